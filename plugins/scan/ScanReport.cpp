/*
 * Gathers what can be learned about a plug-in's binary and the host process, words the reason of a
 * failure and appends scan records to a session file. collectEnvironment resolves a path to an
 * executable, reads its architecture from the ELF header and asks external tools about signature
 * and quarantine, waiting for each in turn. motivoDaFalha later reads such attributes back from a
 * report element, together with its status, error code and events, and gives a short Portuguese
 * text. ReportWriter stores each report as one JSON line and counts the statuses for the summary;
 * separate locks guard the file and the counts.
 */
#include "plugins/scan/ScanReport.h"
#include "plugins/scan/CrashCapture.h"
#include "plugins/scan/ScanProtocol.h"
#include "files/RegularFiles.h"

#include <unistd.h>

namespace BelvarionPluginScan
{

// Fixed when the program is built. The same names come out of elfArchitectureText and
// normaliseArchitectureOutput, so isArchitectureCompatible can compare them as text.
juce::String processArchitectureName()
{
   #if defined (__x86_64__)
    return "x86_64";
   #elif defined (__aarch64__)
    return "arm64";
   #elif defined (__i386__)
    return "i386";
   #else
    return "unknown";
   #endif
}

EnvironmentReport::EnvironmentReport() : processArchitecture (processArchitectureName())
{
    // Translation of one architecture by another is a feature of another system; here a process runs natively.
    rosetta = false;
}

// Empty values are written too. motivoDaFalha depends on this: an empty "executablePath" means
// none was found, while an absent one means no environment was recorded.
void EnvironmentReport::writeTo (juce::XmlElement& e) const
{
    e.setAttribute ("requestedPath", requestedPath);
    e.setAttribute ("resolvedPath", resolvedPath);
    e.setAttribute ("executablePath", executablePath);
    e.setAttribute ("architecture", architecture);
    e.setAttribute ("hostArchitectures", hostArchitectures);
    e.setAttribute ("processArchitecture", processArchitecture);
    e.setAttribute ("rosetta", rosetta ? "1" : "0");
    e.setAttribute ("architectureCompatible", architectureCompatible ? "1" : "0");
    e.setAttribute ("signature", signature);
    e.setAttribute ("notarization", notarization);
    e.setAttribute ("permissions", permissions);
    e.setAttribute ("quarantine", quarantine);
    e.setAttribute ("hostHardenedRuntime", hostHardenedRuntime);
    e.setAttribute ("hostSandbox", hostSandbox);
    e.setAttribute ("libraryValidation", libraryValidation);
}

std::unique_ptr<juce::XmlElement> environmentToXml (const EnvironmentReport& report)
{
    auto e = std::make_unique<juce::XmlElement> ("ENVIRONMENT");
    report.writeTo (*e);
    return e;
}

// Blocks the caller until the program ends or the timeout passes, then collects its output. The
// caller must check started and expired before it relies on exitCode.
CommandResult runCommand (const juce::StringArray& arguments, int timeoutMs)
{
    CommandResult r;

    // Starting a missing program still forks; such a child would only report exit 255. A missing tool is a tool
    // that could not be started.
    if (arguments.isEmpty() || (juce::File::isAbsolutePath (arguments[0]) && ! juce::File (arguments[0]).existsAsFile()))
        return r;

    juce::ChildProcess process;
    // Standard error is read along with standard output because codesign prints its details there,
    // and collectEnvironment searches them.
    r.started = process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);

    if (! r.started)
        return r;

    juce::MemoryOutputStream output;
    // A negative timeout counts as 0: the waiting loop is skipped and a program that is still
    // running is stopped at once.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    char buffer[4096];

    // The tools read here print a few lines; their output fits the pipe while they run. The process is asked once
    // more only while it runs: asking after it has been reaped would lose its exit status.
    bool running = process.isRunning();

    while (running && juce::Time::getMillisecondCounter() < end)
    {
        juce::Thread::sleep (5);
        running = process.isRunning();
    }

    // The program is killed and given up to a second to go away before the pipe is drained.
    // Whatever it printed until then is still kept in output.
    if (running)
    {
        r.expired = true;
        process.kill();
        process.waitForProcessToFinish (1000);
    }

    for (;;)
    {
        const auto n = process.readProcessOutput (buffer, (int) sizeof (buffer));

        if (n <= 0)
            break;

        output.write (buffer, (size_t) n);
    }

    r.output = output.toUTF8().trim();
    r.exitCode = (int) process.getExitCode();
    return r;
}

// The order of the tests matters: the exit code means nothing for a program that never started or
// was killed. With "valid" and "invalid", exit 3 and the output "no seal" give "invalid (exit=3):
// no seal", and exit 0 without output gives "valid".
juce::String compactCommandStatus (const CommandResult& r, const juce::String& okText, const juce::String& failText)
{
    if (! r.started)
        return "tool unavailable";

    if (r.expired)
        return "check timed out";

    if (r.exitCode != 0)
        return failText + " (exit=" + juce::String (r.exitCode) + ")" + (r.output.isNotEmpty() ? ": " + r.output : juce::String());

    if (r.output.isNotEmpty())
        return okText + ": " + r.output;

    return okText;
}

namespace
{
    bool containsWholeWord (const juce::String& text, const juce::String& word)
    {
        // The search resumes one character after a rejected hit, so a later whole word is still
        // found: in "arm64e arm64" the first hit fails on the "e" and the second succeeds.
        for (int i = text.indexOf (word); i >= 0; i = text.indexOf (i + 1, word))
        {
            // Zero stands for the edge of the text and is neither letter nor digit, so a word at
            // the very start or end counts as whole.
            const auto before = i > 0 ? text[i - 1] : (juce::juce_wchar) 0;
            const auto afterIndex = i + word.length();
            const auto after = afterIndex < text.length() ? text[afterIndex] : (juce::juce_wchar) 0;

            if (! juce::CharacterFunctions::isLetterOrDigit (before) && ! juce::CharacterFunctions::isLetterOrDigit (after))
                return true;
        }

        return false;
    }
}

// Maps a tool's or header's text to the few names isArchitectureCompatible understands. "x86_64"
// has to be tested before "x86": the underscore is not a letter or digit, so "x86" counts as a
// whole word inside "x86_64" and would turn a 64-bit binary into a 32-bit one.
juce::String normaliseArchitectureOutput (const juce::String& text)
{
    const auto lower = text.toLowerCase();
    // "arm64e" needs its own search because the trailing letter keeps "arm64" from matching inside
    // it.
    const bool arm = containsWholeWord (lower, "arm64") || containsWholeWord (lower, "arm64e");
    const bool x64 = containsWholeWord (lower, "x86_64");

    if (arm && x64)
        return "Universal (arm64+x86_64)";

    if (arm)
        return "arm64";

    if (x64)
        return "x86_64";

    if (containsWholeWord (lower, "i386") || containsWholeWord (lower, "x86"))
        return "x86 (32-bit)";

    // Unrecognised text is kept, cut to 240 characters. "elf machine 243" becomes "unknown: elf
    // machine 243", and that prefix is what lets the compatibility test give it the benefit of the
    // doubt.
    if (lower.isNotEmpty())
        return "unknown: " + lower.substring (0, 240);

    return "unknown";
}

juce::String elfArchitectureText (const juce::File& binary)
{
    // The scanning thread reads this before any child runs: a module that is a FIFO must not make it wait.
    const auto in = belvarion::files::openRegularFile (binary);

    if (in == nullptr)
        return {};

    // Twenty bytes reach just past the machine field at offsets 18 and 19. A file shorter than
    // that, or one without the ELF mark, gives an empty text.
    juce::uint8 header[20] = {};

    if (in->read (header, (int) sizeof (header)) != (int) sizeof (header)
         || header[0] != 0x7f || header[1] != 'E' || header[2] != 'L' || header[3] != 'F')
        return {};

    const bool bigEndian = header[5] == 2;
    // The file's own byte order decides how the two bytes combine. Little-endian 0x3E 0x00 gives
    // 62, "x86_64"; 0xB7 0x00 gives 183, "arm64".
    const int machine = bigEndian ? (header[18] << 8) | header[19] : header[18] | (header[19] << 8);

    switch (machine)
    {
        case 62:  return "x86_64";
        case 183: return "arm64";
        case 3:   return "i386";
        default:  return "elf machine " + juce::String (machine);
    }
}

namespace
{
    /** Letters and digits in the Unicode sense without depending on the process locale: ASCII letters and digits,
        and every character beyond ASCII outside the blocks of punctuation, symbols and spaces. */
    bool isLetterOrDigitAnyLocale (juce::juce_wchar c)
    {
        if (c < 0x80)
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');

        // 0xD7 and 0xF7 are the multiplication and division signs, which sit in the middle of the
        // accented letters.
        if (c < 0xC0 || c == 0xD7 || c == 0xF7)
            return false;

        if ((c >= 0x2000 && c <= 0x2BFF) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE4F)
             || (c >= 0xFF00 && c <= 0xFF0F) || (c >= 0xD800 && c <= 0xF8FF) || c >= 0xFFF0)
            return false;

        return true;
    }

    juce::juce_wchar lowerAnyLocale (juce::juce_wchar c)
    {
        // Upper-case Latin-1 letters lie 0x20 below their lower-case forms: 0xC9 becomes 0xE9.
        // 0xD7 is left out because it would turn into the division sign.
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            return c + 0x20;

        return juce::CharacterFunctions::toLowerCase (c);
    }
}

// Reduces a name to lower-case letters and digits so that spacing and punctuation do not matter:
// "Foo-Bar 2" and "foobar2" give the same key. Case is folded before the filter runs.
juce::String normaliseNameForMatching (const juce::String& text)
{
    juce::String out;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = lowerAnyLocale (p.getAndAdvance());

        if (isLetterOrDigitAnyLocale (c))
            out += juce::String::charToString (c);
    }

    return out;
}

// Gives the file itself when it is a regular file, otherwise searches a bundle folder from the
// most specific place to the least. An empty File means nothing usable was found, and callers
// compare against that.
juce::File resolveBundleExecutable (const juce::File& file)
{
    using belvarion::files::FileKind;
    const auto isRegular = [] (const juce::File& f) { return belvarion::files::kindOf (f) == FileKind::regular; };
    const auto kind = belvarion::files::kindOf (file);

    // Only a regular file is an executable: a FIFO, a device or a socket in its place is never read.
    if (kind == FileKind::regular)
        return file;

    if (kind != FileKind::folder)
        return {};

    // A VST3 bundle on this system keeps its library per architecture; other bundles keep it in "Contents/MacOS".
    const auto linuxBinary = file.getChildFile ("Contents").getChildFile (processArchitectureName() + "-linux")
                                 .getChildFile (file.getFileNameWithoutExtension() + ".so");

    if (isRegular (linuxBinary))
        return linuxBinary;

    const auto macos = file.getChildFile ("Contents/MacOS");
    const auto named = macos.getChildFile (file.getFileNameWithoutExtension());

    if (isRegular (named))
        return named;

    // Last resort for a bundle whose binary is not named after it: the first regular file directly
    // in the folder. With several files the choice follows the directory's own order.
    for (const auto& entry : juce::RangedDirectoryIterator (macos, false, "*", juce::File::findFiles))
        if (isRegular (entry.getFile()))
            return entry.getFile();

    return {};
}

// Finds an Audio Unit's bundle by name, since such a plug-in may be identified by something other
// than a path. Bundles below the roots are scored and the path of the best one is returned, or an
// empty text when none scores above 0.
juce::String resolveAudioUnitBundle (const juce::PluginDescription& description)
{
    const juce::File roots[] = {
        juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Library/Audio/Plug-Ins/Components"),
        juce::File ("/Library/Audio/Plug-Ins/Components"),
        juce::File ("/System/Library/Audio/Plug-Ins/Components"),
        juce::File ("/System/Library/Components")
    };

    const auto nameKey = normaliseNameForMatching (description.descriptiveName.isNotEmpty() ? description.descriptiveName
                                                                                            : description.name);
    const auto makerKey = normaliseNameForMatching (description.manufacturerName);
    juce::String best;
    int bestScore = 0;
    bool any = false;

    for (auto& root : roots)
    {
        if (! root.isDirectory())
            continue;

        for (const auto& entry : juce::RangedDirectoryIterator (root, true, "*.component", juce::File::findDirectories,
                                                                juce::File::FollowSymlinks::yes))
        {
            const auto key = normaliseNameForMatching (entry.getFile().getFileNameWithoutExtension());
            // Equal keys score 100, one key inside the other 50, and the maker's name adds 10. For
            // "Reverb" by "Acme", "AcmeReverb" gets 60 and wins over "ReverbPro" with 50.
            int score = key == nameKey ? 100 : ((key.contains (nameKey) || nameKey.contains (key)) ? 50 : 0);

            if (makerKey.isNotEmpty() && key.contains (makerKey))
                score += 10;

            // Only a strictly higher score replaces the choice, so among equals the first one
            // found stays, and earlier roots win over later ones.
            if (! any || score > bestScore)
            {
                any = true;
                bestScore = score;
                best = entry.getFile().getFullPathName();
            }
        }
    }

    return bestScore > 0 ? best : juce::String();
}

// The tests run from firm refusals to guesses and their order is part of the result. In an x86_64
// process "Universal (arm64+x86_64)" is accepted because it contains the process's name, and plain
// "arm64" is refused.
bool isArchitectureCompatible (const juce::String& architecture, bool isAudioUnit, bool translated,
                               const juce::String& processArchitecture)
{
    const auto a = architecture.toLowerCase();

    if (a.contains ("32-bit") || a.contains ("i386"))
        return false;

    // Must come before the "unknown" test: normaliseArchitectureOutput turns a text such as "ppc"
    // into "unknown: ppc", which would otherwise be accepted. For an Audio Unit this is the final
    // answer.
    if (isAudioUnit || a.contains ("ppc"))
        return ! a.contains ("ppc");

    // A binary whose architecture could not be read is let through; loading it will tell.
    if (a.startsWith ("unknown"))
        return true;

    if (a.contains (processArchitecture.toLowerCase()))
        return true;

    if (translated)
        return a.contains ("x86_64");

    return false;
}

// Blocks while the tools run: with an executable found, the timeouts add up to 30 seconds. Tools
// that are not installed cost nothing, as runCommand returns at once for them. The description may
// be null; without one there is no search for an Audio Unit bundle.
EnvironmentReport collectEnvironment (const juce::String& path, const juce::PluginDescription* description)
{
    EnvironmentReport env;
    env.requestedPath = path;

    const bool describedAsAudioUnit = description != nullptr && description->pluginFormatName.containsIgnoreCase ("AudioUnit");
    juce::File file;

    // Identifiers that are not absolute paths leave file empty, because juce::File expects an
    // absolute path. The later steps test for that empty file.
    if (juce::File::isAbsolutePath (path))
        file = juce::File (path);

    // The name search is only a fallback for an Audio Unit whose path leads to nothing on disk.
    if (description != nullptr && ! file.exists() && describedAsAudioUnit)
        if (auto bundle = resolveAudioUnitBundle (*description); bundle.isNotEmpty())
            file = juce::File (bundle);

    if (file != juce::File() && file.exists())
        env.resolvedPath = file.getFullPathName();

    const auto executable = file != juce::File() ? resolveBundleExecutable (file) : juce::File();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    // The multi-architecture tool does not exist here; the ELF header says the same thing.
    if (auto hostArch = elfArchitectureText (self); hostArch.isNotEmpty())
        env.hostArchitectures = normaliseArchitectureOutput (hostArch);

    if (executable != juce::File())
    {
        env.executablePath = executable.getFullPathName();
        env.architecture = normaliseArchitectureOutput (elfArchitectureText (executable));

        // Any one of three signs is enough: the identifier's prefix, the described format or the
        // bundle's extension.
        const bool isAudioUnit = path.startsWithIgnoreCase ("AudioUnit:") || describedAsAudioUnit
                              || file.hasFileExtension (".component");
        env.architectureCompatible = isArchitectureCompatible (env.architecture, isAudioUnit, env.rosetta,
                                                               env.processArchitecture);

        const auto exePath = executable.getFullPathName();
        // Both rights are asked for the user running this process, giving texts such as "readable,
        // not-executable".
        env.permissions = juce::String (::access (exePath.toRawUTF8(), R_OK) == 0 ? "readable" : "not-readable")
                        + ", " + (::access (exePath.toRawUTF8(), X_OK) == 0 ? "executable" : "not-executable");

        // The tools are pointed at the whole bundle, not at the binary inside it, since signature
        // and quarantine belong to the bundle.
        const auto target = file.exists() ? file.getFullPathName() : exePath;
        env.signature = compactCommandStatus (runCommand ({ "/usr/bin/codesign", "--verify", "--strict", "--verbose=2", target }, 5000),
                                              "valid", "invalid");
        env.notarization = compactCommandStatus (runCommand ({ "/usr/sbin/spctl", "--assess", "--type", "execute", "--verbose=4", target }, 10000),
                                                 "accepted by Gatekeeper", "not accepted by Gatekeeper");
        const auto xattr = runCommand ({ "/usr/bin/xattr", "-p", "com.apple.quarantine", target }, 5000);
        // compactCommandStatus does not fit here: xattr also ends with an error code when the
        // attribute simply is not there, and that is the ordinary "absent" case.
        env.quarantine = ! xattr.started ? juce::String ("tool unavailable")
                                         : (xattr.exitCode == 0 && ! xattr.expired ? "present: " + xattr.output : juce::String ("absent"));
    }
    else
    {
        // executablePath stays empty on this branch, which motivoDaFalha can later read as a
        // bundle without a module.
        env.permissions = file != juce::File() && file.exists() && file.hasReadAccess() ? "bundle readable; executable unresolved"
                                                                                        : "path unresolved";
    }

    // These two runs look at the host's own executable, not at the plug-in, so they happen whether
    // or not a plug-in binary was resolved.
    const auto hardened = runCommand ({ "/usr/bin/codesign", "-dv", "--verbose=4", self.getFullPathName() }, 5000);
    const auto entitlements = runCommand ({ "/usr/bin/codesign", "-d", "--entitlements", ":-", self.getFullPathName() }, 5000);

    if (! hardened.started)
        env.hostHardenedRuntime = "tool unavailable";
    else
        env.hostHardenedRuntime = hardened.output.toLowerCase().contains ("runtime") ? "enabled" : "not detected";

    if (! entitlements.started)
    {
        env.hostSandbox = "tool unavailable";
        env.libraryValidation = "tool unavailable";
    }
    else
    {
        const auto text = entitlements.output.toLowerCase();
        env.hostSandbox = text.contains ("com.apple.security.app-sandbox") ? "enabled" : "disabled";
        env.libraryValidation = text.contains ("com.apple.security.cs.disable-library-validation")
                                    ? "disabled (third-party plug-ins allowed)" : "enabled or entitlement missing";
    }

    return env;
}

namespace
{
    /** The call a failure names: for a failure the plug-in reported, the first critical call that failed (a module
        that would not load is named by its loading, not by the count of classes that could then not be read). */
    juce::String failedCallOf (const juce::XmlElement& report, bool inFlight)
    {
        // After a crash or timeout the call in progress has no "end" event of its own, so the
        // events are skipped and the recorded "failureCall" is used. An earlier failed call would
        // put the blame in the wrong place.
        if (! inFlight)
            for (auto* event : report.getChildWithTagNameIterator ("EVENT"))
                if (event->getStringAttribute ("event") == "end" && event->getStringAttribute ("success") == "0"
                     && event->getStringAttribute ("critical") == "1" && event->getStringAttribute ("call").isNotEmpty())
                    return event->getStringAttribute ("call");

        // Without a named call the stage has to do, which may itself be empty.
        const auto call = report.getStringAttribute ("failureCall");
        return call.isNotEmpty() ? call : report.getStringAttribute ("failureStage");
    }

    /** The kind of file a refused bundle or module is ("fileKind" of its preflight record), in words. */
    juce::String kindInWords (const juce::XmlElement& report)
    {
        const auto kind = report.getStringAttribute ("fileKind");

        if (kind == "fifo")    return "FIFO";
        if (kind == "device")  return "dispositivo";
        if (kind == "socket")  return "socket";
        if (kind == "folder")  return "pasta";
        // Also the answer when the record has no "fileKind" or one not listed above.
        return juce::String::fromUTF8 ("ilegível");
    }
}

// Goes from the most telling evidence to the most general and returns at the first match; an empty
// text means the status has no failure wording here. A "crash" with failureCall "VST3
// GetPluginFactory" gives "crash em VST3 GetPluginFactory".
juce::String motivoDaFalha (const juce::XmlElement& report)
{
    const auto status = report.getStringAttribute ("status");
    const auto code = report.getStringAttribute ("errorCode");

    if (status == "crash")
        return "crash em " + failedCallOf (report, true);

    if (status == "timeout")
        return "timeout em " + failedCallOf (report, true);

    if (status == "architecture_incompatible")
        return "incompatibilidade: arquitetura " + report.getStringAttribute ("architecture");

    // The specific bundle and module codes are tested before the general statuses below, which
    // would reduce them to "falha em" and a call name.
    if (code == "vst3_bundle_unreachable")
        return juce::String::fromUTF8 ("link quebrado ou em laço");

    if (code == "vst3_bundle_not_regular")
        return juce::String::fromUTF8 ("não é pasta nem arquivo comum (") + kindInWords (report) + ")";

    if (code == "vst3_module_not_regular")
        return juce::String::fromUTF8 ("o módulo não é um arquivo comum (") + kindInWords (report) + ")";

    if (status == "initialization_failure" || status == "plugin_internal_error")
    {
        // The environment found no executable in a bundle that is there: the bundle holds no module at all.
        if (report.hasAttribute ("executablePath") && report.getStringAttribute ("executablePath").isEmpty()
             && report.getStringAttribute ("resolvedPath").isNotEmpty() && report.getStringAttribute ("phase") == "vst3_inventory")
            return juce::String::fromUTF8 ("pacote sem módulo");

        const auto call = failedCallOf (report, false);

        // These texts must match the call names in the recorded events exactly; a renamed call
        // falls through to the general wording.
        if (call == "VST3 load module")
            return juce::String::fromUTF8 ("o módulo não carregou");

        if (call == "VST3 GetPluginFactory")
            return juce::String::fromUTF8 ("o módulo não tem fábrica de plugins");

        return "falha em " + call;
    }

    if (status == "host_internal_error")
        return juce::String::fromUTF8 ("o scanner não concluiu (") + code + ")";

    return {};
}

// The token is the link between a request and its crash file, which is looked up as token +
// ".crash.txt" in the report folder. A missing, oversized or non-regular file gives an empty text.
juce::String readCrashStack (const juce::String& token)
{
    // The handler writes a few kilobytes; anything far beyond that, or not a regular file, is not a crash file.
    juce::MemoryBlock bytes;

    if (! belvarion::files::readRegularFile (getReportDirectory().getChildFile (token + ".crash.txt"), 1024 * 1024, bytes))
        return {};

    return juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
}

//==============================================================================
ReportWriter::ReportWriter()
{
    const auto time = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    const auto token = makeScanToken();
    // Keeps only the random half of the token, since the time is already in front in readable
    // form: a token ending in "-9f3a" gives the time followed by "-9f3a". The file itself is not
    // created until the first record is appended.
    sessionId = time + "-" + token.fromLastOccurrenceOf ("-", false, false);
    file = getReportDirectory().getChildFile ("PluginScan-" + sessionId + ".jsonl");
}

// Values are copied as text, so numbers and flags arrive in the JSON as strings. A property of the
// same name already in the object is replaced.
void ReportWriter::copyAttributes (const juce::XmlElement& element, juce::DynamicObject& object)
{
    for (int i = 0; i < element.getNumAttributes(); ++i)
        object.setProperty (element.getAttributeName (i), element.getAttributeValue (i));
}

void ReportWriter::appendJson (const juce::var& value)
{
    // The second argument keeps the whole value on one line; the file holds one record per line
    // and could not be read line by line otherwise.
    const auto line = juce::JSON::toString (value, true, 15) + "\n";
    bool first;
    {
        // Covers both the flag and the append, so records from different threads do not mix and
        // just one caller sees itself as first.
        const std::lock_guard<std::mutex> l (writeLock);
        first = ! written;
        written = true;
        file.getParentDirectory().createDirectory();
        file.appendText (line, false, false, "\n");
    }

    // Logged after the lock is released, so a slow logger does not hold up other writers.
    if (first)
        juce::Logger::writeToLog ("PLUGIN_SCAN report=" + file.getFullPathName());
}

void ReportWriter::appendPlugin (const juce::XmlElement& report)
{
    auto* object = new juce::DynamicObject();
    // The var takes shared ownership at once; the raw pointer stays usable below only while value
    // is alive.
    juce::var value (object);
    object->setProperty ("recordType", "plugin");
    object->setProperty ("sessionId", sessionId);
    object->setProperty ("recordedAtUtc", juce::Time::getCurrentTime().toISO8601 (true));
    // Copied after the fixed properties, so a report attribute with one of their names wins.
    // "events" is set later and therefore keeps its place.
    copyAttributes (report, *object);

    juce::Array<juce::var> events;

    for (auto* e : report.getChildWithTagNameIterator ("EVENT"))
    {
        auto* eventObject = new juce::DynamicObject();
        copyAttributes (*e, *eventObject);
        events.add (juce::var (eventObject));
    }

    object->setProperty ("events", events);
    appendJson (value);

    // A report without the attribute is counted as "unknown", so the summary's counts still add up
    // to the number of plug-in records.
    const auto status = report.hasAttribute ("status") ? report.getStringAttribute ("status") : juce::String ("unknown");
    // Taken after appendJson has returned, so the file lock and the counts lock are not held
    // together.
    const std::lock_guard<std::mutex> l (countsLock);
    ++statusCounts[status];
}

// The counts cover everything this writer has recorded so far and are not reset here: a second
// summary includes the plug-ins of the first, whatever format it names.
void ReportWriter::appendSummary (const juce::String& formatName)
{
    auto* object = new juce::DynamicObject();
    juce::var value (object);
    object->setProperty ("recordType", "summary");
    object->setProperty ("sessionId", sessionId);
    object->setProperty ("format", formatName);
    object->setProperty ("recordedAtUtc", juce::Time::getCurrentTime().toISO8601 (true));

    auto* counts = new juce::DynamicObject();
    {
        // Held just while the counts are copied, so the file is written without blocking threads
        // that are counting.
        const std::lock_guard<std::mutex> l (countsLock);

        for (auto& [status, count] : statusCounts)
            counts->setProperty (status, count);
    }

    object->setProperty ("counts", juce::var (counts));
    appendJson (value);
}

} // namespace BelvarionPluginScan
