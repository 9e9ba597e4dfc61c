// Presenting into a real SDL window, on the dummy video driver the tests run
// with (it still draws into memory): the picture is scaled to the window's
// client area.
#include <SDL.h>

#include "gfx_fixture.h"
#include "platform/gfx/device_internal.h"

using namespace gfxtest;

TEST(GfxWindowPresent, PictureIsScaledToTheWindow)
{
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no dummy video driver: " << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("gfx present", 0, 0, 64, 32, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    {
        auto presenter = gfx::createWindowPresenter(window, false, false);
        ASSERT_NE(presenter, nullptr);
        EXPECT_TRUE(presenter->usable());
        // Two pixels, left red and right blue, fill the 64 x 32 window.
        const uint32_t picture[2] = {0xFFFF0000, 0xFF0000FF};
        ASSERT_TRUE(presenter->show(picture, 2, 1));
        SDL_Renderer* renderer = SDL_GetRenderer(window);
        ASSERT_NE(renderer, nullptr);
        std::vector<uint32_t> shown(64 * 32);
        ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), 64 * 4), 0);
        EXPECT_TRUE(colourNear(shown[10 * 64 + 5], 0xFF0000, 0));
        EXPECT_TRUE(colourNear(shown[20 * 64 + 60], 0x0000FF, 0));
        // A picture of another size reuses the presenter.
        const uint32_t green = 0xFF00FF00;
        ASSERT_TRUE(presenter->show(&green, 1, 1));
        ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), 64 * 4), 0);
        EXPECT_TRUE(colourNear(shown[16 * 64 + 32], 0x00FF00, 0));
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Each picture replaces what the window showed where it covers the client
// area, the bars beside it black; the window shows the words' colours, never
// their alpha.
TEST(GfxWindowPresent, EachPictureReplacesTheLastAndItsBarsStayBlack)
{
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no dummy video driver: " << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("gfx present", 0, 0, 64, 32, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    {
        auto presenter = gfx::createWindowPresenter(window, false, false);
        ASSERT_NE(presenter, nullptr);
        std::vector<uint32_t> shown(64 * 32);
        auto at = [&](int x, int y) { return shown[size_t(y) * 64 + size_t(x)] & 0xFFFFFFu; };
        auto readBack = [&] {
            SDL_Renderer* renderer = SDL_GetRenderer(window);
            ASSERT_NE(renderer, nullptr);
            ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shown.data(), 64 * 4), 0);
        };
        struct Case {
            const char* what;
            std::vector<uint32_t> picture;
            uint32_t width;
            // Expected colours at the left bar, the middle and the right bar.
            uint32_t left, middle, right;
        };
        const Case cases[] = {
            {"over the whole area", {0xFFFF0000u, 0xFF0000FFu}, 2, 0xFF0000u, 0x0000FFu, 0x0000FFu},
            {"square: bars beside it", {0xFF00FF00u}, 1, 0x000000u, 0x00FF00u, 0x000000u},
            {"over the whole area again", {0xFFFFFFFFu, 0xFFFFFFFFu}, 2, 0xFFFFFFu, 0xFFFFFFu, 0xFFFFFFu},
            {"square again, after white", {0xFF0000FFu}, 1, 0x000000u, 0x0000FFu, 0x000000u},
            {"alpha in the words is not shown", {0x00FF0000u, 0x80FF0000u}, 2, 0xFF0000u, 0xFF0000u, 0xFF0000u},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(presenter->show(c.picture.data(), c.width, 1));
            readBack();
            for (int y : {1, 16, 30}) {
                EXPECT_TRUE(colourNear(at(2, y), c.left, 1)) << std::hex << at(2, y);
                EXPECT_TRUE(colourNear(at(32, y), c.middle, 1)) << std::hex << at(32, y);
                EXPECT_TRUE(colourNear(at(61, y), c.right, 1)) << std::hex << at(61, y);
            }
        }
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The present's conversion of a rectangle of the back buffer: every word of
// the rectangle as the format gives it (an X format's alpha forced to 255),
// the words around it untouched, whatever its left edge and width (the
// conversion takes several words at a time and the rest one by one).
TEST(GfxPresentConversion, RectanglesOfEveryEdgeAndWidth)
{
    constexpr uint32_t W = 23, H = 3;
    constexpr uint32_t kUntouched = 0x5A5A5A5Au;
    for (gfx::Format format : {gfx::FMT_X8R8G8B8, gfx::FMT_A8R8G8B8}) {
        std::vector<uint8_t> bits(size_t(W + 1) * 4 * H);  // one spare word per row: pitch != width * 4
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = uint8_t(i * 37 + 11);
        gfx::SurfaceView view;
        view.bits = bits.data();
        view.pitch = int32_t((W + 1) * 4);
        view.width = W;
        view.height = H;
        view.format = format;
        for (int32_t left = 0; left < 6; ++left)
            for (int32_t width = 0; left + width <= int32_t(W); ++width) {
                SCOPED_TRACE(testing::Message() << "format " << format << " left " << left << " width " << width);
                std::vector<uint32_t> out(size_t(W) * H, kUntouched);
                gfx::surfaceRectToArgb(view, out.data(), gfx::RasterRect{left, 1, left + width, 3});
                for (uint32_t y = 0; y < H; ++y)
                    for (uint32_t x = 0; x < W; ++x) {
                        const bool inside = y >= 1 && int32_t(x) >= left && int32_t(x) < left + width;
                        uint32_t want = kUntouched;
                        if (inside) {
                            std::memcpy(&want, bits.data() + size_t(y) * view.pitch + 4 * size_t(x), 4);
                            if (format == gfx::FMT_X8R8G8B8) want |= 0xFF000000u;
                        }
                        ASSERT_EQ(out[size_t(y) * W + x], want) << "at " << x << "," << y;
                    }
            }
    }
}
