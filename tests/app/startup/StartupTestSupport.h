#pragma once

#include "app/startup/StartupPanel.h"
#include "services/DistributionConfig.h"
#include "tests/support/TestEnvironment.h"

#include <memory>
#include <vector>

namespace belvarion::test::startup
{

/** Points the services at a fresh managed data folder (free space reads as plenty) for the life of the object. */
struct ScopedPlaces
{
    ScopedPlaces() : managed (freshFolder ("managed")), previous (BelvarionServices::distributionPlaces())
    {
        BelvarionServices::DistributionPlaces places;
        const auto folder = managed;
        places.managedDataFolder = [folder] { return folder; };
        BelvarionServices::setDistributionPlaces (places);
        BelvarionServices::setFreeSpaceProviderForTesting ([] (const juce::File&) { return (juce::int64) 1 << 50; });
    }

    ~ScopedPlaces()
    {
        BelvarionServices::setFreeSpaceProviderForTesting ({});
        BelvarionServices::setDistributionPlaces (previous);
    }

    juce::File choiceFile() const { return managed.getChildFile ("Services/starter-choice-completed"); }

    juce::File managed;
    BelvarionServices::DistributionPlaces previous;
};

/** The installs a panel asked for. The callbacks live here, not in the install the panel owns, so a test can finish
    an install whose object the panel has already destroyed. */
struct FakeInstalls
{
    struct Run
    {
        BelvarionServices::LibraryPack pack;
        StartupPanel::ProgressCallback progress;
        StartupPanel::CompletionCallback completion;
        bool started = false;
        bool destroyed = false;
        int cancels = 0;
    };

    std::vector<std::shared_ptr<Run>> runs;

    StartupPanel::InstallFactory factory()
    {
        return [this] (const BelvarionServices::LibraryPack& pack, StartupPanel::ProgressCallback progress,
                       StartupPanel::CompletionCallback completion) -> std::unique_ptr<StartupPanel::Install>
        {
            auto run = std::make_shared<Run>();
            run->pack = pack;
            run->progress = std::move (progress);
            run->completion = std::move (completion);
            runs.push_back (run);
            return std::make_unique<Install> (run);
        };
    }

    Run& last() { return *runs.back(); }

private:
    struct Install : public StartupPanel::Install
    {
        explicit Install (std::shared_ptr<Run> r) : run (std::move (r)) {}
        ~Install() override { run->destroyed = true; }
        void start() override { run->started = true; }
        void cancel() override { ++run->cancels; }
        std::shared_ptr<Run> run;
    };
};

/** A screen-saver switch that records what the panel did with it. */
struct FakeScreenSaver
{
    bool enabled = true;
    int switchedOff = 0, switchedOn = 0;

    StartupPanel::ScreenSaverSwitch makeSwitch()
    {
        return { [this] { return enabled; },
                 [this] (bool on)
                 {
                     enabled = on;
                     ++(on ? switchedOn : switchedOff);
                 } };
    }
};

/** A pack the panel may offer for download: one official part URL and a well-formed digest. */
inline BelvarionServices::LibraryPack downloadablePack (const juce::String& id, juce::int64 downloadBytes,
                                                        juce::int64 installedBytes)
{
    BelvarionServices::LibraryPack pack;
    pack.id = id;
    pack.name = "Pack " + id;
    pack.description = "Pianos, pads e cordas para o culto.";
    pack.installFolder = id;
    pack.included = true;
    pack.downloadUrl = BelvarionServices::distributionBaseUrl() + "/api/v1/library/files/" + id + ".zip";
    pack.sha256 = juce::String::repeatedString ("ab", 32);
    pack.downloadBytes = downloadBytes;
    pack.installedBytes = installedBytes;
    return pack;
}

} // namespace belvarion::test::startup
