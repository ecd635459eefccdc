// Where every child goes: the header row planned from the right, the framed canvas, the section strip (the panels
// below it are NordStageEditorOverlayPanels.cpp), the pedals over the instrument; Full Nord gives the instrument
// everything. Pure integer arithmetic.

#include "ui/nordeditor/NordStageEditorOverlay.h"
#include "ui/look/SolmeaLiveSkin.h"
#include "ui/nordeditor/NordPedalPlacement.h"

#include "midi/BelvarionMidiLearnTarget.h"
#include "ui/nordeditor/NordHeaderLayout.h"
#include "ui/nordeditor/NordOverlayControls.h"
#include "ui/look/LayoutScale.h"

namespace belvarion::nord
{

namespace
{
    // Serves the canvas height and rounds a tie to the even neighbour: 122.5 gives 122 and 123.5
    // gives 124. std::nearbyint follows the thread's current rounding mode, so this holds while
    // that mode is left at its default.
    int nearestEven (float v) { return (int) std::nearbyint (v); } // the default rounding mode: ties to even
}

//==============================================================================
template <typename E>
int NordStageEditorOverlay<E>::layoutButtonPrtStrip (juce::Rectangle<int> area, juce::TextButton* const* buttons,
                                                     int count, int maxGap)
{
    // The loop runs over the rectangles returned, not over count: a button without a rectangle
    // keeps the bounds and visibility it had. The array needs a valid pointer for each rectangle.
    const auto places = buttonStripBounds (area, count, maxGap);
    for (size_t i = 0; i < places.size(); ++i)
    {
        buttons[i]->setBounds (places[i]);
        buttons[i]->setVisible (true);
    }
    // The right edge of the last button lets a caller go on from there; with nothing placed it is
    // the area's own left edge, so no width counts as used.
    return places.empty() ? area.getX() : places.back().getRight();
}

// Variant for buttons that stand side by side in one array. The pointer arithmetic needs at least
// count contiguous elements whose real type is juce::TextButton; a derived class of another size
// would give wrong addresses.
template <typename E>
int NordStageEditorOverlay<E>::layoutButtonStrip (juce::Rectangle<int> area, juce::TextButton* first, int count, int maxGap)
{
    std::vector<juce::TextButton*> buttons;
    for (int i = 0; i < count; ++i)
        buttons.push_back (first + i);
    return layoutButtonPrtStrip (area, buttons.data(), count, maxGap);
}

// Gives each slider the rectangle that knobRowBounds() planned for its index and shows it. Showing
// is part of the job, since a layout pass begins with the controls hidden.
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

// Variant for sliders in one contiguous array: it builds the pointer list and hands it to the
// overload above, so both forms share one placement.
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
    // Every layout pass starts from this hidden state and then shows only what it places, so a
    // control that has no room in the new size cannot linger at its old position.
    for (auto* b : headerButtons())
        b->setVisible (false);
    pedalBar.setVisible (false);
    reverbPedal.setVisible (false);
    padPedal.setVisible (false);

    // The canvas and the program memory panel are passed over and keep their visibility, so an
    // open panel survives a resize. The pedals and their bar were already hidden by name above.
    for (auto* c : getChildren())
        if (c != &canvas && c != &pedalBar && c != &reverbPedal && c != &padPedal
            && c != programMemoryPanelComponent())
            c->setVisible (false);
}

template <typename E>
void NordStageEditorOverlay<E>::resized()
{
    // While lifted into the window the overlay has to fill its parent. When setBounds() changes
    // the size, JUCE calls resized() again from inside it, and that inner call, finding equal
    // bounds, does the layout; this outer one must therefore stop here.
    if (fullNordMode && homeParent.get() != nullptr)
        if (auto* parent = getParentComponent(); parent != nullptr && getBounds() != parent->getLocalBounds())
        {
            setBounds (parent->getLocalBounds());
            return;
        }

    const auto bounds = getLocalBounds();
    // With no width or no height nothing is touched: the previous layout stays until a usable size
    // arrives.
    if (bounds.getWidth() <= 0 || bounds.getHeight() <= 0)
        return;

    // The panel covers the whole overlay in both modes and goes to the front without taking the
    // keyboard focus. Its visibility is not changed here.
    if (auto* panel = programMemoryPanelComponent())
    {
        panel->setBounds (bounds);
        panel->toFront (false);
    }

    // Hiding comes before either layout, since both only ever switch on what they place. The
    // compact flag is cleared with it, so that it cannot carry over from an earlier size.
    hideAllInteractiveControls();
    compactPanels = false;

    if (fullNordMode)
        layoutFullNord (bounds, bounds.getWidth() < 800);
    else
        layoutStudio (bounds);

    // Last, because the notice takes its position from the canvas bounds just set and has to be
    // raised after layoutPedals() has brought the pedals to the front.
    placeNothingLoadedNotice();
}

template <typename E>
juce::String NordStageEditorOverlay<E>::nothingLoadedText (int width)
{
    // The keys drawn here play the live engine: a Nord sound, a file brought in, or any channel of the console.
    return juce::String::fromUTF8 (width < 800 ? "Nada carregado: as teclas não tocam. Use Catálogo Nord ▾, Importar… ou a Mesa."
                                               : "Nada carregado: as teclas não tocam. Escolha um som em Catálogo Nord ▾ ou "
                                                 "Importar…, ou monte os canais na Mesa.");
}

template <typename E>
void NordStageEditorOverlay<E>::placeNothingLoadedNotice()
{
    const auto area = canvas.getBounds();

    // The notice needs an unloaded engine and a visible canvas of at least 120 by 40 pixels;
    // otherwise it is hidden and its old text and bounds stay unused.
    if (! nothingLoaded || ! canvas.isVisible() || area.getWidth() < 120 || area.getHeight() < 40)
    {
        nothingLoadedNotice.setVisible (false);
        return;
    }

    const int w = getWidth();
    const float fontSize = w < 800 ? 13.0f : w < 1200 ? 15.0f : 17.0f;
    const auto font = SolmeaLiveSkin::font (SolmeaLiveSkin::Face::barlowSemiBold, fontSize, 0.0f);
    const auto text = nothingLoadedText (w);
    const int height = juce::roundToInt (fontSize * 2.0f);
    // One notice height of padding goes on each side of the text, and 8 pixels of canvas stay free
    // at each end. In a window 1000 wide the font is 15 and the height 30, so a text of 400 pixels
    // gives 460; the cap applies only when the canvas is narrower than 476.
    const int width = juce::jmin (area.getWidth() - 16, juce::roundToInt (SolmeaLiveSkin::textWidth (font, text)) + 2 * height);

    nothingLoadedNotice.setFont (font);
    nothingLoadedNotice.setText (text, juce::dontSendNotification);
    nothingLoadedNotice.setDescription (text);
    nothingLoadedNotice.setBounds (area.getCentreX() - width / 2, area.getY() + 6, width, height);
    nothingLoadedNotice.setVisible (true);

    // The layout raises the pedals over the instrument, and in a small window they stand where the notice is: it is
    // read in front of them. The program memory, when open, still covers both.
    if (auto* panel = programMemoryPanelComponent(); panel != nullptr && panel->isVisible() && panel->getParentComponent() == this)
        nothingLoadedNotice.toBehind (panel);
    else
        nothingLoadedNotice.toFront (false);
}

template <typename E>
void NordStageEditorOverlay<E>::layoutStudio (juce::Rectangle<int> B)
{
    // Two independent scales steer the studio view: width under 800 is narrow, height under 420 is
    // short and from 560 is tall. A height of 500 is neither and takes the middle values: header
    // 38, buttons 26 high starting 6 below the top.
    const int W = B.getWidth(), H = B.getHeight();
    const bool narrow = W < 800, shortH = H < 420, tall = H >= 560;
    const int header = juce::jmin (H, shortH ? 28 : tall ? 44 : 38);
    const int buttonTop = B.getY() + (shortH ? 4 : 6);
    const int buttonH = header - (shortH ? 8 : 12);
    const int vm = shortH ? 3 : tall ? 10 : 6;
    const int t = shortH ? 4 : tall ? (consoleMode ? 6 : 10) : 6;
    const int side = narrow ? 6 : 14;
    const int hInset = narrow ? 6 : 12, hGap = narrow ? 4 : 6;

    // The painted areas are emptied first and filled again only by the parts that find room, so
    // nothing is drawn for a part this pass leaves out.
    headerArea = { B.getX(), B.getY(), W, header };
    canvasArea = {};
    pedalCaptionArea = {};
    pianoPhotoArea = {};
    for (auto& r : panelAreas) r = {};
    for (auto& r : rowLabelAreas) r = {};
    for (auto& r : quickMixLabelAreas) r = {};

    // Header, from the right towards the left.
    int left = B.getX() + hInset;
    // The left edge stays fixed and only this width shrinks; left + remaining is the right edge of
    // the space still free. At width 1000 the row starts with left 12 and 976 free: Back takes x
    // 898 to 988, leaving 886, or 880 after the gap.
    int remaining = juce::jmax (W - 2 * hInset, 0);
    const auto take = [&] (juce::Component& c, int width)
    {
        // Only negative widths are corrected here. A width above what remains would start left of
        // the row, so callers either cap it with jmin or have tested the free space beforehand.
        width = juce::jmax (width, 0);
        c.setBounds (left + remaining - width, buttonTop, width, buttonH);
        c.setVisible (true);
        remaining = juce::jmax (remaining - width, 0);
    };
    // A gap takes at most what is left, so the remaining width never turns negative.
    const auto skip = [&] (int amount) { remaining -= juce::jmin (amount, remaining); };
    const auto placePedalBar = [&]
    {
        // The bar shrinks below 112 pixels when less is free, and it sits one pixel inside the
        // buttons' height at top and bottom.
        skip (hGap);
        pedalBar.setBounds (left + remaining - juce::jmin (112, remaining), buttonTop + 1, juce::jmin (112, remaining),
                            juce::jmax (buttonH - 2, 0));
        pedalBar.setVisible (true);
    };

    // The order of these calls is the order on screen from right to left: Back ends up outermost,
    // then Import, then Listen.
    take (backButton, juce::jmin (narrow ? 68 : 90, remaining)); skip (hGap);
    take (importButton, juce::jmin (narrow ? 76 : 102, remaining)); skip (hGap);
    take (auditionButton, juce::jmin (narrow ? 68 : 88, remaining));

    // A short window places no more than these three buttons and the pedal bar here. The fit test
    // in layoutStageHeaderOverflow() then fails, and the header is planned again there.
    if (shortH)
    {
        if (remaining >= hGap + (narrow ? 46 : 60) + 134)
            placePedalBar();
    }
    else
    {
        // Under 260 free pixels the whole group is left out rather than squeezed; its buttons stay
        // hidden, which the fit test later notices.
        if (remaining >= 260)
        {
            skip (hGap);
            // Release notes are the first to give way. A narrow window never shows them here, so
            // below 800 pixels the fit test cannot pass and the overflow plan decides the header.
            if (! narrow && remaining >= 420)
            {
                take (releaseNotesButton, 84);
                skip (6);
            }
            take (fullNordButton, narrow ? 78 : 96); skip (hGap);
            take (consoleButton, narrow ? 74 : 92); skip (hGap);
            take (sceneButton, juce::jmin (narrow ? 68 : 82, remaining)); skip (hGap);
            take (nextButton, juce::jmin (28, remaining)); skip (4);

            // The badge stands at the header's left edge: what is left of the row after "◀" and its gap stays
            // clear of it, so the catalogue and the chip give way before the arrow would cover it.
            const int badgeRoom = juce::jmax (0, B.getX() + (narrow ? 8 + 46 : 14 + 60) + hGap - left);
            // The 34 covers the 28 pixel arrow and the gap before it. With 268 left at width 1000
            // and a badge room of 68, the catalogue may use 166.
            const int beforeArrow = juce::jmax (remaining - 34 - badgeRoom, 0);

            // With a program list the catalogue and the chip share the space. The chip keeps at
            // least 72 while that much remains, even at the cost of the badge's room; the arrow
            // may then reach the badge, and the fit test catches that overlap.
            if ((! stage4Programs.empty() || programMemoryHasList) && remaining >= 250)
            {
                take (catalogButton, narrow ? 104 : 132); skip (4);
                take (programsButton, juce::jmin (juce::jmin (narrow ? 112 : 144, juce::jmax (remaining - 34 - badgeRoom, 72)),
                                                  remaining));
                // Label and colour are set again on each pass because Full Nord uses the same
                // button as its program chip, with another colour and the running program's name.
                programsButton.setButtonText (juce::String::fromUTF8 ("Programas A\xe2\x80\x93H \xe2\x96\xbe"));
                programsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff5a1420));
            }
            else
                take (catalogButton, juce::jmin (juce::jmin (beforeArrow >= 73 ? beforeArrow : 72, 144), remaining));

            skip (4);
            take (prevButton, juce::jmin (28, remaining));
        }
        // The bar is placed only if the badge's width and 126 pixels are still free after the gap,
        // so it does not take the badge's place.
        if (remaining >= hGap + (narrow ? 46 : 60) + 126)
            placePedalBar();
    }

    // Canvas.
    const int mainX = B.getX() + side, mW = juce::jmax (W - 2 * side, 0);
    int top = B.getY() + header + vm;
    // The height between header and bottom margin, shared by canvas, strip and panels. It is held
    // at zero so that the percentages below never work on a negative number.
    const int A = juce::jmax (H - header - 2 * vm, 0);
    int canvasH;
    // The console gives the canvas 78 percent of the free height. In the other branches a
    // percentage is weighed against fixed limits, so the panels below keep their share.
    if (consoleMode)
        canvasH = nearestEven ((float) A * 0.78f);
    else if (shortH)
        canvasH = (H - header - 2 * vm >= 246) ? juce::jmin (A * 31 / 100, 96) : 76;
    else
    {
        // The height wanted for this width. In a 1000 by 700 window mW is 972, so v is 273 + 8 =
        // 281; 52 percent of A = 636 is 330, and the canvas gets 281. At height 500, A is 450 and
        // 38 percent gives 171, within 126 to 190.
        const int v = nearestEven ((float) mW * 0.28125f) + 8;
        canvasH = tall ? juce::jmax (juce::jmin (A * 52 / 100, v), 180) : juce::jlimit (126, 190, juce::jmin (A * 38 / 100, v));
    }
    // The minimums above can exceed the space there is, so this cap comes after them and lets a
    // tiny window go below them.
    canvasH = juce::jmin (canvasH, A);
    canvasArea = { mainX, top, mW, canvasH };
    // The canvas component lies inside the painted frame, two pixels in at the sides and one at
    // top and bottom, so the frame remains visible around it.
    canvas.setBounds (mainX + 2, top + 1, juce::jmax (mW - 4, 0), juce::jmax (canvasH - 2, 0));
    const int bottom = B.getY() + H - vm;
    top += canvasH;
    // The gap is cut to what is left, so top never passes bottom and the heights worked out from
    // the two stay at zero or above.
    top += juce::jmin (t, juce::jmax (bottom - top, 0));

    // Section strip.
    int left2 = bottom - top;
    // The console keeps the strip as long as more than 25 pixels remain. The studio view drops it
    // in a short window or below 150 pixels, and the header menu then has to offer sections and
    // layers.
    const bool stripHidden = consoleMode ? left2 <= 25 : (shortH || left2 < 150);
    if (! stripHidden)
    {
        const int stripH = juce::jmin (tall ? (consoleMode ? 26 : 28) : 24, left2);
        // The right-hand block holds the layer buttons. With mW 972 it is 220 wide (23 percent
        // would be 223), which leaves r = 752, or 742 after the gap, for the faders and section
        // buttons.
        int block = mW >= 820 ? juce::jmin (220, mW * 23 / 100) : juce::jmin (narrow ? 190 : 250, mW * 36 / 100);
        block = juce::jmin (block, mW);
        const int blockX = mainX + mW - block;
        int r = mW - block;
        r -= juce::jmin (narrow ? 6 : 10, r);

        // The quick mix appears only from 820 pixels on. With r at 742 it takes 44 percent, 326,
        // and the section buttons keep 742 - 326 - 10 = 406.
        if (mW >= 820)
        {
            const int s = juce::jmin (juce::jmin (r * 44 / 100, r), 378);
            int x = mainX + r - s;
            int leftInBlock = s;
            for (int i = 0; i < 3; ++i)
            {
                // The third slot takes whatever is left, so rounding never leaves a hole: 326
                // gives slots of 104, 104 and 106 with two gaps of 6. In each slot up to 30 pixels
                // go to the label and the rest to the slider.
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
            // Gaps give way before the buttons do: below 80 pixels they are zero and the buttons
            // stay at 20. With r = 406 the gap is 6 and each button gets 97.
            const int gap = juce::jmin (juce::jmax (r - 80, 0) / 3, hGap);
            const int bw = juce::jmax (20, (r - 3 * gap) / 4);
            int x = mainX;
            for (int i = 0; i < 4; ++i)
            {
                // The last button ends exactly at the group's right edge. At r = 70 the widths are
                // 20, 20, 20 and 10; the outer jmax keeps it from becoming negative.
                const int w = i == 3 ? juce::jmax (mainX + r - x, 0) : bw;
                sectionButtons[(size_t) i].setBounds (x, top, w, stripH);
                sectionButtons[(size_t) i].setVisible (true);
                x += w + gap;
            }
        }

        if (currentSection < 3)
        {
            // Section 2 has three layers and the other two have two; a section number of 3 or more
            // shows no layer buttons. As n is at least 2, the division by n - 1 is defined.
            const int n = currentSection == 2 ? 3 : 2;
            const int gap = juce::jmin (4, juce::jmax (block - 20 * n, 0) / (n - 1));
            const int bw = juce::jmax (20, (block - (n - 1) * gap) / n);
            int x = blockX;
            for (int i = 0; i < n; ++i)
            {
                // The remainder goes to the last layer button: a block of 220 with three layers
                // gives 70, 70 and 72 with gaps of 4.
                const int w = i == n - 1 ? juce::jmax (blockX + block - x, 0) : bw;
                layerButtons[(size_t) i].setBounds (x, top, w, stripH);
                layerButtons[(size_t) i].setVisible (true);
                x += w + gap;
            }
        }
        top += stripH;
        top += juce::jmin (t, juce::jmax (bottom - top, 0));
    }

    // Runs after the strip, since whether the strip is hidden helps decide if the header needs its
    // overflow menu.
    layoutStageHeaderOverflow (shortH, narrow, stripHidden);

    const int R = juce::jmax (bottom - top, 0);
    const juce::Rectangle<int> area (mainX, top, mW, R);
    // A short window goes to the studio panels whatever height is left. The console only ever gets
    // the compact ones, and if neither test holds no panel is laid out and the controls stay
    // hidden.
    if (! consoleMode && (shortH || R >= 228))
        layoutStudioPanels (area, shortH, narrow);
    else if (R >= 92)
        layoutCompactPanels (area, narrow);

    // The pedals, like their "Reverb" and "Pad" buttons, belong to Full Nord: here they stay hidden, and a two-row
    // panel keeps no room free for them.
    if (canvas.pedalReserveLeft != 0.0f || canvas.pedalBlockRight != 0.0f || canvas.pedalBlockFixed)
    {
        canvas.pedalReserveLeft = 0.0f;
        canvas.pedalBlockRight = 0.0f;
        canvas.pedalBlockFixed = false;
        canvas.repaint();
    }
}

//==============================================================================
template <typename E>
void NordStageEditorOverlay<E>::layoutStageHeaderOverflow (bool shortHeight, bool narrow, bool stripHidden)
{
    // Flags in the menu's order: scene, view, release notes, catalogue, listen, import, section and layer.
    headerOverflow.fill (false);
    // The flags are already cleared at this point, so Full Nord and an empty header leave none set
    // from an earlier studio layout.
    if (fullNordMode || headerArea.isEmpty())
        return;

    const bool programsShown = ! stage4Programs.empty() || programMemoryHasList;
    // The first plan is kept only if each expected control found a place, both arrows are at least
    // 20 wide and the previous arrow stays off the badge. The program button counts only when
    // there are programs to list.
    const bool fits = fullNordButton.isVisible() && releaseNotesButton.isVisible() && consoleButton.isVisible()
                   && sceneButton.isVisible() && catalogButton.isVisible() && (! programsShown || programsButton.isVisible())
                   && ! stripHidden && prevButton.getWidth() >= 20 && nextButton.getWidth() >= 20
                   && ! prevButton.getBounds().intersects (nordBadgeArea());
    if (fits)
        return;

    // The first plan is withdrawn completely before the second is applied; otherwise a button
    // absent from the new plan would stay at its old place and overlap its neighbours.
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
    // The values are stored by position, so their order has to follow the menu order given at the
    // top of this method.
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

    // Only controls the plan shows are touched; the others remain hidden from the step above.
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

    // Looked up again on each layout, starting from the top-level component. When no such button
    // is found, the bar is planned without a camera place.
    studioNavButton = findAppButton (getTopLevelComponent(), this, "navLiveCam");

    FullNordBarInput in;
    in.area = area;
    in.narrow = narrow;
    in.layoutScale = belvarion::layoutScale();
    in.learnHost = BelvarionMidiLearnTarget::findHost (this) != nullptr;
    in.cameraButton = studioNavButton.get() != nullptr;
    // The pad counts as available only while the host has installed its key hook; layoutPedals()
    // makes the same test, so bar and pedals agree.
    in.continuousPad = static_cast<bool> (processor.hostHooks.externalPadBridge().setPadKey);
    const auto bar = layoutFullNordBar (in);

    headerArea = bar.headerArea;
    pedalCaptionArea = bar.pedalCaptionArea;
    // Must be stored before layoutPedals() runs: when the two pedal buttons are merged, the reverb
    // button stands for both, and its light is worked out from this flag.
    pedalsPaired = bar.pedalButtonsMerged;
    panicButton.getProperties().set ("solmeaSkin", bar.panicPrimarySkin ? "primary" : "panic");
    reverbButton.setButtonText (pedalsPaired ? "Pedais" : "Reverb");
    // In this bar the chip names the running program, at once rather than on the next refresh tick.
    programsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1c1c24));
    // The chip's text is refreshed before its bounds are set, and only when the bar has a place
    // for it.
    if (bar.placement.shows (HeaderControl::chip))
        programsButton.refreshChip (stage4Programs, programText);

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

    // The bounds come first because computeView() works from the canvas as it now stands, and the
    // button text depends on whether that view has two rows.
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
        // A difference under half a pixel ends the loop without storing or repainting, so a
        // settled layout causes no needless redraw.
        if (std::abs (column - canvas.pedalReserveLeft) < 0.5f)
            break;
        canvas.pedalReserveLeft = column;
        canvas.repaint();
    }
    // Needs the canvas bounds and the reserved column in their final state, as the pedal rest and
    // free areas come from both.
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
    // With merged buttons the reverb button also lights for the pad alone; with separate ones each
    // button shows its own pedal.
    setLedButtonActive (reverbButton, reverbShown || (pedalsPaired && padShown), true);
    setLedButtonActive (padButton, padShown, true);

    // The canvas reports its free space in its own pixels; the pedals are the overlay's children.
    const auto canvasBounds = canvas.getBounds();
    // Adding the canvas origin turns canvas pixels into overlay pixels: with the canvas at y = 44,
    // a free area starting at 10 becomes 54. Leaving it out would shift the pedals up by the
    // height of the bar.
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
    // Both pedals are planned in one call, from the visibility flags in the input; the loops and
    // lambdas below only apply the result.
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
    // Each call raises its pedal to the front, so where the two overlap the pad, placed second,
    // lies on top.
    if (reverbShown) place (reverbPedal, places.reverb, reverbPedalPosition);
    if (padShown) place (padPedal, places.pad, padPedalPosition);

    // In the two-row layout the panel keeps clear of the pedals' column: its width comes from where the pedals were
    // placed, not from where the player dragged them.
    if (view.twoRow)
    {
        // Starting at the canvas's left edge makes the blocked width zero when no pedal is shown.
        // Otherwise the pedal reaching furthest right decides: ends at 120 and 180, with the
        // canvas at x = 0, give 180.
        int edge = canvasBounds.getX();
        if (reverbShown) edge = juce::jmax (edge, clampIntoCanvas (places.reverb, canvasBounds).getRight());
        if (padShown) edge = juce::jmax (edge, clampIntoCanvas (places.pad, canvasBounds).getRight());
        const float right = (float) (edge - canvasBounds.getX());
        // The canvas is written and repainted only if the width moved by half a pixel or more, or
        // the fixed flag changed.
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
// The template bodies live in this .cpp, so other translation units can link only to the members
// instantiated here. A new member defined above and called from elsewhere needs its own line.
template int NordStageEditorOverlay<VedizurProcessor>::layoutButtonStrip (juce::Rectangle<int> area, juce::TextButton* first, int count, int maxGap);
template void NordStageEditorOverlay<VedizurProcessor>::layoutKnobRow (juce::Rectangle<int>, juce::Slider* const*, int, bool);
template void NordStageEditorOverlay<VedizurProcessor>::layoutKnobRow (juce::Rectangle<int>, juce::Slider*, int, bool);
template void NordStageEditorOverlay<VedizurProcessor>::hideAllInteractiveControls();
template void NordStageEditorOverlay<VedizurProcessor>::resized();
template void NordStageEditorOverlay<VedizurProcessor>::layoutStudio (juce::Rectangle<int> B);
template void NordStageEditorOverlay<VedizurProcessor>::layoutStageHeaderOverflow (bool shortHeight, bool narrow, bool stripHidden);
template void NordStageEditorOverlay<VedizurProcessor>::layoutFullNord (juce::Rectangle<int> area, bool narrow);
template void NordStageEditorOverlay<VedizurProcessor>::layoutPedals();
template juce::String NordStageEditorOverlay<VedizurProcessor>::nothingLoadedText (int);
template void NordStageEditorOverlay<VedizurProcessor>::placeNothingLoadedNotice();

} // namespace belvarion::nord
