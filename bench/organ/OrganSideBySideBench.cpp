// Our tonewheel organs beside setBfree (an LV2 plug-in, see SetBfreePeer.h), in one process and on one thread,
// at 48 kHz in blocks of 128 samples. Each iteration renders one block of ours and one block of the peer, each
// timed on its own.
//
// Cases (both sides play the same keys on the upper manual with every drawbar fully out):
//   tonewheel10, tonewheel61   the organ layer playing the tonewheel family at the quality a new layer starts with,
//                              percussion on, chorus-vibrato 3 on the upper manual, rotary fast, and its amplifier's
//                              drive, which always runs; 10 keys (40, 45, .. 85) or 61 keys (36 .. 96). The peer:
//                              percussion, chorus-vibrato 3, rotary fast and its overdrive on.
//   tonewheelStop              as tonewheel10 with the rotary at Stop, after 45 s in which both cabinets' rotors
//                              have come to rest. The peer: rotary stopped.
//   nordB3                     the Nord B3 organ model through its player (full registration, percussion, chorus 3)
//                              with the 10 keys, no rotary and no drive (the model has none). The peer: as
//                              tonewheel10, its rotary bypassed and its overdrive off.
//
// The peer's switches are checked before each case: a switch that is on must move the peer's output level against
// the same peer with that switch off (percussion takes level from the other footages, overdrive reshapes the
// whole signal). The case reports the difference and stops with an error when a switch made none.
//
// Counters:
//   ours_rtf, setbfree_rtf        render time / audio time (mean over the blocks)
//   ours_median, setbfree_median  the same for the median block (a block that lost the processor to another process
//                                 moves the mean, not the median)
//   ours_cpu, setbfree_cpu        the same from the calling thread's processor time (CLOCK_THREAD_CPUTIME_ID)
//   setbfree_ratio_cpu_<case>     our processor time over the peer's: below 1 we cost less than the peer
//                                 (<case> is 10, 61, stop or b3)
//   setbfree_ratio_<case>, setbfree_ratio_median_<case>   the same from the mean and the median block times
//   setbfree_percussion_db, setbfree_overdrive_db          how far the peer's output level moves when that switch
//                                 is on against off (0 when the case leaves it off)
// When the peer cannot be used (package setbfree missing, or built without lv2-dev) a message says so and only
// our counters are printed.

#include "bench/organ/SetBfreePeer.h"

#include "nord/engines/NordOrganB3.h"
#include "nord/engines/NordOrganPlayer.h"
#include "organ/SolmeaOrganLayerProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using belvarion::bench::SetBfreePeer;

    constexpr double rate = SetBfreePeer::sampleRate;
    constexpr int block = SetBfreePeer::blockSize;
    constexpr double blockSeconds = block / rate;
    constexpr int blocksMeasured = 3000;

    std::vector<int> tenKeys()
    {
        std::vector<int> keys;
        for (int key = 40; key < 90; key += 5)
            keys.push_back (key);
        return keys;
    }

    std::vector<int> sixtyOneKeys()
    {
        std::vector<int> keys;
        for (int key = 36; key <= 96; ++key)
            keys.push_back (key);
        return keys;
    }

    /** The organ layer on the tonewheel family, configured and warmed up. */
    struct TonewheelSide
    {
        std::unique_ptr<solmeaorgan::SolmeaOrganLayerProcessor> organ = std::make_unique<solmeaorgan::SolmeaOrganLayerProcessor>();
        juce::AudioBuffer<float> buffer { 2, block };
        juce::MidiBuffer none;

        bool open (const std::vector<int>& keys, int rotaryMode, double warmUpSeconds)
        {
            using namespace solmeaorgan;
            SolmeaOrganLayerPrepareSpec spec;
            spec.sampleRate = rate;
            spec.maximumBlock = block;
            spec.family = SolmeaOrganFamily::tonewheel;

            if (! organ->prepare (spec))
                return false;

            for (int id = OrganParam::upper16; id <= OrganParam::upper1; ++id)
                organ->setParameterPlain (id, 8.0f);

            organ->setParameterPlain (OrganParam::percussionEnabled, 1.0f);
            organ->setParameterPlain (OrganParam::scannerMode, 6.0f);
            organ->setParameterPlain (OrganParam::rotaryMode, (float) rotaryMode);

            juce::MidiBuffer notes;
            for (const auto key : keys)
                notes.addEvent (juce::MidiMessage::noteOn (1, key, (juce::uint8) 100), 0);

            organ->processBlock (buffer, notes, nullptr);

            for (int b = 0; b < (int) (warmUpSeconds / blockSeconds); ++b)
                organ->processBlock (buffer, none, nullptr);

            return true;
        }

        void render() noexcept
        {
            organ->processBlock (buffer, none, nullptr);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    };

    /** The Nord B3 model through its player, mono, as the stage plays it. */
    struct NordB3Side
    {
        using Player = belvarion::nord::NordOrganPlayer<belvarion::nord::NordOrganB3, 1>;
        std::unique_ptr<Player> player = std::make_unique<Player>();
        float out[block] {};

        bool open (const std::vector<int>& keys, double warmUpSeconds)
        {
            player->prepare (rate);
            std::uint64_t word = 0;
            for (int i = 0; i < 9; ++i)
                word |= std::uint64_t (8) << (4 * i);
            word |= std::uint64_t (1) << 36 | std::uint64_t (1) << 40 | std::uint64_t (5) << 41;
            const int bars[9] = { 8, 8, 8, 8, 8, 8, 8, 8, 8 };
            player->engine().applySettings (word, bars);

            for (const auto key : keys)
                player->engine().keyDown (key, 127);

            for (int b = 0; b < (int) (warmUpSeconds / blockSeconds); ++b)
                render();

            return true;
        }

        void render() noexcept
        {
            for (int n = 0; n < block; ++n)
                player->next (out + n);
            benchmark::DoNotOptimize (out);
        }
    };

    void skipMessage (const std::string& why)
    {
        static std::vector<std::string> said;

        if (std::find (said.begin(), said.end(), why) == said.end())
        {
            said.push_back (why);
            std::fprintf (stderr, "peer skipped, setbfree: %s\n", why.c_str());
        }
    }

    double threadSeconds() noexcept
    {
        timespec t {};
        clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
    }

    struct Timing
    {
        double wall = 0.0, cpu = 0.0;
        std::vector<double> blocks;

        Timing() { blocks.reserve (blocksMeasured + 16); }

        template <typename Fn>
        double run (Fn&& fn)
        {
            const double cpuStart = threadSeconds();
            const auto start = std::chrono::steady_clock::now();
            fn();
            const double w = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            cpu += threadSeconds() - cpuStart;
            wall += w;
            blocks.push_back (w);
            return w;
        }

        double median()
        {
            std::nth_element (blocks.begin(), blocks.begin() + (long) blocks.size() / 2, blocks.end());
            return blocks[blocks.size() / 2];
        }
    };

    /** Runs the two sides block by block and prints the counters; `peer` is null when it could not be opened. */
    void sideBySide (benchmark::State& state, const std::function<void()>& ours, SetBfreePeer* peer, const std::string& tag)
    {
        Timing mine, theirs;

        for (auto _ : state)
        {
            const double e = mine.run (ours);

            if (peer != nullptr)
                theirs.run ([peer] { peer->render(); benchmark::DoNotOptimize (peer->left()); });

            state.SetIterationTime (e);
        }

        const double audio = (double) state.iterations() * blockSeconds;
        const double oursRtf = mine.wall / audio, oursCpu = mine.cpu / audio, oursMedian = mine.median() / blockSeconds;
        state.counters["ours_rtf"] = oursRtf;
        state.counters["ours_cpu"] = oursCpu;
        state.counters["ours_median"] = oursMedian;

        if (peer == nullptr || theirs.blocks.empty())
            return;

        const double peerRtf = theirs.wall / audio, peerCpu = theirs.cpu / audio, peerMedian = theirs.median() / blockSeconds;
        state.counters["setbfree_rtf"] = peerRtf;
        state.counters["setbfree_cpu"] = peerCpu;
        state.counters["setbfree_median"] = peerMedian;
        state.counters["setbfree_ratio_" + tag] = oursRtf / peerRtf;
        state.counters["setbfree_ratio_median_" + tag] = oursMedian / peerMedian;
        state.counters["setbfree_ratio_cpu_" + tag] = oursCpu / peerCpu;
    }

    /** The peer's mean output level in dB over one second after its warm-up (at most half a second, enough for
        the switches' steady effect). */
    double peerLevel (SetBfreePeer::Settings settings)
    {
        settings.warmUpSeconds = std::min (settings.warmUpSeconds, 0.5);
        SetBfreePeer peer;
        std::string why;

        if (! peer.open (settings, why))
            return std::nan ("");

        double energy = 0.0;
        const int blocks = (int) (1.0 / blockSeconds);

        for (int b = 0; b < blocks; ++b)
        {
            peer.render();

            for (int n = 0; n < block; ++n)
                energy += (double) peer.left()[n] * peer.left()[n] + (double) peer.right()[n] * peer.right()[n];
        }

        return 10.0 * std::log10 (energy / (2.0 * block * blocks) + 1.0e-30);
    }

    /** Checks that each switch the settings turn on really is on in the peer: its output level must move against
        the peer with that switch off. Records the moves; false (with the case stopped) when a switch made none. */
    bool confirmPeerSwitches (benchmark::State& state, const SetBfreePeer::Settings& settings, const std::string& tag)
    {
        const double level = peerLevel (settings);
        std::string said;

        const auto check = [&] (const char* name, bool on, bool SetBfreePeer::Settings::*member)
        {
            if (! on)
            {
                state.counters[std::string ("setbfree_") + name + "_db"] = 0.0;
                said += std::string (said.empty() ? "" : ", ") + name + " off";
                return true;
            }

            auto off = settings;
            off.*member = false;
            const double move = level - peerLevel (off);
            state.counters[std::string ("setbfree_") + name + "_db"] = move;
            char text[96];
            std::snprintf (text, sizeof text, "%s%s on (level %+.1f dB against off)", said.empty() ? "" : ", ", name, move);
            said += text;
            return std::abs (move) >= 1.0;
        };

        const bool percussion = check ("percussion", settings.percussion, &SetBfreePeer::Settings::percussion);
        const bool overdrive = check ("overdrive", settings.overdrive, &SetBfreePeer::Settings::overdrive);
        std::fprintf (stderr, "setbfree, case %s: %s\n", tag.c_str(), said.c_str());

        if (! percussion || ! overdrive)
        {
            state.SkipWithError (! percussion ? "setBfree's percussion did not switch on" : "setBfree's overdrive did not switch on");
            return false;
        }

        return true;
    }

    std::unique_ptr<SetBfreePeer> openPeer (const SetBfreePeer::Settings& settings)
    {
        auto peer = std::make_unique<SetBfreePeer>();
        std::string why;

        if (! peer->open (settings, why))
        {
            skipMessage (why);
            return nullptr;
        }

        return peer;
    }

    void tonewheelCase (benchmark::State& state, const std::vector<int>& keys, int rotaryMode, double warmUp,
                        const std::string& tag)
    {
        TonewheelSide ours;

        if (! ours.open (keys, rotaryMode, warmUp))
        {
            state.SkipWithError ("the organ layer could not be prepared");
            return;
        }

        SetBfreePeer::Settings settings;
        settings.keys = keys;
        settings.rotarySpeed = rotaryMode;
        settings.warmUpSeconds = warmUp;
        auto peer = openPeer (settings);

        if (peer != nullptr && ! confirmPeerSwitches (state, settings, tag))
            return;

        sideBySide (state, [&ours] { ours.render(); }, peer.get(), tag);
    }

    void tonewheel10 (benchmark::State& state) { tonewheelCase (state, tenKeys(), 2, 0.5, "10"); }
    void tonewheel61 (benchmark::State& state) { tonewheelCase (state, sixtyOneKeys(), 2, 0.5, "61"); }
    void tonewheelStop (benchmark::State& state) { tonewheelCase (state, tenKeys(), 0, 45.0, "stop"); }

    void nordB3 (benchmark::State& state)
    {
        NordB3Side ours;
        ours.open (tenKeys(), 0.5);

        SetBfreePeer::Settings settings;
        settings.keys = tenKeys();
        settings.rotaryBypassed = true;
        settings.overdrive = false;
        auto peer = openPeer (settings);

        if (peer != nullptr && ! confirmPeerSwitches (state, settings, "b3"))
            return;

        sideBySide (state, [&ours] { ours.render(); }, peer.get(), "b3");
    }
}

BENCHMARK (tonewheel10)->UseManualTime()->Iterations (blocksMeasured)->Unit (benchmark::kMicrosecond);
BENCHMARK (tonewheel61)->UseManualTime()->Iterations (blocksMeasured)->Unit (benchmark::kMicrosecond);
BENCHMARK (tonewheelStop)->UseManualTime()->Iterations (blocksMeasured)->Unit (benchmark::kMicrosecond);
BENCHMARK (nordB3)->UseManualTime()->Iterations (blocksMeasured)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
