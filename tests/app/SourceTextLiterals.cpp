/*
 * Scans C++ source text and returns its string literals, decoded, each with the line where it
 * opens. One Reader walks the text as UTF-8 bytes and carries the position and line count
 * together, so movement goes through advance(). The main loop skips comments, #include lines and
 * character literals first, because a quote inside them opens no string. At a real quote it
 * decodes that literal and the adjacent ones joined to it into one byte buffer, and checks that
 * buffer as UTF-8 only at the end.
 */
#include "tests/app/SourceTextLiterals.h"

namespace belvarion::test
{
namespace
{
    bool isHex (char c) { return juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) c) >= 0; }
    // The cast matters: a negative char, as in bytes of non-ASCII text, is undefined behaviour for
    // std::isalnum.
    bool isIdentifierChar (char c) { return std::isalnum ((unsigned char) c) != 0 || c == '_'; }

    // Encodes one code point as UTF-8, so U+00E9 adds the two bytes C3 A9. The eight-byte buffer
    // leaves room beyond the four bytes a code point can take.
    void appendUtf8 (std::string& out, juce::juce_wchar c)
    {
        char buffer[8] = {};
        const auto n = juce::CharPointer_UTF8 (buffer).getBytesRequiredFor (c);
        juce::CharPointer_UTF8 (buffer).write (c);
        out.append (buffer, n);
    }

    /** Reads source text from one position on, keeping count of lines. */
    struct Reader
    {
        // A reference, not a copy: the string must outlive the reader.
        const std::string& s;
        size_t i = 0;
        int line = 1;

        bool atEnd() const { return i >= s.size(); }
        // Past the end this gives '\0', so lookahead needs no bounds check. A NUL in the text
        // looks the same, which is why the scanning loops also test atEnd().
        char peek (size_t ahead = 0) const { return i + ahead < s.size() ? s[i + ahead] : '\0'; }

        // Stops at the end of the text, so callers may ask for more than is left, as they do after
        // an unterminated comment or literal. Each newline passed is counted, including those
        // inside literals and block comments.
        void advance (size_t n = 1)
        {
            for (size_t k = 0; k < n && i < s.size(); ++k)
                if (s[i++] == '\n')
                    ++line;
        }

        // Stops on the newline without consuming it, so the main loop still sees the line end.
        // Also used to drop an #include line.
        void skipLineComment()
        {
            while (! atEnd() && peek() != '\n')
                advance();
        }

        void skipBlockComment()
        {
            advance (2);
            while (! atEnd() && ! (peek() == '*' && peek (1) == '/'))
                advance();
            advance (2);
        }

        // Whitespace and comments between two literals that the compiler joins.
        void skipGap()
        {
            for (;;)
            {
                if (std::isspace ((unsigned char) peek()) != 0)
                    advance();
                else if (peek() == '/' && peek (1) == '/')
                    skipLineComment();
                else if (peek() == '/' && peek (1) == '*')
                    skipBlockComment();
                else
                    return;
            }
        }

        // A character literal: skipped whole, escapes included.
        void skipCharacterLiteral()
        {
            advance();
            // An unclosed literal ends at the newline instead of running on through the text. A
            // backslash takes the next character with it, so the quote in '\'' doesn't end the
            // literal.
            while (! atEnd() && peek() != '\'' && peek() != '\n')
                advance (peek() == '\\' ? 2 : 1);
            advance();
        }

        // The body of an ordinary literal, the opening quote under the reader, its bytes appended; false with the
        // reason when an escape is one the compiler would cut.
        bool readQuoted (std::string& bytes, juce::String& broken)
        {
            advance();
            while (! atEnd() && peek() != '"')
            {
                const char c = peek();

                if (c != '\\')
                {
                    bytes.push_back (c);
                    advance();
                    continue;
                }

                const char e = peek (1);
                advance (2);

                switch (e)
                {
                    case 'n': bytes.push_back ('\n'); break;
                    case 't': bytes.push_back ('\t'); break;
                    case 'r': bytes.push_back ('\r'); break;
                    case 'a': bytes.push_back ('\a'); break;
                    case 'b': bytes.push_back ('\b'); break;
                    case 'f': bytes.push_back ('\f'); break;
                    case 'v': bytes.push_back ('\v'); break;
                    case '\n': break; // a line continuation
                    case 'x':
                    {
                        // The compiler reads every hex digit that follows into one escape.
                        std::string digits;
                        while (isHex (peek()))
                        {
                            digits.push_back (peek());
                            advance();
                        }
                        if (digits.empty() || digits.size() > 2)
                        {
                            // Records the reason and keeps reading, so the reader still ends after
                            // the closing quote. For example, "\xe9e" collects the three digits
                            // e9e and is broken, while "\xe9t" stops at t and gives the byte E9.
                            broken = "the hex escape \\x" + juce::String (digits) + " runs past two digits";
                            bytes.push_back ('?');
                        }
                        else
                        {
                            bytes.push_back ((char) std::stoi (digits, nullptr, 16));
                        }
                        break;
                    }
                    case 'u':
                    case 'U':
                    {
                        const size_t n = e == 'u' ? 4 : 8;
                        std::string digits;
                        for (size_t k = 0; k < n && isHex (peek()); ++k)
                        {
                            digits.push_back (peek());
                            advance();
                        }
                        appendUtf8 (bytes, (juce::juce_wchar) std::stoul (digits.empty() ? "3f" : digits, nullptr, 16));
                        break;
                    }
                    default:
                        if (e >= '0' && e <= '7')
                        {
                            // At most three octal digits in all: \101 goes 1, 8, 65 and gives 'A'.
                            // A lone \0 gives a zero byte.
                            int value = e - '0';
                            for (int k = 0; k < 2 && peek() >= '0' && peek() <= '7'; ++k)
                            {
                                value = value * 8 + (peek() - '0');
                                advance();
                            }
                            bytes.push_back ((char) value);
                        }
                        else
                        {
                            bytes.push_back (e); // \" \' \\ \?
                        }
                        break;
                }
            }
            advance();
            return broken.isEmpty();
        }

        // A raw literal, the opening quote under the reader (after R): its characters as written.
        void readRaw (std::string& bytes)
        {
            advance();
            std::string delimiter;
            while (! atEnd() && peek() != '(')
            {
                delimiter.push_back (peek());
                advance();
            }
            advance();
            // Only this exact sequence closes the literal: after R"x( it is )x", so a plain )"
            // inside stays text. Without a match, the rest of the source is taken.
            const auto end = ")" + delimiter + "\"";
            const auto close = s.find (end, i);
            const auto stop = close == std::string::npos ? s.size() : close;
            bytes.append (s, i, stop - i);
            // Moves by advance() rather than setting i, so that newlines in the raw text are
            // counted.
            advance (stop - i + end.size());
        }

        // The literal prefix before a quote at the reader: "" when none, "R", "u8", "LR" and so on.
        std::string prefixBeforeQuote() const
        {
            // Looks backwards because the reader has already passed the prefix by the time it
            // stands on the quote. The whole word must match, so a longer identifier that merely
            // ends in R doesn't make the literal raw.
            size_t start = i;
            while (start > 0 && isIdentifierChar (s[start - 1]))
                --start;
            const auto word = s.substr (start, i - start);
            static const char* const prefixes[] = { "R", "u8", "u", "U", "L", "u8R", "uR", "UR", "LR" };
            for (auto* p : prefixes)
                if (word == p)
                    return word;
            return {};
        }

        // Whether a literal (optionally prefixed) starts at the reader.
        bool literalStartsHere() const
        {
            size_t k = i;
            // Three characters is the longest prefix, u8R. A longer word leaves k on a character
            // that isn't a quote, and the answer is false.
            while (k < s.size() && isIdentifierChar (s[k]) && k - i < 3)
                ++k;
            if (k >= s.size() || s[k] != '"')
                return false;
            const auto word = s.substr (i, k - i);
            return word.empty() || word == "R" || word == "u8" || word == "u" || word == "U" || word == "L" || word == "u8R"
                   || word == "uR" || word == "UR" || word == "LR";
        }
    };
}

std::vector<SourceLiteral> readStringLiterals (const juce::String& source)
{
    const std::string s = source.toStdString();
    std::vector<SourceLiteral> literals;
    Reader r { s };
    // True while only whitespace has been seen on the current line; a # opens a directive only
    // then.
    bool lineStart = true;

    while (! r.atEnd())
    {
        const char c = r.peek();

        if (c == '\n')
        {
            lineStart = true;
            r.advance();
            continue;
        }

        if (lineStart && c == '#')
        {
            // A directive: #include names a file, other directives are read like code.
            size_t k = r.i + 1;
            while (k < s.size() && (s[k] == ' ' || s[k] == '\t'))
                ++k;
            if (s.compare (k, 7, "include") == 0)
            {
                r.skipLineComment();
                continue;
            }
        }

        // Leading blanks keep lineStart set, so an indented #include is still recognised.
        if (std::isspace ((unsigned char) c) == 0)
            lineStart = false;

        if (c == '/' && r.peek (1) == '/')
        {
            r.skipLineComment();
            continue;
        }

        if (c == '/' && r.peek (1) == '*')
        {
            r.skipBlockComment();
            continue;
        }

        if (c == '\'')
        {
            // After a number a quote separates digits ("1'000", "0x7f'ff"); after L, u, U or u8 it opens a character
            // literal, as it does anywhere else.
            size_t start = r.i;
            while (start > 0 && isIdentifierChar (s[start - 1]))
                --start;
            const auto word = s.substr (start, r.i - start);
            const bool characterPrefix = word == "L" || word == "u" || word == "U" || word == "u8";
            // In 1'000 the word before the quote is "1", so only the quote is stepped over.
            // Skipping a character literal there would swallow the code after it, up to the next
            // quote or the line end.
            if (! word.empty() && ! characterPrefix)
                r.advance();
            else
                r.skipCharacterLiteral();
            continue;
        }

        if (c != '"')
        {
            r.advance();
            continue;
        }

        SourceLiteral literal;
        // Taken before reading, so a literal joined over several lines reports the line of its
        // first quote.
        literal.line = r.line;
        std::string bytes;

        for (;;)
        {
            const auto prefix = r.prefixBeforeQuote();

            // Every raw prefix ends in R. The others don't change the decoding: the bytes are
            // gathered as UTF-8 whatever the prefix.
            if (! prefix.empty() && prefix.back() == 'R')
                r.readRaw (bytes);
            else
                r.readQuoted (bytes, literal.broken);

            const auto afterLiteral = r.i;
            const auto afterLine = r.line;
            r.skipGap();

            if (r.literalStartsHere())
            {
                // Steps over the prefix to the quote, where prefixBeforeQuote() finds it again for
                // the next piece.
                while (r.peek() != '"')
                    r.advance();
                continue;
            }

            // No literal follows, so the gap is handed back to the main loop, which must see its
            // newlines to recognise an #include on the next line. Position and line go back
            // together, or the newlines in the gap would be counted twice.
            r.i = afterLiteral;
            r.line = afterLine;
            break;
        }

        if (literal.broken.isEmpty())
        {
            // Checked after joining, since a character may be split between pieces: "\xc3" "\xa9"
            // is valid as a whole, though neither half is.
            if (juce::CharPointer_UTF8::isValidString (bytes.data(), (int) bytes.size()))
                literal.text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
            else
                literal.broken = "its bytes are no UTF-8 text";
        }

        // Broken literals are returned too, with the reason in broken and no decoded text
        // assigned.
        literals.push_back (literal);
    }

    return literals;
}
}
