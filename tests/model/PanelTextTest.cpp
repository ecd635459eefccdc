// The lenient UTF-8 reader of panel legends: valid text passes unchanged, each malformed sequence becomes one U+FFFD
// and reading resumes at the next byte.

#include "model/PanelText.h"

#include <gtest/gtest.h>

namespace fa = belvarion::nord::faithful;

TEST (PanelText, MalformedSequencesBecomeReplacementCharacters)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        std::u32string expected;
    };

    // Each rejected byte counts by itself: e2 85 before X gives two replacements and then X, and
    // the surrogate ed a0 80 gives three. The literal after \x80 is split because B is a hex digit
    // and would join the escape.
    const Case cases[] = {
        { "plain", "SYNTH A", U"SYNTH A" },
        { "two-byte", "bot\xc3\xa3o", U"bot\u00e3o" },
        { "three-byte", "5\xe2\x85\x93'", U"5\u2153'" },
        { "four-byte", "\xf0\x9f\x8e\xb9", U"\U0001F3B9" },
        { "lone continuation", "A\x80" "B", U"A\uFFFDB" },
        { "truncated at the end", "A\xc3", U"A\uFFFD" },
        { "truncated before ASCII", "\xe2\x85" "X", U"\uFFFD\uFFFDX" },
        { "overlong", "\xc0\xaf", U"\uFFFD\uFFFD" },
        { "surrogate", "\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD" },
        { "above U+10FFFF", "\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD" },
        { "control bytes stay", std::string ("\x03 BANK \x04"), U"\x03 BANK \x04" },
        { "empty", "", U"" },
    };

    for (const auto& c : cases)
    {
        const auto text = fa::textFromUtf8 (c.bytes.data(), (int) c.bytes.size());
        std::u32string got;
        // Reading character by character compares code points, so a four-byte sequence counts as
        // one element whatever the string stores inside.
        for (auto p = text.getCharPointer(); ! p.isEmpty();)
            got.push_back ((char32_t) p.getAndAdvance());
        EXPECT_EQ (got, c.expected) << c.what;
    }

    // A null pointer is a legal argument and reads as empty text.
    EXPECT_TRUE (fa::textFromUtf8 (nullptr).isEmpty());
    EXPECT_EQ (fa::textFromUtf8 ("MOD 1"), juce::String ("MOD 1"));
}
