#pragma once

// The ten live scenes at work: the bank in memory and its file, the engine pages, recall with its retries,
// rollback and glide, capture, delete, rename and details, and the start-up re-apply.
//
// Design aims:
// - memory and disk never disagree: every change saves "live-scenes.xml" at once, and a failed save puts the
//   previous values back;
// - a newer recall silently cancels all older delayed work (retries, rollback, glide frames, the end of the
//   autosave suppression): each carries the recall generation it belongs to;
// - nothing waits in a loop: the engine is polled every 250 ms for at most 120 attempts;
// - only loads really on their way are waited for: content that can never arrive (a plug-in that is not
//   installed, a missing timbre) keeps its saved identity in the engine's state and never blocks a capture;
// - a restart never puts a scene back over what the player set up after it: the saved setup tells which
//   application of the scene it descends from and whether it changed since.
//
// Message thread only. Delayed work holds the object weakly (a shared token) and does nothing once it is gone.

#include "scenes/LiveScenesFile.h"
#include "scenes/SceneTargets.h"

#include <array>
#include <memory>
#include <optional>

namespace belvarion::scenes
{

/** What sounded on stage when a deletion emptied the desk with the scene on air: the sound kept as a scene record
    (its engine page written, its mixer, master and pad values), with the application it was on air as and whether
    it was the scene's own sound or another one kept over it. `guardado` is false when the engine could not give its
    sound then (a timbre still loading): the scene then comes back as it was recorded. */
struct SomTiradoDoPalco
{
    int cena = -1;
    bool guardado = false;
    BelvarionLive::Cena som;
    CenaNoAr noAr;
    bool comAjustes = false;
    /** The bank and setlist as they were before the deletion. */
    BelvarionLive::Banco cenasAntes {};
    BelvarionLive::Setlist setlistAntes;
};

class LiveScenes
{
public:
    using Resultado = BelvarionLive::Resultado;

    LiveScenes (SceneHost& host, juce::File scenesFile, juce::File pagesFolder);
    ~LiveScenes();

    //==============================================================================
    // The bank and its file.
    BelvarionLive::Banco cenas {};
    BelvarionLive::Setlist setlist;
    int cenaAtiva = -1;
    int cenaVaziaPreparada = -1;
    int cenaPendenteDoStartup = -1;
    bool gravacaoDeCenasBloqueada = false;
    int geracaoDeCena = 0;
    int geracaoComGravacaoSuprimida = -1;

    /** Start-up load; `legacySettings` may hold the old "liveScenes" value. */
    void restaurarCenas (juce::PropertySet* legacySettings);
    bool salvarCenas();

    struct Alerta
    {
        juce::String titulo, texto;
    };
    /** The start-up alert about files this version cannot use; an empty title when there is nothing to say. */
    Alerta alertaDeVersaoFutura (bool ccMapProtected, bool noteMapProtected) const;

    const juce::File& arquivoDeCenas() const noexcept { return scenesFile; }
    const PaginasDeCena& paginas() const noexcept { return paginasDeCena; }

    //==============================================================================
    // Recall.
    Resultado aplicarCena (int index, int tentativa, bool esperandoMotor);
    /** The last recall ended with NaoGravou before it changed anything, because the sound of the scene on air could
        not be kept as its page (the disk, or a plug-in that did not give its state); otherwise it was the scenes
        file that did not take the new scene on air. */
    bool recusouAPaginaDaCenaNoAr() const noexcept { return paginaDaCenaNoArRecusada; }
    /** Why no scene can go on air now, in the player's words: the scenes file is protected, or the last write of it
        failed (a full disk); empty when a scene can go on air. */
    juce::String motivoSemCenaNoAr() const;
    Resultado aplicarCenaGravada (int index);
    /** A step through the setlist to position `posicao` ("ANTERIOR", "PRÓXIMA" on the session page): its scene is
        recalled as every other (retries, rollback, result), and once it is on air the setlist stands at that
        position, also where the setlist holds the scene earlier too. 4 for a position outside the setlist. */
    Resultado aplicarCenaNaPosicao (int posicao);
    void avisarCenaVazia (int index);
    /** "ANTERIOR" or "PRÓXIMA" passed over these empty scenes of the setlist on the way to the next one that holds a
        sound: logged, and said as the short notice "Cena n vazia" ("Cenas n e m vazias"); the recall of the step
        that follows, once its scene is on air, says it with it ("Cena n vazia — cena m no ar"). */
    void avisarCenasVaziasPassadas (const juce::Array<int>& indices);
    void limparMotorLiveParaPaginaVazia (SceneEngine& engine);
    void agendarFimDaSupressaoDeGravacaoDaCena (int generation);
    void reconciliarCenaAtivaNoStartup (int tentativa);
    /** Posts the reconcile once, when a start-up scene waits. */
    void agendarReconciliacaoDoStartup();
    /** A new scene request: new generation, the start-up scene dropped, the autosave suppressed. Returns it. */
    int iniciarNovoPedido();
    /** The debounced setup save must neither schedule nor run. */
    bool gravacaoDoSetupSuprimida() const noexcept { return geracaoComGravacaoSuprimida == geracaoDeCena; }
    /** From here on no delayed start-up work runs. */
    void encerrar() noexcept { encerrando = true; }

    bool assegurarPaginaDaCenaAtiva (SceneEngine& engine);

    //==============================================================================
    // What is on air across a restart. Every recall or capture that makes a scene active is one application of it,
    // with an id of its own and the fingerprint of the sound it left (`noAr`, saved with the active index). The
    // setup save stores beside the layer engine's state which application that state descends from and the
    // state's own fingerprint (`marcaParaOSetup`). A start can then tell a setup saved after the scene and changed
    // since (restored as it is, the scene stays on air) from one saved before the scene or left as the scene made
    // it (the scene is applied again).
    CenaNoAr noAr;
    /** The application the engine's current state descends from: the restored setup's at start-up, the newest
        application after a recall or a capture, none once the engine was emptied. */
    juce::String aplicacaoDoSetup;

    /** The text the setup save stores with the live engine's state `engineState`; empty when that state descends
        from no application. Message thread (called from within the setup save). */
    juce::String marcaParaOSetup (const juce::MemoryBlock& engineState);
    /** Start-up, before the reconcile is posted: the text stored with the restored setup (empty when there was
        none, or when the saved setup was not restored). */
    void setupRestauradoComMarca (const juce::String& mark);
    /** The fingerprint of a sound: the engine state's bytes with the master and pad values a recall sets. */
    juce::String impressaoDoSom (const juce::MemoryBlock& engineState);
    /** The restored setup was saved after the pending start-up scene was applied and holds changes made since. */
    bool setupRestauradoMudouDepoisDaCena() const;
    /** The scene on air while the desk holds changes made after it (kept over it by a start, or a stage tool's
        sound put over it), else -1. A new recall or capture of any scene, or an emptied desk, ends it. */
    int cenaComAjustesMantidos() const;
    /** A stage tool (`ferramenta`: "PIANO SEGURO", "AUTO PATCH") has put a sound of its own on the desk: the scene
        on air stays on air with the changes kept over it, as a start finds a setup changed after its scene, so that
        every view says so and a press on that scene brings its own sound back; a start-up scene still waiting is
        not applied over the tool's sound any more. Refreshes the views. */
    void somDoPalcoPorCimaDaCena (const juce::String& ferramenta);
    /** Whether the stage still sounds as the scene on air, for what a scene holds: each channel's mix (on, mute,
        no solo, volume, transposition, octave, reverb send) and, with an engine page, the sound it holds and the rest
        of what the page sets (each channel's EQ, effects, filter, envelope, key zone, MIDI input, inserts and organ
        settings, the reverb, the sustain switch and the pedal: SceneEngine::readPageSettings); the LIVE values (volume,
        transposition, reverb return), the MASTER ones and the continuous pad's key, volume and cutoff — each as it
        stood when the scene went on air. A change to any of them (a fader, an EQ, the transposition, the pad's
        volume, PANIC stopping the pad or letting the sustain go) marks the scene on air as a stage tool's sound does,
        so that every view says so and a press on that scene brings its sound back; what a scene does not hold
        (notes, the sustain pedal, stems, the keyboard response, the page settings of a scene recorded before engine
        pages) marks nothing, and neither do the values the engine sets itself with a sound it loads. Nothing happens
        while a recall or its glide runs. At once: only from a turn of the message loop of its own (a press, a tick),
        never from inside another scene operation. */
    void conferirPalcoSobreACena();
    /** The same look on the next turn of the message loop (one look however often asked before it): after a change
        made anywhere, also inside another operation. */
    void agendarConferenciaDoPalco();
    /** The continuous pad could not play key `recusado` and went back to `agora` (-1: silent) on its own: a scene on
        air that asked for that key sounds as it can with the pad there, which is no change of the player's. */
    void padRecusouTom (int recusado, int agora);

    //==============================================================================
    // Capture and editing.
    Resultado capturarCena (int index);
    /** Asks for confirmation through the host, then deletes and runs `depois` (whether or not the file took the
        deletion); an empty scene is only said to be empty. */
    void apagarCena (int index, std::function<void()> depois = {});
    /** The deletion itself (after the confirmation). */
    void apagarCenaConfirmada (int index);
    /** Whether the sound on stage could be kept now for "DESFAZER" to bring back with the scene on air. */
    bool podeGuardarOSomDoPalco();
    /** What the last deletion of the scene on air took off the stage, handed over once (then forgotten); the page it
        names is the taker's to keep (see reterPaginas) or to let go. Empty when the last deletion took nothing. */
    std::optional<SomTiradoDoPalco> tomarSomTiradoDoPalco();
    /** Puts the deleted scene (put back in the bank) on air with the sound its deletion took off the stage in place
        of its recorded one, with the application it was on air as (the changes kept over the scene, when there were,
        kept again); a sound that could not be kept brings the scene as recorded. A recall in every other way: its
        retries, rollback and result. */
    Resultado devolverSomAoPalco (const SomTiradoDoPalco& tirado);
    void renomearCena (int index, const juce::String& name);
    /** False when the scenes file did not take them (the slot is then as it was). */
    bool atualizarMetadadosDaCena (int index, const BelvarionLive::Cena& details);
    /** Stores a setlist, made safe first (`BelvarionLive::setlistValida`), and saves (restoring the old one on
        failure). */
    bool atualizarSetlist (const BelvarionLive::Setlist& s);

    /** Puts an earlier bank and setlist back (the scene history's undo and redo) and saves; false, with nothing
        changed, when the save fails. The scene on air stays on air while its slot is still filled, else no scene
        is on air; an empty slot prepared for recording stops waiting once it is filled again. Pages that only the
        replaced bank named go, unless the retention test keeps them. */
    bool substituirBanco (const BelvarionLive::Banco& novas, const BelvarionLive::Setlist& novaSetlist);

    /** Replaces the bank, the setlist and the scene on air with an imported session's, the way a start finds them
        in the file: pending recalls and glides are cancelled, the file's active scene (when filled) waits as the
        start-up scene with the application on air the session names, for the start-up reconcile to apply once the
        engine holds the imported setup. Saves; false with nothing changed when writes are blocked or the save
        fails. */
    bool importarSessao (const BelvarionLive::Banco& novas, const BelvarionLive::Setlist& novaSetlist, int ativa,
                         const CenaNoAr& noArDaSessao);

    /** Writes are blocked only because the scenes file is damaged (not newer), and its copy beside it is there: an
        imported session may then replace it, since nothing of it can be lost. */
    bool arquivoDanificadoJaGuardado() const;

    /** Pages the retention test answers true for are never deleted as orphans (see PaginasDeCena::setRetencao). */
    void reterPaginas (std::function<bool (const juce::String& id)> retida) { paginasDeCena.setRetencao (std::move (retida)); }

    //==============================================================================
    // Transitions.
    struct EstadoContinuoAntesDaCena
    {
        bool valido = false;
        int geracao = 0;
        std::array<float, BelvarionLive::numCamadas> vol {};
        std::array<float, BelvarionLive::numCamadas> send {};
        float gain = 1.0f;
        float rvbreturn = 0.72f;
        float masterDb = 0.0f;
        float padGain = 0.9f;
        float padCutoff = 1.0f;
    };
    EstadoContinuoAntesDaCena estadoAntesDaCena;

    /** The values a glide moves: each channel's volume (0 … 13) and reverb send (14 … 27), the LIVE volume and
        reverb return, the pad's volume and cutoff, and the master. */
    static constexpr int numValoresDaTransicao = 2 * BelvarionLive::numCamadas + 5;

    struct TransicaoEmCurso
    {
        EstadoContinuoAntesDaCena inicio;
        BelvarionLive::Cena cena;
        int geracao = 0;
        double inicioMs = 0.0;
        double duracaoMs = 0.0;
        /** What the last frame left each value at, as read back (NaN before its first frame), and whether the value
            gave way: one that reads otherwise at the next frame, or that someone took up meanwhile
            (soltarDaTransicao), was changed by another hand (a stage tool, the player, a controller) and stays where
            that change put it, while the others glide on to the scene's. */
        std::array<float, numValoresDaTransicao> escrito {};
        std::array<bool, numValoresDaTransicao> solto {};
    };

    void capturarInicioDaTransicao (SceneEngine& engine, int generation);
    bool iniciarTransicaoDaCena (const BelvarionLive::Cena& cena, int generation);
    void continuarTransicaoDaCena (std::shared_ptr<TransicaoEmCurso> glide);
    void aplicarFrameDaTransicao (const EstadoContinuoAntesDaCena& start, const BelvarionLive::Cena& cena, double progress);
    /** Someone other than the glide took up the value the parameter `id` holds (a gesture on it began): the running
        glide leaves that value to them. `id` names the parameter as its processor does: the layer engine's ("vol3",
        "rvb3", "gain", "rvbreturn"), the continuous pad's ("padVolume", "padCutoff") or the master's ("masterdb");
        any other names nothing a glide moves. */
    void soltarDaTransicao (const juce::String& id);

    /** Frames applied by the running or last glide (for the tests and the log). */
    int framesDaUltimaTransicao = 0;

    //==============================================================================
    // Tap tempo: a tap 200 to 2000 ms after the previous one sets the active scene's tempo (saved); true when it did.
    bool tocarTempo (juce::uint32 nowMs);
    juce::uint32 ultimoToqueMs = 0;
    bool temUltimoToque = false;

private:
    void agendarNovaTentativa (int index, int tentativa, bool wait, int generation);
    void agendarRollback (int previous, int generation, bool refreshAfter);
    void gravarValoresDaCena (BelvarionLive::Cena& cena, SceneEngine& engine);
    /** The sound on stage as a scene record with `base`'s details, its page written; false when it cannot be had. */
    bool guardarSomDoPalco (const BelvarionLive::Cena& base, BelvarionLive::Cena& out);
    void aplicarValoresDaCena (const BelvarionLive::Cena& cena, int index, SceneEngine& engine);
    bool saveOrRestore (const std::function<void()>& restore);
    /** A new application id and the fingerprint of the engine's sound as it is now (empty when not captured). */
    CenaNoAr novaAplicacao (SceneEngine& engine);
    CenaNoAr novaAplicacao (const juce::MemoryBlock& engineState);
    /** The start-up scene stays on air over the restored setup, which holds the player's later changes. */
    void manterSetupRestaurado (int index);

    /** What the stage holds of a scene's record (see conferirPalcoSobreACena), read from the engine, the master and
        the pad, with which of it the scene `cena` holds. */
    struct RetratoDoPalco
    {
        struct Canal
        {
            bool on = true, mute = false, solo = false;
            float vol = 0.0f, send = 0.0f;
            int transp = 0, oct = 0;
            juce::String som;
        };

        juce::String aplicacao;
        std::array<Canal, BelvarionLive::numCamadas> canais {};
        /** The rest of what the page sets, with an engine page (comSons). */
        SceneEngine::PageSettings pagina;
        /** The settings inside its hosted plug-ins, with an engine page, as the scene went on air. */
        SceneEngine::HostedPluginStates plugins;
        bool comSons = false, comLive = false, comMaster = false, comAutoEq = false, comPunch = false, comPad = false;
        float gain = 1.0f, rvbreturn = 0.72f, masterDb = 0.0f, padGain = 0.9f, padCutoff = 1.0f;
        int gtransp = 0, padKey = -1;
        bool autoEq = false, punch = true;
    };
    RetratoDoPalco retratarPalco (SceneEngine& engine, const BelvarionLive::Cena& cena);
    /** What of the scene's own values the stage no longer holds as the scene left it (`was`), in the log's words;
        empty when it sounds as the scene. The places of the page's other settings come from `engine`. */
    static juce::StringArray mudancaSobreACena (SceneEngine& engine, const RetratoDoPalco& was, const RetratoDoPalco& now);
    /** Writes one frame of a glide; with `glide`, only the values that have not given way, noting which did. */
    void escreverFrameDaTransicao (const EstadoContinuoAntesDaCena& start, const BelvarionLive::Cena& cena, double progress,
                                   TransicaoEmCurso* glide);
    /** The stage as it stands now is the scene on air's (after a recall or a capture put it there). */
    void guardarRetratoDaCenaNoAr (SceneEngine& engine, const BelvarionLive::Cena& cena);
    /** Marks the scene on air with the changes kept over it and says so in the log ("... continua no ar com " +
        `oQue`). */
    void marcarAjustesSobreACena (const juce::String& oQue);
    std::weak_ptr<bool> weakSelf() const { return vivo; }

    SceneHost& host;
    juce::File scenesFile;
    PaginasDeCena paginasDeCena;
    juce::String copiaDoArquivoIlegivel;
    /** The settings still hold older scenes that were not migrated because the scenes file is damaged. */
    bool cenasAntigasNaConfiguracao = false;
    juce::String marcaDoSetupRestaurado;
    /** The application on air that a start kept with the player's later changes over it. */
    juce::String aplicacaoComAjustesMantidos;
    std::optional<SomTiradoDoPalco> somTirado;
    /** The stage as the application `retratoNoAr->aplicacao` left it; none while no scene went on air this run. */
    std::optional<RetratoDoPalco> retratoNoAr;
    /** The values the engine wrote itself (takeOwnWrites), kept for each of the two that must see every one: the
        look over the scene on air and the running glide. */
    juce::Array<int> escritasPropriasParaConferir, escritasPropriasParaTransicao;
    /** Takes the engine's own writes into both lists. */
    void recolherEscritasProprias (SceneEngine& engine);
    /** The engine's count of its plug-ins' own changes when their states were last read. */
    uint32_t mudancasDosPluginsLidas = 0;
    /** The engine's state captured for the newest application (its id, the state), for the look at its plug-ins
        as it goes on air without a second capture. */
    std::pair<juce::String, juce::MemoryBlock> capturaDaAplicacao;
    /** Compares the hosted plug-ins' settings with the scene's once one reported a change, adding where they differ
        to `what`. */
    void conferirPluginsSobreACena (SceneEngine& engine, juce::StringArray& what);
    bool conferenciaAgendada = false;
    /** The glide that runs (or ran last). */
    std::weak_ptr<TransicaoEmCurso> transicaoAtual;
    /** The sound the recall of generation `geracaoDoSomADevolver` puts on stage in place of the scene's own. */
    SomTiradoDoPalco somADevolver;
    int geracaoDoSomADevolver = -1;
    /** The empty scenes a step through the setlist passed, as its notice says them, for the step's recall
        (generation `geracaoDasVaziasPassadas`) to say with the scene it puts on air. */
    juce::String avisoDasVaziasPassadas;
    int geracaoDasVaziasPassadas = -1;
    /** The setlist position the recall of generation `geracaoDaPosicaoPedida` stepped to. */
    int posicaoPedida = -1;
    int geracaoDaPosicaoPedida = -1;
    bool encerrando = false;
    bool arquivoDeCenasRecusado = false;
    bool paginaDaCenaNoArRecusada = false;
    std::shared_ptr<bool> vivo = std::make_shared<bool> (true);
};

} // namespace belvarion::scenes
