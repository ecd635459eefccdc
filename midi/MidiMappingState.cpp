/*
 * Derives the 128-bit masks that MIDI threads test without a lock, and the mapping count, from the
 * maps and the suppressed-note ledger. Two masks share one builder that keeps numbers whose action
 * kind is not zero; the third follows the ledger. Single bits can be added to a mask but not
 * cleared, so removing an entry shows only after a whole rebuild.
 */
#include "midi/MidiMappingState.h"

namespace BelvarionMidiMapping
{

juce::CriticalSection& liveHandshakeLock()
{
    static juce::CriticalSection lock;
    return lock;
}

namespace
{
    template <typename Map, typename KindOf>
    std::array<uint32_t, 4> maskOf (const Map& map, KindOf kindOf)
    {
        std::array<uint32_t, 4> w {};

        // Keys that differ only in source or channel share one bit: note 60 sets bit 28 of word 1
        // (60 >> 5 = 1, 60 & 31 = 28).
        for (const auto& [key, value] : map)
            if (key.number >= 0 && key.number <= 127 && kindOf (value) != 0)
                AtomicMask128::setBit (w, key.number);

        return w;
    }
}

void MidiMappingState::reconstruirMascaraDeNotasUnderMapLock()
{
    mascaraDeNotas.store (maskOf (noteActionMap, [] (const NoteAction& a) { return a.kind; }));
}

void MidiMappingState::reconstruirMascaraDeCCsDeAcaoUnderMapLock()
{
    mascaraDeCCsDeAcao.store (maskOf (controllerActionMap, [] (const AcaoDeCC& a) { return a.action.kind; }));
}

void MidiMappingState::reconstruirMascaraDeNotas()
{
    const juce::ScopedLock sl (midiMapLock);
    reconstruirMascaraDeNotasUnderMapLock();
}

void MidiMappingState::reconstruirMascaraDeCCsDeAcao()
{
    const juce::ScopedLock sl (midiMapLock);
    reconstruirMascaraDeCCsDeAcaoUnderMapLock();
}

void MidiMappingState::reconstruirMascaraDeSuprimidas()
{
    std::array<uint32_t, 4> w {};

    // A poisoned ledger is not walked, which leaves the mask all zero.
    if (! suppressedNotes.isPoisoned())
        suppressedNotes.forEachActive ([&w] (const ControllerKey& k)
                                       {
                                           if (k.number < 128)
                                               AtomicMask128::setBit (w, k.number);
                                       });

    mascaraDeSuprimidas.store (w);
}

int MidiMappingState::mappingCountUnderMapLock() const
{
    int count = (int) noteActionMap.size() + (int) controllerMap.size();

    for (const auto& [key, value] : controllerActionMap)
        if (value.action.kind != 0)
            ++count;

    return juce::jmax (0, count);
}

} // namespace BelvarionMidiMapping
