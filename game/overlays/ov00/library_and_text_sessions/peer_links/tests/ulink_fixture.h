// The peer link routines' tests' fixture: the upper session's fixture with the
// upper library's real allocator (its hook table over the same guest heap),
// arrays, hash and entry-table callbacks, a real entry table, and host models
// of what the links call that is not translated: the session's text appends,
// the clocks, request creation and the link request line, each as its
// contract states it. The links that send do so over ULinkBlockTest's block.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/msg_begin_model.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/peer_links/ulink_layout.h"
#include "game/overlays/ov00/upper_protocols/session_extension/upext_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/server_messages/tests/usession_fixture.h"

namespace ulink_test {
using namespace ov00;

class ULinkTest : public usession_test::USessionTest {
protected:
    // The pair compare; the base64 variant's three characters.
    static constexpr u32 kPairCompare = 0x02180040, kBase64Chars = 0x02190420;

    u32 now = 0x81231388, millis = 0x812303E8; // past a halfword and the sign bit: times are used whole
    bool appendFails = false;

    void SetUp() override {
        USessionTest::SetUp();
        // The entry table as the session makes it: DocEntry records hashed by id.
        const u32 table = Call(ULibHashCreate_routine, {kDocEntryBytes, 8, 4, DocEntryHash_routine.address},
                               {DocEntryCompare_routine.address, DocEntryRelease_routine.address})
                              .r0;
        ASSERT_NE(table, 0u);
        Plant32(kSession + kDocSessionHash, table);
        PlantString(kSession + kDocSessionServiceName, "svc-tag");

        // ULibClockRead (address or 0) and ULibMilliseconds.
        Fake(ULibClockRead_routine.address, [this](u32* r) {
            if (r[0] != 0) Plant32(r[0], now);
            return now;
        });
        Fake(ULibMilliseconds_routine.address, [this](u32*) { return millis; });
        UseTextAppends();
        UseFormatter();
        UseDecimal();
        // Variant 2 of base64: '-', '_' and '=' for padding.
        PlantString(kBase64Chars, "-_=");
        Plant32(kB64VariantChars2Pool, kBase64Chars);
        // Pair keys compare by their bytes.
        Fake(kPairCompare, [this](u32* r) {
            // Both are pair records, read by word: an odd probe would be read rotated.
            EXPECT_EQ(r[0] & 3, 0u) << std::hex << r[0];
            EXPECT_EQ(r[1] & 3, 0u) << std::hex << r[1];
            const int c = String(Peek32(r[0] + kDocPairKey)).compare(String(Peek32(r[1] + kDocPairKey)));
            return static_cast<u32>(c < 0 ? -1 : c > 0 ? 1 : 0);
        });
        for (u32 pool : {kDocPairInsertComparePool, kDocPairUpdateComparePool, kDocPairFindComparePool})
            Plant32(pool, kPairCompare);
    }

    // DocTextAppendBytes (handle, buffer, bytes, n) and DocTextAppendChar
    // (handle, buffer, c): grow by at least 2048 through ULibRealloc to
    // capacity + 1, append, terminate; 1 with the status text when told to fail.
    void UseTextAppends() {
        Fake(DocTextAppendBytes_routine.address,
             [this](u32* r) { return AppendBytes(r[0], r[1], Text(r[2], r[3])); });
        Fake(DocTextAppendChar_routine.address,
             [this](u32* r) { return AppendBytes(r[0], r[1], std::string(1, static_cast<char>(r[2]))); });
    }
    u32 AppendBytes(u32 handle, u32 buffer, const std::string& bytes) {
        EXPECT_EQ(handle, kHandle);
        const u32 n = static_cast<u32>(bytes.size());
        if (n == 0) return 0;
        u32 data = Peek32(buffer + kDocTextData), cap = Peek32(buffer + kDocTextCapacity);
        const u32 len = Peek32(buffer + kDocTextLength);
        if (appendFails) {
            PlantString(kSession, "append: out of memory");
            return 1;
        }
        if (cap - len < n) {
            cap += std::max(n, 2048u);
            data = Reallocate(data, cap + 1);
        }
        PlantBytes(data + len, std::vector<u8>(bytes.begin(), bytes.end()));
        Put8(data + len + n, 0);
        Plant32(buffer + kDocTextData, data), Plant32(buffer + kDocTextCapacity, cap);
        Plant32(buffer + kDocTextLength, len + n);
        return 0;
    }

    std::string Text(u32 address, u32 n) {
        std::string s;
        for (u32 i = 0; i < n; i++) s.push_back(static_cast<char>(Peek8(address + i)));
        return s;
    }
    // The pending bytes of a DocLinkBuffer (consumed count on).
    std::string Pending(u32 buffer) {
        const u32 consumed = Peek32(buffer + kDocLinkBufConsumed);
        return Text(Peek32(buffer + kDocTextData) + consumed, Peek32(buffer + kDocTextLength) - consumed);
    }
    // A DocLinkBuffer at `buffer` over a heap block holding `bytes` and a zero.
    void PlantBuffer(u32 buffer, const std::string& bytes, u32 consumed = 0) {
        const u32 n = static_cast<u32>(bytes.size());
        const u32 data = Allocate(n + 1);
        PlantBytes(data, std::vector<u8>(bytes.begin(), bytes.end()));
        Put8(data + n, 0);
        Plant32(buffer + kDocTextData, data), Plant32(buffer + kDocTextCapacity, n);
        Plant32(buffer + kDocTextLength, n), Plant32(buffer + kDocLinkBufConsumed, consumed);
    }

    // A link made by the real DocLinkCreate, riding on (address, port).
    u32 NewLink(u32 peer, u32 openedByUs, u32 address = 0, u32 port = 0) {
        const u32 link = Call(DocLinkCreate_routine, {kHandle, peer, openedByUs}).r0;
        EXPECT_NE(link, 0u);
        Plant32(link + kDocLinkAddress, address);
        Put16(link + kDocLinkPort, port);
        Put16(link + kDocLinkPort + 2, 0x5A5A); // the padding after the port: a word read of it shows
        return link;
    }
    std::vector<u32> Links() {
        std::vector<u32> out;
        for (u32 l = Peek32(kSession + kDocSessionLinks); l != 0 && out.size() < 64; l = Peek32(l + kDocLinkNext))
            out.push_back(l);
        return out;
    }
    // The peer's entry, made by the real DocEntryGetOrCreate.
    u32 Entry(u32 id) {
        const u32 e = Call(DocEntryGetOrCreate_routine, {kHandle, id}).r0;
        EXPECT_NE(e, 0u);
        return e;
    }
    u32 Heap(const std::string& text) {
        const u32 block = Allocate(static_cast<u32>(text.size()) + 1);
        PlantString(block, text);
        return block;
    }
};

// The links over a started extension block and its datagram peer manager:
// the block's real connection list, real peer entries, and every datagram
// the socket wrapper is handed kept, reached through the real transmit step
// and the manager's real send. Doubled by their contracts: the block's
// context getter, the message start (it writes the protocol tag, a ROM
// word), the payload normaliser, the unsequenced send, and the manager's
// receive and timer steps (both read the socket and clocks no test drives).
class ULinkBlockTest : public ULinkTest {
protected:
    static constexpr u32 kContext = 0x021A0000, kManager = 0x021A0100, kSockState = 0x021A0200,
                         kItemGuard = 0x021A0210, kItemVisit = 0x021A0220, kEntrySlot = 0x021A0230,
                         kRecord = 0x021A0240, kEmpty = 0x021A0250;
    static constexpr u32 kSocket = 7, kSendCapacity = 0x400;
    // Two bytes standing for the protocol tag; the sequence numbers a connected entry starts from.
    static constexpr u8 kTag0 = 0xD7, kTag1 = 0x3A;
    static constexpr u32 kFirstSeq = 0x0100, kAckSeq = 0x0042;

    struct Datagram {
        u32 address, port;
        std::vector<u8> bytes;
    };
    std::vector<Datagram> wire;
    std::vector<u32> receives, timers;
    u32 receiveResult = 1, timersResult = 1;
    s32 failFrom = -1; // the first datagram (by count) the socket refuses, -1 none
    u32 failError = 0; // the socket error it leaves

    void SetUp() override {
        ULinkTest::SetUp();
        UseBlock();
    }
    void UseBlock() {
        Fill(kContext, 64, 0);
        Fill(kManager, kUpPeerMgrBytes, 0);
        Returns(DocExtContextGet_routine.address, kContext);
        // The session's 16-byte service name, zero-padded, as every message carries it.
        Fill(kSession + kDocSessionServiceName, kDocExtNameBytes, 0);
        PlantString(kSession + kDocSessionServiceName, "svc-tag");

        // The manager as its start-up leaves it: socket, entry hash, closed list, capacities.
        Plant32(kManager + kUpPeerMgrSocket, kSocket);
        Plant32(kManager + kUpPeerMgrSendCapacity, kSendCapacity);
        Plant32(kManager + kUpPeerMgrRecvCapacity, 0x200);
        Plant32(kManager + kUpPeerMgrMode, kUpPeerModePlain);
        Plant32(kManager + kUpPeerMgrPrefixLength, 0);
        const u32 hash = Call(ULibHashCreate_routine,
                              {4, kUpPeerHashBuckets, kUpPeerHashBucketCapacity, UpPeerKeyHash_routine.address},
                              {UpPeerKeyCompare_routine.address, 0})
                             .r0;
        const u32 closed = Call(ULibArrayCreate_routine, {4, kUpPeerClosedCapacity, 0}).r0;
        const u32 list = Call(ULibArrayCreate_routine, {kDocExtConnRecordBytes, 1, 0}).r0;
        ASSERT_NE(hash, 0u);
        ASSERT_NE(closed, 0u);
        ASSERT_NE(list, 0u);
        Plant32(kManager + kUpPeerMgrHash, hash);
        Plant32(kManager + kUpPeerMgrClosedList, closed);
        // The block as its start leaves it.
        Plant32(kContext + kDocExtManager, kManager);
        Plant32(kContext + kDocExtConns, list);
        Plant32(kContext + kDocExtStarted, 1);

        Fake(UpPeerEntryAllocate_routine.address, [this](u32*) { return Allocate(kUpPeerEntryBytes); });
        Fake(UpPeerPayloadNormalize_routine.address, [](u32* r) { peertest::ModelPayloadNormalize(r, kEmpty); });
        // The socket wrappers: always writable, every datagram kept.
        Fake(ULibSockCanWrite_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            return 1u;
        });
        Fake(ULibSockSendTo_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            const u32 to = fen::StackArg(0);
            const bool fails = failFrom >= 0 && wire.size() >= static_cast<size_t>(failFrom);
            if (fails) {
                Plant32(kSockState + kUssLastError, failError);
                return ~0u;
            }
            // The address record: family, port high byte first, the address word as stored.
            wire.push_back(
                {Peek32(to + 4), (static_cast<u32>(Peek8(to + 2)) << 8) | Peek8(to + 3), Bytes(r[1], r[2])});
            return r[2];
        });
        Plant32(kULibSockStatePool, kSockState);
        Plant32(kSockState + kUssLastError, 0);
        Plant32(kSvcrItemReleaseGuardPool, kItemGuard);
        Plant32(kItemGuard, 0);
        Plant32(kSvcrItemReleaseRoutinePool, kItemVisit);
        Spy(kItemVisit);
        Spy(ULibSockClose_routine.address);

        // The message start by its contract (msg_begin_model.h).
        Fake(UpPeerMsgBegin_routine.address, [this](u32* r) -> u32 {
            peertest::ModelMsgBegin(r, kTag0, kTag1, millis, false);
            return 1;
        });
        Spy(UpPeerSendUnsequenced_routine.address, [](u32* r) { r[0] = 1; });
        // UpPeerReceive and UpPeerTimers (manager): 1 to go on, 0 to stop the step.
        Fake(UpPeerReceive_routine.address, [this](u32* r) {
            receives.push_back(r[0]);
            return receiveResult;
        });
        Fake(UpPeerTimers_routine.address, [this](u32* r) {
            timers.push_back(r[0]);
            return timersResult;
        });
    }

    // A peer entry made by the real entry creation in `state`, with its
    // connection record in the block's list.
    u32 Connect(u32 address, u32 port, u32 state = kUpPeerStateConnected) {
        EXPECT_EQ(Call(UpPeerEntryAdd_routine, {kManager, kEntrySlot, address, port}).r0, kUpPeerOk);
        const u32 e = Peek32(kEntrySlot);
        Plant32(e + kUpPeerEntryState, state);
        Put16(e + kUpPeerEntrySendSeq, kFirstSeq);
        Put16(e + kUpPeerEntryExpectSeq, kAckSeq);
        Plant32(kRecord + kDecAddress, address);
        Plant32(kRecord + kDecPort, port);
        Plant32(kRecord + kDecEntry, e);
        Call(ULibArrayAppend_routine, {Peek32(kContext + kDocExtConns), kRecord});
        return e;
    }
};

} // namespace ulink_test
