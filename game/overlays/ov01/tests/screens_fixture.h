// The screens' fixture: GameTest with overlay 1 loaded (its signature words
// planted) and the main program's real heap (ov29/tests/main_services.h);
// helpers that plant a static record behind a routine's literal word and
// read back what the recording doubles saw.
#pragma once

#include <initializer_list>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/main/windows/layout.h"
#include "game/overlays/ov01/layout.h"
#include "game/overlays/ov29/tests/main_services.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov01test {
using namespace ov01;

// Room for the overlay's static records and game data in the tests.
constexpr u32 kStatics = 0x02360000;

template <class Base>
class ScreensTestOn : public ov29services::WithMainServices<Base> {
protected:
    void SetUp() override {
        ov29services::WithMainServices<Base>::SetUp();
        this->PlantOverlaySignature(1);
        this->UseGameHeap();
        UseDivisionHooks();
        UseDisplaySettings();
        RecompForgetLoadedOverlays();
    }
    // The runtime's division hooks (registered by the runtime, not in the
    // test registry) as the runtime answers them.
    void UseDivisionHooks() {
        this->Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
        this->Spy(HookDivS32_routine.address, fentest::SignedDivide);
        this->Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        this->Spy(HookModU64_routine.address, fentest::UnsignedModulo64);
    }
    // The display settings record behind DispSettingSetMaskBit's literal
    // word and the 5-column display table behind DispGridSet5/DispGridClear5's,
    // so that the real routines run.
    static constexpr u32 kDisplaySettings = 0x02368000, kDisplayGrid = 0x02368100;
    void UseDisplaySettings() {
        this->Plant32(0x02008F80, kDisplaySettings);
        this->Plant32(kDisplaySettings, 0);
        this->Plant32(0x020091AC, kDisplayGrid);
        this->Plant32(0x020091C8, kDisplayGrid);
        this->Fill(kDisplayGrid, 25, 0x7);
    }
    u32 DisplayMask() { return this->Peek32(kDisplaySettings); }
    // Plants `value` in each literal word.
    void PlantPools(std::initializer_list<u32> pools, u32 value) {
        for (u32 pool : pools) this->Plant32(pool, value);
    }
    // Whether the heap holds a block of `size` bytes and heap kind `kind` at `address`.
    bool HeapHolds(u32 address, u32 size, u32 kind) {
        for (const ov29services::Block& b : this->LiveBlocks())
            if (b.address == address) return b.size == size && b.tag == kind;
        return false;
    }
    // The r0 of each call to `address`, in order.
    static std::vector<u32> R0s(u32 address) {
        std::vector<u32> out;
        for (const fentest::Call& c : fentest::callLog.To(address)) out.push_back(c.r0);
        return out;
    }
    // A window of the real window module's slot table (the main services'
    // one): the content buffer of `bytes` filled with 0x5A, its VRAM word
    // and no transfer pending, the status `status`; with the literal words
    // of the slot routines the screens call (content clear, rewind, cursor
    // set, cursor at a list point), which then run for real.
    static constexpr u32 kWindowContent = 0x0236C000, kWindowVram = 0x06004000;
    void UseWindow(u32 id, u32 bytes = 0x200, u32 status = windows::kStatusChoosing) {
        using namespace windows;
        using ov29services::kWindowSlots;
        this->UseWindowSlots();
        this->Plant32(0x02027B18, kWindowSlots);
        this->Plant32(0x02027B50, kWindowSlots + kSlotContent);
        this->Plant32(0x02027B54, kWindowSlots + kSlotContentSize);
        this->Plant32(0x02028944, kWindowSlots);
        this->Plant32(0x02028A04, kWindowSlots);
        const u32 slot = kWindowSlots + id * kSlotSize;
        this->Plant32(slot + kSlotContent, kWindowContent);
        this->Plant32(slot + kSlotContentSize, bytes);
        this->Plant32(slot + kSlotVram, kWindowVram);
        this->Plant32(slot + kSlotStatus, status);
        windowId = id;
        ResetWindow();
    }
    // The window as before any drawing: content 0x5A, nothing pending, no
    // cursor request.
    void ResetWindow() {
        using namespace windows;
        const u32 slot = WindowSlot();
        this->Fill(kWindowContent, this->Peek32(slot + kSlotContentSize), 0x5A);
        for (u32 field : {kSlotSource, kSlotDest, kSlotPending}) this->Plant32(slot + field, 0);
        this->Fill(slot + kSlotCursor, 36, 0);
    }
    u32 WindowSlot() const { return ov29services::kWindowSlots + windowId * windows::kSlotSize; }
    // Whether the window's content is all zero.
    bool ContentCleared() {
        const u32 bytes = this->Peek32(WindowSlot() + windows::kSlotContentSize);
        for (u32 i = 0; i < bytes; i++)
            if (this->Peek8(kWindowContent + i) != 0) return false;
        return true;
    }
    // Whether the whole content is on its way to VRAM.
    bool Rewound() {
        using namespace windows;
        const u32 slot = WindowSlot();
        return this->Peek32(slot + kSlotPending) == this->Peek32(slot + kSlotContentSize) &&
               this->Peek32(slot + kSlotSource) == kWindowContent && this->Peek32(slot + kSlotDest) == kWindowVram;
    }
    // The window's cursor request as {mode, x, y} when it changed since the
    // last look (the change flag is taken back), else empty.
    std::vector<u32> CursorRequest() {
        using namespace windows;
        const u32 request = WindowSlot() + kSlotCursor;
        if (this->Peek8(request + kReqChanged) == 0) return {};
        this->Put8(request + kReqChanged, 0);
        return {this->Peek32(request + kReqMode), this->Peek32(request + kReqX), this->Peek32(request + kReqY)};
    }
    u32 windowId = 0;
    // The interface sounds as the real SndPlayFromIdTable plays them: the
    // sound-id table behind its literal word (entry n: sound 0x70 + n) and a
    // recording target behind the other.
    static constexpr u32 kSoundIds = 0x0236D000, kUiSoundTarget = 0x0236D100, kUiSoundBase = 0x70;
    void UseInterfaceSounds() {
        this->Plant32(0x02017CE4, kSoundIds);
        this->Plant32(0x02017CE8, kUiSoundTarget);
        for (u32 n = 0; n < 16; n++) this->Put16(kSoundIds + 2 * n, kUiSoundBase + n);
        this->Spy(kUiSoundTarget);
    }
    // The interface sounds played, by table entry.
    static std::vector<u32> UiSounds() {
        std::vector<u32> out;
        for (const fentest::Call& c : fentest::callLog.To(kUiSoundTarget)) out.push_back(c.r0 - kUiSoundBase);
        return out;
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    static std::vector<u32> Order() { return fentest::callLog.Order(); }
};

using ScreensTest = ScreensTestOn<fentest::GameTest>;

} // namespace ov01test
