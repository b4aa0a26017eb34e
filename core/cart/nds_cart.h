// The DS cartridge slot and the cartridge kinds behind it. The slot holds the
// two CPUs' register blocks (ROM control and command, data port, save bus),
// times ROM words and save-bus bytes on the scheduler, and drives the inserted
// cartridge only through CartCommon's virtual operations.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/fat/fat_storage.h"
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

namespace NDSCart {

// One row of the built-in ROM list.
struct RomListEntry {
    u32 gameCode = 0;
    u32 romSize = 0;
    u32 saveMemType = 0;
};

enum CartTypeCode : u32 {
    CartType_Retail = 0x101,
    CartType_RetailNAND = 0x102,
    CartType_RetailIR = 0x103,
    CartType_RetailBT = 0x104,
    CartType_Homebrew = 0x201,
};

enum SaveChipKind : u32 {
    SaveChip_None = 0,
    SaveChip_TinyEeprom = 1,
    SaveChip_Eeprom = 2,
    SaveChip_Flash = 3,
    SaveChip_Nand = 4,
};

// Optional arguments of the ROM parser: the SD card of the homebrew and
// flash-card kinds, and the initial save image.
struct NDSCartArgs {
    std::optional<FatStorageParams> sdCard;
    std::unique_ptr<u8[]> saveData;
    u32 saveLength = 0;
};

class CartCommon {
public:
    CartCommon(const u8* rom, u32 romLength, u32 chipId, bool badDump, const RomListEntry& entry, u32 typeCode,
               void* userData);
    CartCommon(std::unique_ptr<u8[]>&& rom, u32 romLength, u32 chipId, bool badDump, const RomListEntry& entry,
               u32 typeCode, void* userData);
    virtual ~CartCommon();

    virtual void Reset();
    virtual void SetupDirectBoot(const std::string& romName, NDS& nds);
    virtual void DoSavestate(Savestate* state);
    virtual void SetResetLine(bool held);
    virtual void RomCommandStart(const u8* command);
    virtual u32 RomCommandReadWord();
    virtual void RomCommandWriteWord(u32 word);
    virtual void RomCommandEnd();
    virtual void SpiSelect();
    virtual void SpiRelease();
    virtual u8 SpiTransfer(u8 byte);
    virtual const u8* GetSaveMemory() const;
    virtual u8* GetSaveMemory();
    virtual u32 GetSaveMemoryLength() const;
    virtual void SetSaveMemory(const u8* data, u32 length);

    u32 Checksum() const;
    u32 ReadRomWord();
    const u8* GetBanner() const;

    u32 HeaderWord(u32 offset) const;
    u32 Arm9EntryAddress() const { return HeaderWord(0x24); }
    const u8* Rom() const { return rom.get(); }
    u32 RomLength() const { return romLength; }
    u32 ChipId() const { return chipId; }
    u32 TypeCode() const { return typeCode; }
    const RomListEntry& ListEntry() const { return romListEntry; }
    const u8* Header() const { return header; }
    bool HeldInReset() const { return heldInReset; }
    u32 CommandMode() const { return commandMode; }

protected:
    void* userData;
    bool heldInReset = false;
    std::unique_ptr<u8[]> rom;
    u32 romLength;
    u32 romMask;
    u32 chipId;
    bool dsiCart = false;
    bool dsiMode = false;
    u32 commandMode = 0;
    u8 lastCommand[8] = {};
    u32 dataAddress = 0;
    bool saveChipSelected = false;
    u8 header[0x1000] = {};
    RomListEntry romListEntry;
    u32 typeCode;

private:
    void Init(bool badDump);
};

// An ordinary game cartridge: ROM plus a save-memory chip on the serial bus.
class CartRetail : public CartCommon {
public:
    CartRetail(std::unique_ptr<u8[]>&& rom, u32 romLength, u32 chipId, bool badDump, const RomListEntry& entry,
               void* userData, std::unique_ptr<u8[]>&& saveData, u32 saveDataLength, u32 typeCode = CartType_Retail);
    CartRetail(const u8* rom, u32 romLength, u32 chipId, bool badDump, const RomListEntry& entry, void* userData,
               std::unique_ptr<u8[]>&& saveData, u32 saveDataLength, u32 typeCode = CartType_Retail);

    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void SpiSelect() override;
    void SpiRelease() override;
    u8 SpiTransfer(u8 byte) override;
    const u8* GetSaveMemory() const override { return saveMemory.get(); }
    u8* GetSaveMemory() override { return saveMemory.get(); }
    u32 GetSaveMemoryLength() const override { return saveLength; }
    void SetSaveMemory(const u8* data, u32 length) override;

    u32 ChipKind() const { return chipKind; }
    u8 Status() const { return status; }

protected:
    u8 SpiTransferTinyEeprom(u8 byte);
    u8 SpiTransferEeprom(u8 byte);
    u8 SpiTransferFlash(u8 byte);
    void StartWrite();

    std::unique_ptr<u8[]> saveMemory;
    u32 saveLength = 0;
    u32 chipKind = SaveChip_None;
    u32 bytePos = 0;
    u8 command = 0;
    u32 address = 0;
    u8 status = 0;
    u32 firstChanged = 0;
    u32 changedCount = 0;

private:
    void InitSave(std::unique_ptr<u8[]>&& saveData, u32 saveDataLength);
};

// A cartridge whose save memory is a NAND area reached through ROM commands.
class CartRetailNAND : public CartRetail {
public:
    CartRetailNAND(std::unique_ptr<u8[]>&& rom, u32 romLength, u32 chipId, const RomListEntry& entry, void* userData,
                   std::unique_ptr<u8[]>&& saveData, u32 saveDataLength);

    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void RomCommandStart(const u8* command) override;
    u32 RomCommandReadWord() override;
    void RomCommandWriteWord(u32 word) override;
    void SpiSelect() override {}
    void SpiRelease() override {}
    u8 SpiTransfer(u8) override { return 0xFF; }
    void SetSaveMemory(const u8* data, u32 length) override;

    void BuildSaveTail();
    u32 NandBase() const { return nandBase; }

private:
    bool WindowValid() const { return nandBase <= window && u64(window) < u64(nandBase) + saveLength; }
    u32 ReadSaveWord();

    u32 nandBase = 0;
    u32 window = 0;
    u8 writeBuffer[0x800] = {};
    u32 writePos = 0;
    u32 writeCount = 0;
    u8 idBlock[48] = {};
};

// An infrared unit in front of the serial save chip.
class CartRetailIR : public CartRetail {
public:
    CartRetailIR(std::unique_ptr<u8[]>&& rom, u32 romLength, u32 chipId, bool badDump, const RomListEntry& entry,
                 void* userData, std::unique_ptr<u8[]>&& saveData, u32 saveDataLength);
    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void SpiSelect() override;
    u8 SpiTransfer(u8 byte) override;

private:
    u8 irCommand = 0;
    u32 irByteCount = 0;
};

// A cartridge with a Bluetooth unit; its serial bus answers nothing.
class CartRetailBT : public CartRetail {
public:
    CartRetailBT(std::unique_ptr<u8[]>&& rom, u32 romLength, u32 chipId, const RomListEntry& entry, void* userData,
                 std::unique_ptr<u8[]>&& saveData, u32 saveDataLength);
    u8 SpiTransfer(u8) override { return 0; }
};

// The SD-card kinds: a cart that owns an SD card image and moves sectors
// through a one-sector buffer.
class CartSD : public CartCommon {
public:
    CartSD(const u8* rom, u32 romLength, u32 chipId, const RomListEntry& entry, void* userData,
           std::optional<FATStorage>&& sdCard = std::nullopt);
    CartSD(std::unique_ptr<u8[]>&& rom, u32 romLength, u32 chipId, const RomListEntry& entry, void* userData,
           std::optional<FATStorage>&& sdCard = std::nullopt);
    ~CartSD() override;

    const std::optional<FATStorage>& SdCard() const { return sdCard; }
    bool SdWritable() const { return sdCard && !sdCard->IsReadOnly(); }

protected:
    std::optional<FATStorage> sdCard;
    u32 sector = 0;
    u32 bufferPos = 0;
    u8 sectorBuffer[512] = {};
};

// A homebrew program: SD sectors through commands 0xC0 (read) and 0xC1
// (write), a DLDI driver patched in at reset, and at direct boot the ROM put
// on the card with its path passed as the program's argument.
class CartHomebrew : public CartSD {
public:
    using CartSD::CartSD;

    void Reset() override;
    void SetupDirectBoot(const std::string& romName, NDS& nds) override;
    void RomCommandStart(const u8* command) override;
    u32 RomCommandReadWord() override;
    void RomCommandWriteWord(u32 word) override;
    void RomCommandEnd() override;

    void ApplyDldiPatch(const u8* driver, u32 length, bool readOnly);
    void DldiPatch(u8* area, u32 position, const u8* driver, u32 length, bool readOnly);
};

// An R4-style flash cart running its own menu firmware from the SD card.
class CartR4 : public CartSD {
public:
    CartR4(const u8* rom, u32 romLength, u32 chipId, const RomListEntry& entry, void* userData, int variant,
           u32 languageCode, std::optional<FATStorage>&& sdCard = std::nullopt);
    CartR4(std::unique_ptr<u8[]>&& rom, u32 romLength, u32 chipId, const RomListEntry& entry, void* userData,
           int variant, u32 languageCode, std::optional<FATStorage>&& sdCard = std::nullopt);

    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void RomCommandStart(const u8* command) override;
    u32 RomCommandReadWord() override;
    void RomCommandWriteWord(u32 word) override;
    void RomCommandEnd() override;

    // Byte position in the SD image of `offset` within the file whose chain
    // starts at `cluster`; 0xFFFFFFFF when the chain does not reach it.
    u32 SaveFileOffset(u32 cluster, u32 offset);
    u8 MenuStatus() const { return menuStatus; }
    u32 RomFileCluster() const { return romFileCluster; }
    u32 SaveFileCluster() const { return saveFileCluster; }

private:
    u32 romFileCluster = 0;
    u32 saveFileCluster = 0;
    u8 secondBuffer[512] = {};
    u32 secondBufferPos = 0;
    u8 menuStatus = 0;
    int variant;
    u32 languageCode;
};

// The built-in DLDI driver image (assembled from core/cart/dldi).
const u8* DldiDriverImage();
u32 DldiDriverImageLength();

class CartSlot;

// One CPU's view of the slot's registers, with its ROM transfer in flight.
struct CartSlotRegisters {
    CartSlot* slot = nullptr;
    u8 cpu = 0;
    u32 romEvent = 0;
    u32 saveEvent = 0;
    u16 AUXSPICNT = 0;
    u8 AUXSPIDATA = 0;
    u32 ROMCNT = 0;
    u8 command[8] = {};
    u32 transferPos = 0;
    u32 transferLen = 0;
    u32 fifo[2] = {};
    u32 cpuIndex = 0;
    u32 cartIndex = 0;
    u32 wordCount = 0;
    bool stepPending = false;
    bool saveChipHeld = false;
};

class CartSlot {
public:
    CartSlot(NDS& nds, u8 interfaceIndex = 0, std::unique_ptr<CartCommon>&& cart = nullptr);
    ~CartSlot();
    CartSlot(const CartSlot&) = delete;
    CartSlot& operator=(const CartSlot&) = delete;

    void Reset();
    void InsertCart(std::unique_ptr<CartCommon>&& cart);
    std::unique_ptr<CartCommon> EjectCart();
    void SetupDirectBoot(const std::string& romName);
    void SetAccessCpu(u8 cpu);
    void SetPowerState(u8 state);
    void SetSlotMapping(u8 index);
    void RaiseCardIrq();
    void SetSaveMemory(const u8* data, u32 length);
    void ApplyResetLine();
    void DoSavestate(Savestate* state);

    // Register operations of one CPU's block (0 ARM9, 1 ARM7).
    void WriteSpiCnt(u32 cpu, u16 value, u16 mask);
    u8 ReadSpiData(u32 cpu);
    void WriteSpiData(u32 cpu, u8 byte);
    void WriteRomCnt(u32 cpu, u32 value, u32 mask);
    u32 ReadRomData(u32 cpu);
    void WriteRomData(u32 cpu, u32 word, u32 mask = 0xFFFFFFFF);
    void WriteRomCommand(u32 cpu, u32 index, u8 byte);
    void RetriggerDma(u32 cpu);
    u16 ReadSpiCnt(u32 cpu) const { return regs[cpu].AUXSPICNT; }
    u32 ReadRomCnt(u32 cpu) const { return regs[cpu].ROMCNT; }

    // Scheduler callbacks; the parameter is unused, the owner is the block.
    static void RomPrepareWord(void* owner, u32 param);
    static void RomWriteStep(void* owner, u32 param);
    static void RomTransferEnd(void* owner, u32 param);
    static void SpiTransferDone(void* owner, u32 param);

    NDS& nds;
    u8 interfaceIndex;
    u8 mapping;
    u32 transferIrq = 19;
    u32 cardIrq = 20;
    CartSlotRegisters regs[2];
    u8 accessCpu = 0;
    u8 powerState = 0;
    bool cartActive = false;
    std::unique_ptr<CartCommon> cart;

private:
    void DmaCheck(CartSlotRegisters& r);
    bool OwnsBus(const CartSlotRegisters& r) const { return cartActive && r.cpu == accessCpu; }
    u32 CyclesPerByte(const CartSlotRegisters& r) const { return (r.ROMCNT & (1u << 27)) ? 8 : 5; }
    u32 WordDelay(const CartSlotRegisters& r) const;
    void EndTransfer(CartSlotRegisters& r);
    void DoSavestateRegisters(Savestate* state, CartSlotRegisters& r);
};

// Buffer helpers of the cartridge code.
std::pair<std::unique_ptr<u8[]>, u32> PadRomToPowerOfTwo(std::unique_ptr<u8[]>&& rom, u32 length);
std::pair<std::unique_ptr<u8[]>, u32> CopyToPowerOfTwoBuffer(const u8* data, u32 length);
std::unique_ptr<u8[]> CopyBytes(const u8* data, u32 length);

bool FindRomListEntry(u32 gameCode, RomListEntry* entry);
// Bytes of save memory of a ROM list save type (0 for none or an unknown type).
u32 SaveMemoryLength(u32 saveMemType);
bool HeaderBinariesEnd(u32 address, const u8* header);

// Builds the cartridge of the right kind for a ROM image, or none after a log
// line. Takes the ROM buffer (and the save image in the arguments) over.
std::unique_ptr<CartCommon> ParseRom(std::unique_ptr<u8[]>&& rom, u32 romLength, void* userData = nullptr,
                                     NDSCartArgs* args = nullptr);
std::unique_ptr<CartCommon> ParseRomCopy(const u8* rom, u32 romLength, void* userData = nullptr,
                                         NDSCartArgs* args = nullptr);

} // namespace NDSCart
} // namespace Tessarin
