// The studio's frame state: the queue of composed frames, the inset's geometry and the composition painted into
// a picture.

#include "ui/look/StudioVisualState.h"

#include <gtest/gtest.h>

using solmeastudio::VisualState;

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
