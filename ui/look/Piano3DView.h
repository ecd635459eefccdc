#pragma once

#include "ui/look/ChordDetect.h"
#include "model/PianoVisualState.h"
#include "ui/look/StudioVisualState.h"

#include <juce_opengl/juce_opengl.h>

#include <array>
#include <atomic>
#include <memory>

/** The motion of the 88 keys of the 3-D piano: each key moves toward down while it is held, and a strike that was
    released before a frame saw it still dips the key for a short flash. Render thread only (owned by the view). */
struct PianoKeyAnimation
{
    static constexpr int numKeys = 88;
    static constexpr int firstNote = 21;
    static constexpr float flashSeconds = 0.055f;

    std::array<float, numKeys> keyDown {};
    std::array<float, numKeys> strikeFlash {};
    std::array<int32_t, numKeys> lastStrike {};
    bool needsFrame = false;

    /** Takes over the keys as they stand: held keys down, no flash for strikes that happened meanwhile. */
    void prime (const PianoVisualState& state) noexcept;

    /** One step of `dtSeconds` (clamped to 0.001..0.1). Sets `needsFrame` while any key still moves. */
    void update (const PianoVisualState& state, double dtSeconds) noexcept;
};

/** The recording studio's OpenGL surface. It renders the studio's video frame at a fixed resolution: the studio's
    composition and, with the performance composition selected, a strip of 88 lit 3-D keys with the live chord
    caption and the sustain state. It shows the frame in its own area and, while the studio records, hands every
    frame to the recorder. Frames are rendered on demand: the 30 Hz timer asks for one only when keys, caption,
    sustain or the studio's pictures changed, while keys still move, or while recording.

    The constructor, destructor and timer run on the message thread; `renderOpenGL`, `newOpenGLContextCreated` and
    `openGLContextClosing` on the framework's OpenGL thread. Both read the key-state model without locks. */
class Piano3DView : public juce::Component,
                    public juce::OpenGLRenderer,
                    public juce::Timer
{
public:
    Piano3DView (std::shared_ptr<PianoVisualState> keyState, std::shared_ptr<solmeastudio::VisualState> studioState);
    ~Piano3DView() override;

    static juce::String idleTitle();
    static juce::String fallbackText();
    /** The key strip's size in a frame `frameWidth` wide (1196 x 154 at 1280). */
    static juce::Rectangle<int> keyLayerSizeFor (int frameWidth) noexcept;
    /** The chord caption's title for a result. */
    static juce::String titleFor (const ChordDetect::Result& result);

    /** Message thread. The caption the render thread draws. */
    ChordDetect::Result currentCaption() const;
    /** Message thread. Whether the display the windows open on gives the view's pixel format an OpenGL surface:
        without one the view never attaches its context and paints its fallback text. */
    static bool displayOffersOpenGL();
    /** Any thread. The GPU turned out unusable; the view paints its fallback text. */
    bool hasFailed() const noexcept { return glFailed.load(); }

    /** Message thread. Renders a new frame at once, so a change of the studio's settings shows without waiting. */
    void requestFrame() { glContext.triggerRepaint(); }

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    void newOpenGLContextCreated() override;
    void renderOpenGL() override;
    void openGLContextClosing() override;

protected:
    /** The programs' sources, in the framework's portable dialect. */
    virtual juce::String vertexShaderSource() const;
    virtual juce::String fragmentShaderSource() const;

private:
    bool renderKeyboardLayer (int frameWidth);
    void drawKeys (int width, int height);
    void primeKeys();
    void updateKeys();
    void releaseKeyLayer();

    LiveChordTracker chordTracker;
    bool performanceShown = false;
    juce::CriticalSection captionLock;
    ChordDetect::Result caption;
    std::atomic<bool> sustainShown { false };
    std::shared_ptr<PianoVisualState> keyState;
    std::shared_ptr<solmeastudio::VisualState> studioState;
    juce::OpenGLFrameBuffer frameBuffer;
    uint64_t seenCameraFrames = 0, seenDawFrames = 0;
    juce::Image logo;
    juce::Image keyLayer;
    juce::uint32 keyLayerDepthBuffer = 0;
    juce::OpenGLContext glContext;

    std::unique_ptr<juce::OpenGLShaderProgram> program;
    std::unique_ptr<juce::OpenGLShaderProgram::Uniform> keysUniform, cameraUniform, focusUniform;
    juce::uint32 vertexBuffer = 0;
    int vertexCount = 0;
    int positionAttribute = -1, normalAttribute = -1, colourAttribute = -1, groupAttribute = -1;

    PianoKeyAnimation keys;
    std::array<int32_t, PianoKeyAnimation::numKeys> seenStrike {};
    std::array<uint32_t, PianoKeyAnimation::numKeys> seenHeld {};
    bool keyLayerPrimed = false;
    std::atomic<bool> needsFrame { false };
    std::atomic<bool> glFailed { false };
    double lastUpdateMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Piano3DView)
};
