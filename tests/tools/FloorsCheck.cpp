// Each top-level folder of the source tree is one floor, and a file includes only files of its own folder and of the
// folders its floor's row names, all of them lower floors: a screen may include the engine, the engine never a
// screen. The floors are the table under "## Floors" in the README, one row per folder from the bottom floor up, its
// last column naming the folders that floor may include.
//
// Usage: belvarion_floors_check <source root> [<file with the floors table>]   (the table defaults to README.md)
// Exit 0 when every include keeps to its floor, 1 naming each include that does not (file:line), 2 when the table
// cannot be read or contradicts itself.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
    struct Floor
    {
        std::string folder;
        std::set<std::string> mayInclude;
        int line = 0;
    };

    std::string trim (const std::string& s)
    {
        const auto begin = s.find_first_not_of (" \t\r");
        const auto end = s.find_last_not_of (" \t\r");
        return begin == std::string::npos ? std::string() : s.substr (begin, end - begin + 1);
    }

    /** The names written in backticks in a table cell, without a trailing '/'. */
    std::vector<std::string> backticked (const std::string& cell)
    {
        std::vector<std::string> names;
        static const std::regex name ("`([^`]+)`");
        for (std::sregex_iterator it (cell.begin(), cell.end(), name), end; it != end; ++it)
        {
            auto n = (*it)[1].str();
            while (! n.empty() && n.back() == '/')
                n.pop_back();
            names.push_back (n);
        }
        return names;
    }

    std::vector<std::string> cells (const std::string& row)
    {
        std::vector<std::string> out;
        auto inner = trim (row);
        if (! inner.empty() && inner.front() == '|') inner.erase (0, 1);
        if (! inner.empty() && inner.back() == '|') inner.pop_back();
        size_t start = 0;
        for (;;)
        {
            const auto bar = inner.find ('|', start);
            out.push_back (trim (inner.substr (start, bar == std::string::npos ? std::string::npos : bar - start)));
            if (bar == std::string::npos)
                return out;
            start = bar + 1;
        }
    }

    /** The floors, bottom first; an empty list after printing why when the table is missing or wrong. */
    std::vector<Floor> readFloors (const fs::path& tableFile, const fs::path& root)
    {
        std::ifstream in (tableFile);
        const auto shown = tableFile.filename().string();
        if (! in)
        {
            std::cerr << shown << ": cannot be read\n";
            return {};
        }

        std::vector<Floor> floors;
        std::string line;
        int number = 0;
        bool inSection = false, inTable = false, failed = false;

        while (std::getline (in, line))
        {
            ++number;
            const auto t = trim (line);
            if (t.rfind ("## ", 0) == 0)
            {
                if (inSection) break;
                inSection = t == "## Floors";
                continue;
            }
            if (! inSection) continue;
            if (t.empty() || t.front() != '|')
            {
                if (inTable) break;
                continue;
            }
            if (! inTable) { inTable = true; continue; }                         // the header row
            if (t.find_first_not_of ("|-: ") == std::string::npos) continue;      // the separator row

            const auto c = cells (t);
            const auto folder = c.empty() ? std::vector<std::string>() : backticked (c.front());
            if (c.size() < 2 || folder.size() != 1 || folder[0].find ('/') != std::string::npos)
            {
                std::cerr << shown << ":" << number << ": a floor's row starts with one top-level folder in backticks\n";
                failed = true;
                continue;
            }

            Floor floor { folder[0], {}, number };
            for (const auto& below : backticked (c.back()))
            {
                const bool lower = std::any_of (floors.begin(), floors.end(),
                                                [&] (const Floor& f) { return f.folder == below; });
                if (! lower)
                {
                    std::cerr << shown << ":" << number << ": " << floor.folder << "/ may include " << below
                              << "/, which is not on a lower row of the table\n";
                    failed = true;
                }
                floor.mayInclude.insert (below);
            }
            if (std::any_of (floors.begin(), floors.end(), [&] (const Floor& f) { return f.folder == floor.folder; }))
            {
                std::cerr << shown << ":" << number << ": " << floor.folder << "/ has two rows\n";
                failed = true;
            }
            if (! fs::is_directory (root / floor.folder))
            {
                std::cerr << shown << ":" << number << ": " << floor.folder << "/ is not a folder of the tree\n";
                failed = true;
            }
            floors.push_back (floor);
        }

        if (floors.empty() && ! failed)
            std::cerr << shown << ": no floors table (a \"## Floors\" section with a table of folders)\n";
        return failed ? std::vector<Floor>() : floors;
    }

    bool isSource (const fs::path& p)
    {
        const auto e = p.extension().string();
        return e == ".h" || e == ".cpp";
    }

    std::vector<fs::path> sourcesUnder (const fs::path& folder)
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::recursive_directory_iterator (folder))
            if (entry.is_regular_file() && isSource (entry.path()))
                files.push_back (entry.path());
        std::sort (files.begin(), files.end());
        return files;
    }

    // Folders that are not floors: the tests and benchmarks mirror the whole tree and may reach across it, the
    // helper scripts and the build's own files hold no library code.
    const std::set<std::string> notFloors { "tests", "bench", "tools", "cmake" };
}

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3 || ! fs::is_directory (argv[1]))
    {
        std::cerr << "usage: belvarion_floors_check <source root> [<file with the floors table>]\n";
        return 2;
    }

    const fs::path root = fs::canonical (argv[1]);
    const auto floors = readFloors (argc == 3 ? fs::path (argv[2]) : root / "README.md", root);
    if (floors.empty())
        return 2;

    std::map<std::string, const Floor*> byFolder;
    for (const auto& f : floors)
        byFolder[f.folder] = &f;

    int problems = 0, unplaced = 0;

    // A folder with sources and no row would escape the check.
    for (const auto& entry : fs::directory_iterator (root))
    {
        const auto name = entry.path().filename().string();
        if (! entry.is_directory() || byFolder.count (name) > 0 || notFloors.count (name) > 0
            || name.rfind ("build", 0) == 0 || name.rfind (".", 0) == 0)
            continue;
        if (! sourcesUnder (entry.path()).empty())
        {
            std::cerr << name << "/: holds sources but has no row in the floors table\n";
            ++unplaced;
        }
    }

    static const std::regex include (R"re(^\s*#\s*include\s*"([^"]+)")re");

    for (const auto& floor : floors)
    {
        for (const auto& file : sourcesUnder (root / floor.folder))
        {
            std::ifstream in (file);
            std::string line;
            int number = 0;
            while (std::getline (in, line))
            {
                ++number;
                std::smatch m;
                if (line.find ("include") == std::string::npos || ! std::regex_search (line, m, include))
                    continue;

                // Resolved as the compiler does: beside the file first, then from the root. A name found in
                // neither (a generated header) is the build's to check.
                fs::path target;
                for (const auto& base : { file.parent_path(), root })
                    if (fs::is_regular_file (base / m[1].str()))
                    {
                        target = (base / m[1].str()).lexically_normal();
                        break;
                    }
                if (target.empty())
                    continue;

                const auto relative = target.lexically_relative (root);
                const auto reached = relative.empty() ? std::string ("..") : relative.begin()->string();
                if (reached == floor.folder || floor.mayInclude.count (reached) > 0)
                    continue;

                std::cerr << file.lexically_relative (root).string() << ":" << number << ": #include \""
                          << m[1].str() << "\" reaches " << reached << "/, which " << floor.folder
                          << "/ may not include\n";
                ++problems;
            }
        }
    }

    if (problems > 0)
        std::cerr << problems << " include(s) leave their floor: move the file to the floor it belongs on, or split "
                     "the piece both sides need onto a lower floor (the floors table is in README.md).\n";

    return problems == 0 && unplaced == 0 ? 0 : 1;
}
