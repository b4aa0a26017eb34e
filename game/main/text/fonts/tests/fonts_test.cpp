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
            freed.push_back(RecompRead32(r[0])); // the buffer's words are the caller's to clear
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
    const u32 font0 = PoolString(0x02025B6C, "font0"), font1 = PoolString(0x02025B74, "font1");
    const u32 small = PoolString(0x02025B78, "small");
    files["font0"] = {3, 0, 0, 0};
    files["font1"] = {4, 0, 0, 0};
    files["small"] = {9};
    PlantDistinct(kFontTable, 24, 1);
    PlantDistinct(kFontState, 24, 2);
    Plant32(kFontState + kFontMode, 3);
    MemoryWatch watch = WatchMemory();
    Call(TextFontFilesLoad_routine, {});
    const u32 f0 = kFiles, f1 = kFiles + 0x100, f2 = kFiles + 0x200;
    EXPECT_EQ((std::vector<u32>{Peek32(f0), Peek32(f1), Peek8(f2)}), (std::vector<u32>{3, 4, 9}));
    watch.ExpectStores({{kFontTable + kFontFile0, 4, f0},
                        {kFontTable + kFontRecords0, 4, f0 + 4},
                        {kFontTable + kFontFile1, 4, f1},
                        {kFontTable + kFontRecords1, 4, f1 + 4},
                        {kFontState + kFontSmall, 4, f2},
                        {kFontState + kFontMode, 4, 0},
                        {kFontTable + kFontRows0, 4, 11},
                        {kFontTable + kFontRows1, 4, 11},
                        {kFontState + kFontShadow, 1, 1}});
    const auto loads = CallsTo(FileLoadToBuffer_routine.address);
    ASSERT_EQ(loads.size(), 3u);
    const u32 buffer = loads[0].r0; // the routine's own FileBuffer
    ExpectCallsTo(FileLoadToBuffer_routine, {{buffer, font0, 1}, {buffer, font1, 1}, {buffer, small, 1}});
    EXPECT_TRUE(freed.empty()); // the fonts stay loaded

    MemoryWatch select = WatchMemory();
    Call(TextFontSelect_routine, {2});
    select.ExpectStores({{kFontState + kFontMode, 4, 2}});
}

TEST_F(TextFontsTest, FramePaletteLoadWritesAllThreeBuffers) {
    PlantDistinct(kFlags, 12, 3);
    MemoryWatch watch = WatchMemory();
    Call(TextFramePaletteLoad_routine, {1});
    // Off its stack only the flags and the files the fake loaded.
    std::vector<ChangedBytes> changes = {At8(kFlags + kFlagPaletteA, 1), At8(kFlags + kFlagPaletteB, 1),
                                         At8(kFlags + kFlagPaletteC, 1)};
    for (const ChangedBytes& c : watch.Changes())
        if (c.address >= kFiles && c.address < fileTop) changes.push_back(c);
    watch.ExpectChanges(changes);
    EXPECT_EQ(order, (std::vector<std::string>{"load frame", "load upper", "load colours1"}));
    EXPECT_EQ(freed.size(), 3u);
    // Each file into a buffer of the routine's frame (the upper colours' into their loader's), kind 1; each
    // buffer freed after its colours are written, the one it was loaded into.
    const auto loads = CallsTo(FileLoadToBuffer_routine.address);
    ASSERT_EQ(loads.size(), 3u);
    const u32 buffer = loads[0].r0, upperBuffer = loads[1].r0;
    EXPECT_NE(buffer, upperBuffer);
    ExpectCallsTo(FileLoadToBuffer_routine, {{buffer, Peek32(0x0202759C), 1},
                                             {upperBuffer, Peek32(0x020275AC), 1},
                                             {buffer, Peek32(Peek32(0x020275B0) + 12), 1}});
    ExpectCallsTo(FileBufferFree_routine, {{buffer}, {upperBuffer}, {buffer}});
    EXPECT_EQ(freed, (std::vector<u32>{kFiles, kFiles + 0x100, kFiles + 0x400})) << "frame, upper, colours1";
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
    // Off the stack: the font state's words, the three flags and the files the fake loaded.
    auto expectState = [this](MemoryWatch& watch, std::vector<ChangedBytes> state) {
        for (u32 flag : {kFlagPaletteA, kFlagPaletteB, kFlagPaletteC}) state.push_back(At8(kFlags + flag, 1));
        watch.ExpectChanges(watch.AsLeftWithin({{kFiles, fileTop}}) + state);
    };
    // Restore without a swap: only the colours are reloaded (the empty buffer and
    // saved font are cleared all the same).
    Plant32(kFontState + kFontSmall, 0x02170000);
    PlantZero(kFontState + kFontSavedSmall, 4), PlantZero(kSwapBuffer, 4), PlantDistinct(kSwapBuffer + 4, 4, 11);
    MemoryWatch plain = WatchMemory();
    Call(TextPaletteSwapRestore_routine, {});
    expectState(plain, {ZerosAt(kSwapBuffer, 8), ZerosAt(kFontState + kFontSavedSmall, 4)});
    EXPECT_EQ(order, (std::vector<std::string>{"load upper", "load frame", "load upper", "load colours2"}));
    EXPECT_EQ(freed.size(), 4u);

    order.clear();
    freed.clear();
    callLog.calls.clear();
    PlantDistinct(kFlags, 12, 4);
    MemoryWatch load = WatchMemory();
    Call(TextPaletteSwapLoad_routine, {1});
    EXPECT_EQ(order, (std::vector<std::string>{"load alt_one", "load alt_two"}));
    const u32 swapped = Peek32(kFontState + kFontSmall);
    EXPECT_EQ(Peek8(swapped), 42u);
    std::vector<ChangedBytes> swapState = {At32(kFontState + kFontSavedSmall, 0x02170000),
                                           At32(kFontState + kFontSmall, swapped), At32(kSwapBuffer, swapped),
                                           At32(kSwapBuffer + 4, 1)};
    // Only the upper colours are written: palette C's flag stays.
    std::vector<ChangedBytes> loadChanges = swapState;
    loadChanges.push_back(At8(kFlags + kFlagPaletteA, 1));
    loadChanges.push_back(At8(kFlags + kFlagPaletteB, 1));
    for (const ChangedBytes& c : load.Changes()) // and the print fake's argument list
        if ((c.address >= kFiles && c.address < fileTop) || (c.address & ~7u) == 0x021FFE00) loadChanges.push_back(c);
    load.ExpectChanges(loadChanges);
    const auto loads = CallsTo(FileLoadToBuffer_routine.address);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1].r0, kSwapBuffer);
    EXPECT_EQ(loads[1].r2, 1u);
    // Both names printed into the one path buffer at the frame's SP, from the shared format, entry 1 of
    // each name table.
    const auto prints = CallsTo(StrPrintFormat_routine.address);
    ASSERT_EQ(prints.size(), 2u);
    EXPECT_EQ(prints[0].r0, prints[0].sp);
    ExpectCallsTo(StrPrintFormat_routine, {{prints[0].r0, Peek32(0x02025C04), Peek32(names1 + 4)},
                                           {prints[0].r0, Peek32(0x02025C04), Peek32(names2 + 4)}});

    order.clear();
    freed.clear();
    callLog.calls.clear();
    PlantDistinct(kFlags, 12, 5);
    MemoryWatch restore = WatchMemory();
    Call(TextPaletteSwapRestore_routine, {});
    expectState(restore, {ZerosAt(kSwapBuffer, 8), At32(kFontState + kFontSmall, 0x02170000),
                          At32(kFontState + kFontSavedSmall, 0)});
    ASSERT_FALSE(freed.empty());
    EXPECT_EQ(freed.front(), swapped);
    EXPECT_EQ(CallsTo(FileBufferFree_routine.address).at(0).r0, kSwapBuffer);
}

TEST_F(TextFontsTest, FrameStyleSetAndWindowSystemInit) {
    const u32 content = Reserve(32);
    for (u32 i = 0; i < 32; i += 2) Put16(content + i, 0x100 + i);
    const u32 area = Reserve(8), tileDest = Reserve(16), slots = Reserve(0x1180 + 8), records = Reserve(20 * 48);
    const u32 w = Reserve(16), zeroA = Reserve(0xA00 + 8), zeroB = Reserve(20 + 8);
    Plant32(0x02027224, area);
    Plant32(0x02027270, tileDest);
    Fake<ResLoadByName_routine.address>([this, content](u32* r) {
        order.push_back("res " + GuestString(r[1]) + " " + std::to_string(r[2]));
        RecompWrite32(r[0] + 4, content);
        return content;
    });
    Fake<ObjRecVeneer1e12c_routine.address>([this](u32*) { return order.push_back("veneer"), 0u; });
    Fake<ResFn1e13c_routine.address>([this](u32*) { return order.push_back("release"), 0u; });
    Through(MemCopy32_routine.address, &MemCopy32);
    Through(MemZero8_routine.address, &MemZero8);
    // Off the stack: the frame state, the frame area and tiles, the three palette flags
    // and the files the fake loaded.
    auto styleChanges = [&](MemoryWatch& watch, u32 style) {
        std::vector<ChangedBytes> out = {At16(kFrameState + 72, 0x10C),
                                         At32(kFrameState + 84, 0x1F000),
                                         At16(kFrameState + 88, 0x1F),
                                         At8(kFrameState + 2, style),
                                         {area, {0x10, 1, 0x12, 1, 0x14, 1, 0x16, 1}},
                                         {tileDest, {1, 2, 3, 4, 5, 6, 7, 8}},
                                         At8(kFlags + kFlagPaletteA, 1),
                                         At8(kFlags + kFlagPaletteB, 1),
                                         At8(kFlags + kFlagPaletteC, 1)};
        for (const ChangedBytes& c : watch.Changes())
            if (c.address >= kFiles && c.address < fileTop) out.push_back(c);
        return out;
    };

    PlantDistinct(kFrameState, 96, 6);
    PlantDistinct(tileDest, 16, 7);
    MemoryWatch style = WatchMemory();
    Call(TextFrameStyleSet_routine, {2});
    EXPECT_EQ(order, (std::vector<std::string>{"res res2 768", "veneer", "release", "load tiles2", "load frame",
                                               "load upper", "load colours2"}));
    style.ExpectChanges(styleChanges(style, 2));
    const u32 ref = CallsTo(ResLoadByName_routine.address).at(0).r0; // the routine's own ResContainerRef
    ExpectCallsTo(ObjRecVeneer1e12c_routine, {{ref}});
    ExpectCallsTo(ResFn1e13c_routine, {{ref}});
    ExpectCallsTo(MemCopy32_routine, {{tileDest, kFiles, 8}}); // the tile file, loaded first
    // The tile file into the tile loader's own buffer, kind 1, and that buffer freed after the copy; then the
    // palette loads' own.
    const auto loads = CallsTo(FileLoadToBuffer_routine.address);
    ASSERT_EQ(loads.size(), 4u);
    EXPECT_EQ((std::vector<u32>{loads[0].r1, loads[0].r2}), (std::vector<u32>{Peek32(Peek32(0x0202726C) + 24), 1}));
    ExpectCallsTo(FileBufferFree_routine, {{loads[0].r0}, {loads[1].r0}, {loads[2].r0}, {loads[3].r0}});
    EXPECT_EQ(freed, (std::vector<u32>{kFiles, kFiles + 0x100, kFiles + 0x200, kFiles + 0x500}));
    EXPECT_EQ(CallChanging(TextFrameStyleGet_routine, {}, {}), 2u);

    // Start-up.
    order.clear();
    callLog.calls.clear();
    fileTop = kFiles;
    Plant32(0x02026FEC, w);
    Plant32(0x02026FF0, slots);
    PlantDistinct(slots, 0x1180 + 8, 8);
    Plant32(0x02026FF8, records);
    PlantDistinct(records, 20 * 48, 9);
    PlantDistinct(w, 16, 10);
    Plant32(0x02027038, zeroA);
    Plant32(0x0202703C, zeroB);
    PlantDistinct(zeroA, 0xA00 + 8, 11);
    PlantDistinct(zeroB, 20 + 8, 12);
    for (u32 i = 0; i < 9; i++) Plant32(0x02026FFC + 4 * i, 0x02180000 + i);
    for (u32 i = 0; i < 6; i++) Plant32(0x02027020 + 4 * i, 0x02190000 + i);
    Fill(kFlags, 12, 0x33);
    PlantDistinct(kFrameState, 96, 13);
    PlantDistinct(tileDest, 16, 14);
    for (const fen::Routine* rt :
         {&WindowCursorStateReset_routine, &BgMapInit_routine, &PaletteBufInit_routine, &WindowCursorObjInit_routine,
          &PointerSpriteInit_routine, &FadeBoxTableCreate_routine})
        Spy(rt->address);
    Fake<WindowMainIndexVeneer_routine.address>([](u32*) {
        EXPECT_EQ(RecompRead16(kFlags + 6), 0u);
        return 0u;
    });
    MemoryWatch init = WatchMemory();
    Call(TextWindowSystemInit_routine, {});
    EXPECT_EQ(order, (std::vector<std::string>{"res res0 768", "veneer", "release", "load tiles0", "load frame",
                                               "load upper", "load colours0"}));
    std::vector<ChangedBytes> changes = styleChanges(init, 0);
    changes.push_back(ZerosAt(slots, 0x1180));
    changes.push_back(At8(w + 2, 1));
    changes.push_back(At32(w + 8, 0));
    for (u32 i = 0; i < 20; i++) {
        changes.push_back(At8(records + 48 * i, 0));
        changes.push_back(At8(records + 48 * i + 44, 0xFE));
    }
    changes.push_back(ZerosAt(zeroA, 0xA00));
    changes.push_back(ZerosAt(zeroB, 20));
    // Flags +2 is not the start-up's; +0, +1 and +4 are 1 again from the palette loads.
    changes.push_back({kFlags, {1, 1, 0x33, 0xFE, 1, 0xFE, 0, 0, 1, 0, 1, 0}});
    init.ExpectChanges(changes);
    // A later store covers a flag stored too wide or too narrow: only the widths show it. The flags up to +5
    // are bytes, +6 to +11 halfwords.
    init.ExpectFieldWidths([](u32 a) -> u32 { return a < kFlags || a >= kFlags + 12 ? 0 : a < kFlags + 6 ? 1 : 2; });
    // The palette load's 1 covers the start-up's clear of +4: only the order of the stores there shows it.
    std::vector<u32> paletteA;
    for (const BusStore& s : init.AllStores())
        if (s.address == kFlags + kFlagPaletteA) paletteA.push_back(s.width << 8 | s.value);
    EXPECT_EQ(paletteA, (std::vector<u32>{0x100, 0x101, 0x101})) << "a byte of 0, then the load's bytes of 1";
    std::vector<ArgList> cursors;
    for (u32 i = 0; i < 20; i++) cursors.push_back({records + 48 * i + 4});
    ExpectCallsTo(WindowCursorStateReset_routine, cursors);
    ExpectCallsTo(BgMapInit_routine, {{0x02180000, 0, 0x02180001, 0x02180002, 0},
                                      {0x02180003, 0, 0x02180004, 0x02180005, 0},
                                      {0x02180006, 0, 0x02180007, 0x02180008, 0}});
    ExpectCallsTo(PaletteBufInit_routine, {{0x02190000, 1, 512, 0x02190001, 0},
                                           {0x02190002, 3, 512, 0x02190003, 0},
                                           {0x02190004, 3, 768, 0x02190005, 0}});
    ExpectCallsTo(MemZero8_routine, {{zeroA, 0xA00}, {zeroB, 20}});
    const std::vector<u32> all = CallOrder();
    std::vector<u32> starts;
    for (u32 a : all)
        if (a == WindowCursorObjInit_routine.address || a == PointerSpriteInit_routine.address ||
            a == FadeBoxTableCreate_routine.address || a == WindowMainIndexVeneer_routine.address ||
            a == MemZero8_routine.address || a == ResLoadByName_routine.address)
            starts.push_back(a);
    EXPECT_EQ(starts,
              (std::vector<u32>{MemZero8_routine.address, MemZero8_routine.address, ResLoadByName_routine.address,
                                WindowCursorObjInit_routine.address, PointerSpriteInit_routine.address,
                                FadeBoxTableCreate_routine.address, WindowMainIndexVeneer_routine.address}));
}

TEST_F(TextFontsTest, SmallAccessors) {
    Put8(kFlags + kFlagPaletteC, 7);
    MemoryWatch set = WatchMemory();
    Call(TextPaletteFlagSet_routine, {});
    set.ExpectStores({{kFlags + kFlagPaletteC, 1, 1}});
    MemoryWatch clear = WatchMemory();
    Call(TextPaletteFlagClear_routine, {});
    clear.ExpectStores({{kFlags + kFlagPaletteC, 1, 0}});

    // Whole words (addresses): every byte of each is copied.
    Plant32(0x020275D4, 0x02101111);
    Plant32(0x020275D8, 0x02102222);
    Plant32(0x020275F0, 0x02103333);
    Plant32(0x020275F4, 0x02104444);
    const u32 out = Reserve(16);
    MemoryWatch pairs = WatchMemory();
    Call(TextAddrPairA_routine, {out, out + 4});
    Call(TextAddrPairB_routine, {out + 12, out + 8}); // each out word where its argument says
    pairs.ExpectStores(
        {{out, 4, 0x02101111}, {out + 4, 4, 0x02102222}, {out + 12, 4, 0x02103333}, {out + 8, 4, 0x02104444}});

    Plant32(0x02027388, 0x02100000);
    Plant32(0x0202738C, 0x103E8); // a whole word
    Fake<0x02100000>([](u32* r) { return r[0] + r[1] + r[2]; });
    EXPECT_EQ(CallChanging(TextFwd737c_routine, {1, 20, 300}, {}), 0x103E8u + 320);
    ExpectCallsTo(0x02100000, {{0x103E8, 20, 300}});
}

} // namespace
} // namespace fonts_test
} // namespace text2test
