#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <mutex>

/** A typeface that answers every glyph question of another face under a lock, so that a face which is not safe to
    use from two threads at once can be shared by every thread that draws text.

    The framework's faces made from font data load a glyph the first time it is asked for: the load grows the
    face's glyph table, appends to the glyph's kerning list and goes through the one glyph slot of the font
    library's face. Two threads laying out or rasterising text in one face at once can therefore read a table that
    is being moved, or store each other's glyph shapes. Faces that call into each other (a face takes the
    characters it lacks from another) share one lock; it is recursive because a face that misses a glyph asks the
    framework's fallback face, which may be one of the same family, from inside the call.

    The lock is held for one call (one text's glyph positions, one glyph's outline or edge table), never for a whole
    frame of texts: a thread that draws many texts lets the others in between them. The metrics the face fixed when
    it was made are read without it. Any thread. */
class SerialisedTypeface final : public juce::Typeface
{
public:
    using Lock = std::recursive_mutex;

    SerialisedTypeface (juce::Typeface::Ptr face, std::shared_ptr<Lock> lock);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    bool isHinted() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;

private:
    const juce::Typeface::Ptr face;
    const std::shared_ptr<Lock> lock;
};
