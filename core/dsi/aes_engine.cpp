#include "core/dsi/aes_engine.h"

#include <algorithm>
#include <cstring>

#include "core/nds.h"
#include "core/platform.h"

namespace Tessarin {

namespace {

constexpr u32 kStart = 1u << 31;
constexpr u32 kIrqEnable = 1u << 30;
constexpr u32 kLoadKey = 1u << 24;
constexpr u32 kMacVerified = 1u << 21;
constexpr u32 kMacFromRegister = 1u << 20;
constexpr u32 kStoredBits = 0xFC1FF000;

void Reversed(u8* out, const u8* in) {
    for (int i = 0; i < 16; i++) out[i] = in[15 - i];
}

// Merges a register write into 16 bytes; lanes past the end are dropped, so a
// halfword at offset 14 touches bytes 14 and 15 only.
void MergeBytes(u8* reg, u32 offset, u32 value, u32 mask) {
    for (u32 i = 0; i < 4; i++) {
        u32 lane = 0xFFu << (i * 8);
        if (!(mask & lane) || offset + i >= 16) continue;
        u8 m = u8((mask & lane) >> (i * 8));
        reg[offset + i] = u8((reg[offset + i] & ~m) | ((value >> (i * 8)) & m));
    }
}

void Xor16(u8* a, const u8* b) {
    for (int i = 0; i < 16; i++) a[i] ^= b[i];
}

} // namespace

DSi_AESEngine::DSi_AESEngine(NDS& c) : console(c) {
    inputFifo.Clear();
    outputFifo.Clear();
    const u8 zero[16] = {};
    AesInitWithIv(&cipher, zero, zero);
}

void DSi_AESEngine::Reset() {
    control = 0;
    blockCounts = 0;
    remainingAssocBlocks = 0;
    remainingPayloadBlocks = 0;
    outputFlush = false;
    inputDmaThreshold = 0;
    outputDmaSize = 0;
    mode = 0;
    inputFifo.Clear();
    outputFifo.Clear();
    std::memset(iv, 0, sizeof iv);
    std::memset(mac, 0, sizeof mac);
    std::memset(keyNormal, 0, sizeof keyNormal);
    std::memset(keyX, 0, sizeof keyX);
    std::memset(keyY, 0, sizeof keyY);
    std::memset(currentKey, 0, sizeof currentKey);
    std::memset(runningMac, 0, sizeof runningMac);
    std::memset(outputMac, 0, sizeof outputMac);
    outputMacPending = false;
    std::memcpy(keyX, InitialKeyX, sizeof keyX);
    std::memcpy(keyY[3], InitialKeyY3, 16);
}

void DSi_AESEngine::DoSavestate(Savestate* state) {
    SavestateSection(state, "AESi");
    state->Var(control);
    state->Var(blockCounts);
    state->Var(remainingAssocBlocks);
    state->Var(remainingPayloadBlocks);
    SavestateBool32(state, outputFlush);
    state->Var(inputDmaThreshold);
    state->Var(outputDmaSize);
    state->Var(mode);
    inputFifo.DoSavestate(state);
    outputFifo.DoSavestate(state);
    SavestateBytes(state, iv, 16);
    SavestateBytes(state, mac, 16);
    SavestateBytes(state, keyNormal, sizeof keyNormal);
    SavestateBytes(state, keyX, sizeof keyX);
    SavestateBytes(state, keyY, sizeof keyY);
    SavestateBytes(state, currentKey, 16);
    SavestateBytes(state, runningMac, 16);
    SavestateBytes(state, outputMac, 16);
    SavestateBool32(state, outputMacPending);
    SavestateBytes(state, cipher.RoundKeys, sizeof cipher.RoundKeys);
    SavestateBytes(state, cipher.Iv, sizeof cipher.Iv);
    if (!state->saving) mode &= 3;
}

void DSi_AESEngine::RequestNdmas(u32 startMode) {
    if (CheckNdmas) CheckNdmas(1, startMode);
}

void DSi_AESEngine::StopNdmasFor(u32 startMode) {
    if (StopNdmas) StopNdmas(1, startMode);
}

u32 DSi_AESEngine::ReadControl() const { return control | inputFifo.Level() | outputFifo.Level() << 5; }

void DSi_AESEngine::WriteControl(u32 value) {
    u32 old = control;
    control = value & kStoredBits;
    static constexpr u32 kThresholds[4] = {0, 4, 8, 12};
    static constexpr u32 kOutputSizes[4] = {4, 8, 12, 16};
    inputDmaThreshold = kThresholds[(value >> 12) & 3];
    outputDmaSize = kOutputSizes[(value >> 14) & 3];
    mode = (value >> 28) & 3;
    if (value & kLoadKey) std::memcpy(currentKey, keyNormal[(value >> 26) & 3], 16);

    if (!(value & kStart) || (old & kStart)) return;

    remainingAssocBlocks = mode <= 1 ? (blockCounts & 0xFFFF) : 0;
    remainingPayloadBlocks = blockCounts >> 16;
    outputMacPending = false;
    if (mode == 0 && !(value & kMacFromRegister)) PlatformLog(LogDebug, "AES: CCM-DECRYPT MAC FROM WRFIFO, TODO\n");
    if (remainingAssocBlocks == 0 && remainingPayloadBlocks == 0) {
        control &= ~kStart;
        return;
    }

    u8 key[16], nonce[16];
    Reversed(key, currentKey);
    Reversed(nonce, iv);
    if (mode >= 2) {
        AesInitWithIv(&cipher, key, nonce);
    } else {
        // Counter block A1: flags 2 (a 3-byte counter), the 12-byte nonce, 1.
        u8 a1[16] = {2};
        std::memcpy(a1 + 1, nonce + 4, 12);
        a1[15] = 1;
        AesInitWithIv(&cipher, key, a1);
        u32 macLength = (value >> 16) & 7;
        if (macLength == 0) macLength = 1;
        u8 b0[16];
        std::memcpy(b0, a1, 16);
        b0[0] = u8(2 | macLength << 3 | ((blockCounts & 0xFFFF) ? 64 : 0));
        u32 payloadBytes = remainingPayloadBlocks * 16;
        b0[13] = u8(payloadBytes >> 16);
        b0[14] = u8(payloadBytes >> 8);
        b0[15] = u8(payloadBytes);
        AesCipher(b0, cipher.RoundKeys);
        std::memcpy(runningMac, b0, 16);
    }
    RequestNdmas(kAesStartInputMode);
}

void DSi_AESEngine::WriteBlockCount(u32 value) { blockCounts = value; }

void DSi_AESEngine::WriteInputFifo(u32 value) {
    if (inputFifo.IsFull()) {
        PlatformLog(LogWarn, "!!! AES INPUT FIFO FULL\n");
    } else {
        inputFifo.Push(value);
    }
    if (control & kStart) Update();
}

u32 DSi_AESEngine::ReadOutputFifo() {
    u32 result;
    if (outputFifo.IsEmpty()) {
        PlatformLog(LogWarn, "!!! AES OUTPUT FIFO EMPTY\n");
        result = outputFifo.LastPopped();
    } else {
        result = outputFifo.Pop();
    }

    if (control & kStart) {
        if (remainingAssocBlocks || remainingPayloadBlocks) {
            if (inputFifo.Level() <= inputDmaThreshold) RequestNdmas(kAesStartInputMode);
            Update();
        }
        if (outputFifo.Level() >= outputDmaSize) RequestNdmas(kAesStartOutputMode);
    } else {
        if (!outputFifo.IsEmpty())
            RequestNdmas(kAesStartOutputMode);
        else
            StopNdmasFor(kAesStartOutputMode);
        if (outputMacPending && outputFifo.Level() <= 12) {
            PushOutputMac();
            outputMacPending = false;
        }
    }
    return result;
}

void DSi_AESEngine::WriteIv(u32 offset, u32 value, u32 mask) { MergeBytes(iv, offset, value, mask); }
void DSi_AESEngine::WriteMac(u32 offset, u32 value, u32 mask) { MergeBytes(mac, offset, value, mask); }
void DSi_AESEngine::WriteKeyNormal(u32 slot, u32 offset, u32 value, u32 mask) {
    MergeBytes(keyNormal[slot & 3], offset, value, mask);
}
void DSi_AESEngine::WriteKeyX(u32 slot, u32 offset, u32 value, u32 mask) {
    MergeBytes(keyX[slot & 3], offset, value, mask);
}
void DSi_AESEngine::WriteKeyY(u32 slot, u32 offset, u32 value, u32 mask) {
    MergeBytes(keyY[slot & 3], offset, value, mask);
}

void DSi_AESEngine::CheckInputDma() {
    if (remainingAssocBlocks == 0 && remainingPayloadBlocks == 0) return;
    if (inputFifo.Level() <= inputDmaThreshold) RequestNdmas(kAesStartInputMode);
    Update();
}

void DSi_AESEngine::CheckOutputDma() {
    if (outputFifo.Level() >= outputDmaSize) RequestNdmas(kAesStartOutputMode);
}

// Block B is the four input words with the bytes of the whole block reversed.
void DSi_AESEngine::TakeBlock(u8* block) {
    u8 bytes[16];
    for (int i = 0; i < 4; i++) StoreLE<u32>(bytes + i * 4, inputFifo.Pop());
    Reversed(block, bytes);
}

void DSi_AESEngine::OutputBlock(const u8* block) {
    u8 bytes[16];
    Reversed(bytes, block);
    for (int i = 0; i < 4; i++)
        if (!outputFifo.IsFull()) outputFifo.Push(LoadLE<u32>(bytes + i * 4));
}

void DSi_AESEngine::PushOutputMac() {
    for (int i = 0; i < 4; i++)
        if (!outputFifo.IsFull()) outputFifo.Push(LoadLE<u32>(outputMac + i * 4));
}

void DSi_AESEngine::ProcessBlockMacOnly() {
    u8 b[16];
    TakeBlock(b);
    Xor16(runningMac, b);
    AesCipher(runningMac, cipher.RoundKeys);
}

void DSi_AESEngine::ProcessBlockCcmDecrypt() {
    u8 b[16];
    TakeBlock(b);
    AesCtrXcrypt(&cipher, b, 16);
    Xor16(runningMac, b);
    AesCipher(runningMac, cipher.RoundKeys);
    OutputBlock(b);
}

void DSi_AESEngine::ProcessBlockCcmEncrypt() {
    u8 b[16];
    TakeBlock(b);
    Xor16(runningMac, b);
    AesCtrXcrypt(&cipher, b, 16);
    AesCipher(runningMac, cipher.RoundKeys);
    OutputBlock(b);
}

void DSi_AESEngine::ProcessBlockCtr() {
    u8 b[16];
    TakeBlock(b);
    AesCtrXcrypt(&cipher, b, 16);
    OutputBlock(b);
}

void DSi_AESEngine::Update() {
    // Nothing runs outside a transfer: a late call must not end one twice.
    if (!(control & kStart)) return;
    while (remainingAssocBlocks > 0 && inputFifo.Level() >= 4) {
        ProcessBlockMacOnly();
        remainingAssocBlocks--;
    }
    if (remainingAssocBlocks == 0) {
        while (remainingPayloadBlocks > 0 && outputFifo.Level() <= 12 && inputFifo.Level() >= 4) {
            switch (mode) {
            case 0: ProcessBlockCcmDecrypt(); break;
            case 1: ProcessBlockCcmEncrypt(); break;
            default: ProcessBlockCtr(); break;
            }
            remainingPayloadBlocks--;
        }
    }
    if (outputFifo.Level() >= outputDmaSize) RequestNdmas(kAesStartOutputMode);
    if (remainingAssocBlocks == 0 && remainingPayloadBlocks == 0) FinishTransfer();
}

void DSi_AESEngine::FinishTransfer() {
    if (mode <= 1) {
        // Counter block A0 enciphers the MAC.
        cipher.Iv[13] = cipher.Iv[14] = cipher.Iv[15] = 0;
        AesCtrXcrypt(&cipher, runningMac, 16);
        u8 finalMac[16];
        Reversed(finalMac, runningMac);
        if (mode == 1) {
            std::memcpy(outputMac, finalMac, 16);
            if (outputFifo.Level() <= 12)
                PushOutputMac();
            else
                outputMacPending = true;
            control &= ~kMacVerified;
        } else if (std::memcmp(finalMac, mac, 16) == 0) {
            control |= kMacVerified;
        } else {
            control &= ~kMacVerified;
        }
    } else {
        control &= ~kMacVerified;
    }
    control &= ~kStart;
    if (control & kIrqEnable) console.SetIrq2(kAesIrq2);
    StopNdmasFor(kAesStartInputMode);
    if (!outputFifo.IsEmpty())
        RequestNdmas(kAesStartOutputMode);
    else
        StopNdmasFor(kAesStartOutputMode);
    outputFlush = false;
}

} // namespace Tessarin
