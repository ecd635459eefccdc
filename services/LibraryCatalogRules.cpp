#include "services/LibraryCatalogRules.h"
#include "services/LibraryMarker.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <string>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** Capitals of Portuguese text. The framework's upper-casing follows the C locale here and leaves "à", "ç" or
        "ã" small, so the Latin letters beyond ASCII are mapped by their code points. */
    juce::String latinCapitals (const juce::String& text)
    {
        juce::String out;
        out.preallocateBytes (text.getNumBytesAsUTF8() + 8);

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            auto c = (juce::uint32) p.getAndAdvance();

            if (c >= 'a' && c <= 'z')
                c -= 0x20;
            else if (c >= 0xe0 && c <= 0xfe && c != 0xf7)
                c -= 0x20;
            else if (c == 0xff)
                c = 0x178;
            else if ((c >= 0x100 && c <= 0x137 && c != 0x130 && c != 0x131) || (c >= 0x14a && c <= 0x177))
                c &= ~1u;
            else if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17e))
                c -= (c & 1u) == 0 ? 1u : 0u;

            out += (juce::juce_wchar) c;
        }

        return out;
    }

    bool isContinuousPadId (const juce::String& id)
    {
        return id.equalsIgnoreCase ("pad-continuo") || id.equalsIgnoreCase ("pad-continuos");
    }

    /** A folder's real path, so that a link back to a folder already searched is recognised; empty when it
        cannot be resolved. */
    std::string realPathOf (const juce::File& folder)
    {
        std::error_code error;
        const auto path = std::filesystem::canonical (folder.getFullPathName().toStdString(), error);
        return error ? std::string() : path.string();
    }

    bool holdsAllPadNotes (const juce::File& folder)
    {
        for (char letter = 'A'; letter <= 'G'; ++letter)
            if (! folder.getChildFile (juce::String ("pad_") + letter + ".wav").existsAsFile())
                return false;

        return true;
    }

    // A sample folder is a few levels deep at most; the bounds keep a hostile tree (deep nesting, millions of
    // entries) from holding the message thread.
    constexpr int maxSearchDepth = 32;
    constexpr int maxSearchEntries = 200000;

    /** Walks the folders below `root` (links followed, each real folder once), depth first; `visitFolder` sees every
        folder (the root first) and `visitFile` every file; either ends the walk by returning true. */
    template <typename FolderVisitor, typename FileVisitor>
    bool searchTree (const juce::File& root, FolderVisitor&& visitFolder, FileVisitor&& visitFile)
    {
        std::set<std::string> seen;
        int entries = 0;

        std::function<bool (const juce::File&, int)> walk = [&] (const juce::File& folder, int depth) -> bool
        {
            const auto real = realPathOf (folder);

            if (real.empty() || ! seen.insert (real).second)
                return false;

            if (visitFolder (folder))
                return true;

            juce::Array<juce::File> subfolders;

            for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*",
                                                                    juce::File::findFilesAndDirectories))
            {
                if (++entries > maxSearchEntries)
                    return false;

                const auto& file = entry.getFile();

                if (file.isDirectory())
                    subfolders.add (file);
                else if (visitFile (file))
                    return true;
            }

            if (depth >= maxSearchDepth)
                return false;

            for (auto& sub : subfolders)
                if (walk (sub, depth + 1))
                    return true;

            return false;
        };

        return walk (root, 0);
    }
}

namespace BelvarionLibraryStatus
{

Texts unavailable (BelvarionDistribution::Failure failure, bool hasInstalledLibraries)
{
    const auto pick = [hasInstalledLibraries] (const char* card, const char* without, const char* with, const char* empty)
    {
        return Texts { utf8 (card), utf8 (hasInstalledLibraries ? with : without), utf8 (empty) };
    };

    switch (failure)
    {
        case BelvarionDistribution::none:
            return pick ("Indisponível", "Catálogo indisponível. Tente atualizar.",
                         "Catálogo indisponível. Bibliotecas instaladas continuam disponíveis.",
                         "Catálogo indisponível.\nToque em Atualizar catálogo para tentar novamente.");
        case BelvarionDistribution::noConnection:
            return pick ("Sem conexão", "Sem conexão com o catálogo. Tente atualizar.",
                         "Sem conexão. Bibliotecas instaladas continuam disponíveis.",
                         "Catálogo indisponível.\nConecte-se e toque em Atualizar catálogo.");
        case BelvarionDistribution::serverError:
            return pick ("Indisponível", "Catálogo indisponível no servidor. Tente novamente.",
                         "Servidor indisponível. Bibliotecas instaladas continuam disponíveis.",
                         "Catálogo temporariamente indisponível.\nToque em Atualizar catálogo para tentar novamente.");
        case BelvarionDistribution::notValidated:
            return pick ("Não validado", "Não foi possível validar o catálogo. Tente atualizar.",
                         "Catálogo não validado. Bibliotecas instaladas continuam disponíveis.",
                         "Não foi possível validar o catálogo.\nToque em Atualizar catálogo para tentar novamente.");
        default:
            return {};
    }
}

} // namespace BelvarionLibraryStatus

namespace BelvarionAndroidDezav
{

bool isOfflinePadPackId (const juce::String& id)
{
    for (auto* known : { "pad-continuo", "pad-continuos", "dezav-offline", "dezav-offline-v1" })
        if (id.equalsIgnoreCase (known))
            return true;

    return false;
}

juce::String descriptionHintForPack (const juce::String& id, const juce::String& description)
{
    if (isOfflinePadPackId (id))
        return utf8 ("Pacote leve para culto sem Wi-Fi: pads A–G. Baixe o Solmea Live para pianos, pads, strings e synths.");

    if (id.equalsIgnoreCase ("solmea-live") && description.isEmpty())
        return utf8 ("Pianos, pads, strings, bells e synths (vários GB).");

    return description;
}

juce::String titleForPack (const juce::String& id, const juce::String& name)
{
    return isOfflinePadPackId (id) ? juce::String ("Dezav offline (Pad)") : name;
}

} // namespace BelvarionAndroidDezav

namespace BelvarionServices
{

bool containsUsableLibrarySample (const juce::File& folder, const juce::String& packId)
{
    if (! folder.isDirectory())
        return false;

    if (isContinuousPadId (packId))
        return searchTree (folder, [] (const juce::File& f) { return holdsAllPadNotes (f); },
                           [] (const juce::File&) { return false; });

    return searchTree (folder, [] (const juce::File&) { return false; },
                       [] (const juce::File& f) { return f.hasFileExtension ("flac;wav;aif;aiff"); });
}

LibraryPackDiskState inspectInstalledPack (const LibraryPack& pack)
{
    LibraryPackDiskState state;
    const auto folder = pack.detectedInstalledFolder();

    if (folder == juce::File())
        return state;

    const bool exists = folder.exists();
    const bool isFolder = folder.isDirectory();

    state.markerVersion = juce::jmax (0, validLibraryMarkerVersion (folder, pack.id));
    state.usable = isFolder && containsUsableLibrarySample (folder, pack.id);

    if (isFolder)
        state.needsRepair = ! folder.getChildFile (libraryMarkerName).existsAsFile() || ! state.usable
                            || state.markerVersion == 0;
    else
        state.needsRepair = exists;

    const bool outdated = state.markerVersion < pack.version;
    state.installed = ! outdated && ! state.needsRepair;
    state.updateAvailable = state.markerVersion > 0 && state.usable && state.markerVersion < pack.version;
    return state;
}

LibraryPackCardLook cardLookFor (const LibraryPack& pack, const LibraryPackDiskState& disk, bool online,
                                 const juce::String& connectionText)
{
    LibraryPackCardLook look;
    look.installed = disk.installed;

    if (disk.installed)
    {
        look.badgeText = "INSTALADA";
        look.accentArgb = 0xff63d28b;
        look.buttonText = "Instalada";
        look.buttonEnabled = false;
        return look;
    }

    if (pack.included && ! pack.canDownload())
        look = { "EM BREVE", 0x6bffffff, utf8 ("Indisponível"), false, false };
    else if (pack.included && disk.needsRepair)
        look = { "PRECISA DE REPARO", 0xffee6b6b, "Reparar", true, false };
    else if (pack.included && disk.updateAvailable)
        look = { utf8 ("ATUALIZAÇÃO DISPONÍVEL"), 0xffe2ad54, "Atualizar", true, false };
    else if (pack.included)
        look = { utf8 ("INCLUÍDA"), 0xffff5a6e, "Baixar", true, false };
    else
        look = { pack.priceLabel.isNotEmpty() ? latinCapitals (pack.priceLabel) : juce::String ("VENDIDA SEPARADAMENTE"),
                 0xffe2ad54, "Em breve", false, false };

    if (! online)
    {
        look.buttonText = connectionText.isNotEmpty() ? connectionText : utf8 ("Sem conexão");
        look.buttonEnabled = false;
    }

    return look;
}

LibraryPackCardLook failedCardLook (const LibraryPack& pack, bool installed, bool online)
{
    return { "TENTE NOVAMENTE", 0xffee6b6b, "Tentar novamente", online && pack.canDownload(), installed };
}

juce::int64 installPeakBytes (const LibraryPack& pack)
{
    constexpr auto top = std::numeric_limits<juce::int64>::max();
    // Both terms are never negative here, so a sum can only overflow upwards.
    const auto add = [] (juce::int64 a, juce::int64 b) { return a > top - b ? top : a + b; };
    const auto atLeastZero = [] (juce::int64 v) { return v > 0 ? v : (juce::int64) 0; };

    juce::int64 largestPart = 0;

    for (auto& part : downloadPartsFor (pack))
        largestPart = std::max (largestPart, atLeastZero (part.downloadBytes));

    return add (add (atLeastZero (pack.installedBytes), largestPart), 1292435456);
}

juce::String largeDownloadQuestionTitle (const LibraryPack& pack)
{
    return "Baixar " + pack.name + "?";
}

juce::String largeDownloadQuestionMessage (const LibraryPack& pack)
{
    return "Este e um pack completo, baixado como um unico conjunto.\n\nDownload: " + humanBytes (pack.downloadBytes)
           + "\nPico conservador de espaco: " + humanBytes (installPeakBytes (pack))
           + "\nCada parte e validada, extraida e liberada antes da proxima."
           + "\nPartes ja instaladas no staging reduzem ainda mais o restante."
           + "\n\nPrefira Wi-Fi, mantenha o app aberto e ligado durante a instalacao.";
}

} // namespace BelvarionServices
