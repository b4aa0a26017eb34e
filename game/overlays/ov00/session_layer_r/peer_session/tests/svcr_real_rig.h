// The shared rig's layer-R context (real context set-up, peer look-up and
// link reset) over a started datagram peer manager: the manager's real entry
// hash and closed list, entries made by the real entry creation over the
// upper library's real containers (allocator hooks of the shared heap model),
// and every hello the real socket wrappers hand the socket API kept. Doubles:
// the address resolution (the text names its address and port in
// `resolves_`), the entry block allocation, the clock, the payload
// normalisation, the message start and the challenge transform
// (untranslated), and the socket API itself.
#pragma once

#include <map>
#include <string>

#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_rig.h"

// After the shared rig: the session entries' mixin takes its word types from it.
#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/peermgr_layout.h"
#include "game/overlays/ov00/upper_protocols/peer_manager/tests/msg_begin_model.h"
#include "game/overlays/ov00/ip_stack/socket/socket_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/session_entries.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/tests/ulib_heap.h"
#include "game/overlays/ov00/library_and_text_sessions/upper_library/ulib_layout.h"

namespace svcr_test {

class SvcrRealRig : public ulib_test::WithULibHeap<WithSessionEntries<SvcrRigTest>> {
protected:
    static constexpr u32 kHookTable = 0x02198000, kAllocHook = 0x02198100, kFreeHook = 0x02198110,
                         kReallocHook = 0x02198120, kClosedRelease = 0x02198130, kPeerHooks = 0x02198200,
                         kRandState = 0x02198300, kEmptyText = 0x02198310, kHeap = 0x02200000, kHeapEnd = 0x02280000;
    static constexpr u32 kSocket = 7, kClock = 50000;
    struct Hello {
        u32 address, port; // host order
        u32 kind;
    };
    std::vector<Hello> hellos_;
    // Address text -> (address word, port); other texts do not resolve.
    std::map<std::string, std::pair<u32, u32>> resolves_;
    bool refuseEntries_ = false;

    void StartPeerManager() {
        hellos_.clear();
        resolves_.clear();
        refuseEntries_ = false;
        live.clear();
        freed.clear();
        allocations = failAt = 0;
        PlantULibHeap(kHookTable, kAllocHook, kFreeHook, kReallocHook, kHeap, kHeapEnd);
        Spy(HookDivU32_routine.address, fentest::UnsignedDivide);
        Spy(HookDivS32_routine.address, fentest::SignedDivide);
        Fill(kPeerManager, kUpPeerMgrBytes, 0);
        Plant32(kPeerManager + kUpPeerMgrSocket, kSocket);
        Plant32(kPeerManager + kUpPeerMgrSendCapacity, 0x400);
        Plant32(kPeerManager + kUpPeerMgrRecvCapacity, 0x200);
        Plant32(kPeerManager + kUpPeerMgrMode, kUpPeerModePlain);
        const u32 hash = Call(ULibHashCreate_routine,
                              {4, kUpPeerHashBuckets, kUpPeerHashBucketCapacity, UpPeerKeyHash_routine.address},
                              {UpPeerKeyCompare_routine.address, 0})
                             .r0;
        ASSERT_NE(hash, 0u);
        Plant32(kPeerManager + kUpPeerMgrHash, hash);
        const u32 closed = Call(ULibArrayCreate_routine, {4, kUpPeerClosedCapacity, kClosedRelease}).r0;
        ASSERT_NE(closed, 0u);
        Plant32(kPeerManager + kUpPeerMgrClosedList, closed);
        Spy(kClosedRelease);
        for (u32 i = 0; i < kUpPeerHooksBytes; i += 4) Plant32(kPeerHooks + i, 0x02308000 + i);
        // The C library's generator behind its words.
        Plant32(0x020895D8, kRandState);
        Plant32(0x020895F0, kRandState);
        Plant32(0x020895DC, 1103515245);
        Plant32(0x020895E0, 0x7FFF);
        Put8(kEmptyText, 0);
        Fake(UpPeerResolveServer_routine.address, [this](u32* r) {
            auto it = resolves_.find(String(r[0]));
            if (it == resolves_.end()) return 0u;
            Plant32(r[1], it->second.first);
            Put16(r[2], it->second.second);
            return 1u;
        });
        Fake(UpPeerEntryAllocate_routine.address,
             [this](u32*) { return refuseEntries_ ? 0u : Allocate(kUpPeerEntryBytes); });
        Returns(ULibMilliseconds_routine.address, kClock);
        // Null data becomes an empty text of length 0; -1 counts the text and its zero.
        Fake(UpPeerPayloadNormalize_routine.address, [](u32* r) { peertest::ModelPayloadNormalize(r, kEmptyText); });
        Fake(UpPeerTokenFromSeed_routine.address, [this](u32* r) {
            for (u32 i = 0; i < kUpPeerTokenBytes; i++) Put8(r[0] + i, Peek8(r[1] + i) ^ 0x5A);
        });
        // The seed routines by their contracts (msg_begin_model.h).
        Fake(UpPeerTokenSeedMake_routine.address, [](u32* r) { return peertest::ModelSeedMake(r, kClock); });
        Fake(UpPeerTokenMatch_routine.address, [](u32* r) { return peertest::ModelTokenMatch(r); });
        // The message start as its contract has it (the shared model); every hello fits.
        Fake(UpPeerMsgBegin_routine.address, [](u32* r) -> u32 {
            EXPECT_TRUE(peertest::ModelMsgBegin(r, kPeerTag0, kPeerTag1, kClock, false)) << "room for the message";
            return 1;
        });
        Fake(SockPoll_routine.address, [this](u32* r) {
            Put16(r[0] + kPollReturned, Peek16(r[0] + kPollRequested) & kPollWritable);
            return 1u;
        });
        Fake(SockSendTo_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kSocket);
            const std::vector<u8> to = Bytes(fen::StackArg(0), 8);
            const std::vector<u8> d = Bytes(r[1], r[2]);
            hellos_.push_back({static_cast<u32>(to[4]) | to[5] << 8 | to[6] << 16 | static_cast<u32>(to[7]) << 24,
                               static_cast<u32>(to[2]) << 8 | to[3], d.size() > 2 ? d[2] : 0xFFu});
            return r[2];
        });
        Plant32(kULibSockStatePool, kItemReleaseGuard + 0x40);
        Plant32(kItemReleaseGuard + 0x40 + kUssLastError, 0);
    }
    // The status report over the shared rig's link record; each request
    // keeps its kinds and text (and is taken), `linkLog_` what the link
    // module's doubles note. The formats as the C library's formatter reads
    // them: "S" for the status text, "J<word>,<value>" for the join target's
    // text, "%u" for the join step's number.
    static constexpr u32 kJoinNumberFormat = 0x02198560, kJoinWord = 74;
    struct Request {
        std::vector<u8> kinds;
        std::string text;
        bool operator==(const Request&) const = default;
        friend std::ostream& operator<<(std::ostream& os, const Request& q) {
            os << "{kinds";
            for (u32 k : q.kinds) os << " " << k;
            return os << ", \"" << q.text << "\"}";
        }
    };
    std::vector<Request> requests_;
    std::vector<std::string> linkLog_;
    void PlantStatusReport() {
        requests_.clear();
        linkLog_.clear();
        PlantLink([this](std::string s) { linkLog_.push_back(std::move(s)); });
        PlantString(kReportFormats, "J%u,%u");
        PlantString(kReportFormats + 0x20, "S");
        Plant32(kSvcrReportJoinWordPool, kJoinWord);
        Plant32(kSvcrJoinNumberFormatPool, kJoinNumberFormat);
        PlantString(kJoinNumberFormat, "%u");
        // (link, 1, 0, kind list; kind count, status text, 128, 6): asynchronous, context word 0.
        Fake(UpLinkSendRequest_routine.address, [this](u32* r) {
            EXPECT_EQ((std::vector<u32>{r[0], r[1], r[2], fen::StackArg(2), fen::StackArg(3)}),
                      (std::vector<u32>{kLink, 1, 0, 128, 6}));
            requests_.push_back({Bytes(r[3], fen::StackArg(0)), String(fen::StackArg(1))});
            linkLog_.push_back("request " + std::to_string(fen::StackArg(0)));
            return 0u;
        });
    }
    static std::vector<u8> FixedKinds() { return {8, 10, 50, 51, 52, 53, 54}; }
    static std::string JoinText(u32 value) { return "J" + std::to_string(kJoinWord) + "," + std::to_string(value); }

    // Layer Q's handle set holding plain-number handles of `values`, in order
    // (handle i stands for values[i]); the context's handle array is the same one.
    static constexpr u32 kHandleArray = 0x02198600;
    void PlantHandles(const std::vector<u32>& values) {
        Plant32(kShFlagsGetMaskPool, 0x1FFFFF);
        Plant32(0x022E2C70, kRequestGlobals); // SvcqCallerRecordGet's word
        Plant32(kHandleSet + kSvcqHandleSetCount, static_cast<u32>(values.size()));
        Plant32(kHandleSet + kSvcqHandleSetArray, kHandleArray);
        Plant32(kCtx + kSvcContextHandleArray, kHandleArray);
        for (u32 i = 0; i < values.size(); i++) {
            const u32 h = kHandleArray + i * kSysgHandleBytes;
            Plant32(h + kShWord0, 3u << kShFlagShift);
            Plant32(h + kShLow, values[i]);
            Plant32(h + kShExtra, 0);
        }
    }

    u32 PeerHash() { return Peek32(kPeerManager + kUpPeerMgrHash); }
    u32 Lookup(u32 address, u32 port) { return Call(UpPeerLookup_routine, {kPeerManager, address, port}).r0; }
};

} // namespace svcr_test
