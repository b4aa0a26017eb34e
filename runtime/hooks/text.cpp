// Texts served in place of the game's text file: the options menu's own texts
// (ids 0x7F00 up, which the game's file does not have) and three game texts that
// read differently while an enhancement changes what they describe.
#include "runtime/hooks/hooks.h"
#include <iterator>

#include "runtime/settings_block.h"

using namespace fen;

FEN_ROUTINE(TextLoadById, 0x02025788, kMainProgram, 0);

namespace {

constexpr u32 kFirstMenuText = 0x7F00;
constexpr const char* kMenuTexts[] = {
    "Recomp Options",
    "Graphics",
    "Enhancements",
    "Save Slot",
    "Exit to Windows",
    "Widescreen",
    "Filter",
    "Display",
    "Resolution",
    "Off",
    "On",
    "Edge4x",
    "Scanlines",
    "Smooth",
    "Glow",
    "DS Screen",
    "Windowed",
    "Borderless",
    "Fullscreen",
    "1280x720",
    "1600x900",
    "1920x1080",
    "2560x1440",
    "3840x2160",
    "Pick Any Starter",
    "Full Team Control",
    "Gentler Hunger",
    "Keep Items on Defeat",
    "IQ Grows with Level",
    "Team EXP Share",
    "Slot 1",
    "Slot 2",
    "Slot 3",
    "Yes",
    "No",
    "Exit to Windows?",
    "Switch slot? (restarts)",
    "Autosave",
};
static_assert(std::size(kMenuTexts) == 0x26);

constexpr u32 kTextControlAutomatic = 296, kTextControlManual = 297, kTextStarterQuestion = 2613;

} // namespace

const char* RecompMenuText(u32 id) {
    if (id == kTextControlAutomatic && SettingsBlock.team_control)
        return "[CS:S]Control mode set to[CR] [CS:C]automatic[CR][CS:S].[CR]";
    if (id == kTextControlManual && SettingsBlock.team_control)
        return "[CS:S]Control mode set to[CR] [CS:E]manual[CR][CS:S].[CR]";
    if (id == kTextStarterQuestion && SettingsBlock.any_starter) return "Then, who would you like to be?";
    if (id >= kFirstMenuText && id - kFirstMenuText < std::size(kMenuTexts)) return kMenuTexts[id - kFirstMenuText];
    return nullptr;
}

void HookTextById() {
    u32* const r = recomp.regs;
    const char* text = RecompMenuText(r[1] & 0xFFFF);
    if (!text) return RecompCallWrapped(TextLoadById, TextLoadById_routine.address);
    u32 at = r[0];
    do St8(at++, static_cast<u8>(*text));
    while (*text++);
    ReturnToLr();
}

FEN_REGISTER(HookTextById, 0x02025788, kMainProgram, 0, 0, 0);
