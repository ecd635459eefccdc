// What the service session's import answers when it cannot take the whole file: a session from a program that
// keeps more scenes and a longer setlist imports its first ten scenes and 64 entries, and a box says how many of
// each stayed out and why, beside where the replaced session was kept.

#include "app/ServiceSessionFile.h"
#include "tests/app/MainComponentOnScreen.h"
#include "tests/app/MainComponentRig.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

TEST (MainComponentSessionAnswers, AnImportOfMoreScenesAndEntriesThanKeptHereSaysHowManyStayedOutInABox)
{
    // Its box needs a display to stand on.
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    MainComponentRig rig;
    auto& mc = rig.start();
    ASSERT_TRUE (pumpUntil ([&] { return rig.engine() != nullptr && ! rig.engine()->isBusyLoading(); }, waitBoundMs));

    // This machine's session, then given 150 scenes and a setlist of 300 entries that walks all of them.
    const auto file = belvarion::servicesession::arquivoDeSessao (freshFolder ("session-answers").getChildFile ("Grande"));
    ASSERT_TRUE (mc.finishCultSessionExport (file)) << rig.log.all().joinIntoString ("\n");
    auto document = juce::parseXML (file);
    ASSERT_NE (document, nullptr);
    auto* scenes = document->getChildByName ("LIVESCENES");

    for (int i = BelvarionLive::numCenas; i < 150; ++i)
    {
        auto* scene = scenes->createNewChildElement ("SCENE");
        scene->setAttribute ("index", i);
        scene->setAttribute ("filled", 1);
        scene->setAttribute ("name", "Cena " + juce::String (i + 1));
    }

    scenes->removeChildElement (scenes->getChildByName ("SETLIST"), true);
    auto* setlist = scenes->createNewChildElement ("SETLIST");
    setlist->setAttribute ("name", juce::String::fromUTF8 ("Conferência"));
    setlist->setAttribute ("size", 300);
    setlist->setAttribute ("pos", 0);

    for (int i = 0; i < 300; ++i)
    {
        auto* entry = setlist->createNewChildElement ("S");
        entry->setAttribute ("i", i);
        entry->setAttribute ("scene", i % 150);
    }

    ASSERT_TRUE (belvarion::servicesession::gravarSessao (file, *document));

    MainComponentOnScreen screen (mc, 1280, 720);
    rig.log.clear();
    ASSERT_TRUE (mc.finishCultSessionImport (file)) << rig.log.all().joinIntoString ("\n");

    // Ten scenes, and of the setlist only the 20 entries that name them (scenes 1 to 10, twice), in their order.
    const auto& imported = mc.getLiveScenes().setlist;
    ASSERT_EQ (imported.size, 20);

    for (int i = 0; i < imported.size; ++i)
        EXPECT_EQ (imported.entradas[(size_t) i], i % 10) << "entry " << i;

    const auto line = rig.log.first (juce::String::fromUTF8 ("SESSAO: Sessão importada com partes de fora - "));
    EXPECT_TRUE (line.contains (juce::String::fromUTF8 ("140 cenas da sessão ficaram de fora: o Belvarion guarda 10 cenas"))) << line;
    EXPECT_TRUE (line.contains (juce::String::fromUTF8 ("280 entradas do setlist ficaram de fora: chamam cenas que ficaram de fora"))) << line;
    EXPECT_TRUE (line.contains (juce::String::fromUTF8 ("A sessão anterior ficou guardada em ") + mc.getLastSessionBackup().getFullPathName()))
        << line;

    // Said in a box that stays until the player answers it.
    juce::AlertWindow* box = nullptr;
    pumpUntil ([&] { return (box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent())) != nullptr; }, waitBoundMs);
    ASSERT_NE (box, nullptr) << rig.log.all().joinIntoString ("\n");
    EXPECT_EQ (box->getName(), juce::String::fromUTF8 ("Sessão importada com partes de fora"));
    keepWindowSnapshot (*box, "session-import-left-out");
    box->exitModalState (0);
    pumpPending();
}
