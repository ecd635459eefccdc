/*
 * Lists a tree's C++ files, reads them and reduces a source to its code, so that a search doesn't
 * hit words in comments or literals. The functions share no state and don't call each other: paths
 * from programSources go to readFile, and its text to withoutCommentsAndTexts. That one scans left
 * to right into a string of spaces as long as the input, so an offset means the same place in
 * both.
 */
#include "SourceTree.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace belvarion::sourcetree
{

std::string readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string withoutCommentsAndTexts (const std::string& s)
{
    std::string out (s.size(), ' ');
    size_t i = 0;

    while (i < s.size())
    {
        const char c = s[i];

        if (c == '/' && i + 1 < s.size() && s[i + 1] == '/')
        {
            while (i < s.size() && s[i] != '\n')
                ++i;
            continue;
        }

        if (c == '/' && i + 1 < s.size() && s[i + 1] == '*')
        {
            const auto end = std::min (s.find ("*/", i + 2), s.size());
            for (auto k = i; k < end; ++k)
                if (s[k] == '\n')
                    out[k] = '\n';
            i = std::min (end + 2, s.size());
            continue;
        }

        if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"' && (i == 0 || ! std::isalnum ((unsigned char) s[i - 1])))
        {
            const auto open = s.find ('(', i);
            // For R"x(a)x" the delimiter becomes )x" and so a plain quote inside the raw text
            // doesn't end it.
            const auto delimiter = open == std::string::npos ? std::string ("\"")
                                                             : ")" + s.substr (i + 2, open - i - 2) + "\"";
            const auto end = std::min (s.find (delimiter, i + 2), s.size());
            for (auto k = i; k < end; ++k)
                if (s[k] == '\n')
                    out[k] = '\n';
            out[i] = '0';
            i = std::min (end + delimiter.size(), s.size());
            continue;
        }

        // A quote after a hex digit is a digit separator, as in 1'000, and opens no literal.
        if (c == '"' || (c == '\'' && ! (i > 0 && std::isxdigit ((unsigned char) s[i - 1]))))
        {
            ++i;
            while (i < s.size() && s[i] != c && s[i] != '\n')
                i += s[i] == '\\' ? 2 : 1;
            ++i;
            out[i - 1] = '0';
            continue;
        }

        out[i] = c;
        ++i;
    }

    return out;
}

std::vector<fs::path> programSources (const fs::path& root, const std::vector<std::string>& notChecked)
{
    std::vector<fs::path> sources;

    for (auto it = fs::recursive_directory_iterator (root); it != fs::recursive_directory_iterator(); ++it)
    {
        const auto name = it->path().filename().string();

        // Depth 0 limits this to folders directly below the root: "build-x" is skipped,
        // "src/build" is walked.
        if (it->is_directory() && it.depth() == 0
            && (name.rfind ("build", 0) == 0 || name.rfind (".", 0) == 0
                || std::find (notChecked.begin(), notChecked.end(), name) != notChecked.end()))
        {
            it.disable_recursion_pending();
            continue;
        }

        const auto extension = it->path().extension().string();

        if (it->is_regular_file() && (extension == ".h" || extension == ".cpp"))
            sources.push_back (it->path());
    }

    // Directory iteration has no specified order; sorting makes the result repeatable.
    std::sort (sources.begin(), sources.end());
    return sources;
}

} // namespace belvarion::sourcetree
