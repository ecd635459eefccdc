// The section panels under the strip: the studio cards of the shown section with their buttons and knobs, or the
// two compact columns when the room left is small (and in the console view). Pure integer arithmetic on the room
// the layout hands over; the stage EQ fills the fourth studio card of every section.

#include "ui/nordeditor/NordStageEditorOverlay.h"

namespace belvarion::nord
{

namespace
{
    /** The nine drawbars in equal columns of `area` (the last takes the rest): 20 wide in columns below 25, else the
        column less 4; the area's height but at least `minHeight`; centred in their column and in the area. */
    void layoutDrawbars (std::array<juce::Slider, 9>& bars, juce::Rectangle<int> area, int minHeight)
    {
        // The division drops up to 8 px, which the last column takes back. At 300 px wide the
        // columns are 33 and the bars 29, while the last column is 36 with a bar of 32.
        const int col = area.getWidth() / 9;
        // When the area is lower than minHeight the bars stick out evenly above and below: an area
        // 10 high with a minimum of 24 starts them 7 px higher.
        const int h = juce::jmax (minHeight, area.getHeight());
        for (int i = 0; i < 9; ++i)
        {
            const int cx = area.getX() + i * col;
            const int cw = i == 8 ? area.getRight() - cx : col;
            const int bw = cw < 25 ? 20 : cw - 4;
            bars[(size_t) i].setBounds (cx + (cw - bw) / 2, area.getY() + (area.getHeight() - h) / 2, bw, h);
            bars[(size_t) i].setVisible (true);
        }
    }
}

template <typename E>
void NordStageEditorOverlay<E>::layoutStudioPanels (juce::Rectangle<int> area, bool shortH, bool narrow)
{
    // Works in two steps for each section: cut the area into cards in panelAreas, which paint
    // later draws, then trim each card with content and slice rows and knobs off what remains. The
    // sizes depend on the height of the whole overlay, not on that of the area. Most sizes below
    // pair a fixed minimum with a share of the room, with the threshold set where the two meet, so
    // controls do not jump while the window is resized.
    const int H = getHeight();
    const bool tall = H >= 560;
    // Gap between the cards. Next to it, c is the height kept free for a card's title, p and pp
    // are the vertical insets and in is the horizontal one. pp differs from p only in short
    // windows, where the cards with more rows get one pixel more at the top and bottom.
    const int t = shortH ? 4 : tall ? 10 : 6;
    const int c = shortH ? 13 : tall ? 21 : 17;
    const int p = shortH ? 3 : tall ? 10 : 6;
    const int pp = shortH ? 2 : tall ? 10 : 6;
    const int in = narrow ? 6 : 14;
    const int D = area.getWidth(), R = area.getHeight();
    const int x = area.getX(), y = area.getY();

    // Gives the usable inside of a card. The insets are limited to half the card, so a tiny card
    // gives an empty rectangle within its own bounds. With in = 14, an inset of 10 and c = 21, a
    // card of 300 x 120 leaves 272 x 79.
    const auto content = [&] (juce::Rectangle<int> panel, int vInset)
    {
        auto r = panel.reduced (juce::jmin (in, panel.getWidth() / 2), juce::jmin (vInset, panel.getHeight() / 2));
        r.removeFromTop (juce::jmin (r.getHeight(), c));
        return r;
    };

    switch (currentSection)
    {
        case 0:
        {
            // Organ: one tall card on the left and two stacked on the right. With D = 1000 and t =
            // 10 the left card is 514 wide and the right ones 476. The third area is not set,
            // which fits the empty third caption in paint.
            const int lw = juce::jmin (D, (D - t) * 52 / 100);
            const int rx = x + lw + juce::jmin (t, D - lw);
            const int rw = juce::jmax (x + D - rx, 0);
            const int h2 = juce::jmin (R, (R - t) / 2);
            panelAreas[0] = { x, y, lw, R };
            panelAreas[1] = { rx, y, rw, h2 };
            panelAreas[3] = { rx, y + h2 + t, rw, juce::jmax (R - h2 - t, 0) };

            auto c1 = content (panelAreas[0], p);
            // A fifth of the height, between 19 and 26. The test is at 95 because 95 / 5 is
            // exactly 19. A card lower than 19 gives its whole height to this row.
            const int rowH = juce::jmin (c1.getHeight(), c1.getHeight() < 95 ? 19 : juce::jmin (c1.getHeight() / 5, 26));
            layoutButtonStrip (c1.removeFromTop (rowH), organModelButtons.data(), 6, 3);
            c1.removeFromTop (juce::jmin (6, c1.getHeight()));
            // Keeps 14 px free under the drawbars for the footage labels that paint draws there.
            c1.removeFromBottom (juce::jmin (14, c1.getHeight()));
            layoutDrawbars (drawbarSliders, c1, 24);

            auto c2 = content (panelAreas[1], p);
            const int w = c2.getWidth();
            // The rotary knob gets 26% of the card, between 56 and 98 px; at 216 px the share is
            // just 56. The knob is cut off on the right first, so the button rows only see the
            // width that is left.
            const int knobW = juce::jmin (w, w < 216 ? 56 : juce::jmin (w * 26 / 100, 98));
            juce::Slider* drive[] = { &rotaryDriveSlider };
            layoutKnobRow (c2.removeFromRight (knobW), drive, 1, shortH);
            c2.removeFromRight (juce::jmin (8, c2.getWidth()));
            const int h = c2.getHeight();
            // Two rows and a 6 px gap share the height: 44 gives 19 each and 62 gives the maximum
            // of 28.
            const int row = h < 44 ? 19 : juce::jmin ((h - 6) / 2, 28);
            // These buttons are separate members and not one array, so their addresses are
            // gathered for layoutButtonPrtStrip; layoutButtonStrip takes a run of buttons that lie
            // next to each other.
            juce::TextButton* row1[] = { &percOnButton, &percThirdButton, &percFastButton, &percSoftButton, &vibChorusButton };
            juce::TextButton* row2[] = { &rotaryStopButton, &rotarySlowButton, &rotaryFastButton };
            layoutButtonPrtStrip (c2.removeFromTop (row), row1, 5, 4);
            c2.removeFromTop (juce::jmin (6, c2.getHeight()));
            // The second row gets the height of the first or whatever is left, if that is less.
            // With 70 px, both are 28 and 8 px stay free.
            layoutButtonPrtStrip (c2.removeFromTop (juce::jmin (c2.getHeight(), juce::jmax (19, juce::jmin (c2.getHeight(), row)))), row2, 3, 4);
            break;
        }
        case 1:
        {
            // Height of the upper two cards: 48% of the room, from 90 to 260 px unless the window
            // is short. A room of 188 is where 48% reaches 90. With R = 400 and t = 10 the upper
            // cards are 187 high and the lower ones start at 197 with 203.
            int T = juce::jmax (R - t, 80) * 48 / 100;
            if (! shortH) T = (R - t < 188) ? 90 : juce::jmin (T, 260);
            T = juce::jmin (T, R);
            const int lw = juce::jmin (D, (D - t) / 2);
            const int rx = x + lw + juce::jmin (t, D - lw);
            const int rw = juce::jmax (x + D - rx, 0);
            const int by = y + T + juce::jmin (t, R - T);
            const int bh = juce::jmax (y + R - by, 0);
            panelAreas[0] = { x, y, lw, T };
            panelAreas[1] = { rx, y, rw, T };
            panelAreas[2] = { x, by, lw, bh };
            panelAreas[3] = { rx, by, rw, bh };

            auto c1 = content (panelAreas[0], p);
            // The photo is the first thing to go when room is short. It is cut off c1 before the
            // tests below, which therefore see the reduced width: a content width of 467 gives a
            // photo of 108, and 351 px remain for the buttons.
            if (! shortH && c1.getWidth() >= 340 && c1.getHeight() >= 56)
            {
                const int pw = juce::jmin (juce::jmin (c1.getWidth() / 4, c1.getHeight()), 108);
                pianoPhotoArea = c1.removeFromLeft (pw);
                c1.removeFromLeft (juce::jmin (8, c1.getWidth()));
            }
            if (! shortH && c1.getHeight() >= 54 && c1.getWidth() >= 250)
            {
                const int rowH = c1.getHeight() < 76 ? 19 : 22;
                // A copy of the top of c1; c1 itself is only shortened at the end of this block,
                // once the row is filled.
                auto row = c1.withHeight (rowH);
                const int bw = c1.getWidth() < 310 ? 52 : 62;
                prevModelButton.setBounds (row.removeFromLeft (bw));
                nextModelButton.setBounds (row.removeFromRight (bw));
                prevModelButton.setVisible (true);
                nextModelButton.setVisible (true);
                row.reduce (4, 0);
                // Below 142 px the category buttons are not placed, and only the previous and next
                // buttons remain in the row.
                if (row.getWidth() >= 142)
                    layoutButtonStrip (row, pianoCategoryButtons.data(), 6, 2);
                // Row height plus a 5 px gap. If fewer than 45 px would remain, the gap shrinks to
                // 3 to help two voicing rows fit: at 68 high, 24 would leave 44, so 22 is taken
                // and 46 remain, enough for two rows of 21.
                int down = c1.getHeight() >= 76 ? 27 : 24;
                if (c1.getHeight() - down < 45)
                    down -= 2;
                c1.removeFromTop (juce::jmin (c1.getHeight(), down));
            }
            // Read after the model row has been removed, as the choice between one and two voicing
            // rows depends on what is left.
            const int h = c1.getHeight();
            if (c1.getWidth() >= 260 && h < 45)
            {
                // Too low for two rows: all six voicings side by side.
                const int rowH = juce::jmin (juce::jmax (h, 19), 34);
                layoutButtonStrip (c1.withY (c1.getY() + (h - rowH) / 2).withHeight (rowH), voicingButtons.data(), 6, 3);
            }
            else
            {
                // The narrow gap of 3 applies to short windows or fewer than 48 px. With it, 41 px
                // is the least that holds two rows of 19, so anything lower is fixed at 19: a
                // height of 30 needs 41 and reaches 11 px past the content.
                const int g = (shortH || h < 48) ? 3 : 5;
                // Rows never lower than a button can be pressed, even when they then reach past the card.
                const int rowH = g == 3 && h + 2 < 43 ? 19 : juce::jmin ((h - g) / 2, 34);
                layoutButtonStrip (c1.withHeight (rowH), voicingButtons.data(), 3, narrow ? 3 : 5);
                // The second half of the same six buttons, starting at index 3.
                layoutButtonStrip (c1.withY (c1.getY() + rowH + g).withHeight (rowH), voicingButtons.data() + 3, 3, narrow ? 3 : 5);
            }

            auto c2 = content (panelAreas[1], pp);
            const int labelW = juce::jmin (c2.getWidth(), narrow ? 44 : 74);
            const int rowGap = shortH ? 2 : 5;
            // A third of the height after the two gaps, but at least 19. In a low card the rows
            // are served from the top, and the later ones are cut to what remains.
            const int rh = juce::jmax (19, (c2.getHeight() - 2 * rowGap) / 3);
            for (int i = 0; i < 3; ++i)
            {
                auto row = c2.removeFromTop (juce::jmin (rh, c2.getHeight()));
                c2.removeFromTop (juce::jmin (rowGap, c2.getHeight()));
                // Only the label's place is stored here; paint writes the text into it, using the
                // same row index.
                rowLabelAreas[(size_t) i] = row.removeFromLeft (labelW);
                if (i == 0) layoutButtonStrip (row, touchButtons.data(), 3, narrow ? 3 : 5);
                if (i == 1) layoutButtonStrip (row, dynCompButtons.data(), 4, narrow ? 3 : 5);
                if (i == 2) layoutButtonStrip (row, unisonButtons.data(), 4, narrow ? 3 : 5);
            }

            auto c3 = content (panelAreas[2], pp);
            // A third of the height between 19 and 32, switching at 57 because 57 / 3 is 19.
            const int sh = (c3.getHeight() - 2 * rowGap) < 57 ? 19 : juce::jmin ((c3.getHeight() - 2 * rowGap) / 3, 32);
            for (auto* b : { &stringResButton, &softReleaseButton, &pedalNoiseButton })
            {
                b->setBounds (c3.removeFromTop (juce::jmin (sh, c3.getHeight())));
                b->setVisible (true);
                c3.removeFromTop (juce::jmin (rowGap, c3.getHeight()));
            }
            break;
        }
        case 2:
        {
            // Height of the upper cards. Short windows take 34% and at least 44 px, others 38%
            // between 80 and 145 px, with 211 as the point where 38% reaches 80. The limit to R
            // comes last and can push the height below those minimums.
            int T = shortH ? juce::jmax (44, juce::jmax (R - t, 80) * 34 / 100)
                           : (R - t < 211 ? 80 : juce::jmin (juce::jmax (R - t, 80) * 38 / 100, 145));
            T = juce::jmin (T, R);
            // The envelope card needs a window that is not short, 760 px of width and 78 px of
            // height. Otherwise the first card takes the full width, and neither the third area
            // nor the envelope knobs are placed here.
            const bool split = ! shortH && D >= 760 && T >= 78;
            const int tw = split ? juce::jmin (D, (D - t) * 56 / 100) : D;
            // The lower pair has its own split of 57% against 56% above, so the two dividing lines
            // do not meet: with D = 1000 and t = 10 the left cards are 554 and 564 wide.
            const int bw = juce::jmin (D, (D - t) * 57 / 100);
            const int by = y + T + juce::jmin (t, R - T);
            const int bh = juce::jmax (y + R - by, 0);
            panelAreas[0] = { x, y, tw, T };
            panelAreas[1] = { x, by, bw, bh };
            if (split)
                panelAreas[2] = { x + tw + t, y, juce::jmax (D - tw - t, 0), T };
            panelAreas[3] = { x + bw + t, by, juce::jmax (D - bw - t, 0), bh };

            auto c1 = content (panelAreas[0], pp);
            // The waveform row takes 20 px and a gap of 4. From the required 42 px at least 18
            // remain for the row below.
            if (c1.getHeight() >= 42 && ! shortH && c1.getWidth() >= 360)
            {
                auto row = c1.withHeight (20);
                prevWaveButton.setBounds (row.removeFromLeft (juce::jmin (78, row.getWidth())));
                nextWaveButton.setBounds (row.removeFromRight (juce::jmin (78, row.getWidth())));
                prevWaveButton.setVisible (true);
                nextWaveButton.setVisible (true);
                layoutButtonStrip (row.reduced (4, 0), synthEngineButtons.data(), 4, 4);
                c1.removeFromTop (juce::jmin (24, c1.getHeight()));
            }
            const int ew = juce::jmin (c1.getWidth() * 44 / 100, narrow ? 176 : 260);
            // Never under 19 px, even if less is left: 18 px give a button of 19, centred on the
            // free space.
            const int eh = juce::jmin (juce::jmax (c1.getHeight(), 19), 34);
            // Placed before the unison buttons, which copy its y and height so that both stand on
            // one line.
            sampleEditorButton.setBounds (c1.getRight() - ew, c1.getCentreY() - eh / 2, ew, eh);
            sampleEditorButton.setVisible (true);
            const int g = narrow ? 6 : 12;
            const int leftW = juce::jmax (c1.getWidth() - ew - g, 0);
            // The label takes its part of the left side first. The unison buttons are placed only
            // if something remains beside it.
            rowLabelAreas[2] = c1.withWidth (juce::jmin (leftW, narrow ? 48 : 88));
            if (leftW > rowLabelAreas[2].getWidth())
                layoutButtonStrip ({ rowLabelAreas[2].getRight(), sampleEditorButton.getY(), leftW - rowLabelAreas[2].getWidth(), eh },
                                   unisonButtons.data(), 4, narrow ? 3 : 5);

            if (split)
            {
                // The same insets and title height that content gives at this window height; they
                // are written out because the row is chosen by H < 560. The last argument of
                // layoutKnobRow also follows that limit here, unlike the other rows, which pass
                // shortH.
                auto c3 = panelAreas[2].reduced (in, H < 560 ? 6 : 10);
                c3.removeFromTop (juce::jmin (c3.getHeight(), H < 560 ? 17 : 21));
                juce::Slider* env[] = { &attackSlider, &decaySlider, &releaseSlider, &oscCtrlSlider };
                layoutKnobRow (c3, env, 4, H < 560);
            }

            auto c2 = content (panelAreas[1], pp);
            auto row = c2.removeFromTop (juce::jmin (c2.getHeight(), shortH ? 19 : 25));
            // Both texts are set at each layout, so the long ones come back when the window
            // becomes wide again.
            filterOnButton.setButtonText (narrow ? "FILT" : "FILTER");
            sampleBrightButton.setButtonText (narrow ? "BRT" : "BRIGHT");
            // The two outer buttons are cut off the ends first; the six filter types then share
            // what lies between them.
            filterOnButton.setBounds (row.removeFromLeft (juce::jmin (row.getWidth(), narrow ? 38 : 74)));
            const int gap = narrow ? 2 : 4;
            row.removeFromLeft (juce::jmin (gap, row.getWidth()));
            sampleBrightButton.setBounds (row.removeFromRight (juce::jmin (row.getWidth(), narrow ? 38 : 66)));
            row.removeFromRight (juce::jmin (gap, row.getWidth()));
            filterOnButton.setVisible (true);
            sampleBrightButton.setVisible (true);
            layoutButtonStrip (row, filterTypeButtons.data(), 6, gap);
            c2.removeFromTop (juce::jmin (shortH ? 3 : 6, c2.getHeight()));
            juce::Slider* filter[] = { &cutoffSlider, &resonanceSlider, &envAmountSlider };
            layoutKnobRow (c2, filter, 3, shortH);
            break;
        }
        default:
        {
            // Effects, and any other section value not handled above: one card over the full width
            // with 52% of the height, and two below it. No third area is set.
            const int T = juce::jmin (R, (R - t) * 52 / 100);
            const int lw = juce::jmin (D, (D - t) * 48 / 100);
            const int by = y + T + juce::jmin (t, R - T);
            const int bh = juce::jmax (y + R - by, 0);
            panelAreas[0] = { x, y, D, T };
            panelAreas[1] = { x, by, lw, bh };
            panelAreas[3] = { x + lw + t, by, juce::jmax (D - lw - t, 0), bh };

            auto c1 = content (panelAreas[0], p);
            // A quarter of the height between 19 and 26; 76 / 4 is 19, so the change of rule is
            // not visible. The amount knobs get the rest of the card.
            const int rowH = juce::jmin (c1.getHeight(), c1.getHeight() < 76 ? 19 : juce::jmin (c1.getHeight() / 4, 26));
            layoutButtonStrip (c1.removeFromTop (rowH), fxButtons.data(), 5, 6);
            c1.removeFromTop (juce::jmin (6, c1.getHeight()));
            layoutKnobRow (c1, fxAmountSliders.data(), 5, shortH);

            auto c2 = content (panelAreas[1], p);
            const int h = c2.getHeight();
            // As in the organ section, two rows with a gap of 6, but here they may grow to 30 px.
            const int row = h < 44 ? 19 : juce::jmin ((h - 6) / 2, 30);
            juce::TextButton* row1[] = { &splitOnButton, &splitLowButton, &splitMidButton, &splitHighButton };
            juce::TextButton* row2[] = { &xfadeButton, &transposeDownButton, &transposeUpButton };
            layoutButtonPrtStrip (c2.removeFromTop (row), row1, 4, 4);
            c2.removeFromTop (juce::jmin (6, c2.getHeight()));
            layoutButtonPrtStrip (c2.removeFromTop (juce::jmin (c2.getHeight(), juce::jmax (19, juce::jmin (c2.getHeight(), row)))), row2, 3, 4);
            break;
        }
    }

    // The stage EQ fills the fourth panel of every section.
    const auto eq = panelAreas[3];
    // Each case above has set the fourth area, so this runs after the switch for all of them. A
    // card without width or height places no EQ controls.
    if (eq.getWidth() >= 1 && eq.getHeight() >= 1)
    {
        const int bw = juce::jmin (juce::jmax (eq.getWidth() - 2 * in, 0), narrow ? 48 : 70);
        const int bh = shortH ? juce::jmin (juce::jmax (eq.getHeight() - 4, 0), 18) : juce::jmin (juce::jmax (eq.getHeight() - 10, 0), 21);
        // The button sits in the title line at the top right, where paint reports its width to the
        // card drawing.
        eqOnButton.setBounds (eq.getRight() - in - bw, eq.getY() + (shortH ? 2 : 5), bw, bh);
        eqOnButton.setVisible (true);
        auto box = eq.reduced (juce::jmin (in, eq.getWidth() / 2), juce::jmin (pp, eq.getHeight() / 2));
        // Removes at least the button's height so that the knobs start below it: in a short window
        // the button ends 20 px below the card's top and the knobs begin at 22, otherwise it ends
        // at 26 and they begin at 29 or lower.
        box.removeFromTop (juce::jmin (box.getHeight(), juce::jmax (c, shortH ? 20 : 23)));
        juce::Slider* knobs[] = { &eqBassSlider, &eqMidSlider, &eqMidFreqSlider, &eqTrebleSlider };
        layoutKnobRow (box, knobs, 4, shortH);
    }
}

template <typename E>
void NordStageEditorOverlay<E>::layoutCompactPanels (juce::Rectangle<int> area, bool narrow)
{
    // paint reads this flag to choose the compact captions. It is only set here;
    // layoutStudioPanels leaves it as it is.
    compactPanels = true;
    const int H = getHeight();
    const int t = H < 420 ? 4 : H >= 560 && ! consoleMode ? 10 : 6;
    const int D = area.getWidth(), R = area.getHeight();
    // The left card's share of the width in percent, one number per section. With D = 800 and t =
    // 6 the piano section gives both cards 397.
    const int pct[4] = { 54, 50, 52, 56 };
    const int lw = juce::jmin (D, (D - t) * pct[juce::jlimit (0, 3, currentSection)] / 100);
    // Only the first two areas are set: this layout has neither a third card nor an EQ card.
    panelAreas[0] = { area.getX(), area.getY(), lw, R };
    panelAreas[1] = { area.getX() + lw + t, area.getY(), juce::jmax (D - lw - t, 0), R };
    const int g = narrow ? 6 : 12;

    // The first control row: 20 px high and 22 px below the top of the card, under its title. Each
    // section measures the rest of its left column from here.
    auto left = juce::Rectangle<int> (panelAreas[0].getX() + g, panelAreas[0].getY() + 22,
                                      juce::jmax (lw - 2 * g, 0), 20);
    // The title band is 17 px unless the card is very low. With the 5 px above it, the right
    // column starts at the same 22 px as the left one, and it ends 5 px above the card's bottom: R
    // = 120 leaves it 93 px.
    const int band = juce::jmin (17, juce::jmax (R - 10, 0));
    auto right = juce::Rectangle<int> (panelAreas[1].getX() + g, panelAreas[1].getY() + 5 + band,
                                       juce::jmax (panelAreas[1].getWidth() - 2 * g, 0), juce::jmax (R - 10, 0) - band);

    switch (currentSection)
    {
        case 0:
        {
            layoutButtonStrip (left, organModelButtons.data(), 6, 3);
            // The drawbars start 3 px below the button row. Taking 64 off R leaves 19 px under
            // them for the footage labels: with R = 120 they cover 45..101.
            layoutDrawbars (drawbarSliders, { left.getX(), panelAreas[0].getY() + 45, left.getWidth(), juce::jmax (R - 64, 0) }, 22);
            const int w = right.getWidth();
            juce::Slider* drive[] = { &rotaryDriveSlider };
            // A quarter of the width between 56 and 94 px, switching at 224 because 224 / 4 is 56.
            layoutKnobRow (right.removeFromRight (juce::jmin (w, w < 224 ? 56 : juce::jmin (w / 4, 94))), drive, 1, true);
            right.removeFromRight (juce::jmin (8, right.getWidth()));
            const int h = right.getHeight();
            // Two rows with a 5 px gap: 43 px give 19 each, and the maximum is 26.
            const int row = h < 43 ? 19 : juce::jmin ((h - 5) / 2, 26);
            juce::TextButton* row1[] = { &percOnButton, &percThirdButton, &percFastButton, &percSoftButton, &vibChorusButton };
            juce::TextButton* row2[] = { &rotaryStopButton, &rotarySlowButton, &rotaryFastButton };
            layoutButtonPrtStrip (right.removeFromTop (row), row1, 5, 4);
            right.removeFromTop (juce::jmin (5, right.getHeight()));
            layoutButtonPrtStrip (right.removeFromTop (juce::jmin (row, right.getHeight())), row2, 3, 4);
            break;
        }
        case 1:
        {
            if (left.getWidth() >= 340)
            {
                // Limited by 22% of the width, by the height below the title and by 84 px. A
                // column of 373 with R = 120 gives a photo of 82; 283 px remain, still enough for
                // the model buttons tested below.
                const int pw = juce::jmin (left.getWidth() * 22 / 100, R - 27, 84);
                pianoPhotoArea = { left.getX(), left.getY(), juce::jmax (pw, 0), juce::jmax (R - 27, 0) };
                left.removeFromLeft (juce::jmin (pianoPhotoArea.getWidth() + 8, left.getWidth()));
            }
            // The band in which the voicing row is centred, measured from the top of the card.
            // With a model row it starts at 46 instead of 22; in both cases it ends 5 px above the
            // card's bottom.
            int rowTop = 22, rowH = R - 27;
            if (left.getWidth() >= 250)
            {
                auto models = left;
                const int bw = left.getWidth() < 310 ? 50 : 60;
                prevModelButton.setBounds (models.removeFromLeft (bw));
                nextModelButton.setBounds (models.removeFromRight (bw));
                prevModelButton.setVisible (true);
                nextModelButton.setVisible (true);
                models.reduce (4, 0);
                if (models.getWidth() >= 142)
                    layoutButtonStrip (models, pianoCategoryButtons.data(), 6, 2);
                rowTop = 46;
                rowH = R - 51;
            }
            // With R = 120 and a model row the band is 69 high, so the 30 px row starts 65 px
            // below the top of the card.
            const int voicingTop = panelAreas[0].getY() + rowTop + (rowH - 30) / 2;
            layoutButtonStrip ({ left.getX(), voicingTop, left.getWidth(), 30 }, voicingButtons.data(), 6, 3);

            const int labelW = juce::jmin (right.getWidth(), narrow ? 44 : 70);
            // A third of the column after two gaps of 3, between 18 and 28. The 93 px left by R =
            // 120 give three rows of 28, which use 90.
            const int rh = right.getHeight() < 60 ? 18 : juce::jmin ((right.getHeight() - 6) / 3, 28);
            int y = right.getY();
            for (int i = 0; i < 3; ++i)
            {
                // The first row takes what is there; the two below stay pressable even when the column is short.
                const int h = i == 0 ? juce::jmin (rh, right.getHeight()) : juce::jmax (18, juce::jmin (rh, right.getBottom() - y));
                juce::Rectangle<int> r (right.getX(), y, right.getWidth(), h);
                y += h + 3;
                rowLabelAreas[(size_t) i] = r.removeFromLeft (labelW);
                if (i == 0) layoutButtonStrip (r, touchButtons.data(), 3, narrow ? 3 : 5);
                if (i == 1) layoutButtonStrip (r, dynCompButtons.data(), 4, narrow ? 3 : 5);
                if (i == 2) layoutButtonStrip (r, unisonButtons.data(), 4, narrow ? 3 : 5);
            }
            break;
        }
        case 2:
        {
            // The same band rule as in the piano section: the waveform row, if there is width for
            // it, moves the start from 22 to 46.
            int rowTop = 22, rowH = R - 27;
            if (left.getWidth() >= 340)
            {
                auto wave = left;
                prevWaveButton.setBounds (wave.removeFromLeft (juce::jmin (74, wave.getWidth())));
                nextWaveButton.setBounds (wave.removeFromRight (juce::jmin (74, wave.getWidth())));
                prevWaveButton.setVisible (true);
                nextWaveButton.setVisible (true);
                layoutButtonStrip (wave.reduced (4, 0), synthEngineButtons.data(), 4, 4);
                rowTop = 46;
                rowH = R - 51;
            }
            const int w = left.getWidth();
            const int ew = juce::jmin (w * 44 / 100, narrow ? 170 : 240);
            const int rowY = panelAreas[0].getY() + rowTop;
            // One y for the sample editor button and the unison buttons, so that they line up; the
            // label area keeps the full height of the band.
            const int buttonY = rowY + (rowH - 30) / 2;
            sampleEditorButton.setBounds (left.getRight() - ew, buttonY, ew, 30);
            sampleEditorButton.setVisible (true);
            const int leftW = juce::jmax (w - ew - (narrow ? 6 : 10), 0);
            rowLabelAreas[2] = { left.getX(), rowY, juce::jmin (leftW, narrow ? 48 : 82), juce::jmax (rowH, 0) };
            // As in the studio layout, no unison buttons are placed when the label already uses up
            // the left side.
            if (leftW > rowLabelAreas[2].getWidth())
                layoutButtonStrip ({ rowLabelAreas[2].getRight(), buttonY, leftW - rowLabelAreas[2].getWidth(), 30 },
                                   unisonButtons.data(), 4, narrow ? 3 : 5);

            auto filterRow = right.removeFromTop (juce::jmin (20, right.getHeight()));
            const int gap = narrow ? 2 : 4;
            filterOnButton.setButtonText (narrow ? "FILT" : "FILTER");
            sampleBrightButton.setButtonText (narrow ? "BRT" : "BRIGHT");
            // The ends are cut off before the filter types are spread, as in the studio layout,
            // only with slightly narrower buttons in wide windows.
            filterOnButton.setBounds (filterRow.removeFromLeft (juce::jmin (filterRow.getWidth(), narrow ? 38 : 68)));
            filterRow.removeFromLeft (juce::jmin (gap, filterRow.getWidth()));
            sampleBrightButton.setBounds (filterRow.removeFromRight (juce::jmin (filterRow.getWidth(), narrow ? 38 : 62)));
            filterRow.removeFromRight (juce::jmin (gap, filterRow.getWidth()));
            filterOnButton.setVisible (true);
            sampleBrightButton.setVisible (true);
            layoutButtonStrip (filterRow, filterTypeButtons.data(), 6, gap);
            right.removeFromTop (juce::jmin (3, right.getHeight()));
            juce::Slider* filter[] = { &cutoffSlider, &resonanceSlider, &envAmountSlider };
            layoutKnobRow (right, filter, 3, true);
            break;
        }
        default:
        {
            layoutButtonStrip (left, fxButtons.data(), 5, 5);
            // The knobs take everything from 3 px below the effect buttons to 5 px above the
            // card's bottom, hence 45 and R - 50.
            layoutKnobRow ({ left.getX(), panelAreas[0].getY() + 45, left.getWidth(), juce::jmax (R - 50, 0) },
                           fxAmountSliders.data(), 5, true);
            const int h = right.getHeight();
            const int row = h < 43 ? 19 : juce::jmin ((h - 5) / 2, 26);
            juce::TextButton* row1[] = { &splitOnButton, &splitLowButton, &splitMidButton, &splitHighButton };
            juce::TextButton* row2[] = { &xfadeButton, &transposeDownButton, &transposeUpButton };
            layoutButtonPrtStrip (right.removeFromTop (row), row1, 4, 4);
            right.removeFromTop (juce::jmin (5, right.getHeight()));
            // The second row is cut to the height still left, so it does not pass the end of the
            // column.
            layoutButtonPrtStrip (right.removeFromTop (juce::jmin (row, right.getHeight())), row2, 3, 4);
            break;
        }
    }
}

// The product's one engine.
template void NordStageEditorOverlay<VedizurProcessor>::layoutStudioPanels (juce::Rectangle<int> area, bool shortH, bool narrow);
// Needed because both layouts are defined in this .cpp; callers in other files link against these
// instantiations. The helper layoutDrawbars is local to the file and needs none.
template void NordStageEditorOverlay<VedizurProcessor>::layoutCompactPanels (juce::Rectangle<int> area, bool narrow);

} // namespace belvarion::nord
