#pragma once

// What the live scenes act on, as narrow seams: the live layer engine, the continuous pad, the master, and the
// host window (its panels, notices, timers and the setup save). The product fills them with the real processors
// (SceneTargetAdapters.h); the tests with fakes whose clock they step. Message thread only.

#include "engine/state/VedizurProcessor.h"
#include "scenes/LiveSceneModel.h"

#include <functional>
#include <vector>

namespace belvarion::scenes
{

/** The live layer engine as the scenes see it. Parameter ids are the engine's ("vol3", "gain", "gtransp" …). */
class SceneEngine
{
public:
    virtual ~SceneEngine() = default;

    /** A load of any kind is under way. */
    virtual bool isBusyLoading() = 0;
    /** A restore-pending layer or slot still has a load on its way; content that can never arrive does not count. */
    virtual bool restoreLoadInFlight() = 0;

    enum class Capture { ok, incomplete, threw };
    /** The engine's whole state; `incomplete` when some plug-in refused its state (the flag is read and cleared). */
    virtual Capture captureState (juce::MemoryBlock& out) = 0;
    /** Whether the engine's own reader takes the state (within its limits, undamaged, the engine's): one it would
        refuse is never handed over, since the engine would then keep what it holds. */
    virtual bool canRestoreState (const juce::MemoryBlock& block) = 0;
    /** Hands a state to the engine; may throw. */
    virtual void restoreState (const juce::MemoryBlock& block) = 0;
    /** Stops every sound of the engine for a scene change: all at once, yet without a click (what sounds falls
        silent over the engine's short fade first), and without holding up the device callback. */
    virtual void stopForSceneChange() = 0;

    virtual VedizurProcessor::KeyboardResponse keyboardResponse() = 0;
    /** The drawn curve and its text, the ready curve (0..4) and whether the drawn curve is on. */
    virtual void restoreKeyboardResponse (const VedizurProcessor::KeyboardResponse& response) = 0;

    virtual bool hasParameter (const juce::String& id) = 0;
    /** The normalised value 0..1, and the value in the parameter's own range; 0 for a missing parameter. */
    virtual float normalised (const juce::String& id) = 0;
    virtual float value (const juce::String& id) = 0;
    /** Set with host notification; missing parameters are ignored. */
    virtual void setNormalised (const juce::String& id, float normalisedValue) = 0;
    virtual void setValue (const juce::String& id, float plainValue) = 0;

    /** Bit L set while layer L holds content. */
    virtual uint32_t layersWithContent() = 0;
    virtual bool anyLoadedSolo() = 0;
    /** The layer's display name (under the engine's name lock). */
    virtual juce::String layerName (int layer) = 0;

    /** Unloads every insert, empties every layer (hosted instruments too) and puts each layer's parameters back
        to their defaults. */
    virtual void emptyAllContent() = 0;
    /** One all-notes-off (controller 123) on channel 1 into the engine's live input. */
    virtual void injectAllNotesOff() = 0;

    /** What else of the engine's page shapes its sound beyond what a scene's own values name (each channel's mix and
        sound, the LIVE values), as plain readings to compare: `values` one number per setting (each channel's EQ,
        effects, filter and envelope and the settings of its organ, the reverb, the sustain and the pedal), `texts` one text per setting of
        another kind (each channel's key zone and MIDI input, each insert's plug-in, bypass and route, each channel's Nord
        file with its piano settings and the Nord program session as the page saves them), each list in
        an order that stays the same for the engine's life. Read from what the engine holds, without a capture of its
        state. The keyboard response is not among them: a recall keeps the player's. */
    struct PageSettings
    {
        std::vector<float> values;
        juce::StringArray texts;
    };
    virtual void readPageSettings (PageSettings& out) { out = {}; }
    /** Where setting `index` of readPageSettings' `values` (or `texts`) lies, in the log's words ("canal 3",
        "reverb", "sustain"). */
    virtual juce::String pageSettingPlace (bool text, int index) { juce::ignoreUnused (text, index); return {}; }
    /** The `values` settings the engine wrote itself since the last call (its own values coming with a sound it
        loads): none is a change of the player's. Taking them forgets them. */
    virtual juce::Array<int> takeOwnWrites() { return {}; }
    /** The index by which takeOwnWrites names the parameter `id`; -1 for a missing one. */
    virtual int settingIndex (const juce::String& id) { juce::ignoreUnused (id); return -1; }

    /** The settings inside the hosted plug-ins (each insert's and each channel's plug-in instrument's), as the
        engine's state `engineState` saves them: one entry per place in an order that stays the same for the
        engine's life, an empty text where none plays, and beside each the plug-in playing there now (null while
        none is loaded: a slot waiting for its plug-in keeps its saved text). */
    struct HostedPluginStates
    {
        juce::StringArray states;
        std::vector<const void*> playing;
    };
    virtual void readHostedPluginStates (const juce::MemoryBlock& engineState, HostedPluginStates& out)
    {
        juce::ignoreUnused (engineState);
        out = {};
    }
    /** Where place `index` of readHostedPluginStates lies, in the log's words ("canal 3", "efeitos"). */
    virtual juce::String hostedPluginPlace (int index) { juce::ignoreUnused (index); return {}; }
    /** A count that moves whenever a hosted plug-in reports a change of itself (a parameter, its program or its
        state) on this thread; reading the plug-ins' states is costly, so they are read only once it moved. */
    virtual uint32_t hostedPluginChanges() { return 0; }
};

/** The continuous pad. */
class ScenePad
{
public:
    virtual ~ScenePad() = default;
    /** The playing key, -1 while stopped. */
    virtual int key() = 0;
    /** Selects a key (-1 stops) and wakes the loader; a key 0..11 also becomes the resume key when asked. */
    virtual void setKey (int key, bool alsoResumeKey) = 0;
    /** "padVolume", else the stored volume. */
    virtual float volume() = 0;
    /** Stored volume and "padVolume" (host notified). */
    virtual void setVolume (float volume) = 0;
    /** "padCutoff", else 1. */
    virtual float cutoff() = 0;
    virtual void setCutoff (float cutoff) = 0;
    virtual void setTranspose (int semitones) = 0;
};

/** The master processor. */
class SceneMaster
{
public:
    virtual ~SceneMaster() = default;
    virtual float db() = 0;
    virtual bool autoEq() = 0;
    virtual bool punch() = 0;
    /** Clamped to -60..10 dB with a change notice; non-finite values ignored. */
    virtual void setDb (float db) = 0;
    virtual void setAutoEq (bool on) = 0;
    virtual void setPunch (bool on) = 0;
};

/** The window around the scenes. */
class SceneHost
{
public:
    virtual ~SceneHost() = default;

    virtual SceneEngine* sceneEngine() = 0;
    virtual ScenePad* scenePad() = 0;
    virtual SceneMaster* sceneMaster() = 0;

    /** Runs `fn` on the message thread `ms` milliseconds from now (0: on the next turn of the loop). */
    virtual void agendar (int ms, std::function<void()> fn) = 0;
    /** A high-resolution millisecond clock. */
    virtual double agoraMs() = 0;

    /** The controller pick-up table is cleared: every mapped knob must reach the new value first. */
    virtual void limparPickups() = 0;
    virtual void atualizarPainelDoPad() = 0;
    /** Advances the debounced setup save's request counter (cancelling a scheduled save). */
    virtual void avancarPedidoDeGravacaoDoSetup() = 0;
    /** Asks for the debounced setup save, as any change of the player's does. */
    virtual void agendarGravacaoDoSetup() {}
    /** A recall is about to put a scene into the layer engine: whoever keeps the engine's saved state looks whether
        the player changed the engine since the start or the last scene, before the scene covers that. */
    virtual void antesDaCenaNoMotor() {}
    /** The recall's scene is on air with its own values: what the engine holds now is the scene's, no change of the
        player's. */
    virtual void cenaNoMotor() {}
    virtual void mostrarMasterNoFader (float db) = 0;
    virtual void repintarCabecalho() = 0;

    // The live scene panel.
    virtual void painelAtualizar (const BelvarionLive::Banco& cenas, int ativa) = 0;
    virtual void painelSelecionarCenaAtiva (int index) = 0;
    /** The empty slot becomes the recording target when the panel shows it empty. */
    virtual void painelPrepararVazia (int index) = 0;
    virtual void painelSemAlvo() = 0;
    virtual void painelAvisar (const juce::String& text) = 0;

    /** "Cena n vazia" as the window's short notice. */
    virtual void avisoCurtoDeCenaVazia (int index) = 0;
    /** A text as the window's short notice, where the player looks whichever page is open. */
    virtual void avisoCurto (const juce::String& text) = 0;
    /** An asynchronous OK/cancel warning box; `onConfirm` runs only for the first button while the window lives. */
    virtual void confirmar (const juce::String& title, const juce::String& message, const juce::String& ok,
                            const juce::String& cancel, std::function<void()> onConfirm) = 0;
};

} // namespace belvarion::scenes
