#pragma once

// The quick mix over the layer engine's Nord program session: header only, so the editor library does not link
// the engine; the overlay instantiates it for its processor.

#include "engine/content/NordSessionFields.h"
#include "ui/nordeditor/NordQuickMix.h"

#include <juce_core/juce_core.h>

namespace belvarion::nord
{

template <typename Processor>
class SessionQuickMixEngine final : public NordQuickMix::Engine
{
public:
    SessionQuickMixEngine (Processor& p, int channelToEdit) : processor (p), channel (channelToEdit) {}

    bool isOn (int s, int i) const override { return processor.isEffectiveNordSubLayerActive (channel, s, i); }
    int effectiveLevel (int s, int i) const override { return processor.getEffectiveNordSubLayerLevel (channel, s, i); }
    bool hasLevelMorph (int s, int i) const override { return processor.hasActiveNordSubLayerLevelMorph (s, i); }
    void setLevel (int s, int i, int level) override { processor.setNordProgramSubLayerLevel (channel, s, i, level); }

    /** The program's level knob where the session governs the sub-layer (it is mapped to a layer, or the program
        came from a file and so governs every section), else what the layer plays at. */
    int storedLevel (int s, int i) const override
    {
        const auto& session = processor.nordSession;
        const int slot = Processor::nordSectionSlot (s, i);

        if (session.active && slot >= 0 && (session.loadedFromProgram || session.sectionLayers[(size_t) slot] >= 0))
            if (const auto* level = engine::nord_session::layerLevel (session.program, s, i))
                return juce::jlimit (0, 127, (int) *level);

        if (session.active && s != 2 && i > 1)
            return 0;

        return effectiveLevel (s, i);
    }

private:
    Processor& processor;
    const int channel;
};

} // namespace belvarion::nord
