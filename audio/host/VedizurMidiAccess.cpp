/*
 * Carries out the MIDI side's requests on the layer engine, checking first that the parameter,
 * slot or callback concerned is there.
 */
#include "audio/host/VedizurMidiAccess.h"
#include "midi/TargetIdentity.h"

namespace belvarion::audiohost
{

bool VedizurMidiAccess::toggleGlobalSustain()
{
    if (engine.gsus == nullptr)
        return false;

    engine.gsus->setValueNotifyingHost (engine.gsus->get() ? 0.0f : 1.0f);
    return true;
}

void VedizurMidiAccess::flipInsertBypass (int position)
{
    if (! juce::isPositiveAndBelow (position, VedizurProcessor::numInsertSlots))
        return;

    auto& flag = engine.insertBypass[(size_t) position];
    bool expected = flag.load();

    // The exchange succeeds only if the flag still holds the value just read, so listeners are
    // told only of a flip made here.
    if (flag.compare_exchange_strong (expected, ! expected))
        engine.sendChangeMessage();
}

bool VedizurMidiAccess::runNordPanelAction (int code)
{
    if (! engine.onNordPanelAction)
        return false;

    engine.onNordPanelAction (code);
    return true;
}

void VedizurMidiAccess::readInsert (int position, juce::AudioProcessor*& plugin, juce::String& identity)
{
    // Cleared before the checks, so a bad position or an empty slot yields null and an empty
    // identity.
    plugin = nullptr;
    identity.clear();

    if (! juce::isPositiveAndBelow (position, VedizurProcessor::numInsertSlots))
        return;

    // Held while the slot is read and the plug-in is asked for its description.
    const juce::ScopedLock sl (engine.contentLock);

    if (auto* p = engine.insertPlugins[(size_t) position].get())
    {
        plugin = p;
        identity = BelvarionMidiMapping::hostedPluginIdentityForDescription (p->getPluginDescription());
    }
}

} // namespace belvarion::audiohost
