/*
 * Draws the learn frame and its label from state that setTarget and showReceipt leave behind, and
 * recomputes their position from the live target on every use. A 24 Hz timer drives advance(),
 * which moves the pulse, repaints the affected region and ends an expired receipt by clearing the
 * target as well. Each repaint covers both the new region and lastDrawnArea, so a frame that moved
 * leaves no trace. For mouse input, hitTest and mouseDown look beneath the overlay by making it
 * briefly invisible to hit testing through `probing`.
 */
#include "ui/learn/MidiLearnConsoleOverlay.h"

#include "midi/BelvarionMidiLearnTarget.h"

#include <cmath>

namespace
{
    // Shared by outlineRegion and paint, so the measured label width matches the drawn one.
    juce::Font learnOverlayLabelFont() { return juce::Font (11.5f, juce::Font::bold); }
}

MidiLearnConsoleOverlay::MidiLearnConsoleOverlay()
{
    setOpaque (false);
    setWantsKeyboardFocus (false);
}

MidiLearnConsoleOverlay::~MidiLearnConsoleOverlay()
{
    // Ends the ticks before the members that advance() uses are destroyed.
    stopTimer();
}

// `component` may be null; `area`, in the overlay's coordinates, then serves as the target. Any
// receipt still showing is dropped. If the overlay is hidden the timer is left alone, and
// visibilityChanged starts it later.
void MidiLearnConsoleOverlay::setTarget (juce::Component* component, const juce::String& name, juce::Rectangle<int> area)
{
    target = component;
    targetName = name;
    targetArea = area;
    receiptText.clear();
    receiptExpiresMs = 0;

    if (isShowing())
        startTimerHz (24);

    invalidateOverlayBounds();
}

void MidiLearnConsoleOverlay::clearTarget()
{
    stopTimer();
    target = nullptr;
    targetName.clear();
    targetArea = {};
    receiptText.clear();
    receiptExpiresMs = 0;

    // Repaints the old frame's region before lastDrawnArea is forgotten; an empty region falls
    // back to a full repaint.
    if (lastDrawnArea.isEmpty())
        repaint();
    else
        repaint (lastDrawnArea);

    lastDrawnArea = {};
}

// Keeps the target, so the frame stays in place while its colour and label change to the
// receipt's.
void MidiLearnConsoleOverlay::showReceipt (const juce::String& text, bool saved, juce::uint32 nowMs)
{
    receiptText = text;
    receiptSaved = saved;
    receiptExpiresMs = nowMs + 4000;

    if (isShowing())
        startTimerHz (24);

    invalidateOverlayBounds();
}

// Returning false lets the click fall through to the component beneath.
bool MidiLearnConsoleOverlay::hitTest (int x, int y)
{
    if (probing)
        return false;

    if (passThroughTest != nullptr && passThroughTest (localPointToGlobal (juce::Point<int> (x, y))))
        return false;

    if (auto* parent = getParentComponent())
    {
        const auto inParent = getBoundsInParent().getPosition() + juce::Point<int> (x, y);
        // getComponentAt calls this hitTest again. The flag makes that inner call answer false, so
        // the search finds what lies under the overlay and does not recurse.
        probing = true;
        auto* under = parent->getComponentAt (inParent);
        probing = false;

        // The mark may sit on an ancestor of the component hit, so the walk climbs until it
        // reaches the overlay's own parent, which is not tested.
        for (auto* c = under; c != nullptr && c != parent; c = c->getParentComponent())
            if (c->getProperties().contains (BelvarionMidiLearnTarget::selfHandledProperty))
                return false;
    }

    return juce::Component::hitTest (x, y);
}

void MidiLearnConsoleOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Without a handler the click is still taken by the overlay but has no effect.
    if (clickHandler == nullptr)
        return;

    const auto screen = e.getScreenPosition();
    juce::Component* under = nullptr;

    if (auto* parent = getParentComponent())
    {
        probing = true;
        under = parent->getComponentAt (parent->getLocalPoint (nullptr, screen));
        probing = false;
    }

    clickHandler (under, e.getPosition(), screen);
}

void MidiLearnConsoleOverlay::visibilityChanged()
{
    if (isVisible() && (target != nullptr || ! targetArea.isEmpty()))
        startTimerHz (24);
    else
        stopTimer();
}

void MidiLearnConsoleOverlay::timerCallback()
{
    advance (juce::Time::getMillisecondCounter());
}

void MidiLearnConsoleOverlay::advance (juce::uint32 nowMs)
{
    // isShowing() is also false when a parent is hidden, which does not trigger this component's
    // visibilityChanged, so the tick itself stops the timer.
    if (! isShowing() || getWidth() <= 0 || getHeight() <= 0)
    {
        stopTimer();
        return;
    }

    // One full pulse takes about 39 ticks, roughly 1.6 seconds at 24 Hz.
    pulsePhase += 0.16f;

    if (pulsePhase > juce::MathConstants<float>::twoPi)
        pulsePhase -= juce::MathConstants<float>::twoPi;

    // Zero means no receipt. The signed difference survives the counter's wrap: a receipt shown at
    // 4294967000 expires at 3704, and at 4294967290 the difference is −3710, so it stays.
    if (receiptExpiresMs != 0 && (int32_t) (nowMs - receiptExpiresMs) >= 0)
    {
        clearTarget();
        return;
    }

    if (target != nullptr || ! targetArea.isEmpty() || receiptText.isNotEmpty())
        invalidateOverlayBounds();
}

juce::Rectangle<int> MidiLearnConsoleOverlay::targetRectangle() const
{
    // Follows a component that moves. Once it is deleted the weak reference reads null and the
    // stored rectangle is used.
    if (auto* c = target.get())
        return getLocalArea (c->getParentComponent(), c->getBounds());

    return targetArea;
}

juce::String MidiLearnConsoleOverlay::labelText() const
{
    if (receiptText.isNotEmpty())
        return juce::String::fromUTF8 (receiptSaved ? "✓ " : "! ") + receiptText;

    return targetName.isNotEmpty() ? "AGUARDANDO MIDI: " + targetName : juce::String ("AGUARDANDO SINAL MIDI...");
}

// Centres the label on the target but keeps it 4 px from the sides: in an 800 px overlay a target
// centred at x 20 with 100 px of text gives a 120 px box moved from −40 to 4. It goes above the
// target if there is room, otherwise below, and otherwise over the target's top edge.
juce::Rectangle<int> MidiLearnConsoleOverlay::labelBoxFor (juce::Rectangle<int> t, int textWidth) const
{
    const int width = juce::jmin (textWidth + 20, juce::jmax (0, getWidth() - 16));
    int x = t.getCentreX() - width / 2;
    x = juce::jlimit (4, juce::jmax (4, getWidth() - 4 - width), x);
    int y = 0;

    if (t.getY() > 34)
    {
        y = t.getY() - 31;
    }
    else
    {
        y = t.expanded (8).getBottom() + 1;

        if (y + 22 > getHeight() - 4)
            y = t.getY() < 5 ? 4 : t.getY();
    }

    return { x, y, width, 22 };
}

juce::Rectangle<int> MidiLearnConsoleOverlay::outlineRegion() const
{
    const auto t = targetRectangle();

    if (t.isEmpty())
        return {};

    const auto label = labelBoxFor (t, learnOverlayLabelFont().getStringWidth (labelText()));
    // The margins cover the frame, drawn 4 px outside the target, and the label's shadow, drawn 2
    // px lower.
    auto region = t.expanded (8).getUnion (label.expanded (0, 2));
    region = region.getIntersection ({ t.getX() - 220, region.getY(), t.getWidth() + 440, region.getHeight() });
    return region.getIntersection (getLocalBounds());
}

void MidiLearnConsoleOverlay::invalidateOverlayBounds()
{
    const auto region = outlineRegion();

    if (region.isEmpty())
        repaint();
    else
        repaint (region.getUnion (lastDrawnArea));

    lastDrawnArea = region;
}

void MidiLearnConsoleOverlay::paint (juce::Graphics& g)
{
    const auto t = targetRectangle();

    if (t.isEmpty())
        return;

    auto colour = receiptText.isNotEmpty() ? (receiptSaved ? juce::Colour (0xff2ecc71u) : juce::Colour (0xffef6262u))
                                           : juce::Colour (0xffffa800u);
    // The alpha swings between 0.4 and 1.0.
    colour = colour.withAlpha (0.7f + 0.3f * std::sin (pulsePhase));

    g.setColour (colour);
    g.drawRoundedRectangle (t.expanded (4).toFloat(), 5.0f, 1.5f);

    const auto text = labelText();
    const auto font = learnOverlayLabelFont();
    const auto box = labelBoxFor (t, font.getStringWidth (text));

    g.setColour (juce::Colours::black.withAlpha (0.65f));
    g.fillRoundedRectangle (box.translated (0, 2).toFloat(), 5.0f);
    g.setColour (juce::Colour (0xf412151du));
    g.fillRoundedRectangle (box.toFloat(), 5.0f);
    g.setColour (colour.withAlpha (0.95f));
    g.drawRoundedRectangle (box.toFloat(), 5.0f, 1.2f);
    g.setFont (font);
    g.setColour (receiptText.isNotEmpty() ? juce::Colour (0xff98ffadu) : juce::Colours::white);
    g.drawText (text, box.withTrimmedLeft (4), juce::Justification::centred, true);

    // The target may have moved since the last invalidation, so what was really drawn is added for
    // the next repaint to erase.
    lastDrawnArea = lastDrawnArea.getUnion (outlineRegion());
}
