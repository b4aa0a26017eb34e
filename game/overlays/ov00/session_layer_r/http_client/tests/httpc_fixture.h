// The HTTP client's session record behind its literal word on a console with
// overlay 0 loaded, a bump allocator and a free log for its hooks, and host
// models of the client's base64 variant. The game-image routines behind the
// client's veneers and the base64 encoder (untranslated) are doubled to their
// stated results.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/overlays/ov00/session_layer_r/http_client/httpc_layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_httpc_fixture {
using namespace ov00;

constexpr u32 kGlobal = 0x02107000, kHeap = 0x02180000;
// Guest addresses of the session's hooks (doubles).
constexpr u32 kAllocHook = 0x02006000, kFreeHook = 0x02006040, kStopRoutine = 0x02006080;

inline const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.-";

// The client's variant: RFC 4648 grouping, '.' and '-' for 62 and 63, '*' pads;
// the input ends at its first zero byte.
inline std::string HostEncode(const std::vector<u8>& in) {
    std::string out;
    size_t n = 0;
    while (n < in.size() && in[n] != 0) n++;
    for (size_t i = 0; i < n; i += 3) {
        const u32 b0 = in[i], b1 = i + 1 < n ? in[i + 1] : 0, b2 = i + 2 < n ? in[i + 2] : 0;
        out += kAlphabet[b0 >> 2];
        out += kAlphabet[((b0 << 4) | (b1 >> 4)) & 63];
        out += i + 1 < n ? kAlphabet[((b1 << 2) | (b2 >> 6)) & 63] : '*';
        out += i + 2 < n ? kAlphabet[b2 & 63] : '*';
    }
    return out;
}
inline std::string HostEncode(const std::string& s) { return HostEncode(std::vector<u8>(s.begin(), s.end())); }

class HttpClientTest : public fentest::GameTest {
protected:
    struct Block {
        u32 address, size, alignment;
    };
    std::vector<Block> allocated;
    std::vector<u32> freed;
    u32 heapNext = kHeap;
    bool allocFails = false;
    // Blocks in turn in eight 64 KiB pages, so that no two neighbours in a
    // list share a pointer's upper half: a link stored as a halfword shows.
    bool spreadBlocks = false;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Fill(kGlobal, kHttpGlobalBytes, 0);
        Plant32(kHttpGlobalPool, kGlobal);
        Plant32(kGlobal + kHglobAllocHook, kAllocHook);
        Plant32(kGlobal + kHglobFreeHook, kFreeHook);
        Fake(kAllocHook, [this](u32* r) -> u32 {
            if (allocFails) return 0;
            if (spreadBlocks) {
                const u32 n = static_cast<u32>(allocated.size());
                const u32 at = kHeap + (n % 8) * 0x10000 + (n / 8) * 0x200;
                allocated.push_back({at, r[0], r[1]});
                return at;
            }
            const u32 at = (heapNext + 7) & ~7u;
            allocated.push_back({at, r[0], r[1]});
            heapNext = at + r[0];
            return at;
        });
        Fake(kFreeHook, [this](u32* r) { freed.push_back(r[0]); });
        // The game-image routines behind the veneers, to their stated results.
        Fake(HttpStrLen_routine.address, [this](u32* r) -> u32 { return static_cast<u32>(String(r[0]).size()); });
        Fake(HttpMemCopy_routine.address, [this](u32* r) {
            for (u32 i = 0; i < r[2]; i++) Put8(r[0] + i, Peek8(r[1] + i));
        });
        // The encoder: at most n bytes, stopping at a zero byte; writes a
        // terminator; returns the characters written.
        Fake(HttpBase64Encode_routine.address, [this](u32* r) -> u32 {
            const std::string out = HostEncode(Bytes(r[1], r[2]));
            PlantString(r[0], out);
            return static_cast<u32>(out.size());
        });
    }
    u32 Global(u32 offset) { return Peek32(kGlobal + offset); }
};

} // namespace ov0_httpc_fixture
