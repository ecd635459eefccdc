// The service session's import as a journaled transaction, in this process: an import cut short at each of its
// steps is undone or completed by the next start, which says so until the player was told; a failure puts back
// what it replaced; and a journal that cannot be trusted is left alone, with everything it may lead back to.

#include "app/ServiceSessionImport.h"
#include "app/ServiceSessionLeftovers.h"
#include "tests/app/SessionImportFixture.h"
#include "tests/audio/host/HostTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::sessionimport;
using namespace belvarion::servicesession;
using Resultado = RecuperacaoDaImportacao::Resultado;

namespace
{
    /** Where an import is cut short in this process: the step's probe throws, and nothing after it runs. */
    struct CutShort
    {
        std::string step;
    };

    std::string& stepToCut()
    {
        static std::string step;
        return step;
    }

    void cutAtStep (const char* step)
    {
        if (stepToCut() == step)
            throw CutShort { step };
    }

    /** The import of the fixture's session, as the main component runs it (the scenes written as the scenes file
        holds them). */
    ResultadoDaImportacao importTheSession (const TwoSessions& two, juce::PropertiesFile& store,
                                            std::function<bool()> writeScenes = {})
    {
        auto reading = lerSessao (two.session, nullptr);
        EXPECT_TRUE (reading.ok()) << reading.erro;
        const auto& s = reading.sessao;
        const auto current = bankNaming ({ two.ids[0], two.ids[1] }, "Antiga");

        if (writeScenes == nullptr)
            writeScenes = [&two, &s]
            {
                return belvarion::scenes::gravarDocumentoDeCenas (two.places.cenas,
                                                                  *belvarion::scenes::documentoDeCenas (s.cenas, s.setlist, s.ativa, s.noAr));
            };

        return importarArquivosDaSessao (store, two.places, two.session.getFileName(), current, s, writeScenes);
    }

    /** The chain, the scenes file and the pages as they stand. */
    struct SessionPlaces
    {
        juce::String chain;
        juce::MemoryBlock scenes;
        std::map<juce::String, juce::MemoryBlock> pages;

        static SessionPlaces of (const TwoSessions& two)
        {
            SessionPlaces p;
            p.chain = juce::PropertiesFile (two.settings, belvarionSettingsOptions()).getValue ("chain");
            two.places.cenas.loadFileAsData (p.scenes);
            p.pages = pagesOf (treeOf (two.settings.getParentDirectory()));
            return p;
        }

        bool operator== (const SessionPlaces& o) const { return chain == o.chain && scenes == o.scenes && pages == o.pages; }
    };

    class SessionImportTransaction : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            folder = freshFolder ("session-import");
            two = writeTwoSessions (folder.getChildFile ("Belvarion.settings"));
            start = treeOf (folder);
            previous = SessionPlaces::of (two);
        }

        void TearDown() override { definirSondaDaImportacao (nullptr); }

        juce::File folder;
        TwoSessions two;
        FolderTree start;
        SessionPlaces previous;
    };
}

TEST_F (SessionImportTransaction, AnImportCutShortAtEachStepIsUndoneOrCompletedAndToldUntilThePlayerSawIt)
{
    // A whole import first: the state every later step must reach.
    SessionPlaces imported;
    {
        juce::PropertiesFile store (two.settings, belvarionSettingsOptions());
        ASSERT_TRUE (importTheSession (two, store).ok());
        imported = SessionPlaces::of (two);
        ASSERT_FALSE (imported == previous);
    }

    const struct { const char* step; Resultado expected; bool importedStands; } cases[] = {
        { "copia", Resultado::nenhuma, false },           // the copy is made, nothing replaced, no journal yet
        { "diario-pendente", Resultado::desfeita, false },
        { "paginas", Resultado::desfeita, false },
        { "cadeia", Resultado::desfeita, false },          // the imported chain beside the previous scenes
        { "cenas", Resultado::desfeita, false },           // every file written, the mark not yet
        { "diario-gravado", Resultado::concluida, true },
        { "paginas-antigas", Resultado::concluida, true },
        { "concluida", Resultado::nenhuma, true },         // the journal gone: the import stands whole, nothing to say
    };

    definirSondaDaImportacao (cutAtStep);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        putTree (folder, start);
        stepToCut() = c.step;

        {
            juce::PropertiesFile store (two.settings, belvarionSettingsOptions());
            EXPECT_THROW (importTheSession (two, store), CutShort);
        }

        stepToCut().clear();
        const auto& expectedPlaces = c.importedStands ? imported : previous;

        // Two starts: the first dies before its notice shows, so the second says the same and changes nothing.
        for (int startNumber = 1; startNumber <= 2; ++startNumber)
        {
            SCOPED_TRACE ("start " + juce::String (startNumber));
            host::LogCapture log;
            juce::PropertiesFile store (two.settings, belvarionSettingsOptions());
            const auto recovery = recuperarImportacaoInterrompida (store, two.places);
            EXPECT_EQ (recovery.resultado, c.expected);
            EXPECT_TRUE (SessionPlaces::of (two) == expectedPlaces);

            const auto notice = avisoDaImportacaoRecuperada (recovery);

            if (c.expected == Resultado::nenhuma)
            {
                EXPECT_TRUE (notice.title.isEmpty());
                continue;
            }

            EXPECT_EQ (notice.title, juce::String::fromUTF8 (c.expected == Resultado::desfeita ? "Importação de sessão desfeita"
                                                                                              : "Importação de sessão concluída"));
            EXPECT_TRUE (notice.message.contains ("\"entrada.solmeaset.xml\"")) << notice.message;
            EXPECT_TRUE (notice.message.contains (recovery.copia.getFullPathName())) << notice.message;
            EXPECT_EQ (recovery.copia.getParentDirectory(), two.places.copias);
            EXPECT_EQ (log.count ("SESSAO: importacao interrompida de entrada.solmeaset.xml "), startNumber == 1 ? 1 : 0)
                << "the work is done once, the notice owed until shown";
        }

        // Once shown, the journal goes and a later start finds nothing to say.
        esquecerImportacaoRecuperada (two.places);
        EXPECT_FALSE (two.places.diario.exists());
        juce::PropertiesFile store (two.settings, belvarionSettingsOptions());
        EXPECT_EQ (recuperarImportacaoInterrompida (store, two.places).resultado, Resultado::nenhuma);
        EXPECT_TRUE (SessionPlaces::of (two) == expectedPlaces);
    }
}

TEST_F (SessionImportTransaction, AFailedWritePutsBackWhatWasReplacedAndAnUndoThatCannotFinishIsLeftToTheNextStart)
{
    // The scenes file cannot be written: the chain and the pages written before it go back, the journal goes.
    {
        juce::PropertiesFile store (two.settings, belvarionSettingsOptions());
        const auto result = importTheSession (two, store, [] { return false; });
        EXPECT_TRUE (result.erro.contains (juce::String::fromUTF8 ("As cenas da sessão não puderam ser gravadas. Nada foi substituído.")))
            << result.erro;
        EXPECT_EQ (store.getValue ("chain"), previous.chain) << "the store the program goes on with";
    }

    EXPECT_TRUE (SessionPlaces::of (two) == previous);
    EXPECT_FALSE (two.places.diario.exists());

    // The copy's chain is gone by the time the undo needs it: the failure says the next start undoes the import,
    // and it does once the copy is whole again.
    juce::File chainCopy;
    juce::MemoryBlock chainCopyBytes;
    {
        juce::PropertiesFile store (two.settings, belvarionSettingsOptions());
        const auto result = importTheSession (two, store, [&]
        {
            DiarioDaImportacao d;
            EXPECT_EQ (lerDiario (two.places.diario, d), LeituraDoDiario::legivel);
            chainCopy = two.places.copias.getChildFile (d.copia).getChildFile ("chain.xml");
            chainCopy.loadFileAsData (chainCopyBytes);
            EXPECT_TRUE (chainCopy.deleteFile());
            return false;
        });
        EXPECT_TRUE (result.erro.contains (juce::String::fromUTF8 ("o Belvarion desfaz a importação na próxima abertura")))
            << result.erro;
        EXPECT_TRUE (result.erro.contains (result.copia.getFullPathName()));
    }

    EXPECT_TRUE (two.places.diario.existsAsFile()) << "the way back is kept";
    ASSERT_TRUE (chainCopy.replaceWithData (chainCopyBytes.getData(), chainCopyBytes.getSize()));
    juce::PropertiesFile store (two.settings, belvarionSettingsOptions());
    EXPECT_EQ (recuperarImportacaoInterrompida (store, two.places).resultado, Resultado::desfeita);
    EXPECT_TRUE (SessionPlaces::of (two) == previous);
}

TEST_F (SessionImportTransaction, AJournalThatCannotBeTrustedIsLeftAloneAndNoImportReplacesIt)
{
    const auto good = [this]
    {
        juce::XmlElement root ("BELVARION_SESSION_IMPORT");
        root.setAttribute ("version", 1);
        root.setAttribute ("phase", "pendente");
        root.setAttribute ("session", "entrada.solmeaset.xml");
        root.setAttribute ("backup", "antes-da-importacao-20260104-101500");
        root.setAttribute ("scenesExisted", 1);
        root.setAttribute ("chainExisted", 1);
        root.createNewChildElement ("ADDED")->setAttribute ("id", two.ids[2]);
        return root;
    };

    const auto variant = [&] (std::function<void (juce::XmlElement&)> change)
    {
        auto root = good();
        change (root);
        return root.toString();
    };

    const std::pair<const char*, juce::String> cases[] = {
        { "newer version", variant ([] (juce::XmlElement& r) { r.setAttribute ("version", 2); }) },
        { "unknown phase", variant ([] (juce::XmlElement& r) { r.setAttribute ("phase", "talvez"); }) },
        // The copy is looked for inside "session-backups" only.
        { "copy outside", variant ([] (juce::XmlElement& r) { r.setAttribute ("backup", "../outra-pasta"); }) },
        { "page not an id", variant ([] (juce::XmlElement& r) { r.getChildByName ("ADDED")->setAttribute ("id", "../Belvarion.settings"); }) },
        { "flag not 0 or 1", variant ([] (juce::XmlElement& r) { r.setAttribute ("chainExisted", "sim"); }) },
        { "cut", good().toString().dropLastCharacters (30) },
        { "too large", variant ([] (juce::XmlElement& r) { r.setAttribute ("session", juce::String::repeatedString ("x", 70000)); }) },
    };

    for (const auto& [what, text] : cases)
    {
        SCOPED_TRACE (what);
        putTree (folder, start);
        ASSERT_TRUE (two.places.diario.replaceWithText (text));

        // What a start led outside "session-backups" would put back.
        ASSERT_TRUE (folder.getChildFile ("outra-pasta").createDirectory());

        for (auto* name : { "chain.xml", "live-scenes.xml" })
            ASSERT_TRUE (folder.getChildFile ("outra-pasta").getChildFile (name).replaceWithText ("<CHAIN/>"));

        const auto before = treeOf (folder);

        juce::PropertiesFile store (two.settings, belvarionSettingsOptions());
        const auto recovery = recuperarImportacaoInterrompida (store, two.places);
        EXPECT_EQ (recovery.resultado, Resultado::falhou);
        const auto notice = avisoDaImportacaoRecuperada (recovery);
        EXPECT_EQ (notice.title, juce::String::fromUTF8 ("Importação de sessão não conferida"));
        EXPECT_TRUE (notice.message.contains (two.places.copias.getFullPathName())) << notice.message;
        EXPECT_TRUE (notice.message.contains (two.places.diario.getFullPathName())) << notice.message;

        esquecerImportacaoRecuperada (two.places);
        EXPECT_TRUE (importTheSession (two, store).erro.contains (juce::String::fromUTF8 ("não terminou")));
        EXPECT_TRUE (treeOf (folder) == before) << "nothing touched, the journal included";
    }

    // A folder in the journal's place is no journal either.
    putTree (folder, start);
    ASSERT_TRUE (two.places.diario.createDirectory());
    juce::PropertiesFile store (two.settings, belvarionSettingsOptions());
    EXPECT_EQ (recuperarImportacaoInterrompida (store, two.places).resultado, Resultado::falhou);
    EXPECT_TRUE (two.places.diario.isDirectory());
}
