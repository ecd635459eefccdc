#pragma once

#include "engine/realtime/AudioPathState.h"
#include "engine/realtime/LayerMidi.h"
#include "engine/realtime/LayerSuspendScope.h"
#include "nord/formats/NordStage4Program.h"

#include "engine/content/HostedPlugins.h"
#include "engine/content/LayerLoadFailures.h"
#include "engine/content/LibraryJobPool.h"
#include "engine/content/TimbreLibrary.h"
#include "engine/state/TimbreToneStore.h"
#include "engine/state/VelocityCurve.h"
#include "organ/OrganTypes.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "engine/state/VedizurHostHooks.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace belvarion::engine
{
    class TimbreAudition; class NordLayerStage; class NordFirmwareWaveJob; struct PreparedNordLoad; struct NordLoadRates;
    struct FailedNordBanks;
}
namespace belvarion::nord { class NordLibraryResolver; struct NsmpStyPreset; }
namespace belvarion::engine::nordsection { struct HandedSectionBank; struct SectionLoad; }

/** The layer engine, "Solmea Live": 14 layers ("Canal 1" … "Canal 14"), each playing one source over its own key
    zone, MIDI channel and input keyboard, plus 58 insert slots (0 and 1 global, then 2 + 4·layer + position).

    Design aims:
    - Host parameter indices are a contract (MIDI learn stores parameters by index): the 577 parameters are added
      once, in one fixed order, and never change.
    - Everything the audio thread reads lives inline in the object as atomics or preallocated arrays, so the
      engine is one large 64-byte-aligned heap object; per-layer words that several threads write sit on their
      own cache lines.
    - Structural changes happen on the message thread, under `contentLock`, with processing suspended and the
      processor's callback lock held where the audio thread could see them.
    - Lock order, outermost first: `contentLock`, the callback lock (only while suspended), `pluginLock`,
      `namesLock`; `zoneLock` alone or inside `contentLock`; the tone memory's own lock innermost.

    The audio path's state (buffers, chains, reverb bus, MIDI safety, meters, and the sources behind the
    interfaces of engine/realtime/LayerSources.h) lives in the `AudioPathState` base; its code is in
    engine/realtime. The fields below carry the flags, names and saved identities that the saved state and the
    routing need. */
class alignas (64) VedizurProcessor : public juce::AudioProcessor,
                                      public juce::ChangeBroadcaster,
                                      public belvarion::engine::AudioPathState,
                                      public belvarion::engine::HostedPluginSlots,
                                      public VedizurTimbreLibrary // the library's static rules (engine/content/)
{
public:
    static constexpr int numLayers = 14;
    static constexpr int numInsertSlots = 58;
    static constexpr int numNordPanelParameters = 45;
    static constexpr int numHostParameters = 577;
    static constexpr int toneMemoryCapacity = 96;

    class NordPanelParameter;   // engine/state/NordPanelParameter.h
    class KeyboardResponseBox;  // engine/state/KeyboardResponseBox.h
    using LayerEq = belvarion::engine::LayerEq;

    /** A word on its own cache line, for per-layer values that several threads write. */
    template <typename T>
    struct alignas (64) PaddedAtomic
    {
        std::atomic<T> value {};
    };

    /** One layer's own record; every other per-layer value lives on the engine in arrays of 14. */
    struct Layer
    {
        /** Velocity-to-gain table of the sample voices; message thread writes while suspended, audio thread reads. */
        std::array<float, 128> velocityLut {};

        /** Label and library of what the layer plays. Guarded by `namesLock`. */
        juce::String timbre;
        juce::String lib;

        /** The hosted instrument plug-in; swapped only under `pluginLock` (and the callback lock while suspended). */
        std::unique_ptr<juce::AudioPluginInstance> instrument;

        /** Identity and name of the hosted instrument, set and cleared together. Guarded by `namesLock`. */
        juce::String vstId;
        juce::String vstName;

        /** The layer's 37 host parameters (owned by the processor). Set once by the constructor; read on any thread. */
        juce::AudioParameterFloat* vol = nullptr;
        juce::AudioParameterInt* transp = nullptr;
        juce::AudioParameterInt* oct = nullptr;
        juce::AudioParameterBool* loop = nullptr;
        juce::AudioParameterBool* mute = nullptr;
        juce::AudioParameterBool* solo = nullptr;
        juce::AudioParameterBool* on = nullptr;
        juce::AudioParameterFloat* comp = nullptr;
        juce::AudioParameterFloat* dly = nullptr;
        juce::AudioParameterFloat* attack = nullptr;
        juce::AudioParameterFloat* release = nullptr;
        juce::AudioParameterFloat* lcut = nullptr;
        juce::AudioParameterFloat* hcut = nullptr;
        juce::AudioParameterFloat* eqLow = nullptr;
        juce::AudioParameterFloat* eqMid = nullptr;
        juce::AudioParameterFloat* eqHigh = nullptr;
        juce::AudioParameterBool* aeq = nullptr;
        juce::AudioParameterFloat* rvb = nullptr;
        juce::AudioParameterChoice* rotMode = nullptr;
        juce::AudioParameterFloat* rotAmt = nullptr;
        juce::AudioParameterBool* nFilterOn = nullptr;
        juce::AudioParameterChoice* nFilterType = nullptr;
        juce::AudioParameterFloat* nFilterCut = nullptr;
        juce::AudioParameterFloat* nFilterRes = nullptr;
        juce::AudioParameterChoice* nFilterTrack = nullptr;
        juce::AudioParameterChoice* nFilterDrive = nullptr;
        juce::AudioParameterBool* nFilterBright = nullptr;
        juce::AudioParameterFloat* nFilterEnvAmt = nullptr;
        juce::AudioParameterFloat* nFilterEnvA = nullptr;
        juce::AudioParameterFloat* nFilterEnvD = nullptr;
        juce::AudioParameterFloat* nFilterEnvR = nullptr;
        juce::AudioParameterBool* nFilterVel = nullptr;
        juce::AudioParameterBool* nAmpEqOn = nullptr;
        juce::AudioParameterFloat* nAmpBass = nullptr;
        juce::AudioParameterFloat* nAmpMid = nullptr;
        juce::AudioParameterFloat* nAmpMidHz = nullptr;
        juce::AudioParameterFloat* nAmpTreble = nullptr;

        /** The sample timbre's zones and, per played note, the zones that cover it. Changed only on the message
            thread while processing is suspended; the voices read them on the audio thread. */
        ZoneList zones;
        SampleZoneIndex zonesByNote;
    };

    /** One of the engine's 616 sample voices. */
    using Voice = SampleVoice;

    /** The engine's one Nord program session: a Stage 4 program whose seven section layers (organ A, B, piano A,
        B, synth A, B, C) play on up to seven layers of `ownedLayerMask` (bit j = layer j) and follow the anchor
        layer `baseLayer`. Replaced as a whole. Message thread only; the audio thread reads the published words. */
    struct ActiveNordProgramSession
    {
        bool active = false;
        /** The session came from a program or bundle file (false for a default program made from a layer). */
        bool loadedFromProgram = false;
        belvarion::nord::NordStage4Program program;
        juce::File programFile;
        /** The program file or bundle as the loader received it, and the program entry inside a bundle. */
        juce::String containerPath;
        juce::String baseSubpath;
        int baseLayer = 0;
        /** The program level as a linear gain, carried by the anchor layer. */
        float primarySubGain = 1.0f;
        std::array<int, 7> sectionLayers { -1, -1, -1, -1, -1, -1, -1 }; // organ A, B, piano A, B, synth A, B, C
        uint32_t ownedLayerMask = 0;
    };

    /** Section layers in their fixed order: organ A, B (kind 0), piano A, B (kind 1), synth A, B, C (kind 2). */
    static constexpr int numNordSectionLayers = 7;
    /** Any thread. The position of (kind, index) in the fixed order, or −1 for a kind or index out of range. */
    static int nordSectionSlot (int kind, int index) noexcept;

    /** The whole keyboard response, as scene application takes it before loading a scene and puts it back after. */
    struct KeyboardResponse
    {
        int32_t activeCurve = 2;                 // 5 while the drawn curve is on, otherwise the "velcurve" index
        belvarion::velocity::Curve customCurve;
        juce::String velmine;
        int32_t baseCurve = 2;                   // the "velcurve" index, whether or not the drawn curve is on
    };

    /** Message thread. Builds the whole engine; the audio path's threads start only when it is prepared. */
    VedizurProcessor();

    /** Message thread. */
    ~VedizurProcessor() override;

    //==============================================================================
    // The framework's processor calls. `processBlock` runs on the audio thread under the callback lock;
    // `prepareToPlay`, `releaseResources`, the state calls and the editor run on the message thread; the rest are
    // constant answers that any thread may ask for.
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumBlock) override;
    void releaseResources() override;
    void memoryWarningReceived() override {}
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    /** Any thread. The saved state as `setStateInformation` reads it (the framework's binary XML form, through the
        program's bounded reader: at most 256 MiB, 32 levels and 1,048,576 elements, its root "VEDIZUR2" or the
        one-layer "VEDIZUR" of old builds); null for a state the engine would not take. Whoever must know beforehand
        whether a state will be taken (a session's import, a scene's recall) asks this, the engine's own reader. */
    static std::unique_ptr<juce::XmlElement> readSavedState (const void* data, size_t sizeInBytes);
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    /** The layer engine's editor lives above the engine library; whoever links it installs its factory here
        (message thread, before any editor is asked for). Without one, `createEditor` gives none. */
    using EditorFactory = juce::AudioProcessorEditor* (*) (VedizurProcessor&);
    static void setEditorFactory (EditorFactory factory) noexcept;

    //==============================================================================
    // Parameters

    /** Message thread. Puts one layer's parameters back to their construction defaults and forgets its content
        bookkeeping and input device; the key zone, zones, organ and instrument stay. Layers outside 0..13 are
        ignored. */
    void resetLayerParametersToDefaults (int layer);

    /** Message thread. The layer's 17 sample filter and amp EQ parameters back to their construction defaults,
        with host notification. */
    static void resetNordSampleParameters (Layer& layer);

    /** Any thread. The layer 0..13 a host parameter (by its index) belongs to; -1 for the engine's own ones (volume,
        transposition, reverb, keyboard response, the Nord panel) and for indices outside the list. */
    static int layerOfParameterIndex (int index) noexcept;

    //==============================================================================
    // Saved state

    /** Message thread. True when a capture could reach a hosted plug-in, so the capture (and the host's chain save)
        must suspend processing around it. Organ layers do not count: an organ's state is taken while it plays, so
        saving never drops the MIDI of the blocks it would have suspended. */
    bool requiresSuspensionForStateCapture() const;

    /** Writes the "route" attribute of an "INSERT" element: nothing for −1, "send" for 1, "insert" otherwise. */
    void writeInsertRouteAttribute (juce::XmlElement& element, int slot) const;

    //==============================================================================
    // Per-layer MIDI input, listen channel and key zone (message thread; each ends with a change message)

    /** Binds a layer to an input device by its identifier (empty: any device). `deviceName` is the device's
        name at binding time: the binding follows that name when the identifier disappears and a single device
        of that name appears under a new identifier (see `rebindMidiInputDevicesByName`). */
    void setLayerMidiInputDevice (int layer, juce::String device, juce::String deviceName = {});
    void setLayerMidiListenChannel (int layer, int channel);
    void setLayerNoteZone (int layer, int low, int high);

    /** Rebuilds `forcedMidiDevices` and `forcedMidiChannels`; the caller holds `zoneLock`. */
    void rebuildMidiDeviceForceMap();

    /** Message thread; call whenever the list of connected MIDI inputs changes. A layer whose stored identifier
        is not among `connected` is rebound to the one connected device carrying its stored name (a keyboard
        plugged in again gets a new identifier). Ambiguous names are left alone. Returns how many layers were
        rebound; broadcasts a change when any was. */
    int rebindMidiInputDevicesByName (const juce::Array<juce::MidiDeviceInfo>& connected);

    /** Any thread (takes `zoneLock`). The channel 1..16 that messages of this input device are forced to, or 0. */
    int forcedMidiChannelFor (const juce::String& deviceIdentifier) const;

    //==============================================================================
    // Keyboard response (message thread)

    /** Stores the sanitised curve and rebuilds `velCustomTable`; it does not switch "velcustomon". */
    void setVelCustomCurve (const belvarion::velocity::Curve& curve);
    KeyboardResponse getKeyboardResponse() const;

    //==============================================================================
    // Tone memory

    /** The layer's current tone parameters as a bounded record (defaults for an invalid layer). Message thread. */
    BelvarionTimbreTone::Settings currentTimbreTone (int layer) const;

    /** Message thread. Remembers the layer's current tone under the keys of its content. */
    void rememberCurrentTimbreTone (int layer);

    /** Message thread. The same, unless the layer's restore is still pending. */
    void rememberOutgoingTimbreTone (int layer);

    //==============================================================================
    // Layer content (engine/content/); message thread

    /** Empties a layer: every kind of content except a hosted instrument and the kinds the caller keeps. With
        `keepRestoreTarget` a pending restore's saved identity stays. Layers outside 0..13 are ignored. */
    void clearLayer (int layer, bool keepRestoreTarget = false, bool keepOrgan = false, bool keepSoundFont = false,
                     bool keepNord = false);

    /** Puts the built-in organ into a layer: creates the layer's organ once (reused afterwards), prepares it for
        the engine's rate, applies `savedState` (may be null) or selects `family`, and names the layer. A saved state
        the organ accepts decides the family. Before the engine is prepared the state waits in `pendingOrganState`.
        With `applyToneDefaults` the layer takes the organ's factory tone (or the tone remembered for it). True when
        the organ plays in the layer. */
    bool loadSolmeaOrganIntoLayer (int layer, solmeaorgan::SolmeaOrganFamily family, const juce::MemoryBlock* savedState,
                                   bool applyToneDefaults);

    /** Re-prepares a layer's organ at quality 0 eco, 1 standard or 2 ultra (other values clamped). A change that
        fails keeps the organ playing at its previous quality when it can; `error`, when given, gets the reason for
        the user. True when the quality was changed. */
    bool setSolmeaOrganQuality (int layer, int quality, juce::String* error = nullptr);

    /** One layer's organ content from its saved "LAYER" element ("organFamily", "organState"), as the state
        restore needs it: true when the organ plays; on failure the layer's restore stays pending. */
    bool restoreOrganLayerFromXml (int layer, const juce::XmlElement& layerElement);

    /** Any thread. The layer label of an organ family ("Tonewheel Organ" …); empty outside 0..3. */
    static juce::String solmeaOrganName (int family);
    /** Any thread. The seed a layer's organ is prepared with; every layer gets its own. */
    static uint64_t solmeaOrganSeed (int layer) noexcept;

    /** The timbre library's tone steps that content loads take after a commit: the factory shape (name, category,
        rotary allowed) and the remembered tone (timbre, library, minimum revision; true when one was written).
        Installed on the message thread before any load; a load without them keeps the layer's tone. */
    struct ContentToneSteps
    {
        std::function<void (int, const juce::String&, const juce::String&, bool)> applyFactoryShape;
        std::function<bool (int, const juce::String&, const juce::String&, int)> applyRememberedTone;
    };
    ContentToneSteps contentToneSteps;

    //==============================================================================
    // Audio path (engine/realtime)

    /** Message thread. Queues one message of 1 to 3 bytes for the next processed block (at its sample 0) and, for
        what was queued, updates the key displays and the live read-outs. A note-off that finds the queue full
        waits in the backlog ring instead of being lost; other messages are dropped and counted. */
    void injectLiveMidiMessage (const juce::MidiMessage& message);

    /** Any thread. Updates the live pitch-bend, mod-wheel and sustain read-outs from one message. */
    void updateLiveNordTelemetryFromMessage (const juce::MidiMessage& message, bool pedalInverted) noexcept;

    /** Message thread. Silences everything at once (voices, reverb, every layer's effect state, every insert) and
        makes the next processed block send the full MIDI panic to every layer. */
    void panic();

    /** Message thread. What a scene change stops: everything `panic` stops, and the built-in organs' ringing notes
        too, without a click. While a device plays the engine, its output first falls to silence over the engine's
        short fade (`OutputFade`; the call waits for it, a few blocks at most); after the stop the output comes
        back for whatever is played next. The clearing holds no lock the device callback waits on, so every other
        processor of the graph (the continuous pad) plays on through it. */
    void stopForSceneChange();

    /** Any thread. The next processed block silences the layer (and every layer of the Nord program session it
        anchors). Layers outside 0..13 are ignored. */
    void requestLayerVoiceFlush (int layer) noexcept;

    /** Message thread. Resets the hosted plug-ins whose output the audio block found non-finite (or that threw);
        takes no lock when nothing is pending. */
    void serviceHostedPluginNanResets();

    /** Read-outs; any thread, lock-free. Layer indices are clamped to 0..13. */
    float getLayerLevelShown (int layer) const noexcept;
    enum class ClipReader { console, diagnostics };
    /** True once per clip since this reader's last call; each reader has its own flags. */
    bool readAndResetLayerClip (int layer, ClipReader reader = ClipReader::console) noexcept;
    bool hasAnyLoadedSolo() const noexcept;
    /** Fills 128 entries, true while the note is held on any channel. */
    void getHeldNotes (bool* notes) const noexcept;

    /** Any thread. The fader target of a layer. */
    float computeLayerPostFaderTargetGainRT (int layer, bool anySolo, float globalGain) const noexcept;

    /** Message thread; the automatic EQ curve of a category at a rate (3 or 4 filters in order). */
    static juce::Array<juce::dsp::IIR::Coefficients<float>::Ptr> eqPresetFor (const juce::String& category, double sampleRate);
    /** Message thread. Rebuilds the layer's automatic EQ from its category, with the layer's chain held out of the
        blocks meanwhile (its source plays on). Layers outside 0..13 are ignored. */
    void updateLayerEq (int layer);
    /** Message thread. The layer's three-band EQ jumps to its current "eqLow", "eqMid" and "eqHigh" with fresh
        filters, with the layer's chain held out of the blocks meanwhile (its source plays on). */
    void syncLayerThreeBandEq (int layer);

    /** Message thread. Install a layer's source or effect unit; each suspends processing, swaps under the callback
        lock and hands back what the layer had (the caller retires it); a SoundFont player or an organ only holds its
        layer out of the blocks. A null source empties the slot. */
    std::unique_ptr<belvarion::engine::SoundFontLayerSource> setLayerSoundFontPlayer (int layer, std::unique_ptr<belvarion::engine::SoundFontLayerSource> player);
    std::unique_ptr<belvarion::engine::OrganLayerSource> setLayerOrganProcessor (int layer, std::unique_ptr<belvarion::engine::OrganLayerSource> organ);
    std::unique_ptr<belvarion::engine::NordEffectUnit> setLayerNordEffectUnit (int layer, std::unique_ptr<belvarion::engine::NordEffectUnit> unit);

    /** Message thread, normally right after construction. Each suspends processing and swaps under the callback
        lock; a stage installed into a prepared engine is prepared at once. A null voice stage brings back the
        engine's own sample voices. */
    void installSampleVoiceStage (std::unique_ptr<belvarion::engine::SampleVoiceStage> stage);
    void installNordEngineStage (std::unique_ptr<belvarion::engine::NordEngineStage> stage);
    void installAudition (std::unique_ptr<belvarion::engine::AuditionStage> stage);
    void installSelfTest (std::unique_ptr<belvarion::engine::SelfTestStage> stage);
    void setKeyDisplays (std::shared_ptr<belvarion::engine::KeyDisplay> engineState,
                         std::shared_ptr<belvarion::engine::KeyDisplay> monitorState);

    /** The application installs how many fast physical cores the machine has (message thread, before any engine
        is prepared); without it the engine counts the framework's physical processors. */
    using CoreCountProvider = int (*)();
    static void setFastCoreCountProvider (CoreCountProvider provider) noexcept;

    /** "BELVARION_PARALLEL_NORD": "false" → 0, a leading decimal number → that number clamped to 0..3, anything
        else (or no variable) → `automaticLanes`. */
    static int parallelNordLanesFrom (const char* value, int automaticLanes) noexcept;
    /** "BELVARION_PARALLEL_VOICES": "0"/"false" off, "1"/"true" on, anything else keeps `current`. */
    static bool parallelVoicesFrom (const char* value, bool current) noexcept;

    // Stages of the block, public for the sources that call back into them. Audio thread only.
    void renderVoices (juce::AudioBuffer<float>& output);
    /** Runs one hosted insert in place; false when it threw (its output was cleared). */
    bool processInsertPlugin (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);
    void processLayerInserts (int layer, juce::AudioBuffer<float>& buffer, int numSamples);
    void healLostHostNoteOffs();
    void releasePedalHeldVoices() noexcept;
    /** With processing suspended (the block cannot run; the callback lock is not needed). */
    void stopAllVoices();

    // Timbre library: the catalogue, its scan on the library pool, and the tone a loaded timbre brings
    // (engine/content/). The static rules come from `VedizurTimbreLibrary`.

    /** Message thread. Queues a catalogue scan; its outcome marks the catalogue ready. */
    void startEntriesScanAsync (bool allowIndexCache);
    /** Message thread. Publishes a scan result. */
    void finishEntriesScan (juce::Array<TimbreEntry> newEntries);

    /** Message thread. Queues a job on `libraryPool`; false when it cannot be queued. */
    template <typename Job>
    bool startWorkerThread (Job&& job)
    {
        try { return libraryPool.addJob (std::function<void()> (std::forward<Job> (job))); }
        catch (...) { return false; }
    }

    /** Message thread. Writes the set values of a timbre's sidecar tone into the layer's parameters. */
    void applySidecarToneDefaults (int layer, const SidecarToneDefaults& defaults);
    /** Message thread. The factory tone shape for a freshly loaded timbre. */
    void applyFactoryVedizuRhape (int layer, const juce::String& name, const juce::String& category, bool allowRotary);
    /** Message thread. Writes the tone remembered for this content on this layer, when it is at least as new as
        `minimumRevision`; true when one was written. */
    bool applyRememberedTimbreTone (int layer, const juce::String& timbre, const juce::String& library,
                                    int minimumRevision);
    /** Any thread (takes `namesLock`). The layer plays a pad or ambience timbre. */
    bool isLayerPadOrAmbience (int layer) const;
    /** Message thread. The layer's content really gives sound, as far as can be known without playing it: a sample
        timbre has at least one zone of a tenth of a second or more that is not silence (a file cut to a few frames
        or holding digital silence loads, but plays nothing); a SoundFont preset sounded when it was loaded (its
        samples' headers are whole and a middle C rendered before the audio thread took the player sounds; a load
        that fails this is refused); the built-in organ, a Nord engine and a hosted
        instrument count as sounding. False for an empty layer or one outside 0..13. */
    bool layerGivesSound (int layer) const;

    /** Message thread. Runs the layer loads that waited for the catalogue, in layer order. */
    void drainPendingLayerLoads();
    /** Message thread. Loads a timbre by its saved label and library (or queues it until the catalogue is ready);
        true when a load was started or queued. */
    bool loadLayerByLabel (int layer, const juce::String& label, const juce::String& library);
    /** Message thread. Plays the demo set once the catalogue is ready, when one is pending. */
    void applyShowroomIfPending();

    //==============================================================================
    // Sample timbre loading (engine/content/). Message thread unless said otherwise.

    /** Queues a load of the catalogue entry into the layer on the library pool, superseding the layer's earlier
        load; the result commits through `finishLayerLoad`. `applyToneDefaults` is true for a fresh choice of the
        user, false for a restore. Layers outside 0..13 are ignored. */
    void loadTimbreIntoLayer (int layer, const TimbreEntry& entry, bool applyToneDefaults);

    /** The hand-back of a load job: commits the zones when `generation` is still the layer's, otherwise frees
        them on the library pool. An empty result marks the load as failed (for `failureReason`, or because no
        sample could be read) and keeps the layer's content. A committed timbre without some of its files
        (`leftOut`) keeps them, with why, for the screen to tell. */
    void finishLayerLoad (int layer, ZoneList zones, const juce::String& name, const juce::String& library,
                          const juce::String& category, int generation, bool applyToneDefaults,
                          const juce::String& failureReason = {},
                          const std::vector<belvarion::engine::LeftOutFile>& leftOut = {});

    /** Any thread. Fills an index from zones (the zones whose key range covers each note, in list order). */
    static void buildZoneIndex (const ZoneList& zones, SampleZoneIndex& index);
    /** The layer's `zonesByNote` from its `zones`. */
    static void rebuildZoneIndex (Layer& layer);

    /** With processing suspended and the callback lock held. Moves the zones to the retirement list and empties
        `zones` (true: the caller schedules a purge). When the list has no room reserved (`reserveZoneRetirement`
        failed for lack of memory) nothing is allocated here: the voices playing the zones are silenced, the zones
        stay in `zones` and the caller frees them with `freeZonesOnceUnused` after leaving the lock. False also
        for an empty list. */
    bool retireZonesWhileSuspended (ZoneList& zones);
    /** Makes room for one more retired set before the callback lock is taken; false without memory. */
    bool reserveZoneRetirement();
    /** After leaving the lock, with the zones' voices silenced: waits (bounded) until no stream reads them, then
        frees them. */
    void freeZonesOnceUnused (ZoneList& zones);
    /** `purgeRetiredZones` on the message thread 1.5 s from now, while the engine lives. */
    void schedulePurge();
    /** Frees (on the library pool) every retired set that no voice and no stream uses any more; looks again
        later while sets remain. */
    void purgeRetiredZones();
    /** Any thread. Frees the zones on a library pool thread (on this one when no job can be queued). */
    void reclaimZonesAsync (ZoneList zones);

    /** True while a load of any kind is under way or the catalogue is not ready yet. */
    bool isBusyLoading() const;

    //==============================================================================
    // SoundFont layers (engine/content/). Message thread.

    /** Starts putting preset `preset` (clamped into the file's presets) of a SoundFont 2 file into the layer,
        superseding the layer's earlier loads: the file is read and the preset heard on the library pool, and the
        player is swapped in on the message thread (`finishSoundFontLoad`); until then the layer plays what it had.
        False, with the layer untouched and the failure kept for the screen, for a missing or refused file (known at
        once); a file that does not read and a preset that gives no sound (a load counts only when the preset would
        sound, as `layerGivesSound` says) fail the same way when the job hands back. */
    bool loadSoundFontIntoLayer (int layer, const juce::File& file, int preset, bool applyToneDefaults);
    /** The same for the state restore: the layer is already pending with its saved SoundFont (`savedPath` as the
        state names it, `label` its saved timbre), which stays for every save until the player lands. */
    bool restoreSoundFontIntoLayer (int layer, const juce::File& file, int preset, const juce::String& label,
                                    const juce::String& savedPath);
    /** The hand-back of a SoundFont job: swaps the player in when `generation` is still the layer's latest load,
        or keeps the failure (`failureReason`, the player then null) for the screen; a stale result is dropped. */
    void finishSoundFontLoad (int layer, int generation, std::unique_ptr<belvarion::engine::SoundFontLayerSource> player,
                              const juce::File& file, int preset, const juce::String& presetName,
                              const juce::String& failureReason, bool applyToneDefaults, const juce::String& restoredLabel,
                              const juce::String& restoredPath);
    /** A SoundFont job for the layer is under way and is the layer's latest load. */
    bool isSoundFontLoading (int layer) const;
    /** That job has not begun to read its file yet: it waits for its turn at the disk behind other loads. */
    bool isSoundFontLoadWaitingItsTurn (int layer) const;
    /** Message thread. The layer's SoundFont is being built again at the device's new rate and nothing plays in the
        layer until it lands: the channel is loading, by its file's name (`layerLoadingName`), as for any load. */
    bool isSoundFontRebuilding (int layer) const;
    /** The layer's load of `generation` (a timbre's, a SoundFont's or a Nord file's, as `loadGeneration` numbered it
        after the request) has been handed back: committed, failed or dropped. */
    bool layerLoadHandedBack (int layer, int generation) const;
    /** What a load under way will bring into the layer, by the name the screen shows while it loads: a SoundFont's
        or a Nord file's name, a timbre's label (also one waiting for the catalogue); empty when the layer loads
        nothing. */
    juce::String layerLoadingName (int layer) const;
    /** Runs `work` on the library pool, counted among the loads in flight (a scene change waits for it as for the
        load it leads to), then `then` on the message thread while the engine lives; false, running neither, when no
        job can be queued. For the file work a load depends on, such as a SoundFont's copy into its folder. */
    bool startLibraryFileJob (std::function<void()> work, std::function<void()> then);
    /** Takes a player the audio thread can no longer reach and deletes it later on the message thread. */
    void retireSoundFontInstance (std::unique_ptr<belvarion::engine::SoundFontLayerSource> player);
    /** The names of the layer's SoundFont presets, in index order; empty without a player. */
    juce::StringArray getLayerSoundFontPresetNames (int layer) const;

    /** Frees a hosted instrument that left its layer (the audio thread no longer reaches it), releasing its
        resources first when it was prepared (a plug-in that throws there is still freed). Message thread. */
    static void releaseOutgoingInstrument (std::unique_ptr<juce::AudioPluginInstance> instrument, bool wasPrepared) noexcept;
    /** Forgets the restore the layer was waiting for: new content has taken its place. */
    void forgetPendingRestore (size_t layer);

    //==============================================================================
    // The sample voices as content loading reaches them: with processing suspended and the callback lock held
    // (the audio thread otherwise).

    void releaseVoice (Voice& voice) noexcept { sampleVoices.pool.releaseVoice (voice); }
    void silenceVoiceWithoutClick (Voice& voice) noexcept { sampleVoices.pool.silenceVoiceWithoutClick (voice); }
    void startVoiceForLayer (int layer, int note, int velocity, int channel, uint64_t noteId) noexcept
    {
        sampleVoices.pool.startVoiceForLayer (layer, note, velocity, channel, noteId);
    }

    /** What the voices read of every layer (parameters, routing, zones, velocity table, organ flag, category
        gain) and the global transposition and sustain, taken afresh; `heldLayers` keep what they had and start no
        voice. Audio thread at every block start, or the message thread while processing is suspended. */
    void refreshSampleVoiceSettings (uint32_t heldLayers = 0) noexcept;

    /** The catalogue and its scan state. Message thread only. */
    juce::Array<TimbreEntry> entries;
    bool entriesReady = false;
    int entriesScanGeneration = 0;

    /** Raised by the destructor; library jobs hold their own reference and stop at their next check. */
    std::shared_ptr<std::atomic<bool>> shuttingDown = std::make_shared<std::atomic<bool>> (false);
    /** "Belvarion library": timbre and SoundFont loads, zone freeing and catalogue scans. Any thread may queue. */
    VedizurLibraryPool libraryPool { 2 };

    /** Load jobs whose result has not been handed back yet; shared with the jobs, so it outlives the engine. */
    std::shared_ptr<std::atomic<int>> loadsInFlight = std::make_shared<std::atomic<int>> (0);
    /** Held by a load job for its whole decode: one timbre decodes at a time. Shared with the jobs. */
    std::shared_ptr<std::mutex> decodeMutex = std::make_shared<std::mutex>();

    /** Per layer: the generation of its latest load request (raised by every request and every clear; a result
        commits only with the current value) and the cancel flag of its latest job. The generation is atomic; the
        flags are replaced on the message thread and shared with their jobs. */
    std::array<std::atomic<int>, numLayers> loadGeneration {};
    std::array<std::shared_ptr<std::atomic<bool>>, numLayers> loadCancel;
    /** The layer's latest load produced nothing: the flag any thread reads, the text under `namesLock`. */
    std::array<std::atomic<bool>, numLayers> loadFailed {};
    std::array<juce::String, numLayers> loadFailureText;

    /** Message thread. A load into the layer failed and the layer keeps what it had: sets `loadFailed` and
        "Falha ao carregar — " + name, and keeps the failure (with its reason) for the screen to tell, replacing
        an untold one of the same layer. Sends a change message. */
    void reportLayerLoadFailure (int layer, const juce::String& name, const juce::String& reason);
    /** Message thread. As above, for a file that did not load: it is named by its whole name (the last component
        of `path`), and the notice tells it from another file of that name by its folders. */
    void reportLayerFileLoadFailure (int layer, const juce::String& path, const juce::String& reason);
    /** Message thread. The failed loads the screen has not told yet, oldest first; taking them empties the list.
        A failure that a later request or clear of its layer overtook is not among them. */
    std::vector<belvarion::engine::LayerLoadFailure> takeUntoldLoadFailures();
    /** The same for the layers of the mask (bit L for layer L) only; the others stay untold. */
    std::vector<belvarion::engine::LayerLoadFailure> takeUntoldLoadFailures (uint32_t layers);
    /** Message thread. The timbres that loaded without some of their files, not yet told, oldest first; taking
        them empties the list (or, with a mask, takes the layers of the mask only). */
    std::vector<belvarion::engine::LeftOutFiles> takeUntoldLeftOutFiles (uint32_t layers = ~0u);
    /** Message thread. A new request or a clear of the layer: its untold failure, and the files its last timbre
        went without, are no longer news. */
    void forgetUntoldLoadFailure (int layer);
    /** Message thread. The layer has a failure the screen has not told yet. */
    bool hasUntoldLoadFailure (int layer) const;
    /** Message thread. The reason of the layer's untold failure; empty when it has none. */
    juce::String untoldLoadFailureReason (int layer) const;

    /** Zone sets taken off layers that a voice or a stream may still read. Message thread, only while processing
        is suspended and the callback lock is held. */
    std::vector<ZoneList> retiredZoneSets;

    //==============================================================================
    // Members that other parts of the program read or write directly.

    /** Installed by the editor; called on the message thread when a Nord panel parameter is set (code, value). */
    std::function<void (int, float)> onNordPanelParameterChanged;
    /** Installed by the editor; note and controller actions call it to press or turn a Nord panel control. */
    std::function<void (int)> onNordPanelAction;
    /** The 45 Nord panel parameters in creation order (owned by the processor). Message thread. */
    juce::Array<NordPanelParameter*> nordPanelParameters;

    /** Guards the routing arrays and the force map; the MIDI input thread takes it to look a device up. */
    juce::CriticalSection zoneLock;

    /** Input device identifier per layer (empty: any device) and its name at binding time. Under `zoneLock`. */
    std::array<juce::String, numLayers> midiDev;
    std::array<juce::String, numLayers> midiDevName;
    /** Listen channel (0 omni, 1..16) and key zone: written under `zoneLock` on the message thread, read by the
        audio thread without a lock on every block. */
    std::array<std::atomic<int32_t>, numLayers> midiCh {};
    std::array<bool, numLayers> midiChUser {};
    std::array<std::atomic<int32_t>, numLayers> noteLo {};
    std::array<std::atomic<int32_t>, numLayers> noteHi {};
    /** Derived from the routing arrays: messages from `forcedMidiDevices[i]` are forced to channel
        `forcedMidiChannels[i]`. Under `zoneLock`. */
    juce::StringArray forcedMidiDevices;
    juce::Array<int32_t> forcedMidiChannels;

    /** The layers' own records; each field says how it is guarded. */
    std::array<Layer, numLayers> layers;

    /** The prepared sample rate (44,100 until the first preparation) and block size hint (at least 64 once
        prepared). Written by preparation; read by the audio thread and the message thread. */
    double engineSampleRate = 44100.0;
    int engineMaximumBlock = 512;
    /** Set at the end of preparation, taken by release. Any thread. */
    std::atomic<bool> enginePrepared { false };

    /** The layer the user last selected, 0..13 or −1; writers use an atomic exchange. Any thread. */
    std::atomic<int> selectedLayer { -1 };

    /** Strip colour index per layer, −1 for none. Message thread. */
    std::array<int, numLayers> cor {};

    /** Per-layer voice-flush requests: set by the message thread with a store, taken by the audio thread with an
        exchange at the start of its next block. */
    std::array<PaddedAtomic<bool>, numLayers> voiceFlushRequest {};

    /** Layers held out of the blocks while a change touches only their own state (the message thread holds one,
        the audio thread reads the holds at each block start); every other layer plays on. */
    belvarion::engine::LayerBlockGate layerGate;
    /** Audio thread: the layers the running block leaves alone, and those whose chain it leaves alone (a superset). */
    uint32_t heldThisBlock = 0, chainHeldThisBlock = 0;
    /** Audio thread: layers whose chain an output guard would have reset while it was held; it is reset in its
        first block back. */
    uint32_t effectResetMissedLayers = 0;
    /** Audio thread: what the player's keys did while a layer was held out (bit 128 × channel + note): `up`, the
        keys let go at least once; `down`, those whose last move was a press, with that press's velocity; `pedal`,
        the sustain pedal moved. In the layer's first block back it is given, before the block's own MIDI, the pedal
        as it stands, then each such key's release and its last press, so it ends where the keys and the pedal are:
        a key let go and pressed again sounds its new note, one pressed and let go leaves nothing behind. */
    struct MissedKeys
    {
        std::array<uint64_t, 32> up {}, down {};
        std::array<uint8_t, 16 * 128> velocity {};
        bool pedal = false;
    };
    std::array<MissedKeys, numLayers> missedKeys {};
    /** Audio thread: the layers with something in `missedKeys`. */
    uint32_t layersWithMissedKeys = 0;
    /** Audio thread, after the block's MIDI is final: the keys, the pedal and the resets the held layers miss (and,
        for a layer still catching up, the keys it has been given live since, which no longer need it). */
    void rememberWhatHeldLayersMiss() noexcept;
    /** Audio thread: the events of the running block meant for one layer only (a layer back from a hold catching
        up); a bounded number per block, the rest in the next. */
    static constexpr int maxLayerEvents = 256;
    std::array<belvarion::engine::LayerEvent, maxLayerEvents> layerEvents {};
    int layerEventCount = 0;
    /** Audio thread (and the block's Nord lanes while it waits for them): the MIDI a layer's source reads in this
        block, its own events first. */
    belvarion::engine::LayerMidi midiForLayer (int layer) const noexcept
    {
        return { layerEvents.data(), layerEventCount, layer, blockMidi };
    }
    /** Per-layer release of the sample voices a layer's clear leaves sounding, when the clear held only that
        layer: set by the message thread, taken by the audio thread in the layer's next block. */
    std::array<PaddedAtomic<bool>, numLayers> voiceReleaseRequest {};
    /** The same for a timbre's commit: the old voices go into their release and the keys still held sound again
        on the new zones. */
    std::array<PaddedAtomic<bool>, numLayers> voiceRestartRequest {};
    /** Audio thread: the held keys of one restart. */
    struct HeldKeyRestart { int note = 0, velocity = 0, channel = 0; uint64_t noteId = 0; };
    std::array<HeldKeyRestart, SampleVoicePool::numVoices> heldKeyRestarts {};
    /** Audio thread or, while processing is suspended, the message thread: every active voice of the layer goes
        into its release; with `restartHeldKeys` the keys still held start again on the layer's zones as they are
        now. */
    void releaseLayerVoices (int layer, bool restartHeldKeys) noexcept;
    /** Audio thread: the voice releases above, and what a held layer missed, in the layer's first block back. */
    void catchUpLayersBackFromHold() noexcept;
    /** Audio thread: the layer's own events for what its keys and pedal did while it was held (and the sample
        voices of the keys pressed meanwhile); false when some had to wait for the next block. */
    bool giveMissedKeys (int layer) noexcept;
    /** Message thread: whether a change that clears the layer may hold only that layer: the engine is not already
        suspended, no Nord organ or Nord session is involved, its zones can go to the retirement list without
        touching the voices, and a hosted instrument it holds leaves with it (`instrumentLeavesToo`) or there is
        none (one that stayed would have missed its key-ups). */
    bool clearTouchesOnlyLayer (int layer, bool instrumentLeavesToo = false);

    /** The per-layer, per-timbre tone memory; it has its own (innermost) lock. Message thread in practice. */
    BelvarionTimbreTone::Store<numLayers, toneMemoryCapacity> toneMemory;
    /** Tone profile revision of each layer's content, and the saved one of a pending restore. Message thread. */
    std::array<int, numLayers> toneProfileRevision {};
    std::array<int, numLayers> pendingToneRevision {};

    /** Above zero while the engine writes its own parameters; MIDI learn ignores changes then. Any thread. */
    std::atomic<int> programmaticChangeDepth { 0 };

    /** Set at the end of a capture in which some plug-in's state call threw; the caller takes it with an
        exchange under `contentLock`. */
    std::atomic<bool> stateCaptureFailed { false };

    /** Re-entrant; held for a whole content swap, layer reset, state capture or restore. Message thread. */
    juce::CriticalSection contentLock;
    /** Names, paths, pending and loading texts and the restore flags. Short sections only. */
    juce::CriticalSection namesLock;
    /** The layers' `instrument` pointers. */
    juce::CriticalSection pluginLock;

    /** Content description per layer (message thread writes; audio thread reads the atomics). */
    std::array<juce::String, numLayers> category;
    std::array<bool, numLayers> organLike {};
    std::array<std::atomic<float>, numLayers> categoryGain {};
    /** Bit L set while layer L holds content. Any thread. */
    std::atomic<uint32_t> layersWithContent { 0 };

    /** Labels of a load waiting for the timbre catalogue and of a running load job. Under `namesLock`. */
    std::array<juce::String, numLayers> pendingLoadLabel, pendingLoadLib, loadingLabel, loadingLib;

    /** Restore bookkeeping: the layer's saved content has not arrived yet; its saved identity is kept. The flag
        is read without a lock; the texts are under `namesLock`. */
    std::array<std::atomic<bool>, numLayers> restorePending {};
    std::array<juce::String, numLayers> pendingTimbre, pendingLib, pendingVstId, pendingVstState;

    /** Built-in organ per layer (the organ itself is the layer's entry in `organProcessors`). Flags and family:
        message thread writes while suspended, audio thread reads. `pendingOrganState`: message thread. */
    std::array<std::atomic<bool>, numLayers> solmeaOrgan {};
    std::array<int, numLayers> organFamily {};
    std::array<std::atomic<bool>, numLayers> organIgnoresSustain {};
    std::array<juce::MemoryBlock, numLayers> pendingOrganState;

    /** The values the audio thread last forwarded to a layer's sources; −1 makes it send the current state. */
    std::array<PaddedAtomic<int>, numLayers> lastRotaryChoice {};
    std::array<PaddedAtomic<int>, numLayers> lastOrganSustain {};
    std::array<PaddedAtomic<int>, numLayers> lastInstrumentSustain {};
    std::array<PaddedAtomic<int>, numLayers> lastSoundFontSustain {};
    std::array<PaddedAtomic<int>, numLayers> lastNordSustain {};

    /** Hosted instrument per layer: readiness flags (any thread), and the identity and state text of a recorded
        instrument load (under `namesLock`). */
    std::array<std::atomic<bool>, numLayers> instrumentPrepared {};
    std::array<std::atomic<bool>, numLayers> instrumentPitchResetPending {};
    std::array<bool, numLayers> instrumentLoadPending {};
    std::array<juce::String, numLayers> pendingInstrumentId, pendingInstrumentState;

    /** SoundFont source per layer: flag and preset read by the audio thread; the path under `namesLock`; whether
        the preset sounded when it was loaded (message thread). */
    std::array<std::atomic<bool>, numLayers> soundFont {};
    std::array<bool, numLayers> soundFontGaveSound {};
    std::array<juce::String, numLayers> sfPath;
    std::array<std::atomic<int>, numLayers> sfPreset {};

    /** Nord source per layer: flag read by the audio thread; file path and bundle entry under `namesLock`. */
    std::array<std::atomic<bool>, numLayers> nordActive {};
    std::array<juce::String, numLayers> nordPath, nordSubpath;

    ActiveNordProgramSession nordSession;
    /** Raised whenever another program takes the session's place, or it ends (a program's load, a restore, the
        teardown of its layers); a request waiting for the library is stale once it moved. Message thread. */
    uint32_t nordSessionEpoch = 0;

    /** The engine's one index of Nord sounds and their shared decoded banks, created by the constructor. The Nord
        loaders fill it and query it; auditions and imports share it through the pointer. Any thread (its own lock). */
    std::shared_ptr<belvarion::nord::NordLibraryResolver> nordResolver;

    /** Insert slots. The plug-ins change only on the message thread while suspended; the pending identity and
        state text only under the callback lock; the flags and route are read by the audio thread. */
    std::array<std::unique_ptr<juce::AudioPluginInstance>, numInsertSlots> insertPlugins;
    std::array<std::atomic<bool>, numInsertSlots> insertPrepared {};
    std::array<std::atomic<bool>, numInsertSlots> insertBypass {};
    std::array<std::atomic<int>, numInsertSlots> insertRoute {};
    std::array<std::atomic<bool>, numInsertSlots> insertRestorePending {};
    std::array<bool, numInsertSlots> insertLoadPending {};
    std::array<juce::String, numInsertSlots> pendingInsertId, pendingInsertState;

    /** The global insert slot holding an external reverb, or −1. Any thread. */
    std::atomic<int> externalReverbSlot { -1 };

    /** The engine's sample library root. Message thread. */
    juce::File root;

    /** The 14 global parameters (owned by the processor); set once by the constructor, read on any thread. */
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterInt* gtransp = nullptr;
    juce::AudioParameterBool* gsus = nullptr;
    juce::AudioParameterBool* pedinv = nullptr;
    juce::AudioParameterChoice* velcurve = nullptr;
    juce::AudioParameterBool* velcustomon = nullptr;
    juce::AudioParameterChoice* rvbpreset = nullptr;
    juce::AudioParameterFloat* rvbreturn = nullptr;
    juce::AudioParameterFloat* rvbdecay = nullptr;
    juce::AudioParameterFloat* rvbpredelay = nullptr;
    juce::AudioParameterFloat* rvbtone = nullptr;
    juce::AudioParameterFloat* rvbmod = nullptr;
    juce::AudioParameterBool* rvbon = nullptr;
    juce::AudioParameterBool* rvbhold = nullptr;

    /** The drawn keyboard response as a table: entry v is the output velocity for input v. Written one byte at a
        time by the message thread, read per note-on by the audio thread (relaxed). */
    std::array<std::atomic<uint8_t>, 128> velCustomTable {};
    /** The drawn curve (sanitised) and the user's own curve text. Message thread. */
    belvarion::velocity::Curve velCustomCurve;
    juce::String velmine;

    /** Set while the keyboard response panel is open; then the audio thread writes each note-on's velocity into
        the low 8 bits of `lastNoteOnVelocity` and counts hits in the upper 24. Any thread. */
    std::atomic<bool> velocityPanelOpen { false };
    std::atomic<uint32_t> lastNoteOnVelocity { 0 };

    //==============================================================================
    // Hosted plug-ins: one instrument per layer and 58 insert slots (engine/content/). Message thread unless said.
    using HostedPluginLocation = belvarion::engine::HostedPluginLocation;
    using PluginLoadCompletion = belvarion::engine::PluginLoadCompletion;

    /** The host's plug-in resources (any may be null). A different format manager first cancels every request in
        flight; nothing else changes. */
    void setPluginResources (juce::KnownPluginList* list, juce::AudioPluginFormatManager* formats,
                             const juce::StringArray* quarantine);
    /** Any thread that owns the lists. The description's file is among the known list's blocked files or the
        quarantine list (ignoring case). */
    bool isHostedPluginBlocked (const juce::PluginDescription& description) const;
    /** Tells the host's and the editor's hooks that `instance` is about to leave its slot (nothing for null, and
        nothing off the message thread). A hook that throws is skipped. */
    void notifyHostedPluginWillRetire (HostedPluginLocation where, int index, juce::AudioPluginInstance* instance);
    static void releasePluginResourcesNoThrow (juce::AudioPluginInstance* instance) noexcept;
    static void invokePluginLoadCompletionNoThrow (const PluginLoadCompletion& completion, bool ok,
                                                   const juce::String& message) noexcept;
    /** Posts every parked completion (insert slots first); called by whoever brings the deferrals back to 0. */
    void postDeferredHostedPluginFinishes();
    /** Any thread. While deferring, load results are parked; the last `endDeferringHostedPluginFinishes` posts
        them. */
    void beginDeferringHostedPluginFinishes() noexcept;
    void endDeferringHostedPluginFinishes();

    /** Starts creating an instrument for a layer; false (nothing done) for a bad layer, no format manager or a
        blocked plug-in. `userLoad`: a fresh choice (factory tone, no state); otherwise a restore with `state`. */
    bool loadInstrumentPlugin (int layer, const juce::PluginDescription& description, bool userLoad,
                               const juce::MemoryBlock* state, PluginLoadCompletion completion);
    /** The hand-back of an instrument creation: validates and installs when `generation` is still current. */
    void finishInstrumentPluginLoad (int layer, uint64_t generation, const juce::PluginDescription& description,
                                     bool userLoad, juce::MemoryBlock state,
                                     std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error,
                                     PluginLoadCompletion completion);
    /** Empties a layer whose restore load failed, keeping the restore pending; true when it acted. */
    bool finishFailedInstrumentStateRestore (int layer, uint64_t generation);
    /** Grows `instrumentScratch` for the instance and every installed instrument; it never shrinks. */
    void reserveInstrumentScratchFor (const juce::AudioPluginInstance& instance);
    /** Removes the layer's hosted instrument (and any request still on its way). */
    void clearInstrumentPlugin (int layer);
    bool getPendingInstrumentDescription (int layer, juce::PluginDescription& out) const;

    /** Starts creating an insert plug-in for a slot; `restoring` keeps the slot restore-pending until it commits. */
    bool loadInsert (int slot, const juce::PluginDescription& description, const juce::MemoryBlock* state,
                     PluginLoadCompletion completion, bool restoring);
    void finishInsertPluginLoad (int slot, uint64_t generation, std::unique_ptr<juce::AudioPluginInstance> instance,
                                 const juce::String& error, juce::MemoryBlock state, PluginLoadCompletion completion,
                                 bool restoring);
    bool finishFailedInsertStateRestore (int slot, uint64_t generation);
    /** Empties a slot; its plug-in retires until no reader holds it. The route stays. */
    void unloadInsert (int slot);
    /** 1 "send", −1 automatic, anything else 0 "insert". */
    void setInsertRoute (int slot, int route);
    bool getPendingInsertDescription (int slot, juce::PluginDescription& out) const;
    /** Any thread, lock-free. A counted hold on the slot's plug-in, or null; release it with
        `releaseInsertForMidiMapping`. */
    juce::AudioPluginInstance* acquireInsertForMidiMapping (int slot) noexcept;
    void releaseInsertForMidiMapping (int slot, const juce::AudioProcessor* plugin) noexcept;
    /** Any thread. False while any reader holds an insert of this engine, or the host's mapping gate has holders:
        the host then keeps the engine and deletes it later. */
    bool canDestroyWithoutBlockingOnMidiMapping() const noexcept;
    /** Deletes retired inserts no reader holds (and, unless `ignoreGate`, only while the host's gate is free). */
    void reclaimRetiredInsertProcessors (bool ignoreGate);

    //==============================================================================
    // External reverb role of the global insert slots (engine/content/VedizurExternalReverb.cpp). Message thread.
    static juce::String reverbMachineName (int machine);
    void refreshExternalReverbSlot (int changedSlot);
    void captureExternalReverbMix (int slot);
    void restoreDemotedExternalReverbMix (int slot);
    void forceExternalReverbWet (int slot);
    int getReverbMachine() const;
    void setReverbMachine (int machine);
    void setPluginReverbMachineParam (const char* suffix, float value);
    void setReverbPedalKnob (int knob, float value);
    void setReverbPedalHold (bool on);
    juce::String getReverbPedalPluginText (int knob) const;
    float getMaxLayerReverbSend() const;

    //==============================================================================
    // State restore (engine/state/VedizurStateRestore.cpp)

    /** Any thread, lock-free. Some layer or insert slot still waits for (or could not restore) its saved content. */
    bool hasPendingStateRestore() const noexcept;
    /** Message thread. Some restore-pending layer or slot still has a load on its way (a label waiting for the
        catalogue, a timbre job, a plug-in being created) or the saved Nord session is being read. Content that can
        never arrive does not count. */
    bool hasStateRestoreLoadInFlight() const;
    /** Ends a layer's pending restore (a load the user chose replaced it). Layers outside 0..13 are ignored. */
    void completeLayerStateRestore (int layer);

    /** Per layer, under `namesLock`: the saved content attributes (organ, SoundFont, Nord file) of a pending layer
        whose content could not be brought back now; every save writes them back unchanged until the layer gets
        other content or is emptied. */
    std::array<juce::StringPairArray, numLayers> pendingContentAttributes;
    /** The saved Nord program session whose section layers could not be rebuilt: written back unchanged while the
        layers it names stay restore-pending (and no live session replaced it). Message thread. */
    std::unique_ptr<juce::XmlElement> pendingNordSession;

    /** Message thread. Writes the layer's Nord attributes ("nordEngine", "nordPath", its piano settings and
        split) into its "LAYER" element; nothing when the layer has no Nord path. */
    void saveNordLayerToXml (int layer, juce::XmlElement& element) const;
    /** Message thread. Adds to `root` the "NORD_SESSION" element of the live session, or the saved one still
        waiting for its layers; nothing without a session. */
    void addNordSessionElement (juce::XmlElement& root) const;
    /** Message thread. Starts bringing a layer's Nord engine back from its "LAYER" element: its file, held to the
        rules of saved paths, is loaded on the library pool, and its piano settings and split follow when it lands.
        Until then the layer is empty and keeps its saved Nord file for every save; a file that no longer loads is
        told when the job hands back. True when the load started, else false with the reason in `failure`. */
    bool restoreNordLayerFromXml (int layer, const juce::XmlElement& element, juce::String& failure);
    /** Message thread. The saved piano settings and split of a layer's element onto the layer's Nord engine. */
    void applySavedNordLayerSettings (int layer, const juce::XmlElement& element);
    /** Message thread. A Nord layer still loading into an otherwise empty layer: its file and entry as saved. */
    void saveLoadingNordLayerToXml (int layer, juce::XmlElement& element) const;
    /** The saved Nord program session waits in `pendingNordSession` for the restore's Nord loads (message thread);
        `restoreNordSessionOnceItsLayersLand` brings it back once none of them is under way. */
    bool nordSessionWaitsForItsLayers = false;
    /** Message thread: the saved session's container is being read on the library pool (it waits in
        `pendingNordSession` meanwhile), and the number of the newest such read. */
    bool nordSessionReading = false;
    int nordSessionReadGeneration = 0;
    /** The layers that read will build, which say that they load, and the name they show (under `namesLock`). */
    std::atomic<uint32_t> nordSessionReadLayers { 0 };
    juce::String nordSessionReadName;
    /** Raised by the newest session read once it begins to read. Replaced on the message thread, shared with the job. */
    std::shared_ptr<std::atomic<bool>> nordSessionReadBegun;
    void restoreNordSessionOnceItsLayersLand();
    /** Some layer has a restore's Nord load under way (it is the layer's newest load). */
    bool restoredNordLoadUnderWay() const;

    /** Per layer (message thread): the generation of the last timbre job queued and of the last one handed back. */
    std::array<int, numLayers> timbreJobQueued {}, timbreJobHandedBack {};
    /** Per layer: the same for SoundFont jobs (message thread), and the file, preset and shown name of the last one
        queued (under `namesLock`), which a save writes for a layer that holds nothing else while it loads. */
    std::array<int, numLayers> soundFontJobQueued {}, soundFontJobHandedBack {};
    std::array<juce::String, numLayers> soundFontLoadingPath, soundFontLoadingName;
    std::array<int, numLayers> soundFontLoadingPreset {};
    /** Per layer (message thread): a rebuild at a new rate is on its way for the load of `soundFontRebuildGeneration`;
        a newer load or a clear of the layer numbers the layer on, which ends it. */
    std::array<bool, numLayers> soundFontRebuildUnderWay {};
    std::array<int, numLayers> soundFontRebuildGeneration {};
    /** Per layer: raised by the last SoundFont job queued once it begins to read its file. Replaced on the message
        thread, shared with the job. */
    std::array<std::shared_ptr<std::atomic<bool>>, numLayers> soundFontReadBegun;
    /** `engineSampleRate` as the SoundFont jobs share it: each builds its player at the rate of the moment it reads
        the file. Written with `engineSampleRate`; any thread reads it. */
    std::shared_ptr<std::atomic<double>> preparedRateForLoads = std::make_shared<std::atomic<double>> (44100.0);

    //==============================================================================
    // Loading by label and the demo set (engine/content/VedizurLabelLoading.cpp). Message thread.

    /** The restore's entry: loads the label now when the catalogue is ready, otherwise queues it for the scan's end
        (a later request for the layer replaces it). */
    void requestLayerLoad (int layer, const juce::String& label, const juce::String& library);
    /** The installed Nord piano file (".npno" in the Nord search folders, at most 400, three folders deep) that
        best fits the text by its keyword score; an empty text asks for the default grand. An empty file when there
        is none. Message thread (reads file headers through their cache). */
    juce::File findBestNordPianoForQuery (const juce::String& query) const;
    /** Every installed Nord piano file, best fit to the text first (the first is `findBestNordPianoForQuery`), at
        most `maximum`. Message thread. */
    juce::Array<juce::File> rankNordPianosForQuery (const juce::String& query, int maximum) const;
    /** The same ranking on any thread (it reads only the Nord folders and the files' headers), of the files whose
        headers were read while `keepGoing` said yes. */
    static juce::Array<juce::File> rankInstalledNordPianos (const juce::String& query, int maximum,
                                                            const std::function<bool()>& keepGoing);
    /** Any thread. The keyword score of one Nord piano: `q` the normalised query, `n` the lower-cased piano name,
        the header's piano type code and its size rank (4 "XL" … 1 "Sml", 0 none). */
    static int scoreNordPianoCandidate (const juce::String& q, const juce::String& n, int pianoType, int sizeRank);
    /** A demo set was asked for and not yet applied or dropped. */
    bool showroomPending = false;
    /** Per layer: the load generation of a demo-set load and the send and compression (below zero: none) it gets
        again once it has committed. */
    std::array<int, numLayers> showroomLoadGeneration {};
    std::array<float, numLayers> showroomSend {}, showroomCompression {};
    /** Called by the timbre commit after its tone steps. */
    void applyShowroomAfterCommit (int layer, int generation);
    /** A label naming an old sampled piano (not a "__" label) loads the best Nord piano instead; true when that load
        started. A piano that then does not load gives way to the catalogue's timbre of the label (in `library`). */
    bool redirectLegacyPianoLabel (int layer, const juce::String& label, const juce::String& library);
    /** `loadLayerByLabel` from the catalogue alone, without the redirect to a Nord piano. */
    bool loadLayerByLabelFromCatalogue (int layer, const juce::String& label, const juce::String& library);

    //==============================================================================
    /** Asks the host to open the pad editor for a layer 0..13, with the layer's display label. */
    void requestOpenPadEditor (int layer);

    /** The engine's timbre audition (null when a test installed another stage). */
    belvarion::engine::TimbreAudition* timbreAudition() noexcept;

    //==============================================================================
    // Nord layers and the Nord program session (engine/content/VedizurNord*.cpp, engine/state/VedizurNordSession.cpp).
    // Message thread unless said otherwise.

    /** Installs a fully built Nord instance into a layer while the audio runs: empties the layer of every other
        kind of content, swaps the instance pointer under suspension and the callback lock, names the layer and
        hands the replaced instance to `retireNordInstance`. False, touching nothing, for a layer outside 0..13 or
        a null instance. An empty category means "PIANOS"; `resetParameters` also returns the layer's tone and
        filter parameters to their defaults. */
    bool commitNordLayerInstance (int layer, std::unique_ptr<belvarion::nord::NordLayerInstance> instance,
                                  const juce::String& path, const juce::String& subpath, const juce::String& timbreName,
                                  const juce::String& libraryName, const juce::String& categoryName, bool resetParameters);
    /** Message thread, or the thread that prepares the engine. Takes an instance no thread can reach any more:
        its last output goes to the layer's declick tail (layer 0..13 only) and it is deleted later on the message
        thread (at once when there is no message loop). */
    void retireNordInstance (std::unique_ptr<belvarion::nord::NordLayerInstance> instance, int layer);
    /** Call before a layer receives content that is not part of the Nord program session: when the session owns
        the layer, it ends and its other layers are emptied (the layer itself is left to the caller). */
    void teardownOwnedNordProgramIfReplacing (int layer);

    /** Starts loading a Nord piano or sample file, Stage 4 program or preset, or a bundle entry (`subPath`: entry
        path, optionally "#PIANO=n" / "#SYNTH=n") into a layer, superseding the layer's earlier loads: the file is
        indexed, read and decoded and its engine built on the library pool, and the result is installed on the
        message thread when it lands (`finishNordLoad`); only the layer's newest load lands, and until then the
        layer plays what it had. False, with the layer untouched and the failure kept for the screen, for a layer
        outside 0..13 or a file that is not there; a file that does not load fails the same way when the job hands
        back. `whenDone`, when given, is called on the message thread once this load, still the layer's newest, has
        handed back (or could not be started on the pool after all): true when it landed. */
    bool loadNordIntoLayer (int layer, const juce::File& file, const juce::String& subPath, bool resetParameters,
                            std::function<void (bool)> whenDone = {});
    /** What an import's load does on the library pool besides walking the library, in its turn at the disk and
        before the file is read; and what it answers when it is overtaken. */
    struct NordImportSteps
    {
        /** Any thread (it runs on the pool, before the walk): the import's look at where the file lies (the stats
            of its library's root, the player's folders remembered) and the folder to walk after the library: the
            file's own folder, which the walk from its library root may not reach; none for nothing more. */
        std::function<juce::File (const juce::File&)> placeFile;
        /** Any thread (it runs on the pool): the entry of the file to load, read from the file itself, for an import
            that names none. What it chooses is the layer's entry from then on (a save while the load goes on keeps
            it) and is handed to `whenDone`. */
        std::function<juce::String (const juce::File&)> chooseEntry;
        /** Message thread: the load handed back after a newer load or a clear of the layer took its place. Nothing
            of it landed and `whenDone` is not called, but its walk of the library did happen: for the views that list
            what the library holds. */
        std::function<void()> whenOvertaken;
    };
    /** The same, the job first walking the whole Nord library again with the file's library root, as
        `refreshNordLibraryIndex` does, on the library pool rather than the calling thread: for a file the player
        just brought in, whose library may be new. `whenDone` answers also when the job cannot be started, with the
        entry that was loaded (`subPath`, or the one `steps` chose; `subPath` when the job never chose one). */
    bool loadNordIntoLayerIndexingFirst (int layer, const juce::File& file, const juce::String& subPath,
                                         bool resetParameters,
                                         std::function<void (bool landed, const juce::String& entry)> whenDone,
                                         NordImportSteps steps = {});
    /** Starts loading the best Nord piano installed into a layer, with a small room around it once it lands
        (reverb machine 0, return 0.42, send 0.06); false when no Nord piano is installed or the load cannot start. */
    bool loadFactoryNordPianoIntoLayer (int layer);

    /** What a Nord load does when it hands back besides the install: a restore's saved piano settings and split
        (the layer's saved content attributes), its saved label and path; a caller's own step. */
    struct NordLoadFollowUp
    {
        bool restoring = false;
        juce::StringPairArray savedAttributes;
        juce::String restoredLabel, restoredPath;
        /** The job walks the whole library before it reads the file, and an import's own steps. */
        bool indexLibraryFirst = false;
        NordImportSteps import;
        /** On the message thread, with the entry the layer loaded. */
        std::function<void (bool landed, const juce::String& entry)> whenDone;
        /** A bundle's load goes on from this candidate: the ones before it were read and did not install. */
        int firstBundleCandidate = 0;
    };
    /** The request of a Nord load: false when the layer or the file is refused (told, unless restoring) or no job
        can be queued. */
    bool startNordJob (int layer, const juce::File& file, const juce::String& subPath, bool resetParameters,
                       NordLoadFollowUp followUp);
    /** Message thread. Numbers a Nord load (a file's or a section's bank read) as the layer's newest, so that every
        earlier load of the layer is dropped, and keeps the file, entry and shown name it loads; the generation. */
    int queueNordLayerLoad (int layer, std::shared_ptr<std::atomic<bool>> cancel, std::shared_ptr<std::atomic<bool>> begun,
                            bool restoring, const juce::String& path, const juce::String& subpath, const juce::String& name);
    /** The hand-back of a Nord job: installs what it made ready when `generation` is still the layer's latest load,
        or keeps the failure for the screen; a stale result is dropped. */
    void finishNordLoad (int layer, int generation, const juce::File& file, bool resetParameters,
                         belvarion::engine::PreparedNordLoad& prepared, const NordLoadFollowUp& followUp);
    /** A Nord job that could not be queued: handed back at once, and told, and `whenDone` answered with false,
        when it was the layer's newest. */
    void failNordJobStart (int layer, int generation, const juce::File& file, const juce::String& told,
                           const juce::String& subPath,
                           const std::function<void (bool, const juce::String&)>& whenDone);
    /** What a load made ready into the layer, in its order, until one installs; true when one did. With
        `restLeftForPool`, a bundle's candidates that were not read are not read here: the one to go on from is
        written there (else it stays as it was) for a load of their own on the library pool. */
    bool installPreparedNordLoad (int layer, bool resetParameters, belvarion::engine::PreparedNordLoad& prepared,
                                  int* restLeftForPool = nullptr);
    /** A bundle's candidates from the `first` on, read, decoded and installed here until one loads. */
    bool loadNordBundleEntriesFrom (int layer, const juce::File& file, const juce::String& subPath, int first,
                                    bool resetParameters);
    /** The rates a Nord engine built now is made for. */
    belvarion::engine::NordLoadRates nordLoadRatesNow() const noexcept;
    /** The log line, the layer's failure text and the notice of a Nord file that did not load (an empty reason: the
        file is unreadable, or missing). */
    void reportNordLoadFailure (int layer, const juce::File& file, const juce::String& reason);
    /** A Nord job for the layer is under way and is the layer's latest load. */
    bool isNordLoading (int layer) const;
    /** That job has not begun to read yet: it waits for its turn at the disk behind other loads. */
    bool isNordLoadWaitingItsTurn (int layer) const;
    /** Per layer (message thread): the generation of the last Nord job queued and of the newest one handed back;
        the file, entry and shown name of the last one queued (under `namesLock`), which a save writes for a layer
        that holds nothing else while it loads. */
    std::array<int, numLayers> nordJobQueued {}, nordJobHandedBack {};
    std::array<juce::String, numLayers> nordLoadingPath, nordLoadingSubpath, nordLoadingName;
    /** Per layer (message thread): the last Nord job queued is a restore's. */
    std::array<bool, numLayers> nordJobRestoring {};
    /** Per layer: raised by the last Nord job queued once it begins to read. Replaced on the message thread, shared
        with the job. */
    std::array<std::shared_ptr<std::atomic<bool>>, numLayers> nordReadBegun;
    /** A queued Nord job, or a walk of its own, will fill the library index (message thread). */
    bool nordLibraryIndexQueued = false;
    /** Message thread, while `installPreparedNordLoad` runs: the banks that load's reading half could not decode.
        The program and section builds take them as failed without reading them again on this thread. */
    const belvarion::engine::FailedNordBanks* nordBanksFailedOnPool = nullptr;
    /** Raised by that walk once it begins to walk. Replaced on the message thread, shared with the job. */
    std::shared_ptr<std::atomic<bool>> nordLibraryIndexBegun;
    /** Message thread: what waits for the library's index, run when the walk that fills it lands. */
    std::vector<std::function<void (bool indexed)>> nordIndexWaiters;
    /** Per layer (message thread): the generation of the last request that waits for the index and the session epoch
        it was made in. Once another program came, it lands nothing: the layer no longer loads. */
    std::array<int, numLayers> nordIndexWaitGeneration {};
    std::array<uint32_t, numLayers> nordIndexWaitEpoch {};
    /** Message thread. Queues a walk of the whole Nord library on the library pool, taking its turn at the disk as
        every library load does, and marks it queued; false when no job can be queued. */
    bool startNordLibraryIndexWalk();
    /** Message thread. The walk that fills the index has ended (`indexed` false: it could not walk). A walk of a
        `freshLibrary` (a file the player just brought in) starts the firmware-wave load again even when the library
        was indexed before. Then runs what waited for it, with whether the library is indexed. */
    void finishNordLibraryIndexWalk (bool indexed, bool freshLibrary);
    /** Message thread. Something that needs the library's index before anything indexed it in this run: numbered as
        the newest Nord load of `layer` (which says that it loads, with `name`; a save meanwhile keeps `path` and
        `subpath` for a layer that holds nothing else), it waits for the walk already queued, or a walk queued here,
        and `then` runs when the index lands, with whether it did and the wait's generation. A newer load or a clear
        of the layer, another program, a restore or the engine's end make it stale: `then` never runs. False, with
        nothing changed, when no walk can be queued. */
    bool queueBehindNordLibraryIndex (int layer, const juce::String& path, const juce::String& subpath,
                                      const juce::String& name, std::function<void (bool indexed, int generation)> then);
    /** Message thread. A sound select that needs the library's list before the library was indexed: waits on the
        section's layer (or `startLayer` without a session) for the index, and `select` runs then; true when it
        waits. */
    bool selectOnceNordLibraryIndexed (int startLayer, int kind, int index, std::function<void()> select);
    /** The same for bytes held in memory; `name` gives the extension that identifies them. */
    bool loadNordFromMemoryIntoLayer (int layer, const void* data, size_t size, const juce::String& name,
                                      bool resetParameters);
    /** One Nord file's bytes into a layer: a piano or sample file, a section preset, one section layer picked by
        the selector of `subPath`, or a whole program spread over free layers as the session. `path` is the file
        or bundle the bytes came from (empty for memory only). True when at least one layer received content. */
    bool loadNordBytesIntoLayerInternal (int layer, const void* data, size_t size, const juce::String& name,
                                         const juce::String& path, const juce::String& subPath, bool resetParameters);
    /** The whole-program step of `loadNordBytesIntoLayerInternal` for an already parsed program: builds the new
        session and replaces the old one only when at least one section layer loaded. */
    bool loadNordProgramSessionIntoLayers (int layer, const belvarion::nord::NordStage4Program& program,
                                           const juce::String& path, const juce::String& subPath, bool resetParameters);
    /** A sample file's stored tone preset onto the layer's Nord instance and its host filter parameters. */
    void applyStandaloneNsmpStyToLayer (int layer, const belvarion::nord::NsmpStyPreset& preset);
    /** Rescans the Nord folders (and `extraFolder` when it is a folder) into the resolver, then starts the
        firmware-wave load. The calling thread waits for the whole walk, so it is never the window's: what the
        engine needs the index for waits for `startNordLibraryIndexWalk` instead. */
    void refreshNordLibraryIndex (const juce::File& extraFolder = {});
    /** Indexes the sound sources that lie beside a program folder. */
    void indexCompanionSourcesFor (const juce::File& folder);
    /** Starts loading the synth's firmware waves from the newest Stage 4 update file on a thread of its own
        (once per update file and run); the destructor stops and joins it. */
    void loadNordFirmwareWaves();

    /** Message thread. Builds one section layer of the live session (kind 0 organ 0..1, 1 piano 0..1, 2 synth
        0..2) on `layer` from the session's program and adopts the layer into the session. A piano or sample bank
        that is not in memory is read on the library pool, and a sound the library must choose before anything
        indexed it waits for the library's walk there: the layer is the section's at once and loads
        (`isNordLoading`), plays what it had meanwhile, and the section is built when the bank lands; `whenLanded`
        then hears whether it was (it is not called for a build done here, nor for a read made stale by a newer load
        or a clear of the layer, a new program, a restore or the engine's end). True when built here or reading;
        false, with nothing changed, when it cannot be built. */
    bool materializeNordSessionSubLayer (int layer, int kind, int index, std::function<void (bool)> whenLanded = {});

    enum class NordSubLayerBuild { refused, built, reading };
    /** Message thread. The build of `materializeNordSessionSubLayer`, with the bank a read brought (null for a
        first try); a read it starts takes `whenLanded`. */
    NordSubLayerBuild buildNordSessionSubLayer (int layer, int kind, int index,
                                                const belvarion::engine::nordsection::HandedSectionBank* handed,
                                                std::function<void (bool)>& whenLanded);
    /** Message thread. Reads the bank `load.unread` names on the library pool for the section layer (one file at a
        time, as every library load), numbered as the layer's newest load; false, with the layer as it was, when no
        job can be queued. */
    bool startNordSectionBankRead (int layer, int kind, int index, belvarion::engine::nordsection::SectionLoad& load,
                                   std::function<void (bool)>& whenLanded);
    /** Message thread. A section layer whose sound the library must find or choose before anything indexed it: the
        layer is the section's at once and loads, and the section is built once the index lands, as after a read. */
    bool startNordSectionIndexWait (int layer, int kind, int index, std::function<void (bool)>& whenLanded);
    /** Message thread. The hand-back of that read: builds the section when `generation` is still the layer's newest
        load and the layer still the section's; a piano that still cannot be built gives back a layer the request
        took and is told as a load that failed. */
    void finishNordSectionBankRead (int layer, int kind, int index, int generation, bool claimed,
                                    const belvarion::engine::nordsection::HandedSectionBank& bank,
                                    std::function<void (bool)>& whenLanded);
    /** Message thread. The section slot no longer maps to `layer`, which leaves the owned layers unless another
        slot maps it. */
    void giveBackNordSectionLayer (int layer, int slot);

    /** The organ application of a section layer: built-in organ, Nord organ word, rotary, level morph, effects,
        key zone and names. False when the built-in organ fails to load. `split` may be null. */
    bool applyNordOrganStateToLayer (int layer, const belvarion::nord::NordOrganSectionState& section, int subLayer,
                                     const juce::String& name, const belvarion::nord::NordSplitConfig* split,
                                     int transpose, int tempo);
    /** Publishes the Nord organ settings word of a section layer (exchange, then revision) and creates the
        model's player on first need. */
    void pushNordB3Settings (int layer, const belvarion::nord::NordOrganSectionState& section, int subLayer,
                             bool forceReset);
    void applyNordFxAndLevelToLayer (int layer, const belvarion::nord::NordLayerFxState& fx, int level, int octave,
                                     int transpose, int tempo);
    void applyNordFxOnlyToLayer (int layer, const belvarion::nord::NordLayerFxState& fx, int tempo);
    void syncNordAmpEqFromFxState (int layer, const belvarion::nord::NordLayerFxState& fx);
    void applyNordSynthFilterToHostParameters (int layer, const belvarion::nord::NordSynthLayerState& synthLayer);

    /** Any thread. Pure encoders of what the organ application publishes. */
    static uint64_t nordOrganSettingsWord (const belvarion::nord::NordOrganSectionState& section, int subLayer) noexcept;
    static uint64_t nordOrganLevelMorphWord (const belvarion::nord::NordOrganLayerState& organLayer) noexcept;
    /** The built-in organ's scanner mode for a section layer's vibrato (0 when its vibrato switch is off). */
    static int nordOrganScannerMode (const belvarion::nord::NordOrganSectionState& section, int subLayer) noexcept;
    /** Speed code in bits 0..6, drive 8..14, stop preset 16..18, close microphone bit 20. */
    static uint32_t nordRotaryControlWord (const belvarion::nord::NordOrganSectionState& section) noexcept;

    /** Publishes the session snapshot (with the clock fields); `nordSessionActive` is stored last, with release. */
    void publishNordSessionAtomics();
    void publishNordClockAtomics();
    /** The first layer free for a section layer from the session's base layer on (then from 0), or −1. */
    int findFreeNordSectionLayer() const;
    int resolveStandaloneNordSectionChannel (int startLayer, int kind, int index) const;
    belvarion::nord::NordLayerFxState readFallbackLayerFxState (int layer) const;
    bool isEffectiveNordSubLayerActive (int startLayer, int kind, int index) const;
    int getEffectiveNordSubLayerLevel (int startLayer, int kind, int index) const;
    bool hasActiveNordSubLayerLevelMorph (int kind, int index) const;
    juce::String getNordProgramPianoArtNameForLayer (int layer) const;
    void syncNordProgramAmpEqFromChannel (int kind, int index, int layer);
    void syncNordProgramSynthFilterFromChannel (int synth, int layer);

    /** Set while a program load, a materialisation or a session teardown rewrites the session: teardown does not
        fire and Nord level writes go to the layers' "vol". Message thread only. */
    bool nordSessionBusy = false;
    /** The resolver has been filled by a full refresh at least once. Message thread only. */
    bool nordLibraryIndexed = false;

    //==============================================================================
    // Nord program session: panel edits, sound selection, store, audition and scenes. Message thread, unless a
    // member says otherwise. Section layers are named by kind (0 organ, 1 piano, 2 synth) and index; `startLayer`
    // is the layer whose panel is open. Live edits reach the playing layers through the published words and the
    // instances' dirty flags, never by calling into an installed engine.
    // (engine/content/VedizurNordSceneSync.cpp)

    /** Turns `layer` into a default program when no session is active. */
    void ensureActiveNordProgramForLayer (int layer);

    /** Message thread. One synth-layer edit from the instrument panel: the channel's program is made active, the
        mutator changes synth layer `subLayer` (clamped to 0..2) in place, the clock words are published again, and
        the edited layer's arpeggiator, LFO and vibrato reach its running synth, if the layer it is mapped to plays
        one (the other fields are stored in the program only). */
    template <typename Mutator>
    void editNordProgramSynthLayer (int channel, int subLayer, Mutator&& mutator)
    {
        ensureActiveNordProgramForLayer (channel);
        const int sub = juce::jlimit (0, 2, subLayer);
        auto& synthLayer = nordSession.program.synth.layers[(size_t) sub];
        mutator (synthLayer);
        publishNordClockAtomics();
        pushNordSynthLayerLiveEdit (nordSession.sectionLayers[(size_t) (4 + sub)], synthLayer);
    }

    /** Message thread. Hands a synth layer's arpeggiator, LFO and vibrato to the synth running in `layer` (nothing
        for a layer outside 0..13 or without a Nord synth). */
    void pushNordSynthLayerLiveEdit (int layer, const belvarion::nord::NordSynthLayerState& synthLayer);
    /** Brings the layers in line with the active scene (materialising section layers that became active). */
    void syncActiveNordProgramSceneStates();

    // Levels, switches, organ section and program-wide settings (engine/content/VedizurNordLiveEdits.cpp,
    // VedizurNordOrganEdits.cpp).
    void setNordProgramSubLayerLevel (int startLayer, int kind, int index, int level);
    void toggleEffectiveNordSubLayer (int startLayer, int kind, int index);
    void toggleNordProgramSubLayer (int startLayer, int kind, int index);
    /** Solo from the panel: a whole section for `index` < 0. Creates no session. */
    void setNordSolo (int kind, int index);
    void setNordProgramOrganDrawbar (int startLayer, int organ, int drawbar, int value);
    void setNordProgramOrganModel (int startLayer, int organ, int model);
    void setNordProgramOrganPerc (int startLayer, int organ, bool on, bool harmonic, bool decay, bool volume);
    void setNordProgramOrganVib (int startLayer, int organ, bool on, int mode);
    void setNordProgramOrganPitchStick (int startLayer, bool on);
    /** A `drive` below 0 keeps the stored drive. */
    void setNordProgramRotary (int startLayer, bool on, bool fast, int drive);
    void setNordProgramRotaryMicClose (int startLayer, bool close);
    void setNordProgramRotaryStopMode (int startLayer, bool stop);
    void setNordProgramRotaryStopPreset (int startLayer, int preset);
    void setNordProgramScene (int startLayer, int scene);
    void setNordProgramTranspose (int startLayer, bool on, int semitones);
    void refreshNordSessionSplitsAndZones();
    void setNordProgramMasterClock (int startLayer, int bpm);
    void setNordProgramMasterClockKbdSync (int startLayer, int mode);
    void setNordProgramKbHold (int startLayer, bool on);

    // Sound selection, synth panel values, effects and section transfer (engine/content/VedizurNordSoundSelect.cpp).
    bool selectNordPianoBankModel (int startLayer, int piano, int bank, int step, int index);
    /** False, changing nothing, for the sample bank (0) on the oscillator path: it has no categories to step. */
    bool selectNordSynthSampleOrOsc (int startLayer, int synth, bool useOscillator, int oscBank, int oscStep,
                                     int sampleStep);
    void setNordProgramSynthLiveParams (int startLayer, int synth, int ampAttack, int ampDecay, int ampRelease,
                                        int oscControl, int unison, int voiceMode, int glide, int vibratoMode);
    /** Creates no session. */
    void setNordProgramLayerFx (int startLayer, int kind, int index, const belvarion::nord::NordLayerFxState& state);
    int copyNordProgramLayerToSiblings (int startLayer, int kind, int index);
    bool applyNordSectionFrom (int startLayer, int kind, const belvarion::nord::NordStage4Program& source,
                               int layerIndex, uint32_t presetHash, bool verbatim);

    /** STORE: writes the edited program back as a Stage 4 program file, crash-safely, at bank 0..7 and slot 0..63
        (larger values keep the program's own). `message` always gets the status line; the file written, or an
        empty file on failure, in which case nothing on disk or in the session changed.
        (engine/content/VedizurNordStore.cpp) */
    juce::File storeNordProgram (juce::String& message, int bank, int slot);

    /** Previews a Nord file (a bundle entry, with an optional "#PIANO=n" / "#SYNTH=n" selector) through the timbre
        audition; a file that no longer exists stops the preview. (engine/content/VedizurNordAudition.cpp) */
    void requestNordAudition (const juce::File& file, const juce::String& subPath);
    /** Audition thread. Render the preview offline into `out` at 48 kHz; touch nothing of any engine but the
        resolver (which locks itself). False when nothing was rendered or `cancel` answered true. */
    static bool renderNordAuditionBuffer (const juce::File& file, const juce::String& subPath,
                                          std::shared_ptr<belvarion::nord::NordLibraryResolver> resolver,
                                          juce::AudioBuffer<float>& out, double& sampleRate,
                                          const std::function<bool()>& cancel);
    static bool renderNordAuditionFromBytes (const void* data, size_t size, const juce::String& name,
                                             const juce::String& selector, const juce::File& file,
                                             std::shared_ptr<belvarion::nord::NordLibraryResolver> resolver,
                                             juce::AudioBuffer<float>& out, double& sampleRate,
                                             const std::function<bool()>& cancel);
    static bool renderNordAuditionPhrase (std::vector<std::unique_ptr<belvarion::nord::NordLayerInstance>>& instances,
                                          bool pianoPhrase, bool melody, bool morphSweep, juce::AudioBuffer<float>& out,
                                          double sampleRate, const std::function<bool()>& cancel);

    //==============================================================================
    // Host hooks: what the audio host hands an engine it places in a chain slot (engine/state/VedizurHostHooks.h).
    using ExternalPadBridge = belvarion::engine::ExternalPadBridge;

    /** Filled and emptied by the host on the message thread; each member says its own thread. */
    belvarion::engine::VedizurHostHooks hostHooks;


private:
    /** Failed loads not yet told on screen, at most one per layer. Under `namesLock`. */
    std::vector<belvarion::engine::LayerLoadFailure> untoldLoadFailures;
    /** The two reports above: the failure kept, the layer's failure text set. Message thread. */
    void keepLayerLoadFailure (belvarion::engine::LayerLoadFailure failure);
    std::vector<belvarion::engine::LeftOutFiles> untoldLeftOutFiles;

    /** The Nord stage renders the layers with the routing rules below. */
    friend class belvarion::engine::NordLayerStage;

    /** Where a created instance goes: the loader's finish step, on the message thread, with the engine alive. */
    using HostedFinish = std::function<void (VedizurProcessor&, std::unique_ptr<juce::AudioPluginInstance>, const juce::String&)>;
    /** Asks the host's format manager for an instance at the engine's rate and block size (at least 64); the
        result comes back on the message thread, or is deleted there when the engine is gone. Throws when there
        is no format manager. */
    void createHostedInstanceAsync (const juce::PluginDescription& description, HostedFinish finish);
    /** The failure step of each loader. */
    void failInstrumentLoad (int layer, uint64_t generation, bool userLoad, const PluginLoadCompletion& completion,
                             const juce::String& message);
    void failInsertLoad (int slot, uint64_t generation, bool restoring, const PluginLoadCompletion& completion,
                         const juce::String& message);
    /** Puts a plug-in that left an insert slot (with its cell) on the slot's retirement list; with the callback
        lock held. */
    void retireInsertWhileLocked (int slot, std::unique_ptr<juce::AudioPluginInstance> old, belvarion::engine::InsertReaderCell* oldCell,
                                  bool releaseNeeded);
    /** The insert slot's "allowed" test of a finishing load: a recorded description that is not blocked. */
    bool insertLoadAllowed (int slot);

    // The restore's steps (engine/state/VedizurStateRestore.cpp), all under `contentLock`.
    void restoreFromDocument (const juce::XmlElement& root, bool legacy);
    void restoreGlobals (const juce::XmlElement& root);
    void restoreLegacyDocument (const juce::XmlElement& root);
    void restoreInsertSlot (int slot, const juce::XmlElement& element);
    void restoreLayer (int layer, const juce::XmlElement& element, bool transposeCentred);
    /** Empties a layer outright (its instrument too); its restore is over. */
    void emptyLayerForRestore (int layer);
    /** Empties a layer, its instrument too, keeping a pending restore's saved identity. */
    void emptyLayerKeepingRestore (int layer);
    /** The layer stays pending with the element's label and content attributes. */
    void keepSavedContentPending (int layer, const juce::XmlElement& element);
    /** The request of a SoundFont load (engine/content/VedizurSoundFontLoading.cpp): a restore names its saved
        label and path (both empty for a player's choice). False when the file is refused or no job can be queued. */
    bool startSoundFontJob (int layer, const juce::File& file, int preset, bool applyToneDefaults,
                            const juce::String& restoredLabel, const juce::String& restoredPath);
    /** A SoundFont job that could not be queued: handed back at once, and told when it was the layer's newest. */
    void failSoundFontJobStart (int layer, int generation, const juce::File& file, const juce::String& told);
    /** With `zoneLock` held: a layer bound to a keyboard without a channel takes one. */
    void fillMissingListenChannels();

    void createParameters();
    void addNordPanelParameters();
    void addInsertElements (juce::XmlElement& root, bool& captureThrew);
    void addLayerElement (juce::XmlElement& root, int layer, bool& captureThrew);
    bool savedNordSessionStillWaits() const;
    /** The restore's Nord program session step: its container is read and its banks decoded on the library pool, and
        it is installed when that lands (engine/state/VedizurNordSessionRead.cpp). */
    void restoreNordSessionFromXml (const juce::XmlElement& element);
    /** Any thread. The session a saved "NORD_SESSION" element describes, its program read from its container
        (held to the rules of saved paths) unless `readContainer` is false, the saved values over it. */
    static ActiveNordProgramSession readSavedNordSession (const juce::XmlElement& element, bool readContainer = true);
    /** Message thread. The hand-back of the session's read: installs it when it is the newest and no session was
        made meanwhile. */
    void finishNordSessionRead (int generation, const juce::XmlElement& element, ActiveNordProgramSession& read);
    /** Message thread. The read session becomes the live one: its empty section layers are built, a session none of
        whose layers can be built is kept as saved (engine/state/VedizurNordStateRestore.cpp). */
    void installRestoredNordSession (const juce::XmlElement& element, ActiveNordProgramSession session);
    void captureOrganState (int layer, juce::MemoryBlock& destination) const;

    /** Brings the layer's signal chain to rest after a parameter reset; runs while suspended, under the
        callback lock. The chain's objects belong to the audio path. */
    void resetLayerSignalStateWhileSuspended (int layer);

    // The block's passes (engine/realtime/VedizurAudioBlock.cpp).
    bool countHostNotes (const juce::MidiBuffer& midi) noexcept;
    void observeHostMidi (const juce::MidiBuffer& midi, bool gsusOn, bool pedalInverted) noexcept;
    bool drainLiveMidi() noexcept;
    void probeVelocities() noexcept;
    void applyVelocityCurve() noexcept;
    void invertPedal() noexcept;
    void performFullPanic() noexcept;
    void performLayerFlushes() noexcept;
    void runReverbBus (juce::AudioBuffer<float>& buffer, int extSlot, int numSamples) noexcept;
    /** The reverb parameters' current values handed to the built-in reverb. */
    void requestReverbSettings() noexcept;
    void addReturn (juce::AudioBuffer<float>& buffer, int numSamples, float returnStart, float returnEnd) noexcept;
    bool guardNonFiniteOutput (juce::AudioBuffer<float>& buffer, int numSamples) noexcept;
    void clearLayerEffectState (int layer, bool clearFilterMemories) noexcept;
    /** Message thread, with processing suspended and the callback lock held: takes the layer's hosted instrument
        out (its names and pending restore go with it) and answers whether it was prepared; the caller releases it
        once processing resumes. */
    std::unique_ptr<juce::AudioPluginInstance> takeOutgoingInstrument (int layer, bool& wasPrepared);
    void settleReverb() noexcept;
    /** Message thread, processing suspended: the common part of `panic` and `stopForSceneChange`. */
    void stopEverythingWhileSuspended();
    /** Message thread. Fades the output out when a device plays the engine; true once it is silent. */
    bool fadeOutForSceneChange();

    // Routing and sources (engine/realtime/VedizurLayerRouting.cpp, VedizurLayerSources.cpp).
    struct HeldProjection { bool anyHeldAtEnd = false; bool pedalDownAtEnd = false; };
    HeldProjection projectHeldNotes() const noexcept;
    bool layerAccepts (int layer, const uint8_t* data, int size, bool organ) const noexcept;
    bool isLayerEffectivelyOn (int layer) const noexcept;
    int playedNoteFor (int layer, int note, bool organ) const noexcept;
    void renderSoundFontLayer (int layer, int numSamples) noexcept;
    void renderOrganLayer (int layer, int numSamples, const HeldProjection& held) noexcept;
    void renderInstrumentLayer (int layer, int numSamples, const HeldProjection& held) noexcept;

    // Layer chain (engine/realtime/VedizurLayerChain.cpp).
    void runLayerChains (juce::AudioBuffer<float>& output, int numSamples, bool anySolo) noexcept;

    // Preparation (engine/realtime/VedizurAudioPath.cpp).
    void prepareNordLanes();
    void prepareOrganLayers();
    void prepareSoundFontLayers();
    /** Message thread (engine/content/VedizurSoundFontRateReload.cpp). Builds a player like `stale`, which no
        thread plays any more, at the prepared rate on the library pool and installs it in the layer when it lands,
        unless the layer took other content meanwhile; counted among the loads in flight. */
    void rebuildSoundFontAtPreparedRate (int layer, std::shared_ptr<belvarion::engine::SoundFontLayerSource> stale);
    void finishSoundFontRebuild (int layer, int generation, std::shared_ptr<belvarion::engine::SoundFontLayerSource> stale,
                                 std::unique_ptr<belvarion::engine::SoundFontLayerSource> fresh);
    /** The layer's player could not be built at the new rate: the layer holds nothing from now on. */
    void forgetSoundFontThatCannotBeRebuilt (int layer);
    void prepareHostedPlugins();
    void prepareLayerChains();
    void releaseHostedPlugins();

    /** The firmware-wave load this engine started, joined by the destructor. */
    std::unique_ptr<belvarion::engine::NordFirmwareWaveJob> nordWaveJob;

    /** The destructor's last steps: background jobs find the engine gone, then the library pool empties. */
    void shutDownLibraryJobs();

    /** The end of a catalogue scan in self-test mode: test content for layer 0 (every layer under stress). */
    void loadSelfTestContent();

    // Helpers of the Nord session's panel edits (engine/content/VedizurNordLiveEdits.cpp, VedizurNordOrganEdits.cpp).
    /** A live level on a mapped layer: the instance's level morph stops, the gain goes to the session (anchor) or
        the layer's "vol"; then publish and notify. */
    void applyNordLiveLevelToLayer (int layer, float gain);
    /** Organ A's (0) or B's (1) mapped layer, or −1. */
    int mappedNordOrganLayer (int organ) const noexcept;
    /** A catalogue parameter of the layer's built-in organ, when it has one. */
    void setNordOrganParameter (int layer, int id, float value);
    /** Where a chosen sound is built: the section layer's mapped layer, else a free layer, else `startLayer`. */
    int nordSelectionTargetLayer (int startLayer, int kind, int index) const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (VedizurProcessor)

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VedizurProcessor)
};
