/*
 * Passes every typeface query on to the wrapped face. The four calls that measure, place or shape
 * glyphs first take the shared lock and hold it until the wrapped face has answered, while the
 * fixed metrics go straight through.
 */
#include "ui/look/SerialisedTypeface.h"

// Both pointers must be non-null, since they are dereferenced without a test. The base class is
// initialised before the members, so the name and style are read from wrapped before face takes it
// over.
SerialisedTypeface::SerialisedTypeface (juce::Typeface::Ptr wrapped, std::shared_ptr<Lock> sharedLock)
    : juce::Typeface (wrapped->getName(), wrapped->getStyle()),
      face (std::move (wrapped)),
      lock (std::move (sharedLock))
{
}

float SerialisedTypeface::getAscent() const { return face->getAscent(); }
float SerialisedTypeface::getDescent() const { return face->getDescent(); }
float SerialisedTypeface::getHeightToPointsFactor() const { return face->getHeightToPointsFactor(); }
bool SerialisedTypeface::isHinted() const { return face->isHinted(); }

float SerialisedTypeface::getStringWidth (const juce::String& text)
{
    std::lock_guard<Lock> guard (*lock);
    return face->getStringWidth (text);
}

void SerialisedTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    std::lock_guard<Lock> guard (*lock);
    face->getGlyphPositions (text, glyphs, xOffsets);
}

bool SerialisedTypeface::getOutlineForGlyph (int glyphNumber, juce::Path& path)
{
    std::lock_guard<Lock> guard (*lock);
    return face->getOutlineForGlyph (glyphNumber, path);
}

juce::EdgeTable* SerialisedTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                                           float fontHeight)
{
    std::lock_guard<Lock> guard (*lock);
    return face->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
}
