// The three sources the routing drives itself: SoundFont players (called per event, rendered between events),
// the built-in organ and hosted instruments (each fed a MIDI buffer of its own). Sustain is sent only when the held
// state changes; all-sound-off and all-notes-off become one clean reset per position (for a SoundFont player, so
// does a run of wheel values: only the last reaches it); notes left sounding with no key and no pedal held get a
// clean-up burst and the engine's full panic.

#include "engine/realtime/OrderedMidi.h"
#include "engine/state/VedizurProcessor.h"

#include <cmath>

namespace
{
    // An empty block (n of 0) still yields position 0 rather than -1. With n = 64, a stamp of 70
    // becomes 63 and a negative one becomes 0.
    int clampPosition (int position, int n) noexcept { return juce::jlimit (0, std::max (0, n - 1), position); }

    using belvarion::engine::OrderedMidi;

    void addBytes (OrderedMidi& out, int status, int data1, int data2, int position) noexcept
    {
        out.add (status, data1, data2, position);
    }

    /** One organ or hosted-instrument layer's pass over the block: its sustain state, its pending reset and the
        events it adds to the layer's own MIDI buffer. */
    struct RoutedPass
    {
        // The callers fill this struct by position in a braced list, so the fields down to layer
        // must keep their order; those after it start from their defaults.
        OrderedMidi& out;
        int channels;          // 3 (organ manuals) or 16 (hosted instrument)
        bool instrument;
        int numSamples;
        bool gsus;
        bool pedal;
        // Last sustain state sent: 1 held, 0 lifted, -1 when the next block has to settle it. This
        // is a copy of the layer's stored value, so the caller must store it back after the pass.
        int sent;
        // A reference to the processor's own count, so changes here last beyond the block without
        // being stored back.
        int& activeNotes;
        BelvarionPerformanceMidiSafety::NoteTransposeLedger<14>& ledger;
        int layer;

        // -1 means no reset is waiting. Otherwise the flags below collect what every request at
        // this position asked for.
        int resetPosition = -1;
        bool centreBends = false, soundOff = false, notesOff = false, keepPedal = false;

        void broadcastSustain (bool held, int position)
        {
            for (int c = 0; c < channels; ++c)
                addBytes (out, 0xB0 | c, 64, held ? 127 : 0, position);
        }

        // Requests are merged, not sent. A cut or release asked for once stays asked for, while
        // the pedal survives only if every request wants it kept. The first position stands, which
        // is right only because flushIfElsewhere runs before each event is handled.
        void requestReset (int position, bool centre, bool sound, bool notes, bool keep)
        {
            if (resetPosition < 0)
            {
                resetPosition = position;
                centreBends = centre;
                soundOff = sound;
                notesOff = notes;
                keepPedal = keep;
                return;
            }

            centreBends = centreBends || centre;
            soundOff = soundOff || sound;
            notesOff = notesOff || notes;
            keepPedal = keepPedal && keep;
        }

        // Turns the collected requests into one pass over the channels. A panic that brings 120
        // and 123 on sixteen channels thus leaves one of each per channel instead of one set per
        // incoming message.
        void flushReset()
        {
            if (resetPosition < 0)
                return;

            const int p = resetPosition;

            // Only hosted instruments get their sustain lifted here. The organ pass has already
            // sent that before each of its requests.
            if (instrument)
                broadcastSustain (false, p);

            if (centreBends)
                for (int c = 0; c < channels; ++c)
                    addBytes (out, 0xE0 | c, 0x00, 0x40, p);

            for (int c = 0; c < channels; ++c)
            {
                if (soundOff)
                    addBytes (out, 0xB0 | c, 120, 0, p);

                if (notesOff)
                    addBytes (out, 0xB0 | c, 123, 0, p);
            }

            // The pedal is read before it is overwritten: it stays down only if it was down and no
            // merged request, such as a plain 120 or 123, gave it up.
            const bool kept = keepPedal && pedal;
            activeNotes = 0;
            ledger.forgetLayer (layer);
            pedal = kept;

            if (kept || gsus)
            {
                // The hold returns one sample after the reset, so that it does not share a
                // position with the sustain-off. In a block of 64, a reset at 10 restores it at
                // 11.
                if (p + 1 < numSamples)
                {
                    broadcastSustain (true, p + 1);
                    sent = 1;
                }
                else
                {
                    // A reset on the last sample (63 of 64) leaves no room for the hold. With -1
                    // stored, the sustain check that opens the next block sends it at position 0
                    // if it is still wanted.
                    sent = -1;
                }
            }
            else
            {
                sent = 0;
            }

            resetPosition = -1;
            centreBends = soundOff = notesOff = keepPedal = false;
        }

        // Must run before an event at a new position is added, so that the waiting reset enters
        // the buffer ahead of it and cannot be merged with requests from a later position.
        void flushIfElsewhere (int position)
        {
            if (resetPosition >= 0 && resetPosition != position)
                flushReset();
        }

        /** Notes the layer holds that no key and no pedal holds any more. True when the burst was sent. */
        bool checkStuckNotes (bool anyHeldAtEnd, bool pedalDownAtEnd)
        {
            // A count above zero is normal while a key, the pedal or gsus holds the notes. Only
            // when none of them does is the count taken as notes whose release never came.
            if (anyHeldAtEnd || activeNotes <= 0 || pedalDownAtEnd || gsus)
                return false;

            // The burst goes on the last sample, after everything else in the block; an empty
            // block gives 0.
            const int p = std::max (numSamples, 1) - 1;

            // Sustain is lifted first, because a receiver may let notes ring through all-notes-off
            // while its pedal is down.
            for (int c = 0; c < channels; ++c)
                addBytes (out, 0xB0 | c, 64, 0, p);

            for (int c = 0; c < channels; ++c)
                addBytes (out, 0xE0 | c, 0x00, 0x40, p);

            for (int c = 0; c < channels; ++c)
            {
                addBytes (out, 0xB0 | c, 120, 0, p);
                addBytes (out, 0xB0 | c, 123, 0, p);
            }

            // The count must drop to zero here, otherwise the same burst would go out again in the
            // next block.
            activeNotes = 0;
            ledger.forgetLayer (layer);
            sent = 0;
            return true;
        }
    };
}

//==============================================================================
void VedizurProcessor::renderSoundFontLayer (int layer, int n) noexcept
{
    // The block is rendered in pieces: each event first renders the audio up to its own position,
    // then changes the player. Events at 10 and 30 in a block of 64 give spans of 10, 20 and 34
    // frames.
    const auto i = (size_t) layer;
    auto& player = *soundFontPlayers[i];
    auto& active = activeNoteCount[i];
    const bool gsusOn = gsus->get();
    const bool on = layers[i].on->get();

    player.selectPreset (sfPreset[i].load (std::memory_order_relaxed));

    int sent = lastSoundFontSustain[i].value.load (std::memory_order_relaxed);

    // stopAllVoices stores -1. The player is then told its pedal state either way, whereas the
    // organ and instrument passes send something only if there is a hold to restore.
    if (sent == -1)
    {
        const bool hold = gsusOn || blockPedalDown;
        player.setSustain (hold);
        sent = hold ? 1 : 0;
    }

    bool pedal = blockPedalDown;
    // Frames before this index are finished; renderAdd must continue exactly here, or audio would
    // be doubled or left out.
    int rendered = 0;
    float* left = layerBuffer[i].getWritePointer (0);
    float* right = layerBuffer[i].getWritePointer (1);

    // Keeps sent in step with the player, since every later decision to send or skip compares
    // against it.
    const auto setSustain = [&] (bool hold)
    {
        player.setSustain (hold);
        sent = hold ? 1 : 0;
    };

    // The player plays every channel of the layer on one of its own, and each wheel value, cut or release makes the
    // synthesizer walk all its voices. The full panic of PANIC and of a scene change brings those for all sixteen
    // channels at one position, and the pitch-bend guard a wheel centre of every channel for each channel's
    // controller reset: hundreds of walks in one block, more than a block of 64 frames lasts with three SoundFont
    // layers. At one position only what the run leaves behind reaches the player: the last wheel value (before
    // any sound or note comes from it), one cut covering every later cut and release, one release every later
    // release, until a note starts.
    int wheel = -1;
    // Position of the last cut or release the player received, -1 if none counts any more.
    // resetCut tells whether it was the stronger of the two, a cut.
    int resetPosition = -1;
    bool resetCut = false;

    // Passes on the waiting wheel value, if there is one, and forgets it. It has to run before any
    // render, note-on or note-off, or those would use the previous bend.
    const auto handOverWheel = [&]
    {
        if (wheel >= 0)
            player.pitchWheel (wheel);

        wheel = -1;
    };

    for (const auto meta : midiForLayer (layer))
    {
        const auto* d = meta.data;

        if (! layerAccepts (layer, d, meta.numBytes, false))
            continue;

        const int pos = clampPosition (meta.samplePosition, n);

        // A wheel value read at the previous position is handed over before the span that starts
        // there, so it still takes effect on its own sample although it was held back.
        if (pos > rendered)
        {
            handOverWheel();
            player.renderAdd (left + rendered, right + rendered, pos - rendered);
            rendered = pos;
        }

        if (d[0] >= 0xF0 || meta.numBytes < 2)
            continue;

        const int type = d[0] & 0xF0;
        const int channel = (d[0] & 0x0F) + 1;

        if (type == 0x90 && d[2] > 0)
        {
            // Only new notes are refused while the layer is off. Note-offs still pass, so notes
            // begun before it was switched off can end.
            if (! on)
                continue;

            const int played = playedNoteFor (layer, d[1], false);
            handOverWheel();

            // If the ledger does not take the note, its later note-off could not be matched to the
            // played pitch. The note is therefore not started, the player is cut and the full
            // panic is requested. The cut is recorded so that further resets at this position are
            // skipped.
            if (! transposeLedger.recordNoteOn (layer, channel, d[1], played))
            {
                player.allSoundOff();
                active = 0;
                sent = 0;
                resetPosition = pos;
                resetCut = true;
                fullPanicPending.store (true);
                continue;
            }

            player.noteOn (played, (float) d[2] / 127.0f);
            ++active;
            // A sounding note ends the cover of an earlier reset: a cut that follows at the same
            // position must reach the player again.
            resetPosition = -1;
        }
        else if (type == 0x80 || type == 0x90)
        {
            handOverWheel();
            // The ledger gives the pitch the key was started with, so a transposition changed
            // while the key is down does not leave the old note sounding.
            player.noteOff (transposeLedger.translatedNoteOff (layer, channel, d[1]));
            // Stops at zero because a note-off can arrive for a key that was never counted, for
            // instance one struck while the layer was off.
            active = std::max (0, active - 1);
        }
        else if (type == 0xE0 && meta.numBytes >= 3)
        {
            // Low seven bits come first: bytes 0x00 and 0x40 give 64 << 7 = 8192, the centre. A
            // later value at the same position simply replaces this one.
            wheel = (int) d[1] | ((int) d[2] << 7);
        }
        else if (type == 0xB0 && meta.numBytes >= 3)
        {
            switch (d[1])
            {
                case 64:
                    pedal = d[2] >= 64;

                    // While gsus is on, the combined state stays held, so pedal moves change
                    // nothing for the player but are still remembered in pedal.
                    if ((gsusOn || pedal) != (sent == 1))
                        setSustain (gsusOn || pedal);
                    break;

                case 120:
                case 123:
                {
                    const bool cut = d[1] == 120;
                    // After a 120, both a 120 and a 123 at the same position are skipped. After a
                    // 123, another 123 is skipped but a 120 still goes through, since a release
                    // does not do the work of a cut.
                    const bool covered = resetPosition == pos && (resetCut || ! cut);

                    if (! covered)
                    {
                        // The player's cut lifts its pedal; its release keeps it.
                        if (cut)
                        {
                            player.allSoundOff();
                            sent = 0;
                        }
                        else
                        {
                            player.allNotesOff();
                        }

                        resetCut = cut;
                        resetPosition = pos;
                    }

                    // The played pedal counts as lifted after either message, so only gsus can
                    // keep the hold. After a cut this puts a gsus hold back; after a release it
                    // lifts a pedal that was still down.
                    if (gsusOn != (sent == 1))
                        setSustain (gsusOn);

                    active = 0;
                    pedal = false;
                    break;
                }

                // A controller reset lifts the played pedal but not gsus. The waiting wheel value
                // is left as it is.
                case 121:
                    if (sent != (gsusOn ? 1 : 0))
                        player.setSustain (gsusOn);

                    pedal = false;
                    sent = gsusOn ? 1 : 0;
                    break;

                default:
                    break;
            }
        }
    }

    // Catches a gsus change that came without any pedal event. With no events in the block nothing
    // is rendered yet, so the new state covers all of it.
    if ((gsusOn || pedal) != (sent == 1))
        setSustain (gsusOn || pedal);

    handOverWheel();

    if (n > rendered)
        player.renderAdd (left + rendered, right + rendered, n - rendered);

    lastSoundFontSustain[i].value.store (sent, std::memory_order_relaxed);
    layerSounding[i] = ! player.isQuiet();
}

//==============================================================================
void VedizurProcessor::renderOrganLayer (int layer, int n, const HeldProjection& held) noexcept
{
    const auto i = (size_t) layer;
    auto& organ = *organProcessors[i];
    auto* unit = nordEffectUnits[i].get();
    const bool gsusOn = gsus->get();
    const bool ignoresSustain = organIgnoresSustain[i].load (std::memory_order_relaxed);

    // The scratch is shared with the other organ and instrument layers, so what the previous layer
    // left must go before anything is added.
    layerMidiScratch.clear();
    OrderedMidi scratch (layerMidiScratch);
    // An organ that ignores sustain starts with its pedal up and keeps it up, but gsus still holds
    // its notes.
    RoutedPass pass { scratch, 3, false, n, gsusOn, blockPedalDown && ! ignoresSustain,
                      lastOrganSustain[i].value.load (std::memory_order_relaxed), activeNoteCount[i],
                      transposeLedger, layer };

    if ((pass.pedal || gsusOn) != (pass.sent == 1))
    {
        pass.broadcastSustain (pass.pedal || gsusOn, 0);
        pass.sent = (pass.pedal || gsusOn) ? 1 : 0;
    }

    for (const auto meta : midiForLayer (layer))
    {
        if (! layerAccepts (layer, meta.data, meta.numBytes, true))
            continue;

        const int pos = clampPosition (meta.samplePosition, n);
        pass.flushIfElsewhere (pos);

        if (meta.data[0] >= 0xF0 || meta.numBytes > 3 || meta.numBytes < 2)
        {
            scratch.add (meta.data, meta.numBytes, pos);
            continue;
        }

        // The organ plays channels 1–3 as its manuals; anything above goes to the first.
        uint8_t b[3] { meta.data[0], meta.data[1], meta.numBytes > 2 ? meta.data[2] : (uint8_t) 0 };

        // Folding comes before the ledger channel is worked out, so a note-on and its note-off use
        // the same entry: status 0x95 becomes 0x90 and 0x85 becomes 0x80.
        if ((b[0] & 0x0F) >= 3)
            b[0] = (uint8_t) (b[0] & 0xF0);

        const int type = b[0] & 0xF0;
        const int channel = (b[0] & 0x0F) + 1;

        if (type == 0x90 && b[2] > 0)
        {
            if (! isLayerEffectivelyOn (layer))
                continue;

            const int played = playedNoteFor (layer, b[1], true);

            if (! transposeLedger.recordNoteOn (layer, channel, b[1], played))
            {
                // flushReset lifts sustain only for hosted instruments, so the organ's must be
                // lifted here. The request keeps the pedal, and a hold that is still wanted comes
                // back one sample after the reset.
                pass.broadcastSustain (false, pos);
                pass.requestReset (pos, true, true, true, true);
                fullPanicPending.store (true);
                continue;
            }

            b[1] = (uint8_t) played;
            ++pass.activeNotes;
            scratch.add (b, meta.numBytes, pos);
        }
        else if (type == 0x80 || type == 0x90)
        {
            b[1] = (uint8_t) transposeLedger.translatedNoteOff (layer, channel, b[1]);
            pass.activeNotes = std::max (0, pass.activeNotes - 1);
            scratch.add (b, meta.numBytes, pos);
        }
        else if (type == 0xD0 || type == 0xA0)
        {
            // Channel pressure carries its amount in the second byte, polyphonic pressure in the
            // third, after the note number.
            if (unit != nullptr)
                unit->setMorphAftertouch (type == 0xD0 ? b[1] : b[2]);

            scratch.add (b, meta.numBytes, pos);
        }
        else if (type == 0xB0 && meta.numBytes == 3)
        {
            switch (b[1])
            {
                case 1:
                    if (unit != nullptr)
                        unit->setMorphWheel (b[2]);

                    scratch.add (b, 3, pos);
                    break;

                case 11:
                    nordSessionControlPedal.store (b[2], std::memory_order_relaxed);

                    if (unit != nullptr)
                        unit->setMorphControlPedal (b[2]);

                    scratch.add (b, 3, pos);
                    break;

                case 64:
                    // The three manuals get the combined state as 0 or 127, not the received
                    // value. With gsus on, lifting the pedal therefore still sends 127.
                    pass.pedal = ! ignoresSustain && b[2] >= 64;
                    pass.broadcastSustain (pass.pedal || gsusOn, pos);
                    pass.sent = gsusOn ? 1 : (pass.pedal ? 1 : 0);
                    break;

                case 120:
                case 123:
                    pass.pedal = false;
                    pass.broadcastSustain (false, pos);
                    pass.requestReset (pos, false, b[1] == 120, b[1] == 123, false);
                    break;

                case 121:
                    pass.pedal = false;

                    if (unit != nullptr)
                        unit->setMorphState ({});

                    // The controller reset goes to all three manuals whichever channel it came on.
                    // The sustain state must follow it, because controller 121 also resets the
                    // pedal in a receiver and would drop a gsus hold.
                    for (int c = 0; c < 3; ++c)
                        addBytes (scratch, 0xB0 | c, 121, b[2], pos);

                    pass.broadcastSustain (gsusOn, pos);
                    pass.sent = gsusOn ? 1 : 0;
                    break;

                default:
                    scratch.add (b, 3, pos);
                    break;
            }
        }
        else
        {
            scratch.add (b, meta.numBytes, pos);
        }
    }

    // A reset from the last event position is still waiting here. It must go out before the
    // stuck-note check, which would otherwise see the old note count and add a second burst.
    pass.flushReset();

    if (pass.checkStuckNotes (held.anyHeldAtEnd, held.pedalDownAtEnd))
        fullPanicPending.store (true);

    lastOrganSustain[i].value.store (pass.sent, std::memory_order_relaxed);

    // Rotary mode (pushed on change: "Slow" 1, "Stop" 0, "Fast" 2), rotary mix and the layer's envelope.
    const int rotaryIndex = layers[i].rotMode->getIndex();

    // exchange stores the new index and returns the old one, so the parameter is written only when
    // the choice differs from the last one pushed.
    if (lastRotaryChoice[i].value.exchange (rotaryIndex) != rotaryIndex)
        organ.setParameterPlain (44, rotaryIndex == 0 ? 1.0f : (rotaryIndex == 1 ? 0.0f : 2.0f));

    organ.setParameterPlain (45, layers[i].rotAmt->get());
    organ.setChannelPerformanceEnvelopeSeconds (layers[i].attack->get(), layers[i].release->get());

    // Cleared up front because the nordStage path below does not receive this buffer and would
    // leave the previous block's send in it.
    organSendBuffer[i].clear();
    bool sounding = false;

    if (nordOrganLayer[i].load (std::memory_order_relaxed))
        sounding = nordStage != nullptr && nordStage->renderOrganLayer (layer, layerBuffer[i], layerMidiScratch, n);
    else
        sounding = organ.processBlock (layerBuffer[i], layerMidiScratch, &organSendBuffer[i]);

    layerSounding[i] = sounding;

    // A renderer that reports silence may leave old samples behind, so both buffers are emptied.
    if (! sounding)
    {
        layerBuffer[i].clear();
        organSendBuffer[i].clear();
    }
}

//==============================================================================
void VedizurProcessor::renderInstrumentLayer (int layer, int n, const HeldProjection& held) noexcept
{
    const auto i = (size_t) layer;
    auto& plugin = *layers[i].instrument;
    const bool gsusOn = gsus->get();

    layerMidiScratch.clear();
    OrderedMidi scratch (layerMidiScratch);

    // exchange takes the request and clears it in one step, so each request centres the sixteen
    // channels once, at position 0 and ahead of the block's own events.
    if (instrumentPitchResetPending[i].exchange (false))
        for (int c = 0; c < 16; ++c)
            addBytes (scratch, 0xE0 | c, 0x00, 0x40, 0);

    RoutedPass pass { scratch, 16, true, n, gsusOn, blockPedalDown,
                      lastInstrumentSustain[i].value.load (std::memory_order_relaxed), activeNoteCount[i],
                      transposeLedger, layer };

    if ((pass.pedal || gsusOn) != (pass.sent == 1))
    {
        pass.broadcastSustain (pass.pedal || gsusOn, 0);
        pass.sent = (pass.pedal || gsusOn) ? 1 : 0;
    }

    for (const auto meta : midiForLayer (layer))
    {
        const auto* d = meta.data;

        if (! layerAccepts (layer, d, meta.numBytes, false))
            continue;

        const int pos = clampPosition (meta.samplePosition, n);
        pass.flushIfElsewhere (pos);

        // Messages of other lengths, such as program changes and channel pressure with two bytes,
        // pass through unchanged on their own channel.
        if (d[0] >= 0xF0 || meta.numBytes != 3)
        {
            scratch.add (d, meta.numBytes, pos);
            continue;
        }

        const int type = d[0] & 0xF0;
        const int channel = (d[0] & 0x0F) + 1;

        if (type == 0xB0 && (d[1] == 120 || d[1] == 123))
        {
            // Nothing is sent yet and the pedal flag is left alone: flushReset lifts sustain,
            // clears the flag and restores a gsus hold.
            pass.requestReset (pos, false, d[1] == 120, d[1] == 123, false);
        }
        else if (type == 0x90 && d[2] > 0)
        {
            // An instrument layer that is off still gets its notes; its fader keeps it silent.
            const int played = playedNoteFor (layer, d[1], false);

            if (! transposeLedger.recordNoteOn (layer, channel, d[1], played))
            {
                pass.requestReset (pos, true, true, true, true);
                fullPanicPending.store (true);
                continue;
            }

            addBytes (scratch, d[0], played, d[2], pos);
            ++pass.activeNotes;
        }
        else if (type == 0x80 || type == 0x90)
        {
            addBytes (scratch, d[0], transposeLedger.translatedNoteOff (layer, channel, d[1]), d[2], pos);
            pass.activeNotes = std::max (0, pass.activeNotes - 1);
        }
        else if (type == 0xB0 && d[1] == 121)
        {
            pass.pedal = false;

            for (int c = 0; c < 16; ++c)
                addBytes (scratch, 0xB0 | c, 121, d[2], pos);

            pass.broadcastSustain (gsusOn, pos);
            pass.sent = gsusOn ? 1 : 0;
        }
        else if (type == 0xB0 && d[1] == 64)
        {
            // A pedal on any channel holds or lifts all sixteen, so one pedal state is enough for
            // the whole layer.
            pass.pedal = d[2] >= 64;
            pass.broadcastSustain (pass.pedal || gsusOn, pos);
            pass.sent = gsusOn ? 1 : (pass.pedal ? 1 : 0);
        }
        else
        {
            scratch.add (d, 3, pos);
        }
    }

    pass.flushReset();

    if (pass.checkStuckNotes (held.anyHeldAtEnd, held.pedalDownAtEnd))
        fullPanicPending.store (true);

    lastInstrumentSustain[i].value.store (pass.sent, std::memory_order_relaxed);

    // Render into the scratch, as wide as the plug-in needs.
    const int inputs = plugin.getTotalNumInputChannels();
    const int outputs = plugin.getTotalNumOutputChannels();
    // At least two channels, because the check and the copy below read channels 0 and 1. Four
    // inputs and two outputs give four channels, as processBlock uses one buffer for both. The
    // last argument keeps the existing memory when it is large enough.
    instrumentScratch.setSize (std::max ({ inputs, outputs, 2 }), n, false, false, true);
    // setSize does not clear old samples here. Clearing also sets the flag that hasBeenCleared
    // reads below, which drops once the buffer is opened for writing.
    instrumentScratch.clear();
    bool faulted = false;

    // This method is noexcept, so an exception leaving the plug-in would end the process. It is
    // counted and handled as a fault instead.
    try
    {
        plugin.processBlock (instrumentScratch, layerMidiScratch);
    }
    catch (...)
    {
        faulted = true;
        hostedPluginFaultCount.fetch_add (1);
    }

    if (! faulted && n > 0 && ! instrumentScratch.hasBeenCleared())
    {
        // One NaN or infinity makes the whole sum non-finite, so a single test per channel
        // replaces one per sample. Summing in double keeps large but finite floats from
        // overflowing.
        const auto sum = [this, n] (int channel)
        {
            double s = 0.0;
            const auto* x = instrumentScratch.getReadPointer (channel);

            for (int k = 0; k < n; ++k)
                s += x[k];

            return s;
        };

        faulted = ! std::isfinite (sum (0)) || ! std::isfinite (sum (1));
    }

    // The block becomes silence and the plug-in is only flagged; serviceHostedPluginNanResets
    // calls its reset later, with processing suspended.
    if (faulted)
    {
        instrumentScratch.clear();
        instrumentNanResetPending[i].store (true);
    }

    if (instrumentScratch.hasBeenCleared())
    {
        layerBuffer[i].clear();
    }
    else
    {
        layerBuffer[i].copyFrom (0, 0, instrumentScratch, 0, 0, n);
        // A plug-in with a single output is heard on both sides: its channel 0 is copied to the
        // right as well.
        layerBuffer[i].copyFrom (1, 0, instrumentScratch, outputs >= 2 ? 1 : 0, 0, n);
    }

    // Set even for a silent or faulted block, unlike the other two sources, which report whether
    // they sound.
    layerSounding[i] = true;
}
