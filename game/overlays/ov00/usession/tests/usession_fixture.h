// The upper session routines' tests' fixture: overlay 0 loaded, a session
// behind its handle word, and host models of what these routines call that is
// not translated here: the upper library's allocator over a guest heap (it can
// fail the n-th allocation), the bounded copy, the status text, the call queue's append and the
// entry table, each as its contract has it. Contents stay in guest memory.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace usession_test {
using namespace ov00;

class USessionTest : public fentest::GameTest {
protected:
    static constexpr u32 kHandle = 0x02100000, kSession = 0x02101000, kTable = 0x02102000;
    static constexpr u32 kSlots = 0x02103000; // the entry table's elements, 32 bytes each
    static constexpr u32 kData = 0x02110000;  // texts and records a test plants
    static constexpr u32 kHeap = 0x02200000, kHeapEnd = 0x02300000;

    std::map<u32, u32> live; // block -> size
    std::vector<u32> freed;  // ULibFree's blocks in order (0 included)
    u32 next = kHeap;
    int allocations = 0, failAt = 0; // failAt: the n-th allocation fails (0: none)
    u32 queueResult = 0;             // what the DocQueueCall model answers
    std::map<u32, u32> entries;      // entry table model: id -> element address
    u32 nextSlot = kSlots;
    bool tableRefuses = false; // ULibHashPut keeps nothing (its allocation failed)

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantStringWordTest();
        Fill(kSession, 1600, 0);
        Plant32(kHandle, kSession);
        Plant32(kSession + kDocSessionHash, kTable);
        Fake(ULibAlloc_routine.address, [this](u32* r) { return Allocate(r[0]); });
        Fake(ULibFree_routine.address, [this](u32* r) {
            freed.push_back(r[0]);
            if (r[0] != 0) {
                EXPECT_EQ(live.count(r[0]), 1u) << "free of a block not allocated: " << std::hex << r[0];
                live.erase(r[0]);
            }
        });
        // DocCopyFixed (destination, text, n): n characters, zero-filled, then
        // a zero at n - 1.
        Fake(DocCopyFixed_routine.address, [this](u32* r) {
            bool ended = false;
            for (u32 i = 0; i < r[2]; i++) {
                const u8 c = ended ? 0 : Peek8(r[1] + i);
                ended = ended || c == 0;
                Put8(r[0] + i, c);
            }
            Put8(r[0] + r[2] - 1, 0);
        });
        // DocSetStatusText (handle, text): at most 255 characters, terminated.
        Fake(DocSetStatusText_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            PlantString(kSession, String(r[1], 255));
        });
        Fake(DocQueueCall_routine.address, [this](u32* r) { return QueueCall(r); });
        UseEntryTable();
    }

    // ULibAlloc: a block, or 0 when this is the allocation told to fail.
    u32 Allocate(u32 size) {
        if (++allocations == failAt) return 0;
        const u32 block = next;
        next += (size + 15) & ~15u;
        EXPECT_LT(next, kHeapEnd) << "test heap exhausted";
        live[block] = size;
        return block;
    }

    u32 Size(u32 block) { return live.count(block) ? live[block] : 0; }

    // DocQueueCall (handle, callback, data, payload; request, kind): a 24-byte
    // node at the tail of the queue; 1 when told to fail, nothing queued.
    u32 QueueCall(u32* r) {
        EXPECT_EQ(r[0], kHandle);
        if (queueResult != 0) return queueResult;
        const u32 request = fen::StackArg(0), kind = fen::StackArg(1);
        return Append(r[1], r[2], r[3], request != 0 ? Peek32(request + kDocRequestId) : 0, kind);
    }
    u32 Append(u32 callback, u32 data, u32 payload, u32 key, u32 kind) {
        const u32 node = Allocate(kDocCallBytes);
        Plant32(node + kDocCallCallback, callback), Plant32(node + kDocCallData, data);
        Plant32(node + kDocCallPayload, payload), Plant32(node + kDocCallKind, kind);
        Plant32(node + kDocCallKey, key), Plant32(node + kDocCallNext, 0);
        if (Head() == 0) Plant32(kSession + kDocSessionQueueHead, node);
        if (Tail() != 0) Plant32(Tail() + kDocCallNext, node);
        Plant32(kSession + kDocSessionQueueTail, node);
        return 0;
    }
    u32 Head() { return Peek32(kSession + kDocSessionQueueHead); }
    u32 Tail() { return Peek32(kSession + kDocSessionQueueTail); }
    // The queue's nodes from the head, following the next words.
    std::vector<u32> Queue() {
        std::vector<u32> nodes;
        for (u32 n = Head(); n != 0 && nodes.size() < 64; n = Peek32(n + kDocCallNext)) nodes.push_back(n);
        return nodes;
    }

    // The entry table: DocHashLookup (handle, id, out), ULibHashPut (table,
    // element: a copy is kept, an equal one overwritten), ULibHashRemove
    // (table, element: the equal one goes, through the release callback).
    std::vector<u32> released; // ids the table released
    void UseEntryTable() {
        Fake(DocHashLookup_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            const auto it = entries.find(r[1]);
            const u32 e = it == entries.end() ? 0 : it->second;
            if (r[2] != 0) Plant32(r[2], e);
            return e != 0 ? 1u : 0u;
        });
        Fake(ULibHashPut_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kTable);
            if (tableRefuses) return;
            const u32 id = Peek32(r[1]);
            if (!entries.count(id)) {
                entries[id] = nextSlot;
                nextSlot += kDocEntryBytes;
            }
            for (u32 i = 0; i < kDocEntryBytes; i += 4) Plant32(entries[id] + i, Peek32(r[1] + i));
        });
        Fake(ULibHashRemove_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kTable);
            const u32 id = Peek32(r[1]);
            if (entries.erase(id)) released.push_back(id);
        });
    }
};

} // namespace usession_test
