/*
 * Checks the reporting side of the plug-in scan: how tool output and ELF headers become
 * architecture names, which architectures a process may load, what is recorded about a bundle's
 * surroundings, and how results end up in a file of JSON lines. Pure functions run over tables of
 * input and expected output, while tests that need files make a fresh folder each. The report
 * writer and the crash-stack reader find their folder through one environment variable of the
 * whole process, so a test that sets it also clears it. Several expected values hold only on
 * x86-64 Linux without the macOS command-line tools.
 */
#include "plugins/scan/CrashCapture.h"
#include "plugins/scan/ScanReport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace BelvarionPluginScan;

// Names count only as whole words: "xarm64 amd64y" contains both names, but a letter touches each,
// so the text stays unknown. Unrecognised text is kept in lower case behind "unknown: ", and empty
// text gives plain "unknown".
TEST (ScanReport, ArchitectureNames)
{
    const std::pair<const char*, const char*> cases[] = {
        { "x86_64 arm64", "Universal (arm64+x86_64)" },
        { "Architectures: arm64e x86_64", "Universal (arm64+x86_64)" },
        { "arm64", "arm64" },
        { "x86_64", "x86_64" },
        { "i386", "x86 (32-bit)" },
        { "ELF 32-bit LSB, Intel x86", "x86 (32-bit)" },
        { "xarm64 amd64y", "unknown: xarm64 amd64y" },
        { "x86_64y", "x86 (32-bit)" },   // "x86" followed by "_" is a whole word
        { "Mach-O executable PPC", "unknown: mach-o executable ppc" },
        { "", "unknown" },
    };

    for (auto& [input, expected] : cases)
        EXPECT_EQ (normaliseArchitectureOutput (input), expected) << input;

    // The prefix "unknown: " has 9 characters and the quoted text is cut at 240, so 500 characters
    // of input give 249.
    EXPECT_EQ (normaliseArchitectureOutput (juce::String::repeatedString ("z", 500)).length(), 9 + 240);
}

TEST (ScanReport, ArchitectureCompatibility)
{
    // The last name is the architecture of the running process; translated says whether that
    // process itself runs under translation.
    struct Case { const char* arch; bool audioUnit; bool translated; const char* process; bool compatible; };
    // An arm64 plug-in in an x86_64 process passes only as an Audio Unit with translation off.
    // 32-bit x86 and PPC are refused even as Audio Units, while text that merely could not be
    // recognised is let through. An x86_64 plug-in passes in an arm64 process only when translated
    // is set.
    const Case cases[] = {
        { "x86 (32-bit)", false, false, "x86_64", false },
        { "x86 (32-bit)", true, false, "x86_64", false },
        { "arm64", false, false, "x86_64", false },
        { "arm64", false, true, "x86_64", false },
        { "arm64", true, false, "x86_64", true },
        { "unknown: mach-o executable ppc", false, false, "x86_64", false },
        { "unknown: mach-o executable ppc", true, false, "x86_64", false },
        { "unknown: something", false, false, "x86_64", true },
        { "x86_64", false, false, "x86_64", true },
        { "Universal (arm64+x86_64)", false, false, "arm64", true },
        { "x86_64", false, true, "arm64", true },
        { "x86_64", false, false, "arm64", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (isArchitectureCompatible (c.arch, c.audioUnit, c.translated, c.process), c.compatible)
            << c.arch << " au=" << c.audioUnit << " translated=" << c.translated << " in " << c.process;
}

TEST (ScanReport, ElfHeadersGiveTheArchitecture)
{
    const auto folder = belvarion::test::freshFolder ("elf");
    const auto write = [&] (const char* name, juce::uint8 dataByte, int machine)
    {
        // Only the fields under test are filled in; the rest of the 64 bytes are zero. Byte 5
        // tells the byte order, 1 for little-endian and 2 for big-endian, and bytes 18 and 19 hold
        // the machine number in that order.
        juce::uint8 header[64] = { 0x7f, 'E', 'L', 'F', 2, dataByte };

        // For machine 183 in big-endian order byte 18 is 0 and byte 19 is 183. A reader that
        // ignored the byte order would see 46848 and not recognise it.
        if (dataByte == 2) { header[18] = (juce::uint8) (machine >> 8); header[19] = (juce::uint8) machine; }
        else               { header[18] = (juce::uint8) machine; header[19] = (juce::uint8) (machine >> 8); }

        auto f = folder.getChildFile (name);
        f.replaceWithData (header, sizeof (header));
        return f;
    };

    EXPECT_EQ (elfArchitectureText (write ("x64", 1, 62)), "x86_64");
    EXPECT_EQ (elfArchitectureText (write ("arm", 1, 183)), "arm64");
    EXPECT_EQ (elfArchitectureText (write ("x86", 1, 3)), "i386");
    EXPECT_EQ (elfArchitectureText (write ("big", 2, 183)), "arm64");
    // The header reader says "i386", and only normalising turns that into the name used in
    // reports, so the two functions have to agree on the spelling.
    EXPECT_EQ (normaliseArchitectureOutput (elfArchitectureText (write ("x86b", 1, 3))), "x86 (32-bit)");
    // A file without the ELF signature and a file that does not exist both give empty text rather
    // than an error.
    folder.getChildFile ("text").replaceWithText ("#!/bin/sh\n");
    EXPECT_EQ (elfArchitectureText (folder.getChildFile ("text")), "");
    EXPECT_EQ (elfArchitectureText (folder.getChildFile ("missing")), "");
    // The running test program is itself an ELF file, so its header must lead to the same name
    // that the process reports for itself.
    EXPECT_EQ (normaliseArchitectureOutput (elfArchitectureText (juce::File::getSpecialLocation (juce::File::currentExecutableFile))),
               processArchitectureName());
}

TEST (ScanReport, EnvironmentOfAPluginBundleOnThisSystem)
{
    const auto folder = belvarion::test::freshFolder ("env");
    const auto bundle = folder.getChildFile ("Arm.vst3");
    // The folder says x86_64 but the header written below says arm64, which proves that the
    // architecture is read from the binary and not from its path.
    const auto binary = bundle.getChildFile ("Contents/x86_64-linux/Arm.so");
    binary.getParentDirectory().createDirectory();
    juce::uint8 header[64] = { 0x7f, 'E', 'L', 'F', 2, 1 };
    header[18] = 183;
    // The file is written without being marked executable, which the permissions text checked
    // below has to show.
    binary.replaceWithData (header, sizeof (header));

    const auto env = collectEnvironment (bundle.getFullPathName(), nullptr);
    EXPECT_EQ (env.requestedPath, bundle.getFullPathName());
    EXPECT_EQ (env.resolvedPath, bundle.getFullPathName());
    EXPECT_EQ (env.executablePath, binary.getFullPathName());
    EXPECT_EQ (env.architecture, "arm64");
    EXPECT_EQ (env.hostArchitectures, "x86_64");
    EXPECT_EQ (env.processArchitecture, "x86_64");
    EXPECT_FALSE (env.rosetta);
    // An arm64 VST3 in a native x86_64 process is the refused combination from the compatibility
    // table.
    EXPECT_FALSE (env.architectureCompatible);
    EXPECT_EQ (env.permissions, "readable, not-executable");
    // A check whose tool cannot be started must say so, and not pass for a failed signature or a
    // missing quarantine mark.
    EXPECT_EQ (env.signature, "tool unavailable");
    EXPECT_EQ (env.notarization, "tool unavailable");
    EXPECT_EQ (env.quarantine, "tool unavailable");
    EXPECT_EQ (env.hostHardenedRuntime, "tool unavailable");

    juce::XmlElement e ("ENVIRONMENT");
    env.writeTo (e);
    juce::StringArray names;

    for (int i = 0; i < e.getNumAttributes(); ++i)
        names.add (e.getAttributeName (i));

    // The names are compared in the order they were set, so adding, removing or moving an
    // attribute in writeTo changes this string too.
    EXPECT_EQ (names.joinIntoString (","), "requestedPath,resolvedPath,executablePath,architecture,hostArchitectures,"
                                           "processArchitecture,rosetta,architectureCompatible,signature,notarization,"
                                           "permissions,quarantine,hostHardenedRuntime,hostSandbox,libraryValidation");

    // A bundle without its library stays compatible, so the worker gets the chance to say what is wrong.
    const auto empty = folder.getChildFile ("Empty.vst3");
    empty.createDirectory();
    const auto unresolved = collectEnvironment (empty.getFullPathName(), nullptr);
    EXPECT_TRUE (unresolved.architectureCompatible);
    EXPECT_EQ (unresolved.permissions, "bundle readable; executable unresolved");
    EXPECT_EQ (unresolved.architecture, "unknown");

    juce::PluginDescription au;
    au.name = "Nowhere";
    au.pluginFormatName = "AudioUnit";
    // An Audio Unit identifier is not a file path. When no component answers to it the resolved
    // path stays empty, and the plug-in still counts as compatible because nothing is known
    // against it.
    const auto missing = collectEnvironment ("AudioUnit:Synths/aumu,nwhr,Fake", &au);
    EXPECT_EQ (missing.resolvedPath, "");
    EXPECT_EQ (missing.permissions, "path unresolved");
    EXPECT_TRUE (missing.architectureCompatible);
}

TEST (ScanReport, ToolResultsAreCondensed)
{
    struct Case { CommandResult r; const char* expected; };
    // The order of the checks matters: not started comes first, then the time-out, which wins even
    // over exit code 0 with output, and only then the exit code. Output is added after a colon
    // when there is some, so exit code 3 with "bad seal" becomes "invalid (exit=3): bad seal".
    const Case cases[] = {
        { { false, false, 0, "" }, "tool unavailable" },
        { { true, true, 0, "x" }, "check timed out" },
        { { true, false, 1, "" }, "invalid (exit=1)" },
        { { true, false, 3, "bad seal" }, "invalid (exit=3): bad seal" },
        { { true, false, 0, "ok here" }, "valid: ok here" },
        { { true, false, 0, "" }, "valid" },
    };

    for (auto& c : cases)
        EXPECT_EQ (compactCommandStatus (c.r, "valid", "invalid"), c.expected);

    // The shell prints "hello" with a newline, and the expected output has none, so runCommand
    // trims what it captured. An exit code other than zero still counts as started.
    const auto run = runCommand ({ "/bin/sh", "-c", "echo hello; exit 3" }, 5000);
    EXPECT_TRUE (run.started);
    EXPECT_FALSE (run.expired);
    EXPECT_EQ (run.exitCode, 3);
    EXPECT_EQ (run.output, "hello");
    EXPECT_FALSE (runCommand ({ "/usr/bin/codesign", "--verify" }, 5000).started);
}

TEST (ScanReport, NamesForMatchingKeepOnlyLettersAndDigits)
{
    EXPECT_EQ (normaliseNameForMatching ("My-Synth 2"), normaliseNameForMatching ("My Synth 2"));
    // Accented letters count as letters and are lowered too, while the underscore and the
    // exclamation mark go.
    EXPECT_EQ (normaliseNameForMatching (juce::String::fromUTF8 ("Órgão_X!")), juce::String::fromUTF8 ("órgãox"));
}

TEST (ScanReport, RecordsAndRunningSummaryCounts)
{
    const auto folder = belvarion::test::freshFolder ("report");
    belvarion::test::setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", folder.getFullPathName());
    // The capture starts before the writer exists, so the line naming the report is caught
    // whenever it is logged.
    belvarion::test::LogCapture log;
    ReportWriter writer;
    // Clearing the variable here shows that the writer settles its file when it is constructed;
    // the records below must still land in the folder.
    belvarion::test::setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", {});

    EXPECT_EQ (writer.getFile().getParentDirectory(), folder);
    EXPECT_TRUE (writer.getFile().getFileName().startsWith ("PluginScan-" + writer.getSessionId()));
    EXPECT_TRUE (writer.getFile().hasFileExtension (".jsonl"));
    // Constructing the writer only chooses a name. The file appears with the first record, so a
    // scan that reports nothing leaves none behind.
    EXPECT_FALSE (writer.getFile().exists());

    juce::XmlElement a ("PLUGIN_REPORT");
    a.setAttribute ("token", "t1");
    a.setAttribute ("elapsedMs", 12);
    a.setAttribute ("status", "loaded_success");
    auto* ev = a.createNewChildElement ("EVENT");
    ev->setAttribute ("stage", "activate");
    ev->setAttribute ("code", "0");
    // Only EVENT children reach the record; this one must not show up among the keys.
    a.createNewChildElement ("PLUGIN")->setAttribute ("name", "ignored");
    writer.appendPlugin (a);

    // Without a status this report is counted as "unknown".
    juce::XmlElement b ("PLUGIN_REPORT");
    b.setAttribute ("token", "t2");
    writer.appendPlugin (b);
    // The same report again counts again: the summary adds up records and not distinct tokens.
    writer.appendPlugin (a);
    writer.appendSummary ("VST3");
    // A summary does not reset the counts, so the second one repeats the totals of the first under
    // another format name.
    writer.appendSummary ("AudioUnit");

    const auto lines = juce::StringArray::fromLines (writer.getFile().loadFileAsString().trimEnd());
    // Three plug-in records and two summaries.
    ASSERT_EQ (lines.size(), 5);

    const auto first = juce::JSON::parse (lines[0]);
    auto* obj = first.getDynamicObject();
    ASSERT_NE (obj, nullptr);
    juce::StringArray keys;

    for (auto& p : obj->getProperties())
        keys.add (p.name.toString());

    EXPECT_EQ (keys.joinIntoString (","), "recordType,sessionId,recordedAtUtc,token,elapsedMs,status,events");
    EXPECT_EQ (first["recordType"].toString(), "plugin");
    EXPECT_EQ (first["sessionId"].toString(), writer.getSessionId());
    // Attributes are written as JSON strings, so the number 12 set above comes back as "12". The
    // counts in a summary are real numbers.
    EXPECT_TRUE (first["elapsedMs"].isString());
    EXPECT_EQ (first["elapsedMs"].toString(), "12");
    ASSERT_EQ (first["events"].size(), 1);
    EXPECT_EQ (first["events"][0]["stage"].toString(), "activate");

    // The time differs on every run, so it is taken from the line itself; everything else, spacing
    // included, must match exactly.
    EXPECT_EQ (lines[3], juce::String ("{\"recordType\": \"summary\", \"sessionId\": \"") + writer.getSessionId()
                         + "\", \"format\": \"VST3\", \"recordedAtUtc\": " + juce::JSON::toString (juce::JSON::parse (lines[3])["recordedAtUtc"])
                         + ", \"counts\": {\"loaded_success\": 2, \"unknown\": 1}}");
    EXPECT_EQ (juce::JSON::parse (lines[4])["format"].toString(), "AudioUnit");
    EXPECT_EQ ((int) juce::JSON::parse (lines[4])["counts"]["loaded_success"], 2);

    int reportLines = 0;

    for (auto& l : log.all())
        if (l.startsWith ("PLUGIN_SCAN report="))
        {
            ++reportLines;
            EXPECT_EQ (l, "PLUGIN_SCAN report=" + writer.getFile().getFullPathName());
        }

    // Five records were written, but the path is logged only once.
    EXPECT_EQ (reportLines, 1);
}

TEST (ScanReport, CrashStackReadsTheCrashFileOfAToken)
{
    const auto folder = belvarion::test::freshFolder ("stack");
    belvarion::test::setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", folder.getFullPathName());
    // The explicit line ending keeps JUCE from writing its default "\r\n", which would break the
    // exact comparison below.
    folder.getChildFile ("abc-1.crash.txt").replaceWithText ("signal=11\nstage=x\n", false, false, "\n");
    EXPECT_EQ (readCrashStack ("abc-1"), "signal=11\nstage=x\n");
    EXPECT_EQ (readCrashStack ("other"), "");
    belvarion::test::setEnv ("BELVARION_PLUGIN_SCAN_REPORT_DIR", {});
}
