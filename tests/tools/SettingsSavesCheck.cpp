// The settings file is written only by its one writer (files/SettingsSave.h: belvarion::settingssave::saveIfNeeded),
// which writes a temporary whole before it replaces the file and, when it cannot, leaves the file as it was and says
// why. The framework's own save of a store goes through a writer that can move a cut-short file over a whole one on a
// full disk; the program's stores keep it off, so that such a call would not even write: the change would be lost and
// nobody told. This check reads every source outside files/, tests/ and bench/ and names each call of the framework's
// save: `saveIfNeeded()` on anything (a store, or the application properties that hold one), and `save()` on a store —
// a name the sources declare as a `PropertiesFile` (a value, a pointer, a reference, a smart pointer, a function that
// returns one) or take from one (`auto* settings = appProperties.getUserSettings()`), or the qualified
// `PropertiesFile::save`.
//
// Usage: belvarion_settings_saves_check <source root>
// Exit 0 when no such call is found, 1 naming each one (file:line), 2 on a bad root.

#include "SourceTree.h"

#include <filesystem>
#include <iostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace belvarion::sourcetree;

namespace
{
    // Not the program: the tests and benchmarks write the fixtures they like, files/ holds the one writer, the rest
    // holds no library code.
    const std::vector<std::string> notChecked { "files", "tests", "bench", "tools", "cmake" };

    std::string alternativesOf (const std::set<std::string>& names)
    {
        std::string text;

        for (const auto& name : names)
            text += (text.empty() ? "" : "|") + name;

        return text;
    }

    /** The lines of the sources that hold `cue` (a declaration or a call is read within its line). */
    std::vector<std::string> linesOf (const std::vector<std::string>& codes, const char* cue)
    {
        std::vector<std::string> lines;

        for (const auto& code : codes)
        {
            std::istringstream in (code);

            for (std::string line; std::getline (in, line);)
                if (line.find (cue) != std::string::npos)
                    lines.push_back (line);
        }

        return lines;
    }

    /** The names the sources give a store: declared with the store's type (the name of a value, a pointer, a
        reference or a smart pointer to one, or of a function returning one), and, in a second walk, those an `auto`
        takes from a call of one of these functions. The framework's own getters of a store are among them. */
    std::set<std::string> storeNames (const std::vector<std::string>& codes)
    {
        std::set<std::string> names { "getUserSettings", "getCommonSettings" };
        static const std::regex declared (R"(\bPropertiesFile\s*>?\s*(?:const\s*)?[*&]*\s*(?:const\s*)?([A-Za-z_]\w*))");

        for (const auto& line : linesOf (codes, "PropertiesFile"))
            for (auto it = std::sregex_iterator (line.begin(), line.end(), declared); it != std::sregex_iterator(); ++it)
                if ((*it)[1] != "Options")
                    names.insert ((*it)[1]);

        static const std::regex taken (R"(\bauto\s*[*&]*\s*([A-Za-z_]\w*)\s*=\s*([^;{]*))");
        const std::regex callOfOne ("(^|[^\\w])(" + alternativesOf (names) + R"()\s*\()");
        std::set<std::string> fromCalls;

        for (const auto& line : linesOf (codes, "auto"))
            for (auto it = std::sregex_iterator (line.begin(), line.end(), taken); it != std::sregex_iterator(); ++it)
                if (const std::string value = (*it)[2]; std::regex_search (value, callOfOne))
                    fromCalls.insert ((*it)[1]);

        names.insert (fromCalls.begin(), fromCalls.end());
        return names;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2 || ! fs::is_directory (argv[1]))
    {
        std::cerr << "usage: belvarion_settings_saves_check <source root>\n";
        return 2;
    }

    const fs::path root = fs::canonical (argv[1]);
    const auto sources = programSources (root, notChecked);
    std::vector<std::string> codes;

    for (const auto& path : sources)
        codes.push_back (withoutCommentsAndTexts (readFile (path)));

    // A call on a store's name, or on what a function that returns one returned (`getUserSettings()->save()`).
    const std::regex onAStore (R"((^|[^\w])()" + alternativesOf (storeNames (codes))
                               + R"()\s*(\([^()]*\))?\s*(\.|->)\s*save\s*\(\s*\))");
    const std::regex anySaveIfNeeded (R"((\.|->)\s*saveIfNeeded\s*\(\s*\))");
    const std::regex qualified (R"(\bPropertiesFile\s*::\s*save(IfNeeded)?\b)");
    int problems = 0;

    for (size_t f = 0; f < sources.size(); ++f)
    {
        const auto file = sources[f].lexically_relative (root).generic_string();
        std::istringstream code (codes[f]);
        std::string line;
        int number = 0;

        while (std::getline (code, line))
        {
            ++number;

            if (line.find ("save") == std::string::npos)
                continue;

            if (std::regex_search (line, anySaveIfNeeded) || std::regex_search (line, onAStore)
                || std::regex_search (line, qualified))
            {
                std::cerr << file << ":" << number << ": the framework's save of the settings store; use "
                             "belvarion::settingssave::saveIfNeeded, or the save its owner hands down\n";
                ++problems;
            }
        }
    }

    if (problems > 0)
        std::cerr << problems << " save(s) of the settings file past its one writer: the framework's writer can leave "
                     "a cut-short file on a full disk, and the program's stores keep it off, so the change would be "
                     "lost without a word. Save through files/SettingsSave.h, or the owner's save (the main "
                     "component's, which says \"Não salvo\" with the reason).\n";

    return problems == 0 ? 0 : 1;
}
