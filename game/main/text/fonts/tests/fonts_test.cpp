// Fonts, text palettes, frame styles and the window system's start-up, with
// the file, palette and window services as recording fakes.
#include "game/main/text/tests/text_fakes.h"

namespace text2test {
namespace fonts_test {
namespace {

constexpr u32 kFontTable = 0x02150100, kFontState = 0x02150200, kFlags = 0x02150300, kFrameState = 0x02150400;
constexpr u32 kPalA = 0x02151000, kPalB = 0x02152000, kPalC = 0x02153000;
constexpr u32 kFiles = 0x02160000; // where loaded files land
constexpr u32 kSwapBuffer = kFontState + kFontSwapBuffer;

class TextFontsTest : public Text2Test {
protected:
    std::map<std::string, std::vector<u8>> files;
    std::vector<std::string> order;
    std::map<u32, std::map<u32, u32>> palettes; // buffer -> index -> colour record
    std::vector<u32> freed;
    u32 fileTop = kFiles;

    void SetUp() override {
        Text2Test::SetUp();
        Fake<FileLoadToBuffer_routine.address>([this](u32* r) {
            const std::string path = GuestString(r[1]);
            EXPECT_EQ(r[2], 1u) << path;
            order.push_back("load " + path);
            const std::vector<u8>& data = files[path];
            for (size_t i = 0; i < data.size(); i++) RecompWrite8(fileTop + static_cast<u32>(i), data[i]);
            RecompWrite32(r[0], fileTop);
            RecompWrite32(r[0] + 4, static_cast<u32>(data.size()));
            fileTop += (static_cast<u32>(data.size()) + 0x100) & ~0xFFu;
            return r[0];
        });
        Fake<FileBufferFree_routine.address>([this](u32* r) {
            freed.push_back(RecompRead32(r[0]));
            RecompWrite32(r[0], 0);
            RecompWrite32(r[0] + 4, 0);
            return 0u;
        });
        Fake<PaletteBufWrite_routine.address>([this](u32* r) {
            palettes[r[0]][r[1]] = RecompRead32(r[2]);
            r[1] = r[2] = r[3] = 0; // as any callee may
            return 0u;
        });
        for (u32 pool : {0x02027370u, 0x020275A4u}) Plant32(pool, kPalA);
        for (u32 pool : {0x02027374u, 0x020275A8u}) Plant32(pool, kPalB);
        Plant32(0x020275B8, kPalC);
        for (u32 pool : {0x02026FF4u, 0x02027158u, 0x0202716Cu, 0x02027378u, 0x020275BCu}) Plant32(pool, kFlags);
        for (u32 pool : {0x02025B7Cu, 0x02025B8Cu, 0x02025C08u, 0x02025C70u}) Plant32(pool, kFontState);
        for (u32 pool : {0x02025C10u, 0x02025C74u}) Plant32(pool, kSwapBuffer);
        for (u32 pool : {0x0202717Cu, 0x02027220u}) Plant32(pool, kFrameState);
        Plant32(0x02025B70, kFontTable);
        Plant32(0x0202736C, 0xAA000000);
        Plant32(0x020275A0, 0xBB000000);
        for (u32 pool : {0x02025C78u, 0x020275ACu}) PoolString(pool, "upper");
        PoolString(0x0202759C, "frame");
        // Style tables: record s names "res<s>", "tiles<s>", "colours<s>".
        const u32 res = Reserve(36), tiles = Reserve(36), colours = Reserve(36);
        for (u32 s = 0; s < 3; s++) {
            Plant32(res + 12 * s, Str("res" + std::to_string(s)));
            Plant32(tiles + 12 * s, Str("tiles" + std::to_string(s)));
            Plant32(colours + 12 * s, Str("colours" + std::to_string(s)));
        }
        Plant32(0x0202721C, res);
        Plant32(0x0202726C, tiles);
        Plant32(0x020275B0, colours);
        std::vector<u8> upper, frame, style;
        for (u32 i = 0; i < 128; i++) upper.insert(upper.end(), {u8(i), u8(i + 1), u8(i + 2), 0xEE});
        for (u32 i = 0; i < 32; i++) frame.insert(frame.end(), {u8(i), u8(2 * i), u8(3 * i), u8(4 * i)});
        for (u32 i = 0; i < 48; i++) {
            const u32 c = i == 47 ? 0x7FFF : i | (i + 1) << 5 | (i + 2) << 10;
            style.insert(style.end(), {u8(c), u8(c >> 8)});
        }
        files["upper"] = upper;
        files["frame"] = frame;
        for (u32 s = 0; s < 3; s++) {
            files["colours" + std::to_string(s)] = style;
            files["tiles" + std::to_string(s)] = {1, 2, 3, 4, 5, 6, 7, 8};
        }
    }
};

TEST_F(TextFontsTest, FontFilesLoadFillsTableAndState) {
    PoolString(0x02025B6C, "font0");
    PoolString(0x02025B74, "font1");
    PoolString(0x02025B78, "small");
    files["font0"] = {3, 0, 0, 0};
    files["font1"] = {4, 0, 0, 0};
    files["small"] = {9};
    Plant32(kFontState + kFontMode, 3);
    Call(TextFontFilesLoad_routine, {});
    EXPECT_EQ(order, (std::vector<std::string>{"load font0", "load font1", "load small"}));
    const u32 f0 = Peek32(kFontTable + kFontFile0), f1 = Peek32(kFontTable + kFontFile1);
    EXPECT_EQ(Peek32(f0), 3u);
    EXPECT_EQ(Peek32(f1), 4u);
    EXPECT_EQ(Peek32(kFontTable + kFontRecords0), f0 + 4);
    EXPECT_EQ(Peek32(kFontTable + kFontRecords1), f1 + 4);
    EXPECT_EQ(Peek32(kFontTable + kFontRows0), 11u);
    EXPECT_EQ(Peek32(kFontTable + kFontRows1), 11u);
    EXPECT_EQ(Peek8(Peek32(kFontState + kFontSmall)), 9u);
    EXPECT_EQ(Peek32(kFontState + kFontMode), 0u);
    EXPECT_EQ(Peek8(kFontState + kFontShadow), 1u);
    EXPECT_TRUE(freed.empty()); // the fonts stay loaded

    Call(TextFontSelect_routine, {2});
    EXPECT_EQ(Peek32(kFontState + kFontMode), 2u);
}

TEST_F(TextFontsTest, FramePaletteLoadWritesAllThreeBuffers) {
    Call(TextFramePaletteLoad_routine, {1});
    EXPECT_EQ(order, (std::vector<std::string>{"load frame", "load upper", "load colours1"}));
    EXPECT_EQ(freed.size(), 3u);
    for (u32 buffer : {kPalA, kPalB}) {
        ASSERT_EQ(palettes[buffer].size(), 32u + 128);
        EXPECT_EQ(palettes[buffer][16], 0x00000000u);
        EXPECT_EQ(palettes[buffer][47], (31u * 4) << 24 | (31u * 3) << 16 | (31u * 2) << 8 | 31);
        EXPECT_EQ(palettes[buffer][128], 0xAA020100u); // fourth byte from the template, not the file
        EXPECT_EQ(palettes[buffer][255], 0xAA81807Fu);
    }
    ASSERT_EQ(palettes[kPalC].size(), 48u);
    EXPECT_EQ(palettes[kPalC][0], 0xBB000000u | (2u * 8) << 16 | (1u * 8) << 8 | 0);
    EXPECT_EQ(palettes[kPalC][256], 0xBB000000u | (18u * 8) << 16 | (17u * 8) << 8 | 16 * 8);
    EXPECT_EQ(palettes[kPalC][527], 0xBBF8F8F8u); // 0x7FFF
    EXPECT_FALSE(palettes[kPalC].count(16));
    for (u32 flag : {kFlagPaletteA, kFlagPaletteB, kFlagPaletteC}) EXPECT_EQ(Peek8(kFlags + flag), 1u);
}

TEST_F(TextFontsTest, SwapLoadAndRestore) {
    const u32 names1 = Reserve(8), names2 = Reserve(8);
    Plant32(names1 + 4, Str("one"));
    Plant32(names2 + 4, Str("two"));
    Plant32(0x02025C00, names1);
    Plant32(0x02025C0C, names2);
    PoolString(0x02025C04, "alt_%s");
    files["alt_one"] = files["upper"];
    files["alt_two"] = {42}; // the same format names the font
    Plant32(kFrameState, 0);
    Put8(kFrameState + 2, 2);
    // Restore without a swap: only the colours are reloaded.
    Plant32(kFontState + kFontSmall, 0x02170000);
    PlantZero(kFontState + kFontSavedSmall, 4), PlantZero(kSwapBuffer, 8);
    Call(TextPaletteSwapRestore_routine, {});
    EXPECT_EQ(order, (std::vector<std::string>{"load upper", "load frame", "load upper", "load colours2"}));
    EXPECT_EQ(Peek32(kFontState + kFontSmall), 0x02170000u);
    EXPECT_EQ(freed.size(), 4u);

    order.clear();
    freed.clear();
    Call(TextPaletteSwapLoad_routine, {1});
    EXPECT_EQ(order, (std::vector<std::string>{"load alt_one", "load alt_two"}));
    EXPECT_EQ(Peek32(kFontState + kFontSavedSmall), 0x02170000u);
    const u32 swapped = Peek32(kFontState + kFontSmall);
    EXPECT_EQ(Peek8(swapped), 42u);
    EXPECT_EQ(Peek32(kSwapBuffer), swapped);

    order.clear();
    freed.clear();
    Call(TextPaletteSwapRestore_routine, {});
    ASSERT_FALSE(freed.empty());
    EXPECT_EQ(freed.front(), swapped);
    EXPECT_EQ(Peek32(kSwapBuffer), 0u);
    EXPECT_EQ(Peek32(kSwapBuffer + 4), 0u);
    EXPECT_EQ(Peek32(kFontState + kFontSmall), 0x02170000u);
    EXPECT_EQ(Peek32(kFontState + kFontSavedSmall), 0u);
}

TEST_F(TextFontsTest, FrameStyleSetAndWindowSystemInit) {
    const u32 content = Reserve(32);
    for (u32 i = 0; i < 32; i += 2) Put16(content + i, 0x100 + i);
    const u32 area = Reserve(8), tileDest = Reserve(16), slots = Reserve(0x1180 + 8), records = Reserve(20 * 48);
    const u32 w = Reserve(16), zeroA = Reserve(8), zeroB = Reserve(8);
    Plant32(0x02027224, area);
    Plant32(0x02027270, tileDest);
    Fake<ResLoadByName_routine.address>([this, content](u32* r) {
        order.push_back("res " + GuestString(r[1]) + " " + std::to_string(r[2]));
        RecompWrite32(r[0] + 4, content);
        return content;
    });
    Fake<ObjRecVeneer1e12c_routine.address>([this](u32*) { return order.push_back("veneer"), 0u; });
    Fake<ResFn1e13c_routine.address>([this](u32*) { return order.push_back("release"), 0u; });
    Fake<MemCopy32_routine.address>([this](u32* r) {
        for (u32 i = 0; i < r[2]; i++) RecompWrite8(r[0] + i, RecompRead8(r[1] + i));
        return order.push_back("copy " + std::to_string(r[2])), 0u;
    });

    Call(TextFrameStyleSet_routine, {2});
    EXPECT_EQ(order, (std::vector<std::string>{"res res2 768", "veneer", "release", "load tiles2", "copy 8",
                                               "load frame", "load upper", "load colours2"}));
    EXPECT_EQ(Peek16(kFrameState + 72), 0x10Cu);
    EXPECT_EQ(Bytes(area, 8), (std::vector<u8>{0x10, 1, 0x12, 1, 0x14, 1, 0x16, 1}));
    EXPECT_EQ(Peek32(kFrameState + 84), 0x1F000u);
    EXPECT_EQ(Peek16(kFrameState + 88), 0x1Fu);
    EXPECT_EQ(Peek8(kFrameState + 2), 2u);
    EXPECT_EQ(Bytes(tileDest, 8), (std::vector<u8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Call(TextFrameStyleGet_routine, {}).r0, 2u);

    // Start-up.
    order.clear();
    Plant32(0x02026FEC, w);
    Plant32(w + 8, 0x55);
    Plant32(0x02026FF0, slots);
    Fill(slots, 0x1180 + 8, 0x77);
    Plant32(0x02026FF8, records);
    Plant32(0x02027038, zeroA);
    Plant32(0x0202703C, zeroB);
    for (u32 i = 0; i < 9; i++) Plant32(0x02026FFC + 4 * i, 0x02180000 + i);
    for (u32 i = 0; i < 6; i++) Plant32(0x02027020 + 4 * i, 0x02190000 + i);
    Fill(kFlags, 12, 0x33);
    Plant32(kFrameState, 0xFFFFFFFF);
    auto log = [this](const char* name) {
        return [this, name](u32* r) {
            order.push_back(std::string(name) + " " + std::to_string(r[0]) + " " + std::to_string(r[1]) + " " +
                            std::to_string(r[2]) + " " + std::to_string(r[3]) + " " +
                            std::to_string(fen::StackArg(0)));
            return 0u;
        };
    };
    Fake<WindowCursorStateReset_routine.address>([this, records](u32* r) {
        EXPECT_EQ((r[0] - records) % 48, 4u);
        if (r[0] == records + 4) order.push_back("cursor records");
        return 0u;
    });
    Fake<BgMapInit_routine.address>(log("map"));
    Fake<PaletteBufInit_routine.address>(log("palette"));
    Fake<MemZero8_routine.address>(log("zero"));
    Fake<WindowCursorObjInit_routine.address>([this](u32*) { return order.push_back("startA"), 0u; });
    Fake<PointerSpriteInit_routine.address>([this](u32*) { return order.push_back("startB"), 0u; });
    Fake<FadeBoxTableCreate_routine.address>([this](u32*) { return order.push_back("startC"), 0u; });
    Fake<WindowMainIndexVeneer_routine.address>([this](u32*) {
        EXPECT_EQ(RecompRead16(kFlags + 6), 0u);
        return order.push_back("startD"), 0u;
    });
    Call(TextWindowSystemInit_routine, {});
    const std::vector<std::string> expected = {"cursor records",
                                               "map 35127296 0 35127297 35127298 0",
                                               "map 35127299 0 35127300 35127301 0",
                                               "map 35127302 0 35127303 35127304 0",
                                               "palette 35192832 1 512 35192833 0",
                                               "palette 35192834 3 512 35192835 0",
                                               "palette 35192836 3 768 35192837 0",
                                               "zero " + std::to_string(zeroA) + " 2560 ",
                                               "zero " + std::to_string(zeroB) + " 20 ",
                                               "res res0 768",
                                               "veneer",
                                               "release",
                                               "load tiles0",
                                               "copy 8",
                                               "load frame",
                                               "load upper",
                                               "load colours0",
                                               "startA",
                                               "startB",
                                               "startC",
                                               "startD"};
    ASSERT_EQ(order.size(), expected.size());
    for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(order[i].substr(0, expected[i].size()), expected[i]) << i;
    EXPECT_EQ(Bytes(slots, 0x1180), std::vector<u8>(0x1180, 0));
    EXPECT_EQ(Peek8(slots + 0x1180), 0x77u);
    EXPECT_EQ(Peek8(w + 2), 1u);
    EXPECT_EQ(Peek32(w + 8), 0u);
    for (u32 i = 0; i < 20; i++) {
        EXPECT_EQ(Peek8(records + 48 * i), 0u);
        EXPECT_EQ(Peek8(records + 48 * i + 44), 0xFEu);
    }
    EXPECT_EQ(Bytes(kFlags, 12), (std::vector<u8>{1, 1, 0x33, 0xFE, 1, 0xFE, 0, 0, 1, 0, 1, 0}));
    EXPECT_EQ(Peek8(kFrameState + 2), 0u);
}

TEST_F(TextFontsTest, SmallAccessors) {
    Put8(kFlags + kFlagPaletteC, 0);
    Call(TextPaletteFlagSet_routine, {});
    EXPECT_EQ(Peek8(kFlags + kFlagPaletteC), 1u);
    Call(TextPaletteFlagClear_routine, {});
    EXPECT_EQ(Peek8(kFlags + kFlagPaletteC), 0u);

    Plant32(0x020275D4, 11);
    Plant32(0x020275D8, 22);
    Plant32(0x020275F0, 33);
    Plant32(0x020275F4, 44);
    const u32 out = Reserve(16);
    Call(TextAddrPairA_routine, {out, out + 4});
    Call(TextAddrPairB_routine, {out + 8, out + 12});
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek32(out + 4 * i), 11u * (i + 1));

    Plant32(0x02027388, 0x02100000);
    Plant32(0x0202738C, 1000);
    Fake<0x02100000>([](u32* r) { return r[0] + r[1] + r[2]; });
    EXPECT_EQ(Call(TextFwd737c_routine, {1, 20, 300}).r0, 1320u);
}

} // namespace
} // namespace fonts_test
} // namespace text2test
