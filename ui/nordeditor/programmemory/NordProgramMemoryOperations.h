#pragma once

#include "ui/nordeditor/NordProgramList.h"
#include "ui/nordeditor/programmemory/NordProgramMemoryPanel.h"
#include "nord/library/NordBackupPlan.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace belvarion::nord
{

/** A message box the operations ask for. `cancelText` empty: one button (`okText`). */
struct ProgramMemoryBox
{
    juce::MessageBoxIconType icon = juce::MessageBoxIconType::WarningIcon;
    juce::String title, message, okText, cancelText;
};

/** The default name a new backup is offered under: "Backup Nord Belvarion" (or the source backup's name followed
    by " (Belvarion)"), a blank, the date as "%Y-%m-%d" and ".ns4b", in the source backup's folder or else in
    `documents`. */
juce::File defaultBackupTarget (const juce::File& sourceBackup, juce::Time date, const juce::File& documents);

/** True when `target` is one of the files the backup copies from (case ignored where the file system ignores it). */
bool backupTargetIsASource (const juce::File& target, const juce::StringArray& sourcePaths);

/** The Nord editor's program memory: the program-memory panel while it is open, taking programs out of memory with
    one undo step per taking-out, restoring them, emptying memory, STORE AS, and the Nord backup job.

    The editor overlay owns one and forwards its entry points to it; everything it needs of the overlay and the engine
    comes through `Host`. Every deferred step (posted close, boxes, the file chooser, the job's completion) reaches it
    through a weak reference and does nothing once it is gone. Message thread only. */
class NordProgramMemoryOperations
{
public:
    struct Host
    {
        juce::Component* overlay = nullptr;                                 // the panel's parent; boxes belong to it
        std::vector<Stage4ProgramItem>* stage4Programs = nullptr;
        std::vector<Stage4ProgramItem>* liveStage4Programs = nullptr;
        std::function<void()> refillProgramLists;
        /** Asks for a program in the channel (a pending LIVE store is made first); false when it was refused at
            once. The callback is told, when the program has been read and lands, whether it loaded; it is not
            called when a newer load took the channel first. */
        std::function<bool (const Stage4ProgramItem&, std::function<void (bool loaded)>)> loadStage4Item;
        std::function<int (bool allowNameMatch)> findCurrentStage4ProgramIndex;
        std::function<bool()> sessionActive;
        /** The session program's name, else the anchor layer's display name. */
        std::function<juce::String()> storeAsName;
        /** The bank the session program stores (may exceed 7). */
        std::function<int()> sessionStoredBank;
        /** The engine's program store: the written file (empty on failure) and its message. */
        std::function<juce::File (juce::String& message, int bank, int slot)> storeProgram;
        std::function<void (const juce::String&)> showCanvasNotice;
        std::function<void()> refreshStateFromEngine;
        std::function<void()> layoutOverlay;                               // resized() and repaint
        std::function<void()> onProgramsChanged;
        std::function<void()> onEngineChanged;
        std::function<NordLibraryResolver*()> resolver;
    };

    /** Where the operations meet the desktop; tests replace them. */
    struct Seams
    {
        std::function<void (const ProgramMemoryBox&, std::function<void (bool ok)>)> showBox;
        /** Offers `proposed` in a save dialog that warns before replacing; hands back the chosen file, empty when
            cancelled. */
        std::function<void (const juce::File& proposed, std::function<void (const juce::File&)>)> chooseBackupFile;
        std::function<juce::Time()> now;
        std::function<juce::File()> documentsFolder;
        std::function<void (const juce::File&)> reveal;
        /** Plans a backup (the program memory's sources are collected inside). */
        std::function<bool (const std::vector<NordBackupProgram>&, NordBackupPlan&, juce::String& error)> planBackup;
    };

    explicit NordProgramMemoryOperations (Host host);
    ~NordProgramMemoryOperations();

    void openProgramMemoryPanel();
    void refreshProgramMemoryPanel();
    void closeProgramMemoryPanel();
    void confirmEmptyProgramMemory();
    void openStoreAs();
    void storeActiveProgramAt (int bank, int slot);
    void programStored (const juce::File& file);

    void removePrograms (const std::vector<int>& programIndices);
    void undoRemoval();
    void restoreRemoved();
    void listen (int programIndex);

    void saveProgramBackup();
    void chooseBackupTarget (std::shared_ptr<NordBackupPlan> plan);
    void startBackupJob (std::shared_ptr<NordBackupPlan> plan, const juce::File& target);
    void cancelBackup();
    double backupProgress() const;

    Host host;
    Seams seams;
    std::unique_ptr<NordProgramMemoryPanel> programMemoryPanel;
    std::vector<juce::StringArray> removalUndoStack;
    std::unique_ptr<NordBackupSaveJob> backupJob;
    std::unique_ptr<juce::FileChooser> backupChooser;

    /** The origin shown for programs the application stored itself in the Nord folder. */
    static juce::String storedHereOrigin() { return juce::String::fromUTF8 ("gravado no Belvarion"); }

private:
    void memoryChanged();
    void setPanelNotice (const juce::String& text, bool warning);
    void writeFailed();
    juce::StringArray keysOf (const std::vector<int>& programIndices) const;
    void backupTargetChosen (std::shared_ptr<NordBackupPlan> plan, juce::File chosen);
    void backupFinished (bool ok, const juce::String& message, int programs, int sounds, const juce::File& target);
    const std::vector<Stage4ProgramItem>& programs() const;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NordProgramMemoryOperations)
    JUCE_DECLARE_NON_COPYABLE (NordProgramMemoryOperations)
};

} // namespace belvarion::nord
