// Value codes against planted descriptors, the value record and member lists:
// resolution in place, the value behind a code and the member it designates.
// Game variables are real; the roster routines, the overlay-group test and the
// overlay's list answer are doubles.
#include <gtest/gtest.h>

#include <map>

#include "game/main/overlay_calls/layout.h"
#include "game/main/variables/tests/vars_fixture.h"

namespace value_codes_test {
namespace {

using namespace varstest;
using fen::u16;

constexpr u32 kRec12 = 0x021C0000, kValueRec = 0x021C1000, kListTableA = 0x021C1100, kKindBaseWord = 0x021C1200,
              kKindTable = 0x021C2000, kRecords = 0x021C3000;
constexpr u32 kGroupLoaded = 0x02003ED0, kListsBusy = 0x022E96E4, kScanA = 0x02056E04, kScanB = 0x02056D70;
constexpr u32 kTeam = 0x020568A4, kAdjA = 0x020556A8, kAdjB = 0x020556EC, kIdScanA = 0x02055410,
              kIdScanB = 0x02055474, kIdScanC = 0x020554D8, kFlag272 = 0x02055730, kMember0 = 0x02055650,
              kMember1 = 0x0205567C, kFindNth = 0x020555D0;
// The record routines of the value table, each with its record's value at +4.
constexpr u32 kPtrRoutines[] = {0x020557C4, 0x0205580C, 0x02055854, 0x02056914, 0x02055770, 0x02055798};
constexpr u32 kNone = 0xFFFFFFFF, kSlot = 0x021C4000, kOut = 0x021C4010;
constexpr u32 kAdjAId = 100, kAdjBId = 200;

class ValueCodesTest : public VarsTest {
protected:
    // Codes past a byte whose low byte is a code of its own (0x10C, 0x12E) lie in the table.
    static constexpr u32 kCodes = 0x130;
    void SetUp() override {
        VarsTest::SetUp();
        for (u32 pool : {0x02065498u, 0x02065964u}) Plant32(pool, kRec12);
        for (u32 pool : {0x02065494u, 0x02065970u}) Plant32(pool, kValueRec);
        Plant32(0x02065968, kListTableA);
        Plant32(0x0206596C, kKindBaseWord);
        Plant32(kKindBaseWord, kKindTable);
        Fill(kRec12, kCodes * 12, 0);
        for (u32 code = 0; code < kCodes; code++) Put16(kRec12 + 12 * code + 2, 0x4000 + code); // defaults
        for (u32 code : {0u, 5u}) Kind(code, 1);
        for (u32 code : {10u, 11u, 12u, 13u, 15u, 16u, 21u, 0x10Cu}) Kind(code, 2);
        for (u32 code = 22; code <= 30; code++) Kind(code, 3);
        for (u32 id : {52u, 53u, 54u, 62u, 64u, 68u}) Define(id, gamevars::kKindWord, static_cast<s16>(4 * id));
        Fake(kGroupLoaded, [this](u32* r) { return r[0] == 13 ? groupLoaded : 0xBAD; });
        Fake(kListsBusy, [this](u32*) { return busy; });
        Fake(kScanA, [this](u32* r) { return PlantList(r[0], listA); });
        Fake(kScanB, [this](u32* r) { return PlantList(r[0], listB); });
        Fake(kTeam, [this](u32*) { return team; });
        Returns(kAdjA, kAdjAId);
        Returns(kAdjB, kAdjBId);
        Fake(kIdScanA, [this](u32* r) { return r[0] == team && scans == 1 ? 1u : 0u; });
        Fake(kIdScanB, [this](u32* r) { return r[0] == team && scans == 2 ? 1u : 0u; });
        Fake(kIdScanC, [this](u32* r) { return r[0] == team && scans == 3 ? 1u : 0u; });
        Returns(kFlag272, 0x272);
        Returns(kMember0, 0x60);
        Returns(kMember1, 0x61);
        Fake(kFindNth, [](u32* r) { return r[0] == 532 && r[1] == 0 ? 0x153u : 0xBAD; });
        for (u32 i = 0; i < 6; i++) {
            Returns(kPtrRoutines[i], kRecords + 0x100 * i);
            Put16(kRecords + 0x100 * i + 4, 0x8100 + i);
        }
    }
    void Kind(u32 code, s16 kind) { Put16(kRec12 + 12 * code, static_cast<u16>(kind)); }
    u32 PlantList(u32 at, const std::vector<u16>& list) {
        for (size_t i = 0; i < list.size(); i++) Put16(at + 2 * static_cast<u32>(i), list[i]);
        return static_cast<u32>(list.size());
    }
    // Resolves `code` in the slot; the slot after and the result.
    std::pair<u32, u32> Resolve(u32 code) {
        Put16(kSlot, code);
        u32 result = Call(OverlayCallValueRead_routine, {kSlot}).r0;
        return {static_cast<u32>(static_cast<s32>(static_cast<s16>(Peek16(kSlot)))), result};
    }

    // The calls to the doubles, in order, each with the arguments of its contract: the group test (group 13),
    // the overlay's answer (r0 = 1, the group test's yes), a member scan (its list on the caller's frame:
    // offset 8 for RosterRecordsScan, 0 for the unselected team list), an id scan (the team member), the kind
    // search (kind 532, from 0); the rest take none.
    void ExpectCalls(const std::vector<u32>& callees) {
        std::vector<fentest::CallRow> rows;
        for (size_t i = 0; i < callees.size(); i++) {
            const u32 a = callees[i], sp = i < callLog.calls.size() ? callLog.calls[i].sp : 0;
            if (a == kGroupLoaded)
                rows.push_back({a, {13}});
            else if (a == kListsBusy)
                rows.push_back({a, {1}});
            else if (a == kScanA)
                rows.push_back({a, {sp + 8}});
            else if (a == kScanB)
                rows.push_back({a, {sp}});
            else if (a == kIdScanA || a == kIdScanB || a == kIdScanC)
                rows.push_back({a, {team}});
            else if (a == kFindNth)
                rows.push_back({a, {532, 0}});
            else
                rows.push_back({a, {}});
        }
        ExpectCallList(rows);
    }

    u32 groupLoaded = 0, busy = 0, team = 7, scans = 0;
    std::vector<u16> listA, listB;
};

TEST_F(ValueCodesTest, ResolutionInPlace) {
    struct Case {
        const char* name;
        u32 code, slot, result;
        u32 v52 = 0, v53 = 0, v54 = 0, team = 7, scans = 0, groupLoaded = 0, busy = 0;
        u32 stored = 0; // the value record's field for codes 46 to 49
        std::vector<u16> listA = {}, listB = {};
        std::vector<u32> calls = {}; // the doubles called, in order
    } cases[] = {
        {.name = "none", .code = kNone, .slot = kNone, .result = kNone},
        {.name = "46 storing 46 is not resolved twice",
         .code = 46,
         .slot = 46,
         .result = kNone,
         .stored = 46,
         .calls = {kTeam}},
        {.name = "47 storing none", .code = 47, .slot = kNone, .result = kNone, .stored = 0xFFFF},
        {.name = "48 storing a kind-1 code", .code = 48, .slot = 5, .result = 0, .stored = 5},
        // A stored code is a whole halfword: 0x105 is no kind-1 code 5.
        {.name = "48 storing a code past a byte",
         .code = 48,
         .slot = 0x105,
         .result = kNone,
         .stored = 0x105,
         .calls = {kTeam}},
        {.name = "49 storing 0, var 52 = 0", .code = 49, .slot = 1, .result = 0, .stored = 0},
        // Codes are whole halfwords: 0x12E is no code 46, 0x10C no direct 12.
        {.name = "0x12E past a byte", .code = 0x12E, .slot = 0x12E, .result = kNone, .calls = {kTeam}},
        {.name = "0x10C past a byte", .code = 0x10C, .slot = kNone, .result = kNone},
        {.name = "kind 1 nonzero kept", .code = 5, .slot = 5, .result = 0, .v52 = 2},
        {.name = "var 52 = 1", .code = 0, .slot = 2, .result = 0, .v52 = 1},
        {.name = "var 52 = 2", .code = 0, .slot = kNone, .result = kNone, .v52 = 2},
        {.name = "var 52 = 9", .code = 0, .slot = kNone, .result = kNone, .v52 = 9},
        // The variable's word compared unsigned: -1 and one past a halfword are above 8.
        {.name = "var 52 = -1", .code = 0, .slot = kNone, .result = kNone, .v52 = kNone},
        {.name = "var 52 = 0x10004", .code = 0, .slot = kNone, .result = kNone, .v52 = 0x10004},
        {.name = "var 52 = 3, no team member",
         .code = 0,
         .slot = 1,
         .result = 0,
         .v52 = 3,
         .team = kNone,
         .calls = {kTeam}},
        {.name = "var 52 = 3, member A",
         .code = 0,
         .slot = 1,
         .result = 0,
         .v52 = 3,
         .team = kAdjAId,
         .calls = {kTeam, kAdjA}},
        {.name = "var 52 = 3, member B",
         .code = 0,
         .slot = 2,
         .result = 0,
         .v52 = 3,
         .team = kAdjBId,
         .calls = {kTeam, kAdjA, kAdjB}},
        {.name = "var 52 = 3, other member",
         .code = 0,
         .slot = 4,
         .result = 0,
         .v52 = 3,
         .calls = {kTeam, kAdjA, kAdjB}},
        {.name = "var 52 = 4", .code = 0, .slot = 5, .result = 0, .v52 = 4},
        {.name = "var 52 = 8", .code = 0, .slot = 9, .result = 0, .v52 = 8},
        {.name = "10 by var 54 when 53 is 0", .code = 10, .slot = 12, .result = 2, .v53 = 0, .v54 = 1},
        {.name = "10 by var 53", .code = 10, .slot = 13, .result = 1, .v53 = 2, .v54 = 1},
        {.name = "11 when 53 is 0", .code = 11, .slot = kNone, .result = kNone, .v53 = 0, .v54 = 2},
        {.name = "11 by var 54", .code = 11, .slot = 21, .result = 2, .v53 = 5, .v54 = 10},
        {.name = "10 to 17 is dropped", .code = 10, .slot = kNone, .result = kNone, .v53 = 6},
        {.name = "10, m 4, member A",
         .code = 10,
         .slot = 12,
         .result = 2,
         .v53 = 4,
         .team = kAdjAId,
         .calls = {kTeam, kAdjA}},
        {.name = "10, m 4, member B",
         .code = 10,
         .slot = 13,
         .result = 1,
         .v53 = 4,
         .team = kAdjBId,
         .calls = {kTeam, kAdjA, kAdjB}},
        {.name = "10, m 4, other", .code = 10, .slot = 15, .result = 2, .v53 = 4, .calls = {kTeam, kAdjA, kAdjB}},
        {.name = "10, m 4, none", .code = 10, .slot = 12, .result = 2, .v53 = 4, .team = kNone, .calls = {kTeam}},
        {.name = "10, m 3", .code = 10, .slot = kNone, .result = kNone, .v53 = 3},
        {.name = "10, m -1", .code = 10, .slot = kNone, .result = kNone, .v53 = kNone},
        {.name = "10, m 0x10001", .code = 10, .slot = kNone, .result = kNone, .v53 = 0x10001},
        {.name = "direct 12", .code = 12, .slot = 12, .result = 2},
        {.name = "direct 13", .code = 13, .slot = 13, .result = 1},
        {.name = "direct 16", .code = 16, .slot = kNone, .result = kNone},
        {.name = "list A within",
         .code = 23,
         .slot = 23,
         .result = kNone,
         .listA = {1, 2},
         .calls = {kGroupLoaded, kScanA}},
        {.name = "list A beyond",
         .code = 23,
         .slot = kNone,
         .result = kNone,
         .listA = {1},
         .calls = {kGroupLoaded, kScanA}},
        {.name = "list B within",
         .code = 27,
         .slot = 27,
         .result = kNone,
         .listB = {1, 2},
         .calls = {kGroupLoaded, kScanB}},
        {.name = "list B beyond",
         .code = 29,
         .slot = kNone,
         .result = kNone,
         .listB = {1, 2, 3},
         .calls = {kGroupLoaded, kScanB}},
        {.name = "lists busy",
         .code = 27,
         .slot = 27,
         .result = kNone,
         .groupLoaded = 1,
         .busy = 1,
         .calls = {kGroupLoaded, kListsBusy}},
        {.name = "group loaded, not busy",
         .code = 27,
         .slot = kNone,
         .result = kNone,
         .groupLoaded = 1,
         .calls = {kGroupLoaded, kListsBusy, kScanB}},
        {.name = "kind 3 not a list", .code = 30, .slot = kNone, .result = kNone},
        {.name = "63 no member", .code = 63, .slot = 60, .result = kNone, .team = kNone, .calls = {kTeam}},
        {.name = "63 scan A", .code = 63, .slot = 60, .result = kNone, .scans = 1, .calls = {kTeam, kIdScanA}},
        {.name = "63 scan B",
         .code = 63,
         .slot = 61,
         .result = kNone,
         .scans = 2,
         .calls = {kTeam, kIdScanA, kIdScanB}},
        {.name = "63 scan C",
         .code = 63,
         .slot = 62,
         .result = kNone,
         .scans = 3,
         .calls = {kTeam, kIdScanA, kIdScanB, kIdScanC}},
        {.name = "63 kept", .code = 63, .slot = 63, .result = kNone, .calls = {kTeam, kIdScanA, kIdScanB, kIdScanC}},
    };
    // The variable reads run for real and are compared too: a kind-1 code 0 reads variable 52 (twice when it
    // names member 4 to 8), a kind-2 code 53 then 54, each from the global context 0.
    Through(GameVarGet_routine.address, &GameVarGet);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const u32 x = c.code >= 46 && c.code <= 49 ? c.stored : c.code;
        const u32 kind = x < kCodes ? Peek16(kRec12 + 12 * x) : 0;
        std::vector<ArgList> reads;
        if (kind == 1 && x == 0) reads.push_back({0, 52});
        if (kind == 1 && x == 0 && c.v52 - 4 <= 4) reads.push_back({0, 52});
        if (kind == 2) reads = {{0, 53}, {0, 54}};
        Set(52, c.v52), Set(53, c.v53), Set(54, c.v54);
        team = c.team, scans = c.scans, groupLoaded = c.groupLoaded, busy = c.busy;
        listA = c.listA, listB = c.listB;
        for (u32 off : {0x12u, 0x14u, 0x16u, 0x18u}) Put16(kValueRec + off, 0x3333);
        if (c.code >= 46 && c.code <= 49) Put16(kValueRec + 0x18 - 2 * (c.code - 46), c.stored);
        Put16(kSlot, c.code);
        callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        auto [slot, result] = Resolve(c.code);
        EXPECT_EQ(slot, c.slot);
        EXPECT_EQ(result, c.result);
        watch.ExpectChanges({fentest::At16(kSlot, c.slot)}); // the slot alone, at its width
        // A small code stored over a small one leaves the same bytes at either width: each store is a halfword.
        watch.ExpectFieldWidths([](u32 a) { return a - kSlot < 2 ? 2u : 0u; });
        ExpectCallsTo(GameVarGet_routine, reads);
        std::erase_if(callLog.calls, [](const fentest::Call& k) { return k.address == GameVarGet_routine.address; });
        ExpectCalls(c.calls);
    }
}

TEST_F(ValueCodesTest, MembersFiveToNineAreDroppedWhateverTheVariableReadsLeaveBehind) {
    // The variable reads may leave anything in r1-r3; here 2, which plus 11 is code 13.
    MarkPassThrough(GameVarGet_routine.address);
    Spy(GameVarGet_routine.address, [](u32* r) {
        GameVarGet();
        r[1] = r[2] = r[3] = 2;
    });
    for (u32 m = 5; m <= 9; m++) {
        SCOPED_TRACE(m);
        Set(52, 0), Set(53, m), Set(54, 1);
        callLog.calls.clear();
        auto [slot, result] = Resolve(10);
        EXPECT_EQ(slot, kNone);
        EXPECT_EQ(result, kNone);
        // Both variables of a kind-2 code read, in order, from the global context.
        ExpectCallList({{GameVarGet_routine.address, {0, 53}}, {GameVarGet_routine.address, {0, 54}}});
    }
}

TEST_F(ValueCodesTest, ValueBehindACode) {
    for (u32 off = 0; off < 0x12; off += 2) Put16(kValueRec + off, 0x7000 + off);
    Set(62, 0x1062), Set(64, 0x1064), Set(68, 0x1068);
    Plant32(kKindTable + 68 * 3 + 4, 0x0000ABCD), Plant32(kKindTable + 68 * 0x103 + 4, 0x0000BCDE);
    struct Case {
        const char* name;
        u32 code, out, slot, result;
        u32 zeroField = 0xFF; // a value-record field set to 0 first
        u32 groupLoaded = 0, busy = 0, var68 = 0x1068;
        std::vector<u16> listA = {};
        s16 kind = 0;                // the code's descriptor kind for this row
        std::vector<u32> calls = {}; // the doubles called, in order
    } cases[] = {
        {.name = "1", .code = 1, .out = 0x8100, .slot = 1, .result = kNone, .calls = {kTeam, kPtrRoutines[0]}},
        {.name = "12 keeps its resolution result",
         .code = 12,
         .out = 0x8100,
         .slot = 12,
         .result = 2,
         .calls = {kPtrRoutines[0]}},
        {.name = "60", .code = 60, .out = 0x8100, .slot = 60, .result = kNone, .calls = {kTeam, kPtrRoutines[0]}},
        {.name = "2", .code = 2, .out = 0x8101, .slot = 2, .result = kNone, .calls = {kTeam, kPtrRoutines[1]}},
        {.name = "14", .code = 14, .out = 0x8102, .slot = 14, .result = kNone, .calls = {kTeam, kPtrRoutines[2]}},
        {.name = "63",
         .code = 63,
         .out = 0x8103,
         .slot = 63,
         .result = kNone,
         .calls = {kTeam, kIdScanA, kIdScanB, kIdScanC, kPtrRoutines[3]}},
        {.name = "64", .code = 64, .out = 0x8104, .slot = 64, .result = kNone, .calls = {kTeam, kPtrRoutines[4]}},
        {.name = "65", .code = 65, .out = 0x8105, .slot = 65, .result = kNone, .calls = {kTeam, kPtrRoutines[5]}},
        {.name = "66", .code = 66, .out = 0x1062, .slot = 66, .result = kNone, .calls = {kTeam}},
        {.name = "67", .code = 67, .out = 0x1064, .slot = 67, .result = kNone, .calls = {kTeam}},
        {.name = "52", .code = 52, .out = 0x1068, .slot = 52, .result = kNone, .calls = {kTeam}},
        // The variable's value taken as a halfword: one whose low half is 0 is 0.
        {.name = "52 zero below 0x10000",
         .code = 52,
         .out = 0,
         .slot = kNone,
         .result = kNone,
         .var68 = 0x10000,
         .calls = {kTeam}},
        {.name = "52 zero", .code = 52, .out = 0, .slot = kNone, .result = kNone, .var68 = 0, .calls = {kTeam}},
        {.name = "50", .code = 50, .out = 0x7010, .slot = 50, .result = kNone, .calls = {kTeam}},
        {.name = "51 zero",
         .code = 51,
         .out = 0,
         .slot = kNone,
         .result = kNone,
         .zeroField = 0x0E,
         .calls = {kTeam}},
        {.name = "53", .code = 53, .out = 0x7002, .slot = 53, .result = kNone, .calls = {kTeam}},
        {.name = "54", .code = 54, .out = 0x7000, .slot = 54, .result = kNone, .calls = {kTeam}},
        {.name = "55", .code = 55, .out = 0x7008, .slot = 55, .result = kNone, .calls = {kTeam}},
        {.name = "56", .code = 56, .out = 0x7006, .slot = 56, .result = kNone, .calls = {kTeam}},
        {.name = "57 zero",
         .code = 57,
         .out = 0,
         .slot = kNone,
         .result = kNone,
         .zeroField = 0x0C,
         .calls = {kTeam}},
        {.name = "58 zero keeps the slot",
         .code = 58,
         .out = 0,
         .slot = 58,
         .result = kNone,
         .zeroField = 0x0A,
         .calls = {kTeam}},
        {.name = "59", .code = 59, .out = 0x7004, .slot = 59, .result = kNone, .calls = {kTeam}},
        {.name = "default", .code = 40, .out = 0x4028, .slot = 40, .result = kNone, .calls = {kTeam}},
        // The descriptor's kind is a whole halfword: 0x103 is no list kind, 0x101 no kind 1.
        {.name = "kind 0x103 is a default",
         .code = 40,
         .out = 0x4028,
         .slot = 40,
         .result = kNone,
         .kind = 0x103,
         .calls = {kTeam}},
        {.name = "kind 0x101 is a default",
         .code = 40,
         .out = 0x4028,
         .slot = 40,
         .result = kNone,
         .kind = 0x101,
         .calls = {kTeam}},
        {.name = "kind 1 default", .code = 5, .out = 0x4005, .slot = 5, .result = 0},
        // A code past a byte is switched on whole: 0x12E is no code 46, and takes its own descriptor's default.
        {.name = "default past a byte",
         .code = 0x12E,
         .out = 0x412E,
         .slot = 0x12E,
         .result = kNone,
         .calls = {kTeam}},
        {.name = "list entry",
         .code = 22,
         .out = 0xABCD,
         .slot = 22,
         .result = kNone,
         .listA = {3},
         .calls = {kGroupLoaded, kScanA, kGroupLoaded, kScanA}},
        // Kinds past a byte: the list's entry indexes the kind table whole.
        {.name = "list entry past a byte",
         .code = 22,
         .out = 0xBCDE,
         .slot = 22,
         .result = kNone,
         .listA = {0x103},
         .calls = {kGroupLoaded, kScanA, kGroupLoaded, kScanA}},
        // A list kind on a code of neither list: nothing is read and the slot is none.
        {.name = "list kind off the lists",
         .code = 40,
         .out = 0,
         .slot = kNone,
         .result = kNone,
         .kind = 3,
         .calls = {}},
        {.name = "list beyond",
         .code = 23,
         .out = 0,
         .slot = kNone,
         .result = kNone,
         .listA = {3},
         .calls = {kGroupLoaded, kScanA}},
        {.name = "busy: table A",
         .code = 23,
         .out = 0x0A01,
         .slot = 23,
         .result = kNone,
         .groupLoaded = 1,
         .busy = 1,
         .calls = {kGroupLoaded, kListsBusy, kGroupLoaded, kListsBusy}},
        {.name = "busy: table A zero",
         .code = 24,
         .out = 0,
         .slot = kNone,
         .result = kNone,
         .groupLoaded = 1,
         .busy = 1,
         .calls = {kGroupLoaded, kListsBusy, kGroupLoaded, kListsBusy}},
        {.name = "none", .code = kNone, .out = 0, .slot = kNone, .result = kNone},
    };
    Put16(kListTableA + 2, 0x0A01);
    Put16(kListTableA + 4, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (u32 off = 0; off < 0x12; off += 2) Put16(kValueRec + off, 0x7000 + off);
        if (c.zeroField != 0xFF) Put16(kValueRec + c.zeroField, 0);
        Set(68, c.var68);
        groupLoaded = c.groupLoaded, busy = c.busy, listA = c.listA, team = 5;
        Put16(kSlot, c.code);
        Put16(kOut, 0x5555);
        if (c.kind) Kind(c.code, c.kind);
        callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ScriptRosterSwitch_routine, {kSlot, kOut}).r0, c.result);
        // The value and the resolved slot, each a halfword.
        watch.ExpectChanges({fentest::At16(kOut, c.out), fentest::At16(kSlot, c.slot)});
        watch.ExpectFieldWidths([](u32 a) { return a - kSlot < 2 || a - kOut < 2 ? 2u : 0u; });
        ExpectCalls(c.calls);
        if (c.kind) Kind(c.code, 0);
    }
    // The register form: the value sign-extended, the code's high bits ignored.
    Put16(kValueRec + 0x00, 0xFFFF);
    // Its slot and value words are its own stack's: nothing else is stored.
    for (u32 code : {0x70036u, 59u}) {
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(ScriptRosterSwitchArgs_routine, {code, 1, 2, 3}, {}), code == 59 ? 0x7004u : kNone);
        ExpectCalls({kTeam}); // codes 54 and 59 are of no kind: the resolution asks for the member
    }
    // The resolution stood in for: it gets (the spilled code's address, the value's word below it) and
    // the value it leaves comes back sign-extended.
    u32 code = 0;
    Spy(ScriptRosterSwitch_routine.address, [&code](u32* r) {
        code = RecompRead32(r[0]);
        RecompWrite16(r[1], 0x8123);
        r[0] = 0;
    });
    EXPECT_EQ(Call(ScriptRosterSwitchArgs_routine, {0x70036, 1, 2, 3}).r0, 0xFFFF8123u);
    const auto asked = CallsTo(ScriptRosterSwitch_routine.address);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].r0, asked[0].sp + 8);
    EXPECT_EQ(asked[0].r1, asked[0].sp);
    EXPECT_EQ(code, 0x70036u) << "r0 as it came, spilled whole";
}

TEST_F(ValueCodesTest, MemberACodeDesignates) {
    struct Case {
        u32 code, member;
        u32 groupLoaded = 0, busy = 0;
        std::vector<u16> listA = {}, listB = {};
        std::vector<u32> calls = {}; // the doubles called, in order (the resolution's first)
    } cases[] = {
        {.code = 1, .member = kAdjAId, .calls = {kTeam, kAdjA}},
        {.code = 12, .member = kAdjAId, .calls = {kAdjA}},
        {.code = 60, .member = kAdjAId, .calls = {kTeam, kAdjA}},
        {.code = 13, .member = kAdjBId, .calls = {kAdjB}},
        {.code = 61, .member = kAdjBId, .calls = {kTeam, kAdjB}},
        {.code = 3, .member = 0x272, .calls = {kTeam, kFlag272}},
        {.code = 62, .member = 0x272, .calls = {kTeam, kFlag272}},
        {.code = 4, .member = 5, .calls = {kTeam, kTeam}},
        {.code = 15, .member = 5, .calls = {kTeam}},
        {.code = 64, .member = 0x60, .calls = {kTeam, kMember0}},
        {.code = 65, .member = 0x61, .calls = {kTeam, kMember1}},
        {.code = 153, .member = 0x153, .calls = {kTeam, kFindNth}},
        {.code = 5, .member = kNone},
        {.code = 30, .member = kNone},
        {.code = 45, .member = kNone, .calls = {kTeam}},
        {.code = 154, .member = kNone, .calls = {kTeam}},
        {.code = kNone, .member = kNone},
        {.code = 23,
         .member = 0xFFFF8002,
         .listA = {1, 0x8002},
         .calls = {kGroupLoaded, kScanA, kGroupLoaded, kScanA}},
        {.code = 23, .member = kNone, .listA = {1}, .calls = {kGroupLoaded, kScanA}},
        {.code = 29, .member = 44, .listB = {1, 2, 3, 44}, .calls = {kGroupLoaded, kScanB, kGroupLoaded, kScanB}},
        {.code = 26,
         .member = kNone,
         .groupLoaded = 1,
         .busy = 1,
         .listB = {9},
         .calls = {kGroupLoaded, kListsBusy, kGroupLoaded, kListsBusy}},
        {.code = 26,
         .member = 9,
         .groupLoaded = 1,
         .busy = 0,
         .listB = {9},
         .calls = {kGroupLoaded, kListsBusy, kScanB, kGroupLoaded, kListsBusy, kScanB}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        team = 5, groupLoaded = c.groupLoaded, busy = c.busy, listA = c.listA, listB = c.listB;
        callLog.calls.clear();
        EXPECT_EQ(CallChanging(OverlayCallRosterCheck_routine, {c.code, 0x11, 0x22, 0x33}, {}), c.member); // a query
        ExpectCalls(c.calls);
    }
}

} // namespace
} // namespace value_codes_test
