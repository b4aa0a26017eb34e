// Layer R's link table over a small service client: the table behind the
// layer-R area's global word, connection records in the service client's
// table A whose descriptors carry their index (found by the real lookups),
// recording doubles for the untranslated routines around the links, each
// answering as its own contract says, and layer R's context behind the
// service globals' word (cleared) for the session layer's real control
// receive.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/overlays/ov00/layout.h"
#include "game/tests/fixture/game_test.h"

namespace svcr_link_test {
using namespace ov00;

// The tag a frame header carries (game data: any two bytes do).
constexpr u8 kTag0 = 'Q', kTag1 = 'R';

class SvcrLinkTest : public fentest::GameTest {
protected:
    static constexpr u32 kAreaGlobals = 0x02110000, kTable = 0x02110100, kConnRecords = 0x02112000,
                         kDescriptors = 0x02113000, kData = 0x02114000, kRecvBuffer = 0x02116000;
    static constexpr u32 kConnStride = 0x100, kDescStride = 0x80;
    static constexpr u32 kSvcGlobals = 0x02119F00, kContext = 0x0211A000;
    static constexpr u32 kQGlobals = 0x02117100, kWorkArea = 0x02117200, kTableA = 0x02117400,
                         kErrorRecord = 0x0211F000;
    // SvcqListFind's words: the service's globals and its table A.
    static constexpr u32 kListFindGlobalsPool = 0x022E2100, kListFindTablePool = 0x022E2104;
    static constexpr u32 kDetail = 0x5A5A0006, kAdjust = 0;
    static constexpr u32 kSendComplete = 0x02300000, kReceive = 0x02300100, kTimeout = 0x02300200,
                         kNotify = 0x02300300;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        Plant32(kSvcrAreaGlobalsPool, kAreaGlobals);
        Plant32(kAreaGlobals + kSvcrAreaGlobalsArea, kTable);
        Fill(kTable, kSvrlMaxChunk + 4, 0);
        Put16(kTable + kSvrlMaxChunk, 512);
        Plant32(kSvcrSendAllowanceAdjustPool, kAdjust);
        Plant32(kSvcrConnSendDetailPool, kDetail);
        // The service client's table A of connection records, behind SvcqListFind's words.
        Plant32(kListFindGlobalsPool, kQGlobals);
        Plant32(kQGlobals + kSvcqGlobalsWorkArea, kWorkArea);
        Plant32(kListFindTablePool, kTableA);
        Fill(kTableA, 4 * kSvcqEntryTableSlots, 0);
        // The transmit step keeps what it was given; 0 means sent.
        Fake(SvcrUpperEntryStep_routine.address, [this](u32* r) {
            wire.push_back({r[0], r[3], Bytes(r[1], r[2])});
            r[0] = stepResults.empty() ? 0 : stepResults.front();
            if (!stepResults.empty()) stepResults.erase(stepResults.begin());
        });
        Fake(SvcrQueueAppend_routine.address, [this](u32* r) {
            queued.push_back({r[0], 0, Bytes(r[1], r[2])});
            r[0] = appendResult;
        });
        Fake(SvcrForwardA_routine.address, [this](u32* r) { r[0] = queueEmpty ? 1 : 0; });
        // The session layer's error record, clear.
        for (u32 pool : {kSvcqErrorRecordPoolSet, kSvcqErrorRecordPoolPending}) Plant32(pool, kErrorRecord);
        Fill(kErrorRecord, 8, 0);
        Fake(SvcrFrameHeaderBuild_routine.address, [this](u32* r) {
            Plant32(r[0] + kSvfhLength, r[2]);
            Put16(r[0] + kSvfhKind, r[1]);
            Put8(r[0] + kSvfhTag, kTag0);
            Put8(r[0] + kSvfhTag + 1, kTag1);
        });
        Fake(SvcrFrameHeaderKind_routine.address, [this](u32* r) {
            const bool tagged = Peek8(r[0] + kSvfhTag) == kTag0 && Peek8(r[0] + kSvfhTag + 1) == kTag1;
            r[0] = tagged ? Peek16Any(r[0] + kSvfhKind) : 0;
        });
        Plant32(kSvcGlobalsPoolGet, kSvcGlobals);
        Plant32(kSvcGlobals + kSvcGlobalsContext, kContext);
        Fill(kContext, kSvcContextBytes, 0);
        for (u32 a : {kSendComplete, kReceive, kTimeout, kNotify}) Spy(a);
        // The kernel's tick: timer 0 stopped at 0, the overflow count in the state.
        Plant32(0x0207AED8, 0x04000100), Plant32(0x0207AEE0, kTickState), Plant32(0x0207AEDC, 0x0000FFFF);
        Fill(kTickState, 16, 0);
    }

    // Connection index i on record kConnRecords + i * kConnStride (slot i of
    // table A), ready to send with `allowance` bytes of room.
    u32 AddConnection(u32 index, s32 allowance = 0x1000) {
        const u32 rec = kConnRecords + index * kConnStride, desc = kDescriptors + index * kDescStride;
        Fill(rec, kConnStride, 0);
        Fill(desc, kDescStride, 0);
        Plant32(rec + kSvcqEntrySlotRecordWord, desc);
        Put8(desc + kSvcqEntryBBit, index);
        Plant32(rec + kSvcConnState, kSvcConnReady);
        Plant32(rec + kSvcConnAllowanceIn, 0x10000 + static_cast<u32>(allowance));
        Plant32(rec + kSvcConnAllowanceOut, 0x10000);
        Plant32(kTableA + 4 * index, rec);
        conns[index] = rec;
        return rec;
    }
    u32 Entry(u32 index) const { return kTable + index * kSvrlEntryBytes; }
    void SetTicks(fen::u64 overflows) {
        Plant32(kTickState + 8, static_cast<u32>(overflows)),
            Plant32(kTickState + 12, static_cast<u32>(overflows >> 32));
    }
    // A halfword at any address, as the double's guest caller would read it.
    u32 Peek16Any(u32 a) { return Peek8(a) | Peek8(a + 1) << 8; }

    static std::vector<u8> Header(u32 length, u16 kind, u8 tag0 = kTag0, u8 tag1 = kTag1) {
        return {static_cast<u8>(length),
                static_cast<u8>(length >> 8),
                static_cast<u8>(length >> 16),
                static_cast<u8>(length >> 24),
                static_cast<u8>(kind),
                static_cast<u8>(kind >> 8),
                tag0,
                tag1};
    }

    struct Sent {
        u32 conn, flag;
        std::vector<u8> bytes;
    };
    static constexpr u32 kTickState = 0x02117000;
    std::map<u32, u32> conns;
    std::vector<Sent> wire, queued;
    std::vector<u32> stepResults;
    u32 appendResult = 1;
    bool queueEmpty = true;
};

} // namespace svcr_link_test
