// Hand-written natives of several routines of the end-to-end guest program,
// written with the kit as translated game code is. The routines without a
// native here (kernel_init, kernel_switch, triple, middle, final_phase,
// cmp_words, count_call) run in the interpreter.
#include "e2e_guest_symbols.h"
#include "runtime/kit.h"

using fen::SP;

FEN_ROUTINE(kernel_main, kGuest_kernel_main, kMainProgram, 0);
FEN_ROUTINE(kernel_init, kGuest_kernel_init, kMainProgram, 0);
FEN_ROUTINE(yield, kGuest_yield, kMainProgram, 0);
FEN_ROUTINE(irq_handler, kGuest_irq_handler, kMainProgram, 0);
FEN_ROUTINE(thread_exit, kGuest_thread_exit, kMainProgram, 0);
FEN_ROUTINE(thread_a, kGuest_thread_a, kMainProgram, 0);
FEN_ROUTINE(thread_b, kGuest_thread_b, kMainProgram, 0);
FEN_ROUTINE(work_step, kGuest_work_step, kMainProgram, 0);
FEN_ROUTINE(square, kGuest_square, kMainProgram, 0);
FEN_ROUTINE(thumb_mix, kGuest_thumb_mix, kMainProgram, 1);
FEN_ROUTINE(catcher, kGuest_catcher, kMainProgram, 0);
FEN_ROUTINE(f2, kGuest_f2, kMainProgram, 0);
FEN_ROUTINE(thrower, kGuest_thrower, kMainProgram, 0);
FEN_ROUTINE(sum_words, kGuest_sum_words, kMainProgram, 0);
FEN_ROUTINE(mix_loop, kGuest_mix_loop, kMainProgram, 0);
FEN_ROUTINE(call_loop, kGuest_call_loop, kMainProgram, 0);
FEN_ROUTINE(call_leaf, kGuest_call_leaf, kMainProgram, 0);
FEN_ROUTINE(kit_patterns, kGuest_kit_patterns, kMainProgram, 0);
FEN_ROUTINE(last_arg, kGuest_last_arg, kMainProgram, 0);
FEN_ROUTINE(sum_va, kGuest_sum_va, kMainProgram, 0);
FEN_ROUTINE(cmp_pair, kGuest_cmp_pair, kMainProgram, 0);
FEN_ROUTINE(cmp_words, kGuest_cmp_words, kMainProgram, 0);
FEN_ROUTINE(mul_shift, kGuest_mul_shift, kMainProgram, 0);
FEN_ROUTINE(thumb_clamp, kGuest_thumb_clamp, kMainProgram, 1);
FEN_ROUTINE(clamp_add, kGuest_clamp_add, kMainProgram, 0);
FEN_ROUTINE(clamp_mid, kGuest_clamp_mid, kMainProgram, 0);
FEN_ROUTINE(count_call, kGuest_count_call, kMainProgram, 0);
FEN_ROUTINE(clamp_veneer, kGuest_clamp_veneer, kMainProgram, 0);
FEN_ROUTINE(pool_reader, kGuest_pool_reader, kMainProgram, 0);
FEN_ROUTINE(pool_code, kGuest_pool_code, kMainProgram, 0);
FEN_ROUTINE(classify, kGuest_classify, kMainProgram, 0);

namespace {
constexpr fen::u32 kTcbSize = 72, kTcbDone = 68;
}

// First boot's main thread: start the kernel, wait for both threads, run the
// longjmp chain, restart.
FEN_FUNC(kernel_main) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 4 | 1u << 14);
    FEN_CALL(kernel_init);
    FEN_SYNCED(RecompWritePsr(0, 1, 0x1F));
    do {
        FEN_CYCLES(7);
        FEN_CALL(yield);
        r[0] = fen::Ld32(r, kGuest_km_pool_tcbs);
        r[1] = fen::Ld32(r, r[0] + kTcbSize + kTcbDone);
        r[2] = fen::Ld32(r, r[0] + 2 * kTcbSize + kTcbDone);
        r[1] = r[1] & r[2];
        fen::Subs(r, r[1], 1);
    } while (fen::NE(r));
    FEN_CYCLES(6);
    FEN_CALL(catcher);
    r[0] = fen::Ld32(r, kGuest_km_pool_boot);
    r[1] = 1;
    fen::St32(r, r[0], r[1]);
    r[12] = fen::Ld32(r, kGuest_km_pool_entry);
    FEN_JUMP(r[12]);
}

// Raise the trigger interrupt; it is taken before the return, as on the ARM9.
FEN_FUNC(yield) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kGuest_yield_pool);
    r[1] = 1;
    fen::St32(r, r[0], r[1]);
    FEN_CYCLES(1);
    FEN_RETURN_LR();
}

// Acknowledge, count, and let the kernel pick the next thread.
FEN_FUNC(irq_handler) {
    FEN_CYCLES(11);
    fen::Push(r, 1u << 14);
    r[3] = fen::Ld32(r, kGuest_irqh_pool_io);
    r[2] = 1;
    fen::St32(r, r[3] + 0x214, r[2]);
    r[0] = fen::Ld32(r, kGuest_irqh_pool_count);
    r[1] = fen::Ld32(r, r[0]);
    r[1] = r[1] + 1;
    fen::St32(r, r[0], r[1]);
    r[0] = r[SP] + 4;
    r[12] = fen::Ld32(r, kGuest_irqh_pool_switch);
    FEN_CALL_ADDRESS(r[12]);
    FEN_POP_RETURN(0);
}

// Marks the current thread done and never returns: it yields for ever.
FEN_FUNC(thread_exit) {
    FEN_CYCLES(7);
    r[0] = fen::Ld32(r, kGuest_te_pool_index);
    r[0] = fen::Ld32(r, r[0]);
    r[1] = fen::Ld32(r, kGuest_te_pool_tcbs);
    r[2] = kTcbSize;
    r[1] = r[0] * r[2] + r[1];
    r[2] = 1;
    fen::St32(r, r[1] + kTcbDone, r[2]);
    for (;;) {
        FEN_CYCLES(4);
        FEN_CALL(yield);
    }
}

FEN_FUNC(thread_a) {
    FEN_CYCLES(2);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = 0;
    do {
        FEN_CYCLES(9);
        r[0] = r[4];
        FEN_CALL(work_step);
        r[1] = fen::Ld32(r, kGuest_ta_pool);
        fen::St32(r, r[1] + r[4] * 4, r[0]);
        r[4] = r[4] + 1;
        FEN_CALL(yield);
        fen::Subs(r, r[4], 6);
    } while (fen::LT(r));
    FEN_CYCLES(2);
    fen::Pop(r, 1u << 4 | 1u << 14);
    FEN_TAIL(thread_exit);
}

FEN_FUNC(thread_b) {
    FEN_CYCLES(2);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = 0;
    do {
        FEN_CYCLES(10);
        r[0] = r[4] + 10;
        FEN_CALL(work_step);
        FEN_CALL(thumb_mix);
        r[1] = fen::Ld32(r, kGuest_tb_pool);
        fen::St32(r, r[1] + r[4] * 4, r[0]);
        FEN_CALL(yield);
        r[4] = r[4] + 1;
        fen::Subs(r, r[4], 5);
    } while (fen::LT(r));
    FEN_CYCLES(2);
    fen::Pop(r, 1u << 4 | 1u << 5 | 1u << 14);
    FEN_TAIL(thread_exit);
}

// One step of work, chosen by a jump table over i & 3.
FEN_FUNC(work_step) {
    FEN_CYCLES(5);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[4] = r[0];
    r[0] = r[4] & 3;
    const fen::u32 target = fen::Ld32(r, kGuest_ws_table + r[0] * 4);
    switch (target) {
    case kGuest_ws_case0:
        FEN_CYCLES(2);
        r[5] = 17;
        break;
    case kGuest_ws_case1:
        FEN_CYCLES(2);
        r[5] = 29;
        break;
    case kGuest_ws_case2:
        FEN_CYCLES(7);
        r[1] = fen::Ld32(r, kGuest_ws_pool_fns);
        r[2] = r[4] & 4;
        r[12] = fen::Ld32(r, r[1] + r[2]);
        r[0] = r[4];
        FEN_CALL_ADDRESS(r[12]);
        r[5] = r[0];
        break;
    case kGuest_ws_case3:
        FEN_CYCLES(3);
        r[0] = 20;
        FEN_SYNCED(RecompSwi(3));
        r[5] = 5;
        break;
    default: FEN_BAD_JUMP(target);
    }
    FEN_CYCLES(7);
    r[0] = (r[4] << 8) + 0x77;
    r[1] = 7;
    FEN_SYNCED(RecompSwi(9));
    r[0] = r[0] + r[5];
    r[0] = r[0] + (r[1] << 16);
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

FEN_FUNC(square) {
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = r[1] * r[1];
    r[0] = r[0] + 1;
    FEN_RETURN_LR();
}

FEN_FUNC(thumb_mix) {
    FEN_CYCLES(4);
    r[1] = fen::Lsls(r, r[0], 1);
    r[0] = fen::Adds(r, r[0], r[1]);
    r[0] = fen::Adds(r, r[0], 1);
    FEN_RETURN_LR();
}

// Records where its interpreted call returns; the thrower comes back here.
FEN_FUNC(catcher) {
    FEN_CYCLES(7);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, kGuest_ca_pool_buf);
    r[0] = kGuest_catch_resume;
    fen::St32(r, r[4], r[0]);
    fen::St32(r, r[4] + 4, r[SP]);
    r[12] = fen::Ld32(r, kGuest_ca_pool_middle);
    FEN_CALL_ADDRESS(r[12]);
    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, kGuest_ca_pool_result);
    fen::St32(r, r[1], r[0]);
    FEN_POP_RETURN(1u << 4);
}

FEN_FUNC(f2) {
    FEN_CYCLES(2);
    fen::Push(r, 1u << 14);
    FEN_CALL(thrower);
    FEN_CYCLES(2);
    r[0] = r[0] + 1;
    FEN_POP_RETURN(0);
}

// longjmp: BX R2 leaves for the recorded resume point with the recorded SP.
FEN_FUNC(thrower) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kGuest_th_pool);
    r[SP] = fen::Ld32(r, r[1] + 4);
    r[2] = fen::Ld32(r, r[1]);
    r[0] = 0x42;
    FEN_RETURN(r[2]);
}

FEN_FUNC(sum_words) {
    FEN_CYCLES(1);
    r[2] = 0;
    do {
        FEN_CYCLES(5);
        r[1] = fen::Subs(r, r[1], 1);
        if (fen::GE(r)) {
            r[3] = fen::Ld32(r, r[0]);
            r[0] = r[0] + 4;
            r[2] = r[2] + r[3];
        }
    } while (fen::GT(r));
    FEN_CYCLES(2);
    r[0] = r[2];
    FEN_RETURN_LR();
}

FEN_FUNC(mix_loop) {
    FEN_CYCLES(1);
    r[2] = fen::Ld32(r, kGuest_ml_pool);
    do {
        FEN_CYCLES(7);
        r[3] = r[0] * r[2];
        r[0] = r[3] + 0x3000;
        r[0] = r[0] + 0x39;
        r[0] = r[0] ^ (r[0] >> 7);
        r[1] = fen::Subs(r, r[1], 1);
    } while (fen::NE(r));
    FEN_CYCLES(2);
    FEN_RETURN_LR();
}

FEN_FUNC(call_loop) {
    FEN_CYCLES(3);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = r[1];
    do {
        FEN_CYCLES(4);
        FEN_CALL(call_leaf);
        r[4] = fen::Subs(r, r[4], 1);
    } while (fen::NE(r));
    FEN_CYCLES(4);
    FEN_POP_RETURN(1u << 4);
}

FEN_FUNC(call_leaf) {
    FEN_CYCLES(4);
    r[0] = r[0] + r[4];
    FEN_RETURN_LR();
}

// The kit's remaining patterns, each answer stored into kit_results.
FEN_FUNC(kit_patterns) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 14);
    r[SP] -= 28; // seven outgoing stack words
    r[4] = 0;
    do {
        FEN_CYCLES(6);
        r[0] = r[4] + 4;
        r[1] = r[0] * r[0];
        fen::OutArg(r, r[4], r[1]);
        r[4] = r[4] + 1;
        fen::Subs(r, r[4], 7);
    } while (fen::LT(r));
    FEN_CYCLES(4);
    r[5] = fen::Ld32(r, kGuest_kp_pool_results);
    FEN_CALL(last_arg);
    fen::St32(r, r[5], r[0]);
    r[0] = 10;
    r[1] = 3;
    r[2] = 5;
    r[3] = fen::Ld32(r, kGuest_kp_pool_odd);
    FEN_CALL(sum_va);
    FEN_CYCLES(10);
    fen::St32(r, r[5] + 4, r[0]);
    r[SP] += 28;
    r[6] = 0;
    r[0] = 5, r[1] = 1, r[2] = 7, r[3] = 1;
    FEN_CALL_NTH(cmp_pair, 1); // the answer comes back in C and Z
    FEN_CYCLES(6);
    r[6] = r[6] + r[6] + fen::CS(r);
    if (fen::EQ(r)) r[6] += 0x100;
    r[7] = r[1] + r[2];
    r[7] = r[7] + r[3];
    r[0] = 9, r[1] = 9;
    FEN_CALL(cmp_words);
    FEN_CYCLES(8);
    r[6] = r[6] + r[6] + fen::CS(r);
    if (fen::EQ(r)) r[6] += 0x200;
    if (fen::MI(r)) r[6] += 0x400;
    r[0] = 2, r[2] = 2, r[1] = 3, r[3] = 1;
    FEN_CALL_NTH(cmp_pair, 2);
    FEN_CYCLES(7);
    r[6] = r[6] + r[6] + fen::CS(r);
    if (fen::HI(r)) r[6] += 0x800;
    fen::St32(r, r[5] + 8, r[6]);
    fen::St32(r, r[5] + 12, r[7]);
    r[0] = fen::Ld32(r, kGuest_kp_pool_odd);
    r[1] = ~0x0Fu;
    FEN_CALL(mul_shift);
    FEN_CYCLES(4);
    fen::St32(r, r[5] + 16, r[0]);
    fen::St32(r, r[5] + 20, r[1]);
    r[0] = 150;
    FEN_CALL(thumb_clamp);
    FEN_CYCLES(5);
    fen::St32(r, r[5] + 24, r[0]);
    r[12] = fen::Ld32(r, kGuest_kp_pool_mid);
    r[0] = 300;
    r[1] = 200;
    FEN_CALL_ADDRESS_NTH(r[12], 1);
    FEN_CYCLES(3);
    fen::St32(r, r[5] + 28, r[0]);
    r[12] = fen::Ld32(r, kGuest_kp_pool_code);
    FEN_CALL_ADDRESS_NTH(r[12], 2);
    FEN_CYCLES(2);
    fen::St32(r, r[5] + 32, r[0]);
    FEN_CALL(pool_reader);
    FEN_CYCLES(5);
    fen::St32(r, r[5] + 36, r[0]);
    r[0] = 130;
    FEN_CALL(clamp_veneer);
    FEN_CYCLES(3);
    fen::St32(r, r[5] + 40, r[0]);
    r[0] = 40, r[1] = 50, r[2] = 20;
    FEN_CALL(clamp_add);
    FEN_CYCLES(3);
    fen::St32(r, r[5] + 44, r[0]);
    r[4] = 0;
    do {
        FEN_CYCLES(7);
        r[0] = r[4];
        FEN_CALL(classify);
        r[1] = r[5] + 48;
        fen::St32(r, r[1] + fen::Lsl(r[4], 2), r[0]);
        r[4] = r[4] + 1;
        fen::Subs(r, r[4], 4);
    } while (fen::LT(r));
    FEN_CYCLES(2);
    FEN_POP_RETURN(1u << 4 | 1u << 5 | 1u << 6 | 1u << 7);
}

FEN_FUNC(last_arg) {
    FEN_CYCLES(4);
    r[0] = fen::InArg(r, f, 6);
    FEN_RETURN_LR();
}

// The spill of r0-r3 sits right below the caller's stack words, so the walk
// runs on from the third variadic word into them.
FEN_FUNC(sum_va) {
    FEN_CYCLES(6);
    fen::Push(r, 0xF);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[4] = fen::Ld32(r, r[SP] + 8);
    r[1] = r[SP] + 12;
    r[0] = 0;
    do {
        FEN_CYCLES(5);
        r[4] = fen::Subs(r, r[4], 1);
        if (fen::GE(r)) {
            r[2] = fen::Ld32(r, r[1]);
            r[1] = r[1] + 4;
            r[0] = r[2] ^ fen::Ror(r[0], 27);
        }
    } while (fen::GT(r));
    FEN_CYCLES(4);
    fen::Pop(r, 1u << 4 | 1u << 14);
    r[SP] += 16;
    FEN_RETURN_LR();
}

// Answers in C and Z; r0-r3 stay as they are.
FEN_FUNC(cmp_pair) {
    FEN_CYCLES(5);
    fen::Subs(r, r[1], r[3]);
    if (fen::EQ(r)) fen::Subs(r, r[0], r[2]);
    FEN_RETURN_LR();
}

FEN_FUNC(mul_shift) {
    FEN_CYCLES(8);
    fen::SMull(r[2], r[1], r[0], r[1]);
    r[0] = r[2] >> 16;
    r[0] = r[0] | r[1] << 16;
    FEN_RETURN_LR();
}

// Thumb code calling ARM code (BLX): LR and the next PC carry bit 0.
FEN_FUNC(thumb_clamp) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[1] = 100;
    fen::SetNZ(r, r[1]);
    FEN_CALL(clamp_mid);
    FEN_CYCLES(4);
    r[0] = fen::Adds(r, r[0], 1);
    FEN_POP_RETURN(1u << 4);
}

// Its call to count_call lies past the entry clamp_mid registers.
FEN_FUNC(clamp_add) {
    FEN_CYCLES(8);
    r[0] = r[0] + r[2];
    fen::Push(r, 1u << 4 | 1u << 14);
    fen::Subs(r, r[0], r[1]);
    if (fen::GT(r)) r[0] = r[1];
    r[4] = r[0];
    FEN_CALL(count_call);
    FEN_CYCLES(3);
    r[0] = r[4] + fen::Lsl(r[0], 16);
    FEN_POP_RETURN(1u << 4);
}

// Entry one instruction into clamp_add.
FEN_FUNC_INSIDE(clamp_mid) {
    FEN_CYCLES(7);
    fen::Push(r, 1u << 4 | 1u << 14);
    fen::Subs(r, r[0], r[1]);
    if (fen::GT(r)) r[0] = r[1];
    r[4] = r[0];
    FEN_CALL(count_call);
    FEN_CYCLES(3);
    r[0] = r[4] + fen::Lsl(r[0], 16);
    FEN_POP_RETURN(1u << 4);
}

// A veneer that rewrites r1 and continues into the clamp with LR as it came.
FEN_FUNC(clamp_veneer) {
    FEN_CYCLES(3);
    r[1] = 100;
    FEN_TAIL(clamp_mid);
}

FEN_FUNC(pool_reader) {
    FEN_CYCLES(5);
    r[0] = fen::Ld32(r, kGuest_pool_code);
    FEN_RETURN_LR();
}

// Registered on pool_reader's pool word, which is also an instruction.
FEN_FUNC_INSIDE(pool_code) {
    FEN_CYCLES(4);
    r[0] = 7;
    FEN_RETURN_LR();
}

// A jump table with a run-time bound: out-of-range values take the default
// branch, as the ARM code does.
FEN_FUNC(classify) {
    FEN_CYCLES(4);
    fen::Subs(r, r[0], 2);
    if (fen::LS(r)) {
        switch (r[0]) {
        case 0: r[0] = 0x10; break;
        case 1: r[0] = 0x20; break;
        case 2: r[0] = 0x30; break;
        default: FEN_BAD_JUMP(r[0]);
        }
    } else {
        r[0] = ~0u;
    }
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}
