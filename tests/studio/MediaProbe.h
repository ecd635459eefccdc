#pragma once

// Reads a movie back with libavformat: its streams, sizes, length and frame count, and the decoded sound.

#include <juce_core/juce_core.h>

#include <vector>

namespace belvarion::test::studio
{

struct MediaProbe
{
    bool opened = false;
    juce::String containerName;
    juce::String videoCodec, audioCodec;
    int width = 0, height = 0;
    int videoPackets = 0;
    double videoSeconds = 0.0;    // end of the last video packet (pts + duration)
    double durationSeconds = 0.0; // the container's duration
    int audioRate = 0, audioChannels = 0;
    std::vector<float> audioLeft; // the first channel, decoded
    double audioStartSeconds = 0.0;
    bool indexFirst = false;      // the "moov" box comes before "mdat"
};

/** Opens the file and reads every packet; with `decodeAudio` the first audio stream is decoded too. */
MediaProbe probeMedia (const juce::File& file, bool decodeAudio);

/** The largest absolute value of the samples between two times (seconds) of the decoded sound. */
float peakBetween (const MediaProbe& probe, double fromSeconds, double toSeconds);

} // namespace belvarion::test::studio
