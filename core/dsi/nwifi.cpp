// The wireless module's SDIO side: SD commands, the two functions' register
// spaces, the mailboxes, the address window, interrupts and the boot loader.
#include "core/dsi/nwifi.h"

#include <algorithm>
#include <cstdio>

#include "core/dsi/dsi.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u32 kMailboxBytes = 1536;
constexpr u32 kStagingBytes = 32768;
constexpr u32 kBlockBytes = 512;
constexpr u32 kAddressMask = 0x1FFFF;

// CMD53 argument bits.
constexpr u32 kXferWrite = 1u << 31;
constexpr u32 kXferBlockMode = 1u << 27;
constexpr u32 kXferIncrement = 1u << 26;
// CMD52: read the register back after writing it.
constexpr u32 kReadAfterWrite = 1u << 27;
constexpr u32 kResponseIo = 0x1000;

// Window addresses of the EEPROM image (bits 10-20 set) and of two
// identity words.
constexpr u32 kWindowEeprom = 0x1FFC00;
constexpr u32 kFirmwareBoardType = 0x1FD;

constexpr u8 kCis0[] = {0x01, 0x03, 0xD9, 0x01, 0xFF, 0x20, 0x04, 0x71, 0x02, 0x00, 0x02, 0x21, 0x02, 0x0C,
                        0x00, 0x22, 0x04, 0x00, 0x00, 0x08, 0x32, 0x1A, 0x05, 0x01, 0x01, 0x00, 0x02, 0x07,
                        0x1B, 0x08, 0xC1, 0x41, 0x30, 0x30, 0xFF, 0xFF, 0x32, 0x00, 0x14, 0x00};
constexpr u32 kCis0FillEnd = 0x45;
constexpr u8 kCis1[] = {0x20, 0x04, 0x71, 0x02, 0x00, 0x02, 0x21, 0x02, 0x0C, 0x00, 0x22, 0x2A, 0x01,
                        0x01, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08,
                        0x00, 0x00, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x0A, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01,
                        0x00, 0x01, 0x80, 0x01, 0x06, 0x81, 0x01, 0x07, 0x82, 0x01, 0xDF, 0xFF, 0x01};

// The HTC ready message the boot loader's last command sends: 10 credits
// of 0x608 bytes, 22 endpoints.
constexpr u8 kHtcReady[] = {0x0A, 0x00, 0x08, 0x06, 0x16, 0x00};

// Ring of a function 1 address and whether it is mailbox 0's end address.
struct MailboxSlot {
    u32 mailbox; // 0-3, or 4 for the registers
    bool end;
};

MailboxSlot MailboxAt(u32 address) {
    if (address < 0x400) return {address >> 8, address == 0x0FF};
    if (address < 0x800) return {4, false};
    if (address < 0x1000) return {0, address == 0xFFF};
    if (address < 0x2800) return {(address - 0x800) / 0x800, false};
    return {0, address == 0x3FFF};
}

} // namespace

// ---------------------------------------------------------------------------
// ByteRing

ByteRing::ByteRing(u32 capacity) : Capacity(capacity), Data(new u8[capacity]()) {}

bool ByteRing::Write(u8 value) {
    if (Level >= Capacity) return false;
    Data[WritePos] = value;
    if (++WritePos == Capacity) WritePos = 0;
    Level++;
    return true;
}

u8 ByteRing::Read() {
    const u8 value = Data[ReadPos];
    if (Level > 0) {
        if (++ReadPos == Capacity) ReadPos = 0;
        Level--;
    }
    return value;
}

u8 ByteRing::Peek(u32 k) const { return Data[(ReadPos + k) % Capacity]; }

void ByteRing::Clear() {
    Level = ReadPos = WritePos = 0;
    Data[0] = 0;
}

void ByteRing::Discard() {
    ReadPos = (ReadPos + Level) % Capacity;
    Level = 0;
}

void ByteRing::DoSavestate(Savestate* s) {
    s->Var(Level);
    s->Var(ReadPos);
    s->Var(WritePos);
    SavestateBytes(s, Data.get(), Capacity);
    if (!s->saving)
        SavestateCheck(s, Level <= Capacity && ReadPos < Capacity && WritePos < Capacity, "wireless mailbox");
}

u16 MailboxRead16(ByteRing& ring) {
    const u16 low = ring.Read();
    return u16(low | (ring.Read() << 8));
}

u32 MailboxRead32(ByteRing& ring) {
    const u32 low = MailboxRead16(ring);
    return low | (u32(MailboxRead16(ring)) << 16);
}

void MailboxWrite32(ByteRing& ring, u32 value) {
    for (u32 i = 0; i < 4; i++)
        if (!ring.Write(u8(value >> (8 * i)))) return;
}

// ---------------------------------------------------------------------------
// Construction and reset

DSi_NWifi::DSi_NWifi(DSi& console, DSi_SDController* host)
    : DSi_SDDevice(host),
      Console(console), Mailboxes{ByteRing(kMailboxBytes), ByteRing(kMailboxBytes), ByteRing(kMailboxBytes),
                                  ByteRing(kMailboxBytes), ByteRing(kMailboxBytes), ByteRing(kMailboxBytes),
                                  ByteRing(kMailboxBytes), ByteRing(kMailboxBytes), ByteRing(kStagingBytes)} {
    Console.RegisterEventFuncs(Event_DSi_NWifi, this, {TimerTick});
    EepromLoaded = 0;
    IrqPending = 0;
    SendFrame = [this](const u8* frame, int length) {
        return PlatformNetSendPacket(frame, length, Console.userData);
    };
    ReceiveFrame = [this](u8* frame) { return PlatformNetRecvPacket(frame, Console.userData); };
}

DSi_NWifi::~DSi_NWifi() {
    Console.CancelEvent(Event_DSi_NWifi);
    Console.UnregisterEventFuncs(Event_DSi_NWifi);
}

void DSi_NWifi::SetCisIdentity() {
    std::copy(std::begin(kCis0), std::end(kCis0), Cis0);
    std::fill(Cis0 + sizeof(kCis0), Cis0 + kCis0FillEnd, 0xFF);
    std::copy(std::begin(kCis1), std::end(kCis1), Cis1);
    const u8 id = ChipId >= 0x0D000000 ? 1 : 0;
    Cis0[0x09] = id;
    Cis1[0x04] = id;
}

void DSi_NWifi::BuildEeprom(const u8* mac) {
    std::fill(std::begin(Eeprom), std::end(Eeprom), 0);
    StoreLE<u32>(&Eeprom[0x000], 0x00000300);
    StoreLE<u16>(&Eeprom[0x008], 0x8348);
    std::copy(mac, mac + 6, &Eeprom[0x00A]);
    StoreLE<u32>(&Eeprom[0x010], 0x60000000);
    std::fill(&Eeprom[0x03C], &Eeprom[0x0AC], 0xFF);
    std::fill(&Eeprom[0x140], &Eeprom[0x148], 0xFF);
    u16 checksum = 0xFFFF;
    for (u32 i = 0; i < 0x300; i += 2) checksum ^= LoadLE<u16>(&Eeprom[i]);
    StoreLE<u16>(&Eeprom[0x004], checksum);
}

void DSi_NWifi::Reset() {
    XferCommand = 0xFFFFFFFF;
    XferRemaining = 0;
    WindowValue = WindowReadAddress = WindowWriteAddress = 0;
    for (ByteRing& ring : Mailboxes) ring.Clear();
    Func0IrqEnable = Func0IrqStatus = 0;
    Func1IrqEnable = Func1CpuIrqEnable = Func1ErrorIrqEnable = Func1CounterIrqEnable = 0;
    Func1IrqStatus = Func1CpuIrqStatus = Func1ErrorIrqStatus = Func1CounterIrqStatus = 0;

    // A console without a firmware image has no MAC address of its own.
    const FirmwareImage& firmware = Console.spi.GetFirmwareMem()->GetImage();
    u8 mac[6] = {};
    u8 board = 0;
    if (firmware.HasData() && firmware.size > kFirmwareBoardType) {
        std::copy(&firmware.data[kFirmwareMac], &firmware.data[kFirmwareMac + 6], mac);
        board = firmware.data[kFirmwareBoardType];
    }
    PlatformLog(LogInfo, "NWifi MAC: %02X:%02X:%02X:%02X:%02X:%02X\n", mac[0], mac[1], mac[2], mac[3], mac[4],
                mac[5]);

    switch (board) {
    case 2:
        TargetVersion = 0x23000024;
        ChipId = 0x0D000000;
        HostAreaBase = 0x00520000;
        break;
    case 3:
        PlatformLog(LogInfo, "NWifi: hardware is 3DS type, unchecked\n");
        TargetVersion = 0x2300006F;
        ChipId = 0x0D000001;
        HostAreaBase = 0x00520000;
        break;
    default:
        if (board != 1) PlatformLog(LogWarn, "NWifi: unknown hardware type 0x%x, assuming AR6002\n", board);
        TargetVersion = 0x20000188;
        ChipId = 0x02000001;
        HostAreaBase = 0x00500400;
        break;
    }
    SetCisIdentity();
    BuildEeprom(mac);

    Stage = 0;
    ErrorReportMask = 0;
    ScanTicksLeft = 0;
    TickCount = 0x10A2220;
    Connected = 0;
    ApVisible = true;
    Console.CancelEvent(Event_DSi_NWifi);
}

void DSi_NWifi::DoSavestate(Savestate* s) {
    SavestateSection(s, "NWFi");
    for (ByteRing& ring : Mailboxes) ring.DoSavestate(s);
    for (u8* b :
         {&Func0IrqEnable, &Func0IrqStatus, &Func1IrqEnable, &Func1CpuIrqEnable, &Func1ErrorIrqEnable,
          &Func1CounterIrqEnable, &Func1IrqStatus, &Func1CpuIrqStatus, &Func1ErrorIrqStatus, &Func1CounterIrqStatus})
        s->Var(*b);
    s->Var(WindowValue);
    s->Var(WindowReadAddress);
    s->Var(WindowWriteAddress);
    s->Var(TargetVersion);
    s->Var(ChipId);
    s->Var(HostAreaBase);
    SavestateBytes(s, Eeprom, sizeof(Eeprom));
    s->Var(EepromLoaded);
    s->Var(Stage);
    s->Var(ErrorReportMask);
    s->Var(ScanTicksLeft);
    s->Var(TickCount);
    s->Var(Connected);
    if (!s->saving) SetCisIdentity();
}

// ---------------------------------------------------------------------------
// SD commands

void DSi_NWifi::SendCommand(u8 command, u32 argument) {
    switch (command) {
    case 3:
    case 7: Host->SendResponse(0, true); return;
    case 5: Host->SendResponse(0x80FFFF00, true); return;
    case 12: return;
    case 52: {
        const u32 function = (argument >> 28) & 7, address = (argument >> 9) & kAddressMask;
        u8 byte;
        if (argument & kXferWrite) {
            SdioWrite(function, address, u8(argument));
            byte = (argument & kReadAfterWrite) ? SdioRead(function, address) : u8(argument);
        } else {
            byte = SdioRead(function, address);
        }
        Host->SendResponse(kResponseIo | byte, true);
        return;
    }
    case 53: {
        XferCommand = argument;
        XferAddress = (argument >> 9) & kAddressMask;
        const u32 count = argument & 0x1FF;
        if (argument & kXferBlockMode)
            XferRemaining = count * kBlockBytes;
        else
            XferRemaining = count ? count : kBlockBytes;
        if (argument & kXferWrite)
            BlockWrite();
        else
            BlockRead();
        Host->SendResponse(kResponseIo, true);
        return;
    }
    default: PlatformLog(LogWarn, "NWIFI: unknown CMD %d %08X\n", command, argument); return;
    }
}

void DSi_NWifi::SendAppCommand(u8 command, u32 argument) {
    PlatformLog(LogWarn, "NWIFI: unknown ACMD %d %08X\n", command, argument);
}

u32 DSi_NWifi::ContinueTransfer() { return (XferCommand & kXferWrite) ? BlockWrite() : BlockRead(); }

u32 DSi_NWifi::BlockRead() {
    const u32 function = (XferCommand >> 28) & 7;
    const u32 length = Host->TransferableLength((XferCommand & kXferBlockMode) ? kBlockBytes : XferRemaining);
    u8 block[kBlockBytes];
    for (u32 i = 0; i < length; i++) {
        block[i] = SdioRead(function, XferAddress);
        if (XferCommand & kXferIncrement) XferAddress = (XferAddress + 1) & kAddressMask;
    }
    const u32 taken = Host->ReceiveData(block, length);
    // The host takes whole blocks; a transfer never counts below zero.
    if (XferRemaining) XferRemaining -= std::min(taken, XferRemaining);
    return taken;
}

u32 DSi_NWifi::BlockWrite() {
    const u32 function = (XferCommand >> 28) & 7;
    const u32 length = Host->TransferableLength((XferCommand & kXferBlockMode) ? kBlockBytes : XferRemaining);
    u8 block[kBlockBytes];
    const u32 given = Host->TransmitData(block, length);
    if (given == 0) return 0;
    for (u32 i = 0; i < given; i++) {
        SdioWrite(function, XferAddress, block[i]);
        if (XferCommand & kXferIncrement) XferAddress = (XferAddress + 1) & kAddressMask;
    }
    if (XferRemaining) XferRemaining -= std::min(given, XferRemaining);
    return given;
}

// ---------------------------------------------------------------------------
// Register spaces

u8 DSi_NWifi::SdioRead(u32 function, u32 address) {
    if (function == 0) return Func0Read(address);
    if (function == 1) return Func1Read(address);
    PlatformLog(LogDebug, "NWIFI: unknown SDIO read %d %05X\n", int(function), address);
    return 0;
}

void DSi_NWifi::SdioWrite(u32 function, u32 address, u8 value) {
    if (function == 0)
        Func0Write(address, value);
    else if (function == 1)
        Func1Write(address, value);
    else
        PlatformLog(LogDebug, "NWIFI: unknown SDIO write %d %05X %02X\n", int(function), address, value);
}

u8 DSi_NWifi::Func0Read(u32 address) {
    switch (address) {
    case 0x00: return 0x11;
    case 0x01: return 0x00;
    case 0x02:
    case 0x03: return 0x02;
    case 0x04: return Func0IrqEnable;
    case 0x05: return Func0IrqStatus;
    case 0x08: return 0x17;
    case 0x09: return 0x00;
    case 0x0A: return 0x10;
    case 0x0B: return 0x00;
    case 0x12: return 0x03;
    case 0x109: return 0x00;
    case 0x10A: return 0x11;
    case 0x10B: return 0x00;
    }
    if (address >= 0x1000 && address < 0x1100) return Cis0[address & 0xFF];
    if (address >= 0x1100 && address < 0x1200) return Cis1[address & 0xFF];
    PlatformLog(LogDebug, "NWIFI: unknown func0 read %05X\n", address);
    return 0;
}

void DSi_NWifi::Func0Write(u32 address, u8 value) {
    if (address == 0x04) {
        Func0IrqEnable = value;
        UpdateIrq();
        return;
    }
    PlatformLog(LogDebug, "NWIFI: unknown func0 write %05X %02X\n", address, value);
}

u8 DSi_NWifi::Func1Read(u32 address) {
    const MailboxSlot slot = MailboxAt(address);
    if (slot.mailbox == 4) return Func1ReadRegister(address);
    ByteRing& ring = Mailboxes[kRingToHost + slot.mailbox];
    const u8 value = ring.Read();
    if (slot.end && slot.mailbox == 0) FlushRxBuffer();
    UpdateFunc1Irq();
    return value;
}

void DSi_NWifi::Func1Write(u32 address, u8 value) {
    const MailboxSlot slot = MailboxAt(address);
    if (slot.mailbox == 4) {
        Func1WriteRegister(address, value);
        return;
    }
    if (!Mailboxes[kRingToModule + slot.mailbox].Write(value))
        PlatformLog(LogDebug, "!!! NWIFI: MBOX%d FULL\n", int(slot.mailbox));
    if (slot.end && slot.mailbox == 0) DispatchCommand();
    UpdateFunc1Irq();
}

u8 DSi_NWifi::Func1ReadRegister(u32 address) {
    switch (address) {
    case 0x400: return Func1IrqStatus;
    case 0x401: return Func1CpuIrqStatus;
    case 0x402: return Func1ErrorIrqStatus;
    case 0x403: return Func1CounterIrqStatus;
    case 0x405: {
        u8 ready = 0;
        for (u32 n = 0; n < 4; n++)
            if (Mailboxes[kRingToHost + n].Level >= 4) ready |= u8(1u << n);
        return ready;
    }
    case 0x408:
    case 0x409:
    case 0x40A:
    case 0x40B: return Mailboxes[kRingToHost].Peek(address - 0x408);
    case 0x418: return Func1IrqEnable;
    case 0x419: return Func1CpuIrqEnable;
    case 0x41A: return Func1ErrorIrqEnable;
    case 0x41B: return Func1CounterIrqEnable;
    case 0x440: ClearCounterIrq(0); return 0;
    case 0x450: return 1;
    case 0x474:
    case 0x475:
    case 0x476:
    case 0x477: return u8(WindowValue >> (8 * (address - 0x474)));
    default: return 0;
    }
}

void DSi_NWifi::Func1WriteRegister(u32 address, u8 value) {
    auto setByte = [value](u32& word, u32 byte) {
        word = (word & ~(0xFFu << (8 * byte))) | (u32(value) << (8 * byte));
    };
    switch (address) {
    case 0x418:
        Func1IrqEnable = value;
        UpdateFunc1Irq();
        return;
    case 0x419:
        Func1CpuIrqEnable = value;
        UpdateFunc1Irq();
        return;
    case 0x41A:
        Func1ErrorIrqEnable = value;
        UpdateFunc1Irq();
        return;
    case 0x41B:
        Func1CounterIrqEnable = value;
        UpdateFunc1Irq();
        return;
    case 0x440: ClearCounterIrq(0); return;
    case 0x474:
    case 0x475:
    case 0x476:
    case 0x477: setByte(WindowValue, address - 0x474); return;
    case 0x478:
        setByte(WindowWriteAddress, 0);
        WriteWindow(WindowWriteAddress, WindowValue);
        return;
    case 0x479:
    case 0x47A:
    case 0x47B: setByte(WindowWriteAddress, address - 0x478); return;
    case 0x47C:
        setByte(WindowReadAddress, 0);
        WindowValue = ReadWindow(WindowReadAddress);
        return;
    case 0x47D:
    case 0x47E:
    case 0x47F: setByte(WindowReadAddress, address - 0x47C); return;
    default: PlatformLog(LogDebug, "NWIFI: unknown func1 write %05X %02X\n", address, value); return;
    }
}

void DSi_NWifi::WriteWindow(u32 address, u32 value) {
    PlatformLog(LogDebug, "NWifi: window write %08X %08X\n", address, value);
}

u32 DSi_NWifi::ReadWindow(u32 address) {
    PlatformLog(LogDebug, "NWifi: window read %08X\n", address);
    if ((address & 0xFFFF00) == HostAreaBase) {
        switch (address & 0xFF) {
        case 0x54: return kWindowEeprom;
        case 0x58: return EepromLoaded;
        default: return 0;
        }
    }
    if ((address & kWindowEeprom) == kWindowEeprom) {
        // A word reaching past the image's end reads zeros for the missing bytes.
        u32 word = 0;
        const u32 offset = address & 0x3FF;
        for (u32 i = 0; i < 4 && offset + i < sizeof(Eeprom); i++) word |= u32(Eeprom[offset + i]) << (8 * i);
        return word;
    }
    if (address == 0x40C0) return 2;
    if (address == 0x40EC) return ChipId;
    return 0;
}

// ---------------------------------------------------------------------------
// Interrupts

void DSi_NWifi::UpdateFunc1Irq() {
    u8 status = 0;
    for (u32 n = 0; n < 4; n++)
        if (Mailboxes[kRingToHost + n].Level) status |= u8(1u << n);
    if (Func1CounterIrqStatus & Func1CounterIrqEnable) status |= 0x10;
    if (Func1CpuIrqStatus & Func1CpuIrqEnable) status |= 0x40;
    if (Func1ErrorIrqStatus & Func1ErrorIrqEnable) status |= 0x80;
    Func1IrqStatus = status;
    UpdateIrq();
}

void DSi_NWifi::UpdateIrq() {
    Func0IrqStatus = (Func1IrqStatus & Func1IrqEnable) ? 2 : 0;
    IrqPending = (Func0IrqEnable & 1) && (Func0IrqStatus & Func0IrqEnable);
    Host->SetCardIrq();
}

void DSi_NWifi::SetCounterIrq(u32 n) {
    Func1CounterIrqStatus |= u8(1u << (n & 7));
    UpdateFunc1Irq();
}

void DSi_NWifi::ClearCounterIrq(u32 n) {
    Func1CounterIrqStatus &= u8(~(1u << (n & 7)));
    UpdateFunc1Irq();
}

void DSi_NWifi::SetCpuIrq(u32 n) {
    Func1CpuIrqStatus |= u8(1u << (n & 7));
    UpdateFunc1Irq();
}

// ---------------------------------------------------------------------------
// Boot loader

void DSi_NWifi::DispatchCommand() {
    switch (Stage) {
    case 0: BmiCommand(); break;
    case 1: HtcCommand(); break;
    case 2: WmiCommand(); break;
    }
}

// Reads of an empty ring take nothing, so at most what the ring holds goes.
void DSi_NWifi::DropBytes(ByteRing& ring, u32 count) {
    for (u32 i = std::min(count, ring.Level); i > 0; i--) ring.Read();
}

void DSi_NWifi::BmiCommand() {
    ByteRing& in = Mailboxes[kRingToModule];
    ByteRing& out = Mailboxes[kRingToHost];
    const u32 command = MailboxRead32(in);
    switch (command) {
    case 1:
        PlatformLog(LogDebug, "BMI_DONE\n");
        EepromLoaded = 1;
        WmiSendEvent(0, 0x0001, kHtcReady, sizeof(kHtcReady));
        Stage = 1;
        break;
    case 3: {
        const u32 address = MailboxRead32(in), length = MailboxRead32(in);
        PlatformLog(LogDebug, "BMI mem write %08X %08X\n", address, length);
        DropBytes(in, length);
        break;
    }
    case 4: {
        const u32 entry = MailboxRead32(in), argument = MailboxRead32(in);
        PlatformLog(LogDebug, "BMI_EXECUTE %08X %08X\n", entry, argument);
        MailboxWrite32(out, 0);
        break;
    }
    case 6: MailboxWrite32(out, ReadWindow(MailboxRead32(in))); break;
    case 7: {
        const u32 address = MailboxRead32(in), value = MailboxRead32(in);
        WriteWindow(address, value);
        break;
    }
    case 8:
        MailboxWrite32(out, 0xFFFFFFFF);
        MailboxWrite32(out, 0x0000000C);
        MailboxWrite32(out, TargetVersion);
        MailboxWrite32(out, 0x00000002);
        break;
    case 13: PlatformLog(LogDebug, "BMI_LZ_STREAM_START %08X\n", MailboxRead32(in)); break;
    case 14: {
        const u32 length = MailboxRead32(in);
        PlatformLog(LogDebug, "BMI LZ write %08X\n", length);
        DropBytes(in, length);
        break;
    }
    default: PlatformLog(LogWarn, "unknown BMI command %08X\n", command); break;
    }
}

} // namespace Tessarin
