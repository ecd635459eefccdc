#pragma once

// A load into a layer that failed, kept by the engine until the screen has told it, and the short stage notice
// that tells it. A failure that only reaches the log or a label some layouts hide is one the player never hears
// of: the layer simply stays silent. So is a timbre that loaded without some of its files: the keys those files
// played sound from another sample, or not at all.

#include <juce_core/juce_core.h>

#include <vector>

namespace belvarion::engine
{

struct LayerLoadFailure
{
    int layer = -1;          // 0..13
    juce::String name;       // what was being loaded (timbre, file or plug-in name)
    juce::String reason;     // why it did not load, in the player's words
    juce::String path;       // the file, where a file was being loaded ("/" or "\" between folders); empty otherwise

    bool operator== (const LayerLoadFailure& o) const
    {
        return layer == o.layer && name == o.name && reason == o.reason && path == o.path;
    }
};

/** The stage notice for failures told together, oldest first: each names its channel, what it was and why
    ("Canal 3: falha ao carregar Grand — nenhuma amostra pôde ser lida"), one after the other ("; "); channels
    that failed on the same file (or, without one, the same name) for the same reason share one ("Canais 2 e 5:
    falha ao carregar GeneralUser.sf2 — …"). A file is named by its whole name ("trunc.ns4p", "trunc.ns4o"), and
    where two files of the notice have the same name, with as many of their folders as tell them apart
    ("Piano/trunc.npno", "Amostras/trunc.npno"); `alsoNamed` are the other files the same notice names (the
    continuous pad's). Empty for no failures. */
juce::String loadFailureNotice (const std::vector<LayerLoadFailure>& failures, const juce::StringArray& alsoNamed = {});

/** The name a notice gives the file at `path` when it names the files `named` as well: its whole name, with as many
    of its folders as tell it from another file of `named` of that name. */
juce::String noticeFileName (const juce::String& path, const juce::StringArray& named);

/** A file of a timbre that its load left out, or kept only in part, and why. */
struct LeftOutFile
{
    juce::String fileName;      // the file's name in its folder
    juce::String reason;        // why it gave no zone, in the player's words; empty for a file kept in part
    juce::int64 framesPresent = 0, framesStated = 0;   // for a file kept in part

    bool operator== (const LeftOutFile& o) const
    {
        return fileName == o.fileName && reason == o.reason && framesPresent == o.framesPresent && framesStated == o.framesStated;
    }
};

/** A timbre that loaded into a layer without some of its files. */
struct LeftOutFiles
{
    int layer = -1;                  // 0..13
    juce::String timbre;
    std::vector<LeftOutFile> files;  // in the timbre's file order

    bool operator== (const LeftOutFiles& o) const { return layer == o.layer && timbre == o.timbre && files == o.files; }
};

/** Files named per channel in the notice; the rest are counted. */
constexpr int leftOutFilesNamed = 4;

/** The stage notice for timbres that loaded without some files, oldest first, joined with "; ": "Canal 3: Piano
    pronto sem C4.wav (cabeçalho incompleto), D4.wav (arquivo vazio) e parte de E4.wav (200 de 44100 quadros)",
    the files past `leftOutFilesNamed` counted ("… e mais 3 arquivos"). Empty for none. */
juce::String leftOutFilesNotice (const std::vector<LeftOutFiles>& timbres);

/** Why a timbre's file gave no zone, shared with their tests. */
namespace leftout
{
    juce::String emptyFile();
    juce::String headerCutShort();
    juce::String noChannels();
    juce::String noSampleRate();
    juce::String noAudio();                             // a whole header that states no frames
    juce::String noFramesPresent (juce::int64 stated);  // a header whose frames are not in the file
    juce::String notAudio();
    juce::String unreadableAudio();
}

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
