#pragma once

// The decisions of the main window's painting that depend only on the layout state and the audio state: the
// status pill, the brand block of each form, the hint over an empty workspace, and the cached drop shadows. The
// main component's `paint` draws from them; keeping them apart lets them be checked without a window.

#include "app/MainLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace belvarion::mainpaint
{

using Rect = juce::Rectangle<int>;

/** The second word of the wordmark after "SOLMEA", and the tag line of the tall compact header. */
extern const char* const wordmarkSecondWord;
extern const char* const brandTagLine;

/** The scale unit the rail's wordmark is drawn at. */
constexpr float railWordmarkScale = 0.565f;

/** The rail's audio status pill. */
struct StatusPill
{
    juce::String text;
    juce::Colour fill, outline, dot;
};

/** Ready: the device manager has a current device that is open and playing. */
StatusPill statusPillFor (bool ready, const juce::String& audioErrorText);

/** The pill's dot and text boxes inside the status area, for a text of width `textWidth`. */
struct PillGeometry
{
    juce::Rectangle<float> dot;
    Rect text;
};

PillGeometry pillGeometry (Rect statusArea, float textWidth);

/** The pill's font: the skin's semi-bold face at 10.4, no extra kerning. */
juce::Font statusPillFont();

/** The pill's dot and text boxes for its text, measured as the skin measures it (`SolmeaLiveSkin::textWidth`). */
PillGeometry pillGeometryFor (Rect statusArea, const juce::String& text);

/** The header band's ground: the band (content x and width, from the top, as high as the header), its fill, and the
    opacity of the graphite artwork stretched over it (0: no artwork). */
struct HeaderBand
{
    Rect band;
    juce::Colour fill;
    float artworkOpacity = 0.0f;
};

HeaderBand headerBandFor (const mainlayout::MainLayout&, int componentHeight);

/** How the brand is drawn in each form. */
enum class BrandForm
{
    railWordmark,   // the skin's wordmark in the brand area
    shellText,      // "SOLMEA" and the second word in one bold line
    compactLogo     // the logo box, the wordmark text, the tag line and a divider
};

BrandForm brandFormFor (const mainlayout::MainLayout&);

/** The compact brand block. */
struct CompactBrand
{
    Rect logoBox;
    float cornerRadius = 0;
    int shadowRadius = 0;
    juce::Point<int> shadowOffset;
    float logoMargin = 0;

    bool wordmark = false;
    float wordmarkHeight = 0;
    int wordmarkX = 0;

    bool tagLine = false;
    Rect tagLineArea;

    int dividerX = 0, dividerTop = 0, dividerHeight = 0;
};

CompactBrand compactBrandFor (const mainlayout::MainLayout&);

/** The hint drawn over an empty workspace (no docked editor). */
struct EmptyWorkspaceHint
{
    Rect logo;
    Rect title;
    Rect subtitle;
};

std::optional<EmptyWorkspaceHint> emptyWorkspaceHint (const mainlayout::MainLayout&);

/** A drop-shadow image kept until its key changes. Message thread. */
class ShadowCache
{
public:
    struct Key
    {
        Rect box;
        int radius = 0;
        bool operator== (const Key& o) const { return box == o.box && radius == o.radius; }
    };

    /** The image for a key, rendered by `render` only when the key differs from the last one. */
    const juce::Image& get (const Key& key, const std::function<juce::Image()>& render);

    /** How many times the image was rendered. */
    int renderCount() const noexcept { return renders; }

private:
    std::optional<Key> lastKey;
    juce::Image image;
    int renders = 0;
};

/** The shadow image of a rounded box: an image (w + 2 m) x (h + 2 m) holding the box at (m, m), shadowed. */
juce::Image renderBoxShadow (int w, int h, int margin, float corner, juce::Colour colour, int radius, juce::Point<int> offset);

} // namespace belvarion::mainpaint
