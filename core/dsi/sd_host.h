// Tessarin::DSi_SDController: the DSi ARM7's SD host controller, in two
// instances: controller 0 (SD/MMC, 0x04004800-0x040049FF) with the SD card on
// port 0 and the internal NAND on port 1, and controller 1 (SDIO,
// 0x04004A00-0x04004BFF) with the wireless module on port 0. It holds the
// command, response, interrupt and block registers and moves data between the
// card on the selected port and the CPU (or the new DMA) through two 16-bit
// FIFOs used as a double buffer and one 32-bit FIFO. A block handed over in
// either direction completes 512 system cycles later on the controller's
// scheduler event (12 or 13).
//
// The I/O map sends 16-bit accesses of the window to Read/Write with the full
// address; the 32-bit FIFO word at offset 0x10C goes to ReadFifo32 and
// WriteFifo32. Interrupts go to the ARM7's second interrupt register.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "core/dsi/ring_fifo.h"
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;
class FATStorage;
class DSi_SDController;
namespace DSi_NAND {
class NANDImage;
}

constexpr int kSdMmcEvent = 12;
constexpr int kSdioEvent = 13;
constexpr u32 kSdBlockCycles = 512;

// A card on one of the controller's ports.
class DSi_SDDevice {
public:
    explicit DSi_SDDevice(DSi_SDController* host) : Host(host) {}
    virtual ~DSi_SDDevice() = default;
    virtual void Reset() = 0;
    virtual void DoSavestate(Savestate* state) = 0;
    // Command number 0-63 and its argument.
    virtual void SendCommand(u8 command, u32 argument) = 0;
    // Moves the next block of a running transfer; bytes moved.
    virtual u32 ContinueTransfer() = 0;

    u8 IrqPending = 0; // 1 while the card asserts its card interrupt
    u8 ReadOnly = 0;
    DSi_SDController* Host;
};

class DSi_SDController {
public:
    // SD/MMC form: takes the images over (the optionals are emptied).
    DSi_SDController(NDS& console, std::optional<DSi_NAND::NANDImage>&& nand, std::optional<FATStorage>&& sdCard);
    // SDIO form. Its port 0 belongs to the wireless module, which the
    // console attaches with AttachDevice.
    explicit DSi_SDController(NDS& console);
    ~DSi_SDController();
    DSi_SDController(const DSi_SDController&) = delete;
    DSi_SDController& operator=(const DSi_SDController&) = delete;

    void Reset();
    void DoSavestate(Savestate* state);

    FATStorage* SdCardImage();
    const FATStorage* SdCardImage() const;
    DSi_NAND::NANDImage* NandImage();
    const DSi_NAND::NANDImage* NandImage() const;
    void SetSdCardImage(FATStorage&& image);
    void SetSdCardImage(std::optional<FATStorage>&& image);
    void SetNandImage(std::optional<DSi_NAND::NANDImage>&& image);
    void AttachDevice(u32 port, std::unique_ptr<DSi_SDDevice> device);
    DSi_SDDevice* Device(u32 port) const { return ports[port & 1].get(); }

    u16 Read(u32 address);
    void Write(u32 address, u16 value);
    u16 ReadFifo16();
    void WriteFifo16(u16 value);
    u32 ReadFifo32();
    void WriteFifo32(u32 value);

    // What the cards use.
    void SendResponse(u32 value, bool last);
    u32 ReceiveData(const u8* data, u32 length);
    u32 TransmitData(u8* buffer, u32 length);
    u32 TransferableLength(u32 length) const { return length < blockLength ? length : blockLength; }
    void SetCardIrq();
    void SetIrqFlag(u32 bit);
    void ClearIrqFlag(u32 bit);
    void UpdateIrq(u32 oldMask);
    void UpdateCardIrq(u16 oldMask);
    void CheckTransmit();

    // Scheduler callbacks 0 and 1 of the controller's event.
    static void TransmitDone(void* owner, u32 param);
    static void ReceiveReady(void* owner, u32 param);

    // Set by the console: its new-DMA start for (cpu, start mode).
    std::function<void(u32 cpu, u32 mode)> CheckNdmas;

    bool transferRequest = false;
    NDS& console;
    u32 number;
    u16 portSelect = 0;
    u16 softReset = 0;
    u16 sdClockControl = 0;
    u16 sdOption = 0;
    u32 irqStatus = 0;
    u32 irqMask = 0;
    u16 cardIrqStatus = 0;
    u16 cardIrqMask = 0;
    u16 cardIrqControl = 0;
    u16 dataControl = 0;
    u16 data32Control = 0;
    u32 data32Mode = 0;
    u16 blockCount = 0;
    u16 blockCount32 = 0;
    u16 remainingBlocks = 0;
    u16 blockLength = 0;
    u16 blockLength32 = 0;
    u16 stopAction = 0;
    u16 command = 0;
    u32 argument = 0;
    u16 response[8] = {};
    std::unique_ptr<DSi_SDDevice> ports[2];
    u32 currentFifo = 0;
    RingFifo<u16, 256> fifo16[2];
    RingFifo<u32, 128> fifo32;

private:
    const char* LogName() const { return number == 0 ? "SD/MMC" : "SDIO"; }
    int EventId() const { return number == 0 ? kSdMmcEvent : kSdioEvent; }
    u32 ControllerIrq() const { return number == 0 ? 8 : 10; }
    u32 CardIrq() const { return number == 0 ? 9 : 11; }
    u32 NdmaMode() const { return number == 0 ? 40 : 41; }
    DSi_SDDevice* Selected() const { return ports[portSelect & 1].get(); }
    void RequestNdma();
    void IssueCommand(u16 value);
    void WriteSoftReset(u16 value);
    void RecomputeData32Mode(u16 written, u16 other);
    void UpdateFifo32Flags();
    void CheckSwapFifo();
    void DrainToFifo32();
    void CheckReceiveDone();
    void OnTransmitDone();
    void OnReceiveReady();
};

} // namespace Tessarin
