// A record's bytes as they must read after a routine's stores: the bytes
// before the call with each store (offset, width, little-endian value) laid
// over them. A test compares the whole record against it, so that a store of
// the wrong width, at a neighbour's offset or one too many shows.
#pragma once

#include <initializer_list>
#include <vector>

#include "runtime/kit.h"

namespace ov29test {

struct ByteStore {
    fen::u32 offset, width, value;
};

inline std::vector<fen::u8> WithStores(std::vector<fen::u8> bytes, std::initializer_list<ByteStore> stores) {
    for (const ByteStore& s : stores)
        for (fen::u32 i = 0; i < s.width; i++)
            if (s.offset + i < bytes.size()) bytes[s.offset + i] = static_cast<fen::u8>(s.value >> (8 * i));
    return bytes;
}

} // namespace ov29test
