// Speed of the Nord organ models at 48 kHz in blocks of 128 samples: each model through its player with a full
// registration and ten keys held (B3 with percussion and chorus, Pipe 2 detuned).
// "realtime_factor" is work time divided by the audio time it produced (below 1 is faster than real time); the
// "allocations" counter must stay 0.

#include "nord/engines/NordOrganB3.h"
#include "nord/engines/NordOrganFarfisa.h"
#include "nord/engines/NordOrganPipe.h"
#include "nord/engines/NordOrganPlayer.h"
#include "nord/engines/NordOrganVox.h"

#include "bench/support/CountingNew.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>


namespace
{
using namespace belvarion::nord;

// Each benchmark names a player type and gives organBenchRun a lambda that sets the registration
// and presses the keys. organBenchRun prepares the player, runs the lambda on its engine, lets the
// notes start and then times blocks pulled one frame at a time. The allocation count is first read
// after this setup, so building the player and pressing keys stay out of it.
constexpr double organBenchRate = 48000.0;
constexpr int organBenchBlock = 128;

// Packs settings into one word: nine nibbles of 8 in bits 0 to 35 (0x888888888), fixed bits within
// 36 to 43, the bass flag in bit 44 and the engine selector from bit 45 up. Selector 2 therefore
// sets bit 46, and selector 0 adds nothing.
uint64_t organBenchWord (int engineSelector, bool bass)
{
    uint64_t w = 0;
    for (int i = 0; i < 9; ++i)
        w |= uint64_t (8) << (4 * i);
    w |= uint64_t (1) << 36 | uint64_t (1) << 40 | uint64_t (5) << 41;
    if (bass)
        w |= uint64_t (1) << 44;
    return w | uint64_t (engineSelector) << 45;
}

template <typename Player, typename Setup>
void organBenchRun (benchmark::State& state, Setup&& setup)
{
    auto player = std::make_unique<Player>();
    player->prepare (organBenchRate);
    setup (player->engine());
    float frame[2];
    // Runs 4800 frames, 0.1 s at 48 kHz, untimed, so that the first moments of the notes are not
    // measured.
    for (int n = 0; n < 4800; ++n)
        player->next (frame);
    const auto before = belvarion::bench::heapAllocations.load();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int n = 0; n < organBenchBlock; ++n)
        {
            player->next (frame);
            // The sum depends on the frames rendered, which keeps the optimiser from dropping the
            // work.
            sum += frame[0];
        }
        benchmark::DoNotOptimize (sum);
    }
    state.counters["allocations"] = (double) (belvarion::bench::heapAllocations.load() - before);
    // The rate divides audio seconds by elapsed time and the inversion turns it over: a block is
    // 2.67 ms of audio, so 0.1 ms of work gives about 0.0375.
    state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * organBenchBlock / organBenchRate,
                                                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void b3FullRegistration (benchmark::State& state)
{
    organBenchRun<NordOrganPlayer<NordOrganB3, 1>> (state, [&] (NordOrganB3& e) {
        const int bars[9] = { 8, 8, 8, 8, 8, 8, 8, 8, 8 };
        e.applySettings (organBenchWord (0, state.range (0) != 0), bars);
        for (int key = 40; key < 90; key += 5)
            e.keyDown (key, 127);
    });
}
BENCHMARK (b3FullRegistration)->Arg (0)->Arg (1);

void voxFullRegistration (benchmark::State& state)
{
    organBenchRun<NordOrganPlayer<NordOrganVox, 1>> (state, [] (NordOrganVox& e) {
        const int bars[9] = { 8, 8, 8, 8, 8, 8, 8, 8, 4 };
        e.setDrawbars (bars);
        e.setVibrato (true, 2);
        for (int key = 40; key < 90; key += 5)
            e.keyDown (key, 127);
    });
}
BENCHMARK (voxFullRegistration);

void farfisaFullRegistration (benchmark::State& state)
{
    organBenchRun<NordOrganPlayer<NordOrganFarfisa, 1>> (state, [] (NordOrganFarfisa& e) {
        e.setTabs (0x1FF);
        e.setVibrato (true, 3);
        for (int key = 40; key < 90; key += 5)
            e.keyDown (key, 127);
    });
}
BENCHMARK (farfisaFullRegistration);

void pipeFullRegistration (benchmark::State& state)
{
    organBenchRun<NordOrganPlayer<NordOrganPipe, 2>> (state, [&] (NordOrganPipe& e) {
        // Argument 0 selects engine 1, argument 1 selects engine 2.
        e.applySettings (organBenchWord (state.range (0) != 0 ? 2 : 1, false));
        for (int key = 40; key < 90; key += 5)
            e.keyDown (key, 127);
    });
}
BENCHMARK (pipeFullRegistration)->Arg (0)->Arg (1);
} // namespace

BENCHMARK_MAIN();
