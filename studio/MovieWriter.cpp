/*
 * Writes H.264 movies from timed pictures and joins a finished movie with WAV tracks into an MP4,
 * calling the FFmpeg functions through the table from mediaLibraries(). A recording runs open,
 * then append for each picture, then finish; an encoded packet is held back until the next one
 * arrives, because only then is its duration known. combine stands apart from that state: it
 * copies the video packets without encoding them again, and mixes and encodes the sound in step
 * with them. Failures come back as a juce::Result, with error codes turned into text by failure.
 */
#include "studio/MovieWriter.h"
#include "files/RegularFiles.h"

#include "studio/MediaLibraries.h"

extern "C"
{
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

#include <atomic>

#include <cerrno>
#include <cmath>

namespace solmeastudio
{

// The media libraries' objects with their owners (named, since the writer's private record holds them).
namespace moviewriterdetail
{
    // Ticks per second of the video time stamps: 1/30 s is exactly 2000 ticks and 1/25 s is 2400.
    constexpr int movieTimeScale = 60000;

    juce::Result movieFailureText (const char* text) { return juce::Result::fail (juce::String::fromUTF8 (text)); }

    // The media libraries' table once an entry point (`findH264Encoder`, `combine`) has opened them: every other
    // call into the libraries here works on objects made after that.
    std::atomic<const MediaLibraries*> openedMedia { nullptr };

    bool openMedia()
    {
        const auto* media = mediaLibraries();

        if (media != nullptr)
            openedMedia.store (media);

        return media != nullptr;
    }

    // There is no null check here: a new entry point must call openMedia first and stop when it
    // returns false.
    const MediaLibraries& ff() { return *openedMedia.load(); }

    const AVCodec* findH264Encoder()
    {
        // Without the libraries (logged where they were looked for) nothing can be encoded.
        if (! openMedia())
            return nullptr;

        // The libraries would otherwise report every encoder setting and summary on the program's error output.
        static const bool quiet = [] { ff().av_log_set_level (AV_LOG_ERROR); return true; }();
        juce::ignoreUnused (quiet);

        // The x264 library first: it keeps the bit rate and key-frame settings and is fast enough for 1080p.
        if (auto* named = ff().avcodec_find_encoder_by_name ("libx264"))
            return named;

        return ff().avcodec_find_encoder (AV_CODEC_ID_H264);
    }

    struct OutputCloser
    {
        void operator() (AVFormatContext* context) const
        {
            if (context == nullptr)
                return;

            // The file is closed first because pb is reached through the context. avio_closep also
            // sets pb to null, so a file that finish or combine has already closed is not closed
            // twice.
            if (context->pb != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0)
                ff().avio_closep (&context->pb);

            ff().avformat_free_context (context);
        }
    };

    struct InputCloser
    {
        void operator() (AVFormatContext* context) const
        {
            // The library sets the pointer it is given to null. Here that is only the closer's own
            // copy, and the same holds for the closers below.
            if (context != nullptr)
                ff().avformat_close_input (&context);
        }
    };

    struct CodecCloser
    {
        void operator() (AVCodecContext* context) const { ff().avcodec_free_context (&context); }
    };

    struct PacketFree
    {
        void operator() (AVPacket* packet) const { ff().av_packet_free (&packet); }
    };

    struct FrameFree
    {
        void operator() (AVFrame* frame) const { ff().av_frame_free (&frame); }
    };

    using OutputContext = std::unique_ptr<AVFormatContext, OutputCloser>;
    using InputContext = std::unique_ptr<AVFormatContext, InputCloser>;
    using CodecContext = std::unique_ptr<AVCodecContext, CodecCloser>;
    using Packet = std::unique_ptr<AVPacket, PacketFree>;
    using Frame = std::unique_ptr<AVFrame, FrameFree>;

    // Makes only the muxer's context; no file is created yet. The callers open the file with
    // avio_open once their encoders are set up, so a failure before that leaves an existing file
    // untouched.
    juce::Result openOutputFile (OutputContext& context, const char* format, const juce::File& file)
    {
        AVFormatContext* raw = nullptr;
        const int err = ff().avformat_alloc_output_context2 (&raw, nullptr, format, file.getFullPathName().toRawUTF8());

        if (err < 0 || raw == nullptr)
            return failure (err);

        context.reset (raw);
        return juce::Result::ok();
    }
}

using namespace moviewriterdetail;

// Takes a positive errno value, so failure negates the FFmpeg code first. A value without a text
// of its own keeps its number in the message.
juce::String writeFailureReason (int systemError)
{
    auto text = [] (const char* utf8) { return juce::String::fromUTF8 (utf8); };

    switch (systemError)
    {
        case ENOSPC: return text ("Disco cheio: não há espaço livre para gravar.");
        case EDQUOT: return text ("A cota de disco deste usuário acabou.");
        case EFBIG:  return text ("O arquivo ficou grande demais para este disco.");
        case EACCES:
        case EPERM:  return text ("Sem permissão para gravar na pasta escolhida.");
        case EROFS:  return text ("A pasta escolhida é somente leitura.");
        case EIO:    return text ("Erro de leitura ou gravação no disco.");
        case ENOENT:
        case ENOTDIR: return text ("A pasta escolhida não existe mais.");
        case ENODEV:
        case ENXIO:  return text ("O disco foi desconectado.");
        case ENOMEM: return text ("Memória insuficiente.");
        default:     return text ("Falha ao gravar o arquivo (erro ") + juce::String (systemError) + ").";
    }
}

// Sorts codes into three ranges: zero or above has no error to describe and gets the general text,
// -1 to -4095 is a negated errno, and anything lower is one of the libraries' own codes. A full
// disk arrives as -ENOSPC, -28 on Linux, and is worded by writeFailureReason.
juce::Result failure (int errorCode)
{
    if (errorCode >= 0)
        return movieFailureText ("Falha no codificador de video.");

    // A system error (a full disk above all) is said in the player's language, as the system would describe it.
    if (errorCode > -4096)
        return juce::Result::fail (writeFailureReason (-errorCode));

    // The libraries' own errors carry their own text; a code they have no text for is the encoder's failure.
    const auto* media = openedMedia.load();

    // No entry point has stored the table yet, so it is asked for here. It may still be null, and
    // then the general text at the end serves.
    if (media == nullptr)
        media = mediaLibraries();

    char text[256] = {};

    if (media != nullptr && media->av_strerror (errorCode, text, sizeof (text)) == 0)
        if (const auto own = juce::String::fromUTF8 (text).trim(); own.isNotEmpty())
            return juce::Result::fail (own);

    return movieFailureText ("Falha no codificador de video.");
}

void requestMediaPermission (bool, std::function<void (bool)> done)
{
    // Nothing here asks for camera or microphone access: the answer is yes, at once.
    if (done)
        done (true);
}

//==============================================================================
struct MovieWriter::Private
{
    OutputContext output;
    CodecContext encoder;
    // Belongs to output and is freed with it.
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    Frame frame;
    Packet held;          // the newest encoded packet: its duration is known only when the next one comes
    bool holding = false;
    int width = 1280, height = 720;
    // Below any valid time, so a first picture at 0 seconds passes the test in append.
    double lastTime = -1.0;
    int64_t lastPts = -1;

    ~Private()
    {
        if (scaler != nullptr)
            ff().sws_freeContext (scaler);
    }

    // Gives the held packet the time up to nextPts as its duration and hands it to the muxer. With
    // packets at ticks 0 and 2000 the first one gets 2000. The duration is at least 1, even when
    // finish passes an end time before the last picture. With nothing held, as on the first
    // packet, it does nothing and returns 0.
    int writeHeld (int64_t nextPts)
    {
        if (! holding)
            return 0;

        holding = false;
        held->duration = std::max<int64_t> (1, nextPts - held->pts);
        // avformat_write_header may have given the stream another time base. The duration is set
        // before this line because it is counted in the encoder's ticks and must be converted too.
        ff().av_packet_rescale_ts (held.get(), encoder->time_base, stream->time_base);
        held->stream_index = stream->index;
        return ff().av_interleaved_write_frame (output.get(), held.get());
    }

    /** Takes every packet the encoder has ready; each one releases the packet before it. */
    int drain()
    {
        Packet packet (ff().av_packet_alloc());

        if (packet == nullptr)
            return AVERROR (ENOMEM);

        for (;;)
        {
            int err = ff().avcodec_receive_packet (encoder.get(), packet.get());

            // EAGAIN means that the encoder wants another picture first, EOF that it has been
            // flushed. Both are the normal end of the loop.
            if (err == AVERROR (EAGAIN) || err == AVERROR_EOF)
                return 0;

            if (err < 0)
                return err;

            if ((err = writeHeld (packet->pts)) < 0)
                return err;

            // av_packet_move_ref overwrites its target without freeing it, so held must be blank
            // by then. If the muxer has already taken the data, the unref changes nothing.
            ff().av_packet_unref (held.get());
            ff().av_packet_move_ref (held.get(), packet.get());
            holding = true;
        }
    }
};

MovieWriter::MovieWriter() : d (std::make_unique<Private>()) {}

MovieWriter::~MovieWriter() = default;

bool MovieWriter::supported()
{
    // The order matters: findH264Encoder opens the libraries, and when it returns null, ff() is
    // not reached.
    return findH264Encoder() != nullptr && ff().avcodec_find_encoder (AV_CODEC_ID_AAC) != nullptr;
}

double MovieWriter::lastFrameTime() const noexcept { return d->lastTime; }

juce::Result MovieWriter::open (const juce::File& file, int width, int height)
{
    d->width = width;
    d->height = height;

    const AVCodec* codec = findH264Encoder();

    if (codec == nullptr)
        return movieFailureText ("Formato de video indisponivel.");

    if (auto result = openOutputFile (d->output, "mov", file); result.failed())
        return result;

    d->encoder.reset (ff().avcodec_alloc_context3 (codec));
    d->stream = ff().avformat_new_stream (d->output.get(), nullptr);
    d->frame.reset (ff().av_frame_alloc());
    d->held.reset (ff().av_packet_alloc());

    if (d->encoder == nullptr || d->stream == nullptr || d->frame == nullptr || d->held == nullptr)
        return failure (AVERROR (ENOMEM));

    auto* c = d->encoder.get();
    c->width = width;
    c->height = height;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // Time stamps count ticks of 1/60000 s, so pictures may come at uneven intervals. The 30 below
    // is only a nominal rate for the encoder.
    c->time_base = { 1, movieTimeScale };
    c->framerate = { 30, 1 };
    // A width of 1280 gets 6 Mbit/s, and 1920 gets 12.
    c->bit_rate = width >= 1281 ? 12000000 : 6000000;
    // At 30 pictures a second, a key frame comes at least every two seconds.
    c->gop_size = 60;
    // Without B-frames the packets come out in time order. writeHeld needs that, as it takes a
    // duration from the next packet's time stamp.
    c->max_b_frames = 0;
    c->thread_count = 0;

    // Such a format stores the codec's parameter sets in the file header. The flag must be set
    // before avcodec_open2, so that the encoder puts them where avcodec_parameters_from_context
    // finds them.
    if ((d->output->oformat->flags & AVFMT_GLOBALHEADER) != 0)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* options = nullptr;

    // Frames arrive in real time and may not wait: no look-ahead, no reordering, a fast preset.
    if (std::strcmp (codec->name, "libx264") == 0)
    {
        ff().av_dict_set (&options, "preset", "veryfast", 0);
        ff().av_dict_set (&options, "tune", "zerolatency", 0);
    }

    int err = ff().avcodec_open2 (c, codec, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, which remains the
    // caller's to free, after a failure too.
    ff().av_dict_free (&options);

    if (err < 0)
        return failure (err);

    if ((err = ff().avcodec_parameters_from_context (d->stream->codecpar, c)) < 0)
        return failure (err);

    d->stream->time_base = c->time_base;
    d->stream->avg_frame_rate = { 30, 1 };

    d->frame->format = c->pix_fmt;
    d->frame->width = width;
    d->frame->height = height;

    if ((err = ff().av_frame_get_buffer (d->frame.get(), 0)) < 0)
        return failure (err);

    d->scaler = ff().sws_getContext (width, height, AV_PIX_FMT_BGRA, width, height, AV_PIX_FMT_YUV420P,
                                SWS_BILINEAR, nullptr, nullptr, nullptr);

    if (d->scaler == nullptr)
        return movieFailureText ("Sem memoria para o quadro de video.");

    // The file must be open before the header is written, and the stream needs its codec
    // parameters and time base by then.
    if ((err = ff().avio_open (&d->output->pb, file.getFullPathName().toRawUTF8(), AVIO_FLAG_WRITE)) < 0)
        return failure (err);

    if ((err = ff().avformat_write_header (d->output.get(), nullptr)) < 0)
    {
        ff().avio_closep (&d->output->pb);
        return failure (err);
    }

    return juce::Result::ok();
}

juce::Result MovieWriter::append (const juce::Image& image, double seconds)
{
    if (d->encoder == nullptr)
        return movieFailureText ("Gravacao nao iniciada.");

    const auto pts = (int64_t) std::llround (seconds * movieTimeScale);

    // A picture that is not later than the last one is dropped, and that counts as success. Two
    // different times can share a tick as well: 0.5 s and 0.500005 s both round to 30000, and the
    // encoder needs rising time stamps.
    if (seconds <= d->lastTime || pts <= d->lastPts)
        return juce::Result::ok();

    if (! image.isValid() || image.getWidth() != d->width || image.getHeight() != d->height
        || image.getFormat() != juce::Image::ARGB)
        return movieFailureText ("Dimensoes de quadro invalidas.");

    // The encoder may still hold a reference to the previous picture's buffer. In that case the
    // frame gets a new buffer here, so the scaler does not overwrite data in use.
    int err = ff().av_frame_make_writable (d->frame.get());

    if (err < 0)
        return movieFailureText ("Sem memoria para o quadro de video.");

    {
        // The framework's ARGB pixels lie in memory as B, G, R, A: the scaler reads them as BGRA.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);

        if (pixels.pixelStride != 4)
            return movieFailureText ("Dimensoes de quadro invalidas.");

        const uint8_t* source[] = { pixels.getLinePointer (0), nullptr, nullptr, nullptr };
        const int sourceStride[] = { pixels.lineStride, 0, 0, 0 };
        ff().sws_scale (d->scaler, source, sourceStride, 0, d->height, d->frame->data, d->frame->linesize);
    }

    d->frame->pts = pts;
    d->lastTime = seconds;
    d->lastPts = pts;

    if ((err = ff().avcodec_send_frame (d->encoder.get(), d->frame.get())) < 0)
        return failure (err);

    if ((err = d->drain()) < 0)
        return failure (err);

    return juce::Result::ok();
}

juce::Result MovieWriter::finish (double seconds)
{
    if (d->encoder == nullptr || d->output == nullptr || d->output->pb == nullptr)
        return movieFailureText ("Gravacao nao iniciada.");

    // A null frame tells the encoder that no more pictures follow, so drain can fetch what is
    // left.
    int err = ff().avcodec_send_frame (d->encoder.get(), nullptr);

    if (err >= 0)
        err = d->drain();

    // The last frame lasts until the end time, so the movie is exactly that long.
    const auto endPts = (int64_t) std::llround (seconds * movieTimeScale);

    if (err >= 0)
        err = d->writeHeld (endPts);

    // The trailer is written and the file closed after an encoding error too; that earlier error
    // is then the one reported.
    const int trailer = ff().av_write_trailer (d->output.get());
    ff().avio_closep (&d->output->pb);
    // Without an encoder, a later append or finish answers that no recording has been started.
    d->encoder.reset();

    if (err < 0)
        return failure (err);

    if (trailer < 0)
        return failure (trailer);

    return juce::Result::ok();
}

//==============================================================================
std::vector<float> MovieWriter::mixVolumes (const std::vector<AudioFile>& audioFiles)
{
    // Finds the loudest possible sum, as if all peaks fell on the same instant, and scales the
    // gains when it would pass 0.98. Two files with gain 1 and peaks 0.8 and 0.6 add up to 1.4, so
    // both get a volume of 0.7 and reach 0.98 together. A lower sum leaves the gains as they are.
    // The result has one volume per file in the same order, since combine uses one index for both
    // lists.
    double sum = 0.0;

    for (const auto& f : audioFiles)
        sum += (double) f.gain * (double) f.peak;

    const double scale = sum > 0.98 ? 0.98 / sum : 1.0;
    std::vector<float> volumes;

    for (const auto& f : audioFiles)
        volumes.push_back ((float) (f.gain * scale));

    return volumes;
}

namespace
{
    /** One WAV track on the output's time line, read in order and brought to the output's rate. */
    struct MixTrack
    {
        // The resampler points to the source and the source to the reader, neither owning the
        // other. Members are destroyed in reverse order, so the users go first.
        std::unique_ptr<juce::AudioFormatReader> reader;
        std::unique_ptr<juce::AudioFormatReaderSource> source;
        std::unique_ptr<juce::ResamplingAudioSource> resampler;
        // Counted in frames at the output's rate: where the track begins, how many frames it gives
        // and how many are already mixed.
        int64_t start = 0, length = 0, done = 0;
        float volume = 1.0f;
    };

    struct AacOutput
    {
        CodecContext encoder;
        AVStream* stream = nullptr;
        Frame frame;
        // The first sample not yet encoded. It serves directly as a time stamp, because the
        // encoder's time base is one sample.
        int64_t nextPts = 0;
    };

    int writeEncodedAudio (AVFormatContext* output, AacOutput& aac)
    {
        Packet packet (ff().av_packet_alloc());

        if (packet == nullptr)
            return AVERROR (ENOMEM);

        for (;;)
        {
            int err = ff().avcodec_receive_packet (aac.encoder.get(), packet.get());

            if (err == AVERROR (EAGAIN) || err == AVERROR_EOF)
                return 0;

            if (err < 0)
                return err;

            ff().av_packet_rescale_ts (packet.get(), aac.encoder->time_base, aac.stream->time_base);
            packet->stream_index = aac.stream->index;

            if ((err = ff().av_interleaved_write_frame (output, packet.get())) < 0)
                return err;
        }
    }
}

juce::Result MovieWriter::combine (const juce::File& video, const std::vector<AudioFile>& audioFiles,
                                   const juce::File& output, double seconds)
{
    if (! openMedia())
        return movieFailureText ("Formato de video indisponivel.");

    // The picture.
    InputContext input;
    {
        AVFormatContext* raw = nullptr;
        const belvarion::files::HeldRegularFile held (video);

        if (! held.isOpen())
            return movieFailureText ("O video nao possui quadros validos.");

        const int err = ff().avformat_open_input (&raw, held.nameForLibrary().toRawUTF8(), nullptr, nullptr);

        if (err < 0)
            return failure (err);

        input.reset (raw);
    }

    if (ff().avformat_find_stream_info (input.get(), nullptr) < 0)
        return movieFailureText ("O video nao possui quadros validos.");

    const int videoIndex = ff().av_find_best_stream (input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);

    if (videoIndex < 0)
        return movieFailureText ("O video nao possui quadros validos.");

    AVStream* sourceVideo = input->streams[videoIndex];

    // The sound: every track that exists, has a gain and starts before the end.
    juce::WavAudioFormat wav;
    const auto volumes = mixVolumes (audioFiles);
    std::vector<MixTrack> tracks;
    double outputRate = 0.0;

    for (size_t i = 0; i < audioFiles.size(); ++i)
    {
        const auto& f = audioFiles[i];

        if (! f.file.existsAsFile() || f.gain <= 0.0f || f.startSeconds >= seconds)
            continue;

        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (belvarion::files::openRegularFile (f.file).release(), true));

        if (reader == nullptr || reader->sampleRate <= 0.0 || reader->numChannels < 1)
            return movieFailureText ("Faixa de audio invalida.");

        // The first track that opens sets the rate of the whole sound, so the order of audioFiles
        // matters.
        if (outputRate <= 0.0)
            outputRate = reader->sampleRate;

        const double fileSeconds = (double) reader->lengthInSamples / reader->sampleRate;
        // A 10 s file that starts at 4 s in a 12 s movie is cut to 8 s.
        const double lengthSeconds = std::min (seconds - f.startSeconds, fileSeconds);

        if (lengthSeconds <= 0.0)
            continue;

        MixTrack t;
        t.start = (int64_t) std::llround (std::max (f.startSeconds, 0.0) * outputRate);
        t.length = (int64_t) std::floor (lengthSeconds * outputRate);
        t.volume = volumes[i];
        const double rate = reader->sampleRate;
        t.reader = std::move (reader);

        // A track at another rate than the first one's is brought to the output's rate.
        if (rate != outputRate)
        {
            t.source = std::make_unique<juce::AudioFormatReaderSource> (t.reader.get(), false);
            t.resampler = std::make_unique<juce::ResamplingAudioSource> (t.source.get(), false, 2);
            // The ratio is input samples per output sample: a 48000 Hz file in a 44100 Hz output
            // gives about 1.088.
            t.resampler->setResamplingRatio (rate / outputRate);
        }

        tracks.push_back (std::move (t));
    }

    OutputContext out;

    if (auto result = openOutputFile (out, "mp4", output); result.failed())
        return result;

    AVStream* videoOut = ff().avformat_new_stream (out.get(), nullptr);

    if (videoOut == nullptr)
        return failure (AVERROR (ENOMEM));

    int err = ff().avcodec_parameters_copy (videoOut->codecpar, sourceVideo->codecpar);

    if (err < 0)
        return failure (err);

    // The copied tag belongs to the source container; zero lets the MP4 muxer choose its own.
    videoOut->codecpar->codec_tag = 0;
    videoOut->time_base = sourceVideo->time_base;

    AacOutput aac;
    const bool withAudio = ! tracks.empty();

    if (withAudio)
    {
        const AVCodec* codec = ff().avcodec_find_encoder (AV_CODEC_ID_AAC);

        if (codec == nullptr)
            return movieFailureText ("Formato de video indisponivel.");

        aac.encoder.reset (ff().avcodec_alloc_context3 (codec));
        aac.stream = ff().avformat_new_stream (out.get(), nullptr);
        aac.frame.reset (ff().av_frame_alloc());

        if (aac.encoder == nullptr || aac.stream == nullptr || aac.frame == nullptr)
            return failure (AVERROR (ENOMEM));

        auto* c = aac.encoder.get();
        c->sample_fmt = AV_SAMPLE_FMT_FLTP;
        c->sample_rate = (int) std::lround (outputRate);
        ff().av_channel_layout_default (&c->ch_layout, 2);
        c->bit_rate = 256000;
        c->time_base = { 1, c->sample_rate };

        if ((out->oformat->flags & AVFMT_GLOBALHEADER) != 0)
            c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

        if ((err = ff().avcodec_open2 (c, codec, nullptr)) < 0)
            return failure (err);

        if ((err = ff().avcodec_parameters_from_context (aac.stream->codecpar, c)) < 0)
            return failure (err);

        aac.stream->time_base = c->time_base;
        aac.frame->format = c->sample_fmt;
        // An encoder that accepts any frame size reports 0, and then 1024 is used.
        aac.frame->nb_samples = c->frame_size > 0 ? c->frame_size : 1024;
        aac.frame->sample_rate = c->sample_rate;

        if ((err = ff().av_channel_layout_copy (&aac.frame->ch_layout, &c->ch_layout)) < 0
            || (err = ff().av_frame_get_buffer (aac.frame.get(), 0)) < 0)
            return failure (err);
    }

    if ((err = ff().avio_open (&out->pb, output.getFullPathName().toRawUTF8(), AVIO_FLAG_WRITE)) < 0)
        return failure (err);

    AVDictionary* muxOptions = nullptr;
    // Moves the index to the front when the trailer is written, so a player can start before it
    // has the whole file.
    ff().av_dict_set (&muxOptions, "movflags", "+faststart", 0);
    err = ff().avformat_write_header (out.get(), &muxOptions);
    ff().av_dict_free (&muxOptions);

    if (err < 0)
        return failure (err);

    const int64_t totalFrames = withAudio ? (int64_t) std::floor (seconds * outputRate) : 0;
    const int chunk = withAudio ? aac.frame->nb_samples : 0;
    juce::AudioBuffer<float> mix (2, std::max (chunk, 1)), part (2, std::max (chunk, 1));

    // Encodes the sound up to `untilSeconds` (all of it for a negative value), one encoder frame at a time.
    auto encodeAudioUntil = [&] (double untilSeconds) -> int
    {
        if (! withAudio)
            return 0;

        // Sound is encoded until it passes the given time. Called before each picture, this keeps
        // sound and picture close together, so the muxer has little to queue.
        while (aac.nextPts < totalFrames && (untilSeconds < 0.0 || (double) aac.nextPts / outputRate <= untilSeconds))
        {
            const int n = (int) std::min<int64_t> (chunk, totalFrames - aac.nextPts);
            mix.clear();

            for (auto& t : tracks)
            {
                // The part of this chunk that the track covers. With chunks of 1024, a track
                // starting at 1500 is skipped in the first one; in the second, from is 1500 and to
                // is 2048, so 548 frames are mixed at offset 476.
                const int64_t from = std::max (aac.nextPts, t.start + t.done);
                const int64_t to = std::min (aac.nextPts + n, t.start + t.length);

                if (to <= from)
                    continue;

                const int count = (int) (to - from);
                part.clear();
                juce::AudioSourceChannelInfo info (&part, 0, count);

                if (t.resampler != nullptr)
                {
                    // done is 0 only before a track's first block, so this happens once. Preparing
                    // again later would empty the resampler's buffer in the middle of the track.
                    if (t.done == 0)
                        t.resampler->prepareToPlay (chunk, outputRate);

                    t.resampler->getNextAudioBlock (info);
                }
                else
                {
                    // This file already has the output's rate, so done is also the position within
                    // the file.
                    t.reader->read (&part, 0, count, t.done, true, true);
                }
                const int offset = (int) (from - aac.nextPts);

                // A mono track plays its one channel on both sides; of a file with more than two,
                // the first two are used.
                for (int ch = 0; ch < 2; ++ch)
                    mix.addFrom (ch, offset, part, t.reader->numChannels == 1 ? 0 : ch, 0, count, t.volume);

                t.done += count;
            }

            if ((err = ff().av_frame_make_writable (aac.frame.get())) < 0)
                return err;

            for (int ch = 0; ch < 2; ++ch)
            {
                auto* dest = reinterpret_cast<float*> (aac.frame->data[ch]);
                // The encoder gets a full frame even at the end. One second at 44100 Hz leaves 68
                // samples after 43 frames of 1024, so the last frame is 68 samples and 956 zeros.
                std::fill (dest, dest + aac.frame->nb_samples, 0.0f);
                std::copy (mix.getReadPointer (ch), mix.getReadPointer (ch) + n, dest);
            }

            aac.frame->pts = aac.nextPts;
            aac.nextPts += n;

            if ((err = ff().avcodec_send_frame (aac.encoder.get(), aac.frame.get())) < 0)
                return err;

            if ((err = writeEncodedAudio (out.get(), aac)) < 0)
                return err;
        }

        return 0;
    };

    Packet packet (ff().av_packet_alloc());

    if (packet == nullptr)
        return failure (AVERROR (ENOMEM));

    const double videoTimeBase = av_q2d (sourceVideo->time_base);

    while ((err = ff().av_read_frame (input.get(), packet.get())) >= 0)
    {
        if (packet->stream_index != videoIndex)
        {
            ff().av_packet_unref (packet.get());
            continue;
        }

        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const double at = (double) pts * videoTimeBase;

        // Pictures from the end time on are left out, but reading goes on to the end of the file,
        // because the check after the loop takes any code other than EOF for an error.
        if (at >= seconds)
        {
            ff().av_packet_unref (packet.get());
            continue;
        }

        // The picture never runs past the end.
        if (packet->duration > 0 && (double) (pts + packet->duration) * videoTimeBase > seconds)
            packet->duration = std::max<int64_t> (1, (int64_t) std::floor (seconds / videoTimeBase) - pts);

        if ((err = encodeAudioUntil (at)) < 0)
            return failure (err);

        // The comparisons above use the source's time base, so the conversion comes after them.
        // The muxer may have chosen another base when it wrote the header.
        ff().av_packet_rescale_ts (packet.get(), sourceVideo->time_base, videoOut->time_base);
        packet->stream_index = videoOut->index;
        packet->pos = -1;

        if ((err = ff().av_interleaved_write_frame (out.get(), packet.get())) < 0)
            return failure (err);
    }

    if (err != AVERROR_EOF)
        return failure (err);

    // The sound usually runs on after the start of the last picture, so the rest is encoded here
    // before the encoder is flushed.
    if ((err = encodeAudioUntil (-1.0)) < 0)
        return failure (err);

    if (withAudio)
    {
        if ((err = ff().avcodec_send_frame (aac.encoder.get(), nullptr)) < 0 || (err = writeEncodedAudio (out.get(), aac)) < 0)
            return failure (err);
    }

    if ((err = ff().av_write_trailer (out.get())) < 0)
        return failure (err);

    ff().avio_closep (&out->pb);
    return juce::Result::ok();
}

} // namespace solmeastudio
