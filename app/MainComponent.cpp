#include "app/MainComponent.h"

MainComponent::MainComponent (bool safe, BelvarionMidiMapping::DeferredOwnerTeardownGate* gate)
    : safeMode (safe), teardownGate (gate)
{
    setOpaque (true);
    setSize (1280, 672);
}

MainComponent::~MainComponent()
{
    // Deleting the component without the announcement still stops every new lease; nothing waits here.
    beginOwnerTeardown();
    pluginAliveFlag->store (false);
    aliveFlag->store (false);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0a0a0du));
}

void MainComponent::resized() {}

bool MainComponent::isStillLoading() { return false; }
float MainComponent::getLoadingProgress() { return 1.0f; }
juce::String MainComponent::getLoadingDetail() { return "Carregando..."; }

void MainComponent::beginOwnerTeardown()
{
    closing = true;
    aliveFlag->store (false);
    teardownBegun.store (true);
    ownerLeaseCount.close();
}

bool MainComponent::acquireOwnerLease() noexcept
{
    if (teardownBegun.load())
        return false;

    return ownerLeaseCount.tryAcquire();
}

void MainComponent::resetMidiTransportState (bool) {}

void MainComponent::handleMemoryWarning() {}
