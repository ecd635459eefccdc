#pragma once

#include <juce_core/juce_core.h>

/** What the splash's load gate reads from the main component while the sound engines load. Message thread. */
class LoadProgressSource
{
public:
    virtual ~LoadProgressSource() = default;

    /** True while any slot's built-in engine is still scanning or loading. */
    virtual bool isStillLoading() = 0;
    /** 0..1. */
    virtual float getLoadingProgress() = 0;
    /** A short Portuguese line for the splash. */
    virtual juce::String getLoadingDetail() = 0;

private:
    // The splash's gate outlives a main component that a teardown deleted; it finds out through this.
    JUCE_DECLARE_WEAK_REFERENCEABLE (LoadProgressSource)
};
