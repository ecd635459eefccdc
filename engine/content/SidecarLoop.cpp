// An explicit loop from a timbre's sidecar: the loop region is prepared once, at load, so that the voice can jump
// from the loop end back to the loop start without a click and interpolate across the jump.

#include "engine/content/TimbreZone.h"
#include "files/RegularFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

bool VedizurTimbreLibrary::prepareExplicitSourceLoop (Zone& zone, const juce::File& file, int startFrame, int endFrame)
{
    if (! file.existsAsFile() || startFrame < 0 || (juce::int64) endFrame <= (juce::int64) startFrame + 256)
        return false;

    const auto offset = zone.source != nullptr ? juce::jlimit ((int64_t) 0, (int64_t) INT_MAX, zone.source->startFrame)
                                               : (int64_t) 0;
    const auto length = zone.totalFrames > 0 ? zone.totalFrames : zone.head.getNumSamples();

    // A looped zone plays wholly from memory: bound that memory.
    if (length <= 0 || (double) length > juce::jmin (4194304.0, 30.0 * zone.sampleRate))
        return false;

    if (zone.streams)
    {
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        const auto reader = belvarion::files::readerForRegularFile (formats, file);

        if (reader == nullptr)
            return false;

        // Read into a new buffer and take it only when the read worked, so a failed read leaves the zone as it was.
        juce::AudioBuffer<float> whole (reader->numChannels >= 2 ? 2 : 1, length);
        whole.clear();

        if (! reader->read (whole.getArrayOfWritePointers(), whole.getNumChannels(), offset, length))
            return false;

        zone.head = std::move (whole);
        zone.streams = false;
    }

    const auto loopStart = (int64_t) startFrame - offset;
    const auto loopEnd = (int64_t) endFrame - offset;

    if (loopStart < 0 || loopEnd > length - 2 || loopEnd > zone.head.getNumSamples() - 2)
        return false;

    const auto fade = (int) juce::jmin ((int64_t) (endFrame - startFrame) / 8, loopStart,
                                        (int64_t) std::lround (zone.sampleRate * 0.002));
    const auto s = (int) loopStart;
    const auto e = (int) loopEnd;

    for (int ch = 0; ch < zone.head.getNumChannels(); ++ch)
    {
        auto* x = zone.head.getWritePointer (ch);

        // Blend the frames before the loop end toward those before the loop start, so the jump is seamless.
        if (fade >= 8)
        {
            for (int j = 0; j < fade; ++j)
            {
                auto w = (float) (j + 1) / (float) fade;
                w = w * w * (3.0f - 2.0f * w);
                x[e - fade + j] = (1.0f - w) * x[e - fade + j] + w * x[s - fade + j];
            }
        }

        // Interpolation across the loop end reads the loop start.
        x[e] = x[s];
        x[e + 1] = x[s + 1];
    }

    zone.loopStart = s;
    zone.loopEnd = e;
    zone.loopCrossfade = juce::jmax (0, fade);
    zone.hasLoop = true;
    return true;
}
