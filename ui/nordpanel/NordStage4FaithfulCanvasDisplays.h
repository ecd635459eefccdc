/*
 * Paints what moves or lights up on the panel: control states, fader and drawbar caps, the two
 * displays, LEDs, keys and split markers. The painters take their values from the cached snapshot
 * and from view state such as hoveredId, pressedId and synthPage; a few also ask activeProgram,
 * which can be null. paintDynamicPanel fixes the stacking order of most of them, while
 * paintKeysLive and paintSplitMarkers are entered separately. Coordinates are those of the panel
 * photo, and inPaintArea lets the panel painters skip items outside the visible part. The value
 * readout runs from hudControl through hudNorm and hudLabelAndValue into the lower part of the
 * program display.
 */
#pragma once
// header-check: part of ui/nordpanel/NordStage4FaithfulCanvas.h

// The live painters of the panel canvas: controls, faders and drawbars, the two displays with the value readout, the
// keys and the split markers. Included by NordStage4FaithfulCanvasLive.h only. Message thread.

namespace belvarion::nord
{

// An empty visiblePhotoRect counts as "no limit known", so the answer is then true and the item is
// painted. Without the two size tests an empty rectangle would intersect nothing and the live
// layer would vanish.
template <typename E>
bool NordStage4FaithfulCanvas<E>::inPaintArea (const juce::Rectangle<float>& r) const
{
    return visiblePhotoRect.getWidth() <= 0.0f || visiblePhotoRect.getHeight() <= 0.0f || visiblePhotoRect.intersects (r);
}

// Later calls cover earlier ones, so the order matters: the LEDs come last and stay visible over
// the caps and buttons painted before them.
template <typename E>
void NordStage4FaithfulCanvas<E>::paintDynamicPanel (juce::Graphics& g)
{
    // The tested rectangle is 12 units larger than the item on each side, so the painter still
    // runs when the visible area touches only the item's surroundings.
    if (inPaintArea (canvasview::itemPhotoRect (1).expanded (12.0f))) faithful::paintPitchStick (g, pitchStickValue);
    if (inPaintArea (canvasview::itemPhotoRect (2).expanded (12.0f))) faithful::paintModWheel (g, modWheelValue);

    paintControlsLive (g);
    paintFadersAndDrawbars (g);

    if (inPaintArea (canvasview::itemPhotoRect (77))) paintProgramOled (g);
    if (inPaintArea (canvasview::itemPhotoRect (101))) paintSynthOled (g);

    // Collected once before the loop, so the whole LED table is judged against the same state.
    const auto in = ledInputs();

    // Only lit LEDs are drawn. An LED goes dark by not being painted, which leaves whatever lies
    // below it in view. The cheap area test, a 12 by 12 square around the LED centre, comes before
    // the rule lookup.
    for (const auto& led : faithful::ledTable())
        if (inPaintArea ({ led.x - 6.0f, led.y - 6.0f, 12.0f, 12.0f }) && faithful::ledState (led, in))
            faithful::drawLedShape (g, led, true, juce::Colour (faithful::litLedColour (led, in)));
}

// Goes through the item table and adds only what the current state needs. Plain buttons get
// nothing while released, knobs get a pointer on each pass, and the hover wash goes on top of the
// control just drawn.
template <typename E>
void NordStage4FaithfulCanvas<E>::paintControlsLive (juce::Graphics& g) const
{
    using K = faithful::Kind;

    for (const auto& it : faithful::itemTable())
    {
        // Skips the entries without an id and those with no size at all. An item with just one
        // positive dimension still goes on.
        if (it.id == 0 || (it.w <= 0.0f && it.h <= 0.0f))
            continue;

        const auto r = canvasdetail::liveRect (it);
        const auto grown = juce::Rectangle<float> (r.getX() - 4.0f, r.getY() - 4.0f, juce::jmax (r.getWidth() + 8.0f, 0.0f),
                                                   juce::jmax (r.getHeight() + 8.0f, 0.0f));

        if (! inPaintArea (grown))
            continue;

        const bool held = pressedId == it.id;
        const juce::Point<float> centre (it.x, it.y);

        switch (it.kind)
        {
            case K::Button: case K::TallButton:
                if (held) faithful::drawBlackButton (g, r, true);
                break;
            case K::FramedButton:
                if (held)
                {
                    // The frame is the button rectangle grown by 1.7685 to the left and right and
                    // 1.48554 above and below; the added sizes are twice those margins, 3.537 and
                    // 2.97108. It is filled before the button because the fill covers the button's
                    // area too.
                    const juce::Rectangle<float> frame (r.getX() - 1.7685f, r.getY() - 1.48554f, juce::jmax (r.getWidth() + 3.537f, 0.0f),
                                                        juce::jmax (r.getHeight() + 2.97108f, 0.0f));
                    g.setColour (juce::Colour (0xff871f2a));
                    g.fillRoundedRectangle (frame, 1.6f);
                    g.setColour (juce::Colour (0x40000000));
                    g.drawRoundedRectangle (frame.getX() + 0.3f, frame.getY() + 0.3f, juce::jmax (frame.getWidth() - 0.6f, 0.0f),
                                            juce::jmax (frame.getHeight() - 0.6f, 0.0f), 1.6f, 0.6f);
                    faithful::drawBlackButton (g, r, true);
                }
                break;
            // Unlike the black buttons this one is drawn in both states, with held passed on to
            // choose the look.
            case K::RedButton: faithful::drawRedButton (g, r, false, held); break;
            case K::GrayKey: if (held || hoveredId == it.id) faithful::drawGrayKey (g, r, held); break;
            case K::TallGrayKey: if (held) faithful::drawGrayKey (g, r, true); break;
            case K::Knob: case K::BigKnob: faithful::drawPointer (g, centre, it.w, knobNorm (it.id), false); break;
            case K::MasterKnob: case K::Encoder: faithful::drawPointer (g, centre, it.w, knobNorm (it.id), true); break;
            case K::Dial:
            {
                // Item 72 turns with the program dial angle, and any other dial in the table with
                // the piano model angle.
                const float a = it.id == 72 ? programDialAngle : pianoModelDialAngle;
                g.setColour (juce::Colours::white.withAlpha (0.85f));
                // The dot sits 62 percent of it.w away from the centre. Angle 0 points up and
                // grows clockwise, since y runs downwards: at a quarter turn sin is 1 and cos is
                // 0, so the dot lies straight to the right. The 1.1 offsets centre the 2.2 wide
                // ellipse on that point.
                g.fillEllipse (it.x + 0.62f * it.w * std::sin (a) - 1.1f, it.y - 0.62f * it.w * std::cos (a) - 1.1f, 2.2f, 2.2f);
                break;
            }
            default: break;
        }

        // The hover wash depends on the numeric order of faithful::Kind. Inserting or moving an
        // enumerator at or before 10 changes which controls light up under the pointer.
        if (hoveredId == it.id && (int) it.kind <= 10)
        {
            g.setColour (juce::Colours::white.withAlpha (0.1f));
            if (faithful::isRound (it.kind)) g.fillEllipse (r.expanded (1.0f));
            else g.fillRoundedRectangle (r, 2.5f);
        }
    }
}

template <typename E>
void NordStage4FaithfulCanvas<E>::paintFadersAndDrawbars (juce::Graphics& g) const
{
    // The position in this list is also the slot in layerLevel and layerOn, so the order must stay
    // in step with slotOf: two organ faders, two piano faders, three synth faders.
    static constexpr Id faders[7] = { 9, 10, 39, 40, 91, 92, 93 };

    for (int i = 0; i < 7; ++i)
    {
        const auto slot = canvasview::itemPhotoRect (faders[i]);

        if (! inPaintArea (slot.expanded (24.0f)))
            continue;

        const float level = canvasdetail::over127 (snapshot.layerLevel[(size_t) i]);

        // A layer that is off shows no meter, yet its fader cap below still stands at the stored
        // level.
        if (snapshot.layerOn[(size_t) i] && level > 0.001f)
            faithful::drawLevelMeter (g, slot.getCentreX(), faithful::litMeterSegments (level));

        // The second condition keeps the cap highlighted while it is being dragged, whatever
        // hoveredId says when the pointer slides off it.
        faithful::drawFaderCap (g, faithful::faderCapRect (slot, level),
                                hoveredId == faders[i] || (dragMode == 5 && pressedId == faders[i]));
    }

    const auto* program = activeProgram();
    // Without an active program the columns are lit; with one, flag12 of the chosen organ layer
    // decides. organSub is clamped because it indexes the layer array directly.
    const bool columns = program == nullptr || program->organ.layers[(size_t) juce::jlimit (0, 1, organSub)].flag12;

    for (int i = 0; i < 9; ++i)
    {
        const int v = juce::jlimit (0, 8, snapshot.drawbars[(size_t) i]);
        const auto cap = faithful::drawbarCapRect (i, v);

        // The area tested spans the cap at position 0 and the cap at v, so a lit column between
        // them is repainted even when the cap itself is out of view.
        if (! inPaintArea (cap.getUnion (faithful::drawbarCapRect (i, 0)).expanded (4.0f)))
            continue;

        if (columns)
            faithful::drawDrawbarLit (g, i, v);

        faithful::drawDrawbarCap (g, cap, i == 2 || i == 3 || i == 5 || i == 8);
    }
}

//==============================================================================
// Displays and the value readout.

template <typename E>
int NordStage4FaithfulCanvas<E>::currentProgramButton() const
{
    // Read in place: the LED rules ask on every refresh, which must not allocate.
    const int colon = snapshot.location.indexOfChar (':');

    // The result is a button index from 0 to 7, or -1 when the location has no colon or fewer than
    // two characters after it. The first character after the colon is skipped and the digits after
    // it are the button number: "A:12" gives n = 2 and so index 1.
    if (colon < 0)
        return -1;

    auto p = snapshot.location.getCharPointer() + (colon + 1);

    if (p.isEmpty() || (p + 1).isEmpty())
        return -1;

    int n = 0;

    // The limit on n stops a long run of digits from overflowing the int: the last step starts
    // from at most 999 and ends at 9999 or less.
    for (auto d = p + 1; ! d.isEmpty() && juce::CharacterFunctions::isDigit (*d) && n < 1000; ++d)
        n = n * 10 + (int) (*d - '0');

    // Maps the one-based number to an index and pulls odd values into range: 0 or no digit gives
    // 0, 5 gives 4, and 8 or more gives 7.
    return n <= 0 ? 0 : n < 8 ? n - 1 : 7;
}

// Looks up the bar position of the control named by hudControl. A negative result means the
// control has no bar, and the callers then leave out both the bar and the derived percentage.
// bipolar is set before the first return, so it is valid on each path.
template <typename E>
float NordStage4FaithfulCanvas<E>::hudNorm (bool& bipolar) const
{
    const Id id = hudControl;
    bipolar = id >= 163 && id <= 165;

    // The ids 29 to 37 map to drawbars 0 to 8, whose positions run from 0 to 8: id 31 at position
    // 6 reads drawbars[2] and gives 0.75.
    if (id >= 29 && id <= 37)
        return (float) snapshot.drawbars[(size_t) (id - 29)] / 8.0f;

    const auto fader = canvasdetail::faderLayer (id);

    if (fader.first >= 0)
        return (float) snapshot.layerLevel[(size_t) slotOf (fader.first, fader.second)] / 127.0f;

    // What these three encoders stand for depends on the synth display page, so their value comes
    // from the same function that feeds the bars there.
    if (id >= 102 && id <= 104)
        return encoderBarValue (id - 102);

    if (id == 2)
        return modWheelValue;

    const auto kind = faithful::item (id).kind;
    using K = faithful::Kind;
    return kind == K::Knob || kind == K::MasterKnob || kind == K::BigKnob ? knobNorm (id) : -1.0f;
}

// Splits the readout text at whichever comes first, a colon with a space or a double space.
// "MASTER CLOCK: 120 BPM  (toque no ritmo)" splits at the colon, so the note in brackets stays
// with the value. Text with neither separator becomes the label alone.
template <typename E>
void NordStage4FaithfulCanvas<E>::hudLabelAndValue (juce::String& label, juce::String& value, float& norm, bool& bipolar) const
{
    label = hudText;
    value = {};
    const int colon = hudText.indexOf (": "), gap = hudText.indexOf ("  ");
    const int split = colon >= 0 && (gap < 0 || colon < gap) ? colon : gap;

    if (split > 0)
    {
        label = hudText.substring (0, split).trim();
        // Both separators are two characters long, so one offset serves for either. A separator of
        // another length would need its own.
        value = hudText.substring (split + 2).trim();
    }

    norm = hudNorm (bipolar);

    // Fills in a percentage only when the text brought no value of its own. A bipolar control
    // counts from the middle: 0.75 gives (0.75 - 0.5) * 200 = 50%, while a normal one gives 75%.
    if (value.isEmpty() && norm >= 0.0f)
        value = juce::String (canvasdetail::roundEven (bipolar ? (norm - 0.5f) * 200.0f : norm * 100.0f)) + "%";
}

// Gives the bar value of encoder i on the current synth page. The page order must match kPage and
// kL in paintSynthOled, or a bar would move under the wrong label.
template <typename E>
float NordStage4FaithfulCanvas<E>::encoderBarValue (int i) const
{
    const auto& s = snapshot;
    i = juce::jlimit (0, 2, i);

    switch (juce::jlimit (0, 3, synthPage))
    {
        case 0: return s.synthKnobs[(size_t) (4 + i)];
        case 1: return s.synthKnobs[(size_t) i];
        case 2: return i == 0 ? s.synthKnobs[3] : i == 1 ? s.glide : (float) s.synthUnison / 3.0f;
        default:
        {
            const auto* program = activeProgram();
            if (program == nullptr) return 0.0f;
            const auto& l = program->synth.layers[(size_t) juce::jlimit (0, 2, synthSub)];
            // The delay counts from 1, so 1 gives 0 and 30 gives 1. A delay of 0 would come out
            // slightly negative, which is why the bar painter clamps the result.
            return i == 0 ? (float) l.vibratoRate / 127.0f : i == 1 ? (float) l.vibratoAmount / 50.0f : (float) (l.vibratoDelay - 1) / 29.0f;
        }
    }
}

// The location row, name row and separator sit at the top, and the area below has three uses:
// library browsing, the readout of a continuous control, or the three section rows. The first two
// return early, so browsing wins over the readout and the readout over the rows.
template <typename E>
void NordStage4FaithfulCanvas<E>::paintProgramOled (juce::Graphics& g) const
{
    using Face = SolmeaLiveSkin::Face;
    static const char* const kSec[] = { "ORGAN PRESET", "PIANO PRESET", "SYNTH PRESET" };
    const auto item = canvasview::itemPhotoRect (77);
    const float X = item.getX() + 2.40516f, Y = item.getY() + 1.69776f;
    const float W = juce::jmax (item.getWidth() - 2.0f * 2.40516f, 0.0f), H = juce::jmax (item.getHeight() - 2.0f * 1.69776f, 0.0f);
    const auto ink = juce::Colour (0xffd4e4f6);
    const float head = 0.24f * H;
    auto face = [] (int f, float size) { return SolmeaLiveSkin::font (f == 0 ? Face::barlowRegular : Face::barlowSemiBold, size, 0.0f); };

    const juce::Rectangle<float> nameRow (X, Y + head, W, 0.25f * H);
    const juce::Rectangle<float> separator (X, nameRow.getBottom() + 0.025f * H, W, juce::jmax (0.018f * H, 0.6f));
    const float contentTop = separator.getY() + 0.04f * H;
    // L is the height left under the separator, and the rows below are sized from it. The shares
    // 0.24, 0.25, 0.025 and 0.04 add up to 0.555, so with H = 100 the content starts 55.5 down and
    // L is 44.5.
    const float L = juce::jmax (Y + H - contentTop, 0.0f);

    if (libraryBrowse >= 0)
    {
        g.setColour (ink);
        g.setFont (face (1, 0.8f * head));
        auto header = juce::String (kSec[juce::jlimit (0, 2, libraryBrowse)]);
        if (libraryBrowseSingleLayer) header << "  -  SINGLE LAYER";
        canvasdetail::fitted (g, header, { X, Y, W, head }, juce::Justification::centredLeft, 0.75f);
        g.setFont (face (1, 0.25f * H));
        auto name = libraryItemName.isEmpty() ? juce::String ("Nenhum preset na biblioteca") : libraryItemName;
        if (libraryNothingLoaded) name << "   e";
        canvasdetail::fitted (g, name, nameRow, juce::Justification::centredLeft, 0.75f);
        g.setColour (ink.withAlpha (0.85f));
        g.fillRect (separator);

        const float line = L / 3.0f;
        const juce::String lines[] = { libraryPosition, "DIAL / PAGE: escolher", "EXIT: ok   SHIFT + EXIT: cancelar" };
        g.setFont (face (0, 0.7f * line));

        for (int i = 0; i < 3; ++i)
        {
            g.setColour (ink.withAlpha (i == 0 ? 0.8f : 0.6f));
            canvasdetail::fitted (g, lines[i], { X, contentTop + (float) i * line, W, line }, juce::Justification::centredLeft, 0.75f);
        }
        return;
    }

    g.setColour (ink);
    g.setFont (face (1, 1.04f * head));
    canvasdetail::fitted (g, snapshot.location, { X, Y, W, head }, juce::Justification::centredLeft, 0.75f);

    if (snapshot.scene == 1)
    {
        g.setFont (face (1, 0.6f * head));
        canvasdetail::fitted (g, "SCENE II", { X, Y, W, head }, juce::Justification::centredRight, 0.75f);
    }

    g.setFont (face (1, 0.25f * H));
    canvasdetail::fitted (g, snapshot.programName, nameRow, juce::Justification::centredLeft, 0.75f);
    g.setColour (ink.withAlpha (0.85f));
    g.fillRect (separator);

    // Both conditions must hold: the readout has not faded out, and the control is a continuous
    // one. Otherwise the section rows stay on view.
    if (hudAlpha > 0.02f && hudIsContinuous())
    {
        juce::String label, value;
        float norm = -1.0f;
        bool bipolar = false;
        hudLabelAndValue (label, value, norm, bipolar);
        g.setColour (ink.withAlpha (0.8f));
        g.setFont (face (0, 0.3f * L));
        canvasdetail::fitted (g, label, { X, contentTop, W, juce::jmax (0.34f * L, 0.0f) }, juce::Justification::centredLeft, 0.7f);
        g.setColour (ink);
        g.setFont (face (1, 0.5f * L));
        canvasdetail::fitted (g, value, { X, contentTop + 0.32f * L, W, juce::jmax (L - 0.32f * L - 0.14f * L, 0.0f) },
                              juce::Justification::centredLeft, 0.7f);

        if (norm >= 0.0f)
        {
            const juce::Rectangle<float> track (X, contentTop + L - 0.09f * L, W, 0.07f * L);
            g.setColour (ink.withAlpha (0.28f));
            g.fillRect (track);
            g.setColour (ink);
            const float n = juce::jmin (norm, 1.0f);

            // A bipolar bar grows from the middle to either side: 0.75 fills from half to three
            // quarters of the width, 0.25 from one quarter to half.
            if (bipolar)
                g.fillRect (juce::Rectangle<float>::leftTopRightBottom (X + W * juce::jmin (n, 0.5f), track.getY(),
                                                                        X + W * juce::jmax (n, 0.5f), track.getBottom()));
            else
                g.fillRect (track.withWidth (juce::jmax (W * n, 0.0f)));
        }
        return;
    }

    const float R = L / 3.0f;
    // The row number links three things: this list, the glyph chosen by paintRowGlyph and the
    // integer value of focus. All three need the order organ, piano, synth.
    const juce::String texts[] = { snapshot.organText, snapshot.pianoName, snapshot.synthName };

    for (int row = 0; row < 3; ++row)
    {
        const juce::Rectangle<float> area (X, contentTop + (float) row * R, W, R);

        if ((int) focus == row)
        {
            g.setColour (ink.withAlpha (0.13f));
            g.fillRect (area);
        }

        g.setColour (ink);
        paintRowGlyph (g, row, { X + 0.12f * R, area.getY() + 0.18f * R, 0.864f * R, 0.64f * R }, juce::jmax (0.0768f * R, 0.5f));
        const float textX = X + 1.364f * R, T = juce::jmax (area.getRight() - textX, 0.0f);
        float nameWidth = T;
        g.setFont (face (0, 0.94f * R));

        if (row == 1 && snapshot.pianoMissing)
        {
            // The name gives up 2.7 R while the badge takes 2.5 R, which leaves a gap of 0.2 R
            // between them.
            nameWidth = juce::jmax (T - 2.7f * R, 0.0f);
            const juce::Rectangle<float> badge (area.getRight() - 2.5f * R, area.getY() + 0.08f * R, 2.5f * R, 0.84f * R);
            g.fillRect (badge);
            g.setColour (juce::Colour (0xff0a1018));
            g.setFont (face (1, 0.8f * R));
            canvasdetail::fitted (g, "FALTA", badge, juce::Justification::centred, 0.7f);
            // The badge changed colour and font, and the name is drawn after it, so both are put
            // back here. Otherwise the name would come out dark and semi-bold.
            g.setColour (ink);
            g.setFont (face (0, 0.94f * R));
        }
        else if (row == 2)
        {
            nameWidth = juce::jmax (T - 2.4f * R, 0.0f);
            // The tag is the first word of synthInfo, cut to six characters; a first word of
            // "SAMPLES" would show as "SAMPLE". Nothing before the first space gives the fallback
            // text.
            auto tag = snapshot.synthInfo.upToFirstOccurrenceOf (" ", false, false).substring (0, 6);
            if (tag.isEmpty()) tag = "XL";
            canvasdetail::fitted (g, tag, area, juce::Justification::centredRight, 0.8f);
        }

        canvasdetail::fitted (g, texts[row], { textX, area.getY(), nameWidth, R }, juce::Justification::centredLeft, 0.8f);
    }
}

// Draws the section symbols as shapes scaled to r: row 0 four bars, row 1 a small keyboard, and
// any other row a wave made of two curves that meet in the centre.
template <typename E>
void NordStage4FaithfulCanvas<E>::paintRowGlyph (juce::Graphics& g, int row, juce::Rectangle<float> r, float lineWidth) const
{
    juce::Path p;

    if (row == 0)
    {
        for (int i = 0; i < 4; ++i)
        {
            const float x = r.getX() + r.getWidth() * (0.1f + 0.25f * (float) i);
            // The remainder makes the bar heights 0.4, 0.55, 0.7 and again 0.4 of the box.
            p.addRectangle (x, r.getY(), 0.12f * r.getWidth(), r.getHeight() * (0.4f + 0.15f * (float) (i % 3)));
        }
        g.fillPath (p);
        return;
    }

    if (row == 1)
    {
        g.drawRect (r, lineWidth);
        for (int i = 1; i <= 3; ++i)
            g.fillRect (r.getX() + r.getWidth() * (0.25f * (float) i) - 0.08f * r.getWidth(), r.getY(), 0.16f * r.getWidth(), 0.55f * r.getHeight());
        return;
    }

    p.startNewSubPath (r.getX(), r.getCentreY());
    p.quadraticTo (r.getX() + 0.25f * r.getWidth(), r.getY(), r.getCentreX(), r.getCentreY());
    p.quadraticTo (r.getX() + 0.75f * r.getWidth(), r.getBottom(), r.getRight(), r.getCentreY());
    g.strokePath (p, juce::PathStrokeType (lineWidth));
}

template <typename E>
void NordStage4FaithfulCanvas<E>::paintSynthOled (juce::Graphics& g) const
{
    using Face = SolmeaLiveSkin::Face;
    static const char* const kPage[] = { "AMP ENVELOPE", "FILTER", "OSCILLATOR", "VIBRATO" };
    static const char* const kMode[] = { "SAMPLE", "ANALOG", "WAVE", "FM" };
    static const char* const kFlt[] = { "LP12", "LP24", "LP M", "LP+HP", "BP", "HP" };
    // The first index is the page, the second the encoder column. The rows must keep the page
    // order used by encoderBarValue.
    static const char* const kL[4][3] = { { "ATTACK", "DECAY", "RELEASE" }, { "FREQ", "RES", "ENV AMT" },
                                          { "OSC CTRL", "GLIDE", "UNISON" }, { "VIB RATE", "VIB AMOUNT", "VIB DELAY" } };
    const auto item = canvasview::itemPhotoRect (101);
    const float X = item.getX() + 2.4f, Y = item.getY() + 1.6f;
    const float W = juce::jmax (item.getWidth() - 4.8f, 0.0f), H = juce::jmax (item.getHeight() - 3.2f, 0.0f);
    const int page = juce::jlimit (0, 3, synthPage);
    auto face = [] (int f, float size) { return SolmeaLiveSkin::font (f == 0 ? Face::barlowRegular : Face::barlowSemiBold, size, 0.0f); };

    const juce::Rectangle<float> bar (X, Y, W, 0.16f * H);
    g.setColour (juce::Colour (0xff9ccbee));
    g.fillRoundedRectangle (bar, 1.0f);
    g.setColour (juce::Colour (0xff081018));
    g.setFont (face (1, 0.74f * bar.getHeight()));
    canvasdetail::fitted (g, kPage[page], bar, juce::Justification::centred, 0.8f);

    const juce::Rectangle<float> nameRow (X + 1.0f, Y + 0.16f * H + 0.8f, W - 2.0f, 0.26f * H);
    g.setColour (juce::Colours::white);
    g.setFont (face (1, 0.86f * nameRow.getHeight()));
    canvasdetail::fitted (g, snapshot.synthName, nameRow, juce::Justification::centredLeft, 0.8f);

    // The separator is a middle dot written as two UTF-8 bytes, so it has to go through fromUTF8;
    // the plain char constructor of juce::String expects ASCII.
    auto info = juce::String (kMode[juce::jlimit (0, 3, snapshot.synthOscMode)]) + juce::String::fromUTF8 ("  \xc2\xb7  ")
              + kFlt[juce::jlimit (0, 5, snapshot.filterType)];
    if (! snapshot.filterOn) info << " (OFF)";
    const juce::Rectangle<float> infoRow (X + 1.0f, nameRow.getBottom(), W - 2.0f, 0.16f * H);
    g.setColour (juce::Colour (0xffc7d3e0));
    g.setFont (face (0, 0.8f * infoRow.getHeight()));
    canvasdetail::fitted (g, info, infoRow, juce::Justification::centredLeft, 0.8f);

    const float stripTop = infoRow.getBottom() + 0.03f * H, columnW = W / 3.0f;
    // The value takes what the pill leaves, less 3 units at the bottom. The bar starts 1.8 above
    // the bottom edge and is 1.2 high, so it has 1.2 free above it and 0.6 below.
    const float pillH = 0.15f * H, valueH = juce::jmax (Y + H - stripTop - pillH - 3.0f, 0.0f);

    for (int i = 0; i < 3; ++i)
    {
        const float cx = X + columnW * (float) i;
        const juce::Rectangle<float> pill (cx + 1.0f, stripTop, juce::jmax (columnW - 2.0f, 0.0f), pillH);
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.fillRoundedRectangle (pill, 0.8f);
        g.setColour (juce::Colour (0xff0a1118));
        g.setFont (face (1, 0.78f * pillH));
        canvasdetail::fitted (g, kL[page][i], pill, juce::Justification::centred, 0.6f);
        g.setColour (juce::Colours::white);
        g.setFont (face (1, 0.8f * valueH));
        canvasdetail::fitted (g, encoderValueText (i), { cx, pill.getBottom(), columnW, valueH }, juce::Justification::centred, 0.7f);

        const float barY = Y + H - 1.8f, barW = juce::jmax (columnW - 4.0f, 0.0f);
        g.setColour (juce::Colour (0x66ffffff));
        g.fillRect (cx + 2.0f, barY, barW, 1.2f);
        g.setColour (juce::Colour (0xff9ccbee));
        g.fillRect (cx + 2.0f, barY, juce::jlimit (0.0f, 1.0f, encoderBarValue (i)) * barW, 1.2f);
    }
}

//==============================================================================
// Keys and split markers.

template <typename E>
void NordStage4FaithfulCanvas<E>::paintKeysLive (juce::Graphics& g) const
{
    // Held beats sounding, and sounding beats the fading strike flash, for white and black keys
    // alike. keyHeld, keySounding and keyFlash count from the lowest key, MIDI note 21, while
    // latchedNotes is indexed by the note itself: note 60 reads index 39 in the first three. Notes
    // below 21 must not be passed in.
    auto stateOf = [this] (int note, bool& held, bool& sounding, float& strike)
    {
        const int i = note - 21;
        held = keyHeld[(size_t) i] || latchedNotes[(size_t) note] || note == mouseNote;
        sounding = keySounding[(size_t) i];
        strike = keyFlash[(size_t) i];
    };

    for (int w = 0; w < faithful::numWhiteKeys; ++w)
    {
        bool held, sounding;
        float strike;
        stateOf (faithful::whiteIndexToMidi (w), held, sounding, strike);

        if (! held && ! sounding && strike <= 0.02f)
            continue;

        const auto shape = faithful::whiteKeyShape (w, 0.75f);

        if (held)
        {
            g.setGradientFill (juce::ColourGradient (juce::Colour (0x40e8364d), 0.0f, 372.0f, juce::Colour (0xc0e8364d), 0.0f, 603.0f, false));
            g.fillPath (shape);
            // A second pass over the same shape darkens the far end of the key and fades out by y
            // = 442, so the red below it stays bright.
            g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.3f), 0.0f, 372.0f, juce::Colours::transparentBlack, 0.0f, 442.0f, false));
            g.fillPath (shape);
            g.setColour (juce::Colour (0xffe8364d));
            g.fillPath (faithful::whiteKeyQuad (w, 585.0f, 603.0f, 0.75f));
        }
        else if (sounding)
        {
            g.setColour (juce::Colour (0x66f4b73b));
            g.fillPath (shape);
        }
        else
        {
            // The flash fades with strike and reaches at most 42 percent opacity, when strike is
            // 1.
            g.setColour (juce::Colour (0xffff5a6e).withMultipliedAlpha (strike * 0.42f));
            g.fillPath (shape);
        }
    }

    for (int b = 0; b < faithful::numBlackKeys; ++b)
    {
        bool held, sounding;
        float strike;
        // The lowest black key, note 22, is given directly, and blackIndexToMidi is asked for the
        // others with an index one lower.
        stateOf (b == 0 ? 22 : faithful::blackIndexToMidi (b - 1), held, sounding, strike);

        if (! held && ! sounding && strike <= 0.02f)
            continue;

        const auto quad = faithful::blackKeyQuad (b, 377.0f, 514.0f, 1.0f);

        // The branches only choose the fill; the single fillPath below draws the key with
        // whichever was set last.
        if (held)
            g.setGradientFill (juce::ColourGradient (juce::Colour (0xffd8304a), 0.0f, 376.0f, juce::Colour (0xff5e0a17), 0.0f, 514.0f, false));
        else if (sounding)
            g.setColour (juce::Colour (0xaaf4b73b));
        else
            g.setColour (juce::Colour (0xffff5a6e).withMultipliedAlpha (strike * 0.55f));

        g.fillPath (quad);
    }
}

// Draws one LED for each split point that is switched on, and nothing while the split as a whole
// is off, even if single points are still marked on.
template <typename E>
void NordStage4FaithfulCanvas<E>::paintSplitMarkers (juce::Graphics& g) const
{
    const auto& split = snapshot.split;

    if (! split.on)
        return;

    const std::pair<bool, int> points[] = { { split.lowOn, split.lowPosition }, { split.midOn, split.midPosition },
                                            { split.highOn, split.highPosition } };

    for (const auto& [on, position] : points)
    {
        if (! on)
            continue;

        // The key edge is moved to the back of the keys by scaling its distance from x = 1086. An
        // edge at 1086 stays where it is, and one 100 units away ends up 100 times scaleAtKeysBack
        // away.
        const float x = (faithful::whiteEdge (faithful::splitLedPos (juce::jlimit (0, 10, position))) - 1086.0f)
                          * canvasdetail::scaleAtKeysBack + 1086.0f;
        faithful::drawLed (g, x, 353.4619f, true, juce::Colour (faithful::splitLedColour), faithful::splitLedRadius);
    }
}

} // namespace belvarion::nord
