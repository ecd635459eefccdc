#pragma once

// A load into a layer that failed, kept by the engine until the screen has told it, and the short stage notice
// that tells it. A failure that only reaches the log or a label some layouts hide is one the player never hears
// of: the layer simply stays silent.

#include <juce_core/juce_core.h>

#include <vector>

namespace belvarion::engine
{

struct LayerLoadFailure
{
    int layer = -1;          // 0..13
    juce::String name;       // what was being loaded (timbre, file or plug-in name)
    juce::String reason;     // why it did not load, in the player's words

    bool operator== (const LayerLoadFailure& o) const { return layer == o.layer && name == o.name && reason == o.reason; }
};

/** The stage notice for failures told together, oldest first: each names its channel, what it was and why
    ("Canal 3: falha ao carregar Grand — nenhuma amostra pôde ser lida"), one after the other ("; "); channels
    that failed on the same file for the same reason share one ("Canais 2 e 5: falha ao carregar Grand — …").
    Empty for no failures. */
juce::String loadFailureNotice (const std::vector<LayerLoadFailure>& failures);

/** Reasons of the loaders, shared with their tests. */
namespace loadfailure
{
    juce::String noSamples();        // the timbre's files gave no audio
    juce::String outOfMemory();
    juce::String decodeError();
    juce::String unknownError();
    juce::String notStarted();       // the loader could not be started
    juce::String missingFile();
    juce::String damagedNordSamples();
    juce::String damagedNordPiano();
    juce::String unreadableNordFile();
    juce::String soundFontTooLarge();
    juce::String unreadableSoundFont();
    juce::String silentSoundFontPreset (const juce::String& preset);
    juce::String soundFontSamplesWithoutRate (const juce::String& preset);
    juce::String soundFontSamplesOutsideFile (const juce::String& preset);
}

} // namespace belvarion::engine
