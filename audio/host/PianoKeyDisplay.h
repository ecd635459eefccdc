#pragma once

#include "engine/realtime/LayerSources.h"
#include "model/PianoVisualState.h"

#include <memory>

namespace belvarion::audiohost
{

/** Hands a layer engine's key display calls to a key-state model. The engine knows only the display interface;
    whoever places an engine gives it one of these over the engine's own model and one over the main model. Every
    call is real-time safe and may come from any thread, as the model's operations are. */
class PianoKeyDisplay final : public belvarion::engine::KeyDisplay
{
public:
    explicit PianoKeyDisplay (std::shared_ptr<PianoVisualState> model) noexcept : state (std::move (model)) {}

    void observe (const juce::MidiMessage& message) noexcept override { state->observe (message); }
    void observeHost (const juce::MidiMessage& message, bool pedalInverted) noexcept override
    {
        state->observeHost (message, pedalInverted);
    }
    void applySustainLatch (bool latched) noexcept override { state->applySustainLatch (latched); }

    /** Any thread. The model behind the display. */
    const std::shared_ptr<PianoVisualState>& model() const noexcept { return state; }

private:
    const std::shared_ptr<PianoVisualState> state;
};

} // namespace belvarion::audiohost
