#pragma once

#include "ui/nordeditor/NordProgramList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace belvarion::nord
{

/** What the program chip needs of the engine's Nord program session. */
struct ProgramChipSession
{
    bool active = false;
    juce::File sourceFile;      // the program file or bundle the session was loaded from
    juce::String entryPath;     // its bundle entry; empty for a plain file
    int storedBank = 0;         // bank and slot stored with the session's program
    int storedSlot = 0;
};

/** The chip text: the program's location and two spaces (the listed program's location, else the location the
    session's program stores; none without a session), the program name ("Programas" when none is shown yet), then
    two spaces and "▾". */
juce::String programChipText (const std::vector<Stage4ProgramItem>& programs, const ProgramChipSession& session,
                              const juce::String& programName);

/** The header button that names the running program and opens the program menu (its `onClick`, which the overlay
    sets). The session is read through `readSession`, which the overlay fills. Message thread only. */
class NordProgramChip : public juce::TextButton
{
public:
    NordProgramChip();

    std::function<ProgramChipSession()> readSession;

    /** Recomposes the text from the current session, the program list and the name the overlay shows. */
    void refreshChip (const std::vector<Stage4ProgramItem>& programs, const juce::String& programName);
};

} // namespace belvarion::nord
