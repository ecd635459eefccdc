#pragma once

#include "services/DesktopUpdatePolicy.h"

#include <juce_core/juce_core.h>

#include <functional>

/** The installer of a desktop update: downloaded into the temporary folder with the exact size and SHA-256 that the
    signed policy names, optionally assessed by the operating system, then opened by the system's opener in a child
    process that is not waited for.

    Trust rests on the signed size and digest; the assessment is an extra opinion where the platform has one. */
namespace BelvarionDesktopUpdate
{

/** The commands the installer hand-off runs. */
struct InstallerCommands
{
    /** The assessment's whole command line for an installer (program first, the installer's path among the
        arguments); an empty function or an empty list means the platform has no assessment and the installer is
        trusted on its size and digest alone. Exit code 0 means trusted. */
    std::function<juce::StringArray (const juce::File&)> assessment;
    /** How long the assessment may take before it is killed and counted as a refusal. */
    int assessmentWaitMs = 20000;
    /** The opener: program (searched on PATH) and leading arguments; the installer's full path is added last. */
    juce::StringArray opener;
};

/** The platform's commands: on Linux no assessment and "xdg-open"; on macOS the system's assessment tool and "open". */
InstallerCommands defaultInstallerCommands();

/** Any thread: the commands in use. */
InstallerCommands installerCommands();
/** Message thread, before the gate runs (tests plug their own); `defaultInstallerCommands()` restores. */
void setInstallerCommands (InstallerCommands commands);

/** The macOS assessment's command line: the "open" type with the primary-signature context for a disk image (".dmg"
    in any letter case), the "install" type for anything else. */
juce::StringArray macGatekeeperAssessmentCommand (const juce::File& installer);

/** The folder the installer is downloaded into: "BelvarionUpdate" in the framework's temporary folder. */
juce::File installerDownloadFolder();

/** Downloads the policy's installer into the download folder (`installerFile` is set to its place) and checks its
    exact size and SHA-256. `progress` (may be empty) gets the fraction after every chunk. A stop requested through
    `interrupt` (may be null, and cancels the stream in progress from any thread) or of the calling thread ends the
    download at the next chunk. Every failure deletes the file. Blocks: background threads only. */
bool downloadAndVerifyInstaller (const Policy& policy, juce::File& installerFile, juce::String& error,
                                 const std::function<void (double)>& progress,
                                 BelvarionServices::FetchInterrupt* interrupt = nullptr);

/** Runs the assessment on the installer: true when it accepts (or the platform has none). Blocks up to the
    assessment's wait; a stop request kills it sooner. Background threads only. */
bool operatingSystemTrustsInstaller (const juce::File& installer, juce::String& error,
                                     BelvarionServices::FetchInterrupt* interrupt = nullptr);

/** Starts the opener on the installer without waiting for it; true when it started. Any thread. */
bool launchInstaller (const juce::File& installer, juce::String& error);

} // namespace BelvarionDesktopUpdate
