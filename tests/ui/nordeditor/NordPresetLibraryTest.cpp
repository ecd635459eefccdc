// The section preset library over fixture folders: which presets each section lists and in which order, the
// program display's lines, publishing only on change, and auditioning an item through a fake engine that records
// every call.

#include "ui/nordeditor/NordPresetLibraryBrowser.h"
#include "tests/ui/nordeditor/NordEditorTestSupport.h"

#include <gtest/gtest.h>

using namespace belvarion::test;
using namespace belvarion::test::nordeditor;
using belvarion::nord::NordPresetLibraryBrowser;
using belvarion::nord::PresetBrowseDisplay;
using belvarion::nord::PresetLibItem;

namespace
{
    /** "name bank:slot [bundle]" per item. */
    std::vector<std::string> describePresets (const std::vector<PresetLibItem>& items)
    {
        std::vector<std::string> out;

        // Only an item with an entry path gets its bundle's name in brackets. Bank and slot are
        // printed as stored, counted from 0, unlike the program display, which adds 1 to both.
        for (const auto& i : items)
            out.push_back ((i.displayName + " " + juce::String (i.bank) + ":" + juce::String (i.slot)
                            + (i.entryPath.isNotEmpty() ? " [" + i.file.getFileName() + "]" : juce::String()))
                               .toStdString());

        return out;
    }

    /** A library with presets of all three sections, plain and in bundles. */
    void writePresetFixture (const juce::File& nord)
    {
        // The file type decides the section, not the folder: Lead and Short lie directly in the
        // root and are still listed under synth and piano.
        writeNordFile (nord.getChildFile ("Organ/Drawbars.ns4o"), storedAt ("ns4o", 0, 3));
        // Zeta and alpha share bank 2, slot 1, so the name decides. Expecting alpha first needs a
        // comparison that ignores case, because plain character order puts "Z" before "a".
        writeNordFile (nord.getChildFile ("Pianos/Zeta.ns4n"), storedAt ("ns4n", 2, 1));
        writeNordFile (nord.getChildFile ("Pianos/alpha.ns4n"), storedAt ("ns4n", 2, 1));
        // The two Dup files agree in name, bank and slot, which leaves the search order as their
        // only tie-break.
        writeNordFile (nord.getChildFile ("Pianos/x/Dup.ns4n"), storedAt ("ns4n", 1, 0));
        writeNordFile (nord.getChildFile ("Pianos/y/Dup.ns4n"), storedAt ("ns4n", 1, 0));
        // These 47 bytes hold no usable location, yet the preset must still be listed, at bank 0,
        // slot 0.
        writeNordFile (nord.getChildFile ("Short.ns4n"), Bytes (47, 'C'));
        // Both numbers exceed one byte, so a reader that kept only the low byte of either would
        // fail here.
        writeNordFile (nord.getChildFile ("Big Bank.ns4n"), storedAt ("ns4n", 300, 1000));
        writeNordFile (nord.getChildFile ("Lead.ns4y"), storedAt ("ns4y", 0, 0));

        // Bundles are ordered by name without regard to case, so beta comes after Alpha although
        // it is written first and its only preset has the lower location.
        writeBundle (nord.getChildFile ("Packs/beta.ns4b"), { { "Beta Grand.ns4n", storedAt ("ns4n", 0, 0) } });
        // One bundle feeds all three sections, and its entries are stored out of order: A2 at 5:2
        // stands before A1 at 1:0, but the list must show A1 first.
        writeBundle (nord.getChildFile ("Packs/Alpha.ns4b"), { { "A2.ns4n", storedAt ("ns4n", 5, 2) },
                                                               { "Organ/B3.ns4o", storedAt ("ns4o", 0, 0) },
                                                               { "A1.ns4n", storedAt ("ns4n", 1, 0) },
                                                               { "Synth/Bass.ns4y", storedAt ("ns4y", 0, 9) } });
        // The digits in bundle names compare as numbers: Set 2 must come before Set 10, which
        // plain text order would reverse.
        writeBundle (nord.getChildFile ("Set 10.ns4pbundle"), { { "Ten.ns4n", storedAt ("ns4n", 0, 0) } });
        // An entry without a container header stores no location: it is listed at bank 0, slot 0.
        writeBundle (nord.getChildFile ("Set 2.ns4pbundle"), { { "Two.ns4n", storedAt ("ns4n", 7, 7) },
                                                               { "NoHeader.ns4n", nordlib::textBytes ("plain text") } });
        // Only ".ns4b" and ".ns4pbundle" bundles are searched for presets.
        writeBundle (nord.getChildFile ("Other.ns4nbundle"), { { "Hidden.ns4n", storedAt ("ns4n", 0, 0) } });
    }
}

TEST (NordPresetLibrary, EachSectionListsItsPresetsPlainFirstThenBundleByBundle)
{
    nordlib::ScopedNordPlaces places;
    writePresetFixture (places.nordFolder());

    // Plain files come first, sorted by bank, then slot, then name. Bundles follow one after
    // another, each sorted inside in the same way, so Beta Grand at 0:0 comes after A2 at 5:2 from
    // the earlier bundle.
    EXPECT_EQ (describePresets (belvarion::nord::collectPresetLibrary (1)),
               (std::vector<std::string> { "Short 0:0", "Dup 1:0", "Dup 1:0", "alpha 2:1", "Zeta 2:1", "Big Bank 300:1000",
                                           "A1 1:0 [Alpha.ns4b]", "A2 5:2 [Alpha.ns4b]", "Beta Grand 0:0 [beta.ns4b]",
                                           "NoHeader 0:0 [Set 2.ns4pbundle]", "Two 7:7 [Set 2.ns4pbundle]", "Ten 0:0 [Set 10.ns4pbundle]" }));

    // Equal plain presets keep the order the folders were searched in.
    const auto pianos = belvarion::nord::collectPresetLibrary (1);
    // The lines below index the list, so a short list has to end the test here.
    ASSERT_GE (pianos.size(), 3u);
    // Both Dup items print the same text above, so only the parent folder can show which came
    // first.
    EXPECT_EQ (pianos[1].file.getParentDirectory().getFileName(), "x");
    EXPECT_EQ (pianos[2].file.getParentDirectory().getFileName(), "y");

    EXPECT_EQ (describePresets (belvarion::nord::collectPresetLibrary (0)),
               (std::vector<std::string> { "Drawbars 0:3", "B3 0:0 [Alpha.ns4b]" }));

    // Section numbers other than 0 and 1 fall through to the synth presets, even negative ones.
    for (const int synthSection : { 2, 7, -3 })
        EXPECT_EQ (describePresets (belvarion::nord::collectPresetLibrary (synthSection)),
                   (std::vector<std::string> { "Lead 0:0", "Bass 0:9 [Alpha.ns4b]" }))
            << synthSection;
}

TEST (NordPresetLibrary, DisplayLines)
{
    std::vector<PresetLibItem> forty;

    // The items are stored at bank 1, slot 4, which the display shows counted from 1 as "Bank
    // 2:5".
    for (int i = 0; i < 40; ++i)
        forty.push_back ({ juce::File ("/tmp/Set 2.ns4pbundle"), "P" + juce::String (i) + ".ns4n", "Preset " + juce::String (i), 1, 4 });

    // Without an entry path, item 3 counts as a plain file, and its line ends in "pasta Nord"
    // instead of the bundle's name without its extension.
    forty[3].entryPath = {};
    forty[3].file = juce::File ("/tmp/Loose.ns4n");

    struct DisplayCase { const char* label; int section; bool layerOnly; std::vector<PresetLibItem> items; int index; bool loaded;
                         const char* title; const char* subtitle; bool pending; };
    // The position line counts from 1, so index 11 of 40 reads 12/40. Pending needs an item that
    // is shown but not loaded: the empty library and the closed browser stay at false although
    // nothing is loaded there either.
    const DisplayCase cases[] = {
        { "bundle item 12 of 40", 1, false, forty, 11, false, "Preset 11", "Bank 2:5  -  12/40  -  Set 2", true },
        { "plain item, loaded", 2, true, forty, 3, true, "Preset 3", "Bank 2:5  -  4/40  -  pasta Nord", false },
        { "empty library", 0, false, {}, 0, false, "", "Coloque presets ou backups (.ns4b) na pasta Nord", false },
        { "not browsing", -1, false, forty, 0, false, "", "", false },
    };

    for (const auto& c : cases)
    {
        const auto d = belvarion::nord::presetBrowseDisplayFor (c.section, c.layerOnly, c.items, c.index, c.loaded);
        EXPECT_EQ (d.section, c.section) << c.label;
        EXPECT_EQ (d.layerOnly, c.layerOnly) << c.label;
        EXPECT_EQ (d.title, juce::String (c.title)) << c.label;
        EXPECT_EQ (d.subtitle, juce::String (c.subtitle)) << c.label;
        EXPECT_EQ (d.pending, c.pending) << c.label;
    }
}

TEST (NordPresetLibrary, PublishingWritesTheDisplayOnlyWhenSomethingChanged)
{
    NordPresetLibraryBrowser browser;
    std::vector<PresetBrowseDisplay> shown;
    // Each display handed to the callback is stored as a copy, so the length of the list is the
    // number of real publications.
    browser.onDisplayChanged = [&] (const PresetBrowseDisplay& d) { shown.push_back (d); };

    browser.librarySection = 1;
    browser.libraryItems = { { juce::File ("/tmp/a.ns4n"), {}, "Velvet Grand", 0, 0 } };
    browser.publishPresetBrowse();
    // Nothing has changed since the call before, so the callback must stay silent and the count
    // remains 1.
    browser.publishPresetBrowse();
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Velvet Grand");
    EXPECT_TRUE (shown[0].pending);

    // The text stays the same and only pending flips, which must be enough to publish again.
    browser.libraryItemLoaded = true;
    browser.publishPresetBrowse();
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_FALSE (shown[1].pending);

    // Section -1 means not browsing. The first publish sends a default display, which clears the
    // text, and the repeat sends nothing, so the total is 3 and not 4.
    browser.librarySection = -1;
    browser.libraryItems.clear();
    browser.publishPresetBrowse();
    browser.publishPresetBrowse();
    ASSERT_EQ (shown.size(), 3u);
    EXPECT_EQ (shown[2], PresetBrowseDisplay {});
}

namespace
{
    /** Stands in for the overlay and the engine: records every hook call in order. */
    struct RecordingEngine
    {
        std::vector<std::string> calls;
        // The answer the fake engine gives to apply; false plays an engine that refuses the
        // preset.
        bool applyAnswer = true;
        belvarion::nord::NordStage4Program lastProgram;
        // -9 means that apply has not been called. -1 could not serve for that, since it is the
        // sub-layer passed for a whole section.
        int lastSection = -9, lastSubLayer = -9;
        uint32_t lastHash = 0;
        // Starts as true so that the later check for false can pass only if apply really delivered
        // false.
        bool lastRestore = true;

        // The hooks keep a pointer to this recorder, so it must stay alive and in place for as
        // long as the browser may call them.
        void attach (NordPresetLibraryBrowser& b)
        {
            b.applyNordSectionFrom = [this] (int section, const belvarion::nord::NordStage4Program& p, int sub, uint32_t hash, bool restore)
            {
                calls.push_back ("apply");
                lastProgram = p;
                lastSection = section;
                lastSubLayer = sub;
                lastHash = hash;
                lastRestore = restore;
                return applyAnswer;
            };
            b.releaseAllMouseNotes = [this] { calls.push_back ("release"); };
            b.resetParameterAttachments = [this] { calls.push_back ("attachments"); };
            b.resetQuickMixLocks = [this] { calls.push_back ("quickmix"); };
            b.refreshStateFromEngine = [this] { calls.push_back ("refresh"); };
            b.onEngineChanged = [this] { calls.push_back ("changed"); };
            // The piano and synth layers answer with different numbers, so a browser that asks for
            // the wrong section's layer is noticed.
            b.selectedPianoLayer = [] { return 1; };
            b.selectedSynthLayer = [] { return 2; };
            b.onDisplayChanged = [this] (const PresetBrowseDisplay&) { calls.push_back ("display"); };
        }
    };
}

// Every case gets a fresh browser and recorder and runs one load. The order of the hook calls is
// compared as a whole, so a call that is extra, missing or moved fails the case.
TEST (NordPresetLibrary, AuditioningAnItemAppliesItsSectionThroughTheEngine)
{
    nordlib::ScopedNordPlaces places;
    const auto nord = places.nordFolder();
    writeNordFile (nord.getChildFile ("abc.ns4n"), parseablePreset ("ns4n", 0, 2));
    // It has a location and is therefore listed, but its content does not parse; listing and
    // loading need different parts of the file.
    writeNordFile (nord.getChildFile ("Broken.ns4n"), storedAt ("ns4n", 0, 0));
    writeNordFile (nord.getChildFile ("Solo.ns4y"), parseablePreset ("ns4y", 1, 1));
    writeBundle (nord.getChildFile ("Pack.ns4b"), { { "Pianos/Velvet Grand.ns4n", parseablePreset ("ns4n", 3, 4) } });

    // A valid preset with 17 MB of (sparse) trailing bytes: larger than any Stage 4 file, so it is never read whole.
    {
        // Seeking to 17 MB and writing one byte stretches the file while the valid preset at its
        // start stays intact, so size alone must cause the refusal. The inner scope closes the
        // stream before the browser looks at the file.
        const auto huge = writeNordFile (nord.getChildFile ("Huge.ns4n"), parseablePreset ("ns4n"));
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk() && out.setPosition (17 * 1024 * 1024) && out.writeByte (0));
    }

    // Held notes are released and the attachments and quick mix locks are reset before the new
    // section is applied. Refresh and the change notice follow only a successful apply, and the
    // display is published last in all three sequences.
    const std::vector<std::string> applied { "release", "attachments", "quickmix", "apply", "refresh", "changed", "display" };
    const std::vector<std::string> refused { "release", "attachments", "quickmix", "apply", "display" };
    // The resets happen even when the preset cannot be read; only apply and what depends on it are
    // left out.
    const std::vector<std::string> unreadable { "release", "attachments", "quickmix", "display" };

    struct LoadCase { const char* label; int section; bool layerOnly; const char* name; bool engineAnswer;
                      std::vector<std::string> calls; int subLayer; bool loaded; };
    // The sub-layer is -1 for a whole section and otherwise the selected layer, 1 for piano and 2
    // for synth. The last two cases expect -9 because apply is not reached.
    const LoadCase cases[] = {
        { "plain piano preset, whole section", 1, false, "abc", true, applied, -1, true },
        { "bundle piano preset, one layer", 1, true, "Velvet Grand", true, applied, 1, true },
        { "synth preset, one layer", 2, true, "Solo", true, applied, 2, true },
        { "the engine refuses", 1, false, "abc", false, refused, -1, false },
        { "a preset that does not parse", 1, false, "Broken", true, unreadable, -9, false },
        { "a preset too large to read", 1, false, "Huge", true, unreadable, -9, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        NordPresetLibraryBrowser browser;
        RecordingEngine engine;
        engine.applyAnswer = c.engineAnswer;
        engine.attach (browser);

        // The list has to be built before the item is looked up, as the index refers to the sorted
        // list and not to the order in which the files were written.
        browser.rebuildPresetLibrary (c.section);
        browser.librarySection = c.section;
        browser.libraryLayerOnly = c.layerOnly;
        const auto found = std::find_if (browser.libraryItems.begin(), browser.libraryItems.end(),
                                         [&] (const PresetLibItem& i) { return i.displayName == c.name; });
        // A preset missing from the list must stop the case here, or the index would point past
        // the end.
        ASSERT_NE (found, browser.libraryItems.end());
        browser.libraryIndex = (int) (found - browser.libraryItems.begin());

        browser.loadPresetLibraryItem();

        EXPECT_EQ (engine.calls, c.calls);
        EXPECT_EQ (browser.libraryItemLoaded, c.loaded);
        EXPECT_EQ (browser.getDisplay().pending, ! c.loaded);
        EXPECT_EQ (browser.getDisplay().title, juce::String (c.name));

        // The refused case is checked here too: the engine turned the preset down, but it must
        // still have received the right section, layer and program.
        if (c.subLayer != -9)
        {
            EXPECT_EQ (engine.lastSection, c.section);
            EXPECT_EQ (engine.lastSubLayer, c.subLayer);
            EXPECT_FALSE (engine.lastRestore);
            EXPECT_TRUE (engine.lastProgram.parsed);
            // The program takes the listed name, without folder or extension: "Pianos/Velvet
            // Grand.ns4n" arrives as "Velvet Grand".
            EXPECT_EQ (engine.lastProgram.name, juce::String (c.name));
        }
    }
}

TEST (NordPresetLibrary, TheLoadedPresetIsNamedByItsNameHash)
{
    nordlib::ScopedNordPlaces places;
    writeNordFile (places.nordFile ("abc.ns4n"), parseablePreset ("ns4n"));

    NordPresetLibraryBrowser browser;
    RecordingEngine engine;
    engine.attach (browser);
    browser.rebuildPresetLibrary (1);
    ASSERT_EQ (browser.libraryItems.size(), 1u);
    browser.librarySection = 1;

    browser.loadPresetLibraryItem();
    // The exact value for the name "abc" is fixed here, so a change in how the hash is computed
    // fails even if the preset still loads.
    EXPECT_EQ (engine.lastHash, 0x13577C9Bu);

    // A failed load after a good one keeps the browse marked as loaded.
    places.nordFile ("abc.ns4n").replaceWithText ("CBIN broken");
    // Forgets the calls of the first load, so the counts below belong to the second one alone.
    engine.calls.clear();
    // The list is not rebuilt, so the same item now leads to the overwritten file, which shows
    // that its content is read again on each load.
    browser.loadPresetLibraryItem();
    // In a fresh browser a failed load leaves this flag false; here it keeps the true set by the
    // first load, so a failure does not clear it.
    EXPECT_TRUE (browser.libraryItemLoaded);
    EXPECT_EQ (std::count (engine.calls.begin(), engine.calls.end(), "apply"), 0);
    // One release proves that the second load was really attempted, and did not just return early
    // because the item was already loaded.
    EXPECT_EQ (std::count (engine.calls.begin(), engine.calls.end(), "release"), 1);
}
