/*
 * Builds timbre archives in memory, publishes them on a local HTTP server and hands tests the
 * catalogue entry that describes them. One pass over the files fills both the ZIP and the entry's
 * counts; the archive is then hashed, cut into parts if asked for, and registered target by
 * target. The URLs come from the redirect, so the entry leads back to the same server. The free
 * functions turn an entry into catalogue JSON, run installers on it, and make or read back file
 * bytes for comparison.
 */
#include "tests/services/TimbreTestSupport.h"
#include "services/DistributionValues.h"
#include "services/TimbreCatalog.h"
#include "tests/support/TestEnvironment.h"

namespace belvarion::test::services
{

using namespace BelvarionTimbreCatalog;
using BelvarionServices::jsonQuote;

TimbreServer::TimbreServer()
{
    server.start();
    redirect = std::make_unique<DistributionRedirect> (server);
}

void TimbreServer::serve (const std::string& target, const std::string& bytes)
{
    // The handler keeps its own copy of the bytes, so the caller's string may go away while the
    // server still answers.
    server.setHandler (target, [bytes] (const LocalHttpServer::Request& r) { return LocalHttpServer::rangedContent (r, bytes); });
}

ServedTimbre TimbreServer::addTimbre (const juce::String& id, const TimbreFiles& files, int partCount,
                                      const juce::String& installRelative)
{
    ServedTimbre served;
    std::vector<ZipItem> items;
    auto& instrument = served.instrument;

    for (auto& [name, data] : files)
    {
        items.push_back ({ name, data, false });

        // Only audio names raise the file count, and a name ending in '/' does not; the installed
        // size below grows with every entry, whatever its kind.
        if (isTimbreAudioFileName (name) && name.back() != '/')
            ++instrument.file_count;

        instrument.installed_bytes += (juce::int64) data.size();
    }

    served.archive = buildZip (items);
    instrument.id = id;
    instrument.name = "Timbre " + id;
    instrument.install_relative = installRelative;
    // Hash and size cover the whole archive even when it is served in parts; each part carries its
    // own pair as well.
    instrument.sha256 = sha256Of (served.archive);
    instrument.download_bytes = (juce::int64) served.archive.size();
    instrument.included = true;
    instrument.ready = true;

    const auto base = "/app/android/vedizur/" + id.toStdString() + ".zip";

    if (partCount == 0)
    {
        served.pieces.push_back (served.archive);
        served.targets.push_back (base);
        instrument.download_url = redirect->url (base);
    }
    else
    {
        const auto size = served.archive.size();

        for (int i = 0; i < partCount; ++i)
        {
            // Multiplying before dividing makes each part start where the last one ended and the
            // final one stop at the archive's end: 10 bytes in 3 parts give 0-3, 3-6 and 6-10.
            const auto from = size * (size_t) i / (size_t) partCount, to = size * (size_t) (i + 1) / (size_t) partCount;
            const auto number = juce::String (i + 1).paddedLeft ('0', 2).toStdString();
            served.pieces.push_back (served.archive.substr (from, to - from));
            served.targets.push_back (base + ".part" + number);

            Part part;
            part.download_url = redirect->url (served.targets.back());
            part.sha256 = sha256Of (served.pieces.back());
            part.download_bytes = (juce::int64) served.pieces.back().size();
            instrument.parts.push_back (part);
        }
    }

    // Targets and pieces were filled in pairs on both paths above, so one index serves either
    // form.
    for (size_t i = 0; i < served.targets.size(); ++i)
        serve (served.targets[i], served.pieces[i]);

    return served;
}

int TimbreServer::requestsFor (const ServedTimbre& timbre) const
{
    int count = 0;

    for (auto& target : timbre.targets)
        count += server.requestCount (target);

    return count;
}

juce::String catalogJsonOf (const Instrument& instrument)
{
    juce::String parts;

    // The separator goes before a part, and the text is still empty only for the first one.
    for (auto& part : instrument.parts)
        parts << (parts.isEmpty() ? "" : ",") << "{\"download_url\":" << jsonQuote (part.download_url)
              << ",\"sha256\":" << jsonQuote (part.sha256) << ",\"download_bytes\":" << part.download_bytes << "}";

    juce::String entry;
    entry << "{\"id\":" << jsonQuote (instrument.id) << ",\"name\":" << jsonQuote (instrument.name)
          << ",\"raw_label\":" << jsonQuote (instrument.raw_label) << ",\"library_id\":" << jsonQuote (instrument.library_id)
          << ",\"install_relative\":" << jsonQuote (instrument.install_relative)
          << ",\"download_url\":" << jsonQuote (instrument.download_url) << ",\"sha256\":" << jsonQuote (instrument.sha256)
          << ",\"file_count\":" << instrument.file_count << ",\"download_bytes\":" << instrument.download_bytes
          << ",\"installed_bytes\":" << instrument.installed_bytes << ",\"included\":"
          << (instrument.included ? "true" : "false") << ",\"ready\":" << (instrument.ready ? "true" : "false")
          << ",\"parts\":[" << parts << "]}";

    return "{\"library_id\":\"solmea-live\",\"instruments\":[" + entry + "]}";
}

std::unique_ptr<Installer> startTimbreInstaller (const Instrument& instrument, std::shared_ptr<InstallOutcome>& outcome)
{
    return startInstallerOf<Installer> (instrument, outcome);
}

std::shared_ptr<InstallOutcome> installTimbreAndWait (const Instrument& instrument, int timeoutMs)
{
    return runInstallerOf<Installer> (instrument, timeoutMs);
}

std::map<std::string, std::string> folderSnapshot (const juce::File& folder)
{
    // Sorted by name, so two snapshots compare equal whatever order the folder was listed in.
    std::map<std::string, std::string> files;

    for (auto& f : folder.findChildFiles (juce::File::findFiles, false, "*"))
        files[f.getFileName().toStdString()] = readBytes (f);

    return files;
}

std::string sampleBytes (int size, int seed)
{
    std::string bytes ((size_t) size, '\0');
    // The same size and seed give the same bytes again, so a test can rebuild the expected content
    // instead of keeping it.
    juce::Random random (seed);

    for (auto& c : bytes)
        c = (char) random.nextInt (256);

    return bytes;
}

} // namespace belvarion::test::services
