// A second process for the library crash tests.
//
//   belvarion_library_install_helper install <managed data folder> <https origin> <local origin> <pack file> <stop>
//       installs the pack described by the manifest entry in <pack file>, its https URLs sent to the local server,
//       and prints "DONE 1" or "DONE 0 <message>".
//   belvarion_library_install_helper recover <managed data folder> <stop>
//       settles the transaction journals and prints "DONE 1" or "DONE 0".
//
// <stop> is "none" or the name of a step ("prepared", "part-journaled#2" for its second time): the helper prints
// "PHASE <name>" there and kills itself, as a crash or a power cut would stop it.

#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/LibraryInstaller.h"
#include "services/LibraryTransactions.h"
#include "services/LibraryWorkFiles.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
    using namespace BelvarionServices;

    juce::String stopPhase;
    int stopOccurrence = 1;
    int seenOccurrences = 0;

    void say (const juce::String& line)
    {
        std::printf ("%s\n", line.toRawUTF8());
        std::fflush (stdout);
    }

    void probe (const char* phase)
    {
        if (stopPhase != phase || ++seenOccurrences < stopOccurrence)
            return;

        say (juce::String ("PHASE ") + phase);
        ::kill (::getpid(), SIGKILL);
    }

    void setStop (const juce::String& stop)
    {
        if (stop == "none")
            return;

        stopPhase = stop.upToFirstOccurrenceOf ("#", false, false);
        stopOccurrence = stop.containsChar ('#') ? stop.fromFirstOccurrenceOf ("#", false, false).getIntValue() : 1;
        setLibraryInstallPhaseProbeForTesting (probe);
    }

    void usePlaces (const juce::File& managed)
    {
        DistributionPlaces places;
        places.managedDataFolder = [managed] { return managed; };
        setDistributionPlaces (places);
        setFreeSpaceProviderForTesting ([] (const juce::File&) { return (juce::int64) 1 << 50; });
    }
}

int main (int argc, char** argv)
{
    if (argc < 4)
        return 2;

    const juce::String mode (argv[1]);
    const juce::File managed (juce::String::fromUTF8 (argv[2]));
    juce::ScopedJuceInitialiser_GUI framework;
    usePlaces (managed);

    if (mode == "recover")
    {
        setStop (argv[3]);
        const bool settled = recoverLibraryTransactions();
        say (settled ? "DONE 1" : "DONE 0");
        return settled ? 0 : 1;
    }

    if (mode != "install" || argc < 7)
        return 2;

    const juce::String origin (argv[3]), local (argv[4]);
    setDistributionBaseUrl (origin);
    setDistributionTransportForTesting ([origin, local] (const juce::String& url) -> std::unique_ptr<DistributionStream>
    {
        if (! url.startsWith (origin + "/"))
            return nullptr;

        return std::make_unique<DistributionStream> (local + url.substring (origin.length()), true);
    });

    juce::var entry;
    LibraryPack pack;
    juce::String error;

    if (parseJsonStrict (juce::File (juce::String::fromUTF8 (argv[5])).loadFileAsString(), entry).failed()
        || ! parsePack (entry, pack, error))
    {
        say ("DONE 0 " + error);
        return 1;
    }

    setStop (argv[6]);
    LibraryInstaller installer (pack, nullptr, nullptr);
    const auto result = installer.install();
    say (result.wasOk() ? juce::String ("DONE 1") : "DONE 0 " + result.getErrorMessage());
    return result.wasOk() ? 0 : 1;
}
