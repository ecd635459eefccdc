// The Nord stage's lanes: the worker lanes started at preparation, the per-block plan that forms jobs from the Nord
// engine layers and spreads them over the lanes, the voice-start bound that decides when layers sharing a voice
// budget may run apart, and the join. Also the message-thread side (preparation, clearing a layer) and the
// read-outs the layer chain asks for.

#include "engine/realtime/NordLayerStage.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/engines/NordOrganB3.h"
#include "nord/engines/NordOrganFarfisa.h"
#include "nord/engines/NordOrganPipe.h"
#include "nord/engines/NordOrganPlayer.h"
#include "nord/engines/NordOrganVox.h"
#include "nord/synth/maps/NordSynthMaps.h"

#include <cmath>

namespace belvarion::engine
{

namespace
{
    /** One job of the plan: layers that run together on one thread, and their weight. */
    struct NordPlanJob
    {
        std::array<int, VedizurProcessor::numLayers> layers {};
        int count = 0;
        int weight = 0;
    };

    /** The session's piano or synth layers while the plan gathers them. */
    struct NordPlanGroup
    {
        std::array<int, VedizurProcessor::numLayers> members {};
        std::array<int, VedizurProcessor::numLayers> weights {};
        int count = 0;
        int weight = 0;
        bool anyNegative = false;
        int inUse = 0;
        int boundSum = 0;
        int positiveMembers = 0;
    };

    void nordPlanAddJob (std::array<NordPlanJob, VedizurProcessor::numLayers>& jobs, int& jobCount,
                         const int* layers, int count, int weight) noexcept
    {
        auto& job = jobs[(size_t) jobCount++];
        job.count = count;
        job.weight = weight;

        for (int k = 0; k < count; ++k)
            job.layers[(size_t) k] = layers[k];
    }

    void nordPlanCloseGroup (const NordPlanGroup& group, bool splittable,
                             std::array<NordPlanJob, VedizurProcessor::numLayers>& jobs, int& jobCount) noexcept
    {
        if (group.count == 0)
            return;

        if (group.count >= 2 && splittable)
        {
            for (int k = 0; k < group.count; ++k)
                nordPlanAddJob (jobs, jobCount, &group.members[(size_t) k], 1, group.weights[(size_t) k]);
        }
        else
        {
            nordPlanAddJob (jobs, jobCount, group.members.data(), group.count, group.weight);
        }
    }

    void nordLaneAppendJob (NordLayerStage::NordLane& lane, const int* layers, int count) noexcept
    {
        lane.jobStart[(size_t) lane.jobCount] = lane.layerCount;

        for (int k = 0; k < count && lane.layerCount < VedizurProcessor::numLayers; ++k)
            lane.layers[(size_t) lane.layerCount++] = layers[k];

        ++lane.jobCount;
        lane.jobStart[(size_t) lane.jobCount] = lane.layerCount;
    }
}

//==============================================================================
NordLayerStage::NordLayerStage (VedizurProcessor& e) : engine (e)
{
    nordJobOfLayer.fill (-1);

    for (auto& lane : nordLanes)
        lane.stage = this;

    for (int l = 0; l < numLayers; ++l)
        resetOrganState (l);
}

NordLayerStage::~NordLayerStage()
{
    stopLanes();
}

int NordLayerStage::startLanes (int lanes, double rate, int blockSizeHint)
{
    stopLanes();
    sampleRate = rate;
    const int wanted = juce::jlimit (0, workerLanes, lanes);

    // The started workers are always the lowest-numbered ones: the first start that fails ends the sequence.
    while (helperCount < wanted && workers[(size_t) helperCount].start (rate, blockSizeHint))
        ++helperCount;

    return helperCount;
}

void NordLayerStage::stopLanes()
{
    // All told first, then each waited for: the threads end together rather than one after another.
    for (auto& worker : workers)
        worker.askToStopWhenIdle();

    for (auto& worker : workers)
        worker.stopWhenIdle();

    helperCount = 0;
    nordDispatchedMask = 0;
}

void NordLayerStage::prepareLayers (double rate, int, int scratchLength)
{
    sampleRate = rate;

    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;
        engine.lastNordSustain[i].value.store (-1);
        nordSustainValue[i] = 0;
        nordPedalStage[i] = 0;

        // An instance made for another rate is replaced by a clone for this one; without a clone it stays.
        auto* instance = engine.layerNordInstance[i].load (std::memory_order_acquire);

        if (instance != nullptr && std::abs (instance->getSampleRate() - rate) > 0.001)
        {
            if (auto clone = instance->cloneForSampleRate (rate, scratchLength))
            {
                clone->markInstalled();
                // The old instance never sounds at the new rate: it leaves without a declick.
                engine.retireNordInstance (std::unique_ptr<nord::NordLayerInstance> (
                                               engine.layerNordInstance[i].exchange (clone.release(), std::memory_order_acq_rel)),
                                           -1);
            }
        }

        if (auto* p = engine.nordOrganB3Players[i].get()) p->prepare (rate);
        if (auto* p = engine.nordOrganPipePlayers[i].get()) p->prepare (rate);
        if (auto* p = engine.nordOrganVoxPlayers[i].get()) p->prepare (rate);
        if (auto* p = engine.nordOrganFarfisaPlayers[i].get()) p->prepare (rate);

        resetOrganState (l);
    }
}

void NordLayerStage::clearLayer (int layer)
{
    if (layer < 0 || layer >= numLayers)
        return;

    const auto i = (size_t) layer;
    engine.retireNordInstance (std::unique_ptr<nord::NordLayerInstance> (
                                   engine.layerNordInstance[i].exchange (nullptr, std::memory_order_acq_rel)),
                               layer);
    engine.lastNordSustain[i].value.store (-1);

    // With only this layer held the blocks go on (the clock reads every layer's count): the block forgets them.
    if (engine.layerGate.isHeld (layer))
        layerRecordsResetRequest[i].store (true, std::memory_order_release);
    else
        resetLayerRecords (layer);
}

void NordLayerStage::resetLayerRecords (int layer) noexcept
{
    const auto i = (size_t) layer;
    kbHoldKeysDown[i] = {};
    kbHoldReleasePending[i] = {};
    nordClockHeldCount[i] = 0;
    nordSustainValue[i] = 0;
    nordPedalStage[i] = 0;
}

//==============================================================================
int NordLayerStage::nordLayerVoiceStartBound (int layer, const nord::NordLayerInstance& instance, int n) const noexcept
{
    const auto i = (size_t) layer;
    const int listen = engine.midiCh[i].load (std::memory_order_relaxed);
    const int low = engine.noteLo[i].load (std::memory_order_relaxed);
    const int high = engine.noteHi[i].load (std::memory_order_relaxed);
    int events = nordClockRestartCount + 1, sustainEvents = 2, noteOns = 0, noteOffs = 0;

    for (const auto meta : engine.midiForLayer (layer))
    {
        ++events;
        const auto* d = meta.data;

        if (meta.numBytes < 3 || d[0] < 0x80 || d[0] >= 0xF0)
            continue;

        const int type = d[0] & 0xF0;

        if (type == 0xB0)
        {
            if (d[1] == 120 || d[1] == 121 || d[1] == 123)
                return -1;

            if (d[1] == 64)
                ++sustainEvents;
        }
        else if ((type == 0x90 || type == 0x80) && (listen == 0 || listen == (d[0] & 0x0F) + 1) && d[1] >= low
                 && d[1] <= high)
        {
            if (type == 0x90 && d[2] > 0)
                ++noteOns;
            else
                ++noteOffs;
        }
    }

    if (instance.getKind() == nord::NordLayerInstance::piano)
    {
        int pending = 0;

        for (auto word : kbHoldReleasePending[i])
            pending += __builtin_popcountll (word);

        return sustainEvents + noteOffs + 4 * noteOns + pending;
    }

    const auto& current = instance.getLastSynthParams();

    if (! current.arpOn && ! instance.isPendingArpOn())
        return noteOns;

    const int steps = events + (int) ((int64_t) n * 100 / (int64_t) std::max (sampleRate, 1.0)) + 1;
    int factor = 1;

    if (current.arpVoiceMode == 1 || instance.getPendingArpVoiceMode() == 1)
    {
        const auto* synth = instance.getSynthEngine();
        const int arpKeys = synth != nullptr ? synth->getActiveArpKeyCount() : 0;
        factor = juce::jlimit (1, 16, noteOns + arpKeys);
    }

    return noteOns + steps * factor;
}

//==============================================================================
void NordLayerStage::dispatch (int n) noexcept
{
    // 1. Every block, also when nothing is dispatched.
    for (auto& lane : nordLanes)
    {
        lane.numSamples = n;
        lane.layerCount = 0;
        lane.jobCount = 0;
        lane.jobStart[0] = 0;
        lane.nextJob.store (0, std::memory_order_relaxed);
    }

    nordJobOfLayer.fill (-1);
    nordDispatchedMask = 0;

    // 2.
    if (helperCount <= 0)
        return;

    // 3.
    const bool sessionActive = engine.nordSessionActive.load (std::memory_order_acquire);
    const uint32_t sessionMask = engine.nordSessionLayerMask.load (std::memory_order_relaxed);
    std::array<NordPlanJob, numLayers> jobs;
    int jobCount = 0;
    NordPlanGroup pianos, synths;
    bool otherWork = false;

    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;

        // A held layer is left alone in this block; no lane renders it.
        if ((engine.heldThisBlock & (1u << l)) != 0)
            continue;

        if (engine.soundFont[i].load (std::memory_order_relaxed))
        {
            otherWork = true;
        }
        else if (engine.nordActive[i].load (std::memory_order_relaxed))
        {
            const auto* instance = engine.layerNordInstance[i].load (std::memory_order_acquire);

            if (instance == nullptr)
                continue;

            const int weight = instance->getActiveVoices() + 1;

            if (sessionActive && (sessionMask & (1u << l)) != 0)
            {
                const bool synth = instance->getKind() == nord::NordLayerInstance::synth;
                auto& group = synth ? synths : pianos;
                const int bound = nordLayerVoiceStartBound (l, *instance, n);
                group.members[(size_t) group.count] = l;
                group.weights[(size_t) group.count++] = weight;
                group.weight += weight;
                group.anyNegative = group.anyNegative || bound < 0;

                if (synth)
                {
                    const auto* engineOfSynth = instance->getSynthEngine();
                    group.inUse += engineOfSynth != nullptr ? engineOfSynth->getNotesInUse() : 0;

                    if (bound > 0)
                    {
                        group.boundSum += bound;
                        ++group.positiveMembers;
                    }
                }
                else
                {
                    group.inUse += instance->getPianoEngine().getDspVoicesInUse();
                    group.boundSum += std::max (bound, 0);
                }
            }
            else
            {
                nordPlanAddJob (jobs, jobCount, &l, 1, weight);
            }
        }
        else if (engine.solmeaOrgan[i].load (std::memory_order_relaxed)
                 || (engine.layers[i].instrument != nullptr && engine.instrumentPrepared[i].load (std::memory_order_relaxed)))
        {
            otherWork = true;
        }
    }

    // 4. A group is split only when the block cannot exhaust the voice budget its members share.
    nordPlanCloseGroup (pianos, ! pianos.anyNegative && pianos.boundSum + pianos.inUse <= 114, jobs, jobCount);
    nordPlanCloseGroup (synths, ! synths.anyNegative && synths.positiveMembers < 2 && synths.boundSum + synths.inUse <= 46,
                        jobs, jobCount);

    // 5.
    if (jobCount == 0 || (jobCount == 1 && ! otherWork))
        return;

    // 6. Heaviest first; equal weights keep the order they were made in.
    std::array<int, numLayers> order {};

    for (int j = 0; j < jobCount; ++j)
    {
        int k = j;

        while (k > 0 && jobs[(size_t) order[(size_t) k - 1]].weight < jobs[(size_t) j].weight)
        {
            order[(size_t) k] = order[(size_t) k - 1];
            --k;
        }

        order[(size_t) k] = j;
    }

    // 7.
    std::array<int, 4> loads {};

    for (int o = 0; o < jobCount; ++o)
    {
        const int j = order[(size_t) o];
        const auto& job = jobs[(size_t) j];
        int best = 1;

        for (int k = 2; k <= helperCount; ++k)
            if (loads[(size_t) k] < loads[(size_t) best])
                best = k;

        const bool toAudioThread = otherWork ? loads[0] < loads[(size_t) best] : loads[0] <= loads[(size_t) best];
        const int laneIndex = toAudioThread ? 0 : best;

        nordLaneAppendJob (nordLanes[(size_t) laneIndex], job.layers.data(), job.count);

        for (int k = 0; k < job.count; ++k)
            nordJobOfLayer[(size_t) job.layers[(size_t) k]] = j;

        loads[(size_t) laneIndex] += job.weight;
    }

    // 8. A worker that cannot take its lane now gives it to the audio thread, after lane 0's own jobs.
    for (int k = 1; k <= helperCount; ++k)
    {
        auto& lane = nordLanes[(size_t) k];

        if (lane.layerCount == 0)
            continue;

        if (workers[(size_t) k - 1].dispatch (lane))
        {
            nordDispatchedMask |= 1u << (k - 1);
            continue;
        }

        for (int j = 0; j < lane.jobCount; ++j)
        {
            const int start = lane.jobStart[(size_t) j];
            nordLaneAppendJob (nordLanes[0], &lane.layers[(size_t) start], lane.jobStart[(size_t) j + 1] - start);
        }

        lane.layerCount = 0;
        lane.jobCount = 0;
    }
}

bool NordLayerStage::isInLane (int layer) const noexcept
{
    return layer >= 0 && layer < numLayers && nordJobOfLayer[(size_t) layer] >= 0;
}

void NordLayerStage::processLayer (int layer, int numSamples) noexcept
{
    if (layer >= 0 && layer < numLayers)
        processNordEngineLayer (layer, numSamples);
}

void NordLayerStage::NordLane::operator()() noexcept
{
    // Jobs are claimed one at a time, so that whoever arrives second takes every job not yet begun.
    for (;;)
    {
        const int j = nextJob.fetch_add (1, std::memory_order_acq_rel);

        if (j >= jobCount)
            return;

        for (int k = jobStart[(size_t) j]; k < jobStart[(size_t) j + 1]; ++k)
            stage->processNordEngineLayer (layers[(size_t) k], numSamples);
    }
}

void NordLayerStage::finish() noexcept
{
    // 1. The audio thread's own lane, with the lanes that could not be published.
    nordLanes[0]();

    // 2. Each published lane: a job the worker has not begun is taken back and rendered here; the wait is only
    //    for the one job the worker is inside.
    for (int k = 1; k <= workerLanes; ++k)
    {
        if ((nordDispatchedMask & (1u << (k - 1))) == 0)
            continue;

        auto& worker = workers[(size_t) k - 1];
        const bool takenBack = worker.takeBackUnstartedJob();
        nordLanes[(size_t) k]();

        if (! takenBack)
            worker.waitUntilIdle();
    }

    // 3.
    nordDispatchedMask = 0;
    nordLanes[0].layerCount = 0;
    nordLanes[0].jobCount = 0;
}

//==============================================================================
void NordLayerStage::allNotesOff (int layer) noexcept
{
    if (layer < 0 || layer >= numLayers)
        return;

    if (auto* instance = engine.layerNordInstance[(size_t) layer].load (std::memory_order_acquire))
        instance->allNotesOff();

    kbHoldKeysDown[(size_t) layer] = {};
    kbHoldReleasePending[(size_t) layer] = {};
}

NordLayerLevel NordLayerStage::layerLevel (int layer) const noexcept
{
    NordLayerLevel level;

    if (layer < 0 || layer >= numLayers)
        return level;

    if (const auto* instance = engine.layerNordInstance[(size_t) layer].load (std::memory_order_acquire))
    {
        level.hasInstance = true;
        level.synth = instance->getKind() == nord::NordLayerInstance::synth;
        level.levelOn = instance->isLevelViaEffects();
        level.levelGain = instance->getPublishedLevelGain();
    }

    return level;
}

float NordLayerStage::levelToLinearGain (float level) const noexcept
{
    return nord::nordLevelToLinearGain (level);
}

} // namespace belvarion::engine
