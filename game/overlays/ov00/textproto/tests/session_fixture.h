// The text-protocol sessions' tests' fixture: overlay 0 loaded, a session
// record behind its handle word, the upper library's allocator as a host model
// over a guest heap, and its hash table as a model over entry records in guest
// memory (ULibHashGet compares the probe's key, ULibHashForEachB calls the
// element routine per entry until it answers 0). The walk adapter and the
// request finder of the entry table are doubled as their contracts state them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace textproto_test {
using namespace ov00;

class SessionTest : public fentest::GameTest {
protected:
    static constexpr u32 kHandle = 0x02110000, kSession = 0x02120000, kSessionBytes = 0x640;
    static constexpr u32 kTable = 0x02118000; // the entry table's record: only its address is passed
    static constexpr u32 kHeap = 0x02200000, kHeapEnd = 0x02300000;
    static constexpr u32 kData = 0x02130000; // texts and records a test plants

    std::map<u32, u32> live; // block -> size
    std::vector<u32> freed;  // blocks freed, in order
    u32 next = kHeap;
    int allocations = 0, failAt = 0; // failAt: the n-th allocation fails (0: none)
    std::vector<u32> entries;        // the entry table's records, in walk order

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantStringWordTest();
        Fill(kSession, kSessionBytes, 0);
        Plant32(kHandle, kSession);
        Plant32(kSession + kDocEntryTable, kTable);
        Fake(ULibAlloc_routine.address, [this](u32* r) { return Allocate(r[0]); });
        Fake(ULibFree_routine.address, [this](u32* r) {
            if (r[0] == 0) return;
            EXPECT_EQ(live.count(r[0]), 1u) << "free of a block not allocated: " << std::hex << r[0];
            live.erase(r[0]);
            freed.push_back(r[0]);
        });
        Fake(ULibHashGet_routine.address, [this](u32* r) -> u32 {
            if (r[0] == 0) return 0;
            EXPECT_EQ(r[0], kTable);
            for (u32 e : entries)
                if (Peek32(e + kDocEntryId) == Peek32(r[1] + kDocEntryId)) return e;
            return 0;
        });
        Fake(ULibHashForEachB_routine.address, [this](u32* r) -> u32 {
            EXPECT_EQ(r[0], kTable);
            const u32 routine = r[1], context = r[2];
            const std::vector<u32> walk = entries;
            for (u32 e : walk)
                if (fentest::GuestCall(routine, {e, context}) == 0) return e;
            return 0;
        });
        // visit(element, context {handle, routine, word}) = routine(handle, element, word)
        Fake(DocEntryWalkAdapter_routine.address, [](u32* r) {
            const u32 element = r[0], context = r[1];
            r[0] = fentest::GuestCall(RecompRead32(context + 4),
                                      {RecompRead32(context), element, RecompRead32(context + 8)});
        });
        // context {id, result}: the entry whose record at +8, or else +12, starts with the id
        Fake(DocEntryFindBySerialCb_routine.address, [](u32* r) -> u32 {
            const u32 entry = r[1], context = r[2], id = RecompRead32(context);
            for (u32 field : {kDocEntryDetailA, kDocEntryDetailB}) {
                const u32 record = RecompRead32(entry + field);
                if (record != 0 && RecompRead32(record) == id) {
                    RecompWrite32(context + 4, entry);
                    return 0;
                }
            }
            return 1;
        });
    }

    u32 Allocate(u32 size) {
        if (++allocations == failAt) return 0;
        const u32 block = next;
        next += (size + 15) & ~15u;
        EXPECT_LT(next, kHeapEnd) << "test heap exhausted";
        live[block] = size;
        return block;
    }
    u32 Session(u32 offset) { return Peek32(kSession + offset); }
    void SetSession(u32 offset, u32 value) { Plant32(kSession + offset, value); }

    // An entry record in guest memory, added to the table.
    u32 AddEntry(u32 key, u32 recordA = 0, u32 recordB = 0, u32 cached = 0, u32 text = 0, u32 state = 0) {
        const u32 e = kData + 0x8000 + kDocEntryBytes * static_cast<u32>(entries.size());
        Fill(e, kDocEntryBytes, 0);
        Plant32(e + kDocEntryId, key), Plant32(e + kDocEntryDetailA, recordA), Plant32(e + kDocEntryDetailB, recordB);
        Plant32(e + kDocEntryCached, cached), Plant32(e + kDocEntryBuffer, text), Plant32(e + kDocEntryState, state);
        entries.push_back(e);
        return e;
    }
    // A queue of operations, newest (the head) first; returns their addresses.
    std::vector<u32> QueueOps(const std::vector<u32>& ids, const std::vector<u32>& results = {}) {
        std::vector<u32> ops;
        for (size_t i = 0; i < ids.size(); i++) {
            const u32 op = kData + 0x4000 + 64 * static_cast<u32>(i);
            Fill(op, 36, 0);
            Plant32(op + kDopId, ids[i]);
            Plant32(op + kDopResult, i < results.size() ? results[i] : 0);
            ops.push_back(op);
        }
        for (size_t i = 0; i + 1 < ops.size(); i++) Plant32(ops[i] + kDopNext, ops[i + 1]);
        SetSession(kDocOpQueue, ops.empty() ? 0 : ops[0]);
        return ops;
    }
    // The queue as it stands, head first.
    std::vector<u32> Queue() {
        std::vector<u32> out;
        for (u32 op = Session(kDocOpQueue); op != 0 && out.size() < 16; op = Peek32(op + kDopNext)) out.push_back(op);
        return out;
    }
    // DocRequestFree as its contract has it, for operations the test planted
    // (their data is the test's): only the calls are recorded.
    void RecordOpRelease() { Spy(DocRequestFree_routine.address); }
};

} // namespace textproto_test
