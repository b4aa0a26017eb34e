// The console library's 3D geometry engine routines: start-up, the per-scene
// reset, matrix stacks, the rear plane and tables, and matrix loads through
// the command FIFO.
#include "game/declarations/main.h"
#include "game/main/display/records.h"
#include "runtime/kit.h"

namespace {
using display::kNoDmaChannel;
using Tessarin::u32;

constexpr u32 kEngineBusy = 1u << 27, kStackBusy = 1u << 14, kStackErrorAck = 0x8000;
constexpr u32 kFifoIrqMask = 0x3FFFFFFF, kFifoIrqLessThanHalf = 0x80000000;
constexpr u32 kDisp3dAckRam = 0x2000, kDisp3dAckError = 0x1000;
constexpr u32 kMtxPop = 8, kMtxIdentity = 0x14;
constexpr u32 kModeProjection = 0, kModePosition = 2, kModeTexture = 3;
constexpr u32 kCmdLoad44 = 0x16, kCmdLoad43 = 0x17, kCmdMult43 = 0x19;
// GxDmaChannel: +4 of the block in SysGxInit's pool word.
constexpr u32 kGxBlockPool = 0x020761AC;

inline void WaitEngineIdle(u32* r, u32 gxstat) {
    while (fen::Ld32(r, gxstat) & kEngineBusy) FEN_CYCLES(4);
}
} // namespace

// Loads a 4x4 matrix into the current matrix.
FEN_FUNC(SysGx3DLoadMtx44) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x02077784);
    fen::St32(r, r[1], kCmdLoad44);
    FEN_JUMP(fen::Ld32(r, 0x02077788));
}

// Loads a 4x3 matrix into the current matrix.
FEN_FUNC(SysGx3DLoadMtx43) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x020777A0);
    fen::St32(r, r[1], kCmdLoad43);
    FEN_JUMP(fen::Ld32(r, 0x020777A4));
}

// Multiplies the current matrix by a 4x3 matrix.
FEN_FUNC(SysGx3DMultMtx43) {
    FEN_CYCLES(5);
    r[1] = fen::Ld32(r, 0x020777BC);
    fen::St32(r, r[1], kCmdMult43);
    FEN_JUMP(fen::Ld32(r, 0x020777C0));
}

// One-time start-up of the geometry engine.
FEN_FUNC(SysGx3DInit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    FEN_CALL(SysGx3DFlushFifo);

    FEN_CYCLES(6);
    const u32 endVtxs = fen::Ld32(r, 0x020778B0);
    fen::St32(r, endVtxs, 0);
    WaitEngineIdle(r, endVtxs + 0xFC);
    const u32 gxstat = endVtxs + 0xFC;

    FEN_CYCLES(20);
    const u32 disp3d = fen::Ld32(r, 0x020778B4);
    fen::St16(r, disp3d, 0);
    fen::St32(r, gxstat, 0);
    fen::St32(r, disp3d - 0x50, 0);
    fen::St16(r, disp3d, fen::Ld16(r, disp3d) | kDisp3dAckRam);
    fen::St16(r, disp3d, fen::Ld16(r, disp3d) | kDisp3dAckError);
    fen::St16(r, disp3d, fen::Ld16(r, disp3d) & fen::Ld32(r, 0x020778B8));
    fen::St16(r, disp3d, (fen::Ld16(r, disp3d) & ~0x3010u) | 0x0010);
    fen::St16(r, disp3d, fen::Ld16(r, disp3d) & fen::Ld32(r, 0x020778BC));
    fen::St32(r, gxstat, fen::Ld32(r, gxstat) | kStackErrorAck);
    fen::St32(r, gxstat, (fen::Ld32(r, gxstat) & kFifoIrqMask) | kFifoIrqLessThanHalf);
    FEN_CALL(SysGx3DMatrixInit);

    FEN_CYCLES(14);
    const u32 clearColor = fen::Ld32(r, 0x020778C0);
    fen::St32(r, clearColor, 0);
    fen::St16(r, clearColor + 4, fen::Ld32(r, 0x020778C4));
    fen::St16(r, clearColor + 6, 0);
    fen::St32(r, clearColor + 8, 0);
    fen::St16(r, clearColor + 0xC, 0);
    const u32 bg0cnt = clearColor - 0x348;
    fen::St16(r, bg0cnt, fen::Ld16(r, bg0cnt) & ~3u);
    FEN_CALL(SysGx3DClearTables);

    FEN_CYCLES(6);
    r[4] = fen::Ld32(r, 0x020778CC);
    fen::St32(r, r[4], fen::Ld32(r, 0x020778C8));
    fen::St32(r, r[4] + 4, 0);
    fen::St32(r, r[4] + 8, 0);
    FEN_POP_RETURN(1u << 4);
}

// Waits for the engine, acknowledges its error flags, empties the matrix
// stacks and sets the default polygon attributes: before each scene.
FEN_FUNC(SysGx3DReset) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 14);
    const u32 gxstat = fen::Ld32(r, 0x0207792C);
    WaitEngineIdle(r, gxstat);
    FEN_CYCLES(10);
    fen::St32(r, gxstat, fen::Ld32(r, gxstat) | kStackErrorAck);
    const u32 disp3d = fen::Ld32(r, 0x02077930);
    fen::St16(r, disp3d, fen::Ld16(r, disp3d) | kDisp3dAckRam);
    fen::St16(r, disp3d, fen::Ld16(r, disp3d) | kDisp3dAckError);
    FEN_CALL(SysGx3DMatrixReset);
    FEN_CYCLES(6);
    const u32 reg = fen::Ld32(r, 0x02077938);
    fen::St32(r, reg, fen::Ld32(r, 0x02077934));
    fen::St32(r, reg + 4, 0);
    fen::St32(r, reg + 8, 0);
    FEN_POP_RETURN(0);
}

// Empties the command FIFO with NOPs and waits until the engine is idle.
FEN_FUNC(SysGx3DFlushFifo) {
    FEN_CYCLES(4);
    fen::Push(r, 1u << 14);
    r[0] = fen::Ld32(r, 0x0207795C);
    FEN_CALL(SysPortZero128);
    WaitEngineIdle(r, fen::Ld32(r, 0x02077960));
    FEN_POP_RETURN(0);
}

// Steps 1 and 2 of the matrix set-up shared by init and reset: acknowledge
// stack errors, then the two stack levels into the guest words at SP and SP+4.
#define GX3D_READ_STACK_LEVELS(gxstat)                             \
    fen::St32(r, (gxstat), fen::Ld32(r, gxstat) | kStackErrorAck); \
    do {                                                           \
        FEN_CYCLES(4);                                             \
        r[0] = r[fen::SP];                                         \
        FEN_CALL(SysGx3DPosStackLevel);                            \
    } while (r[0] != 0);                                           \
    do {                                                           \
        FEN_CYCLES(4);                                             \
        r[0] = r[fen::SP] + 4;                                     \
        FEN_CALL(SysGx3DProjStackLevel);                           \
    } while (r[0] != 0)

// Empties both matrix stacks and sets the texture, projection and position
// matrices to identity.
FEN_FUNC(SysGx3DMatrixInit) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 14);
    r[fen::SP] -= 8;
    GX3D_READ_STACK_LEVELS(fen::Ld32(r, 0x020779F0));
    FEN_CYCLES(14);
    const u32 mode = fen::Ld32(r, 0x020779F4), identity = fen::Ld32(r, 0x020779F8);
    fen::St32(r, mode, kModeTexture);
    fen::St32(r, identity, 0);
    fen::St32(r, mode, kModeProjection);
    const u32 proj = fen::Ld32(r, r[fen::SP] + 4);
    if (proj != 0) fen::St32(r, mode + kMtxPop, proj);
    fen::St32(r, identity, 0);
    fen::St32(r, mode, kModePosition);
    fen::St32(r, mode + kMtxPop, fen::Ld32(r, r[fen::SP]));
    fen::St32(r, identity, 0);
    r[fen::SP] += 8;
    FEN_POP_RETURN(0);
}

// The same without resetting the projection matrix.
FEN_FUNC(SysGx3DMatrixReset) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 14);
    r[fen::SP] -= 8;
    GX3D_READ_STACK_LEVELS(fen::Ld32(r, 0x02077A84));
    FEN_CYCLES(12);
    const u32 mode = fen::Ld32(r, 0x02077A88);
    fen::St32(r, mode, kModeTexture);
    fen::St32(r, mode + kMtxIdentity, 0);
    fen::St32(r, mode, kModeProjection);
    const u32 proj = fen::Ld32(r, r[fen::SP] + 4);
    if (proj != 0) fen::St32(r, mode + kMtxPop, proj);
    fen::St32(r, mode, kModePosition);
    fen::St32(r, mode + kMtxPop, fen::Ld32(r, r[fen::SP]));
    fen::St32(r, mode + kMtxIdentity, 0);
    r[fen::SP] += 8;
    FEN_POP_RETURN(0);
}

// Rear-plane colour, alpha, polygon id, fog flag and depth.
FEN_FUNC(SysGx3DSetClearColor) {
    FEN_CYCLES(8);
    const u32 clearColor = fen::Ld32(r, 0x02077AB0);
    fen::St32(r, clearColor, r[0] | r[1] << 16 | r[3] << 24 | (fen::InArg(r, f, 0) ? 0x8000 : 0));
    fen::St16(r, clearColor + 4, r[2]);
    FEN_RETURN_LR();
}

// Clears the edge-colour, fog and toon tables and the shininess table.
FEN_FUNC(SysGx3DClearTables) {
    FEN_CYCLES(6);
    fen::Push(r, 1u << 4 | 1u << 14);
    r[fen::SP] -= 8;
    r[4] = fen::Ld32(r, kGxBlockPool);
    if (fen::Ld32(r, r[4] + 4) == kNoDmaChannel) {
        r[0] = 0, r[1] = fen::Ld32(r, 0x02077B48), r[2] = 16;
        FEN_CALL_NTH(SysCpuFill32, 1);
        r[0] = 0, r[1] = fen::Ld32(r, 0x02077B4C), r[2] = 96;
        FEN_CALL_NTH(SysCpuFill32, 2);
    } else {
        fen::OutArg(r, 0, 0);
        fen::OutArg(r, 1, 0);
        r[0] = fen::Ld32(r, r[4] + 4), r[1] = fen::Ld32(r, 0x02077B48), r[2] = 0, r[3] = 16;
        FEN_CALL(SysDmaFill32Async);
        r[0] = fen::Ld32(r, r[4] + 4), r[1] = fen::Ld32(r, 0x02077B4C), r[2] = 0, r[3] = 96;
        FEN_CALL(SysDmaFill32);
    }
    FEN_CYCLES(4);
    const u32 shininess = fen::Ld32(r, 0x02077B50);
    for (u32 i = 0; i < 32; i++) {
        FEN_CYCLES(2);
        fen::St32(r, shininess, 0);
    }
    r[fen::SP] += 8;
    FEN_POP_RETURN(1u << 4);
}

// Position matrix stack level into *r0; -1 while a push or pop is running.
FEN_FUNC(SysGx3DPosStackLevel) {
    FEN_CYCLES(6);
    const u32 gxstat = fen::Ld32(r, 0x02077B80);
    if (fen::Ld32(r, gxstat) & kStackBusy) {
        r[0] = 0xFFFFFFFF;
        FEN_RETURN_LR();
    }
    fen::St32(r, r[0], (fen::Ld32(r, gxstat) >> 8) & 0x1F);
    r[0] = 0;
    FEN_RETURN_LR();
}

// Projection matrix stack level into *r0; -1 while busy.
FEN_FUNC(SysGx3DProjStackLevel) {
    FEN_CYCLES(6);
    const u32 gxstat = fen::Ld32(r, 0x02077BB0);
    if (fen::Ld32(r, gxstat) & kStackBusy) {
        r[0] = 0xFFFFFFFF;
        FEN_RETURN_LR();
    }
    fen::St32(r, r[0], (fen::Ld32(r, gxstat) >> 13) & 1);
    r[0] = 0;
    FEN_RETURN_LR();
}

// 128 zero words to a command port that does not advance.
FEN_FUNC(SysPortZero128) {
    FEN_CYCLES(3);
    for (u32 i = 0; i < 32; i++) {
        FEN_CYCLES(6);
        fen::St32(r, r[0], 0);
        fen::St32(r, r[0] + 4, 0);
        fen::St32(r, r[0] + 8, 0);
        fen::St32(r, r[0] + 12, 0);
    }
    FEN_RETURN_LR();
}

// Builds an orthographic projection (into a stack buffer when no output is
// given) and loads it as the projection matrix when asked.
FEN_FUNC(SysGx3DOrtho) {
    FEN_CYCLES(10);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[fen::SP] -= 0x50; // four outgoing words and a 64-byte matrix
    r[5] = fen::InArg(r, f, 3);
    r[4] = fen::InArg(r, f, 4);
    if (r[4] == 0) r[4] = r[fen::SP] + 0x10;
    fen::OutArg(r, 0, fen::InArg(r, f, 0));
    fen::OutArg(r, 1, fen::InArg(r, f, 1));
    fen::OutArg(r, 2, fen::InArg(r, f, 2));
    fen::OutArg(r, 3, r[4]);
    FEN_CALL(SysMtxOrthoScaled);
    if (r[5] != 0) {
        FEN_CYCLES(4);
        fen::St32(r, fen::Ld32(r, 0x02077CA8), kModeProjection);
        r[0] = r[4];
        FEN_CALL(SysGx3DLoadMtx44);
    }
    r[fen::SP] += 0x50;
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// Builds a look-at view matrix and loads it as the position matrix when asked.
FEN_FUNC(SysGx3DLookAt) {
    FEN_CYCLES(10);
    fen::Push(r, 1u << 4 | 1u << 5 | 1u << 14);
    r[fen::SP] -= 0x30;
    r[5] = r[3];
    r[4] = fen::InArg(r, f, 0);
    if (r[4] == 0) r[4] = r[fen::SP];
    r[3] = r[4];
    FEN_CALL(SysMtxLookAt);
    if (r[5] != 0) {
        FEN_CYCLES(4);
        fen::St32(r, fen::Ld32(r, 0x02077CF4), kModePosition);
        r[0] = r[4];
        FEN_CALL(SysGx3DLoadMtx43);
    }
    r[fen::SP] += 0x30;
    FEN_POP_RETURN(1u << 4 | 1u << 5);
}

// 12 words to a command port, three at a time.
FEN_FUNC(SysPortCopy48) {
    FEN_CYCLES(3);
    for (u32 i = 0; i < 4; i++) {
        FEN_CYCLES(8);
        for (u32 k = 0; k < 3; k++) fen::St32(r, r[1] + 4 * k, fen::Ld32(r, r[0] + 4 * k));
        r[0] += 12;
    }
    FEN_RETURN_LR();
}

// 16 words to a command port, eight at a time.
FEN_FUNC(SysPortCopy64) {
    FEN_CYCLES(3);
    for (u32 i = 0; i < 2; i++) {
        FEN_CYCLES(18);
        for (u32 k = 0; k < 8; k++) fen::St32(r, r[1] + 4 * k, fen::Ld32(r, r[0] + 4 * k));
        r[0] += 32;
    }
    FEN_RETURN_LR();
}
