// The link start module frame by frame: its block on the real heap, overlay
// 0's start-up and the extra overlay-1 step it may ask for, the two refusals
// that end in a yes/no prompt, the number in three groups worked out with the
// runtime's 64-bit division hooks, the link session and its failures, and
// the leave sequence. Overlay 0's release runs for real over its start-up
// state; its start-up (the alarm system's and display glue's start and a
// 256 KiB work area) and overlay 1's untranslated routines are doubled by
// their contracts; overlay 1's two call-throughs run for real with
// their targets doubled; the start mode comes from the main program's real
// getter, the text prompt's step is the real one over the prompt block.
#include <deque>

#include "game/tests/fixture/wireless_driver.h"
#include "game/overlays/ov07/tests/peer_fixture.h"

namespace link_start_test {
namespace {
using namespace ov07test;

constexpr u32 kLinkStartPtr = 0x02350024, kStartModeWord = 0x0235B000, kStartModePool = 0x0204A1D8;
constexpr u32 kForwardTarget = 0x02351300, kParamsTarget = 0x02351400, kForwardPromptPool = 0x02046D28;
// The targets of overlay 1's call-throughs, behind their literal words.
constexpr u32 kOv1StartTarget = 0x02351500, kOv1StartArg = 0x02351580, kOv1ReadyTarget = 0x02351600;
constexpr u32 kGroup = 10000, kGroups = 100000000;
constexpr u32 kOvl0State = 0x0235B100;
constexpr u32 kNoLinkMenu = 0x0233E9AC, kNoLinkText = 0x0233E9B0, kNoFlagMenu = 0x0233E9B4, kNoFlagText = 0x0233E9B8,
              kNumberText = 0x0233E9C4;

class Ov7LinkStartTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        UseDivisionHooks();
        // Recorded here, so that the number's divisions are compared by their operands.
        Spy(HookModU64_routine.address, fentest::UnsignedModulo64);
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        for (u32 pool : {kLinkStartCreatePool, kLinkStartReleasePool, kLinkStartUpdatePool})
            Plant32(pool, kLinkStartPtr);
        Plant32(kLinkStartPtr, 0);
        Plant32(kStartModePool, kStartModeWord);
        Plant32(kForwardPromptPool, kForwardTarget);
        Plant32(kMessageWithParamsPool, kParamsTarget);
        Plant32(0x0233E9BC, kGroup);
        Plant32(0x0233E9C0, kGroups);
        for (u32 pool : {kNoLinkMenu, kNoLinkText, kNoFlagMenu, kNoFlagText, kNumberText})
            Plant32(pool, pool & 0xFFFF);
        Spy(kForwardTarget);
        Spy(kParamsTarget, [this](u32* r) {
            groups = {RecompRead32(r[2] + 36), RecompRead32(r[2] + 40), RecompRead32(r[2] + 44)};
            paramsBlockAbove = r[2] - r[fen::SP];
        });
        Spy(ChoicePromptInitB_routine.address);
        Fake(ChoicePromptUpdate_routine.address, [this](u32*) { return fentest::PopFront(choice, 0xFFFFFFFFu); });
        UseTextPrompt();
        Fake(kCursorRoutine, [](u32*) { return 0x2A3u; }); // a low byte past the sign
        Fake(Ovl0StartUp_routine.address, [](u32* r) { return r[0] <= 3 ? r[0] : 4u; });
        PlantOverlaySignature(0);
        PlantOverlaySignature(1);
        RecompForgetLoadedOverlays();
        Plant32(0x0233989C, kOv1StartTarget);
        Plant32(0x023398A0, kOv1StartArg);
        Plant32(0x023398AC, kOv1ReadyTarget);
        Spy(kOv1StartTarget);
        Fake(kOv1ReadyTarget, [this](u32*) { return fentest::PopFront(ready, 0u); });
        Fake(kOvl0LinkCheck, [this](u32*) { return linkCheck; });
        Fake(kOvl0QueryFlag, [this](u32*) { return queryFlag; });
        Spy(kOvl0Number, [this](u32* r) {
            r[0] = static_cast<u32>(number);
            r[1] = static_cast<u32>(number >> 32);
        });
        Fake(Ov1LinkStatus_routine.address, [this](u32*) { return fentest::PopFront(link, 0u); });
        for (u32 a : {Ov1LinkBegin_routine.address, Ov1LinkEnd_routine.address, Ov1LinkAck_routine.address,
                      kOv1LinkAbort, Ov1LinkCloseBegin_routine.address, Ov1LinkCloseEnd_routine.address})
            Spy(a);
        Fake(Ov1LinkClosePoll_routine.address, [this](u32*) { return fentest::PopFront(leave, 0u); });
        Fake(Ovl0LinkActive_routine.address, [this](u32*) { return linkActive; });
        block = CreateCheckingFields(Ov7LinkStartCreate_routine, {}, kLinkStartPtr, kLinkStartFields);
        ForgetCalls();
    }
    // A frame's result and state; the 4-byte block holds only the state, and
    // the frame changes nothing else.
    void Frame(u32 result, u32 state) {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov7LinkStartUpdate_routine, {}).r0, result);
        ExpectFieldWidths(watch, block, kLinkStartFields);
        watch.ExpectChanges({fentest::At32(block, state)});
    }
    void SetState(u32 s) { Plant32(block, s); }
    static u32 Count(u32 a) { return static_cast<u32>(CallsTo(a).size()); }

    std::deque<u32> choice, ready, link, leave;
    u32 linkCheck = 1, queryFlag = 1, linkActive = 0;
    unsigned long long number = 0;
    std::vector<u32> groups;
    u32 paramsBlockAbove = 0xFFFFFFFF;
    u32 block = 0;
};

TEST_F(Ov7LinkStartTest, CreateAndReleaseGiveOverlayZerosBlocksBackWithTheModules) {
    Call(MemFree_routine, {block}); // the fixture's block, made again under a watch
    Plant32(kLinkStartPtr, 0x0BADF00D);
    fentest::MemoryWatch created = WatchMemory();
    Call(Ov7LinkStartCreate_routine, {});
    block = Peek32(kLinkStartPtr);
    EXPECT_TRUE(HeapHolds(block, 4));
    // Over heap bytes of 0xA5: the pointer word and the state, zero.
    ov29services::ExpectChangesWithHeap(created, {fentest::At32(kLinkStartPtr, block), fentest::ZerosAt(block, 4)});
    // Overlay 0 started twice with its work area on the game heap: the
    // forced release frees it and ends both starts.
    const u32 area = Call(MemAlloc_routine, {0x40, 8}).r0;
    ov00test::PlantOvl0State(*nds, kOvl0State, 2, area);
    Call(Ov7LinkStartRelease_routine, {});
    EXPECT_EQ(Peek32(kOvl0State + ov00test::kOvl0StateStarts), 0u);
    EXPECT_EQ(Peek32(kOvl0State + ov00test::kOvl0StateWorkArea), 0u);
    EXPECT_EQ(Peek32(kLinkStartPtr), 0u);
    EXPECT_TRUE(LiveBlocks().empty());
    ov00test::PlantOvl0State(*nds, kOvl0State, 2, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(Ov7LinkStartRelease_routine, {});
    watch.ExpectUnchanged(); // nothing without a block
    ExpectCallList({});
}

TEST_F(Ov7LinkStartTest, StartModeThreeWaitsForOverlayOneBeforeGoingOn) {
    for (u32 mode : {0u, 2u, 3u, 7u}) {
        SCOPED_TRACE(mode);
        ForgetCalls();
        SetState(0);
        Plant32(kStartModeWord, mode);
        Frame(0, mode == 3 ? 1 : 2);
        EXPECT_EQ(CallsTo(Ovl0StartUp_routine.address)[0].r0, mode);
        const auto starts = CallsTo(kOv1StartTarget);
        ASSERT_EQ(starts.size(), mode == 3 ? 1u : 0u);
        if (!starts.empty()) {
            EXPECT_EQ((std::vector<u32>{starts[0].r0, starts[0].r1, starts[0].r2}),
                      (std::vector<u32>{28, kOv1StartArg, 0}));
        }
    }
    SetState(1);
    ready = {0, 0, 5};
    Frame(0, 1);
    Frame(0, 1);
    Frame(0, 2);
}

TEST_F(Ov7LinkStartTest, TheNumberGroupsAreTheRemaindersOfTheSixtyFourBitNumber) {
    struct Case {
        unsigned long long v;
        u32 x = kGroup, y = kGroups;
    } cases[] = {{0},
                 {42},
                 {123456789012ull},
                 {0xFFFFFFFFFFFFFFFFull},
                 {99999999ull * 100000000ull},
                 // Divisors past a halfword and a number whose three groups are each past one too.
                 {0x5FCB8362AF7B1870ull, 0x00012345, 0x0ABCDEF1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        ForgetCalls();
        Plant32(0x0233E9BC, c.x);
        Plant32(0x0233E9C0, c.y);
        SetState(2);
        number = c.v;
        Frame(0, 3);
        const std::vector<u32> expected = {static_cast<u32>(c.v / c.y % c.x), static_cast<u32>(c.v / c.x % c.x),
                                           static_cast<u32>(c.v % c.x)};
        EXPECT_EQ(groups, expected);
        EXPECT_EQ(paramsBlockAbove, 8u) << "the parameter block, in the caller's frame";
        const auto shown = CallsTo(kParamsTarget);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].r0, 28u);
        EXPECT_EQ(shown[0].r1, kNumberText & 0xFFFF);
        // (dividend low, high, divisor low, high): the number by X, its quotient by X, the number by Y, that
        // quotient by X.
        const auto row = [](unsigned long long a, u32 b) {
            return fentest::ArgList{static_cast<u32>(a), static_cast<u32>(a >> 32), b, 0};
        };
        ExpectCallsTo(HookModU64_routine, {row(c.v, c.x), row(c.v / c.x, c.x), row(c.v / c.y, c.x)});
        ExpectCallsTo(HookDivU64_routine, {row(c.v, c.x), row(c.v, c.y)});
    }
    message = {0, 1};
    Frame(0, 3);
    Frame(2, 3) /* the message ends the module */;
}

TEST_F(Ov7LinkStartTest, ARefusalAsksFirstAndANoEndsWithoutTheLink) {
    struct Case {
        u32 check, flag, kind, menu, text;
    } cases[] = {{0, 1, 0, kNoLinkMenu, kNoLinkText}, {1, 0, 8, kNoFlagMenu, kNoFlagText}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ForgetCalls();
        SetState(2);
        linkCheck = c.check;
        queryFlag = c.flag;
        savedIndex[3] = 6;
        Frame(0, 4);
        const auto opens = CallsTo(ChoicePromptInitB_routine.address);
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_EQ((std::vector<u32>{opens[0].r0, opens[0].r1, opens[0].r2, opens[0].r3, opens[0].stack[0]}),
                  (std::vector<u32>{0, c.kind, c.menu & 0xFFFF, c.text & 0xFFFF, 6}));
        EXPECT_EQ(Count(kOvl0QueryFlag), c.check == 0 ? 0u : 1u);
        ExpectCallsTo(Ov1SavedIndexGetE_routine, {{3}}); // (slot): the module's cursor
    }
    // Still open, or an answer neither yes nor no: the prompt goes on.
    for (std::deque<u32> running : {std::deque<u32>{}, std::deque<u32>{3}, std::deque<u32>{0}}) {
        choice = running;
        Frame(0, 4);
    }
    EXPECT_EQ(Count(Ov1LinkBegin_routine.address), 0u);
    choice = {0xFFFFFFFE};
    ForgetCalls();
    Frame(2, 4);
    EXPECT_EQ(savedIndex[3], 0xA3u) << "the cursor's low byte";
    ExpectCallsTo(Ov1SavedIndexSetE_routine, {{3, 0xA3}}); // (slot, cursor byte), unsigned
    choice = {2};
    Frame(2, 4);
    EXPECT_EQ(Count(Ov1LinkBegin_routine.address), 0u);
    choice = {1};
    Frame(0, 5);
    Frame(0, 6);
    EXPECT_EQ(Count(Ov1LinkBegin_routine.address), 1u);
}

TEST_F(Ov7LinkStartTest, TheSessionShowsTheNumberAndEndsWithTheLinkOrTheLeaveSequence) {
    SetState(6);
    link = {0};
    Frame(0, 6);
    number = 10001;
    link = {4};
    Frame(0, 7);
    EXPECT_EQ(groups, (std::vector<u32>{0, 1, 1}));
    link = {4, 4};
    message = {0, 1};
    Frame(0, 7);
    Frame(0, 9);
    const auto ack = CallsTo(Ov1LinkAck_routine.address);
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ((std::vector<u32>{ack[0].r0, ack[0].r1}), (std::vector<u32>{1, 0}));
    link = {4};
    Frame(0, 9);
    // Ended: the leave sequence when overlay 0 still has to close.
    linkActive = 1;
    link = {6};
    ForgetCalls();
    Frame(0, 10);
    ExpectCallList({{Ov1LinkStatus_routine.address, {}},
                    {Ov1LinkEnd_routine.address, {}},
                    {Ovl0LinkActive_routine.address, {}}});
    Frame(0, 11);
    leave = {0, 4, 2};
    Frame(0, 11);
    Frame(0, 11);
    Frame(2, 11);
    EXPECT_EQ(Count(Ov1LinkCloseEnd_routine.address), 1u);
    EXPECT_EQ(Count(Ov1LinkEnd_routine.address), 1u);
    // Polls 1 to 3 end the leave; 0, 4 and above go on polling.
    for (auto [poll, done] : {std::pair{1u, true}, {3u, true}, {0x80000002u, false}}) {
        SCOPED_TRACE(poll);
        ForgetCalls();
        leave = {poll};
        Frame(done ? 2 : 0, 11);
        std::vector<fentest::CallRow> calls = {{Ov1LinkClosePoll_routine.address, {}}};
        if (done) calls.push_back({Ov1LinkCloseEnd_routine.address, {}});
        ExpectCallList(calls);
    }
    SetState(9);
    linkActive = 0;
    link = {6};
    ForgetCalls();
    Frame(2, 9);
    ExpectCallList({{Ov1LinkStatus_routine.address, {}},
                    {Ov1LinkEnd_routine.address, {}},
                    {Ovl0LinkActive_routine.address, {}}});
}

TEST_F(Ov7LinkStartTest, LinkFailuresAndAnAbortEndTheLinkAndFinish) {
    struct Case {
        u32 state, status, result, next;
    } cases[] = {{6, 1, 2, 6}, {6, 8, 2, 6}, {9, 8, 2, 9}, {12, 0, 0, 12}, {12, 3, 2, 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state * 10 + c.status);
        ForgetCalls();
        SetState(c.state);
        link = {c.status};
        Frame(c.result, c.next);
        std::vector<fentest::CallRow> calls = {{Ov1LinkStatus_routine.address, {}}};
        if (c.result == 2) calls.push_back({Ov1LinkEnd_routine.address, {}});
        ExpectCallList(calls);
    }
    // Status 5 while the number shows: the prompt is let go and the link stopped.
    ForgetCalls();
    SetState(7);
    link = {5};
    message = {1};
    Frame(0, 12);
    // The message's own prompt step aside, the link's calls: no acknowledgement.
    fentest::ExpectCallsAmong({Ov1LinkStatus_routine.address, kForwardTarget, kOv1LinkAbort,
                               Ov1LinkAck_routine.address, Ov1LinkEnd_routine.address},
                              {{Ov1LinkStatus_routine.address, {}}, {kForwardTarget, {}}, {kOv1LinkAbort, {}}});
    for (u32 s : {8u, 13u, 0x80000000u}) {
        ForgetCalls();
        SetState(s);
        Frame(0, s);
        EXPECT_EQ(CallOrder(), std::vector<u32>{});
    }
}

} // namespace
} // namespace link_start_test
