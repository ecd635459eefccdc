#pragma once

#include "audio/host/ChainGraphWiring.h"
#include "audio/host/LayerEnginePadBridge.h"
#include "audio/host/VedizurMidiAccess.h"
#include "files/SettingsSave.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class MasterProcessor;
class PadProcessor;
struct PianoVisualState;
class PadSynthProcessor;
class VedizurProcessor;

namespace BelvarionMidiMapping { class MidiSide; }

namespace belvarion::audiohost
{

/** One of the four chain slots: slot 0 holds the instrument, slots 1 to 3 insert effects. Message thread, except
    `processor`, which the MIDI side reads (it is published under liveHandshakeLock). */
struct ChainSlot
{
    ChainSlot();

    juce::Label titleLabel;
    juce::ComboBox chooser;
    juce::TextButton openEditorButton { "Abrir interface" };

    NodeID nodeId;
    /** "internal:timbres" … "internal:vedizur4" for a layer engine, the plug-in's identifier string otherwise. */
    juce::String slotId;
    juce::String mappingIdentity;
    /** A plug-in the slot should hold but does not, with its saved state text, written back unchanged. */
    juce::String preservedPluginId;
    juce::String preservedPluginState;
    juce::String pendingPluginId;
    juce::Array<juce::PluginDescription> choices;
    std::atomic<juce::AudioProcessor*> processor { nullptr };
    int transposeParameterIndex = -1;
    NodeID retiringNodeId;
    uint64_t loadGeneration = 0;

    /** The engine state text restored at start-up and the engine's own capture right after it was placed: as long
        as the engine still captures exactly that, the text is written back unchanged, so a state the engine could
        not take in (unreadable, or content it cannot load) survives a run in which nobody changed the engine. */
    juce::String keptStateText;
    juce::MemoryBlock keptStateBaseline;

    /** The layer engine as the MIDI side sees it, while one is in the slot (and while it retires). */
    std::unique_ptr<VedizurMidiAccess> engineAccess, retiringEngineAccess;

    /** The key-state model the slot's layer engine feeds from its audio blocks (the engine panels read it), while a
        layer engine is in the slot. */
    std::shared_ptr<PianoVisualState> engineKeyState;
};

/** What the layer engines of the four slots need from the sample libraries. Each member may be empty; the
    libraries fill them once they exist. Message thread. */
struct LayerEngineContentHooks
{
    /** The sample folder of engine instance 1 to 3 ("internal:vedizur2" … "internal:vedizur4"). */
    std::function<juce::File (int instance)> samplesFolder;
    /** Empties the engine's catalogue and starts a scan (that may answer from the index cache). */
    std::function<void (VedizurProcessor&)> startEntriesScan;
    /** A first start: the built-in engine plays its demo set once its library scan is done. */
    std::function<void (VedizurProcessor&)> playDemoSet;
};

/** The chain of four slots inside the graph, and its saved form: placing layer engines, emptying slots, deferred
    removal of engines a MIDI reader still holds, the slot choosers, the graph wiring transaction, and the chain
    state under the settings key "chain".

    Thread contract: message thread only. Slot processors are published to the MIDI side and taken back under
    liveHandshakeLock, so a MIDI callback never works on a processor that is being removed. */
class ChainHost
{
public:
    static constexpr int numSlots = 4;
    static constexpr int builtInEngineItemId = 900000;

    /** What the chain needs of the main component. */
    class Owner
    {
    public:
        virtual ~Owner() = default;
        virtual juce::PropertiesFile* chainSettings() = 0;
        /** Writes the settings file once the chain is in it; true when the file holds it. The owner may write it
            its own way and keep what came of it; by default the settings file's one writer. */
        virtual bool saveChainSettings (juce::PropertiesFile& settings) { return belvarion::settingssave::saveIfNeeded (settings).ok; }
        /** The master fader's value in dB, and setting it without notification. */
        virtual double masterFaderDb() { return 0.0; }
        virtual void setMasterFaderDb (double) {}
        /** The audio-input switch's toggle, set without notification. */
        virtual void setAudioInputSwitch (bool) {}
        /** The pad hooks and the panic hook of a new engine reach the host through this accessor. */
        virtual PadBridgeHostAccess padBridgeHostAccess() { return {}; }
        virtual void showPadEditor (int layer, const juce::String& label) {}
        /** The listeners a committed slot processor gets, and loses again when it is removed. */
        virtual juce::AudioProcessorListener* slotParameterListener() { return nullptr; }
        virtual juce::ChangeListener* engineChangeListener() { return nullptr; }
        /** A slot-0 layer engine is leaving: its audio page (bound to that engine) closes. */
        virtual void closeAudioPage() {}
        /** Shows the slot's editor (floating window to the front, or docked). */
        virtual void showSlotEditor (int slot) {}
        /** A node leaves the graph: its docked editor and its floating window go first. */
        virtual void nodeLeaving (NodeID node) {}
        /** A warning box about a plug-in load the user asked for. */
        virtual void showPluginAlert (const juce::String& title, const juce::String& message) {}
        /** The open device's rate and block size (44,100 Hz and 512 samples without one). */
        virtual double deviceSampleRate() { return 44100.0; }
        virtual int deviceBlockSize() { return 512; }
        /** The main key-state model, which every placed layer engine also feeds with the messages injected into
            it; null when there is none. */
        virtual std::shared_ptr<PianoVisualState> mainKeyState() { return nullptr; }
        /** What the saved chain keeps beside the live layer engine's state `state` to tell which live-scene
            application it descends from; empty for none. Asked during every chain save. */
        virtual juce::String liveSceneMarkFor (const juce::MemoryBlock& state) { juce::ignoreUnused (state); return {}; }
    };

    ChainHost (juce::AudioProcessorGraph& graph, juce::KnownPluginList& knownPlugins,
               juce::AudioPluginFormatManager& formats, const juce::StringArray& problemList,
               std::atomic<bool>& audioInputAuthorised, bool safeMode, Owner& owner);
    ~ChainHost();

    /** At start-up, after the fixed nodes exist. Any pointer may be null. */
    void setFixedNodes (const FixedGraphNodes& nodes, MasterProcessor* master, PadProcessor* pad, PadSynthProcessor* padSynth);
    void setMidiSide (BelvarionMidiMapping::MidiSide* side) noexcept { midiSide = side; }
    /** The host's count of running mapping readers; engines are not deleted while it has holders. */
    void setMappingReaderCount (std::atomic<uint32_t>* count) noexcept { mappingReaderCount = count; }
    LayerEngineContentHooks contentHooks;

    ChainSlot& slot (int index) { return slots[(size_t) index]; }
    const FixedGraphNodes& fixedNodes() const noexcept { return fixed; }

    //==============================================================================
    /** Rewires the whole graph; with `overrideSlot` 0..3 that slot's node is taken to be `overrideNode`. True when
        every required edge was made. */
    bool rebuildGraphConnections (int overrideSlot = -1, NodeID overrideNode = {});

    /** The named edges of the last wiring that succeeded. */
    const juce::StringArray& lastWiredEdges() const noexcept { return wiredEdges; }

    void refreshSlotChoices();
    void slotSelectionChanged (int slot);
    void openEditorForSlot (int slot);

    /** Places a layer engine of instance 0..3 in the slot, with a saved state when given. */
    void loadInternalVedizur (int slot, const juce::MemoryBlock* state, int instance);

    /** Start-up with the saved instrument plug-in of slot 0 still loading: the built-in engine plays in the slot
        meanwhile, and the plug-in's load is kept, so it takes the slot over once it is ready (or, when it fails,
        the engine plays on). Without a load in flight this is `loadInternalVedizur (slot, nullptr, 0)`. */
    void placeStandInEngine (int slot);

    /** Loads a hosted plug-in into the slot as a guarded transaction: the instance is created asynchronously, and
        only a completion that is still the slot's latest request, whose plug-in is not quarantined, fits the slot's
        role, accepts its saved state and can be wired replaces what the slot holds; until then, and after any
        failure, the slot's previous content plays on. A request for an empty slot records the plug-in (and its
        state) as preserved at once, so a chain saved meanwhile, or after a failure, still names it. With
        `openEditorWhenDone` the editor opens after success; either flag makes failures raise a warning box (the
        restore at start-up passes neither: failures are only logged); `saveChainWhenDone` saves the chain after
        success and after each reported failure. The completion may run before this returns. */
    void loadPlugin (int slot, const juce::PluginDescription& description, const juce::MemoryBlock* state,
                     bool openEditorWhenDone, bool saveChainWhenDone);

    /** How a loaded plug-in joins the graph (a fresh node, graph updated at once); null when the graph refuses it.
        Replaceable so that a refusing graph can be shown. */
    std::function<juce::AudioProcessorGraph::Node* (std::unique_ptr<juce::AudioProcessor>)> addPluginNode;

    /** The liveness flag that every posted completion checks (the owner clears it when it goes). */
    void setAliveToken (std::shared_ptr<std::atomic<bool>> token) { aliveToken = std::move (token); }

    /** Empties the slot; false (nothing changes) while an earlier node of the slot still waits to be removed. */
    bool unloadSlot (int slot);

    /** Takes a node out of the graph now, or marks it as the slot's retiring node while a MIDI-mapping reader
        may still reach it. */
    void removeNodeForSlot (int slot, NodeID node);

    /** The housekeeping tick: removes retiring nodes that can go now. */
    void retryDeferredRemovals();

    /** The first layer engine of the four slots, slot 0 first. */
    VedizurProcessor* getSolmeaLive() const;

    //==============================================================================
    /** Writes the chain to "chain" and saves the settings file; in safe mode writes nothing and returns true. */
    bool saveChainState();
    /** Fills the slots from "chain" (start-up only, never in safe mode). A stored chain that cannot be read is
        first copied beside the settings file ("chain.recovered-<stamp>.xml"), so that the default chain the next
        save writes never replaces the user's only copy; when no copy can be made, this run writes no chain. */
    void restoreChainState();

    /** The live-scene mark the restored chain carried (see Owner::liveSceneMarkFor); empty when there was none or
        the live layer engine could not be given its saved state. */
    juce::String restoredLiveSceneMark;

    /** Names of the processors whose state could not be captured at the last save. */
    juce::StringArray failedStateCaptures;

    /** Message thread. What the last restore of the chain could not give its processors, in the player's words and
        in the form of the failed loads' notice ("Canais 1 a 14: falha ao carregar o setup salvo — …" for a layer
        engine, "Pad contínuo: …" for a pad): a stored state that does not decode, or that its processor's own
        reader would not take (past its limits or damaged). The processor then starts as it was and the channels
        stay empty, so the screen must say it; the failures wait here until it has. Taking them empties the list. */
    juce::StringArray takeUntoldStateFailures();

    /** Message thread. A scene sets the continuous pad's levels (gain, cutoff) through `set`. While the pad's stored
        state is one it could not read, its text is written back unchanged until the player changes the pad: a
        scene's levels do not count as such a change (they are saved beside the text instead), levels the player
        set before this do, and end the kept text here, before the scene's values cover them. */
    void setPadLevelsForScene (const std::function<void()>& set);

    /** Message thread. A scene's recall is about to put its page (or its values) into the live layer engine. While
        that engine's stored state is one it could not take in, its text is written back unchanged until the player
        changes the engine: a change the player made since the start or the last scene ends the kept text here,
        before the scene covers it. */
    void liveEngineBeforeScene();
    /** Message thread. The recall's scene is on air with its values: what the live engine holds now is the scene's,
        no change of the player's, and the kept text stays until the engine holds something else. */
    void liveEngineFromScene();

    /** Empties the engines' hooks and takes every slot and fixed processor out of the MIDI side, then clears the
        graph (teardown). */
    void detachEnginesFromHost();
    void clearAllSlotsAndGraph();

private:
    struct PluginLoadRequest;
    void completePluginLoad (const PluginLoadRequest& request, std::unique_ptr<juce::AudioPluginInstance> instance,
                             const juce::String& error);
    bool requestIsCurrent (const PluginLoadRequest& request) const;
    /** A failed load: the pending choice goes, the chooser shows what the slot holds, the log (and, for a load the
        user started, a warning box) says why, and the chain is saved when asked. */
    void reportPluginLoadFailure (const PluginLoadRequest& request, const juce::String& message, const juce::String& title);
    void dropQuarantinedCandidate (const PluginLoadRequest& request);
    void commitPlugin (const PluginLoadRequest& request, juce::AudioProcessorGraph::Node& node);
    /** Before a node that can go is removed under liveHandshakeLock: its editor, its window and (for slot 0's
        engine) the audio page go first, outside the lock, so no MIDI callback waits for an editor's teardown or
        the page's settings save. */
    void releaseNodeViews (int slot, NodeID node);
    void removeCandidateNode (NodeID node);

    /** The processor's state, captured with its processing suspended around the call; false when it failed. */
    bool captureSlotState (juce::AudioProcessor& processor, juce::MemoryBlock& out);
    /** The slot of the live layer engine while it keeps a stored state text, else null. */
    ChainSlot* liveEngineSlotKeepingText();
    void reselectChooser (int slot);
    void refreshInsertMappingCaches();
    void commitEngine (int slot, VedizurProcessor& engine, NodeID node, int instance, std::unique_ptr<VedizurMidiAccess> access,
                       std::shared_ptr<PianoVisualState> keyState);
    /** Gives a new engine its hooks and its key displays; returns the engine's own key-state model. */
    std::shared_ptr<PianoVisualState> configureNewEngine (VedizurProcessor& engine, VedizurMidiAccess* access, int instance);
    bool isQuarantined (const juce::PluginDescription& description) const;
    static int instanceForSlotId (const juce::String& id);
    static juce::String slotIdForInstance (int instance);

    juce::AudioProcessorGraph& graph;
    juce::KnownPluginList& knownPlugins;
    juce::AudioPluginFormatManager& formatManager;
    const juce::StringArray& problemList;
    std::atomic<bool>& inputAuthorised;
    const bool safeMode;
    Owner& owner;

    FixedGraphNodes fixed;
    MasterProcessor* master = nullptr;
    PadProcessor* pad = nullptr;
    PadSynthProcessor* padSynth = nullptr;
    BelvarionMidiMapping::MidiSide* midiSide = nullptr;
    std::atomic<uint32_t>* mappingReaderCount = nullptr;

    std::array<ChainSlot, numSlots> slots;
    juce::StringArray wiredEdges;
    /** Set when an unreadable stored chain could not be copied aside: saves then leave it where it is. */
    bool holdStoredChain = false;
    juce::StringArray untoldStateFailures;

    /** A pad's stored state text that its pad could not take in, and the pad's own capture right after the
        restore: as long as the pad still captures exactly that, the text is written back unchanged (as a slot's
        engine state is), so a run in which nobody changed the pad does not replace it with the pad's defaults.
        For the continuous pad the capture leaves its levels out, and `gain` and `cutoff` are the levels the
        restore or the last scene left it with: a pad whose levels are still those has not been changed by the
        player. */
    struct KeptPadState
    {
        juce::String text;
        juce::MemoryBlock baseline;
        float gain = 0.0f, cutoff = 0.0f;
    };

    KeptPadState keptPadState, keptPadSynthState;
    std::shared_ptr<std::atomic<bool>> aliveToken { std::make_shared<std::atomic<bool>> (true) };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ChainHost)
    JUCE_DECLARE_NON_COPYABLE (ChainHost)
};

} // namespace belvarion::audiohost
