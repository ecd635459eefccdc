// The Launchkey surface behind fake ports: the exact bytes of connecting, display texts, the logo and
// disconnecting; names and lights sent only when they change; input from the DAW port delivered on the message
// thread, several moves of one fader as one call.

#include "midi/LaunchkeyControl.h"
#include "tests/support/FakeMidiDevices.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace BelvarionMidiMapping;
using belvarion::test::FakeMidiDevices;

namespace
{
    // Frames a body with six leading bytes and a closing 0xf7, so a whole message is seven bytes
    // longer than its body and the body starts at index 6. The logo test counts from that same
    // offset.
    std::vector<uint8_t> launchkeySysex (std::initializer_list<uint8_t> body)
    {
        std::vector<uint8_t> bytes { 0xf0, 0x00, 0x20, 0x29, 0x02, 0x14 };
        bytes.insert (bytes.end(), body);
        bytes.push_back (0xf7);
        return bytes;
    }

    void appendBytes (std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert (to.end(), bytes.begin(), bytes.end()); }

    // The port lists are filled in the constructor because a LaunchkeyControl connects while it is
    // being constructed; ports added afterwards would come too late for these tests.
    struct SurfacePorts : FakeMidiDevices
    {
        SurfacePorts()
        {
            setOutputs ({ { "Launchkey MK4 49 MIDI Out", "out-1" }, { "Launchkey MK4 49 DAW Out", "out-2" } });
            setInputs ({ { "Launchkey MK4 49 MIDI In", "in-1" }, { "Launchkey MK4 49 DAW In", "in-2" } });
        }
    };
}

TEST (LaunchkeyControl, ConnectingAndDisconnectingSendTheirExactBytes)
{
    SurfacePorts ports;
    // In MIDI terms a note-on on channel 16 (note 12, velocity 127), then controller 70 on channel
    // 7 at 127. The whole stream is compared as one vector, so the order of messages counts too.
    std::vector<uint8_t> expected { 0x9f, 0x0c, 0x7f, 0xb6, 0x46, 0x7f };

    // Targets 0x05 to 0x0d, then 0x15 to 0x1c: nine and eight messages, with the numbers between
    // them left out. The first range is where the layer names go later: 0x05 carries CANAL 1, 0x06
    // carries CANAL 2.
    for (uint8_t t = 0x05; t <= 0x0d; ++t)
        appendBytes (expected, launchkeySysex ({ 0x04, t, 0x64 }));

    for (uint8_t t = 0x15; t <= 0x1c; ++t)
        appendBytes (expected, launchkeySysex ({ 0x04, t, 0x64 }));

    {
        // The inner scope ends the surface's life before the second comparison. Taking the sent
        // bytes also empties the record, so what is read after the brace comes from the destructor
        // alone.
        LaunchkeyControl surface (ports);
        EXPECT_TRUE (surface.hasOutput());
        EXPECT_TRUE (surface.hasInput());
        EXPECT_TRUE (ports.inputStarted);
        EXPECT_EQ (ports.takeSentBytes(), expected);
    }

    std::vector<uint8_t> off;

    // The pads are switched off column by column, upper row then lower: 96, 112, 97, 113 and so on
    // up to 103, 119. A note-on with velocity 0 counts as off.
    for (const uint8_t pad : { 96, 112, 97, 113, 98, 114, 99, 115, 100, 116, 101, 117, 102, 118, 103, 119 })
        appendBytes (off, { 0x90, pad, 0x00 });

    appendBytes (off, launchkeySysex ({ 0x04, 0x20, 0x00 }));
    appendBytes (off, { 0x9f, 0x0c, 0x00 });
    EXPECT_EQ (ports.takeSentBytes(), off);
    // The input callback must be gone once the surface is destroyed, or a late message would call
    // into a dead object.
    EXPECT_EQ (ports.inputCallback, nullptr);
}

TEST (LaunchkeyControl, WithoutADawPortNothingIsSent)
{
    FakeMidiDevices ports;
    // Neither name contains DAW, though one is a Launchkey. The surface must then open nothing,
    // and the text and logo calls below must do nothing instead of failing.
    ports.setOutputs ({ { "Launchkey 49", "out-1" }, { "Teclado", "out-2" } });
    LaunchkeyControl surface (ports);
    surface.sendText (5, 0, "CANAL 1");
    surface.showLogo ("Belvarion");
    EXPECT_FALSE (surface.hasOutput());
    EXPECT_EQ (ports.outputsOpened, 0);
    EXPECT_TRUE (ports.takeSent().empty());
    EXPECT_FALSE (LaunchkeyControl::isDawPortAvailable (ports));
}

TEST (LaunchkeyControl, DisplayTextsAreCutAt33AndAccentsBecomeSpaces)
{
    struct Case
    {
        juce::String text;
        std::vector<uint8_t> bytes;
    };

    // One character gives at most one byte: the five letters of the first case stay five bytes,
    // though its UTF-8 form is longer. Byte 0x7f comes out as a tilde, CR and LF vanish, and 40
    // letters are cut to 33.
    const std::vector<Case> cases {
        { belvarion::test::utf8 ("Órgão"), { ' ', 'r', 'g', ' ', 'o' } },
        { "A B~\x7f", { 'A', ' ', 'B', '~', '~' } },
        { "CANAL\r\n 1", { 'C', 'A', 'N', 'A', 'L', ' ', '1' } },
        { "", {} },
        { juce::String::repeatedString ("x", 40), std::vector<uint8_t> (33, 'x') },
    };

    for (const auto& c : cases)
    {
        // Command, target and field come before the text, so an empty string still gives a
        // three-byte body.
        std::vector<uint8_t> expected { 0x06, 0x15, 0x00 };
        expected.insert (expected.end(), c.bytes.begin(), c.bytes.end());
        const auto body = LaunchkeyControl::textBody (0x15, 0, c.text);
        EXPECT_EQ (std::vector<uint8_t> (body.begin(), body.end()), expected) << c.text;
    }
}

TEST (LaunchkeyControl, TheLogoIsOneSysexOf1218BodyBytes)
{
    SurfacePorts ports;
    LaunchkeyControl surface (ports);
    // Drops what connecting sent, so that the count of one message below is about the logo alone.
    ports.takeSent();
    surface.showLogo ("Belvarion");
    const auto sent = ports.takeSent();
    ASSERT_EQ (sent.size(), 1u);
    // 1218 is two leading body bytes plus 64 rows of 19 bytes: 2 + 64 * 19 = 1218. With the frame
    // the message has 1225 bytes.
    ASSERT_EQ (sent[0].getRawDataSize(), 6 + 1218 + 1);

    const auto* raw = sent[0].getRawData();
    EXPECT_EQ (raw[6], 0x09);
    EXPECT_EQ (raw[7], 0x21);
    int lit = 0;

    for (int row = 0; row < 64; ++row)
    {
        // Pixels begin at 8, after the six header bytes and two body bytes. At seven pixels a
        // byte, 18 bytes hold pixels 0 to 125, which leaves two for the 19th; its low five bits
        // must stay clear.
        const auto* bytes = raw + 8 + row * 19;

        for (int b = 0; b < 19; ++b)
        {
            // Data bytes inside a SysEx must keep the top bit clear, since a set bit would be read
            // as a status byte and break the message.
            EXPECT_EQ (bytes[b] & 0x80, 0) << "seven pixels per byte";
            lit += juce::BigInteger ((int) bytes[b]).countNumberOfSetBits();
        }

        EXPECT_EQ (bytes[18] & 0x1f, 0) << "the last byte of a row carries only pixels 126 and 127";
    }

    // The title and the tag line light a fair part of the screen, and far from all of it.
    EXPECT_GT (lit, 300);
    EXPECT_LT (lit, 64 * 128 / 2);
}

TEST (LaunchkeyControl, InputArrivesOnTheMessageThreadLatestValueOnce)
{
    SurfacePorts ports;
    LaunchkeyControl surface (ports);
    std::vector<std::pair<int, float>> faders, encoders;
    std::vector<int> pads;
    surface.onFader = [&] (int i, float v) { faders.push_back ({ i, v }); };
    surface.onEncoder = [&] (int i, float v) { encoders.push_back ({ i, v }); };
    surface.onPad = [&] (int n) { pads.push_back (n); };

    // Controllers 5 to 13 on channel 16 are faders 0 to 8. Fader 0 moves twice before delivery, so
    // the value 10 is dropped and 127 arrives as 1.0. Controller 28 is encoder 7, and 64 arrives
    // as 64/127.
    ports.play (juce::MidiMessage::controllerEvent (16, 5, 10));
    ports.play (juce::MidiMessage::controllerEvent (16, 5, 127));
    ports.play (juce::MidiMessage::controllerEvent (16, 13, 0));
    ports.play (juce::MidiMessage::controllerEvent (16, 28, 64));
    ports.play (juce::MidiMessage::controllerEvent (1, 6, 64));     // another channel: ignored
    ports.play (juce::MidiMessage::controllerEvent (16, 14, 64));   // not a fader: ignored
    // Notes 104 and 111 lie between the two pad rows and must not be reported. Note 119 on channel
    // 1 and note 96 on channel 9 are, in the order played.
    ports.play (juce::MidiMessage::noteOn (1, 104, (juce::uint8) 100));
    ports.play (juce::MidiMessage::noteOn (1, 111, (juce::uint8) 100));
    ports.play (juce::MidiMessage::noteOn (1, 119, (juce::uint8) 100));
    ports.play (juce::MidiMessage::noteOn (1, 96, (juce::uint8) 0));   // a release
    ports.play (juce::MidiMessage::noteOn (9, 96, (juce::uint8) 90));

    EXPECT_TRUE (faders.empty()) << "nothing is delivered on the input's thread";
    surface.deliverPending();

    EXPECT_EQ (pads, (std::vector<int> { 119, 96 }));
    ASSERT_EQ (faders.size(), 2u);
    EXPECT_EQ (faders[0], (std::pair<int, float> { 0, 1.0f }));
    EXPECT_EQ (faders[1], (std::pair<int, float> { 8, 0.0f }));
    ASSERT_EQ (encoders.size(), 1u);
    EXPECT_EQ (encoders[0].first, 7);
    EXPECT_FLOAT_EQ (encoders[0].second, 64.0f / 127.0f);

    // Delivery uses up what was pending; a second call without new input must not repeat the
    // faders.
    surface.deliverPending();
    EXPECT_EQ (faders.size(), 2u);
}

TEST (LaunchkeyControl, NamesAndLightsGoOutOnlyWhenTheyChange)
{
    SurfacePorts ports;
    LaunchkeyControl surface (ports);
    ports.takeSent();

    LaunchkeySurfaceView view;
    view.layerLabels[0] = "Piano";
    view.layerHasContent[0] = true;
    view.layerOn[0] = true;
    view.padTone = 1;   // C#
    surface.showSurfaceView (view);
    auto sent = ports.takeSentBytes();

    // Holds sent by reference, so after the later reassignment the same lambda searches the new
    // bytes. It looks for a run of bytes anywhere, which is why bodies can be given without their
    // SysEx frame.
    auto contains = [&sent] (const std::vector<uint8_t>& part)
    {
        return std::search (sent.begin(), sent.end(), part.begin(), part.end()) != sent.end();
    };

    std::vector<uint8_t> piano { 0x06, 0x05, 0x00 };
    for (char c : juce::String ("CANAL 1 Piano")) piano.push_back ((uint8_t) c);
    EXPECT_TRUE (contains (piano));
    std::vector<uint8_t> empty2 { 0x06, 0x06, 0x00 };
    for (char c : juce::String ("CANAL 2 vazio")) empty2.push_back ((uint8_t) c);
    EXPECT_TRUE (contains (empty2));
    // Tone 1 has no pad of its own in this mode, so the pad of the natural below it is lit, with
    // status 0x92 where the pad for E gets 0x90.
    EXPECT_TRUE (contains ({ 0x92, 96, 21 })) << "the C pad is lit for C#";
    EXPECT_TRUE (contains ({ 0x90, 98, 1 }));
    EXPECT_TRUE (contains ({ 0x90, 112, 5 })) << "layer 1 on";
    EXPECT_FALSE (contains ({ 0x90, 113, 0 })) << "an empty layer's light is already off";
    EXPECT_TRUE (contains ({ 0x90, 117, 5 }));
    EXPECT_TRUE (contains ({ 0x90, 119, 9 }));
    std::vector<uint8_t> tone { 0x06, 0x20, 0x02 };
    for (char c : juce::String ("Tom C#")) tone.push_back ((uint8_t) c);
    EXPECT_TRUE (contains (tone));

    // The same view again must send nothing at all, so names and lights are both compared with
    // what went out last.
    surface.showSurfaceView (view);
    EXPECT_TRUE (ports.takeSent().empty()) << "nothing changed";

    // Only the tone and the mode change here. The pads get new colours, while the unchanged layer
    // name must not be sent a second time.
    view.padTone = -1;
    view.sharpMode = true;
    surface.showSurfaceView (view);
    sent = ports.takeSentBytes();
    EXPECT_TRUE (contains ({ 0x90, 96, 45 }));
    EXPECT_FALSE (contains ({ 0x90, 98, 45 })) << "E has no sharp";
    EXPECT_TRUE (contains ({ 0x90, 103, 9 }));
    EXPECT_TRUE (contains ({ 0x90, 117, 1 }));
    EXPECT_FALSE (contains (piano));
}
