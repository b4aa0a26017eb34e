// The handle walk and its bookkeeping on the glue's real handles: entries
// bound or dismissed, duplicates dropped by the confirmation flag, unknown
// ids asked about, one search per key-only handle, the merge of an announced
// id, and the change report. The session layer stands in with host models.
#include <gtest/gtest.h>

#include <memory>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/tests/handles_fixture.h"

namespace ov0_svcq_handle_walk_test {
namespace {
using namespace svcqhtest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;
using fentest::ZerosAt;

class SvcqHandleWalkTest : public SvcqHandlesTest {
protected:
    void SetUp() override {
        SvcqHandlesTest::SetUp();
        // The set's fields all differ; the ones the walk reads are planted.
        PlantDistinctSet(5);
        Plant32(kSet + kSvcqHandleSetResult, 0);
        Plant32(0x022FF480, 64);
        for (u32 i = 0; i < 5; i++) Plant32(0x022FF484 + 4 * i, kTexts + 0x10);
        PlantString(kTexts, "tq");
        PlantString(kTexts + 0x10, ""); // the request's fixed texts around the id, empty here
        Plant32(0x022E4600, kTexts);
        Plant32(kSet + kSvcqHandleSetState, 1);
        Plant32(kSet + kSvcqHandleSetDropRoutine, kDropRoutine);
        Plant32(kSet + kSvcqHandleSetDropArg, 0xDD0100DD);
    }
    // The walk in `phase` from handle `next`; its effect from then on is watched.
    std::unique_ptr<MemoryWatch> Walk(u32 phase, u32 next) {
        Put8(kSet + kSvcqHandleSetPhase, phase);
        Put8(kSet + kSvcqHandleSetNext, next);
        auto watch = std::make_unique<MemoryWatch>(*nds);
        Call(SvcqHandleWalk_routine, {kHandles, Set32(kSvcqHandleSetCount), phase, kSet});
        return watch;
    }
    // The third word of every handle set apart, so that a drop shows it cleared.
    void Extras(u32 n) {
        for (u32 i = 0; i < n; i++) Plant32(H(i) + kShExtra, 0x0E0E0E00 + i);
    }
    static ChangedBytes FlagWord(u32 i, u32 flags) { return At32(H(i), flags << kShFlagShift); }
    static ChangedBytes Changed() { return At8(kSet + kSvcqHandleSetChanged, 1); }
    std::vector<std::pair<u32, u32>> Drops() {
        std::vector<std::pair<u32, u32>> out;
        for (const fentest::Call& c : CallsTo(kDropRoutine)) {
            EXPECT_EQ(c.r2, 0xDD0100DDu);
            out.push_back({c.r0, c.r1});
        }
        return out;
    }
};

TEST_F(SvcqHandleWalkTest, EntriesAreBoundToTheHandleHoldingTheirIdOrDismissed) {
    struct Case {
        std::vector<u32> ids;
        std::vector<u32> dismissed;
    } cases[] = {{{5, 9, 7}, {7}}, {{1, 2, 3}, {1, 2, 3}}, {{}, {}}};
    for (const Case& c : cases) {
        ClearEntries(), dismissed.clear();
        Put8(kSet + kSvcqHandleSetChanged, 0);
        for (u32 i = 0; i < c.ids.size(); i++) AddEntryAt(i, c.ids[i]);
        Handles({{3 | kFlagA | kFlagC, 9}, {3 | kFlagMark | kFlagA, 5}, {0, 0}});
        Extras(3);
        const std::vector<u32> before = entries;
        auto watch = Walk(0, 3);
        EXPECT_EQ(dismissed, c.dismissed);
        EXPECT_TRUE(entries.size() == c.ids.size() - c.dismissed.size());
        const bool bound9 = std::find(c.ids.begin(), c.ids.end(), 9u) != c.ids.end();
        // Bound: cleared to kind 3 with only the mark and the id; the confirmed handle is left alone.
        std::vector<ChangedBytes> changes = {At8(kSet + kSvcqHandleSetPhase, 1)};
        if (bound9)
            changes.insert(changes.end(),
                           {FlagWord(0, 3 | kFlagMark), At32(H(0) + kShLow, 9), At32(H(0) + kShExtra, 0), Changed()});
        // What the session's dismissal did (its double): the table, the count, the serials closing up.
        for (u32 id : c.dismissed) changes.push_back(At32(Bucket(id) + kUlaCount, 0));
        if (!c.dismissed.empty())
            changes.push_back(At32(kSession + kDocSessionCount, static_cast<u32>(entries.size())));
        for (u32 e : before) changes.push_back(At32(e + 0x40 + kDocDetailFirst, Peek32(e + 0x40 + kDocDetailFirst)));
        watch->ExpectChanges(changes);
    }
}

TEST_F(SvcqHandleWalkTest, ExaminingStopsAtTheFirstSearch) {
    AddEntry(5, 0x55);
    Handles({{3, 5}, {3 | kFlagMark, 5}, {3, 8}, {3 | kFlagC, 8}, {0, 0}, {1, 42}, {1, 43}});
    Extras(7);
    auto watch = Walk(1, 0);
    EXPECT_EQ(Drops(), (std::vector<std::pair<u32, u32>>{{0, 1}})) << "only the later one is confirmed";
    // The dropped handle cleared, the unknown id asked about, the walk waiting on the search at 5.
    watch->ExpectChanges({ZerosAt(H(0), kSysgHandleBytes), FlagWord(2, 3 | kFlagC), Changed(),
                          At8(kSet + kSvcqHandleSetPhase, 2), At8(kSet + kSvcqHandleSetNext, 5)});
    EXPECT_EQ(output, "0"
                      "8"
                      "tq")
        << "one text request (session number, id, text) for the unknown id";
    EXPECT_EQ(F(2), 3u | kFlagC);
    auto search = CallsTo(DocComposeMessageA_routine.address);
    ASSERT_EQ(search.size(), 1u);
    EXPECT_EQ((std::vector<u32>{search[0].r0, search[0].r1, search[0].r2, search[0].r3}),
              (std::vector<u32>{kHolder, 0, 0, 0}));
    std::vector<u32> stack;
    for (u32 i = 0; i < 7; i++) stack.push_back(Peek32(search[0].sp + 4 * i));
    EXPECT_EQ(String(stack[1]), "key42");
    stack[1] = 0;
    EXPECT_EQ(stack, (std::vector<u32>{0, 0, 0, 0, 0, kRequestAResult, 5}));
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 2u);
    EXPECT_EQ(Set8(kSvcqHandleSetNext), 5u) << "the search's completion moves the index on";
    EXPECT_EQ(ErrorCode(), 0u);

    // The next index is a whole byte: at 129 of 129 handles nothing is left to examine.
    fentest::callLog.calls.clear();
    Plant32(kSet + kSvcqHandleSetCount, 0x81);
    auto over = Walk(1, 0x81);
    over->ExpectUnchanged();
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(SvcqHandleWalkTest, ARefusedSearchEndsTheJob) {
    Plant32(0x022E4730, 0x0C0C0C00);
    composeResult = 3;
    Handles({{1, 42}});
    const u32 changed = Set8(kSvcqHandleSetChanged);
    auto watch = Walk(1, 0);
    watch->ExpectChanges({At32(kErrorRecord + kSvcqErrorRecordCode, 6),
                          At32(kErrorRecord + kSvcqErrorRecordDetail, 0x0C0C0C00 - 10),
                          At32(kSet + kSvcqHandleSetState, 0), At8(kSet + kSvcqHandleSetPhase, 0),
                          At8(kSet + kSvcqHandleSetPasses, 0)});
    ExpectCallsTo(kDone, {{6, changed, kDoneArg}});
}

TEST_F(SvcqHandleWalkTest, DuplicateKeepsTheEarlierHandleUnlessOnlyTheLaterIsConfirmed) {
    struct Case {
        u32 earlier, later, result;
        std::vector<std::pair<u32, u32>> drops;
    } cases[] = {
        {3, 3, 1, {{1, 0}}},
        {3, 3 | kFlagMark, 1, {{0, 1}}},
        {3 | kFlagMark, 3 | kFlagMark, 1, {{1, 0}}},
        {3 | kFlagMark, 3, 1, {{1, 0}}},
        {1, 1, 0, {}},
        {3, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.earlier * 100 + c.later);
        fentest::callLog.calls.clear();
        Handles({{c.earlier, 6}, {c.later, 6}});
        Extras(2);
        Put8(kSet + kSvcqHandleSetChanged, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqHandleDupCheck_routine, {kHandles, 1, 6}).r0, c.result);
        EXPECT_EQ(Drops(), c.drops);
        std::vector<ChangedBytes> changes;
        for (auto [dropped, kept] : c.drops) changes = {ZerosAt(H(dropped), kSysgHandleBytes), Changed()};
        watch.ExpectChanges(changes); // the kept handle as it was
        ExpectSetWidths(watch);
    }
}

TEST_F(SvcqHandleWalkTest, MergeFoldsLaterHandlesOfAValueIntoTheFirst) {
    Handles({{3, 5}, {3, 7}, {3 | kFlagMark, 5}, {3 | kFlagA, 5}, {0, 0}, {3, 7}});
    Extras(6);
    Put8(kSet + kSvcqHandleSetChanged, 0);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqHandleMerge_routine, {kHandles, 6, 5}).r0, 0u);
        EXPECT_EQ(Drops(), (std::vector<std::pair<u32, u32>>{{2, 0}, {3, 0}, {5, 1}}));
        // The first is confirmed by a dropped one; the second's duplicate was not confirmed.
        watch.ExpectChanges({FlagWord(0, 3 | kFlagMark), ZerosAt(H(2), kSysgHandleBytes),
                             ZerosAt(H(3), kSysgHandleBytes), ZerosAt(H(5), kSysgHandleBytes), Changed()});
        ExpectSetWidths(watch);
    }
    fentest::callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcqHandleMerge_routine, {kHandles, 6, 9}).r0, 0xFFFFFFFFu);
    watch.ExpectUnchanged();
    EXPECT_TRUE(Drops().empty());
}

// What the first handle of a value takes over from a later one it absorbs.
// The coded handle's number is its code's (the owner's code 0x41424344, check
// value 121 by CRC-8).
TEST_F(SvcqHandleWalkTest, MergeGivesTheFirstTheLaterHandlesStanding) {
    constexpr u32 kValue = 0x12345678;
    Plant32(kCaller + kSirCode, 0x41424344);
    struct Case {
        const char* what;
        u32 first, later;
        std::vector<ChangedBytes> first_; // the first handle's change
    } cases[] = {
        {"a coded first with a bound later: the first bound to the value",
         2,
         3,
         {FlagWord(0, 3), At32(H(0) + kShLow, kValue), ZerosAt(H(0) + kShExtra, 4)}}, // rewritten whole
        {"a first with flag A and a confirmed later: confirmed, and flag B",
         3 | kFlagA,
         3 | kFlagMark,
         {FlagWord(0, 3 | kFlagA | kFlagMark | kFlagB)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fentest::callLog.calls.clear();
        Handles({{c.first, kValue}, {c.later, kValue}});
        Extras(2);
        if ((c.first & kShKindMask) == 2) Plant32(H(0) + kShExtra, 121);
        Put8(kSet + kSvcqHandleSetChanged, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcqHandleMerge_routine, {kHandles, 2, kValue}).r0, 0u);
        EXPECT_EQ(Drops(), (std::vector<std::pair<u32, u32>>{{1, 0}}));
        std::vector<ChangedBytes> changes = c.first_;
        changes.push_back(ZerosAt(H(1), kSysgHandleBytes));
        changes.push_back(Changed());
        watch.ExpectChanges(changes);
        ExpectSetWidths(watch);
        EXPECT_EQ(Low(0), kValue);
    }
}

TEST_F(SvcqHandleWalkTest, ValuesAndIndexesOfTheHandles) {
    Handles({{0, 0}, {1, 4}, {3, 6}, {3, 6}, {3, 0x12345678}});
    const u32 values[] = {0, 0, 6, 6, 0x12345678};
    // Where handle 2 would sit in an array at 0: a live handle, so a walk without one shows.
    Plant32(2 * kSysgHandleBytes, 3u << kShFlagShift), Plant32(2 * kSysgHandleBytes + kShLow, 0x5A5A0707);
    Plant32(2 * kSysgHandleBytes + kShExtra, 0);
    {
        // An array on a 64 KiB bound: its word's low half is 0, the array still there.
        constexpr u32 kBound = 0x021A0000;
        const u32 array = Peek32(kSet + kSvcqHandleSetArray);
        Plant32(kSet + kSvcqHandleSetArray, kBound);
        Plant32(kBound + 2 * kSysgHandleBytes, 3u << kShFlagShift),
            Plant32(kBound + 2 * kSysgHandleBytes + kShLow, 9);
        Plant32(kBound + 2 * kSysgHandleBytes + kShExtra, 0);
        EXPECT_EQ(Call(SvcqHandleValueAt_routine, {2}).r0, 9u) << "array at a 64 KiB bound";
        Plant32(kSet + kSvcqHandleSetArray, array);
    }
    MemoryWatch watch = WatchMemory();
    for (u32 i = 0; i < 5; i++) EXPECT_EQ(Call(SvcqHandleValueAt_routine, {i}).r0, values[i]) << i;
    struct Case {
        u32 value, index;
    } cases[] = {{6, 2}, {0x12345678, 4}, {0, 0xFFFFFFFF}, {4, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}};
    for (const Case& c : cases) EXPECT_EQ(Call(SvcqHandleIndexOf_routine, {c.value}).r0, c.index) << c.value;
    Plant32(kSet + kSvcqHandleSetArray, 0);
    EXPECT_EQ(Call(SvcqHandleValueAt_routine, {2}).r0, 0u) << "no handle array";
    Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, 0);
    EXPECT_EQ(Call(SvcqHandleIndexOf_routine, {6}).r0, 0xFFFFFFFFu) << "no handle set";
    const std::vector<ChangedBytes> planted = {At32(kSet + kSvcqHandleSetArray, 0),
                                               At32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, 0)};
    watch.ExpectChanges(planted); // only what the test planted
    ExpectSetWidths(watch);
}

TEST_F(SvcqHandleWalkTest, ChangeReportReachesTheChangeRoutineOnlyOutsideARunningJob) {
    Handles({{3, 6}, {3, 7}});
    Plant32(kSet + kSvcqHandleSetChangeRoutine, kChangeRoutine);
    Plant32(kSet + kSvcqHandleSetChangeArg, 0x8C0100CC);
    Plant32(kSet + kSvcqHandleSetEntryRoutine, kEntryRoutine);
    Plant32(kSet + kSvcqHandleSetEntryArg, 0x8E0100EE);
    // The handle description routine behind SvcqForwardF's word: (handle, 0,
    // 0, buffer) -> status, text in the buffer.
    Fake(kHandleDescriber, [this](u32* r) {
        EXPECT_EQ(r[1], 0u);
        EXPECT_EQ(r[2], 0u);
        PlantString(r[3], "handle " + std::to_string(Peek32(r[0] + kShLow)));
        return 3u;
    });
    for (u32 state : {0u, 1u, 2u}) {
        fentest::callLog.calls.clear();
        Plant32(kSet + kSvcqHandleSetState, state);
        MemoryWatch watch = WatchMemory();
        Call(SvcqHandleNotify_routine, {1});
        watch.ExpectUnchanged(); // the description lands in the routine's own scratch
        const auto change = CallsTo(kChangeRoutine);
        ASSERT_EQ(change.size(), state == 1 ? 0u : 1u);
        if (state != 1) {
            EXPECT_EQ((std::pair{change[0].r0, change[0].r1}), (std::pair{1u, 0x8C0100CCu}));
        }
        const auto entry = CallsTo(kEntryRoutine);
        ASSERT_EQ(entry.size(), 1u);
        EXPECT_EQ((std::vector<u32>{entry[0].r0, entry[0].r1, entry[0].r3}), (std::vector<u32>{1, 3, 0x8E0100EE}));
        EXPECT_EQ(String(entry[0].r2), "handle 7");
        EXPECT_EQ(CallsTo(kHandleDescriber)[0].r0, H(1));
    }
    // Without either routine nobody is told.
    fentest::callLog.calls.clear();
    Plant32(kSet + kSvcqHandleSetChangeRoutine, 0), Plant32(kSet + kSvcqHandleSetEntryRoutine, 0);
    MemoryWatch watch = WatchMemory();
    Call(SvcqHandleNotify_routine, {1});
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallOrder().empty());
}

} // namespace
} // namespace ov0_svcq_handle_walk_test
