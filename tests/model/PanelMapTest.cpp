// Panel action codes: the code list, the stored action argument (decoding and refusals), the names a target is listed
// under and the SHIFT function names cut from the labels.

#include "model/PanelMap.h"

#include "tests/support/Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace fa = belvarion::nord::faithful;
namespace pm = belvarion::nord::panelmap;
using belvarion::test::utf8;

TEST (PanelMapCodes, EveryControlButTheWheelsDisplaysAndKeyboardInAscendingOrder)
{
    const auto& list = pm::codes();
    ASSERT_EQ (list.size(), 196u);
    EXPECT_EQ (&list, &pm::codes());

    int previous = 0;
    for (const auto& [code, id] : list)
    {
        EXPECT_EQ (code, id);
        EXPECT_GT (code, previous);
        EXPECT_NE (fa::item (id).id, 0) << id;
        previous = code;
    }

    for (int absent : { 0, 1, 2, 77, 101, 108, 109, 136, 204 })
        for (const auto& pair : list)
            EXPECT_NE (pair.first, absent);

    EXPECT_EQ (list.front().first, 3);
    EXPECT_EQ (list.back().first, 203);
}

TEST (PanelMapDecode, ArgumentsAcceptedAndRefused)
{
    struct Case
    {
        int argument;
        bool accepted;
        int code, id, mode; // expected fields; code -1: the target stays untouched
    };

    const Case cases[] = {
        { 0, false, -1, 0, 0 },
        { 4000, false, -1, 0, 0 },
        { -5, false, -1, 0, 0 },
        { 1000, false, 0, 0, 2 },
        { 2000, false, 0, 0, 3 },
        { 3000, false, 0, 0, 4 },
        { 1, false, 1, 0, 1 },     // pitch stick has no code
        { 2, false, 2, 0, 1 },     // mod wheel
        { 77, false, 77, 0, 1 },   // program display
        { 136, false, 136, 0, 1 }, // an empty row
        { 3, false, 3, 3, 1 },     // MASTER LEVEL is a knob: not pressed
        { 57, false, 57, 57, 1 },  // PIANO MODEL is a dial: stepped, not pressed
        { 2057, true, 57, 57, 3 },
        { 3057, true, 57, 57, 4 },
        { 2072, true, 72, 72, 3 },
        { 3072, true, 72, 72, 4 },
        { 2003, false, 3, 3, 3 },  // a knob is not stepped
        { 3068, false, 68, 68, 4 }, // nor a button
        { 68, true, 68, 68, 1 },
        { 1068, true, 68, 68, 2 }, // SHIFT of STORE
        { 1069, false, 69, 69, 2 }, // LIBRARY ORGAN has no SHIFT function
        { 1143, true, 143, 143, 2 },
        { 1111, true, 111, 111, 2 }, // a knob's SHIFT function (MST CLK) is allowed
        { 145, true, 145, 145, 1 },  // a selector LED is pressed
        { 29, false, 29, 29, 1 },    // a drawbar is continuous
        { 203, true, 203, 203, 1 },
        { 3999, false, 999, 0, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.argument);
        pm::Target target { 7777, 55, 9 };
        EXPECT_EQ (pm::decodeActionArg (c.argument, target), c.accepted);

        if (c.code < 0)
        {
            EXPECT_EQ (target.code, 7777);
            EXPECT_EQ (target.id, 55);
            EXPECT_EQ (target.mode, 9);
        }
        else
        {
            EXPECT_EQ (target.code, c.code);
            EXPECT_EQ (target.id, c.id);
            EXPECT_EQ (target.mode, c.mode);
        }
    }
}

TEST (PanelMapNames, DisplayNamesByControlAndMode)
{
    struct Case
    {
        fa::Id id;
        int mode;
        const char* name;
    };

    const Case cases[] = {
        { 29, 0, "DRAWBAR 16'" },
        { 33, 0, "DRAWBAR 2 2/3'" },
        { 37, 0, "DRAWBAR 1'" },
        { 17, 1, "ORGAN MODEL FARF" },
        { 22, 1, "ORGAN MODEL B3 BASS" },
        { 54, 1, "PIANO GRAND" },
        { 145, 1, "MOD 1 RM" },
        { 160, 1, "MOD 2 SPIN" },
        { 169, 1, "AMP TO ROTARY" },
        { 200, 1, "REVERB CATHEDRAL" },
        { 78, 1, "PROGRAMA 1" },
        { 85, 1, "PROGRAMA 8" },
        { 9, 0, "ORGAN A VOLUME" },
        { 93, 0, "SYNTH C VOLUME" },
        { 94, 1, "SYNTH A ON/OFF" },
        { 42, 1, "PIANO B ON/OFF" },
        { 103, 0, "SYNTH ENCODER 2" },
        { 72, 4, "PROGRAMA +" },
        { 57, 3, "PIANO MODEL -" },
        { 68, 1, "STORE" },
        { 68, 2, "STORE \xc2\xb7 STORE AS" },
        { 143, 2, "MOD 1 \xc2\xb7 VARIATION" },
        { 201, 2, "REVERB \xc2\xb7 VARIATION" },
        { 4, 2, "ROTARY ORGAN \xc2\xb7 CLOSE MIC" },
        { 65, 2, "MST CLK TAP \xc2\xb7 KB SYNC DO CLOCK" },
        { 3, 0, "MASTER LEVEL" },
        { 0, 1, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (pm::displayName ({ c.id, c.id, (std::uint8_t) c.mode }), utf8 (c.name)) << c.id << " mode " << c.mode;
}

TEST (PanelMapNames, ShiftNamesCutFromTheLabels)
{
    struct Case
    {
        fa::Id id;
        const char* name;
    };

    const Case cases[] = {
        { 4, "CLOSE MIC" }, { 6, "ANGLE" }, { 43, "PED NOISE" }, { 65, "KB SYNC DO CLOCK" }, { 68, "STORE AS" },
        { 98, "KB SYNC" },  { 111, "MST CLK" }, { 112, "PATTERN" }, { 137, "ALL FX OFF" }, { 178, "PING PONG" },
        { 179, "ANALOG" },  { 8, "" }, { 69, "" }, { 0, "" }, { 108, "" }, { 204, "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (pm::shiftName (c.id), juce::String (c.name)) << c.id;
}

TEST (PanelMapNames, EveryAcceptedArgumentHasANameAndEveryStoredFormRoundTrips)
{
    for (const auto& [code, id] : pm::codes())
        for (int mode = 1; mode <= 4; ++mode)
        {
            pm::Target target;
            if (! pm::decodeActionArg (pm::encodeActionArg (code, mode), target))
                continue;

            EXPECT_EQ (target.code, code);
            EXPECT_EQ (target.mode, mode);
            EXPECT_TRUE (pm::displayName (target).trim().isNotEmpty()) << code << " mode " << mode;
            EXPECT_FALSE (pm::displayName (target).contains ("(")) << code;
        }
}

TEST (PanelMapTargets, OneListOfEveryWayToDriveThePanel)
{
    const auto& list = pm::targets();
    ASSERT_EQ (list.size(), 221u);
    EXPECT_EQ (&list, &pm::targets());

    int perMode[5] = {};
    std::vector<int> continuousCodes, shiftIds;

    for (const auto& t : list)
    {
        ASSERT_LE (t.mode, 4);
        ++perMode[t.mode];
        EXPECT_EQ (t.code, t.id);
        if (t.mode == pm::continuous)
            continuousCodes.push_back (t.code);
        if (t.mode == pm::shift)
            shiftIds.push_back (t.id);
    }

    EXPECT_EQ (perMode[0], 45);
    EXPECT_EQ (perMode[1], 149);
    EXPECT_EQ (perMode[2], 23);
    EXPECT_EQ (perMode[3], 2);
    EXPECT_EQ (perMode[4], 2);

    // The host parameters are numbered in this order, so it is part of every saved host session.
    const std::vector<int> expectedContinuous { 3,   5,   9,   10,  29,  30,  31,  32,  33,  34,  35,  36,  37,  39,  40,
                                                91,  92,  93,  102, 103, 104, 111, 113, 116, 120, 121, 125, 126, 129, 130,
                                                131, 141, 142, 151, 152, 161, 162, 163, 164, 165, 174, 175, 176, 189, 202 };
    EXPECT_EQ (continuousCodes, expectedContinuous);

    const std::vector<int> expectedShift { 4,   6,   43,  65,  68,  98,  111, 112, 121, 123, 124, 128,
                                           133, 137, 141, 143, 153, 166, 174, 177, 178, 179, 201 };
    EXPECT_EQ (shiftIds, expectedShift);

    // A control's targets stand together in table order: the dials step down then up; a SHIFT target follows its
    // control's own.
    for (size_t i = 0; i < list.size(); ++i)
    {
        if (list[i].mode == pm::stepDown)
        {
            ASSERT_LT (i + 1, list.size());
            EXPECT_EQ (list[i + 1].mode, pm::stepUp);
            EXPECT_EQ (list[i + 1].id, list[i].id);
            EXPECT_TRUE (list[i].id == 57 || list[i].id == 72) << list[i].id;
        }
        if (list[i].mode == pm::shift)
        {
            ASSERT_GT (i, 0u);
            EXPECT_EQ (list[i - 1].id, list[i].id);
            EXPECT_TRUE (list[i - 1].mode == pm::continuous || list[i - 1].mode == pm::press);
        }
    }
}

TEST (PanelMapTargets, StoredArgumentsAreAcceptedExactlyForTheListedTargets)
{
    // Every argument 1..3999 that decoding accepts is a listed target of mode 1 to 4 and every such target's argument
    // is accepted: the list and the refusal rule never disagree, so a learned mapping always survives a restore.
    std::vector<std::pair<int, int>> listed, accepted;

    for (const auto& t : pm::targets())
        if (t.mode != pm::continuous)
            listed.emplace_back (t.code, t.mode);

    for (int argument = 1; argument <= 3999; ++argument)
    {
        pm::Target t;
        if (pm::decodeActionArg (argument, t))
        {
            EXPECT_EQ (pm::encodeActionArg (t.code, t.mode), argument);
            accepted.emplace_back (t.code, t.mode);
        }
    }

    std::sort (listed.begin(), listed.end());
    std::sort (accepted.begin(), accepted.end());
    EXPECT_EQ (accepted, listed);
}
