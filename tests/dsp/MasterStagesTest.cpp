// The master's tone stages checked against references built here from the stage tables: the auto-EQ's four
// sections, the punch stage's side path and shelves, their crossfades and the punch make-up.

#include "tests/dsp/MasterTestSupport.h"

#include <gtest/gtest.h>

using fxtest::StereoSignal;

namespace
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    using Filter = juce::dsp::IIR::Filter<float>;
    // The reference filters and the processors under test must share this rate, or their
    // coefficients would differ.
    constexpr double fs = 48000.0;
    constexpr int latency = 144;

    std::vector<Coefficients::Ptr> autoEqTable()
    {
        // Gains are passed as linear factors, 10^(dB / 20): 10^(1.5 / 20) = 1.1885.
        return { Coefficients::makeLowShelf (fs, 110.0, 0.7f, 1.1885022f),    // +1.5 dB
                 Coefficients::makePeakFilter (fs, 450.0, 1.0f, 0.84139514f), // -1.5 dB
                 Coefficients::makePeakFilter (fs, 3000.0, 1.2f, 0.8912509f), // -1 dB
                 Coefficients::makeHighShelf (fs, 11000.0, 0.7f, 1.2589254f) }; // +2 dB
    }

    /** The auto-EQ alone, from a clean state, on one channel. */
    std::vector<float> referenceAutoEq (const std::vector<float>& in)
    {
        // New filters start with zero state, matching a stage that has just been prepared or
        // reset.
        std::vector<Filter> sections;

        for (auto& c : autoEqTable())
            sections.emplace_back (c);

        // Each section runs over the whole signal before the next one starts. As no section feeds
        // back into an earlier one, this equals passing every sample through all four in turn.
        std::vector<float> out = in;

        for (auto& s : sections)
            for (auto& x : out)
                x = s.processSample (x);

        return out;
    }

    // Rational approximation of tanh, used here because std::tanh would differ slightly. At x = 1
    // it gives 152839 / 200683 = 0.7616. The numerator has the higher degree, so for large x it
    // grows without bound, and callers have to limit x first.
    float rationalTanh (float x)
    {
        const float x2 = x * x, x4 = x2 * x2, x6 = x4 * x2;
        return x * (135135.0f + 17325.0f * x2 + 378.0f * x4 + x6) / (135135.0f + 62370.0f * x2 + 3150.0f * x4 + 28.0f * x6);
    }

    /** The punch stage at full mix, without its make-up, from a clean state. */
    StereoSignal referencePunch (const StereoSignal& in)
    {
        // One compressor serves both channels although they run one after the other: its envelope
        // is kept per channel, so the left signal does not affect the right one.
        juce::dsp::Compressor<float> compressor;
        compressor.prepare ({ fs, 8192, 2 });
        compressor.setThreshold (-21.0f);
        compressor.setRatio (3.5f);
        compressor.setAttack (12.0f);
        compressor.setRelease (140.0f);

        StereoSignal out = in;

        for (int ch = 0; ch < 2; ++ch)
        {
            // Declared inside the loop so that each channel starts with its own clean filter
            // state.
            Filter highPass (Coefficients::makeHighPass (fs, 130.0));
            Filter lowShelf (Coefficients::makeLowShelf (fs, 90.0, 0.7f, 1.4125376f)); // +3 dB
            Filter peak (Coefficients::makePeakFilter (fs, 320.0, 1.2f, 0.7943282f));  // -2 dB
            const auto& x = ch == 0 ? in.left : in.right;
            auto& y = ch == 0 ? out.left : out.right;

            for (size_t i = 0; i < x.size(); ++i)
            {
                // The high-pass comes first, so deep bass does not drive the compressor.
                const float side = compressor.processSample (ch, highPass.processSample (x[i]));
                // The side path is added to the dry signal. The limit of 5 keeps the approximation
                // close to 1, so the path adds at most about 0.45.
                const float t = x[i] + 0.45f * rationalTanh (juce::jlimit (-5.0f, 5.0f, 1.95f * side));
                // The shelf and the peak filter shape the sum, dry part included, not just the
                // side path.
                y[i] = peak.processSample (lowShelf.processSample (t));
            }
        }

        return out;
    }
}

TEST (MasterStages, AutoEqMatchesItsTableAtFullMix)
{
    MasterProcessor master;
    // Enabled before prepareToPlay, so the stage is at full mix from sample 0 without a crossfade.
    master.setAutoEq (true);
    master.prepareToPlay (fs, 512);

    // The low amplitude keeps the limiter idle, which leaves the equaliser as the only difference
    // from a pure delay.
    const auto in = fxtest::stereoNoise (8192, 0.1f, 31);
    const auto out = fxtest::renderMaster (master, in, 512);
    const auto expected = referenceAutoEq (in.left);

    for (int i = 0; i + latency < 8192; ++i)
        ASSERT_NEAR (out.left[(size_t) (i + latency)], expected[(size_t) i], 2.0e-6f) << i;

    // The tonal balance it promises, measured on sines: lows +1.5 dB, 450 Hz about -1.6 dB, the top near +2 dB.
    struct Probe { double hz; double minDb; double maxDb; };

    for (const auto& probe : { Probe { 40.0, 1.2, 1.6 }, Probe { 450.0, -1.9, -1.3 }, Probe { 3000.0, -1.3, -0.6 }, Probe { 18000.0, 1.6, 2.1 } })
    {
        // A new processor for every probe, so no tone rings on into the next measurement.
        MasterProcessor m;
        m.setAutoEq (true);
        m.prepareToPlay (fs, 4800);
        const auto tone = fxtest::sine (48000, probe.hz, fs, 0.1f);
        const auto toneOut = fxtest::renderMaster (m, { tone, tone }, 4800);
        // The second half of one second is measured, when the filters have settled. The 144-sample
        // delay does not matter, since the RMS of a steady sine is independent of its phase here.
        const double gainDb = fxtest::toDb (fxtest::rms (toneOut.left, 24000) / fxtest::rms (tone, 24000));
        EXPECT_GT (gainDb, probe.minDb) << probe.hz;
        EXPECT_LT (gainDb, probe.maxDb) << probe.hz;
    }
}

TEST (MasterStages, AutoEqCrossfadesIn480SamplesAt48k)
{
    MasterProcessor master;
    master.prepareToPlay (fs, 256);

    // Must be a multiple of the block length, because the callback sees only block starts: 2048 =
    // 8 x 256. Any other value would never match and the stage would stay off.
    const int switchAt = 2048;
    const auto in = fxtest::stereoNoise (6000, 0.1f, 32);
    const auto out = fxtest::renderMaster (master, in, 256, [&] (int start) { if (start == switchAt) master.setAutoEq (true); });

    // The stage was skipped and reset before the switch; from it on, dry + (wet - dry) * m with m rising over
    // 480 samples.
    const std::vector<float> tail (in.left.begin() + switchAt, in.left.end());
    // The reference also starts at the switch, since the stage has no memory of the samples before
    // it.
    const auto wet = referenceAutoEq (tail);

    for (int i = 0; i < 2000; ++i)
    {
        const float dry = tail[(size_t) i];
        // The first sample after the switch already has 1 / 480 of the effect. At i = 239 the mix
        // is 0.5, halfway between dry and wet, and from i = 479 on it is 1.
        const float m = std::min (1.0f, (float) (i + 1) / 480.0f);
        ASSERT_NEAR (out.left[(size_t) (switchAt + i + latency)], dry + (wet[(size_t) i] - dry) * m, 2.0e-6f) << i;
    }

    // Before the switch the stage must be skipped altogether, so the delayed input is expected bit
    // for bit.
    for (int i = 0; i < switchAt - latency; ++i)
        ASSERT_EQ (out.left[(size_t) (i + latency)], in.left[(size_t) i]);
}

TEST (MasterStages, PunchAtFullMixAddsTheSaturatedSidePathAndOneDecibel)
{
    MasterProcessor master;
    master.setPunch (true);
    master.prepareToPlay (fs, 512);

    const auto in = fxtest::stereoNoise (8192, 0.12f, 33);
    const auto out = fxtest::renderMaster (master, in, 512);
    const auto expected = referencePunch (in);

    for (int i = 0; i + latency < 8192; ++i)
    {
        // The reference leaves out the make-up, so it is applied here: 10^(1 / 20) = 1.1220.
        ASSERT_NEAR (out.left[(size_t) (i + latency)], expected.left[(size_t) i] * 1.1220185f, 3.0e-6f) << i;
        ASSERT_NEAR (out.right[(size_t) (i + latency)], expected.right[(size_t) i] * 1.1220185f, 3.0e-6f) << i;
    }
}

TEST (MasterStages, PunchAndItsMakeUpCrossfadeIn240SamplesAt48k)
{
    MasterProcessor master;
    master.prepareToPlay (fs, 256);

    // A block start again, 4 x 256, so that the callback meets it.
    const int switchAt = 1024;
    const auto in = fxtest::stereoNoise (4096, 0.12f, 34);
    const auto out = fxtest::renderMaster (master, in, 256, [&] (int start) { if (start == switchAt) master.setPunch (true); });

    StereoSignal tail { { in.left.begin() + switchAt, in.left.end() }, { in.right.begin() + switchAt, in.right.end() } };
    const auto wet = referencePunch (tail);

    for (int i = 0; i < 1500; ++i)
    {
        const float ramp = std::min (1.0f, (float) (i + 1) / 240.0f); // mix and make-up (dB) share the 5 ms
        const float dry = tail.left[(size_t) i];
        // The make-up rises linearly in dB, not in gain: at i = 119 the ramp is 0.5 and the factor
        // 10^(0.5 / 20) = 1.0593, where a linear gain ramp would give 1.0610.
        const float expected = (dry + (wet.left[(size_t) i] - dry) * ramp) * std::pow (10.0f, ramp / 20.0f);
        ASSERT_NEAR (out.left[(size_t) (switchAt + i + latency)], expected, 3.0e-6f) << i;
    }

    // Switching off crossfades back to the untouched signal over the same 5 ms.
    MasterProcessor back;
    back.setPunch (true);
    back.prepareToPlay (fs, 256);
    const auto offOut = fxtest::renderMaster (back, in, 256, [&] (int start) { if (start == switchAt) back.setPunch (false); });

    // Begins where the fade ends, 1024 + 240 = 1264. Exact equality demands that both the stage
    // and its make-up are gone, not merely small.
    for (int i = switchAt + 240; i + latency < 4096; ++i)
        ASSERT_EQ (offOut.left[(size_t) (i + latency)], in.left[(size_t) i]) << i;
}

TEST (MasterStages, LongBlocksAreProcessedInChunksWithoutSeams)
{
    // Both processors must be set up alike, since their outputs are compared without a tolerance.
    auto make = []
    {
        auto m = std::make_unique<MasterProcessor>();
        m->setAutoEq (true);
        m->setPunch (true);
        m->prepareToPlay (fs, 512);
        return m;
    };

    auto whole = make();
    auto split = make();
    const auto in = fxtest::stereoNoise (20000, 0.2f, 35);

    // The chunks are 8192 + 8192 + 3616 samples, though only 512 were announced. State lost or
    // repeated at a chunk edge would show as a difference from the 500-sample blocks.
    const auto a = fxtest::renderMaster (*whole, in, 20000); // three chunks of the 8192-sample scratch
    const auto b = fxtest::renderMaster (*split, in, 500);
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
}
