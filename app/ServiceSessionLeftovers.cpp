#include "app/ServiceSessionLeftovers.h"
#include "app/StaleTemporaryFiles.h"
#include "files/RegularFiles.h"

#include "midi/MidiMapDurableFiles.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace belvarion::servicesession
{

namespace
{
    /** A directory itself, never one reached through a link. */
    bool pastaDeVerdade (const juce::File& f)
    {
        struct stat st {};
        return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISDIR (st.st_mode);
    }

    bool arquivoDeVerdade (const juce::File& f)
    {
        return BelvarionMidiMapping::pathKindOf (f) == BelvarionMidiMapping::PathKind::regularFile;
    }

    void contar (const juce::File& folder, const juce::StringArray& removed, const char* what)
    {
        if (! removed.isEmpty())
            juce::Logger::writeToLog ("LIMPEZA: " + juce::String (removed.size()) + " " + what + " removido(s) em "
                                      + folder.getFullPathName() + ": " + removed.joinIntoString (", "));
    }

    /** The exact start of every session file this program writes, up to its version's value. */
    const juce::String& inicioDaSessao()
    {
        static const juce::String start = []
        {
            juce::XmlElement probe ("SOLMEASET");
            probe.setAttribute ("version", versaoDaSessao);
            return probe.toString().upToLastOccurrenceOf ("version=\"", true, false);
        }();

        return start;
    }

    /** The copy's time and number, for the order newest first ("antes-da-importacao-<stamp>[-<n>]"). */
    std::pair<juce::String, int> ordemDaCopia (const juce::String& name)
    {
        const auto rest = name.fromFirstOccurrenceOf ("antes-da-importacao-", false, false);
        const auto stamp = rest.substring (0, 15);
        const auto n = rest.length() > 16 ? rest.substring (16).getIntValue() : 1;
        return { stamp, n };
    }
}

//==============================================================================
int limparCopiasDeSessao (const juce::File& copias, const juce::String& protegida, juce::Time olderThan)
{
    if (! pastaDeVerdade (copias))
        return 0;

    juce::StringArray removed;
    std::vector<juce::File> completas;

    for (const auto& folder : copias.findChildFiles (juce::File::findDirectories, false))
    {
        const auto name = folder.getFileName();

        if (! pastaDeVerdade (folder))
            continue;

        // A copy cut short before it took its name holds nothing a journal may name.
        if (name.startsWithChar ('.') && name.endsWith (".parcial")
            && nomeDeCopiaValido (name.substring (1, name.length() - 8)))
        {
            if (folder.getLastModificationTime() < olderThan && folder.deleteRecursively())
                removed.add (name);

            continue;
        }

        if (! nomeDeCopiaValido (name))
            continue;

        completas.push_back (folder);

        OwnFileNames own;
        own.names = { "live-scenes.xml", "chain.xml" };
        belvarionRemoveStaleTemporaryFiles (folder, own, olderThan);
        OwnFileNames pages;
        pages.suffixes = { ".solmeascene" };
        belvarionRemoveStaleTemporaryFiles (folder.getChildFile ("live-scene-pages"), pages, olderThan);
    }

    std::sort (completas.begin(), completas.end(), [] (const juce::File& a, const juce::File& b)
    {
        return ordemDaCopia (a.getFileName()) > ordemDaCopia (b.getFileName());
    });

    for (size_t i = (size_t) copiasDeSessaoGuardadas; i < completas.size(); ++i)
    {
        const auto& folder = completas[i];

        if (folder.getFileName() != protegida && folder.getLastModificationTime() < olderThan && folder.deleteRecursively())
            removed.add (folder.getFileName());
    }

    contar (copias, removed, "copia(s) de sessao antiga(s) ou incompleta(s)");
    return removed.size();
}

//==============================================================================
bool temporarioDeExportacaoDoPrograma (const juce::File& file)
{
    const auto target = belvarionTemporaryFileTarget (file.getFileName());
    const juce::String ending (extensaoDaSessao);

    if (! target.endsWithIgnoreCase (ending) || target.length() <= ending.length() || ! arquivoDeVerdade (file))
        return false;

    const auto& start = inicioDaSessao();
    const auto wanted = (size_t) start.getNumBytesAsUTF8();
    const auto in = belvarion::files::openRegularFile (file);
    juce::HeapBlock<char> head (wanted);

    return in != nullptr && in->read (head.get(), (int) wanted) == (int) wanted
        && std::memcmp (head.get(), start.toRawUTF8(), wanted) == 0;
}

int removerTemporariosDeExportacao (const juce::File& folder, juce::Time olderThan)
{
    if (! pastaDeVerdade (folder))
        return 0;

    return belvarionRemoveOwnLeftovers (folder, "*_temp*", temporarioDeExportacaoDoPrograma, olderThan,
                                        "temporario(s) de exportacao de sessao");
}

//==============================================================================
juce::StringArray pastasDeExportacaoLembradas (const juce::PropertySet& settings)
{
    juce::StringArray folders;

    const auto record = settings.getValue (chavePastasDeExportacao).substring (0, 64 * 1024);

    for (const auto& line : juce::StringArray::fromLines (record))
    {
        const auto path = line.trim();

        if (folders.size() < maxPastasDeExportacaoLembradas && juce::File::isAbsolutePath (path))
            folders.addIfNotAlreadyThere (path);
    }

    return folders;
}

void lembrarPastaDeExportacao (juce::PropertySet& settings, const juce::File& folder)
{
    auto folders = pastasDeExportacaoLembradas (settings);
    folders.removeString (folder.getFullPathName());
    folders.insert (0, folder.getFullPathName());
    folders.removeRange (maxPastasDeExportacaoLembradas, folders.size());
    const auto text = folders.joinIntoString ("\n");

    if (settings.getValue (chavePastasDeExportacao) != text)
        settings.setValue (chavePastasDeExportacao, text);
}

//==============================================================================
int removerPaginasOrfas (const juce::File& pasta, const BelvarionLive::Banco& cenas, juce::Time olderThan)
{
    if (! pastaDeVerdade (pasta))
        return 0;

    return belvarionRemoveOwnLeftovers (pasta, "*.solmeascene", [&cenas] (const juce::File& file)
    {
        const auto id = file.getFileNameWithoutExtension();

        return BelvarionLive::idDeEstadoDoMotorValido (id) && id == id.toLowerCase()
            && std::none_of (cenas.begin(), cenas.end(), [&id] (const BelvarionLive::Cena& c)
                             {
                                 return c.idDeEstadoDoMotor.equalsIgnoreCase (id);
                             });
    }, olderThan, "pagina(s) de cena sem cena");
}

void limparSobrasDaSessaoNaAbertura (const juce::PropertySet& settings, const LugaresDaImportacao& l, juce::Time olderThan)
{
    DiarioDaImportacao d;
    const auto journal = lerDiario (l.diario, d);

    // A journal that cannot be read may name any copy: then none goes.
    if (journal != LeituraDoDiario::ilegivel)
        limparCopiasDeSessao (l.copias, journal == LeituraDoDiario::legivel ? d.copia : juce::String(), olderThan);

    for (const auto& path : pastasDeExportacaoLembradas (settings))
        removerTemporariosDeExportacao (juce::File (path), olderThan);
}

} // namespace belvarion::servicesession
