#pragma once

#include <juce_core/juce_core.h>

/** The picker's favourite and recent entry keys and their small file "timbre-picker-preferences.bin":
    "FRPT" (0x54505246) and version 1 as 32-bit little-endian integers, then the favourite count and the favourites,
    then the recent count and the recents, each string as its UTF-8 bytes and one zero byte.

    The reader refuses a file whose magic or version differ (the lists stay as they were) and one whose count of
    either list is above 128 (both lists are emptied); a file cut short keeps what was read before its end. The lists
    never hold more than the file can carry (128 favourites, 12 recents), so every written file reads back whole.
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

        /** "Belvarion/timbre-picker-preferences.bin" in the user's application-data folder. */
        static juce::File defaultFile();

        /** The bytes of the file for the current lists (all favourites up to 128, the first 12 recents). */
        juce::MemoryBlock encode() const;
        /** Applies a file's bytes as the reader rules above say. */
        void decode (const void* data, size_t size);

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
}
