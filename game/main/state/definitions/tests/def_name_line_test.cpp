// The instance name line: planted formats and marker texts, a small host
// formatter behind StrPrintFormatV, and the values each layout passes.
#include <cstdio>

#include "game/main/state/tests/save_fakes.h"

namespace def_name_line_test {
namespace {

using namespace state2test;

constexpr u32 kTexts = 0x02180000, kStyle = 0x02181000, kDefaultStyle = 0x02181100, kInst = 0x02182000;
constexpr u32 kDst = 0x02183000, kScratch = 0x02184000, kTable = 0x02185000, kBuffers = 0x02186000;

std::string GuestText(u32 a) {
    std::string s;
    for (u8 c; (c = static_cast<u8>(RecompRead8(a))) != 0; a++) s.push_back(static_cast<char>(c));
    return s;
}

// %s, %d and %c over the argument words, enough for the planted formats.
u32 FormatInto(u32* r) {
    const std::string format = GuestText(r[1]);
    std::string out;
    u32 arg = r[2];
    for (size_t i = 0; i < format.size(); i++) {
        if (format[i] != '%') {
            out.push_back(format[i]);
            continue;
        }
        const u32 v = RecompRead32(arg);
        arg += 4;
        switch (format[++i]) {
        case 's': out += GuestText(v); break;
        case 'd': out += std::to_string(static_cast<s32>(v)); break;
        default: out.push_back(static_cast<char>(v)); break;
        }
    }
    for (size_t i = 0; i <= out.size(); i++) RecompWrite8(r[0] + static_cast<u32>(i), i < out.size() ? out[i] : 0);
    return static_cast<u32>(out.size());
}

class DefInstNameLineTest : public State2Test {
protected:
    void SetUp() override {
        State2Test::SetUp();
        const char* texts[] = {"%c%d", "%s[%s]", "+", "-", "%c%s%s%s %d/%d", "%c<%s>%s%s %d/%d", "%s %d/%d"};
        for (u32 i = 0; i < 7; i++) {
            PlantString(kTexts + 32 * i, texts[i]);
            Plant32(0x0201373C + 4 * i, kTexts + 32 * i);
        }
        Plant32(0x02013738, kDefaultStyle);
        PutStyle(kDefaultStyle, 1, 0, 0);
        Fake<StrPrintFormatV_routine.address>(FormatInto);
        Fake<TextByIdToScratch_routine.address>([](u32* r) {
            const std::string name = "N" + std::to_string(r[0]);
            for (size_t i = 0; i <= name.size(); i++)
                RecompWrite8(kScratch + static_cast<u32>(i), i < name.size() ? name[i] : 0);
            return kScratch;
        });
        Fake<DefInstCount_routine.address>([this](u32*) { return static_cast<u32>(count); });
        Fake<DefIdInSetA_routine.address>([](u32* r) { return r[0] == 60 || r[0] == 0x8060 ? 1u : 0u; });
    }
    void PutStyle(u32 at, u32 layout, u32 highlight, u32 highlightSetA) {
        Plant32(at, layout);
        Put8(at + 8, highlight);
        Put8(at + 9, highlightSetA);
    }
    void PutInst(u32 flags, u32 flags2, u32 id, u32 stored, u32 extra) {
        Put8(kInst, flags);
        Put16(kInst + 2, flags2);
        Put16(kInst + 4, id);
        Put8(kInst + 6, stored);
        Put8(kInst + 7, extra);
    }
    // The text and its terminator at `at`.
    static ChangedBytes TextAt(u32 at, const std::string& text) {
        ChangedBytes out{at, std::vector<u8>(text.begin(), text.end())};
        out.bytes.push_back(0);
        return out;
    }
    s32 count = 0;
};

TEST_F(DefInstNameLineTest, EachLayoutPassesItsValues) {
    // clang-format off
    struct Case {
        u32 flags, flags2, id, stored, extra;
        s32 count;
        u32 layout, highlight, highlightSetA;
        const char* line;
    } cases[] = {
        {0x01, 0, 7, 3, 0, 3, 0, 0, 0, "N8181[]"},
        {0x01, 0, 7, 3, 5, 3, 0, 0, 0, "N8181[V5]"},
        {0x01, 0, 7, 3, 0x85, 3, 0, 0, 0, "N8181[V133]"}, // the extra byte is unsigned
        {0x09, 0, 7, 3, 5, 9, 1, 0, 0, "M+N8181V5 3/9"},
        {0x05, 0, 7, 3, 5, 9, 1, 0, 0, "M-N8181V5 3/9"},
        {0x09, 0, 7, 3, 5, 9, 2, 0, 0, "M+N8181V5 3/9"},
        {0x09, 0, 7, 3, 5, 9, 3, 0, 0, "M<->N8181V5 3/9"},
        {0x05, 0, 7, 3, 5, 9, 3, 0, 0, "M<+>N8181V5 3/9"},
        {0x05, 0, 7, 3, 5, 9, 4, 0, 0, "M+N8181V5 3/9"},
        {0x21, 0, 7, 200, 127, -2, 5, 0, 0, "N8181 200/-2"},
        {0x21, 0, 7, 3, 0, 3, 1, 0, 0, "W-N8181 3/3"},
        {0x01, 0x0001, 7, 3, 0, 3, 1, 0, 0, "W-N8181 3/3"},
        {0x01, 0x0100, 7, 3, 0, 3, 1, 0, 0, "M-N8181 3/3"},
        {0x01, 0, 7, 3, 0, 3, 1, 1, 0, "W-N8181 3/3"},
        {0x01, 0, 60, 3, 0, 3, 1, 0, 1, "W-N8234 3/3"},
        {0x01, 0, 61, 3, 0, 3, 1, 0, 1, "M-N8235 3/3"},
        {0x01, 0, 0x8060, 3, 0, 3, 1, 0, 1, "W-N41038 3/3"}, // the id is asked unsigned
        {0x09, 0, 7, 0x90, 5, 9, 1, 0, 0, "M+N8181V5 144/9"}, // the stored count is unsigned
        {0x01, 0, 0xFFFF, 3, 0, 3, 0, 0, 0, "N8173[]"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PutInst(c.flags, c.flags2, c.id, c.stored, c.extra);
        PutStyle(kStyle, c.layout, c.highlight, c.highlightSetA);
        count = c.count;
        PlantString(kDst, "untouched");
        calls.clear();
        MemoryWatch watch = WatchMemory();
        const u32 length = Call(DefInstNameFormat_routine, {kDst, kInst, kStyle}).r0;
        watch.ExpectChanges({TextAt(kDst, c.line), {kScratch, Bytes(kScratch, 8)}}); // the name is the fake's
        EXPECT_EQ(length, std::string(c.line).size());
        // The count is asked of the instance itself, by the layouts that show it.
        ExpectCallsTo(DefInstCount_routine, c.layout == 0 ? std::vector<ArgList>{} : std::vector<ArgList>{{kInst}});
    }
}

TEST_F(DefInstNameLineTest, DefaultStyleAndLayoutsPastFive) {
    PutInst(0x09, 0, 7, 3, 5);
    count = 4;
    Call(DefInstNameFormat_routine, {kDst, kInst, 0});
    EXPECT_EQ(String(kDst), "M+N8181V5 3/4");
    // Layout 6 writes nothing, but the extra text is still formatted (the byte unsigned, after 'V').
    PutInst(0x09, 0, 7, 3, 0xC5);
    std::string extra;
    Fake<StrPrintFormatV_routine.address>([&extra](u32* r) {
        const u32 n = FormatInto(r);
        extra = GuestText(r[0]);
        return n;
    });
    for (u32 layout : {6u, 0xFFFFFFFFu}) {
        PutStyle(kStyle, layout, 0, 0);
        PlantString(kDst, "untouched");
        calls.clear(), extra.clear();
        MemoryWatch watch = WatchMemory();
        Call(DefInstNameFormat_routine, {kDst, kInst, kStyle});
        watch.ExpectUnchanged();
        ASSERT_EQ(CallsTo(StrPrintFormatV_routine.address).size(), 1u);
        EXPECT_EQ(CallsTo(StrPrintFormatV_routine.address)[0].r1, kTexts);
        EXPECT_EQ(extra, "V197");
        EXPECT_TRUE(CallsTo(TextByIdToScratch_routine.address).empty());
    }
}

TEST_F(DefInstNameLineTest, ToSlotRegistersTheTextBuffer) {
    Plant32(0x02024FE4, kBuffers);
    PutInst(0x01, 0, 7, 3, 0);
    PutStyle(kStyle, 0, 0, 0);
    for (u32 n : {0u, 3u, 9u}) {
        Plant32(kTable + 16 + 4 * n, 0);
        MemoryWatch watch = WatchMemory();
        Call(DefInstNameToSlot_routine, {kTable, n, kInst, kStyle});
        watch.ExpectChanges({At32(kTable + 16 + 4 * n, n | 0x10000),
                             TextAt(kBuffers + 128 * n, "N8181[]"),
                             {kScratch, Bytes(kScratch, 8)}});
    }
}

TEST_F(DefInstNameLineTest, FormatDHandsItsValuesOnAsOneList) {
    PlantString(kTexts + 0x300, "%d,%d,%d,%d,%s");
    PlantString(kTexts + 0x380, "ok");
    PlantString(kDst, "untouched text");
    MemoryWatch watch = WatchMemory();
    const u32 n = CallWith(StrPrintFormatD_routine.address, {kDst, kTexts + 0x300, 1, static_cast<u32>(-2)},
                           {3, 4, kTexts + 0x380})
                      .r0;
    watch.ExpectChanges({TextAt(kDst, "1,-2,3,4,ok")}); // the line and its end; the spill is on the stack
    // The list starts at r2's slot of the four registers spilled just below the stack values.
    ExpectCallsTo(StrPrintFormatV_routine, {{kDst, kTexts + 0x300, callSp - 8}});
    EXPECT_EQ(String(kDst), "1,-2,3,4,ok");
    EXPECT_EQ(n, 11u);
    EXPECT_EQ(Reg(13), callSp);
}

} // namespace
} // namespace def_name_line_test
