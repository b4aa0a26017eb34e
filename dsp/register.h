// The DSP's register file: every register and flag, the shadow and bank copies
// used by context switching and bank exchange, and the bit layouts of the
// composite status and mode registers.
#pragma once

#include <cstddef>
#include <cstring>

#include "dsp/operand.h"

namespace Tessarin {
struct Savestate;
}

namespace DspCore {

struct BlockRepeatFrame {
    u32 start = 0;
    u32 end = 0;
    u16 lc = 0;
};

// Accumulator slots of RegisterState::acc.
enum : unsigned { kA0 = 0, kA1 = 1, kB0 = 2, kB1 = 3 };

struct RegisterState {
    u32 pc = 0;
    u16 prpage = 0;
    u16 cpc = 1;
    u16 repc = 0;
    u16 repcs = 0;
    u16 crep = 1;
    u16 bcn = 0;
    // A repeat, and a block repeat, is active (0 or 1). Adjacent: the
    // execution loop tests both with one load (LoopsActive).
    u16 rep = 0;
    u16 lp = 0;
    BlockRepeatFrame bkrep_stack[4];

    // a0, a1, b0, b1: 40-bit values kept sign-extended from bit 39.
    u64 acc[4] = {};
    u64 a1s = 0, b1s = 0;
    u16 ccnta = 1;
    u16 sat = 0;
    u16 sata = 1;
    u16 s = 0;
    u16 sv = 0;
    u16 fz = 0, fm = 0, fn = 0, fv = 0, fe = 0, fc0 = 0, fc1 = 0, flm = 0, fvl = 0, fr = 0;
    u16 vtr0 = 0, vtr1 = 0;
    u16 x[2] = {};
    u16 y[2] = {};
    u16 hwm = 0;
    u32 p[2] = {};
    u16 pe[2] = {};
    u16 ps[2] = {};
    u16 p0h_cbs = 0;
    u16 r[8] = {};
    u16 mixp = 0;
    u16 sp = 0;
    u16 page = 0;
    u16 movpd = 0;
    u16 r0b = 0, r1b = 0, r4b = 0, r7b = 0;
    u16 stepi = 0, stepj = 0;
    u16 modi = 0, modj = 0;
    u16 stepi0 = 0, stepj0 = 0;
    u16 stepib = 0, stepjb = 0, modib = 0, modjb = 0, stepi0b = 0, stepj0b = 0;
    u16 m[8] = {};
    u16 br[8] = {};
    u16 stp16 = 0;
    u16 cmd = 1;
    u16 epi = 0, epj = 0;
    u16 arstep[4] = {1, 4, 5, 3};
    u16 arpstepi[4] = {1, 4, 5, 3};
    u16 arpstepj[4] = {1, 4, 5, 3};
    u16 aroffset[4] = {0, 1, 2, 0};
    u16 arpoffseti[4] = {0, 1, 2, 0};
    u16 arpoffsetj[4] = {0, 1, 2, 0};
    u16 arrn[4] = {0, 4, 2, 6};
    u16 arprni[4] = {0, 1, 2, 3};
    u16 arprnj[4] = {0, 1, 2, 3};
    u16 ip[3] = {};
    u16 ipv = 0;
    u16 im[3] = {};
    u16 imv = 0;
    u16 ic[3] = {};
    u16 nimc = 0;
    u16 ie = 0;
    u16 ou[5] = {};
    u16 iu0 = 0, iu1 = 0;
    u16 ext[4] = {};
    u16 mod0_reserved = 1;
    u16 flag_shadow[10] = {};
    u16 swap_shadow[32] = {};
    u16 bank_shadow[36] = {};

    void Reset() { *this = RegisterState{}; }

    bool ConditionHolds(CondValue cond) const {
        switch (cond) {
        case CondValue::True: return true;
        case CondValue::Eq: return fz == 1;
        case CondValue::Neq: return fz == 0;
        case CondValue::Gt: return fz == 0 && fm == 0;
        case CondValue::Ge: return fm == 0;
        case CondValue::Lt: return fm == 1;
        case CondValue::Le: return fm == 1 || fz == 1;
        case CondValue::Nn: return fn == 0;
        case CondValue::C: return fc0 == 1;
        case CondValue::V: return fv == 1;
        case CondValue::E: return fe == 1;
        case CondValue::L: return flm == 1 || fvl == 1;
        case CondValue::Nr: return fr == 0;
        case CondValue::Niu0: return iu0 == 0;
        case CondValue::Iu0: return iu0 == 1;
        case CondValue::Iu1: return iu1 == 1;
        }
        Unreachable();
    }

    bool LoopsActive() const {
        u32 both;
        static_assert(offsetof(RegisterState, lp) == offsetof(RegisterState, rep) + sizeof(rep));
        std::memcpy(&both, &rep, sizeof(both));
        return both != 0;
    }
    // A repeat without a block repeat.
    bool RepeatOnly() const {
        u32 both;
        std::memcpy(&both, &rep, sizeof(both));
        return both == 1;
    }

    // lc names the innermost active frame, or frame 0 when none is active.
    u16& Lc() { return bkrep_stack[lp ? bcn - 1 : 0].lc; }

    // The composite registers (stt0-2, st0-2, mod0-3, cfgi, cfgj, ar0, ar1,
    // arp0-3) assembled from and split into their fields.
    u16 GetComposite(RegName name) const;
    void SetComposite(RegName name, u16 value);
    static bool IsComposite(RegName name);

    // Context switching and bank exchange: each is an exchange, so doing it
    // twice restores everything.
    void SwapShadowSet();
    void SwapArArpBank();
    void SwapArBank(unsigned ar);
    void SwapArpBank(unsigned arp);
    void SaveFlags();
    void RestoreFlags();

    void DoSavestate(Tessarin::Savestate* state);
};

} // namespace DspCore
