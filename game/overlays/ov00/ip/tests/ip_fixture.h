// The IP stack's fixture: overlay 0 loaded, IpStackState, the thread
// information record with a current thread, the own MAC address and the
// link-send-failed byte planted behind the words that name them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace iptest {
using namespace ov00;

// RFC 1071 by the book: big-endian halfwords, an odd last byte padded with
// zero, end-around carries folded; not complemented.
inline u32 OnesSum(const std::vector<u8>& b, u32 initial = 0) {
    fen::u64 s = initial;
    for (size_t i = 0; i < b.size(); i += 2) s += u32{b[i]} << 8 | (i + 1 < b.size() ? b[i + 1] : 0u);
    while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
    return static_cast<u32>(s);
}

// The console's address on its subnet and the subnet's gateway: 192.168.1.5/24 via 192.168.1.1.
constexpr u32 kOwn = 0xC0A80105, kMask = 0xFFFFFF00, kGateway = 0xC0A80101;

class IpTest : public fentest::GameTest {
protected:
    static constexpr u32 kState = 0x02100000, kInfo = 0x02100200, kThread = 0x02100300, kOwnMac = 0x02100400,
                         kSendFailed = 0x02100410;
    static constexpr u8 kMac[6] = {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56};

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Fill(kState, 0x200, 0);
        Fill(kInfo, 0x10, 0);
        Fill(kThread, 0xC0, 0);
        for (u32 pool : {kIpStatePoolReassemble, kIpStatePoolInput}) Plant32(pool, kState);
        Plant32(kIpThreadInfoPool, kInfo);
        Plant32(kInfo + kThreadInfoCurrent, kThread);
        Plant32(kInfo + kThreadInfoFirst, kThread);
        Plant32(kThread + 100, 1);
        Plant32(kIpOwnMacPool, kOwnMac);
        PlantBytes(kOwnMac, std::vector<u8>(kMac, kMac + 6));
        Plant32(kIpLinkSendFailedPool, kSendFailed);
        Put8(kSendFailed, 0xEE);
    }
    u32 Field(u32 offset) { return Peek32(kState + offset); }
    void SetField(u32 offset, u32 v) { Plant32(kState + offset, v); }
};

} // namespace iptest
