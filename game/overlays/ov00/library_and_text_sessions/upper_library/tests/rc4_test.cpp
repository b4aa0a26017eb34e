// RC4 against its classic vectors and a host model of the published
// algorithm (key schedule and keystream), over a state in guest memory.
#include <numeric>
#include <string>
#include <vector>

#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_fixture.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace ulib_rc4_test {
namespace {
using namespace ulib_test;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

// The published RC4.
struct Rc4Model {
    u8 s[256], i = 0, j = 0;
    explicit Rc4Model(const std::vector<u8>& key) {
        std::iota(s, s + 256, 0);
        for (u32 n = 0, k = 0; n < 256; n++) {
            k = (k + s[n] + key[n % key.size()]) & 0xFF;
            std::swap(s[n], s[k]);
        }
    }
    std::vector<u8> Crypt(std::vector<u8> data) {
        for (u8& b : data) {
            i = static_cast<u8>(i + 1);
            j = static_cast<u8>(j + s[i]);
            std::swap(s[i], s[j]);
            b ^= s[static_cast<u8>(s[i] + s[j])];
        }
        return data;
    }
};

class ULibRc4Test : public ULibTest {
protected:
    static constexpr u32 kState = 0x02160000, kKey = 0x02160200, kIn = 0x02160400, kOut = 0x02160800;
    void Init(const std::vector<u8>& key) {
        PlantBytes(kKey, key);
        CallLong(ULibRc4Init_routine, {kState, kKey, static_cast<u32>(key.size())});
    }
    std::vector<u8> Crypt(const std::vector<u8>& in, u32 from = kIn, u32 to = kOut) {
        PlantBytes(from, in);
        CallLong(ULibRc4Crypt_routine, {kState, from, to, static_cast<u32>(in.size())});
        return Bytes(to, static_cast<u32>(in.size()));
    }
    static std::vector<u8> B(const std::string& s) { return {s.begin(), s.end()}; }
    // The state's 258 bytes as the model holds them.
    static std::vector<u8> State(const Rc4Model& m) {
        std::vector<u8> state = {m.i, m.j};
        state.insert(state.end(), m.s, m.s + 256);
        return state;
    }
};

TEST_F(ULibRc4Test, ClassicVectors) {
    struct Case {
        std::string key, plain;
        std::vector<u8> cipher;
    } cases[] = {
        {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
        {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
        {"Secret",
         "Attack at dawn",
         {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
    };
    for (const Case& c : cases) {
        Init(B(c.key));
        EXPECT_EQ(Peek8(kState + kUrcI), 0u);
        EXPECT_EQ(Peek8(kState + kUrcJ), 0u);
        EXPECT_EQ(Crypt(B(c.plain)), c.cipher) << c.key;
        Init(B(c.key));
        EXPECT_EQ(Crypt(c.cipher), B(c.plain)) << "decrypting gives the text back";
    }
}

TEST_F(ULibRc4Test, KeyLengthsAndContinuationFollowTheModel) {
    for (u32 length : {1u, 16u, 256u}) {
        SCOPED_TRACE(length);
        std::vector<u8> key(length);
        for (u32 i = 0; i < length; i++) key[i] = static_cast<u8>(i * 37 + 11);
        Rc4Model model(key);
        PlantBytes(kKey, key);
        MemoryWatch init = WatchMemory();
        CallLong(ULibRc4Init_routine, {kState, kKey, length});
        init.ExpectChanges({ChangedBytes{kState, State(model)}}); // i, j and the key schedule
        std::vector<u8> data(300);
        for (u32 i = 0; i < data.size(); i++) data[i] = static_cast<u8>(i);
        const std::vector<u8> expected = model.Crypt(data);
        // 1 + 0 + 299 bytes in three calls continue one keystream, i past 0x7F and round again.
        const std::vector<u8> got = Crypt({data.begin(), data.begin() + 1});
        EXPECT_EQ(got[0], expected[0]);
        MemoryWatch empty = WatchMemory();
        EXPECT_TRUE(Crypt({}).empty());
        empty.ExpectUnchanged();
        PlantBytes(kIn + 1, {data.begin() + 1, data.end()});
        MemoryWatch rest = WatchMemory();
        CallLong(ULibRc4Crypt_routine, {kState, kIn + 1, kOut + 1, 299});
        rest.ExpectChanges(
            {ChangedBytes{kState, State(model)}, ChangedBytes{kOut + 1, {expected.begin() + 1, expected.end()}}});
    }
}

TEST_F(ULibRc4Test, InPlaceEqualsSeparateBuffers) {
    const std::vector<u8> data = B("a record body and its sixteen-byte MAC!");
    Init(B("0123456789abcdef"));
    const std::vector<u8> separate = Crypt(data);
    Init(B("0123456789abcdef"));
    EXPECT_EQ(Crypt(data, kIn, kIn), separate);
}

TEST_F(ULibRc4Test, TwoBytesOfTheStateSwap) {
    PlantDistinct(kState, 8, 34);
    PlantBytes(kState + 2, {0xF0});
    PlantBytes(kState + 5, {0x0F});
    MemoryWatch watch = WatchMemory();
    Call(ULibSwapBytes_routine, {kState + 5, kState + 2});
    watch.ExpectChanges({fentest::At8(kState + 2, 0x0F), fentest::At8(kState + 5, 0xF0)});
}

TEST_F(ULibRc4Test, NoKeyOrNoLengthLeavesTheState) {
    Fill(kState, 258, 0x5A);
    PlantBytes(kKey, {1, 2, 3});
    MemoryWatch refused = WatchMemory();
    Call(ULibRc4Init_routine, {kState, 0, 3});
    Call(ULibRc4Init_routine, {kState, kKey, 0});
    refused.ExpectUnchanged();

    Init(B("Key"));
    Fill(kOut, 4, 0xEE);
    // No length and the negative ones, at the sign bit and at -1.
    for (u32 length : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        MemoryWatch watch = WatchMemory();
        Call(ULibRc4Crypt_routine, {kState, kIn, kOut, length});
        watch.ExpectUnchanged();
    }
}

} // namespace
} // namespace ulib_rc4_test
