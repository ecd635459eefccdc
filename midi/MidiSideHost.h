#pragma once

// The seams between the MIDI side and the rest of the program. The main component implements MidiSideHost (the
// pages, the pads, the scenes, the master, the note picture, learn) and wraps each loaded layer engine in a
// LayerEngineAccess; the graph player's MIDI queue is reached through GraphMidiInput. Every method has a
// harmless default, so a missing subject (no pad, no engine, no page) simply does nothing, as the actions and
// routes require.

#include "midi/MidiMapModel.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace BelvarionMidiMapping
{

/** Where every message that survives the input road goes: the graph player's MIDI queue. Any thread but the audio
    thread. */
class GraphMidiInput
{
public:
    virtual ~GraphMidiInput() = default;
    virtual void addMessageToQueue (const juce::MidiMessage& message) = 0;
};

/** A loaded layer engine as the MIDI side sees it. */
class LayerEngineAccess
{
public:
    virtual ~LayerEngineAccess() = default;

    /** Any thread. The engine itself. */
    virtual juce::AudioProcessor& processor() = 0;

    /** Any thread (MIDI threads call it holding liveHandshakeLock). The channel 1 to 16 the engine forces for a
        device identifier, 0 when none; looked up under the engine's device-force lock. */
    virtual int forcedChannelForDevice (const juce::String& identifier) { return 0; }

    /** Any thread. "gsus" and "pedinv" read as value >= 0.5. */
    virtual bool globalSustainOn() { return false; }
    virtual bool pedalInverted() { return false; }

    /** Message thread. Toggles "gsus" (setValueNotifyingHost); false when the engine has no such parameter. */
    virtual bool toggleGlobalSustain() { return false; }

    /** Any thread. The layer's notes are released at the next audio block; layer 0 to 13. */
    virtual void requestLayerVoiceFlush (int layer) {}

    /** Message thread. Flips the bypass flag of insert position 0 to 57 by an atomic exchange and broadcasts a
        change when the exchange found the expected value. */
    virtual void flipInsertBypass (int position) {}

    /** Any thread. True while the engine writes its own parameters (restoring a state, applying a timbre shape or
        a remembered tone): the changes it reports then are not the user's and never become a learn target. */
    virtual bool inProgrammaticUpdate() { return false; }

    /** Message thread. Stage panic under suspended processing. */
    virtual void panic() {}

    /** Message thread. Runs the Nord panel action handler the engine's editor installed; false without one. */
    virtual bool runNordPanelAction (int code) { return false; }

    /** Any thread. A counted read lease on the plug-in at an insert position, or null (empty or retiring). */
    virtual juce::AudioProcessor* acquireInsertForMidiMapping (int position) { return nullptr; }
    virtual void releaseInsertForMidiMapping (int position, juce::AudioProcessor* plugin) {}

    /** Message thread. The insert's processor and identity, copied under the engine's lock. */
    virtual void readInsert (int position, juce::AudioProcessor*& plugin, juce::String& identity)
    {
        plugin = nullptr;
        identity.clear();
    }
};

/** One learn control event handed to the learn queue. */
struct LearnControlEvent
{
    const char* sourceBytes = nullptr;
    size_t sourceLength = 0;
    const char* nameBytes = nullptr;
    size_t nameLength = 0;
    int channel = 0;
    int number = 0;
    int value = 0;
    bool isNote = false;
    bool releaseOnly = false;
    uint64_t targetGeneration = 0;
};

enum class MappingStatusKind { idle, success, warning, conflict };

/** Tap-tempo fields of the performance panel. */
struct TapTempoFields
{
    bool hasPreviousTap = false;
    uint32_t previousTapMs = 0;
    int activeScene = -1;
};

class MidiSideHost
{
public:
    virtual ~MidiSideHost() = default;

    //==============================================================================
    /** Any thread. One log line. */
    virtual void log (const juce::String& line) { juce::Logger::writeToLog (line); }

    /** Message thread. True once the main component's teardown began. */
    virtual bool teardownBegun() { return false; }

    /** Message thread. The user settings (legacy "midiMap" and "midiNoteMap" values); may be null. */
    virtual juce::PropertySet* userSettings() { return nullptr; }

    //==============================================================================
    // Note picture and host key ledger: any thread, lock-free.
    virtual void observeNote (const juce::MidiMessage&) {}
    virtual void observeHostNote (const juce::MidiMessage&, bool pedalInverted) {}
    virtual void setPictureGlobalSustain (bool) {}
    virtual void resetNotePicture() {}
    virtual void recordHostKey (bool noteOff, int channel, int note) {}

    //==============================================================================
    // Learn (the learn flow and its event channels live elsewhere).
    /** MIDI thread. Hands one control to the learn queue; false when full. */
    virtual bool publishLearnControl (const LearnControlEvent&) { return false; }
    /** Any thread. */
    virtual uint64_t learnTargetGeneration() { return 0; }
    /** Message thread, MIDI callback lock held: a routing transaction starts; stale learn events are dropped. */
    virtual void discardLearnEventsForRoutingTransaction() {}
    /** Message thread. */
    virtual void consumeMidiLearnControlEvents() {}
    /** Message thread. The learn's notified number exchanged with -1. */
    virtual int takeLearnNotifiedNumber() { return -1; }
    /** Message thread. The value of the last learn event when its key equals this key, else -1. */
    virtual int lastLearnEventValueFor (const ControllerKey&) { return -1; }
    /** Message thread. The parameter-learn receipts of the asynchronous update (after the action receipts). */
    virtual void showParameterLearnReceipts (bool somethingShown) {}

    //==============================================================================
    // Pages (message thread).
    virtual void learnPanelShowAviso (const juce::String& title, const juce::String& detail) {}
    virtual void learnPanelShowReceipt (const juce::String& name, const juce::String& sourceName, int channel, int number,
                                        bool isNote, bool saved, int value) {}
    virtual void learnPanelShowUnmappedNote (int note, const juce::String& detail) {}
    virtual void learnPanelShowActivity (const juce::String& description, int number, int value) {}
    virtual void learnPanelShowPickup (const juce::String& description, int number) {}
    virtual void overlayReceipt (const juce::String& text, bool saved) {}
    virtual void noteMidiLearnMapped (const juce::String& text) {}
    virtual bool mappingPageVisible() { return false; }
    virtual void refreshMidiMappingPanel() {}
    virtual void mappingPageShowMapped (const juce::String& name, int channel, int number, bool saved, bool isNote) {}
    virtual void mappingPageSetStatus (const juce::String& text, MappingStatusKind) {}
    virtual void mappingPageShowActivity (const juce::String& description, int channel, int number, int value) {}
    virtual void mappingPageShowPickup (const juce::String& description, int channel, int number) {}
    /** The count for the learn panel and the device bar; writers repaint only when it changed. */
    virtual void setMappingCount (int count) {}
    /** The first time a mapped controller is applied. */
    virtual void markControllerActivity() {}
    /** Empty when unknown; the routes then log "alvo inválido". */
    virtual juce::String describeCCTarget (const PersistedCCTarget& target) { return target.name; }

    //==============================================================================
    // Continuous pad, pad panel and pad synthesizer (message thread unless stated).
    virtual bool hasContinuousPad() { return false; }
    /** Any thread (atomics of the pad). */
    virtual int padRequestedTone() { return -1; }
    virtual void setPadRequestedTone (int tone) {}
    virtual void setPadLastTone (int tone) {}
    virtual void wakePadLoader() {}
    virtual juce::AudioProcessor* continuousPadProcessor() { return nullptr; }
    virtual void padPanelRefreshState() {}
    virtual void padPanelRefreshFromProcessor() {}
    /** Twelve tones then the stop button: { has a controller button, follows the level }. */
    virtual void padPanelSetButtonMarkers (const std::array<std::pair<bool, bool>, 13>& markers) {}
    virtual void atualizarEtiquetasDoPad() {}

    virtual juce::AudioProcessor* padSynthProcessor() { return nullptr; }
    virtual void padSynthSetEngineEnabled (bool enabled) {}
    virtual void padSynthRequestPanic() {}
    /** Saves the current program's state into its slot, applies `program` (0 to 15) and broadcasts a change. */
    virtual bool padSynthSwitchProgram (int program) { return false; }
    virtual void padEditorRefreshFromProcessor() {}

    //==============================================================================
    // Master, scenes, performance (message thread).
    virtual juce::AudioProcessor* masterProcessor() { return nullptr; }
    virtual bool masterAutoEq() { return false; }
    virtual void setMasterAutoEq (bool) {}
    virtual bool masterPunch() { return false; }
    virtual void setMasterPunch (bool) {}
    /** The main window's master slider as a proportion of its length; false without it. */
    virtual bool masterSliderProportion (double& proportion) { return false; }
    virtual void setMasterSliderFromProportion (double proportion) {}

    virtual bool sceneIsFilled (int scene) { return false; }
    virtual int activeScene() { return -1; }
    virtual void aplicarCena (int scene) {}
    virtual void avisarCenaVazia (int scene) {}
    /** A mapped PANIC ran: the host lets the latched sustain go and tells what was cut. */
    virtual void afterMappedPanic() {}

    virtual bool performancePanelTapFields (TapTempoFields& fields) { return false; }
    virtual void performancePanelTapped (uint32_t tapMs, int scene, double bpm) {}
    virtual void refreshPerformanceSessionPanel() {}
    virtual void agendarGravacaoDoSetup() {}
    virtual void saveChainState() {}

    //==============================================================================
    /** Message thread. The main component as listener of insert plug-ins' parameter changes; may be null. */
    virtual juce::AudioProcessorListener* insertParameterListener() { return nullptr; }
};

} // namespace BelvarionMidiMapping
