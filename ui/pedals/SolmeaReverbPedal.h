#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

/** The on-screen stompbox of the reverb bus: a display with the machine name, a machine chooser (twelve machines,
    numbered as the reverb numbers them), five knobs (DECAY, PRE-DELAY, MIX, TONE, MOD) and the ON and HOLD
    footswitches.

    It holds no audio state. Twenty times a second it pulls a State snapshot from its owner through getState and
    repaints when anything changed; every user action goes out through the owner's function objects (an empty one is
    simply not called). Between snapshots a user action changes what is shown at once; no snapshot is taken while a
    part is pressed, so a gesture is never overwritten half-way.

    Message thread only (painting, mouse, timer, menu callback). */
class SolmeaReverbPedal : public juce::Component,
                          public juce::Timer
{
public:
    struct State
    {
        int machine = 1;                                        // 0 ... 11
        std::array<float, 5> knobs { 0.5f, 0.5f, 0.72f, 0.5f, 0.5f }; // DECAY, PRE-DELAY, MIX, TONE, MOD, 0 ... 1
        std::array<juce::String, 5> knobTexts;                  // the value text of each knob
        bool on = true;
        bool hold = false;
        juce::String pluginName;                                // the external reverb's name; empty for the built-in one
    };

    /** Where everything sits, computed from the current size; rectangles a mode does not use are empty. */
    struct Layout
    {
        juce::Rectangle<float> body, display, machineArea, brand, previousButton, nextButton;
        std::array<juce::Rectangle<float>, 12> machineButtons;
        std::array<juce::Rectangle<float>, 5> knobs, knobLabels;
        std::array<juce::Rectangle<float>, 2> switches, leds; // ON, HOLD
        float scale = 0.0f;                                    // the unit of every drawing size
        bool wide = false;
    };

    /** What lies under a point (partAt). */
    enum Part
    {
        partNothing = 0,
        partBody = 1,
        partDisplay = 2,
        partFirstKnob = 3,     // 3 ... 7
        partFirstMachine = 8,  // 8 ... 19
        partOn = 20,
        partHold = 21,
        partPrevious = 22,
        partNext = 23
    };

    enum Knob { decay = 0, preDelay = 1, mix = 2, tone = 3, mod = 4 };

    static constexpr int numMachines = 12;
    static constexpr int numKnobs = 5;
    static constexpr int knobShowMs = 1400;

    SolmeaReverbPedal();
    ~SolmeaReverbPedal() override;

    //==================================================================================================================
    // The owner's function objects.
    std::function<State()> getState;
    std::function<void (int machine)> onMachineChanged;
    std::function<void (int knob, float value)> onKnobChanged;
    std::function<void (bool on)> onPowerToggled;
    std::function<void (bool hold)> onHoldToggled;
    std::function<void (juce::Rectangle<int> bounds)> onMoved;

    /** The body can be dragged around inside the parent. */
    bool movable = true;

    /** Where a body drag may take the pedal, in the parent's coordinates; empty keeps it inside the parent. The owner
        sets it so that a pedal cannot be pulled over what it must leave free. */
    juce::Rectangle<int> dragLimit;

    /** The millisecond counter the knob display times itself by (a test may replace it). */
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    //==================================================================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    Layout computeLayout() const;
    int partAt (const Layout&, juce::Point<float>) const;

    /** Clamps, snaps to the centre (all knobs but MIX), stores, shows the knob and tells the owner. */
    void setKnob (int knob, float value);

    /** Opens the machine menu on this pedal; the answer arrives later through machineMenuCallback. */
    void showMachineMenu();

    /** The answer handler of the machine menu: it holds a safe pointer, so an answer that arrives after the pedal
        is gone is dropped, and a dismissed menu (0) changes nothing. */
    std::function<void (int result)> machineMenuCallback();

    /** The built-in reverb's text of a knob value (decimal commas); the empty string for an unknown knob. */
    static juce::String nativeKnobText (int knob, float value);

    static const char* machineName (int machine);
    static const char* knobFullName (int knob);
    static const char* knobLabel (int knob);

    //==================================================================================================================
    // What is shown and the gesture under way (read by tests).
    const State& getShownState() const noexcept { return shown; }
    int getPressedPart() const noexcept { return pressedPart; }
    int getShownKnob() const noexcept { return shownKnob; }

    //==================================================================================================================
    // The drawing both pedals share.
    static juce::Font font (float height, bool bold);
    /** A screw of radius `size` centred on `centre`. */
    static void drawScrew (juce::Graphics&, juce::Point<float> centre, float size);
    /** A metal footswitch in `area` with its LED in `led` (lit in `ledOn` while active, `ledOff` otherwise) and its
        caption under it. */
    static void drawSwitch (juce::Graphics&, juce::Rectangle<float> area, juce::Rectangle<float> led,
                            const juce::String& caption, juce::Colour ledOn, juce::Colour ledOff, bool active,
                            bool pressed, float scale);
    /** A metal knob face in `area` pointing at `value` (0 ... 1), ringed in `accent` while highlighted. */
    static void drawKnobFace (juce::Graphics&, juce::Rectangle<float> area, float value, juce::Colour accent,
                              bool highlighted);
    /** The rounded body with its drop shadow, outlines and four screws. */
    static void drawBody (juce::Graphics&, juce::Rectangle<float> body, float scale, juce::Colour top,
                          juce::Colour bottom, float innerAlpha, juce::Colour stroke);
    /** A single fitted line of text. */
    static void drawLine (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area, juce::Font,
                          juce::Colour, juce::Justification);

    /** The body rectangle of a pedal of local bounds `bounds`, leaving room for the drop shadow. */
    static juce::Rectangle<float> bodyOf (juce::Rectangle<float> bounds);

    /** Moves `pedal` to its top-left at the press plus `offset`, kept inside `limit` (in the parent's coordinates),
        or inside its parent when `limit` is empty; a pedal larger than the room shrinks to it. */
    static void dragInsideParent (juce::Component& pedal, juce::Rectangle<int> boundsAtPress, juce::Point<int> offset,
                                  juce::Rectangle<int> limit = {});

private:
    void drawDisplay (juce::Graphics&, const Layout&) const;
    void drawMachineSelector (juce::Graphics&, const Layout&) const;
    void drawMachineList (juce::Graphics&, const Layout&) const;
    void drawKnob (juce::Graphics&, const Layout&, int knob) const;

    void selectMachine (int machine);
    void showKnob (int knob);

    State shown;
    int pressedPart = 0;
    juce::Rectangle<int> boundsAtPress;
    float knobValueAtPress = 0.0f;
    int shownKnob = -1;
    juce::uint32 shownUntil = 0;
    bool moved = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SolmeaReverbPedal)
};
