#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <vector>

/** What the organ editor sees of an organ: a plain snapshot it polls, and a sink that takes every user gesture as
    one call. The editor never touches the layer engine; a sink decides what a gesture changes. Message thread. */
namespace belvarion::organ
{

/** The continuous controls of the editor, each normalised 0..1. */
enum class SolmeaOrganParameter : std::int32_t
{
    drive = 0, expression, reverb, worshipIntensity, age, keyClick, leakage, crosstalk, hum, contact, transformer,
    amplifier, cabinet, tone, hornLevel, drumLevel, micDistance, micAngle, stereoWidth, room, acceleration,
    deceleration, pad, air, strings, shimmer, texture, ducking, attack, release,
    count
};

constexpr int solmeaOrganParameterCount = static_cast<int> (SolmeaOrganParameter::count);

/** Equals the plain value of "organ.rotary.mode". */
enum class SolmeaOrganRotaryMode : std::int32_t { stop = 0, slow = 1, fast = 2, brake = 3 };

/** Equals the plain value of "organ.quality". */
enum class SolmeaOrganQuality : std::int32_t { eco = 0, standard = 1, ultra = 2 };

struct SolmeaOrganUiSnapshot
{
    /** Upper-manual drawbars 0..8 in footage order 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5', 1 1/3', 1'. */
    std::array<int, 9> drawbars { 7, 3, 8, 6, 2, 3, 1, 0, 1 };
    /** Indexed by `SolmeaOrganParameter`. */
    std::array<float, solmeaOrganParameterCount> parameters {};
    SolmeaOrganRotaryMode rotaryMode = SolmeaOrganRotaryMode::slow;
    SolmeaOrganQuality quality = SolmeaOrganQuality::standard;
    bool engineEnabled = true;
    bool percussionEnabled = true;
    int percussionHarmonic = 3;
    int chorusMode = 5;
    int tonewheelProfile = 1;
    bool autoMixEnabled = true;
    bool midiConnected = true;
    bool midiActivity = false;
    int midiDrawbar = -1;
    bool midiDrawbarPickup = false;
    float cpuPercent = 14.0f;
    bool seamlessSwitching = false;
    float seamlessProgress = 0.0f;
    juce::String statusText { "Ready to play" };
    juce::String presetId { "soft-worship" };
    juce::String presetName { "Soft Vavazoz" };
    juce::String presetCategory { "Vavazoz" };

    float parameter (SolmeaOrganParameter p) const noexcept
    {
        const auto i = static_cast<int> (p);
        return i >= 0 && i < solmeaOrganParameterCount ? parameters[(size_t) i] : 0.0f;
    }
};

struct SolmeaOrganPresetSummary
{
    juce::String id, name, category, tags;
    std::array<int, 9> drawbars {};
    SolmeaOrganRotaryMode rotaryMode = SolmeaOrganRotaryMode::slow;
    float worshipIntensity = 0.0f;
    bool favourite = false;
};

/** The editor's only way into an organ. The setters return nothing: the editor learns their effect from the next
    snapshot. */
class SolmeaOrganParameterSink
{
public:
    virtual ~SolmeaOrganParameterSink() = default;

    virtual SolmeaOrganUiSnapshot getUiSnapshot() const = 0;
    virtual std::vector<SolmeaOrganPresetSummary> getPresetSummaries() const = 0;
    virtual void setDrawbar (int drawbar, int position) = 0;
    virtual void setParameter (SolmeaOrganParameter parameter, float value) = 0;
    virtual void setRotaryMode (SolmeaOrganRotaryMode mode) = 0;
    virtual void setPercussionEnabled (bool enabled) = 0;
    virtual void setPercussionHarmonic (int harmonic) = 0;
    virtual void setChorusMode (int mode) = 0;
    virtual void setTonewheelProfile (int profile) = 0;
    virtual void setAutoMixEnabled (bool enabled) = 0;
    virtual void setQuality (SolmeaOrganQuality quality) = 0;
    virtual void setEngineEnabled (bool enabled) = 0;
    virtual void selectPreset (const juce::String& id) = 0;
    virtual void setPresetFavourite (const juce::String& id, bool favourite) = 0;
};

} // namespace belvarion::organ
