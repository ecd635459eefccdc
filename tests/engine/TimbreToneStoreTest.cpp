/*
 * Exercises the tone store alone, without an engine: 14 rows, one per layer, of at most 96 tones
 * ordered from oldest to newest. Remembering appends or replaces under a trimmed, case-insensitive
 * pair of timbre and library, and recalling copies a tone out. A recall can also change the store,
 * because a tone saved without a library is handed to the first library that asks for it. The XML
 * cases then check that order and values survive writing and reading, and that damaged or
 * oversized documents are cut down to the same limits.
 */
#include "engine/state/TimbreToneStore.h"

#include <gtest/gtest.h>

using namespace BelvarionTimbreTone;
using ToneStore = Store<14, 96>;

namespace
{
    // The attack serves as a fingerprint: the tests tell by its value which of several remembered
    // tones came back.
    Settings toneWithAttack (float attack)
    {
        Settings s;
        s.attack = attack;
        return s;
    }

    // Joins each key as "timbre|lib" in storage order, oldest first, so one comparison covers
    // spelling, library and order. An empty library leaves the bar at the end, as in "Pad|".
    juce::StringArray timbresOf (const ToneStore& store, int row)
    {
        juce::StringArray names;

        for (auto& e : store.entriesOf (row))
            names.add (e.timbre + "|" + e.lib);

        return names;
    }
}

TEST (TimbreToneStore, BoundedReplacesNonFiniteValuesAndClamps)
{
    Settings s;
    s.profileRev = 2000000;
    // Infinity becomes the default 0.003, not the upper limit: a value that is not finite carries
    // no usable direction. Finite values such as the release of 99 go to the nearest limit, here
    // 12.
    s.attack = std::numeric_limits<float>::infinity();
    s.release = 99.0f;
    s.eqLow = -40.0f;
    s.rotMode = 7;
    s.nfType = -2;
    s.nfCut = 5.0f;
    s.nfEnvD = std::numeric_limits<float>::quiet_NaN();
    s.nEqMidHz = 9000.0f;
    s.nfOn = true;

    const auto b = bounded (s);
    EXPECT_EQ (b.profileRev, 1000000);
    EXPECT_FLOAT_EQ (b.attack, 0.003f);
    EXPECT_FLOAT_EQ (b.release, 12.0f);
    EXPECT_FLOAT_EQ (b.eqLow, -12.0f);
    EXPECT_EQ (b.rotMode, 3);
    EXPECT_EQ (b.nfType, 0);
    EXPECT_FLOAT_EQ (b.nfCut, 13.97f);
    EXPECT_FLOAT_EQ (b.nfEnvD, 10.0f);
    EXPECT_FLOAT_EQ (b.nEqMidHz, 8000.0f);
    EXPECT_TRUE (b.nfOn);
}

TEST (TimbreToneStore, RowKeepsTheNewest96AndLeavesOtherRowsAlone)
{
    ToneStore store;
    // An entry in another row, there to show that the overflow of row 3 does not push it out.
    store.remember (5, "Outra", "Lib", {});

    // One more than fits, so exactly one tone, "Timbre 0", is dropped from the old end.
    for (int i = 0; i < 97; ++i)
        store.remember (3, "Timbre " + juce::String (i), "Lib", toneWithAttack (0.01f));

    const auto row = store.entriesOf (3);
    ASSERT_EQ (row.size(), 96u);
    EXPECT_EQ (row.front().timbre, "Timbre 1");
    EXPECT_EQ (row.back().timbre, "Timbre 96");
    EXPECT_EQ (store.entriesOf (5).size(), 1u);
}

TEST (TimbreToneStore, KeysIgnoreCaseAndTheNewSpellingBecomesNewest)
{
    ToneStore store;
    store.remember (0, "Grand Piano", "Veltrin", toneWithAttack (0.1f));
    store.remember (0, "Pad", "Veltrin", {});
    // Same key as the first entry in another case. It replaces that entry, spelling included, and
    // moves behind "Pad", which makes it the last to be dropped when the row fills up.
    store.remember (0, "GRAND piano", "VELTRIN", toneWithAttack (0.2f));

    EXPECT_EQ (timbresOf (store, 0), juce::StringArray ({ "Pad|Veltrin", "GRAND piano|VELTRIN" }));

    Settings out;
    ASSERT_TRUE (store.recall (0, "  grand PIANO ", "veltrin", out));
    EXPECT_FLOAT_EQ (out.attack, 0.2f);
}

TEST (TimbreToneStore, EmptyKeysAndBadRowsStoreNothing)
{
    ToneStore store;
    // A name made of spaces is empty after trimming and cannot serve as a key.
    store.remember (0, "   ", "Lib", {});
    store.remember (14, "Piano", "Lib", {});
    store.remember (-1, "Piano", "Lib", {});

    for (int r = 0; r < 14; ++r)
        EXPECT_TRUE (store.entriesOf (r).empty());

    Settings out;
    EXPECT_FALSE (store.recall (0, "", "Lib", out));
    EXPECT_FALSE (store.recall (14, "Piano", "Lib", out));
}

TEST (TimbreToneStore, ToneWithoutLibraryIsAdoptedByTheFirstLibraryThatAsks)
{
    ToneStore store;
    store.remember (2, "Strings", "", toneWithAttack (0.5f));
    // A newer neighbour, so the adoption can be seen to move "Strings" to the newest place as well
    // as to fill in its library.
    store.remember (2, "Bells", "Vavazoz", {});

    Settings out;
    ASSERT_TRUE (store.recall (2, "Strings", "Aldemor", out));
    EXPECT_FLOAT_EQ (out.attack, 0.5f);
    EXPECT_EQ (timbresOf (store, 2), juce::StringArray ({ "Bells|Vavazoz", "Strings|Aldemor" }));

    // After the adoption the entry is an ordinary one: the adopting library finds it again in any
    // case, and another library no longer does.
    Settings again;
    EXPECT_TRUE (store.recall (2, "strings", "ALDEMOR", again));
    EXPECT_FALSE (store.recall (2, "Strings", "Outra", again)) << "the entry now belongs to its library";
}

TEST (TimbreToneStore, RecallWithoutLibraryFindsTheNewestOfThatTimbre)
{
    ToneStore store;
    store.remember (1, "Organ", "A", toneWithAttack (0.1f));
    store.remember (1, "Organ", "B", toneWithAttack (0.2f));
    // The newest entry of the row has a different timbre. The search must pass over it and stop at
    // library B's organ, the newer of the two.
    store.remember (1, "Other", "B", toneWithAttack (0.3f));

    Settings out;
    ASSERT_TRUE (store.recall (1, "organ", "", out));
    EXPECT_FLOAT_EQ (out.attack, 0.2f);
}

TEST (TimbreToneStore, LongTimbreNamesMatchOnTheirFirst160Characters)
{
    ToneStore store;
    const auto stem = juce::String::repeatedString ("x", 160);
    // The key is cut to 160 characters both when storing and when looking up. The two names differ
    // only after that point, so they share one entry.
    store.remember (0, stem + "first tail", "Lib", toneWithAttack (0.4f));

    Settings out;
    ASSERT_TRUE (store.recall (0, stem + "another tail", "Lib", out));
    EXPECT_FLOAT_EQ (out.attack, 0.4f);
    EXPECT_EQ (store.entriesOf (0).front().timbre.length(), 160);
}

TEST (TimbreToneStore, XmlRoundTripKeepsEveryRowAndItsOrder)
{
    ToneStore store;
    Settings rich;
    rich.profileRev = 3;
    rich.attack = 0.25f;
    rich.aeq = true;
    rich.rotMode = 2;
    rich.nfOn = true;
    rich.nfType = 4;
    rich.nfCut = 1200.0f;
    rich.nfTrack = 2;
    rich.nfDrive = 3;
    rich.nfBright = true;
    rich.nfVel = true;
    rich.nEqOn = true;
    rich.nEqTreble = -4.5f;

    store.remember (0, "Piano", "Veltrin", rich);
    // A tone without a library must stay without one after reading; only a recall that names a
    // library may assign it.
    store.remember (0, "Pad", "", {});
    store.remember (13, "Organ", "Solmea Organ Engine", {});

    juce::XmlElement root ("VEDIZUR2");
    store.writeToXml (root);
    ASSERT_EQ (root.getNumChildElements(), 3);

    ToneStore back;
    // Something to lose: if reading merged instead of replacing, this row would still hold an
    // entry.
    back.remember (4, "Forgotten", "Lib", {});
    back.readFromXml (root);

    EXPECT_EQ (timbresOf (back, 0), juce::StringArray ({ "Piano|Veltrin", "Pad|" }));
    EXPECT_EQ (timbresOf (back, 13), juce::StringArray ({ "Organ|Solmea Organ Engine" }));
    EXPECT_TRUE (back.entriesOf (4).empty()) << "reading replaces the whole memory";

    const auto s = back.entriesOf (0).front().settings;
    EXPECT_EQ (s.profileRev, 3);
    EXPECT_FLOAT_EQ (s.attack, 0.25f);
    EXPECT_TRUE (s.aeq);
    EXPECT_EQ (s.rotMode, 2);
    EXPECT_TRUE (s.nfOn);
    EXPECT_EQ (s.nfType, 4);
    EXPECT_FLOAT_EQ (s.nfCut, 1200.0f);
    EXPECT_EQ (s.nfTrack, 2);
    EXPECT_EQ (s.nfDrive, 3);
    EXPECT_TRUE (s.nfBright);
    EXPECT_TRUE (s.nfVel);
    EXPECT_TRUE (s.nEqOn);
    EXPECT_FLOAT_EQ (s.nEqTreble, -4.5f);
}

TEST (TimbreToneStore, WritesTheToneElementWordForWord)
{
    ToneStore store;
    Settings s;
    s.profileRev = 2;
    s.lcut = 0.32f;
    store.remember (6, "Pad Quente", "Vavazoz", s);

    juce::XmlElement root ("R");
    store.writeToXml (root);

    // Fixes attribute names, their order and the number format, on which saved documents depend.
    // The floats are written widened to double, which is why 0.32f appears as 0.3199999928474426;
    // the extra digits bring back the same float on reading.
    EXPECT_EQ (root.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<R><TONE layer=\"6\" timbre=\"Pad Quente\" lib=\"Vavazoz\" profileRev=\"2\" "
               "attack=\"0.003000000026077032\" release=\"0.550000011920929\" eqLow=\"0.0\" eqMid=\"0.0\" "
               "eqHigh=\"0.0\" lcut=\"0.3199999928474426\" hcut=\"0.0\" aeq=\"0\" rotMode=\"1\" rotAmt=\"0.0\" "
               "nfOn=\"0\" nfType=\"1\" nfCut=\"18000.0\" nfRes=\"0.0\" nfTrack=\"0\" nfDrive=\"0\" nfBright=\"0\" "
               "nfEnvAmt=\"0.0\" nfEnvA=\"0.001000000047497451\" nfEnvD=\"10.0\" nfEnvR=\"0.550000011920929\" "
               "nfVel=\"0\" nEqOn=\"0\" nEqBass=\"0.0\" nEqMid=\"0.0\" nEqMidHz=\"850.0\" nEqTreble=\"0.0\"/></R>");
}

TEST (TimbreToneStore, ReadingBoundsDamagedElements)
{
    // The first four children must be dropped: no layer, a layer past 13, a blank timbre and a
    // foreign tag. The fifth is kept with its values bounded, and its missing library is read as
    // empty.
    auto xml = juce::parseXML (
        "<VEDIZUR2>"
        "<TONE timbre=\"NoLayer\"/>"
        "<TONE layer=\"14\" timbre=\"TooHigh\"/>"
        "<TONE layer=\"0\" timbre=\"  \"/>"
        "<OTHER layer=\"0\" timbre=\"NotATone\"/>"
        "<TONE layer=\"0\" timbre=\"Odd\" attack=\"1e40\" nfCut=\"5\" rotMode=\"7\" profileRev=\"-4\" eqMid=\"nan\"/>"
        "</VEDIZUR2>");
    ASSERT_NE (xml, nullptr);

    ToneStore store;
    store.readFromXml (*xml);

    ASSERT_EQ (timbresOf (store, 0), juce::StringArray ({ "Odd|" }));

    for (int r = 1; r < 14; ++r)
        EXPECT_TRUE (store.entriesOf (r).empty());

    const auto s = store.entriesOf (0).front().settings;
    // 1e40 is beyond the range of a float, so the attack falls back to its default as any
    // non-finite value does.
    EXPECT_FLOAT_EQ (s.attack, 0.003f);
    EXPECT_FLOAT_EQ (s.nfCut, 13.97f);
    EXPECT_EQ (s.rotMode, 3);
    EXPECT_EQ (s.profileRev, 0);
    EXPECT_TRUE (std::isfinite (s.eqMid));
}

TEST (TimbreToneStore, ReadingKeepsTheLast96OfARowAndStopsAtItsLimits)
{
    juce::XmlElement root ("VEDIZUR2");

    // Four more than a row holds. The oldest four, T0 to T3, give way and the order of the
    // document is kept.
    for (int i = 0; i < 100; ++i)
    {
        auto* t = root.createNewChildElement ("TONE");
        t->setAttribute ("layer", 0);
        t->setAttribute ("timbre", "T" + juce::String (i));
    }

    ToneStore store;
    store.readFromXml (root);
    const auto row = store.entriesOf (0);
    ASSERT_EQ (row.size(), 96u);
    EXPECT_EQ (row.front().timbre, "T4");
    EXPECT_EQ (row.back().timbre, "T99");

    // A document stuffed with other elements is examined only so far.
    juce::XmlElement stuffed ("VEDIZUR2");

    for (int i = 0; i < 5440; ++i)
        stuffed.createNewChildElement ("JUNK");

    // A valid tone placed behind 5440 other children, beyond the point where reading stops. A
    // limit on stored tones alone would not catch this, since the junk stores nothing.
    auto* late = stuffed.createNewChildElement ("TONE");
    late->setAttribute ("layer", 1);
    late->setAttribute ("timbre", "TooLate");

    store.readFromXml (stuffed);
    EXPECT_TRUE (store.entriesOf (1).empty());
}
