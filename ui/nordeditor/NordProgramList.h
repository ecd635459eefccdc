#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace belvarion::nord
{

/** One listed Stage 4 program: a plain program file, or a program entry inside a bundle. Held by value. */
struct Stage4ProgramItem
{
    juce::File file;            // the program file, or the bundle that holds the program
    juce::String entryPath;     // the program's path inside the bundle; empty for a plain file
    juce::String displayName;
    juce::String location;      // "A:11" … "H:88"; empty for Live entries taken from bundles
    int bank = 0;               // 0..7 (A..H)
    int slot = 0;               // 0..63: page slot / 8 + 1, program slot % 8 + 1
};

/** The key that tells one program name at one location apart across plain files and bundle entries: the lower-cased
    name, "|", and bank × 64 + slot in decimal ("warm pad|130"). */
juce::String stage4ProgramKey (const juce::String& displayName, int bank, int slot);

/** Where a program file says it belongs. */
struct Stage4StoredLocation
{
    int bank = 0;
    int slot = 0;
};

/** The bank and slot a plain program file stores in its header: from its first 32 bytes, when at least 24 of them
    could be read and they begin with "CBIN", the stored bank's low 3 bits and the stored slot capped at 63;
    otherwise bank and slot 0. Any thread. */
Stage4StoredLocation readStage4StoredLocation (const juce::File& programFile);

/** The index of the item that is the given program: the first whose file equals `file` and whose entry path
    equals `entryPath` ignoring case; with `byNameToo`, else the first whose display name equals `programName`
    ignoring case; −1 when none. */
int findStage4ProgramIndex (const std::vector<Stage4ProgramItem>& programs, const juce::File& file,
                            const juce::String& entryPath, bool byNameToo, const juce::String& programName);

/** The program lists of the Nord editor, built from the program sources (program memory's own list, or the Stage 4
    folders) on every call; nothing is kept between calls. Both operations run on the message thread. */
class NordStage4ProgramLists
{
public:
    /** The most plain program files and bundles one collection reads. */
    static constexpr int maxProgramFiles = 2500;
    static constexpr int maxProgramBundles = 200;

    /** Fills `programs` (bank, slot, then name order) and `live` (discovery order) afresh. True when program
        memory holds its own list of sources (the user curated it), false when the Stage 4 folders were searched. */
    static bool collectStage4Programs (std::vector<Stage4ProgramItem>& programs, std::vector<Stage4ProgramItem>& live);

    /** The bank 0..7 that every program entry of the bundle lies in (its bank folder, else its stored bank), or −1
        when the bundle holds no program entry or its programs lie in more than one bank. The bank chosen for the
        bundle in program memory is not consulted: this answers what the bundle itself says before it is imported. */
    static int singleBankOfBundle (const juce::File& bundle);
};

} // namespace belvarion::nord
