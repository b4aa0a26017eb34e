// Start-up of the main program: the entry the ARM9 boots into, its helpers
// (protection unit, stacks, unpacking, autoload), the BIOS-call stubs, and the
// game's main routine that brings up the library and the game's services.
#include "game/declarations/routines.h"
#include "runtime/kit.h"

namespace {
using fen::s32;
using fen::u32;

constexpr u32 kIoBase = 0x04000000, kIme = 0x208, kVCount = 0x006;
constexpr u32 kCacheLine = 32;

// Start-up parameter block and the DTCM layout the entry builds.
constexpr u32 kParamClearStart = 12, kParamClearEnd = 16, kParamCompressedEnd = 20;
constexpr u32 kDtcmSize = 0x4000, kSvcStackTop = 0x3FC0, kIrqStackTop = 0x3F7C, kSysStackBase = 0x3F80;
constexpr u32 kIrqVectorOffset = 0x3FFC;
constexpr u32 kModeSvc = 0x13, kModeIrq = 0x12, kModeSys = 0x1F;
constexpr u32 kPsrControl = 1, kPsrAll = 0xF;

// Autoload table entries: destination, bytes copied, bytes cleared after them.
constexpr u32 kAutoloadEntrySize = 12;

// One data-cache line made coherent with memory for the instruction side.
inline void SyncCodeLine(u32 self, u32 line) {
    fen::Mcr(self, 15, 0, 7, 10, 4, 0);    // drain write buffer
    fen::Mcr(self, 15, 0, 7, 5, 1, line);  // invalidate instruction-cache line
    fen::Mcr(self, 15, 0, 7, 14, 1, line); // clean and invalidate data-cache line
}
} // namespace

// BIOS wait-by-loop call (Thumb stub).
FEN_FUNC(BiosWaitByLoop) {
    FEN_CYCLES(2);
    FEN_SYNCED(RecompSwi(0x03));
    FEN_RETURN_LR();
}

// BIOS soft-reset call (Thumb stub).
FEN_FUNC(BiosSoftReset) {
    FEN_CYCLES(2);
    FEN_SYNCED(RecompSwi(0x00));
    FEN_RETURN_LR();
}

// BIOS CpuSet copy/fill call (Thumb stub).
FEN_FUNC(BiosCpuSet) {
    FEN_CYCLES(2);
    FEN_SYNCED(RecompSwi(0x0B));
    FEN_RETURN_LR();
}

// Entry of the main program after boot or reset: brings the ARM9 to the state
// the main routine expects and jumps to it.
FEN_FUNC(StartEntry) {
    FEN_CYCLES(3);
    r[12] = kIoBase;
    fen::St32(r, r[12] + kIme, r[12]); // bit 0 clear: interrupts masked
    do {
        FEN_CYCLES(4);
        r[0] = fen::Ld16(r, r[12] + kVCount);
        fen::Subs(r, r[0], 0);
    } while (fen::NE(r));
    FEN_CALL(StartProtectionUnitInit);

    // One stack per mode at the top of DTCM.
    FEN_CYCLES(12);
    r[0] = fen::Ld32(r, 0x02000930);
    FEN_SYNCED(RecompWritePsr(0, kPsrControl, kModeSvc));
    r[fen::SP] = r[0] + kSvcStackTop;
    FEN_SYNCED(RecompWritePsr(0, kPsrControl, kModeIrq));
    r[1] = r[0] + kIrqStackTop;
    if (!(r[1] & 4)) r[1] -= 4;
    r[fen::SP] = r[1];
    r[1] = fen::Ld32(r, 0x02000934);
    FEN_SYNCED(RecompWritePsr(0, kPsrAll, kModeSys));
    r[1] = r[0] + kSysStackBase - r[1];
    r[fen::SP] = r[1] - 4;

    r[1] = r[0], r[0] = 0, r[2] = kDtcmSize;
    FEN_CALL_NTH(StartFill32, 1);
    r[0] = 0, r[1] = fen::Ld32(r, 0x02000938), r[2] = 0x400;
    FEN_CALL_NTH(StartFill32, 2);
    r[0] = 0x200, r[1] = fen::Ld32(r, 0x0200093C), r[2] = 0x400;
    FEN_CALL_NTH(StartFill32, 3);

    FEN_CYCLES(3);
    r[1] = fen::Ld32(r, 0x02000940);
    r[0] = fen::Ld32(r, r[1] + kParamCompressedEnd);
    FEN_CALL(StartDecompressBackward);
    FEN_CALL(StartAutoload);

    // The zero-initialised area.
    FEN_CYCLES(6);
    r[3] = fen::Ld32(r, 0x02000940);
    r[0] = fen::Ld32(r, r[3] + kParamClearStart);
    r[1] = fen::Ld32(r, r[3] + kParamClearEnd);
    r[2] = 0;
    for (r[12] = r[0];; r[12] += 4) {
        FEN_CYCLES(3);
        fen::Subs(r, r[12], r[1]);
        if (!fen::CC(r)) break;
        fen::St32(r, r[12], r[2]);
    }
    r[0] &= ~(kCacheLine - 1);
    for (;;) {
        FEN_CYCLES(3);
        fen::Subs(r, r[0], r[1]);
        if (!fen::LT(r)) break;
        FEN_CYCLES(3);
        SyncCodeLine(f.self, r[0]);
        r[0] += kCacheLine;
    }

    FEN_CYCLES(8);
    fen::St32(r, fen::Ld32(r, 0x02000944), 0);
    fen::St32(r, fen::Ld32(r, 0x02000930) + kIrqVectorOffset, fen::Ld32(r, 0x02000948));
    FEN_CALL(SysStartupHook);
    FEN_CALL(StartInitHook);
    FEN_CALL(SysRunStaticInitializers);

    FEN_CYCLES(4);
    r[fen::LR] = fen::Ld32(r, 0x02000950);
    if (r[fen::SP] & 4) r[fen::SP] -= 4;
    FEN_JUMP(fen::Ld32(r, 0x0200094C));
}

// Word fill used by the entry: (value, destination, size in bytes).
FEN_FUNC(StartFill32) {
    FEN_CYCLES(2);
    r[12] = r[1] + r[2];
    for (;;) {
        FEN_CYCLES(3);
        fen::Subs(r, r[1], r[12]);
        if (!fen::LT(r)) break;
        fen::St32(r, r[1], r[0]);
        r[1] += 4;
    }
    FEN_RETURN_LR();
}

// Unpacks the compressed tail of the program in place, from its end downwards.
FEN_FUNC(StartDecompressBackward) {
    constexpr u32 kSaved = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 14;
    FEN_CYCLES(2);
    if (r[0] == 0) FEN_RETURN_LR();
    FEN_CYCLES(12);
    fen::Push(r, kSaved);
    r[1] = fen::Ld32(r, r[0] - 8);
    r[2] = fen::Ld32(r, r[0] - 4);
    r[2] += r[0];                    // out: end of the unpacked program
    r[3] = r[0] - (r[1] >> 24);      // in: end of the compressed stream
    r[1] = r[0] - (r[1] & 0xFFFFFF); // limit: start of the compressed part
    r[0] = r[2];                     // kept for the cache pass
    bool more = static_cast<s32>(r[3]) > static_cast<s32>(r[1]);
    while (more) {
        FEN_CYCLES(4);
        r[3] -= 1;
        r[5] = fen::Ld8(r, r[3]);
        for (r[6] = 8; r[6] != 0 && more; r[6]--) {
            if (r[5] & 0x80) {
                FEN_CYCLES(12);
                r[3] -= 1;
                r[12] = fen::Ld8(r, r[3]);
                r[3] -= 1;
                r[7] = fen::Ld8(r, r[3]);
                r[7] = ((r[12] << 8 | r[7]) & 0x0FFF) + 2;
                r[12] = (r[12] >> 4) + 3;
                do {
                    FEN_CYCLES(5);
                    r[4] = fen::Ld8(r, r[2] + r[7]);
                    r[2] -= 1;
                    fen::St8(r, r[2], r[4]);
                    r[12] -= 1;
                } while (r[12] != 0);
            } else {
                FEN_CYCLES(6);
                r[3] -= 1;
                r[4] = fen::Ld8(r, r[3]);
                r[2] -= 1;
                fen::St8(r, r[2], r[4]);
            }
            more = static_cast<s32>(r[3]) > static_cast<s32>(r[1]);
            r[5] = (r[5] << 1) & 0xFF;
        }
    }
    FEN_CYCLES(3);
    for (r[3] = r[1] & ~(kCacheLine - 1);; r[3] += kCacheLine) {
        FEN_CYCLES(3);
        fen::Subs(r, r[3], r[0]);
        if (!fen::LT(r)) break;
        FEN_CYCLES(3);
        SyncCodeLine(f.self, r[3]);
    }
    FEN_CYCLES(6);
    FEN_POP_RETURN(kSaved & ~(1u << 14));
}

// Copies the autoload segments (ITCM code among them) and clears their tails.
FEN_FUNC(StartAutoload) {
    constexpr u32 kSaved = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 14;
    FEN_CYCLES(8);
    fen::Push(r, kSaved);
    r[0] = fen::Ld32(r, 0x02000AA8);
    r[1] = fen::Ld32(r, r[0] + 0); // entry
    r[2] = fen::Ld32(r, r[0] + 4); // end of the table
    r[3] = fen::Ld32(r, r[0] + 8); // source data
    for (;;) {
        FEN_CYCLES(3);
        fen::Subs(r, r[1], r[2]);
        if (fen::EQ(r)) break;
        FEN_CYCLES(6);
        r[4] = fen::Ld32(r, r[1] + 0);
        r[5] = fen::Ld32(r, r[1] + 4);
        r[6] = r[4] + r[5];
        r[7] = r[4];
        for (;;) {
            FEN_CYCLES(3);
            fen::Subs(r, r[7], r[6]);
            if (!fen::LT(r)) break;
            FEN_CYCLES(3);
            fen::St32(r, r[7], fen::Ld32(r, r[3]));
            r[7] += 4, r[3] += 4;
        }
        FEN_CYCLES(4);
        r[5] = fen::Ld32(r, r[1] + 8);
        r[6] = r[7] + r[5];
        r[5] = 0;
        for (;;) {
            FEN_CYCLES(3);
            fen::Subs(r, r[7], r[6]);
            if (!fen::CC(r)) break;
            fen::St32(r, r[7], r[5]);
            r[7] += 4;
        }
        for (r[4] &= ~(kCacheLine - 1);; r[4] += kCacheLine) {
            FEN_CYCLES(3);
            fen::Subs(r, r[4], r[6]);
            if (!fen::LT(r)) break;
            FEN_CYCLES(3);
            SyncCodeLine(f.self, r[4]);
        }
        r[1] += kAutoloadEntrySize;
    }
    FEN_CYCLES(6);
    FEN_POP_RETURN(kSaved & ~(1u << 14));
}

// Start-up stub nothing calls.
FEN_FUNC(StartUnusedStub) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Sets up the protection regions, cacheability, access permissions and TCMs.
FEN_FUNC(StartProtectionUnitInit) {
    FEN_CYCLES(40);
    const u32 at = f.self;
    r[0] = fen::Mrc(15, 0, 1, 0, 0) & ~fen::Ld32(r, 0x02000B68);
    fen::Mcr(at, 15, 0, 1, 0, 0, r[0]);
    r[0] = 0;
    fen::Mcr(at, 15, 0, 7, 5, 0, r[0]);
    fen::Mcr(at, 15, 0, 7, 6, 0, r[0]);
    fen::Mcr(at, 15, 0, 7, 10, 4, r[0]);
    fen::Mcr(at, 15, 0, 6, 0, 0, fen::Ld32(r, 0x02000B6C));
    fen::Mcr(at, 15, 0, 6, 1, 0, fen::Ld32(r, 0x02000B70));
    fen::Mcr(at, 15, 0, 6, 2, 0, fen::Ld32(r, 0x02000B74));
    fen::Mcr(at, 15, 0, 6, 3, 0, fen::Ld32(r, 0x02000B78));
    r[0] = fen::Ld32(r, 0x02000B7C) | 0x1B; // DTCM, 16 KiB, enabled
    fen::Mcr(at, 15, 0, 6, 4, 0, r[0]);
    fen::Mcr(at, 15, 0, 6, 5, 0, fen::Ld32(r, 0x02000B80));
    fen::Mcr(at, 15, 0, 6, 6, 0, fen::Ld32(r, 0x02000B84));
    fen::Mcr(at, 15, 0, 6, 7, 0, fen::Ld32(r, 0x02000B88));
    fen::Mcr(at, 15, 0, 9, 1, 1, 0x20);                            // ITCM at 0, 32 MiB
    fen::Mcr(at, 15, 0, 9, 1, 0, fen::Ld32(r, 0x02000B7C) | 0x0A); // DTCM, 16 KiB
    fen::Mcr(at, 15, 0, 2, 0, 1, 0x42);                            // instruction-cacheable
    fen::Mcr(at, 15, 0, 2, 0, 0, 0x42);                            // data-cacheable
    fen::Mcr(at, 15, 0, 3, 0, 0, 0x02);                            // write buffer
    fen::Mcr(at, 15, 0, 5, 0, 3, fen::Ld32(r, 0x02000B8C));
    fen::Mcr(at, 15, 0, 5, 0, 2, fen::Ld32(r, 0x02000B90));
    r[0] = fen::Mrc(15, 0, 1, 0, 0) | fen::Ld32(r, 0x02000B94);
    fen::Mcr(at, 15, 0, 1, 0, 0, r[0]);
    FEN_CYCLES(2);
    FEN_RETURN_LR();
}

// Start-up hook with nothing to do in this game.
FEN_FUNC(StartInitHook) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// Empty hook called from overlay 0.
FEN_FUNC(StartEmptyHook) {
    FEN_CYCLES(3);
    FEN_RETURN_LR();
}

// The game's main routine: library, heap and base services, then the main loop.
FEN_FUNC(MainInitSequence) {
    constexpr u32 kSaved = 1u << 4 | 1u << 5 | 1u << 6 | 1u << 7 | 1u << 14;
    FEN_CYCLES(4);
    fen::Push(r, kSaved);
    r[fen::SP] -= 8; // the six bytes of the seed
    FEN_CALL(SysInit);
    r[0] = 18;
    FEN_CALL(CardThreadPrioritySet);
    r[0] = fen::Ld32(r, 0x02000DD0);
    FEN_CALL(CardPullOutCallbackSet);
    FEN_CALL(SysTickInit);
    // SysDispNop is empty and performed here.
    r[0] = 0xFFFFFFFF;
    FEN_CALL(FsInit);
    FEN_CALL(SysDCacheEnable);
    FEN_CALL(SysICacheEnable);

    r[0] = 0;
    FEN_CALL_NTH(SysArenaLoGet, 1);
    r[4] = r[0];
    r[0] = 0;
    FEN_CALL_NTH(SysArenaHiGet, 1);
    r[2] = r[0];
    r[1] = r[4];
    r[0] = fen::Ld32(r, 0x02000DD4);
    FEN_CALL(DebugFormat256);

    r[0] = 0;
    FEN_CALL_NTH(SysArenaLoGet, 2);
    r[4] = r[0];
    r[0] = 0;
    FEN_CALL_NTH(SysArenaHiGet, 2);
    fen::Subs(r, r[4], r[0]);
    if (fen::CC(r)) {
        r[0] = 0;
        FEN_CALL_NTH(SysArenaLoGet, 3);
        r[4] = r[0];
        r[0] = 0;
        FEN_CALL_NTH(SysArenaHiGet, 3);
        r[2] = r[0];
        r[1] = r[4];
        r[0] = 0;
        r[3] = 1;
        FEN_CALL(SysHeapArenaInit);
        r[1] = r[0];
        r[0] = 0;
        FEN_CALL(SysArenaLoSet);
        r[0] = 0;
        FEN_CALL_NTH(SysArenaLoGet, 4);
        r[4] = r[0];
        r[0] = 0;
        FEN_CALL_NTH(SysArenaHiGet, 4);
        r[2] = r[0];
        r[1] = r[4];
        r[0] = 0;
        FEN_CALL(SysHeapCreate);
        r[1] = r[0];
        r[0] = 0;
        FEN_CALL(SysHeapSetCurrent);
    }

    FEN_CYCLES(4);
    r[0] = fen::Ld32(r, 0x02000DD8);
    r[1] = fen::Ld16(r, r[0]);
    r[1] = 1;
    fen::St16(r, r[0], r[1]);
    FEN_CYCLES(1);
    FEN_CALL(SysIrqEnable);
    FEN_CALL(DisplayStartup);

    r[0] = r[fen::SP];
    FEN_CALL(SysFixedBytes6Copy);
    FEN_CYCLES(14);
    r[5] = r[fen::SP];
    r[0] = fen::Ld8(r, r[5] + 0) * fen::Ld8(r, r[5] + 1);
    r[0] = RecompMlaAdd(fen::Ld8(r, r[5] + 2) * fen::Ld8(r, r[5] + 3), r[0]);
    r[0] = RecompMlaAdd(fen::Ld8(r, r[5] + 4) * fen::Ld8(r, r[5] + 5), r[0]);
    FEN_CALL(RandModuleInit);

    FEN_CALL(TaskSystemInit);
    FEN_CALL(MutexModuleInit);
    FEN_CALL(SyncObjModuleInit);
    FEN_CALL(SemaphoreModuleInit);
    FEN_CALL(PrioMutexModuleInit);
    FEN_CALL(SharedPrioMutexInit);
    FEN_CALL(InitRoutineVeneer);
    FEN_CALL(DebugInit);
    FEN_CALL(ResourceMaskInit);
    r[0] = fen::Ld32(r, 0x02000DDC);
    FEN_CALL(FileLayerInit);
    FEN_CALL(CardBackupSetup);
    FEN_CALL(MainLoopPreInit);
    FEN_CALL(MainLoop);

    // The main loop never returns; should it, the launcher thread halts for good.
    FEN_CALL(SysRescheduleDisable);
    for (;;) {
        FEN_CYCLES(2);
        FEN_CALL(SysHalt);
    }
}

// Copies the six fixed bytes the game seeds its generator with.
FEN_FUNC(SysFixedBytes6Copy) {
    FEN_CYCLES(5);
    r[1] = r[0];
    r[0] = fen::Ld32(r, 0x0207BA04);
    r[2] = 6;
    FEN_JUMP(fen::Ld32(r, 0x0207BA00));
}
