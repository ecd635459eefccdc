#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The console's value texts, colours, zone presets, badges and MIDI input items as pure functions. Any thread. */
namespace belvarion::console
{
    struct ColouredText
    {
        juce::String text;
        juce::Colour colour;
    };

    /** A strip fader's read-out: "−∞ dB" at 0.0009 and below, else "+0.0 dB" style; red above 3 dB, amber above
        0.05 dB, grey otherwise. */
    ColouredText faderReadout (double linearGain);
    /** The master fader's text: "−∞ dB" at −59.95 and below, else "+" for 0 and more, one decimal, " dB". */
    juce::String masterLevelText (double dB);
    /** The master fader's value colour: red above 3 dB, amber above 0.05 dB, else white at 85 %. */
    juce::Colour masterLevelColour (double dB);

    /** COMP, REVERB, DELAY, ROTARY: x·100 rounded (halves to even) and "%". */
    juce::String percentText (double x);
    /** ATK, REL: milliseconds below 1 s, else seconds with 2 decimals (1 from 10 s). */
    juce::String timeText (double seconds);
    /** LOW, MID, HIGH: "+" above 0.049, one decimal, " dB". */
    juce::String signedDbText (double dB);
    /** The reverb return's typed text: digits, "." and "," kept, "," read as ".", divided by 100. */
    double parseReturnPercent (const juce::String& typed);

    /** Note name with sharps, note 60 = "C4". */
    juce::String noteName (int note);

    struct ZonePreset
    {
        int id;
        const char* text;   // UTF-8
        int low, high;
    };
    /** The seven zone presets, ids 1..7. */
    const std::vector<ZonePreset>& zonePresets();
    /** The preset of a zone id, or null outside 1..7. */
    const ZonePreset* zonePresetFor (int id);
    /** The zone box's id for a key range: 1..7 for a preset, 90 for anything else. */
    int zoneIdForRange (int low, int high);
    /** The custom zone item: "Zona: " low "–" high. */
    juce::String customZoneText (int low, int high);

    /** Badge upper-casing: a–z and à–þ (not ÷) to capitals; "NORD STAGE 4 " becomes "STAGE 4" and a line break. */
    juce::String badgeText (const juce::String& text);

    /** What a channel shows for a sound still loading into it: "Carregando " + the name + "…" ("Carregando…" without
        a name). */
    juce::String loadingChannelText (const juce::String& name);

    /** One item of a strip's MIDI input box, with the device it binds (identifier and name as written). */
    struct MidiInputItem
    {
        int id = 1;
        juce::String text;
        juce::String identifier;  // empty: all inputs
        juce::String name;
    };
    struct MidiInputItems
    {
        std::vector<MidiInputItem> items;
        int selectedId = 1;
    };
    /** "MIDI: Todos" id 1, each available device from id 2 ("MIDI: " + name, or its identifier when nameless); the
        bound device selects the last item whose identifier or name equals it; a bound device that is not connected
        gets its own "(offline)" item after the others, selected. */
    MidiInputItems midiInputItems (const juce::Array<juce::MidiDeviceInfo>& available, const juce::String& boundIdentifier,
                                   const juce::String& boundName);
}
