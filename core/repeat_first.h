// Filling a table with copies of its first row.
#pragma once

#include <cstddef>
#include <cstring>

#include "core/types.h"

namespace Tessarin {

// Fills elements 1 .. count-1 of an array of `size`-byte elements with copies
// of element 0, in doubling copies: a table of a million rows in twenty. Not
// inlined: GCC would take a row passed in for the whole destination and warn.
[[gnu::noinline]] inline void RepeatFirst(void* array, std::size_t size, std::size_t count) {
    u8* const d = static_cast<u8*>(array);
    const std::size_t total = size * count;
    for (std::size_t done = size; done < total;) {
        const std::size_t n = done < total - done ? done : total - done;
        std::memcpy(d + done, d, n);
        done += n;
    }
}

} // namespace Tessarin
