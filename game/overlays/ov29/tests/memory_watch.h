// A call's whole effect on main RAM: a snapshot before, and one assertion
// after that names every byte the call changed (address, width, value) and
// fails on any other byte that moved, the fixture's guest stack aside. The
// same rows and calls as the game fixture's memory watch, so that a test
// moves to that one by its name alone.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/tests/fixture/memory_effect.h"
#include "runtime/tests/test_console.h"

namespace ov29watch {

using fen::u32;
using fen::u8;

// Guest bytes from `address` on, as a call left them.
struct ChangedBytes {
    u32 address;
    std::vector<u8> bytes;
};
inline ChangedBytes At8(u32 address, u32 v) { return {address, {static_cast<u8>(v)}}; }
inline ChangedBytes At16(u32 address, u32 v) { return {address, {static_cast<u8>(v), static_cast<u8>(v >> 8)}}; }
inline ChangedBytes At32(u32 address, u32 v) {
    return {address,
            {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)}};
}
inline ChangedBytes ZerosAt(u32 address, u32 n) { return {address, std::vector<u8>(n, 0)}; }

// A byte that is never 0 and differs from both neighbours: planted where a
// routine stores, so that a dropped store of 0, a store of the wrong width
// or a field read from its neighbour shows.
inline u8 PoisonByte(u32 address) {
    const u8 v = static_cast<u8>(0x80 | (address & 1) << 6 | ((address * 0x9Du) >> 4 & 0x3F));
    return v;
}
inline void Poison(fentest::TestConsole& nds, u32 address, u32 n) {
    for (u32 i = 0; i < n; i++) nds.ARM9Write8(address + i, PoisonByte(address + i));
}

class MemoryWatch {
public:
    // The fixture's calls start at 0x023F0000; their frames and the doubles'
    // guest calls stay within this much below it.
    static constexpr u32 kStackTop = 0x023F0000, kStackSpan = 0x8000;

    explicit MemoryWatch(fentest::TestConsole& nds) : nds_(nds), ram_(nds.mainRam, nds.mainRam + kRam) {}
    MemoryWatch(const MemoryWatch&) = delete;
    MemoryWatch& operator=(const MemoryWatch&) = delete;

    // Exactly these bytes hold these values, and every other byte of main
    // RAM off the stack is as it was (a listed byte may keep its value).
    void ExpectChanges(const std::vector<ChangedBytes>& expected) {
        std::map<u32, u8> want;
        for (const ChangedBytes& c : expected)
            for (size_t i = 0; i < c.bytes.size(); i++)
                want[0x02000000 | ((c.address + static_cast<u32>(i)) & (kRam - 1))] = c.bytes[i];
        std::string text;
        for (const auto& [address, value] : want) {
            const u8 now = nds_.ARM9Read8(address);
            if (now != value)
                text += fentest::HexWord(address) + ": " + fentest::HexByte(now) + ", expected " +
                        fentest::HexByte(value) + "\n";
        }
        for (u32 i = 0; i < kRam;) {
            if (i + 64 <= kRam && std::memcmp(nds_.mainRam + i, &ram_[i], 64) == 0) {
                i += 64;
                continue;
            }
            const u32 address = 0x02000000 + i;
            if (nds_.mainRam[i] != ram_[i] && !want.count(address) &&
                !(address >= kStackTop - kStackSpan && address < kStackTop))
                text += fentest::HexWord(address) + ": changed to " + fentest::HexByte(nds_.mainRam[i]) + " (was " +
                        fentest::HexByte(ram_[i]) + "), not expected to change\n";
            i++;
        }
        if (!text.empty()) ADD_FAILURE() << "the call's effect on memory differs:\n" << text;
    }
    // Nothing off the stack changed.
    void ExpectUnchanged() { ExpectChanges({}); }

    // The value a byte had when the watch began.
    u8 Before(u32 address) const { return ram_[address & (kRam - 1)]; }

private:
    static constexpr u32 kRam = 0x400000;
    fentest::TestConsole& nds_;
    std::vector<u8> ram_;
};

} // namespace ov29watch
