#pragma once

#include "engine/realtime/SampleVoiceTypes.h"

#include <array>
#include <atomic>
#include <cstdint>

/** The layer engine's one pool of 616 sample voices and the bookkeeping of held keys: what a note-on and a
    note-off do to the voices, how a voice starts for a layer (zone, transposition, pitch, level, envelope,
    filter, disk stream), which voice is taken when the pool or a layer is full, and how a voice is released,
    silenced without a click or freed once it has become inaudible.

    Design aims:
    - Fixed tables only: no allocation, lock or system call on any path; each operation is at most a few linear
      passes over the 616 voices or the 616 held-key records.
    - The voice choice is one pass that collects every candidate at once, so a note-on costs the same with an
      empty pool as with a full one.
    - "Does a held key still hold this voice?" is asked for every voice in every block; per-note and per-channel
      counts of the held-key records and each voice's record index answer it without scanning the records.

    Threads: everything is audio thread only (the block calls it between its events), except `heldNoteSet`
    (atomic bits read by the user interface), the counters `voiceStartEpoch`, `steals` and `streamMisses`
    (atomics read elsewhere) and `pendingDeclick` (written by whoever replaces a Nord engine instance). During a
    split render, render worker 0 runs `liberarVozInaudivel` and `endVoice` for the voices assigned to it; they
    only read the shared tables. `prepare` and the settings refresh before content loading run on the message
    thread with processing suspended. */
class SampleVoicePool
{
public:
    static constexpr int numVoices = 616;
    static constexpr int numKeyRecords = 616;
    static constexpr int numLayers = 14;
    static constexpr int layerZeroVoiceCap = 96;
    static constexpr int layerVoiceCap = 40;

    /** Voice i uses stream i of `streamer`. */
    explicit SampleVoicePool (SampleStreamer& streamer);

    /** Message thread, processing suspended. Frees every voice (no declick hand-over), sets the envelopes' rate,
        and clears the held keys, the pedal, the masks, the counts and `heldNoteSet`. */
    void prepare (double sampleRate);

    //==============================================================================
    // What the pool reads of the engine: refreshed by the engine (see SampleLayerSettings).
    std::array<SampleLayerSettings, numLayers> layers;
    int globalTranspose = 0;     // "gtransp", rounded
    bool globalSustain = false;  // "gsus" on
    double sampleRate = 44100.0;

    //==============================================================================
    // Audio thread

    /** Block start: voices started from now on are new for the voice choice. */
    void beginBlock() noexcept { blockStartVoiceSerial = voiceStartSerial; }

    void noteOn (int channel, int note, int velocity) noexcept;
    void noteOff (int channel, int note) noexcept;

    /** Starts at most one voice for the key on one layer (also called by content loading for held keys). */
    void startVoiceForLayer (int layer, int note, int velocity, int channel, uint64_t noteSerial) noexcept;

    /** Starts at most one voice for a key that is held now on one layer, as the key's latest press would have
        (a layer that was held out of the blocks when it came). False when no held key has that note and channel. */
    bool startVoiceForHeldKey (int layer, int note, int velocity, int channel) noexcept;

    void releaseVoice (SampleVoice& voice) noexcept;
    void silenceVoiceWithoutClick (SampleVoice& voice) noexcept;

    /** Frees a voice that became silent while its envelope still runs; true when it released it. */
    bool liberarVozInaudivel (SampleVoice& voice, const float* left, const float* right, int first, int last,
                              int frameCount) noexcept;

    /** Releases every voice that only a sustain hold, or a lost key-up, keeps sounding. */
    void releasePedalHeldVoices() noexcept;

    /** All notes off or all sound off: pedal up, every held key forgotten, every voice silenced (its last
        output handed to the layer's declick tail). */
    void stopAllNotes() noexcept;

    /** The sample voice stage's voice audit: releases (or pedal-holds) voices whose key no record holds. */
    void auditVoices() noexcept;

    /** Clears the held state of notes that no held-key record carries any more. */
    void reconcileHeldState() noexcept;

    BelvarionNordSample::FilterSettings nordFilterSettingsFor (int layer) const noexcept;
    void prepareNativeAntiAlias (SampleVoice& voice) noexcept;

    /** A voice ends (renderer): inactive, stream detached. */
    void endVoice (SampleVoice& voice) noexcept;

    /** The stream of voice `index`, or null when the streamer has no stream for it. */
    SampleStreamer::VoiceStream* streamFor (int index) noexcept;
    int indexOf (const SampleVoice& voice) const noexcept { return (int) (&voice - voices.data()); }

    /** True when no voice can be active (no voice started since the block frame last found the pool idle). */
    bool poolIsIdle() const noexcept { return voiceStartEpoch.load (std::memory_order_relaxed) == voiceIdleEpoch; }

    /** The block frame's idle check: when no voice is active, the pool is known idle until the next start. */
    void updateIdleEpoch() noexcept;

    bool isKeyHeld (int note, int channel) const noexcept;

    //==============================================================================
    // Laws shared with the renderer and the tests

    /** Attack (s) from the "attack" parameter: 0.003 when missing or not finite, else 0.001–2. */
    static float attackTimeFor (float attackParameter) noexcept;

    /** Release (s) for a key: 1.3636364 at key 21 falling linearly to 0.5090909 at key 108, times the "release"
        parameter (0.05–12 s, 0.55 when missing), held within 0.03–15 s. */
    static float releaseTimeFor (int key, float releaseParameter) noexcept;

    /** A layer's filter settings from its raw parameter values (NaN = missing). */
    static BelvarionNordSample::FilterSettings filterSettingsFrom (const SampleFilterParameters& p) noexcept;

    //==============================================================================
    // State (audio thread unless said otherwise)
    std::array<SampleVoice, numVoices> voices;
    std::array<KeyPressRecord, numKeyRecords> keyPressRecords;
    uint64_t noteSerialCounter = 0;
    /** Held note-ons per note and channel (index channel − 1), saturating at 255. */
    std::array<std::array<uint8_t, 16>, 128> heldNoteCounts {};
    uint16_t noteChannelMask[128] {};
    /** Bit n set while note n is held on any channel. Any thread reads; the audio thread changes it atomically. */
    std::array<std::atomic<uint32_t>, 4> heldNoteSet {};
    bool sustainPedalDown = false;
    uint64_t voiceStartSerial = 0;
    uint64_t blockStartVoiceSerial = 0;
    /** Voice starts; any thread reads. */
    std::atomic<uint32_t> voiceStartEpoch { 0 };
    uint32_t voiceIdleEpoch = 0;
    /** Voices taken from a full layer; any thread reads. */
    std::atomic<uint32_t> steals { 0 };
    /** Failed stream window reads (audio thread and worker 0 add); any thread reads. */
    std::atomic<uint32_t> streamMisses { 0 };
    /** Per layer, the residue of voices cut off at once; the stage plays it into the layer and lets it decay. */
    float declickTail[numLayers][2] {};
    /** Per layer, the last output of a replaced Nord engine instance; any thread adds (`handOverDeclick`), the
        stage takes it. */
    std::array<std::array<std::atomic<float>, 2>, numLayers> pendingDeclick {};

    /** Any thread. Adds an engine's last output to the layer's pending declick residue, each side held within
        −1…1; the next block plays it out. */
    void handOverDeclick (int layer, float left, float right) noexcept;

private:
    int chooseVoice (int layer) noexcept;
    int findRecordBySerial (uint64_t serial) const noexcept;
    int fillKeyRecord (int channel, int note) noexcept;
    void freeKeyRecord (int index) noexcept;
    void clearAllKeyRecords() noexcept;
    /** No key or pedal held any more: counts, channel masks, the held-note set and every key record cleared. */
    void forgetHeldKeys() noexcept;
    void holdOrRelease (SampleVoice& voice, bool sustain) noexcept;
    void startVoice (int layer, int note, int velocity, int channel, uint64_t noteSerial, int keyRecord) noexcept;
    void detachStream (SampleVoice& voice) noexcept;
    void clearHeldNote (int note) noexcept;
    bool recordHolds (int note, int channel) const noexcept;
    bool recordWithSerialInUse (const SampleVoice& voice) const noexcept;

    SampleStreamer& streamer;
    /** Per layer, the content serial of the zones its last voice start played (see SampleZoneIndex). */
    std::array<uint32_t, numLayers> playedContentSerial {};
    /** Held-key records in use per note and channel, and per note. */
    uint16_t recordsByNoteChannel[128][16] {};
    uint16_t recordsByNote[128] {};
};
