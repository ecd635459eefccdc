// The instrument picker in a real window on the private display: opened from a strip of the docked console over a
// generated sample library, searched, and a timbre chosen, which the layer then holds.

#include "tests/app/MainComponentRig.h"
#include "tests/app/ScreenGrab.h"
#include "tests/app/WindowSnapshot.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Xvfb.h"
#include "ui/console/VedizurEditor.h"
#include "ui/look/RoroVazuRozUder.h"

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
    pumpMessages (150);

    auto* engine = rig.engine();
    auto* console = mc.getConsole();
    ASSERT_NE (engine, nullptr);
    ASSERT_NE (console, nullptr);
    ASSERT_TRUE (pumpUntil ([engine] { return engine->entriesReady; }, 20000));

    // A generated library stands in for the installed ones.
    const auto library = freshFolder ("generated-library");
    engine->entries = { generatedTimbre (library, "Test Grand Piano", "PIANOS"), generatedTimbre (library, "Test Warm Pad", "PADS"),
                        generatedTimbre (library, "Test Strings", "STRINGS") };
    console->populateCombos();

    // The strip's combo opens the picker instead of its own list.
    console->strips[0].instrumentBox.showPopup();
    auto* picker = console->timbrePicker.get();
    ASSERT_NE (picker, nullptr);
    pumpMessages (120);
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
    pumpMessages (300);
    const auto slot = picker->getSafetySlot() + origin;
    EXPECT_EQ (mc.getSafetyDockPlacement().bounds, slot);

    // Typing narrows the list and hides the section headers.
    picker->list.keyPressed (juce::KeyPress ('w', {}, 'w'));
    picker->searchBox.insertTextAtCaret ("arm");
    pumpMessages (60);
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
    ASSERT_TRUE (pumpUntil ([console] { return console->timbrePicker == nullptr; }, 2000));
    ASSERT_TRUE (pumpUntil ([engine]
    {
        const juce::ScopedLock names (engine->namesLock);
        return engine->layers[0].timbre == VedizurProcessor::prettyLabel ("Test Warm Pad");
    }, 15000));
    EXPECT_NE (engine->layersWithContent.load() & 1u, 0u);
    pumpMessages (100);
    EXPECT_EQ (console->strips[0].instrumentBox.getSelectedId(), 3);
    EXPECT_EQ (console->recentVedizur, juce::StringArray { "GERADA|" + VedizurProcessor::prettyLabel ("Test Warm Pad") });
    keepWindowSnapshot (mc, "picker-loaded-1280x800");

    mc.setVisible (false);
    mc.removeFromDesktop();
}
