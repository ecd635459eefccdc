#pragma once

#include "ui/nordeditor/NordProgramList.h"
#include "ui/nordeditor/NordQuickPresets.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace belvarion::nord
{

/** The index `delta` places away from `current` in a list of `count`, wrapping at both ends (from the first, −1 reaches
    the last; with 64 items +8 from 60 reaches 4); 0 when `current` is −1; −1 for an empty list. */
int wrappedListIndex (int current, int delta, int count);

/** Whether the PROGRAMA dial and the page command step quick presets rather than programs: with no program listed, or
    with no program session while quick presets exist. */
bool programStepGoesToPresets (bool programsEmpty, bool sessionActive, bool presetsEmpty);

/** What the PROGRAMA 1–8 buttons load: the program at `position` (clamped 0..7) of the current page. The page is the
    current program's (`currentIndex` ≥ 0), else the session program's stored bank (capped at 7) and slot / 8 (a slot
    above 55 counts as page 7), else bank A page 1. Returns the first listed program at that bank and slot; with none
    there: −1 when the current program is listed, else the item at `position` clamped into the list. −1 for an empty
    list. */
int stage4SlotTargetIndex (const std::vector<Stage4ProgramItem>& programs, int currentIndex, bool sessionActive,
                           int storedBank, int storedSlot, int position);

/** The channel's current quick preset: the first entry of the channel's file whose entry path equals the channel's
    entry up to its first "#" (case ignored); else, with no entry, the first plain entry named `programText` (case
    ignored); −1 when none. */
int findQuickPresetIndex (const std::vector<QuickPresetEntry>& presets, const juce::File& channelFile,
                          const juce::String& channelEntry, const juce::String& programText);

/** The quick-preset list of a channel: the entries of the bundle the channel last loaded from (when it is one), then
    the Nord piano files (one per name, the best ranked) or, for a synth layer, the sample and synth preset files of
    the Nord folders; in menu order. Reads the folders three levels deep, at most 500 files. Message thread. */
std::vector<QuickPresetEntry> collectQuickPresets (bool samples, const juce::File& channelSource);

/** Item ids of the PROGRAMAS menu. Programs are list index + 1; quick presets 700001 + index; Live programs 800001 +
    index. */
namespace programmenu
{
    constexpr int quickPresetBase = 700001;
    constexpr int liveBase = 800001;
    constexpr int importBackup = 900001;
    constexpr int emptyMemory = 900002;
    constexpr int showAllPrograms = 900003;
    constexpr int openMemoryPanel = 900004;
}

/** What the PROGRAMAS menu is built from. */
struct ProgramMenuInputs
{
    const std::vector<Stage4ProgramItem>* programs = nullptr;
    const std::vector<Stage4ProgramItem>* live = nullptr;
    const std::vector<QuickPresetEntry>* presets = nullptr;
    bool programMemoryHasList = false;
    bool canImport = false;
    int currentProgram = -1;
    int currentPreset = -1;
};

/** The quick-preset items (group headers, "name  (detail)", ticked current) with ids `firstId` + index. */
void addQuickPresetItems (juce::PopupMenu& menu, const std::vector<QuickPresetEntry>& presets, int firstId, int current);

/** The PROGRAMAS menu: banks A–H with their programs, Live, the catalogue and the program-memory entries. */
juce::PopupMenu buildStage4ProgramMenu (const ProgramMenuInputs& inputs);

} // namespace belvarion::nord
