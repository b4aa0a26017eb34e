// The state-3 wait dispatcher over instructions assembled by hand and an owner
// modelled in guest memory (position, facing, level, a move that can be
// blocked), with the main program's vector routines running for real:
// segment by segment walks and glides, the frame counts, the polled services,
// the turns, and the start records of scripts started on other actors.
#include <map>

#include "game/overlays/ov11/script_machine/script_waits/waits_layout.h"
#include "game/declarations/hooks.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace dispatch_b_test {
namespace {
using namespace ov11test;

constexpr u32 kInsn = 0x02200100, kCode = 0x02200000;
constexpr u32 kStepTable = 0x02181000;

// Operand words: whole numbers, and whole pixels as 1/256 values.
constexpr u32 Px(u32 v) { return v & 0x7FFF; }

class DispatchBTest : public Ov11Test {
protected:
    // The modelled owner: position, facing, level.
    static constexpr u32 kPosX = kOwner + 0x10, kPosY = kOwner + 0x14, kFace = kOwner + 0x18, kLevel = kOwner + 0x1C;
    // The dispatcher's frame, where the owner's answers and the start records land: six saved words over 0x80
    // of locals.
    static constexpr u32 kFrame = kStackTop - 6 * 4 - 0x80;
    u32 moveResult = 0, flagsWord = 0;

    void SetUp() override {
        Ov11Test::SetUp();
        Plant32(0x022E48DC, 0x3FFF);
        Plant32(0x022E4908, 0x3FFF);
        MakeContext();
        Plant32(kCtx + kWInsnAddr, kInsn);
        Plant32(kCtx + kWOperandAddr, kInsn + 2);
        Plant32(kCtx + kRunCodeBase, kCode);
        Plant32(kCtx + kRunDataBase, kCode + 0x400);
        Callback(kKindPositionFn, [this](u32* r) {
            fen::St32(r[1], Peek32(kPosX));
            fen::St32(r[1] + 4, Peek32(kPosY));
        });
        Callback(kKindSetPositionFn, [this](u32* r) {
            Plant32(kPosX, fen::Ld32(r[1]));
            Plant32(kPosY, fen::Ld32(r[1] + 4));
        });
        Callback(kKindMoveByFn, [this](u32* r) {
            if (!(moveResult & kMoveBlocked)) {
                Plant32(kPosX, Peek32(kPosX) + fen::Ld32(r[1]));
                Plant32(kPosY, Peek32(kPosY) + fen::Ld32(r[1] + 4));
            }
            r[0] = moveResult;
        });
        Callback(kKindFlagsFn, [this](u32* r) { fen::St32(r[1], flagsWord); });
        Callback(kKindFacingFn, [this](u32* r) { fen::St8(r[1], Peek8(kFace)); });
        Callback(kKindSetFacingFn, [this](u32* r) { Put8(kFace, r[1]); });
        Callback(kKindTouchFn);
        Callback(kKindLevelFn, [this](u32* r) { fen::St32(r[1], Peek32(kLevel)); });
        Callback(kKindSetLevelFn, [this](u32* r) { Plant32(kLevel, r[1]); });
        Callback(kKindSecondPointFn, [](u32* r) {
            fen::St32(r[1], 0x1000);
            fen::St32(r[1] + 4, 0x1000);
        });
        Ov11Double(EntityKind1FindSlot_routine.address, [](u32* r) { r[0] = r[0] == 7 ? 2 : r[0] == 8 ? 0 : ~0u; });
        Ov11Double(EntityKind1Centre_routine.address, [](u32* r) {
            fen::St32(r[1], 0x5000);
            fen::St32(r[1] + 4, 0x2000);
        });
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        // The ROM's reciprocal estimates of the single-precision division.
        for (u32 i = 256; i < 512; i++) Put8(0x0208F1E8 + i, std::min<u32>(255, ((1u << 18) / (2 * i + 1) + 1) / 2));
        // DirToVector's step table: entry d + 1 is the unit step of facing d.
        Plant32(0x020054BC, kStepTable);
        Plant32(kStepTable + 3 * 8, 1); // facing 2: (1, 0)
        Plant32(kStepTable + 3 * 8 + 4, 0);
    }
    void Insn(const std::vector<u32>& words) {
        u32 at = kInsn;
        for (u32 w : words) Put16(at, w), at += 2;
    }
    // A movement instruction as the interpreter leaves it: the cursor on its first word.
    void Movement(const std::vector<u32>& words, u32 speed, s32 waitFrames) {
        Insn(words);
        SetFrame(kCtx, false, 0, kStateWaitB);
        Plant32(kCtx + kWOperandAddr, kInsn + 2);
        Put16(kCtx + kWOperandCount, static_cast<u32>(words.size() - 1));
        Plant32(kCtx + kWMoveSpeed, speed);
        Put16(kCtx + kWWaitFrames, static_cast<u32>(waitFrames));
        Put16(kCtx + kWMoveActive, 0);
    }
    void Waiting(std::initializer_list<u32> words) {
        Insn(words);
        SetFrame(kCtx, false, 0, kStateWaitB);
    }
    void Place(u32 x, u32 y) { Plant32(kPosX, x), Plant32(kPosY, y); }
    // Every store to a work field of the running frame has the field's width (a small count over a
    // small one shows no other way).
    static void ExpectWorkWidths(MemoryWatch& watch) {
        static const std::map<u32, u32> widths = {
            {kCtx + kRunState, 2},        {kCtx + kWOperandAddr, 4},   {kCtx + kWOperandCount, 2},
            {kCtx + kWWaitId, 2},         {kCtx + kWOwnerByteArg, 1},  {kCtx + kWMoveActive, 2},
            {kCtx + kWWaitFrames, 2},     {kCtx + kWPassFlag, 2},      {kCtx + kWMoveSpeed, 4},
            {kCtx + kWMoveStart, 4},      {kCtx + kWMoveStart + 4, 4}, {kCtx + kWMoveTarget, 4},
            {kCtx + kWMoveTarget + 4, 4}, {kCtx + kWLevelTarget, 4},   {kCtx + kWTargetFacing, 1}};
        watch.ExpectFieldWidths([](u32 a) {
            const auto it = widths.find(a);
            return it != widths.end() ? it->second : 0u;
        });
    }
    // One call; outside a test's own watch, with the work fields' widths checked.
    u32 Dispatch() {
        if (nds->openWatches != 0) return Call(ScriptDispatchB_routine, {kCtx}).r0;
        MemoryWatch watch = WatchMemory();
        const u32 result = Call(ScriptDispatchB_routine, {kCtx}).r0;
        ExpectWorkWidths(watch);
        return result;
    }
    // One frame as the state machine runs it: calls while they answer 1 and the state stays 3.
    u32 Frame() {
        for (int i = 0; i < 16; i++)
            if (Dispatch() == 0 || StateOf(kCtx) != static_cast<s32>(kStateWaitB)) return static_cast<u32>(i + 1);
        ADD_FAILURE() << "no yield";
        return 0;
    }
    std::pair<u32, u32> Pos() { return {Peek32(kPosX), Peek32(kPosY)}; }
    s32 WaitFrames() { return static_cast<s16>(Peek16(kCtx + kWWaitFrames)); }
};

TEST_F(DispatchBTest, SteppingMovesWalkSegmentBySegment) {
    // Two absolute points at 2 px a frame: 4 px right, then 2 px down.
    Place(0, 0);
    Movement({191, Px(4), 0, Px(4), Px(2)}, 0x200, -1);
    // The first frame: the setup reads the start, then one step with its turn right and touch; the owner's
    // answers land in the dispatcher's frame.
    ForgetCalls();
    Frame();
    ExpectCallsTo(kCallbacks + kKindPositionFn * 0x10, {{kOwner, kCtx + kWMoveStart}, {kOwner, kFrame + 0x08}});
    ExpectCallsTo(kCallbacks + kKindMoveByFn * 0x10, {{kOwner, kFrame + 0x10}});
    ExpectCallsTo(kCallbacks + kKindFlagsFn * 0x10, {{kOwner, kFrame + 0x44}});
    ExpectCallsTo(kCallbacks + kKindSetFacingFn * 0x10, {{kOwner, 2}});
    ExpectCallsTo(kCallbacks + kKindTouchFn * 0x10, {{kOwner, kTouchStep}});
    std::vector<std::pair<u32, u32>> path = {Pos()};
    while (StateOf(kCtx) == static_cast<s32>(kStateWaitB) && path.size() < 10) {
        Frame();
        path.push_back(Pos());
    }
    const std::vector<std::pair<u32, u32>> expected = {{0x200, 0}, {0x400, 0}, {0x400, 0x200}, {0x400, 0x200}};
    EXPECT_EQ(path, expected) << "a reached point ends its segment and the last setup completes";
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning));
    EXPECT_EQ(Peek8(kFace), 0u) << "turned down on the last step";
    EXPECT_EQ(static_cast<fen::s8>(Peek8(kCtx + kWOwnerByteArg)), 0);

    // The twins move without turning; a relative target with a limit of 2 makes three steps.
    Place(0, 0);
    Put8(kFace, 5);
    Movement({293, Px(100), 0}, 0x100, 2);
    for (int i = 0; i < 2; i++) Frame();
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateWaitB));
    Frame();
    EXPECT_EQ(Pos(), std::make_pair(0x300u, 0u));
    EXPECT_EQ(Peek8(kFace), 5u);
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning))
        << "the third step ends the segment, the next setup completes";

    // Blocked: only when the owner's flag bit 2 is set does the segment end.
    for (u32 flags : {0u, 4u}) {
        Place(0, 0);
        Movement({191, Px(8), 0}, 0x100, -1);
        moveResult = 0x40;
        flagsWord = flags;
        // A blocked step ends its segment at once, so the same frame goes on to complete.
        EXPECT_EQ(Frame(), flags ? 3u : 2u) << flags;
        EXPECT_EQ(StateOf(kCtx), static_cast<s32>(flags ? kStateRunning : kStateWaitB)) << flags;
        Frame();
        EXPECT_EQ(StateOf(kCtx), static_cast<s32>(flags ? kStateRunning : kStateWaitB)) << flags;
        moveResult = 0;
    }

    // Points across zero, each reached in one step of a speed past a halfword: the position,
    // the target and the speed are read whole.
    struct Cross {
        u32 fromX, fromY, toX, toY; // toX, toY as operand words
        std::pair<u32, u32> landed;
    } crossings[] = {
        {0xFFFFFF00, 0x80, Px(1), 0, {0x100, 0}},
        {0x100, 0xFFFFFF80, Px(static_cast<u32>(-1)), 0, {0xFFFFFF00, 0}},
        // A step of 0x10000: its low halfword is 0, yet the owner still has to move.
        {0, 0, Px(0x100), 0, {0x10000, 0}},
        {0, 0, 0, Px(0x100), {0, 0x10000}},
        {0, 0, 0, 0x8080, {0, 0x80}}, // half a pixel in 1/256 units: a word past the sign bit
    };
    // The decoder takes each target word as its halfword.
    OverlayThrough(11, ScriptOperandDecodeFixed_routine.address, &ScriptOperandDecodeFixed);
    OverlayThrough(11, ScriptOperandDecode_routine.address, &ScriptOperandDecode);
    for (const Cross& c : crossings) {
        SCOPED_TRACE(testing::Message() << std::hex << c.fromX << " " << c.fromY);
        Place(c.fromX, c.fromY);
        Movement({191, c.toX, c.toY}, 0x10000, -1);
        ForgetCalls();
        Frame();
        ExpectCallsTo(ScriptOperandDecodeFixed_routine, {{c.toX}, {c.toY}});
        EXPECT_EQ(Pos(), c.landed);
        EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateWaitB));
        Frame();
        EXPECT_EQ(Pos(), c.landed);
        EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning));
    }

    // A target actor that does not exist ends the instruction in its setup.
    Movement({192, 9}, 0x100, -1);
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning));
    Movement({192, 7}, 0x100, -1);
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(Peek32(kCtx + kWMoveTarget), 0x5000u);
    EXPECT_EQ(Peek16(kCtx + kWOperandCount), 0u);
    Plant32(kCtx + kWMoveTarget, 0);
    Movement({192, 8}, 0x100, -1);
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(Peek32(kCtx + kWMoveTarget), 0x5000u) << "the actor in slot 0";

    // Setups that take a frame limit or tile words: what each leaves in the context. The owner stands past a
    // halfword in x and above 0 in y, so the start and what is copied or added from it are whole words.
    constexpr u32 kSX = 0x10300, kSY = 0xFFFF0100;
    struct Setup {
        std::vector<u32> words;
        std::vector<fentest::ChangedBytes> effect;
        std::vector<fentest::ArgList> fixed;                  // the words decoded as positions, each a halfword
        std::vector<fentest::ArgList> whole = {};             // the words decoded as integers, where compared
        std::vector<fentest::ArgList> find = {}, centre = {}; // the actor's look-up (id) and centre (slot, pair)
    } setups[] = {
        // Another actor with a limit: its centre, the limit, two words counted.
        {{193, 7, 5},
         {At32(kCtx + kWMoveStart, kSX), At32(kCtx + kWMoveStart + 4, kSY), At32(kCtx + kWMoveTarget, 0x5000),
          At32(kCtx + kWMoveTarget + 4, 0x2000), At16(kCtx + kWWaitFrames, 5), At16(kCtx + kWOperandCount, 0),
          At32(kCtx + kWOperandAddr, kInsn + 6), At16(kCtx + kWPassFlag, 0), At16(kCtx + kWMoveActive, 1)},
         {},
         {{7}, {5}},
         {{7}},
         {{2, kCtx + kWMoveTarget}}},
        // No such actor: the instruction ends, the rest of the setup still runs.
        {{193, 9, 5},
         {At32(kCtx + kWMoveStart, kSX), At32(kCtx + kWMoveStart + 4, kSY), At16(kCtx + kWOperandCount, 0),
          At32(kCtx + kWOperandAddr, kInsn + 4), At16(kCtx + kWPassFlag, 0), At16(kCtx + kWMoveActive, 1),
          At16(kCtx + kRunState, kStateRunning)},
         {},
         {{9}},
         {{9}}},
        // A tile point; the y flag keeps the start's y.
        {{194, 0, 4, 2, 3},
         {At32(kCtx + kWMoveStart, kSX), At32(kCtx + kWMoveStart + 4, kSY), At32(kCtx + kWMoveTarget, 0x1000),
          At32(kCtx + kWMoveTarget + 4, kSY), At16(kCtx + kWOperandCount, 0), At32(kCtx + kWOperandAddr, kInsn + 10),
          At16(kCtx + kWPassFlag, 0), At16(kCtx + kWMoveActive, 1)},
         {{2}}},
        // The x flag keeps the start's x.
        {{194, 4, 0, 2, 3},
         {At32(kCtx + kWMoveStart, kSX), At32(kCtx + kWMoveStart + 4, kSY), At32(kCtx + kWMoveTarget, kSX),
          At32(kCtx + kWMoveTarget + 4, 0x1800), At16(kCtx + kWOperandCount, 0),
          At32(kCtx + kWOperandAddr, kInsn + 10), At16(kCtx + kWPassFlag, 0), At16(kCtx + kWMoveActive, 1)},
         {{3}}},
        // A tile point with a frame limit in its fifth word, given in 1/256 units (bit 15): 6 frames.
        {{292, 0, 0, 2, 3, 0x8600},
         {At32(kCtx + kWMoveStart, kSX), At32(kCtx + kWMoveStart + 4, kSY), At32(kCtx + kWMoveTarget, 0x1000),
          At32(kCtx + kWMoveTarget + 4, 0x1800), At16(kCtx + kWWaitFrames, 6), At16(kCtx + kWOperandCount, 0),
          At32(kCtx + kWOperandAddr, kInsn + 12), At16(kCtx + kWPassFlag, 0), At16(kCtx + kWMoveActive, 1)},
         {{2}, {3}},
         {{0}, {0}, {0x8600}}},
        // A point relative to the start.
        {{197, Px(2), Px(1)},
         {At32(kCtx + kWMoveStart, kSX), At32(kCtx + kWMoveStart + 4, kSY), At32(kCtx + kWMoveTarget, kSX + 0x200),
          At32(kCtx + kWMoveTarget + 4, kSY + 0x100), At16(kCtx + kWOperandCount, 0),
          At32(kCtx + kWOperandAddr, kInsn + 6), At16(kCtx + kWPassFlag, 0), At16(kCtx + kWMoveActive, 1)},
         {{Px(2)}, {Px(1)}}},
    };
    for (const Setup& c : setups) {
        SCOPED_TRACE(c.words[0]);
        Place(kSX, kSY);
        Movement(c.words, 0x100, 0xFFFF);
        Put16(kCtx + kWPassFlag, 0x77);
        PlantDistinct(kCtx + kWMoveStart, 16, 3);
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Dispatch(), 1u);
        watch.ExpectChanges(c.effect);
        ExpectWorkWidths(watch);
        ExpectCallsTo(ScriptOperandDecodeFixed_routine, c.fixed);
        if (!c.whole.empty()) ExpectCallsTo(ScriptOperandDecode_routine, c.whole);
        ExpectCallsTo(EntityKind1FindSlot_routine.address, c.find);
        ExpectCallsTo(EntityKind1Centre_routine.address, c.centre);
    }
}

TEST_F(DispatchBTest, GlidesLandOnTheTarget) {
    // 6 px right at 2 px a frame: three frames, the last on the point; the owner turns right.
    Place(0x100, 0);
    Movement({175, Px(7), 0}, 0x200, 0);
    ForgetCalls();
    EXPECT_EQ(Frame(), 2u);
    EXPECT_EQ(Pos(), std::make_pair(0x300u, 0u));
    // The setup reads the start; the step reads the old position and sets the mixed one (both in the
    // dispatcher's frame), then turns right with a touch.
    ExpectCallsTo(kCallbacks + kKindPositionFn * 0x10, {{kOwner, kCtx + kWMoveStart}, {kOwner, kFrame + 0x30}});
    ExpectCallsTo(kCallbacks + kKindSetPositionFn * 0x10, {{kOwner, kFrame + 0x08}});
    ExpectCallsTo(kCallbacks + kKindSetFacingFn * 0x10, {{kOwner, 2}});
    ExpectCallsTo(kCallbacks + kKindTouchFn * 0x10, {{kOwner, kTouchStep}});
    EXPECT_EQ(WaitFrames(), 2);
    Frame();
    Frame();
    EXPECT_EQ(Pos(), std::make_pair(0x700u, 0u));
    EXPECT_EQ(Peek8(kFace), 2u);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning));

    // A given frame count (speed 256) holds for the first segment; a 0-length glide gets one frame.
    Place(0, 0);
    Movement({279, Px(3), Px(3)}, 0x100, 4);
    for (int i = 0; i < 4; i++) Frame();
    EXPECT_EQ(Pos(), std::make_pair(0x300u, 0x300u));
    Place(0x300, 0x300);
    Movement({272, Px(3), Px(3)}, 0x100, 0);
    Frame();
    EXPECT_EQ(WaitFrames(), 0);
    EXPECT_EQ(Pos(), std::make_pair(0x300u, 0x300u));

    // Across zero on both axes: start and target are read whole for the frame count (2.5
    // frames at 1 px), and a speed past a halfword makes it one.
    struct CrossGlide {
        u32 speed;
        s32 frames;
    } glides[] = {{0x100, 2}, {0x10100, 1}};
    for (const CrossGlide& c : glides) {
        SCOPED_TRACE(c.speed);
        Place(0x100, 0xFFFFFF80);
        Movement({175, Px(static_cast<u32>(-1)), Px(1)}, c.speed, 0);
        EXPECT_EQ(Dispatch(), 1u);
        EXPECT_EQ(WaitFrames(), c.frames);
        for (s32 i = 0; i < c.frames; i++) Frame();
        EXPECT_EQ(Pos(), std::make_pair(0xFFFFFF00u, 0x100u));
    }

    // A glide longer than 255 frames: its frame count and the frames gone are whole halfwords.
    Place(0x100, 0);
    Movement({175, Px(301), 0}, 0x100, 0);
    Frame();
    EXPECT_EQ(WaitFrames(), 299);
    EXPECT_EQ(Pos(), std::make_pair(0x200u, 0u));
    for (int i = 0; i < 259; i++) Frame();
    EXPECT_EQ(Pos(), std::make_pair(0x10500u, 0u)) << "260 px on, past a byte of frames";
    for (int i = 0; i < 40; i++) Frame();
    EXPECT_EQ(Pos(), std::make_pair(0x12D00u, 0u));

    // Random points: offsets from -r to r - 2 whole pixels.
    // Whole words over stale targets: a start past 16 bits, and a target below 0.
    struct RandomCase {
        u32 raw, x, y, targetX, targetY;
    } randoms[] = {{0, 0x1000, 0x1000, 0xC00, 0xE00},
                   {0xFFFF, 0x1000, 0x1000, 0x1200, 0x1000},
                   {0, 0x12345, 0x100, 0x11F45, 0xFFFFFF00}};
    for (const RandomCase& c : randoms) {
        SCOPED_TRACE(c.x);
        Fake(Rand16Next_routine.address, [raw = c.raw](u32* r) { r[0] = raw; });
        Place(c.x, c.y);
        Movement({181, 4, 2}, 0x100, 0);
        Plant32(kCtx + kWMoveTarget, 0xA1B2C3D4);
        Plant32(kCtx + kWMoveTarget + 4, 0xA5B6C7D8);
        Plant32(kCtx + kWMoveTarget + 8, 0xA9BACBDC);
        EXPECT_EQ(Dispatch(), 1u);
        EXPECT_EQ(Peek32(kCtx + kWMoveTarget), c.targetX);
        EXPECT_EQ(Peek32(kCtx + kWMoveTarget + 4), c.targetY);
        EXPECT_EQ(Peek32(kCtx + kWMoveTarget + 8), 0xA9BACBDCu) << "two axes drawn, no third";
    }

    // The ends of each movement range set a segment up like the rest of it (the opcodes just past them
    // wait unserved); 188 turns the owner as 181 does, its twin 285 does not.
    Fake(Rand16Next_routine.address, [](u32* r) { r[0] = 0; });
    struct Edge {
        std::vector<u32> words;
        bool turns;
    } edges[] = {{{198, Px(2), Px(1)}, true},  {{287, Px(2), Px(1)}, false}, {{294, Px(2), Px(1)}, false},
                 {{272, Px(2), Px(1)}, false}, {{280, 7, 0, 0}, false},      {{181, 4, 2}, true},
                 {{188, 4, 2}, true},          {{285, 4, 2}, false}};
    for (const Edge& c : edges) {
        SCOPED_TRACE(c.words[0]);
        Place(0x1000, 0x1000);
        Put8(kFace, 3);
        Movement(c.words, 0x100, 0xFFFF);
        EXPECT_EQ(Dispatch(), 1u);
        EXPECT_EQ(Peek16(kCtx + kWMoveActive), 1u);
        Dispatch();
        if (c.turns) {
            EXPECT_NE(Peek8(kFace), 3u);
        } else {
            EXPECT_EQ(Peek8(kFace), 3u);
        }
    }

    // 184 takes no target: the glide runs to the target left in the context, without turning.
    Place(0x100, 0);
    Put8(kFace, 5);
    Movement({184, 0}, 0x200, 0);
    Plant32(kCtx + kWMoveTarget, 0x700);
    Plant32(kCtx + kWMoveTarget + 4, 0);
    Put16(kCtx + kWPassFlag, 0x77);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Dispatch(), 1u);
        watch.ExpectChanges({At32(kCtx + kWMoveStart, 0x100), At32(kCtx + kWMoveStart + 4, 0),
                             At16(kCtx + kWWaitFrames, 3), At16(kCtx + kWPassFlag, 0), At16(kCtx + kWMoveActive, 1)});
        ExpectWorkWidths(watch);
    }
    ForgetCalls();
    EXPECT_EQ(Dispatch(), 0u);
    EXPECT_EQ(Pos(), std::make_pair(0x300u, 0u));
    EXPECT_EQ(Peek8(kFace), 5u);
    EXPECT_TRUE(CallsTo(kCallbacks + kKindSetFacingFn * 0x10).empty());

    // Tile and relative glides take their target as the stepping moves do.
    constexpr u32 kSX = 0x10300, kSY = 0xFFFF0100;
    struct GlideTarget {
        std::vector<u32> words;
        u32 x, y;
    } targets[] = {{{177, 0, 4, 2, 3}, 0x1000, kSY},
                   {{185, 4, 0, 2, 3}, kSX, 0x1800},
                   {{179, Px(2), Px(1)}, kSX + 0x200, kSY + 0x100},
                   {{284, Px(2), Px(1)}, kSX + 0x200, kSY + 0x100}};
    for (const GlideTarget& c : targets) {
        SCOPED_TRACE(c.words[0]);
        Place(kSX, kSY);
        Movement(c.words, 0x100, 0);
        PlantDistinct(kCtx + kWMoveStart, 16, 5);
        EXPECT_EQ(Dispatch(), 1u);
        EXPECT_EQ(Peek32(kCtx + kWMoveTarget), c.x);
        EXPECT_EQ(Peek32(kCtx + kWMoveTarget + 4), c.y);
        EXPECT_EQ(Peek16(kCtx + kWOperandCount), 0u);
    }

    // No operand left: the instruction completes and nothing else is set up, gliding or stepping.
    for (u32 op : {175u, 191u}) {
        SCOPED_TRACE(op);
        Place(0x100, 0);
        Movement({op}, 0x200, 0);
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Dispatch(), 1u);
        watch.ExpectChanges({At16(kCtx + kRunState, kStateRunning)});
        ExpectWorkWidths(watch);
        EXPECT_TRUE(fentest::callLog.calls.empty()) << "no setup call";
    }

    // A glide toward a missing actor ends in the same frame.
    Movement({176, 9, 0, 0}, 0x100, 0);
    Frame();
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning));
}

TEST_F(DispatchBTest, WalksLevelsAndObjectSteps) {
    const u32 flagsFn = kCallbacks + kKindFlagsFn * 0x10, moveByFn = kCallbacks + kKindMoveByFn * 0x10;
    const u32 touchFn = kCallbacks + kKindTouchFn * 0x10;
    // Walk in facing 2 with no frames left: one step of the whole speed (past a halfword), then complete.
    Place(0, 0);
    Put8(kFace, 2);
    Movement({189}, 0x10180, 0);
    ForgetCalls();
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(Pos(), std::make_pair(0x10180u, 0u));
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning));
    // (owner, flags word), (owner, step pair), (owner, the step's touch)
    ExpectCallsTo(flagsFn, {{kOwner, kFrame + 0x44}});
    ExpectCallsTo(moveByFn, {{kOwner, kFrame + 0x10}});
    ExpectCallsTo(touchFn, {{kOwner, kTouchStep}});
    Movement({200}, 0x180, 1);
    EXPECT_EQ(Dispatch(), 0u);
    EXPECT_EQ(WaitFrames(), 0);
    // No facing (-1): the step table's first entry, a standstill.
    Plant32(kStepTable, 0), Plant32(kStepTable + 4, 0);
    Place(0x300, 0x100);
    Put8(kFace, 0xFF);
    Movement({189}, 0x180, 0);
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(Pos(), std::make_pair(0x300u, 0x100u));
    // Blocked with the owner's flag bit 2 set: complete at once, frames left or not, with no touch.
    for (u32 blocked : {0x40u, 0x200u}) {
        SCOPED_TRACE(blocked);
        Place(0, 0);
        Movement({189}, 0x180, 3);
        moveResult = blocked;
        flagsWord = 4;
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Dispatch(), 1u);
        watch.ExpectChanges({At16(kCtx + kRunState, kStateRunning)});
        ExpectWorkWidths(watch);
        EXPECT_TRUE(CallsTo(kCallbacks + kKindTouchFn * 0x10).empty());
    }
    moveResult = 0;
    flagsWord = 0;

    // Level: steps of at most the speed; reaching the target is seen one call later.
    Plant32(kLevel, 10);
    Movement({190}, 4, 0);
    Plant32(kCtx + kWLevelTarget, 0xFFFFFFFE); // -2
    std::vector<u32> levels;
    while (Dispatch() == 0) levels.push_back(Peek32(kLevel));
    EXPECT_EQ(levels, std::vector<u32>({6, 2, 0xFFFFFFFE}));
    // A speed past a halfword steps by the whole word.
    Plant32(kLevel, 10);
    Movement({190}, 0x10000, 0);
    Plant32(kCtx + kWLevelTarget, 0x28000);
    levels.clear();
    ForgetCalls();
    for (int i = 0; i < 4 && Dispatch() == 0; i++) levels.push_back(Peek32(kLevel));
    EXPECT_EQ(levels, std::vector<u32>({0x1000A, 0x2000A, 0x28000}));
    // (owner, level out, second level out) each call; (owner, new level) each step.
    ExpectCallsTo(kCallbacks + kKindLevelFn * 0x10,
                  std::vector<fentest::ArgList>(4, {kOwner, kFrame + 0x3C, kFrame + 0x40}));
    ExpectCallsTo(kCallbacks + kKindSetLevelFn * 0x10, {{kOwner, 0x1000A}, {kOwner, 0x2000A}, {kOwner, 0x28000}});
    ForgetCalls();
    Movement({286}, 4, 0);
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_TRUE(CallsTo(kCallbacks + kKindSetLevelFn * 0x10).empty());

    // Object step: the motion step moves and turns the owner; its 0 ends the instruction.
    u32 stepFacing = 6;
    Ov11Double(ScriptMotionStep_routine.address, [&stepFacing](u32* r) {
        fen::St32(r[2], fen::Ld32(r[2]) + 0x40);
        fen::St8(r[1], stepFacing);
        r[0] = fen::StackArg(0) == 5 ? 1 : 0;
    });
    // The decoder takes each operand as its halfword: op0 in 1/256 units, past the sign bit.
    OverlayThrough(11, ScriptOperandDecode_routine.address, &ScriptOperandDecode);
    // A step that leaves no facing (-1) hands the owner -1, not the byte 0xFF.
    stepFacing = 0xFF;
    Place(0, 0);
    Waiting({199, 0x8303, 6, 9});
    ForgetCalls();
    EXPECT_EQ(Dispatch(), 1u);
    ExpectCallsTo(kCallbacks + kKindSetFacingFn * 0x10, {{kOwner, 0xFFFFFFFFu}});
    EXPECT_EQ(Peek8(kCtx + kWOwnerByteArg), 0xFFu);
    stepFacing = 6;
    for (u32 second : {5u, 6u}) {
        ForgetCalls();
        Place(0, 0);
        Waiting({199, 0x8303, second, 9});
        EXPECT_EQ(Dispatch(), second == 5 ? 0u : 1u);
        const auto calls = CallsTo(ScriptMotionStep_routine.address);
        ASSERT_EQ(calls.size(), 1u);
        // The waiting context, its facing and position buffers, op0's low byte, op1 and op2 on the stack.
        ExpectCallsTo(ScriptMotionStep_routine.address, {{kCtx, calls[0].r1, calls[0].r2, 3, second, 9}});
        ExpectCallsTo(ScriptOperandDecode_routine, {{0x8303}, {second}, {9}});
        EXPECT_EQ(Pos(), std::make_pair(0x40u, 0u));
        EXPECT_EQ(Peek8(kFace), 6u);
        EXPECT_EQ(StateOf(kCtx), static_cast<s32>(second == 5 ? kStateWaitB : kStateRunning));
    }
}

TEST_F(DispatchBTest, PolledServicesAndFrameWaits) {
    constexpr u32 kBusy = kCallbacks + kKindBusyFn * 0x10, kBusy2 = kCallbacks + kKindBusy2Fn * 0x10;
    const u32 fadeBusy = SceneFadesBusy_routine.address, fadeQuery = ScriptCmdFadeQuery_routine.address,
              anyBusy = ScriptCmdFadesBusy_routine.address;
    struct Case {
        u32 opcode, service;
        std::vector<u32> args;
        bool doneOnZero;
    } cases[] = {
        {215, fadeBusy, {}, true},
        {217, fadeBusy, {}, true},
        {219, fadeBusy, {}, true},
        {222, fadeBusy, {}, true},
        {223, fadeBusy, {}, true},
        {224, fadeBusy, {}, true},
        {228, fadeBusy, {}, true},
        {364, fadeBusy, {}, true},
        {216, fadeQuery, {}, true},
        {218, fadeQuery, {}, true},
        {220, fadeQuery, {}, true},
        {225, fadeQuery, {}, true},
        {229, fadeQuery, {}, true},
        {365, fadeQuery, {}, true},
        {230, anyBusy, {}, true},
        {232, anyBusy, {}, true},
        {234, anyBusy, {}, true},
        {237, anyBusy, {}, true},
        {238, anyBusy, {}, true},
        {239, anyBusy, {}, true},
        {243, anyBusy, {}, true},
        {366, anyBusy, {}, true},
        {344, kBusy, {kOwner}, true},
        {351, kBusy, {kOwner}, true},
        {350, kBusy2, {kOwner}, true},
        // The sound queries take operand 1 as 16 bits (0x7FFF is -1).
        {347, SndIsActiveIdA_routine.address, {0xFFFF}, true},
        {348, SndIsRequestedIdB_routine.address, {0xFFFF}, true},
        {360, SndIsActiveIdC_routine.address, {0xFFFF}, true},
        {367, SndVeneer17c68_routine.address, {0xFFFF}, true},
        {349, SndVeneer17fb0_routine.address, {}, false},
        {361, Ov11Record84Moving_routine.address, {0}, true},
        {362, Ov11Record84Moving_routine.address, {1}, true},
    };
    for (const Case& c : cases) {
        for (u32 answer : {0u, 0x80000000u}) {
            SCOPED_TRACE(testing::Message() << c.opcode << " answering " << std::hex << answer);
            ForgetCalls();
            const auto action = [answer](u32* r) { r[0] = answer; };
            if (c.service == kBusy || c.service == kBusy2)
                Callback(c.service == kBusy ? kKindBusyFn : kKindBusy2Fn, action);
            else if (c.service >= 0x022C0000)
                Ov11Double(c.service, action);
            else
                Fake(c.service, action);
            Waiting({c.opcode, 0x7FFF});
            const bool done = (answer == 0) == c.doneOnZero;
            MemoryWatch diff = WatchMemory();
            EXPECT_EQ(Dispatch(), done ? 1u : 0u);
            if (done) {
                diff.ExpectChanges({At16(kCtx + kRunState, kStateRunning)});
                ExpectWorkWidths(diff);
            } else {
                diff.ExpectUnchanged();
            }
            ExpectCallList({{c.service, c.args}});
        }
    }
    // 345 and 346 ask their second service only while the first answers 0.
    struct Layered {
        u32 opcode, second;
    } layered[] = {{345, MainLayerAnimBusy_routine.address}, {346, MapBackdropOptionsPending_routine.address}};
    for (const Layered& l : layered) {
        for (auto [first, then] : {std::pair{0u, 0u}, {0u, 1u}, {1u, 0u}}) {
            SCOPED_TRACE(testing::Message() << l.opcode << " " << first << " " << then);
            ForgetCalls();
            Ov11Double(MapScriptVeneer_routine.address, [first](u32* r) { r[0] = first; });
            Ov11Double(l.second, [then](u32* r) { r[0] = then; });
            Waiting({l.opcode});
            EXPECT_EQ(Dispatch(), first || then ? 0u : 1u);
            std::vector<CallRow> want = {{MapScriptVeneer_routine.address, {l.opcode == 345 ? 0u : 1u}}};
            if (!first) want.push_back({l.second, {3}});
            ExpectCallList(want);
        }
    }
    // 355 waits while a fade level is at full strength either way.
    Ov11Double(SceneFadesBusy_routine.address, [](u32* r) { r[0] = 0; });
    Ov11Double(ScriptCmdFadeQuery_routine.address, [](u32* r) { r[0] = 0; });
    for (u32 levelA : {256u, 0xFFFFFF00u, 255u, 0xFFFFFF01u, 257u}) {
        SCOPED_TRACE(levelA);
        ForgetCalls();
        Ov11Double(ScriptFadeLevelA_routine.address, [levelA](u32* r) { r[0] = levelA; });
        Ov11Double(ScriptFadeLevelB_routine.address, [](u32* r) { r[0] = 0; });
        Waiting({355});
        const bool full = levelA == 256 || levelA == 0xFFFFFF00u;
        EXPECT_EQ(Dispatch(), full ? 0u : 1u);
        std::vector<CallRow> want = {{SceneFadesBusy_routine.address, {}},
                                     {ScriptCmdFadeQuery_routine.address, {}},
                                     {ScriptFadeLevelA_routine.address, {}}};
        if (!full) want.push_back({ScriptFadeLevelB_routine.address, {}});
        ExpectCallList(want);
    }
    // Frame waits count down to 0, then complete; a negative count completes at once.
    for (u32 opcode : {300u, 301u, 304u, 305u, 306u, 307u, 309u, 310u, 343u, 363u}) {
        SCOPED_TRACE(opcode);
        Waiting({opcode});
        Put16(kCtx + kWWaitFrames, 1);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Dispatch(), 0u);
        diff.ExpectChanges({At16(kCtx + kWWaitFrames, 0)});
        ExpectWorkWidths(diff);
        MemoryWatch diff2 = WatchMemory();
        EXPECT_EQ(Dispatch(), 1u);
        diff2.ExpectChanges({At16(kCtx + kRunState, kStateRunning)});
        ExpectWorkWidths(diff2);
        Waiting({opcode});
        Put16(kCtx + kWWaitFrames, 0x8000);
        EXPECT_EQ(Dispatch(), 1u);
        EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning));
        // A count past a byte is counted down as a halfword.
        Waiting({opcode});
        Put16(kCtx + kWWaitFrames, 0x100);
        MemoryWatch diff3 = WatchMemory();
        EXPECT_EQ(Dispatch(), 0u);
        diff3.ExpectChanges({At16(kCtx + kWWaitFrames, 0xFF)});
        ExpectWorkWidths(diff3);
    }
    // Immediate ones complete at once; unserved ones wait for ever.
    ForgetCalls();
    for (u32 opcode :
         {57u, 58u, 59u, 62u, 63u, 64u, 66u, 67u, 68u, 69u, 77u, 78u, 79u, 82u, 83u, 84u, 86u, 87u, 88u, 89u}) {
        SCOPED_TRACE(opcode);
        Waiting({opcode});
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Dispatch(), 1u);
        diff.ExpectChanges({At16(kCtx + kRunState, kStateRunning)});
        ExpectWorkWidths(diff);
    }
    for (u32 opcode : {0u,   56u,  65u,  76u,  85u,  92u,  174u, 202u, 207u, 214u, 221u, 226u,
                       227u, 231u, 233u, 235u, 236u, 240u, 242u, 244u, 281u, 283u, 295u, 299u,
                       302u, 303u, 308u, 311u, 338u, 342u, 352u, 354u, 356u, 359u, 368u, 371u}) {
        SCOPED_TRACE(opcode);
        Waiting({opcode});
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Dispatch(), 0u);
        diff.ExpectUnchanged();
    }
    ExpectCallList({});
}

TEST_F(DispatchBTest, ViewsStartOneSegmentAtATime) {
    bool moving = false;
    Ov11Double(Ov11Record84Moving_routine.address, [&moving](u32* r) { r[0] = moving; });
    Ov11Double(Ov11Record84GlideTo_routine.address);
    Ov11Double(Ov11Record84ChaseTo_routine.address);
    // The owner past a halfword on x, the speed past one too.
    Place(0x10800, 0x800);
    // Two tile points; the second keeps x (flag bit 2).
    Movement({80, 0, 0, 2, 3, 4, 0, 9, 5}, 0x10300, 0);
    ForgetCalls();
    EXPECT_EQ(Dispatch(), 1u);
    // (slot, 1, the move target, the speed)
    ExpectCallsTo(Ov11Record84GlideTo_routine.address, {{1, 1, kCtx + kWMoveTarget, 0x10300}});
    EXPECT_EQ(Peek32(kCtx + kWMoveTarget), 0x1000u);
    EXPECT_EQ(Peek32(kCtx + kWMoveTarget + 4), 0x1800u);
    moving = true;
    EXPECT_EQ(Dispatch(), 0u) << "the first segment is still under way";
    moving = false;
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning)) << "completes as the last segment starts";
    EXPECT_EQ(Peek32(kCtx + kWMoveTarget), 0x10800u);
    EXPECT_EQ(Peek32(kCtx + kWMoveTarget + 4), 0x2800u);

    // No tile point left: complete without asking the owner or starting anything.
    ForgetCalls();
    Movement({80}, 0x300, 0);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Dispatch(), 1u);
        watch.ExpectChanges({At16(kCtx + kRunState, kStateRunning)});
        ExpectWorkWidths(watch);
    }
    ExpectCallList({{Ov11Record84Moving_routine.address, {1}}});

    // The other form, on slot 0, with an owner that has no position: from (0, 0).
    Plant32(kKind + kKindPositionFn, 0);
    Movement({70, 0, 0, 1, 1}, 0x100, 0);
    EXPECT_EQ(Dispatch(), 1u);
    ExpectCallsTo(Ov11Record84ChaseTo_routine.address, {{0, 1, kCtx + kWMoveTarget, 0x100}});
    EXPECT_EQ(Peek32(kCtx + kWMoveTarget), 0x800u);
}

TEST_F(DispatchBTest, TurnsTowardAFacingOrAnActor) {
    // 332 toward targetFacing 4 from 0, turning (real DirApplyToward) with a delay of 1 between steps.
    Put8(kFace, 0);
    Waiting({332, 1, 10, 0});
    Put8(kCtx + kWTargetFacing, 4);
    Put16(kCtx + kWWaitFrames, 0);
    // Each step is followed by one frame that only counts the delay down;
    // the facing reached completes the instruction.
    std::vector<std::pair<u32, u32>> frames; // (result, facing)
    for (int i = 0; i < 20 && StateOf(kCtx) == static_cast<s32>(kStateWaitB); i++) {
        const u32 result = Dispatch();
        frames.push_back({result, Peek8(kFace)});
    }
    EXPECT_EQ(frames, (std::vector<std::pair<u32, u32>>{
                          {1, 7}, {0, 7}, {1, 6}, {0, 6}, {1, 5}, {0, 5}, {1, 4}, {0, 4}, {1, 4}}));
    EXPECT_EQ(Peek8(kFace), 4u);
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning));
    // targetFacing -1, or the facing already held: complete without a callback
    // (a negative delay left over counts as none).
    for (u32 target : {0xFFu, 4u}) {
        ForgetCalls();
        Waiting({336, 0, 1, 0});
        Put16(kCtx + kWWaitFrames, 0xFFFF);
        Put8(kCtx + kWTargetFacing, target);
        EXPECT_EQ(Dispatch(), 1u);
        EXPECT_TRUE(CallsTo(kCallbacks + kKindSetFacingFn * 0x10).empty());
    }
    // From no facing (-1): a turn of op 2 keeps -1, and a step toward 7 is already there (-1 and 7 are one
    // direction modulo 8); either way the owner is handed -1 and the delay starts.
    const u32 setFacingFn = kCallbacks + kKindSetFacingFn * 0x10;
    for (const auto& [target, op] : {std::pair<u32, u32>{4, 2}, {7, 10}}) {
        SCOPED_TRACE(testing::Message() << "toward " << target << " op " << op);
        Put8(kFace, 0xFF);
        Waiting({332, 1, op, 0});
        Put8(kCtx + kWTargetFacing, target);
        Put16(kCtx + kWWaitFrames, 0);
        Put8(kCtx + kWOwnerByteArg, 0x5A);
        ForgetCalls();
        EXPECT_EQ(Dispatch(), 1u);
        ExpectCallsTo(setFacingFn, {{kOwner, 0xFFFFFFFF}});
        EXPECT_EQ(Peek8(kCtx + kWOwnerByteArg), 0xFFu);
        EXPECT_EQ(WaitFrames(), 1);
        EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateWaitB));
    }
    // 337 with no step left toward no facing (-1): the step keeps the facing held, so it completes.
    Put8(kFace, 2);
    Waiting({337, 0, 0, 10});
    Put16(kCtx + kWWaitFrames, 0);
    Put16(kCtx + kWMoveActive, 0);
    Put8(kCtx + kWTargetFacing, 0xFF);
    ForgetCalls();
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning));
    EXPECT_TRUE(CallsTo(setFacingFn).empty());
    EXPECT_EQ(Peek8(kFace), 2u);
    // 337 with no facing (-1) and a step left: the step keeps -1, the facing held, so it completes.
    ForgetCalls();
    Put8(kFace, 0xFF);
    Waiting({337, 0, 1, 2});
    Put16(kCtx + kWMoveActive, 1);
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning));
    EXPECT_TRUE(CallsTo(kCallbacks + kKindSetFacingFn * 0x10).empty());
    EXPECT_EQ(Peek8(kFace), 0xFFu);
    // 333 toward an actor to the right (a box test over real routines), and a missing actor.
    Ov11Double(EntityKind1Size_routine.address, [](u32* r) {
        fen::St32(r[1], 0x100);
        fen::St32(r[1] + 4, 0x100);
    });
    Place(0x1000, 0x2000);
    Put8(kFace, 2);
    Waiting({333, 0, 1, 7});
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning)) << "already facing right";
    Waiting({333, 0, 1, 9});
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning));
    // Overlapping boxes: the four-way direction between boxes of the pool
    // word's extent points down, and the owner turns one step toward it.
    const u32 extent = PlantPool(0x022E38E8);
    Plant32(extent, 0x10), Plant32(extent + 4, 0x10);
    Ov11Double(EntityKind1Centre_routine.address, [](u32* r) {
        fen::St32(r[1], 0x1000);
        fen::St32(r[1] + 4, 0x2050);
    });
    Put8(kFace, 2);
    Waiting({333, 0, 10, 7});
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(Peek8(kFace), 1u);
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateWaitB));
    // 334 takes the scene point for the box: the same turn, no anchor asked.
    const u32 scene = PlantPool(0x022E38E0);
    Plant32(scene + 0x1C, 0x100), Plant32(scene + 0x20, 0x100);
    const u32 centre = EntityKind1Centre_routine.address, size = EntityKind1Size_routine.address;
    const u32 position = kCallbacks + kKindPositionFn * 0x10, facing = kCallbacks + kKindFacingFn * 0x10,
              second = kCallbacks + kKindSecondPointFn * 0x10, setFacing = kCallbacks + kKindSetFacingFn * 0x10;
    Put8(kFace, 2);
    Waiting({334, 4, 10, 7});
    Put16(kCtx + kWWaitFrames, 0);
    ForgetCalls();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Dispatch(), 1u);
        watch.ExpectChanges({At8(kFace, 1), At8(kCtx + kWOwnerByteArg, 1), At16(kCtx + kWWaitFrames, 4)});
        ExpectWorkWidths(watch);
        const u32 t = CallsTo(centre).at(0).r1;
        ExpectCallList({{position, {kOwner, CallsTo(position).at(0).r1}},
                        {facing, {kOwner, CallsTo(facing).at(0).r1}},
                        {EntityKind1FindSlot_routine.address, {7}},
                        {centre, {2, t}},
                        {second, {kOwner, CallsTo(second).at(0).r1}},
                        {setFacing, {kOwner, 1}}});
    }

    // 205 and 206 turn once toward the actor when their turn delay is out, then
    // count the frames; the last frame ends the wait but the call still yields.
    for (u32 opcode : {205u, 206u}) {
        SCOPED_TRACE(opcode);
        Put8(kFace, 2);
        Waiting({opcode, 0, 3, 7});
        Put16(kCtx + kWPassFlag, 0);
        Put16(kCtx + kWWaitFrames, 2);
        Put16(kCtx + kWWaitId, 5);
        ForgetCalls();
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Dispatch(), 0u);
            watch.ExpectChanges({At8(kFace, 1), At8(kCtx + kWOwnerByteArg, 1), At16(kCtx + kWPassFlag, 3),
                                 At16(kCtx + kWWaitFrames, 1)});
            ExpectWorkWidths(watch);
        }
        const u32 t = CallsTo(centre).at(0).r1;
        std::vector<CallRow> calls = {{EntityKind1FindSlot_routine.address, {7}},
                                      {position, {kOwner, CallsTo(position).at(0).r1}},
                                      {facing, {kOwner, CallsTo(facing).at(0).r1}},
                                      {centre, {2, t}}};
        if (opcode == 206) calls.push_back({size, {2, CallsTo(size).at(0).r1}});
        calls.push_back({second, {kOwner, CallsTo(second).at(0).r1}});
        calls.push_back({setFacing, {kOwner, 1}});
        ExpectCallList(calls);
        ForgetCalls();
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Dispatch(), 0u);
            watch.ExpectChanges(
                {At16(kCtx + kWPassFlag, 2), At16(kCtx + kWWaitFrames, 0), At16(kCtx + kRunState, kStateRunning)});
            ExpectWorkWidths(watch);
        }
        ExpectCallList({});
    }

    // 205 with no frames left and the signal come: completes, yet returns 0.
    Waiting({205, 0, 3, 9});
    Put16(kCtx + kWPassFlag, 0);
    Put16(kCtx + kWWaitFrames, 0);
    Put16(kCtx + kWWaitId, 0xFFFF);
    EXPECT_EQ(Dispatch(), 0u);
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning));
    EXPECT_EQ(Peek16(kCtx + kWPassFlag), 3u) << "the next turn in 3 frames";
    // Still awaiting: counts the turn delay down and waits.
    Waiting({206, 0, 3, 7});
    Put16(kCtx + kWPassFlag, 2);
    Put16(kCtx + kWWaitId, 5);
    EXPECT_EQ(Dispatch(), 0u);
    EXPECT_EQ(Peek16(kCtx + kWPassFlag), 1u);
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateWaitB));

    // 337 with a delay left: the frame only counts it down, nothing turns.
    Put8(kFace, 0);
    Waiting({337, 3, 0, 2});
    Put16(kCtx + kWWaitFrames, 2);
    Put16(kCtx + kWMoveActive, 2);
    Put8(kCtx + kWTargetFacing, 6);
    ForgetCalls();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Dispatch(), 0u);
        watch.ExpectChanges({At16(kCtx + kWWaitFrames, 1)});
        ExpectWorkWidths(watch);
    }
    ExpectCallList({});
    // The delay run out: one step (op 2, the next direction round) and the delay set again.
    Put16(kCtx + kWWaitFrames, 0);
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(Peek8(kFace), 1u);
    EXPECT_EQ(Peek16(kCtx + kWMoveActive), 1u);
    EXPECT_EQ(WaitFrames(), 3);
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateWaitB));

    // 337 rotates moveActive steps (DirApply, real), then turns toward the target.
    Put8(kFace, 0);
    Waiting({337, 0, 0, 1});
    Put16(kCtx + kWWaitFrames, 0);
    Put16(kCtx + kWMoveActive, 2);
    Put8(kCtx + kWTargetFacing, 2);
    for (int i = 0; i < 20 && StateOf(kCtx) == static_cast<s32>(kStateWaitB); i++) Dispatch();
    EXPECT_EQ(Peek8(kFace), 2u);
    EXPECT_EQ(Peek16(kCtx + kWMoveActive), 0u);
}

TEST_F(DispatchBTest, TileWordsGiveTheBoxToTurnToward) {
    const u32 position = kCallbacks + kKindPositionFn * 0x10, facing = kCallbacks + kKindFacingFn * 0x10,
              second = kCallbacks + kKindSecondPointFn * 0x10;
    // 335 builds the box from tile words: the start pair T from x 3 (plus half a
    // tile) and y -1, the owner's position p replaced by T plus (1, -2) tiles.
    // The box test here answers the facing already held, so the turn completes.
    struct Seen {
        u32 p = 0, q = 0, t = 0, x = 0;
        std::vector<u32> end, start, second;
    } seen;
    Fake(BoxDirection8_routine.address, [&seen](u32* r) {
        seen = {r[0],
                r[1],
                r[2],
                r[3],
                {fen::Ld32(r[0]), fen::Ld32(r[0] + 4)},
                {fen::Ld32(r[2]), fen::Ld32(r[2] + 4)},
                {fen::Ld32(r[1]), fen::Ld32(r[1] + 4)}};
        r[0] = 2;
    });
    Put8(kFace, 2);
    Waiting({335, 4, 10, 2, 0, 3, 0x7FFF, 1, 0x7FFE});
    Put16(kCtx + kWWaitFrames, 0);
    ForgetCalls();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Dispatch(), 1u);
    watch.ExpectChanges({At16(kCtx + kRunState, kStateRunning)});
    ExpectWorkWidths(watch);
    EXPECT_EQ(seen.start, (std::vector<u32>{0x1C00, 0xFFFFF800}));
    EXPECT_EQ(seen.end, (std::vector<u32>{0x2400, 0xFFFFE800}));
    EXPECT_EQ(seen.second, (std::vector<u32>{0x1000, 0x1000}));
    ExpectCallList({{position, {kOwner, seen.p}},
                    {facing, {kOwner, CallsTo(facing).at(0).r1}},
                    {second, {kOwner, seen.q}},
                    {BoxDirection8_routine.address, {seen.p, seen.q, seen.t, seen.x}}});
}

TEST_F(DispatchBTest, ScriptsStartOnOtherActorsOnceTheyAreFree) {
    const u32 other = 0x02104000;
    Ov11Double(EntityKind1Context_routine.address, [other](u32* r) { r[0] = other; });
    Ov11Double(EntityKind1StartScript_routine.address);
    MakeContext(other);
    SetFrame(other, false, 3, kStateSuspended);
    Put16(kCtx + kCtxFrame + kFrStartHalfArg, 0x1234);
    Put8(kCtx + kRunStartByteArg, 0x56);
    Waiting({137, 7, 0x40, 0});
    EXPECT_EQ(Dispatch(), 0u) << "its event script is still running";
    EXPECT_TRUE(CallsTo(EntityKind1StartScript_routine.address).empty());
    SetFrame(other, false, 0, kStateFinished);
    ForgetCalls();
    EXPECT_EQ(Dispatch(), 1u);
    EXPECT_EQ(StateOf(kCtx), static_cast<s32>(kStateRunning));
    ExpectCallsTo(EntityKind1FindSlot_routine, {{7}});
    ExpectCallsTo(EntityKind1Context_routine, {{2}}); // (slot)
    // (the actor's slot, 0, the start record at +0x64 of the dispatcher's frame)
    const u32 record = kFrame + 0x64;
    ExpectCallsTo(EntityKind1StartScript_routine, {{2, 0, record}});
    // The inline script's start record.
    EXPECT_EQ(fen::Ld32(record + kStartCodeBase), kCode);
    EXPECT_EQ(fen::Ld32(record + kStartScript), kInsn + 4);
    EXPECT_EQ(fen::Ld32(record + kStartDataBase), kCode + 0x400);
    EXPECT_EQ(fen::Ld16(record + kStartHalfArg), 0x1234u);
    EXPECT_EQ(fen::Ld8(record + kStartByteArg), 0x56u);
    EXPECT_EQ(fen::Ld16(record + kStartMode), 3u);
    // A missing actor ends the instruction, and nothing else is asked or started.
    Waiting({137, 9, 0x40});
    ForgetCalls();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Dispatch(), 1u);
        watch.ExpectChanges({At16(kCtx + kRunState, kStateRunning)});
        ExpectWorkWidths(watch);
    }
    ExpectCallList({{EntityKind1FindSlot_routine.address, {9}}});
    // Slot 0 is an actor like any other.
    ForgetCalls();
    Waiting({137, 8, 0x40, 0});
    EXPECT_EQ(Dispatch(), 1u);
    ExpectCallsTo(EntityKind1StartScript_routine, {{0, 0, record}});
    EXPECT_EQ(fen::Ld32(record + kStartScript), kInsn + 4);
    EXPECT_EQ(fen::Ld16(record + kStartMode), 3u);

    // The other managers; a reference to a table entry that is not there starts nothing.
    // The second manager: busy waits; free starts the inline script by id with key 4.
    Ov11Double(EntityKind2StartScript_routine.address);
    for (u32 busy : {1u, 0u}) {
        SCOPED_TRACE(busy);
        ForgetCalls();
        Ov11Double(EntityKind2ScriptInState3_routine.address, [busy](u32* r) { r[0] = busy; });
        Waiting({201, 6, 0x40, 0});
        EXPECT_EQ(Dispatch(), busy ? 0u : 1u);
        EXPECT_EQ(StateOf(kCtx), static_cast<s32>(busy ? kStateWaitB : kStateRunning));
        if (busy) {
            ExpectCallList({{EntityKind2ScriptInState3_routine.address, {6}}});
            continue;
        }
        ExpectCallList({{EntityKind2ScriptInState3_routine.address, {6}},
                        {EntityKind2StartScript_routine.address, {6, 0, record}}});
        EXPECT_EQ(fen::Ld32(record + kStartScript), kInsn + 4);
        EXPECT_EQ(fen::Ld16(record + kStartMode), 3u);
    }
    Ov11Double(EntityKind3ScriptInState3_routine.address, [](u32* r) { r[0] = 0; });
    Ov11Double(EntityKind3StartScript_routine.address);
    Ov11Double(ScriptStartRecordFromTable_routine.address, [](u32* r) { r[0] = r[1] == 4; });
    for (u32 entry : {4u, 5u}) {
        ForgetCalls();
        Waiting({203, 3, 0x73, entry, 0});
        EXPECT_EQ(Dispatch(), 1u);
        ExpectCallsTo(EntityKind3ScriptInState3_routine, {{3}}); // (id)
        ExpectCallsTo(EntityKind3StartScript_routine,
                      std::vector<fentest::ArgList>(entry == 4 ? 1 : 0, {3, 0, record})); // (slot, 0, record)
        if (entry == 4) {
            EXPECT_EQ(fen::Ld16(record + kStartMode), 1u);
        }
    }
}

TEST_F(DispatchBTest, StartRecordsFromAScriptReference) {
    const u32 record = kData + 0x200, ref = kData;
    Put16(kCtx + kCtxFrame + kFrStartHalfArg, 0x9234);
    Put8(kCtx + kRunStartByteArg, 0x86);
    // The inline script at the reference, started with mode 3: any first word but 0x72 and 0x73 as a
    // whole halfword (0x0172 and 0x8073 only look like them in their low byte).
    for (u32 word : {0x71u, 0x0172u, 0x8073u}) {
        SCOPED_TRACE(word);
        ForgetCalls();
        PlantDistinct(record, kStartRecordSize, 1);
        Put16(ref, word);
        MemoryWatch diff = WatchMemory();
        EXPECT_EQ(Call(ScriptStartRecordFromOperand_routine, {kCtx, record, 4, 11}, {ref}).r0, 1u);
        diff.ExpectChanges({At32(record + kStartCodeBase, kCode), At32(record + kStartScript, ref),
                            At32(record + kStartDataBase, kCode + 0x400), At8(record + 0x0C, 0),
                            At16(record + kStartHalfArg, 0x9234), At8(record + kStartByteArg, 0x86),
                            At16(record + kStartMode, 3)});
        ExpectWorkWidths(diff);
        ExpectCallList({});
    }

    // An entry of the script table (its number decoded, sign-extended), started with mode 1.
    Ov11Double(ScriptStartRecordFromTable_routine.address, [](u32* r) { r[0] = r[1] == 0xFFFFFFFC; });
    for (u32 word : {0x7FFCu, 0x0004u}) {
        SCOPED_TRACE(word);
        ForgetCalls();
        PlantDistinct(record, kStartRecordSize, 2);
        Put16(ref, 0x73);
        Put16(ref + 2, word);
        MemoryWatch diff2 = WatchMemory();
        const bool found = word == 0x7FFC;
        EXPECT_EQ(Call(ScriptStartRecordFromOperand_routine, {kCtx, record, 4, 11}, {ref}).r0, found ? 1u : 0u);
        if (found) {
            diff2.ExpectChanges({At16(record + kStartHalfArg, 0x9234), At8(record + kStartByteArg, 0x86),
                                 At16(record + kStartMode, 1)});
            ExpectWorkWidths(diff2);
        } else {
            diff2.ExpectUnchanged();
        }
        ExpectCallList({{ScriptStartRecordFromTable_routine.address, {record, found ? 0xFFFFFFFC : 4u}}});
    }

    // By entry: key, value, the shared class and the argument byte (the decoded operand) as a signed byte;
    // the operand's whole halfword decoded (0x8180 is 1 in 1/256 units, its low byte alone -128).
    const struct { u32 found, word, byte; } byEntry[] = {{0, 0xFF, 0xFFFFFFFF}, {0x80, 0x7F, 0x7F}, {1, 0x8180, 1}};
    for (const auto& c : byEntry) {
        SCOPED_TRACE(c.word);
        ForgetCalls();
        Ov11Double(ScriptEntryFind_routine.address, [found = c.found](u32* r) { r[0] = found; });
        Put16(ref, 0x72);
        Put16(ref + 2, c.word);
        MemoryWatch diff3 = WatchMemory();
        EXPECT_EQ(Call(ScriptStartRecordFromOperand_routine, {kCtx, record, 4, 11}, {ref}).r0, c.found ? 1u : 0u);
        diff3.ExpectUnchanged();
        ExpectCallList({{ScriptEntryFind_routine.address, {record, 4, 11, 3, c.byte}}});
    }
}

} // namespace
} // namespace dispatch_b_test
