// The join decision and the member steps on the shared layer-R context with
// layer Q's context, error, handle and peer table routines and a planted
// handle set; the held session's entries sit in a real entry table read by
// layer Q's own look-up, and the peer slot look-up runs for real over table A
// of layer Q's connection records (the context lies in layer Q's work area).
// The timed channel send and the connection close behind SvcqForward6's word
// are recording doubles.
#include <map>

#include "game/overlays/ov00/system_glue/glue/glue_layout.h"
#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"
#include "game/overlays/ov00/service_client_q/handles_and_peers/svcq_handles_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/svcr_layout.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/session_entries.h"
#include "game/overlays/ov00/session_layer_r/peer_session/tests/svcr_fixture.h"

namespace svcr_members_test {
namespace {
using namespace svcr_test;

class SvcrMembersTest : public WithSessionEntries<SvcrTest> {
protected:
    // A routine that only reads: its result, nothing stored.
    u32 Pure(const fen::Routine& routine, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(routine, args).r0;
        watch.ExpectUnchanged();
        return result;
    }
    static constexpr u32 kSvcqForward6TargetPool = 0x0230E390, kForward6Target = 0x02191000;
    static constexpr u32 kRequester = 0x3AA, kBusy = 0x02171000, kRoundHolder = 0x02172000, kRound = 0x02173000,
                         kHandles = 0x02174000, kWords = 0x02175000, kSessionArea = 0x02168000;
    // Layer Q's globals and its table A of connection records, behind the
    // words of SvcqPeerSlotLookup, SvcqListFind and SvcqTableSlotA.
    static constexpr u32 kSlotGlobals = 0x02176000, kTableA = 0x02176100, kConn = 0x02176200;
    static constexpr u32 kListFindGlobalsPool = 0x022E2100, kListFindTablePool = 0x022E2104,
                         kTableSlotAPool = 0x022E2190;

    void SetUp() override {
        SvcrTest::SetUp();
        UseRealLayerQ();
        CheckPeerSendPorts();
        // The requester is known to the held session.
        PlantSessionEntries(kHolder, kObject, kSessionArea);
        AddSessionEntry(kRequester, 0, "");
        // The handle set's handles (kind 3: plain numbers); the requester is handle 4.
        Plant32(kShFlagsGetMaskPool, 0x3F);
        Plant32(kCallerRecordRequestGlobalsPool, kRequestGlobals);
        Handles({0x11, 0x22, 0x33, 0x44, kRequester});
        Plant32(kSvcqForward6TargetPool, kForward6Target);
        for (u32 a : {SvcqSendTimed_routine.address, kForward6Target}) Spy(a);
        Plant32(kSvcqGlobalsPoolStart, kSlotGlobals);
        Plant32(kSlotGlobals + kSvcqGlobalsWorkArea, kCtx - kSvcWorkAreaContext);
        Plant32(kListFindGlobalsPool, kSlotGlobals);
        for (u32 pool : {kListFindTablePool, kTableSlotAPool}) Plant32(pool, kTableA);
        Fill(kTableA, 4 * kSvcqEntryTableSlots, 0);
        Plant32(kSvcrJoinBusyRecordPool, kBusy);
        Fill(kBusy, 32, 0);
        Plant32(kSvcrRoundResetHolderPool, kRoundHolder);
        Plant32(kRoundHolder, 0);
        Plant32(kSvcrLinkResultBasePool, 20000);
        Plant32(kCtx + kSvcContextJoinTarget, 0);
    }
    // The decision changes nothing of the context but what `rows` list, and where it cancels its own
    // request the cancel's last-sent record (the send's scratch elsewhere is the sender's).
    u32 Decide(u32 role, u32 insistent = 0, u32 address = 0x0D0D0D0D, u32 port = 0x7777,
               std::vector<fentest::ChangedBytes> rows = {}) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 answer = Call(SvcrJoinDecide_routine, {kRequester, address, port, role}, {insistent}).r0;
        if (!rows.empty())
            rows = watch.AsLeftWithin(
                       {{kCtx + kSvcContextLastSent, kCtx + kSvcContextLastSent + kSvcContextLastSentBytes}}) +
                   rows;
        ExpectContextChanges(watch, rows);
        return answer;
    }
    // The handle set's kind-3 handles, numbers[i] at index i; SvcqCallerRecordGet's word.
    static constexpr u32 kCallerRecordRequestGlobalsPool = 0x022E2C70;
    void Handles(const std::vector<u32>& numbers) {
        Plant32(kHandleSet + kSvcqHandleSetArray, kHandles);
        Plant32(kHandleSet + kSvcqHandleSetCount, static_cast<u32>(numbers.size()));
        for (u32 i = 0; i < numbers.size(); i++) {
            Plant32(kHandles + kSysgHandleBytes * i, 3u << kShFlagShift);
            Plant32(kHandles + kSysgHandleBytes * i + kShLow, numbers[i]);
            Plant32(kHandles + kSysgHandleBytes * i + kShExtra, 0);
        }
    }
    // The candidate table: handle index i of the list holds values[i]; the
    // requester's handle follows, unlisted.
    void Candidates(std::vector<u32> values) {
        std::vector<u32> handles = values;
        handles.push_back(kRequester);
        Handles(handles);
        Plant32(kCtx + kSvcContextHandleArray, kHandles);
        Plant32(kCtx + kSvcContextCandidateCount, static_cast<u32>(values.size()));
        for (u32 i = 0; i < values.size(); i++) Put8(kCtx + kSvcContextCandidates + i, i);
    }
};

TEST_F(SvcrMembersTest, JoinDecisionOfTheHost) {
    struct Case {
        const char* name;
        std::function<void()> plant;
        u32 requesterRole, answer;
        u32 address = 0x0D0D0D0D, port = 0x7777;
    } cases[] = {
        {"admitted", [] {}, 3, 2},
        {"unknown to the session", [&] { PlantSessionEntries(kHolder, kObject, kSessionArea); }, 3, 255},
        {"no handle",
         [&] {
             Handles({0x11, 0x22});
         },
         3, 255},
        {"requester not in role 3", [] {}, 1, 3},
        {"full", [&] { Put8(kCtx + kSvcContextMemberLimit, 2); }, 3, 3},
        {"full past 127",
         [&] { Put8(kCtx + kSvcContextMemberCount, 0xC1), Put8(kCtx + kSvcContextMemberLimit, 0xC1); }, 3, 3},
        {"busy", [&] { Put8(kBusy + 28, 1), Put8(kBusy + 29, 1); }, 3, 19},
        {"half busy", [&] { Put8(kBusy + 28, 1); }, 3, 2},
        {"not in state 10", [&] { Plant32(kCtx + kSvcContextSessionState, 4); }, 3, 4},
        {"no own address", [&] { Plant32(kCtx + kSvcContextOwnAddress, 0), Put16(kCtx + kSvcContextOwnPort, 0); }, 3,
         4},
        // The port is a halfword: the flag byte before it is not part of it.
        {"no own address beside a set flag byte",
         [&] {
             Plant32(kCtx + kSvcContextOwnAddress, 0), Put16(kCtx + kSvcContextOwnPort, 0);
             Put8(kCtx + kSvcContextFlag25, 0xA5);
         },
         3, 4},
        // Either half of an address will do, our own or the requester's.
        {"own port only", [&] { Plant32(kCtx + kSvcContextOwnAddress, 0); }, 3, 2},
        {"own address word only", [&] { Put16(kCtx + kSvcContextOwnPort, 0); }, 3, 2},
        {"no requester address", [] {}, 3, 4, 0, 0},
        {"requester port only", [] {}, 3, 2, 0, 0x7777},
        {"requester address word only", [] {}, 3, 2, 0x0D0D0D0D, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Set(10, 2);
        c.plant();
        EXPECT_EQ(Decide(c.requesterRole, 0, c.address, c.port), c.answer);
    }
    Set(10, 2);
    EXPECT_EQ(Decide(3, 0, 0, 0), 4u) << "no requester address";
    Set(10, 4);
    EXPECT_EQ(Decide(4), 0u) << "roles above 3";
}

// Roles 0 and 1: crossed requests settle by the insistent flag and the smaller id.
TEST_F(SvcrMembersTest, JoinDecisionOfPeers) {
    struct Case {
        const char* name;
        u32 role, state, target, newHost, own, insistent, answer;
        bool closes;
        u32 address = 0x0D0D0D0D, port = 0x7777, ownAddress = 0x11223344, ownPort = 0xBEEF;
    } cases[] = {
        {"no target", 0, 3, 0, 0, kOwn, 0, 2, false},
        {"state 4 no target", 0, 4, 0, 0, kOwn, 0, 2, false},
        {"not 3 or 4", 0, 10, 0, 0, kOwn, 0, 4, false},
        {"crossed, own id smaller", 0, 4, kRequester, 0, 0x10, 0, 2, false},
        {"crossed, own id larger", 0, 4, kRequester, 0, kOwn, 0, 255, false},
        {"crossed, insistent", 0, 4, kRequester, 0, kOwn, 1, 2, false},
        {"crossed, smaller but the new host is the requester", 0, 4, kRequester, kRequester, 0x10, 0, 255, false},
        {"crossed, signed comparison", 0, 4, kRequester, 0, 0x80000000, 0, 2, false},
        // Ids are whole words: one that shares the requester's low halfword is another peer.
        {"other target with the requester's low halfword", 0, 4, 0x000103AA, 0, 0x10, 0, 2, true},
        {"crossed, smaller, a new host with the requester's low halfword", 0, 4, kRequester, 0x000103AA, 0x10, 0, 2,
         false},
        {"other target, insistent", 0, 4, 0x555, 0, kOwn, 1, 2, true},
        {"other target, smaller", 0, 4, 0x555, 0, 0x10, 0, 2, true},
        {"other target, smaller with a new host", 0, 4, 0x555, 0x9, 0x10, 0, 3, false},
        {"other target, larger", 0, 4, 0x555, 0, kOwn, 0, 3, false},
        // An own id equal to the requester's is not smaller.
        {"crossed, own id equal", 0, 4, kRequester, 0, kRequester, 0, 255, false},
        {"other target, own id equal", 0, 4, 0x555, 0, kRequester, 0, 3, false},
        {"role 1 candidate", 1, 3, 0, 0, kOwn, 0, 2, false},
        // Either half of an address will do, the requester's or our own.
        {"no requester address", 0, 4, 0, 0, kOwn, 0, 4, false, 0, 0},
        {"requester port only", 1, 3, 0, 0, kOwn, 0, 2, false, 0, 0x7777},
        {"requester address word only", 0, 4, 0, 0, kOwn, 0, 2, false, 0x0D0D0D0D, 0},
        {"no own address", 1, 4, 0, 0, kOwn, 0, 4, false, 0x0D0D0D0D, 0x7777, 0, 0},
        {"own port only", 0, 3, 0, 0, kOwn, 0, 2, false, 0x0D0D0D0D, 0x7777, 0, 0xBEEF},
        {"own address word only", 0, 4, 0, 0, kOwn, 0, 2, false, 0x0D0D0D0D, 0x7777, 0x11223344, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Candidates({kRequester});
        Set(c.state, c.role);
        Plant32(kCtx + kSvcContextJoinTarget, c.target);
        Plant32(kCtx + kSvcContextNewHost, c.newHost);
        Plant32(kCtx + kSvcContextOwnId, c.own);
        Plant32(kCtx + kSvcContextOwnAddress, c.ownAddress);
        Put16(kCtx + kSvcContextOwnPort, c.ownPort);
        Put8(kCtx + kSvcContextFlag25, 0xA5); // beside the port, not part of it
        EXPECT_EQ(Decide(c.role, c.insistent, c.address, c.port,
                         c.closes ? std::vector<fentest::ChangedBytes>{fentest::At32(kCtx + kSvcContextJoinTarget, 0)}
                                  : std::vector<fentest::ChangedBytes>{}),
                  c.answer);
        ASSERT_EQ(sent_.size(), c.closes ? 1u : 0u);
        if (c.closes) {
            EXPECT_EQ(sent_[0], ToSlot(0, 5, {})) << "the cancel goes to slot 0's address";
        }
    }
    // Only an open admission of this station's own id refuses; either half alone decides as usual.
    struct Half {
        const char* name;
        u32 admitting, admitId;
    } halves[] = {{"admitting another id", 1, kRequester}, {"own id, not admitting", 0, kOwn}};
    for (const Half& h : halves) {
        SCOPED_TRACE(h.name);
        TearDown();
        SetUp();
        Set(3, 0);
        Plant32(kCtx + kSvcContextOwnId, kOwn);
        Plant32(kCtx + kSvcContextOwnAddress, 0x11223344);
        Put8(kCtx + kSvcContextAdmitting, h.admitting);
        Plant32(kCtx + kSvcContextAdmitId, h.admitId);
        Plant32(kChannel + kSvcqMsgChannelPending, 0);
        EXPECT_EQ(Decide(0), 2u);
        EXPECT_TRUE(CallsTo(SvcqSendTimed_routine.address).empty());
    }
    // Role 1 refuses a requester that is no candidate, where the "role 1 candidate" row admits:
    // nothing stored, nothing sent, no further check.
    TearDown();
    SetUp();
    Candidates({0x123});
    Set(3, 1);
    Plant32(kCtx + kSvcContextNewHost, 0);
    Plant32(kCtx + kSvcContextOwnId, kOwn);
    Plant32(kCtx + kSvcContextOwnAddress, 0x11223344);
    Put16(kCtx + kSvcContextOwnPort, 0xBEEF);
    EXPECT_EQ(Decide(1), 3u);
    EXPECT_TRUE(sent_.empty());
    EXPECT_TRUE(CallsTo(SvcqSendTimed_routine.address).empty());
}

TEST_F(SvcrMembersTest, JoinRefusals) {
    struct Case {
        const char* name;
        std::function<void()> plant;
        u32 requesterRole;
        bool timed;
    } cases[] = {
        {"other role", [] {}, 1, false},
        {"gate", [&] { Put8(kCtx + kSvcContextJoinGate, 1); }, 0, false},
        {"full", [&] { Put8(kCtx + kSvcContextMemberLimit, 2); }, 0, false},
        // The count is a whole byte: 128 members of 128 is full too.
        {"full past 127",
         [&] { Put8(kCtx + kSvcContextMemberCount, 0x80), Put8(kCtx + kSvcContextMemberLimit, 0x80); }, 0, false},
        {"own admission open",
         [&] {
             Put8(kCtx + kSvcContextAdmitting, 1);
             Plant32(kCtx + kSvcContextAdmitId, kOwn);
             Plant32(kChannel + kSvcqMsgChannelPending, 0); // nothing sent lately
         },
         0, true},
        {"own admission, channel sent lately",
         [&] {
             Put8(kCtx + kSvcContextAdmitting, 1);
             Plant32(kCtx + kSvcContextAdmitId, kOwn);
             Plant32(kChannel + kSvcqMsgChannelPending, 5);
         },
         0, false},
        {"own admission, pending word past a halfword",
         [&] {
             Put8(kCtx + kSvcContextAdmitting, 1);
             Plant32(kCtx + kSvcContextAdmitId, kOwn);
             Plant32(kChannel + kSvcqMsgChannelPending, 0x00010000);
         },
         0, false},
        // An admission of an id that only shares the own id's low halfword is not the own one.
        {"admission of another id past a halfword, full",
         [&] {
             Put8(kCtx + kSvcContextAdmitting, 1);
             Plant32(kCtx + kSvcContextAdmitId, kOwn + 0x00010000);
             Plant32(kChannel + kSvcqMsgChannelPending, 0);
             Put8(kCtx + kSvcContextMemberLimit, 2);
         },
         0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Set(3, 0);
        c.plant();
        EXPECT_EQ(Decide(c.requesterRole), 3u);
        // The context's own channel, the one whose pending word was read.
        ExpectCallsTo(SvcqSendTimed_routine.address,
                      c.timed ? std::vector<fentest::ArgList>{{kChannel}} : std::vector<fentest::ArgList>{});
    }
    Set(3, 1);
    Candidates({0x123});
    EXPECT_EQ(Decide(1), 3u) << "role 1: not a candidate";
}

TEST_F(SvcrMembersTest, MemberAdmitTakesTheNextSlotAndTellsTheMembers) {
    Set(10, 2);
    Put8(kCtx + kSvcContextPeerBit + 0, 0);
    Put8(kCtx + kSvcContextPeerBit + 1, 1);
    Put8(kCtx + kSvcContextPeerBit + 2, 3);
    Plant32(kCtx + kSvcContextJoinTarget, 9), Plant32(kCtx + kSvcContextTimerB, 0x9ABCDEF1);
    Plant32(kRoundHolder, kRound);
    Fill(kRound, 32, 0xFF);
    Plant32(kCtx + kSvcContextTimerALimit, 0x5A5A5A5A), Put16(kCtx + kSvcContextJoinPort, 0x5A5A);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrMemberAdmit_routine, {kRequester, 0x0D0D0D0D, 0x7777}).r0, 0u);
        // The admission, the new slot 3 and the join's address; the notices' record is the sends', the
        // round the round reset's (both read back below).
        watch.ExpectChangesWithin(
            {{kCtx, kCtx + kSvcContextBytes}, {kRound, kRound + 32}},
            watch.AsLeftWithin({{kCtx + kSvcContextLastSent, kCtx + kSvcContextLastSent + kSvcContextLastSentBytes},
                                {kRound, kRound + 32}}) +
                std::vector<fentest::ChangedBytes>{
                    fentest::At8(kCtx + kSvcContextAdmitting, 1),
                    fentest::At32(kCtx + kSvcContextAdmitId, kRequester), fentest::At32(kCtx + kSvcContextTimerB, 0),
                    fentest::At32(kCtx + kSvcContextTimerALimit, 0), fentest::At32(kCtx + kSvcContextJoinTarget, 0),
                    fentest::At32(kCtx + kSvcContextPeerId + 12, kRequester),
                    fentest::At32(kCtx + kSvcContextPeerAddress + 12, 0x0D0D0D0D),
                    fentest::At16(kCtx + kSvcContextPeerPort + 6, 0x7777),
                    fentest::At8(kCtx + kSvcContextPeerBit + 3, 2),
                    fentest::At32(kCtx + kSvcContextJoinAddress, 0x0D0D0D0D),
                    fentest::At16(kCtx + kSvcContextJoinPort, 0x7777)});
        // Each field at its own width: a narrow store over a zero upper half shows here only.
        const std::map<u32, u32> fields = {
            {kCtx + kSvcContextAdmitting, 1},        {kCtx + kSvcContextAdmitId, 4},
            {kCtx + kSvcContextTimerB, 4},           {kCtx + kSvcContextTimerALimit, 4},
            {kCtx + kSvcContextJoinTarget, 4},       {kCtx + kSvcContextPeerId + 12, 4},
            {kCtx + kSvcContextPeerAddress + 12, 4}, {kCtx + kSvcContextPeerPort + 6, 2},
            {kCtx + kSvcContextPeerBit + 3, 1},      {kCtx + kSvcContextJoinAddress, 4},
            {kCtx + kSvcContextJoinPort, 2}};
        std::map<u32, u32> widths;
        for (const fentest::BusStore& st : watch.Stores())
            if (fields.count(st.address)) widths[st.address] = st.width;
        EXPECT_EQ(widths, fields);
    }
    EXPECT_EQ(Peek8(kCtx + kSvcContextAdmitting), 1u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextAdmitId), kRequester);
    EXPECT_EQ(Peek32(kCtx + kSvcContextJoinTarget), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextTimerB), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 12), kRequester);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerAddress + 12), 0x0D0D0D0Du);
    EXPECT_EQ(Peek16(kCtx + kSvcContextPeerPort + 6), 0x7777u);
    EXPECT_EQ(Peek8(kCtx + kSvcContextPeerBit + 3), 2u) << "the first free bit number";
    EXPECT_EQ(Peek32(kCtx + kSvcContextJoinAddress), 0x0D0D0D0Du);
    EXPECT_EQ(Peek8(kCtx + kSvcContextMemberCount), 2u) << "not changed here";
    EXPECT_EQ(sent_, (std::vector<Message>{ToSlot(1, 7, {kRequester, 2}), ToSlot(2, 7, {kRequester, 2})}));
    EXPECT_EQ(CallsTo(SvcqSendTimed_routine.address).at(0).r0, kChannel);
    EXPECT_EQ(Peek32(kRound + kSvcrRoundAnswered), 0u) << "the round reset, its start kept";
    EXPECT_EQ(Peek32(kRound + kSvcrRoundLast), kNow);
    EXPECT_EQ(Peek32(kRound + kSvcrRoundStart), 0xFFFFFFFFu);

    sent_.clear();
    EXPECT_EQ(Pure(SvcrMemberAdmit_routine, {kRequester, 1, 2}), 0u) << "the same peer again";
    EXPECT_TRUE(sent_.empty());
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerAddress + 12), 0x0D0D0D0Du);
    // Another peer whose id differs past the low halfword only: a new admission.
    Plant32(kCtx + kSvcContextAdmitId, kRequester | 0x00010000);
    EXPECT_EQ(Call(SvcrMemberAdmit_routine, {kRequester, 0x0E0E0E0E, 0x8888}).r0, 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextAdmitId), kRequester);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerAddress + 12), 0x0E0E0E0Eu);
    EXPECT_EQ(Peek16(kCtx + kSvcContextPeerPort + 6), 0x8888u);
    EXPECT_EQ(sent_, (std::vector<Message>{ToSlot(1, 7, {kRequester, 2}), ToSlot(2, 7, {kRequester, 2})}))
        << "each member told again";
}

TEST_F(SvcrMembersTest, BitAllocAndPeerIndexOf) {
    const std::pair<std::vector<u32>, u32> cases[] = {{{10, 11, 12}, 0}, {{0, 1, 3}, 2}, {{1, 0}, 2}, {{}, 0}};
    for (const auto& [bits, free] : cases) {
        Put8(kCtx + kSvcContextMemberCount, bits.empty() ? 0 : static_cast<u32>(bits.size()) - 1);
        Put8(kCtx + kSvcContextPeerBit, bits.empty() ? 5 : bits[0]);
        for (u32 i = 1; i < bits.size(); i++) Put8(kCtx + kSvcContextPeerBit + i, bits[i]);
        EXPECT_EQ(Pure(SvcrBitAlloc_routine, {}), bits.empty() ? 0u : free);
    }
    Put8(kCtx + kSvcContextMemberCount, 31);
    for (u32 i = 0; i < 32; i++) Put8(kCtx + kSvcContextPeerBit + i, 31 - i);
    EXPECT_EQ(Pure(SvcrBitAlloc_routine, {}), 32u) << "all taken";
    // A count past 127 is a whole byte: bytes +0..+128 are looked at, the 0 just past them is not.
    Put8(kCtx + kSvcContextMemberCount, 0x80);
    for (u32 i = 0; i <= 0x80; i++) Put8(kCtx + kSvcContextPeerBit + i, 1 + i % 31);
    Put8(kCtx + kSvcContextPeerBit + 0x81, 0);
    EXPECT_EQ(Pure(SvcrBitAlloc_routine, {}), 0u) << "count 128";

    SetUp();
    const std::tuple<u32, u32, u32> look[] = {
        {kM2, 0, 12}, {kM1, 1, 11}, {kHost, 0, 255}, {kHost, 1, 10}, {0x777, 1, 255}};
    for (auto [id, withSlot0, bit] : look) EXPECT_EQ(Pure(SvcrPeerIndexOf_routine, {id, withSlot0}), bit) << id;
    Put8(kCtx + kSvcContextLastPeer, 1);
    EXPECT_EQ(Pure(SvcrPeerIndexOf_routine, {kM2, 0}), 255u) << "past +13";
}

TEST_F(SvcrMembersTest, CandidateChecks) {
    EXPECT_EQ(Pure(SvcrIsCandidate_routine, {0x123}), 0u) << "no candidate table";
    Candidates({0, 0x123, 0xFFFFFFFF, 0x456, 0x80000000});
    // A value counts only above 0, signed.
    const std::pair<u32, u32> is[] = {{0x123, 1}, {0x456, 1}, {0, 0}, {0xFFFFFFFF, 0}, {0x789, 0}, {0x80000000, 0}};
    for (auto [id, result] : is) EXPECT_EQ(Pure(SvcrIsCandidate_routine, {id}), result) << id;
    Plant32(kCtx + kSvcContextCandidateCount, 0xFFFFFFFF);
    EXPECT_EQ(Pure(SvcrIsCandidate_routine, {0x123}), 0u) << "a negative count lists none";

    Candidates({0x123, 0x456});
    Plant32(kWords, 0x123), Plant32(kWords + 4, 0x777), Plant32(kWords + 8, 0x456);
    Set(1, 1);
    const std::tuple<u32, u32, u32, u32> all[] = {{2, 0, 1, 0}, {3, 0, 1, 0}, {0, 0, 1, 1}, {1, 0, 1, 1},
                                                  {3, 1, 1, 1}, {3, 1, 4, 1}, {3, 1, 10, 0}};
    for (auto [n, early, state, result] : all) {
        Put8(kCtx + kSvcContextFlag422, early);
        Plant32(kCtx + kSvcContextSessionState, state);
        EXPECT_EQ(Pure(SvcrListAllCandidates_routine, {kWords + (n == 2 ? 4 : 0), n}), result)
            << n << " " << early << " " << state;
    }
    // A listed id past a halfword whose low half is a candidate's is no candidate.
    Put8(kCtx + kSvcContextFlag422, 0);
    Plant32(kWords, 0x00010123);
    EXPECT_EQ(Pure(SvcrListAllCandidates_routine, {kWords, 1}), 0u);
}

TEST_F(SvcrMembersTest, MemberListIsKeptForTheHostChangeAndMigrated) {
    const u32 list[] = {3, 0x501, 0x502, 0x503};
    for (u32 i = 0; i < 4; i++) Plant32(kWords + 4 * i, list[i]);
    PlantDistinct(kCtx + kSvcContextMemberList, kSvcContextMemberListBytes);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrMemberListStore_routine, {0x808, kWords});
        // The host first, then the ids: one more than the list's count; no more ids than it has.
        std::vector<fentest::ChangedBytes> changes{fentest::At32(kCtx + kSvcContextMemberListCount, 4),
                                                   fentest::At32(kCtx + kSvcContextMemberListHost, 0x808)};
        for (u32 i = 0; i < 3; i++)
            changes.push_back(fentest::At32(kCtx + kSvcContextMemberListIds + 4 * i, 0x501 + i));
        ExpectContextChanges(watch, changes);
    }

    Put8(kCtx + kSvcContextAdmitting, 1);
    Plant32(kCtx + kSvcContextAdmitId, 0x00010099); // an id past a halfword: cleared whole
    u32 guardSeen = 0;
    Through(ULibHashForEachA_routine.address, &ULibHashForEachA,
            [&](u32*) { guardSeen = Peek8(kCtx + kSvcContextReleaseGuard); });
    Put8(kCtx + kSvcContextReleaseGuard, 5);
    // The flags beside the admission flag and the guard are set: a byte store
    // made wider shows.
    Put8(kCtx + kSvcContextChannelClose, 1);
    Put8(kCtx + kSvcContextJoinGate, 1);
    Put8(kCtx + kSvcContextMemberLimit, 2); // the admission flag's halfword partner
    const std::vector<std::pair<u32, u32>> lastSent{
        {kCtx + kSvcContextLastSent, kCtx + kSvcContextLastSent + kSvcContextLastSentBytes}};
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrMembersMigrate_routine, {}).r0, 0u);
        // The admission ended, the guard cleared after the release (the sends' record their own).
        ExpectContextChanges(watch,
                             watch.AsLeftWithin(lastSent) +
                                 std::vector<fentest::ChangedBytes>{fentest::At8(kCtx + kSvcContextAdmitting, 0),
                                                                    fentest::At32(kCtx + kSvcContextAdmitId, 0),
                                                                    fentest::At8(kCtx + kSvcContextReleaseGuard, 0)});
    }
    const std::vector<u32> words = {4, 0x808, 0x501, 0x502, 0x503};
    EXPECT_EQ(sent_, (std::vector<Message>{ToSlot(1, 10, words), ToSlot(2, 10, words)}));
    EXPECT_EQ(Peek8(kCtx + kSvcContextAdmitting), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextAdmitId), 0u);
    // The peer manager released with the release routine.
    ExpectCallsTo(ULibHashForEachA_routine, {{kPeerManagerHash, Peek32(kSvcrItemReleaseRoutinePool), 0}});
    EXPECT_EQ(guardSeen, 1u);

    // A failed send stops the migration before the release.
    sent_.clear();
    fentest::callLog.calls.clear();
    Fake(UpLinkForward_routine.address, [](u32*) { return 3u; });
    EXPECT_EQ(Call(SvcrMembersMigrate_routine, {}).r0, 3u);
    EXPECT_TRUE(CallsTo(ULibHashForEachA_routine.address).empty());
    EXPECT_EQ(CallsTo(UpLinkForward_routine.address).size(), 1u) << "the second member is not told";
}

TEST_F(SvcrMembersTest, MemberListLongerThanItsRoomIsNotKept) {
    // 40 ids would run from +848 over the last-sent message to the completion routine at +1124.
    Plant32(kWords, 40);
    for (u32 i = 1; i <= 40; i++) Plant32(kWords + 4 * i, 0x600 + i);
    Plant32(kCtx + kSvcContextMemberListCount, 2), Plant32(kCtx + kSvcContextMemberListHost, 0x808);
    // So would 32, one past the room, and a count past a halfword (its low half 2, within the room).
    for (u32 n : {32u, 40u, 0x00010002u}) {
        SCOPED_TRACE(n);
        Plant32(kWords, n);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrMemberListStore_routine, {0x909, kWords});
        watch.ExpectUnchanged(); // the list kept before stays
    }
    Plant32(kWords, 31);
    Call(SvcrMemberListStore_routine, {0x909, kWords});
    EXPECT_EQ(Peek32(kCtx + kSvcContextMemberListCount), 32u) << "31 fit";
    EXPECT_EQ(Peek32(kCtx + kSvcContextMemberListIds + 4 * 30), 0x61Fu);
    EXPECT_EQ(Peek8(kCtx + kSvcrLastSentKind), kSvcrLastSentNone);
}

TEST_F(SvcrMembersTest, AdmissionWithdrawAndLinkClose) {
    Set(11, 1);
    Plant32(kCtx + kSvcContextAdmitId, 0x99);
    EXPECT_EQ(Pure(SvcrAdmissionWithdraw_routine, {}), 0u) << "no admission";
    Put8(kCtx + kSvcContextAdmitting, 1);
    Plant32(kCtx + kSvcContextAdmitId, 0);
    EXPECT_EQ(Pure(SvcrAdmissionWithdraw_routine, {}), 0u) << "no one admitted";
    Plant32(kCtx + kSvcContextAdmitId, kOwn);
    EXPECT_EQ(Pure(SvcrAdmissionWithdraw_routine, {}), 0u) << "own admission";
    EXPECT_TRUE(sent_.empty());
    Plant32(kCtx + kSvcContextAdmitId, 0x00010000 | kRequester); // whole words: the clear shows in both halves
    Put8(kCtx + kSvcContextChannelClose, 1);                     // beside the admission flag
    Put8(kCtx + kSvcContextMemberLimit, 2);                      // and its halfword partner
    Plant32(kCtx + kSvcContextPeerId + 12, kRequester);
    const std::vector<std::pair<u32, u32>> lastSent{
        {kCtx + kSvcContextLastSent, kCtx + kSvcContextLastSent + kSvcContextLastSentBytes}};
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrAdmissionWithdraw_routine, {}).r0, 0u);
        // The admission ended; the withdrawal's message is the send's record.
        ExpectContextChanges(watch, watch.AsLeftWithin(lastSent) + std::vector<fentest::ChangedBytes>{
                                                                       fentest::At8(kCtx + kSvcContextAdmitting, 0),
                                                                       fentest::At32(kCtx + kSvcContextAdmitId, 0)});
    }
    EXPECT_EQ(sent_, (std::vector<Message>{Message{12, {0}, 0x00010000 | kRequester, 0}})) << "to the admitted id";

    // The host's path sends by the address and port of slot n + 1: a port past
    // the sign bit goes out as its halfword, the slot's neighbours not taken.
    sent_.clear();
    Put8(kCtx + kSvcContextRole, 0);
    Put8(kCtx + kSvcContextAdmitting, 1);
    Plant32(kCtx + kSvcContextAdmitId, kRequester);
    Plant32(kCtx + kSvcContextPeerAddress + 12, 0xC0A80104);
    Put16(kCtx + kSvcContextPeerPort + 6, 0xF00D);
    Plant32(kCtx + kSvcContextPeerAddress + 16, 0xC0A80105), Put16(kCtx + kSvcContextPeerPort + 8, 0x8123);
    // The send keeps only the port's halfword: its call shows the port whole.
    fentest::callLog.calls.clear();
    EXPECT_EQ(Call(SvcrAdmissionWithdraw_routine, {}).r0, 0u);
    EXPECT_EQ(sent_, (std::vector<Message>{Message{12, {0}, 0xC0A80104, 0xF00D}}));
    // (kind, id, address, port; stack: words, count): the one word 0.
    const std::vector<fentest::Call> sends = CallsTo(SvcrPeerSend_routine.address);
    ASSERT_EQ(sends.size(), 1u);
    EXPECT_EQ((std::vector<u32>{sends[0].r0, sends[0].r1, sends[0].r2, sends[0].r3, Peek32(sends[0].stack[0]),
                                sends[0].stack[1]}),
              (std::vector<u32>{12, kRequester, 0xC0A80104, 0xF00D, 0, 1}));
    EXPECT_EQ(Peek8(kCtx + kSvcContextAdmitting), 0u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextAdmitId), 0u);

    sent_.clear();
    fentest::callLog.calls.clear();
    Set(4, 0);
    Plant32(kCtx + kSvcContextJoinTarget, 0x555);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcrLinkCloseSend_routine, {0x555}).r0, 0u);
    ExpectContextChanges(watch, watch.AsLeftWithin(lastSent) + std::vector<fentest::ChangedBytes>{
                                                                   fentest::At32(kCtx + kSvcContextJoinTarget, 0)});
    EXPECT_EQ(sent_, (std::vector<Message>{ToSlot(0, 5, {})}));
    // (5, the argument, slot 0's address and port; no words): the port whole.
    ExpectCallsTo(SvcrPeerSend_routine.address, {{5, 0x555, 0xC0A80001, 0x9111, 0, 0}});
}

TEST_F(SvcrMembersTest, LinkResultsMapToFailurePairs) {
    const std::tuple<u32, u32, u32> cases[] = {
        {1, 9, 20000 - 1}, {2, 6, 20000 - 50}, {3, 6, 20000 - 30}, {7, 6, 20000 - 50}};
    for (auto [result, code, detail] : cases) {
        Fill(kErrorRecord, 8, 0);
        Set(7, 0);
        EXPECT_EQ(Call(SvcrLinkResultReport_routine, {result}).r0, result);
        EXPECT_EQ(RecordedError(), (std::pair{code, detail})) << result;
        EXPECT_EQ(State(), 0u) << "the session freed";
    }
    Fill(kErrorRecord, 8, 0);
    Set(7, 0);
    EXPECT_EQ(Pure(SvcrLinkResultReport_routine, {0}), 0u) << "no failure: nothing reported";
}

TEST_F(SvcrMembersTest, StampsAndRoundReset) {
    Put8(kCtx + kSvcContextRetries1, 4);
    Put8(kCtx + kSvcContextEstablishedPending, 1);  // beside the probe count
    Put8(kCtx + kSvcContextRetries14, 2);           // and its halfword partner
    PlantDistinct(kCtx + kSvcContextState1Tick, 8); // an earlier stamp, both words
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrRetryStampReset_routine, {});
        ExpectContextChanges(watch, {fentest::At8(kCtx + kSvcContextRetries1, 0),
                                     fentest::At32(kCtx + kSvcContextState1Tick, kNow),
                                     fentest::At32(kCtx + kSvcContextState1Tick + 4, 0)});
    }

    Call(SvcrRoundReset_routine, {0}); // no round record
    Plant32(kRoundHolder, kRound);
    // Every field of the round holds a value of its own.
    PlantDistinct(kRound, 32);
    Put8(kRound + kSvcrRoundEnabled, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrRoundReset_routine, {0});
        watch.ExpectUnchanged(); // disabled
    }
    Put8(kRound + kSvcrRoundEnabled, 1);
    // Any other argument keeps the round's start stamp.
    for (u32 arg : {0u, 1u}) {
        SCOPED_TRACE(arg);
        PlantDistinct(kRound + 1, 31, arg + 1);
        fentest::MemoryWatch watch = WatchMemory();
        Call(SvcrRoundReset_routine, {arg});
        std::vector<fentest::ChangedBytes> changes{
            fentest::At8(kRound + kSvcrRoundCounter, 0), fentest::ZerosAt(kRound + kSvcrRoundAnswered, 8),
            fentest::At32(kRound + kSvcrRoundLast, kNow), fentest::At32(kRound + kSvcrRoundLast + 4, 0)};
        if (arg == 0) {
            changes.push_back(fentest::At32(kRound + kSvcrRoundStart, kNow));
            changes.push_back(fentest::At32(kRound + kSvcrRoundStart + 4, 0));
        }
        watch.ExpectChanges(changes);
    }
}

TEST_F(SvcrMembersTest, PeerForgetClosesTheEntryOrRemovesTheHandle) {
    // Peer slot 1 (kM1) is on bit number 11, whose connection record sits in slot 6 of table A.
    Fill(kConn, 0x100, 0);
    Plant32(kConn + kSvcqEntrySlotRecordWord, kConn + 0x80);
    Put8(kConn + 0x80 + kSvcqEntryBBit, 11);
    Put8(kConn + 0x80 + kSvcqEntryBSlot, 6);
    Plant32(kTableA + 4 * 6, kConn);
    u32 guardSeen = 0;
    Fake(kForward6Target, [&](u32* r) {
        EXPECT_EQ(r[1], 1u) << "SvcqForward6 hands on with 1";
        guardSeen = Peek8(kCtx + kSvcContextReleaseGuard);
    });
    Put8(kCtx + kSvcContextReleaseGuard, 5);
    Put8(kCtx + kSvcContextJoinGate, 1); // beside the guard
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SvcrPeerForget_routine, {kM1}).r0, 1u);
        // The table kept: the dropped peer and the guard cleared after the close.
        ExpectContextChanges(
            watch, {fentest::At32(kCtx + kSvcContextDropId, kM1), fentest::At8(kCtx + kSvcContextReleaseGuard, 0)});
    }
    EXPECT_EQ(CallsTo(kForward6Target).at(0).r0, kConn) << "the peer's connection closed";
    EXPECT_EQ(guardSeen, 2u);

    // No entry: the peer leaves the table, the next one moves up into its slot.
    fentest::callLog.calls.clear();
    Plant32(kTableA + 4 * 6, 0);
    Plant32(kCtx + kSvcContextBitMask, 1u << 10 | 1u << 11 | 1u << 12);
    EXPECT_EQ(Call(SvcrPeerForget_routine, {kM1}).r0, 0u);
    EXPECT_TRUE(CallsTo(kForward6Target).empty());
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 4), kM2);
    EXPECT_EQ(Peek8(kCtx + kSvcContextPeerBit + 1), 12u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerAddress + 4), 0xC0A80003u);
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId + 8), 0u) << "the last of the three slots cleared";
    EXPECT_EQ(Peek32(kCtx + kSvcContextBitMask), 1u << 10 | 1u << 12) << "its bit freed";
    EXPECT_EQ(Peek32(kCtx + kSvcContextPeerId), kHost);

    // An unknown peer is noted as the one dropped, nothing else.
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SvcrPeerForget_routine, {0x777}).r0, 0u);
    ExpectContextChanges(watch, {fentest::At32(kCtx + kSvcContextDropId, 0x777)});
}

} // namespace
} // namespace svcr_members_test
