/*
 * Shortens the device names the system reports for display and classifies them as USB or
 * Bluetooth, purely by searching their text. prettifyDeviceName strips in stages, each working on
 * what the previous one left, so the order of the stages shapes the result. The classifiers look
 * for marker words ignoring case, and audioTransportTag lets USB win over Bluetooth.
 */
#include "audio/host/DeviceNames.h"

#include <cstring>

namespace
{
    // Device names come in any letter case ("LAUNCHKEY", "Keys midi"), so every marker is matched ignoring case.
    juce::String cutBefore (const juce::String& name, const char* marker)
    {
        // A name without the marker comes back unchanged; otherwise the marker and everything
        // after it go, so "Keys Input Port 1" becomes "Keys".
        const int at = name.indexOfIgnoreCase (marker);
        return at >= 0 ? name.substring (0, at).trim() : name;
    }

    bool isWordCharacter (juce::juce_wchar c) noexcept
    {
        return juce::CharacterFunctions::isLetterOrDigit (c);
    }

    // The word occurs with no letter or digit right before or after it (ignoring case).
    bool containsWordIgnoreCase (const juce::String& text, const juce::String& word)
    {
        const int length = word.length();

        for (int from = 0;;)
        {
            const int at = text.indexOfIgnoreCase (from, word);

            if (at < 0)
                return false;

            const bool startOk = at == 0 || ! isWordCharacter (text[at - 1]);
            const bool endOk = at + length >= text.length() || ! isWordCharacter (text[at + length]);

            if (startOk && endOk)
                return true;

            // Moves on by one character after a hit inside a longer word, so a later occurrence
            // can still count. In "Cable BLE" the hit at 2 fails because of the "a" before it, and
            // the one at 6 succeeds.
            from = at + 1;
        }
    }
}

juce::String prettifyDeviceName (juce::String name)
{
    // The first opening and the last closing parenthesis are paired, so nested ones stay inside:
    // "Port (Keys (A))" gives "Keys (A)". A closing one before the opening one gives an empty
    // name, and a single parenthesis changes nothing.
    const int open = name.indexOfChar ('(');
    const int close = name.lastIndexOfChar (')');

    if (open >= 0 && close >= 0)
        name = close > open ? name.substring (open + 1, close) : juce::String();

    name = name.trim();

    if (name.containsIgnoreCase ("Launchkey"))
    {
        // This branch returns before the trailing number is removed below, so "Launchkey 49" keeps
        // its 49.
        name = name.fromFirstOccurrenceOf ("Launchkey", true, true);

        if (name.containsIgnoreCase (" Output Port"))
            name = name.upToFirstOccurrenceOf (" Output Port", false, true);
        else if (name.containsIgnoreCase (" Input Port"))
            name = name.upToFirstOccurrenceOf (" Input Port", false, true);

        return name.trim();
    }

    name = cutBefore (name, " Output Port");
    name = cutBefore (name, " Input Port");

    // Each suffix is tried once, in this order, on the already shortened name. "Keys Audio USB"
    // loses " USB" and then " Audio"; "Keys USB Audio" loses only " Audio", because " USB" was
    // tried earlier.
    for (auto* suffix : { " ASIO", " (ASIO)", " MIDI", " USB", " Audio" })
        if (name.endsWithIgnoreCase (suffix))
            name = name.dropLastCharacters ((int) std::strlen (suffix)).trim();

    const int space = name.lastIndexOfChar (' ');

    // A name that is nothing but a number has no space and is kept. "Synth 2" becomes "Synth",
    // while "Synth MK3" stays, since its last word is not all digits.
    if (space > 0)
    {
        const auto tail = name.substring (space + 1);

        if (tail.isNotEmpty() && tail.containsOnly ("0123456789"))
            name = name.substring (0, space).trim();
    }

    return name;
}

namespace BelvarionAndroidDezav
{

bool nameLooksLikeUsbAudio (const juce::String& name)
{
    for (auto* text : { " USB device", " USB accessory", " USB headset", "USB Audio" })
        if (name.containsIgnoreCase (text))
            return true;

    // The two words may stand apart and in either order, as in "Audio Interface USB".
    return name.containsIgnoreCase ("USB") && name.containsIgnoreCase ("Audio");
}

juce::String audioTransportTag (const juce::String& name)
{
    // Tested first, so a name with both USB and Bluetooth markers is tagged "USB".
    if (nameLooksLikeUsbAudio (name))
        return "USB";

    for (auto* text : { "Bluetooth", "A2DP", "SCO" })
        if (name.containsIgnoreCase (text))
            return "BT";

    return {};
}

bool nameLooksLikeBluetoothMidi (const juce::String& name)
{
    for (auto* text : { "Bluetooth", "BT-MIDI", "BT MIDI", "BluetoothMIDI", "Midi Through Bluetooth" })
        if (name.containsIgnoreCase (text))
            return true;

    return containsWordIgnoreCase (name, "BLE");
}

} // namespace BelvarionAndroidDezav
