// Speed of the Nord readers' hot paths, on files built from their documented layouts:
// - stroke decoding per piano voice (frames of a looping stereo stroke; the "allocations" counter must stay 0),
// - decoding one coded sample stream of each variant, and a sample file whole as the library and the pads do
//   when they load one (fresh memory for the decoded values dominates where the allocator cannot reuse pages),
// - rendering the continuous pad's 8-second loop from a sample bank at 48 kHz.
// "realtime_factor" is work time divided by the audio time it produced (below 1 is faster than real time).

#include "nord/formats/NpnoBank.h"
#include "nord/formats/NsmpBank.h"
#include "tests/support/NordFiles.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>

namespace
{
    std::atomic<long> heapAllocations { 0 };
}

// Every allocation of the program is counted, so that a decoder that allocates shows it.
void* operator new (std::size_t size)
{
    heapAllocations.fetch_add (1, std::memory_order_relaxed);

    if (void* p = std::malloc (size > 0 ? size : 1))
        return p;

    throw std::bad_alloc();
}

void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }

namespace
{
    using namespace belvarion::test::nordfiles;
    constexpr double outputRate = 48000.0;

    void reportRealTimeFactor (benchmark::State& state, double audioSecondsPerIteration)
    {
        state.counters["realtime_factor"] = benchmark::Counter ((double) state.iterations() * audioSecondsPerIteration,
                                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    /** A stereo piano of one key: a 4-second stroke (48 kHz) of order 2, with a loop over its last half. */
    const belvarion::nord::NpnoBank& pianoBank()
    {
        static const auto bank = []
        {
            PianoSpec spec;
            spec.channels = 2;
            spec.blockWords = 1022;
            PianoStroke s;
            s.order = 2;
            s.width = 12;
            s.frames[0] = testSignal (192000, 0.005, 6000.0);
            s.frames[1] = testSignal (192000, 0.004, 5000.0);
            s.loopStart = 96000;
            s.loopLength = 96000;
            spec.strokes = { s };
            spec.strokesPerKey[60] = 1;

            for (int n = 0; n < 128; ++n)
                spec.keyMap[n] = 60;

            auto b = std::make_unique<belvarion::nord::NpnoBank>();
            const auto bytes = pianoFile (spec);
            b->loadFromMemory (bytes.data(), bytes.size(), "bench.npno");
            return b;
        }();

        return *bank;
    }

    void strokeDecodingPerVoice (benchmark::State& state)
    {
        const auto& bank = pianoBank();

        if (! bank.loaded)
        {
            state.SkipWithError ("the piano did not load");
            return;
        }

        belvarion::nord::LpcBlockStream stream;
        stream.init (bank, bank.strokes[0], true);
        constexpr int framesPerIteration = 512;
        const auto allocationsBefore = heapAllocations.load();
        int64_t sum = 0;

        for (auto _ : state)
        {
            int32_t frame[2];

            for (int i = 0; i < framesPerIteration; ++i)
            {
                stream.nextFrameInt (frame);
                sum += frame[0] + frame[1];
            }
        }

        benchmark::DoNotOptimize (sum);
        state.counters["allocations"] = (double) (heapAllocations.load() - allocationsBefore);
        reportRealTimeFactor (state, framesPerIteration / outputRate);
    }

    /** A current-layout sample file: one stereo stream of `seconds` at 44.1 kHz and a zone table. */
    const Bytes& sampleFileBytes (int variantVersion)
    {
        static std::map<int, Bytes> files;

        if (auto it = files.find (variantVersion); it != files.end())
            return it->second;

        NsmpStreamSpec coded;
        coded.variant = variantVersion >= 400 ? 2 : 1;
        coded.channelCount = 2;
        coded.channels[0] = testSignal (441000, 0.006, 8000.0);
        coded.channels[1] = testSignal (441000, 0.005, 7000.0);
        coded.order = 2;
        coded.width = 10;
        coded.valuesPerBlock = 4096;

        StkSpec stk;
        stk.channelCode = 2;
        stk.stream = encodeNsmpStream (coded);

        Bytes map (775 + 16, 0);
        map[774] = 1;
        map[775] = 60;
        map[777] = 127;
        putBe32 (map, 783, 1);
        map[790] = 127;

        NsmpSpec spec;
        spec.version = (uint16_t) variantVersion;
        spec.chunks.push_back ({ "map ", 20, map });
        spec.chunks.push_back ({ "stk ", 11, stkData (stk) });
        return files[variantVersion] = nsmpFile (spec);
    }

    /** One coded stream alone, as the block decoder meets it when a trial succeeds. */
    void streamDecoding (benchmark::State& state)
    {
        NsmpStreamSpec coded;
        coded.variant = (int) state.range (0);
        coded.channelCount = 2;
        coded.channels[0] = testSignal (441000, 0.006, 8000.0);
        coded.channels[1] = testSignal (441000, 0.005, 7000.0);
        coded.order = 2;
        coded.width = 10;
        coded.valuesPerBlock = 4096;
        const auto bytes = encodeNsmpStream (coded);

        for (auto _ : state)
        {
            auto result = belvarion::nord::NsmpBank::decodeBlockLpc (bytes.data(), 0, bytes.size(), 2, coded.variant);

            if (! result.ok)
            {
                state.SkipWithError ("the stream did not decode");
                break;
            }

            benchmark::DoNotOptimize (result.channel[0].data());
        }

        reportRealTimeFactor (state, 10.0);
    }

    void sampleFileDecoding (benchmark::State& state)
    {
        const auto& bytes = sampleFileBytes ((int) state.range (0));

        for (auto _ : state)
        {
            belvarion::nord::NsmpBank bank;

            if (! bank.loadFromMemory (bytes.data(), bytes.size(), "bench.nsmp4", true, nullptr))
            {
                state.SkipWithError ("the sample file did not load");
                break;
            }

            benchmark::DoNotOptimize (bank.samples.data());
        }

        reportRealTimeFactor (state, 10.0);
        state.counters["bytes_per_second"] = benchmark::Counter ((double) state.iterations() * (double) bytes.size(),
                                                                 benchmark::Counter::kIsRate);
    }

    void padRender (benchmark::State& state)
    {
        belvarion::nord::NsmpBank bank;
        const auto& bytes = sampleFileBytes (400);

        if (! bank.loadFromMemory (bytes.data(), bytes.size(), "bench.nsmp4", true, nullptr))
        {
            state.SkipWithError ("the sample file did not load");
            return;
        }

        juce::AudioBuffer<float> out;

        for (auto _ : state)
        {
            bank.renderContinuousPadBuffer (out, outputRate, 8.0, 60);
            benchmark::DoNotOptimize (out.getReadPointer (0));
        }

        reportRealTimeFactor (state, 8.0);
    }
}

BENCHMARK (strokeDecodingPerVoice);
BENCHMARK (streamDecoding)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (sampleFileDecoding)->Arg (400)->Arg (350)->Unit (benchmark::kMillisecond);
BENCHMARK (padRender)->Unit (benchmark::kMillisecond);
BENCHMARK_MAIN();
