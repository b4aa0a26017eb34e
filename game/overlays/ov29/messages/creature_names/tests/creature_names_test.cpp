// Creature names in their three styles: the substitute texts by the mode's
// flags and the side, the member record's name for party-side creatures, the
// roster entries, the kind name with its value, the format of status D8,
// and the registration of the text record. The text records, the texts by
// id, the formatter, the kind names and their formats, the roster records
// and the message state's word table are the real routines; the two name
// routines the roster forwarders continue at through their pool words are
// test routines that show what they were given.
#include "game/overlays/ov29/tests/animation_fixture.h"

namespace creature_names_test {
namespace {
using namespace animation_fixture;

constexpr u32 kHiddenText = 0x0B10, kD8Text = 0x0B11, kFmtText = 0x0B12, kCopyHidden = 0x0B13, kCopyD8 = 0x0B14;
constexpr u32 kFormats = 0x02242000, kRosterCell = 0x02242100, kRoster = 0x02242200, kMembers = 0x02243000;
constexpr u32 kMemberName = 0x020F1000, kRosterName = 0x020F2000;
constexpr u32 kOut = 0x02244000, kBlock = 0x02244800;
constexpr u32 kKind = 0x128; // a kind id that needs its whole halfword

class CreatureNamesTest : public AnimationFixture {
protected:
    void SetUp() override {
        AnimationFixture::SetUp();
        UseSecondState();
        UseTextRecords();
        UseFormatter();
        ov29services::texts[kHiddenText] = "someone";
        ov29services::texts[kD8Text] = "shadow";
        ov29services::texts[kFmtText] = "ghost";
        ov29services::texts[kCopyHidden] = "who";
        ov29services::texts[kCopyD8] = "shade";
        ov29services::texts[0x221F + kKind] = "Wolf";
        Plant32(0x02300274, kHiddenText);
        Plant32(0x02300278, kD8Text);
        Plant32(0x023002C0, kFmtText);
        Plant32(0x023002C4, kFormats + 0x40);
        Plant32(0x02300404, kCopyHidden);
        Plant32(0x02300408, kCopyD8);
        // The kind name formats (class 3: A, others: B with a class code).
        Plant32(0x020524F8, kFormats);
        Plant32(0x020524FC, kFormats + 0x20);
        PlantString(kFormats, "A%d:%s");
        PlantString(kFormats + 0x20, "B%d:%s:%d");
        PlantString(kFormats + 0x40, "[%s]");
        // The current team's 104-byte records and the received roster entries.
        Plant32(0x020563B8, kRosterCell);
        Plant32(kRosterCell, kRoster);
        Plant32(kRoster + 0x984C, kMembers);
        PlantString(kMembers + 104 * 2 + 94, "Pip the Long");
        Put8(kMembers + 104 * 2 + 1, 0); // not the selected member
        Plant32(0x02059114, kRosterCell);
        for (u32 k = 0; k < 4; k++) PlantString(kRoster + 0x9898 + 68 * k + 58, "R" + std::to_string(k));
        Plant32(0x020585D4, kMemberName);
        Plant32(0x02056090, kRosterName);
        Fake(kMemberName, [this](u32* r) { PutString(r[0], "M:" + String(r[1]) + ":" + std::to_string(r[2])); });
        Fake(kRosterName, [this](u32* r) { PutString(r[0], "N:" + String(r[1]) + ":" + std::to_string(r[2])); });
        d = ActorData(5);
        PutActor(5);
        Put16(d + kDataKindId, kKind);
        Put16(d + kDataMember, 2);
        // Shown as itself: the mode hides nothing, the creature is not hidden,
        // has no status D8 and no roster byte.
        Mode(0, 0, 0);
        for (u32 field : {kDataHidden, kDataByteD8, kDataByteBC}) PlantZero(d + field, 1);
        Put8(d + kDataHidden + 1, 0x5A); // the byte after the hidden one is no part of it
    }
    void PutString(u32 a, const std::string& s) { fentest::PutGuestString(a, s); }
    // The text left at `at` with its terminator, zero-filled to `fill`
    // bytes, as a row.
    fentest::ChangedBytes TextAt(u32 at, size_t fill = 0) {
        const std::string text = String(at);
        std::vector<u8> bytes(text.begin(), text.end());
        bytes.resize(std::max(fill, bytes.size() + 1), 0);
        return {at, bytes};
    }
    // A name routine's whole effect: the name and its terminator in the
    // buffer (`more` besides), the texts' own scratch ring apart.
    std::string Named(const fen::Routine& routine, std::initializer_list<u32> args, size_t fill = 0) {
        PlantString(kOut, "old");
        fentest::MemoryWatch watch = WatchMemory();
        Call(routine, args);
        std::vector<fentest::ChangedBytes> more{TextAt(kOut, fill)};
        watch.ExpectChanges(more +
                            watch.AsLeftWithin({{ov29services::kTextRing, ov29services::kTextRing + 8},
                                                {ov29services::kTextScratch,
                                                 ov29services::kTextScratch + 16 * ov29services::kTextSlotBytes}}));
        return String(kOut);
    }
    std::string Alt() { return Named(FormatKind1NameAlt_routine, {kOut, d}); }
    std::string Copy(size_t fill = 0) { return Named(CopyKind1Name_routine, {kOut, d}, fill); }
    void Mode(u32 a23e, u32 a244, u32 a245) {
        SetMs8(kMsDisplay1A23E, a23e);
        SetMs8(kMsHiddenDrawn, a244);
        SetMs8(kMsRestoreByte1A245, a245);
    }
    u32 d = 0;
};

TEST_F(CreatureNamesTest, VariantByModeFlagsSideAndD8) {
    const struct {
        u32 a23e, a244, a245, side, hidden, d8, want;
    } cases[] = {
        {0, 0, 0, 1, 0, 0, 0},
        {1, 0, 0, 1, 0, 0, 1},
        {0, 0, 1, 1, 0, 2, 1},
        {0, 0, 0, 1, 1, 0, 1},
        {0, 1, 0, 1, 1, 0, 0},
        {0, 1, 0, 1, 1, 2, 2},
        {1, 0, 1, 0, 1, 0, 0},
        {1, 0, 0, 0, 0, 2, 2},
        // Flag bytes of 0x80 and up are set; hidden and D8 bytes of 0x80 and up are none of 1 and 2.
        {0x80, 0, 0, 1, 0, 0, 1},
        {0, 0, 0x81, 0x80, 0, 0, 1},
        {0, 0x80, 0, 1, 1, 0, 0},
        {0, 0, 0, 1, 0x81, 0, 0},
        {0, 0, 0, 1, 0, 0x82, 0},
    };
    SetMs8(kMsDisplay1A246, 0x5A); // the next byte, a flag of its own, has no say
    for (const auto& c : cases) {
        Mode(c.a23e, c.a244, c.a245);
        Put8(d + kDataSide, c.side);
        Put8(d + kDataHidden, c.hidden);
        Put8(d + kDataByteD8, c.d8);
        EXPECT_EQ(CallChanging(Kind1NameVariant_routine, {d}, {}), c.want)
            << c.a23e << c.a244 << c.a245 << " side " << c.side << " hidden " << c.hidden << " d8 " << c.d8;
    }
}

TEST_F(CreatureNamesTest, FormattedNameBySource) {
    Put8(d + kDataSide, 1);
    EXPECT_EQ(Alt(), "B78:Wolf:189") << "the kind name with 0x4E";
    for (u32 bc : {0x0Bu, 0x0Eu}) {
        Put8(d + kDataByteBC, bc);
        EXPECT_EQ(Alt(), "N:R" + std::to_string(bc - 0x0B) + ":78");
    }
    for (u32 bc : {0x0Au, 0x0Fu, 0x8Bu}) {
        Put8(d + kDataByteBC, bc);
        EXPECT_EQ(Alt(), "B78:Wolf:189") << bc << " is no roster value";
    }
    Put8(d + kDataSide, 0);
    Put8(d + kDataByteBC, 0x0C);
    Put8(kMembers + 104 * 2 + 1, 1);
    EXPECT_EQ(Alt(), "M:Pip the Long:1") << "the member record wins over the roster byte";
    // A member number above 0xFF names its own record.
    PlantString(kMembers + 104 * 0x102 + 94, "Tam");
    Put8(kMembers + 104 * 0x102 + 1, 0);
    Put16(d + kDataMember, 0x102);
    EXPECT_EQ(Alt(), "M:Tam:0");
    // The member number is signed: -1 is no record, whose look-up gives the
    // null record, named from its bytes in the ITCM at 0.
    PlantString(94, "Ned");
    Put8(1, 3);
    Put16(d + kDataMember, 0xFFFF);
    EXPECT_EQ(Alt(), "M:Ned:1");
    Put16(d + kDataMember, 2);
    Mode(1, 0, 1);
    Put8(d + kDataHidden, 1);
    EXPECT_EQ(Alt(), "M:Pip the Long:1") << "a party-side creature is never hidden";
    Put8(d + kDataByteD8, 2);
    EXPECT_EQ(Alt(), "shadow");
    Put8(d + kDataSide, 1);
    EXPECT_EQ(Alt(), "someone");
}

TEST_F(CreatureNamesTest, PlainCopyHidesOnTheHiddenByteAlone) {
    Put8(d + kDataSide, 1);
    Put8(d + kDataHidden, 1);
    Mode(0, 1, 0);
    EXPECT_EQ(Copy(), "who") << "no +0x1A244 rule in the copy";
    EXPECT_EQ(Alt(), "B78:Wolf:189") << "while the formatted name shows it";
    Put8(d + kDataHidden, 0);
    EXPECT_EQ(Copy(20), "Wolf") << "the kind name's copy fills its 20 bytes";
    Put8(d + kDataByteD8, 2);
    EXPECT_EQ(Copy(), "shade");
    Put8(d + kDataByteD8, 0);
    Put8(d + kDataSide, 0);
    EXPECT_EQ(Copy(), "Pip the Lo") << "ten characters of the member record";
    // A member number above 0xFF names its own record.
    PlantString(kMembers + 104 * 0x102 + 94, "Tam");
    Put16(d + kDataMember, 0x102);
    EXPECT_EQ(Copy(), "Tam");
    // The member number is signed: -1 is no record, whose look-up gives the
    // null record, named from its bytes in the ITCM at 0.
    PlantString(94, "Ned");
    Put16(d + kDataMember, 0xFFFF);
    EXPECT_EQ(Copy(), "Ned");
}

TEST_F(CreatureNamesTest, FormatForStatusD8) {
    Put8(d + kDataSide, 1);
    Put8(d + kDataByteD8, 2);
    EXPECT_EQ(Named(FormatKind1NameFmt_routine, {kOut, d}), "[ghost]");
    Put8(d + kDataByteD8, 0);
    EXPECT_EQ(Named(FormatKind1NameFmt_routine, {kOut, d}), "B78:Wolf:189");
    PlantString(kOut, "old");
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(StrPrintFormatB_at_023002C8_routine, {kOut, kFormats + 0x20, 7, kFormats + 0x40}, {42}).r0, 10u);
    // The values after the format lie in order; nothing but the text stored.
    watch.ExpectChanges({{kOut, {'B', '7', ':', '[', '%', 's', ']', ':', '4', '2', 0}}});
}

TEST_F(CreatureNamesTest, StylesAndRegistration) {
    Put8(d + kDataSide, 0);
    const struct {
        u32 style;
        std::string want;
    } cases[] = {{0, "M:Pip the Long:0"}, {1, "B106:Wolf:189"},      {2, "Pip the Lo"}, {3, "old"},
                 {0xFFFF, "old"},         {0x10001, "B106:Wolf:189"}}; // a halfword
    for (const auto& c : cases) {
        PlantString(TextRecord(1), "old");
        Plant32(kBlock + 0x38, 0xA0);
        Plant32(kBlock + 0x38 + 4, 0);
        Plant32(kBlock + 0x38 + 8, 0xA2);
        fentest::MemoryWatch watch = WatchMemory();
        Call(FormatCreatureName_routine, {kBlock, 1, d, 0x5555}, {c.style});
        EXPECT_EQ(String(TextRecord(1)), c.want) << c.style;
        // Registered whatever the style, the slot's word alone; the name
        // and its terminator in the slot's record.
        watch.ExpectChanges(std::vector<fentest::ChangedBytes>{TextAt(TextRecord(1)),
                                                               fentest::At32(kBlock + 0x38 + 4, TextRecord(1))} +
                            watch.AsLeftWithin({{ov29services::kTextRing, ov29services::kTextRing + 8},
                                                {ov29services::kTextScratch,
                                                 ov29services::kTextScratch + 16 * ov29services::kTextSlotBytes}}));
    }
    // Style 1 with a variant formats the name as style 0 does.
    Put8(d + kDataByteD8, 2);
    Call(FormatCreatureName_routine, {kBlock, 1, d, 0}, {1});
    EXPECT_EQ(String(TextRecord(1)), "shadow");
    // No block: the message state's word table.
    Plant32(kSecond + ov29::kSsWordsCD4 + 8, 0xA2);
    Plant32(kSecond + ov29::kSsWordsCD4 + 16, 0xA4);
    fentest::MemoryWatch watch = WatchMemory();
    Call(FormatCreatureName_routine, {0, 3, d, 0}, {2});
    EXPECT_EQ(String(TextRecord(3)), "shade");
    watch.ExpectChanges(std::vector<fentest::ChangedBytes>{
                            TextAt(TextRecord(3)), fentest::At32(kSecond + ov29::kSsWordsCD4 + 12, TextRecord(3))} +
                        watch.AsLeftWithin({{ov29services::kTextRing, ov29services::kTextRing + 8},
                                            {ov29services::kTextScratch,
                                             ov29services::kTextScratch + 16 * ov29services::kTextSlotBytes}}));
}

} // namespace
} // namespace creature_names_test
