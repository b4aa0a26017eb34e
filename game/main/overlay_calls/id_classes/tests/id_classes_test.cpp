// Id classes, resolution and id-row lookups on planted tables, with the game
// variables library's real reads of variables 32 and 0x49 and doubles for the
// flag of variable 0x54, the global bytes and the text value.
#include <gtest/gtest.h>

#include "game/main/overlay_calls/layout.h"
#include "game/main/variables/tests/vars_fixture.h"

namespace id_classes_test {
namespace {

using namespace varstest;
using fen::u16;

constexpr u32 kFlag54 = 0x0204CF9C, kByte13 = 0x0204E6FC, kByte0 = 0x0204E770, kByte20 = 0x0204E780;
constexpr u32 kTextValue = 0x02300000; // the text forwarder's target
constexpr u32 kByteTable = 0x021A0000, kRows = 0x021A1000, kRowsB = 0x021A2000;
constexpr u32 kVar49A = 0x021A3000, kVar49B = 0x021A3100;
constexpr u32 kSpecial = 0x1F3, kCodeNone = 0xC0DE0001, kCodeZero = 0xC0DE0000;
constexpr u32 kVar32Offset = 0x40, kVar49Offset = 0x80;

class IdClassesTest : public VarsTest {
protected:
    void SetUp() override {
        VarsTest::SetUp();
        Plant32(0x0206A768, kByteTable);
        for (u32 pool : {0x0206A89Cu, 0x0206A908u, 0x0206A9D8u, 0x0206AA34u}) Plant32(pool, kRows);
        Plant32(0x0206AA3C, kVar49A);
        Plant32(0x0206AA58, kVar49B);
        Plant32(0x0206A848, kSpecial);
        Plant32(0x0206A964, kCodeNone);
        Plant32(0x0206A968, kCodeZero);
        Plant32(0x0206AA38, 0xFFFF0103); // addend: groups -0x103 and -0x102 (past a byte) give 0 or 1
        Plant32(0x0204C948, GameVarGet_routine.address);
        Plant32(0x02024948, kTextValue);
        Define(32, gamevars::kKindWord, kVar32Offset);
        Define(0x49, gamevars::kKindWord, kVar49Offset);
        Fake(kFlag54, [this](u32* r) { return flag54(r[0]); });
        Fake(kByte13, [this](u32*) { return byte13; });
        Fake(kByte0, [this](u32*) { return byte0; });
        Fake(kByte20, [this](u32*) { return byte20; });
        Fake(kTextValue, [](u32* r) { return r[0] == 0 && r[2] == 0 ? 0x7000 + r[1] : 0xBAD; });
    }
    void Var32(u32 v) { Set(32, v); }
    void Var49(u32 v) { Set(0x49, v); }
    void RowAt(u32 base, u32 row, s16 group, s16 redirect, s16 a, s16 b) {
        const u32 at = base + row * 8;
        Put16(at, static_cast<u16>(group)), Put16(at + 2, static_cast<u16>(redirect));
        Put16(at + 4, static_cast<u16>(a)), Put16(at + 6, static_cast<u16>(b));
    }
    u32 Run(const fen::Routine& routine, std::initializer_list<u32> args) { return Call(routine, args).r0; }
    // The id queries store nothing: their whole effect is the result.
    u32 Query(const fen::Routine& routine, std::initializer_list<u32> args) {
        return CallChanging(routine, args, {});
    }

    std::function<u32(u32)> flag54 = [](u32) { return 0u; };
    u32 byte13 = 0, byte0 = 0, byte20 = 0;
};

TEST_F(IdClassesTest, ByteTableGivesTheIdsByteAndTheBase) {
    for (u32 i = 0; i < 256; i++) Put8(kByteTable + i, i ^ 0x5A);
    Put8(kByteTable - 1, 0x77);
    // Id -1 never reads the table: 255, not the byte before it. Nothing is stored.
    for (u32 id : {0u, 1u, 200u, 255u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(id);
        fentest::MemoryWatch watch = WatchMemory();
        GuestCallResult out = Call(IdByteTableGet_routine, {id});
        watch.ExpectUnchanged();
        EXPECT_EQ(out.r0, id == 0xFFFFFFFF ? 255u : id ^ 0x5A);
        EXPECT_EQ(out.r1, id == 0xFFFFFFFF ? id : kByteTable);
    }
}

// The classes and folds as their tables give them: fixed ids and ranges
// first (signed), then the variable's answer; the fold's ranges unsigned.
struct IdRange {
    s32 first, last;
    u32 value;
};
constexpr IdRange kFixedClasses[] = {{214, 214, 4}, {180, 211, 3}, {215, 215, 2}, {216, 216, 3}};
constexpr u32 kClassOfFlag[] = {1, 1, 2, 2, 1};              // variable answer 0..4; any other answer gives 1
constexpr IdRange kFolds[] = {{0, 179, 0}, {180, 211, 184}}; // value 0: the id + 1

TEST_F(IdClassesTest, ClassifyAndFoldOverTheIdRange) {
    // The flag double answers -1 to 4 by id, so every answer meets every id range.
    flag54 = [](u32 id) { return (id % 6) - 1; };
    std::vector<u32> ids;
    for (u32 id = 0; id <= 260; id++) ids.push_back(id);
    for (u32 id : {0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u, 0x7FFFFFFFu, 0xFFFFu, 0x100D6u, 1000u}) ids.push_back(id);
    for (u32 id : ids) {
        SCOPED_TRACE(static_cast<s32>(id));
        const s32 sid = static_cast<s32>(id);
        const IdRange* fixed = nullptr;
        for (const IdRange& row : kFixedClasses)
            if (!fixed && sid >= row.first && sid <= row.last) fixed = &row;
        const s32 flag = static_cast<s32>(flag54(id));
        const u32 cls = fixed ? fixed->value : flag >= 0 && flag <= 4 ? kClassOfFlag[flag] : 1;
        callLog.calls.clear();
        EXPECT_EQ(Query(IdClassify214_routine, {id}), cls);
        ExpectCallsTo(kFlag54, fixed ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{id}});
        u32 fold = 0xFFFFFFFF;
        for (const IdRange& row : kFolds)
            if (id >= static_cast<u32>(row.first) && id <= static_cast<u32>(row.last))
                fold = row.value != 0 ? row.value : id + 1;
        EXPECT_EQ(Query(IdFoldRange_routine, {id}), fold);
    }
}

TEST_F(IdClassesTest, ResolveSpecialIds) {
    Through(GameVarGet_routine.address, &GameVarGet);
    struct Case {
        const char* name;
        u32 id, var32, var49, b13, b0, b20, expected;
        bool asks49 = false; // a resolved 209 asks variable 0x49
    } cases[] = {
        {"plain id", 77, 0, 0, 0, 0, 0, 77},
        {"1000 is variable 32 as s16", 1000, 0x12345, 0, 0, 0, 0, 0x2345},
        {"1000 negative", 1000, 0xFFFE, 0, 0, 0, 0, 0xFFFFFFFE},
        {"special through byte 0", kSpecial, 0, 0, 1, 41, 99, 42},
        {"special through byte 20", kSpecial, 0, 0, 2, 41, 99, 100},
        {"special 255 is none", kSpecial, 0, 0, 0, 255, 0, 0xFFFFFFFF},
        {"209 while 0x49 is 4", 209, 0, 4, 0, 0, 0, 210, true},
        {"209 otherwise", 209, 0, 3, 0, 0, 0, 209, true},
        {"1000 to 209 then 210", 1000, 209, 4, 0, 0, 0, 210, true},
        {"special to 209 then 210", kSpecial, 0, 4, 0, 208, 0, 210, true},
        {"210 stays", 210, 0, 4, 0, 0, 0, 210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Var32(c.var32), Var49(c.var49);
        byte13 = c.b13, byte0 = c.b0, byte20 = c.b20;
        callLog.calls.clear();
        EXPECT_EQ(Query(IdResolve_routine, {c.id}), c.expected);
        // Id 1000 reads variable 32 of the global context (0), before any 0x49.
        std::vector<fentest::ArgList> asked;
        if (c.id == 1000) asked.push_back({0, 32});
        if (c.asks49) asked.push_back({0, 0x49});
        ExpectCallsTo(GameVarGet_routine, asked);
        // The special id reads global byte 13, then byte 20 when that is 2 and byte 0 otherwise.
        std::vector<fentest::CallRow> bytes;
        if (c.id == kSpecial) bytes = {{kByte13, {}}, {c.b13 == 2 ? kByte20 : kByte0, {}}};
        fentest::ExpectCallsAmong({kByte13, kByte0, kByte20}, bytes);
    }
}

TEST_F(IdClassesTest, RowGroupsAndSameGroup) {
    RowAt(kRows, 3, 0x207, -1, 0, 0);
    RowAt(kRows, 4, 0x207, -1, 0, 0);
    RowAt(kRows, 5, -1, -1, 0, 0);
    RowAt(kRows, 6, -1, -1, 0, 0);
    RowAt(kRows, 7, 5, -1, 0, 0);     // group 5: the same value as id 5 itself
    RowAt(kRows, 8, 0x307, -1, 0, 0); // a group that differs from row 3's only in its high byte
    byte0 = 255;                      // the special id resolves to none
    EXPECT_EQ(Query(IdRowGroupGet_routine, {3}), 0x207u);
    EXPECT_EQ(Query(IdRowGroupGet_routine, {5}), 0xFFFFFFFFu);
    EXPECT_EQ(Query(IdRowGroupGet_routine, {kSpecial}), 0xFFFFFFFFu);
    struct Case {
        u32 a, b, same;
    } cases[] = {{3, 4, 1},        {3, 5, 0}, {5, 5, 1}, {5, 6, 0}, {7, 5, 1}, {kSpecial, kSpecial, 1},
                 {kSpecial, 5, 0}, {3, 8, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a * 1000 + c.b);
        EXPECT_EQ(Query(IdSameGroup_routine, {c.a, c.b}), c.same);
        EXPECT_EQ(Query(IdSameGroup_routine, {c.b, c.a}), c.same);
    }
}

TEST_F(IdClassesTest, RowValuesFollowOneRedirect) {
    constexpr u32 kOut = 0x021A4000;
    // Values past a byte, either sign: read as whole signed halfwords.
    RowAt(kRows, 2, 9, -1, -0x105, 0x106);     // no redirect
    RowAt(kRows, 3, 9, 3, 0x130, 0x131);       // redirect to itself
    RowAt(kRows, 4, 9, 5, 0x140, 0x141);       // redirect to row 5
    RowAt(kRows, 5, 1, 2, 0x150, -0x151);      // its own redirect is ignored
    RowAt(kRows, 6, -0x102, -1, 0x160, 0x161); // a negative group past a byte, matched whole
    RowAt(kRows, 7, 9, 0x102, 0x170, 0x171);   // a redirect past a byte
    RowAt(kRows, 0x102, 9, -1, 0x180, -0x181);
    struct Case {
        u32 id, group, result;
        s32 w0, w1; // 0x1111 and 0x2222: left as they were
    } cases[] = {
        {2, 0xFFFFFFFF, 2, -0x105, 0x106},
        {3, 9, 3, 0x130, 0x131},
        {4, 9, 5, 0x150, -0x151},
        {4, 1, 0xFFFFFFFF, 0x1111, 0x2222}, // group tested on row 4, not its target
        {5, 0xFFFFFFFF, 2, -0x105, 0x106},  // asked directly, row 5 redirects
        {6, 0xFFFFFEFE, 6, 0x160, 0x161},
        {6, 0xFEFE, 0xFFFFFFFF, 0x1111, 0x2222},
        {7, 9, 0x102, 0x180, -0x181},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Plant32(kOut, 0x1111), Plant32(kOut + 4, 0x2222);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(IdRowValuesGet_routine, {c.id, kOut, c.group}), c.result);
        // Both values sign-extended into words, or nothing.
        watch.ExpectChanges(
            {fentest::At32(kOut, static_cast<u32>(c.w0)), fentest::At32(kOut + 4, static_cast<u32>(c.w1))});
    }
    byte0 = 255;
    Plant32(kOut, 0x1111);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(IdRowValuesGet_routine, {kSpecial, kOut, 0xFFFFFFFF}), 0xFFFFFFFFu);
    watch.ExpectUnchanged();
}

TEST_F(IdClassesTest, CodesOfResolvedIds) {
    struct Case {
        u32 id, code;
    } cases[] = {
        {0, kCodeZero},
        {1, 0x7000},
        {180, 0x7000 + 179},
        {181, 16436},
        {0xFFFFFFFE, 16253},
        {500, (500 + 16255) & 0xFFFF},
        {0x12345, (0x12345 + 16255) & 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Query(IdCodeGet_routine, {c.id}), c.code);
    }
    byte0 = 255;
    EXPECT_EQ(Query(IdCodeGet_routine, {kSpecial}), kCodeNone);
}

TEST_F(IdClassesTest, Var49Tables) {
    for (u32 v = 0; v < 8; v++) {
        Put16(kVar49A + 2 * v, 0x8000 + v);
        Put16(kVar49B + 2 * v, 0x9000 + v); // signed entries: bit 15 set
    }
    Var32(12); // id 1000 stands for row 12
    struct Case {
        u32 var49;
        s16 group;
        u32 a;
    } cases[] = {
        {2, 0, 0xFFFF8002},      {4, -0x103, 0xFFFFFEFD}, {4, -0x102, 0xFFFFFEFE},
        {4, -0x101, 0xFFFF8004}, {4, 7, 0xFFFF8004},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.var49 * 100 + c.group);
        Var49(c.var49);
        RowAt(kRows, 12, c.group, -1, 0, 0);
        EXPECT_EQ(Query(Var49TableGetA_routine, {}), c.a);
        EXPECT_EQ(Query(Var49TableGetB_routine, {}), 0xFFFF9000 + c.var49);
    }
}

} // namespace
} // namespace id_classes_test
