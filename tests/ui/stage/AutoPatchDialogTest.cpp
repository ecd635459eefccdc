// The auto patch dialog: instruments that are not installed are shown as such and cannot be chosen, "MONTAR"
// reports the ticked ones and needs one, and "Cancelar" or a click outside the card cancel.

#include "tests/support/TestEnvironment.h"
#include "ui/stage/AutoPatchDialog.h"

#include <gtest/gtest.h>

using namespace belvarion::stage;

namespace
{
    PatchOffer pianoAndOrganOnly()
    {
        PatchOffer offer;
        offer.available = { true, false, false, true };
        offer.soundName = { "Velvet XL", {}, {}, "Vavazoz Hybrid" };
        return offer;
    }

    /** A press as a player makes it: the button's click arrives on the next turns of the message loop. */
    void press (juce::Button& button)
    {
        button.triggerClick();
        belvarion::test::pumpMessages (50);
    }

    juce::MouseEvent clickAt (juce::Component& target, juce::Point<int> at)
    {
        const auto now = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), juce::ModifierKeys(), 1.0f, 0.0f, 0.0f,
                 0.0f, 0.0f, &target, &target, now, at.toFloat(), now, 1, false };
    }
}

TEST (AutoPatchDialog, ShowsWhatIsMissingAndReportsOnlyTheTickedInstruments)
{
    AutoPatchDialog dialog (pianoAndOrganOnly());
    dialog.setSize (900, 600);
    std::vector<PatchChoice> built;
    int cancels = 0;
    dialog.onBuild = [&] (PatchChoice c) { built.push_back (c); };
    dialog.onCancel = [&] { ++cancels; };

    struct Row { PatchInstrument instrument; const char* text; bool enabled; };
    const Row rows[] = {
        { PatchInstrument::piano, "Piano — Velvet XL", true },
        { PatchInstrument::pad, "Pad — não instalado", false },
        { PatchInstrument::strings, "Strings — não instalado", false },
        { PatchInstrument::organ, "Órgão — Vavazoz Hybrid", true },
    };

    for (const auto& row : rows)
    {
        auto& box = dialog.tickBox (row.instrument);
        EXPECT_EQ (box.getButtonText(), juce::String::fromUTF8 (row.text));
        EXPECT_EQ (box.isEnabled(), row.enabled) << row.text;
        EXPECT_EQ (box.getToggleState(), row.enabled) << "what is there starts ticked: " << row.text;
        EXPECT_TRUE (dialog.getCardBounds().contains (box.getBounds())) << row.text;
    }

    // The organ unticked: only the piano is built.
    press (dialog.tickBox (PatchInstrument::organ));
    press (dialog.getBuildButton());
    ASSERT_EQ (built.size(), 1u);
    EXPECT_EQ (built[0].chosen, (std::array<bool, 4> { true, false, false, false }));

    // Nothing ticked: "MONTAR" does nothing.
    press (dialog.tickBox (PatchInstrument::piano));
    EXPECT_FALSE (dialog.getBuildButton().isEnabled());
    press (dialog.getBuildButton());
    EXPECT_EQ (built.size(), 1u);

    // A disabled box cannot be ticked into the choice.
    dialog.tickBox (PatchInstrument::pad).setToggleState (true, juce::sendNotification);
    EXPECT_FALSE (dialog.currentChoice().any());

    press (dialog.getCancelButton());
    EXPECT_EQ (cancels, 1);

    // A click on the card's empty space is nothing; one outside the card cancels.
    const auto card = dialog.getCardBounds();
    dialog.mouseUp (clickAt (dialog, { card.getCentreX(), card.getY() + 4 }));
    EXPECT_EQ (cancels, 1);
    dialog.mouseUp (clickAt (dialog, { 4, 4 }));
    EXPECT_EQ (cancels, 2);
}

// A look at the SoundFonts that ran out of time before its last file calls nothing "não instalado": what it did not
// find may lie in the files it left, and a line under the boxes says how many of them it looked at, whole in the card
// of the smallest window.
TEST (AutoPatchDialog, AfterALookCutShortWhatWasNotFoundIsNotCalledMissingAndTheCountIsSaid)
{
    auto offer = pianoAndOrganOnly();
    offer.soundFontFiles = 3000;
    offer.soundFontFilesLookedAt = 1234;
    offer.catalogueLoading = true;
    AutoPatchDialog dialog (offer);
    dialog.setSize (960, 570);

    EXPECT_EQ (dialog.tickBox (PatchInstrument::pad).getButtonText(), juce::String::fromUTF8 ("Pad — não encontrado"));
    EXPECT_EQ (dialog.tickBox (PatchInstrument::strings).getButtonText(), juce::String::fromUTF8 ("Strings — não encontrado"));
    EXPECT_FALSE (dialog.tickBox (PatchInstrument::pad).isEnabled());

    const auto note = soundFontsLeftOutNote (1234, 3000);
    EXPECT_EQ (note, juce::String::fromUTF8 ("Só 1234 de 3000 SoundFonts puderam ser examinados a tempo"));
    EXPECT_LE (juce::Font (12.5f).getStringWidthFloat (note), (float) dialog.getCardBounds().reduced (20, 0).getWidth());

    // Both notes lie between the last box and the buttons.
    const auto lastBox = dialog.tickBox (PatchInstrument::organ).getBounds();
    EXPECT_GE (dialog.getBuildButton().getY() - lastBox.getBottom(), 2 * 24);

    // Every file looked at: the note is empty, and what is not there is not installed.
    EXPECT_TRUE (soundFontsLeftOutNote (3000, 3000).isEmpty());
    EXPECT_TRUE (soundFontsLeftOutNote (0, 0).isEmpty());
}
