/*
 * Fetches, caches and parses the timbre catalogue, and decides whether an instrument can be
 * downloaded or is already installed. fetchRemoteCatalog requests the text up to twice, hands it
 * to parseCatalogJson and caches it after a successful parse; loadCachedCatalog sends the cached
 * text through the same parser. Parsing is lenient about single entries, while the URL, path and
 * digest rules are applied by the validity methods of Part and Instrument. Installed state is read
 * from marker files and audio files in the install folder. A RemoteFetch lets another thread
 * cancel a running fetch and wait for its end.
 */
#include "services/TimbreCatalog.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"

#include <chrono>
#include <cmath>
#include <set>

namespace BelvarionTimbreCatalog
{
namespace
{
    using BelvarionServices::memberText;

    constexpr const char* invalidCatalog = "Catalogo de timbres vazio ou invalido";
    constexpr const char* noConnection = "Sem conexao com o catalogo de timbres";
    constexpr const char* catalogPath = "/app/android/vedizur/timbre-catalog-v1.json";
    constexpr const char* timbrePath = "/app/android/vedizur/";
    constexpr const char* defaultLibraryId = "solmea-live";
    constexpr const char* sharedImportFolder = "Imported";
    constexpr int catalogByteLimit = 2097152;
    constexpr int catalogConnectTimeoutMs = 30000;
    constexpr juce::int64 cacheByteLimit = 8 * 1024 * 1024; // the body's limit with every line break doubled
    constexpr juce::int64 receiptByteLimit = 64 * 1024 * 1024;
    // The number of audio files asked for when the catalogue gives no file_count and no exact
    // receipt exists.
    constexpr int legacyMinimumAudioFiles = 8;

    void logCatalog (const juce::String& line)
    {
        juce::Logger::writeToLog (line);
    }

    /** An integer member: numbers (a fraction cut off) and numeric texts; anything else reads as 0. */
    juce::int64 looseInteger (const juce::var& value)
    {
        // Booleans are taken as well, true as 1 and false as 0.
        if (value.isInt() || value.isInt64() || value.isBool())
            return (juce::int64) value;

        if (value.isDouble())
        {
            const auto d = (double) value;

            if (! std::isfinite (d))
                return 0;

            // Converting a double outside the int64 range is undefined in C++, so the value is
            // clamped first to a little inside that range. 1.9 becomes 1, and 1e30 becomes 9.2e18.
            return (juce::int64) juce::jlimit (-9.2e18, 9.2e18, d);
        }

        if (value.isString())
            return value.toString().trim().getLargeIntValue();

        return 0;
    }

    int looseInteger32 (const juce::var& value)
    {
        // Clamps instead of wrapping: 3000000000 becomes 2147483647, where a plain cast would
        // usually give a negative count.
        return (int) juce::jlimit ((juce::int64) std::numeric_limits<int>::min(),
                                   (juce::int64) std::numeric_limits<int>::max(), looseInteger (value));
    }

    /** true and false, and numbers (non-zero is true); anything else reads as false. */
    bool looseBool (const juce::var& value)
    {
        if (value.isBool())
            return (bool) value;

        // Texts are not read here, unlike in looseInteger, so the string "true" counts as false.
        if (value.isInt() || value.isInt64() || value.isDouble())
            return (double) value != 0.0;

        return false;
    }

    // Anything that is not an object gives an empty var, whose getArray() is null and whose
    // toString() is empty. Callers can therefore chain calls without testing the parent first.
    juce::var member (const juce::var& object, const char* name)
    {
        if (auto* o = object.getDynamicObject())
            return o->getProperty (name);

        return {};
    }

    // Takes the values as they come. Part::isValid judges them later, so a bad part does not
    // remove its instrument from the list.
    Part parsePart (const juce::var& value)
    {
        Part part;
        part.download_url = memberText (value, "download_url");
        part.sha256 = memberText (value, "sha256").toLowerCase();
        part.download_bytes = looseInteger (member (value, "download_bytes"));
        return part;
    }

    /** One entry; false when it has no id or no name. */
    bool parseInstrument (const juce::var& value, Instrument& instrument)
    {
        instrument = {};
        instrument.id = memberText (value, "id");
        instrument.name = memberText (value, "name");

        if (instrument.id.isEmpty() || instrument.name.isEmpty())
            return false;

        instrument.raw_label = memberText (value, "raw_label");
        instrument.category = memberText (value, "category");
        instrument.library_id = memberText (value, "library_id");
        instrument.install_relative = memberText (value, "install_relative");
        instrument.download_url = memberText (value, "download_url");
        instrument.sha256 = memberText (value, "sha256").toLowerCase();

        // The defaults are filled in before hasValidDownloadMetadata runs below, because it
        // refuses an empty library or install path.
        if (instrument.library_id.isEmpty())
            instrument.library_id = defaultLibraryId;

        if (instrument.install_relative.isEmpty())
            instrument.install_relative = sharedImportFolder;

        instrument.file_count = looseInteger32 (member (value, "file_count"));
        instrument.download_bytes = looseInteger (member (value, "download_bytes"));
        instrument.installed_bytes = looseInteger (member (value, "installed_bytes"));

        // An impossible installed size becomes 0 and does not cost the entry its place in the
        // list.
        if (instrument.installed_bytes < 0 || instrument.installed_bytes > maxInstalledBytes)
            instrument.installed_bytes = 0;

        instrument.included = looseBool (member (value, "included"));

        // The array is shared by reference count with value, so the pointer outlives the temporary
        // var that member returns.
        if (auto* parts = member (value, "parts").getArray())
            for (auto& element : *parts)
                if (BelvarionServices::isJsonObject (element))
                    instrument.parts.push_back (parsePart (element));

        // Either the catalogue's own flag or complete metadata makes an entry ready. This comes
        // last because the check reads the digest, sizes, paths and parts set above.
        instrument.ready = looseBool (member (value, "ready")) || instrument.hasValidDownloadMetadata();
        return true;
    }

    juce::String orDefault (const juce::String& text, const char* fallback)
    {
        return text.isEmpty() ? juce::String (fallback) : text;
    }

    /** The exact receipt of a schema 2 or later: every listed file present with its size, names unique ignoring
        case, and the right number of audio files. */
    bool receiptMatchesFolder (const Instrument& instrument, const juce::var& receipt, const juce::File& folder)
    {
        // A receipt written for another id does not count, even when all its files are present.
        const auto* files = member (receipt, "files").getArray();

        if (files == nullptr || files->isEmpty() || member (receipt, "id").toString() != instrument.id)
            return false;

        std::set<juce::String> seen;
        int audioFiles = 0;

        for (auto& file : *files)
        {
            if (! BelvarionServices::isJsonObject (file))
                return false;

            const auto name = member (file, "name").toString();
            // Going through text lets the size be stored as a number or as a string. A missing
            // size reads as 0 and so matches only an empty file.
            const auto bytes = member (file, "bytes").toString().getLargeIntValue();

            // A separator in a name could lead out of the folder, so receipts may list bare names
            // only. A name repeated in another case would let one file count twice.
            if (name.isEmpty() || name.containsAnyOf ("/\\") || ! seen.insert (name.toLowerCase()).second || bytes < 0)
                return false;

            const auto onDisk = folder.getChildFile (name);

            if (! onDisk.existsAsFile() || onDisk.getSize() != bytes)
                return false;

            if (isTimbreAudioFileName (name))
                ++audioFiles;
        }

        // Only audio files are counted: with file_count 12, a receipt of 12 .flac files and one
        // .json file matches. Files in the folder that the receipt does not list are ignored.
        return instrument.file_count > 0 ? audioFiles == instrument.file_count : audioFiles > 0;
    }

    /** One request of the catalogue; false (and a log line) when it brought no text. */
    bool fetchCatalogText (const juce::String& url, RemoteFetch* fetch, juce::String& text)
    {
        text.clear();
        auto stream = BelvarionServices::openDistributionStream (url);

        if (stream == nullptr)
        {
            logCatalog ("TIMBRE-CATALOG stream null url=" + url);
            return false;
        }

        // Redirects are not followed, so a 302 answer fails the status test below and the
        // catalogue comes from the requested address alone.
        stream->withConnectionTimeout (catalogConnectTimeoutMs).withNumRedirectsToFollow (0);
        // Registering ties the stream to the fetch so that a cancel can reach it while it blocks.
        // Declared after the stream, the registration is destroyed before it and does not outlive
        // what it points to.
        BelvarionServices::FetchInterrupt::Registration registration (fetch, stream.get());

        if (! registration.registerStream())
            return false;

        if (! stream->connect (nullptr) || stream->isError())
        {
            logCatalog ("TIMBRE-CATALOG stream null url=" + url);
            return false;
        }

        const auto status = stream->getStatusCode();

        // A status of 0 passes; any other code outside 200 to 299 ends the request.
        if (status != 0 && (status < 200 || status > 299))
        {
            logCatalog ("TIMBRE-CATALOG http=" + juce::String (status) + " url=" + url);
            return false;
        }

        juce::String body;

        if (! BelvarionServices::readStreamWithLimit (*stream, catalogByteLimit, body, 0.0))
        {
            logCatalog ("TIMBRE-CATALOG resposta excedeu 2 MB url=" + url);
            return false;
        }

        // A body cut off by a failed or cancelled transfer is not the catalogue.
        if (stream->isError())
        {
            logCatalog ("TIMBRE-CATALOG stream null url=" + url);
            return false;
        }

        // The output is assigned after the last failure test, so a false return always leaves it
        // empty.
        text = body;
        return text.isNotEmpty();
    }

    /** Line breaks as CR LF, whatever the server sent. */
    juce::String withCrLf (const juce::String& text)
    {
        // Everything is brought to LF first. Replacing LF directly would turn an existing CR LF
        // into CR CR LF.
        return text.replace ("\r\n", "\n").replace ("\r", "\n").replace ("\n", "\r\n");
    }

    // Reports the end of the fetch from its destructor, so each return path of fetchRemoteCatalog
    // wakes a thread waiting in cancelAndWait. The pointer may be null.
    struct FinishOnReturn
    {
        RemoteFetch* fetch;
        ~FinishOnReturn()
        {
            if (fetch != nullptr)
                fetch->markFinished();
        }
    };
}

//==============================================================================
bool Part::isValid() const
{
    // The URL check and the digest check both ignore surrounding blanks, so users of these fields
    // have to trim them as well.
    return isOfficialTimbreDownloadUrl (download_url) && BelvarionServices::isHexDigest (sha256.trim())
           && download_bytes >= 1 && download_bytes <= maxPartBytes;
}

// The digest and size of the whole download are required even when it comes in parts.
bool Instrument::hasValidDownloadMetadata() const
{
    if (! BelvarionServices::isHexDigest (sha256.trim()) || download_bytes < 1 || download_bytes > maxDownloadBytes
        || ! BelvarionServices::isSafeIdentifier (id) || ! BelvarionServices::isSafeIdentifier (library_id)
        || ! isSafeInstallRelativePath (install_relative))
        return false;

    // Without parts the instrument's own URL is the download. With parts that URL is not looked
    // at, since each part brings its own.
    if (parts.empty())
        return isOfficialTimbreDownloadUrl (download_url);

    if ((int) parts.size() > maxParts)
        return false;

    juce::int64 total = 0;

    // The limit here merely prevents overflow; the real bound is the comparison below with
    // download_bytes, already capped by maxDownloadBytes. Parts of 600 and 400 bytes need a
    // download_bytes of exactly 1000.
    for (auto& part : parts)
        if (! part.isValid() || ! BelvarionServices::addWithin (total, part.download_bytes, std::numeric_limits<juce::int64>::max()))
            return false;

    return total == download_bytes;
}

juce::File Instrument::installFolder() const
{
    const auto libraries = BelvarionServices::librariesFolder();
    // The defaults are applied again for instruments that did not come from parseInstrument. An
    // empty File means there is no usable folder, and the marker functions pass that on.
    const auto library = orDefault (library_id, defaultLibraryId);
    const auto relative = orDefault (install_relative, sharedImportFolder);

    if (libraries == juce::File() || ! BelvarionServices::isSafeIdentifier (library)
        || ! isSafeInstallRelativePath (relative))
        return {};

    // Trims and turns the slashes just as isSafeInstallRelativePath did, so the path used is the
    // one that was checked.
    return libraries.getChildFile (library).getChildFile (relative.trim().replaceCharacter ('\\', '/'));
}

juce::File Instrument::installInProgressMarker() const
{
    return installInProgressMarkerIn (*this, installFolder());
}

juce::File Instrument::installedMarker() const
{
    const auto folder = installFolder();
    return folder == juce::File() ? juce::File() : folder.getChildFile (installedMarkerName (id));
}

bool Instrument::installsIntoSharedImportFolder() const
{
    return install_relative.trim().equalsIgnoreCase (sharedImportFolder);
}

// The raw label takes precedence over the name, and the match may sit anywhere in the stem: "Warm
// Pad" matches "warm pad C3". With neither text nothing matches, as an empty key would otherwise
// fit every file.
bool Instrument::matchesInstalledStem (const juce::String& stem) const
{
    const auto key = raw_label.isNotEmpty() ? raw_label : name;
    return key.isNotEmpty() && stem.containsIgnoreCase (key);
}

// Counts audio files that are not empty. The shared import folder can hold files of several
// instruments, so there the stem must match as well; in a folder of its own each audio file
// counts.
int Instrument::countInstalledAudioPayload (const juce::File& folder, bool recursive) const
{
    if (! folder.isDirectory())
        return 0;

    const bool shared = installsIntoSharedImportFolder();
    int count = 0;

    // Links are not followed, so a link back to a parent folder cannot make the search endless.
    for (const auto& item : juce::RangedDirectoryIterator (folder, recursive, "*", juce::File::findFiles,
                                                           juce::File::FollowSymlinks::no))
    {
        const auto file = item.getFile();

        if (! isTimbreAudioFileName (file.getFileName()) || item.getFileSize() <= 0)
            continue;

        if (! shared || matchesInstalledStem (file.getFileNameWithoutExtension()))
            ++count;
    }

    return count;
}

// Weighs the evidence from strongest to weakest: an in-progress marker means not installed
// whatever else is there, then an exact receipt decides alone, and file counting serves older
// receipts or none.
bool Instrument::isInstalledInFolder (const juce::File& folder) const
{
    if (! folder.isDirectory() || installInProgressMarkerIn (*this, folder).exists())
        return false;

    const auto receiptFile = folder.getChildFile (installedMarkerName (id));

    if (receiptFile.exists())
    {
        juce::String text;
        juce::var receipt;

        // An unreadable or broken receipt means not installed; it does not fall through to
        // counting.
        if (! BelvarionServices::readSmallTextFile (receiptFile, receiptByteLimit, text, true)
            || BelvarionServices::parseJsonStrict (text, receipt).failed() || ! BelvarionServices::isJsonObject (receipt))
            return false;

        if (looseInteger (member (receipt, "schema_version")) >= 2)
            return receiptMatchesFolder (*this, receipt, folder);
    }

    // With file_count 0 the fallback asks for 8 audio files. Subfolders are searched except in the
    // shared import folder.
    const auto needed = file_count > 0 ? file_count : legacyMinimumAudioFiles;
    return countInstalledAudioPayload (folder, ! installsIntoSharedImportFolder()) >= needed;
}

//==============================================================================
bool RemoteFetch::cancelAndWait (int timeoutMs)
{
    // Cancels before waiting, since the fetch may be blocked in a transfer. A false result means
    // the timeout passed and the fetch may still be running, so what it uses must stay alive. A
    // negative timeout counts as 0.
    cancel();
    std::unique_lock<std::mutex> lock (mutex);
    finishedCondition.wait_for (lock, std::chrono::milliseconds (juce::jmax (0, timeoutMs)), [this] { return finished; });
    return finished;
}

void RemoteFetch::markFinished()
{
    {
        // Setting the flag under the mutex keeps it from changing between the waiter's test and
        // its sleep, which would lose the wake-up.
        const std::lock_guard<std::mutex> lock (mutex);
        finished = true;
    }

    finishedCondition.notify_all();
}

// Entries that are not objects or lack an id or a name are skipped, and the rest stay. The
// catalogue fails as a whole when the root is unusable or no entry is left.
Catalog parseCatalogJson (const juce::String& text)
{
    Catalog catalog;
    juce::var root;

    if (BelvarionServices::parseJsonStrict (text, root).failed() || ! BelvarionServices::isJsonObject (root))
    {
        catalog.error = invalidCatalog;
        return catalog;
    }

    catalog.libraryId = memberText (root, "library_id");
    catalog.libraryName = memberText (root, "library_name");

    if (auto* entries = member (root, "instruments").getArray())
    {
        for (auto& entry : *entries)
        {
            Instrument instrument;

            if (BelvarionServices::isJsonObject (entry) && parseInstrument (entry, instrument))
                catalog.instruments.push_back (std::move (instrument));
        }
    }

    catalog.ok = ! catalog.instruments.empty();

    if (! catalog.ok)
        catalog.error = invalidCatalog;

    return catalog;
}

juce::File cachedCatalogFile()
{
    const auto services = BelvarionServices::serviceFolder();
    return services == juce::File() ? juce::File() : services.getChildFile ("timbre-catalog-v1.json");
}

Catalog loadCachedCatalog()
{
    const auto file = cachedCatalogFile();

    // A missing cache gives a default Catalog, without the error text that a damaged one gets from
    // the parser.
    if (! file.existsAsFile())
        return {};

    juce::String text;
    BelvarionServices::readSmallTextFile (file, cacheByteLimit, text, true);
    return parseCatalogJson (text);
}

Catalog fetchRemoteCatalog (RemoteFetch* fetch)
{
    // Declared first and so destroyed last: the fetch is reported finished after the other locals
    // are gone and the cache write is over.
    const FinishOnReturn finishing { fetch };
    const auto url = BelvarionServices::distributionBaseUrl() + catalogPath;
    juce::String text;

    // The second request runs when the first brought no text, not when its text fails to parse.
    // Its query string makes it a different address for caches on the way.
    if (! fetchCatalogText (url, fetch, text) && ! fetchCatalogText (url + "?retry=1", fetch, text))
    {
        Catalog failed;
        failed.error = noConnection;
        logCatalog (juce::String ("TIMBRE-CATALOG: ") + noConnection);
        return failed;
    }

    auto catalog = parseCatalogJson (text);

    // Returning here leaves the cache file alone, so a broken answer does not replace the last
    // good list.
    if (! catalog.ok)
    {
        logCatalog ("TIMBRE-CATALOG parse falhou bytes=" + juce::String ((juce::int64) BelvarionServices::utf8Size (text)));
        return catalog;
    }

    // A cache that cannot be written costs only the next start's offline list.
    const auto cache = cachedCatalogFile();

    if (cache != juce::File() && cache.getParentDirectory().createDirectory().wasOk())
        BelvarionServices::replaceFileWithText (cache, withCrLf (text));

    logCatalog ("TIMBRE-CATALOG ok n=" + juce::String ((int) catalog.instruments.size()));
    return catalog;
}

//==============================================================================
juce::String installInProgressMarkerName (const juce::String& id)
{
    return ".belvarion-timbre-" + id + ".installing";
}

juce::String installedMarkerName (const juce::String& id)
{
    return ".belvarion-timbre-" + id + ".json";
}

juce::File installInProgressMarkerIn (const Instrument& instrument, const juce::File& folder)
{
    return folder == juce::File() ? juce::File() : folder.getChildFile (installInProgressMarkerName (instrument.id));
}

bool isOfficialTimbreDownloadUrl (const juce::String& text)
{
    const auto url = text.trim();

    if (url.length() > 360 || url.containsAnyOf ("?#\r\n"))
        return false;

    juce::String name;
    bool underOfficialPrefix = false;

    for (auto& origin : { BelvarionServices::distributionBaseUrl(), juce::String (BelvarionServices::secondaryDistributionBaseUrl) })
    {
        const auto prefix = origin + timbrePath;

        if (url.startsWith (prefix))
        {
            name = url.substring (prefix.length());
            underOfficialPrefix = true;
            break;
        }
    }

    // The allowed characters contain no slash or percent sign, so the name can neither reach a
    // subfolder nor hide one in an escape.
    if (! underOfficialPrefix || name.isEmpty() || name.length() > 200
        || ! name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-"))
        return false;

    if (name.endsWithIgnoreCase (".zip"))
        return true;

    const auto marker = name.toLowerCase().lastIndexOf (".zip.part");

    if (marker < 1)
        return false;

    // The text ".zip.part" is 9 characters long. For abc.zip.part03 the marker is 3 and the number
    // starts at 12, giving "03". Exactly two digits are required, so part3 fails, and part00 fails
    // the range below.
    const auto number = name.substring (marker + 9);

    if (number.length() != 2 || ! number.containsOnly ("0123456789"))
        return false;

    const auto n = number.getIntValue();
    return n >= 1 && n <= maxParts;
}

// Stricter than the archive path check: empty segments are refused too, so pads//warm and pads/
// fail while pads/warm passes.
bool isSafeInstallRelativePath (const juce::String& text)
{
    const auto path = text.trim().replaceCharacter ('\\', '/');

    if (path.isEmpty() || path.length() > 320 || path.startsWithChar ('/') || path.containsAnyOf (":\r\n"))
        return false;

    juce::StringArray segments;
    segments.addTokens (path, "/", {});

    for (auto& segment : segments)
        if (segment.isEmpty() || segment == "." || segment == "..")
            return false;

    return true;
}

juce::String extensionFromPathText (const juce::String& text)
{
    const auto path = text.replaceCharacter ('\\', '/');
    const auto dot = path.lastIndexOfChar ('.');

    // A dot before the last slash belongs to a folder: kit.v2/readme has no extension, while
    // kit.v2/Kick.WAV gives ".wav".
    if (dot < 0 || dot < path.lastIndexOfChar ('/'))
        return {};

    return path.substring (dot).toLowerCase();
}

bool isTimbreAudioFileName (const juce::String& name)
{
    const auto extension = extensionFromPathText (name);
    return extension == ".flac" || extension == ".wav" || extension == ".aif" || extension == ".aiff";
}

} // namespace BelvarionTimbreCatalog
