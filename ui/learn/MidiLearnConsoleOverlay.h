#pragma once

// A transparent layer over the console while MIDI learn is on: it outlines the control being learned with a pulsing
// frame and a label, shows the receipt of a completed mapping for four seconds, and hands clicks on the console to
// the owner's learn-target picker, while clicks on the learn controls (the owner's pass-through test) and on
// controls that handle learn clicks themselves go through to them.
//
// Thread contract: message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MidiLearnConsoleOverlay : public juce::Component,
                                private juce::Timer
{
public:
    MidiLearnConsoleOverlay();
    ~MidiLearnConsoleOverlay() override;

    /** True for a screen point that belongs to something else (the learn controls). */
    std::function<bool (juce::Point<int> screenPoint)> passThroughTest;
    /** The learn-target picker: the component under the click (may be null), the local and the screen position. */
    std::function<void (juce::Component*, juce::Point<int> local, juce::Point<int> screen)> clickHandler;

    void setTarget (juce::Component* component, const juce::String& name, juce::Rectangle<int> area);
    void clearTarget();
    /** A completed mapping's receipt, shown four seconds from `nowMs`. */
    void showReceipt (const juce::String& text, bool saved, juce::uint32 nowMs);

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;

    /** One timer step now (the 24 Hz timer calls it); `nowMs` is the millisecond counter. */
    void advance (juce::uint32 nowMs);

    /** The region the outline and its label occupy now, in the overlay's coordinates; empty without a target. */
    juce::Rectangle<int> outlineRegion() const;
    /** Where the label box goes for a target rectangle and a label width. */
    juce::Rectangle<int> labelBoxFor (juce::Rectangle<int> target, int textWidth) const;
    juce::String labelText() const;
    juce::Rectangle<int> targetRectangle() const;

    const juce::String& getTargetName() const noexcept { return targetName; }
    const juce::String& getReceiptText() const noexcept { return receiptText; }
    bool isReceiptSaved() const noexcept { return receiptSaved; }
    juce::uint32 getReceiptExpiry() const noexcept { return receiptExpiresMs; }
    juce::Component* getTargetComponent() const noexcept { return target.get(); }
    bool isPulsing() const noexcept { return isTimerRunning(); }

private:
    void timerCallback() override;
    void invalidateOverlayBounds();

    juce::WeakReference<juce::Component> target;
    juce::String targetName;
    juce::Rectangle<int> targetArea, lastDrawnArea;
    float pulsePhase = 0.0f;
    juce::String receiptText;
    bool receiptSaved = false;
    juce::uint32 receiptExpiresMs = 0;
    bool probing = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearnConsoleOverlay)
};
