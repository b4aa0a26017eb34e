// Member admission and release over the four member records: the room test
// by count and sizes, admission with the release dialog (menu, question,
// release, repeat), admission without it, the admission steps themselves,
// and the release by roster index. The member lookup, the kind sizes, the
// mode's gate, the class and area tests, the record clear and the roster
// index tests, the message argument words, the id set's rebuild, the member
// fill, the member's name and the roster slot release are the real routines
// (recorded, so that their calls show); the message boxes and the choice
// menu are doubled.
#include "game/main/roster/layout.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/entity_grid_fixture.h"
#include "game/tests/fixture/guest_string.h"

namespace member_admission_test {
namespace {
using namespace entity_grid_fixture;

constexpr u32 kCand = 0x02242000, kRosterBlockPtr = 0x02242100, kRosterBlock = 0x02243000, kMembers = 0x0224C000,
              kSlotArray = 0x02242200, kFloorRecord = 0x02242300, kDef12 = 0x0224D000, kRandState = 0x02242400,
              kPickWords = 0x02242410, kNameCopy = 0x02242440;
// Text ids are whole pool words: each with its own high halfword.
constexpr u32 kNoRoomA = 0x00A10901, kQuestionText = 0x00A20902, kAfterRelease = 0x00A30903, kEmptyList = 0x00A40904,
              kAdmittedA = 0x00A50905, kRefusal = 0x00A60911, kNoRoomD = 0x00A70912, kAdmittedD = 0x00A80913;
// Kinds past a byte's sign: kind n of the rows is 0x180 + n (0 stays none).
constexpr u32 Kind(u32 n) { return n ? 0x180 + n : 0; }
constexpr u32 kRosterIndexA = 0x0777, kRosterIndexD = 0x0888, kFloor = 8;
constexpr u32 kFill = RosterTeamRecordFill_routine.address, kBits = BitSetBuildAll_routine.address,
              kC9C = SetSecondWordC9C_routine.address, kCD4 = SetSecondWordCD4_routine.address,
              kBox = OpenMessageBoxA_routine.address, kQuestion = ShowMessageBoxById_routine.address,
              kMenu = RosterChoiceDialog_routine.address, kName = ForwardByte1_routine.address,
              kSlotRemove = RosterSlotRemove_routine.address;

class MemberAdmissionTest : public EntityGridFixture, public grid_services::WithMessageArgs<MemberAdmissionTest> {
protected:
    void SetUp() override {
        EntityGridFixture::SetUp();
        UseMessageArgs();
        const u32 words[][2] = {
            {0x022F7BD4, kNoRoomA},          {0x022F7BD8, kQuestionText}, {0x022F7BDC, kAfterRelease},
            {0x022F7BE0, kEmptyList},        {0x022F7BE4, kRosterIndexA}, {0x022F7BE8, kRosterBlockPtr},
            {0x022F7BEC, kFloorRecord},      {0x022F7BF0, kAdmittedA},    {0x022F7E1C, kRefusal},
            {0x022F7E20, kNoRoomD},          {0x022F7E24, kRosterIndexD}, {0x022F7E28, kRosterBlockPtr},
            {0x022F7E2C, kFloorRecord},      {0x022F7E30, kAdmittedD},    {0x020563B8, kRosterBlockPtr},
            {kRosterBlockPtr, kRosterBlock}, {0x020513BC, kDef12}};
        for (const auto& w : words) Plant32(w[0], w[1]);
        Plant32(kRosterBlock + 0x984C, kMembers);
        Plant32(kRosterBlock + 0x9870, kSlotArray);
        Fill(kSlotArray, 8, 0x11);
        Plant32(kFloorRecord + 0x20, kFloor);
        Fill(kMembers, 4 * 104, 0);
        Fill(kDef12, 12 * 100, 0);
        Plant32(0x0205628C, 700);
        Plant32(0x02056290, 701);
        Plant32(0x0205625C, 702);
        Plant32(0x02056260, 703);
        // The member fill, its random pick (the main program's generator and
        // its word table), the name, the slot release and the id set's
        // rebuild run for real, recorded.
        OverlayThrough(kMainProgram, kFill, &RosterTeamRecordFill);
        Plant32(0x02002270, kRandState), Put16(kRandState, 0x1234);
        Plant32(0x02054020, kPickWords), Fill(kPickWords, 40, 0);
        Plant32(0x02056500, kRosterBlockPtr);
        Plant32(0x02056750, kRosterBlockPtr);
        OverlayThrough(kMainProgram, kSlotRemove, &RosterSlotRemove);
        OverlayThrough(kMainProgram, kName, &ForwardByte1);
        // The routine a name goes through (buffer, name, selected flag): a plain copy.
        Plant32(0x020585D4, kNameCopy);
        Fake(kNameCopy, [this](u32* r) { fentest::PutGuestString(r[0], String(r[1])); });
        UseIdRows();
        OverlayThrough(kMainProgram, kBits, &BitSetBuildAll);
        // The creature names are not asked for here.
        RemoveRow(grid_services::kCreatureName);
        Ov29Double(kBox);
        // Seen in call orders, run for real.
        Ov29Through(kC9C, &SetSecondWordC9C);
        Ov29Through(kCD4, &SetSecondWordCD4);
        Ov29Returns(kQuestion, 1);
        Ov29Returns(kMenu, 0);
        SetMs8(kMsRunParam05, 1); // ModeByte75CAllows: 0 (not strict)
        for (u32 k = 0; k < 20; k++) Put8(KindEntry(Kind(k)) + 19, k % 4);
        Candidate(1, 0xFA, 3);
    }
    static constexpr u32 Member(u32 i) { return kMembers + 104 * i; }
    // The member records and the current slots: only record `filled` (as
    // the fill left it; its fields are checked by name) and the rows.
    void ExpectMembers(fentest::MemoryWatch& watch, int filled, std::vector<fentest::ChangedBytes> rows) {
        if (filled >= 0) {
            const u32 m = Member(static_cast<u32>(filled));
            rows = rows + watch.AsLeftWithin({{m, m + 104}});
        }
        watch.ExpectChangesWithin({{kMembers, kMembers + 4 * 104}, {kSlotArray, kSlotArray + 8}}, rows);
    }
    void Candidate(u32 flags, u32 cls, u32 kind) {
        Put8(kCand, flags);
        Put8(kCand + 2, cls);
        Put16(kCand + 4, Kind(kind));
    }
    void InUse(u32 i, u32 kind, u32 leader = 0, u32 cls = 0) {
        Put8(Member(i), 1);
        Put8(Member(i) + 1, leader);
        Put8(Member(i) + 3, cls);
        Put16(Member(i) + 12, Kind(kind));
        Put16(Member(i) + 8, 0x1C0 + i); // roster indexes past a byte's sign
    }
    // The texts of the message boxes, each opened as (0, text, 1) after the
    // candidate's kind went to message slot 0.
    std::vector<u32> Boxes() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kBox)) {
            EXPECT_EQ((std::vector<u32>{c.r0, c.r2}), (std::vector<u32>{0, 1})) << "box " << std::hex << c.r1;
            out.push_back(c.r1);
        }
        // The kind is a signed halfword: the message takes it sign-extended.
        for (const auto& c : CallsTo(kC9C))
            EXPECT_EQ((std::vector<u32>{c.r0, c.r1}), (std::vector<u32>{0, static_cast<u32>(S16(kCand + 4))}));
        return out;
    }
};

TEST_F(MemberAdmissionTest, RoomByCountAndSizes) {
    const struct {
        std::vector<u32> kinds; // in-use members' kinds (size = kind % 4)
        u32 candKind, full;
    } cases[] = {
        {{1, 2, 3, 0}, 0, 1}, // four members: never room
        {{3, 3}, 0, 0},       // 6
        {{3, 3}, 1, 1},       // 7
        {{2, 1, 1}, 2, 0},    // 6
        {{}, 19, 0},
        {{0, 3, 0, 3}, 1, 1}, // records 1 and 3 in use (kind 0: free): 7, the last record counted
        {{0, 0, 0, 3}, 3, 0}, // 6
    };
    for (const auto& c : cases) {
        Fill(kMembers, 5 * 104, 0);
        InUse(4, 3); // the record after the four, in use and large: neither counted nor sized
        for (u32 i = 0; i < c.kinds.size(); i++)
            if (c.kinds.size() < 4 || c.kinds[i] != 0 || c.candKind == 0) InUse(i, c.kinds[i]);
        Candidate(1, 0xFA, c.candKind);
        EXPECT_EQ(CallChanging(MemberRecordsFullTest_routine, {kCand}, {}), c.full)
            << c.kinds.size() << " + " << c.candKind;
    }
}

TEST_F(MemberAdmissionTest, AdmissionStepsIntoTheFirstFreeRecord) {
    InUse(0, 1);
    InUse(2, 1);
    Put16(Member(1) + 6, 3); // below the floor value
    // Kind 3's id row: 7 within reach of the floor value, 9 not.
    Put8(KindEntry(Kind(3)) + roster::kKindRow, 4);
    IdRow(4, {{7, static_cast<s32>(kFloor)}, {9, static_cast<s32>(kFloor) + 1}});
    Fill(Member(1) + 0x4C, 12, 0xFF);
    MainThrough(GameRecClear_routine.address, &GameRecClear);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(AdmitCandidateWithRelease_routine, {kCand}).r0, 1u);
    // The member's held record, by the fill and then by the admission itself.
    ExpectCallsTo(GameRecClear_routine, {{Member(1) + 0x3E}, {Member(1) + 0x3E}});
    EXPECT_EQ(Bytes(Member(1) + 0x3E, 6), std::vector<u8>(6, 0));
    // Record 1 alone, and its current slot's halfword freed (not its neighbour's).
    ExpectMembers(watch, 1, {fentest::At16(kSlotArray + 2, 0xFFFF)});
    // (team record, member record, member index).
    ExpectCallsTo(kFill, {{Member(1), kCand, kRosterIndexA}});
    // The record filled from the candidate: its class, kind and roster index.
    EXPECT_EQ(Peek8(Member(1) + 3), 0xFAu);
    EXPECT_EQ(Peek16(Member(1) + 12), Kind(3));
    EXPECT_EQ(Peek16(Member(1) + 8), kRosterIndexA);
    EXPECT_EQ(Peek16(kSlotArray + 2), 0xFFFFu);
    EXPECT_EQ(Peek16(kSlotArray), 0x1111u);
    EXPECT_EQ(Peek8(Member(1)), 3u) << "in use and admitted";
    EXPECT_EQ(S16(Member(1) + 6), static_cast<s32>(kFloor));
    EXPECT_EQ(Peek16(Member(1) + 10), 1u);
    ExpectCallsTo(kBits, {{Member(1) + 0x4C, Kind(3), kFloor}});
    EXPECT_EQ(Bytes(Member(1) + 0x4C, 12), (std::vector<u8>{0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))
        << "the member's id set at the floor value";
    EXPECT_EQ(Boxes(), std::vector<u32>{kAdmittedA});
    ASSERT_FALSE(CallsTo(kC9C).empty());
    EXPECT_EQ(ArgWord(kSsWordsC9C, 0), Kind(3)) << "the candidate's kind for the message";
    ExpectCallsTo(kMenu, {});

    // The candidate's +8, which the fill takes into the record's +6, against
    // the floor value as signed halfwords: raised only from below (a
    // candidate of size 0).
    const struct {
        u32 value;
        s32 want;
        u32 rebuilt;
    } floors[] = {{9, 9, 0}, {kFloor, kFloor, 0}, {kFloor - 1, kFloor, 1}, {0xFFFF, kFloor, 1}, {0x8000, kFloor, 1}};
    for (const auto& c : floors) {
        Fill(Member(3), 104, 0);
        Candidate(1, 0xFA, 4);
        Put16(kCand + 8, c.value);
        ForgetCalls();
        Fill(kSlotArray, 8, 0x11);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AdmitCandidateWithRelease_routine, {kCand}).r0, 1u);
        ExpectMembers(watch, 3, {fentest::At16(kSlotArray + 6, 0xFFFF)}); // the last record's slot
        EXPECT_EQ(CallsTo(kBits).size(), c.rebuilt) << std::hex << c.value;
        EXPECT_EQ(S16(Member(3) + 6), c.want) << std::hex << c.value;
    }

    // Room by the test's word, yet all four records in use: no record takes
    // the candidate, not even a free one after the four, and the admitted
    // text still follows.
    for (u32 i = 0; i < 4; i++) InUse(i, 1);
    PlantDistinct(Member(4), 104, 7);
    Put8(Member(4), 0xFE); // free: bit 0 clear
    PlantDistinct(kSlotArray + 8, 8, 8);
    Ov29Returns(MemberRecordsFullTest_routine.address, 0);
    Candidate(1, 0xFA, 3);
    ForgetCalls();
    fentest::MemoryWatch full = WatchMemory();
    EXPECT_EQ(Call(AdmitCandidateWithRelease_routine, {kCand}).r0, 1u);
    full.ExpectChangesWithin({{kMembers, kMembers + 5 * 104}, {kSlotArray, kSlotArray + 16}}, {});
    ExpectCallList(
        {{MemberRecordsFullTest_routine.address, {kCand}}, {kC9C, {0, Kind(3)}}, {kBox, {0, kAdmittedA, 1}}});
}

// Without room by sizes alone, only the records in use are offered, and the
// candidate then takes the first free record, not the released one.
TEST_F(MemberAdmissionTest, ReleaseOffersOnlyRecordsInUse) {
    InUse(1, 3);
    InUse(2, 3);
    InUse(3, 1);
    InUse(4, 3);           // the record after the four: never offered
    Candidate(1, 0xFA, 1); // 8 of 6; 5 once member 2 is released
    Put8(Member(0), 0xFE); // free: bit 0 clear
    std::vector<std::vector<u32>> offered;
    Ov29Fake(kMenu, [&](u32* r) {
        std::vector<u32> list;
        for (u32 i = 0; i < r[1]; i++) list.push_back(Peek32(r[0] + 4 * i));
        offered.push_back(list);
        return Member(2);
    });
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(AdmitCandidateWithRelease_routine, {kCand}).r0, 1u);
    // Member 2 released (its flags alone), record 0 filled and its slot freed.
    ExpectMembers(watch, 0, {fentest::At8(Member(2), 0), fentest::At16(kSlotArray, 0xFFFF)});
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], (std::vector<u32>{Member(1), Member(2), Member(3)}));
    EXPECT_EQ(Peek8(Member(2)), 0u) << "released";
    ExpectCallsTo(kFill, {{Member(0), kCand, kRosterIndexA}});
    EXPECT_EQ(CallsTo(kFill)[0].r3, 0u) << "its index";
    EXPECT_EQ(Boxes(), (std::vector<u32>{kNoRoomA, kAfterRelease, kAdmittedA}));
}

TEST_F(MemberAdmissionTest, ReleaseDialogRepeatsUntilThereIsRoom) {
    for (u32 i = 0; i < 4; i++) InUse(i, 1);
    PlantString(Member(2) + 94, "Moss");
    Put16(kSlotArray + 4, 0x1C2); // member 2's roster index in the current slots
    Put8(Member(0) + 1, 1);       // the leader is never offered
    std::vector<std::vector<u32>> offered;
    Ov29Fake(kMenu, [&](u32* r) {
        std::vector<u32> list;
        for (u32 i = 0; i < r[1]; i++) list.push_back(Peek32(r[0] + 4 * i));
        offered.push_back(list);
        return offered.size() == 1 ? 0u : Member(2); // cancel once, then member 2
    });
    Ov29Fake(kQuestion, [&](u32*) { return CallsTo(kQuestion).size() == 1 ? 2u : 1u; });
    EXPECT_EQ(Call(AdmitCandidateWithRelease_routine, {kCand}).r0, 1u);
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0], (std::vector<u32>{Member(1), Member(2), Member(3)}));
    EXPECT_EQ(Boxes(), (std::vector<u32>{kNoRoomA, kNoRoomA, kNoRoomA, kAfterRelease, kAdmittedA}));
    // (no portrait, text, cursor 0, no cancel; stacked: keep the screen mode), once per member chosen.
    ExpectCallsTo(kQuestion, {{0, kQuestionText, 0, 1, 1}, {0, kQuestionText, 0, 1, 1}});
    const auto name = CallsTo(kName);
    ASSERT_EQ(name.size(), 2u);
    EXPECT_EQ(name[0].r1, Member(2));
    EXPECT_EQ(name[1].r1, Member(2));
    EXPECT_NE(name[0].r0, 0u) << "a buffer";
    EXPECT_EQ(CallsTo(kCD4)[0].r0, 1u);
    EXPECT_EQ(CallsTo(kCD4)[0].r1, name[0].r0) << "the name buffer";
    EXPECT_EQ(ArgWord(kSsWordsCD4, 1), name[0].r0);
    EXPECT_EQ(String(name[0].r0), "Moss") << "the member's name for the question";
    ExpectCallsTo(kSlotRemove, {{0x1C2}});
    EXPECT_EQ(Peek16(kSlotArray + 4), 0xFFFFu) << "its slot freed";
    ExpectCallsTo(kFill, {{Member(2), kCand, kRosterIndexA}}); // the released record is refilled
    EXPECT_EQ(Peek16(Member(2) + 8), kRosterIndexA);
}

TEST_F(MemberAdmissionTest, NobodyToReleaseOrNotACandidate) {
    for (u32 i = 0; i < 4; i++) InUse(i, 1, 0, i == 0 ? 214 : i == 1 ? 215 : 0);
    Put8(Member(2) + 1, 1);
    Put8(Member(3) + 1, 1);
    SetMs8(kMsRunParam05, 0); // strict: classes 214 and 215 are kept
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(AdmitCandidateWithRelease_routine, {kCand}).r0, 0u);
    ExpectMembers(watch, -1, {}); // nothing released, nothing admitted
    EXPECT_EQ(Boxes(), (std::vector<u32>{kNoRoomA, kEmptyList}));
    EXPECT_EQ(CallsTo(kMenu).size(), 0u);
    // A kind past the halfword's sign (four members: no sizes asked) reaches
    // both messages sign-extended.
    Put16(kCand + 4, 0x8123);
    ForgetCalls();
    EXPECT_EQ(Call(AdmitCandidateWithRelease_routine, {kCand}).r0, 0u);
    EXPECT_EQ(Boxes(), (std::vector<u32>{kNoRoomA, kEmptyList}));
    ExpectCallsTo(kC9C, {{0, 0xFFFF8123}, {0, 0xFFFF8123}});
    EXPECT_EQ(ArgWord(kSsWordsC9C, 0), 0xFFFF8123u);

    for (auto [flags, cls, kind] : std::vector<std::tuple<u32, u32, u32>>{{0, 0xFA, 3}, {1, 0xFA, 0}, {1, 0xF9, 3}}) {
        ForgetCalls();
        Candidate(flags, cls, kind);
        EXPECT_EQ(CallChanging(AdmitCandidateWithRelease_routine, {kCand}, {}), 0u);
        EXPECT_TRUE(CallOrder().empty()) << "no message";
    }
}

TEST_F(MemberAdmissionTest, DirectAdmission) {
    constexpr u32 kArea = 0x8C; // an area id past a byte's sign: its own entry
    SetMs8(kMsAreaId, kArea);
    Fill(kDef12 + 12 * kArea, 12, 0);
    const struct {
        u32 cls, areaBit, flag759, fullRecords;
        u32 result, admitted;
        std::vector<u32> boxes;
    } cases[] = {
        {5, 1, 1, 0, 1, 1, {kAdmittedD}},
        {5, 0, 1, 0, 1, 0, {kRefusal}},
        {5, 1, 0, 0, 1, 0, {kRefusal}},
        {220, 0, 0, 0, 1, 1, {}}, // the range is admitted without a message
        {5, 1, 1, 4, 1, 0, {kNoRoomD}},
        {227, 0, 0, 4, 1, 0, {0xC10}},
        // The range's ends, and one past either.
        {217, 0, 0, 0, 1, 1, {}},
        {227, 0, 0, 0, 1, 1, {}},
        {216, 0, 0, 0, 1, 0, {kRefusal}},
        {228, 0, 0, 0, 1, 0, {kRefusal}},
    };
    for (const auto& c : cases) {
        ForgetCalls();
        Fill(kMembers, 4 * 104, 0);
        for (u32 i = 0; i < c.fullRecords; i++) InUse(i, 1);
        Plant32(kDef12 + 12 * kArea, c.areaBit << 3);
        SetMs8(kMsRunParam06, c.flag759);
        Candidate(1, c.cls, 3);
        Fill(kSlotArray, 8, 0x11);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AdmitCandidateDirect_routine, {kCand}).r0, c.result) << c.cls;
        ExpectMembers(watch, c.admitted ? 0 : -1,
                      c.admitted ? std::vector<fentest::ChangedBytes>{fentest::At16(kSlotArray, 0xFFFF)}
                                 : std::vector<fentest::ChangedBytes>{});
        SCOPED_TRACE(testing::Message() << c.cls << " " << c.areaBit << c.flag759);
        ExpectCallsTo(kFill, c.admitted ? std::vector<fentest::ArgList>{{Member(0), kCand, kRosterIndexD}}
                                        : std::vector<fentest::ArgList>{});
        EXPECT_EQ(Boxes(), c.boxes);
    }
    // Room by the test's word, yet all four records in use: no record takes
    // the candidate, not even a free one after the four; the no-room
    // messages follow (0xC10 for the range).
    for (u32 i = 0; i < 4; i++) InUse(i, 1);
    PlantDistinct(Member(4), 104, 7);
    Put8(Member(4), 0xFE); // free: bit 0 clear
    PlantDistinct(kSlotArray + 8, 8, 8);
    Ov29Returns(MemberRecordsFullTest_routine.address, 0);
    for (auto [cls, text] : {std::pair{5u, kNoRoomD}, {227u, 0xC10u}}) {
        Plant32(kDef12 + 12 * kArea, 1 << 3);
        SetMs8(kMsRunParam06, 1);
        Candidate(1, cls, 3);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AdmitCandidateDirect_routine, {kCand}).r0, 1u) << cls;
        watch.ExpectChangesWithin({{kMembers, kMembers + 5 * 104}, {kSlotArray, kSlotArray + 16}}, {});
        ExpectCallList(
            {{MemberRecordsFullTest_routine.address, {kCand}}, {kC9C, {0, Kind(3)}}, {kBox, {0, text, 1}}});
    }
    // A kind past the halfword's sign, refused and without room (four
    // members: no sizes asked): the message takes it sign-extended.
    Ov29Returns(MemberRecordsFullTest_routine.address, 1);
    for (auto [areaBit, text] : {std::pair{0u, kRefusal}, {1u, kNoRoomD}}) {
        Plant32(kDef12 + 12 * kArea, areaBit << 3);
        Candidate(1, 5, 0);
        Put16(kCand + 4, 0x8123);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AdmitCandidateDirect_routine, {kCand}).r0, 1u) << text;
        ExpectMembers(watch, -1, {});
        ExpectCallsTo(kC9C, {{0, 0xFFFF8123}});
        EXPECT_EQ(ArgWord(kSsWordsC9C, 0), 0xFFFF8123u);
        ExpectCallsTo(kBox, {{0, text, 1}});
    }
    Candidate(1, 5, 0);
    EXPECT_EQ(CallChanging(AdmitCandidateDirect_routine, {kCand}, {}), 0u);
    Candidate(0, 5, 3);
    EXPECT_EQ(CallChanging(AdmitCandidateDirect_routine, {kCand}, {}), 0u);
}

TEST_F(MemberAdmissionTest, ReleaseByRosterIndex) {
    const u32 indexes[] = {700, 5, 703, static_cast<u32>(-2)};
    for (u32 i = 0; i < 4; i++) {
        InUse(i, 1);
        Put16(Member(i) + 8, indexes[i]);
    }
    Put8(Member(1), 0x0B);
    Put8(Member(3) + 1, 1); // the byte beside a released record's flags is kept
    // The record after the four, in use with a reserved index: not the party's, kept.
    InUse(4, 1);
    Put16(Member(4) + 8, 701);
    // Released: 700 reserved, 703 with no entry, -2 negative; 5 kept. Only
    // the released records' flag bytes change.
    const std::vector<fentest::ChangedBytes> released = {fentest::At8(Member(0), 0), fentest::At8(Member(2), 0),
                                                         fentest::At8(Member(3), 0)};
    CallChanging(ReleaseMembersByRange_routine, {}, released);
    // A record not in use is left as it is, whatever its index.
    for (u32 i = 0; i < 4; i++) Put8(Member(i), i == 1 ? 0x0A : 0x01);
    Put16(Member(1) + 8, 701);
    CallChanging(ReleaseMembersByRange_routine, {}, released);
}

} // namespace
} // namespace member_admission_test
