// Layer R's tests share this: a context behind the service globals' word with
// a host and two members in the peer table, the kernel's own tick (timer 0
// stopped, the overflow count planted: a tick is a millisecond with rate 64),
// and the messages layer R's translated sending puts out. The text path
// (roles other than 0) runs the session's real send over a session without
// links or known peers, so each message leaves as a relay line, read back
// from the relay's double; the binary path (role 0) runs the real address
// text and its parse back, and its datagrams are read back from the link's
// forward double. Texts are formatted by the C library's real formatter.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <tuple>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/ip_stack/ip/ip_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/msg_begin_model.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/link_layer/svcr_link_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/text_protocol/textproto_layout.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"
#include "game/overlays/ov00/upper_protocols/negotiation_and_reporting/upmsg_layout.h"
#include "game/tests/fixture/clib_format.h"
#include "game/tests/fixture/clib_numbers.h"
#include "game/tests/fixture/game_test.h"

namespace svcr_test {
using namespace ov00;

// One message as the peer receives it; the text path carries the peer id in
// `address` and no port.
struct Message {
    u32 kind;
    std::vector<u32> words;
    u32 address, port;
    bool operator==(const Message&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Message& m) {
    os << "{kind " << m.kind << " [" << std::hex;
    for (u32 w : m.words) os << "0x" << w << " ";
    return os << "] to 0x" << m.address << ":0x" << m.port << std::dec << "}";
}

class SvcrTest : public fentest::WithClibFormat<fentest::WithClibNumbers<fentest::GameTest>> {
protected:
    static constexpr u32 kCtx = 0x02150000, kGlobals = 0x02158000, kTickState = 0x02159000, kWorkArea = 0x02140000,
                         kPeerManager = 0x02160000, kChannel = 0x02161000, kLink = 0x02162000,
                         kCompletion = 0x02164000, kHolder = 0x02166000, kObject = 0x02167000, kTexts = 0x0216A000,
                         kFormatter = 0x02190000, kAddrText = 0x0216B000, kPeerManagerHash = 0x0217B000,
                         kItemReleaseGuard = 0x0217B100;
    // Ids past 16 bits, positive as the session compares them signed.
    static constexpr u32 kHost = 0x10A50100, kM1 = 0x10A50201, kM2 = 0x10A50202, kOwn = 0x10A50999;
    static constexpr u32 kNow = 0x00450000;
    // The formatter's tables, the address texts' words and buffers, the IP
    // stack's state (random generator, name servers), the session's entry table.
    static constexpr u32 kFormatClasses = 0x021B0000, kNullText = 0x021B0100, kNullWide = 0x021B0110,
                         kAddrSelector = 0x021B0200, kAddrBuffers = 0x021B0210, kAddrFormats = 0x021B0300,
                         kNtopBuffer = 0x021B0400, kDottedFormat = 0x021B0420, kIpState = 0x021B0500,
                         kEntryTable = 0x021B0600, kEntryBuckets = 0x021B0620, kEntryBucket = 0x021B0630;
    std::vector<Message> sent_;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        sent_.clear();
        Plant32(0x0207AED8, 0x04000100);
        Plant32(0x0207AEE0, kTickState);
        Plant32(0x0207AEDC, 0x0000FFFF);
        Fill(kTickState, 16, 0);
        Plant32(kTickState + 8, kNow >> 16);
        Spy(HookDivU64_routine.address, fentest::UnsignedDivide64);
        Fill(kCtx, kSvcContextBytes, 0);
        Plant32(kSvcGlobalsPoolGet, kGlobals);
        Plant32(kGlobals + kSvcGlobalsContext, kCtx);
        Plant32(kCtx + kSvcContextHolder, kHolder);
        Plant32(kHolder, kObject);
        Fill(kObject, 512, 0);
        Plant32(kCtx + kSvcContextWorkArea, kWorkArea);
        Plant32(kWorkArea + kSvcWorkAreaPeerManager, kPeerManager);
        Plant32(kCtx + kSvcContextMsgChannel, kChannel);
        Plant32(kCtx + kSvcContextCompletion, kCompletion);
        Put16(kCtx + kSvcContextOwnPort, 0xBEEF);
        Plant32(kCtx + kSvcContextOwnAddress, 0x11223344);
        Plant32(kCtx + kSvcContextOwnId, kOwn);
        Put8(kCtx + kSvcrLastSentKind, kSvcrLastSentNone);
        const u32 ids[] = {kHost, kM1, kM2};
        for (u32 i = 0; i < 3; i++) {
            Plant32(kCtx + kSvcContextPeerId + 4 * i, ids[i]);
            Plant32(kCtx + kSvcContextPeerAddress + 4 * i, 0xC0A80001 + i);
            // Ports with the top bit set: a halfword, never sign-extended.
            Put16(kCtx + kSvcContextPeerPort + 2 * i, 0x8000 | 0x1111 * (i + 1));
            Put8(kCtx + kSvcContextPeerBit + i, 10 + i);
        }
        for (u32 i = 3; i < 32; i++) Put8(kCtx + kSvcContextPeerBit + i, 255);
        Put8(kCtx + kSvcContextLastPeer, 2);
        Put8(kCtx + kSvcContextMemberCount, 2);
        const std::pair<u32, u32> pools[] = {{kSvcrPeerSendFirstFormatPool, kTexts},
                                             {kSvcrPeerSendNextFormatPool, kTexts + 0x10},
                                             {kSvcrTextHeaderFormatPool, kTexts + 0x20},
                                             {kSvcrTextCutPool, 511},
                                             {kSvcrBinarySignaturePool, kTexts + 0x40},
                                             {kSvcrStepResultBasePool, 10000},
                                             {0x0207914C, kFormatter}};
        for (auto [pool, value] : pools) Plant32(pool, value);
        // The text form: an empty header, "%u" then ",%u". The bounded
        // forwarder's word names the fixture's formatter, where a test may put
        // its own; it runs the library's.
        PlantString(kTexts, "%u");
        PlantString(kTexts + 0x10, ",%u");
        PlantString(kTexts + 0x20, "");
        PlantClibFormat(kFormatClasses, kNullText, kNullWide, kFormatter);
        Through(kFormatter, &StrPrintFormatNV);
        PlantSessionSend();
        PlantAddressTexts();
        // They run for real; their calls stay on record.
        Through(DocParseKindCodes_routine.address, &DocParseKindCodes);
        Through(SvcqAddrPortText_routine.address, &SvcqAddrPortText);
        Through(ULibInetAton_routine.address, &ULibInetAton);
        // The server-list connection's forward (connection, address and port
        // in network order, data; stack: length) -> 0, sent. It stays a double:
        // a real one needs a connection behind the context's link record, and
        // with one the session's advance and reset would release it.
        Fake(UpLinkForward_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], Peek32(kCtx + kSvcContextLinkRecord) + kSvcLinkRecordConnection) << "the connection";
            const std::vector<u8> d = Bytes(r[3], fen::StackArg(0));
            Message m{d[8], {}, r[1], (r[2] & 0xFF) << 8 | r[2] >> 8};
            for (u32 i = 20; i + 4 <= d.size(); i += 4)
                m.words.push_back(d[i] | d[i + 1] << 8 | d[i + 2] << 16 | static_cast<u32>(d[i + 3]) << 24);
            sent_.push_back(m);
            return 0u;
        });
        Returns(SvcContextGet_routine.address, kCtx);
        Fake(SvcContextSetWord416_routine.address, [this](u32* r) { Plant32(kCtx + kSvcContextSessionState, r[0]); });
        // The peer manager's entries go through its hash walk; the release guard behind its word.
        Plant32(kPeerManager + kUpPeerMgrHash, kPeerManagerHash);
        Plant32(kSvcrItemReleaseGuardPool, kItemReleaseGuard);
        Plant32(kItemReleaseGuard, 0);
        Spy(ULibHashForEachA_routine.address);
        Returns(UpMsgEntryFind_routine.address, 0);
        for (u32 a : {SvcqSetError_routine.address, SvcqComposeMessage_routine.address,
                      SvcrItemFreeAll_routine.address, kCompletion})
            Spy(a);
        Returns(SvcqHandleIndexOf_routine.address, 0xFFFFFFFF);
    }
    // The session behind the holder has no links and an entry table of one
    // empty bucket: the session's send relays every message through the
    // server. DocRelayMessage (session handle, peer id, message code, text)
    // -> 0 keeps the message the text carries: its kind byte, then the
    // words in decimal, comma-separated.
    void PlantSessionSend() {
        Plant32(kObject + kDocSessionLinks, 0);
        Plant32(kObject + kDocSessionHash, kEntryTable);
        Fill(kEntryTable, kULibHashBytes, 0);
        Plant32(kEntryTable + kUlhBuckets, kEntryBuckets);
        Plant32(kEntryTable + kUlhBucketCount, 1);
        Plant32(kEntryTable + kUlhHash, DocEntryHash_routine.address);
        Plant32(kEntryTable + kUlhCompare, DocEntryCompare_routine.address);
        Plant32(kEntryBuckets, kEntryBucket);
        Fill(kEntryBucket, kULibArrayBytes, 0);
        Plant32(kEntryBucket + kUlaElementSize, kDocEntryBytes);
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        Fake(DocRelayMessage_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], Peek32(kCtx + kSvcContextHolder)) << "the session's handle";
            EXPECT_EQ(r[2], 1u) << "layer R's messages go with code 1";
            const std::string text = String(r[3]);
            Message m{text.empty() ? 0u : static_cast<u8>(text[0]), {}, r[1], 0};
            std::stringstream words(text.empty() ? text : text.substr(1));
            for (std::string w; std::getline(words, w, ',');) m.words.push_back(std::stoul(w));
            sent_.push_back(m);
            return 0u;
        });
    }
    // The session object gone: every text send finds it busy.
    void RefuseTexts() { Plant32(kHolder, 0); }
    // The address texts' buffers and formats, the socket layer's dotted form
    // and its parse back: the IP stack's state with no name servers.
    void PlantAddressTexts() {
        Plant32(0x02310C90, kAddrSelector); // SvcqAddrPortText's buffer selector, buffers, formats
        Plant32(kAddrSelector, 0);
        Plant32(0x02310C94, kAddrBuffers);
        const char* formats[] = {"%s:%u", "%s", ":%u"};
        for (u32 i = 0; i < 3; i++) {
            PlantString(kAddrFormats + 16 * i, formats[i]);
            Plant32(0x02310C98 + 4 * i, kAddrFormats + 16 * i);
        }
        Plant32(kSockNtopBufferPool, kNtopBuffer);
        Plant32(kSockAddrFormatPool, kDottedFormat);
        PlantString(kDottedFormat, "%u.%u.%u.%u");
        Fill(kIpState, 0x100, 0);
        Plant32(kIpStatePoolInput, kIpState);
        Plant32(kSockNameServersPool, kIpState + kIpDnsServer1);
        Plant32(0x022CCD8C, kIpState + kIpDnsServer1); // the resolver's word for the same servers
    }
    // The C library's number conversion (clib_numbers.h) over tables of the fixture's own.
    static constexpr u32 kClassTable = 0x0217C000, kUpperTable = 0x0217C100, kClibErrorWord = 0x0217C180,
                         kClibReader = 0x0217C200;
    void PlantNumberConversion() { PlantClibNumbers(kClassTable, kUpperTable, kClibErrorWord, kClibReader); }
    // The link layer's real sending: a link table behind the layer-R area's
    // word and a ready connection for bit numbers 10..12 and 30 in table A,
    // found by the real look-ups, each active in the layer and a connected
    // entry of a peer manager that sends without polling: its send buffer's
    // room is the connection's allowance. The send check, the
    // flush-then-transmit call, the transmit step and the peer manager's
    // sequenced send run for real; untranslated and played by their
    // contracts: the pending-send queue (empty, far below its limit), the
    // frame header builder, the payload normaliser, the manager's message
    // start and its clock. The socket API keeps each datagram: a control
    // message is the manager's data message of its 8-byte frame header, then
    // one of its 4-byte body, and `note` gets
    // "control <kind>,<bit>: <b0> <b1> <b2> <b3>".
    static constexpr u32 kAreaGlobals = 0x02180000, kLinkTable = 0x02180100, kConns = 0x02181000, kDescs = 0x02183000,
                         kQGlobals = 0x02184000, kQWork = 0x02184100, kTableA = 0x02184200,
                         kSendComplete = 0x02184400, kLinkPeerManager = 0x02184500, kFilterLists = 0x02184600,
                         kEmptyPayload = 0x02184700, kSendBuffers = 0x02186000, kPendingLists = 0x02187000;
    static constexpr u32 kLinkSocket = 7, kSendRoom = 0x400, kPendingRecords = 24, kLinkPort = 0x2000;
    // SvcqPeerEntryCheck's and SvcqListFindB's words: the area's globals and table A.
    static constexpr u32 kEntryCheckAreaPool = 0x022E1FBC, kListFindBTablePool = 0x022E2250;
    // The protocol tag the message start writes (a ROM word: any two bytes do).
    static constexpr u8 kPeerTag0 = 0xD7, kPeerTag1 = 0x3A;
    u32 headerKind_ = 0;
    void PlantControlLinks(std::function<void(std::string)> note) {
        Plant32(kSvcrAreaGlobalsPool, kAreaGlobals);
        Plant32(kAreaGlobals + kSvcrAreaGlobalsArea, kLinkTable);
        Fill(kLinkTable, kSvcrAreaActiveMask + 4, 0);
        Put16(kLinkTable + kSvrlMaxChunk, 512);
        Plant32(kLinkTable + kSvrlSendComplete, kSendComplete);
        Spy(kSendComplete);
        Plant32(kSvcrSendAllowanceAdjustPool, 0);
        Plant32(0x022E2100, kQGlobals); // SvcqListFind's words
        Plant32(0x022E2104, kTableA);
        Plant32(kListFindBTablePool, kTableA);
        Plant32(kEntryCheckAreaPool, kAreaGlobals);
        Plant32(kQGlobals + kSvcqGlobalsWorkArea, kQWork);
        Fill(kTableA, 4 * kSvcqEntryTableSlots, 0);
        // The error record the check reads, clear unless layer Q's own is in place.
        if (Peek32(kSvcqErrorRecordPoolPending) != kErrorRecord) {
            Plant32(kSvcqErrorRecordPoolPending, kErrorRecord);
            Fill(kErrorRecord, 8, 0);
        }
        Fill(kLinkPeerManager, kUpPeerMgrBytes, 0);
        Plant32(kLinkPeerManager + kUpPeerMgrSocket, kLinkSocket);
        Plant32(kLinkPeerManager + kUpPeerMgrMode, kUpPeerModeNoPoll);
        Fill(kFilterLists, 0x20, 0); // no send filters
        u32 active = 0;
        for (u32 bit : {10u, 11u, 12u, 30u}) {
            const u32 i = bit - 10, conn = kConns + i * 0x100, desc = kDescs + i * 0x80,
                      pending = kPendingLists + i * 0x200;
            Fill(conn, 0x100, 0);
            Fill(desc, 0x80, 0);
            Plant32(conn + kSvcqEntrySlotRecordWord, desc);
            Put8(desc + kSvcqEntryBBit, bit);
            Plant32(conn + kSvcConnState, kSvcConnReady);
            Plant32(conn + kUpPeerEntryAddress, 0xC0A80A00 + bit);
            Put16(conn + kUpPeerEntryPort, kLinkPort + bit);
            Plant32(conn + kUpPeerEntryManager, kLinkPeerManager);
            Plant32(conn + kUpPeerEntrySendBuffer + kUpPeerBufData, kSendBuffers + i * kSendRoom);
            Plant32(conn + kUpPeerEntrySendBuffer + kUpPeerBufCapacity, kSendRoom);
            Plant32(conn + kUpPeerEntrySendBuffer + kUpPeerBufPosition, 0);
            Fill(pending, 0x20, 0);
            Plant32(pending + kUlaCapacity, kPendingRecords);
            Plant32(pending + kUlaElementSize, kUpPeerQueueRecordBytes);
            Plant32(pending + kUlaData, pending + 0x20);
            Plant32(conn + kUpPeerEntryPending, pending);
            Plant32(conn + kUpPeerEntrySendFilters, kFilterLists);
            Plant32(kTableA + 4 * (bit - 5), conn);
            active |= 1u << bit;
        }
        Plant32(kLinkTable + kSvcrAreaActiveMask, active);
        // () -> 1 while the queue holds fewer than 0x6000 bytes.
        Returns(SvcrQueueBelowLimit_routine.address, 1);
        // (send routine) -> 1 when the queue is empty afterwards; nothing is queued.
        Fake(SvcrQueueFlush_routine.address, [](u32* r) {
            EXPECT_EQ(r[0], SvcrUpperEntryStep_routine.address) << "queued copies go out by the transmit step";
            return 1u;
        });
        // (connection, data, length) -> 1 appended: the transmit step takes every message here.
        Fake(SvcrQueueAppend_routine.address, [](u32* r) {
            ADD_FAILURE() << "a message queued for connection 0x" << std::hex << r[0];
            return 1u;
        });
        Fake(SvcrFrameHeaderBuild_routine.address, [this](u32* r) {
            Plant32(r[0] + kSvfhLength, r[2]);
            Put16(r[0] + kSvfhKind, r[1]);
            Put8(r[0] + kSvfhTag, 'Q');
            Put8(r[0] + kSvfhTag + 1, 'R');
        });
        // (data word address, length word address): null data becomes an
        // empty text of length 0, length -1 the text's length and its zero.
        Fake(UpPeerPayloadNormalize_routine.address,
             [](u32* r) { peertest::ModelPayloadNormalize(r, kEmptyPayload); });
        Returns(ULibMilliseconds_routine.address, 50000);
        // (entry, kind, total, flag word address): header and pending record
        // when the message fits; 1 either way (closed for overflow otherwise).
        Fake(UpPeerMsgBegin_routine.address, [](u32* r) -> u32 {
            EXPECT_TRUE(peertest::ModelMsgBegin(r, kPeerTag0, kPeerTag1, 50000, false)) << "room for the message";
            return 1;
        });
        // The socket API's send (socket, data, length, flags; stack: the
        // destination record: length, family, port and address in network order).
        Fake(SockSendTo_routine.address, [this, note](u32* r) {
            EXPECT_EQ(r[0], kLinkSocket);
            EXPECT_EQ(r[3], 0u) << "flags";
            const std::vector<u8> to = Bytes(fen::StackArg(0), 8), d = Bytes(r[1], r[2]);
            const u32 length = r[2];
            if (d.size() < kUpPeerHeaderBytes || d[0] != kPeerTag0 || d[1] != kPeerTag1 || d[2] != kUpPeerKindData) {
                ADD_FAILURE() << "not the manager's data message";
                return length;
            }
            const std::vector<u8> frame(d.begin() + kUpPeerHeaderBytes, d.end());
            if (frame.size() == kSvfhBytes) {
                EXPECT_EQ(frame[0] | frame[1] << 8 | frame[2] << 16 | static_cast<u32>(frame[3]) << 24, 4u)
                    << "a control message carries 4 bytes";
                headerKind_ = frame[4] | frame[5] << 8;
            } else {
                std::string text;
                for (u8 b : frame) text += " " + std::to_string(b);
                // The destination port names the bit number the message went to.
                note("control " + std::to_string(headerKind_) + "," +
                     std::to_string((to[2] << 8 | to[3]) - kLinkPort) + ":" + text);
            }
            return length;
        });
    }
    // Opt-in: layer Q's own routines and the session's release run instead
    // of the doubles SetUp puts in their place. The context's words go
    // through the service globals, the error record lies behind its words
    // (clear), the handle set holds no handles and its request is done (the
    // status text reaches the untranslated text routine's double), the
    // message entry list is empty, the peer manager's hash has no buckets,
    // and the release finds the link record's and the message array's
    // releases deferred (a walk holds them) and an item
    // table of empty items. The hash walk and the entry look-up still record
    // their calls and run for real.
    static constexpr u32 kErrorRecord = 0x0217D000, kHandleSetGlobals = 0x0217D100, kHandleSet = 0x0217D200,
                         kRequestGlobals = 0x0217D300, kRequest = 0x0217D400, kUpMsgList = 0x0217D500,
                         kBlockGlobals = 0x0217D600, kItemTable = 0x0217E000;
    void UseRealLayerQ() {
        Plant32(kSvcGlobalsPoolSetWord416, kGlobals);
        for (u32 pool : {kSvcqErrorRecordPoolSet, kSvcqErrorRecordPoolGet, kSvcqErrorRecordPoolClass,
                         kSvcqErrorRecordPoolClear, kSvcqErrorRecordPoolPending})
            Plant32(pool, kErrorRecord);
        Fill(kErrorRecord, 8, 0);
        Plant32(kSvcqHandleSetGlobalsPoolInit, kHandleSetGlobals);
        Plant32(kHandleSetGlobals + kSvcqHandleSetGlobalsHandleSet, kHandleSet);
        Fill(kHandleSet, kSvcqHandleSetArray + 4, 0);
        Plant32(kSvcqRequestGlobalsPoolDone, kRequestGlobals);
        Plant32(kRequestGlobals + kSvcqRequestGlobalsRequest, kRequest);
        Fill(kRequest, 8, 0);
        Plant32(kRequest + kSvcqRequestState, kSvcqRequestStateDone);
        Plant32(kUpMsgEntryListPool, kUpMsgList);
        Plant32(kUpMsgList, 0);
        Fill(kPeerManagerHash, 8, 0);
        Spy(SvcqSessionStatusText_routine.address);
        for (u32 pool : {kSvcrItemFreeBlockGlobalsPool, kSvcBlockGlobalsArrayFreePool}) Plant32(pool, kBlockGlobals);
        Fill(kBlockGlobals, 0x20, 0);
        Plant32(kBlockGlobals + kSvcBlockGlobalsDeferred16, 1);
        Plant32(kBlockGlobals + kSvcBlockGlobalsDeferred24, 1);
        Plant32(kSvcItemTablePool, kItemTable);
        Plant32(kSvcItemTableBytesPool, kSvcItemCount * kSvcItemBytes);
        Fill(kItemTable, kSvcItemCount * kSvcItemBytes, 0);
        for (u32 a :
             {SvcContextGet_routine.address, SvcContextSetWord416_routine.address, SvcqSetError_routine.address,
              SvcqComposeMessage_routine.address, SvcqHandleIndexOf_routine.address, SvcrItemFreeAll_routine.address})
            RemoveRow(a);
        Through(ULibHashForEachA_routine.address, &ULibHashForEachA);
        Through(UpMsgEntryFind_routine.address, &UpMsgEntryFind);
    }
    // The error record's (code, detail).
    std::pair<u32, u32> RecordedError() {
        return {Peek32(kErrorRecord + kSvcqErrorRecordCode), Peek32(kErrorRecord + kSvcqErrorRecordDetail)};
    }
    u32 State() { return Peek32(kCtx + kSvcContextSessionState); }
    // The call's whole effect on the context: exactly these bytes hold these
    // values, every other context byte is as it was. What the real callees do
    // elsewhere (sending, formatting) their own tests see.
    void ExpectContextChanges(fentest::MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& expected) {
        watch.ExpectChangesWithin({{kCtx, kCtx + kSvcContextBytes}}, expected);
        // The session's own fields are stored at their widths: a zero or a small state over
        // zeros shows in the stores only.
        static constexpr std::pair<u32, u32> kFields[] = {
            {kSvcContextSessionState, 4},     {kSvcContextChannelClose, 1},   {kSvcContextLinkRecord, 4},
            {kSvcContextMemberCount, 1},      {kSvcContextLastPeer, 1},       {kSvcContextRole, 1},
            {kSvcContextMemberLimit, 1},      {kSvcContextAdmitting, 1},      {kSvcContextAdmitId, 4},
            {kSvcContextJoinTarget, 4},       {kSvcContextNewHost, 4},        {kSvcContextJoinPort, 2},
            {kSvcContextTimeout17, 2},        {kSvcContextReportTimeout, 4},  {kSvcContextTimeout15, 2},
            {kSvcContextAnswered14, 4},       {kSvcContextReleaseGuard, 1},   {kSvcrLastSentKind, 1},
            {kSvcContextReportTick, 4},       {kSvcContextReportTick + 4, 4}, {kSvcContextHostFlag, 1},
            {kSvcContextCycleTick, 4},        {kSvcContextCycleTick + 4, 4},  {kSvcContextState7Tick, 4},
            {kSvcContextState7Tick + 4, 4},   {kSvcContextJoinRetryCount, 1}, {kSvcContextJoinGate, 1},
            {kSvcContextHandshakeRetries, 1}, {kSvcContextRetries1, 1},       {kSvcContextEstablishedPending, 1},
            {kSvcContextTimerB, 4},           {kSvcContextTimerALimit, 4},    {kSvcContextState1Tick, 4},
            {kSvcContextState1Tick + 4, 4}};
        for (const fentest::BusStore& st : watch.Stores()) {
            for (const auto& [offset, width] : kFields)
                if (st.address == kCtx + offset) {
                    EXPECT_EQ(st.width, width) << "the store at context +" << offset;
                }
            // The peer table's ids are words.
            if (st.address >= kCtx + kSvcContextPeerId &&
                st.address < kCtx + kSvcContextPeerId + 4 * (kSvcrLastSlot + 1)) {
                EXPECT_EQ(st.width, 4u) << "the store at context +" << st.address - kCtx;
            }
        }
    }
    void Set(u32 state, u32 role) {
        Plant32(kCtx + kSvcContextSessionState, state);
        Put8(kCtx + kSvcContextRole, role);
    }
    // The failure pair recorded, ~0 when none or more than one.
    static std::pair<u32, u32> ErrorPair() {
        auto calls = CallsTo(SvcqSetError_routine.address);
        return calls.size() == 1 ? std::pair{calls[0].r0, calls[0].r1} : std::pair{~0u, ~0u};
    }
    // The peer send runs for real with every call's port checked as the
    // halfword its contract takes: the send keeps only the port's low half, so
    // a port read sign-extended would reach the peer all the same.
    void CheckPeerSendPorts() {
        Through(SvcrPeerSend_routine.address, &SvcrPeerSend,
                [](u32* r) { EXPECT_LE(r[3], 0xFFFFu) << "the peer send's port, a halfword"; });
    }
    // The message slot i's peer receives, by the role's path.
    Message ToSlot(u32 i, u32 kind, std::vector<u32> words) {
        if (Peek8(kCtx + kSvcContextRole) == 0)
            return {kind, words, Peek32(kCtx + kSvcContextPeerAddress + 4 * i),
                    Peek16(kCtx + kSvcContextPeerPort + 2 * i)};
        return {kind, words, Peek32(kCtx + kSvcContextPeerId + 4 * i), 0};
    }
};

} // namespace svcr_test
