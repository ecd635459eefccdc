#pragma once

// What the service session's export and import leave behind when they are cut short, and the copies the import
// keeps, cleaned without ever touching a file of the player's:
// - "session-backups": the hidden folders of copies that were never completed, temporaries inside the copies, and
//   every copy but the newest `copiasDeSessaoGuardadas` (never the one a journal still names);
// - an export's temporary beside the player's file: it has a hidden name no player gives a file
//   (".belvarion-exportacao-<32 hex digits>"); the one an earlier version wrote ("<name>.solmeaset_temp<hex>.xml")
//   is removed only when it carries the exact start of a session this program writes and not its end (a write cut
//   short), since a whole session by that name may as well be the player's; the export cleans its target's folder
//   before it writes, and a start cleans the folders of the last exports (their record lives in the settings);
// - scene pages that no scene names (an import, or a capture, that a kill cut short).
//
// Message thread only.

#include "app/ServiceSessionImport.h"

namespace belvarion::servicesession
{

/** How many copies "session-backups" keeps: the newest ones. */
constexpr int copiasDeSessaoGuardadas = 10;

/** Removes the half-made copies and the temporaries inside the copies, then every copy past the newest
    `copiasDeSessaoGuardadas` except `protegida` (a folder name); only what was last modified before `olderThan`.
    Logs one line when it removed something; returns how many entries went. */
int limparCopiasDeSessao (const juce::File& copias, const juce::String& protegida, juce::Time olderThan);

/** A free name for an export's temporary in the target's folder: ".belvarion-exportacao-<32 hex digits>". */
juce::File novoTemporarioDeExportacao (const juce::File& alvo);

/** Writes the text over `alvo` through a new temporary of `novoTemporarioDeExportacao`: written whole, flushed,
    then moved over it; false with `alvo` untouched and the temporary removed on any failure. */
bool gravarPorTemporarioDeExportacao (const juce::File& alvo, const juce::String& texto);

/** Whether a plain file is an export's temporary of this program: one of the name the export gives them, or the
    framework's temporary name of a ".solmeaset.xml" file (as earlier versions wrote) holding the beginning this
    program writes but not the end of a session. */
bool temporarioDeExportacaoDoPrograma (const juce::File& file);

/** Removes the export temporaries of this program in a folder, last modified before `olderThan`; how many. */
int removerTemporariosDeExportacao (const juce::File& folder, juce::Time olderThan);

/** The settings key of the folders the last exports wrote to (newest first, one absolute path a line). */
inline const char* const chavePastasDeExportacao = "sessionExportFolders";
constexpr int maxPastasDeExportacaoLembradas = 8;

juce::StringArray pastasDeExportacaoLembradas (const juce::PropertySet& settings);
/** Puts the folder first in the record (in memory; the caller saves). */
void lembrarPastaDeExportacao (juce::PropertySet& settings, const juce::File& folder);

/** Removes the page files ("<sha256>.solmeascene") of a folder that no scene of the bank names, last modified
    before `olderThan`; how many. Only for a bank read whole from its file. */
int removerPaginasOrfas (const juce::File& pasta, const BelvarionLive::Banco& cenas, juce::Time olderThan);

/** Start-up, after an interrupted import was recovered: the copies and the recorded export folders. */
void limparSobrasDaSessaoNaAbertura (const juce::PropertySet& settings, const LugaresDaImportacao& lugares,
                                     juce::Time olderThan);

} // namespace belvarion::servicesession
