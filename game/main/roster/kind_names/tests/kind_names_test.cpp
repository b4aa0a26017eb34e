// Kind names and second texts by text id, the name formats and the name test.
#include "game/main/roster/tests/roster_fixture.h"

namespace kind_names_test {
namespace {
using namespace rostertest;

class KindNamesTest : public RosterTest {
protected:
    void SetUp() override {
        RosterTest::SetUp();
        FakeTextById();
        FakeFormatter();
    }
    // A name routine's whole effect: the text at `out` as the formatter wrote it, and the text module's
    // scratch buffers.
    void ExpectText(const fen::Routine& routine, std::initializer_list<u32> args, u32 out, const std::string& text) {
        MemoryWatch watch = WatchMemory();
        Call(routine, args);
        watch.ExpectChanges(std::vector<ChangedBytes>{{out, std::vector<u8>(text.begin(), text.end() + 1)}} +
                            watch.AsLeftWithin({{kTexts, kTexts + kTextSlots * kTextSlotBytes}}));
    }
};

TEST_F(KindNamesTest, NamesAndSecondTextsByKindMod600) {
    struct Case {
        s32 kind;
        u32 id;
    } cases[] = {{0, 0x221F}, {600, 0x221F}, {599, 0x2476}, {1199, 0x2476}, {-1, 0x221E}};
    for (const Case& c : cases) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(String(Call(KindNameText_routine, {static_cast<u32>(c.kind)}).r0), TextOf(c.id)) << c.kind;
        watch.ExpectChanges(watch.AsLeftWithin({{kTexts, kTexts + kTextSlots * kTextSlotBytes}}));
    }
    Plant32(0x020527A4, kData);
    PlantString(kData, "<%s>");
    MemoryWatch watch = WatchMemory();
    const u32 out = Call(KindText2Format_routine, {605}).r0;
    watch.ExpectChanges(watch.AsLeftWithin({{kTexts, kTexts + kTextSlots * kTextSlotBytes}})); // out among them
    EXPECT_EQ(String(out), "<" + TextOf(0x2477 + 5) + ">");
}

TEST_F(KindNamesTest, NameFormatsFollowTheClassByteOfTheWholeKind) {
    Plant32(0x02052414, kData + 0x00), Plant32(0x020524F8, kData + 0x20), Plant32(0x020524FC, kData + 0x40);
    PlantString(kData + 0x00, "%d=%s"), PlantString(kData + 0x20, "A%d:%s"), PlantString(kData + 0x40, "B%d:%s:%d");
    KindByte(10, roster::kKindClass, 3), KindByte(11, roster::kKindClass, 2), KindByte(12, roster::kKindClass, 1);
    KindByte(29, roster::kKindClass, 2), KindByte(629, roster::kKindClass, 2);
    struct Case {
        s32 kind;
        std::string expected;
    } cases[] = {{10, "A5:" + TextOf(0x221F + 10)},          {11, "B5:" + TextOf(0x221F + 11) + ":190"},
                 {12, "B5:" + TextOf(0x221F + 12) + ":189"}, {13, "B5:" + TextOf(0x221F + 13) + ":189"},
                 {29, "A5:" + TextOf(0x221F + 29)},          {32, "A5:" + TextOf(0x221F + 32)},
                 {629, "B5:" + TextOf(0x221F + 29) + ":190"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Fill(kData + 0x100, 32, 0xEE);
        ExpectText(KindNameFormat_routine, {kData + 0x100, static_cast<u32>(c.kind), 5}, kData + 0x100, c.expected);
    }
    Fill(kData + 0x100, 32, 0xEE);
    ExpectText(KindNameFormatArg_routine, {kData + 0x100, 12, 7}, kData + 0x100, "7=" + TextOf(0x221F + 12));
}

TEST_F(KindNamesTest, SpecialNamesForTheGroupOf201) {
    Plant32(0x02054244, 55), Plant32(0x02054248, 390), Plant32(0x0205424C, 400);
    Plant32(0x020526C4, kData), Plant32(0x020526C0, kData + 0x20), Plant32(0x020526B8, 0x3000),
        Plant32(0x020526BC, kData + 0x100);
    PlantString(kData, "[%s]"), PlantString(kData + 0x20, "%s #%d");
    for (u32 i = 0; i < 28; i++) Plant32(kData + 0x100 + 4 * i, 100000 + i); // whole words past a halfword
    texts[0x3000] = "Group";
    struct Case {
        s32 kind;
        std::string expected;
    } cases[] = {{215, "Group #100014"},
                 {201, "Group #100000"},
                 {228, "Group #100027"},
                 {200, "[" + TextOf(0x221F + 200) + "]"},
                 {229, "[" + TextOf(0x221F + 229) + "]"},
                 {829, "[" + TextOf(0x221F + 229) + "]"}}; // a second form names its kind mod 600
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        Fill(kData + 0x200, 32, 0xEE);
        ExpectText(KindNameSpecial_routine, {kData + 0x200, static_cast<u32>(c.kind)}, kData + 0x200, c.expected);
    }
}

TEST_F(KindNamesTest, NameTestComparesTenUnescapedCharacters) {
    texts[0x221F + 40] = "Thistle~2Dwarden";
    struct Case {
        std::string text;
        u32 matches;
    } cases[] = {{"Thistle-wa", 1}, {"Thistle-warden", 1}, {"Thistle-wz", 0}, {"Thistle~2D", 0}, {"Thistle", 0}};
    for (const Case& c : cases) {
        PlantString(kData, c.text);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(KindNameMatches_routine, {kData, 40}).r0, c.matches) << c.text;
        watch.ExpectStores({}); // the name is the text double's; the test itself stores nothing
    }
}

} // namespace
} // namespace kind_names_test
