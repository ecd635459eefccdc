#include "app/QaControlMap.h"
#include "app/QueuedWindowEvents.h"

#include <csignal>

namespace
{
    volatile std::sig_atomic_t controlMapRequested = 0;
    volatile std::sig_atomic_t drawnRequested = 0;

    void onControlMapSignal (int) { controlMapRequested = 1; }
    void onDrawnSignal (int) { drawnRequested = 1; }

    /** `clip`: the part of the screen the ancestors leave visible; a control is described by its visible part. Called
        for a window that shows, and then for its visible children: a child of a component that shows is showing
        exactly when it is visible. Asking each one whether it shows would ask the window system, once per
        component, whether the window is minimised: a round trip to the X server for every control of the answer. */
    void describeTree (juce::Component& c, juce::Rectangle<int> clip, juce::StringArray& lines)
    {
        if (! c.isVisible())
            return;

        const auto r = c.getScreenBounds().getIntersection (clip);

        if (r.isEmpty())
            return;

        juce::String text;

        if (auto* button = dynamic_cast<juce::Button*> (&c))
            text = button->getButtonText();

        if (text.isEmpty())
            text = c.getTitle();

        // A control known by its ID that has only a description (the stage notice) is told by that.
        if (text.isEmpty() && c.getComponentID().isNotEmpty())
            text = c.getDescription();

        // A value shown in a label or a box known by its ID (the session page's transposition, the audio page's
        // driver) is told by its text.
        if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && text.isEmpty() && c.getComponentID().isNotEmpty())
            text = label->getText();

        if (auto* combo = dynamic_cast<juce::ComboBox*> (&c); combo != nullptr && text.isEmpty() && c.getComponentID().isNotEmpty())
            text = combo->getText();

        // The control that holds the keys is told even without a text or an ID, so that a test sees where Tab went.
        const bool keys = c.hasKeyboardFocus (false);

        if (text.isNotEmpty() || c.getComponentID().isNotEmpty() || keys)
        {
            // One line per control: a line break of a text (a notice of several lines) is written "\n".
            lines.add ("QA_CONTROL: text=\"" + text.replace ("\"", "'").replace ("\n", "\\n") + "\" id=\"" + c.getComponentID() + "\" x="
                       + juce::String (r.getX()) + " y=" + juce::String (r.getY()) + " w=" + juce::String (r.getWidth())
                       + " h=" + juce::String (r.getHeight()) + (keys ? " keys=1" : ""));
        }

        for (auto* child : c.getChildren())
            describeTree (*child, r, lines);
    }
}

QaControlMap::QaControlMap (std::function<int()> overruns, std::function<belvarion::realtime::BlockLoad()> worstBlock)
    : callbackOverruns (std::move (overruns)), takeWorstBlock (std::move (worstBlock))
{
    std::signal (SIGUSR1, onControlMapSignal);
    std::signal (SIGUSR2, onDrawnSignal);
    // A test that waits for a control asks many times over: the answer comes within a frame of the question.
    startTimer (10);
}

QaControlMap::~QaControlMap()
{
    stopTimer();
    std::signal (SIGUSR1, SIG_DFL);
    std::signal (SIGUSR2, SIG_DFL);
}

juce::StringArray QaControlMap::describeShowingControls()
{
    juce::StringArray lines;
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* top = desktop.getComponent (i); top != nullptr && top->isShowing())
            describeTree (*top, top->getScreenBounds(), lines);

    return lines;
}

void QaControlMap::timerCallback()
{
    // A test that looks at the screen asks first: it then reads what the program drew, not the moment before.
    if (drawnRequested != 0)
    {
        drawnRequested = 0;
        QueuedWindowEventPump::drawWhatWasAskedNow();

        if (callbackOverruns != nullptr)
        {
            juce::String worst;

            if (takeWorstBlock != nullptr)
            {
                const auto block = takeWorstBlock();
                worst << " worst_block_load=" << juce::String (block.load, 2)
                      << " worst_block_causes=" << belvarion::realtime::BlockTimeRecorder::causeNames (block.causes);
            }

            juce::Logger::writeToLog ("QA_DIAG: callback_overruns=" + juce::String (std::max (0, callbackOverruns())) + worst);
        }

        juce::Logger::writeToLog ("QA_DRAWN");
    }

    if (controlMapRequested == 0)
        return;

    controlMapRequested = 0;

    for (const auto& line : describeShowingControls())
        juce::Logger::writeToLog (line);

    juce::Logger::writeToLog ("QA_CONTROL_END");
}
