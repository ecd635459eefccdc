#pragma once

#include <juce_core/juce_core.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace solmeastudio
{

// The media libraries' functions the movie writer calls, by library, each with the type its header declares.
#define BELVARION_MEDIA_FUNCTIONS(X) \
    X (util, av_log_set_level) X (util, av_dict_set) X (util, av_dict_free) X (util, av_frame_alloc) \
    X (util, av_frame_free) X (util, av_frame_get_buffer) X (util, av_frame_make_writable) \
    X (util, av_channel_layout_default) X (util, av_channel_layout_copy) X (util, av_strerror) \
    X (codec, avcodec_find_encoder) X (codec, avcodec_find_encoder_by_name) X (codec, avcodec_alloc_context3) \
    X (codec, avcodec_free_context) X (codec, avcodec_open2) X (codec, avcodec_parameters_copy) \
    X (codec, avcodec_parameters_from_context) X (codec, avcodec_send_frame) X (codec, avcodec_receive_packet) \
    X (codec, av_packet_alloc) X (codec, av_packet_free) X (codec, av_packet_unref) X (codec, av_packet_move_ref) \
    X (codec, av_packet_rescale_ts) \
    X (format, avformat_alloc_output_context2) X (format, avformat_free_context) X (format, avformat_new_stream) \
    X (format, avformat_write_header) X (format, av_interleaved_write_frame) X (format, av_write_trailer) \
    X (format, avformat_open_input) X (format, avformat_find_stream_info) X (format, avformat_close_input) \
    X (format, av_find_best_stream) X (format, av_read_frame) X (format, avio_open) X (format, avio_closep) \
    X (scale, sws_getContext) X (scale, sws_scale) X (scale, sws_freeContext)

/** The media libraries (codecs, container formats, their utilities, the pixel scaler), opened the first time the
    studio asks for them instead of being mapped, with their many libraries, at every program start. The table is
    filled once and never changes or goes away. */
struct MediaLibraries
{
#define BELVARION_MEDIA_POINTER(library, name) decltype (&::name) name = nullptr;
    BELVARION_MEDIA_FUNCTIONS (BELVARION_MEDIA_POINTER)
#undef BELVARION_MEDIA_POINTER
};

/** The libraries' table, opened on first use by the names the build found (the codec library's name is the one in
    "BELVARION_QA_AVCODEC_LIBRARY" when set, for tests of a missing library). Null when one of them cannot be opened
    or lacks a function; the failure is logged once with the library's name. Any thread but the audio thread. */
const MediaLibraries* mediaLibraries();

} // namespace solmeastudio
