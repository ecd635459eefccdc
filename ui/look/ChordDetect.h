#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** Names what the player holds: one note, an interval, a chord with its inversion, or a loose set of notes. Works on
    a 12-bit pitch-class set (bit p for pitch class p, 0 = C ... 11 = B) plus the pitch class of the lowest note,
    with fixed tables. Texts are Portuguese; chord symbols use letter notation. Stateless: any thread. */
namespace ChordDetect
{
    struct Result
    {
        /** 0 nothing, 1 single note, 2 interval, 3 chord (power chords included), 4 set of notes without a name. */
        int kind = 0;
        /** The symbol shown large: "C", "Am7/E", "F5/C", "C + E", "Notas", "Cluster". */
        juce::String name;
        /** The pitch names, separated by "  ·  ". */
        juce::String notes;
        /** "Nota", the interval's name, "Power chord", "Acorde", "Inversão", "Quinta omitida", "Conjunto de notas". */
        juce::String label;
        /** The analysed set (low 12 bits). */
        uint16_t pitchClasses = 0;
        /** Pitch class of the chord's root; -1 unless `kind` is 3. */
        int root = -1;
        /** Pitch class used as bass; -1 only for the empty set. */
        int bass = -1;
        bool omittedFifth = false;
    };

    /** The separator between note names. */
    juce::String separator();

    /** "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" for 0..11 (taken modulo 12). */
    juce::String noteName (int pitchClass);

    /** Names a set. `bass` is the pitch class of the lowest note (any value; one outside the set is replaced by
        the lowest class present); `previousRoot` is the root shown before, or -1: it only breaks near-ties, so a
        chord that reads two ways keeps its reading while it is held. */
    Result analyse (uint16_t pitchClasses, int bass, int previousRoot);

    /** The names of the classes present, from `bass` upward through the twelve classes. */
    juce::String pitchNames (uint16_t pitchClasses, int bass);

    /** The letter name, with accidentals, of one tone of the chord given by `root` and `suffix`. */
    juce::String spell (int pitchClass, int root, const juce::String& suffix, uint16_t pitchClasses);

    /** The set and bass of 128 key flags (bass -1 when no flag is set). */
    void setFromKeys (const bool* keys, uint16_t& pitchClasses, int& bass) noexcept;

    /** The chord symbol of 128 key flags, or an empty text when they form no chord. */
    juce::String nameFor (const bool* keys);
}

/** Names the keys of a live display once they have settled: a set must stay unchanged for 65 ms (220 ms for an
    empty keyboard) before it is analysed, and each set is analysed once. Owned and fed by one display timer. */
class LiveChordTracker
{
public:
    ChordDetect::Result result;
    int pendingSignature = 0;
    int lastSignature = 0;
    double pendingSinceMs = 0.0;

    static constexpr double settleMs = 65.0;
    static constexpr double emptySettleMs = 220.0;

    /** Feeds 128 key flags and the time in milliseconds (a high-resolution clock); true when `result` has just
        been replaced. */
    bool update (const bool* keys, double nowMs);

    /** ((bass + 1) x 4096) | set: an empty keyboard gives 0. */
    static int signatureOf (uint16_t pitchClasses, int bass) noexcept { return ((bass + 1) * 4096) | (int) pitchClasses; }
};
