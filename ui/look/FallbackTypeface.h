#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>

/** A typeface that draws with its primary face and takes the characters that face lacks (arrows, check marks and
    other symbols of the interface texts) from a second face. Text made only of the primary's characters is laid
    out by the primary exactly as before, kerning included; a text with missing characters is laid out in runs, each
    by the face that has its glyphs. A character neither face has is composed where ComposedGlyphs can (the drawbar
    footages' fractions from the primary's digits, a few symbols as shapes); only what is left is the primary's box.
    The second face may be absent: then the typeface only adds the composed characters to its primary.

    The framework's own fallback never reaches such characters here: the embedded faces answer every character with
    their box glyph. A character counts as missing when its outline is that box.

    Any thread (text is drawn on the message thread and on the 3-D view's render thread) when the two faces are
    safe on any thread themselves, as the embedded faces wrapped in SerialisedTypeface are; the per-character
    answers are cached in atomics. */
class FallbackTypeface final : public juce::Typeface
{
public:
    FallbackTypeface (juce::Typeface::Ptr primary, juce::Typeface::Ptr fallback);

    /** Whether the primary face lacks the character and the fallback draws it. */
    bool takesFromFallback (juce::juce_wchar c);

    /** Whether the character is drawn with a real glyph: the primary's, the fallback's or a composed one, not the
        box. White space and control characters count as drawn (they have no ink). */
    bool draws (juce::juce_wchar c);

    float getAscent() const override;
    float getDescent() const override;
    float getHeightToPointsFactor() const override;
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override;
    bool isHinted() const override;

private:
    // The characters checked: general punctuation, arrows, mathematical symbols, technical symbols, box drawing,
    // shapes, dingbats and supplemental arrows. Latin text below this range is always the primary's.
    static constexpr juce::juce_wchar firstChecked = 0x2000;
    static constexpr juce::juce_wchar lastChecked = 0x2bff;

    /** Who draws a checked character. */
    enum Source : uint8_t
    {
        notAsked = 0,
        own = 1,
        fromFallback = 2,
        composed = 3,
        box = 4
    };

    Source sourceOf (juce::juce_wchar c);
    bool isBox (const juce::Path& outline, bool ofFallback = false) const;
    bool anyNotOwn (const juce::String& text);

    juce::Typeface::Ptr primary, fallback;
    juce::Path missingGlyph, fallbackMissingGlyph;
    /** Per checked character, a Source. */
    std::array<std::atomic<uint8_t>, (size_t) (lastChecked - firstChecked + 1)> answers {};
};
