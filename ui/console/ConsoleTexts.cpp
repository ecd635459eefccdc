/*
 * Builds the console's display texts for levels, percentages, times, notes, key zones and MIDI
 * inputs, and reads a typed percentage back into a factor. The zone functions share one static
 * preset table, so looking up by id and by range agree. Note names feed the custom zone text, and
 * the two decibel readouts share one formatter and one sign for silence.
 */
#include "ui/console/ConsoleTexts.h"

#include <cmath>

namespace belvarion::console
{
    namespace
    {
        const juce::Colour consoleTextRed (0xffd83a3au), consoleTextAmber (0xffe0a83au), consoleTextGrey (0xffa3a1adu);

        juce::String minusInfinityDb() { return juce::String::fromUTF8 ("\xe2\x88\x92\xe2\x88\x9e dB"); }

        juce::String signedOneDecimalDb (double dB)
        {
            return (dB >= 0.0 ? "+" : "") + juce::String (dB, 1) + " dB";
        }
    }

    ColouredText faderReadout (double v)
    {
        // v is a linear gain, and this test also keeps zero away from log10. A gain of 1.0 reads
        // "+0.0 dB" in grey, 1.2 reads "+1.6 dB" in amber, and 1.5 reads "+3.5 dB" in red.
        if (v <= 0.0009)
            return { minusInfinityDb(), consoleTextGrey };

        const double dB = std::max (-100.0, 20.0 * std::log10 (v));
        const auto colour = dB > 3.0 ? consoleTextRed : dB > 0.05 ? consoleTextAmber : consoleTextGrey;
        return { signedOneDecimalDb (dB), colour };
    }

    juce::String masterLevelText (double dB)
    {
        // Lower values would round to -60.0, so "-59.9 dB" is the last number shown before the
        // infinity sign.
        if (dB <= -59.95)
            return minusInfinityDb();

        return signedOneDecimalDb (dB);
    }

    juce::Colour masterLevelColour (double dB)
    {
        if (dB > 3.0)
            return consoleTextRed;

        if (dB > 0.05)
            return consoleTextAmber;

        return juce::Colours::white.withAlpha (0.85f);
    }

    juce::String percentText (double x)
    {
        return juce::String (juce::roundToInt (x * 100.0)) + "%";
    }

    juce::String timeText (double x)
    {
        if (x < 1.0)
            return juce::String (juce::roundToInt (x * 1000.0)) + " ms";

        // 0.25 has already become "250 ms". Here 2.5 gives "2.50 s" and 12.34 gives "12.3 s".
        return juce::String (x, x < 10.0 ? 2 : 1) + " s";
    }

    juce::String signedDbText (double x)
    {
        // Values that round to zero get no plus, unlike in signedOneDecimalDb(): 0.04 reads "0.0
        // dB".
        return (x > 0.049 ? "+" : "") + juce::String (x, 1) + " dB";
    }

    double parseReturnPercent (const juce::String& typed)
    {
        // "35,5 %" becomes 35.5 and returns 0.355. Text without digits returns 0, a minus sign is
        // dropped, and nothing caps the result: "150" returns 1.5.
        const auto kept = typed.retainCharacters ("0123456789.,").replaceCharacter (',', '.');
        return kept.getDoubleValue() / 100.0;
    }

    juce::String noteName (int note)
    {
        static const char* const names[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        const int n = juce::jlimit (0, 127, note);
        // Note 60 is "C4", since 60 / 12 - 1 = 4. The range runs from "C-1" at 0 to "G9" at 127.
        return juce::String (names[n % 12]) + juce::String (n / 12 - 1);
    }

    const std::vector<ZonePreset>& zonePresets()
    {
        // Both ends are inclusive, so "até B2" ends at 47 and "de C3" starts at 48. The table is
        // static, which keeps the pointers from zonePresetFor() valid after the call.
        static const std::vector<ZonePreset> presets {
            { 1, "Zona: Toda", 0, 127 },
            { 2, "Zona: at\xc3\xa9 B2", 0, 47 },
            { 3, "Zona: de C3", 48, 127 },
            { 4, "Zona: at\xc3\xa9 B3", 0, 59 },
            { 5, "Zona: de C4", 60, 127 },
            { 6, "Zona: at\xc3\xa9 B4", 0, 71 },
            { 7, "Zona: de C5", 72, 127 },
        };
        return presets;
    }

    const ZonePreset* zonePresetFor (int id)
    {
        for (auto& p : zonePresets())
            if (p.id == id)
                return &p;

        return nullptr;
    }

    int zoneIdForRange (int low, int high)
    {
        for (auto& p : zonePresets())
            if (p.low == low && p.high == high)
                return p.id;

        // 90 stands for a range that matches no preset, and lies outside the preset ids 1 to 7.
        return 90;
    }

    juce::String customZoneText (int low, int high)
    {
        return "Zona: " + noteName (low) + juce::String::fromUTF8 ("\xe2\x80\x93") + noteName (high);
    }

    juce::String loadingChannelText (const juce::String& name)
    {
        return name.isNotEmpty() ? "Carregando " + name + juce::String::fromUTF8 ("\xe2\x80\xa6")
                                 : juce::String::fromUTF8 ("Carregando\xe2\x80\xa6");
    }

    juce::String badgeText (const juce::String& text)
    {
        juce::String out;
        out.preallocateBytes (text.getNumBytesAsUTF8() + 8);

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            auto c = p.getAndAdvance();

            // Besides a to z, this raises the accented Latin-1 letters, such as é (0xe9) to É
            // (0xc9). 0xf7 is left out because it is the division sign, not a letter.
            if (c >= 'a' && c <= 'z')
                c = (juce::juce_wchar) (c - 32);
            else if (c >= 0xe0 && c <= 0xfe && c != 0xf7)
                c = (juce::juce_wchar) (c - 32);

            out += juce::String::charToString (c);
        }

        // Runs after the capitals, so the prefix matches however it was typed, and the rest of the
        // name moves to a second line.
        return out.replace ("NORD STAGE 4 ", "STAGE 4\n");
    }

    MidiInputItems midiInputItems (const juce::Array<juce::MidiDeviceInfo>& available, const juce::String& boundIdentifier,
                                   const juce::String& boundName)
    {
        MidiInputItems result;
        result.items.push_back ({ 1, "MIDI: Todos", {}, {} });
        int id = 2;
        bool found = false;

        for (auto& device : available)
        {
            const auto shown = device.name.isNotEmpty() ? device.name : device.identifier;
            result.items.push_back ({ id, "MIDI: " + shown, device.identifier, device.name });

            // The stored binding may hold a device name instead of an identifier, so both are
            // tried. If several devices match, the last one is selected.
            if (boundIdentifier.isNotEmpty() && (device.identifier == boundIdentifier || device.name == boundIdentifier))
            {
                result.selectedId = id;
                found = true;
            }

            ++id;
        }

        // A bound device that is absent still gets an entry, so the selection does not silently
        // fall back to another input. With two devices present, ids 1 to 3 are taken and it
        // becomes 4.
        if (boundIdentifier.isNotEmpty() && ! found)
        {
            const auto shown = boundName.isNotEmpty() ? boundName : boundIdentifier;
            result.items.push_back ({ id, "MIDI: " + shown + " (offline)", boundIdentifier, boundName });
            result.selectedId = id;
        }

        return result;
    }
}
