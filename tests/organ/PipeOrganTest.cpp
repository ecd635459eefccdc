// The pipe organ: pipe frequencies under temperaments and tuning, harmonic counts per quality (in the tables and in
// the rendered spectrum), the crescendo, couplers and their gates, the registration setters, the event queue and
// its limits, re-struck pipes, the highest keys, mono output, reset, and the full organ's bounds.

#include "organ/pipe/PipeOrganEngine.h"
#include "tests/organ/OrganTestHelpers.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace solmeaorgan;

namespace
{
    // The rate the measurements below assume. preparedPipe() sets no sample rate, so this has to
    // agree with the default of PipeOrganPrepareSpec.
    constexpr int fs = 48000;

    // Gives a null pointer when the spec is refused. The maximum block of 4096 is also the chunk
    // size in render() below, so the two must change together.
    std::unique_ptr<PipeOrganEngine> preparedPipe (std::uint8_t quality = 1, PipeOrganTemperament temperament = 0,
                                                   std::uint64_t seed = 0x504950454F524741ull)
    {
        PipeOrganPrepareSpec spec;
        spec.maximumBlock = 4096;
        spec.quality = quality;
        spec.temperament = temperament;
        spec.seed = seed;
        auto engine = std::make_unique<PipeOrganEngine>();
        // The explicit move is needed: inside a conditional expression a local isn't moved
        // implicitly, and a unique_ptr can't be copied.
        return engine->prepare (spec) ? std::move (engine) : nullptr;
    }

    struct Stop { int manual, rank; float level; };

    /** Only the given ranks drawn, at once (a reset ends the glide of the levels). */
    void registerOnly (PipeOrganEngine& engine, std::initializer_list<Stop> stops = {})
    {
        // A fresh preparation already has ranks drawn, as the tests that skip this helper show, so
        // everything is cleared before the wanted stops are set. Callers queue their notes after
        // this function, because it ends in a reset.
        for (int m = 0; m < pipeManualCount; ++m)
            for (int r = 0; r < pipeRankCount; ++r)
                engine.setRankLevel (static_cast<PipeOrganManual> (m), static_cast<PipeOrganRank> (r), 0.0f);

        for (const auto& s : stops)
            engine.setRankLevel (static_cast<PipeOrganManual> (s.manual), static_cast<PipeOrganRank> (s.rank), s.level);

        engine.reset();
    }

    struct Stereo
    {
        std::vector<float> left, right;
    };

    // Splits the stretch into blocks the engine accepts: 36000 samples become eight blocks of 4096
    // and one of 3232. Queued events belong to the first of them. With mono set, the right vector
    // stays at zero.
    Stereo render (PipeOrganEngine& engine, int n, bool mono = false)
    {
        Stereo out { std::vector<float> (static_cast<std::size_t> (n)), std::vector<float> (static_cast<std::size_t> (n)) };

        for (int start = 0; start < n; start += 4096)
        {
            const auto len = static_cast<std::uint64_t> (std::min (4096, n - start));
            EXPECT_TRUE (engine.render ({ out.left.data() + start, mono ? nullptr : out.right.data() + start, len }));
        }

        return out;
    }

    /** Magnitude of one frequency in a Hann-windowed stretch. */
    double componentLevel (const std::vector<float>& x, int start, int n, double hz)
    {
        // The sum isn't normalised: a sine of amplitude A yields about A * n / 4, because the
        // window averages one half and the correlation another half. Over 19200 samples that is
        // 4800 * A. The window needs n of at least 2.
        double re = 0.0, im = 0.0;
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / fs;

        for (int i = 0; i < n; ++i)
        {
            const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * i / (n - 1));
            re += x[static_cast<std::size_t> (start + i)] * window * std::cos (w * i);
            im -= x[static_cast<std::size_t> (start + i)] * window * std::sin (w * i);
        }

        return std::sqrt (re * re + im * im);
    }

    // The limiter's formula written out again, so that the mono test can predict its output from
    // the stereo channels.
    float softLimit (float y) { return 0.97f * y / std::sqrt (y * y + 1.0f); }
}

TEST (PipeOrgan, PipeFrequenciesFollowTemperamentTuningAndTransposition)
{
    auto equal = preparedPipe (1, 0);
    ASSERT_NE (equal, nullptr);
    EXPECT_FLOAT_EQ (equal->pipeFrequency (0, 69), 440.0f);  // Principal
    EXPECT_FLOAT_EQ (equal->pipeFrequency (3, 69), 220.0f);  // Bourdon sounds an octave down
    EXPECT_FLOAT_EQ (equal->pipeFrequency (4, 69), 880.0f);  // Octave an octave up
    EXPECT_FLOAT_EQ (equal->pipeFrequency (10, 81), 440.0f); // Pedal

    // Temperament offsets are not centred on A: with temperament 3 the A sounds 9.2 cents low.
    auto old = preparedPipe (1, 3);
    // 9.2 cents below 440 Hz is about 437.67 Hz, far outside the tolerance if the offset were
    // missing.
    EXPECT_NEAR (old->pipeFrequency (0, 69), 440.0 * std::pow (2.0, -9.2 / 1200.0), 1.0e-3);
    // Key 62 lies seven semitones below key 69 and is lowered by a further 7.8 cents, which gives
    // about 292.3 Hz where equal temperament has 293.7 Hz.
    EXPECT_NEAR (old->pipeFrequency (0, 62), 440.0 * std::pow (2.0, (-7.8 * 0.01 - 7.0) / 12.0), 1.0e-3);
    old->setTemperament (4); // ignored
    EXPECT_EQ (old->temperament(), 3);
    // Takes effect at once: the frequency is read back with no new preparation and no block
    // rendered in between.
    old->setTemperament (0);
    EXPECT_FLOAT_EQ (old->pipeFrequency (0, 69), 440.0f);

    PipeOrganPrepareSpec baroque;
    baroque.tuningA = 415.0f;
    baroque.temperament = 0;
    PipeOrganEngine low;
    ASSERT_TRUE (low.prepare (baroque));
    EXPECT_FLOAT_EQ (low.pipeFrequency (0, 69), 415.0f);

    // Rendered: Principal alone at key 69 on manual 0 sounds at 440 Hz (the wind moves it by a cent or two).
    registerOnly (*equal, { { 0, 0, 1.0f } });
    equal->queueNoteOn (0, 69, 100, 0);
    // The measurement starts half a second in, past the onset. Its tolerance of 1 Hz is about 4
    // cents at this pitch, enough for the wind's movement.
    const auto out = render (*equal, 36000);
    EXPECT_NEAR (organtest::dominantFrequency (out.left.data() + 24000, 12000, fs, 430.0, 450.0, 0.05), 440.0, 1.0);
}

TEST (PipeOrgan, HarmonicCountsPerQualityInTheTablesAndInTheSound)
{
    struct Case { std::uint8_t quality; int rank; int key; int count; };
    // Two limits meet here: the quality caps the count at 4, 8 or 12, and high keys lose the
    // harmonics that lie too high. A sixth harmonic of key 108 would be at about 25.1 kHz.
    const Case cases[] = {
        { 0, 0, 60, 4 }, { 1, 0, 60, 8 }, { 2, 0, 60, 12 },
        { 2, 0, 108, 5 },  // 4186 Hz: five harmonics stay below 22080 Hz
        { 2, 4, 127, 0 },  // Octave of the top key (25 kHz) has none
        { 1, 10, 24, 8 },
    };

    for (const auto& c : cases)
    {
        auto engine = preparedPipe (c.quality);
        EXPECT_EQ (engine->harmonicCount (c.rank, c.key), c.count) << int (c.quality) << " " << c.rank << " " << c.key;
        EXPECT_EQ (engine->maximumHarmonics(), c.quality == 0 ? 4 : (c.quality == 1 ? 8 : 12));
    }

    // Principal at 220 Hz: the 5th harmonic (amplitude 0.14) exists from Standard on, the 9th (0.037) only in Ultra.
    for (std::uint8_t quality = 0; quality <= 2; ++quality)
    {
        SCOPED_TRACE (int (quality));
        auto engine = preparedPipe (quality);
        registerOnly (*engine, { { 0, 0, 1.0f } });
        engine->queueNoteOn (0, 57, 100, 0);
        const auto out = render (*engine, 48000);
        // 19200 samples are 0.4 s, or 88 whole periods of 220 Hz, so neighbouring harmonics are 88
        // bins apart and hardly leak into each other. Dividing by the fundamental removes the
        // overall level from the comparison.
        const auto fundamental = componentLevel (out.left, 24000, 19200, 220.0);
        const auto fifth = componentLevel (out.left, 24000, 19200, 1100.0) / fundamental;
        const auto ninth = componentLevel (out.left, 24000, 19200, 1980.0) / fundamental;

        EXPECT_GT (fundamental, 10.0);
        // The bounds lie well apart because an absent harmonic need not measure as exactly zero:
        // the output limiter bends the wave a little and so creates weak odd harmonics itself.
        EXPECT_TRUE (quality == 0 ? fifth < 0.005 : fifth > 0.1) << fifth;
        EXPECT_TRUE (quality == 2 ? ninth > 0.02 : ninth < 0.005) << ninth;
    }
}

TEST (PipeOrgan, CrescendoBringsRanksInByTheirThresholds)
{
    auto engine = preparedPipe();
    registerOnly (*engine);
    engine->setCrescendo (0.5f);
    // One second is about 18 times the glide, so what remains of it is far below the tolerance of
    // 1e-4.
    render (*engine, fs); // the crescendo glides over 55 ms

    const auto s = [] (float x) { return PipeOrganEngine::smoothstep (x); };
    EXPECT_NEAR (engine->effectiveRankLevel (0, 0), 0.82f * s (0.5f), 1.0e-4f);
    EXPECT_NEAR (engine->effectiveRankLevel (1, 0), 0.82f * s (0.5f), 1.0e-4f);
    // Compared exactly, since a rank below its threshold must get nothing at all and not merely
    // very little.
    EXPECT_EQ (engine->effectiveRankLevel (0, 5), 0.0f); // Mixture comes in at 0.52
    // The rise is stretched over what is left above the threshold: (0.5 - 0.08) / 0.92 is about
    // 0.457, and a crescendo of 1 would reach the full 0.68 before the manual's scaling.
    EXPECT_NEAR (engine->effectiveRankLevel (2, 1), 0.68f * s ((0.5f - 0.08f) / 0.92f) * 0.72f, 1.0e-4f);
    EXPECT_NEAR (engine->effectiveRankLevel (2, 10), 0.9f * s ((0.5f - 0.16f) / 0.84f), 1.0e-4f); // Pedal keeps full level

    // It never lowers a rank below its registration; on manual 2 the other ranks are scaled by 0.72.
    engine->setRankLevel (0, 1, 0.9f);
    engine->setRankLevel (2, 0, 1.0f);
    engine->setRankLevel (2, 1, 1.0f);
    render (*engine, fs);
    EXPECT_NEAR (engine->effectiveRankLevel (0, 1), 0.9f, 1.0e-4f);
    EXPECT_NEAR (engine->effectiveRankLevel (2, 0), 1.0f, 1.0e-4f);
    EXPECT_NEAR (engine->effectiveRankLevel (2, 1), 0.72f, 1.0e-4f);

    // A held key with nothing drawn is silent; opening the crescendo makes it speak.
    auto quiet = preparedPipe();
    registerOnly (*quiet);
    quiet->queueNoteOn (1, 64, 100, 0);
    const auto before = render (*quiet, 9600);
    // Exactly zero: with no pipe speaking, the blocker and the limiter turn zeros into zeros.
    EXPECT_EQ (organtest::rms (before.left.data(), 9600), 0.0);
    // The held key occupies no slot while nothing can sound. The setter below therefore has to
    // bring the slot back.
    EXPECT_EQ (quiet->activeDivisionVoiceCount(), 0u);
    quiet->setCrescendo (1.0f);
    // Checked before another sample is rendered: the setter itself makes the slots of held keys
    // live, although the level is still at the start of its glide.
    EXPECT_TRUE (quiet->slotIsLive (1, 64));
    const auto after = render (*quiet, 9600);
    // Skips the first 100 ms, in which the crescendo glides and the pipes build up.
    EXPECT_GT (organtest::rms (after.left.data() + 4800, 4800), 0.01);
}

TEST (PipeOrgan, CouplersGateTheOtherManualsRanksAndDoNotChain)
{
    // A release is exponential and ends below 1e-6, which takes about 13.8 time constants. Four
    // seconds therefore cover time constants up to about 290 ms.
    constexpr int ringOut = 4 * fs;
    auto engine = preparedPipe();
    registerOnly (*engine, { { 1, 1, 1.0f }, { 2, 10, 1.0f } }); // manual 1 Flute, manual 2 Pedal

    // Manual 0 has nothing drawn, so whatever is heard from here on must come through a coupler.
    engine->queueNoteOn (0, 60, 100, 0);
    EXPECT_EQ (organtest::rms (render (*engine, 9600).left.data(), 9600), 0.0);

    // Engaged while the key is held: manual 2's slot for the same key comes alive and sounds.
    engine->setCoupler (0, 2, true);
    // Live before the next block is rendered, so the setter looks at the keys already down and
    // doesn't wait for a new strike.
    EXPECT_TRUE (engine->slotIsLive (2, 60));
    EXPECT_GT (organtest::rms (render (*engine, 9600).left.data() + 4800, 4800), 0.01);

    // Switched off: the coupled pipes are released and fall silent.
    engine->setCoupler (0, 2, false);
    render (*engine, ringOut);
    EXPECT_FALSE (engine->slotIsLive (2, 60));
    // A small bound instead of zero: after the last pipe has ended, the DC blocker still holds a
    // decaying remainder.
    EXPECT_LT (organtest::rms (render (*engine, 4800).left.data(), 4800), 1.0e-6);

    // 0 -> 1 and 1 -> 2: playing manual 0 sounds manual 1 but not manual 2.
    engine->setCoupler (0, 1, true);
    engine->setCoupler (1, 2, true);
    // The Pedal of manual 2 is drawn, so if the couplers chained, slot 62 there would come alive
    // and the check below would catch it.
    engine->queueNoteOn (0, 62, 100, 0);
    render (*engine, 4800);
    EXPECT_TRUE (engine->slotIsLive (1, 62));
    EXPECT_FALSE (engine->slotIsLive (2, 62));

    // Releasing the key releases the coupled pipes.
    engine->queueAllNotesOff (0, 0);
    render (*engine, ringOut);
    EXPECT_EQ (engine->activeDivisionVoiceCount(), 0u);

    // A manual can't be coupled to itself, and a manual number of 3 is ignored by the setter and
    // answered with false by the getter.
    engine->setCoupler (1, 1, true);
    EXPECT_FALSE (engine->couplerEnabled (1, 1));
    engine->setCoupler (3, 0, true);
    EXPECT_FALSE (engine->couplerEnabled (3, 0));
}

TEST (PipeOrgan, RegistrationSetterRules)
{
    auto engine = preparedPipe();
    engine->setRankLevel (0, 1, 1.7f);
    EXPECT_FLOAT_EQ (engine->targetRankLevel (0, 1), 1.0f);
    engine->setRankLevel (0, 1, -0.3f);
    EXPECT_FLOAT_EQ (engine->targetRankLevel (0, 1), 0.0f);
    // Set to 0.5 first so that the outcome is visible: a level that isn't a number becomes 0 and
    // doesn't leave the old value in place.
    engine->setRankLevel (0, 1, 0.5f);
    engine->setRankLevel (0, 1, std::nanf (""));
    EXPECT_FLOAT_EQ (engine->targetRankLevel (0, 1), 0.0f);
    engine->setRankLevel (0, 11, 1.0f);
    // Nothing is read back for this one; the call with a manual out of range just has to return
    // without harm.
    engine->setRankLevel (3, 0, 1.0f);
    EXPECT_FLOAT_EQ (engine->targetRankLevel (0, 11), 0.0f);

    engine->setSwell (1, std::nanf (""));
    EXPECT_FLOAT_EQ (engine->targetSwell (1), 0.0f);
    engine->setCrescendo (3.0f);
    EXPECT_FLOAT_EQ (engine->targetCrescendo(), 1.0f);

    engine->setTremulant (1, true, 0.5f, 15.0f);
    EXPECT_FLOAT_EQ (engine->tremulantRate (1), 9.0f);
    // The rate behaves differently from the levels here: a value that isn't a number keeps the
    // previous 9, whereas a level falls to 0.
    engine->setTremulant (1, true, 0.5f, std::nanf (""));
    EXPECT_FLOAT_EQ (engine->tremulantRate (1), 9.0f);
    engine->setTremulant (1, true, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ (engine->tremulantRate (1), 2.0f);

    // Times other than 0 are held within 0.02..12000 ms. Zero is kept as zero, as the next call
    // shows, and isn't raised to the lower limit.
    engine->setPerformanceEnvelopeMilliseconds (0.001f, 50000.0f);
    EXPECT_FLOAT_EQ (engine->performanceAttackMilliseconds(), 0.02f);
    EXPECT_FLOAT_EQ (engine->performanceReleaseMilliseconds(), 12000.0f);
    engine->setPerformanceEnvelopeMilliseconds (0.0f, std::nanf (""));
    EXPECT_FLOAT_EQ (engine->performanceAttackMilliseconds(), 0.0f);
    EXPECT_FLOAT_EQ (engine->performanceReleaseMilliseconds(), 0.0f);

    // A refused spec leaves the previous preparation in use.
    const auto before = engine->prepareSpec();
    // Each entry spoils a single field, in most cases just past its limit, so that one missing
    // range check fails under its own index.
    const std::vector<std::function<void (PipeOrganPrepareSpec&)>> breakers = {
        [] (auto& s) { s.sampleRate = 31999.0; },
        [] (auto& s) { s.maximumBlock = 0; },
        [] (auto& s) { s.maximumBlock = 8193; },
        [] (auto& s) { s.quality = 3; },
        [] (auto& s) { s.temperament = 4; },
        [] (auto& s) { s.tuningA = 399.9f; },
        [] (auto& s) { s.tuningA = 480.1f; },
        [] (auto& s) { s.engineTrim = 0.26f; },
        [] (auto& s) { s.stereoWidth = 1.01f; },
        [] (auto& s) { s.stereoWidth = std::nanf (""); },
    };

    for (std::size_t i = 0; i < breakers.size(); ++i)
    {
        auto spec = before;
        // A valid change made alongside the broken one. If prepare() applied fields before it had
        // checked them all, quality 2 or its 12 harmonics would show up below. It is set before
        // the breaker runs, because one breaker overwrites the quality.
        spec.quality = 2;
        breakers[i] (spec);
        EXPECT_FALSE (engine->prepare (spec)) << i;
        EXPECT_EQ (engine->prepareSpec().quality, before.quality) << i;
        EXPECT_EQ (engine->maximumHarmonics(), 8) << i;
    }
}

TEST (PipeOrgan, EventOrderQueueLimitsAndAnEventBeyondTheBlock)
{
    auto engine = preparedPipe();
    // Velocity 0, manual 3 and note 128 are each refused for their arguments. Such calls don't
    // count as rejected events, which the check after them pins down.
    EXPECT_FALSE (engine->queueNoteOn (0, 60, 0, 0));
    EXPECT_FALSE (engine->queueNoteOn (3, 60, 100, 0));
    EXPECT_FALSE (engine->queueNoteOff (0, 128, 0));
    EXPECT_EQ (engine->diagnostics().rejectedEvents, 0u);

    // A note-off queued before a note-on at the same offset: the key ends up down.
    EXPECT_TRUE (engine->queueNoteOff (0, 60, 5));
    EXPECT_TRUE (engine->queueNoteOn (0, 60, 100, 5));
    render (*engine, 4800);
    EXPECT_TRUE (engine->slotIsLive (0, 60));

    // An event beyond the block is dropped alone and counted; the key-off before it still plays.
    EXPECT_TRUE (engine->queueNoteOff (0, 60, 10));
    // Accepted when queued, because 64 is below the maximum block of 4096. The block rendered next
    // has offsets 0..63, so the event is dropped there.
    EXPECT_TRUE (engine->queueNoteOn (0, 72, 100, 64));
    // Filled with a value the limiter can never produce, so a changed sample proves that the block
    // was written.
    std::vector<float> block (64, 9.0f);
    EXPECT_TRUE (engine->render ({ block.data(), nullptr, 64 }));
    EXPECT_NE (block[0], 9.0f);
    EXPECT_FALSE (engine->slotIsLive (0, 72));
    EXPECT_EQ (engine->diagnostics().rejectedEvents, 1u);
    render (*engine, 4 * fs);
    // Silence shows that the key-off at offset 10 was carried out although the event after it was
    // dropped; otherwise key 60 would still sound.
    EXPECT_EQ (engine->activeDivisionVoiceCount(), 0u);

    // Fills the queue to its last place. The offsets differ but stay below the maximum block, so
    // that a refusal can only come from the capacity.
    for (int i = 0; i < PipeOrganEngine::eventCapacity; ++i)
        ASSERT_TRUE (engine->queueNoteOff (0, i % 128, static_cast<unsigned> (i)));
    EXPECT_FALSE (engine->queueAllNotesOff (1, 0));
    EXPECT_FALSE (engine->queueNoteOn (0, 1, 1, 4096)); // at the maximum block
    EXPECT_FALSE (engine->queueEvent ({ 0, 0, 130, 100, 0 }));
    // An empty block is valid but has no room for events, so it empties the queue and counts each
    // entry as rejected.
    EXPECT_TRUE (engine->render ({ block.data(), nullptr, 0 }));
    // One event from the short block, three refused just above, and the whole queue dropped by the
    // empty block.
    EXPECT_EQ (engine->diagnostics().rejectedEvents, 1u + 3u + PipeOrganEngine::eventCapacity);

    PipeOrganEngine unprepared;
    EXPECT_FALSE (unprepared.queueNoteOn (0, 60, 100, 0));
    EXPECT_FALSE (unprepared.render ({ block.data(), nullptr, 64 }));
}

TEST (PipeOrgan, ARestruckPipeRisesAgainWithoutANewPhaseOrChiff)
{
    auto engine = preparedPipe();
    registerOnly (*engine, { { 0, 0, 1.0f } });
    engine->queueNoteOn (0, 60, 100, 0);
    // 100 ms is long enough for the chiff to die away completely, so a chiff above zero later on
    // could only come from a new start.
    render (*engine, 4800);
    engine->queueNoteOff (0, 60, 0);
    render (*engine, 960); // 20 ms into a 95 ms release

    const auto& pipe = engine->pipeState (0, 60, 0);
    ASSERT_TRUE (pipe.sounding);
    // Copied because pipe is read again after the re-strike and compared with these values.
    const auto gate = pipe.gate, phase = pipe.phase, increment = pipe.phaseIncrement;
    // Makes sure the strike falls in the middle of the release. With 95 ms as the time constant,
    // the gate after 20 ms is about exp (-20 / 95) = 0.81.
    ASSERT_GT (gate, 0.5f);
    ASSERT_LT (gate, 0.95f);
    EXPECT_EQ (pipe.chiff, 0.0f);

    engine->queueNoteOn (0, 60, 100, 0);
    // A single sample, so that the phase may have moved by one increment and no more. A fresh
    // start would have drawn a new phase and set the chiff back to about 1.
    render (*engine, 1);
    EXPECT_GT (pipe.gate, gate);
    EXPECT_EQ (pipe.chiff, 0.0f);
    // The remainder handles a phase that wraps in this very sample, and the tolerance leaves room
    // for an increment that has just been recomputed.
    EXPECT_NEAR (pipe.phase, std::fmod (phase + increment, 1.0f), 1.0e-4f);
}

TEST (PipeOrgan, TheTopKeyOfTheOctaveRankOnlyChiffs)
{
    // Uses quality 2 because the chiff is left out at quality 0, where this pipe would make no
    // sound at all.
    auto engine = preparedPipe (2);
    registerOnly (*engine, { { 0, 4, 1.0f } });
    engine->queueNoteOn (0, 127, 100, 0);
    const auto out = render (*engine, 19200);

    EXPECT_GT (organtest::rms (out.left.data(), 480), 1.0e-5);            // the chiff burst
    EXPECT_LT (organtest::rms (out.left.data() + 9600, 9600), 1.0e-7);    // no tone after it
    // The slot stays live although it is silent: what counts is the pipe's open gate, not whether
    // its tone has harmonics.
    EXPECT_TRUE (engine->slotIsLive (0, 127));
}

TEST (PipeOrgan, MonoOutputIsTheLimitedMidOfTheStereoOutput)
{
    // Both engines need the same seed, since it sets the start phases and the noise. With
    // different seeds the two outputs couldn't be compared sample by sample.
    auto stereo = preparedPipe (1, 1, 77);
    auto mono = preparedPipe (1, 1, 77);

    for (auto* e : { stereo.get(), mono.get() })
        for (int n = 48; n < 72; n += 3)
            e->queueNoteOn (static_cast<PipeOrganManual> (n % 3), n, 100, static_cast<unsigned> (n));

    const auto s = render (*stereo, 9600);
    const auto m = render (*mono, 9600, true);

    // The stereo channels are already limited, and the mono path limits their scaled sum again.
    // Left 0.3 and right 0.1 give 0.283 before and about 0.264 after the limiter.
    for (int i = 0; i < 9600; i += 7)
        ASSERT_NEAR (m.left[static_cast<std::size_t> (i)],
                     softLimit ((s.left[static_cast<std::size_t> (i)] + s.right[static_cast<std::size_t> (i)]) * 0.70710677f), 1.0e-6f) << i;

    // Guards against a match between two silent outputs.
    EXPECT_GT (organtest::rms (m.left.data(), 9600), 0.01);
}

TEST (PipeOrgan, ResetReturnsToSilenceWithFreshDiagnostics)
{
    auto engine = preparedPipe();
    engine->queueNoteOn (0, 60, 100, 0);
    engine->queueNoteOn (2, 36, 100, 0);
    render (*engine, 4800);
    const auto busy = engine->diagnostics();
    EXPECT_EQ (busy.liveSlots, 2u);
    EXPECT_GT (busy.peakSoundingPipes, 4u);
    EXPECT_LT (busy.windPressure[0], 1.0f); // sounding pipes draw on the wind

    engine->reset();
    // Read before anything is rendered, so reset() itself has to publish the cleared figures
    // instead of leaving those of the last block.
    const auto d = engine->diagnostics();
    EXPECT_EQ (d.renderedSamples, 0u);
    EXPECT_EQ (d.liveSlots, 0u);
    EXPECT_EQ (d.outputPeak, 0.0f);

    for (const auto w : d.windPressure)
        EXPECT_EQ (w, 1.0f);

    EXPECT_EQ (engine->activeDivisionVoiceCount(), 0u);
    // Exact silence shows more than an empty slot list: no key is still held and no remainder is
    // left in the DC blocker.
    EXPECT_EQ (organtest::rms (render (*engine, 4800).left.data(), 4800), 0.0);
}

TEST (PipeOrgan, TheFullOrganStaysBoundedReproducibleAndAllocationFree)
{
    // Plays one fixed piece on a new engine and returns both channels, so that two runs can be
    // compared as a whole.
    const auto play = [] (std::uint64_t seed)
    {
        auto engine = preparedPipe (2, 2, seed);

        for (int m = 0; m < pipeManualCount; ++m)
        {
            for (int r = 0; r < pipeRankCount; ++r)
                engine->setRankLevel (static_cast<PipeOrganManual> (m), static_cast<PipeOrganRank> (r), 1.0f);

            engine->setTremulant (static_cast<PipeOrganManual> (m), true, 1.0f, 7.0f);
            for (int k = 0; k < pipeManualCount; ++k)
                engine->setCoupler (static_cast<PipeOrganManual> (m), static_cast<PipeOrganManual> (k), true);
        }

        engine->setCrescendo (1.0f);

        for (int n = 36; n < 96; ++n)
            engine->queueNoteOn (static_cast<PipeOrganManual> (n % 3), n, 127, static_cast<unsigned> (n));

        std::vector<float> left (8192), right (8192);
        // Created after the buffers and read before the vector grows further down, so that just
        // the engine's calls are measured, a release in mid-block among them.
        belvarion::test::AllocationTrap trap;
        engine->render ({ left.data(), right.data(), 4096 });
        engine->queueAllNotesOff (1, 100);
        engine->render ({ left.data() + 4096, right.data() + 4096, 4096 });
        EXPECT_EQ (trap.count(), 0);

        float peak = 0.0f;
        for (std::size_t i = 0; i < left.size(); ++i)
        {
            EXPECT_TRUE (std::isfinite (left[i]) && std::isfinite (right[i]));
            peak = std::max ({ peak, std::abs (left[i]), std::abs (right[i]) });
        }

        EXPECT_LT (peak, 0.97f);
        EXPECT_GT (peak, 0.1f);
        EXPECT_EQ (engine->diagnostics().nonFiniteSamples, 0u);
        // A lower bound: the 60 keys with all 11 ranks on a single manual. The coupled manuals add
        // more on top.
        EXPECT_GE (engine->diagnostics().peakSoundingPipes, 60u * 11u);
        // Appends the right channel, so the comparisons below cover both channels.
        left.insert (left.end(), right.begin(), right.end());
        return left;
    };

    // Compared without a tolerance: the same seed must give the same samples from two separate
    // engines, and another seed must be audible in the result.
    EXPECT_EQ (play (5), play (5));
    EXPECT_NE (play (5), play (6));
}
