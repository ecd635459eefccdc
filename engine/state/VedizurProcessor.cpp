#include "engine/state/VedizurProcessor.h"
#include "engine/realtime/NordStageModFxUnit.h"
#include "engine/realtime/TimbreAudition.h"
#include "engine/realtime/VedizurSelfTest.h"
#include "engine/content/NordFirmwareWaveJob.h"
#include "nord/library/NordLibraryResolver.h"
#include "nord/engines/NordLayerInstance.h"
#include "nord/engines/NordOrganB3.h"
#include "nord/engines/NordOrganFarfisa.h"
#include "nord/engines/NordOrganPipe.h"
#include "nord/engines/NordOrganPlayer.h"
#include "nord/engines/NordOrganVox.h"

namespace
{
    std::atomic<VedizurProcessor::EditorFactory> editorFactory { nullptr };
}

VedizurProcessor::VedizurProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Saida", juce::AudioChannelSet::stereo(), true))
{
    // Members are built in declaration order with their initial values (routing on omni over the whole
    // keyboard, no content, no insert, no external reverb). What follows needs code.

    for (int l = 0; l < numLayers; ++l)
    {
        cor[(size_t) l] = -1;
        noteHi[(size_t) l].store (127, std::memory_order_relaxed);
        lastSoundFontSustain[(size_t) l].value.store (-1);
        lastNordSustain[(size_t) l].value.store (-1);
        lastRotaryChoice[(size_t) l].value.store (-1);
        lastOrganSustain[(size_t) l].value.store (-1);
        lastInstrumentSustain[(size_t) l].value.store (-1);
        categoryGain[(size_t) l].store (1.0f);
        nordOwnLevel[(size_t) l].store (1.0f);

        // Every layer carries its Nord effect unit from the start (usable at once, prepared for 48 kHz).
        nordEffectUnits[(size_t) l] = std::make_unique<belvarion::engine::NordStageModFxUnit>();
    }

    // The self-test stays off unless "BELVARION_SELFTEST" names a mode when the engine is prepared; it reads its
    // configuration there, not here.
    selfTest = std::make_unique<belvarion::engine::VedizurSelfTest> (*this);
    audition = std::make_unique<belvarion::engine::TimbreAudition>();
    nordResolver = std::make_shared<belvarion::nord::NordLibraryResolver>();

    createParameters();

    // Content loaders shape a new layer's tone through these steps (tests may put their own in).
    contentToneSteps.applyFactoryShape = [this] (int l, const juce::String& n, const juce::String& c, bool r)
    { applyFactoryVedizuRhape (l, n, c, r); };
    contentToneSteps.applyRememberedTone = [this] (int l, const juce::String& t, const juce::String& lib, int rev)
    { return applyRememberedTimbreTone (l, t, lib, rev); };

    // The built-in library's folder, then the first catalogue scan (allowed to answer from the index cache).
    root = defaultSamplesFolder();
    startEntriesScanAsync (true);
}

VedizurProcessor::~VedizurProcessor()
{
    // First invalidate and notify, then stop the threads, then free. The host has already cut the pad bridge and
    // its listeners, and no MIDI-mapping reader holds an insert of this engine.

    // The firmware-wave load stops parsing and logging before anything else goes.
    nordWaveJob.reset();

    // 1. A preview being prepared is dropped; the audio thread mixes nothing more.
    if (audition != nullptr)
        audition->cancelNow();

    // 2. No plug-in load can commit from here on.
    for (auto& generation : insertRequestGeneration)
        generation.advance();

    for (auto& generation : instrumentRequestGeneration)
        generation.advance();

    // 3. Windows and listeners let go of every hosted plug-in.
    for (int s = 0; s < numInsertSlots; ++s)
        notifyHostedPluginWillRetire (HostedPluginLocation::insert, s, insertPlugins[(size_t) s].get());

    for (int l = 0; l < numLayers; ++l)
    {
        juce::AudioPluginInstance* current = nullptr;

        {
            const juce::ScopedLock plugins (pluginLock);
            current = layers[(size_t) l].instrument.get();
        }

        notifyHostedPluginWillRetire (HostedPluginLocation::instrument, l, current);
    }

    // 4. The MIDI mapping can reach no insert any more, and learns that the engine's inserts changed.
    for (int s = 0; s < numInsertSlots; ++s)
    {
        mappingInsertCell[(size_t) s].store (nullptr, std::memory_order_release);
        liveInsertCell[(size_t) s] = nullptr;
    }

    hostHooks.bumpMappingRevision();

    // 5.
    {
        const juce::ScopedLock sl (retireCallbackLock);
        onHostedPluginWillRetire = nullptr;
    }

    hostHooks.setInsertPluginWillRetire (nullptr);

    // 6. The audio path and the workers go quiet; every hosted plug-in releases its resources.
    releaseResources();

    // 7.
    reclaimRetiredInsertProcessors (true);

    // 8. The disk thread stops and forgets the sources it served, so no stream names a zone freed below.
    sampleVoices.shutDown();

    // 9–11. Completions find the engine gone; running loads and scans see their flags and end; the pool empties.
    shutDownLibraryJobs();

    // The hosted plug-ins go, insert slots from the last one down, then the layers' instruments from the last
    // layer down; each pointer is cleared before its instance is deleted.
    for (int s = numInsertSlots; --s >= 0;)
        insertPlugins[(size_t) s].reset();

    for (int l = numLayers; --l >= 0;)
    {
        const juce::ScopedLock sl (pluginLock);
        layers[(size_t) l].instrument.reset();
    }

    // The Nord instances still installed: no block runs any more, so each is taken out and deleted here.
    for (auto& slot : layerNordInstance)
        delete slot.exchange (nullptr, std::memory_order_acq_rel);

    {
        const juce::ScopedLock sl (deferredFinishLock);

        for (auto& parked : deferredInsertFinishes)
            parked = nullptr;

        for (auto& parked : deferredInstrumentFinishes)
            parked = nullptr;
    }
}

belvarion::engine::TimbreAudition* VedizurProcessor::timbreAudition() noexcept
{
    return dynamic_cast<belvarion::engine::TimbreAudition*> (audition.get());
}

void VedizurProcessor::requestOpenPadEditor (int layer)
{
    if (layer < 0 || layer >= numLayers)
        return;

    juce::String name;

    {
        const juce::ScopedLock names (namesLock);
        name = layers[(size_t) layer].timbre;
    }

    hostHooks.requestOpenPadEditor (layer, prettyLabel (name));
}

const juce::String VedizurProcessor::getName() const
{
    return "Solmea Live";
}

juce::AudioProcessorEditor* VedizurProcessor::createEditor()
{
    if (auto factory = editorFactory.load())
        return factory (*this);

    return nullptr;
}

void VedizurProcessor::setEditorFactory (EditorFactory factory) noexcept
{
    editorFactory.store (factory);
}

bool VedizurProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    return layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
}
