// Timbre archives: the whole directory is planned before a byte is written (safe paths, unique base names, declared
// sizes within bounds, the free space for all of it), then the payload files are streamed flat into the staging
// folder, each under its base name alone.

#include "services/TimbreInstaller.h"
#include "services/DistributionValues.h"
#include "files/RegularFiles.h"

#include <set>

namespace BelvarionTimbreCatalog
{
namespace
{
    using juce::Result;

    constexpr int maxEntries = 250000;
    constexpr int maxPathLength = 640;
    constexpr int maxBaseNameLength = 240;
    constexpr juce::int64 maxEntryBytes = 1073741824;       // 1 GiB
    constexpr juce::int64 maxExpandedBytes = 85899345920LL; // 80 GiB
    constexpr size_t outputBuffer = 16384;

    // The index is the position in the ZIP directory, kept because skipped entries make it differ
    // from the position in the plan.
    struct EntryToExtract
    {
        int index = 0;
        juce::String name;
        juce::int64 size = 0;
    };
}

// Backslashes count as separators, and refusing a colon rules out drive letters as in C:/x. Empty
// segments pass, because a directory entry such as samples/ ends in one. A segment of two dots
// fails wherever it stands, as in a/../b.
bool Installer::isSafeArchivePath (const juce::String& text)
{
    const auto path = text.replaceCharacter ('\\', '/');

    if (path.isEmpty() || path.length() > maxPathLength || path.startsWithChar ('/') || path.containsAnyOf (":\r\n"))
        return false;

    juce::StringArray segments;
    segments.addTokens (path, "/", {});

    for (auto& segment : segments)
        if (segment == "." || segment == "..")
            return false;

    return true;
}

bool Installer::isAudioPayloadFile (const juce::String& path)
{
    return isTimbreAudioFileName (path);
}

bool Installer::isSupportedPayloadFile (const juce::String& path)
{
    const auto extension = extensionFromPathText (path);
    return isAudioPayloadFile (path) || extension == ".json" || extension == ".sfz" || extension == ".xml"
           || extension == ".txt";
}

juce::Result Installer::extractArchive (const juce::File& archive, const juce::File& staging)
{
    // Leftovers of an earlier run would mix with this one, so staging must be gone before it is
    // created again. A file still held open can block deletion for a moment, hence up to ten more
    // tries 80 ms apart, about 0.8 s in all.
    if (staging.exists() && ! staging.deleteRecursively (false))
    {
        for (int retry = 0; retry < 10 && staging.exists(); ++retry)
        {
            juce::Thread::sleep (80);
            staging.deleteRecursively (false);
        }

        if (staging.exists())
            return Result::fail ("Nao foi possivel limpar a extracao anterior");
    }

    if (! staging.createDirectory().wasOk() || ! staging.isDirectory())
        return Result::fail ("Nao foi possivel preparar a extracao");

    const auto opened = belvarion::files::openRegularZip (archive);
    auto& zip = *opened;
    const auto entries = zip.getNumEntries();

    if (entries < 1 || entries > maxEntries)
        return Result::fail ("ZIP vazio ou invalido");

    std::vector<EntryToExtract> plan;
    // Holds lower-cased base names. Extraction is flat, so a/Kick.wav and b/kick.wav would land on
    // one file where the file system ignores case; such an archive is refused.
    std::set<juce::String> taken;
    juce::int64 total = 0;
    int audioFiles = 0;

    for (int i = 0; i < entries; ++i)
    {
        const auto* entry = zip.getEntry (i);

        if (entry == nullptr)
            return Result::fail ("Entrada ZIP invalida");

        // Every entry is checked, also those skipped below: an archive that names such a path is not trusted.
        const auto path = entry->filename.replaceCharacter ('\\', '/');

        if (! isSafeArchivePath (path))
            return Result::fail ("ZIP contem um caminho inseguro");

        if (path.endsWithChar ('/') || ! isSupportedPayloadFile (path))
            continue;

        const auto name = path.fromLastOccurrenceOf ("/", false, false);

        if (name.isEmpty() || name.length() > maxBaseNameLength || ! taken.insert (name.toLowerCase()).second)
            return Result::fail ("ZIP contem nomes duplicados ou invalidos");

        const auto size = entry->uncompressedSize;

        // These are the sizes the directory declares, so an oversized archive is stopped before
        // any write. The total built up here also feeds the space check and the progress.
        if (size < 0 || size > maxEntryBytes || ! BelvarionServices::addWithin (total, size, maxExpandedBytes))
            return Result::fail ("ZIP excede os limites de extracao");

        plan.push_back ({ i, name, size });

        if (isAudioPayloadFile (name))
            ++audioFiles;
    }

    // Metadata alone is not enough: an archive with just .json or .sfz files fails here.
    if (plan.empty() || audioFiles == 0)
        return Result::fail ("Nenhum sample no pacote do timbre");

    if (auto space = requireFreeSpace (staging.getParentDirectory(), total + installSpaceMargin, "extrair e instalar este timbre");
        space.failed())
        return space;

    juce::int64 earlier = 0;

    for (auto& item : plan)
    {
        // Cancelling leaves the files extracted so far in staging; the next call deletes them at
        // its start.
        if (cancelled())
            return Result::fail ("Cancelado");

        const auto target = staging.getChildFile (item.name);
        auto copied = Result::ok();
        bool writeFailed = false;

        {
            // The inner scope closes both streams before the size of the target is read below.
            std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (item.index));
            juce::FileOutputStream out (target, outputBuffer);

            if (in == nullptr || ! out.openedOk())
                return Result::fail ("Falha ao abrir " + item.name + " na extracao");

            // FileOutputStream positions itself at the end of an existing file, so the file is cut
            // to zero length before writing.
            if (out.truncate().failed())
                return Result::fail ("Falha ao preparar " + item.name);

            // An empty entry skips the copy but still gets its empty file, which passes the size
            // check with 0.
            if (item.size > 0)
            {
                juce::int64 written = 0;
                copied = BelvarionServices::copyExactDownloadBytes (
                    *in, out, 0, item.size, [this] { return cancelled(); },
                    [&] (juce::int64 now)
                    {
                        // Extraction covers 0.80 to 0.92 of the progress. With total 1000, earlier
                        // 400 and now 100 the fraction is 0.5 and 0.86 is reported.
                        const auto fraction = total > 0 ? (double) (earlier + now) / (double) total : 1.0;
                        report ((float) (0.8 + 0.12 * fraction), "Extraindo...");
                    },
                    written);
            }

            out.flush();
            writeFailed = out.getStatus().failed();
        }

        // The size on disk must equal the declared one, so a directory entry that misstated its
        // length ends the extraction here.
        if (copied.failed() || writeFailed || target.getSize() != item.size)
            return Result::fail ("Falha ao extrair " + item.name + ": "
                                 + (copied.failed() ? copied.getErrorMessage() : juce::String ("tamanho divergente")));

        earlier += item.size;
    }

    report (0.92f, "Extracao concluida");
    return Result::ok();
}

} // namespace BelvarionTimbreCatalog
