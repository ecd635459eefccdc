// Failed loads into a layer as the screen gets them: the notice that names each channel's file and reason, the one
// for a timbre that loaded without some of its files, every kind of load that fails kept once with its reason, and
// a failure that a later request or clear of its layer overtook before the screen told it, which is no news any
// more.

#include "engine/content/LayerLoadFailures.h"
#include "files/SavedPaths.h"
#include "tests/engine/ContentTestRig.h"
#include "tests/engine/NordLoads.h"
#include "tests/engine/SoundFontLoads.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::content;
using belvarion::engine::LayerLoadFailure;
namespace reason = belvarion::engine::loadfailure;

TEST (LoadFailureNotice, NamesEveryChannelWithItsFileAndReason)
{
    const auto none = reason::noSamples(), nord = reason::damagedNordPiano(), sf2 = reason::unreadableSoundFont();
    const struct
    {
        std::vector<LayerLoadFailure> failures;
        const char* notice;
    } cases[] = {
        { {}, "" },
        { { { 2, "Grand", none } }, "Canal 3: falha ao carregar Grand — nenhuma amostra pôde ser lida" },
        { { { 0, "  ", "" } }, "Canal 1: falha ao carregar — motivo desconhecido" },
        // A shared reason does not hide which file each channel lost.
        { { { 1, "Pad", none }, { 4, "Cordas", none } },
          "Canal 2: falha ao carregar Pad — nenhuma amostra pôde ser lida; "
          "Canal 5: falha ao carregar Cordas — nenhuma amostra pôde ser lida" },
        { { { 1, "Piano", sf2 }, { 2, "Coro", sf2 }, { 3, "Cordas", sf2 } },
          "Canal 2: falha ao carregar Piano — arquivo SoundFont ilegível; "
          "Canal 3: falha ao carregar Coro — arquivo SoundFont ilegível; "
          "Canal 4: falha ao carregar Cordas — arquivo SoundFont ilegível" },
        // One file that failed on several channels for one reason is said once, with every channel.
        { { { 1, "GeneralUser", sf2 }, { 6, "Grand", nord }, { 13, "GeneralUser ", sf2 }, { 4, "GeneralUser", sf2 } },
          "Canais 2, 5 e 14: falha ao carregar GeneralUser — arquivo SoundFont ilegível; "
          "Canal 7: falha ao carregar Grand — arquivo de piano Nord danificado" },
        // The same file failing for another reason is another failure.
        { { { 0, "Grand", nord }, { 6, "Grand", none } },
          "Canal 1: falha ao carregar Grand — arquivo de piano Nord danificado; "
          "Canal 7: falha ao carregar Grand — nenhuma amostra pôde ser lida" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (belvarion::engine::loadFailureNotice (c.failures), utf8 (c.notice));
}

// A file is named by its whole name, so that two files of one stem are told apart, and where two files of the notice
// share their whole name, with as many of their folders as tell them apart.
TEST (LoadFailureNotice, TellsTwoFilesApartByTheirWholeNamesAndByTheirFoldersWhereNamesClash)
{
    const auto nord = reason::unreadableNordFile(), sf2 = reason::unreadableSoundFont();
    const auto file = [] (int layer, const char* path, const juce::String& why)
    {
        return LayerLoadFailure { layer, belvarion::files::savedPathName (path), why, path };
    };
    const struct
    {
        const char* what;
        std::vector<LayerLoadFailure> failures;
        const char* notice;
    } cases[] = {
        { "two files of one stem", { file (9, "/n/Nord/trunc.ns4p", nord), file (11, "/n/Nord/trunc.ns4o", nord) },
          "Canal 10: falha ao carregar trunc.ns4p — arquivo Nord ilegível ou incompleto; "
          "Canal 12: falha ao carregar trunc.ns4o — arquivo Nord ilegível ou incompleto" },
        { "one file on two channels", { file (1, "/s/GeneralUser.sf2", sf2), file (4, "/s/GeneralUser.sf2", sf2) },
          "Canais 2 e 5: falha ao carregar GeneralUser.sf2 — arquivo SoundFont ilegível" },
        { "two files of one name in two folders", { file (0, "/n/Piano/trunc.npno", nord), file (2, "/n/Amostras/trunc.npno", nord),
                                                    file (3, "/n/Piano/outro.npno", nord) },
          "Canal 1: falha ao carregar Piano/trunc.npno — arquivo Nord ilegível ou incompleto; "
          "Canal 3: falha ao carregar Amostras/trunc.npno — arquivo Nord ilegível ou incompleto; "
          "Canal 4: falha ao carregar outro.npno — arquivo Nord ilegível ou incompleto" },
        { "folders of one name too", { file (0, "/a/Piano/x.sf2", sf2), file (1, "/b/Piano/x.sf2", sf2) },
          "Canal 1: falha ao carregar a/Piano/x.sf2 — arquivo SoundFont ilegível; "
          "Canal 2: falha ao carregar b/Piano/x.sf2 — arquivo SoundFont ilegível" },
        { "a saved path and another below it", { file (0, "../../etc/passwd", sf2), file (1, "/etc/passwd", sf2), file (2, "etc\\passwd", sf2) },
          "Canal 1: falha ao carregar ../etc/passwd — arquivo SoundFont ilegível; "
          "Canal 2: falha ao carregar /etc/passwd — arquivo SoundFont ilegível; "
          "Canal 3: falha ao carregar etc/passwd — arquivo SoundFont ilegível" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (belvarion::engine::loadFailureNotice (c.failures), utf8 (c.notice)) << c.what;
}

TEST (LeftOutFilesNotice, NamesEachChannelsTimbreAndTheFilesItWentWithout)
{
    namespace why = belvarion::engine::leftout;
    using belvarion::engine::LeftOutFiles;
    const auto cut = why::headerCutShort(), empty = why::emptyFile();
    const struct
    {
        std::vector<LeftOutFiles> timbres;
        const char* notice;
    } cases[] = {
        { {}, "" },
        { { { 0, "Piano", {} } }, "" },
        { { { 2, "Piano Quebrado", { { "D3.wav", cut } } } }, "Canal 3: Piano Quebrado pronto sem D3.wav (cabeçalho incompleto)" },
        { { { 2, "Piano Quebrado", { { "D3.wav", cut }, { "E3.wav", empty }, { "F3.wav", {}, 200, 44100 } } } },
          "Canal 3: Piano Quebrado pronto sem D3.wav (cabeçalho incompleto), E3.wav (arquivo vazio) e parte de F3.wav "
          "(200 de 44100 quadros)" },
        // Past four files the rest are counted.
        { { { 0, "Coro", { { "1.wav", empty }, { "2.wav", empty }, { "3.wav", empty }, { "4.wav", empty }, { "5.wav", empty } } } },
          "Canal 1: Coro pronto sem 1.wav (arquivo vazio), 2.wav (arquivo vazio), 3.wav (arquivo vazio), 4.wav (arquivo vazio) "
          "e mais 1 arquivo" },
        { { { 0, "Coro", { { "1.wav", empty }, { "2.wav", empty }, { "3.wav", empty }, { "4.wav", empty }, { "5.wav", empty },
                           { "6.wav", cut } } },
            { 13, "Pad", { { "C3.wav", why::noSampleRate() } } } },
          "Canal 1: Coro pronto sem 1.wav (arquivo vazio), 2.wav (arquivo vazio), 3.wav (arquivo vazio), 4.wav (arquivo vazio) "
          "e mais 2 arquivos; Canal 14: Pad pronto sem C3.wav (taxa de amostragem 0)" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (belvarion::engine::leftOutFilesNotice (c.timbres), utf8 (c.notice));
}

TEST (LayerLoadFailures, EveryKindOfLoadThatFailsIsKeptOnceForTheScreenWithItsReason)
{
    ContentRig rig;
    rig.makeTimbre ("Grand", { 60 }, 0.5);
    const auto folder = freshFolder ("load-failures");
    const auto notASoundFont = folder.getChildFile ("Ruido.sf2");
    ASSERT_TRUE (notASoundFont.replaceWithText ("isto nao e um SoundFont, so texto com a extensao certa"));
    rig.start();

    const struct
    {
        const char* what;
        std::function<bool (VedizurProcessor&)> load;
        LayerLoadFailure expected;
    } cases[] = {
        { "a Nord file that is gone", [&] (VedizurProcessor& e) { return e.loadNordIntoLayer (5, folder.getChildFile ("Sumido.npno"), {}, true); },
          { 5, "Sumido.npno", reason::missingFile(), folder.getChildFile ("Sumido.npno").getFullPathName() } },
        { "a SoundFont that is gone", [&] (VedizurProcessor& e) { return loadSoundFontAndWait (e, 6, folder.getChildFile ("Sumido.sf2"), 0, true); },
          { 6, "Sumido.sf2", reason::missingFile(), folder.getChildFile ("Sumido.sf2").getFullPathName() } },
        { "a SoundFont that cannot be read", [&] (VedizurProcessor& e) { return loadSoundFontAndWait (e, 7, notASoundFont, 0, true); },
          { 7, "Ruido.sf2", reason::unreadableSoundFont(), notASoundFont.getFullPathName() } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_FALSE (c.load (*rig.engine));
        EXPECT_TRUE (rig.engine->loadFailed[(size_t) c.expected.layer].load());
        EXPECT_EQ (rig.engine->takeUntoldLoadFailures(), std::vector<LayerLoadFailure> { c.expected });
        EXPECT_TRUE (rig.engine->takeUntoldLoadFailures().empty()) << "told once";
    }
}

TEST (LayerLoadFailures, ALaterRequestOrClearOfTheLayerOvertakesAnUntoldFailureAnotherLayersStays)
{
    ContentRig rig;
    rig.makeTimbre ("Grand", { 60 }, 0.5);
    const auto gone = freshFolder ("overtaken").getChildFile ("Sumido.npno");
    rig.start();

    // The layer is emptied after its failure: nothing left to tell of it.
    EXPECT_FALSE (rig.engine->loadNordIntoLayer (1, gone, {}, true));
    EXPECT_FALSE (rig.engine->loadNordIntoLayer (2, gone, {}, true));
    rig.engine->clearLayer (1);
    const std::vector<LayerLoadFailure> otherLayers { { 2, "Sumido.npno", reason::missingFile(), gone.getFullPathName() } };
    EXPECT_EQ (rig.engine->takeUntoldLoadFailures(), otherLayers);

    // A new load asked for on the layer (the emergency piano trying its next candidate) takes its place, whether
    // it is still on its way or has landed.
    EXPECT_FALSE (rig.engine->loadNordIntoLayer (3, gone, {}, true));
    rig.engine->loadTimbreIntoLayer (3, *rig.entry ("Grand"), true);
    EXPECT_FALSE (rig.engine->hasUntoldLoadFailure (3));
    ASSERT_TRUE (rig.waitForLoads());
    EXPECT_EQ (rig.timbreOf (3), "Grand");
    EXPECT_TRUE (rig.engine->takeUntoldLoadFailures().empty());

    // A second failure of the same layer before the screen looked replaces the first.
    EXPECT_FALSE (rig.engine->loadNordIntoLayer (4, gone, {}, true));
    EXPECT_FALSE (loadSoundFontAndWait (*rig.engine, 4, gone.getSiblingFile ("Outro.sf2"), 0, true));
    const std::vector<LayerLoadFailure> newest { { 4, "Outro.sf2", reason::missingFile(), gone.getSiblingFile ("Outro.sf2").getFullPathName() } };
    EXPECT_EQ (rig.engine->takeUntoldLoadFailures(), newest);
}

// Files that fail to load on several channels, named in one notice: two Nord files of one stem, and two SoundFonts of
// one name in two folders. Each channel's file is named so that the player can tell which it was.
TEST (LayerLoadFailures, TheNoticeOfFilesThatFailedTellsEachFileApart)
{
    ContentRig rig;
    rig.makeTimbre ("Grand", { 60 }, 0.5);
    const auto folder = freshFolder ("same-names");
    const juce::File files[] = { folder.getChildFile ("trunc.ns4p"), folder.getChildFile ("trunc.ns4o"),
                                 folder.getChildFile ("A/Piano.sf2"), folder.getChildFile ("B/Piano.sf2") };

    for (const auto& f : files)
    {
        ASSERT_TRUE (f.getParentDirectory().createDirectory());
        ASSERT_TRUE (f.replaceWithText ("cortado"));
    }

    rig.start();
    EXPECT_FALSE (loadNordAndWait (*rig.engine, 9, files[0], {}, true));
    EXPECT_FALSE (loadNordAndWait (*rig.engine, 11, files[1], {}, true));
    EXPECT_FALSE (loadSoundFontAndWait (*rig.engine, 0, files[2], 0, true));
    EXPECT_FALSE (loadSoundFontAndWait (*rig.engine, 1, files[3], 0, true));

    EXPECT_EQ (belvarion::engine::loadFailureNotice (rig.engine->takeUntoldLoadFailures()),
               utf8 ("Canal 10: falha ao carregar trunc.ns4p — arquivo Nord ilegível ou incompleto; "
                     "Canal 12: falha ao carregar trunc.ns4o — arquivo Nord ilegível ou incompleto; "
                     "Canal 1: falha ao carregar A/Piano.sf2 — arquivo SoundFont ilegível; "
                     "Canal 2: falha ao carregar B/Piano.sf2 — arquivo SoundFont ilegível"));

    // The channel's own failure text names the whole file too.
    const juce::ScopedLock names (rig.engine->namesLock);
    EXPECT_EQ (rig.engine->loadFailureText[9], utf8 ("Falha ao carregar — trunc.ns4p"));
}
