#pragma once

#include "nord/library/NordBackupWriter.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace belvarion::nord
{

class NordLibraryResolver;

/** One program chosen for a backup. */
struct NordBackupProgram
{
    juce::File file;                 // the program file, or the bundle or backup that holds it
    juce::String entryPath;          // inside that bundle; empty for a plain program file
    juce::String name;
    int bank = 0;                    // 0..7, A..H
    int slot = 0;                    // 0..63
};

/** A complete backup: its entries in file order, the backup whose sounds are carried over, what was counted and
    which used sounds no source provides. */
struct NordBackupPlan
{
    NordBackupWriter writer;
    juce::File sourceBackup;
    int programCount = 0;
    int soundCount = 0;
    juce::StringArray missingSounds;
    juce::StringArray sourceFiles;
};

/** The description written when no backup supplies one (221 bytes, no line break at the end). */
juce::String nordBuiltInBackupMeta();

/** Turns the program memory into the entries of a backup in the layout the instrument's librarian restores:
    programs by bank and slot, the source backup's pianos and samples, the sounds the programs use, "meta.xml".
    Message thread; reads files synchronously. False with a Portuguese message in `error`. */
bool buildNordBackupPlan (const std::vector<NordBackupProgram>& programs, const juce::Array<juce::File>& bundleFiles,
                          NordLibraryResolver& resolver, NordBackupPlan& plan, juce::String& error);

} // namespace belvarion::nord
