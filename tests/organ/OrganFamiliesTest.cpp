// The transistor, pipe and worship hybrid families inside the organ layer processor: each one sounds when active,
// is independent of how the host cuts its blocks, gives the same sound for the same seed, never allocates, writes
// the auxiliary pair only as the hybrid, and gets its saved settings back through the organ state.

#include "tests/organ/OrganTestHelpers.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

using namespace solmeaorgan;
using organtest::preparedOrgan;

namespace
{
    // Renders a fixed MIDI phrase or held notes through freshly prepared organs and judges the
    // result by level, by exact sample comparison or by counters. Each test loops over
    // newFamilies, and familyName labels a failure with the family that was playing.
    // playFamilyPhrase turns absolute event positions into block offsets and joins the output
    // blocks, so sameAudio can compare runs that were cut differently. An organ keeps its state
    // between renders, so the comparisons build one organ per run and vary one thing at a time.
    // The tonewheel family is not in the list; it serves as the starting family in the
    // saved-settings test.
    const SolmeaOrganFamily newFamilies[] = { SolmeaOrganFamily::transistor, SolmeaOrganFamily::pipe, SolmeaOrganFamily::worshipHybrid };

    const char* familyName (SolmeaOrganFamily f)
    {
        switch (f)
        {
            case SolmeaOrganFamily::transistor:    return "transistor";
            case SolmeaOrganFamily::pipe:          return "pipe";
            case SolmeaOrganFamily::worshipHybrid: return "hybrid";
            // Tonewheel and any value without a case of its own share this label.
            default:                               return "tonewheel";
        }
    }

    /** A chord on the upper manual, a bass note on the pedal and a few controllers at absolute positions, through
        blocks of the given sizes (with an auxiliary pair when asked). */
    juce::AudioBuffer<float> playFamilyPhrase (SolmeaOrganLayerProcessor& organ, const std::vector<int>& blockSizes, juce::AudioBuffer<float>* auxOut = nullptr)
    {
        // Positions count samples from the start of the phrase, not of a block, so the phrase
        // stays the same however it is cut.
        struct Event { int position; juce::MidiMessage message; };
        // Note 64 is released at 6000 while the sustain pedal (controller 64) is down, so its real
        // end is the pedal release at 11000. Note 67 on channel 1 and note 36 on channel 3 get no
        // note-off, and the all-notes-off at 17000 goes to channel 2 only. The auxiliary pair test
        // relies on these two notes still sounding long after the last event.
        const std::vector<Event> phrase = {
            { 0, organtest::noteOn (1, 60, 100) },
            { 3, organtest::noteOn (1, 64, 90) },
            { 700, organtest::noteOn (1, 67, 110) },
            { 2000, organtest::noteOn (3, 36, 100) },
            { 5000, juce::MidiMessage::controllerEvent (1, 64, 127) },
            { 6000, juce::MidiMessage::noteOff (1, 64) },
            { 9000, juce::MidiMessage::controllerEvent (1, 11, 60) },
            { 11000, juce::MidiMessage::controllerEvent (1, 64, 0) },
            { 12000, juce::MidiMessage::noteOff (1, 60) },
            { 15000, organtest::noteOn (2, 55, 100) },
            { 17000, juce::MidiMessage::controllerEvent (2, 123, 0) },
        };

        int total = 0;
        for (const auto n : blockSizes)
            total += n;

        // JUCE leaves a new buffer's contents undefined. That is harmless here because the blocks
        // add up to exactly total, so each sample is overwritten by a copy.
        juce::AudioBuffer<float> out (2, total);
        if (auxOut != nullptr)
            auxOut->setSize (2, total);

        int start = 0;

        for (const auto n : blockSizes)
        {
            // Both buffers go in with undefined contents, so processBlock has to overwrite or
            // clear them; stale memory would show up in the comparisons.
            juce::AudioBuffer<float> block (2, n), aux (2, n);
            juce::MidiBuffer midi;

            // The range is half open, so an event on a block boundary lands in one block only.
            // With blocks of 512, the event at 700 falls in the block starting at 512 and gets
            // offset 188.
            for (const auto& e : phrase)
                if (e.position >= start && e.position < start + n)
                    midi.addEvent (e.message, e.position - start);

            // EXPECT rather than ASSERT, because GoogleTest's fatal assertions need a function
            // returning void and this one returns the audio.
            EXPECT_TRUE (organ.processBlock (block, midi, auxOut != nullptr ? &aux : nullptr));

            for (int ch = 0; ch < 2; ++ch)
            {
                out.copyFrom (ch, start, block, ch, 0, n);
                if (auxOut != nullptr)
                    auxOut->copyFrom (ch, start, aux, ch, 0, n);
            }

            start += n;
        }

        return out;
    }

    // Compares bit-close, with no tolerance: a single differing sample is enough to fail. A NaN is
    // unequal to itself, so two runs with the same NaN also count as different.
    bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumSamples() != b.getNumSamples() || a.getNumChannels() != b.getNumChannels())
            return false;

        for (int ch = 0; ch < a.getNumChannels(); ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
                if (a.getSample (ch, i) != b.getSample (ch, i))
                    return false;

        return true;
    }
}

// One organ per family goes through silence, a held note and a release, and each render carries on
// from where the last one stopped.
TEST (OrganFamilies, EachFamilySoundsWhileANoteIsHeldAndFallsSilentAfterwards)
{
    for (const auto family : newFamilies)
    {
        SCOPED_TRACE (familyName (family));
        auto organ = preparedOrgan (11, 512, family);
        ASSERT_NE (organ, nullptr);

        const auto silent = organtest::render (*organ, 4, 512);
        EXPECT_LT (silent.getMagnitude (0, silent.getNumSamples()), 1.0e-6f);

        // The note goes in with the first block only and has no note-off, so it is held through
        // all 20480 samples.
        const auto held = organtest::render (*organ, 40, 512, [] (int b, juce::MidiBuffer& m)
        {
            if (b == 0)
                m.addEvent (organtest::noteOn (1, 60, 100), 0);
        });

        // Measures the second half, samples 10240 to 20479, so that a slow attack does not pull
        // the level down.
        const auto level = organtest::rms (held, 0, 10240, 10240);
        EXPECT_GT (level, 0.01) << "main level " << level;
        EXPECT_LT (held.getMagnitude (0, held.getNumSamples()), 1.0f);
        EXPECT_TRUE (organtest::allFinite (held));
        EXPECT_GE (organ->activeNoteCount(), 1);

        // The worship layers hold on for seconds after the key: give every family time to let go.
        organtest::render (*organ, 1, 512, [] (int, juce::MidiBuffer& m) { m.addEvent (juce::MidiMessage::noteOff (1, 60), 0); });
        // 600 blocks of 512 give 307200 samples for the release; the result is dropped and only
        // the next four blocks are measured.
        organtest::render (*organ, 600, 512);
        const auto after = organtest::render (*organ, 4, 512);
        EXPECT_LT (organtest::rms (after, 0, 0, 2048), 1.0e-4);
        // Silence alone would not show a note that is still counted after it has faded, so the
        // count must also return to zero.
        EXPECT_EQ (organ->activeNoteCount(), 0);
    }
}

// All three partitions add up to 19968 samples, past the last event at 17000, so each run plays
// the whole phrase. The larger blocks exceed the 512 the organ was prepared with, which forces the
// splits. In the third partition the blocks start at 0, 1, 4096, 8193 and 8196, so the event at 3
// arrives at offset 2 of the second block.
TEST (OrganFamilies, TheBlockPartitionDoesNotChangeTheSound)
{
    // The engines place every event on its sample; sub-block splits and carried events must not move anything.
    const std::vector<std::vector<int>> partitions = {
        std::vector<int> (39, 512),
        { 6000, 6000, 7968 },
        { 1, 4095, 4097, 3, 11772 },
    };

    for (const auto family : newFamilies)
    {
        SCOPED_TRACE (familyName (family));
        std::vector<juce::AudioBuffer<float>> results;

        for (const auto& partition : partitions)
        {
            // A new organ with the same seed for each partition leaves the cut as the only
            // difference.
            auto organ = preparedOrgan (31, 512, family);
            ASSERT_NE (organ, nullptr);
            results.push_back (playFamilyPhrase (*organ, partition));
        }

        // Guards the comparison below, since silent runs would match each other too.
        EXPECT_GT (organtest::rms (results[0], 0, 1000, 15000), 0.005);

        for (std::size_t i = 1; i < results.size(); ++i)
            EXPECT_TRUE (sameAudio (results[0], results[i])) << "partition " << i;
    }
}

TEST (OrganFamilies, SameLayerSeedSameSound)
{
    for (const auto family : newFamilies)
    {
        SCOPED_TRACE (familyName (family));

        // The vibrato and tremulant are switched on for every family, including those that do not
        // use them, so one lambda serves the whole loop.
        const auto play = [family] (std::uint64_t seed)
        {
            auto organ = preparedOrgan (seed, 8192, family, 2);
            organ->setTransistorVibrato (true, 0.8f);
            organ->setPipeTremulant (0, true, 0.6f, 6.0f);
            return playFamilyPhrase (*organ, { 4000, 4000, 4000, 4000, 3968 });
        };

        const auto a = play (0x51);
        const auto b = play (0x51);
        const auto c = play (0x52);
        EXPECT_TRUE (sameAudio (a, b));
        // Without this check, an organ that ignored its seed would still pass the one above.
        EXPECT_FALSE (sameAudio (a, c));
    }
}

TEST (OrganFamilies, ProcessBlockNeverAllocates)
{
    for (const auto family : newFamilies)
    {
        SCOPED_TRACE (familyName (family));
        auto organ = preparedOrgan (5, 8192, family, 2);
        organ->setPipeCoupler (0, 1, true);
        organ->setPipeCrescendo (0.6f);

        juce::AudioBuffer<float> buffer (2, 8192), aux (2, 8192);
        juce::MidiBuffer midi, none;
        // Notes 36 to 96 are spread over channels 1 to 3 (36 goes to channel 1, 37 to 2, 38 to 3)
        // at positions 1800 to 4800, all inside the first block. The controllers added afterwards
        // sit at 400 and 500; MidiBuffer sorts by position, so they still come first.
        for (int n = 36; n < 97; ++n)
            midi.addEvent (organtest::noteOn (1 + n % 3, n, 100), n * 50);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 400);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 11, 90), 500);

        // The trap starts after the buffers and MIDI are built, so their allocations stay out of
        // the count. The two setters below it are inside on purpose: changing a setting and
        // handing it over must not allocate either.
        belvarion::test::AllocationTrap trap;
        organ->setChannelPerformanceEnvelopeSeconds (0.01f, 0.8f);
        organ->setPipeSwell (1, 0.3f);
        organ->processBlock (buffer, midi, &aux);
        // No note-off was sent, so these four blocks keep the held notes running without new
        // events.
        for (int i = 0; i < 4; ++i)
            organ->processBlock (buffer, none, &aux);
        EXPECT_EQ (trap.count(), 0);
        // Shows that voices were really running; an idle organ would pass the allocation check
        // without proving anything.
        EXPECT_GT (organ->diagnostics().activeVoices, 0u);
        EXPECT_TRUE (organtest::allFinite (buffer));
    }
}

TEST (OrganFamilies, OnlyTheHybridWritesTheAuxiliaryPair)
{
    for (const auto family : newFamilies)
    {
        SCOPED_TRACE (familyName (family));
        auto organ = preparedOrgan (9, 512, family);
        organ->setParameterPlain (OrganParam::worshipIntensity, 1.0f);
        // Left empty here; playFamilyPhrase resizes it to the length of the run.
        juce::AudioBuffer<float> aux;
        // The worship layers swell in over about a second.
        const auto main = playFamilyPhrase (*organ, std::vector<int> (200, 512), &aux);
        // The window runs from 80000 to 99999 of 102400 samples, when only the unreleased notes of
        // the phrase are left to sound.
        const auto auxLevel = organtest::rms (aux, 0, 80000, 20000);

        if (family == SolmeaOrganFamily::worshipHybrid)
        {
            EXPECT_GT (auxLevel, 4.0e-4);
            EXPECT_LT (aux.getMagnitude (0, aux.getNumSamples()), 0.5f);
        }
        else
        {
            // Exact zero over the whole run: the pair is handed in uninitialised, so a family that
            // merely left it alone could fail here.
            EXPECT_EQ (aux.getMagnitude (0, aux.getNumSamples()), 0.0f);
        }

        EXPECT_GT (organtest::rms (main, 0, 80000, 20000), 0.005);
    }
}

TEST (OrganFamilies, EachFamilyGetsItsSavedSettingsBack)
{
    // Sets values for all the families, whichever one is active, so the state also has to carry
    // the settings of those not playing.
    const auto configure = [] (SolmeaOrganLayerProcessor& organ)
    {
        organ.setTransistorProfile (2);
        organ.setTransistorTabLevel (0, 0.9f);
        organ.setTransistorTabLevel (7, 0.0f);
        organ.setTransistorVibrato (true, 0.7f);
        organ.setTransistorDrive (0.6f);
        organ.setTransistorStereoWidth (0.9f);
        organ.setPipeRankLevel (0, 7, 0.8f);
        organ.setPipeRankLevel (0, 0, 0.0f);
        organ.setPipeCoupler (0, 2, true);
        organ.setPipeSwell (0, 0.4f);
        organ.setPipeTremulant (0, true, 0.8f, 6.5f);
        organ.setPipeTemperament (3);
        organ.setPipeCrescendo (0.3f);
        AutoMixParameters mix;
        mix.amount = 0.8f;
        mix.reaction = 300.0f;
        organ.setHybridAutoMixParameters (mix);
        // The second value is the pad envelope, read back as 0.9 at the end of the test.
        organ.setHybridAutoMixControlFrame ({ 0.2f, 0.9f, 0.1f, 0.8f });
        organ.setParameterPlain (OrganParam::worshipIntensity, 0.85f);
        organ.setParameterPlain (OrganParam::upper8, 3.0f);
    };

    for (const auto family : newFamilies)
    {
        SCOPED_TRACE (familyName (family));
        constexpr std::uint64_t seed = 0x5EED;

        auto source = preparedOrgan (seed, 8192, family);
        configure (*source);
        juce::MemoryBlock state;
        // No block has run since configure, so the state must come from the settings the organ
        // holds, not from what its engines have already taken over.
        source->getStateInformation (state);

        // Starts with another seed and another family, so both have to come out of the state for
        // the sound to match.
        auto restored = preparedOrgan (99, 8192, SolmeaOrganFamily::tonewheel);
        restored->setProcessingSuspended (true);
        ASSERT_TRUE (restored->setStateInformation (state.getData(), state.getSize()));
        EXPECT_EQ (restored->activeFamily(), family);
        restored->setProcessingSuspended (false);

        // An organ given the same settings before its preparation must sound exactly like the restored one.
        auto reference = std::make_unique<SolmeaOrganLayerProcessor>();
        // preparedOrgan returns an organ that is already prepared, so this one is built by hand to
        // get its settings first.
        configure (*reference);
        SolmeaOrganLayerPrepareSpec spec;
        spec.maximumBlock = 8192;
        spec.seed = seed;
        spec.family = family;
        ASSERT_TRUE (reference->prepare (spec));

        // The control: same seed and family, but default settings.
        auto plain = preparedOrgan (seed, 8192, family);

        // After a preparation the worship layers glide from the intensity they knew before to the organ's own;
        // once every glide has arrived the two histories must no longer matter.
        for (auto* organ : { restored.get(), reference.get(), plain.get() })
            organtest::render (*organ, 36, 4000);

        // All three organs have rendered the same 144000 samples by now, so anything that runs on
        // with time stands at the same point in each.
        const auto heard = playFamilyPhrase (*restored, { 4000, 4000, 4000, 4000, 3968 });
        const auto expected = playFamilyPhrase (*reference, { 4000, 4000, 4000, 4000, 3968 });

        if (family != SolmeaOrganFamily::worshipHybrid)
        {
            EXPECT_TRUE (sameAudio (heard, expected));
        }
        else
        {
            // The hybrid's tonewheel organ (like the tonewheel family) keeps a few smoothers of its parts across a
            // preparation; their glides end a float step apart, some 60 dB below the organ.
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < heard.getNumSamples(); ++i)
                    worst = std::max (worst, std::abs (heard.getSample (ch, i) - expected.getSample (ch, i)));
            // The limit scales with the reference: a peak of 0.5 allows a difference of less than
            // 0.0005.
            EXPECT_LT (worst, 1.0e-3f * expected.getMagnitude (0, expected.getNumSamples()));
        }

        // If the settings made no audible difference, the match above would say nothing about
        // restoring them.
        EXPECT_FALSE (sameAudio (heard, playFamilyPhrase (*plain, { 4000, 4000, 4000, 4000, 3968 })));
    }

    // And the values themselves reached the engines.
    auto organ = preparedOrgan (1, 512, SolmeaOrganFamily::tonewheel);
    // The organ saved here is a tonewheel one, so the values checked below belong to families that
    // were not playing.
    configure (*organ);
    juce::MemoryBlock state;
    organ->getStateInformation (state);
    auto restored = preparedOrgan (2, 512, SolmeaOrganFamily::pipe);
    restored->setProcessingSuspended (true);
    ASSERT_TRUE (restored->setStateInformation (state.getData(), state.getSize()));

    // No block is rendered after the restore, so setStateInformation itself has to bring the
    // values to the engines, active or not.
    EXPECT_EQ (restored->transistorEngine().profile(), 2);
    EXPECT_FLOAT_EQ (restored->transistorEngine().targetTabLevel (0), 0.9f);
    EXPECT_TRUE (restored->transistorEngine().vibratoEnabled());
    EXPECT_FLOAT_EQ (restored->transistorEngine().drive(), 0.6f);
    EXPECT_FLOAT_EQ (restored->pipeEngine().targetRankLevel (0, 7), 0.8f);
    EXPECT_TRUE (restored->pipeEngine().couplerEnabled (0, 2));
    EXPECT_EQ (restored->pipeEngine().temperament(), 3);
    EXPECT_FLOAT_EQ (restored->pipeEngine().targetCrescendo(), 0.3f);
    EXPECT_FLOAT_EQ (restored->worshipHybridEngine().autoMixParameters().amount, 0.8f);
    EXPECT_FLOAT_EQ (restored->worshipHybridEngine().autoMix().controlFrame().padEnvelope, 0.9f);
    EXPECT_FLOAT_EQ (restored->worshipHybridEngine().worshipIntensity(), 0.85f);
}
