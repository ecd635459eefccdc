/*
 * Copies the X11 root window into a JUCE image and answers questions about its pixels, so a test
 * can judge what the running program has drawn. A test takes an image from grabScreen() or, once
 * the picture has stopped changing, from settledScreen(), and works out where to look from the
 * window line's work area and the app's own layout functions. The resulting rectangle and image
 * then go to the measuring functions, which clip the rectangle to the image before counting
 * pixels. CoveringWindow stands apart: it keeps its own X connection and hides the whole screen
 * for as long as the object lives.
 */
#include "tests/app/ScreenGrab.h"
#include "tests/app/RealPointer.h"
#include "app/MainLayout.h"
#include "app/MainWindow.h"

#include <cstring>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace belvarion::test
{

namespace
{
    /** The 8-bit value of one colour channel under a mask. */
    juce::uint8 channel (unsigned long pixel, unsigned long mask)
    {
        // Without this return the search below would never find a set bit and would shift past the
        // width of the mask.
        if (mask == 0)
            return 0;

        int shift = 0;

        while (((mask >> shift) & 1) == 0)
            ++shift;

        // Scales the field to the full 0 to 255 range whatever its width: for mask 0xf800 the
        // shift is 11 and top is 31, so a field of 31 gives 255 and one of 16 gives 131.
        const auto value = (pixel & mask) >> shift;
        const auto top = mask >> shift;
        return (juce::uint8) (value * 255 / top);
    }

    // Sum of the three channel differences, from 0 to 765, with alpha ignored. A tolerance
    // compared with it is therefore shared by all channels and does not apply to each one
    // separately.
    int distance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    }
}

// Opens and closes its own connection on each call. The image is invalid when there is no display,
// or when the attributes or the pixels can't be read, so callers must allow for that.
juce::Image grabScreen()
{
    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
        return {};

    const auto root = DefaultRootWindow (display);
    XWindowAttributes attributes {};
    juce::Image image;

    if (XGetWindowAttributes (display, root, &attributes) != 0)
    {
        // Reading from the root window also picks up the visible windows above it, so this is the
        // screen as a user sees it.
        if (auto* x = XGetImage (display, root, 0, 0, (unsigned) attributes.width, (unsigned) attributes.height,
                                 AllPlanes, ZPixmap))
        {
            image = juce::Image (juce::Image::RGB, attributes.width, attributes.height, false);
            juce::Image::BitmapData out (image, juce::Image::BitmapData::writeOnly);
            // The common layout of a 24-bit screen (four bytes a pixel, red in the top byte) is copied a row at a
            // time; a grab then costs little beside the program a test watches on a busy machine.
            const bool plain = x->bits_per_pixel == 32 && x->byte_order == LSBFirst && x->red_mask == 0xff0000ul
                            && x->green_mask == 0xff00ul && x->blue_mask == 0xfful && out.pixelStride == 3;

            for (int y = 0; y < attributes.height; ++y)
            {
                if (plain)
                {
                    // Rows are found through bytes_per_line because X may pad them; width times
                    // four would drift on a padded image.
                    const auto* from = reinterpret_cast<const juce::uint8*> (x->data) + (size_t) y * (size_t) x->bytes_per_line;
                    auto* to = out.getLinePointer (y);

                    for (int px = 0; px < attributes.width; ++px, from += 4, to += 3)
                    {
                        // juce::PixelRGB keeps blue, green, red in memory order on this platform, as X does.
                        to[0] = from[0];
                        to[1] = from[1];
                        to[2] = from[2];
                    }

                    continue;
                }

                // Slower path for other depths, byte orders and masks: XGetPixel hides the storage
                // layout and channel() widens each field to 8 bits.
                for (int px = 0; px < attributes.width; ++px)
                {
                    const auto p = XGetPixel (x, px, y);
                    out.setPixelColour (px, y, juce::Colour (channel (p, x->red_mask), channel (p, x->green_mask),
                                                             channel (p, x->blue_mask)));
                }
            }

            XDestroyImage (x);
        }
    }

    XCloseDisplay (display);
    return image;
}

namespace
{
    // Invalid images never count as the same, even two of them, so failed grabs can't pass for a
    // settled screen. Size and format are compared first because the row comparison reads the same
    // number of bytes from both.
    bool sameScreen (const juce::Image& next, const juce::Image& screen)
    {
        bool same = next.isValid() && screen.isValid() && next.getBounds() == screen.getBounds()
                 && next.getFormat() == screen.getFormat();

        if (same)
        {
            const juce::Image::BitmapData a (next, juce::Image::BitmapData::readOnly);
            const juce::Image::BitmapData b (screen, juce::Image::BitmapData::readOnly);
            const auto rowBytes = (size_t) (a.width * a.pixelStride);

            // Every third row, as a change of a drawn control spans more than that.
            for (int y = 0; same && y < a.height; y += 3)
                same = std::memcmp (a.getLinePointer (y), b.getLinePointer (y), rowBytes) == 0;
        }

        return same;
    }

    // Clamps at zero, as the unsigned subtraction would wrap to a huge wait once the end has
    // passed.
    int msUntil (juce::uint32 end)
    {
        const auto now = juce::Time::getMillisecondCounter();
        return now < end ? (int) (end - now) : 0;
    }
}

// Returns as soon as two grabs in a row match, or the newest grab when time runs out, so a result
// does not prove that the screen settled. Even a timeout of zero costs one sleep and two grabs.
juce::Image settledScreen (int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    auto screen = grabScreen();

    for (;;)
    {
        juce::Thread::sleep (150);
        const auto next = grabScreen();
        const bool same = sameScreen (next, screen);
        // Each grab is compared with the one just before it, not with the first, so a screen that
        // changes and then rests still settles.
        screen = next;

        if (same || juce::Time::getMillisecondCounter() >= end)
            return screen;
    }
}

// Like the overload above, but paced by the program's answers in place of a fixed sleep. The first
// wait counts against the same deadline, and its result is not needed since the loop asks again
// before it trusts a match.
juce::Image settledScreen (ControlsOnScreen& workstation, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    workstation.waitUntilDrawn (timeoutMs);
    auto screen = grabScreen();

    for (;;)
    {
        // Only an answer tells that the program has drawn: a look after a question left unanswered tells nothing.
        const bool drawn = workstation.waitUntilDrawn (msUntil (end));
        const auto next = grabScreen();
        const bool same = drawn && sameScreen (next, screen);
        screen = next;

        if (same || juce::Time::getMillisecondCounter() >= end)
            return screen;
    }
}

// Needs a part such as "workArea=1920x1080" in the line; getIntValue() stops at the first
// non-digit, so text after the height does no harm. A missing or unreadable size gives an empty
// rectangle. The work area is taken to start at the screen's origin.
juce::Rectangle<int> mainContentOnScreen (const juce::String& windowLine, const juce::String& qaWindow)
{
    const auto area = windowLine.fromFirstOccurrenceOf ("workArea=", false, false).trim();
    const int aw = area.upToFirstOccurrenceOf ("x", false, false).getIntValue();
    const int ah = area.fromFirstOccurrenceOf ("x", false, false).getIntValue();

    if (aw <= 0 || ah <= 0)
        return {};

    const auto placement = computeMainWindowPlacement (juce::Rectangle<double> (0, 0, aw, ah), {}, qaWindow);
    const auto client = placement.client;
    // Leaves out one pixel at the left, right and bottom and 31 at the top, so the height loses 31
    // + 1 = 32. A 1000x700 client at 0,0 gives 1,31 with size 998x668.
    return { client.getX() + 1, client.getY() + 31, client.getWidth() - 2, client.getHeight() - 32 };
}

juce::Rectangle<int> ScaledContentOnScreen::toScreen (juce::Rectangle<int> logical) const
{
    // Scale first, then move, because the content's position is already in screen pixels. With
    // scale 1.5 and content at 1,31, a logical 10,20 100x40 becomes 16,61 150x60.
    return (logical.toDouble() * scale).toNearestInt() + content.getPosition();
}

ScaledContentOnScreen scaledContentOnScreen (const juce::String& windowLine, const juce::String& qaWindow)
{
    ScaledContentOnScreen on;
    on.content = mainContentOnScreen (windowLine, qaWindow);
    const auto scaled = computeScaledLayout (on.content.getWidth(), on.content.getHeight());
    on.logicalWidth = scaled.logicalWidth;
    on.logicalHeight = scaled.logicalHeight;
    on.scale = scaled.scale;
    return on;
}

// The point holds only while the program shows the state set in the layout input below; another
// state may move the brand area.
juce::Point<int> mainBrandOnScreen (const juce::String& windowLine, const juce::String& qaWindow)
{
    const auto on = scaledContentOnScreen (windowLine, qaWindow);

    belvarion::mainlayout::LayoutInput in;
    in.width = on.logicalWidth;
    in.height = on.logicalHeight;
    in.onlyInstrument = true;
    in.editorDocked = true;
    in.dockedEditorIsLayerEngine = true;
    // Stays in doubles until after scaling, so the centre is rounded to a screen pixel once, at
    // the end.
    const auto brand = belvarion::mainlayout::computeMainLayout (in).brandArea.getCentre().toDouble() * on.scale;
    return on.content.getPosition() + brand.roundToInt();
}

// The share is taken of the part of the area that lies inside the image, not of the area asked
// for. An area wholly outside gives 0, which also avoids dividing by zero.
float shareNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    area = area.getIntersection (image.getBounds());
    int near = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            near += distance (image.getPixelAt (x, y), colour) <= tolerance ? 1 : 0;

    return area.isEmpty() ? 0.0f : (float) near / (float) (area.getWidth() * area.getHeight());
}

// Plain average of the three channels with equal weights, from 0 for black to 255 for white. An
// empty overlap also reads as 0, so it can't be told from black.
float meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    area = area.getIntersection (image.getBounds());
    double sum = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            sum += (c.getRed() + c.getGreen() + c.getBlue()) / 3.0;
        }

    return area.isEmpty() ? 0.0f : (float) (sum / (area.getWidth() * area.getHeight()));
}

namespace
{
    /** Lighter than `level` in every channel and near grey: the program's white and light grey text, not a red
        fill nor the pink ring of a focused button. */
    bool isLight (juce::Colour c, int level)
    {
        // The spread between highest and lowest channel tests for grey. At level 150, 200,200,200
        // passes with spread 0, while 255,90,110 fails both tests: its lowest channel is 90 and
        // its spread 165.
        const int lo = juce::jmin (c.getRed(), c.getGreen(), c.getBlue());
        const int hi = juce::jmax (c.getRed(), c.getGreen(), c.getBlue());
        return lo > level && hi - lo < 60;
    }
}

// Grows a box pixel by pixel, so one stray light pixel is enough to stretch it. With no light
// pixel the result is empty.
juce::Rectangle<int> lightInkBounds (const juce::Image& image, juce::Rectangle<int> area, int level)
{
    area = area.getIntersection (image.getBounds());
    juce::Rectangle<int> ink;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (isLight (image.getPixelAt (x, y), level))
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });

    return ink;
}

// An absolute count, so it grows with the size and scale of the text; compare it only between
// areas drawn at the same scale.
int lightPixels (const juce::Image& image, juce::Rectangle<int> area, int level)
{
    area = area.getIntersection (image.getBounds());
    int n = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += isLight (image.getPixelAt (x, y), level) ? 1 : 0;

    return n;
}

// Needs both colours, at least 40 pixels each, so amber alone or light text alone is not enough.
// No pixel can count twice, as amber needs blue below 110 and text needs it above 200.
bool stageNoticeDrawn (const juce::Image& screen, juce::Rectangle<int> area)
{
    area = area.getIntersection (screen.getBounds());
    int amber = 0, text = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = screen.getPixelAt (x, y);
            amber += c.getRed() > 150 && c.getGreen() > 100 && c.getGreen() < 210 && c.getBlue() < 110 ? 1 : 0;
            text += c.getRed() > 200 && c.getGreen() > 200 && c.getBlue() > 200 ? 1 : 0;
        }

    return amber >= 40 && text >= 40;
}

bool railEntryMarked (const juce::Image& screen, juce::Rectangle<int> entry)
{
    // A strip 2 wide and 8 high at the entry's left edge, centred vertically: an entry at y 100
    // with height 40 is probed from row 116 to 123. More than half of the 16 pixels, so at least
    // 9, must match.
    const auto bar = juce::Rectangle<int> (entry.getX(), entry.getCentreY() - 4, 2, 8);
    return shareNear (screen, bar, juce::Colour (0xffff5a6eu), 40) > 0.5f;
}

float litRedShare (const juce::Image& screen, juce::Rectangle<int> area)
{
    area = area.getIntersection (screen.getBounds());
    int red = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = screen.getPixelAt (x, y);
            // Ratios keep out white, grey and pink, and the floor of 120 keeps out dark red.
            // 200,60,90 counts since it exceeds both 180 and 180; the rail mark's 255,90,110 does
            // not, as 3 * 90 is 270.
            red += c.getRed() > 120 && c.getRed() > 3 * c.getGreen() && c.getRed() > 2 * c.getBlue() ? 1 : 0;
        }

    return area.isEmpty() ? 0.0f : (float) red / (float) (area.getWidth() * area.getHeight());
}

// When no display opens, the object covers nothing and the destructor has nothing to undo.
CoveringWindow::CoveringWindow (juce::Colour colour)
{
    auto* x = XOpenDisplay (nullptr);

    if (x == nullptr)
        return;

    const auto screen = DefaultScreen (x);
    XSetWindowAttributes attributes {};
    // Keeps the window manager from placing, framing or resizing the window, so it covers the
    // screen exactly.
    attributes.override_redirect = True;
    // Drops the alpha byte and keeps red, green and blue as the pixel value. The server paints
    // this background itself, so no event loop is needed.
    attributes.background_pixel = (unsigned long) (colour.getARGB() & 0xffffffu);

    const auto w = XCreateWindow (x, RootWindow (x, screen), 0, 0, (unsigned) DisplayWidth (x, screen),
                                  (unsigned) DisplayHeight (x, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised (x, w);
    // Waits until the server has handled the requests, so the window is mapped before a test goes
    // on to grab the screen.
    XSync (x, False);
    // The connection must stay open, since closing it would make the server destroy the window.
    display = x;
    window = w;
}

CoveringWindow::~CoveringWindow()
{
    if (display == nullptr)
        return;

    auto* x = static_cast<Display*> (display);
    XDestroyWindow (x, window);
    // Makes sure the window is gone from the server before the destructor returns.
    XSync (x, False);
    XCloseDisplay (x);
}

} // namespace belvarion::test
