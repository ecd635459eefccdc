#pragma once

#include "engine/content/OrganLayerControls.h"
#include "engine/realtime/LayerSources.h"
#include "organ/SolmeaOrganLayerProcessor.h"

#include <memory>

namespace belvarion::engine
{

/** `solmeaorgan::SolmeaOrganLayerProcessor` behind the engine's organ interfaces; every call goes straight through.
    The processor takes no lock and refuses structural calls unless it is suspended, so the engine keeps it
    suspended around them. Its state capture reads only atomics and message-thread data: the engine may take it
    while the organ plays. */
class SolmeaOrganLayerSource final : public OrganLayerSource,
                                     public OrganLayerControls
{
public:
    /** Message thread. An unprepared, suspended organ. */
    SolmeaOrganLayerSource();
    ~SolmeaOrganLayerSource() override;

    // OrganLayerSource: preparation side (message thread while the engine does not process).
    bool prepare (const OrganPrepareSpec& spec) override;
    void reset() override;
    void setProcessingSuspended (bool suspended) override;
    double preparedSampleRate() const override;
    int preparedMaximumBlock() const override;
    /** Message thread; safe while the organ renders. */
    void getStateInformation (juce::MemoryBlock& destination) override;
    bool setStateInformation (const void* data, size_t size) override;
    bool selectFamilyWhileSuspended (int family) override;
    void setFamilyOutputTrim (int family, float trim) override;
    int activeFamily() const override;

    /** Any thread. */
    bool isPrepared() const noexcept override;

    /** Any thread (the organ's parameter store is lock-free); the audio block calls it every block. */
    void setParameterPlain (int id, float value) noexcept override;
    /** Audio thread. */
    void setChannelPerformanceEnvelopeSeconds (float attack, float release) noexcept override;
    /** Audio thread. */
    bool processBlock (juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                       juce::AudioBuffer<float>* aux) noexcept override;

    // OrganLayerControls.
    bool changeQuality (int quality, juce::String& error) override;
    int preparedQuality() const override;
    uint64_t preparedSeed() const override;
    void releaseNewerState() override;
    bool restoreDefaultSettings() override;
    bool holdsNewerState() const override;
    float parameterPlain (int id) const noexcept override;
    bool isProcessingSuspended() const noexcept override;

    /** The organ itself, for the organ editor's bridge and for tests. Its own thread rules apply. */
    solmeaorgan::SolmeaOrganLayerProcessor& processor() noexcept { return *organ; }

private:
    std::unique_ptr<solmeaorgan::SolmeaOrganLayerProcessor> organ;

    JUCE_DECLARE_NON_COPYABLE (SolmeaOrganLayerSource)
};

/** Message thread. A new organ source for a layer (unprepared and suspended). */
std::unique_ptr<OrganLayerSource> makeSolmeaOrganLayerSource();

} // namespace belvarion::engine
