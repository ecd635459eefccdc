/*
 * Keeps the Live Mode scenes and their setlist in memory and on disk, and brings them to and from
 * the sound engine. A recall goes through aplicarCena: the scene's engine page is restored first,
 * its parameter values are set over it, and the new scene on air is saved last. Loading can take
 * longer than one call, so the work goes on in callbacks queued on the host, and a request
 * generation lets a newer request cancel the older ones. Methods that edit a scene change memory
 * first, call salvarCenas, and put the old values back when it returns false. After a damaged or
 * newer scenes file is found, saving stays blocked so that file is not overwritten.
 */
#include "scenes/LiveScenes.h"

#include <cmath>
#include <utility>

namespace belvarion::scenes
{

using BelvarionLive::Cena;
using BelvarionLive::Resultado;
using BelvarionLive::numCamadas;
using BelvarionLive::numCenas;

namespace
{
    // JUCE's plain char constructor expects ASCII, so literals with accents or dashes go through
    // here to be read as UTF-8.
    juce::String cenasUtf8 (const char* text) { return juce::String::fromUTF8 (text); }
    // Builds the engine's parameter name for one layer, counted from zero: "vol" and 2 give
    // "vol2".
    juce::String layerParam (const char* name, int layer) { return juce::String (name) + juce::String (layer); }
    void cenasLog (const juce::String& line) { juce::Logger::writeToLog (line); }

    // Pause between two attempts of a recall. With maxRetries at 119, attempts 0 to 119 each queue
    // another one, so a recall waits at least 120 x 250 ms = 30 s before it gives up.
    constexpr int retryMs = 250;
    constexpr int maxRetries = 119;

    // True when the engine is neither loading nor still working through a restored state. Before
    // that, a capture could miss content, and values set by a recall could meet a page that is not
    // there yet.
    bool readyForPage (SceneEngine& e) { return ! e.isBusyLoading() && ! e.restoreLoadInFlight(); }
}

// Stores its arguments and nothing more; the scenes come into memory when restaurarCenas is
// called.
LiveScenes::LiveScenes (SceneHost& h, juce::File file, juce::File pagesFolder)
    : host (h), scenesFile (std::move (file)), paginasDeCena (std::move (pagesFolder))
{
}

LiveScenes::~LiveScenes()
{
    encerrando = true;
    // Callbacks queued on the host capture this and check a weak handle before they touch it.
    // Dropping the shared handle here makes that check fail for the ones that run later.
    vivo.reset();
}

//==============================================================================
void LiveScenes::restaurarCenas (juce::PropertySet* legacySettings)
{
    // Stays null when no usable document came from the file; the code below tests it as well as
    // the returned state.
    std::unique_ptr<juce::XmlElement> doc;
    const auto state = lerDocumentoDeCenas (scenesFile, doc);
    const bool unreadable = state == EstadoDoArquivoDeCenas::danificado;

    if (unreadable)
        copiaDoArquivoIlegivel = guardarCopiaDeArquivoIlegivel (scenesFile, "LIVE (cenas)");

    // Remembers that the scenes came from the old settings, so their entries there can be removed,
    // but not before the file has been written.
    bool fromSettings = false;

    if (doc == nullptr && legacySettings != nullptr)
    {
        if (auto legacy = belvarion::bounded::xmlValueOf (*legacySettings, "liveScenes", limitesXmlDasCenas); legacy != nullptr
                                                                                   && legacy->hasTagName ("LIVESCENES"))
        {
            // Older scenes are never migrated over a damaged file: it may hold newer scenes than they are. Both
            // stay as they are until the player takes the damaged file away.
            if (unreadable)
                cenasAntigasNaConfiguracao = true;
            else
                doc = std::move (legacy);

            fromSettings = doc != nullptr;
        }
    }

    // Nothing to load. An absent file leaves saving as it was, so the first save can create one; a
    // damaged file blocks it.
    if (doc == nullptr)
    {
        if (unreadable)
        {
            gravacaoDeCenasBloqueada = true;
            cenasLog ("LIVE: arquivo de cenas ILEGIVEL; gravacao bloqueada para preservar o original");

            if (cenasAntigasNaConfiguracao)
                cenasLog ("LIVE: cenas antigas do setup preservadas; nada foi migrado por cima do arquivo danificado");
        }

        return;
    }

    // A file without the attribute counts as schema 1.
    const int schema = doc->getIntAttribute ("schema", 1);

    // Schema 4 and above belong to a newer format. Neither its scenes nor its setlist are read,
    // and saving is blocked so that a later edit cannot replace it with what this code
    // understands.
    if (schema >= 4)
    {
        gravacaoDeCenasBloqueada = true;
        cenasLog ("LIVE: arquivo de cenas e de uma versao mais nova (schema " + doc->getStringAttribute ("schema")
                  + "); leitura e gravacao suspensas");
        return;
    }

    gravacaoDeCenasBloqueada = false;
    const int active = doc->getIntAttribute ("active", -1);
    // Any negative index becomes -1, for no scene on air, and a too large one is held at the last
    // slot: 12 becomes 9.
    cenaAtiva = active < 0 ? -1 : juce::jmin (active, 9);
    noAr = lerCenaNoAr (*doc);

    bool octaveChanged = false;

    for (auto* e : doc->getChildWithTagNameIterator ("SCENE"))
    {
        const int index = e->getIntAttribute ("index", -1);

        // An entry without an index reads as -1 and is skipped like one out of range, so the array
        // below is never indexed outside its slots.
        if (! juce::isPositiveAndBelow (index, numCenas))
            continue;

        auto& c = cenas[(size_t) index];
        std::array<int, numCamadas> before {};

        for (int l = 0; l < numCamadas; ++l)
            before[(size_t) l] = c.camadas[(size_t) l].oct;

        // The last argument is true for each schema other than 3 that gets this far, a file with
        // no schema attribute included.
        BelvarionLive::lerCena (*e, c, schema != 3);

        for (int l = 0; l < numCamadas; ++l)
            octaveChanged = octaveChanged || before[(size_t) l] != c.camadas[(size_t) l].oct;
    }

    BelvarionLive::lerSetlist (*doc, setlist);

    // A failed save is not fatal here: the scenes in memory are used as they are, and the file on
    // disk still holds what was read.
    if (octaveChanged && ! salvarCenas())
        cenasLog ("LIVE: migracao da oitava do Pad Solmea sera repetida na proxima abertura");

    // The scene on air has to be a filled one; an index that points at an empty slot counts as
    // none.
    if (cenaAtiva >= 0 && ! cenas[(size_t) cenaAtiva].filled)
        cenaAtiva = -1;

    // noAr describes how the scene on air was applied, so it has no meaning without one.
    if (cenaAtiva < 0)
        noAr = {};

    if (fromSettings)
    {
        // The old entries go only once the new file is written. If the write fails they stay in
        // the settings, and the next start finds them there again.
        if (salvarCenas())
        {
            legacySettings->removeValue ("liveScenes");
            legacySettings->removeValue ("liveSceneActive");
            cenasLog ("LIVE: cenas migradas para " + scenesFile.getFileName());
        }
        else
        {
            cenasLog ("LIVE: migracao adiada, as cenas continuam no setup");
        }
    }

    if (juce::isPositiveAndBelow (cenaAtiva, numCenas) && cenas[(size_t) cenaAtiva].filled)
    {
        // The engine has not received this scene yet, so it waits as pending and memory says that
        // none is on air. This comes after the saves above, which therefore still write the real
        // index to the file.
        cenaPendenteDoStartup = cenaAtiva;
        cenaAtiva = -1;
    }
}

// Writes scenes, setlist, active index and noAr as one document. Returns false both when saving is
// blocked and when the write fails; it undoes nothing itself, so callers must keep copies of what
// they changed and restore them.
bool LiveScenes::salvarCenas()
{
    if (gravacaoDeCenasBloqueada)
    {
        cenasLog ("LIVE: gravacao ignorada, o arquivo de cenas em disco e de uma versao mais nova ou esta ilegivel");
        // Returns before arquivoDeCenasRecusado is touched: that flag reports the last write that
        // was really tried.
        return false;
    }

    const auto doc = documentoDeCenas (cenas, setlist, cenaAtiva, noAr);
    arquivoDeCenasRecusado = ! gravarDocumentoDeCenas (scenesFile, *doc);

    if (arquivoDeCenasRecusado)
    {
        cenasLog ("LIVE: FALHA ao gravar " + scenesFile.getFullPathName());
        return false;
    }

    return true;
}

// Builds one notice for whatever is protected: the two mappings, as told by the caller, and the
// scenes file. An empty result means there is nothing to report.
LiveScenes::Alerta LiveScenes::alertaDeVersaoFutura (bool ccMapProtected, bool noteMapProtected) const
{
    juce::StringArray items;
    bool damaged = false;

    if (ccMapProtected)
        items.add ("os mapeamentos de knobs/faders");

    if (noteMapProtected)
        items.add ("os mapeamentos de teclas");

    if (gravacaoDeCenasBloqueada)
    {
        std::unique_ptr<juce::XmlElement> doc;
        // The blocked flag is set both for a damaged file and for a newer one, so the file is read
        // again to tell which text applies.
        damaged = lerDocumentoDeCenas (scenesFile, doc) == EstadoDoArquivoDeCenas::danificado;
        items.add (damaged ? "as 10 cenas do Live Mode (arquivo danificado)" : "as 10 cenas do Live Mode");
    }

    if (items.isEmpty())
        return {};

    // The same opening serves both notices. With knob mappings and scenes protected it lists "os
    // mapeamentos de knobs/faders, as 10 cenas do Live Mode".
    const auto lead = cenasUtf8 ("Esta versão do Belvarion não consegue ler ") + items.joinIntoString (", ");

    if (damaged)
    {
        // The copy kept beside the original is named by the shared rule of the damaged-file copies.
        const auto copy = copiaDoArquivoIlegivel.isNotEmpty() ? copiaDoArquivoIlegivel
                                                               : scenesFile.getFileName() + ".corrupt-…";
        auto text = lead + cenasUtf8 (".\n\nO arquivo original foi preservado e o Belvarion bloqueou novas gravações de "
                                      "cenas para não substituí-lo por um banco vazio. Guarde o original e, se existir, "
                                      "a cópia ")
                    + copy + cenasUtf8 (" para recuperação.");

        if (cenasAntigasNaConfiguracao)
            text << cenasUtf8 ("\n\nAs cenas de uma versão anterior guardadas na configuração também foram preservadas "
                               "e não foram gravadas por cima dele. Para usá-las, tire o arquivo danificado da pasta "
                               "(guarde-o junto com a cópia) e abra o Belvarion de novo.");

        return { "Arquivo de cenas protegido", text };
    }

    return { cenasUtf8 ("Arquivo de uma versão mais nova"),
             lead + cenasUtf8 (".\n\nEles foram gravados por uma versão mais recente. Nada foi apagado — o app apenas "
                               "não vai usá-los nem gravá-los, para não destruir o que está lá.\n\nAtualize o "
                               "Belvarion para voltar a usá-los.") };
}

//==============================================================================
int LiveScenes::iniciarNovoPedido()
{
    ++geracaoDeCena;
    cenaPendenteDoStartup = -1;
    // Marks setup saving as suppressed for this generation. Each way out of a recall has to queue
    // the end of it, hand it to a transition, or start another request.
    geracaoComGravacaoSuprimida = geracaoDeCena;
    host.avancarPedidoDeGravacaoDoSetup();
    return geracaoDeCena;
}

// Queued with no delay rather than done at once, so the suppression still covers the rest of the
// current call. Both generations are compared: a request that came in between keeps its own
// suppression.
void LiveScenes::agendarFimDaSupressaoDeGravacaoDaCena (int generation)
{
    host.agendar (0, [weak = weakSelf(), this, generation]
    {
        if (weak.lock() == nullptr)
            return;

        if (geracaoDeCena == generation && geracaoComGravacaoSuprimida == generation)
            geracaoComGravacaoSuprimida = -1;
    });
}

// Queues the next attempt of a recall that found the engine busy, or gives up after the last one.
// The wait flag is handed on unchanged, because it tells aplicarCena whether the page was already
// given to the engine.
void LiveScenes::agendarNovaTentativa (int index, int tentativa, bool wait, int g)
{
    const int n = index + 1;

    if (tentativa <= maxRetries)
    {
        host.agendar (retryMs, [weak = weakSelf(), this, index, tentativa, wait, g]
        {
            // The handle is tested first, since geracaoDeCena must not be read on an object that
            // is gone.
            if (weak.lock() == nullptr || geracaoDeCena != g)
                return;

            const auto r = aplicarCena (index, tentativa + 1, wait);

            // Still loading: the call above has already queued the attempt after this one, so
            // there is nothing to report yet.
            if (r == Resultado::Carregando)
                return;

            host.painelAtualizar (cenas, cenaAtiva);

            // The press that began this recall got its answer long ago, so a failure has to be
            // announced from here. Success and an empty page have updated the panel themselves.
            if (r != Resultado::Ok && r != Resultado::Vazia)
                host.painelAvisar (BelvarionLive::avisoDoResultado (r, index));
        });
        return;
    }

    cenasLog ("LIVE: cena " + juce::String (n) + " desistiu, timbre ainda carregando");
    host.painelAvisar (cenasUtf8 ("TIMBRE DEMOROU — TOQUE NA CENA DE NOVO"));

    // Giving up has three endings. With no scene on air the panel is refreshed; when the scene on
    // air is this one, or its slot is empty, there is nothing to go back to; otherwise the engine
    // may already hold part of the new page, so the scene on air is applied again.
    if (cenaAtiva < 0)
    {
        host.painelAtualizar (cenas, -1);
        agendarFimDaSupressaoDeGravacaoDaCena (g);
    }
    else if (cenaAtiva == index || ! cenas[(size_t) cenaAtiva].filled)
    {
        agendarFimDaSupressaoDeGravacaoDaCena (g);
    }
    else
    {
        agendarRollback (cenaAtiva, g, true);
    }
}

// Queues a recall of the scene that was on air. It is deferred so that aplicarCena, which asks for
// it, returns before being entered again, and it is dropped if a newer request has started
// meanwhile.
void LiveScenes::agendarRollback (int previous, int g, bool refreshAfter)
{
    host.agendar (0, [weak = weakSelf(), this, previous, g, refreshAfter]
    {
        if (weak.lock() == nullptr || geracaoDeCena != g)
            return;

        // Attempt 0 makes this a request of its own, with a new generation and its own retries and
        // suppression.
        const auto r = aplicarCena (previous, 0, false);

        if (refreshAfter && (r == Resultado::Ok || r == Resultado::Vazia))
            host.painelAtualizar (cenas, cenaAtiva);
    });
}

// Recalls one scene. The first pass restores its page; if that starts loads, it returns Carregando
// and a retry comes back with esperandoMotor true, which skips the page and goes on to the values.
// The scene counts as on air only after salvarCenas succeeds, so Carregando tells the caller to
// wait, not that it failed.
Resultado LiveScenes::aplicarCena (int index, int tentativa, bool esperandoMotor)
{
    if (! juce::isPositiveAndBelow (index, numCenas))
        return Resultado::MotorIndisponivel;

    const int n = index + 1;
    // Only attempt 0 opens a new generation. A retry keeps the current one, since a new number
    // would cancel the positions, notices and sounds tied to this request.
    const int g = tentativa == 0 ? iniciarNovoPedido() : geracaoDeCena;
    auto* engine = host.sceneEngine();
    paginaDaCenaNoArRecusada = false;

    if (engine == nullptr)
    {
        agendarFimDaSupressaoDeGravacaoDaCena (g);
        return Resultado::MotorIndisponivel;
    }

    if (tentativa == 0)
    {
        // Done once per request and before the engine changes: on a retry the old values could
        // already be replaced by those of the new page.
        capturarInicioDaTransicao (*engine, g);
        host.antesDaCenaNoMotor();
    }

    // A deleted scene put back by "DESFAZER" brings the sound its deletion took off the stage.
    const bool devolvendo = geracaoDoSomADevolver == g && somADevolver.cena == index && somADevolver.guardado
                            && cenas[(size_t) index].filled;
    // Stays a reference to a member, not a copy, so it remains valid until the transition is
    // started further down.
    const auto& cena = devolvendo ? somADevolver.som : cenas[(size_t) index];
    bool goToValues = false, goToEmpty = false;

    if (esperandoMotor)
    {
        // The page is with the engine but has not settled. Values set now could be overwritten as
        // the load finishes.
        if (! readyForPage (*engine))
        {
            agendarNovaTentativa (index, tentativa, true, g);
            return Resultado::Carregando;
        }

        goToValues = cena.filled;
        // The slot may have been emptied while the engine was loading, so the choice between
        // values and an empty page is made again here.
        goToEmpty = ! cena.filled;
    }

    if (! goToValues && ! goToEmpty)
    {
        // The scene being left may have no readable page on disk, and then one must be captured
        // from the engine before its sound is replaced. That capture needs a settled engine, hence
        // the wait; wait is passed as false because the new page has not been handed over.
        if (index != cenaAtiva && juce::isPositiveAndBelow (cenaAtiva, numCenas) && cenas[(size_t) cenaAtiva].filled
            && ! readyForPage (*engine))
        {
            juce::MemoryBlock probe;

            if (! paginasDeCena.carregar (cenas[(size_t) cenaAtiva].idDeEstadoDoMotor, probe))
            {
                agendarNovaTentativa (index, tentativa, false, g);
                return Resultado::Carregando;
            }
        }

        // Last chance to keep the sound of the scene on air: after the restore below the engine no
        // longer holds it. Recalling the same scene skips this.
        if (index != cenaAtiva && ! assegurarPaginaDaCenaAtiva (*engine))
        {
            // NaoGravou is also returned for a failed save of the scenes file; this flag lets the
            // two be told apart.
            paginaDaCenaNoArRecusada = true;
            agendarFimDaSupressaoDeGravacaoDaCena (g);
            return Resultado::NaoGravou;
        }

        if (! cena.filled)
        {
            goToEmpty = true;
        }
        else if (BelvarionLive::idDeEstadoDoMotorValido (cena.idDeEstadoDoMotor))
        {
            // A filled scene whose page id is not valid skips this branch and has just its values
            // applied over the content already in the engine.
            juce::MemoryBlock page;

            if (! paginasDeCena.carregar (cena.idDeEstadoDoMotor, page))
            {
                agendarFimDaSupressaoDeGravacaoDaCena (g);
                return Resultado::PaginaAusente;
            }

            // A page whose name matches its bytes may still be one the engine's reader refuses (nested or grown past
            // its limits): handed over, it would change nothing while the scene counted as applied.
            if (! engine->canRestoreState (page))
            {
                cenasLog ("LIVE: pagina de cena ilegivel para o motor " + cena.idDeEstadoDoMotor.toLowerCase().substring (0, 12)
                          + "; cena " + juce::String (n) + " nao aplicada");
                agendarFimDaSupressaoDeGravacaoDaCena (g);
                return Resultado::PaginaAusente;
            }

            engine->stopForSceneChange();
            // Read before the restore and put back after it, also when the restore throws, so a
            // scene change does not alter how the keyboard responds.
            const auto response = engine->keyboardResponse();
            bool threw = false;

            try
            {
                engine->restoreState (page);
            }
            catch (...)
            {
                threw = true;
            }

            engine->restoreKeyboardResponse (response);

            if (threw)
            {
                // A restore that threw may have changed part of the engine, so the scene on air is
                // applied again. When it is this very scene, a rollback would only repeat the same
                // restore.
                if (juce::isPositiveAndBelow (cenaAtiva, numCenas) && cenaAtiva != index && cenas[(size_t) cenaAtiva].filled)
                    agendarRollback (cenaAtiva, geracaoDeCena, false);
                else
                    agendarFimDaSupressaoDeGravacaoDaCena (g);

                return Resultado::PaginaAusente;
            }

            // Restoring can leave loads running after it returns. The retry is queued with true so
            // that the page is not restored a second time, which would start them over.
            if (! readyForPage (*engine))
            {
                agendarNovaTentativa (index, tentativa, true, g);
                return Resultado::Carregando;
            }
        }

        goToValues = ! goToEmpty;
    }

    if (goToEmpty)
    {
        const int previous = cenaAtiva;
        cenaAtiva = -1;

        // Saved before the engine is cleared: if the file cannot be written, the old index comes
        // back and the clearing is not done.
        if (! salvarCenas())
        {
            cenaAtiva = previous;
            agendarFimDaSupressaoDeGravacaoDaCena (g);
            return Resultado::NaoGravou;
        }

        limparMotorLiveParaPaginaVazia (*engine);
        cenaVaziaPreparada = index;
        host.painelPrepararVazia (index);
        host.painelAtualizar (cenas, cenaAtiva);
        host.repintarCabecalho();
        agendarFimDaSupressaoDeGravacaoDaCena (g);
        cenasLog ("LIVE: cena " + juce::String (n) + " preparada como pagina vazia");
        return Resultado::Vazia;
    }

    // The values reach the engine before the save. If the save fails, the engine no longer matches
    // memory, which is why that path ends in a rollback and not just in restored fields.
    aplicarValoresDaCena (cena, index, *engine);
    host.limparPickups();

    // Kept for the failed save at the end, which must leave index, setlist position and noAr as
    // they were.
    const int previous = cenaAtiva;
    const int previousPos = setlist.pos;
    const auto previousOnAir = noAr;
    cenaAtiva = index;
    // Taken with the scene's final values in place, before a glide starts from the old ones. A sound brought back
    // after a deletion is on air as the application it was before it.
    noAr = devolvendo && somADevolver.noAr.aplicacao.isNotEmpty() ? somADevolver.noAr : novaAplicacao (*engine);

    // A step through the setlist stands where it stepped to, also on a scene the setlist comes back to.
    const bool posicaoDoPasso = geracaoDaPosicaoPedida == g
                                && juce::isPositiveAndBelow (posicaoPedida, juce::jmin (setlist.size, BelvarionLive::maxSetlist))
                                && setlist.entradas[(size_t) posicaoPedida] == index;

    // With entries 4, 7, 4 and a step to position 2, p is 2; a plain recall of scene 4 asks for
    // the position by its index instead. A scene outside the setlist gives a negative p and leaves
    // the position alone.
    if (const int p = posicaoDoPasso ? posicaoPedida : BelvarionLive::posicaoDaCenaNoSetlist (setlist, index); p >= 0)
        setlist.pos = p;

    if (salvarCenas())
    {
        // From here the recall is committed, and the requests tied to this generation are used up
        // by setting them to -1.
        aplicacaoDoSetup = noAr.aplicacao;
        // With the scene's final values in place, before a glide starts from the old ones.
        guardarRetratoDaCenaNoAr (*engine, cena);
        host.cenaNoMotor();
        geracaoDaPosicaoPedida = -1;

        if (devolvendo)
        {
            if (somADevolver.comAjustes)
                aplicacaoComAjustesMantidos = noAr.aplicacao;

            geracaoDoSomADevolver = -1;
        }

        cenaVaziaPreparada = -1;
        host.painelSelecionarCenaAtiva (index);
        // Every view names the new scene on air whichever control asked for it (a chip, the session page, a key,
        // a pedal, a rollback): none keeps its own idea of the scene on air, which would swallow a press on it.
        host.painelAtualizar (cenas, cenaAtiva);
        host.atualizarPainelDoPad();

        // A transition that starts receives the generation; when none does, the suppression has to
        // be ended here.
        if (! iniciarTransicaoDaCena (cena, g))
            agendarFimDaSupressaoDeGravacaoDaCena (g);

        cenasLog ("LIVE: cena " + juce::String (n) + (devolvendo ? " aplicada com o som que tocava quando foi apagada" : " aplicada"));

        // A step through the setlist that passed empty scenes: they are said with the scene it went on to.
        if (std::exchange (geracaoDasVaziasPassadas, -1) == g)
        {
            const auto name = cenas[(size_t) index].name.trim();
            host.avisoCurto (avisoDasVaziasPassadas + cenasUtf8 (" — cena ") + juce::String (n)
                             + (name.isNotEmpty() ? " \"" + name + "\"" : juce::String()) + " no ar");
        }

        return Resultado::Ok;
    }

    cenaAtiva = previous;
    setlist.pos = previousPos;
    noAr = previousOnAir;
    host.painelAtualizar (cenas, cenaAtiva);

    // Goes back to the old scene if there is a filled one other than this. Otherwise the new
    // values simply stay in the engine.
    if (juce::isPositiveAndBelow (previous, numCenas) && previous != index && cenas[(size_t) previous].filled)
        agendarRollback (previous, geracaoDeCena, true);
    else
        agendarFimDaSupressaoDeGravacaoDaCena (g);

    cenasLog ("LIVE: cena " + juce::String (n) + " aplicada, mas indice ativo NAO foi gravado; rollback solicitado");
    return Resultado::NaoGravou;
}

// Sets the scene's values over a page that is already in place. The order matters: transposition
// and octave come before levels, and layers are switched on before others are switched off.
void LiveScenes::aplicarValoresDaCena (const Cena& cena, int index, SceneEngine& engine)
{
    auto* pad = host.scenePad();

    if (pad != nullptr)
    {
        pad->setVolume (juce::jlimit (0.0f, 1.5f, cena.padGain));
        pad->setCutoff (juce::jlimit (0.0f, 1.0f, cena.padCutoff));
        // A negative key means none and is passed with false; a key above 11 is held at 11, the
        // last of the twelve notes.
        const int key = cena.padKey < 0 ? -1 : juce::jmin (cena.padKey, 11);
        pad->setKey (key, key >= 0);
    }

    for (int l = 0; l < numCamadas; ++l)
    {
        engine.setValue (layerParam ("transp", l), (float) cena.camadas[(size_t) l].transp);
        engine.setValue (layerParam ("oct", l), (float) cena.camadas[(size_t) l].oct);
    }

    if (cena.temLive)
        engine.setValue ("gtransp", (float) cena.liveGtransp);

    // The transposition is read back from the engine, so the pad also follows when the scene
    // carries no live values of its own. It is rounded and then limited: 14.6 becomes 15, then 12.
    if (pad != nullptr && engine.hasParameter ("gtransp"))
        pad->setTranspose (juce::jlimit (-12, 12, (int) std::lround (engine.value ("gtransp"))));

    for (int l = 0; l < numCamadas; ++l)
    {
        const auto& row = cena.camadas[(size_t) l];
        // Volume is stored in the 0 to 1 range and the reverb send in the parameter's own units,
        // matching how gravarValoresDaCena reads them.
        engine.setNormalised (layerParam ("vol", l), juce::jlimit (0.0f, 1.0f, row.vol));
        engine.setValue (layerParam ("rvb", l), row.send);
        engine.setValue (layerParam ("mute", l), row.mute ? 1.0f : 0.0f);
    }

    // Solos are always cleared. A capture turns them into mutes, so a solo left from the previous
    // scene would silence layers that this one expects to hear.
    for (int l = 0; l < numCamadas; ++l)
        engine.setValue (layerParam ("solo", l), 0.0f);

    // Going from a scene with layer 0 on to one with layer 1 on, layer 1 starts here before layer
    // 0 stops in the last layer loop, so there is no moment with both off.
    for (int l = 0; l < numCamadas; ++l)
        if (cena.camadas[(size_t) l].on)
            engine.setValue (layerParam ("on", l), 1.0f);

    if (cena.temLive)
    {
        engine.setValue ("gain", cena.liveGain);
        engine.setValue ("rvbreturn", cena.liveRvbReturn);
    }

    for (int l = 0; l < numCamadas; ++l)
        if (! cena.camadas[(size_t) l].on)
            engine.setValue (layerParam ("on", l), 0.0f);

    // Each group has its own flag: a scene recorded without master, auto EQ or punch values leaves
    // the current setting as it is.
    if (auto* master = host.sceneMaster(); master != nullptr && cena.temMaster)
    {
        if (cena.masterDb <= -59.5f)
            cenasLog ("LIVE: cena " + juce::String (index + 1) + " tem o master no fundo (-inf)");

        master->setDb (cena.masterDb);
        host.mostrarMasterNoFader (cena.masterDb);

        if (cena.temAutoEq)
            master->setAutoEq (cena.masterAutoEq);

        if (cena.temPunch)
            master->setPunch (cena.masterPunch);
    }
}

// Recalls by setlist position instead of by scene, so a scene listed twice keeps the place that
// was asked for. The bound takes the smaller of the size and the array's capacity.
Resultado LiveScenes::aplicarCenaNaPosicao (int posicao)
{
    if (! juce::isPositiveAndBelow (posicao, juce::jmin (setlist.size, BelvarionLive::maxSetlist)))
        return Resultado::MotorIndisponivel;

    // Has to be set before aplicarCena. If another request starts instead, the generations differ
    // and the position is ignored.
    posicaoPedida = posicao;
    geracaoDaPosicaoPedida = geracaoDeCena + 1;   // the generation the recall below starts
    return aplicarCena (setlist.entradas[(size_t) posicao], 0, false);
}

// For shortcuts that must not clear the stage: an empty slot gives a notice and returns Vazia with
// the engine untouched, whereas aplicarCena would prepare an empty page.
Resultado LiveScenes::aplicarCenaGravada (int index)
{
    if (! juce::isPositiveAndBelow (index, numCenas))
        return Resultado::MotorIndisponivel;

    if (cenas[(size_t) index].filled)
        return aplicarCena (index, 0, false);

    avisarCenaVazia (index);
    return Resultado::Vazia;
}

void LiveScenes::avisarCenaVazia (int index)
{
    cenasLog ("LIVE: cena " + juce::String (index + 1) + " vazia; atalho ignorado");
    host.avisoCurtoDeCenaVazia (index);
}

// Call this right before the recall of the scene the step goes on to: the notice is tied to the
// next generation, and any request in between would take it.
void LiveScenes::avisarCenasVaziasPassadas (const juce::Array<int>& indices)
{
    juce::StringArray numbers;

    for (int i : indices)
        if (juce::isPositiveAndBelow (i, numCenas))
            numbers.add (juce::String (i + 1));

    if (numbers.isEmpty())
        return;

    // The step's recall that follows says, once its scene is on air, that the step went on to it.
    geracaoDasVaziasPassadas = geracaoDeCena + 1;

    if (numbers.size() == 1)
    {
        cenasLog ("LIVE: setlist passou pela cena " + numbers[0] + " vazia");
        avisoDasVaziasPassadas = "Cena " + numbers[0] + " vazia";
        host.avisoCurtoDeCenaVazia (indices[0]);
        return;
    }

    // Indices 1, 3 and 4 become the scene numbers 2, 4 and 5, and the list reads "2, 4 e 5".
    const auto last = numbers[numbers.size() - 1];
    numbers.remove (numbers.size() - 1);
    const auto list = numbers.joinIntoString (", ") + " e " + last;
    cenasLog ("LIVE: setlist passou pelas cenas " + list + " vazias");
    avisoDasVaziasPassadas = "Cenas " + list + " vazias";
    host.avisoCurto (avisoDasVaziasPassadas);
}

// Empties the engine and sets layers, pad and master to fixed starting values. It changes no scene
// and saves nothing; both callers have already saved the document with no scene on air.
void LiveScenes::limparMotorLiveParaPaginaVazia (SceneEngine& engine)
{
    // What the engine holds from here on descends from no scene.
    aplicacaoDoSetup = {};
    noAr = {};
    retratoNoAr.reset();

    // Notes are stopped before the content they play from is taken away.
    engine.stopForSceneChange();
    engine.emptyAllContent();

    for (int l = 0; l < numCamadas; ++l)
    {
        engine.setNormalised (layerParam ("vol", l), 0.0f);
        engine.setNormalised (layerParam ("on", l), 0.0f);
    }

    // A default scene supplies the neutral live values, so a change to Cena's defaults is followed
    // here too.
    const Cena defaults;
    engine.setValue ("gain", defaults.liveGain);
    engine.setValue ("gtransp", (float) defaults.liveGtransp);
    engine.setValue ("rvbreturn", defaults.liveRvbReturn);

    if (auto* pad = host.scenePad())
    {
        pad->setKey (-1, false);
        pad->setVolume (0.9f);
        pad->setCutoff (1.0f);
    }

    if (auto* master = host.sceneMaster())
    {
        master->setDb (0.0f);

        // The two master switches are touched only when they differ from the target, auto EQ off
        // and punch on.
        if (master->autoEq())
            master->setAutoEq (false);

        if (! master->punch())
            master->setPunch (true);

        host.mostrarMasterNoFader (0.0f);
    }

    host.limparPickups();
    host.atualizarPainelDoPad();
}

// Makes sure the scene on air has a loadable page before its sound is replaced. If it has none,
// the engine's present state is captured and becomes its page. True also covers having no filled
// scene on air; false means the change must not go ahead.
bool LiveScenes::assegurarPaginaDaCenaAtiva (SceneEngine& engine)
{
    if (! juce::isPositiveAndBelow (cenaAtiva, numCenas) || ! cenas[(size_t) cenaAtiva].filled)
        return true;

    auto& cena = cenas[(size_t) cenaAtiva];
    juce::MemoryBlock block;

    if (paginasDeCena.carregar (cena.idDeEstadoDoMotor, block))
        return true;

    // The failed load used the same block, so the capture starts again from an empty one.
    block.reset();

    if (engine.captureState (block) == SceneEngine::Capture::incomplete)
    {
        cenasLog ("LIVE: pagina da cena ativa NAO capturada; estado de plugin incompleto");
        return false;
    }

    juce::String id;

    if (! paginasDeCena.gravar (block, id))
        return false;

    // A full copy, because the slot is edited through a reference and must return unchanged if the
    // save fails.
    const auto copy = cena;
    const auto oldId = cena.idDeEstadoDoMotor;
    cena.idDeEstadoDoMotor = id;

    if (salvarCenas())
    {
        // The old page goes only after the file naming the new one is written; in the reverse
        // order a failed save would leave the file pointing at a deleted page.
        paginasDeCena.removerSeOrfa (oldId, cenas);
        cenasLog ("LIVE: cena ativa legada ganhou pagina de audio " + id.substring (0, 12));
        return true;
    }

    cena = copy;
    // The slot is restored first, so the new id is no longer in use by it when the page is offered
    // for removal.
    paginasDeCena.removerSeOrfa (id, cenas);
    return false;
}

//==============================================================================
void LiveScenes::gravarValoresDaCena (Cena& c, SceneEngine& engine)
{
    const bool soloFolds = engine.anyLoadedSolo();
    const auto loaded = engine.layersWithContent();

    for (int l = 0; l < numCamadas; ++l)
    {
        auto& row = c.camadas[(size_t) l];
        const auto id = [l] (const char* name) { return layerParam (name, l); };

        if (engine.hasParameter (id ("on")))
            row.on = engine.normalised (id ("on")) > 0.5f;

        if (engine.hasParameter (id ("mute")))
            row.mute = engine.normalised (id ("mute")) >= 0.5f;

        // Solo is stored as mutes. With content on layers 0 and 1, loaded is binary 11; if only
        // layer 1 is soloed, layer 0 is recorded as muted. Layers without content keep their own
        // mute.
        if (soloFolds && (loaded & (1u << l)) != 0 && engine.hasParameter (id ("solo"))
            && engine.normalised (id ("solo")) < 0.5f)
            row.mute = true;

        // Its effect is already in the mutes, and a recall clears solos anyway.
        row.solo = false;

        if (engine.hasParameter (id ("vol")))
            row.vol = engine.normalised (id ("vol"));

        if (engine.hasParameter (id ("transp")))
            row.transp = (int) std::lround (engine.value (id ("transp")));

        if (engine.hasParameter (id ("oct")))
            row.oct = (int) std::lround (engine.value (id ("oct")));

        if (engine.hasParameter (id ("rvb")))
            row.send = engine.value (id ("rvb"));

        row.timbre = engine.layerName (l);
    }

    if (engine.hasParameter ("gain"))
        c.liveGain = engine.value ("gain");

    if (engine.hasParameter ("rvbreturn"))
        c.liveRvbReturn = engine.value ("rvbreturn");

    if (engine.hasParameter ("gtransp"))
        c.liveGtransp = (int) std::lround (engine.value ("gtransp"));

    c.temLive = true;

    if (auto* master = host.sceneMaster())
    {
        c.masterDb = master->db();
        c.masterAutoEq = master->autoEq();
        c.masterPunch = master->punch();
        // These flags tell aplicarValoresDaCena that the three master values were really recorded.
        c.temMaster = c.temAutoEq = c.temPunch = true;
    }

    if (auto* pad = host.scenePad())
    {
        c.padKey = pad->key();
        c.padGain = pad->volume();
        c.padCutoff = pad->cutoff();
    }

    c.filled = true;
    c.savedAt = BelvarionLive::carimboDeHora (juce::Time::getCurrentTime());
}

// Records what the engine holds into a slot and puts that scene on air. The page is written first,
// then the slot is changed and the document saved, so a failure before the slot is touched needs
// no rollback.
Resultado LiveScenes::capturarCena (int index)
{
    auto* engine = host.sceneEngine();

    if (! juce::isPositiveAndBelow (index, numCenas) || engine == nullptr)
        return Resultado::MotorIndisponivel;

    const auto n = juce::String (index + 1);

    // Only loads really on their way make the state incomplete; content that can never arrive keeps its saved
    // identity in the state and is written back as it was read.
    if (! readyForPage (*engine))
        return Resultado::Carregando;

    juce::MemoryBlock block;

    if (engine->captureState (block) == SceneEngine::Capture::incomplete)
    {
        cenasLog ("LIVE: cena " + n + " NAO gravada; estado de plugin incompleto");
        return Resultado::NaoGravou;
    }

    juce::String id;

    if (! paginasDeCena.gravar (block, id))
        return Resultado::NaoGravou;

    auto& slot = cenas[(size_t) index];
    const auto copy = slot;
    const int oldActive = cenaAtiva;
    const int oldPos = setlist.pos;
    const auto oldId = slot.idDeEstadoDoMotor;
    const auto oldOnAir = noAr;

    // The slot is updated in place, so recording over a scene keeps its name and other details.
    slot.idDeEstadoDoMotor = id;
    gravarValoresDaCena (slot, *engine);
    cenaAtiva = index;
    noAr = novaAplicacao (block);

    if (const int p = BelvarionLive::posicaoDaCenaNoSetlist (setlist, index); p >= 0)
        setlist.pos = p;

    if (salvarCenas())
    {
        aplicacaoDoSetup = noAr.aplicacao;
        guardarRetratoDaCenaNoAr (*engine, slot);
        // Comes after the save, when no scene in the written file needs the replaced page through
        // this slot.
        paginasDeCena.removerSeOrfa (oldId, cenas);
        cenaVaziaPreparada = -1;
        host.painelSelecionarCenaAtiva (index);
        host.painelAtualizar (cenas, cenaAtiva);
        cenasLog ("LIVE: cena " + n + " gravada");
        return Resultado::Ok;
    }

    // Everything changed since the copies is put back before the new page is offered for removal,
    // so the slot's old page is the one in use.
    slot = copy;
    cenaAtiva = oldActive;
    setlist.pos = oldPos;
    noAr = oldOnAir;
    paginasDeCena.removerSeOrfa (id, cenas);
    cenasLog ("LIVE: cena " + n + " NAO gravada; memoria e cena ativa restauradas");
    return Resultado::NaoGravou;
}

// Asks for confirmation and deletes nothing itself. The work is done in the callback by
// apagarCenaConfirmada, which checks the slot again because it may have changed while the question
// was open.
void LiveScenes::apagarCena (int index, std::function<void()> depois)
{
    if (! juce::isPositiveAndBelow (index, numCenas))
        return;

    const auto n = juce::String (index + 1);

    if (! cenas[(size_t) index].filled)
    {
        host.avisoCurto ("APAGAR: cena " + n + cenasUtf8 (" está vazia — nada foi apagado"));
        return;
    }

    const auto& name = cenas[(size_t) index].name;
    const auto quoted = "A cena \"" + (name.isEmpty() ? n : name) + "\"";

    // The scene on air takes the sound on stage with it (see apagarCenaConfirmada): the question says so first, and
    // what "DESFAZER" will bring back: the sound that plays, or, when the engine cannot give it now, the scene as it
    // was recorded.
    const auto onAir = quoted + cenasUtf8 (" está no ar: apagá-la também tira o som do palco, e todos os canais ficam vazios. ");
    const auto message = index != cenaAtiva
                             ? quoted + cenasUtf8 (" será apagada. Para trazê-la de volta, toque em DESFAZER na página Sessão.")
                         : podeGuardarOSomDoPalco()
                             ? onAir + cenasUtf8 ("Para trazer a cena e o som de volta, toque em DESFAZER na página Sessão.")
                             : onAir + cenasUtf8 ("DESFAZER na página Sessão traz a cena de volta como foi gravada, mas não o "
                                                  "som que toca agora: um timbre ainda está carregando.");

    host.confirmar ("Apagar cena " + n, message, "Apagar", "Cancelar", [weak = weakSelf(), this, index, depois = std::move (depois)]
    {
        if (weak.lock() == nullptr)
            return;

        apagarCenaConfirmada (index);

        // Runs after the attempt whatever its outcome, also when the deletion could not be saved.
        if (depois != nullptr)
            depois();
    });
}

// Deletes the scene at once. For the one on air, its sound, the scenes and the setlist are kept
// first, and the engine is cleared only after the save, so a refused write leaves the stage
// playing.
void LiveScenes::apagarCenaConfirmada (int index)
{
    if (! juce::isPositiveAndBelow (index, numCenas) || ! cenas[(size_t) index].filled)
        return;

    const auto n = juce::String (index + 1);
    const auto copy = cenas[(size_t) index];
    const int oldActive = cenaAtiva;
    const auto oldSetlist = setlist;
    const auto oldId = copy.idDeEstadoDoMotor;

    // The sound on stage, kept before the desk empties with the scene on air, for "DESFAZER" to bring back.
    std::optional<SomTiradoDoPalco> tirado;

    if (index == cenaAtiva)
    {
        SomTiradoDoPalco t;
        t.cena = index;
        t.noAr = noAr;
        t.comAjustes = cenaComAjustesMantidos() == index;
        // Scenes and setlist are copied before the slot is emptied below, so they still contain
        // the deleted scene and its places in the setlist.
        t.cenasAntes = cenas;
        t.setlistAntes = setlist;
        t.guardado = guardarSomDoPalco (copy, t.som);
        tirado = t;
    }

    cenas[(size_t) index] = Cena();
    BelvarionLive::removerDoSetlist (setlist, index);

    if (cenaAtiva == index)
        cenaAtiva = -1;

    if (! salvarCenas())
    {
        cenas[(size_t) index] = copy;
        cenaAtiva = oldActive;
        setlist = oldSetlist;
        host.painelAtualizar (cenas, cenaAtiva);
        host.repintarCabecalho();
        host.painelAvisar (cenasUtf8 ("NÃO GRAVOU NO DISCO"));
        // Where the player looks, whichever page asked: what was not done, why, and that the scene is still there.
        host.avisoCurto ("APAGAR: cena " + n + (copy.name.isNotEmpty() ? " \"" + copy.name + "\"" : juce::String())
                         + cenasUtf8 (" não apagada — ") + BelvarionLive::motivoDoArquivoNaoGravado (gravacaoDeCenasBloqueada)
                         + cenasUtf8 ("; a cena ficou como estava"));
        cenasLog ("LIVE: cena " + n + " NAO apagada; memoria restaurada");

        // The page written to keep the sound is of no use when the scene stays, so it is offered
        // for removal.
        if (tirado.has_value() && tirado->guardado)
            paginasDeCena.removerSeOrfa (tirado->som.idDeEstadoDoMotor, cenas);

        return;
    }

    // Replaces whatever an earlier deletion had left, and becomes empty when the deleted scene was
    // not on air.
    somTirado = tirado;

    host.painelAtualizar (cenas, cenaAtiva);
    host.repintarCabecalho();
    paginasDeCena.removerSeOrfa (oldId, cenas);

    const bool wasOnAir = oldActive == index;

    // The desk empties with the scene on air, as a press on an empty scene empties it: the stage never goes on
    // playing a sound that no scene holds any more and that no view names as on air, which a player would take for
    // a scene still there. The question said so before, the notice says it after, and "DESFAZER" brings the scene
    // back on air with its sound in one step.
    if (wasOnAir)
    {
        cenaVaziaPreparada = -1;
        // The new generation also stops retries and rollbacks still queued, which could otherwise
        // bring sound back onto the emptied stage.
        const int g = iniciarNovoPedido();

        if (auto* engine = host.sceneEngine())
            limparMotorLiveParaPaginaVazia (*engine);

        host.painelSemAlvo();
        agendarFimDaSupressaoDeGravacaoDaCena (g);
    }

    const auto label = "cena " + n + (copy.name.isNotEmpty() ? " \"" + copy.name + "\"" : juce::String());
    const bool soundKept = tirado.has_value() && tirado->guardado;
    host.avisoCurto (! wasOnAir ? "APAGAR: " + label + cenasUtf8 (" apagada — DESFAZER na página Sessão traz a cena de volta")
                     : soundKept ? "APAGAR: " + label + cenasUtf8 (" apagada e canais esvaziados — DESFAZER na página Sessão "
                                                                   "traz a cena e o som de volta")
                                 : "APAGAR: " + label + cenasUtf8 (" apagada e canais esvaziados — DESFAZER na página Sessão "
                                                                   "traz a cena de volta como foi gravada"));
    cenasLog ("LIVE: cena " + n + " apagada");
}

bool LiveScenes::podeGuardarOSomDoPalco()
{
    auto* engine = host.sceneEngine();
    return engine != nullptr && readyForPage (*engine);
}

// Builds in out a scene that holds the sound as it is now, unsaved adjustments included. It
// returns false with out untouched if the engine is missing or busy, the capture is anything but
// ok, or the page cannot be written.
bool LiveScenes::guardarSomDoPalco (const Cena& base, Cena& out)
{
    auto* engine = host.sceneEngine();

    if (engine == nullptr || ! readyForPage (*engine))
        return false;

    juce::MemoryBlock block;
    juce::String id;

    if (engine->captureState (block) != SceneEngine::Capture::ok || ! paginasDeCena.gravar (block, id))
        return false;

    // The copy comes first: it brings the name and details, and then the page id and the current
    // values replace the recorded ones.
    out = base;
    out.idDeEstadoDoMotor = id;
    gravarValoresDaCena (out, *engine);
    // Back at once, as it was sounding.
    out.transition = 0.0;
    return true;
}

std::optional<SomTiradoDoPalco> LiveScenes::tomarSomTiradoDoPalco()
{
    auto t = std::move (somTirado);
    // A moved-from optional still counts as holding a value, so it is reset; the kept sound can be
    // taken once.
    somTirado.reset();
    return t;
}

// Puts a deleted scene back on air. Its slot must already be filled again, since aplicarCena uses
// the kept sound only for a filled slot and would otherwise prepare an empty page. Without a kept
// sound this is an ordinary recall.
Resultado LiveScenes::devolverSomAoPalco (const SomTiradoDoPalco& tirado)
{
    if (tirado.guardado)
    {
        somADevolver = tirado;
        geracaoDoSomADevolver = geracaoDeCena + 1;   // the generation the recall below starts
    }

    return aplicarCena (tirado.cena, 0, false);
}

void LiveScenes::renomearCena (int index, const juce::String& name)
{
    if (! juce::isPositiveAndBelow (index, numCenas) || ! cenas[(size_t) index].filled)
        return;

    const auto copy = cenas[(size_t) index];
    const int oldActive = cenaAtiva;
    // Trimmed first and then cut to 42 characters; an empty result is accepted and leaves the
    // scene without a name.
    const auto newName = name.trim().substring (0, 42);
    cenas[(size_t) index].name = newName;

    const bool saved = salvarCenas();

    if (! saved)
    {
        cenas[(size_t) index] = copy;
        cenaAtiva = oldActive;
    }

    // Refreshed on both outcomes, so after a failed save the panel shows the old name and not the
    // one typed.
    host.painelAtualizar (cenas, cenaAtiva);

    if (! saved)
    {
        host.painelAvisar (cenasUtf8 ("NÃO GRAVOU NO DISCO"));
        // Where the player looks, also where the panel has no room for its line: the name that was not kept, why,
        // and the one the scene keeps.
        const auto oldName = copy.name.trim();
        host.avisoCurto ("RENOMEAR: cena " + juce::String (index + 1) + (oldName.isNotEmpty() ? " \"" + oldName + "\"" : juce::String())
                         + (newName.isNotEmpty() ? cenasUtf8 (" não renomeada para \"") + newName + "\""
                                                 : cenasUtf8 (" não ficou sem nome"))
                         + cenasUtf8 (" — ") + BelvarionLive::motivoDoArquivoNaoGravado (gravacaoDeCenasBloqueada)
                         + (oldName.isNotEmpty() ? "; o nome continua \"" + oldName + "\"" : juce::String ("; a cena continua sem nome")));
    }
}

// Changes a scene's details without touching the engine. The slot may be empty, and on a failed
// save it returns to its copy before the panel is refreshed.
bool LiveScenes::atualizarMetadadosDaCena (int index, const Cena& details)
{
    if (! juce::isPositiveAndBelow (index, numCenas))
        return false;

    const auto copy = cenas[(size_t) index];
    BelvarionLive::aplicarDetalhes (cenas[(size_t) index], details);
    const bool saved = salvarCenas();

    if (! saved)
        cenas[(size_t) index] = copy;

    host.painelAtualizar (cenas, cenaAtiva);
    host.repintarCabecalho();
    return saved;
}

bool LiveScenes::atualizarSetlist (const BelvarionLive::Setlist& s)
{
    const auto old = setlist;
    // The list is passed through setlistValida before it is stored, so what is kept can differ
    // from what the caller sent.
    setlist = BelvarionLive::setlistValida (s);

    if (salvarCenas())
        return true;

    setlist = old;
    return false;
}

// Takes one tap of the tempo. The first tap only sets the starting time; later ones give an
// interval, and the tempo goes to the scene on air if there is one.
bool LiveScenes::tocarTempo (juce::uint32 nowMs)
{
    bool stored = false;

    if (temUltimoToque && juce::isPositiveAndBelow (cenaAtiva, numCenas))
    {
        // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967200 to
        // 404 it gives 500. A result of zero or less means the interval gave no tempo, and nothing
        // is stored.
        if (const double bpm = BelvarionLive::bpmDoToque (nowMs - ultimoToqueMs); bpm > 0.0)
        {
            // Starts from the scene's own details so that the tempo is the one value that differs.
            auto details = cenas[(size_t) cenaAtiva];
            details.bpm = bpm;
            atualizarMetadadosDaCena (cenaAtiva, details);
            stored = true;
        }
    }

    // Updated on every tap, also on one that gave no tempo, so after a long pause the next tap
    // measures from here.
    ultimoToqueMs = nowMs;
    temUltimoToque = true;
    return stored;
}

} // namespace belvarion::scenes
