// Presenting: the back buffer goes into an SDL window, scaled to its client
// area, and always into the device's memory image, which headless runs,
// screenshots of the shown picture and tests read.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/gfx/device_core.h"
#include "platform/os/os.h"

namespace gfx {

void surfaceToArgb(const SurfaceView& s, std::vector<uint32_t>* out)
{
    out->resize(size_t(s.width) * s.height);
    surfaceRectToArgb(s, out->data(), RasterRect{0, 0, int32_t(s.width), int32_t(s.height)});
}

void surfaceRectToArgb(const SurfaceView& s, uint32_t* out, const RasterRect& r)
{
    const uint32_t x0 = uint32_t(r.left), x1 = uint32_t(r.right);
    if (!s.bits) {
        for (int32_t y = r.top; y < r.bottom; ++y)
            std::fill(out + size_t(y) * s.width + x0, out + size_t(y) * s.width + x1, 0u);
        return;
    }
    // One loop per format, run every present: no switch per pixel.
    for (uint32_t y = uint32_t(r.top); y < uint32_t(r.bottom); ++y) {
        const uint8_t* row = s.bits + size_t(y) * s.pitch;
        uint32_t* dst = out + size_t(y) * s.width;
        switch (s.format) {
            case FMT_A8R8G8B8:
                std::memcpy(dst + x0, row + 4 * size_t(x0), size_t(x1 - x0) * 4);
                break;
            case FMT_X8R8G8B8: {
                // One pass: each word read, its alpha set, written; four
                // words at a time, as every present converts the whole
                // picture.
                uint32_t x = x0;
#if defined(__SSE2__)
                const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
                for (; x + 4 <= x1; x += 4)
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x),
                                     _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * size_t(x))),
                                                  alpha));
#endif
                for (; x < x1; ++x) {
                    uint32_t v;
                    std::memcpy(&v, row + 4 * size_t(x), 4);
                    dst[x] = v | 0xFF000000u;
                }
                break;
            }
            case FMT_R8G8B8:
                for (uint32_t x = x0; x < x1; ++x)
                    dst[x] = 0xFF000000u | uint32_t(row[3 * x]) | (uint32_t(row[3 * x + 1]) << 8) |
                             (uint32_t(row[3 * x + 2]) << 16);
                break;
            case FMT_R5G6B5:
                for (uint32_t x = x0; x < x1; ++x) {
                    uint16_t v;
                    std::memcpy(&v, row + 2 * x, 2);
                    uint32_t r = (v >> 11) & 31, g = (v >> 5) & 63, b = v & 31;
                    dst[x] = 0xFF000000u | (((r << 3) | (r >> 2)) << 16) | (((g << 2) | (g >> 4)) << 8) |
                             ((b << 3) | (b >> 2));
                }
                break;
            case FMT_X1R5G5B5:
            case FMT_A1R5G5B5:
                for (uint32_t x = x0; x < x1; ++x) {
                    uint16_t v;
                    std::memcpy(&v, row + 2 * x, 2);
                    uint32_t r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
                    uint32_t a = (s.format == FMT_X1R5G5B5 || (v & 0x8000)) ? 0xFF : 0;
                    dst[x] = (a << 24) | (((r << 3) | (r >> 2)) << 16) | (((g << 3) | (g >> 2)) << 8) |
                             ((b << 3) | (b >> 2));
                }
                break;
            default:
                std::fill(dst + x0, dst + x1, 0u);
                break;
        }
    }
}

Rect fitKeepingAspect(uint32_t width, uint32_t height, uint32_t areaWidth, uint32_t areaHeight)
{
    if (!width || !height || !areaWidth || !areaHeight) return Rect{0, 0, int32_t(areaWidth), int32_t(areaHeight)};
    // The larger picture that fits: compare width/height ratios in 64 bits.
    uint64_t w = areaWidth, h = areaHeight;
    if (uint64_t(areaWidth) * height > uint64_t(areaHeight) * width)
        w = (uint64_t(areaHeight) * width + height / 2) / height;  // bars left and right
    else
        h = (uint64_t(areaWidth) * height + width / 2) / width;  // bars above and below
    int32_t left = int32_t((areaWidth - w) / 2), top = int32_t((areaHeight - h) / 2);
    return Rect{left, top, left + int32_t(w), top + int32_t(h)};
}

namespace {

class WindowPresenter final : public Presenter {
public:
    WindowPresenter(SDL_Window* window, bool fullScreen, bool vsync)
        : window_(window), fullScreen_(fullScreen), vsync_(vsync)
    {
    }
    ~WindowPresenter() override
    {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_ && ownsRenderer_) SDL_DestroyRenderer(renderer_);
    }

    bool show(const uint32_t* pixels, uint32_t width, uint32_t height) override
    {
        if (!renderer_) {
            renderer_ = SDL_GetRenderer(window_);
            ownsRenderer_ = false;
            if (!renderer_) {
                // The picture is made in memory: SDL's software renderer
                // copies it into the window's own frame buffer. A
                // hardware-accelerated one would load a GL driver into the
                // game, whose allocations then come from the engine's heap
                // (and show as leaks at exit).
                SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
                renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
                ownsRenderer_ = true;
            }
            if (!renderer_) return false;
        }
        if (!texture_ || width != width_ || height != height_) {
            if (texture_) SDL_DestroyTexture(texture_);
            // The window shows the picture's colours, never its alpha: a
            // texture without alpha, copied as it is (no blend), which SDL
            // copies into the window's frame buffer word for word.
            texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, int(width),
                                         int(height));
            if (!texture_) return false;
            SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
            width_ = width;
            height_ = height;
        }
        SDL_UpdateTexture(texture_, nullptr, pixels, int(width * 4));
        // Scaled to whatever size the window's client area has now, keeping
        // the picture's aspect (black bars fill the rest).
        int outW = 0, outH = 0;
        if (SDL_GetRendererOutputSize(renderer_, &outW, &outH) != 0 || outW <= 0 || outH <= 0) return false;
        Rect r = fitKeepingAspect(width, height, uint32_t(outW), uint32_t(outH));
        SDL_Rect dst{r.left, r.top, r.right - r.left, r.bottom - r.top};
        // A picture over the whole client area leaves nothing of the black
        // to see: the clear is needed only for bars.
        if (dst.x != 0 || dst.y != 0 || dst.w != outW || dst.h != outH) {
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
        }
        SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
        SDL_RenderPresent(renderer_);
        if (vsync_) waitForRefresh();
        return true;
    }

    bool usable() const override
    {
        return !fullScreen_ || !(SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED);
    }

private:
    // A present tied to the display's refresh shows at most one picture per
    // refresh: the software renderer does not wait for it, so the wait is
    // kept here, from the display's rate (60 Hz when it gives none).
    void waitForRefresh()
    {
        using clock = std::chrono::steady_clock;
        SDL_DisplayMode mode{};
        const int hz = SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0 ? mode.refresh_rate : 60;
        const clock::duration period = std::chrono::duration_cast<clock::duration>(std::chrono::duration<double>(1.0 / hz));
        const clock::time_point now = clock::now();
        // A frame that took longer than a refresh starts a new beat rather
        // than owing the missed ones.
        nextRefresh_ = nextRefresh_ + period < now ? now : nextRefresh_ + period;
        if (nextRefresh_ > now) std::this_thread::sleep_until(nextRefresh_);
    }

    SDL_Window* window_;
    bool fullScreen_, vsync_;
    std::chrono::steady_clock::time_point nextRefresh_{};
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    bool ownsRenderer_ = true;
    uint32_t width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<Presenter> createWindowPresenter(void* sdlWindow, bool fullScreen, bool vsync)
{
    if (!sdlWindow) return nullptr;
    return std::make_unique<WindowPresenter>(static_cast<SDL_Window*>(sdlWindow), fullScreen, vsync);
}

std::unique_ptr<Presenter> createPresenter(OSWindow* window, bool fullScreen, bool vsync)
{
    if (!window) return nullptr;
    auto* sdl = static_cast<SDL_Window*>(osGetNativeWindow(window));
    if (!sdl) return nullptr;  // a headless window: the memory image only
    if (fullScreen) {
        // Full screen never switches the screen's mode: the window becomes a
        // borderless one covering its display, and the picture is scaled into
        // it. The window manager is asked for its full-screen state too; the
        // explicit size covers the screen where there is no window manager.
        SDL_Rect bounds;
        int display = SDL_GetWindowDisplayIndex(sdl);
        bool known = SDL_GetDisplayBounds(display >= 0 ? display : 0, &bounds) == 0;
        // (Placed before the full-screen state is asked for: SDL moves a
        // full-screen window no more.)
        if (known) {
            SDL_SetWindowBordered(sdl, SDL_FALSE);
            SDL_SetWindowSize(sdl, bounds.w, bounds.h);
            SDL_SetWindowPosition(sdl, bounds.x, bounds.y);
        }
        SDL_SetWindowFullscreen(sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        // A windowed device after a full-screen one gives the window back its frame.
        SDL_SetWindowFullscreen(sdl, 0);
        SDL_SetWindowBordered(sdl, SDL_TRUE);
    }
    return std::make_unique<WindowPresenter>(sdl, fullScreen, vsync);
}

Result DeviceImpl::present(const Rect*, const Rect*, OSWindow* destWindow, const void*)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (lossState_ != LossState::Operational) return ERR_DEVICELOST;
    if (inScene_ || !backBuffer_) return ERR_INVALIDCALL;
    if (presenter_ && !presenter_->usable()) {
        // A full-screen window that was minimised: lost until it is back.
        lossState_ = LossState::Lost;
        lostUntilWindowBack_ = true;
        return ERR_DEVICELOST;
    }
    SurfaceImpl& back = *backBuffer_;
    if (!presenter_ && !destWindow && params_.swapEffect == SWAPEFFECT_DISCARD && !back.locked &&
        !back.store.bytes.empty()) {
        // Nothing shows the picture, and a discarding present leaves the
        // back buffer undefined: its memory becomes the presented picture,
        // converted only when someone asks for it, and the spare memory
        // becomes the back buffer.
        flush();
        PixelStore& b = back.store;
        presentedStore_.bytes.resize(b.bytes.size());
        std::swap(presentedStore_.bytes, b.bytes);
        presentedStore_.width = b.width;
        presentedStore_.height = b.height;
        presentedStore_.pitch = b.pitch;
        presentedStore_.format = b.format;
        presentedPending_ = true;
        presentedWidth_ = b.width;
        presentedHeight_ = b.height;
        lastPresent_ = std::chrono::steady_clock::now();
        return OK;
    }
    presentedPending_ = false;
    {
        // The picture is taken tile by tile as the workers finish each one.
        const SurfaceView view = backBuffer_->store.view();
        presented_.resize(size_t(view.width) * view.height);
        struct Target {
            SurfaceView view;
            uint32_t* out;
        } target{view, presented_.data()};
        Rasteriser::FlushCopy copy;
        copy.copy = [](void* context, const RasterRect& r) {
            const Target& t = *static_cast<const Target*>(context);
            surfaceRectToArgb(t.view, t.out, r);
        };
        copy.context = &target;
        copy.width = view.width;
        copy.height = view.height;
        flush(&copy);
    }
    presentedWidth_ = backBuffer_->store.width;
    presentedHeight_ = backBuffer_->store.height;
    if (auto* other = destWindow ? static_cast<SDL_Window*>(osGetNativeWindow(destWindow)) : nullptr) {
        // Another window for this present only; its mode stays as it is.
        WindowPresenter(other, false, false).show(presented_.data(), presentedWidth_, presentedHeight_);
    } else if (presenter_) {
        presenter_->show(presented_.data(), presentedWidth_, presentedHeight_);
    }
    lastPresent_ = std::chrono::steady_clock::now();
    return OK;
}

const uint32_t* DeviceImpl::getPresentedImage(uint32_t* width, uint32_t* height)
{
    std::lock_guard<std::recursive_mutex> guard(apiLock_);
    if (presentedPending_) {
        surfaceToArgb(presentedStore_.view(), &presented_);
        presentedPending_ = false;
    }
    if (width) *width = presentedWidth_;
    if (height) *height = presentedHeight_;
    return presented_.empty() ? nullptr : presented_.data();
}

}  // namespace gfx
