// The text module's globals and start-up, the text file, the glyph table
// search, the scratch ring and the module's veneers.
#include <algorithm>

#include "game/main/text/tests/text_fixture.h"

namespace text_test {
namespace {

constexpr u32 kGlobal = 0x02100000, kByteMap = 0x02100010, kTable = 0x02101000, kGlyphs = 0x02102000;
constexpr u32 kTarget = 0x02180000;

TEST_F(TextTest, GlobalBytesAreSigned) {
    Plant32(0x020205BC, kGlobal);
    Plant32(0x020205AC, kGlobal);
    PlantBytes(kGlobal, {0x05, 0x80});
    EXPECT_EQ(CallChanging(TextGlobalByte0_routine, {}, {}), 5u);
    EXPECT_EQ(CallChanging(TextGlobalByte1_routine, {}, {}), 0xFFFFFF80u);
    PlantBytes(kGlobal, {0xFF, 0x03});
    EXPECT_EQ(CallChanging(TextGlobalByte0_routine, {}, {}), 0xFFFFFFFFu);
    EXPECT_EQ(CallChanging(TextGlobalByte1_routine, {}, {}), 3u);
}

TEST_F(TextTest, ByteMapAndItsQuery) {
    Plant32(0x020205E0, kByteMap);
    PlantBytes(kByteMap, {10, 11, 12, 13, 14, 15, 16, 17, 0xF0, 99});
    const struct {
        u32 i, want;
    } cases[] = {{0xFFFFFFFF, 0xFFFFFFFF}, {0, 10},         {3, 13},
                 {8, 0xFFFFFFF0},          {9, 0xFFFFFFFF}, {0x80000000, 0xFFFFFFFF}};
    for (auto c : cases) EXPECT_EQ(CallChanging(TextTableByte9_routine, {c.i}, {}), c.want) << c.i;

    // The query fills a stack buffer whose first byte, signed, indexes the map.
    for (auto [first, want] : {std::pair<u8, u32>{2, 12}, {0x88, 0xFFFFFFFF}}) {
        u32 buffer = 0;
        Stub(PoolWordVeneer_routine, [&buffer, first = first](u32* r) {
            buffer = r[0];
            RecompWrite8(r[0], first);
        });
        Log().clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TextQueryTableByte_routine, {}).r0, want);
        watch.ExpectUnchanged(); // the buffer is the routine's stack
        ExpectCallsTo(PoolWordVeneer_routine, {{buffer}});
        EXPECT_LT(buffer, kStackTop);
        EXPECT_GE(buffer, kStackTop - 96);
    }
}

TEST_F(TextTest, StartUpSequences) {
    for (const fen::Routine* r : {&TextQueryTableByte_routine, &TextFileStart_routine, &TextSplitThreeChars_routine,
                                  &TextNoOpA_routine, &TextFileSelect_routine})
        Stub(*r);
    MemoryWatch start = WatchMemory();
    Call(TextModuleStart_routine, {});
    start.ExpectUnchanged();
    ExpectCallList({{TextQueryTableByte_routine.address, {}},
                    {TextFileStart_routine.address, {}},
                    {TextSplitThreeChars_routine.address, {}}});
    Log().clear();
    MemoryWatch restart = WatchMemory();
    Call(TextModuleRestart_routine, {});
    restart.ExpectUnchanged();
    ExpectCallList(
        {{TextNoOpA_routine.address, {}}, {TextFileSelect_routine.address, {}}, {TextNoOpA_routine.address, {}}});
}

// The glyph of table entry i; from entry 150 on two-byte glyph codes past 0x7FFF.
u32 Glyph(u32 i) { return 1000 + i + (i >= 150 ? 0x8000 : 0); }

TEST_F(TextTest, CharToGlyphMatchesBinarySearchOverTheTable) {
    Plant32(0x020254F0, kTable);
    Plant32(0x020254F4, kGlyphs);
    std::vector<u32> codes;
    for (u32 i = 0; i < 220; i++) {
        const u32 code = 5 + 3 * i + (i > 100 ? 0x8000 : 0);
        codes.push_back(code);
        nds->ARM9Write16(kTable + 4 * i, static_cast<u16>(code));
        nds->ARM9Write16(kGlyphs + 4 * i, static_cast<u16>(Glyph(i)));
    }
    auto model = [&](u32 code) -> u32 {
        auto it = std::lower_bound(codes.begin(), codes.end(), code);
        return it != codes.end() && *it == code ? Glyph(static_cast<u32>(it - codes.begin())) : 0;
    };
    std::vector<u32> probes = {
        0, 1, 4, 5, 6, codes[1], codes[100], codes[101], codes[218], codes[219], codes[219] + 1, 0xFFFF, 0x10005};
    for (u32 i = 0; i < 220; i += 7) probes.push_back(codes[i]), probes.push_back(codes[i] + 1);
    for (u32 code : probes)
        EXPECT_EQ(CallChanging(TextCharToGlyph_routine, {code}, {}), model(code & 0xFFFF)) << code;
}

TEST_F(TextTest, FileSelectOpensOnlyWhenTheWantedFileChanges) {
    constexpr u32 kState = 0x02100100, kFile = 0x02100200, kPaths = 0x02100300;
    Plant32(0x0202587C, kState);
    Plant32(0x02025880, kFile);
    Plant32(0x02025884, kPaths);
    Plant32(kPaths, 0x02100400);
    Plant32(kPaths + 4, 0x02100500);
    const u32 begin = FileAccessBegin_routine.address, close = FileCloseChecked_routine.address,
              init = FileInitVeneer_routine.address, open = FileOpenRetry_routine.address,
              end = FileAccessEnd_routine.address;
    for (u32 a : {begin, close, init, open, end}) Stub(a);
    const u32 byte0 = TextGlobalByte0_routine.address;
    // The open index is compared signed: -1 wanted with none open opens nothing.
    const struct {
        u8 open;
        s32 wanted;
        std::vector<CallRow> calls;
    } cases[] = {
        {0xFF, 0, {{byte0, {}}, {begin, {}}, {init, {kFile}}, {open, {kFile, 0x02100400}}, {end, {}}}},
        {0, 0, {{byte0, {}}}},
        {0xFF, -1, {{byte0, {}}}},
        {0, 1, {{byte0, {}}, {begin, {}}, {close, {kFile}}, {init, {kFile}}, {open, {kFile, 0x02100500}}, {end, {}}}},
        {1, 0, {{byte0, {}}, {begin, {}}, {close, {kFile}}, {init, {kFile}}, {open, {kFile, 0x02100400}}, {end, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.open} << " " << c.wanted);
        Log().clear();
        Returns(byte0, static_cast<u32>(c.wanted));
        PlantBytes(kState, {c.open});
        MemoryWatch watch = WatchMemory();
        Call(TextFileSelect_routine, {});
        if (c.calls.size() == 1)
            watch.ExpectUnchanged();
        else
            watch.ExpectChanges({At8(kState, static_cast<u32>(c.wanted))});
        ExpectCallList(c.calls);
    }
}

TEST_F(TextTest, FileStartClearsTheRecordThenSelects) {
    Plant32(0x02025814, 0x02100600);
    Fill(0x02100600, 12, 0xAA);
    Stub(TextFileSelect_routine);
    Through(MemZero8_routine, &MemZero8);
    CallChanging(TextFileStart_routine, {}, {ZerosAt(0x02100600, 8)});
    ExpectCallList({{MemZero8_routine.address, {0x02100600, 8}}, {TextFileSelect_routine.address, {}}});
}

TEST_F(TextTest, SplitThreeCharsCopiesOneByteIntoEachSlot) {
    Plant32(0x02023644, 0x02100700);
    Plant32(0x02023648, 0x02100800);
    Stub(TextCopyBounded_routine);
    CallChanging(TextSplitThreeChars_routine, {}, {}); // r4-r11 the caller's: the fixture's check
    ExpectCallsTo(TextCopyBounded_routine,
                  {{0x02100700, 0x02100800, 1}, {0x02100704, 0x02100801, 1}, {0x02100708, 0x02100802, 1}});
}

TEST_F(TextTest, TableAddressesAndTheirExtraRegisters) {
    Plant32(0x02024FE4, 0x02110000);
    Plant32(0x02027608, 0x02120000);
    for (u32 i : {0u, 1u, 5u}) {
        MemoryWatch watch = WatchMemory(); // computed in registers only
        auto rec = Call(TextRecord128At_routine, {i});
        EXPECT_EQ(rec.r0, 0x02110000 + 128 * i);
        EXPECT_EQ(rec.r1, 0x02110000u);
        auto slot = Call(WindowSlotAddress_routine, {i});
        EXPECT_EQ(slot.r0, 0x02120000 + 224 * i);
        EXPECT_EQ(slot.r1, 224u);
        EXPECT_EQ(Reg(2), 0x02120000u);
        watch.ExpectUnchanged();
    }
}

// Each veneer reaches the pool word's target with the registers it sets, and the
// target returns straight to the veneer's caller.
TEST_F(TextTest, VeneersJumpThroughTheirPoolWords) {
    const struct {
        const fen::Routine* veneer;
        u32 pool;
        s32 r1, r2;
    } cases[] = {
        {&TextVeneer20880_routine, 0x02020888, -1, -1},
        {&TextVeneer238e0_routine, 0x020238EC, -1, 0},
        {&TextVeneer235f8_routine, 0x02023600, -1, -1},
        {&TextVeneer23604_routine, 0x0202360C, -1, -1},
        {&Veneer265a8_routine, 0x020265B8, 0x51525354, 0x52535455},
        {&TextCopyByIdVeneer_routine, 0x020258C0, -1, -1},
    };
    Plant32(0x020265BC, 0x51525354); // whole words
    Plant32(0x020265C0, 0x52535455);
    Stub(kTarget);
    for (const auto& c : cases) {
        Log().clear();
        Plant32(c.pool, kTarget);
        CallChanging(*c.veneer, {11, 22, 33, 44}, {});
        ExpectCallsTo(kTarget,
                      {{11, c.r1 < 0 ? 22u : static_cast<u32>(c.r1), c.r2 < 0 ? 33u : static_cast<u32>(c.r2), 44}});
    }
}

TEST_F(TextTest, NoOpsReturnAtOnce) {
    CallChanging(TextNoOpA_routine, {1}, {});
    CallChanging(TextNoOpB_routine, {1}, {});
    EXPECT_TRUE(Log().empty());
}

class ScratchRingTest : public TextTest {
protected:
    static constexpr u32 kRing = 0x02100900, kScratch = 0x02130000;
    void SetUp() override {
        TextTest::SetUp();
        Plant32(0x020258B0, kRing);
        Plant32(0x020258B4, kScratch);
        // The hook writes "T<id>" into the buffer it is given.
        Stub(TextLoadById_routine, [](u32* r) {
            WriteGuestString(r[0], "T" + std::to_string(r[1]));
            r[0] = 0xDEAD;
        });
    }
};

TEST_F(ScratchRingTest, NineRequestsWrapAndTheNinthOverwritesTheFirst) {
    nds->ARM9Write16(kRing + 4, 6);
    std::vector<u32> got;
    for (u32 id = 1; id <= 9; id++) {
        SCOPED_TRACE(id);
        Log().clear();
        MemoryWatch watch = WatchMemory();
        const u32 buffer = Call(TextByIdToScratch_routine, {id}).r0;
        got.push_back((buffer - kScratch) / 1024);
        const std::string text = "T" + std::to_string(id) + '\0';
        watch.ExpectChanges({At16(kRing + 4, (6 + id) % 8), {buffer, std::vector<u8>(text.begin(), text.end())}});
        ExpectCallsTo(TextLoadById_routine, {{buffer, id}});
    }
    EXPECT_EQ(got, (std::vector<u32>{6, 7, 0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(GuestString(kScratch + 6 * 1024), "T9");
    EXPECT_EQ(GuestString(kScratch + 7 * 1024), "T2");
}

TEST_F(ScratchRingTest, IndexIsStoredMaskedToEight) {
    // The buffer comes from the whole halfword read, whatever it holds: past a byte, bit 15 not a sign.
    struct Case {
        u16 index;
        u16 stored;
    } cases[] = {{15, 0}, {0x8109, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        nds->ARM9Write16(kRing + 4, c.index);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TextScratchBufferNext_routine, {}).r0, kScratch + u32{c.index} * 1024);
        watch.ExpectStores({{kRing + 4, 2, c.stored}}); // the halfword index only
    }
}

} // namespace
} // namespace text_test
