// The text scene's fixture: its record created for real on the main
// program's heap behind all the literal words that name its pointer word,
// overlay 0's entry block with its real slot reset and commit forwarder (the
// routine the forwarder continues at doubled), overlay 0's stored text, code
// and options and overlay 1's link, digit
// entry and leave sequence as doubles by their contracts (neither overlay has
// a translation), the choice prompt, dialogs, options menu and the save
// writer of the main program as recording doubles, the panel a kind-H window
// created and closed for real in the slot table, the real text prompt step over the
// prompt block (peer_fixture.h), and the overlay's own prompt routines
// running for real over them.
#pragma once

#include <array>
#include <deque>
#include <string>
#include <utility>

#include "game/tests/fixture/wireless_driver.h"
#include "game/overlays/ov07/tests/peer_fixture.h"

namespace ov07test {

constexpr u32 kTextScenePtr = 0x02350020, kStoredText = 0x02355000, kForwardTarget = 0x02351300,
              kParamsTarget = 0x02351400, kTextSceneSize = 0x470;
constexpr u32 kForwardPromptPool = 0x02046D28, kReply = 0x02356100;
constexpr u32 kNoChoice = 0xFFFFFFFF, kChoiceCancel = 0xFFFFFFFE;
// Overlay 1's shared link record behind Ov1SharedLinkUpdate's handle block:
// its mode code +0x00, saved mode code +0x04 and link byte +0x40.
constexpr u32 kOv1SharedHandle = 0x02351800, kOv1Shared = 0x02351840;

constexpr u32 kKindHTemplate = 0x02358100;
// Overlay 0's start-up state and entry block, the routine its commit
// forwarder continues at, and the reset's constant.
constexpr u32 kOvl0State = 0x02358200, kOvl0Params = 0x02358300, kOvl0CommitTarget = 0x02351900,
              kOvl0ResetConstant = 0x00C0FFEE;

class TextSceneTest : public PeerTest {
protected:
    void SetUp() override {
        PeerTest::SetUp();
        UseDivisionHooks();
        // Overlay 1 loaded: its shared link update runs for real on its record.
        PlantOverlaySignature(1);
        RecompForgetLoadedOverlays();
        Plant32(0x02338C24, kOv1SharedHandle);
        Plant32(kOv1SharedHandle + 4, kOv1Shared);
        Fill(kOv1Shared, 0x44, 0);
        for (u32 pool :
             {kTextSceneCreatePool, kTextSceneReleasePool, kTextSceneUpdatePool, kCodeEntryResetPool,
              kCodeEntryStepPool, kOptionsWindowClosePool, kPanelOpenPool, kPanelClosePool, kPanelDrawPool})
            Plant32(pool, kTextScenePtr);
        Plant32(kTextScenePtr, 0);
        Plant32(kTextSceneSizePool, kTextSceneSize);
        Plant32(kTextSceneKHalfPool, 0xABCD1234);
        Plant32(kForwardPromptPool, kForwardTarget);
        Plant32(kMessageWithParamsPool, kParamsTarget);
        Spy(kForwardTarget);
        Spy(kParamsTarget, [this](u32* r) { paramsText = String(RecompRead32(r[2] + 56)); });
        Spy(kMessageOpenRoutine);
        Spy(ChoicePromptInit_routine.address);
        Spy(ChoicePromptInitB_routine.address);
        Spy(ChoicePromptClose_routine.address);
        Fake(ChoicePromptUpdate_routine.address, [this](u32*) { return fentest::PopFront(choice, kNoChoice); });
        UseTextPrompt();
        Fake(kCursorRoutine, [this](u32*) { return cursor; });

        // Overlay 0: the stored text, its code, the four options.
        Fill(kStoredText, 64, 0);
        Fake(kOvl0StoredText, [](u32*) { return kStoredText; });
        Fake(kOvl0TextStored, [this](u32*) { return textStored; });
        Fake(kOvl0TextGuarded, [this](u32*) { return guarded; });
        Fake(kOvl0Code, [this](u32*) { return code; });
        for (u32 k = 0; k < 4; k++) {
            Fake(kOvl0OptionGet[k], [this, k](u32*) { return options[k]; });
            Fake(kOvl0OptionSet[k], [this, k](u32* r) { options[k] = r[0] & 0xFF; });
        }
        for (u32 a : {kOvl0TextChanging, kOvl0CodeSet, kOvl0NumberSet, kOvl0SlotDataSave, kOvl0SlotDataRestore,
                      kOvl0CommitStarted, kOvl0CommitTarget})
            Spy(a);
        this->PlantOverlaySignature(0);
        ov00test::PlantOvl0Params(*nds, kOvl0State, kOvl0Params, kOvl0CommitTarget, kOvl0ResetConstant);
        Fake(Ovl0LinkActive_routine.address, [this](u32*) { return linkActive; });

        // Overlay 1: the digit entry, the link, the leave sequence.
        Spy(Ov1QueryStart_routine.address);
        Spy(kOv1DigitEntryOpen4);
        Fake(Ov1QueryPoll_routine.address, [this](u32*) { return fentest::PopFront(dialog, 0u); });
        Spy(Ov1QueryResult_routine.address, [this](u32* r) {
            r[0] = entered[0];
            r[1] = entered[1];
        });
        Spy(Ov1QueryEnd_routine.address);
        Fake(Ov1LinkStatus_routine.address, [this](u32*) { return fentest::PopFront(link, linkAfter); });
        for (u32 a : {Ov1LinkBegin_routine.address, Ov1LinkEnd_routine.address, Ov1LinkIdle_routine.address,
                      Ov1LinkSend_routine.address, kOv1LinkAbort, Ov1LinkCloseBegin_routine.address,
                      Ov1LinkCloseEnd_routine.address})
            Spy(a);
        Returns(Ov1LinkRecvBuffer_routine.address, kReply);
        // The link sequence's replies are read by overlay 1's big-endian reader.
        Spy(Ov1LinkAck_routine.address);
        Returns(Ov1LinkFinalByte_routine.address, 0);
        Fake(kOv1AnswerCheck, [this](u32*) { return answer; });
        Returns(Ov1MsgBuildA_routine.address, 0xFFFF8123);
        Fake(Ov1LinkClosePoll_routine.address, [this](u32*) { return fentest::PopFront(leave, 0u); });

        // The main program's windows, dialogs, lid and save writer.
        // The panel: a kind-H window created and closed for real in the slot
        // table, at kind H's default template when the scene gives none.
        UseWindowSlots();
        UseWindowCreation();
        UseWindowLayers();
        Fill(kKindHTemplate, windows::kTplSize, 0);
        PlantBytes(kKindHTemplate + windows::kTplX, {4, 4, 8, 3, 0, 0xFF});
        Plant32(0x0202FA54, kKindHTemplate);
        Plant32(0x0202FA58, WinKindHHandler_routine.address);
        Spy(DlgA488Open_routine.address);
        Fake(DlgA488Update_routine.address, [this](u32*) { return fentest::PopFront(entry, 0u); });
        Returns(DlgA488Result_routine.address, kEntryResult);
        Fake(DlgA488Close_routine.address, [this](u32*) { return fentest::PopFront(entryClose, 1u); });
        Spy(LidMuteUpdate_routine.address, fentest::ReturnsValue(0));

        Call(Ov7TextSceneCreate_routine, {});
        block = Peek32(kTextScenePtr);
        ForgetCalls();
    }
    // The record's scalar fields, each with its width: a store into one must be
    // of that width at its start. Most hold small values, whose bytes a store of
    // another width would leave the same.
    static constexpr std::pair<u32, u32> kFieldWidths[] = {{kTsPhase, 4},
                                                           {kTsCodeState, 4},
                                                           {kTsCodeCheck, 1},
                                                           {kTsCodeLo, 4},
                                                           {kTsCodeHi, 4},
                                                           {kTsNumberLo, 4},
                                                           {kTsNumberHi, 4},
                                                           {kTsTransferDone, 1},
                                                           {kTsSendValue, 2},
                                                           {kTsEditedText, 4},
                                                           {kTsLinkBuffer, 4},
                                                           {kTsOptions, 1},
                                                           {kTsOptions + 1, 1},
                                                           {kTsOptions + 2, 1},
                                                           {kTsOptions + 3, 1},
                                                           {kTsOptionsWindow, 1},
                                                           {kTsOptionWords, 4},
                                                           {kTsOptionWords + 4, 4},
                                                           {kTsOptionWords + 8, 4},
                                                           {kTsOptionWords + 12, 4},
                                                           {kTsKBlock, 4},
                                                           {kTsKBlock + 4, 4},
                                                           {kTsKBlock + 8, 2},
                                                           {kTsKBlock + 12, 4},
                                                           {kTsMenuPrompt, 4},
                                                           {kTsMenuItemFlags, 1},
                                                           {kTsMenuItemFlags + 1, 1},
                                                           {kTsMenuItemFlags + 2, 1},
                                                           {kTsMenuItemFlags + 3, 1},
                                                           {kTsMenuItemFlags + 4, 1},
                                                           {kTsSaved, 1},
                                                           {kTsSessionOk, 1},
                                                           {kTsPanel, 1}};
    void ExpectFieldWidths(fentest::MemoryWatch& watch) {
        for (const fentest::BusStore& s : watch.Stores())
            for (auto [at, width] : kFieldWidths)
                if (s.address + s.width > block + at && s.address < block + at + width) {
                    EXPECT_TRUE(s.address == block + at && s.width == width)
                        << "record +" << at << " (" << width << " bytes) stored at +" << s.address - block << " as "
                        << s.width << " bytes: " << s.value;
                }
    }
    // One frame; where no watch of the test's own runs, every store into a field
    // of the record checked for its width.
    u32 Update() {
        if (nds->StoreLog()) return Call(Ov7TextSceneUpdate_routine, {}).r0;
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(Ov7TextSceneUpdate_routine, {}).r0;
        ExpectFieldWidths(watch);
        return result;
    }
    u32 Phase() { return Peek32(block + kTsPhase); }
    void SetPhase(u32 phase) { Plant32(block + kTsPhase, phase); }
    std::string TextA() { return String(block + kTsTextA, kTextBytes); }
    std::string TextB() { return String(block + kTsTextB, kTextBytes); }
    void PlantText(u32 address, const std::string& s) { PlantString(address, s); }
    // The texts ids the messages were opened with, as (flags, text id) pairs.
    static std::vector<std::pair<u32, u32>> Messages() {
        std::vector<std::pair<u32, u32>> out;
        for (const fentest::Call& c : CallsTo(kMessageOpenRoutine)) out.push_back({c.r0, c.r1});
        return out;
    }
    static u32 Count(u32 address) { return static_cast<u32>(CallsTo(address).size()); }
    // Overlay 1's shared link record: mode code, saved mode code, link byte.
    void SharedLink(u32 mode, u32 saved, u32 byte) {
        Plant32(kOv1Shared, mode);
        Plant32(kOv1Shared + 4, saved);
        Put8(kOv1Shared + 0x40, byte);
    }
    std::vector<u32> SharedLinkNow() {
        return {Peek32(kOv1Shared), Peek32(kOv1Shared + 4), Peek8(kOv1Shared + 0x40)};
    }

    static constexpr u32 kEntryResult = 0x02356000;
    // The windows open in the slot table.
    u32 WindowsOpen() {
        u32 n = 0;
        for (u32 i = 0; i < windows::kSlotCount; i++)
            n += Peek8(ov29services::kWindowSlots + windows::kSlotSize * i + windows::kSlotState) != 0;
        return n;
    }
    std::deque<u32> choice, dialog, link, entry, entryClose, leave;
    u32 linkAfter = 0, cursor = 0, textStored = 1, guarded = 0, code = 0, linkActive = 0, answer = 1;
    std::array<u32, 4> options{};
    u32 entered[2] = {0, 0};
    std::string paramsText;
    u32 block = 0;
};

} // namespace ov07test
