// Reading a sample file's root note and velocity layer from its name. The parsers are pure text functions.

#include "engine/content/TimbreLibrary.h"

#include <climits>

namespace
{
    // Indexed by letter minus 'A' and counted from C, so A (9) and B (11) lie above C in the same
    // octave number.
    constexpr int semis[7] = { 9, 11, 0, 2, 4, 5, 7 }; // A B C D E F G

    // The emptiness test matters because `containsOnly` also accepts an empty text. A minus sign
    // fails too, so a text that passes here is never read as negative.
    bool isDigitsOnly (const juce::String& s)
    {
        return s.isNotEmpty() && s.containsOnly ("0123456789");
    }

    // The leading signed integer of a text, saturated far outside every range the parsers accept, so that a
    // long run of digits can never overflow.
    int64_t leadingInteger (const juce::String& s)
    {
        auto p = s.getCharPointer();
        bool negative = false;

        if (*p == '-')
        {
            negative = true;
            ++p;
        }

        int64_t value = 0;

        while (*p >= '0' && *p <= '9')
        {
            // The cap leaves room for the next step (about 10^13) and for the callers' factors of
            // 12 and 3, all within 64 bits.
            value = juce::jmin ((int64_t) 1000000000000LL, value * 10 + (int64_t) (*p - '0'));
            ++p;
        }

        return negative ? -value : value;
    }

    int saturatedInt (int64_t v)
    {
        // A number too big for int stays huge instead of wrapping round, so the callers' checks
        // against 127 still refuse it.
        return (int) juce::jlimit ((int64_t) INT_MIN, (int64_t) INT_MAX, v);
    }

    // Splits at every separator, keeping empty pieces ("a--b" gives three).
    juce::StringArray splitKeepingEmpty (const juce::String& text, const juce::String& separator)
    {
        juce::StringArray pieces;
        int start = 0;

        for (;;)
        {
            const auto at = text.indexOf (start, separator);

            if (at < 0)
            {
                // The rest is added even when empty, so the result has at least one piece and a
                // trailing separator gives an empty last one.
                pieces.add (text.substring (start));
                return pieces;
            }

            pieces.add (text.substring (start, at));
            start = at + separator.length();
        }
    }

    // The semitone of a note letter in either case, or −1.
    int semitoneOf (juce::juce_wchar letter)
    {
        const auto upper = juce::CharacterFunctions::toUpperCase (letter);
        return (upper >= 'A' && upper <= 'G') ? semis[upper - 'A'] : -1;
    }
}

int VedizurTimbreLibrary::noteNameToMidi (const juce::String& note)
{
    if (note.isEmpty())
        return -1;

    auto semitone = semitoneOf (note[0]);

    if (semitone < 0)
        return -1;

    int octaveStart = 1;

    // Only a lower-case 'b' in second place is a flat, while the letter itself may have either
    // case: "bb3" is B flat, 10 + 36 + 24 = 70. "BB3" fails because "B3" is not an octave.
    if (note.length() >= 2 && note[1] == '#')
    {
        ++semitone;
        octaveStart = 2;
    }
    else if (note.length() >= 2 && note[1] == 'b')
    {
        --semitone;
        octaveStart = 2;
    }

    const auto octave = note.substring (octaveStart);

    if (octave.isEmpty() || ! octave.containsOnly ("-0123456789"))
        return -1;

    // The range is checked on the finished sum, so an accidental may cross the octave: "Cb3" is -1
    // + 36 + 24 = 59 and "B#3" is 72.
    const auto midi = (int64_t) semitone + 12 * leadingInteger (octave) + 24;
    return (midi >= 0 && midi <= 127) ? (int) midi : -1;
}

// Reads the pieces from the right, so the base may contain hyphens itself. "Soft-Grand-C3-V100-x"
// gives base "Soft-Grand", note 60 and velocity 100; the last piece is ignored. The outputs may
// already be changed when this returns false.
bool VedizurTimbreLibrary::parseSampleName (const juce::String& name, juce::String& base, int& note, int& velocity)
{
    const auto pieces = splitKeepingEmpty (name, "-");
    const auto n = pieces.size();

    if (n < 4)
        return false;

    auto velocityPiece = pieces[n - 2];

    if (velocityPiece.startsWithChar ('V'))
        velocityPiece = velocityPiece.substring (1);

    if (! isDigitsOnly (velocityPiece))
        return false;

    velocity = saturatedInt (leadingInteger (velocityPiece));

    if (velocity < 1 || velocity > 127)
        return false;

    auto notePiece = pieces[n - 3];
    auto baseCount = n - 3;

    // A negative octave ("C-1") was cut in two by the split: join it again.
    if (notePiece.isEmpty() || isDigitsOnly (notePiece))
    {
        // "Grand-C-1-V100-x" has "1" in the note's place; joined with the piece before it, it
        // becomes "C-1", which is 12, and the base is one piece shorter.
        notePiece = pieces[n - 4] + "-" + notePiece;
        baseCount = n - 4;
    }

    note = noteNameToMidi (notePiece);

    // With only four pieces a rejoined note uses up the first one: "C-1-V100-x" leaves no base and
    // is refused.
    if (note < 0 || baseCount < 1)
        return false;

    juce::StringArray baseParts;

    for (int i = 0; i < baseCount; ++i)
        baseParts.add (pieces[i]);

    base = baseParts.joinIntoString ("-").trim();
    return base.isNotEmpty();
}

bool VedizurTimbreLibrary::parseSpaceMidiName (const juce::String& name, juce::String& base, int& note, int& velocity)
{
    // A name with spaces that fails here still gets its turn with underscores: "My Pad_60_100" has
    // only two pieces by spaces, but by underscores gives "My Pad", 60 and 100.
    if (name.containsChar (' ') && parseSpaceMidiTok (name, " ", base, note, velocity))
        return true;

    return parseSpaceMidiTok (name, "_", base, note, velocity);
}

bool VedizurTimbreLibrary::parseSpaceMidiTok (const juce::String& name, const juce::String& separator,
                                              juce::String& base, int& note, int& velocity)
{
    // The split moves on by the separator's length, so an empty one would never advance.
    if (separator.isEmpty())
        return false;

    juce::StringArray pieces;

    // Blank pieces are dropped, so doubled separators do not shift the last two places, which must
    // hold the note and the velocity.
    for (auto& p : splitKeepingEmpty (name, separator))
        if (p.trim().isNotEmpty())
            pieces.add (p);

    const auto n = pieces.size();

    if (n < 3 || ! isDigitsOnly (pieces[n - 1]) || ! isDigitsOnly (pieces[n - 2]))
        return false;

    note = saturatedInt (leadingInteger (pieces[n - 2]));
    // Velocity is clamped (0 becomes 1, 200 becomes 127), whereas a note above 127 refuses the
    // whole name.
    velocity = (int) juce::jlimit ((int64_t) 1, (int64_t) 127, leadingInteger (pieces[n - 1]));

    if (note > 127)
        return false;

    juce::StringArray baseParts;

    for (int i = 0; i < n - 2; ++i)
        baseParts.add (pieces[i]);

    // Joined with spaces whichever separator was used: "Soft_Pad_60_100" gives "Soft Pad".
    base = baseParts.joinIntoString (" ").trim();
    return base.isNotEmpty();
}

// The leading number counts in steps of three semitones: "01 Piano" gives 3 * 1 + 21 = 24. The
// highest number accepted is 35 (126), since 36 would give 129.
bool VedizurTimbreLibrary::parseNumberedName (const juce::String& name, juce::String& base, int& note)
{
    int digits = 0;

    while (digits < name.length() && name[digits] >= '0' && name[digits] <= '9')
        ++digits;

    if (digits == 0 || digits == name.length())
        return false;

    const auto number = leadingInteger (name.substring (0, digits));
    base = name.substring (digits).trim();

    // The text after the number must start with a letter, so "12-string" is not taken as a
    // numbered name.
    if (number <= 0 || base.isEmpty() || ! juce::CharacterFunctions::isLetter (base[0]))
        return false;

    note = saturatedInt (3 * number + 21);
    return note < 128;
}

// The suffix goes first, so "G4-2" is read as "G4" (79) and "A-3" as a plain A (69), not as an A
// in a negative octave. `note` may hold a value out of range when this returns false.
bool VedizurTimbreLibrary::parseNoteOnlyName (const juce::String& name, int& note)
{
    auto text = name.trim();
    const auto dash = text.lastIndexOfChar ('-');

    // A numbered suffix ("G4-2", "A-3") is cut off before the note is read.
    if (dash > 0)
    {
        const auto suffix = text.substring (dash + 1);

        if (suffix.isEmpty() || suffix.containsOnly ("0123456789"))
            text = text.substring (0, dash);
    }

    if (text.isEmpty())
        return false;

    auto semitone = semitoneOf (text[0]);

    if (semitone < 0)
        return false;

    int octaveStart = 1;

    if (text.length() >= 2 && text[1] == '#')
    {
        ++semitone;
        octaveStart = 2;
    }
    else if (text.length() >= 2 && text[1] == 'b')
    {
        --semitone;
        octaveStart = 2;
    }

    const auto octave = text.substring (octaveStart);

    if (octave.isEmpty())
    {
        note = 60 + semitone; // no octave: the octave of middle C
    }
    else
    {
        if (! octave.containsOnly ("-0123456789"))
            return false;

        note = saturatedInt ((int64_t) semitone + 12 * leadingInteger (octave) + 24);
    }

    return note >= 0 && note <= 127;
}

// The order decides names that fit several patterns: "01 Pad 60 100" is taken by the space parser
// as "01 Pad", note 60, velocity 100, before the numbered parser could read it as note 24.
VedizurTimbreLibrary::SampleNameInfo VedizurTimbreLibrary::classifySampleName (const juce::String& name)
{
    SampleNameInfo info;
    info.rootFromName = true;

    juce::String base;
    int note = 60, velocity = 127;

    if (parseSampleName (name, base, note, velocity) || parseSpaceMidiName (name, base, note, velocity))
    {
        info.base = base;
        info.rootNote = note;
        info.velocity = velocity;
        return info;
    }

    // The parsers above write to their arguments even when they fail, so their leftovers are
    // dropped. The remaining patterns carry no velocity, and 127 stands for them.
    info.velocity = 127;
    base = {};

    if (parseNumberedName (name, base, note))
    {
        info.base = base;
        info.rootNote = note;
        return info;
    }

    if (parseNoteOnlyName (name, note) && note >= 0 && note <= 127)
    {
        // The base stays empty here, as such a name holds nothing but the note.
        info.rootNote = note;
        return info;
    }

    // The same 60 that a real "C3" gives; only `rootFromName` tells the two apart.
    info.rootNote = 60;
    info.rootFromName = false;
    return info;
}
