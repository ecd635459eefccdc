#pragma once

// The bracket that map changes put around themselves. While it is open, the MIDI thread works against snapshots
// taken at its start: notes bound at the start are silently suppressed, controller buttons decide against a copy
// of their state and their decisions are deferred, and pedals held at the start pass through until released.
//
// Brackets nest: an operation that opens one (the automatic controller profile, a mapping command) may call a save
// that opens its own. Only the outermost begin takes the snapshots and only the outermost finish reconciles them,
// so an inner save never closes its caller's bracket early.
//
// Thread contract: message thread only.

#include "midi/MidiMappingState.h"

namespace BelvarionMidiMapping
{

class MidiSide;

class RoutingTransaction
{
public:
    explicit RoutingTransaction (MidiSide& side);

    void begin();
    void finish();

    bool isOpen() const noexcept { return depth > 0; }
    int nestingDepth() const noexcept { return depth; }

    /** Begins in its constructor and finishes in its destructor. */
    class Scope
    {
    public:
        explicit Scope (RoutingTransaction& t) : transaction (t) { transaction.begin(); }
        ~Scope() { transaction.finish(); }

        Scope (const Scope&) = delete;
        Scope& operator= (const Scope&) = delete;

    private:
        RoutingTransaction& transaction;
    };

private:
    void takeSnapshots();
    void reconcile();

    MidiSide& side;
    int depth = 0;

    JUCE_DECLARE_NON_COPYABLE (RoutingTransaction)
};

} // namespace BelvarionMidiMapping
