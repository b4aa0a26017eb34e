// Whole-effect checks for overlay 11's tests: every call through the fixture
// enters with r4-r11 holding marks and must leave them, and SP, as the ARM
// calling convention wants; a memory diff asserts the exact bytes a call
// changed in main RAM and the ITCM area and that nothing else moved (the
// guest stack the call used aside).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "game/tests/fixture/game_test.h"

namespace ov11test {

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

// A call a recording double should see: its address and its arguments, r0 on
// and then the stack words, as many as the callee's contract gives.
using CallRow = fentest::CallRow;
using ArgList = fentest::ArgList;

// The fixture's comparisons of the doubles' calls, by their overlay-11 names.
using fentest::ExpectCallList;
using fentest::ExpectCallsTo;
inline void ExpectCallsTo(const fen::Routine& routine, const std::vector<ArgList>& rows) {
    fentest::ExpectCallsTo(routine.address & ~1u, rows);
}

// What a test plants where it means "anything but the answer": a byte that
// depends on its address, never 0, so that a dropped store of 0, a store of
// the wrong width or a field read from its neighbour shows.
inline u8 PoisonByte(u32 address) {
    const u8 v = static_cast<u8>((address * 0x9Du) >> 3 ^ address >> 11 ^ 0xA5);
    return v != 0 ? v : 0x5A;
}
inline u32 PoisonWord(u32 address) {
    return PoisonByte(address) | PoisonByte(address + 1) << 8 | PoisonByte(address + 2) << 16 |
           static_cast<u32>(PoisonByte(address + 3)) << 24;
}

// A snapshot of main RAM and the ITCM area when made; the assertions compare
// memory as it is now with it.
class MemoryDiff {
public:
    // The stack a call made at `stackTop` may use as scratch.
    static constexpr u32 kStackSpan = 0x8000;

    MemoryDiff(fentest::TestConsole& nds, u32 stackTop)
        : nds_(&nds), stackLow_(stackTop - kStackSpan), stackHigh_(stackTop), ram_(nds.mainRam, nds.mainRam + kRam),
          itcm_(nds.itcm) {}

    // Exactly these bytes hold these values, and every other byte off the
    // stack is as it was (a listed byte may keep its value).
    void ExpectChanges(std::initializer_list<ChangedBytes> expected) {
        ExpectChanges(std::vector<ChangedBytes>(expected));
    }
    void ExpectChanges(const std::vector<ChangedBytes>& expected) {
        std::map<u32, u8> want;
        for (const ChangedBytes& c : expected)
            for (size_t i = 0; i < c.bytes.size(); i++) want[c.address + static_cast<u32>(i)] = c.bytes[i];
        std::string text;
        for (const auto& [address, value] : want) {
            const u8 now = nds_->ARM9Read8(address);
            if (now != value) text += Hex(address) + ": " + Hex8(now) + ", expected " + Hex8(value) + "\n";
        }
        auto scan = [&](u32 base, const u8* host, const std::vector<u8>& before) {
            for (u32 i = 0; i < before.size(); i++) {
                // Blocks at a time: a call changes a few bytes of megabytes.
                if ((i & 63) == 0 && i + 64 <= before.size() && std::memcmp(host + i, &before[i], 64) == 0) {
                    i += 63;
                    continue;
                }
                const u32 address = base + i;
                if (host[i] == before[i] || want.count(address)) continue;
                if (address >= stackLow_ && address < stackHigh_) continue;
                text += Hex(address) + ": changed to " + Hex8(host[i]) + " (was " + Hex8(before[i]) +
                        "), not expected to change\n";
            }
        };
        scan(0x02000000, nds_->mainRam, ram_);
        scan(0x01FF8000, nds_->itcm.data(), itcm_);
        if (!text.empty()) ADD_FAILURE() << "the call's effect on memory differs:\n" << text;
    }
    // Nothing off the stack changed.
    void ExpectUnchanged() { ExpectChanges(std::vector<ChangedBytes>{}); }
    // Whatever changed lies within these spans (a record whose every field
    // a test checks by itself), the stack aside.
    void ExpectOnlyWithin(std::initializer_list<std::pair<u32, u32>> spans) {
        std::string text;
        for (u32 i = 0; i < ram_.size(); i++) {
            if ((i & 63) == 0 && i + 64 <= ram_.size() && std::memcmp(nds_->mainRam + i, &ram_[i], 64) == 0) {
                i += 63;
                continue;
            }
            const u32 address = 0x02000000 + i;
            if (nds_->mainRam[i] == ram_[i] || (address >= stackLow_ && address < stackHigh_)) continue;
            bool inside = false;
            for (const auto& [from, n] : spans) inside = inside || (address >= from && address - from < n);
            if (!inside) text += Hex(address) + ": changed to " + Hex8(nds_->mainRam[i]) + ", outside the spans\n";
        }
        if (std::memcmp(nds_->itcm.data(), itcm_.data(), itcm_.size()) != 0) text += "the ITCM area changed\n";
        if (!text.empty()) ADD_FAILURE() << "the call changed memory it should not:\n" << text;
    }

private:
    static constexpr u32 kRam = 0x400000;
    static std::string Hex(u32 v) {
        char b[16];
        std::snprintf(b, sizeof b, "0x%08X", v);
        return b;
    }
    static std::string Hex8(u32 v) {
        char b[8];
        std::snprintf(b, sizeof b, "0x%02X", v);
        return b;
    }
    fentest::TestConsole* nds_;
    u32 stackLow_, stackHigh_;
    std::vector<u8> ram_, itcm_;
};

// A fixture's calls with the calling convention checked: r4-r11 enter with
// marks and must come back with them, SP where the call left it. A routine
// that keeps another convention is called after NoConventionCheck(reason).
template <class Base>
class WithCallChecks : public Base {
protected:
    fentest::GuestCallResult Call(const fen::Routine& routine, std::initializer_list<u32> args,
                                  std::initializer_list<u32> stackArgs = {}) {
        return Checked([&] { return Base::Call(routine, args, stackArgs); }, stackArgs.size());
    }
    fentest::GuestCallResult CallAt(u32 address, std::initializer_list<u32> args,
                                    std::initializer_list<u32> stackArgs = {}) {
        return Checked([&] { return Base::CallAt(address, args, stackArgs); }, stackArgs.size());
    }
    fentest::GuestCallResult CallLong(const fen::Routine& routine, std::initializer_list<u32> args,
                                      std::initializer_list<u32> stackArgs = {}) {
        return Checked([&] { return Base::CallLong(routine, args, stackArgs); }, stackArgs.size());
    }
    fentest::GuestCallResult CallWith(u32 address, const std::vector<u32>& args,
                                      const std::vector<u32>& stackArgs = {}) {
        return Checked([&] { return Base::CallWith(address, args, stackArgs); }, stackArgs.size());
    }

    // The next call skips the register check; `reason` says why the routine
    // may leave r4-r11 or SP otherwise.
    void NoConventionCheck(const char* reason) { noCheck_ = reason; }

    // Zeros a test means: the test areas read as poison where nothing was
    // planted, so a field that must hold 0 before the call is planted so.
    void PlantZero(u32 address, u32 bytes) { this->Fill(address, bytes, 0); }
    // A record whose every byte differs from its neighbours, none 0: the
    // fields a routine should copy or leave alone, each with a value of its
    // own; `seed` gives another record other values.
    void PlantDistinct(u32 address, u32 bytes, u32 seed = 0) {
        for (u32 i = 0; i < bytes; i++) this->nds->ARM9Write8(address + i, DistinctByte(i, seed));
    }
    static u8 DistinctByte(u32 offset, u32 seed = 0) {
        return static_cast<u8>(0x10 + (seed * 0x3B + offset * 0x17) % 0x6F);
    }

    // Fills [address, address + n) with the poison pattern.
    void Poison(u32 address, u32 n) {
        for (u32 i = 0; i < n; i++) this->nds->ARM9Write8(address + i, PoisonByte(address + i));
    }
    // The areas of main RAM the tests keep their records in, from 0x02100000
    // to the stack, poisoned: memory a test plants nothing in is not zero.
    // Most of overlay 11's image is left as it is; its first and last pages
    // (0x022DC240 on, 0x02310000 on) read poison where a test plants nothing.
    void PoisonTestAreas() {
        PoisonRam(0x02100000, 0x022E0000 - 0x02100000);
        PoisonRam(0x02310000, 0x023F0000 - 0x02310000);
    }
    // The same for a span of main RAM, written straight into it (large areas).
    void PoisonRam(u32 address, u32 n) {
        u8* ram = this->nds->mainRam;
        for (u32 i = 0; i < n; i++) ram[(address + i) & 0x3FFFFF] = PoisonByte(address + i);
    }

    // A diff of memory from now on (the stack of the fixture's calls aside).
    MemoryDiff Watch() { return MemoryDiff(*this->nds, fentest::GameTest::kStackTop); }

private:
    template <class F>
    fentest::GuestCallResult Checked(F call, size_t stackWords) {
        u32* regs = this->nds->arm9.R;
        for (int i = 4; i <= 11; i++) regs[i] = kMark + static_cast<u32>(i);
        const fentest::GuestCallResult out = call();
        const bool check = noCheck_ == nullptr;
        noCheck_ = nullptr;
        if (check && out.returned) {
            const u32 sp = fentest::GameTest::kStackTop - static_cast<u32>((4 * stackWords + 7) & ~size_t{7});
            EXPECT_EQ(regs[13], sp) << "SP not back after the call";
            for (int i = 4; i <= 11; i++) EXPECT_EQ(regs[i], kMark + static_cast<u32>(i)) << "r" << i << " not kept";
        }
        return out;
    }
    static constexpr u32 kMark = 0x5EED0400;
    const char* noCheck_ = nullptr;
};

} // namespace ov11test
