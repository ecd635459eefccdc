#pragma once

// Learned parameter controls move their parameters without the MIDI thread touching any processor: every entry of
// the controller map is published as a route of a fixed lock-free table; MIDI threads post the newest value of a
// matched route; the message thread drains the routes, checks that each still describes the same mapping and
// generation, and applies the value with soft pickup.

#include "midi/ControllerRouteDispatcher.h"
#include "midi/MidiMappingState.h"
#include "midi/MidiSideHost.h"

#include <array>
#include <map>

namespace BelvarionMidiMapping
{

class MidiSide;

class ControllerRoutes
{
public:
    explicit ControllerRoutes (MidiSide& side);

    static constexpr int maxEventsPerTurn = 32;

    /** Message thread. Republishes the routes when the mapping generation moved (or always with force). */
    void rebuildControllerRoutesIfNeeded (bool force);

    /** Message thread. Applies at most 32 pending route values and asks for another turn when more wait. */
    void consumeControllerRouteEvents();

    /** Message thread. Soft pickup: false while the control has not reached (or crossed) the parameter. */
    bool ccHasPickedUp (const ControllerKey& key, float incoming, float current);

    /** Message thread. Applies a normalised value to a stored target; needs a lease on the teardown gate. */
    void applyCCTarget (const PersistedCCTarget& target, float value, const ControllerKey& key);

    /** Message thread. Every control must pick up again (after a mapping is learned or released). */
    void clearPickups() { ccPickups.clear(); }

    /** MIDI threads (under the MIDI callback lock) match and post; the message thread consumes. */
    ControllerRouteTable& dispatcher() noexcept { return table; }

    /** Any thread. */
    bool routesOverflowed() const noexcept { return overflowed.load (std::memory_order_acquire); }
    uint64_t overflowEvents() const noexcept { return overflowEventCount.load (std::memory_order_acquire); }
    uint64_t builtGeneration() const noexcept { return routesBuiltGeneration; }

    /** Any thread: true while a mapped controller's own parameter change is being made (not a user touch). */
    bool isApplyingMappedController() const noexcept { return applyingMappedController.load (std::memory_order_acquire); }
    uint32_t learnTouchHoldOffUntilMs() const noexcept { return learnTouchHoldOff.load (std::memory_order_acquire); }

    /** Message thread. */
    const ControllerRouteDescriptor& descriptor (size_t slot) const { return descriptors[slot]; }

private:
    enum class Outcome { absent = 0, waiting = 1, applied = 2 };

    Outcome applyToProcessorParameter (juce::AudioProcessor& processor, const PersistedCCTarget& target, float value,
                                       const ControllerKey& key);
    void logOutcome (const PersistedCCTarget& target, const juce::String& description, float value,
                     const ControllerKey& key, Outcome outcome);

    MidiSide& side;
    ControllerRouteTable table;
    std::array<ControllerRouteDescriptor, 128> descriptors;
    uint64_t routesBuiltGeneration = 0;
    std::atomic<bool> overflowed { false };
    std::atomic<uint64_t> overflowEventCount { 0 };
    bool overflowLogged = false;
    std::map<ControllerKey, CCPickup> ccPickups;
    std::atomic<bool> applyingMappedController { false };
    std::atomic<uint32_t> learnTouchHoldOff { 0 };
    bool controllerActivityShown = false;

    int lastCCLogNumber = -1;
    int lastCCLogChannel = -1;
    juce::String lastCCLogSource;
    int lastCCLogOutcome = -1;
    uint32_t lastCCLogMs = 0;
    bool hasLoggedCC = false;

    JUCE_DECLARE_NON_COPYABLE (ControllerRoutes)
};

} // namespace BelvarionMidiMapping
