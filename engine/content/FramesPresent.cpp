// Counting the frames a sample file really holds. Each format gets the cheapest check that still tells a cut file
// from a whole one: byte arithmetic where samples are stored plainly, one seek to the last wanted frame for the
// compressed formats (a cut file fails it and only then is counted frame by frame), a walk over frame headers for
// MP3, whose framework decoder turns a cut frame into noise rather than failing.

#include "engine/content/FramesPresent.h"
#include "files/RegularFiles.h"

#include <FLAC/stream_decoder.h>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <cstring>

namespace
{
    using juce::int64;

    //==============================================================================
    // WAV and AIFF: the bytes after the start of the sample data, in whole frames.

    /** Where the sample data of a WAV (RIFF, RF64, BW64) or AIFF file starts, from its chunk headers; −1 when no
        data chunk is found within the file. */
    int64 pcmDataStart (const juce::File& file)
    {
        const auto opened = belvarion::files::openRegularFile (file);

        if (opened == nullptr)
            return -1;

        auto& in = *opened;
        const auto size = in.getTotalLength();
        char form[4] {}, kind[4] {};

        if (in.read (form, 4) != 4)
            return -1;

        const bool riff = std::memcmp (form, "RIFF", 4) == 0 || std::memcmp (form, "RF64", 4) == 0
                          || std::memcmp (form, "BW64", 4) == 0;
        const bool aiff = std::memcmp (form, "FORM", 4) == 0;

        if (! riff && ! aiff)
            return -1;

        in.skipNextBytes (4);   // the form's own size is not needed

        if (in.read (kind, 4) != 4)
            return -1;

        if (riff ? std::memcmp (kind, "WAVE", 4) != 0 : (std::memcmp (kind, "AIFF", 4) != 0 && std::memcmp (kind, "AIFC", 4) != 0))
            return -1;

        // A bounded walk: a file of a thousand chunks before its data is not a sample.
        for (int chunk = 0; chunk < 1000 && in.getPosition() + 8 <= size; ++chunk)
        {
            char id[4] {};
            in.read (id, 4);
            const auto length = (int64) (juce::uint32) (riff ? in.readInt() : in.readIntBigEndian());
            const auto body = in.getPosition();

            if (riff && std::memcmp (id, "data", 4) == 0)
                return body;

            if (aiff && std::memcmp (id, "SSND", 4) == 0)
            {
                const auto offset = (int64) (juce::uint32) in.readIntBigEndian();
                return body + 8 + offset;
            }

            if (! in.setPosition (body + length + (length & 1)))
                return -1;
        }

        return -1;
    }

    int64 pcmFramesPresent (const juce::File& file, const juce::AudioFormatReader& reader, int64 upTo)
    {
        const auto start = pcmDataStart (file);
        const auto bytesPerFrame = (int64) reader.numChannels * (int64) (reader.bitsPerSample / 8);

        if (start < 0 || bytesPerFrame <= 0)
            return upTo;

        return std::min (upTo, std::max ((int64) 0, (file.getSize() - start) / bytesPerFrame));
    }

    //==============================================================================
    // FLAC.

    struct FlacProbe
    {
        int64 limit = 0;
        int64 counted = 0;       // frames delivered one after the other from the first, while counting
        int64 reachedEnd = 0;    // the end of the last frame delivered
        bool counting = false;
        bool damaged = false;
    };

    FLAC__StreamDecoderWriteStatus flacProbeWrite (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                   const FLAC__int32* const*, void* data)
    {
        auto& probe = *static_cast<FlacProbe*> (data);
        const auto& header = frame->header;
        const auto first = header.number_type == FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER
                               ? (int64) header.number.sample_number
                               : (int64) header.number.frame_number * (int64) header.blocksize;
        probe.reachedEnd = first + (int64) header.blocksize;

        if (! probe.counting)
            return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;

        // A frame that does not follow the last one means frames were lost in between: sound stops there.
        if (probe.damaged || first != probe.counted)
        {
            probe.damaged = true;
            return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
        }

        probe.counted = probe.reachedEnd;
        return probe.counted >= probe.limit ? FLAC__STREAM_DECODER_WRITE_STATUS_ABORT
                                            : FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    void flacProbeError (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* data)
    {
        auto& probe = *static_cast<FlacProbe*> (data);

        if (probe.counting)
            probe.damaged = true;
    }

    int64 flacFramesPresent (const juce::File& file, int64 upTo)
    {
        std::unique_ptr<FLAC__StreamDecoder, void (*) (FLAC__StreamDecoder*)> decoder (FLAC__stream_decoder_new(),
                                                                                       FLAC__stream_decoder_delete);

        if (decoder == nullptr)
            throw std::bad_alloc();

        FlacProbe probe;
        probe.limit = upTo;
        auto* d = decoder.get();

        const belvarion::files::HeldRegularFile held (file);

        if (! held.isOpen()
            || FLAC__stream_decoder_init_file (d, held.nameForLibrary().toRawUTF8(), flacProbeWrite, nullptr, flacProbeError, &probe)
                   != FLAC__STREAM_DECODER_INIT_STATUS_OK)
            return 0;

        // A whole file: the frame holding the last wanted frame is there and decodes.
        if (FLAC__stream_decoder_process_until_end_of_metadata (d)
            && FLAC__stream_decoder_seek_absolute (d, (FLAC__uint64) (upTo - 1)) && probe.reachedEnd >= upTo)
            return upTo;

        // A cut or damaged file: count from the start up to the first frame that is missing or broken.
        if (! FLAC__stream_decoder_reset (d))
            return 0;

        probe.counting = true;

        while (! probe.damaged && probe.counted < upTo && FLAC__stream_decoder_process_single (d))
        {
            const auto state = FLAC__stream_decoder_get_state (d);

            if (state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
                break;
        }

        return std::min (probe.counted, upTo);
    }

    //==============================================================================
    // Ogg Vorbis.

    int64 oggFramesPresent (const juce::File& file, int64 upTo)
    {
        OggVorbis_File vorbis;
        const belvarion::files::HeldRegularFile held (file);

        if (! held.isOpen() || ov_fopen (held.nameForLibrary().toRawUTF8(), &vorbis) != 0)
            return 0;

        struct Closer
        {
            OggVorbis_File& v;
            ~Closer() { ov_clear (&v); }
        } closer { vorbis };

        float** pcm = nullptr;
        int section = 0;

        if (ov_pcm_seek (&vorbis, (ogg_int64_t) (upTo - 1)) == 0 && ov_read_float (&vorbis, &pcm, 1, &section) > 0)
            return upTo;

        if (ov_pcm_seek (&vorbis, 0) != 0)
            return 0;

        int64 counted = 0;

        while (counted < upTo)
        {
            const auto got = ov_read_float (&vorbis, &pcm, (int) std::min ((int64) 4096, upTo - counted), &section);

            if (got <= 0)
                break;

            counted += got;
        }

        return std::min (counted, upTo);
    }

    //==============================================================================
    // MP3: complete frames, as the framework's decoder reads them.

    struct MpegFrameHeader
    {
        bool valid = false;
        int layer = 0;
        int lsf = 0;              // 1 for MPEG-2 and MPEG-2.5
        bool mpeg25 = false;
        int rateIndex = 0;
        int channels = 0;
        int bytes = 0;            // the whole frame, its header included
        int samples = 0;          // what the decoder gives for it

        bool sameStreamAs (const MpegFrameHeader& o) const noexcept
        {
            return layer == o.layer && lsf == o.lsf && mpeg25 == o.mpeg25 && rateIndex == o.rateIndex && channels == o.channels;
        }
    };

    MpegFrameHeader parseMpegFrameHeader (juce::uint32 h) noexcept
    {
        MpegFrameHeader f;
        const int layer = 4 - (int) ((h >> 17) & 3);
        const int bitrateIndex = (int) ((h >> 12) & 15);
        const int rateBits = (int) ((h >> 10) & 3);

        // Free-format frames (bit rate 0) state no size, and the framework's decoder refuses them.
        if ((h & 0xffe00000u) != 0xffe00000u || layer == 4 || bitrateIndex == 15 || bitrateIndex == 0 || rateBits == 3
            || (h & 3) == 2)
            return f;

        static constexpr int kbps[2][3][15] = {
            { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
              { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
              { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } },
            { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
              { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },
              { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } }
        };
        static constexpr int rates[9] = { 44100, 48000, 32000, 22050, 24000, 16000, 11025, 12000, 8000 };

        f.mpeg25 = (h & (1u << 20)) == 0;
        f.lsf = f.mpeg25 ? 1 : ((h & (1u << 19)) != 0 ? 0 : 1);
        f.layer = layer;
        f.rateIndex = rateBits + (f.mpeg25 ? 6 : f.lsf * 3);
        f.channels = ((h >> 6) & 3) == 3 ? 1 : 2;

        const int rate = rates[f.rateIndex];
        const int bitrate = kbps[f.lsf][layer - 1][bitrateIndex];
        const int padding = (int) ((h >> 9) & 1);

        switch (layer)
        {
            case 1:  f.bytes = ((bitrate * 12000) / rate + padding) * 4; f.samples = 384; break;
            case 2:  f.bytes = (bitrate * 144000) / rate + padding; f.samples = 1152; break;
            default: f.bytes = (bitrate * 144000) / (rate << f.lsf) + padding; f.samples = f.lsf != 0 ? 576 : 1152; break;
        }

        f.valid = f.bytes > 4;
        return f;
    }

    /** The decoder looks this far for the next frame before it gives up. */
    constexpr int mpegResyncBytes = 32768;

    juce::uint32 mpegHeaderAt (juce::InputStream& in, int64 position)
    {
        if (! in.setPosition (position))
            return 0;

        return (juce::uint32) in.readIntBigEndian();
    }

    /** The position of the next frame header at or after `from` (of the same stream as `like` when it is given),
        within the decoder's search reach, or −1. */
    int64 nextMpegFrame (juce::InputStream& in, int64 from, int64 size, const MpegFrameHeader* like)
    {
        if (! in.setPosition (from))
            return -1;

        juce::uint32 window = 0;

        for (int64 p = from; p < std::min (size, from + mpegResyncBytes + 4); ++p)
        {
            window = (window << 8) | (juce::uint8) in.readByte();

            if (p - from < 3)
                continue;

            const auto f = parseMpegFrameHeader (window);

            if (f.valid && (like == nullptr || f.sameStreamAs (*like)))
                return p - 3;
        }

        return -1;
    }

    /** Whether the frame at `position` is the encoder's information frame (a "Xing" or "Info" tag after the side
        information), which the decoder skips rather than plays. */
    bool isMpegInformationFrame (juce::InputStream& in, int64 position, const MpegFrameHeader& f)
    {
        if (f.layer != 3)
            return false;

        const int sideInformation = f.lsf == 0 ? (f.channels == 1 ? 17 : 32) : (f.channels == 1 ? 9 : 17);
        char tag[4] {};

        if (! in.setPosition (position + 4 + sideInformation) || in.read (tag, 4) != 4)
            return false;

        return std::memcmp (tag, "Xing", 4) == 0 || std::memcmp (tag, "Info", 4) == 0;
    }

    int64 mp3FramesPresent (const juce::File& file, int64 upTo)
    {
        const auto raw = belvarion::files::openRegularFile (file);

        if (raw == nullptr)
            return 0;

        juce::BufferedInputStream in (*raw, 8192);
        const auto size = in.getTotalLength();
        int64 position = 0;

        // A leading tag, skipped as the decoder skips it.
        juce::uint8 tag[10] {};

        if (in.read (tag, 10) == 10 && std::memcmp (tag, "ID3", 3) == 0 && tag[3] != 0xff
            && ((tag[6] | tag[7] | tag[8] | tag[9]) & 0x80) == 0)
            position = 10 + (((int64) tag[6] << 21) | ((int64) tag[7] << 14) | ((int64) tag[8] << 7) | (int64) tag[9]);

        position = nextMpegFrame (in, position, size, nullptr);

        if (position < 0)
            return 0;

        const auto first = parseMpegFrameHeader (mpegHeaderAt (in, position));

        if (isMpegInformationFrame (in, position, first))
            position += first.bytes;

        int64 counted = 0;

        while (counted < upTo && position + 4 <= size)
        {
            const auto f = parseMpegFrameHeader (mpegHeaderAt (in, position));

            if (! f.valid || ! f.sameStreamAs (first))
            {
                position = nextMpegFrame (in, position + 1, size, &first);

                if (position < 0)
                    break;

                continue;
            }

            // A frame cut by the end of the file is decoded from whatever bytes were read before: noise, not sound.
            if (position + f.bytes > size)
                break;

            counted += f.samples;
            position += f.bytes;
        }

        return std::min (counted, upTo);
    }

    //==============================================================================
    struct KnownFormatNames
    {
        juce::String wav, aiff, flac, ogg, mp3;
    };

    const KnownFormatNames& knownFormatNames()
    {
        static const KnownFormatNames names { juce::WavAudioFormat().getFormatName(), juce::AiffAudioFormat().getFormatName(),
                                              juce::FlacAudioFormat().getFormatName(), juce::OggVorbisAudioFormat().getFormatName(),
                                              juce::MP3AudioFormat().getFormatName() };
        return names;
    }
}

namespace belvarion::engine
{

juce::int64 framesPresent (const juce::File& file, const juce::AudioFormatReader& reader, juce::int64 upTo)
{
    upTo = std::min (upTo, reader.lengthInSamples);

    if (upTo <= 0)
        return 0;

    const auto& names = knownFormatNames();
    const auto& format = reader.getFormatName();

    if (format == names.wav || format == names.aiff)
        return pcmFramesPresent (file, reader, upTo);

    if (format == names.flac)
        return flacFramesPresent (file, upTo);

    if (format == names.ogg)
        return oggFramesPresent (file, upTo);

    if (format == names.mp3)
        return mp3FramesPresent (file, upTo);

    return upTo;
}

} // namespace belvarion::engine
