// Thumb-state instruction handlers and the Thumb dispatch table. Handlers read
// bits 15-0 of the current instruction only: the upper half may hold the next
// halfword of the fetched word.
#include "core/arm/decode.h"
#include "core/arm/interp_common.h"
#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {
namespace Interp {

inline u32 Halfword(const ARM& cpu) { return cpu.currentInstr & 0xFFFF; }

// ---- Exception entries -----------------------------------------------------

void ThumbUndefinedInstruction(ARM& cpu) {
    PlatformLog(LogWarn, "undefined THUMB%d instruction %04X @ %08X\n", cpu.num ? 7 : 9, cpu.currentInstr,
                cpu.R[15] - 4);
    u32 old = cpu.CPSR;
    cpu.CPSR = (old & ~0xBFu) | 0x9B;
    cpu.UpdateMode(old, cpu.CPSR, false);
    cpu.R_UND[2] = old;
    cpu.R[14] = cpu.R[15] - 2;
    JumpTo(cpu, cpu.exceptionBase + 0x04, false);
}

static void ThumbSwi(ARM& cpu) {
    u32 old = cpu.CPSR;
    cpu.CPSR = (old & ~0xBFu) | 0x93;
    cpu.UpdateMode(old, cpu.CPSR, false);
    cpu.R_SVC[2] = old;
    cpu.R[14] = cpu.R[15] - 2;
    JumpTo(cpu, cpu.exceptionBase + 0x08, false);
}

// ---- ALU -------------------------------------------------------------------

template <int Kind>
void ThumbShiftImmediate(ARM& cpu) {
    u32 h = Halfword(cpu);
    u32 carry = Carry(cpu);
    u32 r = ShiftImm<Kind>(cpu.R[(h >> 3) & 7], (h >> 6) & 0x1F, carry);
    cpu.R[h & 7] = r;
    SetNZC(cpu, r, carry);
    AddCyclesCode(cpu);
}

// Kind: 0 ADD register, 1 SUB register, 2 ADD imm3, 3 SUB imm3.
template <int Kind>
void ThumbAddSub3(ARM& cpu) {
    u32 h = Halfword(cpu);
    u32 a = cpu.R[(h >> 3) & 7];
    u32 b = Kind >= 2 ? (h >> 6) & 7 : cpu.R[(h >> 6) & 7];
    cpu.R[h & 7] = (Kind & 1) ? SubFlags(cpu, a, b, 1) : AddFlags(cpu, a, b, 0);
    AddCyclesCode(cpu);
}

// Kind: 0 MOV, 1 CMP, 2 ADD, 3 SUB with an 8-bit immediate.
template <int Kind>
void ThumbImmediate8(ARM& cpu) {
    u32 h = Halfword(cpu);
    u32 rd = (h >> 8) & 7, imm = h & 0xFF;
    if constexpr (Kind == 0) {
        cpu.R[rd] = imm;
        SetNZ(cpu, imm);
    } else if constexpr (Kind == 1) {
        SubFlags(cpu, cpu.R[rd], imm, 1);
    } else if constexpr (Kind == 2) {
        cpu.R[rd] = AddFlags(cpu, cpu.R[rd], imm, 0);
    } else {
        cpu.R[rd] = SubFlags(cpu, cpu.R[rd], imm, 1);
    }
    AddCyclesCode(cpu);
}

// clang-format off
enum ThumbAluOp : int {
    TOp_AND, TOp_EOR, TOp_LSL, TOp_LSR, TOp_ASR, TOp_ADC, TOp_SBC, TOp_ROR,
    TOp_TST, TOp_NEG, TOp_CMP, TOp_CMN, TOp_ORR, TOp_MUL, TOp_BIC, TOp_MVN,
};
// clang-format on

template <int Op>
void ThumbAluRegister(ARM& cpu) {
    u32 h = Halfword(cpu);
    u32 rd = h & 7;
    u32 a = cpu.R[rd], b = cpu.R[(h >> 3) & 7];
    if constexpr (Op == TOp_LSL || Op == TOp_LSR || Op == TOp_ASR || Op == TOp_ROR) {
        u32 carry = Carry(cpu);
        constexpr int kind = Op == TOp_LSL   ? Shift_LSL
                             : Op == TOp_LSR ? Shift_LSR
                             : Op == TOp_ASR ? Shift_ASR
                                             : Shift_ROR;
        u32 r = ShiftReg<kind>(a, b & 0xFF, carry);
        cpu.R[rd] = r;
        SetNZC(cpu, r, carry);
        AddCyclesCodeInternal(cpu, 1);
        return;
    } else if constexpr (Op == TOp_MUL) {
        u32 r = a * b;
        cpu.R[rd] = r;
        SetNZ(cpu, r);
        if (cpu.num == 0) {
            AddCyclesCodeInternal(cpu, 3);
        } else {
            cpu.CPSR &= ~kCpsrC;
            AddCyclesCodeInternal(cpu, a < 0x100 ? 1 : a < 0x10000 ? 2 : a < 0x1000000 ? 3 : 4);
        }
        return;
    } else {
        // clang-format off
        if constexpr (Op == TOp_AND) { cpu.R[rd] = a & b; SetNZ(cpu, a & b); }
        else if constexpr (Op == TOp_EOR) { cpu.R[rd] = a ^ b; SetNZ(cpu, a ^ b); }
        else if constexpr (Op == TOp_ORR) { cpu.R[rd] = a | b; SetNZ(cpu, a | b); }
        else if constexpr (Op == TOp_BIC) { cpu.R[rd] = a & ~b; SetNZ(cpu, a & ~b); }
        else if constexpr (Op == TOp_MVN) { cpu.R[rd] = ~b; SetNZ(cpu, ~b); }
        else if constexpr (Op == TOp_TST) SetNZ(cpu, a & b);
        else if constexpr (Op == TOp_ADC) cpu.R[rd] = AddFlags(cpu, a, b, Carry(cpu));
        else if constexpr (Op == TOp_SBC) cpu.R[rd] = SubFlags(cpu, a, b, Carry(cpu));
        else if constexpr (Op == TOp_NEG) cpu.R[rd] = SubFlags(cpu, 0, b, 1);
        else if constexpr (Op == TOp_CMP) SubFlags(cpu, a, b, 1);
        else AddFlags(cpu, a, b, 0);
        // clang-format on
        AddCyclesCode(cpu);
    }
}

inline u32 HighDest(u32 h) { return ((h >> 4) & 8) | (h & 7); }

void ThumbAddHigh(ARM& cpu) {
    u32 h = Halfword(cpu);
    u32 rd = HighDest(h);
    u32 r = cpu.R[rd] + cpu.R[(h >> 3) & 0xF];
    AddCyclesCode(cpu);
    // Writing PC from a Thumb ALU operation never leaves Thumb state.
    if (rd == 15)
        JumpTo(cpu, r | 1, false);
    else
        cpu.R[rd] = r;
}

void ThumbCmpHigh(ARM& cpu) {
    u32 h = Halfword(cpu);
    SubFlags(cpu, cpu.R[HighDest(h)], cpu.R[(h >> 3) & 0xF], 1);
    AddCyclesCode(cpu);
}

// MOV high, also the debug-message marker: MOV R12, R12, then a branch over a
// 0x6464-tagged text.
void ThumbMovHighDebugMarker(ARM& cpu) {
    u32 h = Halfword(cpu);
    u32 rd = HighDest(h);
    u32 r = cpu.R[(h >> 3) & 0xF];
    AddCyclesCode(cpu);
    if (rd == 15)
        JumpTo(cpu, r | 1, false);
    else
        cpu.R[rd] = r;
    if (h == 0x46E4 && (cpu.nextInstr[0] & 0xF800) == 0xE000 && (cpu.nextInstr[1] & 0xFFFF) == 0x6464)
        cpu.nds.DebugMessagePrint(cpu.num, cpu.R[15] + 4, true);
}

// Kind: 0 ADD Rd, PC, #imm; 1 ADD Rd, SP, #imm; 2 ADD SP, #+/-imm.
template <int Kind>
void ThumbAddress(ARM& cpu) {
    u32 h = Halfword(cpu);
    if constexpr (Kind == 0)
        cpu.R[(h >> 8) & 7] = (cpu.R[15] & ~2u) + (h & 0xFF) * 4;
    else if constexpr (Kind == 1)
        cpu.R[(h >> 8) & 7] = cpu.R[13] + (h & 0xFF) * 4;
    else
        cpu.R[13] += (h & 0x80) ? -((h & 0x7F) * 4) : (h & 0x7F) * 4;
    AddCyclesCode(cpu);
}

// ---- Single transfers ------------------------------------------------------

// clang-format off
enum ThumbXfer : int {
    TX_STR, TX_STRH, TX_STRB, TX_LDRSB, TX_LDR, TX_LDRH, TX_LDRB, TX_LDRSH,
};
// clang-format on

template <int Kind>
inline void ThumbTransfer(ARM& cpu, u32 addr, u32 rd, bool rotate) {
    if constexpr (Kind == TX_STR || Kind == TX_STRH || Kind == TX_STRB) {
        bool ok = Kind == TX_STR    ? DataWrite32(cpu, addr, cpu.R[rd])
                  : Kind == TX_STRH ? DataWrite16(cpu, addr, u16(cpu.R[rd]))
                                    : DataWrite8(cpu, addr, u8(cpu.R[rd]));
        if (!ok) return;
        AddCyclesCodeData(cpu);
    } else {
        u32 val;
        bool ok;
        if constexpr (Kind == TX_LDR)
            ok = DataRead32(cpu, addr, &val);
        else if constexpr (Kind == TX_LDRH || Kind == TX_LDRSH)
            ok = DataRead16(cpu, addr, &val);
        else
            ok = DataRead8(cpu, addr, &val);
        if (!ok) return;
        if constexpr (Kind == TX_LDR) {
            if (rotate) val = Ror(val, 8 * (addr & 3));
        }
        if constexpr (Kind == TX_LDRSB) val = u32(s32(s8(val)));
        if constexpr (Kind == TX_LDRSH) val = u32(s32(s16(val)));
        cpu.R[rd] = val;
        AddCyclesCodeDataInternal(cpu);
    }
}

template <int Kind>
void ThumbTransferRegister(ARM& cpu) {
    u32 h = Halfword(cpu);
    ThumbTransfer<Kind>(cpu, cpu.R[(h >> 3) & 7] + cpu.R[(h >> 6) & 7], h & 7, true);
}

// Scale: 4 for words, 1 for bytes, 2 for halfwords.
template <int Kind, int Scale>
void ThumbTransferImmediate(ARM& cpu) {
    u32 h = Halfword(cpu);
    ThumbTransfer<Kind>(cpu, cpu.R[(h >> 3) & 7] + ((h >> 6) & 0x1F) * Scale, h & 7, true);
}

void ThumbLoadPcRelative(ARM& cpu) {
    u32 h = Halfword(cpu);
    ThumbTransfer<TX_LDR>(cpu, (cpu.R[15] & ~2u) + (h & 0xFF) * 4, (h >> 8) & 7, false);
}

template <bool Load>
void ThumbTransferSpRelative(ARM& cpu) {
    u32 h = Halfword(cpu);
    ThumbTransfer<Load ? TX_LDR : TX_STR>(cpu, cpu.R[13] + (h & 0xFF) * 4, (h >> 8) & 7, false);
}

// ---- Block transfers -------------------------------------------------------

// Stores `list` (bits 0-15 = registers, values given) upward from `addr`.
inline bool StoreBlock(ARM& cpu, u32 addr, u32 list, const u32* vals) {
    bool first = true;
    for (u32 i = 0; i < 16; i++) {
        if (!(list & (1u << i))) continue;
        if (first) {
            if (!DataWrite32(cpu, addr, vals[i])) return false;
            first = false;
        } else {
            DataWrite32Seq(cpu, addr, vals[i]);
        }
        addr += 4;
    }
    return true;
}

inline bool LoadBlock(ARM& cpu, u32 addr, u32 list, u32* vals) {
    bool first = true;
    for (u32 i = 0; i < 16; i++) {
        if (!(list & (1u << i))) continue;
        if (first) {
            if (!DataRead32(cpu, addr, &vals[i])) return false;
            first = false;
        } else {
            DataRead32Seq(cpu, addr, &vals[i]);
        }
        addr += 4;
    }
    return true;
}

void ThumbPush(ARM& cpu) {
    u32 h = Halfword(cpu);
    u32 list = (h & 0xFF) | ((h & 0x100) << 6);
    u32 sp = cpu.R[13] - 4 * __builtin_popcount(list);
    cpu.R[13] = sp;
    if (!StoreBlock(cpu, sp, list, cpu.R)) return;
    AddCyclesCodeData(cpu);
}

void ThumbPop(ARM& cpu) {
    u32 h = Halfword(cpu);
    u32 list = (h & 0xFF) | ((h & 0x100) << 7);
    u32 vals[16];
    u32 sp = cpu.R[13];
    if (!LoadBlock(cpu, sp, list, vals)) return;
    for (u32 i = 0; i < 8; i++)
        if (list & (1u << i)) cpu.R[i] = vals[i];
    // SP moves before the jump so that an aborted jump leaves the abort
    // mode's SP alone.
    cpu.R[13] = sp + 4 * __builtin_popcount(list);
    // The ARMv4T has no interworking POP {PC}: it stays in Thumb state.
    if (list & 0x8000) JumpTo(cpu, cpu.num == 1 ? vals[15] | 1 : vals[15], false);
    AddCyclesCodeDataInternal(cpu);
}

void ThumbStmia(ARM& cpu) {
    u32 h = Halfword(cpu);
    u32 rb = (h >> 8) & 7, list = h & 0xFF;
    u32 base = cpu.R[rb];
    if (!StoreBlock(cpu, base, list, cpu.R)) return;
    cpu.R[rb] = base + 4 * __builtin_popcount(list);
    AddCyclesCodeData(cpu);
}

void ThumbLdmia(ARM& cpu) {
    u32 h = Halfword(cpu);
    u32 rb = (h >> 8) & 7, list = h & 0xFF;
    u32 base = cpu.R[rb];
    u32 vals[16];
    if (!LoadBlock(cpu, base, list, vals)) return;
    for (u32 i = 0; i < 8; i++)
        if (list & (1u << i)) cpu.R[i] = vals[i];
    if (!(list & (1u << rb))) cpu.R[rb] = base + 4 * __builtin_popcount(list);
    AddCyclesCodeDataInternal(cpu);
}

// ---- Branches --------------------------------------------------------------

void ThumbBranchConditional(ARM& cpu) {
    u32 h = Halfword(cpu);
    if (!ConditionPasses((h >> 8) & 0xF, cpu.CPSR)) {
        AddCyclesCode(cpu);
        return;
    }
    JumpTo(cpu, cpu.R[15] + ArmDecode::ThumbConditionalOffset(h) + 1, false);
}

void ThumbBranch(ARM& cpu) { JumpTo(cpu, cpu.R[15] + ArmDecode::ThumbBranchOffset(Halfword(cpu)) + 1, false); }

void ThumbBx(ARM& cpu) { JumpTo(cpu, cpu.R[(Halfword(cpu) >> 3) & 0xF], false); }

void ThumbBlxRegister(ARM& cpu) {
    if (cpu.num == 1) {
        PlatformLog(LogWarn, "!! THUMB BLX_REG ON ARM7\n");
        return;
    }
    u32 target = cpu.R[(Halfword(cpu) >> 3) & 0xF];
    cpu.R[14] = cpu.R[15] - 1; // before the jump, as for ARM BLX
    JumpTo(cpu, target, false);
}

void ThumbBlPrefix(ARM& cpu) {
    u32 h = Halfword(cpu);
    cpu.R[14] = cpu.R[15] + ArmDecode::BlPrefixOffset(h);
    AddCyclesCode(cpu);
}

void ThumbBlSuffix(ARM& cpu) {
    u32 h = Halfword(cpu);
    u32 target = cpu.R[14] + ArmDecode::BlSuffixOffset(h);
    if (cpu.num == 1 || (h & 0x1000)) {
        target |= 1;
    } else {
        if (h & 1) {
            ThumbUndefinedInstruction(cpu);
            return;
        }
        target &= ~1u;
    }
    cpu.R[14] = (cpu.R[15] | 1) - 2;
    JumpTo(cpu, target, false);
}

// ---- The table -------------------------------------------------------------

// clang-format off
template <u32 I>
constexpr ArmHandler ThumbEntry() {
    if constexpr (I < 0x060) return &ThumbShiftImmediate<int(I >> 5)>;
    else if constexpr (I < 0x080) return &ThumbAddSub3<int((I >> 3) & 3)>;
    else if constexpr (I < 0x100) return &ThumbImmediate8<int((I >> 5) & 3)>;
    else if constexpr (I < 0x110) return &ThumbAluRegister<int(I & 0xF)>;
    else if constexpr (I < 0x114) return &ThumbAddHigh;
    else if constexpr (I < 0x118) return &ThumbCmpHigh;
    else if constexpr (I < 0x11C) return &ThumbMovHighDebugMarker;
    else if constexpr (I < 0x11E) return &ThumbBx;
    else if constexpr (I < 0x120) return &ThumbBlxRegister;
    else if constexpr (I < 0x140) return &ThumbLoadPcRelative;
    else if constexpr (I < 0x180) return &ThumbTransferRegister<int((I >> 3) & 7)>;
    else if constexpr (I < 0x1A0) return &ThumbTransferImmediate<TX_STR, 4>;
    else if constexpr (I < 0x1C0) return &ThumbTransferImmediate<TX_LDR, 4>;
    else if constexpr (I < 0x1E0) return &ThumbTransferImmediate<TX_STRB, 1>;
    else if constexpr (I < 0x200) return &ThumbTransferImmediate<TX_LDRB, 1>;
    else if constexpr (I < 0x220) return &ThumbTransferImmediate<TX_STRH, 2>;
    else if constexpr (I < 0x240) return &ThumbTransferImmediate<TX_LDRH, 2>;
    else if constexpr (I < 0x260) return &ThumbTransferSpRelative<false>;
    else if constexpr (I < 0x280) return &ThumbTransferSpRelative<true>;
    else if constexpr (I < 0x2A0) return &ThumbAddress<0>;
    else if constexpr (I < 0x2C0) return &ThumbAddress<1>;
    else if constexpr (I < 0x2C4) return &ThumbAddress<2>;
    else if constexpr (I >= 0x2D0 && I < 0x2D8) return &ThumbPush;
    else if constexpr (I >= 0x2F0 && I < 0x2F8) return &ThumbPop;
    else if constexpr (I < 0x300) return &ThumbUndefinedInstruction;
    else if constexpr (I < 0x320) return &ThumbStmia;
    else if constexpr (I < 0x340) return &ThumbLdmia;
    else if constexpr (I < 0x378) return &ThumbBranchConditional;
    else if constexpr (I < 0x37C) return &ThumbUndefinedInstruction;
    else if constexpr (I < 0x380) return &ThumbSwi;
    else if constexpr (I < 0x3A0) return &ThumbBranch;
    else if constexpr (I < 0x3C0) return &ThumbBlSuffix;
    else if constexpr (I < 0x3E0) return &ThumbBlPrefix;
    else return &ThumbBlSuffix;
}
// clang-format on

template <std::size_t... Is>
constexpr std::array<ArmHandler, 1024> BuildThumbTable(std::index_sequence<Is...>) {
    return {{ThumbEntry<Is>()...}};
}

} // namespace Interp

constinit const std::array<ArmHandler, 1024> ArmDispatchTables::thumb =
    Interp::BuildThumbTable(std::make_index_sequence<1024>{});

} // namespace Tessarin
