/*
 * Walks the bytes once from front to back and appends one character per turn. The lead byte sets
 * the sequence length and the range allowed for the second byte, so malformed forms drop out
 * during the byte checks and need no test on the finished code point.
 */
#include "model/PanelText.h"

#include <cstring>

namespace belvarion::nord::faithful
{

juce::String textFromUtf8 (const char* bytes, int numBytes)
{
    if (bytes == nullptr)
        return {};

    const auto* s = reinterpret_cast<const unsigned char*> (bytes);
    const size_t n = numBytes < 0 ? std::strlen (bytes) : (size_t) numBytes;

    juce::String out;
    out.preallocateBytes (n + 4);

    size_t i = 0;

    while (i < n)
    {
        const unsigned char b0 = s[i];

        if (b0 < 0x80)
        {
            out += (juce::juce_wchar) b0;
            ++i;
            continue;
        }

        int length = 0;
        juce::juce_wchar cp = 0;
        unsigned char lo = 0x80, hi = 0xbf; // the allowed range of the second byte

        if (b0 >= 0xc2 && b0 <= 0xdf) { length = 2; cp = b0 & 0x1f; }
        else if (b0 >= 0xe0 && b0 <= 0xef)
        {
            length = 3;
            cp = b0 & 0x0f;
            if (b0 == 0xe0) lo = 0xa0; // no overlong forms
            if (b0 == 0xed) hi = 0x9f; // no surrogates
        }
        else if (b0 >= 0xf0 && b0 <= 0xf4)
        {
            length = 4;
            cp = b0 & 0x07;
            if (b0 == 0xf0) lo = 0x90;
            if (b0 == 0xf4) hi = 0x8f; // nothing above U+10FFFF
        }

        // Length is still 0 for lead bytes 0x80 to 0xc1 and 0xf5 to 0xff. Testing the remaining
        // length here keeps the loop below from reading past the end.
        bool valid = length > 0 && i + (size_t) length <= n;

        for (int k = 1; valid && k < length; ++k)
        {
            const unsigned char b = s[i + (size_t) k];
            const unsigned char low = k == 1 ? lo : (unsigned char) 0x80;
            const unsigned char high = k == 1 ? hi : (unsigned char) 0xbf;

            // Each further byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            if (b < low || b > high)
                valid = false;
            else
                cp = (cp << 6) | (juce::juce_wchar) (b & 0x3f);
        }

        if (valid)
        {
            out += cp;
            i += (size_t) length;
        }
        else
        {
            out += (juce::juce_wchar) 0xfffd;
            // Skips one byte only, so a cut-off E2 82 gives two replacement characters.
            ++i;
        }
    }

    return out;
}

} // namespace belvarion::nord::faithful
