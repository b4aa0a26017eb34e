// The upper session routines' tests' fixture: overlay 0 loaded, a session
// behind its handle word, the upper library's real allocator over a guest
// heap behind its hooks (it can fail the n-th allocation), its real hash
// table as the session's entry table, and host models of the status text and
// the call queue's append (not translated here), each as its contract has it.
// Contents stay in guest memory.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/overlays/ov00/layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_heap.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/usession_layout.h"
#include "game/tests/fixture/call_log.h"
#include "game/tests/fixture/clib_format.h"
#include "game/tests/fixture/clib_numbers.h"
#include "game/tests/fixture/game_test.h"

namespace usession_test {
using namespace ov00;

// MD5 worked on the host (RFC 1321), as 32 lower-case hexadecimal digits.
inline std::string HostMd5Hex(const std::string& text) {
    static constexpr u32 kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                                       5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                                       4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                                       6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    u32 k[64];
    for (u32 i = 0; i < 64; i++) {
        // floor(|sin(i + 1)| * 2^32), worked out in long double.
        k[i] = static_cast<u32>(
            static_cast<fen::u64>(std::fabs(std::sin(static_cast<long double>(i + 1))) * 4294967296.0L));
    }
    std::vector<u8> m(text.begin(), text.end());
    const fen::u64 bits = fen::u64{m.size()} * 8;
    m.push_back(0x80);
    while (m.size() % 64 != 56) m.push_back(0);
    for (u32 i = 0; i < 8; i++) m.push_back(static_cast<u8>(bits >> (8 * i)));
    u32 h[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
    for (size_t at = 0; at < m.size(); at += 64) {
        u32 w[16];
        for (u32 i = 0; i < 16; i++) {
            w[i] = u32{m[at + 4 * i]} | u32{m[at + 4 * i + 1]} << 8 | u32{m[at + 4 * i + 2]} << 16 |
                   u32{m[at + 4 * i + 3]} << 24;
        }
        u32 a = h[0], b = h[1], c = h[2], d = h[3];
        for (u32 i = 0; i < 64; i++) {
            u32 fn = 0, g = 0;
            if (i < 16) {
                fn = (b & c) | (~b & d), g = i;
            } else if (i < 32) {
                fn = (d & b) | (~d & c), g = (5 * i + 1) % 16;
            } else if (i < 48) {
                fn = b ^ c ^ d, g = (3 * i + 5) % 16;
            } else {
                fn = c ^ (b | ~d), g = (7 * i) % 16;
            }
            const u32 t = a + fn + k[i] + w[g];
            a = d, d = c, c = b;
            b = b + (t << kShift[i] | t >> (32 - kShift[i]));
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d;
    }
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (u32 v : h) {
        for (u32 i = 0; i < 4; i++) {
            const u32 byte = v >> (8 * i) & 0xFF;
            out.push_back(kDigits[byte >> 4]);
            out.push_back(kDigits[byte & 15]);
        }
    }
    return out;
}

class USessionTest
    : public fentest::WithClibFormat<fentest::WithClibNumbers<ulib_test::WithULibHeap<fentest::GameTest>>> {
protected:
    static constexpr u32 kHandle = 0x02100000, kSession = 0x02101000, kTable = 0x02102000;
    static constexpr u32 kData = 0x02110000; // texts and records a test plants
    static constexpr u32 kHeap = 0x02200000, kHeapEnd = ov00::kOverlayBase;

    static constexpr u32 kHookTable = 0x02108800, kAllocHook = 0x02108840, kFreeHook = 0x02108850,
                         kReallocHook = 0x02108860;
    u32 queueResult = 0; // what the DocQueueCall model answers

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantStringWordTest();
        Fill(kSession, 1600, 0);
        Plant32(kHandle, kSession);
        Plant32(kSession + kDocSessionHash, kTable);
        // The upper library's allocator runs for real over the hook table the
        // overlay's start-up fills; its hooks are the test heap.
        PlantULibHeap(kHookTable, kAllocHook, kFreeHook, kReallocHook, kHeap, kHeapEnd);
        // DocSetStatusText (handle, text): at most 255 characters, terminated.
        Fake(DocSetStatusText_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            PlantString(kSession, String(r[1], 255));
        });
        Fake(DocQueueCall_routine.address, [this](u32* r) { return QueueCall(r); });
        UseEntryTable();
    }

    // Each text `step` bytes after the one before from `at`, its pool word
    // naming it; the address after the last.
    u32 PlantPoolTexts(u32 at, const std::vector<std::pair<u32, std::string>>& texts, u32 step = 32) {
        for (const auto& [pool, text] : texts) {
            PlantString(at, text);
            Plant32(pool, at);
            at += step;
        }
        return at;
    }

    // The C library's formatted print behind the system library's
    // forwarders, with the words it reads and the division hooks.
    static constexpr u32 kFormatClasses = 0x02108000, kNullText = 0x02108300, kNullWide = 0x02108310;
    void UseFormatter() { PlantClibFormat(kFormatClasses, kNullText, kNullWide); }

    // StrToInt's converter, the library's StrToLong, over a string reader
    // standing in for the image's (action 0 gives the next byte, -1 at the
    // zero; action 1 steps back), and the division hook it uses.
    static constexpr u32 kScanClasses = 0x02108100, kScanUpper = 0x02108200, kErrorWord = 0x02108320,
                         kReader = 0x02108400;
    void UseDecimal() { PlantClibNumbers(kScanClasses, kScanUpper, kErrorWord, kReader); }

    // The upper library's MD5 text: the system MD5 routines behind its
    // forwarders' words, with the constants they read, and the digest's
    // hexadecimal form (not translated) as its contract has it, lower case.
    static constexpr u32 kMd5Constants = 0x02108500, kMd5Order = 0x02108600, kMd5PadByte = 0x02108700;
    void UseMd5() {
        const u32 init[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
        for (u32 k = 0; k < 4; k++) Plant32(0x0208012C + 4 * k, init[k]);
        for (u32 k = 0; k < 64; k++) Plant32(kMd5Constants + 4 * k, kMd5Sines[k]);
        for (u32 k = 0; k < 16; k++) {
            Plant32(kMd5Order + 4 * k, (1 + 5 * k) % 16);
            Plant32(kMd5Order + 64 + 4 * k, (5 + 3 * k) % 16);
            Plant32(kMd5Order + 128 + 4 * k, (7 * k) % 16);
        }
        Plant32(0x02080668, kMd5Constants);
        Plant32(0x0208066C, kMd5Order);
        Put8(kMd5PadByte, 0x80);
        Plant32(0x020802B8, kMd5PadByte);
        Plant32(kMd5InitForwardTarget, SysMd5Init_routine.address);
        Plant32(kMd5UpdateForwardTarget, SysMd5Update_routine.address);
        Plant32(kMd5FinalForwardTarget, SysMd5Final_routine.address);
        // ULibHexDigest16 (digest, out): 32 digits, high nibble first, and a zero.
        Fake(ULibHexDigest16_routine.address, [this](u32* r) {
            static const char* kDigits = "0123456789abcdef";
            for (u32 i = 0; i < 16; i++) {
                const u32 b = Peek8(r[0] + i);
                Put8(r[1] + 2 * i, static_cast<u8>(kDigits[b >> 4]));
                Put8(r[1] + 2 * i + 1, static_cast<u8>(kDigits[b & 15]));
            }
            Put8(r[1] + 32, 0);
        });
    }
    // MD5's sine table (RFC 1321, 3.4).
    static constexpr u32 kMd5Sines[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
    };

    // The digest login's words: its formats ("#%d", "%s/%s", "%s:%s.%s", the
    // six texts in a row), the fixed text "FX" and T1 to T20 as "[Tn]"; the
    // random texts' alphabet and the C library's generator at `randSeed`.
    static constexpr u32 kDigestTexts = 0x02109000, kRandomAlphabet = 0x02109400, kRandomState = 0x02109480;
    static inline const std::string kRandomLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    u32 randSeed = 0x2468;
    void PlantDigestLogin() {
        u32 at = kDigestTexts;
        auto text = [&](u32 pool, const std::string& s) {
            PlantString(at, s);
            Plant32(pool, at);
            at += 32;
        };
        text(kDocDigestNumberFormatPool, "#%d");
        text(kDocDigestEmptyPool, "");
        text(kDocDigestIdentityBFormatPool, "%s/%s");
        text(kDocDigestIdentityACFormatPool, "%s:%s.%s");
        text(kDocDigestSourceFormatPool, "%s%s%s%s%s%s");
        text(kDocDigestFixedPool, "FX");
        for (u32 n = 1; n <= 20; n++) text(kDocDigestTextsPool + 4 * (n - 1), "[T" + std::to_string(n) + "]");
        PlantString(kRandomAlphabet, kRandomLetters);
        Plant32(kDocRandomAlphabetPool, kRandomAlphabet);
        Plant32(0x020895D8, kRandomState), Plant32(0x020895DC, 1103515245), Plant32(0x020895E0, 0x7FFF);
        Plant32(kRandomState, randSeed);
    }
    // The 32 characters DocRandomText draws next from the C library's generator.
    std::string NextChallenge() {
        std::string s;
        for (u32 i = 0; i < 32; i++) {
            randSeed = randSeed * 1103515245u + 12345u;
            s.push_back(kRandomLetters[((randSeed >> 16) & 0x7FFF) % 62]);
        }
        return s;
    }

    // The session's output text as the append routines leave it: what
    // DocTextAppendBytes (handle, buffer, bytes, count) and DocAppendFormat
    // (handle, buffer, number; its format: a signed decimal) appended, in
    // order. The option texts' appends go to `options` by buffer; after
    // `appendsLeft` appends (-1: no limit) every byte append runs out of
    // memory (1) and appends nothing.
    std::string output;
    std::map<u32, std::string> options;
    int appendsLeft = -1;
    void UseOutputText() {
        Fake(DocTextAppendBytes_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            if (appendsLeft == 0) return 1u;
            if (appendsLeft > 0) appendsLeft--;
            std::string* text = &output;
            if (r[1] != kSession + kDocSessionOutput) {
                EXPECT_TRUE(r[1] == kSession + kDocSessionOptionTextA || r[1] == kSession + kDocSessionOptionTextB);
                text = &options[r[1]];
            }
            for (u32 i = 0; i < r[3]; i++) text->push_back(static_cast<char>(Peek8(r[2] + i)));
            return 0u;
        });
        Fake(DocAppendFormat_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kHandle);
            EXPECT_EQ(r[1], kSession + kDocSessionOutput);
            output += std::to_string(static_cast<s32>(r[2]));
            return 0u;
        });
    }

    // DocQueueCall (handle, callback, data, payload; request, kind): a 24-byte
    // node at the tail of the queue; 1 when told to fail, nothing queued.
    u32 QueueCall(u32* r) {
        EXPECT_EQ(r[0], kHandle);
        if (queueResult != 0) return queueResult;
        const u32 request = fen::StackArg(0), kind = fen::StackArg(1);
        return Append(r[1], r[2], r[3], request != 0 ? Peek32(request + kDocRequestId) : 0, kind);
    }
    u32 Append(u32 callback, u32 data, u32 payload, u32 key, u32 kind) {
        const u32 node = Allocate(kDocCallBytes);
        Plant32(node + kDocCallCallback, callback), Plant32(node + kDocCallData, data);
        Plant32(node + kDocCallPayload, payload), Plant32(node + kDocCallKind, kind);
        Plant32(node + kDocCallKey, key), Plant32(node + kDocCallNext, 0);
        if (Head() == 0) Plant32(kSession + kDocSessionQueueHead, node);
        if (Tail() != 0) Plant32(Tail() + kDocCallNext, node);
        Plant32(kSession + kDocSessionQueueTail, node);
        return 0;
    }
    u32 Head() { return Peek32(kSession + kDocSessionQueueHead); }
    u32 Tail() { return Peek32(kSession + kDocSessionQueueTail); }
    // The queue's nodes from the head, following the next words.
    std::vector<u32> Queue() {
        std::vector<u32> nodes;
        for (u32 n = Head(); n != 0 && nodes.size() < 64; n = Peek32(n + kDocCallNext)) nodes.push_back(n);
        return nodes;
    }

    // The entry table: a real ULibHash of four buckets at kTable, hashing,
    // comparing and releasing its entries with the session's own routines;
    // its buckets grow through the allocator's reallocate hook.
    static constexpr u32 kBucketCount = 4, kBucketTable = kTable + 0x40, kBuckets = kTable + 0x80;
    void UseEntryTable() {
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        ClearEntryTable();
    }
    void ClearEntryTable() {
        Fill(kTable, 0x80 + kULibArrayBytes * kBucketCount, 0);
        Plant32(kTable + kUlhBuckets, kBucketTable);
        Plant32(kTable + kUlhBucketCount, kBucketCount);
        Plant32(kTable + kUlhRelease, DocEntryRelease_routine.address);
        Plant32(kTable + kUlhHash, DocEntryHash_routine.address);
        Plant32(kTable + kUlhCompare, DocEntryCompare_routine.address);
        for (u32 i = 0; i < kBucketCount; i++) {
            const u32 bucket = kBuckets + kULibArrayBytes * i;
            Plant32(kBucketTable + 4 * i, bucket);
            Plant32(bucket + kUlaElementSize, kDocEntryBytes);
            Plant32(bucket + kUlaGrowthStep, 4);
            Plant32(bucket + kUlaRelease, DocEntryRelease_routine.address);
        }
    }
    // The table's entries by id: their addresses inside the buckets.
    std::map<u32, u32> Entries() {
        std::map<u32, u32> out;
        for (u32 i = 0; i < kBucketCount; i++) {
            const u32 bucket = kBuckets + kULibArrayBytes * i, data = Peek32(bucket + kUlaData);
            for (u32 k = 0; k < Peek32(bucket + kUlaCount) && k < 64; k++) {
                out[Peek32(data + kDocEntryBytes * k)] = data + kDocEntryBytes * k;
            }
        }
        return out;
    }
};

} // namespace usession_test
