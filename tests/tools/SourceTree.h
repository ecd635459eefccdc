#pragma once

// What the source checks share: a file's bytes, a source with its comments and texts blanked out so that a check
// reads only code, and the program's sources below a root.

#include <filesystem>
#include <string>
#include <vector>

namespace belvarion::sourcetree
{

/** The whole file, its bytes as they are; empty when it cannot be read. */
std::string readFile (const std::filesystem::path& path);

/** The source with comments and the insides of string and character literals blanked out, its lines kept. */
std::string withoutCommentsAndTexts (const std::string& source);

/** Every ".h" and ".cpp" file below `root`, sorted, but for those in its build folders ("build…"), its hidden ones
    and the top-level folders named in `notChecked`. */
std::vector<std::filesystem::path> programSources (const std::filesystem::path& root,
                                                   const std::vector<std::string>& notChecked);

} // namespace belvarion::sourcetree
