// The text-protocol sessions' tests' fixture: overlay 0 loaded, a session
// record behind its handle word, the upper library's real allocator over the
// hook model of ulib_heap.h, and the session's entry table as the real hash
// table the session makes, with the upper session's entry callbacks.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_heap.h"
#include "game/tests/fixture/game_test.h"

namespace textproto_test {
using namespace ov00;

class SessionTest : public ulib_test::WithULibHeap<fentest::GameTest> {
protected:
    static constexpr u32 kHandle = 0x02110000, kSession = 0x02120000, kSessionBytes = 0x640;
    static constexpr u32 kHookTable = 0x02100000, kHeap = 0x02190000, kHeapEnd = ov00::kOverlayBase;
    static constexpr u32 kAllocHook = 0x02180000, kFreeHook = 0x02180010, kReallocHook = 0x02180020;
    static constexpr u32 kData = 0x02130000;    // texts and records a test plants
    static constexpr u32 kStaging = 0x0213F000; // an entry before the table copies it in

    u32 table = 0;            // the session's entry table
    std::vector<u32> entries; // the table's copies of the entries added, in the order added

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantStringWordTest();
        PlantULibHeap(kHookTable, kAllocHook, kFreeHook, kReallocHook, kHeap, kHeapEnd);
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        Fill(kSession, kSessionBytes, 0);
        Plant32(kHandle, kSession);
        ClearEntries();
    }

    // A new, empty entry table in the session, made as the session makes
    // its own: 32-byte entries in 4 buckets.
    void ClearEntries() {
        table = Call(ULibHashCreateDefault_routine,
                     {kDocEntryBytes, 4, DocEntryHash_routine.address, DocEntryCompare_routine.address},
                     {DocEntryRelease_routine.address})
                    .r0;
        ASSERT_NE(table, 0u);
        Plant32(kSession + kDocSessionHash, table);
        entries.clear();
    }

    // The width of the session's field at `offset`: its words (socket, state, counts, numbers,
    // links, the buffers' words, the slots, the queue), the port's halfword and each text's
    // first byte (a text is emptied by it); 0 where no field is named.
    static u32 SessionFieldWidth(u32 offset) {
        for (u32 text : {kDocSessionIdentityA, kDocSessionIdentityB, kDocSessionIdentityC, kDocSessionSecret,
                         kDocSessionStatusTextA, kDocSessionStatusTextB, kDocReceivedText})
            if (offset == text) return 1;
        if (offset >= kDocSessionLocalPort && offset < kDocSessionLocalPort + 2) return 2;
        for (const auto& [buffer, words] : {std::pair<u32, u32>{kDocRecvBuf, 4},
                                            {kDocMsgBuf, 2},
                                            {kDocSessionOutput, 4},
                                            {kDocSessionOptionTextA, 4},
                                            {kDocSessionOptionTextB, 4}})
            if (offset >= buffer && offset < buffer + 4 * words) return 4;
        if (offset >= kDocSessionSlots && offset < kDocSessionSlots + 9 * kDocSessionSlotBytes) return 4;
        for (u32 word : {kDocSocket, kDocSessionState, kDocNextOpId, kDocSessionRequests, kDocSessionCount,
                         kDocSessionSecondNumber, kDocSessionOwnId, kDocSessionNumber, kDocSessionQueryCount,
                         kDocSessionFinished, kDocSessionLinks, kDocSessionStatusNumber, kDocLastActivity,
                         kDocSessionPairs, kDocSessionHash, kDocSessionErrorCode, kDocSessionEntryCount,
                         kDocSessionQueueHead, kDocSessionQueueTail})
            if (offset >= word && offset < word + 4) return 4;
        return 0;
    }
    // Every store into the session as wide as its field: a count or state of 0 stored as a
    // halfword over a small word shows only here.
    static void ExpectSessionStoreWidths(fentest::MemoryWatch& watch, u32 session = kSession) {
        watch.ExpectFieldWidths(
            [session](u32 a) { return a - session < kSessionBytes ? SessionFieldWidth(a - session) : 0; });
    }
    void CheckStoreWidths(fentest::MemoryWatch& watch) override { ExpectSessionStoreWidths(watch); }

    u32 Session(u32 offset) { return Peek32(kSession + offset); }
    void SetSession(u32 offset, u32 value) { Plant32(kSession + offset, value); }

    // An entry added to the table; returns the table's copy.
    u32 AddEntry(u32 key, u32 recordA = 0, u32 recordB = 0, u32 cached = 0, u32 text = 0, u32 state = 0) {
        Fill(kStaging, kDocEntryBytes, 0);
        Plant32(kStaging + kDocEntryId, key), Plant32(kStaging + kDocEntryDetailA, recordA);
        Plant32(kStaging + kDocEntryDetailB, recordB), Plant32(kStaging + kDocEntryCached, cached);
        Plant32(kStaging + kDocEntryBuffer, text), Plant32(kStaging + kDocEntryState, state);
        const u32 e = Call(ULibHashPut_routine, {table, kStaging}).r0;
        EXPECT_NE(e, 0u);
        entries.push_back(e);
        return e;
    }
    // A queue of requests (not queries, no data block) on the heap, newest
    // (the head) first; returns their addresses.
    std::vector<u32> QueueOps(const std::vector<u32>& ids, const std::vector<u32>& results = {}) {
        std::vector<u32> ops;
        for (size_t i = 0; i < ids.size(); i++) {
            // Each in a 64 KiB page of its own: a queue link stored as a halfword shows.
            const u32 op = Allocate(kDocRequestBytes);
            Allocate(0x10000 - ((kDocRequestBytes + 15) & ~15u));
            Fill(op, kDocRequestBytes, 0);
            Plant32(op + kDocRequestId, ids[i]);
            Plant32(op + kDocRequestResult, i < results.size() ? results[i] : 0);
            ops.push_back(op);
        }
        for (size_t i = 0; i + 1 < ops.size(); i++) Plant32(ops[i] + kDocRequestNext, ops[i + 1]);
        SetSession(kDocSessionRequests, ops.empty() ? 0 : ops[0]);
        return ops;
    }
    // The queue as it stands, head first.
    std::vector<u32> Queue() {
        std::vector<u32> out;
        for (u32 op = Session(kDocSessionRequests); op != 0 && out.size() < 16; op = Peek32(op + kDocRequestNext))
            out.push_back(op);
        return out;
    }
};

} // namespace textproto_test
