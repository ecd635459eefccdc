#pragma once

#include "ui/organeditor/SolmeaOrganParameterSink.h"

class VedizurProcessor;

namespace solmeaorgan { class SolmeaOrganLayerProcessor; }

/** Binds the organ editor to one organ layer of the layer engine: snapshots are read back from the layer's organ
    and host parameters, gestures become parameter writes or engine calls, and the six built-in presets live here.
    Message thread only. Without an organ in the layer every organ write does nothing and the snapshot reads as
    bypassed. */
class VedizurSolmeaOrganUiSink final : public belvarion::organ::SolmeaOrganParameterSink
{
public:
    VedizurSolmeaOrganUiSink (VedizurProcessor& processor, int layer);

    belvarion::organ::SolmeaOrganUiSnapshot getUiSnapshot() const override;
    std::vector<belvarion::organ::SolmeaOrganPresetSummary> getPresetSummaries() const override;
    void setDrawbar (int drawbar, int position) override;
    void setParameter (belvarion::organ::SolmeaOrganParameter parameter, float value) override;
    void setRotaryMode (belvarion::organ::SolmeaOrganRotaryMode mode) override;
    void setPercussionEnabled (bool enabled) override;
    void setPercussionHarmonic (int harmonic) override;
    void setChorusMode (int mode) override;
    void setTonewheelProfile (int profile) override;
    void setAutoMixEnabled (bool enabled) override;
    void setQuality (belvarion::organ::SolmeaOrganQuality quality) override;
    void setEngineEnabled (bool enabled) override;
    void selectPreset (const juce::String& id) override;
    void setPresetFavourite (const juce::String& id, bool favourite) override;

    int getLayerIndex() const noexcept { return layerIndex; }

    /** Presents a family's own preset as current without loading anything (0..3; other values change nothing). */
    void selectPresentationForFamily (int family);

    /** The catalogue id a control writes, or -1 for a control the sink only keeps (and for `count`). */
    static int catalogueIdFor (belvarion::organ::SolmeaOrganParameter parameter) noexcept;

private:
    solmeaorgan::SolmeaOrganLayerProcessor* organ() const;
    int layerFamily() const;
    void applyRotaryMode (belvarion::organ::SolmeaOrganRotaryMode mode);

    VedizurProcessor& processor;
    int layerIndex = 0;
    belvarion::organ::SolmeaOrganUiSnapshot model;
    std::vector<belvarion::organ::SolmeaOrganPresetSummary> presetSummaries;
    juce::String currentPresetId, currentPresetName, currentPresetCategory;
    /** The reason of the last refused quality change, shown until a change succeeds. */
    juce::String refusedQualityReason;

    JUCE_DECLARE_NON_COPYABLE (VedizurSolmeaOrganUiSink)
};
