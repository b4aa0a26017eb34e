// The session wrappers on a planted session object: no session, the idle
// flag, state 4, the entry copy from either detail record, the lookup, the
// two requests' arguments, the composed text request and the unreference.
// The session layer's routines stand in with host models of their contracts.
#include <gtest/gtest.h>

#include "game/overlays/ov00/service_client_q/handles_and_peers/tests/handles_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"

namespace ov0_svcq_session_access_test {
namespace {
using namespace svcqhtest;
using fentest::At32;
using fentest::At8;
using fentest::MemoryWatch;

// A fixed text field as the session's bounded copy leaves it: the text, then zeros to its end.
fentest::ChangedBytes Field(u32 address, const std::string& text) {
    std::vector<u8> bytes(text.begin(), text.end());
    bytes.resize(kSvcqSessionEntryRecordTextBytes, 0);
    return {address, bytes};
}

class SvcqSessionAccessTest : public SvcqHandlesTest {
protected:
    static constexpr u32 kRecord = 0x02170000, kWord = 0x02170400, kRoutine = 0x02130200, kEmptyWord = 0x5EA7C0DE;
    static constexpr u32 kLength = 12;

    void SetUp() override {
        SvcqHandlesTest::SetUp();
        for (u32 pool : {0x022FF760u, 0x022FF764u, 0x022FF1F0u, 0x022FFC54u, 0x022FFC58u, 0x022FF478u, 0x022FF47Cu,
                         0x022FF4E4u, 0x022FF5A4u})
            Plant32(pool, pool ^ 0x00F00000); // each status text's own address
        Plant32(0x022FF1F4, kEmptyWord);
        Plant32(0x022FF480, kLength);
        const char* pieces[] = {"<", "q ", " n=", " t=", ">"};
        for (u32 i = 0; i < 5; i++) {
            PlantString(kTexts + 16 * i, pieces[i]);
            Plant32(0x022FF484 + 4 * i, kTexts + 16 * i);
        }
        // The completion routine checks the empty result it is handed.
        Fake(kRoutine, [this](u32* r) {
            EXPECT_EQ(r[0], kHolder);
            emptyRecord = {Peek32(r[1]), Peek32(r[1] + 4), Peek32(r[1] + 8), Peek32(r[1] + 12)};
        });
    }
    static u32 Text(u32 pool) { return pool ^ 0x00F00000; }
    // A flag word: set in its high half only, so that a narrower test of it shows.
    void Idle(bool on) { Plant32(kSession + kDocSessionIdle, on ? 0x00010000 : 0); }
    void State(u32 s) { Plant32(kSession + kDocSessionState, s); }
    u32 R0(const fen::Routine& routine, std::initializer_list<u32> args, std::initializer_list<u32> stack = {}) {
        return Call(routine, args, stack).r0;
    }
    std::vector<u32> emptyRecord;
};

TEST_F(SvcqSessionAccessTest, EveryWrapperAnswersTwoWithoutASession) {
    for (u32 holderWord : {0u, kSession}) {
        const u32 holder = holderWord == 0 ? 0 : kHolder;
        Plant32(kHolder, 0);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(R0(SvcqSessionEntryCount_routine, {holder, kWord}), 2u);
        EXPECT_EQ(R0(SvcqSessionEntryCopy_routine, {holder, 0, kRecord}), 2u);
        EXPECT_EQ(R0(SvcqEntryLookupB_routine, {holder, 5, kWord}), 2u);
        EXPECT_EQ(R0(SvcqSessionRequestA_routine, {holder, 0, 0, 0}, {0, 0, 0, 0, kRoutine, 1}), 2u);
        EXPECT_EQ(R0(SvcqSessionRequestC_routine, {holder, kWord, 1, 0}, {kRoutine, 1}), 2u);
        EXPECT_EQ(R0(SvcqSessionTextRequest_routine, {holder, 5, kTexts}), 2u);
        EXPECT_EQ(R0(SvcqSessionEntryRelease_routine, {holder, 5}), 2u);
        EXPECT_EQ(R0(SvcqSessionEntryUnref_routine, {holder, 5}), 2u);
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(CallOrder().empty()) << "nothing reaches the session layer";
}

TEST_F(SvcqSessionAccessTest, AnIdleSessionAnswersAtOnceWithEmptyResults) {
    Idle(true);
    State(4); // every wrapper but the list query tests the idle flag first
    AddEntry(5, 0x55);
    Plant32(kWord, 0x12345678); // every byte set: the whole word is cleared
    Fill(kRecord, kSvcqSessionEntryRecordBytes + 4, 0xEE);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(R0(SvcqSessionEntryCount_routine, {kHolder, kWord}), 0u);
        EXPECT_EQ(R0(SvcqSessionEntryCopy_routine, {kHolder, 0, kRecord}), 0u);
        EXPECT_EQ(R0(SvcqSessionEntryCopy_routine, {kHolder, 0, 0}), 0u) << "a null record is not written";
        watch.ExpectChanges({At32(kWord, 0), fentest::ZerosAt(kRecord, kSvcqSessionEntryRecordBytes)});
    }
    Plant32(kWord, 0x12345678); // every byte set: the whole word is cleared
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(R0(SvcqEntryLookupB_routine, {kHolder, 5, kWord}), 0u);
        watch.ExpectChanges({At32(kWord, 0)});
    }

    EXPECT_EQ(R0(SvcqSessionRequestA_routine, {kHolder, 1, 2, 3}, {4, 5, 6, 7, kRoutine, 0xA1}), 0u);
    auto a = CallsTo(kRoutine);
    ASSERT_EQ(a.size(), 1u);
    // (holder, the empty record on the stack, the caller's word), the empty word left in r3.
    // The record is the wrapper's frame: below the six stack words, five saved registers
    // and 28 bytes of locals.
    constexpr u32 kEmptyRecord = kStackTop - 24 - 20 - 28;
    ExpectCallsTo(kRoutine, {{kHolder, kEmptyRecord, 0xA1, kEmptyWord}});
    EXPECT_EQ(emptyRecord, (std::vector<u32>{0, 0, kEmptyWord, 0}));

    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(R0(SvcqSessionTextRequest_routine, {kHolder, 5, kTexts}), 0u);
        EXPECT_EQ(output, "") << "nothing composed";
        EXPECT_EQ(R0(SvcqSessionEntryRelease_routine, {kHolder, 5}), 0u);
        EXPECT_EQ(R0(SvcqSessionEntryUnref_routine, {kHolder, 5}), 0u);
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(statusTexts.empty());

    State(0);
    Plant32(kRecord + 8, 0xEEEEEEEE);
    EXPECT_EQ(R0(SvcqSessionRequestC_routine, {kHolder, kWord, 1, 0}, {kRoutine, 0xC1}), 0u);
    auto c = CallsTo(kRoutine);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[1].r0, kHolder);
    EXPECT_EQ(c[1].r1, c[1].sp) << "the empty answer is the zeroed record on the stack";
    EXPECT_EQ(c[1].r2, 0xC1u);
    EXPECT_EQ(c[1].r3, 0u);
    EXPECT_EQ(std::vector<u32>(emptyRecord.begin(), emptyRecord.begin() + 3), (std::vector<u32>{0, 0, 0}));
    EXPECT_TRUE(CallsTo(DocComposeMessageA_routine.address).empty());
    EXPECT_TRUE(CallsTo(DocComposeMessageC_routine.address).empty());
    EXPECT_TRUE(CallsTo(DocHandleRelease_routine.address).empty());
}

TEST_F(SvcqSessionAccessTest, StateFourRefusesWithEachWrappersStatusText) {
    State(4);
    Spy(DocHandleRelease_routine.address);
    struct Case {
        std::function<u32()> call;
        u32 text; // 0: the state is not tested
    } cases[] = {
        {[&] {
             return R0(SvcqSessionRequestC_routine, {kHolder, kWord, 1, 0}, {kRoutine, 0});
         },
         Text(0x022FFC58)},
        {[&] {
             return R0(SvcqSessionTextRequest_routine, {kHolder, 5, kTexts});
         },
         Text(0x022FF478)},
        {[&] {
             return R0(SvcqSessionEntryRelease_routine, {kHolder, 5});
         },
         Text(0x022FF4E4)},
        {[&] {
             return R0(SvcqSessionEntryUnref_routine, {kHolder, 5});
         },
         Text(0x022FF5A4)},
        {[&] {
             return R0(SvcqSessionRequestA_routine, {kHolder, 0, 0, 0}, {0, 0, 0, 0, kRoutine, 0});
         },
         0},
        {[&] {
             return R0(SvcqSessionEntryCount_routine, {kHolder, kWord});
         },
         0},
        {[&] {
             return R0(SvcqEntryLookupB_routine, {kHolder, 5, kWord});
         },
         0},
    };
    for (const Case& c : cases) {
        statusTexts.clear();
        const u32 result = c.call();
        if (c.text) {
            EXPECT_EQ(result, 2u) << std::hex << c.text;
            EXPECT_EQ(statusTexts, std::vector<u32>{c.text});
        } else {
            EXPECT_EQ(result, 0u);
            EXPECT_TRUE(statusTexts.empty());
        }
    }
    Idle(true);
    statusTexts.clear();
    EXPECT_EQ(R0(SvcqSessionRequestC_routine, {kHolder, kWord, 1, 0}, {kRoutine, 0}), 2u)
        << "the list query tests the state before the idle flag";
    EXPECT_TRUE(CallsTo(kRoutine).empty());
    EXPECT_TRUE(CallsTo(DocHandleRelease_routine.address).empty());
}

TEST_F(SvcqSessionAccessTest, RequestsWithoutACompletionRoutineOrATextAreRefused) {
    Idle(true);
    EXPECT_EQ(R0(SvcqSessionRequestA_routine, {kHolder, 0, 0, 0}, {0, 0, 0, 0, 0, 0}), 2u);
    EXPECT_EQ(R0(SvcqSessionRequestC_routine, {kHolder, kWord, 1, 0}, {0, 0}), 2u);
    Idle(false);
    EXPECT_EQ(R0(SvcqSessionTextRequest_routine, {kHolder, 5, 0}), 2u);
    EXPECT_EQ(statusTexts, (std::vector<u32>{Text(0x022FF1F0), Text(0x022FFC54), Text(0x022FF47C)}));
}

TEST_F(SvcqSessionAccessTest, RequestsPassTheirArgumentsToTheSessionLayer) {
    composeResult = 3;
    EXPECT_EQ(R0(SvcqSessionRequestA_routine, {kHolder, 1, 2, 3}, {4, 5, 6, 7, kRoutine, 0xA1}), 3u);
    auto a = CallsTo(DocComposeMessageA_routine.address);
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ((std::vector<u32>{a[0].r0, a[0].r1, a[0].r2, a[0].r3}), (std::vector<u32>{kHolder, 1, 2, 3}));
    std::vector<u32> stack;
    for (u32 i = 0; i < 7; i++) stack.push_back(Peek32(a[0].sp + 4 * i));
    EXPECT_EQ(stack, (std::vector<u32>{4, 5, 6, 0, 7, kRoutine, 0xA1})) << "a zero word before the fourth";

    composeResult = 0;
    EXPECT_EQ(R0(SvcqSessionRequestC_routine, {kHolder, kWord, 9, 8}, {kRoutine, 0xC1}), 0u);
    auto c = CallsTo(DocComposeMessageC_routine.address);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ((std::vector<u32>{c[0].r0, c[0].r1, c[0].r2, c[0].r3, c[0].stack[0], c[0].stack[1]}),
              (std::vector<u32>{kHolder, kWord, 9, 8, kRoutine, 0xC1}));
    EXPECT_TRUE(CallsTo(kRoutine).empty());

    // The release hands the session's answer back as it is.
    Spy(DocHandleRelease_routine.address, [](u32* r) { r[0] = 7; });
    EXPECT_EQ(R0(SvcqSessionEntryRelease_routine, {kHolder, 0x1235}), 7u);
    ExpectCallsTo(DocHandleRelease_routine, {{kHolder, 0x1235}});
}

TEST_F(SvcqSessionAccessTest, EntryCopyTakesDetailRecordBOnlyWhenItCarriesAStatus) {
    // Ids, statuses and words past a halfword: each is copied whole. Record
    // B's status is set only in its high half, and still counts.
    const u32 a = AddEntry(0x0001000B, 0xA0);
    const u32 both = AddEntry(0x0001000C, 0xA1, 0xB1, 0x00070000);
    const u32 quietB = AddEntry(0x0001000D, 0xA2, 0xB2, 0);
    const u32 detail[] = {a + 0x40, both + 0x40, quietB + 0x40};
    const std::string longText(300, 'x');
    // The session finds an entry's position by the serial of its request
    // records: A's, then B's.
    Plant32(a + 0x40 + kDocDetailFirst, 0);
    Plant32(both + 0x80 + kDocDetailFirst, 1);
    Plant32(quietB + 0x40 + kDocDetailFirst, 2);
    for (u32 i = 0; i < 3; i++) {
        Plant32(detail[i] + kDocDetailStatus, 0x00010100 + i);
        PlantString(kTexts + 0x400 * i, i == 0 ? longText : "name" + std::to_string(i));
        Plant32(detail[i] + kDocDetailATextA, kTexts + 0x400 * i);
        Plant32(detail[i] + kDocDetailATextB, i == 2 ? kTexts + 0x200 : 0);
        Plant32(detail[i] + kDocDetailAWord, 0x00020200 + i);
        Plant32(detail[i] + kDocDetailAHalf, 0xFFFF8000 + i);
        Plant32(detail[i] + kDocDetailAWordC, 0x00030300 + i);
    }
    PlantString(kTexts + 0x200, "second");
    Plant32(both + 0x80 + kDocDetailBWord, 0x000B0B28);
    Plant32(both + 0x80 + kDocDetailBHalf, 0x1234ABCD);
    Plant32(both + 0x80 + kDocDetailBWordC, 0x000B0B48);

    struct Case {
        u32 position, id, status;
        std::string textA, textB;
        u32 word, half, wordC;
    } cases[] = {
        {0, 0x0001000B, 0x00010100, std::string(255, 'x'), "", 0x00020200, 0x8000, 0x00030300},
        {1, 0x0001000C, 0x00070000, "", "", 0x000B0B28, 0xABCD, 0x000B0B48},
        {2, 0x0001000D, 0x00010102, "name2", "second", 0x00020202, 0x8002, 0x00030302},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Fill(kRecord, kSvcqSessionEntryRecordBytes + 4, 0xEE);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(R0(SvcqSessionEntryCopy_routine, {kHolder, c.position, kRecord}), 0u);
        // An empty text (record B's, or none in record A) is a single zero; the field's rest stays.
        auto text = [](u32 at, const std::string& t) { return t.empty() ? At8(at, 0) : Field(at, t); };
        watch.ExpectChanges(
            {At32(kRecord + kSvcqSessionEntryRecordId, c.id), At32(kRecord + kSvcqSessionEntryRecordStatus, c.status),
             text(kRecord + kSvcqSessionEntryRecordTextA, c.textA),
             text(kRecord + kSvcqSessionEntryRecordTextB, c.textB),
             At32(kRecord + kSvcqSessionEntryRecordWord, c.word), At32(kRecord + kSvcqSessionEntryRecordHalf, c.half),
             At32(kRecord + kSvcqSessionEntryRecordWordC, c.wordC)});
    }
    EXPECT_TRUE(statusTexts.empty());
}

TEST_F(SvcqSessionAccessTest, EntryCopyRefusesPositionsOutsideTheSessionAndANullRecord) {
    // The count says 2; the table holds only the entry at position 0.
    Plant32(AddEntry(11, 0xA0) + 0x40 + kDocDetailFirst, 0);
    RemoveFromTable(AddEntry(12, 1));
    // Only a position inside the count is looked up: a negative one is refused before the session.
    Through(DocFindEntryForRequest_routine.address, &DocFindEntryForRequest);
    for (u32 p : {2u, 0xFFFFFFFFu, 1u}) {
        statusTexts.clear();
        MemoryWatch watch = WatchMemory();
        const size_t from = fentest::callLog.calls.size();
        EXPECT_EQ(R0(SvcqSessionEntryCopy_routine, {kHolder, p, kRecord}), 2u) << p;
        watch.ExpectUnchanged();
        EXPECT_EQ(statusTexts, std::vector<u32>{Text(0x022FF764)}) << p;
        if (p == 1) {
            ExpectCallsTo(DocFindEntryForRequest_routine, {{kHolder, 1}}, from);
        } else {
            ExpectCallsTo(DocFindEntryForRequest_routine, {}, from);
        }
    }
    statusTexts.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(R0(SvcqSessionEntryCopy_routine, {kHolder, 0, 0}), 2u);
    watch.ExpectUnchanged();
    EXPECT_EQ(statusTexts, std::vector<u32>{Text(0x022FF760)});
}

TEST_F(SvcqSessionAccessTest, LookupReportsRecordAThenRecordBThenMinusOne) {
    // First words past a halfword: each is taken whole.
    AddEntry(21, 0x0001AAA1, 0xBBB1, 1);
    AddEntry(22, 0, 0x0002BBB2, 0);
    AddEntry(23, 0, 0);
    struct Case {
        u32 id, result;
    } cases[] = {{21, 0x0001AAA1}, {22, 0x0002BBB2}, {23, 0xFFFFFFFF}, {99, 0xFFFFFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(R0(SvcqEntryLookupB_routine, {kHolder, c.id, kWord}), 0u);
        watch.ExpectChanges({At32(kWord, c.result)});
    }
}

TEST_F(SvcqSessionAccessTest, TextRequestComposesTheCleanedTextAfterTheNumbers) {
    Plant32(kSession + kDocSessionNumber, 77);
    struct Case {
        std::string text, composed;
    } cases[] = {
        {"a\\b\\c", "<q 77 n=5 t=a/b/c>"},
        {std::string(kLength - 1, 'y'), "<q 77 n=5 t=" + std::string(kLength - 1, 'y') + ">"},
        {"dir\\" + std::string(20, 'z'), "<q 77 n=5 t=dir/zzzzzzz>"},
    };
    for (const Case& c : cases) {
        output.clear();
        PlantString(kTexts + 0x800, c.text);
        EXPECT_EQ(R0(SvcqSessionTextRequest_routine, {kHolder, 5, kTexts + 0x800}), 0u);
        EXPECT_EQ(output, c.composed);
        EXPECT_EQ(String(kTexts + 0x800), c.text) << "the caller's text is left alone";
    }
}

TEST_F(SvcqSessionAccessTest, UnreferenceFreesTheLastReferenceAndRemovesAnEmptyEntry) {
    Spy(kULibFreeHook);
    Spy(DocHashForward_routine.address);
    struct Case {
        u32 refs, keep, detailA;
        bool freed, removed;
        u32 refsAfter;
    } cases[] = {
        {1, 0, 0, true, true, 0},
        {1, 0, 0xA, true, false, 0},
        {2, 0, 0, false, false, 1},
        {1, 1, 0, false, false, 0},
        {0, 0, 0, true, true, 0xFFFFFFFF},
        {1, 0x00010000, 0, false, false, 0}, // a keep word set in its high half keeps the entry
    };
    for (const Case& c : cases) {
        fentest::callLog.calls.clear();
        ClearEntries();
        const u32 e = AddEntry(31, c.detailA);
        Plant32(e + kDocEntryRefs, c.refs);
        Plant32(e + kDocEntryBuffer, 0x02175000);
        Plant32(kSession + kDocSessionKeep, c.keep);
        SCOPED_TRACE(c.refs * 100 + c.keep * 10 + c.detailA);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(R0(SvcqSessionEntryUnref_routine, {kHolder, 31}), 0u);
        std::vector<fentest::ChangedBytes> changes = {At32(e + kDocEntryRefs, c.refsAfter)};
        if (c.freed) changes.push_back(At32(e + kDocEntryBuffer, 0));
        watch.ExpectChanges(changes);
        ExpectCallsTo(kULibFreeHook,
                      c.freed ? std::vector<fentest::ArgList>{{0x02175000}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(DocHashForward_routine,
                      c.removed ? std::vector<fentest::ArgList>{{kHolder, e}} : std::vector<fentest::ArgList>{});
    }
    fentest::callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(R0(SvcqSessionEntryUnref_routine, {kHolder, 99}), 0u) << "an unknown id";
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(kULibFreeHook).empty());
}

TEST_F(SvcqSessionAccessTest, TextRequestKeepsItsCopyInsideTheLocalBuffer) {
    // A length word past the 1028-byte buffer: the copy stops at the buffer's end.
    Plant32(0x022FF480, 2000);
    PlantString(kTexts + 0x1000, std::string(1500, 'x'));
    EXPECT_EQ(R0(SvcqSessionTextRequest_routine, {kHolder, 5, kTexts + 0x1000}), 0u);
    EXPECT_EQ(output, "<q 0 n=5 t=" + std::string(1027, 'x') + ">");
}

} // namespace
} // namespace ov0_svcq_session_access_test
