// The message state: the block's life (allocated into a dirty block, reset,
// freed), where every argument setter and accessor lands, the row reset by the
// redraw and restore flags, and the two waits a box makes before it opens.
#include <array>

#include "game/declarations/hooks.h"
#include "game/overlays/ov29/tests/messages_fixture.h"

namespace second_state_test {
namespace {
using namespace ov29msgtest;
using fentest::At16;
using fentest::At32;
using fentest::At8;

constexpr u32 kTextBuffers = 0x021D0000, kTextBuffersPool = 0x02024FC4;
constexpr u32 kGlobalByte = 0x021C8000;
constexpr u32 kKeyState = 0x021C8100;
// The holder, the block and the key words: what the waits may touch.
const std::vector<std::pair<u32, u32>> kMessageState{
    {kHolder, kHolder + 16}, {kSecond, kSecond + kSecondBytes}, {kKeyState, kKeyState + 4}};

class Ov29SecondStateTest : public Ov29MessagesTest {
protected:
    void SetUp() override {
        Ov29MessagesTest::SetUp();
        UseLogWindows();
        Plant32(kTextBuffersPool, kTextBuffers);
        Plant32(0x0234B030, kGlobalByte);
        Plant32(0x0234BABC, kKeyState);
        Plant32(kKeyState, 0);
    }
};

TEST_F(Ov29SecondStateTest, AllocationResetsADirtyBlockAndASecondFreeFreesNothing) {
    Plant32(kHolder + kHolderState, 0);
    Put8(kHolder + kHolderGroup, 0);
    Plant32(kHolder + kHolderKey, 77);
    PlantDistinct(kHolder + 12, 4, 3);
    MainThrough(MemZero8_routine.address, &MemZero8);
    // MemAlloc by its row, (bytes, kind) -> block, over the game heap: r1 is
    // not the size afterwards, so the zeroing must be given it again.
    Fake(MemAlloc_routine.address, [](u32* r) {
        const u32 block = ov29services::GuestCall(HeapAlloc_routine.address, {0, r[0], r[1]});
        r[1] = 0xD0DE1111;
        return block;
    });
    fentest::MemoryWatch watch = WatchMemory();
    Call(SecondStateAlloc_routine, {});
    ExpectCallsTo(MemAlloc_routine, {{kSecondBytes, 0}});
    const u32 block = Peek32(kHolder + kHolderState);
    EXPECT_EQ(LiveBlocks(), (std::vector<ov29services::Block>{{block, kSecondBytes, 0}}));
    // The whole block zeroed before the reset: (address, bytes).
    ExpectCallsTo(MemZero8_routine, {{block, kSecondBytes}});
    std::vector<u8> expected(kSecondBytes, 0);
    expected[kSsRowWindow] = 0xFE;
    expected[kSsHalfC92] = 4;
    expected[kSsParamFlags + 2] = 6; // the parameter block's default flags, 0x60000
    // Every byte of the dirty block set, to its last; the first message
    // starts a group; nothing of the holder's neighbours.
    ov29services::ExpectChangesWithHeap(watch, {{block, expected},
                                                At8(kHolder + kHolderGroup, 1),
                                                At32(kHolder + kHolderState, block),
                                                At32(kHolder + kHolderKey, 0)});

    fentest::MemoryWatch freed = WatchMemory();
    Call(SecondStateFree_routine, {});
    EXPECT_TRUE(LiveBlocks().empty());
    ov29services::ExpectChangesWithHeap(freed, {At32(kHolder + kHolderState, 0)});
    fentest::MemoryWatch again = WatchMemory();
    Call(SecondStateFree_routine, {});
    again.ExpectUnchanged();
    EXPECT_TRUE(ov29services::strayFrees.empty()) << "a second free frees nothing";

    // The reset alone over a dirty block: the group flags to the last row's,
    // no row window, no mutes, no last key, the rows emptied and a fresh
    // parameter block; nothing else of the block.
    PlantDistinct(kSecond, kSecondBytes, 11);
    Put8(kSecond + kSsRowWindow, kNoWindowWord);
    Plant32(kHolder + kHolderState, kSecond);
    Put8(kHolder + kHolderGroup + 1, 0x5A); // the group byte's neighbour, which the reset leaves
    fentest::MemoryWatch reset = WatchMemory();
    Call(SecondStateInit_routine, {});
    std::vector<fentest::ChangedBytes> rows{fentest::ZerosAt(kSecond + kSsGroupFlags, kRows),
                                            At8(kSecond + kSsRowWindow, kNoWindowWord),
                                            At8(kSecond + kSsMuteA, 0),
                                            At8(kSecond + kSsMuteB, 0),
                                            At32(kHolder + kHolderKey, 0),
                                            At8(kHolder + kHolderGroup, 1),
                                            At8(kSecond + kSsByteC8B, 0),
                                            At16(kSecond + kSsWrite, 0),
                                            At16(kSecond + kSsRead, 0),
                                            At16(kSecond + kSsCountdown, 0),
                                            At16(kSecond + kSsHalfC92, 4),
                                            At32(kSecond + kSsRowState, kRowsIdle)};
    for (u32 i = 0; i < kRows; i++) rows.push_back(At8(Row(i), 0));
    std::vector<u8> params(80, 0);
    params[kSsParamFlags - kSsParams + 2] = 6; // the parameter block's default flags, 0x60000
    rows.push_back({kSecond + kSsParams, params});
    reset.ExpectChangesWithin(kMessageState, rows);
}

TEST_F(Ov29SecondStateTest, EverySetterAndAccessorMeetsItsField) {
    struct Store {
        const fen::Routine* routine;
        u32 r0, r1;
        u32 at, width, expected;
    } stores[] = {
        {&SetSecondWordC9C_routine, 3, 0x11111111, kSecond + 0xCA8, 4, 0x11111111},
        {&SetSecondWordCAC_routine, 4, 0x22222222, kSecond + 0xCBC, 4, 0x22222222},
        {&SetSecondWordCC0_routine, 2, 0x33333333, kSecond + 0xCC8, 4, 0x33333333},
        {&SetSecondWordCD4_routine, 0, 0x44444444, kSecond + 0xCD4, 4, 0x44444444},
        {&SetParamFlags_routine, 0x12345678, 0, kSecond + 0xCE8, 4, 0x12345678},
        {&SetParamFlagsOr30000_routine, 0x00050001, 0, kSecond + 0xCE8, 4, 0x00070001}, // r0 | 0x30000
        {&SetLogMuteA_routine, 0x101, 0, kSecond + 0xCED, 1, 0x01},
        {&SetLogMuteB_routine, 0x1FF, 0, kSecond + 0xCEE, 1, 0xFF},
        {&SetSecondByteC8A_routine, 7, 0, kSecond + 0xC8A, 1, 7},
        {&SetGlobalByte_routine, 0x2A, 0, kGlobalByte, 1, 0x2A},
    };
    for (const Store& s : stores) {
        SCOPED_TRACE(testing::Message() << std::hex << s.routine->address);
        PlantDistinct(kSecond + 0xC80, 0x70, s.at);
        PlantDistinct(kGlobalByte, 4, 5);
        fentest::MemoryWatch watch = WatchMemory();
        Call(*s.routine, {s.r0, s.r1});
        watch.ExpectStores({{s.at, s.width, s.expected}});
    }

    Put8(kSecond + kSsByteC8B, 0x9C);
    Plant32(kSecond + kSsRowState, 0x80000002);
    EXPECT_EQ(CallChanging(GetSecondByteC8B_routine, {}, {}), 0x9Cu) << "zero-extended";
    EXPECT_EQ(CallChanging(GetRowState_routine, {}, {}), 0x80000002u) << "the whole word";
    EXPECT_EQ(CallChanging(SecondStateBase_routine, {}, {}), kSecond + 0xC9C);

    // A kind's name, formatted by the main program's kind-name routine with
    // the value 78 first, goes into the slot's 128-byte text buffer, which the
    // slot's string argument then names. Kind 1234 folds to 34.
    UseFormatter();
    Double(HookDivS32_routine.address, [] {
        fentest::SignedDivide(recomp.regs);
        fen::ReturnToLr();
    });
    Plant32(0x02052414, kScratch);
    PlantString(kScratch, "%d:%s");
    texts[0x221F + 34] = "Wisp";
    PlantDistinct(kTextBuffers + 2 * 128, 16, 9);
    PlantDistinct(kSecond + kSsWordsCD4, 20, 4);
    fentest::MemoryWatch watch = WatchMemory();
    Call(SetArgKindName_routine, {2, 1234});
    // The text with its terminator into slot 2's buffer, the slot's word (and
    // no neighbour's) naming it; the formatter's scratch apart.
    watch.ExpectChangesWithin({{kTextBuffers, kTextBuffers + 5 * 128}, {kSecond, kSecond + kSecondBytes}},
                              {{kTextBuffers + 2 * 128, {'7', '8', ':', 'W', 'i', 's', 'p', 0}},
                               At32(kSecond + kSsWordsCD4 + 8, kTextBuffers + 2 * 128)});
}

TEST_F(Ov29SecondStateTest, RowResetRunsOnlyWhileTheGridIsShownAndRestoresTheScreenOnlyWhenAsked) {
    struct Case {
        u32 redraw;
        bool window;
        u32 restore;
        bool reset, closed, restored;
    } cases[] = {
        {0, true, 1, false, false, false},
        {1, true, 1, true, true, true},
        {1, true, 0, true, true, false},
        {1, false, 1, true, false, false},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        frames = 0;
        UseWindowSlots();
        UseWindowLayers();
        SetRedraw(c.redraw);
        for (u32 i = 0; i < kRows; i++) Put8(Row(i), 'a' + i), Put8(Row(i) + 1, 'z');
        // Every halfword with both bytes set, so that a narrow store shows.
        Put8(kSecond + kSsByteC8B, 1);
        Put16(kSecond + kSsWrite, 0x0103);
        Put16(kSecond + kSsRead, 0x0201);
        Put16(kSecond + kSsCountdown, 0x01C8);
        Put16(kSecond + kSsHalfC92, 0x0109);
        Plant32(kSecond + kSsRowState, kRowsShowing | 0x01010100);
        Put8(kSecond + kSsRowWindow, kNoWindowWord);
        if (c.window) RowWindow();
        const std::string what = std::to_string(c.redraw) + std::to_string(c.window) + std::to_string(c.restore);
        SCOPED_TRACE(what);
        fentest::MemoryWatch watch = WatchMemory();
        Call(ResetMessageRows_routine, {c.restore});
        // Only the first byte of each row, the last row's included; the
        // window's own bytes are the window routines'.
        std::vector<fentest::ChangedBytes> rows;
        if (c.reset) {
            for (u32 i = 0; i < kRows; i++) rows.push_back(At8(Row(i), 0));
            rows = rows + std::vector<fentest::ChangedBytes>{
                              At8(kSecond + kSsByteC8B, 0),  At16(kSecond + kSsWrite, 0),
                              At16(kSecond + kSsRead, 0),    At16(kSecond + kSsCountdown, 0),
                              At16(kSecond + kSsHalfC92, 4), At32(kSecond + kSsRowState, kRowsIdle)};
        }
        if (c.closed) rows.push_back(At8(kSecond + kSsRowWindow, kNoWindowWord));
        watch.ExpectChangesWithin(kMessageState, rows);
        // The counters' stores each at its width, in order: a wider one would
        // clear its neighbour before that neighbour's own store.
        std::vector<std::array<u32, 3>> counters;
        for (const fentest::BusStore& st : watch.Stores())
            if (st.address >= kSecond + kSsByteC8B && st.address < kSecond + kSsRowState + 4)
                counters.push_back({st.address - kSecond, st.width, st.value});
        using Counter = std::array<u32, 3>;
        std::vector<Counter> want =
            c.reset ? std::vector<Counter>{{kSsByteC8B, 1, 0},   {kSsWrite, 2, 0},   {kSsRead, 2, 0},
                                           {kSsCountdown, 2, 0}, {kSsHalfC92, 2, 4}, {kSsRowState, 4, kRowsIdle}}
                    : std::vector<Counter>{};
        if (c.closed) want.push_back({kSsRowState, 4, kRowsIdle}); // the window's close, after
        EXPECT_EQ(counters, want);
        EXPECT_EQ(RowCellsErased(), c.closed) << what;
        EXPECT_EQ(WindowClosed(kRowWindowId), !c.window || c.closed) << what;
        EXPECT_EQ(Peek8(kSecond + kSsRowWindow), c.window && !c.closed ? kRowWindowId : 0xFEu) << what;
        {
            SCOPED_TRACE(testing::Message() << what);
            ExpectScreenModes(c.restored ? std::vector<u32>{0} : std::vector<u32>{});
        }
        {
            SCOPED_TRACE(testing::Message() << what);
            ExpectCallsTo(ModeWaitFrame_routine.address,
                          c.restored ? std::vector<std::vector<u32>>{{11}} : std::vector<std::vector<u32>>{});
        }
    }
}

TEST_F(Ov29SecondStateTest, RowsIdleWaitsForTheStateAndForTheWindowToTakeAndPrintEveryRow) {
    // State 1 for two frames, then rows left for the window for three frames,
    // then the window printing for one more.
    Plant32(kSecond + kSsRowState, kRowsWanted);
    const u32 row = RowWindow(3); // scrolling
    Put16(kSecond + kSsWrite, 3);
    Put16(kSecond + kSsRead, 0);
    onFrame = [&] {
        if (frames == 2) Plant32(kSecond + kSsRowState, kRowsIdle);
        if (frames > 2 && Peek16(kSecond + kSsRead) < 3) Put16(kSecond + kSsRead, Peek16(kSecond + kSsRead) + 1);
        if (frames == 6) Plant32(row + windows::kLogState, 2);
    };
    fentest::MemoryWatch watch = WatchMemory();
    Call(WaitMessageRowsIdle_routine, {0x35});
    // Only what the frames did: the wait stores nothing in the message state
    // (the frame steps' own bytes are theirs).
    watch.ExpectChangesWithin(kMessageState, {At16(kSecond + kSsRead, 3), At32(kSecond + kSsRowState, kRowsIdle)});
    EXPECT_EQ(frames, 6);
    ExpectCallsTo(ModeWaitFrame_routine.address, std::vector<std::vector<u32>>(6, {0x35}));
}

TEST_F(Ov29SecondStateTest, BoxFreeWaitsAReadingPauseThatTheCountdownOrAKeyCutsShort) {
    struct Case {
        s32 countdown, fall; // the countdown and how much it falls per frame
        u16 held, repeat;
        int frames;
    } cases[] = {
        {179, 0, 0, 0, 0},        // shown for more than 60 frames already
        {-1, 0, 0, 0, 0},         // a countdown below zero is below 180
        {200, 0, 0, 0, 240},      // at most 240 frames
        {200, 1, 0, 0, 21},       // until it falls below 180
        {240, 0, 0x0003, 0, 0},   // both of keys 0 and 1 held
        {240, 0, 0x0001, 0, 240}, // one of them is not enough
        {240, 0, 0, 0x0020, 0},   // a repeat on keys 4 to 7
        {240, 0, 0, 0x0108, 240}, // other repeats do not count
        {240, 0, 0x8003, 0, 0},   // other keys beside them, up to the top one
        {240, 0, 0x8001, 0x8108, 240},
    };
    for (const Case& c : cases) {
        ForgetCalls();
        frames = 0;
        Put16(kSecond + kSsCountdown, static_cast<u32>(c.countdown));
        Put16(kKeyState, c.held);
        Put16(kKeyState + 2, c.repeat);
        onFrame = [&] { Put16(kSecond + kSsCountdown, static_cast<u32>(S16At(kSecond + kSsCountdown) - c.fall)); };
        fentest::MemoryWatch watch = WatchMemory();
        Call(WaitMessageBoxFree_routine, {10});
        SCOPED_TRACE(testing::Message() << c.countdown << " " << c.held << " " << c.repeat);
        // The countdown as the frames left it; the wait stores nothing.
        const s32 left = c.countdown - c.fall * c.frames;
        watch.ExpectChangesWithin(kMessageState, left != c.countdown
                                                     ? std::vector<fentest::ChangedBytes>{At16(
                                                           kSecond + kSsCountdown, static_cast<u32>(left))}
                                                     : std::vector<fentest::ChangedBytes>{});
        EXPECT_EQ(frames, c.frames);
        ExpectCallsTo(ModeWaitFrame_routine.address,
                      std::vector<std::vector<u32>>(static_cast<size_t>(c.frames), {10}));
    }
}

} // namespace
} // namespace second_state_test
