// A processor over plain host arrays: program memory and the two data banks
// behind the 16-bit callbacks, no register window. Tests place instruction
// words at address 0, set registers, run cycles and look at the state.
// Data addresses 0x8000-0x87FF are the register window and are not used.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "dsp/core_timing.h"
#include "dsp/interpreter.h"
#include "dsp/memory_interface.h"
#include "dsp/register.h"

namespace DspCore {

struct CpuFixture {
    std::vector<u16> program = std::vector<u16>(0x20000);
    std::vector<u16> data = std::vector<u16>(0x20000);
    MemoryCallbacks callbacks;
    MemoryInterfaceUnit miu;
    MemoryInterface memory{callbacks, miu};
    CoreTiming timing;
    RegisterState regs;
    Interpreter cpu{timing, regs, memory};

    CpuFixture() {
        callbacks.read16 = [this](u32 a) {
            return a >= 0x40000 ? data[((a - 0x40000) >> 1) & 0x1FFFF] : program[a >> 1];
        };
        callbacks.write16 = [this](u32 a, u16 v) {
            if (a >= 0x40000)
                data[((a - 0x40000) >> 1) & 0x1FFFF] = v;
            else
                program[a >> 1] = v;
        };
    }

    void Load(std::initializer_list<u16> words, u32 at = 0) {
        for (u16 w : words) program[at++] = w;
    }
    // Loads the words at 0 and runs them, one cycle per instruction.
    void Exec(std::initializer_list<u16> words, u64 cycles = 1) {
        Load(words);
        regs.pc = 0;
        cpu.Run(cycles);
    }
    u16& Mem(u16 address) { return data[address]; }
    u64& A0() { return regs.acc[kA0]; }
    u64& A1() { return regs.acc[kA1]; }
    u64& B0() { return regs.acc[kB0]; }
    u64& B1() { return regs.acc[kB1]; }
};

// One instruction-level case: code at address 0, the state before, the
// expectations after running `cycles` cycles.
struct Case {
    const char* name;
    std::vector<u16> code;
    std::function<void(CpuFixture&)> before;
    std::function<void(CpuFixture&)> after;
    u64 cycles = 1;
};

inline void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CpuFixture f;
        for (std::size_t i = 0; i < c.code.size(); ++i) f.program[i] = c.code[i];
        if (c.before) c.before(f);
        f.cpu.Run(c.cycles);
        c.after(f);
    }
}

// The four accumulator flags as one value, for compact expectations.
struct AccFlags {
    u16 fz, fm, fn, fe;
    bool operator==(const AccFlags&) const = default;
};
inline AccFlags FlagsOf(const RegisterState& r) { return {r.fz, r.fm, r.fn, r.fe}; }
inline std::ostream& operator<<(std::ostream& os, const AccFlags& f) {
    return os << "{fz " << f.fz << " fm " << f.fm << " fn " << f.fn << " fe " << f.fe << "}";
}

} // namespace DspCore
