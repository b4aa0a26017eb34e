// One entity's display frame run for real (UpdateEntityDisplay and what it
// reaches) for a fixture of the entity fixture's family: the idle table and
// its pool words, the mode's handles, the 16-bit generator, the shake and
// display bytes clear, the shown test and the display query behind their
// pool words as test routines (answering `shown` and `query`), one icon
// element keyed by kDisplayKey, the tracked effect slots free with their
// real follow step, the object's sub-step, the +250 status test and the
// marker sprite for real (the marker recorded, queued on a panel with no
// room); the object engine's start and tick are recorded doubles (they play
// the animation records of the entity's resource, which come from the
// game's files) and the layer test (not translated) answers 0.
#pragma once

#include "game/declarations/main.h"
#include "game/declarations/ov29.h"
#include "game/overlays/ov29/layout.h"

namespace ov29display {
using fen::u32;

template <class Self>
class WithEntityDisplay {
    Self& self() { return static_cast<Self&>(*this); }

public:
    static constexpr u32 kIdle = 0x02242000, kFrameWord = 0x02242100, kHandleCell = 0x02242200, kHandles = 0x02242300,
                         kRandCell = 0x02242400, kShake = 0x02242500, kByteA = 0x02242504, kIconVar = 0x02242600,
                         kIcons = 0x02242700, kOffsets = 0x02243000;
    static constexpr u32 kQueryTest = 0x022F0100;
    static constexpr u32 kSeqIndex = 9, kFixedSeq = 0x1F3, kModeSeq = 0x2A0, kParamBase = 0x0100, kBias = 0xFFFF - 99;
    static constexpr u32 kStart = ObjRecSetupAndStart_routine.address, kTick = ObjRecTick_routine.address,
                         kSub = ObjRecSubUpdate_routine.address, kLayer = LayerObjectsShown_routine.address,
                         kStatus250 = EntityHasStatus250_routine.address, kMarker = QueueTableSprite_routine.address,
                         kFollow = TrackedEffectsFollowEntity_routine.address;
    static constexpr u32 kSprites = 0x02262000, kSpritePanelVar = 0x02262100, kSpritePanel = 0x02262200;
    static constexpr u32 kDisplayKey = 0x5005;

    void UseEntityDisplay() {
        shown = 1, query = 0;
        self().Plant32(0x023046CC, kIdle);
        for (u32 i = 0; i < 39; i++) self().Put8(kIdle + i, 0x40 + i);
        self().Plant32(0x023046D0, kSeqIndex);
        self().Plant32(0x023046D4, ov29::kMsViewX);
        self().Plant32(0x023046D8, kFrameWord);
        self().Plant32(kFrameWord, 0);
        self().Plant32(0x023046E0, kParamBase);
        self().Plant32(0x023046E4, kBias);
        self().Plant32(0x022F73A0, kHandleCell);
        self().Plant32(kHandleCell, kHandles);
        self().Plant32(0x022F73A4, 0);
        self().Fill(kHandles, 64, 0);
        self().Put16(kHandles + 2 * kSeqIndex, kFixedSeq);
        self().SetMs16(ov29::kMsModeObject, kModeSeq);
        self().Plant32(0x02002270, kRandCell);
        self().Put16(kRandCell, 0);
        self().Plant32(0x022ECB44, kShake);
        self().Put8(kShake, 0);
        self().Plant32(0x022E356C, kByteA);
        self().Put8(kByteA, 0);
        // The second shown check runs with the game (its target's word is not known):
        // (entity) -> nonzero when shown.
        self().Fake(EntityShownCheckB_routine.address, [this](u32*) { return shown; });
        self().Plant32(0x022E358C, kQueryTest);
        self().Fake(kQueryTest, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            return query;
        });
        // One icon element, keyed by kDisplayKey.
        self().Plant32(0x022DD838, kIconVar);
        self().Plant32(kIconVar, kIcons);
        self().Fill(kIcons, 4 + 22 * 80, 0);
        self().Put8(kIcons + 4, 1);
        self().Plant32(kIcons + 4 + 4, kDisplayKey);
        // The tracked effect slots, none in use.
        self().Plant32(0x022E6F8C, kOffsets);
        self().Plant32(0x022E6F90, ov29::kModeStatePointerWord);
        for (u32 s = 0; s < 3; s++) self().Plant32(self().Ms(ov29::kMsRecords618) + 16 * s, 0xFFFFFFFF);
        self().Ov29Through(kFollow, &TrackedEffectsFollowEntity);
        // The object engine's start and tick play the resource's animation
        // records (the game's files): recorded.
        self().Spy(kStart);
        self().Spy(kTick);
        self().OverlayThrough(::kMainProgram, kSub, &ObjRecSubUpdate);
        self().UseScrollLayersShown(false);
        self().Ov29Through(kStatus250, &EntityHasStatus250);
        // The marker sprite for real (recorded): its table entry placed, then
        // queued on a panel with no room in its object buffer.
        self().Plant32(0x02303F0C, kSprites);
        self().Fill(kSprites, 3 * 72, 0);
        self().Plant32(0x02303F10, 0xF);
        self().Plant32(0x02303F14, kSpritePanelVar);
        self().Plant32(kSpritePanelVar, kSpritePanel);
        self().Fill(kSpritePanel, 0x100, 0);
        self().Ov29Through(kMarker, &QueueTableSprite);
    }
    u32 shown = 1, query = 0;
};

} // namespace ov29display
