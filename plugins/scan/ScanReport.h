#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <mutex>
#include <optional>

namespace BelvarionPluginScan
{

/** One candidate's environment: where its file and executable are, which architectures it and the application
    carry, whether it can load here, and what the platform's signature tools say. Written into every request and
    every report record. A value type. */
struct EnvironmentReport
{
    EnvironmentReport();

    juce::String requestedPath, resolvedPath, executablePath;
    juce::String architecture = "unknown";
    juce::String hostArchitectures = "x86_64";
    juce::String processArchitecture;
    bool rosetta = false;
    bool architectureCompatible = true;
    juce::String signature = "not checked on this platform";
    juce::String notarization = "not checked on this platform";
    juce::String permissions = "unknown";
    juce::String quarantine = "unknown";
    juce::String hostHardenedRuntime = "unknown";
    juce::String hostSandbox = "unknown";
    juce::String libraryValidation = "unknown";

    /** Sets the fifteen attributes in their fixed order. */
    void writeTo (juce::XmlElement& element) const;
};

std::unique_ptr<juce::XmlElement> environmentToXml (const EnvironmentReport& report);

/** The architecture this build runs as ("x86_64", "arm64", ...). */
juce::String processArchitectureName();

struct CommandResult
{
    bool started = false;
    bool expired = false;
    int exitCode = 0;
    juce::String output;
};

/** Runs a tool with its output captured, killing it past the limit. A tool that does not exist on this system is
    "not started". Any thread. */
CommandResult runCommand (const juce::StringArray& arguments, int timeoutMs);

juce::String compactCommandStatus (const CommandResult& result, const juce::String& okText,
                                   const juce::String& failText);

/** "Universal (arm64+x86_64)", "arm64", "x86_64", "x86 (32-bit)", "unknown: ..." or "unknown". */
juce::String normaliseArchitectureOutput (const juce::String& text);

/** The architecture text of an ELF binary's header ("x86_64", "arm64", "i386"), empty when the file is not ELF.
    This system's stand-in for the multi-architecture tool. */
juce::String elfArchitectureText (const juce::File& binary);

/** Letters and digits only, lower case. */
juce::String normaliseNameForMatching (const juce::String& text);

/** The executable of a bundle folder or the file itself; empty when none. */
juce::File resolveBundleExecutable (const juce::File& file);

/** The Audio Unit bundle that best matches a description, empty when none. */
juce::String resolveAudioUnitBundle (const juce::PluginDescription& description);

/** The architecture rule: whether a plug-in of this architecture text can load in this process. */
bool isArchitectureCompatible (const juce::String& architecture, bool isAudioUnit, bool translated,
                               const juce::String& processArchitecture);

EnvironmentReport collectEnvironment (const juce::String& path, const juce::PluginDescription* description);

/** Why the attempt that a report record describes yielded no plug-in, in the player's words (those of the scan's
    end box, whose details the report keeps): "crash em <call>" and "timeout em <call>" with the call it was in,
    "falha em <call>" with the first critical call that failed (or what a module that did not load lacks),
    "incompatibilidade: arquitetura <architecture>", what a refused bundle or its module is, "o scanner não
    concluiu (<code>)" when the fault was the scanner's; empty for a record of success, of a skipped class or of a
    policy skip. */
juce::String motivoDaFalha (const juce::XmlElement& report);

/** The crash file of a request, or empty text. */
juce::String readCrashStack (const juce::String& token);

/** The JSON-lines scan report of one application run: one record per phase attempt, one summary per format scan.
    appendPlugin on the scanning thread, appendSummary on the message thread; both serialise themselves. */
class ReportWriter
{
public:
    ReportWriter();

    void appendPlugin (const juce::XmlElement& report);
    void appendSummary (const juce::String& formatName);

    juce::File getFile() const { return file; }
    juce::String getSessionId() const { return sessionId; }

private:
    static void copyAttributes (const juce::XmlElement& element, juce::DynamicObject& object);
    void appendJson (const juce::var& value);

    juce::File file;
    juce::String sessionId;
    std::mutex countsLock, writeLock;
    bool written = false;
    std::map<juce::String, int> statusCounts;
};

} // namespace BelvarionPluginScan
