#include "ui/look/StudioVisualState.h"

namespace solmeastudio
{

void VisualState::setCameraPicture (const juce::Image& picture)
{
    const std::lock_guard<std::mutex> lock (pictureLock);
    cameraPicture = picture;
}

void VisualState::setScreenPicture (const juce::Image& picture)
{
    const std::lock_guard<std::mutex> lock (pictureLock);
    screenPicture = picture;
}

juce::Image VisualState::latestCameraPicture() const
{
    const std::lock_guard<std::mutex> lock (pictureLock);
    return cameraPicture;
}

juce::Image VisualState::latestScreenPicture() const
{
    const std::lock_guard<std::mutex> lock (pictureLock);
    return screenPicture;
}

bool VisualState::submit (const juce::Image& frame, double timeMs)
{
    if (! recorderArmed.load())
        return false;

    const std::lock_guard<std::mutex> lock (queueLock);

    if (queued == queueCapacity)
    {
        dropped.fetch_add (1);
        return false;
    }

    const int slot = (head + queued) % queueCapacity;
    frames[(size_t) slot] = frame;
    frameTimes[(size_t) slot] = timeMs;
    ++queued;
    return true;
}

bool VisualState::takeFrame (juce::Image& frame, double& timeMs)
{
    const std::lock_guard<std::mutex> lock (queueLock);

    if (queued == 0)
        return false;

    frame = std::move (frames[(size_t) head]);
    frames[(size_t) head] = {};
    timeMs = frameTimes[(size_t) head];
    head = (head + 1) % queueCapacity;
    --queued;
    return true;
}

void paintComposition (juce::Graphics&, const VisualState&, const juce::Image&) {}

void paintPerformanceNotes (juce::Graphics&, const ChordDetect::Result&, bool) {}

} // namespace solmeastudio
