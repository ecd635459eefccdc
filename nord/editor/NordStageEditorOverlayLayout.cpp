// Where every child goes: the header row planned from the right, the framed canvas, the section strip and the studio
// or compact panels of the shown section; Full Nord gives the instrument everything. Pure integer arithmetic.

#include "nord/editor/NordStageEditorOverlay.h"
#include "nord/editor/NordPedalPlacement.h"

#include "midi/BelvarionMidiLearnTarget.h"
#include "nord/editor/NordHeaderLayout.h"
#include "nord/editor/NordOverlayControls.h"
#include "ui/look/LayoutScale.h"

namespace belvarion::nord
{

namespace
{
    int nearestEven (float v) { return (int) std::nearbyint (v); } // the default rounding mode: ties to even

    /** The nine drawbars in equal columns of `area` (the last takes the rest): 20 wide in columns below 25, else the
        column less 4; the area's height but at least `minHeight`; centred in their column and in the area. */
    void layoutDrawbars (std::array<juce::Slider, 9>& bars, juce::Rectangle<int> area, int minHeight)
    {
        const int col = area.getWidth() / 9;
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

//==============================================================================
template <typename E>
int NordStageEditorOverlay<E>::layoutButtonPrtStrip (juce::Rectangle<int> area, juce::TextButton* const* buttons,
                                                     int count, int maxGap)
{
    const auto places = buttonStripBounds (area, count, maxGap);
    for (size_t i = 0; i < places.size(); ++i)
    {
        buttons[i]->setBounds (places[i]);
        buttons[i]->setVisible (true);
    }
    return places.empty() ? area.getX() : places.back().getRight();
}

template <typename E>
int NordStageEditorOverlay<E>::layoutButtonStrip (juce::Rectangle<int> area, juce::TextButton* first, int count, int maxGap)
{
    std::vector<juce::TextButton*> buttons;
    for (int i = 0; i < count; ++i)
        buttons.push_back (first + i);
    return layoutButtonPrtStrip (area, buttons.data(), count, maxGap);
}

template <typename E>
void NordStageEditorOverlay<E>::layoutKnobRow (juce::Rectangle<int> area, juce::Slider* const* sliders, int count,
                                               bool compactText)
{
    const auto places = knobRowBounds (area, count, compactText);
    for (size_t i = 0; i < places.size(); ++i)
    {
        sliders[i]->setBounds (places[i]);
        sliders[i]->setVisible (true);
    }
}

template <typename E>
void NordStageEditorOverlay<E>::layoutKnobRow (juce::Rectangle<int> area, juce::Slider* sliders, int count, bool compactText)
{
    std::vector<juce::Slider*> list;
    for (int i = 0; i < count; ++i)
        list.push_back (sliders + i);
    layoutKnobRow (area, list.data(), count, compactText);
}

//==============================================================================
template <typename E>
void NordStageEditorOverlay<E>::hideAllInteractiveControls()
{
    for (auto* b : headerButtons())
        b->setVisible (false);
    pedalBar.setVisible (false);
    reverbPedal.setVisible (false);
    padPedal.setVisible (false);

    for (auto* c : getChildren())
        if (c != &canvas && c != &pedalBar && c != &reverbPedal && c != &padPedal
            && c != programMemoryPanelComponent())
            c->setVisible (false);
}

template <typename E>
void NordStageEditorOverlay<E>::resized()
{
    if (fullNordMode && homeParent.get() != nullptr)
        if (auto* parent = getParentComponent(); parent != nullptr && getBounds() != parent->getLocalBounds())
        {
            setBounds (parent->getLocalBounds());
            return;
        }

    const auto bounds = getLocalBounds();
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    if (auto* panel = programMemoryPanelComponent())
    {
        panel->setBounds (bounds);
        panel->toFront (false);
    }

    hideAllInteractiveControls();
    compactPanels = false;

    if (fullNordMode)
    {
        layoutFullNord (bounds, bounds.getWidth() < 800);
        return;
    }
    layoutStudio (bounds);
}

template <typename E>
void NordStageEditorOverlay<E>::layoutStudio (juce::Rectangle<int> B)
{
    const int W = B.getWidth(), H = B.getHeight();
    const bool narrow = W < 800, shortH = H < 420, tall = H >= 560;
    const int header = juce::jmin (H, shortH ? 28 : tall ? 44 : 38);
    const int buttonTop = B.getY() + (shortH ? 4 : 6);
    const int buttonH = header - (shortH ? 8 : 12);
    const int vm = shortH ? 3 : tall ? 10 : 6;
    const int t = shortH ? 4 : tall ? (consoleMode ? 6 : 10) : 6;
    const int side = narrow ? 6 : 14;
    const int hInset = narrow ? 6 : 12, hGap = narrow ? 4 : 6;

    headerArea = { B.getX(), B.getY(), W, header };
    canvasArea = {};
    pedalCaptionArea = {};
    pianoPhotoArea = {};
    for (auto& r : panelAreas) r = {};
    for (auto& r : rowLabelAreas) r = {};
    for (auto& r : quickMixLabelAreas) r = {};

    // Header, from the right towards the left.
    int left = B.getX() + hInset;
    int remaining = juce::jmax (W - 2 * hInset, 0);
    const auto take = [&] (juce::Component& c, int width)
    {
        width = juce::jmax (width, 0);
        c.setBounds (left + remaining - width, buttonTop, width, buttonH);
        c.setVisible (true);
        remaining = juce::jmax (remaining - width, 0);
    };
    const auto skip = [&] (int amount) { remaining -= juce::jmin (amount, remaining); };
    const auto placePedalBar = [&]
    {
        skip (hGap);
        pedalBar.setBounds (left + remaining - juce::jmin (112, remaining), buttonTop + 1, juce::jmin (112, remaining),
                            juce::jmax (buttonH - 2, 0));
        pedalBar.setVisible (true);
    };

    take (backButton, juce::jmin (narrow ? 68 : 90, remaining)); skip (hGap);
    take (importButton, juce::jmin (narrow ? 76 : 102, remaining)); skip (hGap);
    take (auditionButton, juce::jmin (narrow ? 68 : 88, remaining));

    if (shortH)
    {
        if (remaining >= hGap + (narrow ? 46 : 60) + 134)
            placePedalBar();
    }
    else
    {
        if (remaining >= 260)
        {
            skip (hGap);
            if (! narrow && remaining >= 420)
            {
                take (releaseNotesButton, 84);
                skip (6);
            }
            take (fullNordButton, narrow ? 78 : 96); skip (hGap);
            take (consoleButton, narrow ? 74 : 92); skip (hGap);
            take (sceneButton, juce::jmin (narrow ? 68 : 82, remaining)); skip (hGap);
            take (nextButton, juce::jmin (28, remaining)); skip (4);

            if ((! stage4Programs.empty() || programMemoryHasList) && remaining >= 250)
            {
                take (catalogButton, narrow ? 104 : 132); skip (4);
                take (programsButton, juce::jmin (narrow ? 112 : 144, remaining));
                programsButton.setButtonText (juce::String::fromUTF8 ("Programas A\xe2\x80\x93H \xe2\x96\xbe"));
                programsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff5a1420));
            }
            else
                take (catalogButton, juce::jmin (juce::jmin (remaining >= 107 ? remaining - 34 : 72, 144), remaining));

            skip (4);
            take (prevButton, juce::jmin (28, remaining));
        }
        if (remaining >= hGap + (narrow ? 46 : 60) + 126)
            placePedalBar();
    }

    // Canvas.
    const int mainX = B.getX() + side, mW = juce::jmax (W - 2 * side, 0);
    int top = B.getY() + header + vm;
    const int A = juce::jmax (H - header - 2 * vm, 0);
    int canvasH;
    if (consoleMode)
        canvasH = nearestEven ((float) A * 0.78f);
    else if (shortH)
        canvasH = (H - header - 2 * vm >= 246) ? juce::jmin (A * 31 / 100, 96) : 76;
    else
    {
        const int v = nearestEven ((float) mW * 0.28125f) + 8;
        canvasH = tall ? juce::jmax (juce::jmin (A * 52 / 100, v), 180) : juce::jlimit (126, 190, juce::jmin (A * 38 / 100, v));
    }
    canvasH = juce::jmin (canvasH, A);
    canvasArea = { mainX, top, mW, canvasH };
    canvas.setBounds (mainX + 2, top + 1, juce::jmax (mW - 4, 0), juce::jmax (canvasH - 2, 0));
    const int bottom = B.getY() + H - vm;
    top += canvasH;
    top += juce::jmin (t, juce::jmax (bottom - top, 0));

    // Section strip.
    int left2 = bottom - top;
    const bool stripHidden = consoleMode ? left2 <= 25 : (shortH || left2 < 150);
    if (! stripHidden)
    {
        const int stripH = juce::jmin (tall ? (consoleMode ? 26 : 28) : 24, left2);
        int block = mW >= 820 ? juce::jmin (220, mW * 23 / 100) : juce::jmin (narrow ? 190 : 250, mW * 36 / 100);
        block = juce::jmin (block, mW);
        const int blockX = mainX + mW - block;
        int r = mW - block;
        r -= juce::jmin (narrow ? 6 : 10, r);

        if (mW >= 820)
        {
            const int s = juce::jmin (juce::jmin (r * 44 / 100, r), 378);
            int x = mainX + r - s;
            int leftInBlock = s;
            for (int i = 0; i < 3; ++i)
            {
                const int slot = i == 0 ? juce::jmin (s, (s - 12) / 3) : i == 1 ? juce::jmin (leftInBlock, (s - 12) / 3) : leftInBlock;
                const int sq = juce::jmin (30, slot);
                quickMixLabelAreas[(size_t) i] = { x, top, sq, stripH };
                quickMixSliders[(size_t) i].setBounds (x + sq, top, slot - sq, stripH);
                quickMixSliders[(size_t) i].setVisible (true);
                x += slot;
                leftInBlock -= slot;
                if (i < 2)
                {
                    const int g = juce::jmin (6, leftInBlock);
                    x += g;
                    leftInBlock -= g;
                }
            }
            r -= s;
            r -= juce::jmin (10, r);
        }

        if (r >= 1)
        {
            const int gap = juce::jmin (juce::jmax (r - 80, 0) / 3, hGap);
            const int bw = juce::jmax (20, (r - 3 * gap) / 4);
            int x = mainX;
            for (int i = 0; i < 4; ++i)
            {
                const int w = i == 3 ? juce::jmax (mainX + r - x, 0) : bw;
                sectionButtons[(size_t) i].setBounds (x, top, w, stripH);
                sectionButtons[(size_t) i].setVisible (true);
                x += w + gap;
            }
        }

        if (currentSection < 3)
        {
            const int n = currentSection == 2 ? 3 : 2;
            const int gap = juce::jmin (4, juce::jmax (block - 20 * n, 0) / (n - 1));
            const int bw = juce::jmax (20, (block - (n - 1) * gap) / n);
            int x = blockX;
            for (int i = 0; i < n; ++i)
            {
                const int w = i == n - 1 ? juce::jmax (blockX + block - x, 0) : bw;
                layerButtons[(size_t) i].setBounds (x, top, w, stripH);
                layerButtons[(size_t) i].setVisible (true);
                x += w + gap;
            }
        }
        top += stripH;
        top += juce::jmin (t, juce::jmax (bottom - top, 0));
    }

    layoutStageHeaderOverflow (shortH, narrow, stripHidden);

    const int R = juce::jmax (bottom - top, 0);
    const juce::Rectangle<int> area (mainX, top, mW, R);
    if (! consoleMode && (shortH || R >= 228))
        layoutStudioPanels (area, shortH, narrow);
    else if (R >= 92)
        layoutCompactPanels (area, narrow);

    layoutPedals();
}

template <typename E>
void NordStageEditorOverlay<E>::layoutStudioPanels (juce::Rectangle<int> area, bool shortH, bool narrow)
{
    const int H = getHeight();
    const bool tall = H >= 560;
    const int t = shortH ? 4 : tall ? 10 : 6;
    const int c = shortH ? 13 : tall ? 21 : 17;
    const int p = shortH ? 3 : tall ? 10 : 6;
    const int pp = shortH ? 2 : tall ? 10 : 6;
    const int in = narrow ? 6 : 14;
    const int D = area.getWidth(), R = area.getHeight();
    const int x = area.getX(), y = area.getY();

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
            const int lw = juce::jmin (D, (D - t) * 52 / 100);
            const int rx = x + lw + juce::jmin (t, D - lw);
            const int rw = juce::jmax (x + D - rx, 0);
            const int h2 = juce::jmin (R, (R - t) / 2);
            panelAreas[0] = { x, y, lw, R };
            panelAreas[1] = { rx, y, rw, h2 };
            panelAreas[3] = { rx, y + h2 + t, rw, juce::jmax (R - h2 - t, 0) };

            auto c1 = content (panelAreas[0], p);
            const int rowH = juce::jmin (c1.getHeight(), c1.getHeight() < 95 ? 19 : juce::jmin (c1.getHeight() / 5, 26));
            layoutButtonStrip (c1.removeFromTop (rowH), organModelButtons.data(), 6, 3);
            c1.removeFromTop (juce::jmin (6, c1.getHeight()));
            c1.removeFromBottom (juce::jmin (14, c1.getHeight()));
            layoutDrawbars (drawbarSliders, c1, 24);

            auto c2 = content (panelAreas[1], p);
            const int w = c2.getWidth();
            const int knobW = juce::jmin (w, w < 216 ? 56 : juce::jmin (w * 26 / 100, 98));
            juce::Slider* drive[] = { &rotaryDriveSlider };
            layoutKnobRow (c2.removeFromRight (knobW), drive, 1, shortH);
            c2.removeFromRight (juce::jmin (8, c2.getWidth()));
            const int h = c2.getHeight();
            const int row = h < 44 ? 19 : juce::jmin ((h - 6) / 2, 28);
            juce::TextButton* row1[] = { &percOnButton, &percThirdButton, &percFastButton, &percSoftButton, &vibChorusButton };
            juce::TextButton* row2[] = { &rotaryStopButton, &rotarySlowButton, &rotaryFastButton };
            layoutButtonPrtStrip (c2.removeFromTop (row), row1, 5, 4);
            c2.removeFromTop (juce::jmin (6, c2.getHeight()));
            layoutButtonPrtStrip (c2.removeFromTop (juce::jmin (c2.getHeight(), juce::jmax (19, juce::jmin (c2.getHeight(), row)))), row2, 3, 4);
            break;
        }
        case 1:
        {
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
            if (! shortH && c1.getWidth() >= 340 && c1.getHeight() >= 56)
            {
                const int pw = juce::jmin (juce::jmin (c1.getWidth() / 4, c1.getHeight()), 108);
                pianoPhotoArea = c1.removeFromLeft (pw);
                c1.removeFromLeft (juce::jmin (8, c1.getWidth()));
            }
            if (! shortH && c1.getHeight() >= 54 && c1.getWidth() >= 250)
            {
                const int rowH = c1.getHeight() < 76 ? 19 : 22;
                auto row = c1.withHeight (rowH);
                const int bw = c1.getWidth() < 310 ? 52 : 62;
                prevModelButton.setBounds (row.removeFromLeft (bw));
                nextModelButton.setBounds (row.removeFromRight (bw));
                prevModelButton.setVisible (true);
                nextModelButton.setVisible (true);
                row.reduce (4, 0);
                if (row.getWidth() >= 142)
                    layoutButtonStrip (row, pianoCategoryButtons.data(), 6, 2);
                int down = c1.getHeight() >= 76 ? 27 : 24;
                if (c1.getHeight() - down < 45)
                    down -= 2;
                c1.removeFromTop (juce::jmin (c1.getHeight(), down));
            }
            const int h = c1.getHeight();
            if (c1.getWidth() >= 260 && h < 45)
            {
                // Too low for two rows: all six voicings side by side.
                const int rowH = juce::jmin (juce::jmax (h, 19), 34);
                layoutButtonStrip (c1.withY (c1.getY() + (h - rowH) / 2).withHeight (rowH), voicingButtons.data(), 6, 3);
            }
            else
            {
                const int g = (shortH || h < 48) ? 3 : 5;
                // Rows never lower than a button can be pressed, even when they then reach past the card.
                const int rowH = g == 3 && h + 2 < 43 ? 19 : juce::jmin ((h - g) / 2, 34);
                layoutButtonStrip (c1.withHeight (rowH), voicingButtons.data(), 3, narrow ? 3 : 5);
                layoutButtonStrip (c1.withY (c1.getY() + rowH + g).withHeight (rowH), voicingButtons.data() + 3, 3, narrow ? 3 : 5);
            }

            auto c2 = content (panelAreas[1], pp);
            const int labelW = juce::jmin (c2.getWidth(), narrow ? 44 : 74);
            const int rowGap = shortH ? 2 : 5;
            const int rh = juce::jmax (19, (c2.getHeight() - 2 * rowGap) / 3);
            for (int i = 0; i < 3; ++i)
            {
                auto row = c2.removeFromTop (juce::jmin (rh, c2.getHeight()));
                c2.removeFromTop (juce::jmin (rowGap, c2.getHeight()));
                rowLabelAreas[(size_t) i] = row.removeFromLeft (labelW);
                if (i == 0) layoutButtonStrip (row, touchButtons.data(), 3, narrow ? 3 : 5);
                if (i == 1) layoutButtonStrip (row, dynCompButtons.data(), 4, narrow ? 3 : 5);
                if (i == 2) layoutButtonStrip (row, unisonButtons.data(), 4, narrow ? 3 : 5);
            }

            auto c3 = content (panelAreas[2], pp);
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
            int T = shortH ? juce::jmax (44, juce::jmax (R - t, 80) * 34 / 100)
                           : (R - t < 211 ? 80 : juce::jmin (juce::jmax (R - t, 80) * 38 / 100, 145));
            T = juce::jmin (T, R);
            const bool split = ! shortH && D >= 760 && T >= 78;
            const int tw = split ? juce::jmin (D, (D - t) * 56 / 100) : D;
            const int bw = juce::jmin (D, (D - t) * 57 / 100);
            const int by = y + T + juce::jmin (t, R - T);
            const int bh = juce::jmax (y + R - by, 0);
            panelAreas[0] = { x, y, tw, T };
            panelAreas[1] = { x, by, bw, bh };
            if (split)
                panelAreas[2] = { x + tw + t, y, juce::jmax (D - tw - t, 0), T };
            panelAreas[3] = { x + bw + t, by, juce::jmax (D - bw - t, 0), bh };

            auto c1 = content (panelAreas[0], pp);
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
            const int eh = juce::jmin (juce::jmax (c1.getHeight(), 19), 34);
            sampleEditorButton.setBounds (c1.getRight() - ew, c1.getCentreY() - eh / 2, ew, eh);
            sampleEditorButton.setVisible (true);
            const int g = narrow ? 6 : 12;
            const int leftW = juce::jmax (c1.getWidth() - ew - g, 0);
            rowLabelAreas[2] = c1.withWidth (juce::jmin (leftW, narrow ? 48 : 88));
            if (leftW > rowLabelAreas[2].getWidth())
                layoutButtonStrip ({ rowLabelAreas[2].getRight(), sampleEditorButton.getY(), leftW - rowLabelAreas[2].getWidth(), eh },
                                   unisonButtons.data(), 4, narrow ? 3 : 5);

            if (split)
            {
                auto c3 = panelAreas[2].reduced (in, H < 560 ? 6 : 10);
                c3.removeFromTop (juce::jmin (c3.getHeight(), H < 560 ? 17 : 21));
                juce::Slider* env[] = { &attackSlider, &decaySlider, &releaseSlider, &oscCtrlSlider };
                layoutKnobRow (c3, env, 4, H < 560);
            }

            auto c2 = content (panelAreas[1], pp);
            auto row = c2.removeFromTop (juce::jmin (c2.getHeight(), shortH ? 19 : 25));
            filterOnButton.setButtonText (narrow ? "FILT" : "FILTER");
            sampleBrightButton.setButtonText (narrow ? "BRT" : "BRIGHT");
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
            const int T = juce::jmin (R, (R - t) * 52 / 100);
            const int lw = juce::jmin (D, (D - t) * 48 / 100);
            const int by = y + T + juce::jmin (t, R - T);
            const int bh = juce::jmax (y + R - by, 0);
            panelAreas[0] = { x, y, D, T };
            panelAreas[1] = { x, by, lw, bh };
            panelAreas[3] = { x + lw + t, by, juce::jmax (D - lw - t, 0), bh };

            auto c1 = content (panelAreas[0], p);
            const int rowH = juce::jmin (c1.getHeight(), c1.getHeight() < 76 ? 19 : juce::jmin (c1.getHeight() / 4, 26));
            layoutButtonStrip (c1.removeFromTop (rowH), fxButtons.data(), 5, 6);
            c1.removeFromTop (juce::jmin (6, c1.getHeight()));
            layoutKnobRow (c1, fxAmountSliders.data(), 5, shortH);

            auto c2 = content (panelAreas[1], p);
            const int h = c2.getHeight();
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
    if (eq.getWidth() >= 1 && eq.getHeight() >= 1)
    {
        const int bw = juce::jmin (juce::jmax (eq.getWidth() - 2 * in, 0), narrow ? 48 : 70);
        const int bh = shortH ? juce::jmin (juce::jmax (eq.getHeight() - 4, 0), 18) : juce::jmin (juce::jmax (eq.getHeight() - 10, 0), 21);
        eqOnButton.setBounds (eq.getRight() - in - bw, eq.getY() + (shortH ? 2 : 5), bw, bh);
        eqOnButton.setVisible (true);
        auto box = eq.reduced (juce::jmin (in, eq.getWidth() / 2), juce::jmin (pp, eq.getHeight() / 2));
        box.removeFromTop (juce::jmin (box.getHeight(), juce::jmax (c, shortH ? 20 : 23)));
        juce::Slider* knobs[] = { &eqBassSlider, &eqMidSlider, &eqMidFreqSlider, &eqTrebleSlider };
        layoutKnobRow (box, knobs, 4, shortH);
    }
}

template <typename E>
void NordStageEditorOverlay<E>::layoutCompactPanels (juce::Rectangle<int> area, bool narrow)
{
    compactPanels = true;
    const int H = getHeight();
    const int t = H < 420 ? 4 : H >= 560 && ! consoleMode ? 10 : 6;
    const int D = area.getWidth(), R = area.getHeight();
    const int pct[4] = { 54, 50, 52, 56 };
    const int lw = juce::jmin (D, (D - t) * pct[juce::jlimit (0, 3, currentSection)] / 100);
    panelAreas[0] = { area.getX(), area.getY(), lw, R };
    panelAreas[1] = { area.getX() + lw + t, area.getY(), juce::jmax (D - lw - t, 0), R };
    const int g = narrow ? 6 : 12;

    auto left = juce::Rectangle<int> (panelAreas[0].getX() + g, panelAreas[0].getY() + 22,
                                      juce::jmax (lw - 2 * g, 0), 20);
    const int band = juce::jmin (17, juce::jmax (R - 10, 0));
    auto right = juce::Rectangle<int> (panelAreas[1].getX() + g, panelAreas[1].getY() + 5 + band,
                                       juce::jmax (panelAreas[1].getWidth() - 2 * g, 0), juce::jmax (R - 10, 0) - band);

    switch (currentSection)
    {
        case 0:
        {
            layoutButtonStrip (left, organModelButtons.data(), 6, 3);
            layoutDrawbars (drawbarSliders, { left.getX(), panelAreas[0].getY() + 45, left.getWidth(), juce::jmax (R - 64, 0) }, 22);
            const int w = right.getWidth();
            juce::Slider* drive[] = { &rotaryDriveSlider };
            layoutKnobRow (right.removeFromRight (juce::jmin (w, w < 224 ? 56 : juce::jmin (w / 4, 94))), drive, 1, true);
            right.removeFromRight (juce::jmin (8, right.getWidth()));
            const int h = right.getHeight();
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
                const int pw = juce::jmin (left.getWidth() * 22 / 100, R - 27, 84);
                pianoPhotoArea = { left.getX(), left.getY(), juce::jmax (pw, 0), juce::jmax (R - 27, 0) };
                left.removeFromLeft (juce::jmin (pianoPhotoArea.getWidth() + 8, left.getWidth()));
            }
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
            const int voicingTop = panelAreas[0].getY() + rowTop + (rowH - 30) / 2;
            layoutButtonStrip ({ left.getX(), voicingTop, left.getWidth(), 30 }, voicingButtons.data(), 6, 3);

            const int labelW = juce::jmin (right.getWidth(), narrow ? 44 : 70);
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
            const int buttonY = rowY + (rowH - 30) / 2;
            sampleEditorButton.setBounds (left.getRight() - ew, buttonY, ew, 30);
            sampleEditorButton.setVisible (true);
            const int leftW = juce::jmax (w - ew - (narrow ? 6 : 10), 0);
            rowLabelAreas[2] = { left.getX(), rowY, juce::jmin (leftW, narrow ? 48 : 82), juce::jmax (rowH, 0) };
            if (leftW > rowLabelAreas[2].getWidth())
                layoutButtonStrip ({ rowLabelAreas[2].getRight(), buttonY, leftW - rowLabelAreas[2].getWidth(), 30 },
                                   unisonButtons.data(), 4, narrow ? 3 : 5);

            auto filterRow = right.removeFromTop (juce::jmin (20, right.getHeight()));
            const int gap = narrow ? 2 : 4;
            filterOnButton.setButtonText (narrow ? "FILT" : "FILTER");
            sampleBrightButton.setButtonText (narrow ? "BRT" : "BRIGHT");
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
            layoutKnobRow ({ left.getX(), panelAreas[0].getY() + 45, left.getWidth(), juce::jmax (R - 50, 0) },
                           fxAmountSliders.data(), 5, true);
            const int h = right.getHeight();
            const int row = h < 43 ? 19 : juce::jmin ((h - 5) / 2, 26);
            juce::TextButton* row1[] = { &splitOnButton, &splitLowButton, &splitMidButton, &splitHighButton };
            juce::TextButton* row2[] = { &xfadeButton, &transposeDownButton, &transposeUpButton };
            layoutButtonPrtStrip (right.removeFromTop (row), row1, 4, 4);
            right.removeFromTop (juce::jmin (5, right.getHeight()));
            layoutButtonPrtStrip (right.removeFromTop (juce::jmin (row, right.getHeight())), row2, 3, 4);
            break;
        }
    }
}

//==============================================================================
template <typename E>
void NordStageEditorOverlay<E>::layoutStageHeaderOverflow (bool shortHeight, bool narrow, bool stripHidden)
{
    // Flags in the menu's order: scene, view, release notes, catalogue, listen, import, section and layer.
    headerOverflow.fill (false);
    if (fullNordMode || headerArea.isEmpty())
        return;

    const bool programsShown = ! stage4Programs.empty() || programMemoryHasList;
    const bool fits = fullNordButton.isVisible() && releaseNotesButton.isVisible() && consoleButton.isVisible()
                   && sceneButton.isVisible() && catalogButton.isVisible() && (! programsShown || programsButton.isVisible())
                   && ! stripHidden && prevButton.getWidth() >= 20 && nextButton.getWidth() >= 20;
    if (fits)
        return;

    for (auto* c : std::initializer_list<juce::Component*> { &prevButton, &nextButton, &programsButton, &catalogButton,
                                                             &consoleButton, &fullNordButton, &sceneButton,
                                                             &releaseNotesButton, &auditionButton, &importButton,
                                                             &backButton, &pedalBar })
        c->setVisible (false);

    StageHeaderInput in;
    in.headerArea = headerArea;
    in.shortWindow = shortHeight;
    in.narrow = narrow;
    in.sectionOverflow = stripHidden;
    in.programsShown = programsShown;
    const auto header = layoutStageHeader (in);
    const auto& o = header.overflow;
    headerOverflow = { o.scene, o.view, o.releaseNotes, o.catalogue, o.listen, o.import, o.sectionAndLayer };

    if (header.chipShowsProgramMenu)
    {
        programsButton.setButtonText (juce::String::fromUTF8 ("Programas A\xe2\x80\x93H \xe2\x96\xbe"));
        programsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff5a1420));
    }

    const std::pair<HeaderControl, juce::Component*> placed[] = {
        { HeaderControl::back, &backButton },         { HeaderControl::more, &moreButton },
        { HeaderControl::import, &importButton },     { HeaderControl::listen, &auditionButton },
        { HeaderControl::releaseNotes, &releaseNotesButton }, { HeaderControl::fullNord, &fullNordButton },
        { HeaderControl::console, &consoleButton },   { HeaderControl::scene, &sceneButton },
        { HeaderControl::next, &nextButton },         { HeaderControl::catalogue, &catalogButton },
        { HeaderControl::chip, &programsButton },     { HeaderControl::previous, &prevButton },
        { HeaderControl::pedalBar, &pedalBar },
    };

    for (const auto& [control, component] : placed)
        if (header.placement.shows (control))
        {
            component->setBounds (header.placement.get (control));
            component->setVisible (true);
        }
}

template <typename E>
void NordStageEditorOverlay<E>::layoutFullNord (juce::Rectangle<int> area, bool narrow)
{
    // Full Nord draws only the bar and the instrument: the studio view's painted areas go.
    canvasArea = {};
    pianoPhotoArea = {};
    for (auto& r : panelAreas) r = {};
    for (auto& r : rowLabelAreas) r = {};
    for (auto& r : quickMixLabelAreas) r = {};

    studioNavButton = findAppButton (getTopLevelComponent(), this, "navLiveCam");

    FullNordBarInput in;
    in.area = area;
    in.narrow = narrow;
    in.layoutScale = belvarion::layoutScale();
    in.learnHost = BelvarionMidiLearnTarget::findHost (this) != nullptr;
    in.cameraButton = studioNavButton.get() != nullptr;
    in.continuousPad = static_cast<bool> (processor.hostHooks.externalPadBridge().setPadKey);
    const auto bar = layoutFullNordBar (in);

    headerArea = bar.headerArea;
    pedalCaptionArea = bar.pedalCaptionArea;
    pedalsPaired = bar.pedalButtonsMerged;
    panicButton.getProperties().set ("solmeaSkin", bar.panicPrimarySkin ? "primary" : "panic");
    reverbButton.setButtonText (pedalsPaired ? "Pedais" : "Reverb");
    programsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1c1c24));

    const std::pair<HeaderControl, juce::Component*> placed[] = {
        { HeaderControl::back, &backButton },          { HeaderControl::panic, &panicButton },
        { HeaderControl::releaseNotes, &releaseNotesButton }, { HeaderControl::midiLearn, &midiLearnButton },
        { HeaderControl::camera, &camButton },         { HeaderControl::pedalBar, &pedalBar },
        { HeaderControl::reverb, &reverbButton },      { HeaderControl::pad, &padButton },
        { HeaderControl::fullNord, &fullNordButton },  { HeaderControl::view, &wholeViewButton },
        { HeaderControl::previous, &prevButton },      { HeaderControl::chip, &programsButton },
        { HeaderControl::next, &nextButton },
    };

    for (const auto& [control, component] : placed)
        if (bar.placement.shows (control))
        {
            component->setBounds (bar.placement.get (control));
            component->setVisible (true);
        }

    canvas.setBounds (bar.canvas);
    const auto view = canvas.computeView();
    // The button offers the other arrangement: the whole instrument while the panel stands in two rows.
    wholeViewButton.setButtonText (view.twoRow ? "Ver inteiro" : "Ver painel");

    // The pedals are placed afresh below; until then nothing holds the two-row panel off a pedal block.
    if (canvas.pedalBlockRight != 0.0f || canvas.pedalBlockFixed)
    {
        canvas.pedalBlockRight = 0.0f;
        canvas.pedalBlockFixed = false;
        canvas.repaint();
    }

    // The two-row panel keeps a column free beside it for the pedals: wide enough for a tall pedal of half the
    // pedal rest height. The rest area itself moves with that column, so the width is worked out again from the
    // new rest area (six times at most: it settles within a pixel) and the first frame already shows where the panel settles.
    const bool padShown = padPedalShown && in.continuousPad;
    for (int pass = 0; pass < 6; ++pass)
    {
        const float column = fullNordPedalColumnWidth (reverbPedalShown, padShown, canvas.computeView().twoRow,
                                                       (float) canvas.getPedalRestArea().getHeight());
        if (std::abs (column - canvas.pedalReserveLeft) < 0.5f)
            break;
        canvas.pedalReserveLeft = column;
        canvas.repaint();
    }
    layoutPedals();
}

template <typename E>
void NordStageEditorOverlay<E>::layoutPedals()
{
    const bool padAvailable = static_cast<bool> (processor.hostHooks.externalPadBridge().setPadKey);
    const bool reverbShown = reverbPedalShown;
    const bool padShown = padPedalShown && padAvailable;
    reverbPedal.setVisible (reverbShown);
    padPedal.setVisible (padShown);
    setLedButtonActive (reverbButton, reverbShown || (pedalsPaired && padShown), true);
    setLedButtonActive (padButton, padShown, true);

    // The canvas reports its free space in its own pixels; the pedals are the overlay's children.
    const auto canvasBounds = canvas.getBounds();
    const auto origin = canvasBounds.getPosition();
    const auto view = canvas.computeView();

    PedalPlacementInput in;
    in.reverbShown = reverbShown;
    in.padShown = padShown;
    in.canvas = canvasBounds;
    in.restArea = canvas.getPedalRestArea() + origin;
    for (const auto& free : canvas.getPedalFreeAreas())
        in.freeAreas.push_back ({ free.area + origin, free.below });
    // The fallback lifts pedals off the keys: the keyboard's top, in the one-row layout never above the canvas's
    // top, and the canvas's top when the drawn panel lies outside the canvas.
    const bool panelInside = view.full.intersects (canvas.getLocalBounds().toFloat());
    const float keysTop = ! panelInside ? 0.0f : view.twoRow ? view.keysTop : juce::jmax (view.keysTop, 0.0f);
    in.keyboardLimitY = origin.y + (int) std::nearbyint (keysTop);
    const auto places = placePedals (in);

    const auto place = [this, canvasBounds] (auto& pedal, juce::Rectangle<int> rect, const float* position)
    {
        // A pedal under the player's mouse is being dragged: the drag owns its position.
        if (pedal.isMouseButtonDown())
            return;
        // A drag may take it anywhere over the drawn instrument, never off it onto the header or the panels.
        pedal.dragLimit = canvasBounds;
        pedal.setBounds (pedalBoundsInCanvas (rect, canvasBounds, { position[0], position[1] }, getLocalBounds()));
        pedal.toFront (false);
    };
    if (reverbShown) place (reverbPedal, places.reverb, reverbPedalPosition);
    if (padShown) place (padPedal, places.pad, padPedalPosition);

    // In the two-row layout the panel keeps clear of the pedals' column: its width comes from where the pedals were
    // placed, not from where the player dragged them.
    if (view.twoRow)
    {
        int edge = canvasBounds.getX();
        if (reverbShown) edge = juce::jmax (edge, clampIntoCanvas (places.reverb, canvasBounds).getRight());
        if (padShown) edge = juce::jmax (edge, clampIntoCanvas (places.pad, canvasBounds).getRight());
        const float right = (float) (edge - canvasBounds.getX());
        if (std::abs (right - canvas.pedalBlockRight) >= 0.5f || canvas.pedalBlockFixed != places.searched)
        {
            canvas.pedalBlockRight = right;
            canvas.pedalBlockFixed = places.searched;
            canvas.repaint();
        }
    }
}

// The product's one engine.
template int NordStageEditorOverlay<VedizurProcessor>::layoutButtonPrtStrip (juce::Rectangle<int> area, juce::TextButton* const* buttons, int count, int maxGap);
template int NordStageEditorOverlay<VedizurProcessor>::layoutButtonStrip (juce::Rectangle<int> area, juce::TextButton* first, int count, int maxGap);
template void NordStageEditorOverlay<VedizurProcessor>::layoutKnobRow (juce::Rectangle<int>, juce::Slider* const*, int, bool);
template void NordStageEditorOverlay<VedizurProcessor>::layoutKnobRow (juce::Rectangle<int>, juce::Slider*, int, bool);
template void NordStageEditorOverlay<VedizurProcessor>::hideAllInteractiveControls();
template void NordStageEditorOverlay<VedizurProcessor>::resized();
template void NordStageEditorOverlay<VedizurProcessor>::layoutStudio (juce::Rectangle<int> B);
template void NordStageEditorOverlay<VedizurProcessor>::layoutStudioPanels (juce::Rectangle<int> area, bool shortH, bool narrow);
template void NordStageEditorOverlay<VedizurProcessor>::layoutCompactPanels (juce::Rectangle<int> area, bool narrow);
template void NordStageEditorOverlay<VedizurProcessor>::layoutStageHeaderOverflow (bool shortHeight, bool narrow, bool stripHidden);
template void NordStageEditorOverlay<VedizurProcessor>::layoutFullNord (juce::Rectangle<int> area, bool narrow);
template void NordStageEditorOverlay<VedizurProcessor>::layoutPedals();

} // namespace belvarion::nord
