#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** The picker's favourite and recent entry keys and their small file "timbre-picker-preferences.bin":
    "FRPT" (0x54505246) and version 1 as 32-bit little-endian integers, then the favourite count and the favourites,
    then the recent count and the recents, each string as its UTF-8 bytes and one zero byte.

    The reader leaves the lists as they were for a file that is not ours (another magic, or shorter than 8 bytes).
    A damaged file of ours keeps what can still be read: one bad byte in the version, in a count or in a string's
    end must not cost the user the favourites around it. The lists never hold more than the file can carry
    (128 favourites, 12 recents), so every written file reads back whole.
    Message thread. */
namespace belvarion::picker
{
    struct PickerPreferences
    {
        static constexpr int32_t magic = 0x54505246;
        static constexpr int32_t version = 1;
        static constexpr int maximumFavorites = 128;
        static constexpr int maximumRecents = 12;

        juce::StringArray favorites;
        juce::StringArray recents;

        /** How a file's bytes read. */
        enum class Reading
        {
            whole,     // exactly as written: version 1, counts in range, every string ended, nothing after the last
            damaged,   // our magic, but something is off: the lists hold what could be read (perhaps nothing)
            notOurs    // another magic or shorter than 8 bytes: the lists were left as they were
        };

        /** "timbre-picker-preferences.bin" in the application's settings folder, beside the other settings (the
            application names the folder with `setSettingsFolder`; without it, the older place below). */
        static juce::File defaultFile();

        /** Where earlier versions kept the file: "Belvarion/timbre-picker-preferences.bin" in the framework's
            application-data folder, which on Linux is "$HOME/.config" whatever XDG_CONFIG_HOME says. */
        static juce::File olderFile();

        /** The application's settings folder, asked each time the file is looked for (the application sets it once,
            before any console is built). Message thread. */
        static void setSettingsFolder (std::function<juce::File()> folder);

        /** The bytes of the file for the current lists (all favourites up to 128, the first 12 recents). */
        juce::MemoryBlock encode() const;

        /** Applies a file's bytes. A damaged file is read, in this order of preference: with the favourite count
            under which everything after it reads to the very last byte (a damaged count, or a lost string end that
            merged two strings, changes how many strings there are, not the strings); with the written favourites
            and every string that follows the recent count as recents (a damaged recent count); else as written,
            up to the first thing that does not fit. Strings with control characters are no keys and are dropped
            from a damaged file. */
        Reading decode (const void* data, size_t size);

        /** Reads the file; a missing, unreadable or shorter than 8 bytes file leaves the lists as they are. */
        void load (const juce::File& file);
        /** Writes the file through a temporary file in its folder (created when needed); false when it failed, the
            old file then stays. */
        bool save (const juce::File& file) const;

        /** The key moves to the front of the recents (at most 12 kept); false for an empty key. */
        bool rememberRecent (const juce::String& key);
        /** Adds the key once (never past 128) or removes every occurrence; false for an empty key or a favourite
            that no longer fits. */
        bool setFavorite (const juce::String& key, bool isFavorite);
    };

    /** The preferences file as the console finds it when it is built, before anything of it writes. A file that
        cannot be read whole would be replaced at the next pick by whatever the lists kept of it, so a copy of it
        is kept beside it first, once per distinct content: a file that stays damaged across starts is copied once
        and the user is told once.

        Message thread. */
    struct PickerPreferencesCheck
    {
        enum class Outcome
        {
            absent,        // no file yet
            readable,      // read whole
            setAside,      // not read whole; a copy of it now stands beside it as `asideName`
            alreadyKept,   // not read whole, with the same bytes as the copy `asideName` an earlier start kept
            keptInPlace    // not read whole and no copy could be made: it must not be written over this run
        };

        Outcome outcome = Outcome::absent;
        /** Why the file was not read whole (Portuguese, for the notice and the log). */
        juce::String reason;
        /** The kept copy's file name, beside the file. */
        juce::String asideName;
        /** What the lists kept of a damaged file. */
        int favoritesKept = 0, recentsKept = 0;

        /** Whether the file may be written this run. */
        bool mayWrite() const noexcept { return outcome != Outcome::keptInPlace; }

        /** The notice for the user (Portuguese); empty title when there is nothing new to say. */
        juce::String noticeTitle() const;
        juce::String noticeMessage() const;
    };

    /** The file the console reads and writes: `PickerPreferences::defaultFile()`, after moving a file that an
        earlier version kept in `PickerPreferences::olderFile()` there, once. The move copies the file whole
        through a temporary file and only then removes the old one, so a crash leaves at least one whole copy; an
        old file that the new place already holds identically is removed (a move cut short), one that differs is
        left alone. When the move cannot be made, the old file stays in use where it is. Logs one "FAVORITOS:" line
        when it moves or cannot move a file. Message thread. */
    juce::File settledPickerPreferencesFile();

    /** `settledPickerPreferencesFile` for any two places (tests). */
    juce::File movePickerPreferences (const juce::File& older, const juce::File& current);

    /** Loads `file` into `prefs` (as `PickerPreferences::load`) and keeps a copy of a file that did not read whole
        as "<name>.corrupt-<stamp>" (or the first free "<name>.corrupt-<stamp>-N"), unless a copy with the same bytes
        is already there. Logs one "FAVORITOS:" line unless the file is absent or whole. */
    PickerPreferencesCheck loadPickerPreferencesKeepingDamage (PickerPreferences& prefs, const juce::File& file,
                                                               const juce::String& stamp);
}
