// Short device names and transport tags, as tables.

#include "audio/host/DeviceNames.h"

#include <gtest/gtest.h>

// Each test runs a table of device names through one naming function and compares every result
// with the text or flag beside it. The tables share no state, so rows can be added in any order.
TEST (DeviceNames, PrettifiedNames)
{
    // The pairs fix the order of trimming: "Keys Audio MIDI" loses " MIDI" and then " Audio",
    // while "Keys MIDI Audio" loses only " Audio". A closing number goes only when a space and a
    // name stand before it, so "12" stays whole.
    const std::pair<const char*, const char*> cases[] = {
        { "MIDIIN2 (Launchkey 49) Input Port", "Launchkey 49" },
        { "Launchkey 49 MIDI Port 2", "Launchkey 49 MIDI Port 2" },     // the Launchkey rule returns first
        { "Novation Launchkey Mini MK3 Output Port 1", "Launchkey Mini MK3" },
        { "Speakers (Studio Box USB Audio)", "Studio Box USB" },       // " USB" is not tested again
        { "Keys Audio MIDI", "Keys" },
        { "Keys MIDI Audio", "Keys MIDI" },
        { "Piano USB-MIDI 1", "Piano USB-MIDI" },
        { "Studio 2x2 2", "Studio 2x2" },
        { "Focusrite ASIO", "Focusrite" },
        { "Keystation Input Port", "Keystation" },
        { "12", "12" },
        { "  Teclado  ", "Teclado" },
        { "NOVATION LAUNCHKEY 61 output port", "LAUNCHKEY 61" },         // markers match in any letter case
        { "Keys midi", "Keys" },
        { "Piano Studio usb audio", "Piano Studio usb" },
        { "Keystation input port 2", "Keystation" },
        { "", "" },
    };

    // Table text must stay ASCII, since juce::String takes a plain char pointer as ASCII. The
    // streamed input names the failing row, and EXPECT lets the remaining rows run.
    for (auto [in, out] : cases)
        EXPECT_EQ (prettifyDeviceName (in), juce::String (out)) << in;
}

TEST (DeviceNames, AudioTransportTags)
{
    // "USB" in a name is not enough for a tag: "Scarlett 2i2 USB" gets none, "Behringer USB
    // headset" does.
    const std::pair<const char*, const char*> cases[] = {
        { "Phones (A2DP)", "BT" },
        { "JBL Bluetooth", "BT" },
        { "Headset SCO", "BT" },
        { "USB Audio CODEC", "USB" },
        { "Scarlett 2i2 USB", "" },
        { "Behringer USB headset", "USB" },
        { "Steinberg UR22 USB Interface Audio", "USB" },
        { "Built-in Output", "" },
    };

    for (auto [in, out] : cases)
        EXPECT_EQ (BelvarionAndroidDezav::audioTransportTag (in), juce::String (out)) << in;
}

TEST (DeviceNames, BluetoothMidiTakesBleOnlyAsAWord)
{
    // Hyphens and brackets bound a word as spaces do, so "BLE-MIDI" and "(ble)" both match.
    const std::pair<const char*, bool> cases[] = {
        { "Wireless BLE Keys", true },
        { "BLE-MIDI Piano", true },
        { "KEYS (ble)", true },
        { "BT-MIDI 4", true },
        { "Yamaha Bluetooth", true },
        { "Cable Link", false },            // "BLE" inside a word is not Bluetooth
        { "Roland Double Keys", false },
        { "Tablet Bleep", false },
        { "USB MIDI Cable", false },
    };

    for (auto [in, out] : cases)
        EXPECT_EQ (BelvarionAndroidDezav::nameLooksLikeBluetoothMidi (in), out) << in;
}
