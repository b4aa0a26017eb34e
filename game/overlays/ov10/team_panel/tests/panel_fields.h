// The team panel's tests with every call's stores into the panel record's
// scalar fields checked for the field's width: window ids, flags and the
// count hold small values, whose bytes a store of the next width would leave
// the same.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "game/tests/fixture/game_test.h"

namespace teampanel {
using fen::u32;

// The record at `panel`; its two entry sets are copied by words and left out,
// as are the display objects and the text parameter block (their modules').
inline void ExpectPanelFieldWidths(fentest::MemoryWatch& watch, u32 panel) {
    std::vector<std::pair<u32, u32>> fields{
        {0x000, 4},        {0x004, 2},        {0x284, 1},        {0x285, 1},        {0x286, 1},        {0x2D4, 4},
        {0x2D8 + 0x14, 4}, {0x2D8 + 0x18, 4}, {0x2D8 + 0x1C, 4}, {0x2D8 + 0x20, 1}, {0x2D8 + 0x21, 1}, {0x5F0, 1},
        {0x5F2, 1},        {0x5F3, 1},        {0x5F4, 1},        {0x60C, 1}};
    for (u32 i = 0; i < 4; i++)
        for (u32 base : {0x084u, 0x278u, 0x27Cu, 0x280u}) fields.push_back({base + i, 1});
    // A byte-wise clear (four or more byte stores in a row, rising) is the
    // clear loop's, not a field's.
    const std::vector<fentest::BusStore> all = watch.Stores();
    std::vector<bool> clear(all.size());
    for (size_t i = 0; i + 3 < all.size(); i++) {
        bool run = all[i].width == 1;
        for (size_t k = 1; k < 4 && run; k++) run = all[i + k].width == 1 && all[i + k].address == all[i].address + k;
        if (run)
            for (size_t k = 0; k < 4; k++) clear[i + k] = true;
    }
    for (size_t i = 0; i < all.size(); i++) {
        if (clear[i]) continue;
        const fentest::BusStore& s = all[i];
        for (auto [at, width] : fields)
            if (s.address < panel + at + width && s.address + s.width > panel + at) {
                EXPECT_TRUE(s.address == panel + at && s.width == width)
                    << "panel +0x" << std::hex << at << " (" << width << " bytes) stored at +0x" << s.address - panel
                    << " as " << s.width << " bytes: 0x" << s.value;
            }
    }
}

// A test base whose calls, where no watch of the test's own runs, check the
// panel record's field stores.
template <u32 kPanelAt>
class PanelFieldsTest : public fentest::GameTest {
protected:
    fentest::GuestCallResult Call(const fen::Routine& routine, std::initializer_list<u32> args,
                                  std::initializer_list<u32> stackArgs = {}) {
        if (nds->StoreLog()) return GameTest::Call(routine, args, stackArgs);
        fentest::MemoryWatch watch = WatchMemory();
        const fentest::GuestCallResult out = GameTest::Call(routine, args, stackArgs);
        ExpectPanelFieldWidths(watch, kPanelAt);
        return out;
    }
};

} // namespace teampanel
