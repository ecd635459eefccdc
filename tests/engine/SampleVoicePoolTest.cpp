/*
 * Drives a sample voice pool through a test rig and checks pitch, level, zone choice, voice
 * stealing, note-off handling and release. Some tests render audio in blocks of 128 frames, with a
 * callback that adds MIDI by block start, and measure the output; others call the pool directly
 * and read fields of the voices it started. Voices are looked up by layer and struck key, so the
 * tests keep keys distinct or save a pointer or slot index before a second voice on that key makes
 * the lookup ambiguous. Where age matters, a render or beginBlock separates older voices from
 * those started in the current block.
 */
#include "tests/engine/SampleVoiceTestRig.h"

#include <gtest/gtest.h>

using namespace voicetest;

TEST (SampleVoicePool, RenderedVoiceSoundsAtThePitchOfItsKey)
{
    struct Case { int note; float cents; double zoneRate; double expectedHz; };
    const Case cases[] = {
        { 60, 0.0f, 44100.0, 441.0 },                       // root: the recorded pitch at another rate
        { 72, 0.0f, 44100.0, 882.0 },                       // an octave up
        { 55, 0.0f, 48000.0, 441.0 * std::pow (2.0, -5.0 / 12.0) },
        { 60, 100.0f, 48000.0, 441.0 * std::pow (2.0, 1.0 / 12.0) }, // fine tune of one semitone
    };

    for (const auto& c : cases)
    {
        Rig rig;
        // Three seconds of sample outlast the render even at the fastest reading: an octave up,
        // 24000 output frames at 48 kHz use one second of it. The measurement therefore never
        // meets the end of the sample.
        auto& zone = rig.addZone (0, 0, 127, sineSample (441.0, c.zoneRate, (int) c.zoneRate * 3), c.zoneRate);
        zone.toneDefaults.globalDetune = c.cents;
        const auto out = rig.render (0, 24000, 128, [&] (juce::MidiBuffer& m, int at) { if (at == 0) m.addEvent (on (1, c.note), 0); });
        // Measuring from frame 2000 keeps the onset out of the estimate. The tolerance of 0.1 % is
        // under 2 cents, far finer than the semitone steps being told apart.
        EXPECT_NEAR (frequencyOf (out[0], 2000, 24000, rate), c.expectedHz, c.expectedHz * 0.001) << c.note << " " << c.cents;
        EXPECT_FALSE (std::isnan (out[0][12000]));
    }
}

TEST (SampleVoicePool, VoiceAtTheEngineRateReadsTheSampleWithoutInterpolation)
{
    Rig rig;
    // The i % 7 ripple makes neighbouring frames jump, so a fractional read position or any
    // smoothing would change the values. The phase offset c makes the channels differ, so swapped
    // channels would fail too.
    const auto sample = makeSample (2, 48000, [] (int c, int i) { return 0.3f * (float) std::sin (i * 0.37 + c) + 0.01f * (float) (i % 7); });
    rig.addZone (0, 0, 127, sample);
    const auto out = rig.render (0, 4096, 128, [] (juce::MidiBuffer& m, int at) { if (at == 0) m.addEvent (on (1, 60), 0); });
    const float g = minusFourDb;

    // Equality is exact, so the voice must step by whole frames and apply one constant gain. The
    // comparison starts at frame 200 to leave out the attack; an attack of 0.003 s, for instance,
    // lasts 144 frames at 48 kHz.
    for (int i = 200; i < 4096; ++i)
    {
        ASSERT_EQ (out[0][(size_t) i], sample.getSample (0, i) * g) << i;
        ASSERT_EQ (out[1][(size_t) i], sample.getSample (1, i) * g) << i;
    }
}

TEST (SampleVoicePool, TranspositionIsHeldWithinTheKeyboard)
{
    Rig rig;
    rig.addZone (0, 0, 127, sineSample (441.0, rate, 48000), rate, 115);
    rig.pool.layers[0].transpose = 5;
    rig.pool.layers[0].octave = 1;
    rig.pool.globalTranspose = -2;
    rig.noteOn (1, 60, 100);
    auto* voice = rig.findVoice (0, 60);
    ASSERT_NE (voice, nullptr);
    // 60 + 5 + 12 - 2 = 75: the layer's transpose and octave and the global transpose add up. The
    // voice is still found under the struck key 60.
    EXPECT_EQ (voice->playedNote, 75);

    rig.noteOn (1, 120, 100);
    voice = rig.findVoice (0, 120);
    ASSERT_NE (voice, nullptr);
    // 120 + 15 would be 135, which is held at 127. With the root at 115 that leaves 12 semitones,
    // hence an increment of exactly 2.0, and reading faster than recorded switches the anti-alias
    // path on.
    EXPECT_EQ (voice->playedNote, 127);
    EXPECT_DOUBLE_EQ (voice->increment, 2.0);
    EXPECT_TRUE (voice->antiAlias);
}

TEST (SampleVoicePool, LevelFollowsVelocityZoneShapingAndCategory)
{
    Rig rig;
    auto& zone = rig.addZone (0, 0, 127, constantSample (0.5f, 48000));
    zone.toneDefaults.globalGain = 0.8f;
    zone.velLo = 20;
    zone.velHi = 127;
    zone.levelMatchLowDb = -6.0f;
    zone.levelMatchHighDb = 3.0f;

    // A squared curve from 0.05 to 1.0 gives each velocity its own gain, so a lookup at the wrong
    // index shows up in the expected level.
    for (int v = 0; v < 128; ++v)
        rig.velocityGains[0][(size_t) v] = 0.05f + 0.95f * (v / 127.0f) * (v / 127.0f);

    rig.pool.layers[0].categoryGain = 1.678804f;

    struct Case { int velocity; float db; };
    // The level match runs linearly in dB from the low value at velLo to 0 dB at velocity 64, then
    // on to the high value at velHi. Velocity 42 lies 22 of 44 steps below 64 and gets -3 dB;
    // velocity 100 lies 36 of 63 steps above it and gets about +1.71 dB.
    const Case cases[] = { { 20, -6.0f }, { 42, -6.0f * 22.0f / 44.0f }, { 64, 0.0f }, { 100, 36.0f * 3.0f / 63.0f }, { 127, 3.0f } };

    for (const auto& c : cases)
    {
        // Dividing the velocity by 4 gives keys 45, 50, 56, 65 and 71, one per case, so each
        // lookup finds that case's voice.
        rig.noteOn (1, 40 + c.velocity / 4, c.velocity);
        const auto* voice = rig.findVoice (0, 40 + c.velocity / 4);
        ASSERT_NE (voice, nullptr) << c.velocity;
        const float expected = 1.678804f * rig.velocityGains[0][(size_t) c.velocity] * minusFourDb * 0.8f
                               * (c.db == 0.0f ? 1.0f : std::pow (10.0f, c.db / 20.0f));
        EXPECT_NEAR (voice->gain, expected, 1.0e-6f) << c.velocity;
    }

    // An organ timbre starts every key at the same level, whatever the velocity.
    Rig organ;
    organ.addZone (0, 0, 127, constantSample (0.5f, 48000));
    organ.pool.layers[0].organLike = true;
    organ.noteOn (1, 60, 5);
    organ.noteOn (1, 61, 127);
    EXPECT_EQ (organ.findVoice (0, 60)->gain, minusFourDb);
    EXPECT_EQ (organ.findVoice (0, 61)->gain, minusFourDb);
}

TEST (SampleVoicePool, ZoneChoiceFollowsTheNoteAndVelocityLayers)
{
    Rig rig;
    // The references are compared by address further down, so zones must stay where they are when
    // more are added.
    auto& soft = rig.addZone (0, 0, 127, constantSample (0.1f, 1000));
    soft.velHi = 64;
    auto& loud = rig.addZone (0, 0, 127, constantSample (0.9f, 1000));
    loud.velLo = 65;
    rig.addZone (1, 30, 40, constantSample (0.5f, 1000));

    rig.noteOn (1, 60, 30);
    rig.noteOn (1, 61, 100);
    rig.noteOn (1, 62, 0); // velocity 0 clamps to 1 for the zone choice, but a note-on of 0 is a note-off upstream
    EXPECT_EQ (rig.findVoice (0, 60)->zone, &soft);
    EXPECT_EQ (rig.findVoice (0, 61)->zone, &loud);

    // Layer 1 covers only 30–40; a layer that is off starts nothing.
    rig.noteOn (1, 35, 100);
    EXPECT_NE (rig.findVoice (1, 35), nullptr);
    EXPECT_EQ (rig.findVoice (1, 60), nullptr);
    rig.pool.layers[1].on = false;
    // Uses key 36 because the voice on 35 was started before the layer went off and could still be
    // found.
    rig.noteOn (1, 36, 100);
    EXPECT_EQ (rig.findVoice (1, 36), nullptr);
}

TEST (SampleVoicePool, LayerCapsStealTheQuietestOldVoiceOfTheLayer)
{
    for (int layer : { 0, 5 })
    {
        Rig rig;
        // The cap depends on the layer: 96 voices on layer 0 and 40 on layer 5. Each is filled
        // exactly, so the next note-on has to steal.
        const int cap = layer == 0 ? 96 : 40;
        rig.addZone (layer, 0, 127, constantSample (0.5f, 48000 * 4));

        for (int v = 0; v < 128; ++v)
            rig.velocityGains[(size_t) layer][(size_t) v] = v / 127.0f;

        // cap voices; the one on note 10 + cap / 2 is the quietest.
        rig.pool.beginBlock();

        for (int i = 0; i < cap; ++i)
        {
            const int note = 10 + i, channel = 1 + i / 100;
            rig.pool.noteOn (channel, note, note == 10 + cap / 2 ? 3 : 90 + i % 30);
        }

        rig.render (layer, 256, 128);
        ASSERT_EQ (rig.activeVoices (layer), cap);
        // The slot index is saved because the steal reuses the same slot for the new note, after
        // which a lookup by the old key no longer leads there.
        const int quietIndex = rig.pool.indexOf (*rig.findVoice (layer, 10 + cap / 2));

        rig.noteOn (2, 120, 100);
        EXPECT_EQ (rig.pool.steals.load(), 1u) << layer;
        EXPECT_EQ (rig.activeVoices (layer), cap);
        EXPECT_EQ (rig.pool.voices[(size_t) quietIndex].note, 120) << layer;
        // The stolen voice's sound decays through the new voice's steal tail.
        EXPECT_NE (rig.pool.voices[(size_t) quietIndex].stealTail[0], 0.0f);

        // A voice started in this block is not chosen while an older candidate exists, however quiet.
        rig.render (layer, 128, 128);
        rig.pool.beginBlock();
        // Velocity 1 makes this the quietest voice in the layer. Loudness alone would pick it for
        // the next steal, so its survival shows that age within the block takes precedence.
        rig.pool.noteOn (2, 121, 1);
        ASSERT_NE (rig.findVoice (layer, 121), nullptr);
        rig.pool.noteOn (2, 122, 100);
        EXPECT_NE (rig.findVoice (layer, 121), nullptr) << layer;
        EXPECT_NE (rig.findVoice (layer, 122), nullptr) << layer;
        // One steal from the first extra note and one each for keys 121 and 122, since the layer
        // stays at its cap throughout.
        EXPECT_EQ (rig.pool.steals.load(), 3u);
    }
}

TEST (SampleVoicePool, ReleasedAndPedalHeldVoicesAreStolenFirst)
{
    Rig rig;
    rig.addZone (3, 0, 127, constantSample (0.5f, 48000 * 4));
    rig.pool.beginBlock();

    for (int i = 0; i < 40; ++i)
        rig.pool.noteOn (1, 20 + i, 60);

    rig.render (3, 1024, 128);
    // One voice released (score × 0.05) although loud, one pedal-held (× 0.25): the released one goes first.
    rig.velocityGains[3].fill (1.0f);
    auto* released = rig.findVoice (3, 30);
    auto* held = rig.findVoice (3, 31);
    // All 40 voices started at the same velocity. At four times the common level the released
    // voice scores 4 × 0.05 = 0.2, still below the pedal-held voice's 0.25 and the 1.0 of the
    // rest, which fixes the order of both steals.
    released->gain *= 4.0f;
    rig.pool.releaseVoice (*released);
    held->pedalHeld = true;
    const int releasedIndex = rig.pool.indexOf (*released), heldIndex = rig.pool.indexOf (*held);

    rig.noteOn (2, 100, 60);
    EXPECT_EQ (rig.pool.voices[(size_t) releasedIndex].note, 100);
    rig.pool.noteOn (2, 101, 60); // same block: the voice just started is new and not a candidate
    EXPECT_EQ (rig.pool.voices[(size_t) heldIndex].note, 101);
}

TEST (SampleVoicePool, A617thHeldKeyStartsNothing)
{
    Rig rig;
    rig.addZone (0, 0, 127, constantSample (0.5f, 1000));
    // With the layer off, note-ons start no voices but still count as held keys, so the limit is
    // reached without any stealing.
    rig.pool.layers[0].on = false;
    rig.pool.beginBlock();

    // Fills channels 1 to 4 completely (512 keys) and notes 0 to 103 of channel 5, 616 in all.
    // Later channels fail the inner condition at once.
    for (int channel = 1; channel <= 16; ++channel)
        for (int note = 0; note < 128 && (channel - 1) * 128 + note < 616; ++note)
            rig.pool.noteOn (channel, note, 100);

    rig.pool.layers[0].on = true;
    rig.pool.noteOn (16, 100, 100);
    EXPECT_EQ (rig.activeVoices(), 0);

    // Freeing one key lets the next note-on through.
    rig.pool.noteOff (1, 5);
    rig.pool.noteOn (16, 100, 100);
    EXPECT_EQ (rig.activeVoices(), 1);
}

TEST (SampleVoicePool, NoteOffsReleaseTheRightVoices)
{
    Rig rig;
    rig.addZone (0, 0, 127, constantSample (0.5f, 48000));
    rig.addZone (1, 0, 127, constantSample (0.5f, 48000));

    // Two note-ons of one key and channel, then one note-off: only the first note-on's voices are released.
    rig.noteOn (1, 60, 100);
    // Both pointers are taken before the second note-on, while key 60 has just one voice on each
    // layer.
    auto* first = rig.findVoice (0, 60);
    auto* firstOnLayer1 = rig.findVoice (1, 60);
    rig.noteOn (1, 60, 100);
    rig.pool.noteOff (1, 60);
    EXPECT_TRUE (first->released);
    EXPECT_TRUE (firstOnLayer1->released);

    int stillHeld = 0;

    for (auto& v : rig.pool.voices)
        if (v.active && v.note == 60 && ! v.released)
            ++stillHeld;

    // The second note-on's voices, one per layer, must still sound.
    EXPECT_EQ (stillHeld, 2);
    // Held keys are kept as bits in 32-bit words, so note 60 is bit 28 of word 1. It stays set
    // until both note-ons have been matched by a note-off.
    EXPECT_NE ((rig.pool.heldNoteSet[1].load() >> (60 - 32)) & 1u, 0u);
    rig.pool.noteOff (1, 60);

    for (auto& v : rig.pool.voices)
    {
        EXPECT_TRUE (! v.active || v.released);
    }

    EXPECT_EQ ((rig.pool.heldNoteSet[1].load() >> (60 - 32)) & 1u, 0u);

    // A note-off on channel 0 releases the key on every channel and forgets its held state.
    Rig omni;
    omni.addZone (0, 0, 127, constantSample (0.5f, 48000));
    omni.noteOn (3, 64, 100);
    omni.noteOn (9, 64, 100);
    omni.pool.noteOff (0, 64);

    for (auto& v : omni.pool.voices)
    {
        EXPECT_TRUE (! v.active || v.released);
    }

    EXPECT_EQ (omni.pool.noteChannelMask[64], 0);
    // The second index is the channel less one, so this is channel 3. Note 64 is bit 0 of word 2
    // in the set checked next.
    EXPECT_EQ (omni.pool.heldNoteCounts[64][2], 0);
    EXPECT_EQ ((omni.pool.heldNoteSet[2].load() >> 0) & 1u, 0u);
}

TEST (SampleVoicePool, SustainHoldsAndRetriggerReleasesOnlyPedalHeldVoices)
{
    Rig rig;
    rig.addZone (0, 0, 127, constantSample (0.5f, 48000 * 4));
    rig.noteOn (1, 60, 100);
    rig.pool.sustainPedalDown = true;
    rig.pool.noteOff (1, 60);
    auto* held = rig.findVoice (0, 60);
    ASSERT_NE (held, nullptr);
    EXPECT_TRUE (held->pedalHeld);
    EXPECT_FALSE (held->released);

    // Striking the key again releases the pedal-held voice and starts a new one.
    rig.noteOn (1, 60, 100);
    EXPECT_TRUE (held->released);
    EXPECT_FALSE (held->pedalHeld);

    // A voice whose key is still down is not touched by a retrigger.
    auto* down = rig.findVoice (0, 60);

    // The voice just released may still be active on the same key, so the lookup alone could
    // return it. The loop picks the one that is not released.
    for (auto& v : rig.pool.voices)
        if (v.active && ! v.released)
            down = &v;

    rig.noteOn (1, 60, 100);
    EXPECT_FALSE (down->released);

    // Global sustain: a note-off holds the voice even with the pedal up.
    Rig latched;
    latched.addZone (0, 0, 127, constantSample (0.5f, 48000));
    latched.pool.globalSustain = true;
    latched.noteOn (1, 50, 100);
    latched.pool.noteOff (1, 50);
    EXPECT_TRUE (latched.findVoice (0, 50)->pedalHeld);
    // An explicit release of pedal-held voices takes effect even while global sustain is still on.
    latched.pool.releasePedalHeldVoices();
    EXPECT_TRUE (latched.findVoice (0, 50)->released);
}

TEST (SampleVoicePool, ReleaseTimeFollowsTheKey)
{
    // The release setting is scaled by a factor falling linearly from 1.3636 at key 21 to 0.5091
    // at key 108: 0.55 becomes 0.75 s and 0.28 s. Keys below 21 use the factor of 21, 12.0 would
    // give 16.4 s and is capped at 15, and NaN falls back to 0.55.
    EXPECT_NEAR (SampleVoicePool::releaseTimeFor (21, 0.55f), 0.75f, 1.0e-5f);
    EXPECT_NEAR (SampleVoicePool::releaseTimeFor (108, 0.55f), 0.28f, 1.0e-5f);
    EXPECT_NEAR (SampleVoicePool::releaseTimeFor (10, 0.55f), 0.75f, 1.0e-5f);
    EXPECT_FLOAT_EQ (SampleVoicePool::releaseTimeFor (21, 12.0f), 15.0f);
    EXPECT_NEAR (SampleVoicePool::releaseTimeFor (64, std::numeric_limits<float>::quiet_NaN()),
                 (1.3636364f - 0.8545455f * 43.0f / 87.0f) * 0.55f, 1.0e-5f);
    EXPECT_FLOAT_EQ (SampleVoicePool::attackTimeFor (std::numeric_limits<float>::infinity()), 0.003f);

    // Rendered: a key-21 note with "release" 0.55 fades linearly to silence over 0.75 s.
    for (const auto& [note, seconds] : { std::pair<int, double> { 21, 0.75 }, { 108, 0.28 } })
    {
        Rig rig;
        // A constant sample with its root on the played key makes the output trace the envelope
        // alone. It lasts 3 s against 2 s rendered, so silence can only come from the release.
        rig.addZone (0, 0, 127, constantSample (0.5f, 48000 * 3), rate, note);
        rig.pool.layers[0].release = 0.55f;
        const auto out = rig.render (0, 48000 * 2, 128, [note = note] (juce::MidiBuffer& m, int at)
        {
            if (at == 0) m.addEvent (on (1, note), 0);
            // The callback sees block starts only, so an event position must be a multiple of 128;
            // 9600 is block 75.
            if (at == 9600) m.addEvent (off (1, note), 0);
        });

        int silentFrom = -1;

        for (int i = 9600; i < (int) out[0].size(); ++i)
            if (out[0][(size_t) i] == 0.0f) { silentFrom = i; break; }

        // The 3 ms tolerance is 144 frames at 48 kHz, a little over one block. If silence never
        // came, silentFrom would stay -1 and the negative time would fail here.
        EXPECT_NEAR ((silentFrom - 9600) / rate, seconds, 0.003) << note;
        // Half way through the release the level is half.
        const int half = 9600 + (int) (seconds * rate / 2);
        EXPECT_NEAR (out[0][(size_t) half] / out[0][9000], 0.5, 0.01) << note;
    }
}

TEST (SampleVoicePool, InaudibleVoicesAreFreedOnlyAfterHavingBeenHeardAndNeverWhileTheKeyIsHeld)
{
    const auto loudThenSilent = makeSample (2, 48000 * 3, [] (int, int i) { return i < 4800 ? 0.5f * (float) std::sin (i * 0.1) : 0.0f; });
    const auto neverLoud = makeSample (2, 48000 * 3, [] (int, int i) { return 0.001f * (float) std::sin (i * 0.1); });

    struct Case { const juce::AudioBuffer<float>* sample; bool keyHeld; bool freed; };
    // The three cases separate the conditions: heard and then silent with the key up is freed, the
    // same sound with the key down is kept, and a sound too faint ever to count as heard is kept
    // as well.
    const Case cases[] = { { &loudThenSilent, false, true }, { &loudThenSilent, true, false }, { &neverLoud, false, false } };

    for (const auto& c : cases)
    {
        Rig rig;
        rig.addZone (0, 0, 127, *c.sample);
        rig.pool.sustainPedalDown = true; // key up but held by the pedal: not released by its note-off
        rig.render (0, 48000, 128, [&] (juce::MidiBuffer& m, int at)
        {
            if (at == 0) m.addEvent (on (1, 60), 0);
            if (at == 256 && ! c.keyHeld) m.addEvent (off (1, 60), 0);
        });

        const auto* voice = rig.findVoice (0, 60);

        if (c.freed)
        {
            // Audible for 0.1 s, then 0.4 s of silence, then a 20 ms release: gone well before 1 s.
            EXPECT_EQ (voice, nullptr);
        }
        else
        {
            ASSERT_NE (voice, nullptr);
            EXPECT_FALSE (voice->released);
        }
    }

    // The moment of freeing: still there 0.45 s in, released by 0.55 s with a 20 ms envelope.
    Rig timing;
    timing.addZone (0, 0, 127, loudThenSilent);
    timing.pool.sustainPedalDown = true;
    timing.render (0, 21504, 128, [] (juce::MidiBuffer& m, int at)
    {
        if (at == 0) m.addEvent (on (1, 60), 0);
        if (at == 256) m.addEvent (off (1, 60), 0);
    });
    ASSERT_NE (timing.findVoice (0, 60), nullptr);
    EXPECT_FALSE (timing.findVoice (0, 60)->released);
    // Carries the same voice on to frame 24064. Silence began at frame 4800 and 0.4 s of it ends
    // at 24000, so the release has only just begun; its 960 frames are not over, and the voice can
    // still be found and examined.
    timing.render (0, 2560, 128);
    ASSERT_NE (timing.findVoice (0, 60), nullptr);
    EXPECT_TRUE (timing.findVoice (0, 60)->released);
    EXPECT_FLOAT_EQ (timing.findVoice (0, 60)->envelope.releaseTime, 0.02f);
}
