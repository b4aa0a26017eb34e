// The wireless manager's start: the control and work blocks laid out in the
// caller's work area, the host's name and start list copied in, and the send
// sizes the overlays may change before the manager runs.
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

using namespace ov00;

// Lays out the control and work blocks; 2 while a previous start still holds them.
FEN_FUNC(WlStart) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    r[8] = fen::Ld32(r, kWlGlobalsPool);
    r[0] = fen::Ld32(r, r[8] + kWgWork);
    if (r[0] != 0 && fen::Ld16(r, r[0] + kWwStarted) != 0) {
        FEN_CYCLES(3);
        r[0] = 2;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
    }
    FEN_CYCLES(6);
    r[9] = (r[4] + 31) & ~31u;
    r[4] = (r[9] + kWlCtlBytes + 31) & ~31u;
    if (r[7] == kWlStartTagFromClock) {
        FEN_CALL(DrvClockSeededSerial);
        r[7] = r[0];
    }
    FEN_CYCLES(4);
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(12);
    r[10] = r[0];
    r[0] = fen::Ld32(r, kWlStartTablePool);
    fen::St16(r, r[0] + kWtHalf6, fen::Ld32(r, kWlStartTableWordPool));
    fen::St16(r, r[0] + kWtHalf0, 5);
    fen::St16(r, r[0] + kWtHalf2, 40);
    fen::St16(r, r[0] + kWtHalf4, 40);
    fen::St32(r, r[0] + kWtWord12, 1);
    fen::St16(r, r[8] + kWgDmaChannel, fen::InArg(r, f, 0));
    fen::St32(r, r[8] + kWgCtl, r[9]);
    fen::St32(r, r[8] + kWgWork, r[4]);
    r[0] = 0;
    r[1] = r[9];
    r[2] = kWlCtlBytes;
    FEN_CALL(SysCpuFill32);
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[4];
    r[2] = kWwClearedBytes;
    FEN_CALL(SysCpuFill16);
    FEN_CYCLES(3);
    // The name's characters, as many as its count byte says.
    r[11] = fen::Ld8(r, r[5] + kWnCount);
    for (r[0] = 0; static_cast<s32>(r[0]) < static_cast<s32>(r[11]); r[0]++) {
        FEN_CYCLES(6);
        fen::St16(r, r[9] + kWcNameChars + 2 * r[0], fen::Ld16(r, r[5] + kWnChars + 2 * r[0]));
    }
    // The start list up to its 0 or 16 entries; the table keeps the advanced address.
    r[3] = fen::Ld32(r, kWlStartTablePool);
    for (r[1] = 0; r[1] < kWcStartListMax; r[1]++) {
        FEN_CYCLES(7);
        r[2] = fen::Ld32(r, r[3] + kWtList);
        r[0] = fen::Ld16(r, r[2]);
        if (r[0] == 0) break;
        fen::St16(r, r[9] + kWcStartList + 2 * r[1], r[0]);
        fen::St32(r, r[3] + kWtList, r[2] + 2);
    }
    FEN_CYCLES(5);
    r[0] = r[5];
    r[1] = r[4] + kWwStartName;
    r[2] = kWlStartNameBytes;
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(4);
    r[0] = fen::Ld8(r, r[5] + kWnCount);
    if (r[0] < kWnMaxChars) fen::St16(r, r[4] + kWwStartName + kWnChars + 2 * r[0], 0);
    FEN_CYCLES(16);
    fen::St16(r, r[9] + kWcUnitSize, 256);
    fen::St16(r, r[9] + kWcUnitCount, 8);
    fen::St16(r, r[9] + kWcHostParamA, 0);
    fen::St16(r, r[9] + kWcHostParamB, 0);
    fen::St16(r, r[9] + kWcCmd14Choice, 1);
    fen::St32(r, r[9] + kWcHostArea, r[4] + kWwHostArea);
    fen::St16(r, r[9] + kWcHalf14, 0);
    fen::St16(r, r[9] + kWcHalf18, 0);
    fen::St16(r, r[9] + kWcHalf20, 0);
    fen::St16(r, r[9] + kWcHalf22, 1);
    fen::St32(r, r[9] + kWcUserWord, r[6]);
    fen::St16(r, r[9] + kWcTag, r[7]);
    FEN_CALL(WlMacSpread);
    FEN_CYCLES(10);
    fen::St16(r, r[9] + kWcSpreadTime, r[0] + 200);
    fen::St16(r, r[9] + kWcUnitLimit, 15);
    fen::St8(r, r[9] + kWcSendBusy, 0);
    fen::St8(r, r[9] + kWcRunning, 0);
    fen::St16(r, r[4] + kWwStarted, 1);
    fen::St32(r, r[4] + kWwCmd14Pending, 0);
    r[0] = r[10];
    FEN_CALL(SysIrqRestore);
    FEN_CYCLES(2);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11);
}

// 0 to 19 from the hardware address and a counter: spreads the hosts' periods.
FEN_FUNC(WlMacSpread) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    r[fen::SP] -= 8;
    r[0] = r[fen::SP];
    FEN_CALL(SysFixedBytes6Copy);
    FEN_CYCLES(4);
    r[1] = 0;
    for (r[2] = 0; r[2] < 6; r[2]++) {
        FEN_CYCLES(4);
        r[1] += fen::Ld8(r, r[fen::SP] + r[2]);
    }
    FEN_CYCLES(9);
    r[0] = fen::Ld32(r, fen::Ld32(r, kWlSpreadCounterPool));
    r[3] = (r[0] + r[1]) * 7;
    r[2] = fen::Lsr(fen::UMulHi(r[3], fen::Ld32(r, kWlSpreadMulPool)), 4);
    r[0] = r[3] - r[2] * 20;
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR4);
}

// Whether a host send size, peer send size and peer limit fit the driver's buffers.
FEN_FUNC(WlSizesValid) {
    FEN_CYCLES(6);
    if (r[0] > fen::Ld32(r, kWlSizeLimitPool) || r[0] < 228 || r[1] > 16 || r[1] < 8) {
        FEN_CYCLES(2);
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(7);
    r[3] = 4 * r[0] + (4 * r[1] + 240) * r[2] + 482;
    r[0] = static_cast<s32>(r[3]) < static_cast<s32>(fen::Ld32(r, kWlSizeSumLimitPool)) ? 1 : 0;
    FEN_RETURN_LR();
}

// Sets the host send size and the peer limit while the manager is not running.
FEN_FUNC(WlSetSizes) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[4] = r[1];
    FEN_CALL(SysIrqDisable);
    FEN_CYCLES(5);
    r[6] = r[0];
    r[0] = fen::Ld32(r, fen::Ld32(r, kWlGlobalsPool) + kWgCtl);
    if (fen::Ld8(r, r[0] + kWcRunning) != 0) {
        FEN_CYCLES(3);
        r[0] = r[6];
        FEN_CALL_NTH(SysIrqRestore, 1);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(4);
    r[0] = r[5];
    r[1] = 8;
    r[2] = r[4];
    FEN_CALL(WlSizesValid);
    FEN_CYCLES(3);
    if (r[0] == 0) {
        FEN_CYCLES(3);
        r[0] = r[6];
        FEN_CALL_NTH(SysIrqRestore, 2);
        r[0] = 0;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(8);
    r[0] = fen::Ld32(r, fen::Ld32(r, kWlGlobalsPool) + kWgCtl);
    fen::St16(r, r[0] + kWcUnitLimit, r[4]);
    fen::St16(r, r[0] + kWcUnitSize, r[5]);
    fen::St16(r, r[0] + kWcUnitCount, 8);
    r[0] = r[6];
    FEN_CALL_NTH(SysIrqRestore, 3);
    FEN_CYCLES(2);
    r[0] = 1;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
