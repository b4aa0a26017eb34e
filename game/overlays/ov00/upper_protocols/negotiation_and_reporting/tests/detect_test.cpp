// The detection's classification against a hand-worked table of answers, and
// the veneer to the reply routine.
#include <vector>

#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/tests/upmsg_fixture.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"

namespace upmsg_detect_test {
namespace {
using namespace upmsg_test;
using fentest::At32;
using fentest::MemoryWatch;

class UpMsgDetectTest : public UpMsgTest {
protected:
    static constexpr u32 kDetect = 0x02134000;
    // 192.168.0.10 and 0.0.2.33: a public address whose low half is 0 is still an answer.
    static constexpr u32 kLocal = 0x0A00A8C0, kPublic = 0x21020000;

    struct Answers {
        u32 t2, t3;
        bool sameAddress;    // record 0's public address equals its local one
        u32 p[4], l[3];      // public ports of records 0-3, local ports of 0-2
        int unanswered = -1; // a record among 0-2 without a public address
    };
    void Plant(const Answers& a) {
        Fill(kDetect, kUpMsgDetectRecordBytes, 0x5A);
        // A test flag set only in its high half or its sign bit is set.
        Plant32(kDetect + kUmdTest2, a.t2 ? 0x00010000 : 0);
        Plant32(kDetect + kUmdTest3, a.t3 ? 0x80000000 : 0);
        Plant32(kDetect + kUmdMapping, 0x99);
        for (u32 i = 0; i < 4; i++) {
            const u32 rec = kDetect + kUmdAddresses + kUmdAddressBytes * i;
            Plant32(rec + kUmaLocal, kLocal);
            Put16(rec + kUmaLocalPort, i < 3 ? a.l[i] : 1);
            Plant32(rec + kUmaPublic, i == 0 && a.sameAddress ? kLocal : kPublic);
            Put16(rec + kUmaPublicPort, a.p[i]);
            if (static_cast<int>(i) == a.unanswered) Plant32(rec + kUmaPublic, 0);
        }
    }
};

TEST_F(UpMsgDetectTest, ClassifiesTheFourAnswers) {
    struct Case {
        const char* name;
        Answers answers;
        u32 ok, klass, sub, mapping, consistent;
    } cases[] = {
        {"record 1 unanswered", {0, 0, false, {1, 2, 3, 0}, {1, 2, 3}, 1}, 0, 6, 4, 0x99, 1},
        {"record 0 unanswered", {0, 0, true, {1, 2, 3, 0}, {1, 2, 3}, 0}, 0, 6, 4, 0x99, 1},
        {"record 2 unanswered", {0, 0, true, {1, 2, 3, 0}, {1, 2, 3}, 2}, 0, 6, 4, 0x99, 1},
        {"open, both tests answered", {0, 0, true, {7, 9, 30, 0}, {1, 1, 1}}, 1, 0, 4, 0, 1},
        {"open, test 2 missing", {1, 0, true, {7, 9, 30, 0}, {1, 1, 1}}, 1, 1, 4, 0, 1},
        {"open, test 3 missing", {0, 1, true, {7, 9, 30, 0}, {1, 1, 1}}, 1, 1, 4, 0, 1},
        {"step, answered", {0, 0, false, {4000, 4001, 4002, 0}, {4000, 4000, 4000}}, 1, 5, 0, 4, 1},
        {"step, no test 2", {1, 0, false, {4000, 4001, 4002, 0}, {4000, 4000, 4000}}, 1, 5, 2, 4, 1},
        {"step, no test 3", {0, 1, false, {4000, 4001, 4002, 0}, {4000, 4000, 4000}}, 1, 5, 3, 4, 1},
        {"step, no tests", {1, 1, false, {4000, 4001, 4002, 0}, {4000, 4000, 4000}}, 1, 5, 1, 4, 1},
        {"one port, answered", {0, 0, false, {5000, 5000, 5000, 0}, {6000, 6000, 6000}}, 1, 2, 4, 2, 1},
        {"one port, no test 2", {1, 0, false, {5000, 5000, 5000, 0}, {6000, 6000, 6000}}, 1, 3, 4, 2, 1},
        {"one port, no test 3", {0, 1, false, {5000, 5000, 5000, 0}, {6000, 6000, 6000}}, 1, 4, 4, 2, 1},
        {"one port, no tests", {1, 1, false, {5000, 5000, 5000, 0}, {6000, 6000, 6000}}, 1, 4, 4, 2, 1},
        {"ports kept, stepping", {0, 0, false, {3000, 3001, 3002, 0}, {3000, 3001, 3002}}, 1, 5, 0, 1, 1},
        {"step of one elsewhere", {0, 0, false, {100, 200, 201, 0}, {1, 1, 1}}, 1, 5, 0, 3, 1},
        {"step down by one", {0, 0, false, {10, 11, 10, 0}, {1, 1, 1}}, 1, 5, 0, 0, 1},
        {"record 3 on port 0", {0, 0, false, {5000, 5000, 5000, 5000}, {6000, 6000, 6000}}, 1, 2, 4, 2, 1},
        {"record 3 elsewhere", {0, 0, false, {5000, 5000, 5000, 5001}, {6000, 6000, 6000}}, 1, 2, 4, 2, 0},
        // Ports are unsigned halfwords: the upper half of the range compares as such.
        {"ports kept, high", {0, 0, false, {40000, 40001, 40002, 0}, {40000, 40001, 40002}}, 1, 5, 0, 1, 1},
        {"step, high", {0, 0, false, {40000, 40001, 40002, 0}, {40000, 40000, 40000}}, 1, 5, 0, 4, 1},
        {"one port, high", {0, 0, false, {0x8000, 0x8000, 0x8000, 0}, {6000, 6000, 6000}}, 1, 2, 4, 2, 1},
        {"record 3 on port 0, high", {0, 0, false, {40000, 40000, 40000, 40000}, {6000, 6000, 6000}}, 1, 2, 4, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Plant(c.answers);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(UpMsgDetectClassify_routine, {kDetect}).r0, c.ok);
        watch.ExpectChanges({At32(kDetect + kUmdClass, c.klass), At32(kDetect + kUmdSubClass, c.sub),
                             At32(kDetect + kUmdMapping, c.mapping),
                             At32(kDetect + kUmdPortsConsistent, c.consistent)});
        // The defaults go in first, so each result word is seen whole only by its stores' width.
        watch.ExpectFieldWidths([](u32 a) {
            for (u32 field : {kUmdSubClass, kUmdClass, kUmdMapping, kUmdPortsConsistent})
                if (a >= kDetect + field && a < kDetect + field + 4) return 4u;
            return 0u;
        });
    }
}

TEST_F(UpMsgDetectTest, VeneerPassesTheCallerStraightToTheReplyRoutine) {
    Fake(UpPeerProbeReceive_routine.address, [](u32*) { return 1u; });
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(UpMsgDetectVeneer_routine, {5, kDetect, 0x33}).r0, 1u);
    watch.ExpectUnchanged(); // a veneer stores nothing
    const auto calls = CallsTo(UpPeerProbeReceive_routine.address);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2}), (std::vector<u32>{5, kDetect, 0x33}));
    EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "the caller's return address";
}

} // namespace
} // namespace upmsg_detect_test
