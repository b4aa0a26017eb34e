// Tessarin::DSi_MMCStorage: the card behind a port of the SD/MMC controller:
// the SD card (a FAT image, accessed by sector) on port 0, or the internal
// NAND (an eMMC; its image accessed by byte offset, blocks travelling as
// stored) on port 1. It answers the card commands the DSi's software issues
// (identification, addressing, status, block length, single and multiple
// block reads and writes, and the application commands for operating
// conditions, bus width, SD status and SCR) and keeps the card registers.
#pragma once

#include <variant>

#include "core/dsi/nand.h"
#include "core/dsi/sd_host.h"
#include "core/fat/fat_storage.h"

namespace Tessarin {

class DSi_MMCStorage : public DSi_SDDevice {
public:
    DSi_MMCStorage(DSi_SDController* host, DSi_NAND::NANDImage&& nand);
    DSi_MMCStorage(DSi_SDController* host, FATStorage&& sdCard);
    ~DSi_MMCStorage() override = default;

    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void SendCommand(u8 command, u32 argument) override;
    u32 ContinueTransfer() override;
    void SendAppCommand(u8 command, u32 argument);
    u32 ReadBlock(u64 address);
    u32 WriteBlock(u64 address);

    bool IsNand() const { return storage.index() == 2; }
    FATStorage* SdCardImage() { return std::get_if<FATStorage>(&storage); }
    DSi_NAND::NANDImage* NandImage() { return std::get_if<DSi_NAND::NANDImage>(&storage); }
    // Replaces the held storage; the read-only flag and CID stay.
    void SetStorage(FATStorage&& sdCard);
    void SetStorage(DSi_NAND::NANDImage&& nand);

    std::variant<std::monostate, FATStorage, DSi_NAND::NANDImage> storage;
    u8 cid[16] = {};
    u8 csd[16] = {};
    u32 cardStatus = 0;
    u32 ocr = 0;
    u32 rca = 0;
    u8 scr[8] = {};
    u8 sdStatus[64] = {};
    u32 blockSize = 0;
    u64 transferAddress = 0;
    u32 transferCommand = 0;

private:
    void Respond(u32 value) { Host->SendResponse(value, true); }
    void PushRegister(const u8* reg);
    void EnterState(u32 state) { cardStatus = (cardStatus & ~0x1E00u) | state << 9; }
    void HandOver(const u8* reg, u32 length);
};

} // namespace Tessarin
