// Input: keyboard and game controller to the DS key mask, the mouse as the
// touch screen, and the hotkeys for layout, widescreen, fullscreen and
// fast-forward.
#pragma once

#include <SDL.h>

#include "core/types.h"
#include "frontend/window.h"

using Tessarin::s16;
using Tessarin::u32;

// DS key mask bits as the console's keypad and the replay use them (1 = pressed).
enum DsKey : u32 {
    DsKey_A = 1u << 0,
    DsKey_B = 1u << 1,
    DsKey_Select = 1u << 2,
    DsKey_Start = 1u << 3,
    DsKey_Right = 1u << 4,
    DsKey_Left = 1u << 5,
    DsKey_Up = 1u << 6,
    DsKey_Down = 1u << 7,
    DsKey_R = 1u << 8,
    DsKey_L = 1u << 9,
    DsKey_X = 1u << 10,
    DsKey_Y = 1u << 11,
};
constexpr u32 kDsKeyMask = 0xFFF;

// The DS key of a keyboard key, 0 for keys that are not mapped.
u32 KeyboardKeyBit(SDL_Keycode key);

// What one poll of the game controller saw.
struct ControllerSnapshot {
    bool buttons[SDL_CONTROLLER_BUTTON_MAX] = {};
    s16 leftX = 0, leftY = 0, rightTrigger = 0;
};
ControllerSnapshot PollController(SDL_GameController* controller);
// The DS keys of a controller poll; `fastForward` is the right trigger.
u32 ControllerKeys(const ControllerSnapshot& snapshot, bool* fastForward);

// The touch screen position of a mouse position in logical coordinates, or
// false when the mouse is not over the bottom screen as it is shown.
bool MouseToTouch(int x, int y, bool widescreen, bool twoScreen, bool bottomShown, u32* touchX, u32* touchY);

struct InputState {
    u32 keyboardKeys = 0;
    bool touching = false;
    u32 touchX = 0, touchY = 0; // the last valid touch position
    bool keyboardFastForward = false;
    bool controllerFastForward = false;
    SDL_GameController* controller = nullptr;
};

// What an event asks of the main loop beyond the state it changed.
struct EventEffects {
    bool quit = false;
    bool resizeForScreens = false; // the layout changed (F1)
};

// Applies one SDL event to the input and layout state; F4 and F11 change
// SettingsBlock and raise its dirty flag.
EventEffects HandleEvent(const SDL_Event& event, InputState& input, ViewState& view);

// The keyboard's and the controller's keys together (polling the controller
// when one is open), 12 bits, 1 = pressed.
u32 CombinedKeys(InputState& input);
