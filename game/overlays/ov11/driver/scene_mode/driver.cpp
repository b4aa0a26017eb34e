// The scene mode's driver: heaps and managers set up in a fixed order, the
// scene loop that starts a scene whenever a restart is requested, the frame
// loop with its leave input and requests, and the teardown with its exit code.
#include "game/overlays/ov11/driver/scene_mode/scene_mode_layout.h"

using namespace ov11scene;

namespace {
constexpr u32 kStatePool = 0x022E91E8, kHeapsPool = 0x022E91F0, kHeapBasePool = 0x022E91F4,
              kChooserFreePool = 0x022E91F8, kChooserAllocPool = 0x022E91FC, kFrameProcPool = 0x022E9200,
              kLeaveKeysPool = 0x022E9238;
constexpr u32 kFmtEntry = 0x022E91EC, kFmtTeardown = 0x022E9204, kFmtLevels = 0x022E9208, kFmtKind16 = 0x022E920C,
              kFmtKind8 = 0x022E9224, kFmtStart = 0x022E9234, kFmtExit13 = 0x022E923C, kFmtExit12 = 0x022E9240,
              kFmtExit4 = 0x022E9244, kFmtExit5 = 0x022E9248, kFmtExit9 = 0x022E924C, kFmtExit11 = 0x022E9250,
              kFmtExit10 = 0x022E9254;
// Entry script ids of the game's image.
constexpr u32 kScript16Class2Pool = 0x022E9210, kScript16Class3Pool = 0x022E9214, kScript16QueryPool = 0x022E9218,
              kScript16Class1Pool = 0x022E921C, kScript16OtherPool = 0x022E9220, kScript8QueryPool = 0x022E9228,
              kScript8Kind1Pool = 0x022E922C, kScript15Pool = 0x022E9230;

// The driver's frame: nine saved registers and 0x34 bytes of locals.
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11 | kLr;
constexpr u32 kLocals = 0x34, kLocScriptId = 0x00, kLocMask = 0x02, kLocOutWord = 0x04, kLocHeapRange = 0x08,
              kLocTouch = 0x10;

constexpr u32 kSubHeapSize = 0xB0000, kSubHeapBlocks = 0x20, kSceneHeapSize = 0x64000, kSceneHeapBlocks = 52;
constexpr u32 kNoScript = 0xFFFF, kDefaultScript = 60;
constexpr u32 kVarSceneId = 0x1C, kVarSceneParam = 0x1D, kVarPrevScene = 0x1E, kVarHalf27 = 0x27, kVarEntry2B = 0x2B,
              kVarHalf29 = 0x29, kVarEntryKind = 0x2C, kVarScan = 0x5C, kVarApply = 0x2A;
constexpr u32 kKindCurrent = 1, kKindNone = 3, kKindSameScene = 4, kKindWide = 17, kLastEntryKind = 20;
constexpr u32 kLeaveFade = 30, kStartKeyBit = 1u << 3, kTouchFlag = 2;
constexpr u32 kClassPlainLeader = 3, kPick27Limit = 213;

inline u32 Locals(u32* r) { return r[fen::SP]; }
} // namespace

// The whole life of the scripted scene mode: entry kind in r0, exit code out.
FEN_FUNC(Ov11ModeMain) {
    FEN_CYCLES(12);
    fen::Push(r, kSaved);
    r[fen::SP] -= kLocals;
    r[4] = fen::Ld32(r, kStatePool);
    fen::St32(r, r[4] + kModeEntryKind, r[0]);
    fen::St8(r, r[4] + kModeGroupB, 0);
    fen::St8(r, r[4] + kModeLeaveInputOff, 1);
    fen::St8(r, r[4] + kModeLeaveRequest, 0);
    fen::St8(r, r[4] + kModeLeaveByStartOnly, 0);
    fen::St8(r, r[4] + kModeGroupA, 0);
    r[0] = 0;
    r[1] = kVarEntryKind;
    FEN_CALL_NTH(GameVarGet, 1);
    r[2] = r[0];
    r[1] = fen::Ld32(r, r[4] + kModeEntryKind);
    r[0] = fen::Ld32(r, kFmtEntry);
    FEN_CALL_NTH(DebugFormat256, 1);
    FEN_CALL(WindowPanelsReset);

    // The sub-heap, then the scene heap over its fixed range; then the choosers.
    FEN_CYCLES(10);
    r[5] = fen::Ld32(r, kHeapsPool);
    r[0] = 0;
    r[1] = kSubHeapSize;
    r[2] = kSubHeapBlocks;
    r[3] = 1;
    FEN_CALL(SubHeapCreate);
    fen::St32(r, r[5] + kHeapsSub, r[0]);
    fen::St32(r, Locals(r) + kLocHeapRange, fen::Ld32(r, kHeapBasePool));
    fen::St32(r, Locals(r) + kLocHeapRange + 4, kSceneHeapSize);
    r[0] = Locals(r) + kLocHeapRange;
    r[1] = kSceneHeapBlocks;
    FEN_CALL(HeapCreateInPlace);
    fen::St32(r, r[5] + kHeapsScene, r[0]);
    r[0] = fen::Ld32(r, kChooserAllocPool);
    r[1] = fen::Ld32(r, kChooserFreePool);
    FEN_CALL_NTH(HeapSetSelectors, 1);

    // Leave-input flags by entry kind (kinds 15, 16 and all others: the defaults).
    FEN_CYCLES(6);
    r[0] = fen::Ld32(r, r[4] + kModeEntryKind) - 12;
    if (r[0] <= 8) {
        switch (r[0]) {
        case 0:
        case 1:
        case 2:
            fen::St8(r, r[4] + kModeGroupA, 1);
            fen::St8(r, r[4] + kModeLeaveInputOff, 0);
            fen::St8(r, r[4] + kModeGroupB, 1);
            break;
        case 3:
        case 4: fen::St8(r, r[4] + kModeLeaveInputOff, 1); break;
        case 5:
            fen::St8(r, r[4] + kModeLeaveInputOff, 1);
            fen::St8(r, r[4] + kModeGroupB, 1);
            break;
        case 6:
            FEN_CYCLES(4);
            r[0] = Locals(r) + kLocOutWord;
            FEN_CALL(SaveProbeResultGet);
            FEN_CYCLES(4);
            fen::St8(r, r[4] + kModeLeaveInputOff, fen::Ld32(r, Locals(r) + kLocOutWord) == 0 ? 1 : 0);
            fen::St8(r, r[4] + kModeGroupB, 1);
            break;
        case 7:
        case 8:
            fen::St8(r, r[4] + kModeLeaveInputOff, 0);
            fen::St8(r, r[4] + kModeGroupB, 1);
            break;
        default: FEN_BAD_JUMP(r[0]);
        }
    } else {
        fen::St8(r, r[4] + kModeLeaveInputOff, 1);
    }

    // Every manager of the mode, in its fixed order.
    FEN_CALL(CountdownPairReset);
    FEN_CALL(MapMgrCreate);
    FEN_CYCLES(3);
    r[0] = fen::Ld32(r, r[4] + kModeEntryKind) == kKindWide ? 2 : 0;
    FEN_CALL(SceneDisplayInit);
    FEN_CALL(Ov11Record84OpBoth);
    FEN_CALL(ScriptObjModulesInitAll);
    FEN_CALL(SpriteMgrCreate);
    FEN_CALL(MapMgrBindScreens);
    r[0] = 1;
    FEN_CALL(MsgLogCreate);
    FEN_CALL(ScriptHostCreate);
    FEN_CALL(CamMgrCreate);
    FEN_CALL(Ov11WordClear);
    FEN_CALL(AreaManagerCreate);
    FEN_CALL(EntityKind1Create);
    FEN_CALL(EntityKind2Create);
    FEN_CALL(EntityKind3Create);
    FEN_CALL(SceneTaskManagerCreate);
    FEN_CALL(SceneTaskStart0);

    FEN_CYCLES(10);
    fen::St32(r, r[4] + kModeRequest, kRequestRestart);
    fen::St32(r, r[4] + kModeDelay, 0);
    fen::St32(r, r[4] + kModeFadeArg, ~0u);
    r[0] = 0;
    r[1] = kVarSceneId;
    FEN_CALL_NTH(GameVarGet, 2);
    fen::St16(r, r[4] + kModeSceneId, r[0]);
    r[0] = 0;
    r[1] = kVarSceneParam;
    FEN_CALL_NTH(GameVarGet, 3);
    fen::St32(r, r[4] + kModeSceneParam, r[0]);
    fen::St16(r, r[4] + kModeSpareHalf, 0xFFFF);
    fen::St8(r, fen::Ld32(r, kHeapsPool) + kHeapsReady, 1);
    r[0] = fen::Ld32(r, kFrameProcPool);
    FEN_CALL_NTH(FrameProcSet, 1);

    // Held across the loops: the leave keys and the constants 0, 1 and 30.
    r[5] = fen::Ld32(r, kLeaveKeysPool);
    r[6] = 0;
    r[7] = 1;
    r[8] = kLeaveFade;

    for (;;) {
        // A scene start.
        FEN_CYCLES(6);
        fen::St16(r, Locals(r) + kLocScriptId, kNoScript);
        FEN_CALL_NTH(FrameWait, 1);
        FEN_CALL_NTH(ScriptFlagByteSet, 1);
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kModeRequest);
        if (r[0] != kRequestRestart && r[0] != kRequestRestart2) break;
        FEN_CALL(ScriptMsgClose);

        FEN_CYCLES(4);
        r[9] = fen::Ld32(r, r[4] + kModeEntryKind);
        if (r[9] <= kLastEntryKind) {
            switch (r[9]) {
            case 0:
                r[0] = fen::Ld32(r, kFmtLevels);
                FEN_CALL_NTH(DebugFormat256, 2);
                r[0] = 0;
                r[1] = kVarScan;
                FEN_CALL_NTH(GameVarClear, 1);
                FEN_CALL_NTH(SceneLevelTablesRoll, 1);
                fen::St32(r, r[4] + kModeEntryKind, kKindCurrent);
                break;
            case 2:
            case 14:
                r[0] = Locals(r) + kLocScriptId;
                FEN_CALL(HalfGet0CopyA);
                fen::St32(r, r[4] + kModeEntryKind, kKindCurrent);
                break;
            case 8:
            case 9:
            case 10:
            case 11:
                r[0] = 0;
                r[1] = kVarEntry2B;
                r[2] = r[9];
                FEN_CALL_NTH(GameVarSet, 1);
                r[0] = fen::Ld32(r, kFmtLevels);
                FEN_CALL_NTH(DebugFormat256, 3);
                r[0] = 0;
                r[1] = kVarScan;
                FEN_CALL_NTH(GameVarClear, 2);
                FEN_CALL_NTH(SceneLevelTablesRoll, 2);
                r[0] = 0;
                r[1] = kVarApply;
                r[2] = 1;
                r[3] = 2;
                FEN_CALL(GameVarApply);
                FEN_CALL(GameVar28Get);
                r[10] = r[0];
                FEN_CALL(GameVar27Resolve);
                r[11] = r[0];
                FEN_CALL_NTH(IdClassify214, 1);
                r[3] = r[0];
                r[0] = fen::Ld32(r, kFmtKind8);
                r[1] = r[10];
                r[2] = r[11];
                FEN_CALL_NTH(DebugFormat256, 4);
                FEN_CYCLES(4);
                if (r[10] != 2 && r[10] != 3) {
                    r[0] = 0;
                    FEN_CALL_NTH(GameVarQuery8, 1);
                    FEN_CYCLES(3);
                    if (r[0] != 0) {
                        fen::St16(r, Locals(r) + kLocScriptId, fen::Ld32(r, kScript8QueryPool));
                    } else {
                        r[0] = r[11];
                        FEN_CALL_NTH(IdClassify214, 2);
                        FEN_CYCLES(3);
                        if (r[0] == kClassPlainLeader)
                            fen::St16(r, Locals(r) + kLocScriptId, 0x2A4);
                        else if (r[10] == 1)
                            fen::St16(r, Locals(r) + kLocScriptId, fen::Ld32(r, kScript8Kind1Pool));
                        else
                            fen::St16(r, Locals(r) + kLocScriptId, 0x2A0);
                    }
                }
                FEN_CYCLES(4);
                if (r[9] == 8 && r[10] <= 1 && static_cast<s32>(r[11]) < static_cast<s32>(kPick27Limit)) {
                    r[0] = r[11];
                    r[1] = 1;
                    FEN_CALL(GameVar52SetAndCheck);
                }
                r[0] = 0;
                FEN_CALL_NTH(GameVarQuery8, 2);
                FEN_CYCLES(3);
                if (r[0] != 0) {
                    fen::St16(r, r[4] + kModeSceneId, 1);
                    fen::St32(r, r[4] + kModeSceneParam, 0);
                }
                break;
            case 12:
            case 13:
                r[0] = fen::Ld32(r, kFmtLevels);
                FEN_CALL_NTH(DebugFormat256, 5);
                r[0] = 0;
                r[1] = kVarScan;
                FEN_CALL_NTH(GameVarClear, 3);
                FEN_CALL_NTH(SceneLevelTablesRoll, 3);
                r[0] = 0;
                r[1] = kVarEntryKind;
                r[2] = r[9];
                FEN_CALL_NTH(GameVarSet, 2);
                r[0] = 0;
                r[1] = kVarPrevScene;
                r[2] = 1;
                FEN_CALL_NTH(GameVarSet, 3);
                r[0] = 0;
                r[1] = kVarSceneId;
                r[2] = 1;
                FEN_CALL_NTH(GameVarSet, 4);
                r[0] = 0;
                r[1] = kVarSceneParam;
                r[2] = 0;
                FEN_CALL_NTH(GameVarSet, 5);
                fen::St16(r, Locals(r) + kLocScriptId, r[9] == 12 ? 70 : 71);
                fen::St32(r, r[4] + kModeEntryKind, kKindCurrent);
                break;
            case 15:
                FEN_CALL_NTH(GlobalHalf2Get, 1);
                r[10] = r[0];
                r[2] = r[0];
                r[0] = 0;
                r[1] = kVarHalf27;
                FEN_CALL_NTH(GameVarSet, 6);
                r[0] = 0;
                r[1] = kVarHalf29;
                r[2] = r[10];
                FEN_CALL_NTH(GameVarSet, 7);
                fen::St16(r, Locals(r) + kLocScriptId, fen::Ld32(r, kScript15Pool));
                break;
            case 16:
                FEN_CALL(RecordByte13Class);
                r[11] = r[0];
                FEN_CALL_NTH(GlobalHalf2Get, 2);
                r[10] = r[0];
                r[2] = r[0];
                r[0] = 0;
                r[1] = kVarHalf27;
                FEN_CALL_NTH(GameVarSet, 8);
                r[0] = 0;
                r[1] = kVarHalf29;
                r[2] = r[10];
                FEN_CALL_NTH(GameVarSet, 9);
                r[0] = fen::Ld32(r, kFmtKind16);
                r[1] = r[11];
                r[2] = r[10];
                FEN_CALL_NTH(DebugFormat256, 6);
                FEN_CYCLES(4);
                if (r[11] == 2) {
                    fen::St16(r, Locals(r) + kLocScriptId, fen::Ld32(r, kScript16Class2Pool));
                } else if (r[11] == 3) {
                    fen::St16(r, Locals(r) + kLocScriptId, fen::Ld32(r, kScript16Class3Pool));
                } else {
                    r[0] = 0;
                    FEN_CALL_NTH(GameVarQuery8, 3);
                    FEN_CYCLES(3);
                    if (r[0] != 0) {
                        fen::St16(r, Locals(r) + kLocScriptId, fen::Ld32(r, kScript16QueryPool));
                    } else {
                        r[0] = r[10];
                        FEN_CALL_NTH(IdClassify214, 3);
                        FEN_CYCLES(3);
                        if (r[0] == kClassPlainLeader)
                            fen::St16(r, Locals(r) + kLocScriptId, 0x29C);
                        else if (r[11] == 1)
                            fen::St16(r, Locals(r) + kLocScriptId, fen::Ld32(r, kScript16Class1Pool));
                        else
                            fen::St16(r, Locals(r) + kLocScriptId, fen::Ld32(r, kScript16OtherPool));
                    }
                }
                break;
            case 17:
            case 18:
            case 19:
            case 20: fen::St16(r, Locals(r) + kLocScriptId, 78 + (r[9] - 17)); break;
            default: break; // kinds 1 and 3..7
            }
        }

        // The game-variable bookkeeping of a scene start, outside group B.
        FEN_CYCLES(4);
        if (fen::Ld8(r, r[4] + kModeGroupB) == 0) {
            r[0] = 0;
            r[1] = kVarSceneId;
            FEN_CALL_NTH(GameVarGet, 4);
            r[10] = r[0];
            r[0] = 0;
            r[1] = kVarEntryKind;
            r[2] = fen::Ld32(r, r[4] + kModeEntryKind);
            FEN_CALL_NTH(GameVarSet, 10);
            r[0] = fen::Ld32(r, kFmtStart);
            r[1] = fen::Ld32(r, r[4] + kModeEntryKind);
            FEN_CALL_NTH(DebugFormat256, 7);
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[4] + kModeEntryKind);
            if (r[0] != kKindCurrent) {
                r[2] = r[0] == kKindSameScene ? static_cast<u32>(fen::LdS16(r, r[4] + kModeSceneId)) : r[10];
                r[0] = 0;
                r[1] = kVarPrevScene;
                FEN_CALL_NTH(GameVarSet, 11);
            }
            r[0] = 0;
            r[1] = kVarSceneId;
            r[2] = static_cast<u32>(fen::LdS16(r, r[4] + kModeSceneId));
            FEN_CALL_NTH(GameVarSet, 12);
            r[0] = 0;
            r[1] = kVarSceneParam;
            r[2] = fen::Ld32(r, r[4] + kModeSceneParam);
            FEN_CALL_NTH(GameVarSet, 13);
        }
        FEN_CYCLES(8);
        fen::St32(r, r[4] + kModeEntryKind, kKindNone);
        fen::St32(r, r[4] + kModeRequest, 0);
        fen::St32(r, r[4] + kModeDelay, 0);
        fen::St32(r, r[4] + kModeFadeArg, ~0u);
        fen::St16(r, r[4] + kModePrevSceneId, fen::Ld16(r, r[4] + kModeSceneId));
        fen::St16(r, r[4] + kModeSceneId, 0xFFFF);

        // The scene's reset.
        FEN_CALL(SceneFadesReset);
        FEN_CALL(ScriptObjSharedReset);
        FEN_CALL(SpriteMgrReset);
        FEN_CALL(ScriptHostReset);
        FEN_CALL_NTH(Ov11TaskGroup4Cleanup, 1);
        r[0] = 0;
        FEN_CALL_NTH(Ov11Record84Op, 1);
        FEN_CALL_NTH(AreaManagerReset, 1);
        FEN_CALL_NTH(EntityKind1Reset, 1);
        FEN_CALL_NTH(EntityKind2Reset, 1);
        FEN_CALL_NTH(EntityKind3Reset, 1);
        FEN_CALL(TallyRecount);
        FEN_CYCLES(5);
        r[0] = fen::Ld16(r, Locals(r) + kLocScriptId);
        if (r[0] == kNoScript) r[0] = kDefaultScript;
        r[1] = 0;
        FEN_CALL(ScriptHostPostScript);
        fen::St16(r, Locals(r) + kLocScriptId, kNoScript);
        FEN_CALL_NTH(FrameHandshakePostWait, 1);

        // The frame loop.
        for (;;) {
            FEN_CALL_NTH(FrameWait, 2);
            FEN_CALL_NTH(ScriptFlagByteSet, 2);
            FEN_CALL(ForwardLitCallA);
            FEN_CYCLES(4);
            r[0] = fen::Ld32(r, r[4] + kModeRequest);
            if (r[0] != 0) {
                const s32 delay = static_cast<s32>(fen::Ld32(r, r[4] + kModeDelay));
                if (delay > 0) {
                    FEN_CYCLES(6);
                    fen::St32(r, r[4] + kModeDelay, static_cast<u32>(delay) - 1);
                    if (delay == 1) {
                        r[1] = fen::Ld32(r, r[4] + kModeRequest);
                        r[0] = fen::Ld32(r, r[4] + kModeFadeArg);
                        if (r[1] == kRequestRestart || r[1] == kRequestRestart2) {
                            FEN_CALL(SceneFadeRequestA);
                        } else {
                            r[1] = fen::Ld8(r, r[4] + kModeLeaveByStartOnly) | fen::Ld8(r, r[4] + kModeGroupB);
                            FEN_CALL(SceneFadeRequestB);
                        }
                    }
                } else {
                    FEN_CALL(SceneFadesBusy);
                    FEN_CYCLES(3);
                    if (r[0] == 0) break;
                }
            } else if (fen::Ld8(r, r[4] + kModeGroupB) != 0 || fen::Ld8(r, r[4] + kModeLeaveByStartOnly) != 0) {
                // The leave input.
                FEN_CYCLES(4);
                if (fen::Ld8(r, r[4] + kModeLeaveRequest) != 0) {
                    r[0] = r[6];
                    FEN_CALL(ProcIsRequested);
                    if (r[0] == 0) {
                        FEN_CALL(ScriptHostIsWaiting);
                        if (r[0] == 0) {
                            FEN_CALL(SceneBusyQueryVeneer);
                            if (r[0] == 0) {
                                FEN_CALL(ScriptHostPostScript72);
                                r[0] = r[8];
                                FEN_CALL(SceneLeaveRequest);
                                r[0] = r[8];
                                FEN_CALL(SndStopAllFade);
                            }
                        }
                    }
                } else if (fen::Ld8(r, r[4] + kModeLeaveInputOff) == 0) {
                    r[0] = 0;
                    r[1] = Locals(r) + kLocMask;
                    FEN_CALL(MaskRecordStep);
                    FEN_CALL(GlobalFlagIsSet);
                    r[1] = r[0];
                    r[0] = Locals(r) + kLocTouch;
                    if (r[1] == 1) {
                        FEN_CALL(TouchSnapshotGet);
                    } else {
                        FEN_CALL(TouchSnapshotClear);
                    }
                    FEN_CYCLES(5);
                    r[0] = fen::Ld16(r, Locals(r) + kLocMask);
                    if (fen::Ld8(r, r[4] + kModeLeaveByStartOnly) != 0) {
                        if ((r[0] & kStartKeyBit) != 0) fen::St8(r, r[4] + kModeLeaveRequest, r[7]);
                    } else if ((r[0] & r[5]) != 0) {
                        fen::St8(r, r[4] + kModeLeaveRequest, r[7]);
                    } else {
                        r[0] = Locals(r) + kLocTouch;
                        r[1] = kTouchFlag;
                        r[2] = 0;
                        FEN_CALL(TouchInRect);
                        FEN_CYCLES(2);
                        if (r[0] == 1) fen::St8(r, r[4] + kModeLeaveRequest, r[7]);
                    }
                }
            }
            // The frame's tail.
            FEN_CALL(ScriptHostStep);
            FEN_CALL(SceneTaskManagerFrame);
            FEN_CALL_NTH(FrameHandshakePostWait, 2);
            FEN_CALL(ScriptHostFrame);
            FEN_CALL(CamRelayPlain);
            FEN_CALL(SceneTaskManagerLateFrame);
            FEN_CALL(ProcMgrRun);
            FEN_CALL(WindowRunHandler);
        }

        // The transition has run out: leave the frame loop for the next scene start.
        FEN_CYCLES(4);
        r[0] = fen::Ld32(r, r[4] + kModeRequest);
        if (r[0] == kRequestRestart || r[0] == kRequestRestart2) {
            r[0] = 0;
            FEN_CALL(Ov11CallWithObjB1);
            r[0] = 0;
            FEN_CALL(ScriptCmdFadeA);
        }
        FEN_CALL_NTH(Ov11TaskGroup4Cleanup, 2);
        r[0] = 0;
        FEN_CALL_NTH(Ov11Record84Op, 2);
        FEN_CALL_NTH(AreaManagerReset, 2);
        FEN_CALL_NTH(EntityKind1Reset, 2);
        FEN_CALL_NTH(EntityKind2Reset, 2);
        FEN_CALL_NTH(EntityKind3Reset, 2);
        FEN_CALL_NTH(FrameHandshakePostWait, 3);
    }

    // Teardown.
    r[0] = fen::Ld32(r, kFmtTeardown);
    FEN_CALL_NTH(DebugFormat256, 8);
    r[0] = 0;
    FEN_CALL_NTH(FrameProcSet, 2);
    FEN_CALL(ProcMgrReset);
    FEN_CALL(SceneTaskManagerReset);
    r[0] = 0;
    FEN_CALL(SceneFadeDirection);
    r[0] = r[0] == kDirectionUp ? 1 : 0;
    FEN_CALL(ModeEntryParamsSetByte14);
    FEN_CALL(SceneTaskManagerRelease);
    FEN_CALL(CamMgrRelease);
    FEN_CALL(Ov11NopC);
    FEN_CALL(EntityKind1Release);
    FEN_CALL(EntityKind2Release);
    FEN_CALL(EntityKind3Release);
    FEN_CALL(AreaManagerRelease);
    FEN_CALL(ScriptHostDestroy);
    FEN_CALL(MsgLogDestroy);
    FEN_CALL(SpriteMgrRelease);
    FEN_CALL(ScriptObjModulesFreeAll);
    FEN_CALL(Ov11NopD);
    FEN_CALL(SceneDisplayRelease);
    FEN_CALL(MapMgrRelease);
    r[0] = 0;
    r[1] = 0;
    FEN_CALL_NTH(HeapSetSelectors, 2);
    r[9] = fen::Ld32(r, kHeapsPool);
    r[0] = fen::Ld32(r, r[9] + kHeapsScene);
    FEN_CALL_NTH(SubHeapDestroy, 1);
    r[0] = fen::Ld32(r, r[9] + kHeapsSub);
    FEN_CALL_NTH(SubHeapDestroy, 2);

    // The exit code.
    FEN_CYCLES(6);
    r[9] = fen::Ld32(r, r[4] + kModeRequest);
    if (fen::Ld8(r, r[4] + kModeGroupA) != 0) {
        r[10] = r[9] == kRequestLeave8 ? 15 : 14;
    } else if (fen::Ld8(r, r[4] + kModeGroupB) != 0) {
        const bool leaveInput = r[9] == kRequestLeaveInput;
        r[10] = leaveInput ? 13 : 12;
        r[0] = fen::Ld32(r, leaveInput ? kFmtExit13 : kFmtExit12);
        FEN_CALL_NTH(DebugFormat256, 9);
    } else if (r[9] == kRequestLeave3) {
        r[0] = 0;
        r[1] = kVarEntryKind;
        r[2] = 15;
        FEN_CALL_NTH(GameVarSet, 14);
        r[0] = 0;
        r[1] = kVarEntry2B;
        r[2] = 15;
        FEN_CALL_NTH(GameVarSet, 15);
        FEN_CALL_NTH(GlobalByte13Get, 1);
        r[11] = r[0];
        FEN_CALL_NTH(GlobalHalf2Get, 3);
        r[10] = r[0];
        r[0] = 0;
        r[1] = kVarHalf27;
        r[2] = r[10];
        FEN_CALL_NTH(GameVarSet, 16);
        r[0] = 0;
        r[1] = kVarHalf29;
        r[2] = r[10];
        FEN_CALL_NTH(GameVarSet, 17);
        r[0] = fen::Ld32(r, kFmtExit4);
        r[1] = r[11];
        r[2] = r[10];
        FEN_CALL_NTH(DebugFormat256, 10);
        r[10] = 4;
    } else if (r[9] == kRequestLeave4) {
        FEN_CALL_NTH(GlobalByte13Get, 2);
        r[11] = r[0];
        FEN_CALL_NTH(GlobalHalf2Get, 4);
        r[2] = r[0];
        r[1] = r[11];
        r[0] = fen::Ld32(r, kFmtExit5);
        FEN_CALL_NTH(DebugFormat256, 11);
        r[10] = 5;
    } else {
        u32 format = kFmtExit10;
        r[10] = 10;
        if (r[9] == kRequestLeave5 ||
            (r[9] == kRequestLeaveInput && fen::Ld8(r, r[4] + kModeLeaveByStartOnly) != 0)) {
            format = kFmtExit9;
            r[10] = 9;
        } else if (r[9] == kRequestLeaveInput) {
            format = kFmtExit11;
            r[10] = 11;
        }
        r[0] = 0;
        r[1] = kVarEntryKind;
        r[2] = 1;
        FEN_CALL_NTH(GameVarSet, 18);
        r[0] = fen::Ld32(r, format);
        FEN_CALL_NTH(DebugFormat256, 12);
    }
    FEN_CYCLES(4);
    r[0] = r[10];
    r[fen::SP] += kLocals;
    FEN_POP_RETURN(kSaved & ~kLr);
}
