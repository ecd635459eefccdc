#pragma once

#include "dsp/BlockTimeRecorder.h"
#include "engine/realtime/LayerSources.h"

#include <juce_events/juce_events.h>

#include <array>
#include <cstdint>
#include <functional>

class VedizurProcessor;

namespace belvarion::engine
{

/** The engine's self-test for unattended runs. "BELVARION_SELFTEST" picks a mode ("worship", "restore", "stress"
    or "external", any letter case); the engine then plays notes it generates itself on MIDI channel 1, measures
    every block it renders and, when "BELVARION_SELFTEST_QUIT_SECONDS" gives a run time, posts one summary line
    and asks the application to quit. With the variable unset or unknown it does nothing at all.

    The configuration runs in every preparation (message thread, never during a block); `tick` and `account` run
    on the audio thread inside the engine's block and neither allocate nor lock. The block that reaches the run time
    only copies the totals and raises a flag; a timer on the message thread sees the flag and hands the summary on
    there. */
class VedizurSelfTest final : public SelfTestStage,
                              private juce::Timer
{
public:
    /** The totals as the summary reports them. */
    struct Summary
    {
        int blocks = 0;
        int audible = 0;
        int invalid = 0;
        float peak = 0.0f;
        double maxLoad = 0.0;

        /** The device blocks of the whole run so far (every block the device asked for, the program's whole work in
            it, not only this engine's), and the device's xruns (-1 when unknown). */
        belvarion::realtime::BlockTimeRecorder::Figures deviceBlocks;
        int xruns = -1;
    };

    /** Where the summary goes, on the message thread. The default writes the summary line to the log and asks the
        application to quit. */
    using SummarySink = std::function<void (const Summary&)>;

    explicit VedizurSelfTest (const VedizurProcessor& engine, SummarySink sink = {});
    ~VedizurSelfTest() override;

    /** "SELFTEST_AUDIO_SUMMARY blocks=… audible=… peak=… max_load=…% invalid=… block_p50=…% block_p99=…%
        block_max=…% worst_block=… worst_cause=… overruns=… xruns=… start_gap_max=…% late_starts=…": `max_load` is
        this engine's slowest block, the `block_` figures, the worst block and the gaps between block starts are the
        device's (see `Summary::deviceBlocks`). */
    static juce::String summaryLine (const Summary& summary);

    // SelfTestStage
    void readConfiguration() override;
    bool isOn() const noexcept override { return enabled; }
    void tick (juce::MidiBuffer& hostMidi, int numSamples) noexcept override;
    void account (const juce::AudioBuffer<float>& output, juce::int64 blockStartTicks) noexcept override;

    /** The notes each chord of the worship and restore pattern uses, one row per chord, one column per slot. */
    static constexpr std::array<std::array<int32_t, 6>, 4> chordTable { { { 48, 55, 60, 64, 67, 74 },
                                                                          { 47, 55, 59, 62, 67, 69 },
                                                                          { 45, 52, 57, 60, 64, 67 },
                                                                          { 41, 48, 53, 57, 60, 67 } } };

    // Configuration, rewritten by every preparation. The library scan's completion reads the mode flags on the
    // message thread to choose test content; they only change in preparation.
    bool enabled = false;
    bool stress = false;
    bool restore = false;
    bool external = false;
    int64_t quitAfterSamples = 0;

    // Generator state and totals: audio thread; they live as long as the engine and are never reset.
    int64_t totalSamples = 0;
    bool quitPosted = false;
    int32_t stepSamples = 0;
    std::array<int32_t, 6> notes {};
    int32_t step = 0;
    int32_t chord = 0;
    uint32_t randomState = 12345;

    int32_t blocks = 0;
    int32_t audibleBlocks = 0;
    int32_t invalidBlocks = 0;
    float peak = 0.0f;
    double maxLoad = 0.0;

    /** Message thread. Hands the summary on when the audio thread has raised its flag; true when it did. The
        timer calls it; so may whoever wants the summary at once. */
    bool deliverSummaryIfReady();

private:
    void timerCallback() override { deliverSummaryIfReady(); }
    void raiseSummary() noexcept;
    void stressStep (juce::MidiBuffer& midi) noexcept;
    void chordStep (juce::MidiBuffer& midi) noexcept;
    void strike (juce::MidiBuffer& midi, int slot, int velocity) noexcept;
    void release (juce::MidiBuffer& midi, int slot) noexcept;

    const VedizurProcessor& engine;
    SummarySink sink;

    /** The totals as they stood when the run time was reached, written by the audio thread before it raises
        `summaryReady` (release) and read by the message thread after it sees the flag (acquire). */
    Summary raisedSummary;
    std::atomic<bool> summaryReady { false };
    bool summaryDelivered = false;
};

} // namespace belvarion::engine
