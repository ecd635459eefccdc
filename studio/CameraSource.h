#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <functional>
#include <memory>

namespace solmeastudio
{

/** A camera that delivers pictures on a thread of its own. Two kinds exist: the system's video capture devices
    (V4L2) and a synthetic test pattern, listed when the test camera is switched on (the environment variable
    "BELVARION_QA_TEST_CAMERA" or `setTestPatternListed`).

    Listening and stopping run on the message thread; `Listener::imageReceived` runs on the delivery thread. Once
    `removeListener` or the destructor has returned, no delivery is in progress and none follows, so a listener
    may be deleted right after. */
class CameraSource
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        /** The delivery thread. A new image for every picture. */
        virtual void imageReceived (const juce::Image& image) = 0;
    };

    virtual ~CameraSource();

    const juce::String& getName() const noexcept { return name; }

    void addListener (Listener* listener);
    /** Returns only after a delivery in progress has left the listener. */
    void removeListener (Listener* listener);

    /** The test pattern's name in the device list. */
    static juce::String testPatternName();
    /** Lists the test pattern among the devices (tests; the environment variable does the same). */
    static void setTestPatternListed (bool listed);

    /** Message thread. The names of the cameras present now, in a stable order. */
    static juce::StringArray getAvailableDevices();

    using OpenCallback = std::function<void (std::unique_ptr<CameraSource> camera, const juce::String& error)>;

    /** Message thread. Opens the named camera at a picture size within the limits and answers later on the
        message thread, with the camera or an error text. */
    static void openDeviceAsync (const juce::String& deviceName, int minWidth, int minHeight, int maxWidth,
                                 int maxHeight, bool highQuality, OpenCallback done);

    /** Opens the named camera at once (the same work as `openDeviceAsync`, on the calling thread). */
    static std::unique_ptr<CameraSource> open (const juce::String& deviceName, int maxWidth, int maxHeight,
                                               juce::String& error);

    /** A test pattern that delivers nothing while frozen (any thread). Only meaningful for the test camera. */
    std::atomic<bool> frozen { false };

protected:
    explicit CameraSource (juce::String deviceName);

    /** The delivery thread. Hands one picture to the listener, unless none listens. */
    void deliver (const juce::Image& image);

private:
    juce::String name;
    juce::CriticalSection listenerLock;
    Listener* listener = nullptr;

    JUCE_DECLARE_NON_COPYABLE (CameraSource)
};

} // namespace solmeastudio
