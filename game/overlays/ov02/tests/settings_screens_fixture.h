// Screen steps: connection form and settings screens. The overlay-2 fixture
// with what these screens run on: a real heap and task queues, the settings
// block behind its word, the input record behind the input checks' words,
// the feedback cues recorded at the sound entry's target, the step ground's
// message panel and slot commits on request, and doubles per their contracts
// for overlay 0's routines that have no translation.
#pragma once

#include <string>
#include <vector>

#include "game/overlays/ov02/tests/step_fixture.h"

namespace ov02test {

class SettingsScreenTest : public Ov2StepGround {
protected:
    static constexpr u32 kSettings = 0x02130000, kProfile = kSettings + kSettingsWork;
    static constexpr u32 kSettingsVar = 0x0212FFF0;
    static constexpr u32 kInputLock = 0x02131000, kInputHolder = 0x02131010, kInput = 0x02131020;
    static constexpr u32 kSoundBlockVar = 0x02131100, kSoundBlock = 0x02131200, kDisplayBlock = 0x02132000,
                         kDisplayVar = 0x02131FF0;
    // Stand-ins at free overlay-2 addresses for routines the words name.
    static constexpr u32 kCueTarget = 0x0234A0F0, kFormatter = 0x0234A0F4, kPanelCloseRoutine = 0x0234A300,
                         kJobRoutine = 0x0234A310, kFeedbackReset = 0x0234A314;
    static constexpr u32 kZeroWord = 0x0212FFF8, kPanelVar = 0x02131500, kPanel = 0x02131520, kJobStruct = 0x02131560,
                         kJobRec = 0x02131580;

    void SetUp() override {
        Ov2StepGround::SetUp();
        UseListDoubles();
        PlantQueues(24);
        CreateHeap();
        Plant32(0x0234FB5C, Ov2RingPush_routine.address);
        // The settings block holds bytes of its own (0xAB) but for the edit copy's slot, slot 1.
        Fill(kSettings, 0x800, 0xAB), Put8(kProfile + kWorkSlot, 1);
        Plant32(0x02347528, kSettingsVar), Plant32(kSettingsVar, kSettings);
        // The input checks' lock word and holder words.
        for (u32 pool : {0x0234EBF4u, 0x0234EC34u, 0x0234EC74u, 0x0234ECFCu, 0x0234ED84u, 0x0234EE94u})
            Plant32(pool, kInputLock);
        for (u32 pool : {0x0234EBF8u, 0x0234EC38u, 0x0234EC78u, 0x0234ED00u, 0x0234ED88u, 0x0234EE98u})
            Plant32(pool, kInputHolder);
        Plant32(kInputHolder + kHolderRecord, kInput);
        Fill(kInput, kInputRecordBytes, 0);
        Put16(kInputLock, 0);
        // Feedback cues: the sound entry jumps to its target with the cue in r2.
        Plant32(0x023480FC, kSoundBlockVar), Plant32(kSoundBlockVar, kSoundBlock);
        Plant32(0x02348100, kCueTarget);
        Ov2Fake(kCueTarget, [this](u32* r) {
            EXPECT_EQ(r[0], kSoundBlock + 148) << "the sound block's handle";
            EXPECT_EQ(r[1], 0u);
            cues.push_back(r[2]);
        });
        // The display block of the canvas refresh request.
        Plant32(kStateMarkDirtyPool, kDisplayVar), Plant32(kDisplayVar, kDisplayBlock);
        Fill(kDisplayBlock + kStateTransferFlags, 2, 0);
        Plant32(kTouchWordPool, kInputLock);
        // The settings block behind every settings service's word; the automatic-address value 0.0.0.0.
        for (u32 pool : {kSettingsAutoAddrPool, kSettingsAutoServerPool, kSettingsStatusPool, kSettingsEditLoadPool,
                         kSettingsGetPool, kSettingsErasePool, kSettingsBuildPool})
            Plant32(pool, kSettingsVar);
        Plant32(kSettingsAutoValuePool, kZeroWord), Plant32(kZeroWord, 0);
        // The message panel's pointer, empty until a test opens one.
        for (u32 pool : {kMsgPanelWordGetPool, kMsgPanelWordGetBPool, kMsgPanelSlotCallPool, kMsgPanelOpenPool})
            Plant32(pool, kPanelVar);
        Plant32(kPanelVar, 0);
        Plant32(kMsgPanelCloseRoutinePool, kPanelCloseRoutine);
        // The application's job: none yet; its routine a stand-in.
        for (u32 pool : {kJobStartPool, kJobRunningPool, kJobIdlePool}) Plant32(pool, kJobStruct);
        Plant32(kJobStruct + kJobRecord, kJobRec), Fill(kJobRec, 28, 0);
        Plant32(kJobRoutinePool, kJobRoutine);
        // Overlay 0's mask from a prefix length, for the edit copy's load.
        Fake(SvcAuxMaskFromPrefix_routine.address, [this](u32* r) {
            const u32 n = r[0] > 32 ? 32 : r[0];
            const u32 mask = n == 0 ? 0 : 0xFFFFFFFFu << (32 - n);
            for (u32 i = 0; i < 4; i++) Put8(r[1] + i, mask >> (24 - 8 * i));
        });
        // The feedback reset behind Ov2StepForwardB.
        Plant32(kFeedbackObjectPool, kSoundBlockVar), Plant32(kFeedbackResetPool, kFeedbackReset);
        Ov2Double(kFeedbackReset);
    }
    // A message panel with its answer and its answering routine posted on the V-blank queue.
    void OpenPanel(s32 answer) {
        Plant32(kPanelVar, kPanel), Fill(kPanel, kMsgPanelBytes, 0);
        Put8(kPanel + kMsgPanelAnswer, static_cast<u32>(answer));
        Plant32(kPanel + kMsgPanelTask, GuestCall(Ov2TaskPost_routine.address, {1, kPanelCloseRoutine + 4, 0, 120}));
    }
    // A slot's commit for real: the settings block is its image; overlay 0's writer (image, four
    // flag words, work block) records the slots flagged per write, its prefix count (mask) counts
    // the mask's one bits.
    void UseSlotCommits() {
        Plant32(kSettingsResetPool, kSettingsVar);
        Fake(SvcAuxSettingsWriteMarked_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSettings);
            std::vector<u32> slots;
            for (u32 k = 0; k < 4; k++)
                if (RecompRead32(r[1] + 4 * k) != 0) slots.push_back(k);
            written.push_back(slots);
        });
        Fake(SvcAuxPrefixFromMask_routine.address, [this](u32* r) {
            u32 n = 0;
            for (u32 i = 0; i < 4; i++) n += static_cast<u32>(__builtin_popcount(Peek8(r[0] + i)));
            return n;
        });
    }
    std::vector<std::vector<u32>> written;

    // The message panel's open for real behind the panel pointer; the sprite pools and frame bank 0
    // are the caller's.
    void UseMessagePanel() { UseMessagePanelOpen(kPanelVar, kPanelCloseRoutine + 4); }
    void SetAnswer(s32 answer) { Put8(kPanel + kMsgPanelAnswer, static_cast<u32>(answer)); }
    void ClosePanel() { Plant32(kPanelVar, 0); }
    u32 PanelRoutine() { return Peek32(Peek32(kPanel + kMsgPanelTask) + kTaskRoutine); }

    // One frame's keys: newly pressed, pressed or repeating, released.
    void Keys(u32 pressed, u32 repeat = 0, u32 released = 0) {
        Put16(kInput + kInputPressed, pressed);
        Put16(kInput + kInputRepeat, repeat | pressed);
        Put16(kInput + kInputReleased, released);
    }
    // A touch that began this frame at (x, y).
    void Touch(u32 x, u32 y) {
        Put16(kInput + kInputTouchX, x), Put16(kInput + kInputTouchY, y);
        Put8(kInput + kInputTouchFlags, 2);
    }
    void NoTouch() { Put8(kInput + kInputTouchFlags, 0); }

    // The step named last.
    u32 NextStep() { return Peek32(kStepControl + kStepCurrent); }
    std::vector<u32> PairA() { return {Peek32(kStepControl + kStepPairA), Peek32(kStepControl + kStepPairA + 4)}; }
    std::vector<u32> PairB() { return {Peek32(kStepControl + kStepPairB), Peek32(kStepControl + kStepPairB + 4)}; }
    // The stand-in a pool word names: a distinct address per word.
    static u32 Successor(u32 pool) { return 0x02390000 + (pool & 0xFFFF); }
    void PlantSuccessors(std::initializer_list<u32> pools) {
        for (u32 pool : pools) Plant32(pool, Successor(pool));
    }

    // The two fade records behind their word, the kinds' start levels, the blend registers.
    static constexpr u32 kFadeVar = 0x02131300, kFadeBlock = 0x02131310, kFadeKinds = 0x02131340,
                         kFadeTask = 0x0234A0F8, kBlendSub = 0x02131400, kBlendMain = 0x02131410,
                         kSubDisplay = 0x02131420;
    void UseFades() {
        Plant32(kFadeBlockPool, kFadeVar), Plant32(kFadeSetUpBlockPool, kFadeVar), Plant32(kFadeVar, kFadeBlock);
        Fill(kFadeBlock, 2 * kFadeRecordBytes, 0);
        Plant32(kFadeKindTablePool, kFadeKinds);
        PlantBytes(kFadeKinds, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0, 0, 0, 0, 0});
        Plant32(kBlendRegisterPoolA, kBlendSub), Plant32(kBlendRegisterPoolB, kBlendMain);
        Plant32(kFadeTaskPool, kFadeTask);
        // The planes: the main engine's display control and a stand-in for the sub engine's; the frame
        // delay on the sub engine's record.
        Plant32(kSubDisplayControlShowPool, kSubDisplay), Plant32(kSubDisplayControlHidePool, kSubDisplay);
        Plant32(kSubDisplay, 0), nds->ARM9Write32(0x04000000, 0);
        Plant32(kFrameDelayRecordPool, kFadeVar), Plant32(kFrameDelayTaskPool, kFadeTask + 4);
    }
    // The visible planes (bits 8-12 of the display control) of an engine.
    u32 Planes(u32 engine) { return (engine == 1 ? Peek32(kSubDisplay) : nds->ARM9Read32(0x04000000)) >> 8 & 0x1F; }
    u32 FadeRecordOf(u32 engine) { return kFadeBlock + (engine == 1 ? 0 : kFadeRecordBytes); }
    void SetBusy(u32 engine, u32 v) { Put8(FadeRecordOf(engine) + kFadeRunning, v); }
    // The fade a step started on an engine: {kind, frames, blend targets}; the record is idle again after.
    std::vector<u32> Fade(u32 engine) {
        const u32 rec = FadeRecordOf(engine);
        std::vector<u32> out;
        if (Peek8(rec + kFadeRunning) != 0)
            out = {Peek8(rec + kFadeKind), Peek16(rec + kFadeFrames),
                   Peek16(engine == 1 ? kBlendSub : kBlendMain) & 0x3Fu};
        Fill(rec, kFadeRecordBytes, 0);
        return out;
    }

    // The formatter behind SysVariadicForwardB's word: %d of the list's words, the rest copied.
    void UseFormatter() {
        Plant32(0x0207914C, kFormatter);
        Ov2Fake(kFormatter, [this](u32* r) {
            const std::string format = String(r[2]);
            std::string out;
            u32 list = r[3];
            for (size_t i = 0; i < format.size(); i++) {
                if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd') {
                    out += std::to_string(static_cast<fen::s32>(Peek32(list)));
                    list += 4, i++;
                } else {
                    out += format[i];
                }
            }
            out = out.substr(0, r[1] - 1);
            PlantString(r[0], out);
            return static_cast<u32>(out.size());
        });
    }

    // A guest string of halfwords up to the terminator.
    std::u16string Wide(u32 address, u32 limit = 64) {
        std::u16string s;
        for (u32 i = 0; i < limit; i++) {
            const u32 c = Peek16(address + 2 * i);
            if (c == 0) break;
            s.push_back(static_cast<char16_t>(c));
        }
        return s;
    }

    std::vector<u32> cues;
};

} // namespace ov02test
