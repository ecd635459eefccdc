#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

/** What every listing of installed libraries and every install shares with the pack installer: the one lock of
    library transactions, the settling of activations a crash interrupted, and the guarded delete of work folders. */
namespace BelvarionServices
{

/** The process-wide recursive lock of resume preparation, activation and recovery of library installs. */
std::recursive_mutex& libraryTransactionMutex();

/** Settles every transaction journal of the libraries folder: completes a swap whose new library is whole, rolls
    back to the previous one otherwise. True when every journal was settled (and when there is no folder). Holds
    the transaction lock. Touches the disk: background threads only. */
bool recoverLibraryTransactions();

/** Settles one transaction journal of the libraries folder (decided by what the folders hold, not by the recorded
    phase); false, touching nothing, when the journal cannot be read. Holds the transaction lock. */
bool recoverLibraryTransaction (const juce::File& libraries, const juce::File& journal);

/** Deletes a work folder of the libraries folder, recursively and without following links: only a path below
    `root` whose own name begins with "." or, in any letter case, "installing-" or "backup-". True when the path is
    gone afterwards. */
bool removeInternalPath (const juce::File& root, const juce::File& path);

} // namespace BelvarionServices
