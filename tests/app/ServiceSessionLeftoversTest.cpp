// What the service session's export and import leave behind, cleaned without touching a file of the player's: the
// copies in "session-backups" (the newest kept, half-made ones and their temporaries gone), an export's temporary
// beside the player's file (the name the export gives, or an earlier version's name over a session cut short; never a
// whole session), the folders the last exports wrote to, and scene pages no scene names.

#include "app/ServiceSessionLeftovers.h"
#include "tests/app/SessionImportFixture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace belvarion::test;
using namespace belvarion::servicesession;

namespace
{
    const auto anHourAgo = [] { return juce::Time::getCurrentTime() - juce::RelativeTime::hours (1.0); };
    const auto aMomentAgo = [] { return juce::Time::getCurrentTime() - juce::RelativeTime::seconds (5.0); };

    juce::File writeOld (const juce::File& file, const juce::String& text)
    {
        file.getParentDirectory().createDirectory();
        EXPECT_TRUE (file.replaceWithText (text));
        EXPECT_TRUE (file.setLastModificationTime (anHourAgo()));
        return file;
    }

    juce::StringArray namesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
            names.add (f.getFileName());

        names.sort (false);
        return names;
    }

    /** A session file's text as the export writes it. */
    juce::String sessionText()
    {
        const auto chain = belvarion::test::sessionimport::chainXml (-3.0, "VST3-Efeito");
        return documentoDaSessao ({}, {}, -1, {}, *chain, {})->toString();
    }
}

TEST (SessionLeftovers, TheNewestCopiesStayAndHalfMadeOnesWithTheTemporariesInsideGo)
{
    const auto copies = freshFolder ("session-backups");
    const auto outside = freshFolder ("session-backups-outside");
    writeOld (outside.getChildFile ("live-scenes.xml"), "fora");

    // Twelve copies, the oldest three of one second (numbered: "-10" is newer than "-2"); the very oldest is the one
    // a journal still names.
    const juce::StringArray made { "antes-da-importacao-20260101-100000", "antes-da-importacao-20260101-100000-2",
                                   "antes-da-importacao-20260101-100000-10" };
    auto all = made;

    for (int day = 2; day <= 10; ++day)
        all.add ("antes-da-importacao-202601" + juce::String (day).paddedLeft ('0', 2) + "-100000");

    for (const auto& name : all)
        writeOld (copies.getChildFile (name).getChildFile ("live-scenes.xml"), name);

    // Temporaries a kill left inside a copy, and a half-made copy, old and young.
    const auto newest = copies.getChildFile (all[all.size() - 1]);
    writeOld (newest.getChildFile ("live-scenes_temp1a2b.xml"), "meio");
    writeOld (newest.getChildFile ("live-scene-pages").getChildFile (juce::String::repeatedString ("ab", 32) + "_temp3c.solmeascene"), "meio");
    const auto page = writeOld (newest.getChildFile ("live-scene-pages").getChildFile (juce::String::repeatedString ("ab", 32) + ".solmeascene"), "pagina");
    writeOld (copies.getChildFile (".antes-da-importacao-20260112-100000.parcial").getChildFile ("chain.xml"), "meio");
    const auto young = copies.getChildFile (".antes-da-importacao-20260113-100000.parcial");
    ASSERT_TRUE (young.createDirectory());

    // The player's own things beside them, a link to a folder elsewhere among them.
    writeOld (copies.getChildFile ("minhas-copias").getChildFile ("culto.txt"), "meu");
    writeOld (copies.getChildFile ("antes-da-importacao-notas.txt"), "meu");
    ASSERT_EQ (::symlink (outside.getFullPathName().toRawUTF8(),
                          copies.getChildFile ("antes-da-importacao-20200101-000000").getFullPathName().toRawUTF8()), 0);

    for (const auto& f : copies.findChildFiles (juce::File::findDirectories, false))
        f.setLastModificationTime (anHourAgo());

    young.setLastModificationTime (juce::Time::getCurrentTime());
    EXPECT_EQ (limparCopiasDeSessao (copies, made[0], aMomentAgo()), 2) << "one copy past the newest ten, one half-made";

    auto kept = all;
    kept.removeString (made[1]);
    kept.addArray ({ ".antes-da-importacao-20260113-100000.parcial", "antes-da-importacao-20200101-000000",
                     "antes-da-importacao-notas.txt", "minhas-copias" });

    kept.sort (false);
    EXPECT_EQ (namesIn (copies), kept);
    EXPECT_EQ (namesIn (newest), juce::StringArray ({ "live-scene-pages", "live-scenes.xml" }));
    EXPECT_EQ (namesIn (page.getParentDirectory()), juce::StringArray (page.getFileName()));
    EXPECT_EQ (outside.getChildFile ("live-scenes.xml").loadFileAsString(), "fora");
}

TEST (SessionLeftovers, OnlyTheExportsOwnTemporariesBesideThePlayersFileGo)
{
    const auto folder = freshFolder ("export-folder");
    const auto target = folder.getChildFile ("Culto.solmeaset.xml");
    const auto text = sessionText();
    const auto cut = text.substring (0, 120);

    // The name the export gives its temporary now, and the framework's name of one that earlier versions gave it.
    const auto ownName = [&target] { return novoTemporarioDeExportacao (target).getFileName(); };
    const auto earlierName = [&target] { return juce::TemporaryFile (target).getFile().getFileName(); };

    const struct { juce::String name, content; bool old, removed; } cases[] = {
        { ownName(), text, true, true },                                           // a whole export, never renamed
        { ownName(), cut, true, true },                                            // cut while it was written
        { ownName(), {}, true, true },                                             // cut before it was written
        { ownName(), text, false, false },                                         // an export writing right now
        { earlierName(), cut, true, true },                                        // an earlier version's, cut short
        { earlierName(), cut, false, false },
        { earlierName(), text, true, false },                                      // a whole session: the player's
        { "culto.solmeaset_tempface.xml", text, true, false },                     // the player's, named alike
        { earlierName(), "Minhas notas do culto", true, false },
        { earlierName(), {}, true, false },                                        // nothing of the program's in it
        { "Culto.solmeaset.xml", cut, true, false },                               // the player's session itself
        { "Culto.solmeaset_temp12ab.txt", cut, true, false },                      // a temporary of another file
        { "Outro_temp3f.xml", cut, true, false },
        { "Culto.solmeaset_tempo.xml", cut, true, false },
        { ".belvarion-exportacao-notas", cut, true, false },                       // not the name the export gives
        { ".belvarion-exportacao-" + juce::String::repeatedString ("AB", 16), cut, true, false },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.getChildFile (c.name);
        ASSERT_FALSE (file.exists()) << c.name;
        ASSERT_TRUE (file.replaceWithText (c.content));

        if (c.old)
        {
            ASSERT_TRUE (file.setLastModificationTime (anHourAgo()));
        }
    }

    // Not plain files: a folder and a link named as temporaries, the link to a session elsewhere.
    const auto elsewhere = writeOld (freshFolder ("export-elsewhere").getChildFile ("Outra.solmeaset.xml"), cut);
    const auto link = folder.getChildFile (ownName());
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    const auto folderNamed = folder.getChildFile (earlierName());
    ASSERT_TRUE (folderNamed.createDirectory());

    EXPECT_EQ (removerTemporariosDeExportacao (folder, aMomentAgo()), 4);

    for (const auto& c : cases)
        EXPECT_EQ (folder.getChildFile (c.name).existsAsFile(), ! c.removed) << c.name << " " << c.content.substring (0, 20);

    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (folderNamed.isDirectory());
    EXPECT_EQ (elsewhere.loadFileAsString(), cut);
}

// The export writes through a temporary of the name the sweep knows, and leaves nothing beside the player's file.
TEST (SessionLeftovers, AnExportLeavesOnlyThePlayersFileAndItsTemporaryIsOneTheSweepTakes)
{
    const auto folder = freshFolder ("export-write");
    const auto target = folder.getChildFile ("Culto.solmeaset.xml");
    const auto chain = belvarion::test::sessionimport::chainXml (-3.0, "VST3-Efeito");
    const auto document = documentoDaSessao ({}, {}, -1, {}, *chain, {});

    ASSERT_TRUE (writeOld (target, "versao anterior").existsAsFile());
    ASSERT_TRUE (gravarSessao (target, *document));
    EXPECT_EQ (target.loadFileAsString(), document->toString());
    EXPECT_EQ (namesIn (folder), juce::StringArray (target.getFileName()));

    const auto temporary = novoTemporarioDeExportacao (target);
    EXPECT_EQ (temporary.getParentDirectory(), folder);
    EXPECT_FALSE (temporary.exists());
    writeOld (temporary, document->toString());
    EXPECT_TRUE (temporarioDeExportacaoDoPrograma (temporary));

    // A folder that is gone: nothing is written, nothing is left.
    EXPECT_FALSE (gravarSessao (folder.getChildFile ("sumiu").getChildFile ("Culto.solmeaset.xml"), *document));
}

TEST (SessionLeftovers, AStartCleansTheFoldersTheLastExportsWroteToAndNoOther)
{
    juce::PropertySet settings;
    juce::Array<juce::File> folders;

    for (int i = 0; i < maxPastasDeExportacaoLembradas + 2; ++i)
    {
        folders.add (freshFolder ("export-" + juce::String (i)));
        lembrarPastaDeExportacao (settings, folders.getLast());
    }

    // The newest first, a repeated export moving its folder to the front, the oldest forgotten.
    lembrarPastaDeExportacao (settings, folders[4]);
    const auto remembered = pastasDeExportacaoLembradas (settings);
    ASSERT_EQ (remembered.size(), maxPastasDeExportacaoLembradas);
    EXPECT_EQ (remembered[0], folders[4].getFullPathName());
    EXPECT_EQ (remembered[1], folders.getLast().getFullPathName());
    EXPECT_FALSE (remembered.contains (folders[1].getFullPathName()));

    // A line that is no absolute path is nothing.
    settings.setValue (chavePastasDeExportacao, settings.getValue (chavePastasDeExportacao) + "\nrelativa/pasta");
    EXPECT_EQ (pastasDeExportacaoLembradas (settings), remembered);

    const auto text = sessionText();
    const auto leftIn = [&text] (const juce::File& folder)
    {
        return writeOld (novoTemporarioDeExportacao (folder.getChildFile ("Culto.solmeaset.xml")), text);
    };
    const auto inRemembered = leftIn (folders[4]);
    const auto inForgotten = leftIn (folders[1]);
    ASSERT_TRUE (inRemembered.existsAsFile() && inForgotten.existsAsFile());

    const auto places = LugaresDaImportacao::aoLadoDe (freshFolder ("export-settings").getChildFile ("Belvarion.settings"));
    limparSobrasDaSessaoNaAbertura (settings, places, aMomentAgo());
    EXPECT_FALSE (inRemembered.exists());
    EXPECT_TRUE (inForgotten.exists()) << "a folder the program no longer knows is not looked into";
}

TEST (SessionLeftovers, PagesNoSceneNamesGoOnceOld)
{
    const auto pages = freshFolder ("orphan-pages");
    const auto id = [] (const char* tag) { return belvarion::scenes::PaginasDeCena::digest (belvarion::test::sessionimport::pageBytes (tag)); };
    auto bank = belvarion::test::sessionimport::bankNaming ({ id ("A") }, "Cena");
    bank[5].idDeEstadoDoMotor = id ("B").toUpperCase();   // named in either case, by a scene not recorded

    const struct { juce::String name; bool old, removed; } cases[] = {
        { id ("A") + ".solmeascene", true, false },
        { id ("B") + ".solmeascene", true, false },
        { id ("C") + ".solmeascene", true, true },
        { id ("D") + ".solmeascene", false, false },               // written a moment ago
        { id ("E").toUpperCase() + ".solmeascene", true, false },  // no name the program gives
        { "notas.solmeascene", true, false },
        { id ("F") + ".txt", true, false },
    };

    for (const auto& c : cases)
    {
        const auto file = pages.getChildFile (c.name);
        ASSERT_TRUE (file.replaceWithText ("pagina"));

        if (c.old)
        {
            ASSERT_TRUE (file.setLastModificationTime (anHourAgo()));
        }
    }

    EXPECT_EQ (removerPaginasOrfas (pages, bank, aMomentAgo()), 1);

    for (const auto& c : cases)
        EXPECT_EQ (pages.getChildFile (c.name).exists(), ! c.removed) << c.name;
}
