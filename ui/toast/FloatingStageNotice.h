#pragma once

// The stage notice in a small window of its own, in front of the program's other windows: for the moments when
// another window of the program (the plug-in page, a box, a file chooser) lies over the main window's notice, so the
// answer of PANIC or "Soltar notas" pressed over such a window is read beside the button the player pressed. It never
// takes the keys nor a press (they reach what lies under it), and goes when its notice has had its time. Message
// thread only.

#include "ui/toast/StageToast.h"

#include <functional>

class FloatingStageNotice : public juce::Component,
                            private juce::ComponentListener
{
public:
    FloatingStageNotice();
    ~FloatingStageNotice() override;

    /** Raises this window's native window over its siblings (the framework's own "to front" only asks a window
        manager, and there may be none). */
    std::function<void (void* nativeHandle)> raiseNativeWindow;
    /** Lets the pointer's presses over this window's native window through to what lies under it: the notice must
        never stand between the player and a control. */
    std::function<void (void* nativeHandle)> letPressesThrough;
    /** Where the notice of a size stands beside the pressed dock, both in screen pixels (the main window's rule). */
    std::function<juce::Rectangle<int> (juce::Point<int> noticeSize)> placeFor;

    /** Puts the window, hidden, among the program's windows; the main window does it once it shows, before the
        player can open any other. Does nothing once done. */
    void prepare();

    /** Shows the text as the main window's notice would be drawn at `scale`, at most `maxWidth` wide, magnified by
        `displayScale` as the main window is (its size on the screen is what `placeFor` is given), where `placeFor` puts
        it, in front of the program's other windows. */
    void show (const juce::String& text, int maxWidth, float scale, float displayScale);
    void hide();

    const StageToast& notice() const noexcept { return toast; }

    void paint (juce::Graphics&) override;

private:
    void componentVisibilityChanged (juce::Component&) override;

    StageToast toast;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatingStageNotice)
};
