// Window, textures, screen layouts and the save indicator.
#include "frontend/window.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/platform.h"
#include "frontend/settings.h"

namespace {

constexpr Resolution kResolutions[] = {{1280, 720}, {1600, 900}, {1920, 1080}, {2560, 1440}, {3840, 2160}};

// Rows the windowed size leaves free for the desktop's task bar.
constexpr int kTaskBarAllowance = 60;

constexpr int kFramePixels = kScreenWidth * kScreenHeight;
constexpr int kSampleStep = 7;
constexpr int kSampleCount = (kFramePixels + kSampleStep - 1) / kSampleStep; // 7,022
constexpr int kBlankSamples = 6812;
constexpr u32 kDarkChannelSum = 30;

// The top screen must stay alone for four frames before it takes over, and the
// bottom screen comes back after two frames with anything else: short fades
// do not flip the picture back and forth.
constexpr u32 kTopOnlyFramesToSwitch = 4;
constexpr u32 kOtherFramesToReturn = 2;

constexpr double kIndicatorFadeIn = 0.25;
constexpr double kIndicatorFadeOut = 2.75;
constexpr double kIndicatorShown = 3.25;
constexpr double kIndicatorActive = 3.5;

} // namespace

Resolution ResolutionFor(u32 index) {
    return index < std::size(kResolutions) ? kResolutions[index] : kResolutions[0];
}

ScreenIndex ShownScreen(const ViewState& view) {
    if (view.screenOverride == 0) return Screen_Top;
    if (view.screenOverride == 1) return Screen_Bottom;
    return view.automaticChoice == 1 ? Screen_Top : Screen_Bottom;
}

Layout LayoutFor(bool widescreen, bool twoScreen) {
    return {widescreen ? kComposedWidth : kScreenWidth, widescreen ? 0 : kStripColumns,
            twoScreen ? 2 * kScreenHeight : kScreenHeight};
}

WindowSize FitWindow(Resolution resolution, const Layout& layout, int desktopWidth, int desktopHeight) {
    const int w = layout.width, h = layout.logicalHeight;
    int width = resolution.height * w / h;
    int height = resolution.height;
    if (width > resolution.width) {
        width = resolution.width;
        height = resolution.width * h / w;
    }
    if (desktopWidth > 0 && (width > desktopWidth || height > desktopHeight - kTaskBarAllowance)) {
        height = desktopHeight - kTaskBarAllowance;
        width = w * height / h;
        // A desktop narrower than the picture at that height: the width decides.
        if (width > desktopWidth) {
            width = desktopWidth;
            height = desktopWidth * h / w;
        }
    }
    return {width, height};
}

DrawPlan PlanDraw(const Layout& layout, const ViewState& view, bool filtered) {
    DrawPlan plan;
    const int w = layout.width;
    const SDL_Rect source{layout.stripOffset, 0, w, kScreenHeight};
    if (!filtered) {
        if (view.twoScreen) {
            plan.blits[0] = {Screen_Top, source, {0, 0, w, kScreenHeight}};
            plan.blits[1] = {Screen_Bottom, source, {0, kScreenHeight, w, kScreenHeight}};
            plan.blitCount = 2;
        } else {
            plan.blits[0] = {ShownScreen(view), source, {0, 0, w, layout.logicalHeight}};
            plan.blitCount = 1;
        }
    }
    if (!view.twoScreen && view.inset) {
        // The other screen without its strips, in a one-pixel white frame.
        const ScreenIndex other = ShownScreen(view) == Screen_Top ? Screen_Bottom : Screen_Top;
        plan.inset = true;
        plan.insetFrame = {w - 89, 3, 86, 65};
        plan.insetBlit = {other, {kStripColumns, 0, kScreenWidth, kScreenHeight}, {w - 88, 4, 84, 63}};
    }
    return plan;
}

bool FilteredImageUsable(u32 filter, int width, int height, const Layout& layout) {
    if (width <= 0 || height <= 0) return false;
    if (filter != 1) return true;
    return width == 4 * layout.width && height == 4 * layout.logicalHeight;
}

bool ScreenIsBlank(const u32* frame) {
    int dark = 0;
    for (int i = 0; i < kFramePixels; i += kSampleStep) {
        const u32 p = frame[i];
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < kDarkChannelSum) dark++;
    }
    static_assert(kSampleCount == 7022);
    return dark >= kBlankSamples;
}

u32 AutomaticScreenChoice::Update(const u32* top, const u32* bottom) {
    const bool topOnly = ScreenIsBlank(bottom) && !ScreenIsBlank(top);
    if (topOnly) {
        otherRun_ = 0;
        if (++topOnlyRun_ >= kTopOnlyFramesToSwitch) choice_ = 1;
    } else {
        topOnlyRun_ = 0;
        if (++otherRun_ >= kOtherFramesToReturn) choice_ = 0;
    }
    return choice_;
}

void ComposeScreen(const u32* frame, const u32* left, const u32* right, u32 columns, u32* out) {
    const bool strips = columns == kStripColumns && left && right;
    for (int y = 0; y < kScreenHeight; y++) {
        u32* line = out + y * kComposedWidth;
        if (strips) {
            std::memcpy(line, left + y * kStripColumns, kStripColumns * sizeof(u32));
            std::memcpy(line + kStripColumns + kScreenWidth, right + y * kStripColumns, kStripColumns * sizeof(u32));
        } else {
            std::memset(line, 0, kStripColumns * sizeof(u32));
            std::memset(line + kStripColumns + kScreenWidth, 0, kStripColumns * sizeof(u32));
        }
        std::memcpy(line + kStripColumns, frame + y * kScreenWidth, kScreenWidth * sizeof(u32));
    }
}

bool SaveIndicatorStep(SaveIndicator& indicator, u32 saveWriteCount, u64 counter, u64 frequency, double* seconds) {
    if (saveWriteCount != indicator.lastSeen) {
        indicator.lastSeen = saveWriteCount;
        indicator.start = counter;
    } else if (!indicator.active) {
        return false;
    }
    const double t = static_cast<double>(counter - indicator.start) / static_cast<double>(frequency);
    if (t > kIndicatorActive) {
        indicator.active = false;
        return false;
    }
    indicator.active = true;
    *seconds = t;
    return t <= kIndicatorShown;
}

double SaveIndicatorOpacity(double t) {
    if (t < kIndicatorFadeIn) return 4 * t;
    if (t < kIndicatorFadeOut) return 1;
    return 1 - 2 * (t - kIndicatorFadeOut);
}

double SaveIndicatorAngle(double t) {
    // The wobble stops when the fade-out begins.
    return 140 * t + (t < kIndicatorFadeOut ? 30 * std::sin(6 * t) : 0);
}

void GenerateSaveIcon(u32* pixels) {
    struct Colour {
        int r, g, b;
    };
    constexpr Colour kBody{80, 190, 210}, kEdge{30, 85, 110}, kHand{250, 215, 90};
    constexpr double kTwoPi = 6.283185307179586;
    for (int y = 0; y < kSaveIconSize; y++)
        for (int x = 0; x < kSaveIconSize; x++) {
            int opaque = 0, r = 0, g = 0, b = 0;
            for (int j = 0; j < 4; j++)
                for (int i = 0; i < 4; i++) {
                    const double u = (((i + 0.5) * 0.25 + x) / kSaveIconSize) * 2 - 1;
                    const double v = (((j + 0.5) * 0.25 + y) / kSaveIconSize) * 2 - 1;
                    const double radius = std::sqrt(u * u + v * v);
                    const double turn = std::atan2(v, u) / kTwoPi * 10 + 10;
                    const double f = turn - std::floor(turn); // position within one of ten teeth
                    const Colour* colour = nullptr;
                    const double tooth = (f > 0.25 && f < 0.75) ? 0.97 : 0.8;
                    if (radius > 0.22 && radius < tooth)
                        colour = (radius > tooth - 0.09 || radius < 0.31 || (radius > 0.52 && radius < 0.58))
                                     ? &kEdge
                                     : &kBody;
                    if ((v > -0.48 && v < 0 && std::fabs(u) < 0.05) || (u > 0 && u < 0.36 && std::fabs(v) < 0.05))
                        colour = &kHand;
                    if (radius <= 0.22) colour = radius > 0.16 ? &kEdge : &kHand;
                    if (!colour) continue;
                    opaque++;
                    r += colour->r;
                    g += colour->g;
                    b += colour->b;
                }
            u32 pixel = 0;
            if (opaque) {
                // Alpha is the covered share; colour the mean of the covered samples.
                const u32 alpha = static_cast<u32>(opaque * 255 / 16);
                pixel = alpha << 24 | static_cast<u32>(std::min(255, r / opaque)) << 16 |
                        static_cast<u32>(std::min(255, g / opaque)) << 8 |
                        static_cast<u32>(std::min(255, b / opaque));
            }
            pixels[y * kSaveIconSize + x] = pixel;
        }
}

void OpenDisplay(Display& display, const char* title) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0) {
        display.desktopWidth = desktop.w;
        display.desktopHeight = desktop.h;
    }
    // Made at the size the display mode then gives it, never larger than the desktop.
    const WindowSize size =
        FitWindow(ResolutionFor(SettingsBlock.resolution), LayoutFor(SettingsBlock.widescreen != 0, false),
                  display.desktopWidth, display.desktopHeight);
    display.window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height,
                                      SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    display.renderer = SDL_CreateRenderer(display.window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    // A host without graphics acceleration still gets a picture.
    if (!display.renderer) display.renderer = SDL_CreateRenderer(display.window, -1, SDL_RENDERER_SOFTWARE);

    for (SDL_Texture*& texture : display.screens)
        texture = SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                    kComposedWidth, kScreenHeight);
    display.filter = SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                       kFilterTextureWidth, kFilterTextureHeight);
    if (display.filter) SDL_SetTextureScaleMode(display.filter, SDL_ScaleModeLinear);

    display.saveIcon = SDL_CreateTexture(display.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                                         kSaveIconSize, kSaveIconSize);
    if (display.saveIcon) {
        std::vector<u32> icon(kSaveIconSize * kSaveIconSize);
        GenerateSaveIcon(icon.data());
        SDL_UpdateTexture(display.saveIcon, nullptr, icon.data(), kSaveIconSize * sizeof(u32));
        SDL_SetTextureBlendMode(display.saveIcon, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(display.saveIcon, SDL_ScaleModeLinear);
    }

    for (std::vector<u32>& buffer : display.composed) buffer.assign(kComposedWidth * kScreenHeight, 0);
    display.indicator.lastSeen = 0;
}

void CloseDisplay(Display& display) {
    for (SDL_Texture*& texture : display.screens) {
        if (texture) SDL_DestroyTexture(texture);
        texture = nullptr;
    }
    for (SDL_Texture** texture : {&display.filter, &display.saveIcon}) {
        if (*texture) SDL_DestroyTexture(*texture);
        *texture = nullptr;
    }
    if (display.renderer) SDL_DestroyRenderer(display.renderer);
    if (display.window) SDL_DestroyWindow(display.window);
    display.renderer = nullptr;
    display.window = nullptr;
}

void ApplyDisplayMode(Display& display, const ViewState& view) {
    if (display.window) {
        if (SettingsBlock.display == 1) {
            SDL_SetWindowFullscreen(display.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        } else if (SettingsBlock.display == 2) {
            SDL_SetWindowFullscreen(display.window, 0);
            const Resolution size = ResolutionFor(SettingsBlock.resolution);
            SDL_DisplayMode wanted{0, size.width, size.height, 0, nullptr}, closest;
            // Without a close mode the window keeps its current fullscreen mode.
            if (SDL_GetClosestDisplayMode(0, &wanted, &closest)) SDL_SetWindowDisplayMode(display.window, &closest);
            SDL_SetWindowFullscreen(display.window, SDL_WINDOW_FULLSCREEN);
        } else {
            SDL_SetWindowFullscreen(display.window, 0);
        }
    }
    ResizeWindowForScreens(display, view);
}

void ResizeWindowForScreens(Display& display, const ViewState& view) {
    const Layout layout = LayoutFor(SettingsBlock.widescreen != 0, view.twoScreen);
    if (display.renderer) SDL_RenderSetLogicalSize(display.renderer, layout.width, layout.logicalHeight);
    if (!display.window) return;
    const u32 flags = SDL_GetWindowFlags(display.window);
    if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) || (flags & SDL_WINDOW_FULLSCREEN) || SettingsBlock.display != 0)
        return;
    const WindowSize size =
        FitWindow(ResolutionFor(SettingsBlock.resolution), layout, display.desktopWidth, display.desktopHeight);
    SDL_SetWindowSize(display.window, size.width, size.height);
    SDL_SetWindowPosition(display.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
}

void UploadScreens(Display& display, ViewState& view, const u32* top, const u32* bottom,
                   const u32* const strips[2][2], u32 columns) {
    const u32* frames[2] = {top, bottom};
    for (int screen = 0; screen < 2; screen++) {
        u32* composed = display.composed[screen].data();
        ComposeScreen(frames[screen], strips[screen][0], strips[screen][1], columns, composed);
        void* pixels;
        int pitch;
        SDL_Texture* texture = display.screens[screen];
        // A texture that cannot be locked keeps its last picture this frame.
        if (!texture || SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) continue;
        for (int y = 0; y < kScreenHeight; y++)
            std::memcpy(static_cast<Tessarin::u8*>(pixels) + y * pitch, composed + y * kComposedWidth,
                        kComposedWidth * sizeof(u32));
        SDL_UnlockTexture(texture);
    }
    view.automaticChoice = display.choice.Update(top, bottom);
    display.frameComposed = true;
}

void DrawScreens(Display& display, const ViewState& view) {
    SDL_Renderer* renderer = display.renderer;
    if (!renderer) return;
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    const Layout layout = LayoutFor(SettingsBlock.widescreen != 0, view.twoScreen);
    const bool filtered =
        FilteredImageUsable(SettingsBlock.filter, display.filteredWidth, display.filteredHeight, layout);
    const DrawPlan plan = PlanDraw(layout, view, filtered);
    if (filtered) {
        const SDL_Rect source{0, 0, display.filteredWidth, display.filteredHeight};
        SDL_RenderCopy(renderer, display.filter, &source, nullptr);
    }
    for (int i = 0; i < plan.blitCount; i++)
        SDL_RenderCopy(renderer, display.screens[plan.blits[i].screen], &plan.blits[i].source, &plan.blits[i].target);
    if (plan.inset) {
        SDL_SetRenderDrawColor(renderer, 255, 255, 255, 255);
        SDL_RenderFillRect(renderer, &plan.insetFrame);
        SDL_RenderCopy(renderer, display.screens[plan.insetBlit.screen], &plan.insetBlit.source,
                       &plan.insetBlit.target);
    }
}

void DrawSaveIndicator(Display& display, u64 counter, u64 frequency) {
    double t;
    if (!SaveIndicatorStep(display.indicator, Tessarin::SaveWriteCount, counter, frequency, &t)) return;
    SDL_Renderer* renderer = display.renderer;
    if (!renderer || !display.saveIcon) return;
    SDL_SetTextureAlphaMod(display.saveIcon, static_cast<Uint8>(SaveIndicatorOpacity(t) * 255));
    // Drawn in output pixels so the gear keeps its size whatever the layout.
    int logicalWidth, logicalHeight, outputWidth, outputHeight;
    SDL_RenderGetLogicalSize(renderer, &logicalWidth, &logicalHeight);
    SDL_RenderSetLogicalSize(renderer, 0, 0);
    SDL_GetRendererOutputSize(renderer, &outputWidth, &outputHeight);
    const float size = 0.075f * outputHeight, margin = 0.03f * outputHeight;
    const SDL_FRect target{outputWidth - margin - size, outputHeight - margin - size, size, size};
    SDL_RenderCopyExF(renderer, display.saveIcon, nullptr, &target, SaveIndicatorAngle(t), nullptr, SDL_FLIP_NONE);
    SDL_RenderSetLogicalSize(renderer, logicalWidth, logicalHeight);
}
