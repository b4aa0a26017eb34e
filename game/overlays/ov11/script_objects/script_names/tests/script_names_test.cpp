// Operand words decoded against hand-worked values, tile pairs, the 8/9-byte
// rules of the name copies, and the veneers' register hand-over.
#include "game/overlays/ov11/tests/ov11_test.h"

namespace script_names_test {
namespace {
using namespace ov11test;

class ScriptNamesTest : public Ov11Test {
protected:
    void SetUp() override {
        Ov11Test::SetUp();
        Plant32(0x022E48DC, 0x3FFF);
        Plant32(0x022E4908, 0x3FFF);
    }
    s32 Decode(u32 word) { return static_cast<s32>(CallChanging(ScriptOperandDecode_routine, {word}, {})); }
    s32 Fixed(u32 word) { return static_cast<s32>(CallChanging(ScriptOperandDecodeFixed_routine, {word}, {})); }
    void Words(u32 at, std::initializer_list<u32> words) {
        for (u32 w : words) Put16(at, w), at += 2;
    }
    // The decoders run for real, so each operand word they are handed shows whole.
    void DecodersThrough() {
        Spy(ScriptOperandDecode_routine.address, [](u32*) { fentest::RunReal(&ScriptOperandDecode); });
        Spy(ScriptOperandDecodeFixed_routine.address, [](u32*) { fentest::RunReal(&ScriptOperandDecodeFixed); });
    }
    void ExpectDecoded(const std::vector<ArgList>& whole, const std::vector<ArgList>& fixed) {
        ExpectCallsTo(ScriptOperandDecode_routine.address, whole);
        ExpectCallsTo(ScriptOperandDecodeFixed_routine.address, fixed);
    }
};

TEST_F(ScriptNamesTest, OperandWordsDecode) {
    struct Case {
        u32 word;
        s32 whole, fixed;
    } cases[] = {
        {0x0000, 0, 0},         {0x0005, 5, 0x500},    {0x4001, -16383, -16383 * 256},
        {0x7FFF, -1, -256},     {0xC0FF, -63, -16129}, {0xC100, -63, -16128},
        {0x8000, 0, 0},         {0x8200, 2, 0x200},    {0xC000, -64, -16384},
        {0x0002, 2, 0x200},     {0x8002, 0, 2},        {0x3FFF, 0x3FFF, 0x3FFF00},
        {0xBFFF, 0x3F, 0x3FFF}, {0xFFFF, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Decode(c.word), c.whole) << std::hex << c.word;
        EXPECT_EQ(Fixed(c.word), c.fixed) << std::hex << c.word;
    }
}

TEST_F(ScriptNamesTest, TilePairsStoreWholeTilesPlusHalfTilesAndKeepFlaggedCoordinates) {
    const u32 ops = kData, pair = kData + 0x20;
    DecodersThrough();
    struct Case {
        u32 fx, fy, tx, ty;
        u32 x, y;
    } cases[] = {
        {2, 0, 5, 1, 0x2C00, 0x800},
        {4, 2, 0x7FFF, 0x8100, 0x11111111,
         0x800 + 0x400},                           // x kept even with a wild operand; y one tile in 1/256 units
        {0, 6, 0x7FFF, 3, 0xFFFFF800, 0x22222222}, // -1 tile
        {0, 0, 0x8001, 0, 8, 0},
        // Flags given in 1/256 units (6 keeps x, 2 adds half a tile to y); tile 258 has a high half.
        {0x8600, 0x8200, 0x7FFF, 0x0102, 0x11111111, 0x102 * 0x800 + 0x400},
        // Half a tile carries x into the high half.
        {2, 0, 0x9F80, 0xC000, 0x10000, 0xFFFE0000},
    };
    for (const Case& c : cases) {
        Words(ops, {c.fx, c.fy, c.tx, c.ty});
        SCOPED_TRACE(testing::Message() << c.fx << " " << c.tx << " " << c.fy << " " << c.ty);
        Plant32(pair, 0x11111111);
        Plant32(pair + 4, 0x22222222);
        ForgetCalls();
        MemoryWatch diff = WatchMemory();
        Call(ScriptOperandTilePair_routine, {ops, pair});
        diff.ExpectChanges({At32(pair, c.x), At32(pair + 4, c.y)});
        std::vector<ArgList> fixed;
        if (c.x != 0x11111111) fixed.push_back({c.tx});
        if (c.y != 0x22222222) fixed.push_back({c.ty});
        ExpectDecoded({{c.fx}, {c.fy}}, fixed);
    }
}

TEST_F(ScriptNamesTest, TilePairDeltaBuildsStartAndEnd) {
    const u32 ops = kData, start = kData + 0x20, end = kData + 0x28, cur = kData + 0x30;
    constexpr u32 kCurX = 0x12345000, kCurY = 0x87656000; // kept coordinates are copied whole
    DecodersThrough();
    struct Case {
        std::vector<u32> words;
        u32 startX, endX, startY, endY;
    } cases[] = {
        // x: tile 3 (as 0x300/256) plus half a tile, moving 2 tiles; y: kept at the current y, moving -1/256 unit.
        {{2, 4, 0x8300, 0x7FFF, 2, 0xFFFF}, 3u * 0x800 + 0x400, 5u * 0x800 + 0x400, kCurY, kCurY - 8},
        // x kept (its tile word invalid), moving -1 tile; y: tile 1, moving 1 tile.
        {{4, 0, 0x7FFF, 1, 0x7FFF, 1}, kCurX, kCurX - 0x800, 0x800, 0x1000},
        // Flags in 1/256 units: x half a tile past tile 258, moving 0x1F80/256 tile; y kept, moving -8 tiles.
        {{0x8200, 0x8400, 0x0102, 0x8100, 0x9F80, 0xC000}, 0x81400, 0x81400 + 0xFC00, kCurY, kCurY - 0x20000},
        // x kept, moving one tile; y 0x100/256 tile plus half a tile, moving 1/256 tile.
        {{0x8400, 0x8200, 0x7FFF, 0x8100, 0x0001, 0x8001}, kCurX, kCurX + 0x800, 0xC00, 0xC08},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words[0]);
        u32 at = ops;
        for (u32 w : c.words) Put16(at, w), at += 2;
        PlantDistinct(start, 16, 4);
        Plant32(cur, kCurX);
        Plant32(cur + 4, kCurY);
        ForgetCalls();
        MemoryWatch diff = WatchMemory();
        Call(ScriptOperandTilePairDelta_routine, {ops, start, end, cur});
        diff.ExpectChanges(
            {At32(start, c.startX), At32(end, c.endX), At32(start + 4, c.startY), At32(end + 4, c.endY)});
        // The deltas first, then the tile words of the coordinates not kept.
        std::vector<ArgList> fixed = {{c.words[4]}, {c.words[5]}};
        if (c.startX != kCurX) fixed.push_back({c.words[2]});
        if (c.startY != kCurY) fixed.push_back({c.words[3]});
        ExpectDecoded({{c.words[0]}, {c.words[1]}}, fixed);
    }
}

TEST_F(ScriptNamesTest, NameCopiesKeepToNineBytes) {
    const u32 src = kData, dst = kData + 0x40;
    PlantString(src, "ABCDefgh1234");
    Fake(CharToLowerAscii_routine.address, [](u32* r) { return r[0] >= 'A' && r[0] <= 'Z' ? r[0] + 0x20 : r[0]; });
    struct Case {
        const fen::Routine* routine;
        bool destFirst;
        std::vector<u8> out; // 10 bytes from dst, 0xEE before
    } cases[] = {
        {&ScriptNameCopyOut_routine, false, {'A', 'B', 'C', 'D', 'e', 'f', 'g', 'h', 0, 0xEE}},
        {&ScriptNameCopyLower_routine, false, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0, 0xEE}},
        {&ScriptNameCopyN_routine, true, {'A', 'B', 'C', 'D', 'e', 'f', 'g', 'h', 0xEE, 0xEE}},
    };
    for (const Case& c : cases) {
        Fill(dst, 10, 0xEE);
        ForgetCalls();
        MemoryWatch diff = WatchMemory();
        const auto out = c.destFirst ? Call(*c.routine, {dst, src}) : Call(*c.routine, {src, dst});
        diff.ExpectChanges({{dst, c.out}});
        if (!c.destFirst) {
            EXPECT_EQ(out.r0, 0u);
        }
        // The lower-casing copy asks for every one of the eight characters.
        std::vector<ArgList> asked;
        if (c.routine == &ScriptNameCopyLower_routine)
            for (char ch : std::string("ABCDefgh")) asked.push_back({static_cast<u32>(ch)});
        ExpectCallsTo(CharToLowerAscii_routine.address, asked);
    }
    // Short names stop at the zero: copied with it, or terminated after.
    PlantString(src, "Q-7z");
    for (const fen::Routine* routine : {&ScriptNameCopyOut_routine, &ScriptNameCopyLower_routine}) {
        Fill(dst, 10, 0xEE);
        Call(*routine, {src, dst});
        EXPECT_EQ(String(dst), routine == &ScriptNameCopyOut_routine ? "Q-7z" : "q-7z");
        EXPECT_EQ(Peek8(dst + 5), 0xEE);
    }
    Fill(dst, 10, 0xEE);
    Call(ScriptNameCopyN_routine, {dst, src});
    EXPECT_EQ(Bytes(dst, 6), (std::vector<u8>{'Q', '-', '7', 'z', 0, 0xEE}));
    MemoryWatch diff = WatchMemory();
    Call(ScriptNameClear_routine, {dst});
    diff.ExpectChanges({At8(dst, 0)});
}

TEST_F(ScriptNamesTest, BlankNamesAndTheBlankComparison) {
    const u32 name = kData, blank = kData + 0x20;
    Plant32(0x022E4658, blank);
    Returns(StrMatchN_routine.address, 7);
    Put8(name, 0);
    EXPECT_EQ(CallChanging(ScriptNameIsBlank_routine, {0}, {}), 1u);
    EXPECT_EQ(CallChanging(ScriptNameIsBlank_routine, {name}, {}), 1u);
    EXPECT_TRUE(CallsTo(StrMatchN_routine.address).empty());
    PlantString(name, "area");
    EXPECT_EQ(CallChanging(ScriptNameIsBlank_routine, {name}, {}), 7u);
    ExpectCallsTo(StrMatchN_routine, {{name, blank, 8}}); // (a, b, at most)
}

TEST_F(ScriptNamesTest, VeneersPassTheirRegistersToTheRomRoutines) {
    const u32 target = 0x02310000, word = kData;
    Returns(target, 0x55);
    Plant32(0x022E4668, target);
    EXPECT_EQ(CallChanging(ScriptNameEquals_routine, {0x100, 0x200, 0x300}, {}), 0x55u);
    Plant32(0x022E46F8, target);
    Plant32(word, 0xDEADBEEF);
    EXPECT_EQ(CallChanging(ScriptLiteralJumpC_routine, {word, 0x400, 0x300}, {ZerosAt(word, 4)}), 0x55u);
    // (a, b, at most 8); then (the cleared word, r1, 0).
    ExpectCallsTo(target, {{0x100, 0x200, 8}, {word, 0x400, 0}});
}

TEST_F(ScriptNamesTest, ModuleInitAndFreeRefreshTheVariantByte) {
    const u32 initByte = kData, freeByte = kData + 8;
    Plant32(0x022E45D8, initByte);
    Plant32(0x022E45F0, freeByte);
    Script<TextGlobalByte0_routine.address>({0x1234, 0x0177});
    PlantDistinct(initByte, 16, 3);
    CallChanging(ScriptObjModule1Init_routine, {}, {At8(initByte, 0x34)}); // the low byte only
    CallChanging(ScriptObjModule1Free_routine, {}, {At8(freeByte, 0x77)});
}

} // namespace
} // namespace script_names_test
