// The Nord program's master clock: once per block, before the lanes start, the phase (in beats) advances over the
// block and the keyboard-sync restarts are recorded at their sample offsets. Nothing here makes sound.

#include "engine/realtime/NordLayerStage.h"
#include "engine/state/VedizurProcessor.h"

#include <cmath>

namespace belvarion::engine
{

// The phase is a straight line with breaks: each recorded restart sets it to zero at its own
// sample, and the latest restart at or before `t` decides. With restarts at 100 and 300, sample
// 250 lies 150 samples after a restart, so it returns 150 times the beats per sample. The search
// stops at the first later offset, so it relies on the offsets being recorded in ascending order.
double NordLayerStage::phaseAt (int t) const noexcept
{
    if (nordClockRestartCount > 0 && nordClockRestarts[0] <= t)
    {
        int last = nordClockRestarts[0];

        for (int i = 1; i < nordClockRestartCount && nordClockRestarts[(size_t) i] <= t; ++i)
            last = nordClockRestarts[(size_t) i];

        return (double) (t - last) * nordClockBeatsPerSample;
    }

    return nordClockBeatAtBlockStart + (double) t * nordClockBeatsPerSample;
}

void NordLayerStage::advanceMasterClock (int numSamples) noexcept
{
    const int n = std::max (numSamples, 0);

    // The plain read keeps the usual case cheap; the exchange runs only when a request is pending
    // and takes it once. This comes before the session test, so a reset is served even while the
    // clock stands still.
    for (int l = 0; l < numLayers; ++l)
        if (layerRecordsResetRequest[(size_t) l].load (std::memory_order_relaxed)
            && layerRecordsResetRequest[(size_t) l].exchange (false, std::memory_order_acquire))
            resetLayerRecords (l);

    // 1.
    nordClockRestartCount = 0;
    // The old end becomes the new start, which carries the phase from block to block. The rate
    // stays zero until a session is confirmed, and `effectClock` reads that zero as "no clock".
    nordClockBeatAtBlockStart = nordClockBeatAtBlockEnd;
    nordClockBeatsPerSample = 0.0;

    // 2. Without a session the phase stands still.
    if (! engine.nordSessionActive.load (std::memory_order_acquire) || ! (sampleRate > 0.0))
    {
        // Notes are not followed without a session, so a count kept here could go stale and later
        // hold back the restart of a first key.
        nordClockHeldCount.fill (0);
        return;
    }

    // 3.
    const int bpm = juce::jlimit (30, 300, engine.nordClockBpm.load (std::memory_order_relaxed));
    // At 120 bpm and 48000 Hz this is 120 / 2880000, or one beat in 24000 samples.
    nordClockBeatsPerSample = (double) bpm / (sampleRate * 60.0);

    // 4.
    const uint32_t mask = engine.nordClockLayerMask.load (std::memory_order_relaxed)
                        & engine.nordSessionLayerMask.load (std::memory_order_relaxed) & 0x3FFFu;
    const int syncMode = engine.nordClockSyncMode.load (std::memory_order_relaxed);
    int held = 0;

    // A layer outside the mask loses its count, so `held` sums only the layers that take part in
    // the sync.
    for (int l = 0; l < numLayers; ++l)
    {
        if ((mask & (1u << l)) == 0)
            nordClockHeldCount[(size_t) l] = 0;
        else
            held += nordClockHeldCount[(size_t) l];
    }

    // 5.
    if (mask != 0)
    {
        for (const auto meta : engine.blockMidi)
        {
            const auto* d = meta.data;

            if (meta.numBytes < 1 || d[0] < 0x80 || d[0] >= 0xF0)
                continue;

            const int p = juce::jlimit (0, std::max (n - 1, 0), meta.samplePosition);
            const int type = d[0] & 0xF0;

            // Controllers 123 and 120 drop the counts of all layers, whatever the channel. The
            // release point moves only if something was held, so a repeated panic leaves it alone.
            if (type == 0xB0 && meta.numBytes >= 3 && (d[1] == 123 || d[1] == 120))
            {
                if (held > 0)
                    nordClockBeatAtRelease = phaseAt (p);

                nordClockHeldCount.fill (0);
                held = 0;
                continue;
            }

            if ((type != 0x90 && type != 0x80) || meta.numBytes < 3)
                continue;

            const bool press = type == 0x90 && d[2] > 0;

            for (int l = 0; l < numLayers; ++l)
            {
                if ((mask & (1u << l)) == 0 || ! engine.layerAccepts (l, d, meta.numBytes, true))
                    continue;

                auto& count = nordClockHeldCount[(size_t) l];

                if (press)
                {
                    // Only the press is refused for a layer that is off. Releases still count down
                    // below, so keys pressed before it was switched off can drain.
                    if (! engine.isLayerEffectivelyOn (l))
                        continue;

                    // Only a key pressed from complete rest can restart the phase. `held` rises
                    // inside the layer loop, so a second layer taking the same press finds it
                    // above zero and records no second restart.
                    if (syncMode != 0 && held == 0 && nordClockRestartCount < maxRestarts)
                    {
                        bool restart = syncMode == 2;

                        if (syncMode == 1)
                        {
                            // The distance to the last release counts modulo the 32-beat cycle, both ways.
                            const double distance = std::abs (phaseAt (p) - nordClockBeatAtRelease);
                            // A distance of 63.5 beats leaves 31.5, which is only 0.5 from the
                            // next cycle, so there is no restart; a distance of 5 restarts.
                            const double r = distance - 32.0 * std::floor (distance / 32.0);
                            restart = std::min (r, 32.0 - r) >= 1.0;
                        }

                        // The offset is stored after the distance was measured: once it is
                        // recorded, `phaseAt (p)` returns zero.
                        if (restart)
                            nordClockRestarts[(size_t) nordClockRestartCount++] = p;
                    }

                    ++count;
                    ++held;
                }
                else if (count > 0)
                {
                    --count;
                    --held;

                    if (held == 0)
                        nordClockBeatAtRelease = phaseAt (p);
                }
            }
        }
    }

    // 6.
    nordClockBeatAtBlockEnd = phaseAt (n);
}

// A layer outside the session gets a rate of zero. With a last restart at sample 100, the returned
// beat is minus 100 samples' worth, so a unit counting on from it reaches zero exactly at that
// sample.
void NordLayerStage::effectClock (int layer, double& beat, double& perSample) const noexcept
{
    beat = 0.0;
    perSample = 0.0;

    if (layer < 0 || layer >= numLayers || nordClockBeatsPerSample <= 0.0
        || ! engine.nordSessionActive.load (std::memory_order_acquire)
        || (engine.nordSessionLayerMask.load (std::memory_order_relaxed) & (1u << layer)) == 0)
        return;

    // The unit runs its own phase on from the block start: after a restart it starts where that restart's
    // phase line crosses sample 0.
    beat = nordClockRestartCount > 0
               ? -(double) nordClockRestarts[(size_t) nordClockRestartCount - 1] * nordClockBeatsPerSample
               : nordClockBeatAtBlockStart;
    perSample = nordClockBeatsPerSample;
}

} // namespace belvarion::engine
