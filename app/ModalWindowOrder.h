#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Keeps the program's boxes that have windows of their own stacked as they were opened: the one holding the input
    in front of the ones it was opened over.

    The framework brings its modal windows back to the front whenever a window behind them gets the keys or a press
    (a box answered, a click on the page under a chooser). On this display it then stacks each older one in front of
    the newer, so the box that holds the input ends up hidden behind the one it was opened over, and every press on
    the program does nothing. The order is looked at a few times a second and put right only when it is wrong.
    Message thread only. */
class ModalWindowOrder : private juce::Timer
{
public:
    /** `stackUnder` stacks the windows of the handles, in their order, under the first handle's window, leaving that
        one in place; it does nothing where they already stand so. */
    using StackUnder = std::function<void (void* window, const std::vector<void*>& under)>;

    explicit ModalWindowOrder (StackUnder stackUnder, int intervalMs = 125);
    ~ModalWindowOrder() override;

    /** Puts the order right now, if two or more boxes have windows of their own. */
    void keepInOrder();

private:
    void timerCallback() override { keepInOrder(); }

    StackUnder stackUnder;
};
