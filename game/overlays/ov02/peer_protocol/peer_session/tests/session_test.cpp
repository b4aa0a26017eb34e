// The session side on a real console: real message queues (the messages the
// connection manager would cause are sent with the system's real send from
// its doubles), real connection layer A, copy and fill routines. Overlay 0's
// manager is doubled at its addresses; the real alarm set and cancel (their
// calls recorded) over a planted alarm list, tick state and timer 1; the case
// code behind the jump tables is a double at its target that checks the
// registers it is handed.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace peer_session_test {
namespace {
using namespace peertest;
using Bytes_ = std::vector<u8>;

class TlibSessionTest : public PeerTest {
protected:
    static constexpr u32 kQueue = 0x02160000, kQueueBuffer = 0x02160020, kBlock = 0x02160040, kConnA = 0x02160100,
                         kAddrBuf = 0x02160200, kNameBuf = 0x02160240, kSettings = 0x02160300, kParams = 0x02160400,
                         kCounted = 0x02160500, kStatusByte = 0x02160600, kCaseTarget = 0x02330100,
                         kWorkBytes = 0x3000, kNotify = 0x02330001, kAlarmList = 0x02160700, kTickState = 0x02160720,
                         kTimerColumns = 0x02160740, kTimerRoutine = 0x020FF600;
    // The armed alarms, first to last.
    std::vector<u32> Armed() {
        std::vector<u32> out;
        for (u32 a = Peek32(kAlarmList + 4); a != 0 && out.size() < 8; a = Peek32(a + 24)) out.push_back(a);
        return out;
    }

    void SetUp() override {
        PeerTest::SetUp();
        for (u32 pool : {0x02330150u, 0x023301F8u, 0x02330230u, 0x023303A8u, 0x02330570u}) Plant32(pool, kQueue);
        Plant32(0x02330154, kQueueBuffer);
        for (u32 pool : {0x02330158u, 0x023301F4u, 0x02330398u}) Plant32(pool, kBlock);
        Plant32(0x0233015C, kWorkBytes), Plant32(0x02330160, kNotify);
        Plant32(0x0233039C, 0x21), Plant32(0x023303A0, 0x12345), Plant32(0x023303A4, 0x02330301);
        Plant32(0x02330560, kSettings), Plant32(0x02330564, 0x22), Plant32(0x02330568, 0x23456);
        Plant32(0x0233056C, 0x02330501), Plant32(0x02330574, kStatusByte), Put8(kStatusByte, 0x5C);
        Plant32(0x02330074, SysByteCopy_routine.address);
        // Layer A's block and words.
        Fill(kConnA, 0x40, 0);
        for (u32 pool : {0x02330BE8u, 0x02330AB4u, 0x02330A5Cu, 0x023309D8u, 0x02330B38u}) Plant32(pool, kConnA);
        Plant32(0x02330BEC, 0x2300), Plant32(0x02330BF0, 0);
        Plant32(0x023309DC, kAddrBuf), Plant32(0x023309E0, kAddrBuf + 8);
        Plant32(0x023309E4, kNameBuf), Plant32(0x023309E8, kNameBuf + 0x20);
        Fill(kBlock, 16, 0);
        // The manager accepts, and the message it would cause arrives.
        Fake(ConnMgrInit_routine.address, [](u32*) { return 0u; });
        for (u32 a : {ConnMgrDriverOpen_routine.address, ConnMgrSendCmd6_routine.address,
                      ConnMgrSendCmd19_routine.address, ConnMgrScanControl_routine.address})
            Fake(a, [this](u32*) {
                Post();
                return answer;
            });
        Returns(ConnMgrApListClear_routine.address, 0);
        // The kernel's alarm list, tick state (timer 0 at 0, no overflow) and timer 1 with its handler column.
        for (u32 pool : {0x0207B178u, 0x0207B26Cu}) Plant32(pool, kAlarmList);
        Fill(kAlarmList, 12, 0), Fill(kTickState, 16, 0), Fill(kTimerColumns, 0x80, 0);
        Plant32(0x0207AED8, 0x04000100), Plant32(0x0207AEE0, kTickState), Plant32(0x0207AEDC, 0x0000FFFF);
        Plant32(0x0207AFE0, 0x04000106), Plant32(0x0207AFEC, 0x04000104);
        Plant32(0x0207AFE4, kTimerRoutine), Plant32(0x0207AFE8, 0xFFFE);
        for (u32 i = 0; i < 3; i++) Plant32(0x02078C30 + 4 * i, kTimerColumns + 0x20 * i);
        MarkPassThrough(SysAlarmSet_routine.address);
        Fake(SysAlarmSet_routine.address, [this](u32* r) {
            alarms.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0)});
            SysAlarmSet();
        });
        MarkPassThrough(SysAlarmCancel_routine.address);
        Fake(SysAlarmCancel_routine.address, [this](u32* r) {
            cancels.push_back(r[0]);
            SysAlarmCancel();
        });
        Ov2Double(TlibConnAStateStep_routine.address, fentest::ReturnsValue(0));
        // Layer A's scan runs as linked, its calls recorded.
        OverlayThrough(2, TlibConnAScan_routine.address, &TlibConnAScan);
        // The case code lies before its tables: their entries are negative (sign-extended) offsets.
        // Each entry leads to its own copy of it, so the entry a message picks is seen.
        std::vector<RegistryEntry> rows;
        for (u32 m = 0; m < 21; m++) rows.push_back(RegistryEntry{Entry(m), 1, 2, 0, 0, &CaseCode});
        AddRows(rows);
        caseRegs.clear();
    }
    void Post() {
        while (!messages.empty()) GuestCall(SysMessageSend_routine.address, {kQueue, fentest::PopFront(messages), 0});
    }
    void InitQueue() { Call(SysMessageQueueInit_routine, {kQueue, kQueueBuffer, 4}); }
    void Table(u32 table, u32 target, u32 count) {
        for (u32 m = 0; m < count; m++) Put16(table + 2 * m, Entry(m) - target);
    }
    static constexpr u32 Entry(u32 m) { return kCaseTarget + 4 * m; }
    // The case code: notes its registers and returns as the routine would, through the
    // epilogue of the routine it continues.
    static void CaseCode() {
        u32* r = recomp.regs;
        caseRegs.push_back({r[0], r[4], r[5], r[6], r[7], r[fen::SP]});
        FinishAs(epilogue);
        r[0] = 0x77;
    }
    static constexpr u32 kR3ToR7 = 0xF8, kR4ToR7 = 0xF0;
    static inline Epilogue epilogue;
    u32 QueueCount() { return Peek32(kQueue + 28); }
    // The memory of the real routines the session calls, as a watched call left it (the message
    // queue and its buffer, layer A's block and buffers, the alarm list, tick state and timer
    // columns, the timer registers, the work buffers layer A is handed): their own tests check it.
    std::vector<ChangedBytes> TheirsAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kQueue, kQueueBuffer + 16},
                                   {kArenaStart, next_},
                                   {kConnA, kConnA + 0x40},
                                   {kAddrBuf, kNameBuf + 0x40},
                                   {kAlarmList, kTimerColumns + 0x80},
                                   {0x04000000, 0x04001000}});
    }

    static inline std::vector<std::vector<u32>> caseRegs;
    std::deque<u32> messages;
    u32 answer = 3;
    std::vector<std::vector<u32>> alarms;
    std::vector<u32> cancels;
};

TEST_F(TlibSessionTest, SessionStartStoresTheCallbacksAndRunsItsMessages) {
    struct Case {
        const char* what;
        u32 alloc, free;
        bool allocFails;
        u32 driverAnswer;
        std::deque<u32> messages;
        bool caseCode;
    };
    for (const Case& c : {Case{"no free callback", kAllocFn, 0, false, 3, {}, false},
                          Case{"no allocation callback", 0, kFreeFn, false, 3, {}, false},
                          Case{"layer A refuses", kAllocFn, kFreeFn, false, 2, {}, false},
                          Case{"message 16 ends it", kAllocFn, kFreeFn, false, 3, {16}, false},
                          // A message word whose low halfword alone would be in the table.
                          Case{"message 0x10003 ends it", kAllocFn, kFreeFn, false, 3, {0x10003}, false},
                          Case{"message 3 to the case code", kAllocFn, kFreeFn, false, 3, {3}, true},
                          Case{"no work buffer", kAllocFn, kFreeFn, true, 3, {}, false}}) {
        SCOPED_TRACE(c.what);
        Fill(kBlock, 16, 0x5A), Fill(kConnA, 0x40, 0), Fill(kQueue, 32, 0xEE);
        allocated.clear(), freed.clear(), live.clear(), caseRegs.clear();
        Table(0x02330116, 0x02330118, 16);
        messages = c.messages, answer = c.driverAnswer;
        if (c.allocFails) Returns(kAllocFn, 0);
        epilogue = {0, kR3ToR7, true};
        const u32 buffer = next_; // the block the allocator hands out next
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(TlibSessionStartA_routine, {c.alloc, c.free}).r0;
        // Of its own: the block's two callbacks and the work buffer (0 when none came); the
        // buffer, released or the case code's, is left as it was.
        const bool callbacks = c.alloc != 0 && c.free != 0;
        watch.ExpectChanges(TheirsAsLeft(watch) + (callbacks
                                                       ? std::vector{At32(kBlock, c.alloc), At32(kBlock + 12, c.free),
                                                                     At32(kBlock + 8, c.allocFails ? 0 : buffer)}
                                                       : std::vector<ChangedBytes>{}));
        EXPECT_EQ(Peek32(kQueue + 20), 4u) << "the queue is set up first";
        EXPECT_EQ(Peek32(kQueue + 16), kQueueBuffer);
        if (!callbacks) {
            EXPECT_EQ(result, ~0u);
            continue;
        }
        if (!c.allocFails) {
            // Layer A opened over the session's work buffer, with the session's notification routine.
            EXPECT_EQ((std::vector<u32>{Peek32(kConnA + 0x24), Peek32(kConnA + 0x1C)}),
                      (std::vector<u32>{Peek32(kBlock + 8), kNotify}));
        }
        if (c.caseCode) {
            EXPECT_EQ(result, 0x77u);
            ASSERT_EQ(caseRegs.size(), 1u);
            EXPECT_EQ(caseRegs[0][0], Entry(3) - 0x02330118) << "message 3's entry";
            EXPECT_EQ(std::vector<u32>(caseRegs[0].begin() + 1, caseRegs[0].begin() + 5),
                      (std::vector<u32>{1, kQueue, caseRegs[0][5], 1}))
                << "r4 1, r5 queue, r6 sp, r7 1";
            EXPECT_TRUE(freed.empty());
            continue;
        }
        EXPECT_EQ(result, ~0u);
        if (!c.allocFails) {
            EXPECT_EQ(allocated, (std::vector<u32>{kWorkBytes}));
            EXPECT_EQ(freed, std::vector<u32>{Peek32(kBlock + 8)}) << "the work buffer is released";
        }
    }
}

TEST_F(TlibSessionTest, SessionCloseClosesLayerAAndClearsTheCallbacks) {
    Table(0x023301A2, 0x023301A4, 21);
    epilogue = {0, kR3ToR7, true};
    // Messages past the case table end the wait: the first past it, and one
    // whose low halfword alone would be in the table.
    for (u32 message : {21u, 0x10005u}) {
        SCOPED_TRACE(message);
        Plant32(kBlock, kAllocFn), Plant32(kBlock + 12, kFreeFn);
        InitQueue();
        Plant32(kConnA + 0x18, 3);
        messages = {message};
        Plant32(kBlock + 8, 0x5A5A5A5A); // the work buffer's word is not the close's
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibSessionClose_routine, {}).r0, ~0u);
        watch.ExpectChanges(TheirsAsLeft(watch) + std::vector{At32(kBlock, 0), At32(kBlock + 12, 0)});
        EXPECT_TRUE(caseRegs.empty()) << "no case code";
    }
    EXPECT_EQ(Peek32(kConnA + 0x18), 2u) << "layer A closed";
    ForgetCalls();
    EXPECT_EQ(CallChanging(TlibSessionClose_routine, {}, {}), ~0u) << "a second close returns at once";
    EXPECT_EQ(Count(ConnMgrSendCmd6_routine.address), 0u);
    // A refused close, and a message for the case code.
    Plant32(kBlock, kAllocFn), Plant32(kBlock + 12, kFreeFn);
    Plant32(kConnA + 0x18, 3);
    answer = 1;
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibSessionClose_routine, {}).r0, ~0u);
        watch.ExpectChanges(TheirsAsLeft(watch));
    }
    answer = 3, messages = {20};
    EXPECT_EQ(Call(TlibSessionClose_routine, {}).r0, 0x77u);
    ASSERT_EQ(caseRegs.size(), 1u);
    EXPECT_EQ(std::vector<u32>(caseRegs[0].begin() + 1, caseRegs[0].begin() + 5),
              (std::vector<u32>{1, ~0u, kBlock, kQueue}));
}

TEST_F(TlibSessionTest, LinkEndWaitTakesOneMessage) {
    struct Case {
        u32 state;
        std::deque<u32> messages;
        u32 result, left;
    };
    // The link-end message compared whole: 0x1000E is another message.
    for (const Case& c :
         {Case{7, {14}, 0, 0}, Case{7, {13, 14}, ~0u, 1}, Case{7, {0x1000E, 14}, ~0u, 1}, Case{3, {}, ~0u, 0}}) {
        InitQueue();
        Plant32(kConnA + 0x18, c.state);
        messages = c.messages;
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibLinkEndWait_routine, {}).r0, c.result);
        watch.ExpectChanges(TheirsAsLeft(watch)); // the message is taken onto its frame
        EXPECT_EQ(QueueCount(), c.left) << "only one message is taken";
    }
}

TEST_F(TlibSessionTest, ScanRequestArmsItsAlarmAndCleansUpOutsideTheTable) {
    Table(0x023302B6, 0x023302B8, 20);
    epilogue = {0x44, kR4ToR7, true};
    struct Case {
        const char* what;
        u32 state;
        std::deque<u32> messages;
        u32 result, frees;
        bool alarm, caseCode;
    };
    for (const Case& c : {Case{"layer A refuses", 4, {}, ~0u, 1, false, false},
                          Case{"message 20", 3, {20, 5, 6}, ~0u, 1, true, false},
                          Case{"message 0x10002 is outside the table", 3, {0x10002}, ~0u, 1, true, false},
                          Case{"message 2", 3, {2}, 0x77, 0, true, true}}) {
        SCOPED_TRACE(c.what);
        InitQueue();
        Plant32(kBlock, kAllocFn), Plant32(kBlock + 12, kFreeFn);
        Plant32(kConnA + 0x18, c.state);
        messages = c.messages;
        allocated.clear(), freed.clear(), alarms.clear(), cancels.clear(), caseRegs.clear();
        ForgetCalls();
        const u32 buffer = next_;
        {
            // Its argument, buffer, alarm and messages are on its frame.
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(TlibScanRequest_routine, {0x99}).r0, c.result);
            watch.ExpectChanges(TheirsAsLeft(watch));
        }
        // Any network: no address, no name, length 0, the scan's own parameter word.
        ExpectCallsTo(TlibConnAScan_routine, {{0, 0, 0, 0x21}});
        EXPECT_EQ(allocated, (std::vector<u32>{0x3000}));
        EXPECT_EQ(freed, c.frees == 0 ? std::vector<u32>{} : std::vector<u32>{buffer}) << "the scan buffer goes back";
        ASSERT_EQ(alarms.size(), c.alarm ? 1u : 0u);
        if (c.alarm) {
            EXPECT_EQ(std::vector<u32>(alarms[0].begin() + 1, alarms[0].end()),
                      (std::vector<u32>{0x12345, 0, 0x02330301, 19}));
        }
        if (c.alarm && !c.caseCode) {
            EXPECT_EQ(cancels, std::vector<u32>{alarms[0][0]});
            EXPECT_EQ(Armed(), std::vector<u32>{}) << "the alarm taken off the list";
            EXPECT_EQ(Peek32(alarms[0][0]), 0u) << "and free";
            EXPECT_EQ(QueueCount(), 0u) << "late messages are taken";
        }
        if (c.caseCode) {
            const u32 alarm = alarms.at(0)[0];
            EXPECT_EQ(Armed(), std::vector<u32>{alarm}) << "still armed";
            EXPECT_EQ((std::vector<u32>{Peek32(alarm), Peek32(alarm + 4), Peek32(alarm + 12)}),
                      (std::vector<u32>{0x02330301, 19, 0x12345}))
                << "handler, argument, the tick to fire at";
        }
        if (c.caseCode) {
            ASSERT_EQ(caseRegs.size(), 1u);
            EXPECT_EQ(caseRegs[0][0], Entry(2) - 0x023302B8) << "message 2's entry";
            EXPECT_EQ(std::vector<u32>(caseRegs[0].begin() + 1, caseRegs[0].begin() + 5),
                      (std::vector<u32>{Peek32(caseRegs[0][5] + 8), 0, 0, 0}))
                << "r4 the buffer kept at sp+8";
            EXPECT_NE(caseRegs[0][1], 0u);
            EXPECT_EQ(alarms[0][0], caseRegs[0][5] + 24) << "the alarm record at sp+24";
            EXPECT_EQ(Peek32(caseRegs[0][5] + 4), 0x99u) << "r0 kept at sp+4";
            EXPECT_EQ(Peek32(caseRegs[0][5] + 16), ~0u);
            EXPECT_TRUE(cancels.empty());
        }
    }
    // Either callback missing: nothing asked for.
    for (auto [alloc, free] : {std::pair{kAllocFn, 0u}, {0u, kFreeFn}}) {
        Plant32(kBlock, alloc), Plant32(kBlock + 12, free);
        allocated.clear();
        EXPECT_EQ(CallChanging(TlibScanRequest_routine, {0}, {}), ~0u);
        EXPECT_TRUE(allocated.empty());
    }
    // No scan buffer: nothing more.
    Plant32(kBlock, kAllocFn), Plant32(kBlock + 12, kFreeFn);
    Returns(kAllocFn, 0);
    freed.clear();
    EXPECT_EQ(CallChanging(TlibScanRequest_routine, {0}, {}), ~0u);
    EXPECT_TRUE(freed.empty());
}

TEST_F(TlibSessionTest, JoinRequestSetsTheKeyAndGivesACountedResult) {
    Table(0x02330470, 0x02330472, 20);
    epilogue = {0x40, kR3ToR7, true};
    PlantString(kParams + kJoinName, "GLOAM-LINK");
    Plant32(kParams + kJoinNameLength, 10);
    PlantBytes(kParams + kJoinKey, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    struct Case {
        const char* what;
        u32 mode, keyLength, state;
        std::deque<u32> messages;
        u32 result, kind, count;
        bool caseCode;
    };
    for (const Case& c :
         {Case{"key 7 is refused", 0, 7, 3, {}, ~0u, 0, 0xEE, false},
          Case{"scan refused", 1, 13, 4, {}, ~0u, 2, 0, false}, Case{"message 20", 0, 5, 3, {20}, ~0u, 1, 0, false},
          // Words past a halfword whose low half would be a key length or a message of the table.
          Case{"key 0x10005 is refused", 0, 0x10005, 3, {20}, ~0u, 0, 0xEE, false},
          Case{"message 0x10004 is outside the table", 0, 5, 3, {0x10004}, ~0u, 1, 0, false},
          Case{"message 4", 1, 16, 3, {4}, 0x77, 3, 0xEE, true},
          Case{"mode 2 keeps r5", 2, 13, 3, {4}, 0x77, 2, 0xEE, true}}) {
        SCOPED_TRACE(c.what);
        InitQueue();
        Fill(kSettings, 100, 0xEE), Fill(kCounted, 8, 0xEE);
        Plant32(kParams + kJoinMode, c.mode), Plant32(kParams + kJoinKeyLength, c.keyLength);
        Plant32(kConnA + 0x18, c.state);
        messages = c.messages, caseRegs.clear(), alarms.clear(), cancels.clear();
        ForgetCalls();
        PlantCallerRegisters("mode 2 hands the caller's r5 on");
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibJoinRequest_routine, {kParams, kCounted}).r0, c.result);
        // The settings cleared (96 bytes, nothing past them), then the kind and the key; the count
        // as a word, no byte behind a count of 0.
        Bytes_ want(96, 0);
        if (c.kind != 0) want[0] = static_cast<u8>(c.kind);
        if (c.kind != 0)
            for (u32 i = 0; i < c.keyLength; i++) want[2 + i] = static_cast<u8>(i + 1);
        std::vector<ChangedBytes> rows{ChangedBytes{kSettings, want}};
        if (c.count != 0xEE) rows.push_back(At32(kCounted, c.count));
        watch.ExpectChanges(TheirsAsLeft(watch) + rows);
        // The named network: no address, its name and length, the join's parameter word.
        if (c.kind != 0) {
            ExpectCallsTo(TlibConnAScan_routine, {{0, kParams + kJoinName, 10, 0x22}});
        } else {
            ExpectCallsTo(TlibConnAScan_routine, {});
        }
        // Armed only once the scan is under way: ticks, high word 0, the handler, argument 18.
        ASSERT_EQ(alarms.size(), c.kind != 0 && c.state == 3 ? 1u : 0u);
        if (!alarms.empty()) {
            EXPECT_EQ(std::vector<u32>(alarms[0].begin() + 1, alarms[0].end()),
                      (std::vector<u32>{0x23456, 0, 0x02330501, 18}));
            // A message outside the table ends the wait: that same alarm cancelled and off the list.
            EXPECT_EQ(cancels, c.caseCode ? std::vector<u32>{} : std::vector<u32>{alarms[0][0]});
            if (!c.caseCode) {
                EXPECT_EQ(Armed(), std::vector<u32>{});
            }
        }
        if (c.caseCode) {
            ASSERT_EQ(caseRegs.size(), 1u);
            const u32 mode = c.mode == 0   ? 0xB0000
                             : c.mode == 1 ? 0xF0000
                                           : CallerRegister(5) | 0x30000; // the caller's r5
            EXPECT_EQ(caseRegs[0][0], Entry(4) - 0x02330472) << "message 4's entry";
            EXPECT_EQ(std::vector<u32>(caseRegs[0].begin() + 1, caseRegs[0].begin() + 5),
                      (std::vector<u32>{1, mode, 0, kParams}));
        }
    }
    // The case code's result 0 counts as joined: the status byte follows the count.
    Plant32(kCounted, 0xEEEEEEEE);
    MemoryWatch watch = WatchMemory();
    Call(TlibCountedCopy_routine, {kCounted, kStatusByte, 1});
    // The copy stores the byte with its neighbour as a halfword: the neighbour put back.
    watch.ExpectChanges({ChangedBytes{kCounted, Bytes_{1, 0, 0, 0, 0x5C}}, watch.Kept(kCounted + 5, 1)});
}

TEST_F(TlibSessionTest, NetworkDescriptionsBecomeScanEntries) {
    const u32 d = 0x02161000, e = 0x02162000, rates = 0x02163000, name = 0x02164000;
    Plant32(0x02330040, rates);
    for (u32 k = 0; k < 12; k++) Put16(rates + 4 * k, 1u << k), Put8(rates + 4 * k + 2, 2 + k);
    Fill(d, 192, 0), Fill(e, 84, 0xEE);
    Put16(d + 10, 5), PlantString(d + 12, "GLOAM");
    PlantBytes(d + 4, {0x00, 0x1F, 0x32, 0x01, 0x02, 0x03});
    Put16(d + 48, 0x0F0B), Put16(d + 46, 0x0102), Put16(d + 50, 0xC444), Put16(d + 54, 0x8555);
    // Beside +54 on both sides: the field is its halfword alone, widened unsigned.
    Put16(d + 52, 0x7777), Put16(d + 56, 0x6666);
    // Rates 0, 1, 3, 8, 9, 10, 11 (the table's last) are supported; 1 and 8 are basic (bit 1 of
    // +46 and bit 8). The entry: every field written, the rate bytes past the count left.
    Bytes_ gloam(32, 0);
    for (u32 i = 0; i < 5; i++) gloam[i] = "GLOAM"[i];
    const std::vector<ChangedBytes> fields{
        At32(e + kApNameLength, 5),   ChangedBytes{e + kApName, gloam},
        At32(e + kApField36, 0x8555), ChangedBytes{e + kApAddress, Bytes(d + 4, 6)},
        At32(e + kApRateCount, 7),    ChangedBytes{e + kApRates, {2, 3 | 0x80, 5, 10 | 0x80, 11, 12, 13}},
        At32(e + kApField76, 0xC444)};
    for (auto [caps, mode] : std::vector<std::pair<u32, u32>>{{1, 1}, {2, 2}, {3, 0}, {0x10, 0}, {0xFFFD, 1}}) {
        SCOPED_TRACE(caps);
        Fill(e, 84, 0xEE);
        Put16(d + 44, caps);
        CallChanging(TlibBssToApEntry_routine, {d, e}, fields + std::vector{At32(e + kApMode, mode)});
    }
    // A counted name, ones too long for the 32-byte field (by one and more), and a count word whose
    // high half is not the length's.
    // The clear and the copy run for real, recorded: neither hands its arguments on to the next.
    Through(SysCpuFill16_routine.address, &SysCpuFill16);
    Through(SysByteCopy_routine.address, &SysByteCopy);
    for (auto [length, kept] : std::vector<std::pair<u32, u32>>{{4, 4}, {40, 32}, {33, 32}, {32, 32}, {0x10004, 4}}) {
        Fill(name, 48, 0x41), Plant32(name, length), Fill(d, 192, 0x77);
        ForgetCalls();
        // The field cleared, then the name in: nothing past its 32 bytes.
        Bytes_ want(kept, 0x41);
        want.resize(32, 0);
        CallChanging(TlibNameToBssDesc_routine, {name, d}, {At16(d + 10, kept), ChangedBytes{d + 12, want}});
        ExpectCallList({{SysCpuFill16_routine.address, {0, d + 12, 32}},
                        {SysByteCopy_routine.address, {name + 4, d + 12, kept}}});
    }
}

TEST_F(TlibSessionTest, ForwardersAndTheStageNotifier) {
    const u32 kRoutineA = 0x02390200, kRoutineB = 0x02390210, kVeneer = 0x02390220, kStageBlock = 0x02165000,
              kCallback = 0x02390230;
    Plant32(0x02330084, kRoutineA), Plant32(0x02330088, 0x8A7B60A1), Plant32(0x02330098, kRoutineB);
    Plant32(0x0233009C, 0x8B7C60B1), Plant32(0x02330580, kVeneer), Plant32(0x02330594, kStageBlock);
    Returns(kRoutineA, 5), Returns(kRoutineB, 6), Returns(kVeneer, 7), Returns(kCallback, 9);
    EXPECT_EQ(CallChanging(TlibPostForwardA_routine, {0x9D8C7B33}, {}), 5u);
    EXPECT_EQ(CallChanging(TlibPostForwardB_routine, {0x9E8D7C44}, {}), 6u);
    EXPECT_EQ(CallChanging(TlibRoutineVeneer_routine, {100, 2, 3, 4}, {}), 7u);
    const auto a = CallsTo(kRoutineA), b = CallsTo(kRoutineB), v = CallsTo(kVeneer);
    EXPECT_EQ(std::vector<u32>({a.at(0).r0, a.at(0).r1, a.at(0).r2}), (std::vector<u32>{0x8A7B60A1, 0x9D8C7B33, 0}));
    EXPECT_EQ(std::vector<u32>({b.at(0).r0, b.at(0).r1, b.at(0).r2}), (std::vector<u32>{0x8B7C60B1, 0x9E8D7C44, 0}));
    EXPECT_EQ(std::vector<u32>({v.at(0).r0, v.at(0).r1, v.at(0).r2, v.at(0).r3}), (std::vector<u32>{100, 2, 3, 4}));
    Plant32(kStageBlock + 4, 0);
    EXPECT_EQ(CallChanging(TlibPhaseNotify_routine, {3}, {}), 0u);
    EXPECT_EQ(Count(kCallback), 0u);
    Plant32(kStageBlock + 4, kCallback);
    EXPECT_EQ(CallChanging(TlibPhaseNotify_routine, {4}, {}), 0u) << "the callback's result is not passed on";
    ExpectCallsTo(kCallback, {{4}});
}

} // namespace
} // namespace peer_session_test
