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

/** The keys of a window of the program beside the main one (the plug-in page's): while the window holds the keys
    itself (its first focus-in takes them), a key goes to its content, as the keys of the content's own controls come
    up to it, and Tab and Shift+Tab that the content does not use enter the ring of what the player sees inside the
    window (`belvarion::mainnav::enterTabRing`); the pages, lists and views Tab reaches there wear the ring
    (TabStopRing). The content steps on with the main window's traverser (`WindowFocusTraverser`), so that Tab passes
    over what the player cannot see. Message thread; goes before the window. */
class WindowKeys : private juce::KeyListener
{
public:
    explicit WindowKeys (juce::ResizableWindow& window);
    ~WindowKeys() override;

    const TabStopRing& getRing() const noexcept { return *ring; }

private:
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    juce::ResizableWindow& window;
    /** Made after this listener is added, so that it hears a Tab before this one takes it. */
    std::unique_ptr<TabStopRing> ring;

    JUCE_DECLARE_NON_COPYABLE (WindowKeys)
};
