// The "Recomp Options" menu: an extra item in two of the game's menus that
// opens a chain of pages built from the game's own menu windows. Every page is
// a game window created and polled by calling the game's menu routines; the
// choices land in SettingsBlock, which the front end applies between frames.
#include <cstdio>
#include <iterator>

#include "runtime/hooks/hooks.h"
#include "runtime/settings_block.h"

using namespace fen;

FEN_ROUTINE(MenuAOpenTextIds, 0x0202A5CC, kMainProgram, 0);
FEN_ROUTINE(TaskSceneMenuStep, 0x02300F50, 11, 0);
FEN_ROUTINE(Ov31MenuUpdate, 0x02382B54, 31, 0);

RecompMenuState RecompMenu;

namespace {

// The game's menu routines (kind A: main page; kind B: choices; value lists).
constexpr u32 kMenuACreate = 0x0202A5CC, kMenuAIsOpen = 0x0202AB40, kMenuASelectedItem = 0x0202ABB0,
              kMenuAClose = 0x0202AABC;
constexpr u32 kMenuBCreate = 0x0202B0EC, kMenuBIsOpen = 0x0202B4F0, kMenuBSelectedItem = 0x0202B57C,
              kMenuBClose = 0x0202B4C4;
constexpr u32 kMenuVCreate = 0x0202D1F0, kMenuVIsOpen = 0x0202D57C, kMenuVConfirmed = 0x0202D5E4,
              kMenuVReadValues = 0x0202D5B0, kMenuVClosing = 0x0202D55C, kMenuVClose = 0x0202D530;
constexpr u32 kMainFlags = 0x833, kListFlags = 0x1833, kChoiceFlags = 0x813;

// Scratch memory in the unused top of the ITCM mirror.
constexpr u32 kItemTableCopy = 0x01FFC000, kItems = 0x01FFC080, kValueNames = 0x01FFC200, kParams = 0x01FFC400,
              kParamsSize = 0x98, kValues = 0x01FFC500, kValuesOut = 0x01FFC540, kRectCopy = 0x01FFC600,
              kListRect = 0x01FFC610;

// The game's menus that get the extra item, and what their state lives in.
constexpr u32 kOv11Tables[] = {0x023225FC, 0x0232262C, 0x02322654, 0x02322684};
constexpr u32 kOv31Table = 0x02389DD4;
constexpr u32 kOv11MenuObject = 0x02324D34, kOv11Chosen = 0x02324D3C;
constexpr u32 kOv31MenuObject = 0x0238A260, kOv31Result = 0x0238A264;
constexpr u32 kOptionsItemValue = 9;
constexpr int kMaxCopiedItems = 10;
constexpr int kTerminatorSearch = 64;

enum PageKind : s32 { kPageMain = 0, kPageList = 1, kPageChoice = 2 };

constexpr u16 kOffOn[] = {0x7F09, 0x7F0A, 0};
constexpr u16 kFilters[] = {0x7F09, 0x7F0B, 0x7F0C, 0x7F0D, 0x7F0E, 0x7F0F, 0};
constexpr u16 kDisplays[] = {0x7F10, 0x7F11, 0x7F12, 0};
constexpr u16 kResolutions[] = {0x7F13, 0x7F14, 0x7F15, 0x7F16, 0x7F17, 0};
constexpr u16 kGraphicsItems[] = {0x7F05, 0x7F06, 0x7F07, 0x7F08};
constexpr const u16* kGraphicsNames[] = {kOffOn, kFilters, kDisplays, kResolutions};
constexpr u16 kEnhancementItems[] = {0x7F18, 0x7F19, 0x7F1A, 0x7F1B, 0x7F1C, 0x7F1D};
constexpr const u16* kEnhancementNames[] = {kOffOn, kOffOn, kOffOn, kOffOn, kOffOn, kOffOn};
constexpr u16 kAutosaveItems[] = {0x7F25};
constexpr const u16* kAutosaveNames[] = {kOffOn};
constexpr u16 kSlotItems[] = {0x7F1E, 0x7F1F, 0x7F20};
constexpr u32 kSlotValues[] = {2, 3, 4};
constexpr u16 kYesNoItems[] = {0x7F21, 0x7F22};
constexpr u32 kYesNoValues[] = {2, 3};
constexpr u32 kYes = 2;

struct MainItem {
    u16 text;
    u32 value;
};
constexpr MainItem kMainItems[] = {{0x7F01, 2}, {0x7F02, 3}, {0x7F25, 6}, {0x7F03, 4}, {0x7F04, 5}, {0, 1}};

void Fill(u32 address, u32 size) {
    for (u32 i = 0; i < size; i += 4) St32(address + i, 0);
}

void WriteParams(u32 title, u32 cursor) {
    Fill(kParams, kParamsSize);
    St32(kParams + 0x00, cursor);
    St16(kParams + 0x08, title);
    St32(kParams + 0x0C, 16);
}

void OpenedPage(u32 handle, s32 kind) {
    SettingsBlock.menu_result = static_cast<s8>(handle);
    RecompMenu.pageKind = kind;
    RecompMenu.polled = 0;
}

void OpenMain() {
    for (u32 i = 0; i < std::size(kMainItems); i++) {
        St32(kItems + 8 * i, kMainItems[i].text);
        St32(kItems + 8 * i + 4, kMainItems[i].value);
    }
    WriteParams(0x7F00, static_cast<u32>(RecompMenu.mainCursor));
    OpenedPage(RecompGuestCall(kMenuACreate, 0, kMainFlags, kParams, kItems), kPageMain);
    std::fprintf(stderr, "[rm] parent window %d\n", SettingsBlock.menu_result);
}

bool Nonzero(u32 v) { return v != 0; }
u32 SignedMod(u32 v, u32 n) {
    u32 m;
    DivS32(v, n, &m);
    return m;
}

// Polls the open page; true once its window is gone and its answer is in.
bool PagePolled() {
    const u32 handle = static_cast<u32>(SettingsBlock.menu_result);
    switch (RecompMenu.pageKind) {
    case kPageMain:
    case kPageChoice: {
        const bool main = RecompMenu.pageKind == kPageMain;
        if (!RecompMenu.polled) {
            if (RecompGuestCall(main ? kMenuAIsOpen : kMenuBIsOpen, handle, 0, 0, 0)) return false;
            RecompMenu.result =
                static_cast<s32>(RecompGuestCall(main ? kMenuASelectedItem : kMenuBSelectedItem, handle, 0, 0, 0));
            RecompMenu.polled = 1;
        }
        RecompGuestCall(main ? kMenuAClose : kMenuBClose, handle, 0, 0, 0);
        break;
    }
    default:
        if (!RecompMenu.polled) {
            if (RecompGuestCall(kMenuVIsOpen, handle, 0, 0, 0)) return false;
            RecompMenu.confirmed = (RecompGuestCall(kMenuVConfirmed, handle, 0, 0, 0) & 0xFF) != 0;
            if (RecompMenu.confirmed) RecompGuestCall(kMenuVReadValues, handle, kValuesOut, 0, 0);
            RecompMenu.polled = 1;
        }
        if (RecompGuestCall(kMenuVClosing, handle, 0, 0, 0)) return false;
        RecompGuestCall(kMenuVClose, handle, 0, 0, 0);
        break;
    }
    SettingsBlock.menu_result = -2;
    return true;
}

u32 Out(int i) { return Ld32(kValuesOut + 4 * i); }

// What the closed page's answer leads to: the next page, or kMenuClosed.
s32 NextPage() {
    Settings& s = SettingsBlock;
    const s32 result = RecompMenu.result;
    const bool confirmed = RecompMenu.confirmed != 0;
    switch (RecompMenu.state) {
    case kMenuMain:
        switch (result) {
        case 2: RecompMenu.mainCursor = 0; return kMenuGraphics;
        case 3: RecompMenu.mainCursor = 1; return kMenuEnhancements;
        case 6: RecompMenu.mainCursor = 2; return kMenuAutosave;
        case 4: RecompMenu.mainCursor = 3; return kMenuSaveSlot;
        case 5: RecompMenu.mainCursor = 4; return kMenuExit;
        default: return kMenuClosed;
        }
    case kMenuGraphics:
        std::fprintf(stderr, "[rm] graphics states in %d %d %d %d -> out %d %d %d %d\n", Ld32(kValues),
                     Ld32(kValues + 4), Ld32(kValues + 8), Ld32(kValues + 12), Out(0), Out(1), Out(2), Out(3));
        if (confirmed) {
            s.widescreen = Nonzero(Out(0));
            s.filter = SignedMod(Out(1), 6);
            s.display = SignedMod(Out(2), 3);
            s.resolution = SignedMod(Out(3), 5);
            s.dirty = 1;
        }
        return kMenuMain;
    case kMenuEnhancements:
        if (confirmed) {
            u32* flags[] = {&s.any_starter, &s.team_control, &s.gentle_hunger,
                            &s.keep_items,  &s.iq_per_level, &s.team_exp};
            for (int i = 0; i < 6; i++) *flags[i] = Nonzero(Out(i));
            s.dirty = 1;
        }
        return kMenuMain;
    case kMenuAutosave:
        if (confirmed) {
            s.autosave = Nonzero(Out(0));
            s.dirty = 1;
        }
        return kMenuMain;
    case kMenuSaveSlot:
        if ((result == 2 || result == 3 || result == 4) && static_cast<u32>(result) != s.save_slot + 1) {
            RecompMenu.pendingSlot = result - 1;
            return kMenuSwitchSlot;
        }
        return kMenuMain;
    case kMenuSwitchSlot:
        if (result != static_cast<s32>(kYes)) return kMenuMain;
        s.slot_switch = static_cast<u32>(RecompMenu.pendingSlot);
        return kMenuClosed;
    case kMenuExit:
        if (result != static_cast<s32>(kYes)) return kMenuMain;
        s.exit_request = 1;
        return kMenuClosed;
    default: return kMenuClosed;
    }
}

bool KnownTable(u32 table) {
    if (table == kOv31Table) return true;
    for (u32 t : kOv11Tables)
        if (t == table) return true;
    return false;
}

void CopyItem(u32 from, u32 to) {
    St32(to, Ld32(from));
    St32(to + 4, Ld32(from + 4));
}

} // namespace

void RecompMenuBuildList(u32 title, const u16* itemIds, const u16* const* valueNames, const u32* values, int count) {
    u32 names = kValueNames;
    for (int i = 0; i < count; i++) {
        const u32 list = names;
        const u16* name = valueNames[i];
        do St16(names, *name), names += 2;
        while (*name++);
        names = (names + 3) & ~3u;
        St32(kItems + 12 * i, itemIds[i]);
        St32(kItems + 12 * i + 4, 0);
        St32(kItems + 12 * i + 8, list);
        St32(kValues + 4 * i, values[i]);
    }
    Fill(kItems + 12 * count, 12);
    WriteParams(title, 0);
    St32(kListRect + 0x0, 0);
    St32(kListRect + 0x4, 0x202);
    St32(kListRect + 0x8, 0xFF00);
    St32(kListRect + 0xC, 0);
    OpenedPage(
        RecompGuestCall(kMenuVCreate, kListRect, kListFlags, kParams, kItems, 2, static_cast<u32>(count), kValues),
        kPageList);
}

void RecompMenuBuildChoice(u32 title, const u16* itemIds, const u32* itemValues, int count) {
    for (int i = 0; i < count; i++) {
        St32(kItems + 8 * i, itemIds[i]);
        St32(kItems + 8 * i + 4, itemValues[i]);
    }
    St32(kItems + 8 * count, 0);
    St32(kItems + 8 * count + 4, 1);
    WriteParams(title, 0);
    OpenedPage(RecompGuestCall(kMenuBCreate, 0, kChoiceFlags, kParams, kItems, 1, static_cast<u32>(count)),
               kPageChoice);
}

void RecompMenuOpen(s32 state) {
    RecompMenu.state = state;
    std::fprintf(stderr, "[rm] enter %d\n", state);
    const Settings& s = SettingsBlock;
    switch (state) {
    case kMenuMain: OpenMain(); break;
    case kMenuGraphics: {
        const u32 values[] = {s.widescreen, s.filter, s.display, s.resolution};
        RecompMenuBuildList(0x7F01, kGraphicsItems, kGraphicsNames, values, 4);
        break;
    }
    case kMenuEnhancements: {
        const u32 values[] = {s.any_starter, s.team_control, s.gentle_hunger,
                              s.keep_items,  s.iq_per_level, s.team_exp};
        RecompMenuBuildList(0x7F02, kEnhancementItems, kEnhancementNames, values, 6);
        break;
    }
    case kMenuAutosave: {
        const u32 values[] = {s.autosave};
        RecompMenuBuildList(0x7F25, kAutosaveItems, kAutosaveNames, values, 1);
        break;
    }
    case kMenuSaveSlot: RecompMenuBuildChoice(0x7F03, kSlotItems, kSlotValues, 3); break;
    case kMenuSwitchSlot: RecompMenuBuildChoice(0x7F24, kYesNoItems, kYesNoValues, 2); break;
    case kMenuExit: RecompMenuBuildChoice(0x7F23, kYesNoItems, kYesNoValues, 2); break;
    default: break;
    }
}

int RecompMenuStep() {
    if (SettingsBlock.menu_result < 0) {
        RecompMenu.result = 1;
        RecompMenu.confirmed = 0;
    } else if (!PagePolled()) {
        return 0;
    }
    std::fprintf(stderr, "[rm] state %d closed: result %d confirmed %d\n", RecompMenu.state, RecompMenu.result,
                 RecompMenu.confirmed);
    const s32 next = NextPage();
    if (next == kMenuClosed) {
        RecompMenu.state = kMenuClosed;
        return 1;
    }
    RecompMenuOpen(next);
    return 0;
}

bool RecompMenuIsOpen() { return RecompMenu.state != kMenuClosed; }

void RecompMenuClose() {
    RecompMenu.state = kMenuClosed;
    SettingsBlock.menu_result = -2;
}

// Adds "Recomp Options" (value 9) to the game's menus that should offer it,
// before their closing item, from a copy of the game's item table.
void HookMainMenu() {
    u32* const r = recomp.regs;
    const u32 table = r[3];
    if (KnownTable(table)) {
        const bool ov31 = table == kOv31Table;
        int n = 0;
        while (n < kMaxCopiedItems && (Ld32(table + 8 * n) & 0xFFFF) != 0) {
            CopyItem(table + 8 * n, kItemTableCopy + 8 * n);
            n++;
        }
        // The end marker: the table's own, also when it had more items than fit.
        int end = n;
        while (end < kTerminatorSearch && (Ld32(table + 8 * end) & 0xFFFF) != 0) end++;
        if (end < kTerminatorSearch) {
            CopyItem(table + 8 * end, kItemTableCopy + 8 * (n + 1));
        } else {
            St32(kItemTableCopy + 8 * (n + 1), 0);
            St32(kItemTableCopy + 8 * (n + 1) + 4, 0);
        }
        const u32 closing = ov31 ? 0xFFFFFFFFu : 7u;
        int position = n;
        if (n > 0 && Ld32(kItemTableCopy + 8 * (n - 1) + 4) == closing) {
            CopyItem(kItemTableCopy + 8 * (n - 1), kItemTableCopy + 8 * n);
            position = n - 1;
        }
        St32(kItemTableCopy + 8 * position, 0x7F00);
        St32(kItemTableCopy + 8 * position + 4, kOptionsItemValue);
        // The menu object keeps one byte per item; it follows its item.
        if (const u32 object = Ld32(ov31 ? kOv31MenuObject : kOv11MenuObject)) {
            St8(object + 8 + n, Ld8(object + 8 + position));
            St8(object + 8 + position, 0);
        }
        r[3] = kItemTableCopy;
        if (ov31 && r[0] != 0) {
            for (u32 i = 0; i < 16; i += 4) St32(kRectCopy + i, Ld32(r[0] + i));
            if (const u32 height = Ld8(kRectCopy + 7)) {
                St8(kRectCopy + 7, height + 2);
                if (const u32 top = Ld8(kRectCopy + 5); top >= 2) St8(kRectCopy + 5, top - 1);
            }
            r[0] = kRectCopy;
        }
    }
    RecompCallWrapped(MenuAOpenTextIds, MenuAOpenTextIds_routine.address);
}

void HookMenuHandlerOv11() {
    u32* const r = recomp.regs;
    const u32 lr = r[LR];
    const u32 object = Ld32(kOv11MenuObject);
    if (!RecompMenuIsOpen()) {
        if (!(object != 0 && Ld32(object + 4) == 4 && Ld32(kOv11Chosen) == kOptionsItemValue)) {
            r[LR] = lr;
            return RecompCallWrapped(TaskSceneMenuStep, TaskSceneMenuStep_routine.address);
        }
        RecompMenu.mainCursor = 0;
        RecompMenuOpen(kMenuMain);
        r[0] = 1;
        ReturnTo(lr);
        return;
    }
    if (RecompMenuStep() == 1) {
        // Hand the game an ordinary choice in place of the options item.
        St32(kOv11Chosen, 1);
        r[LR] = lr;
        return RecompCallWrapped(TaskSceneMenuStep, TaskSceneMenuStep_routine.address);
    }
    r[0] = 1;
    ReturnTo(lr);
}

void HookMenuHandlerOv31() {
    u32* const r = recomp.regs;
    const u32 lr = r[LR];
    const u32 object = Ld32(kOv31MenuObject);
    if (!RecompMenuIsOpen()) {
        bool options = object != 0 && Ld32(object + 4) == 3;
        if (options) {
            // The query clobbers R0-R3, which the handler may still need.
            const u32 args[4] = {r[0], r[1], r[2], r[3]};
            options = RecompGuestCall(kMenuASelectedItem, Ld8(object), 0, 0, 0) == kOptionsItemValue;
            for (int i = 0; i < 4; i++) r[i] = args[i];
        }
        if (!options) {
            r[LR] = lr;
            return RecompCallWrapped(Ov31MenuUpdate, Ov31MenuUpdate_routine.address);
        }
        RecompMenu.mainCursor = 0;
        RecompMenuOpen(kMenuMain);
        r[0] = 1;
        ReturnTo(lr);
        return;
    }
    if (RecompMenuStep() == 1) {
        St32(kOv31Result, 0xFFFFFFFFu);
        if (object != 0) St32(object + 4, Ld32(object + 4) + 1);
        r[0] = 4;
    } else {
        r[0] = 1;
    }
    ReturnTo(lr);
}

FEN_REGISTER(HookMainMenu, 0x0202A5CC, kMainProgram, 0, 0, 0);
FEN_REGISTER(HookMenuHandlerOv11, 0x02300F50, 11, 0, 0, 0);
FEN_REGISTER(HookMenuHandlerOv31, 0x02382B54, 31, 0, 0, 0);
