// The peer scenes' fixture: overlay 7 loaded (its signature words planted),
// the main program's real heap (game/tests/fixture/main_services.h), the pointer
// words of the link sequence and scene A behind the literal words of their
// routines, overlay 1's saved-index store as a double that keeps the slots
// the scenes write (overlay 1's store has no translation), and the prompt
// routines' main-program targets (the cursor routine and the text-prompt
// opener, whose addresses no Part gives) at planted addresses the tests
// double. On request: the sub-scenes' literal words, the real text prompt
// step over the prompt block, the save path's real sleep-mode switches and
// pointer sprite, the division hooks, and one window of the real slot table
// with the interface sounds (game/tests/fixture/window_slot.h). PeerTestOn
// takes the console's fixture (window_peer_fixture.h puts it over the real
// window module).
#pragma once

#include <array>
#include <deque>
#include <vector>

#include "game/main/windows/layout.h"
#include "game/overlays/ov07/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/window_slot.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov07test {
using namespace ov07;

constexpr u32 kCursorRoutine = 0x02351000, kMessageOpenRoutine = 0x02351100;
constexpr u32 kLinkStepPtr = 0x02350000, kSceneAPtr = 0x02350004, kXferAPtr = 0x02350008, kXferBPtr = 0x0235000C,
              kSceneBPtr = 0x02350010;
constexpr u32 kSavedIndexSlots = 0x16;
// The states sub-scenes A and B read through their literal words (test
// values), and the texts behind their text words: 0x14000 (A) or 0x16000 (B)
// plus the word's low twelve bits, past a halfword so that a text word is seen taken whole.
constexpr u32 kXaB = 0x1E100, kXaC = 0x22003, kXaLeave = 0x3F800;
constexpr u32 kXbP = 0x12400, kXbQ = 0x22200, kXbR = 0x33400, kXbS = 0x43600;
inline u32 XferAText(u32 pool) { return 0x14000 + (pool & 0xFFF); }
inline u32 XferBText(u32 pool) { return 0x16000 + (pool & 0xFFF); }
// The frame-control record and the pointer sprite's object and blink records
// the save path's real sleep-mode and pointer routines work on.
constexpr u32 kFrameControl = 0x02363000, kPointerObject = 0x02363100, kPointerBlink = 0x02363200;
constexpr u32 kFcSleepAllowed = 1;
// The prompt module's block pointer variable and the block as the prompt
// system creates it (44 bytes, zero); +20 the prompt's state.
constexpr u32 kPromptVar = 0x02364000, kPromptBlock = 0x02364010, kPromptBlockBytes = 44, kPbState = 20;
constexpr u32 kTextPromptFinished = 9;

template <class Base>
class PeerTestOn : public fentest::WithWindowSlot<ov29services::WithMainServices<Base>> {
protected:
    void SetUp() override {
        ov29services::WithMainServices<Base>::SetUp();
        this->PlantOverlaySignature(7);
        for (u32 pool :
             {kLinkStepCreatePool, kLinkStepSetParamPool, kLinkStepRunPool, kLinkStepStatusPool, kLinkStepFreePool})
            this->Plant32(pool, kLinkStepPtr);
        this->Plant32(kLinkStepPtr, 0);
        this->PlantZero(kPromptVar, 4); // no prompt block until the prompt system or UseTextPrompt makes one
        const std::pair<std::vector<u32>, u32> pointers[] = {
            {{kSceneACreatePool, kSceneAUpdatePool, kSceneAFreePool}, kSceneAPtr},
            {{kXferACreatePool, kXferARunPool, kXferAFreePool}, kXferAPtr},
            {{kXferBCreatePool, kXferBRunPool, kXferBFreePool, kXferBChangedPool}, kXferBPtr},
            {{kSceneBCreatePool, kSceneBUpdatePool, kSceneBFreePool, kSceneBMarkedCountPool}, kSceneBPtr},
        };
        for (const auto& [pools, word] : pointers) {
            for (u32 pool : pools) this->Plant32(pool, word);
            this->Plant32(word, 0);
        }
        // Ov1SavedIndexGetE (slot) -> the value last kept; Ov1SavedIndexSetE (slot, value).
        savedIndex.fill(0);
        this->Fake(Ov1SavedIndexGetE_routine.address, [this](u32* r) {
            EXPECT_LT(r[0], kSavedIndexSlots) << "a slot overlay 7 uses";
            return r[0] < kSavedIndexSlots ? savedIndex[r[0]] : 0u;
        });
        this->Fake(Ov1SavedIndexSetE_routine.address, [this](u32* r) {
            EXPECT_LT(r[0], kSavedIndexSlots) << "a slot overlay 7 uses";
            if (r[0] < kSavedIndexSlots) savedIndex[r[0]] = r[1];
        });
        this->UseGameHeap();
        this->Plant32(kChoiceCursorPool, kCursorRoutine);
        this->Plant32(kMessageOpenPool, kMessageOpenRoutine);
        RecompForgetLoadedOverlays();
    }
    // Sub-scene A's state and text words; its two check routines' and two
    // answer handlers' words name addresses the tests give.
    void PlantXferAWords() {
        for (u32 pool = 0x0233F59C; pool <= 0x0233F608; pool += 4) this->Plant32(pool, XferAText(pool));
        const std::pair<u32, u32> words[] = {
            {0x0233F594, kXaB},       {0x0233F598, kXaC},       {0x0233F5A4, kXaLeave},   {0x0233F5B0, kXaC - 3},
            {0x0233F5BC, kXaC - 2},   {0x0233F5EC, kXaC - 1},   {0x0233F5F4, kXaB + 1},   {0x0233F5FC, kXaB + 2},
            {0x0233F600, kXaB + 3},   {0x0233F604, kXaB + 4},   {0x0233F5A8, 0x0233A000}, {0x0233F5AC, 0x0233A100},
            {0x0233F5B4, 0x0233EA74}, {0x0233F5B8, 0x0233A200}, {0x0233F5D0, 0x02362100}, {0x0233F5E0, 0x02362200}};
        for (const auto& [pool, value] : words) this->Plant32(pool, value);
    }
    // Sub-scene B's state and text words.
    void PlantXferBWords() {
        for (u32 pool = 0x0233E4BC; pool <= 0x0233E510; pool += 4) this->Plant32(pool, XferBText(pool));
        const std::pair<u32, u32> states[] = {
            {0x0233E4AC, kXbP},     {0x0233E4B0, kXbQ},     {0x0233E4B4, kXbR},     {0x0233E4B8, kXbS},
            {0x0233E4C0, kXbS},     {0x0233E4C4, 0x1002},   {0x0233E4C8, 0x1003},   {0x0233E4D0, 0x1004},
            {0x0233E4EC, 0x1005},   {0x0233E4D8, 0x1006},   {0x0233E4F0, kXbQ - 1}, {0x0233E4F4, kXbQ + 1},
            {0x0233E4F8, kXbP + 1}, {0x0233E500, kXbP + 2}, {0x0233E508, kXbR - 1}, {0x0233E50C, kXbS + 1}};
        for (const auto& [pool, value] : states) this->Plant32(pool, value);
    }
    // The save path: the real sleep-mode switches and pointer sprite over
    // planted records (the lid mute they restore has no translation: a
    // recording double), and the save writer as a double that answers
    // `saveAnswer` (it needs backup memory) and notes what the screen was
    // at the save: whether sleep was off and the pointer showing.
    void UseSavePath() {
        using namespace windows;
        this->Plant32(0x020035E0, kFrameControl);
        this->Fill(kFrameControl, 16, 0);
        this->Put8(kFrameControl + kFcSleepAllowed, 1);
        for (u32 pool : {0x02029FB4u, 0x02029FE0u}) this->Plant32(pool, kPointerObject);
        for (u32 pool : {0x02029FB8u, 0x02029FE4u}) this->Plant32(pool, kPointerBlink);
        this->Fill(kPointerObject, 64, 0);
        this->Put16(kPointerObject + kObjRecFlags, kObjRecHidden);
        this->Fill(kPointerBlink, 8, 0xEE);
        saves.clear();
        this->Spy(LidMuteRestore_routine.address);
        this->Fake(SaveDataWrite_routine.address, [this](u32* r) {
            saves.push_back({r[0], !SleepAllowed(), PointerShowing()});
            return saveAnswer;
        });
    }
    bool SleepAllowed() { return this->Peek8(kFrameControl + kFcSleepAllowed) != 0; }
    bool PointerShowing() {
        return (this->Peek16(kPointerObject + windows::kObjRecFlags) & windows::kObjRecHidden) == 0;
    }
    // The pointer's place and blink byte.
    std::vector<u32> PointerPlace() {
        return {this->Peek16(kPointerObject + windows::kObjRecX), this->Peek16(kPointerObject + windows::kObjRecY),
                this->Peek8(kPointerBlink)};
    }
    struct Save {
        u32 kind;
        bool sleepOff, pointerShowing;
        bool operator==(const Save&) const = default;
    };
    std::vector<Save> saves;
    u32 saveAnswer = 0;

    // The real text prompt step over the prompt block: the test scripts, one
    // call at a time, whether the text box has finished with the prompt (a
    // nonzero word in `message`: the block in its finished state), and the
    // real step reports it. The block is the prompt system's where one was
    // created (the choice prompt shares it), else a planted one.
    void UseTextPrompt() {
        this->Plant32(0x02046D1C, kPromptVar);
        if (this->Peek32(kPromptVar) == 0) {
            this->Plant32(kPromptVar, kPromptBlock);
            this->Fill(kPromptBlock, kPromptBlockBytes, 0);
        }
        message.clear();
        this->MarkPassThrough(TextPromptUpdate_routine.address);
        this->Spy(TextPromptUpdate_routine.address, [this](u32*) {
            if (fentest::PopFront(message, 0u) != 0)
                RecompWrite32(RecompRead32(kPromptVar) + kPbState, kTextPromptFinished);
            TextPromptUpdate();
        });
    }
    std::deque<u32> message;

    // Whether the heap holds a block of kind 8 and `size` bytes at `address`.
    bool HeapHolds(u32 address, u32 size) {
        for (const ov29services::Block& b : this->LiveBlocks())
            if (b.address == address) return b.size == size && b.tag == kWorkHeapKind;
        return false;
    }
    // A recording double that runs the real routine: its calls show in the log.
    void Through(u32 address, void (*real)()) { fentest::RegistryTest::Through(address, real); }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    // The division hooks as the runtime's arithmetic hooks work them out
    // (the test registry holds the game's rows only): signed 32-bit quotient
    // and remainder, unsigned 64-bit quotient and remainder, a 64-bit
    // divisor of 0 leaving the dividend.
    void UseDivisionHooks() {
        this->Double(HookDivS32_routine.address, [] {
            fentest::SignedDivide(recomp.regs);
            fen::ReturnToLr();
        });
        this->Double(HookDivU64_routine.address, [] {
            fentest::UnsignedDivide64(recomp.regs);
            fen::ReturnToLr();
        });
        this->Double(HookModU64_routine.address, [] {
            fentest::UnsignedModulo64(recomp.regs);
            fen::ReturnToLr();
        });
    }

    // With the block gone a free neither stores nor calls anything: the heap
    // takes a free of 0 silently, so only a recorded MemFree shows one. The
    // heap's MemFree is not run after this, and the call log is cleared.
    void ExpectASecondFreeDoesNothing(const fen::Routine& free) {
        this->Spy(MemFree_routine.address);
        this->CallDoingNothing(free, {}); // no call, MemFree(0) among them
    }

    std::array<u32, kSavedIndexSlots> savedIndex{};

    // A scalar field of a work block and its width, from the block's layout.
    struct Field {
        u32 at, width;
    };
    // Every store the watch saw into one of `fields` of `block` must be of the
    // field's width at its start: most hold small values (states, flags, counts),
    // whose bytes a store of the next width would leave the same.
    // A byte-wise fill or copy (a run of four or more byte stores at rising
    // addresses) is left out: it is a callee's loop, not a field's store.
    static void ExpectFieldWidths(fentest::MemoryWatch& watch, u32 block, const std::vector<Field>& fields) {
        const std::vector<fentest::BusStore> all = watch.Stores();
        std::vector<bool> inRun(all.size(), false);
        for (size_t i = 0; i < all.size();) {
            size_t j = i + 1;
            while (j < all.size() && all[j].width == 1 && all[j - 1].width == 1 &&
                   all[j].address == all[j - 1].address + 1)
                j++;
            if (j - i >= 4)
                for (size_t k = i; k < j; k++) inRun[k] = true;
            i = j;
        }
        for (size_t i = 0; i < all.size(); i++) {
            if (inRun[i]) continue;
            const fentest::BusStore& s = all[i];
            for (const Field& f : fields)
                if (s.address + s.width > block + f.at && s.address < block + f.at + f.width) {
                    EXPECT_TRUE(s.address == block + f.at && s.width == f.width)
                        << "block +0x" << std::hex << f.at << " (" << f.width << " bytes) stored at +0x"
                        << s.address - block << " as " << s.width << " bytes: 0x" << s.value;
                }
        }
    }
    // Calls `routine`; where no watch of the test's own runs, its stores into
    // the block's fields are checked for their widths.
    fentest::GuestCallResult CallCheckingFields(const fen::Routine& routine, std::initializer_list<u32> args,
                                                u32 block, const std::vector<Field>& fields) {
        if (this->nds->StoreLog()) return this->Call(routine, args);
        fentest::MemoryWatch watch = this->WatchMemory();
        const fentest::GuestCallResult out = this->Call(routine, args);
        ExpectFieldWidths(watch, block, fields);
        return out;
    }
    // Calls a create routine and checks its stores into the fields of the block
    // it leaves in `pointerWord`; the block.
    u32 CreateCheckingFields(const fen::Routine& routine, std::initializer_list<u32> args, u32 pointerWord,
                             const std::vector<Field>& fields) {
        if (this->nds->StoreLog()) {
            this->Call(routine, args);
            return this->Peek32(pointerWord);
        }
        fentest::MemoryWatch watch = this->WatchMemory();
        this->Call(routine, args);
        const u32 block = this->Peek32(pointerWord);
        ExpectFieldWidths(watch, block, fields);
        return block;
    }

    // The blocks' scalar fields.
    inline static const std::vector<Field> kLinkStepFields{
        {kLkState, 4}, {kLkResult, 4}, {kLkFinalByte, 1}, {kLkParam, 4}, {kLkHasParam, 1}};
    inline static const std::vector<Field> kSceneAFields{{kSaState, 4}};
    inline static const std::vector<Field> kLinkStartFields{{kLsState, 4}};
    inline static const std::vector<Field> kSceneBFields = [] {
        std::vector<Field> f{{kSbState, 4},           {kSbMenuId, 1},           {kSbEntryCount, 4},
                             {kSbSelected, 4},        {kSbMenuSetup, 4},        {kSbMenuSetup + 4, 4},
                             {kSbMenuSetup + 8, 2},   {kSbMenuSetup + 12, 4},   {kSbPanel, 4},
                             {kSbPrompt, 4},          {kSbItemFlagsAddress, 4}, {kSbChanged, 1},
                             {kSbRemovalConfirmed, 1}};
        for (u32 i = 0; i < kSbEntryCapacity; i++) {
            f.push_back({kSbEntries + kSbEntryBytes * i, 2});
            f.push_back({kSbEntries + kSbEntryBytes * i + kSbEntryMark, 1});
        }
        for (u32 i = 0; i < 4; i++) f.push_back({kSbItemFlags + i, 1});
        return f;
    }();
    inline static const std::vector<Field> kXferAFields{{kXaState, 4},
                                                        {kXaWord4, 4},
                                                        {kXaRole, 4},
                                                        {0x5C, 4},
                                                        {0x60, 4},
                                                        {0x64, 4},
                                                        {0x68, 4},
                                                        {0x6C, 4},
                                                        {0x70, 1},
                                                        {0x74, 4},
                                                        {0x78, 4},
                                                        {0x7C, 4},
                                                        {0x80, 4},
                                                        {0x84, 4},
                                                        {0x88, 1},
                                                        {kXaRoleByte, 1},
                                                        {kXaAccepted, 1},
                                                        {kXaQuestionReady, 1},
                                                        {kXaInfoArea, 4},
                                                        {kXaByteD4, 1},
                                                        // the sent records' headers: kind, 0, language, sum
                                                        {kXaSentIdRecord, 1},
                                                        {kXaSentIdRecord + 1, 1},
                                                        {kXaSentIdRecord + 2, 1},
                                                        {kXaSentIdRecord + 3, 1},
                                                        {kXaSentName, 1},
                                                        {kXaSentName + 1, 1},
                                                        {kXaSentName + 2, 1},
                                                        {kXaSentName + 3, 1}};
    inline static const std::vector<Field> kXferBFields{
        {kXbState, 4},  {kXbSlot, 4},    {kXbDialogResult, 4}, {kXbCodeLo, 4},
        {kXbCodeHi, 4}, {kXbChanged, 1}, {kXbCodeEditable, 1}, {kXbEntryResult, 1}};
};

using PeerTest = PeerTestOn<fentest::GameTest>;

} // namespace ov07test
