#include "engine/state/VedizurProcessor.h"
#include "engine/realtime/VedizurSelfTest.h"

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
    }

    // The self-test stays off unless "BELVARION_SELFTEST" names a mode when the engine is prepared; it reads its
    // configuration there, not here.
    selfTest = std::make_unique<belvarion::engine::VedizurSelfTest> (*this);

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
    // Quiet the audio path first; then the hosted plug-ins go, insert slots from the last one down, then the
    // layers' instruments from the last layer down. reset() clears each pointer before the instance is deleted,
    // so nothing can reach a half-destroyed plug-in through the engine.
    releaseResources();

    // The disk thread stops and forgets the sources it served, so no stream names a zone freed below.
    sampleVoices.shutDown();

    for (int s = numInsertSlots; --s >= 0;)
        insertPlugins[(size_t) s].reset();

    for (int l = numLayers; --l >= 0;)
    {
        const juce::ScopedLock sl (pluginLock);
        layers[(size_t) l].instrument.reset();
    }

    shutDownLibraryJobs();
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
