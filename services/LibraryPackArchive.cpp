// Pack archives: their directory is checked before any byte is expanded, every entry is written through a temporary
// file with exact size checks, and the staging folder is walked once more before it gets its marker.

#include "services/DistributionValues.h"
#include "services/LibraryInstaller.h"
#include "services/DistributionConfig.h"
#include "services/LibraryMarker.h"
#include "services/LibraryWorkFiles.h"
#include "files/RegularFiles.h"

namespace BelvarionServices
{
namespace
{
    using juce::Result;

    constexpr int maxEntryNameLength = 4096;
    // Free space that must remain on top of the computed need before a part is extracted.
    constexpr juce::int64 extractionSpaceMargin = 268435456; // 256 MiB
    constexpr int extractionChunk = 65536;
    constexpr int extractionOutputBuffer = 32768;

    // Archive names may use either separator; the checks and the target paths both go through
    // this, so they see the same folders.
    juce::String slashed (const juce::String& name) { return name.replaceCharacter ('\\', '/'); }

    bool isFolderEntryName (const juce::String& name) { return slashed (name).endsWithChar ('/'); }

    // Recognises the marker's own name at the archive root, also when written as a folder with
    // trailing slashes. A pack must not bring its own marker, since that file declares a library
    // installed.
    bool isRootMarkerName (const juce::String& name)
    {
        auto path = slashed (name);

        while (path.endsWithChar ('/'))
            path = path.dropLastCharacters (1);

        return path == libraryMarkerName;
    }

    /** Every folder from `folder` up to the staging folder (excluded) is inside it and is not a link. */
    bool pathHasNoLinks (const juce::File& folder, const juce::File& staging)
    {
        // With folder staging/a/b this tests staging/a/b and then staging/a, and stops at staging.
        // The isAChildOf test ends the climb for a path outside staging, which would not meet it
        // on the way up.
        for (auto f = folder; f != staging; f = f.getParentDirectory())
            if (! f.isAChildOf (staging) || f.isSymbolicLink())
                return false;

        return true;
    }
}

bool LibraryInstaller::isSafeArchiveEntryName (const juce::String& name)
{
    auto path = slashed (name.trim());

    if (path.isEmpty() || path.length() > maxEntryNameLength || path.startsWithChar ('/') || path.containsChar (':')
        || path.containsChar (0))
        return false;

    // Only one trailing slash is dropped, as the mark of a folder entry. In "a//" a second one
    // remains, gives an empty segment and is refused below.
    if (path.endsWithChar ('/'))
        path = path.dropLastCharacters (1);

    juce::StringArray segments;
    segments.addTokens (path, "/", {});

    if (segments.isEmpty())
        return false;

    for (auto& segment : segments)
    {
        // Empty, "." and ".." segments are refused outright instead of being resolved, so "a/../b"
        // fails even though it would end up inside the staging folder.
        if (segment.isEmpty() || segment == "." || segment == "..")
            return false;

        for (auto p = segment.getCharPointer(); ! p.isEmpty(); ++p)
            if (*p < 0x20 || *p == 0x7f)
                return false;
    }

    return true;
}

// Checks the whole directory of one part without writing anything, and adds up its files and bytes
// for the space check. The pack's limits apply to this part together with the parts the journal
// already counts as extracted. The inspection is only complete when the result is ok.
juce::Result LibraryInstaller::inspectArchive (const juce::File& partFile, const juce::File& staging,
                                              const LibraryInstallResumeState& state, ArchiveInspection& inspection)
{
    const auto archive = belvarion::files::openRegularZip (partFile);
    auto& zip = *archive;
    const auto entries = zip.getNumEntries();

    juce::int64 journalBytes = 0, journalEntries = 0;
    bool journalBytesValid = true, journalEntriesValid = true;

    for (auto& part : state.parts)
    {
        if (! part.extracted)
            continue;

        journalBytesValid = journalBytesValid
                            && addWithin (journalBytes, part.expandedBytes, std::numeric_limits<juce::int64>::max());
        journalEntriesValid = journalEntriesValid && addWithin (journalEntries, part.entryCount, maxPackEntries);
    }

    // The entry limit covers the whole pack, and folder entries count towards it as well as files.
    if (! journalEntriesValid || entries < 1 || entries > maxPackEntries || journalEntries + entries > maxPackEntries)
        return Result::fail ("Pack possui uma quantidade de arquivos nao permitida");

    inspection = { entries, 0, 0 };

    for (int i = 0; i < entries; ++i)
    {
        if (cancelled())
            return Result::fail ("Instalacao cancelada. O ZIP validado e o staging foram preservados para retomar.");

        const auto* entry = zip.getEntry (i);

        if (entry == nullptr || entry->isSymbolicLink || entry->uncompressedSize > maxArchiveEntryBytes
            || entry->uncompressedSize < 0 || ! isSafeArchiveEntryName (entry->filename)
            || isRootMarkerName (entry->filename))
            return Result::fail ("Pack contem uma entrada ZIP nao permitida");

        // Tests the resolved path as well, independently of the name rules above.
        if (! staging.getChildFile (slashed (entry->filename)).isAChildOf (staging))
            return Result::fail ("Pack tentou gravar fora do staging");

        if (isFolderEntryName (entry->filename))
        {
            if (entry->uncompressedSize != 0)
                return Result::fail ("Diretorio ZIP declarou conteudo inesperado");
        }
        else
        {
            ++inspection.fileCount;

            // Subtracting instead of adding keeps the comparison from overflowing; the earlier
            // test ensures the difference is not negative. With 1000 bytes declared and 600 in the
            // journal, this part may expand to 400 bytes but not 401.
            if (! addWithin (inspection.expandedBytes, entry->uncompressedSize, std::numeric_limits<juce::int64>::max())
                || inspection.expandedBytes > pack.installedBytes || ! journalBytesValid
                || journalBytes > pack.installedBytes - inspection.expandedBytes)
                return Result::fail ("Pack expandido excede o tamanho declarado");
        }
    }

    if (inspection.fileCount == 0)
        return Result::fail ("Pack nao contem nenhum arquivo instalavel");

    return Result::ok();
}

// Extracts one downloaded part into staging and records it in the journal. The order matters:
// inspect, check space, extract, save the journal, and only then delete the ZIP. If saving fails,
// the ZIP stays and the state is put back, so the part can be tried again from its file.
juce::Result LibraryInstaller::extractValidatedPart (const juce::File& libraries, const juce::File& partFile,
                                                    const juce::File& staging, LibraryInstallResumeState& state,
                                                    int index)
{
    ArchiveInspection inspection;

    if (auto inspected = inspectArchive (partFile, staging, state, inspection); inspected.failed())
        return inspected;

    juce::int64 needed = inspection.expandedBytes;
    const auto maximum = std::numeric_limits<juce::int64>::max();

    // Each entry, folders included, adds a fixed reserve to the need. Both overflow tests come
    // first so that the sum with the margin below is valid.
    if (needed < 0 || ! addWithin (needed, (juce::int64) inspection.entryCount * entryDiskReserve, maximum)
        || needed > maximum - extractionSpaceMargin)
        return Result::fail ("Tamanho expandido excede o limite suportado");

    const auto freeBytes = freeBytesOnVolume (libraries);

    // A free-space figure below 1 counts as not enough.
    if (freeBytes < 1 || freeBytes < needed + extractionSpaceMargin)
        return Result::fail ("Espaco insuficiente para extrair esta parte com seguranca");

    const auto archive = belvarion::files::openRegularZip (partFile);
    auto& zip = *archive;
    const auto count = (int) state.parts.size();
    const auto entries = inspection.entryCount;

    // The archive was opened anew after the inspection, so its entry count is compared again; the
    // individual entries are checked again as they are extracted.
    if (zip.getNumEntries() != entries)
        return Result::fail ("Falha ao extrair a parte " + juce::String (index + 1) + ": Entrada ZIP mudou depois da "
                                                                                    "validacao");

    for (int k = 0; k < entries; ++k)
    {
        if (cancelled())
            return Result::fail ("Instalacao cancelada. O ZIP validado e o staging foram preservados para retomar.");

        if (auto extracted = extractArchiveEntryWithLimits (zip, k, staging); extracted.failed())
            return Result::fail ("Falha ao extrair a parte " + juce::String (index + 1) + ": "
                                 + extracted.getErrorMessage());

        // Reached only after the first entry has been written successfully.
        if (k == 0)
            reachLibraryInstallPhase ("part-extracting");

        // Reports every 32nd entry and the last one. With 100 entries the fraction is 0.584 after
        // the first, 0.712 at k = 32 and 0.98 at the end.
        if (k % 32 == 0 || k == entries - 1)
            publishPart (index, count, juce::jlimit (0.0, 1.0, 0.58 + 0.4 * (k + 1) / entries),
                         "Instalando arquivo " + juce::String (k + 1) + " de " + juce::String (entries) + " da parte "
                             + juce::String (index + 1) + "...");
    }

    // These figures are what inspectArchive adds up from the journal when it checks later parts.
    auto& part = state.parts[(size_t) index];
    part.extracted = true;
    part.entryCount = inspection.entryCount;
    part.fileCount = inspection.fileCount;
    part.expandedBytes = inspection.expandedBytes;

    if (state.isValid() && writeLibraryInstallResumeState (libraries, state))
    {
        reachLibraryInstallPhase ("part-journaled");

        // The part is already confirmed, so failing to delete its ZIP is only logged. Up to 11
        // attempts are made, with 150 ms before each one after the first.
        for (int attempt = 0; attempt <= 10 && pathExists (partFile); ++attempt)
        {
            if (attempt > 0)
                juce::Thread::sleep (150);

            partFile.deleteFile();
        }

        if (pathExists (partFile))
            logLibraryInstall ("[biblioteca] o ZIP da parte " + juce::String (index + 1)
                               + " nao pode ser removido agora; sera limpo na proxima preparacao");

        return Result::ok();
    }

    // The journal still says "not extracted": keep the state saying the same.
    part.extracted = false;
    part.entryCount = 0;
    part.fileCount = 0;
    part.expandedBytes = 0;
    return Result::fail ("A parte foi extraida, mas nao foi possivel confirmar o journal. O ZIP foi preservado para "
                         "uma retomada segura.");
}

// Writes a single entry. File data goes to a uniquely named temporary file in the target's own
// folder and gets its final name only when the size is exact. Failures while copying remove that
// temporary file, but folders created on the way stay.
juce::Result LibraryInstaller::extractArchiveEntryWithLimits (juce::ZipFile& zip, int entryIndex,
                                                             const juce::File& staging)
{
    const auto* entry = zip.getEntry (entryIndex);

    if (entry == nullptr || entry->isSymbolicLink || entry->uncompressedSize > maxArchiveEntryBytes
        || entry->uncompressedSize < 0 || ! isSafeArchiveEntryName (entry->filename))
        return Result::fail ("Entrada ZIP mudou depois da validacao");

    const auto target = staging.getChildFile (slashed (entry->filename));

    if (! target.isAChildOf (staging))
        return Result::fail ("Pack tentou extrair fora do staging");

    if (isFolderEntryName (entry->filename))
    {
        if (! pathHasNoLinks (target, staging))
            return Result::fail ("Pack encontrou um link no caminho de extracao");

        if ((pathExists (target) && ! target.isDirectory()) || ! target.createDirectory().wasOk()
            || ! target.isDirectory())
            return Result::fail ("Nao foi possivel criar um diretorio seguro do pack");

        // Checked before and after the folder is created: before, so nothing is created through a
        // link, and after, because the path may have changed in between.
        if (! pathHasNoLinks (target, staging))
            return Result::fail ("Pack encontrou um link no caminho de extracao");

        return Result::ok();
    }

    // Whatever already stands at the path ends the extraction, whether it came from this archive
    // or from another part; nothing is overwritten.
    if (pathExists (target))
        return Result::fail ("Pack contem caminho de arquivo duplicado");

    const auto folder = target.getParentDirectory();

    if (! pathHasNoLinks (folder, staging))
        return Result::fail ("Pack encontrou um link no caminho de extracao");

    if (! folder.createDirectory().wasOk() || ! folder.isDirectory())
        return Result::fail ("Nao foi possivel criar a pasta de extracao");

    if (! pathHasNoLinks (folder, staging))
        return Result::fail ("Pack encontrou um link no caminho de extracao");

    const auto temp = folder.getChildFile (".extracting-" + juce::Uuid().toDashedString());

    if (pathExists (temp) || ! temp.isAChildOf (staging))
        return Result::fail ("Arquivo temporario de extracao inseguro");

    std::unique_ptr<juce::InputStream> in (zip.createStreamForEntry (entryIndex));
    std::unique_ptr<juce::FileOutputStream> out;

    // From here on a failure closes both streams and leaves no temporary file behind.
    const auto failWith = [&] (const char* message)
    {
        in.reset();
        out.reset();
        temp.deleteFile();
        return Result::fail (message);
    };

    if (in != nullptr)
        out = std::make_unique<juce::FileOutputStream> (temp, extractionOutputBuffer);

    if (in == nullptr || out == nullptr || ! out->openedOk())
        return failWith ("Nao foi possivel abrir a entrada ZIP");

    const auto declared = entry->uncompressedSize;
    juce::HeapBlock<char> buffer ((size_t) extractionChunk);
    juce::int64 copied = 0;

    while (copied < declared)
    {
        if (cancelled())
            return failWith ("Instalacao cancelada durante a extracao");

        // Asking for no more than what is left keeps the copy within the declared size. An entry
        // of 150000 bytes is read as 65536, 65536 and 18928; shorter reads are fine and just take
        // more rounds.
        const auto ask = (int) juce::jmin ((juce::int64) extractionChunk, declared - copied);
        const auto got = in->read (buffer.get(), ask);

        if (got < 1 || got > ask || ! out->write (buffer.get(), (size_t) got))
            return failWith ("ZIP terminou cedo ou falhou ao gravar");

        copied += got;
    }

    char extra = 0;

    // Exactly 0 means the stream ended where declared. One more byte or a read error both fail,
    // and this also covers an entry declared as empty, for which the loop above does not run.
    if (in->read (&extra, 1) != 0)
        return failWith ("ZIP expandiu alem do tamanho declarado ou terminou com erro");

    // Output is buffered, so a write error such as a full disk may first show up at this flush.
    out->flush();

    if (out->getStatus().failed())
        return failWith ("Falha ao confirmar a escrita do pack");

    // Both streams are closed before the size test and the move, because Windows may refuse to
    // rename a file that is still open.
    in.reset();
    out.reset();

    // The target is tested again since it could have appeared during the copy.
    if (temp.getSize() != declared || pathExists (target) || ! moveWithoutReplacing (temp, target))
        return failWith ("Arquivo extraido nao corresponde ao ZIP validado");

    return Result::ok();
}

// Walks everything in staging and totals its files and bytes. It enforces upper limits only: fewer
// bytes than declared, or no files at all, still give ok, so the caller has to judge the totals.
juce::Result LibraryInstaller::inspectStagingContents (const juce::File& staging, StagingInspection& inspection)
{
    inspection = {};

    if (! staging.isDirectory())
        return Result::fail ("Staging da biblioteca esta ausente");

    const auto marker = staging.getChildFile (libraryMarkerName);

    // Links are not entered, but they are still listed, which lets the test below refuse them.
    for (const auto& item : juce::RangedDirectoryIterator (staging, true, "*", juce::File::findFilesAndDirectories,
                                                           juce::File::FollowSymlinks::no))
    {
        if (cancelled())
            return Result::fail ("Validacao do staging cancelada");

        const auto& file = item.getFile();

        if (! file.isAChildOf (staging) || file.isSymbolicLink())
            return Result::fail ("Staging contem caminho ou link nao permitido");

        if (item.isDirectory())
            continue;

        if (file == marker)
        {
            // A marker may already be there, but only one for this same id and version. It is left
            // out of the totals because it is not part of the pack's declared content.
            if (validLibraryMarkerVersion (staging, pack.id) != pack.version)
                return Result::fail ("Staging contem marker final invalido");

            continue;
        }

        const auto size = item.getFileSize();

        // The count is tested before it is raised, so exactly maxPackEntries files are accepted
        // and one more fails.
        if (size < 0 || size > maxArchiveEntryBytes || inspection.fileCount >= maxPackEntries
            || ! addWithin (inspection.byteTotal, size, std::numeric_limits<juce::int64>::max())
            || inspection.byteTotal > pack.installedBytes)
            return Result::fail ("Staging excede os limites declarados");

        ++inspection.fileCount;
    }

    return Result::ok();
}

} // namespace BelvarionServices
