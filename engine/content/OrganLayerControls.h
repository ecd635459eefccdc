#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The audio block sees a layer's organ only through `OrganLayerSource` (engine/realtime/LayerSources.h). Loading
    the organ, the tone memory and the organ editor's bridge need a few operations more (quality, a state kept from
    a newer version, reading one parameter back), which an organ offers through this second interface. The engine
    finds it with a cross-cast, so an organ source without it still plays. */
namespace belvarion::engine
{

/** What organ layer loading and the tone memory use of an organ beyond the audio block's interface. */
class OrganLayerControls
{
public:
    virtual ~OrganLayerControls() = default;

    /** Message thread, with the organ suspended. Re-prepares the organ at quality 0..2 (other values are
        clamped). On failure the previous quality is kept where possible and `error` holds a text for the user. */
    virtual bool changeQuality (int quality, juce::String& error) = 0;
    /** Message thread. The quality the organ was last prepared at (0 eco, 1 standard, 2 ultra). */
    virtual int preparedQuality() const = 0;
    /** Message thread. The seed the organ was last prepared with. */
    virtual uint64_t preparedSeed() const = 0;
    /** Message thread. Forgets a state written by a newer version that the organ keeps to write it back. */
    virtual void releaseNewerState() = 0;
    /** Message thread. True while the organ keeps such a state. */
    virtual bool holdsNewerState() const = 0;

    /** Message thread, with the organ suspended. Every setting of the sound back to the organ's own defaults (its
        parameters, family settings and trims); the family, the quality and the MIDI levels stay. False when the
        organ is not suspended. */
    virtual bool restoreDefaultSettings() = 0;

    /** Any thread. One catalogue parameter's stored plain value (0 for unknown ids). */
    virtual float parameterPlain (int id) const noexcept = 0;
    /** How many catalogue parameters there are: ids 0 … numParameters - 1. */
    static constexpr int numParameters = 66;
    /** Whether catalogue parameter `id` is a setting of the organ's sound that its saved state holds and a player
        sets (a drawbar, the percussion, the rotary, the character, its level): not the family and the quality the
        organ is prepared with, nor the expression and the envelope rows the layer drives while it plays. */
    static bool isSoundSetting (int id) noexcept;
    /** Any thread. Whether the organ renders silence because it is suspended. */
    virtual bool isProcessingSuspended() const noexcept = 0;
};

} // namespace belvarion::engine
