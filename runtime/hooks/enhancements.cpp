// The six gameplay enhancements are patches to the game's ARM code in guest
// memory, applied whenever an overlay loads. Translated code cannot follow byte
// patches, so the translated routines they touch carry enhancement masks and
// guards and run in the interpreter while their option is on.
#include <cstddef>

#include "core/arm/arm.h"
#include "runtime/hooks/hooks.h"
#include "runtime/registry.h"
#include "runtime/settings_block.h"

using namespace fen;

FEN_ROUTINE(OverlayGroupLoad, 0x020040AC, kMainProgram, 0);

// Assembled from runtime/hooks/patches/*.s.
extern const unsigned char kPatch_keep_items_itcm[];
extern const std::size_t kPatch_keep_items_itcm_size;
extern const unsigned char kPatch_iq_per_level_itcm[];
extern const std::size_t kPatch_iq_per_level_itcm_size;
extern const unsigned char kPatch_any_starter_jumps[];
extern const std::size_t kPatch_any_starter_jumps_size;

u64 RecompICacheInvalidations = 0;

namespace {

enum Option : s32 { kAnyStarter, kTeamControl, kGentleHunger, kKeepItems, kIqPerLevel, kTeamExp };

// Code words a patch overwrites or writes; the new routines' homes in the ITCM
// area start out zero.
constexpr u8 kZeros[1372] = {};

// any_starter
constexpr u8 kStarterState1[] = {41}, kStarterState1P[] = {48};
constexpr u8 kStarterCall[] = {0x40, 0x00, 0x00}, kStarterCallP[] = {0x24, 0xCC, 0xF1};
constexpr u8 kStarterState4[] = {26}, kStarterState4P[] = {42};
// team_control
constexpr u8 kTc7[] = {0x7C, 0x03, 0x00}, kTc7P[] = {0x37, 0x45, 0xF4};
constexpr u8 kTc8[] = {0x00, 0x50, 0xA0, 0xE3}, kTc8P[] = {0x4C, 0x45, 0xF4, 0xEB};
constexpr u8 kTc9[] = {0xF1, 0x00, 0x90, 0xE1}, kTc9P[] = {0xAB, 0x43, 0xF4, 0xEB};
constexpr u8 kTc10[] = {0x0B, 0x48, 0x00}, kTc10P[] = {0x13, 0x43, 0xF4};
constexpr u8 kTc11[] = {0x01, 0x09, 0x80, 0x13};
constexpr u8 kTc12[] = {0xB0, 0x18, 0xC0, 0x11};
constexpr u8 kTc13[] = {0x0C, 0x51, 0x00, 0xEB};
constexpr u8 kNop[] = {0x00, 0x00, 0xA0, 0xE1};
constexpr u8 kTc14[] = {0xB2, 0x00, 0xD0, 0xE1}, kTc14P[] = {0x4A, 0x2C, 0xF4, 0xEB};
constexpr u8 kTc15[] = {0x07, 0x00, 0xD9, 0xE5}, kTc15P[] = {0x0B, 0x22, 0xF4, 0xEB};
constexpr u8 kTc16[] = {0x07, 0x00, 0xD5, 0xE5}, kTc16P[] = {0xC7, 0x21, 0xF4, 0xEB};
constexpr u8 kTc17[] = {0x3C}, kTc17P[] = {0x0C};
constexpr u8 kTc18[] = {0x50, 0xE3, 0x01, 0x00, 0xA0, 0x03, 0x10, 0x80, 0xBD, 0x08};
constexpr u8 kTc18P[] = {0xA0, 0xE1, 0x01, 0x00, 0xA0, 0xE3, 0x10, 0x80, 0xBD, 0xE8};
constexpr u8 kTc19[] = {0xFE, 0x17, 0xD0, 0xE1}, kTc19P[] = {0x3B, 0x00, 0x00, 0xEA};
constexpr u8 kTc20[] = {0x07, 0x00, 0xD5, 0xE5}, kTc20P[] = {0x3E, 0x8A, 0xF3, 0xEB};
constexpr u8 kTc21[] = {0xB4, 0x8F, 0xFD}, kTc21P[] = {0x0E, 0xD7, 0xF1};
constexpr u8 kTc22[] = {0x08, 0x00, 0x91, 0xE5}, kTc22P[] = {0x40, 0xD2, 0xF1, 0xEB};
// gentle_hunger
constexpr u8 kHunger[] = {0x9A, 0x19}, kHungerP[] = {0xCD, 0x0C};
// keep_items
constexpr u8 kKeepBranch[] = {0xAA}, kKeepBranchP[] = {0xEA};
constexpr u8 kKeepCall[] = {0xA0, 0x0F, 0x80, 0xE0, 0xC0}, kKeepCallP[] = {0x2C, 0xEA, 0xF4, 0xEB, 0x00};
// iq_per_level
constexpr u8 kIqCall[] = {0x01, 0x50, 0x85, 0xE2}, kIqCallP[] = {0xB8, 0xE8, 0xF3, 0xEB};
// team_exp
constexpr u8 kExp29[] = {0x00, 0x00, 0x41, 0xE0}, kExp29P[] = {0x10, 0xF6, 0x00, 0xEA};
constexpr u8 kExp31[] = {0x74}, kExp31P[] = {0x69};
constexpr u8 kExp34[] = {0x0A, 0x50, 0xC7, 0xE5}, kExp34P[] = {0x40, 0x53, 0xF6, 0xEA};
constexpr u8 kExp35[] = {0x01, 0x60, 0xA0, 0xE3}, kExp35P[] = {0x33, 0x35, 0xF6, 0xEA};

constexpr s32 kMain = kPatchMainProgram, kItcm = kPatchFreeItcm;

} // namespace

// Rows with a null image are not in this build: the new routines of any_starter
// (ITCM at 0x01FFD600 and the cached-index routine), team_control (ITCM at
// 0x01FFD008) and team_exp (0x02097CA0 and the two reworked overlay blocks),
// and the game's own bytes that some of them replace. A row without both
// images is never written, and neither is any other row of its option, since
// those branch into the missing code.
const EnhancementPatch kEnhancementPatches[kEnhancementPatchCount] = {
    {kAnyStarter, kItcm, 0x01FFD600, 1372, kZeros, nullptr},
    {kAnyStarter, 13, 0x0238A5A0, 1, kStarterState1, kStarterState1P},
    {kAnyStarter, 13, 0x0238A5AC, 3, kStarterCall, kStarterCallP},
    {kAnyStarter, 13, 0x0238A6B4, 44, nullptr, kPatch_any_starter_jumps},
    {kAnyStarter, 13, 0x0238ADC8, 1, kStarterState4, kStarterState4P},
    {kAnyStarter, 13, 0x0238BDA8, 72, nullptr, nullptr},
    {kTeamControl, kItcm, 0x01FFD008, 1004, kZeros, nullptr},
    {kTeamControl, 29, 0x022EBD50, 3, kTc7, kTc7P},
    {kTeamControl, 29, 0x022EBD78, 4, kTc8, kTc8P},
    {kTeamControl, 29, 0x022EC350, 4, kTc9, kTc9P},
    {kTeamControl, 29, 0x022EC488, 3, kTc10, kTc10P},
    {kTeamControl, 29, 0x022EC4C0, 4, kTc11, kNop},
    {kTeamControl, 29, 0x022EC5F0, 4, kTc12, kNop},
    {kTeamControl, 29, 0x022F1178, 4, kTc13, kNop},
    {kTeamControl, 29, 0x022F1EE0, 4, kTc14, kTc14P},
    {kTeamControl, 29, 0x022F488C, 4, kTc15, kTc15P},
    {kTeamControl, 29, 0x022F499C, 4, kTc16, kTc16P},
    {kTeamControl, 29, 0x022F9920, 1, kTc17, kTc17P},
    {kTeamControl, 29, 0x023023AE, 10, kTc18, kTc18P},
    {kTeamControl, 29, 0x0230506C, 4, kTc19, kTc19P},
    {kTeamControl, 29, 0x0231AACC, 4, kTc20, kTc20P},
    {kTeamControl, 31, 0x02387530, 3, kTc21, kTc21P},
    {kTeamControl, 31, 0x023888A4, 4, kTc22, kTc22P},
    {kGentleHunger, 29, 0x02310A70, 2, kHunger, kHungerP},
    {kKeepItems, kItcm, 0x01FFD500, 20, kZeros, kPatch_keep_items_itcm},
    {kKeepItems, 10, 0x022C2C0F, 1, kKeepBranch, kKeepBranchP},
    {kKeepItems, 10, 0x022C2C48, 5, kKeepCall, kKeepCallP},
    // The routine begins with a zero byte, which the free area already holds.
    {kIqPerLevel, kItcm, 0x01FFD541, 35, kZeros, kPatch_iq_per_level_itcm + 1},
    {kIqPerLevel, 29, 0x02303258, 4, kIqCall, kIqCallP},
    {kTeamExp, kMain, 0x0205A588, 4, kExp29, kExp29P},
    {kTeamExp, kMain, 0x02097CA0, 320, nullptr, nullptr},
    {kTeamExp, 19, 0x0238B760, 1, kExp31, kExp31P},
    {kTeamExp, 19, 0x0238B904, 88, nullptr, nullptr},
    {kTeamExp, 29, 0x023027F8, 168, nullptr, nullptr},
    {kTeamExp, 29, 0x023030B8, 4, kExp34, kExp34P},
    {kTeamExp, 29, 0x0230A7CC, 4, kExp35, kExp35P},
};

namespace {

bool OptionComplete(s32 option) {
    for (const EnhancementPatch& row : kEnhancementPatches)
        if (row.option == option && (!row.unpatched || !row.patched)) return false;
    return true;
}

u32 OptionSetting(s32 option) {
    const u32* flags = &SettingsBlock.any_starter;
    return option >= 0 && option < 6 ? flags[option] : 0;
}

enum class Held { Foreign, Unpatched, Patched };

Held Holding(const EnhancementPatch& row, u32 n) {
    bool patched = true, unpatched = true;
    for (u32 i = 0; i < n && (patched || unpatched); i++) {
        const u8 b = static_cast<u8>(RecompRead8(row.address + i));
        patched = patched && b == row.patched[i];
        unpatched = unpatched && b == row.unpatched[i];
    }
    return patched ? Held::Patched : unpatched ? Held::Unpatched : Held::Foreign;
}

bool patchedOnce = false;

} // namespace

int ApplyEnhancementPatches() {
    bool complete[6];
    for (s32 o = 0; o < 6; o++) complete[o] = OptionComplete(o);
    int written = 0;
    for (const EnhancementPatch& row : kEnhancementPatches) {
        if (row.option < 0 || row.option >= 6 || !complete[row.option]) continue;
        if (row.overlay >= 0 && !RecompOverlayLoaded(static_cast<u32>(row.overlay))) continue;
        const bool on = OptionSetting(row.option) != 0;
        const u32 n = row.length ? row.length : 1;
        const Held held = Holding(row, n);
        if (held == Held::Foreign || held == (on ? Held::Patched : Held::Unpatched)) continue;
        const u8* image = on ? row.patched : row.unpatched;
        for (u32 i = 0; i < n; i++) RecompWrite8(row.address + i, image[i]);
        written++;
    }
    if (written) RecompInvalidateICache();
    return written;
}

void ApplyEnhancementPatchesOnce() {
    if (patchedOnce || !RecompIsBound()) return;
    patchedOnce = true;
    ApplyEnhancementPatches();
}

namespace {
// The cache tags live in the interpreter's CPU model once it has them.
template <typename Cpu>
void InvalidateTags(Cpu* cpu) {
    if constexpr (requires { cpu->InvalidateICache(); })
        if (cpu) cpu->InvalidateICache();
}
} // namespace

void RecompInvalidateICache() {
    RecompICacheInvalidations++;
    InvalidateTags(recomp.arm9);
}

// Every overlay the game loads is brought to the current settings before it runs.
void HookOverlayLoad() {
    u32* const r = recomp.regs;
    const u32 lr = r[LR];
    // The loaded overlay's code arrives through watched pages too; forgetting
    // here covers whatever way the loader brings it in.
    RecompForgetLoadedOverlays();
    RecompCallWrapped(OverlayGroupLoad, OverlayGroupLoad_routine.address);
    RecompForgetLoadedOverlays();
    const u32 result = r[0];
    ApplyEnhancementPatches();
    r[0] = result;
    ReturnTo(lr);
}

FEN_REGISTER(HookOverlayLoad, 0x020040AC, kMainProgram, 0, 0, 0);
