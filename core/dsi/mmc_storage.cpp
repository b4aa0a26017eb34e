#include "core/dsi/mmc_storage.h"

#include <algorithm>
#include <cstring>

#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u8 kSdCardCid[16] = {0xBD, 0x12, 0x34, 0x56, 0x78, 0x03, 0x4D, 0x30,
                               0x30, 0x46, 0x50, 0x41, 0x00, 0x00, 0x15, 0x00};
constexpr u8 kCsd[16] = {0x40, 0x40, 0x96, 0xE9, 0x7F, 0xDB, 0xF6, 0xDF,
                         0x01, 0x59, 0x0F, 0x2A, 0x01, 0x26, 0x90, 0x00};
constexpr u8 kScr[8] = {0x00, 0x00, 0x2A, 0x01, 0x00, 0x00, 0x00, 0x00};

constexpr u32 kAppCommand = 0x20;
constexpr u32 kBlockAddressing = 1u << 30;

enum : u32 { kStateReady = 1, kStateIdent = 2, kStateTransfer = 4, kStateSending = 5 };

} // namespace

DSi_MMCStorage::DSi_MMCStorage(DSi_SDController* host, DSi_NAND::NANDImage&& nand) : DSi_SDDevice(host) {
    storage.emplace<DSi_NAND::NANDImage>(std::move(nand));
    ReadOnly = 0;
    std::memcpy(cid, std::get<DSi_NAND::NANDImage>(storage).Cid(), 16);
}

DSi_MMCStorage::DSi_MMCStorage(DSi_SDController* host, FATStorage&& sdCard) : DSi_SDDevice(host) {
    storage.emplace<FATStorage>(std::move(sdCard));
    ReadOnly = std::get<FATStorage>(storage).IsReadOnly() ? 1 : 0;
    std::memcpy(cid, kSdCardCid, 16);
}

void DSi_MMCStorage::SetStorage(FATStorage&& sdCard) {
    if (auto* held = std::get_if<FATStorage>(&storage))
        *held = std::move(sdCard);
    else
        storage.emplace<FATStorage>(std::move(sdCard));
}

void DSi_MMCStorage::SetStorage(DSi_NAND::NANDImage&& nand) {
    if (auto* held = std::get_if<DSi_NAND::NANDImage>(&storage))
        *held = std::move(nand);
    else
        storage.emplace<DSi_NAND::NANDImage>(std::move(nand));
}

void DSi_MMCStorage::Reset() {
    cardStatus = 0x00000100;
    ocr = 0x80FF8000;
    std::memcpy(csd, kCsd, 16);
    std::memcpy(scr, kScr, 8);
    std::memset(sdStatus, 0, sizeof sdStatus);
    blockSize = 512;
    transferAddress = 0;
    transferCommand = 0;
}

void DSi_MMCStorage::DoSavestate(Savestate* state) {
    SavestateSection(state, IsNand() ? "NAND" : "SDCR");
    SavestateBytes(state, cid, 16);
    SavestateBytes(state, csd, 16);
    state->Var(cardStatus);
    state->Var(ocr);
    state->Var(rca);
    SavestateBytes(state, scr, 8);
    SavestateBytes(state, sdStatus, 64);
    state->Var(blockSize);
    state->Var(transferAddress);
    state->Var(transferCommand);
    if (!state->saving && blockSize > 0x200) blockSize = 0x200;
}

void DSi_MMCStorage::PushRegister(const u8* reg) {
    for (int word = 3; word >= 0; word--) Host->SendResponse(LoadLE<u32>(reg + word * 4), word == 0);
}

void DSi_MMCStorage::SendCommand(u8 cmd, u32 arg) {
    if (cardStatus & kAppCommand) {
        cardStatus &= ~kAppCommand;
        SendAppCommand(cmd, arg);
        return;
    }
    const u32 s = cardStatus;
    switch (cmd) {
    case 0:
    case 6:
    case 7:
    case 13: Respond(s); return;
    case 1:
        if (!IsNand()) {
            PlatformLog(LogDebug, "CMD1 on SD card!!\n");
            return;
        }
        ocr = (ocr & 0xBF000000) | (arg & 0x00FFFFFF);
        Respond(ocr);
        EnterState(kStateReady);
        return;
    case 2:
        PushRegister(cid);
        EnterState(kStateIdent);
        return;
    case 10: PushRegister(cid); return;
    case 3:
        if (IsNand()) {
            rca = arg >> 16;
            Respond(s | 0x10000);
        } else {
            // The SD card always calls itself address 1 and answers with the
            // short status of an R6 response.
            PlatformLog(LogDebug, "CMD3 on SD card: TODO\n");
            Respond(0x10000 + ((s >> 8) & 0xC000) + ((s >> 6) & 0x2000) + (s & 0x1FFF));
        }
        return;
    case 8: Respond(arg); return;
    case 9: PushRegister(csd); return;
    case 12:
        cardStatus = (cardStatus & ~0x1E20u) | 0x800;
        if (auto* nand = NandImage()) nand->Flush();
        transferCommand = 0;
        Respond(cardStatus);
        return;
    case 16:
        blockSize = arg;
        if (blockSize > 0x200) {
            PlatformLog(LogWarn, "!! SD/MMC: BAD BLOCK LEN %d\n", int(arg));
            blockSize = 0x200;
        }
        EnterState(kStateTransfer);
        Respond(cardStatus);
        return;
    case 17:
    case 18:
    case 24:
    case 25: {
        transferAddress = arg;
        if (ocr & kBlockAddressing) {
            transferAddress = u64(arg) << 9;
            blockSize = 0x200;
        }
        transferCommand = cmd;
        Respond(s);
        bool read = cmd <= 18;
        transferAddress += read ? ReadBlock(transferAddress) : WriteBlock(transferAddress);
        EnterState(read ? kStateSending : kStateTransfer);
        return;
    }
    case 55:
        cardStatus |= kAppCommand;
        Respond(cardStatus);
        return;
    default: PlatformLog(LogWarn, "MMC: unknown CMD %d %08X\n", int(cmd), arg); return;
    }
}

void DSi_MMCStorage::HandOver(const u8* reg, u32 length) {
    // ReceiveData never reads past the register: a longer block is padded
    // with zeros.
    Host->ReceiveData(reg, length);
}

void DSi_MMCStorage::SendAppCommand(u8 cmd, u32 arg) {
    switch (cmd) {
    case 6:
    case 42: Respond(cardStatus); return;
    case 13:
        Respond(cardStatus);
        HandOver(sdStatus, sizeof sdStatus);
        return;
    case 41:
        ocr = (ocr & 0xBF000000) | (arg & (IsNand() ? 0x00FFFFFF : 0x40FFFFFF));
        Respond(ocr);
        EnterState(kStateReady);
        return;
    case 51:
        Respond(cardStatus);
        HandOver(scr, sizeof scr);
        return;
    default: PlatformLog(LogWarn, "MMC: unknown ACMD %d %08X\n", int(cmd), arg); return;
    }
}

u32 DSi_MMCStorage::ReadBlock(u64 address) {
    u32 length = std::min<u32>(blockSize, Host->blockLength);
    u32 within = u32(address & 0x1FF);
    // A block that would cross its sector is cut at the sector's end.
    length = std::min(length, 512 - within);
    u8 sector[512] = {};
    if (auto* card = SdCardImage()) {
        card->ReadSectors(u32(address >> 9), 1, sector);
    } else if (auto* nand = NandImage()) {
        nand->ReadRaw(address, length, sector + within);
    }
    return Host->ReceiveData(sector + within, length);
}

u32 DSi_MMCStorage::WriteBlock(u64 address) {
    u32 length = std::min<u32>(blockSize, Host->blockLength);
    u32 within = u32(address & 0x1FF);
    length = std::min(length, 512 - within);
    u8 sector[512] = {};
    FATStorage* card = SdCardImage();
    // A partial write keeps the rest of the sector.
    if (card && length < 0x200) card->ReadSectors(u32(address >> 9), 1, sector);
    u32 n = Host->TransmitData(sector + within, length);
    if (n != 0 && !ReadOnly) {
        if (card)
            card->WriteSectors(u32(address >> 9), 1, sector);
        else if (auto* nand = NandImage())
            nand->WriteRaw(address, n, sector + within);
    }
    return n;
}

u32 DSi_MMCStorage::ContinueTransfer() {
    u32 moved;
    switch (transferCommand) {
    case 17:
        transferCommand = 0;
        moved = ReadBlock(transferAddress);
        break;
    case 18: moved = ReadBlock(transferAddress); break;
    case 24:
        transferCommand = 0;
        moved = WriteBlock(transferAddress);
        break;
    case 25: moved = WriteBlock(transferAddress); break;
    default: return 0;
    }
    transferAddress += moved;
    return moved;
}

} // namespace Tessarin
