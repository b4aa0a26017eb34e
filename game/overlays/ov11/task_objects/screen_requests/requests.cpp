// The script's screen requests that are plain request veneers: each hands the
// process descriptor of its own pool to the routine of its pool, keeping the
// caller's return address and r1 to r3.
#include "game/overlays/ov11/task_manager/scene_tasks/task_layout.h"

using namespace ov11tasks;

#define REQUEST_VENEER_BODY(veneer) \
    FEN_CYCLES(3);                  \
    LoadVeneerWords(r, veneer);     \
    FEN_JUMP(r[12])

// Screen 15.
FEN_FUNC(TaskReqVeneerC) { REQUEST_VENEER_BODY(TaskReqVeneerC_routine); }

// Screen 21.
FEN_FUNC(TaskReqVeneerD) { REQUEST_VENEER_BODY(TaskReqVeneerD_routine); }

// Screen 23.
FEN_FUNC(TaskReqVeneerE) { REQUEST_VENEER_BODY(TaskReqVeneerE_routine); }

// Screen 27.
FEN_FUNC(TaskReqVeneerF) { REQUEST_VENEER_BODY(TaskReqVeneerF_routine); }

// Screen 25.
FEN_FUNC(TaskReqVeneerG) { REQUEST_VENEER_BODY(TaskReqVeneerG_routine); }

// Screen 43, on one branch of its handler.
FEN_FUNC(TaskReqVeneerH) { REQUEST_VENEER_BODY(TaskReqVeneerH_routine); }

// Screen 54; overlay 26 also calls it by address.
FEN_FUNC(TaskReqVeneerI) { REQUEST_VENEER_BODY(TaskReqVeneerI_routine); }

// Screen 55.
FEN_FUNC(TaskReqVeneerJ) { REQUEST_VENEER_BODY(TaskReqVeneerJ_routine); }

// Screen 56.
FEN_FUNC(TaskReqVeneerK) { REQUEST_VENEER_BODY(TaskReqVeneerK_routine); }

// Screen 66.
FEN_FUNC(TaskReqVeneerL) { REQUEST_VENEER_BODY(TaskReqVeneerL_routine); }

// Screen 74.
FEN_FUNC(TaskReqVeneerM) { REQUEST_VENEER_BODY(TaskReqVeneerM_routine); }

// Screen 75.
FEN_FUNC(TaskReqVeneerN) { REQUEST_VENEER_BODY(TaskReqVeneerN_routine); }
