// The player's control block: the poll of keys and touch against doubles of
// the input channels, the task polls and the actor probe (a table of inputs
// and the command, motion, direction, parameter, target and pending fields
// each gives), the d-pad directions, and the mode, lock and query routines.
#include "game/overlays/ov11/actors/actor_motion/actor_layout.h"
#include "game/overlays/ov11/tests/ov11_test.h"

namespace control_test {
namespace {
using namespace ov11test;
using namespace ov11::actors;

constexpr u32 kBlock = 0x02110000, kMotion = 0x02110040, kDir = 0x02110044, kParam = 0x02110048, kTarget = 0x02110050,
              kLock = 0x02110060;
constexpr u32 kNone = 0xFFFFFFFF;
constexpr u32 kUp = 0x40, kDown = 0x80, kRight = 0x10, kLeft = 0x20, kOtherKeys = 0x8300;
// What the outputs and the pending flag hold before a poll: a poll that writes none of them leaves these.
constexpr u32 kMotionBefore = 0x5A5A5A5A, kDirBefore = 0x5B, kTargetX = 0x11111111, kTargetY = 0x22222222,
              kFlagBefore = 0x5C5C5C5C;
// The pending target before a poll (one coordinate negative, one past a halfword), and the probe's origin
// (past a halfword too): a halfword copy of either shows.
constexpr u32 kPendX = 0xFFFFEFAF, kPendY = 0x00031052, kOriginX = 0x12000, kOriginY = 0x23000;
// The probe point from snapshot point 2 (30, 40) and from point 0 (10, 20).
constexpr u32 kP2X = kOriginX + 30, kP2Y = kOriginY + 40, kP0X = kOriginX + 10, kP0Y = kOriginY + 20;

struct Input {
    u32 state = 1, mode = 0, lock = 0;
    u32 held = 0, pressed = 0;
    u32 touch = 0;     // snapshot flags
    u32 probe = kNone; // EntityKind1ProbeArea's result
    u32 hit = 0;       // and its hit byte
    u32 byte4 = 0, above1 = 1, slot0 = 1, taskStart = 1, taskPoll = 0;
    u32 pendingMotion = 0, pendingFlag = kFlagBefore;
};
struct Output {
    u32 code, motion, dir, param;
};

class PlayerControlTest : public Ov11Test {
protected:
    // Every field of the block, and the lock, is a word: a small state over a small one shows only by width.
    static bool BlockWord(u32 a) { return (a >= kBlock && a < kBlock + 0x20 && (a - kBlock) % 4 == 0) || a == kLock; }
    static void ExpectWords(MemoryWatch& watch) {
        watch.ExpectFieldWidths([](u32 a) { return BlockWord(a) ? 4u : 0u; });
    }
    void SetUp() override {
        Ov11Test::SetUp();
        for (u32 pool : {0x022EA950u, 0x022EAA20u, 0x022EAF5Cu}) Plant32(pool, kLock);
        Spy(InputResetAll_routine.address);
        OverlayThrough(11, PadDirection8_routine.address, &PadDirection8);
        Ov11Double(Ov11Record84Pos_routine.address, [](u32* r) {
            fen::St32(r[1], kOriginX);
            fen::St32(r[1] + 4, kOriginY);
        });
    }

    // One poll; with `rows`, its whole effect is them besides the block's state, mode, key and spare words
    // (the state tests check those), else only the outputs and the block change.
    Output Poll(const Input& in, const std::vector<ChangedBytes>* rows = nullptr) {
        ForgetCalls();
        Plant32(kLock, in.lock);
        Plant32(kBlock + kCbState, in.state);
        Plant32(kBlock + kCbMode, in.mode);
        Plant32(kBlock + kCbKey1, 0x77000077);
        Plant32(kBlock + kCbSpare, 0x5E00005E);
        Plant32(kBlock + kCbPendingMotion, in.pendingMotion);
        Plant32(kBlock + kCbPendingX, kPendX);
        Plant32(kBlock + kCbPendingY, kPendY);
        Plant32(kBlock + kCbPendingFlag, in.pendingFlag);
        Ov11Double(EntityKind1Slot0ControlIs1_routine.address, fentest::ReturnsValue(in.slot0));
        // Bits 8, 9 and 15 held besides: the pad reads the whole mask it is handed, as a halfword.
        Fake(InputGetHeld_routine.address, [held = in.held | kOtherKeys](u32* r) { fen::St16(r[1], held); });
        Fake(MaskRecordStep_routine.address, [pressed = in.pressed](u32* r) { fen::St16(r[1], pressed); });
        Ov11Double(TaskObjStartByKind_routine.address, fentest::ReturnsValue(in.taskStart));
        Ov11Double(TaskObjPoll_routine.address, fentest::ReturnsValue(in.taskPoll));
        Returns(GlobalByte4Get_routine.address, in.byte4);
        Returns(GlobalFlagAtLeast2_routine.address, in.above1);
        Fake(TouchSnapshotGet_routine.address, [touch = in.touch](u32* r) {
            fen::St16(r[0], touch);
            fen::St32(r[0] + 4, 10); // point 0
            fen::St32(r[0] + 8, 20);
            fen::St32(r[0] + 20, 30); // point 2
            fen::St32(r[0] + 24, 40);
        });
        Ov11Double(EntityKind1ProbeArea_routine.address, [in](u32* r) {
            fen::St8(r[0], in.hit);
            r[0] = in.probe;
        });
        Plant32(kMotion, kMotionBefore);
        Put8(kDir, kDirBefore);
        Plant32(kParam, 0x99);
        Plant32(kTarget, kTargetX);
        Plant32(kTarget + 4, kTargetY);
        MemoryWatch watch = WatchMemory();
        const u32 code = Call(ControlInputPoll_routine, {kBlock, kMotion, kDir, kParam}, {kTarget, 0x1234}).r0;
        // The motion and parameter are words: a later store of a small motion over an earlier one shows only so.
        watch.ExpectFieldWidths([](u32 a) {
            return a == kMotion || a == kParam || a == kTarget || a == kTarget + 4 || BlockWord(a) ? 4u : 0u;
        });
        if (rows)
            watch.ExpectChanges(watch.AsLeftWithin({{kBlock, kBlock + kCbPendingMotion}}) + *rows);
        else
            watch.ExpectChanges(watch.AsLeftWithin({{kMotion, kMotion + 4},
                                                    {kDir, kDir + 1},
                                                    {kParam, kParam + 4},
                                                    {kTarget, kTarget + 8},
                                                    {kBlock, kBlock + 0x20}}));
        return {code, Peek32(kMotion), static_cast<u32>(static_cast<fen::s8>(Peek8(kDir))), Peek32(kParam)};
    }
};

TEST_F(PlayerControlTest, PollRoutesKeysAndTouch) {
    constexpr u32 kT0 = 1, kT4 = 0x10, kT5 = 0x20, kT6 = 0x40, kT7 = 0x80, kT8 = 0x100, kT9 = 0x200, kT10 = 0x400;
    struct Case {
        const char* what;
        Input in;
        Output out;
        u32 pendingMotion;      // afterwards
        u32 targetX;            // kTargetX untouched, kP2X from point 2, kP0X from point 0, kPendX the pending one
        u32 flag = kFlagBefore; // the pending flag afterwards
    } cases[] = {
        {"locked", {.lock = 11, .pressed = 0x400}, {5, kMotionBefore, kDirBefore, kNone}, 0, kTargetX},
        {"held state", {.state = 5}, {5, 0, kNone, kNone}, 0, kTargetX, 0},
        {"slot 0 not in control",
         {.pressed = 1, .slot0 = 0, .pendingMotion = 16},
         {1, kMotionBefore, kDirBefore, kNone},
         0,
         kTargetX,
         0},
        {"a task blocks input", {.pressed = 1, .taskStart = 0}, {0, 0, kNone, kNone}, 0, kTargetX},
        {"a task runs", {.pressed = 1, .taskPoll = 1}, {0, 0, kNone, kNone}, 0, kTargetX},
        {"key 10 wins over touch", {.pressed = 0x401, .touch = kT5}, {6, 18, kNone, kNone}, 0, kTargetX},
        {"key 0", {.held = kDown | kLeft, .pressed = 1}, {1, 10, 7, kNone}, 0, kTargetX, 0},
        {"key 8", {.pressed = 0x100}, {1, 9, kNone, kNone}, 0, kTargetX, 0},
        {"key 1 held walks fast", {.held = 2 | kUp | kDown | kRight}, {1, 5, 3, kNone}, 0, kTargetX, 0},
        {"byte 4 walks mid", {.held = kRight | kLeft, .byte4 = 1}, {1, 4, 2, kNone}, 0, kTargetX, 0},
        {"a direction suppresses touch",
         {.held = kUp, .touch = kT5, .probe = 2, .pendingMotion = 17},
         {1, 3, 4, kNone},
         0,
         kTargetX,
         0},
        {"no touch control", {.touch = kT5, .probe = 2, .above1 = 0}, {1, 3, kNone, kNone}, 0, kTargetX, 0},
        {"tap on an actor to talk to", {.touch = kT5, .probe = 3}, {1, 9, kNone, kNone}, 0, kP2X},
        {"tap on a seen actor", {.touch = kT5, .probe = 1, .hit = 1}, {2, 11, kNone, kNone}, 0, kP2X},
        {"tap on an unseen actor walks there",
         {.touch = kT5, .probe = 0, .hit = 0},
         {1, 3, kNone, kNone},
         17,
         kP2X,
         1},
        {"tap on nothing", {.touch = kT5 | kT0}, {1, 3, kNone, kNone}, 17, kP2X, 1},
        {"press on self opens the menu", {.touch = kT4, .probe = 2}, {6, 18, kNone, kNone}, 0, kP2X},
        {"press on a blocker", {.touch = kT10, .probe = 3}, {1, 9, kNone, kNone}, 0, kP2X},
        {"press on a seen actor", {.touch = kT4, .probe = 0, .hit = 1}, {2, 11, kNone, kNone}, 0, kP2X},
        {"press on nothing", {.touch = kT4}, {1, 3, kNone, kNone}, 15, kP2X, 1},
        {"press on nothing, byte 4", {.touch = kT4, .byte4 = 1}, {1, 4, kNone, kNone}, 16, kP2X, 1},
        {"gesture 9", {.touch = kT9 | kT0, .probe = 1, .hit = 1}, {3, 14, kNone, kNone}, 0, kP0X},
        {"gesture 7 without a probe", {.touch = kT7}, {3, 5, kNone, kNone}, 0, kTargetX},
        {"gesture 6 over nothing", {.touch = kT6 | kT0}, {3, 12, kNone, kNone}, 0, kP0X},
        {"gesture 6, byte 4", {.touch = kT6, .byte4 = 1}, {3, 13, kNone, kNone}, 0, kTargetX},
        {"gesture 6 with key 1", {.held = 2, .touch = kT6}, {3, 14, kNone, kNone}, 0, kTargetX},
        {"gesture 6 over an actor keeps the pad motion",
         {.touch = kT6 | kT0, .probe = 3},
         {3, 3, kNone, kNone},
         0,
         kP0X},
        {"gesture 6 with bit 8 over an actor",
         {.touch = kT6 | kT8 | kT0, .probe = 3},
         {3, 12, kNone, kNone},
         0,
         kP0X},
        {"pending command handed over", {.pendingMotion = 16, .pendingFlag = 1}, {4, 16, kNone, 1}, 16, kPendX, 0},
        {"pending command again, flag spent",
         {.pendingMotion = 16, .pendingFlag = 0},
         {4, 16, kNone, 0},
         16,
         kPendX,
         0},
        {"mode replaces the state", {.state = 1, .mode = 9}, {9, 0, kNone, kNone}, 0, kTargetX},
        {"other states pass through", {.state = 3}, {3, 0, kNone, kNone}, 0, kTargetX},
        {"no touch and nothing pending", {}, {1, 3, kNone, kNone}, 0, kTargetX, kFlagBefore},
        // The lock, state and mode are whole words: a low half of 11, 1 or 0 alone is not that value.
        {"a lock word with an upper half is no lock",
         {.lock = 0x0001000B, .pressed = 0x100},
         {1, 9, kNone, kNone},
         0,
         kTargetX,
         0},
        {"a state of 1 with an upper half passes through",
         {.state = 0x00010001},
         {0x00010001, 0, kNone, kNone},
         0,
         kTargetX},
        {"a mode with no low half replaces the state",
         {.mode = 0x00010000},
         {0x00010000, 0, kNone, kNone},
         0,
         kTargetX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The outputs (the direction a byte), the pending command, and a target or a newly pended point.
        std::vector<ChangedBytes> rows = {At32(kMotion, c.out.motion), At8(kDir, c.out.dir & 0xFF),
                                          At32(kParam, c.out.param), At32(kBlock + kCbPendingMotion, c.pendingMotion),
                                          At32(kBlock + kCbPendingFlag, c.flag)};
        const u32 targetY = c.targetX == kP2X ? kP2Y : c.targetX == kP0X ? kP0Y : kPendY;
        if (c.targetX != kTargetX)
            rows = rows + std::vector<ChangedBytes>{At32(kTarget, c.targetX), At32(kTarget + 4, targetY)};
        if (c.flag == 1)
            rows =
                rows + std::vector<ChangedBytes>{At32(kBlock + kCbPendingX, kP2X), At32(kBlock + kCbPendingY, kP2Y)};
        Output out = Poll(c.in, &rows);
        // Mode 1 polls as state 1 does, and every answer of the state hands back its whole word; its low half is
        // the held state's, which only a halfword read would take for it.
        if (c.in.state == 1 && c.in.mode == 0 && c.in.lock == 0) {
            constexpr u32 kState = 0x00020005;
            Input in = c.in;
            in.state = kState;
            in.mode = 1;
            const Output again = Poll(in, &rows);
            EXPECT_EQ(again.code, out.code == 1 ? kState : out.code) << c.what << ", mode 1";
            EXPECT_EQ(std::vector<u32>({again.motion, again.dir, again.param}),
                      std::vector<u32>({out.motion, out.dir, out.param}))
                << c.what << ", mode 1";
            EXPECT_EQ(std::vector<u32>({Peek32(kBlock + kCbState), Peek32(kBlock + kCbMode)}),
                      std::vector<u32>({kState, 1}))
                << c.what << ", mode 1";
            out = Poll(c.in, &rows);
        }
        // The callees with arguments, from the steps of the normal input: the masks of channel 0 into the
        // poll's frame, the pad given the whole held mask, the snapshot and the probe's hit byte and point there.
        {
            const Input& in = c.in;
            const u32 e = in.lock == 11 ? 0 : in.state == 5 ? 5 : in.mode ? in.mode : in.state;
            const bool inputs = e == 1 && in.slot0 != 0;
            const bool proceeds = inputs && in.taskStart != 0 && in.taskPoll == 0 && !(in.pressed & 0x400);
            const bool touched = proceeds && !(in.held & 0xF0) && !(in.pressed & 0x101) && in.above1 != 0;
            const bool probed = touched && (in.touch & (kT4 | kT10 | kT5 | kT0));
            const auto held = CallsTo(InputGetHeld_routine.address);
            const u32 frame = held.empty() ? 0 : held[0].sp;
            ExpectCallsTo(InputGetHeld_routine, std::vector<ArgList>(inputs, {0, frame + 0x00}));
            ExpectCallsTo(MaskRecordStep_routine, std::vector<ArgList>(inputs, {0, frame + 0x04}));
            ExpectCallsTo(PadDirection8_routine, std::vector<ArgList>(proceeds, {in.held | kOtherKeys}));
            ExpectCallsTo(TouchSnapshotGet_routine, std::vector<ArgList>(touched, {frame + 0x14}));
            ExpectCallsTo(EntityKind1ProbeArea_routine, std::vector<ArgList>(probed, {frame + 0x08, frame + 0x0C}));
            // The control, task start and task poll queries take nothing.
            ExpectCallsTo(EntityKind1Slot0ControlIs1_routine, std::vector<ArgList>(e == 1 ? 1 : 0, ArgList{}));
            ExpectCallsTo(TaskObjStartByKind_routine, std::vector<ArgList>(inputs ? 1 : 0, ArgList{}));
            ExpectCallsTo(TaskObjPoll_routine, std::vector<ArgList>(inputs && in.taskStart != 0 ? 1 : 0, ArgList{}));
        }
        EXPECT_EQ(out.code, c.out.code) << c.what;
        EXPECT_EQ(out.motion, c.out.motion) << c.what;
        EXPECT_EQ(out.dir, c.out.dir) << c.what;
        EXPECT_EQ(out.param, c.out.param) << c.what;
        EXPECT_EQ(Peek32(kBlock + kCbPendingMotion), c.pendingMotion) << c.what;
        EXPECT_EQ(Peek32(kTarget), c.targetX) << c.what;
        if (c.targetX != kTargetX) {
            EXPECT_EQ(Peek32(kTarget + 4), targetY) << c.what;
        }
        if (c.pendingMotion != 0 && c.in.pendingMotion == 0) {
            EXPECT_EQ(Peek32(kBlock + kCbPendingX), kP2X) << c.what;
            EXPECT_EQ(Peek32(kBlock + kCbPendingY), kP2Y) << c.what;
            EXPECT_EQ(Peek32(kBlock + kCbPendingFlag), 1u) << c.what;
        }
    }
}

TEST_F(PlayerControlTest, PollStatesAroundTheNormalInput) {
    // Held: the block is reset and stays held.
    Poll({.state = 5, .mode = 0, .pendingMotion = 15, .pendingFlag = 1});
    EXPECT_EQ(Peek32(kBlock + kCbState), 5u);
    EXPECT_EQ(Peek32(kBlock + kCbKey1), kNone);
    EXPECT_EQ(Peek32(kBlock + kCbPendingMotion), 0u);

    // Key 1 held: word +8 becomes 0, else -1.
    Poll({.held = 2});
    EXPECT_EQ(Peek32(kBlock + kCbKey1), 0u);
    Poll({.held = 0});
    EXPECT_EQ(Peek32(kBlock + kCbKey1), kNone);

    // Resume: state 1, outputs untouched.
    Output out = Poll({.state = 7});
    EXPECT_EQ(out.code, 1u);
    EXPECT_EQ(out.motion, kMotionBefore);
    EXPECT_EQ(out.dir, kDirBefore);
    EXPECT_EQ(Peek32(kBlock + kCbState), 1u);
    EXPECT_EQ(Peek32(kBlock + kCbKey1), kNone);

    // Mode 7 resumes too, over any state word; the mode stays.
    out = Poll({.state = 0x12340003, .mode = 7});
    EXPECT_EQ(out.code, 1u);
    EXPECT_EQ(std::vector<u32>({Peek32(kBlock + kCbState), Peek32(kBlock + kCbMode), Peek32(kBlock + kCbKey1),
                                Peek32(kBlock + kCbSpare)}),
              std::vector<u32>({1, 7, kNone, 0}));
    // Held with a mode: the reset clears the whole mode word, and the state answers.
    out = Poll({.state = 5, .mode = 0x00050003});
    EXPECT_EQ(out.code, 5u);
    EXPECT_EQ(std::vector<u32>({Peek32(kBlock + kCbState), Peek32(kBlock + kCbMode), Peek32(kBlock + kCbSpare)}),
              std::vector<u32>({5, 0, 0}));

    // Waiting for the task's result, as state 6 and as mode 6 over another state word.
    struct Case {
        u32 result, code, motion, posts, wakes;
    } cases[] = {{0, 6, 0, 0, 0}, {6, 1, 1, 1, 0}, {3, 6, 0, 0, 1}, {0x00010006, 6, 0, 0, 1}}; // a whole code word
    for (const Case& c : cases)
        for (const Input& in : {Input{.state = 6}, Input{.state = 0x00070001, .mode = 6}}) {
            SCOPED_TRACE(testing::Message() << std::hex << "result " << c.result << ", mode " << in.mode);
            Ov11Double(SceneExitCodeGet_routine.address, [c](u32* r) {
                fen::St32(r[0], c.result);
                r[0] = c.result != 0;
            });
            Fake(HalfGet2Copy_routine.address, [](u32* r) { fen::St16(r[0], 0xFE73); });
            Ov11Double(ScriptHostPostScript_routine.address);
            Ov11Double(ScriptSignalSlotSet_routine.address);
            const std::vector<ChangedBytes> rows = {At32(kMotion, c.motion), At8(kDir, 0xFF), At32(kParam, kNone)};
            out = Poll(in, &rows);
            EXPECT_EQ(out.code, c.code);
            EXPECT_EQ(out.motion, c.motion);
            EXPECT_EQ(out.dir, kNone);
            // A result restarts the block (twice over): state 1, key word -1, spare 0, the mode kept; none leaves
            // the block as it was.
            EXPECT_EQ(std::vector<u32>({Peek32(kBlock + kCbState), Peek32(kBlock + kCbMode), Peek32(kBlock + kCbKey1),
                                        Peek32(kBlock + kCbSpare)}),
                      c.result ? std::vector<u32>({1, in.mode, kNone, 0})
                               : std::vector<u32>({in.state, in.mode, 0x77000077, 0x5E00005E}));
            // The code word lies at the poll's own frame (the stack the callee is entered with); the copied half
            // is the script id, signed; (script id, keep flag); (slot).
            const auto polls = CallsTo(SceneExitCodeGet_routine.address);
            ASSERT_EQ(polls.size(), 1u);
            const u32 code = polls[0].sp;
            std::vector<CallRow> calls = {{SceneExitCodeGet_routine.address, {code}}};
            if (c.result) calls.push_back({InputResetAll_routine.address, {}});
            if (c.posts) {
                calls.push_back({HalfGet2Copy_routine.address, {code}});
                calls.push_back({ScriptHostPostScript_routine.address, {0xFFFFFE73, 0}});
            }
            if (c.wakes) calls.push_back({ScriptSignalSlotSet_routine.address, {2}});
            ExpectCallList(calls);
        }
}

TEST_F(PlayerControlTest, PadDirections) {
    // Every combination of the four direction keys against the precedence:
    // up beats down, right beats left.
    for (u32 keys = 0; keys < 16; keys++) {
        const u32 mask = keys << 4 | 0x30F; // other keys do not matter
        const bool up = keys & 4, down = keys & 8, right = keys & 1, left = keys & 2;
        const int dy = up ? -1 : down ? 1 : 0, dx = right ? 1 : left ? -1 : 0;
        static const int kDirs[3][3] = {{5, 4, 3}, {6, -1, 2}, {7, 0, 1}}; // [dy + 1][dx + 1]
        EXPECT_EQ(static_cast<s32>(CallChanging(PadDirection8_routine, {mask}, {})), kDirs[dy + 1][dx + 1]) << keys;
    }
}

TEST_F(PlayerControlTest, ModesLockAndQuery) {
    // The words a reset or a mode change clears hold upper halves, so only a whole-word store clears them.
    constexpr u32 kKey = 0x66000077, kSpare = 0x88008800, kPend = 0x5D00000F, kFlag = 0x5C000001;
    const auto block = [&](u32 state, u32 mode) {
        Plant32(kBlock + kCbState, state);
        Plant32(kBlock + kCbMode, mode);
        Plant32(kBlock + kCbKey1, kKey);
        Plant32(kBlock + kCbSpare, kSpare);
        Plant32(kBlock + kCbPendingMotion, kPend);
        Plant32(kBlock + kCbPendingX, 0x55000055);
        Plant32(kBlock + kCbPendingFlag, kFlag);
    };
    struct Case {
        u32 mode, setTo;
        u32 state, newMode, key1, pending, resets;
    } cases[] = {
        {0, 10, 0x33000001, 0, kKey, kPend, 0},
        {0, 11, 0x33000001, 0, kKey, kPend, 0},
        {3, 6, 6, 0, kNone, 0, 0},
        {3, 3, 0x33000001, 3, kKey, kPend, 0},
        {3, 4, 0x33000001, 4, kNone, kPend, 1},
        {3, 0, 0x33000001, 0, kNone, kPend, 1},
        // The mode word is whole: one with no low half is not mode 0, one with an upper half is not mode 3.
        {0x00030000, 0, 0x33000001, 0, kNone, kPend, 1},
        {0x00050003, 3, 0x33000001, 3, kNone, kPend, 1},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        SCOPED_TRACE(testing::Message() << std::hex << c.mode << " to " << c.setTo);
        block(0x33000001, c.mode);
        MemoryWatch diff = WatchMemory();
        Call(ControlBlockSetMode_routine, {kBlock, c.setTo});
        // The pending target is never cleared.
        // Mode 6 resets the block first: its pending flag too.
        diff.ExpectChanges({At32(kBlock + kCbState, c.state), At32(kBlock + kCbMode, c.newMode),
                            At32(kBlock + kCbKey1, c.key1), At32(kBlock + kCbSpare, c.key1 == kKey ? kSpare : 0u),
                            At32(kBlock + kCbPendingMotion, c.pending),
                            At32(kBlock + kCbPendingFlag, c.setTo == 6 ? 0u : kFlag)});
        ExpectWords(diff);
        ExpectCallList(std::vector<CallRow>(c.resets, {InputResetAll_routine.address, {}}));
    }

    // The lock: 11 locks, 10 unlocks only a lock, others change nothing.
    struct LockCase {
        u32 before, value, after;
    } locks[] = {{0, 11, 11},         {11, 10, 0}, {5, 10, 5}, {11, 12, 11}, {0, 6, 0}, {0x8000000B, 10, 0x8000000B},
                 {0x12340000, 11, 11}};
    for (const LockCase& c : locks) {
        Plant32(kLock, c.before);
        MemoryWatch diff = WatchMemory();
        Call(ControlLockSet_routine, {c.value});
        diff.ExpectChanges({At32(kLock, c.after)});
        ExpectWords(diff);
    }

    // The query.
    struct QueryCase {
        u32 lock, host, state, mode, result;
    } queries[] = {{11, 0, 1, 0, 11},
                   {0, 1, 1, 0, 11},
                   {0, 0, 7, 0, 7},
                   {0, 0, 7, 3, 3},
                   {10, 0, 0x80000007, 0, 0x80000007},
                   {0x0001000B, 0, 7, 0, 7},           // a lock word past a halfword is no lock
                   {0, 0, 7, 0x00030000, 0x00030000}}; // a mode word is whole: one with no low half is still a mode
    // The real host check behind it: a pending request makes the host busy.
    constexpr u32 kHostPtr = 0x02110100, kHost = 0x02110200;
    Plant32(0x022F75EC, kHostPtr);
    Plant32(kHostPtr, kHost);
    Fill(kHost, kHostSize, 0);
    for (const QueryCase& c : queries) {
        Plant32(kLock, c.lock);
        Plant32(kHost + kHostPending + kReqKind, c.host);
        block(c.state, c.mode);
        EXPECT_EQ(CallChanging(ControlBlockQuery_routine, {kBlock}, {}), c.result);
    }

    block(1, 0);
    MemoryWatch diff = WatchMemory();
    Call(ControlBlockClearPending_routine, {kBlock});
    diff.ExpectChanges({At32(kBlock + kCbPendingMotion, 0), At32(kBlock + kCbPendingFlag, 0)});
    ExpectWords(diff);
}

} // namespace
} // namespace control_test
