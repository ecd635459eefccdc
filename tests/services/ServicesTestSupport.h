#pragma once

// The distribution services pointed at a fresh data folder for one test.

#include "services/DistributionConfig.h"
#include "tests/support/TestEnvironment.h"

namespace belvarion::test::services
{

/** Installs places whose managed data folder is a fresh folder, for the lifetime of the object. */
struct ScopedFreshPlaces
{
    explicit ScopedFreshPlaces (const juce::String& name = "services")
        : data (belvarion::test::freshFolder (name))
    {
        BelvarionServices::DistributionPlaces places;
        places.managedDataFolder = [d = data] { return d; };
        places.appFolder = [d = data] { return d.getChildFile ("app"); };
        places.resourcesFolder = [d = data] { return d.getChildFile ("resources"); };
        places.sharedBelvarionFolder = [d = data] { return d.getChildFile ("shared"); };
        BelvarionServices::setDistributionPlaces (places);
    }

    ~ScopedFreshPlaces() { BelvarionServices::setDistributionPlaces ({}); }

    juce::File services() const { return data.getChildFile ("Services"); }
    juce::File libraries() const { return data.getChildFile ("Libraries"); }

    const juce::File data;
};

} // namespace belvarion::test::services
