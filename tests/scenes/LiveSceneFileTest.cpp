// The scenes file and the engine pages: the reader's clamps and its refusal of non-finite numbers, newer and
// damaged files kept untouched (with the damaged file copied aside), the legacy pad-octave fix, the setlist rules,
// and content-addressed pages that refuse tampered bytes.

#include "scenes/LiveScenes.h"
#include "tests/app/FileSizeLimit.h"
#include "tests/scenes/SceneFakes.h"
#include "tests/support/DeepDocuments.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Text.h"

#include <gtest/gtest.h>

using namespace belvarion::scenes;
using belvarion::test::utf8;
using belvarion::test::scenes::FakeSceneHost;

namespace
{
    // A start of LiveScenes on its own folder with a fake host. The members are built top to
    // bottom, so folder must stay above file, which is derived from it. They are destroyed in
    // reverse, so scenes goes before the host it was built with.
    struct SceneFileRig
    {
        juce::File folder = belvarion::test::freshFolder ("scenes-file");
        juce::File file = folder.getChildFile ("live-scenes.xml");
        FakeSceneHost host;
        std::unique_ptr<LiveScenes> scenes;

        // Stands for one start of the program: it builds a new LiveScenes over the file and
        // restores from it. The previous object is destroyed here, so a reference returned by an
        // earlier call on the same rig must not be used afterwards.
        LiveScenes& load (const juce::String& text, juce::PropertySet* settings = nullptr)
        {
            // Empty text leaves the disk alone. load ({}) therefore means a first start when no
            // file exists, and a restart on the existing bytes when one does. The plain "\n" line
            // ending keeps the written text comparable with what is read back.
            if (text.isNotEmpty())
                file.replaceWithText (text, false, false, "\n");

            scenes = std::make_unique<LiveScenes> (host, file, folder.getChildFile ("live-scene-pages"));
            scenes->restaurarCenas (settings);
            return *scenes;
        }
    };

    // Both parts are pasted in as raw XML, so callers escape their own quotes. Leaving schema out
    // of rootAttributes is how a test makes a file without a version.
    juce::String sceneDoc (const juce::String& rootAttributes, const juce::String& scenesXml)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<LIVESCENES " + rootAttributes + ">" + scenesXml
               + "</LIVESCENES>";
    }

    // Runs the scene reader on a single element, with no file or host. The parse result is
    // dereferenced unchecked, so the XML passed in must be well formed.
    BelvarionLive::Cena readScene (const juce::String& sceneXml)
    {
        BelvarionLive::Cena c;
        auto e = juce::parseXML (sceneXml);
        BelvarionLive::lerCena (*e, c, false);
        return c;
    }
}

TEST (LiveSceneFile, ReaderClampsEveryNumberAndTreatsNonFiniteAsMissing)
{
    // The two rows push transp and oct past opposite ends, so both limits are tried: 30 and -30
    // come back as 24 and -24, -9 and 9 as -4 and 4.
    const auto c = readScene ("<SCENE filled=\"1\" bpm=\"500\" duration=\"90000\" transition=\"-1\">"
                              "<PAD key=\"12\" gain=\"nan\" cutoff=\"inf\"/>"
                              "<L i=\"0\" transp=\"30\" oct=\"-9\" vol=\"NaN\" send=\"-Infinity\"/>"
                              "<L i=\"1\" transp=\"-30\" oct=\"9\"/></SCENE>");
    EXPECT_EQ (c.bpm, 300.0);
    EXPECT_EQ (c.duration, 86400.0);
    EXPECT_EQ (c.transition, 0.0);
    EXPECT_EQ (c.padKey, 11);
    EXPECT_EQ (c.padGain, 0.9f) << "a non-finite number reads as missing";
    EXPECT_EQ (c.padCutoff, 1.0f);
    EXPECT_EQ (c.camadas[0].transp, 24);
    EXPECT_EQ (c.camadas[0].oct, -4);
    EXPECT_FLOAT_EQ (c.camadas[0].vol, 2.0f / 3.0f);
    EXPECT_EQ (c.camadas[0].send, 0.0f);
    EXPECT_EQ (c.camadas[1].transp, -24);
    EXPECT_EQ (c.camadas[1].oct, 4);

    struct Case { const char* attribute; double expected; };
    // An infinite bpm gives the default 120, not the 300 that 500 was clamped to above, which
    // tells "missing" from "too large". 1e400 is written as a finite number but overflows a
    // double, so it counts as missing too. The 2.5 row shows that an ordinary value passes
    // unchanged.
    const Case nonFinite[] = { { "bpm=\"nan\"", 120.0 }, { "bpm=\"inf\"", 120.0 }, { "transition=\"inf\"", 0.35 },
                               { "transition=\"-nan\"", 0.35 }, { "duration=\"infinity\"", 0.0 },
                               { "transition=\"1e400\"", 0.35 }, { "transition=\"2.5\"", 2.5 } };

    for (const auto& k : nonFinite)
    {
        SCOPED_TRACE (k.attribute);
        const auto s = readScene (juce::String ("<SCENE ") + k.attribute + "/>");
        // Whatever does not start with bpm or duration is compared with transition, so a row for
        // another attribute needs its own branch here.
        const double got = juce::String (k.attribute).startsWith ("bpm") ? s.bpm
                         : juce::String (k.attribute).startsWith ("duration") ? s.duration : s.transition;
        EXPECT_EQ (got, k.expected);
    }

    // The lower end of the pad's key is -1, not 0: -1 is the value for no key.
    EXPECT_EQ (readScene ("<SCENE><PAD key=\"-5\"/></SCENE>").padKey, -1);

    // Past what a number of the file holds: the nearest end, then its clamp, never the value it replaces.
    const auto huge = readScene ("<SCENE><PAD key=\"3e9\"/><L i=\"0\" transp=\"2147483648\" oct=\"-1e12\"/></SCENE>");
    // 3e9 and 2147483648 are finite but do not fit a 32-bit int. The second is one past its
    // maximum, so a plain wrap would turn it negative and clamp to -24 instead of 24.
    EXPECT_EQ (huge.padKey, 11);
    EXPECT_EQ (huge.camadas[0].transp, 24);
    EXPECT_EQ (huge.camadas[0].oct, -4);
}

TEST (LiveSceneFile, RowsIdsAndTextsAreBoundedWhenRead)
{
    // The blanks fix the order of the steps: trimming comes before cutting. Cutting the song to 56
    // characters first would keep two leading blanks and leave 54 letters after the trim.
    const auto c = readScene ("<SCENE song=\"  " + juce::String::repeatedString ("a", 70) + "  \" key=\" Ebm7sus4add9 \" "
                              "section=\"" + juce::String::repeatedString ("s", 40) + "\">"
                              "<ENGINE sha256=\" " + juce::String::repeatedString ("AB", 32) + " \"/>"
                              "<L i=\"14\" oct=\"3\"/><L oct=\"3\"/><L i=\"2\" oct=\"3\"/></SCENE>");
    EXPECT_EQ (c.song.length(), 56);
    EXPECT_EQ (c.key, "Ebm7sus4");
    EXPECT_EQ (c.section.length(), 28);
    // The id is trimmed and lowered to the form in which pages are named: 32 times "AB" is 64 hex
    // digits, the length of a SHA-256.
    EXPECT_EQ (c.idDeEstadoDoMotor, juce::String::repeatedString ("ab", 32));

    // The other rows in the text have index 14, one past the last channel, and no index at all.
    // Looking at all fourteen channels would show a row without an index that had fallen through
    // to channel 0.
    for (int l = 0; l < 14; ++l)
        EXPECT_EQ (c.camadas[(size_t) l].oct, l == 2 ? 3 : 0) << "only the row with a valid index is read";

    // An id must have the right length and the right digits. Here it is one digit short; the next
    // check has 64 characters but ends in g, which is not hex. Either way the scene reads as
    // having no engine page.
    EXPECT_TRUE (readScene ("<SCENE><ENGINE sha256=\"" + juce::String::repeatedString ("a", 63) + "\"/></SCENE>")
                     .idDeEstadoDoMotor.isEmpty());
    EXPECT_TRUE (readScene ("<SCENE><ENGINE sha256=\"" + juce::String::repeatedString ("a", 63) + "g\"/></SCENE>")
                     .idDeEstadoDoMotor.isEmpty());
}

TEST (LiveSceneFile, EmptySlotIsWrittenWithItsDetailsOnly)
{
    juce::XmlElement root ("R");
    BelvarionLive::Cena c;
    c.song = "Grande";
    BelvarionLive::escreverCena (root, c, 4);
    // The whole text is compared, so it pins the attribute order, the number format and the
    // defaults. It also shows that an unfilled slot gets no child elements for pad, channels or
    // engine page.
    EXPECT_EQ (root.getChildElement (0)->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<SCENE index=\"4\" filled=\"0\" name=\"\" song=\"Grande\" key=\"C\" meter=\"4/4\" section=\"Cena\" "
               "bpm=\"120.0\" duration=\"0.0\" transition=\"0.35\"/>");

    BelvarionLive::Cena back;
    // The details typed into a slot before anything is recorded must survive a restart without
    // making the slot look recorded.
    BelvarionLive::lerCena (*root.getChildElement (0), back, false);
    EXPECT_FALSE (back.filled);
    EXPECT_EQ (back.song, "Grande");
}

TEST (LiveSceneFile, FilledSceneRoundTripsThroughTheWholeFile)
{
    SceneFileRig rig;
    auto& s = rig.load ({});
    auto& c = s.cenas[2];
    c.filled = true;
    c.name = utf8 ("Louvor à noite");
    c.idDeEstadoDoMotor = juce::String::repeatedString ("0f", 32);
    // These flags say which optional values the scene holds. temAutoEq is left false on purpose,
    // so the MASTER element below must come out without that attribute and read back as unknown.
    c.temLive = c.temMaster = c.temPunch = true;
    c.liveGain = 0.8f;
    c.masterDb = -3.5f;
    c.masterPunch = false;
    c.padKey = 7;
    // Filled by position, so a change in the field order of the struct changes what this line
    // means. The checks below rely on true being mute, -3 the transposition and "Strings" the
    // timbre.
    c.camadas[5] = { false, true, false, 0.25f, -3, 1, 0.5f, "Strings" };
    s.setlist.size = 2;
    // Entries hold zero-based scene slots and pos is an index into the entries: pos 1 points at
    // slot 5. That slot is empty here, and the setlist keeps it all the same.
    s.setlist.entradas[0] = 2;
    s.setlist.entradas[1] = 5;
    s.setlist.pos = 1;
    // The active scene has to be a filled one, because the reader drops an active index that names
    // an empty slot.
    s.cenaAtiva = 2;
    ASSERT_TRUE (s.salvarCenas());

    const auto written = rig.file.loadFileAsString();
    EXPECT_TRUE (written.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (written.contains ("<LIVESCENES schema=\"3\" active=\"2\">"));
    EXPECT_TRUE (written.contains ("<MASTER db=\"-3.5\" punch=\"0\"/>")) << "autoEq only when known";
    EXPECT_EQ (rig.folder.findChildFiles (juce::File::findFiles, false).size(), 1) << "no temporary file stays";

    // The second rig is pointed at the first one's file before it loads, and it loads with empty
    // text, so it reads exactly what was just saved. The first rig must stay alive because c still
    // refers to its scene.
    SceneFileRig again;
    again.folder = rig.folder;
    again.file = rig.file;
    auto& r = again.load ({});
    EXPECT_EQ (r.cenaPendenteDoStartup, 2) << "the saved active scene waits for the start-up reconcile";
    EXPECT_EQ (r.cenaAtiva, -1);
    const auto& back = r.cenas[2];
    EXPECT_EQ (back.name, utf8 ("Louvor à noite"));
    EXPECT_EQ (back.idDeEstadoDoMotor, c.idDeEstadoDoMotor);
    EXPECT_FLOAT_EQ (back.liveGain, 0.8f);
    EXPECT_FALSE (back.temAutoEq);
    EXPECT_FALSE (back.masterPunch);
    EXPECT_EQ (back.padKey, 7);
    EXPECT_EQ (back.camadas[5].timbre, "Strings");
    EXPECT_EQ (back.camadas[5].transp, -3);
    EXPECT_TRUE (back.camadas[5].mute);
    EXPECT_EQ (r.setlist.size, 2);
    EXPECT_EQ (r.setlist.pos, 1);
    EXPECT_EQ (r.setlist.entradas[1], 5);
}

TEST (LiveSceneFile, NewerSchemaIsLeftUntouchedAndBlocksEverySave)
{
    // The capture has to exist before the load, since the line counted below is written while the
    // file is being read.
    belvarion::test::LogCapture log;
    SceneFileRig rig;
    // One above the schema 3 that the writer puts in its own files. The document is otherwise
    // valid, so the version is the sole reason to leave it unread.
    const auto text = sceneDoc ("schema=\"4\" active=\"1\"", "<SCENE index=\"1\" filled=\"1\" name=\"Novo\"/>");
    auto& s = rig.load (text);

    EXPECT_TRUE (s.gravacaoDeCenasBloqueada);
    EXPECT_FALSE (s.cenas[1].filled) << "nothing is read";
    EXPECT_EQ (log.countContaining ("LIVE: arquivo de cenas e de uma versao mais nova (schema 4); leitura e gravacao suspensas"), 1);
    // The flag set at load time is what makes the save refuse. The refusal returns false and
    // leaves its own line in the log, so the caller and the log both learn of it.
    EXPECT_FALSE (s.salvarCenas());
    EXPECT_EQ (log.countContaining ("LIVE: gravacao ignorada"), 1);
    EXPECT_EQ (rig.file.loadFileAsString(), text);

    // With true as the second argument, the text lists the key mappings ahead of the scenes.
    const auto alert = s.alertaDeVersaoFutura (false, true);
    EXPECT_EQ (alert.titulo, utf8 ("Arquivo de uma versão mais nova"));
    EXPECT_TRUE (alert.texto.startsWith (utf8 ("Esta versão do Belvarion não consegue ler os mapeamentos de teclas, as 10 cenas do Live Mode.")));
}

TEST (LiveSceneFile, DamagedFileIsCopiedAsideAndTheAlertNamesThatCopy)
{
    belvarion::test::LogCapture log;
    SceneFileRig rig;
    auto& s = rig.load ("this is not xml <<<");

    // Saving stays blocked even though a copy was made: the copy does not make the original free
    // to overwrite.
    EXPECT_TRUE (s.gravacaoDeCenasBloqueada);
    const auto copies = rig.folder.findChildFiles (juce::File::findFiles, false, "live-scenes.xml.corrupt-*");
    ASSERT_EQ (copies.size(), 1);
    EXPECT_EQ (copies[0].loadFileAsString(), "this is not xml <<<");
    EXPECT_EQ (log.countContaining ("LIVE (cenas): arquivo ILEGIVEL; copia em " + copies[0].getFileName()), 1);
    EXPECT_EQ (log.countContaining ("LIVE: arquivo de cenas ILEGIVEL; gravacao bloqueada para preservar o original"), 1);
    EXPECT_FALSE (s.salvarCenas());
    EXPECT_EQ (rig.file.loadFileAsString(), "this is not xml <<<");

    const auto alert = s.alertaDeVersaoFutura (false, false);
    EXPECT_EQ (alert.titulo, "Arquivo de cenas protegido");
    EXPECT_TRUE (alert.texto.contains ("as 10 cenas do Live Mode (arquivo danificado)"));
    EXPECT_TRUE (alert.texto.contains (copies[0].getFileName())) << "the alert names the copy that exists";
    EXPECT_FALSE (alert.texto.contains (".corrompido"));

    // A file of zero bytes exists, so it counts as damaged and not as a first start. load ({})
    // leaves it empty. There is nothing worth copying, so the folder still holds one file, but
    // saving is blocked all the same.
    SceneFileRig empty;
    empty.file.create();
    log.clear();
    EXPECT_TRUE (empty.load ({}).gravacaoDeCenasBloqueada);
    EXPECT_EQ (log.countContaining ("LIVE (cenas): arquivo ILEGIVEL e sem copia nova"), 1);
    EXPECT_EQ (empty.folder.findChildFiles (juce::File::findFiles, false).size(), 1);
}

TEST (LiveSceneFile, ADamagedFileIsCopiedOncePerContentHoweverOftenItIsMet)
{
    belvarion::test::LogCapture log;
    SceneFileRig rig;
    // A function and not a stored list, because a list of found files is a snapshot and would not
    // show copies added by later loads.
    const auto copies = [&rig] { return rig.folder.findChildFiles (juce::File::findFiles, false, "live-scenes.xml.corrupt-*"); };

    // Cut off in the middle of an attribute, as an interrupted write would leave it.
    rig.load ("<LIVESCENES schema=\"3\"><SCENE index=\"0\" filled=\"1\" name=\"Cortado");
    ASSERT_EQ (copies().size(), 1);
    const auto first = copies()[0];

    // Later starts meet the same bytes: the copy kept at the first is named, and nothing is added.
    for (int start = 0; start < 3; ++start)
    {
        // Each pass builds a new LiveScenes that remembers nothing of the earlier ones, so the
        // existing copy can be recognised only from what is on disk.
        auto& s = rig.load ({});
        EXPECT_TRUE (s.gravacaoDeCenasBloqueada);
        EXPECT_TRUE (s.alertaDeVersaoFutura (false, false).texto.contains (first.getFileName()));
    }

    EXPECT_EQ (copies().size(), 1);
    EXPECT_EQ (log.countContaining ("LIVE (cenas): arquivo ILEGIVEL; copia identica ja guardada em " + first.getFileName()), 3);

    // Other bytes (the file damaged another way) are another copy; a file that is not a copy is never taken for one.
    rig.folder.getChildFile ("live-scenes.xml.corrupt-anotacao").replaceWithText ("outro dano");
    rig.load ("outro dano");
    // The three are the first copy, the hand-made note and the new copy. The note has the same
    // content and matches the search pattern, yet it does not stand in for a copy. The log count
    // is two because repeated starts use the "copia identica" wording, which this text does not
    // match.
    EXPECT_EQ (copies().size(), 3);
    EXPECT_EQ (log.countContaining ("LIVE (cenas): arquivo ILEGIVEL; copia em "), 2);
}

TEST (LiveSceneFile, OlderScenesInTheSettingsAreNeverMigratedOverADamagedFile)
{
    belvarion::test::LogCapture log;
    juce::PropertySet settings;
    const auto legacy = sceneDoc ("schema=\"3\" active=\"6\"", "<SCENE index=\"6\" filled=\"1\" name=\"Velha\"/>");
    // The older form keeps the whole document as text under one settings key and the active index
    // under another. Both must stay in place while the file is damaged.
    settings.setValue ("liveScenes", legacy);
    settings.setValue ("liveSceneActive", 6);

    SceneFileRig rig;
    auto& s = rig.load ("<LIVESCENES schema=\"3\"><SCENE index=\"0\" filled=\"1\" name=\"Nova", &settings);

    EXPECT_TRUE (s.gravacaoDeCenasBloqueada);
    EXPECT_FALSE (s.cenas[6].filled) << "the older scenes are not taken in";
    // The active index 6 from the settings must not be queued for start-up either, since slot 6
    // was left empty.
    EXPECT_EQ (s.cenaPendenteDoStartup, -1);
    EXPECT_EQ (rig.file.loadFileAsString(), "<LIVESCENES schema=\"3\"><SCENE index=\"0\" filled=\"1\" name=\"Nova");
    EXPECT_EQ (settings.getValue ("liveScenes"), legacy) << "nor taken out of the settings";
    EXPECT_TRUE (settings.containsKey ("liveSceneActive"));
    EXPECT_EQ (log.countContaining ("LIVE: cenas migradas"), 0);
    EXPECT_EQ (log.countContaining ("LIVE: cenas antigas do setup preservadas; nada foi migrado por cima do arquivo danificado"), 1);

    const auto alert = s.alertaDeVersaoFutura (false, false);
    EXPECT_EQ (alert.titulo, "Arquivo de cenas protegido");
    EXPECT_TRUE (alert.texto.contains (utf8 ("As cenas de uma versão anterior guardadas na configuração também foram preservadas")));
    EXPECT_TRUE (alert.texto.contains ("tire o arquivo danificado da pasta"));

    // Once the player has taken the damaged file away, the next start migrates them.
    ASSERT_TRUE (rig.file.deleteFile());
    // This load replaces the object behind s, so the checks on it come first. The log is shared by
    // both starts: the migration line was counted as zero above, so the one counted below belongs
    // to this start.
    auto& next = rig.load ({}, &settings);
    EXPECT_FALSE (next.gravacaoDeCenasBloqueada);
    EXPECT_EQ (next.cenas[6].name, "Velha");
    EXPECT_FALSE (settings.containsKey ("liveScenes"));
    EXPECT_EQ (log.countContaining ("LIVE: cenas migradas para live-scenes.xml"), 1);

    // Without older scenes the damaged file's alert says nothing of them.
    SceneFileRig plain;
    EXPECT_FALSE (plain.load ("<LIVESCENES").alertaDeVersaoFutura (false, false).texto.contains (utf8 ("versão anterior")));
}

TEST (LiveSceneFile, ScenesNestedPastTheStackAreDamagedAndOlderOnesInTheSettingsAreLeftAlone)
{
    // The file: kept aside and protected like any damaged one, byte for byte.
    belvarion::test::LogCapture log;
    // A reader that recursed this deep would run out of stack and end the whole test process, so
    // the depth has to be refused before that happens.
    const auto deep = juce::String (belvarion::test::nestedElements (belvarion::test::stackBreakingDepth));
    SceneFileRig rig;
    auto& s = rig.load (sceneDoc ("schema=\"3\"", "<SCENE index=\"0\" filled=\"1\" name=\"Fundo\">" + deep + "</SCENE>"));
    EXPECT_TRUE (s.gravacaoDeCenasBloqueada);
    EXPECT_FALSE (s.cenas[0].filled);
    EXPECT_EQ (s.alertaDeVersaoFutura (false, false).titulo, "Arquivo de cenas protegido");
    const auto copies = rig.folder.findChildFiles (juce::File::findFiles, false, "live-scenes.xml.corrupt-*");
    ASSERT_EQ (copies.size(), 1);
    // Equal sizes show that the copy was not cut short.
    EXPECT_EQ (copies[0].getSize(), rig.file.getSize());
    EXPECT_EQ (log.countContaining ("LIVE: arquivo de cenas ILEGIVEL; gravacao bloqueada"), 1);

    // Older scenes of that depth in the settings: not taken in, not taken out.
    juce::PropertySet settings;
    const auto legacy = sceneDoc ("schema=\"3\"", "<SCENE index=\"6\" filled=\"1\" name=\"Velha\">" + deep + "</SCENE>");
    settings.setValue ("liveScenes", legacy);
    SceneFileRig fromSettings;
    auto& t = fromSettings.load ({}, &settings);
    EXPECT_FALSE (t.cenas[6].filled);
    // Unlike a damaged file, unreadable scenes in the settings do not block saving: there is no
    // scenes file to protect, and the old value stays under its key.
    EXPECT_FALSE (t.gravacaoDeCenasBloqueada);
    EXPECT_EQ (settings.getValue ("liveScenes"), legacy);
}

TEST (LiveSceneFile, LegacyPadOctaveIsFixedOnlyBeforeSchemaThree)
{
    // Both channels have octave -2, but only channel 3 has a pad timbre, so channel 4 shows that
    // other sounds are left alone. The blanks around " pad lp " must not hide the match.
    const juce::String row = "<SCENE index=\"0\" filled=\"1\"><L i=\"3\" oct=\"-2\" timbre=\" pad lp \"/>"
                             "<L i=\"4\" oct=\"-2\" timbre=\"Piano\"/></SCENE>";
    SceneFileRig old;
    // A root without a schema attribute counts as older than 3. Saving at once marks the file as
    // schema 3, so the next start does not apply the fix again to an octave that may by then be
    // intended.
    auto& s = old.load (sceneDoc ("active=\"-1\"", row));
    EXPECT_EQ (s.cenas[0].camadas[3].oct, 0);
    EXPECT_EQ (s.cenas[0].camadas[4].oct, -2);
    EXPECT_TRUE (old.file.loadFileAsString().contains ("schema=\"3\"")) << "the fix is saved at once";

    SceneFileRig current;
    // The same row under schema 3 keeps its -2: at that version the value is taken as meant.
    EXPECT_EQ (current.load (sceneDoc ("schema=\"3\"", row)).cenas[0].camadas[3].oct, -2);
}

TEST (LiveSceneFile, ActiveIndexAndSetlistAreReadWithinTheirLimits)
{
    SceneFileRig emptyActive;
    // Index 10 is one past the last of the ten slots, so that scene is dropped. Slot 4 is
    // therefore empty, and the active index that names it gives neither an active nor a pending
    // scene.
    auto& a = emptyActive.load (sceneDoc ("schema=\"3\" active=\"4\"", "<SCENE index=\"10\" filled=\"1\"/>"));
    EXPECT_EQ (a.cenaAtiva, -1);
    EXPECT_EQ (a.cenaPendenteDoStartup, -1);

    SceneFileRig list;
    // Each part breaks one limit: the name is blank, pos 3 is one past the last entry of a list of
    // 3, entry 5 lies beyond that size, and scene 12 does not exist. The valid entry 0 must still
    // be read.
    auto& l = list.load (sceneDoc ("schema=\"3\"", "<SETLIST name=\"  \" size=\"3\" pos=\"3\"><S i=\"0\" scene=\"4\"/>"
                                                    "<S i=\"5\" scene=\"2\"/><S i=\"1\" scene=\"12\"/></SETLIST>"));
    EXPECT_EQ (l.setlist.name, "Dezav atual");
    EXPECT_EQ (l.setlist.size, 3);
    EXPECT_EQ (l.setlist.pos, -1);
    EXPECT_EQ (l.setlist.entradas[0], 4);
    // The entry for position 1 named scene 12, so the position keeps 0 and the size stays 3: a bad
    // entry does not shorten the list.
    EXPECT_EQ (l.setlist.entradas[1], 0);

    juce::XmlElement root ("R");
    BelvarionLive::Setlist blank;
    blank.name = " ";
    BelvarionLive::escreverSetlist (root, blank);
    // A setlist with no entries and a blank name adds no element at all.
    EXPECT_EQ (root.getNumChildElements(), 0);
}

TEST (LiveSceneFile, LegacySettingsValueMigratesIntoTheFile)
{
    belvarion::test::LogCapture log;
    juce::PropertySet settings;
    settings.setValue ("liveScenes", sceneDoc ("schema=\"3\"", "<SCENE index=\"6\" filled=\"1\" name=\"Velha\"/>"));
    settings.setValue ("liveSceneActive", 6);
    SceneFileRig rig;
    // With no file on disk the settings are the source. Afterwards the scenes are in memory and in
    // the file, and the old key is gone, so a later start cannot migrate them a second time.
    auto& s = rig.load ({}, &settings);
    EXPECT_EQ (s.cenas[6].name, "Velha");
    EXPECT_FALSE (settings.containsKey ("liveScenes"));
    EXPECT_TRUE (rig.file.loadFileAsString().contains ("Velha"));
    EXPECT_EQ (log.countContaining ("LIVE: cenas migradas para live-scenes.xml"), 1);
}

TEST (LiveSceneFile, FailedWriteIsReportedAndLogged)
{
    belvarion::test::LogCapture log;
    // A plain file used as the parent folder makes creating anything beneath it fail, whatever
    // rights the user running the tests has.
    const auto blocker = belvarion::test::freshFolder ("scenes-blocked").getChildFile ("not-a-folder");
    blocker.replaceWithText ("x");
    FakeSceneHost host;
    LiveScenes s (host, blocker.getChildFile ("live-scenes.xml"), blocker.getChildFile ("live-scene-pages"));
    s.restaurarCenas (nullptr);
    // A missing file is not a damaged one, so saving is allowed and the failure below comes from
    // the write itself, not from the block.
    EXPECT_FALSE (s.gravacaoDeCenasBloqueada);
    EXPECT_FALSE (s.salvarCenas());
    EXPECT_EQ (log.countContaining ("LIVE: FALHA ao gravar " + blocker.getChildFile ("live-scenes.xml").getFullPathName()), 1);
    EXPECT_EQ (s.capturarCena (0), BelvarionLive::Resultado::NaoGravou) << "nor can a page be written";
    // The slot stays empty when its page cannot be stored, so memory does not show a recorded
    // scene that has no engine state on disk.
    EXPECT_FALSE (s.cenas[0].filled);
}

TEST (LiveSceneFile, ADiskThatTakesOnlyPartOfTheFileLeavesTheOldOneWhole)
{
    belvarion::test::LogCapture log;
    SceneFileRig rig;
    auto& s = rig.load ({});
    s.cenas[0].filled = true;
    s.cenas[0].name = "Louvor antes";
    ASSERT_TRUE (s.salvarCenas());
    const auto before = rig.file.loadFileAsString();

    // A disk that fills up halfway through the new file, which is smaller than the buffer it is written through.
    s.cenas[0].name = "Louvor novo";
    {
        // Half the size of the current file is certain to be too little, as the new name is just
        // one letter shorter than the old. Since the text fits the write buffer, the error may
        // appear only when the buffer is flushed, so the save must notice it there. The inner
        // scope lifts the limit before the checks.
        belvarion::test::FileSizeLimit limited ((rlim_t) rig.file.getSize() / 2);
        // Without this check, a limit that failed to take hold would look like a fault in the
        // save.
        ASSERT_TRUE (limited.ok);
        EXPECT_FALSE (s.salvarCenas());
    }

    EXPECT_EQ (rig.file.loadFileAsString(), before) << "the old file, whole";
    EXPECT_EQ (log.countContaining ("LIVE: FALHA ao gravar " + rig.file.getFullPathName()), 1);
    EXPECT_EQ (rig.folder.findChildFiles (juce::File::findFiles, false, "*temp*").size(), 0) << "no copy left behind";
}

TEST (LiveScenePages, OnePageForEqualStatesAndTamperedPagesRefused)
{
    belvarion::test::LogCapture log;
    const PaginasDeCena pages (belvarion::test::freshFolder ("pages").getChildFile ("live-scene-pages"));
    // 18 is the length of the text without its terminator. The size matters because the id is
    // computed over exactly these bytes.
    juce::MemoryBlock block ("engine state bytes", 18);
    juce::String id1, id2;
    ASSERT_TRUE (pages.gravar (block, id1));
    const auto file = pages.arquivo (id1);
    const auto written = file.getLastModificationTime();
    juce::Thread::sleep (20);
    ASSERT_TRUE (pages.gravar (block, id2));
    EXPECT_EQ (id1, id2);
    // The id is the SHA-256 of the content in lower-case hex and also names the file, which is why
    // equal states share one page and why a page can be checked against its own name.
    EXPECT_EQ (id1, juce::SHA256 (block.getData(), block.getSize()).toHexString());
    EXPECT_EQ (file.getLastModificationTime(), written) << "an unchanged state is never written twice";
    EXPECT_EQ (pages.folder().findChildFiles (juce::File::findFiles, false).size(), 1);

    juce::MemoryBlock loaded;
    EXPECT_TRUE (pages.carregar (id1.toUpperCase(), loaded)) << "an id in upper case finds the file";
    EXPECT_EQ (loaded, block);

    // The name still promises the old bytes, so the hash no longer agrees. loaded held the good
    // state from the read above, and a refused read must empty it so that no caller goes on with
    // stale bytes.
    file.replaceWithText ("tampered");
    EXPECT_FALSE (pages.carregar (id1, loaded));
    EXPECT_EQ (loaded.getSize(), 0u);
    EXPECT_EQ (log.countContaining ("LIVE: pagina de cena com SHA-256 invalido " + file.getFileName()), 1);
    // Finding a file under the right name is not enough to skip the write: the content has to
    // match as well, or the damaged page would stay for good.
    ASSERT_TRUE (pages.gravar (block, id2));
    EXPECT_TRUE (pages.carregar (id1, loaded)) << "the next write replaces the damaged page";

    // Emptying the page takes another path than tampering with it: the read fails in both cases,
    // but here no hash warning is logged. The log is cleared first so that the earlier warning
    // does not count.
    file.replaceWithText ({});
    log.clear();
    EXPECT_FALSE (pages.carregar (id1, loaded));
    EXPECT_EQ (log.all().size(), 0) << "a zero-byte page counts as missing";

    juce::String none;
    // An empty state gets no page and no id, so the caller's id stays empty.
    EXPECT_FALSE (pages.gravar ({}, none));
    EXPECT_TRUE (none.isEmpty());
}

TEST (LiveScenePages, OrphanPagesGoOnlyWhenNoSceneNamesThem)
{
    const PaginasDeCena pages (belvarion::test::freshFolder ("orphans"));
    juce::String id;
    ASSERT_TRUE (pages.gravar (juce::MemoryBlock ("abc", 3), id));
    BelvarionLive::Banco bank {};
    // The upper-case id also checks that letter case is ignored when looking for a scene that
    // names the page. An exact comparison would delete a page still in use.
    bank[3].idDeEstadoDoMotor = id.toUpperCase(); // an empty scene still holds it
    pages.removerSeOrfa (id, bank);
    EXPECT_TRUE (pages.arquivo (id).existsAsFile());
    // Resetting the slot drops the last mention of the id, so the same call that kept the page
    // before now deletes it.
    bank[3] = {};
    pages.removerSeOrfa (id, bank);
    EXPECT_FALSE (pages.arquivo (id).existsAsFile());
}
