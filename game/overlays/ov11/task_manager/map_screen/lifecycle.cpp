// The map screen task's end, its existence query and its layer commit.
#include "game/overlays/ov11/task_manager/map_screen/map_screen_layout.h"

using namespace ov11mapscreen;

// The map screen's release: without force it only asks the step to fade out
// and close; once closed (or forced) it frees everything the record owns.
FEN_FUNC(TaskGroup3Release) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kLr);
    r[5] = fen::Ld32(r, kRootPool);
    r[4] = fen::Ld32(r, r[5] + kRootScreen);
    if (r[0] == 0 && fen::Ld32(r, r[4] + kMsState) != kMsStateClosed) {
        fen::St8(r, r[4] + kMsCloseRequest, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5);
    }
    FEN_CALL(TaskGroup3Reset);
    FEN_CALL(SceneLayerRelease);
    FEN_CYCLES(2);
    r[0] = r[4] + kMsFigure;
    FEN_CALL(Ov11Veneer5c3c);
    FEN_CYCLES(2);
    r[0] = r[4] + kMsMarkerTemplate;
    FEN_CALL_NTH(Ov11Veneer6efc, 1);
    FEN_CYCLES(2);
    if (fen::Ld8(r, r[4] + kMsPageAnimLoaded) != 0) {
        r[0] = r[4] + kMsPageAnim;
        FEN_CALL_NTH(Ov11Veneer6efc, 2);
    }
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(MemFree);
    fen::St32(r, r[5] + kRootScreen, 0);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5);
}

// Whether the map screen record exists.
FEN_FUNC(TaskGroup3Exists) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, fen::Ld32(r, kRootPool) + kRootScreen) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Copies the layer prepared by this frame's draw to the display, then the
// scene layer's.
FEN_FUNC(TaskGroup3Commit) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[1] = fen::Ld32(r, kRootPool);
    r[4] = fen::Ld32(r, r[1] + kRootScreen);
    r[0] = fen::Ld32(r, r[1] + kRootLayer);
    if (fen::Ld8(r, r[4] + kMsLayerPrepared) != 0 && r[0] != 0) {
        FEN_CALL(MapLayerCommit);
        fen::St8(r, r[4] + kMsLayerPrepared, 0);
    }
    FEN_CALL(SceneLayerCommit);
    FEN_POP_RETURN(kR4);
}
