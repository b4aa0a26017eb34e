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
// values), and the texts behind their text words: 0x4000 (A) or 0x6000 (B)
// plus the word's low twelve bits.
constexpr u32 kXaB = 0xE100, kXaC = 0x2003, kXaLeave = 0xF800;
constexpr u32 kXbP = 0x2400, kXbQ = 0x2200, kXbR = 0x3400, kXbS = 0x3600;
inline u32 XferAText(u32 pool) { return 0x4000 + (pool & 0xFFF); }
inline u32 XferBText(u32 pool) { return 0x6000 + (pool & 0xFFF); }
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

    std::array<u32, kSavedIndexSlots> savedIndex{};
};

using PeerTest = PeerTestOn<fentest::GameTest>;

} // namespace ov07test
