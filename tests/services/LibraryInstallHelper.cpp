// A second process for the library and timbre crash tests.
//
//   belvarion_library_install_helper install <managed data folder> <https origin> <local origin> <pack file> <stop>
//       installs the pack described by the manifest entry in <pack file>, its https URLs sent to the local server,
//       and prints "DONE 1" or "DONE 0 <message>".
//   belvarion_library_install_helper recover <managed data folder> <stop>
//       settles the transaction journals and prints "DONE 1" or "DONE 0".
//   belvarion_library_install_helper timbre <managed data folder> <https origin> <local origin> <catalog file> <stop>
//       installs the first timbre of the catalogue in <catalog file> the same way.
//   belvarion_library_install_helper timbre-recover <managed data folder> <catalog file> <stop>
//       settles an interrupted commit of that timbre.
//
// <stop> is "none" or the name of a step ("prepared", "part-journaled#2" for its second time): the helper prints
// "PHASE <name>" there and kills itself, as a crash or a power cut would stop it.

#include "services/DistributionConfig.h"
#include "services/DistributionValues.h"
#include "services/LibraryInstaller.h"
#include "services/LibraryTransactions.h"
#include "services/LibraryWorkFiles.h"
#include "services/TimbreCommit.h"
#include "services/TimbreInstaller.h"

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

    /** Sends the https origin's URLs to the local server. */
    void useLocalServer (const juce::String& origin, const juce::String& local)
    {
        setDistributionBaseUrl (origin);
        setDistributionTransportForTesting ([origin, local] (const juce::String& url) -> std::unique_ptr<DistributionStream>
        {
            if (! url.startsWith (origin + "/"))
                return nullptr;

            return std::make_unique<DistributionStream> (local + url.substring (origin.length()), true);
        });
    }

    int finish (const juce::Result& result)
    {
        say (result.wasOk() ? juce::String ("DONE 1") : "DONE 0 " + result.getErrorMessage());
        return result.wasOk() ? 0 : 1;
    }

    int runTimbre (const juce::String& mode, int argc, char** argv)
    {
        const bool recovering = mode == "timbre-recover";

        if (argc < (recovering ? 5 : 7))
            return 2;

        if (! recovering)
            useLocalServer (argv[3], argv[4]);

        const juce::File catalogFile (juce::String::fromUTF8 (argv[recovering ? 3 : 5]));
        const auto catalog = BelvarionTimbreCatalog::parseCatalogJson (catalogFile.loadFileAsString());

        if (! catalog.ok)
            return finish (juce::Result::fail (catalog.error));

        const auto& instrument = catalog.instruments.front();
        setStop (argv[recovering ? 4 : 6]);

        if (recovering)
        {
            const std::lock_guard<std::mutex> lock (BelvarionTimbreCatalog::installerCommitMutex());
            return finish (BelvarionTimbreCatalog::recoverInterruptedInstallUnlocked (instrument, instrument.installFolder()));
        }

        BelvarionTimbreCatalog::Installer installer (instrument, nullptr, nullptr);
        return finish (installer.install());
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

    if (mode.startsWith ("timbre"))
        return runTimbre (mode, argc, argv);

    if (mode != "install" || argc < 7)
        return 2;

    useLocalServer (argv[3], argv[4]);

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
    return finish (installer.install());
}
