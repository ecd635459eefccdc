#pragma once

// Timbres served by a local server, installers run to their result, and folder snapshots for the timbre tests. The
// places, archives and outcomes of the library tests are reused as they are.

#include "services/TimbreInstaller.h"
#include "tests/services/LibraryTestSupport.h"

#include <map>

namespace belvarion::test::services
{

using TimbreFiles = std::vector<std::pair<std::string, std::string>>;

/** A timbre served by the local server: its catalogue entry and what the server holds. */
struct ServedTimbre
{
    BelvarionTimbreCatalog::Instrument instrument;
    std::string archive;
    std::vector<std::string> pieces;  // the bytes behind each request target (the archive itself without parts)
    std::vector<std::string> targets; // request target of each part, or of the single archive
};

/** A local server with the services redirected to it, serving timbre archives that honour range requests. */
class TimbreServer
{
public:
    TimbreServer();

    /** Builds a ZIP of `files` (paths as given), splits it into `partCount` parts (0: one ".zip"), serves it and
        returns the entry (ready and included, `file_count` the number of audio files). */
    ServedTimbre addTimbre (const juce::String& id, const TimbreFiles& files, int partCount,
                            const juce::String& installRelative = "Imported");

    /** Serves `bytes` at a target again, honouring ranges. */
    void serve (const std::string& target, const std::string& bytes);

    int requestsFor (const ServedTimbre& timbre) const;

    LocalHttpServer server;
    std::unique_ptr<DistributionRedirect> redirect;
};

/** The catalogue text of one entry, as the server would publish it. */
juce::String catalogJsonOf (const BelvarionTimbreCatalog::Instrument& instrument);

/** Starts an installer whose callbacks fill `outcome`. */
std::unique_ptr<BelvarionTimbreCatalog::Installer> startTimbreInstaller (const BelvarionTimbreCatalog::Instrument& instrument,
                                                                        std::shared_ptr<InstallOutcome>& outcome);

/** Runs an installer thread to its result, pumping the message loop. */
std::shared_ptr<InstallOutcome> installTimbreAndWait (const BelvarionTimbreCatalog::Instrument& instrument,
                                                      int timeoutMs = 60000);

/** Every file directly in a folder (hidden ones included) as name -> bytes. */
std::map<std::string, std::string> folderSnapshot (const juce::File& folder);

/** A few distinct bytes standing for an audio file. */
std::string sampleBytes (int size, int seed);

} // namespace belvarion::test::services
