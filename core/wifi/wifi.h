// The ARM7's wireless controller: 8 KiB of packet RAM at 0x04804000, the
// register file at 0x04808000, the baseband and RF chips behind serial
// registers, six transmit slots, the receive ring, the microsecond counter
// with beacon timing, power management and ARM7 interrupt 24. While powered it
// ticks every 8 µs on scheduler event 2. Outside local-multiplayer mode its
// frames go to the emulated access point, which is also where received frames
// come from; the platform's multiplayer operations report no peers.
#pragma once

#include <memory>

#include "core/savestate.h"
#include "core/types.h"
#include "core/wifi/wifi_ap.h"

namespace Tessarin {

class NDS;

constexpr u32 kWifiRamSize = 0x2000;
constexpr u32 kWifiRegSize = 0x1000;
constexpr u32 kWifiReplySize = 1024;
constexpr u32 kWifiReplyCount = 15;

enum WifiSlot : int { kSlotLoc1 = 0, kSlotCmd = 1, kSlotLoc2 = 2, kSlotLoc3 = 3, kSlotBeacon = 4, kSlotReply = 5 };

struct WifiTxSlot {
    bool valid = false;
    u16 addr = 0;   // bytes into packet RAM
    u16 length = 0; // frame bytes, checksum included
    u8 rate = 1;    // 1 or 2 Mbit/s
    u8 phase = 0;
    s32 phaseTime = 0; // µs left
    u32 halfwordMask = 0;
};

class Wifi {
public:
    explicit Wifi(NDS& nds);
    ~Wifi();
    Wifi(const Wifi&) = delete;
    Wifi& operator=(const Wifi&) = delete;

    void Reset();
    void SetPowerCnt(u32 value);
    // The 16-bit port at 0x04800000-0x0480FFFF, as the ARM7 bus reaches it.
    u16 Read(u32 addr);
    void Write(u32 addr, u16 value);
    void DoSavestate(Savestate* state);

    u16& Reg(u32 offset) { return io[(offset & 0xFFE) >> 1]; }
    u16 Reg(u32 offset) const { return io[(offset & 0xFFE) >> 1]; }

    NDS& nds;
    u8 ram[kWifiRamSize] = {};
    u16 io[kWifiRegSize / 2] = {};
    bool powcnt2 = false;
    bool enabled = false;
    u16 random = 1;
    u32 tickFraction = 0; // millionths of a system cycle, stored as 999,999 - remainder
    u64 timerClock = 0;   // µs
    u64 usCounter = 0;
    u64 usCompare = 0;
    bool blockBeaconIrq = false;
    u32 contentionFreeTime = 0; // µs
    u8 bbRegs[256] = {};
    u8 bbReadOnly[256] = {};
    u8 rfChipType = 0;
    u32 rfRegs[64] = {};
    u32 channelRegIndex[2] = {};
    u32 channelValues[14][2] = {};
    u32 currentChannel = 0;
    WifiTxSlot slots[6];
    u8 txPacket[kWifiRamSize] = {};
    u8 rxPacket[kWifiPacketMax] = {}; // 12-byte header, then the frame
    u32 rxPos = 0;
    s32 rxTime = 0; // µs
    u32 rxHalfwordMask = 0;
    u32 comStatus = 0; // bit 0 receiving, bit 1 transmitting
    s32 currentSlot = -1;
    u32 rxPollCounter = 0; // µs
    s32 mpReplyTimer = 0;  // µs
    u16 mpClientMask = 0;
    u16 mpClientFail = 0;
    u8 mpReplies[kWifiReplyCount * kWifiReplySize] = {};
    u16 mpLastSeqno = 0xFFFF;
    s32 powerOnDelay = 0; // µs, counts up to 0 from -2048
    bool mpMode = false;
    bool clientMode = false;
    u64 nextSync = 0;
    u64 hostSync = 0;
    std::unique_ptr<WifiAP> ap;
};

// Register offsets (from 0x04808000) that the code refers to more than once.
// clang-format off
enum WifiReg : u32 {
    W_ID = 0x000, W_ModeReset = 0x004, W_ModeWEP = 0x006, W_TXStatCnt = 0x008,
    W_IF = 0x010, W_IE = 0x012, W_MACAddr0 = 0x018, W_BSSID0 = 0x020, W_AID_Low = 0x028,
    W_RXCnt = 0x030, W_WEPCnt = 0x032, W_PowerUS = 0x036, W_PowerTX = 0x038,
    W_PowerState = 0x03C, W_PowerForce = 0x040, W_Random = 0x044, W_PowerDownCtrl = 0x048,
    W_RXBufBegin = 0x050, W_RXBufEnd = 0x052, W_RXBufWriteCursor = 0x054, W_RXBufWrAddr = 0x056,
    W_RXBufReadAddr = 0x058, W_RXBufReadCursor = 0x05A, W_RXBufCount = 0x05C, W_RXBufDataRead = 0x060,
    W_RXBufGap = 0x062, W_RXBufGapDisp = 0x064, W_TXBufWriteAddr = 0x068, W_TXBufCount = 0x06C,
    W_TXBufDataWrite = 0x070, W_TXBufGap = 0x074, W_TXBufGapDisp = 0x076,
    W_TXSlotBeacon = 0x080, W_ListenCount = 0x088, W_BeaconInterval = 0x08C, W_ListenInterval = 0x08E,
    W_TXSlotCmd = 0x090, W_TXSlotReply1 = 0x094, W_TXSlotReply2 = 0x098,
    W_TXSlotLoc1 = 0x0A0, W_TXSlotLoc2 = 0x0A4, W_TXSlotLoc3 = 0x0A8, W_TXReqReset = 0x0AC,
    W_TXReqSet = 0x0AE, W_TXReqRead = 0x0B0, W_TXSlotReset = 0x0B4, W_TXBusy = 0x0B6, W_TXStat = 0x0B8,
    W_Preamble = 0x0BC, W_CmdTotalTime = 0x0C0, W_CmdReplyTime = 0x0C4, W_RXFilter = 0x0D0,
    W_RXLenCrop = 0x0DA, W_RXFilter2 = 0x0E0, W_USCountCnt = 0x0E8, W_USCompareCnt = 0x0EA,
    W_CmdCountCnt = 0x0EE, W_USCompare0 = 0x0F0, W_USCount0 = 0x0F8, W_ContentFree = 0x10C,
    W_PreBeacon = 0x110, W_CmdCount = 0x118, W_BeaconCount1 = 0x11C, W_BeaconCount2 = 0x134,
    W_BBCnt = 0x158, W_BBWrite = 0x15A, W_BBRead = 0x15C, W_BBBusy = 0x15E,
    W_RFData2 = 0x17C, W_RFData1 = 0x17E, W_RFBusy = 0x180, W_RFCnt = 0x184,
    W_TXSeqNo = 0x210, W_RFStatus = 0x214, W_IFSet = 0x21C, W_RXTXAddr = 0x268, W_RFPins = 0x19C,
    W_TxErrorCount = 0x1C0, W_CMDStat0 = 0x1D0,
};
// clang-format on

// Interrupt bits of W_IF / W_IE.
// clang-format off
enum WifiIrq : u32 {
    kIrqRxEnd = 0, kIrqTxEnd = 1, kIrqRxStart = 6, kIrqTxStart = 7, kIrqTxBufCount = 8,
    kIrqRxBufCount = 9, kIrqRfWakeup = 11, kIrqMultiplayer = 12, kIrqPostBeacon = 13,
    kIrqBeaconTimeslot = 14, kIrqPreBeacon = 15,
};
// clang-format on

// The console's side: reset, POWCNT2 bit 1, the 16-bit register window for
// 0x04800000-0x0480FFFF and the "WIFI" savestate section.
void WifiReset(Wifi& wifi);
void WifiSetPowerCnt(Wifi& wifi, u32 value);
u16 WifiRead(Wifi& wifi, u32 addr);
void WifiWrite(Wifi& wifi, u32 addr, u16 value);
void WifiDoSavestate(Wifi& wifi, Savestate* state);
// Scheduler event 2, every 8 µs while powered.
void WifiTick(void* owner, u32 param);
// Re-arms event 2 from the stored fraction; this program never calls it.
void WifiStartClock(Wifi& wifi, bool immediately);

// Shared by the register, timing and transmit/receive code.
void WifiSetIrq(Wifi& wifi, u32 bit);
void WifiUpdatePowerState(Wifi& wifi, int trigger);
void WifiSetRfStatus(Wifi& wifi, u32 status);
void WifiTxRequestCheck(Wifi& wifi);
void WifiStartSlot(Wifi& wifi, int slot, u16 locationReg);
// Runs one 8-µs step of the current slot; true when the slot has finished.
bool WifiSlotStep(Wifi& wifi, int slot);
// Highest-priority busy slot in W_TXBusy, or -1.
int WifiNextSlot(u16 busy);
void WifiRxCheck(Wifi& wifi, bool multiplayerForm);
void WifiRxStart(Wifi& wifi);
void WifiRxStep(Wifi& wifi);
void WifiSendMpReply(Wifi& wifi, u16 replyTime, u16 clientMask);

} // namespace Tessarin
