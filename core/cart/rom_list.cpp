// The built-in ROM list: game code, ROM size and save-memory type by game,
// sorted by game code. It carries the supported game's row; any other game
// falls back to the parser's defaults.
#include "core/cart/nds_cart.h"

namespace Tessarin::NDSCart {

namespace {

constexpr u32 GameCode(const char (&code)[5]) {
    return u32(u8(code[0])) | u32(u8(code[1])) << 8 | u32(u8(code[2])) << 16 | u32(u8(code[3])) << 24;
}

constexpr RomListEntry kRomList[] = {
    {GameCode("QF7E"), 0x8000000, 4},
};

} // namespace

bool FindRomListEntry(u32 gameCode, RomListEntry* entry) {
    size_t low = 0, high = std::size(kRomList);
    while (low < high) {
        size_t mid = low + (high - low) / 2;
        if (kRomList[mid].gameCode == gameCode) {
            *entry = kRomList[mid];
            return true;
        }
        if (kRomList[mid].gameCode < gameCode)
            low = mid + 1;
        else
            high = mid;
    }
    return false;
}

} // namespace Tessarin::NDSCart
