// The effect system's tests with every call's stores into the system block's
// and the records' scalar fields checked for the field's width: kinds, rows,
// flags and counters hold small values, whose bytes a store of the next width
// would leave the same.
#pragma once

#include <initializer_list>
#include <utility>
#include <vector>

#include "game/tests/fixture/display_effects.h"

namespace fxtest {

class FxFieldsTest : public FxTest {
protected:
    // Shadows the fixture's call: where no watch of the test's own runs, the
    // call runs under one and its field stores are checked.
    fentest::GuestCallResult Call(const fen::Routine& routine, std::initializer_list<u32> args,
                                  std::initializer_list<u32> stackArgs = {}) {
        if (nds->StoreLog()) return FxTest::Call(routine, args, stackArgs);
        fentest::MemoryWatch watch = WatchMemory();
        const fentest::GuestCallResult out = FxTest::Call(routine, args, stackArgs);
        ExpectFieldWidths(watch);
        return out;
    }

    static void ExpectFieldWidths(fentest::MemoryWatch& watch) {
        // The creation record's copy (+20..+63) is copied by words and moved
        // by halfwords; the display object and file animation are their own
        // modules' records. Left out.
        static const std::pair<u32, u32> kRecordFields[] = {
            {0, 4},  {4, 4},  {8, 4},  {12, 4}, {16, 4}, {64, 4},  {68, 4},  {72, 4},  {76, 4},  {80, 4},
            {84, 4}, {88, 4}, {92, 4}, {96, 1}, {97, 1}, {100, 2}, {228, 2}, {310, 2}, {312, 2}, {314, 1}};
        static const std::pair<u32, u32> kSystemFields[] = {{0x2780, 4}, {0x2784, 4}, {0x2788, 2}, {0x278C, 4},
                                                            {0x2790, 2}, {0x2794, 4}, {0x2798, 4}, {0x279C, 2},
                                                            {0x279E, 1}, {0x279F, 1}, {0x27A0, 1}};
        // A byte-wise clear (four or more byte stores in a row, rising) is the
        // clear loop's, not a field's.
        const std::vector<fentest::BusStore> all = watch.Stores();
        std::vector<bool> clear(all.size());
        for (size_t i = 0; i + 3 < all.size(); i++) {
            bool run = true;
            for (size_t k = 1; k < 4 && run; k++)
                run = all[i + k].width == 1 && all[i].width == 1 && all[i + k].address == all[i].address + k;
            if (run)
                for (size_t k = 0; k < 4; k++) clear[i + k] = true;
        }
        auto check = [](const fentest::BusStore& s, u32 at, u32 width) {
            if (s.address < at + width && s.address + s.width > at) {
                EXPECT_TRUE(s.address == at && s.width == width)
                    << "a field of " << width << " bytes at 0x" << std::hex << at << " stored at 0x" << s.address
                    << " as " << s.width << " bytes: 0x" << s.value;
            }
        };
        for (size_t i = 0; i < all.size(); i++) {
            const fentest::BusStore& s = all[i];
            if (clear[i] || s.address < kSystem || s.address >= kSystem + 0x27A1) continue;
            if (s.address < kSystem + 0x2780) {
                const u32 record = RecAt((s.address - kSystem) / 316);
                for (auto [at, width] : kRecordFields) check(s, record + at, width);
            } else {
                for (auto [at, width] : kSystemFields) check(s, kSystem + at, width);
            }
        }
    }
};

} // namespace fxtest
