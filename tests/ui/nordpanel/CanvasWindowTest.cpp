// The panel canvas in a real window at 1400 × 900 over the real layer engine with a program in its session: the
// painted panel, the layer key lit after its press, and a key held by the mouse, read back from a screenshot.

#include "ui/nordpanel/NordStage4FaithfulCanvas.h"
#include "tests/ui/nordpanel/CanvasEngineFixture.h"
#include "tests/ui/nordpanel/CanvasLeds.h"
#include "tests/support/Xvfb.h"

#include <gtest/gtest.h>

namespace
{

using RealCanvas = belvarion::nord::NordStage4FaithfulCanvas<VedizurProcessor>;

// The framework's desktop comes up once per process and whichever test touches it first decides how: the private X
// server must be running before any test of this binary builds a mouse event or a window.
struct CanvasWindowScreen : public ::testing::Environment
{
    // GoogleTest calls this once, ahead of the first test in the binary, because the environment
    // is registered while static objects are initialised.
    void SetUp() override
    {
        // The display has to come up first, as the && stops the rest when it fails. A factory that
        // is already installed is kept. The one set here returns no application object, but a
        // non-null createInstance is what JUCE checks to decide that it runs in a standalone
        // application.
        if (belvarion::test::ensureDisplay() && juce::JUCEApplicationBase::createInstance == nullptr)
            juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    }
};

::testing::Environment* const canvasWindowScreen = ::testing::AddGlobalTestEnvironment (new CanvasWindowScreen);

// Saves a picture for a person to look at. No check depends on it: if the stream cannot be opened
// the write is skipped and the path is returned all the same.
juce::File canvasWindowPicture (const juce::Image& image, const juce::String& name)
{
    auto folder = juce::File (juce::SystemStats::getEnvironmentVariable ("BELVARION_SNAPSHOT_DIR", {}));

    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory);

    auto file = folder.getChildFile (name + ".png");
    // JUCE's file output stream appends to an existing file, so without the delete a second run
    // would put its PNG behind the old bytes and viewers would keep showing the old picture.
    file.deleteFile();

    if (auto out = file.createOutputStream())
        juce::PNGImageFormat().writeImageToStream (image, *out);

    return file;
}

// Mean over the area of red minus the average of green and blue, on the 0 to 255 channel scale.
// Any grey gives 0; a pixel of (180, 40, 60) gives 180 - 50 = 130.
float canvasWindowRedness (const juce::Image& image, juce::Rectangle<int> area)
{
    double red = 0.0, other = 0.0;
    // Clipping keeps pixels outside the image out of both the sum and the count, so they cannot
    // dilute the mean.
    area = area.getIntersection (image.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            red += c.getRed();
            other += 0.5 * (c.getGreen() + c.getBlue());
        }

    // An area wholly outside the image has no pixels; dividing by at least 1 makes the result 0
    // instead of a division by zero.
    const double n = juce::jmax (1, area.getWidth() * area.getHeight());
    return (float) ((red - other) / n);
}

// Mean per pixel of the three absolute channel differences added up, so it runs from 0 to 765: a
// change of (40, 30, 10) in every pixel gives 80. Only the bounds of the first image clip the
// area, so both pictures must have the same size, as two snapshots of one window do.
float canvasWindowDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    double sum = 0.0;
    area = area.getIntersection (a.getBounds());

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen()) + std::abs (p.getBlue() - q.getBlue());
        }

    return (float) (sum / juce::jmax (1, area.getWidth() * area.getHeight()));
}

} // namespace

// Takes three snapshots of one window and compares neighbours in time: before against lit for the
// button, lit against held for the key. Each change is paired with a control area that must stay
// the same, so a repaint of the whole panel would not pass.
TEST (PanelCanvasWindow, PaintsThePanelLitLayerKeyAndHeldKey)
{
    ASSERT_TRUE (belvarion::test::ensureDisplay()) << "Xvfb could not be started";
    ASSERT_NE (canvasWindowScreen, nullptr);

    belvarion::test::canvas::EngineWithProgram fixture;
    ASSERT_TRUE (fixture.engine.nordSession.program.parsed);
    auto& engine = fixture.engine;

    juce::Component window;
    window.setSize (1400, 900);
    window.setOpaque (true);
    auto keyState = std::make_shared<PianoVisualState>();
    // The order of declaration matters: locals die in reverse, so the canvas leaves its parent
    // while the window still exists, and the engine in the fixture outlives both.
    RealCanvas canvas (engine, 0);
    canvas.setKeyState (keyState);
    window.addAndMakeVisible (canvas);
    canvas.setBounds (window.getLocalBounds());
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    const auto before = window.createComponentSnapshot (window.getLocalBounds());
    canvasWindowPicture (before, "panel-canvas-before");
    const auto view = canvas.computeView();
    ASSERT_FALSE (view.upper.isEmpty());
    // Turns a photo rectangle into window pixels for the one-row layout, where one scale serves
    // both axes and photo point (21, 97) is the panel's top left corner. With a strip 1400 wide, k
    // is about 0.657, so a photo width of 150 becomes about 99 pixels.
    auto screenOf = [&view] (juce::Rectangle<float> photo)
    {
        const float k = view.upper.getWidth() / 2130.0f;
        return juce::Rectangle<float> (view.upper.getX() + (photo.getX() - 21.0f) * k, view.upper.getY() + (photo.getY() - 97.0f) * k,
                                       photo.getWidth() * k, photo.getHeight() * k).toNearestInt();
    };

    // The panel body: red lacquer left of the sections.
    EXPECT_GT (canvasWindowRedness (before, screenOf ({ 60.0f, 180.0f, 150.0f, 140.0f })), 40.0f);

    // ORGAN A pressed: the engine switches the layer on and its key lights.
    canvas.handleButtonPress (11, juce::ModifierKeys());
    // The snapshot must show the new state as soon as the press returns; the test waits for no
    // later update.
    EXPECT_TRUE (canvas.snapshot.layerOn[0]);
    canvas.hudAlpha = 0.0f; // the heads-up chip sits over the key: measure the key alone
    const auto lit = window.createComponentSnapshot (window.getLocalBounds());
    const auto organKey = belvarion::nord::canvasview::controlScreenRect (view, 11).toNearestInt();
    const auto ledRow = canvasLayerLed (11);
    // Four photo units around the LED's point are under three pixels here, small enough that the
    // unlit key face does not water down the mean.
    const auto led = screenOf ({ ledRow.x - 2.0f, ledRow.y - 2.0f, 4.0f, 4.0f });
    EXPECT_GT (canvasWindowDifference (before, lit, led), 60.0f) << canvasWindowDifference (before, lit, led);
    // The neighbouring layer key is the control: pressing one layer must leave its picture
    // practically untouched.
    EXPECT_LT (canvasWindowDifference (before, lit, belvarion::nord::canvasview::controlScreenRect (view, 12).toNearestInt()), 1.0f);
    canvasWindowPicture (lit.getClippedImage (organKey.expanded (60)).rescaled (organKey.expanded (60).getWidth() * 4,
                                                                                 organKey.expanded (60).getHeight() * 4),
                         "panel-canvas-organ-a");

    // Middle C held by the mouse: a note-on reaches the engine and the key is drawn pressed.
    const int whiteC4 = 23;
    // White keys count from A0 as 0, so C1 is 2 and three octaves of seven more give 23 for C4.
    // The key lies between edges 22 and 23, and their mean is its middle.
    const float keyX = 0.5f * (belvarion::nord::faithful::whiteEdge (whiteC4 - 1) + belvarion::nord::faithful::whiteEdge (whiteC4));
    const auto keyArea = screenOf ({ keyX - 8.0f, 560.0f, 16.0f, 30.0f });
    const auto point = keyArea.getCentre().toFloat();
    // The handler is called directly with a built event. The canvas fills the window from (0, 0),
    // so a pixel position in the snapshot is also a position in the canvas.
    canvas.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), point, juce::ModifierKeys(), 1.0f, 0, 0, 0, 0,
                                        &canvas, &canvas, juce::Time(), point, juce::Time(), 1, false));
    EXPECT_EQ (canvas.mouseNote, 60);
    const auto held = window.createComponentSnapshot (window.getLocalBounds());
    // Both pictures were taken with the heads-up chip faded out by hand, so the difference comes
    // from the key and not from the chip.
    EXPECT_GT (canvasWindowDifference (lit, held, keyArea), 20.0f);
    EXPECT_LT (canvasWindowDifference (lit, held, screenOf ({ 1800.0f, 560.0f, 40.0f, 30.0f })), 1.0f);

    canvasWindowPicture (held, "panel-canvas-held");

    // No mouse-up is sent: the canvas is detached with the key still held, while the engine and
    // the window are alive.
    canvas.detach();
    window.removeFromDesktop();
}

// Feeds the canvas a hand-made snapshot instead of pressing buttons, then reads single pixels at
// known photo points.
TEST (PanelCanvasWindow, ShowsTheLiveStateOfTheSnapshot)
{
    namespace faithful = belvarion::nord::faithful;
    ASSERT_TRUE (belvarion::test::ensureDisplay()) << "Xvfb could not be started";

    belvarion::test::canvas::EngineWithProgram fixture;
    ASSERT_TRUE (fixture.engine.nordSession.program.parsed);

    juce::Component window;
    window.setSize (1400, 900);
    window.setOpaque (true);
    auto keyState = std::make_shared<PianoVisualState>();
    RealCanvas canvas (fixture.engine, 0);
    canvas.setKeyState (keyState);
    window.addAndMakeVisible (canvas);
    canvas.setBounds (window.getLocalBounds());
    window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    window.setVisible (true);

    // ORGAN A full and on, ORGAN B off, both pianos on with the effects of piano B being edited; middle C held.
    auto next = canvas.snapshot;
    next.layerOn = { true, false, true, true, false, false, false };
    next.layerLevel = { 127, 127, 64, 64, 0, 0, 0 };
    // Section 1 together with pianoSub 1 below selects piano B. The sub-layer belongs to the
    // canvas and not to the snapshot, so both have to be set.
    next.fxTargetSection = 1;
    next.drawbars = { 8, 6, 8, 4, 0, 0, 0, 0, 3 };
    next.programName = "Culto de domingo";
    canvas.pianoSub = 1;
    EXPECT_TRUE (canvas.updateDisplaySnapshot (next));
    // The same content a second time must report no change, which shows that the first call stored
    // it.
    EXPECT_FALSE (canvas.updateDisplaySnapshot (next));
    // The canvas shares this state object, so a note written here reaches it without a mouse event
    // or the engine.
    keyState->heldChannels[60].store (1);
    // The test runs no message loop, so the key state is pulled in by hand before the picture is
    // taken.
    canvas.syncTelemetryNow();

    const auto shot = window.createComponentSnapshot (window.getLocalBounds());
    canvasWindowPicture (shot, "panel-canvas-live");
    for (const auto& [name, area] : { std::pair<const char*, juce::Rectangle<int>> { "panel-canvas-live-left", { 240, 280, 480, 160 } },
                                      { "panel-canvas-live-right", { 700, 280, 480, 160 } } })
        canvasWindowPicture (shot.getClippedImage (area).rescaled (area.getWidth() * 3, area.getHeight() * 3), name);
    const auto view = canvas.computeView();
    // The mapping below uses only the upper strip and would give wrong points in a two-row layout.
    ASSERT_FALSE (view.twoRow);
    auto screenPoint = [&view] (float x, float y)
    {
        const float k = view.upper.getWidth() / 2130.0f;
        // Rounds to the nearest pixel. With a strip 1400 wide that starts at x 0, photo x 1086
        // gives 1065 × 1400 / 2130 = 700.
        return juce::Point<int> ((int) std::lround (view.upper.getX() + (x - 21.0f) * k), (int) std::lround (view.upper.getY() + (y - 97.0f) * k));
    };
    auto at = [&] (float x, float y) { const auto p = screenPoint (x, y); return shot.getPixelAt (p.x, p.y); };
    auto ledAt = [&] (int id) { const auto led = canvasLayerLed (id); return at (led.x, led.y); };

    const auto amber = ledAt (42), ownColour = ledAt (11), unlit = ledAt (12);
    EXPECT_TRUE (amber.getRed() > 200 && amber.getGreen() > 120 && amber.getBlue() < 140) << amber.toDisplayString (false);
    EXPECT_GT (ownColour.getBrightness(), 0.6f) << ownColour.toDisplayString (false);
    // Both LEDs are lit, so brightness cannot tell them apart; the red and green distance proves
    // that the edited layer has a colour of its own.
    EXPECT_GT (std::abs (ownColour.getRed() - amber.getRed()) + std::abs (ownColour.getGreen() - amber.getGreen()), 60)
        << ownColour.toDisplayString (false);
    EXPECT_LT (unlit.getBrightness(), 0.45f) << unlit.toDisplayString (false);

    // ORGAN A's fader cap stands at the top of its slot: light grey there, the dark slot where it rests at level 0.
    const auto slot = belvarion::nord::canvasview::itemPhotoRect (9);
    // Level 127 corresponds to position 1.0. Looking at both ends of the slot also catches a cap
    // that is drawn twice or left at rest.
    const auto top = faithful::faderCapRect (slot, 1.0f).getCentre(), bottom = faithful::faderCapRect (slot, 0.0f).getCentre();
    const auto cap = at (top.x, top.y), rest = at (bottom.x, bottom.y);
    EXPECT_TRUE (cap.getRed() > 120 && std::abs (cap.getRed() - cap.getBlue()) < 30) << cap.toDisplayString (false);
    EXPECT_LT (rest.getBrightness(), 0.35f) << rest.toDisplayString (false);

    // Middle C is drawn held (red over the white key), its neighbour D stays white.
    const float cX = 0.5f * (faithful::whiteEdge (22) + faithful::whiteEdge (23));
    const float dX = 0.5f * (faithful::whiteEdge (23) + faithful::whiteEdge (24));
    // toPhotoX applies the keyboard's perspective at this height, which has to happen before the
    // point is mapped to the window.
    const auto heldKey = at (faithful::toPhotoX (cX, 560.0f), 560.0f), freeKey = at (faithful::toPhotoX (dX, 560.0f), 560.0f);
    EXPECT_GT (heldKey.getRed() - heldKey.getGreen(), 60) << heldKey.toDisplayString (false);
    EXPECT_LT (std::abs (freeKey.getRed() - freeKey.getGreen()), 20) << freeKey.toDisplayString (false);

    canvas.detach();
    window.removeFromDesktop();
}

TEST (PanelCanvasWindow, AStoreTheProgramFileCannotHoldNamesTheFieldWhereTheStoreIsAnnounced)
{
    ASSERT_TRUE (belvarion::test::ensureDisplay()) << "Xvfb could not be started";

    // The session's file keeps a short block 14 that ends before the synth pans; the player has moved synth A's pan.
    belvarion::test::canvas::EngineWithProgram fixture;
    auto blocks = belvarion::test::nordfiles::stage4ProgramBlocks();
    // Cutting the block to 12 bytes leaves the file readable, as the parse below confirms, but
    // without room for the pan.
    blocks[14].bytes.resize (12);
    belvarion::test::nordfiles::CbinSpec header;
    header.index = 5;
    const auto original = belvarion::test::nordfiles::stage4Program (blocks, header);
    ASSERT_TRUE (belvarion::test::nordfiles::writeBytes (fixture.programFile, original));
    auto& session = fixture.engine.nordSession;
    // The session is parsed from the very bytes written to disk, so the pan set afterwards is the
    // only difference between them.
    session.program = belvarion::nord::NordStage4Program::parseFromMemory (original.data(), original.size(), "Culto.ns4p");
    ASSERT_TRUE (session.program.parsed);
    session.program.synth.layers[0].pan = 30;

    const auto expected = juce::String::fromUTF8 ("STORE: NÃO GRAVOU — o campo \"synth A pan\" não cabe no arquivo original. "
                                                  "Nada foi alterado");

    // All passes share one fixture. That works because a refused store leaves the file as it was
    // and the edited pan stays in the session.
    for (const auto& size : { juce::Point<int> (960, 600), { 1280, 720 }, { 1920, 1080 } })
    {
        SCOPED_TRACE (size.toString());
        juce::Component window;
        window.setSize (size.x, size.y);
        window.setOpaque (true);
        RealCanvas canvas (fixture.engine, 0);
        int stored = 0;
        canvas.onProgramStored = [&stored] (const juce::File&) { ++stored; };
        window.addAndMakeVisible (canvas);
        canvas.setBounds (window.getLocalBounds());
        window.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        window.setVisible (true);

        canvas.handleButtonPress (68, {}); // STORE
        EXPECT_EQ (canvas.hudText, expected);
        EXPECT_EQ (stored, 0);
        juce::MemoryBlock onDisk;
        ASSERT_TRUE (fixture.programFile.loadFileAsData (onDisk));
        // Comparing the whole file also catches a store that wrote part of its data before
        // refusing.
        EXPECT_EQ (onDisk, juce::MemoryBlock (original.data(), original.size()));

        // The notice is drawn whole: its chip is as wide as the text needs, inside the panel.
        const auto view = canvas.computeView();
        const auto box = canvas.chipBox (view);
        // The chip needs the text's width plus 22 in all for its sides; the check below allows
        // half a pixel for rounding.
        const auto needed = belvarion::nord::canvasdetail::textWidth (belvarion::nord::canvasdetail::overlayFont(), canvas.hudText) + 22.0f;
        EXPECT_GE (box.getWidth() + 0.5f, needed);
        EXPECT_TRUE (canvas.panelArea (view).contains (box));

        const auto shot = window.createComponentSnapshot (window.getLocalBounds());
        const auto around = box.toNearestInt().expanded (12).getIntersection (shot.getBounds());
        // The width in the name keeps the three sizes from overwriting each other's picture.
        canvasWindowPicture (shot.getClippedImage (around).rescaled (around.getWidth() * 2, around.getHeight() * 2),
                             "panel-canvas-store-refused-" + juce::String (size.x));
        canvas.detach();
        window.removeFromDesktop();
    }
}
