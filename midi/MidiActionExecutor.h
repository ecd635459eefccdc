#pragma once

// Runs the application actions that notes and controller buttons trigger, on the message thread: pad tones,
// scenes, panic, pad-synth programs, tap tempo, the global sustain, the pad synthesizer switch, Nord panel actions
// and the mixer and master switches. It also keeps the pad panel's controller-button markers in step with the
// controller-action map and resets the MIDI transport after hot-plug, resume or panic.

#include "midi/MidiMappingState.h"
#include "midi/MidiSideHost.h"

namespace BelvarionMidiMapping
{

class MidiSide;

class MidiActionExecutor
{
public:
    explicit MidiActionExecutor (MidiSide& side);

    /** Message thread. */
    void executarAcaoDeNota (NoteAction action);

    /** Message thread. A button decision of a controller bound to an action. */
    void aplicarDecisaoDeBotaoNoTom (NoteAction action, DecisaoDeBotaoCC decision);

    /** Message thread. The button mode of the first controller bound to this pad tone (0 when none). */
    ModoDeBotaoCC modoDoBotaoDoTom (int tone) const;
    bool tomTemBotaoDeCC (int tone) const;
    void definirModoDoBotaoDoTom (int tone, ModoDeBotaoCC mode);

    /** Message thread: the pad panel's button-mode callback. */
    void padPanelButtonModeChanged (int tone, bool followLevel);

    /** Message thread, at the end of learn: unbound placeholders are dropped, observation ends. */
    bool limparBotoesDeCCVazios();

    /** Message thread. */
    void atualizarBotoesDeCCDoPad();

    /** Message thread. Empties the ledger and the latches, sends a full panic on all 16 channels to the graph and
        panics the live engine; with `reassertHeldSustain` a sustain still held is pressed again 5 ms later on
        every channel. */
    void resetMidiTransportState (bool reassertHeldSustain);

    /** The BPM a tap sets: 60000 / interval within 200 to 2000 ms, held to 30 to 300; -1 when the tap only
        records its time. */
    static double tapTempoBpm (const TapTempoFields& fields, uint32_t nowMs);

private:
    void executeMixer (int arg);
    void stopPad();

    MidiSide& side;

    JUCE_DECLARE_NON_COPYABLE (MidiActionExecutor)
};

} // namespace BelvarionMidiMapping
