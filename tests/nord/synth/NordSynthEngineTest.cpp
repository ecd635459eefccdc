// The synth engine's lifecycle, note interface, note pool, stealing, declick tails and voice start.

#include "tests/nord/synth/SynthTestSupport.h"
#include "tests/support/AllocationTrap.h"

#include "nord/synth/NordWavetableBank.h"

#include <gtest/gtest.h>

// Each test file of this executable keeps its helpers in a namespace of its own: the files are compiled together.
namespace belvarion::nord::synth_engine_tests
{

using namespace belvarion::test::synth;

// These tests drive one synth engine, or a few linked as note pool peers, through its public calls
// and then read its voice slots, declick tails and rendered output. Unless a row needs an
// unprepared engine or its own setup, each case builds a fresh prepared one, so slot 0 holds the
// first note played. Parameters reach a running engine through `setParams`, and a note is started
// only after the parameters it should use are set. Envelope stages are compared as plain numbers:
// a new note reads 1 and a released one 4. The saw patch below is the common starting point, which
// tests alter field by field.
NordSynthParams analogSaw()
{
    NordSynthParams p;
    p.oscBank = analogBank;
    p.oscCategory = 0;
    p.oscWave = 2;
    return p;
}

TEST (NordSynthEngine, RejectedNotesStartNothing)
{
    // Rows share no engine, so a voice counted after one row's `noteOn` can't be left over from an
    // earlier row. NaN has its own row because comparisons with it are false: a plain `velocity <=
    // 0` test would let it through.
    struct Case { const char* what; int note; float velocity, gain; bool starts; };
    const Case cases[] = {
        { "note 128", 128, 0.8f, 1.0f, false },
        { "note -1", -1, 0.8f, 1.0f, false },
        { "velocity 0", 60, 0.0f, 1.0f, false },
        { "gain at the threshold", 60, 0.8f, 0.00001f, false },
        { "NaN velocity", 60, std::nanf (""), 1.0f, false },
        { "a plain note", 60, 0.8f, 1.0f, true },
    };

    for (const auto& c : cases)
    {
        auto engine = preparedEngine (48000.0, analogSaw());
        engine->noteOn (c.note, c.velocity, c.gain);
        EXPECT_EQ (engine->getActiveVoiceCount() > 0, c.starts) << c.what;
    }
}

TEST (NordSynthEngine, PrepareClampsTheRateAndDesignsTheAntiAliasFilterPerRate)
{
    // The lowest rate is raised to 8000, while 384000 is kept. The filter grows with the rate,
    // from 17 to 33 to 65 taps, and stays at 65 above 192000. The counts are odd, so there is one
    // centre tap.
    struct Case { double rate; double engineRate; int taps; };
    const Case cases[] = { { 4000.0, 8000.0, 17 }, { 44100.0, 44100.0, 17 }, { 48000.0, 48000.0, 17 },
                           { 96000.0, 96000.0, 33 }, { 192000.0, 192000.0, 65 }, { 384000.0, 384000.0, 65 } };

    for (const auto& c : cases)
    {
        NordSynthEngine engine;
        engine.prepare (c.rate, 256);
        EXPECT_DOUBLE_EQ (engine.getSampleRate(), c.engineRate);
        // This has to stop the test on a mismatch, because the loop below reads `c.taps` values
        // through a bare pointer.
        ASSERT_EQ (engine.getAntiAliasTapCount(), c.taps) << c.rate;

        double sum = 0.0;
        const auto* taps = engine.getAntiAliasTaps();
        for (int i = 0; i < c.taps; ++i)
        {
            sum += taps[i];
            EXPECT_NEAR (taps[i], taps[c.taps - 1 - i], 1.0e-6) << c.rate;   // linear phase
        }
        // Taps that sum to 1 pass a constant signal at its own level, so the filter doesn't change
        // loudness from one rate to another.
        EXPECT_NEAR (sum, 1.0, 1.0e-5) << c.rate;
        // With 17 taps this compares index 8, the centre, with index 9. Symmetry alone would also
        // hold for a flat or inverted shape.
        EXPECT_GT (taps[c.taps / 2], taps[c.taps / 2 + 1]) << c.rate;
    }

    EXPECT_TRUE (NordWavetableBank::isBuilt());
}

TEST (NordSynthEngine, NoteOffFollowsThePlayedNoteAndThePedal)
{
    auto p = analogSaw();
    p.transpose = 12;
    auto engine = preparedEngine (48000.0, p);
    engine->noteOn (60, 0.8f, 1.0f);
    // The sounding pitch is the key plus the transpose: 60 + 12 = 72.
    EXPECT_EQ (engine->getVoice (0).targetPitch, 72.0f);

    // The transpose changes while the key is down. The note off for 60 must still find the voice
    // sounding at 72, so matching goes by the key played and not by a pitch worked out again from
    // the current parameters.
    p.transpose = 0;
    engine->setParams (p);
    engine->noteOff (60);
    EXPECT_FALSE (engine->getVoice (0).keyDown);
    EXPECT_EQ (engine->getVoice (0).ampEnv.stage, 4);

    // The pedal holds while enabled; switched off, pressing it releases what it held.
    engine->allSoundOff();
    engine->setSustainPedal (true);
    engine->noteOn (62, 0.8f, 1.0f);
    engine->noteOff (62);
    EXPECT_TRUE (engine->getVoice (0).sustained);
    // No frame has been rendered since the note on, so the envelope is still in its first stage.
    // Stage 4 here would mean the note off had ignored the pedal.
    EXPECT_EQ (engine->getVoice (0).ampEnv.stage, 1);
    p.sustainPedalEnabled = false;
    engine->setParams (p);
    engine->setSustainPedal (true);
    EXPECT_EQ (engine->getVoice (0).ampEnv.stage, 4);
    EXPECT_FALSE (engine->getVoice (0).sustained);

    // Without the pedal enabled a note off releases at once.
    engine->allSoundOff();
    engine->setSustainPedal (true);
    engine->noteOn (64, 0.8f, 1.0f);
    engine->noteOff (64);
    EXPECT_EQ (engine->getVoice (0).ampEnv.stage, 4);
}

TEST (NordSynthEngine, NotesSoundAndDieAway)
{
    auto p = analogSaw();
    // A release of 0.05 s is 2400 frames at 48 kHz. The 48000 frames rendered after the note off
    // leave ample time for the voice to end and free its slot.
    p.ampRelease = 0.05f;
    auto engine = preparedEngine (48000.0, p);
    engine->noteOn (57, 1.0f, 1.0f);
    const auto held = render (*engine, 4800);
    EXPECT_GT (rms (held.left, 2400), 0.05);
    EXPECT_TRUE (allFinite (held.left) && allFinite (held.right));

    engine->noteOff (57);
    const auto released = render (*engine, 48000);
    EXPECT_EQ (engine->getActiveVoiceCount(), 0u);
    EXPECT_LT (rms (released.left, 24000), 1.0e-6);

    // A silent engine adds nothing.
    const auto silent = render (*engine, 512);
    // The comparison with zero is exact: once the voices have ended, not even a tiny residue may
    // reach the output.
    EXPECT_EQ (rms (silent.left), 0.0);
}

TEST (NordSynthEngine, SetSampleBankSilencesAtOnce)
{
    auto engine = preparedEngine (48000.0, analogSaw());
    engine->noteOn (60, 0.8f, 1.0f);
    render (*engine, 256);
    engine->pushStolenDeclickTail (0.5f, 0.5f);
    // Makes sure a voice is still sounding here, so the zero below can only come from setting the
    // bank, not from a note that had already ended.
    ASSERT_GT (engine->getActiveVoiceCount(), 0u);
    engine->setSampleBank (nullptr);
    EXPECT_EQ (engine->getActiveVoiceCount(), 0u);
}

TEST (NordSynthEngine, VoiceStartClampsKeysAndSpreadsUnison)
{
    auto p = analogSaw();
    p.octaveShift = 6;
    p.transpose = 24;
    auto engine = preparedEngine (48000.0, p);
    engine->noteOn (127, 0.5f, 1.0f);
    // Six octaves and 24 semitones would take key 127 to 223, so the pitch is held at 127. The
    // voice's `note` stays the played key, which note off needs.
    EXPECT_EQ (engine->getVoice (0).targetPitch, 127.0f);
    EXPECT_EQ (engine->getVoice (0).note, 127);
    // 0.5 * 127 is 63.5, so cutting off the fraction would give 63 instead.
    EXPECT_EQ (engine->getVoice (0).velocity, 64);

    // `detunes` lists the expected offsets in cents, in slot order, so its length is also the
    // expected voice count. Settings 2 and 3 both play four voices and differ only in how far they
    // spread.
    struct Case { int bank, category, wave, unison; std::vector<float> detunes; };
    const Case cases[] = {
        { analogBank, 0, 2, 1, { 2.0f, -2.0f } },
        { analogBank, 0, 2, 2, { 4.0f, -4.0f, -1.32f, 1.33f } },
        { analogBank, 0, 2, 3, { 6.0f, -6.0f, -2.0f, 2.0f } },
        { fmHarmonicBank, 1, 3, 3, { 6.0f, -6.0f, -2.0f, 2.0f } },
        { analogBank, 5, 0, 3, { 0.0f } },   // Multi never plays unison
        { analogBank, 6, 0, 2, { 0.0f } },   // nor the Super stacks
    };

    for (const auto& c : cases)
    {
        NordSynthParams q;
        q.oscBank = c.bank;
        q.oscCategory = c.category;
        q.oscWave = c.wave;
        q.unison = c.unison;
        const auto n = (int) c.detunes.size();

        // Unprepared, each voice carries its own unison gain and pan.
        NordSynthEngine plain;
        plain.setParams (q);
        plain.noteOn (60, 1.0f, 1.0f);
        ASSERT_EQ (activeVoices (plain), n);
        for (int i = 0; i < n; ++i)
        {
            const auto& v = plain.getVoice (i);
            // Cents become semitones: 4.0 gives an offset of 0.04.
            EXPECT_NEAR (v.pitchOffset, c.detunes[(size_t) i] / 100.0f, 1.0e-6f) << i;
            // Four voices each play at 0.5, which keeps the summed power at that of one voice,
            // provided they are uncorrelated.
            EXPECT_NEAR (v.unisonGain, 1.0f / std::sqrt ((float) n), 1.0e-6f);
            EXPECT_EQ (v.panOffset, n == 1 ? 0.0f : (i % 2 == 0 ? -0.5f : 0.5f));
        }
        // However many voices the unison takes, it costs the pool a single note.
        EXPECT_EQ (plain.getNotesInUse(), 1);

        // Prepared, the members mix into their leader with panned gains.
        auto prepared = preparedEngine (48000.0, q);
        prepared->noteOn (60, 1.0f, 1.0f);
        if (n > 1)
        {
            EXPECT_EQ (prepared->getVoice (0).memberCount, n - 1);
            for (int i = 1; i < n; ++i)
                EXPECT_EQ (prepared->getVoice (i).leaderSlot, 0);
            // Slot 0 is panned to -0.5, which gives an angle of pi / 8. The factor sqrt (2 / n)
            // makes a centred voice come out at exactly 1 / sqrt (n), the same as its unison gain.
            // For four voices the left gain is 0.707 * 0.924, about 0.653.
            const float a = (-0.5f + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
            EXPECT_NEAR (prepared->getVoice (0).mixGainLeft, std::sqrt (2.0f / (float) n) * std::cos (a), 1.0e-6f);
        }
        const auto out = render (*prepared, 2048);
        EXPECT_TRUE (allFinite (out.left));
        EXPECT_GT (rms (out.left, 1024), 0.01);
    }
}

TEST (NordSynthEngine, MonoRetunesAndLegatoKeepsTheEnvelope)
{
    auto p = analogSaw();
    p.voiceMode = 1;
    auto engine = preparedEngine (48000.0, p);
    engine->noteOn (60, 0.8f, 1.0f);
    // Lets the envelope run on before the second key. Without these frames, the stage 1 expected
    // below would hold even if the new note had not restarted it.
    render (*engine, 4800);
    engine->noteOn (64, 0.8f, 1.0f);
    EXPECT_EQ (activeVoices (*engine), 1);
    EXPECT_EQ (engine->getVoice (0).targetPitch, 64.0f);
    EXPECT_EQ (engine->getVoice (0).pitch, 64.0f);   // no glide: an instant jump
    EXPECT_EQ (engine->getVoice (0).ampEnv.stage, 1);

    // With glide the pitch moves from the old note.
    p.glide = 1.0f;
    engine->setParams (p);
    engine->noteOn (76, 0.8f, 1.0f);
    // Nothing has been rendered since the note on, so this is the glide's starting point, while
    // the target has already moved.
    EXPECT_EQ (engine->getVoice (0).pitch, 64.0f);
    // The expected step comes to about 0.000218, and the tolerance is just under one percent of
    // it. Dividing by the sample rate makes it a step per frame, so the glide time doesn't depend
    // on the rate.
    EXPECT_NEAR (engine->getVoice (0).glideStep, 0.000581 * 0.83 * 21701.171875 / 48000.0, 2.0e-6);

    // Legato with a held key retunes without retriggering.
    p.voiceMode = 2;
    p.glide = 0.0f;
    engine->setParams (p);
    engine->allSoundOff();
    engine->noteOn (60, 0.8f, 1.0f);
    render (*engine, 4800);
    // Read after rendering, not straight after the note on, when a restarted envelope would show
    // the same stage as one left alone.
    const auto stage = engine->getVoice (0).ampEnv.stage;
    engine->noteOn (67, 0.8f, 1.0f);
    EXPECT_EQ (engine->getVoice (0).ampEnv.stage, stage);
    EXPECT_EQ (engine->getVoice (0).targetPitch, 67.0f);

    // Highest-note priority ignores a lower note over a held higher one.
    p.notePriority = 2;
    engine->setParams (p);
    // Keys 60 and 67 are still down, so 67 remains the highest and the new key must not change the
    // pitch.
    engine->noteOn (50, 0.8f, 1.0f);
    EXPECT_EQ (engine->getVoice (0).targetPitch, 67.0f);
    EXPECT_EQ (activeVoices (*engine), 1);
}

TEST (NordSynthEngine, AmplifierDecayAt45SecondsHolds)
{
    auto p = analogSaw();
    // With a sustain of 0, even a slow fall would show. A linear decay over 45 s would have
    // dropped to about 0.996 after these 0.2 s, so the exact 1.0 below tells holding from merely
    // slow decay.
    p.ampDecay = 45.0f;
    p.ampSustain = 0.0f;
    auto engine = preparedEngine (48000.0, p);
    engine->noteOn (60, 1.0f, 1.0f);
    render (*engine, 9600);
    EXPECT_EQ (engine->getVoice (0).ampEnv.stage, 3);
    EXPECT_EQ (engine->getVoice (0).ampEnv.level, 1.0f);
}

//==============================================================================
struct Pool
{
    // Owned by pointer, so the addresses the peers keep stay valid when the vector grows.
    std::vector<std::unique_ptr<NordSynthEngine>> engines;

    explicit Pool (int count)
    {
        for (int i = 0; i < count; ++i)
            engines.push_back (preparedEngine (48000.0, analogSaw()));
        // A second pass, because the engines must all exist before any of them can be given the
        // list. Each gets the same list with itself in it, which `setPoolPeers` leaves out. `raw`
        // has room for four, so `count` must not exceed that.
        for (auto& e : engines)
        {
            NordSynthEngine* raw[4] {};
            for (int i = 0; i < count; ++i)
                raw[i] = engines[(size_t) i].get();
            e->setPoolPeers (raw, count);
        }
    }

    int notes() const
    {
        int n = 0;
        for (const auto& e : engines)
            n += e->getNotesInUse();
        return n;
    }
};

bool plays (const NordSynthEngine& engine, int note)
{
    // Looks at active slots only, since a slot that has ended may still carry its last key. Unison
    // voices share their key, so the first match is enough.
    for (int i = 0; i < NordSynthEngine::maxVoices; ++i)
        if (engine.getVoice (i).active && engine.getVoice (i).note == note)
            return true;
    return false;
}

// The limit of 46 notes covers the whole pool. Note 30 goes to engine 2 and 31 to engine 3, so a
// search that began and ended in the calling engine, or favoured the first engine, would pick the
// wrong victim.
TEST (NordSynthPool, FortySixNotesOverFourEnginesStealTheOldestAnywhere)
{
    Pool pool (4);
    // Engine 2 gets the oldest note; the others follow round the pool.
    for (int i = 0; i < 46; ++i)
        pool.engines[(size_t) ((i + 2) % 4)]->noteOn (30 + i, 0.8f, 1.0f);
    ASSERT_EQ (pool.notes(), 46);

    // Gives the voices an output level to fade from. A tail is started only from an audible level,
    // so stealing a note that had not yet sounded would leave nothing to check.
    for (auto& e : pool.engines)
        render (*e, 64);

    pool.engines[0]->noteOn (100, 0.8f, 1.0f);
    EXPECT_EQ (pool.notes(), 46);
    EXPECT_FALSE (plays (*pool.engines[2], 30));
    EXPECT_TRUE (plays (*pool.engines[3], 31));
    EXPECT_TRUE (plays (*pool.engines[0], 100));
    // The victim's engine fades it out through a tail of 3 ms.
    EXPECT_TRUE (pool.engines[2]->getTail (0).active);
    EXPECT_EQ (pool.engines[2]->getTail (0).length, 144);
    // The tail belongs to the engine that was playing the note, not to the one that asked for the
    // slot.
    EXPECT_FALSE (pool.engines[0]->getTail (0).active);
}

TEST (NordSynthPool, AReleasedNoteGoesFirstAndUnisonCountsOnce)
{
    Pool pool (2);
    for (int i = 0; i < 46; ++i)
        pool.engines[(size_t) (i % 2)]->noteOn (30 + i, 0.8f, 1.0f);
    pool.engines[1]->noteOff (30 + 45);   // the newest note, released
    // By age alone, note 30 on engine 0 would be taken. Note 75 on engine 1 goes instead, although
    // it is the newest, because being released outranks age.
    pool.engines[0]->noteOn (100, 0.8f, 1.0f);
    EXPECT_FALSE (plays (*pool.engines[1], 75));
    EXPECT_TRUE (plays (*pool.engines[0], 30));

    auto p = analogSaw();
    p.unison = 3;
    auto engine = preparedEngine (48000.0, p);
    for (int i = 0; i < 46; ++i)
        engine->noteOn (30 + i, 0.8f, 1.0f);
    EXPECT_EQ (engine->getNotesInUse(), 46);
    // 46 notes of four voices each.
    EXPECT_EQ (activeVoices (*engine), 184);
    engine->noteOn (100, 0.8f, 1.0f);
    EXPECT_EQ (engine->getNotesInUse(), 46);
    EXPECT_FALSE (plays (*engine, 30));
}

TEST (NordSynthPool, PeersSkipSelfAndNullAndKeepThree)
{
    NordSynthEngine a, b, c, d, e, f;
    // Dropped entries leave no gaps: `b` and `c` move up to places 0 and 1 in their given order.
    NordSynthEngine* withSelf[] = { &a, nullptr, &b, &c };
    a.setPoolPeers (withSelf, 4);
    ASSERT_EQ (a.getPeerCount(), 2);
    EXPECT_EQ (a.getPeer (0), &b);
    EXPECT_EQ (a.getPeer (1), &c);

    // A new list replaces the old one and its first three usable entries are kept, so `e` and `f`
    // are left out.
    NordSynthEngine* five[] = { &b, &c, &d, &e, &f };
    a.setPoolPeers (five, 5);
    ASSERT_EQ (a.getPeerCount(), 3);
    EXPECT_EQ (a.getPeer (2), &d);

    // A null list clears the peers whatever the count says, and must not be read.
    a.setPoolPeers (nullptr, 3);
    EXPECT_EQ (a.getPeerCount(), 0);
}

TEST (NordSynthPool, TailLengthsFollowTheRate)
{
    struct Case { double rate; int length; };
    // A tail lasts 3 ms within limits of 32 and 1024 frames: 8000 Hz would give 24 and is raised,
    // 384000 Hz would give 1152 and is cut. In between, 44100 Hz gives 132.3, which becomes 132.
    for (const auto c : { Case { 8000.0, 32 }, Case { 44100.0, 132 }, Case { 48000.0, 144 }, Case { 96000.0, 288 },
                          Case { 384000.0, 1024 } })
    {
        auto engine = preparedEngine (c.rate);
        engine->pushStolenDeclickTail (0.25f, -0.25f);
        EXPECT_EQ (engine->getTail (0).length, c.length) << c.rate;
    }

    auto engine = preparedEngine();
    // Too quiet to click, so it takes no slot.
    engine->pushStolenDeclickTail (1.0e-6f, -1.0e-6f);
    EXPECT_FALSE (engine->getTail (0).active);
}

TEST (NordSynthPool, TailsPlayAsLinearFadesAndTheSeventeenthOverwritesInTurn)
{
    // 42666 * 0.003 is 127.998, which rounds to 128. A power of two keeps the expected fractions
    // exact in float.
    auto engine = preparedEngine (42666.0);   // 3 ms is 128 samples
    engine->pushStolenDeclickTail (1.0f, 0.5f);
    ASSERT_EQ (engine->getTail (0).length, 128);
    const auto out = render (*engine, 128, 128);
    // The fade has already taken one step on its first frame, so that its last frame, the 128th,
    // lands on zero.
    EXPECT_FLOAT_EQ (out.left[0], 127.0f / 128.0f);
    EXPECT_FLOAT_EQ (out.right[0], 0.5f * 127.0f / 128.0f);
    EXPECT_FLOAT_EQ (out.left[127], 0.0f);
    EXPECT_FALSE (engine->getTail (0).active);

    for (int i = 0; i < 16; ++i)
        engine->pushStolenDeclickTail (1.0f, 1.0f);
    render (*engine, 32, 32);
    engine->pushStolenDeclickTail (0.5f, 0.5f);
    // The sixteen tails have played 32 of 128 frames, so the one in slot 0 still stands at 0.75.
    // The new tail takes that remainder on top of its own 0.5 and starts again from 1.25; dropping
    // it would make the very click tails exist to prevent.
    EXPECT_FLOAT_EQ (engine->getTail (0).gainLeft, 0.5f + 96.0f / 128.0f);
    EXPECT_EQ (engine->getTail (0).position, 0);
    engine->pushStolenDeclickTail (0.5f, 0.5f);
    EXPECT_FLOAT_EQ (engine->getTail (1).gainLeft, 0.5f + 96.0f / 128.0f);
    // Slot 2 has not had its turn, so its tail keeps its place.
    EXPECT_EQ (engine->getTail (2).position, 32);
}

//==============================================================================
TEST (NordSynthEngine, RenderingAfterPrepareNeverAllocates)
{
    for (const int bank : { analogBank, fmHarmonicBank, fmInharmonicBank, waveBank })
    {
        NordSynthParams p;
        p.oscBank = bank;
        // Unison, filter, LFO and vibrato are switched on so that their code runs while the trap
        // is counting.
        p.unison = 3;
        p.filterOn = true;
        p.filterType = 2;
        p.lfoAmount = 0.3f;
        p.vibratoMode = 1;
        auto engine = preparedEngine (48000.0, p);
        std::vector<float> left (512), right (512);

        // Set after the engine and buffers are built, because only playing has to be free of
        // allocations, not preparing.
        belvarion::test::AllocationTrap trap;
        // Fifty notes exceed the limit of 46, so the last four also take the stealing path.
        for (int i = 0; i < 50; ++i)
            engine->noteOn (36 + i, 0.7f, 1.0f);
        // Calls the engine directly with buffers made beforehand; the `render` helper hands back
        // buffers of its own, which would be counted.
        for (int block = 0; block < 8; ++block)
            engine->renderBlock (left.data(), right.data(), 512);
        for (int i = 0; i < 50; ++i)
            engine->noteOff (36 + i);
        // One more block after the note offs, so the release path is covered too.
        engine->renderBlock (left.data(), right.data(), 512);
        EXPECT_EQ (trap.count(), 0) << bank;
        EXPECT_EQ (trap.locks(), 0) << bank;
    }
}

} // namespace belvarion::nord::synth_engine_tests
