// Real-time factors of the master chain, the output guard, the reverb and the rotary speakers at 48 kHz:
// render time / audio time (the "rtf" counter; below 1 is faster than real time).

#include "dsp/FinalStereoOutputGuard.h"
#include "dsp/MasterProcessor.h"
#include "dsp/RotarySpeaker.h"
#include "dsp/WorshipReverb.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{
    // Shared by the prepare calls and the rtf arithmetic, so the figures describe the rate the
    // processors were really prepared for.
    constexpr double sampleRate = 48000.0;

    /** One second of noise to feed block after block, so no two consecutive blocks are equal. */
    struct Source
    {
        // The fixed seed gives the same noise on every run, so two runs compare the same work.
        // nextFloat lies in 0 to 1, so the samples lie between -amplitude and +amplitude.
        explicit Source (float amplitude, int channels = 2)
            : data (channels, 48000)
        {
            juce::Random random (1234);

            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < data.getNumSamples(); ++i)
                    data.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
        }

        // Copies the next stretch of noise over the whole block, wrapping to the start when less
        // than a full block is left. With 256 samples, 187 blocks use 47872 samples and the last
        // 128 are skipped. A block must not be longer than the 48000 samples held.
        void fill (juce::AudioBuffer<float>& block)
        {
            const int n = block.getNumSamples();

            if (position + n > data.getNumSamples())
                position = 0;

            // The modulo lets a block have more channels than the source, which then repeat.
            for (int c = 0; c < block.getNumChannels(); ++c)
                block.copyFrom (c, 0, data, c % data.getNumChannels(), position, n);

            position += n;
        }

        juce::AudioBuffer<float> data;
        int position = 0;
    };

    void reportRealTimeFactor (benchmark::State& state, int blockSize)
    {
        // The value is the audio time of one iteration, for example 64 / 48000 = 1.33 ms. The
        // flags multiply it by the iteration count, divide by the measured time and invert the
        // result, so 13.3 us a block reads as 0.01.
        state.counters["rtf"] = benchmark::Counter (blockSize / sampleRate,
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    void masterEveryStageOn (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        MasterProcessor master;
        master.setAutoEq (true);
        master.setPunch (true);
        master.prepareToPlay (sampleRate, blockSize);
        Source source (0.8f);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            // Processing works in place, so the block is refilled each time; otherwise the chain
            // would be fed its own output. The copy is inside the timed loop and counts towards
            // the figure.
            source.fill (block);
            master.processBlock (block, midi);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        reportRealTimeFactor (state, blockSize);
    }

    // The amplitude selects the path measured: at 2.0 about half of the noise samples exceed full
    // scale, at 0.05 none comes near it.
    void limiter (benchmark::State& state, float amplitude)
    {
        const int blockSize = (int) state.range (0);
        StereoLookaheadLimiter limiter;
        limiter.prepare (sampleRate, blockSize);
        Source source (amplitude);
        juce::AudioBuffer<float> block (2, blockSize);

        for (auto _ : state)
        {
            source.fill (block);
            limiter.process (block);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        reportRealTimeFactor (state, blockSize);
    }

    void limiterLoud (benchmark::State& state) { limiter (state, 2.0f); }   // interpolators always running
    void limiterQuiet (benchmark::State& state) { limiter (state, 0.05f); } // below the detection bound

    // The guard, the source and the block must share one channel count, since process takes bare
    // pointers and reads the count from its argument.
    void outputGuard (benchmark::State& state, int channels)
    {
        const int blockSize = (int) state.range (0);
        FinalStereoOutputGuard<StereoLookaheadLimiter> guard;
        guard.prepare (sampleRate, blockSize, channels);
        Source source (1.0f, channels);
        juce::AudioBuffer<float> block (channels, blockSize);

        for (auto _ : state)
        {
            source.fill (block);
            guard.process (block.getArrayOfWritePointers(), channels, blockSize);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        reportRealTimeFactor (state, blockSize);
    }

    void outputGuard2 (benchmark::State& state) { outputGuard (state, 2); }
    void outputGuard8 (benchmark::State& state) { outputGuard (state, 8); }

    // The machine stays the same for the whole run, so this is the steady cost, without any change
    // of machine.
    void reverb (benchmark::State& state, int machine)
    {
        const int blockSize = (int) state.range (0);
        WorshipReverb reverb;
        reverb.requestedMachine = machine;
        reverb.requestedMod = 1.0f;
        reverb.prepare (sampleRate, blockSize);
        Source source (0.3f);
        juce::AudioBuffer<float> block (2, blockSize);

        for (auto _ : state)
        {
            source.fill (block);
            reverb.process (block);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        reportRealTimeFactor (state, blockSize);
    }

    // SHIMMER runs everything the reverb has, the pitch voice included.
    void reverbShimmer (benchmark::State& state) { reverb (state, WorshipReverb::shimmer); }
    void reverbCloud (benchmark::State& state) { reverb (state, WorshipReverb::cloud); }

    void reverbMachineChanges (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        WorshipReverb reverb;
        reverb.requestedMachine = WorshipReverb::shimmer;
        reverb.prepare (sampleRate, blockSize);
        Source source (0.3f);
        juce::AudioBuffer<float> block (2, blockSize);
        // Counts blocks to time the changes: 7200 samples are 150 ms, and the remainder is below
        // blockSize only in the first block to reach or pass a multiple. With 64 samples, block
        // 112 ends at 7168 (remainder 7168, no change) and block 113 at 7232 (remainder 32,
        // change).
        int blocks = 0;

        for (auto _ : state)
        {
            // A new machine every 150 ms keeps the reverb settling or cross-fading most of the time.
            if (++blocks * blockSize % 7200 < blockSize)
                reverb.requestedMachine = reverb.requestedMachine == WorshipReverb::shimmer ? WorshipReverb::swell : WorshipReverb::shimmer;

            source.fill (block);
            reverb.process (block);
            benchmark::DoNotOptimize (block.getReadPointer (0));
        }

        reportRealTimeFactor (state, blockSize);
    }

    // One iteration renders a block through all fourteen speakers, so the rtf is their combined
    // cost; divide by 14 for the average of one.
    void fourteenRotarySpeakers (benchmark::State& state)
    {
        const int blockSize = (int) state.range (0);
        BelvarionRotary::Speaker speakers[14];
        juce::AudioBuffer<float> layers[14];
        Source source (0.3f);

        for (int i = 0; i < 14; ++i)
        {
            speakers[i].prepare (sampleRate, blockSize);
            // fill takes its length from the buffer, so an unsized layer would receive no noise.
            layers[i].setSize (2, blockSize);
        }

        for (auto _ : state)
        {
            for (int i = 0; i < 14; ++i)
            {
                // Each call advances the shared source, so the speakers get successive stretches
                // of noise, not the same one.
                source.fill (layers[i]);
                // Even indexes turn fast and odd ones slow, seven of each.
                speakers[i].process (layers[i], blockSize, 1.0f, i % 2 == 0 ? BelvarionRotary::Speaker::fast : BelvarionRotary::Speaker::slow);
            }

            benchmark::DoNotOptimize (layers[13].getReadPointer (0));
        }

        reportRealTimeFactor (state, blockSize);
    }
}

// Each Arg arrives as state.range (0), the block size: 64 samples are 1.33 ms of audio, 256 are
// 5.33 ms.
BENCHMARK (masterEveryStageOn)->Arg (64)->Arg (256);
BENCHMARK (limiterLoud)->Arg (64)->Arg (256);
BENCHMARK (limiterQuiet)->Arg (64)->Arg (256);
BENCHMARK (outputGuard2)->Arg (64)->Arg (256);
BENCHMARK (outputGuard8)->Arg (64)->Arg (256);
BENCHMARK (reverbShimmer)->Arg (64)->Arg (256);
BENCHMARK (reverbCloud)->Arg (64)->Arg (256);
BENCHMARK (reverbMachineChanges)->Arg (64)->Arg (256);
BENCHMARK (fourteenRotarySpeakers)->Arg (64)->Arg (256);

int main (int argc, char** argv)
{
    // Lives until main returns, so JUCE's message manager outlasts every processor the benchmarks
    // create.
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);

    // Initialize has already removed the flags it knows from argv, so whatever is left is a
    // mistyped or foreign argument, and the program ends with 1 before measuring.
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
