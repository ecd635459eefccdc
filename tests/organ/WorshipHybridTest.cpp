// The worship hybrid: which notes reach the worship layers (mirrored manuals merged, pedals applied), event order
// and carrying, refused blocks, the organ trim, the auto-mix gains on the outputs, the output ceilings, mono
// outputs, the queue bounds, the layer manual mask and the second engine state.

#include "organ/hybrid/WorshipHybridEngine.h"
#include "tests/organ/OrganTestHelpers.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace solmeaorgan;

namespace
{
    // The engine is prepared for blocks of up to 4096 samples at 48 kHz. When prepare refuses the
    // settings the result is a null pointer rather than a half-built engine.
    std::unique_ptr<WorshipHybridEngine> preparedHybrid (std::uint8_t quality = 1, std::uint64_t seed = 0x77)
    {
        auto engine = std::make_unique<WorshipHybridEngine>();
        return engine->prepare ({ 48000.0, 4096, seed, quality }) ? std::move (engine) : nullptr;
    }

    // The four channels have equal length, and a right channel that is not handed to the engine
    // stays at the zeros it was filled with.
    struct HybridOutputs
    {
        std::vector<float> mainLeft, mainRight, auxLeft, auxRight;
    };

    // A false stereo flag passes a null right pointer, which is how an output is asked to be mono.
    // Queued event offsets count from the first sample of the next render call, so they land in
    // the first block of this run.
    HybridOutputs renderHybrid (WorshipHybridEngine& engine, int n, bool stereoMain = true, bool stereoAux = true)
    {
        HybridOutputs o;
        for (auto* v : { &o.mainLeft, &o.mainRight, &o.auxLeft, &o.auxRight })
            v->assign (static_cast<std::size_t> (n), 0.0f);

        // The run is split because a single call takes at most 4096 samples: 4800 samples become
        // one block of 4096 and one of 704.
        for (int start = 0; start < n; start += 4096)
        {
            const auto len = static_cast<std::uint64_t> (std::min (4096, n - start));
            EXPECT_TRUE (engine.render ({ o.mainLeft.data() + start, stereoMain ? o.mainRight.data() + start : nullptr,
                                          o.auxLeft.data() + start, stereoAux ? o.auxRight.data() + start : nullptr, len }));
        }

        return o;
    }

    std::uint32_t heldWorship (const WorshipHybridEngine& e) { return e.diagnostics().heldWorshipVoices; }
}

TEST (WorshipHybrid, MirroredManualsMergeIntoOneWorshipKeyboard)
{
    auto engine = preparedHybrid();

    // The same key on both mirrored manuals: one worship voice, released only when the last manual lets go.
    engine->queueNoteOn (Manual::upper, 60, 100, 0);
    engine->queueNoteOn (Manual::lower, 60, 100, 10);
    renderHybrid (*engine, 512);
    EXPECT_EQ (heldWorship (*engine), 1u);
    // Organ keys are counted per manual, so one pitch held on two manuals is two organ keys but a
    // single worship voice.
    EXPECT_EQ (engine->diagnostics().activeOrganKeys, 2u);

    engine->queueNoteOff (Manual::upper, 60, 0);
    renderHybrid (*engine, 512);
    EXPECT_EQ (heldWorship (*engine), 1u);
    EXPECT_EQ (engine->diagnostics().releasingWorshipVoices, 0u);

    engine->queueNoteOff (Manual::lower, 60, 0);
    renderHybrid (*engine, 512);
    EXPECT_EQ (heldWorship (*engine), 0u);
    // The voice has left the held count but is still fading, since 512 samples at 48 kHz are under
    // 11 ms.
    EXPECT_EQ (engine->diagnostics().releasingWorshipVoices, 1u);

    // The pedal manual is not mirrored: organ only.
    engine->queueNoteOn (Manual::pedal, 36, 100, 0);
    renderHybrid (*engine, 512);
    EXPECT_EQ (heldWorship (*engine), 0u);
    // The count is 1 because both keys 60 are already up and only pedal note 36 is down. The
    // worship side never saw that note.
    EXPECT_EQ (engine->diagnostics().activeOrganKeys, 1u);
}

TEST (WorshipHybrid, TheSustainPedalHoldsTheWorshipVoiceOfItsManual)
{
    auto engine = preparedHybrid();
    // Offsets 0, 1 and 2 fix the order within the block: pedal down, key down, key up. By the end
    // no finger is on key 64, so only the pedal can account for the held voice.
    engine->queueSustain (Manual::upper, true, 0);
    engine->queueNoteOn (Manual::upper, 64, 100, 1);
    engine->queueNoteOff (Manual::upper, 64, 2);
    renderHybrid (*engine, 512);
    EXPECT_EQ (heldWorship (*engine), 1u);

    // The other mirrored manual takes the key before the pedal rises: it keeps sounding.
    engine->queueNoteOn (Manual::lower, 64, 100, 0);
    // The lower key goes down at offset 0 and the pedal rises at offset 5, so key 64 has a holder
    // at every moment. With the two swapped, the voice would be released in between.
    engine->queueSustain (Manual::upper, false, 5);
    renderHybrid (*engine, 512);
    EXPECT_EQ (heldWorship (*engine), 1u);

    engine->queueNoteOff (Manual::lower, 64, 0);
    renderHybrid (*engine, 512);
    EXPECT_EQ (heldWorship (*engine), 0u);
}

TEST (WorshipHybrid, AnAllNotesOffStandsBehindTheNotesOfItsOffset)
{
    // Both queueing orders must end the same way. At offset 20 the note starts first and the
    // all-notes-off then ends it, even when the all-notes-off was queued before the note.
    for (const bool allNotesOffFirst : { true, false })
    {
        auto engine = preparedHybrid();

        if (allNotesOffFirst)
            engine->queueAllNotesOff (Manual::upper, 20);

        engine->queueNoteOn (Manual::upper, 60, 100, 20);

        if (! allNotesOffFirst)
            engine->queueAllNotesOff (Manual::upper, 20);

        renderHybrid (*engine, 512);
        EXPECT_EQ (engine->diagnostics().activeOrganKeys, 0u) << allNotesOffFirst;
        EXPECT_EQ (heldWorship (*engine), 0u) << allNotesOffFirst;
    }
}

TEST (WorshipHybrid, RefusedBlocksClearTheOutputAndDispatchNothing)
{
    auto engine = std::make_unique<WorshipHybridEngine>();
    // The prepared size of 1024 lies below the overall limit of 4096, so the loop below can break
    // each limit separately: 4097 exceeds both, 1025 only the prepared one.
    ASSERT_TRUE (engine->prepare ({ 48000.0, 1024, 1, 1 }));
    // The last value asks for master reduction. If a refused block advanced the auto-mix, the
    // master gain would start to move away from the value stored below.
    engine->setAutoMixControlFrame ({ 0, 0, 0, 1 });
    engine->queueNoteOn (Manual::upper, 60, 100, 0);

    // The value 9 is a marker no cleared sample can keep, so a maximum of 0 over a range shows
    // that the marker is gone from all of it.
    std::vector<float> left (5000, 9.0f), right (5000, 9.0f), aux (5000, 9.0f);
    const auto gainsBefore = engine->autoMix().currentGains().masterGain;

    for (const std::uint64_t n : { std::uint64_t (4097), std::uint64_t (1025) })
    {
        std::fill (left.begin(), left.end(), 9.0f);
        EXPECT_FALSE (engine->render ({ left.data(), right.data(), aux.data(), nullptr, n }));
        // A refused block is cleared over its own length, capped at 4096: 4096 samples for n =
        // 4097 and 1025 samples for n = 1025.
        const auto cleared = static_cast<std::size_t> (std::min<std::uint64_t> (n, 4096));
        EXPECT_EQ (*std::max_element (left.begin(), left.begin() + static_cast<long> (cleared)), 0.0f);
        EXPECT_EQ (*std::max_element (aux.begin(), aux.begin() + static_cast<long> (cleared)), 0.0f);
    }

    EXPECT_EQ (left[4096], 9.0f); // nothing beyond 4096 samples is touched
    // An empty block and a missing left main pointer are refused as well. The left main channel is
    // the one output a block cannot do without, while the right and both auxiliary pointers may be
    // null.
    EXPECT_FALSE (engine->render ({ left.data(), right.data(), nullptr, nullptr, 0 }));
    EXPECT_FALSE (engine->render ({ nullptr, right.data(), nullptr, nullptr, 64 }));
    EXPECT_EQ (engine->autoMix().currentGains().masterGain, gainsBefore);

    // The note waited in the queue and plays in the next valid block.
    EXPECT_TRUE (engine->render ({ left.data(), right.data(), nullptr, nullptr, 64 }));
    EXPECT_EQ (engine->diagnostics().activeOrganKeys, 1u);

    WorshipHybridEngine unprepared;
    EXPECT_FALSE (unprepared.queueNoteOn (Manual::upper, 60, 100, 0));
    EXPECT_FALSE (unprepared.render ({ left.data(), nullptr, nullptr, nullptr, 64 }));
    EXPECT_EQ (left[0], 0.0f);
    // These two sit just outside the accepted settings: a sample rate of 31999 Hz, and a block
    // size one above the 4096 that the other tests use.
    EXPECT_FALSE (unprepared.prepare ({ 31999.0, 512, 1, 1 }));
    EXPECT_FALSE (unprepared.prepare ({ 48000.0, 4097, 1, 1 }));
}

TEST (WorshipHybrid, LaterEventsArriveInTheNextBlockWithTheirOffsetReduced)
{
    auto engine = preparedHybrid();
    // Offset 700 is beyond the first 512 samples, so the event is carried with 188 left. A block
    // of 188 covers offsets 0 to 187 and still misses it. It is then due at offset 0, and a block
    // of one sample is enough to play it.
    engine->queueNoteOn (Manual::upper, 60, 100, 700);
    renderHybrid (*engine, 512);
    EXPECT_EQ (engine->diagnostics().pendingEvents, 1u);
    renderHybrid (*engine, 188);
    EXPECT_EQ (engine->diagnostics().activeOrganKeys, 0u);
    renderHybrid (*engine, 1);
    EXPECT_EQ (engine->diagnostics().activeOrganKeys, 1u);
    EXPECT_EQ (engine->diagnostics().pendingEvents, 0u);
}

TEST (WorshipHybrid, OrganTrimFollowsTheIntensity)
{
    auto engine = preparedHybrid();
    engine->setWorshipIntensity (0.5f);
    renderHybrid (*engine, 4800);
    EXPECT_FLOAT_EQ (engine->currentOrganTrim(), 1.0f);

    engine->setWorshipIntensity (1.0f);
    // The trim glides to its new target exponentially. 4320 samples are 90 ms, one time constant,
    // so 1/e of the 0.08 step remains: 0.92 + 0.08 * 0.368 = 0.949.
    renderHybrid (*engine, 4320); // 90 ms
    EXPECT_NEAR (engine->currentOrganTrim(), 0.92f + 0.08f * std::exp (-1.0f), 1.0e-3f);
    // A further second is about eleven time constants, after which the glide has ended on its
    // target within float precision.
    renderHybrid (*engine, 48000);
    EXPECT_FLOAT_EQ (engine->currentOrganTrim(), 0.92f);
    // One call on the engine sets the intensity in both sound sources, so the tonewheel parameter
    // and the worship layer must agree.
    EXPECT_FLOAT_EQ (engine->tonewheel().parameters().getPlain (OrganParam::worshipIntensity), 1.0f);
    EXPECT_FLOAT_EQ (engine->worshipLayer().targetWorshipIntensity(), 1.0f);

    // Not-a-number input is treated differently by the two setters: the intensity goes to 0.35,
    // not the 1.0 set before, while the output gain still reads 1.5. A gain of 2.0 is limited to
    // 1.5.
    engine->setWorshipIntensity (std::nanf (""));
    EXPECT_FLOAT_EQ (engine->worshipIntensity(), 0.35f);
    engine->setOutputGain (2.0f);
    EXPECT_FLOAT_EQ (engine->outputGain(), 1.5f);
    engine->setOutputGain (std::nanf (""));
    EXPECT_FLOAT_EQ (engine->outputGain(), 1.5f);
}

TEST (WorshipHybrid, AutoMixGainsReachTheOutputs)
{
    // The auxiliary output carries only the worship layers: with the master at its ceiling it loses the master
    // gain (0.905) and no longer gets the lift (1.017) that a quiet band gives.
    const auto auxLevel = [] (float masterProximity, AutoMixGains& gains)
    {
        auto engine = preparedHybrid (1, 5);
        AutoMixParameters fast;
        fast.reaction = 250.0f;
        fast.recovery = 800.0f;
        engine->setAutoMixParameters (fast);
        engine->setAutoMixControlFrame ({ 0, 0, 0, masterProximity });
        engine->setWorshipIntensity (1.0f);
        engine->queueNoteOn (Manual::upper, 60, 100, 0);
        // Four seconds let the gains and the note's attack settle. Only the half second rendered
        // after that is measured, and the gains are read just before it.
        renderHybrid (*engine, 4 * 48000);
        gains = engine->diagnostics().gains;
        const auto o = renderHybrid (*engine, 24000);
        return organtest::rms (o.auxLeft.data(), 24000);
    };

    AutoMixGains quiet, loud;
    const auto quietLevel = auxLevel (0.0f, quiet);
    const auto loudLevel = auxLevel (1.0f, loud);

    EXPECT_NEAR (quiet.liftGain, std::pow (10.0f, 0.144f / 20.0f), 5.0e-4f);
    EXPECT_NEAR (loud.masterGain, std::pow (10.0f, -0.864f / 20.0f), 5.0e-4f);
    EXPECT_NEAR (loud.protectionGain, std::pow (10.0f, -0.4666f / 20.0f), 5.0e-4f);
    // This keeps the ratio below meaningful, because two silent outputs would have none.
    EXPECT_GT (quietLevel, 1.0e-3);
    // The expected ratio is 0.905 / 1.017 = 0.890. The protection gain of about 0.948 is left out
    // on purpose: if it reached the auxiliary output, the ratio would drop to about 0.844, far
    // outside the tolerance.
    EXPECT_NEAR (loudLevel / quietLevel, loud.masterGain / quiet.liftGain, 0.005);
}

TEST (WorshipHybrid, OutputsStayUnderTheirCeilings)
{
    auto engine = preparedHybrid (2);
    auto& store = engine->tonewheel().parameters();
    // The loop walks the ids as plain integers, so it depends on the parameters from upper16 to
    // pedal8 being numbered without a gap.
    for (int id = OrganParam::upper16; id <= OrganParam::pedal8; ++id)
        store.setPlain (id, 8.0f);
    store.setPlain (OrganParam::masterGain, 100.0f);
    store.setPlain (OrganParam::driveAmount, 1.0f);
    engine->setWorshipIntensity (1.0f);
    engine->setOutputGain (1.5f);

    for (int k = 0; k < worshipLayerCount; ++k)
    {
        // The parameters are a local copy, so the changes take effect only through
        // setLayerParameters. The 5 ms attack brings the layers to full level early in the
        // one-second run.
        auto p = engine->worshipLayer().layerParameters (static_cast<WorshipLayer> (k));
        p.level = 1.2f;
        p.send = 1.0f;
        p.attackMs = 5.0f;
        engine->worshipLayer().setLayerParameters (static_cast<WorshipLayer> (k), p);
    }

    // The 48 notes are dealt out by n % 3, which gives 16 keys to each of the three manuals, all
    // at full velocity and at the same offset.
    for (int n = 36; n < 84; ++n)
        engine->queueNoteOn (static_cast<Manual> (n % 3), n, 127, 0);

    const auto o = renderHybrid (*engine, 48000);
    float mainPeak = 0.0f, auxPeak = 0.0f;

    for (std::size_t i = 0; i < o.mainLeft.size(); ++i)
    {
        // This must come before the peaks are taken: comparisons with not-a-number are false, so
        // std::max would keep the old peak and hide it.
        ASSERT_TRUE (std::isfinite (o.mainLeft[i]) && std::isfinite (o.auxRight[i]));
        mainPeak = std::max ({ mainPeak, std::abs (o.mainLeft[i]), std::abs (o.mainRight[i]) });
        auxPeak = std::max ({ auxPeak, std::abs (o.auxLeft[i]), std::abs (o.auxRight[i]) });
    }

    EXPECT_LT (mainPeak, 0.985f);
    EXPECT_LT (auxPeak, 0.5f);
    // The lower bounds show that the engine was really driven hard. Without them a silent output
    // would pass the ceiling checks.
    EXPECT_GT (mainPeak, 0.5f);
    EXPECT_GT (auxPeak, 0.2f);
    EXPECT_EQ (engine->diagnostics().nonFiniteSamples, 0u);
}

TEST (WorshipHybrid, MonoOutputsCarryTheMeanOfTheProcessedChannels)
{
    // The shared seed makes both engines produce the same sound, so the only difference between
    // the runs is the missing right pointers.
    auto stereo = preparedHybrid (1, 9);
    auto mono = preparedHybrid (1, 9);

    for (auto* e : { stereo.get(), mono.get() })
    {
        e->setWorshipIntensity (0.9f);
        // Keys 48, 53, 58, 63 and 68 each start at the offset equal to their number, which is the
        // same in both engines.
        for (int n = 48; n < 72; n += 5)
            e->queueNoteOn (Manual::upper, n, 100, static_cast<std::uint32_t> (n));
    }

    const auto s = renderHybrid (*stereo, 24000);
    const auto m = renderHybrid (*mono, 24000, false, false);

    for (std::size_t i = 0; i < s.mainLeft.size(); i += 11)
    {
        ASSERT_NEAR (m.mainLeft[i], 0.5f * (s.mainLeft[i] + s.mainRight[i]), 1.0e-6f) << i;
        ASSERT_NEAR (m.auxLeft[i], 0.5f * (s.auxLeft[i] + s.auxRight[i]), 1.0e-6f) << i;
    }

    EXPECT_GT (organtest::rms (m.mainLeft.data(), 24000), 0.005);
}

TEST (WorshipHybrid, QueueBoundsAndTheLayerManualMask)
{
    auto engine = preparedHybrid();

    // The queue holds 1024 events. After 1022, the group of three would make 1025 and is refused
    // as a whole, leaving both free places for the two single events that follow.
    for (int i = 0; i < 1022; ++i)
        ASSERT_TRUE (engine->queueExpression (i % 128, 0));
    EXPECT_FALSE (engine->queueAllNotesOffAll (0)); // needs room for three
    EXPECT_TRUE (engine->queueVolume (300, 0));
    EXPECT_TRUE (engine->queueExpression (-4, 0));
    EXPECT_FALSE (engine->queueNoteOn (Manual::upper, 60, 100, 0)); // the 1025th
    EXPECT_FALSE (engine->queueEvent ({ EventType::noteOn, static_cast<Manual> (3), 60, 100, 0 }));
    EXPECT_FALSE (engine->queueEvent ({ EventType::noteOn, Manual::upper, 200, 100, 0 }));
    EXPECT_FALSE (engine->setLayerManualMask (1)); // events are queued
    renderHybrid (*engine, 64);
    // Each refused call counts once: the all-notes-off for all manuals (one, not three), the note
    // on a full queue, the unknown manual and note 200. The refused mask is not an event and is
    // not counted.
    EXPECT_EQ (engine->diagnostics().droppedEvents, 4u);

    // The mask changes only while nothing is held; mask 2 mirrors the lower manual alone.
    engine->queueNoteOn (Manual::upper, 60, 100, 0);
    renderHybrid (*engine, 64);
    EXPECT_FALSE (engine->setLayerManualMask (2));
    engine->queueNoteOff (Manual::upper, 60, 0);
    renderHybrid (*engine, 64);
    // Bits 0 to 2 stand for the three manuals, so 8 names none of them and is refused even with
    // nothing held.
    EXPECT_FALSE (engine->setLayerManualMask (8));
    EXPECT_TRUE (engine->setLayerManualMask (2));
    engine->queueNoteOn (Manual::upper, 62, 100, 0);
    engine->queueNoteOn (Manual::lower, 65, 100, 0);
    renderHybrid (*engine, 64);
    // Two keys are down, but only 65 on the lower manual reaches the worship layers under mask 2.
    EXPECT_EQ (heldWorship (*engine), 1u);
}

TEST (WorshipHybrid, TheSecondStateFollowsTheSharedSettings)
{
    auto engine = preparedHybrid();
    EXPECT_EQ (engine->stateBTonewheel(), nullptr);
    engine->tonewheel().parameters().setPlain (OrganParam::upper8, 2.0f);
    ASSERT_TRUE (engine->prepareStateB (0));
    ASSERT_TRUE (engine->stateBReady());
    // The second state starts from the active state's current parameters, so the drawbar value set
    // before prepareStateB must already be in it.
    EXPECT_FLOAT_EQ (engine->stateBTonewheel()->parameters().getPlain (OrganParam::upper8), 2.0f);
    EXPECT_FLOAT_EQ (engine->stateBTonewheel()->parameters().getPlain (OrganParam::family), 3.0f);

    // Settings made through the engine itself go to both states, unlike those made on one state's
    // parts.
    engine->setWorshipIntensity (0.8f);
    EXPECT_FLOAT_EQ (engine->stateBWorshipLayer()->targetWorshipIntensity(), 0.8f);
    AutoMixParameters p;
    p.amount = 0.9f;
    engine->setAutoMixParameters (p);
    EXPECT_FLOAT_EQ (engine->stateBAutoMix()->parameters().amount, 0.9f);

    // Direct changes through the active state's parts stay there.
    engine->tonewheel().parameters().setPlain (OrganParam::upper8, 5.0f);
    EXPECT_FLOAT_EQ (engine->stateBTonewheel()->parameters().getPlain (OrganParam::upper8), 2.0f);
    EXPECT_TRUE (engine->diagnostics().stateBReady);

    engine->discardStateB();
    EXPECT_FALSE (engine->stateBReady());
    EXPECT_FALSE (engine->diagnostics().stateBReady);

    WorshipHybridEngine unprepared;
    EXPECT_FALSE (unprepared.prepareStateB (1));
}

TEST (WorshipHybrid, SameSeedSameSoundWithoutAllocating)
{
    const auto play = [] (std::uint64_t seed)
    {
        auto engine = preparedHybrid (2, seed);
        engine->setWorshipIntensity (0.8f);
        engine->setAutoMixControlFrame ({ 0.5f, 0.5f, 0.2f, 0.9f });

        // The keys alternate between two manuals, 24 on each. Offsets run from 120 to 261, so all
        // of them start within the first block.
        for (int n = 40; n < 88; ++n)
            engine->queueNoteOn (static_cast<Manual> (n % 2), n, 100, static_cast<std::uint32_t> (n * 3));

        std::vector<float> l (8192), r (8192), al (8192), ar (8192);
        // The trap starts after the engine, the notes and the buffers are set up, so it counts
        // only the two render calls and the queueing between them. Its count is read before the
        // insert below, which allocates.
        belvarion::test::AllocationTrap trap;
        engine->render ({ l.data(), r.data(), al.data(), ar.data(), 4096 });
        engine->queueAllNotesOffAll (10);
        engine->render ({ l.data() + 4096, r.data() + 4096, al.data() + 4096, ar.data() + 4096, 4096 });
        EXPECT_EQ (trap.count(), 0);
        EXPECT_EQ (engine->diagnostics().heldWorshipVoices, 0u);
        // The result joins the left main and right auxiliary channels, 16384 samples in all, so
        // one comparison covers both outputs.
        l.insert (l.end(), ar.begin(), ar.end());
        return l;
    };

    // Vector equality has no tolerance: equal seeds must match in every sample, while another seed
    // must change at least one.
    EXPECT_EQ (play (12), play (12));
    EXPECT_NE (play (12), play (13));
}
