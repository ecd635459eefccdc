// The master section of the grids: desktop, compact and short variants.

#include "ui/console/VedizurEditor.h"

#include "ui/look/LimiterReductionMeter.h"
#include "ui/console/ConsoleLayoutMath.h"
#include "ui/look/LevelMeter.h"
#include "ui/look/RoroVazuRozUder.h"

using MasterRect = juce::Rectangle<int>;

namespace
{
    // These four helpers cut a slice off one edge of `a` and shrink `a` itself, so the order of
    // the calls decides who gets space first. The size is clamped to what is left: asking for 20
    // from a rest of 12 yields 12, a negative request yields 0, and whoever comes later gets an
    // empty rectangle instead of one outside the section.
    MasterRect masterTakeTop (MasterRect& a, int h) { return a.removeFromTop (juce::jlimit (0, a.getHeight(), h)); }
    MasterRect masterTakeBottom (MasterRect& a, int h) { return a.removeFromBottom (juce::jlimit (0, a.getHeight(), h)); }
    MasterRect masterTakeLeft (MasterRect& a, int w) { return a.removeFromLeft (juce::jlimit (0, a.getWidth(), w)); }
    MasterRect masterTakeRight (MasterRect& a, int w) { return a.removeFromRight (juce::jlimit (0, a.getWidth(), w)); }

    // Shows the component as well as placing it, because the same components serve all variants
    // and an earlier layout may have hidden this one.
    void showAt (juce::Component& c, MasterRect bounds)
    {
        c.setBounds (bounds);
        c.setVisible (true);
    }
}

// The short variant is laid out completely in its own branch and returns. Desktop and compact
// share the rest: each first divides the height into fx, fader and utility blocks, then common
// code fills the fader and effects blocks. Captions, fonts and slider styles are written again on
// every pass, since switching variants would otherwise leave the previous one's settings behind.
void VedizurEditor::layoutMaster (MasterRect slot, bool desktop)
{
    // Leaves 5 px free on either side; a slot narrower than 10 px gives width 0, not a negative
    // one.
    masterBounds = { slot.getX() + 5, slot.getY(), std::max (slot.getWidth() - 10, 0), slot.getHeight() };
    auto inner = masterBounds.reduced (desktop ? 8 : 10);
    // The take helpers use the size as the upper limit of a clamp that starts at 0, so it must not
    // be negative.
    inner.setSize (std::max (0, inner.getWidth()), std::max (0, inner.getHeight()));
    // Only the short variant sets this again, so clearing it here drops the rule when another
    // variant takes over.
    masterRuleBounds = {};

    // The picture of a recognised master insert.
    masterArtPluginName = {};

    // The first box that matches wins, ignoring case. The name kept here later decides whether the
    // effects block reserves an artwork strip.
    for (auto& box : masterFxBoxes)
    {
        const auto text = box.getText();

        if (text.containsIgnoreCase ("bigsky") || text.containsIgnoreCase ("pianoteq") || text.containsIgnoreCase ("keyscape"))
        {
            masterArtPluginName = text;
            break;
        }
    }

    // Tests the height of the whole editor, not of the slot: 359 is still short, 360 is compact.
    const bool shortVariant = ! desktop && getHeight() <= 359;

    if (shortVariant)
    {
        // This branch returns before the blocks are computed, so rectangles left from an earlier
        // layout have to be emptied here.
        masterFxBounds = masterFaderBounds = masterUtilityBounds = masterArtBounds = {};
        masterFader.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        sustainToggle.setButtonText ("SUS");
        pedalInvertToggle.setButtonText ("Inv.");
        masterAutoEqButton.setButtonText ("EQ");
        masterPunchButton.setButtonText ("PESO");
        globalTransposeLabel.setText ("TRANSPOSE", juce::dontSendNotification);

        auto a = inner;
        masterTakeTop (a, 3);
        masterTitleLabel.setBounds (masterTakeTop (a, 16));
        masterTakeTop (a, 2);
        masterFxTitleLabel.setBounds (masterTakeTop (a, 10));
        masterTakeTop (a, 2);

        for (int s = 0; s < 2; ++s)
        {
            auto row = masterTakeTop (a, 20);
            // Places the open button without changing its visibility, which this method only ever
            // reads.
            masterFxOpenButtons[(size_t) s].setBounds (masterTakeRight (row, 40));
            // Holds back 3 px for the gap before the box. In a row 100 wide, open takes 40, route
            // 32, the gap 3 and the box keeps 25.
            showAt (masterFxRouteButtons[(size_t) s], masterTakeRight (row, std::max (0, std::min (row.getWidth() - 3, 32))));
            masterTakeRight (row, 3);
            showAt (masterFxBoxes[(size_t) s], row);
            masterTakeTop (a, 2);
        }

        auto reverbRow = masterTakeTop (a, 18);
        showAt (reverbEditButton, masterTakeRight (reverbRow, 38));
        masterTakeRight (reverbRow, 2);
        showAt (reverbMachineBox, reverbRow);
        masterTakeTop (a, 2);
        auto returnRow = masterTakeTop (a, 16);
        showAt (reverbReturnLabel, masterTakeLeft (returnRow, 36));
        masterTakeLeft (returnRow, 2);
        showAt (reverbReturnSlider, returnRow);

        if (limiterMeter != nullptr)
        {
            limiterMeter->setBounds ({});
            limiterMeter->setVisible (false);
        }

        masterTakeTop (a, 3);
        masterRuleBounds = masterTakeTop (a, 1);
        masterTakeTop (a, 3);

        // Three fifths of the width, at most 64. With 120 px the column gets 64, and after the
        // gaps and a 23 px meter the fader keeps 27; without a meter the fader gets that space
        // too.
        auto column = masterTakeRight (a, std::min ({ a.getWidth() * 3 / 5, a.getWidth(), 64 }));
        masterTakeRight (a, 4);

        if (masterMeter != nullptr)
        {
            masterMeter->setBounds (masterTakeRight (a, 23));
            masterTakeRight (a, 2);
        }

        masterFader.setBounds (a);
        panicButton.setBounds (masterTakeTop (column, 18));
        masterTakeTop (column, 3);
        auto block = masterTakeTop (column, 44);
        globalTransposeLabel.setBounds (masterTakeBottom (block, 8));
        // The label has already taken 8 of the block's 44 px, so the square knob is at most 36 px
        // a side, less if the column is narrower.
        const int side = std::min (block.getHeight(), column.getWidth());
        globalTransposeKnob.setBounds (MasterRect (side, side).withCentre (block.getCentre()));
        masterTakeTop (column, 3);
        sustainToggle.setBounds (masterTakeTop (column, 16));
        masterTakeTop (column, 3);
        pedalInvertToggle.setBounds (masterTakeTop (column, 16));
        masterTakeTop (column, 3);
        auto last = masterTakeTop (column, 18);
        // Halves the row around a 3 px gap, the odd pixel going to the second button: 64 gives 30
        // and 31.
        masterAutoEqButton.setBounds (masterTakeLeft (last, juce::jlimit (1, std::max (1, last.getWidth()), (last.getWidth() - 3) / 2)));
        masterTakeLeft (last, 3);
        masterPunchButton.setBounds (last);
        return;
    }

    // 2. Properties and styles.
    for (auto* t : { (juce::Component*) &sustainToggle, (juce::Component*) &pedalInvertToggle, (juce::Component*) &masterAutoEqButton,
                     (juce::Component*) &masterPunchButton })
    {
        // The property stays on the component between layouts, so compact has to remove what a
        // desktop pass set.
        if (desktop)
            t->getProperties().set ("solmeaDesktopShell", true);
        else
            t->getProperties().remove ("solmeaDesktopShell");
    }

    masterFader.setSliderStyle (juce::Slider::LinearVertical);
    masterFader.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 82, 22);
    sustainToggle.setButtonText ("Sustain");
    pedalInvertToggle.setButtonText ("Inverter pedal");
    refreshMasterUtilityLabels();
    // Must run before the desktop branch, which replaces this knob style and the label's text,
    // font and alignment. Compact keeps the values set here.
    globalTransposeKnob.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    globalTransposeKnob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    globalTransposeLabel.setText ("TRANSPOSE", juce::dontSendNotification);
    globalTransposeLabel.setFont (juce::Font (10.0f));
    globalTransposeLabel.setJustificationType (juce::Justification::centred);

    if (desktop)
        masterTitleLabel.setBounds ({});
    else
    {
        // The title costs compact 32 px, taken before the height is measured below, so the artwork
        // thresholds and block shares count only what remains.
        masterTakeTop (inner, 4);
        masterTitleLabel.setBounds (masterTakeTop (inner, 22));
        masterTakeTop (inner, 6);
    }

    masterFxTitleLabel.setBounds ({});

    // 3. Artwork strip height.
    const int hPrime = inner.getHeight() < 117 ? 100 : inner.getHeight() - 16;
    int art = 0;

    // Artwork needs both a recognised name and enough height: an inner height of at least 566 on
    // desktop, or 516 in compact once the title is off.
    if (masterArtPluginName.isNotEmpty())
        art = desktop ? (hPrime >= 550 ? 32 : 0) : (hPrime >= 500 ? 44 : 0);

    MasterRect fx, fader, utility;

    if (desktop)
    {
        const int m = belvarion::console::layoutmath::masterDesktopRowHeight (inner.getHeight());
        int panicH = m + 12;
        // Three rows with their 6 px gaps, plus 63: 27 for the head of the block, 30 for the
        // return row and 6 to spare.
        int fxH = art + 3 * (m + 6) + 63;
        std::array<int, 3> gaps { 8, 8, 8 };
        // Of the 230, 75 covers the fixed parts of panic, utility and the gaps, which leaves the
        // fader 155. If m were 30 with no artwork, the blocks would want 491 px, so an inner
        // height of 450 overflows by 41.
        int overflow = 3 * m + fxH + 230 - inner.getHeight();

        if (overflow > 0)
        {
            // The effects block gives way first, down to 110 px. In the example above it absorbs
            // all 41 and ends at 130.
            const int fxLoss = std::min (overflow, std::max (0, 3 * (m + 6) + art - 47));
            fxH -= fxLoss;
            overflow -= fxLoss;
        }

        if (overflow > 0)
        {
            // Panic shrinks next, but keeps at least 30 px.
            const int panicLoss = std::min (overflow, std::max (0, m - 18));
            panicH -= panicLoss;
            overflow -= panicLoss;
        }

        if (overflow > 0)
        {
            // A third of the remainder, rounded up, comes off each gap, at most 5, so gaps stay at
            // 3 or more. Whatever is still missing comes out of the fader, which takes the rest.
            const int each = std::min ((overflow + 2) / 3, 5);

            for (auto& gap : gaps)
                gap -= each;
        }

        auto a = inner;
        // Cut from the bottom upwards, so the fader on top is the block that stretches or shrinks.
        showAt (panicButton, masterTakeBottom (a, panicH));
        masterTakeBottom (a, gaps[0]);
        fx = masterTakeBottom (a, fxH);
        masterTakeBottom (a, gaps[1]);
        utility = masterTakeBottom (a, 2 * m + 39);
        masterTakeBottom (a, gaps[2]);
        fader = a;

        // 8. Utility block, desktop.
        auto u = utility.reduced (8, 0).withTrimmedTop (6 + std::min (std::max (0, utility.getHeight() - 12), 21));
        auto first = masterTakeTop (u, m);
        globalTransposeKnob.setSliderStyle (juce::Slider::IncDecButtons);
        globalTransposeKnob.setTextBoxStyle (juce::Slider::TextBoxLeft, true, 46, m);
        showAt (globalTransposeKnob, masterTakeRight (first, std::min ({ first.getWidth() * 3 / 5, 2 * m + 54, first.getWidth() })));
        globalTransposeLabel.setText (juce::String::fromUTF8 ("Transposi\xc3\xa7\xc3\xa3o"), juce::dontSendNotification);
        globalTransposeLabel.setFont (juce::Font (14.0f));
        globalTransposeLabel.setJustificationType (juce::Justification::centredLeft);
        showAt (globalTransposeLabel, first);
        masterTakeTop (u, 6);
        auto second = masterTakeTop (u, m);
        // Two gaps of 6 are set aside and the last button takes the rounding rest: 200 gives 62,
        // 62 and 64.
        const int cellW = (second.getWidth() - 12) / 3;
        showAt (sustainToggle, masterTakeLeft (second, cellW));
        masterTakeLeft (second, 6);
        showAt (masterAutoEqButton, masterTakeLeft (second, cellW));
        masterTakeLeft (second, 6);
        showAt (masterPunchButton, second);
        sustainToggle.getProperties().set ("solmeaToggleAsButton", true);
        pedalInvertToggle.getProperties().set ("solmeaToggleAsButton", true);
        pedalInvertToggle.setButtonText ("Inv.");
        // The desktop row has no cell for this toggle; compact brings it back through showAt.
        pedalInvertToggle.setBounds ({});
        pedalInvertToggle.setVisible (false);
    }
    else
    {
        // 5. Blocks, compact.
        auto a = inner;
        fx = masterTakeTop (a, art + juce::jlimit (108, 126, (int) std::lround (0.22 * hPrime)));
        masterTakeTop (a, 8);
        // The fader keeps at least 198 while height allows, so a low section squeezes the utility
        // block. With hPrime 500 and artwork, fx is 110 + 44 = 154, the fader 198 and utility 148.
        fader = masterTakeTop (a, std::max (hPrime - fx.getHeight() - juce::jlimit (140, 180, (int) std::lround (0.3 * hPrime)), 198));
        masterTakeTop (a, 8);
        utility = a;

        // 9. Utility block, compact.
        auto u = utility.reduced (8, 0).withTrimmedTop (4 + std::min (std::max (0, utility.getHeight() - 8), 10));
        // Panic is cut before the other controls, so it keeps its height when they drop out below.
        // The steps meet without a jump: 144 gives 36, and from 168 on it stays at 42.
        const int panicH = utility.getHeight() < 144 ? 36 : std::min (utility.getHeight() / 4, 42);
        showAt (panicButton, masterTakeBottom (u, panicH));
        masterTakeBottom (u, 5);
        auto row = masterTakeTop (u, 18);
        const int half = std::min (row.getWidth(), (row.getWidth() - 6) / 2);
        showAt (sustainToggle, masterTakeLeft (row, half));
        masterTakeLeft (row, 6);
        showAt (pedalInvertToggle, row);
        masterTakeTop (u, 3);

        // At 69 px this row still leaves 48, so the knob gets 36 under its label. Below that the
        // two buttons give up their place to the knob.
        if (u.getHeight() < 69)
        {
            masterAutoEqButton.setBounds ({});
            masterPunchButton.setBounds ({});
            masterAutoEqButton.setVisible (false);
            masterPunchButton.setVisible (false);
        }
        else
        {
            auto toggles = masterTakeTop (u, 18);
            masterTakeTop (u, 3);
            showAt (masterAutoEqButton, masterTakeLeft (toggles, half));
            masterTakeLeft (toggles, 6);
            showAt (masterPunchButton, toggles);
        }

        // The label goes next; at 37 px it still leaves the knob 25.
        if (u.getHeight() < 37)
        {
            globalTransposeLabel.setBounds ({});
            globalTransposeLabel.setVisible (false);
        }
        else
        {
            showAt (globalTransposeLabel, masterTakeTop (u, 10));
            masterTakeTop (u, 2);
        }

        const int side = std::min (u.getHeight(), u.getWidth());
        showAt (globalTransposeKnob, side > 0 ? MasterRect (side, side).withCentre (u.getCentre()) : u);
    }

    masterFxBounds = fx;
    masterFaderBounds = fader;
    masterUtilityBounds = utility;

    // 6. Fader block.
    {
        auto f = fader.reduced (8, 0);
        // Keeps the head of the block free, 27 px on desktop and 14 in compact. A low block gives
        // up less: at 20 px desktop trims 14 and leaves 6.
        f = f.withTrimmedTop ((desktop ? 6 : 4) + std::min (std::max (0, fader.getHeight() - (desktop ? 12 : 8)), desktop ? 21 : 10));

        if (limiterMeter != nullptr)
        {
            showAt (*limiterMeter, masterTakeRight (f, 28));
            masterTakeRight (f, 4);
        }

        if (masterMeter != nullptr)
        {
            // The share takes over where the fixed width ends: 119 and 120 both give 50, and the
            // cap of 64 is reached at 153.
            const int w = f.getWidth() < 120 ? 50 : std::min (f.getWidth() * 42 / 100, 64);
            showAt (*masterMeter, masterTakeRight (f, w));
            masterTakeRight (f, 6);
        }

        masterFader.setTextBoxStyle (juce::Slider::TextBoxBelow, false, std::min (f.getWidth(), 74), 18);
        showAt (masterFader, f);
    }

    // 7. Effects block.
    {
        auto e = fx.reduced (8, 0);
        e = e.withTrimmedTop ((desktop ? 6 : 4) + std::min (std::max (0, fx.getHeight() - (desktop ? 12 : 8)), desktop ? 21 : 10));
        // With no artwork this is a strip of height 0, and the rows start right at the top.
        masterArtBounds = masterTakeTop (e, art);
        const int rest = e.getHeight();
        int gap, returnH, q;

        if (desktop)
        {
            // 87 is what three 17 px rows, three 6 px gaps and an 18 px return row need; below it
            // the gaps halve.
            const bool tight = rest < 87;
            gap = tight ? 3 : 6;
            returnH = juce::jlimit (18, 30, rest - 3 * gap - 51);
            q = (rest - 3 * gap - returnH) / 3;
            const int m = belvarion::console::layoutmath::masterDesktopRowHeight (inner.getHeight());
            // Rows do not go under 17 even when they no longer fit. A rest of 60 is used up by
            // rows and gaps, and the clamped helper leaves the return row empty.
            q = q < 17 ? 17 : std::min (q, m);
        }
        else
        {
            gap = 3;
            returnH = 18;
            q = rest > 76 ? std::min ((rest - 9) / 4, 21) : 17;
        }

        for (int s = 0; s < 2; ++s)
        {
            auto row = masterTakeTop (e, q);

            if (desktop)
            {
                showAt (masterFxLabels[(size_t) s], masterTakeLeft (row, 58));
                masterTakeLeft (row, 4);
            }

            auto& open = masterFxOpenButtons[(size_t) s];

            // A hidden open button gives its 54 px to the box.
            if (open.isVisible())
            {
                open.setBounds (masterTakeRight (row, 50));
                masterTakeRight (row, 4);
            }
            else
                open.setBounds ({});

            auto& route = masterFxRouteButtons[(size_t) s];

            // Compact always shows the route button; desktop places it only if it is already
            // visible.
            if (! desktop || route.isVisible())
            {
                showAt (route, masterTakeRight (row, 34));
                masterTakeRight (row, 4);
            }

            showAt (masterFxBoxes[(size_t) s], row);
            masterTakeTop (e, gap);
        }

        auto reverbRow = masterTakeTop (e, q);

        if (desktop)
        {
            showAt (masterFxLabels[2], masterTakeLeft (reverbRow, 58));
            masterTakeLeft (reverbRow, 4);
            showAt (reverbEditButton, masterTakeRight (reverbRow, 58));
        }
        else
            showAt (reverbEditButton, masterTakeRight (reverbRow, 50));

        masterTakeRight (reverbRow, 4);
        showAt (reverbMachineBox, reverbRow);
        masterTakeTop (e, gap);

        auto returnRow = masterTakeTop (e, returnH);

        if (desktop)
        {
            reverbReturnLabel.setText ("Retorno", juce::dontSendNotification);
            reverbReturnLabel.setFont (juce::Font (13.0f));
            showAt (reverbReturnLabel, masterTakeLeft (returnRow, 58));
        }
        else
        {
            reverbReturnLabel.setText ("RETORNO", juce::dontSendNotification);
            reverbReturnLabel.setFont (RoroVazuRozUder::stageLabel (9.0f));
            showAt (reverbReturnLabel, masterTakeLeft (returnRow, 46));
        }

        masterTakeRight (returnRow, 4);
        showAt (reverbReturnSlider, returnRow);
    }
}
