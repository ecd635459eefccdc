// The map file formats: document and entry validity as one table, newer schemas, entry reading, conflicts and the
// copies kept of damaged files.

#include "midi/MidiMapFiles.h"
#include "midi/MidiMapDurableFiles.h"
#include "tests/midi/MidiTestFixtures.h"

namespace belvarion::test::midi
{

namespace
{
    // Goes through the bounded parser with the map limits instead of JUCE's plain one. sizeInBytes
    // counts the terminator, hence the minus one, and the UTF-8 copy is named so that its bytes
    // outlive the call. Callers check the result for null before using it.
    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        const auto utf8 = text.toUTF8();
        return parseBoundedXmlData (utf8.getAddress(), utf8.sizeInBytes() - 1, mapXmlLimits);
    }

    // The count is a separate argument, not derived from the entries, so a row can declare a wrong
    // one: ccDoc (goodMap, 2) holds one entry and claims two. explicitEmpty follows the count and
    // is "1" just for zero, so the row that contradicts it has to spell out its whole document.
    juce::String ccDoc (const juce::String& entries, int count, const juce::String& extraRoot = {})
    {
        return "<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"" + juce::String (count) + "\" explicitEmpty=\""
               + (count == 0 ? "1" : "0") + "\"" + extraRoot + ">" + entries + "</MIDIMAP>";
    }

    const juce::String goodMap ("<MAP source=\"midi:k\" channel=\"1\" cc=\"7\" isNote=\"0\" slot=\"0\" param=\"3\" insert=\"-1\" "
                                "name=\"Volume\" id=\"vol\" pluginId=\"internal:v1:slot:internal:timbres\"/>");
    // Uses CC 64, which an action may take and a parameter mapping may not; the table tests both
    // sides.
    const juce::String goodAction ("<CCACAO source=\"midi:k\" channel=\"1\" cc=\"64\" action=\"1\" arg=\"4\" modo=\"1\"/>");
    const juce::String goodNote ("<NOTE source=\"midi:k\" channel=\"1\" note=\"60\" action=\"3\" arg=\"1\"/>");
}

TEST (MidiMapFiles, DocumentAndEntryValidity)
{
    // strict is the expected result of isMidiMapXmlValid, and readable that of
    // isMidiMapXmlReadable. They differ in one row: a legacy root without attributes that holds an
    // entry can be read but is not valid.
    struct Case { const char* what; juce::String text; bool strict; bool readable; };

    // Fixes a good source and channel, so a row varies just the remaining attributes. The channel
    // 17 row edits the finished text instead.
    auto withMap = [] (const juce::String& attrs)
    {
        return ccDoc ("<MAP source=\"midi:k\" channel=\"1\" " + attrs + "/>", 1);
    };

    // Neighbouring rows mark the edge of a rule. Schema "01" passes, while "+1", " 1" and "1.0" do
    // not. Sources "midi:k" and "k" are the same, and sourceName does not separate entries, so
    // those two are duplicates; isNote does separate them. CC 6 suits a MAP but not a CCACAO, and
    // CC 64 the reverse, while note 64 is fine in a MAP. Insert 5 needs a real slot: slot 1 passes
    // and slot -1 fails. Action 11 refuses argument 1000 and takes 1001; action 12 takes 14 and
    // refuses 16.
    const std::vector<Case> cases {
        { "CC completo", ccDoc (goodMap + goodAction, 2), true, true },
        { "vazio explicito", ccDoc ({}, 0), true, true },
        { "vazio com explicitEmpty 0",
          "<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"0\"/>", false, false },
        { "schema 01", "<MIDIMAP schema=\"01\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\"/>", true, true },
        { "schema +1", "<MIDIMAP schema=\"+1\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\"/>", false, false },
        { "schema ' 1'", "<MIDIMAP schema=\" 1\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\"/>", false, false },
        { "schema 1.0", "<MIDIMAP schema=\"1.0\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\"/>", false, false },
        { "schema vazio", "<MIDIMAP schema=\"\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\"/>", false, false },
        { "schema 2", "<MIDIMAP schema=\"2\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\"/>", false, false },
        { "entryCount errado", ccDoc (goodMap, 2), false, false },
        { "legado sem entradas", "<MIDIMAP/>", false, false },
        { "legado com uma entrada", "<MIDIMAP>" + goodMap + "</MIDIMAP>", false, true },
        { "raiz errada", "<NOTEMAP schema=\"1\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\"/>", false, false },
        { "texto na raiz", ccDoc (goodMap + "lixo", 1), false, false },
        { "tag estranha", ccDoc ("<NOTE source=\"midi:k\" channel=\"1\" note=\"60\" action=\"3\" arg=\"1\"/>", 1), false, false },
        { "duplicado so no sourceName",
          ccDoc ("<MAP source=\"midi:k\" channel=\"1\" cc=\"7\" slot=\"-1\" sourceName=\"A\"/>"
                 "<MAP source=\"k\" channel=\"1\" cc=\"7\" slot=\"-1\" sourceName=\"B\"/>", 2), false, false },
        { "diferem so em isNote",
          ccDoc ("<MAP source=\"midi:k\" channel=\"1\" cc=\"7\" slot=\"-1\"/><MAP source=\"midi:k\" channel=\"1\" cc=\"7\" isNote=\"1\" slot=\"-1\"/>", 2),
          true, true },
        { "isNote true", withMap ("cc=\"7\" isNote=\"true\" slot=\"-1\""), false, false },
        { "MAP cc 6", withMap ("cc=\"6\" slot=\"-1\""), true, true },
        { "MAP cc 64", withMap ("cc=\"64\" slot=\"-1\""), false, false },
        { "MAP cc 66", withMap ("cc=\"66\" slot=\"-1\""), false, false },
        { "MAP nota 64", withMap ("cc=\"64\" isNote=\"1\" slot=\"-1\""), true, true },
        { "MAP canal 17", withMap ("cc=\"7\" slot=\"-1\"").replace ("channel=\"1\"", "channel=\"17\""), false, false },
        { "MAP slot -1 sem id nem nome", withMap ("cc=\"7\" slot=\"-1\""), true, true },
        { "MAP slot 2 sem id nem nome", withMap ("cc=\"7\" slot=\"2\""), false, false },
        { "MAP slot -2", withMap ("cc=\"7\" slot=\"-2\" id=\"x\""), false, false },
        { "MAP pitch sem id", withMap ("cc=\"7\" slot=\"-1\" name=\"Transpose\""), false, false },
        { "MAP pitch com id", withMap ("cc=\"7\" slot=\"0\" name=\"Transpose\" id=\"transp1\""), true, true },
        { "MAP insert 5 slot 1", withMap ("cc=\"7\" slot=\"1\" insert=\"5\" id=\"x\""), true, true },
        { "MAP insert 5 slot -1", withMap ("cc=\"7\" slot=\"-1\" insert=\"5\""), false, false },
        { "MAP insert 58", withMap ("cc=\"7\" slot=\"1\" insert=\"58\" id=\"x\""), false, false },
        { "MAP sem fonte", ccDoc ("<MAP source=\"  \" channel=\"1\" cc=\"7\" slot=\"-1\"/>", 1), false, false },
        { "CCACAO cc 64", ccDoc (goodAction, 1), true, true },
        { "CCACAO cc 6", ccDoc (goodAction.replace ("cc=\"64\"", "cc=\"6\""), 1), false, false },
        { "CCACAO cc 120", ccDoc (goodAction.replace ("cc=\"64\"", "cc=\"120\""), 1), false, false },
        { "CCACAO modo 2", ccDoc (goodAction.replace ("modo=\"1\"", "modo=\"2\""), 1), false, false },
        { "CCACAO nord 1000",
          ccDoc ("<CCACAO source=\"midi:k\" channel=\"1\" cc=\"20\" action=\"11\" arg=\"1000\"/>", 1), false, false },
        { "CCACAO nord 1001",
          ccDoc ("<CCACAO source=\"midi:k\" channel=\"1\" cc=\"20\" action=\"11\" arg=\"1001\"/>", 1), true, true },
        { "CCACAO mixer 14",
          ccDoc ("<CCACAO source=\"midi:k\" channel=\"1\" cc=\"20\" action=\"12\" arg=\"14\"/>", 1), true, true },
        { "CCACAO mixer 16",
          ccDoc ("<CCACAO source=\"midi:k\" channel=\"1\" cc=\"20\" action=\"12\" arg=\"16\"/>", 1), false, false },
        { "CCACAO panico com argumento",
          ccDoc ("<CCACAO source=\"midi:k\" channel=\"1\" cc=\"20\" action=\"4\" arg=\"0\"/>", 1), false, false },
        { "CCACAO panico sem argumento",
          ccDoc ("<CCACAO source=\"midi:k\" channel=\"1\" cc=\"20\" action=\"4\"/>", 1), true, true },
        { "CCACAO tipo 13", ccDoc ("<CCACAO source=\"midi:k\" channel=\"1\" cc=\"20\" action=\"13\"/>", 1), false, false },
    };

    for (const auto& c : cases)
    {
        auto doc = parse (c.text);
        // Every row is well-formed XML, even the wrong ones, so a refusal below comes from the
        // validity checks and not from the parser. Stops here on null because the next lines
        // dereference the document.
        ASSERT_NE (doc, nullptr) << c.what;
        EXPECT_EQ (isMidiMapXmlValid (*doc, "MIDIMAP", "MAP", "CCACAO"), c.strict) << c.what;
        EXPECT_EQ (isMidiMapXmlReadable (*doc, "MIDIMAP", "MAP", "CCACAO"), c.readable) << c.what;
    }

    // Written out by hand because ccDoc always produces a MIDIMAP root.
    const juce::String noteMap ("<NOTEMAP schema=\"1\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\">" + goodNote + "</NOTEMAP>");
    auto notes = parse (noteMap);
    ASSERT_NE (notes, nullptr);
    // A note map has one kind of entry, so no second tag is passed.
    EXPECT_TRUE (isMidiMapXmlValid (*notes, "NOTEMAP", "NOTE", {}));

    // 128 is one past the highest MIDI note; the rest of the document is unchanged and was
    // accepted just above.
    auto wrongNote = parse (noteMap.replace ("note=\"60\"", "note=\"128\""));
    EXPECT_FALSE (isMidiMapXmlValid (*wrongNote, "NOTEMAP", "NOTE", {}));
}

TEST (MidiMapFiles, NewerSchemaIsDetectedOnEveryPairFile)
{
    const auto folder = freshFolder ("future-schema");
    const auto cc = folder.getChildFile ("midi-cc-map.xml");
    const auto notes = folder.getChildFile ("midi-note-map.xml");

    // Neither file exists yet, nor their copies. Missing files must not count as newer, or a first
    // start would look like one.
    EXPECT_FALSE (midiMapPairHasFutureSchema (cc, notes));

    lastGoodCopyOf (notes).replaceWithText ("<NOTEMAP schema=\"3\"/>");
    // The note map itself is still missing: a newer schema in its last good copy alone is enough.
    EXPECT_TRUE (midiMapPairHasFutureSchema (cc, notes));

    lastGoodCopyOf (notes).replaceWithText ("<MIDIMAP schema=\"3\"/>");   // a foreign root is not a newer note map
    EXPECT_FALSE (midiMapPairHasFutureSchema (cc, notes));

    // Schema 2 is the first one above the current 1. The foreign root still lies in the note copy,
    // so this result comes from the controller file.
    cc.replaceWithText ("<MIDIMAP schema=\"2\" complete=\"1\"/>");
    EXPECT_TRUE (midiMapPairHasFutureSchema (cc, notes));
}

TEST (MidiMapFiles, ReadingEntriesNormalisesSourcesAndRewritesLegacyIdentities)
{
    // Puts a MAP and a NOTE under one root, which no valid file has, because the readers work on a
    // single element and check its tag themselves.
    auto doc = parse ("<MIDIMAP><MAP source=\" MIDI:Kbd \" channel=\"2\" cc=\"7\" isNote=\"1\" slot=\"3\" param=\"4\" "
                      "insert=\"5\" name=\"N\" id=\"I\" pluginId=\"Plug-0A-FF\" sourceName=\"Nome\"/>"
                      "<NOTE source=\"x\" channel=\"3\" note=\"61\" action=\"3\" arg=\"2\"/></MIDIMAP>");
    ASSERT_NE (doc, nullptr);

    PersistedCCMapping m;
    ASSERT_TRUE (readPersistedCCMapping (*doc->getChildElement (0), m));
    // The blanks are trimmed and the "MIDI:" prefix is lowered, but the rest keeps its case: "
    // MIDI:Kbd " becomes "midi:Kbd". Lowering the whole text would change the device's identity.
    EXPECT_EQ (m.key.source, "midi:Kbd");
    EXPECT_EQ (m.key.channel, 2);
    EXPECT_EQ (m.key.number, 7);
    EXPECT_TRUE (m.key.isNote);
    EXPECT_EQ (m.key.sourceName, "Nome");
    EXPECT_EQ (m.target.slot, 3);
    EXPECT_EQ (m.target.insert, 5);
    // The old form is rewritten on reading: "Plug-0A-FF" loses its prefix, its two parts are
    // lowered and joined with colons, and "hosted:v1:" goes in front.
    EXPECT_EQ (m.target.pluginId, "hosted:v1:0a:ff");

    PersistedNoteMapping n;
    // Each reader refuses the other's tag, here a MAP given to the note reader and at the end a
    // NOTE given to the controller reader.
    EXPECT_FALSE (readPersistedNoteMapping (*doc->getChildElement (0), n));
    ASSERT_TRUE (readPersistedNoteMapping (*doc->getChildElement (1), n));
    // A source without the prefix gains it, so "x" and "midi:x" give the same key.
    EXPECT_EQ (n.key.source, "midi:x");
    EXPECT_EQ (n.kind, 3);
    EXPECT_EQ (n.arg, 2);
    EXPECT_FALSE (readPersistedCCMapping (*doc->getChildElement (1), m));
}

TEST (MidiMapFiles, ConflictsBetweenNoteAndControllerBindings)
{
    ControllerTargetMap cc;
    NoteActionMap notes;
    ControllerActionMap actions;

    // Subscripting creates the entry; the name merely fills it. The key has isNote true, so this
    // is note 60 used as a controller.
    cc[{ "midi:k", 1, 60, true, "A" }].name = "nota como controle";
    // The same note, although the prefix case, the device name and the isNote flag all differ.
    // None of these may hide the conflict, since one key press would then drive a parameter and an
    // action at once.
    notes[{ "MIDI:k", 1, 60, false, "B" }] = { 3, 0 };
    EXPECT_TRUE (midiMapCollectionsHaveConflictingNoteControls (cc, notes));
    EXPECT_EQ (midiMapCollectionNoteConflictCount (cc, notes), 1);

    cc[{ "midi:k", 1, 7, false, "" }].name = "volume";
    actions[{ "k", 1, 7, false, "" }].action = { 0, -1 };
    // An action of kind 0 is inactive for the given predicate, so it does not clash with the
    // mapping of CC 7 even though source, channel and number agree.
    EXPECT_FALSE (midiMapCollectionsHaveConflictingCCControls (cc, actions, actionIsActive));
    // Overwrites the same entry with an active kind. The count becomes 1: the entry for note 60 in
    // the same map adds nothing, as it is not a controller.
    actions[{ "k", 1, 7, false, "" }].action = { 4, -1 };
    EXPECT_EQ (midiMapCollectionCCConflictCount (cc, actions, actionIsActive), 1);
    // The note map is passed empty, so the conflict found here can come from the controller
    // actions alone.
    EXPECT_TRUE (midiMapsHaveConflicts (cc, {}, actions));

    // The same test on parsed documents. The entries carry no slot or action and the roots no
    // schema, so the comparison goes by the keys and does not ask for valid files; "k" again
    // matches "midi:k".
    auto ccDocument = parse ("<MIDIMAP><MAP source=\"midi:k\" channel=\"1\" cc=\"60\" isNote=\"1\" sourceName=\"A\"/></MIDIMAP>");
    auto noteDocument = parse ("<NOTEMAP><NOTE source=\"k\" channel=\"1\" note=\"60\" sourceName=\"Z\"/></NOTEMAP>");
    EXPECT_TRUE (midiMapPairHasConflictingNoteControls (*ccDocument, *noteDocument));
}

TEST (MidiMapFiles, DamagedFilesAreCopiedAsideDurably)
{
    const auto folder = freshFolder ("corrupt-copy");
    const auto file = folder.getChildFile ("midi-cc-map.xml");
    // The content is not XML at all. The copy works on bytes and must keep damaged content exactly
    // as it was found.
    ASSERT_TRUE (file.replaceWithText ("lixo"));

    const auto first = uniqueCorruptCopyTarget (file);
    EXPECT_TRUE (first.getFileName().startsWith ("midi-cc-map.xml.corrupt-"));
    ASSERT_TRUE (atomicCopyFile (file, first));
    EXPECT_EQ (first.loadFileAsString(), "lixo");

    // Asked again while the first copy exists, it must give another name, otherwise a second
    // damaged file would overwrite the first one kept.
    const auto second = uniqueCorruptCopyTarget (file);
    EXPECT_NE (second, first);
    // With no source to copy, the call reports failure and must not leave an empty target that
    // could be taken for a kept copy.
    EXPECT_FALSE (atomicCopyFile (folder.getChildFile ("nao-existe"), second));
    EXPECT_FALSE (second.exists());

    // Only the target and the copy exist: no temporary file is left behind.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
}

} // namespace belvarion::test::midi
