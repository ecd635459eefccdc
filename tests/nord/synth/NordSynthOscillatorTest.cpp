// The oscillators of every bank: finite and in tune at 48 and 96 kHz; the built-in wavetables; the sample reader.

#include "tests/nord/synth/FirmwareTestSupport.h"
#include "tests/nord/synth/SynthTestSupport.h"

#include "nord/synth/NordFirmwareWaves.h"
#include "nord/synth/NordSamplePlayer.h"
#include "nord/synth/NordWavetableBank.h"
#include "nord/synth/maps/NordSynthCatalogue.h"
#include "nord/synth/maps/NordSynthMaps.h"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

// Each test file of this executable keeps its helpers in a namespace of its own: the files are compiled together.
namespace belvarion::nord::synth_oscillator_tests
{

using namespace belvarion::test::synth;

struct OscChoice
{
    int bank, category, wave;
    bool pitched;
};

std::vector<OscChoice> everyOscillator()
{
    std::vector<OscChoice> list;
    for (int c = 0; c < 8; ++c)
        for (int w = 0; w < nordAnalogWaveCount (c); ++w)
        {
            const bool noise = (c == 0 && w == 6) || (c == 7 && w < 2);
            list.push_back ({ analogBank, c, w, ! noise });
        }
    for (int c = 0; c < 5; ++c)
    {
        list.push_back ({ fmHarmonicBank, c, 0, true });
        list.push_back ({ fmHarmonicBank, c, 7, true });
        list.push_back ({ fmInharmonicBank, c, 12, true });   // ratio 1
        list.push_back ({ fmInharmonicBank, c, 24, true });   // ratio 2
        list.push_back ({ fmInharmonicBank, c, 3, false });   // an inharmonic ratio: no period
    }
    for (int t = 0; t < NordWavetableBank::tableCount; ++t)
        list.push_back ({ waveBank, 0, t, true });   // category 0 … 4 via the table index below
    return list;
}

/** Plays A3 (220 Hz) and returns the left channel. */
std::vector<float> playA3 (const OscChoice& o, double rate, float control = 0.0f)
{
    NordSynthParams p;
    p.oscBank = o.bank;
    p.oscCategory = o.category;
    p.oscWave = o.wave;
    p.oscControl = control;
    if (o.bank == waveBank)
    {
        // Walk the wavetables through their categories.
        for (int c = 0; c < 5; ++c)
            if (o.wave >= kWaveCategories[c].firstTable && o.wave < kWaveCategories[c].firstTable + kWaveCategories[c].count)
            {
                p.oscCategory = c;
                p.oscWave = o.wave - kWaveCategories[c].firstTable;
            }
    }
    auto engine = preparedEngine (rate, p);
    engine->noteOn (57, 1.0f, 1.0f);
    return render (*engine, (int) (rate * 0.25)).left;
}

TEST (NordSynthOscillators, EveryOscillatorIsFiniteAndInTuneAt48And96kHz)
{
    for (const double rate : { 48000.0, 96000.0 })
    {
        for (const auto& o : everyOscillator())
        {
            const auto label = juce::String (o.bank) + "/" + juce::String (o.category) + "/" + juce::String (o.wave)
                               + " @ " + juce::String (rate);
            for (const float control : { 0.0f, 0.7f })
            {
                const auto x = playA3 (o, rate, control);
                ASSERT_TRUE (allFinite (x)) << label;
                const auto level = rms (x, x.size() / 2);
                EXPECT_GT (level, 0.005) << label << " control " << control;
                EXPECT_LT (level, 2.0) << label;

                if (! o.pitched || control != 0.0f)
                    continue;

                // Periodic over four periods of 220 Hz, and less so half a semitone away.
                const double lag = 4.0 * rate / 220.0;
                const auto from = x.size() / 4;
                const auto length = (size_t) (rate * 0.05);
                const double inTune = correlationAtLag (x, from, length, lag);
                const double off = std::max (correlationAtLag (x, from, length, lag * 1.03),
                                             correlationAtLag (x, from, length, lag / 1.03));
                // The Super stacks without instrument waves are a chorus of seven detuned voices: less periodic.
                const bool chorus = o.bank == analogBank && o.category == 6 && o.wave >= 2;
                EXPECT_GT (inTune, chorus ? 0.6 : 0.9) << label;
                EXPECT_GT (inTune, off) << label;
            }
        }
    }
}

TEST (NordSynthOscillators, ExtremePitchesClampToTheRatesRange)
{
    NordSynthParams p;
    p.oscBank = analogBank;
    p.oscWave = 0;   // sine
    p.transpose = 24;
    p.octaveShift = 6;
    p.pitchBendRange = 12;
    auto engine = preparedEngine (48000.0, p);
    engine->setPitchWheel (1.0f);   // key 127 bent an octave up: far above the rate's range
    engine->noteOn (127, 1.0f, 1.0f);
    render (*engine, 64);
    EXPECT_NEAR (engine->getVoice (0).phaseIncrement, 0.46, 1.0e-12);

    p.transpose = -24;
    p.octaveShift = -6;
    p.fineTune = -50.0f;
    engine->setParams (p);
    engine->setPitchWheel (-1.0f);   // below MIDI note 0
    engine->allSoundOff();
    engine->noteOn (0, 1.0f, 1.0f);
    render (*engine, 64);
    EXPECT_NEAR (engine->getVoice (0).phaseIncrement, 8.0 / 48000.0, 1.0e-12);
}

TEST (NordSynthOscillators, InstrumentWavesPlayInTuneAndFollowTheirOctaveShift)
{
    using namespace belvarion::test::firmware;
    std::vector<WaveSpec> waves;
    for (const char* name : { "Bell", "Bar1", "Bar2", "Tines", "Marimba", "SawBright", "SqrBright", "FullOrganPlus" })
        waves.push_back (sineWave (name, 256));
    waves.push_back (sineWave ("TubBells", 1024, -2));   // four periods per chunk
    const auto update = buildUpdate (buildImage (waves));
    NordFirmwareWaves::publish (NordFirmwareWaves::fromUpdateData (update.data(), update.size()));
    ASSERT_NE (NordFirmwareWaves::slot().load(), nullptr);

    for (const double rate : { 48000.0, 96000.0 })
    {
        for (const auto& o : { OscChoice { waveBank, 0, 0, true }, OscChoice { waveBank, 0, 5, true },
                               OscChoice { analogBank, 6, 2, true }, OscChoice { analogBank, 6, 4, true } })
        {
            NordSynthParams p;
            p.oscBank = o.bank;
            p.oscCategory = o.category;
            p.oscWave = o.wave;
            ASSERT_NE (firmwareWaveFor (p), nullptr);
            const auto x = playA3 (o, rate);
            ASSERT_TRUE (allFinite (x));
            EXPECT_GT (rms (x, x.size() / 2), 0.01);
            const double lag = 4.0 * rate / 220.0;
            EXPECT_GT (correlationAtLag (x, x.size() / 4, (size_t) (rate * 0.05), lag), 0.95) << o.bank << "/" << o.wave;
        }
    }

    // The same pitch: a shift of -2 steps its phase by a quarter and reads a slot 16 higher.
    NordSynthParams p;
    p.oscBank = waveBank;
    auto engine = preparedEngine (48000.0, p);
    const auto* set = NordFirmwareWaves::slot().load();
    const auto* plain = set->find ("Bell");
    const auto* shifted = set->find ("TubBells");
    NordSynthEngine::Voice a, b;
    float l = 0, r = 0;
    engine->renderWaveSample (a, *plain, 0.01, 0.0f, false, l, r);
    engine->renderWaveSample (b, *shifted, 0.01, 0.0f, false, l, r);
    EXPECT_EQ (b.waveIncrement, a.waveIncrement / 4);
    EXPECT_EQ (b.waveSlot, std::min (a.waveSlot + 16, 127));
}

TEST (NordSynthOscillators, WavetableBandsAreZeroMeanWithPeakOne)
{
    const auto& bank = NordWavetableBank::instance();
    for (int t = 0; t < NordWavetableBank::tableCount; ++t)
    {
        for (int b = 0; b < NordWavetableBank::bandCount; ++b)
        {
            const float* band = bank.band (t, b);
            double mean = 0.0;
            float peak = 0.0f;
            for (int i = 0; i < NordWavetableBank::tableSize; ++i)
            {
                mean += band[i];
                peak = std::max (peak, std::abs (band[i]));
            }
            EXPECT_NEAR (mean / NordWavetableBank::tableSize, 0.0, 1.0e-6) << t << "/" << b;
            EXPECT_EQ (peak, 1.0f) << t << "/" << b;
        }
    }

    struct Case { double increment; int band; };
    for (const auto c : { Case { 0.0, 0 }, Case { 0.45 / 300.0, 0 }, Case { 0.45 / 200.0, 1 }, Case { 0.45 / 20.0, 4 },
                          Case { 0.45 / 5.0, 6 }, Case { 0.2, 7 } })
        EXPECT_EQ (NordWavetableBank::bandFor (c.increment), c.band) << c.increment;

    // Reading interpolates linearly and wraps at the table's end.
    const float* band0 = bank.band (5, 0);
    EXPECT_FLOAT_EQ (bank.readSample (5, 0.25, 0.0), band0[512]);
    EXPECT_FLOAT_EQ (bank.readSample (5, 1.25, 0.0), band0[512]);
    EXPECT_NEAR (bank.readSample (5, (2047.5 / 2048.0), 0.0), 0.5f * (band0[2047] + band0[0]), 1.0e-6f);
}

//==============================================================================
NsmpDecodedSample impulseSample (int frames, int impulseAt, int loopStart = 0, int loopLength = 0)
{
    NsmpDecodedSample s;
    s.sampleRate = 48000.0;
    s.numChannels = 1;
    s.numFrames = frames;
    s.loopStart = loopStart;
    s.loopLength = loopLength;
    s.audio.setSize (1, frames);
    s.audio.clear();
    s.audio.setSample (0, impulseAt, 1.0f);
    return s;
}

TEST (NordSamplePlayer, KernelRowsAndTapPositions)
{
    for (int r = 0; r < NordSamplePlayer::kernelPhases; ++r)
    {
        double sum = 0.0;
        for (int i = 0; i < NordSamplePlayer::kernelTaps; ++i)
            sum += NordSamplePlayer::kernelRow (r)[i];
        ASSERT_NEAR (sum, 1.0, 1.0e-5) << r;
    }
    const float* row0 = NordSamplePlayer::kernelRow (0);
    EXPECT_EQ (std::max_element (row0, row0 + NordSamplePlayer::kernelTaps) - row0, 5);
    EXPECT_NEAR (NordSamplePlayer::kernelRow (128)[5], NordSamplePlayer::kernelRow (128)[6], 1.0e-6f);

    // Position 10.5 reads frames 5 … 16 with row 128.
    for (int j = 3; j <= 18; ++j)
    {
        const auto s = impulseSample (100, j);
        const float expected = j >= 5 && j <= 16 ? NordSamplePlayer::kernelRow (128)[j - 5] : 0.0f;
        EXPECT_FLOAT_EQ (NordSamplePlayer::readChannel (s, 0, 10.5, false, false), expected) << j;
    }
}

TEST (NordSamplePlayer, LoopsWrapReadsAndEdgesClamp)
{
    // Loop [100, 200): once looped, a read just after the loop start takes the frames before it from the loop's end.
    const auto s = impulseSample (200, 197, 100, 100);
    EXPECT_TRUE (NordSamplePlayer::isLooping (nullptr, s));
    EXPECT_FLOAT_EQ (NordSamplePlayer::readChannel (s, 0, 101.0, true, true), NordSamplePlayer::kernelRow (0)[1]);
    EXPECT_FLOAT_EQ (NordSamplePlayer::readChannel (s, 0, 101.0, true, false), 0.0f);
    // Past the loop's end the reads continue at its start.
    const auto t = impulseSample (200, 101, 100, 100);
    EXPECT_FLOAT_EQ (NordSamplePlayer::readChannel (t, 0, 197.0, true, true), NordSamplePlayer::kernelRow (0)[9]);

    // A loop reaching past the sample's end does not loop; reads outside clamp to the edge frames.
    EXPECT_FALSE (NordSamplePlayer::isLooping (nullptr, impulseSample (200, 0, 150, 60)));
    const auto edge = impulseSample (50, 0);
    EXPECT_NEAR (NordSamplePlayer::readChannel (edge, 0, 0.0, false, false),
                 NordSamplePlayer::kernelRow (0)[0] + NordSamplePlayer::kernelRow (0)[1] + NordSamplePlayer::kernelRow (0)[2]
                     + NordSamplePlayer::kernelRow (0)[3] + NordSamplePlayer::kernelRow (0)[4] + NordSamplePlayer::kernelRow (0)[5],
                 1.0e-6);
}

TEST (NordSamplePlayer, UnisonLayouts)
{
    NsmpUnisonMap none;
    uint8_t state = 0;
    struct Case { int unison; int count; };
    for (const auto c : { Case { 0, 1 }, Case { 1, 2 }, Case { 2, 2 }, Case { 3, 2 } })
    {
        const auto layout = smpuni::layoutOf (none, 60, c.unison, 0, state);
        ASSERT_EQ (layout.count, c.count) << c.unison;
        if (c.unison == 0)
        {
            EXPECT_FLOAT_EQ (layout.members[0].gain1, 1.3f);
            EXPECT_FLOAT_EQ (layout.members[0].gain2, 1.3f);
            continue;
        }
        const auto& plus = layout.members[c.count == 2 ? 0 : 1];
        const auto& minus = layout.members[c.count == 2 ? 1 : 2];
        const auto u = smpuni::defaultDetuneCents (c.unison, 60);
        EXPECT_FLOAT_EQ (plus.detuneCents, u);
        EXPECT_FLOAT_EQ (minus.detuneCents, -u);
        EXPECT_FLOAT_EQ (plus.gain1, 0.360555f);
        EXPECT_FLOAT_EQ (plus.gain2, 0.932738f);
        EXPECT_FLOAT_EQ (minus.gain1, 0.932738f);
        EXPECT_FLOAT_EQ (minus.gain2, 0.360555f);
    }
    // The default detune is wide on low keys and narrow on high ones.
    EXPECT_NEAR (smpuni::defaultDetuneCents (1, 0), 2560.0f * 25.0f / 16384.0f, 1.0e-5f);
    EXPECT_NEAR (smpuni::defaultDetuneCents (3, 127), 151.0f * 25.0f / 16384.0f, 1.0e-5f);
}

TEST (NordSamplePlayer, SampleVoicesPlayLoopAndEnd)
{
    auto bank = std::make_shared<NsmpBank>();
    bank->loaded = true;
    NsmpDecodedSample s;
    s.sampleRate = 48000.0;
    s.numChannels = 1;
    s.numFrames = 4800;
    s.rootKey = 57;
    s.audio.setSize (1, 4800);
    for (int i = 0; i < 4800; ++i)
        s.audio.setSample (0, i, (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / 48000.0));
    bank->samples.push_back (s);
    NsmpZoneDesc z;
    z.rootKey = 57;
    z.sampleIndex = 0;
    bank->zones.push_back (z);

    NordSynthParams p;
    p.oscBank = sampleBank;
    auto engine = preparedEngine (48000.0, p);
    engine->setSampleBank (bank);
    engine->noteOn (57, 1.0f, 1.0f);
    const auto once = render (*engine, 9600);
    EXPECT_GT (rms (once.left, 480, 4000), 0.05);
    EXPECT_EQ (engine->getActiveVoiceCount(), 0u);   // a sample without a loop ends
    const double lag = 8.0 * 48000.0 / 220.0;
    EXPECT_GT (correlationAtLag (once.left, 480, 2000, lag), 0.95);

    // A loop with gain factor 0.5 ends after 17 passes (0.5^17 < 1e-5).
    auto looped = std::make_shared<NsmpBank> (*bank);
    auto& ls = looped->samples[0];
    ls.loopStart = 4800 - 480;
    ls.loopLength = 480;
    ls.loopGain = 0.5f;
    engine->setSampleBank (looped);
    engine->noteOn (57, 1.0f, 1.0f);
    render (*engine, 4320 + 16 * 480 + 240);
    EXPECT_EQ (engine->getActiveVoiceCount(), 1u);
    render (*engine, 480);
    EXPECT_EQ (engine->getActiveVoiceCount(), 0u);

    // With shared modulation the sample vibrato bends the voice by about half a semitone each way at mid depth.
    ls.loopGain = 1.0f;
    p.sharedModulation = true;
    p.vibratoMode = 1;
    p.vibratoAmount = 25;
    engine->setParams (p);
    engine->setSampleBank (looped);
    engine->noteOn (57, 1.0f, 1.0f);
    render (*engine, 9600);
    double lowest = 1.0e9, highest = 0.0;
    for (int block = 0; block < 400; ++block)
    {
        render (*engine, 64);
        const auto ratio = engine->getVoice (0).samplePlay.ratio;
        lowest = std::min (lowest, ratio);
        highest = std::max (highest, ratio);
    }
    EXPECT_GT (highest / lowest, std::exp2 (0.8 / 12.0));
    EXPECT_LT (highest / lowest, std::exp2 (1.2 / 12.0));
}

/** A tone preset as a sample file stores it: present, its bytes at the given positions. */
NsmpStyPreset tonePreset (std::initializer_list<std::pair<int, int>> bytes)
{
    NsmpStyPreset preset;
    preset.present = true;
    for (const auto& [at, value] : bytes)
        preset.toneBytes[at] = (uint8_t) value;
    return preset;
}

TEST (NordSamplePlayer, ToneValuesFollowTheStoredBytesAlongTheKeyboard)
{
    // Without a preset, and with one whose bytes are all 0, a voice keeps the plain vibrato bend and nothing else.
    for (const auto& preset : { NsmpStyPreset(), tonePreset ({}) })
    {
        const auto t = smpdyn::toneValuesOf (preset, 60, 60, 48000.0);
        EXPECT_FLOAT_EQ (t.bend, 0.02949744f);
        EXPECT_EQ (t.level, 0.0f);
        EXPECT_EQ (t.releaseOffset, 0);
        EXPECT_EQ (t.attackKnob, 0);
        EXPECT_FALSE (t.brightness);
        EXPECT_EQ (t.slowRate, 0.0);
    }

    // Key-tracked triples: the middle value on middle C, toward the low value below it and the high one above it.
    struct Case
    {
        int key;
        std::initializer_list<std::pair<int, int>> bytes;
        float bend, level;
        int release, attack;
    };
    const Case cases[] = {
        { 60, { { 6, 1 }, { 13, 1 }, { 14, 0 }, { 15, 127 }, { 16, 127 } }, 127 * 0.00046821334f, 0.0f, 0, 0 },
        { 48, { { 6, 1 }, { 13, 1 }, { 14, 0 }, { 15, 127 }, { 16, 127 } }, 63 * 0.00046821334f, 0.0f, 0, 0 },
        { 60, { { 6, 1 }, { 13, 1 }, { 15, 127 }, { 10, 1 } }, -127 * 0.00046821334f, 0.0f, 0, 0 },
        { 60, { { 6, 1 } }, 0.0f, 0.0f, 0, 0 },   // a bend switch without its triple: no pitch depth
        { 60, { { 17, 1 }, { 18, 0 }, { 19, 64 }, { 20, 128 } }, 0.02949744f, 0.5f, 0, 0 },
        { 72, { { 17, 1 }, { 18, 0 }, { 19, 64 }, { 20, 128 } }, 0.02949744f, 0.75f, 0, 0 },
        { 48, { { 17, 1 }, { 18, 0 }, { 19, 64 }, { 20, 128 } }, 0.02949744f, 0.25f, 0, 0 },
        { 60, { { 79, 10 }, { 80, 4 }, { 81, 0 } }, 0.02949744f, 0.0f, -6, 0 },
        { 72, { { 79, 10 }, { 80, 4 }, { 81, 0 } }, 0.02949744f, 0.0f, -3, 0 },
        { 48, { { 79, 10 }, { 80, 4 }, { 81, 0 } }, 0.02949744f, 0.0f, 2, 0 },
        { 60, { { 88, 1 }, { 82, 64 }, { 83, 84 }, { 84, 64 } }, 0.02949744f, 0.0f, 0, 84 },
        { 60, { { 88, 1 }, { 83, 127 } }, 0.02949744f, 0.0f, 0, 127 },
        { 60, { { 88, 1 }, { 83, 0 } }, 0.02949744f, 0.0f, 0, 0 },
        { 60, { { 83, 84 } }, 0.02949744f, 0.0f, 0, 0 },   // attack bytes without their switch
    };
    for (const auto& c : cases)
    {
        const auto t = smpdyn::toneValuesOf (tonePreset (c.bytes), c.key, c.key, 48000.0);
        EXPECT_NEAR (t.bend, c.bend, 1.0e-7f) << c.key;
        EXPECT_FLOAT_EQ (t.level, c.level) << c.key;
        EXPECT_EQ (t.releaseOffset, c.release) << c.key;
        EXPECT_EQ (t.attackKnob, c.attack) << c.key;
    }

    // The slow random modulation, its depths and the brightness it drives.
    const auto slow = smpdyn::toneValuesOf (tonePreset ({ { 31, 1 }, { 32, 2 }, { 33, 100 }, { 34, 127 }, { 38, 127 } }),
                                            60, 60, 48000.0);
    EXPECT_DOUBLE_EQ (slow.slowRate, ((2 << 16) + 1937) / 4294967296.0 * 21701.171875 / 48000.0);
    EXPECT_FLOAT_EQ (slow.slowAmount, 100 * 0.000113869595f);
    EXPECT_FLOAT_EQ (slow.depthA, 0.1f);
    EXPECT_FLOAT_EQ (slow.depthB, 1.0f);
    EXPECT_TRUE (slow.brightness);
    EXPECT_GT (slow.lowpass, 0.95f);   // middle C at 43402 Hz: a pole close to 1

    // A lowpass above 19531 Hz is no lowpass at all.
    EXPECT_EQ (smpdyn::toneValuesOf (tonePreset ({ { 21, 1 }, { 22, 127 }, { 23, 127 }, { 24, 127 } }), 123, 123, 48000.0).lowpass, 0.0f);
    // Byte 8 switches the rate spread on and scales the drift; byte 9 sets both spreads.
    const auto spread = smpdyn::toneValuesOf (tonePreset ({ { 8, 128 }, { 9, 127 } }), 60, 60, 48000.0);
    EXPECT_FLOAT_EQ (spread.rateSpread, 127.0f / 2048.0f);
    EXPECT_FLOAT_EQ (spread.depthSpread, 0.5f);
    EXPECT_FLOAT_EQ (spread.driftScale, 0.5f);
}

TEST (NordSamplePlayer, ATonePresetShapesTheSampleVoice)
{
    const auto bankWith = [] (const NsmpStyPreset& style)
    {
        auto bank = std::make_shared<NsmpBank>();
        bank->loaded = true;
        NsmpDecodedSample s;
        s.sampleRate = 48000.0;
        s.numChannels = 1;
        s.numFrames = 4800;
        s.rootKey = 60;
        s.loopStart = 0;
        s.loopLength = 4800;
        s.audio.setSize (1, 4800);
        for (int i = 0; i < 4800; ++i)
            s.audio.setSample (0, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 10.0 * i / 4800.0));
        bank->samples.push_back (s);
        NsmpZoneDesc z;
        z.rootKey = 60;
        z.sampleIndex = 0;
        bank->zones.push_back (z);
        bank->style = style;
        return std::shared_ptr<const NsmpBank> (bank);
    };

    NordSynthParams p;
    p.oscBank = sampleBank;
    p.sharedModulation = true;
    p.vibratoMode = 1;
    p.vibratoAmount = 25;

    // The release moves along the knob's table by the preset's offset at the played key.
    {
        auto engine = preparedEngine (48000.0, p);
        engine->setSampleBank (bankWith (tonePreset ({ { 79, 10 }, { 80, 4 }, { 81, 0 } })));
        engine->noteOn (60, 1.0f, 1.0f);
        const auto& table = fw::kSynDecayReleaseSec;
        const auto plain = (int) (std::lower_bound (table.begin(), table.end(), p.ampRelease) - table.begin());
        const double release = std::clamp ((double) table[(size_t) std::clamp (plain - 6, 0, 127)], 0.003, 45.0);
        EXPECT_FLOAT_EQ (engine->getVoice (0).ampEnv.releaseCoefficient, (float) std::exp (-4.605 / (release * 48000.0)));
    }

    // The tone level lets the sample vibrato move the voice's level; without a preset only its pitch moves.
    const auto levelSwing = [&] (const NsmpStyPreset& style)
    {
        auto engine = preparedEngine (48000.0, p);
        engine->setSampleBank (bankWith (style));
        engine->noteOn (60, 1.0f, 1.0f);
        render (*engine, 48000);
        double low = 1.0e9, high = 0.0;
        for (int window = 0; window < 40; ++window)
        {
            const auto r = rms (render (*engine, 480).left);
            low = std::min (low, r);
            high = std::max (high, r);
        }
        return high / std::max (low, 1.0e-9);
    };
    EXPECT_LT (levelSwing (NsmpStyPreset()), 1.1);
    EXPECT_GT (levelSwing (tonePreset ({ { 17, 1 }, { 18, 127 }, { 19, 127 }, { 20, 127 } })), 2.0);
}

} // namespace belvarion::nord::synth_oscillator_tests
