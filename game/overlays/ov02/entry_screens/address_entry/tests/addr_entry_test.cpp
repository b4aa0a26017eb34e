// The address entry screen on the real heap, screen-state record, step
// control, sprite entries and the settings block's address parse. The
// keypad's routines run in the interpreter (no translation) and overlay 0's
// class check is not loaded: doubles per their contracts; so are the notice,
// the canvas text drawing and the named loads, which draw and load through the
// text module's fonts and files, and the C library's decimal conversion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov02/tests/entry_screens_fixture.h"

namespace addr_entry_test {
namespace {
using namespace ov02test;

class Ov2AddressEntryTest : public Ov2ScreenStepTest {
protected:
    static constexpr u32 kWorkVar = 0x02115000, kTables = 0x02115100, kCursor = 0x02115200, kWork = 0x02115300;
    static constexpr u32 kReference = 0x02115400;

    void SetUp() override {
        Ov2ScreenStepTest::SetUp();
        for (u32 pool :
             {0x0233F130u, 0x0233F60Cu, 0x0233F6A8u, 0x0233F8E4u, 0x0233F938u, 0x0233FC1Cu, 0x0233FAC8u, 0x0233F828u})
            Plant32(pool, kWorkVar);
        Plant32(kWorkVar, kWork);
        Fill(kWork, kAddrWorkBytes, 0);
        Plant32(kWork + kAddrCursor, kCursor), Plant32(kCursor, 0x00FF00FF);
        Plant32(kWork + kAddrCanvas, kDisplay + kStateBgPanels);
        // Character x 20 + 10 i at y 0x140 (halfword +16 of the placement record, its high byte set so
        // that it is read whole); cursor x 22 + 10 i.
        Plant32(0x0233F8EC, kTables), Plant32(0x0233F8E8, kTables + 0x20), Put16(kTables + 0x30, 0x140);
        Plant32(0x0233F93C, kTables + 0x40);
        for (u32 i = 0; i < 12; i++) Put8(kTables + i, 20 + 10 * i), Put8(kTables + 0x40 + i, 22 + 10 * i);
        // The confirm's hide mask also clears bit 31 (kept by the placement after it), so the whole
        // word's store shows.
        Plant32(0x0233F940, 0xFE00FF00), Plant32(0x0233F614, 0x7FFFFDFF);
        Plant32(0x0233FC18, kReference), PlantString(kReference, "255");
        Ov2Fake(Ov2PadEnteredCode_routine.address, [this](u32*) { return key; });
        Ov2Fake(Ov2PadSetDeleteEnabled_routine.address, [this](u32* r) { flags.push_back({102, r[0]}); });
        Ov2Fake(Ov2PadSetDigitsEnabled_routine.address, [this](u32* r) { flags.push_back({103, r[0]}); });
        Ov2Fake(Ov2PadSetKey11Enabled_routine.address, [this](u32* r) { flags.push_back({104, r[0]}); });
        Ov2Fake(Ov2PadExists_routine.address, [this](u32*) { return keypad; });
        Ov2Double(Ov2PadCreate_routine.address);
        Ov2Double(Ov2PadClose_routine.address);
        UseNamedLoads();
        Ov2Fake(Ov2CanvasTextInRect_routine.address, [this](u32* r) {
            if (PanelText(r) || NoticeText(r)) return;
            EXPECT_EQ(r[0], kDisplay + kStateBgPanels);
            EXPECT_EQ(r[3], 11u);
            EXPECT_EQ(fen::StackArg(0), 16u);
            EXPECT_EQ(fen::StackArg(1), 2u) << "colour";
            EXPECT_EQ(fen::StackArg(2), 0x480u) << "alignment flags";
            // The one-character string in the drawer's frame, above the four stack arguments.
            EXPECT_EQ(fen::StackArg(3), r[13] + 16);
            texts.push_back({r[1], r[2], Text16(fen::StackArg(3))});
        });
        // SvcAuxAddressClassValid (address): 1 for a first byte of 1 to 223 other than 127.
        Fake(SvcAuxAddressClassValid_routine.address, [this](u32* r) {
            // The parsed address is a local of the validation: in its caller's frame, above the callee's SP.
            EXPECT_GE(r[0], r[13]);
            EXPECT_LT(r[0], kStackTop);
            classArgs.push_back(
                {RecompRead8(r[0]), RecompRead8(r[0] + 1), RecompRead8(r[0] + 2), RecompRead8(r[0] + 3)});
            const u32 b = RecompRead8(r[0]);
            return b >= 1 && b <= 223 && b != 127 ? 1u : 0u;
        });
        // StrToInt (text): the decimal value, leading blanks skipped (a double: its converter reads through
        // the C library's character tables and stream reader).
        Fake(StrToInt_routine.address, [this](u32* r) {
            EXPECT_GE(r[0], r[13]) << "the field's copy is a local";
            EXPECT_LT(r[0], kStackTop);
            std::string text;
            for (u32 i = 0; i < 4; i++) text.push_back(static_cast<char>(RecompRead8(r[0] + i)));
            strToIntTexts.push_back(text);
            u32 a = r[0], v = 0;
            while (RecompRead8(a) == ' ') a++;
            for (u32 c = RecompRead8(a); c >= '0' && c <= '9'; c = RecompRead8(++a)) v = 10 * v + (c - '0');
            return v;
        });
        PlantNext(0x0233F610);
    }
    // Twelve characters, '.' standing for a 0 byte.
    void SetDigits(const std::string& s, u32 field) {
        for (u32 i = 0; i < 12; i++) Put8(kWork + kAddrDigits + i, s[i] == '.' ? 0 : s[i]);
        Put8(kWork + kAddrField, field);
    }
    std::string Digits() {
        std::string s;
        for (u32 i = 0; i < 12; i++) {
            const u8 c = Peek8(kWork + kAddrDigits + i);
            s.push_back(c == 0 ? '.' : static_cast<char>(c));
        }
        return s;
    }
    u32 Current() { return Peek8(kWork + kAddrField); }
    // The twelve digit bytes of the work record at w as `s` gives them ('.' a 0 byte).
    static ChangedBytes DigitBytes(u32 w, const std::string& s) {
        ChangedBytes row{w + kAddrDigits, {}};
        for (u32 i = 0; i < 12; i++) row.bytes.push_back(s[i] == '.' ? 0 : static_cast<u8>(s[i]));
        return row;
    }
    static ChangedBytes Next(u32 step) { return At32(kStepControl + kStepCurrent, step); }
    struct Put {
        u32 x, y;
        std::u16string text;
        bool operator==(const Put&) const = default;
    };
    u32 key = 0, keypad = 0;
    std::vector<std::vector<u32>> classArgs; // the four bytes each class check was given
    std::vector<std::string> strToIntTexts;  // the four bytes of each conversion's text
    std::vector<std::pair<u32, u32>> flags;
    std::vector<Put> texts;
};

TEST_F(Ov2AddressEntryTest, DigitsEnterAtTheFieldsEndAndAFullFieldMovesOn) {
    using Flags = std::vector<std::pair<u32, u32>>;
    struct Case {
        std::string before;
        u32 field;
        std::string keys;
        std::string after;
        u32 fieldAfter;
        Flags lastFlags;
    };
    const Case cases[] = {
        {"............", 0, "1", "..1.........", 0, {{102, 1}, {104, 1}}},
        {"............", 0, "19", ".19.........", 0, {{102, 1}, {104, 1}}},
        {"............", 0, "192", "192.........", 1, {{102, 1}, {104, 1}}},
        {"............", 0, "26", ".26.........", 1, {{102, 1}, {104, 1}}},  // 26: a third digit would pass 255
        {"............", 0, "25", ".25.........", 0, {{102, 1}, {104, 1}}},  // 25 takes one more
        {"............", 0, "257", "257.........", 1, {{102, 1}, {104, 1}}}, // filled unchecked
        {"192168..1...", 2, "0", "192168.10...", 2, {{102, 1}, {104, 1}}},
        // A third digit beside a field that holds one: only the field's own bytes take it.
        {"192.16105...", 1, "8", "192168105...", 2, {{102, 1}, {104, 1}}},
        {"192168.10...", 2, "5", "192168105...", 3, {{102, 1}, {104, 0}}},
        {"192168105...", 3, "3", "192168105..3", 3, {{102, 1}, {104, 0}}},
        {"192168105..3", 3, "0", "192168105.30", 3, {{102, 1}, {104, 0}, {103, 0}}}, // 30: field 3 is full
        {"192168105.30", 3, "1", "192168105.30", 3, {}},                             // no room: nothing
        {"192168105255", 3, "9", "192168105255", 3, {}},
    };
    Put8(kWork + kAddrOutcome, 0x5A); // the byte after the field number is not part of it
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " field " << c.field << " keys " << c.keys);
        SetDigits(c.before, c.field);
        for (char k : c.keys) {
            flags.clear(), texts.clear(), ForgetCalls();
            key = static_cast<u8>(k);
            Call(Ov2AddressEntryInput_routine, {});
            EXPECT_EQ(texts.size(), 12u) << "redrawn";
        }
        EXPECT_EQ(Digits(), c.after);
        EXPECT_EQ(Current(), c.fieldAfter);
        EXPECT_EQ(flags, c.lastFlags);
        EXPECT_EQ(Cues(), c.lastFlags.empty() ? std::vector<u32>{} : std::vector<u32>{1});
        const u32 x = 22 + 10 * (3 * std::min(c.fieldAfter, 3u) + 2);
        EXPECT_EQ(Peek32(kCursor), 0x00000000u | x << 16 | 40) << "the cursor under the current field";
        Plant32(kCursor, 0x00FF00FF);
    }
}

TEST_F(Ov2AddressEntryTest, ADigitChangesTheFieldTheCurrentFieldAndTheCursorOnly) {
    SetDigits("192168.10...", 2);
    Put8(kWork + kAddrOutcome, 0x5A);
    Put8(kDisplay + kStateTransferFlags, 0); // no canvas refresh asked yet
    key = '5';
    auto watch = WatchMemory();
    Call(Ov2AddressEntryInput_routine, {});
    // The third field shifts left to take the digit; field 3 is current; the cursor goes under it and
    // the redrawn canvas asks for its refresh.
    watch.ExpectChanges({At8(kWork + kAddrDigits + 6, '1'), At8(kWork + kAddrDigits + 7, '0'),
                         At8(kWork + kAddrDigits + 8, '5'), At8(kWork + kAddrField, 3),
                         At32(kCursor, (0x00FF00FF & 0xFE00FF00) | (22 + 10 * 11) << 16 | 40),
                         At8(kDisplay + kStateTransferFlags, 1)});
}

TEST_F(Ov2AddressEntryTest, EraseNextFieldAndCancel) {
    using Flags = std::vector<std::pair<u32, u32>>;
    struct Case {
        std::string before;
        u32 field, key;
        std::string after;
        u32 fieldAfter;
        Flags flags;
        std::vector<u32> cues;
    };
    const Case cases[] = {
        {"192123......", 1, 16, "192.........", 1, {{103, 1}, {104, 0}}, {3}},           // clears the field
        {"192.12......", 2, 16, "192.........", 1, {{103, 1}, {104, 0}}, {3}},           // empty: back one, cleared
        {"..5.........", 1, 16, "............", 0, {{102, 0}, {103, 1}, {104, 0}}, {3}}, // field 0 left empty
        {"............", 0, 16, "............", 0, {}, {}},                              // nothing to erase
        {"..5.........", 0, 16, "............", 0, {{102, 0}, {103, 1}, {104, 0}}, {3}},
        {"..5.........", 0, 18, "..5.........", 1, {{104, 0}}, {1}},
        {"............", 0, 18, "............", 0, {}, {}},          // an empty field does not move on
        {"192168..5...", 2, 18, "192168..5...", 3, {{104, 0}}, {1}}, // the third moves on to the last
        {"192168001..1", 3, 18, "192168001..1", 3, {}, {}},          // which does not
        {"..5.........", 0, 0, "..5.........", 0, {}, {}},
        // A field's last digit alone says whether it is empty, whatever the next field's first byte holds.
        {"...1........", 0, 16, "...1........", 0, {}, {}},
        {"...1........", 0, 18, "...1........", 0, {}, {}},
        {"..51........", 1, 16, "...1........", 0, {{102, 0}, {103, 1}, {104, 0}}, {3}},
    };
    Put8(kWork + kAddrOutcome, 0x5A);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " field " << c.field << " key " << c.key);
        flags.clear(), texts.clear(), ForgetCalls();
        SetDigits(c.before, c.field);
        key = c.key;
        Call(Ov2AddressEntryInput_routine, {});
        EXPECT_EQ(Digits(), c.after);
        EXPECT_EQ(Current(), c.fieldAfter);
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(Cues(), c.cues);
        EXPECT_EQ(texts.size(), c.key == 0 ? 0u : 12u) << "no key, no redraw";
    }
    Plant32(kStepControl + kStepCurrent, 0);
    Put8(kWork + kAddrOutcome, 5);
    flags.clear(), texts.clear(), ForgetCalls();
    SetDigits("192123......", 1);
    key = 17;
    Call(Ov2AddressEntryInput_routine, {});
    EXPECT_EQ(Peek8(kWork + kAddrOutcome), kEntryCancelled);
    EXPECT_EQ(Cues(), (std::vector<u32>{7}));
    EXPECT_EQ(NextStep(), 0x8233F610u);
    // Cancelling leaves the screen as it is: no redraw, no pad flags, the digits kept.
    EXPECT_EQ(texts.size(), 0u);
    EXPECT_EQ(flags, Flags{});
    EXPECT_EQ(Digits(), "192123......");
    EXPECT_EQ(Current(), 1u);
}

TEST_F(Ov2AddressEntryTest, ConfirmChecksNormalisesAndHidesTheCursor) {
    struct Case {
        std::string before;
        u32 kind;
        std::string after;
        u32 outcome;
        std::vector<u32> cues;
        std::vector<std::vector<u32>> classArgs; // the parsed address handed to the class check, if asked
    };
    using A = std::vector<std::vector<u32>>;
    const Case cases[] = {
        {"192168..1.10", 0, "192168  1 10", kEntryAccepted, {6}, A{{192, 168, 1, 10}}},
        {"..0007100...", 0, "  0  7100  0", kEntryRefused, {9}, A{{0, 7, 100, 0}}}, // first byte 0
        {"127..0..0..1", 2, "127  0  0  1", kEntryRefused, {9}, A{{127, 0, 0, 1}}}, // loopback
        {"223..0..0..1", 4, "223  0  0  1", kEntryAccepted, {6}, A{{223, 0, 0, 1}}},
        {"224..0..0..1", 0, "224  0  0  1", kEntryRefused, {9}, A{{224, 0, 0, 1}}},
        {"256..0..0..1", 0, "256..0..0..1", kEntryRefused, {9}, A{}},                   // above the reference digits
        {"19.1681001..", 0, "19.1681001..", kEntryAccepted, {6}, A{{19, 168, 100, 1}}}, // no leading zeros
        {"255255255..0", 1, "255255255  0", kEntryAccepted, {6}, A{}},
        {"............", 1, "  0  0  0  0", kEntryAccepted, {6}, A{}},
        {"255..0255..0", 1, "255  0255  0", kEntryRefused, {9}, A{}},
        {"255255254..0", 1, "255255254  0", kEntryAccepted, {6}, A{}},
        {"255255253..0", 1, "255255253  0", kEntryRefused, {9}, A{}},
        {"255255255..0", 0x10001, "255255255  0", kEntryRefused, {9}, A{{255, 255, 255, 0}}}, // kind 1 whole word
                                                                                              // only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " kind " << c.kind);
        ForgetCalls(), texts.clear(), classArgs.clear();
        SetDigits(c.before, 1);
        SetPairB(c.kind, 9);
        Plant32(kCursor, 0x80FF00FF);
        Plant32(kStepControl + kStepCurrent, 0);
        key = 19;
        Call(Ov2AddressEntryInput_routine, {});
        EXPECT_EQ(Peek8(kWork + kAddrOutcome), c.outcome);
        EXPECT_EQ(Cues(), c.cues);
        if (c.outcome == kEntryAccepted) {
            EXPECT_EQ(Digits(), c.after.substr(0, 12));
        }
        EXPECT_EQ(Current(), 3u);
        EXPECT_EQ(Peek32(kCursor), 0x00000200u | (22 + 10 * 11) << 16 | 40) << "hidden, under field 3";
        EXPECT_EQ(NextStep(), 0x8233F610u);
        EXPECT_EQ(texts.size(), 12u) << "drawn once, by the normalise";
        EXPECT_EQ(classArgs, c.classArgs);
    }
}

TEST_F(Ov2AddressEntryTest, NormaliseBlanksLeadingZerosAndCheckCountsDigitByDigit) {
    struct Case {
        std::string before, after;
    };
    for (const Case& c : {Case{"...007100 0 ", "  0  7100  0"}, Case{"0 0 000.0.00", "  0  0  0  0"},
                          Case{"1.0.10099...", "1.0 10 99  0"}}) {
        SCOPED_TRACE(c.before);
        SetDigits(c.before, 0);
        Put8(kDisplay + kStateTransferFlags, 0); // no canvas refresh asked yet
        texts.clear();
        MemoryWatch watch = WatchMemory();
        Call(Ov2AddressEntryNormalize_routine, {});
        // Every field's bytes (a blank stored over a blank among them), the redrawn canvas's refresh.
        watch.ExpectChanges({DigitBytes(kWork, c.after), At8(kDisplay + kStateTransferFlags, 1)});
        ASSERT_EQ(texts.size(), 12u);
        EXPECT_EQ(texts[0], (Put{20, 0x140, c.after[0] == '.' ? u"" : std::u16string(1, c.after[0])}));
    }
    // Field by field against "255": the first larger digit fails, the first smaller one passes.
    struct Check {
        std::string digits;
        u32 ok;
    };
    for (const Check& c : {Check{"100255255  1", 1}, Check{"100256  1  1", 0}, Check{"100199  1  1", 1},
                           Check{"100  1260  1", 0}, Check{"100  1 99  9", 1}, Check{"100..9..9..9", 1}}) {
        SCOPED_TRACE(c.digits);
        SetDigits(c.digits, 0);
        SetPairB(0, 0);
        EXPECT_EQ(CallChanging(Ov2AddressEntryValidate_routine, {}, {}), c.ok) << "its scratch on the stack only";
    }
    // Digits and reference compare as unsigned bytes.
    PlantString(kReference, "\x85\x85\x85");
    SetDigits("100\x90\x85\x85  1  1", 0);
    SetPairB(0, 0);
    EXPECT_EQ(CallChanging(Ov2AddressEntryValidate_routine, {}, {}), 0u) << "0x90 is above 0x85";
    // Against the digits "255" too: a byte past 0x7F is above '2', though the rest would pass as a
    // subnet mask of zeros.
    PlantString(kReference, "255");
    SetDigits("\x90...........", 0);
    SetPairB(1, 0);
    EXPECT_EQ(CallChanging(Ov2AddressEntryValidate_routine, {}, {}), 0u) << "0x90 is above '2'";
    SetDigits("0...........", 0);
    EXPECT_EQ(CallChanging(Ov2AddressEntryValidate_routine, {}, {}), 1u) << "the same fields below the reference";

    // The draw hands each digit byte on as it is, one past 0x7F too (no sign, no substitution).
    SetDigits("1\xB5.........9", 0);
    Put8(kDisplay + kStateTransferFlags, 0);
    texts.clear();
    CallChanging(Ov2AddressEntryDraw_routine, {}, {At8(kDisplay + kStateTransferFlags, 1)});
    ASSERT_EQ(texts.size(), 12u);
    EXPECT_EQ(texts[0], (Put{20, 0x140, u"1"}));
    EXPECT_EQ(texts[1], (Put{30, 0x140, u"\u00B5"}));
    EXPECT_EQ(texts[2], (Put{40, 0x140, u""}));
    EXPECT_EQ(texts[11], (Put{130, 0x140, u"9"}));
}

TEST_F(Ov2AddressEntryTest, FieldIsFullWithThreeDigitsOrAValueOfTheLimit) {
    struct Case {
        std::string field;
        u32 limit, full;
        std::vector<std::string> converted; // the local text StrToInt is given ("" when three digits decide)
    };
    using T = std::vector<std::string>;
    const std::string z(1, '\0');
    const Case cases[] = {
        {"...", 26, 0, T{"  " + z + z}},
        {"..2", 26, 0, T{"  2" + z}},
        {"..3", 26, 0, T{"  3" + z}},
        {".25", 26, 0, T{" 25" + z}},
        {".26", 26, 1, T{" 26" + z}},
        {" 99", 26, 1, T{" 99" + z}},
        {"  7", 7, 1, T{"  7" + z}},
        {"  7", 8, 0, T{"  7" + z}},
        {"..2", 0xFFFFFFFF, 1, T{"  2" + z}}, // the limit compares signed: 2 >= -1
        {"..2", 0x80000000, 1, T{"  2" + z}},
        {"100", 26, 1, T{}},
        {"0..", 26, 1, T{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field << " " << c.limit);
        SetDigits("......" + c.field + "...", 2);
        strToIntTexts.clear();
        // The field is read through a copy on the stack: nothing else changes.
        EXPECT_EQ(CallChanging(Ov2AddressFieldFull_routine, {c.limit}, {}), c.full);
        EXPECT_EQ(strToIntTexts, c.converted);
    }
}

TEST_F(Ov2AddressEntryTest, LoadFillsTheKindsValueAndStartsAtTheRightField) {
    constexpr u32 kFills = 0x02115500, kHeaders = 0x02115540, kEmpty = 0x02115560, kRegs = 0x02116000;
    Plant32(0x0233F128, kFills), Plant32(0x0233F12C, kHeaders), Plant32(0x0233F134, kEmpty);
    PlantString(kEmpty, "  0");
    for (u32 k = 0; k < 5; k++) {
        Plant32(kFills + 4 * k, 0x02365000 + 0x100 * k);
        Put8(kHeaders + 8 + k, 80 + k);
    }
    Plant32(0x0233F1F0, kRegs + 0x1000), Plant32(0x0233F1F4, kRegs + 0x1100);
    // The priority registers P, P + 2, P - 0x1000, Q, Q + 2 and a neighbour beside each, bits of their own.
    const u32 regs[] = {kRegs + 0x1000, kRegs + 0x1002, kRegs, kRegs + 0x1100, kRegs + 0x1102};
    const u32 others[] = {kRegs + 0xFFE, kRegs + 0x1004, kRegs + 2, kRegs + 0x10FE, kRegs + 0x1104};
    Ov2Double(Ov2SideIconsCreate_routine.address);
    // The heap aligns every block to 4 whatever is asked: the request shows the alignment.
    OverlayThrough(2, Ov2AllocZero_routine.address, &Ov2AllocZero);
    Plant32(kStepControl + kStepPairA, 1); // the side icon row is built
    for (u32 k = 0; k < 4; k++) PlantNamedLoad(0x0233F1D0 + 8 * k, 0x0233F1D4 + 8 * k, k + 1);
    const u32 next = PlantNext(0x0233F138);
    UseMapRows();
    std::string value;
    for (u32 k = 0; k < 5; k++)
        Ov2Fake(0x02365000 + 0x100 * k, [&value](u32* r) {
            for (u32 i = 0; i < 12; i++) RecompWrite8(r[0] + i, value[i]);
        });
    struct Case {
        u32 kind;
        std::string value, digits;
        u32 field;
    };
    const Case cases[] = {{0, "  0  0  0  0", "............", 0},
                          {1, "255255255  0", "255255255  0", 3},
                          {4, "  1  0  0  0", "  1  0  0  0", 3}}; // only a first field of "  0" empties all
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ForgetCalls(), texts.clear(), notices.clear();
        Put8(kNoticeFlag, 0);
        value = c.value;
        Plant32(kWorkVar, 0);
        SetPairB(c.kind, 0);
        for (u32 i = 0; i < 5; i++) Put16(regs[i], 0x4441 + i), Put16(others[i], 0x2221 + i);
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepAddressEntryLoad_routine, {});
        const u32 w = Peek32(kWorkVar);
        ASSERT_NE(w, 0u);
        // The work record zeroed but for its fields, its word, the registers' priorities and the next
        // step; the loads, the notice, the canvas and the sprite are their own tests'.
        std::vector<ChangedBytes> rows{ZerosAt(w, kAddrWorkBytes),
                                       At32(w + kAddrCanvas, kDisplay + kStateBgPanels),
                                       At32(w + kAddrCursor, Peek32(w + kAddrCursor)),
                                       DigitBytes(w, c.field == 0 ? c.digits : c.value),
                                       At8(w + kAddrField, c.field),
                                       At32(kWorkVar, w),
                                       Next(next)};
        for (u32 i = 0; i < 5; i++)
            rows.push_back(At16(regs[i], i == 2 ? ((0x4441u + i) & ~3u) | 2 : (0x4441u + i) | 3));
        watch.ExpectChangesWithin({{w, w + kAddrWorkBytes},
                                   {kWorkVar, kWorkVar + 4},
                                   {kStepControl, kStepControl + 32},
                                   {kRegs, kRegs + 4},
                                   {kRegs + 0xFFE, kRegs + 0x1006},
                                   {kRegs + 0x10FE, kRegs + 0x1106}},
                                  rows);
        {
            // Each register read, changed and written back as a halfword, in P, P + 2, P - 0x1000, Q, Q + 2 order.
            std::vector<std::vector<u32>> regStores, expected;
            for (const auto& st : watch.Stores())
                if (st.address >= kRegs && st.address < kRegs + 0x1200)
                    regStores.push_back({st.address, st.width, st.value});
            for (u32 i = 0; i < 5; i++)
                expected.push_back({regs[i], 2, i == 2 ? ((0x4441u + i) & ~3u) | 2 : (0x4441u + i) | 3});
            EXPECT_EQ(regStores, expected);
        }
        // The current field is a byte: a wider store leaves the zeroed outcome beside it as it was.
        std::vector<std::vector<u32>> fieldStores;
        for (const auto& st : watch.Stores())
            if (st.address == w + kAddrField && st.width != 4)
                fieldStores.push_back({st.width, st.value}); // past the zeroing
        EXPECT_EQ(fieldStores, (std::vector<std::vector<u32>>{{1, c.field}}));
        Plant32(kWorkVar, w);
        ExpectAllocation(w, kAddrWorkBytes, 4);
        // The work record's request first, (size, alignment); the loads' own follow.
        const std::vector<fentest::Call> allocs = CallsTo(Ov2AllocZero_routine.address);
        ASSERT_FALSE(allocs.empty());
        EXPECT_EQ((std::vector<u32>{allocs[0].r0, allocs[0].r1}), (std::vector<u32>{kAddrWorkBytes, 4}));
        ExpectCallsTo(Ov2SideIconsCreate_routine, {{2}});
        ExpectCallsTo(Ov2BgCanvasOpen_routine, {{1, 0}, {0, 0}}); // (screen, font): the notice's, then the entry's
        EXPECT_EQ(Peek32(w + kAddrCanvas), kDisplay + kStateBgPanels);
        EXPECT_EQ(Args(0x02365000 + 0x100 * c.kind, 1), (std::vector<std::vector<u32>>{{w + kAddrDigits}}));
        EXPECT_EQ(MapRows(), c.kind + 11) << "the kind's map rows";
        ResetMapRows();
        EXPECT_EQ(notices, (std::vector<Shown>{{80 + c.kind, 0xFFFFFFFF, 0}})) << "the field's title";
        EXPECT_EQ(namedLoads, (std::vector<u32>{1, 2, 3, 4, 0})) << "the screen's four, then the notice's graphics";
        namedLoads.clear();
        EXPECT_EQ(Peek16(Peek32(w + kAddrCursor) + kSprAttr2), 0xC00u | (0x100 + 63));
        {
            // The sprite's set-up writes attributes 2 and 3 as one word; the priority then goes in
            // attribute 2 alone, a halfword: the sprite's next field is not its.
            std::vector<std::vector<u32>> attrStores;
            for (const auto& st : watch.Stores())
                if (st.address == Peek32(w + kAddrCursor) + kSprAttr2) attrStores.push_back({st.width, st.value});
            EXPECT_EQ(attrStores, (std::vector<std::vector<u32>>{{4, 0x100 + 63}, {2, 0xC00u | (0x100 + 63)}}));
        }
        EXPECT_EQ(Peek32(Peek32(w + kAddrCursor)) & 0x01FF00FF, (22u + 10 * (3 * c.field + 2)) << 16 | 40)
            << "the cursor under the current field";
        EXPECT_EQ(texts.size(), 12u);
    }
}

TEST_F(Ov2AddressEntryTest, FadeInStartsBothEnginesAndShowsTheirTargets) {
    const u32 next = PlantNext(0x0233F248);
    // The fades, the blend and display registers as the fades left them, the next step; nothing else.
    MemoryWatch watch = WatchMemory();
    Call(Ov2Step_0233F1F8_routine, {});
    watch.ExpectChanges(FadeStepAsLeft(watch) + std::vector{At32(kStepControl + kStepCurrent, next)});
    // {kind, frames, busy, targets}: the sub engine's BG0, the main engine's BG0, BG2 and OBJ.
    EXPECT_EQ(FadeOf(1), (std::vector<u32>{2, 8, 1, 0x01}));
    EXPECT_EQ(FadeOf(0), (std::vector<u32>{2, 8, 1, 0x15}));
    EXPECT_EQ(Planes(1), 0x01u);
    EXPECT_EQ(Planes(0), 0x15u);
    EXPECT_EQ(NextStep(), next);
}

TEST_F(Ov2AddressEntryTest, MainStepTakesTheFramesKeyAndTheDelayLeavesTheScreenStateAlone) {
    SetDigits("192123......", 1);
    Put8(kWork + kAddrOutcome, 5);
    Plant32(kStepControl + kStepCurrent, 0);
    key = 0;
    {
        MemoryWatch idle = WatchMemory();
        Call(Ov2StepAddressEntryMain_routine, {});
        idle.ExpectUnchanged(); // no key: the step stays
    }
    // A cancel through the step: the outcome and the successor, the digits as they were.
    key = 17;
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepAddressEntryMain_routine, {});
        watch.ExpectChanges({At8(kWork + kAddrOutcome, kEntryCancelled), Next(0x8233F610)});
    }
    EXPECT_EQ(Cues(), (std::vector<u32>{7}));

    // The delay: 8 frames on engine 1's record, the screen state's bytes not touched.
    const u32 next = PlantNext(0x0233F6C8);
    Put8(kBar + kBarLocked, 0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2Step_0233F6B0_routine, {});
    watch.ExpectChanges(FadeStepAsLeft(watch) + std::vector{Next(next)});
    EXPECT_EQ(Peek16(kFadeBlock + kFadeFrames), 8u);
    EXPECT_NE(Peek8(kFadeBlock + kFadeRunning), 0u);
    EXPECT_EQ(Peek8(kFadeBlock + kFadeRecordBytes + kFadeRunning), 0u) << "engine 0's record idle";
}

TEST_F(Ov2AddressEntryTest, KeypadStepsSetTheKeysOfTheCurrentField) {
    const u32 built = PlantNext(0x0233F2D4), ready = PlantNext(0x0233F2F4), released = PlantNext(0x0233F6F8);
    using Flags = std::vector<std::pair<u32, u32>>;
    struct Case {
        std::string digits;
        u32 field;
        Flags flags;
    };
    for (const Case& c :
         {Case{"............", 0, {{102, 0}, {104, 0}}}, Case{"192168001255", 3, {{103, 0}, {104, 0}}},
          Case{"192168001..2", 3, {{104, 0}}}, Case{"192168001.26", 3, {{103, 0}, {104, 0}}}}) {
        SCOPED_TRACE(c.digits);
        flags.clear(), ForgetCalls();
        SetDigits(c.digits, c.field);
        Put8(kWork + kAddrOutcome, 0x5A); // beside the field number, not part of it
        FadeBusy(0, 1);
        Plant32(kStepControl + kStepCurrent, 0);
        CallChanging(Ov2Step_0233F24C_routine, {}, {}); // the main engine still fading
        EXPECT_EQ(Count(Ov2PadCreate_routine.address), 0u);
        FadeBusy(0, 0);
        CallChanging(Ov2Step_0233F24C_routine, {}, {Next(built)});
        EXPECT_EQ(Count(Ov2PadCreate_routine.address), 1u);
        EXPECT_EQ(Cues(), (std::vector<u32>{20}));
        EXPECT_EQ(flags, c.flags);
    }
    Plant32(kStepControl + kStepCurrent, 0);
    for (u32 k : {31u, 0x11Fu}) {
        key = k; // not ready, by the low byte alone
        CallChanging(Ov2Step_0233F2D8_routine, {}, {});
    }
    key = 0;
    CallChanging(Ov2Step_0233F2D8_routine, {}, {Next(ready)});
    ForgetCalls();
    FadeBusy(1, 1);
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2Step_0233F6CC_routine, {}, {});
    EXPECT_EQ(Count(Ov2PadClose_routine.address), 0u);
    FadeBusy(1, 0);
    CallChanging(Ov2Step_0233F6CC_routine, {}, {Next(released)});
    EXPECT_EQ(Count(Ov2PadClose_routine.address), 1u);
    EXPECT_EQ(Cues(), (std::vector<u32>{21}));
}

TEST_F(Ov2AddressEntryTest, OutcomePanelsAndTheFormRowHandedBack) {
    const u32 cancelled = PlantNext(0x0233F77C), refused = PlantNext(0x0233F780), ask = PlantNext(0x0233F784);
    struct Outcome {
        u32 outcome, next;
        std::vector<Panel> panels;
    };
    for (const Outcome& o : {Outcome{0, cancelled, {}}, Outcome{2, refused, {{6, 3, 1, 0xFFFFFFFF, 0}}},
                             Outcome{1, ask, {{71, 2, 1, 0xFFFFFFFF, 0}}}}) {
        SCOPED_TRACE(o.outcome);
        panels.clear();
        Put8(kWork + kAddrOutcome, o.outcome);
        keypad = 1;
        Plant32(kStepControl + kStepCurrent, 0);
        CallChanging(Ov2Step_0233F6FC_routine, {}, {}); // the keypad is still there
        keypad = 0;
        MemoryWatch watch = WatchMemory();
        Call(Ov2Step_0233F6FC_routine, {});
        // The panel's own record is its open's tests'.
        watch.ExpectChangesWithin({{kStepControl, kStepControl + 32}, {kWork, kWork + kAddrWorkBytes}},
                                  {Next(o.next)});
        EXPECT_EQ(panels, o.panels);
    }

    const u32 closed = PlantNext(0x0233F824);
    PlantNamedLoad(0x0233F81C, 0x0233F820, 5);
    const u32 rows[] = {3, 4, 5, 7, 8};
    SetPlanes(1, 0x1F), SetPlanes(0, 0x1F);
    for (u32 kind = 0; kind < 5; kind++) {
        SCOPED_TRACE(kind);
        ForgetCalls(), released.clear();
        const u32 w = Call(Ov2AllocZero_routine, {kAddrWorkBytes, 4}).r0;
        Plant32(kWorkVar, w);
        Plant32(w + kAddrCursor, kSingles + 0x200);
        Put8(w + kAddrOutcome, kind % 3);
        SetPairB(kind, 77);
        FadeBusy(1, 1);
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepAddressEntryClose_routine, {});
        // The pairs, the next step, the record's word cleared and the planes hidden; the record's
        // free, the cursor's release and the load are their own tests'.
        watch.ExpectChangesWithin({{kStepControl, kStepControl + 32},
                                   {kWorkVar, kWorkVar + 4},
                                   {kSubDisplayControl, kSubDisplayControl + 4},
                                   {0x04000000, 0x04000004}},
                                  {Next(closed), At32(kStepControl + kStepPairA, 2),
                                   At32(kStepControl + kStepPairA + 4, 1), At32(kStepControl + kStepPairB, 0),
                                   At32(kStepControl + kStepPairB + 4, rows[kind]), At32(kWorkVar, 0),
                                   At32(kSubDisplayControl, 0x1E << 8), At32(0x04000000, 0x0A << 8)});
        EXPECT_EQ(released, (std::vector<u32>{kSingles + 0x200}));
        EXPECT_EQ(namedLoads, std::vector<u32>{5});
        namedLoads.clear();
        SetPlanes(1, 0x1F), SetPlanes(0, 0x1F);
    }
}

TEST_F(Ov2AddressEntryTest, AnswerStoreAndCursorSteps) {
    const u32 answered = PlantNext(0x0233F99C), no = PlantNext(0x0233FA4C), stored = PlantNext(0x0233FA50),
              slotted = PlantNext(0x0233FC48), shown = PlantNext(0x0233FC8C);
    for (u32 answer : {0xFFFFFFFEu, 0u, 1u}) {
        SCOPED_TRACE(answer);
        ForgetCalls();
        PanelAnswer(answer);
        Plant32(kStepControl + kStepCurrent, 0);
        Put8(kWork + kAddrOutcome, 0x5A);
        MemoryWatch watch = WatchMemory();
        Call(Ov2Step_0233F944_routine, {});
        // The answer kept as the outcome, even while the panel has none (-2).
        std::vector<ChangedBytes> rows{At8(kWork + kAddrOutcome, answer & 0xFF)};
        if (answer <= 1) rows.push_back(Next(answered));
        watch.ExpectChangesWithin({{kStepControl, kStepControl + 32}, {kWork, kWork + kAddrWorkBytes}}, rows);
        EXPECT_EQ(Cues(), answer == 0   ? std::vector<u32>{7}
                          : answer == 1 ? std::vector<u32>{14}
                                        : std::vector<u32>{});
    }
    constexpr u32 kStores = 0x02115600;
    Plant32(0x0233FA40, kStores), // The show masks clear bit 31 as well: the whole word is stored.
        Plant32(0x0233FA48, 0x7FFFFDFF), Plant32(0x0233FC88, 0x7FFFFDFF);
    for (u32 k = 0; k < 5; k++) Plant32(kStores + 4 * k, 0x02366000 + 0x100 * k), Ov2Double(0x02366000 + 0x100 * k);
    for (u32 kind : {0u, 3u, 4u}) {
        SCOPED_TRACE(kind);
        ForgetCalls();
        Put8(kWork + kAddrOutcome, 1);
        SetPairB(kind, 0);
        PanelPresent(1);
        Plant32(kStepControl + kStepCurrent, 0);
        CallChanging(Ov2StepAddressEntryStore_routine, {}, {}); // the panel still there
        EXPECT_EQ(fentest::callLog.calls.size(), 0u);
        PanelPresent(0);
        CallChanging(Ov2StepAddressEntryStore_routine, {}, {Next(stored)});
        // The kind's own store routine alone, given the digits.
        ExpectCallList({{0x02366000 + 0x100 * kind, {kWork + kAddrDigits}}});
    }
    Put8(kWork + kAddrOutcome, 0);
    Plant32(kCursor, 0x80FF02FF);
    {
        // The cursor shown again by a word store, though only its low half changes.
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepAddressEntryStore_routine, {});
        watch.ExpectStores({{kCursor, 4, 0x00FF00FF}, {kStepControl + kStepCurrent, 4, no}});
    }

    PanelPresent(1);
    PanelAnswer(0);
    Plant32(kStepControl + kStepCurrent, 0);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2Step_0233FC20_routine, {});
        // The panel switched to its closing routine (the switch's tests see its queues).
        watch.ExpectChangesWithin(
            {{kStepControl, kStepControl + 32}, {kWork, kWork + kAddrWorkBytes}, {kCursor, kCursor + 8}},
            {Next(slotted)});
        EXPECT_EQ(PanelClosing(), 1u);
    }
    Plant32(kCursor, 0x80FF02FF);
    PanelPresent(1);
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2Step_0233FC4C_routine, {}, {}); // the panel still there
    PanelPresent(0);
    MemoryWatch watch = WatchMemory();
    Call(Ov2Step_0233FC4C_routine, {});
    watch.ExpectStores({{kCursor, 4, 0x00FF00FF}, {kStepControl + kStepCurrent, 4, shown}});
}

} // namespace
} // namespace addr_entry_test
