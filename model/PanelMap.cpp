/*
 * Derives the list of mappable panel codes and their targets from the item table, and translates
 * between stored integers, targets and display names. The code list filters the table, and the
 * target list expands each code by the kind of its control. SHIFT functions are not declared
 * separately: they are parsed out of the label text, so editing a label can add or remove a
 * target. Both lists are built on first use and stay constant afterwards.
 */
#include "model/PanelMap.h"

#include "model/PanelText.h"

namespace belvarion::nord::panelmap
{
namespace
{

using faithful::Id;
using faithful::Kind;

// The names of the members of a selector group or drawbar row, in Id order.
struct GroupNames
{
    // The range is inclusive and names is indexed by id - first, so it needs last - first + 1
    // entries; the rest stay null.
    Id first, last;
    const char* prefix;
    const char* names[9];
};

const GroupNames groupNameTable[] = {
    { 29, 37, "DRAWBAR ", { "16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'" } },
    { 17, 22, "ORGAN MODEL ", { "FARF", "PIPE 1", "VOX", "PIPE 2", "B3", "B3 BASS" } },
    { 50, 55, "PIANO ", { "ELECTRIC", "CLAV", "UPRIGHT", "DIGITAL", "GRAND", "MISC" } },
    { 145, 150, "MOD 1 ", { "RM", "A-WAH", "TREM", "WAH", "A-PAN", "PUMP" } },
    { 155, 160, "MOD 2 ", { "CHORUS", "VIBE", "FLANGER", "ENSEMBLE", "PHASER", "SPIN" } },
    { 168, 173, "AMP ", { "SMALL", "TO ROTARY", "JC", "LP FILTER", "TWIN", "HP FILTER" } },
    { 195, 200, "REVERB ", { "ROOM", "STAGE", "BOOTH", "HALL", "SPRING", "CATHEDRAL" } },
};

bool isOneOf (Id id, std::initializer_list<Id> ids)
{
    for (auto candidate : ids)
        if (candidate == id)
            return true;
    return false;
}

juce::String labelOf (Id id)
{
    if (id <= 0 || id >= faithful::numItems)
        return {};
    return faithful::textFromUtf8 (faithful::item (id).label);
}

} // namespace

const std::vector<std::pair<int, Id>>& codes()
{
    static const std::vector<std::pair<int, Id>> list = []
    {
        std::vector<std::pair<int, Id>> pairs;
        pairs.reserve (196);

        // Of the 201 ids from 3 to 203, three have no table row (108, 109, 136) and two are the
        // display areas 77 and 101, which leaves the 196 reserved above.
        for (Id id = 3; id <= 203; ++id)
            if (faithful::item (id).id != faithful::noControl && id != 77 && id != 101)
                pairs.emplace_back ((int) id, id);

        return pairs;
    }();
    return list;
}

const std::vector<Target>& targets()
{
    static const std::vector<Target> list = []
    {
        std::vector<Target> all;
        // 196 codes, one extra target for each of the 2 dials and 23 SHIFT functions make 221.
        all.reserve (221);

        for (const auto& [code, id] : codes())
        {
            const Kind kind = faithful::item (id).kind;

            if (kind == Kind::Dial)
            {
                all.push_back ({ code, id, stepDown });
                all.push_back ({ code, id, stepUp });
                continue;
            }

            all.push_back ({ code, id, faithful::isContinuous (kind) ? continuous : press });

            if (shiftName (id).isNotEmpty())
                all.push_back ({ code, id, shift });
        }

        return all;
    }();
    return list;
}

bool decodeActionArg (int argument, Target& out)
{
    if (argument < 1 || argument > 3999)
        return false;

    // 1137 splits into code 137 and mode 2, its SHIFT function; 2072 into code 72 and mode 3, a
    // dial step down. The range check above keeps the mode within 1 to 4, so continuous never
    // comes out of here.
    out.code = argument % 1000;
    out.mode = (std::uint8_t) (1 + argument / 1000);
    // Cleared so that an id the caller passed in cannot survive an unknown code. After a refusal
    // from here on, out still holds the decoded code and mode.
    out.id = faithful::noControl;

    for (const auto& [code, id] : codes())
        if (code == out.code)
        {
            out.id = id;
            break;
        }

    if (out.id == faithful::noControl)
        return false;

    const Kind kind = faithful::item (out.id).kind;

    switch (out.mode)
    {
        case stepDown:
        case stepUp: return kind == Kind::Dial;
        case shift: return shiftName (out.id).isNotEmpty();
        // Only press reaches this case. Dials and continuous controls refuse it because they have
        // no click target in targets().
        default: return kind != Kind::Dial && ! faithful::isContinuous (kind);
    }
}

juce::String displayName (const Target& target)
{
    const Id id = target.id;
    const juce::String label = labelOf (id);
    // The hint starts at two spaces and a bracket; a label written with one space would keep the
    // hint in its name.
    const int hint = label.indexOf ("  (");
    juce::String name = (hint >= 0 ? label.substring (0, hint) : label).trim();

    bool grouped = false;

    for (const auto& group : groupNameTable)
        if (id >= group.first && id <= group.last)
        {
            // The members of a group share one label in the table, so the name comes from the
            // group: id 31 is index 2 and reads "DRAWBAR 8'".
            name = juce::String (group.prefix) + group.names[id - group.first];
            grouped = true;
        }

    if (! grouped)
    {
        // The eight buttons share one label, so the number comes from the id: 78 gives "PROGRAMA
        // 1" and 85 gives "PROGRAMA 8".
        if (id >= 78 && id <= 85)
            name = "PROGRAMA " + juce::String (id - 77);
        else if (isOneOf (id, { 9, 10, 39, 40, 91, 92, 93 }))
            name << " VOLUME";
        else if (isOneOf (id, { 11, 12, 41, 42, 94, 95, 96 }))
            name << " ON/OFF";
        else if (id >= 102 && id <= 104)
            name = "SYNTH " + name;
    }

    switch (target.mode)
    {
        case stepUp: return name + " +";
        case stepDown: return name + " -";
        case shift:
        {
            // Drops the selector word before the SHIFT name is added, so id 143 reads "MOD 1 ·
            // VARIATION" rather than "MOD 1 TIPO · VARIATION".
            const int tipo = name.indexOf (" TIPO");
            const juce::String base = tipo >= 0 ? name.substring (0, tipo) : name;
            return base + juce::String::fromUTF8 (" \xc2\xb7 ") + shiftName (id);
        }
        default: return name;
    }
}

juce::String shiftName (Id id)
{
    const juce::String label = labelOf (id);
    const int open = label.indexOfChar ('(');

    if (open < 0)
        return {};

    juce::String inner = label.substring (open + 1);
    const int close = inner.lastIndexOfChar (')');

    if (close >= 0)
        inner = inner.substring (0, close);

    // The function name is what follows the first colon, so "(botão direito: ANGLE)" gives
    // "ANGLE". A bracket without a colon gives an empty string, and the control then has no SHIFT
    // target.
    return inner.fromFirstOccurrenceOf (":", false, false).trim();
}

} // namespace belvarion::nord::panelmap
