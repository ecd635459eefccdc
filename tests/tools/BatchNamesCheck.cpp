// Sources of a target are compiled in batches, several files in one translation unit. Two files that each keep a
// helper of the same name in an anonymous namespace (or as a file-level static) then meet in one unit: with the same
// signature the batch fails to compile, with different parameter types it compiles and a call may silently reach
// the other file's helper. This check reads every target's sources and names each internal function that two files
// of one target declare in the same namespace.
//
// Usage: belvarion_batch_names_check <folder>   where each "*.txt" file of the folder holds one target's source folder
// on its first line and its sources, separated by ';', on the second.

#include "SourceTree.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using belvarion::sourcetree::readFile;

namespace
{
    /** The source with comments, string and character literals and preprocessor lines blanked out. */
    std::string codeOnly (const std::string& s)
    {
        std::string out (s.size(), ' ');
        size_t i = 0;
        bool lineStart = true;

        while (i < s.size())
        {
            const char c = s[i];

            if (lineStart && c == '#')
            {
                // A directive runs to the end of its line, continued by backslashes.
                while (i < s.size() && ! (s[i] == '\n' && s[i - 1] != '\\'))
                    ++i;
                continue;
            }

            if (c == '/' && i + 1 < s.size() && s[i + 1] == '/')
            {
                while (i < s.size() && s[i] != '\n')
                    ++i;
                continue;
            }

            if (c == '/' && i + 1 < s.size() && s[i + 1] == '*')
            {
                const auto end = s.find ("*/", i + 2);
                for (auto k = i; k < std::min (end == std::string::npos ? s.size() : end + 2, s.size()); ++k)
                    if (s[k] == '\n')
                        out[k] = '\n';
                i = end == std::string::npos ? s.size() : end + 2;
                continue;
            }

            if (c == 'R' && i + 1 < s.size() && s[i + 1] == '"')
            {
                const auto open = s.find ('(', i);
                const auto delimiter = ")" + s.substr (i + 2, open - i - 2) + "\"";
                const auto end = s.find (delimiter, open);
                out[i] = '0';
                i = end == std::string::npos ? s.size() : end + delimiter.size();
                continue;
            }

            if (c == '"' || (c == '\'' && ! (i > 0 && std::isxdigit ((unsigned char) s[i - 1]))))
            {
                ++i;
                while (i < s.size() && s[i] != c)
                    i += s[i] == '\\' ? 2 : 1;
                ++i;
                out[i - 1] = '0';
                continue;
            }

            out[i] = c;
            if (c == '\n')
                lineStart = true;
            else if (! std::isspace ((unsigned char) c))
                lineStart = false;
            ++i;
        }

        return out;
    }

    struct Token
    {
        std::string text;
        bool identifier = false;
    };

    std::vector<Token> tokenise (const std::string& code)
    {
        std::vector<Token> tokens;
        size_t i = 0;

        while (i < code.size())
        {
            const auto c = (unsigned char) code[i];

            if (std::isspace (c))
            {
                ++i;
            }
            else if (std::isalpha (c) || c == '_')
            {
                auto j = i;
                while (j < code.size() && (std::isalnum ((unsigned char) code[j]) || code[j] == '_'))
                    ++j;
                tokens.push_back ({ code.substr (i, j - i), true });
                i = j;
            }
            else if (std::isdigit (c))
            {
                auto j = i;
                while (j < code.size() && (std::isalnum ((unsigned char) code[j]) || code[j] == '.' || code[j] == '\''))
                    ++j;
                tokens.push_back ({ "0", false });
                i = j;
            }
            else if (c == ':' && i + 1 < code.size() && code[i + 1] == ':')
            {
                tokens.push_back ({ "::", false });
                i += 2;
            }
            else
            {
                tokens.push_back ({ std::string (1, (char) c), false });
                ++i;
            }
        }

        return tokens;
    }

    const std::set<std::string> notNames { "const", "constexpr", "inline", "static", "noexcept", "override", "final",
                                           "operator", "template", "typename", "return", "decltype", "auto",
                                           "volatile", "mutable", "explicit", "extern", "thread_local" };

    /** The function a statement at namespace level declares or defines, or "" for anything else. Only functions
        matter: two variables or types of one name in a batch fail to compile, while two functions of one name
        become overloads that compile. */
    std::string declaredFunction (const std::vector<Token>& s)
    {
        if (s.empty())
            return {};

        static const std::set<std::string> notDeclaringFunctions { "using", "namespace", "friend", "typedef", "extern",
                                                                    "static_assert", "struct", "class", "enum",
                                                                    "union", "operator" };
        for (const auto& t : s)
            if (notDeclaringFunctions.count (t.text) > 0)
                return {};

        // Skip a template head: "template < ... >".
        size_t start = 0;
        if (s.front().text == "template")
        {
            int depth = 0;
            for (start = 1; start < s.size(); ++start)
            {
                if (s[start].text == "<") ++depth;
                if (s[start].text == ">" && --depth == 0) { ++start; break; }
            }
        }

        std::string name;
        int angle = 0;

        for (auto i = start; i < s.size(); ++i)
        {
            const auto& t = s[i].text;
            if (t == "<") ++angle;
            else if (t == ">") angle = std::max (0, angle - 1);
            else if (angle == 0 && t == "(")
                return name;
            else if (angle == 0 && (t == "=" || t == "{" || t == "[" || t == ";"))
                return {};
            else if (angle == 0 && s[i].identifier && notNames.count (t) == 0)
                name = (i > 0 && s[i - 1].text == "::") ? std::string() : t; // Class::member is not internal
        }

        return {};
    }

    struct Scope
    {
        bool isNamespace = false;
        bool anonymous = false;
        std::string name;
    };

    /** Every internal name of one file, qualified by the namespaces around it. */
    std::set<std::string> internalNames (const std::string& source)
    {
        const auto tokens = tokenise (codeOnly (source));
        std::vector<Scope> scopes;
        std::vector<Token> statement;
        std::set<std::string> names;

        auto atNamespaceLevel = [&]
        {
            return std::all_of (scopes.begin(), scopes.end(), [] (const Scope& s) { return s.isNamespace; });
        };

        auto insideAnonymous = [&]
        {
            return std::any_of (scopes.begin(), scopes.end(), [] (const Scope& s) { return s.anonymous; });
        };

        auto qualified = [&] (const std::string& name)
        {
            std::string q;
            for (const auto& s : scopes)
                if (! s.anonymous)
                    q += s.name + "::";
            return q + name;
        };

        auto finishStatement = [&]
        {
            if (atNamespaceLevel() && ! statement.empty())
            {
                const bool isStatic = std::any_of (statement.begin(), statement.end(),
                                                   [] (const Token& t) { return t.text == "static"; })
                                      && statement.front().text != "using";
                if (insideAnonymous() || isStatic)
                {
                    const auto name = declaredFunction (statement);
                    if (! name.empty())
                        names.insert (qualified (name));
                }
            }
            statement.clear();
        };

        for (size_t i = 0; i < tokens.size(); ++i)
        {
            const auto& t = tokens[i].text;

            if (t == "{")
            {
                if (atNamespaceLevel() && ! statement.empty() && statement.front().text == "namespace")
                {
                    Scope scope;
                    scope.isNamespace = true;
                    for (size_t k = 1; k < statement.size(); ++k)
                        scope.name += statement[k].text;
                    scope.anonymous = scope.name.empty();
                    statement.clear();
                    scopes.push_back (scope);
                    continue;
                }

                if (atNamespaceLevel() && ! statement.empty() && statement.front().text == "extern")
                {
                    statement.clear();
                    scopes.push_back ({ true, false, "" }); // extern "C" { ... }
                    scopes.back().name.clear();
                    continue;
                }

                // A body or an initialiser: the statement's name is known now; skip to the matching brace.
                const bool namespaceLevel = atNamespaceLevel();
                auto head = statement;
                int depth = 1;
                ++i;
                while (i < tokens.size() && depth > 0)
                {
                    if (tokens[i].text == "{") ++depth;
                    if (tokens[i].text == "}") --depth;
                    ++i;
                }
                --i;

                if (namespaceLevel)
                {
                    statement = head;
                    statement.push_back ({ "{", false });
                    // A definition of a function, class or initialised object ends here unless a ';' or more
                    // declarators follow; either way the name is taken from the head.
                    const bool next = i + 1 < tokens.size();
                    if (! next || tokens[i + 1].text != "," )
                        finishStatement();
                }
                continue;
            }

            if (t == "}")
            {
                finishStatement();
                if (! scopes.empty())
                    scopes.pop_back();
                continue;
            }

            if (t == ";")
            {
                finishStatement();
                continue;
            }

            statement.push_back (tokens[i]);
        }

        return names;
    }

    std::vector<std::string> split (const std::string& text, char separator)
    {
        std::vector<std::string> parts;
        std::string part;
        std::istringstream in (text);
        while (std::getline (in, part, separator))
            if (! part.empty())
                parts.push_back (part);
        return parts;
    }
}

int main (int argc, char** argv)
{
    if (argc != 2 || ! fs::is_directory (argv[1]))
    {
        std::cerr << "usage: belvarion_batch_names_check <folder of source lists>\n";
        return 2;
    }

    std::vector<fs::path> lists;
    for (const auto& entry : fs::directory_iterator (argv[1]))
        if (entry.path().extension() == ".txt")
            lists.push_back (entry.path());
    std::sort (lists.begin(), lists.end());

    int clashes = 0;

    for (const auto& listFile : lists)
    {
        std::ifstream list (listFile);
        std::string folder, sources;
        std::getline (list, folder);
        std::getline (list, sources);

        std::map<std::string, std::vector<std::string>> owners;

        for (const auto& source : split (sources, ';'))
        {
            fs::path path (source);
            if (path.is_relative())
                path = fs::path (folder) / path;
            const auto extension = path.extension().string();
            if (extension != ".cpp" && extension != ".cc" && extension != ".cxx")
                continue;

            for (const auto& name : internalNames (readFile (path)))
                owners[name].push_back (path.lexically_relative (folder).string());
        }

        for (const auto& [name, files] : owners)
        {
            if (files.size() < 2)
                continue;

            ++clashes;
            std::cerr << listFile.stem().string() << ": '" << name << "' is an internal name of";
            for (const auto& f : files)
                std::cerr << ' ' << f;
            std::cerr << '\n';
        }
    }

    if (clashes > 0)
        std::cerr << clashes << " internal name(s) shared by files compiled together: give each file's helper its own "
                     "name or move one shared helper into a header.\n";

    return clashes == 0 ? 0 : 1;
}
