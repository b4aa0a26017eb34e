// Keyboard, controller and mouse input to the DS key mask and the touch screen,
// and the hotkeys.
#include "frontend/input.h"

#include <gtest/gtest.h>

#include "frontend/settings.h"

namespace input_test {
namespace {

class Input : public ::testing::Test {
protected:
    void SetUp() override { SettingsBlock = Settings{}; }
    void TearDown() override { SettingsBlock = Settings{}; }

    EventEffects Key(Uint32 type, SDL_Keycode key, bool repeat = false) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = key;
        event.key.repeat = repeat ? 1 : 0;
        return HandleEvent(event, input, view);
    }
    void Mouse(Uint32 type, int x, int y) {
        SDL_Event event{};
        event.type = type;
        if (type == SDL_MOUSEMOTION) {
            event.motion.x = x;
            event.motion.y = y;
        } else {
            event.button.x = x;
            event.button.y = y;
        }
        HandleEvent(event, input, view);
    }

    InputState input;
    ViewState view;
};

// The key codes as SDL numbers them, so a wrong SDLK_ constant shows.
TEST(KeyboardMapping, EveryKeyToItsDsKey) {
    // clang-format off
    const struct {
        SDL_Keycode code;
        u32 key;
    } table[] = {
        {0x78, DsKey_A},     {0x7A, DsKey_B},     {0x08, DsKey_Select}, {0x400000E5, DsKey_Select},
        {0x0D, DsKey_Start}, {0x4000004F, DsKey_Right}, {0x40000050, DsKey_Left}, {0x40000052, DsKey_Up},
        {0x40000051, DsKey_Down}, {0x77, DsKey_R}, {0x71, DsKey_L}, {0x73, DsKey_X}, {0x61, DsKey_Y},
        {SDLK_LSHIFT, 0},    {SDLK_y, 0},         {SDLK_TAB, 0},        {SDLK_F1, 0},
    };
    // clang-format on
    for (const auto& row : table) EXPECT_EQ(KeyboardKeyBit(row.code), row.key) << std::hex << row.code;
    EXPECT_EQ(DsKey_Y, 1u << 11);
}

TEST_F(Input, KeysHeldTogetherAndReleasedApart) {
    Key(SDL_KEYDOWN, SDLK_x);
    Key(SDL_KEYDOWN, SDLK_z);
    EXPECT_EQ(input.keyboardKeys, 0x3u);
    Key(SDL_KEYDOWN, SDLK_x, true); // a repeat keeps the key held
    Key(SDL_KEYUP, SDLK_x);
    EXPECT_EQ(input.keyboardKeys, 0x2u);
    Key(SDL_KEYDOWN, SDLK_RSHIFT);
    Key(SDL_KEYDOWN, SDLK_BACKSPACE);
    Key(SDL_KEYUP, SDLK_RSHIFT);
    EXPECT_EQ(input.keyboardKeys, 0x2u) << "both Select keys share one bit";
    EXPECT_EQ(CombinedKeys(input), 0x2u);
}

ControllerSnapshot Pressed(std::initializer_list<SDL_GameControllerButton> buttons) {
    ControllerSnapshot snapshot;
    for (SDL_GameControllerButton button : buttons) snapshot.buttons[button] = true;
    return snapshot;
}

ControllerSnapshot Axes(s16 leftX, s16 leftY, s16 rightTrigger) {
    ControllerSnapshot snapshot;
    snapshot.leftX = leftX;
    snapshot.leftY = leftY;
    snapshot.rightTrigger = rightTrigger;
    return snapshot;
}

TEST(ControllerMapping, ButtonsByPositionSticksAndTrigger) {
    const struct {
        const char* what;
        ControllerSnapshot snapshot;
        u32 keys;
        bool fastForward;
    } table[] = {
        {"nothing", {}, 0, false},
        {"bottom face", Pressed({SDL_CONTROLLER_BUTTON_A}), DsKey_A, false},
        {"right face", Pressed({SDL_CONTROLLER_BUTTON_B}), DsKey_B, false},
        {"left face", Pressed({SDL_CONTROLLER_BUTTON_X}), DsKey_Y, false},
        {"top face", Pressed({SDL_CONTROLLER_BUTTON_Y}), DsKey_X, false},
        {"shoulders, start, back",
         Pressed({SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                  SDL_CONTROLLER_BUTTON_START, SDL_CONTROLLER_BUTTON_BACK}),
         DsKey_L | DsKey_R | DsKey_Start | DsKey_Select, false},
        {"d-pad",
         Pressed({SDL_CONTROLLER_BUTTON_DPAD_UP, SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                  SDL_CONTROLLER_BUTTON_DPAD_RIGHT}),
         DsKey_Up | DsKey_Down | DsKey_Left | DsKey_Right, false},
        {"stick presses are hotkeys, not keys",
         Pressed({SDL_CONTROLLER_BUTTON_LEFTSTICK, SDL_CONTROLLER_BUTTON_RIGHTSTICK}), 0, false},
        {"stick at the threshold", Axes(12000, -12000, 0), 0, false},
        {"stick past it right and up", Axes(12001, -12001, 0), DsKey_Right | DsKey_Up, false},
        {"stick past it left and down", Axes(-32768, 32767, 0), DsKey_Left | DsKey_Down, false},
        {"trigger at the threshold", Axes(0, 0, 16000), 0, false},
        {"trigger past it", Axes(0, 0, 16001), 0, true},
    };
    for (const auto& row : table) {
        bool fastForward = !row.fastForward;
        EXPECT_EQ(ControllerKeys(row.snapshot, &fastForward), row.keys) << row.what;
        EXPECT_EQ(fastForward, row.fastForward) << row.what;
    }
}

TEST(MouseToTouch, OnlyTheBottomScreenAsShown) {
    // clang-format off
    const struct {
        int x, y;
        bool widescreen, twoScreen, bottomShown;
        bool valid;
        u32 touchX, touchY;
    } table[] = {
        {50, 100, true, false, true, true, 7, 100},     // strip offset taken off
        {300, 100, true, false, true, false, 0, 0},     // screen x 257
        {298, 191, true, false, true, true, 255, 191},  // last pixel
        {20, 100, true, false, true, false, 0, 0},      // on the left strip
        {50, 100, true, false, false, false, 0, 0},     // the top screen is shown
        {0, 0, false, false, true, true, 0, 0},
        {255, 191, false, false, true, true, 255, 191},
        {256, 10, false, false, true, false, 0, 0},
        {-1, 10, false, false, true, false, 0, 0},      // letterbox left of the picture
        {10, 192, false, false, true, false, 0, 0},
        {10, 100, false, true, true, false, 0, 0},      // upper half of two screens
        {10, 200, false, true, false, true, 10, 8},     // lower half, whatever the one-screen choice
        {10, 384, false, true, true, false, 0, 0},
        {43, 383, true, true, true, true, 0, 191},
    };
    // clang-format on
    for (const auto& row : table) {
        u32 x = 999, y = 999;
        const bool valid = MouseToTouch(row.x, row.y, row.widescreen, row.twoScreen, row.bottomShown, &x, &y);
        EXPECT_EQ(valid, row.valid) << row.x << "," << row.y;
        if (valid)
            EXPECT_EQ(std::make_pair(x, y), std::make_pair(row.touchX, row.touchY)) << row.x << "," << row.y;
        else
            EXPECT_EQ(std::make_pair(x, y), std::make_pair(999u, 999u)) << "an invalid position writes nothing";
    }
}

TEST_F(Input, DraggingOffTheScreenKeepsTheLastTouchUntilRelease) {
    SettingsBlock.widescreen = 1;
    Mouse(SDL_MOUSEMOTION, 100, 100);
    EXPECT_FALSE(input.touching) << "motion alone never touches";
    Mouse(SDL_MOUSEBUTTONDOWN, 50, 100);
    EXPECT_TRUE(input.touching);
    Mouse(SDL_MOUSEMOTION, 60, 110);
    EXPECT_EQ(std::make_pair(input.touchX, input.touchY), std::make_pair(17u, 110u));
    Mouse(SDL_MOUSEMOTION, 330, 110);
    EXPECT_TRUE(input.touching);
    EXPECT_EQ(std::make_pair(input.touchX, input.touchY), std::make_pair(17u, 110u));
    Mouse(SDL_MOUSEBUTTONUP, 330, 110);
    EXPECT_FALSE(input.touching);
    EXPECT_EQ(std::make_pair(input.touchX, input.touchY), std::make_pair(17u, 110u)) << "kept for the replay";
    Mouse(SDL_MOUSEBUTTONDOWN, 5, 5);
    EXPECT_FALSE(input.touching) << "a click beside the screen does not touch";
}

TEST_F(Input, HotkeysActOnKeyDownOnlyAndF11OnRepeatsToo) {
    EXPECT_TRUE(Key(SDL_KEYDOWN, SDLK_F1).resizeForScreens);
    EXPECT_TRUE(view.twoScreen);
    EXPECT_FALSE(Key(SDL_KEYDOWN, SDLK_F1, true).resizeForScreens);
    Key(SDL_KEYUP, SDLK_F1);
    EXPECT_TRUE(view.twoScreen) << "neither a repeat nor a key-up toggles";

    Key(SDL_KEYDOWN, SDLK_F2);
    Key(SDL_KEYUP, SDLK_F2);
    EXPECT_TRUE(view.inset);

    Key(SDL_KEYDOWN, SDLK_F4);
    Key(SDL_KEYDOWN, SDLK_F4, true);
    EXPECT_EQ(SettingsBlock.widescreen, 0u);
    EXPECT_EQ(SettingsBlock.dirty, 1u);

    SettingsBlock.display = 2;
    Key(SDL_KEYDOWN, SDLK_F11);
    EXPECT_EQ(SettingsBlock.display, 0u) << "fullscreen returns to windowed";
    Key(SDL_KEYDOWN, SDLK_F11, true);
    EXPECT_EQ(SettingsBlock.display, 1u);
    Key(SDL_KEYDOWN, SDLK_F11, true);
    EXPECT_EQ(SettingsBlock.display, 0u);
    Key(SDL_KEYUP, SDLK_F11);
    EXPECT_EQ(SettingsBlock.display, 0u);

    Key(SDL_KEYDOWN, SDLK_TAB);
    EXPECT_TRUE(input.keyboardFastForward);
    Key(SDL_KEYUP, SDLK_TAB);
    EXPECT_FALSE(input.keyboardFastForward);
    EXPECT_EQ(input.keyboardKeys, 0u);
}

TEST_F(Input, ScreenOverrideHoldsTheOtherScreenThenReturnsToAutomatic) {
    for (u32 automatic : {0u, 1u}) {
        view.automaticChoice = automatic;
        const ScreenIndex shown = ShownScreen(view);
        Key(SDL_KEYDOWN, SDLK_F3);
        EXPECT_EQ(view.screenOverride, static_cast<s32>(automatic));
        EXPECT_NE(ShownScreen(view), shown);
        view.automaticChoice ^= 1;
        EXPECT_NE(ShownScreen(view), shown) << "held against the automatic choice";

        SDL_Event press{};
        press.type = SDL_CONTROLLERBUTTONDOWN;
        press.cbutton.button = SDL_CONTROLLER_BUTTON_LEFTSTICK;
        HandleEvent(press, input, view);
        EXPECT_EQ(view.screenOverride, -1);
        press.cbutton.button = SDL_CONTROLLER_BUTTON_RIGHTSTICK;
        HandleEvent(press, input, view);
        EXPECT_EQ(view.inset, automatic == 0);
    }
}

TEST_F(Input, QuitEndsTheLoop) {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_TRUE(HandleEvent(quit, input, view).quit);
}

// A virtual pad stands in for a real one: added, read, removed.
TEST_F(Input, ControllerAddedReadAndRemoved) {
    SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
    ASSERT_EQ(SDL_Init(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    const int device = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(device, 0) << SDL_GetError();
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event, input, view);
    if (!input.controller) {
        SDL_Event added{};
        added.type = SDL_CONTROLLERDEVICEADDED;
        added.cdevice.which = device;
        HandleEvent(added, input, view);
    }
    ASSERT_NE(input.controller, nullptr);
    SDL_GameController* first = input.controller;

    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(first);
    SDL_JoystickSetVirtualButton(joystick, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    SDL_GameControllerUpdate();
    input.keyboardKeys = DsKey_Up;
    EXPECT_EQ(CombinedKeys(input), DsKey_Up | DsKey_A);
    EXPECT_TRUE(input.controllerFastForward);

    SDL_Event other{};
    other.type = SDL_CONTROLLERDEVICEADDED;
    other.cdevice.which = device;
    HandleEvent(other, input, view);
    EXPECT_EQ(input.controller, first) << "the first controller wins";

    SDL_Event removed{};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = SDL_JoystickInstanceID(joystick) + 1;
    HandleEvent(removed, input, view);
    EXPECT_EQ(input.controller, first) << "another device's removal";
    removed.cdevice.which = SDL_JoystickInstanceID(joystick);
    HandleEvent(removed, input, view);
    EXPECT_EQ(input.controller, nullptr);
    EXPECT_FALSE(input.controllerFastForward) << "a trigger held while unplugged does not stay on";
    EXPECT_EQ(CombinedKeys(input), DsKey_Up);
    SDL_JoystickDetachVirtual(device);
    SDL_Quit();
}

} // namespace
} // namespace input_test
