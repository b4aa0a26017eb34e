// Overlay 2's fixture: GameTest with the overlay loaded (its signature words
// planted), the step control record behind the words that name it, recording
// doubles at overlay-2 addresses, guest calls from inside a double, and a real
// overlay-2 heap (Ov2HeapCreate over an arena, its handle behind the words of
// the allocation entries) with a walk over its block lists. Guest memory
// starts poisoned (nothing reads 0 that a test did not plant) and every call
// checks the calling convention: SP back, r4-r11 as the caller had them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "game/overlays/ov02/layout.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/guest_string.h"
#include "runtime/registry.h"

namespace ov02test {
using namespace ov02;

using fentest::GuestCall;

// Guest bytes from `address` on, as a call left them.
struct ChangedBytes {
    u32 address;
    std::vector<u8> bytes;
    bool operator==(const ChangedBytes&) const = default;
};
inline ChangedBytes Byte(u32 address, u32 v) { return {address, {static_cast<u8>(v)}}; }
inline ChangedBytes Half(u32 address, u32 v) { return {address, {static_cast<u8>(v), static_cast<u8>(v >> 8)}}; }
inline ChangedBytes Word(u32 address, u32 v) {
    return {address,
            {static_cast<u8>(v), static_cast<u8>(v >> 8), static_cast<u8>(v >> 16), static_cast<u8>(v >> 24)}};
}
inline ChangedBytes Zeros(u32 address, u32 n) { return {address, std::vector<u8>(n, 0)}; }

// A call's whole effect on guest memory: main RAM, the ITCM and the I/O page
// as they were when the watch began, against what they hold when asked. The
// stack below the test's stack top is the routine's scratch and is left aside,
// and so are the hardware divider's registers, which every division leaves.
class MemoryWatch {
public:
    static constexpr u32 kDividerStart = 0x04000280, kDividerEnd = 0x040002C0;
    MemoryWatch(fentest::TestConsole& nds, u32 stackLow, u32 stackHigh)
        : nds_(nds), stackLow_(stackLow), stackHigh_(stackHigh) {
        Region(0x02000000, nds.mainRam, 0x400000);
        Region(0x01FF8000, nds.itcm.data(), static_cast<u32>(nds.itcm.size()));
        Region(0x04000000, nds.io.data(), static_cast<u32>(nds.io.size()));
    }
    // The ranges of bytes that differ from the snapshot, off the stack.
    std::vector<ChangedBytes> Changes() {
        std::vector<ChangedBytes> out;
        for (const Snapshot& s : regions_)
            for (u32 i = 0; i < s.bytes.size(); i++) {
                if (s.bytes[i] == s.host[i]) continue;
                const u32 a = s.guest + i;
                if (a >= stackLow_ && a < stackHigh_) continue;
                if (a >= kDividerStart && a < kDividerEnd) continue;
                if (!out.empty() && out.back().address + out.back().bytes.size() == a)
                    out.back().bytes.push_back(s.host[i]);
                else
                    out.push_back({a, {s.host[i]}});
            }
        return out;
    }
    // Exactly these bytes hold these values, and every other byte off the
    // stack is as it was (a listed byte may keep its value).
    void ExpectChanges(const std::vector<ChangedBytes>& expected) {
        std::map<u32, u8> want;
        for (const ChangedBytes& c : expected)
            for (size_t i = 0; i < c.bytes.size(); i++) want[c.address + static_cast<u32>(i)] = c.bytes[i];
        std::string text;
        char line[96];
        for (const auto& [address, value] : want) {
            const u8* p = nds_.Host(address);
            if (p == nullptr || *p != value) {
                std::snprintf(line, sizeof line, "0x%08X: 0x%02X, expected 0x%02X\n", address, p ? *p : 0u, value);
                text += line;
            }
        }
        for (const ChangedBytes& c : Changes())
            for (size_t i = 0; i < c.bytes.size(); i++) {
                const u32 address = c.address + static_cast<u32>(i);
                if (want.count(address)) continue;
                std::snprintf(line, sizeof line, "0x%08X: changed to 0x%02X (was 0x%02X), not expected to change\n",
                              address, c.bytes[i], Before(address));
                text += line;
            }
        if (!text.empty()) ADD_FAILURE() << "the call's effect on memory differs:\n" << text;
    }
    void ExpectUnchanged() { ExpectChanges({}); }
    u8 Before(u32 address) const {
        for (const Snapshot& s : regions_)
            if (address - s.guest < s.bytes.size()) return s.bytes[address - s.guest];
        return 0;
    }

private:
    struct Snapshot {
        u32 guest;
        const u8* host;
        std::vector<u8> bytes;
    };
    void Region(u32 guest, const u8* host, u32 size) {
        if (host) regions_.push_back({guest, host, std::vector<u8>(host, host + size)});
    }
    fentest::TestConsole& nds_;
    u32 stackLow_, stackHigh_;
    std::vector<Snapshot> regions_;
};

// One block of an overlay-2 heap as its lists hold it.
struct HeapBlock {
    u32 header, size, attr;
    bool operator==(const HeapBlock&) const = default;
};
inline std::ostream& operator<<(std::ostream& o, const HeapBlock& b) {
    return o << std::hex << "{" << b.header << ", " << b.size << ", " << b.attr << "}" << std::dec;
}

// A test console with the core's divider answering at once (the plain test
// console keeps I/O as bare memory): the entry rings wrap their indices with it.
template <class Console>
class WithDivider : public Console {
public:
    void ARM9Write16(u32 a, u16 v) override {
        Console::ARM9Write16(a, v);
        Divide(a);
    }
    void ARM9Write32(u32 a, u32 v) override {
        Console::ARM9Write32(a, v);
        Divide(a);
    }

private:
    fen::u64 Word64(u32 a) { return fen::u64{this->ARM9Read32(a + 4)} << 32 | this->ARM9Read32(a); }
    void Divide(u32 a) {
        if (a < 0x04000280 || a >= 0x040002A0) return;
        this->DIVCNT = this->ARM9Read16(0x04000280);
        this->divNumerator = Word64(0x04000290);
        this->divDenominator = Word64(0x04000298);
        this->DivDone();
        Console::ARM9Write16(0x04000280, this->DIVCNT);
        for (u32 i = 0; i < 2; i++) {
            Console::ARM9Write32(0x040002A0 + 4 * i, static_cast<u32>(this->divQuotient >> (32 * i)));
            Console::ARM9Write32(0x040002A8 + 4 * i, static_cast<u32>(this->divRemainder >> (32 * i)));
        }
    }
};
using Ov2Console = WithDivider<fentest::TestConsole>;

class Ov2Test : public fentest::GameTest {
protected:
    static constexpr u32 kStepControl = 0x02100000;
    // The arena of the overlay's heap and the globals of the heap tree.
    static constexpr u32 kArena = 0x02200000, kArenaBytes = 0x40000;
    static constexpr u32 kHeapHandle = 0x02100040, kRootList = 0x02100050, kRootReady = 0x02100060;
    static constexpr u32 kHeapSignature = 0x48504F32, kFreeTag = 0x4652, kUsedTag = 0x5553;

    void SetUp() override {
        GameTest::SetUp();
        UseOv2Console();
        PoisonMemory();
        PlantOverlaySignature(2);
        Fill(kStepControl, 32, 0);
        for (u32 pool : {kMainStepControlPool, kSetNextStepPool, kByte0Pool, kWordGetAPool})
            Plant32(pool, kStepControl);
        // The heap's words: handle, root list, ready flag, signatures and tags.
        for (u32 pool : {kHeapHandleStartPool, kHeapHandleAllocPool, kHeapHandleFreePool}) Plant32(pool, kHeapHandle);
        Plant32(kHeapRootListPool, kRootList), Plant32(kHeapRootListPoolB, kRootList);
        Plant32(kHeapRootReadyPool, kRootReady);
        Plant32(kRootReady, 0), Plant32(kHeapHandle, 0);
        Plant32(0x02329978, kHeapSignature);
        for (u32 pool : {0x0232997Cu, 0x02329AF8u, 0x02329D50u}) Plant32(pool, kFreeTag);
        Plant32(0x02329AFC, kUsedTag);
        // The interrupt-mask routines reach IME (and IE, IF beside it) through their words.
        for (u32 pool : {0x02078C64u, 0x02078C94u, 0x02078CC4u, 0x02078CF0u}) Plant32(pool, 0x04000208);
        nds->ARM9Write32(0x04000210, 0x3F); // IE: V-blank and the timers on, as the game runs
    }

    // The console the overlay runs on; a fixture that needs more of the bus gives its own.
    virtual void UseOv2Console() { UseConsole<Ov2Console>(); }

    // Guest memory no routine would take for a value: bit 7 of every byte set,
    // bit 6 set exactly on odd addresses, so no byte is 0, neighbours differ
    // and no word is 0 or -1. A test that means zero plants it (PlantZero).
    static constexpr u8 PoisonByte(u32 address) {
        u32 h = address * 0x9E3779B1u;
        h ^= h >> 15;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        return static_cast<u8>(0x80 | (address & 1) << 6 | (h & 0x3F));
    }
    static constexpr u32 PoisonWord(u32 address) {
        address &= ~3u;
        return PoisonByte(address) | PoisonByte(address + 1) << 8 | PoisonByte(address + 2) << 16 |
               static_cast<u32>(PoisonByte(address + 3)) << 24;
    }
    void PoisonMemory() {
        static const std::vector<u8> image = [] {
            std::vector<u8> bytes(0x400000);
            for (u32 i = 0; i < bytes.size(); i++) bytes[i] = PoisonByte(0x02000000 + i);
            return bytes;
        }();
        std::memcpy(nds->mainRam, image.data(), image.size());
        for (u32 i = 0; i < nds->itcm.size(); i++) nds->itcm[i] = PoisonByte(0x01FF8000 + i);
        RecompForgetLoadedOverlays();
    }
    void PlantZero(u32 address, u32 bytes) { Fill(address, bytes, 0); }
    // A snapshot of guest memory from now on: the next calls' whole effect.
    MemoryWatch WatchMemory() { return MemoryWatch(*nds, kStackTop - 0x8000, kStackTop); }
    // Bytes that differ from their neighbours, from poison and from 0: the
    // fields a routine should not touch or should copy, each a value of its own.
    void PlantDistinct(u32 address, u32 bytes, u32 seed = 0) {
        for (u32 i = 0; i < bytes; i++) Put8(address + i, DistinctByte(i, seed));
    }
    static u8 DistinctByte(u32 offset, u32 seed = 0) {
        return static_cast<u8>(0x10 + (seed * 0x3B + offset * 0x17) % 0x6F);
    }

    // Calls as GameTest's, checked for the calling convention: r4-r11 enter
    // with values of their own and must come back, SP must come back to where
    // the call left it. A routine whose contract keeps other registers says so
    // for its next call with OtherConvention.
    fentest::GuestCallResult Call(const fen::Routine& routine, std::initializer_list<u32> args,
                                  std::initializer_list<u32> stackArgs = {}) {
        return CallAt(routine.address, args, stackArgs);
    }
    fentest::GuestCallResult CallAt(u32 address, std::initializer_list<u32> args,
                                    std::initializer_list<u32> stackArgs = {}) {
        PlantKept();
        const fentest::GuestCallResult out = GameTest::CallAt(address, args, stackArgs);
        ExpectKept(address, out, kStackTop - static_cast<u32>((4 * stackArgs.size() + 7) & ~size_t{7}));
        return out;
    }
    fentest::GuestCallResult CallWith(u32 address, const std::vector<u32>& args,
                                      const std::vector<u32>& stackArgs = {}) {
        PlantKept();
        const fentest::GuestCallResult out = GameTest::CallWith(address, args, stackArgs);
        ExpectKept(address, out, callSp);
        return out;
    }
    void OtherConvention(const char* why) { otherConvention_ = why; }
    // The next call leaves SP `delta` bytes from where it was called (an entry
    // that pops a frame its caller built), r4-r11 kept.
    void SpMovesBy(s32 delta, const char* why) { spDelta_ = static_cast<u32>(delta), spWhy_ = why; }
    static constexpr u32 KeptValue(int i) { return 0x5EC00000u | static_cast<u32>(i) * 0x1111u; }
    void PlantKept() {
        for (int i = 4; i <= 11; i++) nds->arm9.R[i] = KeptValue(i);
    }
    void ExpectKept(u32 address, const fentest::GuestCallResult& out, u32 sp) {
        const char* other = otherConvention_;
        const u32 delta = spDelta_;
        otherConvention_ = nullptr, spDelta_ = 0, spWhy_ = nullptr;
        if (!out.returned || other != nullptr) return;
        EXPECT_EQ(Reg(13), sp + delta) << std::hex << "the routine at 0x" << address << " left SP off by "
                                       << static_cast<fen::s32>(Reg(13) - sp - delta);
        for (int i = 4; i <= 11; i++)
            EXPECT_EQ(Reg(i), KeptValue(i))
                << std::hex << "the routine at 0x" << address << " changed r" << std::dec << i;
    }

    // Builds the overlay's heap over the arena (zeroed, option byte 0) and
    // keeps its header in the handle.
    u32 CreateHeap(u32 option = 0) {
        // The arena keeps what the game heap leaves there (poison): blocks handed out are not zero.
        Plant32(kRootReady, 0); // a fresh tree
        const auto out = Call(Ov2HeapCreate_routine, {kArena, kArenaBytes, option});
        Plant32(kHeapHandle, out.r0);
        return out.r0;
    }
    // The blocks of one list (free: heap + 36, used: heap + 44), walked forward.
    std::vector<HeapBlock> Blocks(u32 list) {
        std::vector<HeapBlock> out;
        for (u32 b = Peek32(list); b != 0 && out.size() < 1000; b = Peek32(b + kMemNext))
            out.push_back({b, Peek32(b + kMemSize), Peek16(b + kMemAttr)});
        return out;
    }
    u32 Ie() { return nds->ARM9Read32(0x04000210); }
    // The heap block at `data` is one the heap handed out for (size, align): in
    // use, the size rounded up to 4 (a big arena has no tail to add), cut from
    // the high end for a negative alignment, and aligned.
    void ExpectAllocation(u32 data, u32 size, s32 align) {
        ASSERT_NE(data, 0u) << "no block";
        const u32 header = data - kMemHeaderBytes, a = static_cast<u32>(align < 0 ? -align : align);
        EXPECT_EQ((std::vector<u32>{Peek16(header + kMemTag), Peek32(header + kMemSize),
                                    static_cast<u32>(Peek16(header + kMemAttr)) >> 15, a ? data % a : 0}),
                  (std::vector<u32>{kUsedTag, (size + 3) & ~3u, align < 0 ? 1u : 0u, 0}))
            << std::hex << "tag, size, from the high end, misalignment of the block at 0x" << data;
    }

    // A recording double at an overlay-2 address (a test row of the overlay,
    // so that it answers before a linked routine there).
    void Ov2Double(u32 address, fentest::DoubleAction action = {}) {
        RecompNative native = fentest::callLog.Recorder(address, std::move(action));
        ASSERT_NE(native, nullptr) << "more recording doubles than CallLog::kSlots";
        AddRows({RegistryEntry{address & ~1u, static_cast<u8>(address & 1), 2, 0, 0, native}});
        recomp.directCallsViaRegistry = true;
    }
    template <class Body>
    void Ov2Fake(u32 address, Body body) {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&, u32*>>)
            Ov2Double(address, fentest::DoubleAction(std::move(body)));
        else
            Ov2Double(address, fentest::ResultOf(std::move(body)));
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    // Every call the doubles saw to `callee`, in order, against rows of its
    // arguments (r0-r3, then stack words, as many as its contract takes).
    using ArgList = std::vector<u32>;
    static void ExpectCalls(u32 callee, const std::vector<ArgList>& rows) {
        std::vector<ArgList> seen;
        const auto calls = fentest::callLog.To(callee);
        for (size_t k = 0; k < calls.size(); k++) {
            const size_t n = k < rows.size() ? rows[k].size() : 4;
            ArgList args;
            for (size_t i = 0; i < n; i++) args.push_back(Arg(calls[k], i));
            seen.push_back(args);
        }
        EXPECT_EQ(seen, rows) << std::hex << "the calls to 0x" << callee;
    }
    static void ExpectCalls(const fen::Routine& callee, const std::vector<ArgList>& rows) {
        ExpectCalls(callee.address & ~1u, rows);
    }
    static u32 Arg(const fentest::Call& c, size_t i) {
        const u32 regs[] = {c.r0, c.r1, c.r2, c.r3};
        return i < 4 ? regs[i] : i < 7 ? c.stack[i - 4] : 0;
    }
    static u32 Count(u32 address) { return fentest::callLog.Count(address); }

    // Runs a routine that is expected to stop the system: false when it never
    // came back within a few hundred slices.
    bool Finishes(u32 address, const std::vector<u32>& args) {
        nds->arm9.R[13] = kStackTop;
        return CallOnGame(address, args, {}, {}, 300).returned;
    }

    // The list routines of the wireless link control's share (Ov2AllocRecordB,
    // Ov2IrqMaskedA/B, Ov2MaskedReleaseA) run as translated; they reach the
    // interrupt mask through the words SetUp plants and the task queue table
    // through the word planted here.
    void UseListRoutines() { Plant32(kQueueTableReleasePool, kQueueTableGlobal); }
    // The fixture's older name for the same set-up.
    void UseListDoubles() { UseListRoutines(); }
    static void Unlink(u32 n) {
        const u32 p = RecompRead32(n + kLinkPrev), x = RecompRead32(n + kLinkNext);
        RecompWrite32(p + kLinkNext, x);
        RecompWrite32(x + kLinkPrev, p);
        RecompWrite32(n + kLinkPrev, 0);
        RecompWrite32(n + kLinkNext, 0);
    }

    // An entry ring at `ring` of `capacity` slots holding `entries` (bottom 0).
    void PlantRing(u32 ring, u32 capacity, const std::vector<u32>& entries) {
        Put16(ring + kRingCapacity, capacity);
        Put8(ring + kRingBottom, 0);
        Put8(ring + kRingTop, static_cast<u32>(entries.size()));
        for (u32 i = 0; i < capacity; i++) Plant32(ring + kRingSlots + 4 * i, i < entries.size() ? entries[i] : 0);
    }

    // The two task queues as Ov2TaskQueuesCreate leaves them, with `nodes`
    // nodes each, behind the words that name the queue table.
    static constexpr u32 kQueueTableGlobal = 0x02100070, kQueueTable = 0x02102000, kQueueData = 0x02102100;
    static constexpr u32 kQueueDataBytes = 0x800;
    static u32 QueueAt(u32 q) { return kQueueTable + q * kQueueBytes; }
    void PlantQueues(u32 nodes) {
        Plant32(kQueueTablePool, kQueueTableGlobal), Plant32(0x0234F998, kQueueTableGlobal);
        Plant32(kQueueTableReleasePool, kQueueTableGlobal);
        Plant32(kQueueTableGlobal, kQueueTable);
        Fill(kQueueTable, 128, 0);
        for (u32 q = 0; q < 2; q++) {
            const u32 Q = QueueAt(q), base = kQueueData + q * kQueueDataBytes;
            const u32 storage = base, freeRing = base + 0x500, releaseRing = base + 0x600;
            std::vector<u32> all;
            for (u32 i = 0; i < nodes; i++) all.push_back(storage + 20 * i);
            Fill(storage, 20 * nodes, 0xC5); // nodes as their last use left them
            PlantRing(freeRing, nodes + 1, all);
            PlantRing(releaseRing, nodes + 1, {});
            Plant32(Q + 0, freeRing), Plant32(Q + 4, releaseRing), Plant32(Q + 8, base + 0x700);
            Plant32(Q + 12 + kLinkPrev, 0), Plant32(Q + 12 + kLinkNext, Q + 32), Put8(Q + 28, 0);
            Plant32(Q + 32 + kLinkPrev, Q + 12), Plant32(Q + 32 + kLinkNext, 0), Put8(Q + 48, 0xFF);
            Plant32(Q + 52, nodes), Put8(Q + 56, 1), Plant32(Q + 60, storage);
        }
    }
    // The nodes linked into queue q, head to tail.
    std::vector<u32> Queued(u32 q) {
        std::vector<u32> out;
        const u32 Q = QueueAt(q);
        for (u32 n = Peek32(Q + 16); n != Q + 32 && n != 0 && out.size() < 100; n = Peek32(n + kTaskNext))
            out.push_back(n);
        return out;
    }

    // The two sprite pools with their stock of 32 groups each, over the two
    // 1024-byte entry tables.
    static constexpr u32 kPoolTableGlobal = 0x02100080, kPoolTable = 0x02103000, kPoolRings = 0x02103500;
    static constexpr u32 kEntryTableGlobal = 0x02100084, kEntryTables = 0x02104000;
    static u32 PoolAt(u32 i) { return kPoolTable + i * kPoolBytes; }
    static u32 EntryAt(u32 pool, u32 index) { return kEntryTables + pool * 1024 + index * kSpriteEntryBytes; }
    void PlantSpritePools() {
        Plant32(kPoolTablePool, kPoolTableGlobal), Plant32(kPoolTableGlobal, kPoolTable);
        Plant32(0x0234F320, kEntryTableGlobal), Plant32(kEntryTableGlobal, kEntryTables);
        for (u32 i = 0; i < 2; i++) {
            const u32 P = PoolAt(i), ring = kPoolRings + i * 0x100;
            // The 32 group records as their last use left them; the sentinels and the pool's own
            // words zero but for what is planted below, as the pool's creation leaves them.
            Fill(P, kPoolHead, 0xC6), PlantZero(P + kPoolHead, kPoolBytes - kPoolHead);
            std::vector<u32> groups;
            for (u32 k = 0; k < 32; k++) groups.push_back(P + 16 * k);
            PlantRing(ring, 33, groups);
            Plant32(P + kPoolRing, ring);
            Plant32(P + kPoolHead + kGroupNext, P + kPoolTail),
                Plant32(P + kPoolHead + kGroupEntries, EntryAt(i, 64));
            Plant32(P + kPoolTail + kGroupPrev, P + kPoolHead),
                Plant32(P + kPoolTail + kGroupEntries, EntryAt(i, 128));
        }
    }

    // The file routines over a host table of `files`, by path; the positions start at 0x1000.
    void UseFileSystem() {
        Fake(FsFileInit_routine.address, [this](u32* r) {
            for (u32 i = 0; i < 72; i += 4) RecompWrite32(r[0] + i, 0);
            initialised.insert(r[0]);
        });
        Fake(FsFileOpen_routine.address, [this](u32* r) {
            EXPECT_TRUE(initialised.count(r[0])) << "a file record opened without its initialisation";
            const auto it = files.find(fentest::GuestString(r[1]));
            if (it == files.end()) return 0u;
            u32 start = 0x1000;
            for (const auto& [name, data] : files) {
                if (name == it->first) break;
                start += static_cast<u32>(data.size()) + 0x100;
            }
            RecompWrite32(r[0] + 36, start);
            RecompWrite32(r[0] + 40, start + static_cast<u32>(it->second.size()));
            RecompWrite32(r[0] + 44, start);
            opened = it->first;
            return 1u;
        });
        Fake(FsFileRead_routine.address, [this](u32* r) {
            const std::vector<u8>& data = files[opened];
            const u32 n = std::min<u32>(r[2], static_cast<u32>(data.size()));
            for (u32 i = 0; i < n; i++) RecompWrite8(r[1] + i, data[i]);
            return n;
        });
        Spy(FsFileClose_routine.address);
    }

    const char* otherConvention_ = nullptr;
    u32 spDelta_ = 0;
    const char* spWhy_ = nullptr;
    std::vector<u32> ieAtLink;
    std::map<std::string, std::vector<u8>> files;
    std::string opened;
    std::set<u32> initialised; // the file records FsFileInit prepared
};

} // namespace ov02test
