// The script interpreter: decodes the instruction at the running frame's pc,
// runs it through the dispatch table or, for the opcodes the table leaves
// out, the two compare trees of the default branch, and returns the state the
// frame takes next.
#include <array>

#include "game/overlays/ov11/script_machine/script_interpreter/interpreter.h"

using namespace ov11;
using namespace ov11::interp;

namespace {
constexpr u32 kSaved = kR4 | kR5 | kR6 | kR7 | kR8 | kR9 | kR10 | kR11;
constexpr u32 kTableSize = 371; // opcodes 0 to 370

enum Family : u8 { kDefault, kFlow, kVar, kText, kScene, kFade, kGroup };

// The dispatch table: the family of each opcode that has a handler there.
constexpr std::array<u8, kTableSize> MakeTable() {
    std::array<u8, kTableSize> t{};
    auto set = [&t](Family family, std::initializer_list<u32> ops) {
        for (u32 op : ops) t[op] = family;
    };
    auto range = [&t](Family family, u32 from, u32 to) {
        for (u32 op = from; op <= to; op++) t[op] = family;
    };
    set(kFlow, {42,  43,  54,  55,  56,  111, 112, 129, 130, 135, 136, 137, 139, 150, 151,
                155, 157, 172, 173, 201, 203, 204, 213, 314, 318, 342, 343, 350, 355, 363});
    range(kFlow, 319, 331);
    range(kFlow, 344, 349);
    range(kFlow, 352, 354);
    range(kFlow, 356, 362);
    range(kFlow, 364, 370);
    set(kVar, {40, 41, 45, 147});
    range(kVar, 46, 53);
    range(kVar, 116, 128);
    set(kText, {152, 153, 154, 156, 158, 159, 160, 169, 170, 171, 174});
    range(kText, 161, 168);
    set(kScene, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 18, 19, 20, 22, 23, 24, 26, 142, 143});
    set(kFade, {215, 216, 217, 218, 219, 220, 222, 223, 224, 225, 228, 229, 230, 232, 234, 237, 238, 239, 243});
    range(kGroup, 298, 313);
    range(kGroup, 315, 317);
    return t;
}
constexpr std::array<u8, kTableSize> kTable = MakeTable();

// The first tree's inner table over opcodes 57 to 138: 1 view, 2 wait set-up, 3 owner.
constexpr std::array<u8, 82> MakeLowTable() {
    std::array<u8, 82> t{};
    for (u32 op = 57; op <= 96; op++) t[op - 57] = 1;
    for (u32 op : {60u, 61u, 70u, 71u, 80u, 81u, 90u, 91u}) t[op - 57] = 2;
    t[65 - 57] = t[85 - 57] = 0;
    t[113 - 57] = t[138 - 57] = 3;
    return t;
}
constexpr std::array<u8, 82> kLowTable = MakeLowTable();

// The second tree: the sound, scene-transition, point and task-group services.
fen::Flow SecondTree(fen::Frame& f, u32* r) {
    FEN_CYCLES(4);
    const u32 op = fen::Ld16(r, fen::Ld32(r, r[4] + kRunInsnAddr));
    const u32 e = fen::Ld32(r, kTreeEPool);
    if (op == e) return ServiceOp(f, r, 295);
    if (op > e) {
        const u32 top = fen::Ld32(r, kTreeFPool);
        if (op == top) return ServiceOp(f, r, 377);
        const bool served =
            op > top ? (op == 378 || op == 379 || op == 381 || op == 382) : (op == 296 || (op >= 371 && op <= 376));
        if (served) return ServiceOp(f, r, op);
    } else {
        const bool served = (op >= 30 && op <= 39) || op == 97 || op == 98 || (op >= 131 && op <= 134) || op == 140 ||
                            op == 141 || (op >= 144 && op <= 146) || op == 148 || op == 149 ||
                            (op >= 245 && op <= 252);
        if (served) return ServiceOp(f, r, op);
    }
    r[0] = kStateRunning;
    return fen::Flow::Next;
}

// The default branch: the first tree (owner callbacks, views, waits and
// facings), then the second.
fen::Flow DefaultBranch(fen::Frame& f, u32* r) {
    FEN_CYCLES(5);
    const u32 op = fen::Ld16(r, fen::Ld32(r, r[4] + kRunInsnAddr));
    if (op > fen::Ld32(r, kTreeAPool)) {
        const u32 c = fen::Ld32(r, kTreeCPool);
        if (op == c) return OwnerOp(f, r, 351);
        if (op < c && op - 332 <= 9) return OwnerOp(f, r, op);
    } else if (op > fen::Ld32(r, kTreeBPool)) {
        if (op - 258 <= 39 && op != 281 && op != 283 && op != 295 && op != 296) return OwnerOp(f, r, op);
    } else if (op - 57 <= 81) {
        switch (kLowTable[op - 57]) {
        case 1: return ViewOp(f, r);
        case 2:
        case 3: return OwnerOp(f, r, op);
        default: break;
        }
    } else {
        const bool wait = (op >= 175 && op <= 198 && op != 184 && op != 186 && op != 189) || op == 205 || op == 206;
        const bool owner = op == 189 || op == 199 || op == 200 || op == 202 || (op >= 208 && op <= 212) ||
                           op == 214 || op == 253 || (op >= 255 && op <= 257);
        if (wait || owner) return OwnerOp(f, r, op);
    }
    return SecondTree(f, r);
}
} // namespace

namespace ov11::interp {
fen::Flow Op(fen::Frame& f, u32* r, u32 k) {
    r[0] = Raw(r, k);
    SI_CALL_NTH(ScriptOperandDecode, 2);
    return fen::Flow::Next;
}

fen::Flow Operands(fen::Frame& f, u32* r, u32 count) {
    for (u32 k = 0; k < count; k++) {
        FEN_DO(Op(f, r, k));
        r[5 + k] = r[0];
    }
    return fen::Flow::Next;
}

fen::Flow SetVar(fen::Frame& f, u32* r, u32 context, u32 id, u32 value) {
    r[0] = context;
    r[1] = id;
    r[2] = value;
    SI_CALL(GameVarSet);
    return fen::Flow::Next;
}

fen::Flow Fixed(fen::Frame& f, u32* r, u32 k) {
    r[0] = Raw(r, k);
    SI_CALL(ScriptOperandDecodeFixed);
    return fen::Flow::Next;
}

fen::Flow Item(fen::Frame& f, u32* r, u32 k) {
    r[1] = Raw(r, k);
    r[0] = r[4] + kRunCodeBase;
    SI_CALL(ScriptDataItemAddress);
    return fen::Flow::Next;
}

fen::Flow Owner(fen::Frame& f, u32* r, u32 slot) {
    r[12] = fen::Ld32(r, fen::Ld32(r, r[4] + kCtxOwnerKind) + slot);
    r[0] = fen::Ld32(r, r[4] + kCtxOwner);
    OV11_HELPER_CALL_ADDRESS(r[12]);
    return fen::Flow::Next;
}

fen::Flow Branch(fen::Frame& f, u32* r) {
    r[0] = r[4];
    SI_CALL(ScriptSelectCase);
    fen::St32(r, r[4] + kRunPc, r[0]);
    r[0] = kStateRunning;
    return fen::Flow::Next;
}
} // namespace ov11::interp

// Executes one instruction of the context r0's running frame; the result is the frame's next state.
FEN_FUNC(ScriptInterpret) {
    FEN_CYCLES(14);
    fen::Push(r, kSaved | kLr);
    r[fen::SP] -= kWSize;
    r[4] = r[0];
    r[5] = fen::Ld32(r, r[4] + kRunPc);
    fen::St32(r, r[4] + kRunInsnAddr, r[5]);
    fen::St32(r, r[4] + kRunOperandAddr, r[5] + 2);
    r[11] = fen::Ld16(r, r[5]);
    const u32 count = fen::LdS8(r, fen::Ld32(r, kDescTablePool) + 8 * r[11]);
    if (static_cast<s32>(count) >= 0) {
        fen::St16(r, r[4] + kRunOperandCount, count);
        fen::St32(r, r[4] + kRunPc, r[5] + 2 * (count + 1));
    } else {
        FEN_CYCLES(6);
        r[0] = fen::Ld16(r, r[5] + 2);
        FEN_CALL(ScriptOperandDecode);
        FEN_CYCLES(6);
        fen::St32(r, r[4] + kRunOperandAddr, fen::Ld32(r, r[4] + kRunOperandAddr) + 2);
        fen::St16(r, r[4] + kRunOperandCount, r[0]);
        fen::St32(r, r[4] + kRunPc, r[5] + 2 * (r[0] + 2));
    }
    FEN_CYCLES(4);
    const u8 family =
        r[11] <= fen::Ld32(r, kTableBoundPool) && r[11] < kTableSize ? kTable[r[11]] : static_cast<u8>(kDefault);
    switch (family) {
    case kFlow: FEN_DO(FlowOp(f, r)); break;
    case kVar: FEN_DO(VarOp(f, r)); break;
    case kText: FEN_DO(TextOp(f, r)); break;
    case kScene: FEN_DO(SceneOp(f, r)); break;
    case kFade: FEN_DO(FadeOp(f, r)); break;
    case kGroup: FEN_DO(GroupOp(f, r)); break;
    default: FEN_DO(DefaultBranch(f, r)); break;
    }
    FEN_CYCLES(3);
    r[fen::SP] += kWSize;
    FEN_POP_RETURN(kSaved);
}
