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

// The grid-mode shape: every routine but the scheduler's pass and yield is
// native, as in the game, whose scheduler runs from its image.
FEN_ROUTINE(visits, kCotask_visits, kMainProgram, 0);
FEN_ROUTINE(visit, kCotask_visit, kMainProgram, 0);
FEN_ROUTINE(frame, kCotask_frame, kMainProgram, 0);
FEN_ROUTINE(main_seq, kCotask_main_seq, kMainProgram, 0);
FEN_ROUTINE(wait_frames, kCotask_wait_frames, kMainProgram, 0);
FEN_ROUTINE(sched_run_pass, kCotask_sched_run_pass, kMainProgram, 0);
FEN_ROUTINE(sched_yield, kCotask_sched_yield, kMainProgram, 0);

namespace {
using fen::u32;
using namespace fen::regs;
inline void Bump(u32* r, u32 word) { fen::St32(r, word, fen::Ld32(r, word) + 1); }
} // namespace

FEN_FUNC(visits) {
    do {
        FEN_CYCLES(4);
        FEN_CALL(visit);
        r[4] = fen::Subs(r, r[4], 1);
    } while (fen::NE(r));
    FEN_CYCLES(4);
    fen::St32(r, kCotask_sched_done, 1);
    for (;;) FEN_CYCLES(3); // visits_end
}

FEN_FUNC(visit) {
    FEN_CYCLES(12);
    fen::Push(r, kR4 | kLr);
    fen::St32(r, kCotask_records, 1);
    fen::St32(r, kCotask_records + 16, kCotask_main_seq);
    fen::St32(r, kCotask_records + 12, fen::Ld32(r, kCotask_task_top));
    fen::St32(r, kCotask_task_done, 0);
    do {
        FEN_CYCLES(5);
        FEN_CALL(frame);
    } while (fen::Ld32(r, kCotask_task_done) == 0);
    FEN_CYCLES(4);
    fen::St32(r, kCotask_records, 0);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(frame) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    Bump(r, kCotask_frames);
    FEN_CALL(sched_run_pass);
    FEN_POP_RETURN(kR4);
}

FEN_FUNC(main_seq) {
    FEN_CYCLES(2);
    for (r[4] = 5; r[4] != 0; r[4]--) {
        FEN_CYCLES(8);
        r[0] = 3;
        FEN_CALL(wait_frames);
        Bump(r, kCotask_seq_steps);
    }
    FEN_CYCLES(4);
    fen::St32(r, kCotask_task_done, 1);
    for (;;) {
        FEN_CYCLES(3);
        FEN_CALL(sched_yield);
    }
}

FEN_FUNC(wait_frames) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    for (r[4] = r[0]; static_cast<fen::s32>(r[4]) > 0; r[4]--) {
        FEN_CYCLES(4);
        FEN_CALL(sched_yield);
    }
    FEN_POP_RETURN(kR4);
}
