#pragma once

#include "engine/state/VedizurProcessor.h"
#include "midi/MidiSideHost.h"

namespace belvarion::audiohost
{

/** A layer engine in a chain slot as the MIDI side sees it. Lives exactly as long as the engine is published in
    its slot to the MIDI side; every member says its thread in LayerEngineAccess. */
class VedizurMidiAccess final : public BelvarionMidiMapping::LayerEngineAccess
{
public:
    explicit VedizurMidiAccess (VedizurProcessor& e) : engine (e) {}

    juce::AudioProcessor& processor() override { return engine; }
    int forcedChannelForDevice (const juce::String& identifier) override { return engine.forcedMidiChannelFor (identifier); }
    bool globalSustainOn() override { return engine.gsus != nullptr && engine.gsus->get(); }
    bool pedalInverted() override { return engine.pedinv != nullptr && engine.pedinv->get(); }
    bool toggleGlobalSustain() override;
    void requestLayerVoiceFlush (int layer) override { engine.requestLayerVoiceFlush (layer); }
    void flipInsertBypass (int position) override;
    void panic() override { engine.panic(); }
    bool inProgrammaticUpdate() override { return engine.programmaticChangeDepth.load (std::memory_order_acquire) > 0; }
    bool runNordPanelAction (int code) override;
    void readInsert (int position, juce::AudioProcessor*& plugin, juce::String& identity) override;
    juce::AudioProcessor* acquireInsertForMidiMapping (int position) override { return engine.acquireInsertForMidiMapping (position); }
    void releaseInsertForMidiMapping (int position, juce::AudioProcessor* plugin) override
    {
        engine.releaseInsertForMidiMapping (position, plugin);
    }

private:
    VedizurProcessor& engine;
};

} // namespace belvarion::audiohost
