// The window kinds' fixture: a console with a planted window slot table whose
// slots the window module's doubles fill and free, a bump heap, the window
// steps the kinds wait on as scripted doubles, recorded sounds, and a frame
// runner that calls every used slot's handler as the window manager does.
// Input channel 0 and the touch state are the real input routines' records:
// a frame's keys go through the real frame update, getters and repeat.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/main/windows/layout.h"
#include "game/tests/fixture/game_test.h"

namespace winkindstest {

using namespace windows;
using fentest::Call;

constexpr u32 kSlots = 0x02200000, kSlotCount = 20;
constexpr u32 kHeap = 0x02280000, kHeapFill = 0xA5;
constexpr u32 kContent = 0x02300000, kContentSize = 0x3000; // window content buffers
// Input records of the real input routines.
constexpr u32 kSample = 0x021F0000, kChannel = 0x021F0100, kInputMutex = 0x021F0200, kTouchState = 0x021F0300;
constexpr u32 kTouchPressMask = 0x2;

constexpr u32 kListInitTail = 0x021F0800; // where the list core's initialiser ends up

inline u32 Slot(u32 id) { return kSlots + id * kSlotSize; }

// Runs the guest routine at `address` from inside a double, with r0-r3 as the
// double received them and `stack` as its stack words; its r0 is the double's.
inline void CallFromDouble(u32 address, std::initializer_list<u32> stack) {
    u32* r = recomp.regs;
    const u32 sp = r[fen::SP], lr = r[fen::LR];
    r[fen::SP] -= 16;
    u32 i = 0;
    for (u32 word : stack) RecompWrite32(r[fen::SP] + 4 * i++, word);
    r[fen::LR] = fentest::kTestReturn;
    RecompCallAddress(address);
    r[fen::SP] = sp;
    r[fen::LR] = lr;
}

class KindsTest : public fentest::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        heapNext = kHeap;
        allocations.clear();
        freed.clear();
        sounds.clear();
        created.clear();
        waits.clear();
        slotUsed.assign(kSlotCount, false);
        // Slot 0 taken (no routine): a window's id is never the 0 a stray register holds.
        slotUsed[0] = true;
        shownByte.assign(kSlotCount, kShownByte);
        inputBlocked.assign(kSlotCount, 0);
        Fill(kSlots, kSlotCount * kSlotSize, 0);
        Fill(kHeap, 0x10000, kHeapFill);
        Fake(MemAlloc_routine.address, [this](u32* r) {
            const u32 at = heapNext;
            heapNext += (r[0] + 7) & ~7u;
            allocations.push_back({at, r[0], r[1]});
            return at;
        });
        Fake(MemFree_routine.address, [this](u32* r) { freed.push_back(r[0]); });
        Fake(SndPlayFromIdTable_routine.address, [this](u32* r) { sounds.push_back(r[0]); });
        // The list core's sound gate, as the list core gives it.
        Fake(MenuListSound_routine.address, [this](u32* r) {
            if ((RecompRead32(r[0] + kListFlags) & kFlagSounds) == 0) return 0u;
            sounds.push_back(r[1]);
            return 1u;
        });
        Fake(WindowCreate_routine.address, [this](u32* r) { return CreateSlot(r[0], r[1]); });
        Fake(WindowClose_routine.address, [this](u32* r) { slotUsed.at(r[0]) = false; });
        Fake(SlotObjectById_routine.address, [](u32* r) { return RecompRead32(Slot(r[0]) + kSlotObject); });
        Fake(WindowGetPixelRect_routine.address, [](u32* r) {
            const u32 s = Slot(r[0]);
            const u32 x = RecompRead8(s + kTplX), y = RecompRead8(s + kTplY);
            RecompWrite32(r[1] + kRectTop, y * 8);
            RecompWrite32(r[1] + kRectBottom, (y + RecompRead8(s + kTplHeight)) * 8);
            RecompWrite32(r[1] + kRectLeft, x * 8);
            RecompWrite32(r[1] + kRectRight, (x + RecompRead8(s + kTplWidth)) * 8);
        });
        Fake(WindowSlotWordSet_routine.address, [](u32* r) { RecompWrite32(Slot(r[0]) + kSlotStatus, r[1]); });
        Fake(WindowSlotByteGet_routine.address, [this](u32* r) { return shownByte.at(r[0]); });
        Fake(WindowSlotByteGetU_routine.address, [this](u32* r) { return inputBlocked.at(r[0]); });
        for (u32 step :
             {WindowOpenVeneer_routine.address, WindowOpenVeneerB_routine.address, WindowHide_routine.address})
            Fake(step, [this, step](u32*) { return Step(step); });
        for (u32 quiet : {WindowEraseCells_routine.address, WindowClearContent_routine.address,
                          WindowRewind_routine.address, WindowSetStyle_routine.address, WindowMoveTo_routine.address,
                          WindowCursorRequestVeneer_routine.address, WindowRedrawBitSet_routine.address,
                          WindowCursorSetPos_routine.address, WindowCursorSetPos4_routine.address,
                          WindowCursorFromList_routine.address, MenuListDrawFurniture_routine.address})
            Spy(quiet);
    }

    // The window module's list core (the kinds' standard one), stood in for by
    // list core B where the two behave alike (B with no extra page) and by
    // small models where B has no twin.
    void UseListCoreStandIns() {
        Plant32(0x02031910, kListInitTail);
        Spy(kListInitTail);
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        // A page turn goes on with the re-pagination of its own copy of the code.
        for (u32 pool : {0x020332A8u, 0x020332C8u, 0x020332ECu, 0x02033308u})
            Plant32(pool, ListCoreBPaginate_routine.address);
        for (u32 pool : {0x02032808u, 0x02032828u, 0x02032860u, 0x02032890u})
            Plant32(pool, ListCorePaginate_routine.address);
        const std::pair<const fen::Routine*, const fen::Routine*> twins[] = {
            {&MenuListInput_routine, &ListCoreBInputStep_routine},
            {&MenuListTouchFooter_routine, &ListCoreBFooterTouch_routine},
            {&MenuListXyCallbacks_routine, &ListCoreBRunHooks_routine},
            {&MenuListCanConfirm_routine, &ListCoreBCanConfirm_routine},
            {&MenuSelectedIndexGet_routine, &ListCoreBSelectedIndex_routine},
            {&MenuListPageFirstIndex_routine, &ListCoreBPageFirstIndex_routine},
            {&MenuListHighlightStep_routine, &ListCoreBMarkStep_routine},
            {&MenuListTouchReset_routine, &ListCoreBClearMark_routine},
            {&MenuListSetIndex_routine, &ListCoreBSelect_routine},
            {&MenuListSetCount_routine, &ListCoreBSetCount_routine},
            {&MenuListHeightTiles_routine, &ListCoreBHeightTiles_routine},
            {&MenuListWidthTiles_routine, &ListCoreBWidthTiles_routine},
        };
        for (auto [standIn, twin] : twins) {
            const u32 to = twin->address;
            Spy(standIn->address, [to](u32*) { CallFromDouble(to, {}); });
        }
        // Two stack words (item count, rows per page), then no extra page; the
        // window module's own copy also clears its footer touch mode.
        Spy(MenuListInit_routine.address, [](u32* r) {
            const u32 core = r[0];
            CallFromDouble(ListCoreBInit_routine.address, {fen::StackArg(0), fen::StackArg(1), 0});
            RecompWrite8(core + kListFooterTouchMode, 0);
        });
        Spy(MenuListTouchRow_routine.address, [](u32*) {
            CallFromDouble(ListCoreBRowHit_routine.address, {fen::StackArg(0), fen::StackArg(1)});
        });
        Fake(MenuCursorGet_routine.address, [](u32* r) { return RecompRead32(r[0] + kListCursor); });
        Fake(MenuListRowsGet_routine.address, [](u32* r) { return RecompRead32(r[0] + kListRowsOnPage); });
        Fake(MenuListRowY_routine.address, [](u32* r) {
            return RecompRead32(r[0] + kListRow0Y) + fen::DivS32(RecompRead32(r[0] + kListPitch) * r[1], 256);
        });
        Fake(MenuListFlagsSet_routine.address,
             [](u32* r) { RecompWrite32(r[0] + kListFlags, RecompRead32(r[0] + kListFlags) | r[1]); });
        Fake(MenuListFlagsClear_routine.address,
             [](u32* r) { RecompWrite32(r[0] + kListFlags, RecompRead32(r[0] + kListFlags) & ~r[1]); });
        // Y or X that the core takes but no routine of the layout serves.
        Fake(MenuListXyKeyEnds_routine.address, [](u32* r) {
            const u32 flags = RecompRead32(r[0] + kListFlags);
            const bool y = (r[1] & kInY) && (flags & kFlagFooterY) && !RecompRead32(r[0] + kListParams + kParYAction);
            const bool x = (r[1] & kInX) && (flags & kFlagFooterX) && !RecompRead32(r[0] + kListParams + kParXAction);
            return y || x ? 1u : 0u;
        });
    }

    // The real drawing and scrolling routines on the slots' content buffers:
    // one byte a pixel, 8x8 tiles row by row, as Pixel reads them back.
    void UseRealCanvas() {
        Plant32(0x02027608, kSlots);      // WindowSlotAddress
        Plant32(0x02027620, kSlots + 20); // TextWindowContent
        for (u32 pool : {0x01FF9290u, 0x01FF9428u}) {
            Plant32(pool, kSlots);
            Plant32(pool + 4, kSlots + 32);
            Plant32(pool + 8, kSlots + 20);
        }
    }
    u32 PixelAt(u32 id, u32 x, u32 y) {
        const u32 w = Peek8(Slot(id) + kTplWidth);
        return kContent + kContentSize * id + 64 * w * (y / 8) + 64 * (x / 8) + 8 * (y % 8) + x % 8;
    }
    u8 Pixel(u32 id, u32 x, u32 y) { return Peek8(PixelAt(id, x, y)); }
    void ClearContent(u32 id) { Fill(kContent + kContentSize * id, kContentSize, 0); }

    // The window steps (open, open for pictures, close) report done after
    // `frames` calls that report 0; unscripted they are done at once.
    void Wait(const fen::Routine& step, int frames) { waits[step.address] = frames; }
    u32 Step(u32 address) {
        int& left = waits[address];
        if (left > 0) {
            left--;
            return 0;
        }
        return 1;
    }

    // One frame of the window manager: every used slot's handler with the slot.
    void Frame() {
        for (u32 id = 0; id < kSlotCount; id++) {
            const u32 handler = Peek32(Slot(id) + kTplRoutine);
            if (slotUsed[id] && handler != 0) CallAt(handler, {Slot(id)});
        }
    }
    // The same with every store into a running window's object checked against widthOf(offset), 0 for
    // no field, and into its slot's status word as a word; unless the test watches the frame itself.
    void FrameCheckingWidths(u32 objectSize, const std::function<u32(u32)>& widthOf) {
        if (nds->openWatches != 0) return KindsTest::Frame();
        std::vector<std::pair<u32, u32>> windows; // (slot, object)
        for (u32 id = 0; id < kSlotCount; id++)
            if (slotUsed[id] && Peek32(Slot(id) + kTplRoutine) != 0) windows.push_back({Slot(id), Object(id)});
        fentest::MemoryWatch watch = WatchMemory();
        KindsTest::Frame();
        watch.ExpectFieldWidths([&](u32 a) -> u32 {
            for (const auto& [slot, object] : windows) {
                if (a >= slot + kSlotStatus && a < slot + kSlotStatus + 4) return 4;
                if (a >= object && a < object + objectSize) return widthOf(a - object);
            }
            return 0;
        });
    }

    // Input channel 0 as the real input routines keep it: one frame update
    // with `held` held throughout its one tick.
    void PlantInput() {
        Plant32(0x020061D8, kInputMutex);
        Plant32(0x020061DC, kSample);
        for (u32 pool : {0x020061E0u, 0x0200621Cu, 0x020062C0u, 0x020063D0u, 0x02006490u}) Plant32(pool, kChannel);
        Plant32(0x020061E4, 0xFFFF);
        Plant32(0x020061E8, 0x0C03);
        Plant32(0x020062C4, 0x0FFF);
        Plant32(0x02006494, 0x0FFF);
        Fill(kChannel, 68, 0);
        Plant32(kChannel, 2); // a channel with a source
        Plant32(kSample, 2);
        for (u32 lock : {PrioMutexLock_routine.address, PrioMutexUnlock_routine.address}) Spy(lock);
        // Touch: the snapshot the real getter copies, read only while the global flag is set.
        Plant32(0x02006C84, kInputMutex);
        Plant32(0x02006C88, kTouchState);
        Plant32(0x02006D44, kTouchPressMask);
        Plant32(0x02006D48, 0);
        Returns(GlobalFlagIsSet_routine.address, 1);
        Release();
    }
    void Keys(u32 held) {
        Plant32(kSample + 4, 1);
        Put16(kSample + 8, held);
        Put16(kSample + 10, held);
        Call(InputFrameUpdate_routine, {});
    }
    // The touch panel pressed at (x, y), or released.
    void Touch(u32 x, u32 y) {
        Put16(kTouchState + 14, kTouchPressMask);
        for (u32 off = 24; off < 56; off += 8) Plant32(kTouchState + off, x), Plant32(kTouchState + off + 4, y);
    }
    void Release() {
        Put16(kTouchState + 14, 0);
        for (u32 off = 24; off < 56; off += 4) Plant32(kTouchState + off, 0xFFFFFFFF);
    }

    // The template copies the window module was handed, in order.
    struct Created {
        u32 id;
        std::vector<u8> tpl;
        u32 mode;
    };
    std::vector<Created> created;
    struct Allocation {
        u32 at, size, kind;
    };
    std::vector<Allocation> allocations;
    std::vector<u32> freed;
    std::vector<u32> sounds;
    std::vector<bool> slotUsed;
    std::vector<u32> shownByte, inputBlocked;
    std::map<u32, int> waits;
    u32 heapNext = kHeap;

    // The one call to `callee` since the log held `from` calls, for the
    // arguments a test must find before it can compare them (a place in the
    // caller's frame).
    static fentest::Call OnlyCallSince(size_t from, const fen::Routine& callee) {
        const std::vector<fentest::Call> seen = fentest::callLog.To(callee.address, from);
        EXPECT_EQ(seen.size(), 1u) << "calls to " << fentest::RoutineNameAt(callee.address);
        return seen.empty() ? fentest::Call{} : seen.front();
    }

    u32 Result(u32 id) { return Peek32(Slot(id) + kSlotStatus); }
    u32 Object(u32 id) { return Peek32(Slot(id) + kSlotObject); }
    // A template in guest memory.
    u32 Template(u32 at, u8 x, u8 y, u8 w, u8 h, u8 screen = 0, u8 frameCode = 0) {
        Fill(at, kTplSize, 0xEE);
        PlantBytes(at + kTplX, {x, y, w, h, screen, frameCode});
        return at;
    }

private:
    u32 CreateSlot(u32 tpl, u32 mode) {
        u32 id = 0;
        while (id < kSlotCount && slotUsed[id]) id++;
        EXPECT_LT(id, kSlotCount) << "no free slot";
        slotUsed.at(id) = true;
        const u32 s = Slot(id);
        Fill(s, kSlotSize, 0);
        Created c{id, {}, mode};
        for (u32 i = 0; i < kTplSize; i++) {
            c.tpl.push_back(Peek8(tpl + i));
            Put8(s + i, c.tpl.back());
        }
        created.push_back(c);
        Put8(s + kSlotId, id);
        Plant32(s + kSlotStatus, kStatusChoosing);
        // The content buffer and its row stride word, as the window module keeps them.
        Plant32(s + 20, kContent + kContentSize * id);
        Plant32(s + 32, Peek8(s + kTplWidth) * 8 - 8);
        return id;
    }
};

} // namespace winkindstest
