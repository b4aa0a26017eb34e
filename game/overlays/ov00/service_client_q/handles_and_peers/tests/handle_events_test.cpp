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

class SvcqHandleEventsTest : public SvcqHandlesTest {
protected:
    static constexpr u32 kAnswer = 0x02170000, kItems = 0x02170100, kEvent = 0x02171000, kFormatter = 0x02130300,
                         kCodeFormat = 0x02171800, kChainA = 0x02130310, kChainB = 0x02130320;

    void SetUp() override {
        SvcqHandlesTest::SetUp();
        Plant32(0x022FF480, 64);
        for (u32 i = 0; i < 5; i++) Plant32(0x022FF484 + 4 * i, kTexts + 0x10);
        PlantString(kTexts, "");
        PlantString(kTexts + 0x10, ""); // the request's fixed texts around the id, empty here
        Plant32(0x022E4600, kTexts);
        Plant32(0x022E4730, 0x0C0C0C00);
        Plant32(kSet + kSvcqHandleSetState, 1);
        Plant32(kSet + kSvcqHandleSetEntryRoutine, kEntryRoutine);
        Plant32(kSet + kSvcqHandleSetEntryArg, 0xEE);
        Plant32(kSet + kSvcqHandleSetDropRoutine, kDropRoutine);
        Plant32(kCaller + kSirCode, 0x41424344);
        Plant32(0x022E4C04, kCodeFormat);
        // The bounded formatter behind SysVariadicForwardB: the four code bytes as characters.
        Plant32(0x0207914C, kFormatter);
        Fake(kFormatter, [this](u32* r) {
            EXPECT_EQ(r[1], 5u);
            EXPECT_EQ(r[2], kCodeFormat);
            std::string code;
            for (u32 i = 0; i < 4; i++) code.push_back(static_cast<char>(Peek32(r[3] + 4 * i)));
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
    std::vector<u32> Ids(u32 address) {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(address)) out.push_back(c.r1);
        return out;
    }
};

TEST_F(SvcqHandleEventsTest, SearchAnswerBindsTheHandleToTheFirstIdTheSessionKnows) {
    Handles({{3, 4}, {1, 5}});
    AddEntry(60, 0x60);
    AddEntry(70, 0x70);
    Walking(1);
    Answer(0, {50, 60, 70}, 0, 172);
    Call(SvcqRequestAResult_routine, {kHolder, kAnswer, 1, 0});
    EXPECT_EQ(output, "050") << "a text request for the unknown id before it";
    EXPECT_EQ(F(1), 3u | kFlagMark | kFlagA | kFlagB);
    EXPECT_EQ(Low(1), 60u);
    EXPECT_EQ(Peek32(kAnswer + 8), 1537u);
    EXPECT_EQ(Set8(kSvcqHandleSetNext), 2u);
    EXPECT_EQ(Set8(kSvcqHandleSetPhase), 1u);
    EXPECT_EQ(Set8(kSvcqHandleSetChanged), 1u);
    ASSERT_EQ(CallsTo(kEntryRoutine).size(), 1u) << "the change reported";
    EXPECT_EQ(CallsTo(kEntryRoutine)[0].r0, 1u);
}

TEST_F(SvcqHandleEventsTest, SearchAnswerOfUnknownIdsMarksTheHandleAndMovesOnUnless1536) {
    for (u32 word : {0u, 1536u}) {
        output.clear();
        Handles({{1, 5}});
        Walking(0);
        Answer(0, {50, 51}, word, 172);
        Call(SvcqRequestAResult_routine, {kHolder, kAnswer, 0, 0});
        EXPECT_EQ(output, "050"
                          "051");
        EXPECT_EQ(F(0), 1u | kFlagC);
        EXPECT_EQ(Set8(kSvcqHandleSetNext), word == 1536 ? 0u : 1u);
        EXPECT_EQ(Set8(kSvcqHandleSetPhase), word == 1536 ? 2u : 1u);
    }
}

TEST_F(SvcqHandleEventsTest, SearchAnswerRepeatingAnEarlierHandlesIdDropsADuplicate) {
    Handles({{3, 80}, {3, 81}});
    Walking(1);
    Answer(0, {90, 80}, 0, 172);
    Call(SvcqRequestAResult_routine, {kHolder, kAnswer, 1, 0});
    ASSERT_EQ(CallsTo(kDropRoutine).size(), 1u);
    EXPECT_EQ((std::pair{CallsTo(kDropRoutine)[0].r0, CallsTo(kDropRoutine)[0].r1}), (std::pair{1u, 0u}));
    EXPECT_EQ(Peek32(kAnswer + 8), 1537u);
    EXPECT_EQ(Set8(kSvcqHandleSetNext), 2u);
    EXPECT_EQ(output, "") << "no look-ups after the drop";
}

TEST_F(SvcqHandleEventsTest, SearchAnswerAdvancesByJobStateKindAndStatus) {
    struct Case {
        u32 state, kind, status, count;
        bool advanced;
        u32 errorCode;
    } cases[] = {
        {1, 1, 0, 0, true, 0},  {2, 1, 0, 0, false, 0}, {2, 0, 0, 0, true, 0},
        {2, 1, 0, 2, false, 0}, {1, 0, 0, 2, true, 0},  {1, 1, 3, 2, false, 6},
    };
    for (const Case& c : cases) {
        SetError(0, 0);
        Plant32(kSet + kSvcqHandleSetState, c.state);
        Handles({{c.kind, 5}});
        Walking(0);
        Answer(c.status, std::vector<u32>(c.count, 50), 1536, 172);
        Call(SvcqRequestAResult_routine, {kHolder, kAnswer, 0, 0});
        EXPECT_EQ(Set8(kSvcqHandleSetNext), c.advanced ? 1u : 0u) << c.state << c.kind << c.status << c.count;
        EXPECT_EQ(ErrorCode(), c.errorCode);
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
    };
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        Plant32(kSet + kSvcqHandleSetState, 1);
        Put8(kSet + kSvcqHandleSetChanged, 0);
        Handles({{3 | kFlagA, 10}, {3, 11}, {3 | kFlagMark, 12}, {1 | kFlagA, 5}});
        const u32 values = Allocate(12);
        Plant32(kSet + kSvcqHandleSetResult, values);
        Answer(c.status, c.ids, 0, 28);
        Call(SvcqRequestCResult_routine, {kHolder, kAnswer, 0, 0});
        EXPECT_EQ((std::vector<u32>{F(0), F(1), F(2), F(3)}), (std::vector<u32>{c.f0, c.f1, c.f2, 1 | kFlagA}));
        EXPECT_EQ(Released(kSysgHookItem), std::vector<u32>{values});
        EXPECT_EQ(Set32(kSvcqHandleSetResult), 0u);
        const auto done = CallsTo(kDone);
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ((std::pair{done[0].r0, done[0].r1}), (std::pair{0u, c.changed})) << "code 0 even for a failure";
        EXPECT_EQ(Set32(kSvcqHandleSetState), 2u);
    }
}

TEST_F(SvcqHandleEventsTest, EventAMarksHandlesWithTheKeyOrTheIdAndCode) {
    struct Case {
        u32 status, id;
        std::string key, code;
        u32 f0, low0, f1;
        std::vector<u32> released, unreferenced;
        std::string asked;
    } cases[] = {
        {0, 7, "zzz", "ABCD", 1, 5, 3 | kFlagA, {7}, {}, "07"},
        {0, 99, "key5", "ABCD", 3 | kFlagA, 99, 3, {99}, {}, "099"},
        {0, 7, "zzz", "ABCE", 1, 5, 3, {}, {7}, ""},
        {1, 7, "key5", "ABCD", 1, 5, 3, {}, {}, ""},
    };
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        output.clear();
        ClearEntries();
        Plant32(AddEntry(c.id, 1) + kDocEntryRefs, 2);
        Handles({{1, 5}, {3, 7}, {0, 0}});
        Event(c.status, c.id, c.key, c.code);
        Call(SvcqSessionEventA_routine, {kHolder, kEvent, 0, 0});
        EXPECT_EQ(F(0), c.f0) << c.id << c.key << c.code;
        EXPECT_EQ(Low(0), c.low0);
        EXPECT_EQ(F(1), c.f1) << c.id << c.key << c.code;
        EXPECT_EQ(Ids(DocHandleRelease_routine.address), c.released);
        EXPECT_EQ(output, c.asked);
        EXPECT_EQ(Peek32(entries[0] + kDocEntryRefs), c.unreferenced.empty() ? 2u : 1u);
    }
}

TEST_F(SvcqHandleEventsTest, EventBBindsFoldsAndReportsTheHandlesOfAnId) {
    Handles({{1, 5}, {3, 7}, {3 | kFlagMark, 8}, {3, 7}});
    Event(0, 7, "zzz", "");
    Call(SvcqSessionEventB_routine, {kHolder, kEvent, 0, 0});
    EXPECT_EQ(F(1), 3u | kFlagMark | kFlagA | kFlagB);
    EXPECT_EQ(Peek32(H(3)), 0u) << "folded into the first";
    ASSERT_EQ(CallsTo(kDropRoutine).size(), 1u);
    EXPECT_EQ(CallsTo(kDropRoutine)[0].r0, 3u);
    ASSERT_EQ(CallsTo(kEntryRoutine).size(), 1u);
    EXPECT_EQ(CallsTo(kEntryRoutine)[0].r0, 1u);
    EXPECT_EQ(Set8(kSvcqHandleSetChanged), 1u);

    fentest::callLog.calls.clear();
    Put8(kSet + kSvcqHandleSetChanged, 0);
    Event(0, 8, "zzz", "");
    Call(SvcqSessionEventB_routine, {kHolder, kEvent, 0, 0});
    EXPECT_EQ(F(2), 3u | kFlagMark) << "already confirmed: nothing bound";
    EXPECT_EQ(Set8(kSvcqHandleSetChanged), 0u);
    EXPECT_TRUE(CallsTo(kEntryRoutine).empty());

    Event(0, 42, "key5", "");
    Call(SvcqSessionEventB_routine, {kHolder, kEvent, 0, 0});
    EXPECT_EQ(F(0), 3u | kFlagMark | kFlagA | kFlagB);
    EXPECT_EQ(Low(0), 42u);
    EXPECT_EQ(CallsTo(kEntryRoutine).size(), 1u);
}

TEST_F(SvcqHandleEventsTest, EntryEventReachesTheEntryRoutineOfTheHandleHoldingTheValue) {
    Handles({{3, 6}, {3, 7}});
    const u32 e = AddEntryAt(0, 7);
    Plant32(e + 0x40 + kDocDetailStatus, 0x1234);
    PlantString(kTexts + 0x100, "tb");
    Plant32(e + 0x40 + kDocDetailATextB, kTexts + 0x100);
    Plant32(kEvent, 7), Plant32(kEvent + 8, 0);
    Call(SvcqSessionEventEntry_routine, {kHolder, kEvent, 0, 0});
    auto calls = CallsTo(kEntryRoutine);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ((std::vector<u32>{calls[0].r0, calls[0].r1, calls[0].r3}), (std::vector<u32>{1, 0x34, 0xEE}));
    EXPECT_EQ(String(calls[0].r2), "tb");
    Plant32(kEvent, 9);
    Call(SvcqSessionEventEntry_routine, {kHolder, kEvent, 0, 0});
    EXPECT_EQ(CallsTo(kEntryRoutine).size(), 1u) << "no handle holds 9";
}

TEST_F(SvcqHandleEventsTest, ChainRoutinesAnswerWithAFurtherRequest) {
    Plant32(kEvent, 7);
    Call(SvcqSessionEventChainA_routine, {kHolder, kEvent, 0, 0});
    Call(SvcqSessionEventChainB_routine, {kHolder, kEvent, 0, 0});
    Plant32(kSet + kSvcqHandleSetArray, 0);
    Call(SvcqSessionEventChainA_routine, {kHolder, kEvent, 0, 0});
    Call(SvcqSessionEventChainB_routine, {kHolder, kEvent, 0, 0});
    std::vector<std::vector<u32>> sent;
    for (const fentest::Call& c : CallsTo(DocComposeMessageB_routine.address))
        sent.push_back({c.r0, c.r1, c.r2, c.r3, c.stack[0], c.stack[1]});
    const std::vector<std::vector<u32>> expected = {
        {kHolder, 7, 0, 0, kChainA, 0}, {kHolder, 7, 0, 0, kChainB, 0}, {kHolder, 7, 0, 0, kChainB, 0}};
    EXPECT_EQ(sent, expected) << "A only while the set has a handle array";
}

} // namespace
} // namespace ov0_svcq_handle_events_test
