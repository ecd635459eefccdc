/*
 * Plays MIDI through a complete pad processor, block by block, and checks both what the engine
 * reports and what is heard. SynthRig owns the processor: its constructor sets parameters and then
 * prepares it, `set` changes a parameter in its own unit, and `send` and `run` render blocks of
 * 256 samples. State carries over between calls, so each render also moves time on for the voices
 * already sounding. The tests cover note handling, voice stealing, the event queue, pitch,
 * velocity, the gate, fades, idling and allocation.
 */
#include "tests/pads/PadTestSupport.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

using namespace belvarion::test::pads;
using belvarion::pads::PadSynthEngine;

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int engineBlock = 256;

    /** A prepared pad synthesizer with the engine on; `dry` switches the effects off so the voices are heard as
        they are. */
    struct SynthRig
    {
        PadSynthProcessor p;

        explicit SynthRig (bool dry = true)
        {
            // Set before prepareToPlay, because preparation takes the engine gain straight to 1
            // when the switch is already on. Switched on afterwards, the engine would fade in and
            // the first blocks would be quieter.
            set ("padEngineEnabled", 1);

            if (dry)
                for (auto id : { "padChorusEnabled", "padReverbEnabled", "padDelayEnabled", "padEqEnabled" })
                    set (id, 0);

            p.prepareToPlay (sampleRate, engineBlock);
        }

        void set (const juce::String& id, float value)
        {
            // setValueNotifyingHost expects 0 to 1, so the value goes through the parameter's own
            // range first: 18000 on a range of 70 to 18000 becomes 1. The id must exist.
            auto* parameter = p.getParameterById (id);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }

        /** Layer 1 alone, as a plain sine through an open filter, with a quick attack. */
        void singleSine()
        {
            for (int layer = 1; layer < 4; ++layer)
                set (PadSynthProcessor::layerId (layer, "Enabled"), 0);

            set ("padL1Osc1Wave", 0);
            set ("padL1Osc1Oct", 0);
            set ("padL1Osc1Level", 1);
            set ("padL1Osc2Level", 0);
            set ("padL1SubLevel", 0);
            set ("padL1NoiseLevel", 0);
            set ("padL1LfoDepth", 0);
            set ("padL1FilterType", 1);
            set ("padL1Cutoff", 18000);
            set ("padL1FilterEnv", 0);
            set ("padL1Attack", 0.003f);
            set ("padL1Pan", 0);
        }

        /** Every layer's release, disabled layers included: their envelopes keep a voice alive too. */
        void releases (float seconds)
        {
            for (int layer = 0; layer < 4; ++layer)
                set (PadSynthProcessor::layerId (layer, "Release"), seconds);
        }

        juce::AudioBuffer<float> run (int blocks, const std::function<void (int, juce::MidiBuffer&)>& midi = {})
        {
            return render (p, blocks, engineBlock, midi);
        }

        // Renders one whole block, so each call also advances time by 256 samples, about 5.3 ms.
        void send (const juce::MidiMessage& m)
        {
            run (1, [&] (int, juce::MidiBuffer& b) { b.addEvent (m, 0); });
        }

        PadSynthEngine& engine() { return p.getEngine(); }
    };

    // Rounds up so that a render is never shorter than asked: 1 second is 187.5 blocks, hence 188
    // blocks or 48128 samples.
    int blocksFor (double seconds) { return (int) std::ceil (seconds * sampleRate / engineBlock); }
}

TEST (PadSynthEngine, ListensOnlyToItsMidiChannel)
{
    SynthRig rig;
    rig.set ("padMidiChannel", 3);

    rig.send (juce::MidiMessage::noteOn (4, 60, (juce::uint8) 100));
    // Had it been accepted, wheel value 0 would have bent the channel by -2 semitones, so a bend
    // of exactly 0 shows that it was ignored.
    rig.send (juce::MidiMessage::pitchWheel (4, 0));
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 0);
    EXPECT_EQ (rig.engine().getChannelBend (4), 0.0f);
    EXPECT_EQ (peakOf (rig.run (4), 0), 0.0f);

    rig.send (juce::MidiMessage::noteOn (3, 60, (juce::uint8) 100));
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 1);
    const auto out = rig.run (blocksFor (1.0));
    EXPECT_GT (rmsOf (out, 0), 0.001f);
    EXPECT_TRUE (allFinite (out));

    rig.send (juce::MidiMessage::controllerEvent (4, 120, 0));
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 1);
}

// Switching off blocks new notes only: note 64 adds no voice, while the note off for 60 still
// reaches the voice started before. Otherwise that voice would stay active behind a muted output.
TEST (PadSynthEngine, EngineOffIgnoresNoteOnsButStillReleases)
{
    SynthRig rig;
    rig.set ("padHoldMode", 0);
    rig.releases (0.05f);

    rig.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.run (blocksFor (0.5));
    rig.set ("padEngineEnabled", 0);

    rig.send (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 100));
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 1);

    rig.send (juce::MidiMessage::noteOff (1, 60));
    rig.run (blocksFor (2.0));
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 0);

    // The output fades out over "Pad Fade Out" while switched off.
    EXPECT_EQ (rig.engine().getEngineGain(), 0.0f);
}

TEST (PadSynthEngine, HoldKeepsNotesUntilAllNotesOff)
{
    SynthRig rig;   // hold is on by default
    rig.releases (0.3f);

    rig.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.run (blocksFor (1.0));
    rig.send (juce::MidiMessage::noteOff (1, 60));
    const auto held = rig.run (blocksFor (1.0));
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 1);
    // Measures just the last 4800 samples, 100 ms, of the second after the note off, so that a 0.3
    // s release cannot pass as a held note.
    EXPECT_GT (rmsOf (held, 0, held.getNumSamples() - 4800), 0.001f);

    // Controller 123 releases with the normal release: the next 50 ms still sound.
    rig.send (juce::MidiMessage::controllerEvent (1, 123, 0));
    const auto releasing = rig.run (blocksFor (0.05));
    EXPECT_GT (rmsOf (releasing, 0), 0.0005f);
    rig.run (blocksFor (2.0));
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 0);

    // Controller 120 silences at once.
    rig.send (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));
    rig.run (blocksFor (0.5));
    rig.send (juce::MidiMessage::controllerEvent (1, 120, 0));
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 0);
}

TEST (PadSynthEngine, ToggleReleasesOnTheSecondPress)
{
    SynthRig rig;
    rig.set ("padToggleMode", 1);
    rig.releases (0.05f);

    rig.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.send (juce::MidiMessage::noteOff (1, 60));
    rig.run (blocksFor (0.3));
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 1);

    rig.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    // The second press starts the release, and the voice counts as active while that runs, so 1 is
    // right even for a voice on its way out.
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 1);
    rig.run (blocksFor (1.5));
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 0);

    rig.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 1);
}

TEST (PadSynthEngine, TheTwentyFifthNoteStealsTheOldestWithoutAClick)
{
    // One loud 440 Hz voice among 23 quiet ones: when it is stolen, what is heard of it is its fade.
    SynthRig rig;
    rig.singleSine();
    rig.set ("padVelocityCurve", 2);   // velocity 1 is then (1/127)^2

    rig.run (1, [] (int, juce::MidiBuffer& m)
    {
        // The loud note comes first and each quiet one starts a sample later, so the starts have a
        // strict order and the oldest is never a tie.
        m.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127), 0);

        for (int i = 1; i < 24; ++i)
            m.addEvent (juce::MidiMessage::noteOn (1, 69 + i, (juce::uint8) 1), i);
    });

    const auto steady = rig.run (blocksFor (0.5));
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 24);
    EXPECT_EQ (rig.engine().getVoiceNote (0), 69);

    const auto stolen = rig.run (blocksFor (0.1), [] (int b, juce::MidiBuffer& m)
    {
        if (b == 1)
            m.addEvent (juce::MidiMessage::noteOn (1, 30, (juce::uint8) 1), 100);
    });

    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 24);
    EXPECT_EQ (rig.engine().getVoiceNote (0), 30);   // the oldest start, although every voice sounds

    // Without the fade the loud voice's output would vanish from one sample to the next.
    const auto typical = largestStep (steady, 0, steady.getNumSamples() - 4800);
    // Guards the comparisons below, which would prove nothing if the loud voice were silent.
    EXPECT_GT (peakOf (steady, 0), 0.02f);
    // A 440 Hz sine moves at most about 0.058 of its peak per sample. A cut near its crest would
    // be a step some 17 times larger, far above the factor of 1.5 allowed here.
    EXPECT_LT (largestStep (stolen, 0), typical * 1.5f);
    // The steal happens at sample 256 + 100 = 356 of 4864. The last 2400 samples begin at 2464,
    // about 44 ms later, and by then the fade must have left under 5 % of the old peak.
    EXPECT_LT (peakOf (stolen, 0, stolen.getNumSamples() - 2400), peakOf (steady, 0) * 0.05f);
}

// The queue takes 256 events in a block. Losing a note on costs one note, but losing a note off
// would leave a voice sounding, so a note off that finds the queue full is kept aside and
// delivered later.
TEST (PadSynthEngine, AFullQueueDropsEventsButNeverANoteOff)
{
    SynthRig rig;
    rig.set ("padHoldMode", 0);
    rig.releases (0.02f);

    const auto fill = [] (juce::MidiBuffer& m)
    {
        for (int i = 0; i < 256; ++i)
            m.addEvent (juce::MidiMessage::controllerEvent (1, 1, i % 128), 0);
    };

    rig.run (1, [&] (int, juce::MidiBuffer& m)
    {
        fill (m);
        m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 10);   // the 257th
    });

    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 0);
    EXPECT_EQ (rig.engine().getDroppedEventCount(), 1u);

    rig.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.run (blocksFor (0.2));
    ASSERT_EQ (rig.engine().getActiveVoiceCount(), 1);

    rig.run (1, [&] (int, juce::MidiBuffer& m)
    {
        fill (m);
        m.addEvent (juce::MidiMessage::noteOff (1, 60), 10);
    });

    // Deferred, not dropped: the voice must end during the following second although no further
    // note off is sent.
    EXPECT_EQ (rig.engine().getDeferredNoteOffCount(), 1u);
    rig.run (blocksFor (1.0));
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 0);
}

TEST (PadSynthEngine, PitchBendCoversTwoSemitonesAndIsHeard)
{
    SynthRig rig;
    rig.singleSine();
    rig.set ("padL1Cutoff", 18000);
    rig.set ("padXYX", 1);

    // The three points fit value / 16383 * 4 - 2. The usual centre 8192 lies half a step above the
    // middle, so it gives 2 / 16383 = 0.000122 semitones and not 0.
    const struct { int value; float semitones; } bends[] { { 8192, 0.000122f }, { 0, -2.0f }, { 16383, 2.0f } };

    for (const auto& b : bends)
    {
        rig.send (juce::MidiMessage::pitchWheel (1, b.value));
        EXPECT_NEAR (rig.engine().getChannelBend (1), b.semitones, 2.0e-6f);
    }

    rig.send (juce::MidiMessage::pitchWheel (1, 8192));
    rig.send (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 127));
    const auto straight = rig.run (blocksFor (0.5));
    EXPECT_NEAR (zeroCrossingFrequency (straight, 0, sampleRate, 4800), 440.0, 1.0);

    rig.send (juce::MidiMessage::pitchWheel (1, 16383));
    const auto bent = rig.run (blocksFor (0.5));
    // Two semitones above 440 Hz is about 493.9 Hz. The note is not restarted, so the bend must
    // reach a voice that is already sounding.
    EXPECT_NEAR (zeroCrossingFrequency (bent, 0, sampleRate, 4800), 440.0 * std::pow (2.0, 2.0 / 12.0), 1.0);
}

TEST (PadSynthEngine, VelocityCurves)
{
    // For velocity 64 the first three curves give about 0.710, 0.504 and 0.254. Curve 3 ignores
    // the played velocity: with the fixed velocity at 1, both 127 and 5 become 1/127.
    const struct { int curve; int velocity; float expected; } cases[] {
        { 0, 64, std::sqrt (64.0f / 127.0f) },
        { 1, 64, 64.0f / 127.0f },
        { 2, 64, (64.0f / 127.0f) * (64.0f / 127.0f) },
        { 3, 127, 1.0f / 127.0f },
        { 3, 5, 1.0f / 127.0f },
    };

    for (const auto& c : cases)
    {
        // A fresh rig for each case puts the note in voice 0, the one read below.
        SynthRig rig;
        rig.set ("padVelocityCurve", (float) c.curve);
        rig.set ("padFixedVelocity", 1);
        rig.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) c.velocity));
        EXPECT_NEAR (rig.engine().getVoiceVelocity (0), c.expected, 1.0e-6f);
    }
}

TEST (PadSynthEngine, SubOscillatorQuadradaSoundsAsARamp)
{
    SynthRig rig;
    rig.singleSine();
    rig.set ("padL1Osc1Level", 0);
    rig.set ("padL1SubLevel", 1);
    rig.set ("padL1SubOct", 0);
    rig.set ("padL1SubWave", 2);   // "Quadrada"
    rig.set ("padXYX", 1);

    rig.send (juce::MidiMessage::noteOn (1, 45, (juce::uint8) 127));   // 110 Hz
    const auto out = rig.run (blocksFor (0.3));

    // A ramp rises through almost every sample and falls once per cycle; a square would mostly stand still.
    int rising = 0, flat = 0;
    const auto start = 4800;

    for (int i = start + 1; i < out.getNumSamples(); ++i)
    {
        const auto d = out.getSample (0, i) - out.getSample (0, i - 1);
        // The threshold separates movement from a standstill. At 110 Hz a cycle is about 436
        // samples, so a ramp gives hundreds of rising steps for each fall.
        rising += d > 1.0e-5f ? 1 : 0;
        flat += std::abs (d) <= 1.0e-5f ? 1 : 0;
    }

    const auto total = out.getNumSamples() - start - 1;
    // Of 9791 steps at least 8812 must rise and at most 488 may stand still; the rest leaves room
    // for the falls, about 22 in this stretch.
    EXPECT_GT (rising, total * 9 / 10);
    EXPECT_LT (flat, total / 20);
}

TEST (PadSynthEngine, PreparationStartsAtFullLevelWithoutAFadeIn)
{
    SynthRig on;
    EXPECT_EQ (on.engine().getEngineGain(), 1.0f);

    SynthRig later;
    // The constructor has already prepared this rig with the engine on, so it is switched off and
    // prepared again. The gain then starts from 0, and switching on begins a fade in.
    later.set ("padEngineEnabled", 0);
    later.p.prepareToPlay (sampleRate, engineBlock);
    EXPECT_EQ (later.engine().getEngineGain(), 0.0f);
    later.set ("padEngineEnabled", 1);

    const auto direct = on.run (1, [] (int, juce::MidiBuffer& m) { m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0); });
    const auto faded = later.run (1, [] (int, juce::MidiBuffer& m) { m.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0); });
    // Both rigs play the same note, so the engine gain makes the difference. One block is 5.3 ms,
    // in which the fade has hardly begun, hence the factor of 20.
    EXPECT_GT (rmsOf (direct, 0), rmsOf (faded, 0) * 20.0f);
}

TEST (PadSynthEngine, PanicSilencesEveryVoiceAtTheNextBlock)
{
    SynthRig rig;
    rig.run (1, [] (int, juce::MidiBuffer& m)
    {
        for (int ch = 1; ch <= 4; ++ch)
            m.addEvent (juce::MidiMessage::noteOn (ch, 60 + ch, (juce::uint8) 100), 0);
    });

    rig.run (blocksFor (0.2));
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 4);

    // The flag is a request: the next block acts on it and clears it, so one panic is carried out
    // once.
    rig.p.panicRequested.store (true);
    rig.run (1);
    EXPECT_EQ (rig.engine().getActiveVoiceCount(), 0);
    EXPECT_FALSE (rig.p.panicRequested.load());
}

TEST (PadSynthEngine, ExtremeSettingsStayFinite)
{
    SynthRig rig (false);

    for (int layer = 0; layer < 4; ++layer)
    {
        rig.set (PadSynthProcessor::layerId (layer, "Enabled"), 1);
        rig.set (PadSynthProcessor::layerId (layer, "Resonance"), 1);
        rig.set (PadSynthProcessor::layerId (layer, "Drive"), 1);
        rig.set (PadSynthProcessor::layerId (layer, "NoiseLevel"), 1);
        rig.set (PadSynthProcessor::layerId (layer, "NoiseType"), (float) (layer % 3));
        rig.set (PadSynthProcessor::layerId (layer, "FilterType"), (float) layer);
        rig.set (PadSynthProcessor::layerId (layer, "LfoDepth"), 1);
        rig.set (PadSynthProcessor::layerId (layer, "LfoRate"), 12);
        rig.set (PadSynthProcessor::layerId (layer, "LfoWave"), 3);
        // Even layers pair a cutoff of 18000 Hz with a full positive envelope and odd ones 70 Hz
        // with a full negative one, which strains the filter at both ends of its range.
        rig.set (PadSynthProcessor::layerId (layer, "FilterEnv"), layer % 2 == 0 ? 1.0f : -1.0f);
        rig.set (PadSynthProcessor::layerId (layer, "Cutoff"), layer % 2 == 0 ? 18000.0f : 70.0f);
    }

    rig.set ("padMasterDb", 6);
    rig.set ("padDelayFeedback", 0.82f);
    rig.set ("padToneHigh", 12);
    rig.set ("padGateEnabled", 1);

    const auto out = rig.run (blocksFor (2.0), [] (int b, juce::MidiBuffer& m)
    {
        // One note per block up to 24 + 23 * 4 = 116. The limit also keeps the number inside
        // MIDI's 0 to 127, which block 26 would pass.
        if (b < 24)
            m.addEvent (juce::MidiMessage::noteOn (1, 24 + b * 4, (juce::uint8) 127), 0);
    });

    EXPECT_TRUE (allFinite (out));
    // Silence is finite too, so the level check rules out a pass by producing nothing.
    EXPECT_GT (rmsOf (out, 0), 0.001f);
}

TEST (PadSynthEngine, FallsIdleAfterFourSilentSecondsAndPlaysAgain)
{
    SynthRig rig (false);
    rig.set ("padHoldMode", 0);
    // With no feedback and no reverb the tail is about one echo, 1.2 s at the longest. Release,
    // echo and four silent seconds add up to about 5.3 s, inside the 8 s rendered below.
    rig.set ("padDelayFeedback", 0);
    rig.set ("padReverbEnabled", 0);

    rig.releases (0.05f);

    rig.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    rig.run (blocksFor (0.5));
    rig.send (juce::MidiMessage::noteOff (1, 60));
    EXPECT_FALSE (rig.engine().isIdle());

    rig.run (blocksFor (8.0));
    EXPECT_TRUE (rig.engine().isIdle());
    EXPECT_EQ (peakOf (rig.run (4), 0), 0.0f);

    rig.send (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_GT (rmsOf (rig.run (blocksFor (0.5)), 0), 0.001f);
    EXPECT_FALSE (rig.engine().isIdle());
}

TEST (PadSynthEngine, GateRatesGiveTwoFourSixAndEightDipsPerSecond)
{
    const struct { int index; double cycles; } rates[] { { 0, 2 }, { 1, 4 }, { 2, 6 }, { 3, 8 } };

    for (const auto& r : rates)
    {
        SynthRig rig;
        rig.singleSine();
        rig.set ("padGateEnabled", 1);
        rig.set ("padGateDepth", 1);
        rig.set ("padGateRate", (float) r.index);
        rig.send (juce::MidiMessage::noteOn (1, 81, (juce::uint8) 127));
        const auto out = rig.run (blocksFor (3.0));

        // Count the dips of a 2 ms envelope over the last two seconds.
        const auto hop = 96;
        const auto top = peakOf (out, 0, (int) sampleRate);
        int dips = 0;
        bool inDip = false;

        for (int i = (int) sampleRate; i + hop <= (int) (3 * sampleRate); i += hop)
        {
            // Note 81 is 880 Hz, a cycle of about 55 samples, so each 96-sample window holds a
            // whole cycle and its peak follows the gate, not the wave.
            const auto level = peakOf (out, 0, i, hop);
            const auto low = level < 0.2f * top;
            // Counts only the entry into a dip, since the level stays low across several windows.
            dips += (low && ! inDip) ? 1 : 0;
            inDip = low;
        }

        // Two seconds at rate index 3 hold 16 dips; one more or less is allowed because either end
        // of the stretch may cut a dip.
        EXPECT_NEAR (dips, r.cycles * 2, 1) << "rate index " << r.index;
    }
}

TEST (PadSynthEngine, ProcessBlockNeverAllocates)
{
    SynthRig rig (false);

    for (int layer = 0; layer < 4; ++layer)
        rig.set (PadSynthProcessor::layerId (layer, "Enabled"), 1);

    rig.set ("padGateEnabled", 1);

    // The buffers and the MIDI of all 40 blocks are built ahead of the trap, so the count covers
    // processing alone. The 30 notes below exceed the 24 voices and force stealing.
    juce::AudioBuffer<float> buffer (2, engineBlock);
    std::vector<juce::MidiBuffer> midi (40);

    for (int b = 0; b < 30; ++b)
        midi[(size_t) b].addEvent (juce::MidiMessage::noteOn (1 + b % 3, 30 + b, (juce::uint8) 90), b % engineBlock);

    // 300 note offs in one block pass the queue's 256, so deferring them is covered as well.
    for (int i = 0; i < 300; ++i)
        midi[31].addEvent (juce::MidiMessage::noteOff (1, 30 + i % 60), 5);

    midi[32].addEvent (juce::MidiMessage::pitchWheel (1, 12000), 3);
    midi[33].addEvent (juce::MidiMessage::controllerEvent (2, 64, 127), 3);
    midi[34].addEvent (juce::MidiMessage::controllerEvent (2, 123, 0), 3);

    belvarion::test::AllocationTrap trap;

    for (auto& m : midi)
        rig.p.processBlock (buffer, m);

    rig.p.panicRequested.store (true);
    juce::MidiBuffer empty;
    rig.p.processBlock (buffer, empty);

    EXPECT_EQ (trap.count(), 0);
}
