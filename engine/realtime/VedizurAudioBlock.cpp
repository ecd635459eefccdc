// The layer engine's block: MIDI conditioning (host notes counted, injected MIDI, lost note-off healing, velocity
// curve, pedal inversion, panic, layer flushes, pitch-bend guard), the layers, the reverb bus, the global inserts,
// the audition, the output guards and the fade of a scene change, in this order.

#include "engine/state/VedizurProcessor.h"

#include <cmath>
#include <cstring>

namespace
{
    constexpr float runawayCeiling = 24.0f;

    bool isNonFinite (float x) noexcept
    {
        uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return (bits & 0x7f800000u) == 0x7f800000u;
    }

    bool anyNonFinite (const float* data, int n) noexcept
    {
        bool found = false;

        for (int i = 0; i < n; ++i)
            found |= isNonFinite (data[i]);

        return found;
    }
}

void VedizurProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();

    // The layers whose own content changes now are left alone in this whole block (helpers included).
    const auto holds = layerGate.blockBegins();
    heldThisBlock = holds.whole;
    chainHeldThisBlock = holds.chain;
    struct BlockEnd
    {
        VedizurProcessor& engine;
        ~BlockEnd()
        {
            engine.heldThisBlock = engine.chainHeldThisBlock = 0;
            engine.layerGate.blockEnds();
        }
    } const blockEnd { *this };

    // 1. A suspended engine only clears its output; MIDI and requests wait for the next processed block.
    if (isSuspended())
    {
        buffer.clear();
        return;
    }

    outputFade.blockBegins (n, engineSampleRate);

    // What the sample voices read of the layers, as it stands at this block.
    refreshSampleVoiceSettings (heldThisBlock);

    // 2–3. Host notes, then the self-test's own notes (not counted).
    const bool hostNoteTraffic = countHostNotes (midi);
    juce::int64 selfTestStart = 0;
    const bool selfTestOn = selfTest != nullptr && selfTest->isOn();

    if (selfTestOn)
    {
        selfTestStart = juce::Time::getHighResolutionTicks();
        selfTest->tick (midi, n);
    }

    // 4.
    if (! buffer.hasBeenCleared())
        buffer.clear();

    // 5. Sustain holds.
    blockPedalDown = voices().isSustainPedalDown();
    const bool gsusOn = gsus->get();

    if (! blockPedalDown && ! gsusOn)
        voices().releasePedalHeldVoices();

    globalSustainWasOn = gsusOn;

    // 6. The block's own copy of the host MIDI; events at or beyond n are not rendered.
    blockMidi.clear();

    for (const auto meta : midi)
        if (meta.samplePosition >= 0 && meta.samplePosition < n)
            blockMidi.addEvent (meta.data, meta.numBytes, meta.samplePosition);

    // 7. Key displays and live read-outs see every host event, before any rewriting.
    const bool pedalInverted = pedinv->get();
    observeHostMidi (midi, gsusOn, pedalInverted);

    // 8–9. Injected MIDI, then healing when the block was quiet.
    const bool injectionWasEmpty = drainLiveMidi();

    if (! hostNoteTraffic && injectionWasEmpty)
        healLostHostNoteOffs();

    // 10–15.
    probeVelocities();
    applyVelocityCurve();
    invertPedal();
    performFullPanic();
    performLayerFlushes();

    pitchBendGuard.process (blockMidi, scratchMidi, gsusOn, blockPedalDown ? 1 : 0);
    blockMidi.swapWith (scratchMidi);
    rememberWhatHeldLayersMiss();

    // 16. The engine produces no MIDI.
    voices().beginBlock();
    midi.clear();

    // 17–18. Reverb bus and the "rvbon" fade of the layer sends.
    const int extSlot = externalReverbSlot.load (std::memory_order_relaxed);
    reverbBusReady = true;
    reverbBus.setSize (2, n, false, false, true);
    reverbBus.clear();

    const float enableTarget = rvbon->get() ? 1.0f : 0.0f;

    if (! juce::approximatelyEqual (enableTarget, reverbEnableRamp.getTargetValue()))
        reverbEnableRamp.setTargetValue (enableTarget);

    reverbEnableGainStart = reverbEnableRamp.getCurrentValue();
    reverbEnableRamp.skip (n);
    reverbEnableGainEnd = reverbEnableRamp.getCurrentValue();

    // 19–20.
    renderVoices (buffer);
    voices().noteIdleIfNoVoiceActive();

    // 21–23.
    runReverbBus (buffer, extSlot, n);

    // 24.
    if (audition != nullptr)
        audition->renderAdd (buffer, engineSampleRate);

    // 25–26.
    if (! guardNonFiniteOutput (buffer, n) && buffer.getNumChannels() > 0 && ! buffer.hasBeenCleared())
    {
        float peak = 0.0f;

        for (int ch = 0; ch < std::min (2, buffer.getNumChannels()); ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, n));

        if (peak > runawayCeiling)
            buffer.applyGain (0, n, runawayCeiling / peak);
    }

    // Around a scene change the output falls to silence, stays there while everything stops, and comes back.
    outputFade.apply (buffer, n);

    // 27.
    if (selfTestOn)
        selfTest->account (buffer, selfTestStart);
}

//==============================================================================
bool VedizurProcessor::countHostNotes (const juce::MidiBuffer& midi) noexcept
{
    bool traffic = false;

    for (const auto meta : midi)
    {
        const auto* d = meta.data;

        if (meta.numBytes != 3 || d[0] < 0x80 || d[0] > 0x9F || d[1] > 127)
            continue;

        const int index = (d[0] & 0x0F) * 128 + d[1];

        if ((d[0] & 0xF0) == 0x90 && d[2] > 0)
            ++hostNoteOnCounts[(size_t) index];
        else
            ++hostNoteOffCounts[(size_t) index];

        traffic = true;
    }

    return traffic;
}

void VedizurProcessor::observeHostMidi (const juce::MidiBuffer& midi, bool gsusOn, bool pedalInverted) noexcept
{
    auto* display = engineKeyState.get();

    if (display != nullptr)
        display->applySustainLatch (gsusOn);

    for (const auto meta : midi)
    {
        // Only channel messages concern the displays; longer ones would make the message allocate.
        if (meta.numBytes < 1 || meta.numBytes > 3)
            continue;

        const juce::MidiMessage message (meta.data, meta.numBytes);

        if (display != nullptr)
            display->observeHost (message, pedalInverted);

        updateLiveNordTelemetryFromMessage (message, pedalInverted);
    }
}

bool VedizurProcessor::drainLiveMidi() noexcept
{
    // The backlog is counted before the queue: whatever sits in the backlog is older than anything the queue got
    // after this count, so reading the queue first and then the counted backlog keeps the players' order.
    const int backlogReady = noteOffBacklog.getNumReady();
    const int queueReady = liveMidiFifo.getNumReady();

    const auto drain = [this] (juce::AbstractFifo& fifo, const belvarion::engine::LiveMidiCell* cells, int count)
    {
        if (count <= 0)
            return;

        int start1, size1, start2, size2;
        fifo.prepareToRead (count, start1, size1, start2, size2);

        for (int i = 0; i < size1; ++i)
        {
            const auto& cell = cells[start1 + i];

            if (cell.length > 0)
                blockMidi.addEvent (cell.bytes, cell.length, 0);
        }

        for (int i = 0; i < size2; ++i)
        {
            const auto& cell = cells[start2 + i];

            if (cell.length > 0)
                blockMidi.addEvent (cell.bytes, cell.length, 0);
        }

        fifo.finishedRead (size1 + size2);
    };

    drain (liveMidiFifo, liveMidiCells.data(), queueReady);
    drain (noteOffBacklog, noteOffBacklogCells.data(), backlogReady);
    return queueReady == 0 && backlogReady == 0;
}

void VedizurProcessor::probeVelocities() noexcept
{
    if (! velocityPanelOpen.load (std::memory_order_relaxed))
        return;

    for (const auto meta : blockMidi)
    {
        const auto* d = meta.data;

        if (meta.numBytes == 3 && (d[0] & 0xF0) == 0x90 && d[2] > 0)
        {
            const auto probe = lastNoteOnVelocity.load (std::memory_order_relaxed);
            lastNoteOnVelocity.store ((((probe >> 8) + 1) << 8) | d[2], std::memory_order_relaxed);
        }
    }
}

void VedizurProcessor::applyVelocityCurve() noexcept
{
    const bool custom = velcustomon->get();
    const int index = velcurve->getIndex();

    if (! custom && index == 2)
        return;

    scratchMidi.clear();

    for (const auto meta : blockMidi)
    {
        const auto* d = meta.data;

        if (meta.numBytes == 3 && (d[0] & 0xF0) == 0x90 && d[2] > 0)
        {
            const int v = d[2];
            const int shaped = custom ? (int) velCustomTable[(size_t) (v & 0x7F)].load (std::memory_order_relaxed)
                                      : belvarion::velocity::builtInResponse (index, v);
            const uint8_t bytes[3] { d[0], d[1], (uint8_t) juce::jlimit (0, 127, shaped) };
            scratchMidi.addEvent (bytes, 3, meta.samplePosition);
        }
        else
        {
            scratchMidi.addEvent (d, meta.numBytes, meta.samplePosition);
        }
    }

    blockMidi.swapWith (scratchMidi);
}

void VedizurProcessor::invertPedal() noexcept
{
    if (! pedinv->get())
        return;

    scratchMidi.clear();

    for (const auto meta : blockMidi)
    {
        const auto* d = meta.data;

        if (meta.numBytes == 3 && (d[0] & 0xF0) == 0xB0 && d[1] == 64)
        {
            const uint8_t bytes[3] { d[0], 64, (uint8_t) (127 - std::min<int> (d[2], 127)) };
            scratchMidi.addEvent (bytes, 3, meta.samplePosition);
        }
        else
        {
            scratchMidi.addEvent (d, meta.numBytes, meta.samplePosition);
        }
    }

    blockMidi.swapWith (scratchMidi);
}

void VedizurProcessor::performFullPanic() noexcept
{
    // The panic reaches every layer in one block: while a layer is held out it waits (a block or two) for the
    // first block that holds none.
    if (heldThisBlock != 0 || ! fullPanicPending.exchange (false))
        return;

    pitchBendGuard.reset (false);
    BelvarionPerformanceMidiSafety::appendFullPanic (blockMidi, 0);
    transposeLedger.forgetAll();
    activeNoteCount.fill (0);

    // What the layers held out meanwhile missed is ended by the panic as much as what they played.
    for (auto& missed : missedKeys)
    {
        missed.up.fill (0);
        missed.down.fill (0);
        missed.pedal = false;
    }

    layersWithMissedKeys = 0;

    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;
        lastOrganSustain[i].value.store (-1, std::memory_order_relaxed);
        lastInstrumentSustain[i].value.store (-1, std::memory_order_relaxed);
        lastSoundFontSustain[i].value.store (-1, std::memory_order_relaxed);
        lastNordSustain[i].value.store (-1, std::memory_order_relaxed);
        instrumentPitchResetPending[i].store (false, std::memory_order_relaxed);
    }
}

void VedizurProcessor::catchUpLayersBackFromHold() noexcept
{
    layerEventCount = 0;

    for (int l = 0; l < numLayers; ++l)
    {
        const auto bit = 1u << l;
        const auto i = (size_t) l;

        if ((effectResetMissedLayers & bit) != 0 && (chainHeldThisBlock & bit) == 0)
        {
            clearLayerEffectState (l, true);
            effectResetMissedLayers &= ~bit;
        }

        if ((heldThisBlock & bit) != 0)
            continue;

        // The clear or commit that held the layer left these voices to the block: they go into their release here,
        // still reading the zones that wait on the retirement list (after a commit, held keys sound again).
        const bool restart = voiceRestartRequest[i].value.exchange (false);

        if (voiceReleaseRequest[i].value.exchange (false) || restart)
            releaseLayerVoices (l, restart);

        // Then what the player's keys and pedal did meanwhile (after the restart, so a key pressed during the hold
        // starts once).
        if ((layersWithMissedKeys & bit) != 0 && giveMissedKeys (l))
            layersWithMissedKeys &= ~bit;
    }
}

bool VedizurProcessor::giveMissedKeys (int layer) noexcept
{
    auto& missed = missedKeys[(size_t) layer];

    const auto add = [this, layer] (int status, int data1, int data2)
    {
        layerEvents[(size_t) layerEventCount++] = { { (uint8_t) status, (uint8_t) data1, (uint8_t) data2 }, (int8_t) layer };
    };

    // The pedal first: a key let go under it stays held as it does on every other layer.
    if (missed.pedal)
    {
        if (layerEventCount >= maxLayerEvents)
            return false;

        add (0xB0, 64, blockPedalDown ? 127 : 0);
        missed.pedal = false;
    }

    for (int w = 0; w < 32; ++w)
    {
        auto& up = missed.up[(size_t) w];
        auto& down = missed.down[(size_t) w];

        while ((up | down) != 0)
        {
            const int b = __builtin_ctzll (up | down);
            const uint64_t mask = 1ull << b;
            const bool wentUp = (up & mask) != 0, isDown = (down & mask) != 0;

            if (layerEventCount + (wentUp ? 1 : 0) + (isDown ? 1 : 0) > maxLayerEvents)
                return false;

            const int index = w * 64 + b;
            const int channel = index / 128, note = index % 128;

            // The old note ends, then the key's last press sounds: the order the player played them in.
            if (wentUp)
                add (0x80 | channel, note, 0);

            if (isDown)
            {
                const int velocity = missed.velocity[(size_t) index];
                add (0x90 | channel, note, velocity);
                sampleVoices.pool.startVoiceForHeldKey (layer, note, velocity, channel + 1);
            }

            up &= ~mask;
            down &= ~mask;
        }
    }

    return true;
}

void VedizurProcessor::releaseLayerVoices (int layer, bool restartHeldKeys) noexcept
{
    auto& pool = sampleVoices.pool;
    int restartCount = 0;

    for (auto& v : pool.voices)
    {
        if (! v.active || v.layer != layer)
            continue;

        if (restartHeldKeys && ! v.released && ! v.pedalHeld && v.note >= 0 && v.note <= 127
            && restartCount < (int) heldKeyRestarts.size())
        {
            const uint16_t mask = pool.noteChannelMask[v.note];

            if (mask != 0)
            {
                const bool ownChannel = v.channel >= 1 && v.channel <= 16 && (mask & (1u << (v.channel - 1))) != 0;
                int lowest = 0;

                for (int c = 0; c < 16 && lowest == 0; ++c)
                    if ((mask & (1u << c)) != 0)
                        lowest = c + 1;

                heldKeyRestarts[(size_t) restartCount++] = { v.note, v.velocity, ownChannel ? v.channel : lowest, v.noteSerial };
            }
        }

        v.pedalHeld = false;
        releaseVoice (v);
    }

    for (int r = 0; r < restartCount; ++r)
    {
        const auto& k = heldKeyRestarts[(size_t) r];
        startVoiceForLayer (layer, k.note, k.velocity, k.channel, k.noteId);
    }
}

void VedizurProcessor::rememberWhatHeldLayersMiss() noexcept
{
    const uint32_t watched = heldThisBlock | layersWithMissedKeys;

    if (watched == 0)
        return;

    for (const auto meta : blockMidi)
    {
        const auto* d = meta.data;

        if (meta.numBytes != 3 || d[0] < 0x80 || d[0] >= 0xC0 || d[1] > 127)
            continue;

        const int type = d[0] & 0xF0;
        const bool keyDown = type == 0x90 && d[2] > 0;
        const bool keyUp = type == 0x80 || (type == 0x90 && d[2] == 0);
        const bool reset = type == 0xB0 && (d[1] == 120 || d[1] == 123);
        const bool pedal = type == 0xB0 && (d[1] == 64 || d[1] == 121);

        if (! keyDown && ! keyUp && ! reset && ! pedal)
            continue;

        const int index = (d[0] & 0x0F) * 128 + d[1];
        const auto word = (size_t) (index / 64);
        const uint64_t mask = 1ull << (index % 64);

        for (int l = 0; l < numLayers; ++l)
        {
            const auto bit = 1u << l;

            if ((watched & bit) == 0 || ! layerAccepts (l, d, 3, false))
                continue;

            auto& missed = missedKeys[(size_t) l];
            const bool held = (heldThisBlock & bit) != 0;

            if (reset)
            {
                // What the reset would have ended: the layer's flush does it in its first block back, and no key's
                // earlier moves matter after it.
                if (held)
                    voiceFlushRequest[(size_t) l].value.store (true, std::memory_order_relaxed);

                missed.up.fill (0);
                missed.down.fill (0);
                continue;
            }

            if (! held)
            {
                // A layer back but not yet caught up got this key live: what it missed of the key is behind it.
                if (! pedal)
                {
                    missed.up[word] &= ~mask;
                    missed.down[word] &= ~mask;
                }

                continue;
            }

            if (pedal)
            {
                missed.pedal = true;
            }
            else if (keyUp)
            {
                missed.up[word] |= mask;
                missed.down[word] &= ~mask;
            }
            else
            {
                missed.down[word] |= mask;
                missed.velocity[(size_t) index] = d[2];
            }

            layersWithMissedKeys |= bit;
        }
    }
}

void VedizurProcessor::performLayerFlushes() noexcept
{
    catchUpLayersBackFromHold();

    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;

        // A held layer's flush waits for the layer's first block back.
        if ((heldThisBlock & (1u << l)) != 0 || ! voiceFlushRequest[i].value.exchange (false))
            continue;

        lastOrganSustain[i].value.store (-1, std::memory_order_relaxed);
        lastInstrumentSustain[i].value.store (-1, std::memory_order_relaxed);
        lastSoundFontSustain[i].value.store (-1, std::memory_order_relaxed);
        lastNordSustain[i].value.store (-1, std::memory_order_relaxed);

        if (soundFont[i].load (std::memory_order_relaxed) && soundFontPlayers[i] != nullptr)
            soundFontPlayers[i]->allNotesOff();

        if (nordActive[i].load (std::memory_order_relaxed) && nordStage != nullptr)
            nordStage->allNotesOff (l);

        voices().flushLayer (l);
    }
}

//==============================================================================
void VedizurProcessor::requestReverbSettings() noexcept
{
    reverb.requestedMachine = juce::jlimit (0, 11, rvbpreset->getIndex());
    reverb.requestedDecay = rvbdecay->get();
    reverb.requestedPreDelay = rvbpredelay->get();
    reverb.requestedTone = rvbtone->get();
    reverb.requestedMod = rvbmod->get();
    reverb.requestedHold = rvbhold->get();
}

//==============================================================================
void VedizurProcessor::addReturn (juce::AudioBuffer<float>& buffer, int n, float returnStart, float returnEnd) noexcept
{
    const int channels = std::min (2, buffer.getNumChannels());

    for (int c = 0; c < channels; ++c)
    {
        const auto* bus = reverbBus.getReadPointer (c);

        if (std::abs (returnEnd - returnStart) > 0.000001f)
        {
            buffer.addFromWithRamp (c, 0, bus, n, returnStart, returnEnd);
        }
        else if (! reverbBus.hasBeenCleared())
        {
            if (buffer.hasBeenCleared())
                juce::FloatVectorOperations::copyWithMultiply (buffer.getWritePointer (c), bus, returnEnd, n);
            else
                buffer.addFrom (c, 0, bus, n, returnEnd);
        }
    }
}

void VedizurProcessor::runReverbBus (juce::AudioBuffer<float>& buffer, int extSlot, int n) noexcept
{
    // 21. Return ramp (0.72 when not finite).
    const float requestedReturn = rvbreturn->get();
    const float returnTarget = std::isfinite (requestedReturn) ? juce::jlimit (0.0f, 1.0f, requestedReturn) : 0.72f;

    if (! juce::approximatelyEqual (returnTarget, reverbReturnRamp.getTargetValue()))
        reverbReturnRamp.setTargetValue (returnTarget);

    const float returnStart = reverbReturnRamp.getCurrentValue();
    reverbReturnRamp.skip (n);
    const float returnEnd = reverbReturnRamp.getCurrentValue();

    // 22. The built-in reverb serves the bus unless a global insert plays the reverb role.
    if (extSlot == -1)
    {
        requestReverbSettings();
        reverb.process (reverbBus);
        reverbMachineInUse.store (reverb.getCurrentMachine(), std::memory_order_relaxed);

        if (reverb.active)
            addReturn (buffer, n, returnStart, returnEnd);
    }

    // 23. Global inserts 0 then 1; the external reverb slot works on the bus as a send effect.
    for (int slot = 0; slot < 2; ++slot)
    {
        const auto s = (size_t) slot;
        auto* plugin = insertPlugins[s].get();

        if (plugin == nullptr || ! insertPrepared[s].load (std::memory_order_relaxed)
            || insertBypass[s].load (std::memory_order_relaxed))
            continue;

        if (slot == extSlot)
        {
            if (! processInsertPlugin (*plugin, reverbBus, blockMidi))
                insertNanResetPending[s].store (true);

            addReturn (buffer, n, returnStart, returnEnd);
        }
        else if (! processInsertPlugin (*plugin, buffer, blockMidi))
        {
            insertNanResetPending[s].store (true);
        }
    }
}

//==============================================================================
void VedizurProcessor::settleReverb() noexcept
{
    reverb.clearSignalState();
    reverb.cancelPendingMachineChange();
    reverbBus.clear();
}

void VedizurProcessor::clearLayerEffectState (int layer, bool fullReset) noexcept
{
    auto& chain = layerChains[(size_t) layer];

    chain.delayBuffer.clear();
    chain.delayWritePos = 0;
    chain.delayActive = false;
    chain.delayIdleSamples = 0;
    chain.compressor.reset();

    if (fullReset)
    {
        chain.lowCutState = {};
        chain.highCutState = {};
        chain.compressorEngaged = false;
        chain.compressorMakeup = 1.0f;
    }

    chain.layerEq.prepare (engineSampleRate, engineMaximumBlock);
    chain.threeBandEq.reset();

    if (auto* unit = nordEffectUnits[(size_t) layer].get())
        unit->reset();

    // The speaker's rest state: same rate and size as prepared, so nothing is reallocated.
    chain.rotary.prepare (engineSampleRate, engineMaximumBlock);
}

bool VedizurProcessor::guardNonFiniteOutput (juce::AudioBuffer<float>& buffer, int n) noexcept
{
    if (buffer.getNumChannels() < 1 || buffer.hasBeenCleared())
        return false;

    bool found = anyNonFinite (buffer.getReadPointer (0), n);

    if (! found && buffer.getNumChannels() > 1)
        found = anyNonFinite (buffer.getReadPointer (1), n);

    if (! found)
        return false;

    nonFiniteBlockCount.fetch_add (1);
    buffer.clear();

    for (int l = 0; l < numLayers; ++l)
    {
        if ((chainHeldThisBlock & (1u << l)) != 0)
            effectResetMissedLayers |= 1u << l;
        else
            clearLayerEffectState (l, true);
    }

    settleReverb();

    for (auto& flag : insertNanResetPending)
        flag.store (true);

    return true;
}
