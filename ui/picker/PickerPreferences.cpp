#include "ui/picker/PickerPreferences.h"

namespace belvarion::picker
{

namespace
{
    /** Reads little-endian integers and zero-terminated strings off a byte range, never past its end. */
    struct PreferencesReader
    {
        const uint8_t* data;
        size_t size;
        size_t pos = 0;

        bool readInt (uint32_t& out)
        {
            if (size - pos < 4)
                return false;

            out = (uint32_t) data[pos] | ((uint32_t) data[pos + 1] << 8) | ((uint32_t) data[pos + 2] << 16)
                  | ((uint32_t) data[pos + 3] << 24);
            pos += 4;
            return true;
        }

        /** A string up to its zero byte; false when the data ends before one. */
        bool readString (juce::String& out)
        {
            for (size_t end = pos; end < size; ++end)
            {
                if (data[end] == 0)
                {
                    out = juce::String::fromUTF8 (reinterpret_cast<const char*> (data + pos), (int) (end - pos));
                    pos = end + 1;
                    return true;
                }
            }

            return false;
        }
    };

    void preferencesWriteInt (juce::MemoryOutputStream& out, int32_t v) { out.writeInt (v); }

    void preferencesWriteString (juce::MemoryOutputStream& out, const juce::String& s)
    {
        const auto utf8 = s.toUTF8();
        out.write (utf8.getAddress(), utf8.sizeInBytes() - 1);
        out.writeByte (0);
    }
}

juce::File PickerPreferences::defaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Belvarion").getChildFile ("timbre-picker-preferences.bin");
}

juce::MemoryBlock PickerPreferences::encode() const
{
    juce::MemoryOutputStream out (256);
    preferencesWriteInt (out, magic);
    preferencesWriteInt (out, version);

    const int favouriteCount = std::min (favorites.size(), maximumFavorites);
    preferencesWriteInt (out, favouriteCount);

    for (int i = 0; i < favouriteCount; ++i)
        preferencesWriteString (out, favorites[i]);

    const int recentCount = std::min (recents.size(), maximumRecents);
    preferencesWriteInt (out, recentCount);

    for (int i = 0; i < recentCount; ++i)
        preferencesWriteString (out, recents[i]);

    return out.getMemoryBlock();
}

void PickerPreferences::decode (const void* bytes, size_t size)
{
    if (bytes == nullptr || size < 8)
        return;

    PreferencesReader in { static_cast<const uint8_t*> (bytes), size };
    uint32_t fileMagic = 0, fileVersion = 0;
    in.readInt (fileMagic);
    in.readInt (fileVersion);

    if (fileMagic != (uint32_t) magic || fileVersion != (uint32_t) version)
        return;

    favorites.clear();
    recents.clear();

    auto readList = [&in] (juce::StringArray& list, uint32_t count)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            juce::String s;

            if (! in.readString (s))
                return false;

            if (s.isNotEmpty())
                list.addIfNotAlreadyThere (s);
        }

        return true;
    };

    uint32_t favouriteCount = 0;

    if (! in.readInt (favouriteCount))
        return;

    if (favouriteCount > (uint32_t) maximumFavorites)
        return; // refused whole: both lists stay empty

    if (! readList (favorites, favouriteCount))
        return;

    uint32_t recentCount = 0;

    if (! in.readInt (recentCount))
        return;

    if (recentCount > (uint32_t) maximumFavorites)
    {
        favorites.clear();
        return;
    }

    readList (recents, recentCount);

    while (recents.size() > maximumRecents)
        recents.remove (recents.size() - 1);
}

void PickerPreferences::load (const juce::File& file)
{
    // The file is tiny when written by us; anything far larger is not ours and is not read into memory.
    if (! file.existsAsFile() || file.getSize() > 1024 * 1024)
        return;

    juce::MemoryBlock bytes;

    if (! file.loadFileAsData (bytes))
        return;

    decode (bytes.getData(), bytes.getSize());
}

bool PickerPreferences::save (const juce::File& file) const
{
    const auto bytes = encode();

    if (! file.getParentDirectory().createDirectory())
        return false;

    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

bool PickerPreferences::rememberRecent (const juce::String& key)
{
    if (key.isEmpty())
        return false;

    recents.removeString (key);
    recents.insert (0, key);

    while (recents.size() > maximumRecents)
        recents.remove (recents.size() - 1);

    return true;
}

bool PickerPreferences::setFavorite (const juce::String& key, bool isFavorite)
{
    if (key.isEmpty())
        return false;

    if (! isFavorite)
    {
        favorites.removeString (key);
        return true;
    }

    if (favorites.contains (key))
        return true;

    // The file carries at most 128 favourites: a list longer than that could never be read back.
    if (favorites.size() >= maximumFavorites)
        return false;

    favorites.add (key);
    return true;
}

} // namespace belvarion::picker
