/*
 * Holds the callbacks and borrowed pointers through which an engine reaches its host. The mapping
 * counters are reached through atomic pointers and need no lock. The callbacks are guarded by
 * `hookLock`: they are copied under it and called after it is released, so a hook can install or
 * clear hooks while it runs. The plug-in resources have neither protection and rely on the message
 * thread.
 */
#include "engine/state/VedizurHostHooks.h"

namespace belvarion::engine
{

// Tests whether the functions are set and calls none of them. A member added to the bridge must be
// added here too, or a bridge holding just that one would count as empty.
bool ExternalPadBridge::isEmpty() const noexcept
{
    return ! (padActive || padSounding || padLevel || setPadLevel || setPadActive || padLabel || padKey || scenePadKey
              || setPadKey || padContentAvailable || openPadWindow || padVolume || setPadVolume || padCutoff
              || setPadCutoff);
}

VedizurHostHooks::~VedizurHostHooks()
{
    // The members still exist while the destructor body runs, so the pointer can be read. The
    // counter belongs to the host and must outlive this object or be detached first.
    bumpMappingRevision();
}

void VedizurHostHooks::setMappingCounters (std::atomic<uint64_t>* revision, std::atomic<uint32_t>* readerCount) noexcept
{
    mappingRevision.store (revision, std::memory_order_release);
    mappingReaderCount.store (readerCount, std::memory_order_release);
}

void VedizurHostHooks::bumpMappingRevision() noexcept
{
    if (auto* revision = mappingRevision.load (std::memory_order_acquire))
        revision->fetch_add (1, std::memory_order_acq_rel);
}

bool VedizurHostHooks::mappingReadersIdle() const noexcept
{
    // The mask removes the closing flag: 0x80000000 counts as idle, 0x80000002 still has two
    // readers. With no counter attached there is nobody to wait for.
    if (auto* count = mappingReaderCount.load (std::memory_order_acquire))
        return (count->load (std::memory_order_acquire) & 0x7fffffffu) == 0;

    return true;
}

void VedizurHostHooks::setExternalPadBridge (ExternalPadBridge bridge)
{
    // Declared outside the inner block so that it outlives the lock; destroying captured objects
    // can run code of unknown length.
    ExternalPadBridge old;

    {
        const juce::ScopedLock sl (hookLock);
        old = std::exchange (padBridge, std::move (bridge));
    }
    // The old hooks (and whatever they captured) go outside the lock.
}

ExternalPadBridge VedizurHostHooks::externalPadBridge() const
{
    const juce::ScopedLock sl (hookLock);
    return padBridge;
}

void VedizurHostHooks::setInsertPluginWillRetire (std::function<void (int, juce::AudioPluginInstance*)> hook)
{
    const juce::ScopedLock sl (hookLock);
    // An empty function uninstalls the hook. A notification that has already copied the old one
    // may still be running it after this returns, so whatever it captured must stay valid until
    // then.
    insertWillRetire = std::move (hook);
}

void VedizurHostHooks::notifyHostedPluginWillRetire (int insert, juce::AudioPluginInstance* plugin)
{
    std::function<void (int, juce::AudioPluginInstance*)> hook;

    {
        const juce::ScopedLock sl (hookLock);
        hook = insertWillRetire;
    }

    if (hook)
        hook (insert, plugin);
}

void VedizurHostHooks::setExternalPanic (std::function<void()> hook)
{
    const juce::ScopedLock sl (hookLock);
    externalPanic = std::move (hook);
}

namespace
{
    /** Runs a copy of `hook`, taken under `lock` (the hook may replace itself while it runs); false when empty. */
    bool runCopied (const juce::CriticalSection& lock, const std::function<void()>& hook)
    {
        std::function<void()> copy;

        {
            const juce::ScopedLock sl (lock);
            // `hook` refers to the member itself, so it is read only here, under the lock; the
            // test and the call below use the copy.
            copy = hook;
        }

        if (! copy)
            return false;

        copy();
        return true;
    }
}

bool VedizurHostHooks::runExternalPanic()
{
    return runCopied (hookLock, externalPanic);
}

void VedizurHostHooks::setExternalReleaseNotes (std::function<void()> hook)
{
    const juce::ScopedLock sl (hookLock);
    externalReleaseNotes = std::move (hook);
}

bool VedizurHostHooks::runExternalReleaseNotes()
{
    return runCopied (hookLock, externalReleaseNotes);
}

void VedizurHostHooks::setOpenPadEditor (std::function<void (int, const juce::String&)> hook)
{
    const juce::ScopedLock sl (hookLock);
    openPadEditor = std::move (hook);
}

void VedizurHostHooks::requestOpenPadEditor (int layer, const juce::String& label)
{
    // A layer outside 0..13 is dropped silently, as is a request with no hook installed; the
    // caller gets no sign of either.
    if (layer < 0 || layer > 13)
        return;

    std::function<void (int, const juce::String&)> hook;

    {
        const juce::ScopedLock sl (hookLock);
        hook = openPadEditor;
    }

    if (hook)
        hook (layer, label);
}

void VedizurHostHooks::setPluginResources (juce::KnownPluginList* list, juce::AudioPluginFormatManager* formats,
                                           const juce::StringArray* problemList) noexcept
{
    // Plain pointers, neither owned nor locked: the objects must stay alive until they are
    // replaced here, for example by null.
    knownPlugins = list;
    formatManager = formats;
    problems = problemList;
}

void VedizurHostHooks::setPluginMappingIdentity (std::function<juce::String (const juce::PluginDescription&)> identity)
{
    const juce::ScopedLock sl (hookLock);
    mappingIdentity = std::move (identity);
}

juce::String VedizurHostHooks::pluginMappingIdentity (const juce::PluginDescription& description) const
{
    std::function<juce::String (const juce::PluginDescription&)> identity;

    {
        const juce::ScopedLock sl (hookLock);
        identity = mappingIdentity;
    }

    // An empty result can mean no hook or a hook that returned nothing; callers can't tell which.
    return identity ? identity (description) : juce::String();
}

} // namespace belvarion::engine
