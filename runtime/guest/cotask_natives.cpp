// Natives of the two co-task loops; co_switch itself stays interpreted.
#include "cotask_guest_symbols.h"
#include "runtime/kit.h"

FEN_ROUTINE(task1, kCotask_task1, kMainProgram, 0);
FEN_ROUTINE(task2, kCotask_task2, kMainProgram, 0);
FEN_ROUTINE(co_switch, kCotask_co_switch, kMainProgram, 0);

FEN_FUNC(task1) {
    do {
        FEN_CYCLES(8);
        r[0] = fen::Ld32(r, kCotask_t1_pool);
        r[1] = fen::Ld32(r, r[0]);
        r[1] = r[1] + 1;
        fen::St32(r, r[0], r[1]);
        FEN_CALL(co_switch);
        r[4] = fen::Subs(r, r[4], 1);
    } while (fen::NE(r));
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, kCotask_t1_pool_done);
    r[1] = 1;
    fen::St32(r, r[0], r[1]);
    FEN_JUMP(kCotask_t1_end);
}

FEN_FUNC(task2) {
    for (;;) {
        FEN_CYCLES(6);
        r[0] = fen::Ld32(r, kCotask_t2_pool);
        r[1] = fen::Ld32(r, r[0]);
        r[1] = r[1] + 1;
        fen::St32(r, r[0], r[1]);
        FEN_CALL(co_switch);
    }
}
