// The settings exchange's fixture: overlay 0's driver fixture with the
// exchange block on the staging block (its first 3840 bytes are the driver's
// work area), the exchange's literal words, the kernel's own interrupt
// masking, a scripted ARM7 that answers command 38 with result records
// carrying RC4-encrypted settings records, and host models of RC4 and the
// reflected CRC-16 to make and check them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/system_glue/exchange/exchange_layout.h"
#include "game/overlays/ov00/wireless/driver/tests/irq_paired.h"
#include "game/tests/fixture/wireless_driver.h"

namespace extest {
using namespace ov00;

// RC4 as published: key schedule, then the keystream XORed over the data.
inline std::vector<u8> HostRc4(const std::vector<u8>& key, std::vector<u8> data) {
    std::array<u8, 256> s{};
    for (u32 i = 0; i < 256; i++) s[i] = static_cast<u8>(i);
    for (u32 i = 0, j = 0; i < 256; i++) {
        j = (j + s[i] + key[i % key.size()]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (u32 n = 0, i = 0, j = 0; n < data.size(); n++) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
    return data;
}

// The reflected CRC-16 bit by bit, start value 0, no final XOR.
inline u16 HostCrc16(u32 polynomial, const u8* data, u32 n) {
    u32 crc = 0;
    for (u32 i = 0; i < n; i++) {
        crc ^= data[i];
        for (int b = 0; b < 8; b++) crc = (crc & 1) ? (crc >> 1) ^ polynomial : crc >> 1;
    }
    return static_cast<u16>(crc);
}

// What the state machine needs of a settings record to choose it.
struct Payload {
    std::vector<u8> bytes = std::vector<u8>(kSysgScanPayloadBytes);
};
enum class Seal { kGood, kNone, kBad };

// A settings record: its fields from `seed`, the type and flags bytes, a
// printable text unless `text` is given, and the CRC-16 as `seal` says.
inline Payload MakePayload(u32 polynomial, u8 seed, u8 type = 1, u8 flags = kSpFlagUsable, Seal seal = Seal::kGood,
                           std::vector<u8> text = {}) {
    Payload p;
    for (u32 i = 0; i < kSpCrc; i++) p.bytes[i] = static_cast<u8>(seed * 7 + i * 13);
    if (text.empty())
        for (u32 i = 0; i < kSpTextBytes; i++) text.push_back(static_cast<u8>('A' + (seed + i) % 26));
    for (u32 i = 0; i < kSpTextBytes; i++) p.bytes[kSpText + i] = text[i];
    p.bytes[kSpType] = type;
    p.bytes[kSpFlags] = flags;
    u16 crc = HostCrc16(polynomial, p.bytes.data(), kSpCrc);
    if (seal == Seal::kNone) crc = 0;
    if (seal == Seal::kBad) crc ^= 0x0101;
    p.bytes[kSpCrc] = static_cast<u8>(crc), p.bytes[kSpCrc + 1] = static_cast<u8>(crc >> 8);
    return p;
}

// A scan result as the broadcasting station's frame reaches the driver.
struct Sender {
    u16 id;
    u8 signal;
    Payload payload;
    std::array<u8, 4> keyHalf = {0x10, 0x32, 0x54, 0x76};
    u16 kind = kSrrKindSettings;
    bool ownTag = true;
};

class ExchangeTest : public ov00test::IrqPairedDriverTest {
protected:
    static constexpr u32 kBlock = kStaging, kBlockPtr = 0x02190000, kKeyPrefix = 0x02190010;
    static constexpr u32 kCallback = 0x02310000, kScanWord = 0x02190020;
    // The ROM image's words as the tests set them.
    static constexpr u32 kTag = 0x51463745, kPolynomial = 0xA001, kBlockSize = 7584, kChannels = 0x1FFE,
                         kScanWordValue = 0;
    static constexpr std::array<u8, 4> kPrefix = {0xC3, 0x5A, 0x09, 0xE1};
    static constexpr u32 kResultStride = 192, kResultsPerScan = kSebReceiveBytes / kResultStride;

    void SetUp() override {
        IrqPairedDriverTest::SetUp();
        // The kernel's own interrupt masking, as the driver runs it in the game.
        RemoveRow(SysIrqDisable_routine.address);
        RemoveRow(SysIrqRestore_routine.address);
        Wr(kSysgExchangeBlockPtrPool, kBlockPtr);
        Wr(kBlockPtr, 0);
        Wr(kSysgExchangeTagPool, kTag);
        Wr(kSysgExchangeKeyPrefixPool, kKeyPrefix);
        for (u32 i = 0; i < 4; i++) nds->ARM9Write8(kKeyPrefix + i, kPrefix[i]);
        Wr(kSysgExchangeBlockSizePool, kBlockSize);
        Wr(kSysgExchangeCrcPolynomialPool, kPolynomial);
        Wr(kSysgScanHandlerPool, SysgScanResultHandler_routine.address);
        // The per-console scan value's words and the channels the driver reports.
        Wr(0x022BF80C, kScanWord), Wr(kScanWord, kScanWordValue), Wr(0x022BF810, 0x66666667);
        Wr16(kStatusWord, kChannels);
        Fake(kCallback, [](u32*) {});
    }

    // The value 30 to 39 the console's hardware address (00 09 BF 12 34 56) gives.
    static u32 ConsoleValue() {
        const u32 sum = 0x00 + 0x09 + 0xBF + 0x12 + 0x34 + 0x56;
        return ((kScanWordValue + sum) * 13 & 0xFFFF) % 10 + 30;
    }
    // The level the scan derives from a result's signal byte, worked from its definition.
    static u32 Level(u8 b) { return (b & 2) ? b >> 2 : (b >> 2) + 25; }

    // The request blocks sent since the last look, with their commands.
    std::vector<std::pair<u32, u32>> Sent() {
        std::vector<std::pair<u32, u32>> out;
        for (u32 word : Arm7Received()) out.push_back({Rd16((word >> 6) + kDrCommand) & 0x7FFFu, word >> 6});
        return out;
    }
    // The one block sent since the last look, which must carry `command`.
    u32 OneSent(u32 command) {
        const auto sent = Sent();
        EXPECT_EQ(sent.size(), 1u);
        if (sent.size() != 1) return 0;
        EXPECT_EQ(sent[0].first, command);
        return sent[0].second;
    }

    // The ARM7 answers a scan block: result records for `senders` in the
    // block's receive buffer, the reply's result, completion state and list.
    void AnswerScan(u32 request, const std::vector<Sender>& senders, u32 result = 0,
                    u32 completion = kSrResultsPresent) {
        const u32 buffer = Rd(kBlock + kSebScanParams + kSspBuffer);
        for (u32 i = 0; i < senders.size(); i++) {
            const Sender& s = senders[i];
            const u32 at = buffer + kResultStride * i;
            PlantDistinct(at, kResultStride, 40 + i); // the fields' neighbours differ from them
            Wr16(at + kSrrLevel, 0x3300 | s.signal);
            for (u32 k = 0; k < 4; k++) nds->ARM9Write8(at + kSrrKeyHalf + k, s.keyHalf[k]);
            Wr16(at + kSrrKind, s.kind);
            Wr(at + kSrrTag, s.ownTag ? kTag : kTag ^ 1);
            Wr16(at + kSrrSender, s.id);
            const std::vector<u8> key = {kPrefix[0],   kPrefix[1],   kPrefix[2],   kPrefix[3],
                                         s.keyHalf[0], s.keyHalf[1], s.keyHalf[2], s.keyHalf[3]};
            const std::vector<u8> sealed = HostRc4(key, s.payload.bytes);
            for (u32 k = 0; k < kSysgScanPayloadBytes; k++) nds->ARM9Write8(at + kSrrPayload + k, sealed[k]);
            Wr(request + kSrResults + 4 * i, at);
        }
        Wr16(request + kSrCompletion, completion);
        Wr16(request + kSrCount, static_cast<u32>(senders.size()));
        Arm7Reply(request, result);
    }

    // Slot k's bytes, and the count, ids and levels the block keeps.
    std::vector<u8> Slot(u32 k) {
        return Bytes(kBlock + kSebPayloads + kSysgScanPayloadBytes * k, kSysgScanPayloadBytes);
    }
    u32 Count() { return Rd(kBlock + kSebCount); }
    u32 NextSlot() { return Rd(kBlock + kSebNext); }
    u32 BlockState() { return Rd(kBlock + kSebState); }
    u32 Id(u32 k) { return Rd16(kBlock + kSebIds + 2 * k); }
    u32 SlotLevel(u32 k) { return Rd16(kBlock + kSebLevels + 2 * k); }
};

} // namespace extest
