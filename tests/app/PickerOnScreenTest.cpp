// The instrument picker in a real window on the private display: opened from a strip of the docked console over a
// generated sample library, searched, and a timbre chosen, which the layer then holds; and over a Nord folder, its
// piano rows by model and its library rows, one of which loads into the layer.

#include "tests/app/MainComponentRig.h"
#include "tests/app/ScreenGrab.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/NordFiles.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/console/VedizurEditor.h"
#include "ui/look/RoroVazuRozUder.h"
#include "ui/picker/PickerCatalogue.h"
#include "nord/library/NordPaths.h"

using namespace belvarion::test;
using namespace belvarion::test::app;

namespace
{
    /** A 16-bit mono sine of half a second at the note's pitch. */
    juce::File writePickerTestWav (const juce::File& file, int midiNote)
    {
        juce::AudioBuffer<float> data (1, 24000);

        for (int i = 0; i < data.getNumSamples(); ++i)
            data.setSample (0, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi
                                                           * juce::MidiMessage::getMidiNoteInHertz (midiNote) * i / 48000.0));

        file.deleteFile();
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (file.createOutputStream().release(), 48000.0, 1, 16, {}, 0));
        EXPECT_NE (writer, nullptr);

        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (data, 0, data.getNumSamples());

        return file;
    }

    VedizurProcessor::TimbreEntry generatedTimbre (const juce::File& folder, const char* name, const char* category)
    {
        VedizurProcessor::TimbreEntry e;
        e.name = name;
        e.category = category;
        e.library = "Gerada";
        auto dir = folder.getChildFile (name);
        dir.createDirectory();
        e.files.add (writePickerTestWav (dir.getChildFile (juce::String (name) + " C3.wav"), 60));
        e.files.add (writePickerTestWav (dir.getChildFile (juce::String (name) + " C5.wav"), 84));
        return e;
    }

    struct PickerLook
    {
        PickerLook() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~PickerLook() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }
        RoroVazuRozUder look;
    };
}

TEST (PickerOnScreen, OpenedFromAStripSearchedAndATimbreLoadedIntoTheLayer)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    PickerLook look;

    MainComponentRig rig;
    auto& mc = rig.start();
    mc.setSize (1280, 800);
    mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    mc.setVisible (true);
    pumpPosted();

    auto* engine = rig.engine();
    auto* console = mc.getConsole();
    ASSERT_NE (engine, nullptr);
    ASSERT_NE (console, nullptr);
    ASSERT_TRUE (pumpUntil ([engine] { return engine->entriesReady; }, waitBoundMs));

    // A generated library stands in for the installed ones.
    const auto library = freshFolder ("generated-library");
    engine->entries = { generatedTimbre (library, "Test Grand Piano", "PIANOS"), generatedTimbre (library, "Test Warm Pad", "PADS"),
                        generatedTimbre (library, "Test Strings", "STRINGS") };
    console->populateCombos();

    // The strip's combo opens the picker instead of its own list.
    console->strips[0].instrumentBox.showPopup();
    auto* picker = console->timbrePicker.get();
    ASSERT_NE (picker, nullptr);
    pumpPosted();
    ASSERT_TRUE (picker->isShowing());
    // It covers the part of the window the console sits in: the console's ancestor placed directly in the main
    // component, at least 640 × 520.
    auto* host = picker->getParentComponent();
    ASSERT_NE (host, nullptr);
    EXPECT_EQ (host->getParentComponent(), &mc);
    EXPECT_TRUE (host->isParentOf (console));
    EXPECT_EQ (picker->getBounds(), juce::Rectangle<int> (std::max (640, host->getWidth()), std::max (520, host->getHeight())));
    EXPECT_EQ (picker->findChildWithID ("timbrePickerClose"), &picker->closeButton);
    EXPECT_EQ (picker->findChildWithID ("timbrePickerRemove"), &picker->removeButton);
    EXPECT_FALSE (picker->removeButton.isVisible()) << "the channel is empty";

    juce::StringArray titles;
    for (auto& row : picker->rows)
        titles.add (row.title);
    EXPECT_TRUE (titles.contains ("GERADA")) << "the library's section heading";
    EXPECT_TRUE (titles.contains (VedizurProcessor::prettyLabel ("Test Warm Pad")));

    // Regions of the window: the dimmed backdrop around the panel, the white title, the detail column's surface.
    const auto origin = picker->getScreenPosition() - mc.getScreenPosition();
    const auto panel = TimbrePicker::panelBounds (picker->getWidth(), picker->getHeight()) + origin;
    const auto open = keepWindowSnapshot (mc, "picker-open-1280x800");
    EXPECT_LT (meanBrightness (open, juce::Rectangle<int> (panel.getX() + 4, panel.getBottom() + 2, 200, 4)), 25.0f);
    EXPECT_GT (meanBrightness (open, { panel.getX() + 22, panel.getY() + 22, 150, 22 }), 25.0f) << "the title's white text";
    const auto detail = picker->detailArea + origin;
    EXPECT_GT (shareNear (open, { detail.getX() + 6, detail.getBottom() - 8, detail.getWidth() - 12, 3 }, juce::Colour (0xff0f0f13u), 4), 0.9f);

    // The stage safety dock moves into the free part of the picker's header.
    pumpPosted();
    const auto slot = picker->getSafetySlot() + origin;
    EXPECT_EQ (mc.getSafetyDockPlacement().bounds, slot);

    // Typing narrows the list and hides the section headers.
    picker->list.keyPressed (juce::KeyPress ('w', {}, 'w'));
    picker->searchBox.insertTextAtCaret ("arm");
    pumpPosted();
    EXPECT_EQ (picker->searchBox.getText(), "warm");
    ASSERT_EQ (picker->getNumRows(), 1);
    EXPECT_EQ (picker->rows[0].title, VedizurProcessor::prettyLabel ("Test Warm Pad"));
    EXPECT_EQ (picker->loadButton.getButtonText(), "Carregar no canal 1");
    EXPECT_TRUE (picker->previewButton.isEnabled()) << "its C3 sample can be heard";

    const auto searched = keepWindowSnapshot (mc, "picker-searched-1280x800");
    const auto firstRow = picker->list.getRowPosition (0, true) + picker->list.getPosition() + origin;
    EXPECT_GT (shareNear (searched, { firstRow.getX() + 6, firstRow.getCentreY() - 4, 2, 8 }, juce::Colour (0xffff5a6eu), 12), 0.9f)
        << "the selected row's red accent bar";

    // Loading: the picker goes and the layer really plays the chosen timbre.
    picker->loadButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([console] { return console->timbrePicker == nullptr; }, waitBoundMs));
    ASSERT_TRUE (pumpUntil ([engine]
    {
        const juce::ScopedLock names (engine->namesLock);
        return engine->layers[0].timbre == VedizurProcessor::prettyLabel ("Test Warm Pad");
    }, waitBoundMs));
    EXPECT_NE (engine->layersWithContent.load() & 1u, 0u);
    pumpPosted();
    EXPECT_EQ (console->strips[0].instrumentBox.getSelectedId(), 3);
    EXPECT_EQ (console->recentVedizur, juce::StringArray { "GERADA|" + VedizurProcessor::prettyLabel ("Test Warm Pad") });
    keepWindowSnapshot (mc, "picker-loaded-1280x800");

    mc.setVisible (false);
    mc.removeFromDesktop();
}

TEST (PickerOnScreen, NordPianosByModelAndTheNordLibraryLoadIntoTheLayer)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    PickerLook look;
    namespace nf = belvarion::test::nordfiles;

    MainComponentRig rig;
    auto& mc = rig.start();
    mc.setSize (1280, 800);
    mc.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    mc.setVisible (true);
    pumpPosted();

    auto* engine = rig.engine();
    auto* console = mc.getConsole();
    ASSERT_NE (engine, nullptr);
    ASSERT_NE (console, nullptr);
    ASSERT_TRUE (pumpUntil ([engine] { return engine->entriesReady; }, waitBoundMs));
    engine->entries.clear();

    // A Nord folder: one grand in two sizes, an upright, an electric piano, a sample and a program.
    const auto nord = belvarion::nord::NordPaths::nordFolder();
    const auto piano = [&nord] (const char* file, const char* name, uint8_t type)
    {
        auto spec = nf::oneStrokePiano (name, 600, 1500.0);
        spec.typeCode = type;

        const auto f = nord.getChildFile ("Piano").getChildFile (file);
        f.getParentDirectory().createDirectory();
        EXPECT_TRUE (nf::writeBytes (f, nf::pianoFile (spec)));
    };
    piano ("Velvet Lrg.npno", "Velvet Grand#Velvet Grand Lrg", 5);
    piano ("Velvet XL.npno", "Velvet Grand#Velvet Grand XL", 5);
    piano ("Felt.npno", "Felt Upright#Felt Upright Med", 6);
    piano ("EP5.npno", "EP5 Bright Tines#EP5 Lrg", 1);
    nf::CbinSpec header;
    header.tag = "nsmp";
    nord.getChildFile ("Samples").createDirectory();
    nf::writeBytes (nord.getChildFile ("Samples/Choir Pad.nsmp3"), nf::cbinHeader (header));
    nf::CbinSpec programHeader;
    programHeader.bank = 1;
    programHeader.index = 10;
    nord.getChildFile ("Program").createDirectory();
    nf::writeBytes (nord.getChildFile ("Program/Domingo.ns4p"), nf::stage4Program (nf::stage4ProgramBlocks(), programHeader));
    console->populateCombos();

    console->strips[1].instrumentBox.showPopup();
    auto* picker = console->timbrePicker.get();
    ASSERT_NE (picker, nullptr);
    pumpPosted();
    ASSERT_TRUE (picker->isShowing());

    juce::StringArray titles;
    const auto readTitles = [&titles, picker]
    {
        titles.clearQuick();

        for (auto& row : picker->rows)
            titles.add ((row.header ? "# " : "") + row.title);
    };

    // The picker shows each catalogue section under its own heading text. The pianos' headers are read on the
    // library pool: the open picker takes them, grouped by model, once they are.
    const auto dot = juce::String::fromUTF8 (" \xc2\xb7 ");
    const juce::String grandsHeading ("# Nord Piano Library" + dot + "Grand Pianos");
    EXPECT_TRUE (pumpUntil ([&] { readTitles(); return titles.contains (grandsHeading); }, waitBoundMs));
    const auto grands = titles.indexOf (grandsHeading);
    ASSERT_GE (grands, 0) << titles.joinIntoString ("|");
    EXPECT_EQ (titles[grands + 1], "Velvet Grand") << "one row for the model";
    EXPECT_EQ (titles[grands + 2], "# Nord Piano Library" + dot + "Upright Pianos");
    EXPECT_EQ (titles[grands + 3], "Felt Upright");
    EXPECT_EQ (titles[grands + 4], "# Nord Piano Library" + dot + "Electric & Digital");
    EXPECT_EQ (titles[grands + 5], "EP5 Bright Tines");
    const auto organs = titles.indexOf ("Tonewheel Organ");
    EXPECT_LT (grands, organs);
    const auto library = titles.indexOf ("# Nord Stage / Sample Library");
    ASSERT_GT (library, organs);
    EXPECT_EQ (titles[library + 1], "Domingo");
    EXPECT_EQ (titles[library + 2], "Choir Pad");
    EXPECT_TRUE (titles[library + 3].startsWith ("Importar arquivo Nord"));

    for (auto& row : picker->rows)
        if (row.title == "Domingo")
            EXPECT_EQ (row.subtitle, "B:23" + dot + "Nord Stage 4");

    const auto open = keepWindowSnapshot (mc, "picker-nord-1280x800");
    const auto origin = picker->getScreenPosition() - mc.getScreenPosition();
    const auto firstRow = picker->list.getRowPosition (grands + 1, true) + picker->list.getPosition() + origin;
    EXPECT_GT (meanBrightness (open, { firstRow.getX() + 60, firstRow.getY() + 4, 120, firstRow.getHeight() - 8 }), 20.0f)
        << "the piano row's text";

    // The XL grand loads into the layer from its row.
    for (int r = 0; r < picker->getNumRows(); ++r)
        if (picker->rows[r].title == "Velvet Grand")
            picker->list.selectRow (r);

    picker->loadButton.triggerClick();
    ASSERT_TRUE (pumpUntil ([console] { return console->timbrePicker == nullptr; }, waitBoundMs));
    ASSERT_TRUE (pumpUntil ([engine] { return engine->nordActive[1].load(); }, waitBoundMs));
    EXPECT_EQ (engine->nordPath[1], nord.getChildFile ("Piano/Velvet XL.npno").getFullPathName());
    pumpPosted();
    EXPECT_EQ (console->strips[1].instrumentBox.getSelectedId(), belvarion::picker::firstNordId);
    keepWindowSnapshot (mc, "picker-nord-loaded-1280x800");

    mc.setVisible (false);
    mc.removeFromDesktop();
}
