/*
 * Opens a movie with the media libraries, reached at run time through a table of function
 * pointers, and gathers its stream properties, its video packet count and, on request, one channel
 * of its sound as floats. probeMedia does this in one pass over the packets; peakBetween then
 * measures the samples it kept. If the libraries or the file cannot be opened, the result keeps
 * its defaults with opened false, so callers check that first.
 */
#include "tests/studio/MediaProbe.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <dlfcn.h>

#include <cmath>

namespace belvarion::test::studio
{

namespace
{
    // The reading side of the media libraries, opened by name like the studio's writing side, so that the test
    // programs do not map them (and their dependencies) at every start either.
#define BELVARION_PROBE_FUNCTIONS(X) \
    X (format, avformat_open_input) X (format, avformat_find_stream_info) X (format, av_find_best_stream) \
    X (format, av_read_frame) X (format, avformat_close_input) X (codec, avcodec_get_name) \
    X (codec, avcodec_find_decoder) X (codec, avcodec_alloc_context3) X (codec, avcodec_parameters_to_context) \
    X (codec, avcodec_open2) X (codec, avcodec_free_context) X (codec, avcodec_send_packet) \
    X (codec, avcodec_receive_frame) X (codec, av_packet_alloc) X (codec, av_packet_unref) \
    X (codec, av_packet_free) X (util, av_frame_alloc) X (util, av_frame_free)

    // decltype takes each exact signature from the headers without using the function, so the
    // table creates no link-time dependency on the libraries.
    struct ProbeLibraries
    {
#define BELVARION_PROBE_POINTER(library, name) decltype (&::name) name = nullptr;
        BELVARION_PROBE_FUNCTIONS (BELVARION_PROBE_POINTER)
#undef BELVARION_PROBE_POINTER
    };

    const ProbeLibraries* probeLibraries()
    {
        // Runs once, on the first call. The outcome, null included, is kept for the life of the
        // process, so a failed load is not tried again. The handles stay open because the pointers
        // in the table need them.
        static const ProbeLibraries* const opened = []() -> const ProbeLibraries*
        {
            void* util = dlopen (BELVARION_AVUTIL_SONAME, RTLD_NOW | RTLD_LOCAL);
            void* codec = dlopen (BELVARION_AVCODEC_SONAME, RTLD_NOW | RTLD_LOCAL);
            void* format = dlopen (BELVARION_AVFORMAT_SONAME, RTLD_NOW | RTLD_LOCAL);

            if (util == nullptr || codec == nullptr || format == nullptr)
                return nullptr;

            auto* table = new ProbeLibraries();
            bool complete = true;

// One missing symbol makes the whole table null, so callers test the table and not each pointer.
#define BELVARION_PROBE_SYMBOL(library, function) \
            table->function = reinterpret_cast<decltype (&::function)> (dlsym (library, #function)); \
            complete = complete && table->function != nullptr;
            BELVARION_PROBE_FUNCTIONS (BELVARION_PROBE_SYMBOL)
#undef BELVARION_PROBE_SYMBOL

            return complete ? table : nullptr;
        }();

        return opened;
    }

    // Walks the top-level boxes. Each starts with a big-endian 32-bit size, which counts its own
    // 8-byte header, and a four-letter type. After a first box of 32 bytes, the next type is read
    // at bytes 36 to 39.
    bool probeIndexComesFirst (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        const auto* data = static_cast<const uint8_t*> (bytes.getData());
        size_t pos = 0;

        while (pos + 8 <= bytes.getSize())
        {
            const uint32_t size = (uint32_t) data[pos] << 24 | (uint32_t) data[pos + 1] << 16 | (uint32_t) data[pos + 2] << 8 | data[pos + 3];
            const juce::String type (reinterpret_cast<const char*> (data + pos + 4), 4);

            if (type == "moov")
                return true;

            // A size below 8 cannot cover the header. Stopping here also keeps a size of 0 from
            // looping forever on the same box.
            if (type == "mdat" || size < 8)
                return false;

            pos += size;
        }

        return false;
    }
}

MediaProbe probeMedia (const juce::File& file, bool decodeAudio)
{
    MediaProbe probe;
    const auto* av = probeLibraries();
    AVFormatContext* context = nullptr;

    if (av == nullptr)
        return probe;

    if (av->avformat_open_input (&context, file.getFullPathName().toRawUTF8(), nullptr, nullptr) < 0)
        return probe;

    // If the stream details cannot be read, opened stays false although the fields below are still
    // filled.
    probe.opened = av->avformat_find_stream_info (context, nullptr) >= 0;
    probe.containerName = context->iformat->name;
    // The container counts in AV_TIME_BASE units, so 2000000 becomes 2.0 s. An unknown duration is
    // a negative value and ends as 0.
    probe.durationSeconds = context->duration > 0 ? (double) context->duration / AV_TIME_BASE : 0.0;
    probe.indexFirst = probeIndexComesFirst (file);

    // A missing stream gives a negative index, which no packet below can match.
    const int videoIndex = av->av_find_best_stream (context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audioIndex = av->av_find_best_stream (context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext* decoder = nullptr;

    if (videoIndex >= 0)
    {
        const auto* par = context->streams[videoIndex]->codecpar;
        probe.videoCodec = av->avcodec_get_name (par->codec_id);
        probe.width = par->width;
        probe.height = par->height;
    }

    if (audioIndex >= 0)
    {
        auto* stream = context->streams[audioIndex];
        const auto* par = stream->codecpar;
        probe.audioCodec = av->avcodec_get_name (par->codec_id);
        probe.audioRate = par->sample_rate;
        probe.audioChannels = par->ch_layout.nb_channels;

        if (decodeAudio)
        {
            const AVCodec* codec = av->avcodec_find_decoder (par->codec_id);
            decoder = av->avcodec_alloc_context3 (codec);
            av->avcodec_parameters_to_context (decoder, par);

            // Freeing also sets decoder to null, which the packet loop and the final flush read as
            // "do not decode".
            if (av->avcodec_open2 (decoder, codec, nullptr) < 0)
                av->avcodec_free_context (&decoder);

            probe.audioStartSeconds = stream->start_time != AV_NOPTS_VALUE ? stream->start_time * av_q2d (stream->time_base) : 0.0;
        }
    }

    AVPacket* packet = av->av_packet_alloc();
    AVFrame* frame = av->av_frame_alloc();

    // One packet may yield no frame or several, so this takes frames until the decoder wants more
    // input or has ended.
    auto takeFrames = [&]
    {
        while (av->avcodec_receive_frame (decoder, frame) >= 0)
        {
            if (frame->format == AV_SAMPLE_FMT_FLTP || frame->format == AV_SAMPLE_FMT_FLT)
            {
                const auto* samples = reinterpret_cast<const float*> (frame->data[0]);
                // Planar sound keeps the first channel alone in data[0]. Packed sound interleaves
                // the channels, so in stereo the first one sits at 0, 2, 4 and so on.
                const int step = frame->format == AV_SAMPLE_FMT_FLT ? frame->ch_layout.nb_channels : 1;

                for (int i = 0; i < frame->nb_samples; ++i)
                    probe.audioLeft.push_back (samples[i * step]);
            }
        }
    };

    while (av->av_read_frame (context, packet) >= 0)
    {
        if (packet->stream_index == videoIndex)
        {
            ++probe.videoPackets;
            const auto tb = av_q2d (context->streams[videoIndex]->time_base);
            // Packets arrive in decoding order, where pts may step back, hence the maximum. With a
            // time base of 1/30, pts 59 and duration 1 end at 2.0 s.
            probe.videoSeconds = std::max (probe.videoSeconds, (double) (packet->pts + packet->duration) * tb);
        }
        else if (packet->stream_index == audioIndex && decoder != nullptr)
        {
            if (av->avcodec_send_packet (decoder, packet) >= 0)
                takeFrames();
        }

        av->av_packet_unref (packet);
    }

    if (decoder != nullptr)
    {
        // A null packet tells the decoder that the input is over, so it hands out the frames it
        // still holds; without it the end of the sound could be lost.
        av->avcodec_send_packet (decoder, nullptr);
        takeFrames();
        av->avcodec_free_context (&decoder);
    }

    av->av_frame_free (&frame);
    av->av_packet_free (&packet);
    av->avformat_close_input (&context);
    return probe;
}

float peakBetween (const MediaProbe& probe, double fromSeconds, double toSeconds)
{
    float peak = 0.0f;
    // Times become indices counted from the first decoded sample: at 48000 Hz, 0.1 to 0.2 s covers
    // 4800 up to but not including 9600. Negative times clamp to 0 and the end clamps to the
    // samples there are. An empty range, or a probe without sound, gives 0.
    const auto from = (size_t) std::max (0.0, std::floor (fromSeconds * probe.audioRate));
    const auto to = (size_t) std::max (0.0, std::floor (toSeconds * probe.audioRate));

    for (size_t i = from; i < std::min (to, probe.audioLeft.size()); ++i)
        peak = std::max (peak, std::abs (probe.audioLeft[i]));

    return peak;
}

} // namespace belvarion::test::studio
