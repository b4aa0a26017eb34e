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

template <class Base>
class WithEntityDisplay : public Base {
protected:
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
        this->Plant32(0x023046CC, kIdle);
        for (u32 i = 0; i < 39; i++) this->Put8(kIdle + i, 0x40 + i);
        this->Plant32(0x023046D0, kSeqIndex);
        this->Plant32(0x023046D4, ov29::kMsViewX);
        this->Plant32(0x023046D8, kFrameWord);
        this->Plant32(kFrameWord, 0);
        this->Plant32(0x023046E0, kParamBase);
        this->Plant32(0x023046E4, kBias);
        this->Plant32(0x022F73A0, kHandleCell);
        this->Plant32(kHandleCell, kHandles);
        this->Plant32(0x022F73A4, 0);
        this->Fill(kHandles, 64, 0);
        this->Put16(kHandles + 2 * kSeqIndex, kFixedSeq);
        this->SetMs16(ov29::kMsModeObject, kModeSeq);
        this->Plant32(0x02002270, kRandCell);
        this->Put16(kRandCell, 0);
        this->Plant32(0x022ECB44, kShake);
        this->Put8(kShake, 0);
        this->Plant32(0x022E356C, kByteA);
        this->Put8(kByteA, 0);
        // The second shown check runs with the game (its target's word is not known):
        // (entity) -> nonzero when shown.
        this->Fake(EntityShownCheckB_routine.address, [this](u32*) { return shown; });
        this->Plant32(0x022E358C, kQueryTest);
        this->Fake(kQueryTest, [this](u32* r) {
            EXPECT_EQ(r[0], 0u);
            return query;
        });
        // One icon element, keyed by kDisplayKey.
        this->Plant32(0x022DD838, kIconVar);
        this->Plant32(kIconVar, kIcons);
        this->Fill(kIcons, 4 + 22 * 80, 0);
        this->Put8(kIcons + 4, 1);
        this->Plant32(kIcons + 4 + 4, kDisplayKey);
        // The tracked effect slots, none in use.
        this->Plant32(0x022E6F8C, kOffsets);
        this->Plant32(0x022E6F90, ov29::kModeStatePointerWord);
        for (u32 s = 0; s < 3; s++) this->Plant32(this->Ms(ov29::kMsRecords618) + 16 * s, 0xFFFFFFFF);
        this->Ov29Through(kFollow, &TrackedEffectsFollowEntity);
        // The object engine's start and tick play the resource's animation
        // records (the game's files): recorded.
        this->Spy(kStart);
        this->Spy(kTick);
        this->OverlayThrough(::kMainProgram, kSub, &ObjRecSubUpdate);
        this->UseScrollLayersShown(false);
        this->Ov29Through(kStatus250, &EntityHasStatus250);
        // The marker sprite for real (recorded): its table entry placed, then
        // queued on a panel with no room in its object buffer.
        this->Plant32(0x02303F0C, kSprites);
        this->Fill(kSprites, 3 * 72, 0);
        this->Plant32(0x02303F10, 0xF);
        this->Plant32(0x02303F14, kSpritePanelVar);
        this->Plant32(kSpritePanelVar, kSpritePanel);
        this->Fill(kSpritePanel, 0x100, 0);
        this->Ov29Through(kMarker, &QueueTableSprite);
    }
    u32 shown = 1, query = 0;
};

} // namespace ov29display
