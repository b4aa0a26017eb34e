// The DSi console object: construction, reset and soft reset, the clock, RAM
// size and card-slot registers, the new-DMA queries and the savestate.
#include "core/dsi/dsi.h"

#include <cstring>

#include "core/dsi/nwifi.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

// The three NWRAM groups lie in the console's RAM block after shared WRAM.
constexpr u32 kNwramBlockOffset = 0x1018000;

constexpr u32 kScfgExt9Reset = 0x8307F100;
constexpr u32 kScfgExt7Reset = 0x93FFFB06;
constexpr u16 kScfgClockReset = 0x0187;
constexpr u16 kClockMask = 0x0187;
constexpr u32 kExtRamSize = 0xC000;
constexpr u32 kExtRamPending = 1u << 30;
constexpr u32 kExtVram32 = 1u << 13;

// Card control: bit 0 and bit 4 say a slot is empty, bits 2-3 and 6-7 hold
// each slot's power state, bit 15 swaps the two interfaces.
constexpr u16 kCardSwap = 1u << 15;
// A slot's power-off completes this many system cycles per delay unit later.
constexpr u32 kPowerOffUnit = 512;

void CopyBios(u8* dest, const std::vector<u8>& image, const char* which) {
    std::memset(dest, 0, kDsiBiosSize);
    std::memcpy(dest, image.data(), std::min<size_t>(image.size(), kDsiBiosSize));
    if (image.size() != kDsiBiosSize)
        PlatformLog(LogWarn, "DSi: the %s BIOS image holds %zu bytes, not %u; the rest reads as zeros\n", which,
                    std::min<size_t>(image.size(), kDsiBiosSize), kDsiBiosSize);
}

} // namespace

DSi::DSi(DSiArgs&& args, void* user)
    : NDS(static_cast<NdsArgs&&>(args), 1, user), SdMmc(*this, std::move(args.nandImage), std::move(args.sdCard)),
      Sdio(*this), SecondCartSlot(*this, 1), I2CBus(*this), I2S(*this), Camera(*this), Aes(*this),
      Dsp(*this, args.dspInterpreter), Ndma{{*this, 0, 0}, {*this, 0, 1}, {*this, 0, 2}, {*this, 0, 3},
                                            {*this, 1, 0}, {*this, 1, 1}, {*this, 1, 2}, {*this, 1, 3}},
      OwnBiosCrcs(args.ownBiosCrcs) {
    CopyBios(Arm9iBios, args.arm9iBios, "ARM9i");
    CopyBios(Arm7iBios, args.arm7iBios, "ARM7i");
    NwramGroupSize = kNwramGroupSize;
    cartSlot2 = &SecondCartSlot;
    RegisterEventFuncs(Event_DSi_CartPowerOff1, this, {CartPowerOffDone});
    RegisterEventFuncs(Event_DSi_CartPowerOff2, this, {CartPowerOffDone});
    NwramA = ramBlock.get() + kNwramBlockOffset;
    NwramB = NwramA + kNwramGroupSize;
    NwramC = NwramB + kNwramGroupSize;
    Sdio.AttachDevice(0, std::make_unique<DSi_NWifi>(*this, &Sdio));
    SetDspHle(args.dspHle);
    // The units start new DMA through the console.
    auto check = [this](u32 cpu, u32 mode) { CheckNdmas(cpu, mode); };
    SdMmc.CheckNdmas = check;
    Sdio.CheckNdmas = check;
    Aes.CheckNdmas = check;
    Aes.StopNdmas = [this](u32 cpu, u32 mode) { StopNdmas(cpu, mode); };
}

DSi::~DSi() {
    UnregisterEventFuncs(Event_DSi_CartPowerOff1);
    UnregisterEventFuncs(Event_DSi_CartPowerOff2);
    NwramA = NwramB = NwramC = nullptr;
    cartSlot2 = nullptr;
}

void DSi::SetDspHle(bool hle) { Dsp.SetHle(hle); }

u32 DSi::SavestateConfigWord() { return NDS::SavestateConfigWord() | (u32(Dsp.HleMode) << 16); }

void DSi::DspSampleClock(s16* left, s16* right, s16 micSample) {
    s16 pair[2];
    Dsp.SampleClock(pair, micSample);
    *left = pair[0];
    *right = pair[1];
}

void DSi::Reset() { DSiReset(); }

void DSi::DSiReset() {
    DecideFullBiosBoot();
    NDS::Reset();
    spu.SetApplyBias(false);
    keyInput &= ~(1u << 22);
    MapSharedWram(3);
    SecondCartSlot.Reset();
    NdmaGlobalControl[0] = NdmaGlobalControl[1] = 0;
    for (DSi_NdmaChannel& c : Ndma) c.Reset();
    I2CBus.Reset();
    I2S.Reset();
    Camera.Reset();
    Dsp.Reset();
    DSiLoadNand();
    SdMmc.Reset();
    Sdio.Reset();
    Aes.Reset();
    arm7BiosProt = FullBiosBoot ? 0 : 0x20;
    ResetScfg(false);
    for (u32 i = 0; i < 5; i++) Port4C00[i] = i == 0 ? 0xFF : i == 1 ? 0x80 : 0;
    gpu.DISPSTAT[0] |= 1u << 6;
    gpu.DISPSTAT[1] |= 1u << 6;
    UpdateVramTimings();
}

// The SCFG and card registers as every reset leaves them.
void DSi::ResetScfg(bool keepCardRegisters) {
    ScfgRomControl = FullBiosBoot ? 0 : 0x0101;
    ScfgClock9 = kScfgClockReset;
    ScfgClock7 = kScfgClockReset;
    ScfgExt[0] = kScfgExt9Reset;
    ScfgExt[1] = kScfgExt7Reset;
    ScfgCardControl = ndsCartSlot.cart ? 0x10 : 0x11;
    if (!keepCardRegisters) CardRegister12 = CardPowerOffDelay = 0xFFFF;
    ScfgResetControl = 0;
    Dsp.SetResetLine(false);
}

void DSi::SoftReset() {
    arm9.Reset();
    arm7.Reset();
    arm9.CP15Reset();
    MapSharedWram(3);
    I2S.Reset();
    Dsp.Reset();
    DSiLoadNand();
    SdMmc.Reset();
    Sdio.Reset();
    Aes.Reset();
    ResetScfg(true);
    gpu.DISPSTAT[0] |= 1u << 6;
    gpu.DISPSTAT[1] |= 1u << 6;
    UpdateVramTimings();
}

void DSi::Stop(int reason) {
    NDS::Stop(reason);
    Camera.Stop();
}

u64 DSi::ConsoleId() const {
    const DSi_NAND::NANDImage* nand = SdMmc.NandImage();
    return nand ? nand->ConsoleId() : 0;
}

void DSi::UpdateVramTimings() {
    const int width = (ScfgExt[0] & kExtVram32) ? 32 : 16;
    SetArm9RegionTimings(0x6000, 0x7000, 0x100, width, 1, 1);
    SetArm7RegionTimings(0x6000, 0x7000, 0x40, width, 1, 1);
}

void DSi::SetClock9(u16 value) {
    arm9Timestamp >>= arm9ClockShift;
    arm9Target >>= arm9ClockShift;
    PlatformLog(LogDebug, "CLOCK9=%04X\n", value);
    ScfgClock9 = value & kClockMask;
    arm9ClockShift = (value & 1) + 1;
    arm9Timestamp <<= arm9ClockShift;
    arm9Target <<= arm9ClockShift;
    arm9.UpdateRegionTimings(0, 0x100000);
}

void DSi::SetMainRamSize(u32 code) {
    code &= 3;
    if (code < 2) {
        mainRamMask = 0x3FFFFF;
        PlatformLog(LogDebug, "RAM: 4MB\n");
    } else {
        mainRamMask = 0xFFFFFF;
        PlatformLog(LogDebug, "RAM: 16MB\n");
    }
    ScfgExt[1] = (ScfgExt[1] & ~kExtRamSize) | (code << 14);
}

void DSi::ApplyDeferredRamSize() {
    if (!(ScfgExt[0] & kExtRamPending)) return;
    ScfgExt[0] &= ~kExtRamPending;
    if (ScfgExt[0] & 0x8000) {
        mainRamMask = 0xFFFFFF;
        PlatformLog(LogDebug, "RAM: 16MB\n");
    } else {
        mainRamMask = 0x3FFFFF;
        PlatformLog(LogDebug, "RAM: 4MB\n");
    }
    ScfgExt[1] = (ScfgExt[1] & ~kExtRamSize) | (ScfgExt[0] & kExtRamSize);
}

void DSi::WriteScfgExt9(u32 value) {
    const u32 oldCode = ScfgExt[0] & kExtRamSize;
    ScfgExt[0] = (ScfgExt[0] & 0x7FF80E60) | (value & 0x8007F19F);
    ScfgExt[1] = (ScfgExt[1] & ~0x3080u) | (value & 0x3080);
    PlatformLog(LogDebug, "SCFG_EXT = %08X / %08X (val9 %08X)\n", ScfgExt[0], ScfgExt[1], value);
    const u32 newCode = ScfgExt[0] & kExtRamSize;
    if (newCode != oldCode) {
        // The boot code changes the size from this address while the ARM7
        // waits at a handshake; the ARM7 applies it at its next sync write.
        if (arm9.R[15] == 0x023FEED0 && IPCSYNC9 == 0x0505)
            ScfgExt[0] |= kExtRamPending;
        else
            SetMainRamSize(newCode >> 14);
    }
    UpdateVramTimings();
}

void DSi::WriteScfgExt7(u32 value) {
    ScfgExt[0] = (ScfgExt[0] & 0xFCFFFFFF) | (value & 0x03000000);
    ScfgExt[1] = (ScfgExt[1] & 0x6C00F0F8) | (value & 0x93FF0F07);
    PlatformLog(LogDebug, "SCFG_EXT = %08X / %08X (val7 %08X)\n", ScfgExt[0], ScfgExt[1], value);
}

// ---------------------------------------------------------------------------
// Card slots

void DSi::ScheduleCartPowerOff(u32 slot) {
    ScheduleEvent(slot == 0 ? Event_DSi_CartPowerOff1 : Event_DSi_CartPowerOff2, false,
                  s32(CardPowerOffDelay * kPowerOffUnit), 0, slot);
}

void DSi::SetNdsCart(std::unique_ptr<NDSCart::CartCommon> cart) {
    NDS::SetNdsCart(std::move(cart));
    SetCartInserted(ndsCartSlot.cart != nullptr);
}

void DSi::SetCartInserted(bool inserted) {
    if (inserted) {
        ScfgCardControl &= ~1u;
        return;
    }
    ScheduleCartPowerOff(0);
    ScfgCardControl |= 0x0D;
    ndsCartSlot.SetPowerState(3);
}

std::unique_ptr<NDSCart::CartCommon> DSi::EjectNdsCart() {
    auto cart = NDS::EjectNdsCart();
    ScheduleCartPowerOff(0);
    ScfgCardControl |= 0x0D;
    ndsCartSlot.SetPowerState(3);
    return cart;
}

void DSi::CartPowerOffDone(void* owner, u32 slot) {
    DSi& dsi = *static_cast<DSi*>(owner);
    dsi.SlotAt(slot).SetPowerState(0);
    dsi.ScfgCardControl &= slot == 0 ? ~0x000Cu : ~0x00C0u;
}

void DSi::WriteCardControl(u16 value, u16 mask) {
    const u16 old = ScfgCardControl;
    const u16 now = u16((value & mask & 0x80CC) | (old & (~mask | 0x11)));
    ScfgCardControl = now;

    for (u32 slot = 0; slot < 2; slot++) {
        const u32 shift = slot == 0 ? 2 : 6;
        const u32 oldState = (old >> shift) & 3, newState = (now >> shift) & 3;
        if (oldState == newState) continue;
        const int event = slot == 0 ? Event_DSi_CartPowerOff1 : Event_DSi_CartPowerOff2;
        NDSCart::CartSlot& s = SlotAt(slot);
        CancelEvent(event);
        if ((newState == 1 || newState == 2) && !s.cart) {
            // Power to an empty slot turns into a power-off request.
            s.SetPowerState(3);
            ScheduleCartPowerOff(slot);
            if (slot == 0) s.RaiseCardIrq();
            ScfgCardControl |= u16(3u << shift);
        } else {
            s.SetPowerState(u8(newState));
            if (newState == 3) ScheduleCartPowerOff(slot);
            if (slot == 0 && (oldState == 1 || oldState == 2) && (newState == 0 || newState == 3)) s.RaiseCardIrq();
        }
    }

    if ((old ^ now) & kCardSwap) {
        if (ndsCartSlot.powerState == 1 || ndsCartSlot.powerState == 2) ndsCartSlot.RaiseCardIrq();
        const bool swapped = (now & kCardSwap) != 0;
        NDSCart::CartSlot& first = swapped ? SecondCartSlot : ndsCartSlot;
        NDSCart::CartSlot& second = swapped ? ndsCartSlot : SecondCartSlot;
        cartSlot = &first;
        cartSlot2 = &second;
        first.SetSlotMapping(0);
        first.SetAccessCpu((EXMEMCNT[1] >> 11) & 1);
        second.SetSlotMapping(1);
        second.SetAccessCpu((EXMEMCNT[1] >> 10) & 1);
    }
}

// ---------------------------------------------------------------------------
// New DMA

namespace {

// The console DMA's start modes as new-DMA modes; 0xFF matches nothing.
constexpr u8 kNdmaModeOf[20] = {0x10, 0x06, 0x07, 0x08, 0x09, 0x04, 0xFF, 0x0A, 0xFF, 0xFF,
                                0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x30, 0x26, 0x24, 0xFF};

u32 NdmaModeOf(u32 consoleMode) { return consoleMode < 20 ? kNdmaModeOf[consoleMode] : u32(Ndma_None); }

} // namespace

void DSi::CheckNdmas(u32 cpu, u32 mode) {
    for (u32 i = 0; i < 4; i++) {
        DSi_NdmaChannel& c = Ndma[cpu * 4 + i];
        if (c.StartMode == mode && c.IsEnabled()) c.Start();
    }
}

void DSi::StopNdmas(u32 cpu, u32 mode) {
    for (u32 i = 0; i < 4; i++) {
        DSi_NdmaChannel& c = Ndma[cpu * 4 + i];
        if (c.StartMode == mode) c.ControlReg &= ~(1u << 31);
    }
}

bool DSi::NdmaIsModeActive(u32 cpu, u32 mode) const {
    for (u32 i = 0; i < 4; i++) {
        const DSi_NdmaChannel& c = Ndma[cpu * 4 + i];
        if (c.StartMode == mode && c.IsEnabled()) return true;
    }
    return false;
}

bool DSi::NdmaIsRunning(u32 cpu) const {
    for (u32 i = 0; i < 4; i++)
        if (Ndma[cpu * 4 + i].IsRunning()) return true;
    return false;
}

void DSi::RunNdmas(u32 cpu) {
    if (cpu == 0) {
        if (arm9Timestamp >= arm9Target) return;
        for (u32 i = 0; i < 4; i++) {
            // A full geometry FIFO holds the ARM9's bus.
            if (cpuStopMask & (1u << 31)) return;
            Ndma[i].Run();
        }
    } else {
        if (arm7Timestamp >= arm7Target) return;
        for (u32 i = 4; i < 8; i++) Ndma[i].Run();
    }
}

bool DSi::DmaIsModeActive(u32 cpu, u32 mode) {
    return NDS::DmaIsModeActive(cpu, mode) || NdmaIsModeActive(cpu, NdmaModeOf(mode));
}

bool DSi::DmaIsRunning(u32 cpu) { return NDS::DmaIsRunning(cpu) || NdmaIsRunning(cpu); }

void DSi::DmaCheckStart(u32 cpu, u32 mode) {
    NDS::DmaCheckStart(cpu, mode);
    CheckNdmas(cpu, NdmaModeOf(mode));
}

void DSi::DmaStopMode(u32 cpu, u32 mode) {
    NDS::DmaStopMode(cpu, mode);
    StopNdmas(cpu, NdmaModeOf(mode));
}

void DSi::AesCheckInputDma() { Aes.CheckInputDma(); }

void DSi::AesCheckOutputDma() { Aes.CheckOutputDma(); }

// ---------------------------------------------------------------------------
// Savestate

void DSi::DoSavestateConsole(Savestate* s) {
    SavestateSection(s, "DSIG");
    SavestateBytes(s, NwramA, NwramGroupSize);
    SavestateBytes(s, NwramB, NwramGroupSize);
    SavestateBytes(s, NwramC, NwramGroupSize);
    s->Var(ScfgRomControl);
    s->Var(ScfgClock9);
    s->Var(ScfgClock7);
    s->Var(ScfgExt[0]);
    s->Var(ScfgExt[1]);
    s->Var(ScfgCardControl);
    s->Var(CardRegister12);
    s->Var(CardPowerOffDelay);
    s->Var(ScfgResetControl);

    // The control words: the ARM9's copy of words 0-7, the ARM7's windows,
    // then the protection word. The tables are rebuilt from them on loading.
    u32 control[12];
    if (s->saving) {
        for (u32 i = 0; i < 8; i++) control[i] = NwramControl[0][i];
        for (u32 i = 0; i < 3; i++) control[8 + i] = NwramControl[1][5 + i];
        control[11] = NwramControl[0][8];
    } else {
        // The loaded timestamps already count cycles of the loaded clock, so
        // only the shift follows it; rescaling them would count twice.
        arm9ClockShift = (ScfgClock9 & 1) + 1;
        arm9.UpdateRegionTimings(0, 0x100000);
        NwramControl[0][8] = NwramControl[1][8] = 0;
    }
    SavestateBytes(s, control, sizeof(control));
    if (!s->saving && !s->error) ApplyNwramSettings(control);

    SecondCartSlot.DoSavestate(s);
    for (DSi_NdmaChannel& c : Ndma) c.DoSavestate(s);
    Aes.DoSavestate(s);
    Dsp.DoSavestate(s);
    I2CBus.DoSavestate(s);
    I2S.DoSavestate(s);
    Camera.DoSavestate(s);
    SdMmc.DoSavestate(s);
    Sdio.DoSavestate(s);
    UpdateVramTimings();
}

// ---------------------------------------------------------------------------
// The console's own code reaches the DSi through these when its type is 1.

void DsiRunNdmas(NDS& console, u32 cpu) { static_cast<DSi&>(console).RunNdmas(cpu); }
void DsiArm7SliceEnd(NDS& console) {
    DSi& dsi = static_cast<DSi&>(console);
    if (!dsi.SoftResetPending) return;
    dsi.SoftResetPending = false;
    dsi.SoftReset();
    dsi.arm7.halted = 2;
}
void DsiMixSample(NDS& console, s16* left, s16* right) { static_cast<DSi&>(console).I2S.MixSample(left, right); }
void DsiCheckNdmas(NDS& console, u32 cpu, u32 mode) { static_cast<DSi&>(console).CheckNdmas(cpu, mode); }

} // namespace Tessarin
