// The SSL layer tests' fixture: overlay 0 loaded and the image data its hash
// routines read planted behind their words as the standards define them (MD5's
// initial words, step constants and word order, SHA-1's initial words and step
// constants, the padding block), the raw SHA-1 completion's fill laid out as the
// standard padding of a 20-byte message, so that a raw final after 20 bytes is
// the SHA-1 of those bytes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/tests/cert_data.h"
#include "game/tests/fixture/call_log.h"
#include "game/tests/fixture/game_test.h"

namespace ssltest {
using namespace ov00;
using Bytes_ = std::vector<u8>;

inline Bytes_ Text(const std::string& s) { return Bytes_(s.begin(), s.end()); }

// Over the game fixture, or over another base that gives the same planting
// helpers (the socket layer's fixture over the real IP stack).
template <class Base>
class SslTestOn : public Base {
protected:
    static constexpr u32 kTables = 0x02100000, kPadding = kTables, kFill = kTables + 0x80, kMd5T = kTables + 0x100,
                         kMd5K = kTables + 0x200;

    void SetUp() override {
        Base::SetUp();
        this->PlantOverlaySignature(0);
        this->PlantStringWordTest();
        this->Fill(kPadding, 64, 0);
        this->Put8(kPadding, 0x80);
        this->Plant32(kMd5PaddingPool, kPadding);
        this->Plant32(kSha1PaddingPool, kPadding);
        const u32 md5Init[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
        for (u32 i = 0; i < 4; i++) this->Plant32(kMd5InitPool + 4 * i, md5Init[i]);
        for (u32 i = 0; i < 64; i++) {
            this->Plant32(kMd5T + 4 * i, static_cast<u32>(std::floor(std::fabs(std::sin(i + 1.0)) * 4294967296.0)));
            const u32 k = i < 16 ? i : i < 32 ? (1 + 5 * i) % 16 : i < 48 ? (5 + 3 * i) % 16 : (7 * i) % 16;
            this->Put8(kMd5K + i, k);
        }
        this->Plant32(kMd5ConstantsPool, kMd5T);
        this->Plant32(kMd5WordIndexPool, kMd5K);
        // The copy both forwarders reach; it takes (source, destination, count).
        this->Plant32(kMd5EncodeCopyPool, SysByteCopy_routine.address);
        this->Plant32(kMd5DecodeCopyPool, SysByteCopy_routine.address);
        const u32 sha1Init[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
        for (u32 i = 0; i < 5; i++) this->Plant32(kSha1InitPool + 4 * i, sha1Init[i]);
        const u32 sha1K[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
        for (u32 i = 0; i < 4; i++) this->Plant32(kSha1StepConstantPool + 4 * i, sha1K[i]);
        Bytes_ fill(kSha1RawFillBytes, 0);
        fill[0] = 0x80;
        fill[kSha1RawFillBytes - 1] = 160; // bit length of 20 bytes, big-endian in the last 8
        this->PlantBytes(kFill, fill);
        this->Plant32(kSha1RawFillPool, kFill);
    }

    Bytes_ Read(u32 at, u32 n) {
        Bytes_ b(n);
        for (u32 i = 0; i < n; i++) b[i] = this->Peek8(at + i);
        return b;
    }
};

using SslTest = SslTestOn<fentest::GameTest>;

const Bytes_ kOidRsa = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
const Bytes_ kOidCommonName = {0x55, 0x04, 0x03};

// What a certificate check and a handshake need around a context: the
// identifier table, one trusted root (the test certificates' root), today's
// date from the clock, every hook of the layer on one bump allocator, the
// arithmetic's constants and a computation priority that leaves threads alone.
template <class Base>
class SslChainOn : public SslTestOn<Base> {
protected:
    static constexpr u32 kCtx = 0x02140000, kOids = 0x02142000, kRoots = 0x02142200, kAllocFn = 0x02380000,
                         kReleaseFn = 0x02380010, kHookWords = 0x02142D00, kSettings = 0x02142C00, kHeap = 0x02200000,
                         kHeapEnd = ov00::kOverlayBase;

    void SetUp() override {
        SslTestOn<Base>::SetUp();
        this->Fill(kCtx, 0x830, 0);
        // The identifier table: ignored (emailAddress), RSA, RSA (X.500 form),
        // MD5 with RSA, SHA-1 with RSA, common name.
        const Bytes_ oids[6] = {{0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01},
                                kOidRsa,
                                {0x55, 0x08, 0x01, 0x01},
                                {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x04},
                                {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x05},
                                kOidCommonName};
        for (u32 i = 0; i < 6; i++) {
            Bytes_ text = oids[i];
            text.push_back(0);
            this->PlantBytes(kOids + 0x20 + 0x20 * i, text);
            this->Plant32(kOids + 4 * i, kOids + 0x20 + 0x20 * i);
        }
        this->Plant32(kSslOidTablePool, kOids);
        // One trusted root: its name as the walker writes an issuer, its key.
        this->PlantString(kRoots + 0x40, "GB, Fen, Test Root");
        this->PlantBytes(kRoots + 0x80, certdata::kRootModulus);
        this->PlantBytes(kRoots + 0x100, {0x01, 0x00, 0x01});
        this->Plant32(kRoots + 0x20 + kSslRootName, kRoots + 0x40);
        this->Plant32(kRoots + 0x20 + kSslRootModulusBytes, 128);
        this->Plant32(kRoots + 0x20 + kSslRootModulus, kRoots + 0x80);
        this->Plant32(kRoots + 0x20 + kSslRootExponentBytes, 3);
        this->Plant32(kRoots + 0x20 + kSslRootExponent, kRoots + 0x100);
        this->Plant32(kRoots, kRoots + 0x20);
        Trust(kCtx);
        // Today, from the real-time clock (the request is not translated): its
        // record is year within the century, month, day, weekday.
        this->Fake(SysRtcGetDate_routine.address, [this](u32* r) -> u32 {
            this->Plant32(r[0], year - 2000), this->Plant32(r[0] + 4, month), this->Plant32(r[0] + 8, day),
                this->Plant32(r[0] + 12, 0);
            return 0;
        });
        for (u32 pool : {kSslCertAllocHookPool, kBnModExpAllocHookPool, kSslReadAllocPool, kSslAssemblyAllocPool,
                         kSslHelloAllocPool, kSslKeyExchangeAllocPool, kSslFinishedAllocPool,
                         kSslDecryptAllocHookPool, kBnModExpMontAllocHookPool})
            this->Plant32(pool, kHookWords);
        for (u32 pool : {kSslCertReleaseHookPool, kBnModExpReleaseHookPool, kSslReadReleasePool,
                         kSslProcessReleasePool, kSslHelloReleasePool, kSslKeyExchangeReleasePool,
                         kSslFinishedReleasePool, kSslDecryptReleaseHookPool, kBnModExpMontReleaseHookPool})
            this->Plant32(pool, kHookWords + 4);
        this->Plant32(kHookWords, kAllocFn);
        this->Plant32(kHookWords + 4, kReleaseFn);
        heapNext = kHeap;
        this->Fake(kAllocFn, [this](u32* r) -> u32 {
            if (r[0] == refuseSize) return 0;
            // The heap ends where overlay 0's routines begin: past it a block
            // would overwrite their entry words.
            const uint64_t rounded = (uint64_t{r[0]} + 7) & ~uint64_t{7};
            if (rounded > kHeapEnd - heapNext) {
                ADD_FAILURE() << "test heap exhausted: " << r[0] << " bytes asked";
                return 0;
            }
            const u32 block = heapNext;
            heapNext += static_cast<u32>(rounded);
            live.push_back(block);
            return block;
        });
        // The release hook takes back a block the allocation hook gave.
        this->Fake(kReleaseFn, [this](u32* r) -> u32 {
            released.push_back(r[0]);
            if (r[0] != 0) {
                const auto at = std::find(live.begin(), live.end(), r[0]);
                EXPECT_NE(at, live.end()) << "a block the allocation hook did not give: 0x" << std::hex << r[0];
                if (at != live.end()) live.erase(at);
            }
            return 0;
        });
        this->Plant32(kBnSquareThresholdPool, 0x7FFF7FFF);
        this->Plant32(kBnDigitMaxPool, 0xFFFF);
        this->Double(HookDivU64_routine.address, [] {
            fentest::UnsignedDivide64(recomp.regs);
            fen::ReturnToLr();
        });
        // A computation priority above 31 leaves the thread alone.
        this->Plant32(kSslSettingsPoolRaise, kSettings);
        this->Plant32(kSettings + kSslSettingsPriority, 40);
    }
    // The trusted-root table at the context.
    void Trust(u32 context) {
        this->Plant32(context + kSslRootTable, kRoots);
        this->Plant32(context + kSslRootCount, 1);
    }
    u32 year = 2027, month = 6, day = 1, heapNext = kHeap;
    u32 refuseSize = ~0u; // an allocation of this many bytes fails
    std::vector<u32> released, live;
};
using SslChainTest = SslChainOn<fentest::GameTest>;

} // namespace ssltest
