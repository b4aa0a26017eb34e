// One wrapper per driver command that needs no parameter block: the state
// check, the argument checks, the caller's completion callback registered
// under the command number, then the request. The callback goes in before the
// submit so that however soon the ARM7 answers, the reply handler finds it.
#include "game/overlays/ov00/wireless/driver/commands.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"

using namespace ov00;

namespace {
using namespace ov00::drv;
constexpr u32 kSettingsBlockBytes = 80;

// The three staging words commands 0 and 3 carry, with the caller's mode word
// (r5) last.
fen::Flow SubmitStagingWords(fen::Frame& f, u32* r, u32 command) {
    FEN_CYCLES(2);
    FEN_CALL(DrvStagingBlock);
    FEN_CYCLES(5);
    r[6] = r[0];
    return Submit(f, r, command, 4, fen::Ld32(r, r[6] + kDsRegionA), fen::Ld32(r, r[6] + kDsStatus),
                  fen::Ld32(r, r[6] + kDsIndicationBuf), r[5]);
}

// The wrapper of a command without words whose only check is the state list.
fen::Flow Plain(fen::Frame& f, u32* r, u32 command, u32 n, u32 a, u32 b = 0) {
    FEN_CYCLES(3);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    FEN_DO(Check(f, r, n, a, b));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_DO(Register(f, r, command));
    FEN_DO(Submit(f, r, command, 0));
    FEN_POP_RETURN(kFrame);
}
} // namespace

// Starts the interface on the caller's staging block and sends command 0.
FEN_FUNC(DrvCmdSend0) {
    FEN_CYCLES(5);
    fen::Push(r, kFrame | kLr);
    r[4] = r[1];
    r[5] = r[3];
    r[1] = r[2];
    FEN_CALL(DrvInit);
    FEN_CYCLES(2);
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_DO(Register(f, r, 0));
    FEN_DO(SubmitStagingWords(f, r, 0));
    FEN_POP_RETURN(kFrame);
}

// Command 1, allowed once the driver is active.
FEN_FUNC(DrvCmdSend1) {
    FEN_CYCLES(3);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    FEN_DO(CheckActive(f, r));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_DO(Register(f, r, 1));
    FEN_DO(Submit(f, r, 1, 0));
    FEN_POP_RETURN(kFrame);
}

// Command 2 (ends the driver; its reply finishes the interface).
FEN_FUNC(DrvCmdSend2) { return Plain(f, r, 2, 1, 2); }

// Command 3 with the staging words and the caller's mode word, in state 0.
FEN_FUNC(DrvCmdSend3) {
    FEN_CYCLES(4);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(Check(f, r, 1, 0));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_DO(Register(f, r, 3));
    FEN_DO(SubmitStagingWords(f, r, 3));
    FEN_POP_RETURN(kFrame);
}

// Commands 4 and 5, in state 1; command 6, in state 2.
FEN_FUNC(DrvCmdSend4) { return Plain(f, r, 4, 1, 1); }
FEN_FUNC(DrvCmdSend5) { return Plain(f, r, 5, 1, 1); }
FEN_FUNC(DrvCmdSend6) { return Plain(f, r, 6, 1, 2); }

// Command 8 with one word; the peer mask and link word start over with it.
FEN_FUNC(DrvCmdSend8) {
    FEN_CYCLES(4);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(Check(f, r, 1, 2));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_CALL(DrvStagingBlock);
    FEN_CYCLES(4);
    fen::St16(r, r[0] + kDsLinkWord, 0);
    fen::St32(r, r[0] + kDsPeerMask, 0);
    FEN_DO(Register(f, r, 8));
    FEN_DO(Submit(f, r, 8, 1, r[5]));
    FEN_POP_RETURN(kFrame);
}

// Command 9, in state 7; command 11, in state 5.
FEN_FUNC(DrvCmdSend9) { return Plain(f, r, 9, 1, 7); }
FEN_FUNC(DrvCmdSend11) { return Plain(f, r, 11, 1, 5); }

// Command 16, in states 9 and 10 while status +12 is nonzero.
FEN_FUNC(DrvCmdSend16) {
    FEN_CYCLES(3);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    FEN_DO(Check(f, r, 2, 9, 10));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_DO(StatusField(f, r, kDstWord12, 4));
    if (r[0] == 0) {
        r[0] = 3;
        FEN_POP_RETURN(kFrame);
    }
    FEN_DO(Register(f, r, 16));
    FEN_DO(Submit(f, r, 16, 0));
    FEN_POP_RETURN(kFrame);
}

// Command 17 with a buffer of at least 16 bytes, in state 8 unless status
// +16 is 1.
FEN_FUNC(DrvCmdSend17) {
    FEN_CYCLES(5);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[6] = r[1];
    r[7] = r[2];
    FEN_DO(Check(f, r, 1, 8));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_DO(StatusField(f, r, kDstWord16, 4));
    FEN_CYCLES(3);
    if (r[0] == 1) {
        r[0] = 3;
        FEN_POP_RETURN(kFrame);
    }
    if (r[7] < 16 || r[6] == 0) {
        r[0] = 6;
        FEN_POP_RETURN(kFrame);
    }
    FEN_DO(Clean(f, r, r[6], r[7]));
    FEN_DO(Register(f, r, 17));
    FEN_DO(Submit(f, r, 17, 2, r[6], r[7]));
    FEN_POP_RETURN(kFrame);
}

// Command 19, in state 11 while status +16 is nonzero.
FEN_FUNC(DrvCmdSend19) {
    FEN_CYCLES(3);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    FEN_DO(Check(f, r, 1, 11));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_DO(StatusField(f, r, kDstWord16, 4));
    if (r[0] == 0) {
        r[0] = 3;
        FEN_POP_RETURN(kFrame);
    }
    FEN_DO(Register(f, r, 19));
    FEN_DO(Submit(f, r, 19, 0));
    FEN_POP_RETURN(kFrame);
}

namespace {
// Commands 20 and 39: an index 0 to 3 and, for a nonzero index, an 80-byte
// settings block (r6); the index is in r5. Leaves 0 in r0 when they pass.
fen::Flow CheckSettings(fen::Frame& f, u32* r) {
    FEN_DO(CheckActive(f, r));
    if (r[0] != 0) return fen::Flow::Next;
    FEN_CYCLES(3);
    if (r[5] > 3 || (r[5] != 0 && r[6] == 0)) {
        r[0] = 6;
        return fen::Flow::Next;
    }
    if (r[5] != 0) FEN_DO(Clean(f, r, r[6], kSettingsBlockBytes));
    r[0] = 0;
    return fen::Flow::Next;
}
} // namespace

// Command 20: a settings block by index.
FEN_FUNC(DrvCmdSend20) {
    FEN_CYCLES(4);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    FEN_DO(CheckSettings(f, r));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_DO(Register(f, r, 20));
    FEN_DO(Submit(f, r, 20, 2, r[5], r[6]));
    FEN_POP_RETURN(kFrame);
}

// Command 39: a settings block by index with a further word.
FEN_FUNC(DrvCmdSend39) {
    FEN_CYCLES(5);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[7] = r[2];
    r[6] = r[3];
    FEN_DO(CheckSettings(f, r));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_DO(Register(f, r, 39));
    FEN_DO(Submit(f, r, 39, 3, r[5], r[6], r[7]));
    FEN_POP_RETURN(kFrame);
}

// Command 25 with a flag of 0 or 1.
FEN_FUNC(DrvCmdSend25) {
    FEN_CYCLES(4);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(CheckActive(f, r));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    if (r[5] > 1) {
        r[0] = 6;
        FEN_POP_RETURN(kFrame);
    }
    FEN_DO(Register(f, r, 25));
    FEN_DO(Submit(f, r, 25, 1, r[5]));
    FEN_POP_RETURN(kFrame);
}

// Command 29 with three words and a halfword from the stack.
FEN_FUNC(DrvCmdSend29) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(CheckActive(f, r));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_DO(Register(f, r, 29));
    FEN_DO(Submit(f, r, 29, 4, r[5], r[6], r[7], fen::InArg<u16>(r, f, 0)));
    FEN_POP_RETURN(kFrame);
}

// Command 30 as a 10-byte image of five halfwords.
FEN_FUNC(DrvCmdSend30) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(Check(f, r, 1, 2));
    if (r[0] == 0) {
        FEN_DO(Register(f, r, 30));
        FEN_CYCLES(8);
        fen::St16(r, r[fen::SP] + 0, 30);
        fen::St16(r, r[fen::SP] + 2, r[5]);
        fen::St16(r, r[fen::SP] + 4, r[6]);
        fen::St16(r, r[fen::SP] + 6, r[7]);
        fen::St16(r, r[fen::SP] + 8, fen::InArg<u16>(r, f, 0));
        r[0] = r[fen::SP];
        r[1] = 10;
        FEN_CALL(DrvCmdSubmitCopy);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kFrame);
}

// Command 33 with one word, in states 7 and 9.
FEN_FUNC(DrvCmdSend33) {
    FEN_CYCLES(4);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(Check(f, r, 2, 7, 9));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_DO(Register(f, r, 33));
    FEN_DO(Submit(f, r, 33, 1, r[5]));
    FEN_POP_RETURN(kFrame);
}
