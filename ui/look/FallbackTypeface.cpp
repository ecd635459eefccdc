/*
 * Answers as one typeface while taking each character from the first source that can draw it: the
 * primary face, the fallback face, or a shape composed from the primary's own glyphs. The choice
 * is made by comparing outlines with each face's missing-glyph box and is remembered per
 * character. Measuring, outlines and edge tables all go through that same choice, so a character
 * is spaced and drawn by one source. This relies on glyph numbers being character codes, since a
 * glyph number is all the drawing calls receive.
 */
#include "ui/look/FallbackTypeface.h"

#include "ui/look/ComposedGlyphs.h"

namespace
{
    // A face that returns no glyph for the character yields an empty path, which `isBox` counts as
    // missing.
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

    // Characters without ink: their empty outline is no missing glyph.
    bool hasNoInk (juce::juce_wchar c)
    {
        return c < 0x20 || c == 0x7f || juce::CharacterFunctions::isWhitespace (c) || c == 0xa0 || c == 0xad
               || (c >= 0x2000 && c <= 0x200f) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f
               || c == 0x2060 || c == 0xfeff;
    }
}

// The base class is initialised first, so it reads name and style before the pointer is moved into
// its member. The primary face must not be null; the fallback may be.
FallbackTypeface::FallbackTypeface (juce::Typeface::Ptr primaryFace, juce::Typeface::Ptr fallbackFace)
    : juce::Typeface (primaryFace->getName(), primaryFace->getStyle()),
      primary (std::move (primaryFace)),
      fallback (std::move (fallbackFace))
{
    // A private-use character no interface text contains: what each face draws for it is its box.
    missingGlyph = outlineOfCharacter (*primary, (juce::juce_wchar) 0xe0ff);
    if (fallback != nullptr)
        fallbackMissingGlyph = outlineOfCharacter (*fallback, (juce::juce_wchar) 0xe0ff);
}

// An empty outline also counts as missing, so callers have to sort out characters without ink
// beforehand, or a plain space would be looked for elsewhere.
bool FallbackTypeface::isBox (const juce::Path& outline, bool ofFallback) const
{
    return outline.isEmpty() || outline == (ofFallback ? fallbackMissingGlyph : missingGlyph);
}

FallbackTypeface::Source FallbackTypeface::sourceOf (juce::juce_wchar c)
{
    // Characters outside the checked range go to the primary face without a look at their
    // outlines, and the test also keeps the index below within the table.
    if (c < firstChecked || c > lastChecked || hasNoInk (c))
        return own;

    // Relaxed order is enough because the stored value stands alone and guards no other data. Two
    // threads may both find it unset; they then work out the same answer and store it twice.
    auto& answer = answers[(size_t) (c - firstChecked)];
    auto known = (Source) answer.load (std::memory_order_relaxed);

    if (known == notAsked)
    {
        // The order sets the preference: a real glyph from either face comes before a composed
        // one. A character that fails all three is recorded as `box`, so the outlines are not
        // compared again.
        if (! isBox (outlineOfCharacter (*primary, c)))
            known = own;
        else if (fallback != nullptr && ! isBox (outlineOfCharacter (*fallback, c), true))
            known = fromFallback;
        else if (ComposedGlyphs::composes (c))
            known = composed;
        else
            known = box;

        answer.store (known, std::memory_order_relaxed);
    }

    return known;
}

bool FallbackTypeface::takesFromFallback (juce::juce_wchar c)
{
    return sourceOf (c) == fromFallback;
}

bool FallbackTypeface::draws (juce::juce_wchar c)
{
    if (hasNoInk (c))
        return true;

    if (c >= firstChecked && c <= lastChecked)
        return sourceOf (c) != box;

    // Outside the checked range `sourceOf` would say `own` without looking, so the primary's
    // outline is tested here, anew on each call.
    return ! isBox (outlineOfCharacter (*primary, c));
}

bool FallbackTypeface::anyNotOwn (const juce::String& text)
{
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        const auto source = sourceOf (t.getAndAdvance());
        // `box` does not count: such a character stays with the primary face, which draws its
        // missing-glyph box.
        if (source == fromFallback || source == composed)
            return true;
    }
    return false;
}

// Line metrics come from the primary face alone, so a borrowed character does not change the
// height of a line.
float FallbackTypeface::getAscent() const { return primary->getAscent(); }
float FallbackTypeface::getDescent() const { return primary->getDescent(); }
float FallbackTypeface::getHeightToPointsFactor() const { return primary->getHeightToPointsFactor(); }
bool FallbackTypeface::isHinted() const { return primary->isHinted(); }

float FallbackTypeface::getStringWidth (const juce::String& text)
{
    if (! anyNotOwn (text))
        return primary->getStringWidth (text);

    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    getGlyphPositions (text, glyphs, offsets);
    // The last offset is the end of the text, hence its width.
    return offsets.isEmpty() ? 0.0f : offsets.getLast();
}

void FallbackTypeface::getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets)
{
    if (! anyNotOwn (text))
    {
        primary->getGlyphPositions (text, glyphs, xOffsets);
        return;
    }

    // Runs of characters that one face draws, each laid out by that face and placed after the previous run; a
    // composed character is a run of its own.
    xOffsets.add (0.0f);
    float x = 0.0f;
    auto t = text.getCharPointer();

    while (! t.isEmpty())
    {
        // Only looked at here, not consumed, because the character belongs to the run that starts
        // with it.
        const auto source = sourceOf (*t);

        if (source == composed)
        {
            const auto c = t.getAndAdvance();
            juce::Path outline;
            float advance = 0.0f;
            ComposedGlyphs::compose (c, *primary, outline, advance);
            // The character code serves as the glyph number, which lets `getOutlineForGlyph` find
            // the composed shape again.
            glyphs.add ((int) c);
            x += advance;
            xOffsets.add (x);
            continue;
        }

        const bool fromSecond = source == fromFallback;
        auto runStart = t;
        int count = 0;

        while (! t.isEmpty())
        {
            // `own` and `box` characters share a run, as the primary draws both. The first
            // character always passes this test, so a run is never empty and the outer loop moves
            // on.
            const auto next = sourceOf (*t);
            if (next == composed || (next == fromFallback) != fromSecond)
                break;
            t.getAndAdvance();
            ++count;
        }

        const juce::String run (runStart, (size_t) count);
        juce::Array<int> runGlyphs;
        juce::Array<float> runOffsets;
        (fromSecond ? fallback : primary)->getGlyphPositions (run, runGlyphs, runOffsets);

        // The run's first offset is its own zero, already present as the end of the previous run,
        // so copying starts at the second. A run placed at 1.2 with offsets 0, 0.5, 1.1 adds 1.7
        // and 2.3, and the next run starts at 2.3.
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
    const auto c = (juce::juce_wchar) glyphNumber;

    switch (sourceOf (c))
    {
        case fromFallback:
            return fallback->getOutlineForGlyph (glyphNumber, path);
        case composed:
        {
            float advance = 0.0f;
            return ComposedGlyphs::compose (c, *primary, path, advance);
        }
        default:
            return primary->getOutlineForGlyph (glyphNumber, path);
    }
}

// Chooses the source exactly as `getOutlineForGlyph` does; if the two differed, a character could
// look different depending on which way it is rendered.
juce::EdgeTable* FallbackTypeface::getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight)
{
    switch (sourceOf ((juce::juce_wchar) glyphNumber))
    {
        case fromFallback:
            return fallback->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
        case composed:
            // The framework's own rendering of an outline, which asks this typeface for the composed one.
            return juce::Typeface::getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
        default:
            return primary->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
    }
}
