// Hand-written native functions registered under game addresses: fast integer
// division, the context-save wrapper, widescreen drawing, extra menu texts, the
// "Recomp Options" menu, the enhancement patcher and the overlay-load hook.
// They are ordinary registry rows; this header is what the front end and the
// tests reach of them.
#pragma once

#include "runtime/kit.h"

// ---- calls into guest code made by the hooks --------------------------------
// A game routine called from native code as the game would call it: R4-R14
// kept, SP aligned down to 8 and lowered by 16 (up to two stack arguments at
// SP and SP + 4), LR = the runtime's reserved return word. Returns R0.
Tessarin::u32 RecompGuestCall(Tessarin::u32 routine, Tessarin::u32 r0, Tessarin::u32 r1, Tessarin::u32 r2,
                              Tessarin::u32 r3, int stackCount = 0, Tessarin::u32 stack0 = 0,
                              Tessarin::u32 stack1 = 0);
// The routine a wrapping hook replaces at its own address: its translated code
// when linked, else the interpreter (the registry would lead back to the hook).
void RecompCallWrapped(RecompNative translated, Tessarin::u32 address);

// ---- arithmetic and context save --------------------------------------------
void HookDivS32();
void HookDivU32();
void HookDivU32B();
void HookModS64();
void HookDivS64();
void HookDivU64();
void HookModU64();
void HookMul64();
void HookContextSwitch();

// ---- widescreen --------------------------------------------------------------
void HookWidescreenDraw();
void HookWidescreenPushOut();
void HookWidescreenDrawTwice();
void HookIsOffscreenWide();
void HookWideTileRedraw();      // one layer, no wrap
void HookWideTileRedrawWrap();  // one layer, wrapping
void HookWideTileRedraw2();     // two layers, no wrap
void HookWideTileRedraw2Wrap(); // two layers, wrapping
void HookCameraClamp();

// ---- text and the options menu ----------------------------------------------
void HookTextById();
void HookMainMenu();
void HookMenuHandlerOv11();
void HookMenuHandlerOv31();

// The menu's text for `id`, or null when the game's own text applies.
const char* RecompMenuText(Tessarin::u32 id);

// Options menu pages (menu state values).
enum RecompMenuPage : Tessarin::s32 {
    kMenuClosed = 0,
    kMenuMain = 1,
    kMenuGraphics = 2,
    kMenuEnhancements = 3,
    kMenuSaveSlot = 4,
    kMenuSwitchSlot = 5,
    kMenuExit = 6,
    kMenuAutosave = 7,
};
struct RecompMenuState {
    Tessarin::s32 state;
    Tessarin::s32 mainCursor;
    Tessarin::s32 pageKind; // 0 main page, 1 value list, 2 choice
    Tessarin::u8 polled;
    Tessarin::s32 result;
    Tessarin::s32 confirmed;
    Tessarin::s32 pendingSlot;
};
extern RecompMenuState RecompMenu;

void RecompMenuOpen(Tessarin::s32 state);
int RecompMenuStep();
void RecompMenuBuildList(Tessarin::u32 title, const Tessarin::u16* itemIds, const Tessarin::u16* const* valueNames,
                         const Tessarin::u32* values, int count);
void RecompMenuBuildChoice(Tessarin::u32 title, const Tessarin::u16* itemIds, const Tessarin::u32* itemValues,
                           int count);
bool RecompMenuIsOpen();
void RecompMenuClose();

// ---- enhancement patches -----------------------------------------------------
struct EnhancementPatch {
    Tessarin::s32 option;  // 0 any_starter .. 5 team_exp
    Tessarin::s32 overlay; // 0-34, kPatchMainProgram or kPatchFreeItcm
    Tessarin::u32 address;
    Tessarin::u32 length; // 0 counts as 1
    const Tessarin::u8* unpatched;
    const Tessarin::u8* patched;
};
constexpr Tessarin::s32 kPatchMainProgram = -1, kPatchFreeItcm = -2;
constexpr int kEnhancementPatchCount = 36;
extern const EnhancementPatch kEnhancementPatches[kEnhancementPatchCount];

// One pass over the table: each row whose code is in memory gets the image its
// option asks for, where memory holds one of the two images. Returns the
// number of rows written.
int ApplyEnhancementPatches();
// The front end calls this every main-loop pass; the first pass after binding
// patches, later calls do nothing.
void ApplyEnhancementPatchesOnce();
void HookOverlayLoad();
void RecompInvalidateICache();
extern Tessarin::u64 RecompICacheInvalidations;
