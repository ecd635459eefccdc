#pragma once

#include <juce_core/juce_core.h>

/** Short display names and transport tags for audio and MIDI device names as the system reports them. Pure
    functions on text; any thread. */

/** The short display name: the text inside parentheses, port words, driver and class suffixes and a trailing port
    number removed; Launchkey names keep everything from "Launchkey" up to the port words. */
juce::String prettifyDeviceName (juce::String name);

namespace BelvarionAndroidDezav
{
/** "USB", "BT" or empty for an audio device name. */
juce::String audioTransportTag (const juce::String& name);

/** True for a name that looks like a Bluetooth MIDI port. "BLE" counts only as a word of its own, so a name such
    as "Cable Link" is not taken for Bluetooth. */
bool nameLooksLikeBluetoothMidi (const juce::String& name);

/** True for a USB audio interface name. */
bool nameLooksLikeUsbAudio (const juce::String& name);
}
