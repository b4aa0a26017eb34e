// RC4 against the published vectors and a reference written here.
#include <array>

#include "game/declarations/main.h"
#include "game/tests/fixture/game_test.h"

namespace rc4_test {
namespace {

using namespace fentest;

constexpr u32 kState = 0x02100001; // odd on purpose: the state has no alignment
constexpr u32 kKey = 0x02101000, kIn = 0x02102000, kOut = 0x02103000;

struct RefRc4 {
    std::array<u8, 256> s{};
    u8 i = 0, j = 0;
    explicit RefRc4(const std::vector<u8>& key) {
        for (int k = 0; k < 256; k++) s[k] = static_cast<u8>(k);
        for (int k = 0, jj = 0; k < 256; k++) {
            jj = (jj + s[k] + key[k % key.size()]) & 0xFF;
            std::swap(s[k], s[jj]);
        }
    }
    u8 Next() {
        i++;
        j = static_cast<u8>(j + s[i]);
        std::swap(s[i], s[j]);
        return s[static_cast<u8>(s[i] + s[j])];
    }
};

std::vector<u8> Text(const std::string& t) { return {t.begin(), t.end()}; }

class Rc4Test : public GameTest {
protected:
    void Key(const std::vector<u8>& key, u32 length) {
        PlantBytes(kKey, key);
        Call(SysRc4Init_routine, {kState, kKey, length});
        EXPECT_EQ(Reg(13), kStackTop);
    }
    std::vector<u8> Crypt(const std::vector<u8>& in, u32 from = kIn, u32 to = kOut) {
        PlantBytes(from, in);
        Call(SysRc4Crypt_routine, {kState, from, static_cast<u32>(in.size()), to});
        return Bytes(to, static_cast<u32>(in.size()));
    }
};

TEST_F(Rc4Test, PublishedVectors) {
    struct Case {
        const char *key, *plain;
        std::vector<u8> cipher;
    } cases[] = {
        {"Key", "Plaintext", {0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}},
        {"Wiki", "pedia", {0x10, 0x21, 0xBF, 0x04, 0x20}},
        {"Secret",
         "Attack at dawn",
         {0x45, 0xA0, 0x1F, 0x64, 0x5F, 0xC3, 0x5B, 0x38, 0x35, 0x52, 0x54, 0x4B, 0x9B, 0xF5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Key(Text(c.key), static_cast<u32>(std::string(c.key).size()));
        EXPECT_EQ(Crypt(Text(c.plain)), c.cipher);
    }
}

// Every key length from 1 to 16 against the reference, state bytes included; then a
// freshly keyed state decrypts in place.
TEST_F(Rc4Test, KeyLengthsMatchReferenceAndDecryptInPlace) {
    std::vector<u8> plain(300);
    for (size_t k = 0; k < plain.size(); k++) plain[k] = static_cast<u8>(k * 7 + 3);
    for (u32 n = 1; n <= 16; n++) {
        SCOPED_TRACE(n);
        std::vector<u8> key(n);
        for (u32 k = 0; k < n; k++) key[k] = static_cast<u8>(0xA5 ^ (k * 29 + n));
        RefRc4 ref(key);
        std::vector<u8> expect(plain);
        for (u8& b : expect) b ^= ref.Next();
        {
            PlantDistinct(kState, 260, n);
            PlantBytes(kKey, key);
            MemoryWatch watch = WatchMemory();
            Call(SysRc4Init_routine, {kState, kKey, n});
            // i, j and S; the two bytes between them and S are not the state's.
            RefRc4 keyed(key);
            watch.ExpectChanges({At8(kState, 0), At8(kState + 1, 0), {kState + 4, {keyed.s.begin(), keyed.s.end()}}});
        }
        PlantBytes(kIn, plain);
        MemoryWatch watch = WatchMemory();
        Call(SysRc4Crypt_routine, {kState, kIn, static_cast<u32>(plain.size()), kOut});
        watch.ExpectChanges(
            {At8(kState, ref.i), At8(kState + 1, ref.j), {kState + 4, {ref.s.begin(), ref.s.end()}}, {kOut, expect}});
        Key(key, n);
        EXPECT_EQ(Crypt(expect, kIn, kIn), plain);
    }
}

// Key bytes beyond the sixteenth are ignored.
TEST_F(Rc4Test, LongKeysAreCutToSixteenBytes) {
    std::vector<u8> key(20);
    for (u32 k = 0; k < 20; k++) key[k] = static_cast<u8>(k * 13 + 1);
    Key(key, 16);
    const std::vector<u8> state16 = Bytes(kState, 260);
    // One past the limit, well past it, and a length that is negative as a signed number.
    for (u32 length : {17u, 20u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(length);
        Key(key, length);
        EXPECT_EQ(Bytes(kState, 260), state16);
    }
    // One short of the limit still keys with what it is given.
    Key(key, 15);
    EXPECT_NE(Bytes(kState, 260), state16);
}

// Two calls continue the keystream; zero and negative lengths touch nothing.
TEST_F(Rc4Test, CallsContinueAndEmptyLengthsDoNothing) {
    std::vector<u8> plain(300, 0x5A);
    Key(Text("continuation"), 12);
    const std::vector<u8> whole = Crypt(plain);
    Key(Text("continuation"), 12);
    // The last piece starts with i past a signed byte.
    std::vector<u8> first = Crypt(std::vector<u8>(plain.begin(), plain.begin() + 37));
    std::vector<u8> second = Crypt(std::vector<u8>(plain.begin() + 37, plain.begin() + 200), kIn + 37, kOut + 37);
    std::vector<u8> third = Crypt(std::vector<u8>(plain.begin() + 200, plain.end()), kIn + 200, kOut + 200);
    first.insert(first.end(), second.begin(), second.end());
    first.insert(first.end(), third.begin(), third.end());
    EXPECT_EQ(first, whole);

    for (u32 length : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        MemoryWatch watch = WatchMemory();
        Call(SysRc4Crypt_routine, {kState, kIn, length, kOut});
        watch.ExpectChanges({watch.Kept(kState, 2)}); // i and j are stored back as they were
    }
}

} // namespace
} // namespace rc4_test
