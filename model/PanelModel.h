#pragma once

#include <array>
#include <cstdint>

/** The drawn Stage 4 front panel as data: every control's identifier, kind, place, size and label in the photo space,
    and the key geometry of the drawn keyboard.

    Photo space: x grows to the right, y downwards, in photo units. The instrument spans x 21..2151 and y 97..641; the
    control panel band is y 126..350, the keyboard band y 350..617, the keys themselves x 75..2099 and y 372..603.
    Nothing here knows the screen; everything is immutable and may be read from any thread. */
namespace belvarion::nord::faithful
{

/** A control of the panel; also the row index of the item table and the action code stored in MIDI map files, so the
    numbering never changes. 0 is no control; 108, 109 and 136 name nothing; 204 is the whole keyboard. */
using Id = std::int32_t;

constexpr Id noControl = 0;
constexpr Id keyboardId = 204;
constexpr int numItems = 205;

/** How a control is drawn, hit-tested and mapped. */
enum class Kind : std::uint8_t
{
    Button = 0,       // black push button
    FramedButton = 1, // black button on a red frame (synth menus and selectors)
    RedButton = 2,    // STORE, ARP RUN
    GrayKey = 3,      // wide grey key (layer on/off, mode keys)
    TallGrayKey = 4,  // upright grey key (EXIT, effect on/off)
    TallButton = 5,   // upright black button (TIMBRE, FILTER ON, SHIFT)
    Knob = 6,         // knob with a printed scale
    MasterKnob = 7,   // MASTER LEVEL
    Dial = 8,         // endless dial that steps
    Encoder = 9,      // synth encoder
    BigKnob = 10,     // large knob on an arch plate
    LedChoice = 11,   // one labelled LED of a selector column
    LevelFader = 12,  // a layer's level fader slot
    Drawbar = 13,     // an organ drawbar slot
    Area = 14         // pitch stick, mod wheel, the displays, the keyboard
};

/** True for the kinds whose (x, y) is a centre and w a radius (6 to 10). */
constexpr bool isRound (Kind k) noexcept
{
    return static_cast<int> (k) >= 6 && static_cast<int> (k) <= 10;
}

/** True for the kinds a controller moves continuously (knobs, faders, drawbars, encoders). */
constexpr bool isContinuous (Kind k) noexcept
{
    return k == Kind::Knob || k == Kind::MasterKnob || k == Kind::Encoder || k == Kind::BigKnob
        || k == Kind::LevelFader || k == Kind::Drawbar;
}

/** One row of the item table. For round kinds (x, y) is the centre, w the radius and h 0; otherwise (x, y) is the
    top-left corner. The label is the panel name, optionally followed by two spaces and "(botão direito: <SHIFT
    function>)". An empty row has id 0 and a null label. */
struct Item
{
    Id id = noControl;
    Kind kind = Kind::Button;
    float x = 0.0f, y = 0.0f;
    float w = 0.0f, h = 0.0f;
    const char* label = nullptr;
};

/** The 205 rows indexed by Id, built once on first use (thread-safe) and never changed. Any thread. */
const std::array<Item, numItems>& itemTable();

/** The row of an Id (0..204); any other value gives the empty row 0. Any thread. */
const Item& item (Id);

/** Standard sizes in photo units. */
constexpr float buttonW = 25.4664f, buttonH = 14.148f;
constexpr float tallW = 13.58208f, tallH = 26.31528f;
constexpr float knobRadius = 9.9036f;
constexpr float faderSlotW = 4.81032f, faderSlotH = 74.98441f;
constexpr float drawbarSlotW = 19.8072f, drawbarSlotH = 108.93961f;

//==============================================================================
// Key geometry of the drawn keyboard: 88 keys, MIDI 21 (A0) to 108 (C8), 52 white keys (index 0..51) and 36 black keys.

constexpr float keysLeft = 75.0f, keysRight = 2099.0f;
constexpr float keysTop = 372.0f, keysBottom = 603.0f;
constexpr float blackKeysBottom = 514.0f;
constexpr float blackKeyHalfWidth = 11.0f;
constexpr float aSharp0Centre = 119.5082f;
constexpr int numWhiteKeys = 52, numBlackKeys = 36, numSplitPoints = 11;

/** Right edge of white key k in key space, for k 0..50 (float arithmetic); below 0 gives 75, above 50 gives 2099. */
float whiteEdge (int k) noexcept;

/** MIDI note of white key k (0..51). */
int whiteIndexToMidi (int k) noexcept;

/** MIDI note of black key b (0..34, from C#1 up; A#0 stands apart). */
int blackIndexToMidi (int b) noexcept;

/** Key-space centre of black key b (0..34, from C#1 up). */
float blackCentreRef (int b) noexcept;

/** Centre of drawn black key j (0..35): 0 is A#0, j >= 1 is blackCentreRef (j - 1). */
float blackKeyCentre (int j) noexcept;

/** White-key edge index of split point i (0..10: C2, F2, C3 … F6, C7). */
int splitLedPos (int i) noexcept;

/** The perspective factor at height y: the keyboard is drawn narrower towards its back. */
inline float perspectiveAt (float y) noexcept { return (y - 560.0f) * 0.0001414f + 1.0f; }

/** A key-space x drawn at height y. */
inline float toPhotoX (float keyX, float y) noexcept { return (keyX - 1086.0f) * perspectiveAt (y) + 1086.0f; }

/** A photo x at height y back in key space. */
inline float toKeyX (float photoX, float y) noexcept { return (photoX - 1086.0f) / perspectiveAt (y) + 1086.0f; }

/** The MIDI note under a photo-space point, or -1. Any thread. */
int noteAtPhotoPoint (float x, float y) noexcept;

} // namespace belvarion::nord::faithful
