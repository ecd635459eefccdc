// The organ layer processor's lifecycle and block rendering: preparation and its refusals, suspension, sub-block
// rendering of any block length, the controller gain ramps, buffer handling, reproducibility and the real-time
// rules.

#include "tests/organ/OrganTestHelpers.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace solmeaorgan;
using organtest::preparedOrgan;

namespace
{
    /** Plays a fixed little phrase (absolute sample positions) through blocks of the given sizes. */
    juce::AudioBuffer<float> playPhrase (SolmeaOrganLayerProcessor& organ, const std::vector<int>& blockSizes)
    {
        struct Event { int position; juce::MidiMessage message; };
        // The phrase plays all three manual channels, moves controller 11 on channel 1 and ends
        // with an all-notes-off on channel 2. That last event stands at 17000, so the block sizes
        // must add up to at least 17001 samples, or the later events are dropped silently.
        const std::vector<Event> phrase = {
            { 0, organtest::noteOn (1, 60, 100) },
            { 700, organtest::noteOn (2, 48, 90) },
            { 5000, organtest::noteOn (1, 67, 110) },
            { 9000, juce::MidiMessage::controllerEvent (1, 11, 40) },
            { 12000, juce::MidiMessage::noteOff (1, 60) },
            { 15000, organtest::noteOn (3, 36, 100) },
            { 17000, juce::MidiMessage::controllerEvent (2, 123, 0) },
        };

        int total = 0;
        for (const auto n : blockSizes)
            total += n;

        juce::AudioBuffer<float> out (2, total);
        int start = 0;

        for (const auto n : blockSizes)
        {
            juce::AudioBuffer<float> block (2, n);
            juce::MidiBuffer midi;

            // Each event goes into the one block whose range holds it, with its position made
            // relative to that block: for { 6000, 6000, 8000 } the controller at 9000 lands in the
            // second block at offset 3000. The half-open range keeps an event on a block boundary
            // from being sent twice.
            for (const auto& e : phrase)
                if (e.position >= start && e.position < start + n)
                    midi.addEvent (e.message, e.position - start);

            EXPECT_TRUE (organ.processBlock (block, midi, nullptr));

            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, block, ch, 0, n);

            start += n;
        }

        return out;
    }

    // Compares sample for sample without a tolerance, so a rounding difference in one sample is
    // enough to fail. A NaN is unequal even to itself and gives false too. Only the lengths are
    // compared first, so both buffers must have at least two channels.
    bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumSamples() != b.getNumSamples())
            return false;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return false;

        return true;
    }
}

TEST (OrganLayerProcessor, NewProcessorIsSuspendedAndSilent)
{
    auto organ = std::make_unique<SolmeaOrganLayerProcessor>();
    juce::AudioBuffer<float> buffer (2, 256);
    buffer.applyGain (0.0f);
    // Channel 0 starts with sound, so the silence expected below has to come from the refused call
    // clearing the buffer.
    for (int i = 0; i < 256; ++i)
        buffer.setSample (0, i, 0.5f);

    juce::MidiBuffer midi;
    midi.addEvent (organtest::noteOn (1, 60, 100), 0);
    EXPECT_FALSE (organ->processBlock (buffer, midi, nullptr));
    EXPECT_EQ (buffer.getMagnitude (0, 256), 0.0f);

    const auto d = organ->diagnostics();
    EXPECT_TRUE (d.processingSuspended);
    EXPECT_FALSE (d.prepared);
    // The object must start on a 64-byte boundary, more than an ordinary heap allocation promises
    // on common platforms. std::make_unique honours such a boundary only when the type itself asks
    // for it.
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (organ.get()) % 64, 0u);
}

TEST (OrganLayerProcessor, PrepareRefusesInvalidSpecsAndKeepsThePreviousPreparation)
{
    auto organ = preparedOrgan (99, 1024);
    ASSERT_NE (organ, nullptr);
    const auto before = organ->prepareSpec();

    // Every entry spoils one field of a spec that was accepted before. NaN needs its own entries:
    // ordered comparisons with it are false, so a check written as value < minimum || value >
    // maximum would let it through.
    const std::vector<std::function<void (SolmeaOrganLayerPrepareSpec&)>> breakers = {
        [] (auto& s) { s.sampleRate = 31999.0; },
        [] (auto& s) { s.sampleRate = 192001.0; },
        [] (auto& s) { s.sampleRate = std::nan (""); },
        [] (auto& s) { s.maximumBlock = 0; },
        [] (auto& s) { s.quality = 3; },
        [] (auto& s) { s.family = static_cast<SolmeaOrganFamily> (4); },
        [] (auto& s) { s.transistorEngineTrim = 0.26f; },
        [] (auto& s) { s.pipeEngineTrim = 0.26f; },
        [] (auto& s) { s.pipeTuningA = 399.0f; },
        [] (auto& s) { s.pipeTuningA = 481.0f; },
        [] (auto& s) { s.pipeStereoWidth = 1.1f; },
        [] (auto& s) { s.pipeStereoWidth = std::nanf (""); },
    };

    for (std::size_t i = 0; i < breakers.size(); ++i)
    {
        auto spec = before;
        // The seed serves as a marker: if a refused prepare stored the new spec, prepareSpec()
        // would report 5 instead of the earlier seed.
        spec.seed = 5;
        breakers[i] (spec);
        EXPECT_FALSE (organ->prepare (spec)) << i;
        EXPECT_EQ (organ->prepareSpec().seed, before.seed);
        // A refusal is not a teardown: the organ stays prepared and running with the old spec.
        EXPECT_TRUE (organ->diagnostics().prepared);
        EXPECT_FALSE (organ->isProcessingSuspended());
    }

    // Device blocks larger than 8192 samples are prepared for, not refused.
    auto large = before;
    large.maximumBlock = 16384;
    EXPECT_TRUE (organ->prepare (large));
}

TEST (OrganLayerProcessor, SeedsAreDerivedPerEngine)
{
    auto organ = preparedOrgan (0);
    ASSERT_NE (organ, nullptr);
    // A layer seed of 0 is replaced by this fixed one, and the engine seeds below are derived from
    // the replacement, not from 0.
    EXPECT_EQ (organ->prepareSpec().seed, 0x4C415945524F5247ull);
    // Each engine gets the layer seed XORed with a constant of its own. The four constants differ,
    // so two engines can never share a seed, whatever the layer seed is.
    EXPECT_EQ (organ->tonewheelEngine().prepareSpec().seed, 0x4C415945524F5247ull ^ 0x544F4E4557484545ull);
    EXPECT_EQ (organ->transistorEngine().prepareSpec().seed, 0x4C415945524F5247ull ^ 0x5452414E53495354ull);
    EXPECT_EQ (organ->pipeEngine().prepareSpec().seed, 0x4C415945524F5247ull ^ 0x504950454F524741ull);
    EXPECT_EQ (organ->worshipHybridEngine().prepareSpec().seed, 0x4C415945524F5247ull ^ 0x4859425249444F52ull);
    // The engine is prepared for at most 4096 samples at a time, so the layer has to cut longer
    // blocks before the engine sees them.
    EXPECT_EQ (organ->tonewheelEngine().prepareSpec().maximumBlock, 4096u);
    EXPECT_FALSE (organ->isProcessingSuspended());
}

TEST (OrganLayerProcessor, TheBlockPartitionDoesNotChangeTheSound)
{
    // One phrase through very different block sizes, including one block above 8192 samples and blocks larger
    // than the prepared maximum: every sub-block split and every carried event must land on the same sample.
    const std::vector<std::vector<int>> partitions = {
        { 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 512, 32 },
        { 6000, 6000, 8000 },
        { 20000 },
        { 1, 4095, 4097, 3, 11804 },
    };

    std::vector<juce::AudioBuffer<float>> results;

    // Each partition adds up to 20000 samples, as 39 * 512 + 32 or 1 + 4095 + 4097 + 3 + 11804, so
    // the results have equal lengths and can be compared directly.
    for (const auto& partition : partitions)
    {
        // Every partition gets a fresh organ with the same seed, because notes still held from one
        // run would sound in the next.
        auto organ = preparedOrgan (31, 512);
        ASSERT_NE (organ, nullptr);
        results.push_back (playPhrase (*organ, partition));
        EXPECT_EQ (organ->diagnostics().renderedSamples, 20000u);
    }

    // Silent runs would be identical as well, so samples 1000 to 15999 must carry sound before the
    // comparison means anything.
    EXPECT_GT (organtest::rms (results[0], 0, 1000, 15000), 0.01);
    EXPECT_TRUE (organtest::allFinite (results[0]));

    for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_TRUE (identical (results[0], results[i])) << "partition " << i;
}

TEST (OrganLayerProcessor, ExpressionAndVolumeActFromTheirSamplePosition)
{
    // Two organs with the same seed get the same input up to the controller, so a difference
    // between their outputs comes from the volume change alone.
    auto reference = preparedOrgan (8);
    auto changed = preparedOrgan (8);
    organtest::cleanVoice (*reference);
    organtest::cleanVoice (*changed);

    const auto noteOn = [] (int, juce::MidiBuffer& m) { m.addEvent (organtest::noteOn (1, 69, 100), 0); };
    organtest::render (*reference, 1, 4800, noteOn);
    organtest::render (*changed, 1, 4800, noteOn);

    const auto plain = organtest::render (*reference, 1, 4096);
    const auto ramped = organtest::render (*changed, 1, 4096, [] (int, juce::MidiBuffer& m)
    {
        m.addEvent (juce::MidiMessage::controllerEvent (1, 7, 0), 100);
    });

    // Exact equality up to sample 99 shows that the controller is not applied early, at the start
    // of its block.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (plain.getSample (0, i), ramped.getSample (0, i)) << i;

    // The first step of the ramp already acts on the event's own sample, not on the one after it.
    EXPECT_NE (ramped.getSample (0, 100), plain.getSample (0, 100));

    // About 12 ms (576 samples) per time constant: after four of them the level is below 2 %.
    EXPECT_LT (organtest::rms (ramped, 0, 100 + 4 * 576, 480), 0.025 * organtest::rms (plain, 0, 100 + 4 * 576, 480));
    // The other side of the ramp: over the first 200 samples the gain falls only to about exp(-200
    // / 576) = 0.71, which leaves an RMS of about 0.85 of the plain signal. A gain that jumped
    // straight to 0 would fail here.
    EXPECT_GT (organtest::rms (ramped, 0, 100, 200), 0.5 * organtest::rms (plain, 0, 100, 200));
    EXPECT_FLOAT_EQ (changed->diagnostics().midiVolume, 0.0f);
}

TEST (OrganLayerProcessor, FamilyTrimGlidesOverItsRamp)
{
    auto organ = preparedOrgan (8);
    organtest::cleanVoice (*organ);
    organtest::render (*organ, 1, 4800, [] (int, juce::MidiBuffer& m) { m.addEvent (organtest::noteOn (1, 69, 100), 0); });
    const auto full = organtest::rms (organtest::render (*organ, 1, 9600), 0, 0, 9600);

    organ->setFamilyOutputTrim (SolmeaOrganFamily::tonewheel, 0.5f);
    const auto after = organtest::render (*organ, 1, 9600);
    // The second half of the block must already sit at the new trim, so the ramp has to be over
    // within 4800 samples.
    EXPECT_NEAR (organtest::rms (after, 0, 4800, 4800) / full, 0.5, 0.02);
    // In the first 240 samples the level is still above 0.7 of the full one; a trim applied in one
    // step would read about 0.5.
    EXPECT_GT (organtest::rms (after, 0, 0, 240) / full, 0.7);
    EXPECT_FLOAT_EQ (organ->diagnostics().familyTrim, 0.5f);
}

TEST (OrganLayerProcessor, ChannelLayoutsOfTheMainAndAuxiliaryBuffers)
{
    auto organ = preparedOrgan (4);
    organtest::render (*organ, 1, 512, [] (int, juce::MidiBuffer& m) { m.addEvent (organtest::noteOn (1, 60, 100), 0); });

    juce::MidiBuffer none;

    // Mono: only channel 0 is rendered.
    juce::AudioBuffer<float> mono (1, 2048);
    EXPECT_TRUE (organ->processBlock (mono, none, nullptr));
    EXPECT_GT (mono.getMagnitude (0, 0, 2048), 0.0f);

    // Four channels: 2 and 3 come back cleared; the auxiliary of a non-hybrid family too.
    juce::AudioBuffer<float> quad (4, 512), aux (2, 512);
    // With 0.75 everywhere, a channel that the organ leaves untouched cannot pass as cleared.
    for (auto* b : { &quad, &aux })
        for (int ch = 0; ch < b->getNumChannels(); ++ch)
            juce::FloatVectorOperations::fill (b->getWritePointer (ch), 0.75f, b->getNumSamples());

    EXPECT_TRUE (organ->processBlock (quad, none, &aux));
    EXPECT_EQ (quad.getMagnitude (2, 0, 512), 0.0f);
    EXPECT_EQ (quad.getMagnitude (3, 0, 512), 0.0f);
    EXPECT_GT (quad.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (aux.getMagnitude (0, 512), 0.0f);

    // Refused: the auxiliary is the main buffer, or shorter; an empty buffer.
    juce::AudioBuffer<float> shortAux (2, 100), empty (2, 0), main (2, 512);
    // The call is refused, yet the main buffer still comes back silent, so a caller that ignores
    // the result does not play leftovers.
    EXPECT_FALSE (organ->processBlock (main, none, &main));
    EXPECT_EQ (main.getMagnitude (0, 512), 0.0f);
    EXPECT_FALSE (organ->processBlock (main, none, &shortAux));
    EXPECT_FALSE (organ->processBlock (empty, none, nullptr));
}

TEST (OrganLayerProcessor, SuspensionGuardsTheStructuralOperations)
{
    SolmeaOrganLayerProcessor unprepared;
    unprepared.setProcessingSuspended (true);
    // Suspension alone is not enough: without an earlier prepare both operations are refused. The
    // next organ shows the reverse, prepared but still running, and is refused as well.
    EXPECT_FALSE (unprepared.reset());
    EXPECT_FALSE (unprepared.selectFamilyWhileSuspended (SolmeaOrganFamily::pipe));

    auto organ = preparedOrgan (3);
    EXPECT_FALSE (organ->reset());
    EXPECT_FALSE (organ->selectFamilyWhileSuspended (SolmeaOrganFamily::pipe));

    organ->setProcessingSuspended (true);
    EXPECT_TRUE (organ->stateOperationAllowed());
    EXPECT_FALSE (organ->selectFamilyWhileSuspended (static_cast<SolmeaOrganFamily> (4)));
    EXPECT_TRUE (organ->selectFamilyWhileSuspended (SolmeaOrganFamily::pipe));
    // A family selection has to reach three places together: the parameter, which holds the family
    // as the number 2, the active family and the stored prepare spec.
    EXPECT_FLOAT_EQ (organ->parameters().getPlain (OrganParam::family), 2.0f);
    EXPECT_EQ (organ->activeFamily(), SolmeaOrganFamily::pipe);
    EXPECT_EQ (organ->prepareSpec().family, SolmeaOrganFamily::pipe);
    EXPECT_TRUE (organ->reset());

    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    midi.addEvent (organtest::noteOn (1, 60, 100), 0);
    // The organ is still suspended here: neither the family selection nor the reset has resumed
    // it.
    EXPECT_FALSE (organ->processBlock (buffer, midi, nullptr));
    EXPECT_EQ (organ->diagnostics().midiEvents, 0u); // MIDI of a refused block is not read
}

TEST (OrganLayerProcessor, ConcurrentCallsNeverRenderTwiceAtOnce)
{
    auto organ = preparedOrgan (12, 256);
    std::atomic<int> refusedWithSound { 0 };

    const auto hammer = [&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        midi.addEvent (organtest::noteOn (1, 60, 100), 0);

        for (int i = 0; i < 1500; ++i)
        {
            // Which calls overlap is left to chance, so a refusal itself is allowed. What counts
            // is that a refused call has cleared its buffer: the buffer is reused and would
            // otherwise still hold the block rendered before.
            if (! organ->processBlock (buffer, midi, nullptr) && buffer.getMagnitude (0, 256) != 0.0f)
                ++refusedWithSound;
        }
    };

    std::thread a (hammer), b (hammer);
    a.join();
    b.join();
    EXPECT_EQ (refusedWithSound.load(), 0);
    // The mark for a running call must be gone once both threads are done; one left set by a
    // refused call would show here.
    EXPECT_FALSE (organ->isInsideProcessBlock());
    // Without this, a run in which every call was refused would pass.
    EXPECT_GT (organ->diagnostics().renderedSamples, 0u);
}

TEST (OrganLayerProcessor, SameLayerSeedSameSound)
{
    // Builds a new organ for each call, so nothing but the seed can tell two runs apart. Rotary,
    // scanner and percussion are on, so their part of the sound is compared too.
    const auto play = [] (std::uint64_t seed)
    {
        auto organ = preparedOrgan (seed, 8192, SolmeaOrganFamily::tonewheel, 2);
        organ->setParameterPlain (OrganParam::rotaryMode, 2.0f);
        organ->setParameterPlain (OrganParam::scannerMode, 3.0f);
        organ->setParameterPlain (OrganParam::percussionEnabled, 1.0f);
        return playPhrase (*organ, { 4000, 4000, 4000, 4000, 4000 });
    };

    const auto a = play (0x9E3779B97F4A7C15ull ^ 0x4C415945524F5247ull);
    const auto b = play (0x9E3779B97F4A7C15ull ^ 0x4C415945524F5247ull);
    // Multiplication binds tighter than ^, and the unsigned product wraps at 64 bits: 2 *
    // 0x9E3779B97F4A7C15 becomes 0x3C6EF372FE94F82A before the XOR.
    const auto c = play (2 * 0x9E3779B97F4A7C15ull ^ 0x4C415945524F5247ull);
    EXPECT_TRUE (identical (a, b));
    EXPECT_FALSE (identical (a, c));
}

TEST (OrganLayerProcessor, ExtremeSettingsStayFinite)
{
    auto organ = preparedOrgan (21, 8192, SolmeaOrganFamily::tonewheel, 2);
    // The fixed seed makes a failing round repeatable.
    juce::Random random (4);

    for (int round = 0; round < 12; ++round)
    {
        // Ids 0 and 1 are the family and the quality. They are left alone, so every round runs the
        // tonewheel family at the prepared quality 2.
        for (int id = 2; id < organParameterCount; ++id)
        {
            const auto& row = descriptor (id);
            // Infinity and NaN can be drawn as well as the limits and a value between them, so the
            // organ has to keep bad input away from its output.
            const float choices[] = { row.minimum, row.maximum, row.minimum + random.nextFloat() * (row.maximum - row.minimum),
                                      std::numeric_limits<float>::infinity(), std::nanf ("") };
            organ->setParameterPlain (id, choices[random.nextInt (5)]);
        }

        const auto out = organtest::render (*organ, 4, 2048, [round] (int b, juce::MidiBuffer& m)
        {
            // The channel depends on note and block: in round 0, note 24 goes to channel 1 in
            // block 0 and to channel 2 in block 1, both times at position 168. No note-offs are
            // sent, so notes from earlier rounds are never released by their keys.
            for (int n = 24 + round; n < 108; n += 5)
                m.addEvent (organtest::noteOn (1 + (n + b) % 3, n, 127), (n * 7) % 2048);
        });

        ASSERT_TRUE (organtest::allFinite (out)) << round;
        EXPECT_LE (out.getMagnitude (0, out.getNumSamples()), 2.0f); // the rotary knee at 0.995 times +6 dB master
    }

    // The organ's own count has to be zero as well, not only the samples that reached the output.
    EXPECT_EQ (organ->diagnostics().nonFiniteSamples, 0u);
}

TEST (OrganLayerProcessor, ProcessBlockNeverAllocates)
{
    auto organ = preparedOrgan (5, 8192, SolmeaOrganFamily::tonewheel, 2);
    organ->setParameterPlain (OrganParam::rotaryMode, 2.0f);

    juce::AudioBuffer<float> buffer (2, 8192), aux (2, 8192);
    juce::MidiBuffer midi;
    // These are 61 notes spread over channels 1 to 3 at positions 1800 to 4800, so they all fall
    // inside the first block of 8192 samples.
    for (int n = 36; n < 97; ++n)
        midi.addEvent (organtest::noteOn (1 + n % 3, n, 100), n * 50);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 90), 300);
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 400);
    midi.addEvent (juce::MidiMessage::pitchWheel (1, 9000), 500);
    juce::MidiBuffer none;

    // Whatever needs memory, such as the buffers and the MIDI events, has to exist before this
    // line. The setters and diagnostics() run while the trap counts, so they are held to the same
    // rule as processBlock().
    belvarion::test::AllocationTrap trap;
    organ->setChannelPerformanceEnvelopeSeconds (0.003f, 0.55f);
    organ->setParameterPlain (OrganParam::rotaryMode, 1.0f);
    organ->processBlock (buffer, midi, &aux);
    for (int i = 0; i < 4; ++i)
        organ->processBlock (buffer, none, &aux);
    const auto diag = organ->diagnostics();
    EXPECT_EQ (trap.count(), 0);
    // Voices must really have been sounding, since a refused or empty block would prove nothing
    // about allocation.
    EXPECT_GT (diag.activeVoices, 0u);
}
