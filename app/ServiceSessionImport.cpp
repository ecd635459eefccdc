/*
 * Replaces the current scenes, sound pages and stored chain with those of a session already read
 * and checked, in such an order that a kill at any step can be settled at the next start. An
 * import first completes a copy of what it replaces, then writes a journal in phase pendente, then
 * the pages, the chain and the scenes, and only then marks gravada and removes old pages. At
 * start, recuperarImportacaoInterrompida reads that journal: pendente is rolled back from the
 * copy, gravada is carried to its end. The settled journal stays until
 * esquecerImportacaoRecuperada removes it, so the notice can be repeated. The journal on disk is
 * the state the two paths share, and its phase must change only after the writes it vouches for.
 */
#include "app/ServiceSessionImport.h"
#include "app/ServiceSessionLeftovers.h"

#include "files/SettingsSave.h"
#include "midi/BoundedXml.h"
#include "midi/MidiMapDurableFiles.h"
#include "midi/MidiMapFiles.h"

#include <regex>

namespace belvarion::servicesession
{

namespace
{
    // The map files' durable writes and bounded reads serve the journal and the copy as they serve the maps.
    namespace durable = BelvarionMidiMapping;

    // Sentences with accents have to pass through here, because juce::String's plain const char*
    // constructor expects ASCII.
    juce::String importUtf8 (const char* text) { return juce::String::fromUTF8 (text); }
    void importLog (const juce::String& line) { juce::Logger::writeToLog (line); }

    const juce::String diarioTag ("BELVARION_SESSION_IMPORT");
    // These bounds apply on reading only: gravarDiario does not check them, so a journal that grew
    // past them would come back as ilegivel and block later imports.
    constexpr durable::BoundedXmlLimits diarioLimits { maxBytesDoDiario, 4, 64, 128, 4096, 4096 };

    /** The chain text a copy holds is read within the bound of the settings file that held it. */
    constexpr juce::int64 maxBytesDaCadeiaCopiada = 64 * 1024 * 1024;

    // One probe for the whole process, set through definirSondaDaImportacao; null, the initial
    // value, turns the step reports off.
    SondaDaImportacao sonda = nullptr;

    // Reports that the named step has just been completed, so a probe that stops the program here
    // leaves the disk exactly as it stands between two steps of the import.
    void passo (const char* nome)
    {
        if (sonda != nullptr)
            sonda (nome);
    }

    // These words are the journal's "phase" values on disk. Renaming one would make journals
    // already written with it unreadable to faseDoNome.
    const char* nomeDaFase (FaseDaImportacao fase)
    {
        switch (fase)
        {
            case FaseDaImportacao::pendente:  return "pendente";
            case FaseDaImportacao::gravada:   return "gravada";
            case FaseDaImportacao::desfeita:  return "desfeita";
            case FaseDaImportacao::concluida: return "concluida";
        }

        // Reached only by a value outside the enumerators; it counts as pendente, the phase that
        // leads to a rollback.
        return "pendente";
    }

    // Looks the name up through nomeDaFase, so both directions share one set of words. A new phase
    // must also join this list, or its journals would read as ilegivel. When nothing matches, fase
    // keeps its value.
    bool faseDoNome (const juce::String& nome, FaseDaImportacao& fase)
    {
        for (auto f : { FaseDaImportacao::pendente, FaseDaImportacao::gravada, FaseDaImportacao::desfeita,
                        FaseDaImportacao::concluida })
        {
            if (nome == nomeDaFase (f))
            {
                fase = f;
                return true;
            }
        }

        return false;
    }

    // Accepts exactly "0" or "1". A missing attribute reads as empty text and is refused like any
    // other value, so a damaged journal cannot pass for "did not exist", which would make the
    // rollback delete the scenes file or the chain.
    bool flagOf (const juce::XmlElement& e, const char* name, bool& out)
    {
        const auto text = e.getStringAttribute (name);

        if (text != "0" && text != "1")
            return false;

        out = text == "1";
        return true;
    }

    /** The pages a bank names, lower case, each once; only recorded scenes when `soGravadas`. */
    juce::StringArray paginasNomeadas (const BelvarionLive::Banco& cenas, bool soGravadas)
    {
        // The ids are lowered before they are compared, so one page named in two spellings is
        // listed once and matches the lower case the journal demands.
        juce::StringArray ids;

        for (const auto& c : cenas)
            if ((c.filled || ! soGravadas) && BelvarionLive::idDeEstadoDoMotorValido (c.idDeEstadoDoMotor))
                ids.addIfNotAlreadyThere (c.idDeEstadoDoMotor.toLowerCase());

        return ids;
    }

    juce::File arquivoDePagina (const juce::File& pasta, const juce::String& id)
    {
        return belvarion::scenes::PaginasDeCena (pasta).arquivo (id);
    }

    /** Removes the page files of `ids` that `manter` does not name; false when one could not be removed. */
    bool removerPaginas (const juce::File& pasta, const juce::StringArray& ids, const juce::StringArray& manter)
    {
        // A failure does not stop the loop; the remaining pages are still tried. A page already
        // gone counts as done, which lets a repeated run succeed.
        bool ok = true;

        for (const auto& id : ids)
        {
            const auto file = arquivoDePagina (pasta, id);

            // The kept list wins over the removal list. With ids {a, b} and manter {b, c}, only a
            // is removed; b stays because the other side still names it.
            if (manter.contains (id) || file == juce::File()
                || durable::pathKindOf (file) == durable::PathKind::nothing)
                continue;

            if (! durable::removeMidiMapFileDurably (file))
            {
                importLog ("SESSAO: pagina nao pode ser removida " + file.getFullPathName());
                ok = false;
            }
        }

        return ok;
    }

    /** The settings saved and brought to stable storage before anything that counts on them is written: through
        the caller's save when it gives one, else the settings file's one writer. */
    bool guardarConfiguracoes (juce::PropertiesFile& settings, const std::function<bool()>& gravar)
    {
        // The caller's save replaces the default one when given; the two never both run. On false
        // nothing is synced, and the callers treat the chain as not stored.
        if (! (gravar ? gravar() : belvarion::settingssave::saveIfNeeded (settings).ok))
            return false;

        if (settings.getFile().existsAsFile())
        {
            // Saving alone may leave the bytes in the system's cache. The file and then its folder
            // entry are synced, so that a later journal phase cannot reach the disk ahead of the
            // settings it relies on.
            durable::syncPreparedMidiMapFile (settings.getFile());
            durable::syncMidiMapParentDirectory (settings.getFile());
        }

        return true;
    }

    // A name is free only when neither the finished folder nor its hidden partial one exists, so a
    // partial folder left by a kill is not filled a second time.
    bool nomeLivre (const juce::File& copias, const juce::String& nome)
    {
        return durable::pathKindOf (copias.getChildFile (nome)) == durable::PathKind::nothing
            && durable::pathKindOf (copias.getChildFile (nomeDeCopiaIncompleta (nome))) == durable::PathKind::nothing;
    }

    /** The copy of what an import replaces: made in a hidden folder, renamed to its final name once whole. The
        final folder, or none. */
    juce::File guardarCopia (const LugaresDaImportacao& l, const juce::String& chainText, const juce::StringArray& paginas)
    {
        if (! l.copias.createDirectory())
            return {};

        const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
        auto nome = "antes-da-importacao-" + stamp;

        // Two imports within the same second get different names: the first keeps the bare stamp,
        // the next gets "-2", then "-3", up to "-999". If that is taken too, the check below gives
        // up and the import stops before replacing anything.
        for (int n = 2; ! nomeLivre (l.copias, nome) && n < 1000; ++n)
            nome = "antes-da-importacao-" + stamp + "-" + juce::String (n);

        if (! nomeLivre (l.copias, nome))
            return {};

        const auto parcial = l.copias.getChildFile (nomeDeCopiaIncompleta (nome));

        if (! parcial.createDirectory())
            return {};

        // Once a copy fails, kept stays false: the later steps are skipped and the partial folder
        // is deleted. Files that do not exist now are no failure, as there is nothing of them to
        // keep.
        bool kept = true;

        if (l.cenas.existsAsFile())
            kept = durable::atomicCopyFile (l.cenas, parcial.getChildFile (l.cenas.getFileName()));

        const auto pastaDePaginas = parcial.getChildFile (l.paginas.getFileName());

        for (const auto& id : paginas)
        {
            const auto page = arquivoDePagina (l.paginas, id);

            if (kept && page.existsAsFile())
                kept = pastaDePaginas.createDirectory()
                       && durable::atomicCopyFile (page, pastaDePaginas.getChildFile (page.getFileName()));
        }

        // With no chain stored, no chain.xml is written; the journal's chainExisted tells the
        // rollback whether to expect one.
        if (kept && chainText.isNotEmpty())
            kept = durable::replaceFileWithTextAtomically (parcial.getChildFile ("chain.xml"), chainText);

        const auto copia = l.copias.getChildFile (nome);

        // The partial folder sits beside its final name, so the rename gives the whole copy its
        // name in one step. A folder with the final name therefore never holds a half-made copy.
        if (kept)
            kept = ::rename (parcial.getFullPathName().toRawUTF8(), copia.getFullPathName().toRawUTF8()) == 0
                   && durable::syncMidiMapParentDirectory (copia);

        if (! kept)
        {
            parcial.deleteRecursively();
            return {};
        }

        return copia;
    }

    // Refuses anything but a regular file before reading, and bounds the size, so a folder or an
    // oversized file in the copy's place counts as unreadable.
    bool lerCopiado (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& bytes)
    {
        return durable::pathKindOf (file) == durable::PathKind::regularFile
            && durable::loadBoundedFileData (file, bytes, maxBytes);
    }

    /** Puts the copy back: the chain, the scenes file (when it may have been replaced) and no page the import added.
        Every step is skipped when its target already holds the copy, so it may run again after a kill. True when the
        previous session is whole again. */
    bool desfazer (juce::PropertiesFile& settings, const std::function<bool()>& gravarConfiguracoes,
                   const LugaresDaImportacao& l, const DiarioDaImportacao& d, bool cenasTalvezGravadas)
    {
        const auto copia = l.copias.getChildFile (d.copia);
        bool ok = true;

        juce::MemoryBlock chainBytes;

        // When a chain existed but its copy cannot be read, the stored chain is left as it is
        // instead of being removed; the scenes and pages are still put back, and the false result
        // keeps the journal.
        if (d.cadeiaExistia && ! lerCopiado (copia.getChildFile ("chain.xml"), maxBytesDaCadeiaCopiada, chainBytes))
        {
            importLog ("SESSAO: copia do setup ilegivel em " + copia.getFullPathName());
            ok = false;
        }
        else
        {
            const auto chainText = chainBytes.toString();

            // Empty text here stands for "no chain before", so the key itself is removed.
            // Otherwise the value is set only when it differs, so a second run after a kill
            // changes nothing.
            if (chainText.isEmpty() ? settings.containsKey ("chain") : settings.getValue ("chain") != chainText)
            {
                if (chainText.isEmpty())
                    settings.removeValue ("chain");
                else
                    settings.setValue ("chain", chainText);
            }

            // Runs even when the value already matches, because only this call makes sure that the
            // text is in the file and not just in memory.
            ok = guardarConfiguracoes (settings, gravarConfiguracoes) && ok;
        }

        if (cenasTalvezGravadas)
        {
            if (d.cenasExistiam)
            {
                juce::MemoryBlock before, now;

                const auto bound = belvarion::scenes::maxBytesDoArquivoDeCenas;

                if (! lerCopiado (copia.getChildFile (l.cenas.getFileName()), bound, before))
                {
                    importLog ("SESSAO: copia das cenas ilegivel em " + copia.getFullPathName());
                    ok = false;
                }
                else if (! (lerCopiado (l.cenas, bound, now) && now == before))
                {
                    // The write stands to the left of ok so that an earlier failure, such as an
                    // unreadable chain copy, does not skip it.
                    ok = durable::replaceFileWithDataAtomically (l.cenas, before) && ok;
                }
            }
            else if (durable::pathKindOf (l.cenas) != durable::PathKind::nothing)
            {
                // There was no scenes file before the import, so one found now came from it and is
                // removed.
                ok = durable::removeMidiMapFileDurably (l.cenas) && ok;
            }
        }

        // Only pages that were absent before the import go. Example: the session carries a and b,
        // and a was already on disk; ADDED holds b alone, so a survives the rollback. Pages are
        // never restored from the copy, which is why the previous ones must stay on disk until the
        // phase is gravada.
        return removerPaginas (l.paginas, d.acrescentadas, d.antigas) && ok;
    }

    /** What stands once the imported session is written: the pages only the previous scenes named go. */
    bool concluir (const LugaresDaImportacao& l, const DiarioDaImportacao& d)
    {
        // Page files already gone are skipped, so this can be repeated after a kill. With antigas
        // {a, b} and novas {b, c}, a goes and b stays.
        return removerPaginas (l.paginas, d.antigas, d.novas);
    }
}

//==============================================================================
LugaresDaImportacao LugaresDaImportacao::aoLadoDe (const juce::File& settingsFile)
{
    // All places sit beside the settings file, so they move with it. The values are matched to the
    // fields by position; the order must follow the struct's declaration.
    return { settingsFile, belvarion::scenes::arquivoDeCenasAoLadoDe (settingsFile),
             belvarion::scenes::pastaDePaginasAoLadoDe (settingsFile), settingsFile.getSiblingFile ("session-backups"),
             settingsFile.getSiblingFile ("session-import.journal") };
}

void definirSondaDaImportacao (SondaDaImportacao s) noexcept { sonda = s; }

bool nomeDeCopiaValido (const juce::String& name)
{
    // The anchored pattern admits no slash and no dot, so a name read from a journal cannot leave
    // the copies folder, and a hidden partial folder cannot pass as a copy. It must keep accepting
    // what guardarCopia builds, including the numbered suffix.
    static const std::regex pattern (R"(^antes-da-importacao-[0-9]{8}-[0-9]{6}(-[0-9]{1,4})?$)");
    return std::regex_match (name.toStdString(), pattern);
}

juce::String nomeDeCopiaIncompleta (const juce::String& nome)
{
    return "." + nome + ".parcial";
}

//==============================================================================
bool gravarDiario (const juce::File& file, const DiarioDaImportacao& d)
{
    juce::XmlElement root (diarioTag);
    root.setAttribute ("version", versaoDoDiario);
    root.setAttribute ("phase", nomeDaFase (d.fase));
    // Shortened to the same 255 characters lerDiario keeps, so an overlong session name does not
    // weigh on the journal's size bound.
    root.setAttribute ("session", d.sessao.substring (0, 255));
    root.setAttribute ("backup", d.copia);
    root.setAttribute ("scenesExisted", d.cenasExistiam ? 1 : 0);
    root.setAttribute ("chainExisted", d.cadeiaExistia ? 1 : 0);

    for (const auto& [tag, ids] : { std::pair<const char*, const juce::StringArray*> { "OLD", &d.antigas },
                                    { "NEW", &d.novas }, { "ADDED", &d.acrescentadas } })
        for (const auto& id : *ids)
            root.createNewChildElement (tag)->setAttribute ("id", id);

    // The replacement is atomic: a kill during a phase change leaves either the journal with the
    // old phase or the one with the new, and both lead a start to a defined action.
    return durable::replaceFileWithTextAtomically (file, root.toString (juce::XmlElement::TextFormat().singleLine()));
}

LeituraDoDiario lerDiario (const juce::File& file, DiarioDaImportacao& d)
{
    // The result is emptied first and filled only at the very end from a separate object, so a
    // journal refused halfway hands the caller no partial lists.
    d = {};

    switch (durable::pathKindOf (file))
    {
        case durable::PathKind::nothing:     return LeituraDoDiario::ausente;
        case durable::PathKind::regularFile: break;
        case durable::PathKind::other:
        case durable::PathKind::error:       return LeituraDoDiario::ilegivel;
    }

    juce::MemoryBlock bytes;

    if (! durable::loadBoundedFileData (file, bytes, maxBytesDoDiario))
        return LeituraDoDiario::ilegivel;

    const auto root = durable::parseBoundedXmlData (bytes, diarioLimits);

    // The version must be a strict integer, since getIntAttribute alone would turn a missing or
    // malformed one into some number.
    if (root == nullptr || ! durable::tagIs (*root, diarioTag) || ! durable::hasStrictIntegerAttribute (*root, "version"))
        return LeituraDoDiario::ilegivel;

    const int version = root->getIntAttribute ("version");
    DiarioDaImportacao r;

    if (version < 1 || version > versaoDoDiario || ! faseDoNome (root->getStringAttribute ("phase"), r.fase)
        || ! flagOf (*root, "scenesExisted", r.cenasExistiam) || ! flagOf (*root, "chainExisted", r.cadeiaExistia))
        return LeituraDoDiario::ilegivel;

    // The copy is named inside "session-backups" only: a journal never leads a start anywhere else.
    r.copia = root->getStringAttribute ("backup");
    // Line breaks and tabs are dropped because this name ends up in log lines and in the player's
    // notice.
    r.sessao = root->getStringAttribute ("session").substring (0, 255).removeCharacters ("\r\n\t");

    if (! nomeDeCopiaValido (r.copia))
        return LeituraDoDiario::ilegivel;

    for (auto* e = root->getFirstChildElement(); e != nullptr; e = e->getNextElement())
    {
        const auto id = e->getStringAttribute ("id");
        auto* list = durable::tagIs (*e, "OLD")     ? &r.antigas
                   : durable::tagIs (*e, "NEW")     ? &r.novas
                   : durable::tagIs (*e, "ADDED")   ? &r.acrescentadas
                                                    : nullptr;

        // The ids become file names and are compared by exact spelling, so upper case is refused
        // rather than lowered. An unknown tag refuses the whole journal, as does one more entry in
        // a list that already holds numCenas ids.
        if (list == nullptr || ! BelvarionLive::idDeEstadoDoMotorValido (id) || id != id.toLowerCase()
            || list->size() >= BelvarionLive::numCenas)
            return LeituraDoDiario::ilegivel;

        list->addIfNotAlreadyThere (id);
    }

    d = r;
    return LeituraDoDiario::legivel;
}

//==============================================================================
ResultadoDaImportacao importarArquivosDaSessao (juce::PropertiesFile& settings, const LugaresDaImportacao& l,
                                                const juce::String& nomeDaSessao, const BelvarionLive::Banco& cenasAtuais,
                                                const Sessao& sessao, const std::function<bool()>& gravarCenas,
                                                const std::function<bool()>& gravarConfiguracoes)
{
    ResultadoDaImportacao r;

    // An earlier import that no start has settled yet keeps its journal: a second one would lose the way back.
    {
        DiarioDaImportacao anterior;
        const auto found = lerDiario (l.diario, anterior);

        // A journal in phase desfeita or concluida does not block: its work is settled, and the
        // new journal simply replaces it.
        if (found == LeituraDoDiario::ilegivel
            || (found == LeituraDoDiario::legivel && (anterior.fase == FaseDaImportacao::pendente
                                                      || anterior.fase == FaseDaImportacao::gravada)))
        {
            r.erro = importUtf8 ("Uma importação de sessão anterior não terminou e ainda não foi conferida. Feche e "
                                 "abra o Belvarion de novo antes de importar outra sessão. Nada foi substituído.");
            return r;
        }
    }

    DiarioDaImportacao d;
    d.sessao = nomeDaSessao;
    // Every scene with a valid id counts here, recorded or not, so each page the current scenes
    // name is copied; for the session's own scenes only the recorded ones count.
    d.antigas = paginasNomeadas (cenasAtuais, false);
    d.novas = paginasNomeadas (sessao.cenas, true);
    d.cenasExistiam = l.cenas.existsAsFile();

    // Must run before the pages are written; afterwards all would be present and a rollback would
    // not know which ones to remove.
    for (const auto& page : sessao.paginas)
        if (durable::pathKindOf (arquivoDePagina (l.paginas, page.id)) == durable::PathKind::nothing)
            d.acrescentadas.addIfNotAlreadyThere (page.id);

    const auto chainText = settings.getValue ("chain");
    d.cadeiaExistia = chainText.isNotEmpty();

    // The copy is finished before the journal names it. A kill between the two leaves an extra
    // copy and nothing replaced, whereas a journal written first could send a start to a copy that
    // does not exist.
    r.copia = guardarCopia (l, chainText, d.antigas);

    if (r.copia == juce::File())
    {
        r.erro = importUtf8 ("Não foi possível guardar uma cópia das cenas e do setup atuais, então nada foi "
                             "substituído. Verifique o espaço livre no disco.");
        return r;
    }

    d.copia = r.copia.getFileName();
    passo ("copia");

    // From this write on, a kill is rolled back at the next start; nothing of the current session
    // may be changed before it.
    if (! gravarDiario (l.diario, d))
    {
        r.erro = importUtf8 ("Não foi possível registrar a importação no disco, então nada foi substituído. Verifique "
                             "o espaço livre no disco.");
        return r;
    }

    passo ("diario-pendente");

    // A failure puts back what was already replaced; the journal goes once that is done, or stays for the next
    // start when it could not be.
    const auto falhar = [&] (const char* texto, bool cenasTalvezGravadas)
    {
        // The journal is removed only when the rollback succeeded. If either fails it stays in
        // phase pendente, and the next start runs the same rollback again.
        if (desfazer (settings, gravarConfiguracoes, l, d, cenasTalvezGravadas) && durable::removeMidiMapFileDurably (l.diario))
        {
            r.erro = importUtf8 (texto) + importUtf8 (" Nada foi substituído.");
        }
        else
        {
            r.erro = importUtf8 (texto)
                     + importUtf8 (" O que já tinha sido trocado não pôde ser desfeito agora; o Belvarion desfaz a "
                                   "importação na próxima abertura, a partir da cópia em ")
                     + r.copia.getFullPathName() + ".";
            importLog ("SESSAO: importacao falhou e nao pode ser desfeita agora; registro mantido em "
                       + l.diario.getFullPathName());
        }

        return r;
    };

    belvarion::scenes::PaginasDeCena paginas (l.paginas);

    // Pages go first because adding them does not disturb the scenes in use, while the new scenes
    // need them in place. The id the store returns must equal the one the session gave, or the
    // scenes would name a page that is not there.
    for (const auto& page : sessao.paginas)
    {
        juce::String id;

        if (! paginas.gravar (page.bytes, id) || id != page.id)
            return falhar ("As páginas de som da sessão não puderam ser gravadas.", false);
    }

    passo ("paginas");
    // This changes only the settings in memory; the chain counts as stored once the call below
    // returns true.
    settings.setValue ("chain", sessao.cadeia.get());

    if (! guardarConfiguracoes (settings, gravarConfiguracoes))
        return falhar ("O setup da sessão não pôde ser gravado.", false);

    passo ("cadeia");

    // A false here is taken to mean that the scenes file still holds the previous scenes, so the
    // rollback is told to leave that file alone.
    if (! gravarCenas())
        return falhar ("As cenas da sessão não puderam ser gravadas.", false);

    passo ("cenas");
    // The point of no return: up to here a start rolls back, from here it finishes. It may be
    // written only after pages, chain and scenes are all stored.
    d.fase = FaseDaImportacao::gravada;

    if (! gravarDiario (l.diario, d))
    {
        // Everything of the session is written; without its mark a start would put the copy back, so the journal
        // goes instead (the pages only the previous scenes named are left to the start's sweep).
        importLog ("SESSAO: registro da importacao nao pode ser fechado; removendo-o");

        if (! durable::removeMidiMapFileDurably (l.diario))
            importLog ("SESSAO: registro da importacao nao pode ser removido; a proxima abertura desfaz a importacao");

        return r;
    }

    passo ("diario-gravado");
    // Waits for the gravada mark because deleting the previous pages makes a rollback impossible.
    concluir (l, d);
    passo ("paginas-antigas");

    // A journal that cannot be removed keeps phase gravada, so the next start repeats the harmless
    // page removal and reports the import as concluded; the import still counts as successful now.
    if (! durable::removeMidiMapFileDurably (l.diario))
        importLog ("SESSAO: registro da importacao concluida nao pode ser removido " + l.diario.getFullPathName());

    passo ("concluida");
    limparCopiasDeSessao (l.copias, d.copia, juce::Time::getCurrentTime() - juce::RelativeTime::seconds (5.0));
    return r;
}

//==============================================================================
RecuperacaoDaImportacao recuperarImportacaoInterrompida (juce::PropertiesFile& settings, const LugaresDaImportacao& l,
                                                         const std::function<bool()>& gravarConfiguracoes)
{
    RecuperacaoDaImportacao r;
    r.diario = l.diario;
    DiarioDaImportacao d;

    switch (lerDiario (l.diario, d))
    {
        case LeituraDoDiario::ausente:
            return r;

        case LeituraDoDiario::ilegivel:
            // An unreadable journal is neither acted on nor deleted, and importarArquivosDaSessao
            // refuses to run while it exists. As no copy name could be read, the notice points to
            // the folder of all copies.
            importLog ("SESSAO: registro de importacao ilegivel ou de uma versao mais nova em " + l.diario.getFullPathName()
                       + "; mantido como esta");
            r.resultado = RecuperacaoDaImportacao::Resultado::falhou;
            r.copia = l.copias;
            return r;

        case LeituraDoDiario::legivel:
            break;
    }

    r.sessao = d.sessao;
    r.copia = l.copias.getChildFile (d.copia);

    switch (d.fase)
    {
        // The work was done at an earlier start whose notice was still owed, so only the result is
        // reported again and no file is touched.
        case FaseDaImportacao::desfeita:
            r.resultado = RecuperacaoDaImportacao::Resultado::desfeita;
            return r;

        case FaseDaImportacao::concluida:
            r.resultado = RecuperacaoDaImportacao::Resultado::concluida;
            return r;

        case FaseDaImportacao::pendente:
            // Passes true because the kill may have come after the scenes were written but before
            // the phase changed. The phase alone cannot tell, so desfazer compares the file with
            // the copy.
            if (! desfazer (settings, gravarConfiguracoes, l, d, true))
            {
                importLog ("SESSAO: importacao interrompida de " + d.sessao + " nao pode ser desfeita; registro mantido");
                r.resultado = RecuperacaoDaImportacao::Resultado::falhou;
                return r;
            }

            d.fase = FaseDaImportacao::desfeita;
            r.resultado = RecuperacaoDaImportacao::Resultado::desfeita;
            importLog ("SESSAO: importacao interrompida de " + d.sessao + " desfeita; copia restaurada de "
                       + r.copia.getFullPathName());
            break;

        case FaseDaImportacao::gravada:
            // A page that cannot be removed is only logged: the session itself is complete, so the
            // phase still moves on to concluida.
            concluir (l, d);
            d.fase = FaseDaImportacao::concluida;
            r.resultado = RecuperacaoDaImportacao::Resultado::concluida;
            importLog ("SESSAO: importacao interrompida de " + d.sessao + " concluida; copia do que foi substituido em "
                       + r.copia.getFullPathName());
            break;
    }

    // Settled, with the notice still owed: a start that dies before it shows says it again. When even that cannot
    // be written, the next start does the same work once more and reaches the same state.
    if (! gravarDiario (l.diario, d))
        importLog ("SESSAO: registro da importacao recuperada nao pode ser atualizado");

    return r;
}

RecoveryNotice avisoDaImportacaoRecuperada (const RecuperacaoDaImportacao& rec)
{
    using R = RecuperacaoDaImportacao::Resultado;
    // An empty name shows as "sem nome", except in the falhou notice, which leaves the name out
    // because an unreadable journal supplies none.
    const auto sessao = "\"" + (rec.sessao.isNotEmpty() ? rec.sessao : importUtf8 ("sem nome")) + "\"";
    const auto pasta = rec.copia.getFullPathName();

    switch (rec.resultado)
    {
        case R::nenhuma:
            return {};

        case R::desfeita:
            return { importUtf8 ("Importação de sessão desfeita"),
                     importUtf8 ("O Belvarion foi fechado no meio da importação da sessão ") + sessao
                         + importUtf8 (". As cenas, as páginas de som e o setup anteriores foram restaurados da cópia "
                                       "guardada em ")
                         + pasta + importUtf8 (". Nada da sessão importada ficou. Importe a sessão de novo, se quiser.") };

        case R::concluida:
            return { importUtf8 ("Importação de sessão concluída"),
                     importUtf8 ("O Belvarion foi fechado no fim da importação da sessão ") + sessao
                         + importUtf8 (". A importação foi concluída: as cenas, as páginas de som e o setup são os da "
                                       "sessão. O que havia antes ficou guardado em ")
                         + pasta + "." };

        case R::falhou:
            return { importUtf8 ("Importação de sessão não conferida"),
                     importUtf8 ("Uma importação de sessão ") + (rec.sessao.isNotEmpty() ? sessao + " " : juce::String())
                         + importUtf8 ("foi interrompida e o Belvarion não conseguiu concluí-la nem desfazê-la agora. "
                                       "Nada foi apagado: as cópias do que havia antes estão em ")
                         + pasta + importUtf8 (". Confira as cenas e o setup; o Belvarion tenta de novo na próxima "
                                               "abertura. Enquanto o registro ")
                         + rec.diario.getFullPathName()
                         + importUtf8 (" existir, nenhuma outra sessão é importada; se a cópia não existir mais, "
                                       "remova esse registro.") };
    }

    return {};
}

void esquecerImportacaoRecuperada (const LugaresDaImportacao& l)
{
    DiarioDaImportacao d;

    // Reads the phase from disk instead of relying on what recovery returned. If recovery could
    // not store its settled phase, the journal still says pendente or gravada and is kept, so the
    // next start does the work again.
    if (lerDiario (l.diario, d) == LeituraDoDiario::legivel
        && (d.fase == FaseDaImportacao::desfeita || d.fase == FaseDaImportacao::concluida)
        && ! durable::removeMidiMapFileDurably (l.diario))
        importLog ("SESSAO: registro da importacao recuperada nao pode ser removido " + l.diario.getFullPathName());
}

} // namespace belvarion::servicesession
