#pragma once

#include "ui/look/ChordDetect.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <mutex>

namespace solmeastudio
{

/** The recording studio's shared frame state: what the 3-D piano view renders for (output size, composition) and
    where it hands rendered frames (the recorder's queue). Shared by reference counting between the studio and the
    view. Every member is safe from any thread: the studio writes from the message thread and its picture sources,
    the view reads from its timer and its OpenGL render thread. */
class VisualState
{
public:
    static constexpr int queueCapacity = 4;

    /** Any thread. 1280 selects a 1280 x 720 frame, any other value 1920 x 1080. */
    std::atomic<int> outputWidth { 1920 };
    /** Any thread. The performance composition (keys, chord caption, sustain) is selected. */
    std::atomic<bool> performanceComposition { false };
    /** Any thread. The recorder takes frames. */
    std::atomic<bool> recorderArmed { false };

    /** Any thread. The latest camera and screen pictures; a new picture is a new image object. */
    void setCameraPicture (const juce::Image& picture);
    void setScreenPicture (const juce::Image& picture);
    juce::Image latestCameraPicture() const;
    juce::Image latestScreenPicture() const;

    /** Any thread (the view's render thread). Offers one frame with its time in milliseconds; accepted only while
        the recorder is armed. With the four-slot queue full the frame is dropped and counted. */
    bool submit (const juce::Image& frame, double timeMs);

    /** Any thread (the recorder). The oldest queued frame, or false when none waits. */
    bool takeFrame (juce::Image& frame, double& timeMs);

    /** Any thread. Frames dropped because the queue was full. */
    int droppedFrames() const noexcept { return dropped.load(); }

    /** The frame size an output width selects. */
    static juce::Rectangle<int> frameSizeFor (int outputWidth) noexcept
    {
        const int w = outputWidth == 1280 ? 1280 : 1920;
        return { w, w * 9 / 16 };
    }

private:
    mutable std::mutex pictureLock;
    juce::Image cameraPicture, screenPicture;

    std::mutex queueLock;
    std::array<juce::Image, queueCapacity> frames;
    std::array<double, queueCapacity> frameTimes {};
    int head = 0, queued = 0;
    std::atomic<int> dropped { 0 };
};

/** Paints the studio's frame composition (camera and screen pictures, logo, captions) into graphics laid out for a
    1280-wide frame. The recording studio supplies the composition; the frame keeps the view's background until
    then. Any thread that owns the graphics. */
void paintComposition (juce::Graphics& g, const VisualState& state, const juce::Image& logo);

/** Paints the live chord caption and the sustain indicator over the performance composition. Any thread that owns
    the graphics. */
void paintPerformanceNotes (juce::Graphics& g, const ChordDetect::Result& chord, bool sustainDown);

} // namespace solmeastudio
