// The first tree of the default branch: the wait set-ups that the second
// resume dispatcher carries out, the owner opcodes against recording doubles
// of every owner-kind callback, turns towards actors and points, and the two
// banks of view opcodes.
#include "game/overlays/ov11/script_machine/script_interpreter/tests/interpreter_test.h"

namespace first_tree_test {
namespace {
using namespace interpreter_fixture;

constexpr u32 kFacing = 3;                     // the owner's facing, as its callback +0x14 writes it
constexpr u32 kX = 0x1000, kY = 0x2000;        // its position (callback +0x0C)
constexpr u32 kTileX = 0x800, kTileY = 0x1000; // tile point (1, 2)

class ScriptFirstTreeTest : public ScriptInterpreterTest {
protected:
    void SetUp() override {
        ScriptInterpreterTest::SetUp();
        for (u32 slot = 0x04; slot <= 0x44; slot += 4) Callback(slot);
        Callback(0x04, [](u32* r) { r[0] = 0x66; });
        Callback(0x0C, [](u32* r) { fen::St32(r[1], kX), fen::St32(r[1] + 4, kY); });
        Callback(0x10, [](u32* r) { fen::St32(r[1], 0x300); });
        Callback(0x14, [](u32* r) { fen::St8(r[1], kFacing); });
        // Turns add the mode to the facing, so that the tests see which facing was turned.
        Stub(DirApply_routine.address, [](u32* r) { r[0] = (r[0] + r[1]) & 7; });
        ForgetCalls();
    }
    static u32 Cb(u32 slot) { return kCallbacks + slot * 0x10; }
    // The pair whose address a call passed in register `reg`.
    std::pair<u32, u32> PairIn(const fentest::Call& call, u32 reg) {
        const u32 a = Args(call, reg + 1)[reg];
        return {Peek32(a), Peek32(a + 4)};
    }
};

TEST_F(ScriptFirstTreeTest, WaitSetUps) {
    constexpr s32 kSpeedBefore = 0x7A7B7C7D;
    struct Case {
        u32 opcode;
        std::vector<u32> operands;
        s32 moveSpeed, waitFrames, moveActive, consumed;
    } cases[] = {
        {60, {0x0002, 9}, 0x200, 0, 0, 1},
        {81, {0x8002, 9}, 2, 0, 0, 1},
        {175, {0x0002}, 0x200, 0, 0, 1},
        {278, {0x8002}, 2, 0, 0, 1},
        {70, {0x0002}, 0x200, 7, 7, 1},
        {91, {0x0002}, 0x200, 7, 7, 1},
        {182, {0x8300}, 256, 3, 0, 1},
        {285, {0x0004}, 256, 4, 0, 1},
        {191, {0x0002}, 0x200, -1, 0, 1},
        {294, {0x8002}, 2, -1, 0, 1},
        // The ends of each range.
        {61, {0x0002}, 0x200, 0, 0, 1},
        {80, {0x0002}, 0x200, 0, 0, 1},
        {181, {0x0002}, 0x200, 0, 0, 1},
        {272, {0x0002}, 0x200, 0, 0, 1},
        {71, {0x0002}, 0x200, 7, 7, 1},
        {90, {0x0002}, 0x200, 7, 7, 1},
        {198, {0x0002}, 0x200, -1, 0, 1},
        {287, {0x0002}, 0x200, -1, 0, 1},
        {188, {0x8300}, 256, 3, 0, 1},
        {279, {0x8300}, 256, 3, 0, 1},
        {190, {0x0002, 0x0003}, 0x200, -1, 7, 0},
        {286, {0x8002, 0x0003}, 2, -1, 7, 0},
        {333, {}, kSpeedBefore, 0, 7, 0},
        {335, {}, kSpeedBefore, 0, 7, 0},
    };
    const u32 fr = kCtx + kCtxFrame;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        Plant32(fr + kFrMoveSpeed, static_cast<u32>(kSpeedBefore)); // every byte set: a narrower store shows
        Put16(fr + kFrWaitFrames, 7);
        Put16(fr + kFrMoveActive, 7);
        Plant32(fr + 0x58, 0x87654321);
        EXPECT_EQ(RunRow(c.opcode, c.operands), 3u);
        // The operands the set-up took are passed over for the dispatcher; the level waits keep their target.
        const u32 n = static_cast<u32>(c.operands.size());
        std::vector<ChangedBytes> fields = {At32(fr + kFrMoveSpeed, static_cast<u32>(c.moveSpeed)),
                                            At16(fr + kFrWaitFrames, static_cast<u32>(c.waitFrames)),
                                            At16(fr + kFrMoveActive, static_cast<u32>(c.moveActive)),
                                            At16(fr + kFrOperandCount, n - static_cast<u32>(c.consumed))};
        if (c.opcode == 190 || c.opcode == 286) fields.push_back(At32(fr + 0x58, 0x300));
        ExpectFrameChanges(n, kCode + 2 + 2 * n, fields, kCode + 2 + 2 * static_cast<u32>(c.consumed));
    }
    ExpectCallList({});

    // Signal waits, facing and turn set-ups.
    PlantPool(0x022DCF08);
    EXPECT_EQ(RunRow(205, {6, 0, 0, 9}), 3u);
    EXPECT_EQ(Field16(kFrWaitFrames), 6);
    EXPECT_EQ(Field16(kFrMoveActive), 9);
    EXPECT_EQ(Field16(kFrWaitId), 9);
    // The facing and turn set-ups store their fields, each at its width, and nothing else.
    const auto plantFields = [&] {
        Plant32(fr + kFrMoveSpeed, static_cast<u32>(kSpeedBefore));
        Put16(fr + kFrWaitFrames, 0x7877);
        Put16(fr + kFrMoveActive, 0x7675);
        Put8(fr + 0x5D, 0x74);
        Put8(fr + kFrOwnerByteArg, 0x73);
    };
    plantFields();
    EXPECT_EQ(RunRow(332, {0, 0, 0x0185}), 3u);
    ExpectFrameChanges(3, kCode + 8, {At8(fr + 0x5D, 0x85), At16(fr + kFrWaitFrames, 0)});
    plantFields();
    EXPECT_EQ(RunRow(336, {0, 0, 2}), 3u);
    ExpectFrameChanges(3, kCode + 8, {At8(fr + 0x5D, kFacing + 2), At16(fr + kFrWaitFrames, 0)});
    for (u32 b : {3u, 4u, 5u, 11u}) {
        SCOPED_TRACE(b);
        plantFields();
        // A first operand with its high byte set, scaled whole.
        EXPECT_EQ(RunRow(337, {0, 0x0107, b, 2}), 3u);
        ExpectFrameChanges(4, kCode + 10,
                           {At8(fr + 0x5D, kFacing + 2), At16(fr + kFrMoveActive, b == 5 ? 0x838 : 0x41C),
                            At16(fr + kFrWaitFrames, 0)});
    }
    plantFields();
    EXPECT_EQ(RunRow(189, {4, 0x0002, 0x0185}), 3u);
    ExpectFrameChanges(
        3, kCode + 8, {At32(fr + kFrMoveSpeed, 0x200), At16(fr + kFrWaitFrames, 4), At8(fr + kFrOwnerByteArg, 0x85)});
    plantFields();
    EXPECT_EQ(RunRow(200, {6, 0x8002, 2}), 3u);
    EXPECT_EQ(Field32(kFrMoveSpeed), 2u);
    EXPECT_EQ(Field16(kFrWaitFrames), 6);
    const auto turns = CallsTo(Cb(0x2C));
    ASSERT_FALSE(turns.empty());
    EXPECT_EQ(turns.back().r1, kFacing + 2);
    Stub(ScriptMotionSetup_routine.address);
    EXPECT_EQ(RunRow(199, {0x0105, 2, 3}), 3u);
    EXPECT_EQ(Args(Only(ScriptMotionSetup_routine.address), 4), std::vector<u32>({kCtx, 5, 2, 3}));
    ForgetCalls();
    EXPECT_EQ(RunRow(351, {}), 3u);
    ExpectCalls({{Cb(0x30), {kOwner, 2048}}}, "351");
}

TEST_F(ScriptFirstTreeTest, OwnerCallbacks) {
    const u32 byteArg = kCtx + kCtxFrame + kFrOwnerByteArg;
    Fake(GameVarGetAt_routine.address, [](u32* r) { return r[1] * 10 + r[2]; });
    Spy(GameVarSetAt_routine.address);
    Stub(EntityKind1FindSlot_routine.address, [](u32* r) { r[0] = r[0] == 7 ? 4 : r[0] == 9 ? 0 : 0xFFFFFFFF; });
    Stub(EntityKind1Facing_routine.address, [](u32* r) { fen::St8(r[1], 6); });
    Stub(EntityKind1Centre_routine.address, [](u32* r) { fen::St32(r[1], 5), fen::St32(r[1] + 4, 6); });
    Fake(Rand16Below_routine.address, [](u32* r) { return r[0] + 1; });
    const u32 at = GameVarGetAt_routine.address, set = GameVarSetAt_routine.address;
    struct Case {
        u32 opcode;
        std::vector<u32> operands;
        std::vector<Expect> calls;
    } cases[] = {
        {113, {}, {{Cb(0x30), {kOwner, 2048}}}},
        {297, {}, {{Cb(0x30), {kOwner, 256}}}},
        {202, {0x4005}, {{Cb(0x34), {kOwner, 2, 0xFFFFC005, 0}}}},
        {212, {0x4001}, {{Cb(0x34), {kOwner, 3, 0xFFFFC001, 0}}}},
        {209, {3}, {{Cb(0x3C), {kOwner, 3 << 6}}}},
        {210, {3}, {{Cb(0x3C), {kOwner, 3 << 16}}}},
        {211, {3}, {{Cb(0x3C), {kOwner, 3 << 11}}}},
        {259, {0x4003}, {{Cb(0x38), {kOwner, 0xFFFFC003}}}},
        {261, {3}, {{Cb(0x38), {kOwner, 3 << 6}}}},
        {263, {0x7FFF}, {{Cb(0x38), {kOwner, 0xFFFF0000}}}},
        {270, {3}, {{Cb(0x38), {kOwner, 3 << 11}}}},
        {253, {5}, {{Cb(0x14), {kOwner, byteArg}}, {Cb(0x30), {kOwner, 5}}}},
        {253, {0}, {{Cb(0x14), {kOwner, byteArg}}, {Cb(0x30), {kOwner, 0}}}},
        {271,
         {1, 2, 0x4000},
         {{Cb(0x38), {kOwner, 0x10000}},
          {Cb(0x3C), {kOwner, 0x20000}},
          {Cb(0x14), {kOwner, byteArg}},
          {Cb(0x30), {kOwner, 0xC000}}}},
        {255, {0x4004, 2}, {{Cb(0x40), {kOwner, 0xFFFFC004, 2}}, {Cb(0x38), {kOwner, 0x200000}}}},
        {255, {4, 0x4002}, {{Cb(0x3C), {kOwner, 0x200000}}, {Cb(0x40), {kOwner, 0, 0}}}}, // b compared signed
        {255, {4, 0}, {{Cb(0x3C), {kOwner, 0x200000}}, {Cb(0x40), {kOwner, 0, 0}}}},
        {256, {0x0105}, {{Cb(0x2C), {kOwner, 5}}}},
        {256, {0x00FF}, {{Cb(0x2C), {kOwner, kNeg1}}}},
        {257,
         {2, 7},
         {{EntityKind1FindSlot_routine.address, {7}},
          {EntityKind1Facing_routine.address, {4}},
          {DirApply_routine.address, {6, 2}},
          {Cb(0x2C), {kOwner, 0}}}},
        {257, {2, 8}, {{EntityKind1FindSlot_routine.address, {8}}}},
        {257, // the actor in slot 0
         {2, 9},
         {{EntityKind1FindSlot_routine.address, {9}},
          {EntityKind1Facing_routine.address, {0}},
          {DirApply_routine.address, {6, 2}},
          {Cb(0x2C), {kOwner, 0}}}},
        {258, {0x4005, 0x4006}, {{Cb(0x34), {kOwner, 0, 0xFFFFC005, 0xFFFFC006}}}},
        {258, {0, 6}, {{Cb(0x34), {kOwner, 1, 0, 0}}}},
        {260, {2}, {{Cb(0x28), {kOwner, 0x200}}}},
        {265, {}, {{Cb(0x1C), {kOwner, 0}}}},
        {266, {8}, {{EntityKind1FindSlot_routine.address, {8}}}},
        {338,
         {2},
         {{Cb(0x14), {kOwner}}, {DirApply_routine.address, {kFacing, 2}}, {Cb(0x2C), {kOwner, kFacing + 2}}}},
        {138,
         {2},
         {{at, {0, 88, 2}},
          {at, {0, 89, 2}},
          {at, {0, 90, 2}},
          {at, {0, 91, 2}},
          {Cb(0x24), {kOwner}},
          {Cb(0x28), {kOwner, 902}},
          {Cb(0x2C), {kOwner, 0xFFFFFF90}}}},
        {214,
         {0x4002},
         {{Cb(0x0C), {kOwner}},
          {Cb(0x10), {kOwner}},
          {Cb(0x14), {kOwner}},
          {set, {0, 88, 0xFFFFC002, kX}},
          {set, {0, 89, 0xFFFFC002, kY}},
          {set, {0, 90, 0xFFFFC002, 0x300}},
          {set, {0, 91, 0xFFFFC002, kFacing}}}},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Put16(kCtx + kCtxFrame + kFrOwnerHalfArg, 9);
        EXPECT_EQ(RunRow(c.opcode, c.operands), 2u) << c.opcode;
        ExpectCalls(c.calls, std::to_string(c.opcode));
    }
    // What the halfword and facing opcodes keep in the frame.
    RunRow(253, {0});
    EXPECT_EQ(Field16(kFrOwnerHalfArg), 9) << "0 keeps the halfword";
    EXPECT_EQ(Peek8(byteArg), kFacing) << "the owner's facing, read into the frame";
    RunRow(271, {1, 2, 0x4000});
    EXPECT_EQ(Peek16(kCtx + kCtxFrame + kFrOwnerHalfArg), 0xC000);
    RunRow(138, {2});
    const auto placed = CallsTo(Cb(0x24));
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(PairIn(placed.back(), 1), std::make_pair(882u, 892u));
    RunRow(256, {0x0105});
    EXPECT_EQ(Peek8(byteArg), 5);
    // An owner facing nowhere (-1): the turn gets the facing signed and, as DirApply(-1, op) stays -1, sets -1.
    Callback(0x14, [](u32* r) { fen::St8(r[1], 0xFF); });
    Fake(DirApply_routine.address, [](u32*) { return 0xFFFFFFFFu; }); // -1 over a facing of -1
    ForgetCalls();
    EXPECT_EQ(RunRow(338, {2}), 2u);
    ExpectCalls({{Cb(0x14), {kOwner}}, {DirApply_routine.address, {kNeg1, 2}}, {Cb(0x2C), {kOwner, kNeg1}}},
                "338, no facing");
}

TEST_F(ScriptFirstTreeTest, PositionsPathsAndSavedFrames) {
    Stub(EntityKind1FindSlot_routine.address, [](u32* r) { r[0] = r[0] == 7 ? 4 : r[0] == 9 ? 0 : 0xFFFFFFFF; });
    Stub(EntityKind1Centre_routine.address, [](u32* r) { fen::St32(r[1], 5), fen::St32(r[1] + 4, 6); });
    Fake(Rand16Below_routine.address, [](u32* r) { return r[0] + 1; });
    struct Case {
        u32 opcode;
        std::vector<u32> operands;
        u32 slot;
        std::pair<u32, u32> pair;
    } cases[] = {
        {264, {1, 0x8002}, 0x24, {0x100, 2}},
        {268, {1, 0x8002}, 0x44, {0x100, 2}},
        {266, {7}, 0x24, {5, 6}},
        {266, {9}, 0x24, {5, 6}}, // the actor in slot 0
        {267, {0, 0, 1, 2}, 0x24, {kTileX, kTileY}},
        {267, {4, 0, 1, 2}, 0x24, {kX, kTileY}},
        {269, {3, 4}, 0x44, {4 * 256, 5 * 256}},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        EXPECT_EQ(RunRow(c.opcode, c.operands), 2u);
        EXPECT_EQ(PairIn(Only(Cb(c.slot)), 1), c.pair) << c.opcode;
    }
    // 262: a path from tile (1, 2) running 3 and 4 tiles on.
    ForgetCalls();
    RunRow(262, {0, 0, 1, 2, 3, 4});
    const auto path = Only(Cb(0x20));
    EXPECT_EQ(PairIn(path, 1), std::make_pair(kTileX, kTileY));
    EXPECT_EQ(PairIn(path, 2), std::make_pair(kTileX + 0x1800, kTileY + 0x2000));

    // 208 and 265 drop a saved ordinary script first; 208 only when its value has bit 4.
    struct SavedCase {
        u32 opcode, value;
        s32 savedMode;
        bool dropped;
    } saved[] = {
        {208, 0x10, 0, true}, {208, 0x08, 0, false}, {208, 0x10, 1, false}, {265, 0, 0, true}, {265, 0, 2, false}};
    for (const SavedCase& c : saved) {
        SetFrame(kCtx, true, c.savedMode, 5);
        ForgetCalls();
        EXPECT_EQ(RunRow(c.opcode, c.opcode == 208 ? std::vector<u32>{c.value} : std::vector<u32>{}), 2u);
        EXPECT_EQ(ModeOf(kCtx, true), c.dropped ? -1 : c.savedMode) << c.opcode << " " << c.value;
        EXPECT_EQ(StateOf(kCtx, true), c.dropped ? 0 : 5);
        ExpectCallsTo(Cb(c.opcode == 208 ? 0x3C : 0x1C), {{kOwner, c.value}});
    }
}

// The turns over the main program's box routines, run for real: the owner at
// (kX, kY) with the second point (0x100, 0x100), the fallback's extent
// (0x10, 0x10) from the pool word, and a turn by op0 = 2 (the DirApply double
// adds the mode).
TEST_F(ScriptFirstTreeTest, TurnsTowardsATarget) {
    const u32 second = PlantPool(0x022E122C), fallback = PlantPool(0x022E2274);
    Plant32(second + 0x1C, 0x100), Plant32(second + 0x20, 0x100);
    Plant32(fallback, 0x10), Plant32(fallback + 4, 0x10);
    Callback(0x08, [](u32* r) { fen::St32(r[1], 0x100), fen::St32(r[1] + 4, 0x100); });
    // Actor 7 in slot 4, actor 9 in slot 0.
    Stub(EntityKind1FindSlot_routine.address, [](u32* r) { r[0] = r[0] == 7 ? 4 : r[0] == 9 ? 0 : 0xFFFFFFFF; });
    Stub(EntityKind1Size_routine.address, [](u32* r) { fen::St32(r[1], 0x100), fen::St32(r[1] + 4, 0x100); });
    Through(ScriptOperandTilePair_routine.address, &ScriptOperandTilePair);
    struct Case {
        const char* what;
        u32 opcode;
        std::vector<u32> operands;
        u32 x, y;   // the actor's position (339, 340)
        u32 facing; // the facing set, after the turn by 2
        u32 slot = 4;
    } cases[] = {
        {"an actor's box to the right", 339, {2, 7}, kX + 0x2000, kY, (2 + 2) & 7},
        {"the second point as its extent, above", 340, {2, 7}, kX, kY - 0x1000, (4 + 2) & 7},
        {"overlapping: the four-way direction", 339, {2, 7}, kX, kY + 0x50, (0 + 2) & 7},
        {"overlapping, the second point", 340, {2, 7}, kX, kY + 0x50, (0 + 2) & 7},
        {"no direction: the owner's facing", 339, {2, 7}, kX, kY, (kFacing + 2) & 7},
        {"the tile point (1, 2), above", 341, {2, 0, 0, 1, 2}, 0, 0, (4 + 2) & 7},
        {"an actor in slot 0, found like any other", 339, {2, 9}, kX + 0x2000, kY, (2 + 2) & 7, 0},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        Stub(EntityKind1Centre_routine.address, [c](u32* r) { fen::St32(r[1], c.x), fen::St32(r[1] + 4, c.y); });
        EXPECT_EQ(RunRow(c.opcode, c.operands), 2u) << c.what;
        SCOPED_TRACE(c.what);
        // (owner, facing); the actor's (slot, centre cell) and, for 339, (slot, size cell) of its own.
        ExpectCallsTo(Cb(0x2C), {{kOwner, c.facing}});
        // The pairs lie in the interpreter's work area: the actor's centre and size where the tile
        // point puts the owner's position and extent.
        namespace in = ov11::interp;
        ExpectCallsTo(EntityKind1Centre_routine,
                      std::vector<ArgList>(c.opcode != 341 ? 1 : 0, {c.slot, kWork + in::kWT}));
        ExpectCallsTo(EntityKind1Size_routine,
                      std::vector<ArgList>(c.opcode == 339 ? 1 : 0, {c.slot, kWork + in::kWU}));
        if (c.opcode == 341) {
            // The tile point's own pairs: the owner's position and extent, then the point over the
            // position from operands 1 to 4; then the owner's box as for an actor.
            ExpectCallsTo(Cb(in::kKindPositionFn), {{kOwner, kWork + in::kWT}, {kOwner, kWork + in::kWP}});
            ExpectCallsTo(Cb(in::kKindExtentFn), {{kOwner, kWork + in::kWU}, {kOwner, kWork + in::kWQ}});
            ExpectCallsTo(ScriptOperandTilePair_routine, {{kCode + 4, kWork + in::kWT}});
        }
    }
    ForgetCalls();
    EXPECT_EQ(RunRow(339, {2, 8}), 2u) << "no such actor";
    EXPECT_TRUE(CallsTo(Cb(0x2C)).empty());
    EXPECT_TRUE(CallsTo(EntityKind1Centre_routine.address).empty());
}

TEST_F(ScriptFirstTreeTest, ViewBanks) {
    constexpr u32 kAtOwner = 0xF0000001, kAtTile = 0xF0000002;
    const u32 kinds = PlantPool(0x022E2278);
    Plant32(kinds + 8, 0x55);
    Put16(kCtx + kCtxKindId, 2);
    struct Case {
        u32 opcode;
        std::vector<u32> operands;
        u32 routine, result;
        std::vector<u32> args; // after the slot; kAtOwner and kAtTile mark pairs
    } cases[] = {
        {57, {0x0010}, Ov11Record84GlideFollow_routine.address, 3, {2, 0, 0x1000}},
        {58, {0x0010}, Ov11Record84GlideTo_routine.address, 3, {1, kAtOwner, 0x1000}},
        {59, {0x0010}, Ov11Record84GlideFollow_routine.address, 3, {0x55, 0x66, 0x1000}},
        {62, {5}, Ov11Record84GlideFollowFrames_routine.address, 3, {2, 0, 5}},
        {63, {5}, Ov11Record84GlideToFrames_routine.address, 3, {1, kAtOwner, 5}},
        {64, {5}, Ov11Record84GlideFollowFrames_routine.address, 3, {0x55, 0x66, 5}},
        {66, {5, 0, 0, 1, 2}, Ov11Record84GlideToFrames_routine.address, 3, {1, kAtTile, 5}},
        {67, {0x8010}, Ov11Record84ChaseFollow_routine.address, 3, {2, 0, 0x10}},
        {68, {0x0010}, Ov11Record84ChaseTo_routine.address, 3, {1, kAtOwner, 0x1000}},
        {69, {0x0010}, Ov11Record84ChaseFollow_routine.address, 3, {0x55, 0x66, 0x1000}},
        {72, {}, Ov11Record84Follow_routine.address, 2, {2, 0}},
        {73, {1, 2, 3}, Ov11Record84Shake_routine.address, 2, {1, 2, 3}},
        {74, {}, Ov11Record84Set_routine.address, 2, {1, kAtOwner}},
        {75, {}, Ov11Record84Follow_routine.address, 2, {0x55, 0x66}},
        {76, {0, 4, 1, 2}, Ov11Record84Set_routine.address, 2, {1, kAtTile}},
    };
    for (const Case& c : cases) {
        for (u32 bank : {0u, 1u}) {
            const u32 opcode = c.opcode + 20 * bank;
            ForgetCalls();
            Stub(c.routine);
            EXPECT_EQ(RunRow(opcode, c.operands), c.result) << opcode;
            SCOPED_TRACE(opcode);
            const auto call = Only(c.routine);
            const std::vector<u32> got = Args(call, c.args.size() + 1);
            // (bank, the arguments), a pair passed by its address: the address is the call's, its words checked.
            fentest::ArgList want = {bank};
            for (size_t i = 0; i < c.args.size(); i++) {
                if (c.args[i] == kAtOwner || c.args[i] == kAtTile) {
                    const std::pair<u32, u32> pair = c.args[i] == kAtOwner ? std::make_pair(kX, kY)
                                                     : c.opcode == 76      ? std::make_pair(kTileX, kY)
                                                                           : std::make_pair(kTileX, kTileY);
                    EXPECT_EQ(PairIn(call, static_cast<u32>(i + 1)), pair);
                    want.push_back(got[i + 1]);
                } else {
                    want.push_back(c.args[i]);
                }
            }
            ExpectCallsTo(c.routine, {want});
            const bool asksValue = c.opcode == 59 || c.opcode == 63 || c.opcode == 64 || c.opcode == 66 ||
                                   c.opcode == 69 || c.opcode == 75;
            EXPECT_EQ(CallsTo(Cb(0x04)).size(), asksValue ? 1u : 0u) << opcode;
        }
    }
    // An owner kind without a position: the tile point with 0 on the kept axis.
    Plant32(kKind + 0x0C, 0);
    Stub(Ov11Record84Set_routine.address);
    ForgetCalls();
    RunRow(96, {0, 4, 1, 2});
    EXPECT_EQ(PairIn(Only(Ov11Record84Set_routine.address), 2), std::make_pair(kTileX, 0u));
}

} // namespace
} // namespace first_tree_test
