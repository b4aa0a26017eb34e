// The grid's graphics through the real resource routines and transfer queue
// (the pack's entries doubled: they are ROM data), the two layers' kinds and
// sub-objects, and the per-frame update: shown or hidden, placed from the
// offsets before the motion, moved straight or by the real sine and 24.8
// product, wrapped, ramped and pulsed; and the colour set's entry. The
// layer object's own routines run for real (with the mode's real stream and
// the sprite-kind table behind its words), their calls recorded.
#include <cstdlib>

#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/tile_grid_fixture.h"

namespace grid_graphics_test {
namespace {
using namespace tile_grid_fixture;

constexpr u32 kLayers = 0x021F3000, kSecond = kLayers + 628, kSpeeds = 0x021F3500, kLoadRecord = 0x021F3510,
              kDescriptors = 0x021F3520, kRenderWord = 0x021F3560, kRender = 0x021F3600, kQueueArray = 0x021F3800,
              kPackBlocks = 0x021F4000, kKindsA = 0x021F5000, kExtraRecord = 0x021F5100, kKindsB = 0x021F5200,
              kDescB = 0x021F5300, kDescRecord = 0x021F5400, kSinTable = 0x021F6400, kDrawer = 0x021F7000,
              kHideTarget = 0x021F7010, kColourTable = 0x021F7100, kModeVelocities = 0x021F8000,
              kSpriteKinds = 0x021F8100, kCharacterWord = 0x021F8400, kCharacterRecord = 0x021F8500;
constexpr u32 kInit = ScrollLayerInit_routine.address, kSetMode = ScrollLayerSetMode_routine.address,
              kIsShown = ScrollLayerIsShown_routine.address, kSetShown = ScrollLayerSetShown_routine.address,
              kSprite = ScrollLayerSpriteInit_routine.address, kPack = PackLoadEntry_routine.address,
              kPalettes = GridLayerLoadPalettes_routine.address;

class GridGraphicsTest : public TileGridFixture, public ov29generator::WithGenerator<GridGraphicsTest> {
protected:
    void SetUp() override {
        TileGridFixture::SetUp();
        UseGenerator();
        UseGridLayerSet();
        Fill(kLayers, 2 * 628, 0);
        // GridGraphicsLoad's words.
        Plant32(0x02338974, kLoadRecord);
        Plant32(kLoadRecord, 0xAAAA0000);
        Plant32(kLoadRecord + 4, 0xBBBB0000);
        Plant32(0x02338978, kDescriptors);
        for (u32 i = 0; i < 3; i++) {
            Put16(kDescriptors + 20 * i, 0x10A + i); // entries past a byte
            Plant32(kDescriptors + 20 * i + 4, 0x06000000 + 0x1000 * i);
            Put16(kDescriptors + 20 * i + 8, 0xFFF0 + i);
        }
        for (u32 pool : {0x0233897Cu, 0x02338A40u, 0x023389BCu, 0x02338D28u}) Plant32(pool, kLayers);
        for (u32 pool : {0x02338980u, 0x02338AB8u, 0x023389C0u}) Plant32(pool, kSecond);
        Plant32(0x02338984, kSpeeds);
        Plant32(kSpeeds, 0xFFFFFEE0); // both speeds below zero, whole words
        Plant32(kSpeeds + 4, 0xFFFFFF40);
        // The render block's transfer queue.
        for (u32 pool : {0x0201E128u, 0x0201E180u}) Plant32(pool, kRenderWord);
        Plant32(kRenderWord, kRender);
        Fill(kRender, 0x100, 0);
        Plant32(kRender + 0xBC, kQueueArray);
        // PackLoadEntry(pack, entry, FileBuffer, kind): entry e is an opened
        // container at kPackBlocks + 0x40 e with its content record at +0x20
        // (image at e << 12, size 0x100 + e, no colours).
        Fake(kPack, [this](u32* r) {
            EXPECT_EQ(r[0], 4u) << "pack 4";
            const u32 block = kPackBlocks + 0x40 * (r[1] & 0xFF);
            PlantString(block, "SIRO");
            Plant32(block + 4, block + 0x20);
            Plant32(block + 0x20 + 4, r[1] << 12);
            Plant32(block + 0x20 + 8, 0x100 + r[1]);
            Plant32(block + 0x20 + 24, 0);
            Plant32(r[2], block);
            Plant32(r[2] + 4, 0x40);
        });
        // The layer object's routines for real: the velocities of the motion
        // modes, the sprite kinds (kind k's graphics at 0x02330000 + k << 12)
        // and the character record.
        for (u32 m = 0; m < 16; m++) {
            Plant32(kModeVelocities + 8 * m, 0x10 * m);
            Plant32(kModeVelocities + 8 * m + 4, 0x20 * m);
        }
        Plant32(0x02338D54, kModeVelocities);
        Fill(kSpriteKinds, 20 * 32, 0);
        for (u32 k = 0; k < 32; k++) Plant32(kSpriteKinds + 20 * k + 4, 0x02330000 + (k << 12));
        Plant32(0x02338F08, kSpriteKinds);
        Plant32(0x02338F0C, kCharacterWord);
        Plant32(kCharacterWord, kCharacterRecord);
        Plant32(kCharacterRecord + 224, 0x06410000);
        Ov29Through(kInit, &ScrollLayerInit);
        Ov29Through(kSetMode, &ScrollLayerSetMode);
        Ov29Through(kIsShown, &ScrollLayerIsShown);
        Ov29Through(kSetShown, &ScrollLayerSetShown);
        Ov29Through(kSprite, &ScrollLayerSpriteInit);
        // The per-frame update: the layers' hide test and the drawer.
        Plant32(0x022E358C, kHideTarget);
        Ov29Fake(kHideTarget, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            return hidden;
        });
        Plant32(0x0201F2A8, kDrawer);
        Ov29Fake(kDrawer, [this](u32* r) {
            drawn.push_back({r[0], fen::Sext16(Peek16(r[0])), fen::Sext16(Peek16(r[0] + 2)), Peek8(r[0] + 47)});
        });
        Plant32(0x02338D2C, 0xFFF);
        Plant32(0x02001978, kSinTable);
        Plant32(0x0200197C, 0x3FF);
        for (u32 i = 0; i < 1024; i++) Put16(kSinTable + 2 * i, i * 4);
        Ov29Through(kPalettes, &GridLayerLoadPalettes);
        ForgetCalls();
    }
    struct Request {
        u32 bytes, source, destination, mode;
        bool operator==(const Request&) const = default;
    };
    // The transfer queue's count and entries and the pack's blocks (the
    // queue's and the pack double's own).
    std::vector<fentest::ChangedBytes> QueueAsLeft(fentest::MemoryWatch& watch) {
        return watch.AsLeftWithin({{kRender + 0xBC + 12, kRender + 0xBC + 14},
                                   {kQueueArray, kQueueArray + 28 * 16},
                                   {kPackBlocks, kPackBlocks + 0x40 * 256}});
    }
    std::vector<Request> Queue() {
        std::vector<Request> out;
        for (u32 i = 0; i < Peek16(kRender + 0xBC + 12); i++) {
            const u32 e = kQueueArray + 28 * i;
            out.push_back({Peek32(e + 4), Peek32(e + 8), Peek32(e + 12), Peek32(e + 16)});
        }
        return out;
    }
    // The game's sine by its quarter-wave table.
    s32 Sin(u32 angle) {
        const u32 i = angle & 0x3FF, q = angle & 0xC00;
        const s32 v = static_cast<s32>(Peek16(kSinTable + 2 * (q == 0x400 || q == 0xC00 ? 0x3FF - i : i)));
        return q >= 0x800 ? -v : v;
    }
    // The 24.8 product rounded half away from zero.
    static s32 Mul8(s32 a, s32 b) {
        const long long p = std::llabs(a) * std::llabs(b);
        const long long m = (p >> 8) + ((p >> 7) & 1);
        return (a < 0) != (b < 0) ? static_cast<s32>(-m) : static_cast<s32>(m);
    }
    void Layer(u32 o, u32 kind, s32 x, s32 y, u32 level, u32 rising, u32 shown, u32 ramp) {
        Put8(o + 576, kind);
        Plant32(o + 588, static_cast<u32>(x));
        Plant32(o + 592, static_cast<u32>(y));
        Plant32(o + 580, level);
        Put8(o + 620, rising);
        Put8(o + 621, shown);
        Put8(o + 622, ramp);
        // The bytes after the kind and the ramp flag: each is read alone.
        Put8(o + 577, 0x5A);
        Put8(o + 623, 0x5A);
    }
    // One frame of both layer objects, every store to their motion fields
    // as wide as the field: their values stay below a halfword here (unless
    // the test watches the frame itself).
    void Update() {
        if (nds->openWatches != 0) {
            Call(LayerObjectsUpdate_routine, {});
            return;
        }
        fentest::MemoryWatch watch = WatchMemory();
        Call(LayerObjectsUpdate_routine, {});
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            for (u32 o : {kLayers, kSecond}) {
                for (u32 field : {580u, 588u, 592u, 604u, 608u})
                    if (a == o + field) return 4;
                if (a == o + 620 || a == o + 621) return 1;
            }
            return 0;
        });
    }
    s32 S32At(u32 a) { return static_cast<s32>(Peek32(a)); }

    struct Drawn {
        u32 sub;
        u32 x, y, level;
        bool operator==(const Drawn&) const = default;
    };
    std::vector<Drawn> drawn;
    u32 hidden = 0;
};

TEST_F(GridGraphicsTest, GraphicsLoadedAndTheLayersSetUp) {
    Put8(kLayers + 576, 0x5C);
    Put8(kLayers + 577, 0xA7); // beside the kind, no field of the layer's set-up
    fentest::MemoryWatch watch = WatchMemory();
    Call(GridGraphicsLoad_routine, {});
    // The layers' set-up, the transfer queue, the pack's blocks and the
    // random stream as the real callees leave them; the first layer's kind
    // and speeds as the load sets them.
    watch.ExpectChanges(
        QueueAsLeft(watch) +
        watch.AsLeftWithin({{kLayers, kLayers + 2 * 628}, {ov29generator::kState, ov29generator::kState + 0x40}}) +
        std::vector<fentest::ChangedBytes>{fentest::At8(kLayers + 576, 0), fentest::At32(kLayers + 596, 0xFFFFFEE0),
                                           fentest::At32(kLayers + 600, 0xFFFFFF40)});
    std::vector<Request> want;
    for (u32 i = 0; i < 3; i++) {
        const u32 entry = 0x10A + i;
        want.push_back({0x100 + entry, entry << 12, 0x06000000 + 0x1000 * i, 0});
        want.push_back({0, kPackBlocks + 0x40 * (entry & 0xFF), 0, 2});
    }
    EXPECT_EQ(Queue(), want) << "each resource's image queued, then its block to be freed";
    const auto packs = CallsTo(kPack);
    ASSERT_EQ(packs.size(), 3u);
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(packs[i].r1, 0x10A + i);
        EXPECT_EQ(packs[i].r3, 3u) << "allocation kind 3";
    }
    const auto inits = CallsTo(kInit);
    ASSERT_EQ(inits.size(), 2u);
    EXPECT_EQ(std::make_pair(inits[0].r0, inits[0].r1), std::make_pair(kLayers, 0u));
    EXPECT_EQ(std::make_pair(inits[1].r0, inits[1].r1), std::make_pair(kSecond, 1u));
    ExpectCallsTo(kInit, {{kLayers, 0}, {kSecond, 1}}); // (layer, its sprite kind)
    EXPECT_EQ(Peek32(kSecond + 32), 0x02331000u) << "the second layer's sprites of kind 1";
    EXPECT_EQ(DrawsTaken(), 4u) << "two wobble phases a layer";
    EXPECT_EQ(Peek8(kLayers + 576), 0u);
    EXPECT_EQ(Peek8(kLayers + 577), 0xA7u) << "the kind cleared as a byte";
    EXPECT_EQ(Peek32(kLayers + 596), 0xFFFFFEE0u);
    EXPECT_EQ(Peek32(kLayers + 600), 0xFFFFFF40u);
    const auto modes = CallsTo(kSetMode);
    ASSERT_EQ(modes.size(), 1u);
    EXPECT_EQ(std::make_pair(modes[0].r0, modes[0].r1), std::make_pair(kSecond, 0u));
    ExpectCallsTo(kSetMode, {{kSecond, 0}});
}

TEST_F(GridGraphicsTest, LayerKinds) {
    Plant32(0x02338A3C, kKindsA);
    Plant32(0x02338A44, kExtraRecord);
    Plant32(0x02338A48, 0x33);
    Plant32(kExtraRecord + 8, 0xDDDD0008);
    Plant32(kExtraRecord + 12, 0xDDDD000C);
    Put8(kKindsA + 12 * 4, 9);
    Put8(kKindsA + 12 * 195, 7);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(LayerObjectASetKind_routine, {4});
        // The layer's mode (the mode setter's own bytes), no extra graphics.
        watch.ExpectChanges(watch.AsLeftWithin({{kLayers, kLayers + 628}}) +
                            std::vector<fentest::ChangedBytes>{fentest::At8(kLayers + 576, 9)});
    }
    EXPECT_EQ(Peek8(kLayers + 576), 9u);
    EXPECT_TRUE(Queue().empty()) << "no extra graphics";
    ExpectCallsTo(kSetMode, {{kLayers, 9}}); // (layer, kind n's mode)
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(LayerObjectASetKind_routine, {195});
        watch.ExpectChanges(QueueAsLeft(watch) + watch.AsLeftWithin({{kLayers, kLayers + 628}}) +
                            std::vector<fentest::ChangedBytes>{fentest::At8(kLayers + 576, 7)});
    }
    EXPECT_EQ(Peek8(kLayers + 576), 7u);
    EXPECT_EQ(Queue(), (std::vector<Request>{{0x133, 0x33 << 12, 0xB000, 0}, {0, kPackBlocks + 0x40 * 0x33, 0, 2}}));
    EXPECT_EQ(CallsTo(kPack).back().r3, 0u);

    Plant32(0x02338AB4, kKindsB);
    Plant32(0x02338ABC, kDescB);
    Plant32(0x02338AC0, kDescRecord);
    Put8(kKindsB + 8 * 6, 3);
    Put8(kKindsB + 8 * 6 + 1, 0xA5); // the mode is its byte alone
    Plant32(kDescB + 8 * 6, 0x15);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(LayerObjectBSetKind_routine, {6});
    ExpectCallsTo(kSetMode, {{kSecond, 3}}); // (layer, kind n's mode)
    // The descriptor word; the second layer's mode and every sub-object
    // through the last one set up with kind 0x15's graphics (the set-ups'
    // other bytes their own).
    std::vector<fentest::ChangedBytes> want =
        watch.AsLeftWithin({{kSecond, kSecond + 628}}) +
        std::vector<fentest::ChangedBytes>{fentest::At8(kSecond + 576, 3), fentest::At32(kDescRecord + 1252, 0x15)};
    for (u32 i = 0; i < 9; i++)
        want.push_back(fentest::At32(kSecond + (i / 3) * 192 + (i % 3) * 64 + 32, 0x02345000));
    watch.ExpectChanges(want);
    EXPECT_EQ(Peek8(kSecond + 576), 3u);
    EXPECT_EQ(Peek32(kDescRecord + 1252), 0x15u);
    const auto sprites = CallsTo(kSprite);
    ASSERT_EQ(sprites.size(), 9u);
    for (u32 i = 0; i < 9; i++) {
        EXPECT_EQ(sprites[i].r0, kSecond + (i / 3) * 192 + (i % 3) * 64) << i;
        EXPECT_EQ(sprites[i].r1, 0x15u);
        EXPECT_EQ(Peek32(sprites[i].r0 + 32), 0x02345000u) << "kind 0x15's graphics";
    }
    std::vector<fentest::ArgList> subObjects;
    for (u32 i = 0; i < 9; i++) subObjects.push_back({kSecond + (i / 3) * 192 + (i % 3) * 64, 0x15});
    ExpectCallsTo(kSprite, subObjects);
}

TEST_F(GridGraphicsTest, EitherLayerShown) {
    struct Case {
        u32 kindA, shownA, kindB, shownB, answer;
        bool asksSecond; // the second layer is asked only when the first is not shown
    } cases[] = {{0, 1, 0, 1, 0, true},
                 {1, 1, 0, 0, 1, false},
                 {1, 0, 2, 5, 1, true},
                 {1, 0, 2, 0, 0, true},
                 {0, 1, 2, 1, 1, true}};
    for (const Case& c : cases) {
        Put8(kLayers + 576, c.kindA);
        Put8(kLayers + 621, c.shownA);
        Put8(kSecond + 576, c.kindB);
        Put8(kSecond + 621, c.shownB);
        ForgetCalls();
        EXPECT_EQ(CallChanging(LayerObjectsShown_routine, {}, {}), c.answer)
            << c.kindA << c.shownA << c.kindB << c.shownB << ": a test alone, no store";
        ExpectCallsTo(kIsShown, c.asksSecond ? std::vector<fentest::ArgList>{{kLayers}, {kSecond}}
                                             : std::vector<fentest::ArgList>{{kLayers}});
    }
}

TEST_F(GridGraphicsTest, AnOffLayerIsNotTouched) {
    Layer(kLayers, 0, -0x100, -0x100, 0x4000, 1, 0, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Update();
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(kSetShown).empty());
    EXPECT_TRUE(drawn.empty());
}

TEST_F(GridGraphicsTest, PlacedFromTheOffsetsBeforeTheMotion) {
    Layer(kLayers, 3, -0x1234, 100 << 8, 0x5000, 1, 1, 0);
    Plant32(kLayers + 596, 0x300);
    Plant32(kLayers + 600, static_cast<u32>(-0x40)); // a negative speed, a whole word
    ForgetCalls();
    Update();
    // The layer that is on shown (layer, 1), then asked; the off one neither.
    ExpectCallsTo(kSetShown, {{kLayers, 1}});
    ExpectCallsTo(kIsShown, {{kLayers}});
    ASSERT_EQ(drawn.size(), 3u) << "the rows from y 192 down keep their places";
    for (u32 c = 0; c < 3; c++)
        EXPECT_EQ(drawn[c],
                  (Drawn{kLayers + c * 64, static_cast<u32>((-0x1234 >> 8) + 128 * static_cast<s32>(c)), 100, 0x50}))
            << c;
    EXPECT_EQ(S32At(kLayers + 588), -0x1234 + 0x300);
    EXPECT_EQ(S32At(kLayers + 592), (100 << 8) - 0x40 - 0x8000) << "moved, then wrapped";
    EXPECT_EQ(Peek16(kLayers + 192), 0u) << "row 1 untouched";
    // Hidden by the mode: the shown byte cleared, nothing drawn or moved.
    drawn.clear();
    hidden = 1;
    ForgetCalls();
    Update();
    ExpectCallsTo(kSetShown, {});
    ExpectCallsTo(kIsShown, {{kLayers}});
    EXPECT_EQ(Peek8(kLayers + 621), 0u);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(S32At(kLayers + 588), -0x1234 + 0x300);
    // Shown again: the ramp starts from level 0.
    hidden = 0;
    Update();
    EXPECT_EQ(Peek8(kLayers + 621), 1u);
    EXPECT_EQ(Peek32(kLayers + 580), 0x400u) << "ramped once";
}

TEST_F(GridGraphicsTest, OffsetsWrapOncePerFrame) {
    struct Case {
        s32 before, speed, after;
    } cases[] = {{1, 0, -0x7FFF},
                 {0, 0, 0},
                 {-0x8000, 0, -0x8000},
                 {-0x8001, 0, -1},
                 {0x9000, 0, 0x1000},
                 {-0x20000, 0, -0x18000},
                 // Moved across 0 either way: the offset's whole word changes.
                 {-0x100, 0x300, -0x7E00},
                 {0x100, -0x300, -0x200}};
    for (const Case& c : cases) {
        Layer(kLayers, 2, c.before, c.before, 0x4000, 1, 1, 0);
        Plant32(kLayers + 596, static_cast<u32>(c.speed));
        Plant32(kLayers + 600, static_cast<u32>(c.speed));
        Update();
        EXPECT_EQ(S32At(kLayers + 588), c.after) << c.before;
        EXPECT_EQ(S32At(kLayers + 592), c.after) << c.before;
    }
}

TEST_F(GridGraphicsTest, RampAndPulse) {
    // The ramp lands on 0x4000 after 16 frames.
    Layer(kLayers, 2, -0x100, -0x100, 0, 0, 1, 1);
    for (int i = 0; i < 15; i++) Update();
    EXPECT_EQ(Peek32(kLayers + 580), 0x3C00u);
    EXPECT_EQ(Peek8(kLayers + 622), 1u);
    Update();
    EXPECT_EQ(Peek32(kLayers + 580), 0x4000u);
    EXPECT_EQ(Peek8(kLayers + 622), 0u);
    EXPECT_EQ(Peek8(kLayers + 620), 1u);
    struct Case {
        u32 level, step, rising, ramp;
        u32 after, risingAfter;
    } cases[] = {{0x3E00, 0, 0, 1, 0x4200, 1},      // not clamped
                 {0xB800, 0x1000, 1, 0, 0xC000, 0}, // clamped at the top, falling
                 {0x8000, 0x1000, 1, 0, 0x9000, 1},
                 {0x4800, 0x1000, 0, 0, 0x4000, 1}, // clamped at the bottom, rising
                 {0x8000, 0x1000, 0, 0, 0x7000, 0},
                 {0x4000, 0, 0, 0, 0x4000, 0},
                 // Signed levels: a ramp below zero goes on, a fall past zero is clamped.
                 {0xFFFFF000, 0, 0, 1, 0xFFFFF400, 0},
                 {0x1000, 0x2000, 0, 0, 0x4000, 1}};
    for (const Case& c : cases) {
        Layer(kLayers, 2, -0x100, -0x100, c.level, c.rising, 1, c.ramp);
        Plant32(kLayers + 584, c.step);
        Update();
        EXPECT_EQ(Peek32(kLayers + 580), c.after) << std::hex << c.level;
        EXPECT_EQ(Peek8(kLayers + 620), c.risingAfter) << std::hex << c.level;
    }
}

TEST_F(GridGraphicsTest, WobbleBySineAndBothLayers) {
    Layer(kLayers, 9, 0x40, -0x4000, 0x4000, 1, 1, 0); // x wobbles past 0: a whole word
    Plant32(kLayers + 596, 0x30);
    Plant32(kLayers + 600, static_cast<u32>(-0x50));
    Plant32(kLayers + 604, 0xFF0);
    Plant32(kLayers + 608, 0x7F8);
    Plant32(kLayers + 612, 0x20);
    Plant32(kLayers + 616, 0x900);
    Layer(kSecond, 1, -0x200, -0x300, 0x4000, 1, 1, 0);
    Plant32(kSecond + 596, 0x10);
    Plant32(kSecond + 600, 0x20);
    Update();
    EXPECT_EQ(S32At(kLayers + 588), 0x40 + Mul8(10 * 0x30, Sin(0xFF0)));
    EXPECT_LT(S32At(kLayers + 588), 0);
    EXPECT_EQ(S32At(kLayers + 592), -0x4000 + Mul8(10 * -0x50, Sin(0x7F8)));
    EXPECT_EQ(Peek32(kLayers + 604), 0x010u) << "masked";
    EXPECT_EQ(Peek32(kLayers + 608), 0x0F8u);
    EXPECT_EQ(S32At(kSecond + 588), -0x1F0);
    EXPECT_EQ(S32At(kSecond + 592), -0x2E0);
    EXPECT_EQ(drawn.size(), 12u) << "both layers, two rows each below y 192";
}

TEST_F(GridGraphicsTest, ColourSetEntryAndTheConditionalLoad) {
    Plant32(0x023391E8, kColourTable);
    SetMs16(kMsLayoutId, 0xFFFF);
    Plant32(kColourTable - 12, 0x11223344);
    EXPECT_EQ(CallChanging(GridColourSetEntry_routine, {}, {}), 0x11223344u) << "the index is signed";
    SetMs16(kMsLayoutId, 0x9C);
    Plant32(kColourTable + 0x9C * 12, 0x55667788);
    EXPECT_EQ(CallChanging(GridColourSetEntry_routine, {}, {}), 0x55667788u) << "past a byte's sign, its own entry";
    Plant32(0x023391B8, 0x021F7200);
    Plant32(0x023391BC, 0x021F7300);
    Fill(0x021F7200, 16, 0);
    Fill(0x021F7300, 16, 0);
    CallChanging(GridColourSetApplyIf_routine, {5, 1}, {});
    EXPECT_TRUE(CallsTo(kPalettes).empty()) << "no glyphs";
    Plant32(0x021F7200 + 8, 1);
    CallChanging(GridColourSetApplyIf_routine, {5, 1}, {});
    EXPECT_TRUE(CallsTo(kPalettes).empty()) << "drawing off";
    Put8(0x021F7300 + 3, 1); // the byte after the switch is not the switch
    CallChanging(GridColourSetApplyIf_routine, {5, 1}, {});
    EXPECT_TRUE(CallsTo(kPalettes).empty()) << "drawing still off";
    Put8(0x021F7300 + 2, 1);
    // The glyphs' word is tested whole: one whose low halfword is 0 is set.
    Plant32(0x021F7200 + 8, 0x00010000);
    fentest::MemoryWatch watch = WatchMemory();
    Call(GridColourSetApplyIf_routine, {5, 1});
    watch.ExpectChanges({fentest::At8(kGlPalettes + 0x20 + 8, 1)}); // layer 1's palette marked for the upload
    ASSERT_EQ(CallsTo(kPalettes).size(), 1u);
    EXPECT_EQ(std::make_pair(CallsTo(kPalettes)[0].r0, CallsTo(kPalettes)[0].r1), std::make_pair(5u, 1u));
    EXPECT_EQ(CallsTo(kPalettes)[0].lr, fentest::kTestReturn) << "a tail call";
    EXPECT_EQ(PaletteSlots(1).size(), 16u) << "colour set 5 loaded into layer 1";
}

TEST_F(GridGraphicsTest, TheColourSetOfTheGridKindGoesToBothScreens) {
    // Word +0 of the kind's 12-byte entry, the kind a signed halfword; the
    // set loaded for screen 0, then screen 1.
    Plant32(0x0233918C, kColourTable);
    Plant32(kColourTable - 12, 5);
    Plant32(kColourTable + 0x9C * 12, 7);
    Plant32(kColourTable + 0x9C * 12 + 4, 0x12345678); // the entry's next word, not read
    // A set word past a halfword is handed on whole (the loader only
    // recorded here: its own test loads the rows).
    Plant32(kColourTable + 0x9D * 12, 0x00010007);
    Ov29Double(kPalettes);
    const struct { u32 id, set; } cases[] = {{0xFFFF, 5}, {0x9C, 7}, {0x9D, 0x00010007}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SetMs16(kMsLayoutId, c.id);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(GridColourSetApply_routine, {});
        watch.ExpectUnchanged(); // the loads are the recorded loader's alone
        ExpectCallsTo(kPalettes, {{c.set, 0}, {c.set, 1}});
        for (const auto& call : CallsTo(kPalettes)) EXPECT_EQ(call.lr, fen::kFallbackReturn) << "two calls";
    }
}

} // namespace
} // namespace grid_graphics_test
