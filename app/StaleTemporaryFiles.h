#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The leftovers of interrupted saves. Every file the program writes goes through a temporary sibling that the
    framework names "<stem>_temp<hex><ext>" (hidden with a leading "." for some writers) and moves over the target
    when it is complete; a save cut short by a crash or a power loss leaves that temporary behind for good. Start-up
    removes the ones of the program's own files, and nothing else.

    Message thread, at start-up, before anything of this run writes. */
struct OwnFileNames
{
    /** Exact names of files the program writes in a folder ("Belvarion.settings"). */
    juce::StringArray names;
    /** Beginnings of the names of files the program writes with a varying end ("chain.recovered-"). */
    juce::StringArray prefixes;
    /** Ends of the names of files the program writes with a varying beginning (".solmeascene"). */
    juce::StringArray suffixes;
};

/** Removes the plain files of `folder` that match `wildcard`, were last modified before `olderThan` and that `ours`
    answers true for (never a link or a folder); logs one line "LIMPEZA: <n> <what> removido(s) em <folder>: <names>".
    Returns how many were removed. */
int belvarionRemoveOwnLeftovers (const juce::File& folder, const juce::String& wildcard,
                                 const std::function<bool (const juce::File&)>& ours, juce::Time olderThan,
                                 const juce::String& what);

/** The target a temporary file name stands for ("Belvarion.settings" for "Belvarion_temp3f2a9c1b.settings"), or
    empty when the name is not that of a framework temporary file. */
juce::String belvarionTemporaryFileTarget (const juce::String& fileName);

/** Removes the regular files of `folder` whose name is a temporary of one of `own`'s names and that were last
    modified before `olderThan`; logs one line naming them. Returns how many were removed. */
int belvarionRemoveStaleTemporaryFiles (const juce::File& folder, const OwnFileNames& own, juce::Time olderThan);

/** Removes the files a durable delete renamed to ".belvarion-delete-<32 hex digits>" before unlinking them, in
    `folder`, last modified before `olderThan` (a kill between the rename and the unlink leaves them); logs one line
    naming them. Returns how many were removed. */
int belvarionRemoveAbandonedDeletions (const juce::File& folder, juce::Time olderThan);

/** Start-up: the same in every folder the program writes to (settings, live scenes and their pages, boot recovery,
    the timbre index, the picker's preferences), and the abandoned deletions beside the map files and the pages. */
int belvarionRemoveStaleTemporaryFilesAtStart();
