// Tessarin::DSi_AESEngine: the DSi ARM7's AES-128 unit. Software loads keys
// and a counter or nonce into registers, writes the control word and streams
// data through a 16-word input FIFO and a 16-word output FIFO, usually with
// the new DMA (start modes 42 in, 43 out on the ARM7). Modes: 0 CCM decrypt
// with MAC check, 1 CCM encrypt with MAC output, 2 and 3 CTR. The unit sees
// keys, counters and data with their bytes reversed (little-endian words);
// the block cipher works on the reversed bytes.
#pragma once

#include <functional>

#include "core/dsi/aes.h"
#include "core/dsi/ring_fifo.h"
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

constexpr u32 kAesStartInputMode = 42;
constexpr u32 kAesStartOutputMode = 43;
constexpr u32 kAesIrq2 = 12;

class DSi_AESEngine {
public:
    explicit DSi_AESEngine(NDS& console);
    DSi_AESEngine(const DSi_AESEngine&) = delete;
    DSi_AESEngine& operator=(const DSi_AESEngine&) = delete;

    void Reset();
    void DoSavestate(Savestate* state);

    u32 ReadControl() const;
    void WriteControl(u32 value);
    void WriteBlockCount(u32 value);
    void WriteInputFifo(u32 value);
    u32 ReadOutputFifo();
    // Byte offset within the 16-byte register, the value placed in the
    // 32-bit word at that offset, and the lanes it covers.
    void WriteIv(u32 offset, u32 value, u32 mask);
    void WriteMac(u32 offset, u32 value, u32 mask);
    void WriteKeyNormal(u32 slot, u32 offset, u32 value, u32 mask);
    void WriteKeyX(u32 slot, u32 offset, u32 value, u32 mask);
    void WriteKeyY(u32 slot, u32 offset, u32 value, u32 mask);
    // The ARM7 new-DMA channels call both after each burst, in this order.
    void CheckInputDma();
    void CheckOutputDma();
    void Update();

    // Set by the console: its new-DMA start and stop for (cpu, start mode).
    std::function<void(u32 cpu, u32 mode)> CheckNdmas;
    std::function<void(u32 cpu, u32 mode)> StopNdmas;
    // The console's own values for the keys X of slots 0-3 and the key Y of
    // slot 3, loaded by every reset. They belong to the console, not to this
    // program: zero unless the console supplies them.
    u8 InitialKeyX[4][16] = {};
    u8 InitialKeyY3[16] = {};

    NDS& console;
    u32 control = 0;
    u32 blockCounts = 0;
    u32 remainingAssocBlocks = 0;
    u32 remainingPayloadBlocks = 0;
    bool outputFlush = false;
    u32 inputDmaThreshold = 0;
    u32 outputDmaSize = 0;
    u32 mode = 0;
    RingFifo<u32, 16> inputFifo;
    RingFifo<u32, 16> outputFifo;
    u8 iv[16] = {};
    u8 mac[16] = {};
    u8 keyNormal[4][16] = {};
    u8 keyX[4][16] = {};
    u8 keyY[4][16] = {};
    u8 currentKey[16] = {};
    u8 runningMac[16] = {};
    u8 outputMac[16] = {};
    bool outputMacPending = false;
    AesContext cipher = {};

private:
    void TakeBlock(u8* block);
    void OutputBlock(const u8* block);
    void PushOutputMac();
    void ProcessBlockMacOnly();
    void ProcessBlockCcmDecrypt();
    void ProcessBlockCcmEncrypt();
    void ProcessBlockCtr();
    void FinishTransfer();
    void RequestNdmas(u32 mode);
    void StopNdmasFor(u32 mode);
};

} // namespace Tessarin
