// The tonewheel organ engine as a whole: pitch and level of rendered notes, drawbar mapping, event ordering and
// carrying, the pedal and sustain rules, percussion, reproducibility and the real-time rules.

#include "organ/tonewheel/TonewheelOrganEngine.h"
#include "tests/organ/OrganTestHelpers.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace solmeaorgan;

namespace
{
    // Owns one prepared engine, kept on the heap, and drives it block by block. The dot and the
    // arrow reach different things: e.render() is the helper below, which collects samples, while
    // e->render() is the engine's own call on buffers the test supplies.
    struct Engine
    {
        std::unique_ptr<TonewheelOrganEngine> engine = std::make_unique<TonewheelOrganEngine>();

        // The default maximumBlock of 512 matches the default block of render(). A test that
        // renders in larger blocks has to prepare for them here, because the engine refuses a
        // block above its prepared maximum. The check is an EXPECT because GoogleTest's fatal
        // ASSERT macros return from the function and cannot be used in a constructor.
        explicit Engine (std::uint64_t seed = 5, std::uint8_t quality = 1, std::uint64_t maximumBlock = 512)
        {
            TonewheelOrganPrepareSpec spec;
            spec.seed = seed;
            spec.quality = quality;
            spec.maximumBlock = maximumBlock;
            EXPECT_TRUE (engine->prepare (spec));
        }

        TonewheelOrganEngine* operator->() { return engine.get(); }

        /** A clean test voice: only the upper 8' drawbar, rotary stopped and dry, no character. */
        void cleanVoice()
        {
            auto& p = engine->parameters();
            // Relies on the drawbar ids being consecutive from upper16 to pedal8. The lower and
            // pedal drawbars end up at zero too, so a test that plays those manuals must raise a
            // drawbar of its own first.
            for (int id = OrganParam::upper16; id <= OrganParam::pedal8; ++id)
                p.setPlain (id, 0.0f);
            p.setPlain (OrganParam::upper8, 8.0f);
            p.setPlain (OrganParam::rotaryMode, 0.0f);
            p.setPlain (OrganParam::rotaryMix, 0.0f);
            p.setPlain (OrganParam::characterLeakage, 0.0f);
            p.setPlain (OrganParam::characterCrosstalk, 0.0f);
            p.setPlain (OrganParam::contactsClick, 0.0f);
            render (9600); // let the drawbars glide to their new places
        }

        // Returns the left channel only; the right one is rendered and dropped. Events queued
        // before the call take their offsets from the first sample returned.
        std::vector<float> render (int samples, int block = 512)
        {
            std::vector<float> out;
            std::vector<float> l (static_cast<std::size_t> (block)), r (static_cast<std::size_t> (block));

            for (int done = 0; done < samples; done += block)
            {
                // The last block is cut to what remains: 4800 samples in blocks of 512 are nine
                // full blocks and one of 192.
                const int n = std::min (block, samples - done);
                EXPECT_TRUE (engine->render ({ l.data(), r.data(), static_cast<std::uint64_t> (n) }));
                out.insert (out.end(), l.begin(), l.begin() + n);
            }

            return out;
        }
    };
}

TEST (TonewheelOrganEngine, PrepareRefusalsAndRenderGuards)
{
    TonewheelOrganEngine engine;
    std::vector<float> l (512), r (512);
    // An engine that was never prepared must refuse to render even into valid buffers.
    EXPECT_FALSE (engine.render ({ l.data(), r.data(), 512 }));

    TonewheelOrganPrepareSpec spec;
    spec.sampleRate = 31999.0;
    EXPECT_FALSE (engine.prepare (spec));
    spec.sampleRate = 48000.0;
    spec.maximumBlock = 4097;
    EXPECT_FALSE (engine.prepare (spec));
    spec.maximumBlock = 256;
    ASSERT_TRUE (engine.prepare (spec));

    EXPECT_FALSE (engine.render ({ nullptr, r.data(), 128 }));
    EXPECT_FALSE (engine.render ({ l.data(), r.data(), 0 }));
    // The buffers hold 512 samples, so the refusal of 257 comes from the prepared maximum of 256
    // and not from the memory behind the pointers.
    EXPECT_FALSE (engine.render ({ l.data(), r.data(), 257 }));
    EXPECT_TRUE (engine.render ({ l.data(), r.data(), 256 }));

    spec.seed = 0;
    ASSERT_TRUE (engine.prepare (spec));
    // A seed of 0 is replaced by a fixed tag, and prepareSpec() reports the seed in effect, not
    // the one asked for.
    EXPECT_EQ (engine.prepareSpec().seed, seedTag ("SOLMEAOR"));
}

TEST (TonewheelOrganEngine, DrawbarGainMapAndPedalDrawbars)
{
    EXPECT_FLOAT_EQ (TonewheelOrganEngine::drawbarGain (8.0f), 1.0f);
    EXPECT_FLOAT_EQ (TonewheelOrganEngine::drawbarGain (0.0f), 0.0f);
    // Between whole positions the gain is interpolated linearly, not in decibels. Position 7 is 3
    // dB down, 0.707946, so 7.5 gives (1 + 0.707946) / 2 = 0.853973; half the decibels would give
    // 0.841395.
    EXPECT_NEAR (TonewheelOrganEngine::drawbarGain (7.5f), 0.853973f, 1.0e-6f);
    EXPECT_FLOAT_EQ (TonewheelOrganEngine::drawbarGain (12.0f), 1.0f);
    // Seven steps of 3 dB below position 8: 10^(-21/20) = 0.0891251.
    EXPECT_NEAR (TonewheelOrganEngine::drawbarGain (1.0f), 0.0891251f, 1.0e-7f);
    // NaN has to be caught explicitly, since it compares false with both ends of a range; it mutes
    // the drawbar.
    EXPECT_EQ (TonewheelOrganEngine::drawbarGain (std::nanf ("")), 0.0f);

    Engine e;
    e->parameters().setPlain (OrganParam::pedal16, 8.0f);
    e->parameters().setPlain (OrganParam::pedal8, 4.0f);
    // New parameter values reach the engine in a render. A short one is enough because the target
    // gain is read, not the level still gliding towards it.
    e.render (64);
    EXPECT_FLOAT_EQ (e->drawbarTargetGain (Manual::pedal, 0), 1.0f);
    // The pedal's 8' drawbar sits at index 2, not directly after the 16' one, so index 1 must stay
    // at zero along with 3 to 8.
    EXPECT_FLOAT_EQ (e->drawbarTargetGain (Manual::pedal, 2), TonewheelOrganEngine::drawbarGain (4.0f));

    for (const int d : { 1, 3, 4, 5, 6, 7, 8 })
        EXPECT_EQ (e->drawbarTargetGain (Manual::pedal, d), 0.0f);
}

TEST (TonewheelOrganEngine, AnA4KeySoundsAt440Hertz)
{
    Engine e (11, 1);
    e.cleanVoice();
    e->queueNoteOn (Manual::upper, 69, 100, 0);
    const auto out = e.render (48000);

    // Skips the attack, so pitch and level are measured on the settled tone.
    const auto* steady = out.data() + 8000;
    // The search band includes both neighbouring semitones, about 415.3 and 466.2 Hz, so a key
    // mapped one wheel off is found and fails.
    EXPECT_NEAR (organtest::dominantFrequency (steady, 16384, 48000.0, 400.0, 480.0), 440.0, 0.5);
    EXPECT_GT (organtest::rms (steady, 16384), 0.01);
    EXPECT_LT (organtest::rms (out.data(), 48), 1.0e-3); // silent before the contacts close

    e->queueNoteOff (Manual::upper, 69, 0);
    const auto after = e.render (48000);
    // Only the second half is measured, which leaves the release and the filter tails time to die
    // away.
    EXPECT_LT (organtest::rms (after.data() + 24000, 24000), 1.0e-5);
    EXPECT_EQ (e->totalActiveNotes(), 0);
}

TEST (TonewheelOrganEngine, EventsWithinAndBeyondTheBlock)
{
    Engine e;
    e.cleanVoice();
    ASSERT_TRUE (e->queueNoteOn (Manual::upper, 60, 100, 700));
    e.render (512);
    EXPECT_EQ (e->diagnostics().queuedEvents, 1u);
    EXPECT_EQ (e->totalActiveNotes(), 0);

    // The event at 700 lies 188 samples into this second block (700 - 512).
    e.render (512);
    EXPECT_EQ (e->diagnostics().queuedEvents, 0u);
    EXPECT_EQ (e->totalActiveNotes(), 1);

    // Refused without touching any table: manual 3, note 128, and ready-made events out of range.
    const auto before = e->diagnostics().rejectedEvents;
    EXPECT_FALSE (e->queueNoteOn (static_cast<Manual> (3), 60, 100, 0));
    EXPECT_FALSE (e->queueNoteOn (Manual::upper, 128, 100, 0));
    EXPECT_FALSE (e->queueNoteOff (Manual::lower, -1, 0));
    EXPECT_FALSE (e->queueEvent ({ EventType::noteOn, Manual::upper, 200, 100, 0 }));
    EXPECT_FALSE (e->queueEvent ({ EventType::noteOn, static_cast<Manual> (7), 60, 100, 0 }));
    EXPECT_FALSE (e->queueEvent ({ static_cast<EventType> (9), Manual::upper, 60, 100, 0 }));
    e.render (64);
    // Six refusals, each counted once: manual 3, notes 128, -1 and 200, manual 7 and event type 9.
    EXPECT_EQ (e->diagnostics().rejectedEvents, before + 6);

    // A note-on with velocity 0 is a note-off.
    ASSERT_TRUE (e->queueNoteOn (Manual::upper, 60, 0, 0));
    e.render (4800);
    EXPECT_EQ (e->totalActiveNotes(), 0);
}

TEST (TonewheelOrganEngine, NoteOffBeforeAllNotesOffAtOneOffsetAndAFullQueue)
{
    Engine e;
    e.cleanVoice();
    e->queueNoteOn (Manual::lower, 50, 100, 0);
    e.render (512);

    // The all-notes-off arrives first but stands after the note-on of the same offset, so the note is released.
    e->queueAllNotesOff (Manual::lower, 10);
    e->queueNoteOn (Manual::lower, 52, 100, 10);
    e.render (9600);
    // Note 50, held since the earlier block, must go as well. Handled in order of arrival, the
    // events would leave note 52 sounding and the count at 1.
    EXPECT_EQ (e->totalActiveNotes(), 0);

    int accepted = 0;
    // Nothing is rendered inside the loop, so the queue cannot drain, and repeated identical
    // events each take a place of their own. The count matches only if the capacity is below 1100.
    for (int i = 0; i < 1100; ++i)
        accepted += e->queueNoteOn (Manual::upper, 60, 100, 0) ? 1 : 0;
    EXPECT_EQ (accepted, TonewheelOrganEngine::eventCapacity);
}

TEST (TonewheelOrganEngine, MonophonicPedalFollowsTheLowestKey)
{
    Engine e;
    e.cleanVoice();
    e->parameters().setPlain (OrganParam::pedal16, 8.0f);
    e->parameters().setPlain (OrganParam::upper8, 0.0f);
    e.render (64);

    // Events queued before a call land in its first block. The first 8000 samples are skipped so
    // that the change from one note to the next stays out of the measurement.
    const auto pitch = [&e]
    {
        const auto out = e.render (24000);
        return organtest::dominantFrequency (out.data() + 8000, 16000, 48000.0, 20.0, 120.0, 0.25);
    };

    e->queueNoteOn (Manual::pedal, 48, 100, 0); // C3 (16' sounds C2, 65.4 Hz)
    EXPECT_NEAR (pitch(), 65.41, 0.5);
    e->queueNoteOn (Manual::pedal, 43, 100, 0); // G2 below it takes the voice (49 Hz)
    EXPECT_NEAR (pitch(), 49.0, 0.5);
    // Key 48 was never released, so the engine has to remember held keys that are not sounding in
    // order to return to it.
    e->queueNoteOff (Manual::pedal, 43, 0);     // back to C
    EXPECT_NEAR (pitch(), 65.41, 0.5);

    e->queueSustain (Manual::pedal, true, 0);
    // Shares offset 0 with the sustain event above. The pedal must count as down before this
    // release is handled, or the note would stop.
    e->queueNoteOff (Manual::pedal, 48, 0);     // sustained: the last note keeps sounding
    EXPECT_NEAR (pitch(), 65.41, 0.5);
    e->queueSustain (Manual::pedal, false, 0);
    e.render (48000);
    EXPECT_EQ (e->totalActiveNotes(), 0);

    // Switching to polyphonic with two keys down sounds both.
    e->queueNoteOn (Manual::pedal, 36, 100, 0);
    e->queueNoteOn (Manual::pedal, 43, 100, 0);
    e.render (4800);
    EXPECT_EQ (e->totalActiveNotes(), 1);
    // Key 43 gets no new note-on; the mode change itself has to pick it up from the held keys.
    e->parameters().setPlain (OrganParam::pedalMode, 1.0f);
    e.render (4800);
    EXPECT_TRUE (e->isPolyphonicPedal());
    EXPECT_EQ (e->totalActiveNotes(), 2);
}

TEST (TonewheelOrganEngine, LowerSustainHoldsReleasedKeysUntilThePedalRises)
{
    Engine e;
    e.cleanVoice();
    e->parameters().setPlain (OrganParam::lower8, 8.0f);
    e->queueSustain (Manual::lower, true, 0);
    e->queueNoteOn (Manual::lower, 60, 100, 0);
    e->queueNoteOn (Manual::lower, 64, 100, 0);
    e.render (4800);
    e->queueNoteOff (Manual::lower, 60, 0);
    e->queueNoteOff (Manual::lower, 64, 0);
    const auto held = e.render (9600);
    EXPECT_EQ (e->totalActiveNotes(), 2);
    // Measured from 4800 samples after the key releases, so a fading tail cannot pass for a
    // sustained note.
    EXPECT_GT (organtest::rms (held.data() + 4800, 4800), 0.01);

    e->queueSustain (Manual::lower, false, 0);
    const auto released = e.render (9600);
    EXPECT_EQ (e->totalActiveNotes(), 0);
    EXPECT_LT (organtest::rms (released.data() + 4800, 4800), 1.0e-5);
}

TEST (TonewheelOrganEngine, PercussionOnlyOnTheUpperManualAndOnlyWhenSwitchedOn)
{
    // Builds a fresh engine for each call, so no earlier note can affect the percussion. With all
    // drawbars at zero, whatever sounds is the percussion.
    const auto attackLevel = [] (bool percussionOn, Manual manual)
    {
        Engine e;
        e.cleanVoice();
        e->parameters().setPlain (OrganParam::upper8, 0.0f);
        e->parameters().setPlain (OrganParam::percussionEnabled, percussionOn ? 1.0f : 0.0f);
        // Lets the 8' drawbar set by cleanVoice() glide down to zero; its remainder would
        // otherwise count against the 1.0e-4 limits.
        e.render (9600);
        e->queueNoteOn (manual, 60, 100, 0);
        const auto out = e.render (4800);
        return organtest::rms (out.data(), 4800);
    };

    EXPECT_GT (attackLevel (true, Manual::upper), 1.0e-3);    // no drawbar, yet the third harmonic sounds
    EXPECT_LT (attackLevel (false, Manual::upper), 1.0e-4);
    EXPECT_LT (attackLevel (true, Manual::lower), 1.0e-4);

    Engine e;
    e.cleanVoice();
    e->parameters().setPlain (OrganParam::upper8, 0.0f);
    e->parameters().setPlain (OrganParam::percussionEnabled, 1.0f);
    e->parameters().setPlain (OrganParam::percussionDecay, 1.0f);
    e.render (9600);
    e->queueNoteOn (Manual::upper, 60, 100, 0);
    e.render (2400);
    e->parameters().setPlain (OrganParam::percussionEnabled, 0.0f); // released mid-note
    // Leaves the switched-off percussion time to fade before the level is taken.
    e.render (4800);
    const auto after = e.render (4800);
    EXPECT_LT (organtest::rms (after.data(), 4800), 1.0e-4);
}

TEST (TonewheelOrganEngine, SameSeedSameSoundOtherSeedOtherSound)
{
    const auto play = [] (std::uint64_t seed)
    {
        Engine e (seed, 2);
        e->parameters().setPlain (OrganParam::rotaryMode, 2.0f);
        e->parameters().setPlain (OrganParam::scannerMode, 6.0f);
        e->parameters().setPlain (OrganParam::percussionEnabled, 1.0f);
        e->parameters().setPlain (OrganParam::characterHum, 0.5f);
        e->parameters().setPlain (OrganParam::tonewheelProfile, 2.0f);
        for (const int n : { 48, 55, 60, 64, 67 })
            e->queueNoteOn (Manual::upper, n, 90, static_cast<std::uint32_t> (n));
        e->queueNoteOn (Manual::pedal, 36, 90, 3);
        return e.render (24000);
    };

    // Every call prepares a new engine, so equality shows that the sound depends on nothing but
    // the seed and the calls. The vectors are compared sample by sample without a tolerance.
    const auto a = play (77), b = play (77), c = play (78);
    EXPECT_EQ (a, b);
    EXPECT_NE (a, c);

    // Needed besides the comparisons: equal infinities would pass the first one, and a NaN would
    // satisfy the second.
    for (const auto v : a)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (TonewheelOrganEngine, MonoOutputIsTheAverageOfBothChannels)
{
    // Both engines share a seed and receive the same calls, so the channel layout is the only
    // difference between them.
    Engine stereo (9), mono (9);

    for (auto* e : { &stereo, &mono })
    {
        (*e)->parameters().setPlain (OrganParam::rotaryMode, 2.0f);
        (*e)->queueNoteOn (Manual::upper, 60, 100, 0);
    }

    std::vector<float> l (512), r (512), m (512);

    for (int b = 0; b < 20; ++b)
    {
        ASSERT_TRUE (stereo->render ({ l.data(), r.data(), 512 }));
        // A null right pointer selects mono output, whereas a null left pointer is refused.
        ASSERT_TRUE (mono->render ({ m.data(), nullptr, 512 }));

        for (int i = 0; i < 512; ++i)
            ASSERT_FLOAT_EQ (m[static_cast<std::size_t> (i)], (l[static_cast<std::size_t> (i)] + r[static_cast<std::size_t> (i)]) * 0.5f);
    }
}

TEST (TonewheelOrganEngine, ResetKeepsTheConfigurationWrittenBeforeIt)
{
    Engine e;
    e.cleanVoice();
    e.render (64);
    e->parameters().setPlain (OrganParam::upper8, 0.0f);
    e->parameters().setPlain (OrganParam::upper4, 8.0f);
    // No render stands between the writes and the reset, so the reset itself must take up the
    // pending values.
    e->reset(); // the drawbar change lands with the reset, without a glide

    e->queueNoteOn (Manual::upper, 57, 100, 0); // A3: the 4' drawbar sounds A4
    const auto out = e.render (24000);
    // The band reaches down to 180 Hz so that a leftover 8' drawbar, sounding A3 at 220 Hz, could
    // be found as well.
    EXPECT_NEAR (organtest::dominantFrequency (out.data() + 8000, 16000, 48000.0, 180.0, 480.0), 440.0, 0.5);
}

TEST (TonewheelOrganEngine, RenderNeverAllocates)
{
    Engine e (3, 2, 4096);
    e->parameters().setPlain (OrganParam::rotaryMode, 2.0f);
    std::vector<float> l (4096), r (4096);

    // Set after the engine and the buffers exist, so only queueing, parameter writes and rendering
    // fall under it.
    belvarion::test::AllocationTrap trap;
    for (int n = 36; n < 97; ++n)
        e->queueNoteOn (Manual::upper, n, 100, static_cast<std::uint32_t> (n));
    e->parameters().setPlain (OrganParam::upper1, 8.0f);
    // Calls the engine directly, because the helper's render() builds vectors and would trip the
    // trap.
    for (int b = 0; b < 8; ++b)
        e->render ({ l.data(), r.data(), 4096 });
    EXPECT_EQ (trap.count(), 0);
}
