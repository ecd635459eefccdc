/*
 * Draws the studio's picture into an off-screen frame buffer at the video's own size, then copies
 * it to the view and, while recording is armed, to the recorder. The message-thread timer compares
 * the shared state with what it last saw and asks for a repaint; the OpenGL thread answers in
 * renderOpenGL, which moves the keys, renders them into their own layer and paints composition,
 * layer and caption in that order. The caption crosses between the threads under captionLock, the
 * flags as atomics. A failure on the OpenGL thread only sets glFailed, and the next timer tick on
 * a showing view switches to the painted fallback text.
 */
#include "ui/look/Piano3DView.h"
#include "ui/look/OpenGLDisplay.h"

#include "BelvarionBinaryData.h"

#include <cmath>
#include <cstring>

using namespace juce::gl;

namespace
{
    constexpr juce::uint32 frameBackground = 0xff13171f;
    // One vertex is ten floats: position, normal and colour with three each, then the key's group,
    // 40 bytes in all. drawKeys relies on this layout for its offsets 0, 12, 24 and 36.
    constexpr int recordFloats = 10;
    constexpr int recordBytes = recordFloats * (int) sizeof (float);

    /** The key strip's place in a 1280-wide frame. */
    const juce::Rectangle<float> keyStripArea { 42.0f, 548.0f, 1196.0f, 154.0f };

    juce::Image loadLogo()
    {
        return juce::ImageFileFormat::loadFrom (BelvarionBinaryData::logo_round_png, (size_t) BelvarionBinaryData::logo_round_pngSize);
    }

    /** The key vertices of the grand's model (groups 1..88), as they are stored. */
    std::vector<float> keyVertices()
    {
        int size = 0;
        const auto* data = BelvarionBinaryData::getNamedResource ("concert_grand_mesh", size);
        std::vector<float> out;

        // Without the resource, or with less than one whole vertex, the list stays empty;
        // vertexCount is then 0 and the strip is drawn without keys.
        if (data == nullptr || size < recordBytes)
            return out;

        // The division drops an incomplete record at the end, so the copy below never reads past
        // the data.
        const int records = size / recordBytes;
        out.reserve ((size_t) records * recordFloats);

        for (int r = 0; r < records; ++r)
        {
            float record[recordFloats];
            // The resource is a plain byte array with no promised float alignment, so each record
            // is copied out rather than read through a cast pointer.
            std::memcpy (record, data + (size_t) r * recordBytes, (size_t) recordBytes);

            // The group is a whole number stored as a float; limits halfway between the numbers
            // let 1 and 88 in and keep 0 and 89 out.
            if (record[9] > 0.5f && record[9] < 88.5f)
                out.insert (out.end(), record, record + recordFloats);
        }

        return out;
    }
}

//==============================================================================
void PianoKeyAnimation::prime (const PianoVisualState& state) noexcept
{
    for (int k = 0; k < numKeys; ++k)
    {
        const int note = firstNote + k;
        // With the present count taken as already seen, the next update finds no difference and
        // does not flash for an old strike.
        lastStrike[(size_t) k] = state.strikeCount[note].load();
        strikeFlash[(size_t) k] = 0.0f;
        keyDown[(size_t) k] = state.heldChannels[note].load() != 0 ? 1.0f : 0.0f;
    }
}

void PianoKeyAnimation::update (const PianoVisualState& state, double dtSeconds) noexcept
{
    // The clamp keeps a long gap between frames from finishing the motion in one jump: after 2 s
    // without a frame, the step is still 0.1 s. The lower limit gives a step even when two updates
    // share a time.
    const float dt = (float) juce::jlimit (0.001, 0.1, dtSeconds);
    bool moving = false;

    for (int k = 0; k < numKeys; ++k)
    {
        const auto i = (size_t) k;
        const int note = firstNote + k;

        // Any difference counts, not only a larger number, so a counter that wraps round still
        // registers. Several strikes between two frames restart one flash.
        if (const auto strikes = state.strikeCount[note].load(); strikes != lastStrike[i])
        {
            lastStrike[i] = strikes;
            strikeFlash[i] = flashSeconds;
        }

        // A strike released before this frame still holds the key down for its flash.
        const float target = (state.heldChannels[note].load() != 0 || strikeFlash[i] > 0.0f) ? 1.0f : 0.0f;
        // The flash is reduced only after the target was chosen, so the frame that finds a strike
        // aims down even when its step is longer than the flash. With steps of 0.033 s, 0.055
        // falls to 0.022 and then to 0: two frames press the key and the third lets it rise.
        strikeFlash[i] = juce::jmax (0.0f, strikeFlash[i] - dt);

        // Keys go down faster than they come up. In a 1/30 s step a key covers about 78 % of the
        // remaining way down, but about 49 % of the way up. The exponential makes the motion
        // independent of the frame rate and never overshoots.
        const float rate = target > 0.5f ? 45.0f : 20.0f;
        keyDown[i] += (target - keyDown[i]) * (1.0f - std::exp (-rate * dt));

        // The easing approaches its target without quite reaching it, so a distance of 0.001
        // counts as arrived; otherwise the view would go on asking for frames.
        if (strikeFlash[i] > 0.0f || std::abs (keyDown[i] - target) > 0.001f)
            moving = true;
    }

    needsFrame = moving;
}

//==============================================================================
Piano3DView::Piano3DView (std::shared_ptr<PianoVisualState> keys_, std::shared_ptr<solmeastudio::VisualState> studio)
    : keyState (keys_ != nullptr ? std::move (keys_) : std::make_shared<PianoVisualState>()),
      studioState (studio != nullptr ? std::move (studio) : std::make_shared<solmeastudio::VisualState>())
{
    logo = loadLogo();

    // Strikes made before the view existed are taken as seen. seenHeld starts at zero, so keys
    // already held still count as a change on the first tick.
    for (int k = 0; k < PianoKeyAnimation::numKeys; ++k)
        seenStrike[(size_t) k] = keyState->strikeCount[PianoKeyAnimation::firstNote + k].load();

    setOpaque (true);
    setInterceptsMouseClicks (false, false);

    // The renderer has to be set before the context is attached, as the framework does not accept
    // it afterwards. Component painting stays off because renderOpenGL fills the whole area, and
    // continuous repainting stays off because timerCallback decides when a frame is due.
    glContext.setRenderer (this);
    glContext.setComponentPaintingEnabled (false);
    glContext.setContinuousRepainting (false);
    glContext.setMultisamplingEnabled (false);

    // Without an OpenGL surface on this display the framework's context would bring the program down as soon as
    // the view shows: the view paints its fallback text instead.
    if (displayOffersOpenGL())
        glContext.attachTo (*this);
    else
        glFailed.store (true);

    needsFrame.store (false);
    setComponentID ("liveCamKeyboard");
    setTitle (idleTitle());
    startTimerHz (30);
}

Piano3DView::~Piano3DView()
{
    // The timer uses the context, so it stops first. Detaching then ends the rendering and runs
    // openGLContextClosing while the shader, the keys and the flags still exist; they are declared
    // after glContext and would otherwise be destroyed before it.
    stopTimer();
    glContext.detach();
}

bool Piano3DView::displayOffersOpenGL()
{
    // The context is made with the framework's default pixel format.
    const juce::OpenGLPixelFormat format;
    // These bits must describe the format the context really uses: a setPixelFormat on glContext
    // would have to be matched here, or the answer would be about another surface.
    return displayOffersOpenGLSurface (format.redBits, format.greenBits, format.blueBits, format.alphaBits,
                                       format.depthBufferBits, format.stencilBufferBits,
                                       format.accumulationBufferRedBits, format.accumulationBufferGreenBits,
                                       format.accumulationBufferBlueBits, format.accumulationBufferAlphaBits);
}

juce::String Piano3DView::idleTitle()
{
    return "Teclado 3D e acordes ao vivo";
}

juce::String Piano3DView::fallbackText()
{
    return "Studio: imagem indisponivel nesta GPU";
}

juce::Rectangle<int> Piano3DView::keyLayerSizeFor (int frameWidth) noexcept
{
    // The factor is the same one renderOpenGL scales its drawing by, so the layer lands on the
    // frame pixel for pixel. A 1920-wide frame gives a factor of 1.5 and a layer of 1794 x 231.
    const double s = frameWidth / 1280.0;
    return { (int) std::lround (1196.0 * s), (int) std::lround (154.0 * s) };
}

juce::String Piano3DView::titleFor (const ChordDetect::Result& result)
{
    if (result.name.isEmpty())
        return idleTitle();

    switch (result.kind)
    {
        case 1:  return "Nota: " + result.name;
        case 2:  return "Intervalo: " + result.name;
        case 3:  return "Acorde: " + result.name;
        default: return "Notas: " + result.name;
    }
}

ChordDetect::Result Piano3DView::currentCaption() const
{
    // The result is copied whole under the lock, so a caller never holds a reference to strings
    // the timer may be replacing.
    const juce::ScopedLock lock (captionLock);
    return caption;
}

void Piano3DView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (frameBackground));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (16.0f));
    g.drawText (fallbackText(), getLocalBounds(), juce::Justification::centred, true);
}

//==============================================================================
void Piano3DView::timerCallback()
{
    // A hidden view returns before it touches the seen values, so whatever changed meanwhile still
    // counts as a change on the first tick after it shows again.
    if (! isShowing())
        return;

    // The flag may come from the OpenGL thread, which must not touch components, so the switch to
    // the fallback happens here. Nothing resets the flag, hence the timer has no more work and
    // stops.
    if (glFailed.load())
    {
        glContext.setComponentPaintingEnabled (true);
        stopTimer();
        repaint();
        return;
    }

    bool dirty = false;
    const bool performance = studioState->performanceMode.load();

    if (performance != performanceShown)
    {
        performanceShown = performance;
        // Tracker and caption start afresh on a change of mode in either direction, so a chord
        // from the last performance does not reappear when the mode comes back.
        chordTracker = {};

        {
            const juce::ScopedLock lock (captionLock);
            caption = {};
        }

        setTitle (idleTitle());
        setDescription ({});
        dirty = true;
    }

    if (performance)
    {
        bool sounding[PianoVisualState::numNotes];

        for (int n = 0; n < PianoVisualState::numNotes; ++n)
            sounding[n] = keyState->soundingChannels[n].load() != 0;

        if (chordTracker.update (sounding, juce::Time::getMillisecondCounterHiRes()))
        {
            {
                // The tracker belongs to the message thread alone; only its copy in caption is
                // shared. The lock covers just that copy, not the title and description calls that
                // follow.
                const juce::ScopedLock lock (captionLock);
                caption = chordTracker.result;
            }

            setTitle (titleFor (chordTracker.result));
            setDescription (chordTracker.result.notes);
            dirty = true;
        }

        const bool sustain = keyState->sustainChannels.load() != 0;

        // The exchange stores the new state and returns the old one, so each change asks for one
        // frame. The render thread draws this stored value.
        if (sustainShown.exchange (sustain) != sustain)
            dirty = true;
    }

    for (int k = 0; k < PianoKeyAnimation::numKeys; ++k)
    {
        const int note = PianoKeyAnimation::firstNote + k;
        const auto strikes = keyState->strikeCount[note].load();
        const auto held = keyState->heldChannels[note].load();

        // The strike count catches a key pressed and released between two ticks, whose held state
        // looks unchanged. This runs in both modes, which keeps the seen values current while no
        // keys are drawn.
        if (strikes != seenStrike[(size_t) k] || held != seenHeld[(size_t) k])
        {
            seenStrike[(size_t) k] = strikes;
            seenHeld[(size_t) k] = held;
            dirty = true;
        }
    }

    const auto cameraCount = studioState->cameraFrames.load();
    const auto dawCount = studioState->dawFrames.load();

    if (cameraCount != seenCameraFrames || dawCount != seenDawFrames)
    {
        seenCameraFrames = cameraCount;
        seenDawFrames = dawCount;
        dirty = true;
    }

    // A recording takes a frame every tick.
    if (! dirty && studioState->armed.load())
        dirty = true;

    // updateKeys sets needsFrame on the OpenGL thread, so a moving key asks for its next frame
    // through this tick even when the model stands still.
    if (dirty || needsFrame.load())
        glContext.triggerRepaint();
}

//==============================================================================
juce::String Piano3DView::vertexShaderSource() const
{
    // A vertex of group g follows keys[g - 1]. It turns about the line y = -0.59, z = 0.99 by up
    // to 0.085 radians, nearly 5 degrees, and its normal turns with it so the light follows the
    // tilt. The camera holds yaw, elevation, zoom and aspect ratio; w stays 1, so the projection
    // is parallel and distant keys do not shrink. A key fully down takes 78 % of the red tint. The
    // attribute and uniform names are looked up as text in newOpenGLContextCreated and must agree
    // with it.
    return R"(
attribute vec3 position;
attribute vec3 normal;
attribute vec3 colour;
attribute float group;
uniform float keys[88];
uniform vec4 camera;
uniform vec3 focus;
varying vec3 surfaceNormal;
varying vec3 surfaceColour;

void main()
{
    vec3 p = position;
    vec3 n = normal;
    float d = 0.0;
    int key = int (group + 0.5) - 1;

    if (key >= 0 && key < 88)
    {
        d = keys[key];
        float angle = 0.085 * d;
        float c = cos (angle);
        float s = sin (angle);
        float y = p.y + 0.59;
        float z = p.z - 0.99;
        p.y = c * y - s * z - 0.59;
        p.z = s * y + c * z + 0.99;
        n = vec3 (n.x, c * n.y - s * n.z, s * n.y + c * n.z);
    }

    vec3 q = p - focus;
    q.y *= 0.48;
    float yaw = camera.x;
    float elevation = camera.y;
    float x1 = cos (yaw) * q.x + sin (yaw) * q.y;
    float depth = sin (yaw) * q.x - cos (yaw) * q.y;
    float y1 = cos (elevation) * q.z - sin (elevation) * depth;
    float z1 = cos (elevation) * depth + sin (elevation) * q.z;
    gl_Position = vec4 (x1 * camera.z / camera.w, y1 * camera.z * 0.72, -0.18 * z1, 1.0);

    surfaceNormal = n;
    surfaceColour = mix (colour, vec3 (0.62, 0.07, 0.17), d * 0.78);
}
)";
}

juce::String Piano3DView::fragmentShaderSource() const
{
    // Interpolation between vertices shortens normals, so they are normalised again. The lacquer
    // term adds reflections to dark surfaces only: full up to a brightest channel of 0.025, half
    // at 0.0525, none from 0.08. The last line clips negatives, for which pow is undefined, and
    // applies a gamma of about 1/2.2.
    return R"(
varying vec3 surfaceNormal;
varying vec3 surfaceColour;

void main()
{
    vec3 n = normalize (surfaceNormal);
    float diffuse = max (dot (n, normalize (vec3 (-1.5, -2.0, 4.0))), 0.0);
    float fill = max (dot (n, normalize (vec3 (2.0, 1.0, 1.0))), 0.0);
    float specular = pow (max (dot (n, normalize (vec3 (0.1, -0.6, 1.0))), 0.0), 48.0);
    float brightest = max (surfaceColour.r, max (surfaceColour.g, surfaceColour.b));
    float lacquer = 1.0 - smoothstep (0.025, 0.08, brightest);
    float softbox = pow (max (dot (n, normalize (vec3 (-0.7, -0.25, 1.0))), 0.0), 8.0);
    vec3 reflection = vec3 (0.014, 0.020, 0.029) + vec3 (0.055, 0.065, 0.080) * softbox;
    vec3 c = surfaceColour * (0.32 + 0.75 * diffuse + 0.25 * fill) + lacquer * reflection
             + vec3 (0.12, 0.15, 0.18) * specular;
    gl_FragColor = vec4 (pow (max (c, vec3 (0.0)), vec3 (0.4545)), 1.0);
}
)";
}

void Piano3DView::newOpenGLContextCreated()
{
    // The shader stays local until everything else is ready. renderOpenGL returns while program is
    // null, so a failed build is never drawn with.
    auto shader = std::make_unique<juce::OpenGLShaderProgram> (glContext);

    if (! shader->addVertexShader (juce::OpenGLHelpers::translateVertexShaderToV3 (vertexShaderSource()))
        || ! shader->addFragmentShader (juce::OpenGLHelpers::translateFragmentShaderToV3 (fragmentShaderSource()))
        || ! shader->link())
    {
        juce::Logger::writeToLog ("Piano 3D shader: " + shader->getLastError());
        glFailed.store (true);
        return;
    }

    const auto vertices = keyVertices();
    vertexCount = (int) (vertices.size() / recordFloats);
    glGenBuffers (1, &vertexBuffer);
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    glBufferData (GL_ARRAY_BUFFER, (GLsizeiptr) (vertices.size() * sizeof (float)), vertices.data(), GL_STATIC_DRAW);
    glBindBuffer (GL_ARRAY_BUFFER, 0);

    // Locations exist only once the program is linked. A name the shader does not use gives -1,
    // which drawKeys skips.
    const auto id = shader->getProgramID();
    positionAttribute = glGetAttribLocation (id, "position");
    normalAttribute = glGetAttribLocation (id, "normal");
    colourAttribute = glGetAttribLocation (id, "colour");
    groupAttribute = glGetAttribLocation (id, "group");
    keysUniform = std::make_unique<juce::OpenGLShaderProgram::Uniform> (*shader, "keys");
    cameraUniform = std::make_unique<juce::OpenGLShaderProgram::Uniform> (*shader, "camera");
    focusUniform = std::make_unique<juce::OpenGLShaderProgram::Uniform> (*shader, "focus");
    program = std::move (shader);
}

void Piano3DView::openGLContextClosing()
{
    // These objects belong to the context and have to go while it is still current. Clearing the
    // handles also lets a later context build everything anew: renderOpenGL recreates both frame
    // buffers as soon as it finds them invalid.
    releaseKeyLayer();
    frameBuffer.release();
    keysUniform.reset();
    cameraUniform.reset();
    focusUniform.reset();
    program.reset();

    if (vertexBuffer != 0)
    {
        glDeleteBuffers (1, &vertexBuffer);
        vertexBuffer = 0;
    }
}

void Piano3DView::releaseKeyLayer()
{
    // The image owns its colour texture but knows nothing of the depth buffer attached to it,
    // which therefore has to be deleted by hand.
    if (keyLayerDepthBuffer != 0)
    {
        glDeleteRenderbuffers (1, &keyLayerDepthBuffer);
        keyLayerDepthBuffer = 0;
    }

    keyLayer = {};
}

void Piano3DView::primeKeys()
{
    keys.prime (*keyState);
    // Starting the clock here keeps the time spent outside the performance mode out of the first
    // step.
    lastUpdateMs = juce::Time::getMillisecondCounterHiRes();
}

void Piano3DView::updateKeys()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    keys.update (*keyState, (now - lastUpdateMs) * 0.001);
    lastUpdateMs = now;
    needsFrame.store (keys.needsFrame);
}

void Piano3DView::drawKeys (int width, int height)
{
    glEnable (GL_DEPTH_TEST);
    glDepthFunc (GL_LEQUAL);
    glDisable (GL_BLEND);
    glDisable (GL_CULL_FACE);

    program->use();
    keysUniform->set (keys.keyDown.data(), PianoKeyAnimation::numKeys);
    focusUniform->set (0.0f, -0.792f, 1.003f);
    // The camera looks straight along the keyboard's middle, tilted by one radian. The shader
    // divides x by the aspect ratio, about 7.8 for the strip, so keys keep their proportions; the
    // height test keeps the divisor from being zero.
    cameraUniform->set (0.0f, 1.0f, 10.3f, height < 2 ? 1.0f : (float) width / (float) height);

    // The offsets given to glVertexAttribPointer count from the buffer bound at that moment, so it
    // has to be bound before them.
    glBindBuffer (GL_ARRAY_BUFFER, vertexBuffer);
    const auto bind = [] (int location, int size, int offset)
    {
        if (location < 0)
            return;

        glEnableVertexAttribArray ((GLuint) location);
        glVertexAttribPointer ((GLuint) location, size, GL_FLOAT, GL_FALSE, recordBytes, (const void*) (size_t) offset);
    };

    bind (positionAttribute, 3, 0);
    bind (normalAttribute, 3, 12);
    bind (colourAttribute, 3, 24);
    bind (groupAttribute, 1, 36);
    glDrawArrays (GL_TRIANGLES, 0, vertexCount);

    // The framework's 2-D renderer draws later in the same context, so the arrays are switched off
    // again.
    for (int location : { positionAttribute, normalAttribute, colourAttribute, groupAttribute })
        if (location >= 0)
            glDisableVertexAttribArray ((GLuint) location);

    glBindBuffer (GL_ARRAY_BUFFER, 0);
}

bool Piano3DView::renderKeyboardLayer (int frameWidth)
{
    const auto size = keyLayerSizeFor (frameWidth);

    // The width alone decides, as the height follows from it. The old layer goes first, or its
    // depth buffer's id would be overwritten and lost.
    if (! keyLayer.isValid() || keyLayer.getWidth() != size.getWidth())
    {
        releaseKeyLayer();
        keyLayer = juce::Image (juce::OpenGLImageType().create (juce::Image::ARGB, size.getWidth(), size.getHeight(), true));
        auto* target = juce::OpenGLImageType::getFrameBufferFrom (keyLayer);

        if (target == nullptr || ! target->makeCurrentRenderingTarget())
        {
            glFailed.store (true);
            return false;
        }

        glGenRenderbuffers (1, &keyLayerDepthBuffer);
        glBindRenderbuffer (GL_RENDERBUFFER, keyLayerDepthBuffer);
        glRenderbufferStorage (GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, size.getWidth(), size.getHeight());
        // This attaches to whichever frame buffer is bound, hence the call to make the layer
        // current above. The attachment lasts as long as the layer, so it is made only once per
        // size.
        glFramebufferRenderbuffer (GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, keyLayerDepthBuffer);
        const bool complete = glCheckFramebufferStatus (GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        glBindRenderbuffer (GL_RENDERBUFFER, 0);
        target->releaseAsRenderingTarget();

        if (! complete)
        {
            glFailed.store (true);
            return false;
        }
    }

    auto* target = juce::OpenGLImageType::getFrameBufferFrom (keyLayer);

    if (target == nullptr || ! target->makeCurrentRenderingTarget())
    {
        glFailed.store (true);
        return false;
    }

    glViewport (0, 0, size.getWidth(), size.getHeight());
    // glClear obeys the scissor and the depth mask, and earlier drawing may have left either set;
    // a partial clear would keep old keys visible.
    glDisable (GL_SCISSOR_TEST);
    glDepthMask (GL_TRUE);
    glClearDepth (1.0);
    // The layer is cleared to full transparency so the composition shows wherever no key covers
    // it.
    glClearColor (0.0f, 0.0f, 0.0f, 0.0f);
    glClear (GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    drawKeys (size.getWidth(), size.getHeight());
    glDisable (GL_DEPTH_TEST);
    target->releaseAsRenderingTarget();
    return true;
}

void Piano3DView::renderOpenGL()
{
    if (glFailed.load() || program == nullptr)
        return;

    // The viewport is read before anything changes it: the final copy needs the view's place and
    // size in the window.
    GLint screenViewport[4] {};
    glGetIntegerv (GL_VIEWPORT, screenViewport);

    const auto video = solmeastudio::VisualState::frameSizeFor (studioState->outputWidth.load());
    const int width = video.getWidth(), height = video.getHeight();

    if (! frameBuffer.isValid() || frameBuffer.getWidth() != width)
    {
        frameBuffer.release();

        if (! frameBuffer.initialise (glContext, width, height))
        {
            glFailed.store (true);
            return;
        }
    }

    // The mode is read once, so a change from the other thread cannot split one frame between two
    // modes.
    const bool performance = studioState->performanceMode.load();

    if (! performance)
    {
        // On the next return to the mode the keys are primed again and skip what was played
        // meanwhile. Clearing needsFrame matters too: left true by a key caught in motion, it
        // would keep the timer asking for frames.
        keyLayerPrimed = false;
        needsFrame.store (false);
    }
    else
    {
        if (! keyLayerPrimed)
        {
            primeKeys();
            keyLayerPrimed = true;
        }

        updateKeys();

        // The layer is finished before the frame becomes the render target, since it binds a frame
        // buffer of its own.
        if (! renderKeyboardLayer (width))
            return;
    }

    frameBuffer.makeCurrentRenderingTarget();
    glViewport (0, 0, width, height);
    juce::OpenGLHelpers::clear (juce::Colour (frameBackground));
    glDisable (GL_DEPTH_TEST);
    frameBuffer.releaseAsRenderingTarget();

    {
        // The graphics context must be destroyed at the end of this block: that flushes its
        // pending drawing into the frame buffer before the pixels are read or shown.
        auto context = juce::createOpenGLGraphicsContext (glContext, frameBuffer);
        juce::Graphics g (*context);
        g.addTransform (juce::AffineTransform::scale ((float) width / 1280.0f));
        solmeastudio::paintComposition (g, *studioState, logo);

        if (performance)
        {
            // drawImage uses the current opacity, and the composition may have left another one
            // set.
            g.setOpacity (1.0f);
            g.drawImage (keyLayer, keyStripArea);

            ChordDetect::Result shown;

            {
                // Copying the caption first means the timer never waits for the lock while text is
                // being drawn.
                const juce::ScopedLock lock (captionLock);
                shown = caption;
            }

            solmeastudio::paintPerformanceNotes (g, shown, sustainShown.load());
        }
    }

    if (studioState->armed.load())
    {
        juce::Image frame (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());

        {
            // The inner block ends the pixel access before the image is handed over. The image is
            // a software one, so its rows lie in ordinary memory.
            const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::writeOnly);
            std::vector<juce::PixelARGB> rows ((size_t) width * (size_t) height);
            frameBuffer.readPixels (rows.data(), { 0, 0, width, height });

            // The frame buffer's first row is the picture's bottom row.
            for (int y = 0; y < height; ++y)
                std::memcpy (pixels.getLinePointer (y), rows.data() + (size_t) (height - 1 - y) * (size_t) width,
                             (size_t) width * sizeof (juce::PixelARGB));
        }

        studioState->submit (frame, juce::Time::getMillisecondCounterHiRes());
    }

    glContext.extensions.glBindFramebuffer (GL_FRAMEBUFFER, 0);
    glViewport (screenViewport[0], screenViewport[1], screenViewport[2], screenViewport[3]);
    glBindTexture (GL_TEXTURE_2D, frameBuffer.getTextureID());
    // The origin is zero because the viewport already carries the view's offset. The texture is
    // stretched over this area, whatever size the video has.
    const juce::Rectangle<int> screen (0, 0, screenViewport[2], screenViewport[3]);
    glContext.copyTexture (screen, screen, screen.getWidth(), screen.getHeight(), false);
    glBindTexture (GL_TEXTURE_2D, 0);
}
