#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <set>
#include <string>

/** File helpers shared by the library's folder searches, catalogue scan and sidecar reader. Any thread. */
namespace VedizurLibraryFiles
{

/** Reads a JSON file of 1 .. `maximumBytes` bytes whose brackets nest at most 64 deep (a hostile file cannot
    exhaust the parser's stack). False for a missing, empty, oversized, too deep or unparseable file. */
bool readJsonFile (const juce::File& file, juce::int64 maximumBytes, juce::var& result);

/** The real path of a folder (symbolic links resolved); two routes to one folder give the same text. */
std::string realPathOf (const juce::File& folder);

/** Immediate subfolders or files (symbolic links followed), sorted by name in natural order ignoring case, so
    that a walk does not depend on the order in which the file system happens to list a folder. */
juce::Array<juce::File> childFolders (const juce::File& folder);
juce::Array<juce::File> childFiles (const juce::File& folder);

/** Depth-first, parents before children: the first subfolder at any depth below `folder` that `matches`, or an
    empty path. Each real folder is entered once, so symbolic-link loops end. */
juce::File findSubfolderDepthFirst (const juce::File& folder, const std::function<bool (const juce::File&)>& matches);

/** The integer a JSON value converts to: decimals truncated toward zero (saturated), texts read as their leading
    integer, anything else as the framework converts it. */
int toIntLikeJson (const juce::var& value);

/** A JSON integer written without fraction or exponent. */
bool isJsonInteger (const juce::var& value);

/** A finite JSON number (integer or decimal). */
bool isJsonNumber (const juce::var& value);

} // namespace VedizurLibraryFiles
