#pragma once

// Reading what is on screen: the pixels of the X server's whole screen as another program drew them (the
// workstation started by an end-to-end test), where the main window's content lies on it, and measures of a
// region of an image.

#include "tests/support/TestEnvironment.h"

#include <juce_graphics/juce_graphics.h>

namespace belvarion::test
{

/** The screen of the display named by DISPLAY; an invalid image when it cannot be read. */
juce::Image grabScreen();

/** The screen once two looks a moment apart show the same pixels: the windows have drawn what they were asked to.
    After `timeoutMs`, the last look. */
juce::Image settledScreen (int timeoutMs = waitBoundMs);

class ControlsOnScreen;

/** The screen once the started workstation has drawn what it was asked to, and two looks, each after it said so,
    show the same pixels: a paint that itself asked for another has been drawn as well. For a moment the program
    makes (a press, a Tab) rather than one a timer of its own brings. After `timeoutMs`, the last look. */
juce::Image settledScreen (ControlsOnScreen& workstation, int timeoutMs = waitBoundMs);

/** Where the main window's content stands on the screen, from its "WINDOW: outer=… client=… workArea=…" line and
    the QA size it was started with: the window is centred in the work area, and its content lies inside the
    1-px border under the 30-px title bar. Empty when the line cannot be read. */
juce::Rectangle<int> mainContentOnScreen (const juce::String& windowLine, const juce::String& qaWindow);

/** The main component on the screen: where its content stands, the logical size it lays itself out at, and the
    scale it is drawn at. */
struct ScaledContentOnScreen
{
    juce::Rectangle<int> content;
    int logicalWidth = 0, logicalHeight = 0;
    double scale = 1.0;

    /** A rectangle of the main component, in its logical pixels, on the screen. */
    juce::Rectangle<int> toScreen (juce::Rectangle<int> logical) const;
};

ScaledContentOnScreen scaledContentOnScreen (const juce::String& windowLine, const juce::String& qaWindow);

/** The brand's centre on the screen in the window of a first start (the built-in engine's console docked). */
juce::Point<int> mainBrandOnScreen (const juce::String& windowLine, const juce::String& qaWindow);

/** The share of pixels of a region within `tolerance` (sum of channel differences) of a colour. */
float shareNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance = 10);

/** The mean of the red, green and blue values of a region. */
float meanBrightness (const juce::Image& image, juce::Rectangle<int> area);

/** The smallest rectangle of a region that holds every near-grey pixel lighter than `level` in all three channels
    (the light text of the program's keys and boxes, not their dark or red fills nor a focused key's pink ring);
    empty when none is. */
juce::Rectangle<int> lightInkBounds (const juce::Image& image, juce::Rectangle<int> area, int level = 150);

/** How many near-grey pixels of a region are lighter than `level` in all three channels. */
int lightPixels (const juce::Image& image, juce::Rectangle<int> area, int level = 150);

/** A stage notice drawn whole in an area of the screen: its amber outline and its light text, both in sight. */
bool stageNoticeDrawn (const juce::Image& screen, juce::Rectangle<int> area);

/** The rail's mark of the entry whose page shows: its accent bar at the left edge of the entry's box (screen pixels). */
bool railEntryMarked (const juce::Image& screen, juce::Rectangle<int> entry);

/** The share of an area in the red of a lit header button. */
float litRedShare (const juce::Image& screen, juce::Rectangle<int> area);

/** Another program's window standing in front of the workstation: a plain window of one colour over the whole
    screen of the display named by DISPLAY, mapped on top of every other window, for as long as this object lives.
    It takes no part in a window manager's placement (it is override-redirect). */
class CoveringWindow
{
public:
    explicit CoveringWindow (juce::Colour colour);
    ~CoveringWindow();

    /** False when the display could not be reached. */
    bool isShown() const noexcept { return window != 0; }

private:
    void* display = nullptr;
    unsigned long window = 0;

    JUCE_DECLARE_NON_COPYABLE (CoveringWindow)
};

} // namespace belvarion::test
