#pragma once

// The service-session file ("<name>.solmeaset.xml"): everything a service needs to be played on another machine
// or on another day, in one XML document.
//
//   <SOLMEASET version="1" created="<local time, ISO 8601>">
//     <LIVESCENES …>   the ten scenes, the setlist and the scene on air, exactly as "live-scenes.xml" holds them
//     <CHAIN …>        the chain of the four slots with their states, the master section and both pads, exactly as
//                      the settings key "chain" holds it
//     <PAGES>
//       <PAGE sha256="<64 hex digits>" bytes="<size>">the page's bytes as memory-block text</PAGE> …
//     </PAGES>
//     <LEFTOUT>        only when the export left states out of the chain (see below)
//       <STATE part="slot" slot="<0..3>" engine="<0|1>"/>, <STATE part="pad"/>, <STATE part="padSynth"/> …
//     </LEFTOUT>
//   </SOLMEASET>
//
// A state this machine keeps as it read it, because its processor could not read it (written back unchanged until
// the player changes that sound), is one the import would refuse: the export leaves it out of the chain and names
// it under LEFTOUT, so that the file still imports and the import says what did not come with it.
//
// PAGES carries the engine page of every recorded scene that names one (each distinct page once). The reader
// checks the whole document before anything is used: bounded size, its encoding (UTF-8), its version (a newer one
// is refused), the scenes (a newer scenes schema is refused; every text is held to the limits the scenes keep here,
// and the scenes file they make must stay within its own limit), the chain (every state text must decode), every
// page (its bytes must match its name) and that every recorded scene's page is there (in the file or already
// intact on this machine). What it does not take (scenes past the ten kept here, setlist entries past the 64 or
// naming such a scene) and what the export left out are counted for the import's answer. Paths inside the chain and the pages are not checked here: the engine holds each one to
// the rules of saved paths when it restores it (files/SavedPaths.h).
// Failures are returned as Portuguese sentences for the player. Message thread (plain data otherwise).

#include "files/BoundedXml.h"
#include "scenes/LiveScenesFile.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <vector>

namespace belvarion::servicesession
{

/** The version this program writes and the newest it reads. */
constexpr int versaoDaSessao = 1;
/** The largest session file read. */
constexpr juce::int64 maxBytesDaSessao = 128 * 1024 * 1024;
/** How deep and how many elements a session may hold: its scenes, chain and pages nest four levels deep. */
constexpr belvarion::bounded::BoundedXmlLimits limitesXmlDaSessao { maxBytesDaSessao, 16, 262144, 4194304,
                                                                    (int) maxBytesDaSessao, maxBytesDaSessao };
/** The file name ending of a session. */
inline const char* const extensaoDaSessao = ".solmeaset.xml";

/** One engine page: its id (lower case) and its bytes. */
struct Pagina
{
    juce::String id;
    juce::MemoryBlock bytes;
};

/** A state of the chain left out of a session: a slot's (with whether a layer engine holds the slot) or a pad's. */
struct EstadoDeFora
{
    enum class Parte { slot, pad, padSynth };

    Parte parte = Parte::slot;
    int slot = -1;
    bool motor = false;

    bool operator== (const EstadoDeFora& o) const noexcept { return parte == o.parte && slot == o.slot && motor == o.motor; }
};

/** What an imported session brought that this machine does not take, and what its export left out. */
struct DeFora
{
    /** Recorded scenes past the ten this machine keeps. */
    int cenas = 0;
    /** Setlist entries that name a scene this machine does not keep (such an entry is left out, not moved to another
        scene), and entries past the 64 a setlist keeps here. */
    int entradasDeCenasDeFora = 0, entradasAlemDoLimite = 0;
    /** States the machine that exported the session could not read, left out of its chain. */
    std::vector<EstadoDeFora> estados;

    bool vazio() const noexcept { return cenas == 0 && entradasDeCenasDeFora == 0 && entradasAlemDoLimite == 0 && estados.empty(); }
};

/** A session as read and checked. */
struct Sessao
{
    BelvarionLive::Banco cenas {};
    BelvarionLive::Setlist setlist;
    int ativa = -1;
    belvarion::scenes::CenaNoAr noAr;
    std::unique_ptr<juce::XmlElement> cadeia;
    /** The pages the file carries for its recorded scenes (only those). */
    std::vector<Pagina> paginas;
    DeFora deFora;
};

/** The chain an export writes: the stored chain without the states its import would refuse (with the pad's levels
    kept beside such a pad state), and which states those were. */
struct CadeiaDaExportacao
{
    std::unique_ptr<juce::XmlElement> cadeia;
    std::vector<EstadoDeFora> deFora;
};

CadeiaDaExportacao cadeiaParaExportar (const juce::XmlElement& cadeia);

/** The document of a session. `cadeia` is copied in; `deFora` names the states the export left out of it. */
std::unique_ptr<juce::XmlElement> documentoDaSessao (const BelvarionLive::Banco& cenas, const BelvarionLive::Setlist& setlist,
                                                     int ativa, const belvarion::scenes::CenaNoAr& noAr,
                                                     const juce::XmlElement& cadeia, const std::vector<Pagina>& paginas,
                                                     const std::vector<EstadoDeFora>& deFora = {});

/** The box of an export that left states out: what, why, and what the file still carries. Empty for none. */
juce::String avisoDaExportacaoSemEstados (const std::vector<EstadoDeFora>& deFora);

/** What an import took in part, for the player: scenes and setlist entries that did not come in and why, and
    states the exporting machine left out with what plays instead. Empty when nothing was left out. */
juce::String avisoDoQueFicouDeFora (const DeFora& deFora);

/** Writes the document durably (temporary file flushed, then moved over the target); false with nothing replaced. */
bool gravarSessao (const juce::File& file, const juce::XmlElement& documento);

/** The file a chosen file stands for: it keeps its name when that ends with ".solmeaset.xml", else the ending is
    completed (".solmeaset" gets ".xml", anything else the whole ending). */
juce::File arquivoDeSessao (const juce::File& chosen);

/** Why the chain would not fit in the settings file, whose next reading refuses more than `limite` bytes (the file
    would then be set aside whole, audio setup included), or empty. `bytesSemACadeia` is the settings file's size
    without its current chain. */
juce::String setupCabeNaConfiguracao (const juce::XmlElement& cadeia, juce::int64 bytesSemACadeia, juce::int64 limite);

/** Where the session's file chooser opens: the documents folder when the account has one, else the home folder
    (many accounts have no "Documents"), else the folder of the settings file: always a folder that exists. */
juce::File pastaInicialDaSessao();

/** A file's place as the player reads it: its whole path ("/home/louvor/Documentos/Culto.solmeaset.xml"). */
juce::String caminhoParaOJogador (const juce::File& file);

/** What reading a session found: `erro` is empty when it can be used. */
struct Leitura
{
    juce::String erro;
    Sessao sessao;

    bool ok() const noexcept { return erro.isEmpty(); }
};

/** Reads and checks a session file completely. `paginaIntactaAqui` says whether a page with this id is already
    stored intact on this machine (a recorded scene whose page the file does not carry may rely on it); null means
    none is. */
Leitura lerSessao (const juce::File& file, const std::function<bool (const juce::String& id)>& paginaIntactaAqui);

} // namespace belvarion::servicesession
