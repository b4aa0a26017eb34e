// The scene sub-menu's request, the routine that either ends the scene or
// asks for a further process, and the request that prepares the 12-byte
// block of the sub-menu's seventh action. The sub-menu's own start, exit and
// update routines stay with the game: the word through which they reach their
// record is not known.
#include "game/overlays/ov11/task_objects/scene_menu/scene_menu_layout.h"

using namespace ov11;
using namespace ov11::scene_menu;

namespace {
// The request's pool: its descriptor, then the address of the word it clears.
constexpr u32 kSubDescPool = 0x02301194, kSubClearedWordPool = 0x02301198;
constexpr u32 kExitDescPool = 0x023013D4, kExitWordPool = 0x023013D8;
constexpr u32 kBlock12DescPool = 0x0230A0CC, kBlock12WordPool = 0x0230A0D0;
constexpr u32 kExitOutOfScene = 1;
} // namespace

// Asks for the scene sub-menu; an accepted request clears its word.
FEN_FUNC(TaskSceneSubMenuRequest) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    r[0] = fen::Ld32(r, kSubDescPool);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[1] = fen::Ld32(r, kSubClearedWordPool);
        fen::St32(r, r[1], 0);
    }
    FEN_POP_RETURN(0);
}

// With r1 set the scene ends (exit code 1); otherwise a further process is asked for.
FEN_FUNC(SceneExitOrRequest) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    if (r[1] != 0) {
        r[0] = kExitOutOfScene;
        FEN_CALL(SceneExitCodeSet);
        FEN_POP_RETURN(0);
    }
    r[0] = fen::Ld32(r, kExitDescPool);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[1] = fen::Ld32(r, kExitWordPool);
        fen::St32(r, r[1], 0);
    }
    FEN_POP_RETURN(0);
}

// Asks for the process of the sub-menu's seventh action and prepares its
// block: two ids not open and two words cleared. Returns the block.
FEN_FUNC(TaskBlock12Request) {
    FEN_CYCLES(3);
    fen::Push(r, kR4 | kLr);
    r[0] = fen::Ld32(r, kBlock12DescPool);
    FEN_CALL(ProcRequest);
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    r[0] = kBlock12Size;
    r[1] = kWorkHeapKind;
    FEN_CALL(MemAlloc);
    FEN_CYCLES(12);
    r[4] = fen::Ld32(r, kBlock12WordPool);
    fen::St32(r, r[4], r[0]);
    // The game writes the fields through a null block too; low ITCM is no
    // place for them.
    if (r[0] == 0) FEN_POP_RETURN(kR4);
    fen::St32(r, fen::Ld32(r, r[4]) + 4, 0);
    fen::St32(r, fen::Ld32(r, r[4]) + 8, 0);
    fen::St8(r, fen::Ld32(r, r[4]) + 0, kNotOpen);
    fen::St8(r, fen::Ld32(r, r[4]) + 1, kNotOpen);
    r[0] = fen::Ld32(r, r[4]);
    FEN_POP_RETURN(kR4);
}
