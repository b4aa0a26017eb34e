// Tessarin::DSi_NWifi: the DSi's wireless module on port 0 of the SDIO
// controller, an SDIO card with two functions. Function 0 is the common
// register space (capabilities, interrupt enable and pending bits, two card
// information structures); function 1 the module's own: four mailboxes each
// way, interrupt status and enables, and a window onto 32-bit words of the
// module's address space. Behind host-to-module mailbox 0 runs a command
// interpreter in three stages: the boot loader, HTC service set-up, then WMI
// commands and data frames. No uploaded firmware runs; every answer comes
// from here. Behind WMI there is one network, the core's emulated access
// point, and data frames go to the platform's network operations (which
// reach no network in this program).
//
// Messages to the host are assembled whole in a 32 KiB staging ring and
// moved, padded to 128 bytes, into module-to-host mailbox 0 when it has room.
#pragma once

#include <functional>
#include <memory>

#include "core/dsi/sd_host.h"
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class DSi;

enum : int { Event_DSi_NWifi = 14 };

// The byte queue behind a mailbox. Reading an empty ring returns the byte
// at the read position again and changes nothing; writing a full one is
// refused.
struct ByteRing {
    explicit ByteRing(u32 capacity);

    bool Write(u8 value);
    u8 Read();
    u8 Peek(u32 k) const;
    void Clear();
    void Discard();
    u32 Free() const { return Capacity - Level; }
    void DoSavestate(Savestate* state);

    u32 Capacity;
    std::unique_ptr<u8[]> Data;
    u32 Level = 0;
    u32 ReadPos = 0;
    u32 WritePos = 0;
};

u16 MailboxRead16(ByteRing& ring);
u32 MailboxRead32(ByteRing& ring);
// Stops at the first byte that does not fit.
void MailboxWrite32(ByteRing& ring, u32 value);

class DSi_NWifi final : public DSi_SDDevice {
public:
    DSi_NWifi(DSi& console, DSi_SDController* host);
    ~DSi_NWifi() override;

    void Reset() override;
    void DoSavestate(Savestate* state) override;
    void SendCommand(u8 command, u32 argument) override;
    // Moves the next block of the current CMD53.
    u32 ContinueTransfer() override;
    void SendAppCommand(u8 command, u32 argument);

    u8 SdioRead(u32 function, u32 address);
    void SdioWrite(u32 function, u32 address, u8 value);
    u32 ReadWindow(u32 address);
    void WriteWindow(u32 address, u32 value);
    void UpdateIrq();
    void UpdateFunc1Irq();
    void SetCounterIrq(u32 n);
    void ClearCounterIrq(u32 n);
    void SetCpuIrq(u32 n);
    void DispatchCommand();

    // HTC and WMI.
    void HtcCommand();
    void WmiCommand();
    void WmiSendEvent(u8 endpoint, u16 id, const u8* payload, u32 length);
    void WmiSendAck(u8 endpoint);
    void WmiSendBssInfo(u8 frameType, const u8* body, u32 length);
    void FlushRxBuffer();
    void WMI_Connect();
    void WmiSendPacket(u16 length);
    void PollReceive();
    static void TimerTick(void* owner, u32 param);

    // Ring numbers: host-to-module mailboxes 0-3, module-to-host 0-3, and
    // the staging ring.
    enum : u32 { kRingToModule = 0, kRingToHost = 4, kRingStaging = 8 };

    DSi& Console;
    u32 XferCommand = 0xFFFFFFFF;
    u32 XferAddress = 0;
    u32 XferRemaining = 0;
    ByteRing Mailboxes[9];
    u8 Func0IrqEnable = 0;
    u8 Func0IrqStatus = 0;
    u8 Func1IrqEnable = 0;
    u8 Func1CpuIrqEnable = 0;
    u8 Func1ErrorIrqEnable = 0;
    u8 Func1CounterIrqEnable = 0;
    u8 Func1IrqStatus = 0;
    u8 Func1CpuIrqStatus = 0;
    u8 Func1ErrorIrqStatus = 0;
    u8 Func1CounterIrqStatus = 0;
    u32 WindowValue = 0;
    u32 WindowReadAddress = 0;
    u32 WindowWriteAddress = 0;
    u32 TargetVersion = 0;
    u32 ChipId = 0;
    u32 HostAreaBase = 0;
    u8 Eeprom[1024] = {};
    u32 EepromLoaded = 0;
    u32 Stage = 0;
    u32 ErrorReportMask = 0;
    u32 ScanTicksLeft = 0;
    u64 TickCount = 0;
    u32 Connected = 0;
    u8 FrameBuffer[2048] = {};
    bool ApVisible = true;
    u8 Cis0[256] = {};
    u8 Cis1[256] = {};

    // The host network: one Ethernet frame out, and the next waiting frame
    // in (its length, 0 or less when none waits). The platform's by default.
    std::function<int(const u8* frame, int length)> SendFrame;
    std::function<int(u8* frame)> ReceiveFrame;

private:
    u8 Func0Read(u32 address);
    void Func0Write(u32 address, u8 value);
    u8 Func1Read(u32 address);
    void Func1Write(u32 address, u8 value);
    u8 Func1ReadRegister(u32 address);
    void Func1WriteRegister(u32 address, u8 value);
    void BmiCommand();
    u32 BlockRead();
    u32 BlockWrite();
    void BuildEeprom(const u8* mac);
    void SetCisIdentity();
    void DropBytes(ByteRing& ring, u32 count);
    void WmiDisconnect();
    void WmiStartScan();
    void WmiSetProbedSsid();
    void WmiSetChannelParams();
    void WmiExtension();
};

} // namespace Tessarin
