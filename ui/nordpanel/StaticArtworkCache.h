#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

namespace belvarion::nord
{

/** The drawn instrument's static artwork, rendered once per horizontal band and screen scale into images at device
    resolution, cut into tiles at most 1024 pixels wide. Up to four bands are kept; a paint blits only the tiles that
    meet its clip and builds a tile the first time it is needed. Vector-painting the whole instrument costs far too much
    to repeat on every repaint, while the canvas repaints up to 60 times a second.

    A band covers the whole instrument width, photo x 21 to 2151 (2130 units). Nothing invalidates a band except new
    parameters (window size, pixel scale, one or two rows) or 15 s without use: the artwork never changes while the
    program runs. Message thread only. */
class StaticArtworkCache
{
public:
    /** One cached band. */
    struct StaticStrip
    {
        float scale = 0.0f;    // device pixels per photo unit horizontally
        float y0 = 0.0f, y1 = 0.0f;
        float yStretch = 1.0f; // vertical stretch relative to the horizontal scale
        bool panelOnly = false;
        int widthPx = 0, heightPx = 0;
        std::vector<juce::Image> tiles; // invalid until built
        juce::uint32 lastUsed = 0;
    };

    static constexpr int numStrips = 4;
    static constexpr int tileWidth = 1024;
    static constexpr float instrumentLeft = 21.0f, instrumentTop = 97.0f, instrumentWidth = 2130.0f;
    static constexpr juce::uint32 idleReleaseMs = 15000;

    /** Paints the static artwork of a band in photo space (the real one is faithful::paintStaticInstrument). */
    using Painter = std::function<void (juce::Graphics&, bool panelOnly)>;
    using Clock = std::function<juce::uint32()>;

    StaticArtworkCache();
    /** For tests and benchmarks: another painter or clock. */
    StaticArtworkCache (Painter, Clock);

    /** The strip for these parameters, marked used now; a matching strip is reused, else the last empty strip or the
        least recently used one is refilled with unbuilt tiles. */
    StaticStrip& stripFor (float scale, float y0, float y1, bool panelOnly, float yStretch);

    /** Renders tile `index` of a strip. */
    void buildTile (StaticStrip&, int index);

    /** Draws a band into the view rectangle in which the instrument is shown (its width stands for the 2130 photo
        units), building and blitting only the tiles that meet the clip. */
    void drawStaticStrip (juce::Graphics&, const juce::Rectangle<float>& view, float y0, float y1, bool panelOnly,
                          float yStretch);

    /** Empties every strip not used for more than 15 s. */
    void releaseIdleStrips();

    /** Device pixels per logical pixel: the larger of the context's physical pixel scale factor and 1. Each paint sets
        it before drawing. */
    void setPixelScale (float scale) { pixelScale = juce::jmax (1.0f, scale); }
    void setPixelScaleFrom (juce::Graphics& g) { setPixelScale (g.getInternalContext().getPhysicalPixelScaleFactor()); }
    float getPixelScale() const { return pixelScale; }

    const std::array<StaticStrip, numStrips>& strips() const { return held; }

private:
    Painter painter;
    Clock clock;
    std::array<StaticStrip, numStrips> held;
    float pixelScale = 1.0f;
};

} // namespace belvarion::nord
