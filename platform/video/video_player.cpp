// Opening, decoding and pacing of videos.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/video/video_internal.h"

namespace video {

namespace {

// Plays a video from a local file through the FFmpeg libraries. Open picks the picture stream and,
// where it can, a sound stream. From then on readPacket takes the file packet by packet, queueing
// pictures and decoding sound at once, whether DoFrame or the sound pump asked for more. DoFrame
// decodes and scales one picture into the player's own pixel buffer, CopyToRect copies from there,
// NextFrame moves the frame number on, and Wait says whether that frame is not yet due. Times are
// counted from the first DoFrame, and pauses shift that start.
void* standardAlloc(uint32_t size) { return std::malloc(size); }
void standardFree(void* block) { std::free(block); }

AllocFunc gAlloc = standardAlloc;
FreeFunc gFree = standardFree;
audio::Device* gSoundDevice = nullptr;

// Largest picture side taken: more is a damaged file, not a video.
constexpr int kMaxSide = 16384;

void freeQueue(Player* p) {
  // av_packet_free nulls only the loop's copy of the pointer, so the queue must be cleared
  // afterwards or it would keep dangling entries.
  for (AVPacket* q : p->pictureQueue) ff.av_packet_free(&q);
  p->pictureQueue.clear();
}

AVCodecContext* openDecoder(const AVStream* stream) {
  const AVCodec* codec = ff.avcodec_find_decoder(stream->codecpar->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* c = ff.avcodec_alloc_context3(codec);
  if (!c) return nullptr;
  if (ff.avcodec_parameters_to_context(c, stream->codecpar) < 0 ||
      ff.avcodec_open2(c, codec, nullptr) < 0) {
    ff.avcodec_free_context(&c);
    return nullptr;
  }
  return c;
}

// Only the local file system: a name is never taken as a protocol or address.
AVFormatContext* openFile(const char* path) {
  AVFormatContext* f = nullptr;
  AVDictionary* options = nullptr;
  ff.av_dict_set(&options, "protocol_whitelist", "file", 0);
  // The prefix makes a name that contains a colon a plain path instead of a protocol.
  const std::string url = std::string("file:") + path;
  const int r = ff.avformat_open_input(&f, url.c_str(), nullptr, &options);
  // avformat_open_input leaves the options it did not use in the dictionary, which stays the
  // caller's to free whether the open worked or not.
  ff.av_dict_free(&options);
  if (r < 0) return nullptr;
  if (ff.avformat_find_stream_info(f, nullptr) < 0) {
    ff.avformat_close_input(&f);
    return nullptr;
  }
  return f;
}

// The frame count the container states, else its duration at the frame
// rate, else the picture packets counted through the file.
uint32_t countFrames(const char* path, AVFormatContext* f, int streamIndex, AVRational rate) {
  const AVStream* s = f->streams[streamIndex];
  if (s->nb_frames > 0 && s->nb_frames < INT32_MAX) return uint32_t(s->nb_frames);
  // The scan uses a second context so that the read position of the one being played does not
  // move. It reads the file to its end, and runs only when the container gives no usable count.
  AVFormatContext* scan = openFile(path);
  if (!scan) return 0;
  uint32_t count = 0;
  AVPacket* packet = ff.av_packet_alloc();
  while (packet && ff.av_read_frame(scan, packet) >= 0) {
    if (packet->stream_index == streamIndex) ++count;
    ff.av_packet_unref(packet);
  }
  ff.av_packet_free(&packet);
  ff.avformat_close_input(&scan);
  // Reached only when the scan counted nothing. A duration of 90000 in units of 1/90000 s is one
  // second, which at 30/1 gives 30 frames.
  if (count == 0 && s->duration > 0 && rate.num > 0)
    count = uint32_t(ff.av_rescale_q(s->duration, s->time_base, av_inv_q(rate)));
  return count;
}

// Open also calls this on a half-built player, so members may still be null. The free function and
// the pixel pointer are copied out first, because the player's fields are gone once its destructor
// has run.
void release(Player* p) {
  closeSound(p);
  freeQueue(p);
  ff.av_packet_free(&p->packet);
  ff.av_frame_free(&p->frame);
  ff.avcodec_free_context(&p->picture);
  ff.avcodec_free_context(&p->sound);
  ff.swr_free(&p->resampler);
  ff.sws_freeContext(p->scaler);
  if (p->format) ff.avformat_close_input(&p->format);
  FreeFunc freeFunc = p->release;
  uint32_t* pixels = p->pixels;
  p->~Player();
  if (pixels) freeFunc(pixels);
  freeFunc(p);
}

// Feeds the picture decoder until it gives a frame; false at the end.
bool receivePicture(Player* p) {
  for (;;) {
    const int r = ff.avcodec_receive_frame(p->picture, p->frame);
    if (r == 0) return true;
    // EAGAIN means that the decoder wants more input; another error, or the end of the stream,
    // finishes the loop.
    if (r != AVERROR(EAGAIN)) return false;
    while (p->pictureQueue.empty() && !p->demuxEnded) readPacket(p);
    if (!p->pictureQueue.empty()) {
      AVPacket* q = p->pictureQueue.front();
      p->pictureQueue.pop_front();
      const int s = ff.avcodec_send_packet(p->picture, q);
      ff.av_packet_free(&q);
      if (s < 0 && s != AVERROR(EAGAIN)) continue;  // a damaged packet is skipped
    } else if (!p->decoderFlushed) {
      // A null packet tells the decoder that no more input comes, so it hands out the frames it
      // still holds back. The flag makes sure this is sent once.
      ff.avcodec_send_packet(p->picture, nullptr);
      p->decoderFlushed = true;
    } else {
      return false;
    }
  }
}

Clock::duration frameTime(const Player* p, uint32_t frames) {
  const double seconds =
      double(frames) * p->head.rateDenominator / double(p->head.rateNumerator);
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

}  // namespace

// Handles one packet of whichever stream comes next, so true does not promise a picture or sound;
// callers loop until they have what they need.
bool readPacket(Player* p) {
  if (p->demuxEnded) return false;
  if (ff.av_read_frame(p->format, p->packet) < 0) {
    p->demuxEnded = true;
    return false;
  }
  if (p->packet->stream_index == p->pictureStream) {
    AVPacket* q = ff.av_packet_alloc();
    if (q) {
      // The move leaves p->packet blank, which makes the unref below harmless. If no packet could
      // be allocated, that unref drops the picture data instead.
      ff.av_packet_move_ref(q, p->packet);
      p->pictureQueue.push_back(q);
    }
  } else if (p->packet->stream_index == p->soundStream && p->sound) {
    decodeSound(p, p->packet);
  }
  ff.av_packet_unref(p->packet);
  return true;
}

void SetMemory(AllocFunc alloc, FreeFunc free) {
  // The two functions are taken only as a pair, so a block is never freed by the other family.
  // Players already open keep the free function stored in them.
  gAlloc = alloc && free ? alloc : standardAlloc;
  gFree = alloc && free ? free : standardFree;
}

bool SetSoundDevice(audio::Device* device) {
  gSoundDevice = device;
  return device != nullptr;
}

Video* Open(const char* path) {
  if (!path || !*path) return nullptr;
  // Without the codec libraries every video is one that cannot be opened.
  if (!LoadCodecLibraries()) return nullptr;
  ff.av_log_set_level(AV_LOG_QUIET);
  void* block = gAlloc(sizeof(Player));
  if (!block) return nullptr;
  auto* p = new (block) Player{};
  // Set before anything can fail, since release frees the player through it.
  p->release = gFree;
  p->format = openFile(path);
  if (!p->format) {
    release(p);
    return nullptr;
  }
  p->pictureStream = ff.av_find_best_stream(p->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (p->pictureStream < 0) {
    release(p);
    return nullptr;
  }
  AVStream* s = p->format->streams[p->pictureStream];
  const int w = s->codecpar->width, h = s->codecpar->height;
  p->picture = openDecoder(s);
  p->packet = ff.av_packet_alloc();
  p->frame = ff.av_frame_alloc();
  if (!p->picture || !p->packet || !p->frame || w <= 0 || h <= 0 || w > kMaxSide ||
      h > kMaxSide) {
    release(p);
    return nullptr;
  }
  // An unknown rate comes back with a zero numerator and is replaced below, so frameTime can
  // divide by it. A rate of 90000/1 also becomes 30/1.
  AVRational rate = ff.av_guess_frame_rate(p->format, s, nullptr);
  // A rate the file cannot mean (below one frame a second, or beyond any
  // display) would stall or race the frame loop.
  if (rate.num <= 0 || rate.den <= 0 || av_cmp_q(rate, AVRational{1, 1}) < 0 ||
      av_cmp_q(rate, AVRational{1000, 1}) > 0)
    rate = AVRational{30, 1};
  p->head.width = uint32_t(w);
  p->head.height = uint32_t(h);
  p->head.rateNumerator = uint32_t(rate.num);
  p->head.rateDenominator = uint32_t(rate.den);
  p->head.frameCount = countFrames(path, p->format, p->pictureStream, rate);
  p->head.currentFrame = 1;
  // With both sides at the limit this is 16384 * 16384 * 4 = 1073741824 bytes, which still fits 32
  // bits.
  p->pixels = static_cast<uint32_t*>(gAlloc(uint32_t(w) * uint32_t(h) * 4u));
  if (!p->pixels) {
    release(p);
    return nullptr;
  }
  // The other streams are not read at all.
  p->soundStream = ff.av_find_best_stream(p->format, AVMEDIA_TYPE_AUDIO, -1, p->pictureStream,
                                       nullptr, 0);
  for (unsigned i = 0; i < p->format->nb_streams; ++i)
    if (int(i) != p->pictureStream && int(i) != p->soundStream)
      p->format->streams[i]->discard = AVDISCARD_ALL;
  // Failing sound does not fail the video: it plays silently, and index -1 makes GetTrackId report
  // no track.
  if (p->soundStream >= 0 && !openSound(p, gSoundDevice)) {
    ff.avcodec_free_context(&p->sound);
    p->format->streams[p->soundStream]->discard = AVDISCARD_ALL;
    p->soundStream = -1;
  }
  return &p->head;
}

void Close(Video* video) {
  if (video) release(player(video));
}

uint32_t GetTrackId(const Video* video, int32_t index) {
  if (!video || index != 0) return 0;
  const Player* p = reinterpret_cast<const Player*>(video);
  // The id is the stream index plus one, which keeps 0 for "no track": sound in stream 1 has id 2.
  return p->soundStream >= 0 ? uint32_t(p->soundStream) + 1 : 0;
}

void SetVolume(Video* video, uint32_t trackId, int32_t volume) {
  if (!video || trackId == 0) return;
  Player* p = player(video);
  if (trackId != uint32_t(p->soundStream) + 1) return;
  p->volume = volume < 0 ? 0 : volume;
  applyVolume(p);
}

bool DoFrame(Video* video) {
  if (!video) return false;
  Player* p = player(video);
  // The clock starts here and not in Open, so time between the two does not make the first frames
  // late. If already paused, the pause is counted from this moment.
  if (!p->started) {
    p->started = true;
    p->start = Clock::now();
    if (p->paused) p->pausedAt = p->start;
    else startSound(p);
  }
  if (p->decodedFrame == video->currentFrame) return true;
  const bool got = receivePicture(p);
  if (got) {
    // The scaler is reused until the decoded size or pixel format changes; the output always has
    // the size given in the header.
    p->scaler = ff.sws_getCachedContext(p->scaler, p->frame->width, p->frame->height,
                                     AVPixelFormat(p->frame->format), int(video->width),
                                     int(video->height), AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr,
                                     nullptr, nullptr);
    if (p->scaler) {
      uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(p->pixels), nullptr, nullptr, nullptr};
      int pitches[4] = {int(video->width) * 4, 0, 0, 0};
      ff.sws_scale(p->scaler, p->frame->data, p->frame->linesize, 0, p->frame->height, planes,
                pitches);
      p->decodedFrame = video->currentFrame;
    }
    ff.av_frame_unref(p->frame);
  } else if (p->demuxEnded && p->decoderFlushed) {
    // The file ends before its stated count: this frame is the last.
    video->frameCount = std::min(video->frameCount, video->currentFrame);
  }
  pumpSound(p);
  return got && p->decodedFrame == video->currentFrame;
}

bool CopyToRect(Video* video, void* dest, int32_t pitch, uint32_t destHeight, uint32_t destX,
                uint32_t destY, uint32_t srcX, uint32_t srcY, uint32_t width, uint32_t height,
                uint32_t format) {
  if (!video || !dest || pitch <= 0) return false;
  if (format != kPixelA8R8G8B8 && format != kPixelX8R8G8B8 && format != kPixelR5G6B5)
    return false;
  Player* p = player(video);
  // Nothing has been decoded yet. Later, the last good picture stays available even when a DoFrame
  // fails.
  if (p->decodedFrame == 0) return false;
  const uint32_t bytesPerPixel = format == kPixelR5G6B5 ? 2 : 4;
  // A rectangle wholly outside the picture or the destination succeeds without copying. These
  // checks also keep the subtractions below from wrapping: for a 640-wide video, srcX 600 and
  // width 100 leave 40.
  if (srcX >= video->width || srcY >= video->height) return true;
  width = std::min(width, video->width - srcX);
  height = std::min(height, video->height - srcY);
  if (destY >= destHeight || destX >= uint32_t(pitch) / bytesPerPixel) return true;
  height = std::min(height, destHeight - destY);
  width = std::min(width, uint32_t(pitch) / bytesPerPixel - destX);
  auto* out = static_cast<uint8_t*>(dest) + size_t(destY) * size_t(pitch) + destX * bytesPerPixel;
  const uint32_t* in = p->pixels + size_t(srcY) * video->width + srcX;
  for (uint32_t y = 0; y < height; ++y)
    convertRow(in + size_t(y) * video->width, out + size_t(y) * size_t(pitch), width, format);
  return true;
}

void NextFrame(Video* video) {
  if (!video) return;
  Player* p = player(video);
  if (video->currentFrame < UINT32_MAX) ++video->currentFrame;
  pumpSound(p);
}

bool Wait(Video* video) {
  if (!video) return false;
  Player* p = player(video);
  pumpSound(p);
  if (p->paused) return true;
  if (!p->started) return false;
  // The due time is worked out from the start, not from the previous frame, so delays do not add
  // up. At 25 frames a second, frame 1 is due at once and frame 26 after one second.
  return Clock::now() < p->start + frameTime(p, video->currentFrame - 1);
}

void Pause(Video* video, bool pause) {
  if (!video) return;
  Player* p = player(video);
  if (pause == p->paused) return;
  // Changed before the sound calls, because startSound does nothing while the player is paused.
  p->paused = pause;
  if (pause) {
    p->pausedAt = Clock::now();
    stopSound(p);
  } else {
    // The time spent paused does not count towards the frames' times.
    p->start += Clock::now() - p->pausedAt;
    if (p->started) startSound(p);
  }
}

void SetSoundOn(Video* video, bool on) {
  if (!video) return;
  Player* p = player(video);
  if (on == p->soundOn) return;
  p->soundOn = on;
  if (!on) stopSound(p);
  else if (p->started && !p->paused) startSound(p);
}

}  // namespace video
