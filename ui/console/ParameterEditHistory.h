#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

/** Undo and redo of parameter gestures, without touching any control: every finished gesture on the message
    thread that changed a parameter's value becomes one undoable edit. The console builds it over all of the layer
    engine's parameters; its keys and the main window's undo and redo buttons drive `undoManager`. Message thread
    (gestures reported from other threads are ignored). */
class ParameterEditHistory
{
public:
    explicit ParameterEditHistory (const juce::Array<juce::AudioProcessorParameter*>& parameters);
    ~ParameterEditHistory();

    /** Called after an edit was recorded, and by the callers after an undo or redo; may be empty. */
    std::function<void()> onChange;
    /** Whether the player sees a change of this parameter where they look (a channel strip that holds a sound, the
        engine's own controls). A step's change they cannot see (a tool switching empty channels off) is not
        recorded: undo and redo never spend a press on nothing. Empty: every change counts as seen. */
    std::function<bool (juce::AudioProcessorParameter&)> seenByPlayer;
    /** True while an edit sets a parameter itself, so that its own gestures are not recorded. */
    bool applying = false;

    /** From here to the matching endStep, every edit recorded joins one undo step named `name`: what one press of a
        stage tool set up over many parameters is undone and redone in one press, without what the player cannot see
        (`seenByPlayer`). A step begun inside another joins the outer one. */
    void beginStep (const juce::String& name);
    void endStep();
    /** 500 units of 10 per edit: the last 50 edits. */
    juce::UndoManager undoManager { 500, 0 };

    /** One listener per watched parameter. */
    class Watch : public juce::AudioProcessorParameter::Listener
    {
    public:
        Watch (ParameterEditHistory& owner, juce::AudioProcessorParameter& parameter);
        ~Watch() override;

        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool gestureIsStarting) override;

        ParameterEditHistory& owner;
        juce::AudioProcessorParameter& parameter;
        float startValue = 0.0f;
        bool inGesture = false;
    };

    /** One recorded change of one parameter, between two normalised values. */
    class Edit : public juce::UndoableAction
    {
    public:
        Edit (ParameterEditHistory& owner, juce::AudioProcessorParameter& parameter, float before, float after);

        bool perform() override;
        bool undo() override;
        int getSizeInUnits() override { return 10; }

        ParameterEditHistory& owner;
        juce::AudioProcessorParameter& parameter;
        float before, after;
        bool skipFirstPerform = true;

    private:
        void apply (float value);
    };

    std::vector<std::unique_ptr<Watch>> watches;

private:
    /** Records one finished gesture's change. */
    void record (juce::AudioProcessorParameter& parameter, float before, float after);

    int stepDepth = 0;
    juce::String stepName;
    bool stepBegun = false;

    JUCE_DECLARE_NON_COPYABLE (ParameterEditHistory)
};

/** The small glowing bar of a console strip: a level of activity 0..1. Ignores the mouse. Message thread. */
class ActivityBar : public juce::Component
{
public:
    ActivityBar() { setInterceptsMouseClicks (false, false); }
    void paint (juce::Graphics&) override;

    float level = 0.0f;
};
