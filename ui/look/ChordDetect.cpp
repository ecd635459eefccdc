/*
 * Turns held keys into a name by trying each pitch class present as the root and keeping the
 * reading with the highest score. setFromKeys() folds the keys into a 12-bit set and a bass.
 * analyse() settles sets of one or two classes directly; larger ones it rotates so that the root
 * on trial is bit 0, then compares them with the shapes table and with names put together by
 * builtName(). The winning root and suffix go to spell(), which picks letters that suit the chord.
 * LiveChordTracker::update() runs this for a changing keyboard and hands the last root back in as
 * a hint.
 */
#include "ui/look/ChordDetect.h"

#include <initializer_list>

namespace ChordDetect
{
namespace
{
    // juce::String's plain char constructor expects ASCII, so texts with accents or the middle dot
    // must pass through here.
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    constexpr uint16_t maskOf (std::initializer_list<int> semitones)
    {
        uint16_t m = 0;

        for (int s : semitones)
            m = (uint16_t) (m | (1u << s));

        return m;
    }

    constexpr bool has (uint16_t set, int semitone) { return (set & (1u << semitone)) != 0; }

    int countOf (uint16_t set)
    {
        int n = 0;

        for (int p = 0; p < 12; ++p)
            n += has (set, p) ? 1 : 0;

        return n;
    }

    // Moves the bit of pitch class root to bit 0 and wraps the lower ones round. C, E and A are
    // 0x211; with root 9 they become 0x089, semitones 0, 3 and 7, a minor triad on A. The set must
    // have no bits above 11, as the right shift would bring them into the result.
    uint16_t rotatedTo (uint16_t set, int root)
    {
        return (uint16_t) (((set >> root) | (set << (12 - root))) & 0x0fff);
    }

    // One chord as semitones above its root. The score ranks readings of the same notes against
    // each other; where fifthMayBeMissing is set, the mask without semitone 7 is accepted too, at
    // a lower rank.
    struct Shape
    {
        const char* suffix;
        uint16_t mask;
        int score;
        bool fifthMayBeMissing;
    };

    // The order is a tie-break: an earlier shape wins an equal score.
    const Shape shapes[] = {
        { "",           maskOf ({ 0, 4, 7 }),                   90, false },
        { "m",          maskOf ({ 0, 3, 7 }),                   90, false },
        { "dim",        maskOf ({ 0, 3, 6 }),                   80, false },
        { "aug",        maskOf ({ 0, 4, 8 }),                   76, false },
        { "sus2",       maskOf ({ 0, 2, 7 }),                   74, false },
        { "sus4",       maskOf ({ 0, 5, 7 }),                   78, false },
        { "6",          maskOf ({ 0, 4, 7, 9 }),                76, false },
        { "m6",         maskOf ({ 0, 3, 7, 9 }),                74, false },
        { "7",          maskOf ({ 0, 4, 7, 10 }),               90, true },
        { "maj7",       maskOf ({ 0, 4, 7, 11 }),               90, true },
        { "m7",         maskOf ({ 0, 3, 7, 10 }),               90, true },
        { "m(maj7)",    maskOf ({ 0, 3, 7, 11 }),               84, true },
        { "m7b5",       maskOf ({ 0, 3, 6, 10 }),               80, false },
        { "dim7",       maskOf ({ 0, 3, 6, 9 }),                76, false },
        { "7(#5)",      maskOf ({ 0, 4, 8, 10 }),               78, false },
        { "maj7(#5)",   maskOf ({ 0, 4, 8, 11 }),               76, false },
        { "7(b5)",      maskOf ({ 0, 4, 6, 10 }),               78, false },
        { "maj7(b5)",   maskOf ({ 0, 4, 6, 11 }),               72, false },
        { "7sus2",      maskOf ({ 0, 2, 7, 10 }),               74, false },
        { "7sus4",      maskOf ({ 0, 5, 7, 10 }),               80, false },
        { "maj7sus2",   maskOf ({ 0, 2, 7, 11 }),               72, false },
        { "maj7sus4",   maskOf ({ 0, 5, 7, 11 }),               74, false },
        { "add9",       maskOf ({ 0, 2, 4, 7 }),                84, false },
        { "m(add9)",    maskOf ({ 0, 2, 3, 7 }),                84, false },
        { "add11",      maskOf ({ 0, 4, 5, 7 }),                70, false },
        { "m(add11)",   maskOf ({ 0, 3, 5, 7 }),                78, false },
        { "add#11",     maskOf ({ 0, 4, 6, 7 }),                74, false },
        { "6/9",        maskOf ({ 0, 2, 4, 7, 9 }),             82, false },
        { "m6/9",       maskOf ({ 0, 2, 3, 7, 9 }),             80, false },
        { "9",          maskOf ({ 0, 2, 4, 7, 10 }),            88, true },
        { "maj9",       maskOf ({ 0, 2, 4, 7, 11 }),            88, true },
        { "m9",         maskOf ({ 0, 2, 3, 7, 10 }),            88, true },
        { "m(maj9)",    maskOf ({ 0, 2, 3, 7, 11 }),            82, true },
        { "m9b5",       maskOf ({ 0, 2, 3, 6, 10 }),            76, false },
        { "9(#5)",      maskOf ({ 0, 2, 4, 8, 10 }),            78, false },
        { "9(b5)",      maskOf ({ 0, 2, 4, 6, 10 }),            76, false },
        { "9sus4",      maskOf ({ 0, 2, 5, 7, 10 }),            80, true },
        { "11",         maskOf ({ 0, 2, 4, 5, 7, 10 }),         78, true },
        { "maj11",      maskOf ({ 0, 2, 4, 5, 7, 11 }),         72, true },
        { "m11",        maskOf ({ 0, 2, 3, 5, 7, 10 }),         88, true },
        { "m11",        maskOf ({ 0, 3, 5, 7, 10 }),            84, true },
        { "m(maj11)",   maskOf ({ 0, 2, 3, 5, 7, 11 }),         78, true },
        { "13",         maskOf ({ 0, 4, 7, 9, 10 }),            84, true },
        { "13",         maskOf ({ 0, 2, 4, 7, 9, 10 }),         88, true },
        { "13",         maskOf ({ 0, 2, 4, 5, 7, 9, 10 }),      84, true },
        { "maj13",      maskOf ({ 0, 4, 7, 9, 11 }),            84, true },
        { "maj13",      maskOf ({ 0, 2, 4, 7, 9, 11 }),         88, true },
        { "maj13",      maskOf ({ 0, 2, 4, 5, 7, 9, 11 }),      78, true },
        { "m13",        maskOf ({ 0, 3, 7, 9, 10 }),            78, true },
        { "m13",        maskOf ({ 0, 2, 3, 7, 9, 10 }),         84, true },
        { "m13",        maskOf ({ 0, 2, 3, 5, 7, 9, 10 }),      82, true },
        { "13sus4",     maskOf ({ 0, 2, 5, 7, 9, 10 }),         78, true },
        { "7(b9)",      maskOf ({ 0, 1, 4, 7, 10 }),            84, true },
        { "7(#9)",      maskOf ({ 0, 3, 4, 7, 10 }),            82, true },
        { "7(#11)",     maskOf ({ 0, 4, 6, 7, 10 }),            80, true },
        { "7(b13)",     maskOf ({ 0, 4, 7, 8, 10 }),            78, true },
        { "9(#11)",     maskOf ({ 0, 2, 4, 6, 7, 10 }),         84, true },
        { "9(b13)",     maskOf ({ 0, 2, 4, 7, 8, 10 }),         80, true },
        { "maj7(#11)",  maskOf ({ 0, 4, 6, 7, 11 }),            84, true },
        { "maj9(#11)",  maskOf ({ 0, 2, 4, 6, 7, 11 }),         88, true },
        { "maj13(#11)", maskOf ({ 0, 2, 4, 6, 7, 9, 11 }),      88, true },
        { "13(#11)",    maskOf ({ 0, 2, 4, 6, 7, 9, 10 }),      84, true },
        { "13(b9)",     maskOf ({ 0, 1, 4, 7, 9, 10 }),         82, true },
        { "7sus4(b9)",  maskOf ({ 0, 1, 5, 7, 10 }),            74, true },
        { "7(b9,b13)",  maskOf ({ 0, 1, 4, 7, 8, 10 }),         84, true },
        { "7alt",       maskOf ({ 0, 1, 3, 4, 6, 8, 10 }),      88, false },
    };

    // The number has to change together with the table.
    static_assert (sizeof (shapes) / sizeof (shapes[0]) == 66);

    // A seventh chord's frame for builtName(): the tones it needs and those that rule it out. The
    // excludes let at most one row apply to a given root, and a set holding both sevenths above a
    // root gets no built name there.
    struct Quality
    {
        const char* prefix;
        uint16_t required;
        uint16_t excludes;
        bool dominantOrMajor;
        bool minor;
        bool closesBracket;
    };

    const Quality qualities[] = {
        { "",      maskOf ({ 0, 4, 10 }), maskOf ({ 11 }),    true,  false, false },
        { "maj",   maskOf ({ 0, 4, 11 }), maskOf ({ 10 }),    true,  false, false },
        { "m",     maskOf ({ 0, 3, 10 }), maskOf ({ 11, 4 }), false, true,  false },
        { "m(maj", maskOf ({ 0, 3, 11 }), maskOf ({ 10, 4 }), false, true,  true },
    };

    // The score of -1 means that no reading was found; real scores are far above zero.
    struct Candidate
    {
        int score = -1;
        int root = -1;
        juce::String suffix;
        bool omittedFifth = false;
    };

    /** The name built for one seventh quality over the rotated set v, and the number of its alterations; false when
        the quality does not apply or would need more than three alterations. */
    bool builtName (uint16_t v, const Quality& q, juce::String& suffix, int& alterationCount)
    {
        // The fifth is not among the required tones, so a set without one still gets a name.
        if ((v & q.required) != q.required || (v & q.excludes) != 0)
            return false;

        // The highest natural tension gives the number, and lower ones are not mentioned: a 13
        // does not tell whether the 9 is there. With v = {0, 3, 4, 7, 8, 10} the number stays 7,
        // and the alterations below make it "7(#9,b13)".
        const int number = has (v, 9) ? 13 : has (v, 5) ? 11 : has (v, 2) ? 9 : 7;
        juce::StringArray alterations;

        if (has (v, 1))
            alterations.add ("b9");

        // Under a minor quality semitone 3 is the chord's own third, not an alteration.
        if (has (v, 3) && q.dominantOrMajor)
            alterations.add ("#9");

        // Semitone 6 reads as a lowered fifth when there is no natural 9, 11, 13 or fifth beside
        // it; otherwise it is a raised eleventh.
        if (has (v, 6))
            alterations.add (! has (v, 2) && ! has (v, 5) && ! has (v, 7) && ! has (v, 9) ? "b5" : "#11");

        if (has (v, 8))
            alterations.add (! has (v, 7) ? "#5" : "b13");

        // Four alterations are b9, #9, a form of semitone 6 and a form of semitone 8. Such a set
        // can still be named by the table, as "7alt" is.
        if (alterations.size() > 3)
            return false;

        // The bracket opened by the prefix "m(maj" is closed before alterations open their own, as
        // in "m(maj9)(#11)".
        suffix = juce::String (q.prefix) + juce::String (number) + (q.closesBracket ? ")" : "");

        if (! alterations.isEmpty())
            suffix << "(" << alterations.joinIntoString (",") << ")";

        alterationCount = alterations.size();
        return true;
    }

    /** The root's name in a chord: minor chords on pitch classes 1 and 8 take the sharp name. */
    juce::String rootName (int root, const juce::String& suffix)
    {
        // A suffix such as "m(maj7)" counts as minor, since only a leading "maj" is excluded.
        if (suffix.startsWith ("m") && ! suffix.startsWith ("maj"))
        {
            if (root == 1)
                return "C#";

            if (root == 8)
                return "G#";
        }

        return noteName (root);
    }
}

juce::String separator()
{
    return utf8 ("  \xc2\xb7  ");
}

juce::String noteName (int pitchClass)
{
    static const char* const names[12] = { "C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B" };
    // In C++ the remainder of a negative number is negative or zero, hence the added 12: -1 gives
    // 11, "B".
    return names[((pitchClass % 12) + 12) % 12];
}

juce::String pitchNames (uint16_t pitchClasses, int bass)
{
    juce::StringArray names;
    const int start = bass >= 0 && bass < 12 ? bass : 0;

    for (int i = 0; i < 12; ++i)
    {
        const int p = (start + i) % 12;

        if (has (pitchClasses, p))
            names.add (noteName (p));
    }

    return names.joinIntoString (separator());
}

// Finds the letter first, by counting scale steps from the root's letter, then the accidental that
// brings that letter to the pitch. This keeps a third on the third letter: pitch class 8 over root
// E is "G#", though noteName() calls it "Ab".
juce::String spell (int pitchClass, int root, const juce::String& suffix, uint16_t pitchClasses)
{
    static const int natural[7] = { 0, 2, 4, 5, 7, 9, 11 };
    static const int degrees[12] = { 0, 1, 1, 2, 2, 3, 3, 4, 5, 5, 6, 6 };
    static const char letters[] = "CDEFGAB";

    pitchClass = ((pitchClass % 12) + 12) % 12;
    root = ((root % 12) + 12) % 12;

    // The letter must come from rootName() with the suffix, because the same root may be C# in a
    // minor chord and Db elsewhere, which shifts all the letters counted from it.
    const auto rootLetter = rootName (root, suffix)[0];
    int rootIndex = 0;

    for (int i = 0; i < 7; ++i)
        if (letters[i] == rootLetter)
            rootIndex = i;

    const int i = (pitchClass - root + 12) % 12;
    int step = degrees[i];

    // The table gives each interval its usual letter; these cases move it where the chord means
    // another degree. In C7(#9) pitch class 3 becomes "D#" instead of "Eb", and in Cdim7 pitch
    // class 9 becomes "Bbb" instead of "A".
    if (i == 3 && has (rotatedTo (pitchClasses & 0x0fff, root), 4))
        step = 1;                     // a sharp ninth beside the major third
    else if (i == 9 && suffix.startsWith ("dim7"))
        step = 6;                     // the diminished seventh
    else if (i == 8 && (suffix.contains ("#5") || suffix.startsWith ("aug")))
        step = 4;                     // the raised fifth
    else if (i == 6 && (suffix.contains ("b5") || suffix.startsWith ("dim")))
        step = 4;                     // the lowered fifth

    const int letter = (rootIndex + step) % 7;
    // Folds the distance from the natural letter into -6 to 5, so that it takes the short way
    // round the octave. Pitch class 11 on the letter C gives (11 - 0 + 18) % 12 - 6 = -1, "Cb",
    // the seventh of Db7.
    const int offset = ((pitchClass - natural[letter] + 18) % 12) - 6;

    static const char* const accidentals[5] = { "bb", "b", "", "#", "##" };

    // The accidentals table covers -2 to 2, so anything wider must leave before the lookup.
    if (offset < -2 || offset > 2)
        return noteName (pitchClass);

    return juce::String::charToString ((juce::juce_wchar) letters[letter]) + accidentals[offset + 2];
}

Result analyse (uint16_t pitchClasses, int bass, int previousRoot)
{
    Result r;
    const uint16_t set = (uint16_t) (pitchClasses & 0x0fff);
    r.pitchClasses = set;

    if (set == 0)
        return r;

    // The range test comes first because has() must not shift by a negative amount. The search is
    // sure to stop, as an empty set has already returned.
    if (bass < 0 || bass > 11 || ! has (set, bass))
        for (bass = 0; ! has (set, bass); ++bass) {}

    r.bass = bass;
    r.notes = pitchNames (set, bass);
    const int count = countOf (set);

    if (count == 1)
    {
        r.kind = 1;
        r.name = noteName (bass);
        r.label = "Nota";
        return r;
    }

    if (count == 2)
    {
        int other = 0;

        while (! has (set, other) || other == bass)
            ++other;

        // Counted upward from the bass, whichever of the two classes has the smaller number.
        const int interval = (other - bass + 12) % 12;

        // A fourth is a fifth turned over, so its upper note is the root: C below F gives root 5
        // and "F5/C". With kind 3 it counts as a chord for nameFor() too.
        if (interval == 7 || interval == 5)
        {
            r.kind = 3;
            r.root = interval == 7 ? bass : other;
            r.name = noteName (r.root) + "5";

            if (r.root != bass)
                r.name << "/" << noteName (bass);

            r.label = "Power chord";
            return r;
        }

        static const char* const intervals[12] = { "Unissono", "2\xc2\xaa menor", "2\xc2\xaa maior", "3\xc2\xaa menor",
                                                   "3\xc2\xaa maior", "4\xc2\xaa justa", "Tritono", "5\xc2\xaa justa",
                                                   "6\xc2\xaa menor", "6\xc2\xaa maior", "7\xc2\xaa menor", "7\xc2\xaa maior" };
        r.kind = 2;
        r.name = noteName (bass) + " + " + noteName (other);
        r.label = utf8 (intervals[interval]);
        return r;
    }

    Candidate best;
    const auto consider = [&best] (int score, int root, const juce::String& suffix, bool omitted)
    {
        // An equal score keeps the earlier candidate: the earlier shape for one root, the lower
        // pitch class between two roots.
        if (score > best.score)
            best = { score, root, suffix, omitted };
    };

    // Only classes that are held are tried, so a chord played without its root is named from
    // another note or not at all.
    for (int root = 0; root < 12; ++root)
    {
        if (! has (set, root))
            continue;

        const uint16_t v = rotatedTo (set, root);
        // Table scores run from 70 to 90. The 100 for the bass therefore outweighs them among
        // complete shapes, while the 24 for the previous root decides between roots that are not
        // the bass. C, E, G and A over E score 590 as Am7 and 576 as C6, giving "Am7/E"; if C was
        // the root before, C6 reaches 600 and the name is "C6/E".
        const int bonus = (root == bass ? 100 : 0) + (root == previousRoot ? 24 : 0);

        for (const auto& shape : shapes)
        {
            // The steps of 500 and 330 keep the ranks apart: a complete shape has at least 570
            // without a bonus, a shape lacking its fifth at most 90 + 330 + 124 = 544. C, E and Bb
            // still read as C7 in this way.
            if (v == shape.mask)
                consider (shape.score + bonus + 500, root, shape.suffix, false);
            else if (shape.fifthMayBeMissing && v == (uint16_t) (shape.mask & ~(1u << 7)))
                consider (shape.score + bonus + 330, root, shape.suffix, true);
        }

        // A set with both the lowered and the natural ninth gets no built name on this root.
        // Shapes have at most seven notes, so larger sets end without a chord name.
        if (count > 7 || (has (v, 1) && has (v, 2)))
            continue;

        for (const auto& quality : qualities)
        {
            juce::String suffix;
            int alterationCount = 0;

            if (! builtName (v, quality, suffix, alterationCount))
                continue;

            // Without bonuses a built name scores 298 to 308, below the 402 that is the least for
            // a shape lacking its fifth. Fewer alterations are preferred, and major or dominant
            // comes just before minor.
            const int score = 308 + bonus - 3 * alterationCount - (quality.minor ? 1 : 0);
            consider (score, root, suffix, ! has (v, 6) && ! has (v, 7) && ! has (v, 8));
        }
    }

    if (best.score < 0)
    {
        r.kind = 4;
        r.name = count == 12 ? "Cluster" : "Notas";
        r.label = "Conjunto de notas";
        return r;
    }

    r.kind = 3;
    r.root = best.root;
    r.omittedFifth = best.omittedFifth;
    r.name = rootName (best.root, best.suffix) + best.suffix;

    // The bass is spelled as a tone of the chord, which gives "E/G#" and not "E/Ab".
    if (best.root != bass)
        r.name << "/" << spell (bass, best.root, best.suffix, set);

    juce::StringArray spelled;

    for (int i = 0; i < 12; ++i)
    {
        const int p = (best.root + i) % 12;

        if (has (set, p))
            spelled.add (spell (p, best.root, best.suffix, set));
    }

    // Replaces the names listed from the bass with ones spelled for the chord and listed from its
    // root.
    r.notes = spelled.joinIntoString (separator());
    // A missing fifth takes precedence over an inversion in the label; the name still shows the
    // bass after the slash.
    r.label = best.omittedFifth ? "Quinta omitida" : best.root == bass ? "Acorde" : utf8 ("Inversão");
    return r;
}

// Reads 128 flags, so keys must point to at least that many. Going upward makes the first pressed
// key the bass: keys 52, 60 and 67 give bass 4 and the set of C, E and G.
void setFromKeys (const bool* keys, uint16_t& pitchClasses, int& bass) noexcept
{
    pitchClasses = 0;
    bass = -1;

    for (int note = 0; note < 128; ++note)
    {
        if (! keys[note])
            continue;

        pitchClasses = (uint16_t) (pitchClasses | (1u << (note % 12)));

        if (bass < 0)
            bass = note % 12;
    }
}

juce::String nameFor (const bool* keys)
{
    uint16_t set = 0;
    int bass = -1;
    setFromKeys (keys, set, bass);
    // No previous root is passed, so the same keys give the same name whatever was played before.
    const auto result = analyse (set, bass, -1);
    return result.kind == 3 ? result.name : juce::String();
}

} // namespace ChordDetect

//==============================================================================
bool LiveChordTracker::update (const bool* keys, double nowMs)
{
    uint16_t set = 0;
    int bass = -1;
    ChordDetect::setFromKeys (keys, set, bass);
    // The bass is part of the signature, so a new inversion of the same notes is analysed again:
    // C, E and G give 4241 over C and 20625 over E.
    const int signature = signatureOf (set, bass);

    // Each change restarts the wait, so the notes of a chord pressed one after another are not
    // named singly while they follow each other quickly.
    if (signature != pendingSignature)
    {
        pendingSignature = signature;
        pendingSinceMs = nowMs;
    }

    // A set that returns to the one last analysed leaves the result alone. The longer wait for an
    // empty keyboard keeps a chord's name on display while the hands move to the next.
    if (signature == lastSignature || nowMs - pendingSinceMs < (set != 0 ? settleMs : emptySettleMs))
        return false;

    // The old root is read before the result is overwritten. After a single note, an interval or
    // an empty keyboard it is -1 and favours no root.
    result = ChordDetect::analyse (set, bass, result.root);
    lastSignature = signature;
    return true;
}
