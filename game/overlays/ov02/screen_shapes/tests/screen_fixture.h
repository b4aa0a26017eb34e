// The screens' fixture: overlay 2 loaded with a real button bar record (the
// screen state), both fade records with the real fade start and frame delay
// over real task queues, the real plane changes (their calls recorded), the
// real key and touch checks over a planted input record, the cue's sound
// entry recording, and every successor word planted with a marker of its own.
// The message panel, the forwarder, the wireless driver workers and the
// settings block, and the base's loaders (names, notices, messages, icons,
// each with file and canvas work no screen step looks at) are recording
// doubles per their contracts.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "game/overlays/ov02/tests/ov2_fixture.h"

namespace ov02test {

class ScreenTest : public Ov2Test {
protected:
    static constexpr u32 kBarGlobal = 0x02108000, kBar = 0x02108010, kBarNode = 0x02108040;
    static constexpr u32 kFadeGlobal = 0x02108080, kFades = 0x02108090, kFadeKinds = 0x021080C0;
    static constexpr u32 kBlendSub = 0x02108200, kBlendMain = 0x02108210;
    static constexpr u32 kLock = 0x02108100, kHolder = 0x02108110, kInput = 0x02108120;
    static constexpr u32 kEffectGlobal = 0x02108180, kEffectBlock = 0x02108190, kCueEntry = 0x020FF100;
    static constexpr u32 kSettingsGlobal = 0x021081F0, kSettings = 0x02109000, kSubDisplayControl = 0x021081E0;
    static constexpr u32 kStepCurrentAddress = kStepControl + kStepCurrent;
    static constexpr u32 kNoStep = 0xDEAD0000;

    void SetUp() override {
        Ov2Test::SetUp();
        CreateHeap();
        PlantQueues(40); // fades post nodes no V-blank takes back
        UseListDoubles();
        // The screen state: one bar record, nothing chosen, not closing.
        Plant32(0x023346A0, kBarGlobal), Plant32(kBarGlobal, kBar);
        Fill(kBar, kBarBytes, 0);
        Plant32(kBar + kBarTask, kBarNode);
        Put8(kBar + kBarChoice, 0xFF);
        Plant32(0x023346D4, Ov2StoreWord8_routine.address), Plant32(0x023346D8, 0x0233ABCD);
        Fill(kBarNode, 20, 0);
        Ov2Double(Ov2ButtonBarCreate_routine.address);
        // Both engines' fade records, idle; the fade start's kind table and blend registers.
        Plant32(kFadeBlockPool, kFadeGlobal), Plant32(kFadeGlobal, kFades);
        Fill(kFades, 2 * kFadeRecordBytes, 0);
        Plant32(kFadeKindTablePool, kFadeKinds);
        PlantBytes(kFadeKinds, {0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x00, 0xF0, 0x08});
        Plant32(kBlendRegisterPoolA, kBlendSub), Plant32(kBlendRegisterPoolB, kBlendMain);
        Plant32(kFadeTaskPool, 0x0234D9B8);
        // Input: unlocked, an empty record behind every check's words.
        Put16(kLock, 0);
        Plant32(kHolder + kHolderRecord, kInput);
        Fill(kInput, kInputRecordBytes, 0);
        for (u32 pair : {0x0234EBF4u, 0x0234EC34u, 0x0234EC74u, 0x0234ECFCu, 0x0234ED84u, 0x0234EE94u})
            Plant32(pair, kLock), Plant32(pair + 4, kHolder);
        // Cues reach the sound block's entry through Ov2ObjectField148's words.
        Plant32(0x023480FC, kEffectGlobal), Plant32(kEffectGlobal, kEffectBlock);
        Plant32(0x02348100, kCueEntry);
        Spy(kCueEntry);
        // The connection settings block behind Ov2RecordAt1024's word.
        Plant32(0x02347528, kSettingsGlobal), Plant32(kSettingsGlobal, kSettings);
        Fill(kSettings, 0x500, 0);
        Plant32(kStepCurrentAddress, kNoStep);
        // The planes and the frame delay run for real, their calls recorded.
        Plant32(kSubDisplayControlShowPool, kSubDisplayControl),
            Plant32(kSubDisplayControlHidePool, kSubDisplayControl);
        Plant32(kFrameDelayRecordPool, kFadeGlobal), Plant32(kFrameDelayTaskPool, 0x0234DB40);
        Recorded<Ov2SetVisiblePlanes>(Ov2SetVisiblePlanes_routine.address);
        Recorded<Ov2ClearVisiblePlanes>(Ov2ClearVisiblePlanes_routine.address);
        Recorded<Ov2FrameDelayStart>(Ov2FrameDelayStart_routine.address);
        for (u32 a :
             {Ov2StepForwardB_routine.address, Ov2MessagePanelOpen_routine.address, Ov2StepSlotCall_routine.address,
              Ov2NameLoad_routine.address, Ov2CopyNamed_routine.address, Ov2CopyNamedA_routine.address,
              Ov2NoticeShow_routine.address, Ov2MessageShow_routine.address, Ov2AnimIconCreate_routine.address,
              Ov2AnimIconDestroy_routine.address, Ov2BgCanvasEnd_routine.address, Ov2NoticeHide_routine.address})
            Ov2Double(a);
    }

    // The real file loading and release over the fixture's host file table:
    // the name buffer with its mode letters, the archive block's count ring.
    static constexpr u32 kNameBuffer = 0x02108300, kLetters = 0x02108380, kSuffix = 0x02108390;
    static constexpr u32 kArchiveGlobal = 0x021083A0, kArchiveBlock = 0x02108400, kCountRing = 0x02108500;
    void UseFiles() {
        Plant32(0x02334DA0, kNameBuffer), Fill(kNameBuffer, 64, 0);
        Plant32(0x02334DA4, kLetters), PlantString(kLetters, "ABCDEFG");
        Plant32(0x0234CF74, kSuffix), PlantString(kSuffix, "_lz");
        Plant32(0x0234CF70, kArchiveGlobal), Plant32(0x0234CFA8, kArchiveGlobal);
        Plant32(kArchiveGlobal, kArchiveBlock), Plant32(kArchiveBlock + 132, kCountRing);
        PlantRing(kCountRing, 33, std::vector<u32>(32, 0));
        UseFileSystem();
    }
    // The blocks in use on the overlay's heap.
    std::vector<HeapBlock> Used() { return Blocks(kArena + kHeapUsedList); }

    // A recording double that runs the linked routine itself: its calls are
    // logged and what it does to guest memory happens.
    template <void (*Linked)()>
    void Recorded(u32 address) {
        Ov2Double(address, [](u32*) { Linked(); });
        MarkPassThrough(address);
    }

    void Ov2Script(u32 address, std::vector<u32> results, u32 after = 0) {
        Ov2Double(address, fentest::Scripted(std::move(results), after));
    }
    void Ov2Returns(u32 address, u32 value) { Ov2Double(address, fentest::ReturnsValue(value)); }

    // The marker a successor word holds: the word's own address with a tag.
    static constexpr u32 Marker(u32 pool) { return 0x0E000000 | (pool & 0xFFFFFF); }
    void PlantSuccessors(std::initializer_list<u32> pools) {
        for (u32 p : pools) Plant32(p, Marker(p));
    }
    // Runs one step (or routine) as the main loop calls it.
    void Run(u32 address) { CallAt(address, {}); }
    u32 Named() { return Peek32(kStepCurrentAddress); }
    void ResetNamed() { Plant32(kStepCurrentAddress, kNoStep); }

    // The screen state as the steps read it.
    void Choose(s32 choice) { Put8(kBar + kBarChoice, static_cast<u32>(choice)); }
    s32 Choice() { return static_cast<s8>(Peek8(kBar + kBarChoice)); }
    bool Locked() { return Peek8(kBar + kBarLocked) != 0; }
    void SetClosing(bool closing) { Put8(kBar + kBarClosing, closing ? 1 : 0); }
    bool Closing() { return Peek8(kBar + kBarClosing) != 0; }
    // Engine 1's fade record comes first.
    static u32 Fade(u32 engine) { return kFades + (engine == 1 ? 0 : kFadeRecordBytes); }
    void SetBusy(u32 engine, bool busy) { Put8(Fade(engine) + kFadeRunning, busy ? 1 : 0); }
    // The hand-over pairs.
    std::vector<u32> PairA() { return {Peek32(kStepControl + kStepPairA), Peek32(kStepControl + kStepPairA + 4)}; }
    std::vector<u32> PairB() { return {Peek32(kStepControl + kStepPairB), Peek32(kStepControl + kStepPairB + 4)}; }
    void SetPairA(u32 a, u32 b) { Plant32(kStepControl + kStepPairA, a), Plant32(kStepControl + kStepPairA + 4, b); }
    void SetPairB(u32 a, u32 b) { Plant32(kStepControl + kStepPairB, a), Plant32(kStepControl + kStepPairB + 4, b); }

    // Keys newly pressed and pressed-or-repeating this frame; a touch beginning at (x, y).
    void Press(u32 keys) { Put16(kInput + kInputPressed, keys), Put16(kInput + kInputRepeat, keys); }
    void Repeat(u32 keys) { Put16(kInput + kInputRepeat, keys); }
    void Touch(u32 x, u32 y) {
        Put16(kInput + kInputTouchX, x), Put16(kInput + kInputTouchY, y);
        Put8(kInput + kInputTouchFlags, 2);
    }
    void NoInput() { Fill(kInput, kInputRecordBytes, 0); }

    // The cues given, in order.
    std::vector<u32> Cues() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(kCueEntry)) {
            EXPECT_EQ(c.r0, kEffectBlock + 148) << "the cue goes to the sound block's handle";
            EXPECT_EQ(c.r1, 0u);
            out.push_back(c.r2);
        }
        return out;
    }
    // (r0, r1) of each call to a double.
    std::vector<std::vector<u32>> Args2(u32 address) {
        std::vector<std::vector<u32>> out;
        for (const fentest::Call& c : CallsTo(address)) out.push_back({c.r0, c.r1});
        return out;
    }
    // The fade a step started on an engine: {kind, frames, blend control's targets}.
    std::vector<u32> Started(u32 engine) {
        const u32 reg = engine == 1 ? kBlendSub : kBlendMain;
        if (Peek8(Fade(engine) + kFadeRunning) == 0) return {};
        return {Peek8(Fade(engine) + kFadeKind), Peek16(Fade(engine) + kFadeFrames), Peek16(reg) & 0x3Fu};
    }
};

} // namespace ov02test
