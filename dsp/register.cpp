// Composite register layouts, shadow and bank exchanges, and the processor's
// savestate section.
#include "dsp/register.h"

#include <utility>

#include "core/savestate.h"

namespace DspCore {

namespace {

constexpr u16 Bit(u16 field, unsigned pos) { return static_cast<u16>((field & 1) << pos); }
constexpr u16 Take(u16 value, unsigned pos, unsigned width = 1) {
    return static_cast<u16>((value >> pos) & ((1u << width) - 1));
}

// Bits 32-35 of an accumulator as the register bus shows them.
u16 ExtensionBits(u64 acc) { return static_cast<u16>((acc >> 32) & 0xF); }
u64 WithExtensionBits(u64 acc, u16 bits) { return (acc & 0xFFFFFFFFull) | (SignExtend<4>(bits) << 32); }

} // namespace

bool RegisterState::IsComposite(RegName name) {
    switch (name) {
    case RegName::stt0:
    case RegName::stt1:
    case RegName::stt2:
    case RegName::st0:
    case RegName::st1:
    case RegName::st2:
    case RegName::mod0:
    case RegName::mod1:
    case RegName::mod2:
    case RegName::mod3:
    case RegName::cfgi:
    case RegName::cfgj:
    case RegName::ar0:
    case RegName::ar1:
    case RegName::arp0:
    case RegName::arp1:
    case RegName::arp2:
    case RegName::arp3: return true;
    default: return false;
    }
}

u16 RegisterState::GetComposite(RegName name) const {
    switch (name) {
    case RegName::stt0:
        return Bit(flm, 0) | Bit(fvl, 1) | Bit(fe, 2) | Bit(fc0, 3) | Bit(fv, 4) | Bit(fn, 5) | Bit(fm, 6) |
               Bit(fz, 7) | Bit(fc1, 11);
    case RegName::stt1: return Bit(fr, 4) | Bit(iu0, 10) | Bit(iu1, 11) | Bit(pe[0], 14) | Bit(pe[1], 15);
    case RegName::stt2:
        return Bit(ip[0], 0) | Bit(ip[1], 1) | Bit(ip[2], 2) | Bit(ipv, 3) | static_cast<u16>((movpd & 3) << 6) |
               static_cast<u16>((bcn & 7) << 12) | Bit(lp, 15);
    case RegName::st0:
        return Bit(sat, 0) | Bit(ie, 1) | Bit(im[0], 2) | Bit(im[1], 3) | Bit(fr, 4) | Bit(flm | fvl, 5) |
               Bit(fe, 6) | Bit(fc0, 7) | Bit(fv, 8) | Bit(fn, 9) | Bit(fm, 10) | Bit(fz, 11) |
               static_cast<u16>(ExtensionBits(acc[kA0]) << 12);
    case RegName::st1: return static_cast<u16>((page & 0xFF) | ((ps[0] & 3) << 10) | (ExtensionBits(acc[kA1]) << 12));
    case RegName::st2: {
        u16 v = 0;
        for (unsigned i = 0; i < 6; ++i) v |= Bit(m[i], i);
        return v | Bit(im[2], 6) | Bit(s, 7) | Bit(ou[0], 8) | Bit(ou[1], 9) | Bit(iu0, 10) | Bit(iu1, 11) |
               Bit(ip[2], 13) | Bit(ip[0], 14) | Bit(ip[1], 15);
    }
    case RegName::mod0:
        return Bit(sat, 0) | Bit(sata, 1) | static_cast<u16>((mod0_reserved & 7) << 2) |
               static_cast<u16>((hwm & 3) << 5) | Bit(s, 7) | Bit(ou[0], 8) | Bit(ou[1], 9) |
               static_cast<u16>((ps[0] & 3) << 10) | static_cast<u16>((ps[1] & 3) << 13);
    case RegName::mod1:
        return static_cast<u16>(page & 0xFF) | Bit(stp16, 12) | Bit(cmd, 13) | Bit(epi, 14) | Bit(epj, 15);
    case RegName::mod2: {
        u16 v = 0;
        for (unsigned i = 0; i < 8; ++i) v |= Bit(m[i], i) | Bit(br[i], i + 8);
        return v;
    }
    case RegName::mod3:
        return Bit(nimc, 0) | Bit(ic[0], 1) | Bit(ic[1], 2) | Bit(ic[2], 3) | Bit(ou[2], 4) | Bit(ou[3], 5) |
               Bit(ou[4], 6) | Bit(ie, 7) | Bit(im[0], 8) | Bit(im[1], 9) | Bit(im[2], 10) | Bit(imv, 11) |
               Bit(ccnta, 13) | Bit(cpc, 14) | Bit(crep, 15);
    case RegName::cfgi: return static_cast<u16>((stepi & 0x7F) | (modi << 7));
    case RegName::cfgj: return static_cast<u16>((stepj & 0x7F) | (modj << 7));
    case RegName::ar0:
    case RegName::ar1: {
        unsigned s0 = name == RegName::ar0 ? 0 : 2, t = s0 + 1;
        return static_cast<u16>((arstep[t] & 7) | ((aroffset[t] & 3) << 3) | ((arstep[s0] & 7) << 5) |
                                ((aroffset[s0] & 3) << 8) | ((arrn[t] & 7) << 10) | ((arrn[s0] & 7) << 13));
    }
    case RegName::arp0:
    case RegName::arp1:
    case RegName::arp2:
    case RegName::arp3: {
        unsigned n = static_cast<unsigned>(name) - static_cast<unsigned>(RegName::arp0);
        return static_cast<u16>((arpstepi[n] & 7) | ((arpoffseti[n] & 3) << 3) | ((arpstepj[n] & 7) << 5) |
                                ((arpoffsetj[n] & 3) << 8) | ((arprni[n] & 3) << 10) | ((arprnj[n] & 3) << 13));
    }
    default: Unreachable();
    }
}

void RegisterState::SetComposite(RegName name, u16 v) {
    switch (name) {
    case RegName::stt0:
        flm = Take(v, 0);
        fvl = Take(v, 1);
        fe = Take(v, 2);
        fc0 = Take(v, 3);
        fv = Take(v, 4);
        fn = Take(v, 5);
        fm = Take(v, 6);
        fz = Take(v, 7);
        fc1 = Take(v, 11);
        return;
    case RegName::stt1:
        fr = Take(v, 4);
        pe[0] = Take(v, 14);
        pe[1] = Take(v, 15);
        return;
    case RegName::stt2:
        movpd = Take(v, 6, 2);
        if (v & 0x8000) {
            bcn = 0;
            lp = 0;
        }
        return;
    case RegName::st0:
        sat = Take(v, 0);
        ie = Take(v, 1);
        im[0] = Take(v, 2);
        im[1] = Take(v, 3);
        fr = Take(v, 4);
        flm = fvl = Take(v, 5);
        fe = Take(v, 6);
        fc0 = Take(v, 7);
        fv = Take(v, 8);
        fn = Take(v, 9);
        fm = Take(v, 10);
        fz = Take(v, 11);
        acc[kA0] = WithExtensionBits(acc[kA0], Take(v, 12, 4));
        return;
    case RegName::st1:
        page = Take(v, 0, 8);
        ps[0] = Take(v, 10, 2);
        acc[kA1] = WithExtensionBits(acc[kA1], Take(v, 12, 4));
        return;
    case RegName::st2:
        for (unsigned i = 0; i < 6; ++i) m[i] = Take(v, i);
        im[2] = Take(v, 6);
        s = Take(v, 7);
        ou[0] = Take(v, 8);
        ou[1] = Take(v, 9);
        return;
    case RegName::mod0:
        sat = Take(v, 0);
        sata = Take(v, 1);
        hwm = Take(v, 5, 2);
        s = Take(v, 7);
        ou[0] = Take(v, 8);
        ou[1] = Take(v, 9);
        ps[0] = Take(v, 10, 2);
        ps[1] = Take(v, 13, 2);
        return;
    case RegName::mod1:
        page = Take(v, 0, 8);
        stp16 = Take(v, 12);
        cmd = Take(v, 13);
        epi = Take(v, 14);
        epj = Take(v, 15);
        return;
    case RegName::mod2:
        for (unsigned i = 0; i < 8; ++i) {
            m[i] = Take(v, i);
            br[i] = Take(v, i + 8);
        }
        return;
    case RegName::mod3:
        nimc = Take(v, 0);
        ic[0] = Take(v, 1);
        ic[1] = Take(v, 2);
        ic[2] = Take(v, 3);
        ou[2] = Take(v, 4);
        ou[3] = Take(v, 5);
        ou[4] = Take(v, 6);
        ie = Take(v, 7);
        im[0] = Take(v, 8);
        im[1] = Take(v, 9);
        im[2] = Take(v, 10);
        imv = Take(v, 11);
        ccnta = Take(v, 13);
        cpc = Take(v, 14);
        crep = Take(v, 15);
        return;
    case RegName::cfgi:
        stepi = Take(v, 0, 7);
        modi = Take(v, 7, 9);
        return;
    case RegName::cfgj:
        stepj = Take(v, 0, 7);
        modj = Take(v, 7, 9);
        return;
    case RegName::ar0:
    case RegName::ar1: {
        unsigned s0 = name == RegName::ar0 ? 0 : 2, t = s0 + 1;
        arstep[t] = Take(v, 0, 3);
        aroffset[t] = Take(v, 3, 2);
        arstep[s0] = Take(v, 5, 3);
        aroffset[s0] = Take(v, 8, 2);
        arrn[t] = Take(v, 10, 3);
        arrn[s0] = Take(v, 13, 3);
        return;
    }
    case RegName::arp0:
    case RegName::arp1:
    case RegName::arp2:
    case RegName::arp3: {
        unsigned n = static_cast<unsigned>(name) - static_cast<unsigned>(RegName::arp0);
        arpstepi[n] = Take(v, 0, 3);
        arpoffseti[n] = Take(v, 3, 2);
        arpstepj[n] = Take(v, 5, 3);
        arpoffsetj[n] = Take(v, 8, 2);
        arprni[n] = Take(v, 10, 2);
        arprnj[n] = Take(v, 13, 2);
        return;
    }
    default: Unreachable();
    }
}

void RegisterState::SaveFlags() {
    const u16 flags[10] = {flm, fvl, fe, fc0, fc1, fv, fn, fm, fz, fr};
    for (unsigned i = 0; i < 10; ++i) flag_shadow[i] = flags[i];
}

void RegisterState::RestoreFlags() {
    u16* flags[10] = {&flm, &fvl, &fe, &fc0, &fc1, &fv, &fn, &fm, &fz, &fr};
    for (unsigned i = 0; i < 10; ++i) *flags[i] = flag_shadow[i];
}

void RegisterState::SwapShadowSet() {
    u16* fields[32] = {&movpd, &sat, &sata, &hwm, &s, &ps[0], &ps[1], &page, &stp16, &cmd};
    for (unsigned i = 0; i < 8; ++i) {
        fields[10 + i] = &m[i];
        fields[18 + i] = &br[i];
    }
    fields[26] = &im[0];
    fields[27] = &im[1];
    fields[28] = &im[2];
    fields[29] = &imv;
    fields[30] = &epi;
    fields[31] = &epj;
    for (unsigned i = 0; i < 32; ++i) std::swap(*fields[i], swap_shadow[i]);
}

void RegisterState::SwapArBank(unsigned ar) {
    unsigned k = ar * 2;
    u16* group = &bank_shadow[ar * 6];
    std::swap(arrn[k], group[0]);
    std::swap(arrn[k + 1], group[1]);
    std::swap(arstep[k], group[2]);
    std::swap(arstep[k + 1], group[3]);
    std::swap(aroffset[k], group[4]);
    std::swap(aroffset[k + 1], group[5]);
}

void RegisterState::SwapArpBank(unsigned n) {
    u16* group = &bank_shadow[12 + n * 6];
    std::swap(arprni[n], group[0]);
    std::swap(arprnj[n], group[1]);
    std::swap(arpstepi[n], group[2]);
    std::swap(arpstepj[n], group[3]);
    std::swap(arpoffseti[n], group[4]);
    std::swap(arpoffsetj[n], group[5]);
}

void RegisterState::SwapArArpBank() {
    SwapArBank(0);
    SwapArBank(1);
    for (unsigned n = 0; n < 4; ++n) SwapArpBank(n);
}

void RegisterState::DoSavestate(Tessarin::Savestate* state) {
    auto words = [state](u16* first, unsigned count) { SavestateBytes(state, first, count * 2); };
    state->Var(pc);
    state->Var(prpage);
    state->Var(cpc);
    state->Var(repc);
    state->Var(repcs);
    bool repeating = rep != 0;
    SavestateBool32(state, repeating);
    rep = repeating;
    state->Var(crep);
    state->Var(bcn);
    state->Var(lp);
    for (BlockRepeatFrame& frame : bkrep_stack) {
        state->Var(frame.start);
        state->Var(frame.end);
        state->Var(frame.lc);
    }
    state->Var(acc[kA0]);
    state->Var(acc[kA1]);
    state->Var(acc[kB0]);
    state->Var(acc[kB1]);
    state->Var(a1s);
    state->Var(b1s);
    for (u16* f : {&ccnta, &sat, &sata, &s,  &sv,   &fz,   &fm,   &fn,   &fv,   &fe,   &fc0,
                   &fc1,   &flm, &fvl,  &fr, &vtr0, &vtr1, &x[0], &x[1], &y[0], &y[1], &hwm})
        state->Var(*f);
    state->Var(p[0]);
    state->Var(p[1]);
    for (u16* f : {&pe[0], &pe[1], &ps[0], &ps[1], &p0h_cbs}) state->Var(*f);
    words(r, 8);
    for (u16* f : {&mixp, &sp,   &page,   &movpd,  &r0b,    &r1b,    &r4b,   &r7b,   &stepi,   &stepj,
                   &modi, &modj, &stepi0, &stepj0, &stepib, &stepjb, &modib, &modjb, &stepi0b, &stepj0b})
        state->Var(*f);
    words(m, 8);
    words(br, 8);
    for (u16* f : {&stp16, &cmd, &epi, &epj}) state->Var(*f);
    words(arstep, 4);
    words(arpstepi, 4);
    words(arpstepj, 4);
    words(aroffset, 4);
    words(arpoffseti, 4);
    words(arpoffsetj, 4);
    words(arrn, 4);
    words(arprni, 4);
    words(arprnj, 4);
    words(ip, 3);
    state->Var(ipv);
    words(im, 3);
    state->Var(imv);
    words(ic, 3);
    state->Var(nimc);
    state->Var(ie);
    words(ou, 5);
    state->Var(iu0);
    state->Var(iu1);
    words(ext, 4);
    state->Var(mod0_reserved);
    words(flag_shadow, 10);
    words(swap_shadow, 32);
    words(bank_shadow, 36);

    if (!state->saving) {
        // A damaged state is refused; the values are bounded all the same, so
        // nothing indexes past the four frames whatever the caller does next.
        SavestateCheck(state, pc < 0x40000, "DSP program counter");
        SavestateCheck(state, bcn <= 4 && (lp == 0 || bcn != 0), "DSP block-repeat count");
        pc &= kPcMask;
        if (bcn > 4) bcn = 4;
        if (bcn == 0) lp = 0;
    }
}

} // namespace DspCore
