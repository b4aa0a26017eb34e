// ARM-state instruction handlers and the ARM dispatch table. Handlers are
// templates over the fields the table index fixes (operation, S bit, operand
// form, P/L/B bits), so only U, W and register numbers are decoded at run time.
#include <cstdio>

#include "core/arm/decode.h"
#include "core/arm/interp_common.h"
#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {
namespace Interp {

// ---- Exception entries -----------------------------------------------------

void ArmUndefinedInstruction(ARM& cpu) {
    PlatformLog(LogWarn, "undefined ARM%d instruction %08X @ %08X\n", cpu.num ? 7 : 9, cpu.currentInstr,
                cpu.R[15] - 8);
    u32 old = cpu.CPSR;
    cpu.CPSR = (old & ~0xBFu) | 0x9B;
    cpu.UpdateMode(old, cpu.CPSR, false);
    cpu.R_UND[2] = old;
    cpu.R[14] = cpu.R[15] - 4;
    JumpTo(cpu, cpu.exceptionBase + 0x04, false);
}

static void ArmSwi(ARM& cpu) {
    u32 old = cpu.CPSR;
    cpu.CPSR = (old & ~0xBFu) | 0x93;
    cpu.UpdateMode(old, cpu.CPSR, false);
    cpu.R_SVC[2] = old;
    cpu.R[14] = cpu.R[15] - 4;
    JumpTo(cpu, cpu.exceptionBase + 0x08, false);
}

// ---- Data processing -------------------------------------------------------

// clang-format off
enum OperandForm : int {
    Form_Imm = 0,
    Form_LslImm, Form_LsrImm, Form_AsrImm, Form_RorImm,
    Form_LslReg, Form_LsrReg, Form_AsrReg, Form_RorReg,
};
// clang-format on

// clang-format off
enum AluOp : int {
    Op_AND, Op_EOR, Op_SUB, Op_RSB, Op_ADD, Op_ADC, Op_SBC, Op_RSC,
    Op_TST, Op_TEQ, Op_CMP, Op_CMN, Op_ORR, Op_MOV, Op_BIC, Op_MVN,
};
// clang-format on

template <int Form>
inline u32 Operand2(ARM& cpu, u32 instr, u32& carry) {
    if constexpr (Form == Form_Imm) {
        u32 rot = (instr >> 7) & 0x1E;
        u32 v = Ror(instr & 0xFF, rot);
        if (rot) carry = v >> 31;
        return v;
    } else if constexpr (Form <= Form_RorImm) {
        return ShiftImm<Form - Form_LslImm>(cpu.R[instr & 0xF], (instr >> 7) & 0x1F, carry);
    } else {
        // A register-specified shift takes one more cycle, so PC as Rm reads +12.
        u32 rm = instr & 0xF;
        u32 v = cpu.R[rm] + (rm == 15 ? 4 : 0);
        return ShiftReg<Form - Form_LslReg>(v, cpu.R[(instr >> 8) & 0xF] & 0xFF, carry);
    }
}

template <int Op, bool S, int Form>
void ArmAluHandler(ARM& cpu) {
    u32 instr = cpu.currentInstr;
    u32 carry = Carry(cpu);
    u32 b = Operand2<Form>(cpu, instr, carry);
    u32 a = cpu.R[(instr >> 16) & 0xF];
    u32 r;
    constexpr bool logical = Op == Op_AND || Op == Op_EOR || Op == Op_TST || Op == Op_TEQ || Op == Op_ORR ||
                             Op == Op_MOV || Op == Op_BIC || Op == Op_MVN;
    // clang-format off
    if constexpr (Op == Op_AND || Op == Op_TST) r = a & b;
    else if constexpr (Op == Op_EOR || Op == Op_TEQ) r = a ^ b;
    else if constexpr (Op == Op_ORR) r = a | b;
    else if constexpr (Op == Op_MOV) r = b;
    else if constexpr (Op == Op_BIC) r = a & ~b;
    else if constexpr (Op == Op_MVN) r = ~b;
    else if constexpr (Op == Op_SUB || Op == Op_CMP) r = S ? SubFlags(cpu, a, b, 1) : a - b;
    else if constexpr (Op == Op_RSB) r = S ? SubFlags(cpu, b, a, 1) : b - a;
    else if constexpr (Op == Op_ADD || Op == Op_CMN) r = S ? AddFlags(cpu, a, b, 0) : a + b;
    else if constexpr (Op == Op_ADC) r = S ? AddFlags(cpu, a, b, Carry(cpu)) : a + b + Carry(cpu);
    else if constexpr (Op == Op_SBC) r = S ? SubFlags(cpu, a, b, Carry(cpu)) : a - b - (1 - Carry(cpu));
    else r = S ? SubFlags(cpu, b, a, Carry(cpu)) : b - a - (1 - Carry(cpu));
    // clang-format on
    if constexpr (S && logical) SetNZC(cpu, r, carry);

    if constexpr (Form <= Form_RorImm)
        AddCyclesCode(cpu);
    else
        AddCyclesCodeInternal(cpu, 1);

    if constexpr (Op >= Op_TST && Op <= Op_CMN) return;
    u32 rd = (instr >> 12) & 0xF;
    if (rd != 15)
        cpu.R[rd] = r;
    else if constexpr (S)
        JumpTo(cpu, r, true);
    else
        JumpTo(cpu, r & ~1u, false);
}

// MOV R12, R12 followed by a branch over a 0x6464-tagged text prints the text.
void ArmMovDebugMarker(ARM& cpu) {
    ArmAluHandler<Op_MOV, false, Form_LslImm>(cpu);
    if (cpu.currentInstr == 0xE1A0C00C && (cpu.nextInstr[0] >> 24) == 0xEA && (cpu.nextInstr[1] & 0xFFFF) == 0x6464)
        cpu.nds.DebugMessagePrint(cpu.num, cpu.R[15] + 4, true);
}

// ---- Multiplies, saturating arithmetic, CLZ -------------------------------

enum MulKind : int { Mul_MUL, Mul_MLA, Mul_UMULL, Mul_UMLAL, Mul_SMULL, Mul_SMLAL };

// ARM7 multiplier early termination: cycles by how many bytes of Rs carry
// more than sign (or, for the unsigned forms, more than zeros).
inline bool SignExtendsFrom(u32 v, int bit) {
    s32 rest = s32(v) >> bit;
    return rest == 0 || rest == -1;
}
inline int Arm7SignedMulCycles(u32 rs) {
    if (SignExtendsFrom(rs, 7)) return 1;
    if (SignExtendsFrom(rs, 15)) return 2;
    if (SignExtendsFrom(rs, 23)) return 3;
    return 4;
}
inline int Arm7UnsignedMulCycles(u32 rs) {
    if (rs < 0x100) return 2;
    if (rs < 0x10000) return 3;
    if (rs < 0x1000000) return 4;
    return 5;
}

template <int Kind, bool S>
void ArmMultiplyHandler(ARM& cpu) {
    u32 instr = cpu.currentInstr;
    u32 rm = cpu.R[instr & 0xF], rs = cpu.R[(instr >> 8) & 0xF];
    u32 hiReg = (instr >> 16) & 0xF, loReg = (instr >> 12) & 0xF;
    u32 n = 0, z = 0;
    if constexpr (Kind == Mul_MUL || Kind == Mul_MLA) {
        u32 r = rm * rs;
        if constexpr (Kind == Mul_MLA) r += cpu.R[loReg];
        cpu.R[hiReg] = r;
        n = r >> 31;
        z = r == 0;
    } else {
        u64 r;
        if constexpr (Kind == Mul_UMULL || Kind == Mul_UMLAL)
            r = UMul64(rm, rs);
        else
            r = SMul64(rm, rs);
        if constexpr (Kind == Mul_UMLAL || Kind == Mul_SMLAL) r += Pair(cpu.R[loReg], cpu.R[hiReg]);
        cpu.R[loReg] = u32(r);
        cpu.R[hiReg] = u32(r >> 32);
        n = u32(r >> 63);
        z = r == 0;
    }
    if constexpr (S) {
        u32 cpsr = (cpu.CPSR & 0x3FFFFFFF) | (n << 31) | (z << 30);
        if (cpu.num == 1) cpsr &= ~kCpsrC;
        cpu.CPSR = cpsr;
    }
    if (cpu.num == 0) {
        AddCyclesCodeInternal(cpu, S ? 3 : 1);
    } else {
        int m;
        if constexpr (Kind == Mul_MUL)
            m = Arm7SignedMulCycles(rs);
        else if constexpr (Kind == Mul_UMULL || Kind == Mul_UMLAL)
            m = Arm7UnsignedMulCycles(rs);
        else
            m = Arm7SignedMulCycles(rs) + 1;
        AddCyclesCodeInternal(cpu, m);
    }
}

inline s32 Half(u32 v, bool top) { return top ? s32(v) >> 16 : s32(s16(v)); }

enum HalfMulKind : int { HMul_SMLAxy, HMul_SMLAWy, HMul_SMULWy, HMul_SMLALxy, HMul_SMULxy };

// ARMv5TE DSP multiplies; the ARMv4T ignores these encodings entirely.
template <int Kind>
void ArmHalfMultiplyHandler(ARM& cpu) {
    if (cpu.num != 0) return;
    u32 instr = cpu.currentInstr;
    u32 rm = cpu.R[instr & 0xF], rs = cpu.R[(instr >> 8) & 0xF];
    u32 rd = (instr >> 16) & 0xF, rn = (instr >> 12) & 0xF;
    bool x = instr & (1u << 5), y = instr & (1u << 6);
    if constexpr (Kind == HMul_SMLAxy || Kind == HMul_SMULxy) {
        u32 p = u32(Half(rm, x) * Half(rs, y));
        if constexpr (Kind == HMul_SMULxy) {
            cpu.R[rd] = p;
        } else {
            const Sum r = Add(p, cpu.R[rn], 0);
            if (r.v) cpu.CPSR |= kCpsrQ;
            cpu.R[rd] = r.value;
        }
        AddCyclesCode(cpu);
    } else if constexpr (Kind == HMul_SMLAWy || Kind == HMul_SMULWy) {
        u32 p = u32((s64(s32(rm)) * Half(rs, y)) >> 16);
        if constexpr (Kind == HMul_SMULWy) {
            cpu.R[rd] = p;
        } else {
            const Sum r = Add(p, cpu.R[rn], 0);
            if (r.v) cpu.CPSR |= kCpsrQ;
            cpu.R[rd] = r.value;
        }
        AddCyclesCode(cpu);
    } else {
        s64 p = s64(Half(rm, x)) * Half(rs, y);
        u64 r = ((u64(cpu.R[rd]) << 32) | cpu.R[rn]) + u64(p);
        cpu.R[rn] = u32(r);
        cpu.R[rd] = u32(r >> 32);
        AddCyclesCodeInternal(cpu, 1);
    }
}

enum SatKind : int { Sat_QADD, Sat_QSUB, Sat_QDADD, Sat_QDSUB };

template <int Kind>
void ArmSaturatingHandler(ARM& cpu) {
    if (cpu.num != 0) {
        ArmUndefinedInstruction(cpu);
        return;
    }
    u32 instr = cpu.currentInstr;
    u32 m = cpu.R[instr & 0xF], n = cpu.R[(instr >> 16) & 0xF];
    Saturated r;
    if constexpr (Kind == Sat_QADD)
        r = QAdd(m, n);
    else if constexpr (Kind == Sat_QSUB)
        r = QSub(m, n);
    else if constexpr (Kind == Sat_QDADD)
        r = QDAdd(m, n);
    else
        r = QDSub(m, n);
    if (r.saturated) cpu.CPSR |= kCpsrQ;
    cpu.R[(instr >> 12) & 0xF] = r.value;
    AddCyclesCode(cpu);
}

void ArmClz(ARM& cpu) {
    if (cpu.num != 0) {
        ArmUndefinedInstruction(cpu);
        return;
    }
    u32 v = cpu.R[cpu.currentInstr & 0xF];
    cpu.R[(cpu.currentInstr >> 12) & 0xF] = Clz(v);
    AddCyclesCode(cpu);
}

// ---- Single, halfword, doubleword and swap transfers ------------------------

inline u32 Arm7ClearsThumb(const ARM& cpu, u32 v) { return cpu.num == 1 ? v & ~1u : v; }

// OffsetForm: 0 = 12-bit immediate, 1-4 = Rm shifted by an immediate (LSL..ROR).
template <bool Load, bool Byte, bool Pre, int OffsetForm>
void ArmSingleTransferHandler(ARM& cpu) {
    u32 instr = cpu.currentInstr;
    u32 offset;
    if constexpr (OffsetForm == 0) {
        offset = instr & 0xFFF;
    } else {
        u32 carry = Carry(cpu);
        offset = ShiftImm<OffsetForm - 1>(cpu.R[instr & 0xF], (instr >> 7) & 0x1F, carry);
    }
    u32 rn = (instr >> 16) & 0xF, rd = (instr >> 12) & 0xF;
    u32 base = cpu.R[rn];
    u32 moved = (instr & (1u << 23)) ? base + offset : base - offset;
    u32 addr = Pre ? moved : base;
    // Post-indexing always writes back; LDRT and friends run as plain forms.
    bool writeBack = !Pre || (instr & (1u << 21));

    if constexpr (!Load) {
        bool ok =
            Byte ? DataWrite8(cpu, addr, u8(cpu.R[rd])) : DataWrite32(cpu, addr, cpu.R[rd] + (rd == 15 ? 4 : 0));
        if (!ok) return;
        if (writeBack) cpu.R[rn] = moved;
        AddCyclesCodeData(cpu);
    } else {
        u32 val;
        if constexpr (Byte) {
            if (!DataRead8(cpu, addr, &val)) return;
        } else {
            if (!DataRead32(cpu, addr, &val)) return;
            val = Ror(val, 8 * (addr & 3));
        }
        if (writeBack) cpu.R[rn] = moved;
        AddCyclesCodeDataInternal(cpu);
        if (rd != 15) {
            cpu.R[rd] = val;
        } else if constexpr (Byte) {
            cpu.R[15] = val;
            std::printf("!! LDRB PC %08X\n", cpu.R[15]);
        } else {
            JumpTo(cpu, Arm7ClearsThumb(cpu, val), false);
        }
    }
}

enum HalfKind : int { Half_STRH, Half_LDRH, Half_LDRSB, Half_LDRSH };

template <int Kind, bool Pre, bool Imm>
void ArmHalfwordTransferHandler(ARM& cpu) {
    u32 instr = cpu.currentInstr;
    u32 offset = Imm ? ((instr >> 4) & 0xF0) | (instr & 0xF) : cpu.R[instr & 0xF];
    u32 rn = (instr >> 16) & 0xF, rd = (instr >> 12) & 0xF;
    u32 base = cpu.R[rn];
    u32 moved = (instr & (1u << 23)) ? base + offset : base - offset;
    u32 addr = Pre ? moved : base;
    bool writeBack = !Pre || (instr & (1u << 21));

    if constexpr (Kind == Half_STRH) {
        if (!DataWrite16(cpu, addr, u16(cpu.R[rd]))) return;
        if (writeBack) cpu.R[rn] = moved;
        AddCyclesCodeData(cpu);
    } else {
        u32 val;
        bool ok = Kind == Half_LDRSB ? DataRead8(cpu, addr, &val) : DataRead16(cpu, addr, &val);
        if (!ok) return;
        if (writeBack) cpu.R[rn] = moved;
        if constexpr (Kind == Half_LDRSB) val = u32(s32(s8(val)));
        if constexpr (Kind == Half_LDRSH) val = u32(s32(s16(val)));
        cpu.R[rd] = val;
        AddCyclesCodeDataInternal(cpu);
        if (rd == 15) {
            const char* name = Kind == Half_LDRH ? "LDRH" : Kind == Half_LDRSB ? "LDRSB" : "LDRSH";
            std::printf("!! %s PC %08X\n", name, cpu.R[15]);
        }
    }
}

// LDRD and STRD exist on the ARMv5TE only; the ARMv4T ignores them.
template <bool Store, bool Pre, bool Imm>
void ArmDoubleTransferHandler(ARM& cpu) {
    if (cpu.num != 0) return;
    u32 instr = cpu.currentInstr;
    u32 offset = Imm ? ((instr >> 4) & 0xF0) | (instr & 0xF) : cpu.R[instr & 0xF];
    u32 rn = (instr >> 16) & 0xF, rd = (instr >> 12) & 0xF;
    u32 base = cpu.R[rn];
    u32 moved = (instr & (1u << 23)) ? base + offset : base - offset;
    u32 addr = Pre ? moved : base;
    if (!Pre || (instr & (1u << 21))) cpu.R[rn] = moved;
    if (rd & 1) {
        std::printf(Store ? (Pre ? "!! MISALIGNED STRD %d\n" : "!! MISALIGNED STRD_POST %d\n")
                          : (Pre ? "!! MISALIGNED LDRD %d\n" : "!! MISALIGNED LDRD_POST %d\n"),
                    int(rd));
        rd--;
    }
    if constexpr (Store) {
        if (!DataWrite32(cpu, addr, cpu.R[rd])) return;
        DataWrite32Seq(cpu, addr + 4, cpu.R[rd + 1]);
        AddCyclesCodeData(cpu);
    } else {
        u32 lo, hi;
        if (!DataRead32(cpu, addr, &lo)) return;
        DataRead32Seq(cpu, addr + 4, &hi);
        cpu.R[rd] = lo;
        cpu.R[rd + 1] = hi;
        AddCyclesCodeDataInternal(cpu);
    }
}

template <bool Byte>
void ArmSwapHandler(ARM& cpu) {
    u32 instr = cpu.currentInstr;
    u32 addr = cpu.R[(instr >> 16) & 0xF];
    u32 stored = cpu.R[instr & 0xF];
    u32 val;
    if constexpr (Byte) {
        if (!DataRead8(cpu, addr, &val)) return;
    } else {
        if (!DataRead32(cpu, addr, &val)) return;
        val = Ror(val, 8 * (addr & 3));
    }
    cpu.R[(instr >> 12) & 0xF] = val;
    s32 readCycles = cpu.dataCycles;
    bool ok = Byte ? DataWrite8(cpu, addr, u8(stored)) : DataWrite32(cpu, addr, stored);
    if (!ok) return;
    cpu.dataCycles += readCycles;
    AddCyclesCodeDataInternal(cpu);
}

// ---- Block transfers -------------------------------------------------------

inline u32 SwitchToUserMode(ARM& cpu) {
    u32 user = (cpu.CPSR & ~0x1Fu) | Mode_USR;
    cpu.UpdateMode(cpu.CPSR, user, true);
    return user;
}

// Values are gathered before any register changes: when the first access
// aborts, the exception has been entered and nothing else may happen.
void ArmLdm(ARM& cpu) {
    u32 instr = cpu.currentInstr;
    u32 rn = (instr >> 16) & 0xF, list = instr & 0xFFFF;
    u32 count = __builtin_popcount(list);
    u32 base = cpu.R[rn];
    bool up = instr & (1u << 23), pre = instr & (1u << 24);
    bool s = instr & (1u << 22), w = instr & (1u << 21);
    u32 final = up ? base + 4 * count : base - 4 * count;
    u32 addr = up ? (pre ? base + 4 : base) : (pre ? base - 4 * count : base - 4 * count + 4);

    u32 vals[16];
    u32 pc = 0;
    bool first = true;
    for (u32 i = 0; i < 16; i++) {
        if (!(list & (1u << i))) continue;
        u32* out = i == 15 ? &pc : &vals[i];
        if (first) {
            if (!DataRead32(cpu, addr, out)) return;
            first = false;
        } else {
            DataRead32Seq(cpu, addr, out);
        }
        addr += 4;
    }
    if (list & 0x8000) pc = Arm7ClearsThumb(cpu, pc);

    bool userBank = s && !(list & 0x8000);
    u32 userCpsr = userBank ? SwitchToUserMode(cpu) : 0;
    for (u32 i = 0; i < 15; i++)
        if (list & (1u << i)) cpu.R[i] = vals[i];
    if (w) {
        bool baseListed = list & (1u << rn);
        bool baseIsLast = (list >> (rn + 1)) == 0;
        if (!baseListed || (cpu.num == 0 && (list == (1u << rn) || !baseIsLast))) cpu.R[rn] = final;
    }
    if (userBank) cpu.UpdateMode(userCpsr, cpu.CPSR, true);
    if (list & 0x8000) JumpTo(cpu, pc, s);
    AddCyclesCodeDataInternal(cpu);
}

void ArmStm(ARM& cpu) {
    u32 instr = cpu.currentInstr;
    u32 rn = (instr >> 16) & 0xF, list = instr & 0xFFFF;
    u32 count = __builtin_popcount(list);
    u32 base = cpu.R[rn];
    bool up = instr & (1u << 23), pre = instr & (1u << 24);
    bool s = instr & (1u << 22), w = instr & (1u << 21);
    u32 final = up ? base + 4 * count : base - 4 * count;
    u32 addr = up ? (pre ? base + 4 : base) : (pre ? base - 4 * count : base - 4 * count + 4);

    if (!up && w) cpu.R[rn] = final;

    bool bankedBase = false;
    u32 mode = cpu.CPSR & 0x1F;
    if (s) {
        if (mode == Mode_FIQ)
            bankedBase = rn >= 8 && rn <= 14;
        else if (mode != Mode_USR && mode != Mode_SYS)
            bankedBase = rn == 13 || rn == 14;
    }
    u32 userCpsr = s ? SwitchToUserMode(cpu) : 0;
    u32 vals[16];
    u32 slot = addr;
    for (u32 i = 0; i < 16; i++) {
        if (!(list & (1u << i))) continue;
        if (i == rn && !bankedBase) {
            // Without write-back the base is an ordinary register of the
            // list; only a base that is written back shows the ARM7's slot
            // address when a lower register goes first.
            bool lowerListed = list & ((1u << i) - 1);
            vals[i] = (cpu.num == 1 && w && lowerListed) ? slot : base;
        } else {
            vals[i] = cpu.R[i];
        }
        slot += 4;
    }
    if (s) cpu.UpdateMode(userCpsr, cpu.CPSR, true);

    bool first = true;
    for (u32 i = 0; i < 16; i++) {
        if (!(list & (1u << i))) continue;
        if (first) {
            if (!DataWrite32(cpu, addr, vals[i])) return;
            first = false;
        } else {
            DataWrite32Seq(cpu, addr, vals[i]);
        }
        addr += 4;
    }
    if (up && w) cpu.R[rn] = final;
    AddCyclesCodeData(cpu);
}

// ---- Branches, status registers, coprocessors ------------------------------

void ArmBranch(ARM& cpu) { JumpTo(cpu, cpu.R[15] + ArmDecode::BranchOffset(cpu.currentInstr), false); }

void ArmBranchLink(ARM& cpu) {
    cpu.R[14] = cpu.R[15] - 4;
    JumpTo(cpu, cpu.R[15] + ArmDecode::BranchOffset(cpu.currentInstr), false);
}

void ArmBx(ARM& cpu) { JumpTo(cpu, cpu.R[cpu.currentInstr & 0xF], false); }

// The link is written before the jump: a jump that takes the prefetch abort
// has entered abort mode by the time it returns, and R14 is then the abort's.
void ArmBlxRegister(ARM& cpu) {
    u32 target = cpu.R[cpu.currentInstr & 0xF];
    cpu.R[14] = cpu.R[15] - 4;
    JumpTo(cpu, target, false);
}

template <bool Spsr>
void ArmMrs(ARM& cpu) {
    u32 val = cpu.CPSR;
    if constexpr (Spsr) {
        if (u32* spsr = cpu.CurrentSpsr()) val = *spsr;
    }
    cpu.R[(cpu.currentInstr >> 12) & 0xF] = val;
    AddCyclesCode(cpu);
}

template <bool Spsr, bool Imm>
void ArmMsr(ARM& cpu) {
    u32 instr = cpu.currentInstr;
    u32 mask = 0;
    if (instr & (1u << 16)) mask |= 0x000000FF;
    if (instr & (1u << 17)) mask |= 0x0000FF00;
    if (instr & (1u << 18)) mask |= 0x00FF0000;
    if (instr & (1u << 19)) mask |= 0xFF000000;
    u32 val = Imm ? Ror(instr & 0xFF, (instr >> 7) & 0x1E) : cpu.R[instr & 0xF];
    val |= 0x10;
    if constexpr (Spsr) {
        if (u32* spsr = cpu.CurrentSpsr()) *spsr = (*spsr & ~mask) | (val & mask);
    } else {
        mask &= ~kCpsrThumb;
        if ((cpu.CPSR & 0x1F) == Mode_USR) mask &= 0xFFFFFF00;
        u32 old = cpu.CPSR;
        cpu.CPSR = (old & ~mask) | (val & mask);
        cpu.UpdateMode(old, cpu.CPSR, false);
    }
    AddCyclesCode(cpu);
}

template <bool Read>
void ArmCoprocessorTransfer(ARM& cpu) {
    u32 instr = cpu.currentInstr;
    if ((cpu.CPSR & 0x1F) == Mode_USR) {
        ArmUndefinedInstruction(cpu);
        return;
    }
    u32 cp = (instr >> 8) & 0xF, crn = (instr >> 16) & 0xF, crm = instr & 0xF, op2 = (instr >> 5) & 7;
    u32 rd = (instr >> 12) & 0xF;
    if (cpu.num == 0 && cp == 15) {
        ARMv5& arm9 = A9(cpu);
        u32 reg = (crn << 8) | (crm << 4) | op2;
        if constexpr (Read) {
            cpu.R[rd] = arm9.Cp15Read(reg);
            AddCyclesCodeInternal(cpu, 3);
        } else {
            arm9.Cp15Write(reg, cpu.R[rd]);
            AddCyclesCodeInternal(cpu, 2);
        }
    } else if (cpu.num == 1 && cp == 14) {
        PlatformLog(LogDebug, Read ? "MRC p14,%d,%d,%d on ARM7\n" : "MCR p14,%d,%d,%d on ARM7\n", int(crn), int(crm),
                    int(op2));
        AddCyclesCodeInternal(cpu, Read ? 3 : 2);
    } else {
        PlatformLog(LogWarn,
                    Read ? "bad MRC opcode p%d,%d,%d,%d on ARM%d\n" : "bad MCR opcode p%d,%d,%d,%d on ARM%d\n",
                    int(cp), int(crn), int(crm), int(op2), cpu.num ? 7 : 9);
        ArmUndefinedInstruction(cpu);
    }
}

// ---- The table -------------------------------------------------------------

// clang-format off
template <u32 I>
constexpr ArmHandler ArmEntry() {
    constexpr u32 hi = I >> 4, lo = I & 0xF;
    if constexpr (hi < 0x20) {
        if constexpr (lo == 0x9) {
            if constexpr (hi <= 0x03) return &ArmMultiplyHandler<(hi >> 1) ? Mul_MLA : Mul_MUL, bool(hi & 1)>;
            else if constexpr (hi >= 0x08 && hi <= 0x0F)
                return &ArmMultiplyHandler<Mul_UMULL + ((hi >> 1) & 3), bool(hi & 1)>;
            else if constexpr (hi == 0x10) return &ArmSwapHandler<false>;
            else if constexpr (hi == 0x14) return &ArmSwapHandler<true>;
            else return &ArmUndefinedInstruction;
        } else if constexpr (lo == 0xB || lo == 0xD || lo == 0xF) {
            constexpr bool pre = hi & 0x10, imm = hi & 0x04, load = hi & 0x01, wb = hi & 0x02;
            if constexpr (!pre && wb) return &ArmUndefinedInstruction;
            else if constexpr (lo == 0xB) return &ArmHalfwordTransferHandler<load ? Half_LDRH : Half_STRH, pre, imm>;
            else if constexpr (lo == 0xD && load) return &ArmHalfwordTransferHandler<Half_LDRSB, pre, imm>;
            else if constexpr (lo == 0xF && load) return &ArmHalfwordTransferHandler<Half_LDRSH, pre, imm>;
            else return &ArmDoubleTransferHandler<lo == 0xF, pre, imm>;
        } else if constexpr ((hi & 0x19) == 0x10) {
            constexpr bool dsp = lo == 0x8 || lo == 0xA || lo == 0xC || lo == 0xE;
            if constexpr (hi == 0x10) {
                if constexpr (lo == 0x0) return &ArmMrs<false>;
                else if constexpr (lo == 0x5) return &ArmSaturatingHandler<Sat_QADD>;
                else if constexpr (dsp) return &ArmHalfMultiplyHandler<HMul_SMLAxy>;
                else return &ArmUndefinedInstruction;
            } else if constexpr (hi == 0x12) {
                if constexpr (lo == 0x0) return &ArmMsr<false, false>;
                else if constexpr (lo == 0x1) return &ArmBx;
                else if constexpr (lo == 0x3) return &ArmBlxRegister;
                else if constexpr (lo == 0x5) return &ArmSaturatingHandler<Sat_QSUB>;
                else if constexpr (lo == 0x8 || lo == 0xC) return &ArmHalfMultiplyHandler<HMul_SMLAWy>;
                else if constexpr (lo == 0xA || lo == 0xE) return &ArmHalfMultiplyHandler<HMul_SMULWy>;
                else return &ArmUndefinedInstruction;
            } else if constexpr (hi == 0x14) {
                if constexpr (lo == 0x0) return &ArmMrs<true>;
                else if constexpr (lo == 0x5) return &ArmSaturatingHandler<Sat_QDADD>;
                else if constexpr (dsp) return &ArmHalfMultiplyHandler<HMul_SMLALxy>;
                else return &ArmUndefinedInstruction;
            } else {
                if constexpr (lo == 0x0) return &ArmMsr<true, false>;
                else if constexpr (lo == 0x1) return &ArmClz;
                else if constexpr (lo == 0x5) return &ArmSaturatingHandler<Sat_QDSUB>;
                else if constexpr (dsp) return &ArmHalfMultiplyHandler<HMul_SMULxy>;
                else return &ArmUndefinedInstruction;
            }
        } else {
            constexpr int op = (hi >> 1) & 0xF;
            constexpr bool s = hi & 1;
            constexpr int form = (lo & 1) ? Form_LslReg + ((lo >> 1) & 3) : Form_LslImm + ((lo >> 1) & 3);
            if constexpr (I == 0x1A0) return &ArmMovDebugMarker;
            else return &ArmAluHandler<op, s, form>;
        }
    } else if constexpr (hi < 0x40) {
        if constexpr (hi == 0x32) return &ArmMsr<false, true>;
        else if constexpr (hi == 0x36) return &ArmMsr<true, true>;
        else if constexpr (hi == 0x30 || hi == 0x34) return &ArmUndefinedInstruction;
        else return &ArmAluHandler<(hi >> 1) & 0xF, bool(hi & 1), Form_Imm>;
    } else if constexpr (hi < 0x60) {
        return &ArmSingleTransferHandler<bool(hi & 1), bool(hi & 4), bool(hi & 0x10), 0>;
    } else if constexpr (hi < 0x80) {
        if constexpr (lo & 1) return &ArmUndefinedInstruction;
        else return &ArmSingleTransferHandler<bool(hi & 1), bool(hi & 4), bool(hi & 0x10), 1 + ((lo >> 1) & 3)>;
    } else if constexpr (hi < 0xA0) {
        if constexpr (hi & 1) return &ArmLdm;
        else return &ArmStm;
    } else if constexpr (hi < 0xB0) {
        return &ArmBranch;
    } else if constexpr (hi < 0xC0) {
        return &ArmBranchLink;
    } else if constexpr (hi < 0xE0) {
        return &ArmUndefinedInstruction;
    } else if constexpr (hi < 0xF0) {
        if constexpr (!(lo & 1)) return &ArmUndefinedInstruction;
        else if constexpr (hi & 1) return &ArmCoprocessorTransfer<true>;
        else return &ArmCoprocessorTransfer<false>;
    } else {
        return &ArmSwi;
    }
}
// clang-format on

template <std::size_t... Is>
constexpr std::array<ArmHandler, 4096> BuildArmTable(std::index_sequence<Is...>) {
    return {{ArmEntry<Is>()...}};
}

} // namespace Interp

void ArmBlxImmediate(ARM& cpu) {
    u32 instr = cpu.currentInstr;
    cpu.R[14] = cpu.R[15] - 4;
    ArmOps::JumpTo(cpu, cpu.R[15] + ArmDecode::BlxImmediateOffset(instr) + 1, false);
}

constinit const std::array<ArmHandler, 4096> ArmDispatchTables::arm =
    Interp::BuildArmTable(std::make_index_sequence<4096>{});

} // namespace Tessarin
