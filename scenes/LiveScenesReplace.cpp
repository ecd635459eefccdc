// The whole bank replaced at once: an earlier point of the scene history put back, and an imported service session
// taking the place of the bank, the setlist and the scene on air.

#include "scenes/LiveScenes.h"

#include <algorithm>

namespace belvarion::scenes
{

using BelvarionLive::Cena;
using BelvarionLive::numCenas;

namespace
{
    void replaceLog (const juce::String& line) { juce::Logger::writeToLog (line); }
}

bool LiveScenes::substituirBanco (const BelvarionLive::Banco& novas, const BelvarionLive::Setlist& novaSetlist)
{
    const auto oldBank = cenas;
    const auto oldSetlist = setlist;
    const int oldActive = cenaAtiva, oldPrepared = cenaVaziaPreparada;
    const auto oldOnAir = noAr;

    cenas = novas;
    setlist = BelvarionLive::setlistValida (novaSetlist);

    if (juce::isPositiveAndBelow (cenaAtiva, numCenas) && ! cenas[(size_t) cenaAtiva].filled)
    {
        cenaAtiva = -1;
        noAr = {};
    }

    if (juce::isPositiveAndBelow (cenaVaziaPreparada, numCenas) && cenas[(size_t) cenaVaziaPreparada].filled)
        cenaVaziaPreparada = -1;

    if (! salvarCenas())
    {
        cenas = oldBank;
        setlist = oldSetlist;
        cenaAtiva = oldActive;
        cenaVaziaPreparada = oldPrepared;
        noAr = oldOnAir;
        return false;
    }

    for (const auto& c : oldBank)
        paginasDeCena.removerSeOrfa (c.idDeEstadoDoMotor, cenas);

    // The scene on air that now holds another recording of itself: the stage still plays the one it was on air with,
    // and a press on the scene brings the recording it holds now.
    if (juce::isPositiveAndBelow (cenaAtiva, numCenas) && cenaAtiva == oldActive && cenaComAjustesMantidos() < 0
        && noAr.aplicacao.isNotEmpty()
        && (cenas[(size_t) cenaAtiva].savedAt != oldBank[(size_t) cenaAtiva].savedAt
            || ! cenas[(size_t) cenaAtiva].idDeEstadoDoMotor.equalsIgnoreCase (oldBank[(size_t) cenaAtiva].idDeEstadoDoMotor)))
        marcarAjustesSobreACena ("o som de outra gravacao dela por cima");

    host.painelAtualizar (cenas, cenaAtiva);
    host.repintarCabecalho();
    return true;
}

bool LiveScenes::arquivoDanificadoJaGuardado() const
{
    if (! gravacaoDeCenasBloqueada || copiaDoArquivoIlegivel.isEmpty()
        || ! scenesFile.getSiblingFile (copiaDoArquivoIlegivel).existsAsFile())
        return false;

    std::unique_ptr<juce::XmlElement> doc;
    return lerDocumentoDeCenas (scenesFile, doc) != EstadoDoArquivoDeCenas::legivel;
}

bool LiveScenes::importarSessao (const BelvarionLive::Banco& novas, const BelvarionLive::Setlist& novaSetlist,
                                 int ativa, const CenaNoAr& noArDaSessao)
{
    const bool overDamaged = gravacaoDeCenasBloqueada && arquivoDanificadoJaGuardado();

    if (gravacaoDeCenasBloqueada && ! overDamaged)
        return salvarCenas();   // refused, with its log line

    if (overDamaged)
    {
        gravacaoDeCenasBloqueada = false;
        replaceLog ("LIVE: arquivo de cenas danificado (copia em " + copiaDoArquivoIlegivel + ") substituido pela sessao importada");
    }

    const auto oldBank = cenas;
    const auto oldSetlist = setlist;
    const int oldActive = cenaAtiva, oldPrepared = cenaVaziaPreparada, oldPending = cenaPendenteDoStartup;
    const auto oldOnAir = noAr;
    const int g = iniciarNovoPedido();

    cenas = novas;
    setlist = BelvarionLive::setlistValida (novaSetlist);
    const bool activeFilled = juce::isPositiveAndBelow (ativa, numCenas) && cenas[(size_t) ativa].filled;
    cenaAtiva = activeFilled ? ativa : -1;
    noAr = activeFilled ? noArDaSessao : CenaNoAr();
    cenaVaziaPreparada = -1;

    if (! salvarCenas())
    {
        cenas = oldBank;
        setlist = oldSetlist;
        cenaAtiva = oldActive;
        cenaVaziaPreparada = oldPrepared;
        cenaPendenteDoStartup = oldPending;
        noAr = oldOnAir;
        gravacaoDeCenasBloqueada = overDamaged;
        agendarFimDaSupressaoDeGravacaoDaCena (g);
        return false;
    }

    // As at a start: the scene waits until the engine holds the imported setup.
    cenaPendenteDoStartup = cenaAtiva;
    cenaAtiva = -1;
    aplicacaoDoSetup.clear();
    marcaDoSetupRestaurado.clear();
    agendarFimDaSupressaoDeGravacaoDaCena (g);
    host.painelSemAlvo();
    host.painelAtualizar (cenas, cenaAtiva);
    host.repintarCabecalho();
    replaceLog ("LIVE: sessao importada; " + juce::String (std::count_if (cenas.begin(), cenas.end(), [] (const Cena& c) { return c.filled; }))
              + " cena(s) gravada(s)");
    return true;
}

} // namespace belvarion::scenes
