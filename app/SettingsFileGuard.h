#pragma once

#include "app/BootRecovery.h"

/** The settings file as start-up finds it, before anything writes to it. A file that exists but cannot be read
    whole as settings (empty, truncated, damaged, unreadable, too large) would otherwise be replaced by the
    defaults at the first save, losing the user's audio setup, chain and master level: it is moved aside first, to
    a free sibling name, so that the program starts with defaults and the user keeps the only copy. A FIFO, a socket
    or a device at the path is never opened (a FIFO's open waits for a writer) and is moved aside the same way.

    Message thread, at start-up, before the settings store is opened. */
struct SettingsFileCheck
{
    enum class Outcome
    {
        absent,        // no file yet: a first start
        readable,      // read whole; nothing to do
        setAside,      // unreadable, and now kept under `asideName`
        keptInPlace,   // unreadable and could not be moved aside: the settings must not be saved this run
        notAFile       // a folder (or what cannot be looked at) sits at the path: nothing is touched, no save can succeed
    };

    Outcome outcome = Outcome::absent;
    /** Why the file was not read (Portuguese, for the notice and the log). */
    juce::String reason;
    /** The kept copy's file name, beside the settings file. */
    juce::String asideName;

    /** Whether the settings store may save this run. */
    bool mayWrite() const noexcept { return outcome != Outcome::keptInPlace; }
};

/** A settings file larger than this is not a settings file. */
constexpr juce::int64 maxSettingsFileBytes = 64 * 1024 * 1024;

/** Checks the settings file and moves an unreadable one aside to "<name>.corrupt-<stamp>" (or the first free
    "<name>.corrupt-<stamp>-N"). Logs one "SETTINGS:" line unless the file is absent or readable. */
SettingsFileCheck belvarionCheckSettingsFile (const juce::File& settings, const juce::String& stamp);

/** The options the main component's store opens with after the check: the framework's own saves off (the file is
    written only by files/SettingsSave.h, which the main component tells when the file must not be replaced), and a
    file that stayed in place because it could not be moved aside, and that the store could not even parse safely,
    never handed to the store (it would recurse until the stack ends): the store then reads a sibling name that holds
    nothing, and the defaults serve this run. */
juce::PropertiesFile::Options belvarionSettingsStoreOptions (const SettingsFileCheck& check, const juce::File& settings);

/** The notice the user gets for the check's outcome; empty title when there is nothing to say. */
RecoveryNotice belvarionSettingsNoticeFor (const SettingsFileCheck& check);
