// Every file the program reads is opened through files/ (belvarion::files::openRegularFile, readRegularFile, kindOf,
// openRegularZip, HeldRegularFile), which takes only a regular file and never waits: an open of a FIFO put where a
// file belongs waits for a writer that never comes, and the thread that made it (the message thread, mostly) with it.
// This check reads every source outside files/, tests/ and bench/ and names each call that opens a file by itself:
// the framework's file readers (a File's whole-file loads, its input streams, audio readers and zip archives made
// from a File, the settings store, the XML and JSON parsers handed a File), the C and C++ library opens, the system's
// open, and a library handed a path instead of the held file's name.
//
// A few opens stay: writes of files the program owns that cannot wait, the framework's settings store over a file
// checked first, and the folders whose own mending is under way. Each is on the list below with why it may stay.
//
// Usage: belvarion_regular_opens_check <source root>
// Exit 0 when every open outside files/ is on the list, 1 naming each one that is not (file:line), 2 on a bad root.

#include "SourceTree.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace belvarion::sourcetree;

namespace
{
    struct Open
    {
        const char* name;
        std::vector<std::string> cues;   // the pattern is tried only on a line that holds one of these
        std::regex pattern;
        const char* instead;

        bool isIn (const std::string& line) const
        {
            const auto cued = std::any_of (cues.begin(), cues.end(),
                                           [&] (const std::string& cue) { return line.find (cue) != std::string::npos; });
            return cued && std::regex_search (line, pattern);
        }
    };

    // The argument of a one-argument call that is a plain name (or a member of one): a File, where the other form
    // of the call takes a stream made by a call or moved.
    #define PLAIN_ARGUMENT R"(\(\s*[A-Za-z_][\w.]*(->[\w.]+)*\s*\))"
    // A plain name that says it is a file.
    #define FILE_ARGUMENT R"(\(\s*[\w.>-]*(file|File|path|Path)[\w]*\s*\))"

    const std::vector<Open>& opens()
    {
        static const std::vector<Open> list {
            { "loadFileAsString", { "loadFileAs" }, std::regex (R"(\bloadFileAsString\s*\()"), "readRegularFile" },
            { "loadFileAsData", { "loadFileAs" }, std::regex (R"(\bloadFileAsData\s*\()"), "readRegularFile" },
            { "readLines", { "readLines" }, std::regex (R"(\.\s*readLines\s*\()"), "readRegularFile" },
            { "createInputStream", { "createInputStream" }, std::regex (R"((\.|->)\s*createInputStream\s*\(\s*\))"),
              "openRegularFile" },
            { "FileInputStream", { "FileInputStream" }, std::regex (R"(\bFileInputStream\b)"), "openRegularFile" },
            { "FileInputSource", { "FileInputSource" }, std::regex (R"(\bFileInputSource\b)"),
              "an input source over openRegularFile" },
            { "hasIdenticalContentTo", { "hasIdentical" }, std::regex (R"(\bhasIdenticalContentTo\s*\()"),
              "sameRegularContent" },
            { "copyFileTo", { "copy" }, std::regex (R"(\bcopy(File|Directory)To\s*\()"), "copyRegularFile" },
            { "MemoryMappedFile", { "MemoryMapped" }, std::regex (R"(\b(MemoryMappedFile|createMemoryMappedReader)\b)"),
              "openRegularFile" },
            { "createReaderFor (File)", { "createReaderFor" }, std::regex (R"(\bcreateReaderFor\s*)" PLAIN_ARGUMENT),
              "readerForRegularFile" },
            { "ZipFile (File)", { "ZipFile" }, std::regex (R"(\bZipFile\s*>?\s*\w*\s*)" PLAIN_ARGUMENT), "openRegularZip" },
            { "PropertiesFile", { "PropertiesFile", "setStorageParameters" },
              std::regex (R"(\bPropertiesFile\s*(>\s*\(|\w+\s*[({]|\(\s*[^)\s])|\bsetStorageParameters\s*\()"),
              "belvarionOpenSettingsStore" },
            { "XmlDocument", { "XmlDocument", "parseXML" }, std::regex (R"(\b(XmlDocument|parseXML|parseXMLIfTagMatches)\b)"),
              "the bounded reader of files/BoundedXml.h" },
            { "JSON::parse", { "JSON" }, std::regex (R"(\bJSON\s*::\s*parse\b)"), "the bounded reader of files/BoundedJson.h" },
            { "SHA256 (File)", { "SHA256", "MD5" }, std::regex (R"(\b(SHA256|MD5)\s*)" FILE_ARGUMENT),
              "readRegularFile, then the digest of the bytes" },
            { "image from a File", { "getFromFile", "createFromImageFile", "loadFrom" },
              std::regex (R"(\b(getFromFile|createFromImageFile)\s*\(|\bloadFrom\s*)" FILE_ARGUMENT),
              "an image read from openRegularFile" },
            { "fopen", { "open" }, std::regex (R"(\b(fopen|freopen|fopen64|sf_open)\s*\()"), "openRegularFile" },
            { "ifstream", { "fstream" }, std::regex (R"(\bw?(i|o)?fstream\b)"), "openRegularFile" },
            // The system's open, with a flag on its line or qualified as the global one (a member named open is no
            // system call).
            { "open", { "open" },
              std::regex (R"((^|[^\w.>:])(::\s*)?open(at|64)?\s*\(.*\bO_(RDONLY|WRONLY|RDWR)|(^|[^\w])::\s*open(at|64)?\s*\()"),
              "openRegularFile" },
            // A library that opens the file itself is handed the held file's name, on the same line.
            { "dlopen", { "dlopen" }, std::regex (R"(\bdlopen\s*\((?!.*nameForLibrary))"),
              "HeldRegularFile::nameForLibrary, or a library by its installed name" },
            { "a library given a path", { "sfload", "avformat_open_input", "ov_fopen", "FLAC__stream_decoder_init" },
              std::regex (R"(\b(fluid_synth_sfload|avformat_open_input|ov_fopen|FLAC__stream_decoder_init_(ogg_)?file)\s*\()"
                          R"((?!.*nameForLibrary))"),
              "HeldRegularFile::nameForLibrary" },
        };
        return list;
    }

    #undef PLAIN_ARGUMENT
    #undef FILE_ARGUMENT

    struct Allowed
    {
        const char* where;   // a file, or a folder ending in '/'
        const char* open;    // the open's name above
        const char* why;
    };

    // Every open outside files/ that may stay, and why: writes of files the program owns whose opens do not wait,
    // the framework's settings store (which reads its file itself) where it is handed a file checked first, and the
    // capture devices, which are meant to be devices.
    const Allowed allowed[] = {
        { "plugins/scan/CrashCapture.cpp", "open", "the scanner child's own crash report, created from its signal "
                                                   "handler: a write of the child's own file, in a child the scan "
                                                   "supervises" },
        { "app/CrashHandler.cpp", "open", "the program's log, opened for appending without waiting (O_NONBLOCK)" },
        { "studio/Recorder.cpp", "open", "the movie the recorder writes, created and truncated without waiting "
                                         "(O_NONBLOCK)" },
        { "services/DistributionValues.cpp", "open", "a temporary it creates (O_EXCL) and the folder it syncs "
                                                     "(O_DIRECTORY), neither of which can be a FIFO" },
        { "services/LibraryWorkFiles.cpp", "open", "the folder it syncs (O_DIRECTORY), which cannot be a FIFO" },
        { "midi/MidiMapDurableFiles.cpp", "open", "a written temporary and its folder, opened only to be synced, without "
                                                  "waiting (O_NONBLOCK)" },
        { "app/InstanceDoorbell.cpp", "open", "the framework's instance lock, opened again by the name of the regular "
                                              "file HeldRegularFile holds, only to ask which process holds its lock" },
        { "studio/CameraSource.cpp", "open", "the capture devices, opened without waiting (O_NONBLOCK): a device is what "
                                             "is meant there" },
        { "services/CurlLibrary.cpp", "dlopen", "a system library by its installed name" },
        { "soundfont/FluidSynthLibrary.cpp", "dlopen", "a system library by its installed name" },
        { "studio/MediaLibraries.cpp", "dlopen", "system libraries by their installed names" },
        // The framework's settings store reads its file itself; no other way leads to it.
        { "app/BootRecovery.cpp", "PropertiesFile", "belvarionOpenSettingsStore: the store over a file that kindOf found "
                                                    "regular (or absent) and whose bytes were read through files/ first" },
        { "app/MainComponent.cpp", "PropertiesFile", "the main store, after belvarionCheckSettingsFile moved a file that "
                                                     "is not regular aside or pointed the store away from it" },
    };

    bool isAllowed (const std::string& file, const std::string& open, std::vector<bool>& used)
    {
        for (size_t i = 0; i < std::size (allowed); ++i)
        {
            const std::string where = allowed[i].where;
            const bool place = where.back() == '/' ? file.rfind (where, 0) == 0 : file == where;

            if (place && (std::string (allowed[i].open) == "*" || allowed[i].open == open))
            {
                used[i] = true;
                return true;
            }
        }
        return false;
    }

    // Not the program: the tests and benchmarks open what they like, files/ is where the opens are made, the rest
    // holds no library code.
    const std::vector<std::string> notChecked { "files", "tests", "bench", "tools", "cmake" };
}

int main (int argc, char** argv)
{
    if (argc != 2 || ! fs::is_directory (argv[1]))
    {
        std::cerr << "usage: belvarion_regular_opens_check <source root>\n";
        return 2;
    }

    const fs::path root = fs::canonical (argv[1]);
    const auto sources = programSources (root, notChecked);
    std::vector<bool> used (std::size (allowed), false);
    int problems = 0;

    for (const auto& path : sources)
    {
        const auto file = path.lexically_relative (root).generic_string();
        std::istringstream code (withoutCommentsAndTexts (readFile (path)));
        std::string line;
        int number = 0;

        while (std::getline (code, line))
        {
            ++number;

            for (const auto& open : opens())
            {
                if (! open.isIn (line) || isAllowed (file, open.name, used))
                    continue;

                std::cerr << file << ":" << number << ": " << open.name << " opens a file outside files/; use "
                          << open.instead << "\n";
                ++problems;
            }
        }
    }

    for (size_t i = 0; i < std::size (allowed); ++i)
        if (! used[i])
            std::cout << "allowed, but no longer there (the entry can go): " << allowed[i].where << " "
                      << allowed[i].open << "\n";

    if (problems > 0)
        std::cerr << problems << " open(s) outside files/: a FIFO, a device or a socket in place of the file would make "
                     "them wait or read what is no file. Open through belvarion::files (files/RegularFiles.h), or, "
                     "for a write of a file the program owns that cannot wait, add it with why to the list in "
                     "tests/tools/RegularOpensCheck.cpp.\n";

    return problems == 0 ? 0 : 1;
}
