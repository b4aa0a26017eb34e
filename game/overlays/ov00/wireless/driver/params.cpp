// Driver commands whose wrappers check a caller's parameter block, build a
// request image from it or pass memory the ARM7 reads after the wrapper has
// returned (which is why that memory is cleaned first).
#include "game/overlays/ov00/wireless/driver/commands.h"
#include "game/overlays/ov00/wireless/driver/driver_layout.h"

using namespace ov00;
using namespace ov00::drv;

namespace {
constexpr u32 kHostBlockBytes = 64, kMaxFrameBody = 512, kMaxUserData = 112, kMaxAnnounce = 112;
constexpr u32 kMaxScanBuffer = 1024, kMaxScanName = 32;
constexpr u32 kCmd14LimitPool = 0x022C042C, kCmd18LimitPool = 0x022C07A0, kCmd24BufferPool = 0x022C155C;
constexpr u32 kDstInFlight = 124, kDstWord134 = 134, kDstSkipMinimum = 156, kDstWord198 = 198;

// 6 when the channel is outside 1 to 14.
inline bool BadChannel(u32 channel) { return channel == 0 || channel > 14; }

// Leaves `result` in r0 and ends the wrapper.
#define REFUSE(result)          \
    do {                        \
        r[0] = (result);        \
        FEN_POP_RETURN(kFrame); \
    } while (0)
// The same from a frame with `locals` bytes of locals.
#define REFUSE_IN_FRAME(result, locals) \
    do {                                \
        r[0] = (result);                \
        r[fen::SP] += (locals);         \
        FEN_POP_RETURN(kFrame);         \
    } while (0)
} // namespace

// Command 7: the host-parameter block, its user data and its two sizes.
FEN_FUNC(DrvCmdSend7) {
    FEN_CYCLES(4);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(Check(f, r, 1, 2));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_CYCLES(4);
    if (r[5] == 0) REFUSE(6);
    r[6] = fen::Ld16(r, r[5] + 4);
    if (r[6] != 0 && fen::Ld32(r, r[5] + 0) == 0) REFUSE(6);
    FEN_CYCLES(8);
    r[0] = fen::Ld16(r, r[5] + 52);
    r[1] = fen::Ld16(r, r[5] + 54);
    if (fen::Ld16(r, r[5] + 20) != 0) {
        r[0] += 42;
        r[1] += 6;
    }
    if (r[0] > kMaxFrameBody || r[1] > kMaxFrameBody) REFUSE(6);
    // The range test's answer is not acted on: the block goes to the driver
    // as it is.
    r[0] = r[5];
    FEN_CALL(DrvHostParamsCheck);
    FEN_DO(Register(f, r, 7));
    FEN_DO(Clean(f, r, r[5], kHostBlockBytes));
    if (r[6] != 0) FEN_DO(Clean(f, r, fen::Ld32(r, r[5] + 0), r[6]));
    FEN_DO(Submit(f, r, 7, 1, r[5]));
    FEN_POP_RETURN(kFrame);
}

// 1 when the user data fits and the period and channel are in range.
FEN_FUNC(DrvHostParamsCheck) {
    FEN_CYCLES(6);
    if (fen::Ld16(r, r[0] + 4) > kMaxUserData) {
        r[0] = 0;
        FEN_RETURN_LR();
    }
    FEN_CYCLES(8);
    r[1] = fen::Ld16(r, r[0] + 24);
    r[2] = fen::Ld16(r, r[0] + 50);
    r[0] = r[1] >= 10 && r[1] <= 1000 && !BadChannel(r[2]) ? 1 : 0;
    FEN_RETURN_LR();
}

// Command 10: a scan of one channel, as a 16-byte image.
FEN_FUNC(DrvCmdSend10) {
    FEN_CYCLES(4);
    fen::Push(r, kFrame | kLr);
    r[fen::SP] -= 16;
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(Check(f, r, 3, 2, 3, 5));
    FEN_CYCLES(3);
    if (r[0] == 0 && (r[5] == 0 || fen::Ld32(r, r[5] + 0) == 0 || BadChannel(fen::Ld16(r, r[5] + 4)))) r[0] = 6;
    if (r[0] == 0) {
        FEN_DO(Register(f, r, 10));
        FEN_CYCLES(12);
        r[6] = r[fen::SP];
        fen::St16(r, r[6] + 0, 10);
        fen::St16(r, r[6] + 2, fen::Ld16(r, r[5] + 4));
        fen::St32(r, r[6] + 4, fen::Ld32(r, r[5] + 0));
        fen::St16(r, r[6] + 8, fen::Ld16(r, r[5] + 6));
        for (r[0] = 0; r[0] < 6; r[0]++) fen::St8(r, r[6] + 10 + r[0], fen::Ld8(r, r[5] + 8 + r[0]));
        r[0] = r[6];
        r[1] = 16;
        FEN_CALL(DrvCmdSubmitCopy);
    }
    r[fen::SP] += 16;
    FEN_POP_RETURN(kFrame);
}

namespace {
// The range tests of the extended scan block in r5; r0 = 0 or 6.
void CheckScanBlock(u32* r) {
    r[0] = 6;
    if (r[5] == 0 || fen::Ld32(r, r[5] + 0) == 0 || fen::Ld16(r, r[5] + 4) > kMaxScanBuffer ||
        fen::Ld16(r, r[5] + 18) > kMaxScanName)
        return;
    const u32 mode = fen::Ld16(r, r[5] + 16);
    if (mode > 3 || (mode >= 2 && fen::Ld16(r, r[5] + 52) > kMaxScanName)) return;
    r[0] = 0;
}
} // namespace

// Command 38: a scan with a name and a result buffer, as a 60-byte image.
FEN_FUNC(DrvCmdSend38) {
    FEN_CYCLES(4);
    fen::Push(r, kFrame | kLr);
    r[fen::SP] -= 64;
    r[4] = r[0];
    r[5] = r[1];
    FEN_DO(Check(f, r, 3, 2, 3, 5));
    if (r[0] == 0) {
        FEN_CYCLES(12);
        CheckScanBlock(r);
    }
    if (r[0] == 0) {
        FEN_DO(Register(f, r, 38));
        FEN_CYCLES(12);
        r[6] = r[fen::SP];
        fen::St16(r, r[6] + 0, 38);
        fen::St16(r, r[6] + 2, fen::Ld16(r, r[5] + 6));
        fen::St32(r, r[6] + 4, fen::Ld32(r, r[5] + 0));
        fen::St16(r, r[6] + 8, fen::Ld16(r, r[5] + 4));
        fen::St16(r, r[6] + 10, fen::Ld16(r, r[5] + 8));
        r[0] = r[5] + 10;
        r[1] = r[6] + 12;
        r[2] = 6;
        FEN_CALL_NTH(SysByteCopy, 1);
        FEN_CYCLES(6);
        fen::St16(r, r[6] + 18, fen::Ld16(r, r[5] + 16));
        fen::St16(r, r[6] + 20, fen::Ld16(r, r[5] + 18));
        r[0] = r[5] + 20;
        r[1] = r[6] + 22;
        r[2] = 32;
        FEN_CALL_NTH(SysByteCopy, 2);
        FEN_CYCLES(4);
        fen::St16(r, r[6] + 54, fen::Ld16(r, r[5] + 52));
        r[0] = r[6];
        r[1] = 60;
        FEN_CALL(DrvCmdSubmitCopy);
    }
    r[fen::SP] += 64;
    FEN_POP_RETURN(kFrame);
}

// Command 12: joins the station a scan descriptor describes.
FEN_FUNC(DrvCmdSend12) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame | kLr);
    r[fen::SP] -= 40;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(Check(f, r, 1, 2));
    if (r[0] == 0 && r[5] == 0) r[0] = 6;
    if (r[0] == 0) {
        FEN_DO(Clean(f, r, r[5], fen::Ld16(r, r[5]) * 2));
        FEN_CALL(DrvStagingBlock);
        FEN_CYCLES(4);
        fen::St16(r, r[0] + kDsLinkWord, 0);
        fen::St32(r, r[0] + kDsPeerMask, 0);
        FEN_DO(Register(f, r, 12));
        FEN_CYCLES(4);
        fen::St16(r, r[fen::SP] + 0, 12);
        fen::St32(r, r[fen::SP] + 4, r[5]);
        r[1] = r[fen::SP] + 8;
        r[2] = kDrvBlockBytes;
        if (r[6] != 0) {
            r[0] = r[6];
            FEN_CALL(SysByteCopy);
        } else {
            r[0] = r[1];
            r[1] = 0;
            FEN_CALL(SysByteFill);
        }
        FEN_CYCLES(6);
        fen::St32(r, r[fen::SP] + 32, r[7]);
        fen::St16(r, r[fen::SP] + 38, fen::InArg<u16>(r, f, 0));
        r[0] = r[fen::SP];
        r[1] = 40;
        FEN_CALL(DrvCmdSubmitCopy);
    }
    r[fen::SP] += 40;
    FEN_POP_RETURN(kFrame);
}

// Command 13: drops a station (a peer of the host by number, or the host
// itself, station 0, for a joined console).
FEN_FUNC(DrvCmdSend13) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 10);
    fen::OutArg(r, 1, 11);
    FEN_DO(Check(f, r, 5, 7, 9, 8));
    r[fen::SP] += 8;
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_DO(StatusField(f, r, kDstState, 2));
    FEN_CYCLES(4);
    if (r[0] == 7 || r[0] == 9) {
        if (r[5] < 1 || r[5] > 15) REFUSE(6);
        FEN_DO(StatusField(f, r, kDstPeerBitmap, 2));
        if ((r[0] & fen::Lsl(1, r[5])) == 0) REFUSE(7);
    } else if (r[5] != 0) {
        REFUSE(6);
    }
    FEN_DO(Register(f, r, 13));
    FEN_DO(Submit(f, r, 13, 1, fen::Lsl(1, r[5])));
    FEN_POP_RETURN(kFrame);
}

// Command 14: starts the data exchange with two buffers and a 16-byte
// parameter block (stack 1).
FEN_FUNC(DrvCmdSend14) {
    FEN_CYCLES(8);
    fen::Push(r, kFrame | kLr);
    r[fen::SP] -= 64;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(Check(f, r, 2, 7, 8));
    if (r[0] != 0) REFUSE_IN_FRAME(r[0], 64);
    FEN_DO(StatusField(f, r, kDstSizeBMode, 2));
    fen::St32(r, r[fen::SP], r[0]); // kept across the next read
    FEN_DO(StatusField(f, r, kDstWord198, 2));
    FEN_CYCLES(4);
    if (fen::Ld32(r, r[fen::SP]) != 0 && r[0] != 1) REFUSE_IN_FRAME(3, 64);
    FEN_DO(StatusField(f, r, kDstWord12, 4));
    if (r[0] == 1) REFUSE_IN_FRAME(3, 64);
    FEN_CYCLES(4);
    if ((r[6] & 63) != 0 || (fen::InArg<u16>(r, f, 0) & 31) != 0) REFUSE_IN_FRAME(6, 64);
    FEN_DO(StatusField(f, r, kDstSkipMinimum, 2));
    if (r[0] == 0) {
        FEN_CALL(DrvBufMinSizeB);
        FEN_CYCLES(3);
        if (static_cast<s32>(r[6]) < static_cast<s32>(r[0])) REFUSE_IN_FRAME(6, 64);
        FEN_CALL(DrvBufMinSizeA);
        FEN_CYCLES(3);
        if (static_cast<s32>(fen::InArg<u16>(r, f, 0)) < static_cast<s32>(r[0])) REFUSE_IN_FRAME(6, 64);
    }
    FEN_DO(Register(f, r, 14));
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[fen::SP];
    r[2] = 64;
    FEN_CALL_NTH(SysCpuFill32, 1);
    FEN_CYCLES(8);
    fen::St16(r, r[fen::SP] + 0, 14);
    fen::St16(r, r[fen::SP] + 2, 0);
    fen::St32(r, r[fen::SP] + 4, r[5]);
    fen::St32(r, r[fen::SP] + 8, fen::Lsr(r[6], 1));
    fen::St32(r, r[fen::SP] + 12, r[7]);
    fen::St32(r, r[fen::SP] + 16, fen::InArg<u16>(r, f, 0));
    r[0] = 0;
    r[1] = r[fen::SP] + 20;
    r[2] = 28;
    FEN_CALL_NTH(SysCpuFill32, 2);
    FEN_CYCLES(4);
    r[0] = fen::InArg(r, f, 1);
    r[1] = r[fen::SP] + 48;
    r[2] = 16;
    FEN_CALL(SysCpuCopy32);
    FEN_CYCLES(3);
    r[0] = r[fen::SP];
    r[1] = 64;
    FEN_CALL(DrvCmdSubmitCopy);
    r[fen::SP] += 64;
    FEN_POP_RETURN(kFrame);
}

namespace {
// Clears the 16-byte parameter block at SP + 8 and passes the caller's
// registers and stack 0 on to DrvCmdSend14 with it; r4 to r7 hold r0 to r3.
fen::Flow ClearBlock(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    r[0] = 0;
    r[1] = r[fen::SP] + 8;
    r[2] = 16;
    FEN_CALL(SysCpuFill32);
    return fen::Flow::Next;
}
fen::Flow Send14WithBlock(fen::Frame& f, u32* r) {
    FEN_CYCLES(6);
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, r[fen::SP] + 8);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(DrvCmdSend14);
    return fen::Flow::Next;
}
} // namespace

// Command 14 with every field of its parameter block from the caller.
FEN_FUNC(DrvCmdSend14Ex) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(ClearBlock(f, r));
    FEN_CYCLES(14);
    r[8] = r[fen::SP] + 8;
    r[0] = fen::InArg<u16>(r, f, 1);
    r[1] = fen::InArg(r, f, 5) != 0 && r[0] != 0 ? 1 : 0;
    fen::St32(r, r[8] + 0, fen::Ld32(r, kCmd14LimitPool) | (r[1] ? 4u : 0u));
    fen::St16(r, r[8] + 4, r[0]);
    fen::St16(r, r[8] + 6, r[0]);
    fen::St16(r, r[8] + 8, r[1] ? r[0] : 0);
    fen::St16(r, r[8] + 10, fen::InArg<u16>(r, f, 2));
    fen::St8(r, r[8] + 12, fen::InArg<u8>(r, f, 3));
    fen::St8(r, r[8] + 13, fen::InArg<u8>(r, f, 4));
    fen::St8(r, r[8] + 14, fen::InArg<u8>(r, f, 6));
    fen::St8(r, r[8] + 15, 0);
    FEN_DO(Send14WithBlock(f, r));
    r[fen::SP] += 24;
    FEN_POP_RETURN(kFrame);
}

// Command 14 with the default parameter block.
FEN_FUNC(DrvCmdSend14Basic) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame | kLr);
    r[fen::SP] -= 24;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(ClearBlock(f, r));
    FEN_CYCLES(6);
    r[8] = r[fen::SP] + 8;
    r[0] = fen::InArg<u16>(r, f, 1);
    fen::St32(r, r[8] + 0, 3);
    fen::St16(r, r[8] + 4, r[0]);
    fen::St16(r, r[8] + 6, r[0]);
    FEN_DO(Send14WithBlock(f, r));
    r[fen::SP] += 24;
    FEN_POP_RETURN(kFrame);
}

// Command 15: sends data to the stations of a bitmap; the completion routine
// named in the words hears of it through an indication, so none is registered.
FEN_FUNC(DrvCmdSendData) {
    FEN_CYCLES(8);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(Check(f, r, 2, 9, 10));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    FEN_DO(StatusField(f, r, kDstSizeBMode, 2));
    if (r[0] == 0) {
        FEN_DO(StatusField(f, r, kDstPeerBitmap, 2));
        fen::Push(r, kR0);
        FEN_DO(StatusField(f, r, kDstWord134, 2));
        fen::Pop(r, kR0);
    }
    FEN_CYCLES(4);
    if (r[6] == 0) REFUSE(6);
    if (r[0] == 0) REFUSE(7);
    FEN_DO(StatusField(f, r, kDstInFlight, 4));
    FEN_CYCLES(4);
    if (r[0] == r[6]) REFUSE(6); // this buffer's previous send is still in flight
    if (r[7] > kMaxFrameBody || r[7] == 0) REFUSE(6);
    FEN_DO(Clean(f, r, r[6], r[7]));
    FEN_DO(Submit(f, r, 15, 7, r[6], r[7], fen::InArg<u16>(r, f, 0), fen::InArg<u16>(r, f, 1),
                  fen::InArg<u16>(r, f, 2), r[4], r[5]));
    FEN_POP_RETURN(kFrame);
}

// Command 18: one frame to a station address.
FEN_FUNC(DrvCmdSend18) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame | kLr);
    r[fen::SP] -= 8;
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(Check(f, r, 1, 11));
    if (r[0] == 0) {
        FEN_DO(StatusField(f, r, kDstWord16, 4));
        r[0] = r[0] == 0 ? 3 : 0;
    }
    FEN_CYCLES(4);
    if (r[0] == 0 && static_cast<s32>(r[7]) > static_cast<s32>(fen::Ld32(r, kCmd18LimitPool))) r[0] = 6;
    if (r[0] == 0) {
        FEN_DO(Clean(f, r, r[6], r[7]));
        FEN_DO(Register(f, r, 18));
        FEN_CYCLES(4);
        r[0] = r[5];
        r[1] = r[fen::SP];
        r[2] = 6;
        FEN_CALL(SysByteCopy);
        FEN_DO(Submit(f, r, 18, 4, fen::Ld32(r, r[fen::SP]), fen::Ld32(r, r[fen::SP] + 4), r[6], r[7]));
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(kFrame);
}

// Command 24: announce data, copied into the overlay's one fixed buffer.
FEN_FUNC(DrvCmdSend24) {
    FEN_CYCLES(6);
    fen::Push(r, kFrame | kLr);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    FEN_DO(Check(f, r, 2, 7, 9));
    if (r[0] != 0) FEN_POP_RETURN(kFrame);
    if (r[5] == 0 || r[6] > kMaxAnnounce) REFUSE(6);
    FEN_CYCLES(4);
    r[8] = fen::Ld32(r, kCmd24BufferPool);
    r[0] = r[5];
    r[1] = r[8];
    r[2] = r[6];
    FEN_CALL(SysCpuCopy16);
    FEN_DO(Clean(f, r, r[8], r[6]));
    FEN_DO(Register(f, r, 24));
    FEN_DO(Submit(f, r, 24, 5, r[8], r[6], r[7], fen::InArg<u16>(r, f, 0), fen::InArg<u8>(r, f, 1)));
    FEN_POP_RETURN(kFrame);
}
