// What every generated declarations header needs: FEN_ROUTINE from the
// runtime's authoring kit.
#pragma once

#if __has_include("runtime/kit.h")
#include "runtime/kit.h"
#endif

#ifndef FEN_ROUTINE
// Until the kit is on this branch: the same declaration form, so that the
// table and its headers can be built and checked on their own.
#include <cstdint>
namespace fen {
struct Routine {
    std::uint32_t address; // ARM address, bit 0 set for Thumb
    std::uint8_t overlay;  // 0xFF for the main program and ITCM
};
} // namespace fen
#define FEN_ROUTINE(name, address, overlay, thumb) \
    [[gnu::weak]] void name();                     \
    inline constexpr fen::Routine name##_routine { (address) | ((thumb) ? 1u : 0u), (overlay) }
#endif
