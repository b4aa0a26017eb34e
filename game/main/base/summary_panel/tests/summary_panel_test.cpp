// The summary panel as the trace of texts it formats (with the parameter
// values each sees) and draws, against recording doubles of the text module;
// the name formatter, classifier, id picker and default-block copy on their own.
#include <utility>

#include "game/declarations/main.h"
#include "game/main/text/records.h"
#include "game/tests/fixture/recorder.h"

namespace summary_panel_test {
namespace {

using namespace recordertest;
using fentest::MemoryWatch;
using fen::s32;
using fen::u16;
using fen::u8;

constexpr u32 kRecord = 0x02120000, kWindows = 0x02121000, kNameTable = 0x02122000, kFlagTable = 0x02123000;
constexpr u32 kDefTable = 0x02124000, kScratch = 0x02200000, kFreshScratch = 0x02250000, kBlockSource = 0x02126000;
constexpr u32 kBlockDest = 0x02127000, kPickRoutine = 0x02300000, kCallerParams = 0x02128000;
constexpr u32 kFirstNamedId = 500, kFirstFlaggedId = 300, kFallbackText = 77, kFormatArg = 0xCAFE;
constexpr u32 kWindow = 3, kWindowTiles = 20;
constexpr u32 kLineText = 0x10000; // line text ids are whole words
constexpr u32 kA = 16, kB = 36, kC = 56;

// What the text module saw, in order.
struct Event {
    char kind;                  // 'F' format, 'D' draw, 'C' plain copy
    u32 text;                   // text id of a format or copy; x of a draw
    u32 a0, b0, b1, c0, c1, c2; // parameters of a format; y of a draw in a0
};
std::vector<Event> gEvents;
u32 gLastTextId = 0;
u32 gWidth = 0;
u16 gDefValue = 0;
u32 gBuffer = 0; // the text buffer the last format filled

void ScratchDouble() {
    gLastTextId = recomp.regs[0];
    recomp.regs[0] = kScratch + recomp.regs[0];
    fen::ReturnToLr();
}
void FormatAction() {
    const u32* r = recomp.regs;
    const u32 p = fen::StackArg(0);
    EXPECT_EQ(r[2], kScratch + gLastTextId) << "formats the text it fetched";
    EXPECT_EQ(r[3], 0u);
    gBuffer = r[0];
    gEvents.push_back({'F', gLastTextId, RecompRead32(p + kA), RecompRead32(p + kB), RecompRead32(p + kB + 4),
                       RecompRead32(p + kC), RecompRead32(p + kC + 4), RecompRead32(p + kC + 8)});
}
void DrawAction() {
    const u32* r = recomp.regs;
    EXPECT_EQ(r[0], kWindow);
    EXPECT_EQ(r[3], gBuffer) << "draws the text it formatted";
    gEvents.push_back({'D', r[1], r[2], 0, 0, 0, 0, 0});
}
void CopyAction() {
    EXPECT_EQ(recomp.regs[0], gBuffer) << "into the line buffer";
    gEvents.push_back({'C', recomp.regs[1], 0, 0, 0, 0, 0, 0});
}
void DefInstAction() { RecompWrite16(recomp.regs[1] + 4, gDefValue); }

Event Format(u32 text, u32 a0, u32 b0, u32 b1, u32 c0 = kRecord, u32 c1 = kRecord + 30, u32 c2 = kRecord + 60) {
    return {'F', text, a0, b0, b1, c0, c1, c2};
}
Event Draw(s32 x, u32 y) { return {'D', static_cast<u32>(x), y, 0, 0, 0, 0, 0}; }

class SummaryPanelTest : public RecordingTest {
protected:
    void SetUp() override {
        RecordingTest::SetUp();
        gEvents.clear();
        gWidth = 37;
        const std::pair<u32, u32> pools[] = {
            {0x0200C5A8, kFirstNamedId}, {0x0200C5AC, kFallbackText},   {0x0200C5B0, kNameTable},
            {0x02024FE4, kDefTable},     {0x0200C5D4, kFirstFlaggedId}, {0x0200C5D8, kFlagTable},
            {0x02027608, kWindows},      {0x0200C4F8, kBlockSource},    {0x0200CAF8, kPickRoutine},
            {0x0200CA84, 0x50111},       {0x0200CA88, 0x60222},         {0x0200CA48, kFormatArg}};
        // Line texts kLineText + 101 to + 115, by pool word (0x0200CA48 holds an argument instead).
        for (u32 i = 0; i < 15; i++) Plant32(0x0200CA18 + 4 * i, kLineText + 101 + i);
        for (auto [pool, value] : pools) Plant32(pool, value);
        nds->ARM9Write8(kWindows + kWindow * 224 + 6, kWindowTiles);
        Double(TextByIdToScratch_routine.address, ScratchDouble);
        Record<TextTagFormat_routine.address>();
        gActions[TextTagFormat_routine.address] = FormatAction;
        Record<TextDrawString_routine.address>();
        gActions[TextDrawString_routine.address] = DrawAction;
        Record<TextCopyByIdVeneer_routine.address>();
        gActions[TextCopyByIdVeneer_routine.address] = CopyAction;
        Record<Veneer265a8_routine.address>();
        gActions[Veneer265a8_routine.address] = [] {
            EXPECT_EQ(recomp.regs[0], gBuffer) << "measures the text it formatted";
            recomp.regs[0] = gWidth;
        };
        Record<TextScratchBufferNext_routine.address>();
        gResults[TextScratchBufferNext_routine.address] = kFreshScratch;
        Record<GameRecFormatNameA_routine.address>();
        Record<DefInstInitB_routine.address>();
        Record<DefInstNameFormat_routine.address>();
        gActions[DefInstNameFormat_routine.address] = DefInstAction;
        Record<kPickRoutine>();
    }
    void Record8(u32 offset, u8 v) { nds->ARM9Write8(kRecord + offset, v); }
};

TEST_F(SummaryPanelTest, DrawsTenLines) {
    struct Bonus {
        u8 a1, b1, a2, b2;
    };
    struct Case {
        const char* what;
        u8 level, flags, classByte;
        int16_t score;
        Bonus bonus;
        u32 width;
        std::vector<Event> events;
    };
    // Thing 501 (name table entry 1 holds text 91); rank 0x87; bases 0x8A-0x8D; count 123456; rank B 0x89.
    // The bytes with their top bit set are read unsigned; the score is a whole signed halfword.
    const s32 centred = (8 * kWindowTiles - 37) / 2, centredWide = -20; // (160 - 201) / 2 toward zero
    const Case cases[] = {
        {"no bonus, plain line 10, level 61 shown as 60",
         61,
         0,
         1,
         -5,
         {0, 0, 0, 0},
         37,
         {Format(kLineText + 101, 60 | 0x40000, 0x87, 0),
          Draw(4, 16),
          Format(kLineText + 102, 60 | 0x40000, 0x87, 0),
          Draw(centred, 26),
          Format(91, 60 | 0x40000, 0x87, 0),
          Draw(centred, 36),
          Format(kLineText + 104, 60 | 0x40000, 123456, 0x89),
          Draw(4, 52),
          Format(2512, 60 | 0x40000, static_cast<u32>(-5), 0x89),
          Draw(4, 62),
          Format(kLineText + 106, 60 | 0x40000, 0x8A, 0x8C),
          Draw(4, 72),
          Format(kLineText + 108, 60 | 0x40000, 0x8A, 0x8C),
          Draw(4, 72),
          Format(kLineText + 110, 60 | 0x40000, 0x8B, 0x8D),
          Draw(4, 82),
          Format(kLineText + 112, 60 | 0x40000, 0x8B, 0x8D),
          Draw(4, 82),
          {'C', kLineText + 115, 0, 0, 0, 0, 0, 0},
          Draw(4, 98)}},
        {"all bonuses, named line 10, level 62",
         62,
         0x81,
         0,
         0x0180,
         {1, 0x82, 3, 0x84},
         201,
         {Format(kLineText + 101, 62 | 0x40000, 0x87, 0),
          Draw(4, 16),
          Format(kLineText + 103, 62 | 0x40000, 0x87, 0),
          Draw(centredWide, 26),
          Format(91, 62 | 0x40000, 0x87, 0),
          Draw(centredWide, 36),
          Format(kLineText + 104, 62 | 0x40000, 123456, 0x89),
          Draw(4, 52),
          Format(2512, 62 | 0x40000, 0x180, 0x89),
          Draw(4, 62),
          Format(kLineText + 105, 62 | 0x40000, 0x8B, 0x8C),
          Draw(4, 72),
          Format(kLineText + 107, 62 | 0x40000, 0x8B, 0x8F),
          Draw(4, 72),
          Format(kLineText + 109, 62 | 0x40000, 0x10D, 0x8D),
          Draw(4, 82),
          Format(kLineText + 111, 62 | 0x40000, 0x10D, 0x111),
          Draw(4, 82),
          Format(kLineText + 114, 62 | 0x40000, 0x10D, 0x111, kFreshScratch),
          Draw(4, 98)}},
        // Each bonus byte decides its own line: those of lines 6 and 7 set, their neighbours'
        // of lines 8 and 9 clear; only bit 0 of +94 names line 10.
        {"bonuses of lines 6 and 7 only, level 60, plain line 10",
         60,
         0x80,
         0x80,
         -240,
         {0x85, 0, 0x87, 0},
         37,
         {Format(kLineText + 101, 60 | 0x40000, 0x87, 0),
          Draw(4, 16),
          Format(kLineText + 102, 60 | 0x40000, 0x87, 0),
          Draw(centred, 26),
          Format(91, 60 | 0x40000, 0x87, 0),
          Draw(centred, 36),
          Format(kLineText + 104, 60 | 0x40000, 123456, 0x89),
          Draw(4, 52),
          Format(2512, 60 | 0x40000, static_cast<u32>(-240), 0x89),
          Draw(4, 62),
          Format(kLineText + 105, 60 | 0x40000, 0x10F, 0x8C),
          Draw(4, 72),
          Format(kLineText + 107, 60 | 0x40000, 0x10F, 0x113),
          Draw(4, 72),
          Format(kLineText + 110, 60 | 0x40000, 0x8B, 0x8D),
          Draw(4, 82),
          Format(kLineText + 112, 60 | 0x40000, 0x8B, 0x8D),
          Draw(4, 82),
          {'C', kLineText + 115, 0, 0, 0, 0, 0, 0},
          Draw(4, 98)}},
    };
    nds->ARM9Write16(kNameTable + 4, 91);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gEvents.clear();
        gCalls.clear();
        gBuffer = 0;
        gWidth = c.width;
        nds->ARM9Write8(kFlagTable + 4 * (501 - kFirstFlaggedId), c.classByte);
        nds->ARM9Write16(kRecord + 90, 501);
        Record8(92, c.level);
        Record8(93, 0x87);
        Record8(94, c.flags);
        Plant32(kRecord + 100, 123456);
        nds->ARM9Write16(kRecord + 104, static_cast<u16>(c.score));
        Record8(106, 0x8A), Record8(107, 0x8B), Record8(108, 0x8C), Record8(109, 0x8D), Record8(110, 0x89);
        Record8(169, c.bonus.a1), Record8(170, c.bonus.b1), Record8(171, c.bonus.a2), Record8(172, c.bonus.b2);
        MemoryWatch watch = WatchMemory();
        Call(SummaryPanelDraw_routine, {kWindow, kRecord});
        watch.ExpectUnchanged(); // its buffer and parameter block are on the stack
        for (const auto& f : CallsTo(TextTagFormat_routine.address))
            EXPECT_EQ((std::array<u32, 2>{f.r0, f.r1}), (std::array<u32, 2>{gBuffer, 1024}))
                << "one 1024-byte buffer";
        ASSERT_EQ(gEvents.size(), c.events.size());
        for (size_t i = 0; i < c.events.size(); i++) {
            const Event& e = gEvents[i];
            const Event& x = c.events[i];
            EXPECT_EQ(e.kind, x.kind) << "event " << i;
            EXPECT_EQ(static_cast<s32>(e.text), static_cast<s32>(x.text)) << "event " << i;
            EXPECT_EQ(e.a0, x.a0) << "event " << i;
            // The block is not cleared: B[1] counts from line 4, C from line 2.
            if (e.kind == 'F') {
                EXPECT_EQ(e.b0, x.b0) << "event " << i;
                if (i >= 6) {
                    EXPECT_EQ(e.b1, x.b1) << "event " << i;
                }
                if (i >= 2) {
                    EXPECT_EQ(e.c0, x.c0) << "event " << i;
                    EXPECT_EQ(e.c1, x.c1) << "event " << i;
                    EXPECT_EQ(e.c2, x.c2) << "event " << i;
                }
            }
        }
        // The whole trace with every argument: (buffer, 1024, text, 0; block) for a format,
        // (window, x, y, buffer) for a draw, the width measured after lines 2 and 3.
        const auto formats = CallsTo(TextTagFormat_routine.address);
        ASSERT_FALSE(formats.empty());
        const u32 block = formats[0].stack[0];
        // The values in the block are words: a byte value put over a byte value shows its width no other way.
        for (const fentest::BusStore& st : watch.StackStores())
            if (st.address >= block + text::kParamValues && st.address < block + text::kParamValues + 8) {
                EXPECT_EQ(st.width, 4u) << std::hex << "a value stored at 0x" << st.address;
            }
        std::vector<fentest::CallRow> rows;
        for (size_t i = 0; i < c.events.size(); i++) {
            const Event& x = c.events[i];
            if (x.kind == 'F' && i == c.events.size() - 2) {
                rows.push_back({TextScratchBufferNext_routine.address, {}});
                rows.push_back({GameRecFormatNameA_routine.address, {kFreshScratch, kRecord + 94, kFormatArg}});
            }
            if (x.kind == 'F')
                rows.push_back({TextTagFormat_routine.address, {gBuffer, 1024, kScratch + x.text, 0, block}});
            if (x.kind == 'D') rows.push_back({TextDrawString_routine.address, {kWindow, x.text, x.a0, gBuffer}});
            if (x.kind == 'C') rows.push_back({TextCopyByIdVeneer_routine.address, {gBuffer, x.text}});
            if (i == 2 || i == 4) rows.push_back({Veneer265a8_routine.address, {gBuffer}});
        }
        ExpectCallList(rows);
        const auto named = CallsTo(GameRecFormatNameA_routine.address);
        ASSERT_EQ(named.size(), c.flags & 1 ? 1u : 0u);
        if (!named.empty()) {
            EXPECT_EQ(named[0].r0, kFreshScratch);
            EXPECT_EQ(named[0].r1, kRecord + 94);
            EXPECT_EQ(named[0].r2, kFormatArg);
        }
    }
    // The thing id is a signed halfword: a negative one lies below both tables, so line 2
    // takes its first text and the name comes from the definition records.
    gEvents.clear();
    gCalls.clear();
    // A level past 0x7F is a plain byte too.
    nds->ARM9Write16(kRecord + 90, 0xFFF0);
    nds->ARM9Write8(kFlagTable + 4 * (0xFFF0 - kFirstFlaggedId), 0); // what id 0xFFF0 would find
    Record8(92, 0xC8);
    MemoryWatch watch = WatchMemory();
    Call(SummaryPanelDraw_routine, {kWindow, kRecord});
    watch.ExpectUnchanged();
    ASSERT_GE(gEvents.size(), 5u);
    EXPECT_EQ(gEvents[0].a0, 0xC8u | 0x40000);
    EXPECT_EQ(gEvents[2].text, kLineText + 102u);
    EXPECT_EQ(gEvents[4].text, kFallbackText);
    const auto init = CallsTo(DefInstInitB_routine.address);
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].r1, 0xFFF0u) << "the id as an unsigned halfword";
    // The panel's six saved registers and 1112-byte frame, then the name formatter's five and 100: the
    // instance 84 bytes into the latter.
    EXPECT_EQ(init[0].sp, kStackTop - 24 - 1112 - 20 - 100);
    EXPECT_EQ(init[0].r0, init[0].sp + 84);
    // (first record of the definition table, that instance, 0)
    ExpectCallsTo(DefInstNameFormat_routine, {{kDefTable, init[0].r0, 0}});
}

TEST_F(SummaryPanelTest, NameFromTheTableOrTheDefinitionRecord) {
    nds->ARM9Write16(kNameTable, 90);
    nds->ARM9Write16(kNameTable + 4 * 7, 0x8061); // text ids read unsigned
    gDefValue = 0xBEEF;
    struct Case {
        s32 id;
        u32 text;
        bool definition;
    };
    for (const Case& c : {Case{500, 90, false}, {507, 0x8061, false}, {499, 77, true}, {-3, 77, true}}) {
        SCOPED_TRACE(c.id);
        gEvents.clear();
        gCalls.clear();
        MemoryWatch watch = WatchMemory();
        Call(NameFormatById_routine, {static_cast<u32>(c.id), 0x02129000, 64, kCallerParams});
        watch.ExpectUnchanged(); // the doubles write nothing to the destination
        const auto formats = CallsTo(TextTagFormat_routine.address);
        ASSERT_EQ(formats.size(), 1u);
        EXPECT_EQ(formats[0].r0, 0x02129000u);
        EXPECT_EQ(formats[0].r1, 64u);
        EXPECT_EQ(gEvents[0].text, c.text);
        const auto init = CallsTo(DefInstInitB_routine.address);
        const auto process = CallsTo(DefInstNameFormat_routine.address);
        if (!c.definition) {
            EXPECT_EQ(formats[0].stack[0], kCallerParams);
            EXPECT_TRUE(init.empty());
            EXPECT_TRUE(process.empty());
            continue;
        }
        EXPECT_NE(formats[0].stack[0], kCallerParams) << "the caller's block is not used on this path";
        EXPECT_EQ(gEvents[0].a0, 0xBEEFu);
        ASSERT_EQ(init.size(), 1u);
        ASSERT_EQ(process.size(), 1u);
        EXPECT_EQ(init[0].r1, static_cast<u32>(c.id) & 0xFFFF);
        // Five saved registers and a 100-byte frame: the block at +4, the instance after its 80 bytes.
        constexpr u32 kFrame = kStackTop - 5 * 4 - 100;
        EXPECT_EQ(init[0].sp, kFrame);
        EXPECT_EQ(init[0].r0, kFrame + 84);
        EXPECT_EQ(formats[0].stack[0], kFrame + 4);
        EXPECT_EQ(process[0].r0, kDefTable);
        EXPECT_EQ(process[0].r1, init[0].r0);
        EXPECT_EQ(process[0].r2, 0u);
    }
}

TEST_F(SummaryPanelTest, ClassifierAndIdPicker) {
    nds->ARM9Write8(kFlagTable, 0);
    nds->ARM9Write8(kFlagTable + 4, 5);
    nds->ARM9Write8(kFlagTable + 8, 0x80); // the byte as it stands, not sign-extended
    MemoryWatch watch = WatchMemory();
    for (auto [id, result] : {std::pair{299, 1u}, {300, 0u}, {301, 5u}, {302, 0x80u}, {-1, 1u}})
        EXPECT_EQ(Call(IdFlagLookup_routine, {static_cast<u32>(id)}).r0, result) << id;

    EXPECT_EQ(Call(IdPickForObject_routine, {0x12345, 0}).r0, 0x2345u);
    EXPECT_EQ(Call(IdPickForObject_routine, {0x1FFFF, 0}).r0, 0xFFFFFFFFu);
    EXPECT_TRUE(gCalls.empty());
    for (auto [kind, id] :
         {std::pair{9u, 0x50111u}, {3u, 0x60222u}, {0u, 0x60222u}, {10u, 0x60222u}, {8u, 0x60222u}}) {
        gCalls.clear();
        gResults[kPickRoutine] = kind;
        EXPECT_EQ(Call(IdPickForObject_routine, {0x55, 0x02129100}).r0, id) << kind;
        ASSERT_EQ(gCalls.size(), 1u);
        EXPECT_EQ(gCalls[0].r0, 0x02129100u);
    }
    watch.ExpectUnchanged();
}

TEST_F(SummaryPanelTest, DefaultBlockCopiesItsBytes) {
    for (u32 i = 0; i < 240; i++) nds->ARM9Write8(kBlockSource + i, static_cast<u8>(i * 3 + 1));
    for (u32 i = 0; i < 240; i++) nds->ARM9Write8(kBlockDest + i, 0xEE);
    // The 232 bytes and nothing past them.
    CallChanging(DefaultBlockCopy232_routine, {kBlockDest}, {{kBlockDest, Bytes(kBlockSource, 232)}});
}

} // namespace
} // namespace summary_panel_test
