// The session's error record, result reports and deferred call queue.
#include <functional>
#include <map>

#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/tests/usession_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"

namespace usession_test {
namespace queue {

constexpr u32 kCallbackA = 0x02180000, kCallbackB = 0x02180100;

struct Seen {
    u32 callback, handle, payload, data;
};

class DocQueueTest : public USessionTest {
protected:
    std::vector<Seen> seen;
    // A recording callback at `address`; `then` runs inside it.
    void Callback(u32 address, std::function<void()> then = {}) {
        Fake(address, [this, address, then](u32* r) {
            seen.push_back({address, r[0], r[1], r[2]});
            if (then) then();
        });
    }
};

TEST_F(DocQueueTest, SetErrorKeepsAtMost255CharactersAndTheCode) {
    PlantString(kData, std::string(300, 'e'));
    PlantDistinct(kSession, 260, 3);                      // an older text: the copy's end shows
    Plant32(kSession + kDocSessionErrorCode, 0x63636363); // every byte set: a narrow store shows
    fentest::MemoryWatch watch = WatchMemory();
    Call(DocSetError_routine, {kHandle, 7, kData});
    fentest::ChangedBytes text{kSession, std::vector<u8>(255, 'e')};
    text.bytes.push_back(0);
    watch.ExpectChanges({text, fentest::At32(kSession + kDocSessionErrorCode, 7)});
}

TEST_F(DocQueueTest, QueueResultByCallbackCodeAndFailures) {
    struct Case {
        const char* what;
        u32 callback, code;
        int failAt;
        u32 queueFails, result;
        bool queued, payload;
        u32 finished;
    };
    const Case cases[] = {
        {"no callback, code 1", 0, 1, 0, 0, 0, false, false, 1},
        {"callback, code 0", kCallbackA, 0, 0, 0, 0, true, true, 0},
        {"callback, code 1", kCallbackA, 1, 0, 0, 0, true, true, 1},
        {"callback, code 2: only 1 finishes", kCallbackA, 2, 0, 0, 0, true, true, 0},
        {"no room for the result", kCallbackA, 0, 1, 0, 0, true, false, 0},
        {"queue out of memory", kCallbackA, 1, 0, 1, 1, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fill(kSession, 1600, 0);
        Plant32(kSession + kDocSessionHash, kTable);
        Plant32(kSession + kDocSessionSlots, c.callback);
        Plant32(kSession + kDocSessionSlots + 4, 0x0001DA7A);
        Plant32(kSession + kDocSessionErrorCode, 0x00051234); // an error word past a halfword
        allocations = 0, failAt = c.failAt, queueResult = c.queueFails;
        const u32 before = next;
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(DocQueueResult_routine, {kHandle, 3, c.code}).r0;
        if (c.callback != 0) {
            EXPECT_EQ(r0, c.result);
        }
        // Of the session only the finished flag (and the queue model's ends);
        // the report's four words, each stored over the heap's poison.
        const u32 report = c.queued ? Peek32(Queue()[0] + kDocCallPayload) : (c.payload ? before : 0);
        std::vector<fentest::ChangedBytes> rows;
        if (c.finished != 0) rows.push_back(fentest::At32(kSession + kDocSessionFinished, 1));
        if (c.callback != 0 && c.payload) {
            rows.push_back(fentest::At32(report + kDocResultValue, 3));
            rows.push_back(fentest::At32(report + kDocResultCode, c.code));
            rows.push_back(fentest::At32(report + kDocResultError, 0x00051234));
            rows.push_back(fentest::At32(report + kDocResultSession, kSession));
        }
        std::vector<std::pair<u32, u32>> ranges = {{kSession, kSession + 1600}};
        if (report != 0) ranges.push_back({report, report + kDocResultBytes});
        watch.ExpectChangesWithin(ranges, rows + watch.AsLeftWithin({{kSession + kDocSessionQueueHead,
                                                                      kSession + kDocSessionQueueTail + 4}}));
        if (c.callback != 0) {
            ExpectCallsTo(DocQueueCall_routine,
                          {{kHandle, kCallbackA, 0x0001DA7A, c.payload ? report : 0, 0, kDocPayloadResult}});
        } else {
            ExpectCallList({});
        }
        const std::vector<u32> q = Queue();
        ASSERT_EQ(q.size(), c.queued ? 1u : 0u);
        if (c.callback == 0) {
            EXPECT_EQ(next, before) << "nothing allocated without a callback";
        }
        if (!c.queued) continue;
        const u32 node = q[0], result = Peek32(node + kDocCallPayload);
        EXPECT_EQ(Peek32(node + kDocCallCallback), kCallbackA);
        EXPECT_EQ(Peek32(node + kDocCallData), 0x0001DA7Au);
        EXPECT_EQ(Peek32(node + kDocCallKind), kDocPayloadResult);
        EXPECT_EQ(Peek32(node + kDocCallKey), 0u);
        if (!c.payload) {
            EXPECT_EQ(result, 0u);
            continue;
        }
        EXPECT_EQ(Size(result), kDocResultBytes);
        EXPECT_EQ(Peek32(result + kDocResultValue), 3u);
        EXPECT_EQ(Peek32(result + kDocResultError), 0x00051234u);
        EXPECT_EQ(Peek32(result + kDocResultSession), kSession);
        EXPECT_EQ(Peek32(result + kDocResultCode), c.code);
    }
}

// Each payload kind: what the run frees, in order, before the payload and the node.
TEST_F(DocQueueTest, RunQueuedCallReleasesThePayloadByKind) {
    Callback(kCallbackA);
    Fake(DocEntryReleaseRequests_routine.address, [this](u32* r) {
        EXPECT_EQ(r[0], kHandle);
        EXPECT_EQ(r[1], 0x00015151u) << "the payload's word +0, whole";
        EXPECT_EQ(r[2], 0u);
    });
    // The word each planted block is kept in: a freed block's word is cleared.
    std::map<u32, u32> cellOf;
    // A pointer array of n fresh blocks planted at payload + off.
    auto array = [this, &cellOf](u32 payload, u32 off, u32 n) {
        std::vector<u32> blocks;
        const u32 a = Allocate(4 * n + 4);
        for (u32 i = 0; i < n; i++) {
            blocks.push_back(Allocate(8));
            Plant32(a + 4 * i, blocks.back());
            cellOf[blocks.back()] = a + 4 * i;
        }
        Plant32(payload + off, a);
        cellOf[a] = payload + off;
        blocks.push_back(a);
        return blocks; // elements, then the array
    };
    auto block = [this, &cellOf](u32 payload, u32 off) {
        const u32 b = Allocate(8);
        Plant32(payload + off, b);
        cellOf[b] = payload + off;
        return std::vector<u32>{b};
    };
    struct Case {
        const char* what;
        u32 kind;
        std::function<std::vector<u32>(u32 payload)> plant; // gives the blocks freed first
    };
    const Case cases[] = {
        {"result report", 1,
         [&](u32 p) {
             block(p, 8);
             return std::vector<u32>{};
         }},
        {"kind 2", 2, [&](u32 p) { return block(p, 8); }},
        {"kind 11", 11, [&](u32 p) { return block(p, 8); }},
        {"kind 4", 4, [&](u32 p) { return block(p, 12); }},
        {"kind 7", 7, [&](u32 p) { return block(p, 16); }},
        {"kind 7 without a block", 7, [&](u32) { return std::vector<u32>{}; }},
        {"kind 8 without a block", 8, [&](u32) { return std::vector<u32>{}; }},
        {"kind 13", 13, [&](u32 p) { return block(p, 8); }},
        {"kind 3, two pairs", 3,
         [&](u32 p) {
             Plant32(p + 56, 2);
             const std::vector<u32> a = array(p, 60, 2), b = array(p, 64, 2);
             return std::vector<u32>{a[0], b[0], a[1], b[1], a[2], b[2]};
         }},
        {"kind 9, three elements", 9,
         [&](u32 p) {
             Plant32(p + 4, 3);
             return array(p, 8, 3);
         }},
        {"kind 9, negative count", 9,
         [&](u32 p) {
             Plant32(p + 4, 0xFFFFFFFF);
             const std::vector<u32> a = array(p, 8, 1);
             return std::vector<u32>{a[1]};
         }},
        {"kind 14, one pair", 14,
         [&](u32 p) {
             Plant32(p + 12, 1);
             const std::vector<u32> a = array(p, 4, 1), b = array(p, 8, 1);
             return std::vector<u32>{a[0], b[0], a[1], b[1]};
         }},
        {"kind 14, count 0", 14,
         [&](u32 p) {
             array(p, 4, 1);
             array(p, 8, 1);
             return std::vector<u32>{};
         }},
        {"kind 12", 12,
         [&](u32 p) {
             Plant32(p, 0x00015151);
             return std::vector<u32>{};
         }},
        {"other kind", 5,
         [&](u32 p) {
             block(p, 8);
             return std::vector<u32>{};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seen.clear(), freed.clear();
        const u32 payload = Allocate(80);
        Fill(payload, 80, 0);
        std::vector<u32> expect = c.plant(payload);
        Append(kCallbackA, 0x0001C0DE, payload, 0, c.kind); // data past a halfword
        const u32 node = Head();
        Plant32(kSession + kDocSessionQueueHead, 0), Plant32(kSession + kDocSessionQueueTail, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Call(DocRunQueuedCall_routine, {kHandle, node});
        // Every freed block's word cleared, the node's payload word last; nothing else.
        std::vector<fentest::ChangedBytes> rows = {fentest::At32(node + kDocCallPayload, 0)};
        for (u32 b : expect) rows.push_back(fentest::At32(cellOf.at(b), 0));
        watch.ExpectChanges(rows);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].handle, kHandle);
        EXPECT_EQ(seen[0].payload, payload);
        EXPECT_EQ(seen[0].data, 0x0001C0DEu);
        expect.push_back(payload);
        expect.push_back(node);
        EXPECT_EQ(freed, expect);
    }
}

TEST_F(DocQueueTest, RunAllRunsCallsQueuedByTheCallbacks) {
    Callback(kCallbackA, [this] {
        if (seen.size() == 1) Append(kCallbackB, 2, 0, 0, 5);
    });
    Callback(kCallbackB);
    Append(kCallbackA, 1, 0, 0, 5);
    Append(kCallbackA, 3, 0, 0, 5);
    const std::vector<u32> n = Queue();
    const u32 meanwhile = next;
    {
        // Both ends cleared before each walk; the run nodes' payload words cleared.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocRunQueuedCalls_routine, {kHandle, 0}).r0, 0u);
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At32(kSession + kDocSessionQueueHead, 0),
                                                               fentest::At32(kSession + kDocSessionQueueTail, 0),
                                                               fentest::At32(n[0] + kDocCallPayload, 0),
                                                               fentest::At32(n[1] + kDocCallPayload, 0)} +
                            watch.AsLeftWithin({{meanwhile, meanwhile + kDocCallBytes}}));
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].data, 1u);
    EXPECT_EQ(seen[1].data, 3u);
    EXPECT_EQ(seen[2].data, 2u) << "queued during the walk, run after it";
    EXPECT_EQ(Head(), 0u);
    EXPECT_EQ(Tail(), 0u);
    EXPECT_TRUE(live.empty()) << "every node freed";
}

TEST_F(DocQueueTest, RunByKeyRunsItsCallsAndResultsAndPutsTheRestBack) {
    std::vector<u32> ran;
    Fake(kCallbackA, [&](u32* r) {
        ran.push_back(r[2]);
        if (r[2] == 1) Append(kCallbackA, 100, 0, 0, 5); // queued meanwhile
    });
    // data = position; key K past a halfword and 5, its low halfword, the
    // other; the third is a result report of key 0. Without a payload the
    // calls are of the plain kind 0 (kind 2 frees a block inside its payload).
    constexpr u32 kKey = 0x00010005;
    Append(kCallbackA, 1, 0, kKey, 0);
    Append(kCallbackA, 2, 0, 5, 0);
    Append(kCallbackA, 3, 0, 0, kDocPayloadResult);
    Append(kCallbackA, 4, 0, kKey, 0);
    Append(kCallbackA, 5, 0, 5, 0);
    Append(kCallbackA, 6, 0, kKey, 0);
    const std::vector<u32> n = Queue();
    const u32 meanwhile = next; // the node the first callback queues
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(DocRunQueuedCalls_routine, {kHandle, kKey}).r0, 0u);
        // The kept chain (2, 5) goes behind the node queued meanwhile; each run
        // node's payload word is cleared (it held none).
        std::vector<fentest::ChangedBytes> rows = {fentest::At32(kSession + kDocSessionQueueHead, meanwhile),
                                                   fentest::At32(kSession + kDocSessionQueueTail, n[4]),
                                                   fentest::At32(n[1] + kDocCallNext, n[4]),
                                                   fentest::At32(n[4] + kDocCallNext, 0)};
        for (u32 i : {0, 2, 3, 5}) rows.push_back(fentest::At32(n[i] + kDocCallPayload, 0));
        const std::vector<fentest::ChangedBytes> queued =
            watch.AsLeftWithin({{meanwhile, meanwhile + kDocCallBytes}});
        watch.ExpectChanges(rows + queued);
        EXPECT_EQ(Peek32(meanwhile + kDocCallNext), n[1]);
    }
    EXPECT_EQ(ran, (std::vector<u32>{1, 3, 4, 6}));
    std::vector<u32> left;
    for (u32 node : Queue()) left.push_back(Peek32(node + kDocCallData));
    EXPECT_EQ(left, (std::vector<u32>{100, 2, 5}));
    EXPECT_EQ(Peek32(Tail() + kDocCallData), 5u);
    EXPECT_EQ(Peek32(Tail() + kDocCallNext), 0u);
    EXPECT_EQ(Queue().back(), Tail());
}

TEST_F(DocQueueTest, RunByKeyWithEveryCallRunLeavesTheQueueAsTheCallbacksLeftIt) {
    std::vector<u32> ran;
    Fake(kCallbackA, [&](u32* r) {
        ran.push_back(r[2]);
        if (r[2] == 2) Append(kCallbackA, 9, 0, 5, 0); // same key: waits for the next call
    });
    Append(kCallbackA, 1, 0, 5, 0);
    Append(kCallbackA, 2, 0, 5, 0);
    Call(DocRunQueuedCalls_routine, {kHandle, 5});
    EXPECT_EQ(ran, (std::vector<u32>{1, 2}));
    ASSERT_EQ(Queue().size(), 1u);
    EXPECT_EQ(Head(), Tail());
    EXPECT_EQ(Peek32(Head() + kDocCallData), 9u);
}

} // namespace queue
} // namespace usession_test
