// Fixed-width integer names used across the emulator core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Tessarin {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using u64 = std::uint64_t;
using s8 = std::int8_t;
using s16 = std::int16_t;
using s32 = std::int32_t;
using s64 = std::int64_t;

// Little-endian loads and stores of guest-format data (ROM headers, disk
// sectors, packed records) at any alignment; the host is little-endian too.
template <typename T>
inline T LoadLE(const u8* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
inline void StoreLE(u8* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

} // namespace Tessarin
