// The frame every hosted plug-in load follows, instrument or insert: the host's resources and its blocked lists,
// the asynchronous creation handed back to the message thread, parked results while an editor must not see a load
// complete, the announcement before an instance leaves its slot, and wrappers that keep a plug-in's or a caller's
// exception out of the engine.

#include "engine/content/HostedPlugins.h"
#include "engine/state/VedizurProcessor.h"

#include <stdexcept>

namespace belvarion::engine
{

juce::AudioProcessorParameter* findPluginParameterByName (juce::AudioProcessor* plugin, const juce::String& text)
{
    if (plugin == nullptr || text.isEmpty())
        return nullptr;

    for (auto* parameter : plugin->getParameters())
        if (parameter != nullptr && parameter->getName (48).containsIgnoreCase (text))
            return parameter;

    return nullptr;
}

void setParameterWithGesture (juce::AudioProcessorParameter& parameter, float value)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (value);
    parameter.endChangeGesture();
}

} // namespace belvarion::engine

//==============================================================================
void VedizurProcessor::setPluginResources (juce::KnownPluginList* list, juce::AudioPluginFormatManager* formats,
                                           const juce::StringArray* quarantine)
{
    if (formats != hostHooks.pluginFormatManager())
    {
        // Instances the old manager is still creating must never land: their requests are cancelled.
        for (int s = 0; s < numInsertSlots; ++s)
        {
            insertRequestGeneration[(size_t) s].advance();
            const juce::ScopedLock callback (getCallbackLock());
            insertLoadPending[(size_t) s] = false;
        }

        for (int l = 0; l < numLayers; ++l)
        {
            instrumentRequestGeneration[(size_t) l].advance();
            const juce::ScopedLock names (namesLock);
            instrumentLoadPending[(size_t) l] = false;
        }
    }

    hostHooks.setPluginResources (list, formats, quarantine);
}

bool VedizurProcessor::isHostedPluginBlocked (const juce::PluginDescription& d) const
{
    if (auto* list = hostHooks.knownPluginList(); list != nullptr && list->getBlacklistedFiles().contains (d.fileOrIdentifier, true))
        return true;

    if (auto* quarantine = hostHooks.pluginProblemList(); quarantine != nullptr && quarantine->contains (d.fileOrIdentifier, true))
        return true;

    return false;
}

void VedizurProcessor::notifyHostedPluginWillRetire (HostedPluginLocation where, int index, juce::AudioPluginInstance* instance)
{
    if (instance == nullptr)
        return;

    std::function<void (HostedPluginLocation, int, juce::AudioPluginInstance*)> general;

    {
        const juce::ScopedLock sl (retireCallbackLock);
        general = onHostedPluginWillRetire;
    }

    // Windows and listeners live on the message thread; from anywhere else nothing may touch them.
    if (! juce::MessageManager::existsAndIsCurrentThread())
        return;

    if (where == HostedPluginLocation::insert)
    {
        try { hostHooks.notifyHostedPluginWillRetire (index, instance); }
        catch (...) {}
    }

    if (general)
    {
        try { general (where, index, instance); }
        catch (...) {}
    }
}

void VedizurProcessor::releasePluginResourcesNoThrow (juce::AudioPluginInstance* instance) noexcept
{
    if (instance == nullptr)
        return;

    try { instance->releaseResources(); }
    catch (...) {}
}

void VedizurProcessor::invokePluginLoadCompletionNoThrow (const PluginLoadCompletion& completion, bool ok,
                                                          const juce::String& message) noexcept
{
    if (! completion)
        return;

    try { completion (ok, message); }
    catch (...) {}
}

void VedizurProcessor::beginDeferringHostedPluginFinishes() noexcept
{
    hostedPluginFinishDeferrals.fetch_add (1);
}

void VedizurProcessor::endDeferringHostedPluginFinishes()
{
    if (hostedPluginFinishDeferrals.fetch_sub (1) == 1)
        postDeferredHostedPluginFinishes();
}

void VedizurProcessor::postDeferredHostedPluginFinishes()
{
    std::array<std::function<void()>, numInsertSlots> inserts;
    std::array<std::function<void()>, numLayers> instruments;

    {
        const juce::ScopedLock sl (deferredFinishLock);

        for (size_t s = 0; s < inserts.size(); ++s)
            std::swap (inserts[s], deferredInsertFinishes[s]);

        for (size_t l = 0; l < instruments.size(); ++l)
            std::swap (instruments[l], deferredInstrumentFinishes[l]);
    }

    // Posted, never run in the caller's stack; run here only when posting is impossible.
    const auto post = [] (std::function<void()>& finish)
    {
        if (! finish)
            return;

        bool posted = false;

        try { posted = juce::MessageManager::callAsync (finish); }
        catch (...) { posted = false; }

        if (! posted)
        {
            try { finish(); }
            catch (...) {}
        }
    };

    for (auto& finish : inserts)
        post (finish);

    for (auto& finish : instruments)
        post (finish);
}

//==============================================================================
namespace
{
    /** The created instance and its error text on their way to the message thread. */
    struct CreationResult
    {
        std::unique_ptr<juce::AudioPluginInstance> instance;
        juce::String error;
    };
}

void VedizurProcessor::createHostedInstanceAsync (const juce::PluginDescription& description, HostedFinish finish)
{
    auto* formats = hostHooks.pluginFormatManager();

    if (formats == nullptr)
        throw std::runtime_error ("no plug-in format manager");

    juce::WeakReference<VedizurProcessor> weak (this);
    const double rate = engineSampleRate;
    const int block = std::max (64, engineMaximumBlock);

    formats->createPluginInstanceAsync (description, rate, block,
        [weak, finish = std::move (finish)] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error)
        {
            auto result = std::make_shared<CreationResult>();
            result->instance = std::move (instance);
            result->error = error;

            // The engine may be gone by the time the result reaches the message thread: the instance then goes
            // with the result record.
            auto handBack = [weak, finish, result]
            {
                if (auto* engine = weak.get())
                {
                    try { finish (*engine, std::move (result->instance), result->error); }
                    catch (...) {}
                }
            };

            if (juce::MessageManager::existsAndIsCurrentThread())
                handBack();
            else
                juce::MessageManager::callAsync (std::move (handBack));
        });
}
