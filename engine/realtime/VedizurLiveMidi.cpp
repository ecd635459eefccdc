// Live MIDI around the audio block: injection from the message thread, the live read-outs, healing of note-offs
// that never arrived, pedal-held voices, panic, voice stops, layer flushes and the hosted plug-in reset service.

#include "engine/realtime/SuspendScope.h"
#include "engine/state/VedizurProcessor.h"

namespace
{
    using belvarion::engine::LiveMidiCell;

    bool writeCell (juce::AbstractFifo& fifo, LiveMidiCell* cells, const uint8_t* bytes, int size) noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToWrite (1, start1, size1, start2, size2);

        if (size1 + size2 < 1)
            return false;

        auto& cell = cells[size1 > 0 ? start1 : start2];
        std::memcpy (cell.bytes, bytes, (size_t) size);
        cell.length = (uint8_t) size;
        fifo.finishedWrite (1);
        return true;
    }

    bool isNoteOffBytes (const uint8_t* d, int size) noexcept
    {
        return size == 3 && ((d[0] & 0xF0) == 0x80 || ((d[0] & 0xF0) == 0x90 && d[2] == 0));
    }
}

void VedizurProcessor::injectLiveMidiMessage (const juce::MidiMessage& message)
{
    const int size = message.getRawDataSize();

    if (size < 1 || size > 3)
        return;

    const auto* bytes = message.getRawData();
    bool queued = false;

    // While earlier note-offs wait in the backlog, nothing may overtake them through the queue.
    if (noteOffBacklog.getNumReady() == 0)
        queued = writeCell (liveMidiFifo, liveMidiCells.data(), bytes, size);

    if (! queued)
    {
        if (isNoteOffBytes (bytes, size))
        {
            queued = writeCell (noteOffBacklog, noteOffBacklogCells.data(), bytes, size);

            if (! queued)
                liveNoteOffsLost.fetch_add (1);
        }
        else
        {
            liveMidiDropped.fetch_add (1);
        }
    }

    // Only what will sound is shown.
    if (! queued)
        return;

    if (engineKeyState != nullptr)
        engineKeyState->observe (message);

    if (monitorKeyState != nullptr && monitorKeyState != engineKeyState)
        monitorKeyState->observe (message);

    updateLiveNordTelemetryFromMessage (message, false);
}

void VedizurProcessor::updateLiveNordTelemetryFromMessage (const juce::MidiMessage& message, bool pedalInverted) noexcept
{
    if (message.isPitchWheel())
    {
        const float bend = (float) (message.getPitchWheelValue() - 8192) / 8192.0f;
        liveNordPitchBend.store (juce::jlimit (-1.0f, 1.0f, bend), std::memory_order_relaxed);
    }
    else if (message.isController())
    {
        const int value = message.getControllerValue();

        switch (message.getControllerNumber())
        {
            case 121:
                liveNordPitchBend.store (0.0f, std::memory_order_relaxed);
                liveNordModWheel.store (0.0f, std::memory_order_relaxed);
                liveNordSustain.store (false, std::memory_order_relaxed);
                break;

            case 64:
                liveNordSustain.store ((pedalInverted ? 127 - value : value) >= 64, std::memory_order_relaxed);
                break;

            case 1:
                liveNordModWheel.store (juce::jlimit (0.0f, 1.0f, (float) value / 127.0f), std::memory_order_relaxed);
                break;

            default:
                break;
        }
    }
}

//==============================================================================
void VedizurProcessor::healLostHostNoteOffs()
{
    auto& ledger = *hostKeyLedger;
    const uint32_t rev = ledger.revision.load();

    if (rev == lastHealedRevision)
        return;

    if (juce::Time::getMillisecondCounter() - ledger.lastEventMs.load() < 250u)
        return;

    struct Record { int index; int count; };
    constexpr int maxRecords = 64;
    Record records[maxRecords];
    int recordCount = 0;
    bool overflowed = false;

    for (int i = 0; i < belvarion::HostKeyLedger::numKeys; ++i)
    {
        const auto k = (size_t) i;
        const int64_t on = ledger.noteOnCounts[k].load (std::memory_order_relaxed);
        const int64_t off = ledger.noteOffCounts[k].load (std::memory_order_relaxed);
        const int64_t missingOff = std::max<int64_t> (0, off - hostNoteOffCounts[k]);
        const int64_t missingOn = std::max<int64_t> (0, on - hostNoteOnCounts[k]);

        if (on == off && missingOff - missingOn > 0)
        {
            if (recordCount == maxRecords)
            {
                overflowed = true;
                break;
            }

            records[recordCount++] = { i, (int) std::min<int64_t> (missingOff - missingOn, 4) };
        }
    }

    // New input during the scan: a later quiet block tries again.
    if (ledger.revision.load() != rev)
        return;

    const bool pedalInverted = pedinv->get();
    auto* display = engineKeyState.get();

    for (int r = 0; r < recordCount; ++r)
    {
        const int channelIndex = records[r].index / 128;
        const int note = records[r].index % 128;
        const uint8_t bytes[3] { (uint8_t) (0x80 | channelIndex), (uint8_t) note, 0 };

        for (int c = 0; c < records[r].count; ++c)
            blockMidi.addEvent (bytes, 3, 0);

        const juce::MidiMessage message (bytes, 3);

        if (display != nullptr)
            display->observeHost (message, pedalInverted);

        updateLiveNordTelemetryFromMessage (message, pedalInverted);
    }

    const int lastSent = recordCount > 0 ? records[recordCount - 1].index : -1;

    for (int i = 0; i < belvarion::HostKeyLedger::numKeys; ++i)
    {
        const auto k = (size_t) i;
        const int64_t on = ledger.noteOnCounts[k].load (std::memory_order_relaxed);
        const int64_t off = ledger.noteOffCounts[k].load (std::memory_order_relaxed);
        const int64_t missingOff = off - hostNoteOffCounts[k];
        const int64_t missingOn = std::max<int64_t> (0, on - hostNoteOnCounts[k]);

        if (missingOff > missingOn && (on != off || (overflowed && i > lastSent)))
            continue;

        hostNoteOnCounts[k] = (int32_t) on;
        hostNoteOffCounts[k] = (int32_t) off;
    }

    if (! overflowed)
        lastHealedRevision = rev;
}

void VedizurProcessor::releasePedalHeldVoices() noexcept
{
    voices().releasePedalHeldVoices();
}

//==============================================================================
void VedizurProcessor::stopAllVoices()
{
    transposeLedger.forgetAll();
    activeNoteCount.fill (0);

    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;
        lastOrganSustain[i].value.store (-1);
        lastInstrumentSustain[i].value.store (-1);
        lastSoundFontSustain[i].value.store (-1);
        lastNordSustain[i].value.store (-1);
    }

    voices().stopAllVoices();
}

void VedizurProcessor::panic()
{
    if (audition != nullptr)
        audition->cancelNow();

    // The suspension alone keeps the block out (the device callback looks at it under the callback lock), so the
    // clearing below holds no lock the device callback would wait on with the whole graph behind it.
    const belvarion::engine::SuspendScope suspended (*this);
    stopEverythingWhileSuspended();
}

void VedizurProcessor::stopForSceneChange()
{
    if (audition != nullptr)
        audition->cancelNow();

    fadeOutForSceneChange();

    const belvarion::engine::SuspendScope suspended (*this);
    stopEverythingWhileSuspended();

    // The built-in organs take the all-notes-off into their own release, which could outlast the silence: their
    // ringing notes stop here. Every other source stops on the full MIDI panic of the first block, heard by nobody
    // while the output comes back.
    for (int l = 0; l < numLayers; ++l)
    {
        auto* organ = organProcessors[(size_t) l].get();

        if (organ == nullptr || ! solmeaOrgan[(size_t) l].load() || ! organ->isPrepared())
            continue;

        organ->setProcessingSuspended (true);
        organ->reset();
        organ->setProcessingSuspended (false);
    }

    outputFade.comeBack();
}

bool VedizurProcessor::fadeOutForSceneChange()
{
    if (isSuspended() || ! enginePrepared.load())
        return false;

    // A device plays the engine when a block began within about three blocks' time; without one nobody hears a
    // cut, and there is nothing to wait for.
    const double blockMs = outputFade.lastBlockMilliseconds();
    const double quietMs = 3.0 * blockMs + 10.0;

    if (outputFade.millisecondsSinceLastBlock() > quietMs)
        return false;

    outputFade.requestFall();

    // The fall lasts one short fade and takes at most two blocks to begin and end; the wait never outlasts a few
    // blocks more, whatever the device does meanwhile.
    const double limitMs = 4.0 * blockMs + 1000.0 * belvarion::engine::OutputFade::fadeSeconds + 20.0;
    const double start = juce::Time::getMillisecondCounterHiRes();

    while (! outputFade.isSilent())
    {
        if (outputFade.millisecondsSinceLastBlock() > quietMs || juce::Time::getMillisecondCounterHiRes() - start > limitMs)
            return false;

        juce::Thread::sleep (1);
    }

    return true;
}

void VedizurProcessor::stopEverythingWhileSuspended()
{
    stopAllVoices();
    settleReverb();

    for (int l = 0; l < numLayers; ++l)
        clearLayerEffectState (l, false);

    for (auto& plugin : insertPlugins)
    {
        if (plugin == nullptr)
            continue;

        try
        {
            plugin->reset();
        }
        catch (...)
        {
        }
    }

    fullPanicPending.store (true);
}

void VedizurProcessor::requestLayerVoiceFlush (int layer) noexcept
{
    if (layer < 0 || layer >= numLayers)
        return;

    voiceFlushRequest[(size_t) layer].value.store (true);

    if (nordSessionActive.load() && nordSessionAnchorLayer.load() == layer)
    {
        const auto mask = nordSessionLayerMask.load();

        for (int j = 0; j < numLayers; ++j)
            if ((mask & (1u << j)) != 0)
                voiceFlushRequest[(size_t) j].value.store (true);
    }
}

void VedizurProcessor::serviceHostedPluginNanResets()
{
    bool any = false;

    for (const auto& flag : instrumentNanResetPending)
        any = any || flag.load();

    for (const auto& flag : insertNanResetPending)
        any = any || flag.load();

    if (! any)
        return;

    const belvarion::engine::SuspendScope suspended (*this);
    const juce::ScopedLock callback (getCallbackLock());

    {
        const juce::ScopedLock plugins (pluginLock);

        for (int l = 0; l < numLayers; ++l)
        {
            const auto i = (size_t) l;

            if (! instrumentNanResetPending[i].exchange (false) || layers[i].instrument == nullptr)
                continue;

            try
            {
                layers[i].instrument->reset();
            }
            catch (...)
            {
            }
        }
    }

    for (int s = 0; s < numInsertSlots; ++s)
    {
        const auto i = (size_t) s;

        if (! insertNanResetPending[i].exchange (false) || insertPlugins[i] == nullptr)
            continue;

        try
        {
            insertPlugins[i]->reset();
        }
        catch (...)
        {
        }
    }
}
