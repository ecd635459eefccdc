/*
 * Finds, reads and writes the scenes XML document, and keeps each engine state as a page file
 * named by the SHA-256 of its bytes. The document is built in memory and then replaced atomically;
 * a damaged one can be copied aside first. Scenes refer to pages by digest, so equal states share
 * one file, a load can prove the bytes match the name, and a page is deleted only after the whole
 * bank has been searched for its id.
 */
#include "scenes/LiveScenesFile.h"

#include "files/RegularFiles.h"
#include "midi/MidiMapDurableFiles.h"
#include "midi/MidiMapFiles.h"

#include <juce_cryptography/juce_cryptography.h>

namespace belvarion::scenes
{

juce::File arquivoDeCenasAoLadoDe (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile ("live-scenes.xml");
}

juce::File pastaDePaginasAoLadoDe (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile ("live-scene-pages");
}

EstadoDoArquivoDeCenas lerDocumentoDeCenas (const juce::File& file, std::unique_ptr<juce::XmlElement>& documento)
{
    // Cleared first, so a caller that passes in an earlier document does not keep it when the
    // result is ausente or danificado.
    documento.reset();

    if (! file.exists())
        return EstadoDoArquivoDeCenas::ausente;

    // A folder, a FIFO (whose open would wait for a writer), anything larger than a scenes file: damaged.
    juce::MemoryBlock bytes;

    if (! belvarion::files::readRegularFile (file, maxBytesDoArquivoDeCenas, bytes))
        return EstadoDoArquivoDeCenas::danificado;

    auto parsed = belvarion::bounded::parseBoundedXmlText (bytes.toString(), limitesXmlDasCenas);

    if (parsed == nullptr || ! parsed->hasTagName ("LIVESCENES"))
        return EstadoDoArquivoDeCenas::danificado;

    documento = std::move (parsed);
    return EstadoDoArquivoDeCenas::legivel;
}

std::unique_ptr<juce::XmlElement> documentoDeCenas (const BelvarionLive::Banco& cenas,
                                                    const BelvarionLive::Setlist& setlist, int cenaAtiva,
                                                    const CenaNoAr& noAr)
{
    auto root = std::make_unique<juce::XmlElement> ("LIVESCENES");
    root->setAttribute ("schema", 3);
    root->setAttribute ("active", cenaAtiva);

    // With no active scene (cenaAtiva of -1, say) both attributes are left out. The fingerprint is
    // nested under the id because lerCenaNoAr ignores a state that has no valid id.
    if (juce::isPositiveAndBelow (cenaAtiva, BelvarionLive::numCenas) && noAr.aplicacao.isNotEmpty())
    {
        root->setAttribute ("onAir", noAr.aplicacao);

        if (noAr.impressao.isNotEmpty())
            root->setAttribute ("onAirState", noAr.impressao);
    }

    for (int i = 0; i < BelvarionLive::numCenas; ++i)
        BelvarionLive::escreverCena (*root, cenas[(size_t) i], i);

    BelvarionLive::escreverSetlist (*root, setlist);
    return root;
}

CenaNoAr lerCenaNoAr (const juce::XmlElement& root)
{
    // Rejects empty text as well as overlong text: "12ab" passes, while "12-ab" or 65 digits do
    // not.
    const auto hex = [] (const juce::String& text, int maxLength)
    {
        return text.isNotEmpty() && text.length() <= maxLength && text.containsOnly ("0123456789abcdefABCDEF");
    };

    CenaNoAr noAr;
    const auto id = root.getStringAttribute ("onAir").trim();
    const auto state = root.getStringAttribute ("onAirState").trim();

    if (hex (id, 64))
    {
        noAr.aplicacao = id.toLowerCase();

        // A bad fingerprint does not discard the id. The application stays known with an empty
        // impressao, which setupRestauradoMudouDepoisDaCena counts as changed when the ids match.
        // Both are lowered because that comparison is case-sensitive.
        if (BelvarionLive::idDeEstadoDoMotorValido (state))
            noAr.impressao = state.toLowerCase();
    }

    return noAr;
}

bool gravarDocumentoDeCenas (const juce::File& file, const juce::XmlElement& documento)
{
    if (! file.getParentDirectory().createDirectory())
        return false;

    return BelvarionMidiMapping::replaceFileWithTextAtomically (file, documento.toString());
}

juce::String guardarCopiaDeArquivoIlegivel (const juce::File& file, const juce::String& label)
{
    if (! file.exists())
        return {};

    // One copy per distinct content: a file that stays damaged across starts is kept once, not once a start.
    const auto stem = file.getFileName() + ".corrupt-";
    // Counts every file the wildcard matches, even those the name test below rejects. Past 256 the
    // search stops and a new copy is made, so a folder full of copies cannot make this scan
    // endless.
    int looked = 0;

    for (const auto& earlier : file.getParentDirectory().findChildFiles (juce::File::findFiles, false, stem + "*"))
    {
        if (++looked > 256)
            break;

        // The cheap tests run first, and contents are compared only when name and size agree. A
        // suffix such as "12_3" qualifies, "12.bak" does not.
        if (earlier.getFileName().fromFirstOccurrenceOf (stem, false, false).containsOnly ("0123456789_")
            && earlier.getSize() == file.getSize() && file.getSize() > 0
            && belvarion::files::sameRegularContent (earlier, file))
        {
            juce::Logger::writeToLog (label + ": arquivo ILEGIVEL; copia identica ja guardada em " + earlier.getFileName());
            return earlier.getFileName();
        }
    }

    const auto copy = BelvarionMidiMapping::uniqueCorruptCopyTarget (file);

    if (file.getSize() > 0 && BelvarionMidiMapping::atomicCopyFile (file, copy))
    {
        juce::Logger::writeToLog (label + ": arquivo ILEGIVEL; copia em " + copy.getFileName());
        return copy.getFileName();
    }

    juce::Logger::writeToLog (label + ": arquivo ILEGIVEL e sem copia nova (o backup anterior foi preservado)");
    return {};
}

//==============================================================================
juce::String PaginasDeCena::digest (const juce::MemoryBlock& block)
{
    return juce::SHA256 (block.getData(), block.getSize()).toHexString().toLowerCase();
}

juce::File PaginasDeCena::arquivo (const juce::String& id) const
{
    if (! BelvarionLive::idDeEstadoDoMotorValido (id))
        return {};

    // Lowering the id gives both spellings the same file, also where file names are
    // case-sensitive.
    return pasta.getChildFile (id.toLowerCase() + ".solmeascene");
}

bool PaginasDeCena::gravar (const juce::MemoryBlock& block, juce::String& outId) const
{
    outId = {};

    if (block.getSize() == 0 || block.getSize() > maxBytes)
        return false;

    const auto id = digest (block);
    const auto file = arquivo (id);

    if (! pasta.createDirectory())
        return false;

    // Set only once the folder exists, so the earlier failures return with it empty; a failed
    // write below clears it again.
    outId = id;

    if (file.existsAsFile())
    {
        juce::MemoryBlock existing;

        // Loading rechecks the digest, so a damaged page under this name falls through and is
        // replaced by the good block.
        if (carregar (id, existing))
            return true;
    }

    if (! BelvarionMidiMapping::replaceFileWithDataAtomically (file, block))
    {
        outId = {};
        juce::Logger::writeToLog ("LIVE: FALHA ao gravar pagina de cena " + file.getFullPathName());
        return false;
    }

    return true;
}

bool PaginasDeCena::carregar (const juce::String& id, juce::MemoryBlock& outBlock) const
{
    outBlock.reset();
    const auto file = arquivo (id);

    if (file == juce::File() || ! file.existsAsFile())
        return false;

    const auto size = file.getSize();

    if (size < 1 || (juce::uint64) size > maxBytes)
        return false;

    // A byte count different from the size taken above means the file changed in between, and the
    // page is refused.
    if (! belvarion::files::readRegularFile (file, (juce::int64) maxBytes, outBlock) || (juce::int64) outBlock.getSize() != size)
    {
        outBlock.reset();
        return false;
    }

    if (digest (outBlock) == id.toLowerCase())
        return true;

    outBlock.reset();
    juce::Logger::writeToLog ("LIVE: pagina de cena com SHA-256 invalido " + file.getFileName());
    return false;
}

void PaginasDeCena::removerSeOrfa (const juce::String& id, const BelvarionLive::Banco& cenas) const
{
    if (! BelvarionLive::idDeEstadoDoMotorValido (id))
        return;

    // Ignores case, since a scene may hold the same id in capitals.
    for (const auto& c : cenas)
        if (c.idDeEstadoDoMotor.equalsIgnoreCase (id))
            return;

    if (retencao != nullptr && retencao (id.toLowerCase()))
        return;

    const auto file = arquivo (id);

    // A page that is already gone is no failure and logs nothing.
    if (file.exists() && ! BelvarionMidiMapping::removeMidiMapFileDurably (file))
        juce::Logger::writeToLog (juce::String::fromUTF8 ("LIVE: pagina orfa não pôde ser removida ") + file.getFileName());
}

} // namespace belvarion::scenes
