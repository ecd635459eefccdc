/*
 * Generates test MIDI from a sample clock, measures the rendered output and reports the totals
 * once. Note steps advance with the samples counted per block, so their timing follows the audio
 * rather than the wall clock. The pattern generators share one array of sounding notes, where 0
 * marks a free slot; that array is what lets a later step send the matching note-offs. Control
 * crosses threads in one direction: the block that reaches the run time copies the totals and
 * raises an atomic flag, and the message thread then adds the device figures and calls the sink.
 */
#include "engine/realtime/VedizurSelfTest.h"
#include "engine/state/VedizurProcessor.h"

#include <cmath>
#include <cstring>

namespace belvarion::engine
{

namespace
{
    // Tests the bits: an exponent field of all ones means infinity or NaN. Unlike std::isnan, this
    // still works where fast-math options let the compiler assume that NaN does not occur. For
    // 1.0f the bits are 0x3f800000, so the masked value differs and the result is false.
    bool isNonFinite (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return (bits & 0x7f800000u) == 0x7f800000u;
    }

    // Loads are fractions of the block's duration, so 0.125 becomes "12.5%".
    juce::String summaryPercent (double load)
    {
        return juce::String (load * 100.0, 1) + "%";
    }

    void logAndQuit (const VedizurSelfTest::Summary& summary)
    {
        juce::Logger::writeToLog (VedizurSelfTest::summaryLine (summary));
        juce::JUCEApplicationBase::quit();
    }
}

// An empty sink is replaced here, so delivery can call it without a check.
VedizurSelfTest::VedizurSelfTest (const VedizurProcessor& e, SummarySink s)
    : engine (e), sink (s ? std::move (s) : SummarySink (logAndQuit))
{
}

// The callback uses members of this class, so the timer stops before they are destroyed.
VedizurSelfTest::~VedizurSelfTest()
{
    stopTimer();
}

juce::String VedizurSelfTest::summaryLine (const Summary& s)
{
    return "SELFTEST_AUDIO_SUMMARY blocks=" + juce::String (s.blocks) + " audible=" + juce::String (s.audible)
           + " peak=" + juce::String (s.peak, 5) + " max_load=" + juce::String (s.maxLoad * 100.0, 1) + "%"
           + " invalid=" + juce::String (s.invalid)
           + " block_p50=" + summaryPercent (s.deviceBlocks.p50) + " block_p99=" + summaryPercent (s.deviceBlocks.p99)
           + " block_max=" + summaryPercent (s.deviceBlocks.max) + " worst_block=" + juce::String ((juce::int64) s.deviceBlocks.worstBlock)
           + " worst_cause=" + belvarion::realtime::BlockTimeRecorder::causeNames (s.deviceBlocks.worstCauses)
           + " overruns=" + juce::String ((juce::int64) s.deviceBlocks.overruns) + " xruns=" + juce::String (s.xruns)
           + " start_gap_max=" + summaryPercent (s.deviceBlocks.maxStartGap)
           + " late_starts=" + juce::String ((juce::int64) s.deviceBlocks.lateStarts);
}

void VedizurSelfTest::readConfiguration()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("BELVARION_SELFTEST", {});
    stress = value.equalsIgnoreCase ("stress");
    restore = value.equalsIgnoreCase ("restore");
    external = value.equalsIgnoreCase ("external");
    enabled = stress || value.equalsIgnoreCase ("worship") || restore || external;

    // An unset variable gives 0, which means no time limit; negative values end up the same
    // because the users of the count test for more than 0. The range check comes before the cast,
    // since converting a non-finite or too large double to int64_t is undefined. At 48000 Hz, 10
    // seconds become 480000 samples.
    const double seconds = juce::SystemStats::getEnvironmentVariable ("BELVARION_SELFTEST_QUIT_SECONDS", "0").getDoubleValue();
    const double samples = engine.engineSampleRate * seconds;
    quitAfterSamples = std::isfinite (samples) && std::abs (samples) < 9.0e18 ? (int64_t) samples : 0;

    if (! enabled)
        return;

    // The message thread looks for the audio thread's summary flag while a run time is set.
    if (quitAfterSamples > 0 && ! summaryDelivered)
        startTimer (20);

    const char* label = stress ? "ESTRESSE" : external ? "MIDI EXTERNO" : restore ? "RESTAURACAO" : "WORSHIP SUAVE";
    juce::Logger::writeToLog ("AUDIO: TESTE " + juce::String (label) + " LIGADO");
}

//==============================================================================
void VedizurSelfTest::tick (juce::MidiBuffer& midi, int n) noexcept
{
    if (! enabled)
        return;

    totalSamples += n;

    // Checked before the external mode returns, so a run driven by outside MIDI ends on time too.
    // `quitPosted` keeps later blocks from writing the copied totals again while the message
    // thread reads them.
    if (! quitPosted && quitAfterSamples > 0 && totalSamples >= quitAfterSamples)
    {
        quitPosted = true;
        raiseSummary();
    }

    if (external)
        return;

    stepSamples += n;
    const auto interval = (int32_t) (engine.engineSampleRate * (stress ? 0.5 : 0.28));

    if (stepSamples < interval)
        return;

    // Keeps the remainder so the steps do not drift with the block size. In stress mode at 48000
    // Hz the interval is 24000 samples; with blocks of 512 the 47th reaches 24064 and 64 carry
    // over. At most one step is played per call.
    stepSamples -= interval;

    if (stress)
        stressStep (midi);
    else
        chordStep (midi);
}

void VedizurSelfTest::raiseSummary() noexcept
{
    // Audio thread: no allocation, no lock, no message queue. The copy is published by the flag.
    raisedSummary.blocks = blocks;
    raisedSummary.audible = audibleBlocks;
    raisedSummary.invalid = invalidBlocks;
    raisedSummary.peak = peak;
    raisedSummary.maxLoad = maxLoad;
    summaryReady.store (true, std::memory_order_release);
}

bool VedizurSelfTest::deliverSummaryIfReady()
{
    if (summaryDelivered || ! summaryReady.load (std::memory_order_acquire))
        return false;

    // Marked as delivered before the sink runs, so a sink that calls back in here gets false
    // instead of a second summary.
    summaryDelivered = true;
    stopTimer();

    auto& deviceBlocks = belvarion::realtime::BlockTimeRecorder::program();
    // Read at delivery, not when the flag was raised, so the device figures may include blocks
    // after those in the copied totals.
    raisedSummary.deviceBlocks = deviceBlocks.figures();
    raisedSummary.xruns = deviceBlocks.xrunCount ? deviceBlocks.xrunCount() : -1;
    sink (raisedSummary);
    return true;
}

// Replaces a four-note chord at each step. Note-offs go to sample 0 and note-ons to sample 1, so a
// pitch shared by both chords is released before it is struck again.
void VedizurSelfTest::stressStep (juce::MidiBuffer& midi) noexcept
{
    for (int slot = 0; slot < 4; ++slot)
        if (notes[(size_t) slot] != 0)
            midi.addEvent (juce::MidiMessage::noteOff (1, notes[(size_t) slot]), 0);

    // Unsigned arithmetic wraps, and the fixed seed repeats the same sequence in each run. From
    // 12345 the first state is 87628868: the upper bits give 1337, 1337 % 24 = 17 and root 65,
    // hence notes 65, 69, 72 and 77 with velocities 70, 70, 95 and 107.
    randomState = randomState * 1664525u + 1013904223u;
    const uint32_t s = randomState;
    const int root = (int) ((s >> 16) % 24u) + 48;
    const int offsets[4] = { 0, 4, 7, 12 };

    for (int slot = 0; slot < 4; ++slot)
    {
        const int note = root + offsets[slot];
        const int velocity = (int) ((s >> (8 + slot)) % 50u) + 70;
        notes[(size_t) slot] = note;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 1);
    }
}

void VedizurSelfTest::strike (juce::MidiBuffer& midi, int slot, int velocity) noexcept
{
    const int note = chordTable[(size_t) chord][(size_t) slot];
    notes[(size_t) slot] = note;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) velocity), 1);
}

void VedizurSelfTest::release (juce::MidiBuffer& midi, int slot) noexcept
{
    // 0 can stand for a free slot because the generated notes start at 41.
    if (notes[(size_t) slot] == 0)
        return;

    midi.addEvent (juce::MidiMessage::noteOff (1, notes[(size_t) slot]), 0);
    notes[(size_t) slot] = 0;
}

// One chord spans eight steps, about 2.24 seconds at 0.28 each. Pairs of notes enter at steps 0, 1
// and 2, the top slot is released at 4 and the rest at 5; steps 3, 6 and 7 only let time pass.
void VedizurSelfTest::chordStep (juce::MidiBuffer& midi) noexcept
{
    switch (step)
    {
        case 0:
            for (int slot = 0; slot < 6; ++slot)
                release (midi, slot);
            strike (midi, 0, 46);
            strike (midi, 1, 52);
            break;
        case 1:
            strike (midi, 2, 58);
            strike (midi, 3, 54);
            break;
        case 2:
            strike (midi, 4, 48);
            strike (midi, 5, 42);
            break;
        case 4:
            release (midi, 5);
            break;
        case 5:
            for (int slot = 0; slot < 6; ++slot)
                release (midi, slot);
            break;
        default:
            break;
    }

    if (step == 7)
    {
        step = 0;
        chord = (chord + 1) % 4;
    }
    else
    {
        ++step;
    }
}

//==============================================================================
void VedizurSelfTest::account (const juce::AudioBuffer<float>& output, juce::int64 blockStartTicks) noexcept
{
    if (! enabled)
        return;

    const int n = output.getNumSamples();
    const double elapsed = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - blockStartTicks);
    // A load of 1.0 means the work took as long as the block plays: 480 samples at 48000 Hz last
    // 10 ms, so 2.5 ms of work is 0.25. An empty block counts as load 0.
    const double blockSeconds = n / std::max (engine.engineSampleRate, 1.0);
    const double load = blockSeconds > 0.0 ? elapsed / blockSeconds : 0.0;

    float blockPeak = 0.0f;
    bool invalid = false;

    // JUCE's cleared flag means the samples are all zero, so the scan can be skipped.
    if (! output.hasBeenCleared())
    {
        for (int ch = 0; ch < std::min (output.getNumChannels(), 2); ++ch)
        {
            const float* data = output.getReadPointer (ch);

            for (int i = 0; i < n; ++i)
            {
                invalid |= isNonFinite (data[i]);
                // With this argument order std::max keeps the old peak when the sample is NaN, so
                // NaN shows up only in `invalid`; an infinity does reach the peak.
                blockPeak = std::max (blockPeak, std::abs (data[i]));
            }
        }
    }

    bool sounding = false;

    for (const bool s : engine.layerSounding)
        sounding |= s;

    ++blocks;
    peak = std::max (peak, blockPeak);
    maxLoad = std::max (maxLoad, load);

    // The threshold is -100 dB relative to full scale. A sounding layer is required as well, so
    // output without one does not count as audible.
    if (blockPeak > 0.00001f && sounding)
        ++audibleBlocks;

    if (invalid)
        ++invalidBlocks;
}

} // namespace belvarion::engine
