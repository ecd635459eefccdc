#include "ui/picker/PickerPreferences.h"

#include "files/RegularFiles.h"
#include <algorithm>
#include <vector>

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
            if (pos > size || size - pos < 4)
                return false;

            out = (uint32_t) data[pos] | ((uint32_t) data[pos + 1] << 8) | ((uint32_t) data[pos + 2] << 16)
                  | ((uint32_t) data[pos + 3] << 24);
            pos += 4;
            return true;
        }

        /** A string's bytes up to its zero byte; false when the data ends before one. */
        bool readString (const char*& text, size_t& length)
        {
            for (size_t end = pos; end < size; ++end)
            {
                if (data[end] == 0)
                {
                    text = reinterpret_cast<const char*> (data + pos);
                    length = end - pos;
                    pos = end + 1;
                    return true;
                }
            }

            return false;
        }
    };

    /** What a reading of the file found. */
    struct PreferenceLists
    {
        juce::StringArray favorites, recents;
    };

    /** Whether a string read off a damaged file can be a key at all: keys are text, never control characters. */
    bool couldBeAKey (const char* text, size_t length)
    {
        if (! juce::CharPointer_UTF8::isValidString (text, (int) length))
            return false;

        for (size_t i = 0; i < length; ++i)
            if ((uint8_t) text[i] < 0x20 || text[i] == 0x7f)
                return false;

        return true;
    }

    /** Reads `count` strings and adds the non-empty ones once to `list` (when there is one: without, the strings
        are only stepped over); false when the data ends first (what was read stays). `damaged` drops strings that
        cannot be keys. */
    bool readPreferenceStrings (PreferencesReader& in, juce::StringArray* list, uint32_t count, bool damaged)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const char* text = nullptr;
            size_t length = 0;

            if (! in.readString (text, length))
                return false;

            if (list != nullptr && length > 0 && (! damaged || couldBeAKey (text, length)))
                list->addIfNotAlreadyThere (juce::String::fromUTF8 (text, (int) length));
        }

        return true;
    }

    constexpr size_t preferencesHeaderBytes = 12;   // magic, version, favourite count

    /** The file read with `favouriteCount` favourites: true when every favourite is there, the recent count is in
        range and the recents end exactly at the last byte. */
    bool readsToTheLastByte (const uint8_t* data, size_t size, uint32_t favouriteCount, bool damaged, PreferenceLists& out)
    {
        // Stepped over first: a damaged file is tried with many counts, and only the one that fits is kept.
        const auto read = [&] (PreferenceLists* lists)
        {
            PreferencesReader in { data, size, preferencesHeaderBytes };
            uint32_t recentCount = 0;

            return readPreferenceStrings (in, lists != nullptr ? &lists->favorites : nullptr, favouriteCount, damaged)
                   && in.readInt (recentCount) && recentCount <= (uint32_t) PickerPreferences::maximumFavorites
                   && readPreferenceStrings (in, lists != nullptr ? &lists->recents : nullptr, recentCount, damaged)
                   && in.pos == size;
        };

        if (! read (nullptr))
            return false;

        PreferenceLists lists;
        read (&lists);
        out = std::move (lists);
        return true;
    }

    /** What a damaged file of ours still holds (the header is there; `writtenCount` is its favourite count). */
    PreferenceLists salvagePreferenceLists (const uint8_t* data, size_t size, uint32_t writtenCount)
    {
        PreferenceLists lists;
        constexpr auto most = (uint32_t) PickerPreferences::maximumFavorites;

        // 1. The favourite count under which the rest reads to the last byte: the written one, then the nearest to
        // it. One bad byte in a count, or a string's lost end that merged two strings, leaves such a count.
        std::vector<uint32_t> counts;

        for (uint32_t c = 0; c <= most; ++c)
            counts.push_back (c);

        const auto distance = [writtenCount] (uint32_t c) { return c > writtenCount ? c - writtenCount : writtenCount - c; };
        std::stable_sort (counts.begin(), counts.end(), [&] (uint32_t a, uint32_t b) { return distance (a) < distance (b); });

        for (const auto count : counts)
            if (readsToTheLastByte (data, size, count, true, lists))
                return lists;

        if (writtenCount > most)
            return lists;

        // 2. The written favourites, then every string after the recent count as recents: a bad recent count.
        {
            PreferencesReader in { data, size, preferencesHeaderBytes };
            PreferenceLists rest;
            uint32_t ignoredCount = 0;

            if (readPreferenceStrings (in, &rest.favorites, writtenCount, true) && in.readInt (ignoredCount))
            {
                while (in.pos < size && readPreferenceStrings (in, &rest.recents, 1, true))
                {
                }

                if (in.pos == size)
                    return rest;
            }
        }

        // 3. As written, up to the first thing that does not fit: a file cut short keeps what came before its end.
        PreferencesReader in { data, size, preferencesHeaderBytes };
        uint32_t recentCount = 0;

        if (readPreferenceStrings (in, &lists.favorites, writtenCount, true) && in.readInt (recentCount) && recentCount <= most)
            readPreferenceStrings (in, &lists.recents, recentCount, true);

        return lists;
    }

    void preferencesWriteInt (juce::MemoryOutputStream& out, int32_t v) { out.writeInt (v); }

    void preferencesWriteString (juce::MemoryOutputStream& out, const juce::String& s)
    {
        const auto utf8 = s.toUTF8();
        out.write (utf8.getAddress(), utf8.sizeInBytes() - 1);
        out.writeByte (0);
    }

    /** The file is tiny when written by us; anything far larger is not ours and is not read into memory. */
    constexpr juce::int64 preferencesMaxBytes = 1024 * 1024;
}

namespace
{
    constexpr const char* preferencesFileName = "timbre-picker-preferences.bin";

    std::function<juce::File()>& settingsFolderSource()
    {
        static std::function<juce::File()> source;
        return source;
    }
}

juce::File PickerPreferences::olderFile()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Belvarion").getChildFile (preferencesFileName);
}

juce::File PickerPreferences::defaultFile()
{
    const auto& source = settingsFolderSource();
    const auto folder = source != nullptr ? source() : juce::File();
    return folder != juce::File() ? folder.getChildFile (preferencesFileName) : olderFile();
}

void PickerPreferences::setSettingsFolder (std::function<juce::File()> folder)
{
    settingsFolderSource() = std::move (folder);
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

PickerPreferences::Reading PickerPreferences::decode (const void* bytes, size_t size)
{
    if (bytes == nullptr || size < 8)
        return Reading::notOurs;

    const auto* data = static_cast<const uint8_t*> (bytes);
    PreferencesReader in { data, size };
    uint32_t fileMagic = 0, fileVersion = 0, favouriteCount = 0;
    in.readInt (fileMagic);
    in.readInt (fileVersion);

    if (fileMagic != (uint32_t) magic)
        return Reading::notOurs;

    const bool hasCount = in.readInt (favouriteCount);
    PreferenceLists lists;
    auto reading = Reading::damaged;

    if (fileVersion == (uint32_t) version && hasCount && favouriteCount <= (uint32_t) maximumFavorites
        && readsToTheLastByte (data, size, favouriteCount, false, lists))
        reading = Reading::whole;
    else if (hasCount)
        lists = salvagePreferenceLists (data, size, favouriteCount);

    favorites = std::move (lists.favorites);
    recents = std::move (lists.recents);

    while (recents.size() > maximumRecents)
        recents.remove (recents.size() - 1);

    return reading;
}

void PickerPreferences::load (const juce::File& file)
{
    if (! file.existsAsFile() || file.getSize() > preferencesMaxBytes)
        return;

    juce::MemoryBlock bytes;

    if (! belvarion::files::readRegularFile (file, preferencesMaxBytes, bytes))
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

//==============================================================================
namespace
{
    juce::String preferencesUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** Why a file that exists was not read whole. */
    juce::String preferencesReasonNotRead (const juce::File& file, bool loaded)
    {
        const auto size = file.getSize();

        if (size == 0)
            return "vazio";

        if (size > preferencesMaxBytes)
            return "grande demais";

        return loaded ? juce::String ("danificado") : preferencesUtf8 ("sem permissão de leitura");
    }

    /** A copy of `file` with the same bytes that an earlier start kept, or none. */
    juce::File earlierPreferencesCopy (const juce::File& file)
    {
        int looked = 0;

        for (const auto& earlier : file.getParentDirectory().findChildFiles (juce::File::findFiles, false,
                                                                            file.getFileName() + ".corrupt-*"))
        {
            if (++looked > 256)
                break;

            if (earlier.getSize() == file.getSize() && belvarion::files::sameRegularContent (earlier, file))
                return earlier;
        }

        return {};
    }

    juce::File freePreferencesAsideFile (const juce::File& file, const juce::String& stamp)
    {
        const auto base = file.getFileName() + ".corrupt-" + stamp;
        auto aside = file.getSiblingFile (base);

        for (int n = 2; aside.exists() || aside.isSymbolicLink(); ++n)
        {
            if (n > 10000)
                return {};

            aside = file.getSiblingFile (base + "-" + juce::String (n));
        }

        return aside;
    }

    /** Copies every byte through a temporary file that then takes the copy's name: a copy is whole or absent. */
    bool copyPreferencesAside (const juce::File& file, const juce::File& aside)
    {
        juce::TemporaryFile temporary (aside);

        {
            const auto in = belvarion::files::openRegularFile (file);
            juce::FileOutputStream out (temporary.getFile());

            if (in == nullptr || ! out.openedOk())
                return false;

            const auto length = in->getTotalLength();

            if (out.writeFromInputStream (*in, -1) != length)
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        return temporary.overwriteTargetFileWithTemporary() && aside.existsAsFile();
    }
}

juce::File settledPickerPreferencesFile()
{
    return movePickerPreferences (PickerPreferences::olderFile(), PickerPreferences::defaultFile());
}

juce::File movePickerPreferences (const juce::File& older, const juce::File& current)
{
    if (older == current || ! older.existsAsFile())
        return current;

    if (current.exists())
    {
        // A move that copied but was cut short before removing the old file finishes now; an old file with other
        // bytes is not ours to decide about and stays.
        if (current.existsAsFile() && current.getSize() == older.getSize() && belvarion::files::sameRegularContent (current, older))
            older.deleteFile();

        return current;
    }

    bool copied = current.getParentDirectory().createDirectory().wasOk();

    if (copied)
    {
        juce::TemporaryFile temporary (current);
        copied = belvarion::files::copyRegularFile (older, temporary.getFile()) && temporary.overwriteTargetFileWithTemporary()
                 && belvarion::files::sameRegularContent (current, older);
    }

    if (! copied)
    {
        juce::Logger::writeToLog ("FAVORITOS: nao foi possivel mover " + older.getFullPathName() + " para "
                                  + current.getFullPathName() + "; o arquivo continua em uso onde estava");
        return older;
    }

    older.deleteFile();
    juce::Logger::writeToLog ("FAVORITOS: " + older.getFullPathName() + " movido para " + current.getFullPathName());
    return current;
}

PickerPreferencesCheck loadPickerPreferencesKeepingDamage (PickerPreferences& prefs, const juce::File& file,
                                                           const juce::String& stamp)
{
    PickerPreferencesCheck check;

    // A folder in the file's place can be neither read nor written over: nothing to keep.
    if (! file.existsAsFile())
        return check;

    using Outcome = PickerPreferencesCheck::Outcome;
    const auto size = file.getSize();
    juce::MemoryBlock bytes;
    const bool loaded = belvarion::files::readRegularFile (file, preferencesMaxBytes, bytes);

    if (loaded && prefs.decode (bytes.getData(), bytes.getSize()) == PickerPreferences::Reading::whole)
    {
        check.outcome = Outcome::readable;
        return check;
    }

    check.reason = preferencesReasonNotRead (file, loaded);
    check.favoritesKept = prefs.favorites.size();
    check.recentsKept = prefs.recents.size();

    const auto what = "FAVORITOS: " + file.getFileName() + " ilegivel (" + check.reason + ", " + juce::String (size) + " bytes)";
    const auto kept = "; " + juce::String (check.favoritesKept) + " favorito(s) e " + juce::String (check.recentsKept)
                      + " recente(s) recuperados";

    if (const auto earlier = earlierPreferencesCopy (file); earlier != juce::File())
    {
        check.outcome = Outcome::alreadyKept;
        check.asideName = earlier.getFileName();
        juce::Logger::writeToLog (what + "; copia identica ja guardada em " + check.asideName + kept);
        return check;
    }

    if (const auto aside = freePreferencesAsideFile (file, stamp); aside != juce::File() && copyPreferencesAside (file, aside))
    {
        check.outcome = Outcome::setAside;
        check.asideName = aside.getFileName();
        juce::Logger::writeToLog (what + "; guardado em " + check.asideName + kept);
        return check;
    }

    check.outcome = Outcome::keptInPlace;
    juce::Logger::writeToLog (what + " e nao pode ser guardado a parte; favoritos e recentes nao serao gravados nesta sessao");
    return check;
}

juce::String PickerPreferencesCheck::noticeTitle() const
{
    if (outcome != Outcome::setAside && outcome != Outcome::keptInPlace)
        return {};

    return preferencesUtf8 ("Arquivo de favoritos danificado");
}

juce::String PickerPreferencesCheck::noticeMessage() const
{
    const auto opening = preferencesUtf8 ("O arquivo de favoritos e recentes do seletor de instrumentos está ") + reason;

    if (outcome == Outcome::keptInPlace)
        return opening + preferencesUtf8 (" e não pôde ser guardado à parte.\n\nPara não perdê-lo, o Belvarion não vai "
                                          "gravar favoritos nem recentes até ser fechado.");

    if (outcome != Outcome::setAside)
        return {};

    const auto recovered = favoritesKept + recentsKept > 0
        ? preferencesUtf8 ("Foram recuperados ") + juce::String (favoritesKept) + " favorito(s) e " + juce::String (recentsKept)
              + preferencesUtf8 (" recente(s): confira os seus favoritos no seletor.")
        : preferencesUtf8 ("Nenhum favorito pôde ser recuperado dele: marque de novo os seus favoritos no seletor.");

    return opening + preferencesUtf8 (". Ele foi guardado como \"") + asideName
           + preferencesUtf8 ("\", na mesma pasta, e nada foi apagado.\n\n") + recovered;
}

} // namespace belvarion::picker
