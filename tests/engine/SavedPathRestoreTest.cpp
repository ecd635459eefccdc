// Every path a restored engine state carries, fed the hostile things a session from another player could name:
// a path that climbs out of its folder, absolute paths outside the libraries (one of them a good sound), a link
// in the library that leads out, a FIFO, a socket, a folder and a file that is not there. None is loaded or even
// opened, the screen is told which channel did not load and why, the state keeps what it named for the next save,
// and the Nord folders the program searches stay as they were.

#include "engine/state/VedizurProcessor.h"
#include "files/SavedPaths.h"
#include "nord/formats/NpnoBank.h"
#include "tests/engine/LibraryTestSupport.h"
#include "tests/engine/NordLoads.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/SoundFontBuilder.h"

#include <gtest/gtest.h>

using namespace belvarion::test;

namespace
{
    juce::String u8 (const char* text) { return juce::String::fromUTF8 (text); }

    struct Rig
    {
        library::ScopedLibraryPlaces libraryPlaces;
        nordlib::ScopedNordPlaces nordPlaces;
        juce::File outside { freshFolder ("outro-computador") };
        std::unique_ptr<VedizurProcessor> engine = std::make_unique<VedizurProcessor>();

        Rig() { engine->prepareToPlay (48000.0, 256); }

        ~Rig()
        {
            engine.reset();
            pumpMessages (20);
        }

        /** The restore, and the loads it started until they hand back (their files are read on the library pool). */
        void restore (const juce::XmlElement& document)
        {
            juce::MemoryBlock block;
            juce::AudioProcessor::copyXmlToBinary (document, block);
            engine->setStateInformation (block.getData(), (int) block.getSize());
            EXPECT_TRUE (waitForEngineLoads (*engine));
        }

        std::unique_ptr<juce::XmlElement> capture() const
        {
            juce::MemoryBlock block;
            engine->getStateInformation (block);
            return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
        }

        /** A state whose one layer plays a file: `flag` set, its path in `attribute`. */
        static juce::XmlElement withLayer (int index, const char* flag, const char* attribute, const juce::String& path)
        {
            juce::XmlElement root ("VEDIZUR2");
            auto* layer = root.createNewChildElement ("LAYER");
            layer->setAttribute ("index", index);
            layer->setAttribute (flag, 1);
            layer->setAttribute (attribute, path);
            return root;
        }

        static const juce::XmlElement* layerOf (const juce::XmlElement& document, int index)
        {
            for (auto* e : document.getChildWithTagNameIterator ("LAYER"))
                if (e->getIntAttribute ("index", -1) == index)
                    return e;

            return nullptr;
        }

        /** The layer's one untold failure names the path and gives the reason; the saved path is written back. */
        void expectToldAndKept (int layer, const HostilePath& row, const char* attribute)
        {
            const auto failures = engine->takeUntoldLoadFailures();
            ASSERT_EQ (failures.size(), 1u);
            EXPECT_EQ (failures[0].layer, layer);
            EXPECT_EQ (failures[0].name, belvarion::files::savedPathName (row.saved));
            EXPECT_TRUE (failures[0].reason.contains (row.reasonHas)) << failures[0].reason;
            EXPECT_TRUE (belvarion::engine::loadFailureNotice (failures).startsWith ("Canal " + juce::String (layer + 1)
                                                                                    + ": falha ao carregar"));

            const auto saved = capture();
            const auto* element = layerOf (*saved, layer);
            ASSERT_NE (element, nullptr);
            EXPECT_EQ (element->getStringAttribute (attribute), row.saved);
        }
    };
}

TEST (SavedPathRestore, ASoundFontPathLoadsOnlyFromTheLibrariesAndEveryRefusalIsToldPerChannel)
{
    Rig rig;
    const auto home = VedizurProcessor::soundFontsFolder();
    ASSERT_NE (home, juce::File());

    SoundFontBuilder b;
    b.addPreset ("Piano", 0, 0, b.addInstrument ("sine", { { b.addSineSample ("sine", 100, 40, 44100, 69) } }));
    ASSERT_TRUE (b.writeTo (home.getChildFile ("Piano.sf2")));
    const auto good = rig.outside.getChildFile ("Piano de fora.sf2");
    ASSERT_TRUE (b.writeTo (good));

    juce::File fifo;
    const auto rows = hostilePathsBeside (home, good, ".sf2", fifo);
    const FifoTripwire tripwire ({ fifo });

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        rig.restore (Rig::withLayer (3, "soundFont", "sfPath", row.saved));

        EXPECT_FALSE (rig.engine->soundFont[3].load());
        EXPECT_TRUE (rig.engine->restorePending[3].load());
        rig.expectToldAndKept (3, row, "sfPath");
    }

    EXPECT_TRUE (tripwire.opened().isEmpty()) << "a SoundFont path was opened as a file";

    // What lives in the SoundFonts folder still comes back.
    rig.restore (Rig::withLayer (3, "soundFont", "sfPath", "Piano.sf2"));
    EXPECT_TRUE (pumpUntil ([&] { return rig.engine->loadsInFlight->load() == 0; }, waitBoundMs));
    EXPECT_TRUE (rig.engine->soundFont[3].load());
    EXPECT_TRUE (rig.engine->takeUntoldLoadFailures().empty());
}

TEST (SavedPathRestore, ANordFilePathLoadsOnlyFromTheLibrariesAndNeverAddsAUserFolder)
{
    Rig rig;
    const auto home = rig.nordPlaces.nordFolder();
    nordlib::writeFileBytes (home.getChildFile ("Pianos/Grand Sala.npno"), nordlib::playablePiano ("Grand Sala"));
    const auto good = nordlib::writeFileBytes (rig.outside.getChildFile ("Secreto.npno"),
                                               nordlib::playablePiano ("Secreto"));

    juce::File fifo;
    const auto rows = hostilePathsBeside (home, good, ".npno", fifo);
    const FifoTripwire tripwire ({ fifo });

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        rig.restore (Rig::withLayer (5, "nordEngine", "nordPath", row.saved));

        EXPECT_EQ (rig.engine->layerNordInstance[5].load(), nullptr);
        rig.expectToldAndKept (5, row, "nordPath");
    }

    EXPECT_TRUE (tripwire.opened().isEmpty()) << "a Nord path was opened as a file";
    EXPECT_TRUE (belvarion::nord::NordPaths::userFolders().isEmpty());
    EXPECT_FALSE (rig.nordPlaces.nordFile (belvarion::nord::NordPaths::userFoldersFileName).exists());

    // A piano of the Nord folder, and one of a folder the player added by hand, still come back.
    rig.restore (Rig::withLayer (5, "nordEngine", "nordPath", "Pianos/Grand Sala.npno"));
    EXPECT_NE (rig.engine->layerNordInstance[5].load(), nullptr);

    const auto added = freshFolder ("pianos-do-jogador");
    const auto own = nordlib::writeFileBytes (added.getChildFile ("Meu Piano.npno"),
                                              nordlib::playablePiano ("Meu Piano"));
    ASSERT_TRUE (belvarion::nord::NordPaths::addUserFolder (added));
    rig.restore (Rig::withLayer (6, "nordEngine", "nordPath", own.getFullPathName()));
    EXPECT_NE (rig.engine->layerNordInstance[6].load(), nullptr);
    EXPECT_TRUE (rig.engine->takeUntoldLoadFailures().empty());
}

TEST (SavedPathRestore, ANordProgramContainerOutsideTheLibrariesIsNeitherReadNorNamedAgain)
{
    Rig rig;
    const auto home = rig.nordPlaces.nordFolder();
    const auto piano = nordlib::writeFileBytes (home.getChildFile ("Pianos/Grand Sala.npno"),
                                                nordlib::playablePiano ("Grand Sala#Lrg"));
    const auto hash = (int) belvarion::nord::NpnoBank::inspectHeader (piano).identityHash;
    const auto good = nordlib::writeFileBytes (rig.outside.getChildFile ("Programa.ns4p"),
                                               nordlib::playablePiano ("Programa"));
    juce::File fifo;
    const auto rows = hostilePathsBeside (home, good, ".ns4p", fifo);
    const FifoTripwire tripwire ({ fifo });

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);

        // A session whose piano section comes back from the library, whatever its container.
        auto root = Rig::withLayer (1, "nordEngine", "nordPath", "Pianos/Grand Sala.npno");
        auto* session = root.createNewChildElement ("NORD_SESSION");
        session->setAttribute ("containerPath", row.saved);
        session->setAttribute ("pno0Ch", 6);
        session->setAttribute ("pno0S1", 1);
        session->setAttribute ("pno0Hash", hash);
        rig.restore (root);

        const auto& s = rig.engine->nordSession;
        ASSERT_TRUE (s.active);
        EXPECT_FALSE (s.loadedFromProgram);

        if (row.reasonHas == u8 ("não encontrado"))
            EXPECT_EQ (s.containerPath, home.getChildFile (row.saved).getFullPathName());   // it may come back
        else
            EXPECT_TRUE (s.containerPath.isEmpty()) << s.containerPath;
    }

    EXPECT_TRUE (tripwire.opened().isEmpty()) << "a program container was opened as a file";
    EXPECT_TRUE (belvarion::nord::NordPaths::userFolders().isEmpty());
}

TEST (SavedPathRestore, TheSamplesFolderMovesOnlyToALibraryFolder)
{
    Rig rig;
    const auto before = rig.engine->root;
    const auto library = rig.libraryPlaces.managed.getChildFile ("Libraries/Outra");
    ASSERT_TRUE (library.createDirectory());
    makeLink (rig.libraryPlaces.managed.getChildFile ("Libraries/Atalho"), rig.outside);

    for (const auto* hostile : { "/etc", "../../../../../../etc", "Libraries/Outra" })
    {
        SCOPED_TRACE (hostile);
        juce::XmlElement root ("VEDIZUR2");
        root.setAttribute ("root", hostile);
        rig.restore (root);
        EXPECT_EQ (rig.engine->root, before);
    }

    for (const auto& hostile : { rig.outside, rig.libraryPlaces.managed.getChildFile ("Libraries/Atalho") })
    {
        SCOPED_TRACE (hostile.getFullPathName());
        juce::XmlElement root ("VEDIZUR2");
        root.setAttribute ("root", hostile.getFullPathName());
        rig.restore (root);
        EXPECT_EQ (rig.engine->root, before);
    }

    juce::XmlElement root ("VEDIZUR2");
    root.setAttribute ("root", library.getFullPathName());
    rig.restore (root);
    EXPECT_EQ (rig.engine->root, library);
}
