/*
 * Paints two passive displays, one for the rotary speed mode and one for the worship layers. The
 * setters clean the value, compare it with the stored one and ask for a repaint on a difference;
 * `paint` then derives the whole picture from the stored state. The rotary picture takes its
 * shape, colour and word from one table indexed by mode. The layer strip uses the same cell and
 * font helpers for painting as for answering whether its names fit, so the two agree.
 */
#include "ui/organeditor/SolmeaOrganVisualisers.h"

#include <cmath>

namespace belvarion::organ
{

namespace
{
    // What a mode changes in the picture: `speed` sets the length and opacity of the arcs, `fast`
    // picks the colour, and `spokeOffset` turns the spokes, in radians.
    struct RotaryModeLook
    {
        float speed;
        bool fast;
        float spokeOffset;
        const char* word;
    };

    const RotaryModeLook& rotaryModeLook (SolmeaOrganRotaryMode mode)
    {
        // The rows follow the enum's values: stop, slow, fast, brake. The table is static, so the
        // returned reference stays valid.
        static const RotaryModeLook looks[] = { { 0.08f, false, 0.0f, "STOP" }, { 0.55f, false, 0.35f, "SLOW" },
                                                { 1.0f, true, 0.8f, "FAST" }, { 0.28f, false, 0.0f, "BRAKE" } };
        const auto i = static_cast<int> (mode);
        return looks[i >= 0 && i <= 3 ? i : 0];
    }

    constexpr const char* worshipLayerNames[] = { "ORGAN", "PAD", "AIR", "STRINGS", "SHIMMER" };
    // The lowest intensity that lights each cell, in the order of the names above. At 0.42 ORGAN
    // and PAD are lit; at 0.55 AIR and STRINGS join together.
    constexpr float worshipLayerThresholds[] = { 0.0f, 0.25f, 0.55f, 0.55f, 0.8f };

    // A NaN or infinity becomes 0. A stored NaN would never equal itself, which would defeat the
    // setters' check for an unchanged value.
    float visualiserUnit (float v) { return std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f; }
}

SolmeaOrganRotaryVisualizer::SolmeaOrganRotaryVisualizer()
{
    setTitle ("Rotary cabinet motion");
    setDescription ("Static reduced-motion visualisation of horn and drum speed");
    setAccessible (true);
    // The picture takes no input, so clicks go through to whatever lies behind it.
    setInterceptsMouseClicks (false, false);
}

void SolmeaOrganRotaryVisualizer::setMode (SolmeaOrganRotaryMode m)
{
    if (m == mode)
        return;

    mode = m;
    repaint();
}

void SolmeaOrganRotaryVisualizer::setBalance (float horn, float drum)
{
    // Cleaned before the comparison, so 1.2 after 1.0 counts as unchanged.
    horn = visualiserUnit (horn);
    drum = visualiserUnit (drum);

    if (horn == hornBalance && drum == drumBalance)
        return;

    hornBalance = horn;
    drumBalance = drum;
    repaint();
}

juce::String SolmeaOrganRotaryVisualizer::levelsText() const
{
    return "H " + juce::String (juce::roundToInt (hornBalance * 100.0f)) + "  D "
           + juce::String (juce::roundToInt (drumBalance * 100.0f));
}

juce::String SolmeaOrganRotaryVisualizer::modeWord (SolmeaOrganRotaryMode m) { return rotaryModeLook (m).word; }

juce::Colour SolmeaOrganRotaryVisualizer::modeColour (SolmeaOrganRotaryMode m)
{
    return rotaryModeLook (m).fast ? SolmeaOrganDesignTokens::accent : SolmeaOrganDesignTokens::gold;
}

// Gives 0.336 for stop, 0.43 for slow and 0.52 for fast.
float SolmeaOrganRotaryVisualizer::arcAlpha (SolmeaOrganRotaryMode m) { return 0.32f + 0.2f * rotaryModeLook (m).speed; }

void SolmeaOrganRotaryVisualizer::paint (juce::Graphics& g)
{
    using T = SolmeaOrganDesignTokens;
    const auto area = getLocalBounds().toFloat().reduced (8.0f);
    // The largest square that fits, kept at zero or above in a component smaller than its margin.
    const float d = juce::jmax (0.0f, juce::jmin (area.getWidth(), area.getHeight()));
    const auto q = area.withSizeKeepingCentre (d, d);
    const auto centre = q.getCentre();

    g.setColour (T::well);
    g.fillEllipse (q);
    g.setColour (T::outline);
    g.drawEllipse (q, 1.5f);

    const auto& look = rotaryModeLook (mode);
    const auto colour = modeColour (mode);
    // Faster modes draw longer arcs: slow gives 1.2 pi, or 216 degrees, and fast 1.65 pi, or 297
    // degrees.
    const float sweep = (0.65f + look.speed) * juce::MathConstants<float>::pi;
    const float pi = juce::MathConstants<float>::pi;
    const juce::PathStrokeType arcStroke (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    g.setColour (colour.withAlpha (arcAlpha (mode)));

    const float insets[] = { 20.0f, 42.0f, 64.0f };
    // `addCentredArc` measures clockwise from the top, so the outer arc starts at nine o'clock and
    // each inner one about 30 degrees further on.
    const float starts[] = { -pi / 2.0f, -pi / 2.0f + 0.52f, -pi / 2.0f + 1.04f };

    for (int i = 0; i < 3; ++i)
    {
        // The insets come off the diameter: with d at 200 the radii are 90, 79 and 68. In a small
        // square they stop at 0.
        const float r = juce::jmax (d - insets[i], 0.0f) / 2.0f;
        juce::Path arc;
        arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, starts[i], starts[i] + sweep, true);
        g.strokePath (arc, arcStroke);
    }

    // The hub's diameter is 0.4 of the square's side, so 80 for a side of 200.
    const float hub = juce::jmax (d - 0.6f * d, 0.0f);
    const auto hubArea = juce::Rectangle<float> (hub, hub).withCentre (centre);
    g.setColour (T::control);
    g.fillEllipse (hubArea);
    g.setColour (colour);
    g.drawEllipse (hubArea, 2.0f);

    g.setColour (T::textMuted.withAlpha (0.8f));
    const juce::PathStrokeType spokeStroke (juce::jmax (0.08f * hub, 3.0f), juce::PathStrokeType::curved,
                                            juce::PathStrokeType::rounded);

    for (int k = 0; k < 3; ++k)
    {
        // Three spokes 120 degrees apart. With cosine and sine, angle 0 points right, unlike the
        // arcs above. Their length of 0.45 hub keeps the centre lines inside the hub's radius of
        // 0.5.
        const float theta = look.spokeOffset + (float) k * 2.0f * pi / 3.0f;
        juce::Path spoke;
        spoke.startNewSubPath (centre);
        spoke.lineTo (centre.x + std::cos (theta) * 0.45f * hub, centre.y + std::sin (theta) * 0.45f * hub);
        g.strokePath (spoke, spokeStroke);
    }

    const auto square = q.toNearestInt();
    const int side = square.getWidth();
    g.setColour (T::textPrimary);
    g.setFont (T::stageLabelFont (12.0f));
    // The word sits in the bottom 28 pixels and the levels in the top 24, drawn after the arcs so
    // they stay on top.
    g.drawText (look.word, square.getX(), square.getY() + side - juce::jmin (side, 28), side, juce::jmin (side, 28),
                juce::Justification::centred, true);

    g.setColour (T::textMuted);
    g.setFont (T::bodyFont (9.5f));
    g.drawText (levelsText(), square.getX(), square.getY(), side, juce::jmin (side, 24), juce::Justification::centred, true);
}

//==============================================================================================================
SolmeaOrganWorshipLayers::SolmeaOrganWorshipLayers()
{
    setTitle ("Vavazoz layers");
    setDescription ("Organ, pad, air, strings and shimmer intensity");
    setAccessible (true);
    setInterceptsMouseClicks (false, false);
}

void SolmeaOrganWorshipLayers::setIntensity (float value)
{
    value = visualiserUnit (value);

    if (value == intensity)
        return;

    intensity = value;
    repaint();
}

bool SolmeaOrganWorshipLayers::isCellLit (int cell) const noexcept
{
    return cell >= 0 && cell < 5 && intensity >= worshipLayerThresholds[cell];
}

juce::Rectangle<int> SolmeaOrganWorshipLayers::cellBoundsIn (int w, int h, int cell)
{
    if (cell < 0 || cell > 4)
        return {};

    // The 16 is the four gaps of 4 between five cells. A strip 300 wide gives 56 a cell, and the
    // last takes the remaining 60.
    const int c = juce::jmax (1, (w - 16) / 5);
    int x = 0;

    // Walks from the left, clamping every width and gap to the room left, so in a very narrow
    // strip the later cells shrink to zero width instead of passing the edge.
    for (int i = 0; i < 5; ++i)
    {
        const int remaining = juce::jmax (0, w - x);
        const int width = i == 4 ? remaining : juce::jmin (remaining, c);

        if (i == cell)
            return { x, 0, width, h };

        x += width;
        x += juce::jmin (juce::jmax (0, w - x), 4);
    }

    return {};
}

juce::Rectangle<int> SolmeaOrganWorshipLayers::getCellBounds (int cell) const { return cellBoundsIn (getWidth(), getHeight(), cell); }

juce::String SolmeaOrganWorshipLayers::layerName (int cell) { return cell >= 0 && cell < 5 ? worshipLayerNames[cell] : ""; }

juce::Font SolmeaOrganWorshipLayers::labelFontIn (juce::Rectangle<int> cell, int index)
{
    // Spaced out like the card's title where the name fits so, else in the same bold face without the spacing;
    // never squeezed smaller.
    const auto spaced = SolmeaOrganDesignTokens::stageLabelFont (nameHeight);
    // The inset comes off both sides, so a cell 56 wide offers 50 to the name.
    return spaced.getStringWidthFloat (layerName (index)) <= (float) cell.reduced (labelInset, 0).getWidth()
               ? spaced
               : SolmeaOrganDesignTokens::valueFont (nameHeight);
}

juce::Font SolmeaOrganWorshipLayers::labelFont (int cell) const { return labelFontIn (getCellBounds (cell), cell); }

// Static, so it can answer for a size no strip has yet. It fails when even the chosen face is too
// wide for a cell, or when the cells are lower than the letters.
bool SolmeaOrganWorshipLayers::namesFitIn (int w, int h)
{
    for (int i = 0; i < 5; ++i)
    {
        const auto cell = cellBoundsIn (w, h, i);

        if (labelFontIn (cell, i).getStringWidthFloat (layerName (i)) > (float) cell.reduced (labelInset, 0).getWidth()
            || (float) cell.getHeight() < nameHeight)
            return false;
    }

    return true;
}

void SolmeaOrganWorshipLayers::paint (juce::Graphics& g)
{
    using T = SolmeaOrganDesignTokens;

    for (int i = 0; i < 5; ++i)
    {
        const auto cell = getCellBounds (i);
        const bool lit = isCellLit (i);
        g.setColour (lit ? T::amber.withAlpha (0.36f) : T::control);
        g.fillRoundedRectangle (cell.toFloat(), 6.0f);

        const auto line = lit ? T::gold : T::textFaint;
        g.setColour (line);
        g.drawRoundedRectangle (cell.toFloat().reduced (0.5f), 6.0f, 1.0f);
        g.setFont (labelFont (i));
        // The final false turns off ellipses, so a name is not abbreviated with dots.
        g.drawText (layerName (i), cell.reduced (labelInset, 0), juce::Justification::centred, false);
    }
}

} // namespace belvarion::organ
