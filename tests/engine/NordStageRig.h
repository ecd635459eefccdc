#pragma once

// The Nord stage in a real engine: an engine prepared with a chosen number of worker lanes, Nord instances put
// into layers the way the installer does it (while processing is suspended), a session published in the words the
// block reads, and a synth engine stand-in that records what reaches it and on which thread.

#include "engine/realtime/NordLayerStage.h"
#include "engine/realtime/SuspendScope.h"
#include "nord/engines/NordInstanceSynthEngine.h"
#include "nord/engines/NordLayerInstance.h"
#include "tests/engine/EngineBlockFixtures.h"
#include "tests/nord/engines/PianoEngineSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace belvarion::test
{

/** Sets "BELVARION_PARALLEL_NORD" for one scope (restoring what was there). */
struct NordLanesEnvironment
{
    explicit NordLanesEnvironment (const char* value)
    {
        if (const char* old = std::getenv ("BELVARION_PARALLEL_NORD"))
        {
            hadValue = true;
            previous = old;
        }

        if (value != nullptr)
            ::setenv ("BELVARION_PARALLEL_NORD", value, 1);
        else
            ::unsetenv ("BELVARION_PARALLEL_NORD");
    }

    ~NordLanesEnvironment()
    {
        if (hadValue)
            ::setenv ("BELVARION_PARALLEL_NORD", previous.c_str(), 1);
        else
            ::unsetenv ("BELVARION_PARALLEL_NORD");
    }

    bool hadValue = false;
    std::string previous;
};

//==============================================================================
/** A synth engine that sounds a constant per held note and records its notes, render calls and threads. A test
    may hold its renders at a gate to play a worker that is busy inside a layer. */
class RecordingNordSynth final : public nord::NordInstanceSynth
{
public:
    void prepare (double, int) override {}
    void setSampleBank (std::shared_ptr<const nord::NsmpBank>) override {}
    void setParams (const nord::NordSynthParams&) override {}
    void setPoolPeers (nord::NordInstanceSynth* const*, int) override {}

    void noteOn (int note, float, float) override
    {
        ++held;
        log (note);
    }

    void noteOff (int note) override
    {
        held = std::max (0, held - 1);
        log (-1 - note);
    }

    void setSustainPedal (bool) override {}
    void allNotesOff() override { held = 0; }
    void allSoundOff() override { held = 0; ++soundOffs; }

    void renderBlock (float* l, float* r, int n) override
    {
        renderThread.store (std::this_thread::get_id());
        entered.store (true);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);

        while (gate != nullptr && ! gate->load() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();

        if (waitFor != nullptr)
            while (! waitFor->entered.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();

        for (int i = 0; i < n; ++i)
        {
            l[i] += 0.05f * (float) held;
            r[i] += 0.05f * (float) held;
        }

        renders.fetch_add (1);
        done.store (true);
    }

    int getActiveVoiceCount() const override { return held; }
    void setPitchBend (float) override {}
    void setModulationInputs (float, float, float) override {}
    void setMasterClock (double position, double perSample) override { clockCalls.push_back ({ position, perSample }); }
    void masterClockReset() override { clockCalls.push_back ({ -1.0, -1.0 }); }

    void log (int value)
    {
        if (eventCount < (int) events.size())
            events[(size_t) eventCount++] = value;
    }

    std::vector<int> eventList() const { return { events.begin(), events.begin() + eventCount }; }

    int held = 0, soundOffs = 0, eventCount = 0;
    std::array<int, 64> events {};
    std::vector<std::pair<double, double>> clockCalls;   // reserved by the test before it renders
    std::atomic<std::thread::id> renderThread {};
    std::atomic<int> renders { 0 };
    std::atomic<bool> entered { false }, done { false };
    std::atomic<bool>* gate = nullptr;
    RecordingNordSynth* waitFor = nullptr;
};

inline std::unique_ptr<nord::NordInstanceSynth> makeRecordingNordSynth()
{
    return std::make_unique<RecordingNordSynth>();
}

/** Installs a synth engine factory for one test. */
struct NordSynthFactoryScope
{
    explicit NordSynthFactoryScope (bool recording)
    {
        if (recording)
            nord::setNordInstanceSynthFactory (&makeRecordingNordSynth);
        else
            nord::installNordInstanceSynthEngine();
    }

    ~NordSynthFactoryScope() { nord::setNordInstanceSynthFactory (nullptr); }
};

//==============================================================================
/** An engine with the Nord stage prepared at 48 kHz with `lanes` worker lanes. */
struct NordStageRig : EngineRig
{
    explicit NordStageRig (const char* lanes = "0", int block = 256) : EngineRig (48000.0, block, false), environment (lanes)
    {
        prepare();
        stage = dynamic_cast<engine::NordLayerStage*> (engine->nordStage.get());
    }

    ~NordStageRig()
    {
        // The instances belong to the layers; nothing renders any more.
        engine->releaseResources();

        for (auto& slot : engine->layerNordInstance)
            delete slot.exchange (nullptr);
    }

    /** Puts an instance into a layer as the installer does. */
    nord::NordLayerInstance* install (int layer, std::unique_ptr<nord::NordLayerInstance> instance)
    {
        EXPECT_NE (instance, nullptr);
        auto* raw = instance.get();
        const engine::SuspendScope suspended (*engine);
        const juce::ScopedLock callback (engine->getCallbackLock());
        instance->markInstalled();
        delete engine->layerNordInstance[(size_t) layer].exchange (instance.release());
        engine->nordActive[(size_t) layer].store (true);
        engine->lastNordSustain[(size_t) layer].value.store (-1);
        markLoaded (layer);
        return raw;
    }

    nord::NordLayerInstance* addPiano (int layer)
    {
        return install (layer, nord::NordLayerInstance::createPiano (pianofixture::pianoTestBank(), pianofixture::pianoTestParams(),
                                                                     sampleRate, 128, "/nord/Test Grand.npno", {}));
    }

    nord::NordLayerInstance* addSynth (int layer)
    {
        nord::NordSynthParams p;
        p.oscBank = nord::NordSynthOscBank::analogBank;
        return install (layer, nord::NordLayerInstance::createSynth (nullptr, p, sampleRate, 128, {}, {}));
    }

    RecordingNordSynth& recording (int layer)
    {
        return *static_cast<RecordingNordSynth*> (engine->layerNordInstance[(size_t) layer].load()->getSynthEngine());
    }

    /** Publishes a session owning `mask`, anchored at the lowest layer, every section on. */
    void publishSession (uint32_t mask)
    {
        int anchor = 0;

        while (anchor < 13 && (mask & (1u << anchor)) == 0)
            ++anchor;

        for (int l = 0; l < 14; ++l)
            engine->nordSectionOn[(size_t) l].store ((mask & (1u << l)) != 0);

        engine->nordSessionAnchorLayer.store (anchor);
        engine->nordSessionLayerMask.store (mask);
        engine->nordSoloMask.store (0);
        engine->nordSessionActive.store (true, std::memory_order_release);
    }

    /** Renders exactly `samples` samples of silence in blocks of at most the block size. */
    void advance (int samples)
    {
        while (samples > 0)
        {
            const int n = std::min (samples, blockSize);
            render ({}, n);
            samples -= n;
        }
    }

    NordLanesEnvironment environment;
    engine::NordLayerStage* stage = nullptr;
};

inline bool allFinite (const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = 0; i < b.getNumSamples(); ++i)
            if (! std::isfinite (b.getSample (c, i)))
                return false;

    return true;
}

} // namespace belvarion::test
