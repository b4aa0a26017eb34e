// The program-download host's fixture: GameTest with overlay 8 loaded (its
// signature words planted), its globals (scene pointer word, Ov8LinkCtl,
// the driver record and settings, the channel selection, the indicator
// record) behind the literal words of the routines that read them, the main
// program's real heap (game/tests/fixture/main_services.h), overlay 0's real driver
// interface with its fixture's scripted ARM7 on the IPC console (the
// driver's staging block is the overlay's driver work area), and, for the
// tests that reach it, overlay 0's real wireless manager over its own area.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/tests/fixture/wireless_driver.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"
#include "game/overlays/ov08/layout.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/game_test.h"
#include "runtime/registry.h"

namespace ov08test {
using namespace ov08;

// The overlay's globals, clear of the heap and text areas of the main services.
constexpr u32 kScenePtr = 0x02300000, kLinkCtl = 0x02300010, kDriverCtl = 0x02300040, kDriverCfg = 0x02300080,
              kChannelSel = 0x023000C0, kIndicatorCtl = 0x023000F0;
constexpr u32 kSmallRecord = 0x02300100, kBufferA = 0x02300200, kBufferB = 0x02300640, kBufferC = 0x02300740;
// The manager's area holds its control and work blocks (about 40 KiB).
constexpr u32 kDriverWork = 0x02301000, kManagerWork = 0x02372000, kPortRecord = 0x02302800;
constexpr u32 kStateNames = 0x02302900, kCounter = 0x02302A00, kFormats = 0x02302B00;
constexpr u32 kProgramTable = 0x02303000, kProgramParams = 0x02303200, kEvent = 0x02303400;
// Values of the ROM image's words as the tests set them.
constexpr u32 kWorkBytes = 0xD18, kImageBytes = 0x800, kScanMultiplier = 0x41C64E6D, kPickMultiplier = 0x5D588B65;
constexpr u32 kDescTextT = 0x3201;
// Routines outside the overlay that its far calls reach, and the trace routine.
constexpr u32 kFarTargetA = 0x02310000, kFarTargetB = 0x02310100, kFarTargetC = 0x02310200, kTrace = 0x02310300,
              kChangeHook = 0x02310400, kReadyHook = 0x02310500, kDefaultIndication = 0x02310600;
// Overlay 1's group-id table behind its literal word, and what its entry of
// mode 1 holds; the text module's record, whose byte 0 picks the entry's
// first word.
constexpr u32 kGroupIdTablePool = 0x0232C0C8, kGroupIdTable = 0x02303600, kTextModulePool = 0x020205BC,
              kTextModule = 0x02303680;
constexpr u32 kGroupId = 0x00C0FFEE;

class DownloadHostTest : public ov00test::WithDriverPeer<ov29services::WithMainServices<fentest::GameTest>> {
protected:
    // Answers of the doubles, by address (0 when not set).
    std::map<u32, std::vector<u32>> answers;

    void SetUp() override {
        WithMainServices::SetUp();
        UseDriverPeer();
        PlantZero(kDrvInterface + ov00::kDiStarted, 2); // the interface not started: the driver's open starts it
        SetAllowedChannels(0x1FFF);
        PlantOverlaySignature(8);
        PlantOverlaySignature(1);
        RecompForgetLoadedOverlays();
        UseGameHeap();
        Fill(0x02300000, 0x200, 0);
        for (u32 pool : {kHeadScenePool, kWaitScenePool, kUpdateScenePool, kCancelScenePool, kFinishScenePool,
                         kFinishStepScenePool, kActiveScenePool, kExitScenePool})
            Plant32(pool, kScenePtr);
        for (u32 pool :
             {kSetupLinkCtlPool,     kPollLinkCtlPool,          kParentStartLinkCtlPool, kRegisterLinkCtlPool,
              kShutdownLinkCtlPool,  kWorkFreeLinkCtlPool,      kConnectedLinkCtlPool,   kCountBootingLinkCtlPool,
              kBootStepLinkCtlPool,  kCountSendingLinkCtlPool,  kSendStepLinkCtlPool,    kCountEnteredLinkCtlPool,
              kEntryStepLinkCtlPool, kCountReceivedLinkCtlPool, kExpectedLinkCtlPool,    kDisconnectLinkCtlPool,
              kRemoveLinkCtlPool,    kUserGetLinkCtlPool,       kOpenFlagLinkCtlPool,    kHandlerLinkCtlPool})
            Plant32(pool, kLinkCtl);
        for (u32 pool : {kSetStateCtlPool, kSetErrorStateCtlPool, kSetErrorCtlPool, kGroupIdCtlPool, kStateCtlPool,
                         kMeasureDoneCtlPool, kPickCtlPool, kOpenCtlPool, kResetCtlPool, kCloseCtlPool})
            Plant32(pool, kDriverCtl);
        for (u32 pool : {kOpenCfgPool, kResetDoneCfgPool, kOpenDoneCfgPool}) Plant32(pool, kDriverCfg);
        for (u32 pool : {kScanSelPool, kMeasureDoneSelPool, kPickSelPool}) Plant32(pool, kChannelSel);
        for (u32 pool : {kStartIndicatorPool, kShowIndicatorPool, kUpdateIndicatorPool, kStopIndicatorPool})
            Plant32(pool, kIndicatorCtl);
        const std::pair<u32, u32> words[] = {
            {kSetupWorkBytesPool, kWorkBytes},
            {kParentStartManagerPool, kManagerWork},
            {kParentStartHandlerPool, Ov8ParentStateHandler_routine.address},
            {kUpdateDescTextPool, kDescTextT},
            {kUpdateProgramTablePool, kProgramTable},
            {kRegisterImageBytesPool, kImageBytes},
            {kFarCallATargetPool, kFarTargetA},
            {kFarCallBTargetPool, kFarTargetB},
            {kFarCallCTargetPool, kFarTargetC},
            {kSetStateNamesPool, kStateNames},
            {kSetStateFromFormatPool, kFormats},
            {kSetStateToFormatPool, kFormats + 0x10},
            {kMeasureTraceFormatPool, kFormats + 0x20},
            {kPickTraceFormatPool, kFormats + 0x30},
            {kScanCounterPool, kCounter},
            {kScanMultiplierPool, kScanMultiplier},
            {kPickMultiplierPool, kPickMultiplier},
            {kOpenDefaultIndicationPool, Ov8DriverIndication_routine.address},
            {kOpenSmallRecordPool, kSmallRecord},
            {kOpenBufferAPool, kBufferA},
            {kOpenBufferBPool, kBufferB},
            {kOpenBufferCPool, kBufferC},
            {kOpenDriverWorkPool, kDriverWork},
            {kOpenDonePool, Ov8DriverOpenDone_routine.address},
            {kMeasureDonePool, Ov8ChannelMeasureDone_routine.address},
            {kResetPortPool, kPortRecord},
            {kResetDonePool, Ov8DriverResetDone_routine.address},
            {kCloseDonePool, Ov8DriverCloseDone_routine.address},
        };
        for (auto [pool, value] : words) Plant32(pool, value);
        for (u32 s = 0; s < 16; s++) Plant32(kStateNames + 4 * s, 0x02302C00 + 0x10 * s);
        Plant32(kCounter, 0);
        answers.clear();
        DoubleNeighbours();
        RecompForgetLoadedOverlays();
    }

    // The next answer planned for the double at `address`, else `otherwise`.
    u32 Answer(u32 address, u32 otherwise) {
        auto it = answers.find(address);
        if (it == answers.end() || it->second.empty()) return otherwise;
        const u32 v = it->second.front();
        it->second.erase(it->second.begin());
        return v;
    }

    void DoubleNeighbours() {
        // Overlay 1's group-id lookup runs for real: mode 1 is the only one the
        // overlay asks for, so every other word of the table is a decoy.
        for (u32 i = 0; i < 8; i++) Plant32(kGroupIdTable + 4 * i, 0xDEC00000 + i);
        Plant32(kGroupIdTable + 8, kGroupId);
        Plant32(kGroupIdTablePool, kGroupIdTable);
        Plant32(kTextModulePool, kTextModule);
        Put8(kTextModule, 0);
    }

    // Overlay 0's wireless manager, for the scene's and registration's tests
    // (the driver layer and the indicators never reach it), for real and
    // recorded: its start lays the control and work blocks out in the
    // manager area (work block at kWlWork), its peer side runs over the
    // work block's peer tables, which the tests set as the manager keeps
    // them: peer n's state (10 joining, 14 ready to receive, 7 received),
    // its 22-byte record, no image slot. A drop reaches the ARM7 as command
    // 13. The begin the shared-driver entry continues at (the routine of
    // its literal word) is doubled at kWlBegin.
    static constexpr u32 kWlGlobals = 0x02370000, kWlReasmRecord = 0x02370040, kWlStartTable = 0x02370080,
                         kWlStartList = 0x023700A0, kWlSpreadCounter = 0x023700C0;
    static constexpr u32 kWlCtl = kManagerWork, kWlWork = kManagerWork + ov00::kWlCtlBytes;
    static constexpr u32 kWlDropDone = 0x02310800, kWlBegin = 0x02310900;
    void UseManager() {
        Plant32(ov00::kWlStartTablePool, kWlStartTable);
        Plant32(ov00::kWlStartTableWordPool, 0xBEEF);
        Fill(kWlStartTable, 0x20, 0);
        Plant32(kWlStartTable + ov00::kWtList, kWlStartList);
        Put16(kWlStartList, 0);
        Plant32(ov00::kWlSpreadCounterPool, kWlSpreadCounter);
        Plant32(kWlSpreadCounter, 0);
        Plant32(ov00::kWlSpreadMulPool, 0xCCCCCCCD); // the reciprocal of 20
        Plant32(ov00::kWlSizeLimitPool, 512);
        Plant32(ov00::kWlSizeSumLimitPool, 5587);
        Plant32(ov00::kWlForwardTargetPool, kWlBegin);
        Spy(kWlBegin);
        Plant32(ov00::kWlGlobalsPool, kWlGlobals);
        for (u32 pool : {ov00::kWlSetPeerCallbackWorkPool, ov00::kWlPeerGetStateWorkPool,
                         ov00::kWlPeerCopyRecordWorkPool, ov00::kWlPeerRequestWorkPool})
            Plant32(pool, kWlGlobals + ov00::kWgWork);
        Fill(kWlGlobals, 0x40, 0);
        Plant32(kWlGlobals + ov00::kWgWork, kWlWork);
        Fill(kWlWork, ov00::kWwSlots, 0);
        Fill(kWlWork + ov00::kWwPeerSlots, ov00::kWlPeerCount, 0xFF);
        Plant32(ov00::kWlDropRoutinePool, kWlDropDone);
        Plant32(ov00::kWlSlotStridePool, 1492);
        for (u32 pool : {ov00::kWlReasmRecordPool, ov00::kWlReasmAllRecordPool}) Plant32(pool, kWlReasmRecord);
        Fill(kWlReasmRecord, 0x20, 0);
        Plant32(kWlReasmRecord + ov00::kWrArea, kWlWork + ov00::kWwReasm);
        Spy(kWlDropDone);
        Through(WlStart_routine.address, &WlStart);
        Through(WlSetSizes_routine.address, &WlSetSizes);
        Through(WlForward_routine.address, &WlForward);
        Through(WlSetPeerCallback_routine.address, &WlSetPeerCallback);
        Through(WlPeerGetState_routine.address, &WlPeerGetState);
        Through(WlPeerRequest_routine.address, &WlPeerRequest);
        Through(WlPeerCopyRecord_routine.address, &WlPeerCopyRecord);
        Through(WlPeerDrop_routine.address, &WlPeerDrop);
    }
    void SetPeerState(u32 n, u32 state) { Plant32(kWlWork + ov00::kWwPeerStates + 4 * (n - 1), state); }
    u32 PeerState(u32 n) { return Peek32(kWlWork + ov00::kWwPeerStates + 4 * (n - 1)); }
    // The decision posted for peer n (3 admit, 2 send, 5 start), 0 for none.
    u32 PeerDecision(u32 n) { return Peek16(kWlWork + ov00::kWwPeerRequests + 2 * (n - 1)); }
    u32 PeerRecord(u32 n) { return kWlWork + ov00::kWwPeerRecords + ov00::kWlPeerRecordBytes * (n - 1); }


    // What program registration needs: texts by id through the real
    // formatter, the 8-bit to 16-bit conversion over a planted glyph table
    // (character c is code 0x100 + c), and the file and manager steps as
    // doubles: the file opens when `fileOpens`, the image loads when
    // `imageLoads`, the manager takes the program when `managerTakes`.
    static constexpr u32 kGlyphKeys = 0x02304000, kGlyphValues = 0x02304400, kPaths = 0x02304800;
    bool fileOpens = true, imageLoads = true, managerTakes = true;
    std::vector<std::string> opened;
    void UsePrograms() {
        UseTextsById();
        for (u32 i = 0; i < 220; i++) {
            Put16(kGlyphKeys + 4 * i, 0x20 + i);
            Put16(kGlyphValues + 4 * i, 0x120 + i);
        }
        Plant32(0x020254F0, kGlyphKeys);
        Plant32(0x020254F4, kGlyphValues);
        opened.clear();
        // FsFileOpen (record, path) -> 1 with open bit 0x10 in word +0x0C, or 0.
        Fake(FsFileOpen_routine.address, [this](u32* r) {
            opened.push_back(String(r[1]));
            if (!fileOpens) return 0u;
            Plant32(r[0] + kFileFlags, Peek32(r[0] + kFileFlags) | kFileOpenBit);
            return 1u;
        });
        // FsFileClose (record): the open bits cleared.
        Fake(FsFileClose_routine.address, [this](u32* r) {
            EXPECT_TRUE(Peek32(r[0] + kFileFlags) & kFileOpenBit) << "closes an open file";
            Plant32(r[0] + kFileFlags, Peek32(r[0] + kFileFlags) & ~0x30u);
        });
        // WlFileImageLoad (open file record, buffer, size) -> nonzero when read.
        Fake(WlFileImageLoad_routine.address, [this](u32* r) {
            EXPECT_TRUE(Peek32(r[0] + kFileFlags) & kFileOpenBit) << "an open file record";
            EXPECT_NE(r[1], 0u);
            if (imageLoads) Fill(r[1], 16, 0x5A);
            return imageLoads ? 1u : 0u;
        });
        // WlSessionSetup (60-byte program record, image buffer) -> nonzero when registered.
        Fake(WlSessionSetup_routine.address, [this](u32* r) {
            EXPECT_EQ(Peek8(r[1]), 0x5Au) << "the loaded image";
            return managerTakes ? 1u : 0u;
        });
    }
    // Program table entry `i`: name text id, parameter word, and a template
    // whose path is "prog<i>" and whose other bytes are 0x40 + i.
    void PlantProgram(u32 i, u32 nameId, u32 paramWord) {
        const u32 e = kProgramTable + kEntryBytes * i;
        Put16(e + kEntryNameId, nameId);
        Plant32(e + kEntryParams, kProgramParams + 16 * i);
        Plant32(kProgramParams + 16 * i + kEntryParamWord, paramWord);
        Fill(e + kEntryInfo, kInfoBytes, static_cast<u8>(0x40 + i));
        PlantString(kPaths + 16 * i, "prog" + std::to_string(i));
        Plant32(e + kEntryInfo + kSlotPath, kPaths + 16 * i);
    }
    // A 16-bit text as the glyph table codes it.
    static std::vector<u32> Wide(const std::string& s) {
        std::vector<u32> out;
        for (char c : s) out.push_back(c == '\n' ? 10u : 0x100u + static_cast<u8>(c));
        out.push_back(0);
        return out;
    }
    std::vector<u32> Halves(u32 at, size_t n) {
        std::vector<u32> out;
        for (size_t i = 0; i < n; i++) out.push_back(Peek16(at + 2 * static_cast<u32>(i)));
        return out;
    }

    // Whether a block of `size` bytes starts at `address` on the heap.
    bool HeapHolds(u32 address, u32 size) {
        for (const ov29services::Block& b : LiveBlocks())
            if (b.address == address) return b.size == size;
        return false;
    }

    u32 Scene() { return Peek32(kScenePtr); }
    u32 Work() { return Peek32(kLinkCtl + kLcWork); }
    u32 DriverState() { return Peek32(kDriverCtl + kDcState); }
    void SetDriverState(u32 s) { Plant32(kDriverCtl + kDcState, s); }
    // The channels the ARM7 reports allowed (DrvStatusWord's word).
    void SetAllowedChannels(u32 mask) { Put16(kDrvStatusWord, mask); }
    // The driver interface started on the overlay's driver work area, the
    // ARM7's driver in state `state` (2: idle, commands accepted).
    void DriverInterfaceUp(u32 state = 2) {
        Put16(kDrvInterface + ov00::kDiStarted, 0);
        ASSERT_EQ(Call(DrvInit_routine, {kDriverWork, 2}).r0, 0u);
        SetDriverStatus(kDriverWork, state);
        Arm7Blocks();
    }
    // The completion callback the driver holds for `command`.
    u32 DriverCallback(u32 command) { return Peek32(kDriverWork + ov00::kDsCallbacks + 4 * command); }
    // A work block on the heap, cleared, for one expected child.
    u32 MakeWork() {
        const u32 w = Call(MemAlloc_routine, {kWorkBytes, 0}).r0;
        Fill(w, kWorkBytes, 0);
        Put16(w + kLwPlayers, 2);
        Put16(w + kLwExpected, 1);
        Plant32(kLinkCtl + kLcWork, w);
        return w;
    }
    // The driver's event record with result `result` and two halfwords at +8, +10; its first
    // halfword, beside the result, set so that a result read wider shows.
    u32 Event(u32 result, u32 h8 = 0, u32 h10 = 0) {
        Fill(kEvent, 0x20, 0);
        Put16(kEvent, 0xA5A5);
        Put16(kEvent + kEvResult, result);
        Put16(kEvent + 8, h8);
        Put16(kEvent + 10, h10);
        return kEvent;
    }
    // Runs a routine that may halt: false when it never came back.
    bool CameBack(u32 address, std::initializer_list<u32> args) {
        nds->arm9.R[13] = kStackTop;
        return CallGuest(*nds, address, args, {}, 300).returned;
    }
    static void ForgetCalls() { fentest::callLog.calls.clear(); }
    static u32 Count(u32 address) { return fentest::callLog.Count(address); }
};

} // namespace ov08test
