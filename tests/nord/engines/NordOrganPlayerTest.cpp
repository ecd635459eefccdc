#include "nord/engines/NordOrganB3.h"
#include "nord/engines/NordOrganPlayer.h"
#include "tests/nord/engines/NordOrganTestSupport.h"
#include "tests/support/AllocationTrap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace belvarion::nord
{
namespace
{
using B3Player = NordOrganPlayer<NordOrganB3, 1>;

// A test engine whose frames count up: frame n (from 1) is n, on both channels (the second negated).
struct CountingEngine
{
    static constexpr int kChannels = 2;
    int frame = 0;
    int passes = 0;
    void reset()
    {
        frame = 0;
        passes = 0;
    }
    void renderPass (float* out)
    {
        ++passes;
        for (int f = 0; f < 2; ++f)
        {
            ++frame;
            out[2 * f] = (float) frame;
            out[2 * f + 1] = -(float) frame;
        }
    }
};

// A constant engine: every frame is 1 on the first channel and 0.5 on the second.
struct ConstantEngine
{
    static constexpr int kChannels = 2;
    void reset() {}
    void renderPass (float* out)
    {
        out[0] = out[2] = 1.0f;
        out[1] = out[3] = 0.5f;
    }
};
} // namespace

TEST (NordOrganPlayer, RateFloorStepAndCutoff)
{
    struct Case
    {
        double rate, expectedRate, cutoff;
    };
    for (const auto& c : { Case { 0.0, 48000.0, 0.94 }, Case { 500.0, 48000.0, 0.94 }, Case { 999.0, 48000.0, 0.94 },
                           Case { 1000.0, 1000.0, 0.94 * 1000.0 / kNordVoiceRate },
                           Case { 22050.0, 22050.0, 0.94 * 22050.0 / kNordVoiceRate },
                           Case { kNordVoiceRate, kNordVoiceRate, 0.94 }, Case { 44100.0, 44100.0, 0.94 },
                           Case { 96000.0, 96000.0, 0.94 } })
    {
        auto player = std::make_unique<NordOrganPlayer<CountingEngine, 2>>();
        player->prepare (c.rate);
        EXPECT_EQ (player->getHostRate(), c.expectedRate) << c.rate;
        EXPECT_DOUBLE_EQ (player->getEngineStep(), kNordVoiceRate / c.expectedRate) << c.rate;
        EXPECT_DOUBLE_EQ (player->getCutoff(), c.cutoff) << c.rate;
        EXPECT_FLOAT_EQ (player->getKernel()[0], (float) c.cutoff) << c.rate;
    }
    NordOrganPlayer<CountingEngine, 2> exact;
    exact.prepare (kNordVoiceRate);
    EXPECT_EQ (exact.getEngineStep(), 1.0);
}

TEST (NordOrganPlayer, KernelIsTheWindowedSincAndPassesConstantsAtUnitGain)
{
    auto player = std::make_unique<NordOrganPlayer<ConstantEngine, 2>>();
    player->prepare (48000.0);
    const auto& k = player->getKernel();
    // Zeros of sinc(0.94 t) at t = 1 / 0.94 and 2 / 0.94 engine frames.
    EXPECT_NEAR (k[(size_t) std::lround (256.0 / 0.94)], 0.0f, 3.0e-3f);
    EXPECT_NEAR (k[(size_t) std::lround (512.0 / 0.94)], 0.0f, 3.0e-3f);
    EXPECT_NEAR (k[2048], 0.0f, 1.0e-4f);
    // Past the first eight frames every output of a constant stream is that constant, on each channel.
    float frame[2];
    for (int n = 0; n < 32; ++n)
        player->next (frame);
    for (int n = 0; n < 200; ++n)
    {
        player->next (frame);
        EXPECT_NEAR (frame[0], 1.0f, 2.0e-3f);
        EXPECT_NEAR (frame[1], 0.5f, 1.0e-3f);
    }
}

TEST (NordOrganPlayer, TheFirstCallFillsTheRingAheadFromClearedFrames)
{
    auto player = std::make_unique<NordOrganPlayer<CountingEngine, 2>>();
    player->prepare (48000.0);
    float frame[2];
    player->next (frame);
    // Five passes at 48 kHz: the read position plus eight frames lies below ten frames.
    EXPECT_EQ (player->engine().passes, 5);
    EXPECT_EQ (player->getFramesProduced(), 10);
    // At the exact engine rate the output is the engine stream delayed (taps before frame 1 read zeros).
    player->prepare (kNordVoiceRate);
    std::vector<float> left;
    for (int n = 0; n < 40; ++n)
    {
        player->next (frame);
        left.push_back (frame[0]);
        EXPECT_EQ (frame[1], -frame[0]) << n;
    }
    for (int n = 0; n < 40; ++n)
        EXPECT_NEAR (left[(size_t) n], (float) (n + 1), 0.02f + 5.0e-4f * (float) (n + 1)) << n;
}

TEST (NordOrganPlayer, ResetEngineKeepsTheKernelAndRestartsTheStream)
{
    auto player = std::make_unique<NordOrganPlayer<CountingEngine, 2>>();
    player->prepare (44100.0);
    float frame[2];
    for (int n = 0; n < 100; ++n)
        player->next (frame);
    const auto kernel = player->getKernel();
    player->resetEngine();
    EXPECT_EQ (player->getKernel(), kernel);
    EXPECT_EQ (player->getReadPosition(), 0.0);
    EXPECT_EQ (player->getFramesProduced(), 0);
    EXPECT_EQ (player->engine().frame, 0);
}

TEST (NordOrganPlayer, PositionsAreReducedAfterAThousandMillionFramesWithoutAClick)
{
    auto shifted = std::make_unique<B3Player>();
    auto plain = std::make_unique<B3Player>();
    for (auto* p : { shifted.get(), plain.get() })
    {
        p->prepare (48000.0);
        const auto word = organtest::organFullRegistration();
        p->engine().applySettings (word.pack(), word.drawbars);
        p->engine().keyDown (60, 127);
    }
    float a[2], b[2];
    for (int n = 0; n < 2000; ++n)
    {
        shifted->next (a);
        plain->next (b);
    }
    // The same stream as if it had run almost 10^9 engine frames: shift by a multiple of the ring size.
    shifted->shiftPositions ((1000000000LL - 4096) / 64 * 64);
    bool reduced = false;
    for (int n = 0; n < 20000; ++n)
    {
        shifted->next (a);
        plain->next (b);
        ASSERT_NEAR (a[0], b[0], 1.0e-4f) << n;
        reduced = reduced || shifted->getReadPosition() < 1.0e6;
    }
    EXPECT_TRUE (reduced);
}

TEST (NordOrganPlayer, WideTapWeightsAreTheBaselineBitForBit)
{
    if (! organWideTapsAvailable())
        GTEST_SKIP() << "no AVX2 on this processor";
    for (const double rate : { 48000.0, 44100.0, 22050.0 })
    {
        auto player = std::make_unique<B3Player>();
        player->prepare (rate);
        const float* kernel = player->getKernel().data();
        // Fractions across the whole frame, the ends and the values next to them included.
        std::vector<float> fractions { 0.0f, std::nextafter (0.0f, 1.0f), 0.5f, std::nextafter (1.0f, 0.0f) };
        for (int n = 0; n < 4096; ++n)
            fractions.push_back ((float) n / 4096.0f + 1.0e-5f * (float) (n % 7));
        for (const float frac : fractions)
        {
            float plain[16], wide[16];
            organTapWeights (kernel, frac, plain);
            organTapWeightsWide (kernel, frac, wide);
            for (int j = 0; j < 16; ++j)
                ASSERT_EQ (std::memcmp (&plain[j], &wide[j], sizeof (float)), 0) << rate << " " << frac << " tap " << j;
        }
    }
}

TEST (NordOrganPlayer, TapWeightsReadTheTableWhereverItLies)
{
    // The table is aligned for floats only. A copy of the kernel that starts between two 8-byte boundaries, and one
    // that starts on one, must give each tap the table's linear interpolation exactly, on both paths.
    auto player = std::make_unique<B3Player>();
    player->prepare (44100.0);
    const auto& kernel = player->getKernel();
    std::vector<float> storage (kernel.size() + 2);   // the heap's own alignment: at least 8 bytes

    for (const int shift : { 1, 0 })
    {
        float* table = storage.data() + shift;
        ASSERT_EQ ((reinterpret_cast<std::uintptr_t> (table) % 8) != 0, shift == 1);
        std::copy (kernel.begin(), kernel.end(), table);

        for (int n = 0; n <= 512; ++n)
        {
            const float frac = (float) n / 512.0f;
            float expected[16], plain[16], wide[16];

            for (int j = -7; j <= 8; ++j)
            {
                const float x = std::abs (frac - (float) j) * 256.0f;
                const int i = (int) x;
                expected[j + 7] = i > 2047 ? 0.0f : table[i] + (x - (float) i) * (table[i + 1] - table[i]);
            }

            organTapWeights (table, frac, plain);
            ASSERT_EQ (std::memcmp (plain, expected, sizeof expected), 0) << shift << " " << frac;

            if (organWideTapsAvailable())
            {
                organTapWeightsWide (table, frac, wide);
                ASSERT_EQ (std::memcmp (wide, expected, sizeof expected), 0) << shift << " " << frac;
            }
        }
    }
}

TEST (NordOrganPlayer, RenderingNeverAllocatesOrLocks)
{
    auto player = std::make_unique<B3Player>();
    player->prepare (48000.0);
    float frame[2];
    test::AllocationTrap trap;
    for (int n = 0; n < 20000; ++n)
        player->next (frame);
    player->resetEngine();
    for (int n = 0; n < 2000; ++n)
        player->next (frame);
    EXPECT_EQ (trap.count(), 0);
    EXPECT_EQ (trap.locks(), 0);
}

} // namespace belvarion::nord
