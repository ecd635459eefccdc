/*
 * Paints the studio view's cards, captions and piano photo, and works out the header and decay
 * knob texts. Each drawing function sets its own colours and fonts, so it depends on no graphics
 * state from the caller and leaves that state changed. drawSectionCard takes its text box from
 * sectionCardTitleBox, so a change there moves title and subtitle together. The header title takes
 * two steps: headerTitleCandidates builds the texts and pickHeaderTitle returns the index of the
 * one that fits.
 */
#include "ui/nordeditor/NordOverlayDrawing.h"

#include "ui/nordeditor/NordOverlayValues.h"
#include "ui/look/BelvarionArtwork.h"

namespace belvarion::nord
{

namespace
{
    const juce::Colour cardFill (0xff14161du);
    const juce::Colour accentRed (0xffd92b40u);
    const juce::Colour titleWhite (0xfff5f3f4u);
    const juce::Colour greyText (0xffa3a1adu);

    // The kerning is a fraction of the font height, so the letter spacing grows with the size.
    juce::Font font (float size, bool bold, float kerning = 0.0f)
    {
        return juce::Font (size, bold ? juce::Font::bold : juce::Font::plain).withExtraKerningFactor (kerning);
    }
} // namespace

juce::Rectangle<int> sectionCardTitleBox (juce::Rectangle<int> area, int rightReserve, OverlaySizeClass size)
{
    const int inset = size.narrow ? 15 : 22;
    const int top = size.veryShort ? 3 : (size.isShort ? 6 : 8);
    // The inner jmax keeps the height at 0 instead of negative when the card is lower than its two
    // margins.
    const int height = juce::jmin (juce::jmax (area.getHeight() - 2 * top, 0), size.veryShort ? 12 : 16);
    int width = juce::jmax (area.getWidth() - 2 * inset, 0);

    // The reserve is dropped as a whole when it would leave 40 pixels or less. With a 200 wide
    // card and inset 22, 156 remain: a reserve of 100 gives a 56 wide box, while 120 fails the
    // test (160 is not below 156) and the title keeps all 156.
    if (rightReserve > 0 && rightReserve + 40 < area.getWidth() - 2 * inset)
        width = juce::jmax (width - rightReserve, 0);

    return { area.getX() + inset, area.getY() + top, width, height };
}

void drawSectionCard (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                      const juce::String& subtitle, int rightReserve, OverlaySizeClass size)
{
    if (area.isEmpty())
        return;

    const float r = size.veryShort ? 6.5f : 9.0f;
    const auto a = area.toFloat();
    g.setColour (cardFill);
    g.fillRoundedRectangle (a, r);

    g.setColour (juce::Colours::white.withAlpha (0.075f));
    // The half-pixel offset centres the 1 pixel stroke inside the card's edge, so the outline does
    // not spill out of the area.
    g.drawRoundedRectangle (a.getX() + 0.5f, a.getY() + 0.5f, juce::jmax (a.getWidth() - 1.0f, 0.0f),
                            juce::jmax (a.getHeight() - 1.0f, 0.0f), r, 1.0f);

    g.setColour (accentRed);
    // The bar is 3 wide and ends at 16, or at 11 when narrow, which stays clear of the title's
    // inset of 22 or 15 in sectionCardTitleBox. Change the two together.
    g.fillRoundedRectangle ((float) (area.getX() + (size.narrow ? 8 : 13)), (float) (area.getY() + (size.veryShort ? 4 : 9)),
                            3.0f, size.veryShort ? 9.0f : 12.0f, 1.5f);

    const auto box = sectionCardTitleBox (area, rightReserve, size);
    g.setColour (titleWhite);
    g.setFont (font (size.veryShort ? 9.0f : 11.0f, true, 0.05f));
    g.drawFittedText (title, box, juce::Justification::centredLeft, 1, 0.85f);

    // The subtitle shares the title's box, aligned to its right end, so a right reserve shifts it
    // left too.
    if (subtitle.isNotEmpty() && ! size.narrow)
    {
        g.setColour (greyText.withAlpha (0.82f));
        g.setFont (font (10.0f, false));
        g.drawText (subtitle, box, juce::Justification::centredRight, false);
    }
}

const juce::Image& fallbackNordPianoPhotoForFamily (int family)
{
    // Clamping sends -3 to 0 and 9 to 5; family 0 is served by the default case.
    switch (juce::jlimit (0, 5, family))
    {
        case 1:  return BelvarionArtwork::nordUprightBlackLarge();
        case 2:  return BelvarionArtwork::nordRhodesStage();
        case 3:  return BelvarionArtwork::nordClavinet();
        case 4:  return BelvarionArtwork::nordDigitalPiano();
        case 5:  return BelvarionArtwork::nordGrandConcert();
        default: return BelvarionArtwork::nordGrandBlackMedium();
    }
}

void drawRealPianoPhoto (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& pianoName, int family)
{
    if (area.getWidth() < 16.0f || area.getHeight() < 16.0f)
        return;

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff151923u), area.getX(), area.getY(),
                                             juce::Colour (0xff0a0c12u), area.getX(), area.getBottom(), false));
    g.fillRoundedRectangle (area, 6.0f);
    g.setColour (accentRed.withAlpha (0.4f));
    g.drawRoundedRectangle (area.reduced (0.5f), 6.0f, 1.0f);

    // The pointer refers to an image held by the artwork class, so nothing is copied; the family's
    // photo replaces it when the name yields no valid image.
    const juce::Image* photo = &BelvarionArtwork::nordPianoForName (pianoName);
    if (! photo->isValid())
        photo = &fallbackNordPianoPhotoForFamily (family);

    const juce::Rectangle<float> inner (area.getX() + 3.5f, area.getY() + 3.5f, area.getWidth() - 7.0f, area.getHeight() - 7.0f);

    if (photo->isValid() && ! inner.isEmpty())
    {
        // Images are drawn with the context's current opacity, and the frame's colour left it at
        // 0.4; without this line the photo would be translucent.
        g.setOpacity (1.0f);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (*photo, inner, juce::RectanglePlacement::centred);
    }
}

float subLabelFontSize (juce::Rectangle<int> area) noexcept
{
    return area.getWidth() < 56 ? 8.5f : 10.0f;
}

void drawSubLabel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text)
{
    if (area.isEmpty())
        return;

    g.setColour (greyText);
    g.setFont (font (subLabelFontSize (area), true, 0.04f));
    g.drawFittedText (text, area.withTrimmedRight (3), juce::Justification::centredLeft, 1, 0.85f);
}

void drawKnobCaption (juce::Graphics& g, juce::Rectangle<int> knobArea, const juce::String& label,
                      const juce::String& value, bool compact)
{
    if (knobArea.isEmpty())
        return;

    const int h = compact ? 8 : 13;
    // The box overhangs the knob by 10 pixels on each side so longer labels fit. The value goes
    // one box height lower: with the knob's bottom at 100, the normal label covers 99 to 112 and
    // the value 112 to 125, so the layout must leave 25 pixels below the knob, or 15 when compact.
    const juce::Rectangle<int> labelBox (knobArea.getX() - 10, knobArea.getBottom() - 1, knobArea.getWidth() + 20, h);

    g.setColour (greyText);
    g.setFont (font (compact ? 7.8f : 9.2f, true, 0.03f));
    g.drawFittedText (label, labelBox, juce::Justification::centred, 1, 0.85f);

    g.setColour (titleWhite);
    g.setFont (font (compact ? 8.2f : 10.0f, false));
    g.drawFittedText (value, labelBox.translated (0, h), juce::Justification::centred, 1, 0.85f);
}

juce::String headerVoiceText (int voices, bool sustain)
{
    auto text = juce::String (voices) + (voices == 1 ? " voz" : " vozes");
    if (sustain)
        text << juce::String::fromUTF8 ("  \xc2\xb7  SUSTAIN");
    return text;
}

std::array<juce::String, 3> headerTitleCandidates (const juce::String& location, const juce::String& program, bool narrow)
{
    const auto full = location.isNotEmpty() ? location + "  " + program : program;

    // Nothing to name: no title at all, rather than the instrument's name and a dot before nothing.
    if (full.isEmpty())
        return {};

    // The positions are fixed: a narrow window repeats the full text in the first slot, so index 2
    // still means the location alone.
    return { narrow ? full : juce::String::fromUTF8 ("STAGE 4  \xc2\xb7  ") + full, full, location };
}

int pickHeaderTitle (const std::array<juce::String, 3>& candidates, const juce::Font& font, int space)
{
    for (int i = 0; i < (int) candidates.size(); ++i)
    {
        const auto& title = candidates[(size_t) i];
        // With a space of 108 the limit is 100, so a title measuring 113 passes (99.4) and one of
        // 114 does not (100.3). The factor 0.88 stays above the 0.85 squeeze to leave a little
        // slack.
        if (title.isNotEmpty() && font.getStringWidthFloat (title) * 0.88f <= (float) (space - 8))
            return i;
    }
    return -1;
}

std::pair<juce::String, juce::String> decayKnobCaption (double value)
{
    // Rounding comes before the comparison, so 124.5 becomes 124 and still reads as a decay, while
    // 124.6 becomes 125 and reads "SUSTAIN".
    const int decay = roundHalfEven (value);
    if (decay >= 125)
        return { "SUSTAIN", "FULL" };
    return { "DECAY", juce::String (decay) };
}

} // namespace belvarion::nord
