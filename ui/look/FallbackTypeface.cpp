#include "ui/look/FallbackTypeface.h"

namespace
{
    juce::Path outlineOfCharacter (juce::Typeface& face, juce::juce_wchar c)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

        juce::Path path;
        if (! glyphs.isEmpty())
            face.getOutlineForGlyph (glyphs.getFirst(), path);
        return path;
    }
}

FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primaryFace, juce::Typeface::Ptr fallbackFace)
    : juce::Typeface (primaryFace->getName(), primaryFace->getStyle()),
      primary (std::move (primaryFace)),
      fallback (std::move (fallbackFace))
{
    // A private-use character no interface text contains: what the primary draws for it is its box.
    missingGlyph = outlineOfCharacter (*primary, (juce::juce_wchar) 0xe0ff);
}

bool FallbackTypeface::takesFromFallback (juce::juce_wchar c)
{
    if (fallback == nullptr || c < firstChecked || c > lastChecked)
        return false;

    auto& answer = answers[(size_t) (c - firstChecked)];
    auto known = answer.load (std::memory_order_relaxed);

    if (known == 0)
    {
        const auto own = outlineOfCharacter (*primary, c);
        const bool missing = own.isEmpty() || own == missingGlyph;
        known = missing && ! outlineOfCharacter (*fallback, c).isEmpty() ? 2 : 1;
        answer.store (known, std::memory_order_relaxed);
    }

    return known == 2;
}

bool FallbackTypeface::anyFromFallback (const juce::String& text)
{
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        if (takesFromFallback (t.getAndAdvance()))
            return true;
    return false;
}

float FallbackTypeface::getAscent() const { return primary->getAscent(); }
float FallbackTypeface::getDescent() const { return primary->getDescent(); }
float FallbackTypeface::getHeightToPointsFactor() const { return primary->getHeightToPointsFactor(); }
bool FallbackTypeface::isHinted() const { return primary->isHinted(); }

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    if (! anyFromFallback (text))
        return primary->getStringWidth (text);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    if (! anyFromFallback (text))
    {
        primary->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // Runs of characters that one face draws, each laid out by that face and placed after the previous run.
    xOffsets.add (0.0f);
    float x = 0.0f;
    auto t = text.getCharPointer();

    while (! t.isEmpty())
    {
        const bool fromFallback = takesFromFallback (*t);
        auto runStart = t;
        int count = 0;

        while (! t.isEmpty() && takesFromFallback (*t) == fromFallback)
        {
            t.getAndAdvance();
            ++count;
        }

        const juce::String run (runStart, (size_t) count);
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        (fromFallback ? fallback : primary)->getGlyphPositions (run, runGlyphs, runOffsets);

        for (int i = 0; i < runGlyphs.size(); ++i)
        {
            glyphs.add (runGlyphs.getUnchecked (i));
            xOffsets.add (x + runOffsets[i + 1]);
        }

        x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
    }
}

bool FallbackTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    // The embedded faces number their glyphs by character, so a glyph number is the character it draws.
    if (takesFromFallback ((juce::juce_wchar) glyphNumber))
        return fallback->getOutlineForGlyph (glyphNumber, path);
    return primary->getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    if (takesFromFallback ((juce::juce_wchar) glyphNumber))
        return fallback->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
    return primary->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}
