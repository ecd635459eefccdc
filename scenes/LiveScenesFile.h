#pragma once

// Where the scenes live on disk: "live-scenes.xml" beside the settings file, and the engine pages, one
// "<sha256>.solmeascene" file per distinct engine state, in "live-scene-pages" beside it.
//
// Every write goes through the map files' durable replace (temporary file flushed, renamed over the target, the
// folder flushed), so a power cut leaves the old or the new file, never an empty one. Message thread only.

#include "files/BoundedXml.h"
#include "scenes/LiveSceneModel.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

namespace belvarion::scenes
{

/** The scenes file beside a settings file, and the page folder beside it. */
juce::File arquivoDeCenasAoLadoDe (const juce::File& settingsFile);
juce::File pastaDePaginasAoLadoDe (const juce::File& settingsFile);

/** The largest scenes file read (the ten scenes take a few tens of kilobytes). */
constexpr juce::int64 maxBytesDoArquivoDeCenas = 16 * 1024 * 1024;

/** How deep and how many elements a scenes document may hold (ten scenes of fifteen rows nest three levels deep);
    the same for the older scenes kept in the settings. */
constexpr belvarion::bounded::BoundedXmlLimits limitesXmlDasCenas { maxBytesDoArquivoDeCenas, 16, 65536, 1048576,
                                                                    (int) maxBytesDoArquivoDeCenas,
                                                                    maxBytesDoArquivoDeCenas };

/** What parsing the scenes file found. */
enum class EstadoDoArquivoDeCenas
{
    ausente,
    legivel,
    danificado
};

/** Parses the file: `documento` is its LIVESCENES root when readable. A file that is too big, not XML, nested
    deeper or holding more elements than the limits, or with another root is damaged. */
EstadoDoArquivoDeCenas lerDocumentoDeCenas (const juce::File& file, std::unique_ptr<juce::XmlElement>& documento);

/** Which application of the active scene is on air: its id (hexadecimal, new for every recall or capture that
    makes a scene active) and the fingerprint of the sound right after it (64 hexadecimal digits, empty when it
    could not be taken). Both empty when nothing is known. */
struct CenaNoAr
{
    juce::String aplicacao, impressao;
};

/** The whole document: schema 3, the active index with the application on air ("onAir", "onAirState", only while
    a scene is active), ten scenes and the setlist. */
std::unique_ptr<juce::XmlElement> documentoDeCenas (const BelvarionLive::Banco& cenas,
                                                    const BelvarionLive::Setlist& setlist, int cenaAtiva,
                                                    const CenaNoAr& noAr = {});

/** The application on air a document names; empty fields for missing or malformed attributes. */
CenaNoAr lerCenaNoAr (const juce::XmlElement& root);

/** Writes the document durably; false (with nothing replaced) on any failure. */
bool gravarDocumentoDeCenas (const juce::File& file, const juce::XmlElement& documento);

/** Keeps a durable copy of a damaged file beside it ("<name>.corrupt-<counter>") and logs it under `label`;
    returns the copy's file name, empty when none was made (empty file or copy failed). A copy with the same bytes
    that is already there is named instead of making another one. */
juce::String guardarCopiaDeArquivoIlegivel (const juce::File& file, const juce::String& label);

//==============================================================================
/** The engine pages: content-addressed copies of the layer engine's state bytes. */
class PaginasDeCena
{
public:
    static constexpr size_t maxBytes = 268435456; // 256 MiB

    explicit PaginasDeCena (juce::File folder) : pasta (std::move (folder)) {}

    const juce::File& folder() const noexcept { return pasta; }

    /** The page file of an id (either case); an empty file for an invalid id. */
    juce::File arquivo (const juce::String& id) const;

    /** Stores a block; `outId` gets its digest in lower case, or stays empty when false is returned. An existing
        file that still matches its name is not written again. */
    bool gravar (const juce::MemoryBlock& block, juce::String& outId) const;

    /** Loads a page and checks its digest; `outBlock` is empty when false is returned. */
    bool carregar (const juce::String& id, juce::MemoryBlock& outBlock) const;

    /** Deletes the page unless one of the scenes names it or the retention test keeps it. */
    void removerSeOrfa (const juce::String& id, const BelvarionLive::Banco& cenas) const;

    /** Pages that something besides the bank still names (the scene history's earlier banks) are kept too: the
        test answers true for an id (lower case) that must stay. Empty: only the bank counts. */
    void setRetencao (std::function<bool (const juce::String& id)> retida) { retencao = std::move (retida); }

    static juce::String digest (const juce::MemoryBlock& block);

private:
    juce::File pasta;
    std::function<bool (const juce::String&)> retencao;
};

} // namespace belvarion::scenes
