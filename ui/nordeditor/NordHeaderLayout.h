#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <optional>
#include <vector>

namespace belvarion::nord
{

// The overlay's header rules: which header controls fit a bar of a given width and where they go, in Full Nord
// mode and in the studio view's narrow bar, and how a strip of buttons or a row of knobs divides a rectangle. Pure
// functions of sizes and flags, so every width can be checked without a window; the overlay applies the result to
// its controls. Any thread.

/** The header controls the rules place (named by their text). */
enum class HeaderControl
{
    back,          // "← Mesa"
    panic,         // "PANIC"
    releaseNotes,  // "Soltar notas"
    midiLearn,     // "Mapear MIDI"
    camera,        // "SolmeaCam"
    pedalBar,      // the expression bar
    reverb,        // "Reverb" (or "Pedais")
    pad,           // "Pad"
    fullNord,      // "Full Nord"
    view,          // "Ver inteiro" / "Ver painel"
    previous,      // "◀"
    chip,          // the program chip
    next,          // "▶"
    catalogue,     // "Catálogo Nord ▾"
    console,       // "Console"
    scene,         // "Scene I"
    listen,        // "▶ Ouvir"
    import,        // "Importar…"
    more,          // "Mais ▾"
    count
};

/** Where each control goes; a control without bounds is hidden. */
struct HeaderPlacement
{
    std::array<std::optional<juce::Rectangle<int>>, (size_t) HeaderControl::count> bounds;

    bool shows (HeaderControl c) const noexcept { return bounds[(size_t) c].has_value(); }
    juce::Rectangle<int> get (HeaderControl c) const { return bounds[(size_t) c].value_or (juce::Rectangle<int>()); }
    void set (HeaderControl c, juce::Rectangle<int> r) { bounds[(size_t) c] = r; }
};

struct FullNordBarInput
{
    juce::Rectangle<int> area;   // the overlay's local bounds
    bool narrow = false;         // width below 800
    float layoutScale = 1.0f;
    bool learnHost = false;      // an ancestor is a MIDI-learn host
    bool cameraButton = false;   // the application's camera button was found
    bool continuousPad = false;  // the engine has a continuous pad
};

struct FullNordBar
{
    HeaderPlacement placement;
    juce::Rectangle<int> headerArea;
    juce::Rectangle<int> canvas;             // the panel canvas below the bar
    juce::Rectangle<int> pedalCaptionArea;   // where "Pedais" is written; empty when not placed
    bool pedalButtonsMerged = false;         // the Reverb button stands for both pedals ("Pedais")
    bool panicPrimarySkin = false;           // a PANIC narrower than 74 takes the "primary" skin
};

/** The Full Nord bar: "← Mesa" and PANIC at the left, always; then, from the right end leftwards, every function
    that still fits; the program chip with its arrows takes the stretch left after PANIC. */
FullNordBar layoutFullNordBar (const FullNordBarInput& in);

/** The width the two-row panel keeps free for the pedals in Full Nord mode: 200 while a pedal is shown, 0 else;
    in the two-row layout the width of a tall pedal for half the pedal rest height plus a margin, 200..300. */
float fullNordPedalColumnWidth (bool reverbShown, bool padShown, bool twoRowLayout, float pedalRestHeight) noexcept;

/** The "Mais ▾" menu's flags: functions that did not fit the bar. */
struct HeaderOverflow
{
    bool scene = false, view = false, releaseNotes = false, catalogue = false, listen = false, import = false,
         sectionAndLayer = false;

    bool any() const noexcept { return scene || view || releaseNotes || catalogue || listen || import || sectionAndLayer; }
};

struct StageHeaderInput
{
    juce::Rectangle<int> headerArea;
    bool shortWindow = false;        // height below 420
    bool narrow = false;             // width below 800
    bool sectionOverflow = false;    // the studio layout left the section and layer buttons out
    bool programsShown = false;      // the program list is not empty, or program memory is in use
};

struct StageHeader
{
    HeaderPlacement placement;
    HeaderOverflow overflow;
    /** The chip reads "Programas A–H ▾" (programs shown); otherwise the catalogue button stands in its place. */
    bool chipShowsProgramMenu = false;
};

/** The studio view's header when the normal layout could not show every function: what fits stays in the bar
    (right to left), the rest goes to the "Mais ▾" menu. */
StageHeader layoutStageHeader (const StageHeaderInput& in);

/** Divides `area` among `count` buttons side by side, at most `maxGap` apart, each at least 20 wide while room
    lasts; the last button takes what is left. */
std::vector<juce::Rectangle<int>> buttonStripBounds (juce::Rectangle<int> area, int count, int maxGap);

/** Square knobs in equal cells of `area`, above a caption band (16 high when compact, else 26). */
std::vector<juce::Rectangle<int>> knobRowBounds (juce::Rectangle<int> area, int count, bool compact);

} // namespace belvarion::nord
