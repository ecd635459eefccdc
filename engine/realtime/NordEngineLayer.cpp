// One Nord piano or synth layer for one block, on whichever lane renders it: the block's MIDI reaches the instance
// at its positions (notes with transposition and keyboard hold, the half-pedal stages, the other pedals, wheels,
// pressure and the effect unit's morph sources), and the rendering is split at events and at clock restarts.

#include "engine/realtime/NordLayerStage.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordLayerInstance.h"

namespace belvarion::engine
{

namespace
{
    // Key 70 lies in word 1 (70 >> 6) at bit 6 (70 & 63). The word index is not checked, so
    // callers must keep keys within 0..127.
    bool nordKeyBit (const std::array<uint64_t, 2>& bits, int key) noexcept
    {
        return (bits[(size_t) (key >> 6)] >> (key & 63)) & 1u;
    }

    void nordSetKeyBit (std::array<uint64_t, 2>& bits, int key, bool on) noexcept
    {
        const uint64_t bit = uint64_t (1) << (key & 63);
        auto& word = bits[(size_t) (key >> 6)];
        word = on ? (word | bit) : (word & ~bit);
    }

    bool nordKeyBitsEmpty (const std::array<uint64_t, 2>& bits) noexcept
    {
        return bits[0] == 0 && bits[1] == 0;
    }

    /** Releases every note of `pending` on the instance and empties the set. */
    void nordReleasePending (nord::NordLayerInstance& instance, std::array<uint64_t, 2>& pending) noexcept
    {
        for (int key = 0; key < 128; ++key)
            if (nordKeyBit (pending, key))
                instance.noteOff (key);

        pending = {};
    }

    /** The half-pedal stage (0..4) after controller 64 moves from `last` to `v`. */
    int nordHalfPedalStage (int v, int last, int stage) noexcept
    {
        // These five values decide the stage whatever came before. In between, the direction of
        // travel counts: 50 reached from 10 has crossed 22 and gives 1, while 50 reached from 90
        // has fallen below 65 and gives 2.
        switch (v)
        {
            case 0: return 0;
            case 22: return 1;
            case 64: return 2;
            case 85: return 3;
            case 127: return 4;
            default: break;
        }

        if (v > last)
        {
            static constexpr int thresholds[] = { 22, 64, 85, 127 };

            // Searched from the top so that a jump over several thresholds lands on the highest
            // one: 10 to 90 passes 22, 64 and 85 and gives 3.
            for (int s = 4; s >= 1; --s)
                if (last < thresholds[s - 1] && thresholds[s - 1] <= v)
                    return s;

            return stage;
        }

        if (v < last)
        {
            // Crossing downwards: below 86 gives 3, below 65 gives 2, below 23 gives 1, reaching 0 gives 0.
            if (last > 0 && v <= 0) return 0;
            // The lowest boundary is tested first for the same reason: a fall from 100 to 10
            // crosses all three and must give 1, not 3.
            if (last >= 23 && v < 23) return 1;
            if (last >= 65 && v < 65) return 2;
            if (last >= 86 && v < 86) return 3;
        }

        return stage;
    }
}

void NordLayerStage::processNordEngineLayer (int layer, int n) noexcept
{
    const auto i = (size_t) layer;
    auto* instance = engine.layerNordInstance[i].load (std::memory_order_acquire);

    // 1.
    if (instance == nullptr)
    {
        // No note-off is handled on this path, so the count is zeroed here rather than left at its
        // last value.
        engine.activeNoteCount[i] = 0;
        return;
    }

    auto& inst = *instance;
    const bool synth = inst.getKind() == nord::NordLayerInstance::synth;
    auto* synthEngine = synth ? inst.getSynthEngine() : nullptr;

    // 2.
    if (synth)
        inst.syncHostFilterSettings (engine.sampleVoices.pool.nordFilterSettingsFor (layer));

    // 3. Voice-pool peers: only layers of the same job, so only layers this thread renders.
    const bool sessionActive = engine.nordSessionActive.load (std::memory_order_acquire);
    const uint32_t sessionMask = engine.nordSessionLayerMask.load (std::memory_order_relaxed);
    const bool owned = sessionActive && (sessionMask & (1u << layer)) != 0;
    std::array<nord::NordLayerInstance*, numLayers> peers {};
    int peerCount = 0;

    // A layer outside the session gets an empty peer list and shares its voice budget with no
    // other.
    if (owned)
    {
        const int job = nordJobOfLayer[i];

        for (int j = 0; j < numLayers; ++j)
        {
            if (j == layer || (sessionMask & (1u << j)) == 0 || ! engine.nordActive[(size_t) j].load (std::memory_order_relaxed))
                continue;

            auto* peer = engine.layerNordInstance[(size_t) j].load (std::memory_order_acquire);

            // Job -1 means no lane was planned for this layer. When dispatch() splits a group,
            // each member has a job of its own and finds no peers, which is why it first checks
            // that the shared budget cannot run out.
            if (peer != nullptr && (job == -1 || nordJobOfLayer[(size_t) j] == job))
                peers[(size_t) peerCount++] = peer;
        }
    }

    inst.setVoicePoolPeers (peers.data(), peerCount);

    // 5. Keyboard hold switched off: what it held is released now.
    const bool kbHold = engine.nordKbHold[i].load (std::memory_order_relaxed);

    // The switch is read once, so the whole block runs in one mode. The release comes before any
    // event of the block.
    if (! kbHold)
    {
        nordReleasePending (inst, kbHoldReleasePending[i]);
        kbHoldKeysDown[i] = {};
    }

    // 6–8.
    auto& buffer = engine.layerBuffer[i];
    float* left = buffer.getWritePointer (0);
    // With a mono buffer both pointers name the same channel, and both sides are added into it.
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : left;
    int rendered = 0, restartIndex = 0;
    bool sustainDown = engine.blockPedalDown;
    const bool clockFollow = nordClockBeatsPerSample > 0.0 && owned;
    const bool globalSustain = engine.gsus->get();
    auto* unit = engine.nordEffectUnits[i].get();
    auto& pedalStage = nordPedalStage[i];
    auto& sustainValue = nordSustainValue[i];
    auto& count = engine.activeNoteCount[i];

    // Global sustain overrides only what is sent. pedalStage keeps following the real pedal, so
    // its true position is back once global sustain is switched off.
    const auto sendPedal = [&] { inst.setPedalState (globalSustain ? 4 : pedalStage); };

    // prepareLayers() and clearLayer() store -1. The layer then takes over the pedal as it stands
    // at the block's start, and the store at the end of this method replaces the mark.
    if (engine.lastNordSustain[i].value.load (std::memory_order_relaxed) == -1)
    {
        sustainValue = sustainDown ? 127 : 0;
        pedalStage = sustainDown ? 4 : 0;
        sendPedal();
    }

    // Renders from `rendered` to `to` and moves the mark on. With n = 512 and events at 100, 100
    // and 300 the segments are 0-100, 100-300 and 300-512; the second event at 100 renders
    // nothing.
    const auto renderSegment = [&] (int to)
    {
        to = juce::jlimit (rendered, n, to);

        if (to <= rendered)
            return;

        if (synthEngine != nullptr)
        {
            // The phase is taken anew for each segment's first sample, so a segment after a
            // restart begins from the right beat.
            if (clockFollow)
                synthEngine->setMasterClock (phaseAt (rendered), nordClockBeatsPerSample);
            else
                synthEngine->setMasterClock (0.0, 0.0);
        }

        inst.renderAdd (left + rendered, right + rendered, to - rendered);
        rendered = to;
    };

    // A restart at or before `p` is carried out first, so an event at the same sample meets the
    // restarted clock. The restart positions must be in ascending order, as the index only moves
    // forward.
    const auto renderUpTo = [&] (int p)
    {
        if (clockFollow)
        {
            while (restartIndex < nordClockRestartCount && nordClockRestarts[(size_t) restartIndex] <= p)
            {
                renderSegment (nordClockRestarts[(size_t) restartIndex++]);

                if (synthEngine != nullptr)
                    synthEngine->masterClockReset();
            }
        }

        renderSegment (p);
    };

    const auto silenceAbruptly = [&]
    {
        // The last deltas are read while the instance still sounds; allSoundOff() must come after
        // the hand-over.
        engine.sampleVoices.pool.handOverDeclick (layer, inst.getLastDeltaLeft(), inst.getLastDeltaRight());
        inst.allSoundOff();
    };

    // 9.
    for (const auto meta : engine.midiForLayer (layer))
    {
        const auto* d = meta.data;
        const int size = meta.numBytes;

        if (! engine.layerAccepts (layer, d, size, true))
            continue;

        // A position past the block is pulled to its last sample: with n = 64, an event at 80 acts
        // at 63 and is not lost.
        renderUpTo (juce::jlimit (0, std::max (n - 1, 0), meta.samplePosition));

        if (d[0] >= 0xF0 || size < 2)
            continue;

        const int type = d[0] & 0xF0;
        const int channel = (d[0] & 0x0F) + 1;

        if (type == 0x90 && size >= 3 && d[2] > 0)
        {
            // Only note-ons are refused while the layer is off. Note-offs still pass, so keys held
            // when it was switched off can end.
            if (! engine.isLayerEffectivelyOn (layer))
                continue;

            const int note = d[1];
            const int played = engine.playedNoteFor (layer, note, true);

            // The ledger keeps the pair of key and sounding note, so the note-off finds the note
            // that was started even if the transposition has changed meanwhile.
            if (! engine.transposeLedger.recordNoteOn (layer, channel, note, played))
            {
                // A key stuck behind eight unreleased note-ons: silence the layer and ask for the full panic.
                silenceAbruptly();
                kbHoldKeysDown[i] = {};
                kbHoldReleasePending[i] = {};
                count = 0;
                engine.fullPanicPending.store (true, std::memory_order_relaxed);
                continue;
            }

            if (kbHold)
            {
                // The first key after all were let go replaces the held chord: 60 and 64, pressed
                // and released, sound on until 67 is pressed. If 60 is still down, 67 joins them.
                if (nordKeyBitsEmpty (kbHoldKeysDown[i]))
                    nordReleasePending (inst, kbHoldReleasePending[i]);

                nordSetKeyBit (kbHoldKeysDown[i], note, true);
            }

            inst.noteOn (played, (float) d[2] / 127.0f, note);
            ++count;
        }
        else if ((type == 0x80 || type == 0x90) && size >= 3)
        {
            // The limit also keeps the index into the two-word pending set in range.
            const int target = juce::jlimit (0, 127, engine.transposeLedger.translatedNoteOff (layer, channel, d[1]));

            if (kbHold)
            {
                // The two sets use different numbers: keys down are stored as received, pending
                // releases as the transposed note that sounds.
                nordSetKeyBit (kbHoldKeysDown[i], d[1], false);
                nordSetKeyBit (kbHoldReleasePending[i], target, true);
            }
            else
            {
                inst.noteOff (target);
            }

            // The count follows keys, not voices, and falls even when keyboard hold keeps the note
            // sounding. A note-off without a counted note-on must not take it below zero.
            count = std::max (count - 1, 0);
        }
        else if (type == 0xE0 && size >= 3)
        {
            // Low seven bits first: data bytes 0 and 64 give 8192, the centre.
            inst.pitchWheel (d[1] | (d[2] << 7));
        }
        else if (type == 0xD0 || (type == 0xA0 && size >= 3))
        {
            // Key pressure is treated like channel pressure: its key number is ignored and the
            // latest message counts for the whole layer.
            const int value = type == 0xD0 ? d[1] : d[2];
            inst.setAftertouch (value);

            if (unit != nullptr)
                unit->setMorphAftertouch (value);
        }
        else if (type == 0xB0 && size >= 3)
        {
            const int value = d[2];

            switch (d[1])
            {
                case 1:
                    inst.setModWheel (value);
                    if (unit != nullptr) unit->setMorphWheel (value);
                    break;

                case 11:
                    engine.nordSessionControlPedal.store (value, std::memory_order_relaxed);
                    inst.setControlPedal (value);
                    if (unit != nullptr) unit->setMorphControlPedal (value);
                    break;

                case 64:
                    sustainDown = value >= 64;
                    // Needs the previous value, so sustainValue is updated only afterwards. A move
                    // from 0 to 30 gives stage 1 while sustainDown stays false.
                    pedalStage = nordHalfPedalStage (value, sustainValue, pedalStage);
                    sustainValue = value;
                    sendPedal();
                    break;

                case 66: inst.setSostenuto (value >= 64); break;
                case 67: inst.setSoftPedal (value >= 64); break;

                case 120:
                case 123:
                    pedalStage = 0;
                    sustainValue = 0;

                    if (d[1] == 120)
                        silenceAbruptly();
                    else
                        inst.allNotesOff();

                    // Without this, notes already ended would get another release at the next key
                    // press or when hold is switched off.
                    kbHoldKeysDown[i] = {};
                    kbHoldReleasePending[i] = {};
                    sendPedal();
                    count = 0;
                    sustainDown = false;
                    break;

                case 121:
                    // Notes, their count and the keyboard-hold sets are left as they are; only
                    // controller state returns to rest.
                    pedalStage = 0;
                    sustainValue = 0;
                    inst.setSostenuto (false);
                    inst.setSoftPedal (false);
                    inst.setModWheel (0);
                    inst.setAftertouch (0);
                    inst.setControlPedal (0);
                    if (unit != nullptr) unit->setMorphState ({});
                    sendPedal();
                    sustainDown = false;
                    break;

                default:
                    break;
            }
        }
    }

    // 10.
    sendPedal();
    renderUpTo (n);
    engine.lastNordSustain[i].value.store (globalSustain ? 1 : (sustainDown ? 1 : 0), std::memory_order_relaxed);
    engine.layerSounding[i] = ! inst.isQuiet();
    // The peer list is a local array, and the instances in it may be retired between blocks, so no
    // pointer may outlast this call.
    inst.setVoicePoolPeers (nullptr, 0);
}

} // namespace belvarion::engine
