#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <utility>

namespace belvarion::nord
{

// The studio view's drawn elements: dark section cards, small captions and the photo of the selected piano, with
// the same proportions at every window size. Stateless apart from the artwork's own cache; message thread (paint).

/** The size classes the overlay's paint hands to a section card. */
struct OverlaySizeClass
{
    bool veryShort = false;   // height below 420
    bool isShort = false;     // height below 560
    bool narrow = false;      // width below 800

    static OverlaySizeClass of (int width, int height) noexcept { return { height < 420, height < 560, width < 800 }; }
};

/** The card's title box: inset from the sides, less `rightReserve` when that still leaves 40 pixels. */
juce::Rectangle<int> sectionCardTitleBox (juce::Rectangle<int> area, int rightReserve, OverlaySizeClass size);

/** A dark rounded card with an outline, a red accent bar, its title and (not in narrow windows) its subtitle. */
void drawSectionCard (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title,
                      const juce::String& subtitle, int rightReserve, OverlaySizeClass size);

/** The piano's photo in a framed box: the artwork for the piano's name, else the family's photo (0 GRAND, 1 UPR,
    2 ELEC, 3 CLAV, 4 DIGI, 5 MISC; clamped). Nothing at all in an area narrower or lower than 16. */
void drawRealPianoPhoto (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& pianoName, int family);
const juce::Image& fallbackNordPianoPhotoForFamily (int family);

/** A small grey caption (8.5 pt in areas narrower than 56, else 10). */
void drawSubLabel (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text);
float subLabelFontSize (juce::Rectangle<int> area) noexcept;

/** A knob's label and value below it. */
void drawKnobCaption (juce::Graphics& g, juce::Rectangle<int> knobArea, const juce::String& label,
                      const juce::String& value, bool compact);

/** The header's live voice count: "1 voz", otherwise "N vozes" (also for 0), then "  ·  SUSTAIN" while the
    sustain is held. */
juce::String headerVoiceText (int voices, bool sustain);

/** The header title's candidates, longest first: "STAGE 4  ·  " + E (E alone in a narrow window), E, then the
    location alone; E is the location, two spaces and the program's name, or the name alone without a location. All
    three are empty when there is neither: the header then names nothing. */
std::array<juce::String, 3> headerTitleCandidates (const juce::String& location, const juce::String& program, bool narrow);

/** The first non-empty candidate whose measured width × 0.88 fits into `space` − 8 (drawing may squeeze it to 85 %),
    or −1 when none does. */
int pickHeaderTitle (const std::array<juce::String, 3>& candidates, const juce::Font& font, int space);

/** The synth decay knob's caption and value: its last positions (125 and up) hold the note, "SUSTAIN" / "FULL";
    below that "DECAY" and the value, halves to even. */
std::pair<juce::String, juce::String> decayKnobCaption (double value);

} // namespace belvarion::nord
