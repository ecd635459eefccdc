// Restore and save of the two map files through the MIDI side: first start, exact bytes, the restore matrix,
// legacy settings values, refusals, the routing bracket around saves, the dirty-epoch retries and the shutdown flush.

#include "midi/TargetIdentity.h"
#include "tests/midi/MidiTestFixtures.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace belvarion::test::midi
{

namespace
{
    // The files are compared as exact text, so this prefix has to match to the last character: the
    // declaration ends in a space, not a line break, and the root element follows on the same
    // line.
    const juce::String header ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> ");

    // Reads the id by plain text search, without parsing the XML. When the attribute is missing
    // the result is an empty string, so a test that compares two ids first has to check that one
    // of them is not empty.
    juce::String idOf (const juce::File& mapFile)
    {
        return mapFile.loadFileAsString().fromFirstOccurrenceOf ("transactionId=\"", false, false)
                                         .upToFirstOccurrenceOf ("\"", false, false);
    }

    // Returns bare file names, not paths, from this folder without its subfolders. The pattern
    // puts ".corrupt-" straight after the given name, so asking for "midi-cc-map.xml" does not
    // also count copies made from "midi-cc-map.xml.last-good" or from the journal.
    juce::StringArray corruptCopies (const juce::File& folder, const juce::String& name)
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, name + ".corrupt-*"))
            names.add (f.getFileName());

        return names;
    }

    // A complete one-entry map that differs from what a save writes: it has no XML declaration, no
    // transactionId and no sourceName. A file that equals this text after a start was therefore
    // copied or left alone, not written anew from the loaded map.
    const juce::String validCcMap ("<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\">"
                                   "<MAP source=\"midi:kbd-a\" channel=\"1\" cc=\"7\" isNote=\"0\" slot=\"-1\" param=\"-1\" "
                                   "insert=\"-1\" name=\"Master\" id=\"master\" pluginId=\"internal:v1:master\"/></MIDIMAP>");
}

// The paths and the store are looked up on each call. Several tests replace both folder and side
// halfway, and these helpers then follow the new ones, where a stored File or reference would
// still point at the old run.
struct MidiMapStoreTest : public MidiSideFixture
{
    juce::File ccFile() const { return folder.getChildFile ("midi-cc-map.xml"); }
    juce::File noteFile() const { return folder.getChildFile ("midi-note-map.xml"); }
    MidiMapStore& store() { return side->store(); }
};

TEST_F (MidiMapStoreTest, FirstStartLoadsNothingAndAnEmptySaveWritesExactBytes)
{
    start();
    EXPECT_TRUE (host.hasLog ("MIDI MAP: 0 mapeamento(s) restaurado(s), 0 legado(s) ambiguo(s) descartado(s)"));
    // Having no files at all counts as a known state of the pair, not as a failed read. That is
    // why the empty save below is allowed here, while the same empty save is refused after damaged
    // files.
    EXPECT_TRUE (store().pairKnown);
    EXPECT_FALSE (store().pairBlocked || store().ccFutureProtected || store().ccEmptyAutosaveBlocked);

    ASSERT_TRUE (store().saveMidiMapPair());
    const auto id = idOf (ccFile());
    // Without this check the next comparison would also pass if neither file had an id.
    ASSERT_TRUE (id.isNotEmpty());
    // One save stamps both files with the same id, which ties the CC file and the note file
    // together as one pair.
    EXPECT_EQ (idOf (noteFile()), id);

    // An empty map is still a complete document: entryCount 0 goes with explicitEmpty 1, which
    // sets a map that was saved empty apart from a file that lost its entries.
    EXPECT_EQ (ccFile().loadFileAsString(),
               header + "<MIDIMAP schema=\"1\" complete=\"1\" transactionId=\"" + id + "\" entryCount=\"0\" explicitEmpty=\"1\"/>");
    EXPECT_EQ (noteFile().loadFileAsString(),
               header + "<NOTEMAP schema=\"1\" complete=\"1\" transactionId=\"" + id + "\" entryCount=\"0\" explicitEmpty=\"1\"/>");
    EXPECT_EQ (lastGoodCopyOf (ccFile()).loadFileAsString(), ccFile().loadFileAsString());
    EXPECT_EQ (lastGoodCopyOf (noteFile()).loadFileAsString(), noteFile().loadFileAsString());
    EXPECT_FALSE (store().pairSaveFailed);
    // The journal a finished save leaves behind must not stand in the way of the next write.
    EXPECT_TRUE (midiMapPairJournalAllowsWrite (ccFile(), {}));
}

TEST_F (MidiMapStoreTest, SavedEntriesHaveTheirExactFormAndComeBack)
{
    start();

    {
        auto& st = side->state();
        // The maps are edited under their lock, and the block ends before saveMidiMapPair, so the
        // save is not called with the lock still held by the test.
        const juce::ScopedLock l (st.midiMapLock);
        // The name "Teclado B" is given nowhere else in this setup, yet the kbd-b entry is
        // expected to be written with it as sourceName. The save therefore takes that name from
        // this list.
        st.midiSourceDescriptors = { { "kbd-b", "Teclado B" } };
        PersistedCCTarget master { -1, -1, -1, "Master", "master", "internal:v1:master" };
        st.controllerMap[key (1, 7)] = master;
        // A note can drive a parameter too. Such an entry lives in controllerMap with its note
        // flag set and goes to the CC file as a MAP with isNote 1, while notes that trigger
        // actions go to the note file.
        st.controllerMap[{ "midi:kbd-b", 2, 60, true, "" }] = { 0, 4, 5, "Volume", "vol", "hosted:v2:ab" };
        AcaoDeCC pedal;
        pedal.action = { 1, 4 };
        pedal.mode = modoSeguirNivel;
        st.controllerActionMap[key (1, 64)] = pedal;
        AcaoDeCC placeholder;
        st.controllerActionMap[key (1, 65)] = placeholder;   // unbound: never written
        st.noteActionMap[key (3, 36)] = { 3, 2 };
    }

    ASSERT_TRUE (store().saveMidiMapPair());
    const auto id = idOf (ccFile());

    // The count covers what is really written: two MAP elements and the pedal's CCACAO make 3. The
    // placeholder on CC 65 is neither written nor counted; counting it would give 4 and the file
    // would no longer agree with itself.
    EXPECT_EQ (ccFile().loadFileAsString(),
               header + "<MIDIMAP schema=\"1\" complete=\"1\" transactionId=\"" + id + "\" entryCount=\"3\" explicitEmpty=\"0\">"
               "<MAP source=\"midi:kbd-a\" channel=\"1\" cc=\"7\" isNote=\"0\" slot=\"-1\" param=\"-1\" insert=\"-1\" name=\"Master\" "
               "id=\"master\" pluginId=\"internal:v1:master\" sourceName=\"Teclado A\"/>"
               "<MAP source=\"midi:kbd-b\" channel=\"2\" cc=\"60\" isNote=\"1\" slot=\"0\" param=\"4\" insert=\"5\" name=\"Volume\" "
               "id=\"vol\" pluginId=\"hosted:v2:ab\" sourceName=\"Teclado B\"/>"
               "<CCACAO source=\"midi:kbd-a\" channel=\"1\" cc=\"64\" action=\"1\" arg=\"4\" modo=\"1\" sourceName=\"Teclado A\"/>"
               "</MIDIMAP>");
    EXPECT_EQ (noteFile().loadFileAsString(),
               header + "<NOTEMAP schema=\"1\" complete=\"1\" transactionId=\"" + id + "\" entryCount=\"1\" explicitEmpty=\"0\">"
               "<NOTE source=\"midi:kbd-a\" channel=\"3\" note=\"36\" action=\"3\" arg=\"2\" sourceName=\"Teclado A\"/></NOTEMAP>");

    // The remaining checks look at a side that read the files back, so they cover the loader as
    // well as the writer. The reference to the state is taken after the restart because the
    // earlier one belonged to the earlier run.
    restartSide();
    auto& st = side->state();
    const juce::ScopedLock l (st.midiMapLock);
    EXPECT_EQ (st.controllerMap.size(), 2u);
    ASSERT_EQ (st.controllerActionMap.size(), 1u);
    EXPECT_EQ (st.controllerActionMap.begin()->second.mode, modoSeguirNivel);
    // The file holds no run-time state for a CC action, so a restored one has to come back with
    // its priming still to be done.
    EXPECT_TRUE (st.controllerActionMap.begin()->second.state.primePending);
    EXPECT_EQ (st.noteActionMap.size(), 1u);
    // The masks are not stored in the files. The restore has to rebuild them from the entries:
    // note 36 from the note file, CC 64 from the CCACAO element.
    EXPECT_TRUE (st.mascaraDeNotas.test (36));
    EXPECT_TRUE (st.mascaraDeCCsDeAcao.test (64));
    // The 3 counts the CC file alone, two MAP entries plus one CC action; the restored note action
    // is not part of this message.
    EXPECT_TRUE (host.hasLog ("MIDI MAP: 3 mapeamento(s) restaurado(s), 0 legado(s) ambiguo(s) descartado(s)"));
}

TEST_F (MidiMapStoreTest, ADamagedMainFileIsRepairedFromItsLastGoodCopy)
{
    ASSERT_TRUE (lastGoodCopyOf (ccFile()).replaceWithText (validCcMap));
    // The text stops inside the opening tag, as a write that was cut off would leave it, so it
    // cannot be parsed whatever its entryCount says.
    ASSERT_TRUE (ccFile().replaceWithText ("<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"5\""));
    start();

    EXPECT_TRUE (host.hasLog ("MIDI MAP: CCs restaurados do last-good; principal reparado quando permitido"));
    // The main file gets the last-good text back unchanged, not a newly saved form of the loaded
    // map, which would carry a declaration and an id.
    EXPECT_EQ (ccFile().loadFileAsString(), validCcMap);
    const auto copies = corruptCopies (folder, "midi-cc-map.xml");
    // The damaged bytes are moved out of the way before the repair replaces them, so the user's
    // content is still there under another name.
    ASSERT_EQ (copies.size(), 1);
    EXPECT_EQ (folder.getChildFile (copies[0]).loadFileAsString(), "<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"5\"");
    EXPECT_EQ (side->state().controllerMap.size(), 1u);
    // The map was recovered from the other copy, so an empty map later in this run would be a real
    // choice of the user and need not be refused.
    EXPECT_FALSE (store().ccEmptyAutosaveBlocked);
    EXPECT_TRUE (store().pairKnown);
}

TEST_F (MidiMapStoreTest, BothCopiesDamagedLoadNothingAndRefuseAnEmptyAutosave)
{
    ASSERT_TRUE (ccFile().replaceWithText ("lixo principal"));
    ASSERT_TRUE (lastGoodCopyOf (ccFile()).replaceWithText ("lixo last-good"));
    start();

    EXPECT_EQ (corruptCopies (folder, "midi-cc-map.xml").size(), 1) << "one copy per distinct content";
    EXPECT_EQ (corruptCopies (folder, "midi-cc-map.xml.last-good").size(), 1);
    EXPECT_TRUE (store().ccEmptyAutosaveBlocked);
    EXPECT_TRUE (side->state().controllerMap.empty());

    // The map is empty because nothing could be read, not because the user cleared it. Writing it
    // would replace the damaged content with a valid empty file and hide the loss, so the save is
    // refused and the main file keeps its bytes.
    EXPECT_FALSE (store().saveMidiMapPair());
    EXPECT_TRUE (host.hasLog (juce::String::fromUTF8 ("MIDI MAP: autosave vazio de CCs bloqueado após falha de leitura")));
    EXPECT_EQ (ccFile().loadFileAsString(), "lixo principal");
    EXPECT_FALSE (store().pairBlocked);   // the roll-back closed safely

    {
        auto& st = side->state();
        const juce::ScopedLock l (st.midiMapLock);
        st.controllerMap[key (1, 7)] = { -1, -1, -1, "Master", "master", "internal:v1:master" };
    }

    // One real entry is enough to make the save go through, and that success also lifts the block
    // on empty saves.
    EXPECT_TRUE (store().saveMidiMapPair());
    EXPECT_FALSE (store().ccEmptyAutosaveBlocked);
    EXPECT_TRUE (ccFile().loadFileAsString().contains ("cc=\"7\""));
}

TEST_F (MidiMapStoreTest, EachDamagedContentIsKeptOnceHoweverOftenItIsMet)
{
    // strlen stops at the first zero byte, so this helper suits the text cases only. The binary
    // case holds zero bytes and passes its size explicitly.
    const auto bytesOf = [] (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); };
    const char binary[] = { 0, (char) 0xff, 0x10, 0x3c, 0x00, 0x7f };
    // The fourth case is well-formed XML with the wrong root for this file: it has to be treated
    // as damaged just like unparsable bytes.
    const struct { const char* what; juce::MemoryBlock bytes; } cases[] = {
        { "garbage", bytesOf ("lixo principal") },
        { "cut short", bytesOf ("<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"5\"") },
        { "binary", juce::MemoryBlock (binary, sizeof (binary)) },
        { "another map's root", bytesOf ("<NOTEMAP schema=\"1\" complete=\"1\"/>") },
        { "empty", juce::MemoryBlock() },
    };

    int n = 0;

    for (const bool withLastGood : { true, false })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.what) + (withLastGood ? ", with a last-good copy" : ", alone"));
            // The old side is destroyed before folder and settingsFile change. Each of the ten
            // runs then has a folder of its own, so copies left by an earlier case cannot be
            // counted in a later one.
            side.reset();
            folder = freshFolder ("damaged-" + juce::String (++n));
            settingsFile = folder.getChildFile ("Belvarion.settings");
            {
                // Opening the stream creates the file even for the case with no bytes, and the end
                // of the block closes it, so the content is on disk before the start reads it.
                juce::FileOutputStream out (ccFile());
                ASSERT_TRUE (out.openedOk());
                out.write (c.bytes.getData(), c.bytes.getSize());
            }

            if (withLastGood)
            {
                ASSERT_TRUE (lastGoodCopyOf (ccFile()).replaceWithText (validCcMap));
            }

            // Three starts on the same folder.
            side = std::make_unique<MidiSide> (host, settingsFile, &gate);
            // With a last-good copy the first start repairs the file and the later two find it
            // good. Alone, the file stays damaged and is met three times, and there must still be
            // just one copy, not three.
            start();
            restartSide();
            restartSide();

            const auto copies = corruptCopies (folder, "midi-cc-map.xml");

            if (c.bytes.isEmpty())
            {
                EXPECT_TRUE (copies.isEmpty()) << "an empty file holds nothing to keep";
            }
            else
            {
                ASSERT_EQ (copies.size(), 1) << copies.joinIntoString (", ");
                juce::MemoryBlock kept;
                ASSERT_TRUE (folder.getChildFile (copies[0]).loadFileAsData (kept));
                // Compared as raw memory, because reading the binary case as a string would not
                // preserve its zero bytes.
                EXPECT_EQ (kept, c.bytes) << "kept byte for byte";
            }

            if (withLastGood)
            {
                EXPECT_EQ (ccFile().loadFileAsString(), validCcMap) << "repaired from the last-good copy";
                EXPECT_EQ (side->state().controllerMap.size(), 1u);
            }
            else
            {
                juce::MemoryBlock still;
                ccFile().loadFileAsData (still);
                // None of the three starts may write over the damaged file, since the map they
                // hold is empty only for want of a readable one.
                EXPECT_EQ (still, c.bytes) << "never overwritten by an empty map";
                EXPECT_TRUE (side->state().controllerMap.empty());
                EXPECT_TRUE (store().ccEmptyAutosaveBlocked);
            }
        }
    }
}

TEST_F (MidiMapStoreTest, AMapThatStartsEmptyForADamagedFileIsToldWithTheCopyKeptAside)
{
    // In the four file columns null means that the file or value does not exist, while an empty
    // text means a file of zero length. A null damagedFile marks the cases where no alert is
    // expected, because another source supplied the map.
    const struct
    {
        const char* what;
        const char *ccMain, *ccLastGood, *noteMain, *legacyCc;
        bool isCC;
        const char* damagedFile;
        const char* keptFrom;   // the file whose copy the user is sent to; null when nothing could be copied
        const char* mapName;
    } cases[] = {
        { "a damaged CC map alone", "lixo principal", nullptr, nullptr, nullptr, true, "midi-cc-map.xml", "midi-cc-map.xml", "knobs e faders" },
        { "both CC copies damaged", "lixo principal", "lixo last-good", nullptr, nullptr, true, "midi-cc-map.xml", "midi-cc-map.xml", "knobs e faders" },
        { "an empty CC map", "", nullptr, nullptr, nullptr, true, "midi-cc-map.xml", nullptr, "knobs e faders" },
        { "only a damaged CC last-good copy", nullptr, "lixo last-good", nullptr, nullptr, true, "midi-cc-map.xml.last-good",
          "midi-cc-map.xml.last-good", "knobs e faders" },
        { "a damaged note map", nullptr, nullptr, "<NOTEMAP schema=\"1\"", nullptr, false, "midi-note-map.xml", "midi-note-map.xml", "teclas" },
        { "a damaged CC map with a good last-good copy", "lixo principal", validCcMap.toRawUTF8(), nullptr, nullptr, true, nullptr, nullptr, nullptr },
        { "a damaged CC map with a legacy value", "lixo principal", nullptr, nullptr,
          "<MIDIMAP><MAP source=\"kbd-a\" channel=\"1\" cc=\"7\" slot=\"-1\" name=\"Master\"/></MIDIMAP>", true, nullptr, nullptr, nullptr },
    };

    int n = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        side.reset();
        folder = freshFolder ("started-empty-" + juce::String (++n));
        settingsFile = folder.getChildFile ("Belvarion.settings");
        // ASSERT_TRUE needs a function that returns nothing. Inside this lambda a failure marks
        // the test as failed but leaves only the lambda, not the test body.
        const auto write = [] (const juce::File& f, const char* text)
        {
            if (text != nullptr)
            {
                ASSERT_TRUE (f.create());   // an empty text leaves an empty file
                ASSERT_TRUE (f.appendText (text));
            }
        };
        write (ccFile(), c.ccMain);
        write (lastGoodCopyOf (ccFile()), c.ccLastGood);
        write (noteFile(), c.noteMain);
        // The host outlives the cases, so an old settings value and old log lines would leak into
        // the next one. A leftover legacy map could fill the map and suppress the alert, and a
        // leftover line could satisfy a log check.
        host.settings.removeValue ("midiMap");

        if (c.legacyCc != nullptr)
            host.settings.setValue ("midiMap", c.legacyCc);

        host.logs.clear();
        side = std::make_unique<MidiSide> (host, settingsFile, &gate);
        start();
        const auto alert = store().alertaDeMapasDanificados();

        // A good last-good copy or a readable legacy value means the map did not start empty, so
        // there is no loss to report even though the main file was damaged.
        if (c.damagedFile == nullptr)
        {
            EXPECT_TRUE (store().damagedMaps.empty());
            EXPECT_TRUE (alert.titulo.isEmpty());
            continue;
        }

        ASSERT_EQ (store().damagedMaps.size(), 1u);
        const auto& d = store().damagedMaps[0];
        EXPECT_EQ (d.isCC, c.isCC);
        // The file named is the one that was damaged, which is not always the main one: when only
        // the last-good copy exists and is unreadable, the alert points to that copy.
        EXPECT_EQ (d.file, c.damagedFile);
        EXPECT_EQ (alert.titulo, juce::String::fromUTF8 ("Mapeamentos MIDI não puderam ser lidos"));
        EXPECT_TRUE (alert.texto.contains (juce::String::fromUTF8 ("O arquivo de mapeamentos de ") + c.mapName + " \"" + c.damagedFile
                                           + juce::String::fromUTF8 ("\" está danificado"))) << alert.texto;
        const auto startedEmpty = juce::String (c.isCC ? "MIDI MAP: CCs" : "MIDI MAP: notas") + " ilegiveis e sem last-good valido; mapeamentos de "
                                  + (c.isCC ? "CCs" : "notas") + " iniciados vazios";

        // A file of zero length has nothing worth copying, so the entry names no copy and both the
        // alert and the log say so in place of a file name.
        if (c.keptFrom == nullptr)
        {
            EXPECT_TRUE (d.keptAs.isEmpty());
            EXPECT_TRUE (alert.texto.contains (juce::String::fromUTF8 ("Ele estava vazio"))) << alert.texto;
            EXPECT_TRUE (host.hasLog (startedEmpty + "; nada a copiar"));
            continue;
        }

        const auto copies = corruptCopies (folder, c.keptFrom);
        ASSERT_EQ (copies.size(), 1);
        // keptAs has to be the exact name found on disk, since the alert sends the user to that
        // file.
        EXPECT_EQ (d.keptAs, copies[0]);
        EXPECT_TRUE (alert.texto.contains (juce::String::fromUTF8 ("Ele foi guardado como \"") + copies[0] + "\"")) << alert.texto;
        EXPECT_TRUE (host.hasLog (startedEmpty + "; copia em " + copies[0]));

        // The next start finds the file as it was: the same copy is named again, no second one is made.
        restartSide();
        ASSERT_EQ (store().damagedMaps.size(), 1u);
        EXPECT_EQ (store().damagedMaps[0].keptAs, copies[0]);
        EXPECT_EQ (corruptCopies (folder, c.keptFrom).size(), 1);
    }

    host.settings.removeValue ("midiMap");
}

TEST_F (MidiMapStoreTest, AMapThatCannotBeReadAtAllSuspendsThePairWithItsRealReason)
{
    // Each target is a function of the folder because the folder changes with every case. The
    // three cases also spread over the CC file, its last-good copy and the note file: any one of
    // them is enough to suspend the pair.
    const struct { const char* what; juce::File (*target) (const juce::File&); std::function<void (const juce::File&)> make;
                   const char* reason; } cases[] = {
        { "a folder", [] (const juce::File& f) { return f.getChildFile ("midi-note-map.xml"); },
          [] (const juce::File& t) { t.createDirectory(); }, "é uma pasta" },
        { "too large", [] (const juce::File& f) { return f.getChildFile ("midi-cc-map.xml"); },
          [] (const juce::File& t)
          {
              t.replaceWithText ("<MIDIMAP");
              // truncate also lengthens a file, filling it with zero bytes, so this gives a file
              // exactly one byte over the limit without having to write that much data.
              ASSERT_EQ (::truncate (t.getFullPathName().toRawUTF8(), mapFileMaxBytes + 1), 0);
          },
          "é grande demais (8 MB)" },
        { "a symbolic link", [] (const juce::File& f) { return f.getChildFile ("midi-cc-map.xml.last-good"); },
          [] (const juce::File& t)
          {
              // The link leads to a perfectly good map, so the refusal can come only from the file
              // being a link and not from its content.
              const auto elsewhere = t.getSiblingFile ("alvo.xml");
              elsewhere.replaceWithText (validCcMap);
              ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), t.getFullPathName().toRawUTF8()), 0);
          },
          "é um atalho (link simbólico), não um arquivo" },
    };

    int n = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        side.reset();
        folder = freshFolder ("unusable-" + juce::String (++n));
        settingsFile = folder.getChildFile ("Belvarion.settings");
        // Where the CC file is not itself the target, a good CC map lies beside the unusable file,
        // and the pair is suspended all the same. Where it is the target, the next steps delete it
        // and put the unusable one in its place.
        ASSERT_TRUE (ccFile().replaceWithText (validCcMap) || c.target (folder) == ccFile());
        const auto target = c.target (folder);
        target.deleteFile();
        c.make (target);
        const auto sizeBefore = target.getSize();

        side = std::make_unique<MidiSide> (host, settingsFile, &gate);
        start();

        EXPECT_TRUE (store().pairBlocked);
        // The same block on writing can come from a newer schema. The flags have to stay apart so
        // that the user is told the real reason.
        EXPECT_FALSE (store().ccFutureProtected || store().noteFutureProtected) << "nothing here is of a newer version";
        EXPECT_EQ (store().unreadableFile, target.getFileName());
        EXPECT_EQ (store().unreadableReason, juce::String::fromUTF8 (c.reason));
        EXPECT_FALSE (store().saveMidiMapPair());
        EXPECT_EQ (target.getSize(), sizeBefore) << "left as it is";
        // A file that cannot be read at all is not set aside either: no copy is made, and the size
        // check above shows it was not replaced.
        EXPECT_TRUE (corruptCopies (folder, target.getFileName()).isEmpty());
    }
}

TEST_F (MidiMapStoreTest, AnUndecodableJournalIsSetAsideAndTheMapsComeFromTheirFiles)
{
    ASSERT_TRUE (ccFile().replaceWithText (validCcMap));
    const auto journal = midiMapPairJournalFile (ccFile());
    // The text is cut off in the middle of an attribute, so the journal cannot tell what state the
    // pair was left in.
    const juce::String garbage ("<BELVARION_MIDI_MAP_PAIR_TRANSACTION version=\"3\" state=\"pend");
    ASSERT_TRUE (journal.replaceWithText (garbage));
    start();

    EXPECT_FALSE (store().pairBlocked);
    EXPECT_TRUE (store().pairKnown);
    EXPECT_EQ (side->state().controllerMap.size(), 1u);
    // The journal is moved, not copied. If it stayed under its own name, the next start would
    // stumble over it again.
    EXPECT_FALSE (journal.exists());
    ASSERT_TRUE (store().journalSetAsideAs.startsWith ("midi-cc-map.xml.pair-transaction.corrupt-")) << store().journalSetAsideAs;
    // journalSetAsideAs is a bare file name, so the test resolves it against the folder before
    // reading it.
    EXPECT_EQ (folder.getChildFile (store().journalSetAsideAs).loadFileAsString(), garbage) << "kept byte for byte";
    EXPECT_TRUE (host.hasLog ("MIDI MAP: journal do par ilegivel guardado em " + store().journalSetAsideAs
                              + "; mapas restaurados dos proprios arquivos"));
    EXPECT_FALSE (host.hasLog ("MIDI MAP: snapshot/journal do par invalido; gravacao suspensa para proteger os mapas"));

    EXPECT_TRUE (store().saveMidiMapPair()) << "saving works again";
    // The save has written a journal of its own, so this restart shows that one being read without
    // being set aside.
    restartSide();
    EXPECT_TRUE (store().journalSetAsideAs.isEmpty()) << "the journal the save wrote is a good one";
    EXPECT_EQ (side->state().controllerMap.size(), 1u);
}

TEST_F (MidiMapStoreTest, ANewerSchemaIsNeitherReadNorOverwritten)
{
    const juce::String future ("<NOTEMAP schema=\"2\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\"/>");
    ASSERT_TRUE (noteFile().replaceWithText (future));
    ASSERT_TRUE (ccFile().replaceWithText (validCcMap));
    start();

    // Only the note file has the newer schema, yet both sides are protected and the valid CC map
    // is not loaded. The files are handled as a pair, so one that cannot be understood stops the
    // other as well.
    EXPECT_TRUE (store().ccFutureProtected);
    EXPECT_TRUE (store().noteFutureProtected);
    EXPECT_TRUE (store().pairBlocked);
    EXPECT_FALSE (store().pairKnown);
    EXPECT_TRUE (side->state().controllerMap.empty());
    EXPECT_TRUE (host.hasLog ("MIDI MAP: schema futuro detectado no par; ambos restores bloqueados"));
    EXPECT_TRUE (host.hasLog ("MIDI MAP: snapshot/journal do par invalido; gravacao suspensa para proteger os mapas"));

    // Both ways to write are tried, a normal save and the shutdown flush, since either could
    // replace the newer file with an older form.
    EXPECT_FALSE (store().saveMidiMap (false, false));
    EXPECT_FALSE (store().flushAtShutdown());
    EXPECT_EQ (noteFile().loadFileAsString(), future);
    // A newer schema is not damage, so the file is not treated as corrupt and no copy appears.
    EXPECT_TRUE (corruptCopies (folder, "midi-note-map.xml").isEmpty());
}

TEST_F (MidiMapStoreTest, ASymbolicLinkSuspendsThePair)
{
    const auto elsewhere = folder.getChildFile ("alvo.xml");
    ASSERT_TRUE (elsewhere.replaceWithText (validCcMap));
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), ccFile().getFullPathName().toRawUTF8()), 0);
    start();

    EXPECT_TRUE (store().pairBlocked);
    // The failure flag is already up after the start, before any save was tried, so the suspended
    // state shows at once.
    EXPECT_TRUE (store().pairSaveFailed);
    EXPECT_TRUE (side->state().controllerMap.empty());
    EXPECT_TRUE (host.hasLog ("MIDI MAP: quarteto nao inspecionavel em startup antes do journal; leitura, reparo e gravacao do par suspensos"));
    EXPECT_FALSE (store().saveMidiMapPair());
    // A write that followed the link would land in this file, outside the names the store manages,
    // so its bytes have to be unchanged.
    EXPECT_EQ (elsewhere.loadFileAsString(), validCcMap);
}

TEST_F (MidiMapStoreTest, LegacySettingsValuesAreMigratedOnceWritten)
{
    // The old form is looser than the current one: the source has no "midi:" prefix, the root has
    // no schema or count, and the note action has no arg. The checks below show the prefix added
    // and the missing arg written as -1.
    host.settings.setValue ("midiMap", "<MIDIMAP><MAP source=\"kbd-a\" channel=\"1\" cc=\"7\" slot=\"-1\" name=\"Master\"/></MIDIMAP>");
    host.settings.setValue ("midiNoteMap", "<NOTEMAP><NOTE source=\"kbd-a\" channel=\"1\" note=\"60\" action=\"4\"/></NOTEMAP>");
    start();

    EXPECT_TRUE (host.hasLog ("MIDI MAP: migracao de CCs agendada apos ambos restores"));
    EXPECT_FALSE (store().ccMigrationPending || store().noteMigrationPending);
    // The settings keys are expected to be gone once the files hold the entries. Both migrations
    // finish within the start, which is why the pending flags are already down.
    EXPECT_FALSE (host.settings.containsKey ("midiMap"));
    EXPECT_FALSE (host.settings.containsKey ("midiNoteMap"));
    EXPECT_TRUE (ccFile().loadFileAsString().contains ("source=\"midi:kbd-a\""));
    EXPECT_TRUE (noteFile().loadFileAsString().contains ("action=\"4\" arg=\"-1\""));
}

TEST_F (MidiMapStoreTest, AnUnreadableLegacyValueIsLeftUntouched)
{
    // MIDI channels run from 1 to 16, so 99 makes the entry invalid.
    host.settings.setValue ("midiMap", "<MIDIMAP><MAP source=\"kbd-a\" channel=\"99\"/></MIDIMAP>");
    start();

    EXPECT_TRUE (host.hasLog ("MIDI MAP: chave antiga de CCs invalida/desconhecida; mantida intacta"));
    EXPECT_TRUE (host.settings.containsKey ("midiMap"));
    // The old value may still hold mappings the user cares about, so an empty map must not be
    // saved as if there had been none.
    EXPECT_TRUE (store().ccEmptyAutosaveBlocked);
}

TEST_F (MidiMapStoreTest, EntriesTheLoaderDoesNotKnowAreSkipped)
{
    // Accepts the single code 1001 and refuses all others, so the outcome for each action 11 entry
    // depends on this map alone.
    struct RefusingPanelMap : NordPanelMap
    {
        bool decodeActionArg (int arg, NordPanelTarget& t) const override { t.code = arg; return arg == 1001; }
        juce::String displayName (const NordPanelTarget&) const override { return "Botao"; }
    } panel;

    // The installed pointer refers to a local object. It is taken out again right after the start,
    // before the object goes out of scope at the end of the test.
    installNordPanelMap (&panel);
    // Of the three entries, the action 12 one is dropped, 1002 is refused by the panel map and
    // 1001 is kept, so one remains. The count of 3 matches the elements in the file, and skipping
    // two of them does not turn the file into a damaged one.
    ASSERT_TRUE (ccFile().replaceWithText ("<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"3\" explicitEmpty=\"0\">"
                                           "<CCACAO source=\"k\" channel=\"1\" cc=\"20\" action=\"12\" arg=\"14\"/>"
                                           "<CCACAO source=\"k\" channel=\"1\" cc=\"21\" action=\"11\" arg=\"1002\"/>"
                                           "<CCACAO source=\"k\" channel=\"1\" cc=\"22\" action=\"11\" arg=\"1001\"/></MIDIMAP>"));
    start();
    installNordPanelMap (nullptr);

    EXPECT_EQ (side->state().controllerActionMap.size(), 1u);
    EXPECT_TRUE (host.hasLog ("MIDI MAP: 1 mapeamento(s) restaurado(s), 0 legado(s) ambiguo(s) descartado(s)"));
}

TEST_F (MidiMapStoreTest, ConflictsSuspendCommonMapsAndRefuseSaves)
{
    // Source k, channel 1, note 60 appears here as a parameter command and below as a note action,
    // so one key press would have two meanings.
    ASSERT_TRUE (ccFile().replaceWithText ("<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\">"
                                           "<MAP source=\"k\" channel=\"1\" cc=\"60\" isNote=\"1\" slot=\"-1\"/></MIDIMAP>"));
    ASSERT_TRUE (noteFile().replaceWithText ("<NOTEMAP schema=\"1\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\">"
                                             "<NOTE source=\"k\" channel=\"1\" note=\"60\" action=\"4\"/></NOTEMAP>"));
    start();

    EXPECT_TRUE (store().commonMapsSuspended);
    EXPECT_TRUE (host.hasLog ("MIDI MAP: conflito nota/comando detectado"));
    EXPECT_FALSE (store().saveMidiMapPair());
    EXPECT_TRUE (host.hasLog ("MIDI MAP: CCs nao gravados enquanto existe conflito corrigivel; use Limpar ou Importar"));
    // A conflict refuses saves but does not block the pair, because the user can resolve it by
    // clearing or importing. A blocked pair is a separate state.
    EXPECT_FALSE (store().pairBlocked);
}

TEST_F (MidiMapStoreTest, AnotherWritersChangeBlocksThisRunsSaves)
{
    start();
    ASSERT_TRUE (store().saveMidiMapPair());

    // This text is a valid map in the current schema. What gives it away is that it is not what
    // this run last wrote, so the save has to compare the file on disk before replacing it.
    const juce::String foreign ("<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\" transactionId=\"outro\"/>");
    ASSERT_TRUE (ccFile().replaceWithText (foreign));

    EXPECT_FALSE (store().saveMidiMapPair());
    EXPECT_TRUE (store().pairBlocked);
    EXPECT_TRUE (host.hasLog ("MIDI MAP: save do par nao fechou com seguranca"));
    // The block reaches past the save that found the change: the note file was not touched by the
    // other writer, yet saving it alone is refused too.
    EXPECT_FALSE (store().saveNoteMap (false, false));
    EXPECT_TRUE (host.hasLog ("MIDI MAP: notas nao gravadas porque a recuperacao do par esta bloqueada"));
    EXPECT_EQ (ccFile().loadFileAsString(), foreign);
}

TEST_F (MidiMapStoreTest, SavesInsideAnOpenRoutingBracketLeaveItOpen)
{
    start();
    auto& routing = side->routing();

    routing.begin();
    EXPECT_TRUE (side->state().midiMapRoutingTransactionActive.load());
    ASSERT_TRUE (store().saveMidiMapPair());   // opens and closes its own bracket inside
    EXPECT_TRUE (routing.isOpen());
    // The save has to undo its own opening only. If it lowered the flag outright, the outer
    // bracket would lose its protection before its finish.
    EXPECT_TRUE (side->state().midiMapRoutingTransactionActive.load());
    routing.finish();
    EXPECT_FALSE (routing.isOpen());
    EXPECT_FALSE (side->state().midiMapRoutingTransactionActive.load());
}

TEST_F (MidiMapStoreTest, AMapChangedDuringASaveIsSavedAgainAtMostEightTimes)
{
    start();
    auto& st = side->state();
    st.ccMapDirtyEpoch.store (5);

    // The pair is reported as saved at CC epoch 4 while the map is already at 5, so the change
    // made in between is not on disk. One retry is counted and the saved epoch stays at 0. The
    // note epoch passed in is the current one, so the notes ask for nothing.
    store().finishMidiMapDirtyEpochsAfterPairCommit (4, true, st.noteMapDirtyEpoch.load(), true);
    EXPECT_EQ (store().ccMapSaveRetries.load(), 1u);
    EXPECT_EQ (store().ccMapSavedEpoch.load(), 0u);

    // Runs the pending update at once on this thread instead of waiting for the message loop. The
    // new save catches up with epoch 5, and catching up also puts the retry count back to 0.
    side->handleUpdateNowIfNeeded();   // the retry saves the pair again
    EXPECT_EQ (store().ccMapSavedEpoch.load(), 5u);
    EXPECT_EQ (store().ccMapSaveRetries.load(), 0u);
    EXPECT_TRUE (ccFile().existsAsFile());

    // The map keeps changing under every save: eight more saves are asked for, then no more.
    int requested = 0;

    for (int i = 0; i < 12; ++i)
    {
        // Clearing the pending update first makes the check below count only a request from this
        // pass, and it keeps the retry from running and catching up.
        side->cancelPendingUpdate();
        store().finishMidiMapDirtyEpochsAfterPairCommit (1, true, st.noteMapDirtyEpoch.load(), true);

        if (side->isUpdatePending())
            ++requested;
    }

    // Each pass reports epoch 1 against a map at 5. The first eight of the twelve passes ask for
    // another save and the last four do not, so a map that keeps changing cannot cause saves
    // without end.
    EXPECT_EQ (requested, 8);
    // The late reports of epoch 1 must not pull the saved epoch back from 5.
    EXPECT_EQ (store().ccMapSavedEpoch.load(), 5u);
}

TEST_F (MidiMapStoreTest, TheShutdownFlushWritesThePairOnlyWhenAMapChanged)
{
    // Every write of the pair puts new files in place (a temporary renamed over each target), so a file that keeps
    // its inode was not written.
    auto identities = [this]
    {
        std::vector<ino_t> found;

        for (const auto& f : { ccFile(), noteFile(), lastGoodCopyOf (ccFile()), lastGoodCopyOf (noteFile()),
                               midiMapPairJournalFile (ccFile()) })
        {
            struct stat st {};
            // lstat looks at the name itself and does not follow a link. A missing file counts as
            // 0, so a file that is newly created changes the list just as a replaced one does.
            found.push_back (::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 ? st.st_ino : 0);
        }

        return found;
    };

    enum class Before { noFiles, saved };
    enum class Change { none, ccAdded, noteAdded, ccRemoved };

    struct Case
    {
        const char* name;
        Before before;
        Change change;
        bool written;
    };

    const Case cases[] = {
        { "first start, nothing mapped", Before::noFiles, Change::none, false },
        { "saved pair, unchanged", Before::saved, Change::none, false },
        { "saved pair, a CC mapped", Before::saved, Change::ccAdded, true },
        { "saved pair, a note mapped", Before::saved, Change::noteAdded, true },
        { "saved pair, its CC unmapped", Before::saved, Change::ccRemoved, true },
        { "first start, a CC mapped", Before::noFiles, Change::ccAdded, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.deleteRecursively();
        folder.createDirectory();

        if (c.before == Before::saved)
        {
            // The saved cases begin with one CC mapped, which gives the unmapped case something to
            // remove. After the save comes a restart, so the side under test has read the pair
            // from disk and has changed nothing yet.
            ASSERT_TRUE (ccFile().replaceWithText (validCcMap));
            start();
            ASSERT_TRUE (store().saveMidiMapPair());
            restartSide();
        }
        else
        {
            restartSide();
        }

        {
            auto& st = side->state();
            const juce::ScopedLock l (st.midiMapLock);

            // The edits go straight into the maps and raise no dirty epoch here, so the flush has
            // to notice the difference from the content of the maps.
            switch (c.change)
            {
                case Change::none:      break;
                case Change::ccAdded:   st.controllerMap[key (1, 40)] = { -1, -1, -1, "Master", "master", "internal:v1:master" }; break;
                case Change::noteAdded: st.noteActionMap[key (2, 48)] = { 4, -1 }; break;
                // This leaves an empty map that must still be written: it was read correctly and
                // then cleared, unlike a map that is empty because its file was damaged.
                case Change::ccRemoved: st.controllerMap.clear(); break;
            }
        }

        const auto before = identities();
        // The host keeps its log through all cases, so the message is counted before and after
        // instead of being looked for once.
        const auto notCompleted = host.countLogs ("MIDI MAP: flush final do par CC/notas nao foi concluido");
        EXPECT_EQ (store().pairNeedsFlush(), c.written);
        // True also when there was nothing to write: an unchanged pair is a finished flush, not a
        // failed one.
        EXPECT_TRUE (side->flushAtShutdown());
        EXPECT_EQ (host.countLogs ("MIDI MAP: flush final do par CC/notas nao foi concluido"), notCompleted);
        EXPECT_EQ (identities() != before, c.written) << "the pair was " << (c.written ? "not " : "") << "written";

        if (c.written)
        {
            // What the flush wrote is what the next start reads.
            const auto ccCount = side->state().controllerMap.size();
            const auto noteCount = side->state().noteActionMap.size();
            restartSide();
            EXPECT_EQ (side->state().controllerMap.size(), ccCount);
            EXPECT_EQ (side->state().noteActionMap.size(), noteCount);
        }
    }
}

TEST_F (MidiMapStoreTest, TheShutdownFlushLeavesAnotherWritersFileAlone)
{
    start();
    const juce::String foreign ("<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\" transactionId=\"outro\"/>");
    // The file appears after the start, which found none. The flush has to look at the disk again,
    // because what it read at start-up no longer holds.
    ASSERT_TRUE (ccFile().replaceWithText (foreign));

    EXPECT_FALSE (store().flushAtShutdown());
    EXPECT_TRUE (host.hasLog ("MIDI MAP: flush final do par CC/notas nao foi concluido"));
    EXPECT_EQ (ccFile().loadFileAsString(), foreign);
    // The refusal covers the pair as a whole: no note file is created beside the other writer's CC
    // file.
    EXPECT_FALSE (noteFile().exists());
}

TEST_F (MidiMapStoreTest, NoFlushWithoutAPairReadAtStartUp)
{
    ASSERT_TRUE (ccFile().replaceWithText ("<MIDIMAP schema=\"7\"/>"));
    start();
    // With an unknown schema the pair was not read, so this run has no maps of its own worth
    // writing. The flush reports false and the file keeps its text.
    EXPECT_FALSE (store().flushAtShutdown());
    EXPECT_FALSE (host.hasLog ("MIDI MAP: flush final"));
    EXPECT_EQ (ccFile().loadFileAsString(), "<MIDIMAP schema=\"7\"/>");
}

} // namespace belvarion::test::midi
