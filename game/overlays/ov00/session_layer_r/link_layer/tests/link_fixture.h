// Layer R's link table over a small service client: the table behind the
// layer-R area's global word, connection records in the service client's
// table A whose descriptors carry their index (found by the real lookups),
// recording doubles for the untranslated routines around the links, each
// answering as its own contract says, and layer R's context behind the
// service globals' word (cleared) for the session layer's real control
// receive. A connection record is the peer manager's entry: the real
// transmit step hands what it takes to the entry's one send filter, which
// keeps the bytes; an entry not connected makes the step refuse them.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/msg_begin_model.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/tests/fixture/game_test.h"

namespace svcr_link_test {
using namespace ov00;

// SvcqListFind's words: the service's globals and its table A.
constexpr u32 kListFindGlobalsPool = 0x022E2100, kListFindTablePool = 0x022E2104;
// SvcqPeerEntryCheck's and SvcqListFindB's words.
constexpr u32 kEntryCheckAreaPool = 0x022E1FBC, kListFindBTablePool = 0x022E2250;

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
    static constexpr u32 kManagerRec = 0x02117800, kFilterList = 0x02117900, kFilterWord = 0x02117940,
                         kEmptyText = 0x02117950, kFilter = 0x02300400;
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
        // The entries' manager in the plain mode, outside any hook, and their
        // send filter list of one (entry, index, data, length, stack: the
        // sequenced flag).
        Fill(kManagerRec, kUpPeerMgrBytes, 0);
        Plant32(kManagerRec + kUpPeerMgrMode, kUpPeerModePlain);
        Fill(kFilterList, 24, 0);
        Plant32(kFilterList + kUlaCount, 1);
        Plant32(kFilterList + kUlaCapacity, 1);
        Plant32(kFilterList + kUlaElementSize, 4);
        Plant32(kFilterList + kUlaData, kFilterWord);
        Plant32(kFilterWord, kFilter);
        // Null data becomes an empty text of length 0; -1 counts the text and its zero.
        Fake(UpPeerPayloadNormalize_routine.address, [](u32* r) { peertest::ModelPayloadNormalize(r, kEmptyText); });
        Fake(kFilter, [this](u32* r) {
            EXPECT_EQ(r[1], 0u) << "the first filter";
            wire.push_back({r[0], fen::StackArg(0), Bytes(r[2], r[3])});
        });
        Fake(SvcrQueueAppend_routine.address, [this](u32* r) {
            queued.push_back({r[0], 0, Bytes(r[1], r[2])});
            r[0] = appendResult;
        });
        // (send routine) -> 1 when the queue is empty afterwards; nothing is
        // queued before a test queues it.
        Fake(SvcrQueueFlush_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], SvcrUpperEntryStep_routine.address) << "queued copies go through the transmit step";
            r[0] = queueEmpty ? 1 : 0;
        });
        // The admission's words: the layer-R area's record and table A; every
        // peer active, the queue below its limit.
        Plant32(kEntryCheckAreaPool, kAreaGlobals);
        Plant32(kListFindBTablePool, kTableA);
        Plant32(kTable + kSvcrAreaActiveMask, ~0u);
        Returns(SvcrQueueBelowLimit_routine.address, 1);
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
        Plant32(rec + kUpPeerEntryManager, kManagerRec);
        Plant32(rec + kUpPeerEntrySendFilters, kFilterList);
        Plant32(kTableA + 4 * index, rec);
        conns[index] = rec;
        return rec;
    }
    u32 Entry(u32 index) const { return kTable + index * kSvrlEntryBytes; }
    // A send through the manager's filters takes its hook depth and the
    // connection's reference and gives both back.
    std::vector<fentest::ChangedBytes> SendHoldsKept(const fentest::MemoryWatch& w, u32 rec) const {
        return {w.Kept(kManagerRec + kUpPeerMgrHookDepth, 4), w.Kept(rec + kUpPeerEntryRefCount, 4)};
    }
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
    u32 appendResult = 1;
    bool queueEmpty = true;
};

} // namespace svcr_link_test
