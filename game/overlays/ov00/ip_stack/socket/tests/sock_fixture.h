// The socket layer's fixture: guest threads on the translated kernel, the
// command pool's free queue and block, the start table whose memory routines
// are the library's own, the settings with a caller's allocator (a bump heap)
// and release routine, the socket layer's state with a default record
// whose worker 2 borrowing sockets share, and the live and closed lists.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/hooks.h"
#include "game/main/base/tests/guest_threads_test.h"
#include "game/overlays/ov00/ip_stack/ip/tests/irq_paired.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"

namespace socktest {
using namespace basetest;
using namespace ov00;

struct ThreadDesc {
    u32 stack, priority, capacity;
};
struct KindTemplate {
    u32 kind, blocking, rx, threshold, tx, slotA, slotB, ring, datagramLimit;
    ThreadDesc worker1, worker2;
};

class SockTest : public ov00test::IrqPaired<GuestThreadsTest, false> {
protected:
    static constexpr u32 kSettings = 0x02120000, kStackConfig = 0x02120200, kLayerState = 0x02120300,
                         kDefaultRecord = 0x02120400, kDefaultWorker2 = 0x02120600, kFreeQueue = 0x02120800,
                         kPoolWord = 0x02120840, kLiveHead = 0x02120850, kClosedHead = 0x02120854,
                         kTemplates = 0x02120900;
    static constexpr u32 kUserAlloc = 0x02200100, kUserFree = 0x02200110;
    static constexpr u32 kHeap = 0x02140000, kHeapEnd = 0x021C0000;

    struct FreeCall {
        u32 zero, block, size;
        bool operator==(const FreeCall&) const = default;
    };
    u32 heapNext = kHeap;
    bool heapEmpty = false;
    std::vector<FreeCall> frees;

    void SetUp() override {
        ov00test::IrqPaired<GuestThreadsTest, false>::SetUp();
        const OverlaySignatureRow& row = kOverlaySignatures[0];
        for (int i = 0; i < row.count; i++)
            Wr(static_cast<u32>(row.pairs[2 * i]), static_cast<u32>(row.pairs[2 * i + 1]));
        // The kernel's exit path: a worker's entry returns into it.
        for (u32 pool : {0x02079678u, 0x020796D0u, 0x0207970Cu, 0x02079768u}) Wr(pool, kSystem);
        Fake(kThreadExit, [this](u32*) { Call(SysThreadExit_routine.address, {}); });

        // The division hook (the hooks' object is not linked into game tests).
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        Wr(kSockMsgFreeQueuePool, kFreeQueue);
        Wr(kSockMsgBlockPool, kPoolWord);
        Wr(kPoolWord, 0);
        Wr(kSockStackConfigPool, kStackConfig);
        Wr(kStackConfig + kStcAlloc, SockLibAlloc_routine.address);
        Wr(kStackConfig + kStcRelease, SockLibFree_routine.address);
        for (u32 pool : {kSockSettingsPoolStartup, kSockSettingsPoolAlloc, kSockSettingsPoolFree})
            Wr(pool, kSettings);
        Wr(kSettings + kSlsAlloc, kUserAlloc);
        Wr(kSettings + kSlsRelease, kUserFree);
        Wr(kSockLayerStatePool, kLayerState);
        Wr(kLayerState + kSockLayerDefaultRecord, kDefaultRecord);
        Wr(kDefaultRecord + kSockWorkerBlock2, kDefaultWorker2);
        for (u32 a = kHeap; a < kHeap + 0x8000; a += 4) Wr(a, 0xA5A5A5A5);

        Fake(kUserAlloc, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            if (heapEmpty) return 0u;
            const u32 block = heapNext;
            heapNext = (heapNext + r[1] + 7) & ~7u;
            EXPECT_LE(heapNext, kHeapEnd);
            return block;
        });
        Fake(kUserFree, [this](u32* r) { frees.push_back({r[0], r[1], r[2]}); });
        // The two lists behind every word that names them.
        for (u32 pool : {kSockLiveAddHeadPool, kSockLiveRemoveHeadPool, kSockIsInvalidLivePool}) Wr(pool, kLiveHead);
        for (u32 pool : {kSockClosedAddHeadPool, kSockClosedRemoveHeadPool, kSockOnClosedHeadPool})
            Wr(pool, kClosedHead);
        for (u32 pool : {kSockLiveAddRoutinePool, kSockClosedAddRoutinePool})
            Wr(pool, SockListPushFront_routine.address);
        for (u32 pool : {kSockLiveRemoveRoutinePool, kSockClosedRemoveRoutinePool})
            Wr(pool, SockListRemove_routine.address);
        Wr(kLiveHead, 0);
        Wr(kClosedHead, 0);
    }

    // The command pool of `n` messages as its creation leaves it: a block
    // from the library's allocator, the free queue over its start, every
    // message handed in. Call inside Start's body.
    u32 MakePool(u32 n) {
        const u32 slots = (4 * n + 3) & ~3u;
        const u32 block = Call(SockLibAlloc_routine.address, {slots + 44 * n});
        Call(SysMessageQueueInit_routine.address, {kFreeQueue, block, n});
        for (u32 i = 0; i < n; i++) Call(SockMsgFree_routine.address, {block + slots + 44 * i});
        Wr(kPoolWord, block);
        return block;
    }
    u32 FreeCount() { return Rd(kFreeQueue + kMqCount); }
    // The records of a list, first to last.
    std::vector<u32> List(u32 head) {
        std::vector<u32> out;
        for (u32 at = Rd(head); at != 0 && out.size() < 64; at = Rd(at + kSockNext)) out.push_back(at);
        return out;
    }

    u32 PlantTemplate(u32 at, const KindTemplate& t) {
        nds->ARM9Write8(at + kSkcKind, static_cast<u8>(t.kind));
        nds->ARM9Write8(at + kSkcBlocking, static_cast<u8>(t.blocking));
        const u32 halves[][2] = {{kSkcRxSize, t.rx},
                                 {kSkcThreshold, t.threshold},
                                 {kSkcTxSize, t.tx},
                                 {kSkcSlotASize, t.slotA},
                                 {kSkcSlotBSize, t.slotB},
                                 {kSkcRingSize, t.ring},
                                 {kSkcDatagramLimit, t.datagramLimit}};
        for (const auto& h : halves) nds->ARM9Write16(at + h[0], static_cast<u16>(h[1]));
        for (const auto& [off, d] : {std::pair{kSkcWorker1, t.worker1}, std::pair{kSkcWorker2, t.worker2}}) {
            nds->ARM9Write16(at + off + kStdStackSize, static_cast<u16>(d.stack));
            nds->ARM9Write8(at + off + kStdPriority, static_cast<u8>(d.priority));
            nds->ARM9Write8(at + off + kStdCapacity, static_cast<u8>(d.capacity));
        }
        return at;
    }
    u32 Rd16(u32 a) { return nds->ARM9Read16(a); }
    u32 Rd8(u32 a) { return nds->ARM9Read8(a); }
    std::vector<u8> Bytes(u32 a, u32 n) {
        std::vector<u8> out(n);
        for (u32 i = 0; i < n; i++) out[i] = nds->ARM9Read8(a + i);
        return out;
    }
    u32 CurrentThread() { return Rd(kInfo + 4); }
    static u32 ThreadOf(u32 block) { return block + kSwThread; }
};

} // namespace socktest
