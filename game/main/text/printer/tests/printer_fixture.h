// A printer record with a planted template whose fifteen callbacks are
// recording doubles, and planted command keywords.
#pragma once

#include <map>

#include "game/main/text/tests/text_fixture.h"

namespace text_test {

namespace pr = text::printer;

constexpr u32 kPrinter = 0x02110000, kTemplate = 0x02111000, kUserWord = 0x0211F000, kPrinterText = 0x02112000;
constexpr u32 kCallbacks = 0x02190000; // callback at template offset o: kCallbacks + o
constexpr u32 kKeywordArea = 0x02113000, kGlyphTable = 0x02114000, kNameTable = 0x02114100;
constexpr u32 kDiagRecord = 0x02114200, kDiagWord = 0x5A10D000; // words past a halfword
constexpr s32 kOriginX = 10, kOriginY = 20, kRight = 100, kBottom = 80, kLineHeight = 16;

// The 25 printer commands in pool order.
// clang-format off
const std::pair<u32, const char*> kPrinterCommands[] = {
    {0x02021ED0, "BAR"},   {0x02021EDC, "CSET"},   {0x02021EE0, "CRES"},  {0x02021EE4, "CENTER"}, {0x02021EE8, "CLEAR"},
    {0x02021EEC, "CX"},    {0x02021EF0, "CADD"},   {0x02021EF4, "HALF"},  {0x02021EF8, "FNAME"},  {0x02021EFC, "FONT"},
    {0x02021F00, "KEY"},   {0x02021F04, "LOPEN"},  {0x02021F08, "LCLOSE"}, {0x02021F0C, "LREP"},  {0x02021F14, "MGLYPH"},
    {0x02021F18, "MSP"},   {0x02021F1C, "MCOMMA"}, {0x02021F20, "MSE"},   {0x02021F24, "PAGE"},   {0x02021F28, "RET"},
    {0x02021F2C, "SADD"},  {0x02021F30, "SALL"},   {0x02021F34, "SRESET"}, {0x02021F38, "SSE"},   {0x02021F3C, "WAIT"},
    // The scanners' keywords: widths W1 to W6, line ends, page breaks, the counted
    // command and the region commands.
    {0x020223C4, "MGLYPH"}, {0x020223C8, "FNAME"}, {0x020223CC, "SADD"}, {0x020223D0, "MSP"}, {0x020223D4, "MCOMMA"},
    {0x020223D8, "LREP"},   {0x020223E0, "RET"},   {0x020223E4, "CLEAR"}, {0x020223E8, "PAGE"}, {0x020223EC, "KEY"},
    {0x02022020, "CLEAR"},  {0x02022024, "PAGE"},  {0x02022028, "KEY"},  {0x02022110, "LCLOSE"}, {0x02022114, "LOPEN"},
};
// clang-format on

class PrinterTest : public TextTest {
protected:
    std::map<u32, u32> widths; // width by code; 8 when absent
    bool checkUser = true;
    u32 drawAdvance = 8, codedAdvance = 10, pollResult = 0, hurryResult = 0;

    void SetUp() override {
        TextTest::SetUp();
        u32 at = kKeywordArea;
        for (auto [pool, text] : kPrinterCommands) PlantPooled(pool, at, text), at += 16;
        const s32 words[] = {kOriginX, kOriginY, kRight, kBottom, 0, kLineHeight};
        for (u32 i = 0; i < 6; i++) Plant32(kTemplate + 4 * i, static_cast<u32>(words[i]));
        for (u32 o = pr::kHurryFn; o <= pr::kPromptFn; o += 4) Plant32(kTemplate + o, kCallbacks + o);
        Plant32(kTemplate + pr::kSetupFn, 0);
        Stub(kCallbacks + pr::kHurryFn, [this](u32* r) { r[0] = hurryResult; });
        Stub(kCallbacks + pr::kAdvancePollFn, [this](u32* r) { r[0] = pollResult; });
        for (u32 o : {pr::kStepEndFn, pr::kNewPageFn, pr::kScrollFn, pr::kStyleFn, pr::kFontFn, pr::kRuleFn,
                      pr::kWaitEndFn, pr::kPromptFn})
            Stub(kCallbacks + o);
        Stub(kCallbacks + pr::kWidthFn, [this](u32* r) { r[0] = widths.count(r[0]) ? widths[r[0]] : 8; });
        Stub(kCallbacks + pr::kCodedWidthFn, [](u32* r) { r[0] = 10 + r[0]; });
        Stub(kCallbacks + pr::kDrawFn, [this](u32* r) { r[0] = drawAdvance; });
        Stub(kCallbacks + pr::kCodedDrawFn, [this](u32* r) { r[0] = codedAdvance; });
        for (const fen::Routine* rt :
             {&InputEdgeReset_routine, &InputRepeatResetB_routine, &InputRepeatLockB_routine, &SndPrinterBlip_routine,
              &SndVeneer17c50_routine, &SndVeneer17c80_routine, &DiagnosticFormat_routine})
            Stub(*rt);
        Returns(TextGlobalByte1_routine.address, 0);
        // Named glyphs: "UP" = 0x2191 in the table of the other languages.
        Plant32(0x02020A98, kNameTable);
        PlantString(kNameTable + 0x40, "UP");
        Plant32(kNameTable, kNameTable + 0x40), Plant32(kNameTable + 4, 0x2191), Plant32(kNameTable + 8, 0);
        Plant32(0x02021F10, kGlyphTable);
        Plant32(0x020223DC, kGlyphTable);
        for (u32 i = 0; i < 8; i++) nds->ARM9Write16(kGlyphTable + 2 * i, static_cast<u16>(0x3000 + i));
        Plant32(0x02021ED4, kDiagRecord);
        for (u32 i = 0; i < 64; i++) Plant32(kDiagRecord + 4 * i, kDiagWord + 4 * i);
        Plant32(0x02021ED8, 0x0211FF00);
        Fill(kPrinter, pr::kSize, 0);
        Call(TextPrinterSetup_routine, {kPrinter, kTemplate, kUserWord});
        Log().clear();
    }

    // Starts a text on an idle printer (a finished one would first wait, state 12).
    void Start(const std::string& text, u32 flags) {
        SetField(pr::kState, pr::kIdle);
        PlantString(kPrinterText, text);
        Call(TextPrinterSetText_routine, {kPrinter, flags, kPrinterText});
        Log().clear();
    }
    // The same with many characters per step, but the page test on.
    void StartWhole(const std::string& text, u32 flags) {
        Start(text, flags);
        SetField(pr::kPerStep, 1000);
    }
    // The record's bytes that no field uses (beside the byte fields and in each region),
    // planted non-zero before every run: a byte field read or stored too wide shows there.
    std::vector<u32> UnusedBytes() const {
        std::vector<u32> at = {99, 158, 159, 169, 170, 171};
        for (u32 i = 0; i < 4; i++) at.push_back(pr::kRegions + i * pr::kRegionSize + 1);
        return at;
    }
    // One run of the printer; it may change its own record only, and there not the
    // template's fields, the user word or the unused bytes (the callbacks are doubles
    // that store nothing).
    u32 Step() {
        const std::vector<u32> unused = UnusedBytes();
        for (u32 i = 0; i < unused.size(); i++) Put8(kPrinter + unused[i], 0x81 + 7 * i);
        MemoryWatch watch = WatchMemory();
        const u32 state = Call(TextPrinterRun_routine, {kPrinter}).r0;
        watch.ExpectChanges(watch.AsLeftWithin({{kPrinter + pr::kFont, kPrinter + pr::kSize}}));
        for (u32 i = 0; i < unused.size(); i++)
            EXPECT_EQ(Peek8(kPrinter + unused[i]), 0x81 + 7 * i) << "unused byte +" << unused[i];
        return state;
    }
    // One run whose whole effect the test gives: these record words, nothing else.
    u32 StepChanging(const std::vector<ChangedBytes>& rows) {
        MemoryWatch watch = WatchMemory();
        const u32 state = Call(TextPrinterRun_routine, {kPrinter}).r0;
        watch.ExpectChanges(rows);
        return state;
    }
    ChangedBytes Word(u32 off, u32 v) const { return At32(kPrinter + off, v); }
    u32 Field(u32 off) { return Peek32(kPrinter + off); }
    s32 SField(u32 off) { return static_cast<s32>(Peek32(kPrinter + off)); }
    void SetField(u32 off, u32 v) { Plant32(kPrinter + off, v); }
    u32 State() { return Field(pr::kState); }
    s32 PenX() { return SField(pr::kPenX); }
    s32 PenY() { return SField(pr::kPenY); }

    struct Glyph {
        s32 x, y;
        u32 code;
        bool operator==(const Glyph&) const = default;
    };
    // Draw-callback calls since the last clear.
    std::vector<Glyph> Drawn(u32 callback = pr::kDrawFn) {
        std::vector<Glyph> out;
        for (const Seen& s : CallsTo(kCallbacks + callback)) {
            if (checkUser) {
                EXPECT_EQ(s.r0, kUserWord);
            }
            out.push_back({static_cast<s32>(s.r1), static_cast<s32>(s.r2), s.r3});
        }
        return out;
    }
    // Calls of a callback since the last clear; each but the font and width ones is handed the printer's
    // user word.
    size_t Count(u32 callback) {
        const std::vector<Seen> calls = CallsTo(kCallbacks + callback);
        const bool takesUser = callback != pr::kFontFn && callback != pr::kWidthFn && callback != pr::kCodedWidthFn;
        if (checkUser && takesUser) {
            for (const Seen& s : calls) EXPECT_EQ(s.r0, kUserWord) << "callback +" << callback;
        }
        return calls.size();
    }
};

} // namespace text_test
