// Keyboard, controller, mouse-as-touch and hotkeys.
#include "frontend/input.h"

#include "frontend/settings.h"

namespace {

struct KeyboardMapping {
    SDL_Keycode key;
    u32 dsKey;
};
// clang-format off
constexpr KeyboardMapping kKeyboard[] = {
    {SDLK_x, DsKey_A},          {SDLK_z, DsKey_B},        {SDLK_BACKSPACE, DsKey_Select}, {SDLK_RSHIFT, DsKey_Select},
    {SDLK_RETURN, DsKey_Start}, {SDLK_RIGHT, DsKey_Right}, {SDLK_LEFT, DsKey_Left},        {SDLK_UP, DsKey_Up},
    {SDLK_DOWN, DsKey_Down},    {SDLK_w, DsKey_R},        {SDLK_q, DsKey_L},              {SDLK_s, DsKey_X},
    {SDLK_a, DsKey_Y},
};
// clang-format on

// Buttons by position (start-up turns the label hint off): the bottom face
// button is the DS's A wherever the pad prints its letters.
struct ButtonMapping {
    SDL_GameControllerButton button;
    u32 dsKey;
};
constexpr ButtonMapping kButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, DsKey_A},
    {SDL_CONTROLLER_BUTTON_B, DsKey_B},
    {SDL_CONTROLLER_BUTTON_X, DsKey_Y},
    {SDL_CONTROLLER_BUTTON_Y, DsKey_X},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, DsKey_L},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, DsKey_R},
    {SDL_CONTROLLER_BUTTON_START, DsKey_Start},
    {SDL_CONTROLLER_BUTTON_BACK, DsKey_Select},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, DsKey_Up},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, DsKey_Down},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, DsKey_Left},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, DsKey_Right},
};

constexpr int kStickThreshold = 12000;
constexpr int kTriggerThreshold = 16000;

// F3: hold the other screen, or go back to the automatic choice.
void ToggleScreenOverride(ViewState& view) {
    view.screenOverride = view.screenOverride == -1 ? static_cast<s32>(view.automaticChoice) : -1;
}

void HandleMouse(int x, int y, InputState& input, const ViewState& view) {
    u32 touchX, touchY;
    if (!MouseToTouch(x, y, SettingsBlock.widescreen != 0, view.twoScreen, ShownScreen(view) == Screen_Bottom,
                      &touchX, &touchY))
        return;
    input.touching = true;
    input.touchX = touchX;
    input.touchY = touchY;
}

} // namespace

u32 KeyboardKeyBit(SDL_Keycode key) {
    for (const KeyboardMapping& mapping : kKeyboard)
        if (mapping.key == key) return mapping.dsKey;
    return 0;
}

ControllerSnapshot PollController(SDL_GameController* controller) {
    ControllerSnapshot snapshot;
    for (int button = 0; button < SDL_CONTROLLER_BUTTON_MAX; button++)
        snapshot.buttons[button] =
            SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(button)) != 0;
    snapshot.leftX = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX);
    snapshot.leftY = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY);
    snapshot.rightTrigger = SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    return snapshot;
}

u32 ControllerKeys(const ControllerSnapshot& snapshot, bool* fastForward) {
    u32 keys = 0;
    for (const ButtonMapping& mapping : kButtons)
        if (snapshot.buttons[mapping.button]) keys |= mapping.dsKey;
    if (snapshot.leftX < -kStickThreshold) keys |= DsKey_Left;
    if (snapshot.leftX > kStickThreshold) keys |= DsKey_Right;
    if (snapshot.leftY < -kStickThreshold) keys |= DsKey_Up;
    if (snapshot.leftY > kStickThreshold) keys |= DsKey_Down;
    *fastForward = snapshot.rightTrigger > kTriggerThreshold;
    return keys;
}

bool MouseToTouch(int x, int y, bool widescreen, bool twoScreen, bool bottomShown, u32* touchX, u32* touchY) {
    if (widescreen) x -= kStripColumns;
    if (twoScreen) {
        y -= kScreenHeight;
    } else if (!bottomShown) {
        return false;
    }
    if (x < 0 || x >= kScreenWidth || y < 0 || y >= kScreenHeight) return false;
    *touchX = static_cast<u32>(x);
    *touchY = static_cast<u32>(y);
    return true;
}

EventEffects HandleEvent(const SDL_Event& event, InputState& input, ViewState& view) {
    EventEffects effects;
    switch (event.type) {
    case SDL_QUIT: effects.quit = true; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        const bool down = event.type == SDL_KEYDOWN;
        const SDL_Keycode key = event.key.keysym.sym;
        if (key == SDLK_TAB) {
            input.keyboardFastForward = down;
            break;
        }
        if (key == SDLK_F11) {
            // Every key-down, repeats included: holding F11 keeps toggling.
            if (down) {
                SettingsBlock.display = SettingsBlock.display == 0 ? 1 : 0;
                SettingsBlock.dirty = 1;
            }
            break;
        }
        if (key == SDLK_F1 || key == SDLK_F2 || key == SDLK_F3 || key == SDLK_F4) {
            if (!down || event.key.repeat) break;
            if (key == SDLK_F1) {
                view.twoScreen = !view.twoScreen;
                effects.resizeForScreens = true;
            } else if (key == SDLK_F2) {
                view.inset = !view.inset;
            } else if (key == SDLK_F3) {
                ToggleScreenOverride(view);
            } else {
                SettingsBlock.widescreen = SettingsBlock.widescreen ? 0 : 1;
                SettingsBlock.dirty = 1;
            }
            break;
        }
        const u32 bit = KeyboardKeyBit(key);
        if (down)
            input.keyboardKeys |= bit;
        else
            input.keyboardKeys &= ~bit;
        break;
    }
    case SDL_MOUSEBUTTONDOWN: HandleMouse(event.button.x, event.button.y, input, view); break;
    case SDL_MOUSEMOTION:
        if (input.touching) HandleMouse(event.motion.x, event.motion.y, input, view);
        break;
    case SDL_MOUSEBUTTONUP: input.touching = false; break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (event.cbutton.button == SDL_CONTROLLER_BUTTON_RIGHTSTICK)
            view.inset = !view.inset;
        else if (event.cbutton.button == SDL_CONTROLLER_BUTTON_LEFTSTICK)
            ToggleScreenOverride(view);
        break;
    case SDL_CONTROLLERDEVICEADDED:
        // The first controller wins; others are ignored while it stays.
        if (!input.controller) input.controller = SDL_GameControllerOpen(event.cdevice.which);
        break;
    case SDL_CONTROLLERDEVICEREMOVED:
        if (input.controller &&
            SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(input.controller)) == event.cdevice.which) {
            SDL_GameControllerClose(input.controller);
            input.controller = nullptr;
            input.controllerFastForward = false;
        }
        break;
    default: break;
    }
    return effects;
}

u32 CombinedKeys(InputState& input) {
    u32 keys = input.keyboardKeys;
    if (input.controller) {
        keys |= ControllerKeys(PollController(input.controller), &input.controllerFastForward);
    }
    return keys & kDsKeyMask;
}
