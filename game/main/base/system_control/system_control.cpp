// Byte-string scans for path and script handling, the fatal halt, the system
// reset path and a few entry points reached only through stored addresses.
#include "game/declarations/main.h"
#include "runtime/kit.h"

namespace {
using Tessarin::s32;
using Tessarin::u32;
using namespace fen::regs;
constexpr u32 kResetStatusPool = 0x02002498, kResetFormatPool = 0x0200249C;
constexpr u32 kGlobalWordPool = 0x020024AC;
constexpr u32 kZeroCallTargetPool = 0x020024BC;
constexpr u32 kRecordCallTargetPool = 0x020024CC, kRecordCallArgumentPool = 0x020024D0;
// The status bit the reset path clears before logging the word.
constexpr u32 kResetStatusClearBit = 1u << 16;
constexpr u32 kSpace = 0x20;
} // namespace

// First occurrence of a character in a string (bytes read signed), or 0.
FEN_FUNC(StrScanChar) {
    for (;;) {
        FEN_CYCLES(8);
        r[2] = fen::LdS8(r, r[0]);
        if (r[2] == 0) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
        if (r[2] == r[1]) FEN_RETURN_LR();
        r[0] += 1;
    }
}

// ASCII upper case to lower case; other codes unchanged.
FEN_FUNC(CharToLowerAscii) {
    FEN_CYCLES(6);
    const s32 c = static_cast<s32>(r[0]);
    if (c >= 'A' && c <= 'Z') r[0] = fen::Asr(fen::Lsl(r[0] + 0x20, 24), 24);
    FEN_RETURN_LR();
}

// Copies at most n bytes, pads the rest with spaces and terminates at n.
FEN_FUNC(StrCopySpacePad) {
    FEN_CYCLES(3);
    r[3] = 0;
    while (static_cast<s32>(r[3]) < static_cast<s32>(r[2])) {
        FEN_CYCLES(7);
        r[12] = fen::Ld8(r, r[1]);
        if (r[12] == 0) {
            while (static_cast<s32>(r[3]) < static_cast<s32>(r[2])) {
                FEN_CYCLES(5);
                fen::St8(r, r[0] + r[3], kSpace);
                r[3] += 1;
            }
            break;
        }
        fen::St8(r, r[0] + r[3], r[12]);
        r[1] += 1;
        r[3] += 1;
    }
    FEN_CYCLES(4);
    fen::St8(r, r[0] + r[3], 0);
    FEN_RETURN_LR();
}

// 1 when two strings agree up to their end or n bytes, else 0.
FEN_FUNC(StrMatchN) {
    FEN_CYCLES(3);
    r[3] = 0;
    while (static_cast<s32>(r[3]) < static_cast<s32>(r[2])) {
        FEN_CYCLES(10);
        r[12] = fen::Ld8(r, r[1] + r[3]);
        const u32 a = fen::Ld8(r, r[0] + r[3]);
        if (r[12] != a) {
            r[0] = 0;
            FEN_RETURN_LR();
        }
        if (a == 0) break;
        r[3] += 1;
    }
    FEN_CYCLES(3);
    r[0] = 1;
    FEN_RETURN_LR();
}

// Ends the game: no other thread runs again, interrupts are still served.
FEN_FUNC(GameHaltForever) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(SysRescheduleDisable);
    for (;;) {
        FEN_CYCLES(3);
        FEN_CALL(SysHalt);
    }
}

// Shuts the frame services down and restarts the console with a reset code.
FEN_FUNC(GameSystemReset) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[4] = r[0];
    FEN_CALL(FrameServicesShutdown);
    FEN_CYCLES(2);
    FEN_CALL(TaskFindCurrent);
    FEN_CYCLES(2);
    r[1] = 1;
    FEN_CALL(TaskSetPriority);
    FEN_CYCLES(2);
    FEN_CALL_NTH(SysRescheduleDisable, 1);
    FEN_CYCLES(2);
    FEN_CALL(SysDispOff);
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, kResetStatusPool);
    r[2] = fen::Ld32(r, r[0]);
    r[2] &= ~kResetStatusClearBit;
    fen::St32(r, r[0], r[2]);
    r[0] = fen::Ld32(r, kResetFormatPool);
    r[1] = r[4];
    FEN_CALL(DebugFormat256);
    FEN_CYCLES(3);
    r[0] = r[4];
    FEN_CALL(SysResetSystem);
    FEN_CYCLES(2);
    FEN_CALL_NTH(SysRescheduleDisable, 2);
    for (;;) {
        FEN_CYCLES(3);
        FEN_CALL(SysHalt);
    }
}

// A status word of the game, read by the shutdown path.
FEN_FUNC(GlobalWordGet) {
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, kGlobalWordPool);
    r[0] = fen::Ld32(r, r[0]);
    FEN_RETURN_LR();
}

// Runs the routine named in the literal pool with argument 0.
FEN_FUNC(PoolCallZero) {
    FEN_CYCLES(8);
    r[1] = fen::Ld32(r, kZeroCallTargetPool);
    r[0] = 0;
    FEN_JUMP(r[1]);
}

// Runs the routine named in the literal pool on the record named beside it.
FEN_FUNC(PoolCallRecord) {
    FEN_CYCLES(11);
    r[1] = fen::Ld32(r, kRecordCallTargetPool);
    r[0] = fen::Ld32(r, kRecordCallArgumentPool);
    FEN_JUMP(r[1]);
}

// Reached when the card is pulled: reports it and returns 0.
FEN_FUNC(CardRemovedCallback) {
    FEN_CYCLES(3);
    fen::Push(r, kLr);
    FEN_CALL(CardRemovedNotice);
    FEN_CYCLES(4);
    r[0] = 0;
    FEN_POP_RETURN(0);
}
