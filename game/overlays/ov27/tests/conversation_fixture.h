// The conversation screen's fixture: GameTest with overlays 11 and 27 loaded
// (their signature words planted) over the main services of
// `game/tests/fixture/main_services.h` (the real heap and formatted print) and the
// window model of `game/tests/fixture/screen_windows.h`. Behind the pool
// words of the routines they reach lie: the block holder and an `Ov27Block`
// as the screen's caller leaves it (window ids 0xFE, the other bytes 0xA5),
// the state routine's literal words (a distinct value each), a GameState with
// its held records and stored list, the record list's and the storage
// list's globals with their mark arrays, the picture places, the script
// host's mailbox and overlay 11's work pointer (empty).
//
// Recorded doubles stand for: the window manager (the model), the name and
// tag formatters (as in the trading screen's fixture), the storage list's
// creation (it builds a 6336-byte list object over the window system), the
// stored list's capacity (game variables) and the id marks of a new record
// (the progress block). The trace lines are formatted by the real routine
// behind a recording row that keeps their arguments.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/main/prompts/layout.h"
#include "game/main/state/layout.h"
#include "game/overlays/ov27/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/guest_string.h"
#include "game/tests/fixture/screen_windows.h"

namespace ov27test {
using namespace ov27;

constexpr u32 kHolder = 0x02200000, kBlock = 0x02200100, kBlockBytes = 1100;
constexpr u32 kOv11WorkCell = 0x02200008;
constexpr u32 kGameStateCell = 0x021FFF00, kGameState = 0x02201000;
constexpr u32 kRecListGlobals = 0x02209000, kStorageGlobals = 0x02209020, kStorageMarks = 0x0220A000;
constexpr u32 kValueGlobal = 0x02209040, kInfoGlobal = 0x02209044, kExtraGlobal = 0x02209048;
constexpr u32 kCursorMemory = 0x02209060, kPlaceTable = 0x02209100;
constexpr u32 kBase = 0x2000;        // the base word: flags of some prints and base of their text ids
constexpr u32 kStoreCapacity = 1000; // what the stored list's capacity answers
constexpr u32 kStorageWindow = 0x33; // what the storage list's creation answers

// The block-holder words of the five routines.
constexpr u32 kBlockPools[] = {0x0238A924, 0x0238A95C, 0x0238A994, 0x0238B920, 0x0238C944};
// The state routine's literal words other than the block holder; each holds
// a value of its own, the address of a zero word at its offset from kWords
// (so that a trace line formats an empty text), the base word kBase.
constexpr u32 kPoolFirst = 0x0238B924, kPoolLast = 0x0238BA28, kWords = 0x0220B000;
constexpr u32 WordOf(u32 pool) { return kWords + (pool - kPoolFirst); }

class ConversationTest : public screenwindows::WithWindowModel<ov29services::WithMainServices<fentest::GameTest>> {
protected:
    void SetUp() override {
        WithWindowModel::SetUp();
        PlantOverlaySignature(11);
        PlantOverlaySignature(27);
        UseGameHeap();
        UseFormatter();
        UseWindowModel();
        for (u32 pool : kBlockPools) Plant32(pool, kHolder);
        Plant32(kHolder, kBlock);
        FreshBlock();
        for (u32 pool = kPoolFirst; pool <= kPoolLast; pool += 4) Plant32(pool, WordOf(pool));
        Fill(kWords, kPoolLast + 4 - kPoolFirst, 0);
        Plant32(0x0238B940, kBase);
        Plant32(0x0238B920, kHolder);
        UseGameState();
        UseServices();
    }
    // The block as its creator leaves it: both window ids none, the item
    // record set, every other byte 0xA5.
    void FreshBlock() {
        Fill(kBlock, kBlockBytes, 0xA5);
        Put8(kBlock + kBkHostBox, kNoWindow);
        Put8(kBlock + kBkMenu, kNoWindow);
        Item(1, 20);
    }
    void Item(u32 count, u32 id) {
        Put8(kBlock + kBkItem, 1);
        Put8(kBlock + kBkItem + 1, 0);
        Put16(kBlock + kBkItemCount, count);
        Put16(kBlock + kBkItemId, id);
    }

    // ---- GameState: held records and the stored list --------------------------
    void UseGameState() {
        Fill(kGameState, gamestate::kGameStateBytes, 0);
        Plant32(kGameStateCell, kGameState);
        for (u32 pool : {0x0200D30Cu, 0x0200FDACu, 0x0201005Cu, 0x0200FA64u}) Plant32(pool, kGameStateCell);
        Plant32(kGameState + gamestate::kCurrentArray, kGameState);
        Plant32(0x0200F38C, GameRecsPack_routine.address);
    }
    void Held(u32 n) {
        Fill(kGameState, 300, 0);
        for (u32 i = 0; i < n; i++) {
            Put8(kGameState + 6 * i, 1);
            Put16(kGameState + 6 * i + 4, 20);
        }
    }
    void Stored(u32 n) {
        Fill(kGameState + gamestate::kStoreIds, 2000, 0);
        for (u32 i = 0; i < n; i++) Put16(kGameState + gamestate::kStoreIds + 2 * i, 20);
    }

    // ---- Services -------------------------------------------------------------
    u32 storeCapacity = kStoreCapacity;
    void UseServices() {
        storeCapacity = kStoreCapacity;
        this->PlantStringWordTest();
        Fake(GameRecFormatNameA_routine.address, [this](u32* r) {
            fentest::PutGuestString(r[0],
                                    "A" + std::to_string(Peek16(r[1] + 4)) + "x" + std::to_string(Peek16(r[1] + 2)));
        });
        Fake(TextTagFormat_routine.address, [this](u32* r) {
            const std::string source = String(r[2]);
            const u32 n = std::min<u32>(static_cast<u32>(source.size()), r[1] - 1);
            fentest::PutGuestString(r[0], source.substr(0, n));
        });
        // The trace lines run for real behind a recording row.
        MarkPassThrough(DebugFormat256_routine.address);
        Spy(DebugFormat256_routine.address, [](u32*) { DebugFormat256(); });
        Fake(GameVarArrCapacity_routine.address, [this](u32*) { return storeCapacity; });
        // G01WorkCreate(mode, unused, lines).
        Fake(G01WorkCreate_routine.address, [](u32*) { return kStorageWindow; });
        Spy(ProgressMarkId_routine.address);
        // The record list's globals; the storage list's globals and marks.
        Fill(kRecListGlobals, 16, 0);
        for (u32 pool : {0x020423B4u, 0x02042740u}) Plant32(pool, kRecListGlobals);
        Fill(kStorageGlobals, 20, 0);
        for (u32 pool : {0x02042F88u, 0x02043214u}) Plant32(pool, kStorageGlobals);
        Plant32(kStorageGlobals + prompts::kG01Marks, kStorageMarks);
        Fill(kStorageMarks, 1000, 1);
        Fill(kCursorMemory, 32, 0);
        Plant32(0x02029ED4, kCursorMemory);
        Plant32(0x02029EE4, kCursorMemory);
        for (u32 pool : {0x020442C0u, 0x02044304u, 0x02044334u}) Plant32(pool, kInfoGlobal);
        for (u32 pool : {0x02044468u, 0x020444ACu, 0x020444ECu}) Plant32(pool, kValueGlobal);
        for (u32 pool : {0x020445BCu, 0x02044600u}) Plant32(pool, kExtraGlobal);
        PlantZero(kValueGlobal, 12); // no panel open: the list's close finds none to close
        Plant32(0x0204D844, kPlaceTable);
        Fill(kPlaceTable, 24, 0);
        Put16(kPlaceTable, 10);
        Put16(kPlaceTable + 2, 20);
        Plant32(0x022DC530, kOv11WorkCell);
        Plant32(kOv11WorkCell, 0);
        // Ov11WorkFlagSet runs for real behind a recording row.
        MarkPassThrough(Ov11WorkFlagSet_routine.address);
        Spy(Ov11WorkFlagSet_routine.address, [](u32*) { Ov11WorkFlagSet(); });
    }
    // Marks of the record list (50 words) and the storage list (1000 bytes).
    u32 RecMarks() { return Peek32(kRecListGlobals + prompts::kRecListMarks); }
    void UseRecordMarks() {
        const u32 marks = Call(MemAlloc_routine, {200, 8}).r0;
        Plant32(kRecListGlobals + prompts::kRecListMarks, marks);
        Fill(marks, 200, 1);
    }

    // Enters a state; outside a test's own watch, the block's words and window bytes checked at their
    // widths (a small state over a small one shows its width only there).
    u32 Enter(u32 state) {
        if (nds->StoreLog()) return Call(Ov27SetState_routine, {state}).r0;
        fentest::MemoryWatch watch = WatchMemory();
        const u32 r0 = Call(Ov27SetState_routine, {state}).r0;
        watch.ExpectFieldWidths([](u32 a) -> u32 {
            for (u32 word : {kBkState, kBkNext, kBkParamWord})
                if (a == kBlock + word) return 4;
            for (u32 byte : {kBkTextBox, kBkMenu, kBkFlag})
                if (a == kBlock + byte) return 1;
            return 0;
        });
        return r0;
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    static u32 Count(u32 address) { return fentest::callLog.Count(address); }
    static std::vector<fentest::Call> Calls(u32 address) { return fentest::callLog.To(address); }
    // The trace lines' format words, in order.
    static std::vector<u32> Traces() { return IdsTo(DebugFormat256_routine.address); }
};

} // namespace ov27test
