// The Nord synth's FM engine beside hexter (an FM synthesiser built as a DSSI plug-in), in one process and on one
// thread, at 48 kHz in blocks of 128 samples.
//
// Ours: one engine on the FM harmonic bank ("E", wave 3, oscillator control at 0.6), amplifier holding, vibrato
// on (mode 1, amount 25) unless a case turns it off, every note held for the whole run. Cases, by their arguments:
//   notes     how many keys are held (the same keys, 40 upwards, go to the peer)
//   unison    the engine's unison setting: 0 one voice a note, 3 four voices a note
//   filter    0 off, 1 the "LP M" ladder at 2500 Hz, resonance 0.4 (the oversampled filter route)
//   shared    1: the engine's shared vibrato and LFO (what a program loads with); 0: each voice's own vibrato and
//             LFO (what a sound preset's vibrato switches on)
//   vibrato   1 on, 0 off (the full pool without it, for comparison)
// The full pool is 46 notes of four unison voices (184 voices): its "engine_rtf" is the engine's worst case. Its
// four voices of a note share one filter, so a cost per voice divides the filter's work among them: the counters per
// note say what one held key costs against one of hexter's (one voice a note).
//
// The peer: hexter loaded with dlopen from /usr/lib/dssi/hexter.so and driven through its DSSI descriptor: its
// polyphony set to the number of notes, its "STRINGS 2" patch (a sustained patch of its own bank), the same keys
// sent through run_synth at velocity 100. hexter runs six operators per voice, mono, at the base rate, no filter.
// Without the package (or dssi-dev at build time) the peer is skipped with a message.
//
// Each iteration renders one block of each, timed separately, one after the other.
//
// Counters:
//   engine_rtf, hexter_rtf     render time / audio time of each (mean over the blocks)
//   engine_cpu, hexter_cpu     the same from the calling thread's processor time (CLOCK_THREAD_CPUTIME_ID)
//   voices, hexter_voices      voices sounding in each (hexter: the notes held, all within its polyphony)
//   notes                      keys held on each side
//   hexter_ratio_cpu           our cost per voice over hexter's, from processor time: below 1 ours is cheaper
//   hexter_ratio               the same from render time
//   hexter_ratio_note_cpu      our cost per held note over hexter's, from processor time (equal to the ratio per
//                              voice without unison)
//   hexter_ratio_note          the same from render time
//   allocations                heap allocations made while our engine rendered (must stay 0)

#include "nord/synth/NordSynthEngine.h"

#include "bench/support/CountingNew.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <dlfcn.h>

#if __has_include(<dssi.h>)
 #include <dssi.h>
 #define BELVARION_BENCH_HAS_DSSI 1
#else
 #define BELVARION_BENCH_HAS_DSSI 0
#endif

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 128;
    constexpr double blockSeconds = blockSize / sampleRate;
    constexpr int firstKey = 40;

    using Clock = std::chrono::steady_clock;

    void skipMessage (const char* why)
    {
        static std::vector<std::string> said;
        const std::string line (why);

        if (std::find (said.begin(), said.end(), line) == said.end())
        {
            said.push_back (line);
            std::fprintf (stderr, "peer skipped, hexter: %s\n", line.c_str());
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

#if BELVARION_BENCH_HAS_DSSI
    /** One hexter instance holding `notes` keys. */
    class Hexter
    {
    public:
        explicit Hexter (int notes)
        {
            library = dlopen ("/usr/lib/dssi/hexter.so", RTLD_NOW | RTLD_LOCAL);

            if (library == nullptr)
            {
                skipMessage ("/usr/lib/dssi/hexter.so not found (package hexter)");
                return;
            }

            const auto entry = (DSSI_Descriptor_Function) dlsym (library, "dssi_descriptor");
            descriptor = entry != nullptr ? entry (0) : nullptr;

            if (descriptor == nullptr || descriptor->LADSPA_Plugin == nullptr || descriptor->run_synth == nullptr)
            {
                skipMessage ("the library has no DSSI synth descriptor");
                return;
            }

            const auto* plugin = descriptor->LADSPA_Plugin;
            instance = plugin->instantiate (plugin, (unsigned long) sampleRate);

            if (instance == nullptr)
            {
                skipMessage ("the plug-in could not be instantiated");
                return;
            }

            // Every port by its kind: the audio output, and each control input at its default.
            controls.resize (plugin->PortCount, 0.0f);
            for (unsigned long p = 0; p < plugin->PortCount; ++p)
            {
                const auto kind = plugin->PortDescriptors[p];
                if (LADSPA_IS_PORT_AUDIO (kind) && LADSPA_IS_PORT_OUTPUT (kind))
                    plugin->connect_port (instance, p, out);
                else
                {
                    controls[p] = defaultOf (plugin->PortRangeHints[p]);
                    plugin->connect_port (instance, p, &controls[p]);
                }
            }

            if (descriptor->configure != nullptr)
            {
                const auto polyphony = std::to_string (std::max (notes, 1));
                if (char* error = descriptor->configure (instance, "polyphony", polyphony.c_str()))
                {
                    skipMessage (error);
                    std::free (error);
                    return;
                }
            }

            if (plugin->activate != nullptr)
                plugin->activate (instance);
            activated = true;

            if (! selectProgram ("STRINGS 2"))
            {
                skipMessage ("its bank has no \"STRINGS 2\" patch");
                return;
            }

            std::vector<snd_seq_event_t> events ((size_t) notes);
            for (int n = 0; n < notes; ++n)
            {
                auto& e = events[(size_t) n];
                std::memset (&e, 0, sizeof (e));
                e.type = SND_SEQ_EVENT_NOTEON;
                e.data.note.channel = 0;
                e.data.note.note = (unsigned char) (firstKey + n);
                e.data.note.velocity = 100;
            }
            descriptor->run_synth (instance, blockSize, events.data(), (unsigned long) events.size());

            // Half a second in, as the engine.
            for (int b = 0; b < (int) (0.5 / blockSeconds); ++b)
                render();

            voices = notes;
            ready = true;
        }

        ~Hexter()
        {
            if (instance != nullptr)
            {
                if (activated && descriptor->LADSPA_Plugin->deactivate != nullptr)
                    descriptor->LADSPA_Plugin->deactivate (instance);
                descriptor->LADSPA_Plugin->cleanup (instance);
            }

            if (library != nullptr)
                dlclose (library);
        }

        void render() noexcept { descriptor->run_synth (instance, blockSize, nullptr, 0); }

        bool ready = false;
        int voices = 0;
        double seconds = 0.0, cpuSeconds = 0.0;

    private:
        static float defaultOf (const LADSPA_PortRangeHint& hint) noexcept
        {
            const auto h = hint.HintDescriptor;
            const float lo = hint.LowerBound, hi = hint.UpperBound;
            switch (h & LADSPA_HINT_DEFAULT_MASK)
            {
                case LADSPA_HINT_DEFAULT_MINIMUM: return lo;
                case LADSPA_HINT_DEFAULT_LOW:     return 0.75f * lo + 0.25f * hi;
                case LADSPA_HINT_DEFAULT_MIDDLE:  return 0.5f * (lo + hi);
                case LADSPA_HINT_DEFAULT_HIGH:    return 0.25f * lo + 0.75f * hi;
                case LADSPA_HINT_DEFAULT_MAXIMUM: return hi;
                case LADSPA_HINT_DEFAULT_1:       return 1.0f;
                case LADSPA_HINT_DEFAULT_100:     return 100.0f;
                case LADSPA_HINT_DEFAULT_440:     return 440.0f;
                default:                          return 0.0f;
            }
        }

        bool selectProgram (const char* name)
        {
            if (descriptor->get_program == nullptr || descriptor->select_program == nullptr)
                return false;

            for (unsigned long i = 0; i < 1024; ++i)
            {
                const auto* program = descriptor->get_program (instance, i);
                if (program == nullptr)
                    return false;
                if (program->Name != nullptr && std::string (program->Name).rfind (name, 0) == 0)
                {
                    descriptor->select_program (instance, program->Bank, program->Program);
                    return true;
                }
            }
            return false;
        }

        void* library = nullptr;
        const DSSI_Descriptor* descriptor = nullptr;
        LADSPA_Handle instance = nullptr;
        bool activated = false;
        std::vector<LADSPA_Data> controls;
        float out[blockSize] {};
    };
#else
    /** Built without dssi-dev: the peer is always skipped. */
    class Hexter
    {
    public:
        explicit Hexter (int) { skipMessage ("built without dssi.h (package dssi-dev)"); }
        void render() noexcept {}
        bool ready = false;
        int voices = 0;
        double seconds = 0.0, cpuSeconds = 0.0;
    };
#endif

    belvarion::nord::NordSynthParams fmParams (int unison, bool filter, bool shared, bool vibrato)
    {
        belvarion::nord::NordSynthParams p;
        p.oscBank = belvarion::nord::fmHarmonicBank;
        p.oscCategory = 4;
        p.oscWave = 3;
        p.oscControl = 0.6f;
        p.ampDecayHold = true;
        p.ampSustain = 1.0f;
        p.unison = unison;
        p.vibratoMode = vibrato ? 1 : 0;
        p.vibratoAmount = 25;
        p.vibratoDepth = 25.0f;
        p.sharedModulation = shared;
        p.filterOn = filter;
        p.filterType = 2;   // "LP M"
        p.filterCutoffHz = 2500.0f;
        p.filterResonance = 0.4f;
        return p;
    }

    void fmSideBySide (benchmark::State& state)
    {
        const int notes = (int) state.range (0);

        auto engine = std::make_unique<belvarion::nord::NordSynthEngine>();
        engine->prepare (sampleRate, blockSize);
        engine->setParams (fmParams ((int) state.range (1), state.range (2) != 0, state.range (3) != 0,
                                     state.range (4) != 0));
        for (int n = 0; n < notes; ++n)
            engine->noteOn (firstKey + n, 100.0f / 127.0f, 1.0f);

        std::vector<float> left (blockSize), right (blockSize);
        for (int b = 0; b < (int) (0.5 / blockSeconds); ++b)
            engine->renderBlock (left.data(), right.data(), blockSize);

        auto peer = std::make_unique<Hexter> (notes);
        if (! peer->ready)
            peer.reset();

        double engineSeconds = 0.0, engineCpu = 0.0;
        const auto before = belvarion::bench::heapAllocations.load();

        for (auto _ : state)
        {
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            const double e = timed ([&] { engine->renderBlock (left.data(), right.data(), blockSize); }, engineCpu);
            benchmark::DoNotOptimize (left.data());
            engineSeconds += e;

            if (peer != nullptr)
                peer->seconds += timed ([&] { peer->render(); }, peer->cpuSeconds);

            state.SetIterationTime (e);
        }

        const double audio = (double) state.iterations() * blockSeconds;
        const int voices = (int) engine->getActiveVoiceCount();
        state.counters["allocations"] = (double) (belvarion::bench::heapAllocations.load() - before);
        state.counters["engine_rtf"] = engineSeconds / audio;
        state.counters["engine_cpu"] = engineCpu / audio;
        state.counters["voices"] = voices;
        state.counters["notes"] = notes;

        if (peer != nullptr && voices > 0 && peer->voices > 0)
        {
            state.counters["hexter_rtf"] = peer->seconds / audio;
            state.counters["hexter_cpu"] = peer->cpuSeconds / audio;
            state.counters["hexter_voices"] = peer->voices;
            state.counters["hexter_ratio"] = (engineSeconds / voices) / (peer->seconds / peer->voices);
            state.counters["hexter_ratio_cpu"] = (engineCpu / voices) / (peer->cpuSeconds / peer->voices);
            state.counters["hexter_ratio_note"] = (engineSeconds / notes) / (peer->seconds / notes);
            state.counters["hexter_ratio_note_cpu"] = (engineCpu / notes) / (peer->cpuSeconds / notes);
        }
    }

    // notes, unison, filter, shared vibrato, vibrato.
    BENCHMARK (fmSideBySide)
        ->ArgNames ({ "notes", "unison", "filter", "shared", "vibrato" })
        ->Args ({ 16, 0, 0, 1, 1 })
        ->Args ({ 16, 0, 0, 0, 1 })
        ->Args ({ 16, 0, 1, 0, 1 })
        ->Args ({ 46, 3, 1, 1, 1 })
        ->Args ({ 46, 3, 1, 0, 1 })
        ->Args ({ 46, 3, 1, 1, 0 })
        ->UseManualTime()
        ->Iterations (3000);
}

BENCHMARK_MAIN();
