// Creating effects: the creation record's defaults, taking and filling a
// record by kind and mode, the memory rule, and the set-up of the display.
#include <utility>
#include <vector>

#include "game/declarations/main.h"
#include "game/declarations/ov10.h"
#include "game/overlays/ov10/display_effects/tests/fx_fields.h"

namespace fx_create_test {
namespace {
using fen::s32;
using fen::u32;
using fen::u8;
using namespace fxtest;

constexpr u32 kDefs = 0x02120000, kParams = 0x02119700, kResTableVar = 0x02119050, kResTable = 0x02119200,
              kAnim = 0x02119600;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kBigDef = 400;
constexpr u32 kTag = 0x00A50007;  // an owner tag is a whole word
constexpr u32 kWideDef = 0x10009; // a definition number past a halfword

class FxCreateTest : public FxFieldsTest {
protected:
    u32 heapFree = 0x100000;
    u32 fileSize = 0x1000;
    u32 resource = 0x8144; // handles are signed halfwords: past a byte, with the sign set
    u32 animFile = 0x8121;

    void SetUp() override {
        FxTest::SetUp();
        heapFree = 0x100000;
        fileSize = 0x1000;
        resource = 0x8144;
        animFile = 0x8121;
        FreeAll();
        PlantZero(kSystem + 0x2780, 8); // no handle given yet; mode 0
        Fill(kRefTable, 64, 0);
        for (u32 e = 0; e < 8; e++) Plant32(kRefTable + 8 * e, kNone);
        Fill(kQueue, 132, 0);
        Plant32(0x022BFEB0, kDefs);
        Plant32(0x022BE99C, kBigDef);
        for (u32 pool : {0x022C044Cu, 0x022BDF30u}) Plant32(pool, kResTableVar);
        Plant32(kResTableVar, kResTable);
        Put16(kSystem + 0x2788, 0x10D);        // the shared graphics, a handle past a byte
        Plant32(kSystem + 0x278C, 0x9111);     // graphics offsets and the kind-4 value are signed halfwords
        Plant32(kSystem + 0x2794, 0x00052222); // a whole word: the layer request takes all of it
        Plant32(kSystem + 0x2798, 0x12380);
        Put16(kSystem + 0x279C, 0x81F5);
        Put16(kSystem + 0x2790, 0x1B);
        Plant32(kAnim + 8, 1);
        Plant32(kAnim + 12, 1);
        Fake(HeapLargestFreeBlock_routine.address, [this](u32*) { return heapFree; });
        Fake(PackRecordDispatch_routine.address, [this](u32*) { return fileSize; });
        Fake(Res56LoadEx_routine.address, [this](u32*) { return resource; });
        Fake(LayerAnimResLoad_routine.address, [this](u32*) { return animFile; });
        Fake(LayerAnimSlotData_routine.address, [](u32*) { return kAnim; });
        Fake(ResContentForward_routine.address, [](u32* r) { return r[0] == 0xFFFF8144 ? 16u : 12u; });
        // The player's open leaves its byte +28 set; the set-up clears it after.
        Fake(LayerAnimPlayerOpen_routine.address, [this](u32* r) { Put8(r[0] + 28, 0x5A); });
        Fake(ResBytesTo128Units_routine.address, [](u32* r) {
            return static_cast<u32>(static_cast<s32>(static_cast<fen::s16>(static_cast<s32>(r[0]) >> 7)));
        });
        for (const fen::Routine* routine :
             {&ObjRecSetup_routine, &AnimObjActivate_routine, &AnimObjSetSequence_routine, &AnimObjSetBit15_routine,
              &ObjRecSetPaletteBank_routine, &LayerAnimPlayerClear_routine, &LayerAnimPlayerSetId_routine,
              &ObjRecVeneer1d72c_routine})
            Spy(routine->address);
    }
    // Definition n: kind, file, display, animation, sound, delay, row byte, position mode, no-wait, set-up byte.
    void Def(u32 n, u32 kind, u32 file, u32 display = 0x35, u32 anim = 20, s32 posMode = 2) {
        const u32 d = kDefs + 28 * n;
        Plant32(d, kind);
        Plant32(d + 4, file);
        Plant32(d + 8, display);
        Plant32(d + 12, anim);
        Plant32(d + 16, 77);
        Plant32(d + 20, 4);
        Put8(d + 24, 0x5A);
        Put8(d + 25, static_cast<u32>(posMode));
        Put8(d + 26, 1);
        Put8(d + 27, 0x66);
    }
    void Params(u32 def, u32 delay = 3, u32 variant = kNone) {
        Call(Ov10RecordInit44_routine, {kParams});
        Plant32(kParams, def);
        Plant32(kParams + 4, delay);
        Plant32(kParams + 8, variant);
    }
    void Live(u32 index, u32 kind, u32 def, u32 handle) {
        Record(index, handle, 7, 0, 0);
        Plant32(RecAt(index) + 8, kind);
        Plant32(RecAt(index) + 20, def);
        Put16(RecAt(index) + 100, 0x60 + index);
    }
    u32 Create(u32 row = 0) { return Call(Ov10FxCreate_routine, {kTag, kParams, row, 0}).r0; }
};

TEST_F(FxCreateTest, CreationRecordDefaults) {
    Through(MemZero8_routine.address, &MemZero8);
    Fill(kParams, 48, 0xAB);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov10RecordInit44_routine, {kParams});
    std::vector<u8> want(44, 0);
    want[20] = 0xFF;
    want[24] = want[25] = 0xFF;
    for (u32 i = 28; i < 34; i++) want[i] = 0xFF;
    watch.ExpectChanges({{kParams, want}});           // 44 bytes, nothing past them
    ExpectCallsTo(MemZero8_routine, {{kParams, 44}}); // (address, bytes)
    // Its own stores over the cleared record, each at its field's width.
    watch.ExpectFieldWidths([](u32 a) -> u32 {
        if (a == kParams + 20) return 1;
        if (a == kParams + 24) return 4;
        return a >= kParams + 28 && a < kParams + 40 ? 2 : 0;
    });
}

TEST_F(FxCreateTest, CreateRefusesByDefinitionAndModeAndFillsTheFirstFreeRecord) {
    Def(1, 1, 0);
    Def(2, 2, 0);
    struct Case {
        u32 def, mode;
        bool made;
    };
    const Case cases[] = {{0, 0, false}, {1, 1, false}, {2, 0, false}, {1, 0, true}, {2, 1, true}};
    for (const Case& c : cases) {
        SetUp();
        Def(1, 1, 0);
        Def(2, 2, 0);
        Plant32(kSystem + 0x2784, c.mode);
        Plant32(kSystem + 0x2780, 0);
        Live(0, 3, 9, 0x50);
        Params(c.def);
        Plant32(kParams + 40, 0x12345678); // the creation record's last word, so that all 44 bytes show
        fentest::MemoryWatch watch = WatchMemory();
        const u32 handle = Create(1);
        EXPECT_EQ(handle, c.made ? 0u : kNone) << c.def << "/" << c.mode;
        if (!c.made) {
            watch.ExpectUnchanged();
            continue;
        }
        // The first free record, zeroed over its garbage: row, owner, kind, handle, the
        // creation record, the shared resource; no set-up. The counter moves on.
        watch.ExpectChanges({fentest::ZerosAt(RecAt(1), 316), fentest::At32(RecAt(1) + 0, 1),
                             fentest::At32(RecAt(1) + 4, kTag), fentest::At32(RecAt(1) + 8, c.def),
                             fentest::At32(RecAt(1) + 12, 0),
                             fentest::ChangedBytes{RecAt(1) + 20, Bytes(kParams, 44)},
                             fentest::At16(RecAt(1) + 100, 0x10D), fentest::At32(kSystem + 0x2780, 1)});
    }
    // A definition kind is a whole word: one past a halfword is none of the known kinds, whatever
    // its low half says (1: no mode rule, no shared resource; 3: no load check, no layer request).
    SetUp();
    Def(3, 0x10001, 0);
    Plant32(kSystem + 0x2784, 1);
    Params(3);
    EXPECT_EQ(Create(1), 0u) << "made in mode 1";
    EXPECT_EQ(Peek32(RecAt(0) + 8), 0x10001u) << "its kind whole";
    EXPECT_EQ(Peek16(RecAt(0) + 100), resource) << "a resource of its own";
    SetUp();
    Def(3, 0x10003, 500);
    resource = 0;
    Through(Ov10FxLayerRegister_routine.address, &Ov10FxLayerRegister);
    Params(3);
    EXPECT_EQ(Create(1), 0u) << "a failed load of an unknown kind still makes the effect";
    EXPECT_EQ(Peek32(RecAt(0) + 8), 0x10003u);
    EXPECT_EQ((std::vector<u32>{Peek32(kRefTable), Peek32(kQueue + 4)}), (std::vector<u32>{kNone, 0}))
        << "no layer reference, no file request";
    ExpectCallsTo(Ov10FxLayerRegister_routine, {});
    // Handles count up from the counter and come back as signed halfwords.
    SetUp();
    Def(1, 1, 0);
    Plant32(kSystem + 0x2780, 0xFFFF);
    Params(1);
    EXPECT_EQ(Create(), kNone);
    EXPECT_EQ(Peek32(RecAt(0) + 12), 0xFFFFu);
    EXPECT_EQ(Create(), 0u) << "0x10000";
    // The record keeps the whole counter word, and the counter counts on past the halfword.
    EXPECT_EQ(Peek32(RecAt(1) + 12), 0x10000u);
    EXPECT_EQ(Peek32(kSystem + 0x2780), 0x10001u);
    // No free record: -1 and nothing changes.
    SetUp();
    Def(1, 1, 0);
    for (u32 i = 0; i < 32; i++) Live(i, 1, 1, i);
    Params(1);
    fentest::MemoryWatch full = WatchMemory();
    EXPECT_EQ(Create(), kNone);
    full.ExpectUnchanged();
}

TEST_F(FxCreateTest, NewKindThreeAndFourEffectsPushOutOthers) {
    Def(3, 3, 500);
    Def(4, 3, 501);
    Def(5, 3, 500);
    Def(6, 4, 600);
    Def(7, 4, 600);
    Def(8, 3, 0x10000 + 500);
    Live(0, 3, 4, 0x50);  // other file: cleared
    Live(1, 3, 5, 0x51);  // same file: stays
    Live(2, 3, 3, 0x52);  // same definition: stays
    Live(3, 4, 7, 0x53);  // kind 4 untouched by a kind 3 creation
    Live(4, 3, 8, 0x54);  // a file that differs only above the low halfword: cleared
    Live(6, 3, 4, kNone); // freed, but still holding kind 3 and another file: not live, left alone
    Params(3);
    Through(Ov10FxLayerRegister_routine.address, &Ov10FxLayerRegister);
    EXPECT_EQ(Create(1), 0u);
    // (resource handle sign-extended, kind, file, graphics offset; stack: row 0)
    ExpectCallsTo(Ov10FxLayerRegister_routine, {{0xFFFF8144, 3, 500, 0x00052222, 0}});
    EXPECT_EQ(Peek32(RecAt(0) + 20), 3u) << "the new effect takes the freed record";
    EXPECT_EQ(Peek32(RecAt(0)), 1u) << "in its own row";
    EXPECT_EQ(Peek32(RecAt(1) + 12), 0x51u);
    EXPECT_EQ(Peek32(RecAt(2) + 12), 0x52u);
    EXPECT_EQ(Peek32(RecAt(3) + 12), 0x53u);
    ExpectCallsTo(ObjRecVeneer1d72c_routine,
                  {{kResTable, 0x60}, {kResTable, 0x64}}); // (table, the cleared record's resource)
    // Registered in row 0 whatever the effect's row, with a request for the new file.
    EXPECT_EQ(Peek32(kRefTable), 500u);
    EXPECT_EQ(Peek32(kRefTable + 4), 1u);
    EXPECT_EQ(Peek32(kQueue + 4), 3u);
    EXPECT_EQ(Peek16(kQueue + 4 + 6), 0x8144u);
    EXPECT_EQ(Peek32(kQueue + 4 + 8), 0u) << "the request's row";
    EXPECT_EQ(Peek32(kQueue + 4 + 28), 0x00052222u) << "the kind-3 graphics offset, whole";
    for (u32 column = 0; column < 4; column++)
        EXPECT_EQ(Peek32(kRefTable + 32 + 8 * column), kNone) << "nothing in the effect's own row";
    ExpectCallsTo(Res56LoadEx_routine, {{kResTable, 3, 500, 15, 0}}); // (table, pack, entry, kind, not packed)

    SetUp();
    Def(6, 4, 600);
    Def(7, 4, 600);
    Live(0, 4, 7, 0x50); // another definition of kind 4: cleared even with the same file
    Live(1, 4, 6, 0x51);
    Live(2, 4, 0x10006, 0x52); // differs from the new one only above the low halfword: cleared
    Params(6);
    Create(1);
    EXPECT_EQ(Peek32(RecAt(0) + 20), 6u) << "the new effect takes the freed record";
    EXPECT_EQ(Peek32(RecAt(1) + 12), 0x51u);
    ExpectCallsTo(ObjRecVeneer1d72c_routine, {{kResTable, 0x60}, {kResTable, 0x62}});
    EXPECT_EQ(Peek32(kRefTable + 8), 600u) << "registered in row 0";
    EXPECT_EQ(Peek32(kRefTable + 8 + 4), 1u);
    EXPECT_EQ(Peek32(kRefTable + 32 + 8), kNone) << "not in the effect's row";

    // The new definition's file differs from an old one only above its low halfword: the old
    // one is cleared, and the whole file word is the reference key; the load takes the low half.
    SetUp();
    Def(3, 3, 0x101F4);
    Def(4, 3, 0x1F4);
    Def(5, 3, 0x101F4);
    Live(0, 3, 4, 0x50);
    Live(1, 3, 5, 0x51);
    Params(3);
    EXPECT_EQ(Create(1), 0u);
    ExpectCallsTo(ObjRecVeneer1d72c_routine, {{kResTable, 0x60}});
    EXPECT_EQ(Peek32(RecAt(1) + 12), 0x51u);
    EXPECT_EQ(Peek32(kRefTable), 0x101F4u);
    ExpectCallsTo(Res56LoadEx_routine, {{kResTable, 3, 0x1F4, 15, 0}});

    // The last record is pushed out too, and the first free one after it is taken.
    SetUp();
    Def(3, 3, 500);
    Def(4, 3, 501);
    for (u32 i = 0; i < 31; i++) Live(i, 1, 1, i);
    Def(1, 1, 0);
    Live(31, 3, 4, 0x7F);
    Params(3);
    EXPECT_EQ(Create(), 0u);
    ExpectCallsTo(ObjRecVeneer1d72c_routine, {{kResTable, 0x60 + 31}});
    EXPECT_EQ(Peek32(RecAt(31) + 12), 0u) << "the new handle";
    EXPECT_EQ(Peek32(RecAt(31) + 20), 3u);
}

TEST_F(FxCreateTest, AFailedLoadLeavesTheRecordTakenWithHandleZero) {
    // A handle of 0, and one whose low halfword is 0, fail alike: the record cleared over its
    // garbage, the load asked for the file, nothing registered and no handle given.
    // Kinds 3 and 4 both check their own resource (4 is the last that does).
    for (auto [kind, handle] : {std::pair{3u, 0u}, {3u, 0x10000u}, {4u, 0u}, {4u, 0x10000u}}) {
        SCOPED_TRACE(::testing::Message() << "kind " << kind << " handle " << handle);
        SetUp();
        Def(kind, kind, 500);
        resource = handle;
        Params(kind);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Create(), kNone);
        watch.ExpectChangesWithin(
            {{RecAt(0), RecAt(0) + 316}, {kRefTable, kRefTable + 64}, {kSystem + 0x2780, kSystem + 0x2784}},
            {fentest::ZerosAt(RecAt(0), 316)});
        EXPECT_EQ(Peek32(RecAt(0) + 12), 0u) << "cleared, not freed: the game's own leak";
        EXPECT_EQ(Peek32(kRefTable + 4), 0u);
        ExpectCallsTo(Res56LoadEx_routine, {{kResTable, 3, 500, 15, 0}}); // (table, pack, entry, kind, not packed)
    }
    // A kind 5 file that does not load.
    SetUp();
    Def(5, 5, 30);
    animFile = 0;
    Params(5);
    EXPECT_EQ(Create(), kNone);
    ExpectCallsTo(LayerAnimResLoad_routine, {{3, 298, 15}});
}

TEST_F(FxCreateTest, AnimationFilesLoadAndRegisterInTheirRow) {
    Def(5, 5, 30);
    Def(6, 6, 30);
    for (u32 def : {5u, 6u}) {
        SetUp();
        // The file word past a halfword: the load takes its low half, the reference key all of it.
        Def(5, 5, 0x1001E);
        Def(6, 6, 0x1001E);
        Params(def);
        const fen::Routine& reg = def == 5 ? Ov10FxFileRegisterA_routine : Ov10FxFileRegisterB_routine;
        Through(reg.address, def == 5 ? &Ov10FxFileRegisterA : &Ov10FxFileRegisterB);
        EXPECT_EQ(Create(1), 0u);
        // (file handle, kind, file, row): the handle sign-extended from its halfword.
        ExpectCallsTo(reg, {{0xFFFF8121, def, 0x1001E, 1}});
        ExpectCallsTo(LayerAnimResLoad_routine, {{3, def == 5 ? 298u : 320u, 15}}); // (pack, entry, heap kind)
        EXPECT_EQ(Peek16(RecAt(0) + 228), 0x8121u);
        const u32 column = def == 5 ? 2 : 3;
        EXPECT_EQ(Peek32(kRefTable + 32 + 8 * column), 0x1001Eu);
        EXPECT_EQ(Peek32(kRefTable + 32 + 8 * column + 4), 1u);
        EXPECT_EQ(Peek32(kQueue + 4 + 64), def);
    }
}

TEST_F(FxCreateTest, SetupFillsTheFieldsAndStartsTheDisplayByKind) {
    struct Case {
        u32 kind, row, variant;
        u32 gfx, display, kind4, anim;
        u32 flags;
        u32 defAnim = 20;
        u32 defDisplay = 0x35;
    };
    // clang-format off
    const Case cases[] = {
        {1, 0, 3,     0x9111, 0x35, 0,     20, 0x1030},   // shared resource: property 12, no variant
        {2, 0, kNone, 0x9111, 0x35, 0,     20, 0x1030},
        {3, 1, 3,     0x52222, 0x35, 0,     23, 0x1030},   // property 16: the variant adds
        {3, 1, 3,     0x52222, 0x35, 0,     0x10002, 0x1030, 0xFFFF},  // the sum carries past a halfword
        {3, 1, 3,     0x52222, 0x00120035, 0, 23, 0x1030, 20, 0x00120035},  // the display word whole
        {4, 0, 0,     0x0247, 0,    0xFFFF81F5, 20, 0x10},
        {5, 1, 2,     kNone,  0x35, 0,     22, 0},        // file kinds: no property, variant on 0
        {5, 2, 0,     0,      0,    0,     20, 0},
        {6, 0, 0,     kNone,  0x35, 0,     20, 0},
        {6, 1, 0,     0,      0,    0,     20, 0},
        {0, 0, 0,     0,      0,    0,     20, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        Plant32(kSystem + 0x2784, c.kind == 2 ? 1 : 0);
        // The definition number is a whole word: the definition its low half names is another.
        Def(9, c.kind == 1 ? 3 : 1, 0x1F5, 0x47, 31, 5);
        Def(kWideDef, c.kind, 500, c.defDisplay, c.defAnim);
        Params(kWideDef, 3, c.variant);
        const u32 e = RecAt(0);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 handle = Call(Ov10FxCreateAndSetup_routine, {kTag, kParams, c.row, 0}).r0;
        ASSERT_EQ(handle, 0u) << c.kind;
        // The record the creation fills and the set-up completes: its sprite's flags, kind 2's
        // byte +66 and a file kind's player handle are the set-up's own (the sprite and player
        // routines are doubles here).
        std::vector<fentest::ChangedBytes> inside{fentest::At16(e + 104 + 2, c.flags)};
        if (c.kind == 2) inside.push_back(fentest::At8(e + 104 + 66, 0xB));
        if (c.kind >= 5) inside.push_back(fentest::At16(e + 228, 0x8121));
        watch.ExpectChangesWithin(
            {{e, e + 316}},
            std::vector{fentest::ZerosAt(e, 316), fentest::At32(e, c.row), fentest::At32(e + 4, kTag),
                        fentest::At32(e + 8, c.kind), fentest::At32(e + 12, 0),
                        fentest::ChangedBytes{e + 20, Bytes(kParams, 44)}, fentest::At32(e + 64, c.kind),
                        fentest::At32(e + 68, 500), fentest::At32(e + 72, c.display), fentest::At32(e + 76, c.kind4),
                        fentest::At32(e + 80, c.anim), fentest::At32(e + 84, c.gfx), fentest::At32(e + 88, 77),
                        fentest::At32(e + 92, 7), // definition delay + start delay
                        fentest::At8(e + 96, 1), fentest::At8(e + 97, 0x66),
                        // the shared resource for kinds 1 and 2, a loaded one
                        // for the other sprite kinds, and its property
                        fentest::At32(e + 16, c.kind >= 5                  ? 0u
                                              : c.kind == 1 || c.kind == 2 ? 12u
                                                                           : 16u),
                        fentest::At16(e + 100, c.kind >= 5                  ? 0u
                                               : c.kind == 1 || c.kind == 2 ? 0x10Du
                                                                            : 0x8144u)} +
                inside);
        EXPECT_EQ(Peek16(e + 104 + 2), c.flags);
        const bool sprite = c.kind >= 1 && c.kind <= 4;
        // Every sprite kind activates its sprite and starts it on the resource's sequence.
        const u32 handle16 = c.kind == 1 || c.kind == 2 ? 0x10Du : 0xFFFF8144u;
        ExpectCallsTo(AnimObjActivate_routine,
                      sprite ? std::vector<fentest::ArgList>{{e + 104}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(AnimObjSetSequence_routine,
                      sprite ? std::vector<fentest::ArgList>{{e + 104, handle16}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(AnimObjSetBit15_routine, c.kind == 1 || c.kind == 2 ? std::vector<fentest::ArgList>{{e + 104}}
                                                                          : std::vector<fentest::ArgList>{});
        auto setup = CallsTo(ObjRecSetup_routine.address);
        ASSERT_EQ(setup.size(), sprite ? 1u : 0u);
        if (sprite) {
            EXPECT_EQ(setup[0].r0, e + 104);
            EXPECT_EQ(setup[0].r1, c.anim);
            EXPECT_EQ(setup[0].r3, static_cast<u32>(static_cast<s32>(static_cast<fen::s16>(c.gfx))));
            EXPECT_EQ(setup[0].r2, 0u);
            EXPECT_EQ(setup[0].stack[0], c.display & 0xFF);
            EXPECT_EQ(setup[0].stack[1], 0u);
            EXPECT_EQ(setup[0].stack[2], 0x66u);
            EXPECT_EQ(setup[0].stack[3], 0u);
        }
        if (c.kind == 2) {
            EXPECT_EQ(Peek8(e + 104 + 66), 0xBu);
        }
        if (c.kind == 4) {
            ExpectCallsTo(ObjRecSetPaletteBank_routine, {{e + 104, 0xF5}});
        }
        auto open = CallsTo(LayerAnimPlayerOpen_routine.address);
        ASSERT_EQ(open.size(), c.kind >= 5 ? 1u : 0u);
        if (c.kind >= 5) {
            EXPECT_EQ(open[0].r0, e + 232);
            EXPECT_EQ(open[0].r1, c.kind == 6 ? 2u : c.row == 1 ? 1u : 0u);
            ExpectCallsTo(LayerAnimPlayerSetId_routine, {{e + 232, 0xFFFF8121}});
        }
        if (c.kind == 5 && c.row <= 1) {
            EXPECT_EQ(Peek8(kSystem + 0x279E + c.row), 0x5Au);
        }
        // The loads: kinds 0, 3 and 4 from pack 3 through the resource table (heap kind 15, stack word 0; kind
        // 0's file is whatever its caller left), the file kinds their animation file past their base; kinds 1
        // and 2 take the shared resource.
        using Rows = std::vector<fentest::ArgList>;
        const u32 fileBase = c.kind == 5 ? 268 : 290;
        ExpectCallsTo(Res56LoadEx_routine, c.kind == 3 || c.kind == 4 ? Rows{{kResTable, 3, 500, 15, 0}}
                                           : c.kind == 0              ? Rows{{kResTable, 3}}
                                                                      : Rows{});
        ExpectCallsTo(LayerAnimResLoad_routine, c.kind >= 5 ? Rows{{3, 500 + fileBase, 15}} : Rows{});
        // The set-up's queries: the resource's data by its signed handle, kind 4's offset in 128-byte units
        // from the whole word; a file kind's instance cleared.
        ExpectCallsTo(ResContentForward_routine, c.kind < 5 ? Rows{{handle16}} : Rows{});
        ExpectCallsTo(ResBytesTo128Units_routine, c.kind == 4 ? Rows{{0x12380}} : Rows{});
        ExpectCallsTo(LayerAnimPlayerClear_routine, c.kind >= 5 ? Rows{{e + 232}} : Rows{});
    }
}

// The set-up on a record that still holds old bytes (not one the creation just zeroed), with
// every definition and system field at full width: each field is stored whole, each byte alone.
TEST_F(FxCreateTest, SetupStoresEachFieldAtItsWidth) {
    struct Case {
        u32 kind, row, property;
        bool variantAdds;
    };
    // clang-format off
    const Case cases[] = {
        {1, 0, 0xFFFF0010, true},
        {2, 1, 0x0002000C, false},
        {3, 1, 0x00010008, true},
        {4, 0, 0x0002000C, false},
        {5, 0, 0x00030008, true},    // file kinds keep the old +16 and test it
        {5, 1, 0x00030009, false},
        {5, 2, 0x00030008, true},    // past row 1: no graphics fields
        {6, 0, 0x00030008, true},
        {6, 1, 0x00030008, true},
    };
    // clang-format on
    constexpr u32 kVariant = 0x00010003, kDefAnim = 0x00030014, kDisplay = 0x12340035;
    for (const Case& c : cases) {
        SetUp();
        const u32 e = RecAt(2), o = e + 104, d = kDefs + 28 * 9;
        Plant32(d, c.kind);
        Plant32(d + 4, 0x000101F4);
        Plant32(d + 8, kDisplay);
        Plant32(d + 12, kDefAnim);
        Plant32(d + 16, 0x12340077);
        Plant32(d + 20, 0x00010004);
        Put8(d + 24, 0xA5);
        Put8(d + 25, 2);
        Put8(d + 26, 0x81);
        Put8(d + 27, 0x96);
        Plant32(e + 20, 9);
        Plant32(e + 24, 0x00020003);
        Plant32(e + 28, kVariant);
        Put16(e + 100, 0x8044);
        Put16(e + 228, 0x8021);
        Put16(o + 2, 0xC04A);
        Put8(o + 67, 0xC3);
        Put8(e + 315, 0xE7);
        Put8(e + 261, 0xE9);
        if (c.kind >= 5) Plant32(e + 16, c.property);
        Plant32(kSystem + 0x278C, 0x00019111);
        Plant32(kSystem + 0x2794, 0x00052222);
        Put16(kSystem + 0x2790, 0x7F1B);
        Put8(kSystem + 0x279E, 0x3C);
        Put8(kSystem + 0x279F, 0xC3);
        Put8(kSystem + 0x27A0, 0xD2);
        Fake(ResContentForward_routine.address, [&c](u32*) { return c.property; });
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov10FxSetup_routine, {e, c.row});

        const bool sprite = c.kind <= 4, shared = c.kind <= 2;
        const u32 anim = kDefAnim + (c.variantAdds ? kVariant : 0);
        std::vector<fentest::ChangedBytes> want{fentest::At8(e + 314, 0),
                                                fentest::At32(e + 64, c.kind),
                                                fentest::At32(e + 68, 0x000101F4),
                                                fentest::At32(e + 88, 0x12340077),
                                                fentest::At32(e + 92, 0x00030007),
                                                fentest::At8(e + 96, 0x81),
                                                fentest::At8(e + 97, 0x96),
                                                fentest::At32(e + 80, anim),
                                                fentest::At32(e + 76, c.kind == 4 ? 0xFFFF81F5 : 0)};
        u32 gfx = 0;
        if (sprite) {
            want.push_back(fentest::At32(e + 16, c.property));
            gfx = shared ? 0x00019111 : c.kind == 3 ? 0x00052222 : 0x247;
            want.push_back(fentest::At32(e + 84, gfx));
            want.push_back(fentest::At32(e + 72, c.kind == 4 ? 0 : kDisplay));
            want.push_back(fentest::At16(o + 2, c.kind == 4 ? 0xC05A : 0xD07A));
        } else {
            if ((c.kind == 5 && c.row <= 1) || (c.kind == 6 && c.row == 0)) {
                want.push_back(fentest::At32(e + 84, kNone));
                want.push_back(fentest::At32(e + 72, kDisplay));
            }
            if (c.kind == 5 && c.row <= 1) want.push_back(fentest::At8(kSystem + 0x279E + c.row, 0xA5));
            want.push_back(fentest::At8(e + 260, 0));
        }
        if (c.kind == 2) want.push_back(fentest::At8(o + 66, 0xB));
        watch.ExpectChanges(want);

        ExpectCallsTo(ResContentForward_routine,
                      sprite ? std::vector<fentest::ArgList>{{0xFFFF8044}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(AnimObjActivate_routine,
                      sprite ? std::vector<fentest::ArgList>{{o}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(AnimObjSetSequence_routine,
                      sprite ? std::vector<fentest::ArgList>{{o, 0xFFFF8044}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(AnimObjSetBit15_routine,
                      shared ? std::vector<fentest::ArgList>{{o}} : std::vector<fentest::ArgList>{});
        // (object, animation, 0, graphics offset as a signed halfword; display byte, 0, set-up byte, 0)
        ExpectCallsTo(
            ObjRecSetup_routine,
            sprite ? std::vector<fentest::ArgList>{{o, anim, 0,
                                                    static_cast<u32>(static_cast<s32>(static_cast<fen::s16>(gfx))),
                                                    c.kind == 4 ? 0u : 0x35u, 0, 0x96, 0}}
                   : std::vector<fentest::ArgList>{});
        ExpectCallsTo(ObjRecSetPaletteBank_routine,
                      c.kind == 4 ? std::vector<fentest::ArgList>{{o, 0xF5}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(ResBytesTo128Units_routine,
                      c.kind == 4 ? std::vector<fentest::ArgList>{{0x12380}} : std::vector<fentest::ArgList>{});
        ExpectCallsTo(LayerAnimPlayerClear_routine,
                      sprite ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{e + 232}});
        ExpectCallsTo(LayerAnimPlayerSetId_routine, sprite ? std::vector<fentest::ArgList>{}
                                                           : std::vector<fentest::ArgList>{{e + 232, 0xFFFF8021}});
        ExpectCallsTo(LayerAnimPlayerOpen_routine, sprite
                                                       ? std::vector<fentest::ArgList>{}
                                                       : std::vector<fentest::ArgList>{{e + 232, c.kind == 6  ? 2u
                                                                                                 : c.row == 1 ? 1u
                                                                                                              : 0u}});
    }
}

// A failed creation and a handle past a signed halfword both come back without set-up.
TEST_F(FxCreateTest, CreateAndSetupLeavesARecordItCannotNameAlone) {
    Def(9, 3, 500);
    Params(9);
    resource = 0; // the load fails: the record stays taken with handle 0
    EXPECT_EQ(Call(Ov10FxCreateAndSetup_routine, {7, kParams, 1, 0}).r0, kNone);
    ExpectCallsTo(AnimObjActivate_routine, {});
    EXPECT_EQ(Peek32(RecAt(1) + 64), fentest::PoisonWord(RecAt(1) + 64)) << "nor of the free record after it";

    SetUp();
    Def(9, 3, 500);
    Params(9);
    Plant32(kSystem + 0x2780, 0x8000);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov10FxCreateAndSetup_routine, {7, kParams, 1, 0}).r0, 0xFFFF8000u);
    ExpectCallsTo(AnimObjActivate_routine, {});
    ExpectCallsTo(ObjRecSetup_routine, {});
    EXPECT_EQ(Peek32(RecAt(0) + 12), 0x8000u);
    EXPECT_EQ(Peek32(RecAt(0) + 64), 0u) << "the set-up fields stay as the creation zeroed them";
    // Nothing but the creation's own records is written: no set-up on a record before the first.
    watch.ExpectChanges(watch.AsLeftWithin({{kSystem, kQueue + 0x100}}));
}

TEST_F(FxCreateTest, TheGridModesMemoryRule) {
    struct Case {
        u32 def, kind, mode, lowFlag, heap, size;
        u32 otherKind, otherHandle; // another record on definition 21's file (kind 0: none)
        u32 wantDef;                // 0: refused
        bool flagAfter;
        u32 heapAsks;        // the rule's ask, and the memory check's for a big definition
        u32 otherFile = 500; // definition 21's file
        u32 defFile = 500;   // the requested definition's file
    };
    // clang-format off
    const Case cases[] = {
        {239,         1, 0, 1, 0x100000, 0,      0, 0,     0,   true, 1},
        {332,         1, 0, 0, 68607,    0,      0, 0,     0,   true, 2},
        {332,         1, 0, 0, 68608,    0,      0, 0,     332, false, 2},
        {kBigDef,     1, 0, 1, 0,        0,      0, 0,     0,   true, 1},
        {kBigDef-316, 1, 0, 1, 0,        0,      0, 0,     0,   true, 1},
        {239,         2, 1, 1, 0,        0,      0, 0,     239, true, 0},    // scene mode: no rule at all
        {20,          5, 0, 0, 0x1000,   0x1001, 0, 0,     8,   false, 1},
        {20,          5, 0, 0, 0x1001,   0x1001, 0, 0,     20,  false, 1},
        {20,          3, 0, 0, 0x1000,   0x1001, 0, 0,     8,   false, 1},
        {20,          3, 0, 0, 0x1000,   0x1001, 3, 0x70,  20,  false, 1},
        {20,          3, 0, 0, 0x1000,   0x1001, 5, 0x70,  8,   false, 1},  // live, but not of kind 3
        {20,          3, 0, 0, 0x1000,   0x1001, 3, kNone, 8,   false, 1},  // kind 3 left in a freed record
        {20,          3, 0, 0, 0x1000,   0x1001, 3, 0x70,  8,   false, 1, 0x101F4},  // files differ above the low half
        {20,          3, 0, 0, 0x1000,   0x1001, 3, 0x70,  8,   false, 1, 500, 0x101F4},
        {20,          3, 0, 0, 0x1000,   0x1001, 3, 0x70,  20,  false, 1, 0x101F4, 0x101F4},
        {20,          1, 0, 0, 0,        0x1001, 0, 0,     20,  false, 1},
        // Definition numbers past a halfword, their low half naming another definition (of kind 1):
        // 0x100EF is none of the rule's numbers, and 0x10014's own kind 5 file falls back to 8.
        {0x100EF,     1, 0, 1, 0x100000, 0,      0, 0,     0x100EF, true, 1},
        {0x10014,     5, 0, 0, 0x1000,   0x1001, 0, 0,     8,   false, 1},
        // Kinds past a halfword, their low half 5 or 3: neither rule applies.
        {20,    0x10005, 0, 0, 0x1000,   0x1001, 0, 0,     20,  false, 1},
        {20,    0x10003, 0, 0, 0x1000,   0x1001, 0, 0,     20,  false, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetUp();
        Plant32(kSystem + 0x2784, c.mode);
        Put8(kSystem + 0x27A0, c.lowFlag);
        heapFree = c.heap;
        fileSize = c.size;
        if (c.def > 0xFFFF) Def(c.def & 0xFFFF, 1, 0x1F5);
        Def(c.def, c.kind, c.defFile);
        Def(8, 1, 0);
        Def(21, 3, c.otherFile);
        if (c.otherKind) Live(5, c.otherKind, 21, c.otherHandle);
        Params(c.def);
        OverlayThrough(10, Ov10FxCreateAndSetup_routine.address, &Ov10FxCreateAndSetup);
        fentest::MemoryWatch watch = WatchMemory();
        // Row and x differ from each other and from the fallback's 8, so a swap shows.
        const u32 handle = Call(Ov10FxCreateChecked_routine, {7, kParams, 1, 3}).r0;
        EXPECT_EQ(handle == kNone, c.wantDef == 0) << c.def << " heap " << c.heap;
        // The caller's record is never changed; the low-memory flag as the rule leaves it.
        watch.ExpectChangesWithin({{kParams, kParams + 48}, {kSystem + 0x27A0, kSystem + 0x27A1}},
                                  {fentest::At8(kSystem + 0x27A0, c.flagAfter ? 1u : 0u)});
        // Asked once by the rule, and again by the memory check for a big definition while memory is not low.
        ExpectCallsTo(HeapLargestFreeBlock_routine, std::vector<fentest::ArgList>(c.heapAsks, fentest::ArgList{}));
        // The file's size asked of pack 3 by its entry's low half (kind 5 past its base), unless a live kind-3
        // record on the same whole file word shares it.
        const bool shared = c.otherKind == 3 && c.otherHandle != kNone && c.otherFile == c.defFile;
        std::vector<fentest::ArgList> sizes;
        if (c.mode == 0 && c.kind == 5) sizes.push_back({3, (c.defFile + 268) & 0xFFFF});
        if (c.mode == 0 && c.kind == 3 && !shared) sizes.push_back({3, c.defFile & 0xFFFF});
        ExpectCallsTo(PackRecordDispatch_routine, sizes);
        // (tag, params, row, x): the fallback passes a copy in its frame and 8 for x.
        const auto made = CallsTo(Ov10FxCreateAndSetup_routine.address);
        ASSERT_EQ(made.size(), c.wantDef == 0 ? 0u : 1u);
        if (c.wantDef == 0) continue;
        EXPECT_EQ(made[0].r0, 7u);
        EXPECT_EQ(made[0].r1 == kParams, c.wantDef != 8);
        if (c.wantDef == 8) {
            EXPECT_LE(made[0].r1 + 44, fentest::CallChecks().outerSp);
            EXPECT_GT(made[0].r1, fentest::CallChecks().outerSp - 0x100);
        }
        EXPECT_EQ(made[0].r2, 1u);
        EXPECT_EQ(made[0].r3, c.wantDef == 8 ? 8u : 3u);
        // The fallback's copy lies at the caller's SP.
        ExpectCallsTo(Ov10FxCreateAndSetup_routine,
                      {{7, c.wantDef == 8 ? made[0].sp : kParams, 1, c.wantDef == 8 ? 8u : 3u}});
        EXPECT_EQ(Peek32(RecAt(0) + 20), c.wantDef);
        EXPECT_EQ(Peek32(RecAt(0) + 24), 3u) << "the rest of the record is kept";
        EXPECT_EQ(Peek32(RecAt(0) + 4), 7u) << "the owner tag";
    }
}

TEST_F(FxCreateTest, MemoryCheckComparesTheLargestBlockSignedAndMarksMemoryLow) {
    struct Case {
        u32 heap, need, want;
    };
    const Case cases[] = {
        {68607, 68608, 1},     {68608, 68608, 0},
        {68609, 68608, 0},     {0x80000000, 68608, 1}, // a negative block size is short of any need
        {0, 0xFFFFFFFF, 0},                            // and a negative need always met
        {0x10000, 0x1FFFF, 1},                         // sizes past a halfword compared whole
    };
    for (const Case& c : cases) {
        SetUp();
        PlantDistinct(kSystem + 0x279C, 8, 0x31);
        Put8(kSystem + 0x27A0, 0);
        heapFree = c.heap;
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov10FxMemoryCheck_routine, {c.need}).r0, c.want) << c.heap << " for " << c.need;
        watch.ExpectChanges(c.want ? std::vector<fentest::ChangedBytes>{fentest::At8(kSystem + 0x27A0, 1)}
                                   : std::vector<fentest::ChangedBytes>{});
        ExpectCallList({{HeapLargestFreeBlock_routine.address, {}}});
    }
}

TEST_F(FxCreateTest, TableCreatorsTakeThePositionModeFromTheDefinition) {
    Def(1, 1, 0, 0x35, 20, -2);
    Params(1);
    {
        // Of the caller's record only the mode byte; the record made is the maker's.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov10RecordFromTable28_routine, {kParams, 1}).r0, 0u);
        watch.ExpectChangesWithin({{kParams, kParams + 48}}, {fentest::At8(kParams + 20, 0xFE)});
    }
    EXPECT_EQ(Peek32(RecAt(0) + 64), 1u) << "set up";
    EXPECT_EQ(Peek32(RecAt(0) + 4), 7u) << "the owner tag";
    EXPECT_EQ(Call(Ov10RecordByte25_routine, {1}).r0, 0xFFFFFFFEu);

    SetUp();
    Def(1, 1, 0, 0x35, 20, 3);
    Params(1);
    {
        // Of the caller's record only the mode byte; the record made is the maker's.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov10RecordFromTable28Raw_routine, {kParams, 0}).r0, 0u);
        watch.ExpectChangesWithin({{kParams, kParams + 48}}, {fentest::At8(kParams + 20, 3)});
    }
    EXPECT_EQ(Peek32(RecAt(0) + 4), 7u) << "the owner tag";
    EXPECT_EQ(Peek32(RecAt(0) + 12), 0u);
    EXPECT_EQ(Peek32(RecAt(0) + 64), 0u) << "left without set-up";
    EXPECT_TRUE(CallsTo(HeapLargestFreeBlock_routine.address).empty());
}

TEST_F(FxCreateTest, ResourceLoadsAndReferenceFind) {
    // The loaders only pass on: pack 3, the entry, heap kind 15; nothing stored.
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(Ov10FxFileLoad_routine, {3, 10}).r0, 0u);
    ExpectCallList({});
    EXPECT_EQ(Call(Ov10FxFileLoad_routine, {6, 0xFFFF}).r0, 0x8121u);
    EXPECT_EQ(Call(Ov10FxFileLoad_routine, {5, 0xFFFF}).r0, 0x8121u);
    ExpectCallsTo(LayerAnimResLoad_routine, {{3, 289, 15}, {3, 267, 15}}); // the entry's low half
    EXPECT_EQ(Call(Ov10FxResourceLoad_routine, {4, 0x10203}).r0, 0x8144u);
    ExpectCallsTo(Res56LoadEx_routine, {{kResTable, 3, 0x0203, 15, 0}});
    watch.ExpectUnchanged();

    Plant32(kRefTable + 32 + 8, 600);
    Plant32(kRefTable + 32 + 12, 0);
    EXPECT_EQ(CallChanging(Ov10FxRefFind_routine, {4, 600, 1}, {}), 1u) << "the count is not looked at";
    EXPECT_EQ(CallChanging(Ov10FxRefFind_routine, {4, 601, 1}, {}), 0xFFFFFFFDu);
    EXPECT_EQ(CallChanging(Ov10FxRefFind_routine, {4, 600, 0}, {}), 0xFFFFFFFDu);
    // Each kind's own column of row 1, each holding its own key: kind 3 column 0, 5 (and any
    // other) column 2, 6 column 3.
    for (u32 column = 0; column < 4; column++) Plant32(kRefTable + 32 + 8 * column, 700 + column);
    struct Find {
        u32 kind, column;
    } finds[] = {{3, 0}, {4, 1}, {5, 2}, {6, 3}, {1, 2}};
    for (const Find& f : finds) {
        EXPECT_EQ(CallChanging(Ov10FxRefFind_routine, {f.kind, 700 + f.column, 1}, {}), f.column) << f.kind;
        EXPECT_EQ(CallChanging(Ov10FxRefFind_routine, {f.kind, 700 + (f.column ^ 1), 1}, {}), 0xFFFFFFFDu) << f.kind;
    }
}

} // namespace
} // namespace fx_create_test
