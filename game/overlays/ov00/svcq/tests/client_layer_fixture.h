// Layer Q over the service client's real session routines: the client
// fixture's formatter, decimal conversion and encoder on the layer's records,
// the words of a session's begin, request text, console and identity fields
// and exchange start, the console record's fill (not translated) as a double,
// and thread creation as a double that gives the thread its id and runs no
// body.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/overlays/ov00/svcclient/tests/client_fixture.h"
#include "game/overlays/ov00/svcq/tests/svcq_fixture.h"

namespace svcqlayertest {

class SvcqClientLayerFixture : public svcctest::SvcqFixture<SvcqLayerFixture> {
protected:
    static constexpr u32 kExchangeFlag = 0x02113700, kExchangeEntry = 0x021CF000, kRecordFill = 0x0211A000;
    // The session's words: its sizes, tags and the request's texts, the
    // console fields (the console record's fill is not translated: a double
    // that fills two of its texts), the exchange's flag word.
    void PlantSession(u32 sessionBytes) {
        W32(0x022DD1E4, sessionBytes);
        W32(0x022DD940, sessionBytes);
        for (u32 pool : {0x022DD1E8u, 0x022DD1F0u, 0x022DD938u, 0x022DD93Cu}) W32(pool, pool);
        W32(0x022DD1EC, 0x600);
        W32(0x022DD1F4, 0x300);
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
        PoolText(0x022DD094, "%d.%d");
        const char* fields[] = {"c", "id", "w", "ap", "lk", "g1", "g2", "z", "hw", "lang", "bd", "dt", "own", "ssid"};
        for (u32 i = 0; i < 14; i++) PoolText(0x022DD098 + 4 * i, fields[i]);
        PoolText(0x022DD0D0, "%d/%d");
        PoolText(0x022DD0D4, "X-Counts");
        PoolText(0x022DD0D8, "X-Game");
        // The station identity's packed store, empty.
        for (auto [pool, v] : {std::pair{0x022ED528u, kRecordFill + 0x200},
                               {0x022ED530u, kRecordFill + 0x205},
                               {0x022ED534u, kRecordFill + 0x20A},
                               {0x022ED53Cu, kRecordFill + 0x20C},
                               {0x022ED52Cu, 0x7FFu},
                               {0x022ED538u, 0x3FFu}})
            W32(pool, v);
        Fill(kRecordFill + 0x200, 16, 0);
        // (record, station identity) -> 1 with the console record filled, 0 failed.
        Fake(SvcqConsoleRecordFill_routine.address, [this](u32* r) {
            if (fillFails_) return 0u;
            Fill(r[0], 148, 0);
            PutText(r[0], "CONSOLE");
            if (onFill_) onFill_();
            return 1u;
        });
        W32(0x022DD344, kExchangeFlag);
        W32(0x022DD348, kExchangeEntry);
        // (thread, entry, argument, stack top; stack size, priority): the
        // created thread gets its id; the test runs no thread body.
        Fake(SysThreadCreate_routine.address, [this](u32* r) {
            creates_.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1)});
            if (createsThread_) Plant32(r[0] + kSvcqThreadId, 7);
        });
        Spy(SysThreadWakeupDirect_routine.address);
    }
    bool fillFails_ = false, createsThread_ = true;
    std::function<void()> onFill_;
    std::vector<std::vector<u32>> creates_;
};

} // namespace svcqlayertest
