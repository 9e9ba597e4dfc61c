// Loading the codec libraries on first use.
#include "platform/video/video_libs.h"

#include <dlfcn.h>

#include <cstdio>
#include <mutex>

extern "C" {
#include <libavcodec/version.h>
#include <libavformat/version.h>
#include <libavutil/version.h>
#include <libswresample/version.h>
#include <libswscale/version.h>
}

namespace video {

CodecFunctions ff;

namespace {

// The soname of each library ends in the major version of its interface.
const char* const kLibraryNames[kCodecLibraryCount] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libswresample.so." AV_STRINGIFY(LIBSWRESAMPLE_VERSION_MAJOR),
    "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

std::mutex gLock;
const char* const (*gNames)[kCodecLibraryCount] = &kLibraryNames;
bool gTried = false;
bool gLoaded = false;

// Looks a function up in each library in turn.
template <typename F>
bool resolve(void* const (&handles)[kCodecLibraryCount], const char* name, F* out) {
  for (void* h : handles) {
    if (void* symbol = dlsym(h, name)) {
      *out = reinterpret_cast<F>(symbol);
      return true;
    }
  }
  return false;
}

}  // namespace

const char* const (&CodecLibraryNames())[kCodecLibraryCount] { return kLibraryNames; }

bool ResolveCodecLibraries(const char* const (&names)[kCodecLibraryCount], CodecFunctions* out,
                           std::string* why) {
  // The libraries stay loaded for the rest of the run: videos may open again,
  // and a library unloaded under a running program gains nothing.
  void* handles[kCodecLibraryCount] = {};
  for (int i = 0; i < kCodecLibraryCount; ++i) {
    handles[i] = dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
    if (!handles[i]) {
      const char* error = dlerror();
      *why = std::string(names[i]) + " could not be loaded (" + (error ? error : "") + ")";
      return false;
    }
  }
  CodecFunctions found;
#define ZV_RESOLVE(name)                                                          \
  if (!resolve(handles, #name, &found.name)) {                                   \
    *why = std::string("the codec libraries lack the function " #name);          \
    return false;                                                                 \
  }
  ZV_CODEC_FUNCTIONS(ZV_RESOLVE)
#undef ZV_RESOLVE
  *out = found;
  return true;
}

bool LoadCodecLibraries() {
  std::lock_guard<std::mutex> lock(gLock);
  if (gTried) return gLoaded;
  gTried = true;
  std::string why;
  gLoaded = ResolveCodecLibraries(*gNames, &ff, &why);
  if (!gLoaded) std::fprintf(stderr, "Videos cannot be played: %s\n", why.c_str());
  return gLoaded;
}

bool LoadLibraries() { return LoadCodecLibraries(); }

void SetCodecLibrariesForTests(const char* const (*names)[kCodecLibraryCount]) {
  std::lock_guard<std::mutex> lock(gLock);
  gNames = names ? names : &kLibraryNames;
  gTried = false;
  gLoaded = false;
}

}  // namespace video
