// The program chip of the Nord editor's header.

#include "ui/nordeditor/NordProgramChip.h"

#include "nord/library/NordPaths.h"

namespace belvarion::nord
{

// Composes the header button's text from the session, the program list and the shown name, and
// gives it to the button when it differs. The listed item is looked up by file and entry path,
// never by name, so a program of the same name elsewhere can't lend its location. Without a match
// the stored numbers are clamped before the cast to a byte: 300 becomes 255 instead of wrapping to
// 44.
juce::String programChipText (const std::vector<Stage4ProgramItem>& programs, const ProgramChipSession& session,
                              const juce::String& programName)
{
    juce::String location;

    if (session.active)
    {
        if (const int index = findStage4ProgramIndex (programs, session.sourceFile, session.entryPath, false, {}); index >= 0)
            location = programs[(size_t) index].location;
        else
            location = NordPaths::formatStage4Location ((uint8_t) juce::jlimit (0, 255, session.storedBank),
                                                        (uint8_t) juce::jlimit (0, 255, session.storedSlot));
    }

    juce::String text;

    if (location.isNotEmpty())
        text << location << "  ";

    text << (programName.isNotEmpty() ? programName : juce::String ("Programas"));
    // Decoded explicitly, since a plain `char` literal given to `juce::String` must be ASCII.
    text << juce::String::fromUTF8 ("  \xe2\x96\xbe");
    return text;
}

NordProgramChip::NordProgramChip()
{
    // No list, session or name yet, so the button starts with the placeholder.
    setButtonText (programChipText ({}, {}, {}));
}

void NordProgramChip::refreshChip (const std::vector<Stage4ProgramItem>& programs, const juce::String& programName)
{
    // An unset hook counts as no active session: the name then appears without a location.
    const auto session = readSession != nullptr ? readSession() : ProgramChipSession {};
    const auto text = programChipText (programs, session, programName);

    if (text != getButtonText())
        setButtonText (text);
}

} // namespace belvarion::nord
