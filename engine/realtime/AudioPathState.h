#pragma once

#include "dsp/RotarySpeaker.h"
#include "dsp/WorshipReverb.h"
#include "engine/realtime/ChannelThreeBandEq.h"
#include "engine/realtime/HostKeyLedger.h"
#include "engine/realtime/LayerEq.h"
#include "engine/realtime/LayerSources.h"
#include "engine/realtime/OutputFade.h"
#include "engine/realtime/PerformanceMidiSafety.h"
#include "engine/realtime/VedizurSampleVoices.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// The Nord engines stay out of this widely included header: the engine's own translation units that touch the
// players or instances include their headers (the owning pointers below are destroyed in the processor's
// destructor, where the types are complete).
namespace belvarion::nord
{
class NordLayerInstance;
class NordOrganB3;
class NordOrganPipe;
class NordOrganVox;
class NordOrganFarfisa;
template <typename Engine, int Channels> class NordOrganPlayer;
}

namespace belvarion::engine
{

/** One message of the live injection queue: up to three MIDI bytes and their count (1..3). */
struct LiveMidiCell
{
    uint8_t bytes[3] {};
    uint8_t length = 0;
};

/** A value on its own cache line. */
template <typename T>
struct alignas (64) LineAtomic
{
    std::atomic<T> value {};
};

using LinearRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

/** One layer's effect chain: compressor, low and high cut, three-band EQ, rotary speaker, delay and automatic EQ,
    with the fader state. Prepared while the engine does not process; used by the audio thread only. */
struct LayerChain
{
    juce::dsp::Compressor<float> compressor;
    LinearRamp sendRamp, compAmountRamp, delayMixRamp;

    float postFaderGain = 0.0f;
    float compressorMakeup = 1.0f;
    bool compressorEngaged = false;

    std::array<float, 2> lowCutState {}, highCutState {};

    BelvarionChannelTone::ThreeBandEq threeBandEq;
    LayerEq layerEq;
    BelvarionRotary::Speaker rotary;

    juce::AudioBuffer<float> delayBuffer;
    int delayWritePos = 0;
    bool delayActive = false;
    int delayIdleSamples = 0;

    int idleBlocks = 0;
};

/** Everything the layer engine's audio path keeps, as plain members of the engine (which derives from this record).
    Each member says which thread may touch it; "audio thread" members are also touched by preparation, release
    and the message-thread resets, which run only while no block can run. */
class AudioPathState
{
public:
    static constexpr int pathLayers = 14;
    static constexpr int pathInsertSlots = 58;
    static constexpr int liveQueueSize = 256;
    static constexpr int noteOffBacklogSize = 1024;
    static constexpr int midiReserveBytes = 262144;

    //==============================================================================
    // Block MIDI (audio thread)
    juce::MidiBuffer blockMidi, scratchMidi, layerMidiScratch, insertMidi;

    /** Live injection: single reader (the block), writers on the message thread. A note-off that finds the queue
        full goes to the backlog ring, which the block drains right after the queue; while the backlog holds
        anything, later note-offs follow it there and other messages are dropped, so order is kept. */
    juce::AbstractFifo liveMidiFifo { liveQueueSize };
    std::array<LiveMidiCell, liveQueueSize> liveMidiCells {};
    juce::AbstractFifo noteOffBacklog { noteOffBacklogSize };
    std::array<LiveMidiCell, noteOffBacklogSize> noteOffBacklogCells {};
    /** Messages the injection dropped (never note-offs while the backlog has room), and note-offs lost with both
        rings full. Written by the injecting thread, read anywhere. */
    std::atomic<uint32_t> liveMidiDropped { 0 };
    std::atomic<uint32_t> liveNoteOffsLost { 0 };

    /** Note-ons and note-offs per (channel − 1) × 128 + note as the blocks saw them from the host. Audio thread. */
    std::array<int32_t, HostKeyLedger::numKeys> hostNoteOnCounts {};
    std::array<int32_t, HostKeyLedger::numKeys> hostNoteOffCounts {};
    /** The ledger revision the last complete healing pass accounted for. Audio thread. */
    uint32_t lastHealedRevision = 0;
    /** The ledger healing compares with; set before the engine is prepared. */
    HostKeyLedger* hostKeyLedger = &HostKeyLedger::app();

    /** Audio thread. */
    bool globalSustainWasOn = false;
    bool blockPedalDown = false;

    /** Requests towards the audio thread: set with a store by any thread, taken by the block with an exchange. */
    std::atomic<bool> fullPanicPending { false };

    /** The whole output's fall and return around a scene change (see OutputFade). */
    OutputFade outputFade;

    /** Blocks whose output held a non-finite sample; never reset. Written by the audio thread, read anywhere. */
    std::atomic<uint32_t> nonFiniteBlockCount { 0 };
    /** Hosted plug-in calls that threw on the audio thread (each was silenced and queued for a reset). */
    std::atomic<uint32_t> hostedPluginFaultCount { 0 };

    BelvarionPerformanceMidiSafety::NoteTransposeLedger<14> transposeLedger;
    BelvarionPerformanceMidiSafety::PitchBendGuard pitchBendGuard;

    /** Per layer (audio thread, or the Nord lane rendering that layer). */
    std::array<int, pathLayers> activeNoteCount {};
    std::array<bool, pathLayers> layerSounding {};

    /** Live performance read-outs for the Nord panel: written by the block and by injection, read anywhere. */
    std::atomic<float> liveNordPitchBend { 0.0f };
    std::atomic<float> liveNordModWheel { 0.0f };
    std::atomic<bool> liveNordSustain { false };

    //==============================================================================
    // Reverb bus (audio thread)
    WorshipReverb reverb;
    juce::AudioBuffer<float> reverbBus;
    bool reverbBusReady = false;
    LinearRamp reverbEnableRamp, reverbReturnRamp;
    float reverbEnableGainStart = 0.0f, reverbEnableGainEnd = 0.0f;
    /** The machine the built-in reverb runs, published for the tail length. Written by the audio thread and by
        preparation, read anywhere. */
    std::atomic<int> reverbMachineInUse { 1 };

    //==============================================================================
    // Buffers (audio thread; sized by preparation for at least 8192 frames)
    std::array<juce::AudioBuffer<float>, pathLayers> layerBuffer, workerVoiceBuffer, organSendBuffer;
    juce::AudioBuffer<float> instrumentScratch, insertScratch;
    int scratchLength = 8192;

    std::array<LayerChain, pathLayers> layerChains;

    //==============================================================================
    // Meters: written by the audio thread, read (and the clip flags and peak holds reset) by the user interface.
    std::array<LineAtomic<float>, pathLayers> layerMeter;
    /** One clip flag per reader, so the console lamps and the diagnostic line never take each other's clip. */
    std::array<LineAtomic<bool>, pathLayers> layerClipForConsole;
    std::array<LineAtomic<bool>, pathLayers> layerClipForDiagnostics;
    std::array<LineAtomic<float>, pathLayers> peakHoldLeft, peakHoldRight;

    //==============================================================================
    /** Reset requests from the audio thread to the message thread (set here, taken there by exchange). */
    std::array<std::atomic<bool>, pathInsertSlots> insertNanResetPending {};
    std::array<std::atomic<bool>, pathLayers> instrumentNanResetPending {};

    //==============================================================================
    // Sources. Installed and removed on the message thread while processing is suspended and the callback lock is
    // held, so a pointer the block reads stays valid for the block.
    std::array<std::unique_ptr<SoundFontLayerSource>, pathLayers> soundFontPlayers;
    std::array<std::unique_ptr<OrganLayerSource>, pathLayers> organProcessors;
    std::array<std::unique_ptr<NordEffectUnit>, pathLayers> nordEffectUnits;
    /** The organ layer is rendered by the Nord organ emulation. Any thread reads; message thread writes. */
    std::array<std::atomic<bool>, pathLayers> nordOrganLayer {};

    /** The layer's running Nord piano or synth engine, or null. The pointer owns the instance: the message thread
        installs and retires it only by exchange while processing is suspended; the audio thread and the Nord
        lanes read it once per block. */
    std::array<std::atomic<belvarion::nord::NordLayerInstance*>, pathLayers> layerNordInstance {};

    /** The Nord organ players of a layer, created lazily on the message thread by the organ settings publisher
        (only the one matching the published model plays). Audio thread renders; the message thread creates and
        prepares them only while processing is suspended or before the layer is flagged as a Nord organ. */
    std::array<std::unique_ptr<belvarion::nord::NordOrganPlayer<belvarion::nord::NordOrganB3, 1>>, pathLayers> nordOrganB3Players;
    std::array<std::unique_ptr<belvarion::nord::NordOrganPlayer<belvarion::nord::NordOrganPipe, 2>>, pathLayers> nordOrganPipePlayers;
    std::array<std::unique_ptr<belvarion::nord::NordOrganPlayer<belvarion::nord::NordOrganVox, 1>>, pathLayers> nordOrganVoxPlayers;
    std::array<std::unique_ptr<belvarion::nord::NordOrganPlayer<belvarion::nord::NordOrganFarfisa, 1>>, pathLayers> nordOrganFarfisaPlayers;
    /** The organ settings word (nine drawbar nibbles in bits 0–35, percussion 36–39, vibrato 40–43, bass manual
        44, engine kind 45–47), exchanged by the message thread; the revision counts publications and the reset
        request asks the renderer to reset the player before its next block. */
    std::array<std::atomic<uint64_t>, pathLayers> nordOrganSettings {};
    std::array<std::atomic<int>, pathLayers> nordOrganRevision {};
    std::array<std::atomic<bool>, pathLayers> nordOrganResetRequest {};
    /** The organ follows the pitch wheel. Message thread writes; audio thread reads. */
    std::array<std::atomic<bool>, pathLayers> nordOrganPitchStick {};

    /** The engine's own sample voices (streamer, pool, worker 0 and the block's voice stage). Content loading
        reaches the pool and the streams directly, on the message thread while processing is suspended. */
    VedizurSampleVoices sampleVoices;
    std::unique_ptr<SampleVoiceStage> installedVoiceStage;
    /** The stage the block uses: an installed one (tests), else `sampleVoices`. Changed on the message thread while
        processing is suspended; read anywhere through `voices()`. */
    std::atomic<SampleVoiceStage*> voiceStage { &sampleVoices };

    SampleVoiceStage& voices() const noexcept { return *voiceStage.load (std::memory_order_acquire); }
    std::unique_ptr<NordEngineStage> nordStage;
    std::unique_ptr<AuditionStage> audition;
    std::unique_ptr<SelfTestStage> selfTest;
    /** The engine's own key display and the note monitor's; set on the message thread before processing. */
    std::shared_ptr<KeyDisplay> engineKeyState, monitorKeyState;
    /** Makes an organ processor for a layer that holds an organ or a pending organ state. Message thread. */
    std::function<std::unique_ptr<OrganLayerSource>()> organFactory;

    //==============================================================================
    // The Nord program session as the message thread publishes it; the audio thread reads each word once per use.
    std::atomic<bool> nordSessionActive { false };
    std::atomic<int> nordSessionAnchorLayer { 0 };
    std::atomic<uint32_t> nordSessionLayerMask { 0 };
    std::array<std::atomic<bool>, pathLayers> nordSectionOn {};
    std::atomic<uint32_t> nordSoloMask { 0 };
    std::array<std::atomic<float>, pathLayers> nordOwnLevel {};
    /** Speed 0/64/127 in bits 0–7, drive in 8–15, stop preset in 16–19, close-mic switch in bit 20. */
    std::atomic<uint32_t> nordSessionRotary { 0 };
    std::atomic<bool> nordSessionLevelBeforeRotary { false };
    std::array<std::atomic<int>, pathLayers> nordOrganRotaryDrive {};
    std::array<std::atomic<int>, pathLayers> nordOrganStopPreset {};
    /** Base level 0–127 in bits 0–7, signed wheel, aftertouch and control-pedal amounts in bits 8–15, 16–23 and
        24–31; the upper 32 bits are non-zero when the layer carries a level. */
    std::array<std::atomic<uint64_t>, pathLayers> nordOrganLevelWord {};
    /** Keyboard hold of the layer's Nord engine: released notes keep sounding until the next key goes down after
        every key was released. Message thread (the session) writes; the Nord lanes read. */
    std::array<std::atomic<bool>, pathLayers> nordKbHold {};
    /** The last controller 11 value the organ routing saw. */
    std::atomic<int> nordSessionControlPedal { 0 };
    /** The program's global reverb switch. */
    std::atomic<bool> nordGlobalReverb { false };
    /** The program's master clock: tempo (30–240 BPM), keyboard-sync mode 0..2 and the layers whose synths follow
        it (bit n = layer n). */
    std::atomic<int> nordClockBpm { 120 };
    std::atomic<int> nordClockSyncMode { 0 };
    std::atomic<uint32_t> nordClockLayerMask { 0 };

    //==============================================================================
    // Preparation (message thread).
    bool parallelVoices = true;
    int nordHelperCount = 0;
};

} // namespace belvarion::engine
