// The continuous pad rendered from a sample bank: lengths, seam, voices, levels; and Nord pad files played by
// the real continuous pad, one shared by every letter and one for a letter of its own.

#include "nord/formats/NsmpPadSource.h"
#include "tests/nord/formats/SampleTestSupport.h"
#include "tests/pads/PadTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <cmath>

using namespace belvarion::nord;
using namespace belvarion::test::nsmp;

namespace
{
    /** A bank built in memory: one zone per (key range, sample) with the given frames (mono). */
    struct BankBuilder
    {
        NsmpBank bank;

        BankBuilder() { bank.loaded = true; }

        BankBuilder& add (int low, int high, int root, std::vector<float> frames, bool fixedPitch = false,
                          int loopStart = 0, int loopLength = 0, double rate = 48000.0)
        {
            NsmpDecodedSample s;
            s.sampleId = (uint32_t) bank.samples.size() + 1;
            s.rootKey = root;
            s.sampleRate = rate;
            s.numChannels = 1;
            s.numFrames = (int32_t) frames.size();
            s.loopStart = loopStart;
            s.loopLength = loopLength;
            s.audio.setSize (1, (int) frames.size());
            std::copy (frames.begin(), frames.end(), s.audio.getWritePointer (0));

            NsmpZoneDesc z;
            z.rootKey = root;
            z.keyLow = low;
            z.keyHigh = high;
            z.fixedPitch = fixedPitch ? 1 : 0;
            z.sampleId = s.sampleId;
            z.sampleIndex = (int32_t) bank.samples.size();
            bank.samples.push_back (std::move (s));
            bank.zones.push_back (z);
            return *this;
        }
    };

    std::vector<float> steadyFrames (size_t frames, float value) { return std::vector<float> (frames, value); }

    int loudestFrame (const juce::AudioBuffer<float>& b)
    {
        int at = 0;

        for (int i = 1; i < b.getNumSamples(); ++i)
            if (std::abs (b.getSample (0, i)) > std::abs (b.getSample (0, at)))
                at = i;

        return at;
    }
}

TEST (SamplePadRender, RefusalsLeaveTheBufferAlone)
{
    BankBuilder b;
    b.add (0, 127, 60, steadyFrames (1000, 0.1f));

    juce::AudioBuffer<float> out (1, 10);
    out.clear();
    out.setSample (0, 3, 7.0f);

    EXPECT_FALSE (b.bank.renderContinuousPadBuffer (out, 48000.0, 0.5, 60));
    EXPECT_FALSE (b.bank.renderContinuousPadBuffer (out, 7999.0, 8.0, 60));
    EXPECT_FALSE (b.bank.renderContinuousPadBuffer (out, std::nan (""), 8.0, 60));
    EXPECT_FALSE (b.bank.renderContinuousPadBuffer (out, 48000.0, 1.0e9, 60));
    EXPECT_FALSE (b.bank.renderContinuousPadBuffer (out, 48000.0, 8.0, 60, [] { return true; }));

    NsmpBank notDecoded;
    ASSERT_TRUE (loadSample (notDecoded, currentFile ({ monoStream (1, 60) }, mapZoneTable ({ zone (60, 0, 127, 1) })), false));
    EXPECT_FALSE (notDecoded.renderContinuousPadBuffer (out, 48000.0, 8.0, 60));

    BankBuilder tooShort;
    tooShort.add (0, 127, 60, steadyFrames (15, 0.1f));
    EXPECT_FALSE (tooShort.bank.renderContinuousPadBuffer (out, 48000.0, 8.0, 60));

    BankBuilder unresolved;
    unresolved.add (0, 127, 60, steadyFrames (1000, 0.1f));
    unresolved.bank.zones[0].sampleIndex = -1;
    EXPECT_FALSE (unresolved.bank.renderContinuousPadBuffer (out, 48000.0, 8.0, 60));

    EXPECT_EQ (out.getNumChannels(), 1);
    EXPECT_EQ (out.getNumSamples(), 10);
    EXPECT_EQ (out.getSample (0, 3), 7.0f);
}

TEST (SamplePadRender, LengthsAndTheSeamsCrossfade)
{
    struct Case
    {
        double rate, seconds;
        int frames, fade;
    };

    // A steady signal makes the equal-power fold visible: sin + cos peaks in the middle of the fade.
    for (const auto& c : { Case { 48000.0, 8.0, 384000, 72000 }, { 8000.0, 1.0, 8000, 2666 } })
    {
        BankBuilder b;
        b.add (0, 127, 60, steadyFrames (5000, 0.25f));
        juce::AudioBuffer<float> out;
        ASSERT_TRUE (b.bank.renderContinuousPadBuffer (out, c.rate, c.seconds, 60));
        EXPECT_EQ (out.getNumChannels(), 2);
        EXPECT_EQ (out.getNumSamples(), c.frames);
        // The sum is flat near its top: the loudest frame lies within a small share of the fade of its middle.
        EXPECT_NEAR (loudestFrame (out), c.fade / 2, c.fade / 200 + 2);
        EXPECT_NEAR (out.getMagnitude (0, 0, c.frames), 0.5f, 1.0e-6f);

        // Outside the fade the level is the steady one, 1 / sqrt 2 of the fade's peak; frame 0 takes it whole.
        const auto steady = 0.5f / std::sqrt (2.0f);
        EXPECT_NEAR (out.getSample (0, c.fade), steady, 1.0e-4f);
        EXPECT_NEAR (out.getSample (0, c.frames - 1), steady, 1.0e-4f);
        EXPECT_NEAR (out.getSample (0, 0), steady, 1.0e-4f);
    }
}

TEST (SamplePadRender, TheLastFrameRunsIntoTheFirst)
{
    // A sine with a loop of whole periods: every step of the rendering is small, the seam's too.
    std::vector<float> sine (48000);

    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 0.3f * (float) std::sin (6.283185307179586 * 220.0 * (double) i / 48000.0);

    BankBuilder b;
    b.add (0, 127, 57, sine, false, 2400, 45600);
    juce::AudioBuffer<float> out;
    ASSERT_TRUE (b.bank.renderContinuousPadBuffer (out, 48000.0, 3.0, 57));
    const auto n = out.getNumSamples();

    for (int c = 0; c < 2; ++c)
    {
        float largest = 0.0f;

        for (int i = 1; i < n; ++i)
            largest = std::max (largest, std::abs (out.getSample (c, i) - out.getSample (c, i - 1)));

        EXPECT_LE (std::abs (out.getSample (c, 0) - out.getSample (c, n - 1)), largest * 1.05f) << c;
        EXPECT_GT (largest, 0.0f);
    }
}

TEST (SamplePadRender, FiveVoicesAroundTheRootAndTheirPanning)
{
    // One steady sample per key, each a power of ten: the mix tells which keys the voices took.
    auto render = [] (int rootNote, const std::vector<std::pair<int, float>>& keys)
    {
        BankBuilder b;

        for (const auto& [key, value] : keys)
            b.add (key, key, key, steadyFrames (4000, value));

        juce::AudioBuffer<float> out;
        EXPECT_TRUE (b.bank.renderContinuousPadBuffer (out, 8000.0, 2.0, rootNote));
        return out;
    };

    const auto out = render (120, { { 108, 1.0f }, { 115, 10.0f }, { 120, 100.0f }, { 127, 1000.0f } });
    const double levels[5] = { 0.34, 0.26, 0.38, 0.24, 0.20 };
    const double lefts[5] = { 0.78, 0.55, 0.71, 0.84, 0.60 };
    const double rights[5] = { 0.62, 0.83, 0.71, 0.54, 0.80 };
    const double values[5] = { 1.0, 10.0, 100.0, 1000.0, 1000.0 };   // keys 108, 115, 120, 127, 127
    double left = 0.0, right = 0.0;

    for (int v = 0; v < 5; ++v)
    {
        left += levels[v] * lefts[v] * values[v];
        right += levels[v] * rights[v] * values[v];
    }

    const auto at = out.getNumSamples() - 1;
    EXPECT_NEAR (out.getSample (1, at) / out.getSample (0, at), right / left, 1.0e-5);

    // The peak of the louder side is 0.5, the mono sample feeding both through the voices' gains.
    EXPECT_NEAR (std::max (out.getMagnitude (0, 0, out.getNumSamples()), out.getMagnitude (1, 0, out.getNumSamples())), 0.5f, 1.0e-6f);

    // A key without a zone of its own takes the nearest: root 60 plays the zones at 48 and 72 only.
    const auto nearest = render (60, { { 48, 1.0f }, { 72, 1000.0f } });
    const double nearestLeft = 0.34 * 0.78 * 1 + 0.26 * 0.55 * 1 + 0.38 * 0.71 * 1 + 0.24 * 0.84 * 1000 + 0.20 * 0.60 * 1000;
    const double nearestRight = 0.34 * 0.62 * 1 + 0.26 * 0.83 * 1 + 0.38 * 0.71 * 1 + 0.24 * 0.54 * 1000 + 0.20 * 0.80 * 1000;
    EXPECT_NEAR (nearest.getSample (1, 10000) / nearest.getSample (0, 10000), nearestRight / nearestLeft, 1.0e-5);
}

TEST (SamplePadRender, ShortLoopsAreNotLoopedAndTheReadCyclesInTheWindow)
{
    // 1000 frames: the last 12 loud, the rest steady. A loop of 12 is unusable: the read cycles in
    // [250, 800) and never reaches the loud end. A loop of 16 is used and plays the loud end for ever.
    std::vector<float> frames (1000, 0.01f);
    std::fill (frames.end() - 12, frames.end(), 0.9f);

    for (const auto& [loopLength, steady] : { std::pair<int, bool> { 12, true }, { 16, false } })
    {
        BankBuilder b;
        b.add (0, 127, 60, frames, true, 1000 - loopLength, loopLength);
        juce::AudioBuffer<float> out;
        ASSERT_TRUE (b.bank.renderContinuousPadBuffer (out, 48000.0, 2.0, 60));

        const auto fade = 32000;
        float low = 1.0f, high = 0.0f;

        for (int i = fade; i < out.getNumSamples(); ++i)
        {
            low = std::min (low, out.getSample (0, i));
            high = std::max (high, out.getSample (0, i));
        }

        if (steady)
            EXPECT_NEAR (high, low, 1.0e-5f) << loopLength;
        else
            EXPECT_GT (high - low, 0.05f) << loopLength;
    }
}

TEST (SamplePadRender, RecordedGainsWeightTheVoicesAndSilenceStaysUnscaled)
{
    BankBuilder silent;
    silent.add (0, 127, 60, steadyFrames (2000, 0.0f));
    juce::AudioBuffer<float> out;
    ASSERT_TRUE (silent.bank.renderContinuousPadBuffer (out, 8000.0, 1.0, 60));
    EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);

    // Two zones, the upper with a recorded gain four times the default 0.5: the balance of the mix moves.
    BankBuilder b;
    b.add (0, 64, 60, steadyFrames (2000, 0.1f));
    b.add (65, 127, 72, steadyFrames (2000, 0.1f));
    b.bank.keyGainValid = true;
    b.bank.keyGain.fill (1 << 22);
    auto& upper = b.bank.samples[1];
    upper.hasRecordedGain = true;
    upper.gainMantissa = 1 << 22;     // b = 2^22 (even, below the cap)
    upper.gainExponent = 8;           // 2^22 x 2^-15 / 64 = 2
    EXPECT_FLOAT_EQ (b.bank.getRecordingGain (upper, 72), 2.0f);
    ASSERT_TRUE (b.bank.renderContinuousPadBuffer (out, 8000.0, 2.0, 60));

    // Root 60: voices at 48, 55, 60 (gain 0.5) and 67, 72 (gain 2).
    const double left = 0.5 * (0.34 * 0.78 + 0.26 * 0.55 + 0.38 * 0.71) + 2.0 * (0.24 * 0.84 + 0.20 * 0.60);
    const double right = 0.5 * (0.34 * 0.62 + 0.26 * 0.83 + 0.38 * 0.71) + 2.0 * (0.24 * 0.54 + 0.20 * 0.80);
    EXPECT_NEAR (out.getSample (1, 15000) / out.getSample (0, 15000), right / left, 1.0e-5);
}

//==============================================================================
namespace
{
    /** A Nord sample file of one long mono sine at `hz` (44.1 kHz), played at its own pitch on every key. */
    Bytes sinePadFile (double hz, const std::string& name)
    {
        Stream s;
        s.id = 1;
        s.rootKey = 60;
        s.left = testSignal (88200, hz / 44100.0, 3000.0);
        s.valuesPerBlock = 4000;
        NsmpZoneRecord z = zone (60, 0, 127, 1);
        z.fixedOrP = 1;
        return currentFile ({ s }, mapZoneTable ({ z }), 20, 400, name);
    }
}

TEST (SamplePadRender, NordPadFilesPlayThroughTheContinuousPad)
{
    using namespace belvarion::test::pads;
    const auto managed = belvarion::test::freshFolder ("nord-pads");
    const auto folder = managed.getChildFile ("Libraries").getChildFile ("Pads");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (writeBytes (folder.getChildFile ("pad.nsmp4"), sinePadFile (500.0, "Shared Pad")));
    ASSERT_TRUE (writeBytes (folder.getChildFile ("pad_C.nsmp4"), sinePadFile (300.0, "C Pad")));
    ASSERT_TRUE (PadProcessor::isCompletePadFolder (folder));

    belvarion::pads::PadServices services;
    services.managedDataFolder = [managed] { return managed; };
    services.loadNordSampleFile = loadNordSamplePadSource;
    PadProcessor::setServices (services);

    constexpr int blockSize = 256;
    PadProcessor p;
    p.prepareToPlay (48000.0, blockSize);

    struct Case
    {
        int key;
        double hz;
    };

    // C from its own file, D from the shared one.
    for (const auto& c : { Case { 0, 300.0 }, { 2, 500.0 } })
    {
        selectKey (p, c.key);
        ASSERT_TRUE (processUntil (p, blockSize, [&] { return PadProcessorInspector::playingKey (p) == c.key; }, 60000)) << c.key;

        // Past the 1.6 s crossfade from the previous key.
        render (p, (int) (2.0 * 48000 / blockSize), blockSize);
        const auto out = render (p, (int) (1.0 * 48000 / blockSize), blockSize);
        EXPECT_TRUE (allFinite (out));
        EXPECT_GT (rmsOf (out, 0), 0.05f) << c.key;
        EXPECT_NEAR (zeroCrossingFrequency (out, 0, 48000.0), c.hz, 2.0) << c.key;
    }

    // A file that is not a sample bank is no pad.
    const auto bad = folder.getChildFile ("pad_E.nsmp4");
    ASSERT_TRUE (bad.replaceWithText ("not a sample"));
    EXPECT_EQ (loadNordSamplePadSource (bad), nullptr);

    const auto source = loadNordSamplePadSource (folder.getChildFile ("pad_C.nsmp4"));
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (source->getDisplayName(), juce::String ("C Pad"));
    EXPECT_EQ (loadNordSamplePadSource (folder.getChildFile ("pad_C.nsmp4")), source);   // decoded once

    PadProcessor::setServices ({});
}
