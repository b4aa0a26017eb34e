// The screens' fixture: overlay 2 loaded with a real button bar record (the
// screen state), both fade records with the real fade start and frame delay
// over real task queues, the real plane changes (their calls recorded), the
// real key and touch checks over a planted input record, the cue's sound
// entry recording, and every successor word planted with a marker of its own.
// The step services run for real over guest state of their own: the feedback
// reset's and the session post's targets (recording; no Part names them),
// the message panel over a small message archive, the sprite pools and a
// button panel, both background panels and the notice flag, both corner
// icons, the highlight's mark set; on request the settings block's services
// (UseSettings) and the wireless driver's workers (UseDriver). The base's
// loaders (names, notices, messages, the animated icon), which read the
// game's files, and the panel's text drawing, which needs the fonts, are
// recording doubles per their contracts.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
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
    static constexpr u32 kNoStep = 0xDEAF0000;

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
        // The planes and the frame delay run for real, their calls recorded; the sub engine's display
        // control in RAM for its register, nothing shown as the register starts.
        Plant32(kSubDisplayControlShowPool, kSubDisplayControl),
            Plant32(kSubDisplayControlHidePool, kSubDisplayControl);
        Plant32(kSubDisplayControl, 0);
        Plant32(kFrameDelayRecordPool, kFadeGlobal), Plant32(kFrameDelayTaskPool, 0x0234DB40);
        Recorded<Ov2SetVisiblePlanes>(Ov2SetVisiblePlanes_routine.address);
        Recorded<Ov2ClearVisiblePlanes>(Ov2ClearVisiblePlanes_routine.address);
        Recorded<Ov2FrameDelayStart>(Ov2FrameDelayStart_routine.address);
        for (u32 a :
             {Ov2NameLoad_routine.address, Ov2CopyNamed_routine.address, Ov2CopyNamedA_routine.address,
              Ov2NoticeShow_routine.address, Ov2MessageShow_routine.address, Ov2AnimIconCreate_routine.address})
            Ov2Double(a);
        // A task's removal goes through its queue's release ring; Ov2ForwardA's target is that removal.
        Plant32(0x0234FB5C, Ov2RingPush_routine.address), Plant32(0x0234FB68, Ov2TaskRemove_routine.address);
        // The feedback reset hands (sound block + 148, 0) to the routine at its word.
        Plant32(kFeedbackObjectPool, kEffectGlobal), Plant32(kFeedbackResetPool, kFeedbackReset);
        Spy(kFeedbackReset);
        // Ov2ForwardB's target: the task post of the link session's routine.
        Plant32(0x023390A4, kSessionPost), Plant32(0x023390A8, kSessionRoutine);
        Spy(kSessionPost);
        PlantPanels();
        PlantIcons();
        PlantMessagePanel();
        PlantMarks();
        // The routines the fixture's tasks name run only where a step runs a queue: recorded.
        for (u32 routine : {kPanelTransfer, kIconTask, kAnswerRoutine, kAnswerRoutine0, kCloseRoutine}) Spy(routine);
    }

    // ---- The feedback reset ----
    static constexpr u32 kFeedbackReset = 0x020FF140;
    // How often the feedback was reset, checking the target's arguments.
    u32 Resets() {
        for (const fentest::Call& c : CallsTo(kFeedbackReset))
            EXPECT_EQ((std::vector<u32>{c.r0, c.r1}), (std::vector<u32>{kEffectBlock + kFeedbackMember, 0}));
        return Count(kFeedbackReset);
    }

    // ---- The link session's task post ----
    static constexpr u32 kSessionPost = 0x020FF150, kSessionRoutine = 0x020FF160;
    // How often Ov2ForwardB posted the session's routine, checking the post's
    // arguments (queue 0, the routine, no argument, priority 120).
    u32 SessionPosts() {
        for (const fentest::Call& c : CallsTo(kSessionPost))
            EXPECT_EQ((std::vector<u32>{c.r0, c.r1, c.r2, c.r3}), (std::vector<u32>{0, kSessionRoutine, 0, 120}));
        return Count(kSessionPost);
    }

    // ---- Both background panels and the notice flag ----
    // Each panel holds a tile buffer on the heap and a transfer task on
    // queue 1; a notice is up (Ov2NoticeShow is a double and sets nothing).
    static constexpr u32 kNoticeFlag = 0x02130000, kStateGlobal = 0x02130010, kState = 0x02131000;
    static constexpr u32 kPanelTransfer = 0x020FF180;
    static constexpr u32 BgPanel(u32 screen) { return kState + kStateBgPanels + kTextPanelBytes * screen; }
    void PlantPanels() {
        Fill(kState, kStateBgPanels + 2 * kTextPanelBytes, 0);
        for (u32 pool : {kStateBgEndPool, kStateBgReleasePool, kStateBgOpenPool, kStateMarkDirtyPool})
            Plant32(pool, kStateGlobal);
        Plant32(kStateGlobal, kState);
        Plant32(kBgReleasePool, Ov2EntryRelease_routine.address);
        Plant32(0x020775C8, 0x04000008), Put16(0x04000008, 0x0004); // BG0 characters at 0x06004000
        for (u32 s = 0; s < 2; s++) {
            Plant32(BgPanel(s) + kStatePanelBuffer, Call(Ov2AllocZero_routine, {0x40, 4}).r0);
            Plant32(BgPanel(s) + kPanelTask, Call(Ov2TaskPost_routine, {1, kPanelTransfer, BgPanel(s), 100}).r0);
        }
        Plant32(kNoticeFlagHidePool, kNoticeFlag), Put8(kNoticeFlag, 1);
    }
    // What a background panel's real opening needs: the screens' sizes
    // (screen 0: 32 x 24 characters from character 0, screen 1: 32 x 12 from
    // 0x40), both BG controls, the row canvas's operations and the transfer
    // routine (never run here).
    static constexpr u32 kBgSizes = 0x021300E0, kBgCnt0 = 0x021300F8, kBgCnt1 = 0x021300FC, kRowsOps = 0x02130100;
    void UseBgCanvasOpen() {
        Plant32(kBgWidthTablePool, kBgSizes), Plant32(kBgHeightTablePool, kBgSizes + 8);
        Plant32(kBgFirstCharTablePool, kBgSizes + 16);
        Put16(kBgSizes, 32), Put16(kBgSizes + 4, 32), Put16(kBgSizes + 8, 24), Put16(kBgSizes + 12, 12);
        Put16(kBgSizes + 16, 0), Put16(kBgSizes + 18, 0x40);
        Plant32(kBgControlMainPool, kBgCnt0), Plant32(kBgControlSubPool, kBgCnt1);
        Plant32(0x02077418, kBgCnt0), Plant32(0x02077438, kBgCnt1); // the map-base getters' own words
        Plant32(kBgCnt0, 0), Plant32(kBgCnt1, 0);
        Plant32(kBgTransferTaskPool, kPanelTransfer);
        Plant32(kRowsOpsPool, kRowsOps);
        Plant32(kRowsOps + 0, Ov2DrawGlyphRows_routine.address);
        Plant32(kRowsOps + 4, Ov2CanvasClearRows_routine.address);
        Plant32(kRowsOps + 8, Ov2CanvasClearAreaRows_routine.address);
    }
    // The nodes on queue q's release ring, bottom to top.
    std::vector<u32> ReleaseRing(u32 q) {
        const u32 ring = Peek32(QueueAt(q) + kQueueReleaseRing);
        std::vector<u32> out;
        const u32 cap = Peek16(ring + kRingCapacity);
        for (u32 i = Peek8(ring + kRingBottom); i != Peek8(ring + kRingTop) && cap != 0 && out.size() < 64;
             i = (i + 1) % cap)
            out.push_back(Peek32(ring + kRingSlots + 4 * i));
        return out;
    }
    bool Released(u32 q, u32 node) {
        const std::vector<u32> ring = ReleaseRing(q);
        return std::find(ring.begin(), ring.end(), node) != ring.end();
    }
    // Whether a background panel was ended: its buffer freed, its transfer task off queue 1.
    bool BgPanelEnded(u32 screen) {
        const bool freed = Peek32(BgPanel(screen) + kStatePanelBuffer) == 0;
        EXPECT_EQ(Released(1, Peek32(BgPanel(screen) + kPanelTask)), freed) << "screen " << screen;
        return freed;
    }
    // Whether the notice was hidden: its flag cleared and the sub screen's panel ended.
    bool NoticeHidden() {
        const bool hidden = Peek8(kNoticeFlag) == 0;
        EXPECT_EQ(BgPanelEnded(1), hidden) << "the notice is the sub screen's panel";
        return hidden;
    }

    // ---- The two corner icons ----
    // The animated icon's task runs on queue 1, the link icon's on queue 0;
    // each holds one entry of the screens' single-entry block.
    static constexpr u32 kAnimIconGlobal = 0x02130020, kLinkIconGlobal = 0x02130024;
    static constexpr u32 kEntryBlockGlobal = 0x02130030, kEntryBlock = 0x02132000, kEntryRingBase = 0x02132900;
    static constexpr u32 kAnimEntry = kEntryBlock + 0x10, kLinkEntry = kEntryBlock + 0x400 + 0x10;
    static constexpr u32 kIconTask = 0x020FF1C0;
    void PlantIcons() {
        Plant32(0x0234F300, 0xFFFFFCFF), Plant32(0x0234F304, kEntryBlockGlobal),
            Plant32(kEntryBlockGlobal, kEntryBlock);
        Plant32(0x0234F308, Ov2RingPush_routine.address);
        for (u32 s = 0; s < 2; s++) {
            PlantRing(kEntryRingBase + 0x100 * s, 9, {});
            Plant32(kEntryBlock + 2048 + 4 * s, kEntryRingBase + 0x100 * s);
        }
        Plant32(kAnimEntry, 0x00000010), Plant32(kLinkEntry, 0x00000010);
        for (u32 pool : {0x023344E0u, 0x023344E4u}) Plant32(pool, kAnimIconGlobal);
        for (u32 pool : {0x02335428u, 0x0233542Cu}) Plant32(pool, kLinkIconGlobal);
        const u32 anim = Call(Ov2AllocZero_routine, {8, 4}).r0, link = Call(Ov2AllocZero_routine, {8, 4}).r0;
        Plant32(anim, Call(Ov2TaskPost_routine, {1, kIconTask, anim, 100}).r0), Plant32(anim + 4, kAnimEntry);
        Plant32(link, kLinkEntry), Plant32(link + 4, Call(Ov2TaskPost_routine, {0, kIconTask, link, 100}).r0);
        Plant32(kAnimIconGlobal, anim), Plant32(kLinkIconGlobal, link);
        animIconTask = Peek32(anim), linkIconTask = Peek32(link + 4);
    }
    // Whether an icon was destroyed: record freed and cleared, task off its
    // queue, entry hidden and back on its screen's ring.
    bool IconGone(u32 global, u32 queue, u32 task, u32 entry, u32 screen) {
        const bool gone = Peek32(global) == 0;
        EXPECT_EQ(Released(queue, task), gone);
        EXPECT_EQ((Peek32(entry) & 0x200) != 0, gone) << "the entry hidden";
        const u32 ring = kEntryRingBase + 0x100 * screen;
        EXPECT_EQ(Peek8(ring + kRingTop) == 1 && Peek32(ring + kRingSlots) == entry, gone) << "the entry returned";
        return gone;
    }
    bool AnimIconGone() { return IconGone(kAnimIconGlobal, 1, animIconTask, kAnimEntry, 0); }
    bool LinkIconGone() { return IconGone(kLinkIconGlobal, 0, linkIconTask, kLinkEntry, 1); }
    u32 animIconTask = 0, linkIconTask = 0;

    // ---- The mark set (the highlight's four corner marks) ----
    static constexpr u32 kMarkGlobal = 0x02130050, kMarkSet = 0x02130060;
    void PlantMarks() {
        for (u32 pool : {0x023351D8u, 0x02335198u, 0x023350A8u}) Plant32(pool, kMarkGlobal);
        Plant32(kMarkGlobal, kMarkSet), Fill(kMarkSet, 16, 0);
    }
    std::vector<u32> Marks() {
        return {Peek32(kMarkSet), Peek32(kMarkSet + 4), Peek32(kMarkSet + 8), Peek32(kMarkSet + 12)};
    }
    bool NoMarks() { return Marks() == std::vector<u32>(4, 0); }

    // ---- The connection settings: the real edit copy, build and reset ----
    // Over the fixture's settings block (the slots, the edit copy at +1024).
    // Overlay 0's settings services are not translated: the mask and prefix
    // conversions are host models of their contracts, the flash write records
    // the slots it is given, the identity record is a fixed 14 bytes.
    static constexpr u32 kAutoValue = 0x02130080;
    void UseSettings() {
        for (u32 pool : {kSettingsEditLoadPool, kSettingsBuildPool, kSettingsResetPool})
            Plant32(pool, kSettingsGlobal);
        Plant32(kSettingsAutoValuePool, kAutoValue), Plant32(kAutoValue, 0);
        Fake(SvcAuxMaskFromPrefix_routine.address, [](u32* r) {
            const u32 n = r[0] & 0xFF, m = n >= 32 ? ~0u : n == 0 ? 0 : ~(~0u >> n);
            for (u32 i = 0; i < 4; i++) RecompWrite8(r[1] + i, static_cast<u8>(m >> (24 - 8 * i)));
        });
        Fake(SvcAuxPrefixFromMask_routine.address, [](u32* r) {
            u32 n = 0;
            for (u32 i = 0; i < 4; i++) n += static_cast<u32>(__builtin_popcount(RecompRead8(r[0] + i)));
            return n & 0xFF;
        });
        Fake(SvcAuxSettingsWriteMarked_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSettings) << "the four slots";
            std::vector<u32> marked;
            for (u32 i = 0; i < 4; i++)
                if (RecompRead32(r[1] + 4 * i) != 0) marked.push_back(i);
            written.push_back(marked);
            return 1u;
        });
        Fake(SvcAuxProfileBuild_routine.address, [](u32* r) {
            for (u32 i = 0; i < kSlotIdentityBytes; i++) RecompWrite8(r[0] + i, static_cast<u8>(0xB0 + i));
        });
        Spy(SvcAuxIdentityPack_routine.address);
    }
    // The slots each flash write was given, in order.
    std::vector<std::vector<u32>> written;
    // Whether the slots were reset: slots 0 to 2 free, slots 0 and 1 holding
    // the new identity record, every slot committed.
    bool SlotsReset() {
        const bool reset = Peek8(Slot(0) + kWorkStatus) == kSlotFree;
        if (!reset) return false;
        std::vector<u8> identity;
        for (u32 i = 0; i < kSlotIdentityBytes; i++) identity.push_back(static_cast<u8>(0xB0 + i));
        for (u32 s = 0; s < 3; s++) EXPECT_EQ(Peek8(Slot(s) + kWorkStatus), kSlotFree) << "slot " << s;
        for (u32 s = 0; s < 2; s++) EXPECT_EQ(Bytes(Slot(s) + kSlotIdentity, kSlotIdentityBytes), identity) << s;
        std::vector<bool> seen(4, false);
        for (const auto& w : written)
            for (u32 s : w) seen[s] = true;
        EXPECT_EQ(seen, std::vector<bool>(4, true)) << "every slot committed";
        return true;
    }
    // A slot's first bytes and the edit copy's.
    static constexpr u32 Slot(u32 i) { return kSettings + kSlotBytes * i; }
    static constexpr u32 kEdit = kSettings + kSettingsWork;

    // ---- The wireless driver's work blocks ----
    // The real workers over blocks A (search) and B (peer link) on the heap.
    // Overlay 0's driver interface talks to the ARM7, which the fixture
    // console lacks: its routines are doubles that answer at once (shared
    // state ready, commands accepted, status not ready once stopped; the
    // peer link's end report, which comes at interrupt level, arrives with
    // the stop command's answer). The two start commands of the link control
    // are not translated: doubles too.
    static constexpr u32 kWlGlobalA = 0x02130070, kWlGlobalB = 0x02130074, kWlTemplate = 0x02136000,
                         kWlTag = 0x02136100, kWlCompare = 0x02136110, kWlRoutineB = 0x020FF250,
                         kWlValueA = 0x020FF260, kWlValueB = 0x020FF270, kWlStopValueA = 0x55, kWlStopValueB = 0x66,
                         kTickState = 0x021300C0;
    void UseDriver() {
        for (u32 pool : {kWlBlockAAllocPool, kWlBlockAFreePool, kWlStartAPool, kWlStopAPool, kWlCountAPool})
            Plant32(pool, kWlGlobalA);
        for (u32 pool : {kWlStartBPool, kWlStartBFreePool, kWlStopBPool, kWlStopBFreePool, kWlSetArgBPool})
            Plant32(pool, kWlGlobalB);
        Plant32(kWlGlobalA, 0), Plant32(kWlGlobalB, 0);
        Plant32(kWlBlockASizePool, 7776), Plant32(kWlBlockBSizePool, 7064);
        Plant32(kWlStartAValuePool, kWlValueA), Plant32(kWlStartBValuePool, kWlValueB);
        Plant32(kWlStopAValuePool, kWlStopValueA), Plant32(kWlStopBValuePool, kWlStopValueB);
        Plant32(kWlStartATemplatePool, kWlTemplate), Plant32(kWlStartBTemplatePool, kWlTemplate);
        Fill(kWlTemplate, 68, 0x80);
        Plant32(kWlStartBTagPool, kWlTag), PlantBytes(kWlTag, {1, 2, 3, 4, 5, 6, 7, 8});
        Plant32(kWlStartBRoutinePool, kWlRoutineB);
        Spy(kWlRoutineB);
        Plant32(kWlCountIdPool, kWlCompare), Fill(kWlCompare, 8, 0);
        Fake(DrvCopySharedData_routine.address, [](u32* r) { RecompWrite16(r[0], kDrvStateReady); });
        Returns(DrvStatusWord_routine.address, kDrvNotReady);
        Returns(DrvForwardD_routine.address, kDrvAccepted);
        Returns(DrvScanTimeFromMac_routine.address, 0);
        Returns(DrvCmdSend1_routine.address, kDrvAccepted);
        Fake(DrvCmdSend2_routine.address, [this](u32* r) {
            if (r[0] == kWlStopValueB && Peek32(kWlGlobalB) != 0) Put8(Peek32(kWlGlobalB) + kWlStopStateB, 2);
            return kDrvAccepted;
        });
        Ov2Returns(Ov2WlDrvCmd38A_routine.address, 1);
        Ov2Returns(Ov2WlDrvCmd38B_routine.address, 1);
        // The tick count: timer 0 reads 0, 0x12 overflows so far.
        Plant32(0x0207AED8, 0x04000100), Plant32(0x0207AEE0, kTickState), Plant32(0x0207AEDC, 0x0000FFFF);
        Fill(kTickState, 16, 0), Plant32(kTickState + 8, 0x12);
    }
    // Block A allocated, as the search's load leaves it.
    u32 AllocBlockA() {
        Call(Ov2WlBlockAllocA_routine, {});
        return Peek32(kWlGlobalA);
    }
    // The driver started over `block`: DrvForwardD (block, start value, 3).
    bool DriverStarted(u32 block, u32 value) {
        for (const fentest::Call& c : CallsTo(DrvForwardD_routine.address))
            if (c.r0 == block && c.r1 == value && c.r2 == 3) return true;
        return false;
    }
    // The stop commands sent: DrvCmdSend2's arguments.
    std::vector<u32> StopsSent() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(DrvCmdSend2_routine.address)) out.push_back(c.r0);
        return out;
    }

    // ---- The message panel ----
    // Message i of the archive is the 16-bit text "m<'A'+i>abcd" at kMsgTexts
    // + 32 i; kinds 0 to 7 have frame entry 3 + kind and no extra groups, kind
    // 1 two. The panel's OBJ canvas and its text need the fonts: Ov2ObjCanvasOpen,
    // Ov2CanvasTextInRect and Ov2GroupSetupRect are doubles (the open hands the
    // text drawing its message).
    static constexpr u32 kPanelGlobal = 0x02130040, kMsgArchiveGlobal = 0x02130044, kMsgArchive = 0x02133000;
    static constexpr u32 kMsgOffsets = 0x02133100, kMsgTexts = 0x02133200, kMsgTables = 0x02133800;
    static constexpr u32 kMsgCanvas = 0x02133C00, kMsgModeFlags = 0x02133D00, kMsgRect = 0x02133D80;
    static constexpr u32 kBankTable = 0x02134000, kBank = 0x02135000, kPanelRecord = 0x02133E00;
    static constexpr u32 kAnswerRoutine = 0x020FF200, kAnswerRoutine0 = 0x020FF210, kCloseRoutine = 0x020FF220;
    static constexpr u32 kMsgCanvasEntries = 6, kButtonPanelGlobal = 0x02130090, kButtonPanel = 0x021300A0;
    void PlantMessagePanel() {
        PlantSpritePools();
        for (u32 pool : {0x0234D5BCu, 0x0234D52Cu}) Plant32(pool, 0x01FF0000);
        Plant32(0x0234D528, 0xFE00FF00);
        Plant32(0x0234D6A8, kBankTable), Plant32(0x0234D300, 0xFFFFFCFF), Plant32(0x0234D304, kPoolTableGlobal);
        Plant32(kBankTable, kBank);
        // Every frame of bank 0 is one sprite: attributes 0x5678, 0x1234, 0x0011.
        for (u32 f = 0; f < 128; f++) Plant32(kBank + 8 * f, 1), Plant32(kBank + 8 * f + 4, 0x800);
        Put16(kBank + 0x800, 0x5678), Put16(kBank + 0x802, 0x1234), Put16(kBank + 0x804, 0x0011);
        for (u32 pool : {kMsgPanelOpenPool, kMsgPanelSlotCallPool, kMsgPanelWordGetPool, kMsgPanelWordGetBPool})
            Plant32(pool, kPanelGlobal);
        Plant32(kPanelGlobal, 0);
        Plant32(kMsgPanelMessagesPool, kMsgArchiveGlobal), Plant32(kMsgArchiveGlobal, kMsgArchive);
        Plant32(kMsgArchive + kArchiveTable, kMsgOffsets), Plant32(kMsgArchive + kArchiveBase, kMsgTexts);
        for (u32 i = 0; i < 48; i++) {
            Plant32(kMsgOffsets + 4 * i, 32 * i);
            const u16 text[] = {'m', static_cast<u16>('A' + i), 'a', 'b', 'c', 'd', 0};
            for (u32 k = 0; k < 7; k++) Put16(kMsgTexts + 32 * i + 2 * k, text[k]);
        }
        auto table = [&](u32 pool, u32 at, const std::vector<u8>& bytes) {
            Plant32(pool, kMsgTables + at);
            PlantBytes(kMsgTables + at, bytes);
        };
        table(kMsgPanelEffectTablePool, 0x00, {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
        table(kMsgPanelFrameEntryPool, 0x10, {3, 4, 5, 6, 7, 8, 9, 10});
        table(kMsgPanelExtraCountPool, 0x20, {0, 2, 0, 0, 0, 0, 0, 0});
        table(kMsgPanelExtraEntriesPool, 0x30, {0, 0, 7, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        std::vector<u8> sizes(32, 0);
        for (u32 k = 0; k < 8; k++) sizes[4 * k] = 24 + k;
        table(kMsgPanelLayoutHeightPool, 0x40, sizes);
        table(kMsgPanelLayoutWidthPool, 0x80, sizes);
        Plant32(kMsgPanelWindowRectPool, kMsgRect);
        PlantBytes(kMsgRect, {0, 0, 16, 0, 0xF0, 0, 0x50, 0});
        Plant32(kMsgPanelBlendRegisterPool, 0x04000050);
        Plant32(kMsgPanelRoutinePool, kAnswerRoutine), Plant32(kMsgPanelRoutineMode0Pool, kAnswerRoutine0);
        Plant32(kMsgPanelCloseRoutinePool, kCloseRoutine);
        Plant32(kModeFlagsTablePool, kMsgModeFlags), Plant32(kMsgModeFlags, 0x0030);
        // The main engine's window registers.
        Plant32(0x0234E6F8, 0x04000048), Plant32(0x0234E700, 0x0400004A);
        Plant32(0x0234E590, 0x04000040), Plant32(0x0234E594, 0x04000042);
        Plant32(0x0234E6F4, 0x04001048), Plant32(0x0234E6FC, 0x0400104A);
        Plant32(0x0234E588, 0x04001040), Plant32(0x0234E58C, 0x04001042);
        // Ov2ObjCanvasOpen (screen, w, h, placement; count word, font): the canvas, its entry count.
        Ov2Fake(Ov2ObjCanvasOpen_routine.address, [](u32*) {
            RecompWrite32(fen::StackArg(0), kMsgCanvasEntries);
            return kMsgCanvas;
        });
        Ov2Fake(Ov2CanvasTextInRect_routine.address, [this](u32* r) { NoteDraw(r); });
        Ov2Double(Ov2GroupSetupRect_routine.address);
        // The button panel the open places below the screen: its two body groups, page 0 without buttons.
        Plant32(0x02349EF8, kButtonPanelGlobal), Plant32(kButtonPanelGlobal, kButtonPanel);
        Fill(kButtonPanel, 32, 0);
        Plant32(kButtonPanel + 0, Call(Ov2GroupNew_routine, {0, 1, 0}).r0);
        Plant32(kButtonPanel + 4, Call(Ov2GroupNew_routine, {0, 2, 0}).r0);
        auto place = [&](u32 pool, u32 at, const std::vector<u8>& bytes) {
            Plant32(pool, kMsgTables + at);
            PlantBytes(kMsgTables + at, bytes);
        };
        place(0x02349BC0, 0xC0, {16, 0, 0, 0}); // x 16, y base 0
        place(0x02349BC4, 0xC8, {0});           // no buttons
        place(0x02349BC8, 0xD0, {0, 0});
        place(0x02349BCC, 0xD8, {0, 0, 0, 0, 0, 0, 0, 0});
        place(0x02349BD0, 0xE0, {64, 0, 0, 0});  // height
        place(0x02349BD4, 0xE8, {224, 0, 0, 0}); // width
    }
    // Ov2CanvasTextInRect (canvas, x, y, width; height, colour, flags, text): the texts drawn on the panel.
    void NoteDraw(u32* r) {
        if (r[0] == kMsgCanvas) panelTexts.push_back(fen::StackArg(3));
    }
    std::vector<u32> panelTexts;
    void ForgetCalls() {
        Ov2Test::ForgetCalls();
        panelTexts.clear();
        written.clear();
    }
    // The panel the last open made: {message, kind, mode}, read from the text
    // it handed the drawing and the panel record; {} while none was opened.
    std::vector<u32> PanelOpened() {
        const u32 panel = Peek32(kPanelGlobal);
        if (panel == 0 || panelTexts.empty()) return {};
        const u32 text = panelTexts.back();
        EXPECT_EQ((text - kMsgTexts) % 32, 0u) << "a message's text";
        const u32 mode = Peek8(panel + kMsgPanelMode);
        EXPECT_EQ(Peek32(Peek32(panel + kMsgPanelTask) + kTaskRoutine), mode == 0 ? kAnswerRoutine0 : kAnswerRoutine);
        return {(text - kMsgTexts) / 32, Peek8(panel + kMsgPanelKind), mode};
    }
    // The 16-bit text of message i as it stands.
    std::u16string MessageText(u32 i) {
        std::u16string out;
        for (u32 k = 0; k < 16 && Peek16(kMsgTexts + 32 * i + 2 * k) != 0; k++)
            out.push_back(static_cast<char16_t>(Peek16(kMsgTexts + 32 * i + 2 * k)));
        return out;
    }
    // A panel already open, its answering routine posted on queue 1, with
    // answer `answer` (-2 while none).
    void PlantOpenPanel(s32 answer = -2) {
        Fill(kPanelRecord, kMsgPanelBytes, 0);
        Plant32(kPanelRecord + kMsgPanelTask, Call(Ov2TaskPost_routine, {1, kAnswerRoutine, 0, 120}).r0);
        Plant32(kPanelGlobal, kPanelRecord);
        Answer(answer);
    }
    void Answer(s32 answer) { Put8(Peek32(kPanelGlobal) + kMsgPanelAnswer, static_cast<u32>(answer)); }
    // The panel's closing routine posted in place of its answering one.
    bool PanelClosing() {
        const u32 panel = Peek32(kPanelGlobal), task = Peek32(panel + kMsgPanelTask);
        return Peek32(task + kTaskRoutine) == kCloseRoutine;
    }
    // Its closing routine is done: the panel is gone.
    void PanelGone() { Plant32(kPanelGlobal, 0); }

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
        MarkPassThrough(address & ~1u); // rows hold the address without the Thumb bit
        Ov2Double(address, [](u32*) { Linked(); });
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
    // Runs one step under a watch: it names `next` (kNoStep: none) and changes `rows` besides, and
    // nothing else (or nothing else within `within`, where its real callees' own records change).
    void ExpectRun(u32 address, u32 next, std::vector<ChangedBytes> rows = {},
                   const std::vector<std::pair<u32, u32>>& within = {}) {
        ResetNamed();
        MemoryWatch watch = WatchMemory();
        Run(address);
        if (next != kNoStep) rows.push_back(At32(kStepCurrentAddress, next));
        if (within.empty())
            watch.ExpectChanges(rows);
        else
            watch.ExpectChangesWithin(within, rows);
    }
    // The step control, the screen state and its node, with the ranges given.
    static std::vector<std::pair<u32, u32>> StepState(std::vector<std::pair<u32, u32>> more = {}) {
        more.insert(more.end(),
                    {{kStepControl, kStepControl + 32}, {kBar, kBar + kBarBytes}, {kBarNode, kBarNode + 20}});
        return more;
    }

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
    // A pair word a step is to write: every byte set, so a store narrower than the word shows.
    static constexpr u32 kPairPlanted = 0xC3B2A191;
    void SetPairA(u32 a, u32 b) { Plant32(kStepControl + kStepPairA, a), Plant32(kStepControl + kStepPairA + 4, b); }
    // A screen's load routine: the named loads of the word pairs at `names` (every word planted with
    // a marker of its own) in order, then priority 3 ORed into P, P + 2 (P - 0x1000 too when `sub`),
    // Q and Q + 2 of the registers the words `poolP` and `poolQ` name; each register's neighbour and
    // its other bits as they were.
    void ExpectLoadRoutine(u32 routine, const std::vector<u32>& names, u32 poolP, u32 poolQ, bool sub) {
        constexpr u32 kP = 0x021F1000, kQ = 0x021F1800;
        std::vector<std::vector<u32>> loads;
        for (u32 p : names) {
            Plant32(p, 0x0A000000 | p), Plant32(p + 4, 0x0A000000 | (p + 4));
            loads.push_back({0x0A000000 | p, 0x0A000000 | (p + 4)});
        }
        Plant32(poolP, kP), Plant32(poolQ, kQ);
        std::vector<u32> raised = {kP, kP + 2, kQ, kQ + 2}, kept = {kP - 2, kP + 4, kQ - 2, kQ + 4};
        if (sub) raised.push_back(kP - 0x1000), kept.push_back(kP - 0x1000 + 2);
        for (u32 i = 0; i < raised.size(); i++) Put16(raised[i], 0x1C40 + i), Put16(kept[i], 0x2C40 + i);
        ForgetCalls();
        MemoryWatch watch = WatchMemory();
        Run(routine);
        EXPECT_EQ(Args2(Ov2NameLoad_routine.address), loads);
        // Around the registers: the raised ones at priority 3, their neighbours not stored.
        std::vector<std::pair<u32, u32>> around;
        std::vector<ChangedBytes> rows;
        for (u32 i = 0; i < raised.size(); i++) {
            around.push_back({raised[i] - 2, raised[i] + 4});
            rows.push_back(At16(raised[i], (0x1C40u + i) | 3));
        }
        watch.ExpectChangesWithin(around, rows);
    }
    // Pair A's first word 1: a load step that opens the side icon row builds it (a recording double,
    // the building has no translation); ExpectCallsTo(Ov2SideIconsCreate_routine, ...) shows its kind.
    void BuildSideIcons() {
        Ov2Double(Ov2SideIconsCreate_routine.address);
        Plant32(kStepControl + kStepPairA, 1);
    }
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

    // ---- The common step shapes, each through its stays and its hand-over ----
    // The fades' own records, the task queues their tasks go on and the divider they use: as the
    // fades left them (the fade start's and the delay's own tests check them).
    std::vector<ChangedBytes> FadesAsLeft(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kFades, kFades + 2 * kFadeRecordBytes},
                                   {kQueueTable, kQueueData + 2 * kQueueDataBytes},
                                   {0x04000280, 0x040002C0},
                                   {kBlendSub, kBlendSub + 6},
                                   {kBlendMain, kBlendMain + 6}});
    }
    // Fade-start step: engine 1's fade of `kind` over 8 frames on `targets1`, then engine 0's on
    // `targets0` (kNoFade: that engine not faded); with `planes` each faded engine shows its
    // targets; the successor. Nothing else changes.
    static constexpr u32 kNoFade = ~0u;
    void ExpectFadeStartStep(u32 step, u32 pool, u32 kind, u32 targets1, u32 targets0, bool planes) {
        SCOPED_TRACE(testing::Message() << "fade-start step 0x" << std::hex << step);
        ForgetCalls(), ResetNamed();
        SetBusy(1, false), SetBusy(0, false);
        Plant32(kSubDisplayControl, 0x00010200), Plant32(0x04000000, 0x00020200);
        std::vector<std::vector<u32>> shown;
        MemoryWatch watch = WatchMemory();
        Run(step);
        std::vector<ChangedBytes> rows = FadesAsLeft(watch);
        rows.push_back(At32(kStepCurrentAddress, Marker(pool)));
        if (planes && targets1 != kNoFade)
            rows.push_back(At32(kSubDisplayControl, 0x00010200 | targets1 << 8)), shown.push_back({1, targets1});
        if (planes && targets0 != kNoFade)
            rows.push_back(At32(0x04000000, 0x00020200 | targets0 << 8)), shown.push_back({0, targets0});
        watch.ExpectChanges(rows);
        EXPECT_EQ(Started(1), (targets1 == kNoFade ? std::vector<u32>{} : std::vector<u32>{kind, 8, targets1}));
        EXPECT_EQ(Started(0), (targets0 == kNoFade ? std::vector<u32>{} : std::vector<u32>{kind, 8, targets0}));
        EXPECT_EQ(Args2(Ov2SetVisiblePlanes_routine.address), shown);
    }
    // Fade-wait step: stays while engine 1, then engine 0 is busy; then, for a kind (kNoFade:
    // none), the screen state of that kind only when pair A's first word is 1; the successor.
    void ExpectFadeWaitStep(u32 step, u32 pool, u32 kind) {
        SCOPED_TRACE(testing::Message() << "fade-wait step 0x" << std::hex << step);
        struct Case {
            bool busy1, busy0;
            u32 pairA0, pairA1;
        };
        // Pair A's words kept equal: which word the check reads is the button bar tests'.
        for (const Case& c : {Case{true, false, 1, 1}, Case{true, true, 1, 1}, Case{false, true, 1, 1},
                              Case{false, false, 1, 1}, Case{false, false, 0, 0}, Case{false, false, 2, 2}}) {
            SCOPED_TRACE(testing::Message() << c.busy1 << c.busy0 << " pair A " << c.pairA0 << ", " << c.pairA1);
            ForgetCalls();
            SetBusy(1, c.busy1), SetBusy(0, c.busy0), SetPairA(c.pairA0, c.pairA1);
            const bool goes = !c.busy1 && !c.busy0;
            ExpectRun(step, goes ? Marker(pool) : kNoStep); // the screen state's creation is a double
            const bool creates = goes && kind != kNoFade && c.pairA0 == 1 && c.pairA1 == 1;
            ExpectCallsTo(Ov2ButtonBarCreate_routine,
                          creates ? std::vector<std::vector<u32>>{{kind}} : std::vector<std::vector<u32>>{});
        }
    }
    // Engine-wait step on `engine`: stays while that engine is busy, the other's fade aside.
    void ExpectEngineWaitStep(u32 step, u32 pool, u32 engine) {
        SCOPED_TRACE(testing::Message() << "engine-wait step 0x" << std::hex << step);
        SetBusy(engine, true), SetBusy(1 - engine, false);
        ExpectRun(step, kNoStep);
        SetBusy(engine, false), SetBusy(1 - engine, true);
        ExpectRun(step, Marker(pool));
        SetBusy(1 - engine, false);
    }
    // Mode-check step: stays while the screen state is just created (-2); then unlocks it.
    void ExpectModeCheckStep(u32 step, u32 pool) {
        SCOPED_TRACE(testing::Message() << "mode-check step 0x" << std::hex << step);
        Put8(kBar + kBarLocked, 1);
        Choose(-2);
        ExpectRun(step, kNoStep);
        for (s32 choice : {-3, -1, 0}) {
            SCOPED_TRACE(choice);
            Choose(choice), Put8(kBar + kBarLocked, 1);
            ExpectRun(step, Marker(pool), {At8(kBar + kBarLocked, 0)});
        }
    }
    // Delay step: the screen state locked and an 8-frame delay on engine 1's record; the successor.
    void ExpectDelayStep(u32 step, u32 pool) {
        SCOPED_TRACE(testing::Message() << "delay step 0x" << std::hex << step);
        ForgetCalls(), ResetNamed();
        SetBusy(1, false), SetBusy(0, false), Put8(kBar + kBarLocked, 0);
        MemoryWatch watch = WatchMemory();
        Run(step);
        watch.ExpectChanges(FadesAsLeft(watch) +
                            std::vector{At8(kBar + kBarLocked, 1), At32(kStepCurrentAddress, Marker(pool))});
        ExpectCallsTo(Ov2FrameDelayStart_routine, {{8}});
        EXPECT_NE(Peek8(Fade(1) + kFadeRunning), 0u) << "the delay holds engine 1's record";
        EXPECT_EQ(Peek16(Fade(1) + kFadeFrames), 8u);
        EXPECT_EQ(Peek8(Fade(0) + kFadeRunning), 0u);
    }
    // Slot step: stays until the message panel answers 0; then cue 6 and the panel's closing
    // routine in place of its answering one; the successor.
    void ExpectSlotStep(u32 step, u32 pool) {
        SCOPED_TRACE(testing::Message() << "slot step 0x" << std::hex << step);
        ForgetCalls(), ResetNamed();
        PlantOpenPanel();
        for (s32 answer : {-2, 1, -1}) {
            SCOPED_TRACE(answer);
            Answer(answer);
            ExpectRun(step, kNoStep);
        }
        EXPECT_TRUE(Cues().empty());
        Answer(0);
        MemoryWatch watch = WatchMemory();
        Run(step);
        watch.ExpectChanges(watch.AsLeftWithin({{kQueueTable, kQueueData + 2 * kQueueDataBytes},
                                                {0x04000280, 0x040002C0},
                                                {kPanelRecord + kMsgPanelTask, kPanelRecord + kMsgPanelTask + 4}}) +
                            std::vector{At32(kStepCurrentAddress, Marker(pool))});
        EXPECT_EQ(Cues(), std::vector<u32>{6});
        EXPECT_TRUE(PanelClosing());
        PanelGone();
    }
    // Clear-wait step: stays while a message panel exists.
    void ExpectClearWaitStep(u32 step, u32 pool) {
        SCOPED_TRACE(testing::Message() << "clear-wait step 0x" << std::hex << step);
        PlantOpenPanel();
        ExpectRun(step, kNoStep);
        PanelGone();
        ExpectRun(step, Marker(pool));
    }
};

} // namespace ov02test
