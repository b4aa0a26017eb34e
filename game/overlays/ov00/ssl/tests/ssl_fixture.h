// The SSL layer tests' fixture: overlay 0 loaded and the image data its hash
// routines read planted behind their words as the standards define them (MD5's
// initial words, step constants and word order, SHA-1's initial words and step
// constants, the padding block), the raw SHA-1 completion's fill laid out as the
// standard padding of a 20-byte message, so that a raw final after 20 bytes is
// the SHA-1 of those bytes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace ssltest {
using namespace ov00;
using Bytes_ = std::vector<u8>;

inline Bytes_ Text(const std::string& s) { return Bytes_(s.begin(), s.end()); }

class SslTest : public fentest::GameTest {
protected:
    static constexpr u32 kTables = 0x02100000, kPadding = kTables, kFill = kTables + 0x80, kMd5T = kTables + 0x100,
                         kMd5K = kTables + 0x200;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantStringWordTest();
        Fill(kPadding, 64, 0);
        Put8(kPadding, 0x80);
        Plant32(kMd5PaddingPool, kPadding);
        Plant32(kSha1PaddingPool, kPadding);
        const u32 md5Init[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
        for (u32 i = 0; i < 4; i++) Plant32(kMd5InitPool + 4 * i, md5Init[i]);
        for (u32 i = 0; i < 64; i++) {
            Plant32(kMd5T + 4 * i, static_cast<u32>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0)));
            const u32 k = i < 16 ? i : i < 32 ? (1 + 5 * i) % 16 : i < 48 ? (5 + 3 * i) % 16 : (7 * i) % 16;
            Put8(kMd5K + i, k);
        }
        Plant32(kMd5ConstantsPool, kMd5T);
        Plant32(kMd5WordIndexPool, kMd5K);
        // The copy both forwarders reach; it takes (source, destination, count).
        Plant32(kMd5EncodeCopyPool, SysByteCopy_routine.address);
        Plant32(kMd5DecodeCopyPool, SysByteCopy_routine.address);
        const u32 sha1Init[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
        for (u32 i = 0; i < 5; i++) Plant32(kSha1InitPool + 4 * i, sha1Init[i]);
        const u32 sha1K[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
        for (u32 i = 0; i < 4; i++) Plant32(kSha1StepConstantPool + 4 * i, sha1K[i]);
        Bytes_ fill(kSha1RawFillBytes, 0);
        fill[0] = 0x80;
        fill[kSha1RawFillBytes - 1] = 160; // bit length of 20 bytes, big-endian in the last 8
        PlantBytes(kFill, fill);
        Plant32(kSha1RawFillPool, kFill);
    }

    Bytes_ Read(u32 at, u32 n) {
        Bytes_ b(n);
        for (u32 i = 0; i < n; i++) b[i] = Peek8(at + i);
        return b;
    }
};

} // namespace ssltest
