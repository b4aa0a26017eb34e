// The grid mode's message box run for real under the routines that open one,
// for a fixture with the main program's services (main_services.h) and the
// message state behind its holder: the box's word behind its pool words, the
// close behind CallWithZeroAndArg's word, the real frame waits, leader-flag
// and touch resets and hold counters. Doubled by their contracts are the
// box's steps that are not translated: MessageBoxAlloc (a kind-8 block from
// MemAlloc as the allocation leaves it), MessageBoxPrint (text, parameter
// block, choice spec, flag word; wait byte), recorded with the text of
// message slot 0 at the time, and MessageBoxWait (the box's result the
// test's answer when it asks, then 1). The box's text box is a hidden window
// of the main program's slot table that the print opens (its text being
// printed), so that the real text-box steps and close take it down without
// drawing; a portrait's picture window is created, handed its descriptor,
// withdrawn and closed by the real window kind G where a test asks for it
// (UseBoxPortrait), its frame handler (which draws) never run. SetScreenMode
// (not translated) is recorded; the grid's colour set kBoxColourSet is loaded
// for real (grid_colours.h).
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "game/overlays/ov29/messages/messages_layout.h"
#include "game/overlays/ov29/tests/grid_colours.h"
#include "game/tests/fixture/main_services.h"
#include "game/tests/fixture/running_thread.h"
#include "game/tests/fixture/guest_string.h"

namespace ov29boxes {
using fen::u32;

// What a box's print was handed.
struct BoxPrint {
    std::string text, slot0; // the text, and message slot 0's text then
    bool asks;               // with a choice spec
    u32 portrait = 0;        // the id of the portrait's descriptor then, 0 none
    bool operator==(const BoxPrint&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const BoxPrint& p) {
    return os << '"' << p.text << "\" slot 0 \"" << p.slot0 << '"' << (p.asks ? " asking" : "") << " portrait "
              << p.portrait;
}

template <class Self>
class WithMessageBoxes {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kBoxWord = 0x021EF000, kBoxFrameFlags = 0x021EF010, kBoxButtons = 0x021EF020,
                         kBoxHeldButtons = 0x021EF040, kBoxThreads = 0x021EF100, kBoxTouchMutex = 0x021EF400,
                         kBoxTouchGestures = 0x021EF440, kPictureTemplate = 0x021EF460;
    static constexpr u32 kPictureHandler = 0x021EF480; // the frame handler's address, never run here
    static constexpr u32 kBoxBlockBytes = 0x478, kBoxHoldCount = 0x1E;
    static constexpr u32 kBoxColourSet = 5; // the grid kind's colour set, put back after a box
    static constexpr u32 kTextBoxWindow = 3, kTextBoxObjectBytes = 0x400, kTextBoxPrinting = 2;

    // The box over the test's message state and heap (UseGameHeap first).
    void UseMessageBoxes() {
        using namespace ov29;
        self().UseWindowSlots();
        boxPrints.clear();
        boxWaits.clear();
        boxAnswer = 1;
        for (u32 pool : {kBoxPointerPool, kPortraitResetBoxPool, kTextEndBoxPool, kMenuHookBoxPool})
            self().Plant32(pool, kBoxWord);
        self().Plant32(kBoxWord, 0);
        self().Plant32(0x0234D8B0, MessageBoxClose_routine.address);
        self().Ov29Fake(MessageBoxAlloc_routine.address, [](u32*) {
            const u32 block = ov29services::GuestCall(MemAlloc_routine.address, {kBoxBlockBytes, 8});
            for (u32 i = 0; i < kBoxBlockBytes; i++) RecompWrite8(block + i, 0);
            RecompWrite32(block + kBoxResult, 0xFFFFFFFF);
            RecompWrite32(block + kBoxParams + 76, 0x60000);
            for (u32 at : {kBoxText, kBoxMenu, kBoxPortrait}) RecompWrite8(block + at, kNoWindowWord);
            RecompWrite32(kBoxWord, block);
        });
        self().Ov29Fake(MessageBoxPrint_routine.address, [this](u32* r) {
            EXPECT_LE(fen::StackArg(0) & 0xFF, 1u) << "a wait byte";
            boxWaits.push_back(fen::StackArg(0) & 0xFF);
            const u32 box = RecompRead32(kBoxWord);
            EXPECT_NE(box, 0u) << "a box allocated before its print";
            const u32 slot0 = RecompRead32(RecompRead32(RecompRead32(kHolderPool) + kHolderState) + kSsParams + 0x38);
            u32 portrait = 0;
            const fen::s32 picture = box != 0 ? static_cast<fen::s8>(RecompRead8(box + kBoxPortrait)) : -2;
            if (picture >= 0)
                portrait = RecompRead16(self().WindowObject(static_cast<u32>(picture)) + windows::kPicPending);
            boxPrints.push_back(
                {fentest::GuestString(r[0]), slot0 ? fentest::GuestString(slot0) : "", r[2] != 0, portrait});
            if (box == 0) return;
            if (static_cast<fen::s8>(RecompRead8(box + kBoxText)) == -2) {
                const u32 object = self().HiddenWindow(kTextBoxWindow, kTextBoxObjectBytes, true);
                RecompWrite32(object + windows::kBoxState, kTextBoxPrinting);
                RecompWrite8(box + kBoxText, kTextBoxWindow);
            }
            if (r[2] != 0) RecompWrite8(box + kBoxHasChoice, 1);
        });
        self().Ov29Fake(MessageBoxWait_routine.address, [this](u32*) {
            const u32 box = RecompRead32(kBoxWord);
            if (box != 0 && RecompRead8(box + kBoxHasChoice) != 0) RecompWrite32(box + kBoxResult, boxAnswer);
            return 1u;
        });
        self().Ov29Double(SetScreenMode_routine.address);
        self().UseGridColours(kBoxColourSet);
        // The hold counters the close sets, and no button held for the leader-flag reset.
        self().Plant32(0x022E0B58, kBoxHoldCount);
        self().Plant32(0x022E0B5C, kBoxButtons);
        self().Fill(kBoxButtons, 16, 0);
        self().Plant32(0x022F3088, kBoxHeldButtons);
        self().Put16(kBoxHeldButtons, 0);
        // The touch reset under its real mutex, held by the one running thread.
        ov29real::PlantRunningThread(*self().nds, kBoxThreads);
        ov29real::PlantPrioMutex(*self().nds, 0x02006B90, kBoxTouchMutex, 32);
        self().Plant32(0x02006B94, kBoxTouchGestures);
        self().Fill(kBoxTouchGestures, 12, 0);
    }
    // A portrait beside the box: the picture window created from its
    // template (2 x 1 tiles on layer 1) behind the kind's words, over the
    // window layers that its close takes it down from.
    void UseBoxPortrait() {
        using namespace windows;
        self().UseWindowCreation();
        self().UseWindowLayers();
        self().Plant32(0x0202F648, kPictureTemplate);
        self().Fill(kPictureTemplate, kTplSize, 0);
        self().Put8(kPictureTemplate + kTplWidth, 2);
        self().Put8(kPictureTemplate + kTplHeight, 1);
        self().Put8(kPictureTemplate + kTplLayer, 1);
        self().Plant32(0x0202F64C, kPictureHandler);
    }
    // The frame waits' flags for a fixture that has none: every frame a
    // plain step, its co-task yield counted in `boxFrames`.
    void UseBoxFrames() {
        boxFrames = 0;
        self().Fill(kBoxFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu, 0x022EA31Cu, 0x022EA320u})
            self().Plant32(pool, kBoxFrameFlags);
        self().Ov29Fake(CoTaskYield_routine.address, [this](u32*) { boxFrames++; });
    }
    // The screen modes set, in order.
    std::vector<u32> ScreenModes() {
        std::vector<u32> out;
        for (const fentest::Call& c : self().CallsTo(SetScreenMode_routine.address)) out.push_back(c.r0);
        return out;
    }
    // Whether no box is open: its block given back, its windows closed.
    bool NoBoxOpen() {
        for (u32 id = 0; id < windows::kSlotCount; id++)
            if (!self().WindowClosed(id)) return false;
        return self().Peek32(kBoxWord) == 0;
    }

    std::vector<BoxPrint> boxPrints;
    std::vector<u32> boxWaits; // each print's wait byte
    u32 boxAnswer = 1;         // what a question's box answers
    u32 boxFrames = 0;
};

} // namespace ov29boxes
