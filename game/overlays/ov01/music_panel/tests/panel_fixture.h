// The music display panel's test set-up on the window module's fixture:
// overlay 1 loaded, the panel's pointer variable and literal words, the
// text-id label's template, the real animated-object set-up routines and
// attribute mask, the resource release through its real veneer, overlay 0's
// real host forwarders (ov01/tests/host_glue.h). The glue routines behind
// them and the routines that need loaded resources (ObjRecSetup, ObjRecTick,
// Res56Load, the grid image) and the random pick are recording doubles
// checked against their contracts.
#pragma once

#include <vector>

#include "game/declarations/routines.h"
#include "game/main/windows/tests/window_fixture.h"
#include "game/overlays/ov01/layout.h"
#include "game/overlays/ov01/tests/host_glue.h"
#include "game/overlays/ov09/layout.h"

namespace musicpaneltest {
using fen::s16;
using fen::s32;
using fen::u16;
using fen::u32;
using fen::u8;

constexpr u32 kPanelVar = wintest::kScratch + 0x800, kResTableVar = wintest::kScratch + 0x804,
              kResTable = wintest::kScratch + 0x900;
constexpr u32 kExtraNames = wintest::kScratch + 0x840, kLabelTemplate = wintest::kScratch + 0x860,
              kSettings = wintest::kScratch + 0x880;
constexpr u32 kSetName = 0x02180000, kGrid = 0x02180100, kReleaseTarget = 0x02190E00;
constexpr u32 kLabelWord = 0x0417;
constexpr u32 kSetSlot = 0x121, kExtraSlot0 = 0x230; // past the low byte: the slots are halfwords
constexpr u32 kFigures[4] = {ov01::kPeFigure1, ov01::kPeFigure2, ov01::kPeFigure3, ov01::kPeFigure4};

template <class Base>
class WithMusicPanel : public ov01test::WithHostGlue<Base> {
protected:
    void SetUpPanel() {
        namespace o1 = ov01;
        this->PlantOverlaySignature(1);
        this->PlantOverlaySignature(9);
        this->hostBusy = 0;
        pick = 1;
        for (u32 pool : {o1::kPeCreatePanelPool, o1::kPeFreePanelPool, o1::kPeResetPanelPool, o1::kPeUpdatePanelPool,
                         o1::kPeSetupPanelPool, o1::kPeShowPanelPool, o1::kPeFramePanelPool})
            this->Plant32(pool, kPanelVar);
        this->Plant32(kPanelVar, 0);
        this->Plant32(o1::kPeCreateResTablePool, kResTableVar);
        this->Plant32(o1::kPeFreeResTablePool, kResTableVar);
        this->Plant32(kResTableVar, kResTable);
        this->Plant32(o1::kPeFigureSetNamePool, kSetName);
        this->Plant32(o1::kPeExtraNamesPool, kExtraNames);
        for (u32 i = 0; i < 3; i++) this->Plant32(kExtraNames + 4 * i, kSetName + 0x10 * (i + 1));
        this->Plant32(o1::kPeLabelPool, kLabelWord);
        this->Plant32(o1::kPeGridPool, kGrid);
        // The text-id label's default template and frame handler.
        this->Plant32(0x0202FECC,
                      this->Template(2, 3, 28, 4, 0, -1, IdLabelWinHandler_routine.address, 0, kLabelTemplate));
        this->Plant32(0x0202FED0, IdLabelWinHandler_routine.address);
        this->Plant32(0x0201C024, 0xFFFF); // the identity attribute mask
        this->Plant32(0x02008F80, kSettings);
        this->Plant32(kSettings, 0);
        this->Plant32(0x0201D734, kReleaseTarget);
        this->Spy(kReleaseTarget);
        this->RemoveRow(ObjRecSetParams6_routine.address);
        // Overlay 0's host: busy while hostBusy; its request and glue take 16.
        this->UseHostGlue();
        for (u32 a : {o1::kGlueCreated, o1::kGlueFrame}) this->Fake(a, [](u32* r) { EXPECT_EQ(r[0], 16u); });
        this->Fake(Rand16Below_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], 3u);
            return pick;
        });
        // A slot per file: the figure set, then the extra figures.
        this->Fake(Res56Load_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], kResTable);
            return r[1] == kSetName ? kSetSlot : kExtraSlot0 + (r[1] - kSetName) / 0x10 - 1;
        });
        this->Spy(DisplayLayerLoadImage_routine.address);
    }
    u32 Panel() { return this->Peek32(kPanelVar); }
    u32 State() { return this->Peek32(Panel() + ov01::kPeState); }
    u8 Busy() { return this->Peek8(Panel() + ov01::kPeBusy); }
    u8 Flag(u32 i) { return this->Peek8(Panel() + ov01::kPeRedraw + i); }
    void Create() {
        EXPECT_EQ(this->Call(Ov1PanelECreate_routine, {}).r0, 1u);
        panel = Panel();
    }
    void Update() { EXPECT_EQ(this->Call(Ov1PanelEUpdate_routine, {}).r0, 0u); }
    // Created and brought to the shown state: host ready, window opened and
    // settled, grid drawn, frame flag raised and applied.
    void CreateShown() {
        Create();
        Update();
        this->Call(Ov1PanelESetup_routine, {});
        this->Frame();
        this->Frame();
        this->Call(Ov1PanelESetup_routine, {});
        this->Call(Ov1PanelEShow_routine, {});
        this->Call(Ov1PanelEFrame_routine, {});
        Update();
        EXPECT_EQ(State(), 6u);
    }
    std::vector<fentest::Call> Setups() { return this->CallsTo(ObjRecSetup_routine.address); }

    u32 pick = 1, panel = 0;
};

} // namespace musicpaneltest
