/*
 * Supplies the organ editor's fonts, its button and slider drawing, and its widgets: panels,
 * drawbars and their bank, percentage sliders and a segmented selector. User input travels up
 * through callbacks: a drawbar's onValueChange becomes the bank's onDrawbarChanged, and a clicked
 * segment passes through setSelectedIndex to onSelectionChanged. Outside state comes in through
 * setters with a notification type, where dontSendNotification prevents an echo. The
 * getDrawnValues methods report the text boxes that paint uses, so geometry must change for both
 * together.
 */
#include "ui/organeditor/SolmeaOrganControls.h"

namespace belvarion::organ
{

using Tokens = SolmeaOrganDesignTokens;

namespace
{
    // Kerning is a proportion of the font height: 0.13 at height 10 adds 1.3 pixels after each
    // character, while a negative factor tightens the text.
    juce::Font organControlsFont (float height, int style, float kerning)
    {
        juce::Font f (height, style);

        if (kerning != 0.0f)
            f.setExtraKerningFactor (kerning);

        return f;
    }

    /** The editor's keyboard-focus ring on a component's bounds. */
    void drawOrganFocusRing (juce::Graphics& g, const juce::Component& c)
    {
        // Passing true counts a focused child as well, so a slider keeps its ring while its text
        // box is being edited.
        if (! c.hasKeyboardFocus (true))
            return;

        g.setColour (Tokens::focus);
        // Inset by 1.5 with a stroke of 2, the ring covers 0.5 to 2.5 pixels from the edge and so
        // isn't cut off by the component's bounds.
        g.drawRoundedRectangle (c.getLocalBounds().toFloat().reduced (1.5f), 6.0f, 2.0f);
    }

    // Turns negative sizes into 0 and leaves the origin alone, so a component too small for its
    // margins yields an empty rectangle instead of an inverted one.
    juce::Rectangle<float> organNonNegative (float x, float y, float w, float h)
    {
        return { x, y, juce::jmax (0.0f, w), juce::jmax (0.0f, h) };
    }
}

juce::Font SolmeaOrganDesignTokens::stageLabelFont (float h) { return organControlsFont (h, juce::Font::bold, 0.13f); }
juce::Font SolmeaOrganDesignTokens::valueFont (float h) { return organControlsFont (h, juce::Font::bold, 0.0f); }
juce::Font SolmeaOrganDesignTokens::bodyFont (float h) { return organControlsFont (h, juce::Font::plain, 0.0f); }
juce::Font SolmeaOrganDesignTokens::wordmarkFont (float h) { return organControlsFont (h, juce::Font::bold, -0.035f); }

//==============================================================================================================
SolmeaOrganLookAndFeel::SolmeaOrganLookAndFeel()
{
    // These ids feed the parts that the framework draws itself, such as slider text boxes, editors
    // and combo boxes. The draw methods below mostly read the tokens directly, so a new value for
    // the slider track id, for instance, doesn't recolour the horizontal or rotary sliders; the
    // token has to change for that.
    setColour (juce::TextButton::buttonColourId, Tokens::raised);
    setColour (juce::TextButton::buttonOnColourId, Tokens::accent);
    setColour (juce::TextButton::textColourOffId, Tokens::textMuted);
    setColour (juce::TextButton::textColourOnId, Tokens::textPrimary);
    setColour (juce::Slider::backgroundColourId, Tokens::control);
    setColour (juce::Slider::trackColourId, Tokens::amber);
    setColour (juce::Slider::thumbColourId, Tokens::gold);
    setColour (juce::Slider::textBoxTextColourId, Tokens::textPrimary);
    setColour (juce::Slider::textBoxBackgroundColourId, Tokens::well);
    setColour (juce::Slider::textBoxOutlineColourId, Tokens::outline);
    setColour (juce::Label::textColourId, Tokens::textPrimary);
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::TextEditor::backgroundColourId, Tokens::well);
    setColour (juce::TextEditor::textColourId, Tokens::textPrimary);
    setColour (juce::TextEditor::highlightColourId, Tokens::accent.withAlpha (0.55f));
    setColour (juce::TextEditor::outlineColourId, Tokens::outline);
    setColour (juce::TextEditor::focusedOutlineColourId, Tokens::focus);
    setColour (juce::ComboBox::backgroundColourId, Tokens::well);
    setColour (juce::ComboBox::textColourId, Tokens::textPrimary);
    setColour (juce::ComboBox::outlineColourId, Tokens::outline);
    setColour (juce::ComboBox::arrowColourId, Tokens::gold);
}

void SolmeaOrganLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& b, const juce::Colour&,
                                                   bool highlighted, bool down)
{
    const auto r = b.getLocalBounds().toFloat().reduced (1.0f);
    const bool on = b.getToggleState();
    juce::Colour fill;

    // The toggle state is tested first, then the press, then the hover. A lit button therefore
    // shows no hover colour, and a button that is both hovered and pressed gets the pressed one.
    // The background colour passed in by the framework is ignored.
    if (on)
        fill = down ? Tokens::accentPressed : Tokens::accent;
    else
        fill = down ? Tokens::control.brighter (0.12f) : (highlighted ? Tokens::control : Tokens::raised);

    g.setColour (fill);
    g.fillRoundedRectangle (r, 6.0f);
    g.setColour (on ? Tokens::accent.brighter (0.28f) : Tokens::outline);
    g.drawRoundedRectangle (r, 6.0f, 1.0f);

    if (b.hasKeyboardFocus (true))
    {
        g.setColour (Tokens::focus);
        g.drawRoundedRectangle (r.reduced (1.5f), 6.0f, 2.0f);
    }
}

void SolmeaOrganLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& b, bool, bool)
{
    const bool compact = isCompactButton (b.getWidth(), b.getHeight());
    g.setColour (b.getToggleState() ? Tokens::textPrimary : b.findColour (juce::TextButton::textColourOffId));

    // Text takes 28 % of the button's height within limits: a height of 30 gives 8.4 when compact
    // but is raised to 10 otherwise, and a height of 60 stops at 14 in both cases.
    const float size = compact ? juce::jlimit (8.0f, 14.0f, 0.28f * (float) b.getHeight())
                               : juce::jlimit (10.0f, 14.0f, 0.28f * (float) b.getHeight());
    g.setFont (Tokens::stageLabelFont (size));

    const auto area = b.getLocalBounds().reduced (compact ? 2 : 6, 2);
    // The last argument is how far the text may be squeezed horizontally before it is shortened:
    // to 45 % on compact buttons, to 70 % on others.
    g.drawFittedText (b.getButtonText(), area, juce::Justification::centred, 1, compact ? 0.45f : 0.70f);
}

void SolmeaOrganLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                               float minPosition, float maxPosition, juce::Slider::SliderStyle style,
                                               juce::Slider& slider)
{
    // Other styles go to the stock drawing, which takes its colours from the ids set in the
    // constructor. Drawbars use a vertical style but don't come through here, because they
    // override paint.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearBar
        && style != juce::Slider::LinearBarVertical)
    {
        LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, position, minPosition, maxPosition, style, slider);
        return;
    }

    const float cy = (float) y + (float) height / 2.0f;
    const float left = (float) x + 8.0f;
    // The track stops 8 pixels short of each end, which leaves room for the round thumb. A width
    // under 16 gives an empty track rather than a negative one.
    const float trackWidth = juce::jmax (0.0f, (float) width - 16.0f);
    const float trackHeight = juce::jlimit (4.0f, 8.0f, 0.16f * (float) height);
    // Clamped to the track so that the filled part can't run past its end.
    const float p = juce::jlimit (left, left + trackWidth, position);

    g.setColour (Tokens::control);
    g.fillRoundedRectangle (left, cy - trackHeight / 2.0f, trackWidth, trackHeight, trackHeight / 2.0f);
    g.setColour (Tokens::amber);
    g.fillRoundedRectangle (left, cy - trackHeight / 2.0f, juce::jmax (p - left, 0.0f), trackHeight, trackHeight / 2.0f);

    const float d = juce::jlimit (14.0f, 22.0f, 0.46f * (float) height);
    g.setColour (Tokens::gold);
    g.fillEllipse (position - d / 2.0f, cy - d / 2.0f, d, d);

    drawOrganFocusRing (g, slider);
}

void SolmeaOrganLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                               float startAngle, float endAngle, juce::Slider& slider)
{
    // All proportions follow from the shorter side less 10 pixels. A 90 by 90 area gives size 80,
    // a stroke t of 6 on an arc of radius 34, and a body 58.4 across; the arc's inner edge at 31
    // thus stays 1.8 pixels clear of the body's edge at 29.2.
    const float size = juce::jmax (0.0f, (float) juce::jmin (width, height) - 10.0f);
    const float radius = size / 2.0f;
    const float cx = (float) x + (float) width / 2.0f, cy = (float) y + (float) height / 2.0f;
    const float t = juce::jmax (0.075f * size, 3.0f);
    const float a = startAngle + position * (endAngle - startAngle);
    const juce::PathStrokeType stroke (t, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // A tiny knob has no room for the arc: at size 6 the stroke is held at 3, the radius is also
    // 3, and both arcs are left out.
    if (radius - t > 0.0f)
    {
        juce::Path track;
        track.addCentredArc (cx, cy, radius - t, radius - t, 0.0f, startAngle, endAngle, true);
        g.setColour (Tokens::control);
        g.strokePath (track, stroke);

        juce::Path value;
        value.addCentredArc (cx, cy, radius - t, radius - t, 0.0f, startAngle, a, true);
        g.setColour (Tokens::amber);
        g.strokePath (value, stroke);
    }

    const float k = 1.8f * t;
    const float d = juce::jmax (size - 2.0f * k, 0.0f);
    const juce::Rectangle<float> body (cx - d / 2.0f, cy - d / 2.0f, d, d);
    g.setGradientFill (juce::ColourGradient (Tokens::control.brighter (0.16f), cx, body.getY(), Tokens::well, cx,
                                             body.getBottom(), false));
    g.fillEllipse (body);
    g.setColour (Tokens::rim);
    g.drawEllipse (body, 1.0f);

    juce::Path pointer;
    pointer.startNewSubPath (cx, cy);
    // Angles run clockwise from the top, as the arcs' do, so x takes the sine and y the negated
    // cosine; an angle of 0 points straight up. At 0.38 of the diameter the pointer ends inside
    // the body, whose radius is 0.5.
    pointer.lineTo (cx + 0.38f * d * std::sin (a), cy - 0.38f * d * std::cos (a));
    g.setColour (Tokens::gold);
    g.strokePath (pointer, juce::PathStrokeType (juce::jmax (0.035f * size, 2.0f), juce::PathStrokeType::curved,
                                                 juce::PathStrokeType::rounded));

    drawOrganFocusRing (g, slider);
}

//==============================================================================================================
SolmeaOrganPanel::SolmeaOrganPanel (juce::String t, juce::String d, bool e)
    : title (std::move (t)), detail (std::move (d)), emphasised (e)
{
    // Clicks on the panel's own surface fall through to what lies behind it, while its child
    // components still receive theirs.
    setInterceptsMouseClicks (false, true);
    setAccessible (false);
}

void SolmeaOrganPanel::setDetail (const juce::String& newDetail)
{
    // An unchanged text causes no repaint, so callers can pass the current detail as often as they
    // like.
    if (newDetail == detail)
        return;

    detail = newDetail;
    repaint();
}

juce::Rectangle<int> SolmeaOrganPanel::getContentBounds() const
{
    const int h = getHeight(), w = getWidth();
    // Both the padding and the title band step down with the height. A height of 100 gives 8 and
    // 36, so the content starts at y 44 and is 48 high; a height of 70 gives 4 and 18, so it
    // starts at 22 and is 44 high. In very small panels the size stops at 0.
    const int padding = h < 80 ? 4 : 8;
    const int band = h < 80 ? 18 : (h < 90 ? 27 : 36);
    return { padding, padding + band, juce::jmax (w - 2 * padding, 0), juce::jmax (juce::jmax (h - 2 * padding, 0) - band, 0) };
}

juce::Rectangle<int> SolmeaOrganPanel::textBand() const
{
    const int w = getWidth(), h = getHeight();
    // At most 18 pixels high, and less when the panel is too low to keep the same margin above and
    // below the text.
    return isCompactPanel() ? juce::Rectangle<int> (6, 3, w - 12, juce::jmin (18, h - 6))
                            : juce::Rectangle<int> (10, 6, w - 20, juce::jmin (18, h - 12));
}

juce::Rectangle<float> SolmeaOrganPanel::statusDot() const
{
    // Shared by paint and getDetailLayout, so moving the dot also moves the right limit of the
    // detail text.
    return { (float) getWidth() - 15.0f, 10.0f, 4.0f, 4.0f };
}

belvarion::DrawnValue SolmeaOrganPanel::getDetailLayout() const
{
    const auto band = textBand().toFloat();
    // The title is measured in the font paint uses and capped at the band's width. In a regular
    // panel 200 wide with a title of 60, the detail starts at 10 + 60 + 8 = 78 and ends at 181, 4
    // before the dot at 185, which leaves it 103.
    const auto titleWidth = juce::jmin (band.getWidth(), Tokens::stageLabelFont (titleFontHeight()).getStringWidthFloat (title));
    // Right-aligned up to 4 pixels before the status dot, and at least 8 pixels right of the title's text.
    const auto left = band.getX() + titleWidth + 8.0f;
    const auto right = juce::jmin (band.getRight(), statusDot().getX() - 4.0f);
    return { detail, Tokens::bodyFont (juce::jmax (titleFontHeight() - 1.5f, 9.0f)),
             { left, band.getY(), juce::jmax (0.0f, right - left), band.getHeight() } };
}

std::vector<belvarion::DrawnValue> SolmeaOrganPanel::getDrawnValues() const
{
    // Uses the same test as paint, so a detail that isn't drawn isn't reported either.
    if (! drawsDetail())
        return {};

    return { getDetailLayout() };
}

void SolmeaOrganPanel::paint (juce::Graphics& g)
{
    const auto body = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (emphasised ? Tokens::raised : Tokens::panel);
    g.fillRoundedRectangle (body, 10.0f);
    g.setColour (Tokens::outline.withAlpha (0.86f));
    g.drawRoundedRectangle (body.reduced (0.5f), 10.0f, 1.0f);

    g.setColour (Tokens::textPrimary);
    g.setFont (Tokens::stageLabelFont (titleFontHeight()));
    g.drawFittedText (title, textBand(), juce::Justification::centredLeft, 1);

    if (drawsDetail())
    {
        const auto d = getDetailLayout();
        g.setColour (Tokens::textMuted);
        g.setFont (d.font);
        g.drawFittedText (detail, d.box.toNearestInt(), juce::Justification::centredRight, 1);
    }

    g.setColour (emphasised ? Tokens::amber : Tokens::rim);
    g.fillEllipse (statusDot());
}

//==============================================================================================================
SolmeaOrganDrawbar::SolmeaOrganDrawbar (int i, juce::String f) : index (i), footage (std::move (f))
{
    setSliderStyle (juce::Slider::LinearVertical);
    setRange (0.0, 8.0, 1.0);
    setDoubleClickReturnValue (true, 0.0);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setWantsKeyboardFocus (true);
    setMouseDragSensitivity (110);
    // With the wheel off, scrolling over a drawbar doesn't change its value, and the flag in the
    // next line keeps a drag on the bar from also scrolling an enclosing viewport.
    setScrollWheelEnabled (false);
    setViewportIgnoreDragFlag (true);
    setTitle ("Drawbar " + footage);
    setDescription ("Harmonic drawbar " + footage + ", range zero to eight");
    setTooltip ("Drawbar " + footage + " - double-click returns to zero");
    setValue (0.0, juce::dontSendNotification);
}

void SolmeaOrganDrawbar::setMidiFeedback (bool active, bool pickup)
{
    // The bank calls this on all nine bars for each feedback change, so the test limits repainting
    // to bars whose marking differs.
    if (active == midiActive && pickup == midiPickup)
        return;

    midiActive = active;
    midiPickup = pickup;
    repaint();
}

void SolmeaOrganDrawbar::mouseDoubleClick (const juce::MouseEvent& e)
{
    juce::Slider::mouseDoubleClick (e);
    // The synchronous notification runs the bank's callback before this method returns. If the
    // base call has already brought the bar to 0, this changes nothing and no second notification
    // follows, since Slider reports changes of value only.
    setValue (0.0, juce::sendNotificationSync);
}

std::vector<belvarion::DrawnValue> SolmeaOrganDrawbar::getDrawnValues() const
{
    if (isCompact())
        return {};

    // Repeats the cuts made in paint: a margin of 3, then 22 for the footage, then 15 for the
    // value. On a bar 200 high the value sits from y 25 to 40. Changing a height in one place
    // alone would put the number over its neighbours.
    auto area = getLocalBounds().reduced (3);
    area.removeFromTop (juce::jmin (area.getHeight(), 22));
    const auto valueBand = area.removeFromTop (juce::jmin (area.getHeight(), 15));
    return { { juce::String (juce::roundToInt (getValue())), Tokens::valueFont (10.0f), valueBand.toFloat() } };
}

juce::String SolmeaOrganDrawbar::getTextFromValue (double v)
{
    return juce::String (juce::roundToInt (v)) + " of 8";
}

void SolmeaOrganDrawbar::paint (juce::Graphics& g)
{
    const bool compact = isCompact();
    auto area = getLocalBounds().reduced (3);

    // Each band is cut from the top of area, and what remains at the end holds the track. The cuts
    // are capped at the remaining height, so a short bar loses its track first instead of getting
    // negative sizes.
    const auto footageBand = area.removeFromTop (juce::jmin (area.getHeight(), compact ? 16 : 22));
    g.setColour (Tokens::textPrimary);
    g.setFont (Tokens::valueFont (compact ? 9.0f : 11.5f));
    g.drawFittedText (footage, footageBand, juce::Justification::centred, 1);

    if (! compact)
    {
        area.removeFromTop (juce::jmin (area.getHeight(), 15));

        for (const auto& v : getDrawnValues())
        {
            g.setColour (Tokens::gold);
            g.setFont (v.font);
            g.drawText (v.text, v.box, juce::Justification::centred, false);
        }
    }

    // The tag takes its height from the track, so the track shortens and the handle shifts while
    // pickup is shown, though the value stays the same.
    if (midiPickup)
    {
        const auto tag = area.removeFromTop (juce::jmin (area.getHeight(), compact ? 9 : 13));
        g.setColour (Tokens::pickup);
        g.setFont (Tokens::stageLabelFont (compact ? 7.0f : 8.0f));
        g.drawFittedText ("PICKUP", tag, juce::Justification::centred, 1);
    }

    const float aw = (float) area.getWidth();
    const float side = juce::jmax (0.22f * aw, 2.0f);
    auto slot = organNonNegative ((float) area.getX() + side, (float) area.getY() + 3.0f, aw - 2.0f * side,
                                  (float) area.getHeight() - 6.0f);

    if (slot.getWidth() < 10.0f)
        slot = slot.withSizeKeepingCentre (10.0f, slot.getHeight());

    // The track keeps the slot's centre but not its width: an area 54 wide has side margins of
    // 11.88 and a slot of 30.24, which is limited to 24.
    const float trackWidth = juce::jlimit (12.0f, 24.0f, slot.getWidth());
    const auto track = slot.withSizeKeepingCentre (trackWidth, slot.getHeight());
    g.setColour (Tokens::well);
    g.fillRoundedRectangle (track, 0.32f * trackWidth);
    g.setColour (Tokens::outline);
    g.drawRoundedRectangle (track, 0.32f * trackWidth, 1.0f);

    g.setColour (Tokens::rim.withAlpha (0.45f));
    for (int i = 1; i <= 7; ++i)
    {
        const float ly = (float) juce::roundToInt (track.getY() + (float) i * track.getHeight() / 8.0f);
        g.drawLine (track.getX() + 3.0f, ly, track.getRight() - 3.0f, ly, 1.0f);
    }

    const float v = (float) getValue() / 8.0f;
    // The handle's centre travels between points 7 pixels inside the track's ends, with 0 at the
    // bottom and 8 at the top. In a track from y 0 to 110, low is 103 and high is 7, so a value of
    // 4 puts hy at 103 - 48 = 55.
    const float low = track.getBottom() - 7.0f, high = track.getY() + 7.0f;
    const float hy = low + v * (high - low);

    g.setColour (Tokens::amber.withAlpha (0.46f));
    g.fillRoundedRectangle (organNonNegative (track.getX() + 3.0f, hy, trackWidth - 6.0f, track.getBottom() - hy), 3.0f);

    const float handleWidth = juce::jlimit (26.0f, 68.0f, (float) getWidth() - 9.0f);
    const float handleHeight = compact ? 14.0f : 18.0f;
    const juce::Rectangle<float> handle (track.getCentreX() - handleWidth / 2.0f, hy - handleHeight / 2.0f, handleWidth, handleHeight);

    {
        // The handle is at least 26 wide and may exceed a narrow bar, so it is clipped to 2 pixels
        // inside the bounds. The scope restores the clip afterwards; otherwise the rings below,
        // which start 0.5 pixels from the edge, would lose their outer part.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (getLocalBounds().reduced (2));
        g.setGradientFill (juce::ColourGradient (Tokens::gold, 0.0f, handle.getY(), Tokens::amber.darker (0.28f), 0.0f,
                                                 handle.getBottom(), false));
        g.fillRoundedRectangle (handle, 4.0f);
        g.setColour (Tokens::gold.brighter (0.15f));
        g.drawRoundedRectangle (handle, 4.0f, 1.0f);

        const float yc = (float) juce::roundToInt (handle.getCentreY());
        g.setColour (Tokens::well.withAlpha (0.55f));
        for (int k = -1; k <= 1; ++k)
            g.drawLine (handle.getCentreX() - 7.0f, yc + 3.0f * (float) k, handle.getCentreX() + 7.0f, yc + 3.0f * (float) k, 1.0f);
    }

    if (midiActive)
    {
        g.setColour (Tokens::live);
        g.drawRoundedRectangle (getLocalBounds().toFloat().reduced (1.5f), 6.0f, 2.0f);
    }

    // Drawn last on the same outline as the MIDI ring, so the focus colour covers the live colour
    // when both apply.
    drawOrganFocusRing (g, *this);
}

//==============================================================================================================
SolmeaOrganDrawbarBank::SolmeaOrganDrawbarBank()
{
    setTitle ("Nine harmonic drawbars");
    setDescription ("Tonewheel harmonic registration");
    setAccessible (true);

    for (int i = 0; i < 9; ++i)
    {
        auto& d = drawbars[(size_t) i];
        d = std::make_unique<SolmeaOrganDrawbar> (i, drawbarFootage (i));
        // The handler looks up its bar by index and tests onDrawbarChanged at the time of the
        // change, so the owner can set or replace that callback after construction.
        d->onValueChange = [this, i]
        {
            if (onDrawbarChanged)
                onDrawbarChanged (i, juce::roundToInt (drawbars[(size_t) i]->getValue()));
        };
        addAndMakeVisible (*d);
    }
}

juce::String SolmeaOrganDrawbarBank::drawbarFootage (int index)
{
    static const char* const names[] = { "16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'" };
    // Index 0 is the leftmost bar. An index outside 0 to 8 gives an empty string instead of
    // reading past the table.
    return index >= 0 && index < 9 ? juce::String (names[index]) : juce::String();
}

void SolmeaOrganDrawbarBank::setValues (const std::array<int, 9>& positions, juce::NotificationType notification)
{
    // Positions are clamped, so 11 becomes 8 and -2 becomes 0. With a sending notification type,
    // each bar that changes reports on its own through onDrawbarChanged; there is no single call
    // for the whole set.
    for (size_t i = 0; i < 9; ++i)
        drawbars[i]->setValue ((double) juce::jlimit (0, 8, positions[i]), notification);
}

std::array<int, 9> SolmeaOrganDrawbarBank::getValues() const
{
    std::array<int, 9> v {};

    for (size_t i = 0; i < 9; ++i)
        v[i] = juce::roundToInt (drawbars[i]->getValue());

    return v;
}

void SolmeaOrganDrawbarBank::setMidiFeedback (int index, bool pickup)
{
    // At most one bar is marked at a time. An index that matches no bar, such as -1, clears the
    // marking from all nine, and pickup has no effect without a matching bar.
    midiFeedbackIndex = index;
    midiFeedbackPickup = pickup;

    for (int i = 0; i < 9; ++i)
        drawbars[(size_t) i]->setMidiFeedback (i == index, i == index && pickup);
}

void SolmeaOrganDrawbarBank::setTwoRowLayout (bool twoRows)
{
    if (twoRows == twoRowLayout)
        return;

    twoRowLayout = twoRows;
    // The bank's size hasn't changed, so the framework wouldn't call resized itself; without this
    // call the bars would keep their old places.
    resized();
    repaint();
}

juce::Rectangle<int> SolmeaOrganDrawbarBank::getDrawbarBounds (int index) const
{
    return index >= 0 && index < 9 ? drawbars[(size_t) index]->getBounds() : juce::Rectangle<int>();
}

SolmeaOrganDrawbar* SolmeaOrganDrawbarBank::getDrawbar (int index) const
{
    // The bank keeps ownership of the bar; an index outside 0 to 8 gives a null pointer that
    // callers must test for.
    return index >= 0 && index < 9 ? drawbars[(size_t) index].get() : nullptr;
}

void SolmeaOrganDrawbarBank::paint (juce::Graphics& g)
{
    if (! twoRowLayout)
        return;

    g.setColour (Tokens::outline.withAlpha (0.5f));
    // Falls in the gap between the rows: at a height of 203 the first row ends at 100, the second
    // starts at 103, and the line is at 101.
    g.drawHorizontalLine (getHeight() / 2, 4.0f, (float) getWidth() - 4.0f);
}

void SolmeaOrganDrawbarBank::resized()
{
    const auto b = getLocalBounds();

    // One row, left to right: each drawbar but the last takes a column and a gap of 3, the last takes the rest.
    auto layRow = [this] (int first, int last, juce::Rectangle<int> row, int column)
    {
        int x = row.getX();

        for (int i = first; i <= last; ++i)
        {
            const int remaining = row.getRight() - x;

            if (i == last)
            {
                drawbars[(size_t) i]->setBounds (x, row.getY(), juce::jmax (0, remaining), row.getHeight());
                break;
            }

            // A row that is too narrow gives its later bars a width of 0 rather than letting them
            // run past its right edge.
            const int w = juce::jmax (0, juce::jmin (remaining, column));
            drawbars[(size_t) i]->setBounds (x, row.getY(), w, row.getHeight());
            x += w;
            x += juce::jmax (0, juce::jmin (row.getRight() - x, 3));
        }
    };

    const int w = b.getWidth(), h = b.getHeight();

    if (! twoRowLayout)
    {
        // The 24 is eight gaps of 3 between nine bars. A width of 605 gives columns of 64, and the
        // last bar gets 605 - 8 * 67 = 69.
        layRow (0, 8, b, juce::jmax (1, (w - 24) / 9));
        return;
    }

    // Both rows share the height left by a gap of 3. The limits keep every size at 0 or more when
    // the bank is lower than the gap itself.
    const int firstHeight = juce::jmax (0, juce::jmin (h, (h - 3) / 2));
    const int gap = juce::jmax (0, juce::jmin (h - firstHeight, 3));
    // Five bars lie above and four below, with four and three gaps to subtract, so the columns
    // don't line up: a width of 600 gives 117 in the upper row and 147 in the lower.
    layRow (0, 4, { b.getX(), b.getY(), w, firstHeight }, juce::jmax (1, (w - 12) / 5));
    layRow (5, 8, { b.getX(), b.getY() + firstHeight + gap, w, juce::jmax (0, h - firstHeight - gap) },
            juce::jmax (1, (w - 9) / 4));
}

//==============================================================================================================
SolmeaOrganParameterSlider::SolmeaOrganParameterSlider (juce::String label, Presentation presentation, juce::String suffix)
    : valueSuffix (std::move (suffix))
{
    // The slider works in whole percent, while setNormalisedValue and getNormalisedValue convert
    // from and to 0 to 1.
    setRange (0.0, 100.0, 1.0);
    setWantsKeyboardFocus (true);
    setTitle (label);
    setDescription (label + ", zero to one hundred percent");
    setTooltip (label + " - use arrows for fine adjustment");
    setTextValueSuffix (valueSuffix);
    setDoubleClickReturnValue (true, 50.0);
    setScrollWheelEnabled (false);
    setViewportIgnoreDragFlag (true);

    if (presentation == Presentation::rotary)
    {
        setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        // Measured clockwise from the top, the range runs from 225 to 495 degrees, a sweep of 270
        // with the opening at the bottom. The middle value, 50, falls on 360 degrees and points
        // straight up.
        setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
        setTextBoxStyle (juce::Slider::TextBoxBelow, false, 62, 20);
    }
    else
    {
        setSliderStyle (juce::Slider::LinearHorizontal);
        setTextBoxStyle (juce::Slider::TextBoxRight, false, 58, 22);
    }
}

SolmeaOrganParameterSlider::~SolmeaOrganParameterSlider() = default;

void SolmeaOrganParameterSlider::setNormalisedValue (float v, juce::NotificationType notification)
{
    // NaN and infinities become 0 before the clamp, so they can't reach the slider. The step of 1
    // then rounds the percentage: 0.456 is stored as 46 and reads back as 0.46.
    const float unit = std::isfinite (v) ? juce::jlimit (0.0f, 1.0f, v) : 0.0f;
    setValue ((double) unit * 100.0, notification);
}

float SolmeaOrganParameterSlider::getNormalisedValue() const
{
    return (float) (getValue() / 100.0);
}

//==============================================================================================================
SolmeaOrganSegmentedControl::SolmeaOrganSegmentedControl (juce::String t, std::vector<juce::String> options)
    : title (std::move (t))
{
    for (size_t i = 0; i < options.size(); ++i)
    {
        auto b = std::make_unique<juce::TextButton> (options[i]);
        // The buttons don't flip themselves: a click goes through setSelectedIndex, and
        // showSelection sets the lit state. Otherwise a click on the selected option would switch
        // it off and leave none lit.
        b->setClickingTogglesState (false);
        b->setWantsKeyboardFocus (true);
        b->setTitle (title + ": " + options[i]);
        b->setDescription ("Select " + options[i]);
        b->setTooltip (title + " - " + options[i]);
        b->onClick = [this, i] { setSelectedIndex ((int) i, juce::sendNotification); };
        addAndMakeVisible (*b);
        buttons.push_back (std::move (b));
    }

    // Lights the first option silently, before an owner has had a chance to attach
    // onSelectionChanged. With no options the call returns at once.
    setSelectedIndex (0, juce::dontSendNotification);
    setTitle (title);
    setDescription (title + " selection");
    setAccessible (true);
}

void SolmeaOrganSegmentedControl::setSelectedIndex (int index, juce::NotificationType notification)
{
    if (buttons.empty())
        return;

    const int previous = selectedIndex;
    // Out-of-range indices go to the nearest option: with four options, 7 selects 3 and -1 selects
    // 0. The index and the buttons are updated before the callback runs, so a handler sees the new
    // state, and choosing the current option again calls nothing.
    selectedIndex = juce::jlimit (0, (int) buttons.size() - 1, index);
    showSelection();

    if (notification != juce::dontSendNotification && selectedIndex != previous && onSelectionChanged)
        onSelectionChanged (selectedIndex);
}

void SolmeaOrganSegmentedControl::setSelectionLit (bool lit)
{
    if (lit == selectionLit)
        return;

    // Unlighting dims the control and clears every button but keeps selectedIndex, so lighting it
    // again shows the same option, or a newer one set in the meantime.
    selectionLit = lit;
    setAlpha (lit ? 1.0f : 0.55f);
    showSelection();
}

void SolmeaOrganSegmentedControl::showSelection()
{
    // Setting every button enforces a single lit one, and leaving out the notification keeps these
    // updates from being reported as button changes.
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (selectionLit && (int) i == selectedIndex, juce::dontSendNotification);
}

juce::Rectangle<int> SolmeaOrganSegmentedControl::getOptionBounds (int index) const
{
    return index >= 0 && index < (int) buttons.size() ? buttons[(size_t) index]->getBounds() : juce::Rectangle<int>();
}

juce::TextButton* SolmeaOrganSegmentedControl::getOptionButton (int index) const
{
    return index >= 0 && index < (int) buttons.size() ? buttons[(size_t) index].get() : nullptr;
}

void SolmeaOrganSegmentedControl::resized()
{
    const int n = (int) buttons.size();

    if (n == 0)
        return;

    const auto b = getLocalBounds();
    // Subtracts the n - 1 gaps of 3 before dividing: four options in 300 pixels get (300 - 9) / 4
    // = 72 each, and the last takes the 75 left after three steps of 75. The minimum of 1 covers a
    // control narrower than its gaps.
    const int segment = juce::jmax (1, (b.getWidth() - 3 * n + 3) / n);
    int x = b.getX();

    for (int i = 0; i < n; ++i)
    {
        const int remaining = juce::jmax (0, b.getRight() - x);

        if (i == n - 1)
        {
            buttons[(size_t) i]->setBounds (x, b.getY(), remaining, b.getHeight());
            break;
        }

        const int w = juce::jmin (remaining, segment);
        buttons[(size_t) i]->setBounds (x, b.getY(), w, b.getHeight());
        x += w;
        // The gap is capped at the space left, so x never passes the right edge and later segments
        // shrink to a width of 0.
        x += juce::jmin (juce::jmax (0, b.getRight() - x), 3);
    }
}

} // namespace belvarion::organ
