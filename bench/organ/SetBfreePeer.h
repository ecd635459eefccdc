#pragma once

// The setBfree organ as a bench peer: its LV2 plug-in (b_synth) loaded from the system's LV2 folders and driven
// the way any LV2 host drives it. This file is the whole host: it maps URIs, runs the plug-in's worker requests at
// once on the calling thread, connects the MIDI input (an atom sequence), the notification output and the two
// audio outputs, and renders blocks of 128 frames at 48 kHz.
//
// The organ is configured only through the plug-in's interface: its state (restored once before activation) takes
// lines "C key=value" for the instrument's static properties (the rotary cabinet's bypass), and MIDI control
// changes on channel 1 set drawbars, percussion, vibrato, rotary speed and reverb (the numbers the plug-in itself
// reports in its MIDI name document).
//
// Threads: one thread builds, configures and renders a peer. Nothing here allocates once open() has returned.

#include <memory>
#include <string>
#include <vector>

namespace belvarion::bench
{

class SetBfreePeer
{
public:
    static constexpr int blockSize = 128;
    static constexpr double sampleRate = 48000.0;

    struct Settings
    {
        /** The keys held on the upper manual (MIDI channel 1). */
        std::vector<int> keys;
        /** 0 stop, 1 slow, 2 fast. */
        int rotarySpeed = 2;
        /** The rotary cabinet left out of the signal path entirely. */
        bool rotaryBypassed = false;
        /** Percussion on the upper manual (normal volume, fast decay, third harmonic). */
        bool percussion = true;
        /** The overdrive stage in the signal path. */
        bool overdrive = true;
        /** Seconds rendered after the keys go down, before the peer counts as ready. */
        double warmUpSeconds = 0.5;
    };

    SetBfreePeer();
    ~SetBfreePeer();

    /** The plug-in's shared object, or an empty string when the package is not installed. */
    static std::string pluginBinary();

    /** Loads, configures and warms the organ up. False with a reason when the plug-in cannot be used. */
    bool open (const Settings& settings, std::string& why);

    /** The organ's settings as the plug-in saves them (its "key=value" lines), empty when it saves none. */
    std::string savedState();

    /** Renders one block of 128 frames. */
    void render() noexcept;

    const float* left() const noexcept;
    const float* right() const noexcept;

    SetBfreePeer (const SetBfreePeer&) = delete;
    SetBfreePeer& operator= (const SetBfreePeer&) = delete;

private:
    struct Host;
    std::unique_ptr<Host> host;
};

} // namespace belvarion::bench
