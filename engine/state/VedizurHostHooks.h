#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>

namespace belvarion::engine
{

/** The host's continuous pad and pad synthesizer as the engine's Nord program session and Nord editor reach them.
    Every member may be empty (the host offers no pad, or has cut the engine off); callers test each one before
    calling it. Message thread. */
struct ExternalPadBridge
{
    std::function<bool()> padActive;
    std::function<bool()> padSounding;
    std::function<int()> padLevel;
    std::function<void (int)> setPadLevel;
    std::function<void (bool)> setPadActive;
    std::function<juce::String()> padLabel;
    std::function<int()> padKey;
    std::function<int()> scenePadKey;
    std::function<void (int)> setPadKey;
    std::function<bool()> padContentAvailable;
    std::function<void()> openPadWindow;
    std::function<float()> padVolume;
    std::function<void (float)> setPadVolume;
    std::function<float()> padCutoff;
    std::function<void (float)> setPadCutoff;

    /** True when no member is set. */
    bool isEmpty() const noexcept;
};

/** What the audio host hands a layer engine it places in a chain slot: the host's mapping counters, its master
    processor, the pad bridge, the plug-in resources and three callbacks. A new engine holds none of them; the
    host fills them before the engine is committed to a slot and empties them again when it takes the engine out.
    Destroying the hooks (with the engine) raises the host's mapping revision, so the MIDI side drops anything it
    captured of this engine. */
class VedizurHostHooks
{
public:
    VedizurHostHooks() = default;
    ~VedizurHostHooks();

    /** Message thread. The host's mapping revision (raised when the engine's inserts change and when it goes) and
        the host's count of running mapping readers (top bit = closing); null detaches. */
    void setMappingCounters (std::atomic<uint64_t>* revision, std::atomic<uint32_t>* readerCount) noexcept;
    void clearMappingRevision() noexcept { mappingRevision.store (nullptr, std::memory_order_release); }

    /** Any thread. Raises the host's mapping revision when one is set. */
    void bumpMappingRevision() noexcept;

    /** Any thread. False while the host's reader count (its top bit ignored) has holders: the engine must not be
        deleted then, because a MIDI-mapping reader may still reach it. */
    bool mappingReadersIdle() const noexcept;

    /** Message thread. */
    void setMasterProcessor (juce::AudioProcessor* master) noexcept { masterProcessor.store (master, std::memory_order_release); }
    juce::AudioProcessor* hostMasterProcessor() const noexcept { return masterProcessor.load (std::memory_order_acquire); }

    /** Message thread. Replaces the pad bridge; an empty bridge cuts the engine off from the host's pads. */
    void setExternalPadBridge (ExternalPadBridge bridge);
    /** Message thread. A copy of the current bridge. */
    ExternalPadBridge externalPadBridge() const;

    /** Any thread. Installed under the hook lock; the engine copies it under the same lock before each call. */
    void setInsertPluginWillRetire (std::function<void (int, juce::AudioPluginInstance*)> hook);
    void notifyHostedPluginWillRetire (int insert, juce::AudioPluginInstance* plugin);

    /** Message thread. */
    void setExternalPanic (std::function<void()> hook);
    /** Message thread. Runs the host's panic; false when none is installed (the caller then panics on its own). */
    bool runExternalPanic();
    /** Message thread. */
    void setExternalReleaseNotes (std::function<void()> hook);
    /** Message thread. Runs the host's "Soltar notas"; false when none is installed (the caller then lets the
        engine's notes go on its own). */
    bool runExternalReleaseNotes();
    void setOpenPadEditor (std::function<void (int, const juce::String&)> hook);
    /** Message thread. Asks the host to open the pad editor for a layer 0..13 with its display label. */
    void requestOpenPadEditor (int layer, const juce::String& label);

    /** Message thread. The host's plug-in catalogue, for hosted instruments and inserts. Any may be null. */
    void setPluginResources (juce::KnownPluginList* list, juce::AudioPluginFormatManager* formats,
                             const juce::StringArray* problemList) noexcept;
    juce::KnownPluginList* knownPluginList() const noexcept { return knownPlugins; }
    juce::AudioPluginFormatManager* pluginFormatManager() const noexcept { return formatManager; }
    const juce::StringArray* pluginProblemList() const noexcept { return problems; }

    /** Message thread. How the host's MIDI mapping names a hosted plug-in; without it the engine's insert
        identities stay empty. */
    void setPluginMappingIdentity (std::function<juce::String (const juce::PluginDescription&)> identity);
    juce::String pluginMappingIdentity (const juce::PluginDescription& description) const;

private:
    std::atomic<std::atomic<uint64_t>*> mappingRevision { nullptr };
    std::atomic<std::atomic<uint32_t>*> mappingReaderCount { nullptr };
    std::atomic<juce::AudioProcessor*> masterProcessor { nullptr };

    mutable juce::CriticalSection hookLock;
    ExternalPadBridge padBridge;                                              // hookLock
    std::function<void (int, juce::AudioPluginInstance*)> insertWillRetire;   // hookLock
    std::function<void()> externalPanic;                                      // hookLock
    std::function<void()> externalReleaseNotes;                               // hookLock
    std::function<void (int, const juce::String&)> openPadEditor;             // hookLock
    std::function<juce::String (const juce::PluginDescription&)> mappingIdentity; // hookLock

    juce::KnownPluginList* knownPlugins = nullptr;
    juce::AudioPluginFormatManager* formatManager = nullptr;
    const juce::StringArray* problems = nullptr;

    JUCE_DECLARE_NON_COPYABLE (VedizurHostHooks)
};

} // namespace belvarion::engine
