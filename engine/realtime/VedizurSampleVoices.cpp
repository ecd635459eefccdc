#include "engine/realtime/VedizurSampleVoices.h"
#include "nord/synth/NordFilterTables.h"

namespace belvarion::engine
{

VedizurSampleVoices::VedizurSampleVoices() = default;

VedizurSampleVoices::~VedizurSampleVoices()
{
    shutDown();
}

void VedizurSampleVoices::prepare (double sampleRate, int blockSizeHint, int, bool parallel)
{
    // The stream slots are made once; the disk thread keeps running between preparations.
    if (streamer.getNumStreams() != numVoices)
        streamer.prepare (numVoices);
    else if (! streamer.isThreadRunning())
        streamer.startThread (juce::Thread::Priority::high);

    // The voice filter's coefficient tables are built on first use; that use must not be a voice start on the
    // audio thread (it allocates and takes the static initialisation guard).
    belvarion::nord::filterfw::tables();

    parallelVoices = parallel;
    pool.prepare (sampleRate);
    stage.prepare (blockSizeHint);

    // Worker 0 always starts; the block hands it voices only while the split is on and it is available.
    worker0.start (sampleRate, blockSizeHint);
}

void VedizurSampleVoices::release()
{
    worker0.stopWhenIdle();
}

void VedizurSampleVoices::shutDown()
{
    worker0.stopWhenIdle();
    streamer.stopStreaming();

    for (int i = 0; i < streamer.getNumStreams(); ++i)
        streamer.getStream (i).sourceInUse.store (nullptr);
}

void VedizurSampleVoices::stopAllVoices() noexcept
{
    pool.stopAllNotes();
}

void VedizurSampleVoices::flushLayer (int layer) noexcept
{
    for (auto& v : pool.voices)
        if (v.active && v.layer == layer)
            pool.silenceVoiceWithoutClick (v);
}

void VedizurSampleVoices::render (const SampleVoiceBlock& block) noexcept
{
    if (block.midi == nullptr || block.layerBuffers == nullptr || block.numSamples <= 0)
        return;

    ::SampleVoiceStage::Outputs outputs;

    for (size_t l = 0; l < (size_t) SampleVoicePool::numLayers; ++l)
    {
        outputs.layerBuffers[l] = &(*block.layerBuffers)[l];
        outputs.workerBuffers[l] = block.workerBuffers != nullptr ? &(*block.workerBuffers)[l] : nullptr;
    }

    outputs.layerSounding = block.layerSounding;
    pool.globalSustain = block.globalSustain;
    stage.render (*block.midi, block.numSamples, outputs, parallelVoices);
}

uint32_t VedizurSampleVoices::heldNoteWord (int word) const noexcept
{
    return word >= 0 && word < 4 ? pool.heldNoteSet[(size_t) word].load (std::memory_order_relaxed) : 0u;
}

bool VedizurSampleVoices::isInUse (const SampleZone& zone) const noexcept
{
    for (const auto& v : pool.voices)
        if (v.active && v.zone == &zone)
            return true;

    const auto* source = zone.source.get();

    if (source == nullptr)
        return false;

    // The stream thread publishes the source it serves before it looks at the request again (sequentially
    // consistent), so a source named in neither word can no longer be reached by it.
    for (int i = 0; i < streamer.getNumStreams(); ++i)
    {
        const auto& stream = streamer.getStream (i);

        if (stream.source.load() == source || stream.sourceInUse.load() == source)
            return true;
    }

    return false;
}

} // namespace belvarion::engine
