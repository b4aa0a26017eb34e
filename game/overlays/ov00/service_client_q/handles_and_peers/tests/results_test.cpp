// Layer Q's result routines of the connect and handle phases and the small
// routines of the peer close, on the fixture's work area; the Q state's
// setter stands in at its address.
#include <gtest/gtest.h>

#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/tests/handles_fixture.h"

namespace ov0_svcq_results_test {
namespace {
using namespace svcqhtest;
using fentest::At32;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

class SvcqResultsTest : public SvcqTest {
protected:
    static constexpr u32 kConnect = 0x02130700, kHandleStart = 0x02130710, kArea = 0x02119000;

    void SetUp() override {
        SvcqTest::SetUp();
        Plant32(kSvcqGlobalsPoolStateSet, kSvcqGlobals);
        Spy(kConnect), Spy(kHandleStart);
        Fake(SysTickGet_routine.address, [](u32* r) {
            r[0] = 0x1111, r[1] = 0x2222;
            fentest::SetsResults(1u << 0 | 1u << 1);
        });
        Plant32(kWork + kSvcWorkAreaConnectArg, 0xC00100C0);
        Plant32(kWork + kSvcWorkAreaHandleStartArg, 0xC10200C1);
    }
    // The Q state the real setter leaves: none while the marker stands, the
    // one it was before kept as the previous state.
    static constexpr u32 kUnset = 0xEE;
    void MarkState() { Plant32(kWork + kSvcWorkAreaQState, kUnset); }
    std::vector<u32> States() {
        const u32 state = Peek32(kWork + kSvcWorkAreaQState);
        if (state == kUnset) return {};
        EXPECT_EQ(Peek32(kWork + kSvcWorkAreaPrevQState), kUnset);
        return {state};
    }
};

TEST_F(SvcqResultsTest, ConnectResultSetsTheQStateAndPassesTheResultOn) {
    struct Case {
        u32 result, routine;
        std::vector<u32> states;
        u32 kept;
    } cases[] = {{0, kConnect, {3}, 0x55}, {4, kConnect, {0}, 0xAA}, {0, 0, {3}, 0x55}};
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        MarkState();
        Plant32(kWork + kSvcWorkAreaConnectResult, 0xAA);
        Plant32(kWork + kSvcWorkAreaConnectRoutine, c.routine);
        Plant32(kSet + kSvcqHandleSetCycles, 9);
        MemoryWatch watch = WatchMemory();
        Call(SvcqResultSetState_routine, {c.result, 0x55});
        EXPECT_EQ(States(), c.states);
        // The state with its previous one, the kept result and, on success, the pacing restarted at the tick.
        std::vector<ChangedBytes> changes = {At32(kWork + kSvcWorkAreaQState, c.states.at(0)),
                                             At32(kWork + kSvcWorkAreaPrevQState, kUnset),
                                             At32(kWork + kSvcWorkAreaConnectResult, c.kept)};
        if (c.result == 0) {
            changes.push_back(At32(kSet + kSvcqHandleSetCycles, 0));
            changes.push_back(At32(kSet + kSvcqHandleSetStampLo, 0x1111));
            changes.push_back(At32(kSet + kSvcqHandleSetStampHi, 0x2222));
        }
        watch.ExpectChanges(changes);
        const auto calls = CallsTo(kConnect);
        ASSERT_EQ(calls.size(), c.routine ? 1u : 0u);
        if (c.routine) {
            EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r2}),
                      (std::vector<u32>{c.result, 0x55, 0xC00100C0}));
        }
    }
}

TEST_F(SvcqResultsTest, HandleResultRestoresThePreviousQStateUnlessItWasFour) {
    struct Case {
        u32 previous, routine;
    } cases[] = {{3, kHandleStart}, {4, kHandleStart}, {5, kHandleStart}, {0x01020304, kHandleStart}, {6, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << " " << c.routine);
        fentest::callLog.calls.clear();
        MarkState();
        Plant32(kWork + kSvcWorkAreaPrevQState, c.previous);
        Plant32(kWork + kSvcWorkAreaHandleStartRoutine, c.routine);
        MemoryWatch watch = WatchMemory();
        Call(SvcqResultRestoreState_routine, {7, 8});
        // The previous state set again (which keeps the current one as previous).
        watch.ExpectChanges(c.previous == 4 ? std::vector<ChangedBytes>{}
                                            : std::vector{At32(kWork + kSvcWorkAreaQState, c.previous),
                                                          At32(kWork + kSvcWorkAreaPrevQState, kUnset)});
        // The handle start's routine, whatever the previous state, when there is one.
        ExpectCallsTo(kHandleStart, c.routine != 0 ? std::vector<fentest::ArgList>{{7, 8, 0xC10200C1}}
                                                   : std::vector<fentest::ArgList>{});
    }
}

TEST_F(SvcqResultsTest, SmallRoutinesOfThePeerClose) {
    {
        MemoryWatch watch = WatchMemory();
        SetContext(0);
        EXPECT_EQ(Call(SvcNoContext_routine, {}).r0, 1u);
        SetContext(kContext);
        EXPECT_EQ(Call(SvcNoContext_routine, {}).r0, 0u);
        watch.ExpectChanges({At32(kSvcGlobals + kSvcGlobalsContext, kContext)}); // the test's own plants
    }

    Plant32(kSvcrAreaGlobalsPool, 0x02110100), Plant32(0x02110100, kArea);
    const u32 slot = kArea + 48 * 5;
    Fill(kArea, 48 * 7, 0xAB);
    {
        MemoryWatch clear = WatchMemory();
        Call(SvcrAreaSlotClear_routine, {5});
        // words +4..+24, the two bytes +28 and +29 each on its own, the halfword +34
        std::vector<fentest::BusStore> stores;
        for (u32 offset = 4; offset <= 24; offset += 4) stores.push_back({slot + offset, 4, 0});
        stores.push_back({slot + 28, 1, 0});
        stores.push_back({slot + 29, 1, 0});
        stores.push_back({slot + 34, 2, 0});
        clear.ExpectStores(stores);
    }
    const std::vector<u8> after = Bytes(slot, 48);
    for (u32 i = 0; i < 48; i++) {
        const bool cleared = (i >= 4 && i < 30) || i == 34 || i == 35;
        EXPECT_EQ(after[i], cleared ? 0 : 0xAB) << i;
    }
    EXPECT_EQ(Byte(slot - 1), 0xABu);
    EXPECT_EQ(Byte(slot + 48), 0xABu);
    Plant32(0x02110100, 0);
    Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, 0);
    MemoryWatch watch = WatchMemory();
    Call(SvcrAreaSlotClear_routine, {5}); // no area: nothing to clear
    Call(SvcqPaceRestart_routine, {});
    watch.ExpectUnchanged(); // a store through either null record would land in the ITCM
    EXPECT_TRUE(CallsTo(SysTickGet_routine.address).empty()) << "no handle set";
}

} // namespace
} // namespace ov0_svcq_results_test
