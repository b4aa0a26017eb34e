// The scene sprite record: flags against hand-worked depth bases, templates
// and blink counters; set-up with graphics from the resource or a request;
// animation words decoded into the object record's set-up; release of owned
// and cloned sprites; the loaders; the jump stubs.
#include "game/overlays/ov11/display/scene_sprites/tests/sprite_test.h"

namespace record_test {
namespace {
using namespace spritetest;

constexpr u32 kTemplates = 0x021B0000; // template k (1..4) at + 0x10 k
constexpr u32 kResTable = 0x021B0100, kResTablePtr = 0x021B0104;

class SpriteRecordTest : public SceneSpriteTest {
protected:
    void SetUp() override {
        SceneSpriteTest::SetUp();
        CreateManager();
        const u32 pools[] = {0x022F4948, 0x022F494C, 0x022F4950, 0x022F4954};
        for (u32 k = 1; k <= 4; k++) {
            Plant32(pools[k - 1], kTemplates + 0x10 * k);
            for (u32 i = 0; i < 6; i++) Put16(kTemplates + 0x10 * k + 2 * i, 0x0FFF | k << 12);
        }
        Plant32(0x022F4958, 0xF0F0);
        Plant32(0x022F4AB4, kTemplates);
        Plant32(kResTablePtr, kResTable);
        for (u32 pool : {0x022F4C60u, 0x022F6EF8u, 0x022F7054u, 0x022F5C38u}) Plant32(pool, kResTablePtr);
        Spy(ObjRecSetup_routine.address);
    }
    // A resource whose header asks for `units` units and `slots` slots.
    void Resource(u32 units, u32 slots) {
        Returns(ObjRecHeaderValue14_routine.address, units);
        Returns(ObjRecResIdForward_routine.address, slots);
    }
    void Init(u32 s, u32 triple, u32 res, u32 flagsWord) {
        Fill(s, kSprSize, 0xCC);
        MemoryWatch watch = WatchMemory();
        Call(SceneSpriteInit_routine, {s, triple, res, flagsWord});
        Within(watch, s);
    }
    // What every set-up leaves in a sprite: not placed, no motion, no blink, an idle effect.
    static std::vector<ChangedBytes> SetUpRows(u32 s) {
        return {ZerosAt(s + kSprWorldX, 8), At32(s + kSprPlaced, ~0u),      At8(s + kSprRestart, 0),
                ZerosAt(s + kSprSpeed, 4),  At16(s + kSprFxState, 0xFFFF),  At16(s + kSprFxId, 0),
                At8(s + kSprFxByte, 0xFF),  At16(s + kSprFxHandle, 0xFFFF), At8(s + kSprFxAnchor, 0xFF),
                At16(s + kSprBlink, 0),     At16(s + kSprBlinkShown, 1),    At16(s + kSprBlinkHidden, 1)};
    }
    // Only the sprite and the manager's tables change (the fields are the tests' own checks; the
    // allocator's tests check the tables).
    void Within(MemoryWatch& watch, u32 s, bool tables = true) {
        std::vector<std::pair<u32, u32>> ranges = {{s, s + kSprSize}};
        if (tables) ranges.push_back({kMgr, kMgr + kMgrSize});
        watch.ExpectChanges(watch.AsLeftWithin(ranges));
        CheckStoreWidths(watch);
    }
};

TEST_F(SpriteRecordTest, FlagsGiveDepthBaseTemplateAndBlink) {
    struct Case {
        u32 flags, depth, tmpl, h3Extra;
    };
    const Case cases[] = {
        {0x0005, 176, 4, 0}, {0x0002, 56, 4, 0},  {0x0000, 112, 4, 0}, {0x2000, 0x77, 4, 0},
        {0x0018, 112, 1, 0}, {0x8008, 112, 2, 0}, {0x8000, 112, 3, 0}, {0x0041, 120, 4, 0x400},
    };
    const u32 s = Sprite(0);
    // Every store on a poisoned sprite: the flags (the word's high half
    // dropped), the depth base unless it is the sprite's own, the six
    // template halfwords (the first and fourth masked) and the blink counter.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        Poison(s, kSprSize);
        Plant32(s + kSprDepthBase, 0x77);
        MemoryWatch diff = WatchMemory();
        Call(SceneSpriteSetFlags_routine, {s, 0x5A0000 | c.flags});
        const u32 t = c.tmpl << 12;
        diff.ExpectChanges({At16(s + kSprFlags, c.flags), At32(s + kSprDepthBase, c.depth), At16(s + 0, t | 0xF0),
                            At16(s + 2, t | 0xFFF), At16(s + 4, t | 0xFFF), At16(s + 6, t | 0xF0 | c.h3Extra),
                            At16(s + 8, t | 0xFFF), At16(s + 10, t | 0xFFF), At16(s + kSprBlink, 0)});
        CheckStoreWidths(diff);
    }
    struct Blink {
        u32 flags, counter, after;
    };
    for (const Blink& b : {Blink{0x20, 0, 5}, Blink{0x20, 2, 2}, Blink{0x00, 2, 0}}) {
        Put16(s + kSprBlink, b.counter);
        Put16(s + kSprBlinkHidden, 5);
        Call(SceneSpriteSetFlags_routine, {s, b.flags});
        EXPECT_EQ(Peek16(s + kSprBlink), b.after) << b.flags << " " << b.counter;
    }
    for (u32 flags : {0x2000u, 0x0000u}) {
        Call(SceneSpriteSetFlags_routine, {s, flags});
        Plant32(s + kSprDepthBase, 7);
        CallChanging(SceneSpriteSetDepth_routine, {s, 0x80000300},
                     flags ? std::vector<ChangedBytes>{At32(s + kSprDepthBase, 0x80000300)}
                           : std::vector<ChangedBytes>{});
    }
}

// The empty state over a sprite whose every field holds something else: the
// clear template's six halfwords, no graphics, an idle effect, not placed; the
// blink fields stay, and the object record is the activation's own.
TEST_F(SpriteRecordTest, ClearLeavesTheEmptySprite) {
    PlantDistinct(kTemplates, 12, 3);
    const u32 s = Sprite(0);
    PlantDistinct(s, kSprSize, 11);
    MemoryWatch watch = WatchMemory();
    Call(SceneSpriteClear_routine, {s});
    watch.ExpectChanges(watch.AsLeftWithin({{s + kSprRec, s + kSprRes}}) +
                        std::vector<ChangedBytes>{{s + kSprAttr, Bytes(kTemplates, 12)},
                                                  ZerosAt(s + kSprWorldX, 8),
                                                  At32(s + kSprPlaced, ~0u),
                                                  At8(s + kSprRestart, 0),
                                                  ZerosAt(s + kSprSpeed, 4),
                                                  At16(s + kSprFxState, 0xFFFF),
                                                  At16(s + kSprFxId, 0),
                                                  At8(s + kSprFxByte, 0xFF),
                                                  At16(s + kSprFxHandle, 0xFFFF),
                                                  At8(s + kSprFxAnchor, 0xFF),
                                                  At16(s + kSprRes, 0),
                                                  At8(s + kSprRequest, 0),
                                                  At16(s + kSprUnitsWanted, 0),
                                                  At16(s + kSprSlotsWanted, 0),
                                                  At16(s + kSprFlags, kFlagNotPlaced),
                                                  At16(s + kSprFirstUnit, 0xFFFF),
                                                  At16(s + kSprUnits, 0),
                                                  At16(s + kSprFirstSlot, 0xFFFF),
                                                  At8(s + kSprSlotId, 0xFF),
                                                  At16(s + kSprSlots, 0),
                                                  At32(s + kSprDepthBase, 0)});
    CheckStoreWidths(watch);
}

TEST_F(SpriteRecordTest, InitTakesGraphicsFromTheResourceOrTheRequest) {
    struct Case {
        const char* what;
        u32 res, flagsWord;
        s32 tripleUnits;
        u32 tripleKind;
        bool kindB;
        s32 units;
        s32 firstUnit;
    };
    const Case cases[] = {
        {"resource, kind A", 5, 0x00010000, 0, 0, false, 0x20, 0},
        {"resource, kind B", 5, 0x80000000, 0, 0, true, 0x20, 0},
        {"request replaces", 5, 0x00000000, 0x10, 1, true, 0x10, 0},
        {"empty request", 0, 0x00000000, 0, 0, false, -1, -1},
        {"request only", 0, 0x00000000, 0x18, 0, false, 0x18, 0},
        {"a request past a byte", 0, 0x00000000, 0x1A0, 0, false, 0x1A0, 0},
    };
    u32 i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CreateManager();
        Resource(0x20, 2);
        const u32 s = Sprite(i++), triple = kRequest;
        Put16(triple, c.tripleKind);
        Put16(triple + 2, static_cast<u32>(c.tripleUnits));
        Put16(triple + 4, 3);
        Fill(s, kSprSize, 0xCC);
        MemoryWatch watch = WatchMemory();
        Call(SceneSpriteInit_routine, {s, c.tripleUnits ? triple : 0, c.res, c.flagsWord});
        // The templates, the object record and the depth are the flag setter's and the record's own (their
        // tests check them), the tables the allocator's; every other field of the sprite as set up.
        const bool graphics = c.firstUnit >= 0;
        const u32 slots = c.tripleUnits ? 3 : 2, slotId = c.kindB ? 0 : 4;
        std::vector<ChangedBytes> want =
            watch.AsLeftWithin(
                {{s, s + kSprRes}, {s + kSprDepthBase, s + kSprDepthBase + 4}, {kMgr, kMgr + kMgrSize}}) +
            SetUpRows(s) +
            std::vector<ChangedBytes>{At16(s + kSprFlags, c.flagsWord >> 16),
                                      At16(s + kSprRes, c.res),
                                      At16(s + kSprUnitsWanted, static_cast<u32>(c.units)),
                                      At16(s + kSprSlotsWanted, c.res || c.tripleUnits ? slots : 0),
                                      At16(s + kSprFirstUnit, static_cast<u32>(c.firstUnit)),
                                      At16(s + kSprUnits, graphics ? static_cast<u32>(c.units) : 0),
                                      At16(s + kSprFirstSlot, graphics ? 0 : 0xFFFF),
                                      At8(s + kSprSlotId, graphics ? slotId : 0xFF),
                                      At16(s + kSprSlots, graphics ? slots : 0)};
        // The request triple's kind is copied as a halfword when it replaces the resource's.
        if (c.tripleUnits)
            want.push_back(At16(s + kSprRequest, c.tripleKind));
        else
            want.push_back(At8(s + kSprRequest, c.kindB ? 1 : 0));
        watch.ExpectChanges(want);
        CheckStoreWidths(watch);
        EXPECT_EQ(Peek16(s + kSprFlags), c.flagsWord >> 16);
        EXPECT_EQ(Peek8(s + kSprRequest), c.kindB ? 1u : 0u);
        EXPECT_EQ(S16(s + kSprRes), static_cast<s32>(c.res));
        EXPECT_EQ(S16(s + kSprUnitsWanted), c.units);
        EXPECT_EQ(S16(s + kSprFirstUnit), c.firstUnit);
        EXPECT_EQ(S16(s + kSprUnits), c.firstUnit < 0 ? 0 : c.units);
        EXPECT_EQ((Peek16(s + kSprRecFlags2) & 0x10) != 0, c.firstUnit >= 0);
        if (c.firstUnit >= 0) {
            EXPECT_EQ(SlotOwner(0, c.kindB), s);
        }
        EXPECT_EQ(Peek16(s + kSprRec + 0x70), c.res) << "the record plays the resource";
        // The resource's unit and slot counts are asked of the sprite's own record (rec).
        const std::vector<fentest::ArgList> asked =
            c.res ? std::vector<fentest::ArgList>{{s + kSprRec}} : std::vector<fentest::ArgList>{};
        ExpectCallsTo(ObjRecHeaderValue14_routine.address, asked);
        ExpectCallsTo(ObjRecResIdForward_routine.address, asked);
        EXPECT_EQ(Peek32(s + kSprPlaced), kNone);
        EXPECT_EQ((std::vector<u32>{Peek16(s + kSprBlink), Peek16(s + kSprBlinkShown), Peek16(s + kSprBlinkHidden)}),
                  (std::vector<u32>{0, 1, 1}));
        EXPECT_EQ(S16(s + kSprFxState), -1);
        EXPECT_EQ(S16(s + kSprFxHandle), -1);
        EXPECT_EQ(Peek8(s + kSprFxAnchor), 0xFFu);
        EXPECT_EQ(Peek32(s + kSprWorldX), 0u);
    }
    // The unit count is a signed halfword: 0x8000 units is none.
    CreateManager();
    Resource(0x8000, 2);
    const u32 s = Sprite(i);
    Init(s, 0, 5, 0x00010000);
    EXPECT_EQ(S16(s + kSprUnitsWanted), -1);
    EXPECT_EQ(S16(s + kSprFirstUnit), -1);
    EXPECT_EQ(Peek16(s + kSprRecFlags2) & 0x10, 0u);
}

TEST_F(SpriteRecordTest, AnimationWordsSetTheRecordUp) {
    struct Case {
        u32 word, dir, sequence, direction, speed, oneShot;
    };
    const Case cases[] = {
        {0x0123, 5, 0x23, 5, 0x80, 0},     {0x0123, 9, 0x24, 1, 0x80, 0}, {0x0123, 0xFF, 0x23, 7, 0x80, 0},
        {0x0A05, 0xF0, 0x03, 0, 0x200, 1}, {0x0300, 0, 0, 0, 0, 0},       {0x0811, 17, 0x13, 1, 0x100, 1},
    };
    const u32 s = Sprite(0);
    Resource(8, 1);
    Init(s, 0, 3, 0x80000000);
    Put8(s + kSprRequest, 1);
    // Graphics from unit 0x180 on: the first unit reaches the set-up whole.
    Put16(s + kSprFirstUnit, 0x180);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.word << " " << c.dir);
        ForgetCalls();
        Put16(s + kSprStepAcc, 0x5555);
        Put16(s + kSprRecFlags2, 0x1200); // other flags kept, bit 4 added
        Put16(s + kSprSpeed, 0x5A5A);
        Put8(s + kSprRestart, 0x5A);
        Plant32(s + kSprPlaced, 0x5A5A5A5A);
        CallChanging(Ov11ObjSetAnimation_routine, {s, c.word, c.dir},
                     {At16(s + kSprSpeed, c.speed), At16(s + kSprStepAcc, 0), At8(s + kSprRestart, 1),
                      At32(s + kSprPlaced, kNone), At16(s + kSprRecFlags2, 0x1210)});
        // (record, sequence, direction, first unit; slot id, 0, one-shot, kind byte)
        ExpectCallsTo(ObjRecSetup_routine, {{s + kSprRec, c.sequence, c.direction, 0x180, 0, 0, c.oneShot, 1}});
    }
    // Bit 10 only shows the record again.
    ForgetCalls();
    Put16(s + kSprRecFlags, 0xF000);
    Put8(s + kSprRestart, 0);
    CallChanging(Ov11ObjSetAnimation_routine, {s, 0x400, 3}, {At16(s + kSprRecFlags, 0xE000)}); // the speed stays
    EXPECT_TRUE(CallsTo(ObjRecSetup_routine.address).empty());
}

TEST_F(SpriteRecordTest, AnimationTakesMissingGraphicsOrWaitsForThem) {
    const u32 s = Sprite(0);
    // Every kind-B slot is taken: set-up leaves the sprite without graphics.
    for (u32 j = 0; j < 12; j++) Plant32(kMgr + kMgrSlotsB + 12 * j, kSlotRunHead);
    Resource(8, 1);
    Init(s, 0, 3, 0x80000000);
    ASSERT_EQ(S16(s + kSprFirstUnit), -1);
    CallChanging(Ov11ObjSetAnimation_routine, {s, 0x0001, 0}, {});
    EXPECT_TRUE(CallsTo(ObjRecSetup_routine.address).empty());
    // A slot frees up: the next animation takes it.
    Plant32(kMgr + kMgrSlotsB + 12 * 7, kSlotFree);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov11ObjSetAnimation_routine, {s, 0x0001, 0});
        Within(watch, s);
    }
    EXPECT_EQ(S16(s + kSprFirstSlot), 7);
    // (record, sequence, direction, the unit just taken; slot id, 0, one-shot, kind byte)
    ExpectCallsTo(ObjRecSetup_routine, {{s + kSprRec, 1, 0, static_cast<u32>(S16(s + kSprFirstUnit)), 7, 0, 0, 1}});
    // A sprite that needs no units never animates.
    const u32 t = Sprite(1);
    Resource(0, 0);
    Init(t, 0, 0, 0);
    ForgetCalls();
    CallChanging(Ov11ObjSetAnimation_routine, {t, 0x0001, 0}, {});
    EXPECT_TRUE(CallsTo(ObjRecSetup_routine.address).empty());
}

TEST_F(SpriteRecordTest, ReleaseFreesWhatTheSpriteOwnsAndClonesBorrow) {
    Ov10Double(Ov10FxRelease_routine.address);
    Spy(ObjRecStop_routine.address);
    Spy(ObjRecVeneer1d72c_routine.address);
    const u32 s = Sprite(0), c = Sprite(1);
    Resource(0x30, 2);
    Init(s, 0, 0x186, 0x02000000); // a resource past a byte
    Put16(s + kSprFxId, 9);
    Put16(s + kSprFxHandle, 0xFFFE);
    // A placed, moving source: the clone's own state must not come from it.
    PlantDistinct(s + kSprSpeed, kSprSize - kSprSpeed, 9);
    Put8(s + kSprFxByte, 3);
    Put8(s + kSprFxAnchor, 2);
    {
        // A copy of the whole source, then placed anew, marked a clone and without an effect; the source and the
        // tables stay.
        const std::vector<u8> source = Bytes(s, kSprSize);
        MemoryWatch watch = WatchMemory();
        Call(SceneSpriteClone_routine, {c, s});
        watch.ExpectChanges({{c, source},
                             At16(c + kSprFlags, Peek16(s + kSprFlags) | kFlagClone),
                             ZerosAt(c + kSprWorldX, 8),
                             At32(c + kSprPlaced, ~0u),
                             At8(c + kSprRestart, 0),
                             ZerosAt(c + kSprSpeed, 4),
                             At16(c + kSprFxId, 0),
                             At8(c + kSprFxByte, 0xFF),
                             At16(c + kSprFxHandle, 0xFFFF),
                             At8(c + kSprFxAnchor, 0xFF)});
        watch.ExpectFieldWidths(FieldWidth, true); // the copy goes word by word
    }
    EXPECT_EQ(Bytes(c + 0x10, 0x80), Bytes(s + 0x10, 0x80));
    EXPECT_EQ(Peek16(c + kSprFlags), 0x4200u);
    EXPECT_EQ(S16(c + kSprFirstUnit), 0);
    EXPECT_EQ(S16(c + kSprFxId), 0);
    EXPECT_EQ(S16(c + kSprFxHandle), -1);
    EXPECT_EQ(Peek8(c + kSprFxAnchor), 0xFFu);
    EXPECT_EQ(Peek8(c + kSprFxByte), 0xFFu);

    {
        MemoryWatch watch = WatchMemory();
        Call(SceneSpriteRelease_routine, {c});
        Within(watch, c, false); // the source's graphics stay
    }
    EXPECT_EQ(Peek16(c + kSprFlags), 0x80u) << "the clone is empty";
    EXPECT_EQ(S16(c + kSprFirstUnit), -1);
    EXPECT_EQ(S16(c + kSprRes), 0);
    EXPECT_EQ(Spans(), (std::vector<Span>{{3, 0, 0x30}, {0, 0x30, 0x290}})) << "the source's graphics stay";
    EXPECT_TRUE(CallsTo(ObjRecStop_routine.address).empty());
    EXPECT_TRUE(CallsTo(Ov10FxRelease_routine.address).empty()) << "the clone has no effect object";

    ForgetCalls();
    {
        MemoryWatch watch = WatchMemory();
        Call(SceneSpriteRelease_routine, {s});
        Within(watch, s);
    }
    // (handle), (object record), (resource table, resource)
    ExpectCallList({{Ov10FxRelease_routine.address, {0xFFFFFFFE}},
                    {ObjRecStop_routine.address, {s + kSprRec}},
                    {ObjRecVeneer1d72c_routine.address, {kResTable, 0x186}}});
    EXPECT_EQ(S16(s + kSprRes), 0);
    EXPECT_EQ(S16(s + kSprFxHandle), -2) << "the handle field stays";
    EXPECT_EQ(Spans(), (std::vector<Span>{{0, 0, 0x2C0}}));
    EXPECT_EQ(SlotState(0), 0u);
}

// The effect object is released only for an effect sprite with an effect id
// and a handle; the handle reaches overlay 10 as a signed halfword.
TEST_F(SpriteRecordTest, ReleaseFreesTheEffectObjectOnlyWhenOneIsHeld) {
    Ov10Double(Ov10FxRelease_routine.address);
    Spy(ObjRecStop_routine.address);
    Spy(ObjRecVeneer1d72c_routine.address);
    struct Case {
        u32 flags, fxId, handle;
        bool released;
    };
    // The last row's handle and id are past a byte: the effect counter grows past 127.
    const Case cases[] = {
        {0x0200, 9, 0xFFFE, true},      {0x0200, 0x8000, 0x0003, true}, {0x0000, 9, 0xFFFE, false},
        {0x0200, 0, 0xFFFE, false},     {0x0200, 9, 0xFFFF, false},     {0xFDFF, 9, 0xFFFE, false},
        {0x0200, 0x0100, 0x0180, true},
    };
    const u32 s = Sprite(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.fxId << " " << c.handle);
        ForgetCalls();
        BlankSprite(s);
        Put16(s + kSprFlags, c.flags & ~kFlagClone);
        Put16(s + kSprFxId, c.fxId);
        Put16(s + kSprFxHandle, c.handle);
        MemoryWatch watch = WatchMemory();
        Call(SceneSpriteRelease_routine, {s});
        Within(watch, s);
        // (handle, sign-extended), then the object record stopped whether or not; no resource to give back.
        std::vector<fentest::CallRow> calls;
        if (c.released)
            calls.push_back({Ov10FxRelease_routine.address, {static_cast<u32>(static_cast<s16>(c.handle))}});
        calls.push_back({ObjRecStop_routine.address, {s + kSprRec}});
        ExpectCallList(calls);
    }
}

TEST_F(SpriteRecordTest, LoadersNameTheResourceAndStartItsFirstAnimation) {
    constexpr u32 kEntries = 0x021B1000, kFormat = 0x021B1100, kNumberFormat = 0x021B1110;
    Plant32(0x022F6EF0, kEntries);
    Plant32(0x022F6EF4, kFormat);
    Plant32(0x022F7050, kNumberFormat);
    Plant32(kEntries + 12 * 3 + 4, 0x4D);
    Plant32(kEntries + 12 * 4 + 4, 0); // entry 4 names no resource
    Spy(StrPrintFormat_routine.address);
    Returns(Res56Load_routine.address, 9);
    Resource(8, 1);
    const u32 s = Sprite(0);
    struct Case {
        const fen::Routine& routine;
        u32 arg, flagsWord, format, value, kind;
        bool loads;
    };
    const Case cases[] = {
        {Ov11LoadResourceFmt_routine, 3, 0x80000000, kFormat, 0x4D, 15, true},
        {Ov11LoadResourceFmt_routine, 3, 0x00000000, kFormat, 0x4D, 14, true},
        {Ov11LoadResourceFmt_routine, 4, 0x00000000, 0, 0, 0, false},
        {SceneSpriteLoadNumbered_routine, 0, 0x80000000, kNumberFormat, 0, 14, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.arg << " " << c.flagsWord);
        CreateManager();
        Fill(s, kSprSize, 0);
        MemoryWatch watch = WatchMemory();
        Call(c.routine, {s, c.arg, c.flagsWord});
        Within(watch, s);
        // (name buffer on the stack, format, value); then (table, the formatted name, kind).
        const u32 name = kStackTop - 16 - 128; // (r4-r6, lr; the 128-byte buffer)
        ExpectCallsTo(StrPrintFormat_routine, std::vector<ArgList>(c.loads ? 1 : 0, {name, c.format, c.value}));
        ExpectCallsTo(Res56Load_routine, std::vector<ArgList>(c.loads ? 1 : 0, {kResTable, name, c.kind}));
        EXPECT_EQ(S16(s + kSprRes), c.loads ? 9 : 0);
        const auto setup = CallsTo(ObjRecSetup_routine.address);
        ASSERT_EQ(setup.size(), c.loads ? 1u : 0u);
        if (c.loads) {
            EXPECT_EQ(setup[0].stack[2], 1u) << "animation word 0x800: one-shot";
        }
    }

    // By kind: the file id of the kind, loaded by id, shown still.
    CreateManager();
    Returns(KindDefHalf16C_routine.address, 0x77);
    Returns(Res56LoadEx_routine.address, 0x00010104); // kept as its low halfword
    {
        MemoryWatch watch = WatchMemory();
        Call(SceneSpriteLoadKind_routine, {s, 21, 0x80000000});
        Within(watch, s);
    }
    ExpectCallsTo(KindDefHalf16C_routine, {{21}});
    ExpectCallsTo(Res56LoadEx_routine, {{kResTable, 2, 0x77, 15, 0}});
    EXPECT_EQ(S16(s + kSprRes), 0x104);
    ASSERT_EQ(CallsTo(ObjRecSetup_routine.address).size(), 1u);
    EXPECT_EQ(CallsTo(ObjRecSetup_routine.address)[0].r1, 0u);
    EXPECT_EQ(Peek16(s + kSprSpeed), 0u) << "0x300: stopped";

    // Blank: the flags and no graphics.
    ForgetCalls();
    Fill(s, kSprSize, 0);
    {
        MemoryWatch watch = WatchMemory();
        Call(SceneSpriteInitBlank_routine, {s, 0x1234, 0x01000000});
        Within(watch, s, false); // no graphics: the tables stay
    }
    EXPECT_EQ(Peek16(s + kSprFlags), 0x100u);
    EXPECT_EQ(S16(s + kSprUnitsWanted), -1);
    EXPECT_EQ(S16(s + kSprFirstUnit), -1);
    EXPECT_TRUE(CallsTo(ObjRecSetup_routine.address).empty());
}

TEST_F(SpriteRecordTest, VisibleOnlyWithGraphics) {
    Returns(ObjRecIsRunning_routine.address, 1);
    const u32 s = Sprite(0);
    BlankSprite(s);
    EXPECT_EQ(CallChanging(SceneSpriteIsVisible_routine, {s}, {}), 0u);
    EXPECT_TRUE(CallsTo(ObjRecIsRunning_routine.address).empty());
    // Unit 0 and unit 0x180 (its low byte's top bit set) are graphics.
    for (u32 first : {0u, 0x180u}) {
        ForgetCalls();
        Put16(s + kSprFirstUnit, first);
        EXPECT_EQ(CallChanging(SceneSpriteIsVisible_routine, {s}, {}), 1u) << first;
        ExpectCallsTo(ObjRecIsRunning_routine, {{s + kSprRec}});
    }
}

TEST_F(SpriteRecordTest, JumpStubsReachTheirTargetsWithTheCallersReturn) {
    struct Case {
        const fen::Routine& stub;
        u32 pool, r1Seen;
    };
    const Case cases[] = {
        {SpriteCallHighHalf_routine, 0x022F4970, 0x8123}, {Ov11Veneer6f08_routine, 0x022F6F10, 0x81234567},
        {Ov11Veneer6efc_routine, 0x022F6F04, 0x81234567}, {Ov11Veneer5c3c_routine, 0x022F5C44, 0x81234567},
        {Ov11Veneer6f9c_routine, 0x022F6FA4, 0x81234567}, {Ov11Veneer7058_routine, 0x022F7060, 0x81234567},
    };
    u32 target = 0x02300400;
    for (const Case& c : cases) {
        target += 0x10;
        SCOPED_TRACE(testing::Message() << std::hex << c.pool);
        Plant32(c.pool, target);
        Ov11Double(target, [](u32* r) { r[0] = 0x5A; });
        MemoryWatch watch = WatchMemory();
        const auto out = Call(c.stub, {Sprite(0), 0x81234567, 3});
        watch.ExpectUnchanged(); // a jump on
        ExpectCallsTo(target, {{Sprite(0), c.r1Seen, 3}});
        EXPECT_EQ(CallsTo(target).at(0).lr, fentest::kTestReturn);
        EXPECT_EQ(out.r0, 0x5Au);
    }
}

} // namespace
} // namespace record_test
