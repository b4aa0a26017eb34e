// Scenarios of the leader's command loop on the leader fixture, the pad and
// the touch flags scripted frame by frame: the skip check, a menu from page
// 0, a D-pad step and run, a rest with A and B; touch targets, turn-in-place
// with the automatic facing, swaps of places, the linked entries and the
// hand-over after a decision or a menu.
//
// The mode's own routines run for real where the fixture can hold their
// state: the frame waits (whose co-task yield is the frame boundary that
// applies the script), the view focus, the turn's status check with its
// naming and messages, the leader-state check, the touch latch, points and
// reset, the touch target and step direction, the cell and front checks, the
// step and tile-entry tests over the tiles' exits and terrain, the status,
// leader and condition tests, the foe and movement tests, the action
// records, the animations, the direction markers, the hold counters, the
// global bytes, the packed number, the message log, the id-table sound (its
// request routine recorded), the tile's kind-1 occupant, the effect-target
// test, the overview switch and grid draw flags and the game records' mark
// clear. Doubled: the message box, the talk and the facing input (message
// boxes and the caption window, whose print, wait and window are not
// translated), the highlight layer's clear (the view's map layers are not
// planted here), the menu, and the routines that are not translated, each
// as its contract gives it.
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "game/main/state/layout.h"
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/creature_names.h"
#include "game/overlays/ov29/tests/leader_command_fixture.h"
#include "game/overlays/ov29/tests/log_services.h"
#include "game/tests/fixture/running_thread.h"
#include "game/overlays/ov29/tests/step_services.h"

namespace command_loop_test {
namespace {
using namespace leader_command_fixture;

constexpr u32 kWaits = ModeWaitFrames_routine.address, kWait = ModeWaitFrame_routine.address,
              kMenu = GridMenuDriver_routine.address, kInteract = EntityStatus104Notice_routine.address,
              kTileEntity = TileKind1Occupant_routine.address, kBox = ShowMessageBoxById_routine.address,
              kTalk = TalkToFrontEntity_routine.address, kWithInst = EntityActionWithInst_routine.address,
              kAnim = SetEntityAnimDirect_routine.address, kMarkers = LeaderDirectionMarkers_routine.address,
              kScreenMode = SetScreenMode_routine.address, kEffectTarget = EffectTargetCheck_routine.address;
constexpr u32 kInput = 0x0224A000, kTouch = 0x0224A010, kPad = 0x0224A020, kSteps = 0x0224A040;
constexpr u32 kThreads = 0x0224A900, kTouchMutex = 0x0224AC00, kGestures = 0x0224AC40;
constexpr u32 kGlobalBytes = 0x0224A100, kFrameFlags = 0x0224A140, kWaitMask = 0x0224A160, kHold = 0x0224A180;
constexpr u32 kTouchState = 0x0224A200, kDirections = 0x0224A300, kSoundIds = 0x0224A400;
constexpr u32 kSoundRequest = 0x0224A800; // behind the id-table veneer's target word
constexpr u32 kStateCell = 0x0224AD00, kGameState = 0x0224AD10, kGameRecs = 0x0224B100;
constexpr u32 kQuestion = 0x300, kRefused = 0x311, kNoEntry = 0x322, kNoEnabled = 0x333;
constexpr u32 kAnimation = 7; // what the animation pick answers
// The leader's tile, off the diagonal so that x read for y shows.
constexpr s32 kLx = 10, kLy = 13;
constexpr u32 kButtonA = 0x1, kButtonB = 0x2, kButtonR = 0x100, kButtonL = 0x200, kButtonX = 0x400, kButtonY = 0x800,
              kRight = 0x10, kLeft = 0x20, kTap = 0x100, kTouchMenuBit = 0x10;

// One frame of input: the pad's held, newly pressed and third words and the
// touch flags, with the touch point A at tile (tx, ty) when tx >= 0.
struct Input {
    u32 held = 0, pressed = 0, touch = 0, third = 0;
    s32 tx = -1, ty = -1;
};

class CommandLoopTest : public LeaderCommandFixture,
                        public ov29conditions::WithConditions<CommandLoopTest>,
                        public fentest::ClibFormat<CommandLoopTest>,
                        public ov29services::MainServices<CommandLoopTest>,
                        public ov29real::WithMessageLog<CommandLoopTest>,
                        public ov29names::WithCreatureNames<CommandLoopTest>,
                        public ov29steps::WithStepTests<CommandLoopTest> {
protected:
    using ov29names::WithCreatureNames<CommandLoopTest>::SlotText,
        ov29names::WithCreatureNames<CommandLoopTest>::UseCreatureNames;
    void SetUp() override {
        LeaderCommandFixture::SetUp();
        PlainScene();
        // No floor arrival, run or diagonal hold carried into the loop.
        SetMs8(kMsFloorFlag005, 0);
        SetMs8(kMsByte78B, 0);
        SetMs8(kMsByte78C, 0);
        UseStepTests();
        UseMessageLog();
        UseCreatureNames();
        UseConditionTest();
        NameActor(0);
        shown = {leader};
        // The view follows the leader already; its floor open and the leader
        // free to leave its tile.
        SetMs32(kMsFollowed, leader);
        Place(leader, kLx, kLy);
        OpenFloor();
        // The turn's status check and its texts.
        for (u32 pool = 0x022FF60C; pool <= 0x022FF628; pool += 4) Plant32(pool, pool & 0xFFFF);
        // The touch reset's lock over one running thread, and the gesture record.
        ov29real::PlantRunningThread(*nds, kThreads);
        ov29real::PlantPrioMutex(*nds, 0x02006B90, kTouchMutex, 32);
        Plant32(0x02006B94, kGestures);
        Fill(kGestures, 16, 0xEE);
        Fill(kInput, 8, 0), Fill(kTouch, 4, 0), Fill(kPad, 8, 0);
        PlantStepTable(kSteps);
        Plant32(0x022F1DE0, kSteps), Plant32(0x022F1DE4, kInput), Plant32(0x022F1DE8, kQuestion);
        Plant32(0x022F1DEC, kTouch), Plant32(0x022F1DF0, kPad), Plant32(0x022F1E00, 1000);
        Plant32(0x022F1DF4, kRefused), Plant32(0x022F1DF8, kNoEntry), Plant32(0x022F1DFC, kNoEnabled);
        Plant32(0x022F2FC0, kInput);
        SetMs32(kMsWord614, ~0u);
        SetMs16(kMsHalf1D8, 0xFFFF), SetMs16(kMsHalf1DA, 0xFFFF);
        OneRoom();
        // The leader's class bytes, which share a word with its action halfword.
        Put8(LeaderData() + kDataStatus, 0x13), Put8(LeaderData() + kDataStatus49, 0x14);
        // The bytes after its facing and its first reference's code.
        Put8(LeaderData() + kDataDirection + 1, 0x6D), Put8(LeaderData() + kDataRef0 + 1, 0x6F);
        // Its id beside its flag halfword, past a byte.
        Put16(LeaderData() + kDataId, 0x0101);
        // The bytes after the status bytes read alone (+0xC4, +0xD0) in every
        // actor's record, and after the mode's display and marker bytes.
        for (u32 slot = 0; slot < 20; slot++)
            Put8(ActorData(slot) + kDataStatusC4 + 1, 0x5C), Put8(ActorData(slot) + kDataCounterD1, 0x5D);
        SetMs8(kMsDisplay1A23F, 0x5E), SetMs8(kMsMarkersShown + 1, 0x5F);
        // The byte before the marker byte, in its halfword: the loop's alone.
        SetMs8(kMsFollowedRangeRule, 0x5B);

        // The step tables of the front checks, the direction table.
        for (u32 pool : {0x022F8828u, 0x022F9050u}) Plant32(pool, kSteps), Plant32(pool + 4, kSteps + 2);
        PlantDirectionTable(kDirections);
        // The global byte record behind the three accessors' words.
        Fill(kGlobalBytes, 16, 0);
        for (u32 pool : {0x0204AF1Cu, 0x0204AF2Cu, 0x0204AF94u}) Plant32(pool, kGlobalBytes);
        // The frame waits take the plain step; its co-task yield is the frame.
        Fill(kFrameFlags, 8, 0), Fill(kWaitMask, 4, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu, 0x022EA3F4u}) Plant32(pool, kFrameFlags);
        Plant32(0x022EA3F0, kWaitMask);
        Ov29Through(kWait, &ModeWaitFrame);
        Ov29Through(kWaits, &ModeWaitFrames);
        Ov29Fake(CoTaskYield_routine.address, [this](u32*) { NextFrame(); });
        // The touch state of the latch and the points; the view far from the leader.
        Fill(kTouchState, 0x30, 0);
        for (u32 pool : {0x022E0C60u, 0x022E0C7Cu, 0x022E0C98u, 0x022E0CB4u}) Plant32(pool, kTouchState);
        Plant32(0x022F40B0, kMsViewX), Plant32(0x022F40B4, kMsViewY);
        SetMs16(kMsViewCentre, 40), SetMs16(kMsViewCentre + 2, 25);
        // The hold counters' value and record; the pad mask's channel.
        Plant32(0x022E0B58, 0x1E), Plant32(0x022E0B5C, kHold), Fill(kHold, 16, 0);
        Plant32(0x020062C0, kHold + 0x40), Fill(kHold + 0x40, 0x40, 0);
        // The id-table sounds: id n is 0x100 + n.
        for (u32 i = 0; i < 16; i++) Put16(kSoundIds + 2 * i, 0x100 + i);
        Plant32(0x02017CE4, kSoundIds), Plant32(0x02017CE8, kSoundRequest);
        Spy(kSoundRequest);

        Ov29Through(CheckLeaderStateChange_routine.address, &CheckLeaderStateChange);
        Ov29Through(kInteract, &EntityStatus104Notice);
        Ov29Through(kTileEntity, &TileKind1Occupant);
        // ShowMessageBoxById (0, K, 1, 0, stack 0) stays a double: the box
        // prints and waits through MessageBoxPrint and MessageBoxWait, which
        // are not translated. It answers the test's choice.
        Ov29Fake(kBox, [this](u32* r) {
            EXPECT_EQ((std::vector<u32>{r[0], r[1], r[2], r[3], fen::StackArg(0)}),
                      (std::vector<u32>{0, kQuestion, 1, 0, 0}));
            return answer;
        });
        // TalkToFrontEntity (leader) stays a double: the talk runs its
        // message boxes (MessageBoxRunForEntity, not translated). It takes
        // its frames: the script moves on.
        Ov29Fake(kTalk, [this](u32* r) {
            EXPECT_EQ(r[0], leader);
            if (talkEnds) SetMs8(kMsTurnsBlocked, 1);
            NextFrame();
        });
        // EntityActionWithInst (leader, entry) stays a double: its facing
        // input opens the caption window (CaptionWindowOpen, not translated)
        // and waits on the pad. It answers whether the input took the action.
        Ov29Fake(kWithInst, [this](u32* r) {
            EXPECT_EQ(r[0], leader);
            return withInst;
        });
        // LeaderMenuRun (start flag, page, tile flag): the menu's action.
        Ov29Fake(kMenu, [this](u32*) {
            Put16(LeaderData() + kDataAction, menuAction);
            if (menuBlocks) SetMs8(kMsTurnsBlocked, 1);
            if (onMenu) onMenu();
        });
        // The facings the leader is turned to, in order.
        Ov29Through(kAnim, &SetEntityAnimDirect);
        Ov29Through(PickEntityAnimation_routine.address, &PickEntityAnimation);
        // EffectTargetCheck (entity, 0): no state makes an effect target, so
        // that the swap goes on.
        UseEffectTargetStates({});
        Ov29Through(kEffectTarget, &EffectTargetCheck, [](u32* r) { EXPECT_EQ(r[1], 0u); });
        // The leader's display point off the screen's top left, both halves
        // negative past a byte, its object not live: the box of the touch
        // tests is (x0, y0, x1, y1) around it, each word sign-extended.
        Put16(leader + 0x48, 0x8123), Put16(leader + 0x4A, 0xFF45);
        Put16(leader + kEntObject, 0);
        Ov29Returns(TouchPointInRect_routine.address, 0);
        // The direction markers are not translated: (leader), no result.
        Ov29Fake(kMarkers, [this](u32* r) { EXPECT_EQ(r[0], leader) << "the markers' leader"; });
        for (u32 a : {kScreenMode, ClearHighlightLayer_routine.address}) Ov29Double(a);
        // The overview switch and the grid draw flags, and the game records'
        // mark clear over the game state's 50 records (none used).
        UseOverviewWithoutGlyphs();
        Plant32(gamestate::kGameStatePool, kStateCell);
        Plant32(kStateCell, kGameState);
        Plant32(kGameState + gamestate::kCurrentArray, kGameRecs);
        Fill(kGameRecs, gamestate::kArrayBytes, 0);
        for (auto [a, fn] : {std::pair{OverviewByte1Clear_routine.address, &OverviewByte1Clear},
                             {GameRecsClearBit2_routine.address, &GameRecsClearBit2},
                             {GridDrawFlagsSet_routine.address, &GridDrawFlagsSet}})
            Ov29Through(a, fn);
    }

    // The frame boundary: the next scripted input, X pressed once the script
    // has run out (the menu ends the loop), a stop for a runaway loop.
    void NextFrame() {
        if (onFrame) onFrame(frame);
        frame++;
        Apply(frame < script.size() ? script[frame] : Input{0, kButtonX});
        if (frame > 100) {
            ADD_FAILURE() << "runaway command loop";
            SetMs8(kMsTurnsBlocked, 1);
            SetMs32(kMsWord614, 0);
        }
    }
    void Apply(const Input& in) {
        Put16(kPad, in.held), Put16(kPad + 2, in.pressed), Put16(kPad + 6, in.third);
        Put16(kTouch, in.touch);
        if (in.tx >= 0) {
            Plant32(kTouchState + 4, static_cast<u32>(in.tx * 24 + 12));
            Plant32(kTouchState + 8, static_cast<u32>(in.ty * 24 + 12));
        }
    }
    // Runs the loop with `inputs`, the first applied before the first pass.
    void Loop(std::vector<Input> inputs = {}) {
        script = std::move(inputs);
        frame = 0;
        Apply(script.empty() ? Input{} : script[0]);
        ForgetCalls();
        Logged();
        // The leader's id, the byte after its facing and the one after the
        // first reference's code (planted apart in the set-up): none is the
        // loop's, so a facing, a code or the flags stored too wide shows.
        const u32 d = LeaderData();
        // Nor is the mode's byte before the marker byte, in its halfword.
        const std::vector<u32> kept = {Peek8(d + kDataDirection + 1), Peek8(d + kDataRef0 + 1), Peek16(d + kDataId),
                                       Ms8(kMsFollowedRangeRule)};
        // A test that watches the run itself keeps the store log.
        std::optional<fentest::MemoryWatch> watch;
        if (nds->openWatches == 0) watch.emplace(*nds);
        Call(ProcessActionLarge_routine, {});
        if (watch) ExpectFrameWidths(*watch);
        EXPECT_EQ((std::vector<u32>{Peek8(d + kDataDirection + 1), Peek8(d + kDataRef0 + 1), Peek16(d + kDataId),
                                    Ms8(kMsFollowedRangeRule)}),
                  kept);
        // Every frame the loop lets go by is a wait with the default tag 15.
        ExpectCallsTo(kWait, std::vector<fentest::ArgList>(CallsTo(kWait).size(), {15}));
        // Every tile notice the loop asks is the leader's, with the notice flag 1.
        ExpectCallsTo(kInteract, std::vector<fentest::ArgList>(CallsTo(kInteract).size(), {leader, 1}));
        // Each menu is set up in screen mode (1, 0), once per menu; every draw-flags set is with 0.
        ExpectCallsTo(kScreenMode, std::vector<fentest::ArgList>(CallsTo(kMenu).size(), {1, 0}));
        ExpectCallsTo(GridDrawFlagsSet_routine.address,
                      std::vector<fentest::ArgList>(CallsTo(GridDrawFlagsSet_routine.address).size(), {0}));
        // Each menu with the arguments its request asks (start flag, page, tile flag).
        ExpectCallsTo(kMenu, std::vector<fentest::ArgList>(CallsTo(kMenu).size(), menuArgs));
        // Every touch box asked is the leader's, each word sign-extended.
        if (!boxAsked.empty())
            ExpectCallsTo(TouchPointInRect_routine.address,
                          std::vector<fentest::ArgList>(CallsTo(TouchPointInRect_routine.address).size(), boxAsked));
    }
    // The loop's frame under its nine saved words, its fields side by side:
    // a flag stored too wide would land on the next one, which the loop sets
    // right after, so only the width shows it. The stacked argument and the
    // flag and pointer words; the pad mask's halfwords (the packing scratch
    // among them), the tile pairs and the target point; the menu request's
    // bytes (the touch boxes are their filler's).
    void ExpectFrameWidths(fentest::MemoryWatch& watch) {
        constexpr u32 kFrame = kStackTop - 9 * 4 - 0xDC;
        const auto widthOf = [](u32 off) -> u32 {
            if (off < 0x90) return 4;
            if (off < 0xB6) return 2;
            return off < 0xBB ? 1 : 0;
        };
        for (const fentest::BusStore& st : watch.StackStores()) {
            if (st.address < kFrame || st.address >= kFrame + 0xDC) continue;
            const u32 width = widthOf(st.address - kFrame);
            if (width != 0) {
                EXPECT_EQ(st.width, width) << "a store at the frame's +0x" << std::hex << st.address - kFrame;
            }
        }
    }
    u32 Front(u32 d) { return Tile(kLx + kDx[d & 7], kLy + kDy[d & 7]); }
    // Every tile empty open floor, the leader free to leave its tile.
    void OpenFloor() {
        Fill(kTiles, kGridColumns * kGridRows * kTileBytes, 0);
        for (s32 y = 0; y < 32; y++)
            for (s32 x = 0; x < 56; x++) Put16(Tile(x, y) + kTrFlags, kTerrainOpen);
        AllExits(Tile(kLx, kLy));
    }
    u32 Action() { return Peek16(LeaderData() + kDataAction); }
    u32 Facing() { return Peek8(LeaderData() + kDataDirection); }
    // The ids the id-table sounds asked for.
    std::vector<u32> Sounds() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kSoundRequest)) out.push_back(c.r0);
        return out;
    }
    // The facings the leader was turned to, each in the animation its
    // statuses ask for; the last one stands as its facing request.
    std::vector<u32> Facings() {
        std::vector<u32> out;
        for (const auto& c : CallsTo(kAnim)) {
            EXPECT_EQ(c.r0, leader);
            EXPECT_EQ(c.r1, kAnimation);
            out.push_back(c.r2);
        }
        if (!out.empty()) {
            EXPECT_EQ(Peek8(leader + kEntFacingRequest), out.back());
        }
        // Each animation picked for the leader itself.
        std::vector<u32> picked;
        for (const auto& c : CallsTo(PickEntityAnimation_routine.address)) picked.push_back(c.r0);
        EXPECT_EQ(picked, std::vector<u32>(out.size(), leader));
        return out;
    }
    // The text ids logged about the leader since the last call.
    std::vector<u32> Logged() {
        std::vector<u32> out;
        Put16(kLogSecond + kSsWrite, 0), Put16(kLogSecond + kSsRead, 0);
        for (const auto& l : TakeLogged()) {
            EXPECT_EQ(l.key, leader);
            EXPECT_EQ(l.text.rfind('T', 0), 0u) << l.text;
            out.push_back(static_cast<u32>(std::stoul(l.text.substr(1))));
        }
        return out;
    }
    // A full actor of the second list on (x, y), in the tile's occupant word.
    u32 Neighbour(u32 slot, s32 x, s32 y) {
        const u32 e = PutActor(slot);
        Occupy(e, x, y);
        return e;
    }
    u32 DataOf(u32 entity) { return Peek32(entity + kEntData); }

    u32 frame = 0, answer = 1, withInst = 1;
    u32 menuAction = 0, menuBlocks = 1, talkEnds = 0;
    // The menu's arguments every menu of a run is asked with: X's (1, 0, 0) unless a row says.
    fentest::ArgList menuArgs = {1, 0, 0};
    fentest::ArgList boxAsked = {0xFFFF8117, 0xFFFFFF39, 0xFFFF812F, 0xFFFFFF51};
    std::vector<Input> script;
    std::function<void(u32)> onFrame;
    std::function<void()> onMenu;
};

TEST_F(CommandLoopTest, FullTeamControlRunsTheGamesOwnCode) {
    FEN_REQUIRE_INTERPRETER();
    for (const fen::Routine* routine : {&ProcessActionLarge_routine}) {
        EXPECT_EQ(RunAsOwnCode(kTeamControl, routine->address, [&] { return Call(*routine, {}).r0; }), kOwnCodeResult)
            << routine->address;
    }
}

TEST_F(CommandLoopTest, StatusesSettleTheTurnWithTheirMessage) {
    // The leader's statuses settle its turn before any input: the leader
    // named, its action record back to kind 1, the message (if any) and 60
    // frames of waiting.
    struct Case {
        u32 field, value;
        std::vector<u32> logged;
    };
    // clang-format off
    const Case cases[] = {
        {kDataStatusBD, 1, {0xF60C}}, {kDataStatusBD, 3, {0xF60C}}, {kDataStatusBD, 5, {0xF60C}},
        {kDataStatusC4, 1, {0xF610}}, {kDataStatusC4, 3, {0xF614}}, {kDataStatusC4, 4, {0xF618}},
        {kDataStatusC4, 6, {}},
        {kDataStatusD0, 3, {0xF61C}}, {kDataStatusD0, 7, {0xF620}},
        {kDataStatusD2, 1, {0xF624}},
    };
    // clang-format on
    for (const Case& c : cases) {
        for (u32 f : {kDataStatusBD, kDataStatusC4, kDataStatusD0, kDataStatusD2}) Put8(LeaderData() + f, 0);
        Put8(LeaderData() + c.field, c.value);
        Put16(LeaderData() + kDataAction, 9);
        Plant32(kLogSecond + kSsParams + 0x38, 0);
        Loop();
        SCOPED_TRACE(testing::Message() << c.field << " " << c.value);
        ExpectCallsTo(kWaits, {{60, 16}});
        EXPECT_EQ(frame, 60u);
        EXPECT_EQ(Action(), 1u);
        EXPECT_EQ(Logged(), c.logged) << c.field << " " << c.value;
        EXPECT_EQ(SlotText(kLogSecond, 0), "M0") << "the leader named into slot 0";
        EXPECT_TRUE(CallsTo(kMenu).empty());
    }
    // Status +0xD0 2 alone does not settle it.
    for (u32 f : {kDataStatusBD, kDataStatusC4, kDataStatusD0, kDataStatusD2}) Put8(LeaderData() + f, 0);
    Put8(LeaderData() + kDataStatusD0, 2);
    Loop();
    EXPECT_TRUE(CallsTo(kWaits).empty());
    EXPECT_EQ(CallsTo(kMenu).size(), 1u) << "the script's X";
}

TEST_F(CommandLoopTest, MenuFromPageZero) {
    SetMs32(kMsWord614, 0);
    Loop();
    const auto menu = CallsTo(kMenu);
    ASSERT_EQ(menu.size(), 1u);
    EXPECT_EQ((std::vector<u32>{menu[0].r0, menu[0].r1, menu[0].r2}), (std::vector<u32>{1, 0, 0}));
    EXPECT_EQ(frame, 1u) << "one frame before the menu; the blocked turns end the loop after it";
    EXPECT_EQ(Sounds(), std::vector<u32>{0x104});
    ASSERT_EQ(CallsTo(kScreenMode).size(), 1u);
    EXPECT_EQ(CallsTo(kScreenMode)[0].r0, 1u);
    EXPECT_EQ(CallsTo(kScreenMode)[0].r1, 0u);
    EXPECT_EQ(Peek16(kHold + 10), 0x1Eu) << "the hold counters are set again after the menu";
}

TEST_F(CommandLoopTest, DpadStepAndRun) {
    // Nothing held for a frame, then Right: a single step right.
    Put8(LeaderData() + kDataRef0 + 1, 0x5A); // the reference's next byte, not the step's
    // The second target pair from an earlier turn, each half of it set.
    SetMs16(kMsHalf1DC, 0x1234), SetMs16(kMsHalf1DE, 0x5678);
    Ov29Through(TurnNonLeadersTowardFrontTile_routine.address, &TurnNonLeadersTowardFrontTile);
    Loop({{}, {kRight, kRight}});
    EXPECT_EQ((std::vector<u32>{Ms16(kMsHalf1DC), Ms16(kMsHalf1DE)}), (std::vector<u32>{0xFFFF, 0xFFFF}))
        << "the second target pair set to none";
    ExpectCallsTo(TurnNonLeadersTowardFrontTile_routine, {}); // two passes: the start countdown still runs
    EXPECT_EQ(Action(), 2u);
    EXPECT_EQ(Facing(), 2u);
    EXPECT_EQ(Peek8(LeaderData() + kDataRef0), 1u) << "one step";
    EXPECT_EQ(Peek8(LeaderData() + kDataRef0 + 1), 0x5Au) << "a byte stored";
    EXPECT_EQ(Ms8(kMsByte78B), 0u);
    EXPECT_EQ(Facings(), std::vector<u32>{2}) << "turned from facing down";
    // With B held and a packed number: a run.
    // Three passes end the start countdown: the others turn toward the front tile once.
    Loop({{}, {}, {}, {kRight, kRight}});
    EXPECT_EQ(Action(), 2u);
    ExpectCallsTo(TurnNonLeadersTowardFrontTile_routine, {{0}});
    Put16(LeaderData() + kDataHalf146, 1);
    Put8(LeaderData() + kDataRef0 + 1, 0x5B);
    Loop({{}, {kRight | kButtonB, kRight}});
    EXPECT_EQ(Action(), 2u);
    EXPECT_EQ(Peek8(LeaderData() + kDataRef0), 0u);
    EXPECT_EQ(Peek8(LeaderData() + kDataRef0 + 1), 0x5Bu);
    EXPECT_EQ(Ms8(kMsByte78B), 1u);

    // The run goes on: the next pass hands over a step at once, without a
    // frame or a menu; stopped, the loop ends the run and asks the player.
    constexpr u32 kRunCheck = RunContinueCheck_routine.address;
    for (u32 goesOn : {1u, 0u}) {
        SetMs8(kMsByte78B, 1), SetMs8(kMsByte78C, 0);
        // The action and step count under the hand-over's stores hold values
        // of their own when the check answers.
        Ov29Fake(kRunCheck, [this, goesOn](u32*) {
            Put16(LeaderData() + kDataAction, 0x1234);
            Put8(LeaderData() + kDataRef0, 5);
            return goesOn;
        });
        Loop();
        EXPECT_EQ(CallsTo(kRunCheck).size(), 1u) << goesOn;
        if (goesOn) {
            EXPECT_EQ(Action(), 2u);
            EXPECT_EQ(Peek8(LeaderData() + kDataRef0), 0u) << "running";
            EXPECT_EQ(Ms8(kMsByte78B), 1u);
            EXPECT_TRUE(CallsTo(kMenu).empty());
            EXPECT_EQ(frame, 0u);
        } else {
            EXPECT_EQ(Ms8(kMsByte78B), 0u) << "the run ended";
            EXPECT_EQ(CallsTo(kMenu).size(), 1u) << "then the script's X";
        }
    }
}

// With the D-pad turn option (global byte 7) a held direction toward an
// entity turns the leader to it and acts on the front (the tile action 50);
// in diagonal mode (R held a frame before) only the diagonals do.
TEST_F(CommandLoopTest, DpadTurnOptionActsOnTheEntityInFront) {
    constexpr u32 kDown = 0x80, kUp = 0x40;
    Put8(kGlobalBytes + 7, 1);
    struct Case {
        const char* what;
        s32 foeX, foeY;
        std::vector<Input> script;
        u32 action, facing;
    };
    const Case cases[] = {
        {"right", kLx + 1, kLy, {{kRight, kRight}}, 50, 2},
        {"diagonal mode, right", kLx + 1, kLy, {{kButtonR}, {kButtonR | kRight, kRight}}, 0, 0},
        {"diagonal mode, down-right",
         kLx + 1,
         kLy + 1,
         {{kButtonR}, {kButtonR | kRight | kDown, kRight | kDown}},
         50,
         1},
        {"up", kLx, kLy - 1, {{kUp, kUp}}, 50, 4},
        {"left", kLx - 1, kLy, {{kLeft, kLeft}}, 50, 6},
        {"diagonal mode, up-right", kLx + 1, kLy - 1, {{kButtonR}, {kButtonR | kRight | kUp, kRight | kUp}}, 50, 3},
        {"diagonal mode, up-left", kLx - 1, kLy - 1, {{kButtonR}, {kButtonR | kLeft | kUp, kLeft | kUp}}, 50, 5},
        {"diagonal mode, down-left",
         kLx - 1,
         kLy + 1,
         {{kButtonR}, {kButtonR | kLeft | kDown, kLeft | kDown}},
         50,
         7},
        // Nobody in front: the turn is taken back, and the plain step follows.
        {"right, nobody there", kLx + 3, kLy, {{kRight, kRight}}, 2, 2},
    };
    for (const Case& c : cases) {
        SetMs8(kMsTurnsBlocked, 0);
        Occupy(leader, kLx, kLy);
        Face(LeaderData(), 0);
        const u32 foe = Neighbour(5, c.foeX, c.foeY);
        // A frame count past a byte, and the bytes after it its own: R
        // entering diagonal mode clears the count's halfword alone.
        Put16(kInput + 4, 0x12FF), Put8(kInput + 6, 0x6A), Put8(kInput + 7, 0x6B);
        Loop(c.script);
        EXPECT_EQ(Action(), c.action) << c.what;
        // R's first frame starts the count at 0; it then counts the frames
        // after it (one more where no action ends the loop). Without R it
        // only runs on, one frame, carried into its high byte.
        const u32 counted = c.script.size() == 1 ? 0x1300 : c.action == 0 ? 2 : 1;
        EXPECT_EQ(Bytes(kInput + 4, 4),
                  (std::vector<u8>{static_cast<u8>(counted), static_cast<u8>(counted >> 8), 0x6A, 0x6B}))
            << c.what;
        EXPECT_EQ(Facing(), c.facing) << c.what;
        // The turn option turns by the record alone; only the plain step's turn is animated.
        EXPECT_EQ(Facings(), c.action == 2 ? std::vector<u32>{2} : std::vector<u32>{}) << c.what;
        if (c.action == 50) {
            // Action 50 is not quiet: one more wait with the default tag
            // closes the loop, on the script's last frame.
            EXPECT_EQ(frame, c.script.size()) << c.what;
            const auto waits = CallsTo(kWait);
            ASSERT_FALSE(waits.empty()) << c.what;
            EXPECT_EQ(waits.back().r0, 15u) << c.what;
        }
        Plant32(Tile(c.foeX, c.foeY) + kTrOccupant, 0), Free(foe);
    }

    // With B held the turn toward a foe the front action check does not take
    // still acts on it (tile action 50), and that turn keeps B from asking for
    // a rest though the packed number would allow one; the run-ended flag is cleared.
    SetMs8(kMsTurnsBlocked, 0), SetMs8(kMsByte78C, 1);
    Occupy(leader, kLx, kLy);
    Face(LeaderData(), 0);
    Put16(LeaderData() + kDataHalf146, 1);
    const u32 foe = Neighbour(5, kLx + 1, kLy);
    Loop({{kRight | kButtonB, kRight}});
    EXPECT_EQ(Action(), 50u);
    EXPECT_EQ(Facing(), 2u);
    EXPECT_EQ(Ms8(kMsByte78C), 0u);
    EXPECT_EQ(Ms8(kMsTurnUsed), 0u) << "no rest";
    Plant32(Tile(kLx + 1, kLy) + kTrOccupant, 0), Free(foe);
}

// A talk taken with the turn option is not asked again while the pad stays
// held; a pass without the pad lets the next hold ask it again.
TEST_F(CommandLoopTest, TheTurnOptionAsksAgainOnlyAfterAPassWithoutIt) {
    Put8(kGlobalBytes + 7, 1);
    SetMs8(kMsTurnsBlocked, 0);
    Occupy(leader, kLx, kLy);
    Face(LeaderData(), 0);
    const u32 other = Neighbour(5, kLx + 1, kLy);
    Put8(DataOf(other) + kDataKeep, 1);
    std::vector<u32> talkFrames;
    onFrame = [&](u32 f) {
        if (CallsTo(kTalk).size() > talkFrames.size()) talkFrames.push_back(f);
    };
    Loop({{kRight, kRight}, {}, {kRight, kRight}});
    onFrame = {};
    EXPECT_EQ(talkFrames, (std::vector<u32>{0, 2}));
    EXPECT_EQ(CallsTo(kTalk).size(), 2u);
}

// A drag (touch bit 5) toward a tile near the leader turns it that way and
// requests a run, also toward direction 0 (down).
TEST_F(CommandLoopTest, ADragRunsTowardItsTile) {
    struct Case {
        s32 x, y;
        u32 facing, touch;
    };
    // The drag alone, and with the menu touch (bit 4) whose point A is the
    // leader's own tile: only both drag points on the leader stop the run.
    for (const Case& c : {Case{kLx, kLy + 2, 0, 0x20}, Case{kLx + 2, kLy, 2, 0x20}, Case{kLx, kLy + 2, 0, 0x30}}) {
        SetMs8(kMsTurnsBlocked, 0), SetMs8(kMsByte78B, 0);
        Occupy(leader, kLx, kLy);
        Face(LeaderData(), 4);
        Put16(LeaderData() + kDataHalf146, 1);                      // a packed number to run on
        Plant32(kTouchState + 20, static_cast<u32>(c.x * 24 + 12)); // touch point C
        Plant32(kTouchState + 24, static_cast<u32>(c.y * 24 + 12));
        Loop({{0, 0, c.touch, 0, kLx, kLy}});
        EXPECT_EQ(Action(), 2u) << c.facing;
        EXPECT_EQ(Facing(), c.facing);
        EXPECT_EQ(Ms8(kMsByte78B), 1u) << c.facing << ": a run";
        EXPECT_TRUE(Facings().empty()) << c.facing << ": the drag turns the record, not the animation";
    }
}

TEST_F(CommandLoopTest, AHeldWalkTargetLeadsTheNextStep) {
    struct Case {
        u32 x, y; // the held target's halfwords; a negative column is none
        u32 action, facing;
    };
    // 0xFF0C is no target, though its low byte is the column two to the
    // right. The leader's own tile names no direction (the script's X ends
    // in the menu); its column alone does.
    for (const Case& c :
         {Case{kLx + 2, kLy, 2, 2}, Case{0xFF0C, kLy, 0, 4}, Case{kLx, kLy, 0, 4}, Case{kLx, kLy + 2, 2, 0}}) {
        SetMs8(kMsTurnsBlocked, 0);
        OpenFloor();
        Occupy(leader, kLx, kLy);
        Face(LeaderData(), 4);
        SetMs16(kMsHalf1D8, c.x), SetMs16(kMsHalf1DA, c.y);
        Loop({{}});
        EXPECT_EQ(Action(), c.action) << c.x << " " << c.y;
        EXPECT_EQ(Facing(), c.facing) << c.x << " " << c.y;
        EXPECT_EQ(CallsTo(kMenu).size(), c.action ? 0u : 1u) << c.x << " " << c.y;
        EXPECT_EQ(Facings(), c.action ? std::vector<u32>{c.facing} : std::vector<u32>{}) << c.x << " " << c.y;
        if (c.x == kLx && c.y == kLy) {
            EXPECT_EQ((std::vector<u32>{Ms16(kMsHalf1D8), Ms16(kMsHalf1DA)}), (std::vector<u32>{0xFFFF, 0xFFFF}))
                << "no direction: the target let go";
        }
    }
}

TEST_F(CommandLoopTest, RestWithAAndB) {
    // The packed number of +0x146 (whole) and +0x148 (thousandths).
    struct Case {
        u32 whole, thousandths, action;
    };
    // Held alone, or with A newly pressed (an action toward the front asked).
    for (u32 pressed : {0u, kButtonA})
        // Halves past a byte whose low bytes are 0: a rest all the same.
        for (const Case& c : {Case{0, 2, 1}, Case{3, 0, 1}, Case{0, 0, 0}, Case{0x100, 0, 1}, Case{0, 0x200, 1}}) {
            SetMs8(kMsTurnUsed, 0), SetMs8(kMsTurnsBlocked, 0);
            Put16(LeaderData() + kDataHalf146, c.whole), Put16(LeaderData() + kDataHalf148, c.thousandths);
            Loop({{kButtonA | kButtonB, pressed}});
            EXPECT_EQ(Action(), c.action) << c.whole << "." << c.thousandths << " pressed " << pressed;
            EXPECT_EQ(Ms8(kMsTurnUsed), c.action);
            EXPECT_EQ(CallsTo(kMenu).size(), c.action ? 0u : 1u) << "no rest: the script's X ends in the menu";
        }
    // The same rest from a touch with bits 7 and 12 whose points A and C
    // both lie on the leader's tile.
    struct Touch {
        u32 touch;
        s32 cx;
        u32 action;
    };
    Put16(LeaderData() + kDataHalf146, 3), Put16(LeaderData() + kDataHalf148, 0);
    for (const Touch& t :
         {Touch{0x1080, kLx, 1}, Touch{0x1080, kLx + 1, 0}, Touch{0x0080, kLx, 0}, Touch{0x1000, kLx, 0}}) {
        SetMs8(kMsTurnUsed, 0), SetMs8(kMsTurnsBlocked, 0);
        Occupy(leader, kLx, kLy);
        Plant32(kTouchState + 20, static_cast<u32>(t.cx * 24 + 12));
        Plant32(kTouchState + 24, kLy * 24 + 12);
        Loop({{0, 0, t.touch, 0, kLx, kLy}});
        EXPECT_EQ(Action(), t.action) << std::hex << t.touch << " " << t.cx;
        EXPECT_EQ(Ms8(kMsTurnUsed), t.action);
    }
}

// L held with B newly pressed plays the menu sound, waits for a request that
// keeps the grid and restores the screen, and sets the hold counters again.
TEST_F(CommandLoopTest, LWithBWaitsForARequest) {
    constexpr u32 kRequest = GridRequestWait_routine.address;
    Ov29Double(kRequest, [this](u32*) { Put16(kHold + 10, 0x5C5C); });
    u32 atMenu = 0;
    onMenu = [&] { atMenu = RecompRead16(kHold + 10); };
    Loop({{kButtonL, kButtonB}});
    ExpectCallsTo(kRequest, {{0, 1}});
    EXPECT_EQ(Sounds(), (std::vector<u32>{0x104, 0x104})) << "the menu sound, then the script's X's menu";
    EXPECT_EQ(atMenu, 0x1Eu) << "the hold counters set again after the request";
}

// Select opens the overview (flag 0), unless the generic display is up.
TEST_F(CommandLoopTest, SelectOpensTheOverview) {
    constexpr u32 kOverview = GridOverviewLoop_routine.address;
    Ov29Double(kOverview);
    for (u32 display : {0u, 1u}) {
        SetMs8(kMsDisplay1A23E, display);
        Loop({{0, 0x4}});
        ExpectCallsTo(kOverview, display == 0 ? std::vector<fentest::ArgList>{{0}} : std::vector<fentest::ArgList>{});
    }
}

// The floor's flag +0x005 is taken down as the loop starts and asks the
// leader's +0x104 test with its notice.
TEST_F(CommandLoopTest, TheFloorFlagAsksTheLeadersNotice) {
    SetMs8(kMsFloorFlag005, 1);
    Put8(LeaderData() + kDataByte104, 1), Put8(LeaderData() + kDataByte105, 1);
    Loop();
    EXPECT_EQ(Ms8(kMsFloorFlag005), 0u);
    const auto notices = CallsTo(kInteract);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices[0].r0, leader);
    EXPECT_EQ(notices[0].r1, 1u);
    EXPECT_EQ(CallsTo(kMenu).size(), 1u) << "then the script's X";
}

// The floor's flag with no notice from the leader's tile: the message box
// waited for, the action record cleared, the flags reset and the entity
// screen run for the leader; an action it leaves (one past a byte, its low
// byte 0) ends the loop, none lets it go on to the script's menu.
TEST_F(CommandLoopTest, AFloorArrivalWithoutANoticeRunsTheEntityScreen) {
    constexpr u32 kBoxFree = WaitMessageBoxFree_routine.address, kScreen = Ov31EntityScreenCall_routine.address;
    // WaitMessageBoxFree (frames): its boxes are not planted here. The
    // entity screen (leader, 0) loads overlay 31, not translated.
    Ov29Double(kBoxFree);
    u32 screenAction = 0;
    Ov29Fake(kScreen, [&](u32*) {
        if (screenAction != 0) Put16(LeaderData() + kDataAction, screenAction);
    });
    for (u32 act : {0u, 0x0100u}) {
        SCOPED_TRACE(act);
        screenAction = act;
        SetMs8(kMsTurnsBlocked, 0), SetMs8(kMsFloorFlag005, 1), SetMs8(kMsByte78B, 1);
        Put8(LeaderData() + kDataByte104, 0), Put8(LeaderData() + kDataByte105, 0);
        Put16(LeaderData() + kDataAction, 0x77);
        Loop();
        EXPECT_EQ(Ms8(kMsFloorFlag005), 0u);
        ExpectCallsTo(kInteract, {{leader, 1}});
        ExpectCallsTo(kBoxFree, {{10}});
        ExpectCallsTo(kScreen, {{leader, 0}});
        EXPECT_EQ(Ms8(kMsByte78B), 0u) << "the run flags reset";
        EXPECT_EQ(CallsTo(kMenu).size(), act ? 0u : 1u);
        EXPECT_EQ(Action(), act ? act : 0u);
    }

    // A pending goal event first runs its scene (not translated); a scene
    // that ends the mode ends the loop before the notice, one that does not
    // lets the notice come.
    constexpr u32 kScene = GoalTargetFoundScene_routine.address;
    Ov29Returns(FloorGoalIs3Sub2_routine.address, 1);
    u32 sceneEnds = 0;
    Ov29Fake(kScene, [&](u32*) { SetMs8(kMsTurnsBlocked, sceneEnds); });
    for (u32 ends : {1u, 0u}) {
        SCOPED_TRACE(ends);
        sceneEnds = ends;
        screenAction = 0x0100;
        SetMs8(kMsTurnsBlocked, 0), SetMs8(kMsFloorFlag005, 1);
        Put16(LeaderData() + kDataAction, 0x77);
        Loop();
        ExpectCallsTo(kScene, {{}});
        ExpectCallsTo(kInteract, ends ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{leader, 1}});
        ExpectCallsTo(kScreen, ends ? std::vector<fentest::ArgList>{} : std::vector<fentest::ArgList>{{leader, 0}});
        if (!ends) {
            EXPECT_EQ(Action(), 0x100u);
        }
        EXPECT_TRUE(CallsTo(kMenu).empty());
    }
}

TEST_F(CommandLoopTest, TouchTargets) {
    // A tap on a tile next to the leader, facing down: a foe there is
    // faced and acted on with the tile action; a free tile two away is walked
    // to and becomes the walk target; a tap on its own tile steps ahead.
    // The walk touch alone (no tap) walks the same way; a drag alone does not,
    // and the loop goes on to the script's menu.
    constexpr u32 kWalkTouch = 0x200, kDragTouch = 0x20;
    struct Case {
        s32 tx, ty;
        bool foe;
        u32 action, facing;
        std::vector<u32> sounds;
        s32 targetX, targetY;
        u32 touch = kTap;
    };
    const Case cases[] = {
        {kLx + 1, kLy, true, 50, 2, {0x107}, -1, -1},       // right: faced, action 50
        {kLx - 1, kLy + 1, true, 50, 7, {0x107}, -1, -1},   // down-left
        {kLx + 2, kLy, false, 2, 2, {0x107}, kLx + 2, kLy}, // free, two away: a step toward it
        {kLx, kLy, false, 2, 0, {}, -1, -1},                // its own tile: a step the way it faces
        {kLx + 2, kLy, false, 2, 2, {0x107}, kLx + 2, kLy, kWalkTouch},
        {kLx + 2, kLy, false, 0, 0, {0x104}, -1, -1, kDragTouch}, // no step: the next frame's menu
        {kLx, kLy, false, 0, 0, {0x104}, -1, -1, kWalkTouch},     // the walk touch on its own tile: none
    };
    Ov29Through(DirectionBetween_routine.address, &DirectionBetween);
    MainThrough(IntAbs_routine.address, &IntAbs);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "touch " << std::hex << c.touch);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs16(kMsHalf1D8, 0xFFFF), SetMs16(kMsHalf1DA, 0xFFFF);
        OpenFloor();
        Occupy(leader, kLx, kLy);
        Face(LeaderData(), 0);
        Put16(LeaderData() + kDataAction, 0x77);
        const u32 foe = c.foe ? Neighbour(5, c.tx, c.ty) : 0;
        // The foe at pixel x 0: its word +0x0C is no occupant, while the
        // tapped tile's occupant word is the foe.
        if (foe) Plant32(foe + kEntPixelX, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Loop({{0, 0, c.touch, 0, c.tx, c.ty}});
        if (foe) {
            const auto turns = CallsTo(DirectionBetween_routine.address);
            ASSERT_EQ(turns.size(), 1u) << "the foe is faced from the leader's tile";
            // Toward the tapped point the loop keeps at its frame's +0xB2
            // (eight saved registers and the return under a 0xDC-byte frame).
            constexpr u32 kTargetPoint = kStackTop - 9 * 4 - 0xDC + 0xB2;
            EXPECT_EQ((std::vector<u32>{turns[0].r0, turns[0].r1}),
                      (std::vector<u32>{leader + kEntTileX, kTargetPoint}));
        }
        // Of the leader's data block only its action record (as the action's
        // set-up leaves it) and the watcher's note +0x10C (its own routine's);
        // the walk target as a pair of halfwords.
        const u32 record = LeaderData() + kDataAction;
        watch.ExpectChangesWithin(
            {{LeaderData(), LeaderData() + kDataBytes}, {Ms(kMsHalf1D8), Ms(kMsHalf1DA) + 2}},
            watch.AsLeftWithin({{record, record + 0x14}, {LeaderData() + 0x10C, LeaderData() + 0x10D}}) +
                std::vector<fentest::ChangedBytes>{fentest::At16(Ms(kMsHalf1D8), static_cast<u32>(c.targetX)),
                                                   fentest::At16(Ms(kMsHalf1DA), static_cast<u32>(c.targetY))});
        ExpectFrameWidths(watch);
        EXPECT_EQ(Action(), c.action) << c.tx << "," << c.ty;
        EXPECT_EQ(Facing(), c.facing) << c.tx << "," << c.ty;
        EXPECT_EQ(Sounds(), c.sounds) << c.tx << "," << c.ty;
        // A step away from the facing turns the leader on screen; a faced foe is turned by its record.
        EXPECT_EQ(Facings(), c.action == 2 && c.facing != 0 ? std::vector<u32>{c.facing} : std::vector<u32>{})
            << c.tx << "," << c.ty;
        EXPECT_EQ(S16(Ms(kMsHalf1D8)), c.targetX);
        EXPECT_EQ(S16(Ms(kMsHalf1DA)), c.targetY);
        if (foe) {
            // The target facing's own distances close the IntAbs calls (the
            // point lookup's come first): target minus leader, x then y. The
            // other order gives the same absolute values; only the arguments
            // show it.
            const auto abs = CallsTo(IntAbs_routine.address);
            ASSERT_GE(abs.size(), 2u);
            EXPECT_EQ((std::vector<u32>{abs.end()[-2].r0, abs.end()[-1].r0}),
                      (std::vector<u32>{static_cast<u32>(c.tx - kLx), static_cast<u32>(c.ty - kLy)}));
            EXPECT_EQ(Peek8(LeaderData() + kDataRef0), 0u) << "action 50 has no references";
            Plant32(Tile(c.tx, c.ty) + kTrOccupant, 0), Free(foe);
        }
    }
}

// A two-finger touch (bits 7 and 1) on an occupied tile targets its
// occupant with no foe check: the leader turns to it only when it stands
// next to it, never along a line two tiles away.
TEST_F(CommandLoopTest, ATwoFingerTouchTurnsOnlyToANextOccupant) {
    struct Case {
        s32 dx, dy;
        u32 facing;
    };
    for (const Case& c : {Case{1, 0, 2}, Case{1, 1, 1}, Case{2, 0, 0}, Case{2, 2, 0}, Case{0, 2, 0}}) {
        SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy);
        SetMs8(kMsTurnsBlocked, 0);
        OpenFloor();
        Occupy(leader, kLx, kLy);
        Face(LeaderData(), 0);
        const u32 other = Neighbour(5, kLx + c.dx, kLy + c.dy);
        for (u32 at : {4u, 12u, 20u}) { // touch points A, B and C on its tile
            Plant32(kTouchState + at, static_cast<u32>((kLx + c.dx) * 24 + 12));
            Plant32(kTouchState + at + 4, static_cast<u32>((kLy + c.dy) * 24 + 12));
        }
        Loop({{0, 0, 0x82, 0, kLx + c.dx, kLy + c.dy}});
        EXPECT_EQ(Facing(), c.facing);
        // The touched tile the loop keeps at its frame's +0xA6 (eight saved
        // registers and the return under a 0xDC-byte frame).
        ExpectCallsTo(kTileEntity, {{kStackTop - 9 * 4 - 0xDC + 0xA6}});
        EXPECT_TRUE(CallsTo(FoeCheck_routine.address).empty());
        Plant32(Tile(kLx + c.dx, kLy + c.dy) + kTrOccupant, 0), Free(other);
    }
}

// A tap on the free tile above the leader that carries an entity on its
// tile: with nothing else asked, the tile's entity check (leader, its data)
// looks at the tile in front; no entity there, and the pass goes on to the
// script's menu.
TEST_F(CommandLoopTest, ATapOnAFlaggedFreeTileAsksTheTileEntityCheck) {
    constexpr u32 kTileEntity = 0x02246800, kFlags = kTerrainOpen | 0x2000 | 0x8000;
    const u32 check = FrontTileEntityActionCheck_routine.address;
    Ov29Through(check, &FrontTileEntityActionCheck);
    Ov29Through(FrontPositionTile_routine.address, &FrontPositionTile);
    Plant32(0x023491C0, kTileEntity);
    Ov29Returns(kTileEntity, 0);
    SetMs8(kMsTurnsBlocked, 0);
    OpenFloor();
    Occupy(leader, kLx, kLy);
    Face(LeaderData(), 0);
    Put16(Tile(kLx, kLy - 1) + kTrFlags, kFlags);
    // An occupant there that is not of kind 1: the tile is not free to step on.
    constexpr u32 kObject = 0x02247000;
    Plant32(kObject, 0x0202);
    Plant32(Tile(kLx, kLy - 1) + kTrOccupant, kObject);
    menuAction = 0x2B;
    Loop({{0, 0, kTap, 0, kLx, kLy - 1}});
    const auto checks = CallsTo(check);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ((std::vector<u32>{checks[0].r0, checks[0].r1}), (std::vector<u32>{leader, LeaderData()}));
    const auto looked = CallsTo(kTileEntity);
    ASSERT_EQ(looked.size(), 1u);
    EXPECT_EQ(looked[0].r0, kFlags);
    EXPECT_EQ(Facing(), 4u);
    EXPECT_EQ(Action(), 0x2Bu) << "the menu's action";
}

TEST_F(CommandLoopTest, TurnInPlaceFacesANeighbourOutsideThePartyFirst) {
    // Neighbours: a partner at down-right (1), a foe at up (4), a hidden foe
    // at right (2). The search from facing 0 tries 1, 2, ... : pass 0 skips
    // the partner and the unseen foe and takes the foe at 4.
    Occupy(leader, kLx, kLy);
    const u32 partner = PutActor(1);
    Occupy(partner, kLx + 1, kLy + 1);
    Neighbour(5, kLx, kLy - 1);
    const u32 hidden = Neighbour(6, kLx + 1, kLy);
    Put8(DataOf(hidden) + kDataHidden, 1);
    Face(LeaderData(), 0);
    // Y pressed: turn-in-place; then Left held turns the marked direction; then the menu.
    Loop({{0, kButtonY}, {kLeft}, {kButtonY}});
    EXPECT_EQ(Facings(), (std::vector<u32>{4, 6}));
    EXPECT_EQ(Facing(), 6u);
    EXPECT_EQ(Action(), 0u) << "turning in place is no action";
    EXPECT_EQ(Ms8(kMsMarkerDirection), 6u);
    EXPECT_FALSE(CallsTo(kMarkers).empty()) << "the markers are drawn every frame of the loop";
    EXPECT_EQ(Peek8(kInput + 2), 0u) << "the menu ends turn-in-place";

    // With only the partner around, pass 1 takes it; a leader that the
    // kind-1 test marks does not search.
    Free(Actor(5)), Plant32(Tile(kLx, kLy - 1) + kTrOccupant, 0);
    SetMs8(kMsTurnsBlocked, 0);
    Face(LeaderData(), 0);
    Loop({{0, kButtonY}});
    EXPECT_EQ(Facings(), std::vector<u32>{1});
    SetMs8(kMsTurnsBlocked, 0);
    Face(LeaderData(), 0);
    Put8(LeaderData() + kDataByteF1, 1); // the kind-1 leader test's mark
    Loop({{0, kButtonY}});
    EXPECT_TRUE(Facings().empty());
    EXPECT_EQ(Facing(), 0u);

    // A foe up again whose kind word is 1 in its low half only: no actor,
    // pass 0 finds none and pass 1 takes the partner.
    Put8(LeaderData() + kDataByteF1, 0);
    const u32 odd = Neighbour(5, kLx, kLy - 1);
    Plant32(odd + kEntKind, 0x00010001);
    SetMs8(kMsTurnsBlocked, 0);
    Face(LeaderData(), 0);
    Loop({{0, kButtonY}});
    EXPECT_EQ(Facings(), std::vector<u32>{1});

    // A foe to the left (6), past the partner: found in pass 0 only through
    // the step table's signed dx.
    Plant32(Tile(kLx, kLy - 1) + kTrOccupant, 0);
    Neighbour(7, kLx - 1, kLy);
    SetMs8(kMsTurnsBlocked, 0);
    Face(LeaderData(), 0);
    Loop({{0, kButtonY}});
    EXPECT_EQ(Facings(), std::vector<u32>{6});
}

TEST_F(CommandLoopTest, TurnInPlaceTurnsTowardATap) {
    Occupy(leader, kLx, kLy);
    Face(LeaderData(), 0);
    // Y pressed: turn-in-place; then a tap on the tile up-right.
    Loop({{0, kButtonY}, {0, 0, kTap, 0, kLx + 1, kLy - 1}, {kButtonY}});
    EXPECT_EQ(Ms8(kMsMarkerDirection), 3u);
    EXPECT_EQ(Facing(), 3u);
    EXPECT_EQ(Facings(), std::vector<u32>{3}) << "no neighbour to face first";
    EXPECT_EQ(Action(), 0u) << "turning in place is no action";
}

TEST_F(CommandLoopTest, ATapOnTheLeadersBoxTurnsInPlace) {
    Occupy(leader, kLx, kLy);
    Face(LeaderData(), 0);
    // The leader's display point (entity +0x48, +0x4A): x + 12 passes 0x7FFF,
    // so the box word read back sign-extended shows.
    Put16(leader + 0x48, 0x7FF8), Put16(leader + 0x4A, 0x0150);
    Put16(leader + kEntObject, 0); // an object not live: no point offsets
    const std::vector<u32> box = {0x7FEC, 0x0144, 0xFFFF8004, 0x015C};
    boxAsked = {0x7FEC, 0x0144, 0xFFFF8004, 0x015C};
    std::vector<std::vector<u32>> asked;
    Ov29Fake(TouchPointInRect_routine.address, [&](u32* r) {
        asked.push_back({r[0], r[1], r[2], r[3]});
        return std::vector<u32>{r[0], r[1], r[2], r[3]} == box ? 1u : 0u;
    });
    // The tap in the box: turn-in-place, then a tap on the tile up-right turns to it.
    Loop({{0, 0, kTap, 0, kLx + 1, kLy - 1}, {0, 0, kTap, 0, kLx + 1, kLy - 1}, {kButtonY}});
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], box) << "(x0, y0, x1, y1) of the box";
    EXPECT_EQ(Facing(), 3u);
    // Both taps turn toward their tile in the pass that reads them.
    EXPECT_EQ(Facings(), (std::vector<u32>{3, 3}));
    EXPECT_EQ(Action(), 0u) << "turning in place is no action";

    // A menu touch in the same box opens the menu with that frame, not after the script.
    SetMs8(kMsTurnsBlocked, 0);
    asked.clear();
    u32 menuFrame = 0;
    onMenu = [&] { menuFrame = frame; };
    Loop({{0, 0, kTouchMenuBit}, {}, {}});
    onMenu = nullptr;
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked[0], box);
    EXPECT_EQ(menuFrame, 1u) << "at the end of the touch's frame";
}

TEST_F(CommandLoopTest, SwapsWithTheEntityInFront) {
    // The leader steps right onto the tile beside it, where an actor stands.
    struct Case {
        const char* name;
        u32 side, keep, c4, bd, swapStep, onWall, answer;
        bool swapped;
    };
    // clang-format off
    const Case cases[] = {
        {"partner",                0, 0, 0, 0, 1, 0, 1, true},
        {"outsider kept 1",        1, 1, 0, 2, 1, 0, 1, true},
        {"outsider kept 2",        1, 2, 0, 4, 1, 0, 1, true},
        {"plain outsider",         1, 0, 0, 0, 1, 0, 1, false},
        {"partner held in place",  0, 0, 1, 0, 1, 0, 1, false},
        {"partner status +0xBD 1", 0, 0, 0, 1, 1, 0, 1, false},
        {"swap step refused",      0, 0, 0, 0, 0, 0, 1, false},
        {"question answered 1",    0, 0, 0, 0, 1, 1, 1, true},
        {"question answered 2",    0, 0, 0, 0, 1, 1, 2, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetMs8(kMsTurnsBlocked, 0), SetMs8(kMsFloorFlag010, 0);
        Occupy(leader, kLx, kLy);
        Face(LeaderData(), 0);
        Put16(LeaderData() + kDataFlags, 0x0400); // a flag above the low byte, which the swap mark keeps
        const u32 other = Neighbour(5, kLx + 1, kLy), data = DataOf(other);
        Fill(data, kDataBytes, 0);
        Put8(data + kDataSide, c.side), Put8(data + kDataKeep, c.keep);
        Put8(data + kDataStatusC4, c.c4), Put8(data + kDataStatusBD, c.bd);
        Put16(data + kDataAction, 9), Put8(data + kDataDirection, 0);
        Put16(data + kDataFlags, 0x0200);
        Put16(data + kDataId, 0x0101); // beside the flags: not the swap's
        // Around the fields the swap writes, values of their own: the bytes
        // after the facing and the reference code, the front pair's old
        // value and the halfword after it.
        Put8(data + kDataDirection + 1, 0x6D), Put8(data + kDataRef0 + 1, 0x6F);
        Put16(data + kDataFrontX, 0xAAAA), Put16(data + kDataFrontY, 0xBBBB), Put16(data + kDataFrontY + 2, 0x7788);
        // The swap step needs the leader's tile to let it leave to the right;
        // a leader's tile the other may not enter (a wall for its class)
        // asks first.
        if (c.swapStep)
            AllExits(Tile(kLx, kLy));
        else
            Exits(Tile(kLx, kLy), {0, 1, 3, 4, 5, 6, 7});
        Put16(Tile(kLx, kLy) + kTrFlags, c.onWall ? 0 : kTerrainOpen);
        answer = c.answer;
        // The row, diagonal and turn-in-place flags of the input state left
        // set by an earlier command: the pass starts without them.
        Put8(kInput + 0, 0xA5), Put8(kInput + 3, 0x5A);
        Put8(kInput + 1, 1), Put8(kInput + 2, 1);
        // The frame counter past a byte, and the bytes after it its own.
        Put16(kInput + 4, 0x12FF), Put8(kInput + 6, 0x6A), Put8(kInput + 7, 0x6B);
        Loop({{kRight, kRight}});
        EXPECT_EQ(Peek8(kInput + 0), 0u) << c.name << ": the short-row flag cleared";
        EXPECT_EQ(Peek8(kInput + 3), 0u) << c.name << ": the long-row flag cleared";
        EXPECT_EQ(Peek8(kInput + 1), 0u) << c.name << ": the diagonal flag cleared";
        EXPECT_EQ(Peek8(kInput + 2), 0u) << c.name << ": the turn-in-place flag cleared";
        // Counted once per pass (each pass shows the markers once), R never held.
        EXPECT_EQ(Peek16(kInput + 4), 0x12FF + CallsTo(kMarkers).size()) << c.name;
        EXPECT_EQ(Bytes(kInput + 6, 2), (std::vector<u8>{0x6A, 0x6B})) << c.name;
        EXPECT_EQ(CallsTo(kBox).size(), c.onWall && c.swapStep && c.c4 == 0 && c.bd != 1 ? 1u : 0u) << c.name;
        // The effect-target test asks about the partner (with flag 0), and before any swap.
        ExpectCallsTo(kEffectTarget, std::vector<fentest::ArgList>(CallsTo(kEffectTarget).size(), {other, 0}));
        if (c.swapped) {
            EXPECT_FALSE(CallsTo(kEffectTarget).empty()) << c.name;
            EXPECT_EQ(Action(), 2u) << c.name;
            EXPECT_EQ(Peek8(LeaderData() + kDataRef0), 1u) << c.name << ": one step without B";
            EXPECT_EQ(Peek16(LeaderData() + kDataFlags), 0x8400u) << c.name;
            EXPECT_EQ(Peek16(data + kDataAction), 2u) << c.name;
            EXPECT_EQ(Peek8(data + kDataRef0), 0u) << c.name;
            EXPECT_EQ(Peek8(data + kDataDirection), 6u) << c.name << ": facing the leader";
            EXPECT_EQ(Peek16(data + kDataFlags), 0x8200u) << c.name;
            EXPECT_EQ(Peek16(data + kDataId), 0x0101u) << c.name;
            EXPECT_EQ(S16(data + kDataFrontX), kLx + 1) << c.name;
            EXPECT_EQ(S16(data + kDataFrontY), kLy) << c.name;
            EXPECT_EQ(Peek16(data + kDataFrontY + 2), 0x7788u) << c.name;
            EXPECT_EQ(Ms8(kMsFloorFlag010), 1u) << c.name;
        } else {
            // No swap: the plain step onto the occupied tile is refused, the
            // pass waits and the script's X ends in the menu.
            EXPECT_EQ(Action(), 0u) << c.name;
            EXPECT_EQ(Peek16(data + kDataAction), 9u) << c.name;
            EXPECT_EQ(Peek16(data + kDataFlags), 0x0200u) << c.name;
            EXPECT_EQ(Ms8(kMsFloorFlag010), 0u) << c.name;
            EXPECT_EQ(CallsTo(kMenu).size(), 1u) << c.name;
        }
        EXPECT_EQ(Facing(), 2u) << c.name;
        EXPECT_EQ(Facings(), c.swapped ? std::vector<u32>{} : std::vector<u32>{2}) << c.name;
        EXPECT_EQ((std::vector<u32>{Peek8(data + kDataDirection + 1), Peek8(data + kDataRef0 + 1)}),
                  (std::vector<u32>{0x6D, 0x6F}))
            << c.name;
        Plant32(Tile(kLx + 1, kLy) + kTrOccupant, 0), Free(other);
        AllExits(Tile(kLx, kLy));
        Put16(Tile(kLx, kLy) + kTrFlags, kTerrainOpen);
    }
    // With B held the leader's half of the swap runs.
    SetMs8(kMsTurnsBlocked, 0);
    Occupy(leader, kLx, kLy);
    const u32 partner = Neighbour(1, kLx + 1, kLy);
    Put8(DataOf(partner) + kDataSide, 0);
    Loop({{kRight | kButtonB, kRight}});
    EXPECT_EQ(Action(), 2u);
    EXPECT_EQ(Peek8(LeaderData() + kDataRef0), 0u);

    // A partner whose kind word is 1 in its low half only is no actor: no
    // swap is asked about, the refused step waits and the script's X ends in the menu.
    SetMs8(kMsTurnsBlocked, 0), SetMs8(kMsFloorFlag010, 0);
    Occupy(leader, kLx, kLy);
    Face(LeaderData(), 2);
    Put16(DataOf(partner) + kDataAction, 9);
    Plant32(partner + kEntKind, 0x00010001);
    Loop({{kRight, kRight}});
    ExpectCallsTo(kEffectTarget, {});
    EXPECT_EQ(Action(), 0u);
    EXPECT_EQ(Peek16(DataOf(partner) + kDataAction), 9u);
    EXPECT_EQ(Ms8(kMsFloorFlag010), 0u);
    EXPECT_EQ(CallsTo(kMenu).size(), 1u);
}

// The swap's conditions on the occupant's side (outside the party: kept 1
// or 2, byte +0x48 250 or 217 to 227, byte +0xBC 7) and on both sides
// (+0xD0 not 2, +0xBD 0, 2 or 4), stepping down this time.
TEST_F(CommandLoopTest, SwapConditionsOnBothSides) {
    constexpr u32 kDown = 0x80;
    struct Case {
        const char* name;
        u32 keep, status48, bc, otherD0, leaderD0, leaderBd;
        bool swapped;
        u32 otherBd = 0;
    };
    // clang-format off
    const Case cases[] = {
        {"kept 3",             3, 0,   0, 0, 0, 0, false},
        {"out of play",        0, 250, 0, 0, 0, 0, true},
        {"+0x48 217",          0, 217, 0, 0, 0, 0, true},
        {"+0x48 227",          0, 227, 0, 0, 0, 0, true},
        {"+0x48 228",          0, 228, 0, 0, 0, 0, false},
        {"+0x48 216",          0, 216, 0, 0, 0, 0, false},
        {"+0xBC 7",            0, 0,   7, 0, 0, 0, true},
        {"+0xBC 7 by +0xBD 2", 0, 0,   7, 0, 0, 0, true, 2}, // the status after it, one a swap allows
        {"+0xBC 6",            0, 0,   6, 0, 0, 0, false},
        {"its +0xD0 2",        1, 0,   0, 2, 0, 0, false},
        {"its +0xD0 3",        1, 0,   0, 3, 0, 0, true},
        {"the leader's +0xD0 2", 1, 0, 0, 0, 2, 0, false},
        {"the leader's +0xBD 2", 1, 0, 0, 0, 0, 2, true},
        {"the leader's +0xBD 6", 1, 0, 0, 0, 0, 6, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetMs8(kMsTurnsBlocked, 0), SetMs8(kMsFloorFlag010, 0);
        Occupy(leader, kLx, kLy);
        Face(LeaderData(), 2);
        Put16(LeaderData() + kDataFlags, 0);
        Put8(LeaderData() + kDataStatusD0, c.leaderD0), Put8(LeaderData() + kDataStatusBD, c.leaderBd);
        const u32 other = Neighbour(5, kLx, kLy + 1), data = DataOf(other);
        Fill(data, kDataBytes, 0);
        Put8(data + kDataSide, 1), Put8(data + kDataKeep, c.keep), Put8(data + kDataStatus, c.status48);
        Put8(data + kDataByteBC, c.bc), Put8(data + kDataStatusD0, c.otherD0), Put8(data + kDataStatusBD, c.otherBd);
        Put16(data + kDataAction, 9), Put8(data + kDataDirection, 2);
        Loop({{kDown, kDown}});
        EXPECT_EQ(Facing(), 0u) << c.name;
        // The effect-target test (occupant, 0) only once the status tests let the swap on.
        ExpectCallsTo(kEffectTarget,
                      c.swapped ? std::vector<fentest::ArgList>{{other, 0}} : std::vector<fentest::ArgList>{});
        // A swap turns the leader by its record alone; a refused step turns it to face down.
        EXPECT_EQ(Facings(), c.swapped ? std::vector<u32>{} : std::vector<u32>{0}) << c.name;
        EXPECT_EQ(Peek16(data + kDataAction), c.swapped ? 2u : 9u) << c.name;
        EXPECT_EQ(Peek16(LeaderData() + kDataFlags), c.swapped ? 0x8000u : 0u) << c.name;
        if (c.swapped) {
            EXPECT_EQ(Peek8(data + kDataDirection), 4u) << c.name << ": facing the leader";
            EXPECT_EQ(S16(data + kDataFrontX), kLx) << c.name;
            EXPECT_EQ(S16(data + kDataFrontY), kLy + 1) << c.name;
        }
        Plant32(Tile(kLx, kLy + 1) + kTrOccupant, 0), Free(other);
    }
}

// Which direction words count: with the markers shown a straight direction
// must be pressed while a diagonal may be held; after a run ended (and out
// of diagonal mode) every direction must be pressed anew; B with a zero
// packed number or +0xD0 2 starts no run.
TEST_F(CommandLoopTest, DirectionWordsByMarkersRunEndAndRunStart) {
    constexpr u32 kDown = 0x80;
    struct Case {
        const char* name;
        u32 markers, runEnded, packed, d0;
        Input input;
        u32 action, ref0, run, clears;
    };
    // clang-format off
    const Case cases[] = {
        {"markers, straight held",      1, 0, 0, 0, {kRight, 0},                  0, 0, 0, 1},
        {"markers, straight pressed",   1, 0, 0, 0, {kRight, kRight},             2, 1, 0, 2},
        {"markers, diagonal held",      1, 0, 0, 0, {kRight | kDown, 0},          2, 1, 0, 2},
        {"run ended, straight held",    0, 1, 0, 0, {kRight, 0},                  0, 0, 0, 0},
        {"run ended, diagonal held",    0, 1, 0, 0, {kRight | kDown, 0},          0, 0, 0, 0},
        {"run ended, pressed",          0, 1, 0, 0, {kRight, kRight},             2, 1, 0, 0},
        {"B, packed number 0",          0, 0, 0, 0, {kRight | kButtonB, kRight},  2, 1, 0, 0},
        {"B, packed number 1",          0, 0, 1, 0, {kRight | kButtonB, kRight},  2, 0, 1, 0},
        {"B, +0xD0 2",                  0, 0, 1, 2, {kRight | kButtonB, kRight},  2, 0, 0, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetMs8(kMsTurnsBlocked, 0), SetMs8(kMsByte78B, 0), SetMs8(kMsByte78C, c.runEnded);
        SetMs8(kMsMarkersShown, c.markers);
        Occupy(leader, kLx, kLy);
        Face(LeaderData(), 2);
        Put16(LeaderData() + kDataAction, 0), Put8(LeaderData() + kDataRef0, 0xEE);
        Put16(LeaderData() + kDataHalf146, c.packed), Put16(LeaderData() + kDataHalf148, 0);
        Put8(LeaderData() + kDataStatusD0, c.d0);
        Loop({c.input});
        EXPECT_EQ(Action(), c.action) << c.name;
        if (c.action == 2) {
            EXPECT_EQ(Peek8(LeaderData() + kDataRef0), c.ref0) << c.name;
        } else {
            EXPECT_EQ(CallsTo(kMenu).size(), 1u) << c.name << ": no step, the script's X";
        }
        EXPECT_EQ(Ms8(kMsByte78B), c.run) << c.name;
        if (c.action == 2) {
            EXPECT_EQ(CallsTo(ClearHighlightLayer_routine.address).size(), c.clears)
                << c.name << ": the markers cleared when Y is not held and when the pass is decided";
        }
    }
}

TEST_F(CommandLoopTest, MovementStatusHoldsTheLeader) {
    // +0xC4 of the leader: the status message is logged and the turn is used
    // when the step is possible; a refused step only waits. Values 1, 3 and
    // 4 settle the turn before any input, so here they come from what a menu
    // did in the loop's first pass.
    struct Case {
        u32 c4;
        bool blocked, fromMenu;
        std::vector<u32> logged;
        u32 action;
    };
    const Case cases[] = {
        {5, false, false, {0xBA0}, 1},
        {2, false, false, {kQuestion - 4}, 1},
        {7, false, false, {kQuestion - 5}, 1},
        {3, false, true, {kQuestion - 2}, 1},
        {4, false, true, {kQuestion - 1}, 1},
        {1, false, true, {}, 2},
        {5, true, false, {}, 0},
    };
    for (const Case& c : cases) {
        SetMs8(kMsTurnsBlocked, 0), SetMs8(kMsTurnUsed, 0);
        Occupy(leader, kLx, kLy);
        Face(LeaderData(), 2);
        Put8(LeaderData() + kDataStatusC4, c.fromMenu ? 0 : c.c4);
        Plant32(Tile(kLx + 1, kLy) + kTrOccupant, c.blocked ? Kind2(0) : 0);
        Plant32(Kind2(0) + kEntKind, 2);
        menuBlocks = c.fromMenu ? 0 : 1;
        onMenu = [&] { Put8(LeaderData() + kDataStatusC4, c.c4); };
        if (c.fromMenu)
            Loop({{0, kButtonX}, {}, {kRight, kRight}});
        else
            Loop({{kRight, kRight}});
        EXPECT_EQ(Logged(), c.logged) << c.c4;
        EXPECT_EQ(Action(), c.action) << c.c4;
        EXPECT_EQ(Ms8(kMsTurnUsed), c.action == 1 ? 1u : 0u) << c.c4;
    }
    onMenu = nullptr;
    menuBlocks = 1;
}

TEST_F(CommandLoopTest, LinkedEntries) {
    // L held with A pressed: the first entry with flag bits 0 and 3 is the
    // start; entries linked to it (bit 1) are walked for an enabled one.
    struct Entry {
        u32 flags, enabled;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        u32 globalByte8, withInst;
        u32 action, ref0, ref1;
        std::vector<u32> logged;
        bool withInstCalled;
    };
    // clang-format off
    const Case cases[] = {
        {"none usable",                 {{1, 1}, {8, 1}},                 0, 1, 0, 0, 0, {kNoEntry}, false},
        {"start enabled",               {{0, 0}, {9, 1}},                 0, 1, 20, 0, 1, {}, false},
        {"linked enabled",              {{9, 0}, {3, 0}, {3, 1}},         0, 1, 20, 0, 0, {}, false},
        {"chain broken",                {{9, 0}, {1, 0}, {3, 1}},         0, 1, 0, 0, 0, {kNoEnabled}, false},
        {"chain to the table's end",    {{1, 1}, {9, 0}, {3, 0}, {3, 0}}, 0, 1, 0, 0, 0, {kNoEnabled}, false},
        {"none enabled anywhere",       {{9, 0}, {3, 0}},                 0, 1, 23, 0, 0, {}, false},
        {"facing input takes it",       {{9, 0}, {3, 1}},                 1, 0, 0, 0, 0, {}, true},
        {"facing input declines",       {{9, 0}, {3, 1}},                 1, 1, 20, 0, 0, {}, true},
        {"no entry for the input",      {{9, 0}},                         1, 0, 0, 0, 0, {}, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetMs8(kMsTurnsBlocked, 0);
        const u32 data = LeaderData();
        Fill(data + kDataObjects, kObjectEntries * kObjectEntryBytes, 0);
        // Each entry's strength bonus after its uses: a halfword read of the uses shows.
        for (u32 i = 0; i < kObjectEntries; i++) Put8(data + kDataObjects + 8 * i + 7, 0x41 + i);
        // Past the table, bytes that would read as a usable start, linked and
        // enabled, fifth entry.
        Put8(data + kDataObjects + kObjectEntries * kObjectEntryBytes, 0x0B);
        Put8(data + kDataObjects + kObjectEntries * kObjectEntryBytes + 6, 1);
        for (u32 i = 0; i < c.entries.size(); i++) {
            Put8(data + kDataObjects + 8 * i, c.entries[i].flags);
            Put8(data + kDataObjects + 8 * i + 6, c.entries[i].enabled);
        }
        Put8(kGlobalBytes + 8, c.globalByte8);
        withInst = c.withInst;
        Loop({{kButtonL, kButtonA}});
        EXPECT_EQ(Action(), c.action) << c.name;
        if (c.action == 20) {
            EXPECT_EQ(Peek8(data + kDataRef0), c.ref0) << c.name << ": the leader's party slot";
            EXPECT_EQ(Peek8(data + kDataRef0 + 6), c.ref1) << c.name << ": the start entry";
        }
        EXPECT_EQ(Logged(), c.logged) << c.name;
        SCOPED_TRACE(c.name);
        // (the leader, the enabled entry's address, or none when no entry is enabled).
        ExpectCallsTo(
            kWithInst,
            c.withInstCalled
                ? std::vector<fentest::ArgList>{{leader, c.entries.size() > 1 ? data + kDataObjects + 8 : 0u}}
                : std::vector<fentest::ArgList>{});
    }
    // The tile interaction refuses the action: M1 and the turn used.
    // (EntityStatus104Notice: the leader's low-points pair +0x104 / +0x105 set.)
    SetMs8(kMsTurnsBlocked, 0);
    Put8(LeaderData() + kDataByte104, 1), Put8(LeaderData() + kDataByte105, 1);
    Loop({{kButtonL, kButtonA}});
    EXPECT_EQ(Logged(), std::vector<u32>{kRefused});
    EXPECT_EQ(Action(), 1u);
    EXPECT_EQ(Ms8(kMsTurnUsed), 1u);
}

// L held with R pressed asks for the first flagged game record's use
// (action 11, its index + 1 as the reference); a flagged record alone asks
// nothing, and neither does the request without one or under +0xD8 6.
TEST_F(CommandLoopTest, EntryUseOfTheFlaggedRecord) {
    constexpr u32 kFixedText = 0x777;
    Plant32(0x02318728, kFixedText);
    // EntityActionNoInst (entity): the facing input without an instance,
    // which opens the caption window (not translated): its answer.
    u32 noInstAnswer = 1;
    Ov29Fake(EntityActionNoInst_routine.address, [&](u32* r) {
        EXPECT_EQ(r[0], leader);
        // Taking the action, the input leaves one of its own, its low byte 0.
        if (noInstAnswer == 0) Put16(LeaderData() + kDataAction, 0x0100);
        return noInstAnswer;
    });
    struct Case {
        const char* what;
        u32 flagged; // 0: no record flagged, else the flagged record's index + 1
        Input input;
        u32 d8, byte8, noInst;
        u32 action, ref0;
        std::vector<u32> logged;
        bool noInstAsked;
    };
    // clang-format off
    const Case cases[] = {
        {"L and R, record 4 flagged",    5, {kButtonL, kButtonR}, 0, 0, 1, 11, 5, {}, false},
        {"L and R, the last record",     50, {kButtonL, kButtonR}, 0, 0, 1, 11, 50, {}, false},
        {"a flagged record, a step",     5, {kRight, kRight},     0, 0, 1, 2, 1, {}, false},
        {"L and R, nothing flagged",     0, {kButtonL, kButtonR}, 0, 0, 1, 0, 0, {}, false},
        {"L held, R not pressed",        5, {kButtonL, 0},        0, 0, 1, 0, 0, {}, false},
        {"R pressed, L not held",        5, {0, kButtonR},        0, 0, 1, 0, 0, {}, false},
        {"L and R under +0xD8 6",        5, {kButtonL, kButtonR}, 6, 0, 1, 0, 0, {kFixedText}, false},
        {"the facing input takes it",    5, {kButtonL, kButtonR}, 0, 1, 1, 11, 5, {}, true},
        {"the facing input declines",    5, {kButtonL, kButtonR}, 0, 1, 0, 0x100, 0, {}, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetMs8(kMsTurnsBlocked, 0);
        Occupy(leader, kLx, kLy);
        Face(LeaderData(), 2);
        Fill(kGameRecs, gamestate::kArrayBytes, 0);
        if (c.flagged) Put8(kGameRecs + 6 * (c.flagged - 1), 0x11); // in use, mark 0x10
        Put8(LeaderData() + kDataByteD8, c.d8);
        Put8(kGlobalBytes + 8, c.byte8);
        noInstAnswer = c.noInst;
        Put16(LeaderData() + kDataAction + 6, 0xAAAA), Put16(LeaderData() + kDataAction + 8, 0xAAAA);
        Loop({c.input});
        EXPECT_EQ(Action(), c.action) << c.what;
        if (c.action == 11) {
            EXPECT_EQ(Peek8(LeaderData() + kDataRef0), c.ref0) << c.what;
            EXPECT_EQ(Peek16(LeaderData() + kDataAction + 6), 0u) << c.what;
            EXPECT_EQ(Peek16(LeaderData() + kDataAction + 8), 0u) << c.what;
        }
        if (c.action == 2) {
            EXPECT_EQ(Peek8(LeaderData() + kDataRef0), c.ref0) << c.what << ": one step";
        }
        EXPECT_EQ(Logged(), c.logged) << c.what;
        SCOPED_TRACE(c.what);
        ExpectCallsTo(EntityActionNoInst_routine,
                      c.noInstAsked ? std::vector<fentest::ArgList>{{leader}} : std::vector<fentest::ArgList>{});
        EXPECT_EQ(CallsTo(kMenu).size(), c.action == 0 ? 1u : 0u) << c.what << ": an action ends the loop";
    }
    Put8(kGlobalBytes + 8, 0);
    Put8(LeaderData() + kDataByteD8, 0);

    // A menu touch on a foe: with a record flagged, near or two tiles away,
    // the record is used on it; with none, an adjacent foe is acted on and
    // one two away only walked toward, its tile's occupant never asked.
    // A foe faced with a record flagged stands on a line through the
    // leader (straight or diagonal), however far; one a knight's move away
    // is not turned to.
    struct Touch {
        s32 dx, dy;
        u32 flagged, action, ref0;
        size_t occupantAsks; // the tapped tile's kind-1 occupant
        u32 facing;
    };
    for (const Touch& t : {Touch{2, 0, 5, 11, 5, 1, 2}, Touch{1, 0, 5, 11, 5, 1, 2}, Touch{1, 0, 0, 50, 0, 1, 2},
                           Touch{2, 0, 0, 2, 1, 0, 2}, Touch{2, 2, 5, 11, 5, 1, 1}, Touch{2, 1, 5, 11, 5, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << t.dx << "," << t.dy << " flagged " << t.flagged);
        SetMs8(kMsTurnsBlocked, 0);
        OpenFloor();
        Occupy(leader, kLx, kLy);
        Face(LeaderData(), 0);
        Fill(kGameRecs, gamestate::kArrayBytes, 0);
        if (t.flagged) Put8(kGameRecs + 6 * (t.flagged - 1), 0x11);
        const u32 foe = Neighbour(5, kLx + t.dx, kLy + t.dy);
        for (u32 at : {4u, 12u, 20u}) { // touch points A, B and C on the foe's tile
            Plant32(kTouchState + at, static_cast<u32>((kLx + t.dx) * 24 + 12));
            Plant32(kTouchState + at + 4, static_cast<u32>((kLy + t.dy) * 24 + 12));
        }
        Loop({{0, 0, kTouchMenuBit}});
        EXPECT_EQ(Action(), t.action);
        EXPECT_EQ(Peek8(LeaderData() + kDataRef0), t.ref0);
        EXPECT_EQ(CallsTo(kTileEntity).size(), t.occupantAsks);
        EXPECT_EQ(Facing(), t.facing);
        Plant32(Tile(kLx + t.dx, kLy + t.dy) + kTrOccupant, 0), Free(foe);
    }
    // A menu touch on a partner beside the leader: one the kind-1 test
    // passes is acted on, another is talked to.
    for (u32 f1 : {1u, 0u}) {
        SCOPED_TRACE(f1);
        SetMs8(kMsTurnsBlocked, 0);
        OpenFloor();
        Occupy(leader, kLx, kLy);
        Face(LeaderData(), 0);
        Fill(kGameRecs, gamestate::kArrayBytes, 0);
        Put16(LeaderData() + kDataAction, 0x77);
        const u32 partner = PutActor(1);
        Occupy(partner, kLx + 1, kLy);
        Put8(DataOf(partner) + kDataByteF1, f1);
        for (u32 at : {4u, 12u, 20u}) {
            Plant32(kTouchState + at, static_cast<u32>((kLx + 1) * 24 + 12));
            Plant32(kTouchState + at + 4, static_cast<u32>(kLy * 24 + 12));
        }
        Loop({{0, 0, kTouchMenuBit}});
        EXPECT_EQ(Action(), f1 ? 50u : 0u);
        EXPECT_EQ(Facing(), 2u) << "toward the partner";
        EXPECT_EQ(CallsTo(kTalk).size(), f1 ? 0u : 1u);
        Plant32(Tile(kLx + 1, kLy) + kTrOccupant, 0), Free(partner);
    }
}

TEST_F(CommandLoopTest, HandOverAfterTalkAndMenu) {
    // A pressed toward an actor that may be acted on: action 19, the talk,
    // then back to the outer loop unless the talk ended the mode.
    for (u32 ends : {0u, 1u}) {
        SetMs8(kMsTurnsBlocked, 0);
        Occupy(leader, kLx, kLy);
        Face(LeaderData(), 2);
        const u32 other = Neighbour(5, kLx + 1, kLy);
        Put8(DataOf(other) + kDataKeep, 1);
        talkEnds = ends;
        Loop({{0, kButtonA}});
        EXPECT_EQ(CallsTo(kTalk).size(), 1u) << ends;
        EXPECT_EQ(CallsTo(kMenu).size(), ends ? 0u : 1u) << ends;
        EXPECT_EQ(Action(), ends ? 19u : 0u) << ends;
        Plant32(Tile(kLx + 1, kLy) + kTrOccupant, 0), Free(other);
    }
    talkEnds = 0;

    // The menu's triggers and what its action does after it.
    struct Case {
        const char* name;
        Input input;
        u32 idleLimit, interact;
        std::vector<u32> args;
        u32 action, blocks, want8, want7;
        u32 frames;
    };
    // clang-format off
    const Case cases[] = {
        {"X, then action 43",       {0, kButtonX},             1000, 0, {1, 0, 0}, 43, 0, 1, 1, 1},
        {"X, then action 46",       {0, kButtonX},             1000, 0, {1, 0, 0}, 46, 0, 1, 0, 1},
        {"third word B, tile free", {0, 0, 0, kButtonB},       1000, 0, {1, 0, 1}, 43, 0, 1, 1, 1},
        {"third word B, tile held", {0, 0, 0, kButtonB},       1000, 1, {1, 0, 0}, 43, 0, 1, 1, 1},
        {"idle limit",              {},                        1,    0, {0, 0, 0}, 46, 0, 1, 0, 1},
        // The limit is a signed word: below zero it is past at once; past a
        // halfword with its low half 0 it is far off, and X comes first.
        {"idle limit -1",           {},                        0xFFFFFFFF, 0, {0, 0, 0}, 46, 0, 1, 0, 1},
        {"idle limit 0x10000",      {},                        0x10000, 0, {1, 0, 0}, 46, 0, 1, 0, 2},
        {"no action, ended later",  {0, kButtonX},             1000, 0, {1, 0, 0}, 0,  0, 1, 0, 2},
        // Action ids past a byte: 0x12B is not 43, 0x100 is an action all the same.
        {"X, then action 0x12B",    {0, kButtonX},             1000, 0, {1, 0, 0}, 0x12B, 0, 0, 0, 1},
        {"X, then action 0x100",    {0, kButtonX},             1000, 0, {1, 0, 0}, 0x100, 0, 0, 0, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SetMs8(kMsTurnsBlocked, 0), SetMs8(kMsRunInterrupt, 0);
        SetMs8(kMsRestoredNoTurns, 0x5D); // the byte a halfword at the odd +0x007 would take
        Plant32(0x022F1E00, c.idleLimit);
        Put8(LeaderData() + kDataByte104, c.interact), Put8(LeaderData() + kDataByte105, c.interact);
        menuAction = c.action, menuBlocks = c.blocks;
        menuArgs = c.args;
        // The mode ends in the frame after a menu that chose nothing.
        onFrame = [this](u32) {
            if (!CallsTo(kMenu).empty()) SetMs8(kMsTurnsBlocked, 1);
        };
        Loop({c.input});
        ASSERT_EQ(CallsTo(kMenu).size(), 1u) << c.name;
        const auto m = CallsTo(kMenu)[0];
        EXPECT_EQ((std::vector<u32>{m.r0, m.r1, m.r2}), c.args) << c.name;
        EXPECT_EQ(Ms8(kMsTurnsBlocked), c.want8) << c.name;
        EXPECT_EQ(Ms8(kMsRunInterrupt), c.want7) << c.name;
        EXPECT_EQ(Ms8(kMsRestoredNoTurns), 0x5Du) << c.name;
        EXPECT_EQ(frame, c.frames) << c.name;
        EXPECT_EQ(CallsTo(kInteract).size(), c.args[0] == 1 && c.input.third ? 1u : 0u) << c.name;
    }

    // A menu asked by the third word's B checks the tile; reopened at page 0
    // on the next outer pass, the request keeps that check (+0xB9 is not
    // reset there, only its neighbours).
    SetMs8(kMsTurnsBlocked, 0);
    Plant32(0x022F1E00, 1000);
    Put8(LeaderData() + kDataByte104, 0), Put8(LeaderData() + kDataByte105, 0);
    menuAction = 0, menuBlocks = 0;
    menuArgs = {1, 0, 1};
    onFrame = nullptr;
    int menus = 0;
    onMenu = [&] {
        if (++menus == 1)
            SetMs32(kMsWord614, 0);
        else
            SetMs8(kMsTurnsBlocked, 1);
    };
    Loop({{0, 0, 0, kButtonB}});
    onMenu = nullptr;
    ExpectCallsTo(kMenu, {{1, 0, 1}, {1, 0, 1}});
}

} // namespace
} // namespace command_loop_test
