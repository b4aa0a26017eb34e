// A halfword (and a word) read byte by byte, from guest memory or from a copy of a record.
// The fixture's own halfword read rounds an odd address down, and so would let
// a pointer handed on a byte off pass for its even neighbour.
#pragma once

#include <vector>

#include "runtime/kit.h"
#include "runtime/recomp.h"

namespace ov29test {

inline fen::u32 HalfAt(fen::u32 at) { return RecompRead8(at) | RecompRead8(at + 1) << 8; }
inline fen::u32 HalfAt(const std::vector<fen::u8>& bytes, fen::u32 at) {
    return static_cast<fen::u32>(bytes.at(at) | bytes.at(at + 1) << 8);
}
// A little-endian word out of a copy of a record.
inline fen::u32 WordAt(const std::vector<fen::u8>& bytes, fen::u32 at) {
    return HalfAt(bytes, at) | HalfAt(bytes, at + 2) << 16;
}

} // namespace ov29test
