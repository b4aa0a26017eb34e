// The dialog tests' fixture: a GameTest with a bump allocator behind MemAlloc
// (blocks come filled with 0xA5 so that a field a routine forgets to set shows),
// recording doubles put in front of routines by name, the interface sounds as
// a list, and helpers for the signed bytes and halfwords of the records.
#pragma once

#include <string>
#include <vector>

#include "game/main/dialogs/layout.h"
#include "game/tests/fixture/clib_format.h"
#include "game/tests/fixture/game_test.h"
#include "game/tests/fixture/guest_string.h"

namespace dialogtest {

using namespace fentest;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

// The guest heap of the tests: blocks handed out from here upwards.
inline constexpr u32 kHeapBase = 0x02280000, kHeapEnd = 0x022F0000;
inline u32 heapNext = kHeapBase;

class DialogTest : public WithClibFormat<GameTest> {
protected:
    void SetUp() override {
        GameTest::SetUp();
        heapNext = kHeapBase;
        Fake(MemAlloc_routine.address, [](u32* r) {
            const u32 block = heapNext;
            heapNext += (r[0] + 15) & ~15u;
            for (u32 i = 0; i < r[0]; i++) RecompWrite8(block + i, 0xA5);
            return block;
        });
        Spy(MemFree_routine.address);
        Spy(SndPlayFromIdTable_routine.address);
        // The C library's word-at-a-time zero-byte test: addend and mask.
        for (u32 pool : {0x02089754u, 0x02089938u}) {
            Plant32(pool, 0xFEFEFEFF);
            Plant32(pool + 4, 0x80808080);
        }
        UseFormatter();
    }

    // A window id is a signed byte wherever the records keep it: every double of
    // a routine that takes one in r0 must see it sign-extended (the tests give the
    // windows ids with the top bit set, so a zero-extended load shows here).
    void TearDown() override {
        ExpectLoggedCalls();
        ExpectWindowIdsSignExtended();
        GameTest::TearDown();
    }
    // A test's own check of the calls the log holds (its windows' ids, say): run before the log is
    // cleared and at the end, so that no call escapes it.
    virtual void ExpectLoggedCalls() {}
    void ExpectWindowIdsSignExtended() {
        for (const fentest::Call& c : callLog.calls)
            if (TakesWindowId(c.address)) {
                EXPECT_TRUE(c.r0 < 0x80 || c.r0 >= 0xFFFFFF80)
                    << std::hex << "0x" << c.address << " got window id 0x" << c.r0 << " not sign-extended";
            }
    }
    static bool TakesWindowId(u32 address) {
        static const fen::Routine* const kTakers[] = {
            &WinKindHClose_routine,
            &WinKindHSetA_routine,
            &WinKindHSetB_routine,
            &WinKindGSet_routine,
            &WinKindGClose_routine,
            &WinKindGUpdate_routine,
            &WinKindEIsOpen_routine,
            &WinKindEClose_routine,
            &WinKindIClose_routine,
            &WinKindISet440_routine,
            &WinKindISet444_routine,
            &WinKindISet450_routine,
            &WinKindISetMark_routine,
            &WinKindISetMark2_routine,
            &WinKindIIsOpen_routine,
            &WinKindIIndexResult_routine,
            &WinKindIFinish_routine,
            &WinKindIWasCancelled_routine,
            &WinKindIPageFirstIndex_routine,
            &WinKindISetState5_routine,
            &WindowEraseCells_routine,
            &WindowRewind_routine,
            &WindowGetPixelRect_routine,
            &WindowHide_routine,
            &WindowSlotByteGet_routine,
            &WindowSlotWordGet_routine,
            &WindowCursorSet_routine,
            &TextDrawInWindow_routine,
            &TextDrawRule_routine,
            &TextBoxPrintId_routine,
            &TextBoxBusy_routine,
            &TextBoxStepA_routine,
            &TextBoxStepB_routine,
            &TextBoxStepC_routine,
            &TextBoxClose_routine,
            &TextBoxPrinterPair_routine,
            &TextBoxFn2f16c_routine,
            &MenuAClose_routine,
            &MenuAIsOpen_routine,
            &MenuASelectedItem_routine,
            &MenuAResult_routine,
            &MenuBIsOpen_routine,
            &MenuBSelectedItem_routine,
            &MenuBClose_routine,
            &MenuCIsOpen_routine,
            &MenuCSelectedItem_routine,
            &MenuCClose_routine,
            &MenuCSetDrawArg_routine,
            &MenuEClose_routine,
            &MenuEIsOpen_routine,
            &MenuESelectedIndex_routine,
            &MenuESetSelectRoutine_routine,
            &MenuEReset_routine,
            &MenuESetCount_routine,
            &MenuESetIndex_routine,
            &MenuERefresh_routine,
            &MenuOptIsOpen_routine,
            &MenuOptClose_routine,
            &MenuOptIsChoosing_routine,
            &MenuOptConfirmed_routine,
            &MenuOptCursorGet_routine,
            &MenuOptValuesGet_routine,
            &MenuToggleClose_routine,
            &MenuOptIsOpen_at_0202DF24_routine,
            &MenuOptIsChoosing_at_0202DF44_routine,
            &MenuOptConfirmed_at_0202DF64_routine,
        };
        for (const fen::Routine* rt : kTakers)
            if (rt->address == address) return true;
        return false;
    }

    // The C library's formatted print runs for real: its pool words (character
    // classes, width and text limits, the null texts, the string sinks) and the
    // division routines it calls.
    void UseFormatter() {
        constexpr u32 kClassTable = 0x023D0000, kNullText = 0x023D0100, kNullWide = 0x023D0110;
        PlantClibFormat(kClassTable, kNullText, kNullWide);
    }

    // A recording double in front of a routine; the body, when given, sets results.
    void Stub(const fen::Routine& routine) { Spy(routine.address); }
    template <class Body>
    void Stub(const fen::Routine& routine, Body body) {
        Fake(routine.address, std::move(body));
    }
    void Answer(const fen::Routine& routine, u32 value) { Returns(routine.address, value); }
    void Answers(const fen::Routine& routine, std::vector<u32> results, u32 after = 0) {
        Spy(routine.address, Scripted(std::move(results), after));
    }
    static std::vector<fentest::Call> Calls(const fen::Routine& routine) { return CallsTo(routine.address); }
    static u32 Count(const fen::Routine& routine) { return callLog.Count(routine.address); }

    // The interface sounds played so far, in order.
    static std::vector<u32> Sounds() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(SndPlayFromIdTable_routine.address)) out.push_back(c.r0);
        return out;
    }
    // The blocks MemAlloc handed out: (size, kind).
    static std::vector<std::pair<u32, u32>> Allocations() {
        std::vector<std::pair<u32, u32>> out;
        for (const fentest::Call& c : CallsTo(MemAlloc_routine.address)) out.push_back({c.r0, c.r1});
        return out;
    }
    static std::vector<u32> Freed() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(MemFree_routine.address)) out.push_back(c.r0);
        return out;
    }
    // The same lists compared whole, call by call, against the callees' arguments.
    static void ExpectSounds(const std::vector<u32>& ids) { ExpectCallsTo(SndPlayFromIdTable_routine, Rows(ids)); }
    static void ExpectAllocations(const std::vector<std::pair<u32, u32>>& blocks) {
        std::vector<fentest::ArgList> rows;
        for (const auto& [size, kind] : blocks) rows.push_back({size, kind});
        ExpectCallsTo(MemAlloc_routine, rows);
    }
    static void ExpectFreed(const std::vector<u32>& blocks) { ExpectCallsTo(MemFree_routine, Rows(blocks)); }
    // Every call to a routine that takes a window alone names this one.
    static void ExpectEachOn(const fen::Routine& routine, u32 window) {
        ExpectCallsTo(routine, std::vector<fentest::ArgList>(Count(routine), {window}));
    }
    static std::vector<fentest::ArgList> Rows(const std::vector<u32>& firsts) {
        std::vector<fentest::ArgList> rows;
        for (u32 a : firsts) rows.push_back({a});
        return rows;
    }
    void ClearCalls() {
        ExpectLoggedCalls(); // the calls about to go are checked too
        ExpectWindowIdsSignExtended();
        callLog.calls.clear();
    }

    // State words that name none of the step's states (their low half alone may name one): the step
    // calls nothing, stores nothing and answers `result`.
    void ExpectIdleStates(const fen::Routine& step, u32 stateWord, std::initializer_list<u32> states, u32 result) {
        for (u32 state : states) {
            SCOPED_TRACE(state);
            Plant32(stateWord, state);
            ClearCalls();
            EXPECT_EQ(CallChanging(step, {kNoResultR0}, {}), result);
            ExpectCallList({});
        }
    }

    // Each logged call of these input-mask readers, (channel, address of a u16), takes channel 0 and
    // writes into the caller's own frame at `local` bytes above its SP, the caller's frame (saved
    // registers and locals) being `frame` bytes below the SP it was entered with; `calls` gives how
    // many calls of each the frames made.
    struct MaskReads {
        const fen::Routine* routine;
        u32 calls;
        u32 local;
    };
    static void ExpectChannelZeroMasks(u32 frame, std::initializer_list<MaskReads> reads) {
        const u32 sp = fentest::CallChecks().outerSp - frame;
        for (const MaskReads& m : reads) {
            const auto calls = Calls(*m.routine);
            EXPECT_EQ(calls.size(), m.calls) << RoutineNameAt(m.routine->address);
            for (const fentest::Call& c : calls) {
                EXPECT_EQ(c.r0, 0u) << RoutineNameAt(m.routine->address) << ": channel 0";
                EXPECT_EQ(c.r1, sp + m.local) << RoutineNameAt(m.routine->address) << std::hex << ", sp 0x" << c.sp;
            }
        }
    }

    s32 PeekS8(u32 a) { return static_cast<s8>(Peek8(a)); }
    s32 PeekS16(u32 a) { return static_cast<s16>(Peek16(a)); }
    s32 PeekS32(u32 a) { return static_cast<s32>(Peek32(a)); }
    // A routine given no arguments is entered with r0 no result equals, not the last call's result: a
    // path that leaves r0 unset shows.
    u32 Run(const fen::Routine& routine, std::initializer_list<u32> args = {},
            std::initializer_list<u32> stackArgs = {}) {
        if (args.size() == 0) return Call(routine, {kNoResultR0}, stackArgs).r0;
        return Call(routine, args, stackArgs).r0;
    }
    static constexpr u32 kNoResultR0 = 0xD0DE0000;
    // Runs `routine` as Run does, under a watch of its own whose stores CheckStoreWidths checks: over
    // fields the frame before left small, a store too narrow changes the same bytes. A test that watches
    // the call itself checks them where it asserts the call's changes.
    u32 RunCheckingWidths(const fen::Routine& routine) {
        if (nds->openWatches != 0) return Run(routine);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Run(routine);
        CheckStoreWidths(watch);
        return result;
    }

    using s8 = fen::s8;
    using s16 = fen::s16;
};

} // namespace dialogtest
