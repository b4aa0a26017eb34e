// The framed channel and the key-wrap drivers on a real console with the
// real AES routines (over tables generated from their definition), the C
// library's copy and compare; the wrap is checked against RFC 3394's test
// vectors with the RFC's default integrity value in the image's words.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/overlays/ov02/protocol_worker/aes/tests/aes_tables.h"
#include "game/overlays/ov02/peer_protocol/peer_core/tests/peer_fixture.h"

namespace keywrap_test {
namespace {
using namespace peertest;
using Bytes_ = std::vector<u8>;

Bytes_ Hex(const std::string& h) {
    Bytes_ b;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        if (h[i] != ' ')
            b.push_back(static_cast<u8>(std::stoul(h.substr(i, 2), nullptr, 16)));
        else
            i--;
    return b;
}

class TlibKeyWrapTest : public PeerTest {
protected:
    static constexpr u32 kTables = 0x02180000, kKey = 0x02170400, kIn = 0x02170500, kOut = 0x02170700,
                         kFrame = 0x02171000, kMsg = 0x02172000, kOpened = 0x02173000, kWords = 0x02174000;
    void SetUp() override {
        PeerTest::SetUp();
        aestest::PlantAesTables([this](u32 a, u32 v) { Plant32(a, v); }, kTables);
        Plant32(0x02332990, 0xA6A6A6A6), Plant32(0x02332B48, 0xA6A6A6A6);
    }
    // The key and the data where the drivers read them, planted before a watch starts.
    void Inputs(const Bytes_& key, const Bytes_& data) { PlantBytes(kKey, key), PlantBytes(kIn, data); }
    u32 Encrypt(size_t length, size_t keyBytes) {
        return Call(TlibCipherEncrypt_routine, {kOut, kIn, static_cast<u32>(length), kKey},
                    {static_cast<u32>(keyBytes)})
            .r0;
    }
    u32 Decrypt(size_t length, size_t keyBytes) {
        return Call(TlibCipherDecrypt_routine, {kOut, kIn, static_cast<u32>(length), kKey},
                    {static_cast<u32>(keyBytes)})
            .r0;
    }
    u32 Wrap(const Bytes_& key, const Bytes_& data) { return Inputs(key, data), Encrypt(data.size(), key.size()); }
    u32 Unwrap(const Bytes_& key, const Bytes_& data) { return Inputs(key, data), Decrypt(data.size(), key.size()); }
    static u32 Sum(const Bytes_& b, size_t n) {
        u32 s = 0;
        for (size_t i = 0; i < n; i++) s += b[i];
        return s & 0xFFFF;
    }
};

TEST_F(TlibKeyWrapTest, Rfc3394VectorsWrapAndUnwrap) {
    struct Case {
        const char *kek, *data, *wrapped;
    };
    const char* k128 = "000102030405060708090A0B0C0D0E0F";
    const char* k192 = "000102030405060708090A0B0C0D0E0F1011121314151617";
    const char* k256 = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";
    for (const Case& c : {
             Case{k128, "00112233445566778899AABBCCDDEEFF", "1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5"},
             Case{k192, "00112233445566778899AABBCCDDEEFF", "96778B25AE6CA435F92B5B97C050AED2468AB8A17AD84E5D"},
             Case{k256, "00112233445566778899AABBCCDDEEFF", "64E8C3F9CE0F5BA263E9777905818A2A93C8191E7D6E8AE7"},
             Case{k192, "00112233445566778899AABBCCDDEEFF0001020304050607",
                  "031D33264E15D33268F24EC260743EDCE1C6C7DDEE725A936BA814915C6762D2"},
             Case{k256, "00112233445566778899AABBCCDDEEFF0001020304050607",
                  "A8F9BC1612C68B3FF6E6F4FBE30E71E4769C8B80A32CB8958CD5D17D6B254DA1"},
             Case{k256, "00112233445566778899AABBCCDDEEFF000102030405060708090A0B0C0D0E0F",
                  "28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21"},
         }) {
        SCOPED_TRACE(c.wrapped);
        const Bytes_ kek = Hex(c.kek), data = Hex(c.data), wrapped = Hex(c.wrapped);
        Inputs(kek, data);
        MemoryWatch wrap = WatchMemory();
        EXPECT_EQ(Encrypt(data.size(), kek.size()), 1u);
        wrap.ExpectChanges({{kOut, wrapped}});
        Fill(kOut, 64, 0);
        Inputs(kek, wrapped);
        MemoryWatch unwrap = WatchMemory();
        EXPECT_EQ(Decrypt(wrapped.size(), kek.size()), 1u);
        unwrap.ExpectChanges({{kOut, data}});
        // One changed ciphertext byte fails the integrity check.
        Bytes_ bad = wrapped;
        bad[bad.size() / 2] ^= 0x01;
        EXPECT_EQ(Unwrap(kek, bad), 0u);
    }
}

TEST_F(TlibKeyWrapTest, DriversRefuseLengthsTheWrapCannotTake) {
    const Bytes_ kek = Hex("000102030405060708090A0B0C0D0E0F");
    struct Case {
        u32 length, keyBytes;
        bool wrap;
    };
    for (const Case& c :
         {Case{0, 16, true}, Case{8, 16, true}, Case{12, 16, true}, Case{16, 20, true}, Case{16, 8, true},
          Case{16, 16, false}, Case{20, 16, false}, Case{24, 20, false}, Case{24, 40, false},
          // Each of the three low bits alone, in either length.
          Case{25, 16, true}, Case{26, 16, true}, Case{24, 17, true}, Case{24, 18, true}, Case{25, 16, false},
          Case{26, 16, false}, Case{24, 17, false}, Case{24, 18, false},
          // Lengths past the sign bit are negative: far below two blocks.
          Case{0xFFFFFFF8, 16, true}, Case{0x80000000, 16, true}, Case{0xFFFFFFF8, 16, false},
          Case{0x80000000, 16, false}}) {
        Fill(kOut, 64, 0xEE);
        const Bytes_ data(std::min<u32>(c.length, 64), 0x5A);
        Inputs(kek, data);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(c.wrap ? Encrypt(c.length, c.keyBytes) : Decrypt(c.length, c.keyBytes), 0u)
            << c.length << " " << c.keyBytes << " " << c.wrap;
        watch.ExpectUnchanged(); // nothing written
    }
    EXPECT_EQ(Wrap(kek, Bytes_(24, 1)), 1u);
    EXPECT_NE(Bytes(kOut + 24, 8), Bytes_(8, 0xEE)) << "24 bytes give 32";
    EXPECT_EQ(Peek8(kOut + 32), 0xEEu);
    // The integrity value comes from the image's words at every call.
    Plant32(0x02332B48, 0x01020304);
    const Bytes_ wrapped = Bytes(kOut, 32);
    EXPECT_EQ(Unwrap(kek, wrapped), 0u);
}

TEST_F(TlibKeyWrapTest, FramesCarryTypeLengthAndByteSum) {
    Bytes_ msg(24);
    for (u32 i = 0; i < 24; i++) msg[i] = static_cast<u8>(0x30 + i);
    for (bool keyed : {false, true}) {
        SCOPED_TRACE(keyed);
        PlantBytes(kMsg, msg);
        PlantBytes(kKey, Hex("000102030405060708090A0B0C0D0E0F"));
        Fill(kFrame, 64, 0xEE);
        MemoryWatch build = WatchMemory();
        const u32 total = Call(TlibFrameBuild_routine, {kFrame, 0x0203, kMsg, 24}, {keyed ? kKey : 0u}).r0;
        EXPECT_EQ(total, keyed ? 40u : 32u);
        // The frame and the message's header only (the frame's parts are checked below).
        build.ExpectChanges({{kFrame, Bytes(kFrame, total)}, {kMsg, {0x00, 0x10, 0, 0, 0, 0, 0, 0}}});
        // Both headers and the sum are written as halfwords; a wider store would reach into what follows,
        // which a later store then covers.
        build.ExpectFieldWidths([total](u32 a) {
            return (a >= kFrame && a < kFrame + 6) || (a >= kMsg && a < kMsg + 8) || a == kFrame + total - 2 ? 2u
                                                                                                             : 0u;
        });
        const Bytes_ frame = Bytes(kFrame, total);
        EXPECT_EQ(Bytes_(frame.begin(), frame.begin() + 6),
                  (Bytes_{0x02, 0x03, 0x00, static_cast<u8>(keyed ? 0x20 : 0x18), 0, 0}));
        Bytes_ header = {0x00, 0x10, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(Bytes(kMsg, 8), header) << "the message header is rewritten";
        Bytes_ sent = header;
        sent.insert(sent.end(), msg.begin() + 8, msg.end());
        if (!keyed) {
            EXPECT_EQ(Bytes_(frame.begin() + 6, frame.begin() + 30), sent);
        }
        const u32 sum = Sum(frame, total - 2);
        EXPECT_EQ(u32{frame[total - 2]} << 8 | frame[total - 1], sum);
        EXPECT_EQ(Peek8(kFrame + total), 0xEEu);
        // Opened again: the message as sent, its length.
        Fill(kOpened, 40, 0xEE);
        MemoryWatch open = WatchMemory();
        EXPECT_EQ(Call(TlibFrameOpen_routine, {kFrame, 0x0203, kOpened, keyed ? kKey : 0u}).r0, 24u);
        open.ExpectChanges({{kOpened, sent}});
        MemoryWatch type = WatchMemory();
        EXPECT_EQ(Call(TlibFrameOpen_routine, {kFrame, 0x0204, kOpened, keyed ? kKey : 0u}).r0, 0u) << "type";
        type.ExpectUnchanged();
        if (keyed) {
            // A changed body byte with its sum put right: the unwrap refuses it.
            Put8(kFrame + 10, Peek8(kFrame + 10) ^ 0x80);
            const Bytes_ f = Bytes(kFrame, 38);
            const u32 s = Sum(f, 38);
            Put8(kFrame + 38, s >> 8), Put8(kFrame + 39, s & 0xFF);
            EXPECT_EQ(Call(TlibFrameOpen_routine, {kFrame, 0x0203, kOpened, kKey}).r0, 0u);
        }
    }
}

TEST_F(TlibKeyWrapTest, FrameCheckStoresTypeAndLengthEvenWhenTheSumIsOff) {
    Bytes_ frame = {0x12, 0x34, 0x01, 0x2C, 0, 0};
    frame.insert(frame.end(), 300, 0xFF);
    const u32 sum = Sum(frame, frame.size());
    frame.push_back(static_cast<u8>(sum >> 8)), frame.push_back(static_cast<u8>(sum));
    PlantBytes(kFrame, frame);
    for (bool sumOff : {false, true}) {
        SCOPED_TRACE(sumOff);
        if (sumOff) Put8(kFrame + 307, Peek8(kFrame + 307) ^ 1);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(TlibFrameCheck_routine, {kFrame, kWords, kWords + 4}).r0, sumOff ? 0u : kFrame + 6)
            << "modulo 65536";
        watch.ExpectChanges({At32(kWords, 0x1234), At32(kWords + 4, 300)});
    }
    Fill(kOpened, 8, 0x77);
    MemoryWatch open = WatchMemory();
    EXPECT_EQ(Call(TlibFrameOpen_routine, {kFrame, 0x1234, kOpened, 0}).r0, 0u);
    open.ExpectUnchanged(); // the output is not touched
    PlantBytes(kIn, {1, 2, 3, 4, 5, 6, 7, 8}), PlantBytes(kIn + 8, {8, 7, 6, 5, 4, 3, 2, 0x81});
    MemoryWatch xored = WatchMemory();
    EXPECT_EQ(Call(TlibXor8_routine, {kIn, kIn + 8, kIn}).r0, 0x89u);
    xored.ExpectChanges({{kIn, Bytes_{9, 5, 5, 1, 1, 5, 5, 0x89}}});
}

} // namespace
} // namespace keywrap_test
