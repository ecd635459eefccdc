// STORE of the Nord editor: the edited session program goes back to disk as a Stage 4 program file.
//
// The program is never serialised from scratch: its source bytes are read again and the program model patches its
// edits into them, so every field this build does not understand survives a store unchanged. The target is
// replaced crash-safely, and the first earlier version of every replaced file is kept once under ".store-backup".

#include "engine/state/VedizurProcessor.h"
#include "files/RegularFiles.h"

#include "nord/formats/NordFormat.h"
#include "nord/library/CheckedFileWrite.h"
#include "nord/library/NordBundleArchive.h"
#include "nord/library/NordPaths.h"

#include <algorithm>
#include <vector>

using belvarion::nord::NordPaths;

namespace vedizur_nord_store_detail
{
/** The whole of a plain program file, refused above the largest Stage 4 file the readers accept. */
static bool readProgramSourceCapped (const juce::File& file, juce::MemoryBlock& out)
{
    if (! file.existsAsFile())
        return false;

    const auto size = file.getSize();
    if (size <= 0 || size > belvarion::nord::kMaxStage4FileBytes)
        return false;

    const auto in = belvarion::files::openRegularFile (file);
    if (in == nullptr)
        return false;

    out.setSize ((size_t) size);
    return in->read (out.getData(), (int) size) == (int) size;
}

/** The session's container; a saved state keeps paths inside the Nord folder relative to it. */
static juce::File storeSourceFile (const juce::String& containerPath)
{
    if (containerPath.isEmpty())
        return {};
    if (juce::File::isAbsolutePath (containerPath))
        return juce::File (containerPath);
    return NordPaths::nordFolder().getChildFile (containerPath);
}

/** The header fields the program keeps of its container, taken from the bytes just written. */
static void adoptStoredHeader (belvarion::nord::NordStage4Program& program, const std::vector<uint8_t>& bytes)
{
    const auto h = belvarion::nord::parseCbinHeader (bytes.data(), bytes.size());
    program.hasCbinHeader = h.valid;
    program.crcFlag = h.crcFlag;
    program.flagsByte = h.flagsByte;
    std::copy (std::begin (h.typeTag), std::end (h.typeTag), program.typeTag);
    program.typeTag[4] = 0;
    program.word12 = h.word12;
    program.word16 = h.word16;
    program.version = h.version;
    program.word20 = h.word20;
    program.crc = h.crc;
    program.identityHash = h.identityHash;
    program.trailer = h.trailer;
}
} // namespace vedizur_nord_store_detail

juce::File VedizurProcessor::storeNordProgram (juce::String& message, int bank, int slot)
{
    namespace detail = vedizur_nord_store_detail;

    if (! nordSession.active)
    {
        message = "STORE: nenhum programa Nord ativo";
        return {};
    }

    const auto source = detail::storeSourceFile (nordSession.containerPath);
    const auto entry = nordSession.baseSubpath.upToFirstOccurrenceOf ("#", false, false);

    juce::MemoryBlock sourceBlock;
    if (belvarion::nord::isNordBundleExtension (source.getFileExtension()))
    {
        belvarion::nord::NordBundleArchive archive;
        if (entry.isEmpty() || ! archive.openFromFile (source) || ! archive.extractEntryByPath (entry, sourceBlock))
        {
            message = "STORE: programa nao encontrado dentro do bundle";
            return {};
        }
    }
    else if (! detail::readProgramSourceCapped (source, sourceBlock))
    {
        message = "STORE: nao consegui ler o programa original";
        return {};
    }

    const auto* raw = static_cast<const uint8_t*> (sourceBlock.getData());
    const std::vector<uint8_t> sourceBytes (raw, raw + sourceBlock.getSize());

    int srcBank = 0, srcSlot = 0;
    if (sourceBytes.size() >= 24 && std::equal (sourceBytes.begin(), sourceBytes.begin() + 4, "CBIN"))
    {
        srcBank = sourceBytes[12] | (sourceBytes[13] << 8);
        srcSlot = sourceBytes[14] | (sourceBytes[15] << 8);
    }

    juce::String unwrittenField;
    auto newBytes = nordSession.program.encodeEditsInto (sourceBytes, &unwrittenField);
    if (newBytes.empty() && unwrittenField.isNotEmpty())
    {
        // A file with only part of the edits would not sound like the program the player hears: nothing is written.
        message = juce::String::fromUTF8 ("STORE: NÃO GRAVOU — o campo \"") + unwrittenField
                  + juce::String::fromUTF8 ("\" não cabe no arquivo original. Nada foi alterado");
        return {};
    }
    if (newBytes.empty())
    {
        message = "STORE: so programas .ns4p do Stage 4 podem ser gravados";
        return {};
    }

    const int memoryBank = NordPaths::programMemory().programBank (source, entry, srcBank);
    const int ownSlot = std::min (srcSlot, 63);
    const int b = ((unsigned) bank < 8u) ? bank : memoryBank;
    const int s = ((unsigned) slot < 64u) ? slot : ownSlot;

    if (newBytes.size() < 24 || ! std::equal (newBytes.begin(), newBytes.begin() + 4, "CBIN") || b < 0 || b > 7)
    {
        message = "STORE: cabecalho do programa invalido";
        return {};
    }

    // The checksum covers the bytes from 44 on, so the location can be patched after encoding.
    newBytes[12] = (uint8_t) b;
    newBytes[13] = 0;
    newBytes[14] = (uint8_t) s;
    newBytes[15] = 0;

    const auto location = NordPaths::formatStage4Location ((uint8_t) b, (uint8_t) s);
    const auto name = nordSession.program.name.isNotEmpty() ? nordSession.program.name : juce::String ("Programa");

    const auto nordFolder = NordPaths::nordFolder();
    const bool storeInPlace = source.isAChildOf (nordFolder) && source.hasFileExtension ("ns4p")
                              && b == memoryBank && s == ownSlot;
    const auto target = storeInPlace
                            ? source
                            : nordFolder.getChildFile ("Programas gravados")
                                  .getChildFile (location.removeCharacters (":"))
                                  .getChildFile (juce::File::createLegalFileName (name) + ".ns4p");

    // The first earlier version is kept, before anything replaces it; an existing backup is never renewed.
    if (target.existsAsFile())
    {
        const auto backup = nordFolder.getChildFile (".store-backup").getChildFile (target.getRelativePathFrom (nordFolder));
        if (! backup.exists())
        {
            if (! backup.getParentDirectory().createDirectory().wasOk() || ! belvarion::files::copyRegularFile (target, backup))
            {
                backup.deleteFile();
                message = "STORE: nao consegui guardar a versao anterior; nada foi gravado";
                return {};
            }
        }
    }

    if (! target.getParentDirectory().createDirectory().wasOk()
        || ! belvarion::nord::CheckedFileWrite::replaceWithData (target, newBytes.data(), newBytes.size()))
    {
        message = "STORE: NAO GRAVOU " + target.getFileName() + " (falha ao escrever; disco cheio?). Nada foi alterado";
        return {};
    }

    const bool kept = NordPaths::keepProgramSource (target, false);

    nordSession.containerPath = target.getFullPathName();
    nordSession.programFile = target;
    nordSession.baseSubpath = {};
    detail::adoptStoredHeader (nordSession.program, newBytes);
    // The stored file is a new program source: the next sound selection indexes the library again.
    nordLibraryIndexed = false;

    message = "STORE: " + name + " gravado em " + location;
    if (! kept)
        message << ", mas a lista dos bancos NAO foi atualizada (disco cheio?)";
    return target;
}
