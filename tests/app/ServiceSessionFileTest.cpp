// The service-session file on its own: what is written reads back whole, and every kind of file that must not be
// imported (too big, not a session, a newer version, missing or damaged scenes, chain or pages) is refused with a
// Portuguese reason before anything of it is used; states this machine keeps unread are left out of an export that
// then imports and says so, and what an import cannot take (scenes past ten, setlist entries past 64 or naming
// such scenes) is counted for its answer.

#include "app/ServiceSessionFile.h"
#include "audio/host/ChainStateXml.h"
#include "tests/support/DeepDocuments.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace belvarion::test;
using namespace belvarion::servicesession;

namespace
{
    /** A saved state in the framework's binary form whose root is `root` ("VEDIZUR2": the layer engine's, as its slot
        and its scene pages hold it; "PAD": the continuous pad's), carrying `size` random letters: each seed its own. */
    juce::MemoryBlock stateBytes (const char* root, int seed, int size = 3000)
    {
        // The generator is seeded explicitly, so the same seed and size give the same bytes in
        // every run. Comparing two separate results of chainElement() as text depends on this.
        juce::Random r (seed);
        juce::String noise;

        // Lower-case letters need no escaping in an XML attribute, so the state's length grows by
        // one byte per letter.
        for (int i = 0; i < size; ++i)
            noise << juce::String::charToString ((juce::juce_wchar) ('a' + r.nextInt (26)));

        juce::XmlElement state (root);
        state.setAttribute ("noise", noise);
        juce::MemoryBlock b;
        // The framework puts its own short binary header before the XML text, so the result has
        // the form a processor's getStateInformation usually hands over, not bare XML.
        juce::AudioProcessor::copyXmlToBinary (state, b);
        return b;
    }

    // A chain of two slots: slot 0 holds the layer engine with a state, slot 1 is empty. Tests
    // reach them by child position, while messages count from one, so child 0 is "slot 1" in an
    // expected text. Each call builds a new element for the caller to own and alter.
    std::unique_ptr<juce::XmlElement> chainElement()
    {
        belvarion::audiohost::ChainStateXml chain;
        chain.masterDb = -3.0;
        // Seeds 7 and 8 differ from the page seeds 1 and 4, and the small sizes keep the chain
        // short beside the 3000-letter pages.
        chain.padState = belvarion::audiohost::encodeStateText (stateBytes ("PAD", 7, 40));
        chain.slots.push_back ({ 0, "internal:timbres", belvarion::audiohost::encodeStateText (stateBytes ("VEDIZUR2", 8, 100)) });
        // No id and no state: the free place that later cases turn into a second engine or a
        // hosted plug-in.
        chain.slots.push_back ({ 1, "", std::nullopt });
        return chain.toXml();
    }

    // A session small enough to check by hand. Its fields are open so that a test can change bank,
    // setlist or pages first; document() then writes whatever they hold at that moment.
    struct SampleSession
    {
        BelvarionLive::Banco bank {};
        BelvarionLive::Setlist setlist;
        std::vector<Pagina> pages;

        SampleSession()
        {
            // Zero-based scene numbers: scene 1 is "cena 2" in the messages. The number also feeds
            // the tempo (71 and 74) and the page's seed, so the two scenes differ in each of
            // those.
            for (int i : { 1, 4 })
            {
                auto& c = bank[(size_t) i];
                c.filled = true;
                c.name = juce::String::fromUTF8 ("Louvor ") + juce::String (i);
                c.song = juce::String::fromUTF8 ("Canção ") + juce::String (i);
                c.bpm = 70.0 + i;
                c.camadas[3].vol = 0.25f;
                c.camadas[3].timbre = "Grand Piano";
                Pagina p { {}, stateBytes ("VEDIZUR2", i) };
                // A page is named by the digest of its own bytes. The reader checks that match, so
                // a test that changes the bytes must compute the name again unless the mismatch is
                // what it tests.
                p.id = belvarion::scenes::PaginasDeCena::digest (p.bytes);
                // The scene takes its copy of the id before the page is moved into the list; after
                // the move, p.id could no longer be relied on.
                c.idDeEstadoDoMotor = p.id;
                pages.push_back (std::move (p));
            }

            // Two scenes on one page: the page is carried once.
            bank[6] = bank[4];
            // The copy keeps scene 4's page id, so three filled scenes refer to two pages.
            bank[6].name = "Final";
            setlist.name = "Culto de domingo";
            // The order 4, 1 is not the numeric one, and the position stands on the second entry
            // (scene 1) while document() gives 4 as the active scene. Entry, position and active
            // scene therefore cannot be mistaken for one another in a comparison.
            setlist.entradas[0] = 4;
            setlist.entradas[1] = 1;
            setlist.size = 2;
            setlist.pos = 1;
        }

        std::unique_ptr<juce::XmlElement> document() const
        {
            // The tree is built anew on each call and belongs to the caller, so damaging one
            // document leaves the sample and later documents as they were.
            return documentoDaSessao (bank, setlist, 4, { "abc123", juce::String::repeatedString ("e", 64) }, *chainElement(), pages);
        }
    };

    juce::File write (const juce::String& name, const juce::String& text)
    {
        // replaceWithText writes UTF-8 with no byte-order mark by default, which is the encoding
        // the reader asks for. An empty text still gives a file that exists, which the "empty"
        // case needs.
        auto f = freshFolder ("sessions").getChildFile (name);
        EXPECT_TRUE (f.replaceWithText (text));
        return f;
    }
}

TEST (ServiceSessionFile, WhatIsWrittenReadsBackWhole)
{
    SampleSession sample;
    const auto file = arquivoDeSessao (freshFolder ("export").getChildFile ("Culto"));
    EXPECT_EQ (file.getFileName(), "Culto.solmeaset.xml");
    ASSERT_TRUE (gravarSessao (file, *sample.document()));

    // The second argument tells the reader which pages this machine already holds. With nullptr it
    // can count on none, so each page a scene names has to be in the file.
    auto read = lerSessao (file, nullptr);
    ASSERT_TRUE (read.ok()) << read.erro;
    const auto& s = read.sessao;

    EXPECT_TRUE (BelvarionLive::mesmoBanco (s.cenas, sample.bank));
    EXPECT_TRUE (BelvarionLive::mesmaSetlist (s.setlist, sample.setlist));
    EXPECT_EQ (s.ativa, 4);
    EXPECT_EQ (s.noAr.aplicacao, "abc123");
    ASSERT_NE (s.cadeia, nullptr);
    EXPECT_EQ (s.cadeia->toString(), chainElement()->toString()) << "the chain element travels unchanged";

    ASSERT_EQ (s.paginas.size(), 2u);

    // Pages are matched by id, so the order in which the reader returns them does not matter.
    for (const auto& p : s.paginas)
    {
        const auto original = std::find_if (sample.pages.begin(), sample.pages.end(), [&p] (const Pagina& o) { return o.id == p.id; });
        ASSERT_NE (original, sample.pages.end());
        EXPECT_EQ (p.bytes, original->bytes);
    }

    // A session written over an existing one replaces it whole and leaves no temporary file beside it.
    sample.bank[1].name = "Outra";
    ASSERT_TRUE (gravarSessao (file, *sample.document()));
    EXPECT_EQ (lerSessao (file, nullptr).sessao.cenas[1].name, "Outra");
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFiles), 1);

    // The name's ending is completed, never doubled.
    const auto folder = file.getParentDirectory();
    // Three endings: a half-written ".solmeaset" gains just ".xml"; a complete one is recognised
    // in capitals and left as typed; a plain ".xml" is not the session ending and gets the whole
    // of it appended.
    EXPECT_EQ (arquivoDeSessao (folder.getChildFile ("a.solmeaset")).getFileName(), "a.solmeaset.xml");
    EXPECT_EQ (arquivoDeSessao (folder.getChildFile ("a.SOLMEASET.XML")).getFileName(), "a.SOLMEASET.XML");
    EXPECT_EQ (arquivoDeSessao (folder.getChildFile ("a.xml")).getFileName(), "a.xml.solmeaset.xml");
}

TEST (ServiceSessionFile, FilesThatMustNotBeImportedAreRefusedWithTheirReason)
{
    SampleSession sample;
    const auto good = sample.document()->toString();
    // The id of the page that scene 1 uses. It is kept for the last part of the test, where the
    // machine claims to hold that page.
    const auto firstPage = sample.pages[0].id;

    // A page altered on the way: its bytes no longer match its name.
    auto tampered = sample.document();
    // The first child of PAGES is the page of scene 1, the first one the sample adds, which is why
    // leaving it out is reported as "cena 2".
    auto* page = tampered->getChildByName ("PAGES")->getChildElement (0);
    auto text = page->getAllSubText();
    page->deleteAllTextElements();
    // One character is exchanged and the length stays the same. Choosing B where an A stood, and A
    // otherwise, makes sure that the text really changes.
    page->addTextElement (text.substring (0, 20) + (text[20] == 'A' ? "B" : "A") + text.substring (21));

    auto shortPage = sample.document();
    // The text announces 12 bytes before the dot but carries three characters after it, so it
    // fails while being decoded, before a digest could be compared.
    shortPage->getChildByName ("PAGES")->getChildElement (0)->deleteAllTextElements();
    shortPage->getChildByName ("PAGES")->getChildElement (0)->addTextElement ("12.abc");

    auto withoutPage = sample.document();
    // The scenes still name the removed page, so the document is well formed but refers to
    // something it does not carry. The true argument deletes the element as well as detaching it.
    withoutPage->getChildByName ("PAGES")->removeChildElement (withoutPage->getChildByName ("PAGES")->getChildElement (0), true);

    auto damagedChain = sample.document();
    // Child 0 of the chain is the engine's slot, reported as slot 1. Its id stays, so just the
    // state text is at fault.
    damagedChain->getChildByName ("CHAIN")->getChildElement (0)->setAttribute ("state", "999.xyz");

    auto damagedPad = sample.document();
    // The pad's state is an attribute of CHAIN itself and not of a slot, so it has its own check
    // and its own message.
    damagedPad->getChildByName ("CHAIN")->setAttribute ("padState", "5.");

    auto newerScenes = sample.document();
    // The scenes carry a schema number apart from the session's version. The version stays valid
    // here, so the refusal has to come from the scenes' own number.
    newerScenes->getChildByName ("LIVESCENES")->setAttribute ("schema", 4);

    auto noScenes = sample.document();
    noScenes->removeChildElement (noScenes->getChildByName ("LIVESCENES"), true);

    auto noChain = sample.document();
    noChain->removeChildElement (noChain->getChildByName ("CHAIN"), true);

    // Sets the version as text so that values that are not numbers can be tried. "1x" matters
    // because a lenient number parse would read it as 1 and let the file through.
    auto withVersion = [&sample] (const juce::String& v)
    {
        auto d = sample.document();
        d->setAttribute ("version", v);
        return d->toString();
    };

    // The reason is a fragment looked for anywhere in the message, given as UTF-8 bytes because of
    // the accents.
    struct Case { const char* name; juce::String text; const char* reason; };
    const Case cases[] = {
        { "empty", "", "está vazio" },
        { "not xml", "isto não é xml <<", "não é uma sessão" },
        { "another root", "<LIVESCENES schema=\"3\"/>", "não é uma sessão" },
        { "newer version", withVersion ("2"), "versão mais nova do Belvarion (versão 2)" },
        { "version missing", withVersion (""), "versão da sessão não pôde ser lida" },
        { "version not a number", withVersion ("1x"), "versão da sessão não pôde ser lida" },
        { "newer scenes", newerScenes->toString(), "cenas desta sessão são de uma versão mais nova" },
        { "no scenes", noScenes->toString(), "não traz as cenas" },
        { "no chain", noChain->toString(), "não traz o setup" },
        { "damaged slot state", damagedChain->toString(), "estado do slot 1" },
        { "damaged pad state", damagedPad->toString(), "estado do pad" },
        { "altered page", tampered->toString(), "página de som da sessão está danificada" },
        { "page text cut short", shortPage->toString(), "página de som da sessão está danificada" },
        { "page missing", withoutPage->toString(), "Falta na sessão a página de som da cena 2" },
    };

    // A refusal with the wrong reason fails too: a file turned away by an earlier check than the
    // one its case is about does not pass unnoticed.
    for (const auto& c : cases)
    {
        const auto read = lerSessao (write ("case.solmeaset.xml", c.text), nullptr);
        EXPECT_FALSE (read.ok()) << c.name;
        EXPECT_TRUE (read.erro.contains (juce::String::fromUTF8 (c.reason))) << c.name << ": " << read.erro;
    }

    // A page the file leaves out but this machine already holds intact is enough.
    const auto relying = lerSessao (write ("relying.solmeaset.xml", withoutPage->toString()),
                                    [&firstPage] (const juce::String& id) { return id == firstPage; });
    // The same document was refused above as "page missing". The predicate alone makes the
    // difference, and the session then carries one page, the one scenes 4 and 6 share.
    EXPECT_TRUE (relying.ok()) << relying.erro;
    EXPECT_EQ (relying.sessao.paginas.size(), 1u);

    // A path where nothing was written must come back as an ordinary refusal.
    EXPECT_FALSE (lerSessao (freshFolder ("none").getChildFile ("nada.solmeaset.xml"), nullptr).ok());
    // The control for the cases above: the unaltered session, written by the same helper, is
    // accepted, so the refusals come from the alterations and not from the way the files are made.
    EXPECT_TRUE (lerSessao (write ("good.solmeaset.xml", good), nullptr).ok());
}

TEST (ServiceSessionFile, StatesAndPagesTheNextStartCouldNotReadAreRefusedByTheirOwnReaders)
{
    // Texts that decode, pages whose bytes match their names: what is judged is whether the layer engine's reader
    // (32 levels) and the pads' reader (16 levels) will take them, as the next start and a scene's recall read them.
    const auto nested = [] (const char* root, int levels, const std::string& inside = {})
    {
        // The root counts as the first level, so 33 levels means the root with 32 elements nested
        // inside it, one more than the layer engine's reader takes.
        return binaryStateOf ("<" + std::string (root) + ">" + nestedElements (levels - 1, true) + inside + "</" + root + ">");
    };
    // Puts a state into one slot of an otherwise good session. The slot is the child's zero-based
    // position, and the id is set together with the state because it decides which reader judges
    // the bytes.
    const auto withSlot = [] (int slot, const juce::String& id, const juce::MemoryBlock& state)
    {
        // The temporary sample is gone after this line, but the document is a tree of its own and
        // stays valid.
        auto d = SampleSession().document();
        auto* chain = d->getChildByName ("CHAIN");
        auto* e = chain->getChildElement (slot);
        e->setAttribute ("id", id);
        e->setAttribute ("state", belvarion::audiohost::encodeStateText (state));
        return d->toString();
    };
    // For states held as attributes of the chain itself: the pad's and the pad synthesizer's.
    const auto withChainAttribute = [] (const char* name, const juce::MemoryBlock& state)
    {
        auto d = SampleSession().document();
        d->getChildByName ("CHAIN")->setAttribute (name, belvarion::audiohost::encodeStateText (state));
        return d->toString();
    };
    const auto withPageOfScene2 = [] (const juce::MemoryBlock& bytes)
    {
        SampleSession sample;
        sample.pages[0].bytes = bytes;
        sample.pages[0].id = belvarion::scenes::PaginasDeCena::digest (bytes);
        // Bytes, digest and the scene's reference change together. If one were left behind, the
        // file would be refused for a damaged or a missing page before the page's content was
        // judged.
        sample.bank[1].idDeEstadoDoMotor = sample.pages[0].id;
        return sample.document()->toString();
    };

    // A null reason marks a session that must be accepted.
    struct Case { const char* name; juce::String text; const char* reason; };
    // Both sides of each limit are tried: an engine state or page of 32 levels passes and 33 is
    // refused, a pad of 16 passes and 17 is refused. The second engine instance is just one level
    // deep, so what turns it away is its PAD root and not its depth. The hosted plug-in's bytes
    // are no readable state either, yet they pass.
    const Case cases[] = {
        { "engine slot nested past the stack", withSlot (0, "internal:timbres", nested ("VEDIZUR2", stackBreakingDepth)),
          "O estado do slot 1 (Solmea Live) no setup da sessão não pode ser lido" },
        { "engine slot one level past its reader", withSlot (0, "internal:timbres", nested ("VEDIZUR2", 33)),
          "O estado do slot 1 (Solmea Live) no setup da sessão não pode ser lido" },
        { "second engine instance with another processor's state", withSlot (1, "internal:vedizur2", nested ("PAD", 1)),
          "O estado do slot 2 (Solmea Live) no setup da sessão não pode ser lido" },
        { "pad nested past the stack", withChainAttribute ("padState", nested ("PAD", stackBreakingDepth)),
          "O estado do pad no setup da sessão não pode ser lido" },
        { "pad one level past its reader", withChainAttribute ("padState", nested ("PAD", 17)),
          "O estado do pad no setup da sessão não pode ser lido" },
        { "pad synthesizer nested past the stack", withChainAttribute ("padSynthState", nested ("PADSYNTH", stackBreakingDepth)),
          "O estado do pad no setup da sessão não pode ser lido" },
        { "page nested past the stack", withPageOfScene2 (nested ("VEDIZUR2", stackBreakingDepth)),
          "A página de som da cena 2 não pode ser lida" },
        { "page one level past the engine's reader", withPageOfScene2 (nested ("VEDIZUR2", 33)),
          "A página de som da cena 2 não pode ser lida" },
        { "page that is not an engine state", withPageOfScene2 (juce::MemoryBlock ("not a state", 11)),
          "A página de som da cena 2 não pode ser lida" },
        // At the readers' own limits, and a hosted plug-in's state, which is the plug-in's to read.
        { "engine slot at its reader's depth", withSlot (0, "internal:timbres", nested ("VEDIZUR2", 32)), nullptr },
        { "page at the reader's depth", withPageOfScene2 (nested ("VEDIZUR2", 32)), nullptr },
        { "pad at its reader's depth", withChainAttribute ("padState", nested ("PAD", 16)), nullptr },
        { "plug-in slot with its own bytes", withSlot (1, "VST3-Plugin", juce::MemoryBlock ("\x01\x02 opaque", 9)), nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto read = lerSessao (write ("case.solmeaset.xml", c.text), nullptr);

        if (c.reason == nullptr)
        {
            EXPECT_TRUE (read.ok()) << read.erro;
            continue;
        }

        EXPECT_FALSE (read.ok());
        EXPECT_TRUE (read.erro.startsWith (juce::String::fromUTF8 (c.reason))) << read.erro;
        // The stem "aninhad" matches the Portuguese word for "nested" in either gender and number.
        EXPECT_TRUE (read.erro.contains (juce::String::fromUTF8 ("aninhad"))) << "says why: " << read.erro;
    }
}

TEST (ServiceSessionFile, StatesKeptUnreadAreLeftOutOfTheExportWhoseFileImportsNamingThem)
{
    using Parte = EstadoDeFora::Parte;
    // Like the helper of the test before, but already encoded as text, because here the states go
    // into the fields of a ChainStateXml and not into a finished document.
    const auto nested = [] (const char* root, int levels)
    {
        return belvarion::audiohost::encodeStateText (binaryStateOf ("<" + std::string (root) + ">" + nestedElements (levels - 1, true)
                                                                     + "</" + root + ">"));
    };
    // It announces 40 bytes and brings twenty characters, so it fails at decoding, a step before
    // the depth of nesting is looked at.
    const juce::String undecodable ("40.isto!nao%e@um*estado");

    // One chain with states this machine cannot read, and what must follow from it on both sides:
    // the exporting machine's notice has to begin with exportSays, the importing one's has to
    // contain importSays. Null for both means that nothing is left out and nothing is said.
    struct Case
    {
        const char* what;
        std::function<void (belvarion::audiohost::ChainStateXml&)> keep;
        // For a slot, the flag is true where the layer engine sits and false for the plug-in. The
        // texts differ with it: "slot 1 (Solmea Live)" against plain "slot 2".
        std::vector<EstadoDeFora> leftOut;
        const char* exportSays;
        const char* importSays;
    };
    const Case cases[] = {
        { "an engine state past its reader", [&] (auto& c) { c.slots[0].state = nested ("VEDIZUR2", 33); },
          { { Parte::slot, 0, true } }, "O estado do slot 1 (Solmea Live) ficou de fora da sessão: este computador não conseguiu lê-lo",
          "O estado do slot 1 (Solmea Live) ficou de fora: o computador que exportou a sessão não conseguiu lê-lo, e o Solmea Live "
          "do slot 1 começa sem esse setup." },
        { "an engine state that does not decode", [&] (auto& c) { c.slots[0].state = undecodable; },
          { { Parte::slot, 0, true } }, "O estado do slot 1 (Solmea Live) ficou de fora", "O estado do slot 1 (Solmea Live) ficou de fora" },
        { "a plug-in kept by name whose state does not decode", [&] (auto& c) { c.slots[1] = { 1, "VST3-Plugin", undecodable }; },
          { { Parte::slot, 1, false } }, "O estado do slot 2 ficou de fora",
          "O estado do slot 2 ficou de fora: o computador que exportou a sessão não conseguiu lê-lo, e o plug-in do slot 2 começa "
          "sem esse estado." },
        { "a pad state past its reader, its levels beside it",
          [&] (auto& c) { c.padState = nested ("PAD", 17); c.padGain = 0.4; c.padCutoff = 0.6; },
          { { Parte::pad } }, "O estado do pad contínuo ficou de fora da sessão",
          "O estado do pad contínuo ficou de fora: o computador que exportou a sessão não conseguiu lê-lo, e o pad contínuo segue "
          "com o som que já tinha." },
        { "the pad and the engine", [&] (auto& c) { c.padState = nested ("PAD", 17); c.slots[0].state = undecodable; },
          { { Parte::slot, 0, true }, { Parte::pad } },
          "O estado do slot 1 (Solmea Live) e o estado do pad contínuo ficaram de fora da sessão: este computador não conseguiu "
          "lê-los e os guarda como estavam, até você mudar esses sons.", "O estado do pad contínuo ficou de fora" },
        { "a pad synthesizer state past its reader", [&] (auto& c) { c.padSynthState = nested ("PADSYNTH", 17); },
          { { Parte::padSynth } }, "O estado do Pad Synth ficou de fora", "o Pad Synth segue com o som que já tinha" },
        { "every state readable", [] (auto&) {}, {}, nullptr, nullptr },
    };

    SampleSession sample;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The chain is read back from fresh XML for each case, so what one case breaks does not
        // reach the next.
        auto kept = *belvarion::audiohost::ChainStateXml::fromXml (chainElement().get());
        c.keep (kept);
        const auto stored = kept.toXml();
        // First shows that the filtering is needed: a session made from the stored chain as it
        // stands is refused by the importer. The case with nothing left out is skipped, since its
        // chain is good.
        if (! c.leftOut.empty())
            EXPECT_FALSE (lerSessao (write ("raw.solmeaset.xml", documentoDaSessao (sample.bank, sample.setlist, 4, {}, *stored,
                                                                                    sample.pages)->toString()), nullptr).ok())
                << "the stored chain as it is would be refused";

        const auto exported = cadeiaParaExportar (*stored);
        // The lists are compared in order, so with both an engine slot and the pad unread, the
        // slot has to come before the pad.
        EXPECT_TRUE (exported.deFora == c.leftOut);
        const auto says = avisoDaExportacaoSemEstados (exported.deFora);
        EXPECT_EQ (says.isEmpty(), c.exportSays == nullptr) << says;

        if (c.exportSays != nullptr)
            EXPECT_TRUE (says.startsWith (juce::String::fromUTF8 (c.exportSays))) << says;

        // What the export leaves out is only those states (and the levels that go with a pad's); the rest travels.
        auto expected = kept;

        // Builds the expected chain by hand from the list, so the export is checked against more
        // than its own report.
        for (const auto& e : c.leftOut)
        {
            // Just the state goes and the slot keeps its id, so the importing machine still loads
            // the same processor there, without its setup.
            if (e.parte == Parte::slot)
                expected.slots[(size_t) e.slot].state.reset();
            else if (e.parte == Parte::pad)
            {
                // Gain and cutoff leave with the pad's state. In the case that sets them to 0.4
                // and 0.6, an export still carrying those levels would differ from the expected
                // text.
                expected.padState.reset();
                expected.padGain.reset();
                expected.padCutoff.reset();
            }
            else
                expected.padSynthState.reset();
        }

        EXPECT_EQ (exported.cadeia->toString(), expected.toXml()->toString());

        // The file imports, and names what did not come with it.
        const auto file = write ("exported.solmeaset.xml", documentoDaSessao (sample.bank, sample.setlist, 4, {}, *exported.cadeia,
                                                                              sample.pages, exported.deFora)->toString());
        const auto read = lerSessao (file, nullptr);
        ASSERT_TRUE (read.ok()) << read.erro;
        // The marks written from exported.deFora come back equal, so the importer can name the
        // missing parts although the chain in the file just lacks them.
        EXPECT_TRUE (read.sessao.deFora.estados == c.leftOut);
        const auto answer = avisoDoQueFicouDeFora (read.sessao.deFora);
        EXPECT_EQ (answer.isEmpty(), c.importSays == nullptr) << answer;

        if (c.importSays != nullptr)
            EXPECT_TRUE (answer.contains (juce::String::fromUTF8 (c.importSays))) << answer;
    }

    // A mark beside a state the chain does carry, or naming no part of it, says nothing.
    auto marked = sample.document();
    // Three marks that must be ignored without the file being refused: the pad, whose state the
    // sample's chain does carry; a slot with no number; and a part name that does not exist.
    auto* leftOut = marked->createNewChildElement ("LEFTOUT");
    leftOut->createNewChildElement ("STATE")->setAttribute ("part", "pad");
    leftOut->createNewChildElement ("STATE")->setAttribute ("part", "slot");
    leftOut->createNewChildElement ("STATE")->setAttribute ("part", "organ");
    const auto read = lerSessao (write ("marked.solmeaset.xml", marked->toString()), nullptr);
    ASSERT_TRUE (read.ok()) << read.erro;
    EXPECT_TRUE (read.sessao.deFora.vazio());
}

TEST (ServiceSessionFile, AnImportTakesTenScenesAndASetlistOfSixtyFourAndCountsWhatItLeavesOut)
{
    /** The sample session with recorded scenes up to `scenes` (those past the ten with no page) and a setlist whose
        entries name the scenes `entries` gives, with the position `pos`. */
    const auto sessionWith = [] (int scenes, const std::vector<int>& entries, int pos)
    {
        auto d = SampleSession().document();
        auto* live = d->getChildByName ("LIVESCENES");

        // Starts after the ten scenes the application keeps: 150 adds 140 scenes, and 10 adds
        // none.
        for (int i = BelvarionLive::numCenas; i < scenes; ++i)
        {
            auto* scene = live->createNewChildElement ("SCENE");
            scene->setAttribute ("index", i);
            scene->setAttribute ("filled", 1);
            scene->setAttribute ("name", "Cena " + juce::String (i + 1));
        }

        auto* setlist = live->getChildByName ("SETLIST");
        // The sample's own two entries go first; otherwise indices 0 and 1 would stand in the list
        // twice.
        setlist->deleteAllChildElements();
        setlist->setAttribute ("size", (int) entries.size());
        setlist->setAttribute ("pos", pos);

        for (size_t i = 0; i < entries.size(); ++i)
        {
            auto* entry = setlist->createNewChildElement ("S");
            entry->setAttribute ("i", (int) i);
            entry->setAttribute ("scene", entries[i]);
        }

        return d->toString();
    };
    // Counts up and wraps: modulo 10 names just scenes that are kept, while modulo 20 makes half
    // of the entries name scenes from 10 to 19.
    const auto numbered = [] (int count, int modulo)
    {
        std::vector<int> v;

        for (int i = 0; i < count; ++i)
            v.push_back (i % modulo);

        return v;
    };

    struct Case
    {
        const char* what;
        juce::String text;
        // Two separate reasons for losing an entry: its scene was left out, or it is past the
        // sixty-fourth of those that remain. An entry is counted under one of them.
        int scenes, namingScenesLeftOut, pastTheLimit;
        std::vector<int> setlist;
        // The position after the cut; -1 when the entry it stood on did not come.
        int pos;
        const char* answer;
    };
    // In the second case the scenes 57 and 120 go, and the position moves from 2 to 1 to stay on
    // scene 4. In "both", 150 of the 300 entries name scenes from 10 up; of the other 150, 64 are
    // kept and 86 are past the limit, together the 236 of the message. Positions 100 and 64 stood
    // on entries that were cut, so they become -1.
    const Case cases[] = {
        { "150 scenes and a setlist of 300 over the ten kept", sessionWith (150, numbered (300, 10), 100), 140, 0, 236,
          numbered (64, 10), -1,
          "140 cenas da sessão ficaram de fora: o Belvarion guarda 10 cenas, e as cenas 1 a 10 da sessão foram importadas.\n\n"
          "236 entradas do setlist ficaram de fora: passam das 64 entradas que o setlist guarda; as outras seguem na ordem "
          "da sessão.\n\nTodo o resto da sessão foi importado." },
        // An entry naming a scene that did not come is not moved to scene 1: it goes, and the next ones move up.
        { "a setlist naming scenes past the ten", sessionWith (150, { 3, 57, 4, 120, 2 }, 2), 140, 2, 0, { 3, 4, 2 }, 1,
          "2 entradas do setlist ficaram de fora: chamam cenas que ficaram de fora; as outras seguem na ordem da sessão." },
        { "both", sessionWith (11, numbered (300, 20), 0), 1, 150, 86, numbered (64, 10), 0,
          "1 cena da sessão ficou de fora: o Belvarion guarda 10 cenas, e as cenas 1 a 10 da sessão foram importadas.\n\n"
          "236 entradas do setlist ficaram de fora: 150 chamam cenas que ficaram de fora e 86 passam das 64 entradas que o "
          "setlist guarda; as outras seguem na ordem da sessão." },
        { "one entry past the limit", sessionWith (10, numbered (65, 10), 64), 0, 0, 1, numbered (64, 10), -1,
          "1 entrada do setlist ficou de fora: passa das 64 entradas que o setlist guarda" },
        { "a session within the limits", sessionWith (10, { 4, 1 }, 1), 0, 0, 0, { 4, 1 }, 1, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto read = lerSessao (write ("cut.solmeaset.xml", c.text), nullptr);
        ASSERT_TRUE (read.ok()) << read.erro;
        const auto& s = read.sessao;
        EXPECT_EQ (s.deFora.cenas, c.scenes);
        EXPECT_EQ (s.deFora.entradasDeCenasDeFora, c.namingScenesLeftOut);
        EXPECT_EQ (s.deFora.entradasAlemDoLimite, c.pastTheLimit);

        if (! c.setlist.empty())
        {
            // An assertion that stops the test, because the loop below goes by the expected
            // length.
            ASSERT_EQ (s.setlist.size, (int) c.setlist.size());

            for (size_t i = 0; i < c.setlist.size(); ++i)
                EXPECT_EQ (s.setlist.entradas[i], c.setlist[i]) << "entry " << i;

            EXPECT_EQ (s.setlist.pos, c.pos);
        }

        const auto answer = avisoDoQueFicouDeFora (s.deFora);

        if (c.answer == nullptr)
            EXPECT_TRUE (answer.isEmpty()) << answer;
        else
            EXPECT_TRUE (answer.contains (juce::String::fromUTF8 (c.answer))) << answer;

        EXPECT_TRUE (s.cenas[1].filled && s.cenas[4].filled) << "the ten scenes themselves are read as before";
    }
}

TEST (ServiceSessionFile, AFileAboveTheLimitIsNotRead)
{
    // A sparse file just past the limit: refused by its size, before a byte of it is loaded.
    const auto file = freshFolder ("big").getChildFile ("big.solmeaset.xml");
    {
        // The inner block closes the stream, so the byte is on disk before the size is asked for.
        std::ofstream out (file.getFullPathName().toStdString(), std::ios::binary);
        // Seeking to the limit and writing one byte gives a length of the limit plus one, the
        // smallest size that has to be refused.
        out.seekp (maxBytesDaSessao);
        out.put ('x');
    }

    ASSERT_EQ (file.getSize(), maxBytesDaSessao + 1);
    const auto read = lerSessao (file, nullptr);
    EXPECT_TRUE (read.erro.contains ("grande demais")) << read.erro;
}

TEST (ServiceSessionFile, AFileInAnotherEncodingIsRefusedNamingIt)
{
    // The same good session, saved by an editor in another encoding.
    const auto good = SampleSession().document()->toString();
    // Writes the session as UTF-16 in either byte order, with or without a mark. Without one, the
    // reader has just the byte pattern of the text to go by.
    const auto utf16 = [&good] (bool bigEndian, bool withMark)
    {
        juce::MemoryOutputStream out;

        // Both values go out high byte first: 0xfeff gives FE FF, the big-endian mark, and 0xfffe
        // gives FF FE, the little-endian one.
        if (withMark)
            out.writeShortBigEndian (bigEndian ? (short) 0xfeff : (short) 0xfffe);

        // The characters of the sample each fit one 16-bit unit, accented letters included, so one
        // unit per step carries the whole text. writeShort puts the low byte first.
        for (auto p = good.toUTF16(); ! p.isEmpty(); ++p)
            bigEndian ? out.writeShortBigEndian ((short) *p.getAddress()) : out.writeShort ((short) *p.getAddress());

        return out.getMemoryBlock();
    };

    juce::MemoryOutputStream utf32;
    // writeInt is little-endian, so the file begins FF FE 00 00. Its first two bytes are also the
    // UTF-16 mark, so the reader has to look at four bytes to name UTF-32. The text that follows
    // is plain UTF-8: the mark alone has to decide.
    utf32.writeInt (0x0000feff);
    utf32 << good;

    // An editor that saved the accented letters in Latin-1, and bytes that are no UTF-8 of anything: a sequence cut
    // short, an overlong "<", a surrogate, a byte no UTF-8 holds.
    const auto replacingSceneName = [&good] (const char* bytes, size_t size)
    {
        const auto at = good.indexOf ("Louvor 1");
        juce::MemoryOutputStream out;
        out << good.substring (0, at);
        out.write (bytes, size);
        // The 8 is the length of "Louvor 1". The rest of the file stays valid UTF-8, so the
        // inserted bytes are its single fault.
        out << good.substring (at + 8);
        return out.getMemoryBlock();
    };
    // "Canção" in Latin-1. In UTF-8, 0xe7 would open a three-byte sequence, and 0xe3 cannot
    // continue it.
    const char latin1[] = { 'C', 'a', 'n', (char) 0xe7, (char) 0xe3, 'o' };
    // 0xc3 opens a two-byte sequence, but the next byte is the ASCII character that follows the
    // name.
    const char cut[] = { 'A', (char) 0xc3 };
    // These two bytes would decode to 0x3c, "<", which UTF-8 allows in one byte only. A lax
    // decoder would see markup where a strict one sees an error.
    const char overlong[] = { (char) 0xc0, (char) 0xbc };
    // The three-byte form of U+D800, half of a surrogate pair, which UTF-8 does not allow.
    const char surrogate[] = { (char) 0xed, (char) 0xa0, (char) 0x80 };
    const char never[] = { (char) 0xff };

    const auto otherEncoding = [] (const char* name) { return juce::String::fromUTF8 ("O arquivo está em ") + name; };
    const auto notUtf8 = juce::String::fromUTF8 ("O arquivo não está em UTF-8");
    const std::pair<juce::String, juce::MemoryBlock> files[] = {
        { otherEncoding ("UTF-16"), utf16 (false, true) },
        { otherEncoding ("UTF-16"), utf16 (true, true) },
        { otherEncoding ("UTF-16"), utf16 (false, false) },
        { otherEncoding ("UTF-32"), utf32.getMemoryBlock() },
        { notUtf8, replacingSceneName (latin1, sizeof (latin1)) },
        { notUtf8, replacingSceneName (cut, sizeof (cut)) },
        { notUtf8, replacingSceneName (overlong, sizeof (overlong)) },
        { notUtf8, replacingSceneName (surrogate, sizeof (surrogate)) },
        { notUtf8, replacingSceneName (never, sizeof (never)) },
    };

    for (const auto& [beginning, bytes] : files)
    {
        const auto file = freshFolder ("encodings").getChildFile ("culto.solmeaset.xml");
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto read = lerSessao (file, nullptr);
        EXPECT_FALSE (read.ok());
        // The message has to begin with the encoding found, so a general "not a session" refusal
        // from the XML parser would not pass.
        EXPECT_TRUE (read.erro.startsWith (beginning)) << read.erro;
        EXPECT_TRUE (read.erro.contains (juce::String::fromUTF8 ("Belvarion lê sessões em UTF-8. Exporte a sessão de novo ou salve o arquivo em UTF-8.")))
            << read.erro;
    }

    // The same session saved in UTF-8 by an editor that puts a byte-order mark in front, as the refusal asks: read.
    juce::MemoryOutputStream marked;
    // EF BB BF is the UTF-8 byte-order mark. The reader has to skip it, or the text would not
    // start with the XML itself.
    marked.writeByte ((char) 0xef);
    marked.writeByte ((char) 0xbb);
    marked.writeByte ((char) 0xbf);
    marked << good;
    const auto file = freshFolder ("encodings").getChildFile ("culto.solmeaset.xml");
    ASSERT_TRUE (file.replaceWithData (marked.getData(), marked.getDataSize()));
    const auto read = lerSessao (file, nullptr);
    EXPECT_TRUE (read.ok()) << read.erro;
}

TEST (ServiceSessionFile, EveryImportedFieldIsHeldToTheScenesLimitsAndWhatItWritesReadsBackAtTheNextStart)
{
    // A session another program wrote: a scene name of 20 MB with control characters in it, other texts far past
    // their limits, and a setlist whose size is 2^31.
    SampleSession sample;
    auto& scene = sample.bank[1];
    scene.name = "\t Louvor\x01\x1b[31m " + juce::String::repeatedString ("A", 20 * 1024 * 1024);
    scene.song = "Linha 1\nLinha 2";
    scene.savedAt = juce::String::repeatedString ("9", 1024 * 1024);
    scene.camadas[3].timbre = juce::String::repeatedString ("Piano ", 200000);

    auto document = sample.document();
    auto* setlist = document->getChildByName ("LIVESCENES")->getChildByName ("SETLIST");
    setlist->setAttribute ("name", juce::String::fromUTF8 ("Culto\r\nde domingo — ") + juce::String::repeatedString ("x", 100));
    // Set as text because 2147483648 is one more than a 32-bit int holds; a careless conversion
    // would make it negative.
    setlist->setAttribute ("size", "2147483648");

    // Adds entries 2 to 69 to the sample's two, so 70 are there to read and 64 can be kept.
    for (int i = 2; i < 70; ++i)
    {
        auto* entry = setlist->createNewChildElement ("S");
        entry->setAttribute ("i", i);
        entry->setAttribute ("scene", i % 10);
    }

    const auto file = freshFolder ("limits").getChildFile ("grande.solmeaset.xml");
    ASSERT_TRUE (gravarSessao (file, *document));
    const auto read = lerSessao (file, nullptr);
    ASSERT_TRUE (read.ok()) << read.erro;
    const auto& s = read.sessao;

    const auto& c = s.cenas[1];
    // The leading tab and space are gone and so are the two control characters, though the
    // printable "[31m" after the escape stays. "Louvor[31m " is 11 characters, and 31 letters A
    // bring it to 42.
    EXPECT_EQ (c.name, "Louvor[31m " + juce::String::repeatedString ("A", 31));
    EXPECT_EQ (c.name.length(), 42);
    // A line break is removed and not turned into a space, so the two words meet.
    EXPECT_EQ (c.song, "Linha 1Linha 2");
    EXPECT_LE (c.savedAt.length(), 40);
    EXPECT_LE (c.camadas[3].timbre.length(), 128);
    // Without its line break the beginning has 18 characters, and 46 letters x fill it up to 64.
    EXPECT_EQ (s.setlist.name, juce::String::fromUTF8 ("Cultode domingo — ") + juce::String::repeatedString ("x", 46));
    EXPECT_EQ (s.setlist.size, BelvarionLive::maxSetlist) << "a size past what a number holds is a full setlist";
    // Entry 63 is the last one kept and names scene 3, which shows that the list was filled to its
    // end and not just given a size of 64.
    EXPECT_EQ (s.setlist.entradas[63], 63 % 10);

    // What the import writes, read by the next start's own reader, is the same bank and setlist.
    const auto scenesFile = freshFolder ("next-start").getChildFile ("live-scenes.xml");
    // Goes through the scenes' own writer and reader from here on. If the import let through a
    // value that the next start cuts or refuses, the two comparisons at the end would differ.
    ASSERT_TRUE (belvarion::scenes::gravarDocumentoDeCenas (scenesFile,
                                                            *belvarion::scenes::documentoDeCenas (s.cenas, s.setlist, s.ativa, s.noAr)));
    std::unique_ptr<juce::XmlElement> onDisk;
    ASSERT_EQ (belvarion::scenes::lerDocumentoDeCenas (scenesFile, onDisk), belvarion::scenes::EstadoDoArquivoDeCenas::legivel);

    BelvarionLive::Banco again {};
    // Each scene is put in the place its own index names, not in the order of the file.
    for (auto* e : onDisk->getChildWithTagNameIterator ("SCENE"))
        BelvarionLive::lerCena (*e, again[(size_t) e->getIntAttribute ("index")], false);

    BelvarionLive::Setlist setlistAgain;
    BelvarionLive::lerSetlist (*onDisk, setlistAgain);
    EXPECT_TRUE (BelvarionLive::mesmoBanco (again, s.cenas));
    EXPECT_TRUE (BelvarionLive::mesmaSetlist (setlistAgain, s.setlist));
}

TEST (ServiceSessionFile, AChainThatWouldOutgrowTheSettingsFileIsRefused)
{
    auto chain = chainElement();
    const juce::int64 limit = 1024 * 1024;
    // An empty answer means that the chain fits; otherwise the answer is the reason to show. The
    // 2000 stands for what the settings file holds besides the chain.
    EXPECT_TRUE (setupCabeNaConfiguracao (*chain, 2000, limit).isEmpty());

    // The state alone is now as long as the whole limit, so the rest of the chain's XML is enough
    // to go past it.
    chain->getChildElement (0)->setAttribute ("state", juce::String::repeatedString ("A", (int) limit));
    const auto refused = setupCabeNaConfiguracao (*chain, 2000, limit);
    EXPECT_TRUE (refused.contains ("grande demais")) << refused;
    // The message names the limit itself, 1024 * 1024 bytes, as "1 MB".
    EXPECT_TRUE (refused.contains ("1 MB")) << refused;

    // What the settings file holds besides the chain counts too.
    EXPECT_FALSE (setupCabeNaConfiguracao (*chainElement(), limit, limit).isEmpty());
}
