/*
 * Draws the instrument's static artwork from cached image tiles, so a repaint mostly copies
 * pixels. drawStaticStrip turns the view's width into a scale, gets a strip from stripFor, has
 * buildTile paint the missing tiles under the clip and blits them. The pixel scale must be set
 * before drawing, since it fixes both the strip's resolution and each tile's width on screen.
 * Strips live in the fixed array held, so a reference from stripFor can find its slot refilled by
 * a later call.
 */
#include "ui/nordpanel/StaticArtworkCache.h"

#include "ui/nordpanel/PanelArtwork.h"

#include <cmath>

namespace belvarion::nord
{

StaticArtworkCache::StaticArtworkCache()
    : StaticArtworkCache ([] (juce::Graphics& g, bool panelOnly) { faithful::paintStaticInstrument (g, panelOnly); },
                          [] { return juce::Time::getMillisecondCounter(); })
{
}

StaticArtworkCache::StaticArtworkCache (Painter p, Clock c) : painter (std::move (p)), clock (std::move (c)) {}

StaticArtworkCache::StaticStrip& StaticArtworkCache::stripFor (float scale, float y0, float y1, bool panelOnly, float yStretch)
{
    const juce::uint32 now = clock();
    StaticStrip* victim = &held[0];

    for (auto& s : held)
    {
        const bool hasTiles = ! s.tiles.empty();

        // The tolerances absorb float noise: a scale difference of 0.0001 over 2130 units is about
        // 0.2 pixels.
        if (hasTiles && s.panelOnly == panelOnly && std::abs (scale - s.scale) < 0.0001f && std::abs (y0 - s.y0) < 0.01f
            && std::abs (y1 - s.y1) < 0.01f && std::abs (yStretch - s.yStretch) < 0.0001f)
        {
            s.lastUsed = now;
            return s;
        }

        if (! hasTiles)
            victim = &s;
        else if (! victim->tiles.empty() && s.lastUsed < victim->lastUsed)
            victim = &s;
    }

    auto& s = *victim;
    s.scale = scale;
    s.y0 = y0;
    s.y1 = y1;
    s.panelOnly = panelOnly;
    s.yStretch = yStretch;
    // Halves round to even, as the framework's rounding does.
    s.widthPx = juce::jmax (1, (int) std::nearbyint (instrumentWidth * scale));
    s.heightPx = juce::jmax (1, (int) std::ceil ((y1 - y0) * scale * yStretch));
    // Clearing before the resize makes each entry a null image. A resize alone would keep old
    // tiles, and drawStaticStrip would take them as built.
    s.tiles.clear();
    s.tiles.resize ((size_t) ((s.widthPx + tileWidth - 1) / tileWidth));
    s.lastUsed = now;
    return s;
}

void StaticArtworkCache::buildTile (StaticStrip& strip, int index)
{
    const int width = juce::jlimit (1, tileWidth, strip.widthPx - tileWidth * index);
    juce::Image tile (juce::Image::ARGB, width, strip.heightPx, true);

    {
        juce::Graphics g (tile);
        // Photo space moves to the band's corner, scales to pixels, then shifts left by whole
        // tiles: at scale 1, photo x 1045 lands at 0 in tile 1.
        g.addTransform (juce::AffineTransform::translation (-instrumentLeft, -strip.y0)
                            .scaled (strip.scale, strip.scale * strip.yStretch)
                            .translated ((float) (-tileWidth * index), 0.0f));
        painter (g, strip.panelOnly);
    }

    strip.tiles[(size_t) index] = tile;
}

void StaticArtworkCache::drawStaticStrip (juce::Graphics& g, const juce::Rectangle<float>& view, float y0, float y1,
                                          bool panelOnly, float yStretch)
{
    const float k = view.getWidth() / instrumentWidth;
    auto& strip = stripFor (pixelScale * k, y0, y1, panelOnly, yStretch);

    const auto clip = g.getClipBounds().toFloat();
    const float top = (y0 - instrumentTop) * k + view.getY();
    const float tw = (float) tileWidth / pixelScale;

    // The 0.01 keeps a clip that ends on a tile border out of the next tile: with tiles 512 wide,
    // a right edge of 512 gives tile 0.
    const int first = juce::jmax (0, (int) std::floor ((clip.getX() - view.getX()) / tw));
    const int last = juce::jmin ((int) strip.tiles.size() - 1,
                                 (int) std::floor ((clip.getRight() - 0.01f - view.getX()) / tw));

    if (last < first)
        return;

    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);

    for (int i = first; i <= last; ++i)
    {
        if (! strip.tiles[(size_t) i].isValid())
            buildTile (strip, i);

        g.drawImageTransformed (strip.tiles[(size_t) i],
                                juce::AffineTransform::scale (1.0f / pixelScale).translated (view.getX() + (float) i * tw, top));
    }
}

void StaticArtworkCache::releaseIdleStrips()
{
    const juce::uint32 now = clock();

    // Unsigned subtraction survives the counter's wrap: last use at 4294967290 and now at 10 gives
    // 16 ms.
    for (auto& s : held)
        if (! s.tiles.empty() && now - s.lastUsed > idleReleaseMs)
            s.tiles.clear();
}

} // namespace belvarion::nord
