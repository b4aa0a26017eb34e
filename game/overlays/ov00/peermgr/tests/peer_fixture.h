// A peer manager in guest memory with the upper library's allocator, arrays,
// hash and clock as recording doubles that answer as their contracts say: a
// bump heap that can fail any one allocation and keeps the set of live blocks,
// a hash modelled as the list of entry addresses put into it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace peermgr_test {
using namespace ov00;

// The C library generator's multiplier, planted behind its word.
constexpr u32 kRandMultiplier = 1103515245;

class PeerManagerTest : public fentest::GameTest {
protected:
    static constexpr u32 kManager = 0x02100000, kHashRecord = 0x02100100, kMgrArray = 0x02100200,
                         kEmptyText = 0x02100300, kRandState = 0x02100400, kHeap = 0x02180000,
                         kAllocTable = 0x02100500, kMgrArrayBlock = 0x02100600;
    static constexpr u32 kAllocHook = 0x02300800, kFreeHook = 0x02300810;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Fill(kManager, 76, 0);
        Plant32(kManager + kUpPeerMgrSocket, 7);
        Plant32(kManager + kUpPeerMgrHash, kHashRecord);
        Plant32(kManager + kUpPeerMgrArray, kMgrArray);
        Plant32(kManager + kUpPeerMgrSendCapacity, 0x400);
        Plant32(kManager + kUpPeerMgrRecvCapacity, 0x300);
        Put8(kEmptyText, 0);
        // The C library's generator behind its words.
        Plant32(0x020895D8, kRandState);
        Plant32(0x020895F0, kRandState);
        Plant32(0x020895DC, kRandMultiplier);
        Plant32(0x020895E0, 0x7FFF);
        // The upper library's allocator hooks behind its table's word.
        Fill(kAllocTable, 24, 0);
        Plant32(kULibHookTablePool, kAllocTable);
        Plant32(kAllocTable + kUhtAlloc, kAllocHook);
        Plant32(kAllocTable + kUhtFree, kFreeHook);
        Fake(kAllocHook, [this](u32* r) { r[0] = Allocate(r[0]); });
        Fake(UpPeerEntryAllocate_routine.address, [this](u32* r) { r[0] = Allocate(kUpPeerEntryBytes); });
        Fake(kFreeHook, [this](u32* r) {
            EXPECT_EQ(live.erase(r[0]), 1u) << "freed a block that is not live";
            freed.push_back(r[0]);
        });
        // The manager's own array: an empty one over a live block.
        Fill(kMgrArray, kULibArrayBytes, 0);
        Plant32(kMgrArray + kUlaCapacity, 4), Plant32(kMgrArray + kUlaElementSize, 4);
        Plant32(kMgrArray + kUlaData, kMgrArrayBlock);
        Fake(ULibHashPut_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHashRecord);
            if (hashTakes) hash.push_back(Peek32(r[1]));
        });
        Fake(UpPeerLookup_routine.address, [this](u32* r) {
            u32 found = 0;
            for (u32 e : hash)
                if (Peek32(e + kUpPeerEntryAddress) == r[1] && Peek16(e + kUpPeerEntryPort) == (r[2] & 0xFFFF))
                    found = e;
            r[0] = found;
        });
        Fake(ULibMilliseconds_routine.address, [this](u32* r) { r[0] = now; });
        // Null data becomes an empty text of length 0; -1 counts the text and its zero.
        Fake(UpPeerPayloadNormalize_routine.address, [this](u32* r) {
            if (Peek32(r[0]) == 0) {
                Plant32(r[0], kEmptyText);
                Plant32(r[1], 0);
            } else if (Peek32(r[1]) == ~0u) {
                Plant32(r[1], static_cast<u32>(String(Peek32(r[0])).size()) + 1);
            }
        });
    }

    // The manager's message framing as its contract gives it: the header in the
    // entry's send buffer when the message fits (prefix in mode 2, signature,
    // kind, sequence and expected sequence high byte first), else the entry
    // closed with code 1 and the flag word set.
    void FrameMessages() {
        Fake(UpPeerMsgBegin_routine.address, [this](u32* r) {
            const u32 e = r[0], kind = r[1], size = r[2], flag = r[3];
            if (msgBeginStops) {
                r[0] = 0;
                return;
            }
            const u32 buf = e + kUpPeerEntrySendBuffer, data = Peek32(buf + kUpPeerBufData),
                      pos = Peek32(buf + kUpPeerBufPosition);
            if (Peek32(buf + kUpPeerBufCapacity) - pos < size) {
                closed.push_back(e);
                Plant32(flag, 1);
                r[0] = 1;
                return;
            }
            queue.push_back({e, pos, size});
            std::vector<u8> head;
            const u32 prefix = Peek32(Peek32(e + kUpPeerEntryManager) + kUpPeerMgrPrefixLength);
            if (prefix == 2) head = {static_cast<u8>(size - 2), static_cast<u8>((size - 2) >> 8)};
            const u32 seq = Peek16(e + kUpPeerEntrySendSeq), expect = Peek16(e + kUpPeerEntryExpectSeq);
            for (u8 b : {u8{kSig0}, u8{kSig1}, static_cast<u8>(kind), static_cast<u8>(seq >> 8), static_cast<u8>(seq),
                         static_cast<u8>(expect >> 8), static_cast<u8>(expect)})
                head.push_back(b);
            Put16(e + kUpPeerEntrySendSeq, seq + 1);
            PlantBytes(data + pos, head);
            Plant32(buf + kUpPeerBufPosition, pos + static_cast<u32>(head.size()));
            Plant32(flag, 0);
            r[0] = 1;
        });
        // Sends the newest queued message of the entry.
        Fake(UpPeerMsgSend_routine.address, [this](u32* r) {
            const Queued* last = nullptr;
            for (const Queued& q : queue)
                if (q.entry == r[0]) last = &q;
            EXPECT_NE(last, nullptr);
            if (last != nullptr) {
                const u32 data = Peek32(r[0] + kUpPeerEntrySendBuffer + kUpPeerBufData);
                sent.push_back(Bytes(data + last->offset, last->length));
            }
            r[0] = msgSendResult;
        });
    }

    // A block from the bump heap, or 0 for the allocation numbered failAt.
    u32 Allocate(u32 size) {
        if (allocations++ == failAt) return 0;
        const u32 block = heapTop;
        heapTop += (size + 15) & ~15u;
        Fill(block, size, 0xCD);
        live.insert(block);
        return block;
    }
    u32 Peek16(u32 a) { return Peek8(a) | Peek8(a + 1) << 8; }

    // The signature bytes of every message (overlay data; any two do here).
    static constexpr u8 kSig0 = 'P', kSig1 = 'M';
    struct Queued {
        u32 entry, offset, length;
    };
    std::vector<Queued> queue;
    std::vector<std::vector<u8>> sent;
    std::vector<u32> closed;
    bool msgBeginStops = false;
    u32 msgSendResult = 1;

    u32 now = 1000;
    u32 heapTop = kHeap, allocations = 0, failAt = ~0u;
    bool hashTakes = true;
    std::set<u32> live;
    std::vector<u32> freed;
    // The manager and its array's record and block, as UpPeerStart would leave them.
    void ManagerIsLive() { live.insert({kManager, kMgrArray, kMgrArrayBlock}); }
    std::vector<u32> hash;
};

// The check bit a seed must carry at each position, as the peers agree on it.
inline u32 ModelNextBit(u32 bit, u32 i, u8 prev, u8 first) {
    auto check = [](u32 v) { return (v & kUpPeerTokenCheckBit) != 0 ? 1u : 0u; };
    return bit ^ (prev < first ? 1u : 0u) ^ check(i ^ prev) ^ check(first) ^
           (first < kUpPeerTokenThreshold ? 1u : 0u);
}

} // namespace peermgr_test
