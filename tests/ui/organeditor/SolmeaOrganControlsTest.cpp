/*
 * Exercises the editor's basic controls on their own, without a page, a sink or an engine. Values
 * go in through setters, clicks or a hand-made mouse event, and come out through callbacks,
 * getters, computed bounds or the pixels of an image the control was painted into. Much of it
 * guards one contract: a silent update, as a refresh makes it, changes what is shown without a
 * callback, while a gesture reports a real change. Button clicks are delivered through the message
 * loop, so tests that use triggerClick() run the loop briefly before they look at the result.
 */
#include "ui/organeditor/SolmeaOrganControls.h"

#include <gtest/gtest.h>

using namespace belvarion::organ;
using ControlsRect = juce::Rectangle<int>;

TEST (SolmeaOrganDrawbarBank, ClampsValuesAndReportsEveryChange)
{
    SolmeaOrganDrawbarBank bank;
    std::vector<std::pair<int, int>> calls;
    bank.onDrawbarChanged = [&] (int i, int p) { calls.emplace_back (i, p); };

    // Values are limited to 0..8, so -3 becomes 0 and 9 becomes 8 while the others pass unchanged.
    // No callback may follow, or a refresh would be sent back as if the player had moved
    // something.
    bank.setValues ({ -3, 9, 4, 0, 1, 2, 3, 5, 8 }, juce::dontSendNotification);
    EXPECT_EQ (bank.getValues(), (std::array<int, 9> { 0, 8, 4, 0, 1, 2, 3, 5, 8 }));
    EXPECT_TRUE (calls.empty());

    // Drawbar 6 holds 3 from the list above, so 6 is a real change. The reported pair is index
    // first, then value.
    bank.getDrawbar (6)->setValue (6.0, juce::sendNotificationSync);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (calls[0], std::make_pair (6, 6));

    // A double-click returns the drawbar to 0 and reports it.
    calls.clear();
    auto& d = *bank.getDrawbar (6);
    d.setBounds (0, 0, 30, 200);
    // The handler is called directly with a built event, so no window is needed. The 2 near the
    // end is the number of clicks.
    const juce::MouseEvent click (juce::Desktop::getInstance().getMainMouseSource(), juce::Point<float>(), juce::ModifierKeys(), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &d,
                                  &d, juce::Time::getCurrentTime(), juce::Point<float>(), juce::Time::getCurrentTime(), 2, false);
    d.mouseDoubleClick (click);
    EXPECT_EQ (d.getValue(), 0.0);
    // Only the last report is fixed, as drawbar 6 at 0; the number of callbacks a double-click
    // makes is left open.
    ASSERT_FALSE (calls.empty());
    EXPECT_EQ (calls.back(), std::make_pair (6, 0));
    // Text values are rounded to whole steps, so 3.4 reads as 3.
    EXPECT_EQ (d.getTextFromValue (3.4), "3 of 8");
}

TEST (SolmeaOrganDrawbarBank, MidiFeedbackMarksOneDrawbarOnly)
{
    SolmeaOrganDrawbarBank bank;
    bank.setMidiFeedback (2, true);

    for (int i = 0; i < 9; ++i)
    {
        EXPECT_EQ (bank.getDrawbar (i)->isMidiActive(), i == 2) << i;
        EXPECT_EQ (bank.getDrawbar (i)->isMidiPickup(), i == 2) << i;
    }

    // An index of -1 stands for no drawbar and clears both marks, even though the pickup flag is
    // passed as true.
    bank.setMidiFeedback (-1, true);

    for (int i = 0; i < 9; ++i)
    {
        EXPECT_FALSE (bank.getDrawbar (i)->isMidiActive());
        EXPECT_FALSE (bank.getDrawbar (i)->isMidiPickup());
    }
}

TEST (SolmeaOrganDrawbarBank, ColumnsInOneAndTwoRows)
{
    SolmeaOrganDrawbarBank bank;
    bank.setBounds (0, 0, 240, 200);

    // Nine columns with eight gaps of 3 pixels: (240 - 24) / 9 = 24 wide, so a new column starts
    // every 27 pixels and the last one ends exactly at 240.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (bank.getDrawbarBounds (i), ControlsRect (27 * i, 0, 24, 200)) << i;

    EXPECT_EQ (bank.getDrawbarBounds (8), ControlsRect (216, 0, 24, 200));
    // Indices outside 0..8 give an empty rectangle instead of the bounds of a neighbour.
    EXPECT_TRUE (bank.getDrawbarBounds (9).isEmpty());
    EXPECT_TRUE (bank.getDrawbarBounds (-1).isEmpty());

    // With a 3 pixel gap between the rows, each is (103 - 3) / 2 = 50 high and the second starts
    // at 53. Five columns on top get (240 - 12) / 5 = 45 and four below get (240 - 9) / 4 = 57,
    // both rounded down. The last column of each row takes the leftover pixels, hence the checks
    // of the right edge at 240.
    bank.setBounds (0, 0, 240, 103);
    bank.setTwoRowLayout (true);
    EXPECT_EQ (bank.getDrawbarBounds (0), ControlsRect (0, 0, 45, 50));
    EXPECT_EQ (bank.getDrawbarBounds (4).getRight(), 240);
    EXPECT_EQ (bank.getDrawbarBounds (5), ControlsRect (0, 53, 57, 50));
    EXPECT_EQ (bank.getDrawbarBounds (8).getRight(), 240);

    // The separator between the rows sits at half the height.
    juce::Image image (juce::Image::ARGB, 240, 103, true);
    {
        // The inner scope ends the Graphics object before the pixels are read, so its drawing is
        // finished by then.
        juce::Graphics g (image);
        bank.paint (g);
    }
    // 103 / 2 rounds down to 51, and the row above must stay clear. The pixel at x = 2 is clear
    // too, because the line does not reach the edge of the bank.
    EXPECT_GT (image.getPixelAt (120, 51).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (120, 50).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (2, 51).getAlpha(), 0);
}

TEST (SolmeaOrganDrawbar, ShowsItsValueLineFrom108PixelsUp)
{
    // The value line is drawn in gold right under the footage band; a compact drawbar has none there.
    for (const int height : { 107, 108 })
    {
        SCOPED_TRACE (height);
        SolmeaOrganDrawbar d (2, "8'");
        d.setBounds (0, 0, 60, height);
        d.setValue (2.0, juce::dontSendNotification);
        EXPECT_EQ (d.isCompact(), height < 108);

        juce::Image image (juce::Image::ARGB, 60, height, true);
        {
            juce::Graphics g (image);
            d.paint (g);
        }

        // The value band lies at y 25..40, under the 22-pixel footage band; at this value the handle and its fill
        // sit far below it, so gold there can only be the value.
        bool goldText = false;
        for (int y = 26; y < 39; ++y)
            for (int x = 20; x < 40; ++x)
            {
                const auto c = image.getPixelAt (x, y);
                // Gold here means strong red, fairly strong green and limited blue. The alpha
                // limit leaves out faint antialiased edges.
                goldText = goldText || (c.getAlpha() > 64 && c.getRed() > 180 && c.getGreen() > 120 && c.getBlue() < 130);
            }

        EXPECT_EQ (goldText, height >= 108);
    }
}

TEST (SolmeaOrganSegmentedControl, NotifiesOnlyRealChanges)
{
    SolmeaOrganSegmentedControl control ("MODE", { "A", "B", "C" });
    std::vector<int> calls;
    control.onSelectionChanged = [&] (int i) { calls.push_back (i); };
    EXPECT_EQ (control.getSelectedIndex(), 0);
    EXPECT_TRUE (control.getOptionButton (0)->getToggleState());

    // Index 7 is limited to the last option, 2, and the callback reports the limited index. Asking
    // for 2 again is no change, so it stays silent whatever the notification type.
    control.setSelectedIndex (7, juce::sendNotification);
    EXPECT_EQ (control.getSelectedIndex(), 2);
    EXPECT_EQ (calls, (std::vector<int> { 2 }));

    control.setSelectedIndex (2, juce::sendNotificationAsync);
    EXPECT_EQ (calls.size(), 1u);

    control.setSelectedIndex (0, juce::dontSendNotification);
    EXPECT_EQ (control.getSelectedIndex(), 0);
    EXPECT_EQ (calls.size(), 1u);
    EXPECT_TRUE (control.getOptionButton (0)->getToggleState());
    EXPECT_FALSE (control.getOptionButton (2)->getToggleState());

    control.getOptionButton (1)->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (calls, (std::vector<int> { 2, 1 }));
    EXPECT_EQ (control.getOptionButton (1)->getTitle(), "MODE: B");

    // Two gaps of 3 leave 94 pixels, or 31 per option after rounding down. The last option takes
    // the spare pixel, so it is 32 wide and ends at 100.
    control.setBounds (0, 0, 100, 30);
    EXPECT_EQ (control.getOptionBounds (0), ControlsRect (0, 0, 31, 30));
    EXPECT_EQ (control.getOptionBounds (1), ControlsRect (34, 0, 31, 30));
    EXPECT_EQ (control.getOptionBounds (2), ControlsRect (68, 0, 32, 30));
    EXPECT_TRUE (control.getOptionBounds (3).isEmpty());

    // With no options there is nothing to select, so the index stays at 0 whatever is asked for.
    SolmeaOrganSegmentedControl empty ("NONE", {});
    empty.setSelectedIndex (3, juce::sendNotification);
    EXPECT_EQ (empty.getSelectedIndex(), 0);
}

TEST (SolmeaOrganSegmentedControl, AnUnlitSelectionIsKeptAndStillTakesClicks)
{
    SolmeaOrganSegmentedControl control ("Percussion harmonic", { "2ND", "3RD" });
    std::vector<int> calls;
    control.onSelectionChanged = [&] (int i) { calls.push_back (i); };
    control.setSelectedIndex (1, juce::dontSendNotification);

    // Unlit affects only the display: the buttons go dark and the control turns partly
    // transparent, but the selected index is kept.
    control.setSelectionLit (false);
    EXPECT_EQ (control.getSelectedIndex(), 1);
    EXPECT_FALSE (control.getOptionButton (0)->getToggleState());
    EXPECT_FALSE (control.getOptionButton (1)->getToggleState());
    EXPECT_LT (control.getAlpha(), 1.0f);

    control.setSelectedIndex (1, juce::dontSendNotification);
    EXPECT_FALSE (control.getOptionButton (1)->getToggleState()) << "a refresh keeps it unlit";
    control.getOptionButton (0)->triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The click moves the index from 1 to 0 and is reported as usual, while the button stays dark
    // until the selection is lit again. Lighting it then shows option 0, the one chosen in the
    // meantime.
    EXPECT_EQ (calls, (std::vector<int> { 0 }));
    EXPECT_FALSE (control.getOptionButton (0)->getToggleState());

    control.setSelectionLit (true);
    EXPECT_TRUE (control.getOptionButton (0)->getToggleState());
    EXPECT_FALSE (control.getOptionButton (1)->getToggleState());
    EXPECT_EQ (control.getAlpha(), 1.0f);
}

TEST (SolmeaOrganParameterSlider, MapsPercentToNormalised)
{
    SolmeaOrganParameterSlider slider ("DRIVE", SolmeaOrganParameterSlider::Presentation::rotary);
    // The slider runs from 0 to 100, so the normalised value is limited to 1 and shows as 100.
    slider.setNormalisedValue (1.4f, juce::dontSendNotification);
    EXPECT_EQ (slider.getValue(), 100.0);
    slider.setValue (37.0);
    EXPECT_FLOAT_EQ (slider.getNormalisedValue(), 0.37f);
    EXPECT_EQ (slider.getTitle(), "DRIVE");
}

TEST (SolmeaOrganPanel, DetailNeedsRoomAndContentSitsUnderTheTitle)
{
    SolmeaOrganPanel panel ("DRAWBARS", "HARMONIC ENGINE", true);
    panel.setSize (118, 100);
    EXPECT_FALSE (panel.drawsDetail());
    panel.setSize (119, 100);
    EXPECT_TRUE (panel.drawsDetail());
    // At this height the margins are 8 and the title takes the top 44, which leaves 119 - 16 = 103
    // by 100 - 44 - 8 = 48. One below 80 high, the panel uses margins of 4 and a top of 22, giving
    // 111 by 53.
    EXPECT_EQ (panel.getContentBounds(), ControlsRect (8, 44, 103, 48));
    panel.setSize (119, 79);
    EXPECT_EQ (panel.getContentBounds(), ControlsRect (4, 22, 111, 53));
    EXPECT_FALSE (panel.isAccessible());
}

TEST (SolmeaOrganPanel, TheDetailStaysClearOfTheStatusDotAndTheTitle)
{
    // A long detail, drawn: no text in the columns beside the dot (it once ran under it, "Slow" read "Slov").
    for (const int height : { 60, 100 })
    {
        SolmeaOrganPanel panel ("ROTARY", "WWWWWWWWWW", false);
        panel.setSize (200, height);
        juce::Image image (juce::Image::RGB, 200, height, true);
        {
            juce::Graphics g (image);
            panel.paint (g);
        }

        const auto detail = panel.getDetailLayout();
        EXPECT_LE (detail.box.getRight(), 200.0f - 19.0f) << height;
        const auto title = SolmeaOrganDesignTokens::stageLabelFont (height < 80 ? 8.5f : 11.5f).getStringWidthFloat ("ROTARY");
        EXPECT_GE (detail.box.getX(), title + 6.0f) << height;
        EXPECT_EQ (panel.getDrawnValues().size(), 1u);

        float brightest = 0.0f;

        // Columns 184 to 189 are left out because the status dot itself is bright. The columns on
        // both sides of it must stay close to the panel's own brightness.
        for (int x : { 200 - 19, 200 - 18, 200 - 17, 200 - 10, 200 - 9, 200 - 8, 200 - 7 })
            for (int y = 4; y < 20; ++y)
                brightest = juce::jmax (brightest, image.getPixelAt (x, y).getBrightness());

        EXPECT_LT (brightest, SolmeaOrganDesignTokens::panel.getBrightness() + 0.08f) << height;
    }

    SolmeaOrganPanel narrow ("ROTARY", "Slow", false);
    narrow.setSize (118, 60);
    EXPECT_TRUE (narrow.getDrawnValues().empty()) << "no detail below 119 pixels";
}

TEST (SolmeaOrganLookAndFeel, CompactButtonsBelow72By40)
{
    // Either side being too small is enough: 71 by 50 is compact for its width and 100 by 39 for
    // its height, while exactly 72 by 40 is not.
    EXPECT_TRUE (SolmeaOrganLookAndFeel::isCompactButton (71, 50));
    EXPECT_FALSE (SolmeaOrganLookAndFeel::isCompactButton (72, 40));
    EXPECT_TRUE (SolmeaOrganLookAndFeel::isCompactButton (100, 39));

    SolmeaOrganLookAndFeel look;
    EXPECT_EQ (look.findColour (juce::TextButton::buttonOnColourId), SolmeaOrganDesignTokens::accent);
    EXPECT_EQ (look.findColour (juce::ComboBox::arrowColourId), SolmeaOrganDesignTokens::gold);
}
