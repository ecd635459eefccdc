// The scene on air across a restart: which application of a scene the saved setup descends from, and the start-up
// reconcile that applies the scene again only where that keeps the player's sound.

#include "scenes/LiveScenes.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <utility>

namespace belvarion::scenes
{

using BelvarionLive::Resultado;
using BelvarionLive::numCenas;

namespace
{
    juce::String onAirUtf8 (const char* text) { return juce::String::fromUTF8 (text); }
    void onAirLog (const juce::String& line) { juce::Logger::writeToLog (line); }

    constexpr int startupRetryMs = 250;
    constexpr int startupMaxRetries = 119;

    /** The application id and the fingerprint of a stored setup mark ("<id> <fingerprint>"). */
    std::pair<juce::String, juce::String> partesDaMarca (const juce::String& mark)
    {
        const auto id = mark.upToFirstOccurrenceOf (" ", false, false).trim();
        const auto state = mark.fromFirstOccurrenceOf (" ", false, false).trim();
        return { id.toLowerCase(), state.toLowerCase() };
    }
}

//==============================================================================
juce::String LiveScenes::impressaoDoSom (const juce::MemoryBlock& engineState)
{
    // The engine state with the master and pad values a recall sets: a change to any of them after the scene is
    // one a new recall would undo.
    juce::MemoryOutputStream bytes;
    bytes.write (engineState.getData(), engineState.getSize());

    if (auto* master = host.sceneMaster())
    {
        bytes.writeByte ('M');
        bytes.writeFloat (master->db());
        bytes.writeBool (master->autoEq());
        bytes.writeBool (master->punch());
    }

    if (auto* pad = host.scenePad())
    {
        bytes.writeByte ('P');
        bytes.writeInt (pad->key());
        bytes.writeFloat (pad->volume());
        bytes.writeFloat (pad->cutoff());
    }

    return juce::SHA256 (bytes.getData(), bytes.getDataSize()).toHexString().toLowerCase();
}

CenaNoAr LiveScenes::novaAplicacao (const juce::MemoryBlock& engineState)
{
    CenaNoAr n;
    n.aplicacao = juce::Uuid().toString().toLowerCase();

    if (engineState.getSize() > 0)
        n.impressao = impressaoDoSom (engineState);

    capturaDaAplicacao = { n.aplicacao, engineState };
    return n;
}

CenaNoAr LiveScenes::novaAplicacao (SceneEngine& engine)
{
    juce::MemoryBlock block;

    // Without a complete capture the fingerprint stays unknown, and every later setup counts as changed.
    if (engine.captureState (block) != SceneEngine::Capture::ok)
        block.reset();

    return novaAplicacao (block);
}

juce::String LiveScenes::marcaParaOSetup (const juce::MemoryBlock& engineState)
{
    if (aplicacaoDoSetup.isEmpty())
        return {};

    return aplicacaoDoSetup + " " + impressaoDoSom (engineState);
}

void LiveScenes::setupRestauradoComMarca (const juce::String& mark)
{
    marcaDoSetupRestaurado = mark.trim();
    aplicacaoDoSetup = partesDaMarca (marcaDoSetupRestaurado).first;
}

bool LiveScenes::setupRestauradoMudouDepoisDaCena() const
{
    const auto [id, state] = partesDaMarca (marcaDoSetupRestaurado);

    // A setup of another application (saved before the scene was applied) or without a mark (an older version's)
    // leaves the scene to be applied again; an unknown fingerprint of the scene counts as changed.
    return id.isNotEmpty() && noAr.aplicacao.isNotEmpty() && id == noAr.aplicacao
           && (noAr.impressao.isEmpty() || state != noAr.impressao);
}

int LiveScenes::cenaComAjustesMantidos() const
{
    const bool kept = juce::isPositiveAndBelow (cenaAtiva, numCenas) && cenas[(size_t) cenaAtiva].filled
                      && aplicacaoComAjustesMantidos.isNotEmpty() && aplicacaoComAjustesMantidos == noAr.aplicacao
                      && aplicacaoDoSetup == noAr.aplicacao;
    return kept ? cenaAtiva : -1;
}

juce::String LiveScenes::motivoSemCenaNoAr() const
{
    if (gravacaoDeCenasBloqueada || arquivoDeCenasRecusado)
        return BelvarionLive::motivoDoArquivoNaoGravado (gravacaoDeCenasBloqueada);

    return {};
}

void LiveScenes::marcarAjustesSobreACena (const juce::String& oQue)
{
    aplicacaoDoSetup = noAr.aplicacao;
    aplicacaoComAjustesMantidos = noAr.aplicacao;
    onAirLog ("LIVE: cena " + juce::String (cenaAtiva + 1) + " continua no ar com " + oQue);
}

void LiveScenes::somDoPalcoPorCimaDaCena (const juce::String& ferramenta)
{
    if (juce::isPositiveAndBelow (cenaPendenteDoStartup, numCenas))
    {
        onAirLog ("LIVE: cena " + juce::String (cenaPendenteDoStartup + 1) + " do startup nao sera aplicada por cima do "
                  + ferramenta);
        cenaPendenteDoStartup = -1;
    }

    // Every recall and capture names its application, so a scene on air always has one to keep the changes over.
    if (juce::isPositiveAndBelow (cenaAtiva, numCenas) && cenas[(size_t) cenaAtiva].filled && noAr.aplicacao.isNotEmpty()
        && cenaComAjustesMantidos() < 0)
        marcarAjustesSobreACena ("o som do " + ferramenta + " por cima");

    host.painelAtualizar (cenas, cenaAtiva);
}

//==============================================================================
LiveScenes::RetratoDoPalco LiveScenes::retratarPalco (SceneEngine& engine, const BelvarionLive::Cena& cena)
{
    RetratoDoPalco r;
    r.aplicacao = noAr.aplicacao;
    // A scene recorded before engine pages existed is applied over whatever the channels hold: it holds no sounds.
    r.comSons = BelvarionLive::idDeEstadoDoMotorValido (cena.idDeEstadoDoMotor);

    for (int l = 0; l < BelvarionLive::numCamadas; ++l)
    {
        auto& c = r.canais[(size_t) l];
        const auto id = [l] (const char* name) { return juce::String (name) + juce::String (l); };
        c.on = engine.normalised (id ("on")) > 0.5f;
        c.mute = engine.normalised (id ("mute")) >= 0.5f;
        c.solo = engine.normalised (id ("solo")) >= 0.5f;
        c.vol = engine.normalised (id ("vol"));
        c.send = engine.value (id ("rvb"));
        c.transp = (int) std::lround (engine.value (id ("transp")));
        c.oct = (int) std::lround (engine.value (id ("oct")));

        if (r.comSons)
            c.som = engine.layerName (l);
    }

    // What else the page sets holds only for a scene that brings its page.
    if (r.comSons)
        engine.readPageSettings (r.pagina);

    r.comLive = cena.temLive;
    r.gain = engine.value ("gain");
    r.gtransp = (int) std::lround (engine.value ("gtransp"));
    r.rvbreturn = engine.value ("rvbreturn");

    if (auto* master = host.sceneMaster())
    {
        r.comMaster = cena.temMaster;
        r.comAutoEq = cena.temMaster && cena.temAutoEq;
        r.comPunch = cena.temMaster && cena.temPunch;
        r.masterDb = master->db();
        r.autoEq = master->autoEq();
        r.punch = master->punch();
    }

    if (auto* pad = host.scenePad())
    {
        r.comPad = true;
        r.padKey = pad->key();
        r.padGain = pad->volume();
        r.padCutoff = pad->cutoff();
    }

    return r;
}

void LiveScenes::guardarRetratoDaCenaNoAr (SceneEngine& engine, const BelvarionLive::Cena& cena)
{
    retratoNoAr = retratarPalco (engine, cena);

    // The settings inside its plug-ins as the recall or the capture left them, read from the state taken for this
    // application (a second capture would cost as much again), else from one taken now. Unread, they are taken as
    // they stand at the first look after a plug-in's own change.
    if (retratoNoAr->comSons)
    {
        juce::MemoryBlock state;

        if (capturaDaAplicacao.first.isNotEmpty() && capturaDaAplicacao.first == noAr.aplicacao)
            state = std::move (capturaDaAplicacao.second);
        else if (engine.captureState (state) != SceneEngine::Capture::ok)
            state.reset();

        if (state.getSize() > 0)
            engine.readHostedPluginStates (state, retratoNoAr->plugins);
    }

    capturaDaAplicacao = {};
    mudancasDosPluginsLidas = engine.hostedPluginChanges();
    // What the engine wrote itself on the way here is the scene's.
    engine.takeOwnWrites();
    escritasPropriasParaConferir.clearQuick();
    escritasPropriasParaTransicao.clearQuick();
}

void LiveScenes::recolherEscritasProprias (SceneEngine& engine)
{
    for (const int i : engine.takeOwnWrites())
    {
        escritasPropriasParaConferir.addIfNotAlreadyThere (i);
        escritasPropriasParaTransicao.addIfNotAlreadyThere (i);
    }
}

void LiveScenes::conferirPluginsSobreACena (SceneEngine& engine, juce::StringArray& what)
{
    // Read only once a plug-in reported a change of itself and no load is under way: the read is costly, and a
    // report alone does not say the settings moved (a plug-in may report what leaves its saved state as it was).
    const auto changes = engine.hostedPluginChanges();

    if (! retratoNoAr->comSons || changes == mudancasDosPluginsLidas || engine.isBusyLoading())
        return;

    mudancasDosPluginsLidas = changes;
    juce::MemoryBlock state;

    if (engine.captureState (state) != SceneEngine::Capture::ok)
        return;

    SceneEngine::HostedPluginStates now;
    engine.readHostedPluginStates (state, now);
    auto& was = retratoNoAr->plugins;

    if (was.states.size() != now.states.size() || was.playing.size() != now.playing.size())
    {
        was = now;
        return;
    }

    for (int i = 0; i < now.states.size(); ++i)
    {
        const auto p = (size_t) i;

        // A place without a plug-in when the scene went on air (a slot waiting for its saved plug-in, found late)
        // starts from what arrived there; a plug-in the player loads there changes the page's inserts or sounds.
        if (was.playing[p] == nullptr)
        {
            was.states.set (i, now.states[i]);
            was.playing[p] = now.playing[p];
            continue;
        }

        if (was.states[i] != now.states[i])
        {
            const auto place = engine.hostedPluginPlace (i);
            what.addIfNotAlreadyThere (place.isNotEmpty() ? place : juce::String ("plugins"));
        }
    }
}

juce::StringArray LiveScenes::mudancaSobreACena (SceneEngine& engine, const RetratoDoPalco& was, const RetratoDoPalco& now)
{
    // A difference finer than any fader or knob sets is the parameters' own rounding, no change of the player's.
    const auto moved = [] (float a, float b, float step) { return std::abs (a - b) > step; };
    juce::StringArray what;

    for (int l = 0; l < BelvarionLive::numCamadas; ++l)
    {
        const auto& a = was.canais[(size_t) l];
        const auto& b = now.canais[(size_t) l];

        if (a.on != b.on || a.mute != b.mute || a.solo != b.solo || moved (a.vol, b.vol, 1.0e-3f) || moved (a.send, b.send, 1.0e-3f)
            || a.transp != b.transp || a.oct != b.oct || (was.comSons && a.som != b.som))
            what.add ("canal " + juce::String (l + 1));
    }

    if (was.comLive && (moved (was.gain, now.gain, 1.0e-3f) || moved (was.rvbreturn, now.rvbreturn, 1.0e-3f)))
        what.add ("volume geral ou retorno do reverb");

    if (was.comLive && was.gtransp != now.gtransp)
        what.add ("transposicao");

    if ((was.comMaster && moved (was.masterDb, now.masterDb, 0.05f)) || (was.comAutoEq && was.autoEq != now.autoEq)
        || (was.comPunch && was.punch != now.punch))
        what.add ("master");

    if (was.comPad && (was.padKey != now.padKey || moved (was.padGain, now.padGain, 1.0e-3f)
                       || moved (was.padCutoff, now.padCutoff, 1.0e-3f)))
        what.add ("pad");

    // The rest of the page: each setting read the same way as when the scene went on air. Readings of another
    // shape come from another engine, which holds nothing of the scene's page.
    const auto& a = was.pagina;
    const auto& b = now.pagina;

    if (a.values.size() != b.values.size() || a.texts.size() != b.texts.size())
    {
        what.addIfNotAlreadyThere ("motor");
        return what;
    }

    const auto at = [&engine, &what] (bool text, int i)
    {
        const auto place = engine.pageSettingPlace (text, i);
        what.addIfNotAlreadyThere (place.isNotEmpty() ? place : juce::String ("motor"));
    };

    for (size_t i = 0; i < a.values.size(); ++i)
        if (moved (a.values[i], b.values[i], 1.0e-5f))
            at (false, (int) i);

    for (int i = 0; i < a.texts.size(); ++i)
        if (a.texts[i] != b.texts[i])
            at (true, i);

    return what;
}

void LiveScenes::conferirPalcoSobreACena()
{
    // Only a scene on air as this run put it there, with the engine holding its application; a recall on its way
    // (its retries, its glide) is no change of the player's.
    if (encerrando || gravacaoDoSetupSuprimida() || ! retratoNoAr.has_value() || retratoNoAr->aplicacao != noAr.aplicacao
        || noAr.aplicacao.isEmpty() || aplicacaoDoSetup != noAr.aplicacao || ! juce::isPositiveAndBelow (cenaAtiva, numCenas)
        || ! cenas[(size_t) cenaAtiva].filled || cenaComAjustesMantidos() >= 0)
        return;

    auto* engine = host.sceneEngine();

    if (engine == nullptr)
        return;

    auto now = retratarPalco (*engine, cenas[(size_t) cenaAtiva]);

    // A value the engine set itself since the last look (with a sound that arrived late) is the scene's as it sounds.
    recolherEscritasProprias (*engine);

    for (const int i : std::exchange (escritasPropriasParaConferir, {}))
        if (juce::isPositiveAndBelow (i, (int) juce::jmin (retratoNoAr->pagina.values.size(), now.pagina.values.size())))
            retratoNoAr->pagina.values[(size_t) i] = now.pagina.values[(size_t) i];

    auto what = mudancaSobreACena (*engine, *retratoNoAr, now);

    if (what.isEmpty())
        conferirPluginsSobreACena (*engine, what);

    if (what.isEmpty())
        return;

    marcarAjustesSobreACena ("ajustes por cima (" + what.joinIntoString (", ") + ")");
    host.painelAtualizar (cenas, cenaAtiva);
}

void LiveScenes::padRecusouTom (int recusado, int agora)
{
    if (retratoNoAr.has_value() && retratoNoAr->comPad && retratoNoAr->padKey == recusado)
        retratoNoAr->padKey = agora;
}

void LiveScenes::agendarConferenciaDoPalco()
{
    if (conferenciaAgendada || encerrando)
        return;

    conferenciaAgendada = true;
    host.agendar (0, [weak = weakSelf(), this]
    {
        if (weak.lock() == nullptr)
            return;

        conferenciaAgendada = false;
        conferirPalcoSobreACena();
    });
}

void LiveScenes::manterSetupRestaurado (int index)
{
    cenaPendenteDoStartup = -1;
    cenaAtiva = index;
    aplicacaoDoSetup = noAr.aplicacao;
    aplicacaoComAjustesMantidos = noAr.aplicacao;

    const auto n = juce::String (index + 1);
    host.painelAtualizar (cenas, cenaAtiva);
    host.painelSelecionarCenaAtiva (index);
    host.painelAvisar ("CENA " + n + onAirUtf8 (" NO AR • AJUSTES MANTIDOS"));
    onAirLog ("LIVE: cena " + n + " continua no ar com os ajustes feitos depois dela; setup restaurado como estava, "
              "nada foi descartado");
}

//==============================================================================
void LiveScenes::agendarReconciliacaoDoStartup()
{
    if (cenaPendenteDoStartup >= 0)
        host.agendar (0, [weak = weakSelf(), this] { if (weak.lock() != nullptr) reconciliarCenaAtivaNoStartup (0); });
}

void LiveScenes::reconciliarCenaAtivaNoStartup (int tentativa)
{
    if (encerrando || ! juce::isPositiveAndBelow (cenaPendenteDoStartup, numCenas))
        return;

    const int s = cenaPendenteDoStartup;
    const bool legacy = cenas[(size_t) s].filled && ! BelvarionLive::idDeEstadoDoMotorValido (cenas[(size_t) s].idDeEstadoDoMotor);
    auto* engine = host.sceneEngine();

    // A setup saved after this scene was applied, and changed since, is what the player left playing: the scene
    // stays on air over it instead of being applied again.
    if (setupRestauradoMudouDepoisDaCena())
    {
        manterSetupRestaurado (s);
        return;
    }

    const auto tryAgain = [this, s, tentativa]
    {
        host.agendar (startupRetryMs, [weak = weakSelf(), this, s, tentativa]
        {
            if (weak.lock() != nullptr && ! encerrando && cenaPendenteDoStartup == s)
                reconciliarCenaAtivaNoStartup (tentativa + 1);
        });
    };

    const bool ready = engine != nullptr && ! engine->isBusyLoading() && ! (legacy && engine->restoreLoadInFlight());

    if (! ready)
    {
        if (tentativa <= startupMaxRetries)
        {
            tryAgain();
            return;
        }

        cenaPendenteDoStartup = -1;
        host.painelAtualizar (cenas, cenaAtiva);
        host.painelAvisar ("MOTOR AINDA INICIANDO");
        onAirLog ("LIVE: cena ativa do startup nao reconciliada; motor/catalogo indisponivel");
        return;
    }

    cenaPendenteDoStartup = -1;
    const auto r = aplicarCena (s, 0, false);

    if (legacy && r == Resultado::Carregando && tentativa <= startupMaxRetries)
    {
        cenaPendenteDoStartup = s;
        tryAgain();
        return;
    }

    if (legacy && r == Resultado::Ok)
    {
        if (auto* e = host.sceneEngine(); e == nullptr || ! assegurarPaginaDaCenaAtiva (*e))
        {
            cenaAtiva = -1;
            host.painelAtualizar (cenas, -1);
            host.painelAvisar (onAirUtf8 ("NÃO GRAVOU NO DISCO"));
        }
        else
        {
            host.painelAtualizar (cenas, cenaAtiva);
        }

        return;
    }

    if (r == Resultado::Carregando && ! legacy)
        return;

    host.painelAtualizar (cenas, cenaAtiva);

    if (r != Resultado::Ok && r != Resultado::Vazia)
        host.painelAvisar (BelvarionLive::avisoDoResultado (r, s));
}

} // namespace belvarion::scenes
