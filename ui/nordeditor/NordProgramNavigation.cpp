// Moving through the Nord editor's lists: stepping with wrap-around, the PROGRAMA 1–8 page slots, finding the current
// quick preset, collecting the quick-preset list and composing the PROGRAMAS menu.

#include "ui/nordeditor/NordProgramNavigation.h"

#include "nord/formats/NordFormat.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordPaths.h"

namespace belvarion::nord
{

// A negative `current` counts as no selection, so the first step in either direction lands on the
// first item and `delta` is ignored.
int wrappedListIndex (int current, int delta, int count)
{
    if (count <= 0)
        return -1;

    if (current < 0)
        return 0;

    // The remainder of a negative number is negative or zero in C++, so `count` is added before
    // the second remainder: from 0 with delta −1 and 5 items, −1 % 5 is −1, plus 5 is 4, the last
    // item.
    return ((current + delta) % count + count) % count;
}

bool programStepGoesToPresets (bool programsEmpty, bool sessionActive, bool presetsEmpty)
{
    // With programs listed but no session and no presets, the step stays on the programs, since
    // there is nothing else to move through.
    return programsEmpty || (! sessionActive && ! presetsEmpty);
}

int stage4SlotTargetIndex (const std::vector<Stage4ProgramItem>& programs, int currentIndex, bool sessionActive,
                           int storedBank, int storedSlot, int position)
{
    const int n = (int) programs.size();

    if (n == 0)
        return -1;

    const bool listed = currentIndex >= 0 && currentIndex < n;
    int bank = 0, page = 0;

    if (listed)
    {
        // The page comes from the program's slot and not from its list index: slot 19 is page 2,
        // because 19 / 8 drops the remainder.
        bank = programs[(size_t) currentIndex].bank;
        page = programs[(size_t) currentIndex].slot / 8;
    }
    else if (sessionActive)
    {
        bank = juce::jlimit (0, 7, storedBank);
        // The stored slot may be out of range: a negative one counts as slot 0, and 100 would give
        // page 12 without the cap at 7.
        page = storedSlot > 55 ? 7 : juce::jmax (0, storedSlot) / 8;
    }

    // Clamping the position keeps the result on this page: page 2 with position 3 wants slot 19,
    // and position 9 is taken as 7, so slot 23.
    const int wanted = page * 8 + juce::jlimit (0, 7, position);

    // Bank and slot are matched item by item, so the list may have gaps or stand in another order.
    for (int i = 0; i < n; ++i)
        if (programs[(size_t) i].bank == bank && programs[(size_t) i].slot == wanted)
            return i;

    // With no listed program to stay on, the button still loads something: position 6 in a list of
    // three programs gives index 2.
    return listed ? -1 : juce::jlimit (0, n - 1, position);
}

int findQuickPresetIndex (const std::vector<QuickPresetEntry>& presets, const juce::File& channelFile,
                          const juce::String& channelEntry, const juce::String& programText)
{
    // An entry without "#" is kept whole, and a channel with no entry gives an empty key, which
    // matches a plain file's empty entry path in the loop below.
    const auto key = channelEntry.upToFirstOccurrenceOf ("#", false, false);

    for (size_t i = 0; i < presets.size(); ++i)
        if (presets[i].file == channelFile && presets[i].entryPath.equalsIgnoreCase (key))
            return (int) i;

    // The fallback by name looks at plain files only, so a bundle entry that happens to have the
    // same name is not taken for the current preset.
    if (key.isEmpty() && programText.isNotEmpty())
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i].entryPath.isEmpty() && presets[i].displayName.equalsIgnoreCase (programText))
                return (int) i;

    return -1;
}

std::vector<QuickPresetEntry> collectQuickPresets (bool samples, const juce::File& channelSource)
{
    std::vector<QuickPresetEntry> list;

    // The bundle's entries are added whatever `samples` says; the flag only chooses which files
    // are searched for in the folders.
    if (channelSource.existsAsFile() && detectNordFormat (channelSource) == NordFormatKind::Bundle)
        for (const auto& entry : NordBundleArchive::getCachedEntries (channelSource))
            if (auto e = quickPresetForBundleEntry (channelSource, entry))
                list.push_back (std::move (*e));

    // Each extension stands here in lower and in upper case, so both spellings are found even
    // where file name matching respects case.
    static const char* samplePatterns =
        "*.nsmp;*.nsmp2;*.nsmp3;*.nsmp4;*.ns4y;*.NSMP;*.NSMP2;*.NSMP3;*.NSMP4;*.NS4Y;*.ns4b;*.ns4pb;*.ns4pbundle;*.ns4yb;"
        "*.ns4ybundle;*.ns4nb;*.ns4nbundle;*.ns4ob;*.ns4obundle;*.ns4s;*.ns3b;*.ns2b;*.ne7b;*.ne7pbundle;*.ne7sbundle;"
        "*.ne7rbundle;*.ne6b;*.ne5b;*.np6b;*.np6pbundle;*.np5b;*.nw2b;*.nw2pbundle;*.no3b;*.no3pbundle;*.ng2b;*.ng2pbundle;"
        "*.NS4B;*.NS4PB;*.NS4PBUNDLE;*.NS4YB;*.NS4YBUNDLE;*.NS4NB;*.NS4NBUNDLE;*.NS4OB;*.NS4OBUNDLE;*.NS4S;*.NS3B;*.NS2B;"
        "*.NE7B;*.NE7PBUNDLE;*.NE7SBUNDLE;*.NE7RBUNDLE;*.NE6B;*.NE5B;*.NP6B;*.NP6PBUNDLE;*.NP5B;*.NW2B;*.NW2PBUNDLE;"
        "*.NO3B;*.NO3PBUNDLE;*.NG2B;*.NG2PBUNDLE";

    const auto files = NordPaths::findNordFilesInDirectories (NordPaths::searchDirectories(),
                                                              samples ? samplePatterns : "*.npno;*.NPNO", 3, 500);
    // The merge remembers positions in `list`, so until the loop ends the list may only grow at
    // its end.
    QuickPresetPianoMerge merge;

    for (const auto& file : files)
    {
        // A bundle lying in the folders is not an item itself; its entries are listed only when it
        // is the channel's source.
        if (isNordBundleExtension (file.getFileExtension()))
            continue;

        if (samples)
            list.push_back (quickPresetForSampleFile (file));
        else
        {
            const auto summary = NpnoBank::inspectHeader (file);
            merge.add (list, quickPresetForPiano (file, summary), summary);
        }
    }

    // Sorting must wait until here, because it moves items away from the positions the merge has
    // stored.
    sortQuickPresets (list);
    return list;
}

void addQuickPresetItems (juce::PopupMenu& menu, const std::vector<QuickPresetEntry>& presets, int firstId, int current)
{
    juce::String group;

    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& p = presets[i];

        // A header is added when the group differs from the item before, so a group that is split
        // up in the list gets its header again. Leading items with an empty group get none.
        if (p.group != group)
        {
            menu.addSectionHeader (p.group);
            group = p.group;
        }

        // The id carries the list index, so the list must keep its order until the result is
        // handled: with base 700001, the fifth item has id 700005. A `current` of −1 ticks
        // nothing.
        menu.addItem (firstId + (int) i, p.detail.isNotEmpty() ? p.displayName + "  (" + p.detail + ")" : p.displayName,
                      true, (int) i == current);
    }
}

juce::PopupMenu buildStage4ProgramMenu (const ProgramMenuInputs& in)
{
    // A null list is treated as an empty one; the static vectors give the references below
    // something to bind to.
    static const std::vector<Stage4ProgramItem> noPrograms;
    static const std::vector<QuickPresetEntry> noPresets;
    const auto& programs = in.programs != nullptr ? *in.programs : noPrograms;
    const auto& live = in.live != nullptr ? *in.live : noPrograms;
    const auto& presets = in.presets != nullptr ? *in.presets : noPresets;
    // Labels with accents are written as UTF-8 bytes and need this conversion, since juce::String
    // expects plain ASCII from a char pointer.
    const auto utf8 = [] (const char* t) { return juce::String::fromUTF8 (t); };

    juce::PopupMenu banks;

    for (int bank = 0; bank < 8; ++bank)
    {
        juce::PopupMenu items;
        int count = 0;

        for (size_t i = 0; i < programs.size(); ++i)
            if (programs[i].bank == bank)
            {
                // Ids start at 1 because a popup menu returns 0 when it is dismissed. The index
                // counts through the whole list, not within the bank.
                items.addItem ((int) i + 1, programs[i].location + "   " + programs[i].displayName, true,
                               (int) i == in.currentProgram);
                ++count;
            }

        // Banks without programs are left out; bank 2 with 12 programs reads "Banco C  (12)".
        if (count > 0)
            banks.addSubMenu ("Banco " + juce::String::charToString ((juce::juce_wchar) ('A' + bank)) + "  ("
                                  + juce::String (count) + ")",
                              items);
    }

    juce::PopupMenu catalogue;
    addQuickPresetItems (catalogue, presets, programmenu::quickPresetBase, in.currentPreset);

    juce::PopupMenu menu;
    menu.addSectionHeader ("PROGRAMAS");
    menu.addSubMenu (programs.empty() ? utf8 ("Bancos A\xe2\x80\x93H  (mem\xc3\xb3ria vazia)") : utf8 ("Bancos A\xe2\x80\x93H"),
                     banks, ! programs.empty());

    if (! live.empty())
    {
        juce::PopupMenu liveMenu;

        for (size_t i = 0; i < live.size(); ++i)
            liveMenu.addItem (programmenu::liveBase + (int) i, live[i].displayName);

        menu.addSubMenu ("Live", liveMenu);
    }

    // With no presets the catalogue stays visible but disabled, unlike Live, which is left out
    // when empty.
    menu.addSubMenu (utf8 ("Cat\xc3\xa1logo Nord"), catalogue, ! presets.empty());
    menu.addSeparator();
    menu.addSectionHeader (utf8 ("MEM\xc3\x93RIA"));
    menu.addItem (programmenu::openMemoryPanel, utf8 ("Programas da mem\xc3\xb3ria e backup\xe2\x80\xa6"),
                  ! programs.empty() || in.programMemoryHasList);

    if (in.canImport)
        menu.addItem (programmenu::importBackup, utf8 ("Importar backup\xe2\x80\xa6"));

    if (! programs.empty())
        menu.addItem (programmenu::emptyMemory, utf8 ("Esvaziar mem\xc3\xb3ria\xe2\x80\xa6"));

    if (in.programMemoryHasList)
        menu.addItem (programmenu::showAllPrograms, "Mostrar todos os programas das pastas");

    return menu;
}

} // namespace belvarion::nord
