// renderVoices: the frame of the layers' block (held-note projection, buffers, Nord lanes, one source per layer, the
// sample voices, then every layer's chain and mix), and the routing rules the sources share.

#include "engine/state/VedizurProcessor.h"

// The steps depend on their order: sources and sample voices must have written the layer buffers
// and layerSounding before runLayerChains reads them.
void VedizurProcessor::renderVoices (juce::AudioBuffer<float>& output)
{
    const int n = output.getNumSamples();

    // 1–4.
    const auto held = projectHeldNotes();
    const bool anySolo = hasAnyLoadedSolo();
    // Starts from false each block, so a layer counts as sounding only if something marks it again
    // during this block.
    layerSounding.fill (false);

    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;

        // The last setSize argument reuses the existing memory when it is large enough, avoiding
        // an allocation on the audio thread. clear also sets the flag by which mixInto recognises
        // a silent buffer.
        for (auto* b : { &layerBuffer[i], &workerVoiceBuffer[i], &organSendBuffer[i] })
        {
            b->setSize (2, n, false, false, true);
            b->clear();
        }
    }

    // 5–6. The Nord master clock, then the lanes start their layers.
    if (nordStage != nullptr)
    {
        // Advanced once per block, before the lanes are dispatched and before runLayerChains asks
        // for each layer's effect clock.
        nordStage->advanceMasterClock (n);
        nordStage->dispatch (n);
    }

    // 7. One source per layer; the first matching kind plays.
    for (int l = 0; l < numLayers; ++l)
    {
        const auto i = (size_t) l;

        // A held layer's source is being changed on the message thread: not a field of it is read here.
        if ((heldThisBlock & (1u << l)) != 0 || (nordStage != nullptr && nordStage->isInLane (l)))
            continue;

        // The kind alone decides the branch: a layer marked as SoundFont but without a player
        // stays silent with a note count of 0 and does not fall through to another source.
        if (soundFont[i].load (std::memory_order_relaxed))
        {
            if (soundFontPlayers[i] != nullptr)
                renderSoundFontLayer (l, n);
            else
                activeNoteCount[i] = 0;
        }
        else if (nordActive[i].load (std::memory_order_relaxed))
        {
            if (nordStage != nullptr)
                nordStage->processLayer (l, n);
            else
                activeNoteCount[i] = 0;
        }
        else if (solmeaOrgan[i].load (std::memory_order_relaxed))
        {
            if (organProcessors[i] != nullptr && organProcessors[i]->isPrepared())
                renderOrganLayer (l, n, held);
            else
                activeNoteCount[i] = 0;
        }
        else if (layers[i].instrument != nullptr && instrumentPrepared[i].load (std::memory_order_relaxed))
        {
            renderInstrumentLayer (l, n, held);
        }
        else
        {
            // With no playable source, what was remembered for an instrument is dropped, so it
            // cannot carry over to the next one. The -1 lies outside the controller range of 0 to
            // 127.
            activeNoteCount[i] = 0;
            transposeLedger.forgetLayer (l);
            lastInstrumentSustain[i].value.store (-1, std::memory_order_relaxed);
            instrumentPitchResetPending[i].store (false, std::memory_order_relaxed);
        }
    }

    // 8.
    if (nordStage != nullptr)
        nordStage->finish();

    // 9. Sample voices (and the key bookkeeping every source relies on).
    belvarion::engine::SampleVoiceBlock voiceBlock;
    voiceBlock.midi = &blockMidi;
    voiceBlock.numSamples = n;
    voiceBlock.layerBuffers = &layerBuffer;
    voiceBlock.workerBuffers = &workerVoiceBuffer;
    voiceBlock.layerSounding = &layerSounding;
    voiceBlock.globalSustain = gsus->get();
    voices().render (voiceBlock);

    // 10.
    runLayerChains (output, n, anySolo);
}

//==============================================================================
VedizurProcessor::HeldProjection VedizurProcessor::projectHeldNotes() const noexcept
{
    // Only whether anything is still held at the end matters; the counts themselves are projected in place.
    const auto& start = voices().heldNoteCounts();
    // A copy, so the projection can play this block's events ahead of time without changing the
    // live counts.
    std::array<std::array<uint8_t, 16>, 128> counts = start;
    bool pedal = blockPedalDown;

    for (const auto meta : blockMidi)
    {
        const auto* d = meta.data;

        // Skips system messages and those under three bytes, since the code below reads d[1] and
        // d[2].
        if (meta.numBytes < 3 || d[0] < 0x80 || d[0] >= 0xF0)
            continue;

        const int type = d[0] & 0xF0;
        const auto c = (size_t) (d[0] & 0x0F);

        // A note-on with velocity 0 fails this test and is counted as a key-up in the next branch.
        if (type == 0x90 && d[2] > 0 && d[1] <= 127)
        {
            auto& count = counts[d[1]][c];
            // Stops at 255 because a uint8_t would wrap to 0 and lose the held note; the key-up
            // branch likewise stops at 0, so a stray key-up does not become 255.
            count = (uint8_t) std::min (255, count + 1);
        }
        else if ((type == 0x80 || type == 0x90) && d[1] <= 127)
        {
            auto& count = counts[d[1]][c];
            count = (uint8_t) std::max (0, count - 1);
        }
        else if (type == 0xB0)
        {
            // The pedal is one state for all channels. Controller 121 lifts it but leaves the keys
            // held, while 120 and 123 also clear the counts of every channel, not just the
            // message's own.
            if (d[1] == 64)
                pedal = d[2] >= 64;
            else if (d[1] == 121)
                pedal = false;
            else if (d[1] == 120 || d[1] == 123)
            {
                for (auto& note : counts)
                    note.fill (0);

                pedal = false;
            }
        }
    }

    HeldProjection result;
    result.pedalDownAtEnd = pedal;

    // A key held at the start and released within the block ends at 0 and does not count as held.
    for (const auto& note : counts)
        for (auto count : note)
            result.anyHeldAtEnd = result.anyHeldAtEnd || count > 0;

    return result;
}

// Decides whether a message reaches a layer, by its channel setting and key range. System messages
// pass unfiltered.
bool VedizurProcessor::layerAccepts (int layer, const uint8_t* d, int size, bool organ) const noexcept
{
    if (size < 1)
        return false;

    if (d[0] >= 0xF0)
        return true;

    const auto i = (size_t) layer;
    // 0 listens to every channel and 1 to 16 to a single one: a setting of 3 accepts status 0x92,
    // whose channel bits are 2.
    const int listen = midiCh[i].load (std::memory_order_relaxed);
    const bool channelOk = listen == 0 || listen == (d[0] & 0x0F) + 1;

    switch (d[0] & 0xF0)
    {
        // The key range includes both ends and applies to key-ups as well as key-downs.
        case 0x80:
        case 0x90:
            return channelOk && size >= 3
                && d[1] >= noteLo[i].load (std::memory_order_relaxed)
                && d[1] <= noteHi[i].load (std::memory_order_relaxed);

        case 0xA0:
        case 0xE0:
            return channelOk;

        // Channel pressure is filtered by channel only for the organ; other sources take it from
        // any channel.
        case 0xD0:
            return organ ? channelOk : true;

        case 0xB0:
            // Pedal, sound-off, reset and notes-off ignore the layer's channel, in line with
            // projectHeldNotes, which also keeps a single pedal state for all channels.
            if (size >= 2 && (d[1] == 64 || d[1] == 120 || d[1] == 121 || d[1] == 123))
                return true;

            return channelOk;

        default:
            return true;
    }
}

// In a session a layer needs the anchor switched on, its own section on, and either an empty solo
// mask or its own bit in it. Mute is not considered, unlike in computeLayerPostFaderTargetGainRT.
bool VedizurProcessor::isLayerEffectivelyOn (int layer) const noexcept
{
    if (nordSessionActive.load (std::memory_order_acquire)
        && (nordSessionLayerMask.load (std::memory_order_relaxed) & (1u << layer)) != 0)
    {
        const int anchor = juce::jlimit (0, numLayers - 1, nordSessionAnchorLayer.load (std::memory_order_relaxed));
        const auto solo = nordSoloMask.load (std::memory_order_relaxed);

        return layers[(size_t) anchor].on->get()
            && nordSectionOn[(size_t) layer].load (std::memory_order_relaxed)
            && (solo == 0 || (solo & (1u << layer)) != 0);
    }

    return layers[(size_t) layer].on->get();
}

// An organ layer in a session borrows the anchor's transposition but keeps its own octave.
int VedizurProcessor::playedNoteFor (int layer, int note, bool organ) const noexcept
{
    int transposeLayer = layer;

    if (organ && nordSessionActive.load (std::memory_order_acquire)
        && (nordSessionLayerMask.load (std::memory_order_relaxed) & (1u << layer)) != 0)
        transposeLayer = juce::jlimit (0, numLayers - 1, nordSessionAnchorLayer.load (std::memory_order_relaxed));

    // Note 60 with layer transposition 2, global transposition -1 and one octave up plays 73.
    // Clamping can bring several keys onto 0 or 127, so the key cannot be worked back from the
    // played note.
    const int shift = layers[(size_t) transposeLayer].transp->get() + gtransp->get()
                    + 12 * layers[(size_t) layer].oct->get();

    return juce::jlimit (0, 127, note + shift);
}
