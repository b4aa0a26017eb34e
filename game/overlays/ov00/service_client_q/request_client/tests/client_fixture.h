// The service client's fixture over a test base of the caller's choice (the
// game fixture, or the guest-thread fixture for the exchange and identity
// threads): the caller's allocation and release routines over a bump heap,
// texts and words of the image planted behind their literals, the C
// library's real formatter behind the bounded print's word, its real decimal
// conversion over a string reader standing in for the image's, and sessions
// laid out as their begin leaves them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/service_client_q/request_client/svcclient_layout.h"
#include "game/tests/fixture/call_log.h"
#include "game/tests/fixture/clib_format.h"
#include "game/tests/fixture/clib_numbers.h"

namespace svcctest {
using namespace ov00;

struct Block {
    u32 tag, size, address;
    bool operator==(const Block&) const = default;
};
struct Freed {
    u32 tag, address, third;
    bool operator==(const Freed&) const = default;
};

inline std::string Alphabet() { return "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-"; }
// The 6-bit text form worked on the host: base64's grouping over the
// service's alphabet, '*' for each missing character of the last group.
inline std::string Encode6(const std::string& bytes) {
    const std::string a = Alphabet();
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
        u32 v = 0;
        for (size_t k = 0; k < 3; k++) v = v << 8 | (k < n ? static_cast<u8>(bytes[i + k]) : 0u);
        for (size_t k = 0; k < 4; k++) out.push_back(k <= n ? a[v >> (18 - 6 * k) & 63] : '*');
    }
    return out;
}

template <class Base>
class SvcqFixture : public fentest::WithClibFormat<fentest::WithClibNumbers<Base>> {
protected:
    // Caller routines (the session's allocation and release), the image's string reader.
    static constexpr u32 kAlloc = 0x02201000, kRelease = 0x02201010, kReader = 0x02201020;
    // Clear of the service layer fixture's records (service_layer/tests/svcq_fixture.h), which builds on this one.
    static constexpr u32 kTexts = 0x021D0000, kErrorWord = 0x021D7000, kFormatClasses = 0x021D7100,
                         kScanClasses = 0x021D7200, kScanUpper = 0x021D7300, kNullText = 0x021D7400,
                         kNullWide = 0x021D7410, kAlphabet = 0x021D7500, kAlphabetWord = 0x021D7540;
    static constexpr u32 kHeap = 0x02210000, kHeapEnd = 0x02290000;

    std::vector<Block> allocs;
    std::vector<Freed> frees;
    u32 heapNext = kHeap, textNext = kTexts;
    // The allocation that answers 0: its index among all calls (~0 for none).
    u32 failAlloc = ~0u;

    void SetUp() override {
        Base::SetUp();
        const OverlaySignatureRow& row = kOverlaySignatures[0];
        for (int i = 0; i < row.count; i++)
            this->nds->Poke32(static_cast<u32>(row.pairs[2 * i]), static_cast<u32>(row.pairs[2 * i + 1]));
        this->Fake(kAlloc, [this](u32* r) {
            const u32 index = static_cast<u32>(allocs.size());
            if (index == failAlloc) {
                allocs.push_back({r[0], r[1], 0});
                return 0u;
            }
            const u32 block = heapNext;
            heapNext = (heapNext + r[1] + 31) & ~31u;
            EXPECT_LE(heapNext, kHeapEnd);
            for (u32 a = block; a < heapNext && a < kHeapEnd; a += 4) this->nds->Poke32(a, 0xA5A5A5A5);
            allocs.push_back({r[0], r[1], block});
            return block;
        });
        this->Fake(kRelease, [this](u32* r) { frees.push_back({r[0], r[1], r[2]}); });
        UseStrings();
        UseFormatter();
        UseDecimal();
        UseAlphabet();
    }

    void W32(u32 a, u32 v) { this->nds->Poke32(a, v); }
    u32 R32(u32 a) { return this->nds->Peek32(a); }
    u32 R16(u32 a) { return this->nds->ARM9Read16(a); }
    u32 R8(u32 a) { return this->nds->ARM9Read8(a); }
    void W8(u32 a, u32 v) { this->nds->ARM9Write8(a, static_cast<u8>(v)); }
    void W16(u32 a, u32 v) { this->nds->ARM9Write16(a, static_cast<u16>(v)); }
    void PutText(u32 a, const std::string& s) {
        for (size_t i = 0; i < s.size(); i++) W8(a + static_cast<u32>(i), static_cast<u8>(s[i]));
        W8(a + static_cast<u32>(s.size()), 0);
    }
    std::string Text(u32 a, u32 limit = 8192) {
        std::string s;
        for (u32 i = 0; i < limit; i++) {
            const u32 c = R8(a + i);
            if (c == 0) break;
            s.push_back(static_cast<char>(c));
        }
        return s;
    }
    std::string Raw(u32 a, u32 n) {
        std::string s;
        for (u32 i = 0; i < n; i++) s.push_back(static_cast<char>(R8(a + i)));
        return s;
    }
    // A text of the image, planted in the fixture's text area; its address.
    u32 Rom(const std::string& s) {
        const u32 at = textNext;
        PutText(at, s);
        textNext = (textNext + static_cast<u32>(s.size()) + 4) & ~3u;
        return at;
    }
    // The literal at `pool` names the text `s`.
    u32 PoolText(u32 pool, const std::string& s) {
        const u32 at = Rom(s);
        W32(pool, at);
        return at;
    }
    // The blocks handed out and not given back, by address.
    std::vector<u32> Held() {
        std::vector<u32> out;
        for (const Block& b : allocs) {
            if (b.address == 0) continue;
            bool freed = false;
            for (const Freed& f : frees) freed |= f.address == b.address;
            if (!freed) out.push_back(b.address);
        }
        return out;
    }

    void UseStrings() {
        for (u32 pool : {0x02089754u, 0x02089938u}) {
            W32(pool, 0xFEFEFEFF);
            W32(pool + 4, 0x80808080);
        }
    }
    // The C library's formatted print behind the bounded and unbounded
    // forwarders' words, with the pool words it reads and the division hooks.
    void UseFormatter() { this->PlantClibFormatUnlogged(kFormatClasses, kNullText, kNullWide); }
    // StrToInt's converter is the library's StrToLong over the image's string
    // reader (clib_numbers.h).
    void UseDecimal() { this->PlantClibNumbers(kScanClasses, kScanUpper, kErrorWord, kReader); }
    // The words of a session's begin, request text and console fields: the
    // session's size, the work blocks' tags and sizes, the request line's,
    // header's and field formats, the URL's texts, the buffers' tags and the
    // console fields' names and formats.
    void UseSessionWords(u32 sessionBytes) {
        W32(0x022DD1E4, sessionBytes);
        W32(0x022DD940, sessionBytes);
        for (u32 pool : {0x022DD1E8u, 0x022DD1F0u, 0x022DD938u, 0x022DD93Cu}) W32(pool, pool);
        W32(0x022DD1EC, 0x600);
        W32(0x022DD1F4, 0x300);
        UseRequestTexts();
        PoolText(0x022DD094, "%d.%d");
        const char* fields[] = {"c", "id", "w", "ap", "lk", "g1", "g2", "z", "hw", "lang", "bd", "dt", "own", "ssid"};
        for (u32 i = 0; i < 14; i++) PoolText(0x022DD098 + 4 * i, fields[i]);
        PoolText(0x022DD0D0, "%d/%d");
        PoolText(0x022DD0D4, "X-Counts");
        PoolText(0x022DD0D8, "X-Game");
    }
    // The request line's, header's and field formats, the URL's texts and the
    // buffers' and pairs' tags.
    void UseRequestTexts() {
        PoolText(0x022DD9FC, "POST /%s HTTP/1.1\r\nHost: %s\r\n\r\n");
        PoolText(0x022DDA00, "GET /%s HTTP/1.0\r\nHost: %s\r\n\r\n");
        PoolText(0x022DDAD8, "%s: %s\r\n");
        PoolText(0x022DDADC, "\r\n\r\n");
        PoolText(0x022DDBE4, "%s=");
        PoolText(0x022DDBE8, "&%s=");
        PoolText(0x022DD27C, "Connection");
        PoolText(0x022DD280, "close");
        PoolText(0x022DD284, "\r\n\r\n");
        PoolText(0x022DD288, "%d");
        PoolText(0x022DD28C, "Content-Length");
        PoolText(kSvcqAppendFormatPool, "%s");
        PoolText(kSvcqPlainSchemePool, "http://");
        PoolText(kSvcqSecureSchemePool, "https://");
        PoolText(kSvcqPortSeparatorPool, ":");
        PoolText(kSvcqPathSeparatorPool, "/");
        for (u32 pool : {kSvcqBufferAllocTagPool, kSvcqBufferFreeTagPool, kSvcqBufferGrowTagPool,
                         kSvcqBufferGrowFreeTagPool, 0x022DE474u, 0x022DE478u})
            W32(pool, pool);
    }
    // The packed identity store behind the station identity's build: its
    // fields' words at +0, +5, +10 and +12 of the 16 bytes at `store`, with
    // their masks; the store empty.
    void UseIdentityStore(u32 store) {
        for (auto [pool, v] : {std::pair{0x022ED528u, store},
                               {0x022ED530u, store + 5},
                               {0x022ED534u, store + 10},
                               {0x022ED53Cu, store + 12},
                               {0x022ED52Cu, 0x7FFu},
                               {0x022ED538u, 0x3FFu}})
            W32(pool, v);
        for (u32 i = 0; i < 16; i++) W8(store + i, 0);
    }
    // The encoder's table: 'A'..'Z', 'a'..'z', '0'..'9', '.', '-'.
    void UseAlphabet() {
        const std::string a = Alphabet();
        for (u32 i = 0; i < 64; i++) W8(kAlphabet + i, static_cast<u8>(a[i]));
        W32(kAlphabetWord, kAlphabet);
        W32(kSvcqEncodeAlphabetPool, kAlphabetWord);
    }
};

} // namespace svcctest
