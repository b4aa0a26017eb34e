// Member references against a roster block reached through the real roster
// accessors: name fields, member records and keys, the write-back routed by
// kind, the candidate scan of the member pick, and the formatter's argument
// walk over registers and the caller's stack words.
#include "game/overlays/ov11/task_objects/member_references/member_refs_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace member_refs_test {
namespace {
using namespace ov11test;

class MemberRefsTest : public Ov11Test {
protected:
    static constexpr u32 kRosterWord = 0x02170000, kRoster = 0x02140000, kSlots = 0x02160000;
    static constexpr u32 kRef = 0x02171000, kInfo = 0x02171100, kList = 0x02172000;

    void SetUp() override {
        Ov11Test::SetUp();
        Plant32(kRosterWord, kRoster);
        Plant32(0x020555CC, kRosterWord); // StateBlockEntryAt's pool word
        Plant32(0x020563B8, kRosterWord); // StateRecord104At's
        Plant32(kRoster + roster::kBlockCurRecords, kSlots);
    }
    static u32 Member(u32 i) { return kRoster + 68 * i; }
    static u32 SlotRecord(u32 i) { return kSlots + 104 * i; }
    void PutRef(u32 at, u32 kind, u32 idWord) {
        Plant32(at, kind);
        Plant32(at + 4, idWord);
    }
};

TEST_F(MemberRefsTest, PickEntryNamePointsAtTheNameFieldOfItsRecord) {
    struct Case {
        u32 kind, idWord, name;
    } cases[] = {{1, 3, Member(3) + 58},
                 {2, 0x77770001, SlotRecord(1) + 94}, // the halfword after the id is not part of it
                 {1, 0x0105, Member(0x105) + 58},     // ids are whole halfwords
                 {2, 0x5A5A0181, SlotRecord(0x181) + 94},
                 // An id of -1 names no record: the name field of address 0.
                 {1, 0x5A5AFFFF, 58},
                 {2, 0x5A5AFFFF, 94},
                 {0, 5, kRef},
                 {3, 1, kRef},
                 {0x00010001, 3, kRef},
                 {0xFFFF0002, 1, kRef}};
    for (const Case& c : cases) {
        PutRef(kRef, c.kind, c.idWord);
        EXPECT_EQ(CallChanging(PickEntryName_routine, {kRef}, {}), c.name) << c.kind;
    }
}

TEST_F(MemberRefsTest, MemberInfoFillTakesTheFieldsOfTheRecordItsKindNames) {
    Put16(Member(3) + 4, 0x8123);
    Put8(Member(3) + 2, 0xF1);
    Put16(SlotRecord(2) + 12, 0x0456);
    Put8(SlotRecord(2) + 3, 0x7E);
    Put16(Member(0x103) + 4, 0x1357);
    Put8(Member(0x103) + 2, 0x24);
    Put16(SlotRecord(0x182) + 12, 0x2468);
    Put8(SlotRecord(0x182) + 3, 0x35);
    struct Case {
        u32 kind, idWord;
        bool filled;
        u32 kindId, byte, idSet, halfs;
    } cases[] = {{0, 0xABCD0003, true, 0x8123, 0xF1, Member(3) + 20, Member(3) + 8},
                 {1, 0x00000002, true, 0x0456, 0x7E, SlotRecord(2) + 76, SlotRecord(2) + 6},
                 // ids past a byte
                 {0, 0x00000103, true, 0x1357, 0x24, Member(0x103) + 20, Member(0x103) + 8},
                 {1, 0x00000182, true, 0x2468, 0x35, SlotRecord(0x182) + 76, SlotRecord(0x182) + 6},
                 {4, 0x00000002, false, 0, 0, 0, 0},
                 // Kind words past a halfword are other kinds: only the reference is copied, whole.
                 {0x00010000, 0xABCD0003, false, 0, 0, 0, 0},
                 {0x00010001, 0x00000002, false, 0, 0, 0, 0}};
    for (const Case& c : cases) {
        Fill(kInfo, 20, 0xEE);
        PutRef(kRef, c.kind, c.idWord);
        SCOPED_TRACE(c.kind);
        // The reference always; the record's fields for the kinds that name one (byte 11 stays).
        std::vector<ChangedBytes> want = {At32(kInfo, c.kind), At32(kInfo + 4, c.idWord)};
        if (c.filled)
            want = want + std::vector<ChangedBytes>{At16(kInfo + 8, c.kindId), At8(kInfo + 10, c.byte),
                                                    At32(kInfo + 12, c.idSet), At32(kInfo + 16, c.halfs)};
        CallChanging(MemberInfoFill_routine, {kInfo, kRef}, want);
    }
}

TEST_F(MemberRefsTest, KeySyncAndStoreByKind) {
    Spy(RosterTeamRecordStore_routine.address);
    Spy(Rec68SlotsStore_routine.address);
    Spy(StateRecord104SlotsStore_routine.address);
    constexpr u32 kNone = 0x12345678;
    struct Case {
        u32 kind, idWord, key, synced, rosterStored, slotStored;
    } cases[] = {
        {0, 0x77770005, 0x20005, kNone, 5, kNone},
        {1, 0x77770002, 0x30002, 2, kNone, 2},
        {0, 0x0000FFFD, 0xFFFFFFFD, kNone, 0xFFFFFFFD, kNone}, // sign-extended before the OR
        {1, 0x0000FFFF, 0xFFFFFFFF, 0xFFFFFFFF, kNone, 0xFFFFFFFF},
        {0, 0x00000123, 0x20123, kNone, 0x123, kNone}, // ids past a byte
        {1, 0x00000180, 0x30180, 0x180, kNone, 0x180},
        {2, 3, kRef, kNone, kNone, kNone}, // list encoding: no key, nothing written
        // Kind words whose low halfword alone would read as 0 or 1.
        {0x00010000, 5, kRef, kNone, kNone, kNone},
        {0xFFFF0001, 2, kRef, kNone, kNone, kNone},
    };
    // (the member id, sign-extended), or no call.
    const auto once = [](u32 id) { return std::vector<ArgList>(id == kNone ? 0 : 1, {id}); };
    for (const Case& c : cases) {
        ForgetCalls();
        PutRef(kRef, c.kind, c.idWord);
        EXPECT_EQ(CallChanging(MemberRefKey_routine, {kRef}, {}), c.key) << c.kind << " " << c.idWord;
        // The write-backs are the callees': nothing of the reference's own changes.
        CallChanging(MemberSlotSync_routine, {kRef}, {});
        CallChanging(MemberSlotsStore_routine, {kRef}, {});
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.idWord);
        ExpectCallsTo(RosterTeamRecordStore_routine, once(c.synced));
        ExpectCallsTo(Rec68SlotsStore_routine, once(c.rosterStored));
        ExpectCallsTo(StateRecord104SlotsStore_routine, once(c.slotStored));
    }
}

TEST_F(MemberRefsTest, PickListAnyMatchTestsEachCandidateUntilOnePasses) {
    constexpr u32 kArg = 0xA5A5;
    struct Case {
        std::vector<std::pair<u32, u32>> entries; // kind, id word
        std::vector<u32> passing;                 // ids whose test passes
        u32 result;
        std::vector<std::pair<u32, u32>> tested; // 1 roster / 2 slot, id
    } cases[] = {
        {{}, {1}, 0, {}},
        {{{0, 9}, {1, 0x55550007}, {2, 1}}, {}, 0, {{1, 7}, {2, 1}}},
        {{{1, 7}, {2, 1}, {1, 4}}, {1}, 1, {{1, 7}, {2, 1}}},
        {{{0, 1}, {0, 1}, {2, 3}}, {1, 3}, 1, {{2, 3}}},
        {{{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 0xFFFF}},
         {0xFFFFFFFF},
         1,
         {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {2, 1}, {2, 0xFFFFFFFF}}},
        {{{1, 0x0123}, {2, 0x0181}}, {0x181}, 1, {{1, 0x123}, {2, 0x181}}},                // ids past a byte
        {{{1, 0x8001}, {1, 0xFFFF}}, {0xFFFFFFFF}, 1, {{1, 0xFFFF8001}, {1, 0xFFFFFFFF}}}, // signed halfword ids
        // Kind words past a halfword are no candidates' kinds.
        {{{0x10001, 4}, {0xFFFF0002, 5}, {2, 6}}, {4, 5}, 0, {{2, 6}}},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Fake(MemAlloc_routine.address, [](u32*) { return kList; });
        Spy(MemFree_routine.address);
        Ov11Double(PickListBuild_routine.address, [&c](u32* r) {
            for (u32 i = 0; i < c.entries.size(); i++) {
                fen::St32(r[0] + 8 * i, c.entries[i].first);
                fen::St32(r[0] + 8 * i + 4, c.entries[i].second);
            }
            fen::St32(r[0] + 48, static_cast<u32>(c.entries.size()));
            r[0] = static_cast<u32>(c.entries.size());
        });
        const auto passes = [&c](u32* r) {
            for (u32 id : c.passing)
                if (id == r[0]) return 1u;
            return 0u;
        };
        Fake(RosterMemberCellTest_routine.address, passes);
        Fake(RosterTeamEntryMatch_routine.address, passes);
        // Only the scratch list the build fills changes.
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(PickListAnyMatch_routine, {kArg}).r0, c.result) << c.entries.size();
        watch.ExpectChanges(watch.AsLeftWithin({{kList, kList + 52}}));
        // (size, kind); (list, mode); each candidate tested (id, the caller's argument) until one passes;
        // the list freed last.
        SCOPED_TRACE(c.entries.size());
        std::vector<CallRow> calls = {{MemAlloc_routine.address, {52, 0}},
                                      {PickListBuild_routine.address, {kList, 2}}};
        for (const auto& [kind, id] : c.tested)
            calls.push_back({kind == 1 ? RosterMemberCellTest_routine.address : RosterTeamEntryMatch_routine.address,
                             {id, kArg}});
        calls.push_back({MemFree_routine.address, {kList}});
        ExpectCallList(calls);
    }
}

TEST_F(MemberRefsTest, StrFormatWalksFromR2IntoTheCallersStackWords) {
    constexpr u32 kDest = 0x02173000, kFormat = 0x02173100;
    std::vector<u32> walked;
    u32 seen[3] = {};
    Fake(StrPrintFormatV_routine.address, [&](u32* r) {
        seen[0] = r[0], seen[1] = r[1], seen[2] = r[2];
        walked.clear();
        for (u32 i = 0; i < 5; i++) walked.push_back(fen::Ld32(r[2] + 4 * i));
        return 42u;
    });
    MemoryWatch watch = WatchMemory();
    const auto out = CallWith(StrFormat_routine.address, {kDest, kFormat, 'Y', 0x02174000}, {11, 22, 33});
    watch.ExpectUnchanged(); // the spills are on the stack; the text is the formatter's
    EXPECT_EQ(out.r0, 42u);
    EXPECT_EQ(seen[0], kDest);
    EXPECT_EQ(seen[1], kFormat);
    EXPECT_EQ(seen[2], callSp - 8) << "the argument list is r2's spill just below the stack words";
    EXPECT_EQ(walked, (std::vector<u32>{'Y', 0x02174000, 11, 22, 33}));
    EXPECT_EQ(Reg(fen::SP), callSp);

    // The entry at the call runs it and returns through the frame StrFormat built.
    const u32 frame = kStackTop - 24;
    Plant32(kStackTop, 33);
    ExpectsConvention(Convention::MovesSp(),
                      "an entry inside StrFormat: it pops the frame StrFormat pushed, SP ends above the call's");
    MemoryWatch tailWatch = WatchMemory();
    const auto tail = CallWith(Ov11Entry_02308ECC_routine.address, {kDest, kFormat, frame + 16},
                               {0xDEAD, fentest::kTestReturn, kDest, kFormat, 'D', 0x02174000});
    tailWatch.ExpectUnchanged();
    EXPECT_EQ(tail.r0, 42u);
    EXPECT_EQ((std::vector<u32>{seen[0], seen[1], seen[2]}), (std::vector<u32>{kDest, kFormat, frame + 16}));
    EXPECT_EQ(std::vector<u32>(walked.begin(), walked.begin() + 3), (std::vector<u32>{'D', 0x02174000, 33}));
    EXPECT_EQ(Reg(fen::SP), kStackTop);
    EXPECT_EQ(Reg(3), 0xDEADu);
}

} // namespace
} // namespace member_refs_test
