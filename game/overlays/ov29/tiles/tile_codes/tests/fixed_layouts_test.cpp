// Fixed layouts on the real grid: a template tile through the real tile-code
// routine; the sealed room opened with the real tile codes, tile shapes and
// masks, grid view, redraw, message log, frame waits and tile effect with
// its cue sound (the two message boxes and the effect at a point are not
// translated and answer by their contracts, the sound client's play routine
// behind its veneer's word records the sound); and the fixed-layout file loaded into its buffer (the
// file layer's load answers by its contract with a planted file) and opened
// by the real container routine.
#include <cstring>

#include "game/main/objects/tests/objects_fixture.h"
#include "game/overlays/ov29/tests/effect_waits.h"
#include "game/overlays/ov29/tests/log_services.h"
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace fixed_layouts_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kApply = ApplyTileCode_routine.address, kShape = UpdateTileShape_routine.address,
              kMasks = UpdateAllTileMasks_routine.address, kView = DrawGridView_routine.address,
              kEffectAt = PlayEffectAtPos_routine.address, kBoxes = MarkedMemberMessages_routine.address,
              kOpen = OpenSealedRoom_routine.address, kRedraw = RedrawGridArea_routine.address;
constexpr u32 kOpenText = 0x0640, kAlreadyText = kOpenText + 2, kNoEntranceText = 0x0651;
constexpr u32 kEntranceMask = 0xDFFF, kCueEffect = 0x1A7, kSoundTarget = 0x021F5500, kNoSound = 0x3FF;
constexpr u32 kMsOpened = 0x40C5, kMsRect = 0xCD24, kMsTemplates = 0xCD60, kMsCodes = 0xD260;

ov29real::Logged Line(u32 key, u32 id) { return {key, "T" + std::to_string(id)}; }

class FixedLayoutsTest : public TileGridFixture,
                         public fentest::ClibFormat<FixedLayoutsTest>,
                         public ov29services::MainServices<FixedLayoutsTest>,
                         public ov29real::WithMessageLog<FixedLayoutsTest>,
                         public ov29waits::WithEffectWaits<FixedLayoutsTest> {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        UseMessageLog();
        UseEffectWaits();
        UseViewRoutines();
        UseViewLayers();
        Plant32(0x02343CD4, kEntranceMask);
        Plant32(0x02343928, 0xFFFF); // the tile codes' mask
        Plant32(0x02343934, 15);     // no object codes
        Plant32(0x02343D88, kNoEntranceText);
        Plant32(0x02343D8C, kOpenText);
        // The shapes from the fixed shape map (grid-kind index 170 and up), all 0.
        SetMs16(kMsLayoutId, 170);
        Plant32(0x023369F4, 0x28000);
        // The overview map not loaded: the redraw paints nothing.
        Plant32(0x023398CC, 0x021F5200);
        Fill(0x021F5200, 0x20, 0);
        Plant32(0x023398C4, 0x021F5220); // the default glyphs, read before that test
        Plant32(0x021F5220, 0x5678A1B2);
        Plant32(0x02339D78, 0x021F5300);
        Fill(0x021F5300, 0x20, 0);
        Plant32(0x0204AECC, 0x021F5400);
        Fill(0x021F5400, 8, 0);
        Ov29Through(kApply, &ApplyTileCode);
        Ov29Through(kShape, &UpdateTileShape);
        Ov29Through(kMasks, &UpdateAllTileMasks);
        Ov29Through(kRedraw, &RedrawGridArea);
        // PlayEffectAtPos(point in 1/256 pixel, effect, wait); the sound
        // client's play behind SndVeneer17c50's word.
        Plant32(0x022E66C0, kCueEffect);
        Ov29Fake(kEffectAt, [this](u32* r) {
            EXPECT_EQ(r[1], kCueEffect);
            EXPECT_EQ(r[2], 1u) << "waited for";
            cues.push_back({Peek32(r[0]), Peek32(r[0] + 4), frames});
        });
        Plant32(0x022EACFC, kNoSound);
        Plant32(0x02017C58, kSoundTarget);
        Fake(kSoundTarget, [this](u32* r) { sounds.push_back(r[0]); });
        Ov29Double(kBoxes);
        SetMs8(kMsOpened, 0); // the sealed room not opened yet
        SetMs8(kMsGridKind, 0);
        entity = PutActor(0);
        shown = {entity};
        ForgetCalls();
    }
    void At(u32 x, u32 y) {
        Put16(entity + kEntTileX, x);
        Put16(entity + kEntTileY, y);
    }
    void Rect(s32 x0, s32 y0, s32 x1, s32 y1) {
        SetMs32(kMsRect + 0, static_cast<u32>(x0));
        SetMs32(kMsRect + 4, static_cast<u32>(y0));
        SetMs32(kMsRect + 8, static_cast<u32>(x1));
        SetMs32(kMsRect + 12, static_cast<u32>(y1));
    }
    // Template (i, j): flags 0x0301 + j, display 0x0A40 + i, code 0 (floor, room 0) or 9.
    void Templates() {
        for (u32 i = 0; i < 8; i++)
            for (u32 j = 0; j < 8; j++) {
                const u32 t = Ms(kMsTemplates) + 160 * i + 20 * j;
                Put16(t + kTrFlags, 0x0300 + j);
                Put16(t + kTrDisplay, 0x0A40 + i); // a high byte of its own
                Put16(Ms(kMsCodes) + 16 * i + 2 * j, (i + j) % 2 == 0 ? 0 : 9);
            }
    }
    struct Applied {
        u32 tile, code, x, y, flag;
        bool operator==(const Applied&) const = default;
    };
    std::vector<Applied> AppliedCodes() {
        std::vector<Applied> out;
        for (const auto& c : CallsTo(kApply)) out.push_back({c.r0, c.r1, c.r2, c.r3, c.stack[0]});
        return out;
    }
    std::vector<std::pair<u32, u32>> Shaped() {
        std::vector<std::pair<u32, u32>> out;
        for (const auto& c : CallsTo(kShape)) out.push_back({c.r0, c.r1});
        return out;
    }
    // The effect's point: the tile's spot 12 pixels right and 16 down.
    struct Cue {
        u32 x, y, framesBefore;
        bool operator==(const Cue&) const = default;
    };
    static Cue CueAt(u32 x, u32 y) { return {(x * 24 + 12) * 256, (y * 24 + 16) * 256, 0}; }
    std::vector<Cue> cues;
    std::vector<u32> sounds;
    u32 entity = 0;
};

TEST_F(FixedLayoutsTest, TemplateTileIsMarkedBeforeItsCode) {
    const u32 t = Tile(4, 4);
    Put16(t + kTrFlags, 0x4003); // with a flag above the low byte, which the marking keeps
    Put8(t + kTrFeatureCode, 0x33);
    Put8(t + kTrRoom, 0x77);
    // The fixed-layout bit and the feature code's clear, then code 0's floor
    // of room 0: the tile's three fields alone.
    fentest::MemoryWatch watch = WatchMemory();
    Call(ApplyTemplateTileCode_routine, {t, 0, 4, 4}, {0x101});
    watch.ExpectChanges(
        {fentest::At16(t + kTrFlags, 0x4101), fentest::At8(t + kTrFeatureCode, 0), fentest::At8(t + kTrRoom, 0)});
    EXPECT_EQ(AppliedCodes(), (std::vector<Applied>{{t, 0, 4, 4, 1}})) << "the flag's low byte";
    // Code 1 takes the fixed-layout bit away again: it is set before.
    ForgetCalls();
    Put8(t + kTrFeatureCode, 0x33);
    fentest::MemoryWatch wall = WatchMemory();
    Call(ApplyTemplateTileCode_routine, {t, 1, 4, 4}, {0});
    wall.ExpectChanges(
        {fentest::At16(t + kTrFlags, 0x4000), fentest::At8(t + kTrFeatureCode, 0), fentest::At8(t + kTrRoom, 0xFF)});
    EXPECT_EQ(AppliedCodes(), (std::vector<Applied>{{t, 1, 4, 4, 0}}));
}

// A 5 x 5 template rectangle below the entity: its 3 x 3 interior restored,
// the codes applied with objects in row order, then shaped, the entrance
// opened, the grid redrawn, the cue, the message and the wait.
TEST_F(FixedLayoutsTest, OpeningRestoresTheInteriorOnce) {
    Templates();
    Rect(10, 10, 15, 15);
    At(12, 16);
    Put8(entity + kEntArea, 3);
    const u32 entrance = Tile(12, 15);
    SetFlags(12, 15, 0x2000 | 0x0100);
    AllTiles(0x0100);
    SetFlags(12, 15, 0x2000 | 0x0100);
    SetFlags(13, 12, 0x0002); // no fixed-layout bit: keeps its words
    Put16(Tile(13, 12) + kTrDisplay, 0x0800);
    Ov29Through(ModeWaitFrames_routine.address, &ModeWaitFrames); // real, its calls seen
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(OpenSealedRoom_routine, {entity, entrance, kOpenText, kAlreadyText});
        // The template's flags and display copied, the room set, each at its
        // own width: the display stored after the flags hides a wider copy.
        watch.ExpectFieldWidths([this](u32 a) -> u32 {
            const u32 tiles = Tile(0, 0);
            if (a < tiles || a >= tiles + kGridRows * kTileRowBytes) return 0;
            const u32 at = (a - tiles) % kTileBytes;
            return at == kTrFlags || at == kTrDisplay ? 2 : at == kTrRoom ? 1 : 0;
        });
    }
    ExpectCallsTo(ModeWaitFrames_routine, {{20, 60}}); // (frames, tag) after the line

    std::vector<Applied> applied;
    std::vector<std::pair<u32, u32>> shaped;
    for (u32 y = 11; y <= 13; y++)
        for (u32 x = 11; x <= 13; x++) {
            const u32 i = x - 10, j = y - 10;
            applied.push_back({Tile(x, y), (i + j) % 2 == 0 ? 0u : 9u, x, y, 1});
            shaped.push_back({x, y});
            const u32 flags = x == 13 && y == 12 ? 0x0002u : 0x0300u + j;
            EXPECT_EQ(Flags(x, y), (flags & ~3u) | 1) << "codes 0 and 9 make floor " << x << "," << y;
            const u32 display = x == 13 && y == 12 ? 0x0800u : 0x0A40u + i;
            EXPECT_EQ(Peek16(Tile(x, y) + kTrDisplay), display | 3) << x << "," << y;
            EXPECT_EQ(Peek8(Tile(x, y) + kTrRoom), 3u) << "the entity's area";
        }
    shaped.push_back({12, 15});
    EXPECT_EQ(AppliedCodes(), applied);
    EXPECT_EQ(Shaped(), shaped);
    EXPECT_EQ(Flags(10, 10), 0x0100u) << "the border ring is not touched";
    EXPECT_EQ(Flags(14, 12), 0x0100u);
    EXPECT_EQ(Ms8(kMsOpened), 1u);
    EXPECT_EQ(Flags(12, 15), (0x2100u & kEntranceMask)) << "the entrance mask, the terrain kept";
    EXPECT_EQ(CallsTo(kMasks).size(), 1u);
    EXPECT_EQ(CallsTo(kView).size(), 1u);
    EXPECT_EQ(cues, (std::vector<Cue>{CueAt(12, 15)})) << "the effect before the wait";
    EXPECT_EQ(sounds, (std::vector<u32>{9})) << "and its cue";
    EXPECT_EQ(TakeLogged(), std::vector{Line(entity, kOpenText)});
    EXPECT_EQ(frames, 20u);
    std::vector<u32> order = CallOrder();
    std::erase_if(order, [](u32 a) { return a != kShape && a != kMasks && a != kView && a != kEffectAt; });
    EXPECT_EQ(order.back(), kEffectAt);
    EXPECT_EQ(order[order.size() - 2], kView);
    EXPECT_EQ(order[order.size() - 3], kMasks);

    // Once per floor: the second time only the other text.
    ForgetCalls();
    cues.clear();
    sounds.clear();
    frames = 0;
    fentest::MemoryWatch again = WatchMemory();
    Call(OpenSealedRoom_routine, {entity, entrance, kOpenText, kAlreadyText});
    again.ExpectChangesWithin(
        {{Tile(0, 0), Tile(0, 0) + kGridRows * kTileRowBytes}, {Ms(kMsOpened), Ms(kMsOpened) + 1}},
        {}); // no tile and no flag touched
    EXPECT_TRUE(AppliedCodes().empty());
    EXPECT_TRUE(Shaped().empty());
    EXPECT_TRUE(cues.empty());
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(TakeLogged(), std::vector{Line(entity, kAlreadyText)});
}

// Only template cells within 20 columns either side and 21 rows above / 19
// below, inside the 8 x 8 template area and off the border ring, come back.
TEST_F(FixedLayoutsTest, OpeningIsBoundedByTheWindowAndTheTemplateArea) {
    struct Case {
        const char* what;
        s32 x0, y0, x1, y1;
        u32 ex, ey;
        u32 firstX, lastX, firstY, lastY;
    } cases[] = {
        {"right edge of the window", 20, 8, 28, 16, 5, 25, 21, 25, 9, 14},
        {"top of the window", 20, 2, 28, 10, 10, 25, 21, 26, 4, 8},
        {"bottom of the window", 20, 20, 28, 28, 10, 5, 21, 26, 21, 24},
        {"wider than the template area", 10, 10, 22, 14, 15, 20, 11, 17, 11, 12},
    };
    Templates();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetMs8(kMsOpened, 0);
        ForgetCalls();
        Rect(c.x0, c.y0, c.x1, c.y1);
        At(c.ex, c.ey);
        Put8(entity + kEntArea, 0xFF);
        Call(OpenSealedRoom_routine, {entity, Tile(c.ex, c.ey - 1), kOpenText, kAlreadyText});
        std::vector<std::pair<u32, u32>> expected;
        for (u32 y = c.firstY; y <= c.lastY; y++)
            for (u32 x = c.firstX; x <= c.lastX; x++) expected.push_back({x, y});
        std::vector<std::pair<u32, u32>> applied;
        for (const Applied& a : AppliedCodes()) applied.push_back({a.x, a.y});
        EXPECT_EQ(applied, expected);
        // The same window reshaped, then the entrance.
        expected.push_back({c.ex, c.ey - 1});
        EXPECT_EQ(Shaped(), expected);
        // Area 255: each tile keeps the room index its code gave (0 or 255).
        for (const Applied& a : AppliedCodes())
            EXPECT_EQ(Peek8(a.tile + kTrRoom), a.code == 0 ? 0u : 0xFFu) << a.x << "," << a.y;
        TakeLogged();
    }
}

// On a fixed-layout floor nothing is restored: the entrance becomes floor.
TEST_F(FixedLayoutsTest, FixedLayoutFloorOnlyOpensTheEntrance) {
    Templates();
    Rect(10, 10, 15, 15);
    At(12, 16);
    SetMs8(kMsGridKind, 40);
    SetFlags(12, 15, 0x2000 | 0x0100 | 0x0002);
    SetMs8(kMsFloorTask + kFtActive, 1); // floor kind 12: no cue
    SetMs8(kMsFloorTask + kFtKind, 12);
    Call(OpenSealedRoom_routine, {entity, Tile(12, 15), kOpenText, kAlreadyText});
    EXPECT_TRUE(AppliedCodes().empty());
    EXPECT_EQ(Shaped(), (std::vector<std::pair<u32, u32>>{{12, 15}}));
    EXPECT_EQ(Flags(12, 15), 0x0101u);
    EXPECT_EQ(Ms8(kMsOpened), 1u);
    EXPECT_EQ(cues, (std::vector<Cue>{CueAt(12, 15)}));
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(TakeLogged(), std::vector{Line(entity, kOpenText)});
    EXPECT_EQ(frames, 20u);
}

TEST_F(FixedLayoutsTest, SealAboveOpensOnlyAtTheEntrance) {
    Ov29Through(kOpen, &OpenSealedRoom);
    At(12, 16);
    SetFlags(12, 15, 0x1000);
    {
        // Not the entrance: the log's own bytes alone change.
        fentest::MemoryWatch watch = WatchMemory();
        Call(TryOpenSealAbove_routine, {entity});
        std::vector<std::pair<u32, u32>> log = ov29msg::LogOwnRanges(kLogHolder, kLogSecond, kModeStateBlock);
        for (const auto& r : ov29services::TextScratchRanges()) log.push_back(r);
        watch.ExpectChanges(watch.AsLeftWithin(log));
    }
    EXPECT_TRUE(CallsTo(kOpen).empty());
    EXPECT_TRUE(CallsTo(kBoxes).empty());
    EXPECT_TRUE(CallsTo(kRedraw).empty());
    EXPECT_EQ(TakeLogged(), std::vector{Line(entity, kNoEntranceText)});

    // At the entrance: the boxes, the opening with the room's texts, the redraw.
    SetFlags(12, 15, 0x2000);
    SetMs8(kMsOpened, 1);
    ForgetCalls();
    {
        // The room open already: its text logged and the redraw's request
        // for a whole upload; nothing else but the log's own bytes.
        fentest::MemoryWatch watch = WatchMemory();
        Call(TryOpenSealAbove_routine, {entity});
        std::vector<std::pair<u32, u32>> log = ov29msg::LogOwnRanges(kLogHolder, kLogSecond, kModeStateBlock);
        for (const auto& r : ov29services::TextScratchRanges()) log.push_back(r);
        watch.ExpectChanges(watch.AsLeftWithin(log) +
                            std::vector<fentest::ChangedBytes>{fentest::At8(Ms(kMsGridDrawState + 0xE445), 1)});
    }
    ASSERT_EQ(CallsTo(kOpen).size(), 1u);
    const auto open = CallsTo(kOpen)[0];
    EXPECT_EQ((std::vector<u32>{open.r0, open.r1, open.r2, open.r3}),
              (std::vector<u32>{entity, Tile(12, 15), kOpenText, kAlreadyText}));
    std::vector<u32> order = CallOrder();
    std::erase_if(order, [](u32 a) { return a != kOpen && a != kBoxes && a != kRedraw; });
    EXPECT_EQ(order, (std::vector<u32>{kBoxes, kOpen, kRedraw}));
    EXPECT_EQ(TakeLogged(), std::vector{Line(entity, kAlreadyText)}) << "the room was open already";
}

// The file layer's load: the planted file in a new block of the real heap.
class LayoutFileTest : public TileGridFixture,
                       public fentest::ClibFormat<LayoutFileTest>,
                       public ov29services::MainServices<LayoutFileTest> {
protected:
    static constexpr u32 kBufferWord = 0x021F3000, kBuffer = 0x021F3010, kPath = 0x021F3040;
    void SetUp() override {
        TileGridFixture::SetUp();
        UseGameHeap();
        Plant32(0x02343DBC, kBufferWord);
        Plant32(kBufferWord, kBuffer);
        Fill(kBuffer, 12, 0);
        Plant32(0x02343DC0, kPath);
        PlantString(kPath, "LAYOUTS.BIN");
        // FileLoadToBuffer(buffer, path, kind): the whole file in a new block.
        Fake(FileLoadToBuffer_routine.address, [this](u32* r) {
            EXPECT_EQ(String(r[1]), "LAYOUTS.BIN");
            EXPECT_EQ(r[2], 0u);
            const u32 block = ov29services::GuestCall(MemAlloc_routine.address, {static_cast<u32>(file.size()), 0});
            PlantBytes(block, file);
            Plant32(r[0] + 0, block);
            Plant32(r[0] + 4, static_cast<u32>(file.size()));
        });
    }
    std::vector<u8> file;
};

TEST_F(LayoutFileTest, ContainerOpenedLeavesTheRecordTable) {
    objtest::ContainerBuilder b;
    const u32 recordA = b.Here();
    b.U16(3), b.U16(2), b.U16(0), b.U16(7), b.U16(5);
    b.Align();
    const u32 recordB = b.Here();
    b.U16(8), b.U16(8), b.U16(1);
    b.Align();
    const u32 table = b.Here();
    b.U32(0), b.Ptr(recordA), b.Ptr(recordB);
    file = b.Build(table);
    EXPECT_EQ(Call(LoadFixedLayoutFile_routine, {}).r0, 1u) << "relocated now";
    ExpectCallsTo(FileLoadToBuffer_routine.address, {{kBuffer, kPath, 0}}); // (file buffer, path, allocation kind)
    const u32 block = Peek32(kBuffer);
    EXPECT_EQ(Peek32(kBuffer + 4), file.size());
    const u32 content = Peek32(kBuffer + 8);
    EXPECT_EQ(content, block + table);
    EXPECT_EQ(Peek32(content + 0), 0u);
    EXPECT_EQ(Peek32(content + 4), block + recordA);
    EXPECT_EQ(Peek32(content + 8), block + recordB);
    EXPECT_EQ(Peek16(Peek32(content + 8) + 4), 1u) << "record B's flags";
}

TEST_F(LayoutFileTest, BlockWithoutTheSignatureIsLeftAsItIs) {
    file = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    EXPECT_EQ(Call(LoadFixedLayoutFile_routine, {}).r0, 0u);
    const u32 block = Peek32(kBuffer);
    EXPECT_EQ(Peek32(kBuffer + 8), block);
    EXPECT_EQ(Bytes(block, 16), file);
}

} // namespace
} // namespace fixed_layouts_test
