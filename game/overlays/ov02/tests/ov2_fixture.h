// Overlay 2's fixture: GameTest with the overlay loaded (its signature words
// planted), the step control record behind the words that name it, recording
// doubles at overlay-2 addresses, guest calls from inside a double, and a real
// overlay-2 heap (Ov2HeapCreate over an arena, its handle behind the words of
// the allocation entries) with a walk over its block lists.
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

using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ArgList;
using fentest::ChangedBytes;
using fentest::Convention;
using fentest::MemoryWatch;
using fentest::ZerosAt;

// The divider's registers after a 32-bit division (the entry rings wrap
// their indices with it): rows to add to a call's expected changes. The
// mode and the divisor's high word are stored every time, with 0.
inline std::vector<ChangedBytes> Division(s32 numerator, s32 denominator) {
    const s32 q = numerator / denominator, r = numerator % denominator;
    return {At16(0x04000280, 0),
            At32(0x04000290, static_cast<u32>(numerator)),
            At32(0x04000298, static_cast<u32>(denominator)),
            At32(0x0400029C, 0),
            At32(0x040002A0, static_cast<u32>(q)),
            At32(0x040002A4, q < 0 ? ~0u : 0),
            At32(0x040002A8, static_cast<u32>(r)),
            At32(0x040002AC, r < 0 ? ~0u : 0)};
}
// The display clear's calls (Ov2DisplayClear): the banks to the LCD
// controller, both graphics fills, the banks back, the OAMs hidden, the
// palettes black; the fills are (value, destination, bytes).
inline std::vector<fentest::CallRow> DisplayClearCalls() {
    const u32 fill = SysCpuFillFast32_routine.address;
    return {{SysVramAddLcdc_routine.address, {0x1F}}, {fill, {0, 0x06800000, 0x40000}},
            {fill, {0, 0x06894000, 0x24000}},         {SysVramDisableLcdc_routine.address, {}},
            {fill, {0x200, 0x07000000, 0x400}},       {fill, {0, 0x05000000, 0x400}},
            {fill, {0x200, 0x07000400, 0x400}},       {fill, {0, 0x05000400, 0x400}}};
}

// A pass-through double's body for a routine whose contract leaves r1-r3 as it likes: the real
// routine runs, then r1-r3 come back spoilt (as the console's routine may leave them), r0 too with
// the value given where the routine has no result, so a caller reading one after the call fails.
inline void RunRealSpoilt(u32* r, void (*real)()) {
    fentest::RunReal(real);
    r[1] = 0xD0DE1111, r[2] = 0xD0DE2222, r[3] = 0xD0DE3333;
}
inline void RunRealSpoilt(u32* r, void (*real)(), u32 spoiltR0) {
    RunRealSpoilt(r, real);
    r[0] = spoiltR0;
}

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

    // What the common set-up writes for a heap at h of kind `signature` over [start, end)
    // that leads a fresh tree: the common header and the root list it joins.
    static std::vector<ChangedBytes> HeapCommonCreated(u32 h, u32 signature, u32 start, u32 end, u32 options) {
        using fentest::At16, fentest::At32;
        return {At32(h + kHeapKind, signature),
                At32(h + kHeapLink + kLinkPrev, 0),
                At32(h + kHeapLink + kLinkNext, 0),
                At32(h + kHeapChildren + kListFirst, 0),
                At32(h + kHeapChildren + kListLast, 0),
                At16(h + kHeapChildren + kListCount, 0),
                At16(h + kHeapChildren + kListLinkOffset, 4),
                At32(h + kHeapDataStart, start),
                At32(h + kHeapDataEnd, end),
                At32(h + kHeapOptions, options),
                At32(kRootList + kListFirst, h),
                At32(kRootList + kListLast, h),
                At16(kRootList + kListCount, 1),
                At16(kRootList + kListLinkOffset, 4),
                At32(kRootReady, 1)};
    }

    void SetUp() override {
        GameTest::SetUp();
        UseOv2Console();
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

    // The caller's r4-r11 for the next call, as the test sets them (the
    // register check still compares them after it): for a routine whose
    // callee sees its caller's registers.
    static constexpr u32 CallerRegister(int i) { return 0x5EC00000u | static_cast<u32>(i) * 0x1111u; }
    void PlantCallerRegisters(const char* why) {
        ExpectsConvention(Convention::TakesRegisters(), why);
        for (int i = 4; i <= 11; i++) nds->arm9.R[i] = CallerRegister(i);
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
    // The heap's own bookkeeping as the calls left it: the header of every
    // block on both lists and the lists' end words. A routine's watch adds
    // these rows and asserts its own stores and the blocks' contents; the
    // blocks' kinds and sizes are the allocator's rows, asserted with Blocks
    // or ExpectAllocation. A free merges blocks and leaves the merged
    // headers behind: `earlier` (HeapHeaders before the call) covers them.
    std::vector<ChangedBytes> HeapBookkeeping(u32 heap = kArena, const std::vector<u32>& earlier = {}) {
        std::vector<ChangedBytes> out;
        for (u32 header : earlier) out.push_back({header, Bytes(header, kMemHeaderBytes)});
        for (u32 list : {heap + kHeapFreeList, heap + kHeapUsedList}) {
            out.push_back({list, Bytes(list, 8)});
            for (const HeapBlock& b : Blocks(list)) out.push_back({b.header, Bytes(b.header, kMemHeaderBytes)});
        }
        return out;
    }
    // A ring as Ov2RingCreateFilled leaves it: zeroed, count + 1 slots, holding base + i * stride.
    static std::vector<ChangedBytes> FilledRing(u32 ring, u32 count, u32 base, u32 stride) {
        std::vector<ChangedBytes> out{ZerosAt(ring, 4 * count + 12), At16(ring + kRingCapacity, count + 1),
                                      At8(ring + kRingTop, count)};
        for (u32 i = 0; i < count; i++) out.push_back(At32(ring + kRingSlots + 4 * i, base + i * stride));
        return out;
    }
    // The headers of every block on the heap's lists now.
    std::vector<u32> HeapHeaders(u32 heap = kArena) {
        std::vector<u32> out;
        for (u32 list : {heap + kHeapFreeList, heap + kHeapUsedList})
            for (const HeapBlock& b : Blocks(list)) out.push_back(b.header);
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
    void Ov2Double(u32 address, fentest::DoubleAction action = {}) { OverlayDouble(2, address, std::move(action)); }
    template <class Body>
    void Ov2Fake(u32 address, Body body) {
        if constexpr (std::is_void_v<std::invoke_result_t<Body&, u32*>>)
            Ov2Double(address, fentest::DoubleAction(std::move(body)));
        else
            Ov2Double(address, fentest::ResultOf(std::move(body)));
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    static u32 Count(u32 address) { return fentest::callLog.Count(address); }
    // The routine's own stores in [from, to) as address, width and value: over a zeroed record, or
    // under a later store to the same bytes, a store's width shows only here.
    static std::vector<std::vector<u32>> StoresIn(fentest::MemoryWatch& watch, u32 from, u32 to) {
        std::vector<std::vector<u32>> out;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address >= from && st.address < to) out.push_back({st.address, st.width, st.value});
        return out;
    }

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
        // Free slots hold what no entry does, so a push of 0 shows.
        for (u32 i = 0; i < capacity; i++)
            Plant32(ring + kRingSlots + 4 * i, i < entries.size() ? entries[i] : 0xA0000000 + i);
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
    // What posting a task changes: the next node of queue q's free ring (its
    // top `top` before) linked in front of `next`, the node `prev` before it.
    std::vector<ChangedBytes> PostedTask(u32 q, u32 prev, u32 next, u32 routine, u32 arg, u32 priority, u32 top,
                                         u32 owned = 0) {
        const u32 ring = Peek32(QueueAt(q) + kQueueRing), node = Peek32(ring + kRingSlots + 4 * (top - 1));
        const u32 capacity = Peek16(ring + kRingCapacity);
        return std::vector<ChangedBytes>{At8(ring + kRingTop, top - 1), At32(node + kTaskPrev, prev),
                                         At32(node + kTaskNext, next),  At32(node + kTaskRoutine, routine),
                                         At32(node + kTaskArg, arg),    At8(node + kTaskPriority, priority),
                                         At8(node + kTaskFlag, owned),  At32(prev + kTaskNext, node),
                                         At32(next + kTaskPrev, node)} +
               Division(static_cast<s32>(top - 1 + capacity), static_cast<s32>(capacity));
    }
    // What asking for a node's removal changes: the node pushed onto queue q's
    // release ring (its top `top` before).
    std::vector<ChangedBytes> RemovalAsked(u32 q, u32 node, u32 top) {
        const u32 ring = Peek32(QueueAt(q) + kQueueReleaseRing), capacity = Peek16(ring + kRingCapacity);
        return std::vector<ChangedBytes>{At32(ring + kRingSlots + 4 * top, node), At8(ring + kRingTop, top + 1)} +
               Division(static_cast<s32>(top + 1), static_cast<s32>(capacity));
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
            u32 start = fileBase;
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

    std::vector<u32> ieAtLink;
    std::map<std::string, std::vector<u8>> files;
    u32 fileBase = 0x1000; // the ROM position of the first file
    std::string opened;
    std::set<u32> initialised; // the file records FsFileInit prepared
};

} // namespace ov02test
