// Translated code and the interpreter must agree on every instruction they
// both carry out. Each case runs one instruction through the interpreter's own
// dispatch table and the matching kit helper on the same operands and flags,
// over millions of random operands (weighted towards the values where carries
// and overflows turn), every shift type and count, and both carry inputs.
#include <gtest/gtest.h>

#include <random>

#include "core/arm/interp.h"
#include "runtime/kit.h"
#include "test_console.h"

namespace kit_interpreter_agreement_test {
namespace {

using namespace fentest;

struct Outcome {
    u32 lo, hi, n, z, c, v;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << std::hex << o.lo << ":" << o.hi << " NZCV=" << o.n << o.z << o.c << o.v;
}

// Registers the encodings below use: Rd/RdLo r4, RdHi r5, Rn r1, Rm r2, Rs r3.
constexpr u32 kRd = 4, kHi = 5, kRn = 1, kRm = 2, kRs = 3;

struct Operands {
    u32 n, m, s;
    u32 lo, hi; // the accumulator of UMLAL/SMLAL
    u32 flags;  // NZCV, bits 3-0
};

class Agreement : public ::testing::Test {
protected:
    std::unique_ptr<TestConsole> nds = std::make_unique<TestConsole>();
    ARM& cpu = nds->arm9;
    std::mt19937 rng{0x5EED};
    fen::Block copy{}; // a routine body's registers and flags

    // Values where carries, borrows, overflows and sign changes happen are
    // drawn a quarter of the time.
    u32 Value() {
        static constexpr u32 kEdges[] = {0,          1,          2,          0x7FFFFFFE, 0x7FFFFFFF,
                                         0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF, 0x0000FFFF};
        const u32 pick = rng();
        return (pick & 3) == 0 ? kEdges[(pick >> 2) % std::size(kEdges)] : static_cast<u32>(rng());
    }
    Operands Random() { return {Value(), Value(), Value(), Value(), Value(), static_cast<u32>(rng()) & 0xF}; }

    void Load(const Operands& o) {
        cpu.R[kRn] = o.n, cpu.R[kRm] = o.m, cpu.R[kRs] = o.s, cpu.R[kRd] = o.lo, cpu.R[kHi] = o.hi;
        cpu.CPSR = (cpu.CPSR & 0x0FFFFFFF) | o.flags << 28;
        fen::SetFlags(copy.regs, o.flags << 28);
    }
    Outcome Interpreted() const {
        return {cpu.R[kRd], cpu.R[kHi], cpu.CPSR >> 31, cpu.CPSR >> 30 & 1, cpu.CPSR >> 29 & 1, cpu.CPSR >> 28 & 1};
    }
    Outcome Arm(u32 instr, const Operands& o) {
        Load(o);
        cpu.currentInstr = instr;
        ArmDispatchTables::arm[ArmTableIndex(instr)](cpu);
        return Interpreted();
    }
    Outcome Thumb(u16 instr, const Operands& o) {
        Load(o);
        cpu.currentInstr = instr;
        ArmDispatchTables::thumb[instr >> 6](cpu);
        return Interpreted();
    }
    // The kit's view after a helper wrote `lo` (and `hi`) and the copy's flags.
    Outcome Kit(u32 lo, u32 hi) const {
        const u32 flags = fen::Flags(copy.regs);
        return {lo, hi, flags >> 31, flags >> 30 & 1, flags >> 29 & 1, flags >> 28 & 1};
    }
};

constexpr u32 kMillion = 1u << 20;

TEST_F(Agreement, FlagSettingAddAndSubtract) {
    using Op = u32 (*)(u32 * r, u32 a, u32 b);
    const struct {
        const char* name;
        u32 opcode;
        bool writes;
        Op kit;
    } cases[] = {
        {"ADDS", 0x4, true, fen::Adds},
        {"SUBS", 0x2, true, fen::Subs},
        {"ADCS", 0x5, true, fen::Adcs},
        {"SBCS", 0x6, true, fen::Sbcs},
        {"RSBS", 0x3, true, [](u32* r, u32 a, u32 b) { return fen::Subs(r, b, a); }},
        {"RSCS", 0x7, true, [](u32* r, u32 a, u32 b) { return fen::Sbcs(r, b, a); }},
        {"CMP", 0xA, false, fen::Subs},
        {"CMN", 0xB, false, fen::Adds},
    };
    for (const auto& c : cases) {
        // <op>S Rd, Rn, Rm
        const u32 instr = 0xE0100000 | c.opcode << 21 | kRn << 16 | (c.writes ? kRd : 0) << 12 | kRm;
        for (u32 i = 0; i < kMillion; i++) {
            const Operands o = Random();
            const Outcome interpreted = Arm(instr, o);
            Load(o);
            const u32 res = c.kit(copy.regs, o.n, o.m);
            ASSERT_EQ(Kit(c.writes ? res : o.lo, o.hi), interpreted)
                << c.name << " " << std::hex << o.n << ", " << o.m << " flags " << o.flags;
        }
    }
}

// The kit's register-count helpers and the flag-setting forms, by shift type.
struct ShiftKit {
    const char* name;
    u32 (*plain)(u32 v, u32 n);
    u32 (*flags)(u32* r, u32 v, u32 n);
};
constexpr ShiftKit kShiftKits[] = {
    {"LSL", fen::Lsl, fen::Lsls},
    {"LSR", fen::Lsr, fen::Lsrs},
    {"ASR", fen::Asr, fen::Asrs},
    {"ROR", fen::Ror, fen::Rors},
};

// MOV{S} Rd, Rm, <type> Rs for every count 0-255; the count register carries
// random upper bits, which the ARM ignores.
TEST_F(Agreement, ShiftsByRegisterEveryTypeAndCount) {
    for (u32 type = 0; type < 4; type++) {
        for (u32 flags = 0; flags < 2; flags++) {
            const u32 instr = 0xE1A00010 | flags << 20 | kRd << 12 | kRs << 8 | type << 5 | kRm;
            for (u32 count = 0; count < 256; count++) {
                for (u32 i = 0; i < 1024; i++) {
                    Operands o = Random();
                    o.s = (o.s & ~0xFFu) | count;
                    const Outcome interpreted = Arm(instr, o);
                    Load(o);
                    const ShiftKit& kit = kShiftKits[type];
                    const u32 res = flags ? kit.flags(copy.regs, o.m, o.s) : kit.plain(o.m, o.s);
                    ASSERT_EQ(Kit(res, o.hi), interpreted) << (flags ? "MOVS " : "MOV ") << kit.name << " #" << count
                                                           << " of " << std::hex << o.m << " flags " << o.flags;
                }
            }
        }
    }
}

// MOV{S} Rd, Rm, <type> #imm: the encoded 0 means LSR #32, ASR #32 and RRX.
TEST_F(Agreement, ShiftsByImmediateIncludingThe32AndRrxForms) {
    for (u32 type = 0; type < 4; type++) {
        for (u32 flags = 0; flags < 2; flags++) {
            for (u32 imm = 0; imm < 32; imm++) {
                const u32 instr = 0xE1A00000 | flags << 20 | kRd << 12 | imm << 7 | type << 5 | kRm;
                for (u32 i = 0; i < 8192; i++) {
                    const Operands o = Random();
                    const Outcome interpreted = Arm(instr, o);
                    Load(o);
                    const ShiftKit& kit = kShiftKits[type];
                    u32 res;
                    if (type == 3 && imm == 0) {
                        res = flags ? fen::Rrxs(copy.regs, o.m) : fen::Rrx(copy.regs, o.m);
                    } else {
                        const u32 count = imm == 0 && type != 0 ? 32 : imm;
                        res = flags ? kit.flags(copy.regs, o.m, count) : kit.plain(o.m, count);
                    }
                    ASSERT_EQ(Kit(res, o.hi), interpreted) << (flags ? "MOVS " : "MOV ") << kit.name << " #" << imm
                                                           << " of " << std::hex << o.m << " flags " << o.flags;
                }
            }
        }
    }
}

TEST_F(Agreement, ThumbFlagArithmeticAndShifts) {
    const struct {
        const char* name;
        u16 instr; // Rd = r4 holds the first operand, Rs = r1 the second
        u32 (*kit)(u32* r, u32 a, u32 b);
    } cases[] = {
        {"ADC", 0x4140, fen::Adcs}, {"SBC", 0x4180, fen::Sbcs}, {"LSL", 0x4080, fen::Lsls},
        {"LSR", 0x40C0, fen::Lsrs}, {"ASR", 0x4100, fen::Asrs}, {"ROR", 0x41C0, fen::Rors},
    };
    for (const auto& c : cases) {
        const u16 instr = static_cast<u16>(c.instr | kRn << 3 | kRd);
        for (u32 i = 0; i < kMillion / 4; i++) {
            Operands o = Random();
            if (i & 1) o.n = (o.n & ~0xFFu) | (o.n >> 8) % 40; // counts around 32
            const Outcome interpreted = Thumb(instr, o);
            Load(o);
            const u32 res = c.kit(copy.regs, o.lo, o.n);
            ASSERT_EQ(Kit(res, o.hi), interpreted) << c.name << " " << std::hex << o.lo << ", " << o.n;
        }
    }
}

// Translated code keeps the flags as the last operation that set them saw:
// every condition after it, and the next operation that reads C or keeps C
// and V, must see what the ARM's flags would be.
TEST_F(Agreement, FlagsCarryIntoTheNextOperationAndEveryCondition) {
    using Op = u32 (*)(u32 * r, const Operands& o);
    struct Step {
        const char* name;
        u32 instr; // 0: none
        Op kit;
    };
    const Step firsts[] = {
        {"CMP", 0xE1500000 | kRn << 16 | kRm, [](u32* r, const Operands& o) { return fen::Subs(r, o.n, o.m); }},
        {"CMN", 0xE1700000 | kRn << 16 | kRm, [](u32* r, const Operands& o) { return fen::Adds(r, o.n, o.m); }},
        {"TST", 0xE1100000 | kRn << 16 | kRm,
         [](u32* r, const Operands& o) {
             fen::SetNZ(r, o.n & o.m);
             return 0u;
         }},
        {"MOVS LSL", 0xE1B00010 | kRd << 12 | kRs << 8 | kRm,
         [](u32* r, const Operands& o) { return fen::Lsls(r, o.m, o.s); }},
        {"nothing", 0, nullptr},
    };
    const Step seconds[] = {
        {"ADCS", 0xE0B00000 | kRn << 16 | kRd << 12 | kRm,
         [](u32* r, const Operands& o) { return fen::Adcs(r, o.n, o.m); }},
        {"SBCS", 0xE0D00000 | kRn << 16 | kRd << 12 | kRm,
         [](u32* r, const Operands& o) { return fen::Sbcs(r, o.n, o.m); }},
        {"MOVS", 0xE1B00000 | kRd << 12 | kRm,
         [](u32* r, const Operands& o) {
             fen::SetNZ(r, o.m);
             return o.m;
         }},
        {"MOVS RRX", 0xE1B00060 | kRd << 12 | kRm, [](u32* r, const Operands& o) { return fen::Rrxs(r, o.m); }},
        {"MOVS LSR", 0xE1B00030 | kRd << 12 | kRs << 8 | kRm,
         [](u32* r, const Operands& o) { return fen::Lsrs(r, o.m, o.s); }},
        {"nothing", 0, nullptr},
    };
    bool (*const conditions[])(const u32*) = {fen::EQ, fen::NE, fen::CS, fen::CC, fen::MI, fen::PL, fen::VS,
                                              fen::VC, fen::HI, fen::LS, fen::GE, fen::LT, fen::GT, fen::LE};
    for (const Step& first : firsts) {
        for (const Step& second : seconds) {
            for (u32 i = 0; i < kMillion / 64; i++) {
                Operands o = Random();
                if (i & 1) o.s = (o.s & ~0xFFu) | (o.s >> 8) % 34; // counts 0-33
                Load(o);
                u32 lo = o.lo;
                for (const Step* step : {&first, &second}) {
                    if (!step->instr) continue;
                    cpu.currentInstr = step->instr;
                    ArmDispatchTables::arm[ArmTableIndex(step->instr)](cpu);
                }
                const Outcome interpreted = Interpreted();
                const u32 armCpsr = cpu.CPSR;
                Load(o);
                for (const Step* step : {&first, &second}) {
                    if (!step->kit) continue;
                    const u32 res = step->kit(copy.regs, o);
                    if (step->instr >> 20 & 1 && (step->instr >> 12 & 0xF) == kRd &&
                        (step->instr & 0x01900000) != 0x01100000)
                        lo = res; // it writes Rd (not a compare or test)
                }
                ASSERT_EQ(Kit(lo, o.hi), interpreted) << first.name << " then " << second.name << " of " << std::hex
                                                      << o.n << ", " << o.m << ", " << o.s << " flags " << o.flags;
                for (u32 cc = 0; cc < 14; cc++)
                    ASSERT_EQ(conditions[cc](copy.regs), ConditionPasses(cc, armCpsr))
                        << "condition " << cc << " after " << first.name << " then " << second.name;
            }
        }
    }
}

TEST_F(Agreement, LongMultipliesAndTheirHighWords) {
    using Op = void (*)(u32&, u32&, u32, u32); // lo, hi, a, b
    const struct {
        const char* name;
        u32 op;
        Op kit;
    } cases[] = {
        {"UMULL", 0x4, fen::UMull},
        {"UMLAL", 0x5, fen::UMlal},
        {"SMULL", 0x6, fen::SMull},
        {"SMLAL", 0x7, fen::SMlal},
    };
    for (const auto& c : cases) {
        const u32 instr = 0xE0000090 | c.op << 21 | kHi << 16 | kRd << 12 | kRs << 8 | kRm;
        for (u32 i = 0; i < kMillion / 2; i++) {
            const Operands o = Random();
            const Outcome interpreted = Arm(instr, o);
            Load(o);
            u32 lo = o.lo, hi = o.hi;
            c.kit(lo, hi, o.m, o.s);
            ASSERT_EQ(Kit(lo, hi), interpreted) << c.name << " " << std::hex << o.m << " * " << o.s;
            if (c.op == 0x4) {
                ASSERT_EQ(fen::UMulHi(o.m, o.s), interpreted.hi);
            } else if (c.op == 0x6) {
                ASSERT_EQ(fen::SMulHi(o.m, o.s), interpreted.hi);
            }
        }
    }
}

TEST_F(Agreement, CountLeadingZerosAndSaturatingArithmetic) {
    const struct {
        const char* name;
        u32 instr;
        u32 (*kit)(u32 m, u32 n);
    } cases[] = {
        {"CLZ", 0xE16F0F10, [](u32 m, u32) { return fen::Clz(m); }},
        {"QADD", 0xE1000050, RecompQAdd},
        {"QSUB", 0xE1200050, RecompQSub},
        {"QDADD", 0xE1400050, RecompQDAdd},
        {"QDSUB", 0xE1600050, RecompQDSub},
    };
    for (const auto& c : cases) {
        const u32 instr = c.instr | (c.instr == 0xE16F0F10 ? 0 : kRn << 16) | kRd << 12 | kRm;
        for (u32 i = 0; i < kMillion / 2; i++) {
            Operands o = Random();
            o.m >>= rng() % 32; // every count of leading zeros (0 is among the edge values)
            const Outcome interpreted = Arm(instr, o);
            // The Q flag is not kept by translated code: compare the value.
            ASSERT_EQ(c.kit(o.m, o.n), interpreted.lo) << c.name << " " << std::hex << o.m << ", " << o.n;
        }
    }
}

} // namespace
} // namespace kit_interpreter_agreement_test
