// The settings exchange's driver layer: the exchange block, the four driver
// commands it issues (start, scan, command 11, close), the scan completion
// that decrypts, checks and stores each new sender's settings record, and
// the copies of stored records out as candidate entries.
#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/system_glue/exchange/exchange_layout.h"

using namespace ov00;

namespace {
constexpr u32 kDriverAccepted = 2;
constexpr u32 kRefused = 0xFFFFFFFF;
// The scan handler's frame: the 8-byte key, then the record being checked.
constexpr u32 kScratch = 8, kHandlerFrameBytes = kScratch + kSysgScanPayloadBytes;

// The block behind the exchange block pointer.
u32 Block(u32* r) { return fen::Ld32(r, fen::Ld32(r, kSysgExchangeBlockPtrPool)); }

// A driver command's "accepted, completion pending" is this layer's 0.
void AcceptedIsZero(u32* r) {
    if (r[0] == kDriverAccepted) r[0] = 0;
}

// Copies `n` bytes from `from` to `to`.
void CopyBytes(u32* r, u32 to, u32 from, u32 n) {
    for (u32 i = 0; i < n; i++) fen::St8(r, to + i, fen::Ld8(r, from + i));
}

// Zero-fills `n` bytes at `a` (a caller's entry may lie at any address).
void ZeroBytes(u32* r, u32 a, u32 n) {
    for (u32 i = 0; i < n; i++) fen::St8(r, a + i, 0);
}

// One scan result record (r6) taken into the next slot when it carries a
// settings record of a sender not stored yet; r4 = the block. The record is
// decrypted and checked in the frame's scratch area (SP + 8) and reaches its
// slot only when it passes, so that a corrupt broadcast never clears the
// record of an earlier sender whose slot the ring has come back to.
fen::Flow StoreResult(fen::Frame& f, u32* r) {
    FEN_CYCLES(8);
    if (fen::Ld16(r, r[6] + kSrrKind) != kSrrKindSettings ||
        fen::Ld32(r, r[6] + kSrrTag) != fen::Ld32(r, kSysgExchangeTagPool))
        return fen::Flow::Next;
    r[7] = fen::Ld16(r, r[6] + kSrrSender);
    for (r[0] = 0; static_cast<s32>(r[0]) < static_cast<s32>(fen::Ld32(r, r[4] + kSebCount)); r[0]++) {
        FEN_CYCLES(6);
        if (fen::Ld16(r, r[4] + kSebIds + 2 * r[0]) == r[7]) return fen::Flow::Next;
    }
    FEN_CYCLES(10);
    r[9] = r[fen::SP] + kScratch;
    CopyBytes(r, r[9], r[6] + kSrrPayload, kSysgScanPayloadBytes);
    // The key: the prefix the broadcasting stations share, then the sender's half.
    r[0] = fen::Ld32(r, kSysgExchangeKeyPrefixPool);
    CopyBytes(r, r[fen::SP], r[0], kSysgExchangeKeyHalfBytes);
    CopyBytes(r, r[fen::SP] + kSysgExchangeKeyHalfBytes, r[6] + kSrrKeyHalf, kSysgExchangeKeyHalfBytes);
    r[0] = r[4] + kSebRc4;
    r[1] = r[fen::SP];
    r[2] = 2 * kSysgExchangeKeyHalfBytes;
    FEN_CALL(SysRc4Init);
    r[0] = r[4] + kSebRc4;
    r[1] = r[9];
    r[2] = kSysgScanPayloadBytes;
    r[3] = r[9];
    FEN_CALL(SysRc4Crypt);
    r[0] = r[4] + kSebCrcTable;
    r[1] = r[9];
    r[2] = kSpCrc;
    FEN_CALL(Crc16Calc);
    FEN_CYCLES(6);
    r[1] = fen::Ld16(r, r[9] + kSpCrc);
    if (r[0] != r[1] && r[1] != 0) return fen::Flow::Next;
    r[8] = fen::Ld32(r, r[4] + kSebNext);
    CopyBytes(r, r[4] + kSebPayloads + r[8] * kSysgScanPayloadBytes, r[9], kSysgScanPayloadBytes);
    r[0] = fen::Ld8(r, r[6] + kSrrLevel);
    FEN_CALL(SysgScanLevel);
    FEN_CYCLES(10);
    fen::St16(r, r[4] + kSebLevels + 2 * r[8], r[0]);
    fen::St16(r, r[4] + kSebIds + 2 * r[8], r[7]);
    fen::St32(r, r[4] + kSebNext, (r[8] + 1) & (kSysgExchangeSlots - 1));
    r[0] = fen::Ld32(r, r[4] + kSebCount) + 1;
    if (r[0] > kSysgExchangeSlots) r[0] = kSysgExchangeSlots;
    fen::St32(r, r[4] + kSebCount, r[0]);
    return fen::Flow::Next;
}
} // namespace

// The level a result's signal byte stands for: bit 1 clear adds 25.
FEN_FUNC(SysgScanLevel) {
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = fen::Lsr(r[1], 2);
    if ((r[1] & 2) == 0) r[0] += 25;
    r[0] &= 0xFF;
    FEN_RETURN_LR();
}

// Command 38's completion: stores each new sender's record, then makes the
// results readable and tells the scan's caller, whatever the scan's outcome.
FEN_FUNC(SysgScanResultHandler) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kLr);
    r[fen::SP] -= kHandlerFrameBytes;
    r[5] = r[0];
    r[4] = Block(r);
    r[0] = r[4] + kSebReceive;
    r[1] = kSebReceiveBytes;
    FEN_CALL(SysDCacheInvalidateRange);
    FEN_CYCLES(4);
    if (fen::Ld16(r, r[5] + kCmrpResult) == 0 && fen::Ld16(r, r[5] + kSrCompletion) == kSrResultsPresent) {
        for (r[10] = 0; r[10] < fen::Ld16(r, r[5] + kSrCount); r[10]++) {
            FEN_CYCLES(5);
            r[6] = fen::Ld32(r, r[5] + kSrResults + 4 * r[10]);
            FEN_DO(StoreResult(f, r));
        }
    }
    FEN_CYCLES(5);
    fen::St32(r, r[4] + kSebState, kSebsReadable);
    r[12] = fen::Ld32(r, r[4] + kSebScanCallback);
    if (r[12] != 0) {
        r[0] = r[5];
        FEN_CALL_ADDRESS(r[12]);
    }
    r[fen::SP] += kHandlerFrameBytes;
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10);
}

// The exchange block's size.
FEN_FUNC(SysgExchangeBlockSize) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, kSysgExchangeBlockSizePool);
    FEN_RETURN_LR();
}

// Attaches and clears the block, builds its CRC-16 table and starts the
// driver on its first 3840 bytes.
FEN_FUNC(SysgExchangeOpen) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    if (r[1] == 0) {
        r[0] = kRefused;
        FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    }
    FEN_CYCLES(8);
    r[4] = r[0];
    r[5] = r[1];
    r[6] = r[2];
    r[7] = r[3];
    fen::St32(r, fen::Ld32(r, kSysgExchangeBlockPtrPool), r[4]);
    FEN_CALL(SysgExchangeBlockSize);
    r[2] = r[0];
    r[0] = r[4];
    r[1] = 0;
    FEN_CALL(SysByteFill);
    FEN_CYCLES(4);
    fen::St32(r, r[4] + kSebState, kSebsOpened);
    r[0] = r[4] + kSebCrcTable;
    r[1] = fen::Ld32(r, kSysgExchangeCrcPolynomialPool);
    FEN_CALL(Crc16TableBuild);
    r[0] = r[4];
    r[1] = r[5];
    r[2] = r[6];
    r[3] = r[7];
    FEN_CALL(DrvForwardC);
    AcceptedIsZero(r);
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// Detaches the block and ends the driver with command 2.
FEN_FUNC(SysgExchangeClose) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    if (r[0] == 0) {
        r[0] = kRefused;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, kSysgExchangeBlockPtrPool);
    fen::St32(r, fen::Ld32(r, r[4]) + kSebState, kSebsClosed);
    fen::St32(r, r[4], 0);
    FEN_CALL(DrvCmdSend2);
    AcceptedIsZero(r);
    FEN_POP_RETURN(kR4);
}

// Scans for broadcasting stations on the driver's channels (command 38),
// results into the block's receive buffer.
FEN_FUNC(SysgExchangeScan) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    if (r[0] == 0) {
        r[0] = kRefused;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(8);
    r[5] = r[0];
    r[4] = Block(r);
    r[6] = r[4] + kSebScanParams;
    fen::St32(r, r[6] + kSspBuffer, r[4] + kSebReceive);
    fen::St16(r, r[6] + kSspBufferBytes, kSebReceiveBytes);
    FEN_CALL(DrvStatusWord);
    fen::St16(r, r[6] + kSspChannels, r[0]);
    FEN_CALL(DrvScanTimeFromMac);
    FEN_CYCLES(12);
    fen::St16(r, r[6] + kSspConsoleValue, r[0]);
    for (u32 i = 0; i < 6; i++) fen::St8(r, r[6] + kSspAddress + i, 0xFF);
    fen::St16(r, r[6] + kSspMode, 1);
    fen::St32(r, r[4] + kSebScanCallback, r[5]);
    fen::St32(r, r[4] + kSebState, kSebsScanning);
    r[0] = fen::Ld32(r, kSysgScanHandlerPool);
    r[1] = r[6];
    FEN_CALL(DrvCmdSend38);
    AcceptedIsZero(r);
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// Command 11; the results stay readable meanwhile.
FEN_FUNC(SysgExchangeSendCmd11) {
    FEN_CYCLES(4);
    fen::Push(r, kR4 | kLr);
    if (r[0] == 0) {
        r[0] = kRefused;
        FEN_POP_RETURN(kR4);
    }
    FEN_CYCLES(4);
    fen::St32(r, Block(r) + kSebState, kSebsReadable);
    FEN_CALL(DrvCmdSend11);
    AcceptedIsZero(r);
    FEN_POP_RETURN(kR4);
}

// Stored record i as a candidate entry, while the results are readable.
FEN_FUNC(SysgExchangeEntryCopy) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[6] = Block(r);
    if (fen::Ld32(r, r[6] + kSebState) != kSebsReadable || static_cast<s32>(r[0]) < 0 ||
        static_cast<s32>(r[0]) >= static_cast<s32>(fen::Ld32(r, r[6] + kSebCount))) {
        r[0] = kRefused;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(12);
    r[4] = r[0];
    r[5] = r[1];
    ZeroBytes(r, r[5], kSysgCandidateBytes);
    fen::St32(r, r[5] + kScValid, 1);
    fen::St16(r, r[5] + kScLevel, fen::Ld16(r, r[6] + kSebLevels + 2 * r[4]));
    r[0] = r[6] + kSebPayloads + r[4] * kSysgScanPayloadBytes;
    r[1] = r[5] + kScPayload;
    r[2] = kSysgScanPayloadBytes;
    FEN_CALL(SysByteCopy);
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}

// All stored records as 16 candidate entries (the unused ones empty).
FEN_FUNC(SysgExchangeEntriesCopy) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kR5 | kR6 | kLr);
    r[5] = r[0];
    r[6] = Block(r);
    if (fen::Ld32(r, r[6] + kSebState) != kSebsReadable) {
        r[0] = kRefused;
        FEN_POP_RETURN(kR4 | kR5 | kR6);
    }
    FEN_CYCLES(6);
    ZeroBytes(r, r[5], kSysgExchangeSlots * kSysgCandidateBytes);
    for (r[4] = 0;
         r[4] < kSysgExchangeSlots && static_cast<s32>(r[4]) < static_cast<s32>(fen::Ld32(r, r[6] + kSebCount));
         r[4]++) {
        FEN_CYCLES(6);
        r[0] = r[4];
        r[1] = r[5] + r[4] * kSysgCandidateBytes;
        FEN_CALL(SysgExchangeEntryCopy);
        if (r[0] == kRefused) break;
    }
    r[0] = 0;
    FEN_POP_RETURN(kR4 | kR5 | kR6);
}
