#pragma once

// Opening a WAV file a player put in the pad folder. Such files come from anywhere: a copy cut short keeps a header
// whose data size promises more than the file holds, a careless writer leaves the RIFF size at 0, a damaged header
// names no channel or no sample rate, and the path may name a FIFO. The framework's reader trusts the sizes (it
// pads what is missing with silence, or gives up at a RIFF size that is too small), and opening a FIFO waits for a
// writer that never comes. Here the file is opened only as a regular file, its header is read by the sizes the
// file really has, so that the frames it holds play, and a file that cannot give sound is refused with the reason.

#include "files/RegularFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace belvarion::pads
{

/** A pad's WAV file opened for reading, or why it gives no sound. */
struct PadWav
{
    /** Reads the frames the file really holds; null when the file was refused. */
    std::unique_ptr<juce::AudioFormatReader> reader;

    /** Why the file was refused, in the player's words ("arquivo vazio", "cabeçalho WAV incompleto" …). */
    juce::String refusal;

    /** The frames the header claimed, when it claimed more than the file holds (the reader gives the frames present);
        0 when the header's data size was right. */
    juce::int64 claimedFrames = 0;

    /** The header's RIFF size did not match the file and was read as the file's own. */
    bool riffSizeWrong = false;
};

/** Opens `file`: a path that is not a regular file is refused without being opened (so never waited on); a RIFF
    WAV is read with its RIFF and data sizes put right; an AIFF, FLAC or Ogg Vorbis file (known by its first bytes)
    is read by that format of `otherFormats`, through the same regular-file open; anything else is refused. The
    result has a reader with at least one frame, one channel and a sample rate, or a refusal. Loader thread (any
    thread but the audio thread). */
PadWav openPadWav (const juce::File& file, juce::AudioFormatManager& otherFormats);

/** The player's words for a path that names no regular file ("o arquivo não existe", "não é um arquivo comum (é um
    FIFO)" …); empty for a regular file. Pure. */
juce::String reasonForKind (belvarion::files::FileKind kind);

} // namespace belvarion::pads
