/*
 * Deletes old leftovers of session exports and imports, and nothing it can't recognise by name
 * and, for some, by content. The start-up function reads the import journal first, because the
 * copy the journal names must survive the thinning of the copies, then visits each folder recorded
 * in the settings. The export side makes the temporaries that the same name rule later finds, so
 * the prefix, the pattern and the wildcard have to change together. Each removal takes a cut-off
 * time, which spares work still being written. The functions share no mutable state; they meet
 * through file names, the journal and one settings value.
 */
#include "app/ServiceSessionLeftovers.h"
#include "app/StaleTemporaryFiles.h"
#include "files/RegularFiles.h"

#include "midi/MidiMapDurableFiles.h"

#include <algorithm>
#include <cstring>
#include <regex>
#include <sys/stat.h>

namespace belvarion::servicesession
{

namespace
{
    /** A directory itself, never one reached through a link. */
    bool pastaDeVerdade (const juce::File& f)
    {
        // lstat describes the entry itself, so a link to a folder fails the test and a recursive
        // delete never starts from a link. A path that is missing or can't be examined also gives
        // false.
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
            // The probe goes through the framework's own XML writer, so the declaration and
            // spacing match a written file byte for byte. The cut is at the last version attribute
            // because the XML declaration carries one too; cutting at the first would leave a
            // start that nearly any XML file has.
            juce::XmlElement probe ("SOLMEASET");
            probe.setAttribute ("version", versaoDaSessao);
            return probe.toString().upToLastOccurrenceOf ("version=\"", true, false);
        }();

        return start;
    }

    /** The start of an export temporary's name: hidden, and nothing a player types. */
    const char* const prefixoDoTemporario = ".belvarion-exportacao-";

    bool nomeDeTemporarioDeExportacao (const juce::String& name)
    {
        // Uuid::toString gives 32 lower-case hex digits without dashes, which is what the pattern
        // demands after the prefix. It is static so that the expression is compiled once.
        static const std::regex pattern (R"(^\.belvarion-exportacao-[0-9a-f]{32}$)");
        return std::regex_match (name.toStdString(), pattern);
    }

    /** Whether the file begins with the exact start of a session this program writes and, when `inteira` asks,
        ends with the end of one (only blank space after it). */
    bool comecoEFimDeSessao (const juce::File& file, bool& inteira)
    {
        inteira = false;
        const auto& start = inicioDaSessao();
        const auto wanted = (size_t) start.getNumBytesAsUTF8();
        const auto in = belvarion::files::openRegularFile (file);

        if (in == nullptr)
            return false;

        juce::HeapBlock<char> head (wanted);

        // A file shorter than the expected start gives a short read and is refused before the
        // comparison.
        if (in->read (head.get(), (int) wanted) != (int) wanted || std::memcmp (head.get(), start.toRawUTF8(), wanted) != 0)
            return false;

        const juce::String end ("</SOLMEASET>");
        const auto size = in->getTotalLength();
        // Only the last 64 bytes are read, or the whole file when it is smaller. The closing tag
        // takes 12 of them, so up to 52 bytes of blank space may follow it.
        const auto tailBytes = (int) juce::jmin ((juce::int64) 64, size);
        juce::MemoryBlock tail;

        if (in->setPosition (size - tailBytes) && in->readIntoMemoryBlock (tail, tailBytes) == (size_t) tailBytes)
            inteira = juce::String::fromUTF8 (static_cast<const char*> (tail.getData()), (int) tail.getSize())
                          .trimEnd().endsWith (end);

        return true;
    }

    /** The copy's time and number, for the order newest first ("antes-da-importacao-<stamp>[-<n>]"). */
    std::pair<juce::String, int> ordemDaCopia (const juce::String& name)
    {
        // The stamp is the first 15 characters after the prefix; a hyphen sits at index 15 and the
        // number starts at 16. A rest of 15 characters therefore gets number 1, and one ending in
        // "-3" gets 3.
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
            // The age test spares a copy that an import may still be filling. A folder that could
            // not be deleted is left out of the count.
            if (folder.getLastModificationTime() < olderThan && folder.deleteRecursively())
                removed.add (name);

            continue;
        }

        if (! nomeDeCopiaValido (name))
            continue;

        // Every complete copy enters the list whatever its age, since recent ones also fill the
        // places that are kept.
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
        // Greater-than puts the newest first. Equal stamps are settled by the number as an
        // integer, so "-10" ranks as newer than "-9", which a comparison of names would reverse.
        return ordemDaCopia (a.getFileName()) > ordemDaCopia (b.getFileName());
    });

    // With 12 copies, indices 10 and 11 are candidates. If the one at 11 is protected it is
    // skipped, and 11 copies remain.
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
juce::File novoTemporarioDeExportacao (const juce::File& alvo)
{
    const auto folder = alvo.getParentDirectory();
    juce::File temporario;

    // The name is drawn again until nothing holds it. A link counts as taken whatever it points
    // to, so the export never writes through one.
    do
        temporario = folder.getChildFile (prefixoDoTemporario + juce::Uuid().toString());
    while (belvarion::files::kindOf (temporario) != belvarion::files::FileKind::missing || temporario.isSymbolicLink());

    return temporario;
}

bool gravarPorTemporarioDeExportacao (const juce::File& alvo, const juce::String& texto)
{
    const auto temporario = novoTemporarioDeExportacao (alvo);
    const auto utf8 = texto.toUTF8();
    // sizeInBytes counts the terminating zero, which must not reach the file: "ção" reports 6 and
    // 5 are written.
    const auto size = utf8.sizeInBytes() - 1;
    bool ok = false;

    {
        // Unbuffered: a write that stops short is a failed write, the last one included.
        juce::FileOutputStream out (temporario, 0);
        ok = out.openedOk() && (size == 0 || out.write (utf8.getAddress(), size));

        if (ok)
        {
            // The status is read after the flush, so an error that only shows there still fails
            // the export.
            out.flush();
            ok = out.getStatus().wasOk();
        }
    }

    // The inner block has closed the stream by now. The sync must come before the replacement,
    // otherwise a power cut could leave the target's name on incomplete data; any earlier failure
    // stops the chain before the target is touched.
    ok = ok && BelvarionMidiMapping::syncPreparedMidiMapFile (temporario)
         && BelvarionMidiMapping::replaceDurablyPreparedFile (temporario, alvo);

    if (! ok && arquivoDeVerdade (temporario))
        temporario.deleteFile();

    return ok;
}

bool temporarioDeExportacaoDoPrograma (const juce::File& file)
{
    if (! arquivoDeVerdade (file))
        return false;

    // The hidden name is proof enough, so the content is not read, and even an empty or complete
    // temporary qualifies.
    if (nomeDeTemporarioDeExportacao (file.getFileName()))
        return true;

    // An earlier version's temporary took the framework's name of one, which a player's own file may well carry:
    // only a write cut short (the start this program writes, no end) is its leftover.
    const auto target = belvarionTemporaryFileTarget (file.getFileName());
    const juce::String ending (extensaoDaSessao);

    // The length test refuses a name that is nothing but the extension.
    if (! target.endsWithIgnoreCase (ending) || target.length() <= ending.length())
        return false;

    bool inteira = false;
    return comecoEFimDeSessao (file, inteira) && ! inteira;
}

int removerTemporariosDeExportacao (const juce::File& folder, juce::Time olderThan)
{
    if (! pastaDeVerdade (folder))
        return 0;

    // The first wildcard is broad and can match a player's own files; the predicate makes the real
    // decision, so it must stay strict.
    return belvarionRemoveOwnLeftovers (folder, juce::String ("*_temp*;") + prefixoDoTemporario + "*",
                                        temporarioDeExportacaoDoPrograma, olderThan,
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

        // Blank and relative lines are dropped here, and a repeated path does not use up one of
        // the eight places.
        if (folders.size() < maxPastasDeExportacaoLembradas && juce::File::isAbsolutePath (path))
            folders.addIfNotAlreadyThere (path);
    }

    return folders;
}

void lembrarPastaDeExportacao (juce::PropertySet& settings, const juce::File& folder)
{
    auto folders = pastasDeExportacaoLembradas (settings);
    // Removing before inserting moves a known folder to the top instead of listing it twice. A
    // ninth folder pushes out the one at index 8, the oldest.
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

        // Page names must be valid lower-case ids, while scenes are matched ignoring case, so a
        // scene holding an upper-case id still protects its page. With an empty bank every valid
        // page counts as an orphan, which is why a bank that failed to load must not be passed.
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

    // This runs even when the journal is unreadable, because the journal names copies and pages,
    // not export folders.
    for (const auto& path : pastasDeExportacaoLembradas (settings))
        removerTemporariosDeExportacao (juce::File (path), olderThan);
}

} // namespace belvarion::servicesession
