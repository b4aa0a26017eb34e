// The ARM9's fast data pages: where translated code may reach guest memory
// with a plain host load or store instead of the CPU's data operations. Kept
// apart from arm.h so that the authoring kit can include it cheaply.
#pragma once

#include <cstdint>

#include "core/types.h"

namespace Tessarin {

// The fast pages cover the first 64 MiB: the ITCM and its mirrors, main RAM,
// shared WRAM and (where the game puts it) the DTCM.
constexpr u32 kFastDataEnd = 0x04000000;
constexpr u32 kFastDataPages = kFastDataEnd >> 12;

// Per 4 KiB page: the host address of the page's bytes minus the page's guest
// address, so that `entry + address` is the host byte of a guest address; 0
// where an access must take the data operations (refused by the protection
// unit, I/O, video memory, unmapped, a page only partly in the ITCM, a
// watched page). One more entry, always 0, stands for every address past
// kFastDataEnd, so that a lookup clamps its index instead of branching.
struct Arm9FastPages {
    std::uintptr_t read[kFastDataPages + 1];
    std::uintptr_t write[kFastDataPages + 1];
};

// All 0: every access takes the data operations.
extern Arm9FastPages noFastPages;

} // namespace Tessarin
