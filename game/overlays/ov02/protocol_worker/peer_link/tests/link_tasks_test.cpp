// The worker's link tasks on a real console with the real connection layer B,
// event ring, clock, copy, compare and interrupt routines. Overlay 0's
// manager and socket layer are doubled at their addresses; the thread sleep
// (no thread service here) is a double that delivers the next pass's events
// through the real TlibEventPut, as the layer's notifications would; the
// alarm set and cancel are doubles checked on their contracts.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace link_tasks_test {
namespace {
using namespace peertest;
using Bytes_ = std::vector<u8>;

class TlibLinkTasksTest : public PeerTest {
protected:
    static constexpr u32 kControl = 0x02160000, kParams = 0x02160100, kRing = 0x02160200, kConnB = 0x02160300,
                         kSetupName = 0x02160400, kConfig = 0x02160500, kCur = 0x02161000, kPrev = 0x02162000,
                         kOut = 0x02163000, kDescs = 0x02164000;
    static constexpr u32 kExtra = 0x400, kWorkExtra = 0x2400;
    // Layer B's work buffer (its join settings) and description area, as its open leaves them.
    static constexpr u32 kLayerWork = 0x02165000, kLayerDescs = 0x02165100;
    void LayerBOpened() { Plant32(kConnB + 0x28, kLayerWork), Plant32(kConnB + 0x4C, kLayerDescs); }

    void SetUp() override {
        PeerTest::SetUp();
        Fill(kControl, 0x80, 0), Fill(kParams, 0x20, 0), Fill(kRing, 16, 0), Fill(kConnB, 0x80, 0);
        for (u32 pool : {0x023312E8u, 0x02331320u, 0x02331350u, 0x023313F8u, 0x0233145Cu, 0x02331570u, 0x023315E4u,
                         0x02331A2Cu, 0x0233417Cu, 0x0233418Cu})
            Plant32(pool, kControl);
        for (u32 pool : {0x023312ECu, 0x02331324u, 0x02331354u}) Plant32(pool, kRing);
        for (u32 pool : {0x0233157Cu, 0x02331A30u}) Plant32(pool, kParams);
        Plant32(0x023313FC, kExtra), Plant32(0x02331400, kWorkExtra), Plant32(0x02331404, 0x02330BF5);
        Plant32(0x02331574, 0x777), Plant32(0x02331578, 0x02331001), Plant32(0x02331580, kConfig);
        Plant32(0x023317B0, kSetupName), PlantString(kSetupName, "GLOAM");
        Plant32(kControl + 4, kAllocFn), Plant32(kControl + 12, kFreeFn);
        Plant32(kParams + 12, 1000);
        // Layer B's block and words.
        for (u32 pool : {0x02331254u, 0x02331120u, 0x023310C8u, 0x02331080u, 0x023311A4u, 0x0233126Cu})
            Plant32(pool, kConnB);
        Plant32(0x02331258, 0x2300), Plant32(0x02331260, 0), Plant32(0x0233125C, kConnB + 0x70);
        Returns(ConnMgrInit_routine.address, 0);
        for (u32 a : {ConnMgrDriverOpen_routine.address, ConnMgrSendCmd6_routine.address,
                      ConnMgrSendCmd19_routine.address, ConnMgrApConfigure_routine.address})
            Returns(a, 3);
        Ov2Double(TlibConnBStateStep_routine.address, fentest::ReturnsValue(0));
        Fake(SysThreadSleep_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 10u);
            passes++;
            clock += 10;
            if (passes <= passEvents.size())
                for (u32 e : passEvents[passes - 1]) GuestCall(TlibEventPut_routine.address, {e});
        });
        Double(HookDivU64_routine.address, [] {
            fentest::UnsignedDivide64(recomp.regs);
            fen::ReturnToLr();
        });
        Plant32(0x02334158, 64);
        Fake(SysTickGet_routine.address, [this](u32* r) {
            fentest::SetsResults(1u << 1);
            r[1] = 0;
            return clock;
        });
        Fake(SysAlarmSet_routine.address, [this](u32* r) {
            alarms.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0)});
        });
        Fake(SysAlarmCancel_routine.address, [this](u32* r) { cancels.push_back(r[0]); });
    }
    u32 RingCount() { return (Peek32(kControl + 104) - Peek32(kControl + 108)) & 3; }
    // A task's call under a watch: `own` (the control block's link words) and what layer B, the
    // event ring (its slots and indices) and the application's blocks were left as.
    u32 Task(const fen::Routine& routine, std::initializer_list<u32> args, const std::vector<ChangedBytes>& own) {
        MemoryWatch watch = WatchMemory();
        const u32 out = Call(routine, args).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{kConnB, kConnB + 0x80},
                                                {kRing, kRing + 16},
                                                {kControl + 104, kControl + 112},
                                                {kLayerWork, kLayerWork + 0x200},
                                                {kArenaStart, next_}}) +
                            own);
        CheckStoreWidths(watch);
        return out;
    }
    // The control block is words (its ring indices, link and socket flags among them): a small value
    // over a small one shows a halfword store only here.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths(
            [](u32 a) { return a >= kControl && a < kControl + 0x80 + 32 && (a - kControl) % 4 == 0 ? 4u : 0u; });
    }
    static ChangedBytes Ctl(u32 offset, u32 v) { return At32(kControl + offset, v); }

    std::vector<std::vector<u32>> passEvents;
    size_t passes = 0;
    u32 clock = 100;
    std::vector<std::vector<u32>> alarms;
    std::vector<u32> cancels;
};

TEST_F(TlibLinkTasksTest, TheRingHoldsThreeEventsInOrder) {
    constexpr u32 kWrite = kControl + 104, kRead = kControl + 108;
    PlantDistinct(kRing, 16, 0x19), Plant32(kWrite, 2), Plant32(kRead, 1);
    CallChanging(TlibEventRingClear_routine, {}, {ZerosAt(kRing, 16), ZerosAt(kWrite, 8)});
    // Each put writes its slot and moves the write index; the fourth is dropped. The events are whole
    // words (their upper halves set).
    constexpr u32 kEvent = 0x12340007;
    for (u32 i = 0; i < 3; i++)
        CallChanging(TlibEventPut_routine, {kEvent + i}, {At32(kRing + 4 * i, kEvent + i), At32(kWrite, i + 1)});
    CallChanging(TlibEventPut_routine, {10}, {});
    EXPECT_EQ(RingCount(), 3u);
    for (u32 i = 0; i < 3; i++) EXPECT_EQ(CallChanging(TlibEventTake_routine, {}, {At32(kRead, i + 1)}), kEvent + i);
    EXPECT_EQ(CallChanging(TlibEventTake_routine, {}, {}), 0u) << "empty";
    // Round the end of the slots: both indices wrap to 0.
    CallChanging(TlibEventPut_routine, {11}, {At32(kRing + 12, 11), At32(kWrite, 0)});
    CallChanging(TlibEventPut_routine, {12}, {At32(kRing, 12), At32(kWrite, 1)});
    EXPECT_EQ(CallChanging(TlibEventTake_routine, {}, {At32(kRead, 0)}), 11u);
    EXPECT_EQ(CallChanging(TlibEventTake_routine, {}, {At32(kRead, 1)}), 12u);
    Call(TlibEventPut_routine, {5});
    CallChanging(TlibEventRingClear_routine, {}, {ZerosAt(kRing, 16), ZerosAt(kWrite, 8)});
    EXPECT_EQ(Call(TlibEventTake_routine, {}).r0, 0u);
}

TEST_F(TlibLinkTasksTest, OpenAllocatesTheLinkBufferAndWaitsForTheOpenEvent) {
    struct Case {
        const char* what;
        std::vector<std::vector<u32>> events;
        u32 result, passes;
    };
    for (const Case& c :
         {Case{"opened", {{}, {4, 5}, {6}}, 1, 3}, Case{"4, 6 and 9 in one pass", {{4, 6, 9}}, ~0u - 1, 1},
          Case{"another event", {{7}}, ~0u - 1, 1}}) {
        SCOPED_TRACE(c.what);
        Fill(kConnB, 0x80, 0);
        passEvents = c.events, passes = 0, allocated.clear();
        // The buffer (as handed out), its aligned work area, the descriptions behind it, the count.
        const u32 b = next_, a = (b + 31) & ~31u;
        EXPECT_EQ(Task(TlibConnectionOpen_routine, {3},
                       {Ctl(84, b), Ctl(64, a), Ctl(92, (a + kWorkExtra + 3 * 208 + 31) & ~31u), Ctl(112, 3)}),
                  c.result);
        EXPECT_EQ(passes, c.passes);
        EXPECT_EQ(allocated, (std::vector<u32>{3 * 400 + kExtra}));
        EXPECT_EQ(Peek32(kConnB + 0x28), a) << "layer B's work buffer";
        EXPECT_EQ(Peek32(kConnB + 0x2C), 4u);
    }
    // Layer B refuses (not in an open state): -2, the buffer stays.
    Plant32(kConnB + 0x2C, 4);
    passes = 0;
    EXPECT_EQ(Call(TlibConnectionOpen_routine, {1}).r0, ~0u - 1);
    EXPECT_EQ(passes, 0u);
    EXPECT_NE(Peek32(kControl + 84), 0u);
    Returns(kAllocFn, 0);
    EXPECT_EQ(Call(TlibConnectionOpen_routine, {1}).r0, ~0u);
}

TEST_F(TlibLinkTasksTest, CloseWaitsForTheLayerAndReleasesTheBuffer) {
    Plant32(kControl + 84, 0x02170000);
    Plant32(kConnB + 0x2C, 3);
    passEvents = {{4}, {2}};
    EXPECT_EQ(Task(TlibConnectionClose_routine, {}, {Ctl(84, 0)}), 1u);
    EXPECT_EQ(passes, 2u);
    EXPECT_EQ(freed, (std::vector<u32>{0x02170000}));
    // Refused by the layer: no wait, still 1.
    passes = 0;
    Plant32(kConnB + 0x2C, 5);
    EXPECT_EQ(Task(TlibConnectionClose_routine, {}, {}), 1u);
    EXPECT_EQ(passes, 0u);
    EXPECT_EQ(freed.size(), 1u);
}

// The stop request is any non-zero word: here ones whose low half is 0.
static u32 StopWord(u32 stopAfter) { return stopAfter << 16; }

TEST_F(TlibLinkTasksTest, ConnectJoinsTheSelectedNetworkAndStartsSockets) {
    struct Case {
        const char* what;
        std::vector<std::vector<u32>> events;
        u32 stopAfter, deadline, joinAnswers, startup, result, linked, sockets, joins;
    };
    // The clock starts at 0x10064 and the deadlines lie past 0x10000 too: the deadline is a whole word.
    for (const Case& c : {
             Case{"joined after 18 and 19", {{18, 19}, {4, 12}}, 0, 0x103E8, 3, 0, 1, 1, 1, 1},
             Case{"socket start fails", {{12}}, 0, 0x103E8, 3, ~0u, ~0u - 1, 1, 0, 1},
             Case{"rejoin, then joined", {{13}, {12}}, 0, 0x103E8, 3, 0, 1, 1, 1, 2},
             Case{"another event", {{9}}, 0, 0x103E8, 3, 0, ~0u - 1, 0, 0, 1},
             Case{"deadline", {}, 0, 0x10082, 3, 0, static_cast<u32>(-3), 0, 0, 1},
             Case{"stop requested", {{}, {}}, 2, 0x103E8, 3, 0, static_cast<u32>(-8), 0, 0, 1},
             Case{"13 with a stop request", {{13}}, 1, 0x103E8, 3, 0, static_cast<u32>(-8), 0, 0, 1},
         }) {
        SCOPED_TRACE(c.what);
        Fill(kControl + 16, 4, 0), Fill(kControl + 32, 8, 0);
        Plant32(kControl + 92, kDescs), Plant32(kControl + 24, 1);
        Plant32(kParams + 12, c.deadline);
        Plant32(kConnB + 0x2C, 3);
        LayerBOpened();
        Call(TlibEventRingClear_routine, {});
        passEvents = c.events, passes = 0, clock = 0x10064;
        alarms.clear(), cancels.clear();
        Fake(SysThreadSleep_routine.address, [this, c](u32*) {
            passes++;
            clock += 10;
            if (c.stopAfter != 0 && passes == c.stopAfter) RecompWrite32(kControl + 16, StopWord(c.stopAfter));
            if (passes <= passEvents.size())
                for (u32 e : passEvents[passes - 1]) GuestCall(TlibEventPut_routine.address, {e});
            RecompWrite32(kConnB + 0x2C, 3); // the layer idle again for a rejoin
        });
        Returns(SockStartup_routine.address, c.startup);
        ForgetCalls();
        // The linked and sockets-started words (the stop word is the sleep's here).
        std::vector<ChangedBytes> own{Ctl(32, c.linked), Ctl(36, c.sockets)};
        if (c.stopAfter != 0) own.push_back(Ctl(16, StopWord(c.stopAfter)));
        EXPECT_EQ(Task(TlibApConnect_routine, {}, own), c.result);
        ASSERT_EQ(alarms.size(), 1u);
        EXPECT_EQ(std::vector<u32>(alarms[0].begin() + 1, alarms[0].end()),
                  (std::vector<u32>{0x777, 0, 0x02331001, 18}));
        EXPECT_EQ(cancels, std::vector<u32>{alarms[0][0]});
        EXPECT_EQ(Call(TlibEventTake_routine, {}).r0, 0u) << "the ring is emptied";
        // Every join (a rejoin too) hands the manager layer B's description area, its work
        // buffer and the join argument.
        ExpectCallsTo(ConnMgrApConfigure_routine,
                      std::vector<fentest::ArgList>(c.joins, {kLayerDescs, kLayerWork, 0x30000}));
        ExpectCallsTo(SockStartup_routine,
                      c.linked ? std::vector<fentest::ArgList>{{kConfig}} : std::vector<fentest::ArgList>{});
    }
}

TEST_F(TlibLinkTasksTest, ConnectReturnsAtOnceWhenTheRejoinIsRefused) {
    Plant32(kControl + 92, kDescs), Plant32(kControl + 24, 0);
    Plant32(kConnB + 0x2C, 3);
    LayerBOpened();
    passEvents = {{13, 12}};
    EXPECT_EQ(Call(TlibApConnect_routine, {}).r0, ~0u - 1);
    ASSERT_EQ(alarms.size(), 1u);
    EXPECT_EQ(cancels, std::vector<u32>{alarms[0][0]}) << "the alarm it armed";
    EXPECT_EQ(Call(TlibEventTake_routine, {}).r0, 0u);
    EXPECT_EQ(Peek32(kControl + 32), 0u);
    // The first join refused by the manager: -2 at once, before any alarm, nothing linked.
    Plant32(kControl + 92, kDescs);
    Plant32(kConnB + 0x2C, 3);
    Returns(ConnMgrApConfigure_routine.address, 5);
    alarms.clear(), cancels.clear(), passes = 0;
    ForgetCalls();
    EXPECT_EQ(Task(TlibApConnect_routine, {}, {}), ~0u - 1);
    ExpectCallsTo(ConnMgrApConfigure_routine, {{kLayerDescs, kLayerWork, 0x30000}});
    EXPECT_TRUE(alarms.empty());
    EXPECT_TRUE(cancels.empty());
    EXPECT_EQ(passes, 0u) << "no wait";
    // No description area: nothing is joined.
    Plant32(kControl + 92, 0);
    EXPECT_EQ(Call(TlibApConnect_routine, {}).r0, 0u);
}

TEST_F(TlibLinkTasksTest, SessionStopLeavesAndStopsWhatWasStarted) {
    // Each flag is a whole word: one set only in its upper half is set.
    for (auto [linked, sockets] :
         std::vector<std::pair<u32, u32>>{{1, 1}, {0, 1}, {1, 0}, {0, 0}, {0x10000, 0}, {0, 0x10000}}) {
        ForgetCalls();
        Plant32(kControl + 32, linked), Plant32(kControl + 36, sockets);
        Plant32(kConnB + 0x2C, 7);
        passEvents = {{5}, {14}}, passes = 0;
        Returns(SockCleanupForward_routine.address, 0);
        SCOPED_TRACE(testing::Message() << linked << sockets);
        Task(TlibSessionStop_routine, {}, {Ctl(32, 0), Ctl(36, 0)});
        EXPECT_EQ(passes, linked != 0 ? 2u : 0u);
        EXPECT_EQ(Count(ConnMgrSendCmd19_routine.address), linked != 0 ? 1u : 0u);
        EXPECT_EQ(Count(SockCleanupForward_routine.address), sockets != 0 ? 1u : 0u);
    }
}

class TlibApListCompareTest : public TlibLinkTasksTest {
protected:
    struct Net {
        std::string name;
        Bytes_ address;
        u32 privacy;
        u32 length = ~0u; // the name's length word; ~0: the name's own length
    };
    void PlantList(u32 list, const std::vector<Net>& nets) {
        Fill(list, 4 + 48 * 8, 0);
        Plant32(list, static_cast<u32>(nets.size()));
        for (u32 i = 0; i < nets.size(); i++) {
            const u32 e = list + 4 + 48 * i;
            Plant32(e, nets[i].length != ~0u ? nets[i].length : static_cast<u32>(nets[i].name.size()));
            PlantString(e + 4, nets[i].name);
            PlantBytes(e + 40, nets[i].address);
            Put16(e + 46, nets[i].privacy);
        }
    }
    // The whole effect: the selected index in the result word, or nothing at all.
    u32 Compare(const std::vector<Net>& cur, const std::vector<Net>& prev, std::optional<u32> index, u32 at = 0) {
        PlantList(kCur + at, cur), PlantList(kPrev + at, prev);
        Plant32(kOut + at, 0xEEEEEEEE); // the index is stored as a whole word
        return CallChanging(TlibApListCompare_routine, {kCur + at, kPrev + at, kOut + at},
                            index ? std::vector<ChangedBytes>{At32(kOut + at, *index)} : std::vector<ChangedBytes>{});
    }
};

TEST_F(TlibApListCompareTest, SelectsANetworkThatJustTurnedOpen) {
    const Bytes_ a1 = {1, 2, 3, 4, 5, 6}, a2 = {1, 2, 3, 4, 5, 7};
    struct Case {
        const char* what;
        std::vector<Net> cur, prev;
        u32 result, index;
    };
    for (const Case& c : {
             // Privacy halfwords with only the high byte set are secured too.
             Case{"home turned open", {{"cafe", a2, 1}, {"home", a1, 0}}, {{"home", a1, 0x0100}}, 1, 1},
             Case{"still secured", {{"home", a1, 0x0100}}, {{"home", a1, 1}}, 0, 0},
             Case{"another address", {{"home", a2, 0}}, {{"home", a1, 1}}, 0, 0},
             Case{"turned secured", {{"home", a1, 1}}, {{"home", a1, 0}}, 0, 0},
             Case{"a one-space name", {{" ", a1, 0}}, {{" ", a1, 1}}, 0, 0},
             // A one-byte name is its first byte alone: the byte after it is no part of it.
             Case{"a one-space name before other bytes", {{" X", a1, 0, 1}}, {{" ", a1, 1}}, 0, 0},
             Case{"an empty one-byte name before other bytes",
                  {{std::string("\0X", 2), a1, 0, 1}},
                  {{std::string("\0Y", 2), a1, 1}},
                  0,
                  0},
             Case{"setup network newly open",
                  {{"x", a2, 1}, {"GLOAM", a1, 0}},
                  {{"GLOAM", a2, 1}, {"y", a2, 0}},
                  1,
                  1},
             Case{"setup network open before too", {{"GLOAM", a1, 0}}, {{"GLOAMREACH", a2, 0}}, 0, 0},
             Case{"setup network secured before by its high byte", {{"GLOAM", a1, 0}}, {{"GLOAM", a2, 0x0100}}, 1, 0},
             Case{"setup network secured now by its high byte", {{"GLOAM", a1, 0x0100}}, {}, 0, 0},
             Case{"a longer name is not the setup network", {{"GLOAMX", a1, 0}}, {}, 0, 0},
             Case{"setup network with no earlier scan", {{"GLOAM", a1, 0}}, {}, 1, 0},
         }) {
        EXPECT_EQ(Compare(c.cur, c.prev, c.result != 0 ? std::optional<u32>(c.index) : std::nullopt), c.result)
            << c.what;
    }
}

// The name text's frame buffer holds 32 name bytes and a zero: a length word
// above 32 puts the zero at 32. Stored at the length itself it would land on
// the frame's list and result words (36 to 47 bytes up) or in the caller's
// frame; the lists and the result word lie at addresses whose low bytes are
// not 0, so that a zeroed byte of their saved words would show.
TEST_F(TlibApListCompareTest, ANameLengthAbove32IsCutToTheTextBuffer) {
    const Bytes_ a1 = {1, 2, 3, 4, 5, 6};
    const std::string full = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
    struct Case {
        const char* what;
        std::vector<Net> cur, prev;
        u32 result;
    };
    for (const Case& c : {
             Case{"the setup network, length 36", {{"GLOAM", a1, 0, 36}}, {}, 1},
             Case{"the setup network, length 44", {{"GLOAM", a1, 0, 44}}, {}, 1},
             Case{"the setup network, length 255", {{"GLOAM", a1, 0, 255}}, {}, 1},
             Case{"a 32-byte name turned open", {{full, a1, 0}}, {{full, a1, 1}}, 1},
             Case{"phase 1 skips a length above 32", {{"home", a1, 0, 40}}, {{"home", a1, 1}}, 0},
             // Length words past a halfword whose low half would be a fitting length.
             Case{"phase 1 skips a length past a halfword", {{"home", a1, 0, 0x10004}}, {{"home", a1, 1}}, 0},
             Case{"a length past a halfword is cut at 32 too", {{"GLOAMX", a1, 0, 0x10005}}, {}, 0},
         }) {
        SCOPED_TRACE(c.what);
        Fill(kStackTop, 0x100, 0xEE), Fill(kCur, 0x44, 0), Fill(kPrev, 0x44, 0);
        Plant32(kOut, 0xEE);
        // The result word's address is kept whole: nothing but the word at it changes.
        EXPECT_EQ(Compare(c.cur, c.prev, c.result != 0 ? std::optional<u32>(0) : std::nullopt, 0x44), c.result);
        EXPECT_EQ(Bytes(kStackTop, 0x100), Bytes_(0x100, 0xEE)) << "the caller's frame is untouched";
    }
}

} // namespace
} // namespace link_tasks_test
