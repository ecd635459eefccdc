#pragma once

// For tests that drive the started program with a real pointer: in self-test mode, SIGUSR1 makes the program write
// where its controls stand on the screen, so a test can press a control by its text at any window size.

#include "dsp/BlockTimeRecorder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** While it lives (self-test mode only), SIGUSR1 writes to the log one line per control that is showing on any
    window of the program, then an end line:
        QA_CONTROL: text="▶ Ouvir" id="" x=1290 y=322 w=88 h=32
        QA_CONTROL_END
    A control is a button (its text), or any component with a component ID or a title (a label or a combo box with
    an ID by the text it shows); the rectangle is the part of it its parents leave visible, in screen pixels (a
    control they hide entirely is left out). The component that holds the keyboard focus is told too, whatever it
    carries, and its line ends in " keys=1". SIGUSR2 asks whether the windows have drawn: what they were asked to
    draw so far is drawn and on the screen when the program writes
        QA_DRAWN
    and, just before that line, the count the diagnostic line's "callback_overruns=" prints, as it stands now (a
    test that listened to a stretch asks then instead of waiting for the housekeeping's next line), with the largest
    load of a block (its time over its length) since the previous answer and what that block carried (a thread put
    aside or a processor taken away tells a block the machine held up):
        QA_DIAG: callback_overruns=3 worst_block_load=0.21 worst_block_causes=content_change+interrupted
    The signals only set a flag; a 10 ms timer on the message thread answers. Message thread. */
class QaControlMap : private juce::Timer
{
public:
    /** `callbackOverruns` reads the count the diagnostic line prints, `takeWorstBlock` takes the worst block since
        it was last taken (message thread; without it the answer leaves the block out). */
    explicit QaControlMap (std::function<int()> callbackOverruns,
                           std::function<belvarion::realtime::BlockLoad()> takeWorstBlock = {});
    ~QaControlMap() override;

    /** The lines for the components showing now (without the end line). */
    static juce::StringArray describeShowingControls();

private:
    void timerCallback() override;

    std::function<int()> callbackOverruns;
    std::function<belvarion::realtime::BlockLoad()> takeWorstBlock;
};
