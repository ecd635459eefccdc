/*
 * Turns a manifest entry into a checked pack value and answers where that pack is downloaded from
 * and installed. Parsing copies the texts, bounds the numbers, checks the parts one by one and
 * ends with the same download test that callers can run later on the finished value. That test
 * relies on the URL filter, which accepts two folders below the configured base address. The
 * folder lookups work from the install folder name and read the disk only to find an older pad
 * folder.
 */
#include "services/LibraryPack.h"
#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"

#include <cmath>
#include <cstdio>

namespace BelvarionServices
{
namespace
{
    bool isContinuousPadId (const juce::String& id)
    {
        return id.equalsIgnoreCase ("pad-continuo") || id.equalsIgnoreCase ("pad-continuos");
    }

    juce::String oneDecimal (double value)
    {
        char text[64];
        std::snprintf (text, sizeof (text), "%.1f", value);
        return juce::String (text).replaceCharacter ('.', ',');
    }
}

bool isOfficialLibraryDownloadUrl (const juce::String& text)
{
    const auto url = text.trim();
    const auto base = distributionBaseUrl();
    const auto filesPrefix = base + "/api/v1/library/files/";
    const auto packsPrefix = base + "/app/android/packs/";

    juce::String name;
    bool packsForm = false;

    // The two folders follow different rules: a name in the first needs only the general checks
    // below, while a name in the second must also match one of the fixed pack names.
    if (url.startsWith (filesPrefix))
        name = url.substring (filesPrefix.length());
    else if (url.startsWith (packsPrefix))
    {
        name = url.substring (packsPrefix.length());
        packsForm = true;
    }
    else
        return false;

    if (name.isEmpty() || name.length() > 180 || ! name.endsWithIgnoreCase (".zip"))
        return false;

    // The permitted characters leave out "/", "%", "?" and "#", so a name cannot add a subfolder,
    // an escape or a query to the URL.
    if (! name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-"))
        return false;

    if (! packsForm)
        return true;

    // The prefix takes 23 characters, the number 2 and ".zip" 4, which makes 29. In
    // "solmea-live-v1-segment-07.zip" the characters at 23 and 24 are "07", read as 7 and
    // accepted; "00" and "31" are refused.
    if (name.startsWith ("solmea-live-v1-segment-") && name.length() == 29 && name.endsWith (".zip"))
    {
        const auto number = name.substring (23, 25);

        if (! number.containsOnly ("0123456789"))
            return false;

        const auto n = number.getIntValue();
        return n >= 1 && n <= 30;
    }

    for (auto letter : { "c", "d", "e", "f", "g", "a", "b" })
        if (name == juce::String ("pad-continuo-v1-") + letter + ".zip")
            return true;

    return false;
}

bool LibraryPack::canDownload() const
{
    if (installedBytes < 1 || installedBytes > maxPackBytes)
        return false;

    if (! parts.empty())
    {
        if ((int) parts.size() > maxPackParts)
            return false;

        // The parts must add up to exactly the pack's downloadBytes: parts of 300 and 200 bytes
        // pass with 500 declared and fail with 501. The running sum is held within maxPackBytes at
        // each step.
        juce::int64 total = 0;

        for (auto& part : parts)
        {
            if (! isOfficialLibraryDownloadUrl (part.downloadUrl) || part.downloadBytes < 1
                || part.downloadBytes > maxPackFileBytes || ! isHexDigest (part.sha256)
                || ! addWithin (total, part.downloadBytes, maxPackBytes))
                return false;
        }

        return total == downloadBytes;
    }

    return isOfficialLibraryDownloadUrl (downloadUrl) && downloadBytes >= 1 && downloadBytes <= maxPackFileBytes
           && isHexDigest (sha256);
}

juce::File LibraryPack::installedFolder() const
{
    const auto libraries = librariesFolder();
    // An unknown libraries folder gives an empty File, so callers must test for that before using
    // the result as a path.
    return libraries == juce::File() ? juce::File() : libraries.getChildFile (installFolder);
}

juce::File LibraryPack::detectedInstalledFolder() const
{
    const auto libraries = librariesFolder();
    return libraries == juce::File() ? juce::File() : detectedInstalledFolderAt (libraries);
}

juce::File LibraryPack::detectedInstalledFolderAt (const juce::File& librariesRoot) const
{
    const auto folder = librariesRoot.getChildFile (installFolder);

    // The pack's own folder wins as soon as anything exists at that path. The older folder is
    // considered only when nothing is there, and if it is missing too the result is the path of
    // the normal folder, which need not exist.
    if (isContinuousPadId (id) && ! folder.exists())
    {
        const auto older = librariesRoot.getChildFile ("pad-continuo");

        if (older.isDirectory())
            return older;
    }

    return folder;
}

bool parsePack (const juce::var& value, LibraryPack& pack, juce::String& error)
{
    pack = {};

    if (! isJsonObject (value))
    {
        error = "Entrada de biblioteca precisa ser um objeto";
        return false;
    }

    // The id is read before the checks that can fail, because their messages name the library by
    // it.
    pack.id = memberText (value, "id");
    pack.name = memberText (value, "name");
    pack.description = memberText (value, "description");
    pack.versionName = memberText (value, "version_name");
    pack.installFolder = memberText (value, "install_folder");
    pack.downloadUrl = memberText (value, "download_url");
    pack.sha256 = memberText (value, "sha256").toLowerCase();
    pack.priceLabel = memberText (value, "price_label");
    pack.purchaseUrl = memberText (value, "purchase_url");
    pack.included = (bool) value.getProperty ("included", false);
    pack.featured = (bool) value.getProperty ("featured", false);

    juce::int64 version = 0, downloadBytes = 0, installedBytes = 0;

    // The upper bound of 1000000000 also keeps the version within int for the cast below.
    if (! readBoundedInteger (value.getProperty ("version", {}), 1000000000, version) || version < 1
        || ! readBoundedInteger (value.getProperty ("download_bytes", {}), maxPackBytes, downloadBytes)
        || ! readBoundedInteger (value.getProperty ("installed_bytes", {}), maxPackBytes, installedBytes))
    {
        error = "Versao ou tamanhos invalidos na biblioteca " + pack.id;
        return false;
    }

    pack.version = (int) version;
    pack.downloadBytes = downloadBytes;
    pack.installedBytes = installedBytes;

    // A "parts" member that is present must be a usable list; an empty one is an error and does
    // not fall back to the single download.
    if (hasMember (value, "parts"))
    {
        const auto& list = value.getProperty ("parts", {});
        const auto* array = list.getArray();

        if (array == nullptr || array->isEmpty() || array->size() > maxPackParts)
        {
            error = "Lista de partes invalida na biblioteca " + pack.id;
            return false;
        }

        juce::int64 total = 0;
        juce::StringArray seen;

        for (auto& entry : *array)
        {
            if (! isJsonObject (entry))
            {
                error = "Parte nao-objeto na biblioteca " + pack.id;
                return false;
            }

            LibraryPart part;
            part.downloadUrl = memberText (entry, "download_url");
            part.sha256 = memberText (entry, "sha256").toLowerCase();

            juce::int64 bytes = 0;
            // The sum is the last condition, so an entry that fails an earlier check does not
            // change the total. A repeated URL is refused even when its digest or size differs.
            const bool ok = readBoundedInteger (entry.getProperty ("download_bytes", {}), maxPackFileBytes, bytes)
                            && isOfficialLibraryDownloadUrl (part.downloadUrl) && bytes >= 1
                            && isHexDigest (part.sha256) && ! seen.contains (part.downloadUrl)
                            && addWithin (total, bytes, maxPackBytes);

            if (! ok)
            {
                error = "Parte invalida ou duplicada na biblioteca " + pack.id;
                return false;
            }

            part.downloadBytes = bytes;
            seen.add (part.downloadUrl);
            pack.parts.push_back (part);
        }

        if (total != pack.downloadBytes)
        {
            error = "Soma das partes diverge na biblioteca " + pack.id;
            return false;
        }

        // With parts given, the single-file fields are emptied so that only one description of the
        // download remains.
        pack.downloadUrl.clear();
        pack.sha256.clear();
    }

    // An entry with no download at all is still valid as long as it declares no installed size. It
    // is accepted here because canDownload would reject it.
    if (pack.parts.empty() && pack.downloadUrl.isEmpty() && pack.sha256.isEmpty() && pack.downloadBytes == 0)
    {
        if (pack.installedBytes == 0)
            return true;

        error = "Biblioteca sem download declarou tamanho instalado";
        return false;
    }

    if (! pack.canDownload())
    {
        error = "Download ou tamanho instalado invalido na biblioteca " + pack.id;
        return false;
    }

    return true;
}

std::vector<LibraryPart> downloadPartsFor (const LibraryPack& pack)
{
    if (! pack.parts.empty())
        return pack.parts;

    // Gives callers one form to loop over. It does not check the pack, so one without any download
    // yields a single part with an empty URL and 0 bytes.
    return { LibraryPart { pack.downloadUrl, pack.sha256, pack.downloadBytes } };
}

juce::String humanBytes (juce::int64 count)
{
    if (count <= 0)
        return {};

    if (count < 1000000)
    {
        // Rounds to whole thousands but never down to 0: 400 bytes gives "1 KB" and 1700 gives "2
        // KB".
        const auto kb = std::max<juce::int64> (1, (juce::int64) std::nearbyint ((double) count / 1000.0));
        return juce::String (kb) + " KB";
    }

    // Units are decimal, and the unit is chosen before rounding: 1234567 gives "1,2 MB", while
    // 999999999 stays in this branch and gives "1000,0 MB".
    if (count < 1000000000)
        return oneDecimal ((double) count / 1000000.0) + " MB";

    return oneDecimal ((double) count / 1000000000.0) + " GB";
}

} // namespace BelvarionServices
