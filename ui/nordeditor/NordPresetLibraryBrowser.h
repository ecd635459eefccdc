#pragma once

#include "ui/nordeditor/NordPresetLibrary.h"
#include "nord/formats/NordFormat.h"
#include "nord/formats/NordStage4Program.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace belvarion::nord
{

/** The section preset library of the Nord editor: the browse list of one section, the item shown, auditioning an
    item into the running program, and the program display that tells the player where they are. The editor
    overlay owns one, sets the browse state on entry and exit, and fills the hooks; the engine is reached only
    through them.

    Message thread only, every member. */
class NordPresetLibraryBrowser : public juce::Component
{
public:
    NordPresetLibraryBrowser();

    //==============================================================================
    // Browse state (the overlay sets it on entry and exit and moves the index).
    int librarySection = -1;        // −1 not browsing; 0 organ, 1 piano, 2 synth
    bool libraryLayerOnly = false;  // load into the selected sub-layer only (piano or synth)
    bool libraryItemLoaded = false; // an item of this browse reached the engine
    int libraryIndex = 0;
    std::vector<PresetLibItem> libraryItems;

    //==============================================================================
    // Hooks the overlay fills. An empty hook is skipped; an empty engine hook loads nothing.

    /** Replaces the section (or one sub-layer, −1 for all) of the channel's Nord program with that of `program`,
        recording `nameHash` as the loaded preset; false when nothing changed. */
    std::function<bool (int section, const NordStage4Program& program, int subLayer, uint32_t nameHash, bool restore)>
        applyNordSectionFrom;
    std::function<void()> releaseAllMouseNotes;
    std::function<void()> resetParameterAttachments;
    std::function<void()> resetQuickMixLocks;
    std::function<void()> refreshStateFromEngine;
    std::function<void()> onEngineChanged;
    std::function<int()> selectedPianoLayer;
    std::function<int()> selectedSynthLayer;
    /** Called after the display changed, so that the panel canvas can show the same browse line. */
    std::function<void (const PresetBrowseDisplay&)> onDisplayChanged;

    //==============================================================================
    /** Replaces the list with the presets of the section (0 organ, 1 piano, any other value synth). */
    void rebuildPresetLibrary (int section);

    /** Writes the browse state into the display; repaints only when one of its five values changed. */
    void publishPresetBrowse();

    /** Reads, parses and applies the item at `libraryIndex`, then publishes. A preset that cannot be read or
        parsed leaves the engine as it was. */
    void loadPresetLibraryItem();

    const PresetBrowseDisplay& getDisplay() const noexcept { return display; }

    void paint (juce::Graphics&) override;

    /** The largest preset file or bundle entry read: the largest Stage 4 file the reader accepts. */
    static constexpr int64_t maxPresetBytes = kMaxStage4FileBytes;

private:
    bool readItemBytes (const PresetLibItem& item, juce::MemoryBlock& bytes) const;

    PresetBrowseDisplay display;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NordPresetLibraryBrowser)
};

} // namespace belvarion::nord
