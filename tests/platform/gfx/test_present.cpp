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
