/*
 * Adapts the framework's audio device selector from outside by searching its component tree for
 * two controls. Each layout rebinds the output test button, then lays a replacement component over
 * the buffer-size combo, which turns transparent but stays alive. BufferSizeButtons works on such
 * a combo through a SafePointer: a click changes the combo's selection, the combo's own handlers
 * do the rest, and refresh() reads the outcome back. The combo therefore remains the one holder of
 * the selected size.
 */
#include "ui/audio/GuardedAudioDeviceSelector.h"

namespace belvarion::audiopage
{

namespace
{
    // Depth first, each parent before its children, and without root itself. The child lists are
    // walked live, so visit must not add, remove or reorder components.
    template <typename Visit>
    void forEachDescendant (juce::Component& root, Visit&& visit)
    {
        for (auto* child : root.getChildren())
        {
            visit (*child);
            forEachDescendant (*child, visit);
        }
    }

    /** The label attached to a component, looked for among its siblings. */
    juce::Label* attachedLabel (juce::Component& component)
    {
        // An attached label is placed by JUCE in the same parent as its component, so the siblings
        // are the place to look. A component without a parent has no label to find.
        if (auto* parent = component.getParentComponent())
            for (auto* sibling : parent->getChildren())
                if (auto* label = dynamic_cast<juce::Label*> (sibling); label != nullptr && label->getAttachedComponent() == &component)
                    return label;

        return nullptr;
    }

    juce::ComboBox* findBufferCombo (juce::Component& root)
    {
        for (auto* child : root.getChildren())
        {
            if (auto* combo = dynamic_cast<juce::ComboBox*> (child))
            {
                if (auto* label = attachedLabel (*combo))
                {
                    const auto text = label->getText();

                    // The first text is compared in the language now in force, the second
                    // literally.
                    if (text == TRANS ("Audio buffer size:") || text == "Buffer:")
                        return combo;
                }
            }

            // A child's whole subtree is searched before its next sibling, so the first match in
            // tree order wins.
            if (auto* found = findBufferCombo (*child))
                return found;
        }

        return nullptr;
    }
}

int BelvarionAudioUI::bindOutputTest (juce::Component& root, const std::function<void()>& action)
{
    int bound = 0;

    forEachDescendant (root, [&] (juce::Component& c)
    {
        auto* button = dynamic_cast<juce::TextButton*> (&c);

        if (button == nullptr)
            return;

        // The id set by an earlier binding keeps the button recognisable even if its text or
        // tooltip has changed since. A freshly built button has no such id and must match by text.
        const bool alreadyBound = button->getComponentID() == protectedTestId;
        // Text and tooltip must both match, so another button that merely reads "Test" is left
        // alone.
        const bool frameworkTest = button->getButtonText() == TRANS ("Test") && button->getTooltip() == TRANS ("Plays a test tone");

        if (! alreadyBound && ! frameworkTest)
            return;

        button->setComponentID (protectedTestId);
        // Assignment replaces the previous handler, so binding again does not stack actions. The
        // button holds its own copy: a new action reaches it at the next binding.
        button->onClick = action;
        ++bound;
    });

    return bound;
}

juce::ComboBox* BelvarionAudioUI::findBufferSizeCombo (juce::Component& root)
{
    return findBufferCombo (root);
}

//==============================================================================
BufferSizeButtons::BufferSizeButtons()
{
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        auto& b = sizeButtons[i];
        const int size = sizes[i];
        b.setButtonText (juce::String (size));
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff262630u));
        b.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xffd92b40u));
        b.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffa3a1adu));
        b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        b.setTooltip (juce::String::fromUTF8 ("Menor dá menos atraso. Se o som estalar, suba um passo."));
        b.setMouseClickGrabsKeyboardFocus (false);
        b.onClick = [this, size] { choose (size); };
        addAndMakeVisible (b);
    }

    moreButton.setTooltip ("Outros tamanhos de buffer do driver");
    moreButton.setMouseClickGrabsKeyboardFocus (false);
    moreButton.onClick = [this]
    {
        if (auto* combo = driverCombo.getComponent())
            combo->showPopup();
    };
    addAndMakeVisible (moreButton);
    // With no combo set yet, this disables the buttons and leaves just the caret on moreButton.
    refresh();
}

void BufferSizeButtons::choose (int size)
{
    // Choosing the size already in force sends nothing to the device.
    if (auto* combo = driverCombo.getComponent(); combo != nullptr && combo->getSelectedId() != size)
        combo->setSelectedId (size, juce::sendNotificationSync);

    // The synchronous notification has already run the combo's handlers, which may have rebuilt
    // the controls. refresh() asks the SafePointer again instead of reusing the local pointer, and
    // shows what the combo now holds, not what was clicked.
    refresh();
}

void BufferSizeButtons::refresh()
{
    auto* combo = driverCombo.getComponent();
    int selected = 0;
    juce::String text;

    for (size_t i = 0; i < sizes.size(); ++i)
    {
        auto& b = sizeButtons[i];
        bool offered = false;

        // Item ids are the sizes themselves, so a size is on offer when an item carries it as id.
        if (combo != nullptr)
            for (int item = 0; item < combo->getNumItems(); ++item)
                offered = offered || combo->getItemId (item) == sizes[i];

        b.setEnabled (offered);
        // No notification, so mirroring the state does not run onClick and send the size back to
        // the combo.
        b.setToggleState (combo != nullptr && combo->getSelectedId() == sizes[i], juce::dontSendNotification);
    }

    if (combo != nullptr)
    {
        selected = combo->getSelectedId();
        text = combo->getText();
    }

    // "256 samples (5.3 ms)" → "5,3 ms".
    auto latency = text.fromLastOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (" ms", false, false).replaceCharacter ('.', ',');

    if (latency.isNotEmpty())
        latency << " ms";

    // A size without a button of its own lights none of the four, so its number goes on
    // moreButton: 1024 with "(21.3 ms)" reads "1024 · 21,3 ms".
    if (selected > 0 && std::find (sizes.begin(), sizes.end(), selected) == sizes.end())
        latency = juce::String (selected) + juce::String::fromUTF8 (" · ") + latency;

    moreButton.setButtonText (latency.isEmpty() ? juce::String::fromUTF8 ("▾") : latency + juce::String::fromUTF8 (" ▾"));
    moreButton.setEnabled (combo != nullptr && combo->getNumItems() > 0);
}

void BufferSizeButtons::resized()
{
    const int w = getWidth(), h = getHeight();
    const int moreWidth = std::min (w / 4, 96);
    moreButton.setBounds (w - moreWidth, 1, moreWidth, h - 2);

    // At width 400, moreButton takes 96 and rest is 296. Less three gaps of 3 px, that gives 71
    // per button, and the last one ends at 3 * 74 + 71 = 293.
    const int rest = w - moreWidth - 8;
    const int each = (rest - 9) / 4;

    for (size_t i = 0; i < sizeButtons.size(); ++i)
        sizeButtons[i].setBounds ((int) i * (each + 3), 1, each, h - 2);
}

void BufferSizeButtons::paint (juce::Graphics& g)
{
    // The buttons sit 1 px inside the top and bottom, so expanding by 1 makes the bar span the
    // full height.
    const auto bar = sizeButtons.front().getBounds().getUnion (sizeButtons.back().getBounds()).toFloat().expanded (2.0f, 1.0f);
    g.setColour (juce::Colour (0xff0f0f13u));
    g.fillRoundedRectangle (bar, 7.0f);
    g.setColour (juce::Colours::white.withAlpha (0.07f));
    g.drawRoundedRectangle (bar.reduced (0.5f), 7.0f, 1.0f);
}

//==============================================================================
GuardedAudioDeviceSelector::GuardedAudioDeviceSelector (juce::AudioDeviceManager& manager, std::function<void()> action)
    : juce::AudioDeviceSelectorComponent (manager, 0, 0, 0, 2, false, false, true, false),
      onOutputTest (std::move (action))
{
    // Binds the controls the base constructor has built, so the action is in place before the
    // first layout.
    BelvarionAudioUI::bindOutputTest (*this, onOutputTest);
}

// The combo belongs to the base class and is deleted after this body, when the listener part of
// this object is already gone. Staying registered would make the dying combo call a destroyed
// listener.
GuardedAudioDeviceSelector::~GuardedAudioDeviceSelector()
{
    if (auto* combo = trackedBufferCombo.getComponent())
        combo->removeComponentListener (this);
}

void GuardedAudioDeviceSelector::resized()
{
    // The base layout must run first, because the placement copies the bounds it gives the combo.
    juce::AudioDeviceSelectorComponent::resized();
    BelvarionAudioUI::bindOutputTest (*this, onOutputTest);
    placeBufferReplacement();
}

// This object listens to the tracked combo alone, so the argument needs no check. The replacement
// follows the combo as the framework shows or hides it.
void GuardedAudioDeviceSelector::componentVisibilityChanged (juce::Component&)
{
    placeBufferReplacement();
}

void GuardedAudioDeviceSelector::placeBufferReplacement()
{
    // Without a replacement the combo is left visible and usable, and onReplacementPlaced is not
    // called.
    if (replacement == nullptr)
        return;

    auto* combo = BelvarionAudioUI::findBufferSizeCombo (*this);

    // The framework may have swapped the combo since the last call. If the old one was deleted,
    // the SafePointer is already null and there is nothing to unregister.
    if (combo != trackedBufferCombo.getComponent())
    {
        if (auto* old = trackedBufferCombo.getComponent())
            old->removeComponentListener (this);

        trackedBufferCombo = combo;

        if (combo != nullptr)
            combo->addComponentListener (this);
    }

    if (combo != nullptr && combo->isVisible())
    {
        auto* parent = combo->getParentComponent();
        replacement->setVisible (parent != nullptr);

        if (parent != nullptr)
        {
            // Transparency is used rather than setVisible (false), which would make the
            // isVisible() test above fail and hide the replacement too. The combo's visibility
            // thus stays the framework's own signal.
            combo->setAlpha (0.0f);
            combo->setInterceptsMouseClicks (false, false);
            combo->setWantsKeyboardFocus (false);
            // The combo's bounds are relative to its parent, which need not be this component, so
            // they are converted first.
            replacement->setBounds (getLocalArea (parent, combo->getBounds()));
            replacement->toFront (false);
        }
    }
    else
    {
        replacement->setVisible (false);
    }

    // Runs after hiding as well as after placing, with trackedBufferCombo already up to date for
    // the callback to read.
    if (onReplacementPlaced != nullptr)
        onReplacementPlaced();
}

} // namespace belvarion::audiopage
