/*
 * Shows a card over its parent where the player ticks the instruments a patch is built from. The
 * constructor turns the offer into notes and one tick box per instrument, with the missing ones
 * disabled; currentChoice reads the boxes back, and the build button follows it at each click.
 * resized computes the card and the text areas that paint and mouseUp rely on. The dialog does not
 * close itself: building and cancelling only call the owner's callbacks.
 */
#include "ui/stage/AutoPatchDialog.h"
#include "ui/look/RoroVazuRozUder.h"

namespace belvarion::stage
{

juce::String patchInstrumentLabel (PatchInstrument instrument)
{
    switch (instrument)
    {
        case PatchInstrument::piano:   return "Piano";
        case PatchInstrument::pad:     return "Pad";
        case PatchInstrument::strings: return "Strings";
        case PatchInstrument::organ:   return juce::String::fromUTF8 ("Órgão");
    }

    return {};
}

juce::String soundFontsLeftOutNote (int lookedAt, int files)
{
    // Empty when every file was examined, and also for 0 of 0; 3 of 8 gives "Só 3 de 8 SoundFonts
    // puderam ser examinados a tempo".
    if (lookedAt >= files)
        return {};

    return juce::String::fromUTF8 ("Só ") + juce::String (lookedAt) + " de " + juce::String (files)
           + " SoundFonts puderam ser examinados a tempo";
}

bool PatchOffer::any() const noexcept
{
    for (auto a : available)
        if (a)
            return true;

    return false;
}

bool PatchChoice::any() const noexcept
{
    for (auto c : chosen)
        if (c)
            return true;

    return false;
}

//==============================================================================
AutoPatchDialog::AutoPatchDialog (const PatchOffer& o) : offer (o)
{
    // Used twice: as a note of its own and to choose the wording for the instruments that are
    // missing.
    const auto leftOut = soundFontsLeftOutNote (offer.soundFontFilesLookedAt, offer.soundFontFiles);

    if (offer.catalogueLoading)
        notes.add (juce::String::fromUTF8 ("Catálogo de timbres ainda carregando…"));

    if (leftOut.isNotEmpty())
        notes.add (leftOut);

    for (int i = 0; i < numPatchInstruments; ++i)
    {
        auto& box = boxes[(size_t) i];
        const auto label = patchInstrumentLabel ((PatchInstrument) i);
        const bool available = offer.available[(size_t) i];
        const auto& sound = offer.soundName[(size_t) i];

        // An available instrument shows its sound's name if it has one. A missing one is called
        // "não instalado" only when every file was examined; after a partial search it is "não
        // encontrado", since an unexamined file might hold it.
        box.setButtonText (available ? (sound.isNotEmpty() ? label + juce::String::fromUTF8 (" — ") + sound : label)
                                     : label + juce::String::fromUTF8 (leftOut.isEmpty() ? " — não instalado" : " — não encontrado"));
        box.setToggleState (available, juce::dontSendNotification);
        box.setEnabled (available);
        box.setColour (juce::ToggleButton::textColourId, juce::Colour (available ? 0xfff5f3f4u : 0xff6e6c78u));
        box.setColour (juce::ToggleButton::tickColourId, juce::Colour (0xfff5f3f4u));
        box.setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff4a4854u));
        box.onClick = [this] { updateBuildButton(); };
        addAndMakeVisible (box);
    }

    buildButton.onClick = [this]
    {
        // Read again at the click, so the owner gets the boxes as they are now and no empty
        // choice.
        const auto choice = currentChoice();

        if (choice.any() && onBuild)
            onBuild (choice);
    };
    cancelButton.onClick = [this] { if (onCancel) onCancel(); };
    addAndMakeVisible (buildButton);
    addAndMakeVisible (cancelButton);
    setWantsKeyboardFocus (false);
    updateBuildButton();
}

PatchChoice AutoPatchDialog::currentChoice() const
{
    PatchChoice choice;

    // The offer is checked as well as the tick, so an instrument that was not offered cannot enter
    // the choice.
    for (size_t i = 0; i < boxes.size(); ++i)
        choice.chosen[i] = offer.available[i] && boxes[i].getToggleState();

    return choice;
}

void AutoPatchDialog::updateBuildButton()
{
    buildButton.setEnabled (currentChoice().any());
}

void AutoPatchDialog::resized()
{
    const int w = getWidth(), h = getHeight();
    const int cardWidth = juce::jmin (w - 16, 440);
    const int rowHeight = 40;
    const int noteHeight = 24 * notes.size();
    // The sum of the pieces cut below, from top margin to bottom margin, so a height changed there
    // must change here too. Four rows without notes need 16 + 34 + 24 + 160 + 0 + 16 + 40 + 16 =
    // 306; each note adds 24.
    const int fullHeight = 16 + 34 + 24 + numPatchInstruments * rowHeight + noteHeight + 16 + 40 + 16;
    // At least 8 pixels stay free above and below: a window 300 high gets a card of 284 instead of
    // 306.
    card = juce::Rectangle<int> (cardWidth, juce::jmin (fullHeight, h - 16)).withCentre (getLocalBounds().getCentre());

    auto content = card.reduced (20, 16);
    titleArea = content.removeFromTop (34);
    content.removeFromTop (24);

    for (auto& box : boxes)
        box.setBounds (content.removeFromTop (rowHeight).reduced (0, 3));

    noteArea = content.removeFromTop (noteHeight);
    content.removeFromTop (16);
    auto buttons = content.removeFromTop (40);
    // Cut from the right, so cancel takes the right end and build sits 10 pixels to its left.
    cancelButton.setBounds (buttons.removeFromRight (120));
    buttons.removeFromRight (10);
    buildButton.setBounds (buttons.removeFromRight (140));
}

void AutoPatchDialog::parentSizeChanged()
{
    // Covers the whole parent, not just the card, so that the dimming reaches everywhere and
    // clicks beside the card arrive in mouseUp.
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void AutoPatchDialog::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.55f));

    const auto cardF = card.toFloat();
    g.setColour (juce::Colour (0xff14141au));
    g.fillRoundedRectangle (cardF, 16.0f);
    g.setColour (juce::Colour (0xff2b2b36u));
    // Half a pixel inwards keeps the one-pixel outline inside the filled card.
    g.drawRoundedRectangle (cardF.reduced (0.5f), 16.0f, 1.0f);

    g.setColour (juce::Colour (0xfff5f3f4u));
    g.setFont (juce::Font (19.0f, juce::Font::bold));
    g.drawText ("AUTO PATCH WORSHIP", titleArea, juce::Justification::centredLeft, true);

    g.setColour (juce::Colour (0xffa3a1adu));
    g.setFont (juce::Font (12.5f));
    // Starts 28 below the title's top and ends at 48, within the 34 + 24 = 58 that resized keeps
    // free above the first box.
    g.drawText (juce::String::fromUTF8 ("Escolha os instrumentos: cada um entra num canal, os outros desligam."),
                titleArea.translated (0, 28).withHeight (20), juce::Justification::centredLeft, true);

    // A copy, because cutting lines from noteArea itself would leave nothing for the next repaint.
    auto lines = noteArea;

    for (const auto& note : notes)
        g.drawText (note, lines.removeFromTop (24), juce::Justification::centredLeft, true);
}

void AutoPatchDialog::mouseUp (const juce::MouseEvent& e)
{
    // Only a plain click beside the card cancels; a drag that ends there does not.
    if (e.mouseWasClicked() && ! card.contains (e.getPosition()) && onCancel)
        onCancel();
}

} // namespace belvarion::stage
