#include "scenes/SceneTargetAdapters.h"

#include "dsp/MasterProcessor.h"
#include "pads/PadProcessor.h"

namespace belvarion::scenes
{

VedizurSceneEngine::VedizurSceneEngine (VedizurProcessor& e) : engine (e)
{
    for (auto* p : engine.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            byId[ranged->getParameterID()] = ranged;
}

juce::RangedAudioParameter* VedizurSceneEngine::find (const juce::String& id)
{
    const auto it = byId.find (id);
    return it != byId.end() ? it->second : nullptr;
}

bool VedizurSceneEngine::isBusyLoading() { return engine.isBusyLoading(); }
bool VedizurSceneEngine::restoreLoadInFlight() { return engine.hasStateRestoreLoadInFlight(); }

SceneEngine::Capture VedizurSceneEngine::captureState (juce::MemoryBlock& out)
{
    out.reset();
    bool threw = false;

    try
    {
        engine.getStateInformation (out);
    }
    catch (...)
    {
        threw = true;
        out.reset();
    }

    bool incomplete;

    {
        const juce::ScopedLock content (engine.contentLock);
        incomplete = engine.stateCaptureFailed.exchange (false);
    }

    if (threw)
        return Capture::threw;

    return incomplete ? Capture::incomplete : Capture::ok;
}

bool VedizurSceneEngine::canRestoreState (const juce::MemoryBlock& block)
{
    return VedizurProcessor::readSavedState (block.getData(), block.getSize()) != nullptr;
}

void VedizurSceneEngine::restoreState (const juce::MemoryBlock& block)
{
    engine.setStateInformation (block.getData(), (int) block.getSize());
}

void VedizurSceneEngine::stopForSceneChange() { engine.stopForSceneChange(); }

VedizurProcessor::KeyboardResponse VedizurSceneEngine::keyboardResponse() { return engine.getKeyboardResponse(); }

void VedizurSceneEngine::restoreKeyboardResponse (const VedizurProcessor::KeyboardResponse& r)
{
    engine.setVelCustomCurve (r.customCurve);
    engine.velmine = r.velmine;

    const int ready = juce::jlimit (0, 4, r.activeCurve == 5 ? r.baseCurve : r.activeCurve);

    if (engine.velcurve != nullptr)
        engine.velcurve->setValueNotifyingHost (engine.velcurve->convertTo0to1 ((float) ready));

    if (engine.velcustomon != nullptr)
        engine.velcustomon->setValueNotifyingHost (r.activeCurve == 5 ? 1.0f : 0.0f);
}

bool VedizurSceneEngine::hasParameter (const juce::String& id) { return find (id) != nullptr; }

float VedizurSceneEngine::normalised (const juce::String& id)
{
    auto* p = find (id);
    return p != nullptr ? p->getValue() : 0.0f;
}

float VedizurSceneEngine::value (const juce::String& id)
{
    auto* p = find (id);
    return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
}

void VedizurSceneEngine::setNormalised (const juce::String& id, float v)
{
    if (auto* p = find (id); p != nullptr && std::isfinite (v))
        p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, v));
}

void VedizurSceneEngine::setValue (const juce::String& id, float v)
{
    if (auto* p = find (id); p != nullptr && std::isfinite (v))
        p->setValueNotifyingHost (p->convertTo0to1 (p->getNormalisableRange().snapToLegalValue (v)));
}

uint32_t VedizurSceneEngine::layersWithContent() { return engine.layersWithContent.load(); }
bool VedizurSceneEngine::anyLoadedSolo() { return engine.hasAnyLoadedSolo(); }

juce::String VedizurSceneEngine::layerName (int layer)
{
    if (! juce::isPositiveAndBelow (layer, VedizurProcessor::numLayers))
        return {};

    const juce::ScopedLock names (engine.namesLock);
    const auto& l = engine.layers[(size_t) layer];
    return l.timbre.isNotEmpty() ? l.timbre : l.vstName;
}

void VedizurSceneEngine::emptyAllContent()
{
    for (int s = 0; s < VedizurProcessor::numInsertSlots; ++s)
        engine.unloadInsert (s);

    for (int l = 0; l < VedizurProcessor::numLayers; ++l)
    {
        engine.clearLayer (l);

        bool hostsInstrument;

        {
            const juce::ScopedLock names (engine.namesLock);
            hostsInstrument = engine.layers[(size_t) l].vstId.isNotEmpty();
        }

        if (hostsInstrument)
            engine.clearInstrumentPlugin (l);

        engine.resetLayerParametersToDefaults (l);
    }
}

void VedizurSceneEngine::injectAllNotesOff()
{
    engine.injectLiveMidiMessage (juce::MidiMessage::allNotesOff (1));
}

//==============================================================================
int PadSceneTarget::key() { return pad.selectedKey.load(); }

void PadSceneTarget::setKey (int k, bool alsoResumeKey)
{
    const int key = k < 0 ? -1 : juce::jmin (k, 11);
    pad.selectedKey.exchange (key);

    if (key >= 0 && alsoResumeKey)
        pad.lastKey.exchange (key);

    pad.loaderWakeEvent.signal();
}

float PadSceneTarget::volume()
{
    return pad.volumeParam != nullptr ? pad.volumeParam->get() : pad.gain.load();
}

void PadSceneTarget::setLevels (const std::function<void()>& set)
{
    if (levelsFromScene)
        levelsFromScene (set);
    else
        set();
}

void PadSceneTarget::setVolume (float v)
{
    if (! std::isfinite (v))
        return;

    setLevels ([this, v]
    {
        pad.gain.store (v);

        if (pad.volumeParam != nullptr)
            pad.volumeParam->setValueNotifyingHost (pad.volumeParam->convertTo0to1 (v));
    });
}

float PadSceneTarget::cutoff()
{
    return pad.cutoffParam != nullptr ? pad.cutoffParam->get() : 1.0f;
}

void PadSceneTarget::setCutoff (float c)
{
    if (pad.cutoffParam == nullptr || ! std::isfinite (c))
        return;

    setLevels ([this, c] { pad.cutoffParam->setValueNotifyingHost (pad.cutoffParam->convertTo0to1 (c)); });
}

void PadSceneTarget::setTranspose (int semitones)
{
    pad.transposeSemitones.store (juce::jlimit (-12, 12, semitones));
}

//==============================================================================
float MasterSceneTarget::db() { return master.getMasterDbParameter().get(); }
bool MasterSceneTarget::autoEq() { return master.autoEqEnabled.load(); }
bool MasterSceneTarget::punch() { return master.punchEnabled.load(); }
void MasterSceneTarget::setDb (float db) { master.setMasterDb (db); }
void MasterSceneTarget::setAutoEq (bool on) { master.setAutoEq (on); }
void MasterSceneTarget::setPunch (bool on) { master.setPunch (on); }

} // namespace belvarion::scenes
