#pragma once

#include "app/StagePatchPlan.h"
#include "engine/content/LayerLoadFailures.h"

namespace belvarion::stage
{

/** Puts a sound into one layer from a list of candidates, best first, and keeps the first that really sounds: a
    candidate that does not load, or loads and gives no sound (a sample cut to a few frames, a silent preset), gives
    way to the next, and so does a sample timbre, a SoundFont or a Nord piano still loading after `loadWaitMs` (a
    SoundFont's or a Nord piano's counted from when its file begins to be read). Those load in the background, so
    the attempt is stepped until it settles; anything else is known at once. What failed is kept
    with the engine's own word for it. Message thread. */
class LayerAttempt
{
public:
    enum class State { trying, sounds, nothing };

    /** A background load is waited for this long before the next candidate takes its place. */
    static constexpr juce::uint32 loadWaitMs = 15000;

    LayerAttempt (int layer, std::vector<PatchSource> candidates);

    /** Starts, or goes on after a background load: loads candidates until one sounds, one is still loading, or
        none is left. Something else loaded into the layer meanwhile (the player's own choice) ends it with nothing. */
    State step (VedizurProcessor& engine);

    State state() const noexcept { return current; }
    int layer() const noexcept { return target; }
    /** The candidate that sounds (valid once `state()` is `sounds`). */
    const PatchSource& sounding() const noexcept { return candidates[(size_t) juce::jmax (0, next - 1)]; }
    /** The candidates that did not load, and those that loaded without sound, by name, in the order tried. */
    const juce::StringArray& didNotLoad() const noexcept { return notLoaded; }
    const juce::StringArray& loadedSilent() const noexcept { return silent; }
    /** The engine's failures of this layer's loads, as its notice tells them. */
    const std::vector<belvarion::engine::LayerLoadFailure>& failures() const noexcept { return engineFailures; }
    /** The files the sounding timbre loaded without, as the engine keeps them for its notice. */
    const std::vector<belvarion::engine::LeftOutFiles>& soundingWithout() const noexcept { return leftOut; }
    bool triedAnything() const noexcept { return next > 0; }

private:
    /** One candidate into the layer; true when a load was made or started. */
    bool load (VedizurProcessor& engine, const PatchSource& source);
    void failed (VedizurProcessor& engine, const PatchSource& source, bool loaded);

    int target;
    std::vector<PatchSource> candidates;
    int next = 0;
    State current = State::trying;
    bool waitingForLoad = false;
    int generation = 0;
    juce::uint32 loadAskedAt = 0;
    juce::StringArray notLoaded, silent;
    std::vector<belvarion::engine::LayerLoadFailure> engineFailures;
    std::vector<belvarion::engine::LeftOutFiles> leftOut;
};

} // namespace belvarion::stage
