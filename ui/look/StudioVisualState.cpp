/*
 * Stores the latest camera and main-window pictures, passes finished frames from the render thread
 * to the recorder, and paints the frame itself in a 1280 x 720 design space. Pictures enter
 * through the setters, are copied out by reference when a paint begins, and are placed by
 * layoutFor. submit and takeFrame work the two ends of one FIFO, so each end must stay with a
 * single thread at a time. paintComposition either paints the inset layout or hands over to
 * paintPerformance, whose lower panel is the ground paintPerformanceNotes writes on. Clips and
 * transforms are undone by saved graphics states, so a helper that changes them relies on its
 * caller's scope.
 */
#include "ui/look/StudioVisualState.h"

#include "ui/look/SolmeaLiveSkin.h"

#include <algorithm>

namespace solmeastudio
{

void VisualState::setCameraImage (const juce::Image& image)
{
    {
        // The inner block ends the lock right after the assignment, so a painter copying the
        // picture waits for a change of reference, not for a copy of pixels.
        const juce::ScopedLock lock (cameraLock);
        cameraImage = image;
    }

    // Counted after the picture is stored: a reader that sees the new count and then copies the
    // picture gets this one or a newer one. Counting first could pair the new count with the
    // previous picture.
    cameraFrames.fetch_add (1);
}

void VisualState::setDawImage (const juce::Image& image)
{
    {
        // A lock of its own, so storing a snapshot does not hold up the camera's delivery.
        const juce::ScopedLock lock (dawLock);
        dawImage = image;
    }

    dawFrames.fetch_add (1);
}

juce::Image VisualState::copyCameraImage() const
{
    // The returned handle keeps its pixels alive even when a setter replaces the picture
    // meanwhile. Before the first picture is stored the result is an invalid image, which the
    // painters test for.
    const juce::ScopedLock lock (cameraLock);
    return cameraImage;
}

juce::Image VisualState::copyDawImage() const
{
    const juce::ScopedLock lock (dawLock);
    return dawImage;
}

// The queue takes a reference, not a copy of the pixels, so the caller must not draw into the same
// image again while the reader may still be using it.
bool VisualState::submit (const juce::Image& frame, double timeMs)
{
    // Tested before the queue is touched, so a frame refused here does not raise droppedFrames.
    if (! armed.load())
        return false;

    // The scope object commits the slot when it is destroyed on return, so the image and its time
    // are both in place before the reader can see them. AbstractFifo keeps one slot free to tell
    // full from empty, which is why four slots hold three frames.
    const auto scope = fifo.write (1);

    // For a request of one slot the first block is either 1 or 0 long, so the second block needs
    // no handling. At 0 the scope commits nothing.
    if (scope.blockSize1 < 1)
    {
        droppedFrames.fetch_add (1);
        return false;
    }

    frames[(size_t) scope.startIndex1] = frame;
    frameTimes[(size_t) scope.startIndex1] = timeMs;
    return true;
}

bool VisualState::takeFrame (juce::Image& frame, double& timeMs)
{
    // The slot goes back to the writer when this scope ends, after it has been emptied below. On
    // an empty queue the caller's frame and timeMs stay as they were.
    const auto scope = fifo.read (1);

    if (scope.blockSize1 < 1)
        return false;

    // The slot gives up its reference, so the pixels go as soon as the reader is done with them.
    frame = std::move (frames[(size_t) scope.startIndex1]);
    // Emptied explicitly, so the slot does not depend on what the move leaves behind, which may be
    // the image the caller passed in.
    frames[(size_t) scope.startIndex1] = {};
    timeMs = frameTimes[(size_t) scope.startIndex1];
    return true;
}

// Pops frame by frame instead of resetting the FIFO: this uses the reader's end only, so the
// render thread may submit meanwhile, and each slot also lets go of its picture.
void VisualState::discardFrames()
{
    juce::Image frame;
    double time = 0.0;

    while (takeFrame (frame, time))
        frame = {};
}

VisualState::Layout VisualState::layoutFor (bool cameraOn, bool cameraValid, float faceSize, int corner) noexcept
{
    Layout layout;

    // The default Layout stands when either condition fails: no inset, and the main window's
    // picture takes the full width of 1248.
    if (! (cameraOn && cameraValid))
        return layout;

    // The limits keep the inset between 230.4 and 486.4 wide, whatever the setting holds. At 0.18
    // it is 230.4 by 172.8, centred in the band from 78 to 704, so its top is at 304.6.
    const float w = 1280.0f * juce::jlimit (0.18f, 0.38f, faceSize);
    const float h = 0.75f * w;
    const float x = corner != 0 ? 1280.0f - w - 16.0f : 16.0f;
    const float y = 78.0f + (626.0f - h) / 2.0f;

    layout.hasInset = true;
    layout.inset = { x, y, w, h };
    // Both cases leave 16 units at the edges and between the pictures. With an inset 230.4 wide at
    // the right, this area ends at 1017.6 and the inset starts at 1033.6; at the left, this area
    // runs from 262.4 to 1264.
    layout.dawArea = corner != 0 ? juce::Rectangle<float> (16.0f, 78.0f, 1232.0f - w, 626.0f)
                                 : juce::Rectangle<float> (32.0f + w, 78.0f, 1232.0f - w, 626.0f);
    return layout;
}

//==============================================================================
namespace
{
    /** Barlow, bold or regular, as the default look gives the default family; but the face itself, not the family
        name: the render thread then never resolves a name through the framework's shared typeface cache (whose
        usage counters are written under its shared lock) nor asks the message thread's default look. */
    juce::Font studioFont (float height, bool bold)
    {
        // The height is used as given, without the factor 1.2 that SolmeaLiveSkin::font applies,
        // so the same number gives a smaller text here.
        if (auto face = SolmeaLiveSkin::typefaceFor (bold ? SolmeaLiveSkin::Face::barlowBold
                                                          : SolmeaLiveSkin::Face::barlowRegular))
            return juce::Font (face).withHeight (height);

        // Reached only when the embedded face could not be created; text is then still drawn, in
        // the framework's default family.
        return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
    }

    void drawLogoInCircle (juce::Graphics& g, const juce::Image& logo, juce::Rectangle<float> circle)
    {
        if (! logo.isValid())
            return;

        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addEllipse (circle);
        g.reduceClipRegion (clip);
        g.drawImage (logo, circle, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
    }

    // Scales the image until it covers the area and lets the excess run over the edges, so the
    // caller must clip first. It also leaves the mirror transform in place, so the caller must
    // hold a saved state. A 16:9 camera over the 1280 x 508 stage becomes 1280 x 720 and loses 106
    // units at the top and at the bottom.
    void drawCovering (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> area, bool mirrored,
                       float mirrorAxisX)
    {
        // Maps x to 2 * mirrorAxisX - x, so the axis must be the area's centre for the area to
        // land on itself: with axis 640, x 100 goes to 1180.
        if (mirrored)
            g.addTransform (juce::AffineTransform::scale (-1.0f, 1.0f, mirrorAxisX, 0.0f));

        g.drawImage (image, area, juce::RectanglePlacement::centred | juce::RectanglePlacement::fillDestination);
    }

    void horizontalRule (juce::Graphics& g, float y, float x1, float x2, juce::Colour colour)
    {
        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (x1, y, x2 - x1, 1.0f));
    }
}

void paintComposition (juce::Graphics& g, VisualState& state, const juce::Image& logo)
{
    if (state.performanceMode.load())
    {
        paintPerformance (g, state, logo);
        return;
    }

    // Copied once, so the layout decision and the drawing below use the same camera picture even
    // if a new one arrives during the paint.
    const auto daw = state.copyDawImage();
    const auto camera = state.copyCameraImage();
    const auto layout = VisualState::layoutFor (state.cameraOn.load(), camera.isValid(), state.faceSize.load(),
                                                state.corner.load());

    g.fillAll (juce::Colour (0xff0e1014));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff25171f), 0.0f, 0.0f,
                                             juce::Colour (0xff111319), 600.0f, 500.0f, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, 1280.0f, 720.0f));

    drawLogoInCircle (g, logo, { 20.0f, 17.0f, 40.0f, 40.0f });

    g.setColour (juce::Colour (0xffeeeef2));
    g.setFont (studioFont (18.0f, true));
    g.drawText ("BELVARION", juce::Rectangle<float> (72.0f, 25.0f, 240.0f, 23.0f), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xffdd526f));
    cameraFrameIcon (g, { 1147.0f, 27.0f, 19.0f, 18.0f });
    g.setFont (studioFont (11.0f, true));
    g.drawText ("LIVE CAM", juce::Rectangle<float> (1178.0f, 23.0f, 86.0f, 26.0f), juce::Justification::centredLeft, true);

    horizontalRule (g, 66.0f, 16.0f, 1264.0f, juce::Colour (0xff2d2a32));
    horizontalRule (g, 66.0f, 16.0f, 68.0f, juce::Colour (0xffe8496a));

    // Besides filling the panel, this opaque colour gives the full opacity that drawImage takes
    // from the current fill when the picture is drawn.
    g.setColour (juce::Colour (0xff090b0f));
    g.fillRoundedRectangle (layout.dawArea, 10.0f);

    if (daw.isValid())
    {
        // Centred without fillDestination, so the whole window stays visible and any spare space
        // shows the dark panel. The 2 units keep a rim of it around the picture.
        g.drawImage (daw, layout.dawArea.reduced (2.0f), juce::RectanglePlacement::centred);
    }
    else
    {
        g.setColour (juce::Colour (0xffb9b7c2));
        g.setFont (studioFont (19.0f, false));
        g.drawText ("Sua DAW aparece aqui", layout.dawArea, juce::Justification::centred, true);
    }

    if (layout.hasInset)
    {
        const auto r = layout.inset;
        g.setColour (juce::Colour (0x80000000));
        // The shadow reaches 5 units past each side, 2 above and 8 below, so it appears to fall
        // downwards.
        g.fillRoundedRectangle ({ r.getX() - 5.0f, r.getY() - 2.0f, r.getWidth() + 10.0f, r.getHeight() + 10.0f }, 16.0f);
        // Opaque again after the half-transparent shadow; the camera picture below would otherwise
        // be drawn with the shadow's opacity.
        g.setColour (juce::Colour (0xff5b3747));
        g.drawRoundedRectangle (r.expanded (1.5f), 13.0f, 1.5f);

        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (r, 12.0f);
        g.reduceClipRegion (clip);
        drawCovering (g, camera, r, state.mirror.load(), r.getCentreX());
    }
}

void paintPerformance (juce::Graphics& g, VisualState& state, const juce::Image& logo)
{
    g.fillAll (juce::Colour (0xff101116));
    const auto camera = state.copyCameraImage();
    // Reaches 30 units below the panel's top edge at 478. The panel is painted later and is
    // opaque, so it covers that overlap and no gap can show.
    const juce::Rectangle<float> stage (0.0f, 0.0f, 1280.0f, 508.0f);

    if (state.cameraOn.load() && camera.isValid())
    {
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (stage.toNearestInt());
        drawCovering (g, camera, stage, state.mirror.load(), 640.0f);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff30212c), 120.0f, 0.0f,
                                                 juce::Colour (0xff12161e), 1000.0f, 500.0f, false));
        g.fillRect (stage);
        g.setColour (juce::Colour (0xffb4a3af));
        cameraFrameIcon (g, { 611.0f, 189.0f, 58.0f, 48.0f });
        g.setColour (juce::Colour (0xfff1edf2));
        g.setFont (studioFont (25.0f, true));
        g.drawText ("Seu palco, seus timbres", juce::Rectangle<float> (0.0f, 266.0f, 1280.0f, 38.0f), juce::Justification::centred, true);
        g.setColour (juce::Colour (0xffa7a3ae));
        g.setFont (studioFont (16.0f, false));
        g.drawText ("Ligue a webcam para aparecer no v" + juce::String::fromUTF8 ("\xc3\xad") + "deo",
                    juce::Rectangle<float> (0.0f, 309.0f, 1280.0f, 28.0f), juce::Justification::centred, true);
    }

    g.setColour (juce::Colour (0x9a101116));
    g.fillRoundedRectangle ({ 1050.0f, 24.0f, 206.0f, 58.0f }, 29.0f);

    {
        juce::Graphics::ScopedSaveState saved (g);
        // drawImage uses the current fill's opacity, which the translucent badge has just lowered,
        // so it is set anew for the logo. The saved state keeps it from the drawing that follows.
        g.setOpacity (0.92f);
        drawLogoInCircle (g, logo, { 1060.0f, 33.0f, 40.0f, 40.0f });
    }

    g.setColour (juce::Colour (0xf0f5f1f4));
    g.setFont (studioFont (15.0f, true));
    g.drawText ("BELVARION", juce::Rectangle<float> (1110.0f, 37.0f, 132.0f, 30.0f), juce::Justification::centredLeft, true);

    // Fades the stage from clear at 399 to opaque at 478, so it must come after the camera and
    // before the rules.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x00101116), 0.0f, 399.0f,
                                             juce::Colour (0xff111117), 0.0f, 478.0f, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 399.0f, 1280.0f, 79.0f));
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff221923), 0.0f, 478.0f,
                                             juce::Colour (0xff101116), 0.0f, 720.0f, false));
    g.fillRect (juce::Rectangle<float> (0.0f, 478.0f, 1280.0f, 242.0f));

    horizontalRule (g, 478.0f, 42.0f, 1238.0f, juce::Colour (0xff49313f));
    horizontalRule (g, 478.0f, 42.0f, 112.0f, juce::Colour (0xffed5172));
    g.setColour (juce::Colour (0xff49313f).withMultipliedAlpha (0.7f));
    g.fillRect (juce::Rectangle<float> (518.0f, 494.0f, 1.0f, 37.0f));

    const juce::Rectangle<float> bed (36.0f, 546.0f, 1208.0f, 164.0f);
    g.setColour (juce::Colour (0xff080a0e));
    g.fillRoundedRectangle (bed, 9.0f);
    g.setColour (juce::Colour (0xff443340));
    g.drawRoundedRectangle (bed, 9.0f, 1.0f);
    // A faint highlight just inside the bed's top edge, 10 units short of each end to stay out of
    // the corners of radius 9.
    horizontalRule (g, 547.0f, 46.0f, 1234.0f, juce::Colours::white.withAlpha (0.045f));
}

// Clears nothing behind its text, so it has to be drawn on a freshly painted panel, or old text
// would show through. Its rows end at 542, above the keyboard bed at 546.
void paintPerformanceNotes (juce::Graphics& g, const ChordDetect::Result& result, bool sustain)
{
    const int kind = result.kind;

    const char* heading = kind == 3 ? "ACORDE AO VIVO" : kind == 1 ? "NOTA" : kind == 2 ? "INTERVALO" : "BELVARION KEYS";
    g.setColour (juce::Colour (0xffbba4b4));
    g.setFont (studioFont (10.0f, true));
    g.drawText (heading, juce::Rectangle<float> (44.0f, 485.0f, 452.0f, 16.0f), juce::Justification::centredLeft, true);

    // The literal is split because the letter a is a hex digit: written in one piece, it would be
    // read as part of the \xa7 escape.
    const juce::String name = kind == 0 ? juce::String::fromUTF8 ("Toque para come\xc3\xa7" "ar") : result.name;
    // Names of 16 characters or more start at the smaller height; drawFittedText can then still
    // squeeze them to 65 percent of their width.
    const float nameHeight = kind == 0 ? 26.0f : (result.name.length() < 16 ? 34.0f : 28.0f);
    g.setColour (juce::Colour (kind == 0 ? 0xffc1b7c4 : 0xfff8eff5));
    g.setFont (studioFont (nameHeight, true));
    g.drawFittedText (name, juce::Rectangle<int> (43, 500, 458, 42), juce::Justification::centredLeft, 1, 0.65f);

    juce::String notesLabel;

    switch (kind)
    {
        case 0: notesLabel = "NOTAS AO VIVO"; break;
        case 2: notesLabel = result.label.toUpperCase(); break;
        case 3: notesLabel = "NOTAS DO ACORDE"; break;
        default: notesLabel = "NOTAS TOCADAS"; break;
    }

    g.setColour (juce::Colour (0xffa797a8));
    g.setFont (studioFont (10.0f, true));
    g.drawText (notesLabel, juce::Rectangle<float> (542.0f, 486.0f, 500.0f, 16.0f), juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (kind == 0 ? 0xffa698a9 : 0xfff2afc4));
    g.setFont (studioFont (16.0f, true));
    g.drawFittedText (kind == 0 ? juce::String ("Seu teclado. Seu som. Sua identidade.") : result.notes,
                      juce::Rectangle<int> (542, 505, 560, 29), juce::Justification::centredLeft, 1, 0.68f);

    const juce::Rectangle<float> pill (1123.0f, 501.0f, 112.0f, 28.0f);
    g.setColour (juce::Colour (sustain ? 0xff4b263c : 0xff25212b));
    g.fillRoundedRectangle (pill, 14.0f);
    g.setColour (juce::Colour (sustain ? 0xfff595b3 : 0xffa99dae));
    g.setFont (studioFont (10.0f, true));
    g.drawText (sustain ? "SUSTAIN" : "88 TECLAS", pill, juce::Justification::centred, true);
}

void cameraIcon (juce::Graphics& g, juce::Rectangle<float> a)
{
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    // The margins are fixed units, so the sizes are held at zero or more for areas too small to
    // contain them.
    g.drawRoundedRectangle ({ x + 0.8f, y + 2.5f, std::max (0.0f, 0.72f * w - 1.6f), std::max (0.0f, h - 5.0f) }, 2.5f, 1.4f);

    juce::Path lens;
    lens.startNewSubPath (x + w, y + 3.0f);
    lens.lineTo (x + 0.72f * w, y + h / 2.0f - 2.0f);
    lens.lineTo (x + 0.72f * w, y + h / 2.0f + 2.0f);
    lens.lineTo (x + w, y + h - 3.0f);
    lens.closeSubPath();
    g.strokePath (lens, juce::PathStrokeType (1.4f));
}

void cameraFrameIcon (juce::Graphics& g, juce::Rectangle<float> a)
{
    const float x = a.getX(), y = a.getY(), w = a.getWidth(), h = a.getHeight();
    // The margins scale with the height: in an area of 58 x 48 the body is 40.76 wide and 32.64
    // high. The line width stays at 1.2 at any size.
    g.drawRoundedRectangle ({ x + 0.5f, y + 0.16f * h, std::max (0.0f, 0.72f * w - 1.0f), std::max (0.0f, h - 0.32f * h) },
                            0.12f * h, 1.2f);

    juce::Path lens;
    lens.startNewSubPath (x + w, y + 0.18f * h);
    lens.lineTo (x + 0.72f * w, y + h / 2.0f - 0.12f * h);
    lens.lineTo (x + 0.72f * w, y + h / 2.0f + 0.12f * h);
    lens.lineTo (x + w, y + h - 0.18f * h);
    lens.closeSubPath();
    g.strokePath (lens, juce::PathStrokeType (1.2f));
}

} // namespace solmeastudio
