// The per-frame update of the host's suspended instruction (state 5): scene
// loads, dialogue and task waits, screen answers, choice lists, case texts,
// picks from a weighted file, result slots, wait conditions and the global
// script requests; each resumes the script once what it waits for is over.
#include "game/overlays/ov11/script_machine/script_waits/waits_layout.h"

using namespace ov11;

namespace {
constexpr u32 kGlobalOpcodePool = 0x022DDD08, kSceneStatePool = 0x022DDD18, kSceneNumberPool = 0x022DDD34,
              kSceneNumberBPool = 0x022DDD38, kSpeakerPool = 0x022DDD44, kTextParamsPool = 0x022DDD48,
              kCaseStylePool = 0x022DDD4C, kChoiceItemsPool = 0x022DDD58, kPickPathPool = 0x022DDD5C,
              kPickKindPool = 0x022DDD60;
constexpr u32 kSceneNumber = 0x06, kSceneStyle = 0x0C; // s16, s32 of the scene state
constexpr u32 kOpCase = 103, kOpCaseDefault = 110, kCaseBytes = 6, kDefaultBytes = 4;
constexpr u32 kStyleSceneText = 0x20, kStyleCaseText = 8;
constexpr u32 kPickRange = 1024, kPickEntries = 2, kPickEntryBytes = 4;
constexpr u32 kVarPicked = 38, kVarPickedA = 39, kVarPickedB = 41, kVarGlobalScript = 28;
constexpr u32 kNoResult = 0xFFFFFFFFu, kChoiceSignal = 1;
// ScriptFrameUpdate's frame: the screen's answer, a point pair, the file's
// buffer record, a value pair, the picked halfword and the file path.
constexpr u32 kAnswer = 0x00, kPair = 0x04, kFile = 0x0C, kValuePair = 0x14, kPicked = 0x18, kPath = 0x1C,
              kFrame = kPath + 0x84;
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8;

inline s32 Half(u32* r, u32 address) { return static_cast<s32>(fen::LdS16(r, address)); }
inline u32 Operand(u32* r, u32 ctx, u32 k) { return fen::Ld16(r, fen::Ld32(r, ctx + kWInsnAddr) + 2 * k); }
inline void Resume(u32* r, u32 ctx) { fen::St16(r, ctx + kRunState, kStateRunning); }
// The next phase belongs to the third dispatcher.
inline void HandOn(u32* r, u32 ctx) {
    fen::St16(r, ctx + kWPassFlag, fen::Ld16(r, ctx + kWPassFlag) + 1);
    fen::St16(r, ctx + kRunState, kStateWaitC);
}

#define CALL(callee, nth) OV11_HELPER_CALL_NTH(callee, nth)
#define INT(k)                    \
    r[0] = Operand(r, r[4], (k)); \
    CALL(ScriptOperandDecode, 1)

// pc = the case of value r1, and the script goes on.
fen::Flow Branch(fen::Frame& f, u32* r) {
    r[0] = r[4];
    CALL(ScriptSelectCase, 1);
    fen::St32(r, r[4] + kRunPc, r[0]);
    Resume(r, r[4]);
    return fen::Flow::Next;
}
#define BRANCH(v)         \
    r[1] = (v);           \
    FEN_DO(Branch(f, r)); \
    return fen::Flow::Next

// Scene opcodes 0 to 14.
fen::Flow Scene(fen::Frame& f, u32* r) {
    r[6] = fen::Ld32(r, kSceneStatePool);
    switch (r[5]) {
    case 1:
    case 9:
        r[0] = static_cast<u32>(Half(r, r[6] + kSceneNumber));
        if (r[5] == 1) {
            CALL(CamSceneSwitchMap, 1);
        } else {
            CALL(CamSceneOpen, 1);
        }
        Resume(r, r[4]);
        return fen::Flow::Next;
    case 14:
        INT(1);
        CALL(SubLayerSelect, 1);
        Resume(r, r[4]);
        return fen::Flow::Next;
    case 5:
    case 8:
    case 10:
    case 11:
    case 12:
    case 13:
        r[0] = fen::Ld32(r, r[5] == 11 ? kSceneNumberBPool : kSceneNumberPool);
        fen::St16(r, r[6] + kSceneNumber, r[0]);
        CALL(CamSceneOpen, 2);
        r[0] = r[5] >= 10 && r[5] <= 12 ? r[5] - 6 : 3; // the transition: 3, or 4 to 6 for 10 to 12
        CALL(SubLayerSetMode, 1);
        HandOn(r, r[4]);
        return fen::Flow::Next;
    case 6:
        INT(1);
        r[7] = r[0];
        INT(2);
        r[8] = r[0];
        INT(3);
        fen::St32(r, fen::Sp(r, kPair), r[0]);
        INT(4);
        fen::St32(r, fen::Sp(r, kPair) + 4, r[0]);
        fen::St16(r, r[6] + kSceneNumber, r[7]);
        r[0] = r[7];
        CALL(CamSceneOpen, 3);
        r[0] = 7;
        CALL(SubLayerSetMode, 2);
        if (r[8] != 0) {
            r[0] = 4;
            CALL(MainLayerAnimCmd, 1);
        }
        // The decoded values are decoded once more as operand words.
        r[0] = fen::Ld32(r, fen::Sp(r, kPair)) & 0xFFFF;
        CALL(ScriptOperandDecodeFixed, 1);
        fen::St32(r, fen::Sp(r, kPair), r[0]);
        r[0] = fen::Ld32(r, fen::Sp(r, kPair) + 4) & 0xFFFF;
        CALL(ScriptOperandDecodeFixed, 2);
        fen::St32(r, fen::Sp(r, kPair) + 4, r[0]);
        r[0] = 0;
        r[1] = 1;
        r[2] = fen::Sp(r, kPair);
        CALL(Ov11Record84Set, 1);
        HandOn(r, r[4]);
        return fen::Flow::Next;
    default: return fen::Flow::Next; // 0, 2, 3, 4, 7
    }
}

// Dialogue waits; 150, 151 and 155 first close or end the text, then wait.
fen::Flow Dialogue(fen::Frame& f, u32* r) {
    const bool firstPhase = fen::Ld16(r, r[4] + kWPassFlag) == 0;
    if (r[5] == 151 && firstPhase) {
        CALL(ScriptMsgClose, 1);
        fen::St16(r, r[4] + kWPassFlag, 1);
        return fen::Flow::Next;
    }
    CALL(ScriptMsgTextBusy, 1);
    if (r[0] != 0) return fen::Flow::Next;
    if ((r[5] == 150 || r[5] == 155) && firstPhase) {
        if (r[5] == 150) {
            CALL(ScriptMsgPostCommand3, 1);
        } else {
            CALL(ScriptMsgPostCommand4, 1);
        }
        if (r[0] != 0) fen::St16(r, r[4] + kWPassFlag, 1);
        return fen::Flow::Next;
    }
    Resume(r, r[4]);
    return fen::Flow::Next;
}

// Choice lists: the picked item's label, then the item buffer freed.
fen::Flow Choice(fen::Frame& f, u32* r) {
    if (fen::Ld16(r, r[4] + kWPassFlag) != 0) return fen::Flow::Next;
    CALL(ScriptMsgMenuBusy, 1);
    if (r[0] != 0) return fen::Flow::Next;
    CALL(ScriptMsgMenuSelection, 1);
    FEN_CYCLES(6);
    if (static_cast<s32>(r[0]) > 0) {
        const u32 label = fen::Ld16(r, fen::Ld32(r, r[4] + kWInsnAddr) + r[0] * 6 + (r[5] == 171 ? 6 : 4));
        fen::St32(r, r[4] + kRunPc, fen::Ld32(r, r[4] + kRunCodeBase) + label * 2);
    }
    r[0] = fen::Ld32(r, fen::Ld32(r, kChoiceItemsPool));
    CALL(MemFree, 1);
    fen::St32(r, fen::Ld32(r, kChoiceItemsPool), 0);
    r[0] = kChoiceSignal;
    CALL(ScriptSignalSlotSet, 1);
    Resume(r, r[4]);
    return fen::Flow::Next;
}

// Case texts after a switch: every case of the matched value in turn, each
// once the previous text is closed, then the instruction after the cases.
fen::Flow CaseTexts(fen::Frame& f, u32* r) {
    if (fen::Ld16(r, r[4] + kWPassFlag) != 0) {
        CALL(ScriptMsgTextBusy, 2);
        if (r[0] != 0) return fen::Flow::Next;
        fen::St16(r, r[4] + kWPassFlag, 0);
    }
    r[6] = fen::Ld32(r, r[4] + kRunPc);
    r[7] = static_cast<u32>(Half(r, r[4] + kWMoveActive));
    FEN_CYCLES(4);
    if (static_cast<s32>(r[7]) < 0) {
        if (fen::Ld16(r, r[6]) != kOpCaseDefault) {
            Resume(r, r[4]);
            return fen::Flow::Next;
        }
        fen::St32(r, r[4] + kRunPc, r[6] + kDefaultBytes);
        r[1] = fen::Ld16(r, r[6] + 2);
    } else {
        for (;;) {
            FEN_CYCLES(6);
            if (fen::Ld16(r, r[6]) != kOpCase) {
                while (fen::Ld16(r, r[6]) == kOpCase || fen::Ld16(r, r[6]) == kOpCaseDefault) {
                    FEN_CYCLES(4);
                    r[6] += fen::Ld16(r, r[6]) == kOpCase ? kCaseBytes : kDefaultBytes;
                }
                fen::St32(r, r[4] + kRunPc, r[6]);
                Resume(r, r[4]);
                return fen::Flow::Next;
            }
            r[0] = fen::Ld16(r, r[6] + 2);
            CALL(ScriptOperandDecode, 2);
            r[8] = fen::Ld16(r, r[6] + 4);
            r[6] += kCaseBytes;
            if (r[0] == r[7]) break;
        }
        fen::St32(r, r[4] + kRunPc, r[6]);
        r[1] = r[8];
    }
    r[0] = r[4] + kRunCodeBase;
    CALL(ScriptDataItemAddress, 1);
    r[6] = r[0];
    r[0] = fen::Ld32(r, kSpeakerPool);
    CALL(ScriptMsgSetRec16, 1);
    FEN_CYCLES(6);
    r[0] = static_cast<s32>(fen::Ld32(r, fen::Ld32(r, kSceneStatePool) + kSceneStyle)) >= 0 ? kStyleSceneText : 0;
    r[0] |= r[5] == 172 ? kStyleCaseText : fen::Ld32(r, kCaseStylePool);
    r[1] = r[6];
    r[2] = fen::Ld32(r, kTextParamsPool);
    CALL(ScriptMsgPrintString, 1);
    fen::St16(r, r[4] + kWPassFlag, 1);
    return fen::Flow::Next;
}

// Opcode 133: a value drawn from a file of (threshold, value) entries stored as a point.
fen::Flow FilePick(fen::Frame& f, u32* r) {
    INT(1);
    r[7] = r[0];
    INT(2);
    r[2] = r[0];
    r[0] = fen::Sp(r, kPath);
    r[1] = fen::Ld32(r, kPickPathPool);
    CALL(StrPrintFormat, 1);
    r[0] = fen::Sp(r, kFile);
    r[1] = fen::Sp(r, kPath);
    r[2] = fen::Ld32(r, kPickKindPool);
    CALL(FileLoadToBuffer, 1);
    r[0] = kPickRange;
    CALL(Rand16Below, 1);
    FEN_CYCLES(6);
    u32 left = static_cast<u32>(Half(r, fen::Ld32(r, fen::Sp(r, kFile))));
    r[6] = fen::Ld32(r, fen::Sp(r, kFile)) + kPickEntries;
    while (static_cast<s32>(left) > 1 && static_cast<s32>(r[0]) >= Half(r, r[6])) {
        FEN_CYCLES(5);
        r[6] += kPickEntryBytes;
        left--;
    }
    r[1] = static_cast<u32>(Half(r, r[6] + 2));
    r[0] = fen::Sp(r, kValuePair);
    CALL(GamePairFor, 1);
    r[0] = r[7];
    r[1] = fen::Sp(r, kValuePair);
    CALL(PointPairStore, 1);
    r[0] = fen::Sp(r, kFile);
    CALL(FileBufferFree, 1);
    Resume(r, r[4]);
    return fen::Flow::Next;
}

// The case of a picked id by its flags.
u32 PickedCase(u32 id, u32 flags) {
    u32 code;
    if (flags & (1u << 5)) return 7;
    if (flags & (1u << 6)) return 8;
    if ((flags & (1u << 14)) && IdCaseOf(id, &code)) return code;
    if (flags & 1u) return 18;
    return flags == 0 ? 0 : 19;
}

// Opcodes 140, 145 and 146: a pick from the task's list, by the slot's phase.
fen::Flow ResultSlot(fen::Frame& f, u32* r) {
    const s32 phase = Half(r, r[4] + kWMoveActive);
    if (phase == 1) {
        INT(2);
        CALL(SceneLeaveRequest3, 1);
        BRANCH(0);
    }
    if (phase != 0) {
        r[0] = 0;
        CALL(ModeEntryParamsSet, 1);
        r[0] = 0;
        r[1] = kVarPickedA;
        r[2] = kNoResult;
        CALL(GameVarSet, 1);
        BRANCH(1);
    }
    r[0] = fen::Sp(r, kPicked);
    CALL(TaskListPickQuery, 1);
    if (r[0] == 0) return fen::Flow::Next;
    r[6] = static_cast<u32>(Half(r, fen::Sp(r, kPicked)));
    if (r[6] == kNoResult) {
        fen::St16(r, r[4] + kWMoveActive, kNoResult);
        return fen::Flow::Next;
    }
    r[0] = r[6];
    CALL(IdByteTableGet, 1);
    r[7] = r[0];
    for (u32 var : {kVarPicked, kVarPickedA, kVarPickedB}) {
        if (var == kVarPicked && r[5] == 145) continue;
        r[0] = 0;
        r[1] = var;
        r[2] = r[6];
        CALL(GameVarSet, 2);
    }
    r[0] = r[6];
    CALL(ModeEntryParamsBuild, 1);
    r[0] = r[7];
    CALL(DefIdEntryCheck, 1);
    BRANCH(PickedCase(r[6], r[0]));
}

fen::Flow Update(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    if (fen::Ld16(r, r[4] + kRunState) != kStateSuspended) return fen::Flow::Next;
    r[5] = fen::Ld16(r, fen::Ld32(r, r[4] + kWInsnAddr));
    if (r[5] <= 14) return Scene(f, r);
    switch (r[5]) {
    case 150:
    case 151:
    case 154:
    case 155:
    case 156:
    case 158:
    case 160:
    case 169:
    case 174: return Dialogue(f, r);
    case 152:
    case 159:
        if (r[5] == 152) {
            CALL(TaskMessageQuery, 1);
        } else {
            CALL(TaskFadeMessageQuery, 1);
        }
        if (r[0] == 0) Resume(r, r[4]);
        return fen::Flow::Next;
    case 157:
        INT(1);
        r[1] = fen::Sp(r, kAnswer);
        CALL(ScriptScreenPoll, 1);
        if (r[0] == 0) return fen::Flow::Next;
        BRANCH(fen::Ld32(r, fen::Sp(r, kAnswer)));
    case 170:
    case 171: return Choice(f, r);
    case 172:
    case 173: return CaseTexts(f, r);
    case 133: return FilePick(f, r);
    case 140:
    case 145:
    case 146: return ResultSlot(f, r);
    case 144:
        INT(1);
        CALL(SceneLeaveRequest4, 1);
        r[0] = r[4];
        r[1] = 1;
        CALL(ScriptSelectCase, 2);
        fen::St32(r, r[4] + kRunPc, r[0]); // the state stays 5
        return fen::Flow::Next;
    case 204:
        INT(1);
        r[6] = r[0] & 0xFF;
        INT(2);
        r[7] = r[0];
        INT(3);
        r[3] = r[0];
        r[fen::SP] -= 8;
        fen::OutArg(r, 0, r[3]);
        r[0] = r[4];
        r[1] = r[6];
        r[2] = r[7];
        CALL(ScriptWaitCondition, 1);
        r[fen::SP] += 8;
        if (static_cast<s32>(r[0]) < 0) return fen::Flow::Next;
        r[1] = r[0];
        Resume(r, r[4]);
        r[0] = r[4];
        CALL(ScriptSelectCase, 3);
        fen::St32(r, r[4] + kRunPc, r[0]);
        return fen::Flow::Next;
    default: break;
    }
    if (r[5] != fen::Ld32(r, kGlobalOpcodePool)) return fen::Flow::Next;
    // Ends every actor's script and asks the host for global script v.
    INT(1);
    r[6] = r[0];
    if ((r[6] & 0xFFFF) == 0xFFFF) {
        r[0] = r[4] + kRunLocals;
        r[1] = kVarGlobalScript;
        CALL(GameVarGet, 1);
        r[6] = static_cast<u32>(static_cast<s32>(static_cast<s16>(r[0])));
    }
    CALL(EntityKind1EndAllScripts, 1);
    CALL(EntityKind2EndAllScripts, 1);
    CALL(EntityKind3EndAllScripts, 1);
    r[0] = r[6];
    CALL(ScriptHostPostKind3, 1);
    Resume(r, r[4]);
    return fen::Flow::Next;
}
} // namespace

// Moves the host's suspended instruction on once what it waits for is over.
FEN_FUNC(ScriptFrameUpdate) {
    FEN_CYCLES(5);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kFrame;
    r[4] = r[0];
    FEN_DO(Update(f, r));
    r[fen::SP] += kFrame;
    FEN_POP_RETURN(kSaved);
}
