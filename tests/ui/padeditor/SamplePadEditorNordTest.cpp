// The sample-pad editor's Nord paths on a real layer engine: the Nord library's files and bundle entries as rows,
// the default sub-path of programs and bundles, loading a Nord row into a layer, the import's chosen-file
// continuation, and the Nord peaks of the waveform card.

#include "engine/state/VedizurProcessor.h"
#include "nord/engines/NordInstanceSynthEngine.h"
#include "nord/formats/NordStage4Program.h"
#include "nord/formats/NsmpBank.h"
#include "nord/library/NordLibraryResolver.h"
#include "tests/engine/NordLoads.h"
#include "tests/nord/formats/Stage4TestSupport.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "ui/padeditor/SamplePadEditorPanel.h"

#include <gtest/gtest.h>

#include <mutex>
#include <optional>

using namespace belvarion::test::nordlib;
using belvarion::nord::NordStage4Program;
using belvarion::test::pumpMessages;
using belvarion::test::pumpUntil;

namespace
{
    // Builds a minimal program in memory and edits it so that exactly one of its three synth
    // layers is on, for a layer from 0 to 2. The built bytes are parsed, changed, then encoded
    // back into the same source bytes, so the rest stays as the builder made it. With sounding
    // false the section is off while the layer's own flag stays on, which gives a program that
    // parses but has no sounding synth layer.
    Bytes programWithSynthLayer (int layer, bool sounding = true)
    {
        const auto source = belvarion::test::stage4::ProgramBuilder().bytes();
        auto p = belvarion::test::stage4::parseBytes (source);
        p.synth.sectionOn[0] = sounding;

        for (int i = 0; i < 3; ++i)
        {
            // All three flags are written, not just the wanted one, so the result does not depend
            // on which layers the builder leaves on.
            p.synth.layers[i].on[0] = i == layer;
            // An oscillator layer needs no sample file beside the program. The waveform test also
            // relies on it: such a layer has no sample to draw, so its card has no peaks.
            p.synth.layers[i].useOscillator = true;
            p.synth.layers[i].oscBank = 1;
        }

        return p.encodeEditsInto (source);
    }

    // Engine and panel over temporary Nord folders. The panel is not attached here: each test
    // writes its files first and then calls setProcessor, which builds the rows the test goes on
    // to read.
    struct NordEditorRig
    {
        NordEditorRig()
        {
            // The engine's own entries have to arrive before they are cleared. Cleared too early,
            // they could land later and add rows to a list whose size and selection the tests
            // check exactly.
            EXPECT_TRUE (pumpUntil ([this] { return engine.entriesReady; }, 20000));
            engine.entries.clear();
            engine.prepareToPlay (48000.0, 256);
            belvarion::nord::installNordInstanceSynthEngine();   // as the application does at start-up
            editor.setBounds (0, 0, 1000, 500);
        }

        // Declared first so that the test folders are in place before the engine and the panel are
        // constructed, and are still there while those two are destroyed in reverse order.
        ScopedNordPlaces places;
        VedizurProcessor engine;
        SamplePadEditorPanel editor;
    };

    // Copies the name while holding namesLock and returns it by value, so the caller compares a
    // stable string without keeping the lock. The layer counts from 0, whereas the status line
    // shows it plus one.
    juce::String layerName (VedizurProcessor& engine, int layer)
    {
        const juce::ScopedLock names (engine.namesLock);
        return engine.layers[(size_t) layer].timbre;
    }

    // Finds the first row whose name matches exactly, or -1 when there is none. The result also
    // indexes padSubpaths, which runs parallel to padEntries, so callers check it before using it.
    int rowNamed (const SamplePadEditorPanel& editor, const juce::String& name)
    {
        for (int i = 0; i < editor.padEntries.size(); ++i)
            if (editor.padEntries.getReference (i).name == name)
                return i;

        return -1;
    }
}

TEST (SamplePadEditorNord, DefaultSubPathsOfProgramsAndBundles)
{
    ScopedNordPlaces places;
    const auto folder = places.data.getChildFile ("defaults");
    const auto programB = writeFileBytes (folder.getChildFile ("B.ns4p"), programWithSynthLayer (1));
    // The layer flag is on but the section is off, so no layer sounds and the answer falls back to
    // layer 0.
    const auto silent = writeFileBytes (folder.getChildFile ("Silent.ns4p"), programWithSynthLayer (0, false));
    // Not a program at all, yet the extension alone is enough to get the layer 0 sub-path; that
    // the content is bad shows at load time instead.
    const auto broken = writeFileBytes (folder.getChildFile ("Broken.ns4p"), textBytes ("no program here"));
    const auto sample = writeFileBytes (folder.getChildFile ("Warm.nsmp4"), playableSample());
    // The program is stored first on purpose: if the order of entries decided, the result would be
    // Programs/A.ns4p with layer 2 and not the sample.
    const auto mixed = writeZip (folder.getChildFile ("Mixed.ns4b"), { { "Programs/A.ns4p", programWithSynthLayer (2) },
                                                                       { "Samples/Warm.nsmp4", playableSample() } });
    // The silent program comes first, so the expected P/Lead.ns4p shows that it was skipped and
    // not just that the first entry was taken.
    const auto programs = writeZip (folder.getChildFile ("Programs.ns4b"), { { "P/Off.ns4p", programWithSynthLayer (0, false) },
                                                                             { "P/Lead.ns4p", programWithSynthLayer (2) } });
    const auto silentOnly = writeZip (folder.getChildFile ("Silent.ns4b"), { { "P/Off.ns4p", programWithSynthLayer (0, false) },
                                                                             { "P/Off2.ns4p", programWithSynthLayer (0, false) } });
    const auto nothing = writeZip (folder.getChildFile ("Nothing.ns4b"), { { "Readme.txt", textBytes ("hello") } });

    // A sub-path is the entry's path inside the bundle, followed for a program by #SYNTH= and a
    // layer counted from 0. A loose program has only the second part, and a loose sample needs
    // neither, so its sub-path is empty, as it is for a bundle with nothing to play.
    const std::pair<juce::File, juce::String> cases[] = {
        { programB, "#SYNTH=1" },
        { silent, "#SYNTH=0" },
        { broken, "#SYNTH=0" },
        { sample, "" },
        { mixed, "Samples/Warm.nsmp4" },          // a sample entry goes before any program
        { programs, "P/Lead.ns4p#SYNTH=2" },      // the first program with a sounding synth layer
        { silentOnly, "P/Off.ns4p#SYNTH=0" },     // else the first program
        { nothing, "" },
    };

    for (const auto& [file, expected] : cases)
        EXPECT_EQ (SamplePadEditorPanel::resolveDefaultPadSubpathForFile (file), expected) << file.getFileName();
}

TEST (SamplePadEditorNord, TheNordLibraryJoinsTheListAndItsRowsLoad)
{
    NordEditorRig r;
    const auto nord = r.places.nordFolder();
    writeFileBytes (nord.getChildFile ("Pads/Warm Strings.nsmp4"), playableSample());
    // Each sample entry becomes a row of its own while the text file is passed over, so this
    // bundle gives two rows. With one for Live Set, one for the loose sample and none for Empty,
    // that makes four before the import row.
    writeZip (nord.getChildFile ("Bundles/Choirs.ns4b"), { { "Samples/Aah.nsmp4", playableSample() },
                                                           { "Samples/Ooh.nsmp4", playableSample() },
                                                           { "Notes.txt", textBytes ("x") } });
    writeZip (nord.getChildFile ("Bundles/Live Set.ns4b"), { { "P/Lead.ns4p", programWithSynthLayer (1) } });
    writeZip (nord.getChildFile ("Bundles/Empty.ns4b"), { { "Notes.txt", textBytes ("x") } });

    // The files must exist by now: the rows are checked right after this call, with no message
    // pumping in between.
    r.editor.setProcessor (&r.engine);
    const auto& rows = r.editor.padEntries;
    ASSERT_EQ (rows.size(), 5) << "four Nord rows and the import row";
    EXPECT_TRUE (SamplePadEditorPanel::isImportRow (rows.getLast()));
    // The two arrays are read with the same index, so they must have the same length, import row
    // included.
    ASSERT_EQ (r.editor.padSubpaths.size(), rows.size());

    struct Expected { const char* name; const char* library; const char* subPath; };
    // A sample row takes the name of its entry and shows the bundle in its library text. The
    // program bundle's row is named after the bundle itself, Live Set and not Lead, and its
    // sub-path already holds the resolved layer.
    const Expected expected[] = {
        { "Aah", "Nord Bundle (Choirs)", "Samples/Aah.nsmp4" },
        { "Ooh", "Nord Bundle (Choirs)", "Samples/Ooh.nsmp4" },
        { "Live Set", "Nord Bundle (Live Set)", "P/Lead.ns4p#SYNTH=1" },
        { "Warm Strings", "Nord Sample / Synth", "" },
    };

    for (const auto& e : expected)
    {
        // Looked up by name, so the order in which the library lists its rows is not part of what
        // is checked.
        const auto row = rowNamed (r.editor, e.name);
        ASSERT_GE (row, 0) << e.name;
        EXPECT_EQ (rows.getReference (row).library, juce::String (e.library)) << e.name;
        EXPECT_EQ (rows.getReference (row).category, juce::String ("PADS")) << e.name;
        EXPECT_EQ (r.editor.padSubpaths[row], juce::String (e.subPath)) << e.name;
    }

    // A Nord row loads through the layer engine's Nord loader, on its library pool: the panel says it is loading,
    // and what came of it once the file has landed.
    r.editor.setTargetLayer (2);
    const auto warm = rowNamed (r.editor, "Warm Strings");
    // Selecting is enough to draw the card: the 160 peaks are there before anything is loaded into
    // the layer.
    r.editor.selectPadRow (warm);
    EXPECT_TRUE (r.editor.waveform.isShowingNordFile());
    EXPECT_EQ (r.editor.waveform.getPeaks().size(), 160u);
    int changed = 0;
    // Hooked up after the selection, so the count of 1 below belongs to the load alone.
    r.editor.onLayerChanged = [&] { ++changed; };
    r.editor.loadSelectedPad();
    // Read before any message is pumped, so this is the text the call itself leaves. Target layer
    // 2 reads as canal 3, and the ellipsis is not ASCII, hence fromUTF8.
    EXPECT_EQ (r.editor.statusText, "Carregando " + VedizurProcessor::prettyLabel ("Warm Strings") + juce::String::fromUTF8 (" no canal 3…"));
    ASSERT_TRUE (belvarion::test::waitForEngineLoads (r.engine));
    EXPECT_EQ (changed, 1);
    EXPECT_FALSE (r.editor.statusIsError) << r.editor.statusText;
    EXPECT_EQ (r.editor.statusText, "Carregado " + VedizurProcessor::prettyLabel ("Warm Strings") + " no canal 3");
}

TEST (SamplePadEditorNord, AnImportLoadsTheFileSelectsItsRowAndNamesItInTheStatus)
{
    NordEditorRig r;
    const auto nord = r.places.nordFolder();
    const auto choir = writeFileBytes (nord.getChildFile ("Pads/Soft Choir.nsmp4"), playableSample());
    // Ooh is stored before Aah, so the expected row Ooh shows that the default entry follows the
    // bundle's order and not the alphabet.
    const auto choirs = writeZip (nord.getChildFile ("Bundles/Choirs.ns4b"), { { "Samples/Ooh.nsmp4", playableSample() },
                                                                               { "Samples/Aah.nsmp4", playableSample() } });
    const auto broken = writeFileBytes (nord.getChildFile ("Pads/Broken.nsmp4"), textBytes ("not a sample"));
    // A library outside the Nord folder, with a Piano and a Samp Lib folder under one root. The
    // file lies one level down, and it is the root that must end up in the folder list.
    const auto library = r.places.data.getChildFile ("Church Library");
    makeFolder (library.getChildFile ("Piano"));
    const auto outside = writeFileBytes (library.getChildFile ("Samp Lib/Soft.nsmp4"), playableSample());

    // A catalogue pad ahead of the Nord rows, so that a list refresh alone would select some other row.
    VedizurProcessor::TimbreEntry catalogued;
    catalogued.name = "Warm Pad";
    catalogued.category = "PADS";
    catalogued.library = "Base";
    // This path does not exist and need not: the entry is there to occupy a row, and no step here
    // loads it.
    catalogued.files.add (r.places.data.getChildFile ("no-such.wav"));
    r.engine.entries = { catalogued };
    r.editor.setProcessor (&r.engine);

    juce::File chosen;
    bool dialogAnswers = false;
    // Stands in for the file dialog. It answers at once with whatever chosen holds at that moment,
    // or not at all while dialogAnswers is false, which is how a cancelled dialog looks to the
    // panel.
    r.editor.nordImporter = [&] (SamplePadEditorPanel::NordFileContinuation done)
    {
        if (dialogAnswers)
            done (chosen);
    };

    int changed = 0;
    r.editor.onLayerChanged = [&] { ++changed; };
    // Goes the way a user does: select the import row, which is the last one, then press the load
    // button. triggerClick only posts the click, so messages have to be pumped before the importer
    // runs.
    const auto importThroughTheLoadButton = [&]
    {
        r.editor.selectPadRow (r.editor.getNumRows() - 1);
        r.editor.loadButton.triggerClick();
        pumpMessages (20);
        EXPECT_TRUE (belvarion::test::waitForEngineLoads (r.engine));
    };

    // A cancelled dialog, and a chosen path that is not a regular file, change nothing.
    importThroughTheLoadButton();
    // A folder that does exist, so it is refused for not being a regular file rather than for
    // being absent.
    chosen = nord;
    dialogAnswers = true;
    importThroughTheLoadButton();
    EXPECT_EQ (changed, 0);
    // The prompt of the selected import row is still showing, so neither attempt replaced it with
    // a loading or an error text. Canal 1 is layer 0, as no target has been set yet.
    EXPECT_EQ (r.editor.statusText, "Importar arquivo Nord para o canal 1");

    struct Case { const char* what; juce::File file; int layer; const char* row; bool loads; };
    // The outside sample has to stay last. Its library remains in the folder list afterwards,
    // while the checks for the other cases, and the one made while the disk is held, expect that
    // list to be empty.
    const Case cases[] = {
        { "a sample inside the Nord folder", choir, 2, "Soft Choir", true },
        { "a bundle, by its default entry", choirs, 5, "Ooh", true },
        { "a file that does not load", broken, 1, "Broken", false },
        { "a sample from the user's own library", outside, 4, "Soft", true },
    };

    for (const auto& c : cases)
    {
        chosen = c.file;
        const int changesBefore = changed;
        r.editor.setTargetLayer (c.layer);

        // The library is walked and the file read on the library pool, never by the click: while the pool waits for
        // its turn at the disk (which the test holds) the panel says that it loads, and nothing has changed yet.
        {
            // Holding decodeMutex keeps the job from reading, which makes the state between click
            // and load observable. The block must end before waitForEngineLoads, or the load being
            // waited for could not go on.
            const std::lock_guard<std::mutex> turn (*r.engine.decodeMutex);
            // Taken before the click and compared after it: an unchanged count shows that the
            // library was not indexed on this thread.
            const auto indexedBefore = r.engine.nordResolver->locationCount();
            r.editor.selectPadRow (r.editor.getNumRows() - 1);
            r.editor.loadButton.triggerClick();
            pumpMessages (20);
            EXPECT_EQ (r.engine.nordResolver->locationCount(), indexedBefore) << c.what << ": the click walked the library";
            EXPECT_EQ (belvarion::nord::NordPaths::userFolders(), juce::Array<juce::File>())
                << c.what << ": the click looked for the file's library and wrote the folder list";
            EXPECT_EQ (changed, changesBefore) << c.what;
            // While loading, the panel can name just the chosen file, so a bundle shows its own
            // stem, Choirs here, and not the pad that will come out of it.
            EXPECT_EQ (r.editor.statusText, "Carregando " + VedizurProcessor::prettyLabel (c.file.getFileNameWithoutExtension())
                                                + " no canal " + juce::String (c.layer + 1) + juce::String::fromUTF8 ("…"))
                << c.what;
        }

        ASSERT_TRUE (belvarion::test::waitForEngineLoads (r.engine)) << c.what;
        // One change is reported per finished import, and that includes the broken file.
        EXPECT_EQ (changed, changesBefore + 1) << c.what;
        EXPECT_EQ (r.engine.selectedLayer.load(), c.layer) << c.what;
        ASSERT_GE (r.editor.selectedPadRow, 0) << c.what;
        // The row is expected to be selected even when the load fails: Broken is in the list
        // because the file lies in the Nord folder, whatever its content.
        EXPECT_EQ (r.editor.padEntries.getReference (r.editor.selectedPadRow).name, juce::String (c.row)) << c.what;
        // The panel's own index and the list component's selection are separate state and must
        // agree, or the highlighted row would differ from the one the load button acts on.
        EXPECT_EQ (r.editor.padList.getSelectedRow(), r.editor.selectedPadRow) << c.what;
        EXPECT_EQ (r.editor.statusIsError, ! c.loads) << c.what;
        const auto channel = " no canal " + juce::String (c.layer + 1);
        // Success names what the layer now holds, read back from the engine, whereas failure names
        // the file with its extension. For the bundle the text therefore goes from the file's stem
        // to the layer's name.
        EXPECT_EQ (r.editor.statusText, c.loads ? "Carregado " + VedizurProcessor::prettyLabel (layerName (r.engine, c.layer)) + channel
                                                : "Falha ao carregar " + c.file.getFileName()) << c.what;

        // Only a file from outside the Nord folder adds its library to the folders later refreshes walk.
        EXPECT_EQ (belvarion::nord::NordPaths::userFolders(),
                   c.file == outside ? juce::Array<juce::File> { library } : juce::Array<juce::File>()) << c.what;
    }

    // A panel closed while its dialog was open: the late answer reaches nothing.
    const auto other = r.places.data.getChildFile ("Other Library");
    makeFolder (other.getChildFile ("Piano"));
    const auto late = writeFileBytes (other.getChildFile ("Samp Lib/Late.nsmp4"), playableSample());
    // Declared outside the block so that the continuation outlives the panel that created it.
    SamplePadEditorPanel::NordFileContinuation pending;
    {
        SamplePadEditorPanel closed;
        closed.setProcessor (&r.engine);
        // Keeps the continuation instead of calling it, as a dialog that is still open would.
        closed.nordImporter = [&] (SamplePadEditorPanel::NordFileContinuation done) { pending = std::move (done); };
        closed.importNordPadFile();
    }
    // Shows that the import did reach the dialog step; without this, calling an empty function
    // would throw instead of testing the late answer.
    ASSERT_TRUE (static_cast<bool> (pending));
    pending (late);
    // Still just the library remembered by the last case above. Had the late answer been acted on,
    // Other Library would have joined it.
    EXPECT_EQ (belvarion::nord::NordPaths::userFolders(), juce::Array<juce::File> { library });
}

// An import the engine accepted but whose job the library pool cannot take any more still answers: the panel says
// the file failed rather than loading it for ever, and the layer keeps what it had.
TEST (SamplePadEditorNord, AnImportWhoseJobCannotStartSaysItFailed)
{
    NordEditorRig r;
    const auto choir = writeFileBytes (r.places.nordFolder().getChildFile ("Pads/Soft Choir.nsmp4"), playableSample());
    r.editor.setProcessor (&r.engine);
    r.editor.nordImporter = [&] (SamplePadEditorPanel::NordFileContinuation done) { done (choir); };
    int changed = 0;
    r.editor.onLayerChanged = [&] { ++changed; };
    // Done after the panel is attached and before the click, so that the import is the job that
    // gets turned away.
    r.engine.libraryPool.removeAllJobsAndWait();   // later jobs are refused

    r.editor.setTargetLayer (3);
    r.editor.selectPadRow (r.editor.getNumRows() - 1);
    r.editor.loadButton.triggerClick();

    // The refusal reaches the panel through the message loop, so the test pumps until the error
    // shows, and gives up after the bound instead of hanging if the panel stays on its loading
    // text.
    ASSERT_TRUE (pumpUntil ([&] { return r.editor.statusIsError; }, belvarion::test::waitBoundMs)) << r.editor.statusText;
    EXPECT_EQ (r.editor.statusText, "Falha ao carregar " + choir.getFileName());
    // A refused job counts as a finished import, so the listener is told once, just as for a file
    // that was read and failed.
    EXPECT_EQ (changed, 1);
    // Nothing was loaded into layer 3 before, so keeping what it had means an empty name.
    EXPECT_TRUE (layerName (r.engine, 3).isEmpty());
}

// The pad an import brings is found in the file itself on the library pool, in the load's turn at the disk, never by
// the click: the test rewrites the chosen bundle while it holds that turn (its samples in the other order), and the
// pad that loads, the row the list selects and the status line follow what the pool read. A file that is gone by
// then says that it failed.
TEST (SamplePadEditorNord, AnImportFindsItsDefaultPadOnTheLibraryPool)
{
    NordEditorRig r;
    const auto folder = r.places.data.getChildFile ("Church Library/Samp Lib");
    // Ooh is first when the click happens and Aah is first once the file is rewritten. The entry
    // that ends up loaded therefore tells which of the two versions was read.
    const auto choirs = writeZip (folder.getChildFile ("Choirs.ns4b"), { { "Samples/Ooh.nsmp4", playableSample() },
                                                                        { "Samples/Aah.nsmp4", playableSample() } });
    const auto gone = writeZip (folder.getChildFile ("Gone.ns4b"), { { "Samples/Ooh.nsmp4", playableSample() } });
    r.editor.setProcessor (&r.engine);
    juce::File chosen;
    r.editor.nordImporter = [&] (SamplePadEditorPanel::NordFileContinuation done) { done (chosen); };

    // whileHeld changes the file on disk while the test holds the load's turn. A null row means
    // that the import is expected to fail.
    struct Case { const char* what; juce::File file; int layer; std::function<void()> whileHeld; const char* row; };
    const Case cases[] = {
        { "a bundle rewritten before its turn", choirs, 4,
          [&] { writeZip (choirs, { { "Samples/Aah.nsmp4", playableSample() }, { "Samples/Ooh.nsmp4", playableSample() },
                                    { "Notes.txt", textBytes ("x") } }); },
          "Aah" },
        { "a bundle gone before its turn", gone, 6, [&] { EXPECT_TRUE (gone.deleteFile()); }, nullptr },
    };

    for (const auto& c : cases)
    {
        chosen = c.file;
        r.editor.setTargetLayer (c.layer);

        {
            const std::lock_guard<std::mutex> turn (*r.engine.decodeMutex);
            r.editor.selectPadRow (r.editor.getNumRows() - 1);
            r.editor.loadButton.triggerClick();
            // The click has to be handled and the layer marked as loading before the file changes.
            // If the bundle were rewritten earlier, a panel that picked the entry during the click
            // would also find Aah and the test could not tell the difference.
            EXPECT_TRUE (pumpUntil ([&] { return r.engine.isNordLoading (c.layer); }, belvarion::test::waitBoundMs)) << c.what;
            EXPECT_EQ (r.editor.statusText, "Carregando " + VedizurProcessor::prettyLabel (c.file.getFileNameWithoutExtension())
                                                + " no canal " + juce::String (c.layer + 1) + juce::String::fromUTF8 ("…"))
                << c.what;
            // Still inside the lock, so the change is complete before the pool can open the file.
            c.whileHeld();
        }

        ASSERT_TRUE (belvarion::test::waitForEngineLoads (r.engine)) << c.what;
        const auto channel = " no canal " + juce::String (c.layer + 1);

        if (c.row == nullptr)
        {
            EXPECT_TRUE (r.editor.statusIsError) << c.what;
            EXPECT_EQ (r.editor.statusText, "Falha ao carregar " + c.file.getFileName()) << c.what;
            // Each case uses a layer of its own, so layer 6 has held nothing and a failed import
            // must leave its name empty.
            EXPECT_TRUE (layerName (r.engine, c.layer).isEmpty()) << c.what;
            continue;
        }

        {
            const juce::ScopedLock names (r.engine.namesLock);
            // The stored sub-path is the direct evidence: Samples/Ooh.nsmp4 here would mean that
            // the entry was fixed before the rewrite.
            EXPECT_EQ (r.engine.nordSubpath[(size_t) c.layer], juce::String ("Samples/Aah.nsmp4")) << c.what << ": the click chose the pad";
        }

        EXPECT_FALSE (r.editor.statusIsError) << c.what << ": " << r.editor.statusText;
        EXPECT_EQ (r.editor.statusText, "Carregado " + VedizurProcessor::prettyLabel (layerName (r.engine, c.layer)) + channel) << c.what;
        ASSERT_GE (r.editor.selectedPadRow, 0) << c.what;
        EXPECT_EQ (r.editor.padEntries.getReference (r.editor.selectedPadRow).name, juce::String (c.row)) << c.what;
        // The selected row must carry the same sub-path as the layer, so that loading it again
        // brings the same pad.
        EXPECT_EQ (r.editor.padSubpaths[r.editor.selectedPadRow], juce::String ("Samples/Aah.nsmp4")) << c.what;
        EXPECT_EQ (r.editor.padList.getSelectedRow(), r.editor.selectedPadRow) << c.what;
    }
}

TEST (SamplePadWaveform, NordFilesShowTheirSamplesPeaksOrTheSynthNote)
{
    ScopedNordPlaces places;
    const auto folder = places.data.getChildFile ("Library/Samp Lib");
    const auto sample = writeFileBytes (folder.getChildFile ("Warm.nsmp4"), playableSample());
    const auto bundle = writeZip (folder.getChildFile ("Set.ns4b"), { { "Samples/Warm.nsmp4", playableSample() } });
    const auto analog = writeFileBytes (folder.getChildFile ("Analog Lead.ns4p"), programWithSynthLayer (0));
    auto cut = playableSample();
    // Half of a playable sample: the extension still marks it as a Nord file, but it does not
    // load, so the card has no peaks and falls back to the file's stem.
    cut.resize (cut.size() / 2);
    const auto truncated = writeFileBytes (folder.getChildFile ("Cut Short.nsmp4"), cut);

    // A sample bank names the card with its own name ("Test Pad" inside the fixture); without one the card keeps
    // the file's (or the entry's) stem.
    struct Case { const char* what; juce::File file; juce::String subPath; bool peaks; juce::String title; };
    // The second case carries a #SYNTH=0 suffix after a sample entry, which must not keep the
    // entry from being found. The fourth has no entry path, and the card does not pick a default
    // entry by itself: it shows no peaks and the bundle's stem.
    const Case cases[] = {
        { "a sample file", sample, {}, true, "Test Pad" },
        { "a bundle's sample entry", bundle, "Samples/Warm.nsmp4#SYNTH=0", true, "Test Pad" },
        { "a sample file that does not load", truncated, {}, false, "Cut Short" },
        { "a bundle without an entry path", bundle, {}, false, "Set" },
        { "a program whose layer plays an oscillator", analog, "#SYNTH=0", false, "Analog Lead" },
    };

    for (const auto& c : cases)
    {
        SamplePadEditorPanel::Waveform view;
        view.setFile (c.file, c.subPath);
        EXPECT_TRUE (view.isShowingNordFile()) << c.what;
        // Read straight after setFile, without pumping messages, so the peaks must be ready when
        // that call returns.
        EXPECT_EQ (view.getPeaks().size(), c.peaks ? 160u : 0u) << c.what;
        EXPECT_EQ (view.getTitle(), c.title) << c.what;

        // Each peak is a low and a high value that enclose zero, with the high one at most 1. For
        // the cases without peaks the loop has nothing to check.
        for (const auto& [low, high] : view.getPeaks())
        {
            EXPECT_LE (low, 0.0f);
            EXPECT_GE (high, 0.0f);
            EXPECT_LE (high, 1.0f);
        }
    }
}

TEST (SamplePadWaveform, ABankThatLoadedNamesTheCardEvenWhenItsSampleIsTooShortToDraw)
{
    // The decoder never gives a sample this short, so the banks are built in memory.
    const auto bankOf = [] (const juce::String& name, bool loaded, std::vector<int> frames)
    {
        belvarion::nord::NsmpBank bank;
        bank.name = name;
        bank.loaded = loaded;

        for (const int f : frames)
        {
            belvarion::nord::NsmpDecodedSample s;
            s.numChannels = 1;
            s.numFrames = f;
            s.audio.setSize (1, f);
            s.audio.clear();

            // Alternates 0.5 and -0.25, so even the shortest sample has signal on both sides of
            // zero, and a missing curve can only come from its length.
            for (int i = 0; i < f; ++i)
                s.audio.setSample (0, i, i % 2 == 0 ? 0.5f : -0.25f);

            bank.samples.push_back (std::move (s));
        }

        return bank;
    };

    struct Case { const char* what; std::optional<belvarion::nord::NsmpBank> bank; size_t peaks; juce::String title; };
    // The limit lies between 16 and 17 frames: 17 already give the full 160 peaks, 16 give none.
    // With three samples the middle one decides, so 400, 4, 400 draws nothing although its
    // neighbours are long enough, and 4, 400, 4 draws. The title needs a loaded bank with at least
    // one sample, but not a drawable one.
    const Case cases[] = {
        { "a sample of 17 frames", bankOf ("Sinos Suaves", true, { 17 }), 160, "Sinos Suaves" },
        { "a sample of 16 frames", bankOf ("Sinos Suaves", true, { 16 }), 0, "Sinos Suaves" },
        { "the middle of three samples, of 4 frames", bankOf ("Coro", true, { 400, 4, 400 }), 0, "Coro" },
        { "the middle of three samples, of 400 frames", bankOf ("Coro", true, { 4, 400, 4 }), 160, "Coro" },
        { "a short sample of a bank without a name", bankOf ({}, true, { 8 }), 0, {} },
        { "a bank that did not load", bankOf ("Sinos Suaves", false, { 400 }), 0, {} },
        { "a bank without samples", bankOf ("Sinos Suaves", true, {}), 0, {} },
        { "no bank", std::nullopt, 0, {} },
    };

    for (const auto& c : cases)
    {
        // The preview takes a pointer, with null for no bank. The bank it points to lives in
        // cases, which outlasts the call.
        const auto preview = SamplePadEditorPanel::Waveform::nordPreviewOf (c.bank ? &*c.bank : nullptr);
        EXPECT_EQ (preview.peaks.size(), c.peaks) << c.what;
        EXPECT_EQ (preview.title, c.title) << c.what;
    }
}
