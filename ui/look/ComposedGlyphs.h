#pragma once

#include <juce_graphics/juce_graphics.h>

/** Glyphs for the few characters of the interface texts that none of the embedded faces has: the vulgar fractions
    of the drawbar footages (⅓ ⅔ ⅗ and the rest of U+2150 to U+215E), composed from the face's own digits, and the
    symbols ◉ ★ ☆ ⚙ ↻, drawn as shapes sized to the face's capitals.

    Outlines are in the typeface's own units (a font height of 1, the baseline at 0, up negative), like every
    glyph outline the framework asks a typeface for. Holes run against the outline's direction, so a composed
    glyph fills the same under either winding rule. Any thread that may use the face. */
namespace ComposedGlyphs
{
    /** Whether the character is one this file composes. */
    bool composes (juce::juce_wchar c);

    /** The outline and advance of a composed character, built with the digits and capitals of the face; false (and
        nothing written) for a character this file does not compose. */
    bool compose (juce::juce_wchar c, juce::Typeface& face, juce::Path& outline, float& advance);
}
