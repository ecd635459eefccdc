#pragma once

// The MIDI half of the main component: the input road, the controller routes, the actions, the routing
// transaction and the crash-safe map store, over one shared state. The main component owns one MidiSide, forwards
// its MIDI input callback to it, implements MidiSideHost for the pages, pads, scenes and engines, and calls the
// start-up and shutdown steps in the order given in their comments.
//
// Threads: MIDI input threads run handleIncomingMidiMessage; everything else runs on the message thread, which
// also receives the asynchronous update (route values, learn receipts, saves after changes).

#include "midi/ControllerRoutes.h"
#include "midi/DeferredOwnerTeardownGate.h"
#include "midi/MappingTargetDirectory.h"
#include "midi/MidiActionExecutor.h"
#include "midi/MidiInputRoad.h"
#include "midi/MidiMapStore.h"
#include "midi/RoutingTransaction.h"

#include <juce_audio_devices/juce_audio_devices.h>

namespace BelvarionMidiMapping
{

class MidiSide : public juce::AsyncUpdater
{
public:
    /** Message thread. The map files are the siblings "midi-cc-map.xml" and "midi-note-map.xml" of
        `settingsFile`; `gate` is the application's teardown gate (without one, routed values are never applied). */
    MidiSide (MidiSideHost& host, const juce::File& settingsFile, DeferredOwnerTeardownGate* gate);
    ~MidiSide() override;

    /** Message thread, before any input is opened: where surviving messages go. */
    void setGraphMidiInput (GraphMidiInput* input) noexcept { graphInput.store (input, std::memory_order_release); }
    GraphMidiInput* graphMidiInput() const noexcept { return graphInput.load (std::memory_order_acquire); }

    /** MIDI thread: the framework's callback forwards here. */
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message);

    /** MIDI thread: the same road for an input named by identifier and name (no input when `hasInput` is false). */
    void handleIncomingMidi (bool hasInput, const juce::String& identifier, const juce::String& name,
                             const juce::MidiMessage& message);

    //==============================================================================
    /** Message thread, inside the main component's construction after the audio device is opened and before the
        scenes: create the pair lock, settle a pending transaction, restore both maps, migrate legacy settings
        values, test for conflicts, build the routes. The caller then refreshes the MIDI inputs. */
    void restoreAtStartup();

    /** Message thread, first step of the destructor (and of beginOwnerTeardown): stops posted actions and the
        asynchronous update. */
    void beginTeardown();

    /** Message thread, in the destructor after the MIDI input callback was removed and one pass of the callback
        lock: the final save of both maps as the pair transaction "shutdown-flush". */
    bool flushAtShutdown();

    /** Message thread: whether that save has anything to write (a map changed since its file was written). */
    bool mapsNeedFlushAtShutdown() { return mapStore.pairNeedsFlush(); }

    //==============================================================================
    /** Any thread. */
    void triggerUpdate() { triggerAsyncUpdate(); }

    /** Message thread. */
    void handleAsyncUpdate() override;

    MidiMappingState& state() noexcept { return sharedState; }
    MidiSideHost& host() noexcept { return hostRef; }
    MappingTargetDirectory& targets() noexcept { return directory; }
    ControllerRoutes& routes() noexcept { return controllerRoutes; }
    MidiInputRoad& road() noexcept { return inputRoad; }
    MidiActionExecutor& actions() noexcept { return actionExecutor; }
    RoutingTransaction& routing() noexcept { return routingTransaction; }
    MidiMapStore& store() noexcept { return mapStore; }
    DeferredOwnerTeardownGate* teardownGate() const noexcept { return gate; }

private:
    bool showActionLearnReceipts();
    void updateMappingCount();

    MidiSideHost& hostRef;
    DeferredOwnerTeardownGate* gate;
    std::atomic<GraphMidiInput*> graphInput { nullptr };
    MidiMappingState sharedState;
    MappingTargetDirectory directory;
    ControllerRoutes controllerRoutes;
    MidiActionExecutor actionExecutor;
    RoutingTransaction routingTransaction;
    MidiMapStore mapStore;
    MidiInputRoad inputRoad;

    JUCE_DECLARE_WEAK_REFERENCEABLE (MidiSide)
    JUCE_DECLARE_NON_COPYABLE (MidiSide)
};

} // namespace BelvarionMidiMapping
