#pragma once

#include "ui/look/ChordDetect.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>

namespace solmeastudio
{

/** The meeting point of the recording studio's picture. The studio panel writes the user's picture settings and
    feeds camera frames and snapshots of the main window; the 3-D piano view composes every video frame from it on
    its OpenGL render thread and, while a recording runs, hands each finished frame back through `submit`; the
    recorder takes those frames. Shared by reference counting.

    The settings are atomics written on the message thread and read on the render thread (a frame may mix an old
    and a new value of different settings). The two pictures are guarded by their locks, held only to copy an
    image reference. The frame queue is a four-slot single-producer (render thread), single-consumer (recorder)
    FIFO: at most three frames wait, and a frame that finds it full is dropped and counted, never waited for. */
class VisualState
{
public:
    static constexpr int frameSlots = 4;

    VisualState() = default;

    /** Any thread. 1280 means 1280 x 720, any other value 1920 x 1080. */
    std::atomic<int> outputWidth { 1920 };

    juce::CriticalSection cameraLock;
    juce::Image cameraImage;                       // guarded by cameraLock; a new image for every frame
    std::atomic<uint64_t> cameraFrames { 0 };      // camera frames received; 0 again when the camera stops

    juce::CriticalSection dawLock;
    juce::Image dawImage;                          // guarded by dawLock; a new image for every snapshot
    std::atomic<uint64_t> dawFrames { 0 };         // snapshots of the main window taken

    std::atomic<bool> armed { false };             // frames are accepted by submit (the recorder sets it)
    std::atomic<bool> cameraOn { false };          // the camera picture belongs in the frame
    std::atomic<bool> performanceMode { false };   // the camera over the 3-D keyboard with the live chord panel
    std::atomic<int> corner { 1 };                 // 1: inset at the right, 0: at the left
    std::atomic<float> faceSize { 0.18f };         // inset width as a fraction of the frame width
    std::atomic<bool> mirror { true };             // the camera picture is flipped horizontally

    std::atomic<uint64_t> droppedFrames { 0 };     // frames refused because the queue was full

    /** Any thread (the camera's delivery thread). Stores the newest camera frame and counts it. */
    void setCameraImage (const juce::Image& image);
    /** Message thread. Stores the newest snapshot of the main window and counts it. */
    void setDawImage (const juce::Image& image);
    /** Any thread. Copies of the current pictures (they share the pixels). */
    juce::Image copyCameraImage() const;
    juce::Image copyDawImage() const;

    /** The render thread. Queues one composed frame with its millisecond-counter time while armed; false when
        not armed or when three frames already wait (then the frame is counted in `droppedFrames`). */
    bool submit (const juce::Image& frame, double timeMs);

    /** The reader (the recorder thread while recording). The oldest queued frame, or false when none waits. */
    bool takeFrame (juce::Image& frame, double& timeMs);

    /** The reader. Empties the frame queue. */
    void discardFrames();

    /** The frame size an output width selects. */
    static juce::Rectangle<int> frameSizeFor (int outputWidth) noexcept
    {
        const int w = outputWidth == 1280 ? 1280 : 1920;
        return { w, w * 9 / 16 };
    }

    /** Where the camera inset and the main window's picture go, in the 1280 x 720 design space. */
    struct Layout
    {
        bool hasInset = false;
        juce::Rectangle<float> inset;
        juce::Rectangle<float> dawArea { 16.0f, 78.0f, 1248.0f, 626.0f };
    };

    /** The composition's geometry for the settings given. `cameraValid` says whether a camera picture exists. */
    static Layout layoutFor (bool cameraOn, bool cameraValid, float faceSize, int corner) noexcept;

private:
    juce::AbstractFifo fifo { frameSlots };
    std::array<juce::Image, frameSlots> frames;
    std::array<double, frameSlots> frameTimes {};

    JUCE_DECLARE_NON_COPYABLE (VisualState)
};

/** Draws the whole studio frame into graphics scaled to the 1280 x 720 design space: the main window's picture
    with the camera as an inset, or, in performance mode, `paintPerformance`. Render thread. */
void paintComposition (juce::Graphics& g, VisualState& state, const juce::Image& logo);

/** The performance layout's background: the camera over the stage area, the badge, the fade, the rules and the
    keyboard bed the view draws its keys into. Render thread. */
void paintPerformance (juce::Graphics& g, VisualState& state, const juce::Image& logo);

/** The performance layout's live chord panel and the sustain pill. Render thread. */
void paintPerformanceNotes (juce::Graphics& g, const ChordDetect::Result& result, bool sustain);

/** The camera symbol drawn on the studio's camera button, in the current colour. */
void cameraIcon (juce::Graphics& g, juce::Rectangle<float> area);

/** The same symbol in proportions, as the frame painters draw it on the video. */
void cameraFrameIcon (juce::Graphics& g, juce::Rectangle<float> area);

} // namespace solmeastudio
