/*
 * Shows one library pack as a row and keeps its button in step with the pack's state. A refresh
 * inspects the installed pack, while the progress and failure calls lay a running or failed
 * install over that result. Painting only reads the fields these calls leave behind, so each of
 * them ends with a repaint. The card's height picks one of three size classes, and the button and
 * the text column are both measured from the same right-hand slot, which keeps them apart at any
 * width.
 */
#include "services/ui/LibraryPackCard.h"

namespace
{
    enum class SizeClass { small, middle, large };

    // Both limits are inclusive: 100 is small, 101 to 118 is middle, 119 and above is large.
    // Layout and painting each classify the current height again, so nothing has to be kept in
    // step when the card is resized.
    SizeClass sizeClassFor (int height)
    {
        return height <= 100 ? SizeClass::small : (height <= 118 ? SizeClass::middle : SizeClass::large);
    }

    // The three values share one type, so a call that mixes ints and floats does not compile. They
    // need not grow with the class: the button is 150 wide in the middle class but 136 in the
    // large one.
    template <typename T>
    T bySize (SizeClass size, T small, T middle, T large)
    {
        return size == SizeClass::small ? small : (size == SizeClass::middle ? middle : large);
    }

    const juce::Colour greyOnDesktop { 0xffa3a1adu };
}

LibraryPackCard::LibraryPackCard (BelvarionServices::LibraryPack p, bool isOnline, juce::String connection)
    : online (isOnline), connectionText (std::move (connection)), pack (std::move (p))
{
    addAndMakeVisible (actionButton);
    // Capturing `this` holds because the button is a member and its callback goes away with the
    // card. The callback is empty until the owner assigns it, hence the test before the call.
    actionButton.onClick = [this]
    {
        if (onAction)
            onAction (pack);
    };

    // Reads `pack`, `online` and `connectionText`, so it has to come after all three are
    // initialised.
    refreshState();
}

LibraryPackCard::~LibraryPackCard() = default;

bool LibraryPackCard::desktopControlsFor (const juce::Component& component)
{
    // The search starts at the component itself and climbs, so the nearest holder of the property
    // decides, whatever a farther ancestor says. A null pointer means "not set", which differs
    // from a stored false.
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (const auto* value = c->getProperties().getVarPointer ("solmeaDesktopShell"))
            return (bool) *value;

    return true;
}

bool LibraryPackCard::containsUsableSample (const juce::File& folder) const
{
    return BelvarionServices::containsUsableLibrarySample (folder, pack.id);
}

// Does not repaint and leaves the progress and error texts alone; both callers handle those
// themselves.
void LibraryPackCard::applyLook (const BelvarionServices::LibraryPackCardLook& look)
{
    badgeText = look.badgeText;
    accentColour = juce::Colour (look.accentArgb);
    actionButton.setButtonText (look.buttonText);
    actionButton.setEnabled (look.buttonEnabled);
    installed = look.installed;
}

void LibraryPackCard::refreshState()
{
    // Dropping the install and failure state first lets the description fall back to the pack's
    // own text.
    installing = false;
    progress = 0.0f;
    progressText.clear();
    errorText.clear();

    applyLook (BelvarionServices::cardLookFor (pack, BelvarionServices::inspectInstalledPack (pack), online,
                                               connectionText));
    repaint();
}

// Badge, accent and `installed` keep the values of the last applied look. The fraction is stored
// as given and limited only when the bar is drawn, so `getProgress` can return a value outside
// 0..1.
void LibraryPackCard::setInstalling (float fraction, const juce::String& text)
{
    installing = true;
    progress = fraction;
    progressText = text;
    errorText.clear();
    actionButton.setButtonText ("Instalando...");
    actionButton.setEnabled (false);
    repaint();
}

void LibraryPackCard::setInstallFailed (const juce::String& message)
{
    installing = false;
    progressText = message;
    errorText = message;
    // `installed` still holds what the last applied look said, because a running install does not
    // touch it. The failed look is worked out from that value before `applyLook` overwrites it.
    applyLook (BelvarionServices::failedCardLook (pack, installed, online));
    repaint();
}

//==============================================================================
juce::Rectangle<int> LibraryPackCard::buttonSlot() const
{
    const auto h = getHeight();
    const auto size = sizeClassFor (h);
    const int buttonWidth = bySize (size, 112, 150, 136);
    const int marginX = bySize (size, 10, 14, 18);

    // A card 400 wide and 110 high is middle: the slot is 150 wide and starts at 400 - 14 - 150 =
    // 236. On a small card only 100 wide the slot shrinks to 80, and below twice the margin it
    // becomes empty instead of negative.
    const int slotWidth = juce::jmax (0, juce::jmin (buttonWidth, getWidth() - 2 * marginX));
    return { getWidth() - marginX - slotWidth, 0, slotWidth, h };
}

void LibraryPackCard::resized()
{
    const auto size = sizeClassFor (getHeight());
    const int buttonWidth = bySize (size, 112, 150, 136);
    const int buttonHeight = bySize (size, 36, 48, 42);
    const int marginY = bySize (size, 7, 8, 16);

    const auto slot = buttonSlot();
    const auto inner = slot.withTrimmedTop (marginY).withTrimmedBottom (marginY);
    // At height 110 the inner area is 94 high, so the 48 high button sits centred with its top at
    // 31. The inner limits keep the button inside the slot on very low or narrow cards.
    actionButton.setBounds (inner.withSizeKeepingCentre (juce::jmin (buttonWidth, slot.getWidth()),
                                                         juce::jmin (buttonHeight, juce::jmax (0, inner.getHeight()))));
}

void LibraryPackCard::paint (juce::Graphics& g)
{
    const bool desktop = desktopControlsFor (*this);
    const auto size = sizeClassFor (getHeight());
    const float radius = size == SizeClass::small ? 8.0f : 10.0f;
    const auto box = getLocalBounds().toFloat().reduced (1.0f);

    // 1. Background.
    if (desktop)
    {
        g.setColour (juce::Colour (0xff24242eu));
        g.fillRoundedRectangle (box, radius);
        g.setColour (juce::Colours::white.withAlpha (0.055f));
        g.drawRoundedRectangle (box, radius, 1.0f);
    }
    else
    {
        g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff262630u), box.getY(),
                                                           juce::Colour (0xff19191fu), box.getBottom()));
        g.fillRoundedRectangle (box, radius);
        g.setColour (juce::Colours::white.withAlpha (0.10f));
        // The highlight starts and ends one radius in, so it stays clear of the rounded corners.
        g.fillRect (box.getX() + radius, box.getY() + 1.0f, juce::jmax (0.0f, box.getWidth() - 2.0f * radius), 1.0f);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.drawRoundedRectangle (box, radius, 1.0f);

        // Leaves 8 pixels free above and below, 94 high on a card of 110, but never less than 6.
        const float stripeHeight = juce::jmax (6.0f, (float) getHeight() - 16.0f);
        g.setColour (accentColour.withMultipliedAlpha (0.72f));
        g.fillRoundedRectangle (box.getX(), 8.0f, 2.5f, stripeHeight, 1.25f);
    }

    // 2. The text column.
    const int left = bySize (size, 12, 14, 18);
    const int top = bySize (size, 8, 10, 13);
    const int gap = bySize (size, 8, 12, 18);
    // The column is used up from the top: badge, title and meta each cut their line off it, and
    // the description gets the rest. For the 400 by 110 card it is 236 - 12 - 14 = 210 wide and 90
    // high.
    auto column = juce::Rectangle<int> (left, top, juce::jmax (0, buttonSlot().getX() - gap - left),
                                        juce::jmax (0, getHeight() - 2 * top));

    // 3. The badge line.
    auto badgeLine = column.removeFromTop (juce::jmin (column.getHeight(), bySize (size, 16, 18, 20)));

    if (desktop)
    {
        g.setColour (accentColour);
        g.setFont (juce::Font (bySize (size, 9.5f, 11.5f, 11.0f), juce::Font::bold).withExtraKerningFactor (0.025f));
        g.drawText (badgeText, badgeLine, juce::Justification::centredLeft, true);
    }
    else
    {
        const auto font = juce::Font (size == SizeClass::small ? 8.5f : 9.5f, juce::Font::bold).withExtraKerningFactor (0.07f);
        // The pill fits its text plus 16 pixels and is at least 56 wide, but the line's width wins
        // over both.
        const int pillWidth = juce::jmin (badgeLine.getWidth(),
                                          juce::jmax (56, (int) std::ceil (font.getStringWidthFloat (badgeText)) + 16));
        const auto pill = badgeLine.withWidth (pillWidth).translated (0, 1).toFloat();
        g.setColour (accentColour.withMultipliedAlpha (0.15f));
        g.fillRoundedRectangle (pill, 4.0f);
        g.setColour (accentColour.withMultipliedAlpha (0.48f));
        g.drawRoundedRectangle (pill.reduced (0.5f), 4.0f, 1.0f);
        g.setColour (accentColour);
        g.setFont (font);
        g.drawText (badgeText, pill.toNearestInt(), juce::Justification::centred, true);
    }

    // 4. The title.
    auto titleLine = column.removeFromTop (juce::jmin (column.getHeight(), bySize (size, 22, 27, 35)));
    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (bySize (size, 15.0f, 17.0f, 19.0f), juce::Font::bold));
    g.drawFittedText (BelvarionAndroidDezav::titleForPack (pack.id, pack.name), titleLine,
                      juce::Justification::centredLeft, 1, 0.8f);

    // 5. The meta line: version and download size.
    juce::String meta;

    if (pack.versionName.isNotEmpty())
        meta << "v" << pack.versionName;

    // The separator appears only after a version; a size that is not above 0 is left out.
    if (pack.downloadBytes > 0)
        meta << (meta.isNotEmpty() ? "  /  " : "") << BelvarionServices::humanBytes (pack.downloadBytes);

    // Without a meta line no height is taken, so the description moves up.
    if (meta.isNotEmpty())
    {
        auto metaLine = column.removeFromTop (juce::jmin (column.getHeight(), bySize (size, 13, 16, 18)));
        g.setColour (desktop ? greyOnDesktop : juce::Colours::white.withAlpha (0.42f));
        g.setFont (juce::Font (size == SizeClass::small ? 9.5f : 11.5f));
        g.drawText (meta, metaLine, juce::Justification::centredLeft, true);
    }

    // 6. The description: install progress, the last failure, or the pack's own words.
    const auto description = installing ? progressText
                                        : (errorText.isNotEmpty() ? errorText
                                                                  : BelvarionAndroidDezav::descriptionHintForPack (pack.id, pack.description));
    g.setColour (desktop ? greyOnDesktop : juce::Colours::white.withAlpha (0.62f));
    g.setFont (juce::Font (bySize (size, 10.5f, 12.0f, 12.5f)));
    // On the 110 high card 90 - 18 - 27 - 16 = 29 pixels remain here for two lines.
    g.drawFittedText (description, column, juce::Justification::topLeft, size == SizeClass::large ? 3 : 2, 0.8f);

    // 7. The install progress bar along the bottom edge.
    if (installing)
    {
        const int inset = size == SizeClass::small ? 10 : 18;
        const float barHeight = size == SizeClass::small ? 4.0f : 6.0f;
        // Repeats the text column's width so that the bar ends before the button. In the 400 by
        // 110 example it runs from 18 to 14 + 210 - 18 = 206.
        const float right = (float) (left + juce::jmax (0, buttonSlot().getX() - gap - left) - inset);
        const auto track = juce::Rectangle<float> ((float) inset, (float) getHeight() - barHeight - (float) inset * 0.5f,
                                                   juce::jmax (0.0f, right - (float) inset), barHeight);
        g.setColour (juce::Colours::white.withAlpha (0.08f));
        g.fillRoundedRectangle (track, 3.0f);
        g.setColour (juce::Colour (0xffff5a6eu));
        g.fillRoundedRectangle (track.withWidth (track.getWidth() * juce::jlimit (0.0f, 1.0f, progress)), 3.0f);
    }
}
