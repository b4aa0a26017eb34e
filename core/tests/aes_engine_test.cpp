#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "core/dsi/aes_engine.h"
#include "core/tests/aes_hex.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace aes_engine_test {
namespace {

using testing::Hex;
using testing::StderrCapture;

constexpr u32 kStart = 1u << 31;
constexpr u32 kIrqEnable = 1u << 30;
constexpr u32 kLoadKey = 1u << 24;
constexpr u32 kMacOk = 1u << 21;
constexpr u32 kMacFromRegister = 1u << 20;

std::vector<u8> Reversed(std::vector<u8> v) {
    std::reverse(v.begin(), v.end());
    return v;
}

// The unit reads keys, counters and data with their bytes reversed: a block
// the standard writes as b0..b15 travels as the words of b15..b0.
std::vector<u32> WordsOf(const std::vector<u8>& standardBytes) {
    std::vector<u8> r;
    for (size_t at = 0; at < standardBytes.size(); at += 16) {
        std::vector<u8> block(standardBytes.begin() + at, standardBytes.begin() + at + 16);
        std::reverse(block.begin(), block.end());
        r.insert(r.end(), block.begin(), block.end());
    }
    std::vector<u32> words;
    for (size_t at = 0; at < r.size(); at += 4) words.push_back(LoadLE<u32>(r.data() + at));
    return words;
}

std::vector<u8> BytesOf(const std::vector<u32>& words) {
    std::vector<u8> r(words.size() * 4);
    for (size_t i = 0; i < words.size(); i++) StoreLE<u32>(r.data() + i * 4, words[i]);
    std::vector<u8> out;
    for (size_t at = 0; at < r.size(); at += 16) {
        std::vector<u8> block(r.begin() + at, r.begin() + at + 16);
        std::reverse(block.begin(), block.end());
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

const std::vector<u8> kNistKey = Hex("2b7e151628aed2a6abf7158809cf4f3c");

struct AesEngineTest : ::testing::Test {
    AesEngineTest() : nds(testing::MakeConsole()), aes(*nds) {
        aes.CheckNdmas = [this](u32 cpu, u32 mode) { starts.push_back({cpu, mode}); };
        aes.StopNdmas = [this](u32 cpu, u32 mode) { stops.push_back({cpu, mode}); };
        aes.Reset();
    }

    // Loads a key given in the standard's byte order into slot 1 and selects it.
    void LoadKey(const std::vector<u8>& standardKey) {
        std::vector<u8> reg = Reversed(standardKey);
        for (u32 at = 0; at < 16; at += 4) aes.WriteKeyNormal(1, at, LoadLE<u32>(reg.data() + at), 0xFFFFFFFF);
        aes.WriteControl(kLoadKey | 1u << 26);
    }
    void LoadCounter(const std::vector<u8>& registerBytes) {
        for (u32 at = 0; at < 16; at += 4) aes.WriteIv(at, LoadLE<u32>(registerBytes.data() + at), 0xFFFFFFFF);
    }
    // A 12-byte CCM nonce sits reversed in register bytes 0-11.
    void LoadNonce(const std::vector<u8>& nonce) {
        std::vector<u8> reg(16, 0);
        for (int j = 0; j < 12; j++) reg[11 - j] = nonce[j];
        LoadCounter(reg);
    }
    // The CTR example of NIST SP 800-38A, `blocks` long.
    void StartNistCtr(u32 blocks, u32 control) {
        LoadKey(kNistKey);
        LoadCounter(Reversed(Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff")));
        aes.WriteBlockCount(blocks << 16);
        aes.WriteControl(kStart | 2u << 28 | control);
    }
    void LoadMac(const std::vector<u8>& registerBytes) {
        for (u32 at = 0; at < 16; at += 4) aes.WriteMac(at, LoadLE<u32>(registerBytes.data() + at), 0xFFFFFFFF);
    }
    // Streams the input through and collects every output word, reading
    // whenever a word is waiting, as a DMA channel would.
    std::vector<u32> Stream(const std::vector<u32>& input) {
        std::vector<u32> out;
        for (u32 w : input) {
            aes.WriteInputFifo(w);
            while (aes.outputFifo.Level() > 0) out.push_back(aes.ReadOutputFifo());
        }
        while (aes.outputFifo.Level() > 0) out.push_back(aes.ReadOutputFifo());
        return out;
    }

    std::unique_ptr<NDS> nds;
    DSi_AESEngine aes;
    std::vector<std::pair<u32, u32>> starts, stops;
};

const std::vector<u8> kNistPlain = Hex("6bc1bee22e409f96e93d7e117393172a ae2d8a571e03ac9c9eb76fac45af8e51"
                                       "30c81c46a35ce411e5fbc1191a0a52ef f69f2445df4f9b17ad2b417be66c3710");

TEST_F(AesEngineTest, CtrReproducesTheNistExampleAndRaisesItsInterrupt) {
    StartNistCtr(4, kIrqEnable);
    EXPECT_EQ(starts, (std::vector<std::pair<u32, u32>>{{1, 42}}));
    std::vector<u32> out = Stream(WordsOf(kNistPlain));
    EXPECT_EQ(BytesOf(out), Hex("874d6191b620e3261bef6864990db6ce 9806f66b7970fdff8617187bb9fffdff"
                                "5ae4df3edbd5d35e5b4f09020db03eab 1e031dda2fbe03d1792170a0f3009cee"));
    EXPECT_EQ(aes.ReadControl() & kStart, 0u);
    EXPECT_NE(nds->IF2 & (1u << 12), 0u);
    EXPECT_NE(std::find(stops.begin(), stops.end(), std::make_pair(1u, 42u)), stops.end());
}

TEST_F(AesEngineTest, CtrRequestsTheOutputDmaOncePerOutputSize) {
    LoadKey(kNistKey);
    aes.WriteBlockCount(2u << 16);
    aes.WriteControl(kStart | 3u << 28); // output size 4 words
    starts.clear();
    for (u32 i = 0; i < 4; i++) aes.WriteInputFifo(i);
    EXPECT_EQ(aes.outputFifo.Level(), 4u);
    EXPECT_EQ(std::count(starts.begin(), starts.end(), std::make_pair(1u, 43u)), 1);
    for (u32 i = 0; i < 4; i++) aes.WriteInputFifo(i);
    EXPECT_EQ(aes.outputFifo.Level(), 8u);
    EXPECT_EQ(aes.ReadControl() & kStart, 0u);
    EXPECT_EQ(nds->IF2 & (1u << 12), 0u) << "interrupt enable was clear";
}

// CCM as the unit does it: a 12-byte nonce, whole blocks, and associated
// data taken as raw blocks, so the caller feeds them already formatted (two
// length bytes, the data, zero padding), as the standard formats them.
struct CcmCase {
    std::vector<u8> aad;
    std::vector<u8> payload; // whole blocks
};

std::vector<u8> FormattedAad(const std::vector<u8>& aad) {
    if (aad.empty()) return {};
    std::vector<u8> f = {u8(aad.size() >> 8), u8(aad.size())};
    f.insert(f.end(), aad.begin(), aad.end());
    f.resize((f.size() + 15) / 16 * 16, 0);
    return f;
}

// The host library's CCM with a 16-byte tag.
std::pair<std::vector<u8>, std::vector<u8>> HostCcm(const std::vector<u8>& key, const std::vector<u8>& nonce,
                                                    const CcmCase& c) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int len = 0;
    std::vector<u8> out(c.payload.size()), tag(16);
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ccm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_CCM_SET_IVLEN, 12, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_CCM_SET_TAG, 16, nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), nonce.data());
    EVP_EncryptUpdate(ctx, nullptr, &len, nullptr, int(c.payload.size()));
    if (!c.aad.empty()) EVP_EncryptUpdate(ctx, nullptr, &len, c.aad.data(), int(c.aad.size()));
    EVP_EncryptUpdate(ctx, out.data(), &len, c.payload.data(), int(c.payload.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + len, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_CCM_GET_TAG, 16, tag.data());
    EVP_CIPHER_CTX_free(ctx);
    return {out, tag};
}

const std::vector<u8> kCcmKey = Hex("404142434445464748494a4b4c4d4e4f");
const std::vector<u8> kCcmNonce = Hex("101112131415161718191a1b");

TEST_F(AesEngineTest, CcmEncryptMatchesTheHostLibrary) {
    std::vector<u8> longPayload(64);
    for (size_t i = 0; i < longPayload.size(); i++) longPayload[i] = u8(i * 7 + 1);
    // clang-format off
    const CcmCase cases[] = {
        {Hex("000102030405060708090a0b0c0d0e0f10111213"), Hex("202122232425262728292a2b2c2d2e2f 3031323334353637 0000000000000000")},
        {{}, Hex("202122232425262728292a2b2c2d2e2f")},
        {Hex("aabbccdd"), longPayload},
    };
    // clang-format on
    for (const CcmCase& c : cases) {
        aes.Reset();
        LoadKey(kCcmKey);
        LoadNonce(kCcmNonce);
        std::vector<u8> aad = FormattedAad(c.aad);
        aes.WriteBlockCount(u32(c.payload.size() / 16) << 16 | u32(aad.size() / 16));
        aes.WriteControl(kStart | 1u << 28 | 7u << 16);
        std::vector<u32> input = WordsOf(aad);
        std::vector<u32> data = WordsOf(c.payload);
        input.insert(input.end(), data.begin(), data.end());
        std::vector<u32> out = Stream(input);
        ASSERT_EQ(out.size(), data.size() + 4) << "data words, then the four MAC words";
        auto [cipher, tag] = HostCcm(kCcmKey, kCcmNonce, c);
        EXPECT_EQ(BytesOf(std::vector<u32>(out.begin(), out.end() - 4)), cipher);
        std::vector<u8> macRegister(16);
        for (int i = 0; i < 4; i++) StoreLE<u32>(macRegister.data() + i * 4, out[out.size() - 4 + i]);
        EXPECT_EQ(Reversed(macRegister), tag) << "the MAC leaves in register byte order";
        EXPECT_EQ(aes.ReadControl() & (kStart | kMacOk), 0u);
    }
}

TEST_F(AesEngineTest, CcmCiphertextIsTheStandardsExampleWithATwelveByteNonce) {
    // NIST SP 800-38C example 3 (24-byte payload, here padded to two blocks):
    // the counter blocks are the standard's, so the first 24 bytes agree.
    LoadKey(kCcmKey);
    LoadNonce(kCcmNonce);
    std::vector<u8> aad = FormattedAad(Hex("000102030405060708090a0b0c0d0e0f10111213"));
    aes.WriteBlockCount(2u << 16 | 2u);
    aes.WriteControl(kStart | 1u << 28 | 3u << 16);
    std::vector<u32> input = WordsOf(aad);
    std::vector<u32> data = WordsOf(Hex("202122232425262728292a2b2c2d2e2f 3031323334353637 0000000000000000"));
    input.insert(input.end(), data.begin(), data.end());
    std::vector<u8> out = BytesOf(Stream(input));
    EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + 24),
              Hex("e3b201a9f5b71a7a9b1ceaeccd97e70b6176aad9a4428aa5"));
}

TEST_F(AesEngineTest, CcmDecryptChecksTheMacRegister) {
    CcmCase c{Hex("0001020304050607"), Hex("202122232425262728292a2b2c2d2e2f")};
    auto [cipher, tag] = HostCcm(kCcmKey, kCcmNonce, c);
    std::vector<u32> input = WordsOf(FormattedAad(c.aad));
    std::vector<u32> data = WordsOf(cipher);
    input.insert(input.end(), data.begin(), data.end());
    for (bool intact : {true, false}) {
        aes.Reset();
        LoadKey(kCcmKey);
        LoadNonce(kCcmNonce);
        std::vector<u8> macRegister = Reversed(tag);
        if (!intact) macRegister[5] ^= 0x10;
        LoadMac(macRegister);
        aes.WriteBlockCount(1u << 16 | 1u);
        aes.WriteControl(kStart | kMacFromRegister | 0u << 28 | 7u << 16);
        std::vector<u32> out = Stream(input);
        EXPECT_EQ(BytesOf(out), c.payload) << intact;
        EXPECT_EQ((aes.ReadControl() & kMacOk) != 0, intact);
    }
}

TEST_F(AesEngineTest, StartWithoutBlocksEndsAtOnce) {
    aes.WriteBlockCount(0);
    aes.WriteControl(kStart | 2u << 28);
    EXPECT_EQ(aes.ReadControl() & kStart, 0u);
    EXPECT_TRUE(starts.empty());
}

TEST_F(AesEngineTest, ASecondStartWhileBusyRestartsNothing) {
    StartNistCtr(2, 0);
    std::vector<u32> words = WordsOf(kNistPlain);
    std::vector<u32> out = Stream(std::vector<u32>(words.begin(), words.begin() + 4));
    aes.WriteBlockCount(9u << 16);
    aes.WriteControl(kStart | 3u << 28 | 1u << 14); // other mode and output size
    EXPECT_EQ(aes.remainingPayloadBlocks, 1u);
    EXPECT_EQ(aes.outputDmaSize, 8u);
    std::vector<u32> rest = Stream(std::vector<u32>(words.begin() + 4, words.begin() + 8));
    out.insert(out.end(), rest.begin(), rest.end());
    // The counter went on from the first block: no restart.
    EXPECT_EQ(BytesOf(out), Hex("874d6191b620e3261bef6864990db6ce 9806f66b7970fdff8617187bb9fffdff"));
}

TEST_F(AesEngineTest, FifoEdgesLogAndKeepTheirCounts) {
    StderrCapture err;
    for (u32 i = 0; i < 17; i++) aes.WriteInputFifo(i + 1);
    EXPECT_EQ(aes.ReadControl() & 0x3FF, 16u) << "bit 4 reads 1 with a full input FIFO";
    EXPECT_NE(err.Text().find("!!! AES INPUT FIFO FULL\n"), std::string::npos);

    aes.outputFifo.Push(0xCAFEF00D);
    EXPECT_EQ(aes.ReadOutputFifo(), 0xCAFEF00Du);
    EXPECT_EQ(aes.ReadOutputFifo(), 0xCAFEF00Du) << "an empty FIFO gives the last word again";
    EXPECT_NE(err.Text().find("!!! AES OUTPUT FIFO EMPTY\n"), std::string::npos);
    EXPECT_EQ(aes.outputFifo.Level(), 0u);
}

TEST_F(AesEngineTest, RegisterWritesMergeByLaneAndStayInsideTheRegister) {
    aes.WriteIv(0, 0x44332211, 0xFFFFFFFF);
    aes.WriteIv(4, 0xAA << 8, 0xFF00); // one byte in lane 1
    aes.WriteIv(14, 0xBBCC, 0xFFFF);   // the last halfword
    aes.WriteKeyY(3, 12, 0x11223344, 0xFFFFFFFF);
    EXPECT_EQ(std::vector<u8>(aes.iv, aes.iv + 16), Hex("11223344 00aa0000 00000000 0000ccbb"));
    EXPECT_EQ(aes.keyY[3][12], 0x44);
    EXPECT_EQ(aes.mac[0], 0);
}

TEST_F(AesEngineTest, ResetLoadsTheConsolesInitialKeys) {
    aes.InitialKeyX[2][0] = 0x5A;
    aes.InitialKeyY3[15] = 0xA5;
    aes.WriteKeyNormal(0, 0, 0x12345678, 0xFFFFFFFF);
    aes.Reset();
    EXPECT_EQ(aes.keyX[2][0], 0x5A);
    EXPECT_EQ(aes.keyY[3][15], 0xA5);
    EXPECT_EQ(aes.keyNormal[0][0], 0);
}

TEST_F(AesEngineTest, SavestateResumesATransferMidway) {
    StartNistCtr(4, 0);
    std::vector<u32> words = WordsOf(kNistPlain);
    std::vector<u32> out = Stream(std::vector<u32>(words.begin(), words.begin() + 6));

    Savestate save;
    ASSERT_TRUE(SavestateCreate(&save, 4096));
    aes.DoSavestate(&save);
    SavestateFinish(&save);
    std::unique_ptr<NDS> other = testing::MakeConsole();
    DSi_AESEngine restored(*other);
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, save.buffer, save.position, false));
    restored.DoSavestate(&load);
    EXPECT_FALSE(load.error);
    SavestateDestroy(&save);

    for (size_t i = 6; i < words.size(); i++) {
        restored.WriteInputFifo(words[i]);
        while (restored.outputFifo.Level() > 0) out.push_back(restored.ReadOutputFifo());
    }
    EXPECT_EQ(BytesOf(out), Hex("874d6191b620e3261bef6864990db6ce 9806f66b7970fdff8617187bb9fffdff"
                                "5ae4df3edbd5d35e5b4f09020db03eab 1e031dda2fbe03d1792170a0f3009cee"));
}

} // namespace
} // namespace aes_engine_test
} // namespace Tessarin
