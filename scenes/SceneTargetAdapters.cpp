#include "scenes/SceneTargetAdapters.h"

#include "dsp/MasterProcessor.h"
#include "engine/content/OrganLayerControls.h"
#include "pads/PadProcessor.h"

namespace belvarion::scenes
{

namespace
{
    /** Whether an engine page sets the parameter `id` beyond what a scene's own values name: not a channel's mix
        (volume, transposition, octave, mute, solo, on, reverb send), nor the LIVE values, nor the keyboard response
        (a recall keeps the player's), nor the Nord panel's controls (the page does not hold them). */
    bool pageSettingOf (const juce::String& id)
    {
        const auto stem = id.trimCharactersAtEnd ("0123456789");
        const bool perChannel = stem.length() < id.length();

        if (perChannel)
            return ! juce::StringArray { "vol", "transp", "oct", "mute", "solo", "on", "rvb", "nordPanel" }.contains (stem);

        return ! juce::StringArray { "gain", "gtransp", "rvbreturn", "velcurve", "velcustomon" }.contains (id);
    }

    /** pageSettingOf for each of the engine's parameters, by index. Every engine has its parameters in one order (MIDI
        learn stores them by index), so one table serves them all. */
    const std::vector<bool>& pageSettingsOf (const juce::Array<juce::AudioProcessorParameter*>& parameters)
    {
        static const std::vector<bool> table = [&parameters]
        {
            std::vector<bool> t;

            for (auto* p : parameters)
            {
                auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
                t.push_back (withId != nullptr && pageSettingOf (withId->getParameterID()));
            }

            return t;
        }();

        return table;
    }

    juce::String channelPlace (int layer) { return "canal " + juce::String (layer + 1); }

    /** An insert slot's place in the log's words: slots 0 and 1 are the engine's own, then four per channel. */
    juce::String insertPlace (int slot) { return slot < 2 ? juce::String ("efeitos") : channelPlace ((slot - 2) / 4); }

    /** An element in one line, attributes in the order written, to compare as it would be saved. */
    juce::String asSavedText (const juce::XmlElement& element)
    {
        return element.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    }
}

void EngineOwnWrites::parameterChanged (const VedizurProcessor& engine, int index) noexcept
{
    if (&engine != watched.load (std::memory_order_acquire) || engine.programmaticChangeDepth.load (std::memory_order_acquire) <= 0
        || ! juce::isPositiveAndBelow (index, VedizurProcessor::numHostParameters))
        return;

    bits[(size_t) index / 32].fetch_or (1u << ((unsigned) index % 32), std::memory_order_acq_rel);
}

juce::Array<int> EngineOwnWrites::take (const VedizurProcessor& engine)
{
    juce::Array<int> noted;

    if (watched.exchange (&engine, std::memory_order_acq_rel) != &engine)
    {
        for (auto& word : bits)
            word.store (0, std::memory_order_release);

        return noted;
    }

    for (int w = 0; w < numWords; ++w)
        if (const auto word = bits[(size_t) w].exchange (0, std::memory_order_acq_rel); word != 0)
            for (int b = 0; b < 32; ++b)
                if ((word & (1u << b)) != 0)
                    noted.add (w * 32 + b);

    return noted;
}

VedizurSceneEngine::VedizurSceneEngine (VedizurProcessor& e, EngineOwnWrites* o) : engine (e), ownWrites (o)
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

void VedizurSceneEngine::readPageSettings (PageSettings& out)
{
    const auto& parameters = engine.getParameters();
    const auto& held = pageSettingsOf (parameters);
    out.values.assign ((size_t) parameters.size(), 0.0f);

    for (int i = 0; i < parameters.size(); ++i)
        if (i < (int) held.size() && held[(size_t) i])
            out.values[(size_t) i] = parameters[i]->getValue();

    // Then each channel's built-in organ, where one plays: the settings of its sound (its drawbars, percussion,
    // rotary and character), which its page holds beside the channel's. The organs change only on this thread.
    for (int l = 0; l < VedizurProcessor::numLayers; ++l)
    {
        const auto* organ = engine.solmeaOrgan[(size_t) l].load()
                                ? dynamic_cast<const belvarion::engine::OrganLayerControls*> (engine.organProcessors[(size_t) l].get())
                                : nullptr;

        for (int id = 0; id < belvarion::engine::OrganLayerControls::numParameters; ++id)
            out.values.push_back (organ != nullptr && belvarion::engine::OrganLayerControls::isSoundSetting (id) ? organ->parameterPlain (id)
                                                                                                                  : 0.0f);
    }

    out.texts.clearQuick();

    {
        // Each channel's keys: its zone, its channel and its keyboard, by the name that survives a reconnection.
        const juce::ScopedLock zone (engine.zoneLock);

        for (int l = 0; l < VedizurProcessor::numLayers; ++l)
        {
            const auto i = (size_t) l;
            const auto& keyboard = engine.midiDevName[i].isNotEmpty() ? engine.midiDevName[i] : engine.midiDev[i];
            out.texts.add (juce::String (engine.noteLo[i].load (std::memory_order_relaxed)) + "-"
                           + juce::String (engine.noteHi[i].load (std::memory_order_relaxed)) + " ch"
                           + juce::String (engine.midiCh[i].load (std::memory_order_relaxed)) + " " + keyboard);
        }
    }

    // Each insert: its plug-in (the saved identity of one not loaded), whether it is bypassed and how it is routed.
    // The plug-ins change only on this thread.
    for (int s = 0; s < VedizurProcessor::numInsertSlots; ++s)
    {
        const auto i = (size_t) s;
        auto identity = engine.pendingInsertId[i];

        if (identity.isEmpty())
            if (auto* plugin = engine.insertPlugins[i].get())
                identity = plugin->getPluginDescription().createIdentifierString();

        out.texts.add (identity.isEmpty() ? juce::String()
                                          : identity + (engine.insertBypass[i].load() ? " bypass" : "") + " route "
                                                + juce::String (engine.insertRoute[i].load()));
    }

    // The Nord program as the page saves it: each channel's Nord file with its piano settings and split, then the
    // program session (which piano, sample or organ each section plays, its switches, levels, scene and
    // transposition). A recall brings back exactly these; the session's other edits are not saved with it.
    for (int l = 0; l < VedizurProcessor::numLayers; ++l)
    {
        juce::XmlElement layer ("NORD");
        engine.saveNordLayerToXml (l, layer);
        out.texts.add (layer.getNumAttributes() > 0 ? asSavedText (layer) : juce::String());
    }

    juce::XmlElement session ("PAGE");
    engine.addNordSessionElement (session);
    auto* saved = session.getFirstChildElement();
    out.texts.add (saved != nullptr ? asSavedText (*saved) : juce::String());
}

juce::String VedizurSceneEngine::pageSettingPlace (bool text, int index)
{
    const auto channel = channelPlace;

    if (text)
    {
        // The channels' keys, the inserts, the channels' Nord files, then the Nord program session.
        constexpr int layers = VedizurProcessor::numLayers, slots = VedizurProcessor::numInsertSlots;

        if (index < layers)
            return channel (index);

        if (index < layers + slots)
            return insertPlace (index - layers);

        return index < 2 * layers + slots ? channel (index - layers - slots) : juce::String ("programa Nord");
    }

    if (const int l = VedizurProcessor::layerOfParameterIndex (index); l >= 0)
        return channel (l);

    if (const int organRow = index - engine.getParameters().size(); organRow >= 0)
        return channel (organRow / belvarion::engine::OrganLayerControls::numParameters);

    const auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*> (engine.getParameters()[index]);
    const auto id = parameter != nullptr ? parameter->getParameterID() : juce::String();

    if (id == "gsus")
        return "sustain";

    if (id == "pedinv")
        return "pedal";

    return id.startsWith ("rvb") ? juce::String ("reverb") : id;
}

juce::Array<int> VedizurSceneEngine::takeOwnWrites()
{
    auto noted = ownWrites != nullptr ? ownWrites->take (engine) : juce::Array<int>();

    // A channel's organ follows what the engine sets on that channel itself (its rotary with a remembered tone):
    // its readings are the engine's as well.
    const int organRows = engine.getParameters().size();
    const int perOrgan = belvarion::engine::OrganLayerControls::numParameters;
    uint32_t channels = 0;

    for (const int i : noted)
        if (const int l = VedizurProcessor::layerOfParameterIndex (i); l >= 0)
            channels |= 1u << (unsigned) l;

    for (int l = 0; l < VedizurProcessor::numLayers; ++l)
        if ((channels & (1u << (unsigned) l)) != 0)
            for (int id = 0; id < perOrgan; ++id)
                noted.add (organRows + l * perOrgan + id);

    return noted;
}

int VedizurSceneEngine::settingIndex (const juce::String& id)
{
    auto* p = find (id);
    return p != nullptr ? p->getParameterIndex() : -1;
}

void VedizurSceneEngine::readHostedPluginStates (const juce::MemoryBlock& engineState, HostedPluginStates& out)
{
    constexpr int slots = VedizurProcessor::numInsertSlots, layers = VedizurProcessor::numLayers;
    out.states.clearQuick();
    out.playing.assign ((size_t) (slots + layers), nullptr);

    for (int i = 0; i < slots + layers; ++i)
        out.states.add ({});

    // Each insert's "state" and each plug-in instrument's "vstState", as a recall hands them back.
    if (const auto document = VedizurProcessor::readSavedState (engineState.getData(), engineState.getSize()))
    {
        for (const auto* insert : document->getChildWithTagNameIterator ("INSERT"))
            if (const int s = insert->getIntAttribute ("slot", -1); juce::isPositiveAndBelow (s, slots))
                out.states.set (s, insert->getStringAttribute ("id") + " " + insert->getStringAttribute ("state"));

        for (const auto* layer : document->getChildWithTagNameIterator ("LAYER"))
            if (const int l = layer->getIntAttribute ("index", -1); juce::isPositiveAndBelow (l, layers) && layer->hasAttribute ("vstId"))
                out.states.set (slots + l, layer->getStringAttribute ("vstId") + " " + layer->getStringAttribute ("vstState"));
    }

    // The plug-ins change only on this thread.
    for (int s = 0; s < slots; ++s)
        out.playing[(size_t) s] = engine.insertPlugins[(size_t) s].get();

    const juce::ScopedLock plugins (engine.pluginLock);

    for (int l = 0; l < layers; ++l)
        out.playing[(size_t) (slots + l)] = engine.layers[(size_t) l].instrument.get();
}

juce::String VedizurSceneEngine::hostedPluginPlace (int index)
{
    return index < VedizurProcessor::numInsertSlots ? insertPlace (index) : channelPlace (index - VedizurProcessor::numInsertSlots);
}

uint32_t VedizurSceneEngine::hostedPluginChanges()
{
    return engine.hostedPluginChanges.read();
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
