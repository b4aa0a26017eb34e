// Overlay 0's tests: the width of the store that leaves each field its value.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "game/tests/fixture/memory_effect.h"

namespace ov00test {

// Each field (address, width) is last written by one store of its own width
// that starts at it. A fill before it may be wider; a byte or word stored at
// the wrong width over a cleared neighbour leaves the bytes as they should be,
// and shows only here.
inline void ExpectLastStoresFit(fentest::MemoryWatch& watch,
                                const std::vector<std::pair<std::uint32_t, std::uint32_t>>& fields) {
    const std::vector<fentest::BusStore> stores = watch.Stores();
    for (auto [at, width] : fields) {
        const fentest::BusStore* last = nullptr;
        for (const fentest::BusStore& s : stores) {
            if (s.address <= at && at < s.address + s.width) last = &s;
        }
        if (last == nullptr) {
            ADD_FAILURE() << "no store reached the field at 0x" << std::hex << at;
        } else if (last->address != at || last->width != width) {
            ADD_FAILURE() << "the field at 0x" << std::hex << at << " (" << std::dec << width
                          << " bytes) was last written by a store of " << last->width << " bytes at 0x" << std::hex
                          << last->address;
        }
    }
}

} // namespace ov00test
