#pragma once

#include <juce_core/juce_core.h>

/** The value rules every distribution document, journal and marker is read with, and the small file and JSON helpers
    they share. All pure or file-system only; any thread. */
namespace BelvarionServices
{

/** A JSON number (integer or floating) that is finite, not negative, not above `maximum` and whole: 2.0 gives 2;
    2.5, -1, infinity and texts give false. */
bool readBoundedInteger (const juce::var& value, juce::int64 maximum, juce::int64& out);

/** 1 to 48 characters, each an ASCII letter, digit, ".", "_", "+" or "-". */
bool isSafeUpdateVersionName (const juce::String& text);

/** At most 640 characters, one line with no control, zero-width or bidirectional-override character. */
bool isSafeUpdateMessage (const juce::String& text);

/** The base URL + "/app/android/Belvarion-" + a safe version name + "-signed.apk", at most 320 characters, no "?",
    "#", CR or LF. */
bool isSafeWebsiteUpdateUrl (const juce::String& text);

/** `isSafeWebsiteUpdateUrl`, or exactly the built-in store page link. */
bool isSafeAndroidUpdateUrl (const juce::String& text);

/** Non-empty, at most 64 characters, each a letter or digit (wide-character classification), "_" or "-". */
bool isSafeIdentifier (const juce::String& text);

/** Begins with "https://" in any letter case and is a well-formed URL. */
bool isHttpsUrl (const juce::String& text);

/** Exactly 64 characters of 0-9 a-f (lower case only). */
bool isLowerHexDigest (const juce::String& text);
/** Exactly 64 characters of 0-9 a-f A-F. */
bool isHexDigest (const juce::String& text);

/** Adds a non-negative count to a running total unless that would pass `limit` (or overflow); false then, and
    the total is left as it was. */
bool addWithin (juce::int64& total, juce::int64 add, juce::int64 limit);

/** Disk room counted for every archive entry beyond its bytes (its directory record and the file system's block). */
inline constexpr juce::int64 entryDiskReserve = 4096;

/** Lower-case hexadecimal SHA-256 of some bytes. */
juce::String sha256Hex (const void* data, size_t size);
juce::String sha256HexOfUtf8 (const juce::String& text);

/** Number of UTF-8 bytes of a text. */
size_t utf8Size (const juce::String& text);

/** A JSON member as trimmed text ("" when absent). */
juce::String memberText (const juce::var& object, const char* name);

/** True when the member is present and neither void nor undefined. */
bool hasMember (const juce::var& object, const char* name);

/** True for a JSON object only (the framework's own test also says yes for arrays). */
bool isJsonObject (const juce::var& value);

/** Number of members of a JSON object (0 for anything else). */
int memberCount (const juce::var& object);

/** Parses outside JSON text safely: before the framework's parser sees it, the text is checked for nesting deeper
    than 64 levels (which would exhaust the stack), integer literals too long for 64 bits (which the parser would
    wrap) and objects that repeat a key (which the parser would merge, hiding the true member count). Any of those,
    or a syntax error, fails with "JSON invalido: " + a description. */
juce::Result parseJsonStrict (const juce::String& text, juce::var& out);

/** A JSON string literal of a text (quotes included), escaping what JSON requires. */
juce::String jsonQuote (const juce::String& text);

/** Reads a whole file of at most `maxBytes` (0 bytes allowed when `allowEmpty`); false when missing, larger or
    unreadable. The bytes are decoded as UTF-8. */
bool readSmallTextFile (const juce::File& file, juce::int64 maxBytes, juce::String& out, bool allowEmpty = false);

/** Replaces a file's content as a whole: written to a temporary sibling, flushed, then moved over the target, so a
    crash leaves the old or the new content. UTF-8 without byte-order mark. */
bool replaceFileWithText (const juce::File& file, const juce::String& text);

/** The current time in milliseconds since 1970, as decimal text (the ".time" stamps of cache files). */
juce::String currentTimeStampText();

} // namespace BelvarionServices
