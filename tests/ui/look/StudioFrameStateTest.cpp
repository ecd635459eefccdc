// The studio's frame state: the queue of composed frames, the inset's geometry and the composition painted into
// a picture, also on a thread of its own while the message thread paints the interface.

#include "ui/look/RoroVazuRozUder.h"
#include "ui/look/SolmeaLiveSkin.h"
#include "ui/look/StudioVisualState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using solmeastudio::VisualState;
using SolmeaLiveSkin::Face;

TEST (StudioFrameState, SubmitQueuesOnlyWhileArmedAndCountsWhatAFullQueueRefuses)
{
    VisualState state;
    juce::Image frame (juce::Image::ARGB, 16, 9, true);
    EXPECT_FALSE (state.submit (frame, 1.0));
    EXPECT_EQ (state.droppedFrames.load(), 0u) << "not armed: nothing counted";

    state.armed = true;

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (state.submit (frame, 10.0 + i));

    EXPECT_FALSE (state.submit (frame, 13.0));
    EXPECT_EQ (state.droppedFrames.load(), 1u);

    juce::Image taken;
    double time = 0.0;
    ASSERT_TRUE (state.takeFrame (taken, time));
    EXPECT_EQ (time, 10.0) << "oldest first";
    EXPECT_TRUE (state.submit (frame, 14.0));

    state.discardFrames();
    EXPECT_FALSE (state.takeFrame (taken, time));
}

TEST (StudioFrameState, TheInsetGeometryFollowsSizeAndCorner)
{
    struct Case
    {
        float faceSize;
        int corner;
        juce::Rectangle<float> inset, daw;
    };

    const Case cases[] = {
        { 0.10f, 1, { 1033.6f, 304.6f, 230.4f, 172.8f }, { 16.0f, 78.0f, 1001.6f, 626.0f } },   // below the least size
        { 0.50f, 1, { 777.6f, 208.6f, 486.4f, 364.8f }, { 16.0f, 78.0f, 745.6f, 626.0f } },     // above the largest
        { 0.25f, 1, { 944.0f, 271.0f, 320.0f, 240.0f }, { 16.0f, 78.0f, 912.0f, 626.0f } },
        { 0.25f, 0, { 16.0f, 271.0f, 320.0f, 240.0f }, { 352.0f, 78.0f, 912.0f, 626.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.faceSize);
        const auto layout = VisualState::layoutFor (true, true, c.faceSize, c.corner);
        ASSERT_TRUE (layout.hasInset);
        EXPECT_NEAR (layout.inset.getX(), c.inset.getX(), 0.01f);
        EXPECT_NEAR (layout.inset.getY(), c.inset.getY(), 0.01f);
        EXPECT_NEAR (layout.inset.getWidth(), c.inset.getWidth(), 0.01f);
        EXPECT_NEAR (layout.inset.getHeight(), c.inset.getHeight(), 0.01f);
        EXPECT_NEAR (layout.dawArea.getX(), c.daw.getX(), 0.01f);
        EXPECT_NEAR (layout.dawArea.getWidth(), c.daw.getWidth(), 0.01f);
    }

    // The camera on but no picture yet: no inset, the main window's picture spans the frame.
    const auto waiting = VisualState::layoutFor (true, false, 0.25f, 1);
    EXPECT_FALSE (waiting.hasInset);
    EXPECT_EQ (waiting.dawArea, juce::Rectangle<float> (16.0f, 78.0f, 1248.0f, 626.0f));
}

namespace
{
    juce::Image composedFrame (VisualState& state)
    {
        juce::Image frame (juce::Image::ARGB, 1280, 720, true, juce::SoftwareImageType());
        juce::Graphics g (frame);
        solmeastudio::paintComposition (g, state, {});
        return frame;
    }

    bool nearColour (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
               && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }
}

TEST (StudioFrameState, TheCompositionShowsTheWindowAndTheMirroredCamera)
{
    VisualState state;
    auto frame = composedFrame (state);
    EXPECT_TRUE (nearColour (frame.getPixelAt (40, 690), juce::Colour (0xff090b0f), 3)) << "the empty area of the main window";

    // A camera picture red on its left half and blue on its right, and a grey main window.
    juce::Image camera (juce::Image::ARGB, 400, 300, false, juce::SoftwareImageType());
    camera.clear ({ 0, 0, 200, 300 }, juce::Colours::red);
    camera.clear ({ 200, 0, 200, 300 }, juce::Colours::blue);
    state.setCameraImage (camera);
    juce::Image daw (juce::Image::ARGB, 1000, 600, false, juce::SoftwareImageType());
    daw.clear (daw.getBounds(), juce::Colour (0xff808080));
    state.setDawImage (daw);
    state.faceSize = 0.25f;
    state.cameraOn = true;

    struct Case { bool mirror; int corner; int insetX; juce::Colour leftSide; };
    const Case cases[] = {
        { true, 1, 944, juce::Colours::blue },
        { false, 1, 944, juce::Colours::red },
        { true, 0, 16, juce::Colours::blue },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.insetX);
        state.mirror = c.mirror;
        state.corner = c.corner;
        frame = composedFrame (state);
        EXPECT_TRUE (nearColour (frame.getPixelAt (c.insetX + 40, 390), c.leftSide, 8));
        EXPECT_TRUE (nearColour (frame.getPixelAt (c.insetX + 280, 390), c.leftSide == juce::Colours::red ? juce::Colours::blue : juce::Colours::red, 8));
        const int dawX = c.corner != 0 ? 400 : 800;
        EXPECT_TRUE (nearColour (frame.getPixelAt (dawX, 390), juce::Colour (0xff808080), 3)) << "the main window's picture";
    }

    // Performance mode without a camera: the stage's accent rule and the keyboard bed.
    state.performanceMode = true;
    state.cameraOn = false;
    frame = composedFrame (state);
    EXPECT_TRUE (nearColour (frame.getPixelAt (80, 478), juce::Colour (0xffed5172), 6));
    EXPECT_TRUE (nearColour (frame.getPixelAt (38, 620), juce::Colour (0xff080a0e), 3));
}

TEST (StudioFrameState, TheChordPanelPicksItsFontByTheNameLength)
{
    // A 15-character name is drawn larger than a 16-character one: compare the height of the lit rows.
    auto litRows = [] (const juce::String& name)
    {
        juce::Image frame (juce::Image::ARGB, 1280, 720, true, juce::SoftwareImageType());
        juce::Graphics g (frame);
        ChordDetect::Result result;
        result.kind = 3;
        result.name = name;
        solmeastudio::paintPerformanceNotes (g, result, false);
        int top = -1, bottom = -1;

        for (int y = 500; y < 542; ++y)
            for (int x = 43; x < 300; ++x)
                if (frame.getPixelAt (x, y).getAlpha() > 128)
                {
                    top = top < 0 ? y : top;
                    bottom = y;
                    break;
                }

        return bottom - top;
    };

    EXPECT_GT (litRows ("ABCDEFGHIJKLMNO"), litRows ("ABCDEFGHIJKLMNOP"));
}

namespace
{
    /** The program's look as the default one, noting whether a thread other than the message thread asked it for
        a typeface. */
    struct WatchedLook : RoroVazuRozUder
    {
        std::atomic<bool> askedOffMessageThread { false };

        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
        {
            if (! juce::MessageManager::existsAndIsCurrentThread())
                askedOffMessageThread = true;

            return RoroVazuRozUder::getTypefaceForFont (font);
        }
    };

    struct TextBox
    {
        const char* text;
        juce::Rectangle<int> area;   // in the 1280 x 720 design space
    };

    /** A studio frame the render thread paints and the boxes its texts are drawn in. */
    struct FrameCase
    {
        const char* what;
        bool performance;
        int kind;   // of the chord caption, performance mode only
        bool sustain;
        std::vector<TextBox> texts;
    };

    /** The frame at 1920 x 1080, as the render thread paints it for that output: the design space scaled by 1.5. */
    juce::Image studioFrame (VisualState& state, const FrameCase& c)
    {
        juce::Image frame (juce::Image::ARGB, 1920, 1080, true, juce::SoftwareImageType());
        juce::Graphics g (frame);
        g.addTransform (juce::AffineTransform::scale (1.5f));
        solmeastudio::paintComposition (g, state, {});

        if (c.performance)
        {
            ChordDetect::Result caption;
            caption.kind = c.kind;

            if (c.kind == 3)
            {
                caption.name = "Cmaj7";
                caption.notes = "C  E  G  B";
            }

            solmeastudio::paintPerformanceNotes (g, caption, c.sustain);
        }

        return frame;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);

        for (int y = 0; y < pa.height; ++y)
            if (std::memcmp (pa.getLinePointer (y), pb.getLinePointer (y), (size_t) (pa.width * pa.pixelStride)) != 0)
                return false;

        return true;
    }

    /** Pixels of the frame in the box (design space) lit like the studio's texts: every one of them is drawn in a
        light colour over a dark ground. */
    int inkIn (const juce::Image& frame, juce::Rectangle<int> box)
    {
        const auto area = (box.toFloat() * 1.5f).getSmallestIntegerContainer();
        int lit = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = frame.getPixelAt (x, y);
                if (std::max ({ p.getRed(), p.getGreen(), p.getBlue() }) >= 0x90)
                    ++lit;
            }

        return lit;
    }
}

TEST (StudioFrameState, TheRenderThreadDrawsTheFrameTextsAlongsideTheInterface)
{
    // The program's look is the default one, as in the program. The framework keeps the typefaces it resolved by
    // family name in a small cache; it starts empty here, as it is again for any family the interface has not
    // drawn lately: the render thread's first text would be the first to ask for the family.
    WatchedLook look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    juce::Typeface::clearTypefaceCache();

    const FrameCase cases[] = {
        { "composition without the main window's picture", false, 0, false,
          { { "BELVARION", { 72, 25, 240, 23 } }, { "LIVE CAM", { 1178, 23, 86, 26 } },
            { "Sua DAW aparece aqui", { 440, 378, 400, 26 } } } },
        { "performance, waiting for notes", true, 0, false,
          { { "Seu palco, seus timbres", { 0, 266, 1280, 38 } }, { "Ligue a webcam", { 0, 309, 1280, 28 } },
            { "BELVARION", { 1110, 37, 132, 30 } }, { "BELVARION KEYS", { 44, 485, 452, 16 } },
            { "Toque para come\xc3\xa7" "ar", { 43, 500, 458, 42 } }, { "NOTAS AO VIVO", { 542, 486, 500, 16 } },
            { "Seu teclado. Seu som.", { 542, 505, 560, 29 } }, { "88 TECLAS", { 1123, 501, 112, 28 } } } },
        { "performance, a chord held with the pedal", true, 3, true,
          { { "ACORDE AO VIVO", { 44, 485, 452, 16 } }, { "Cmaj7", { 43, 500, 458, 42 } },
            { "NOTAS DO ACORDE", { 542, 486, 500, 16 } }, { "C E G B", { 542, 505, 560, 29 } },
            { "SUSTAIN", { 1123, 501, 112, 28 } } } },
    };

    constexpr int numCases = (int) std::size (cases);
    std::vector<std::unique_ptr<VisualState>> states;

    for (const auto& c : cases)
    {
        states.push_back (std::make_unique<VisualState>());
        states.back()->performanceMode = c.performance;
    }

    // The render thread paints every frame a few times over; the interface paints its texts, in the same faces,
    // from the render thread's first frame until its last.
    constexpr int rounds = 3;
    std::vector<juce::Image> rendered ((size_t) numCases);
    std::atomic<bool> firstFrameDone { false }, allDone { false };

    std::thread renderThread ([&]
    {
        for (int round = 0; round < rounds; ++round)
            for (int i = 0; i < numCases; ++i)
            {
                rendered[(size_t) i] = studioFrame (*states[(size_t) i], cases[i]);
                firstFrameDone = true;
            }

        allDone = true;
    });

    while (! firstFrameDone.load())
        std::this_thread::yield();

    const juce::String interfaceTexts[] = { "BELVARION", "Sua DAW aparece aqui", "Seu palco, seus timbres",
                                            "ACORDE AO VIVO", "Cmaj7", "SUSTAIN", "88 TECLAS",
                                            juce::String::fromUTF8 ("Toque para come\xc3\xa7" "ar") };
    juce::Image panel (juce::Image::ARGB, 400, 60, true, juce::SoftwareImageType());

    while (! allDone.load())
        for (const auto& text : interfaceTexts)
            for (const auto& font : { juce::Font (14.0f), juce::Font (18.0f, juce::Font::bold),
                                      SolmeaLiveSkin::font (Face::barlowRegular, 16.0f, 0.0f),
                                      SolmeaLiveSkin::font (Face::barlowBold, 12.0f, 0.0f) })
            {
                juce::Graphics g (panel);
                g.fillAll (juce::Colours::black);
                g.addTransform (juce::AffineTransform::scale (1.25f));
                g.setColour (juce::Colours::white);
                g.setFont (font);
                g.drawText (text, 0, 0, 320, 48, juce::Justification::centredLeft, true);
            }

    renderThread.join();

    EXPECT_FALSE (look.askedOffMessageThread.load()) << "the render thread resolved a font through the default look";

    for (int i = 0; i < numCases; ++i)
    {
        SCOPED_TRACE (cases[i].what);
        const auto& frame = rendered[(size_t) i];

        for (const auto& box : cases[i].texts)
            EXPECT_GE (inkIn (frame, box.area), 12) << box.text;

        EXPECT_TRUE (samePixels (frame, studioFrame (*states[(size_t) i], cases[i])))
            << "the frame painted beside the interface differs from the one painted alone";
    }

    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
