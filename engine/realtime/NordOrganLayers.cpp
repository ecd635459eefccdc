// The Nord organ layers: the player of the published model renders the layer's keys with the sustain pedal, the
// pitch stick, all-notes-off against all-sound-off, and a 1.5-second tail after the last key, after which the
// engine is no longer run. Settings are applied once per publication, the bend only when it changes.

#include "engine/realtime/NordLayerStage.h"
#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordOrganB3.h"
#include "nord/engines/NordOrganFarfisa.h"
#include "nord/engines/NordOrganPipe.h"
#include "nord/engines/NordOrganPlayer.h"
#include "nord/engines/NordOrganVox.h"

namespace belvarion::engine
{

namespace
{
    /** What differs between the four models: settings, the held-key test, the bend table and all-notes-off. */
    struct NordTonewheelModel
    {
        using Engine = nord::NordOrganB3;

        static void apply (Engine& e, uint64_t word, const int* drawbars) { e.applySettings (word, drawbars); }

        // A key on any of the four manuals counts as held, and that keeps the tail in
        // `renderNordOrgan` from running down.
        static bool held (const Engine& e)
        {
            return e.upperManual().heldKeys + e.percussionManual().heldKeys + e.bassAManual().heldKeys
                       + e.bassBManual().heldKeys > 0;
        }

        static void bend (Engine& e, int b) { e.setPitchFactor (nord::nordWheelPitchFactor (b)); }

        // Each key is tested on all four manuals and released by one `keyUp`, so keys that are
        // already up get no call.
        static void allNotesOff (Engine& e)
        {
            for (int key = 0; key < 128; ++key)
                if (e.upperManual().keyIsDown[(size_t) key] || e.percussionManual().keyIsDown[(size_t) key]
                    || e.bassAManual().keyIsDown[(size_t) key] || e.bassBManual().keyIsDown[(size_t) key])
                    e.keyUp (key);
        }
    };

    struct NordPipeModel
    {
        using Engine = nord::NordOrganPipe;

        // This model takes the whole settings word and ignores the unpacked drawbars; the
        // parameter is there so that the shared template can call every model alike.
        static void apply (Engine& e, uint64_t word, const int*) { e.applySettings (word); }
        static bool held (const Engine& e) { return e.heldKeyCount() > 0; }
        static void bend (Engine& e, int b) { e.setPitchFactor (nord::nordWheelPitchFactor (b)); }
        static void allNotesOff (Engine& e) { e.allNotesOff(); }
    };

    struct NordVoxModel
    {
        using Engine = nord::NordOrganVox;

        static void apply (Engine& e, uint64_t word, const int* drawbars)
        {
            // Bit 40 switches the vibrato and bits 41 to 43 choose its setting. The field can hold
            // up to 7, so it is capped at 2: a stored 5 becomes 2.
            e.setVibrato (((word >> 40) & 1u) != 0, std::min ((int) ((word >> 41) & 7u), 2));
            e.setDrawbars (drawbars);
        }

        static bool held (const Engine& e) { return e.heldKeyCount() > 0; }
        static void bend (Engine& e, int b) { e.setPitchFactor (nord::nordComboPitchFactor (b)); }
        static void allNotesOff (Engine& e) { e.allNotesOff(); }
    };

    struct NordFarfisaModel
    {
        using Engine = nord::NordOrganFarfisa;

        static void apply (Engine& e, uint64_t word, const int* drawbars)
        {
            e.setVibrato (((word >> 40) & 1u) != 0, std::min ((int) ((word >> 41) & 7u), 3));
            unsigned tabs = 0;

            // Drawbars act as switches here, on from 4 upwards. Values 8, 0, 4 followed by zeros
            // set bits 0 and 2, so `tabs` is 5.
            for (int k = 0; k < 9; ++k)
                if (drawbars[k] >= 4)
                    tabs |= 1u << k;

            e.setTabs (tabs);
        }

        static bool held (const Engine& e) { return e.heldKeyCount() > 0; }
        static void bend (Engine& e, int b) { e.setPitchFactor (nord::nordComboPitchFactor (b)); }
        static void allNotesOff (Engine& e) { e.allNotesOff(); }
    };
}

// The defaults hold an applied revision of −1 and a bend of `INT_MIN`, so the next render that
// reads any other revision applies settings and bend afresh.
void NordLayerStage::resetOrganState (int layer) noexcept
{
    nordOrganState[(size_t) layer] = NordOrganRenderState {};
}

// Picks the player by the model number in the settings word and hands over to `renderNordOrgan`.
// False means that the organ engine did not run in this block; for a bad layer or a missing player
// the buffer is left untouched as well.
bool NordLayerStage::renderOrganLayer (int layer, juce::AudioBuffer<float>& buffer, const juce::MidiBuffer& midi,
                                       int numSamples) noexcept
{
    if (layer < 0 || layer >= numLayers)
        return false;

    const auto i = (size_t) layer;
    const auto kind = (int) ((engine.nordOrganSettings[i].load (std::memory_order_acquire) >> 45) & 7u);

    if (kind == 3)
    {
        NordVoxModel model;
        auto* player = engine.nordOrganVoxPlayers[i].get();
        return player != nullptr && renderNordOrgan (*player, layer, buffer, midi, numSamples, model);
    }

    if (kind == 4)
    {
        NordFarfisaModel model;
        auto* player = engine.nordOrganFarfisaPlayers[i].get();
        return player != nullptr && renderNordOrgan (*player, layer, buffer, midi, numSamples, model);
    }

    if (kind == 0)
    {
        NordTonewheelModel model;
        auto* player = engine.nordOrganB3Players[i].get();
        return player != nullptr && renderNordOrgan (*player, layer, buffer, midi, numSamples, model);
    }

    // Every model number other than 0, 3 and 4 ends up here, so an unexpected value plays the pipe
    // organ.
    auto* player = engine.nordOrganPipePlayers[i].get();

    if (player == nullptr)
        return false;

    // A pipe layer whose rotary speaker is on feeds it a mono signal (its own mix pair).
    const auto* rotAmt = engine.layers[i].rotAmt;
    player->engine().setMonoLeft (rotAmt != nullptr && rotAmt->get() > 0.001f);
    NordPipeModel model;
    return renderNordOrgan (*player, layer, buffer, midi, numSamples, model);
}

// Renders in pieces between events: a reset comes first, then new settings, then the bend, and
// then each event takes effect after the samples before it are written. `Model` is used for its
// static functions alone, and the object passed only names the type.
template <class Player, class Model>
bool NordLayerStage::renderNordOrgan (Player& player, int layer, juce::AudioBuffer<float>& buffer,
                                      const juce::MidiBuffer& midi, int n, Model&) noexcept
{
    // 1. An empty block leaves a pending reset and new settings for the next one.
    if (n < 1)
        return false;

    const auto i = (size_t) layer;
    auto& state = nordOrganState[i];
    auto& organ = player.engine();

    // 2.
    if (engine.nordOrganResetRequest[i].exchange (false, std::memory_order_acq_rel))
    {
        // Player and record are reset together, or old deferred releases and a remembered pedal
        // would act on the fresh engine. The record's revision of −1 also brings the settings back
        // in the next step.
        player.resetEngine();
        state = NordOrganRenderState {};
    }

    // 3. The revision first, the word after: the word applied is at least as new as the revision seen.
    const int revision = engine.nordOrganRevision[i].load (std::memory_order_acquire);

    if (revision != state.appliedRevision)
    {
        state.appliedRevision = revision;
        const uint64_t word = engine.nordOrganSettings[i].load (std::memory_order_acquire);
        int drawbars[9];

        // Each drawbar takes four bits, the first one lowest. A word ending in hex 83 gives 3 for
        // the first and 8 for the second.
        for (int k = 0; k < 9; ++k)
            drawbars[k] = (int) ((word >> (4 * k)) & 0xFu);

        Model::apply (organ, word, drawbars);
        // No bend can equal `INT_MIN`, so the call below sends the bend again after every settings
        // change.
        state.appliedBend = INT_MIN;
    }

    // 4.
    const auto sendBend = [&]
    {
        // With the stick disabled the engine gets 0, but `wheel` keeps following the messages, so
        // enabling it again picks up the current position.
        const int b = engine.nordOrganPitchStick[i].load (std::memory_order_relaxed) ? state.wheel : 0;

        if (b != state.appliedBend)
        {
            state.appliedBend = b;
            Model::bend (organ, juce::jlimit (-8192, 8192, b));
        }
    };

    // Called ahead of the events so that a changed stick switch takes effect without waiting for a
    // wheel message.
    sendBend();

    // 5–6.
    const int tailLength = (int) (sampleRate * 1.5);
    float* left = buffer.getNumChannels() > 0 ? buffer.getWritePointer (0) : nullptr;
    float* right = buffer.getNumChannels() > 1 ? buffer.getWritePointer (1) : nullptr;
    int rendered = 0;
    bool produced = false;

    const auto renderTo = [&] (int to)
    {
        for (int s = rendered; s < to; ++s)
        {
            // The tail is refilled at every sample while a key is held, so its countdown starts at
            // the last release. At 44100 Hz it lasts 66150 samples.
            if (Model::held (organ))
                state.tailRemaining = tailLength;

            float frame[Player::kChannels] {};

            // Once the tail has run out the player is not called and the frame stays zero. The
            // zeros are still written, because the buffer is overwritten and not mixed into.
            if (state.tailRemaining > 0)
            {
                --state.tailRemaining;
                player.next (frame);
                produced = true;
            }

            if (left != nullptr)
                left[s] = frame[0];

            if (right != nullptr)
                right[s] = frame[Player::kChannels > 1 ? 1 : 0];
        }

        rendered = std::max (rendered, to);
    };

    const auto press = [&] (int key) { organ.keyDown (key, 127); };
    const auto release = [&] (int key) { organ.keyUp (key); };

    // 7.
    for (const auto meta : midi)
    {
        // The clamp keeps time from running backwards: an event placed before samples already
        // written acts now, and one beyond the block acts at its end.
        renderTo (juce::jlimit (rendered, n, meta.samplePosition));

        const auto* d = meta.data;

        if (meta.numBytes < 3 || d[0] < 0x80 || d[0] >= 0xF0)
            continue;

        const int type = d[0] & 0xF0;
        const int key = d[1] & 0x7F;

        if (type == 0x90 && d[2] > 0)
        {
            // The organs ignore the played velocity.
            state.deferredKeyUp[(size_t) key] = false;
            // With the deferred mark cleared, lifting the pedal later does not cut a key that was
            // struck again and is still down.
            press (key);
        }
        else if (type == 0x80 || type == 0x90)
        {
            if (state.sustainHeld)
                state.deferredKeyUp[(size_t) key] = true;
            else
                release (key);
        }
        else if (type == 0xE0)
        {
            // Two seven-bit halves, low one first, make 0 to 16383. Bytes 0 and 64 give 8192,
            // which becomes 0, the centre.
            state.wheel = (d[1] | (d[2] << 7)) - 8192;
            sendBend();
        }
        else if (type == 0xB0 && d[1] == 64)
        {
            const bool down = d[2] >= 64;

            // Deferred keys are released only on the change from down to up, so repeated pedal
            // values on the same side of 64 do nothing.
            if (state.sustainHeld && ! down)
            {
                for (int k = 0; k < 128; ++k)
                {
                    if (state.deferredKeyUp[(size_t) k])
                    {
                        state.deferredKeyUp[(size_t) k] = false;
                        release (k);
                    }
                }
            }

            state.sustainHeld = down;
        }
        else if (type == 0xB0 && (d[1] == 123 || d[1] == 120))
        {
            state.deferredKeyUp.fill (false);
            Model::allNotesOff (organ);

            // Controller 123 lets the tail ring, while 120 ends it too. The keys are released
            // first because a key still held would refill the tail at the next sample.
            if (d[1] == 120)
            {
                state.tailRemaining = 0;
                player.clearRing();
            }
        }
    }

    // 8–9.
    renderTo (n);
    return produced;
}

} // namespace belvarion::engine
