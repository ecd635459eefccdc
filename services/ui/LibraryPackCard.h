#pragma once

#include "services/LibraryCatalogRules.h"
#include "services/LibraryPack.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One row of the library page: a library pack with a coloured badge of its state, its name, version and size, a
    description, an install progress bar and one action button. The card reads from the disk whether its pack is
    installed, needs repair, can be updated, can be downloaded or is sold separately; the page tells it whether the
    catalogue is online and what an offline button says, and reports install progress and failure to it.
    Message thread only. */
class LibraryPackCard : public juce::Component
{
public:
    /** Adds the button, wires its click to `onAction (pack)` and reads the state from the disk. */
    LibraryPackCard (BelvarionServices::LibraryPack pack, bool online, juce::String connectionText);
    ~LibraryPackCard() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Called when the enabled action button is clicked; whether anything happens is the owner's decision. */
    std::function<void (const BelvarionServices::LibraryPack&)> onAction;

    /** Recomputes the state from the disk, clears any install progress or failure, and repaints. */
    void refreshState();
    /** An install of this pack is running: the bar shows `fraction`, the description `text`. */
    void setInstalling (float fraction, const juce::String& text);
    /** The last install failed with `message`: the card offers a retry. */
    void setInstallFailed (const juce::String& message);

    /** Whether the folder holds samples this pack can play. */
    bool containsUsableSample (const juce::File& folder) const;

    const BelvarionServices::LibraryPack& getPack() const noexcept { return pack; }
    juce::TextButton& getActionButton() noexcept { return actionButton; }
    const juce::String& getBadgeText() const noexcept { return badgeText; }
    const juce::String& getProgressText() const noexcept { return progressText; }
    const juce::String& getErrorText() const noexcept { return errorText; }
    juce::Colour getAccentColour() const noexcept { return accentColour; }
    bool isInstalled() const noexcept { return installed; }
    bool isInstalling() const noexcept { return installing; }
    float getProgress() const noexcept { return progress; }

    /** The page sets these directly before `refreshState` when a refresh starts. */
    bool online = false;
    juce::String connectionText;

    /** The drawing style: flat desktop controls unless an ancestor's "solmeaDesktopShell" property says false. */
    static bool desktopControlsFor (const juce::Component& component);

private:
    void applyLook (const BelvarionServices::LibraryPackCardLook& look);
    /** The right-hand slot that holds the button, and the gap left of it, for the card's size class. */
    juce::Rectangle<int> buttonSlot() const;

    BelvarionServices::LibraryPack pack;
    juce::TextButton actionButton;
    juce::String badgeText;
    juce::String progressText;
    juce::String errorText;
    juce::Colour accentColour { juce::Colours::white };
    bool installed = false;
    bool installing = false;
    float progress = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LibraryPackCard)
};
