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
#include <set>

namespace belvarion::servicesession
{

namespace
{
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

            for (const int v : head)
                if (i >= n || b[i++] != (juce::uint8) v)
                    return false;

            return true;
        };

        if (starts ({ 0xff, 0xfe, 0, 0 }) || starts ({ 0, 0, 0xfe, 0xff }))
            return "UTF-32";

        if (starts ({ 0xff, 0xfe }) || starts ({ 0xfe, 0xff }) || starts ({ '<', 0 }) || starts ({ 0, '<' }))
            return "UTF-16";

        return {};
    }

    /** Why a state the engine or a pad would refuse is refused: its reader's limits or damage. */
    juce::String porQueNaoLe (bool feminino)
    {
        return sessaoUtf8 (feminino ? "é grande demais, aninhada demais ou está danificada"
                                    : "é grande demais, aninhado demais ou está danificado");
    }

    /** Every state text of a chain decodes, and every state the layer engine or a pad will restore is one its own
        reader takes, as the next start reads it (a chain whose states cannot be read would start its instruments
        empty). A hosted plug-in's state is the plug-in's own and only has to decode. The first failure as a
        sentence, or empty. */
    juce::String checarCadeia (const juce::XmlElement& element)
    {
        const auto chain = belvarion::audiohost::ChainStateXml::fromXml (&element);

        if (! chain.has_value())
            return sessaoUtf8 ("O setup (cadeia de instrumentos) da sessão não pôde ser lido.");

        juce::MemoryBlock probe;

        for (const auto& slot : chain->slots)
        {
            if (! slot.state.has_value())
                continue;

            if (! belvarion::audiohost::decodeStateText (*slot.state, probe))
                return sessaoUtf8 ("O estado do slot ") + juce::String (slot.index + 1)
                       + sessaoUtf8 (" no setup da sessão está danificado.");

            if (belvarion::audiohost::layerEngineInstanceOf (slot.id) >= 0 && probe.getSize() > 0
                && VedizurProcessor::readSavedState (probe.getData(), probe.getSize()) == nullptr)
                return sessaoUtf8 ("O estado do slot ") + juce::String (slot.index + 1)
                       + sessaoUtf8 (" (Solmea Live) no setup da sessão não pode ser lido: ") + porQueNaoLe (false) + ".";
        }

        const std::pair<const std::optional<juce::String>*, const char*> pads[] = {
            { &chain->padState, belvarion::pads::padStateRoot },
            { &chain->padSynthState, belvarion::pads::padSynthStateRoot },
        };

        for (const auto& [pad, root] : pads)
        {
            if (! pad->has_value())
                continue;

            if (! belvarion::audiohost::decodeStateText (**pad, probe))
                return sessaoUtf8 ("O estado do pad no setup da sessão está danificado.");

            if (probe.getSize() > 0 && belvarion::pads::readPadStateXml (probe.getData(), (int) probe.getSize(), root) == nullptr)
                return sessaoUtf8 ("O estado do pad no setup da sessão não pode ser lido: ") + porQueNaoLe (false) + ".";
        }

        return {};
    }
}

//==============================================================================
std::unique_ptr<juce::XmlElement> documentoDaSessao (const BelvarionLive::Banco& cenas, const BelvarionLive::Setlist& setlist,
                                                     int ativa, const belvarion::scenes::CenaNoAr& noAr,
                                                     const juce::XmlElement& cadeia, const std::vector<Pagina>& paginas)
{
    auto root = std::make_unique<juce::XmlElement> ("SOLMEASET");
    root->setAttribute ("version", versaoDaSessao);
    root->setAttribute ("created", BelvarionLive::carimboDeHora (juce::Time::getCurrentTime()));
    root->addChildElement (belvarion::scenes::documentoDeCenas (cenas, setlist, ativa, noAr).release());
    root->addChildElement (new juce::XmlElement (cadeia));

    auto* pages = root->createNewChildElement ("PAGES");

    for (const auto& p : paginas)
    {
        auto* page = pages->createNewChildElement ("PAGE");
        page->setAttribute ("sha256", p.id.toLowerCase());
        page->setAttribute ("bytes", juce::String ((juce::int64) p.bytes.getSize()));
        page->addTextElement (belvarion::audiohost::encodeStateText (p.bytes));
    }

    return root;
}

bool gravarSessao (const juce::File& file, const juce::XmlElement& documento)
{
    if (! file.getParentDirectory().isDirectory())
        return false;

    return gravarPorTemporarioDeExportacao (file, documento.toString());
}

juce::File pastaInicialDaSessao()
{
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

    if (name.endsWithIgnoreCase (".solmeaset"))
        return chosen.getSiblingFile (name + ".xml");

    return chosen.getSiblingFile (name + extensaoDaSessao);
}

juce::String setupCabeNaConfiguracao (const juce::XmlElement& cadeia, juce::int64 bytesSemACadeia, juce::int64 limite)
{
    // The settings store keeps the chain as one line of XML inside the file; a little room covers its indentation.
    const auto bytes = bytesSemACadeia + (juce::int64) cadeia.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                                               .getNumBytesAsUTF8() + 4096;

    if (bytes <= limite)
        return {};

    return sessaoUtf8 ("O setup (cadeia de instrumentos) da sessão é grande demais para o arquivo de configuração ("
                       "limite de ") + juce::String (limite / (1024 * 1024)) + " MB).";
}

//==============================================================================
Leitura lerSessao (const juce::File& file, const std::function<bool (const juce::String&)>& paginaIntactaAqui)
{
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

    if (! belvarion::files::readRegularFile (file, maxBytesDaSessao, bytes) || (juce::int64) bytes.getSize() != size)
    {
        r.erro = sessaoUtf8 ("O arquivo da sessão não pôde ser lido.");
        return r;
    }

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
    bytes.reset();

    if (root == nullptr || ! root->hasTagName ("SOLMEASET"))
    {
        r.erro = sessaoUtf8 ("O arquivo não é uma sessão do Belvarion, ou está danificado.");
        return r;
    }

    const auto versionText = root->getStringAttribute ("version").trim();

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

    const int schema = scenes->getIntAttribute ("schema", 1);

    if (schema >= 4)
    {
        r.erro = sessaoUtf8 ("As cenas desta sessão são de uma versão mais nova do Belvarion. Atualize o Belvarion "
                             "para importá-la.");
        return r;
    }

    // Held to the limits of this machine's scenes: what the import writes is what the next start reads.
    for (auto* e : scenes->getChildWithTagNameIterator ("SCENE"))
        if (const int index = e->getIntAttribute ("index", -1); juce::isPositiveAndBelow (index, BelvarionLive::numCenas))
            BelvarionLive::lerCena (*e, s.cenas[(size_t) index], schema != 3);

    for (auto& c : s.cenas)
        BelvarionLive::manterNosLimites (c);

    BelvarionLive::lerSetlist (*scenes, s.setlist);
    s.setlist = BelvarionLive::setlistValida (s.setlist);
    const int active = scenes->getIntAttribute ("active", -1);
    s.ativa = juce::isPositiveAndBelow (active, BelvarionLive::numCenas) && s.cenas[(size_t) active].filled ? active : -1;
    s.noAr = s.ativa >= 0 ? belvarion::scenes::lerCenaNoAr (*scenes) : belvarion::scenes::CenaNoAr();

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

    if (const auto problem = checarCadeia (*chain); problem.isNotEmpty())
    {
        r.erro = problem;
        return r;
    }

    s.cadeia = std::make_unique<juce::XmlElement> (*chain);

    // The pages the recorded scenes name: each carried page must match its name, each named page must be somewhere.
    std::set<juce::String> needed;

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

            if (! BelvarionLive::idDeEstadoDoMotorValido (id)
                || ! belvarion::audiohost::decodeStateText (page->getAllSubText().trim(), p.bytes, belvarion::scenes::PaginasDeCena::maxBytes)
                || p.bytes.getSize() == 0 || belvarion::scenes::PaginasDeCena::digest (p.bytes) != id)
            {
                r.erro = sessaoUtf8 ("Uma página de som da sessão está danificada (") + id.substring (0, 12)
                         + sessaoUtf8 ("…); o arquivo não foi importado.");
                return r;
            }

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

        if (carried.count (id) == 0 && ! (paginaIntactaAqui != nullptr && paginaIntactaAqui (id)))
        {
            r.erro = sessaoUtf8 ("Falta na sessão a página de som da cena ") + juce::String (i + 1)
                     + sessaoUtf8 ("; o arquivo está incompleto.");
            return r;
        }
    }

    return r;
}

} // namespace belvarion::servicesession
