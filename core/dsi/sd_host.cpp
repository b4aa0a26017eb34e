#include "core/dsi/sd_host.h"

#include "core/dsi/mmc_storage.h"
#include "core/dsi/nand.h"
#include "core/fat/fat_storage.h"
#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

enum : u32 {
    kFlagResponseEnd = 0,
    kFlagDataEnd = 2,
    kFlagReceiveReady = 24,
    kFlagTransmitRequest = 25,
};

constexpr u32 kMaskResetValue = 0x8B7F031D;

} // namespace

DSi_SDController::DSi_SDController(NDS& c, std::optional<DSi_NAND::NANDImage>&& nand,
                                   std::optional<FATStorage>&& sdCard)
    : console(c), number(0) {
    fifo16[0].Clear();
    fifo16[1].Clear();
    fifo32.Clear();
    console.RegisterEventFuncs(kSdMmcEvent, this, {TransmitDone, ReceiveReady});
    if (sdCard) {
        ports[0] = std::make_unique<DSi_MMCStorage>(this, std::move(*sdCard));
        sdCard.reset();
    }
    if (nand) {
        ports[1] = std::make_unique<DSi_MMCStorage>(this, std::move(*nand));
        nand.reset();
    }
}

DSi_SDController::DSi_SDController(NDS& c) : console(c), number(1) {
    fifo16[0].Clear();
    fifo16[1].Clear();
    fifo32.Clear();
    console.RegisterEventFuncs(kSdioEvent, this, {TransmitDone, ReceiveReady});
}

DSi_SDController::~DSi_SDController() {
    console.UnregisterEventFuncs(EventId());
    ports[1].reset();
    ports[0].reset();
}

void DSi_SDController::Reset() {
    portSelect = number == 0 ? 0x0200 : 0x0100;
    softReset = 7;
    command = 0;
    currentFifo = 0;
    fifo16[0].Clear();
    fifo16[1].Clear();
    fifo32.Clear();
    sdClockControl = 0;
    sdOption = 0;
    irqStatus = 0;
    argument = 0;
    for (u16& r : response) r = 0;
    irqMask = kMaskResetValue;
    cardIrqStatus = 0;
    cardIrqMask = 0xC007;
    cardIrqControl = 0;
    dataControl = 0;
    data32Control = 0;
    transferRequest = false;
    data32Mode = 0;
    blockCount = 0;
    blockCount32 = 0;
    remainingBlocks = 0;
    blockLength = 0;
    blockLength32 = 0;
    stopAction = 0;
    for (auto& p : ports)
        if (p) p->Reset();
}

void DSi_SDController::DoSavestate(Savestate* state) {
    SavestateSection(state, number == 0 ? "SDMM" : "SDIO");
    state->Var(portSelect);
    state->Var(softReset);
    state->Var(sdClockControl);
    state->Var(sdOption);
    state->Var(irqStatus);
    state->Var(irqMask);
    state->Var(cardIrqStatus);
    state->Var(cardIrqMask);
    state->Var(cardIrqControl);
    state->Var(dataControl);
    state->Var(data32Control);
    state->Var(data32Mode);
    state->Var(blockCount);
    state->Var(blockCount32);
    state->Var(remainingBlocks);
    state->Var(blockLength);
    state->Var(blockLength32);
    state->Var(stopAction);
    state->Var(command);
    state->Var(argument);
    SavestateBytes(state, response, 8); // halfwords 0-3 only
    state->Var(currentFifo);
    fifo16[0].DoSavestate(state);
    fifo16[1].DoSavestate(state);
    fifo32.DoSavestate(state);
    if (!state->saving) {
        currentFifo &= 1;
        if (blockLength > 0x200) blockLength = 0x200;
    }
    for (auto& p : ports)
        if (p) p->DoSavestate(state);
}

FATStorage* DSi_SDController::SdCardImage() {
    auto* card = number == 0 ? dynamic_cast<DSi_MMCStorage*>(ports[0].get()) : nullptr;
    return card ? card->SdCardImage() : nullptr;
}

const FATStorage* DSi_SDController::SdCardImage() const { return const_cast<DSi_SDController*>(this)->SdCardImage(); }

DSi_NAND::NANDImage* DSi_SDController::NandImage() {
    auto* card = number == 0 ? dynamic_cast<DSi_MMCStorage*>(ports[1].get()) : nullptr;
    return card ? card->NandImage() : nullptr;
}

const DSi_NAND::NANDImage* DSi_SDController::NandImage() const {
    return const_cast<DSi_SDController*>(this)->NandImage();
}

void DSi_SDController::SetSdCardImage(FATStorage&& image) {
    if (number != 0) return;
    if (auto* card = dynamic_cast<DSi_MMCStorage*>(ports[0].get()))
        card->SetStorage(std::move(image));
    else
        ports[0] = std::make_unique<DSi_MMCStorage>(this, std::move(image));
}

void DSi_SDController::SetSdCardImage(std::optional<FATStorage>&& image) {
    if (number != 0) return;
    if (!image) {
        ports[0].reset();
        return;
    }
    SetSdCardImage(std::move(*image));
    image.reset();
}

void DSi_SDController::SetNandImage(std::optional<DSi_NAND::NANDImage>&& image) {
    if (number != 0) return;
    if (!image) {
        ports[1].reset();
        return;
    }
    if (auto* card = dynamic_cast<DSi_MMCStorage*>(ports[1].get()))
        card->SetStorage(std::move(*image));
    else
        ports[1] = std::make_unique<DSi_MMCStorage>(this, std::move(*image));
    image.reset();
}

void DSi_SDController::AttachDevice(u32 port, std::unique_ptr<DSi_SDDevice> device) {
    ports[port & 1] = std::move(device);
}

void DSi_SDController::RequestNdma() {
    if (CheckNdmas) CheckNdmas(1, NdmaMode());
}

u16 DSi_SDController::Read(u32 address) {
    u32 offset = address & 0x1FF;
    switch (offset) {
    case 0x000: return command;
    case 0x002: return portSelect & 0x030F;
    case 0x004: return u16(argument);
    case 0x006: return u16(argument >> 16);
    case 0x008: return stopAction;
    case 0x00A: return blockCount;
    case 0x00C:
    case 0x00E:
    case 0x010:
    case 0x012:
    case 0x014:
    case 0x016:
    case 0x018:
    case 0x01A: return response[(offset - 0x00C) / 2];
    case 0x01C: {
        u16 value;
        if (number == 0) {
            value = u16(irqStatus & 0x031D);
            // Card present, and not write-protected unless the card says so.
            if (ports[0]) value |= ports[0]->ReadOnly ? 0x20 : 0xA0;
        } else {
            value = u16((irqStatus & 0x031F) | 0xA0);
        }
        return value;
    }
    case 0x01E: return u16((irqStatus >> 16) & 0x8B7F);
    case 0x020: return u16(irqMask & 0x031D);
    case 0x022: return u16((irqMask >> 16) & 0x8B7F);
    case 0x024: return sdClockControl;
    case 0x026: return blockLength;
    case 0x028: return sdOption;
    case 0x02C:
    case 0x02E: return 0;
    case 0x030: return ReadFifo16();
    case 0x034: return cardIrqControl;
    case 0x036: return cardIrqStatus;
    case 0x038: return cardIrqMask;
    case 0x0D8: return dataControl;
    case 0x0E0: return softReset;
    case 0x0F6: return 0;
    case 0x100: return data32Control;
    case 0x102:
    case 0x106:
    case 0x10A: return 0;
    case 0x104: return blockLength32;
    case 0x108: return blockCount32;
    default: PlatformLog(LogWarn, "unknown %s read %08X @ %08X\n", LogName(), address, console.GetPc(1)); return 0;
    }
}

void DSi_SDController::Write(u32 address, u16 value) {
    u32 offset = address & 0x1FF;
    switch (offset) {
    case 0x000: IssueCommand(value); return;
    case 0x002: portSelect = u16((value & 0x040F) | (portSelect & 0x0300)); return;
    case 0x004: argument = (argument & 0xFFFF0000) | value; return;
    case 0x006: argument = (argument & 0x0000FFFF) | u32(value) << 16; return;
    case 0x008: stopAction = value & 0x0101; return;
    case 0x00A:
        blockCount = value;
        remainingBlocks = value;
        return;
    case 0x01C: irqStatus &= value | 0xFFFF0000u; return;
    case 0x01E: irqStatus &= u32(value) << 16 | 0xFFFFu; return;
    case 0x020: {
        u32 old = irqMask;
        irqMask = (irqMask & 0x8B7F0000) | (value & 0x031D);
        UpdateIrq(old);
        return;
    }
    case 0x022: {
        u32 old = irqMask;
        irqMask = (irqMask & 0x031D) | u32(value & 0x8B7F) << 16;
        UpdateIrq(old);
        return;
    }
    case 0x024: sdClockControl = value & 0x03FF; return;
    case 0x026: {
        u16 length = value & 0x03FF;
        blockLength = length >= 0x200 ? 0x200 : length;
        return;
    }
    case 0x028: sdOption = value & 0xC1FF; return;
    case 0x030: WriteFifo16(value); return;
    case 0x034:
        cardIrqControl = value & 0x0305;
        if (value & 1) SetCardIrq();
        return;
    case 0x036: cardIrqStatus &= value; return;
    case 0x038: {
        u16 old = cardIrqMask;
        cardIrqMask = value & 0xC007;
        UpdateCardIrq(old);
        return;
    }
    case 0x0D8:
        dataControl = value & 0x0022;
        RecomputeData32Mode(value, data32Control);
        return;
    case 0x0E0: WriteSoftReset(value); return;
    case 0x100:
        if (value & (1u << 10)) fifo32.Clear();
        data32Control = u16((value & 0x1802) | (data32Control & 0x0300));
        RecomputeData32Mode(value, dataControl);
        return;
    case 0x102:
    case 0x106:
    case 0x10A: return;
    case 0x104: blockLength32 = value & 0x03FF; return;
    case 0x108: blockCount32 = value; return;
    default: PlatformLog(LogWarn, "unknown %s write %08X %04X\n", LogName(), address, value); return;
    }
}

void DSi_SDController::RecomputeData32Mode(u16 written, u16 other) { data32Mode = ((written & other) >> 1) & 1; }

void DSi_SDController::IssueCommand(u16 value) {
    command = value;
    DSi_SDDevice* device = Selected();
    if (!device) {
        PlatformLog(LogDebug, "%s: SENDING CMD %04X TO NULL DEVICE\n", LogName(), value);
        return;
    }
    u32 type = (value >> 6) & 3;
    if (type >= 2) {
        PlatformLog(LogWarn, "%s: unknown command type %d, %02X %08X\n", LogName(), int(type), value & 0x3F,
                    argument);
        return;
    }
    device->SendCommand(u8(value & 0x3F), argument);
}

void DSi_SDController::WriteSoftReset(u16 value) {
    if (!(value & 1) && (softReset & 1)) {
        PlatformLog(LogDebug, "%s: RESET\n", LogName());
        stopAction = 0;
        for (u16& r : response) r = 0;
        irqStatus = 0;
        sdClockControl &= u16(~0x0500);
        sdOption = 0x40EE;
        for (auto& p : ports)
            if (p) p->Reset();
    }
    softReset = u16((value & 1) | 6);
}

void DSi_SDController::SendResponse(u32 value, bool last) {
    for (int word = 3; word > 0; word--) {
        response[word * 2] = response[(word - 1) * 2];
        response[word * 2 + 1] = response[(word - 1) * 2 + 1];
    }
    response[0] = u16(value);
    response[1] = u16(value >> 16);
    if (last) SetIrqFlag(kFlagResponseEnd);
}

void DSi_SDController::SetIrqFlag(u32 bit) {
    u32 old = irqStatus;
    irqStatus |= 1u << bit;
    if (!(old & ~irqMask) && (irqStatus & ~irqMask)) console.SetIrq2(ControllerIrq());
}

void DSi_SDController::ClearIrqFlag(u32 bit) { irqStatus &= ~(1u << bit); }

void DSi_SDController::UpdateIrq(u32 oldMask) {
    if (!(irqStatus & ~oldMask) && (irqStatus & ~irqMask)) console.SetIrq2(ControllerIrq());
}

void DSi_SDController::SetCardIrq() {
    if (!(cardIrqControl & 1)) return;
    u16 old = cardIrqStatus;
    DSi_SDDevice* device = Selected();
    if (device && device->IrqPending)
        cardIrqStatus |= 1;
    else
        cardIrqStatus &= u16(~1);
    if (!(old & ~cardIrqMask) && (cardIrqStatus & ~cardIrqMask)) {
        console.SetIrq2(ControllerIrq());
        console.SetIrq2(CardIrq());
    }
}

void DSi_SDController::UpdateCardIrq(u16 oldMask) {
    if (!(cardIrqStatus & ~oldMask) && (cardIrqStatus & ~cardIrqMask)) {
        console.SetIrq2(ControllerIrq());
        console.SetIrq2(CardIrq());
    }
}

void DSi_SDController::UpdateFifo32Flags() {
    if (!data32Mode) return;
    auto enabled = [](u16 v) { return ((v & 0x0800) && (v & 0x0100)) || ((v & 0x1000) && !(v & 0x0200)); };
    bool before = enabled(data32Control);
    data32Control &= u16(~0x0300);
    if (fifo32.Level() >= u32(blockLength32) / 4) data32Control |= 0x0100;
    if (!fifo32.IsEmpty()) data32Control |= 0x0200;
    if (!before && enabled(data32Control)) console.SetIrq2(ControllerIrq());
}

u32 DSi_SDController::ReceiveData(const u8* data, u32 length) {
    if (length != blockLength) {
        PlatformLog(LogWarn, "!! BAD BLOCKLEN\n");
    }
    u32 used = blockLength;
    // Bytes the card did not supply (a shorter block) read as zeros.
    auto byteAt = [&](u32 i) -> u16 { return i < length ? data[i] : 0; };
    RingFifo<u16, 256>& back = fifo16[currentFifo ^ 1];
    for (u32 i = 0; i < used; i += 2) {
        u16 half = u16(byteAt(i) | byteAt(i + 1) << 8);
        if (!back.IsFull()) back.Push(half);
    }
    console.ScheduleEvent(EventId(), false, kSdBlockCycles, 1, 0);
    return used;
}

u32 DSi_SDController::TransmitData(u8* buffer, u32 length) {
    transferRequest = true;
    RingFifo<u16, 256>& current = fifo16[currentFifo];
    if (data32Mode) {
        if (fifo32.Level() * 4 < length) {
            if (fifo32.IsEmpty()) {
                SetIrqFlag(kFlagTransmitRequest);
                RequestNdma();
            }
            return 0;
        }
        if (!current.IsEmpty())
            PlatformLog(LogWarn, "VERY BAD!! TRYING TO DRAIN FIFO32 INTO FIFO16 BUT IT CONTAINS SHIT ALREADY\n");
        while (current.Level() * 2 < blockLength && !fifo32.IsEmpty()) {
            u32 word = fifo32.Pop();
            if (!current.IsFull()) current.Push(u16(word));
            if (!current.IsFull()) current.Push(u16(word >> 16));
        }
        UpdateFifo32Flags();
        if (blockCount32 >= 2) blockCount32--;
    } else if (current.Level() * 2 < length) {
        if (current.IsEmpty()) SetIrqFlag(kFlagTransmitRequest);
        return 0;
    }
    for (u32 n = 0; n < length / 2; n++) {
        // An empty FIFO gives its last halfword again.
        u16 half = current.IsEmpty() ? current.LastPopped() : current.Pop();
        buffer[n * 2] = u8(half);
        buffer[n * 2 + 1] = u8(half >> 8);
    }
    currentFifo ^= 1;
    remainingBlocks--;
    console.ScheduleEvent(EventId(), false, kSdBlockCycles, 0, 0);
    return length;
}

void DSi_SDController::CheckTransmit() {
    if (!transferRequest) return;
    bool blockIn = data32Mode ? fifo32.Level() * 4 >= blockLength32 : fifo16[currentFifo].Level() * 2 >= blockLength;
    if (blockIn)
        if (DSi_SDDevice* device = Selected()) device->ContinueTransfer();
}

u16 DSi_SDController::ReadFifo16() {
    RingFifo<u16, 256>& current = fifo16[currentFifo];
    if (current.IsEmpty()) return 0;
    u16 value = current.Pop();
    if (current.IsEmpty()) CheckReceiveDone();
    return value;
}

void DSi_SDController::WriteFifo16(u16 value) {
    RingFifo<u16, 256>& current = fifo16[currentFifo];
    if (current.IsFull()) {
        PlatformLog(LogError, "!!!! %s FIFO (16) FULL\n", LogName());
        return;
    }
    current.Push(value);
    CheckTransmit();
}

u32 DSi_SDController::ReadFifo32() {
    if (!data32Mode || fifo32.IsEmpty()) return 0;
    u32 value = fifo32.Pop();
    if (fifo32.IsEmpty()) {
        CheckReceiveDone();
        if (data32Mode) UpdateFifo32Flags();
    } else {
        UpdateFifo32Flags();
    }
    return value;
}

void DSi_SDController::WriteFifo32(u32 value) {
    if (!data32Mode) return;
    if (fifo32.IsFull()) {
        PlatformLog(LogError, "!!!! %s FIFO (32) FULL\n", LogName());
        return;
    }
    fifo32.Push(value);
    if (transferRequest && fifo32.Level() * 4 >= blockLength32) {
        if (DSi_SDDevice* device = Selected()) device->ContinueTransfer();
        if (data32Mode) UpdateFifo32Flags();
    } else {
        UpdateFifo32Flags();
    }
}

void DSi_SDController::CheckSwapFifo() {
    if (fifo16[currentFifo ^ 1].Level() * 2 >= blockLength) currentFifo ^= 1;
}

void DSi_SDController::DrainToFifo32() {
    if (!data32Mode) return;
    if (!fifo32.IsEmpty())
        PlatformLog(LogWarn, "VERY BAD!! TRYING TO DRAIN FIFO16 INTO FIFO32 BUT IT CONTAINS SHIT ALREADY\n");
    RingFifo<u16, 256>& current = fifo16[currentFifo];
    while (fifo32.Level() * 4 < blockLength32 && !current.IsEmpty()) {
        u32 low = current.Pop();
        u32 high = current.IsEmpty() ? low : current.Pop();
        if (!fifo32.IsFull()) fifo32.Push(high << 16 | low);
    }
    UpdateFifo32Flags();
    if (fifo32.Level() * 4 >= blockLength32) RequestNdma();
}

void DSi_SDController::CheckReceiveDone() {
    bool frontEmpty = data32Mode ? fifo32.IsEmpty() : fifo16[currentFifo].IsEmpty();
    if (frontEmpty && fifo16[currentFifo ^ 1].Level() * 2 >= blockLength) currentFifo ^= 1;
    DSi_SDDevice* device = Selected();
    if (remainingBlocks > 1) {
        remainingBlocks--;
        if (device) device->ContinueTransfer();
        return;
    }
    if (device && (stopAction & 0x100)) device->SendCommand(12, 0);
    SetIrqFlag(kFlagDataEnd);
}

void DSi_SDController::TransmitDone(void* owner, u32) { static_cast<DSi_SDController*>(owner)->OnTransmitDone(); }

void DSi_SDController::ReceiveReady(void* owner, u32) { static_cast<DSi_SDController*>(owner)->OnReceiveReady(); }

void DSi_SDController::OnTransmitDone() {
    DSi_SDDevice* device = Selected();
    if (remainingBlocks != 0) {
        if (device) device->ContinueTransfer();
        return;
    }
    if (device && (stopAction & 0x100)) device->SendCommand(12, 0);
    SetIrqFlag(kFlagDataEnd);
    transferRequest = false;
}

void DSi_SDController::OnReceiveReady() {
    if (data32Mode && !fifo32.IsEmpty()) {
        DrainToFifo32();
        return;
    }
    if (data32Mode || fifo16[currentFifo].IsEmpty()) {
        CheckSwapFifo();
        if (data32Mode) {
            DrainToFifo32();
            return;
        }
    }
    SetIrqFlag(kFlagReceiveReady);
}

} // namespace Tessarin
