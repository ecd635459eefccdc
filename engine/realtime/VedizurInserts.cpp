// Hosted insert plug-ins on the audio thread: the two global slots (run by the block) and four per layer (run by
// the layer chain after the automatic EQ). A plug-in that throws is contained here: its output is silenced and the
// caller flags it for the reset service.

#include "engine/state/VedizurProcessor.h"

bool VedizurProcessor::processInsertPlugin (juce::AudioPluginInstance& plugin, juce::AudioBuffer<float>& buffer,
                                            juce::MidiBuffer& midi)
{
    const int needed = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    const int n = buffer.getNumSamples();

    try
    {
        if (buffer.getNumChannels() >= needed)
        {
            plugin.processBlock (buffer, midi);
            return true;
        }

        // The plug-in wants more channels than the buffer has: run it on the scratch, our channels first.
        insertScratch.setSize (std::max (needed, insertScratch.getNumChannels()),
                               std::max (n, insertScratch.getNumSamples()), false, false, true);

        juce::AudioBuffer<float> view (insertScratch.getArrayOfWritePointers(), needed, n);
        const bool inputClear = buffer.hasBeenCleared();

        for (int k = 0; k < needed; ++k)
        {
            if (k < buffer.getNumChannels() && ! inputClear)
                juce::FloatVectorOperations::copy (view.getWritePointer (k), buffer.getReadPointer (k), n);
            else
                juce::FloatVectorOperations::clear (view.getWritePointer (k), n);
        }

        plugin.processBlock (view, midi);

        for (int k = 0; k < buffer.getNumChannels(); ++k)
        {
            if (! view.hasBeenCleared())
                buffer.copyFrom (k, 0, view, k, 0, n);
            else if (! buffer.hasBeenCleared())
                juce::FloatVectorOperations::clear (buffer.getWritePointer (k), n);
        }

        return true;
    }
    catch (...)
    {
        hostedPluginFaultCount.fetch_add (1);
        buffer.clear();
        return false;
    }
}

void VedizurProcessor::processLayerInserts (int layer, juce::AudioBuffer<float>& buffer, int numSamples)
{
    const int first = 4 * layer + 2;

    const auto runs = [this] (int slot)
    {
        const auto s = (size_t) slot;
        return insertPlugins[s] != nullptr && insertPrepared[s].load (std::memory_order_relaxed)
            && ! insertBypass[s].load (std::memory_order_relaxed);
    };

    bool any = false;

    for (int s = first; s < first + 4; ++s)
        any = any || runs (s);

    if (! any)
        return;

    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, numSamples);

    for (int s = first; s < first + 4; ++s)
    {
        if (! runs (s))
            continue;

        insertMidi.clear();

        if (! processInsertPlugin (*insertPlugins[(size_t) s], view, insertMidi))
            insertNanResetPending[(size_t) s].store (true);
    }

    // What the inserts left (cleared or not) is the layer's signal from here on.
    if (view.hasBeenCleared())
        buffer.clear();
}
