/*
 * Opens the main window, works out its bounds and scales its content to fit. The constructor
 * installs a holder with the main component inside, then asks computeMainWindowPlacement for
 * bounds and limits, or goes full screen when no work area is known. When the holder is resized,
 * computeScaledLayout gives the scale, which is published before the main component is laid out in
 * logical pixels. Keys the main component has not seen go to it first, then to the Tab ring. The
 * destructor drops the content before the window's own members go.
 */
#include "app/MainWindow.h"
#include "app/MainComponent.h"
#include "BelvarionBinaryData.h"
#include "ui/look/LayoutScale.h"

#include <cmath>

MainWindowPlacement computeMainWindowPlacement (std::optional<juce::Rectangle<double>> workArea,
                                                juce::BorderSize<int> frame,
                                                const juce::String& qaWindowValue)
{
    MainWindowPlacement p;

    if (! workArea.has_value())
    {
        // The caller must test this flag first: the other fields keep their defaults, so bounds
        // and limits are zero and qaTitle is empty even with a QA value.
        p.fullScreen = true;
        return p;
    }

    // Fractional edges round inwards so the whole-pixel area stays inside the real one: x from 0.5
    // to 1920.5 gives ax 1 and aw 1919.
    const int ax = (int) std::ceil (workArea->getX());
    const int ay = (int) std::ceil (workArea->getY());
    const int aw = juce::jmax (0, (int) std::floor (workArea->getRight()) - ax);
    const int ah = juce::jmax (0, (int) std::floor (workArea->getBottom()) - ay);

    const int left = frame.getLeft(), top = frame.getTop(), right = frame.getRight(), bottom = frame.getBottom();

    // For a 1920 x 1040 area at 0, 0 and a frame of 30 on top and 4 on the other sides, the client
    // is 1912 x 1006 at 4, 30.
    juce::Rectangle<int> client (ax + left, ay + top, aw - left - right, ah - top - bottom);
    int minW = juce::jmin (client.getWidth(), 960);
    int minH = juce::jmin (client.getHeight(), 600);

    const auto qa = qaWindowValue.trim().toLowerCase();
    const int xAt = qa.indexOfChar ('x');

    // Something must stand before the x, and both numbers must come out as 1 or more; "x720" and
    // "1280x" keep the full work area.
    if (xAt > 0)
    {
        int W = qa.substring (0, xAt).getIntValue();
        int H = qa.substring (xAt + 1).getIntValue();

        if (W >= 1 && H >= 1)
        {
            W = juce::jmin (W, aw);
            H = juce::jmin (H, ah);
            // W and H are the outer size, frame included. With the area and frame above,
            // "1280x720" gives 1272 x 686 at 324, 190.
            client = { ax + left + aw / 2 - W / 2, ay + top + ah / 2 - H / 2, W - left - right, H - top - bottom };
            // The minima follow a small test size down; otherwise the limiting below would widen a
            // 640 pixel client back to 960.
            minW = juce::jmin (minW, client.getWidth());
            minH = juce::jmin (minH, client.getHeight());
        }
    }

    // The size limits of the window apply before the bounds are set.
    client.setWidth (juce::jlimit (minW, 32000, client.getWidth()));
    client.setHeight (juce::jlimit (minH, 32000, client.getHeight()));

    p.client = client;
    p.minWidth = minW;
    p.minHeight = minH;

    const auto sizes = "outer=" + juce::String (client.getWidth() + left + right) + "x"
                       + juce::String (client.getHeight() + top + bottom) + " client=" + juce::String (client.getWidth())
                       + "x" + juce::String (client.getHeight()) + " workArea=" + juce::String (aw) + "x" + juce::String (ah);
    p.logLine = "WINDOW: " + sizes;

    if (qaWindowValue.isNotEmpty())
        p.qaTitle = "Belvarion [QA " + sizes + "]";

    return p;
}

ScaledLayout computeScaledLayout (int width, int height)
{
    ScaledLayout l;
    // The tighter direction decides: 1500 x 800 compares 1.172 with 1.190 and takes 1.172. If
    // either ratio is below 1, the scale stays 1 and the logical size equals the given one.
    l.scale = juce::jmax (1.0, juce::jmin ((double) width / 1280.0, (double) height / 672.0));
    // Rounding up lets the scaled content reach the last pixel: 800 / 1.171875 is 682.67, so 683
    // logical rows are laid out.
    l.logicalWidth = (int) std::ceil ((double) width / l.scale);
    l.logicalHeight = (int) std::ceil ((double) height / l.scale);
    return l;
}

class BelvarionApplication::MainWindow::ScaledHolder : public juce::Component
{
public:
    ScaledHolder (bool safeMode, BelvarionMidiMapping::DeferredOwnerTeardownGate* gate)
        : mainComponent (safeMode, gate)
    {
        addAndMakeVisible (mainComponent);
        setSize (1280, 672);
    }

    void resized() override
    {
        const auto l = computeScaledLayout (getWidth(), getHeight());
        // Screens that size fixed bars in logical pixels read the scale the content is drawn at.
        belvarion::setLayoutScale ((float) l.scale);
        // The scale is published before setBounds, because that call can run the layout that reads
        // it.
        mainComponent.setTransform (juce::AffineTransform::scale ((float) l.scale));
        mainComponent.setBounds (0, 0, l.logicalWidth, l.logicalHeight);
    }

    MainComponent mainComponent;
};

BelvarionApplication::MainWindow::MainWindow (const juce::String& title, bool safe,
                                              BelvarionMidiMapping::DeferredOwnerTeardownGate* gate)
    : juce::DocumentWindow (title, juce::Colour (0xff0a0a0du), juce::DocumentWindow::allButtons, true),
      safeMode (safe)
{
    setUsingNativeTitleBar (false);
    setTitleBarHeight (30);
    setTitleBarTextCentred (false);
    setIcon (juce::ImageCache::getFromMemory (BelvarionBinaryData::logo_round_png, BelvarionBinaryData::logo_round_pngSize));

    // The window owns the holder from here on. The true makes it take the holder's size, which
    // centreWithSize reads below.
    setContentOwned (new ScaledHolder (safeMode, gate), true);

    setResizable (true, true);
    setResizeLimits (760, 480, 32000, 32000);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);

    // Both callbacks look the main component up at each call, so once the content is cleared they
    // report zero or an empty load instead of using a stale pointer.
    if (juce::SystemStats::getEnvironmentVariable ("BELVARION_SELFTEST", {}).isNotEmpty())
        qaControlMap = std::make_unique<QaControlMap> ([this]
                                                       {
                                                           auto* main = getMainComponent();
                                                           return main != nullptr ? main->callbackOverrunsNow() : 0;
                                                       },
                                                       [this]
                                                       {
                                                           auto* main = getMainComponent();
                                                           return main != nullptr ? main->takeWorstBlock() : belvarion::realtime::BlockLoad {};
                                                       });

    std::optional<juce::Rectangle<double>> area;

    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea.toDouble();

    juce::BorderSize<int> frame;

    if (auto* peer = getPeer())
        if (auto size = peer->getFrameSizeIfPresent())
            frame = *size;

    const auto p = computeMainWindowPlacement (area, frame,
                                               juce::SystemStats::getEnvironmentVariable ("BELVARION_QA_WINDOW", {}));

    if (p.fullScreen)
    {
        setFullScreen (true);
        return;
    }

    setResizeLimits (p.minWidth, p.minHeight, 32000, 32000);
    setBounds (p.client);

    // Rebuilt from the bounds the window has after setBounds; only the workArea part is taken from
    // the computed line.
    const auto line = "WINDOW: outer=" + juce::String (getWidth() + frame.getLeftAndRight()) + "x"
                      + juce::String (getHeight() + frame.getTopAndBottom()) + " client=" + juce::String (getWidth())
                      + "x" + juce::String (getHeight()) + p.logLine.fromFirstOccurrenceOf (" workArea=", true, false);
    juce::Logger::writeToLog (line);

    if (p.qaTitle.isNotEmpty())
        setName ("Belvarion [QA " + line.fromFirstOccurrenceOf ("WINDOW: ", false, false) + "]");
}

BelvarionApplication::MainWindow::~MainWindow()
{
    // Done here while the derived members still exist; the base class would clear the content only
    // after they were destroyed.
    clearContentComponent();
}

void BelvarionApplication::MainWindow::closeButtonPressed()
{
    juce::Logger::writeToLog ("SHUTDOWN_REQUEST: MainWindow::closeButtonPressed");

    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

bool BelvarionApplication::MainWindow::keyPressed (const juce::KeyPress& key)
{
    auto* main = getMainComponent();

    // A key that comes up from inside the main component has been offered to it already.
    if (main == nullptr || main->hasKeyboardFocus (true))
        return juce::DocumentWindow::keyPressed (key);

    // The main component comes before the Tab ring, so a Tab it uses itself does not also move the
    // focus.
    if (main->keyPressed (key))
        return true;

    // The window itself holds the keys after the start: Tab and Shift+Tab enter the ring of what the player sees.
    return belvarion::mainnav::enterTabRing (*main, key);
}

MainComponent* BelvarionApplication::MainWindow::getMainComponent() const
{
    if (auto* holder = dynamic_cast<ScaledHolder*> (getContentComponent()))
        return &holder->mainComponent;

    return nullptr;
}
