#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The ring of the keys for what draws none of its own (RoroVazuRozUder::drawsOwnFocusMark): a page, a list or a
    scrolled view of the window that Tab or Shift+Tab handed the keys to wears the look's ring inside its bounds,
    over its own drawing and under whatever stands in front of it, until the keys move on. A press that gives it
    the keys leaves no ring: a page takes them at any press on its background, and a frame round the whole page
    after every such press would only distract. Message thread. */
class TabStopRing : private juce::KeyListener,
                    private juce::FocusChangeListener,
                    private juce::AsyncUpdater
{
public:
    explicit TabStopRing (juce::Component& window);
    ~TabStopRing() override;

    /** What wears the ring now; nullptr when nothing does. */
    juce::Component* ringed() const noexcept { return owner.get(); }

private:
    /** Hears a Tab that nothing inside the window took: the window moves the keys next, and the step is looked at
        once that has happened. */
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;
    void handleAsyncUpdate() override;
    void globalFocusChanged (juce::Component*) override;

    void ring (juce::Component*);

    juce::Component& window;
    juce::WeakReference<juce::Component> tabbedFrom, owner;
    bool tabPending = false;
    std::unique_ptr<juce::FocusOutline> outline;

    JUCE_DECLARE_NON_COPYABLE (TabStopRing)
};
