#pragma once

// A service session's import as one transaction over the three places it replaces: the chain in the settings file,
// the scenes file and the scene pages. A player's machine may die at any instant of it; the next start must find
// all of the previous session or all of the imported one, and say which.
//
// The import goes in this order:
//   1. a copy of what it replaces (the scenes file, the pages the current scenes name, the chain) is made in a
//      hidden folder of "session-backups" and renamed to its final name once it is complete;
//   2. the journal "session-import.journal" (beside the settings file) is written "pendente": it names the copy,
//      what existed before, the pages the previous and the imported scenes name and the pages the import adds;
//   3. the imported pages, then the chain, then the scenes file are written;
//   4. the journal becomes "gravada": from here on the imported session stands;
//   5. the pages only the previous scenes named go, then the journal.
// A start that finds the journal "pendente" puts the copy back and removes the added pages; one that finds it
// "gravada" finishes step 5. Either way it leaves the journal "desfeita" or "concluida" until the player has been
// told, so that a start that dies before its notice shows tells it again. Every file of the journal and of the
// copy is written through a temporary file that is flushed and renamed over its target, and every step can be done
// again after a kill, so a start killed during its own recovery is recovered by the next one.
//
// Message thread only.

#include "app/BootRecovery.h"
#include "app/ServiceSessionFile.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

namespace belvarion::servicesession
{

/** The files an import writes, all beside the settings file. */
struct LugaresDaImportacao
{
    juce::File configuracoes;   // "Belvarion.settings" (its "chain" value)
    juce::File cenas;           // "live-scenes.xml"
    juce::File paginas;         // "live-scene-pages"
    juce::File copias;          // "session-backups"
    juce::File diario;          // "session-import.journal"

    static LugaresDaImportacao aoLadoDe (const juce::File& settingsFile);
};

/** The journal's phases, as written in its "phase" attribute. */
enum class FaseDaImportacao
{
    pendente,   // "pendente": files are being replaced; a start puts the copy back
    gravada,    // "gravada": every file of the session is written; a start finishes the import
    desfeita,   // "desfeita": a start put the copy back and still owes the player its notice
    concluida   // "concluida": a start finished the import and still owes the player its notice
};

/** What the journal records. */
struct DiarioDaImportacao
{
    FaseDaImportacao fase = FaseDaImportacao::pendente;
    /** The imported file's name, for the notice only (never opened). */
    juce::String sessao;
    /** The copy's folder name inside "session-backups". */
    juce::String copia;
    bool cenasExistiam = false, cadeiaExistia = false;
    /** Pages (lower-case ids) the previous scenes name, the imported scenes name, and the import created. */
    juce::StringArray antigas, novas, acrescentadas;
};

enum class LeituraDoDiario
{
    ausente,
    legivel,
    /** Damaged, too large, not a plain file or written by a newer version: left as it is. */
    ilegivel
};

constexpr int versaoDoDiario = 1;
constexpr juce::int64 maxBytesDoDiario = 64 * 1024;

LeituraDoDiario lerDiario (const juce::File& file, DiarioDaImportacao& diario);
bool gravarDiario (const juce::File& file, const DiarioDaImportacao& diario);

/** Whether a name is one the import gives its copies ("antes-da-importacao-<stamp>[-<n>]"). */
bool nomeDeCopiaValido (const juce::String& name);
/** The hidden folder a copy is made in before it takes its name: "." + name + ".parcial". */
juce::String nomeDeCopiaIncompleta (const juce::String& nome);

/** Steps of the import and of the recovery, for the log and the self-test's stop ("copia", "diario-pendente",
    "paginas", "cadeia", "cenas", "diario-gravado", "paginas-antigas", "concluida"). Null by default. */
using SondaDaImportacao = void (*) (const char* passo);
void definirSondaDaImportacao (SondaDaImportacao sonda) noexcept;

//==============================================================================
/** What an import did: `erro` is empty when the session is in place; `copia` is the copy's folder once it was made. */
struct ResultadoDaImportacao
{
    juce::String erro;
    juce::File copia;

    bool ok() const noexcept { return erro.isEmpty(); }
};

/** Replaces the chain, the scenes and the pages with a checked session's. `cenasAtuais` is the bank on air (its
    pages are copied and, once the import stands, those only it named go); `gravarCenas` writes the imported scenes
    file (and takes them in memory), false when it could not; `gravarConfiguracoes` saves the settings store (the
    owner's save, which tells the player why it could not; the settings file's one writer when none is given). A
    failure puts back what was already replaced and says why in Portuguese. */
ResultadoDaImportacao importarArquivosDaSessao (juce::PropertiesFile& settings, const LugaresDaImportacao& lugares,
                                                const juce::String& nomeDaSessao, const BelvarionLive::Banco& cenasAtuais,
                                                const Sessao& sessao, const std::function<bool()>& gravarCenas,
                                                const std::function<bool()>& gravarConfiguracoes = {});

//==============================================================================
/** What a start found of an import that did not end. */
struct RecuperacaoDaImportacao
{
    enum class Resultado
    {
        nenhuma,    // no journal
        desfeita,   // the previous session is back
        concluida,  // the imported session stands
        falhou      // neither could be reached now; the journal stays for the next start
    };

    Resultado resultado = Resultado::nenhuma;
    juce::String sessao;
    /** The copy the journal names; for a journal that could not be read, the folder of the copies. */
    juce::File copia;
    juce::File diario;
};

/** Start-up, before the scenes and the chain are read: completes or undoes an import a kill interrupted. The
    settings store is the one the program then uses (its "chain" is set in it and saved with `gravarConfiguracoes`,
    as by the import). */
RecuperacaoDaImportacao recuperarImportacaoInterrompida (juce::PropertiesFile& settings, const LugaresDaImportacao& lugares,
                                                         const std::function<bool()>& gravarConfiguracoes = {});

/** The notice for a recovery; empty title for none. */
RecoveryNotice avisoDaImportacaoRecuperada (const RecuperacaoDaImportacao& recuperacao);

/** Once its notice was shown: removes a journal left "desfeita" or "concluida". */
void esquecerImportacaoRecuperada (const LugaresDaImportacao& lugares);

} // namespace belvarion::servicesession
