// Actor placement from placement entries: slot choice (party slots, the same
// id refreshed, the first free slot, the blocked special ids), the record as a
// new actor gets it, what a refresh keeps, the flag words by definition type
// and the kind-2 and kind-3 differences.
#include "game/overlays/ov11/actors/actor_records/tests/actor_fixture.h"

namespace placement_test {
namespace {
using namespace actor_fixture;

constexpr u32 kEntry = 0x02120000;
constexpr u32 kDefs1 = 0x02121000, kDefs2 = 0x02122000, kDefs3 = 0x02123000;
constexpr u32 kClass1 = 0x02124000, kClass2 = 0x02124100, kClass3 = 0x02124200;
constexpr u32 kAnim1 = 0x0456;
constexpr u32 kMapMaxX = 0x40000, kMapMaxY = 0x30000;
constexpr u32 kFlagsT0 = 0x1F0, kFlagsT1 = 0x2F1, kFlagsT2 = 0x3F2; // kind 1's words by type
constexpr u32 kFlags2T0 = 0x4F0, kFlags2T2 = 0x4F2, kFlags2T3 = 0x4F3, kFlags3T5 = 0x5F5;

class ActorPlacementTest : public ActorFixture {
protected:
    void SetUp() override {
        ActorFixture::SetUp();
        Plant32(0x022F83E0, kDefs1);
        Plant32(0x022FC2C0, kDefs2);
        Plant32(0x022FDA68, kDefs3);
        Fill(kDefs1, 0x1000, 0);
        Fill(kDefs2, 0x1000, 0);
        Fill(kDefs3, 0x1000, 0);
        Plant32(0x022F83F8, kFlagsT0);
        Plant32(0x022F83F0, kFlagsT1);
        Plant32(0x022F83F4, kFlagsT2);
        Plant32(0x022FC2D4, kFlags2T0);
        Plant32(0x022FC2D0, kFlags2T2);
        Plant32(0x022FC2CC, kFlags2T3);
        Plant32(0x022FDA74, kFlags3T5);
        Plant32(0x022F83FC, 0xABCD0000 | kAnim1);
        Plant32(0x022F8400, kClass1);
        Plant32(0x022FC2D8, kClass2);
        Plant32(0x022FDA78, kClass3);
        for (u32 c : {kClass1, kClass2, kClass3}) Fill(c, 0x50, 0);
        Roster(5, 0x77);
        Returns(GameVarGet_routine.address, 0);
        Returns(Rand16Below_routine.address, 11);
        Ov11Double(MainLayerBounds_routine.address, [](u32* r) {
            fen::St32(r[0], 0);
            fen::St32(r[0] + 4, 0);
            fen::St32(r[1], kMapMaxX);
            fen::St32(r[1] + 4, kMapMaxY);
            r[0] = 1;
        });
        for (u32 a : {SceneSpriteClear_routine.address, SceneSpriteLoadKind_routine.address,
                      Ov11LoadResourceFmt_routine.address, SceneSpriteInitBlank_routine.address,
                      SceneSpriteSetDepth_routine.address, ControlBlockReset_routine.address,
                      Ov11Record84Follow_routine.address})
            Ov11Double(a);
        ModeIsZero(1);
    }
    // ScriptRosterSwitch: party position p, look id `look`, and the id it resolves to (-2: unchanged).
    void Roster(u32 p, u32 look, s32 id = -2) {
        Spy(ScriptRosterSwitch_routine.address, [p, look, id](u32* r) {
            if (id != -2) fen::St16(r[0], static_cast<u32>(id));
            fen::St16(r[1], look);
            r[0] = p;
        });
    }
    void ModeIsZero(u32 v) { Ov11Double(Ov11Record84ModeIsZero_routine.address, fentest::ReturnsValue(v)); }
    void Def1(u32 id, s32 type, u32 w, u32 h) {
        Put16(kDefs1 + 12 * id, static_cast<u32>(type));
        Put8(kDefs1 + 12 * id + 0x0A, w);
        Put8(kDefs1 + 12 * id + 0x0B, h);
    }
    // Kind 1 entry: id, facing, cell x, cell y, x options, y options, layer parameter.
    void Entry1(u32 id, u32 facing, u32 cx, u32 cy, u32 ox, u32 oy, u32 param = 0) {
        Put16(kEntry, id);
        PlantBytes(kEntry + 2, {static_cast<u8>(facing), static_cast<u8>(cx), static_cast<u8>(cy),
                                static_cast<u8>(ox), static_cast<u8>(oy), 0});
        Put16(kEntry + 8, param);
    }
    // Kinds 2 and 3: id, facing, width, height, cell x, cell y, x options, y options, layer parameter.
    void Entry23(u32 id, u32 w, u32 h, u32 cx, u32 cy, u32 ox = 0, u32 oy = 0, u32 param = 0) {
        Put16(kEntry, id);
        PlantBytes(kEntry + 2, {3, static_cast<u8>(w), static_cast<u8>(h), static_cast<u8>(cx), static_cast<u8>(cy),
                                static_cast<u8>(ox), static_cast<u8>(oy), 0});
        Put16(kEntry + 0x0A, param);
    }
    s32 Place(int kind, u32 layer, u32 group, u32 option = 0, u32 slot = ~0u) {
        const fen::Routine& routine = kind == 1   ? EntityKind1Place_routine
                                      : kind == 2 ? EntityKind2Place_routine
                                                  : EntityKind3Place_routine;
        return Signed(Call(routine, {slot, kEntry, layer, group}, {option}).r0);
    }
    size_t Calls(u32 address) { return CallsTo(address).size(); }
    // A kind-2 or kind-3 placement that changes the record of the slot it answers and nothing else (each
    // test checks its fields).
    s32 PlaceOnly(int kind, u32 layer, u32 group) {
        MemoryWatch watch = WatchMemory();
        const s32 slot = Place(kind, layer, group);
        const u32 r = Rec(kind, static_cast<u32>(slot));
        watch.ExpectChanges(watch.AsLeftWithin({{r, r + Size(kind)}}));
        return slot;
    }
};

TEST_F(ActorPlacementTest, ANewKind1Actor) {
    Def1(20, 0, 0x83, 0x84); // sizes and cells are unsigned bytes
    Entry1(20, 6, 0x84, 0x86, 0x02, 0x00, 0x1234);
    Fill(Rec(1, 2), 0x250, 0xA5);
    Put16(Rec(1, 2) + 2, 0xFFFF);
    PlantDistinct(kBlock, 3 * 12, 2);
    Roster(2, 0x177); // the party's second follower, and the variable says so
    Returns(GameVarGet_routine.address, 0x80000000);
    MemoryWatch diff = WatchMemory();
    ASSERT_EQ(Place(1, 3, 7, 0, 0xFFFFFFFF), 2) << "party position 2: slot 2, the slot argument aside";
    const u32 r = Rec(1, 2);
    // The record and the party entry of the position, nothing else.
    for (const ChangedBytes& c : diff.Changes()) {
        const u32 end = c.address + static_cast<u32>(c.bytes.size());
        EXPECT_TRUE((c.address >= r && end <= r + kActorKind1.size) ||
                    (c.address >= kBlock + 2 * 12 && end <= kBlock + 3 * 12))
            << std::hex << "changed at 0x" << c.address;
    }
    const auto roster = CallsTo(ScriptRosterSwitch_routine.address);
    ASSERT_EQ(roster.size(), 1u);
    ExpectCallList({{ScriptRosterSwitch_routine.address, {roster[0].r0, roster[0].r1}},
                    {GameVarGet_routine.address, {0, 0x35}},
                    {SceneSpriteClear_routine.address, {r + 0x18C}},
                    {ControlBlockReset_routine.address, {r + 0x12C}},
                    {MainLayerBounds_routine.address, {r + 0x28, r + 0x30}},
                    {SceneSpriteLoadKind_routine.address, {r + 0x18C, 0x177, kFlagsT0}}});
    EXPECT_EQ(Bytes(kBlock + 2 * 12, 12), (std::vector<u8>{0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Peek16(r + 0), 2);
    EXPECT_EQ(S16(r + 2), 20);
    EXPECT_EQ(Peek8(r + 4), 1);
    EXPECT_EQ(Peek8(r + 5), 0xA5) << "the active flag is a byte";
    EXPECT_EQ(S16(r + 6), -1);
    EXPECT_EQ(Peek8(r + 8), 0xFF);
    EXPECT_EQ(Peek8(r + 9), 7);
    EXPECT_EQ(Peek16(r + 0x0A), 0x177u) << "look id, past a byte";
    EXPECT_EQ(std::vector<u32>({Peek32(r + 0x0C), Peek32(r + 0x10), Peek32(r + 0x14), Peek32(r + 0x18)}),
              std::vector<u32>({0x83 * 0x800, 0x84 * 0x800, 0x83 * 0x400, 0x84 * 0x400}));
    EXPECT_EQ(Peek8(r + 0x1C), 6);
    const u32 x = 0x84 * 0x800 + 0x400, y = 0x86 * 0x800;
    EXPECT_EQ(Peek32(r + 0x20), x);
    EXPECT_EQ(Peek32(r + 0x24), y);
    EXPECT_EQ(std::vector<u32>({Peek32(r + 0x28), Peek32(r + 0x2C), Peek32(r + 0x30), Peek32(r + 0x34)}),
              std::vector<u32>({0, 0, kMapMaxX, kMapMaxY}));
    EXPECT_EQ(Peek32(r + 0x38 + kCtxOwnerKind), kClass1);
    EXPECT_EQ(Peek32(r + 0x38 + kCtxOwner), r);
    EXPECT_EQ(S16(r + 0x124), -1) << "no layer: no event";
    EXPECT_EQ(Peek32(r + 0x128), kFlagsT0);
    EXPECT_EQ(Peek32(r + 0x12C), 9u) << "control state";
    EXPECT_EQ(Peek32(r + 0x14C), 0u);
    EXPECT_EQ(S16(r + 0x150), 2) << "the party position as returned";
    EXPECT_EQ(Peek8(r + 0x152), 1);
    EXPECT_EQ(S16(r + 0x154), -1);
    EXPECT_EQ(Peek8(r + 0x156), 1);
    EXPECT_EQ(Peek16(r + 0x158), 0) << "no random phase outside ids 30 to 45";
    EXPECT_EQ(Peek8(r + 0x15A), 6);
    EXPECT_EQ(std::vector<u32>({Peek32(r + 0x15C), Peek32(r + 0x160), Peek32(r + 0x164), Peek32(r + 0x168)}),
              std::vector<u32>({x - 0x83 * 0x400, y - 0x84 * 0x400, x + 0x83 * 0x400, y + 0x84 * 0x400}));
    EXPECT_EQ(Peek32(r + 0x16C), 0u);
    EXPECT_EQ(Peek32(r + 0x170), 0u);
    EXPECT_EQ(Peek8(r + 0x174), 1);
    EXPECT_EQ(Peek8(r + 0x175), 0xFF);
    EXPECT_EQ(Peek16(r + 0x176), 0x300);
    EXPECT_EQ(Peek16(r + 0x178), 1);
    EXPECT_EQ(Peek32(r + 0x17C), 0u);
    EXPECT_EQ(Peek16(r + 0x180), kAnim1);
    EXPECT_EQ(S16(r + 0x182), -1);
    EXPECT_EQ(Peek16(r + 0x184), 0);
}

TEST_F(ActorPlacementTest, TheSameIdIsRefreshedInItsSlot) {
    // An id whose low byte is 0xFF is still held: only an id of -1 is free.
    for (u32 id : {20u, 0xFFu}) {
        SCOPED_TRACE(id);
        Put16(Rec(1, 3) + 2, 0xFFFF);
        Def1(id, 0, 2, 2);
        Entry1(id, 2, 4, 4, 0, 0);
        ASSERT_EQ(Place(1, 3, 7), 3);
        const u32 r = Rec(1, 3);
        Plant32(r + 0x15C, 0x1111);
        Put16(r + 0x180, 0x99);
        Put8(r + 0x174, 0);
        Put8(r + 0x15A, 4);
        ForgetCalls();
        Def1(id, 2, 5, 1);
        Entry1(id, 1, 9, 9, 0, 0x04);
        Plant32(r + 0x24, 0x2222);
        ASSERT_EQ(Place(1, 2, 6, 1), 3);
        EXPECT_EQ(Peek32(r + 0x15C), 0x1111u) << "the box stays";
        EXPECT_EQ(Peek16(r + 0x180), 0x99) << "the animation stays";
        EXPECT_EQ(Peek8(r + 0x174), 0);
        EXPECT_EQ(Peek8(r + 0x15A), 4) << "the facing stays";
        EXPECT_EQ(Peek8(r + 0x1C), 1) << "the start facing is rewritten";
        EXPECT_EQ(Peek32(r + 0x20), 9u * 0x800);
        EXPECT_EQ(Peek32(r + 0x24), 0x2222u) << "y option 0x04 keeps the start y";
        EXPECT_EQ(Peek32(r + 0x0C), 5u * 0x800);
        EXPECT_EQ(Peek32(r + 0x128), kFlagsT2 | 0x800000) << "flags by the new type, with the option word's marker";
        EXPECT_EQ(S16(r + 6), 2);
        EXPECT_EQ(Peek8(r + 8), 6);
        EXPECT_EQ(Peek8(r + 9), 0xFF);
        EXPECT_EQ(Calls(SceneSpriteClear_routine.address) + Calls(SceneSpriteLoadKind_routine.address) +
                      Calls(MainLayerBounds_routine.address),
                  0u);
        EXPECT_EQ(S32(r + 0x38 + kCtxOwnerKind), static_cast<s32>(kClass1));
        EXPECT_EQ(IdOf(1, 4), -1) << "no second slot";
        EXPECT_EQ(Peek16(r + 2), id);
    }
}

TEST_F(ActorPlacementTest, LayersGroupsAndOptions) {
    // Cells are unsigned bytes (x past 0x7F), the y cell read alone beside the x options; type 10's
    // flags sit above the low halfword, so the marker is ORed into the whole word.
    struct Case {
        u32 layer, group, option, ox, cx, cy;
        s32 layerField, layerGroup, groupField, layerParam;
        bool marker;
        u32 x;
    } cases[] = {
        {2, 7, 0, 0, 0x90, 0x21, 2, 7, -1, 0x1234, false, 0x90 * 0x800},
        {1, 0x107, 0x100, 0x02, 3, 0x21, 1, 7, -1, 0x1234, false, 3 * 0x800 + 0x400},
        {3, 7, 1, 0x06, 3, 0x21, -1, -1, 7, -1, true, 0xA5A5A5A5},
        {0xFFFFFFFF, 0xFF, 0xFF, 0x04, 3, 0x21, -1, -1, -1, -1, true, 0xA5A5A5A5},
    };
    Def1(20, 10, 2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layer);
        Put16(Rec(1, 3) + 2, 0xFFFF);
        Plant32(Rec(1, 3) + 0x20, 0xA5A5A5A5);
        Entry1(20, 0, c.cx, c.cy, c.ox, 0, 0x1234);
        ASSERT_EQ(Place(1, c.layer, c.group, c.option), 3);
        const u32 r = Rec(1, 3);
        EXPECT_EQ(S16(r + 6), c.layerField);
        EXPECT_EQ(static_cast<int8_t>(Peek8(r + 8)), c.layerGroup);
        EXPECT_EQ(static_cast<int8_t>(Peek8(r + 9)), c.groupField);
        EXPECT_EQ(S16(r + 0x124), c.layerParam);
        EXPECT_EQ(Peek32(r + 0x128), 0xC0000u | (c.marker ? 0x800000u : 0));
        EXPECT_EQ(Peek32(r + 0x20), c.x);
        EXPECT_EQ(Peek32(r + 0x24), c.cy * 0x800);
    }
}

TEST_F(ActorPlacementTest, PartySlots) {
    struct Case {
        u32 p, var;
        u32 slot;
        s32 follower;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 1, 1}, {2, 0, 2, 1}, {2, 1, 2, 2}};
    Def1(1, 0, 2, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p * 10 + c.var);
        for (u32 s = 0; s < 3; s++) Put16(Rec(1, s) + 2, 0xFFFF);
        const u32 entry = kBlock + 12 * static_cast<u32>(c.follower);
        Plant32(entry, 0x100);
        Plant32(entry + 8, 5);
        Roster(c.p, 0x33);
        Returns(GameVarGet_routine.address, c.var);
        Entry1(1, 0, 1, 1, 0, 0);
        EXPECT_EQ(Place(1, 3, 0, 0, 9), static_cast<s32>(c.slot)) << "the slot argument gives way";
        EXPECT_EQ(S16(Rec(1, c.slot) + 0x150), c.follower);
        EXPECT_EQ(Peek32(entry), 0u) << "the entry of the party position";
        EXPECT_EQ(S32(entry + 8), -1);
        if (c.p == 2) {
            ExpectCallsTo(GameVarGet_routine, {{0, 0x35}}); // (context, id)
        }
        ForgetCalls();
    }
    // A party slot that holds another actor is set up as new, without the sprite clear.
    Roster(1, 0x33);
    Def1(2, 0, 2, 2);
    Entry1(2, 0, 1, 1, 0, 0);
    Use(1, 1, 9);
    Put16(Rec(1, 1) + 0x180, 0x99);
    ASSERT_EQ(Place(1, 3, 0), 1);
    EXPECT_EQ(S16(Rec(1, 1) + 2), 2);
    EXPECT_EQ(Peek16(Rec(1, 1) + 0x180), kAnim1);
    EXPECT_EQ(Calls(SceneSpriteClear_routine.address), 0u);
    EXPECT_EQ(Calls(SceneSpriteLoadKind_routine.address), 1u);
}

TEST_F(ActorPlacementTest, NothingIsPlaced) {
    Def1(60, 0, 1, 1);
    Def1(63, 0, 1, 1);
    struct Case {
        u32 id, slot0;
        s32 rosterId;
        bool placed;
    } cases[] = {
        {60, 1, -2, false}, {63, 4, -2, false},    {63, 1, -2, true},     {60, 4, -2, true},
        {20, 1, -1, false}, {60, 0x101, -2, true}, {63, 0x104, -2, true}, // slot 0's id is a whole halfword
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Put16(Rec(1, 0) + 2, c.slot0);
        Put16(Rec(1, 3) + 2, 0xFFFF);
        Roster(5, 0, c.rosterId);
        Entry1(c.id, 0, 1, 1, 0, 0);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Place(1, 3, 0), c.placed ? 3 : -1);
        EXPECT_EQ(IdOf(1, 3), c.placed ? static_cast<s32>(c.id) : -1);
        if (!c.placed) diff.ExpectUnchanged();
    }
    // A full manager: slots 3 to 23 used (0 to 2 free are not taken), by ids whose low byte is 0xFF.
    Put16(Rec(1, 0) + 2, 0xFFFF);
    for (u32 s = 3; s < 24; s++) Use(1, s, s << 8 | 0xFF);
    Roster(5, 0);
    Entry1(20, 0, 1, 1, 0, 0);
    ForgetCalls();
    MemoryWatch diff = WatchMemory();
    EXPECT_EQ(Place(1, 3, 0), -1);
    diff.ExpectUnchanged();
    ExpectCallList({{ScriptRosterSwitch_routine.address,
                     {CallsTo(ScriptRosterSwitch_routine.address).at(0).r0,
                      CallsTo(ScriptRosterSwitch_routine.address).at(0).r1}}});
}

TEST_F(ActorPlacementTest, Kind1FlagsByTypeAndTheViewFollow) {
    const struct {
        s32 type;
        u32 flags, control;
    } cases[] = {{0, kFlagsT0, 9},  {1, kFlagsT1, 1},  {2, kFlagsT2, 9},    {3, kFlagsT0, 9}, {6, kFlagsT0, 9},
                 {7, 0x340, 9},     {8, 0x20000, 9},   {9, 0, 9},           {10, 0xC0000, 9}, {11, 0x10000, 9},
                 {12, kFlagsT0, 9}, {-1, kFlagsT0, 9}, {0x101, kFlagsT0, 9}}; // a halfword type: 0x101 is no type 1
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Put16(Rec(1, 3) + 2, 0xFFFF);
        Def1(20, c.type, 1, 1);
        Entry1(20, 0, 1, 1, 0, 0);
        ASSERT_EQ(Place(1, 3, 0), 3);
        EXPECT_EQ(Peek32(Rec(1, 3) + 0x128), c.flags);
        EXPECT_EQ(Peek32(Rec(1, 3) + 0x12C), c.control);
        const auto follow = CallsTo(Ov11Record84Follow_routine.address);
        ASSERT_EQ(follow.size(), c.type == 1 ? 1u : 0u);
        if (c.type == 1) {
            EXPECT_EQ(std::vector<u32>({follow[0].r0, follow[0].r1, follow[0].r2}), std::vector<u32>({0, 2, 3}));
        }
        ForgetCalls();
    }
    // Type 1 while view 0 already has a mode, and a type-1 refresh: no follow.
    ModeIsZero(0);
    Put16(Rec(1, 3) + 2, 0xFFFF);
    Def1(20, 1, 1, 1);
    ASSERT_EQ(Place(1, 3, 0), 3);
    ModeIsZero(1);
    ASSERT_EQ(Place(1, 3, 0), 3);
    EXPECT_EQ(Calls(Ov11Record84Follow_routine.address), 0u);
}

TEST_F(ActorPlacementTest, RandomPhaseForIds30To45) {
    for (u32 id : {29u, 30u, 45u, 46u}) {
        Put16(Rec(1, 3) + 2, 0xFFFF);
        Def1(id, 0, 1, 1);
        Entry1(id, 0, 1, 1, 0, 0);
        ASSERT_EQ(Place(1, 3, 0), 3);
        const bool phase = id >= 30 && id <= 45;
        EXPECT_EQ(Peek16(Rec(1, 3) + 0x158), phase ? 11 : 0) << id;
        ASSERT_EQ(CallsTo(Rand16Below_routine.address).size(), phase ? 1u : 0u);
        if (phase) {
            EXPECT_EQ(CallsTo(Rand16Below_routine.address)[0].r0, 18u);
        }
        ForgetCalls();
    }
}

TEST_F(ActorPlacementTest, Kind2) {
    // id 5 reuses its slot; any other id takes a new one.
    Put16(kDefs2 + 12 * 5, 4);
    PlantBytes(kDefs2 + 12 * 5 + 2, {0x82, 0x93});
    Entry23(5, 9, 9, 2, 2, 0, 0, 0x4321);
    ASSERT_EQ(PlaceOnly(2, 3, 1), 0);
    ASSERT_EQ(PlaceOnly(2, 3, 1), 0);
    Entry23(0x105, 0x81, 0xA2, 2, 2); // not id 5, only in its low byte
    ASSERT_EQ(PlaceOnly(2, 3, 1), 1);
    ASSERT_EQ(PlaceOnly(2, 3, 1), 2);
    const u32 r = Rec(2, 0);
    EXPECT_EQ(Peek16(r + 4), 0);
    EXPECT_EQ(S16(r + 6), 5);
    EXPECT_EQ(Peek8(r + 8), 1);
    EXPECT_EQ(Peek32(r + 0x10), 0x82u * 0x800) << "size from the definition";
    EXPECT_EQ(Peek32(r + 0x14), 0x93u * 0x800);
    EXPECT_EQ(Peek32(r + 0x1C), 0x93u * 0x400);
    EXPECT_EQ(S16(r + 0x128), 0x4321) << "the layer parameter always";
    EXPECT_EQ(Peek32(r + 0x12C), 0x6100u);
    EXPECT_EQ(Peek32(r + 0x134), 2u * 0x800 - 0x82u * 0x400);
    EXPECT_EQ(Peek16(r + 0x14E), 0x800);
    EXPECT_EQ(Peek8(r + 0x14C), 1);
    EXPECT_EQ(S16(r + 0x150), -1);
    EXPECT_EQ(Peek32(r + 0x3C + kCtxOwnerKind), kClass2);
    EXPECT_EQ(Peek32(r + 0x3C + kCtxOwner), r);
    // (sprite, actor id, flags): id 5 once, id 0x105 in each of its two new slots.
    EXPECT_EQ(Peek32(Rec(2, 1) + 0x12C), kFlags2T0);
    ExpectCallsTo(
        Ov11LoadResourceFmt_routine,
        {{r + 0x154, 5, 0x6100}, {Rec(2, 1) + 0x154, 0x105, kFlags2T0}, {Rec(2, 2) + 0x154, 0x105, kFlags2T0}});
    EXPECT_EQ(Peek32(Rec(2, 1) + 0x10), 0x81u * 0x800) << "a definition of width 0 takes the entry's size";
    EXPECT_EQ(Peek32(Rec(2, 1) + 0x14), 0xA2u * 0x800);
    EXPECT_EQ(Calls(SceneSpriteSetDepth_routine.address), 0u);
    EXPECT_EQ(Calls(ScriptRosterSwitch_routine.address), 0u);

    const struct {
        s32 type;
        u32 marker, flags;
    } cases[] = {{0, 0, kFlags2T0},    {1, 0, 0},          {2, 0, kFlags2T2},   {3, 1, kFlags2T3 | 0x80000000},
                 {6, 0, 0x1100},       {7, 0, 0x2100},     {8, 0, 0x6000},      {9, 0, 0x140},
                 {10, 0, 0x20000},     {11, 0, 0},         {12, 0, 0x40000},    {13, 0, 0x10000},
                 {14, 0, 0x20C0000},   {15, 0, 0x20C0000}, {16, 0, 0x20000000}, {17, 0, kFlags2T0},
                 {0x110, 0, kFlags2T0}}; // 16 in its low byte only
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ForgetCalls();
        Put16(Rec(2, 3) + 6, 0xFFFF);
        Put16(kDefs2 + 12 * 7, static_cast<u32>(c.type));
        Put8(kDefs2 + 12 * 7 + 8, c.marker);
        Put8(kDefs2 + 12 * 7 + 9, 0x5A); // the byte after the marker is not it
        Entry23(7, 1, 1, 1, 1);
        ASSERT_EQ(PlaceOnly(2, 3, 1), 3);
        EXPECT_EQ(Peek32(Rec(2, 3) + 0x12C), c.flags);
        // The sprite is loaded with the type's flag word, and only type 16 sets its depth (sprite, 0).
        ExpectCallsTo(Ov11LoadResourceFmt_routine, {{Rec(2, 3) + 0x154, 7, c.flags}});
        ExpectCallsTo(SceneSpriteSetDepth_routine, c.type == 16
                                                       ? std::vector<fentest::ArgList>{{Rec(2, 3) + 0x154, 0}}
                                                       : std::vector<fentest::ArgList>{});
    }
}

TEST_F(ActorPlacementTest, Kind3) {
    // Type 1 reuses the slot of its id; other types take a new slot.
    PlantBytes(kDefs3 + 4 * 8, {1, 0, 0, 1});
    PlantBytes(kDefs3 + 4 * 0x109, {0xFF, 0x84, 1, 0}); // an id past a byte
    Entry23(8, 0x82, 3, 0x81, 1, 0x02, 0x04);
    Plant32(Rec(3, 0) + 0x28, 0x5555);
    ASSERT_EQ(PlaceOnly(3, 3, 1), 0);
    ASSERT_EQ(PlaceOnly(3, 3, 1), 0);
    Entry23(0x109, 2, 3, 1, 1);
    ASSERT_EQ(PlaceOnly(3, 3, 1), 1);
    ASSERT_EQ(PlaceOnly(3, 3, 1), 2);
    const u32 r = Rec(3, 0);
    EXPECT_EQ(Peek32(r + 0x128), 0x800000u | 0x80000000u) << "type 1 with the marker";
    EXPECT_EQ(Peek32(r + 0x10), 0x82u * 0x800) << "width 0 in the definition: the entry's size";
    EXPECT_EQ(Peek32(r + 0x24), 0x81u * 0x800 + 0x400);
    EXPECT_EQ(Peek32(r + 0x28), 0x5555u);
    EXPECT_EQ(Peek16(r + 0x14A), 0x800);
    EXPECT_EQ(Peek32(r + 0x3C + kCtxOwnerKind), kClass3);
    EXPECT_EQ(Peek32(Rec(3, 1) + 0x128), 0x20C0000u) << "type -1 takes type 0's word";
    EXPECT_EQ(Peek32(Rec(3, 1) + 0x10), 0x84u * 0x800);
    // (sprite, actor id, flags): id 8 once, id 0x109 in each of its two new slots.
    ExpectCallsTo(SceneSpriteInitBlank_routine, {{r + 0x150, 8, 0x800000u | 0x80000000u},
                                                 {Rec(3, 1) + 0x150, 0x109, 0x20C0000},
                                                 {Rec(3, 2) + 0x150, 0x109, 0x20C0000}});
    const struct {
        s32 type;
        u32 flags;
    } cases[] = {{0, 0x20C0000}, {2, 0x20C0000}, {3, 0x20C0000}, {4, 0x2000000}, {5, kFlags3T5}, {6, 0x20C0000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        ForgetCalls();
        Put16(Rec(3, 3) + 6, 0xFFFF);
        PlantBytes(kDefs3 + 4 * 10, {static_cast<u8>(c.type), 1, 1, 0});
        Entry23(10, 1, 1, 1, 1);
        ASSERT_EQ(PlaceOnly(3, 3, 1), 3);
        EXPECT_EQ(Peek32(Rec(3, 3) + 0x128), c.flags);
        ExpectCallsTo(SceneSpriteInitBlank_routine, {{Rec(3, 3) + 0x150, 10, c.flags}});
    }
}

} // namespace
} // namespace placement_test
