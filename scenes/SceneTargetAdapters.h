#pragma once

// The scenes' seams over the real processors: the live layer engine, the continuous pad and the master.
// Message thread only; each adapter holds a reference that its owner keeps alive while the adapter is used.

#include "scenes/SceneTargets.h"

#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <vector>

class MasterProcessor;
class PadProcessor;

namespace belvarion::scenes
{

/** The layer engine's own parameter writes (the values that come with a sound it loads, marked by
    ProgrammaticChange), noted as they happen so that the scenes can tell them from the player's. */
class EngineOwnWrites
{
public:
    /** Any thread (a parameter listener's), lock-free: parameter `index` of `engine` changed. Noted only while the
        engine writes its own values, and only for the engine last taken from. */
    void parameterChanged (const VedizurProcessor& engine, int index) noexcept;
    /** Message thread. The parameters noted of `engine` since the last call, forgotten here; the first call for an
        engine gives none. */
    juce::Array<int> take (const VedizurProcessor& engine);

private:
    static constexpr int numWords = (VedizurProcessor::numHostParameters + 31) / 32;
    std::atomic<const VedizurProcessor*> watched { nullptr };
    std::array<std::atomic<uint32_t>, numWords> bits {};
};

class VedizurSceneEngine : public SceneEngine
{
public:
    /** `ownWrites`, when given, tells the engine's own parameter writes (takeOwnWrites); it outlives the adapter. */
    explicit VedizurSceneEngine (VedizurProcessor& engine, EngineOwnWrites* ownWrites = nullptr);

    VedizurProcessor& processor() noexcept { return engine; }

    bool isBusyLoading() override;
    bool restoreLoadInFlight() override;
    Capture captureState (juce::MemoryBlock& out) override;
    bool canRestoreState (const juce::MemoryBlock& block) override;
    void restoreState (const juce::MemoryBlock& block) override;
    void stopForSceneChange() override;
    VedizurProcessor::KeyboardResponse keyboardResponse() override;
    void restoreKeyboardResponse (const VedizurProcessor::KeyboardResponse& response) override;
    bool hasParameter (const juce::String& id) override;
    float normalised (const juce::String& id) override;
    float value (const juce::String& id) override;
    void setNormalised (const juce::String& id, float normalisedValue) override;
    void setValue (const juce::String& id, float plainValue) override;
    uint32_t layersWithContent() override;
    bool anyLoadedSolo() override;
    juce::String layerName (int layer) override;
    void emptyAllContent() override;
    void injectAllNotesOff() override;
    void readPageSettings (PageSettings& out) override;
    juce::String pageSettingPlace (bool text, int index) override;
    juce::Array<int> takeOwnWrites() override;
    int settingIndex (const juce::String& id) override;
    void readHostedPluginStates (const juce::MemoryBlock& engineState, HostedPluginStates& out) override;
    juce::String hostedPluginPlace (int index) override;
    uint32_t hostedPluginChanges() override;

private:
    juce::RangedAudioParameter* find (const juce::String& id);

    VedizurProcessor& engine;
    EngineOwnWrites* ownWrites = nullptr;
    std::map<juce::String, juce::RangedAudioParameter*> byId;
};

class PadSceneTarget : public ScenePad
{
public:
    /** Runs a change of the pad's levels (`set`) that a scene makes; the owner of the pad's saved state may look
        at the pad before and after it (a scene's levels are not the player's change of the pad). */
    using LevelsFromScene = std::function<void (const std::function<void()>& set)>;

    explicit PadSceneTarget (PadProcessor& pad, LevelsFromScene levelsFromScene = {})
        : pad (pad), levelsFromScene (std::move (levelsFromScene)) {}

    int key() override;
    void setKey (int key, bool alsoResumeKey) override;
    float volume() override;
    void setVolume (float volume) override;
    float cutoff() override;
    void setCutoff (float cutoff) override;
    void setTranspose (int semitones) override;

private:
    void setLevels (const std::function<void()>& set);

    PadProcessor& pad;
    LevelsFromScene levelsFromScene;
};

class MasterSceneTarget : public SceneMaster
{
public:
    explicit MasterSceneTarget (MasterProcessor& master) : master (master) {}

    float db() override;
    bool autoEq() override;
    bool punch() override;
    void setDb (float db) override;
    void setAutoEq (bool on) override;
    void setPunch (bool on) override;

private:
    MasterProcessor& master;
};

} // namespace belvarion::scenes
