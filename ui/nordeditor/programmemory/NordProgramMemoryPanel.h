#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <set>
#include <vector>

namespace belvarion::nord
{

/** The program memory laid out as the instrument stores it: eight banks A to H of 64 positions, one bank shown as an
    8 × 8 grid. Positions claimed by two or more programs are drawn amber and keep "Salvar backup…" locked until the
    user picks which program stays (the conflict chooser). The same panel is the position picker of STORE AS.

    The panel changes no file: every request goes out through a callback and the owner answers with a new model
    through `setPrograms`. Message thread only. */
class NordProgramMemoryPanel : public juce::Component, public juce::TooltipClient, private juce::Timer
{
public:
    struct Program
    {
        juce::String name;
        juce::String origin;    // the source file's name with extension, or the owner's text for its own programs
        int bank = 0;           // 0..7
        int slot = 0;           // 0..63
    };

    class BankTab : public juce::Button
    {
    public:
        BankTab() : juce::Button ({}) {}
        void paintButton (juce::Graphics&, bool isHighlighted, bool isDown) override;

        juce::String letter;
        int usedCount = 0;
        int clashCount = 0;
    };

    class ConflictChooser;

    NordProgramMemoryPanel();
    ~NordProgramMemoryPanel() override;

    //==============================================================================
    // Callbacks, set by the owner; an empty one is skipped.
    std::function<void (const std::vector<int>& programIndices)> onRemovePrograms;
    std::function<void (int programIndex)> onListen;
    std::function<void()> onUndo;
    std::function<void()> onRestoreRemoved;
    std::function<void()> onSaveBackup;
    std::function<void()> onCancelBackup;
    std::function<void()> onClose;
    /** 0..1 while a backup is being written, negative when none runs. */
    std::function<double()> backupProgress;

    //==============================================================================
    void setPrograms (std::vector<Program> programs, int removedCount, bool canUndo, int liveCount);
    static juce::String originLabel (const juce::String& origin);
    void showBank (int bank);

    void beginPick (juce::String programName, int bank, std::function<void (int, int)> onPicked);
    void confirmPick();
    void leavePickMode();
    void removeSelection();
    void setSelected (int programIndex, bool selected);
    void showConflictChooser (int slot);
    void showNextConflict();
    void updateButtons();
    juce::String pickSentence() const;
    juce::String clashSentence() const;
    juce::String subtitleText() const;
    juce::String statusText() const;

    /** The slot of the shown bank under a point of the panel, −1 in a gap or outside the grid. */
    int slotAt (juce::Point<int>) const;
    juce::Rectangle<int> cellBounds (int slot) const;
    bool backupRuns() const;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    juce::String getTooltip() override;
    void timerCallback() override;

    void paintCell (juce::Graphics&, int slot) const;

    //==============================================================================
    std::vector<Program> programs;
    std::array<std::array<std::vector<int>, 64>, 8> cells;
    std::set<int> selection;
    juce::StringArray origins;
    int currentBank = 0;
    int anchorCell = -1;
    int hoverCell = -1;
    int removedCount = 0;
    int liveCount = 0;
    int clashCount = 0;
    int lastConflictCell = -1;
    bool dragSelects = true;
    bool backupRunning = false;
    bool noticeIsWarning = false;
    juce::String notice;
    bool pickMode = false;
    int pickTarget = -1;
    juce::String pickName;
    std::function<void (int, int)> onPicked;
    juce::Rectangle<int> cardArea, titleArea, subtitleArea, bannerArea, gridArea, statusArea, clashNoteArea;
    std::array<BankTab, 8> bankTabs;
    juce::TextButton closeButton, listenButton, removeButton, undoButton, restoreButton, backupButton,
                     cancelBackupButton, nextConflictButton;

    /** The chooser on screen, while its call-out is open (it owns it). */
    juce::Component::SafePointer<ConflictChooser> openChooser;

    static constexpr int radioGroup = 24091;

private:
    void positionSelectionChanged();
    void selectBankForKeys (int bank);
    void selectAllSinglesOfShownBank();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NordProgramMemoryPanel)
};

/** Which program stays at one position claimed by several; the others leave program memory. Shown in a call-out over
    the panel, which owns and deletes it. */
class NordProgramMemoryPanel::ConflictChooser : public juce::Component
{
public:
    ConflictChooser (NordProgramMemoryPanel& panel, int bank, int slot, std::vector<int> programs);

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The programs that leave memory: the other candidates, and with the toggle on, at every other clash that holds
        a program of the chosen one's origin, the programs beside it. */
    std::vector<int> programsToRemove() const;
    void keepChosen();
    void choose (int row);

    NordProgramMemoryPanel& panel;
    juce::String locationText;
    std::vector<int> candidates;
    int chosen = 0;
    juce::OwnedArray<juce::TextButton> listenButtons;
    juce::TextButton chooserCancelButton, keepButton;
    juce::ToggleButton sameForOthersToggle;

private:
    void dismiss();
    juce::String candidateName (int row) const;
};

} // namespace belvarion::nord
