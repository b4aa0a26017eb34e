// The window: the two screens composed at 342x192 (side strips or black
// margins), the one- and two-screen layouts with the automatic screen choice
// and the inset, the display modes, and the save indicator. SDL's renderer
// scales everything from a fixed logical size.
#pragma once

#include <SDL.h>

#include <vector>

#include "core/types.h"

using Tessarin::s32;
using Tessarin::u32;
using Tessarin::u64;

constexpr int kScreenWidth = 256;
constexpr int kScreenHeight = 192;
constexpr int kStripColumns = 43;
constexpr int kComposedWidth = kScreenWidth + 2 * kStripColumns; // 342
constexpr int kFilterTextureWidth = 4096;
constexpr int kFilterTextureHeight = 2160;
constexpr int kSaveIconSize = 128;

enum ScreenIndex : int { Screen_Top = 0, Screen_Bottom = 1 };

struct Resolution {
    int width, height;
};
// Indexed by SettingsBlock.resolution; an index out of range gives the first.
Resolution ResolutionFor(u32 index);

// The layout the player chose this run (not stored).
struct ViewState {
    bool twoScreen = false;
    bool inset = false;
    s32 screenOverride = -1; // -1 automatic; 0 top, 1 bottom held by hand
    u32 automaticChoice = 0; // 0 the bottom (touch) screen, 1 the top screen
};
// The screen the one-screen layout shows.
ScreenIndex ShownScreen(const ViewState& view);

struct Layout {
    int width;         // 342 with widescreen, else 256
    int stripOffset;   // first composed column shown: 0 with widescreen, else 43
    int logicalHeight; // 384 with both screens, else 192
};
Layout LayoutFor(bool widescreen, bool twoScreen);

struct WindowSize {
    int width, height;
};
// The windowed size for a layout: the resolution's height (or width, when the
// picture is wider) kept, the aspect of the logical area kept, and, when the
// desktop size is known, neither wider than the desktop nor higher than the
// desktop less 60 rows for the task bar.
WindowSize FitWindow(Resolution resolution, const Layout& layout, int desktopWidth, int desktopHeight);

// Where the screens go in logical coordinates.
struct ScreenBlit {
    ScreenIndex screen;
    SDL_Rect source; // in the 342x192 texture
    SDL_Rect target;
};
struct DrawPlan {
    int blitCount = 0;
    ScreenBlit blits[2]; // the screens, or none when the filtered image covers all
    bool inset = false;
    SDL_Rect insetFrame{};
    ScreenBlit insetBlit{};
};
DrawPlan PlanDraw(const Layout& layout, const ViewState& view, bool filtered);

// A filtered image is drawn when it exists and, for Edge4x, is exactly four
// times the layout (an image made for the other layout is skipped).
bool FilteredImageUsable(u32 filter, int width, int height, const Layout& layout);

// Picks the top screen while the game leaves the bottom one dark.
class AutomaticScreenChoice {
public:
    // Looks at one 256x192 frame pair and returns the choice: 0 bottom, 1 top.
    u32 Update(const u32* top, const u32* bottom);
    u32 Choice() const { return choice_; }

private:
    u32 choice_ = 0;
    u32 topOnlyRun_ = 0;
    u32 otherRun_ = 0;
};
// At least 6,812 of the 7,022 sampled pixels (every seventh) are dark.
bool ScreenIsBlank(const u32* frame);

// One 342x192 line set from a 256x192 frame and its side strips of `columns`
// pixels per line; without strips (columns 0 or null) the margins are black.
void ComposeScreen(const u32* frame, const u32* left, const u32* right, u32 columns, u32* out);

// The save indicator: a gear shown for a few seconds after each save write.
struct SaveIndicator {
    u32 lastSeen = 0;
    u64 start = 0;
    bool active = false;
};
// Advances the indicator; true with the time since the save in `seconds` when
// the gear is drawn this pass.
bool SaveIndicatorStep(SaveIndicator& indicator, u32 saveWriteCount, u64 counter, u64 frequency, double* seconds);
double SaveIndicatorOpacity(double seconds);
double SaveIndicatorAngle(double seconds);
// The 128x128 ARGB gear icon, 4x4 samples per pixel.
void GenerateSaveIcon(u32* pixels);

// Window, renderer, textures and the composition buffers.
struct Display {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* screens[2] = {};
    SDL_Texture* filter = nullptr;
    SDL_Texture* saveIcon = nullptr;
    std::vector<u32> composed[2]; // 342x192 each: top, bottom
    int desktopWidth = 0, desktopHeight = 0;
    bool frameComposed = false; // the filter hand-off waits for the first frame
    int filteredWidth = 0, filteredHeight = 0;
    AutomaticScreenChoice choice;
    SaveIndicator indicator;
};

// Window (title, centred, the resolution's size), renderer, textures and the
// save icon. Start-up goes on without them when SDL cannot make them.
void OpenDisplay(Display& display, const char* title);
void CloseDisplay(Display& display);

// Fullscreen state from SettingsBlock.display, then ResizeWindowForScreens.
void ApplyDisplayMode(Display& display, const ViewState& view);
// Logical size for the layout; in windowed mode also the window's size.
void ResizeWindowForScreens(Display& display, const ViewState& view);

// Composes both screens into the buffers and textures and updates the
// automatic choice in `view`.
void UploadScreens(Display& display, ViewState& view, const u32* top, const u32* bottom,
                   const u32* const strips[2][2], u32 columns);
// Clears and draws the screens (or the filtered image) and the inset.
void DrawScreens(Display& display, const ViewState& view);
// Draws the gear over the picture in output pixels while it is due.
void DrawSaveIndicator(Display& display, u64 counter, u64 frequency);
