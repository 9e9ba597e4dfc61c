/*
 * Encodes a small synthetic clip into a file with FFmpeg. WriteVideo sets up the container and its
 * encoders, then paints, converts and encodes each picture, followed by the sound of the same time
 * span. At the end both encoders are flushed before the trailer is written. Writer holds the
 * FFmpeg objects, so an early return frees whatever exists by then. Tests compare decoded pixels
 * with PatternColour, the same function that painted them.
 */
#include "video_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace videotest {

// Red tells the frame, green the left or right half, blue the top or bottom half. In a 64 x 48
// picture, frame 2 at (40, 10) gives red 40 + 30 * 2 = 100, green 60 and blue 40: 0x643C28. Red
// repeats after seven frames, so frame 7 looks like frame 0.
uint32_t PatternColour(const FixtureOptions& o, int frame, int x, int y) {
  const uint32_t r = uint32_t(40 + 30 * (frame % 7));
  const uint32_t g = x < o.width / 2 ? 200u : 60u;
  const uint32_t b = y < o.height / 2 ? 40u : 220u;
  return r << 16 | g << 8 | b;
}

namespace {

struct Writer {
  AVFormatContext* out = nullptr;
  AVCodecContext* picture = nullptr;
  AVCodecContext* sound = nullptr;
  AVStream* pictureStream = nullptr;
  AVStream* soundStream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  SwsContext* scaler = nullptr;

  ~Writer() {
    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&picture);
    avcodec_free_context(&sound);
    if (out) {
      // avformat_free_context does not close the file, so this has to come first.
      if (out->pb) avio_closep(&out->pb);
      avformat_free_context(out);
    }
  }

  // Sends one frame and writes out every packet the encoder has ready. EAGAIN means it wants more
  // input, EOF that a flush is complete; both are success. A null frame starts the flush.
  bool drain(AVCodecContext* c, AVStream* s, const AVFrame* f) {
    if (avcodec_send_frame(c, f) < 0) return false;
    for (;;) {
      const int r = avcodec_receive_packet(c, packet);
      if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
      if (r < 0) return false;
      // Writing the header may change a stream's time base. Matroska counts milliseconds, so
      // picture 3 at 50 fps goes from 3 to 60.
      av_packet_rescale_ts(packet, c->time_base, s->time_base);
      packet->stream_index = s->index;
      if (av_interleaved_write_frame(out, packet) < 0) return false;
    }
  }
};

}  // namespace

bool WriteVideo(const std::string& path, const FixtureOptions& o) {
  av_log_set_level(AV_LOG_QUIET);
  Writer w;
  if (avformat_alloc_output_context2(&w.out, nullptr, o.container, path.c_str()) < 0) return false;
  const AVCodec* vc = avcodec_find_encoder_by_name(o.codec);
  if (!vc) return false;
  w.picture = avcodec_alloc_context3(vc);
  w.picture->width = o.width;
  w.picture->height = o.height;
  w.picture->time_base = AVRational{1, o.fps};
  w.picture->framerate = AVRational{o.fps, 1};
  const bool raw = std::string(o.codec) == "rawvideo";
  // Raw BGRA keeps each pixel exact; the lossy path has to go through YUV 4:2:0.
  w.picture->pix_fmt = raw ? AV_PIX_FMT_BGRA : AV_PIX_FMT_YUV420P;
  w.picture->gop_size = 1;
  w.picture->bit_rate = 4000000;
  if (!raw) {
    w.picture->qmin = 1;
    w.picture->qmax = 2;
  }
  // Has to be set before the encoder opens, since opening decides where the codec headers go.
  if (w.out->oformat->flags & AVFMT_GLOBALHEADER) w.picture->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(w.picture, vc, nullptr) < 0) return false;
  w.pictureStream = avformat_new_stream(w.out, nullptr);
  w.pictureStream->time_base = w.picture->time_base;
  avcodec_parameters_from_context(w.pictureStream->codecpar, w.picture);

  if (o.sound) {
    const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    if (!ac) return false;
    w.sound = avcodec_alloc_context3(ac);
    w.sound->sample_fmt = AV_SAMPLE_FMT_S16;
    w.sound->sample_rate = o.soundRate;
    w.sound->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
    w.sound->time_base = AVRational{1, o.soundRate};
    if (avcodec_open2(w.sound, ac, nullptr) < 0) return false;
    w.soundStream = avformat_new_stream(w.out, nullptr);
    w.soundStream->time_base = w.sound->time_base;
    avcodec_parameters_from_context(w.soundStream->codecpar, w.sound);
  }
  if (avio_open(&w.out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
  if (avformat_write_header(w.out, nullptr) < 0) return false;

  w.frame = av_frame_alloc();
  w.packet = av_packet_alloc();
  std::vector<uint8_t> bgra(size_t(o.width) * o.height * 4);
  w.scaler = sws_getContext(o.width, o.height, AV_PIX_FMT_BGRA, o.width, o.height,
                            w.picture->pix_fmt, SWS_POINT, nullptr, nullptr, nullptr);
  // By default 22050 / 50 = 441 samples go with each picture.
  const int samplesPerFrame = o.soundRate / o.fps;
  for (int i = 0; i < o.frames; ++i) {
    for (int y = 0; y < o.height; ++y)
      for (int x = 0; x < o.width; ++x) {
        // On a little-endian machine 0xAARRGGBB lies in memory as B, G, R, A, the order the scaler
        // is told to read.
        const uint32_t c = PatternColour(o, i, x, y) | 0xFF000000u;
        std::memcpy(&bgra[(size_t(y) * o.width + x) * 4], &c, 4);
      }
    // Picture and sound share this frame, so the old buffer and fields are dropped before each
    // use.
    av_frame_unref(w.frame);
    w.frame->format = w.picture->pix_fmt;
    w.frame->width = o.width;
    w.frame->height = o.height;
    if (av_frame_get_buffer(w.frame, 0) < 0) return false;
    const uint8_t* src[1] = {bgra.data()};
    const int srcPitch[1] = {o.width * 4};
    sws_scale(w.scaler, src, srcPitch, 0, o.height, w.frame->data, w.frame->linesize);
    w.frame->pts = i;
    if (!w.drain(w.picture, w.pictureStream, w.frame)) return false;

    if (w.sound) {
      av_frame_unref(w.frame);
      w.frame->format = AV_SAMPLE_FMT_S16;
      w.frame->sample_rate = o.soundRate;
      w.frame->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
      w.frame->nb_samples = samplesPerFrame;
      if (av_frame_get_buffer(w.frame, 0) < 0) return false;
      auto* s = reinterpret_cast<int16_t*>(w.frame->data[0]);
      for (int k = 0; k < samplesPerFrame * 2; ++k) s[k] = o.soundLevel;
      // Counted in samples: picture 3 starts at sample 1323, or 0.06 s, which matches 3 / 50.
      w.frame->pts = int64_t(i) * samplesPerFrame;
      if (!w.drain(w.sound, w.soundStream, w.frame)) return false;
    }
  }
  if (!w.drain(w.picture, w.pictureStream, nullptr)) return false;
  if (w.sound && !w.drain(w.sound, w.soundStream, nullptr)) return false;
  return av_write_trailer(w.out) >= 0;
}

std::string MakeTempFolder() {
  // mkdtemp replaces the X's in place, so this must be a writable array.
  char name[] = "/tmp/zvideo_test_XXXXXX";
  const char* made = mkdtemp(name);
  return made ? std::string(made) + "/" : std::string("/tmp/");
}

void RemoveFolder(const std::string& path) {
  std::error_code ec;
  // The prefix check keeps the plain /tmp/ that MakeTempFolder falls back to from being deleted.
  if (path.rfind("/tmp/zvideo_test_", 0) == 0) std::filesystem::remove_all(path, ec);
}

}  // namespace videotest
