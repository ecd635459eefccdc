// The layer engine's block beside the FluidSynth library, in one process and on one thread, at 48 kHz / 128
// samples with 64, 256 and 616 held notes.
//
// The engine plays the benchmark instrument (BenchLayerEngine.h) from memory on all 14 layers, every layer with the
// sample filter at the engine's defaults (24 dB low-pass, its envelope decaying over 10 s, so the cutoff moves
// all the time), the whole block as `processBlock` runs it, every voice on the calling thread.
//
// The peers play the same notes (channel, key and velocity) with reverb and chorus off, one core, polyphony 4096:
//   - "fluid": the same instrument written as a SoundFont (BenchSoundFont.h): every note is a left and a right
//     voice, each through the library's 2-pole low-pass moved by a modulation envelope;
//   - "gm": the General MIDI strings (program 48) of the system's SoundFont, when one is installed (otherwise a
//     message says that this peer is skipped).
//
// Each iteration renders one block of each, timed separately, one after the other.
//
// Counters:
//   engine_rtf, fluid_rtf, gm_rtf   render time / audio time of each (mean over the blocks)
//   *_median                        the same for the median block: on a machine shared with other work, a block
//                                   that lost the processor to another process moves the mean, not the median
//   notes                           sample voices sounding in the engine (one stereo voice per note)
//   fluid_voices, gm_voices         the peer's voices sounding (mono voices)
//   fluid_ratio, gm_ratio           how many times faster the engine is per stereo note: the peer's cost of two
//                                   of its mono voices (one stereo note) over the engine's cost of one note
//   *_ratio_median                  the same from the median blocks
//   *_cpu, *_ratio_cpu              the same from the calling thread's processor time (CLOCK_THREAD_CPUTIME_ID):
//                                   the time the thread ran, whatever else shares the core

#include "bench/engine/BenchLayerEngine.h"
#include "bench/engine/BenchSoundFont.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include <fluidsynth.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace
{
    using namespace belvarion::bench;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    constexpr double blockSeconds = blockSize / sampleRate;

    using Clock = std::chrono::steady_clock;

    /** One FluidSynth instance holding the notes. */
    class Peer
    {
    public:
        Peer (const juce::File& soundFont, int program, const std::vector<HeldNote>& notes)
        {
            settings = new_fluid_settings();
            fluid_settings_setint (settings, "synth.reverb.active", 0);
            fluid_settings_setint (settings, "synth.chorus.active", 0);
            fluid_settings_setint (settings, "synth.cpu-cores", 1);
            fluid_settings_setint (settings, "synth.polyphony", 4096);
            fluid_settings_setint (settings, "synth.midi-channels", 16);
            fluid_settings_setint (settings, "synth.dynamic-sample-loading", 0);
            fluid_settings_setnum (settings, "synth.sample-rate", sampleRate);
            fluid_settings_setnum (settings, "synth.gain", 0.2);
            synth = new_fluid_synth (settings);

            if (synth == nullptr)
                return;

            const int id = fluid_synth_sfload (synth, soundFont.getFullPathName().toRawUTF8(), 1);

            if (id == FLUID_FAILED)
                return;

            for (int c = 0; c < 16; ++c)
                fluid_synth_program_select (synth, c, id, 0, program);

            for (const auto& n : notes)
                fluid_synth_noteon (synth, n.channel - 1, n.key, n.velocity);

            // Half a second in, as the engine.
            for (int b = 0; b < (int) (0.5 / blockSeconds); ++b)
                render();

            ready = true;
        }

        ~Peer()
        {
            if (synth != nullptr)
                delete_fluid_synth (synth);

            delete_fluid_settings (settings);
        }

        void render() noexcept
        {
            fluid_synth_write_float (synth, blockSize, left, 0, 1, right, 0, 1);
        }

        int voices() const noexcept { return fluid_synth_get_active_voice_count (synth); }

        bool ready = false;
        double seconds = 0.0, cpuSeconds = 0.0;
        std::vector<double> blocks;

    private:
        fluid_settings_t* settings = nullptr;
        fluid_synth_t* synth = nullptr;
        float left[blockSize] {}, right[blockSize] {};
    };

    juce::File generatedSoundFont()
    {
        auto file = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("belvarion-side-by-side.sf2");

        if (! writeInstrumentSoundFont (file, instrumentFirstRoot, instrumentRootStep, instrumentZoneCount, sampleRate))
            return {};

        return file;
    }

    juce::File systemGeneralMidiSoundFont()
    {
        for (const char* path : { "/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
                                  "/usr/share/soundfonts/FluidR3_GM.sf2", "/usr/share/soundfonts/default.sf2",
                                  "/usr/share/sounds/sf2/TimGM6mb.sf2" })
            if (juce::File (path).existsAsFile())
                return juce::File (path);

        return {};
    }

    void skipMessage (const char* peer, const char* why)
    {
        static std::vector<std::string> said;
        const std::string line = std::string (peer) + ": " + why;

        if (std::find (said.begin(), said.end(), line) == said.end())
        {
            said.push_back (line);
            std::fprintf (stderr, "peer skipped, %s\n", line.c_str());
        }
    }

    double threadSeconds() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    /** Runs `fn`; returns the time it took and adds the processor time this thread spent on it to `cpu`. */
    template <typename Fn>
    double timed (Fn&& fn, double& cpu)
    {
        const double cpuStart = threadSeconds();
        const auto start = Clock::now();
        fn();
        const double wall = std::chrono::duration<double> (Clock::now() - start).count();
        cpu += threadSeconds() - cpuStart;
        return wall;
    }

    void sideBySide (benchmark::State& state)
    {
        const auto notes = heldNoteLayout ((int) state.range (0));

        auto engine = std::make_unique<VedizurProcessor>();
        engine->prepareToPlay (sampleRate, blockSize);
        engine->sampleVoices.stage.processorCount = 1; // every voice on this thread
        loadInstrumentLayers (*engine, VedizurProcessor::numLayers, false, true, sampleRate);
        juce::AudioBuffer<float> out (2, blockSize);
        juce::MidiBuffer first = noteOns (notes), none;

        for (int b = 0; b < (int) (0.5 / blockSeconds); ++b)
            engine->processBlock (out, b == 0 ? first : none);

        std::unique_ptr<Peer> fluid, gm;
        const auto generated = generatedSoundFont();

        if (generated.existsAsFile())
            fluid = std::make_unique<Peer> (generated, 0, notes);

        if (fluid == nullptr || ! fluid->ready)
        {
            skipMessage ("fluid", "the generated SoundFont could not be written or loaded");
            fluid.reset();
        }

        const auto system = systemGeneralMidiSoundFont();

        if (system.existsAsFile())
            gm = std::make_unique<Peer> (system, 48, notes);
        else
            skipMessage ("gm", "no General MIDI SoundFont installed");

        if (gm != nullptr && ! gm->ready)
        {
            skipMessage ("gm", "the system's SoundFont could not be loaded");
            gm.reset();
        }

        const int sounding = soundingSampleVoices (*engine);
        double engineSeconds = 0.0, engineCpu = 0.0;
        std::vector<double> engineBlocks;
        engineBlocks.reserve (1 << 16);

        for (auto* peer : { fluid.get(), gm.get() })
            if (peer != nullptr)
                peer->blocks.reserve (1 << 16);

        for (auto _ : state)
        {
            const double e = timed ([&] { engine->processBlock (out, none); }, engineCpu);
            benchmark::DoNotOptimize (out.getReadPointer (0));
            engineSeconds += e;
            engineBlocks.push_back (e);

            for (auto* peer : { fluid.get(), gm.get() })
            {
                if (peer != nullptr)
                {
                    const double p = timed ([peer] { peer->render(); }, peer->cpuSeconds);
                    peer->seconds += p;
                    peer->blocks.push_back (p);
                }
            }

            state.SetIterationTime (e);
        }

        // The mean, and the median block (which a preemption by another process on a shared machine cannot move).
        const auto median = [] (std::vector<double>& v)
        {
            std::nth_element (v.begin(), v.begin() + (long) v.size() / 2, v.end());
            return v[v.size() / 2];
        };

        const double audio = (double) state.iterations() * blockSeconds;
        const double engineRtf = engineSeconds / audio, engineMedian = median (engineBlocks) / blockSeconds;
        state.counters["engine_rtf"] = engineRtf;
        state.counters["engine_median"] = engineMedian;
        const double engineCpuRtf = engineCpu / audio;
        state.counters["engine_cpu"] = engineCpuRtf;
        state.counters["notes"] = sounding;

        const auto report = [&] (Peer* peer, const std::string& name)
        {
            if (peer == nullptr)
                return;

            const double rtf = peer->seconds / audio, peerMedian = median (peer->blocks) / blockSeconds;
            const int voices = peer->voices();
            state.counters[name + "_rtf"] = rtf;
            state.counters[name + "_median"] = peerMedian;
            const double cpuRtf = peer->cpuSeconds / audio;
            state.counters[name + "_cpu"] = cpuRtf;
            state.counters[name + "_voices"] = voices;

            if (voices > 0 && sounding > 0)
            {
                state.counters[name + "_ratio"] = (rtf / (voices / 2.0)) / (engineRtf / sounding);
                state.counters[name + "_ratio_median"] = (peerMedian / (voices / 2.0)) / (engineMedian / sounding);
                state.counters[name + "_ratio_cpu"] = (cpuRtf / (voices / 2.0)) / (engineCpuRtf / sounding);
            }
        };

        report (fluid.get(), "fluid");
        report (gm.get(), "gm");
    }
}

BENCHMARK (sideBySide)->Arg (64)->Arg (256)->Arg (616)->UseManualTime()->Iterations (3000);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    fluid_set_log_function (FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function (FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function (FLUID_DBG, nullptr, nullptr);
    benchmark::Initialize (&argc, argv);

    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
