#pragma once

#include "model/PanelModel.h"
#include "ui/look/SolmeaLiveSkin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The vector artwork of the drawn Stage 4: the records of the legend and LED tables, the drawing primitives of one
    control, LED or legend, the static instrument (everything that never changes) and the keyboard. Everything draws in
    photo space (model/PanelModel.h) onto a Graphics whose transform already maps photo space to pixels.
    Message thread (it paints); the tables are built once under thread-safe static initialisation. */
namespace belvarion::nord::faithful
{

//==============================================================================
// Legend and LED records.

/** Colour and style of a legend. */
enum class Tone : std::uint8_t
{
    Light = 0,
    Muted = 1,
    Dark = 2,
    DarkGrey = 3,
    Box = 4,     // on a rounded box shaded by its height
    WideBox = 5, // on a wider flat box
    Title = 6,
    Letter = 7
};

/** One printed legend. y is the vertical centre of the capitals; the baseline lies at y + height / 2. text may hold the
    mark bytes 1 to 5; null or empty draws nothing. justification: 0 left ink edge at x, 1 centred, 2 (or more) right
    ink edge at x. fitWidth > 0 stretches or squeezes the placed outline, marks included, to exactly that width. */
struct Txt
{
    float x = 0.0f, y = 0.0f;
    const char* text = nullptr;
    float height = 3.197448f;
    std::uint8_t justification = 0;
    Tone tone = Tone::Light;
    float fitWidth = 0.0f;
};

/** One panel LED: its control, its centre, its index within the control, its lit colour (ARGB) and its shape (0 circle,
    1 to 4 triangles pointing left, right, up, down). */
struct LedPos
{
    Id id = noControl;
    float x = 0.0f, y = 0.0f;
    std::int32_t sub = 0;
    std::uint32_t argb = 0xfff25a52;
    std::uint8_t shape = 0;
};

/** The legend table: every label, legend and figure printed on the panel, in drawing order. */
const std::vector<Txt>& textTable();

/** The LED table: every panel LED in drawing order. */
const std::vector<LedPos>& ledTable();

/** The text colour of a tone; values above 7 give 0xfff4f2f0. */
juce::Colour toneColour (Tone);

//==============================================================================
// Text.

/** The outline of one line of text with its baseline at y 0 and its pen starting at x 0, in the face at capital height
    `height` (font size height / 0.7) with the horizontal scale. Malformed UTF-8 becomes U+FFFD. The bytes 1 to 5 are
    marks drawn at the pen; the hollow triangle (1) goes into `symbols` when given, else into the outline. */
juce::Path txtOutline (const juce::String& text, float height, SolmeaLiveSkin::Face face, float horizontalScale,
                       juce::Path* symbols);

/** txtOutline of a raw legend: its bytes read leniently, so bad UTF-8 draws as U+FFFD instead of asserting. */
juce::Path txtOutlineOfBytes (const char* utf8, float height, SolmeaLiveSkin::Face face, float horizontalScale,
                              juce::Path* symbols);

/** A legend placed in photo space: face 2, horizontal scale 1.42 for tones 4 to 7 and 0.885 otherwise, its ink edge or
    centre at x by its justification and its baseline at y + height / 2, stretched to fitWidth when set. With `marks`
    the hollow triangles are placed into it (its content replaced) instead of the outline. Ink without area gives an
    empty path and leaves `marks` as it was. */
juce::Path txtPlaced (const Txt&, juce::Path* marks);

/** Draws one legend: its box for tones 4 and 5, its outline in the tone colour and its marks. */
void drawTxtEntry (juce::Graphics&, const Txt&);

/** Fills the outline of a text laid out in the font with the kerning, stretched independently in x and y to cover the
    area exactly. A text without ink draws nothing. */
void fillStretchedText (juce::Graphics&, const juce::String& text, juce::Font font, juce::Rectangle<float> area,
                        juce::Colour colour, float kerning);

//==============================================================================
// Control primitives.

void drawBlackButton (juce::Graphics&, juce::Rectangle<float> r, bool pressed);
void drawRedButton (juce::Graphics&, juce::Rectangle<float> r, bool lit, bool pressed);
void drawGrayKey (juce::Graphics&, juce::Rectangle<float> r, bool lit);

void drawKnobBody (juce::Graphics&, juce::Point<float> centre, float radius);
void drawKnobScale (juce::Graphics&, Id, juce::Point<float> centre, float radius);
void drawMasterArc (juce::Graphics&, juce::Point<float> centre, float radius);
void drawArchPlate (juce::Graphics&, juce::Point<float> centre, float radius);
void drawEncoderBody (juce::Graphics&, juce::Point<float> centre, float radius, bool ringed);

void drawLed (juce::Graphics&, float x, float y, bool lit, juce::Colour colour, float radius);
void drawLedShape (juce::Graphics&, const LedPos&, bool lit, juce::Colour colour);

/** Fills a header shape in the silver gradient over its bounds and strokes it white α 0.45. */
void drawSilverTab (juce::Graphics&, const juce::Path& shape, juce::Rectangle<float> bounds);

/** A stepped header: upper part x1..xStep from y1 to yStep, lower part x1..x2 from yStep to y2, corners rounded. */
juce::Path stepTab (float x1, float x2, float xStep, float y1, float yStep, float y2);

/** Every control of the item table in its released state. */
void paintStaticControls (juce::Graphics&);

//==============================================================================
// Live controls: what moves on the panel while it plays.

/** A knob's pointer at position 0..1 (clamped) over a 270° sweep from −135°, heavy for MASTER LEVEL and the synth
    encoders. */
void drawPointer (juce::Graphics&, juce::Point<float> centre, float radius, float position, bool heavy);

void drawFaderCap (juce::Graphics&, juce::Rectangle<float> r, bool highlighted);
void drawDrawbarCap (juce::Graphics&, juce::Rectangle<float> r, bool white);

/** The lit LED column of drawbar `index` (0..8) for a setting 0..8, top first. */
void drawDrawbarLit (juce::Graphics&, int index, int setting);

/** How many of a layer meter's 12 segments a level 0..1 lights: segment k while level ≥ k/12 − 1/24. */
int litMeterSegments (float level) noexcept;

/** One layer meter beside the fader whose centre x is given. */
void drawLevelMeter (juce::Graphics&, float faderCentreX, int segments);

/** The fader cap's rectangle on a fader slot for a level 0..1 (0 rests at the bottom). */
juce::Rectangle<float> faderCapRect (juce::Rectangle<float> slot, float level);

/** A drawbar cap's rectangle for drawbar `index` at setting 0..8 (clamped). */
juce::Rectangle<float> drawbarCapRect (int index, int setting);

/** The pitch stick at a bend −1..1 (clamped) and the modulation wheel at a position 0..1 (clamped). */
void paintPitchStick (juce::Graphics&, float bend);
void paintModWheel (juce::Graphics&, float position);

//==============================================================================
// The static instrument.

/** A label box behind or around panel legends: style 0 light plate, 1 outlined, 2 red plate. */
struct LabelBox
{
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    std::uint8_t style = 0;
};

const std::vector<LabelBox>& labelBoxTable();

/** The 160 × 160 grain laid over the red body, the same image on every call. */
const juce::Image& noiseTile();

/** The left end cheek; the right one is its mirror image about x 1086. */
const juce::Path& cheekPath();

/** The upper limit (photo y) of the legends left out of the panel-only band: the connector names above the panel. */
constexpr float panelOnlyTextTop = 130.065f;

/** Everything of the instrument that never changes, every control released and every LED off. panelOnly paints the
    control panel band alone on a plain body colour: no body shading, keyboard, wordmark, connector legends or split
    dots. */
void paintStaticInstrument (juce::Graphics&, bool panelOnly);

/** The same with the given legend and LED rows in place of the panel's tables. */
void paintStaticInstrument (juce::Graphics&, bool panelOnly, const std::vector<Txt>& texts,
                            const std::vector<LedPos>& leds);

void paintBody (juce::Graphics&);
void paintPanels (juce::Graphics&);
void paintSlots (juce::Graphics&);
void paintGuideLines (juce::Graphics&);
void paintOledFrames (juce::Graphics&);
void paintLogo (juce::Graphics&);

//==============================================================================
// The keyboard.

/** White key k (0..51) between two heights, narrowed by the inset on both sides, in perspective at each height. */
juce::Path whiteKeyQuad (int k, float yTop, float yBottom, float inset);

/** Black key j (0 = A#0, 1..35 from C#1 up) between two heights, narrowed by the inset, in perspective. */
juce::Path blackKeyQuad (int j, float yTop, float yBottom, float inset);

/** The outline of white key i (0..51): full width at the front, cut back at the top where a black neighbour stands,
    narrowed by the inset, in perspective. */
juce::Path whiteKeyShape (int i, float inset);

/** The 88 keys at rest. */
void paintKeys (juce::Graphics&);

/** The photo-space centre of split-point LED i (0..10), above the keys. */
juce::Point<float> splitLedCentre (int i);

constexpr float splitLedRadius = 2.05146f;
constexpr std::uint32_t splitLedColour = 0xffffb02a;

/** The eleven split-point LEDs, off. */
void paintSplitDots (juce::Graphics&);

} // namespace belvarion::nord::faithful
