// The keyboard-response editor's model and gestures: tiles, reading and writing the engine, undo, point editing and
// the 30 Hz poll that follows the engine and the played touches.

#include "ui/picker/VelocityCurvePanel.h"

#include "engine/state/VedizurProcessor.h"

#include <cmath>

namespace
{
    using CurvePanelCurve = belvarion::velocity::Curve;

    // Appends points in the order given without sorting or a bounds check, so callers list them by
    // rising input and within the array's size. It relies on a default Curve starting with a count
    // of 0.
    CurvePanelCurve curvePanelMake (std::initializer_list<std::pair<int, int>> points)
    {
        CurvePanelCurve c;

        for (auto& p : points)
            c.points[(size_t) c.count++] = { p.first, p.second };

        return c;
    }

    // Compares only the first count points. Entries beyond that, such as the old last point that
    // curvePanelRemove leaves in the array, do not affect the result.
    bool curvePanelSame (const CurvePanelCurve& a, const CurvePanelCurve& b)
    {
        if (a.count != b.count)
            return false;

        for (int i = 0; i < a.count; ++i)
            if (a.points[(size_t) i].in != b.points[(size_t) i].in || a.points[(size_t) i].out != b.points[(size_t) i].out)
                return false;

        return true;
    }

    // There must be room for one more point; callers test count against Curve::maxPoints first.
    // The index has to keep the inputs rising, because the clamps used in dragging and nudging
    // depend on that order.
    void curvePanelInsert (CurvePanelCurve& c, int at, belvarion::velocity::Point p)
    {
        // Runs from the end downwards so that each point is copied before its slot is overwritten.
        for (int i = c.count; i > at; --i)
            c.points[(size_t) i] = c.points[(size_t) i - 1];

        c.points[(size_t) at] = p;
        ++c.count;
    }

    void curvePanelRemove (CurvePanelCurve& c, int at)
    {
        for (int i = at; i < c.count - 1; ++i)
            c.points[(size_t) i] = c.points[(size_t) i + 1];

        --c.count;
    }

    /** The place where a new input goes, in input order. */
    int curvePanelInsertIndex (const CurvePanelCurve& c, int input)
    {
        int at = 0;

        // With inputs 1, 7, 32, 64 and a new input of 48 this stops at index 3. An input that is
        // already present gives the index of the existing point, so duplicates have to be ruled
        // out separately.
        while (at < c.count && c.points[(size_t) at].in < input)
            ++at;

        return at;
    }

    bool curvePanelHasInput (const CurvePanelCurve& c, int input)
    {
        for (int i = 0; i < c.count; ++i)
            if (c.points[(size_t) i].in == input)
                return true;

        return false;
    }
}

//==============================================================================
const VelocityCurvePanel::TileInfo VelocityCurvePanel::tiles[tileCount] = {
    { "Natural", "o teclado como ele \xc3\xa9, nada muda.", 2, -1 },
    { "Leve", "soa cheio com menos for\xc3\xa7""a. Para teclas pesadas, de martelo.", 1, -1 },
    { "Muito leve", "soa cheio com bem pouca for\xc3\xa7""a.", 0, -1 },
    { "Pesada", "pede mais for\xc3\xa7""a. Para teclado leve, que dispara forte em qualquer toque.", 3, -1 },
    { "Fixa", "todo toque sai igual. Bom para \xc3\xb3rg\xc3\xa3o e pad.", 4, -1 },
    { "Equilibrada", "quase todo toque sai no meio; s\xc3\xb3 o bem forte chega ao m\xc3\xa1ximo.", -1, 0 },
    { "Compressor", "fica baixo e s\xc3\xb3 cresce no toque forte.", -1, 1 },
    { "Delicada 1", "volume baixo na maior parte do toque.", -1, 2 },
    { "Delicada 2", "ainda mais baixo antes de crescer.", -1, 3 },
    { "Sem extremos", "corta o muito fraco e o muito forte.", -1, 4 },
    { "Minha curva", "a que voc\xc3\xaa desenhou. Arraste os pontos para mudar.", -1, -1 },
};

// Each list starts at input 1, ends at 127 and has strictly rising inputs. readFromProcessor
// recognises a ready tile by comparing these points exactly, so changing a number here makes a
// curve stored with the old points show up as the own curve instead.
VelocityCurvePanel::Curve VelocityCurvePanel::readyCurve (int index)
{
    switch (index)
    {
        case 0:  return curvePanelMake ({ { 1, 1 }, { 10, 26 }, { 26, 52 }, { 96, 70 }, { 112, 104 }, { 122, 124 }, { 127, 127 } });
        case 1:  return curvePanelMake ({ { 1, 12 }, { 13, 25 }, { 102, 36 }, { 118, 76 }, { 127, 127 } });
        case 2:  return curvePanelMake ({ { 1, 1 }, { 7, 8 }, { 32, 9 }, { 64, 28 }, { 96, 70 }, { 118, 123 }, { 127, 127 } });
        case 3:  return curvePanelMake ({ { 1, 1 }, { 9, 10 }, { 48, 11 }, { 76, 32 }, { 102, 74 }, { 118, 123 }, { 127, 127 } });
        case 4:  return curvePanelMake ({ { 1, 1 }, { 7, 25 }, { 38, 33 }, { 76, 48 }, { 108, 74 }, { 119, 96 }, { 124, 124 }, { 127, 127 } });
        default: return belvarion::velocity::identity();
    }
}

// Maps a tile to the numbering that activeResponse uses: 0 to 4 for a built-in response, 5 for a
// custom curve. Tile order and response order differ: tile 1 gives 1, tile 2 gives 0, and tiles
// from 5 on all give 5.
int VelocityCurvePanel::responseOfTile (int tile)
{
    tile = juce::jlimit (0, tileCount - 1, tile);
    return tiles[tile].builtIn >= 0 ? tiles[tile].builtIn : 5;
}

// Returns the editable points of a tile. For the built-in tiles they are only handles along the
// response, since tableForTile takes the drawn line from the response itself.
VelocityCurvePanel::Curve VelocityCurvePanel::curveForTile (int tile) const
{
    tile = juce::jlimit (0, tileCount - 1, tile);

    if (tiles[tile].readyCurve >= 0)
        return readyCurve (tiles[tile].readyCurve);

    if (tile == ownTile)
        return own;

    switch (tiles[tile].builtIn)
    {
        // Two points are enough for a straight or flat line, so these cases skip the sampling
        // below.
        case 2: return curvePanelMake ({ { 1, 1 }, { 127, 127 } });
        case 4: return curvePanelMake ({ { 1, 100 }, { 127, 100 } });
        default: break;
    }

    // Samples the built-in response at five inputs and closes with a fixed end point at 127, which
    // gives six handles to edit from.
    Curve c;

    for (int input : { 1, 8, 24, 56, 96 })
        c.points[(size_t) c.count++] = { input, belvarion::velocity::builtInResponse (tiles[tile].builtIn, input) };

    c.points[(size_t) c.count++] = { 127, 127 };
    return c;
}

// Tiles 0 to 4 ask the built-in response for each input, so the line shown is exact and not an
// interpolation of the few handles. The other tiles are built from the curve passed in, and for
// the built-in ones that argument is ignored.
VelocityCurvePanel::Table VelocityCurvePanel::tableForTile (int tile, const Curve& curve)
{
    if (juce::isPositiveAndBelow (tile, 5))
    {
        Table t {};

        // Starts at 1, so entry 0 keeps the zero from the initialiser, while the other entries are
        // held within 1 to 127.
        for (int v = 1; v < 128; ++v)
            t[(size_t) v] = (uint8_t) juce::jlimit (1, 127, belvarion::velocity::builtInResponse (tiles[tile].builtIn, v));

        return t;
    }

    return belvarion::velocity::buildTable (curve);
}

// The custom switch wins over the list parameter: while it is on, the result is 5 whatever
// velcurve holds. Without a velcurve parameter the answer falls back to 2, the response of the
// first tile.
int VelocityCurvePanel::activeResponse() const
{
    if (engine.velcustomon != nullptr && engine.velcustomon->get())
        return 5;

    return engine.velcurve != nullptr ? engine.velcurve->getIndex() : 2;
}

//==============================================================================
VelocityCurvePanel::VelocityCurvePanel (VedizurProcessor& e, float radius)
    : engine (e), cornerRadius (radius)
{
    setWantsKeyboardFocus (true);
    setTitle ("Resposta das teclas");
    addAndMakeVisible (graph);

    for (int i = 0; i < tileCount; ++i)
    {
        auto* tile = tileButtons.add (new TileButton (*this, i));
        // The index is captured by value because the loop variable is gone by the time a click
        // arrives.
        tile->onClick = [this, i] { chooseTile (i); };
        addAndMakeVisible (*tile);
    }

    auto style = [this] (juce::TextButton& b, const juce::String& text, juce::uint32 colour, const char* tip)
    {
        b.setButtonText (text);
        b.setColour (juce::TextButton::buttonColourId, juce::Colour (colour));
        b.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        b.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
        b.setTooltip (juce::String::fromUTF8 (tip));
        b.setWantsKeyboardFocus (false);
        addAndMakeVisible (b);
    };

    style (addPointButton, "+ Ponto", 0xff23232cu, "P\xc3\xb5""e mais um ponto na curva, no maior espa\xc3\xa7o livre.");
    style (removePointButton, "Remover ponto", 0xff23232cu, "Apaga o ponto escolhido. As duas pontas ficam.");
    style (undoButton, "Desfazer", 0xff23232cu, "Volta a curva como estava antes da \xc3\xbaltima mudan\xc3\xa7""a.");
    style (doneButton, "Concluir", 0xffd92b40u, "Fecha e fica com esta curva.");
    style (closeButton, juce::String::fromUTF8 ("\xc3\x97"), 0xff2b2b37u, "Fechar");
    closeButton.setComponentID ("timbrePickerClose");

    addPointButton.onClick = [this] { addPointInWidestGap(); };
    removePointButton.onClick = [this] { removeSelectedPoint(); };
    undoButton.onClick = [this] { undo(); };
    doneButton.onClick = [this] { if (onClose) onClose(); };
    closeButton.onClick = [this] { if (onClose) onClose(); };

    readFromProcessor();
    engine.velocityPanelOpen.store (true);
    // Takes the current word as already seen, so a note played before the panel opened is not
    // shown as a new touch on the first tick.
    lastTouchWord = engine.lastNoteOnVelocity.load();
    startTimerHz (30);
}

VelocityCurvePanel::~VelocityCurvePanel()
{
    // Stopped first, so no tick runs while the panel is being taken down.
    stopTimer();
    engine.velocityPanelOpen.store (false);
}

// Depth-first search that tests the root itself before its children. Returns null when the tree
// holds no such panel.
VelocityCurvePanel* VelocityCurvePanel::findIn (juce::Component& root)
{
    if (auto* self = dynamic_cast<VelocityCurvePanel*> (&root))
        return self;

    for (auto* child : root.getChildren())
        if (auto* found = findIn (*child))
            return found;

    return nullptr;
}

//==============================================================================
void VelocityCurvePanel::readFromProcessor()
{
    // Loads the stored own curve even when another tile is active, so that choosing the own tile
    // later can bring it back.
    own = belvarion::velocity::fromString (engine.velmine);
    const int active = activeResponse();
    selectedPoint = -1;

    if (active != 5)
    {
        selectedTile = ownTile;

        // Looks the tile up by response number, not by position: response 0 selects tile 2. If
        // nothing matches, the own tile stays selected.
        for (int t = 0; t < 5; ++t)
            if (tiles[t].builtIn == active)
                selectedTile = t;

        current = curveForTile (selectedTile);
    }
    else
    {
        current = engine.velCustomCurve;
        selectedTile = ownTile;

        // The engine holds only points, not which tile they came from, so the tile is found by
        // comparison. A hand-drawn curve with exactly the points of a ready one therefore selects
        // the ready tile.
        for (int t = 5; t < ownTile; ++t)
            if (curvePanelSame (readyCurve (tiles[t].readyCurve), current))
                selectedTile = t;

        // An unmatched engine curve becomes the own curve in memory, replacing the one just
        // parsed. The text in velmine is left alone until the next edit or undo.
        if (selectedTile == ownTile)
            own = current;
    }

    refresh();
}

// Notifies the host only on a real change. The index is converted first because
// setValueNotifyingHost expects a value from 0 to 1.
void VelocityCurvePanel::setParameterIndex (int response)
{
    if (engine.velcurve != nullptr && engine.velcurve->getIndex() != response)
        engine.velcurve->setValueNotifyingHost (engine.velcurve->convertTo0to1 ((float) response));
}

// Sends the selected tile and current to the engine, so both must be set before the call. The
// parameters are touched only when the wanted response differs from the active one; moving between
// two custom tiles just replaces the curve.
void VelocityCurvePanel::apply()
{
    // The curve goes in before the custom switch is turned on below, so the switch does not bring
    // back the previous custom curve.
    if (selectedTile >= 5)
        engine.setVelCustomCurve (current);

    const int wanted = responseOfTile (selectedTile);

    if (wanted != activeResponse())
    {
        // Going from a custom curve to response 3 sets the index to 3 first and then turns the
        // switch off, so the old index does not become active in between. Going to a custom curve
        // leaves the index as it was.
        if (wanted < 5)
            setParameterIndex (wanted);

        const bool customOn = engine.velcustomon != nullptr && engine.velcustomon->get();

        if (engine.velcustomon != nullptr && ((wanted == 5 && ! customOn) || (wanted < 5 && customOn)))
            engine.velcustomon->setValueNotifyingHost (wanted == 5 ? 1.0f : 0.0f);
    }

    refresh();
}

// Call after changing current. An edit made on any tile turns the result into the own curve and
// selects the own tile, so built-in and ready curves stay as they are. The previous own curve
// survives only in the snapshot.
void VelocityCurvePanel::curveEdited()
{
    own = current;
    selectedTile = ownTile;
    engine.velmine = belvarion::velocity::toString (own);
    apply();
}

// Must follow a change to the tile, the curve, the selection or the undo state, because the drawn
// line, hit testing and button states depend on it. The end points cannot be removed: with five
// points, only indices 1 to 3 enable the button.
void VelocityCurvePanel::refresh()
{
    displayTable = tableForTile (selectedTile, current);
    addPointButton.setEnabled (current.count < Curve::maxPoints);
    removePointButton.setEnabled (selectedPoint >= 1 && selectedPoint < current.count - 1);
    undoButton.setEnabled (snapshotState.hasUndo);
    repaint();
}

// Keeps a single level of undo, and each call overwrites the last. It has to run before the
// change, while the fields still hold the old state.
void VelocityCurvePanel::storeSnapshot()
{
    snapshotState = { true, selectedTile, current, own };
}

void VelocityCurvePanel::undo()
{
    if (! snapshotState.hasUndo)
        return;

    // Cleared before apply, whose refresh then disables the button. There is no redo.
    snapshotState.hasUndo = false;
    // Restores the own curve and its stored text too, since an edit replaces both along with the
    // current curve.
    own = snapshotState.own;
    engine.velmine = belvarion::velocity::toString (own);
    selectedTile = snapshotState.tile;
    current = snapshotState.current;
    // The restored curve may have a different number of points, so the old index could mean
    // another point or none.
    selectedPoint = -1;
    apply();
}

void VelocityCurvePanel::chooseTile (int tile)
{
    storeSnapshot();
    selectedTile = juce::jlimit (0, tileCount - 1, tile);
    selectedPoint = -1;
    current = curveForTile (selectedTile);
    apply();
}

void VelocityCurvePanel::addPointInWidestGap()
{
    if (current.count < 2)
        return;

    // Starting at 1 skips neighbours with adjacent inputs, which have no whole number between
    // them. The strict comparison below lets the first of equal gaps win.
    int gapAt = -1, widest = 1;

    for (int i = 0; i + 1 < current.count; ++i)
    {
        const int gap = current.points[(size_t) i + 1].in - current.points[(size_t) i].in;

        if (gap > widest)
        {
            widest = gap;
            gapAt = i;
        }
    }

    if (gapAt < 0)
        return;

    storeSnapshot();
    // For inputs 1, 7, 32, 64, 96, 118, 127 the widest gap is 32, first found between 32 and 64.
    // The new point gets input 48 and index 3.
    const int input = (current.points[(size_t) gapAt].in + current.points[(size_t) gapAt + 1].in) / 2;

    if (current.count <= Curve::maxPoints - 1)
    {
        // The output is read from the displayed table, so the point starts on the drawn line.
        curvePanelInsert (current, gapAt + 1, { input, (int) displayTable[(size_t) input] });
        selectedPoint = gapAt + 1;
        curveEdited();
    }
    else
    {
        selectedPoint = -1;
    }

    refresh();
}

void VelocityCurvePanel::removeSelectedPoint()
{
    if (selectedPoint < 1 || selectedPoint >= current.count - 1)
        return;

    storeSnapshot();
    curvePanelRemove (current, selectedPoint);
    selectedPoint = -1;
    curveEdited();
}

void VelocityCurvePanel::nudgeSelectedPoint (int inputStep, int outputStep)
{
    if (! juce::isPositiveAndBelow (selectedPoint, current.count))
        return;

    storeSnapshot();
    auto& p = current.points[(size_t) selectedPoint];
    const auto before = p;
    p.out = juce::jlimit (1, 127, p.out + outputStep);

    // Only inner points move sideways, and they stay strictly between their neighbours. With
    // neighbours at 1 and 32 the range is 2 to 31, so a step of -8 from 7 stops at 2.
    if (selectedPoint >= 1 && selectedPoint < current.count - 1)
        p.in = juce::jlimit (current.points[(size_t) selectedPoint - 1].in + 1,
                             current.points[(size_t) selectedPoint + 1].in - 1, p.in + inputStep);

    if (p.in != before.in || p.out != before.out)
        curveEdited();
    else
        refresh();
}

//==============================================================================
bool VelocityCurvePanel::keyPressed (const juce::KeyPress& key)
{
    if (key != juce::KeyPress::escapeKey)
        return false;

    if (onClose)
        onClose();

    return true;
}

void VelocityCurvePanel::timerCallback()
{
    // 1. A response changed elsewhere.
    const int active = activeResponse();

    // The second test catches a custom curve replaced by another one, where the response number
    // stays 5.
    if (active != responseOfTile (selectedTile) || (active == 5 && ! curvePanelSame (engine.velCustomCurve, current)))
    {
        // The snapshot describes the state before the outside change, so undoing to it would throw
        // that change away. Rereading also clears the selection, which ends the effect of a drag
        // in progress.
        snapshotState.hasUndo = false;
        readFromProcessor();
    }

    // 2. A new touch.
    const auto word = engine.lastNoteOnVelocity.load();
    // This 32-bit counter wraps after about 49 days. The age of a touch is taken as an unsigned
    // difference, which stays right across the wrap.
    const auto now = juce::Time::getMillisecondCounter();

    // The whole word is compared, although only its low 7 bits are used as the velocity. Only the
    // latest word is seen at each tick, so notes that arrive between two ticks share one marker.
    if (word != lastTouchWord)
    {
        lastTouchWord = word;

        // Shifts from the back so that the newest touch sits at index 0 and the oldest drops out
        // once the array is full.
        for (int i = maxTouches - 1; i > 0; --i)
            touches[(size_t) i] = touches[(size_t) i - 1];

        touches[0] = { (int) (word & 0x7fu), now };
        touchCount = std::min (touchCount + 1, maxTouches);
        repaint();
        return;
    }

    // 3. The newest marker fades.
    if (touchCount > 0 && now - touches[0].timeMs <= (juce::uint32) touchFadeMs - 1)
        graph.repaint();
}

//==============================================================================
VelocityCurvePanel::Graph::Graph (VelocityCurvePanel& p) : panel (p)
{
    setWantsKeyboardFocus (true);
    setTitle ("Curva de velocity");
}

// Drawing positions and mouse positions both go through this rectangle, so a changed margin keeps
// them in step.
juce::Rectangle<float> VelocityCurvePanel::Graph::plotArea() const
{
    auto r = getLocalBounds().toFloat();
    r.removeFromLeft (panel.compact ? 20.0f : 28.0f);
    r.removeFromRight (10.0f);
    r.removeFromTop (8.0f);
    r.removeFromBottom (panel.compact ? 18.0f : 24.0f);
    return r;
}

// Values 1 to 127 span 126 steps, so input 64 lands exactly in the middle: 63 / 126 = 0.5.
float VelocityCurvePanel::Graph::xOf (int input) const
{
    const auto r = plotArea();
    return r.getX() + (float) (input - 1) / 126.0f * r.getWidth();
}

float VelocityCurvePanel::Graph::yOf (int output) const
{
    const auto r = plotArea();
    return r.getBottom() - (float) (output - 1) / 126.0f * r.getHeight();
}

// Inverse of xOf, rounded to the nearest step. In a plot 252 pixels wide, 126 pixels from the left
// gives 126 / 252 * 126 + 1 = 64. Positions outside clamp to 1 or 127, and an empty plot returns 1
// instead of dividing by zero.
int VelocityCurvePanel::Graph::inputAt (float x) const
{
    const auto r = plotArea();
    return r.getWidth() > 0 ? juce::jlimit (1, 127, (int) std::nearbyint ((x - r.getX()) / r.getWidth() * 126.0f + 1.0f)) : 1;
}

int VelocityCurvePanel::Graph::outputAt (float y) const
{
    const auto r = plotArea();
    return r.getHeight() > 0 ? juce::jlimit (1, 127, (int) std::nearbyint ((r.getBottom() - y) / r.getHeight() * 126.0f + 1.0f)) : 1;
}

// Returns the index of the closest handle less than 22 pixels away, or -1. Distance is measured to
// the displayed line at the point's input, not to the point's stored output.
int VelocityCurvePanel::Graph::handleNear (juce::Point<float> pos) const
{
    int best = -1;
    float bestDistance = 22.0f;

    for (int i = 0; i < panel.current.count; ++i)
    {
        const int input = panel.current.points[(size_t) i].in;
        const float d = pos.getDistanceFrom ({ xOf (input), yOf (panel.displayTable[(size_t) input]) });

        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }

    return best;
}

// Only selects a point or remembers where one could be inserted; the curve does not change until a
// drag starts, so a plain click uses up no undo step.
void VelocityCurvePanel::Graph::mouseDown (const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    dragStarted = false;
    // Zero means that no insertion is pending, which works because inputAt never returns less than
    // 1.
    pendingInsertInput = 0;
    const int before = panel.selectedPoint;
    panel.selectedPoint = handleNear (e.position);

    if (panel.selectedPoint < 0)
    {
        const int input = inputAt (e.position.x);

        if (std::abs (yOf (panel.displayTable[(size_t) input]) - e.position.y) <= 22.0f)
            pendingInsertInput = input;
    }

    if (panel.selectedPoint != before)
        panel.refresh();
}

void VelocityCurvePanel::Graph::mouseDrag (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown())
        return;

    auto& c = panel.current;

    if (! dragStarted)
    {
        if (pendingInsertInput == 0 && panel.selectedPoint < 0)
            return;

        // The snapshot is taken once per gesture, so one undo reverts the whole drag and not just
        // its last movement.
        dragStarted = true;
        panel.storeSnapshot();

        if (pendingInsertInput != 0)
        {
            const int input = pendingInsertInput;
            pendingInsertInput = 0;

            // Inputs 1 and 127 belong to the end points, and a repeated input would break the
            // strict order that the clamp below needs.
            if (c.count <= Curve::maxPoints - 1 && input > 1 && input < 127 && ! curvePanelHasInput (c, input))
            {
                const int at = curvePanelInsertIndex (c, input);
                curvePanelInsert (c, at, { input, (int) panel.displayTable[(size_t) input] });
                // The new point becomes the selected one, so the same drag goes straight on to
                // move it.
                panel.selectedPoint = at;
            }
            else
            {
                panel.selectedPoint = -1;
            }
        }
    }

    const int index = panel.selectedPoint;

    if (! juce::isPositiveAndBelow (index, c.count))
        return;

    auto& p = c.points[(size_t) index];
    const auto before = p;
    p.out = outputAt (e.position.y);

    // End points keep their input and move only up and down. Inner points stop one step short of
    // each neighbour, so they cannot cross and the index stays valid throughout the drag.
    if (index >= 1 && index < c.count - 1)
        p.in = juce::jlimit (c.points[(size_t) index - 1].in + 1, c.points[(size_t) index + 1].in - 1, inputAt (e.position.x));

    if (p.in != before.in || p.out != before.out)
        panel.curveEdited();
    else if (index != -1)
        panel.refresh();
}

void VelocityCurvePanel::Graph::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int index = handleNear (e.position);

    if (index < 1 || index >= panel.current.count - 1)
        return;

    // removeSelectedPoint works on the selection, so the point under the pointer has to be
    // selected first.
    panel.selectedPoint = index;
    panel.removeSelectedPoint();
}

// Returns false for keys it does not use, so Escape can travel up to the panel's own handler.
// Delete and the arrow keys count as handled whenever a point is selected, even if an end point
// prevents the change.
bool VelocityCurvePanel::Graph::keyPressed (const juce::KeyPress& key)
{
    if (panel.selectedPoint < 0)
        return false;

    const int code = key.getKeyCode();

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        panel.removeSelectedPoint();
        return true;
    }

    const int step = key.getModifiers().isShiftDown() ? 8 : 1;

    if (code == juce::KeyPress::upKey)    { panel.nudgeSelectedPoint (0, step);  return true; }
    if (code == juce::KeyPress::downKey)  { panel.nudgeSelectedPoint (0, -step); return true; }
    if (code == juce::KeyPress::rightKey) { panel.nudgeSelectedPoint (step, 0);  return true; }
    if (code == juce::KeyPress::leftKey)  { panel.nudgeSelectedPoint (-step, 0); return true; }

    return false;
}

//==============================================================================
VelocityCurvePanel::TileButton::TileButton (VelocityCurvePanel& p, int i)
    : juce::Button (juce::String::fromUTF8 (tiles[i].title)), panel (p), index (i)
{
    // The button text was set through the base constructor, so the accessible title is taken from
    // it.
    setTitle (getButtonText());
    setWantsKeyboardFocus (false);
}
