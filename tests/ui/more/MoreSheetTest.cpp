// The "Mais" sheet: its card and rows for the window's five items at two heights, and its click rules (outside the
// card dismisses, the card's empty space does nothing, a dragged press does nothing, a row dismisses and then clicks
// its button).

#include "tests/support/TestEnvironment.h"
#include "ui/more/MoreSheet.h"

#include <gtest/gtest.h>

namespace
{
    struct SheetRig
    {
        SheetRig (int width, int height, int leftInset)
        {
            for (auto* b : { &midi, &cam, &plugins, &libraries, &audio })
                b->onClick = [this, b] { clicked.add (b->getName()); order.add (b->getName()); };

            midi.setName ("midi");
            cam.setName ("cam");
            plugins.setName ("plugins");
            libraries.setName ("libraries");
            audio.setName ("audio");

            sheet = std::make_unique<MoreSheet> (std::vector<MoreSheet::Item> {
                { "navMidi", "Mapear MIDI", "a", &midi, true },
                { "navLiveCam", "SolmeaCam", "b", &cam, true },
                { "navPlugins", "Plugins", "c", &plugins, true },
                { "navLibraries", "Bibliotecas", "d", &libraries, false },
                { "navSpeaker", "Audio e MIDI", "e", &audio, false },
            });
            sheet->onDismiss = [this] { order.add ("dismiss"); ++dismissals; };
            sheet->setLeftInset (leftInset);
            sheet->setSize (width, height);
        }

        juce::MouseEvent event (juce::Point<int> at, bool dragged, juce::Point<int> downAt)
        {
            const auto now = juce::Time::getCurrentTime();
            return { juce::Desktop::getInstance().getMainMouseSource(), at.toFloat(), juce::ModifierKeys::leftButtonModifier,
                     1.0f, 0.0f, 0.0f, 0.0f, 0.0f, sheet.get(), sheet.get(), now, downAt.toFloat(), now, 1, dragged };
        }

        void click (juce::Point<int> at)
        {
            sheet->mouseDown (event (at, false, at));
            sheet->mouseUp (event (at, false, at));
            belvarion::test::pumpMessages (30);
        }

        juce::TextButton midi, cam, plugins, libraries, audio;
        std::unique_ptr<MoreSheet> sheet;
        juce::StringArray clicked, order;
        int dismissals = 0;
    };
}

TEST (MoreSheet, TheCardAndRowsFollowTheWindowHeight)
{
    struct Case
    {
        int height;
        int rowHeight;
        int cardHeight;
    };

    // 700 high: pitch min((700 - 16 - 116) / 5, 58) = 58; 350 high: the pitch floor of 50, the card cut to H - 16.
    const Case cases[] = { { 700, 52, 116 + 5 * 58 }, { 350, 44, 334 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.height);
        SheetRig rig (1280, c.height, 100);
        auto& s = *rig.sheet;

        EXPECT_EQ (s.sectionCount(), 2);
        EXPECT_EQ (s.getCardBounds().getX(), 108);
        EXPECT_EQ (s.getCardBounds().getWidth(), 440);
        EXPECT_EQ (s.getCardBounds().getHeight(), c.cardHeight);
        EXPECT_GE (s.getCardBounds().getY(), 8);

        const auto& rows = s.getRowBounds();
        ASSERT_EQ (rows.size(), 5u);

        // Under the top line and its gap, a heading strip before each section; 6 between rows.
        EXPECT_EQ (rows[0].getY(), s.getCardBounds().getY() + 12 + 44 + 8 + 22);
        EXPECT_EQ (rows[1].getY(), rows[0].getBottom() + 6);
        EXPECT_EQ (rows[3].getY(), rows[2].getBottom() + 6 + 22);

        for (const auto& r : rows)
        {
            EXPECT_EQ (r.getX(), 108 + 16);
            EXPECT_EQ (r.getWidth(), 456 - 48);
            EXPECT_LE (r.getBottom(), s.getCardBounds().getBottom());
            EXPECT_LE (r.getHeight(), c.rowHeight) << r.toString();
        }

        EXPECT_EQ (rows[0].getHeight(), c.rowHeight);
        EXPECT_EQ (s.getCloseButton().getWidth(), 104);
        EXPECT_EQ (s.getCloseButton().getRight(), s.getCardBounds().getRight() - 16);
    }
}

TEST (MoreSheet, TheCardNeverStartsLeftOfTheMoreButton)
{
    SheetRig rig (500, 700, 200);
    EXPECT_EQ (rig.sheet->getCardBounds().getX(), 208);
    EXPECT_EQ (rig.sheet->getCardBounds().getWidth(), 500 - 200 - 16);
}

TEST (MoreSheet, ClicksOutsideTheCardCloseItAndRowsClickTheirButtonAfterwards)
{
    SheetRig rig (1280, 700, 100);
    const auto card = rig.sheet->getCardBounds();
    const auto rows = rig.sheet->getRowBounds();

    // The card's empty space (its title line) does nothing.
    rig.click (rig.sheet->getTitleBounds().getCentre());
    EXPECT_EQ (rig.dismissals, 0);

    // The dimmed area outside the card dismisses.
    rig.click ({ card.getRight() + 40, card.getCentreY() });
    EXPECT_EQ (rig.dismissals, 1);
    EXPECT_TRUE (rig.clicked.isEmpty());

    // A row: the sheet asks to go first, then its button is clicked.
    rig.order.clear();
    rig.click (rows[3].getCentre());
    EXPECT_EQ (rig.dismissals, 2);
    EXPECT_EQ (rig.clicked, juce::StringArray ("libraries"));
    EXPECT_EQ (rig.order, juce::StringArray ({ "dismiss", "libraries" }));

    // "Fechar" dismisses too.
    rig.sheet->getCloseButton().triggerClick();
    belvarion::test::pumpMessages (30);
    EXPECT_EQ (rig.dismissals, 3);
}

TEST (MoreSheet, ADraggedPressNeitherClosesNorClicksAndLosesItsHighlight)
{
    SheetRig rig (1280, 700, 100);
    const auto row = rig.sheet->getRowBounds()[1];

    rig.sheet->mouseDown (rig.event (row.getCentre(), false, row.getCentre()));
    EXPECT_EQ (rig.sheet->getPressedRow(), 1);

    rig.sheet->mouseUp (rig.event (row.getCentre().translated (30, 0), true, row.getCentre()));
    belvarion::test::pumpMessages (30);
    EXPECT_EQ (rig.sheet->getPressedRow(), -1);
    EXPECT_EQ (rig.dismissals, 0);
    EXPECT_TRUE (rig.clicked.isEmpty());
}
