// The error record both layers report into, the block layer with its 32-byte
// headers, and the forwarders the game reaches through stored addresses.
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"

using namespace ov00;

namespace {
// Class of each error code 0..21; higher codes are class 0.
constexpr u8 kErrorClass[kSvcqErrorClassCount] = {0, 7, 6, 6, 6, 6, 3, 4, 6, 7, 1, 1, 1, 1, 5, 6, 2, 6, 2, 6, 2, 2};
} // namespace

// Reads the error code and the detail into *r0 when given.
FEN_FUNC(SvcqGetError) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kSvcqErrorRecordPoolGet);
    if (r[0] != 0) fen::St32(r, r[0], fen::Ld32(r, r[2] + kSvcqErrorRecordDetail));
    r[0] = fen::Ld32(r, r[2] + kSvcqErrorRecordCode);
    FEN_RETURN_LR();
}

// The error code, with the detail and the code's class where asked for.
FEN_FUNC(SvcqGetErrorClass) {
    FEN_CYCLES(8);
    r[12] = fen::Ld32(r, kSvcqErrorRecordPoolClass);
    r[3] = fen::Ld32(r, r[12] + kSvcqErrorRecordDetail);
    r[2] = fen::Ld32(r, r[12] + kSvcqErrorRecordCode);
    if (r[1] != 0) fen::St32(r, r[1], r[2] < kSvcqErrorClassCount ? kErrorClass[r[2]] : 0);
    if (r[0] != 0) fen::St32(r, r[0], r[3]);
    r[0] = r[2];
    FEN_RETURN_LR();
}

// Clears the error unless it is fatal.
FEN_FUNC(SvcqClearError) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, kSvcqErrorRecordPoolClear);
    if (fen::Ld32(r, r[1] + kSvcqErrorRecordCode) != kSvcqErrorFatal) {
        r[0] = 0;
        fen::St32(r, r[1] + kSvcqErrorRecordCode, r[0]);
        fen::St32(r, r[1] + kSvcqErrorRecordDetail, r[0]);
    }
    FEN_RETURN_LR();
}

// 1 while an error is recorded.
FEN_FUNC(SvcqErrorPending) {
    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSvcqErrorRecordPoolPending) + kSvcqErrorRecordCode) != 0 ? 1 : 0;
    FEN_RETURN_LR();
}

// Records {code, detail} unless a fatal error is already recorded; r0 stays.
FEN_FUNC(SvcqSetError) {
    FEN_CYCLES(5);
    r[2] = fen::Ld32(r, kSvcqErrorRecordPoolSet);
    if (fen::Ld32(r, r[2] + kSvcqErrorRecordCode) != kSvcqErrorFatal) {
        fen::St32(r, r[2] + kSvcqErrorRecordCode, r[0]);
        fen::St32(r, r[2] + kSvcqErrorRecordDetail, r[1]);
    }
    FEN_RETURN_LR();
}

// The header of a block from its user pointer.
FEN_FUNC(SvcqBlockHeaderOf) {
    FEN_CYCLES(2);
    r[0] -= kSvcqBlockHeaderBytes;
    FEN_RETURN_LR();
}

// Writes the tag and the user size; returns the user pointer.
FEN_FUNC(SvcqBlockHeaderInit) {
    FEN_CYCLES(5);
    fen::St32(r, r[0] + kSvcqBlockHeaderTag, fen::Ld32(r, kSvcqBlockTagPool));
    fen::St32(r, r[0] + kSvcqBlockHeaderSize, r[1]);
    r[0] += kSvcqBlockHeaderBytes;
    FEN_RETURN_LR();
}

// The user size of a block.
FEN_FUNC(SvcqBlockSize) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[0] - kSvcqBlockHeaderBytes + kSvcqBlockHeaderSize);
    FEN_RETURN_LR();
}

// A block of r1 bytes behind a 32-byte header; 0 when the allocator has none.
FEN_FUNC(SvcqBlockAlloc) {
    FEN_CYCLES(6);
    fen::Push(r, kR4 | kLr);
    r[4] = r[1];
    r[1] += kSvcqBlockHeaderBytes;
    r[12] = fen::Ld32(r, fen::Ld32(r, kSvcqAllocHooksPoolAlloc) + kSvcqAllocHooksAllocate);
    FEN_CALL_ADDRESS(r[12]);
    FEN_CYCLES(3);
    if (r[0] != 0) {
        r[1] = r[4];
        FEN_CALL(SvcqBlockHeaderInit);
    }
    FEN_POP_RETURN(kR4);
}

// Moves a block to a new one of r3 bytes; the old one is released only once
// the new one exists.
FEN_FUNC(SvcqBlockRealloc) {
    FEN_CYCLES(8);
    fen::Push(r, kR4 | kR5 | kR6 | kR7 | kR8 | kLr);
    r[6] = r[0];
    r[5] = r[1];
    r[7] = r[3];
    r[1] = r[3];
    r[2] = fen::InArg(r, f, 0);
    FEN_CALL(SvcqBlockAlloc);
    FEN_CYCLES(3);
    r[4] = r[0];
    if (r[4] == 0 || r[5] == 0) FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
    r[0] = r[5];
    FEN_CALL(SvcqBlockSize);
    FEN_CYCLES(4);
    r[2] = r[7] < r[0] ? r[7] : r[0];
    r[0] = r[5];
    r[1] = r[4];
    FEN_CALL(SysByteCopy);
    FEN_CYCLES(3);
    r[0] = r[6];
    r[1] = r[5];
    FEN_CALL(SysgCallHook);
    r[0] = r[4];
    FEN_POP_RETURN(kR4 | kR5 | kR6 | kR7 | kR8);
}

// SvcqBlockRealloc with 32-byte alignment.
FEN_FUNC(SvcqBlockRealloc32) {
    FEN_CYCLES(4);
    fen::Push(r, kR3 | kLr);
    r[fen::SP] -= 8;
    fen::OutArg(r, 0, 32);
    FEN_CALL(SvcqBlockRealloc);
    r[fen::SP] += 8;
    FEN_POP_RETURN(kR3);
}

// Forwarders to the routines the overlay image names, pool number first.
FEN_FUNC(SvcqPool5ForwardA) {
    FEN_CYCLES(4);
    r[1] = r[0];
    r[0] = kSvcqPool5;
    FEN_JUMP(fen::Ld32(r, kSvcqPool5ForwardAPool));
}

FEN_FUNC(SvcqPool5ForwardB) {
    FEN_CYCLES(5);
    r[3] = r[1];
    r[2] = r[1];
    r[1] = r[0];
    r[0] = kSvcqPool5;
    FEN_JUMP(fen::Ld32(r, kSvcqPool5ForwardBPool));
}

FEN_FUNC(SvcqForwardA) {
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = kSvcqPool5;
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, kSvcqForwardAPool));
}

FEN_FUNC(SvcqPool5ForwardC) {
    FEN_CYCLES(5);
    r[2] = r[0];
    r[0] = kSvcqPool5;
    FEN_JUMP(fen::Ld32(r, kSvcqPool5ForwardCPool));
}

FEN_FUNC(SvcqForwardFixed) {
    FEN_CYCLES(5);
    r[1] = 3;
    r[2] = 1;
    r[3] = 20;
    FEN_JUMP(fen::Ld32(r, kSvcqForwardFixedPool));
}

FEN_FUNC(SvcqForwardPlain) {
    FEN_CYCLES(2);
    FEN_JUMP(fen::Ld32(r, kSvcqForwardPlainPool));
}

// Allocation and release of the fetch record in pool 6.
FEN_FUNC(SvcqPool6Alloc) {
    FEN_CYCLES(5);
    r[2] = r[1];
    r[1] = r[0];
    r[0] = kSvcqPool6;
    FEN_JUMP(fen::Ld32(r, kSvcqPool6AllocPool));
}

FEN_FUNC(SvcqPool6Free) {
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = kSvcqPool6;
    r[2] = 0;
    FEN_JUMP(fen::Ld32(r, kSvcqPool6FreePool));
}

// Sets the glue word to the value of mode 0, 1 or 2; other modes do nothing.
FEN_FUNC(SvcqGlueModeSet) {
    FEN_CYCLES(4);
    if (r[0] >= kSvcqGlueModeCount) FEN_RETURN_LR();
    r[0] = fen::Ld32(r, kSvcqGlueModePool0 + 4 * r[0]);
    FEN_TAIL(SysgGlueWordSet);
}

// The word the image's literal names.
FEN_FUNC(SvcqGlobalWordGet) {
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, fen::Ld32(r, kSvcqGlobalWordPool));
    FEN_RETURN_LR();
}
