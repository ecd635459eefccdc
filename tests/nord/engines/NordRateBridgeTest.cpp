/*
 * Feeds impulses, constants, sines and silence through a bridge that converts host frames to an
 * engine rate, runs a stage there and converts the result back. process does both conversions
 * around the stage, while processOutput does only the second and pulls engine frames from its
 * callback. Both keep history from call to call, so output belongs to input given some frames
 * earlier, and prepare comes first to set the rate pair. Delay, gain and stage calls are measured
 * from outside and compared with what the getters report.
 */
#include "nord/engines/NordRateBridge.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace belvarion::nord
{
namespace
{
// Copies its input, so any change in the signal comes from the bridge. The count tells how many
// engine frames were run.
struct IdentityStage
{
    int calls = 0;
    void operator() (float inL, float inR, float& outL, float& outR)
    {
        ++calls;
        outL = inL;
        outR = inR;
    }
};

// The right channel is fed the negated left and must come back as its exact negative, so swapped,
// mixed or unequally treated channels fail here. Only the left needs returning after that.
std::vector<float> bridgeRunLeft (NordRateBridge& bridge, const std::vector<float>& input)
{
    std::vector<float> out (input.size());
    IdentityStage stage;
    for (size_t n = 0; n < input.size(); ++n)
    {
        float r = 0.0f;
        bridge.process (input[n], -input[n], out[n], r, stage);
        EXPECT_EQ (r, -out[n]);
    }
    return out;
}

} // namespace

// The ratio is host rate over engine rate, so engine frames lie about 0.553 host frames apart. A
// bridge that has only been constructed has no kernel table yet.
TEST (NordRateBridge, ConstructedValuesAreThoseOf48kHzAgainstTheEngineRate)
{
    NordRateBridge b;
    EXPECT_NEAR (b.getRatio(), 0.5529655296552966, 1.0e-15);
    EXPECT_EQ (b.getHalfWidth(), 8.0);
    EXPECT_EQ (b.getOutputDelay(), 17.0);
    EXPECT_EQ (b.getDirectDelay(), 9.0);
    EXPECT_EQ (b.getTableStep(), 256.0);
    EXPECT_EQ (b.getInputGain(), 1.0f);
    EXPECT_NEAR (b.getOutputGain(), 0.5529655f, 1.0e-7f);
    EXPECT_EQ (b.getKernel(), nullptr);
}

// Each entry holds a value and the slope to the next one, with 256 entries per unit of t. That
// puts the zero at t = 10/9 on 256 * 10 / 9 = 284.44.
TEST (NordRateBridge, SharedKernelMatchesTheKaiserSinc)
{
    const auto& k = NordRateBridge::sharedKernel();
    EXPECT_FLOAT_EQ (k.table[0].value, 0.9f);
    // A zero of sinc(0.9 t) lies at t = 10/9: entry 284.44.
    EXPECT_NEAR (k.table[284].value, 0.0f, 2.0e-3f);
    // The half-width of 8 ends at entry 8 * 256 = 2048; from there on the table must be exactly
    // zero.
    for (int i = 2048; i < NordRateBridge::kKernelEntries; ++i)
        EXPECT_EQ (k.table[(size_t) i].value, 0.0f);
    for (int i = 0; i < 2047; ++i)
        EXPECT_NEAR (k.table[(size_t) i].value + k.table[(size_t) i].slope, k.table[(size_t) i + 1].value, 1.0e-6f);
    EXPECT_NEAR (k.table[2047].value, 0.0f, 1.0e-3f);
}

TEST (NordRateBridge, At48kHzAnImpulseComesOutCentred17SamplesLaterAndConstantsWithUnitGain)
{
    NordRateBridge b;
    b.prepare (48000.0, kNordEngineRate);
    EXPECT_FALSE (b.isBypassed());
    EXPECT_EQ (b.getOutputDelay(), 17.0);

    std::vector<float> impulse (64, 0.0f);
    impulse[5] = 1.0f;
    const auto out = bridgeRunLeft (b, impulse);
    size_t peak = 0;
    for (size_t n = 0; n < out.size(); ++n)
        if (std::abs (out[n]) > std::abs (out[peak]))
            peak = n;
    // Centred: a band-limited impulse, symmetric about the 17-sample delay, whose area is the unit gain.
    EXPECT_EQ (peak, 5u + 17u);
    EXPECT_NEAR (out[peak - 1], out[peak + 1], 0.02f);
    EXPECT_NEAR (out[peak - 3], out[peak + 3], 0.02f);
    double area = 0.0;
    for (const float v : out)
        area += v;
    EXPECT_NEAR (area, 1.0, 0.01);

    b.prepare (48000.0, kNordEngineRate);
    const auto dc = bridgeRunLeft (b, std::vector<float> (400, 0.5f));
    // The first 200 frames are skipped because the constant starts abruptly and the kernel needs
    // time to fill.
    for (size_t n = 200; n < dc.size(); ++n)
        EXPECT_NEAR (dc[n], 0.5f, 0.5f * 0.003f) << n;
}

// The delay is measured as the impulse response's centre of gravity, moment / area, less the input
// position 10. Unlike the peak's index, this can resolve a fraction such as 18.80, which is 17
// stretched by the kernel scale: 17 / 0.904215.
TEST (NordRateBridge, LatencyIsTheOutputDelayAtEveryRatePair)
{
    struct Case
    {
        double host, engine, latency;
    };
    const Case cases[] = {
        { 44100.0, kNordEngineRate, 17.0 },
        { 48000.0, kNordEngineRate, 17.0 },
        { 48000.0, kNordVoiceRate, 18.80 },
        { 96000.0, kNordEngineRate, 18.80 },
    };

    for (const auto& c : cases)
    {
        NordRateBridge b;
        b.prepare (c.host, c.engine);
        EXPECT_NEAR (b.getOutputDelay(), c.latency, 0.01);
        std::vector<float> impulse (96, 0.0f);
        impulse[10] = 1.0f;
        const auto out = bridgeRunLeft (b, impulse);
        double area = 0.0, moment = 0.0;
        for (size_t n = 0; n < out.size(); ++n)
        {
            area += out[n];
            moment += (double) n * out[n];
        }
        EXPECT_NEAR (area, 1.0, 0.01) << c.host;
        EXPECT_NEAR (moment / area - 10.0, c.latency, 0.1) << c.host << " " << c.engine;
    }
}

// The stage does not run once per host frame. At 48 kHz the engine rate needs about 1.81 calls per
// frame, so 1 or 2, and the voice rate about 0.904, so 0 or 1. The kernel scale is engine over
// host rate, but no more than 1.
TEST (NordRateBridge, EngineFramesPerHostFrameFollowTheRatio)
{
    struct Case
    {
        double host, engine;
        int minPerFrame, maxPerFrame;
        double kernelScale, halfWidth;
    };
    const Case cases[] = {
        { 48000.0, kNordEngineRate, 1, 2, 1.0, 8.0 },
        { 48000.0, kNordVoiceRate, 0, 1, 0.904215, 8.8474 },
        { 44100.0, kNordEngineRate, 1, 2, 1.0, 8.0 },
        { 96000.0, kNordEngineRate, 0, 1, 0.904215, 8.8474 },
    };

    for (const auto& c : cases)
    {
        NordRateBridge b;
        b.prepare (c.host, c.engine);
        EXPECT_NEAR (b.getKernelScale(), c.kernelScale, 1.0e-6);
        EXPECT_NEAR (b.getHalfWidth(), c.halfWidth, 1.0e-4);

        int total = 0;
        const int frames = 48000;
        for (int n = 0; n < frames; ++n)
        {
            IdentityStage stage;
            float l = 0.0f, r = 0.0f;
            b.process (0.1f, 0.1f, l, r, stage);
            EXPECT_GE (stage.calls, c.minPerFrame);
            EXPECT_LE (stage.calls, c.maxPerFrame);
            total += stage.calls;
        }
        EXPECT_NEAR ((double) total / frames, c.engine / c.host, 1.0e-3) << c.host << " " << c.engine;
    }
}

TEST (NordRateBridge, SinesPassWithUnitGainAtEveryHostRate)
{
    for (const double host : { 44100.0, 48000.0, 96000.0 })
        for (const double engine : { kNordVoiceRate, kNordEngineRate })
        {
            NordRateBridge b;
            b.prepare (host, engine);
            std::vector<float> in (8000);
            for (size_t n = 0; n < in.size(); ++n)
                in[n] = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 1000.0 * (double) n / host);
            const auto out = bridgeRunLeft (b, in);
            double peak = 0.0;
            // Samples can miss the crest: at 44.1 kHz a 1 kHz period has 44.1 samples, which costs
            // at most about 0.25 %, well within the 1 % allowed.
            for (size_t n = 4000; n < out.size(); ++n)
                peak = std::max (peak, (double) std::abs (out[n]));
            EXPECT_NEAR (peak, 0.5, 0.5 * 0.01) << host << " " << engine;
        }
}

TEST (NordRateBridge, EqualRatesPassStraightThroughTheStage)
{
    NordRateBridge b;
    // The rates differ by 0.005 Hz on purpose: such a small gap must still count as equal. The
    // results then appear in the same call, without delay.
    b.prepare (kNordEngineRate + 0.005, kNordEngineRate);
    EXPECT_TRUE (b.isBypassed());
    int calls = 0;
    for (int n = 0; n < 10; ++n)
    {
        float l = 0.0f, r = 0.0f;
        b.process ((float) n, 2.0f * (float) n, l, r, [&] (float a, float c, float& x, float& y) {
            ++calls;
            x = a * 3.0f;
            y = c + 1.0f;
        });
        EXPECT_EQ (l, 3.0f * (float) n);
        EXPECT_EQ (r, 2.0f * (float) n + 1.0f);
    }
    EXPECT_EQ (calls, 10);
}

TEST (NordRateBridge, SilenceGivesTheStageAndTheOutputExactZeros)
{
    NordRateBridge b;
    b.prepare (48000.0, kNordEngineRate);
    bool stageSawNonZero = false;
    const auto silentStage = [&] (float a, float c, float& x, float& y) {
        stageSawNonZero = stageSawNonZero || a != 0.0f || c != 0.0f;
        x = y = 0.0f;
    };

    for (int n = 0; n < 300; ++n)
    {
        // Starting from 1 shows that the bridge really writes the zeros.
        float l = 1.0f, r = 1.0f;
        b.process (0.0f, 0.0f, l, r, silentStage);
        ASSERT_EQ (l, 0.0f);
        ASSERT_EQ (r, 0.0f);
    }
    EXPECT_FALSE (stageSawNonZero);

    // A stage that falls silent: after 128 zero engine frames the output is exactly zero again.
    int engineFrames = 0;
    const auto stopping = [&] (float, float, float& x, float& y) {
        // The 50 sounding engine frames plus 128 silent ones span about 178 * 0.553 = 98 host
        // frames, so the limit of 200 below leaves ample room.
        x = y = (engineFrames++ < 50) ? 0.25f : 0.0f;
    };
    float l = 0.0f, r = 0.0f;
    int lastNonZero = -1;
    for (int n = 0; n < 400; ++n)
    {
        b.process (0.1f, 0.1f, l, r, stopping);
        if (l != 0.0f)
            lastNonZero = n;
    }
    EXPECT_GT (lastNonZero, 0);
    EXPECT_LT (lastNonZero, 200);
    EXPECT_EQ (l, 0.0f);
}

// Bridges with different kernel scales point to the same table, so the scale has to stay a value
// of each bridge and must not be built into the entries.
TEST (NordRateBridge, PreparingAgainChangesRatesButKeepsTheSharedTable)
{
    NordRateBridge a, b;
    a.prepare (48000.0, kNordEngineRate);
    const auto* table = a.getKernel();
    a.prepare (96000.0, kNordVoiceRate);
    b.prepare (44100.0, kNordVoiceRate);
    EXPECT_EQ (a.getKernel(), table);
    EXPECT_EQ (b.getKernel(), table);
    EXPECT_NEAR (a.getRatio(), 96000.0 / kNordVoiceRate, 1.0e-12);
    EXPECT_NEAR (a.getKernelScale(), kNordVoiceRate / 96000.0, 1.0e-12);
}

TEST (NordRateBridge, OutputHalfReadsOwnerFramesAtTheDirectDelay)
{
    NordRateBridge b;
    b.prepare (48000.0, kNordEngineRate);
    int frame = 0;
    std::vector<float> out (200);
    for (size_t n = 0; n < out.size(); ++n)
    {
        float r = 0.0f;
        b.processOutput (out[n], r, [&] (float& l, float& rr) {
            l = rr = (frame++ < 180) ? 0.0f : 1.0f;
        });
    }
    // Engine frame 180 falls at host time 180 · ratio ≈ 99.5; the step appears about nine samples later.
    const double stepTime = 180.0 * b.getRatio() + b.getDirectDelay();
    for (size_t n = 0; n < out.size(); ++n)
    {
        // Here stepTime is about 108.5. Up to 99.5 the kernel cannot reach the step, so the output
        // is exactly zero; from 117.5 on it has settled. The ringing in between is left unchecked.
        if ((double) n < stepTime - 9.0)
        {
            EXPECT_EQ (out[n], 0.0f) << n;
        }
        if ((double) n > stepTime + 9.0)
        {
            EXPECT_NEAR (out[n], 1.0f, 0.01f) << n;
        }
    }
}

TEST (NordRateBridge, ProcessingNeverAllocatesOrLocks)
{
    NordRateBridge b;
    b.prepare (44100.0, kNordVoiceRate);
    // The trap is created after prepare, so only the processing calls are counted and not the
    // setup.
    test::AllocationTrap trap;
    float l = 0.0f, r = 0.0f;
    for (int n = 0; n < 4096; ++n)
        b.process ((float) (n % 7) * 0.1f, 0.0f, l, r, IdentityStage {});
    for (int n = 0; n < 4096; ++n)
        b.processOutput (l, r, [] (float& x, float& y) { x = y = 0.5f; });
    EXPECT_EQ (trap.count(), 0);
    EXPECT_EQ (trap.locks(), 0);
}

} // namespace belvarion::nord
