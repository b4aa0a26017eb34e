// The query engine's queues against a host model, the start of pending
// queries under the in-flight limit, and the step's order and its idle event.
// The close and the clearing of the queues are in engine_ip_test.cpp.
#include <deque>
#include <string>
#include <vector>

#include "game/overlays/ov00/upper_protocols/server_list/srvlist_layout.h"
#include "game/overlays/ov00/upper_protocols/server_list/tests/srvlist_fixture.h"

namespace srvlist_engine_test {
namespace {
using namespace srvlist_test;

class SrvListEngineTest : public SrvListTest {
protected:
    static constexpr u32 kQueue = kData + 0x100, kEngineEvent = 0x02180200, kEngineUser = 0x5EED0003;
    u32 Rec(u32 i) { return kData + 0x200 + kUpServerRecordBytes * i; }

    // The queue's records by their links, checked against its ends and count.
    std::vector<u32> Chain(u32 q) {
        std::vector<u32> out;
        for (u32 rec = Peek32(q + kUqqFirst); rec != 0 && out.size() < 16; rec = Peek32(rec + kUsrNext))
            out.push_back(rec);
        EXPECT_EQ(Peek32(q + kUqqLast), out.empty() ? 0u : out.back());
        EXPECT_EQ(Peek32(q + kUqqCount), out.size());
        return out;
    }
    void HostAppend(u32 q, u32 rec) {
        Plant32(rec + kUsrNext, 0);
        if (Peek32(q + kUqqLast) != 0)
            Plant32(Peek32(q + kUqqLast) + kUsrNext, rec);
        else
            Plant32(q + kUqqFirst, rec);
        Plant32(q + kUqqLast, rec);
        Plant32(q + kUqqCount, Peek32(q + kUqqCount) + 1);
    }
};

TEST_F(SrvListEngineTest, QueueOperationsAgreeWithAHostDeque) {
    Fill(kQueue, 12, 0);
    for (u32 i = 0; i < 5; i++) Plant32(Rec(i) + kUsrNext, 0xDEAF0000 + i);
    struct Step {
        char op; // a append, p pop, r remove, c clear
        u32 rec;
        u32 result; // pop: the record index + 1 or 0; remove: 1 or 0
    };
    const Step steps[] = {
        {'p', 0, 0}, {'a', 0, 0}, {'a', 1, 0}, {'a', 2, 0}, {'r', 1, 1}, {'r', 1, 0},
        {'r', 2, 1}, {'a', 3, 0}, {'r', 0, 1}, {'p', 0, 4}, {'p', 0, 0}, {'a', 4, 0},
        {'a', 1, 0}, {'c', 0, 0}, {'r', 4, 0}, {'a', 2, 0}, {'r', 2, 1}, // the only record: both ends back to 0
    };
    std::deque<u32> model;
    for (const Step& s : steps) {
        const std::string what = std::string(1, s.op) + std::to_string(s.rec);
        SCOPED_TRACE(what);
        // The words each operation stores, from the model before it: the
        // queue's ends and count and the links it changes, no other.
        using fentest::At32;
        const u32 n = static_cast<u32>(model.size()), rec = Rec(s.rec);
        std::vector<fentest::ChangedBytes> rows;
        if (s.op == 'a') {
            rows = {At32(rec + kUsrNext, 0), At32(n ? model.back() + kUsrNext : kQueue + kUqqFirst, rec),
                    At32(kQueue + kUqqLast, rec), At32(kQueue + kUqqCount, n + 1)};
        } else if (s.op == 'p' && n != 0) {
            rows = {At32(kQueue + kUqqFirst, n > 1 ? model[1] : 0), At32(kQueue + kUqqCount, n - 1)};
            if (n == 1) rows.push_back(At32(kQueue + kUqqLast, 0));
        } else if (s.op == 'r') {
            for (u32 i = 0; i < n; i++) {
                if (model[i] != rec) continue;
                const u32 after = i + 1 < n ? model[i + 1] : 0, before = i ? model[i - 1] : 0;
                rows = {At32(i ? before + kUsrNext : kQueue + kUqqFirst, after), At32(kQueue + kUqqCount, n - 1)};
                if (i + 1 == n) rows.push_back(At32(kQueue + kUqqLast, before));
            }
        } else if (s.op == 'c') {
            rows = {fentest::ZerosAt(kQueue, 12)};
        }
        fentest::MemoryWatch watch = WatchMemory();
        if (s.op == 'a') {
            Call(UpQueryQueueAppend_routine, {kQueue, Rec(s.rec)});
            model.push_back(Rec(s.rec));
        } else if (s.op == 'p') {
            const u32 got = Call(UpQueryQueuePop_routine, {kQueue}).r0;
            EXPECT_EQ(got, s.result == 0 ? 0 : Rec(s.result - 1)) << what;
            if (!model.empty()) model.pop_front();
        } else if (s.op == 'r') {
            EXPECT_EQ(Call(UpQueryQueueRemove_routine, {kQueue, Rec(s.rec)}).r0, s.result) << what;
            for (auto it = model.begin(); it != model.end(); ++it) {
                if (*it == Rec(s.rec)) {
                    model.erase(it);
                    break;
                }
            }
        } else {
            Call(UpQueryQueueClear_routine, {kQueue});
            model.clear();
        }
        watch.ExpectChanges(rows);
        EXPECT_EQ(Chain(kQueue), std::vector<u32>(model.begin(), model.end())) << what;
    }
}

TEST_F(SrvListEngineTest, StepsKeepOneQueryInFlightUnderALimitOfOneAndReportIdleAfterTheLast) {
    Plant32(kObject + kUqeLimit, 1);
    Plant32(kObject + kUqeEvent, kEngineEvent);
    Plant32(kObject + kUqeUser, kEngineUser);
    Spy(kEngineEvent);
    for (u32 i = 0; i < 5; i++) HostAppend(kObject + kUqePending, Rec(i));
    std::vector<u32> sentRecords, order;
    Fake(UpQuerySend_routine.address, [&](u32* r) { // sends and queues the record in flight
        EXPECT_EQ(r[0], kObject);
        sentRecords.push_back(r[1]);
        HostAppend(kObject + kUqeInFlight, r[1]);
    });
    Fake(UpQueryReceive_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], kObject);
        EXPECT_EQ(r[1], 0u);
        order.push_back(1);
    });
    Fake(UpQueryTimeouts_routine.address, [&](u32* r) { // the oldest query ends
        EXPECT_EQ(r[0], kObject);
        order.push_back(2);
        const u32 q = kObject + kUqeInFlight, first = Peek32(q + kUqqFirst);
        Plant32(q + kUqqFirst, Peek32(first + kUsrNext));
        if (Peek32(q + kUqqFirst) == 0) Plant32(q + kUqqLast, 0);
        Plant32(q + kUqqCount, Peek32(q + kUqqCount) - 1);
    });

    CallChanging(UpQueryStep_routine, {kObject}, {});
    EXPECT_TRUE(order.empty()) << "an idle engine does nothing, pending records or not";
    // Under a limit of one, one record off the pending queue; the in-flight
    // queue is the send double's.
    const u32 inFlight = kObject + kUqeInFlight, pending = kObject + kUqePending;
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpQueryStartPending_routine, {kObject});
        watch.ExpectChanges(watch.AsLeftWithin({{inFlight, inFlight + 12}, {Rec(0), Rec(5)}}) +
                            std::vector<fentest::ChangedBytes>{fentest::At32(pending + kUqqFirst, Rec(1)),
                                                               fentest::At32(pending + kUqqCount, 4)});
    }
    EXPECT_EQ(sentRecords, (std::vector<u32>{Rec(0)}));
    for (u32 i = 1; i <= 5; i++) {
        order.clear();
        // The last step, nothing pending: only the time-out double's change.
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpQueryStep_routine, {kObject});
        if (i == 5)
            watch.ExpectChanges(watch.AsLeftWithin({{inFlight, inFlight + 12}}));
        else
            watch.Stop();
        EXPECT_EQ(order, (std::vector<u32>{1, 2})) << "replies are taken before time-outs";
        EXPECT_EQ(Peek32(kObject + kUqeInFlight + kUqqCount), i < 5 ? 1u : 0u) << i;
        EXPECT_EQ(CallsTo(kEngineEvent).size(), i < 5 ? 0u : 1u) << i;
    }
    EXPECT_EQ(sentRecords, (std::vector<u32>{Rec(0), Rec(1), Rec(2), Rec(3), Rec(4)}));
    const auto events = CallsTo(kEngineEvent);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].r0, kObject);
    EXPECT_EQ(events[0].r1, kUqeEventIdle);
    EXPECT_EQ(events[0].r2, 0u);
    EXPECT_EQ(events[0].r3, kEngineUser);
}

// Queue counts and the in-flight limit are whole words: past 16 bits they
// carry and borrow across the halfword, and the start and the step compare
// them whole.
TEST_F(SrvListEngineTest, CountsAndTheLimitPastSixteenBitsAreWhole) {
    using fentest::At32;
    // Append onto 0x1FFFF, pop and remove from 0x20000 (two records queued).
    Fill(kQueue, 12, 0);
    for (u32 i = 0; i < 3; i++) PlantDistinct(Rec(i), kUpServerRecordBytes, static_cast<u8>(0x21 + i));
    HostAppend(kQueue, Rec(0));
    HostAppend(kQueue, Rec(1));
    Plant32(kQueue + kUqqCount, 0x1FFFF);
    CallChanging(UpQueryQueueAppend_routine, {kQueue, Rec(2)},
                 {At32(Rec(2) + kUsrNext, 0), At32(Rec(1) + kUsrNext, Rec(2)), At32(kQueue + kUqqLast, Rec(2)),
                  At32(kQueue + kUqqCount, 0x20000)});
    EXPECT_EQ(CallChanging(UpQueryQueuePop_routine, {kQueue},
                           {At32(kQueue + kUqqFirst, Rec(1)), At32(kQueue + kUqqCount, 0x1FFFF)}),
              Rec(0));
    Plant32(kQueue + kUqqCount, 0x20000);
    EXPECT_EQ(CallChanging(
                  UpQueryQueueRemove_routine, {kQueue, Rec(2)},
                  {At32(Rec(1) + kUsrNext, 0), At32(kQueue + kUqqLast, Rec(1)), At32(kQueue + kUqqCount, 0x1FFFF)}),
              1u);

    // 0x10000 in flight under a limit of 0x10002, 0x10000 pending: two are sent.
    const u32 inFlight = kObject + kUqeInFlight, pending = kObject + kUqePending;
    Plant32(kObject + kUqeEvent, kEngineEvent);
    Plant32(kObject + kUqeUser, kEngineUser);
    Spy(kEngineEvent);
    std::vector<u32> sent;
    Fake(UpQuerySend_routine.address, [&](u32* r) { // the record goes in flight: its count grows
        sent.push_back(r[1]);
        Plant32(inFlight + kUqqCount, Peek32(inFlight + kUqqCount) + 1);
        if (sent.size() > 4) Plant32(pending + kUqqCount, 0); // a loop past its limit ends
    });
    Fake(UpQueryReceive_routine.address, [](u32*) {});
    Fake(UpQueryTimeouts_routine.address, [](u32*) {});
    const auto plantQueues = [&](u32 limit) {
        Fill(pending, 12, 0);
        for (u32 i = 0; i < 3; i++) HostAppend(pending, Rec(i));
        Plant32(pending + kUqqCount, 0x10000);
        Plant32(inFlight + kUqqCount, 0x10000);
        Plant32(kObject + kUqeLimit, limit);
        sent.clear();
        fentest::callLog.calls.clear();
    };
    plantQueues(0x10002);
    Call(UpQueryStartPending_routine, {kObject});
    EXPECT_EQ(sent, (std::vector<u32>{Rec(0), Rec(1)}));
    EXPECT_EQ(Peek32(pending + kUqqCount), 0xFFFEu);
    // A step with 0x10000 in flight is not idle: replies, time-outs, one start under 0x10001, no idle event.
    plantQueues(0x10001);
    Call(UpQueryStep_routine, {kObject});
    EXPECT_EQ(sent, std::vector<u32>{Rec(0)});
    ExpectCallsTo(UpQueryReceive_routine, {{kObject, 0}}); // (engine, 0)
    ExpectCallsTo(UpQueryTimeouts_routine, {{kObject}});
    ExpectCallsTo(kEngineEvent, {});
    // Under a limit of 0 nothing starts: 0x10000 stay in flight, still no idle event.
    plantQueues(0);
    Call(UpQueryStep_routine, {kObject});
    EXPECT_TRUE(sent.empty());
    ExpectCallsTo(kEngineEvent, {});
}

} // namespace
} // namespace srvlist_engine_test
