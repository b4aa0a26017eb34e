// Card screens, title messages and the countdown pair, with the canvas, the
// graphics pool and the object routines as recording fakes.
#include <cstring>
#include <map>
#include <set>

#include "game/declarations/ov10.h"
#include "game/main/text/tests/text_fakes.h"

namespace text2test {
namespace {

constexpr u32 kCardState = 0x02130000, kWork = 0x02300000, kScene = 0x02320000, kEntries = 0x02128000;
constexpr u32 kCanvas = 0x02129000, kCanvasCell = 0x02129100, kGfx = 0x02129200, kGfxCell = 0x02129300;
constexpr u32 kEntrySize = 68, kColours = 0x02129600;
constexpr u32 kPaletteBase = 0x06400000, kCanvasRow = 0x104; // past a byte: the row is read as a halfword

class TextCardTest : public Text2Test {
protected:
    std::vector<std::string> log;
    u32 nextEntry = 0;
    bool poolFull = false;

    // The card's stores at least as wide as its fields: the work block's step, frame and fade words and its
    // six motion records (words, the step a byte: the clears store whole words over it), the scene's object
    // delays.
    void CheckStoreWidths(MemoryWatch& watch) override {
        watch.ExpectFieldWidths(
            [](u32 a) -> u32 {
                if (a == kWork + 0xB020 || a == kWork + 0xB150 || a == kWork + 0xB154) return 4;
                if (a >= kWork + 0xB030 && a < kWork + 0xB150) {
                    switch ((a - kWork - 0xB030) % 48) {
                    case 4:
                    case 8:
                    case 12:
                    case 16:
                    case 20:
                    case 36:
                    case 44: return 4;
                    case 40: return 1;
                    default: return 0;
                    }
                }
                if (a >= kScene + 0xA4C && a < kScene + 0xA4C + 4 * 12 && (a - kScene - 0xA4C) % 4 == 0) return 4;
                return 0;
            },
            true);
    }

    void SetUp() override {
        Text2Test::SetUp();
        for (u32 pool : {0x02016770u, 0x02016884u, 0x02016938u}) Plant32(pool, kCardState);
        PlantZero(kCardState, 12); // the module's zeroed data: no work block, no scene
        Plant32(0x02016880, 0xB160);
        Plant32(0x02016934, 0xB160);
        Plant32(0x02017128, 0xB00);
        Plant32(0x02016110, kCanvasCell);
        Plant32(kCanvasCell, kCanvas);
        Plant32(0x02016114, kGfxCell);
        Plant32(kGfxCell, kGfx);
        Plant32(kGfx + 224, kPaletteBase);
        Put16(kCanvas + 48, kCanvasRow);
        Fake<MemAlloc_routine.address>([this](u32* r) {
            log.push_back("alloc " + std::to_string(r[0]) + " " + std::to_string(r[1]));
            return r[0] == 0xB00 ? kScene : kWork;
        });
        Fake<MemFree_routine.address>([this](u32* r) { return log.push_back("free " + std::to_string(r[0])), 0u; });
        Through(MemZero8_routine.address, &MemZero8);
        Fake<Pool68ReleaseAll_routine.address>([this](u32*) {
            nextEntry = 0;
            return log.push_back("release all"), 0u;
        });
        Fake<Pool68Alloc_routine.address>([this](u32*) { return poolFull ? 0xFFFFFFFFu : nextEntry++; });
        Fake<Pool68Get_routine.address>([](u32* r) { return r[0] < 8 ? kEntries + kEntrySize * r[0] : 0u; });
        for (auto [address, name] :
             std::initializer_list<std::pair<u32, const char*>>{{TextCanvasMarkUsed_routine.address, "used"},
                                                                {TextCanvasMarkDirty_routine.address, "dirty"},
                                                                {TextCanvasExportPalette_routine.address, "export"},
                                                                {TextCanvasSetPaletteLevel_routine.address, "level"},
                                                                {TextCanvasDrawRule_routine.address, "rule"}}) {
            const std::string n = name;
            Fake(address, [this, n](u32* r) {
                std::string args = n == "level" ? " " + std::to_string(r[0]) : "";
                if (n == "rule") args = " " + std::to_string(r[0]) + "," + std::to_string(r[1]);
                return log.push_back(n + args), 0u;
            });
        }
        Fake<TextCanvasDrawString_routine.address>([this](u32* r) {
            return log.push_back("string " + std::to_string(r[0]) + "," + std::to_string(r[1]) + " " +
                                 GuestString(r[2]) + " " + std::to_string(r[3])),
                   0u;
        });
        Fake<TextCopyByIdVeneer_routine.address>([](u32* r) {
            PutString(r[0], "T" + std::to_string(r[1]));
            return r[0];
        });
        Plant32(0x020176D4, 0x10B); // text ids above a byte
        Plant32(0x020176D8, 0x10C);
        numberFormat = PoolString(0x020176DC, "%s<%s>");
        noNumberFormat = PoolString(0x020176E0, "%s-");
        Fake<TextLayoutLines_routine.address>([this](u32* r) {
            return log.push_back("layout " + GuestString(r[3]) + " " + std::to_string(fen::StackArg(0))), 1u;
        });
        Plant32(0x02016048, 0x02100000);
        Fake<0x02100000>([this](u32* r) {
            return log.push_back("upload " + std::to_string(r[1]) + " " + std::to_string(r[2]) + " " +
                                 std::to_string(r[3])),
                   0u;
        });
        Through(Fixed8Mul_routine.address, &Fixed8Mul);
        // Colour tables of 4-byte entries.
        for (u32 t = 0; t < 3; t++) {
            const u32 table = kColours + 0x40 * t;
            PlantDistinct(table, 0x40, 20 + t);
            Plant32(0x02016140 + 4 * t, table);
        }
    }
    u32 numberFormat = 0, noNumberFormat = 0;
    u32 Entry(u32 i) const { return kEntries + kEntrySize * i; }
    // What CardObjSetImage leaves in an entry, the canvas at palette row kCanvasRow.
    static std::vector<ChangedBytes> ImageFields(u32 e, u32 offset, s32 row, u32 shift) {
        const s32 s = static_cast<s32>(static_cast<u32>(row + kCanvasRow) << 20) >> 20;
        return {At32(e + 32, 0x10000 + offset),
                At16(e + 22, 0),
                At16(e + 24, 0),
                At16(e + 26, 256),
                At16(e + 28, 8u << shift),
                At16(e + 20, 5 | (shift & 7) << 3 | 3 << 8 | 1 << 15),
                At32(e + 36, kPaletteBase + 0x2000 + static_cast<u32>(s) * 32)};
    }
    std::vector<u32> Fields(u32 e) {
        return {Peek16(e + 0), Peek16(e + 2),  Peek16(e + 8), Peek8(e + 60),
                Peek8(e + 62), Peek16(e + 42), Peek32(e + 32)};
    }
};

TEST_F(TextCardTest, NumberTextWritesUpToThreeDigits) {
    struct Case {
        u32 n, kind;
        const char* expected;
    } cases[] = {{7, 0, "T268<7>"},     {40, 1, "T267<40>"},      {105, 1, "T267<105>"},   {0, 0, "T268<0>"},
                 {999, 0, "T268<999>"}, {9, 2, "T267<9>"},        {10, 0, "T268<10>"},     {99, 0, "T268<99>"},
                 {100, 0, "T268<100>"}, {0xFFFFFFFF, 1, "T368-"}, {0xFFFFFFFF, 0, "T368-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        const u32 d = Reserve(64);
        PlantDistinct(d, 64, 4);
        // The digits and the copied text are on the routine's stack: only the line is written.
        std::vector<u8> text(c.expected, c.expected + std::strlen(c.expected) + 1);
        callLog.calls.clear();
        CallChanging(CardNumberText_routine, {d, c.n, c.kind}, {{d, text}});
        ASSERT_EQ(CallsTo(TextCopyByIdVeneer_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(TextCopyByIdVeneer_routine.address)[0].r1, c.n == 0xFFFFFFFF ? 368u : c.kind ? 267u : 268u);
        // (numerator, divisor): the hundreds and the tens and units of n, the tens digit of n / 10.
        std::vector<ArgList> divisions;
        if (c.n != 0xFFFFFFFF) divisions = {{c.n, 100}, {c.n, 10}, {c.n / 10, 10}};
        ExpectCallsTo(HookDivU32_routine, divisions);
        // (destination, format, list): the list is the veneer's own copy of r2 and r3, two words below
        // the caller's frame (six saved words and 128 bytes).
        const u32 frame = kStackTop - 24 - 128;
        ExpectCallsTo(StrPrintFormatV_routine, {{d, c.n == 0xFFFFFFFF ? noNumberFormat : numberFormat, frame - 8}});
    }
}

TEST_F(TextCardTest, MotionClearZeroesTheSixRecordsAndNothingPast) {
    Plant32(kCardState + 4, kWork);
    PlantDistinct(kWork + 0xB000, 0x160, 31);
    MemoryWatch watch = WatchMemory();
    Call(CardMotionClear_routine, {});
    // Six records of 48 bytes from +0xB030 on; the frame count right behind them is the caller's.
    watch.ExpectChanges({ZerosAt(kWork + 0xB030, 6 * 48)});
    CheckStoreWidths(watch);
}

TEST_F(TextCardTest, TilesToLinearAndImageFields) {
    const u32 tiles = Reserve(3 * 1024), dst = Reserve(3 * 8 * 128 + 8);
    for (u32 i = 0; i < 3 * 1024; i += 4) Plant32(tiles + i, i);
    // Only whole tile rows are copied; a negative height copies none.
    for (u32 height : {16u, 23u, 7u, static_cast<u32>(-8)}) {
        SCOPED_TRACE(height);
        PlantDistinct(dst, 3 * 8 * 128 + 8, 3);
        std::vector<ChangedBytes> rows;
        for (u32 y = 0; y < (static_cast<s32>(height) < 0 ? 0 : height / 8 * 8); y++)
            for (u32 c = 0; c < 32; c++)
                rows.push_back(At32(dst + y * 128 + 4 * c, (y / 8) * 1024 + c * 32 + (y % 8) * 4));
        MemoryWatch watch = WatchMemory();
        Call(CardTilesToLinear_routine, {dst, tiles, height});
        watch.ExpectChanges(rows);
        CheckStoreWidths(watch);
    }

    struct Image {
        u32 offset;
        s32 row;
        u32 shift;
    } images[] = {{0x1000, 3, 4}, {0, -0x105, 2}, {0x4000, 0x6FC, 9}}; // row + P = -1; 0x800 wraps to -0x800
    const u32 e = Entry(0);
    for (const Image& image : images) {
        SCOPED_TRACE(image.row);
        PlantDistinct(e, kEntrySize, 5);
        MemoryWatch watch = WatchMemory();
        Call(CardObjSetImage_routine, {e, image.offset, static_cast<u32>(image.row), image.shift});
        const std::vector<ChangedBytes> fields = ImageFields(e, image.offset, image.row, image.shift);
        watch.ExpectChanges(fields);
        CheckStoreWidths(watch);
        // The attribute halfword lands after the texture halfwords beside it were cleared:
        // a word there would leave the same bytes, so the stores themselves are compared.
        std::vector<BusStore> stores;
        for (const ChangedBytes& f : fields) {
            u32 value = 0;
            for (size_t b = 0; b < f.bytes.size(); b++) value |= u32{f.bytes[b]} << (8 * b);
            stores.push_back({f.address, static_cast<u32>(f.bytes.size()), value});
        }
        watch.ExpectStores(stores);
    }

    PlantDistinct(e, kEntrySize, 6);
    MemoryWatch watch = WatchMemory();
    Call(CardObjSetColour_routine, {e, 2});
    watch.ExpectChanges(
        {At8(e + 44, Peek8(kColours + 8)), At8(e + 45, Peek8(kColours + 0x48)), At8(e + 46, Peek8(kColours + 0x88))});
    CheckStoreWidths(watch);
}

TEST_F(TextCardTest, StartShowAndEnd) {
    MemoryWatch none = WatchMemory();
    Call(CardEnd_routine, {});
    none.ExpectUnchanged(); // no work block: nothing
    CheckStoreWidths(none);
    ExpectCallList({});

    callLog.calls.clear();
    MemoryWatch start = WatchMemory();
    Call(CardStart_routine, {});
    start.ExpectChanges({At32(kCardState + 4, kWork), ZerosAt(kWork, 0xB160)});
    CheckStoreWidths(start);
    start.ExpectStores({{kCardState + 4, 4, kWork}, {kWork + 0xB020, 4, 0}});
    ExpectCallList({{MemAlloc_routine.address, {0xB160, 0}},
                    {MemZero8_routine.address, {kWork, 0xB160}},
                    {Pool68ReleaseAll_routine.address, {}},
                    {MemZero8_routine.address, {kWork + 0x6000, 0x1000}},
                    {MemZero8_routine.address, {kWork + 0x7000, 0x4000}},
                    {MemZero8_routine.address, {kWork + 0xB000, 0x20}},
                    {TextCanvasExportPalette_routine.address, {}}});

    // Canvas form: everything it writes is on its stack.
    for (bool wrapper : {false, true}) {
        SCOPED_TRACE(wrapper);
        log.clear();
        callLog.calls.clear();
        const u32 hello = Str("Hello");
        MemoryWatch canvas = WatchMemory();
        if (wrapper)
            Call(CardShowCanvas_routine, {7, hello, 3});
        else
            Call(CardShow_routine, {7, hello, 3, 0}, {1});
        canvas.ExpectUnchanged();
        CheckStoreWidths(canvas);
        EXPECT_EQ(log, (std::vector<std::string>{"used", "string 0,32 T268<7> 2", "rule 59,3", "string 0,82 Hello 2",
                                                 "dirty"}));
        const auto strings = CallsTo(TextCanvasDrawString_routine.address);
        ASSERT_EQ(strings.size(), 2u);
        const u32 buffer = strings[0].r2;
        EXPECT_EQ(buffer, strings[1].r2) << "one buffer for both lines";
        ExpectCallsTo(TextCanvasDrawString_routine, {{0, 32, buffer, 2}, {0, 82, buffer, 2}});
        ExpectCallsTo(TextCanvasDrawRule_routine, {{59, 3}});
        ExpectCallsTo(TextCanvasMarkUsed_routine, {{}});
        ExpectCallsTo(TextCanvasMarkDirty_routine, {{}});
    }

    // Pool objects: the block's images and motion records, two entries and no rule.
    PlantDistinct(kWork, 0xB160, 7);
    PlantDistinct(kEntries, 3 * kEntrySize, 8);
    log.clear();
    callLog.calls.clear();
    const u32 hello = Str("Hello");
    // Each layout leaves a first tile word of its own, so each image shows which tiles it was built from.
    constexpr u32 kFirstTiles[] = {0x8C4B2A19, 0x7D3C1B0A};
    u32 laid = 0;
    Fake<TextLayoutLines_routine.address>([this, &laid, &kFirstTiles](u32* r) {
        RecompWrite32(r[0], kFirstTiles[laid++ & 1]);
        return log.push_back("layout " + GuestString(r[3]) + " " + std::to_string(fen::StackArg(0))), 1u;
    });
    MemoryWatch plain = WatchMemory();
    Call(CardShowPlain_routine, {7, hello, 3});
    std::vector<ChangedBytes> changes = {At32(kWork, kFirstTiles[1]),          ZerosAt(kWork + 4, 0x6000 - 4),
                                         At32(kWork + 0x6000, kFirstTiles[0]), ZerosAt(kWork + 0x6004, 0x1000 - 4),
                                         At32(kWork + 0x7000, kFirstTiles[1]), ZerosAt(kWork + 0x7004, 0x4000 - 4)};
    for (u32 record : {0xB030u, 0xB060u, 0xB090u, 0xB0C0u, 0xB0F0u, 0xB120u})
        changes.push_back(ZerosAt(kWork + record, 48));
    changes.push_back(At16(kWork + 0xB090, 0));
    changes.push_back(At16(kWork + 0xB0C0, 1));
    changes.push_back(At32(kWork + 0xB150, 0));
    const u32 number = Entry(0), string = Entry(1);
    for (const ChangedBytes& c : ImageFields(number, 0, 0, 2)) changes.push_back(c);
    for (const ChangedBytes& c : ImageFields(string, 0x1000, 0, 4)) changes.push_back(c);
    for (u32 e : {number, string})
        for (const ChangedBytes& c : {At8(e + 60, 0), At16(e + 0, 128), At8(e + 62, 10), At16(e + 8, 128),
                                      At16(e + 10, 0), At16(e + 42, 0x21)})
            changes.push_back(c);
    changes.push_back(At16(number + 2, 32));
    changes.push_back(At16(string + 2, 82));
    plain.ExpectChanges(changes);
    CheckStoreWidths(plain);
    EXPECT_EQ(log, (std::vector<std::string>{"layout T268<7> 2", "upload 65536 4096 0", "layout Hello 2",
                                             "upload 69632 16384 0", "level 128"}));
    const auto layouts = CallsTo(TextLayoutLines_routine.address);
    ASSERT_EQ(layouts.size(), 2u);
    ExpectCallsTo(TextLayoutLines_routine, {{kWork, 0, 0, layouts[0].r3, 2}, {kWork, 0, 0, hello, 2}});
    ExpectCallsTo(0x02100000, {{kWork + 0x6000, 0x10000, 0x1000, 0}, {kWork + 0x7000, 0x11000, 0x4000, 0}});
    ExpectCallsTo(MemZero8_routine, {{kWork, 0x6000}, {kWork, 0x6000}});
    ExpectCallsTo(Pool68Get_routine, {{0}, {1}});
    ExpectCallsTo(TextCanvasSetPaletteLevel_routine, {{0x80}});

    // With the rule rectangle: its entry and colour, no palette level.
    Call(CardStart_routine, {});
    PlantDistinct(kEntries, 3 * kEntrySize, 9);
    callLog.calls.clear();
    log.clear();
    MemoryWatch rule = WatchMemory();
    Call(CardShowWithRule_routine, {7, hello, 2});
    // Kind 1: the number line of the other text id.
    EXPECT_EQ(log, (std::vector<std::string>{"layout T267<7> 2", "upload 65536 4096 0", "layout Hello 2",
                                             "upload 69632 16384 0"}));
    const u32 rect = Entry(2);
    std::vector<ChangedBytes> ruled = rule.AsLeftWithin({{0x02000000, rect}, {rect + kEntrySize, 0x08000000}});
    ruled.push_back(At16(kWork + 0xB060, 2));
    for (const ChangedBytes& c :
         {At8(rect + 60, 2), At16(rect + 0, 0), At16(rect + 2, 59), At16(rect + 4, 256), At16(rect + 6, 1),
          At8(rect + 62, 10), At16(rect + 42, 0x21), At8(rect + 44, Peek8(kColours + 8)),
          At8(rect + 45, Peek8(kColours + 0x48)), At8(rect + 46, Peek8(kColours + 0x88))})
        ruled.push_back(c);
    rule.ExpectChanges(ruled);
    CheckStoreWidths(rule);
    ExpectCallsTo(Pool68Get_routine, {{0}, {1}, {2}});
    ExpectCallsTo(TextCanvasSetPaletteLevel_routine, {});

    // A full pool writes no object at all.
    Call(CardStart_routine, {});
    poolFull = true;
    const auto low = Bytes(0x02000000, 0x80);
    Call(CardShowWithRule_routine, {7, hello, 3});
    EXPECT_EQ(Bytes(0x02000000, 0x80), low);

    callLog.calls.clear();
    MemoryWatch end = WatchMemory();
    Call(CardEnd_routine, {});
    end.ExpectStores({{kCardState + 4, 4, 0}});
    ExpectCallList({{TextCanvasSetPaletteLevel_routine.address, {0x100}},
                    {Pool68ReleaseAll_routine.address, {}},
                    {MemFree_routine.address, {kWork}}});
}

TEST_F(TextCardTest, AnimatedCardRunsItsSteps) {
    EXPECT_EQ(CallChanging(CardAnimatedUpdate_routine, {}, {}), 0u); // no work block
    Call(CardStart_routine, {});
    EXPECT_EQ(Call(CardAnimatedUpdate_routine, {}).r0, 0u); // step 0
    // The overlay's motion step: 16 pixels a frame, done once past the middle.
    Fake<Ov10MotionStep_routine.address>([](u32* r) {
        RecompWrite32(r[0], 16 << 8);
        return static_cast<s32>(r[1]) >= (120 << 8) ? 1u : 0u;
    });
    Call(CardShowAnimated_routine, {5, Str("Hi"), 3});
    const u32 rule = Entry(2), number = Entry(0), string = Entry(1);
    EXPECT_EQ(static_cast<s16>(Peek16(number)), -128);
    EXPECT_EQ(Peek16(string), 384u);
    EXPECT_EQ(static_cast<s16>(Peek16(rule)), -256);
    EXPECT_EQ(Peek32(kWork + 0xB020), 16u);

    std::vector<s32> ruleX;
    u32 frames = 0, result = 1;
    u32 holdStart = 0, holdEnd = 0;
    MemoryWatch run = WatchMemory();
    while (result == 1 && frames < 400) {
        result = Call(CardAnimatedUpdate_routine, {}).r0;
        frames++;
        const u32 ruleStep = Peek8(kWork + 0xB060 + 40);
        ruleX.push_back(static_cast<s16>(Peek16(rule)));
        if (ruleStep == 2 && !holdStart) holdStart = frames;
        if (ruleStep == 3) holdEnd = frames;
        // The string always mirrors the number line.
        EXPECT_EQ(static_cast<s16>(Peek16(string)), 256 - static_cast<s16>(Peek16(number)));
    }
    EXPECT_EQ(result, 2u);
    // The card step, its frame count and the number and string motion words are whole
    // words: each step's value and the stop at 128 fit a half-word, so see the widths.
    {
        std::map<u32, std::set<u32>> widths;
        for (const BusStore& st : run.Stores()) widths[st.address].insert(st.width);
        for (u32 field : {0xB020u, 0xB150u, 0xB090u + 4, 0xB090u + 20, 0xB0C0u + 4})
            EXPECT_EQ(widths[kWork + field], (std::set<u32>{4})) << std::hex << "work +" << field;
    }
    // 24 pixels a frame from -256, stopping exactly at 0.
    EXPECT_EQ(ruleX[1], -256 + 24);
    EXPECT_EQ(ruleX[11], 0);
    EXPECT_EQ(holdEnd - holdStart, 46u);
    EXPECT_EQ(static_cast<s16>(Peek16(number)), 128); // stopped at 128 however far it overshot
    EXPECT_EQ(Peek32(kWork + 0xB094), 128u << 8);
    EXPECT_EQ(Peek8(number + 47), 255u); // full opacity at fade 0x100

    // The opacity follows the fade factor.
    Plant32(kWork + 0xB154, 0x80);
    Call(CardAnimatedUpdate_routine, {});
    EXPECT_EQ(Peek8(rule + 47), 128u); // 255 * 0x80 / 256, rounded
}

// Rounded as the multiply rounds a positive 24.8 product, the byte an entry keeps.
u32 OpacityByte(u32 a, u32 fade) { return static_cast<u32>((u64{a} * fade >> 8) + (u64{a} * fade >> 7 & 1)) & 0xFF; }

// One frame at each card step, over records of distinct bytes: every field it moves, the
// entries' positions and opacity, the card step, the frame count, the calls and the result.
TEST_F(TextCardTest, AnimatedUpdateFrameEffects) {
    Plant32(kCardState + 4, kWork);
    constexpr u32 kRule = kWork + 0xB060, kNumber = kWork + 0xB090, kString = kWork + 0xB0C0;
    constexpr u32 kStep = kWork + 0xB020, kFrames = kWork + 0xB150, kFade = kWork + 0xB154;
    // Pool indexes past a byte and with bit 15 set (halfwords, not signed), each naming its own entry.
    constexpr u32 kRuleIndex = 0x8102, kNumberIndex = 0x8201, kStringIndex = 0x8310;
    const u32 ruleEntry = Entry(0), numberEntry = Entry(1), stringEntry = Entry(2);
    Fake<Pool68Get_routine.address>([=](u32* r) {
        return r[0] == kRuleIndex     ? ruleEntry
               : r[0] == kNumberIndex ? numberEntry
               : r[0] == kStringIndex ? stringEntry
                                      : 0u;
    });
    Through(CardMotionStep_routine.address, &CardMotionStep);
    constexpr u32 kRuleOpacity = 0x12345; // 0x123 past a byte after the shift
    constexpr s32 kKeep = 0x7FFFFFFF;
    struct Case {
        u32 step;
        u8 ruleStep;
        s32 ruleX;
        u32 ruleTimer;
        u8 numberStep;
        s32 numberX, numberVelocity;
        u32 fade;
        // after the frame
        u32 stepAfter, result;
        u8 ruleStepAfter;
        s32 ruleXAfter;
        u32 ruleTimerAfter;
        s32 ruleEntryX;
        u8 numberStepAfter;
        s32 numberXAfter, numberVelocityAfter, numberEntryX; // kKeep: the entry not touched
        u32 stringX;
        s32 stringEntryX;
        u32 frames; // kKeep: not stored
        u32 ruleVelocity = 0x1800;
    } cases[] = {
        // 16: the rule starts moving; x / 256 toward zero (-56.5 is -56).
        {16,      0,          -0x3880, 0x11223344, 0,      0x7F80, 0x300, 0x80,   17,   1,    1,
         -0x3880, 0x11223344, -56,     0,          0x7F80, 0x300,  kKeep, 0x8080, 0x80, kKeep},
        // The rule arrives past 0: held at 0 for 45 frames; the number line moves, short of 128.
        {17, 1,  -0x1000, 0x11223344, 2,      0x4000, 0x1234, 0x100,  17,   1,    2,
         0,  45, 0,       2,          0x5234, 0x1234, 0x52,   0xADCC, 0xAD, kKeep},
        // A rule landing on 0 itself has arrived.
        {17, 1,  -0x1800, 0x11223344, 2,      0x4000, 0x1234, 0x100,  17,   1,    2,
         0,  45, 0,       2,          0x5234, 0x1234, 0x52,   0xADCC, 0xAD, kKeep},
        // A rule moving from past 0 (x + velocity = 0x10000) arrives too: the x word is cleared whole.
        {17, 1,  0xE800, 0x11223344, 2,      0x4000, 0x1234, 0x100,  17,   1,    2,
         0,  45, 0,      2,          0x5234, 0x1234, 0x52,   0xADCC, 0xAD, kKeep},
        // A step word past a halfword (0x10010) is no step: the card runs on, the rule keeps still.
        {0x10010, 0, 0x1234, 5, 0,     0x100, 0x300, 0x100,  0x10010, 1,    0,
         0x1234,  5, 0x12,   0, 0x100, 0x300, kKeep, 0xFF00, 0xFF,    kKeep},
        // The rule left: the texts start. A number line at -1.5 is not past 128 (a signed compare).
        {17,    3, -0x80, 7, 0,      -0x180, 0x300, 0x80,    18,    1,    0,
         -0x80, 7, 0,     1, -0x180, 0x300,  kKeep, 0x10180, 0x101, kKeep},
        // The hold timer at 0 runs out (to -1); the number line overshoots 128 and is stopped there.
        {18, 2, 0, 0, 2, 0x7000, 0x1234, 0x10080, 19, 1, 3, 0, 0xFFFFFFFF, 0, 2, 0x8000, 0, 128, 0x8000, 0x80, 60},
        // A timer past a halfword counts on as a word.
        {19, 2, 0, 0x10000, 0, 0x9000, 0x300, 0x100, 20, 1, 2, 0, 0xFFFF, 0, 0, 0x8000, 0, 128, 0x8000, 0x80, kKeep},
        // A number line left of the screen (-1.5) is not past 128 either: the step waits.
        {19,     255, 0x1234, 5, 0,      -0x180, 0x300, 0x100,   19,    1,    255,
         0x1234, 5,   0x12,   0, -0x180, 0x300,  kKeep, 0x10180, 0x101, kKeep},
        // Just short of 128: the step waits; a finished rule keeps still.
        {19,     255, 0x1234, 5, 0,      0x7FFF, 0x300, 0x100,  19,   1,    255,
         0x1234, 5,   0x12,   0, 0x7FFF, 0x300,  kKeep, 0x8001, 0x80, kKeep},
        // On 128 itself: stopped there, the card goes on.
        {19,     255, 0x1234, 5, 0,      0x8000, 0x300, 0x100,  20,   1,    255,
         0x1234, 5,   0x12,   0, 0x8000, 0,      128,   0x8000, 0x80, kKeep},
        // Waiting for the number line to arrive.
        {18,     0, 0x1234, 5, 1,     0x100, 0x300, 0x100,  18,   1,    0,
         0x1234, 5, 0x12,   1, 0x300, 0x200, 3,     0xFD00, 0xFD, kKeep},
        {20,     0, 0x1234, 5, 0,     0x100, 0x300, 0x100,  255,  1,    0,
         0x1234, 5, 0x12,   0, 0x100, 0x300, kKeep, 0xFF00, 0xFF, kKeep},
        {255,    0, 0x1234, 5, 0,     0x100, 0x300, 0x100,  255,  2,    0,
         0x1234, 5, 0x12,   0, 0x100, 0x300, kKeep, 0xFF00, 0xFF, kKeep},
        // Step 0 still moves the records, and is 0; steps below 16 and past 20 are running.
        {0,       1, -0x7000, 5, 0,     0x100, 0x300, 0x100,  0,    0,    1,
         -0x5800, 5, -0x58,   0, 0x100, 0x300, kKeep, 0xFF00, 0xFF, kKeep},
        // A velocity past a halfword moves the rule by all of it.
        {0,        1, -0x30000, 5, 0,     0x100, 0x300, 0x100,  0,    0,     1,
         -0x1E800, 5, -0x1E8,   0, 0x100, 0x300, kKeep, 0xFF00, 0xFF, kKeep, 0x11800},
        {15,     0, 0x1234, 5, 0,     0x100, 0x300, 0x100,  15,   1,    0,
         0x1234, 5, 0x12,   0, 0x100, 0x300, kKeep, 0xFF00, 0xFF, kKeep},
        {21,     0, 0x1234, 5, 0,     0x100, 0x300, 0x100,  21,   1,    0,
         0x1234, 5, 0x12,   0, 0x100, 0x300, kKeep, 0xFF00, 0xFF, kKeep},
    };
    // Ov10MotionStep: the number line slows to 2 pixels a frame and has not arrived.
    Fake<Ov10MotionStep_routine.address>([](u32* r) {
        RecompWrite32(r[0], 0x200);
        return 0u;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        SCOPED_TRACE(static_cast<int>(c.ruleStep));
        PlantDistinct(kWork + 0xB000, 0x160, 31);
        PlantDistinct(kEntries, 3 * kEntrySize, 32);
        Plant32(kStep, c.step);
        Plant32(kFade, c.fade);
        Put16(kRule, kRuleIndex);
        Plant32(kRule + 4, static_cast<u32>(c.ruleX));
        Plant32(kRule + 20, c.ruleVelocity);
        Plant32(kRule + 36, kRuleOpacity);
        Put8(kRule + 40, c.ruleStep);
        Plant32(kRule + 44, c.ruleTimer);
        Put16(kNumber, kNumberIndex);
        Plant32(kNumber + 4, static_cast<u32>(c.numberX));
        Plant32(kNumber + 12, 0x6000);
        Plant32(kNumber + 20, static_cast<u32>(c.numberVelocity));
        Plant32(kNumber + 36, 0xFF00);
        Put8(kNumber + 40, c.numberStep);
        Put16(kString, kStringIndex);
        const u32 stringStep = Peek8(kString + 40);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(CardAnimatedUpdate_routine, {}).r0, c.result);
        std::vector<ChangedBytes> want = {
            At32(kStep, c.stepAfter),
            At8(kRule + 40, c.ruleStepAfter),
            At32(kRule + 4, static_cast<u32>(c.ruleXAfter)),
            At32(kRule + 44, c.ruleTimerAfter),
            At16(ruleEntry, static_cast<u32>(c.ruleEntryX) & 0xFFFF),
            At8(ruleEntry + 47, OpacityByte(kRuleOpacity >> 8, c.fade)),
            At8(kNumber + 40, c.numberStepAfter),
            At32(kNumber + 4, static_cast<u32>(c.numberXAfter)),
            At32(kNumber + 20, static_cast<u32>(c.numberVelocityAfter)),
            At32(kString + 4, c.stringX),
            At16(stringEntry, static_cast<u32>(c.stringEntryX) & 0xFFFF),
            At8(kString + 40, c.numberStepAfter == 1 && c.numberStep != 1 ? 1 : stringStep),
        };
        const bool numberMoves = c.numberStep >= 1 && c.numberStep <= 3;
        if (c.numberEntryX != kKeep) want.push_back(At16(numberEntry, static_cast<u32>(c.numberEntryX) & 0xFFFF));
        if (numberMoves) want.push_back(At8(numberEntry + 47, OpacityByte(0xFF, c.fade)));
        if (c.frames != static_cast<u32>(kKeep)) want.push_back(At32(kFrames, c.frames));
        watch.ExpectChanges(want);
        CheckStoreWidths(watch);
        const bool clamps = c.numberEntryX == 128;
        std::vector<fentest::CallRow> calls = {{Pool68Get_routine.address, {kRuleIndex}},
                                               {Fixed8Mul_routine.address, {kRuleOpacity >> 8, c.fade}},
                                               {CardMotionStep_routine.address, {kNumber, c.fade, 0}},
                                               {Pool68Get_routine.address, {kNumberIndex}}};
        if (c.numberStep == 1)
            calls.push_back(
                {Ov10MotionStep_routine.address, {kNumber + 20, static_cast<u32>(c.numberX), 0x6000, 0x80, 0}});
        if (numberMoves) calls.push_back({Fixed8Mul_routine.address, {0xFF, c.fade}});
        if (clamps) calls.push_back({Pool68Get_routine.address, {kNumberIndex}});
        calls.push_back({Pool68Get_routine.address, {kStringIndex}});
        ExpectCallList(calls);
    }
}

TEST_F(TextCardTest, SlidingCardsSetTheirEntriesAndMotion) {
    // Entries over distinct bytes: the fields each card sets, the rest kept (the sliding
    // card's number line keeps its reference point, its rule entry is taken but not set).
    Fake<Ov10MotionStep_routine.address>([](u32*) { return 0u; });
    auto common = [](u32 e, u32 x, u32 y) {
        return std::vector<ChangedBytes>{At8(e + 60, 0), At16(e + 0, x), At16(e + 2, y), At8(e + 62, 1),
                                         At16(e + 42, 0x21)};
    };
    auto motion = [this](u32 m, u32 x, u32 y, u32 param) {
        return std::vector<ChangedBytes>{At32(kWork + m + 4, x << 8), At32(kWork + m + 8, y << 8),
                                         At32(kWork + m + 12, param), At32(kWork + m + 16, y << 8),
                                         At32(kWork + m + 36, 0xFF00)};
    };
    for (bool animated : {true, false}) {
        SCOPED_TRACE(animated);
        Call(CardStart_routine, {});
        PlantDistinct(kEntries, 3 * kEntrySize, 13);
        // The step and fade words over values of both halves: both are stored whole.
        Plant32(kWork + 0xB020, 0x5A5A5A5A), Plant32(kWork + 0xB154, 0xA5A5A5A5);
        const u32 hi = Str("Hi");
        Through(CardNumberText_routine.address, &CardNumberText);
        Through(CardRenderTexts_routine.address, &CardRenderTexts);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        if (animated)
            Call(CardShowAnimated_routine, {5, hi, 2});
        else
            Call(CardShowSliding_routine, {5, hi});
        const u32 number = Entry(0), string = Entry(1), rule = Entry(2);
        std::vector<ChangedBytes> want = watch.AsLeftWithin(
            {{0x02000000, kEntries}, {kEntries + 3 * kEntrySize, kWork + 0xB060}, {kWork + 0xB0F0, 0x08000000}});
        auto add = [&want](const std::vector<ChangedBytes>& rows) {
            want.insert(want.end(), rows.begin(), rows.end());
        };
        for (u32 m : {0xB060u, 0xB090u, 0xB0C0u}) want.push_back(ZerosAt(kWork + m, 48));
        want.push_back(At16(kWork + 0xB090, 0));
        want.push_back(At16(kWork + 0xB0C0, 1));
        want.push_back(At16(kWork + 0xB060, 2));
        const u32 numberX = animated ? static_cast<u32>(-128) : static_cast<u32>(-256);
        add(ImageFields(number, 0, animated ? 0 : 1, 2));
        add(common(number, numberX, 32));
        if (animated) add({At16(number + 8, 128), At16(number + 10, 0)});
        add(motion(0xB090, numberX, 32, animated ? 0x6000 : 0x2000));
        add(ImageFields(string, 0x1000, 0, 2));
        add(common(string, 384, 82));
        add({At16(string + 8, 128), At16(string + 10, 0)});
        add(motion(0xB0C0, 384, 82, animated ? 0xA000 : 0x8000));
        if (animated) {
            add({At8(rule + 60, 2), At16(rule + 0, static_cast<u32>(-256)), At16(rule + 2, 59), At16(rule + 4, 256),
                 At16(rule + 6, 1), At8(rule + 62, 1), At16(rule + 42, 0x21), At8(rule + 44, Peek8(kColours + 8)),
                 At8(rule + 45, Peek8(kColours + 0x48)), At8(rule + 46, Peek8(kColours + 0x88))});
            add({At32(kWork + 0xB060 + 4, static_cast<u32>(-256 * 256)), At32(kWork + 0xB060 + 8, 59 << 8),
                 At32(kWork + 0xB060 + 20, 0x1800), At32(kWork + 0xB060 + 36, 0xFF00)});
        }
        watch.ExpectChanges(want);
        CheckStoreWidths(watch);
        {
            // The motion words are stored whole over the cleared blocks: a half-word store of
            // a value below 0x10000 changes the same bytes, so see the widths.
            const std::vector<BusStore> stores = watch.Stores();
            auto width = [&stores](u32 address) {
                u32 w = 0;
                for (const BusStore& st : stores)
                    if (st.address == address) w = st.width;
                return w;
            };
            if (animated) {
                for (u32 field : {4u, 8u, 20u, 36u})
                    EXPECT_EQ(width(kWork + 0xB060 + field), 4u) << "rule motion +" << field;
            }
            for (u32 m : {0xB090u, 0xB0C0u})
                for (u32 field : {4u, 8u, 12u, 16u, 36u})
                    EXPECT_EQ(width(kWork + m + field), 4u) << std::hex << "motion " << m << " +" << field;
        }
        EXPECT_EQ(Peek32(kWork + 0xB154), 0x100u);
        EXPECT_EQ(Peek32(kWork + 0xB020), 16u);
        // The number line is written into a buffer of the frame, clear of the renderer's fifth
        // argument, and rendered centred with the string.
        ASSERT_EQ(CallsTo(CardRenderTexts_routine.address).size(), 1u);
        const fentest::Call render = CallsTo(CardRenderTexts_routine.address)[0];
        const u32 buffer = render.r3;
        EXPECT_GE(buffer, render.sp + 4);
        EXPECT_LT(buffer, render.sp + 0x200) << "on the caller's stack";
        ExpectCallsTo(CardNumberText_routine, {{buffer, 5, 1}});
        ExpectCallsTo(CardRenderTexts_routine, {{kWork, hi, 2, buffer, 2}});
        EXPECT_EQ(String(buffer), "T267<5>");
    }
}

TEST_F(TextCardTest, MotionStepLeavesOnlyWithZeroFade) {
    Call(CardStart_routine, {});
    const u32 m = kWork + 0xB090, e = Entry(1);
    // The overlay's motion step sets the velocity and says whether it arrived.
    auto arrived = std::make_shared<u32>(0);
    Fake<Ov10MotionStep_routine.address>([arrived](u32* r) {
        RecompWrite32(r[0], 0x300);
        return *arrived;
    });
    struct Case {
        u8 step;
        u32 fade, arrived;
        s32 x, velocity;
        u8 stepAfter; // 0: unchanged
        s32 velocityAfter;
        u32 opacity; // the entry's byte, from an opacity word of 0x1FF00
    } cases[] = {
        {1, 0x100, 0, 100 << 8, 0x200, 0, 0x300, 0xFF},
        {1, 0x80, 1, 100 << 8, 0x200, 2, 0x300, 0x00},     // 0x1FF at half fade rounds to 0x100: its low byte
        {2, 0x100, 0, -(100 << 8), -0x81, 0, -0x81, 0xFF}, // x / 256 = -100.5: toward zero
        {2, 0, 0, 7, 0x10, 3, 0x10, 0},
        {3, 0, 0, 0x1234, 0x10010, 255, 0, 0},     // the velocity word cleared whole
        {255, 0x100, 1, 0x1234, 0x10, 0, 0x10, 0}, // finished: nothing moves
        {0, 0x100, 1, 0x1234, 0x10, 0, 0x10, 0},
        {4, 0x100, 1, 0x1234, 0x10, 0, 0x10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.step));
        SCOPED_TRACE(c.x);
        PlantDistinct(m, 48, 11);
        PlantDistinct(e, kEntrySize, 12);
        Put16(m, 1);
        Plant32(m + 4, static_cast<u32>(c.x));
        Plant32(m + 12, 0x16000); // the parameter and the opacity are words past a halfword
        Plant32(m + 20, static_cast<u32>(c.velocity));
        Plant32(m + 36, 0x1FF00);
        Put8(m + 40, c.step);
        *arrived = c.arrived;
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(CardMotionStep_routine, {m, c.fade, 0});
        ExpectCallsTo(Pool68Get_routine, {{1}});
        const bool moves = c.step >= 1 && c.step <= 3;
        if (!moves) {
            watch.ExpectUnchanged();
            CheckStoreWidths(watch);
            continue;
        }
        if (c.step == 1)
            ExpectCallsTo(Ov10MotionStep_routine, {{m + 20, static_cast<u32>(c.x), 0x16000, 0x80, 0}});
        else
            ExpectCallsTo(Ov10MotionStep_routine, {});
        ExpectCallsTo(Fixed8Mul_routine, {{0x1FF, c.fade}});
        const s32 x = c.x + c.velocityAfter;
        std::vector<ChangedBytes> changes = {At32(m + 20, static_cast<u32>(c.velocityAfter)),
                                             At32(m + 4, static_cast<u32>(x)), At16(e, static_cast<u32>(x / 256)),
                                             At8(e + 47, c.opacity)};
        if (c.stepAfter) changes.push_back(At8(m + 40, c.stepAfter));
        watch.ExpectChanges(changes);
        CheckStoreWidths(watch);
    }
}

TEST_F(TextCardTest, ObjectSceneStartUpdateAndEnd) {
    Plant32(0x02017130, 0x02129400);
    Plant32(0x02129400, 0x02129500);
    Plant32(0x020175F4, 0x02129400);
    PoolString(0x02017134, "resA");
    PoolString(0x02017138, "resB");
    const u32 t7 = Reserve(7 * 12), t12 = Reserve(12 * 12);
    for (u32 i = 0; i < 7; i++) {
        // Words past a halfword, positions past a byte.
        Plant32(t7 + 12 * i, 0x10064 + i);
        Plant32(t7 + 12 * i + 4, 0x100 + 10 * i);
        Plant32(t7 + 12 * i + 8, 0x120 + 20 * i);
    }
    for (u32 j = 0; j < 12; j++) {
        Plant32(t12 + 12 * j, 0x200C8 + j);
        Plant32(t12 + 12 * j + 4, 0x105 + j);
        Plant32(t12 + 12 * j + 8, 0x107 + j);
    }
    Plant32(0x0201713C, t7);
    Plant32(0x02017140, t12);
    // Handles are kept as signed halfwords: bit 15 set, the upper halfword dropped.
    constexpr u32 kResA = 0xFFFF8005, kResB = 0xFFFF8006;
    Fake<Res56Load_routine.address>([](u32* r) { return GuestString(r[1]) == "resA" ? kResA : 0x12348006u; });
    Returns<ObjRecSetup_routine.address>(0);
    Returns<AnimObjActivate_routine.address>(0);
    Returns<AnimObjSetSequence_routine.address>(0);
    Returns<ObjRecSetAttrBits_routine.address>(0);
    Script<Rand16Next_routine.address>({0x1234, 3, 4, 5, 6, 7, 8, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16});
    for (u32 a : {BandFxOpen_routine.address, BandFxMarkLoadPending_routine.address, BandFxLoad_routine.address,
                  BandFxSetDelay_routine.address, BandFxStep_routine.address, BandFxClose_routine.address}) {
        // Only the open and the delay take an argument (r0).
        const bool takesR0 = a == BandFxOpen_routine.address || a == BandFxSetDelay_routine.address;
        Fake(a, [this, a, takesR0](u32* r) {
            return log.push_back("fx " + std::to_string(a & 0xFFFF) + (takesR0 ? " " + std::to_string(r[0]) : "")),
                   0u;
        });
    }

    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(CardSceneStart_routine, {});
    // Phases from the first seven draws (mod 128), delays from the next six (mod 16).
    const u32 draws[] = {0x1234, 3, 4, 5, 6, 7, 8, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16};
    std::vector<ChangedBytes> changes = {At32(kCardState + 4, kWork),     ZerosAt(kWork, 0xB160),
                                         At32(kCardState + 8, kScene),    ZerosAt(kScene, 0xB00),
                                         At16(kScene + 0x94, 0x8005),     At16(kScene + 0x96, 0x8006),
                                         At16(kScene + 0x98 + 0x1C, 208), At16(kScene + 0x98 + 0x1E, 106)};
    std::vector<ArgList> objects = {{kScene + 0x98}}, sequences = {{kScene + 0x98, kResA}},
                         attrs = {{kScene + 0x98, 0}};
    std::vector<ArgList> setup = {{kScene + 0x98, 12, 0, 0x100, 1, 0, 0, 0}};
    for (u32 i = 0; i < 7; i++) {
        const u32 o = kScene + 0x114 + 124 * i;
        objects.push_back({o}), sequences.push_back({o, kResA}), attrs.push_back({o, 0});
        setup.push_back({o, 0x10064 + i, 0, 0x100, 1, draws[i] % 128, 1, 0});
        changes.push_back(At16(o + 0x1C, 0x100 + 10 * i));
        changes.push_back(At16(o + 0x1E, 0x120 + 20 * i));
    }
    for (u32 j = 0; j < 12; j++) {
        const u32 o = kScene + 0x47C + 124 * j;
        objects.push_back({o}), sequences.push_back({o, kResB}), attrs.push_back({o, j < 6 ? 1u : 0u});
        setup.push_back({o, 0x200C8 + j, 0, 0, 0, 0, 0, 0});
        changes.push_back(At16(o + 0x38, 64));
        changes.push_back(At16(o + 0x1C, 0x105 + j));
        changes.push_back(At16(o + 0x1E, 0x107 + j));
        changes.push_back(At32(kScene + 0xA4C + 4 * j, draws[7 + j % 6] % 16)); // the second six copy the first
    }
    watch.ExpectChanges(changes);
    CheckStoreWidths(watch);
    // Over the zeroed block a wider store shows only in its width: the objects' fields are halfwords.
    for (const auto& store : watch.Stores())
        if (store.address >= kScene && store.address < kScene + 0xA4C) {
            EXPECT_EQ(store.width, 2u) << std::hex << store.address;
        } else if (store.address >= kScene + 0xA4C && store.address < kScene + 0xA4C + 12 * 4) {
            EXPECT_EQ(store.width, 4u) << std::hex << store.address; // the twelve delays are words
        }
    ExpectCallsTo(AnimObjActivate_routine, objects);
    ExpectCallsTo(AnimObjSetSequence_routine, sequences);
    ExpectCallsTo(ObjRecSetup_routine, setup);
    ExpectCallsTo(ObjRecSetAttrBits_routine, attrs);
    ExpectCallsTo(Res56Load_routine, {{0x02129500, Peek32(0x02017134), 0}, {0x02129500, Peek32(0x02017138), 0}});
    // (size, kind): the work block, then the scene, both of the general kind.
    ExpectCallsTo(MemAlloc_routine, {{0xB160, 0}, {0xB00, 0}});
    EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
              (std::vector<std::string>{"fx 43612 2", "fx 43928", "fx 43952", "fx 44448 45"}));

    // Update: nothing while the effect is pending.
    auto pending = std::make_shared<u32>(1);
    Fake<BandFxIsRunning_routine.address>([pending](u32*) { return *pending; });
    std::vector<u32> ticks;
    Fake<ObjRecTick_routine.address>([&ticks](u32* r) { return ticks.push_back(r[0]), 0u; });
    auto largeRunning = std::make_shared<u32>(1);
    Fake<ObjRecIsRunning_routine.address>(
        [largeRunning](u32* r) { return r[0] == kScene + 0x98 ? *largeRunning : 1u; });
    // The motion stepper stops the motion whose velocity word is `stopped` and keeps the other moving.
    auto stopped = std::make_shared<u32>(0);
    Fake<Ov10MotionStep_routine.address>([stopped](u32* r) {
        RecompWrite32(r[0], r[0] == *stopped ? 0 : 0x10000); // moving: a velocity word with a zero low half
        return 1u;
    });
    Call(CardShowSliding_routine, {3, Str("x")});
    EXPECT_EQ(static_cast<s16>(Peek16(Entry(0))), -256);
    EXPECT_EQ(Peek32(kWork + 0xB090 + 12), 0x2000u);
    EXPECT_EQ(Peek32(kWork + 0xB0C0 + 12), 0x8000u);
    EXPECT_EQ(CallChanging(CardSceneUpdate_routine, {}, {}), 0u);
    *pending = 0;
    MemoryWatch steps = WatchMemory();
    EXPECT_EQ(Call(CardSceneUpdate_routine, {}).r0, 1u); // 16 -> 17
    EXPECT_EQ(Peek32(kWork + 0xB020), 17u);
    // Step 17 waits while both move; a velocity of 0, either one's, goes to 18 with 20 frames.
    const u32 moving = Peek8(kWork + 0xB090 + 40);
    for (u32 velocity : {0u, kWork + 0xB090 + 20, kWork + 0xB0C0 + 20}) {
        SCOPED_TRACE(velocity);
        *stopped = velocity;
        Plant32(kWork + 0xB020, 17), Plant32(kWork + 0xB150, 0x5A5A5A5A);
        Put8(kWork + 0xB090 + 40, moving), Put8(kWork + 0xB0C0 + 40, moving);
        EXPECT_EQ(Call(CardSceneUpdate_routine, {}).r0, 1u);
        EXPECT_EQ(Peek32(kWork + 0xB020), velocity ? 18u : 17u);
        EXPECT_EQ(Peek32(kWork + 0xB150), velocity ? 20u : 0x5A5A5A5Au);
    }
    // The frame count is a word: 0x10000 counts down to 0xFFFF, not to its low half's -1.
    Plant32(kWork + 0xB150, 0x10000);
    Call(CardSceneUpdate_routine, {});
    EXPECT_EQ(Peek32(kWork + 0xB150), 0xFFFFu);
    EXPECT_EQ(Peek32(kWork + 0xB020), 18u);
    Plant32(kWork + 0xB150, 20);
    for (u32 i = 0; i < 20; i++) Call(CardSceneUpdate_routine, {});
    EXPECT_EQ(Peek32(kWork + 0xB020), 19u);
    ticks.clear();
    *largeRunning = 0;
    Put8(kScene + 0x479, 0x5A); // the unused byte beside the finished flag
    Call(CardSceneUpdate_routine, {});
    EXPECT_EQ(Peek32(kWork + 0xB020), 20u);
    EXPECT_EQ(Peek8(kScene + 0x478), 1u);
    EXPECT_EQ(Peek8(kScene + 0x479), 0x5Au);
    // The large object, then the seven, then the twelve (their delays ran out), each by its own record.
    std::vector<u32> ticked = {kScene + 0x98};
    for (u32 i = 0; i < 7; i++) ticked.push_back(kScene + 0x114 + 124 * i);
    for (u32 j = 0; j < 12; j++) ticked.push_back(kScene + 0x47C + 124 * j);
    EXPECT_EQ(ticks, ticked);
    Plant32(kWork + 0xB020, 255);
    EXPECT_EQ(Call(CardSceneUpdate_routine, {}).r0, 2u);
    // Step 0: nothing under way, 0 and the step kept.
    Plant32(kWork + 0xB020, 0);
    EXPECT_EQ(Call(CardSceneUpdate_routine, {}).r0, 0u);
    EXPECT_EQ(Peek32(kWork + 0xB020), 0u);
    // Every step and frame count is a small value: only the stores' widths show a half-word one.
    {
        std::map<u32, std::set<u32>> widths;
        for (const BusStore& st : steps.Stores()) widths[st.address].insert(st.width);
        EXPECT_EQ(widths[kWork + 0xB020], (std::set<u32>{4})) << "the step";
        EXPECT_EQ(widths[kWork + 0xB150], (std::set<u32>{4})) << "the frame count";
        // Each motion step is a byte.
        EXPECT_EQ(widths[kWork + 0xB090 + 40], (std::set<u32>{1})) << "the number line's step";
        EXPECT_EQ(widths[kWork + 0xB0C0 + 40], (std::set<u32>{1})) << "the string line's step";
    }
    // Both lines move by the whole fade word, one past a halfword here, at every step.
    Through(CardMotionStep_routine.address, &CardMotionStep);
    Plant32(kWork + 0xB154, 0x10080);
    callLog.calls.clear();
    EXPECT_EQ(Call(CardSceneUpdate_routine, {}).r0, 0u);
    ExpectCallsTo(CardMotionStep_routine, {{kWork + 0xB090, 0x10080, 1}, {kWork + 0xB0C0, 0x10080, 1}});

    log.clear();
    std::vector<u32> unloaded;
    Fake<ObjRecVeneer1d72c_routine.address>([&unloaded](u32* r) {
        EXPECT_EQ(r[0], 0x02129500u);
        return unloaded.push_back(r[1]), 0u;
    });
    Returns<Ov10CardSceneEndHook_routine.address>(0);
    callLog.calls.clear();
    CallChanging(CardSceneEnd_routine, {}, {At32(kCardState + 8, 0), At32(kCardState + 4, 0)});
    EXPECT_EQ(unloaded, (std::vector<u32>{kResA, kResB}));
    ExpectCallsTo(ObjRecVeneer1d72c_routine, {{0x02129500, kResA}, {0x02129500, kResB}});
    ExpectCallsTo(MemFree_routine, {{kScene}, {kWork}});
    ExpectCallsTo(Ov10CardSceneEndHook_routine, {{}});
    EXPECT_EQ(log, (std::vector<std::string>{"free " + std::to_string(kScene), "fx 47708", "release all",
                                             "free " + std::to_string(kWork)}));
    // Without a scene or a work block only the effect is closed.
    log.clear();
    callLog.calls.clear();
    CallChanging(CardSceneEnd_routine, {}, {});
    EXPECT_EQ(log, (std::vector<std::string>{"fx 47708"}));
    ExpectCallsTo(MemFree_routine, {});
    // Without a work block an update is 0 and steps nothing, not even the effect.
    callLog.calls.clear();
    EXPECT_EQ(CallChanging(CardSceneUpdate_routine, {}, {}), 0u);
    ExpectCallList({});
}

TEST_F(TextCardTest, SceneObjectsWaitOutTheirDelays) {
    Call(CardStart_routine, {});
    Plant32(kCardState + 8, kScene);
    Fill(kScene, 0xB00, 0);
    Plant32(kWork + 0xB020, 20);
    Returns<BandFxStep_routine.address>(0);
    Returns<BandFxIsRunning_routine.address>(0);
    std::vector<u32> ticks;
    Fake<ObjRecTick_routine.address>([&ticks](u32* r) { return ticks.push_back(r[0]), 0u; });
    Fake<ObjRecIsRunning_routine.address>([](u32* r) { return r[0] == kScene + 0x47C + 124 ? 1u : 0u; });
    Returns<ObjRecSetup_routine.address>(0);
    Returns<AnimObjSetBit15_routine.address>(0);
    Plant32(kScene + 0xA4C, 2);                 // object 0 waits
    Put16(kScene + 0x47C + 124 + 0x78, 7);      // object 1 runs: no restart
    Put16(kScene + 0x47C + 248 + 0x78, 0x8007); // object 2 stopped with a next sequence: restarted at 0x8008
    Put16(kScene + 0x47C + 248 + 0x7A, 0x1234); // the halfword after it is not part of it
    Plant32(kScene + 0xA4C + 12, 0x10000);      // object 3 waits: its delay is a word
    Put8(kScene + 0x479, 0x5A);                 // beside the large object's flag, which is clear
    callLog.calls.clear();
    EXPECT_EQ(Call(CardSceneUpdate_routine, {}).r0, 1u);
    EXPECT_EQ(Peek32(kScene + 0xA4C), 1u);
    EXPECT_EQ(Peek32(kScene + 0xA4C + 12), 0xFFFFu);
    EXPECT_EQ(ticks.size(), 10u); // the seven wait for the large object; objects 0 and 3 wait
    ExpectCallsTo(AnimObjSetBit15_routine, {{kScene + 0x47C + 248}});
    ExpectCallsTo(ObjRecSetup_routine, {{kScene + 0x47C + 248, 0x8008, 0, 0, 0, 0, 1, 0}});
}

TEST_F(TextCardTest, TitleMessages) {
    const u32 table = Reserve(16);
    Plant32(table + 0, Str("F"));
    Plant32(table + 4, Str("P"));
    Plant32(table + 8, Str("%s%c%c"));
    Plant32(table + 12, Str("%s%c"));
    Plant32(0x020179FC, table);
    Fake<DefIdAlias174_routine.address>([](u32* r) { return r[0] == 174 && r[1] != 0 ? 127u : r[0]; });
    Fake<DefId180Map_routine.address>([](u32* r) { return r[0] == 127 ? 1u : 0u; });
    Fake<DefIdTextId_routine.address>([](u32* r) { return 0x43BC + r[1] + 0x10000 * r[2]; });
    Fake<Def12Flag_routine.address>([](u32* r) { return r[0] == 3 ? 1u : 0u; });
    auto lines = std::make_shared<u32>(1);
    Fake<TextCountLinesById_routine.address>([lines](u32*) { return *lines; });
    Fake<TextCanvasDrawId_routine.address>([this, lines](u32* r) {
        return log.push_back("id " + std::to_string(static_cast<s32>(r[0])) + " " + std::to_string(r[1])), *lines;
    });
    struct Case {
        u32 id, level, lineCount;
        std::vector<std::string> expected;
    } cases[] = {
        {3, 0, 1, {"used", "id 84 17343", "dirty"}},
        {4, 256, 1, {"used", "id 84 17344", "dirty"}},
        {4, 5, 1, {"used", "id 56 345024", "string 0,88 P5 2", "dirty"}},
        {3, 12, 2, {"used", "id 44 803775", "string 0,100 F12 2", "dirty"}},
        {4,
         50,
         1,
         {"used", "id 56 3294144", "string 0,88 P50 2", "dirty"}}, // digits that a divisor of 11 would not give
        {4, 9, 1, {"used", "id 56 607168", "string 0,88 P9 2", "dirty"}},   // the last level of one digit
        {4, 10, 1, {"used", "id 56 672704", "string 0,88 P10 2", "dirty"}}, // the first of two
        {174, 3, 1, {"used", "id 84 214122", "dirty"}}, // remapped to an id whose level is dropped
        // Texts too long for the screen go above it: the centring shifts are arithmetic.
        {3, 0, 9, {"used", "id -12 17343", "dirty"}},
        {4, 5, 6, {"used", "id -4 345024", "string 0,148 P5 2", "dirty"}},
    };
    for (const Case& c : cases) {
        log.clear();
        *lines = c.lineCount;
        callLog.calls.clear();
        CallChanging(TextCanvasShowTitle_routine, {c.id, c.level}, {}); // the level line is formatted on its stack
        EXPECT_EQ(log, c.expected) << c.id << " level " << c.level;
        // The definition services see the level's low byte; the map and the flag the alias's id.
        SCOPED_TRACE(testing::Message() << c.id << " level " << c.level);
        const u32 level = c.level & 0xFF, alias = c.id == 174 && level != 0 ? 127 : c.id;
        const u32 text = 0x43BC + c.id + 0x10000 * level;
        ExpectCallsTo(DefIdAlias174_routine, {{c.id, level}});
        ExpectCallsTo(DefId180Map_routine, alias != c.id ? std::vector<ArgList>{{alias}} : std::vector<ArgList>{});
        ExpectCallsTo(DefIdTextId_routine, {{2, c.id, level}});
        ExpectCallsTo(Def12Flag_routine, {{alias}});
        ExpectCallsTo(TextCountLinesById_routine, {{text}});
    }
    Plant32(0x02017A1C, 0x146); // whole words
    Plant32(0x02017A3C, 0x10147);
    log.clear();
    CallChanging(TextCanvasShowFixedA_routine, {}, {});
    CallChanging(TextCanvasShowFixedB_routine, {}, {});
    EXPECT_EQ(log, (std::vector<std::string>{"used", "id 62 326", "dirty", "used", "id 62 65863", "dirty"}));
}

TEST_F(TextCardTest, CountdownPair) {
    const u32 pair = Reserve(4);
    Plant32(0x02017A7C, pair);
    Plant32(0x02017AAC, pair);
    // Only a running counter is stored back, at its own halfword.
    struct Case {
        s16 a, b;
    } cases[] = {{3, 0}, {5, 2}, {-4, 1}, {0, -1}, {1, 0x7FFF}, {-0x8000, 1}, {0x100, 0x200}}; // last: a borrow
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        SCOPED_TRACE(c.b);
        Put16(pair, static_cast<u16>(c.a));
        Put16(pair + 2, static_cast<u16>(c.b));
        MemoryWatch watch = WatchMemory();
        Call(CountdownPairTick_routine, {});
        std::vector<BusStore> stores;
        if (c.b > 0) stores.push_back({pair + 2, 2, static_cast<u16>(c.b - 1)});
        if (c.a > 0) stores.push_back({pair, 2, static_cast<u16>(c.a - 1)});
        watch.ExpectStores(stores);
    }
    Put16(pair, 0x1209);
    Put16(pair + 2, 0x3409);
    MemoryWatch watch = WatchMemory();
    Call(CountdownPairReset_routine, {});
    watch.ExpectStores({{pair + 2, 2, 0}, {pair, 2, 0}});
}

} // namespace
} // namespace text2test
