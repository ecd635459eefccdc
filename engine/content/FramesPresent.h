#pragma once

// How much of a sample file really plays. A header states a length; a file cut short (an interrupted copy or
// download, a full disk) keeps that header while its audio ends early, and the framework's readers then pad the
// missing part with silence. A zone built on the stated length would be reported ready and play nothing.

#include <juce_audio_formats/juce_audio_formats.h>

namespace belvarion::engine
{

/** The frames of `file`, counted from its first, that `reader` (opened on that file) really gives as sound, looked
    at up to `upTo` frames (never more than `upTo`, never more than the reader's stated length).

    - WAV and AIFF: the sample bytes actually in the file, from the chunk headers (nothing is decoded).
    - FLAC: the file is good when the frame holding the last wanted frame decodes; otherwise the frames are decoded
      from the start and counted up to the first that is missing or damaged.
    - Ogg Vorbis: likewise, with seeking and decoding through the Vorbis library.
    - MP3: the complete audio frames in the file (a trailing partial frame is not sound); a free-format stream,
      whose frames have no stated size, keeps its stated length.
    - Any other format keeps its stated length.

    A good file costs a seek and one block's decode; only a damaged FLAC or Ogg file is decoded in full, once.
    Library threads (any thread but the audio thread): reads the file. */
juce::int64 framesPresent (const juce::File& file, const juce::AudioFormatReader& reader, juce::int64 upTo);

} // namespace belvarion::engine
