// Tessarin::DSi: the DSi variant of the console object. It overrides every
// virtual operation of Tessarin::NDS, handles the DSi-only memory and
// registers itself (SCFG, NWRAM, new DMA, the second card interface and the
// DSi devices) and passes everything else on to the DS console underneath.
// It boots through the console's own BIOS images, by loading the boot
// binaries from the NAND image, or directly from a cartridge.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "core/dsi/aes_engine.h"
#include "core/dsi/dsi_camera.h"
#include "core/dsi/dsi_dsp.h"
#include "core/dsi/dsi_i2c.h"
#include "core/dsi/dsi_i2s.h"
#include "core/dsi/dsi_tsc.h"
#include "core/dsi/dsi_ndma.h"
#include "core/dsi/nand.h"
#include "core/dsi/sd_host.h"
#include "core/fat/fat_storage.h"
#include "core/nds.h"

namespace Tessarin {

constexpr u32 kDsiBiosSize = 0x10000;
constexpr u32 kNwramGroupSize = 0x40000;

// Interrupts of the DSi's devices: ARM9 IF bits, and bits of the ARM7's IF2.
enum : u32 {
    IRQ_DSi_Camera = 25,
    IRQ_DSi_NdmaFirst = 28,
    IRQ2_DSi_PowerButton = 6,
    IRQ2_DSi_MicFifo = 14,
};

// Scheduler events of the console's own: power-off of each card slot.
enum : int {
    Event_DSi_CartPowerOff1 = 23,
    Event_DSi_CartPowerOff2 = 24,
};

// CRC-32 of the console's own ARM9i and ARM7i BIOS images, over their first
// 32 KiB and over the whole 64 KiB. With them a reset tells a BIOS dumped
// without its protected upper half from a complete one; without them every
// pair of images counts as complete.
struct DsiBiosCrcs {
    u32 arm9iFirstHalf = 0;
    u32 arm9iWhole = 0;
    u32 arm7iFirstHalf = 0;
    u32 arm7iWhole = 0;
    bool known = false;
};

struct DSiArgs : NdsArgs {
    std::vector<u8> arm9iBios;
    std::vector<u8> arm7iBios;
    std::optional<DSi_NAND::NANDImage> nandImage;
    std::optional<FATStorage> sdCard;
    bool dspHle = false;
    // Builds the DSP interpreter; none leaves the interpreter's place empty.
    DspInterpreterFactory dspInterpreter = nullptr;
    DsiBiosCrcs ownBiosCrcs;
};

class DSi final : public NDS {
public:
    explicit DSi(DSiArgs&& args, void* userData = nullptr);
    ~DSi() override;

    // The console's virtual operations.
    void Reset() override;
    void Stop(int reason) override;
    void SetNdsCart(std::unique_ptr<NDSCart::CartCommon> cart) override;
    std::unique_ptr<NDSCart::CartCommon> EjectNdsCart() override;
    bool NeedsDirectBoot() override;
    void SetupDirectBootMemory() override;
    bool DmaIsModeActive(u32 cpu, u32 mode) override;
    bool DmaIsRunning(u32 cpu) override;
    void DmaCheckStart(u32 cpu, u32 mode) override;
    void DmaStopMode(u32 cpu, u32 mode) override;
    u8 ARM9Read8(u32 addr) override;
    u16 ARM9Read16(u32 addr) override;
    u32 ARM9Read32(u32 addr) override;
    void ARM9Write8(u32 addr, u8 val) override;
    void ARM9Write16(u32 addr, u16 val) override;
    void ARM9Write32(u32 addr, u32 val) override;
    bool ARM9GetMemRegion(u32 addr, bool write, MemRegion* region) override;
    u8 ARM7Read8(u32 addr) override;
    u16 ARM7Read16(u32 addr) override;
    u32 ARM7Read32(u32 addr) override;
    void ARM7Write8(u32 addr, u8 val) override;
    void ARM7Write16(u32 addr, u16 val) override;
    void ARM7Write32(u32 addr, u32 val) override;
    bool ARM7GetMemRegion(u32 addr, bool write, MemRegion* region) override;
    u8 ARM9IORead8(u32 addr) override;
    u16 ARM9IORead16(u32 addr) override;
    u32 ARM9IORead32(u32 addr) override;
    void ARM9IOWrite8(u32 addr, u8 val) override;
    void ARM9IOWrite16(u32 addr, u16 val) override;
    void ARM9IOWrite32(u32 addr, u32 val) override;
    u8 ARM7IORead8(u32 addr) override;
    u16 ARM7IORead16(u32 addr) override;
    u32 ARM7IORead32(u32 addr) override;
    void ARM7IOWrite8(u32 addr, u8 val) override;
    void ARM7IOWrite16(u32 addr, u16 val) override;
    void ARM7IOWrite32(u32 addr, u32 val) override;
    u32 SavestateConfigWord() override;
    void DoSavestateConsole(Savestate* state) override;

    void DSiReset();
    void SoftReset();
    bool DSiLoadNand();
    void SetDspHle(bool hle);
    u64 ConsoleId() const;

    // Register side effects.
    void SetClock9(u16 value);
    void SetMainRamSize(u32 code);
    void ApplyDeferredRamSize();
    void WriteCardControl(u16 value, u16 mask);
    void UpdateVramTimings();
    void WriteScfgExt9(u32 value);
    void WriteScfgExt7(u32 value);
    bool Arm9RegisterAccessible(u32 addr) const;
    bool Arm7RegisterAccessible(u32 addr) const;

    // Card slots.
    void SetCartInserted(bool inserted);
    static void CartPowerOffDone(void* owner, u32 slot);

    // NWRAM banks and windows.
    void DSiMapNwram(u32 bank, u8 value);
    void MapNwramB(u32 bank, u8 value);
    void MapNwramC(u32 bank, u8 value);
    void MapNwramRange(u32 cpu, u32 group, u32 value);
    void WriteNwramProtection(u32 value);
    // Bank byte `index` of the 20 at 0x04004040: A banks, then B, then C.
    void WriteNwramBankByte(u32 index, u8 value);
    // Applies twelve words of NWRAM settings (bank bytes, both CPUs' windows,
    // protection), as the NAND and cartridge headers hold them.
    void ApplyNwramSettings(const u32* words);
    // Byte of bank `bank` of group 0 (A), 1 (B) or 2 (C).
    u8 NwramBankByte(u32 group, u32 bank) const;

    // New DMA.
    void CheckNdmas(u32 cpu, u32 mode);
    void StopNdmas(u32 cpu, u32 mode);
    void RunNdmas(u32 cpu);
    bool NdmaIsModeActive(u32 cpu, u32 mode) const;
    bool NdmaIsRunning(u32 cpu) const;
    // The ARM7 channels ask the AES engine for its DMA requests after a burst.
    void AesCheckInputDma();
    void AesCheckOutputDma();

    // The DSP unit's side: one sample step (its output pair for the I2S mix)
    // and its reset line.
    void DspSampleClock(s16* left, s16* right, s16 micSample);
    void DspSetResetLine(bool released) { Dsp.SetResetLine(released); }

    bool FullBiosBoot = false;
    u16 ScfgRomControl = 0;
    u16 ScfgClock9 = 0;
    u32 ScfgExt[2] = {};
    u8 Arm9iBios[kDsiBiosSize] = {};
    u8 Arm7iBios[kDsiBiosSize] = {};
    // Controller 0 holds the SD card and the NAND; controller 1's port 0 is
    // the wireless module's.
    DSi_SDController SdMmc;
    DSi_SDController Sdio;

    u32 NwramGroupSize = 0;
    u8* NwramA = nullptr;
    u8* NwramB = nullptr;
    u8* NwramC = nullptr;
    u8* NwramMapA[2][4] = {};
    u8* NwramMapB[3][8] = {};
    u8* NwramMapC[3][8] = {};
    u32 NwramStart[2][3] = {};
    u32 NwramEnd[2][3] = {};
    u32 NwramSlotMask[2][3] = {};

    NDSCart::CartSlot SecondCartSlot;
    DSi_I2CBus I2CBus;
    DSi_I2S I2S;
    DSi_CameraInterface Camera;
    DSi_AESEngine Aes;
    DSi_DSP Dsp;

    u16 ScfgClock7 = 0;
    u16 ScfgCardControl = 0;
    u16 CardRegister12 = 0;
    u16 CardPowerOffDelay = 0;
    u16 ScfgResetControl = 0;
    u32 NwramControl[2][9] = {};
    u32 NdmaGlobalControl[2] = {};
    DSi_NdmaChannel Ndma[8];
    u8 Port4C00[5] = {};

    DsiBiosCrcs OwnBiosCrcs;
    // The power controller asked the ARM7 for a soft reset; it happens when
    // the ARM7's slice ends.
    bool SoftResetPending = false;

private:
    template <typename T>
    T Arm9Read(u32 addr);
    template <typename T>
    void Arm9Write(u32 addr, T val);
    template <typename T>
    T Arm7Read(u32 addr);
    template <typename T>
    void Arm7Write(u32 addr, T val);
    void Arm9VramByteWrite(u32 addr, u8 val);
    void DecideFullBiosBoot();
    void ResetScfg(bool keepCardRegisters);
    void ClearNwram();
    void RebuildNwramTable(u32 group);
    void ScheduleCartPowerOff(u32 slot);
    NDSCart::CartSlot& SlotAt(u32 slot) { return slot == 0 ? ndsCartSlot : SecondCartSlot; }
    void SetupDirectBootDsiMode(const NDSCart::CartCommon& cart);
    void CopyNandSystemFiles();
    void LoadNandBootBinary(DSi_NAND::NANDImage& nand, u32 cpu, const u32* info);
    void SetupDirectBootDsMode(const NDSCart::CartCommon& cart);
};

} // namespace Tessarin
