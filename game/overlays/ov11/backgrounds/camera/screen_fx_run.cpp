// The screen-effect manager at work: the per-frame command state machine,
// the loading of an effect's task and display objects, the per-frame drawing
// of its objects from the effect task's records, and the stop that releases
// everything an effect holds.
#include "game/overlays/ov11/layout.h"
#include "game/overlays/ov11/backgrounds/map/map_records.h"

using namespace ov11map;

namespace {
// gScreenFx: the effect loader's and the animation's own pool words; the
// frame step and the stop read it through the loader's.
constexpr u32 kScreenFxPool = 0x022F3E48, kAnimScreenFxPool = 0x022F434C, kAnimPairPool = 0x022F4350;
constexpr u32 kObjectSetupPool = 0x022F37C8, kArrayAnimPool = 0x022F37CC;
constexpr u32 kLoadIdAPool = 0x022F3E4C, kLoadFmtAPool = 0x022F3E50, kLoadFmtBPool = 0x022F3E54,
              kLoadIdSnowPool = 0x022F3E58, kLoadKindPool = 0x022F3E5C, kLoadAnimPool = 0x022F3E60,
              kNotLoadedTextPool = 0x022F3E64, kLoadFmtCPool = 0x022F3E68, kLoadIdDropsPool = 0x022F3E6C,
              kAnimKindPool = 0x022F4354;
// Overlay-10 display routines and the co-loaded screen overlay's kind queries,
// which run interpreted.
constexpr u32 kOv10FxReset = 0x022C3890, kOv10FxFlash = 0x022C3138, kOv10FxBandSet = 0x022C328C,
              kOv10FxBandLevel = 0x022C3324, kOv10FxBandStep = 0x022C3378, kOv10FxBandDraw = 0x022C34F0,
              kOv10FxClose = 0x022C31A4, kScreenKindA = 0x0238CC94, kScreenKindB = 0x0238CCA8;
// ScreenFxMgr.
constexpr u32 kFxState = 0x000, kFxCommand = 0x004, kFxStarted = 0x006, kFxTaskOpen = 0x010, kFxLoadedA = 0x011,
              kFxLoadedB = 0x012, kFxLoadedC = 0x013, kFxLoadedD = 0x014, kFxSlotHeld = 0x016, kFxObjC = 0x018,
              kFxObjD = 0x0DC, kFxObjA = 0x1A0, kFxObjB = 0x264, kFxCleared23 = 0x32C, kFxPending = 0x338,
              kFxPending1 = 0x33C, kFxPending2 = 0x340, kFxCopy1 = 0x344, kFxCopy2 = 0x348, kFxCopy29 = 0x34C,
              kFxCopy30 = 0x350, kFxPersistent = 0x354;
constexpr u32 kStateIdle = 0, kStateLoading = 1, kStateLoaded = 2;
constexpr u32 kGlobalArray = 4, kArrayObjects = 64, kObjectSize = 196, kArrayBytes = 0x3100, kArrayKind = 1;
// Display object fields set for the full-screen objects.
constexpr u32 kObjX = 0x00, kObjY = 0x04, kObjScaleX = 0x06, kObjScaleY = 0x0A, kObjFlags = 0x0E,
              kObjFlagFull = 0x200, kObjFrameA = 0x14, kObjFrameB = 0x16;
constexpr u32 kAnimBase = 0x800, kCentre = 0x8000, kSideX = 0x8100, kFloorY = 0xF000;
// Effect-task records.
constexpr u32 kRecKind = 0x00, kRecX = 0x04, kRecY = 0x08, kRecAnim = 0x0C, kRecFlags = 0x10, kRecFrame = 0x14,
              kRecSetUp = 0x16;
constexpr u32 kKindEmpty = 0xFF, kCoordMask = 0x0FFFFF00;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;

u32 Manager(u32* r) { return fen::Ld32(r, fen::Ld32(r, kScreenFxPool)); }

// A call by address to a routine of another overlay that has no translation.
#define CALL_AT(address, nth) FEN_CALL_AT_NTH(address, nth)
#define HCALL(callee, nth) OV11_HELPER_CALL_NTH(callee, nth)
#define HCALL_AT(address, nth) CALL_AT(address, nth)

// The display parameter rows of the full-screen object (r0-r3, then three stack words).
fen::Flow DisplayRows(fen::Frame& f, u32* r, u32 firstB) {
    r[0] = 0, r[1] = 0, r[2] = 1, r[3] = 0;
    HCALL(DispWindowEnableSet, 1);
    fen::OutArg(r, 0, 1), fen::OutArg(r, 1, 1), fen::OutArg(r, 2, 0);
    r[0] = 1, r[1] = 1, r[2] = 1, r[3] = 1;
    HCALL(DispParamSet7A, 1);
    fen::OutArg(r, 0, 1), fen::OutArg(r, 1, 1), fen::OutArg(r, 2, 0);
    r[0] = firstB, r[1] = firstB, r[2] = 0, r[3] = 1;
    HCALL(DispParamSet7B, 1);
    return fen::Flow::Next;
}

// Object A spans the screen.
void FullScreen(u32* r, u32 object) {
    const u32 k = fen::Ld32(r, kObjectSetupPool) & 0xFFFF;
    fen::St16(r, object + kObjFlags, fen::Ld16(r, object + kObjFlags) | kObjFlagFull);
    fen::St16(r, object + kObjX, k);
    fen::St16(r, object + kObjY, k);
    fen::St16(r, object + kObjScaleX, kAnimBase);
    fen::St16(r, object + kObjScaleY, kAnimBase);
}

// DispObjSetAnim(r0 = object, animation, r2 = 0 unless given).
fen::Flow SetAnim(fen::Frame& f, u32* r, u32 object, u32 anim, u32 direction = 0) {
    r[0] = object;
    r[1] = anim;
    r[2] = direction;
    HCALL(Ov11ObjSetAnimation, 1);
    return fen::Flow::Next;
}

// Starts the loaded effect of command r5 (r4 = the manager): display set-up and object array.
fen::Flow StartLoaded(fen::Frame& f, u32* r) {
    switch (r[5]) {
    case 1:
    case 20:
    case 17:
    case 18:
        if (r[5] >= 17 && r[5] <= 18) {
            FEN_DO(SetAnim(f, r, r[4] + kFxObjA, kAnimBase));
            FEN_DO(SetAnim(f, r, r[4] + kFxObjB, kAnimBase));
        }
        FullScreen(r, r[4] + kFxObjA);
        FEN_DO(DisplayRows(f, r, r[5] <= 1 || r[5] == 20 ? 1 : 0));
        if (r[5] == 1 || r[5] == 20) {
            FEN_DO(SetAnim(f, r, r[4] + kFxObjA, kAnimBase));
        }
        break;
    case 4:
    case 5:
    case 6:
    case 21:
    case 23:
    case 10:
    case 16:
        if (r[5] == 23) {
            for (u32 i = 0; i < 3; i++) fen::St32(r, r[4] + kFxCleared23 + 4 * i, 0);
        }
        r[0] = kArrayBytes;
        r[1] = kArrayKind;
        HCALL(MemAlloc, 1);
        r[6] = fen::Ld32(r, kScreenFxPool);
        fen::St32(r, r[6] + kGlobalArray, r[0]);
        for (r[7] = 0; r[7] < kArrayObjects; r[7]++) {
            FEN_CYCLES(6);
            r[0] = fen::Ld32(r, r[6] + kGlobalArray) + r[7] * kObjectSize;
            r[1] = r[4] + kFxObjA;
            HCALL(Ov11Veneer6f08, 1);
            if (r[5] == 10) {
                const u32 k2 = fen::Ld32(r, kArrayAnimPool);
                FEN_DO(SetAnim(f, r, fen::Ld32(r, r[6] + kGlobalArray) + r[7] * kObjectSize, r[7] < 4 ? k2 - 1 : k2));
            }
        }
        break;
    case 7:
    case 13:
    case 14:
    case 19:
    case 22: break;
    default: return fen::Flow::Next; // not started here
    }
    FEN_CYCLES(4);
    fen::St16(r, r[4] + kFxStarted, r[5]);
    fen::St16(r, r[4] + kFxCommand, 0);
    fen::St32(r, r[4] + kFxState, kStateIdle);
    return fen::Flow::Next;
}

// Takes command r5 from the pending slot (r4 = the manager).
fen::Flow Take(fen::Frame& f, u32* r) {
    const u32 c = r[5];
    if (c == 1 || (c >= 4 && c <= 7) || c == 10 || c == 13 || c == 14 || (c >= 16 && c <= 23)) {
        fen::St32(r, r[4] + kFxState, kStateLoading);
        return fen::Flow::Next;
    }
    switch (c) {
    case 2:
    case 3: HCALL(ScreenFxStop, 1); return fen::Flow::Next;
    case 24:
        r[0] = 1;
        HCALL(BandFxOpen, 1);
        HCALL(BandFxMarkLoadPending, 1);
        r[0] = 0;
        HCALL(ScreenFxMarkStarted, 1);
        fen::St8(r, r[4] + kFxPersistent, 1);
        return fen::Flow::Next;
    case 25:
        r[0] = fen::Ld8(r, r[4] + kFxPersistent) == 0 ? 1 : 0;
        HCALL(ScreenFxMarkStarted, 2);
        return fen::Flow::Next;
    case 26:
    case 28:
    case 29:
        if (c == 28) {
            fen::St32(r, r[4] + kFxCopy1, fen::Ld32(r, r[4] + kFxPending1));
            fen::St32(r, r[4] + kFxCopy2, fen::Ld32(r, r[4] + kFxPending2));
        } else if (c == 29) {
            fen::St32(r, r[4] + kFxCopy29, fen::Ld32(r, r[4] + kFxPending1));
        }
        r[0] = 1;
        HCALL(ScreenFxMarkStarted, 3);
        return fen::Flow::Next;
    case 27:
        HCALL_AT(kOv10FxFlash, 1);
        fen::St8(r, r[4] + kFxPersistent, 1);
        r[0] = 1;
        HCALL(ScreenFxMarkStarted, 4);
        return fen::Flow::Next;
    case 30:
    case 31:
        fen::St32(r, r[4] + kFxCopy30, fen::Ld32(r, r[4] + kFxPending1));
        if (c == 30) {
            r[0] = r[4] + kFxCopy1;
            r[1] = fen::Ld32(r, r[4] + kFxCopy29);
            r[2] = fen::Ld32(r, r[4] + kFxCopy30);
            HCALL_AT(kOv10FxBandSet, 1);
        } else {
            r[0] = fen::Ld32(r, r[4] + kFxCopy30);
            HCALL_AT(kOv10FxBandLevel, 1);
        }
        r[0] = 0;
        HCALL(ScreenFxMarkStarted, 5);
        return fen::Flow::Next;
    case 32:
        HCALL_AT(kOv10FxReset, 1);
        r[0] = 1;
        HCALL(ScreenFxMarkStarted, 6);
        return fen::Flow::Next;
    case 33:
        HCALL(ScreenFxStop, 2);
        r[0] = 1;
        HCALL(ScreenFxMarkStarted, 7);
        return fen::Flow::Next;
    case 34:
        fen::St32(r, r[4] + kFxState, kStateLoading);
        r[0] = 0;
        HCALL(ScreenFxMarkStarted, 8);
        fen::St8(r, r[4] + kFxPersistent, 0);
        return fen::Flow::Next;
    default: // 0, 8, 9, 11, 12, 15 and anything out of range
        fen::St16(r, r[4] + kFxCommand, 0);
        return fen::Flow::Next;
    }
}

// The step of the persistent effects of the last started command.
fen::Flow PersistentStep(fen::Frame& f, u32* r) {
    const u32 started = fen::Sext16(fen::Ld16(r, r[4] + kFxStarted));
    if (started == 24 || started == 25) {
        if (fen::Ld8(r, r[4] + kFxPersistent) != 0) {
            HCALL(BandFxCountBump, 1);
        } else {
            HCALL(ScreenFxEndCommand, 1);
        }
    } else if (started == 26) {
        HCALL(BandFxStep, 1);
    } else if (started >= 28 && started <= 31) {
        HCALL_AT(kOv10FxBandStep, 1);
        if (r[0] == 0) return fen::Flow::Next;
        if (r[0] == 2 || r[0] == 3) HCALL(ScreenFxEndCommand, 2);
        HCALL_AT(kOv10FxBandDraw, 1);
    }
    return fen::Flow::Next;
}

fen::Flow Frame(fen::Frame& f, u32* r) {
    r[4] = Manager(r);
    FEN_CYCLES(4);
    const u32 state = fen::Ld32(r, r[4] + kFxState);
    if (state == kStateIdle && fen::Ld16(r, r[4] + kFxPending) != 0) {
        fen::St16(r, r[4] + kFxCommand, fen::Ld16(r, r[4] + kFxPending));
        fen::St32(r, r[4] + 0x008, fen::Ld32(r, r[4] + kFxPending1));
        fen::St32(r, r[4] + 0x00C, fen::Ld32(r, r[4] + kFxPending2));
        fen::St16(r, r[4] + kFxPending, 0);
        r[5] = fen::Sext16(fen::Ld16(r, r[4] + kFxCommand));
        FEN_DO(Take(f, r));
    } else if (state == kStateLoaded) {
        r[5] = fen::Sext16(fen::Ld16(r, r[4] + kFxCommand));
        FEN_DO(StartLoaded(f, r));
    }
    return PersistentStep(f, r);
}

// Loads the current command's task and objects (phase 1), then closes a persistent effect.
fen::Flow Load(fen::Frame& f, u32* r) {
    r[4] = Manager(r);
    FEN_CYCLES(4);
    if (r[0] == 1) {
        const u32 c = fen::Sext16(fen::Ld16(r, r[4] + kFxCommand));
        u32 flags[3] = {0, 0, 0}; // the flags set once loaded; 0 ends the list
        bool loaded = true;
        const u32 a = r[4] + kFxObjA, b = r[4] + kFxObjB;
        // Load(object, id, q).
#define LOAD(object, id, q)                   \
    r[0] = (object), r[1] = (id), r[2] = (q); \
    HCALL(Ov11LoadResourceFmt, 1)
#define PARAMS()                                                                      \
    r[0] = fen::Ld32(r, r[4] + kFxPending1), r[1] = fen::Ld32(r, r[4] + kFxPending2); \
    HCALL(SceneParticlesSetTiming, 1)
#define START(kind) \
    r[0] = (kind);  \
    HCALL(SceneParticlesStart, 1)
#define CREATE(kind)                                                                                 \
    r[0] = (kind), r[1] = fen::Ld32(r, r[4] + kFxPending1), r[2] = fen::Ld32(r, r[4] + kFxPending2); \
    HCALL(SceneParticlesCreate, 1)
#define TASK_OPEN() fen::St8(r, r[4] + kFxTaskOpen, 1)
        switch (c) {
        case 1:
        case 20:
            LOAD(a, fen::Ld32(r, kLoadIdAPool), fen::Ld32(r, kLoadFmtAPool));
            flags[0] = kFxLoadedA;
            break;
        case 4:
        case 5:
        case 7:
        case 10:
            START(c == 4 ? 1 : c == 5 ? 2 : c == 7 ? 5 : 8);
            TASK_OPEN();
            PARAMS();
            if (c != 7) {
                LOAD(a, c == 10 ? fen::Ld32(r, kLoadIdDropsPool) : 0xBD, fen::Ld32(r, kLoadFmtAPool));
                flags[0] = kFxLoadedA;
            }
            break;
        case 6:
        case 23:
        case 21:
            CREATE(c == 21 ? 4 : 3);
            TASK_OPEN();
            LOAD(a, c == 21 ? 0xBE : 0xB6, fen::Ld32(r, kLoadFmtBPool));
            flags[0] = kFxLoadedA;
            break;
        case 13:
            HCALL(SceneParticlesIsKind11, 1);
            if (r[0] == 0) {
                START(12);
                PARAMS();
            } else {
                HCALL(SceneParticlesGfxLoaded, 1);
                if (r[0] == 0) {
                    r[0] = fen::Ld32(r, kNotLoadedTextPool);
                    HCALL(DebugFormat256, 1);
                    loaded = false; // tried again next time
                    break;
                }
                r[0] = fen::Ld32(r, r[4] + kFxPending1), r[1] = fen::Ld32(r, r[4] + kFxPending2);
                HCALL(SceneParticlesRetime, 1);
            }
            flags[0] = kFxTaskOpen;
            break;
        case 14:
            CREATE(7);
            flags[0] = kFxTaskOpen;
            break;
        case 16:
            CREATE(0x12);
            TASK_OPEN();
            LOAD(a, fen::Ld32(r, kLoadIdSnowPool), 0x8000000);
            flags[0] = kFxLoadedA;
            break;
        case 17:
        case 18:
            START(c == 17 ? 0x0F : 0x10);
            TASK_OPEN();
            if (c == 18) {
                PARAMS();
            }
            LOAD(a, c == 17 ? 0xEE : 0xEC, fen::Ld32(r, kLoadFmtCPool));
            LOAD(b, c == 17 ? 0xEF : 0xED, fen::Ld32(r, kLoadFmtCPool));
            flags[0] = kFxLoadedA, flags[1] = kFxLoadedB;
            break;
        case 19:
            HCALL_AT(kScreenKindA, 1);
            fen::St32(r, r[4] + kFxPending1, r[0]);
            HCALL_AT(kScreenKindB, 1);
            fen::St32(r, r[4] + kFxPending2, r[0]);
            START(0x11);
            TASK_OPEN();
            r[0] = r[4] + kFxObjC, r[1] = fen::Sext16(fen::Ld32(r, r[4] + kFxPending1)),
            r[2] = fen::Ld32(r, kLoadKindPool);
            HCALL(SceneSpriteLoadKind, 1);
            r[0] = r[4] + kFxObjD, r[1] = fen::Sext16(fen::Ld32(r, r[4] + kFxPending2)),
            r[2] = fen::Ld32(r, kLoadKindPool);
            HCALL(SceneSpriteLoadKind, 2);
            FEN_DO(SetAnim(f, r, r[4] + kFxObjC, kAnimBase, 4));
            r[0] = fen::Ld32(r, r[4] + kFxPending2);
            HCALL(KindBaseForm, 1);
            r[1] = fen::Ld32(r, kLoadAnimPool);
            HCALL(SpriteAnimForId, 1);
            FEN_DO(SetAnim(f, r, r[4] + kFxObjD, fen::Sext16(r[0])));
            flags[0] = kFxLoadedC, flags[1] = kFxLoadedD, flags[2] = kFxSlotHeld;
            break;
        case 22:
            START(0x0E);
            flags[0] = kFxTaskOpen;
            break;
        case 34:
            START(0x0B);
            PARAMS();
            fen::St32(r, r[4] + kFxState, kStateLoaded);
            HCALL(ScreenFxEndCommand, 1);
            loaded = false;
            break;
        default: loaded = false; break;
        }
#undef LOAD
#undef PARAMS
#undef START
#undef CREATE
#undef TASK_OPEN
        FEN_CYCLES(4);
        if (loaded) {
            for (u32 flag : flags)
                if (flag != 0) fen::St8(r, r[4] + flag, 1);
            fen::St32(r, r[4] + kFxState, kStateLoaded);
        }
    }
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kFxPersistent) != 0) {
        const u32 started = fen::Sext16(fen::Ld16(r, r[4] + kFxStarted));
        if (started >= 24 && started <= 26) {
            HCALL(BandFxLoad, 1);
        } else if (started >= 27 && started <= 31) {
            HCALL_AT(kOv10FxClose, 1);
        }
        fen::St8(r, r[4] + kFxPersistent, 0);
    }
    return fen::Flow::Next;
}

// r0 = the effect task's record for object r7 (the checked or unchecked lookup).
fen::Flow Entry(fen::Frame& f, u32* r, bool unchecked) {
    r[0] = r[7];
    if (unchecked) {
        HCALL(SceneParticleAtUnchecked, 1);
    } else {
        HCALL(SceneParticleAt, 1);
    }
    return fen::Flow::Next;
}

// Draws object r0 at the animation's pair (r8).
fen::Flow DrawAt(fen::Frame& f, u32* r, u32 object) {
    r[0] = object;
    r[1] = r[8];
    r[2] = 0;
    HCALL(SceneSpritePlaceWithEffect, 1);
    return fen::Flow::Next;
}

// The pair of a record's 20.12 position as whole units in 1/256 (logical shift).
inline void PairFromFixed(u32* r, u32 pair, u32 record) {
    fen::St32(r, pair, fen::Lsr(fen::Ld32(r, record + kRecX), 4) & kCoordMask);
    fen::St32(r, pair + 4, fen::Lsr(fen::Ld32(r, record + kRecY), 4) & kCoordMask);
}

fen::Flow Animate(fen::Frame& f, u32* r) {
    r[6] = fen::Ld32(r, kAnimScreenFxPool);
    r[4] = fen::Ld32(r, r[6]);
    r[8] = fen::Ld32(r, kAnimPairPool);
    r[5] = fen::Sext16(fen::Ld16(r, r[4] + kFxStarted));
    FEN_CYCLES(5);
    const u32 c = r[5];
    if (c == 1 || c == 20) {
        fen::St32(r, r[8], kCentre);
        fen::St32(r, r[8] + 4, kCentre);
        return DrawAt(f, r, r[4] + kFxObjA);
    }
    if (c == 24 || c == 25 || c == 26) {
        HCALL(BandFxObjectsTick, 1);
        return fen::Flow::Next;
    }
    const bool array = c == 4 || c == 5 || c == 6 || c == 21 || c == 23 || c == 10 || c == 16;
    if (!array && c != 17 && c != 18 && c != 19 && c != 7 && c != 13 && c != 14 && c != 22 && c != 34)
        return fen::Flow::Next;
    HCALL(SceneParticlesStep, 1);
    if (r[0] == 0 || c == 7 || c == 13 || c == 14 || c == 22 || c == 34) return fen::Flow::Next;
    if (array) {
        for (r[7] = 0; r[7] < kArrayObjects; r[7]++) {
            FEN_CYCLES(8);
            FEN_DO(Entry(f, r, c == 16));
            const u32 rec = r[0];
            const u32 object = fen::Ld32(r, r[6] + kGlobalArray) + r[7] * kObjectSize;
            const u32 kind = fen::Ld16(r, rec + kRecKind);
            if (kind == kKindEmpty || (kind == 0 && c != 10 && c != 16)) continue;
            if (c == 10) {
                if (fen::Ld16(r, rec + kRecFrame) <= 1) {
                    FEN_DO(SetAnim(f, r, object, fen::Sext16(kind + kAnimBase)));
                    fen::St16(r, object + kObjFrameA, r[7] & 7);
                    fen::St16(r, object + kObjFrameB, r[7] & 7);
                }
                PairFromFixed(r, r[8], rec);
            } else if (c == 16) {
                if (fen::Ld16(r, rec + kRecSetUp) == 0) {
                    r[0] = object;
                    r[1] = r[4] + kFxObjA;
                    HCALL(Ov11Veneer6f08, 1);
                    r[0] = object;
                    r[1] = fen::Ld32(r, rec + kRecAnim);
                    HCALL(SceneSpriteSetDepth, 1);
                    FEN_DO(SetAnim(f, r, object, fen::Sext16(fen::Ld16(r, rec + kRecFrame) + kAnimBase)));
                    fen::St16(r, rec + kRecSetUp, 1);
                }
                if (fen::Ld32(r, rec + kRecY) <= kFloorY) continue; // below the top edge: not drawn
                fen::St32(r, r[8], fen::Ld32(r, rec + kRecX) - 0x2000);
                fen::St32(r, r[8] + 4, fen::Ld32(r, rec + kRecY) - 0x11000);
            } else {
                u32 rem;
                fen::St32(r, r[8], fen::Lsl(fen::DivS32(fen::Ld32(r, rec + kRecX), 4096, &rem), 8));
                fen::St32(r, r[8] + 4, fen::Lsl(fen::DivS32(fen::Ld32(r, rec + kRecY), 4096, &rem), 8));
                if (fen::Ld16(r, rec + kRecFrame) <= 7) {
                    FEN_DO(SetAnim(f, r, object, fen::Sext16(fen::Ld32(r, rec + kRecAnim) + kAnimBase)));
                }
            }
            FEN_DO(DrawAt(f, r, object));
        }
        return fen::Flow::Next;
    }
    if (c == 17 || c == 18) {
        for (r[7] = 0; r[7] < 2; r[7]++) {
            FEN_DO(Entry(f, r, false));
            if (fen::Ld16(r, r[0] + kRecKind) == kKindEmpty) continue;
            PairFromFixed(r, r[8], r[0]);
            FEN_DO(DrawAt(f, r, r[4] + (r[7] == 0 ? kFxObjA : kFxObjB)));
        }
        return fen::Flow::Next;
    }
    // 19: the two kinds shown side by side, their heights from the record.
    r[7] = 0;
    FEN_DO(Entry(f, r, false));
    r[7] = r[0];
    fen::St32(r, r[8], kSideX);
    if (fen::Ld16(r, r[7] + kRecSetUp) == 0) {
        r[0] = fen::Sext16(fen::Ld32(r, r[4] + kFxPending1));
        HCALL(KindBaseForm, 2);
        r[1] = fen::Ld32(r, kAnimKindPool);
        HCALL(SpriteAnimForId, 1);
        FEN_DO(
            SetAnim(f, r, r[4] + kFxObjC, fen::Sext16(r[0]), (fen::Lsr(fen::Ld16(r, r[7] + kRecFlags), 2) & 7) ^ 4));
    }
    fen::St32(r, r[8] + 4, kFloorY - fen::Lsl(fen::Ld32(r, r[7] + kRecY), 8));
    r[0] = r[4] + kFxObjC, r[1] = fen::Sext16(fen::Ld32(r, r[4] + kFxPending1)), r[2] = r[8], r[3] = 0;
    HCALL(SceneSpriteDraw, 1);
    fen::St32(r, r[8], kSideX);
    fen::St32(r, r[8] + 4, kFloorY - fen::Lsl(fen::Ld32(r, r[7] + kRecX), 8));
    r[0] = r[4] + kFxObjD, r[1] = fen::Sext16(fen::Ld32(r, r[4] + kFxPending2)), r[2] = r[8], r[3] = 0;
    HCALL(SceneSpriteDraw, 2);
    return fen::Flow::Next;
}
} // namespace

// The manager's frame: takes a pending command, starts a loaded one, and steps the persistent effects.
FEN_FUNC(ScreenFxFrame) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= 0x10;
    FEN_DO(Frame(f, r));
    r[fen::SP] += 0x10;
    FEN_POP_RETURN(kSaved);
}

// Loads the current command's effect task and display objects when r0 is 1,
// then closes any persistent effect.
FEN_FUNC(ScreenFxLoad) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    FEN_DO(Load(f, r));
    FEN_POP_RETURN(kSaved);
}

// Places and draws the running effect's display objects from the effect task's records.
FEN_FUNC(ScreenFxAnimate) {
    FEN_CYCLES(6);
    fen::Push(r, kSaved | kLr);
    FEN_DO(Animate(f, r));
    FEN_POP_RETURN(kSaved);
}

// Stops the running effect and releases all it holds.
FEN_FUNC(ScreenFxStop) {
    FEN_CYCLES(5);
    fen::Push(r, kR4 | kLr);
    r[4] = Manager(r);
    fen::St16(r, r[4] + kFxStarted, 0);
    FEN_CALL(BandFxClose);
    CALL_AT(kOv10FxReset, 1);
    FEN_CALL(ScreenFxFreeObjects);
    FEN_CYCLES(3);
    if (fen::Ld8(r, r[4] + kFxTaskOpen) != 0) {
        FEN_CALL(SceneParticlesRelease);
        fen::St8(r, r[4] + kFxTaskOpen, 0);
    }
    FEN_POP_RETURN(kR4);
}
