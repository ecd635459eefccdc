// The worship hybrid's auto-mix (target gains, sidechain mask, time constants, block smoothing) and its worship
// layers (intensity profile, voices, stealing, key ranges, ceilings, queue, sanitised settings).

#include "organ/hybrid/AutoMixContext.h"
#include "organ/hybrid/SoftProtect.h"
#include "organ/hybrid/WorshipLayerEngine.h"
#include "tests/organ/OrganTestHelpers.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace solmeaorgan;

namespace
{
    // Unity reads 0 dB and 0.5 about -6.02 dB; a gain of 0 would read minus infinity.
    float dB (float gain) { return 20.0f * std::log10 (gain); }

    AutoMixContext preparedContext (const AutoMixControlFrame& frame, AutoMixParameters parameters = {})
    {
        AutoMixContext context;
        context.setParameters (parameters);
        context.setControlFrame (frame);
        // This has to be an EXPECT, since the ASSERT macros return without a value and cannot be
        // used in a function that returns one. The control frame set earlier does not move the
        // gains: they still start from unity after prepare.
        EXPECT_TRUE (context.prepare ({ 48000.0, 512 }));
        return context;
    }

    /** Long enough for the envelopes and gains to arrive. */
    AutoMixGains settled (AutoMixContext& context)
    {
        AutoMixGains g;
        // 4000 blocks of 512 frames are about 42.7 s at 48 kHz, more than twenty times the 1.9 s
        // recovery time, so what remains of the glide is far below the tolerances used here.
        for (int i = 0; i < 4000; ++i)
            g = context.advance (512);
        return g;
    }

    std::unique_ptr<WorshipLayerEngine> preparedLayers (WorshipQuality quality = 1, double sampleRate = 48000.0, float intensity = 0.35f)
    {
        auto engine = std::make_unique<WorshipLayerEngine>();
        engine->setWorshipIntensity (intensity);
        // A refused prepare gives a null pointer, and the fixed seed makes each run render the
        // same sound. Blocks may hold up to 4096 frames, which renderLayers relies on.
        return engine->prepare ({ sampleRate, 4096, quality, 0x1234 }) ? std::move (engine) : nullptr;
    }

    struct Outputs
    {
        std::vector<float> mainLeft, mainRight, auxLeft, auxRight;
    };

    Outputs renderLayers (WorshipLayerEngine& engine, int n)
    {
        Outputs o;
        // The engine adds to its outputs, so the buffers must start at zero for the result to hold
        // the layers alone.
        for (auto* v : { &o.mainLeft, &o.mainRight, &o.auxLeft, &o.auxRight })
            v->assign (static_cast<std::size_t> (n), 0.0f);

        // Long renders are cut into blocks no longer than the 4096 frames the engine was prepared
        // for: 10000 frames become 4096, 4096 and 1808. Event offsets count from the start of the
        // first block.
        for (int start = 0; start < n; start += 4096)
        {
            const auto len = static_cast<std::uint64_t> (std::min (4096, n - start));
            engine.renderAdd ({ o.mainLeft.data() + start, o.mainRight.data() + start, o.auxLeft.data() + start, o.auxRight.data() + start, len });
        }

        return o;
    }
}

//==============================================================================
TEST (AutoMix, TargetGainsOfTheContextInputs)
{
    struct Case
    {
        AutoMixControlFrame frame;
        float layer, lowMid, mid, protection, master, lift; // dB
    };

    const Case cases[] = {
        { { 0, 0, 0, 0 }, 0, 0, 0, 0, 0, 0.144f },                  // nothing conflicts: a small lift of the send
        { { 0, 0, 0, 1 }, 0, 0, 0, -0.4666f, -0.864f, 0 },          // master at its ceiling
        { { 0, 1, 0, 0 }, -0.8256f, -0.2621f, -0.0746f, 0, 0, 0 },  // a full pad
        { { 1, 0, 0, 0 }, -0.0829f, -0.0874f, -0.4280f, 0, 0, 0 },  // a full piano
    };

    for (const auto& c : cases)
    {
        auto context = preparedContext (c.frame);
        const auto g = settled (context);
        const auto t = context.targetGains();

        // The unsmoothed targets and the gains after settling must agree, which shows that the
        // smoothing ends at its target and leaves no offset.
        for (const auto& gains : { t, g })
        {
            EXPECT_NEAR (dB (gains.layerGain), c.layer, 2.0e-3f);
            EXPECT_NEAR (dB (gains.lowMidGain), c.lowMid, 2.0e-3f);
            EXPECT_NEAR (dB (gains.midGain), c.mid, 2.0e-3f);
            EXPECT_NEAR (dB (gains.protectionGain), c.protection, 2.0e-3f);
            EXPECT_NEAR (dB (gains.masterGain), c.master, 2.0e-3f);
            EXPECT_NEAR (dB (gains.liftGain), c.lift, 2.0e-3f);
        }
    }
}

TEST (AutoMix, MaskSwitchAmountAndTimeConstants)
{
    // An input whose mask bit is clear has no effect.
    AutoMixParameters masked;
    // The mask has one bit per control input, in the order of the frame's fields. Clearing bit 3
    // silences the fourth, so a full master reading leaves the master gain at 1.
    masked.sidechainMask = 0b0111;
    auto withoutMaster = preparedContext ({ 0, 0, 0, 1 }, masked);
    EXPECT_FLOAT_EQ (withoutMaster.targetGains().masterGain, 1.0f);

    // Switched off (or at amount 0), everything glides back to unity.
    auto context = preparedContext ({ 0, 1, 1, 1 });
    const auto attenuated = settled (context);
    EXPECT_LT (attenuated.masterGain, 0.95f);
    // With zero frames no time passes, so the gains must stay as they are.
    EXPECT_FLOAT_EQ (context.advance (0).masterGain, attenuated.masterGain);

    AutoMixParameters off = context.parameters();
    off.enabled = false;
    context.setParameters (off);
    // The targets jump to unity as soon as the switch is off, while the gains returned by advance
    // still have to glide there.
    const auto t = context.targetGains();
    EXPECT_EQ (t.layerGain, 1.0f);
    EXPECT_EQ (t.liftGain, 1.0f);
    EXPECT_NEAR (settled (context).masterGain, 1.0f, 1.0e-5f);

    // Limits and the recovery floor of 1.35 times the reaction.
    AutoMixParameters slow;
    // The reaction is in milliseconds, and 1.35 × 5000 = 6750 outweighs the requested recovery of
    // 800, hence the 6.75 s below. An attenuation of 9 is cut to 6, and a NaN amount becomes 0.32.
    slow.reaction = 5000.0f;
    slow.recovery = 800.0f;
    slow.maximumAttenuation = 9.0f;
    slow.amount = std::nanf ("");
    auto limited = preparedContext ({}, slow);
    EXPECT_FLOAT_EQ (limited.recoverySeconds(), 6.75f);
    EXPECT_FLOAT_EQ (limited.parameters().maximumAttenuation, 6.0f);
    EXPECT_FLOAT_EQ (limited.parameters().amount, 0.32f);
    // A reaction of 100 ms is raised to 250.
    slow.reaction = 100.0f;
    limited.setParameters (slow);
    EXPECT_FLOAT_EQ (limited.parameters().reaction, 250.0f);

    // Unprepared: advance changes nothing; control values are sanitised.
    AutoMixContext idle;
    // A NaN envelope becomes 0, and the others are clamped to the range 0 to 1.
    idle.setControlFrame ({ std::nanf (""), 3.0f, -1.0f, 0.5f });
    EXPECT_EQ (idle.controlFrame().pianoEnvelope, 0.0f);
    EXPECT_EQ (idle.controlFrame().padEnvelope, 1.0f);
    EXPECT_EQ (idle.controlFrame().stringsEnvelope, 0.0f);
    EXPECT_EQ (idle.advance (512).masterGain, 1.0f);
    // A rate of 7999 Hz and a block of 0 frames are both refused.
    EXPECT_FALSE (idle.prepare ({ 7999.0, 512 }));
    EXPECT_FALSE (idle.prepare ({ 48000.0, 0 }));
}

TEST (AutoMix, GainsFallWithTheReactionTimeAndRiseWithTheRecoveryTime)
{
    // One block as long as the reaction time: the gain covers 1 - 1/e of the way to the new target.
    auto context = preparedContext ({ 0, 1, 0, 0 });
    // 34560 frames at 48 kHz are 0.72 s, the default reaction time. The gain starts at 1, so about
    // 37 % of the distance to the target must remain. A single call covers it all, far beyond the
    // prepared 512 frames.
    const auto down = context.advance (34560); // 0.72 s
    const auto downTarget = context.targetGains().layerGain;
    // Without a clear distance between start and target, the comparison that follows would pass
    // whatever the time constant was.
    ASSERT_LT (downTarget, 0.95f);
    EXPECT_NEAR (down.layerGain, downTarget + (1.0f - downTarget) * std::exp (-1.0f), 1.0e-5f);

    // Back up, the same share of the way takes the recovery time.
    context.setControlFrame ({});
    // 91200 frames are 1.9 s. The default recovery is above its floor of 1.35 × 0.72 = 0.97 s, so
    // it applies in full, and the glide starts from the gain reached on the way down.
    const auto up = context.advance (91200); // 1.9 s
    const auto upTarget = context.targetGains().layerGain;
    ASSERT_GT (upTarget, down.layerGain);
    EXPECT_NEAR (up.layerGain, upTarget + (down.layerGain - upTarget) * std::exp (-1.0f), 1.0e-5f);
}

//==============================================================================
TEST (WorshipLayers, IntensityProfileFadesTheLayersInOneAfterAnother)
{
    const auto low = WorshipLayerEngine::intensityProfile (0.35f);
    // The first seven entries of the profile are the layer weights, in layer order. At 0.35 the
    // first carries almost everything.
    const float lowWeights[] = { 0.43f, 0.006f, 0.006f, 0.0f, 0.11f, 0.005f, 0.023f };
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR (low[k], lowWeights[k], 0.006f) << k;

    const auto high = WorshipLayerEngine::intensityProfile (1.0f);
    const float highWeights[] = { 1.0f, 1.0f, 1.0f, 1.0f, 0.80f, 0.82f, 0.89f };
    for (int k = 0; k < 7; ++k)
        EXPECT_NEAR (high[k], highWeights[k], 0.006f) << k;

    // Entry 10 lies outside the seven weights: it drops to 0.79 at full intensity and is 1 for a
    // NaN.
    EXPECT_NEAR (high[10], 0.79f, 0.005f);
    EXPECT_FLOAT_EQ (WorshipLayerEngine::intensityProfile (std::nanf (""))[10], 1.0f);

    // Heard: the pad alone at low intensity carries a fraction of what every layer gives at full intensity.
    const auto level = [] (float intensity)
    {
        auto engine = preparedLayers (1, 48000.0, intensity);
        engine->queueNoteOn (60, 100, 0);
        const auto o = renderLayers (*engine, 3 * 48000);
        // Only the third second is measured, after the slow attacks have had two seconds to build
        // up.
        return organtest::rms (o.mainLeft.data() + 96000, 48000);
    };

    EXPECT_GT (level (1.0f), 1.3 * level (0.35f));
    EXPECT_GT (level (0.35f), 1.0e-3);
}

TEST (WorshipLayers, VoicesRegateStealAndRespectTheKeyRanges)
{
    auto engine = preparedLayers (2);
    // Quality 2 allows 48 voices, the number the stealing steps below count on.
    EXPECT_EQ (engine->voiceLimit(), 48);

    // A second note-on of a sounding note re-gates its voice.
    engine->queueNoteOn (60, 100, 0);
    // Both events fall into the same block, 10 frames apart, and must leave one held voice and not
    // two.
    engine->queueNoteOn (60, 50, 10);
    renderLayers (*engine, 512);
    EXPECT_EQ (engine->diagnostics().heldVoices, 1u);

    // 48 voices busy, one of them released and fading: the 49th note takes that one, not a held one.
    for (int n = 61; n < 108; ++n)
        engine->queueNoteOn (n, 100, 0);
    renderLayers (*engine, 4800);
    engine->queueNoteOff (70, 0);
    // Two seconds after its release, note 70 must still be fading, or the next note would find a
    // free voice and steal nothing.
    renderLayers (*engine, 2 * 48000);
    ASSERT_EQ (engine->diagnostics().heldVoices, 47u);
    ASSERT_EQ (engine->diagnostics().releasingVoices, 1u);
    engine->queueNoteOn (30, 100, 0);
    renderLayers (*engine, 64);
    EXPECT_EQ (engine->diagnostics().stolenVoices, 1u);
    EXPECT_EQ (engine->diagnostics().heldVoices, 48u);
    EXPECT_EQ (engine->diagnostics().releasingVoices, 0u);

    // No slot may still carry note 70, which shows that the fading voice was the one replaced.
    for (int i = 0; i < worshipVoiceCapacity; ++i)
        EXPECT_NE (engine->voice (i).note, 70) << i;

    // With every voice held, the next note steals a held one.
    engine->queueNoteOn (20, 100, 0);
    renderLayers (*engine, 64);
    // The counter keeps adding up, so the second theft reads 2, while the held count stays at 48
    // because one voice replaces another.
    EXPECT_EQ (engine->diagnostics().stolenVoices, 2u);
    EXPECT_EQ (engine->diagnostics().heldVoices, 48u);

    // A note whose fundamental lies above 0.45 times the rate (at 8 kHz, from about MIDI 107) keeps a voice and runs
    // its envelopes but adds nothing.
    auto narrow = preparedLayers (1, 8000.0, 1.0f);
    // Note 110 is about 4699 Hz, above 0.45 × 8000 = 3600 Hz. The buffers start at zero, so the
    // level must be exactly 0.
    narrow->queueNoteOn (110, 127, 0);
    const auto o = renderLayers (*narrow, 8000);
    EXPECT_EQ (organtest::rms (o.mainLeft.data(), 8000), 0.0);
    EXPECT_EQ (narrow->diagnostics().heldVoices, 1u);
}

TEST (WorshipLayers, OutputsStayUnderTheirCeilings)
{
    // The second argument is where the bending starts and the third is the ceiling. A value under
    // the start, such as 0.3 under 0.34, passes unchanged; 10 lands just below 0.68, a negative
    // input is treated alike with its sign kept, and NaN becomes 0.
    EXPECT_LT (softProtect (10.0f, 0.48f, 0.68f), 0.68f);
    EXPECT_GT (softProtect (10.0f, 0.48f, 0.68f), 0.66f);
    EXPECT_LT (softProtect (-10.0f, 0.34f, 0.5f), -0.48f);
    EXPECT_EQ (softProtect (0.3f, 0.34f, 0.5f), 0.3f);
    EXPECT_EQ (softProtect (std::nanf (""), 0.34f, 0.5f), 0.0f);

    auto engine = preparedLayers (2, 48000.0, 1.0f);
    for (int k = 0; k < worshipLayerCount; ++k)
    {
        auto p = engine->layerParameters (static_cast<WorshipLayer> (k));
        // Each layer gets the highest level the settings accept, full send and a 1 ms attack, to
        // push the sum as hard as possible.
        p.level = 1.2f;
        p.send = 1.0f;
        p.attackMs = 1.0f;
        engine->setLayerParameters (static_cast<WorshipLayer> (k), p);
    }
    engine->setOutputGain (1.0f);
    // Notes 24 to 71 fill all 48 voices of this quality.
    for (int n = 24; n < 72; ++n)
        engine->queueNoteOn (n, 127, 0);

    const auto o = renderLayers (*engine, 48000);
    float mainPeak = 0.0f, auxPeak = 0.0f;
    for (std::size_t i = 0; i < o.mainLeft.size(); ++i)
    {
        mainPeak = std::max ({ mainPeak, std::abs (o.mainLeft[i]), std::abs (o.mainRight[i]) });
        auxPeak = std::max ({ auxPeak, std::abs (o.auxLeft[i]), std::abs (o.auxRight[i]) });
    }

    EXPECT_LT (mainPeak, 0.68f);
    EXPECT_LT (auxPeak, 0.5f);
    // The lower bound makes sure that the engine was really playing, since silence would pass the
    // ceiling checks too.
    EXPECT_GT (mainPeak, 0.3f);
    EXPECT_GT (engine->diagnostics().mainPeak, 0.3f);
    EXPECT_LT (engine->diagnostics().auxiliaryPeak, 0.5f);
}

TEST (WorshipLayers, LaterEventsCarryIntoTheNextBlockAndTheQueueIsBounded)
{
    auto engine = preparedLayers();
    engine->queueNoteOn (60, 100, 700); // beyond a 512-frame block
    renderLayers (*engine, 512);
    EXPECT_EQ (engine->diagnostics().heldVoices, 0u);
    EXPECT_EQ (engine->diagnostics().pendingEvents, 1u);
    // 512 + 188 = 700 frames cover positions 0 to 699, so the event at 700 is still waiting and
    // belongs to the first frame of the next render.
    renderLayers (*engine, 188);
    EXPECT_EQ (engine->diagnostics().heldVoices, 0u);
    renderLayers (*engine, 1);
    EXPECT_EQ (engine->diagnostics().heldVoices, 1u);

    // Notes and velocities end at 127, and a NaN expression is refused. These calls return false
    // without using a place in the queue.
    EXPECT_FALSE (engine->queueNoteOn (128, 100, 0));
    EXPECT_FALSE (engine->queueNoteOn (60, 128, 0));
    EXPECT_FALSE (engine->queueExpression (std::nanf (""), 0));
    EXPECT_FALSE (engine->queueEvent ({ 0, 200, 100, 0.0f, 0 }));
    // The offset of 10000 frames keeps the events pending, and nothing is rendered in between, so
    // they fill the queue to its last place.
    for (int i = 0; i < WorshipLayerEngine::eventCapacity; ++i)
        ASSERT_TRUE (engine->queueExpression (0.5f, 10000));
    EXPECT_FALSE (engine->queueNoteOff (60, 0));
    renderLayers (*engine, 16);
    // Only the note-off that met a full queue counts as dropped; the four events refused for their
    // values do not.
    EXPECT_EQ (engine->diagnostics().droppedEvents, 1u);
}

TEST (WorshipLayers, SettingsAreSanitised)
{
    WorshipLayerEngine engine;
    // The gain from the auto-mix is held between 0.5 and 1.05, and a NaN gives unity.
    engine.setAutoMixLayerGain (0.2f);
    EXPECT_FLOAT_EQ (engine.autoMixLayerGain(), 0.5f);
    engine.setAutoMixLayerGain (2.0f);
    EXPECT_FLOAT_EQ (engine.autoMixLayerGain(), 1.05f);
    engine.setAutoMixLayerGain (std::nanf (""));
    EXPECT_FLOAT_EQ (engine.autoMixLayerGain(), 1.0f);

    // Layers are numbered 0 to 6, so reading layer 7 yields a silent neutral set, while the
    // defaults for index 9 have the attack of the last layer.
    const auto neutral = engine.layerParameters (7);
    EXPECT_EQ (neutral.level, 0.0f);
    EXPECT_EQ (neutral.highPassHz, 120.0f);
    EXPECT_EQ (WorshipLayerEngine::defaultParameters (9).attackMs, WorshipLayerEngine::defaultParameters (6).attackMs);

    WorshipLayerParameters p;
    p.level = 5.0f;
    p.attackMs = std::nanf ("");
    p.lowNote = 90;
    p.highNote = 30;
    p.lowPassHz = 1000.0f;
    p.highPassHz = 5000.0f;
    p.width = -2.0f;
    engine.setLayerParameters (2, p);
    // Stored values differ from those given: the note limits are swapped into order, a NaN attack
    // becomes 250 ms, and the high-pass is pulled to 0.88 times the low-pass, 1000 × 0.88 = 880
    // Hz, so that the band cannot close.
    const auto stored = engine.layerParameters (2);
    EXPECT_FLOAT_EQ (stored.level, 1.2f);
    EXPECT_FLOAT_EQ (stored.attackMs, 250.0f);
    EXPECT_EQ (stored.lowNote, 30);
    EXPECT_EQ (stored.highNote, 90);
    EXPECT_FLOAT_EQ (stored.highPassHz, 880.0f);
    EXPECT_FLOAT_EQ (stored.width, 0.0f);
}

TEST (WorshipLayers, SameSeedSameSoundWithoutAllocating)
{
    const auto play = [] (std::uint64_t seed)
    {
        auto engine = std::make_unique<WorshipLayerEngine>();
        engine->setWorshipIntensity (0.9f);
        EXPECT_TRUE (engine->prepare ({ 48000.0, 4096, 2, seed }));
        // Fourteen notes start at frames 40 to 79 of the first block, each at an offset equal to
        // its number.
        for (int n = 40; n < 80; n += 3)
            engine->queueNoteOn (n, 90, static_cast<std::uint32_t> (n));

        std::vector<float> l (4096), r (4096), al (4096), ar (4096);
        // The engine and the buffers exist before the trap does, so it counts only what rendering
        // and queueing allocate.
        belvarion::test::AllocationTrap trap;
        engine->renderAdd ({ l.data(), r.data(), al.data(), ar.data(), 4096 });
        engine->queueAllNotesOff (100);
        engine->renderAdd ({ l.data(), r.data(), al.data(), ar.data(), 4096 });
        EXPECT_EQ (trap.count(), 0);
        // Joining the buffers may allocate, so it comes after the count has been read. The result
        // holds the main left and auxiliary right outputs, each the sum of both renders.
        l.insert (l.end(), ar.begin(), ar.end());
        return l;
    };

    // The samples are compared exactly, so the same seed must repeat every value, and another seed
    // must change at least one.
    EXPECT_EQ (play (8), play (8));
    EXPECT_NE (play (8), play (9));
}
