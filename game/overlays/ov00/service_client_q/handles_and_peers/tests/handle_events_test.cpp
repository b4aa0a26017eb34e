// The session's callbacks into layer Q on the glue's real handles: the
// search answer that binds a key-only handle, the list answer that ends the
// job, the announcement events and the entry event. The session layer stands
// in with host models; the completion and entry routines are recording doubles.
#include <gtest/gtest.h>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/tests/handles_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

namespace ov0_svcq_handle_events_test {
namespace {
using namespace svcqhtest;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

class SvcqHandleEventsTest : public SvcqHandlesTest {
protected:
    static constexpr u32 kAnswer = 0x02170000, kItems = 0x02170100, kEvent = 0x02171000, kFormatter = 0x02130300,
                         kCodeFormat = 0x02171800, kChainA = 0x02130310, kChainB = 0x02130320, kDropArg = 0xDA;

    void SetUp() override {
        SvcqHandlesTest::SetUp();
        // The set's fields all differ; the ones the callbacks read are planted.
        PlantDistinctSet(4);
        Plant32(kSet + kSvcqHandleSetDropArg, kDropArg);
        Plant32(kSet + kSvcqHandleSetResult, 0);
        Put8(kSet + kSvcqHandleSetChanged, 0);
        Plant32(0x022FF480, 64);
        for (u32 i = 0; i < 5; i++) Plant32(0x022FF484 + 4 * i, kTexts + 0x10);
        PlantString(kTexts, "");
        PlantString(kTexts + 0x10, ""); // the request's fixed texts around the id, empty here
        Plant32(0x022E4600, kTexts);
        Plant32(0x022E4730, 0x0C0C0C00);
        Plant32(kSet + kSvcqHandleSetState, 1);
        Plant32(kSet + kSvcqHandleSetEntryRoutine, kEntryRoutine);
        Plant32(kSet + kSvcqHandleSetEntryArg, 0x8E0100EE);
        Plant32(kSet + kSvcqHandleSetDropRoutine, kDropRoutine);
        Plant32(kCaller + kSirCode, 0x41424344);
        Plant32(0x022E4C04, kCodeFormat);
        // The bounded formatter behind SysVariadicForwardB: the four code bytes as characters.
        Plant32(0x0207914C, kFormatter);
        Fake(kFormatter, [this](u32* r) {
            EXPECT_EQ(r[1], 5u);
            EXPECT_EQ(r[2], kCodeFormat);
            std::string code;
            // The code word's bytes, each passed as a byte.
            for (u32 i = 0; i < 4; i++) {
                EXPECT_LE(Peek32(r[3] + 4 * i), 0xFFu) << "code byte " << i;
                code.push_back(static_cast<char>(Peek32(r[3] + 4 * i)));
            }
            PlantString(r[0], code);
        });
        Returns(kHandleDescriber, 0);
        Spy(DocHandleRelease_routine.address);
        // The text-protocol session's message composer (not translated), behind the real request wrapper.
        Spy(DocComposeMessageB_routine.address);
        Plant32(0x022E3CB8, kChainA), Plant32(0x022E3CE8, kChainB);
    }
    // A search answer (172-byte items) or a list answer (28-byte items).
    void Answer(u32 status, std::vector<u32> ids, u32 word, u32 itemBytes) {
        Plant32(kAnswer, status);
        Plant32(kAnswer + 4, static_cast<u32>(ids.size()));
        Plant32(kAnswer + 8, itemBytes == 172 ? word : kItems);
        Plant32(kAnswer + 12, kItems);
        for (u32 i = 0; i < ids.size(); i++) Plant32(kItems + itemBytes * i, ids[i]);
    }
    void Event(u32 status, u32 id, const std::string& key, const std::string& code) {
        Fill(kEvent, 160, 0);
        Plant32(kEvent, status);
        Plant32(kEvent + 4, id);
        PlantString(kEvent + 142, key);
        PlantString(kEvent + 151, code);
    }
    void Walking(u32 next) {
        Put8(kSet + kSvcqHandleSetPhase, 2);
        Put8(kSet + kSvcqHandleSetNext, next);
    }
    // Handle i's flag word with F = `flags`, and its value.
    static ChangedBytes FlagWord(u32 i, u32 flags) { return At32(H(i), flags << kShFlagShift); }
    static ChangedBytes Value(u32 i, u32 low) { return At32(H(i) + kShLow, low); }
    // A value set through the handle, its second word cleared with it.
    static ChangedBytes Bound(u32 i, u32 low) {
        ChangedBytes row = Value(i, low);
        row.bytes.insert(row.bytes.end(), 4, 0);
        return row;
    }
    // Second words that are not 0, so that clearing them shows.
    void Handles(std::initializer_list<std::pair<u32, u32>> handles) {
        SvcqHandlesTest::Handles(handles);
        for (u32 i = 0; i < handles.size(); i++) Plant32(H(i) + kShExtra, 0x0E0E0E00);
    }
    static ChangedBytes WalkAt(u32 next) { return At8(kSet + kSvcqHandleSetNext, next); }
    static ChangedBytes PhaseExamine() { return At8(kSet + kSvcqHandleSetPhase, 1); }
    static ChangedBytes Changed() { return At8(kSet + kSvcqHandleSetChanged, 1); }
    static ChangedBytes Taken() { return At32(kAnswer + 8, 1537); }
    std::vector<u32> Ids(u32 address) {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(address)) out.push_back(c.r1);
        return out;
    }
};

TEST_F(SvcqHandleEventsTest, SearchAnswerBindsTheHandleToTheFirstIdTheSessionKnows) {
    // Ids are whole words: the second set differs from the first only above a halfword.
    for (u32 high : {0u, 0x00020000u}) {
        SCOPED_TRACE(high);
        fentest::callLog.calls.clear();
        output.clear();
        ClearEntries();
        Put8(kSet + kSvcqHandleSetChanged, 0);
        Handles({{3, 4}, {1, 5}});
        AddEntry(high + 60, 0x60);
        AddEntry(high + 70, 0x70);
        Walking(1);
        // The answer's word set above a halfword: the taken mark goes over it whole.
        Answer(0, {high + 50, high + 60, high + 70}, 0x00010600, 172);
        MemoryWatch watch = WatchMemory();
        Call(SvcqRequestAResult_routine, {kHolder, kAnswer, 1, 0});
        EXPECT_EQ(output, "0" + std::to_string(high + 50)) << "a text request for the unknown id before it";
        watch.ExpectChanges({FlagWord(1, 3 | kFlagMark | kFlagA | kFlagB), Bound(1, high + 60), Taken(), WalkAt(2),
                             PhaseExamine(), Changed()});
        ExpectSetWidths(watch);
        // The change reported: (handle index, status byte, text, argument).
        const auto reported = CallsTo(kEntryRoutine);
        ExpectCallsTo(kEntryRoutine, {{1, 0}});
        if (!reported.empty()) {
            EXPECT_EQ(reported[0].r3, 0x8E0100EEu);
        }
        EXPECT_TRUE(CallsTo(kDropRoutine).empty());
    }
}

TEST_F(SvcqHandleEventsTest, SearchAnswerOfUnknownIdsMarksTheHandleAndMovesOnUnless1536) {
    for (u32 word : {0u, 1536u, 0x00010600u}) { // the last 1536 in its low halfword only
        SCOPED_TRACE(word);
        output.clear();
        Handles({{1, 5}});
        Walking(0);
        Answer(0, {50, 51}, word, 172);
        MemoryWatch watch = WatchMemory();
        Call(SvcqRequestAResult_routine, {kHolder, kAnswer, 0, 0});
        EXPECT_EQ(output, "050"
                          "051");
        std::vector<ChangedBytes> changes = {FlagWord(0, 1 | kFlagC)};
        if (word != 1536) changes.push_back(WalkAt(1)), changes.push_back(PhaseExamine());
        watch.ExpectChanges(changes); // the phase stays 2 while the search goes on
        ExpectSetWidths(watch);
    }
}

TEST_F(SvcqHandleEventsTest, SearchAnswerRepeatingAnEarlierHandlesIdDropsADuplicate) {
    // Handle 1's own id shares its low halfword with the answer's first.
    Handles({{3, 0x00010050}, {3, 0x00020090}});
    Walking(1);
    Answer(0, {0x00030090, 0x00010050}, 0x00010600, 172); // a word the taken mark goes over whole
    MemoryWatch watch = WatchMemory();
    Call(SvcqRequestAResult_routine, {kHolder, kAnswer, 1, 0});
    // (dropped index, kept index, argument)
    ExpectCallsTo(kDropRoutine, {{1, 0, kDropArg}});
    watch.ExpectChanges({FlagWord(1, 0), Bound(1, 0), Taken(), WalkAt(2), PhaseExamine(), Changed()});
    ExpectSetWidths(watch);
    EXPECT_EQ(output, "") << "no look-ups after the drop";
}

TEST_F(SvcqHandleEventsTest, SearchAnswerAdvancesByJobStateKindAndStatus) {
    struct Case {
        u32 state, kind, status, count;
        bool advanced;
        u32 errorCode;
    } cases[] = {
        {1, 1, 0, 0, true, 0},
        {2, 1, 0, 0, false, 0},
        {2, 0, 0, 0, true, 0},
        {2, 1, 0, 2, false, 0},
        {1, 0, 0, 2, true, 0},
        {1, 1, 3, 2, false, 6},
        // A status set only in its high half is no answer to search, and no result the wrappers report.
        {1, 1, 0x00010000, 2, false, 0},
        {0x00010001, 1, 0, 2, false, 0}, // the job state is a whole word: this is no state 1
    };
    for (const Case& c : cases) {
        SetError(0, 0);
        Plant32(kSet + kSvcqHandleSetState, c.state);
        Handles({{c.kind, 5}});
        Walking(0);
        Answer(c.status, std::vector<u32>(c.count, 50), 1536, 172);
        SCOPED_TRACE(c.state * 1000 + c.kind * 100 + c.status * 10 + c.count);
        MemoryWatch watch = WatchMemory();
        Call(SvcqRequestAResult_routine, {kHolder, kAnswer, 0, 0});
        std::vector<ChangedBytes> changes;
        if (c.advanced) changes = {WalkAt(1), PhaseExamine()};
        if (c.kind == 1 && c.count != 0 && c.status == 0 && c.state == 1)
            changes.push_back(FlagWord(0, 1 | kFlagC)); // asked about
        if (c.errorCode != 0)                           // the session's result 3 ends the running job
            changes = {At32(kErrorRecord + kSvcqErrorRecordCode, 6),
                       At32(kErrorRecord + kSvcqErrorRecordDetail, 0x0C0C0C00 - 10),
                       At32(kSet + kSvcqHandleSetState, 0), At8(kSet + kSvcqHandleSetPhase, 0),
                       At8(kSet + kSvcqHandleSetPasses, 0)};
        watch.ExpectChanges(changes);
        ExpectSetWidths(watch);
    }
}

TEST_F(SvcqHandleEventsTest, ListAnswerSetsFlagAByMembershipAndCompletesTheJob) {
    struct Case {
        u32 status;
        std::vector<u32> ids;
        u32 f0, f1, f2, changed;
    } cases[] = {
        {0, {11, 12}, 3, 3 | kFlagA, 3 | kFlagMark | kFlagA | kFlagB, 1},
        {0, {}, 3, 3, 3 | kFlagMark, 1},
        {3, {11, 12}, 3 | kFlagA, 3, 3 | kFlagMark, 0},
        // An item id past a halfword is not handle 1's 11, its low halfword.
        {0, {0x0001000B, 12}, 3, 3, 3 | kFlagMark | kFlagA | kFlagB, 1},
        // A status set only in its high half is a failure.
        {0x00010000, {11, 12}, 3 | kFlagA, 3, 3 | kFlagMark, 0},
    };
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        Plant32(kSet + kSvcqHandleSetState, 1);
        Put8(kSet + kSvcqHandleSetChanged, 0);
        Handles({{3 | kFlagA, 10}, {3, 11}, {3 | kFlagMark, 12}, {1 | kFlagA, 5}});
        const u32 values = Allocate(12);
        Plant32(kSet + kSvcqHandleSetResult, values);
        Answer(c.status, c.ids, 0, 28);
        MemoryWatch watch = WatchMemory();
        Call(SvcqRequestCResult_routine, {kHolder, kAnswer, 0, 0});
        std::vector<ChangedBytes> changes = {FlagWord(0, c.f0), FlagWord(1, c.f1), FlagWord(2, c.f2),
                                             At32(kSet + kSvcqHandleSetResult, 0),
                                             At32(kSet + kSvcqHandleSetState, 2)};
        if (c.changed) changes.push_back(Changed());
        watch.ExpectChanges(changes); // the kind-1 handle and its flag untouched
        ExpectSetWidths(watch);
        // The value array released (kind, header, whole block), then code 0 even for a failure.
        ExpectCallList({{kReleaseHook, {kSysgHookItem, values - kSysgBlockHeaderBytes, kSysgBlockHeaderBytes + 12}},
                        {kDone, {0, c.changed, kDoneArg}}});
    }
}

TEST_F(SvcqHandleEventsTest, EventAMarksHandlesWithTheKeyOrTheIdAndCode) {
    struct Case {
        u32 status, id;
        std::string key, code;
        u32 f0, low0, f1;
        std::vector<u32> released, unreferenced;
        std::string asked;
        u32 value1 = 7, sirCode = 0x41424344; // handle 1's id, the caller's code word
    } cases[] = {
        {0, 7, "zzz", "ABCD", 1, 5, 3 | kFlagA, {7}, {}, "07"},
        {0, 99, "key5", "ABCD", 3 | kFlagA, 99, 3, {99}, {}, "099"},
        {0, 7, "zzz", "ABCE", 1, 5, 3, {}, {7}, ""},
        {1, 7, "key5", "ABCD", 1, 5, 3, {}, {}, ""},
        // An id past a halfword, matched as a whole word; a code whose top
        // byte has bit 7 set, its bytes taken unsigned.
        {0,
         0x00010007,
         "zzz",
         "\xC1\xC2"
         "CD",
         1,
         5,
         3 | kFlagA,
         {0x00010007},
         {},
         "065543",
         0x00010007,
         0xC1C24344},
        {0, 0x00010007, "zzz", "ABCD", 1, 5, 3, {}, {0x00010007}, "", 7},
        // The key's handle takes an id past a halfword whole, and a status set
        // only in its high half refuses the event.
        {0, 0x00020063, "key5", "ABCD", 3 | kFlagA, 0x00020063, 3, {0x00020063}, {}, "0131171"},
        {0x00010000, 7, "key5", "ABCD", 1, 5, 3, {}, {}, ""},
    };
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        output.clear();
        ClearEntries();
        Plant32(kCaller + kSirCode, c.sirCode);
        Plant32(AddEntry(c.id, 1) + kDocEntryRefs, 2);
        Handles({{1, 5}, {3, c.value1}, {0, 0}});
        Event(c.status, c.id, c.key, c.code);
        SCOPED_TRACE(std::to_string(c.id) + c.key + c.code);
        MemoryWatch watch = WatchMemory();
        Call(SvcqSessionEventA_routine, {kHolder, kEvent, 0, 0});
        std::vector<ChangedBytes> changes = {FlagWord(0, c.f0), c.low0 == 5 ? Value(0, 5) : Bound(0, c.low0),
                                             FlagWord(1, c.f1)};
        if (!c.unreferenced.empty()) changes.push_back(At32(entries[0] + kDocEntryRefs, 1));
        watch.ExpectChanges(changes); // the kind-0 handle and the set untouched
        ExpectSetWidths(watch);
        EXPECT_EQ(Ids(DocHandleRelease_routine.address), c.released);
        EXPECT_EQ(output, c.asked);
    }
}

TEST_F(SvcqHandleEventsTest, EventBBindsFoldsAndReportsTheHandlesOfAnId) {
    Handles({{1, 5}, {3, 7}, {3 | kFlagMark, 8}, {3, 7}});
    Event(0, 7, "zzz", "");
    {
        MemoryWatch watch = WatchMemory();
        Call(SvcqSessionEventB_routine, {kHolder, kEvent, 0, 0});
        // the second handle of 7 folded into the first: emptied, then dropped (kept index 1)
        // the id bound again over the one the handle held
        watch.ExpectChanges(
            {FlagWord(1, 3 | kFlagMark | kFlagA | kFlagB), Bound(1, 7), FlagWord(3, 0), Bound(3, 0), Changed()});
        ExpectSetWidths(watch);
        ExpectCallsTo(kDropRoutine, {{3, 1, kDropArg}});
        ExpectCallsTo(kEntryRoutine, {{1, 0}});
    }
    fentest::callLog.calls.clear();
    Put8(kSet + kSvcqHandleSetChanged, 0);
    Event(0, 8, "zzz", "");
    {
        MemoryWatch watch = WatchMemory();
        Call(SvcqSessionEventB_routine, {kHolder, kEvent, 0, 0});
        watch.ExpectUnchanged(); // already confirmed: nothing bound
        EXPECT_TRUE(CallsTo(kEntryRoutine).empty());
    }
    Event(0, 42, "key5", "");
    MemoryWatch watch = WatchMemory();
    Call(SvcqSessionEventB_routine, {kHolder, kEvent, 0, 0});
    watch.ExpectChanges({FlagWord(0, 3 | kFlagMark | kFlagA | kFlagB), Bound(0, 42), Changed()});
    ExpectSetWidths(watch);
    ExpectCallsTo(kEntryRoutine, {{0, 0}});
    for (const fentest::Call& c : CallsTo(kEntryRoutine))
        EXPECT_EQ(c.r3, 0x8E0100EEu) << "the entry routine's argument";
    // An id past a halfword: only the handle of the whole id is bound, to it
    // whole; the one whose value is its low halfword is left.
    Handles({{3, 7}, {3, 0x00020007}});
    Put8(kSet + kSvcqHandleSetChanged, 0);
    fentest::callLog.calls.clear();
    Event(0, 0x00020007, "zzz", "");
    {
        MemoryWatch wide = WatchMemory();
        Call(SvcqSessionEventB_routine, {kHolder, kEvent, 0, 0});
        wide.ExpectChanges({FlagWord(1, 3 | kFlagMark | kFlagA | kFlagB), Bound(1, 0x00020007), Changed()});
        ExpectSetWidths(wide);
        // (index, status, text buffer on the stack, the entry argument)
        const auto entries = CallsTo(kEntryRoutine);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ((std::vector<u32>{entries[0].r0, entries[0].r1, entries[0].r3}),
                  (std::vector<u32>{1, 0, 0x8E0100EE}));
        EXPECT_TRUE(CallsTo(kDropRoutine).empty());
    }
    // An announcement with a non-zero status binds nothing, not even a handle of its key.
    Handles({{1, 5}, {3, 7}});
    Put8(kSet + kSvcqHandleSetChanged, 0);
    fentest::callLog.calls.clear();
    for (u32 status : {1u, 0x00010000u}) { // the status is a whole word
        SCOPED_TRACE(status);
        Event(status, 42, "key5", "");
        MemoryWatch failed = WatchMemory();
        Call(SvcqSessionEventB_routine, {kHolder, kEvent, 0, 0});
        failed.ExpectUnchanged();
        EXPECT_TRUE(CallsTo(kEntryRoutine).empty());
        EXPECT_TRUE(CallsTo(kDropRoutine).empty());
    }
    // An empty handle is no handle of the id, not even of id 0 (its number), and a count read
    // as negative walks none.
    struct Case {
        const char* what;
        u32 flags, count, id;
    } cases[] = {{"empty handle", 0, 1, 7}, {"empty handle, id 0", 0, 1, 0}, {"negative count", 3, 0xFFFFFFFF, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Handles({{c.flags, 7}});
        Plant32(kSet + kSvcqHandleSetCount, c.count);
        Put8(kSet + kSvcqHandleSetChanged, 0);
        fentest::callLog.calls.clear();
        Event(0, c.id, "zzz", "");
        MemoryWatch none = WatchMemory();
        Call(SvcqSessionEventB_routine, {kHolder, kEvent, 0, 0});
        none.ExpectUnchanged();
        EXPECT_TRUE(CallsTo(kEntryRoutine).empty());
        EXPECT_TRUE(CallsTo(kDropRoutine).empty());
    }
}

TEST_F(SvcqHandleEventsTest, EntryEventReachesTheEntryRoutineOfTheHandleHoldingTheValue) {
    Handles({{3, 6}, {3, 7}});
    const u32 e = AddEntryAt(0, 7);
    Plant32(e + 0x40 + kDocDetailStatus, 0x1234);
    PlantString(kTexts + 0x100, "tb");
    Plant32(e + 0x40 + kDocDetailATextB, kTexts + 0x100);
    Plant32(kEvent, 7), Plant32(kEvent + 8, 0);
    MemoryWatch watch = WatchMemory();
    Call(SvcqSessionEventEntry_routine, {kHolder, kEvent, 0, 0});
    auto calls = CallsTo(kEntryRoutine);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r3}), (std::vector<u32>{1, 0x34, 0x8E0100EE}));
    EXPECT_EQ(String(calls[0].r2), "tb");
    Plant32(kEvent, 9);
    Call(SvcqSessionEventEntry_routine, {kHolder, kEvent, 0, 0});
    EXPECT_EQ(CallsTo(kEntryRoutine).size(), 1u) << "no handle holds 9";
    // The entry's copy is the routine's own scratch: nothing else stored.
    watch.ExpectChanges({fentest::At32(kEvent, 9)}); // the test's own plant
    ExpectSetWidths(watch);

    // A value past a halfword reaches the handle holding it whole, not one holding its low half.
    fentest::callLog.calls.clear();
    Handles({{3, 7}, {3, 0x00010007}});
    Plant32(kEvent, 0x00010007);
    Call(SvcqSessionEventEntry_routine, {kHolder, kEvent, 0, 0});
    calls = CallsTo(kEntryRoutine);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r3}), (std::vector<u32>{1, 0x34, 0x8E0100EE}));
}

TEST_F(SvcqHandleEventsTest, ChainRoutinesAnswerWithAFurtherRequest) {
    constexpr u32 kValue = 0x00A70007; // handed on whole
    Plant32(kEvent, kValue);
    MemoryWatch watch = WatchMemory();
    Call(SvcqSessionEventChainA_routine, {kHolder, kEvent, 0, 0});
    Call(SvcqSessionEventChainB_routine, {kHolder, kEvent, 0, 0});
    Plant32(kSet + kSvcqHandleSetArray, 0);
    Call(SvcqSessionEventChainA_routine, {kHolder, kEvent, 0, 0});
    Call(SvcqSessionEventChainB_routine, {kHolder, kEvent, 0, 0});
    watch.ExpectChanges({fentest::At32(kSet + kSvcqHandleSetArray, 0)}); // the test's own plant
    ExpectSetWidths(watch);
    // A only while the set has a handle array.
    ExpectCallsTo(DocComposeMessageB_routine, {{kHolder, kValue, 0, 0, kChainA, 0},
                                               {kHolder, kValue, 0, 0, kChainB, 0},
                                               {kHolder, kValue, 0, 0, kChainB, 0}});
}

} // namespace
} // namespace ov0_svcq_handle_events_test
