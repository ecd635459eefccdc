// The FM engine's chunk renderer: voices in groups whose operators run side by side in vector lanes.
//
// A chunk visits the voices in the order of the one-voice renderer's two passes (unison members, then leaders and
// voices of their own), a group of them at a time. For each group: every voice's control steps over the chunk,
// then the group's operators in lanes, then every voice's output steps, in the visiting order. A voice's own state
// goes through the same steps in the same order as when it renders alone, and every buffer receives its voices'
// samples in the same order, so the output is the one-voice renderer's to the bit.

#include "nord/synth/NordSynthVoiceRun.h"

#include "nord/synth/NordFmOperators.h"
#include "nord/synth/NordWavetableBank.h"

#include <algorithm>
#include <cmath>

namespace belvarion::nord
{

void NordSynthEngine::renderFmChunk (float* left, float* right, int offset, int count, const Prepared& pre) noexcept
{
    auto& g = *fmGroup;
    int visits = 0;

    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < maxVoices; ++i)
        {
            auto& v = voices[(size_t) i];
            if (! v.active || (pass == 0) != (v.leaderSlot >= 0))
                continue;

            // A member whose leader has gone stops here, as it does before the one-voice renderer reaches it:
            // leaders only change when they render, after every member.
            if (v.leaderSlot >= 0)
            {
                const auto& leader = voices[(size_t) v.leaderSlot];
                if (! leader.active || leader.noteStamp != v.noteStamp || scratch.empty())
                {
                    v.active = false;
                    v.lastOutLeft = v.lastOutRight = 0.0f;
                    continue;
                }
            }

            g.order[visits++] = i;
        }
    }

    const int width = fmLaneWidth > 0 ? std::min (fmLaneWidth, (int) FmGroupBuffers::maxLanes)
                                      : std::min (fmops::laneWidth(), (int) FmGroupBuffers::maxLanes);
    const double invRate = 1.0 / rate;

    fmops::LaneSetup setup;
    setup.settings = { rate, pre.fmRatio, pre.fmCategory, pre.fmRow };
    setup.cosTable = nordFmCosTable().data();
    setup.invRate = invRate;
    setup.level = pre.oscLevel;

    VoiceRun runs[FmGroupBuffers::maxLanes];
    int sounding[FmGroupBuffers::maxLanes];
    fmops::LaneVoice lanes[FmGroupBuffers::maxLanes];
    int laneMember[FmGroupBuffers::maxLanes];

    for (int first = 0; first < visits; first += width)
    {
        const int size = std::min (width, visits - first);
        bool modulated = false;
        int laneCount = 0;

        for (int j = 0; j < size; ++j)
        {
            const int slot = g.order[first + j];
            auto& v = voices[(size_t) slot];
            auto& run = runs[j];
            beginVoiceRun (run, v, slot, left, right, offset, pre);

            auto* frames = g.frames[j];
            int n = 0;
            while (n < count && controlStep (run, n, frames[n]))
                ++n;
            sounding[j] = n;

            bool finite = true;
            for (int s = 0; s < n; ++s)
            {
                g.pitch[j][s] = frames[s].pitch;
                g.control[j][s] = frames[s].control;
                finite = finite && std::isfinite (frames[s].pitch) && std::isfinite (frames[s].control);
                modulated = modulated || frames[s].pitch != frames[0].pitch || frames[s].control != frames[0].control;
            }

            if (n == count && finite)
            {
                auto& lane = lanes[laneCount];
                lane.phases = v.fmPhases;
                lane.decimator = v.fmDecimator;
                lane.pitch = g.pitch[j];
                lane.control = g.control[j];
                lane.out = g.out[j];
                laneMember[laneCount++] = j;
            }
            else if (n > 0)
            {
                // A voice ending inside the chunk, or one whose inputs are not finite: on its own.
                double deltas[maxChunk];
                for (int s = 0; s < n; ++s)
                {
                    const float pitch = frames[s].pitch;
                    if (pitch != v.lastPitch || v.pitchChanged)
                    {
                        v.lastPitch = pitch;
                        v.pitchChanged = false;
                        v.phaseIncrement = fmops::incrementOf ((double) pitch, rate, invRate);
                    }
                    deltas[s] = v.phaseIncrement;
                }
                fmBlock (v, deltas, g.control[j], g.pitch[j], n, pre.oscLevel, g.out[j], pre);
            }
        }

        setup.modulated = modulated;
        fmops::runLanes (setup, lanes, laneCount, count, width);

        // The caches the one-voice renderer keeps, as it leaves them after the chunk's last sample.
        for (int l = 0; l < laneCount; ++l)
        {
            const int j = laneMember[l];
            auto& v = *runs[j].voice;
            const auto& lane = lanes[l];
            v.lastPitch = g.pitch[j][count - 1];
            v.pitchChanged = false;
            v.phaseIncrement = lane.increment;
            v.fmKeyDelta = lane.increment;
            v.fmKeyControl = g.control[j][count - 1];
            v.fmKeyPitch = g.pitch[j][count - 1];
            v.fmKeyCategory = pre.fmCategory;
            v.fmKeyRatio = pre.fmRatio;
            v.fmIndex1 = lane.index1;
            v.fmIndex2 = lane.index2;
            v.fmCarrierFade = lane.carrierFade;
        }

        for (int j = 0; j < size; ++j)
        {
            auto& run = runs[j];
            const float* out = g.out[j];
            const auto* frames = g.frames[j];
            for (int s = 0; s < sounding[j]; ++s)
                outputStep (run, s, frames[s], out[s], out[s]);

            if (sounding[j] < count)
            {
                run.voice->active = false;
                run.voice->lastOutLeft = run.voice->lastOutRight = 0.0f;
            }
        }
    }
}

} // namespace belvarion::nord
