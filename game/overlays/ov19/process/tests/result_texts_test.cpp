// The update's result texts over the real empty-text test, the member's
// role code over the real role tests, team scan and value record, and the
// name text over the real member table, heap and text formatter. The text
// prompt and the routine behind the name forwarder's word are doubles that
// check their contracts' arguments.
#include <string>
#include <vector>

#include "game/overlays/ov19/tests/record_screen_fixture.h"

namespace result_texts_test {
namespace {
using namespace ov19test;

constexpr u32 kValueRecord = 0x02212800, kNameTarget = 0x02211030;

class Ov19ResultTextsTest : public RecordScreenTest {
protected:
    u32 b = 0;
    void SetUp() override {
        RecordScreenTest::SetUp();
        b = MakeBlock();
        // TextPromptInitB (flags, text, parameter block) opens the prompt on the text.
        Spy(TextPromptInitB_routine.address, [](u32* r) {
            EXPECT_NE(RecompRead8(r[1]), 0u) << "a text to show";
            EXPECT_EQ(RecompRead32(r[2] + text::kParamSpeaker), 0x60000u) << "a fresh parameter block";
        });
        for (u32 pool : {0x020554D4u, 0x02055524u}) Plant32(pool, kMembersCell);
        Plant32(0x02056EB4, kRosterCell);
        Plant32(0x02056500, kRosterCell);
        Plant32(0x020562B4, 555);
        Plant32(0x02065B7C, kValueRecord);
        Plant32(kValueRecord + 0x14, 0xAAAA);
    }
};

TEST_F(Ov19ResultTextsTest, TheTextsAreShownOnlyWhenNotEmpty) {
    const struct {
        const fen::Routine& routine;
        u32 flags, text;
    } texts[] = {{Ov19ShowTextA_routine, kStTextAFlags, kStTextA}, {Ov19ShowTextB_routine, kStTextBFlags, kStTextB}};
    for (const auto& t : texts) {
        ForgetCalls();
        Put8(b + t.text, 0);
        fentest::MemoryWatch empty = WatchMemory();
        EXPECT_EQ(Call(t.routine, {}).r0, 0u);
        empty.ExpectUnchanged();
        EXPECT_EQ(Count(TextPromptInitB_routine.address), 0u);
        PlantString(b + t.text, "A result");
        Put16(b + t.flags, 0x801C); // a halfword, passed on unsigned
        fentest::MemoryWatch shownWatch = WatchMemory();
        EXPECT_EQ(Call(t.routine, {}).r0, 1u);
        shownWatch.ExpectUnchanged(); // the parameter block on the stack
        const auto shown = CallsTo(TextPromptInitB_routine.address);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].r0, 0x801Cu);
        EXPECT_EQ(shown[0].r1, b + t.text);
    }
}

TEST_F(Ov19ResultTextsTest, TheMemberCodeNamesTheMembersRole) {
    // Members 0 and 1 are the two roles; 6 and 9 stand in the current team's
    // records 1 and 3 (placed); 12 in record 2 but not placed.
    for (u32 m : {0u, 1u, 6u, 9u, 12u}) Put8(Member(m), roster::kInUse);
    Fill(kTeamRecords, 4 * roster::kTeamRecSize, 0);
    const std::pair<u32, u32> records[] = {{1, 6}, {2, 12}, {3, 9}};
    for (auto [k, m] : records) {
        Put8(kTeamRecords + roster::kTeamRecSize * k, k == 2 ? 1 : 3);
        Put16(kTeamRecords + roster::kTeamRecSize * k + roster::kRecMember, m);
    }
    struct Case {
        u32 member, code;
    } cases[] = {{0, 1}, {1, 13}, {6, 22}, {9, 23}, {12, 0xFFFF}, {40, 0xFFFF}};
    for (const Case& c : cases) {
        Plant32(b + kStResultKind, 2);
        Plant32(b + kStMemberId, 0xABCD0000 | c.member);
        SCOPED_TRACE(c.member);
        PlantDistinct(kValueRecord + 0x14, 4, 6);
        Put16(kValueRecord + 0x14, 0xAAAA);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov19StoreMemberCode_routine, {}).r0, 1u);
        watch.ExpectChanges({fentest::At16(kValueRecord + 0x14, c.code)}); // the code as a halfword alone
    }
    Plant32(b + kStResultKind, 0);
    Plant32(kValueRecord + 0x14, 0xAAAA);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov19StoreMemberCode_routine, {}).r0, 0u) << "no result to tell";
    watch.ExpectUnchanged();
}

TEST_F(Ov19ResultTextsTest, TheNameTextTakesTheMembersNameAndOneNumber) {
    UseTextsById();
    Plant32(0x020560A0, kNameTarget);
    // The name routine behind the forwarder: (buffer, the record's name, in-team flag).
    u32 flag = 0xFF;
    Fake(kNameTarget, [&](u32* r) {
        EXPECT_EQ(r[1], Member(4) + 58) << "the member's name field";
        flag = r[2];
        const char* name = "Rook";
        for (u32 i = 0; i < 5; i++) RecompWrite8(r[0] + i, name[i]);
    });
    Plant32(0x0238C8F8, 0x4A0);
    Plant32(0x0238C8FC, 0x4A1);
    std::vector<std::pair<u32, u32>> formatted; // text id, number
    Through(TextFormatById_routine.address, &TextFormatById, [&](u32* r) {
        const u32 params = fen::StackArg(0);
        EXPECT_EQ(String(RecompRead32(params + text::kParamStrings)), "Rook") << "the name is the text's string";
        formatted.push_back({r[2], RecompRead32(params + text::kParamValues)});
        EXPECT_EQ(r[1], 1024u);
        EXPECT_EQ(r[3], 28u);
    });
    Plant32(b + kStMemberId, 0xABCD0004);   // the id is the word's low halfword
    Plant32(b + kStResultKind, 0xFFFF0002); // a stale kind, its high halfword set
    const auto before = LiveBlocks();
    Put16(b + kStTextAFlags, 0x7777);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov19TextWithName_routine, {0, 7}).r0, 1u);
    // In the block: text A (the formatter's, checked above), its style and kind.
    watch.ExpectChangesWithin(
        {{b, b + kStEndArgument + 4}},
        watch.AsLeftWithin({{b + kStTextA, b + kStTextA + kTextSize}}) +
            std::vector{fentest::At32(b + kStResultKind, 1), fentest::At16(b + kStTextAFlags, 28)});
    EXPECT_EQ(Call(Ov19TextWithName_routine, {0x30003, 7}).r0, 1u); // a number past 16 bits, whole
    EXPECT_EQ(formatted, (std::vector<std::pair<u32, u32>>{{0x4A0, 7}, {0x4A1, 0x30003}}));
    EXPECT_EQ(Peek32(b + kStResultKind), 1u);
    EXPECT_EQ(Peek16(b + kStTextAFlags), 28u);
    EXPECT_EQ(flag, 0u) << "member 4 is not the team's selected member";
    EXPECT_EQ(LiveBlocks(), before) << "the name buffer is freed";
}

} // namespace
} // namespace result_texts_test
