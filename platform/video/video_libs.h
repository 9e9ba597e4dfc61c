// The codec libraries, loaded when the first video is opened rather than when
// the program starts: with what they need they come to about a hundred
// libraries, which every program that merely links the player (all of the
// engine's) would otherwise map and relocate before main, whether it plays a
// video or not. The player reaches every function of theirs through `ff`.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace video {

// Every function the player calls, named as the libraries name them.
#define ZV_CODEC_FUNCTIONS(X)                                                                  \
  X(av_log_set_level) X(av_dict_set) X(av_dict_free) X(av_rescale_q)                           \
  X(av_channel_layout_default) X(av_frame_alloc) X(av_frame_free) X(av_frame_unref)            \
  X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_packet_move_ref)                \
  X(avcodec_find_decoder) X(avcodec_alloc_context3) X(avcodec_parameters_to_context)           \
  X(avcodec_open2) X(avcodec_free_context) X(avcodec_send_packet) X(avcodec_receive_frame)     \
  X(avformat_open_input) X(avformat_find_stream_info) X(avformat_close_input) X(av_read_frame) \
  X(av_find_best_stream) X(av_guess_frame_rate)                                                \
  X(sws_getCachedContext) X(sws_scale) X(sws_freeContext)                                      \
  X(swr_alloc_set_opts2) X(swr_init) X(swr_free) X(swr_get_out_samples) X(swr_convert)

struct CodecFunctions {
#define ZV_POINTER(name) decltype(&::name) name = nullptr;
  ZV_CODEC_FUNCTIONS(ZV_POINTER)
#undef ZV_POINTER
};

// The libraries' functions; filled by LoadCodecLibraries, valid while any
// video is open.
extern CodecFunctions ff;

// The five libraries, in the order they are loaded (the ones needed by the
// others first).
constexpr int kCodecLibraryCount = 5;

// Loads the libraries and fills `ff` on the first call; later calls give the
// first call's answer. False when a library or one of its functions is
// missing: that is said once on stderr, and no video opens.
bool LoadCodecLibraries();

// Loads the named libraries (file names as dlopen takes them) and resolves
// every function into `out`; false, with the reason in `why`, when a library
// or a function is missing. Touches nothing else.
bool ResolveCodecLibraries(const char* const (&names)[kCodecLibraryCount], CodecFunctions* out,
                           std::string* why);

// The file names of the libraries the headers were built against (their
// major versions are the libraries' sonames).
const char* const (&CodecLibraryNames())[kCodecLibraryCount];

// For tests: the next LoadCodecLibraries loads these libraries instead (null:
// the real ones again) and says anew on stderr when they are missing.
void SetCodecLibrariesForTests(const char* const (*names)[kCodecLibraryCount]);

}  // namespace video
