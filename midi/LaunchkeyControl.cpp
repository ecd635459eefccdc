/*
 * Finds the keyboard's DAW port through the seam, opens it in both directions and translates
 * between the owner's view and MIDI messages. Outgoing state passes through caches for texts,
 * stationary lines and pad lights, so repeated view updates send only what changed. Incoming pads
 * are queued and incoming faders and encoders reduced to their latest value, then handed to the
 * callbacks by the asynchronous update. The constructor connects and the destructor disconnects;
 * without an output nothing is sent and no cache changes.
 */
#include "midi/LaunchkeyControl.h"

#include <juce_graphics/juce_graphics.h>

namespace BelvarionMidiMapping
{

namespace
{
    constexpr unsigned char launchkeySysexHeader[] = { 0x00, 0x20, 0x29, 0x02, 0x14 };
    // Walks both pad rows column by column: 96 and the pad 16 above it, then 97 and 113, up to 103
    // and 119.
    constexpr int launchkeyPadOrder[] = { 96, 112, 97, 113, 98, 114, 99, 115, 100, 116, 101, 117, 102, 118, 103, 119 };
    constexpr int launchkeyMaxTextLength = 33;

    juce::MidiMessage launchkeySysexMessage (const std::vector<unsigned char>& body)
    {
        // createSysExMessage adds the F0 and F7 framing itself, so neither the header nor a body
        // may contain them.
        std::vector<unsigned char> data (std::begin (launchkeySysexHeader), std::end (launchkeySysexHeader));
        data.insert (data.end(), body.begin(), body.end());
        return juce::MidiMessage::createSysExMessage (data.data(), (int) data.size());
    }

    const char* const launchkeyToneNames[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
}

LaunchkeyControl::LaunchkeyControl (MidiDeviceSeam& s) : seam (s)
{
    connect();
}

LaunchkeyControl::~LaunchkeyControl()
{
    disconnect();
}

bool LaunchkeyControl::isDawPort (const juce::String& name)
{
    // Both parts are required: the device name alone would also match its ordinary keyboard port,
    // and "DAW" alone would match other makers' ports.
    if (! name.containsIgnoreCase ("Launchkey"))
        return false;

    return name.containsIgnoreCase ("MIDIIN2") || name.containsIgnoreCase ("MIDIOUT2") || name.containsIgnoreCase ("DAW")
           || name.containsIgnoreCase ("Port 2");
}

bool LaunchkeyControl::isDawPortAvailable (MidiDeviceSeam& s)
{
    for (const auto& d : s.outputs())
        if (isDawPort (d.name))
            return true;

    return false;
}

void LaunchkeyControl::connect()
{
    // A second call while connected must not open the port again or repeat the start-up messages.
    if (output != nullptr)
        return;

    for (const auto& d : seam.outputs())
    {
        if (isDawPort (d.name))
        {
            // Only the first matching port is tried. If it cannot be opened, output stays null and
            // the function ends below without touching the input.
            output = seam.openOutput (d);
            break;
        }
    }

    if (output == nullptr)
        return;

    // The input is listening before the device is switched over, so nothing it sends in response
    // is missed.
    openInput();
    // disconnect sends the same note with velocity 0 to undo this.
    send (juce::MidiMessage::noteOn (16, 12, (juce::uint8) 127));
    send (juce::MidiMessage::controllerEvent (7, 70, 127));

    // Targets 5 to 13 and 21 to 28 carry the same numbers as the fader and encoder controllers in
    // handleIncomingMidiMessage and as the text targets in showSurfaceView.
    for (unsigned char target = 0x05; target <= 0x0d; ++target)
        sysex ({ 0x04, target, 0x64 });

    for (unsigned char target = 0x15; target <= 0x1c; ++target)
        sysex ({ 0x04, target, 0x64 });
}

void LaunchkeyControl::openInput()
{
    // The old port is stopped and released before another is opened, so two inputs never deliver
    // to this object together.
    if (input != nullptr)
    {
        input->stop();
        input.reset();
    }

    for (const auto& d : seam.inputs())
    {
        if (isDawPort (d.name))
        {
            input = seam.openInput (d, *this);

            if (input != nullptr)
                input->start();

            // The search ends at the first DAW input even when opening it failed; hasInput then
            // reports false while output goes on working.
            return;
        }
    }
}

void LaunchkeyControl::disconnect()
{
    cancelPendingUpdate();

    if (input != nullptr)
    {
        input->stop();
        input.reset();
    }

    if (output == nullptr)
        return;

    // Lights go off while the output still exists, because send silently drops messages once
    // output is null.
    for (const int pad : launchkeyPadOrder)
        send (juce::MidiMessage::noteOn (1, pad, (juce::uint8) 0));

    sysex ({ 0x04, 0x20, 0x00 });
    send (juce::MidiMessage::noteOn (16, 12, (juce::uint8) 0));
    output.reset();
}

void LaunchkeyControl::send (const juce::MidiMessage& message)
{
    if (output != nullptr)
        output->send (message);
}

void LaunchkeyControl::sysex (std::initializer_list<unsigned char> body)
{
    sysexBytes (std::vector<unsigned char> (body));
}

void LaunchkeyControl::sysexBytes (const std::vector<unsigned char>& body)
{
    if (output != nullptr)
        output->send (launchkeySysexMessage (body));
}

std::vector<unsigned char> LaunchkeyControl::textBody (unsigned char target, unsigned char line, const juce::String& text)
{
    std::vector<unsigned char> body { 0x06, target, line };
    // Line breaks are removed rather than replaced, so "A", newline, "B" becomes "AB".
    const auto clean = text.removeCharacters ("\r\n");
    int count = 0;

    // The limit counts characters, not UTF-8 bytes, so a body holds at most 3 + 33 = 36 bytes.
    for (auto p = clean.getCharPointer(); ! p.isEmpty() && count < launchkeyMaxTextLength; ++count)
    {
        const auto c = (uint32_t) p.getAndAdvance();
        // Anything outside printable ASCII becomes a space, which also keeps each byte below 128
        // as SysEx requires: "São" is sent as S, space, o.
        unsigned char b = 32;

        if (c >= 33 && c <= 125)
            b = (unsigned char) c;
        else if (c == 126 || c == 127)
            b = 126;

        body.push_back (b);
    }

    return body;
}

void LaunchkeyControl::sendText (unsigned char target, unsigned char line, const juce::String& text)
{
    if (output != nullptr)
        sysexBytes (textBody (target, line, text));
}

void LaunchkeyControl::showStationary (const juce::String& a, const juce::String& b, const juce::String& c)
{
    // The three lines are compared as a set: one changed line resends all three. The stored lines
    // start empty, so three empty lines on a fresh object send nothing.
    if (output == nullptr || (stationaryLines[0] == a && stationaryLines[1] == b && stationaryLines[2] == c))
        return;

    stationaryLines = { a, b, c };
    sysex ({ 0x04, 0x20, 0x02 });
    sendText (0x20, 0, a);
    sendText (0x20, 1, b);
    sendText (0x20, 2, c);
    sysex ({ 0x04, 0x20, 0x7f });
}

std::vector<unsigned char> LaunchkeyControl::logoBody (const juce::String& title)
{
    // RGB with clearing on; each pixel is later reduced to one bit by its brightness.
    juce::Image image (juce::Image::RGB, 128, 64, true);

    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (26.0f, juce::Font::bold | juce::Font::italic));
        g.drawText (title, juce::Rectangle<int> (0, 8, 128, 34), juce::Justification::centred, false);
        g.setFont (juce::Font (11.0f, juce::Font::plain));
        g.drawText ("ao vivo no culto", juce::Rectangle<int> (0, 42, 128, 14), juce::Justification::centred, false);
    }

    std::vector<unsigned char> body { 0x09, 0x21 };
    body.reserve (2 + 64 * 19);

    for (int y = 0; y < 64; ++y)
    {
        for (int byteIndex = 0; byteIndex < 19; ++byteIndex)
        {
            // Seven pixels per byte, leftmost in bit 6, because SysEx data bytes keep their top
            // bit clear. Pixel 0 becomes 0x40 in byte 0; pixel 127 is bit index 1 of byte 18 and
            // becomes 0x20.
            unsigned char b = 0;

            for (int bit = 0; bit < 7; ++bit)
            {
                const int x = byteIndex * 7 + bit;

                // 19 bytes cover 133 positions; the five beyond the image edge stay 0 and must not
                // be read from it.
                if (x < 128 && image.getPixelAt (x, y).getBrightness() > 0.5f)
                    b |= (unsigned char) (1u << (6 - bit));
            }

            body.push_back (b);
        }
    }

    return body;
}

void LaunchkeyControl::showLogo (const juce::String& title)
{
    if (output != nullptr)
        sysexBytes (logoBody (title));
}

void LaunchkeyControl::sendTextCached (int target, const juce::String& text)
{
    // The target is also the cache index, so valid targets are 0 to 28. A fresh entry is empty, so
    // an empty text is not sent until another has been.
    if (output == nullptr || ! juce::isPositiveAndBelow (target, (int) displayCache.size()) || displayCache[(size_t) target] == text)
        return;

    displayCache[(size_t) target] = text;
    sendText ((unsigned char) target, 0, text);
}

void LaunchkeyControl::sendPadLight (int pad, int channel, int velocity)
{
    // For pads up to 103 the channel is part of the state, since the tone pads switch between
    // channels 1 and 3: channel 3 with velocity 21 is stored as 3 * 256 + 21 = 789. Higher pads
    // use channel 1 throughout, so velocity is enough. The pad indexes the cache unchecked and
    // must be 0 to 127.
    const int stored = pad <= 103 ? (channel << 8) | velocity : velocity;

    if (output == nullptr || padLightCache[(size_t) pad] == stored)
        return;

    padLightCache[(size_t) pad] = stored;
    send (juce::MidiMessage::noteOn (channel, pad, (juce::uint8) velocity));
}

void LaunchkeyControl::showSurfaceView (const LaunchkeySurfaceView& view)
{
    if (output == nullptr)
        return;

    for (int i = 0; i < 8; ++i)
    {
        const auto& label = view.layerLabels[(size_t) i];
        sendTextCached (5 + i, "CANAL " + juce::String (i + 1) + " " + (label.isEmpty() ? juce::String ("vazio") : label));
    }

    sendTextCached (13, "MASTER");
    sendTextCached (21, "REVERB RETURN");
    sendTextCached (22, "PAD VOL");

    for (int i = 0; i < 5; ++i)
        sendTextCached (23 + i, "COMP " + juce::String (i + 1));

    sendTextCached (28, "LIVRE - MAPEAR");

    // -1 or any tone outside 0 to 11 counts as silent, which also guards the tone name lookup.
    const bool playing = juce::isPositiveAndBelow (view.padTone, 12);
    showStationary ("Belvarion", "PAD",
                    playing ? "Tom " + juce::String (launchkeyToneNames[view.padTone])
                            : juce::String (view.sharpMode ? "# ligado" : "desligado"));

    // The seven tone pads: C/C#, D/D#, E, F/F#, G/G#, A/A#, B.
    constexpr int naturals[] = { 0, 2, 4, 5, 7, 9, 11 };

    for (int i = 0; i < 7; ++i)
    {
        const int pad = 96 + i;
        const int natural = naturals[i];
        // E and B have no sharp of their own. Without this test tone 5 (F) would light the E pad
        // as well as F; tone 1 (C#) rightly lights the C pad.
        const bool hasSharp = natural != 4 && natural != 11;
        const bool lit = playing && (view.padTone == natural || (hasSharp && view.padTone == natural + 1));

        if (lit)
            sendPadLight (pad, 3, 21);
        else
            sendPadLight (pad, 1, view.sharpMode && hasSharp ? 45 : 1);
    }

    sendPadLight (103, 1, view.sharpMode ? 9 : 1);

    for (int i = 0; i < 5; ++i)
        sendPadLight (112 + i, 1, view.layerOn[(size_t) i] ? 5 : (view.layerHasContent[(size_t) i] ? 1 : 0));

    sendPadLight (117, 1, playing ? 5 : 1);
    sendPadLight (118, 1, 0);
    sendPadLight (119, 1, 9);
}

void LaunchkeyControl::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    if (message.isNoteOn() && message.getVelocity() > 0)
    {
        // Pads are accepted on any channel, whereas controllers below must arrive on channel 16.
        const int note = message.getNoteNumber();

        if ((note >= 96 && note <= 103) || (note >= 112 && note <= 119))
        {
            {
                const juce::ScopedLock lock (padLock);
                // Pads are queued because each press counts, in order and with repeats; a fader
                // needs only its last position.
                pendingPads.push_back (note);
            }

            triggerAsyncUpdate();
        }

        return;
    }

    if (! message.isController() || message.getChannel() != 16)
        return;

    const int number = message.getControllerNumber();
    const float value = (float) message.getControllerValue() / 127.0f;

    if (number >= 5 && number <= 13)
    {
        // The value is stored before its flag, so whoever sees the flag reads this value or a
        // newer one.
        faderValues[(size_t) (number - 5)].store (value);
        faderPending[(size_t) (number - 5)].store (true);
        triggerAsyncUpdate();
    }
    else if (number >= 21 && number <= 28)
    {
        encoderValues[(size_t) (number - 21)].store (value);
        encoderPending[(size_t) (number - 21)].store (true);
        triggerAsyncUpdate();
    }
}

void LaunchkeyControl::handleAsyncUpdate()
{
    std::vector<int> pads;

    {
        const juce::ScopedLock lock (padLock);
        // Swapping keeps the lock short and runs the callbacks outside it, so the MIDI thread
        // never waits for the owner's code.
        pads.swap (pendingPads);
    }

    for (const int note : pads)
        if (onPad)
            onPad (note);

    for (int i = 0; i < numFaders; ++i)
        if (faderPending[(size_t) i].exchange (false) && onFader)
            onFader (i, faderValues[(size_t) i].load());

    for (int i = 0; i < numEncoders; ++i)
        if (encoderPending[(size_t) i].exchange (false) && onEncoder)
            onEncoder (i, encoderValues[(size_t) i].load());
}

} // namespace BelvarionMidiMapping
