// The pipe organ against its straightforward reference (PipeOrganReference.h, every pipe rendered on its own in
// slot order): driven through the same calls, every pipe's state must match bit for bit after every block, the
// counters, live slots, sounding pipes and wind pressures exactly, and the output within a small tolerance.
//
// Why a tolerance: the engine sums the pipes of a sample in another order (row by row, a few lanes at a time), so
// the dry sums differ in their last bits. Each pipe's share is at most about 1 in size and the dry sums hold up to
// a few thousand of them, so reordering float additions moves a sum by at most a few thousand units in the last
// place of its largest partial sum (a few times 1e-4 for sums near 100) and typically by far less; the trim (0.082),
// the DC blocker and the limiter then shrink it. 2e-5 on outputs within -1..1 is well above what reordering gives
// here (a few 1e-7), and far below anything a change in the pipes themselves (a phase, a gate, a harmonic) would
// produce.

#include "organ/pipe/PipeOrganEngine.h"
#include "tests/organ/PipeOrganReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

using namespace solmeaorgan;

namespace
{
    constexpr float outputTolerance = 2.0e-5f;

    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof a) == 0; }

    /** The engine and the reference side by side, driven through the same calls. */
    struct Twin
    {
        std::unique_ptr<PipeOrganEngine> fast = std::make_unique<PipeOrganEngine>();
        std::unique_ptr<reference::PipeOrganReferenceEngine> plain = std::make_unique<reference::PipeOrganReferenceEngine>();
        float worstDifference = 0.0f;
        int blocks = 0;
        /** A check of this twin failed fatally: it renders no further block. (Its own flag: the test's failures are
            shared by the twins that play on other threads.) */
        bool stopped = false;

        explicit Twin (std::uint8_t quality, std::uint64_t seed = 0x504950454F524741ull, std::uint8_t temperament = 1)
        {
            PipeOrganPrepareSpec spec;
            spec.maximumBlock = 4096;
            spec.quality = quality;
            spec.seed = seed;
            spec.temperament = temperament;
            EXPECT_TRUE (fast->prepare (spec));
            EXPECT_TRUE (plain->prepare (spec));
        }

        /** Applies the same call to both. */
        template <typename Call>
        void both (Call&& call)
        {
            call (*fast);
            call (*plain);
        }

        void rankLevel (int m, int r, float level)
        {
            both ([&] (auto& e) { e.setRankLevel (static_cast<PipeOrganManual> (m), static_cast<PipeOrganRank> (r), level); });
        }

        void noteOn (int m, int k, unsigned offset)
        {
            both ([&] (auto& e) { e.queueNoteOn (static_cast<PipeOrganManual> (m), k, 100, offset); });
        }

        void noteOff (int m, int k, unsigned offset)
        {
            both ([&] (auto& e) { e.queueNoteOff (static_cast<PipeOrganManual> (m), k, offset); });
        }

        /** Renders n samples in blocks of `block` on both and compares everything. */
        void render (int n, int block = 128, bool mono = false)
        {
            std::vector<float> fl (static_cast<std::size_t> (block)), fr (fl.size()), pl (fl.size()), pr (fl.size());

            for (int done = 0; done < n && ! stopped; done += block)
            {
                stopped = true; // until the block has passed every check: compareState() clears it at its end
                const auto len = static_cast<std::uint64_t> (std::min (block, n - done));
                ASSERT_TRUE (fast->render ({ fl.data(), mono ? nullptr : fr.data(), len }));
                ASSERT_TRUE (plain->render ({ pl.data(), mono ? nullptr : pr.data(), len }));

                for (std::size_t i = 0; i < len; ++i)
                {
                    worstDifference = std::max (worstDifference, std::abs (fl[i] - pl[i]));

                    if (! mono)
                        worstDifference = std::max (worstDifference, std::abs (fr[i] - pr[i]));
                }

                ASSERT_LE (worstDifference, outputTolerance) << "block " << blocks;
                compareState();
                ++blocks;
            }
        }

        void compareState()
        {
            const auto a = fast->diagnostics();
            const auto b = plain->diagnostics();
            ASSERT_EQ (a.renderedSamples, b.renderedSamples);
            ASSERT_EQ (a.rejectedEvents, b.rejectedEvents);
            ASSERT_EQ (a.nonFiniteSamples, b.nonFiniteSamples);
            ASSERT_EQ (a.liveSlots, b.liveSlots) << "block " << blocks;
            ASSERT_EQ (a.peakSoundingPipes, b.peakSoundingPipes) << "block " << blocks;
            ASSERT_NEAR (a.outputPeak, b.outputPeak, outputTolerance);
            ASSERT_NEAR (a.outputRms, b.outputRms, outputTolerance);

            for (int m = 0; m < pipeManualCount; ++m)
            {
                ASSERT_TRUE (sameBits (a.windPressure[m], b.windPressure[m])) << "block " << blocks << " manual " << m;
                ASSERT_TRUE (sameBits (fast->tremulantValue (m), plain->tremulantValue (m)));

                for (int r = 0; r < pipeRankCount; ++r)
                    ASSERT_TRUE (sameBits (fast->effectiveRankLevel (m, r), plain->effectiveRankLevel (m, r)));
            }

            ASSERT_EQ (fast->activeDivisionVoiceCount(), plain->activeDivisionVoiceCount());

            for (int m = 0; m < pipeManualCount; ++m)
            {
                for (int k = 0; k < 128; ++k)
                {
                    ASSERT_EQ (fast->slotIsLive (m, k), plain->slotIsLive (m, k)) << "slot " << m << "/" << k << " block " << blocks;

                    for (int r = 0; r < pipeRankCount; ++r)
                    {
                        const auto p = fast->pipeState (m, k, r);
                        const auto& q = plain->pipeState (m, k, r);
                        const float mine[] = { p.phase, p.celestePhase, p.phaseIncrement, p.celesteIncrement, p.gate, p.transient,
                                               p.chiff, p.windJitter, p.windJitterTarget, p.noiseLow, p.noiseBand };
                        const float theirs[] = { q.phase, q.celestePhase, q.phaseIncrement, q.celesteIncrement, q.gate, q.transient,
                                                 q.chiff, q.windJitter, q.windJitterTarget, q.noiseLow, q.noiseBand };

                        // Most pipes match in every bit: those are told apart in one comparison, and only a pipe that
                        // differs somewhere goes through the checks below, which name its first differing field.
                        if (std::memcmp (mine, theirs, sizeof mine) == 0 && p.noiseState == q.noiseState && p.sounding == q.sounding)
                            continue;

                        for (std::size_t f = 0; f < std::size (mine); ++f)
                            ASSERT_TRUE (sameBits (mine[f], theirs[f]))
                                << "pipe " << m << "/" << k << "/" << r << " field " << f << ": " << mine[f] << " vs " << theirs[f]
                                << " block " << blocks;

                        ASSERT_EQ (p.noiseState, q.noiseState) << "pipe " << m << "/" << k << "/" << r;
                        ASSERT_EQ (p.sounding, q.sounding) << "pipe " << m << "/" << k << "/" << r;
                    }
                }
            }

            stopped = false;
        }
    };

    void drawEverything (Twin& twin)
    {
        for (int m = 0; m < pipeManualCount; ++m)
            for (int r = 0; r < pipeRankCount; ++r)
                twin.rankLevel (m, r, 1.0f);
    }

    /** Plays each quality (0, 1 and 2) on a thread of its own and waits for all three: the qualities share nothing
        but the test's failures, and the reference's pipe-by-pipe rendering of each takes seconds. */
    template <typename Play>
    void playEveryQualityAtOnce (Play&& play)
    {
        std::vector<std::thread> players;

        for (std::uint8_t quality = 0; quality <= 2; ++quality)
            players.emplace_back ([&play, quality]
            {
                SCOPED_TRACE (int (quality));
                play (quality);
            });

        for (auto& p : players)
            p.join();
    }
}

namespace
{
    /** The heaviest case: every rank drawn, manual 0 coupled to 1 and 2, 60 keys (1980 pipes), struck at scattered
        offsets, then a tremulant, a swell and a crescendo move while it sounds, and everything is released (with a
        short performance release, so that it falls silent within the test's patience). */
    void playTheFullCoupledOrgan (bool wideRows)
    {
        playEveryQualityAtOnce ([wideRows] (std::uint8_t quality)
        {
            Twin twin (quality);
            twin.fast->useWideRows (wideRows);
            drawEverything (twin);
            twin.both ([] (auto& e) { e.setCoupler (0, 1, true); e.setCoupler (0, 2, true); });

            for (int k = 36; k < 96; ++k)
                twin.noteOn (0, k, static_cast<unsigned> ((k * 7) % 128));

            twin.render (9600);
            twin.both ([] (auto& e) { e.setTremulant (1, true, 0.8f, 6.5f); e.setSwell (0, 0.3f); e.setCrescendo (0.6f); });
            twin.render (9600, 100);

            twin.both ([] (auto& e) { e.setPerformanceEnvelopeMilliseconds (0.0f, 40.0f); });

            for (int k = 36; k < 96; ++k)
                twin.noteOff (0, k, static_cast<unsigned> (k % 100));

            twin.render (48000, 512);
            EXPECT_EQ (twin.fast->activeDivisionVoiceCount(), 0u);
        });
    }
}

TEST (PipeOrganReference, TheFullCoupledOrganMatchesFromOnsetToSilence)
{
    // With the widest renderer this processor offers (8 lanes where it has AVX2).
    playTheFullCoupledOrgan (true);
}

TEST (PipeOrganReference, TheFourLaneRendererMatchesToo)
{
    // Processors without AVX2 run the 4-lane renderer; it must be exact on its own, not just where it is the
    // fallback of a machine that never uses it.
    playTheFullCoupledOrgan (false);
}

TEST (PipeOrganReference, TheCelesteDropsExactlyAsSlotsFallPast96)
{
    // Quality 1 drops the celeste while 96 or more slots are live; the count falls during the walk of a sample as
    // slots are freed, so slots reached after it fell below 96 hear their celeste in that very sample.
    Twin twin (1);

    for (int m = 0; m < pipeManualCount; ++m)
        for (int r = 0; r < pipeRankCount; ++r)
            twin.rankLevel (m, r, 0.0f);

    twin.rankLevel (0, 6, 1.0f);                           // Strings, with its celeste
    twin.rankLevel (1, 6, 0.7f);
    twin.rankLevel (1, 1, 0.5f);                           // manual 1 also has a Flute: its slots outlive manual 0's
    twin.both ([] (auto& e) { e.reset(); e.setCoupler (0, 1, true); });

    for (int k = 20; k < 70; ++k)
        twin.noteOn (0, k, 0);                             // 100 slots

    twin.render (4800);
    ASSERT_EQ (twin.fast->activeDivisionVoiceCount(), 100u);

    for (int k = 20; k < 28; ++k)
        twin.noteOff (0, k, 3);                            // 16 slots released, manual 0's all in one sample

    twin.render (3 * 48000, 64);                           // the Strings ring out for about 2.5 s
    EXPECT_EQ (twin.fast->activeDivisionVoiceCount(), 84u);
}

TEST (PipeOrganReference, MixedPlayingWithSettersBetweenBlocksMatches)
{
    // A seeded mix of notes on all manuals at random offsets, couplers, rank levels gliding in and out, crescendo,
    // swell, tremulants, temperament and performance envelope changes, blocks of many sizes, stereo and mono.
    playEveryQualityAtOnce ([] (std::uint8_t quality)
    {
        Twin twin (quality, 0x1234u + quality, 2);
        std::mt19937 random (77u + quality);
        const auto pick = [&] (int n) { return static_cast<int> (random() % static_cast<unsigned> (n)); };
        const auto unit = [&] { return static_cast<float> (random() % 1001u) / 1000.0f; };

        for (int step = 0; step < 60 && ! twin.stopped; ++step)
        {
            const int block = 1 + pick (700);

            for (int e = pick (12); e > 0; --e)
            {
                const int m = pick (3), k = 24 + pick (80);
                const auto offset = static_cast<unsigned> (pick (block));

                switch (pick (6))
                {
                    case 0: case 1: case 2: twin.noteOn (m, k, offset); break;
                    case 3: case 4: twin.noteOff (m, k, offset); break;
                    default: twin.both ([&] (auto& x) { x.queueAllNotesOff (static_cast<PipeOrganManual> (m), offset); }); break;
                }
            }

            switch (pick (10))
            {
                case 0: twin.rankLevel (pick (3), pick (11), pick (3) == 0 ? 0.0f : unit()); break;
                case 1: { const int a = pick (3), b = pick (3); const bool on = pick (2) == 0;
                          twin.both ([&] (auto& x) { x.setCoupler (static_cast<PipeOrganManual> (a), static_cast<PipeOrganManual> (b), on); }); break; }
                case 2: { const auto c = pick (3) == 0 ? 0.0f : unit(); twin.both ([&] (auto& x) { x.setCrescendo (c); }); break; }
                case 3: { const int m = pick (3); const auto s = unit(); twin.both ([&] (auto& x) { x.setSwell (static_cast<PipeOrganManual> (m), s); }); break; }
                case 4: { const int m = pick (3); const bool on = pick (2) == 0; const auto d = unit(); const auto rate = 2.0f + 7.0f * unit();
                          twin.both ([&] (auto& x) { x.setTremulant (static_cast<PipeOrganManual> (m), on, d, rate); }); break; }
                case 5: { const auto t = static_cast<PipeOrganTemperament> (pick (4)); twin.both ([&] (auto& x) { x.setTemperament (t); }); break; }
                case 6: { const auto a = pick (2) == 0 ? 0.0f : 50.0f * unit(), r = pick (2) == 0 ? 0.0f : 400.0f * unit();
                          twin.both ([&] (auto& x) { x.setPerformanceEnvelopeMilliseconds (a, r); }); break; }
                default: break;
            }

            twin.render (block * (1 + pick (6)), block, pick (4) == 0);
        }

        EXPECT_GT (twin.fast->diagnostics().renderedSamples, 0u);
    });
}
