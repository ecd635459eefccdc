/*
 * Writes a live session to one XML document and reads it back on another machine, with its scenes,
 * setlist, instrument chain and sound pages. On export, cadeiaParaExportar strips the states this
 * machine cannot read, and its list goes with the reduced chain into documentoDaSessao, which
 * records it under LEFTOUT; gravarSessao then saves the text. On import, lerSessao checks the file
 * stage by stage and stops at the first failure with a sentence for the player. What could be
 * skipped without refusing the file is gathered in DeFora, which avisoDoQueFicouDeFora turns into
 * a notice. Export and import share porQueOEstadoNaoEntra, so a state that passes on export meets
 * the same test on import.
 */
#include "app/ServiceSessionFile.h"
#include "app/BootRecovery.h"
#include "app/ServiceSessionLeftovers.h"

#include "audio/host/ChainStateXml.h"
#include "engine/state/VedizurProcessor.h"
#include "files/RegularFiles.h"
#include "midi/MidiMapDurableFiles.h"
#include "pads/PadStateXml.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>

namespace belvarion::servicesession
{

namespace
{
    // The literals here hold accented letters, which take two bytes each in UTF-8; juce::String's
    // plain char constructor expects ASCII, so accented text has to pass through here to come out
    // right.
    juce::String sessaoUtf8 (const char* text) { return juce::String::fromUTF8 (text); }

    /** The name of the encoding a file is plainly in when it is not UTF-8 (its byte-order mark, or the zero bytes
        that a "<" in UTF-16 carries); empty otherwise. */
    juce::String codificacaoEmVezDeUtf8 (const juce::MemoryBlock& bytes)
    {
        const auto* b = static_cast<const juce::uint8*> (bytes.getData());
        const auto n = bytes.getSize();
        const auto starts = [b, n] (std::initializer_list<int> head)
        {
            size_t i = 0;

            // A file shorter than the pattern fails on the bounds test before any byte past its
            // end is read, so a one-byte file matches nothing.
            for (const int v : head)
                if (i >= n || b[i++] != (juce::uint8) v)
                    return false;

            return true;
        };

        // UTF-32 has to be tried first: its little-endian mark FF FE 00 00 begins with FF FE, the
        // UTF-16 mark, and would otherwise be reported as UTF-16.
        if (starts ({ 0xff, 0xfe, 0, 0 }) || starts ({ 0, 0, 0xfe, 0xff }))
            return "UTF-32";

        if (starts ({ 0xff, 0xfe }) || starts ({ 0xfe, 0xff }) || starts ({ '<', 0 }) || starts ({ 0, '<' }))
            return "UTF-16";

        return {};
    }

    /** Why a state the engine or a pad would refuse is refused: its reader's limits or damage. */
    juce::String porQueNaoLe (bool feminino)
    {
        // The adjectives agree with the noun the caller puts in front: true for "a página de som",
        // false for "o estado".
        return sessaoUtf8 (feminino ? "é grande demais, aninhada demais ou está danificada"
                                    : "é grande demais, aninhado demais ou está danificado");
    }

    /** Why one state text of a chain would not be read back as the next start reads it, or empty: it must decode,
        and a state the layer engine or a pad will restore must be one its own reader takes (a chain whose states
        cannot be read would start its instruments empty). A hosted plug-in's state is the plug-in's own and only
        has to decode. */
    juce::String porQueOEstadoNaoEntra (const EstadoDeFora& qual, const juce::String& id, const juce::String& text)
    {
        // Receives the decoded bytes only so they can be tested; the caller keeps the text form
        // and the result here is just a sentence or nothing.
        juce::MemoryBlock probe;

        if (qual.parte == EstadoDeFora::Parte::slot)
        {
            if (! belvarion::audiohost::decodeStateText (text, probe))
                return sessaoUtf8 ("O estado do slot ") + juce::String (qual.slot + 1)
                       + sessaoUtf8 (" no setup da sessão está danificado.");

            // An instance number of zero or more marks the layer engine, whose state must also
            // parse. A state that decodes to zero bytes is accepted without parsing, because there
            // is nothing to restore from it.
            if (belvarion::audiohost::layerEngineInstanceOf (id) >= 0 && probe.getSize() > 0
                && VedizurProcessor::readSavedState (probe.getData(), probe.getSize()) == nullptr)
                return sessaoUtf8 ("O estado do slot ") + juce::String (qual.slot + 1)
                       + sessaoUtf8 (" (Solmea Live) no setup da sessão não pode ser lido: ") + porQueNaoLe (false) + ".";

            return {};
        }

        if (! belvarion::audiohost::decodeStateText (text, probe))
            return sessaoUtf8 ("O estado do pad no setup da sessão está danificado.");

        // The two pads share one reader and differ only in the root tag they expect, so a Pad
        // Synth state stored in the place of the continuous pad's does not pass as that one.
        const auto* root = qual.parte == EstadoDeFora::Parte::pad ? belvarion::pads::padStateRoot : belvarion::pads::padSynthStateRoot;

        if (probe.getSize() > 0 && belvarion::pads::readPadStateXml (probe.getData(), (int) probe.getSize(), root) == nullptr)
            return sessaoUtf8 ("O estado do pad no setup da sessão não pode ser lido: ") + porQueNaoLe (false) + ".";

        return {};
    }

    /** Each state text of a chain, in document order (the slots, then the pads), with what it belongs to; stops at
        the first for which `visit` returns false. */
    void paraCadaEstado (const belvarion::audiohost::ChainStateXml& chain,
                         const std::function<bool (const EstadoDeFora&, int child, const juce::String& id, const juce::String& text)>& visit)
    {
        // The position in chain.slots is handed over as `child`, and cadeiaParaExportar uses it to
        // find the element to strip. That holds only while the slots are parsed in the order of
        // the chain's child elements; slot.index is the slot's own number and may differ from it.
        for (size_t i = 0; i < chain.slots.size(); ++i)
        {
            const auto& slot = chain.slots[i];

            if (slot.state.has_value()
                && ! visit ({ EstadoDeFora::Parte::slot, slot.index, belvarion::audiohost::layerEngineInstanceOf (slot.id) >= 0 },
                            (int) i, slot.id, *slot.state))
                return;
        }

        // The pad states are attributes of the chain element itself, not of a child, hence -1 for
        // the child and an empty id.
        if (chain.padState.has_value() && ! visit ({ EstadoDeFora::Parte::pad }, -1, {}, *chain.padState))
            return;

        if (chain.padSynthState.has_value())
            visit ({ EstadoDeFora::Parte::padSynth }, -1, {}, *chain.padSynthState);
    }

    /** Every state of a chain is read back as the next start reads it; the first failure as a sentence, or empty. */
    juce::String checarCadeia (const juce::XmlElement& element)
    {
        const auto chain = belvarion::audiohost::ChainStateXml::fromXml (&element);

        if (! chain.has_value())
            return sessaoUtf8 ("O setup (cadeia de instrumentos) da sessão não pôde ser lido.");

        juce::String problem;
        // The visitor leaves its sentence in `problem` and stops the walk as soon as there is one,
        // so a later good state cannot overwrite the first failure.
        paraCadaEstado (*chain, [&problem] (const EstadoDeFora& qual, int, const juce::String& id, const juce::String& text)
        {
            problem = porQueOEstadoNaoEntra (qual, id, text);
            return problem.isEmpty();
        });

        return problem;
    }

    /** The states the export left out, as LEFTOUT names them; only those the chain indeed does not carry (a mark
        beside a state that is there says nothing), each once. */
    std::vector<EstadoDeFora> estadosDeixadosDeFora (const juce::XmlElement& root, const belvarion::audiohost::ChainStateXml& chain)
    {
        std::vector<EstadoDeFora> estados;
        // The element is written only when something was left out, so its absence is the usual
        // case and gives an empty list.
        auto* leftOut = root.getChildByName ("LEFTOUT");

        if (leftOut == nullptr)
            return estados;

        for (auto* e : leftOut->getChildWithTagNameIterator ("STATE"))
        {
            const auto part = e->getStringAttribute ("part");
            EstadoDeFora qual;

            if (part == "pad" && ! chain.padState.has_value())
                qual.parte = EstadoDeFora::Parte::pad;
            else if (part == "padSynth" && ! chain.padSynthState.has_value())
                qual.parte = EstadoDeFora::Parte::padSynth;
            else if (part == "slot")
            {
                // A missing slot attribute becomes -1 and is dropped by the range test below,
                // which accepts 0 to 3. The slot must also exist in the chain and have no state.
                const int index = e->getIntAttribute ("slot", -1);
                const auto entry = std::find_if (chain.slots.begin(), chain.slots.end(),
                                                 [index] (const auto& slot) { return slot.index == index; });

                if (! juce::isPositiveAndBelow (index, 4) || entry == chain.slots.end() || entry->state.has_value())
                    continue;

                // Whether the slot holds the layer engine is worked out from the id in the chain,
                // not from the "engine" attribute of the mark, so the notice describes what will
                // really be loaded.
                qual = { EstadoDeFora::Parte::slot, index, belvarion::audiohost::layerEngineInstanceOf (entry->id) >= 0 };
            }
            else
            {
                continue;
            }

            if (std::find (estados.begin(), estados.end(), qual) == estados.end())
                estados.push_back (qual);
        }

        return estados;
    }

    /** The setlist of a session, read as the scenes file reads its own except that an entry naming a scene this
        machine does not keep is left out (rather than read as scene 1) and the entries that follow move up; what
        is left past the 64 entries kept is counted too. A position without an entry within the first 64 is scene 1,
        as the scenes file reads it. */
    BelvarionLive::Setlist lerSetlistDaSessao (const juce::XmlElement& scenes, DeFora& deFora)
    {
        BelvarionLive::Setlist setlist;
        // This first reading fills the setlist by the ordinary rules; size, position and entries
        // are then rebuilt below, since the ordinary reading cannot tell an entry of a dropped
        // scene from one of scene 1.
        BelvarionLive::lerSetlist (scenes, setlist);
        auto* e = scenes.getChildByName ("SETLIST");

        if (e == nullptr)
            return setlist;

        // Numbers are read as double and clamped before the cast, because converting a double
        // outside the range of int is undefined. A value of 1e12 therefore becomes the largest
        // int.
        const auto intOf = [] (const juce::XmlElement& element, const char* name, int fallback)
        {
            double v = fallback;
            BelvarionLive::lerNumero (element, name, v);
            return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), v);
        };

        // A negative size counts as zero, and then no position is in range and every S entry is
        // ignored.
        const int size = juce::jmax (0, intOf (*e, "size", 0));
        const int pos = intOf (*e, "pos", -1);

        // Per position: the scene of its last entry that names one kept here, or none kept (-1).
        std::map<int, int> byPosition;

        // Only the first 64 positions are filled in advance. A huge declared size therefore adds
        // at most 64 items to the map, while positions beyond that appear only if an entry names
        // them.
        for (int p = 0; p < juce::jmin (size, BelvarionLive::maxSetlist); ++p)
            byPosition[p] = 0;

        std::set<int> named;

        for (auto* entry : e->getChildWithTagNameIterator ("S"))
        {
            const int i = intOf (*entry, "i", -1), scene = intOf (*entry, "scene", -1);

            // The bound is the declared size, not 64, so that an entry at position 70 can still
            // move up into a place freed by a dropped one.
            if (! juce::isPositiveAndBelow (i, size))
                continue;

            // A scene kept here wins over one that is not, whatever their order at the same
            // position: scene 3 followed by scene 14 stays 3, and 14 followed by 3 also ends as 3.
            // Among several valid ones the last counts.
            if (juce::isPositiveAndBelow (scene, BelvarionLive::numCenas))
            {
                byPosition[i] = scene;
                named.insert (i);
            }
            else if (named.count (i) == 0)
            {
                byPosition[i] = -1;
            }
        }

        setlist.size = 0;
        setlist.pos = -1;

        // The map runs in ascending position, which keeps the session's order while the gaps
        // close. With scenes 0, 12 and 4 at positions 0 to 2, the 12 is counted as left out and
        // the result is 0, 4 with size 2.
        for (const auto& [position, scene] : byPosition)
        {
            if (scene < 0)
            {
                ++deFora.entradasDeCenasDeFora;
                continue;
            }

            if (setlist.size >= BelvarionLive::maxSetlist)
            {
                ++deFora.entradasAlemDoLimite;
                continue;
            }

            // Must run before size grows, so that the current position becomes the new index of
            // the same entry: in a list of 0, 12, 4, position 2 becomes 1. If the current entry
            // was itself dropped, pos stays -1.
            if (position == pos)
                setlist.pos = setlist.size;

            setlist.entradas[(size_t) setlist.size++] = scene;
        }

        return setlist;
    }

    /** "o estado do slot 1 (Solmea Live)", "o estado do pad contínuo" … */
    juce::String nomeDoEstado (const EstadoDeFora& e)
    {
        // The slot case leaves the switch because its name is built from the slot number, shown
        // from 1 while e.slot counts from 0.
        switch (e.parte)
        {
            case EstadoDeFora::Parte::pad:      return sessaoUtf8 ("o estado do pad contínuo");
            case EstadoDeFora::Parte::padSynth: return sessaoUtf8 ("o estado do Pad Synth");
            case EstadoDeFora::Parte::slot:     break;
        }

        return sessaoUtf8 ("o estado do slot ") + juce::String (e.slot + 1) + (e.motor ? " (Solmea Live)" : "");
    }

    /** What plays in place of a state left out, after the import. */
    juce::String oQueTocaSemOEstado (const EstadoDeFora& e)
    {
        switch (e.parte)
        {
            case EstadoDeFora::Parte::pad:      return sessaoUtf8 ("o pad contínuo segue com o som que já tinha");
            case EstadoDeFora::Parte::padSynth: return sessaoUtf8 ("o Pad Synth segue com o som que já tinha");
            case EstadoDeFora::Parte::slot:     break;
        }

        // A slot without its state still loads its instrument, so the sentence says it starts
        // without the setup; the pads above instead go on with the sound they already have.
        return e.motor ? sessaoUtf8 ("o Solmea Live do slot ") + juce::String (e.slot + 1) + sessaoUtf8 (" começa sem esse setup")
                       : sessaoUtf8 ("o plug-in do slot ") + juce::String (e.slot + 1) + sessaoUtf8 (" começa sem esse estado");
    }

    juce::String primeiraMaiuscula (const juce::String& text)
    {
        // substring counts characters rather than bytes, so an accented first letter is raised
        // whole. An empty text gives an empty text.
        return text.substring (0, 1).toUpperCase() + text.substring (1);
    }

    /** "a", "a e b", "a, b e c". */
    juce::String emLista (const juce::StringArray& items)
    {
        // Zero or one item needs no joining word, and returning here keeps the last-item access
        // below away from an empty list.
        if (items.size() <= 1)
            return items.joinIntoString ({});

        juce::StringArray first (items);
        first.removeRange (items.size() - 1, 1);
        return first.joinIntoString (", ") + " e " + items[items.size() - 1];
    }

    /** "1 cena", "140 cenas". */
    juce::String contagem (int n, const char* um, const char* varios)
    {
        // Only exactly 1 takes the singular, so zero would read "0 cenas"; the callers ask only
        // for counts above zero.
        return juce::String (n) + " " + sessaoUtf8 (n == 1 ? um : varios);
    }
}

// Works on a copy and leaves the caller's chain as it was. The result pairs the reduced chain with
// the list of states removed, and both should go to documentoDaSessao together, or the import
// cannot say what is missing.
CadeiaDaExportacao cadeiaParaExportar (const juce::XmlElement& cadeia)
{
    CadeiaDaExportacao r;
    r.cadeia = std::make_unique<juce::XmlElement> (cadeia);
    const auto chain = belvarion::audiohost::ChainStateXml::fromXml (&cadeia);

    // A chain that cannot be parsed is returned whole with nothing listed, since there are no
    // separate states to judge.
    if (! chain.has_value())
        return r;

    auto* out = r.cadeia.get();
    // This visitor returns true in both cases, unlike the one in checarCadeia: the export has to
    // find every unreadable state, not just the first.
    paraCadaEstado (*chain, [&r, out] (const EstadoDeFora& qual, int child, const juce::String& id, const juce::String& text)
    {
        if (porQueOEstadoNaoEntra (qual, id, text).isEmpty())
            return true;

        r.deFora.push_back (qual);

        switch (qual.parte)
        {
            case EstadoDeFora::Parte::slot:
                // Only the attribute goes and the slot element stays. The instrument is still
                // named in the session, and the child positions used for the later slots do not
                // shift.
                if (auto* e = out->getChildElement (child))
                    e->removeAttribute ("state");
                break;

            case EstadoDeFora::Parte::pad:
                // The levels saved beside a pad state kept unread belong to it.
                for (const auto* name : { "padState", "padGain", "padCutoff" })
                    out->removeAttribute (name);
                break;

            case EstadoDeFora::Parte::padSynth:
                out->removeAttribute ("padSynthState");
                break;
        }

        return true;
    });

    return r;
}

juce::String avisoDaExportacaoSemEstados (const std::vector<EstadoDeFora>& deFora)
{
    // An empty text means there is nothing to tell the player.
    if (deFora.empty())
        return {};

    juce::StringArray names;

    for (const auto& e : deFora)
        names.add (nomeDoEstado (e));

    const bool um = deFora.size() == 1;
    return primeiraMaiuscula (emLista (names)) + sessaoUtf8 (um ? " ficou de fora da sessão: este computador não "
                                                                  "conseguiu lê-lo e o guarda como estava, até você mudar "
                                                                  "esse som."
                                                                : " ficaram de fora da sessão: este computador não "
                                                                  "conseguiu lê-los e os guarda como estavam, até você "
                                                                  "mudar esses sons.")
           + sessaoUtf8 ("\n\nO resto foi exportado: as cenas, as páginas de som, o setlist e o restante do setup. "
                         "Ao importar a sessão, o Belvarion diz o que ficou de fora.");
}

juce::String avisoDoQueFicouDeFora (const DeFora& d)
{
    juce::StringArray paragraphs;

    if (d.cenas > 0)
        paragraphs.add (contagem (d.cenas, "cena", "cenas") + sessaoUtf8 (d.cenas == 1 ? " da sessão ficou de fora" : " da sessão ficaram de fora")
                        + sessaoUtf8 (": o Belvarion guarda 10 cenas, e as cenas 1 a 10 da sessão foram importadas."));

    if (const int entries = d.entradasDeCenasDeFora + d.entradasAlemDoLimite; entries > 0)
    {
        // The separate counts appear only when both reasons apply. With 2 and 1 the text reads "3
        // entradas do setlist ficaram de fora: 2 chamam cenas que ficaram de fora e 1 passa das 64
        // entradas que o setlist guarda"; with a single reason the total in front already says it.
        const bool both = d.entradasDeCenasDeFora > 0 && d.entradasAlemDoLimite > 0;
        const auto counted = [both] (int n) { return both ? juce::String (n) + " " : juce::String(); };
        juce::StringArray why;

        if (d.entradasDeCenasDeFora > 0)
            why.add (counted (d.entradasDeCenasDeFora)
                     + sessaoUtf8 (d.entradasDeCenasDeFora == 1 ? "chama uma cena que ficou de fora" : "chamam cenas que ficaram de fora"));

        if (d.entradasAlemDoLimite > 0)
            why.add (counted (d.entradasAlemDoLimite)
                     + sessaoUtf8 (d.entradasAlemDoLimite == 1 ? "passa" : "passam") + sessaoUtf8 (" das 64 entradas que o setlist guarda"));

        paragraphs.add (contagem (entries, "entrada", "entradas") + sessaoUtf8 (entries == 1 ? " do setlist ficou de fora: " : " do setlist ficaram de fora: ")
                        + emLista (why) + sessaoUtf8 ("; as outras seguem na ordem da sessão."));
    }

    // Each state gets its own paragraph because what plays in its place differs from one to the
    // next.
    for (const auto& e : d.estados)
        paragraphs.add (primeiraMaiuscula (nomeDoEstado (e))
                        + sessaoUtf8 (" ficou de fora: o computador que exportou a sessão não conseguiu lê-lo, e ")
                        + oQueTocaSemOEstado (e) + ".");

    // The closing sentence is added only when something was left out, so a complete import yields
    // an empty text.
    if (paragraphs.isEmpty())
        return {};

    return paragraphs.joinIntoString ("\n\n") + sessaoUtf8 ("\n\nTodo o resto da sessão foi importado.");
}

//==============================================================================
std::unique_ptr<juce::XmlElement> documentoDaSessao (const BelvarionLive::Banco& cenas, const BelvarionLive::Setlist& setlist,
                                                     int ativa, const belvarion::scenes::CenaNoAr& noAr,
                                                     const juce::XmlElement& cadeia, const std::vector<Pagina>& paginas,
                                                     const std::vector<EstadoDeFora>& deFora)
{
    auto root = std::make_unique<juce::XmlElement> ("SOLMEASET");
    root->setAttribute ("version", versaoDaSessao);
    root->setAttribute ("created", BelvarionLive::carimboDeHora (juce::Time::getCurrentTime()));
    // addChildElement takes ownership of the raw pointer, hence the release here and the fresh
    // copy of the chain on the next line; the root frees both.
    root->addChildElement (belvarion::scenes::documentoDeCenas (cenas, setlist, ativa, noAr).release());
    // The copy keeps its own tag name, and lerSessao looks for CHAIN, so the element passed in has
    // to carry that tag.
    root->addChildElement (new juce::XmlElement (cadeia));

    auto* pages = root->createNewChildElement ("PAGES");

    for (const auto& p : paginas)
    {
        auto* page = pages->createNewChildElement ("PAGE");
        // Lower case matters: lerSessao compares this name with the digest of the decoded bytes
        // and with the scenes' ids, which it lowers as well.
        page->setAttribute ("sha256", p.id.toLowerCase());
        page->setAttribute ("bytes", juce::String ((juce::int64) p.bytes.getSize()));
        page->addTextElement (belvarion::audiohost::encodeStateText (p.bytes));
    }

    // The marks are what let the importing machine tell a state that could not be read from a slot
    // that simply had none.
    if (! deFora.empty())
    {
        auto* leftOut = root->createNewChildElement ("LEFTOUT");

        for (const auto& e : deFora)
        {
            auto* state = leftOut->createNewChildElement ("STATE");

            switch (e.parte)
            {
                case EstadoDeFora::Parte::pad:      state->setAttribute ("part", "pad"); break;
                case EstadoDeFora::Parte::padSynth: state->setAttribute ("part", "padSynth"); break;
                case EstadoDeFora::Parte::slot:
                    state->setAttribute ("part", "slot");
                    // Stored from 0, as estadosDeixadosDeFora reads it; the 1 is added only in
                    // texts for the player.
                    state->setAttribute ("slot", e.slot);
                    state->setAttribute ("engine", e.motor ? 1 : 0);
                    break;
            }
        }
    }

    return root;
}

bool gravarSessao (const juce::File& file, const juce::XmlElement& documento)
{
    // A folder that has gone, such as one on a removed drive, is reported as a failed save before
    // any writing is tried.
    if (! file.getParentDirectory().isDirectory())
        return false;

    return gravarPorTemporarioDeExportacao (file, documento.toString());
}

juce::File pastaInicialDaSessao()
{
    // Documents comes first, then the home folder; the first that exists is used. The settings
    // folder is the last resort and is returned without that test.
    for (const auto place : { juce::File::userDocumentsDirectory, juce::File::userHomeDirectory })
        if (const auto folder = juce::File::getSpecialLocation (place); folder.isDirectory())
            return folder;

    return belvarionSettingsFile().getParentDirectory();
}

juce::String caminhoParaOJogador (const juce::File& file)
{
    // The whole path: a player does not read "~" as the home folder, and a file chooser shows the whole path too.
    return file.getFullPathName();
}

juce::File arquivoDeSessao (const juce::File& chosen)
{
    const auto name = chosen.getFileName();

    if (name.endsWithIgnoreCase (extensaoDaSessao))
        return chosen;

    // A name that already ends in ".solmeaset" lacks only the last part: "Culto.solmeaset" becomes
    // "Culto.solmeaset.xml" rather than having the whole extension added twice.
    if (name.endsWithIgnoreCase (".solmeaset"))
        return chosen.getSiblingFile (name + ".xml");

    // The extension is appended, not swapped in, so a dot in the player's own name survives: "Show
    // 1.5" keeps its ".5".
    return chosen.getSiblingFile (name + extensaoDaSessao);
}

// `bytesSemACadeia` is the size of the settings without any chain, so the present chain must not
// be counted in it. The length is taken in UTF-8 bytes because that is what the file holds;
// accented letters make it longer than the character count. An empty result means it fits.
juce::String setupCabeNaConfiguracao (const juce::XmlElement& cadeia, juce::int64 bytesSemACadeia, juce::int64 limite)
{
    // The settings store keeps the chain as one line of XML inside the file; a little room covers its indentation.
    const auto bytes = bytesSemACadeia + (juce::int64) cadeia.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                               .getNumBytesAsUTF8() + 4096;

    if (bytes <= limite)
        return {};

    // The limit is shown in whole megabytes by integer division, so 8388608 reads as 8.
    return sessaoUtf8 ("O setup (cadeia de instrumentos) da sessão é grande demais para o arquivo de configuração ("
                       "limite de ") + juce::String (limite / (1024 * 1024)) + " MB).";
}

//==============================================================================
Leitura lerSessao (const juce::File& file, const std::function<bool (const juce::String&)>& paginaIntactaAqui)
{
    // Each failure sets erro and returns at once, and by then the session may be partly filled. A
    // caller must look at erro before using any of it.
    Leitura r;
    auto& s = r.sessao;

    if (! file.existsAsFile())
    {
        r.erro = sessaoUtf8 ("O arquivo da sessão não foi encontrado.");
        return r;
    }

    const auto size = file.getSize();

    if (size <= 0)
    {
        r.erro = sessaoUtf8 ("O arquivo da sessão está vazio.");
        return r;
    }

    if (size > maxBytesDaSessao)
    {
        r.erro = sessaoUtf8 ("O arquivo é grande demais para uma sessão (limite de 128 MB).");
        return r;
    }

    juce::MemoryBlock bytes;

    // The size is compared again after reading, so a file that grew or shrank since it was
    // measured is refused instead of being parsed in part.
    if (! belvarion::files::readRegularFile (file, maxBytesDaSessao, bytes) || (juce::int64) bytes.getSize() != size)
    {
        r.erro = sessaoUtf8 ("O arquivo da sessão não pôde ser lido.");
        return r;
    }

    // Comes before the strict UTF-8 test, so that a UTF-16 file is named for what it is instead of
    // falling to the damage messages further down.
    if (const auto encoding = codificacaoEmVezDeUtf8 (bytes); encoding.isNotEmpty())
    {
        r.erro = sessaoUtf8 ("O arquivo está em ") + encoding
                 + sessaoUtf8 (", e o Belvarion lê sessões em UTF-8. Exporte a sessão de novo ou salve o arquivo em UTF-8.");
        return r;
    }

    // Text saved in another 8-bit encoding (an accented letter of Latin-1 is not UTF-8) is named as such; a zero
    // byte, which no text holds, is damage of another kind.
    if (! belvarion::bounded::bytesAreStrictUtf8 (bytes.getData(), bytes.getSize())
        && std::memchr (bytes.getData(), 0, bytes.getSize()) == nullptr)
    {
        r.erro = sessaoUtf8 ("O arquivo não está em UTF-8: tem texto de outra codificação (como Latin-1) ou bytes "
                             "danificados, e o Belvarion lê sessões em UTF-8. Exporte a sessão de novo ou salve o arquivo "
                             "em UTF-8.");
        return r;
    }

    // An editor that saves UTF-8 may put its byte-order mark in front; the text starts after it.
    const auto root = belvarion::bounded::parseBoundedXmlText (juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize()),
                                                               limitesXmlDaSessao);
    // The parsed tree no longer needs the raw bytes, and they can reach 128 MB; they are let go
    // before the states and pages are decoded into further buffers.
    bytes.reset();

    if (root == nullptr || ! root->hasTagName ("SOLMEASET"))
    {
        r.erro = sessaoUtf8 ("O arquivo não é uma sessão do Belvarion, ou está danificado.");
        return r;
    }

    const auto versionText = root->getStringAttribute ("version").trim();

    // Digits only and at most six of them, so the value always fits an int. An empty text, "-1",
    // "2.0" and "0" are all refused as damage, not taken for an old version.
    if (versionText.isEmpty() || ! versionText.containsOnly ("0123456789") || versionText.length() > 6
        || versionText.getIntValue() < 1)
    {
        r.erro = sessaoUtf8 ("A versão da sessão não pôde ser lida; o arquivo está danificado.");
        return r;
    }

    if (versionText.getIntValue() > versaoDaSessao)
    {
        r.erro = sessaoUtf8 ("Esta sessão foi gravada por uma versão mais nova do Belvarion (versão ") + versionText
                 + sessaoUtf8 ("). Atualize o Belvarion para importá-la.");
        return r;
    }

    // The scenes, read by the rules of the scenes file.
    auto* scenes = root->getChildByName ("LIVESCENES");

    if (scenes == nullptr)
    {
        r.erro = sessaoUtf8 ("A sessão não traz as cenas; o arquivo está incompleto.");
        return r;
    }

    // A scenes element without the attribute is taken as schema 1. Schemas below 4 are accepted,
    // and the reader of each scene is told whether the schema is other than 3.
    const int schema = scenes->getIntAttribute ("schema", 1);

    if (schema >= 4)
    {
        r.erro = sessaoUtf8 ("As cenas desta sessão são de uma versão mais nova do Belvarion. Atualize o Belvarion "
                             "para importá-la.");
        return r;
    }

    // Held to the limits of this machine's scenes: what the import writes is what the next start reads.
    // A recorded scene past the ten kept here is counted for the answer, not taken.
    for (auto* e : scenes->getChildWithTagNameIterator ("SCENE"))
    {
        if (const int index = e->getIntAttribute ("index", -1); juce::isPositiveAndBelow (index, BelvarionLive::numCenas))
        {
            BelvarionLive::lerCena (*e, s.cenas[(size_t) index], schema != 3);
            continue;
        }

        // The scene is read into a throwaway object just to learn whether it was recorded; an
        // empty one is not worth telling the player about. A scene with no index reads as -1 and
        // also comes this way.
        BelvarionLive::Cena probe;
        BelvarionLive::lerCena (*e, probe, false);

        if (probe.filled)
            ++s.deFora.cenas;
    }

    // Runs before the size check below, so that what is measured is the scenes as they will be
    // stored.
    for (auto& c : s.cenas)
        BelvarionLive::manterNosLimites (c);

    s.setlist = BelvarionLive::setlistValida (lerSetlistDaSessao (*scenes, s.deFora));
    const int active = scenes->getIntAttribute ("active", -1);
    // The active scene must be in range and recorded; otherwise there is none, and the on-air data
    // read next is replaced by its default because it would describe a scene that is not there.
    s.ativa = juce::isPositiveAndBelow (active, BelvarionLive::numCenas) && s.cenas[(size_t) active].filled ? active : -1;
    s.noAr = s.ativa >= 0 ? belvarion::scenes::lerCenaNoAr (*scenes) : belvarion::scenes::CenaNoAr();

    // The document is built in full just to measure it in bytes. Settling this before the import
    // writes anything avoids a scenes file that would exceed its own limit.
    if (belvarion::scenes::documentoDeCenas (s.cenas, s.setlist, s.ativa, s.noAr)->toString().getNumBytesAsUTF8()
        > (size_t) belvarion::scenes::maxBytesDoArquivoDeCenas)
    {
        r.erro = sessaoUtf8 ("As cenas da sessão não caberiam no arquivo de cenas deste computador.");
        return r;
    }

    // The chain.
    auto* chain = root->getChildByName ("CHAIN");

    if (chain == nullptr)
    {
        r.erro = sessaoUtf8 ("A sessão não traz o setup (cadeia de instrumentos); o arquivo está incompleto.");
        return r;
    }

    // Has to come before the LEFTOUT reading: an empty answer proves the chain parses, which is
    // what allows the result of fromXml to be dereferenced there without a test.
    if (const auto problem = checarCadeia (*chain); problem.isNotEmpty())
    {
        r.erro = problem;
        return r;
    }

    s.cadeia = std::make_unique<juce::XmlElement> (*chain);
    s.deFora.estados = estadosDeixadosDeFora (*root, *belvarion::audiohost::ChainStateXml::fromXml (chain));

    // The pages the recorded scenes name: each carried page must match its name, each named page must be somewhere.
    std::set<juce::String> needed;

    // Gathers the ids in lower case and once each, so two scenes sharing a page need it only once.
    // Scenes that are empty or hold no valid id ask for nothing.
    for (const auto& c : s.cenas)
        if (c.filled && BelvarionLive::idDeEstadoDoMotorValido (c.idDeEstadoDoMotor))
            needed.insert (c.idDeEstadoDoMotor.toLowerCase());

    std::set<juce::String> carried;

    if (auto* pages = root->getChildByName ("PAGES"))
    {
        for (auto* page : pages->getChildWithTagNameIterator ("PAGE"))
        {
            const auto id = page->getStringAttribute ("sha256").trim().toLowerCase();
            Pagina p;

            // The tests run left to right and each relies on the one before: the id is valid, the
            // text decodes within the page limit, the bytes are not empty, and only then is their
            // digest compared. A failing page refuses the file even if no scene names it.
            if (! BelvarionLive::idDeEstadoDoMotorValido (id)
                || ! belvarion::audiohost::decodeStateText (page->getAllSubText().trim(), p.bytes, belvarion::scenes::PaginasDeCena::maxBytes)
                || p.bytes.getSize() == 0 || belvarion::scenes::PaginasDeCena::digest (p.bytes) != id)
            {
                r.erro = sessaoUtf8 ("Uma página de som da sessão está danificada (") + id.substring (0, 12)
                         + sessaoUtf8 ("…); o arquivo não foi importado.");
                return r;
            }

            // A good page that no kept scene names is passed over, such as one used only by a
            // scene past the tenth. The insert succeeds once per id, so a repeated page is kept
            // only the first time.
            if (needed.count (id) > 0 && carried.insert (id).second)
            {
                p.id = id;
                s.paginas.push_back (std::move (p));
            }
        }
    }

    // A page a scene will recall must be one the engine takes: recalled, it would otherwise change nothing.
    for (const auto& p : s.paginas)
    {
        if (VedizurProcessor::readSavedState (p.bytes.getData(), p.bytes.getSize()) != nullptr)
            continue;

        // The search finds a scene, because a page is kept only if a recorded scene named it. The
        // distance from the start is its index from 0, and 1 is added for the player.
        const auto scene = std::find_if (s.cenas.begin(), s.cenas.end(), [&p] (const BelvarionLive::Cena& c)
        {
            return c.filled && c.idDeEstadoDoMotor.equalsIgnoreCase (p.id);
        });

        r.erro = sessaoUtf8 ("A página de som da cena ") + juce::String ((int) (scene - s.cenas.begin()) + 1)
                 + sessaoUtf8 (" não pode ser lida: ") + porQueNaoLe (true) + sessaoUtf8 ("; o arquivo não foi importado.");
        return r;
    }

    for (int i = 0; i < BelvarionLive::numCenas; ++i)
    {
        const auto& c = s.cenas[(size_t) i];

        if (! c.filled || ! BelvarionLive::idDeEstadoDoMotorValido (c.idDeEstadoDoMotor))
            continue;

        const auto id = c.idDeEstadoDoMotor.toLowerCase();

        // A page missing from the session is accepted if the callback says this machine already
        // has it intact. Without a callback the session must carry every page its scenes name.
        if (carried.count (id) == 0 && ! (paginaIntactaAqui != nullptr && paginaIntactaAqui (id)))
        {
            r.erro = sessaoUtf8 ("Falta na sessão a página de som da cena ") + juce::String (i + 1)
                     + sessaoUtf8 ("; o arquivo está incompleto.");
            return r;
        }
    }

    // Reaching here leaves erro empty, though deFora may still list what was skipped;
    // avisoDoQueFicouDeFora puts that into words.
    return r;
}

} // namespace belvarion::servicesession
