// A watch over chosen guest records (an entity, its data block, a part of
// the ModeState block): their bytes before a call and one assertion after it
// that within them exactly the listed bytes changed. For calls that also run
// the real message log, names and heap, whose scratch moves all over main
// RAM; the game fixture's `WatchMemory` watches all of it. The rows are its.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/overlays/ov29/layout.h"
#include "game/tests/fixture/memory_effect.h"
#include "game/tests/fixture/call_log.h"

namespace ov29watch {

using fen::u32;
using fen::u8;
using fentest::ChangedBytes;
using fentest::PoisonByte;

// `bytes` bytes of guest memory from `address` on.
struct Span {
    u32 address, bytes;
};

class RecordWatch {
public:
    RecordWatch(fentest::TestConsole& nds, std::initializer_list<Span> spans) : nds_(nds) {
        for (const Span& s : spans)
            for (u32 i = 0; i < s.bytes; i++) before_[s.address + i] = nds.ARM9Read8(s.address + i);
        fentest::CallChecks().watching = true;
    }
    ~RecordWatch() { fentest::CallChecks().watching = false; }
    RecordWatch(const RecordWatch&) = delete;
    RecordWatch& operator=(const RecordWatch&) = delete;

    // Every listed byte holds its value, and no other watched byte moved (a
    // listed byte may keep its value; listed bytes need not be watched).
    void ExpectChanges(const std::vector<ChangedBytes>& expected) const {
        std::map<u32, u8> want;
        for (const ChangedBytes& c : expected)
            for (size_t i = 0; i < c.bytes.size(); i++) want[c.address + static_cast<u32>(i)] = c.bytes[i];
        std::string text;
        for (const auto& [address, value] : want) {
            const u8 now = nds_.ARM9Read8(address);
            if (now != value)
                text += fentest::HexWord(address) + ": " + fentest::HexByte(now) + ", expected " +
                        fentest::HexByte(value) + "\n";
        }
        for (const auto& [address, old] : before_) {
            const u8 now = nds_.ARM9Read8(address);
            if (now != old && !want.count(address))
                text += fentest::HexWord(address) + ": changed to " + fentest::HexByte(now) + " (was " +
                        fentest::HexByte(old) + "), not expected to change\n";
        }
        if (!text.empty()) ADD_FAILURE() << "the call's effect on the watched records differs:\n" << text;
    }
    void ExpectUnchanged() const { ExpectChanges({}); }
    u8 Before(u32 address) const {
        const auto it = before_.find(address);
        return it == before_.end() ? 0 : it->second;
    }

private:
    fentest::TestConsole& nds_;
    std::map<u32, u8> before_;
};

// RecordWatch's assertion over a watch of all memory: the store check too
// (every byte a store of the code wrote within the spans must be listed).
class MemoryRecordWatch {
public:
    MemoryRecordWatch(fentest::TestConsole& nds, std::initializer_list<Span> spans) : watch_(nds) {
        for (const Span& s : spans) ranges_.push_back({s.address, s.address + s.bytes});
    }
    void ExpectChanges(const std::vector<ChangedBytes>& expected) { watch_.ExpectChangesWithin(ranges_, expected); }
    void ExpectUnchanged() { ExpectChanges({}); }
    // Every store against the width of the field it lands in (MemoryWatch's).
    template <class WidthOf>
    void ExpectFieldWidths(WidthOf widthOf, bool atLeast = false) {
        watch_.ExpectFieldWidths(widthOf, atLeast);
    }
    u8 Before(u32 address) const { return watch_.Before(address); }
    // The code's own stores, in order (MemoryWatch's).
    std::vector<fentest::BusStore> Stores() { return watch_.Stores(); }

private:
    fentest::MemoryWatch watch_;
    std::vector<std::pair<u32, u32>> ranges_;
};

// Poison (never 0, unlike either neighbour) over a record but for the spans
// the test plants itself (the fields the routine reads as a state).
inline void PoisonExcept(fentest::TestConsole& nds, u32 address, u32 n, std::initializer_list<Span> keep) {
    for (u32 i = 0; i < n; i++) {
        const u32 a = address + i;
        bool kept = false;
        for (const Span& s : keep) kept = kept || (a >= s.address && a - s.address < s.bytes);
        if (!kept) nds.ARM9Write8(a, PoisonByte(a));
    }
}

// A recorded call's arguments: r0 to r3, then `stackWords` stack words, as
// many as the callee takes.
inline std::vector<u32> ArgsOf(const fentest::Call& c, int registers, int stackWords = 0) {
    const u32 all[7] = {c.r0, c.r1, c.r2, c.r3, c.stack[0], c.stack[1], c.stack[2]};
    std::vector<u32> out(all, all + registers);
    for (int i = 0; i < stackWords; i++) out.push_back(all[4 + i]);
    return out;
}

// Whether `address` starts one of the entity records of the ModeState block
// at `modeState`: the party's, the second list's, the two pools' and the
// single record. A shown test or a name asked about anything else was
// handed an entity gone wrong.
inline bool IsEntityRecord(u32 modeState, u32 address) {
    const auto in = [&](u32 first, u32 count) {
        const u32 offset = address - (modeState + first);
        return offset < count * ov29::kGridEntityBytes && offset % ov29::kGridEntityBytes == 0;
    };
    return in(ov29::kMsPartyEntities, ov29::kPartySlots) || in(ov29::kMsSecondListEntities, ov29::kSecondListSlots) ||
           in(ov29::kMsPoolA, ov29::kPoolRecords) || in(ov29::kMsPoolB, ov29::kPoolRecords) ||
           address == modeState + ov29::kMsSingleRecord;
}

} // namespace ov29watch
