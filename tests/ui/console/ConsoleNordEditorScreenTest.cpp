// The Nord editor opened through the console in a real window under a private X server, on a Stage 4 program from
// the test builders: the component tree (header buttons, canvas bounds, section strip) and screenshot regions of
// the header, the drawn instrument, the lit section button and each section's panels.

#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "nord/formats/NordStage4Program.h"
#include "tests/nord/library/NordBundleTestSupport.h"
#include "tests/nord/library/NordLibraryTestSupport.h"
#include "tests/support/Xvfb.h"
#include "tests/ui/console/ConsoleTestRig.h"

using namespace belvarion::test;
using namespace belvarion::test::console;

namespace
{

using NordOverlay = belvarion::nord::NordStageEditorOverlay<VedizurProcessor>;

struct NordScreen : public ::testing::Environment
{
    void SetUp() override
    {
        if (ensureDisplay() && juce::JUCEApplicationBase::createInstance == nullptr)
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    }
};

::testing::Environment* const nordScreen = ::testing::AddGlobalTestEnvironment (new NordScreen);

void saveNordScreen (const juce::Image& image, const juce::String& name)
{
    auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));
    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    auto file = folder.getChildFile (name + ".png");
    file.deleteFile();
    if (auto out = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (image, *out);
}

/** The mean colour of an area of the picture. */
juce::Colour meanColour (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    double r = 0, g = 0, b = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            r += c.getRed();
            g += c.getGreen();
            b += c.getBlue();
        }
    const double n = juce::jmax (1, area.getWidth() * area.getHeight());
    return juce::Colour ((juce::uint8) (r / n), (juce::uint8) (g / n), (juce::uint8) (b / n));
}

bool isRedish (juce::Colour c) { return c.getRed() > 150 && c.getGreen() < 90 && c.getBlue() < 110; }

} // namespace

TEST (ConsoleNordEditorScreen, OpensThroughTheConsoleOnAProgramAndDrawsEverySection)
{
    ASSERT_TRUE (ensureDisplay()) << "Xvfb could not be started";
    ASSERT_NE (nordScreen, nullptr);

    nordlib::ScopedNordPlaces places;
    ConsoleRig rig (true, 1400, 900);
    auto& engine = rig.engine();

    // The program from the builders becomes the engine's session on layer 0.
    nordfiles::CbinSpec header;
    header.index = 5;
    const auto programFile = nordlib::writeFileBytes (places.nordFolder().getChildFile ("Banco").getChildFile ("Culto.ns4p"),
                                                      nordfiles::stage4Program (nordfiles::stage4ProgramBlocks(), header));
    juce::MemoryBlock bytes;
    programFile.loadFileAsData (bytes);
    auto& s = engine.nordSession;
    s = {};
    s.active = true;
    s.loadedFromProgram = true;
    s.program = belvarion::nord::NordStage4Program::parseFromMemory (bytes.getData(), bytes.getSize(), programFile.getFileName());
    s.programFile = programFile;
    s.baseLayer = 0;
    s.ownedLayerMask = 1u;
    engine.publishNordSessionAtomics();
    ASSERT_TRUE (s.program.parsed);

    auto& console = rig.ui();
    console.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    console.setVisible (true);
    console.openLayerPlugin (0);
    auto* overlay = console.getNordStageEditorOverlay();
    ASSERT_NE (overlay, nullptr);
    pumpMessages (100);

    // The tree: the overlay covers the console; the header's buttons and the canvas where the layout puts them.
    EXPECT_EQ (overlay->getBounds(), console.getLocalBounds());
    EXPECT_EQ (overlay->canvas.getBounds(), juce::Rectangle<int> (16, 55, 1368, 392));
    for (auto* b : { &overlay->backButton, &overlay->importButton, &overlay->auditionButton, &overlay->fullNordButton,
                     &overlay->consoleButton, &overlay->sceneButton })
    {
        EXPECT_TRUE (b->isShowing()) << b->getButtonText();
        EXPECT_EQ (b->getY(), 6) << b->getButtonText();
    }
    EXPECT_EQ (overlay->backButton.getButtonText(), juce::String::fromUTF8 ("\xe2\x86\x90 Mesa"));
    EXPECT_TRUE (overlay->pedalBar.isShowing());
    EXPECT_EQ (overlay->canvas.snapshot.programName, s.program.name.isNotEmpty() ? s.program.name : juce::String ("Nord Stage 4"));

    const char* sectionNames[] = { "organ", "piano", "synth", "fx" };
    for (int section = 0; section < 4; ++section)
    {
        overlay->sectionButtons[(size_t) section].onClick();
        pumpMessages (30);
        EXPECT_EQ (overlay->currentSection, section);
        const auto shot = console.createComponentSnapshot (console.getLocalBounds());
        saveNordScreen (shot, juce::String ("nord-editor-") + sectionNames[section]);

        // Header: its red line along the top, the red "NORD" badge at the left, dark below the badge.
        const auto header = overlay->headerArea;
        EXPECT_TRUE (isRedish (meanColour (shot, { 20, header.getY(), 300, 2 }))) << meanColour (shot, { 20, header.getY(), 300, 2 }).toString();
        EXPECT_TRUE (isRedish (meanColour (shot, { header.getX() + 18, header.getCentreY() - 4, 8, 8 })));
        EXPECT_LT (meanColour (shot, { header.getX() + 14, header.getBottom() - 6, 60, 3 }).getBrightness(), 0.2f);

        // The drawn instrument: its red body left of the organ section (below the pedals resting there), its white
        // keys below.
        const auto canvasBounds = overlay->canvas.getBounds();
        int bodyTop = canvasBounds.getY() + 60;
        for (const juce::Component* pedal : { (juce::Component*) &overlay->reverbPedal, (juce::Component*) &overlay->padPedal })
            if (pedal->isVisible() && pedal->getX() < canvasBounds.getX() + 230)
                bodyTop = juce::jmax (bodyTop, pedal->getBottom() + 4);
        const auto body = meanColour (shot, { canvasBounds.getX() + 50, bodyTop, 180, 40 });
        EXPECT_GT (meanColour (shot, canvasBounds.withSizeKeepingCentre (300, 40).translated (0, 40)).getBrightness(), 0.4f);
        EXPECT_GT (body.getRed(), body.getGreen() + 30) << body.toString();

        // The chosen section button is lit red, the others are not.
        for (int i = 0; i < 4; ++i)
        {
            const auto button = meanColour (shot, overlay->sectionButtons[(size_t) i].getBounds().reduced (4, 3).removeFromLeft (20));
            EXPECT_EQ (isRedish (button), i == section) << "section " << section << " button " << i << " " << button.toString();
        }

        // Each panel is drawn in its panel colour with the red marker at its top left.
        for (const auto& panel : overlay->panelAreas)
            if (! panel.isEmpty())
            {
                const auto fill = meanColour (shot, { panel.getRight() - 30, panel.getBottom() - 8, 12, 5 });
                EXPECT_NEAR (fill.getRed(), 0x14, 8) << panel.toString();
                EXPECT_TRUE (isRedish (meanColour (shot, { panel.getX() + 13, panel.getY() + 10, 3, 10 }))) << panel.toString();
            }
    }

    console.closeNordStageEditor();
    pumpMessages (50);
    console.removeFromDesktop();
}
