#pragma once

// MIDI learn's state and its two event channels: the pending target (a processor parameter, guarded by the map
// lock), the learn and target generations that make stale input harmless, the controller queue that MIDI threads
// publish into, the touch mailbox that parameter listeners post into, and the message-thread consumers that turn
// a controller into a stored mapping, a release or a refusal, and a touched parameter into the pending target.
//
// Threads: `publish`, `targetGeneration` and `parameterTouched` may be called from any thread and never lock or
// allocate; everything else is message thread.

#include "midi/MidiLearnChannels.h"
#include "midi/MidiMappingState.h"

#include <functional>

namespace BelvarionMidiMapping
{

class MidiSide;
struct LearnControlEvent;

/** The parameter a controller will be bound to. Slot -2 means none. */
struct PendingLearnTarget
{
    int slotIndex = targetSlotNone;
    int parameterIndex = -1;
    int insertIndex = -1;
    uint64_t topologyGeneration = 0;
    bool identityUnique = false;
    juce::String displayName, parameterId, processorIdentity;
};

class MidiLearnSession
{
public:
    explicit MidiLearnSession (MidiSide& side);

    //==============================================================================
    // Any thread, lock-free.
    bool publish (const LearnControlEvent& event) noexcept;
    uint64_t targetGeneration() const noexcept { return midiLearnTargetGeneration.load (std::memory_order_acquire); }
    uint64_t learnGeneration() const noexcept { return midiLearnGeneration.load (std::memory_order_acquire); }
    /** A parameter changed; while learn is on it may become the pending target (through the mailbox). */
    void parameterTouched (juce::AudioProcessor* processor, int parameterIndex) noexcept;

    //==============================================================================
    // Message thread.
    bool isLearning() const noexcept;

    /** MIDI callback lock held: a routing transaction starts; both generations move and queued events go. */
    void discardForRoutingTransaction();

    /** Under the MIDI callback lock: learn off, the queue drained, the targets cleared; then learn := `learning`
        (the owner starts or stops its 30 ms touch timer on `onLearningChanged`). */
    void reset (bool learning);

    /** Map lock held: the parameter target goes (not the action); the target generation moves. */
    void clearParameterTargetUnderMapLock();

    /** Classifies and arms a processor parameter; false for a null or unknown processor, a missing parameter or
        learn off. `nameOut` receives the name shown. */
    bool armParameter (juce::AudioProcessor* processor, int parameterIndex, const juce::String& displayName,
                       juce::String& nameOut, int& slotOut);

    /** Arms an application action (kind > 0); false otherwise. Clears the parameter target. */
    bool armAction (int kind, int arg);

    /** Sets the pending action without touching the parameter target or its generation (pad-panel requests). */
    void setPendingActionOnly (int kind, int arg);

    void consumeControlEvents();
    /** Returns true when a touch stored a pending target. `now` is the millisecond counter. */
    bool consumeParameterMailbox (uint32_t now);

    /** The parameter-learn receipts of the asynchronous update (refusals, learned and released controls, the
        step-2 prompt for a touched target). */
    void showParameterLearnReceipts (bool somethingShown);

    int takeNotifiedNumber() noexcept { return midiLearnNotifiedNumber.exchange (-1); }
    int lastEventValueFor (const ControllerKey& key) const;

    PendingLearnTarget pendingTarget() const;
    NoteAction pendingAction() const;

    /** The mapping page armed a parameter it validated itself: the pending target becomes `target` and the
        pending action none; the target generation moves. */
    void armValidatedParameter (const PendingLearnTarget& target);

    /** A change of every map (clear, import) puts back what it copied, or drops the pending target and action
        (`restore` false); the target generation moves either way. */
    void restorePending (const PendingLearnTarget& target, NoteAction action);

    /** The receipts waiting for the asynchronous update are forgotten (their mappings are gone). */
    void forgetPendingReceipts() noexcept;

    /** Called with learn's new state after every reset. */
    std::function<void (bool)> onLearningChanged;
    /** The step-2 prompt for a target armed by a touch (a name to show). */
    std::function<void (const juce::String&)> showMoveHardware;

    // The hold-off after a learned controller (the mapped-controller hold-off lives with the routes).
    std::atomic<uint32_t> midiLearnTouchHoldOffUntilMs { 0 };

    MidiLearnControlQueue& queue() noexcept { return controlQueue; }
    ParameterTouchMailbox<32>& mailbox() noexcept { return touchMailbox; }

private:
    void setPendingTargetUnderMapLock (const PendingLearnTarget& target);
    bool holdOffActive (uint32_t now) const noexcept;

    MidiSide& side;
    MidiLearnControlQueue controlQueue;
    ParameterTouchMailbox<32> touchMailbox;
    uint64_t reportedDroppedTouches = 0;

    std::atomic<uint64_t> midiLearnGeneration { 1 };
    std::atomic<uint64_t> midiLearnTargetGeneration { 1 };

    PendingLearnTarget pending;                 // midiMapLock
    ControllerKey lastLearnEventKey;            // message thread
    int lastLearnEventValue = -1;
    ControllerKey lastLearnedKey;               // midiMapLock
    std::atomic<int> learnedControlNumber { -1 };
    std::atomic<int> rejectedControlNumber { -1 };
    juce::String midiLearnRejectReason;         // midiMapLock
    std::atomic<int> midiLearnNotifiedNumber { -1 };

    JUCE_DECLARE_NON_COPYABLE (MidiLearnSession)
};

} // namespace BelvarionMidiMapping
