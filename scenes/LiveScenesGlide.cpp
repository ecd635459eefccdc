// The glide of a recall: the continuous values (each channel's volume and reverb send, the LIVE volume and reverb
// return, the pad's levels and the master) move from where they stood to the scene's over its transition, one frame
// every 16 ms, and a value another hand changes meanwhile stays where that hand put it.

#include "scenes/LiveScenes.h"

#include <cmath>
#include <limits>

namespace belvarion::scenes
{

using BelvarionLive::Cena;
using BelvarionLive::numCamadas;

namespace
{
    juce::String glideParam (const char* name, int layer) { return juce::String (name) + juce::String (layer); }
    void glideLog (const juce::String& line) { juce::Logger::writeToLog (line); }

    constexpr int glideFrameMs = 16;
}

void LiveScenes::capturarInicioDaTransicao (SceneEngine& engine, int generation)
{
    EstadoContinuoAntesDaCena s;

    for (int l = 0; l < numCamadas; ++l)
    {
        const auto vol = glideParam ("vol", l), rvb = glideParam ("rvb", l);
        s.vol[(size_t) l] = engine.hasParameter (vol) ? engine.normalised (vol) : 0.0f;
        s.send[(size_t) l] = engine.hasParameter (rvb) ? engine.value (rvb) : 0.0f;
    }

    s.gain = engine.hasParameter ("gain") ? engine.value ("gain") : 1.0f;
    s.rvbreturn = engine.hasParameter ("rvbreturn") ? engine.value ("rvbreturn") : 0.72f;

    if (auto* master = host.sceneMaster())
        s.masterDb = master->db();

    if (auto* pad = host.scenePad())
    {
        s.padGain = pad->volume();
        s.padCutoff = pad->cutoff();
    }

    s.valido = true;
    s.geracao = generation;
    estadoAntesDaCena = s;
}

bool LiveScenes::iniciarTransicaoDaCena (const Cena& cena, int g)
{
    if (! estadoAntesDaCena.valido || estadoAntesDaCena.geracao != g)
        return false;

    // A transition that is not a finite number never glides (it would never end and hold the autosave off).
    const double seconds = std::isfinite (cena.transition) ? juce::jlimit (0.0, 15.0, cena.transition) : 0.0;

    if (seconds < 0.04)
        return false;

    framesDaUltimaTransicao = 0;

    auto glide = std::make_shared<TransicaoEmCurso>();
    glide->inicio = estadoAntesDaCena;
    glide->cena = cena;
    glide->geracao = g;
    glide->inicioMs = host.agoraMs();
    glide->duracaoMs = seconds * 1000.0;
    glide->escrito.fill (std::numeric_limits<float>::quiet_NaN());
    transicaoAtual = glide;

    escreverFrameDaTransicao (glide->inicio, glide->cena, 0.0, glide.get());
    continuarTransicaoDaCena (glide);
    return true;
}

namespace
{
    /** Where value `v` of a glide lies, in the log's words. */
    juce::String lugarDoValorDaTransicao (int v)
    {
        if (v < 2 * numCamadas)
            return "canal " + juce::String (v % numCamadas + 1);

        return v < 2 * numCamadas + 2 ? "volume geral ou retorno do reverb" : v < 2 * numCamadas + 4 ? "pad" : "master";
    }
}

void LiveScenes::continuarTransicaoDaCena (std::shared_ptr<TransicaoEmCurso> glide)
{
    if (glide == nullptr || geracaoDeCena != glide->geracao)
        return;

    const double progress = juce::jlimit (0.0, 1.0, (host.agoraMs() - glide->inicioMs) / glide->duracaoMs);
    escreverFrameDaTransicao (glide->inicio, glide->cena, progress, glide.get());
    ++framesDaUltimaTransicao;

    if (progress >= 1.0)
    {
        host.limparPickups();
        host.atualizarPainelDoPad();
        agendarFimDaSupressaoDeGravacaoDaCena (glide->geracao);

        juce::StringArray left;

        for (int v = 0; v < numValoresDaTransicao; ++v)
            if (glide->solto[(size_t) v])
                left.addIfNotAlreadyThere (lugarDoValorDaTransicao (v));

        if (left.isEmpty())
            return;

        glideLog ("LIVE: transicao da cena " + juce::String (cenaAtiva + 1) + " concluida; ficou como foi mudado por cima: "
                  + left.joinIntoString (", "));

        // What the glide gave way to is a change of the player's (or of a tool's): saved as any, and looked at over
        // the scene on air, once the recall's hold on the setup save has ended.
        host.agendar (0, [weak = weakSelf(), this, g = glide->geracao]
        {
            if (weak.lock() == nullptr || geracaoDeCena != g || gravacaoDoSetupSuprimida())
                return;

            host.agendarGravacaoDoSetup();
            agendarConferenciaDoPalco();
        });
        return;
    }

    host.agendar (glideFrameMs, [weak = weakSelf(), this, glide]
    {
        if (weak.lock() != nullptr)
            continuarTransicaoDaCena (glide);
    });
}

void LiveScenes::soltarDaTransicao (const juce::String& id)
{
    auto glide = transicaoAtual.lock();

    if (glide == nullptr || glide->geracao != geracaoDeCena)
        return;

    int v = -1;

    if (id == "gain")
        v = 2 * numCamadas;
    else if (id == "rvbreturn")
        v = 2 * numCamadas + 1;
    else if (id == "padVolume")
        v = 2 * numCamadas + 2;
    else if (id == "padCutoff")
        v = 2 * numCamadas + 3;
    else if (id == "masterdb")
        v = 2 * numCamadas + 4;
    else
        for (int l = 0; l < numCamadas && v < 0; ++l)
            v = id == glideParam ("vol", l) ? l : id == glideParam ("rvb", l) ? numCamadas + l : -1;

    if (v >= 0)
        glide->solto[(size_t) v] = true;
}

void LiveScenes::aplicarFrameDaTransicao (const EstadoContinuoAntesDaCena& start, const Cena& cena, double progress)
{
    escreverFrameDaTransicao (start, cena, progress, nullptr);
}

void LiveScenes::escreverFrameDaTransicao (const EstadoContinuoAntesDaCena& start, const Cena& cena, double progress,
                                          TransicaoEmCurso* glide)
{
    const double p = juce::jlimit (0.0, 1.0, std::isfinite (progress) ? progress : 1.0);
    const float s = (float) (p * p * (3.0 - 2.0 * p));
    // The last frame lands on the scene's own values, bit for bit, as a recall without a glide does.
    const auto glided = [s] (float a, float b) { return s >= 1.0f ? b : a + (b - a) * s; };

    auto* engine = host.sceneEngine();

    if (engine == nullptr)
        return;

    // What the engine set itself since the last frame (a sound landing with its own volume and reverb send) is no
    // other hand's: the glide goes on from there.
    juce::Array<int> own;

    if (glide != nullptr)
    {
        recolherEscritasProprias (*engine);
        own.swapWith (escritasPropriasParaTransicao);
    }

    // Writes value `v` through `set` unless it gave way: it did when it no longer reads what the last frame left
    // (finer than any control moves it: the parameters' own rounding is no change), or someone took it up. `setting`
    // names the engine's parameter behind the value (-1: none).
    const auto write = [glide, &own] (int v, auto&& read, auto&& set, int setting = -1)
    {
        if (glide == nullptr)
        {
            set();
            return;
        }

        auto& last = glide->escrito[(size_t) v];
        auto& left = glide->solto[(size_t) v];
        const bool engineOwn = setting >= 0 && own.contains (setting);
        left = left || (! engineOwn && std::isfinite (last) && std::abs (read() - last) > 1.0e-5f);

        if (left)
            return;

        set();
        last = read();
    };

    for (int l = 0; l < numCamadas; ++l)
    {
        const auto& row = cena.camadas[(size_t) l];
        const auto vol = glideParam ("vol", l), rvb = glideParam ("rvb", l);
        write (l, [&] { return engine->normalised (vol); },
               [&] { engine->setNormalised (vol, juce::jlimit (0.0f, 1.0f, glided (start.vol[(size_t) l], row.vol))); },
               glide != nullptr ? engine->settingIndex (vol) : -1);
        write (numCamadas + l, [&] { return engine->value (rvb); },
               [&] { engine->setValue (rvb, glided (start.send[(size_t) l], row.send)); },
               glide != nullptr ? engine->settingIndex (rvb) : -1);
    }

    if (cena.temLive)
    {
        write (2 * numCamadas, [&] { return engine->value ("gain"); },
               [&] { engine->setValue ("gain", glided (start.gain, cena.liveGain)); });
        write (2 * numCamadas + 1, [&] { return engine->value ("rvbreturn"); },
               [&] { engine->setValue ("rvbreturn", glided (start.rvbreturn, cena.liveRvbReturn)); });
    }

    if (auto* pad = host.scenePad())
    {
        write (2 * numCamadas + 2, [pad] { return pad->volume(); },
               [&] { pad->setVolume (juce::jlimit (0.0f, 1.5f, glided (start.padGain, cena.padGain))); });
        write (2 * numCamadas + 3, [pad] { return pad->cutoff(); },
               [&] { pad->setCutoff (juce::jlimit (0.0f, 1.0f, glided (start.padCutoff, cena.padCutoff))); });
    }

    if (auto* master = host.sceneMaster(); master != nullptr && cena.temMaster)
    {
        const float db = glided (start.masterDb, cena.masterDb);

        if (std::isfinite (db))
        {
            const float clamped = juce::jlimit (-60.0f, 10.0f, db);
            write (2 * numCamadas + 4, [master] { return master->db(); }, [&]
            {
                master->setDb (clamped);
                host.mostrarMasterNoFader (clamped);
            });
        }
    }
}

} // namespace belvarion::scenes
