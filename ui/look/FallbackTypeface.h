#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>

/** A typeface that draws with its primary face and takes the characters that face lacks (arrows, check marks and
    other symbols of the interface texts) from a second face. Text made only of the primary's characters is laid
    out by the primary exactly as before, kerning included; a text with missing characters is laid out in runs, each
    by the face that has its glyphs.

    The framework's own fallback never reaches such characters here: the embedded faces answer every character with
    their box glyph. A character counts as missing when the primary's outline for it is that box.

    Any thread (text is drawn on the message thread and on the 3-D view's render thread); the per-character answers
    are cached in atomics. */
class FallbackTypeface final : public juce::Typeface
{
public:
    FallbackTypeface (juce::Typeface::Ptr primary, juce::Typeface::Ptr fallback);

    /** Whether the primary face lacks the character (so the fallback draws it). */
    bool takesFromFallback (juce::juce_wchar c);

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

    bool anyFromFallback (const juce::String& text);

    juce::Typeface::Ptr primary, fallback;
    juce::Path missingGlyph;
    /** Per checked character: 0 not asked yet, 1 the primary has it, 2 the fallback draws it. */
    std::array<std::atomic<uint8_t>, (size_t) (lastChecked - firstChecked + 1)> answers {};
};
