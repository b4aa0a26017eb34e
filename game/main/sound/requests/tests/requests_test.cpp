// The sound request layer: the pool of 16 slots with its mutex and free-slot
// token doubles, the builders and the record of what was asked, the queries
// and id tests, the far-call veneers, the router and dispatcher task bodies
// fed through queue doubles (the sound client's handlers doubled), and the
// start-up over doubles of the base services and the manager.
#include <deque>

#include "game/main/sound/tests/sound_fixture.h"

namespace requests_test {
namespace {

using namespace soundtest;

constexpr u32 kPool = kData, kReqState = kData + 0x400, kMutex = kData + 0x500, kSlots = kData + 0x540,
              kRouterQueue = kData + 0x580, kDispatchQueue = kData + 0x5C0, kPendingCommit = kData + 0x600,
              kPendingPost = kData + 0x604, kEnterTarget = 0x02310000, kLeaveTarget = 0x02310100,
              kBlipCounter = kData + 0x608, kIdTable = kData + 0x700;
constexpr u32 kNoSong = 0xFFFF, kIdleC = 0xFFFE, kNone = 0x3F00;
// The sub-heap's handle is a word past 0xFFFF, as a heap's address is.
constexpr u32 kPoolHandle = 0x02120077;

u32 Slot(u32 n) { return kPool + request::kSize * n; }

class SndRequestTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        Zero(kPool, 0x800);
        const u32 words[][2] = {
            {0x02018BA4, kPool},
            {0x02018AE0, kPool},
            {0x02018AD8, kMutex},
            {0x02018ADC, kSlots},
            {0x02018B40, kRouterQueue},
            {0x02018B48, kMutex},
            {0x02018B4C, kPendingPost},
            {0x02018BFC, kRouterQueue},
            {0x02018C04, kPendingCommit},
            {0x02018C08, kMutex},
            {0x02018B60, kEnterTarget},
            {0x02018B64, kMutex},
            {0x02018B68, kSlots},
            {0x02018C1C, kLeaveTarget},
            {0x02018C20, kMutex},
            {0x02018C24, kSlots},
            {0x02017D18, kBlipCounter},
            {0x02017D1C, 0x3F07},
            {0x02017AFC, 0x0105},
            {0x02017CE4, kIdTable},
            // the router and the dispatcher
            {0x020187F0, kDispatchQueue},
            {0x020187F4, kRouterQueue},
            {0x020187FC, kMutex},
            {0x02018800, kSlots},
            {0x02018A64, kDispatchQueue},
            {0x02018A68, kIdleC},
            {0x02018A6C, kNoSong},
            {0x02018A70, kMutex},
            {0x02018A74, kSlots},
        };
        for (const auto& w : words) Wr(w[0], w[1]);
        // The builders', queries' and id tests' words: the idle ids and the record.
        for (u32 n :
             {0x02017E68u, 0x02017EE0u, 0x02017F20u, 0x02017F5Cu, 0x02017FACu, 0x02018098u, 0x02018110u, 0x02018150u,
              0x0201818Cu, 0x020181DCu, 0x02017DACu, 0x02017DE0u, 0x02017FE8u, 0x0201801Cu, 0x02017B54u, 0x02017BD0u})
            Wr(n, kNoSong);
        for (u32 n : {0x02018270u, 0x020182A4u, 0x02018204u, 0x02017C4Cu}) Wr(n, kIdleC);
        for (u32 r : {0x02017E6Cu, 0x02017EE4u, 0x02017F24u, 0x02017F60u, 0x02017FA8u, 0x0201809Cu, 0x02018114u,
                      0x02018154u, 0x02018190u, 0x020181D8u, 0x02018274u, 0x020182A8u, 0x02017DB0u, 0x02017DE4u,
                      0x02017FECu, 0x02018020u, 0x02018208u})
            Wr(r, kReqState);
        ResetState();

        Fake(PrioMutexLock_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kMutex);
            held++;
        });
        Fake(PrioMutexUnlock_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kMutex);
            EXPECT_GT(held, 0);
            held--;
        });
        // Taking a token waits (the fiber yields) until one is free.
        Fake(PrioMutexWaitLock_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kMutex);
            EXPECT_EQ(r[1], kSlots);
            while (tokens == 0) fen::Cycles(64);
            tokens--, held++;
        });
        Fake(PrioMutexUnlockPost_routine.address, [this](u32* r) {
            EXPECT_EQ(r[0], kMutex);
            EXPECT_EQ(r[1], kSlots);
            held--, tokens++;
        });
        Fake(kEnterTarget, [this](u32* r) {
            EXPECT_EQ(r[0], kMutex);
            EXPECT_EQ(r[1], kSlots);
            tokens--, held++;
        });
        Fake(kLeaveTarget, [this](u32* r) {
            EXPECT_EQ(r[0], kMutex);
            EXPECT_EQ(r[1], kSlots);
            held--, tokens++;
        });
        Fake(MsgQueueSend_routine.address, [this](u32* r) {
            EXPECT_EQ(r[2], 1u) << "a send waits while the queue is full";
            EXPECT_EQ(held, 0) << "sent with the request mutex held";
            queues[r[0]].push_back(r[1]);
        });
        // A receive waits (the fiber yields) while its queue is empty.
        Fake(MsgQueueReceive_routine.address, [this](u32* r) {
            EXPECT_EQ(r[2], 1u);
            while (queues[r[0]].empty()) fen::Cycles(64);
            Wr(r[1], queues[r[0]].front());
            queues[r[0]].pop_front();
            r[0] = 1;
        });
    }
    void ResetState() {
        for (u32 o : {request::kRequestedA, request::kPlayingA, request::kRequestedB, request::kPlayingB})
            Wr16(kReqState + o, kNoSong);
        Wr16(kReqState + request::kIdC, kIdleC);
        // Full volume left from before: its high byte shows a store of the wrong width.
        Wr16(kReqState + request::kVolumeA, 256), Wr16(kReqState + request::kVolumeB, 256);
    }
    // The requests sent to the router, as (kind, +4, +6, +8, +10), their slots given back.
    std::vector<std::vector<u32>> Sent() {
        std::vector<std::vector<u32>> out;
        for (u32 s : queues[kRouterQueue]) {
            out.push_back({Rd(s), Rd16(s + 4), Rd16(s + 6), Rd16(s + 8), Rd16(s + 10)});
            Wr(s, 0);
            tokens++;
        }
        queues[kRouterQueue].clear();
        return out;
    }
    // What the real builders leave in the request slots, the record and the pending marks (their own test
    // checks each; the slots sent are read back with Sent()).
    static std::vector<ChangedBytes> Built(MemoryWatch& watch) {
        return watch.AsLeftWithin({{kPool, kPool + request::kSlots * request::kSize},
                                   {kReqState, kReqState + 16},
                                   {kPendingCommit, kPendingPost + 1}});
    }
    void TearDown() override {
        EXPECT_EQ(held, 0) << "the request mutex left held";
        SoundTest::TearDown();
    }
    int held = 0, tokens = 16;
    std::map<u32, std::deque<u32>> queues;
};

TEST_F(SndRequestTest, SlotsAreTakenLowestFirst) {
    OnGame([&] {
        for (u32 i = 0; i < 16; i++) ASSERT_EQ(Call(SndRequestAlloc_routine.address, {3 + i}), Slot(i));
        EXPECT_EQ(Call(SndRequestAlloc_routine.address, {3}), 0u) << "all 16 taken";
        Wr(Slot(9), 0), Wr(Slot(4), 0);
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SndRequestAlloc_routine.address, {7}), Slot(4)) << "the lowest free slot";
            watch.ExpectChanges({At32(Slot(4), 7)}); // the kind, nothing else
        }
        for (u32 i = 0; i < 16; i++) Wr(Slot(i), 0);
        Wr(Slot(0), 5);
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Call(SndRequestAllocWait_routine.address, {13}), Slot(1));
            watch.ExpectChanges({At32(Slot(1), 13)});
        }
    });
    EXPECT_EQ(tokens, 15) << "one token taken";
}

TEST_F(SndRequestTest, TheSeventeenthRequestWaitsForAFreedSlot) {
    // Sixteen unlocked requests in flight; the worker frees slot 11 later.
    for (u32 i = 0; i < 16; i++) Wr(Slot(i), 13);
    tokens = 0;
    peer = [&](int slice) {
        if (slice == 50) {
            Wr(Slot(11), 0);
            tokens++;
        }
    };
    u32 got = 0;
    OnGame([&] { got = Call(SndRequestAllocWait_routine.address, {14}); });
    EXPECT_EQ(got, Slot(11));
    EXPECT_EQ(Rd(Slot(11)), 14u);
    EXPECT_EQ(tokens, 0);
}

TEST_F(SndRequestTest, CommitAndPostSendTheSlotToTheRouter) {
    PlantZero(kPendingCommit, 1), PlantZero(kPendingPost, 1);
    OnGame([&] {
        MemoryWatch enter = WatchMemory();
        Call(SndRequestEnter_routine.address, {});
        enter.ExpectUnchanged();
        EXPECT_EQ(held, 1);
        const u32 s = Call(SndRequestAlloc_routine.address, {5});
        {
            MemoryWatch watch = WatchMemory();
            Call(SndRequestCommit_routine.address, {s});
            watch.ExpectChanges({At8(kPendingCommit, 1)});
        }
        EXPECT_EQ(held, 0);
        const u32 t = Call(SndRequestAllocWait_routine.address, {15});
        {
            MemoryWatch watch = WatchMemory();
            Call(SndRequestPost_routine.address, {t});
            watch.ExpectChanges({At8(kPendingPost, 1)});
        }
        MemoryWatch watch = WatchMemory();
        Call(SndRequestEnter_routine.address, {});
        Call(SndRequestLeave_routine.address, {});
        watch.ExpectUnchanged();
    });
    EXPECT_EQ(queues[kRouterQueue], (std::deque<u32>{Slot(0), Slot(1)}));
    EXPECT_EQ(Rd8(kPendingCommit), 1u);
    EXPECT_EQ(Rd8(kPendingPost), 1u);
    EXPECT_EQ(tokens, 14);
}

TEST_F(SndRequestTest, BuildersFillTheirKindAndTheRecord) {
    using namespace request;
    struct Case {
        const char* what;
        u32 builder;
        std::vector<u32> args;
        std::function<void()> before;
        std::vector<u32> sent; // kind, then the halfwords +4, +6, +8, +10 (0xFFFFFFFF: not compared)
        std::vector<std::pair<u32, u32>> record;
    };
    constexpr u32 X = 0xFFFFFFFF;
    const Case cases[] = {
        {"play A",
         SndReqPlayA_routine.address,
         {7},
         [&] { Wr16(kReqState + kVolumeA, 0x0190); }, // not the full volume the play puts there
         {3, 7, 256, 0, X},
         {{kRequestedA, 7}, {kPlayingA, 7}, {kVolumeA, 256}}},
        // The playing ids are unsigned halfwords: one with bit 15 set still matches the id asked for.
        {"play A: already playing",
         SndReqPlayA_routine.address,
         {0x9000},
         [&] { Wr16(kReqState + kPlayingA, 0x9000); },
         {},
         {{kRequestedA, kNoSong}}},
        {"play A with a fade: already playing",
         SndReqPlayAEx_routine.address,
         {0x9000, 30, 100},
         [&] { Wr16(kReqState + kPlayingA, 0x9000); },
         {},
         {{kRequestedA, kNoSong}}},
        {"play A: the no-song id", SndReqPlayAEx_routine.address, {kNoSong, 30, 100}, [] {}, {}, {}},
        {"play A with a fade",
         SndReqPlayAEx_routine.address,
         {8, 30, 100},
         [] {},
         {3, 8, 100, 30, X},
         {{kRequestedA, 8}, {kPlayingA, 8}, {kVolumeA, 100}}},
        {"stop A now",
         SndReqStopANow_routine.address,
         {},
         [&] { Wr16(kReqState + kRequestedA, 7), Wr16(kReqState + kPlayingA, 7); },
         {5, X, X, 0, X},
         {{kRequestedA, kNoSong}, {kPlayingA, kNoSong}, {kVolumeA, 0}}},
        {"stop A with a fade",
         SndReqStopA_routine.address,
         {45},
         [&] { Wr16(kReqState + kRequestedA, 7), Wr16(kReqState + kPlayingA, 7); },
         {5, X, X, 45, X},
         {{kRequestedA, 7}, {kPlayingA, kNoSong}, {kVolumeA, 0}}},
        {"volume A: nothing playing", SndReqVolumeA_routine.address, {10, 90}, [] {}, {}, {{kVolumeA, 256}}},
        {"volume A",
         SndReqVolumeA_routine.address,
         {10, 90},
         [&] { Wr16(kReqState + kPlayingA, 7); },
         {6, X, 90, 10, X},
         {{kVolumeA, 90}}},
        {"play B",
         SndReqPlayB_routine.address,
         {9},
         [&] { Wr16(kReqState + kVolumeB, 0x0190); },
         {7, 9, 256, 0, X},
         {{kRequestedB, 9}, {kPlayingB, 9}, {kVolumeB, 256}}},
        {"play B: already playing",
         SndReqPlayB_routine.address,
         {0x9000},
         [&] { Wr16(kReqState + kPlayingB, 0x9000); },
         {},
         {{kRequestedB, kNoSong}}},
        {"play B with a fade: already playing",
         SndReqPlayBEx_routine.address,
         {0x9000, 5, 6},
         [&] { Wr16(kReqState + kPlayingB, 0x9000); },
         {},
         {{kRequestedB, kNoSong}}},
        {"play B: the no-song id", SndReqPlayB_routine.address, {kNoSong}, [] {}, {}, {{kPlayingB, kNoSong}}},
        {"play A: the no-song id, full volume", SndReqPlayA_routine.address, {kNoSong}, [] {}, {}, {}},
        {"play B with a fade",
         SndReqPlayBEx_routine.address,
         {9, 5, 6},
         [] {},
         {7, 9, 6, 5, X},
         {{kRequestedB, 9}, {kPlayingB, 9}, {kVolumeB, 6}}},
        {"stop B now",
         SndReqStopBNow_routine.address,
         {},
         [&] { Wr16(kReqState + kRequestedB, 9), Wr16(kReqState + kPlayingB, 9); },
         {9, X, X, 0, X},
         {{kRequestedB, kNoSong}, {kPlayingB, kNoSong}, {kVolumeB, 0}}},
        {"stop B",
         SndReqStopB_routine.address,
         {12},
         [&] { Wr16(kReqState + kRequestedB, 9), Wr16(kReqState + kPlayingB, 9); },
         {9, X, X, 12, X},
         {{kRequestedB, 9}, {kPlayingB, kNoSong}, {kVolumeB, 0}}},
        {"volume B: nothing playing", SndReqVolumeB_routine.address, {3, 4}, [] {}, {}, {{kVolumeB, 256}}},
        {"volume B",
         SndReqVolumeB_routine.address,
         {3, 4},
         [&] { Wr16(kReqState + kPlayingB, 9); },
         {10, X, 4, 3, X},
         {{kVolumeB, 4}}},
        {"play C 13", SndReqPlayC_routine.address, {13}, [] {}, {11, 13, 256, 0, X}, {{kIdC, 13}}},
        {"play C 14", SndReqPlayC_routine.address, {14}, [] {}, {}, {{kIdC, kIdleC}}},
        {"stop C now",
         SndReqStopCNow_routine.address,
         {},
         [&] { Wr16(kReqState + kIdC, 3); },
         {12, X, X, 0, X},
         {{kIdC, kIdleC}}},
        {"sequence", SndReqSeqPlay_routine.address, {0x0203, 300}, [] {}, {13, 0x0203, X, 256, X}, {}},
        {"sequence: none", SndReqSeqPlay_routine.address, {kNone, 100}, [] {}, {}, {}},
        {"sequence with fade and pan",
         SndReqSeqPlayEx_routine.address,
         {0x0203, 20, 257, 0xFF9C},
         [] {},
         {14, 0x0203, 20, 256, 0xFF9C},
         {}},
        {"sequence volume", SndReqSeqVolume_routine.address, {0x3F01, 20, 300}, [] {}, {16, 0x3F01, 20, 300, X}, {}},
        {"sequence pan", SndReqSeqPan_routine.address, {0x3F01, 20, 0x100}, [] {}, {17, 0x3F01, 20, X, 0x100}, {}},
        {"stop every sequence", SndReqSeqStop_routine.address, {kNone, 30}, [] {}, {15, kNone, 30, X, X}, {}},
        {"stop a sequence now", SndReqSeqStopNow_routine.address, {0x0203}, [] {}, {15, 0x0203, 0, X, X}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetState();
        c.before();
        for (u32 i = 0; i < 16; i++) Wr(Slot(i) + 4, 0xEEEEEEEE), Wr(Slot(i) + 8, 0xEEEEEEEE);
        // The whole request state afterwards: as before but for the case's fields.
        std::vector<u32> state;
        for (u32 o = 0; o < 16; o += 2) state.push_back(Rd16(kReqState + o));
        for (const auto& f : c.record) state[f.first / 2] = f.second;
        MemoryWatch watch = WatchMemory();
        OnGame([&] {
            u32* r = recomp.regs;
            for (size_t i = 0; i < c.args.size(); i++) r[i] = c.args[i];
            r[fen::LR] = fentest::kTestReturn;
            RecompCallAddress(c.builder);
        });
        // Nothing outside the slots, the pending marks and the record (checked below) changes.
        std::vector<ChangedBytes> rows = watch.AsLeftWithin(
            {{kPool, kPool + request::kSlots * request::kSize}, {kPendingCommit, kPendingPost + 1}});
        for (u32 o = 0; o < 16; o += 2) rows.push_back(At16(kReqState + o, state[o / 2]));
        watch.ExpectChanges(rows);
        const auto sent = Sent();
        if (c.sent.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            for (u32 i = 0; i < 5; i++) {
                if (c.sent[i] != X) {
                    EXPECT_EQ(sent[0][i], c.sent[i]) << "field " << i;
                } else {
                    EXPECT_EQ(sent[0][i], 0xEEEEu) << "a field the kind does not use stays: " << i;
                }
            }
        }
        for (u32 o = 0; o < 16; o += 2) EXPECT_EQ(Rd16(kReqState + o), state[o / 2]) << "+" << o;
        EXPECT_EQ(tokens, 16);
    }
}

TEST_F(SndRequestTest, QueriesBringTheRecordInLineWithTheClient) {
    u32 idA = 7, idB = kNoSong, idC = kIdleC;
    Fake(SndClientIdA_routine.address, [&](u32*) { return idA; });
    Fake(SndClientIdB_routine.address, [&](u32*) { return idB; });
    Fake(SndClientIdC_routine.address, [&](u32*) { return idC; });
    // Stop A with a fade: the requested id stays while the client plays it.
    Wr16(kReqState + request::kRequestedA, 7), Wr16(kReqState + request::kPlayingA, 7);
    {
        MemoryWatch watch = WatchMemory();
        Run(SndReqStopA_routine.address, {30});
        // Nothing plays on A and its volume is gone; the stop goes out in slot 0 with its fade.
        watch.ExpectChanges({At16(kReqState + request::kPlayingA, kNoSong), At16(kReqState + request::kVolumeA, 0),
                             At32(Slot(0) + request::kKind, 5), At16(Slot(0) + request::kFadeOrVolume, 30),
                             At8(kPendingCommit, 1)});
    }
    Sent();
    // While the client plays, a query reads the record and stores nothing.
    EXPECT_EQ(RunChanging(SndIsActiveIdA_routine.address, {7}, {}), 1u);
    EXPECT_EQ(RunChanging(SndIsActiveIdA_routine.address, {kNoSong}, {}), 1u) << "something is asked for on A";
    EXPECT_EQ(RunChanging(SndIsActiveIdA_routine.address, {6}, {}), 0u);
    EXPECT_EQ(RunChanging(SndPlayingIdA_routine.address, {}, {}), kNoSong);
    EXPECT_EQ(RunChanging(SndRequestedIdA_routine.address, {}, {}), 7u);
    // The client reports A idle: both ids go back.
    idA = kNoSong;
    Wr16(kReqState + request::kPlayingA, 5);
    const std::vector<ChangedBytes> idleA = {At16(kReqState + request::kRequestedA, kNoSong),
                                             At16(kReqState + request::kPlayingA, kNoSong)};
    EXPECT_EQ(RunChanging(SndIsActiveIdA_routine.address, {7}, idleA), 0u);
    EXPECT_EQ(RunChanging(SndIsActiveIdA_routine.address, {kNoSong}, idleA), 0u);
    Wr16(kReqState + request::kRequestedA, 7), Wr16(kReqState + request::kPlayingA, 5);
    EXPECT_EQ(RunChanging(SndPlayingIdA_routine.address, {}, idleA), kNoSong);
    Wr16(kReqState + request::kRequestedA, 7), Wr16(kReqState + request::kPlayingA, 5);
    EXPECT_EQ(RunChanging(SndRequestedIdA_routine.address, {}, idleA), kNoSong);
    // B and C.
    const std::vector<ChangedBytes> idleB = {At16(kReqState + request::kRequestedB, kNoSong),
                                             At16(kReqState + request::kPlayingB, kNoSong)};
    Wr16(kReqState + request::kRequestedB, 9), Wr16(kReqState + request::kPlayingB, 8);
    EXPECT_EQ(RunChanging(SndPlayingIdB_routine.address, {}, idleB), kNoSong) << "the client has B idle";
    Wr16(kReqState + request::kRequestedB, 9), Wr16(kReqState + request::kPlayingB, 8);
    EXPECT_EQ(RunChanging(SndRequestedIdB_routine.address, {}, idleB), kNoSong);
    Wr16(kReqState + request::kRequestedB, 9), Wr16(kReqState + request::kPlayingB, 8);
    EXPECT_EQ(RunChanging(SndIsRequestedIdB_routine.address, {9}, idleB), 0u);
    idB = 9;
    Wr16(kReqState + request::kRequestedB, 9), Wr16(kReqState + request::kPlayingB, 8);
    EXPECT_EQ(RunChanging(SndRequestedIdB_routine.address, {}, {}), 9u);
    EXPECT_EQ(RunChanging(SndPlayingIdB_routine.address, {}, {}), 8u);
    EXPECT_EQ(RunChanging(SndIsRequestedIdB_routine.address, {9}, {}), 1u);
    EXPECT_EQ(RunChanging(SndIsRequestedIdB_routine.address, {8}, {}), 0u);
    EXPECT_EQ(RunChanging(SndIsRequestedIdB_routine.address, {kNoSong}, {}), 1u) << "something is asked for on B";
    Wr16(kReqState + request::kIdC, 4);
    Wr16(kReqState + request::kIdC + 2, 0x5A5A); // beside C's id: not part of it
    idC = 4;
    EXPECT_EQ(RunChanging(SndPlayingIdC_routine.address, {}, {}), 4u);
    EXPECT_EQ(RunChanging(SndIsActiveIdC_routine.address, {4}, {}), 1u);
    EXPECT_EQ(RunChanging(SndIsActiveIdC_routine.address, {3}, {}), 0u);
    EXPECT_EQ(RunChanging(SndIsActiveIdC_routine.address, {kIdleC}, {}), 1u) << "something plays on C";
    idC = kIdleC;
    EXPECT_EQ(RunChanging(SndIsActiveIdC_routine.address, {4}, {At16(kReqState + request::kIdC, kIdleC)}), 0u);
    Wr16(kReqState + request::kIdC, 4);
    EXPECT_EQ(RunChanging(SndIsActiveIdC_routine.address, {kIdleC}, {At16(kReqState + request::kIdC, kIdleC)}), 0u);
}

TEST_F(SndRequestTest, CompositesAndThePrinterSound) {
    Wr16(kReqState + request::kPlayingA, 7), Wr16(kReqState + request::kPlayingB, 9);
    {
        MemoryWatch watch = WatchMemory();
        Run(SndStopAllNow_routine.address, {});
        watch.ExpectChanges(Built(watch));
    }
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ((std::vector<u32>{sent[0][0], sent[1][0], sent[2][0], sent[3][0]}), (std::vector<u32>{5, 9, 12, 15}));
    EXPECT_EQ(sent[3][1], kNone);
    {
        MemoryWatch watch = WatchMemory();
        Run(SndStopAllFade_routine.address, {40});
        watch.ExpectChanges(Built(watch));
    }
    sent = Sent();
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0][3], 40u);
    EXPECT_EQ(sent[1][3], 40u);
    EXPECT_EQ((std::vector<u32>{sent[2][1], sent[2][2], sent[3][1], sent[3][2]}),
              (std::vector<u32>{0x0105, 40, kNone, 40}));
    // The printer's sound: once, then not while the counter is above 0.
    for (s32 counter : {2, 1, 0, -4}) {
        Wr16(kBlipCounter, static_cast<u32>(counter));
        {
            MemoryWatch watch = WatchMemory();
            Run(SndPrinterBlip_routine.address, {});
            watch.ExpectChanges(counter > 0 ? std::vector<ChangedBytes>{}
                                            : std::vector<ChangedBytes>{At16(kBlipCounter, 3)} + Built(watch));
        }
        sent = Sent();
        EXPECT_EQ(sent.size(), counter > 0 ? 0u : 1u) << counter;
        EXPECT_EQ(RdS16(kBlipCounter), counter > 0 ? counter : 3);
        if (!sent.empty()) {
            EXPECT_EQ((std::vector<u32>{sent[0][0], sent[0][1], sent[0][3]}), (std::vector<u32>{13, 0x3F07, 256}));
        }
    }
}

TEST_F(SndRequestTest, VeneersJumpWithTheCallersRegisters) {
    struct Case {
        u32 veneer, literal;
    } cases[] = {
        {SndVeneer17b00_routine.address, 0x02017B08},     {SndVeneer17b0c_routine.address, 0x02017B14},
        {SndVeneer17b58_routine.address, 0x02017B60},     {SndVeneer17b64_routine.address, 0x02017B6C},
        {SndVeneer17b70_routine.address, 0x02017B78},     {SndVeneer17b7c_routine.address, 0x02017B84},
        {SndVeneer17b88_routine.address, 0x02017B90},     {SndVeneer17bd4_routine.address, 0x02017BDC},
        {SndVeneer17be0_routine.address, 0x02017BE8},     {SndVeneer17bec_routine.address, 0x02017BF4},
        {SndVeneer17bf8_routine.address, 0x02017C00},     {SndVeneer17c04_routine.address, 0x02017C0C},
        {SndVeneer17c50_routine.address, 0x02017C58},     {SndVeneer17c5c_routine.address, 0x02017C64},
        {SndVeneer17c68_routine.address, 0x02017C70},     {SndVeneer17c74_routine.address, 0x02017C7C},
        {SndVeneer17c80_routine.address, 0x02017C8C},     {SndVeneer17c90_routine.address, 0x02017C98},
        {SndVeneer17c9c_routine.address, 0x02017CA4},     {SndVeneer17ca8_routine.address, 0x02017CB0},
        {SndVeneer17cb4_routine.address, 0x02017CBC},     {SndVeneer17cc0_routine.address, 0x02017CC8},
        {SndPlayFromIdTable_routine.address, 0x02017CE8}, {SndVeneer17fb0_routine.address, 0x02017FB8},
        {SndVeneer1849c_routine.address, 0x020184A4},     {SndVeneer184a8_routine.address, 0x020184B0},
        {SndVeneer184b4_routine.address, 0x020184BC},     {SndVeneer184c0_routine.address, 0x020184C8},
    };
    for (u32 i = 0; i < 8; i++) Wr16(kIdTable + 2 * i, 0x3F10 + i);
    Wr16(kIdTable + 2 * 3, 0x8113); // the entry taken: past a halfword's sign, passed on zero-extended
    u32 n = 0;
    for (const Case& c : cases) {
        const u32 target = 0x02320000 + 0x100 * n++;
        Wr(c.literal, target);
        Fake(target, [](u32* r) { r[0] = r[0] + r[1] + r[2] + r[3]; });
        u32 out = 0;
        MemoryWatch watch = WatchMemory();
        OnGame([&] { out = Call(c.veneer, {3, 20, 300, 4000}); });
        watch.ExpectUnchanged();
        const auto calls = CallsTo(target);
        ASSERT_EQ(calls.size(), 1u) << std::hex << c.veneer;
        const bool table = c.veneer == SndPlayFromIdTable_routine.address;
        const bool volume = table || c.veneer == SndVeneer17c80_routine.address;
        ExpectCallsTo(target, {{table ? 0x8113u : 3u, volume ? 256u : 20u, 300, 4000}});
        EXPECT_EQ(calls[0].lr, fentest::kTestReturn) << "the target returns straight to the caller";
        EXPECT_EQ(out, calls[0].r0 + calls[0].r1 + 4300) << "the target's result";
    }
}

TEST_F(SndRequestTest, TheRouterServesResidentSequencesAndForwardsTheRest) {
    Through(SndSeqIdIsResident_routine.address, &SndSeqIdIsResident);
    Quiet({SndSeqPlay_routine.address, SndSeqPlayEx_routine.address, SndSeqStop_routine.address,
           SndSeqVolume_routine.address, SndSeqPan_routine.address});
    struct Msg {
        u32 kind, id, a, b, pan;
    } msgs[] = {
        // Volumes and fades with bit 15 set: the halfwords go on unsigned.
        {13, 0x3F02, 0x810B, 0x90C8, 0x1234},
        {13, 0x0203, 0, 200, 0},
        {14, 0x3F03, 0x811E, 0x9064, 0xFFC0},
        {15, 0x3F00, 10, 0, 0},
        {15, 0x0104, 0x810A, 0x904D, 0x1234}, // group 1 is resident too
        {16, 0x3F05, 0x8105, 0x905A, 0x1234},
        {17, 0x3F06, 0x8105, 0x9042, 0x8000},
        {3, 7, 256, 0, 0},
        {1, 0, 0, 0, 0},
        {0, 0, 0, 0, 0},
        {18, 0, 0, 0, 0},
        {13, 0x8105, 0, 200, 0}, // group 0x81 holds group 1's low bits: asked about unsigned, forwarded
        {0x10001, 0, 0, 0, 0},   // a kind past a halfword is unknown, not the dropped kind 1
    };
    tokens = 0;
    for (u32 i = 0; i < std::size(msgs); i++) {
        const Msg& m = msgs[i];
        Wr(Slot(i), m.kind), Wr16(Slot(i) + 4, m.id), Wr16(Slot(i) + 6, m.a), Wr16(Slot(i) + 8, m.b);
        Wr16(Slot(i) + 10, m.pan);
        queues[kRouterQueue].push_back(Slot(i));
    }
    maxSlices = 300, expectHang = true;
    MemoryWatch watch = WatchMemory();
    OnGame([&] { Call(SndRouterThread_routine.address, {}); });
    EXPECT_FALSE(finished) << "a task body never returns";
    // Served and unknown kinds are given back; kind 1 is dropped with its slot. Nothing else is stored.
    const bool freed[] = {true, false, true, false, true, true, true, false, false, true, true, false, true};
    std::vector<ChangedBytes> given;
    for (u32 i = 0; i < std::size(msgs); i++)
        if (freed[i] || msgs[i].kind == 0) given.push_back(At32(Slot(i), 0));
    watch.ExpectChanges(given);
    EXPECT_EQ(queues[kDispatchQueue], (std::deque<u32>{Slot(1), Slot(3), Slot(7), Slot(11)}))
        << "non-resident, stop-every-sequence and player requests go on unchanged";
    // Each receive takes the request word into the thread's own frame, below its three saved registers.
    const size_t receives = CallsTo(MsgQueueReceive_routine.address).size();
    EXPECT_EQ(receives, std::size(msgs) + 1);
    ExpectCallsTo(MsgQueueReceive_routine.address,
                  std::vector<ArgList>(receives, ArgList{kRouterQueue, kStackTop - 20, 1}));
    ExpectCallsTo(SndSeqIdIsResident_routine.address,
                  {{0x3F02}, {0x0203}, {0x3F03}, {0x0104}, {0x3F05}, {0x3F06}, {0x8105}});
    ExpectCallsTo(SndSeqPlay_routine.address, {{0x3F02, 0x90C8}});
    ExpectCallsTo(SndSeqPlayEx_routine.address, {{0x3F03, 0x811E, 0x9064, static_cast<u32>(-64)}});
    ExpectCallsTo(SndSeqStop_routine.address, {{0x0104, 0x810A}});
    ExpectCallsTo(SndSeqVolume_routine.address, {{0x3F05, 0x8105, 0x905A}});
    ExpectCallsTo(SndSeqPan_routine.address, {{0x3F06, 0x8105, 0xFFFF8000u}}); // the pan sign-extended
    EXPECT_EQ(tokens, 8);
    held = 0; // the fiber was left inside its receive
}

TEST_F(SndRequestTest, TheDispatcherWaitsForCAndServesInOrder) {
    u32 idC = 3, frames = 0;
    Fake(SndClientIdC_routine.address, [&](u32*) { return idC; });
    Fake(SndClientIdA_routine.address, [](u32*) { return kNoSong; });
    Fake(SndClientIdB_routine.address, [](u32*) { return 5; });
    Fake(FrameTickWait_routine.address, [&](u32*) {
        if (++frames == 3) idC = kIdleC;
    });
    const u32 handlers[] = {
        SndClientStopAll_routine.address, SndClientPlayA_routine.address, SndClientStopA_routine.address,
        SndClientVolumeA_routine.address, SndClientPlayB_routine.address, SndClientStopB_routine.address,
        SndClientVolumeB_routine.address, SndClientPlayC_routine.address, SndClientStopC_routine.address,
        SndSeqPlay_routine.address,       SndSeqPlayEx_routine.address,   SndSeqStop_routine.address,
        SndSeqVolume_routine.address,     SndSeqPan_routine.address};
    Quiet({handlers[0], handlers[1], handlers[2], handlers[3], handlers[4], handlers[5], handlers[6], handlers[7],
           handlers[8], handlers[9], handlers[10], handlers[11], handlers[12], handlers[13]});
    // A play of A while C plays, a stop of A behind it, then one of each other kind.
    const u32 kinds[] = {3, 5, 2, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 4, 1, 0, 19, 0x10005}; // the last unknown
    tokens = 0;
    for (u32 i = 0; i < std::size(kinds); i++) {
        Wr(Slot(i), kinds[i]), Wr16(Slot(i) + 4, 0x8100 + i), Wr16(Slot(i) + 6, 0xA200 + i);
        Wr16(Slot(i) + 8, 0xB300 + i), Wr16(Slot(i) + 10, 0xFF00 + i);
        queues[kDispatchQueue].push_back(Slot(i));
    }
    maxSlices = 400, expectHang = true;
    MemoryWatch watch = WatchMemory();
    OnGame([&] { Call(SndDispatchThread_routine.address, {}); });
    EXPECT_FALSE(finished);
    // Each request's slot given back by a word store of 0 over its kind, and nothing else.
    std::vector<ChangedBytes> freed;
    for (u32 i = 0; i < std::size(kinds); i++) freed.push_back(At32(Slot(i), 0));
    watch.ExpectChanges(freed);
    // Play A ran only once C was idle (three frames of waiting), then a frame.
    const auto order = CallOrder();
    std::vector<u32> served;
    for (u32 a : order)
        if (std::find(std::begin(handlers), std::end(handlers), a) != std::end(handlers)) served.push_back(a);
    ASSERT_GE(served.size(), 3u);
    EXPECT_EQ(served[0], SndClientPlayA_routine.address);
    EXPECT_EQ(served[1], SndClientStopA_routine.address);
    const auto playA = CallsTo(SndClientPlayA_routine.address);
    ASSERT_FALSE(playA.empty());
    EXPECT_EQ((std::vector<u32>{playA[0].r0, playA[0].r1, playA[0].r2}), (std::vector<u32>{0x8100, 0xB300, 0xA200}));
    const auto ex = CallsTo(SndSeqPlayEx_routine.address);
    ASSERT_EQ(ex.size(), 1u);
    EXPECT_EQ(ex[0].r3, 0xFFFFFF0Au) << "the pan sign-extended";
    ASSERT_FALSE(CallsTo(SndClientVolumeB_routine.address).empty());
    EXPECT_EQ(CallsTo(SndClientVolumeB_routine.address)[0].r0, 0xB306u) << "fade frames first";
    // Each handler's arguments: halfwords of its own request (slot i), the
    // ids, volumes and fades unsigned, the pans signed.
    const struct {
        u32 handler;
        std::vector<u32> args;
    } calledWith[] = {
        {SndClientStopA_routine.address, {0xB301}},
        {SndClientVolumeA_routine.address, {0xB303, 0xA203}},
        {SndClientPlayB_routine.address, {0x8104, 0xB304, 0xA204}},
        {SndClientStopB_routine.address, {0xB305}},
        {SndClientVolumeB_routine.address, {0xB306, 0xA206}},
        {SndClientPlayC_routine.address, {0x8107, 0xB307, 0xA207}},
        {SndClientStopC_routine.address, {0xB308}},
        {SndSeqPlay_routine.address, {0x8109, 0xB309}},
        {SndSeqPlayEx_routine.address, {0x810A, 0xA20A, 0xB30A, 0xFFFFFF0A}},
        {SndSeqStop_routine.address, {0x810B, 0xA20B}},
        {SndSeqVolume_routine.address, {0x810C, 0xA20C, 0xB30C}},
        {SndSeqPan_routine.address, {0x810D, 0xA20D, 0xFFFFFF0D}},
    };
    for (const auto& h : calledWith) {
        const auto calls = CallsTo(h.handler);
        ASSERT_EQ(calls.size(), 1u) << std::hex << h.handler;
        const u32 regs[] = {calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3};
        EXPECT_EQ(std::vector<u32>(regs, regs + h.args.size()), h.args) << std::hex << h.handler;
    }
    // Kind 4 waits for C and A (both idle now), kind 8 would wait for B.
    ExpectCallsTo(SndClientPlayA_routine, {{0x8100, 0xB300, 0xA200}, {0x810E, 0xB30E, 0xA20E}});
    for (u32 i = 0; i < std::size(kinds); i++) EXPECT_EQ(Rd(Slot(i)), 0u) << "every slot given back: " << i;
    EXPECT_EQ(tokens, static_cast<int>(std::size(kinds)));
    // Frames: 3 waiting for C, one after each start (3, 7, 11, 13, 14, 4).
    EXPECT_EQ(frames, 3u + 6u);
    held = 0;
}

TEST_F(SndRequestTest, TheUpdateTaskStartsTheOthersAndUpdatesEveryFrame) {
    Wr(0x02018624, 0x02330000), Wr(0x02018628, 0x02330100);
    Quiet({SndClientUpdate_routine.address, TaskStart_routine.address});
    int frames = 0;
    Fake(FrameTickWait_routine.address, [&](u32*) {
        while (++frames > 5) fen::Cycles(64);
    });
    maxSlices = 200, expectHang = true;
    MemoryWatch watch = WatchMemory();
    OnGame([&] { Call(SndUpdateThread_routine.address, {}); });
    EXPECT_FALSE(finished);
    // The first update before the tasks start (router, then dispatcher), then a frame's wait before
    // each update; the sixth wait never ends.
    std::vector<CallRow> want = {{SndClientUpdate_routine.address, {}},
                                 {TaskStart_routine.address, {0x02330000}},
                                 {TaskStart_routine.address, {0x02330100}}};
    for (int frame = 0; frame < 5; frame++)
        want.push_back({FrameTickWait_routine.address, {}}), want.push_back({SndClientUpdate_routine.address, {}});
    want.push_back({FrameTickWait_routine.address, {}});
    ExpectCallList(want);
    watch.ExpectUnchanged(); // the task keeps nothing but its own stack
}

// The set-up alone: every callee with its arguments in order, and the bytes
// it changes in distinct records (the client's state, its mutex, the pool
// record) and nowhere else.
TEST_F(SndRequestTest, SetupStartsTheManagerUnderItsMutexAndFillsOnlyItsFields) {
    const u32 client = kData + 0x1000, clientMutex = kData + 0x1200, poolRecord = kData + 0x1300,
              buffers = kData + 0x1500, row = kData + 0x1600;
    PlantDistinct(client, 0xD0, 1), PlantDistinct(clientMutex, 0x40, 2), PlantDistinct(poolRecord, 8, 3);
    const u32 words[][2] = {
        {0x02018E44, clientMutex}, {0x02018E48, 0x2626},     {0x02018E4C, poolRecord}, {0x02018E54, client},
        {0x02018E74, 0x1234},      {0x02018E50, 0x02350000}, {0x02018E5C, 0x02350100}, {0x02018E64, 0x02350200},
        {0x02018E6C, 0x02350300},  {0x02018E9C, row},        {0x02018EA0, 0x02350400},
    };
    for (const auto& w : words) Wr(w[0], w[1]);
    for (u32 i = 0; i < 9; i++) Wr(0x02018E78 + 4 * i, buffers + 8 * i);
    u32 banks = 0, loads = 0;
    Fake(MemAlloc_routine.address, [](u32* r) { r[0] = 0x02360000; });
    Fake(SubHeapCreate_routine.address, [](u32* r) { r[0] = kPoolHandle; });
    // Each file's data at its own address, so a register of the wrong buffer shows.
    Fake(SndClientFileLoad_routine.address, [&](u32* r) {
        Wr(r[0] + client::kBufferData, 0x02370000 + 0x100 * loads++);
        r[0] = 0x800;
    });
    Fake(SndInstBankRegister_routine.address, [&](u32* r) { r[0] = 0x21 + banks++; });
    Fake(SndBankRegister_routine.address, [&](u32* r) { r[0] = 0x30 + banks++; });
    // A negative id (a refusal) is stored as it comes.
    Fake(SndSampleFileOpen_routine.address, [](u32* r) { r[0] = static_cast<u32>(-24); });
    Quiet({PrioMutexInit_routine.address, PrioMutexUnlock_routine.address, SysArm7CmdInit_routine.address,
           SysArm7Cmd26_routine.address, SndParamDefaults_routine.address, SndMgrParamsSetHeap_routine.address,
           SndMgrParamsSetTick_routine.address, SndMgrParamsSetChannels_routine.address, SndMgrInit_routine.address,
           FileBufferClear_routine.address});
    // The frame below the four saved registers: the parameter block, then the two buffers.
    const u32 params = kStackTop - 16 - 80, inst = params + 64, song = params + 72;
    MemoryWatch watch = WatchMemory();
    Run(SndClientSetup_routine.address, {});
    std::vector<CallRow> want = {
        {PrioMutexInit_routine.address, {clientMutex}},
        {SysArm7CmdInit_routine.address, {}},
        {SysArm7Cmd26_routine.address, {0x2626, 0}},
        {SndParamDefaults_routine.address, {params}},
        {MemAlloc_routine.address, {0x10000, 2}},
        {SubHeapCreate_routine.address, {0, 0x3C000, 20, 2}},
        {SndMgrParamsSetHeap_routine.address, {params, 0x02360000, 0x10000}},
        {SndMgrParamsSetTick_routine.address, {params, 0, 4}},
        {SndMgrParamsSetChannels_routine.address, {params, 0, 15}},
        {SndMgrInit_routine.address, {params}},
        {SndClientFileLoad_routine.address, {inst, 0x02350000}},
        {SndInstBankRegister_routine.address, {0x02370000, 0, 0}},
        {SndClientFileLoad_routine.address, {song, 0x02350100}},
        {SndBankRegister_routine.address, {0x02370100}},
        {SndClientFileLoad_routine.address, {inst, 0x02350200}},
        {SndInstBankRegister_routine.address, {0x02370200, 0, 0}},
        {SndClientFileLoad_routine.address, {song, 0x02350300}},
        {SndBankRegister_routine.address, {0x02370300}},
    };
    for (u32 i = 0; i < 9; i++) want.push_back({FileBufferClear_routine.address, {buffers + 8 * i}});
    for (u32 i = 0; i < 4; i++) want.push_back({FileBufferClear_routine.address, {row + 8 * i}});
    want.push_back({SndSampleFileOpen_routine.address, {0x02350400, 0, 0, 0}});
    want.push_back({PrioMutexUnlock_routine.address, {clientMutex}});
    ExpectCallList(want);
    watch.ExpectChanges({
        At32(clientMutex + 32, 4),
        At32(poolRecord, 0x02360000),
        At32(poolRecord + 4, kPoolHandle),
        At32(client + client::kBankA, static_cast<u32>(-24)),
        At32(client + client::kCActive, 0),
        At32(client + client::kStateA, client::kIdle),
        At16(client + client::kIdA, 0x1234),
        At32(client + client::kStateB, client::kIdle),
        At16(client + client::kIdB, 0x1234),
        At32(client + client::kStateC, client::kIdle),
        At16(client + client::kIdC, 0x1233),
        At32(client + client::kSlot3F, 0x31),
        At32(client + client::kInstBank3F, 0x21),
        At32(client + client::kSlot01, 0x33),
        At32(client + client::kInstBank01, 0x23),
        At32(client + client::kSeqState, client::kIdle),
        At16(client + client::kSeqRequested, kNone),
        At16(client + client::kSeqLoaded, kNone),
        At32(client + client::kSeqInstCount, 0),
    });
}

TEST_F(SndRequestTest, StartUpBringsUpTheManagerTheBanksThePoolAndTheTasks) {
    const u32 client = kData + 0x1000, clientMutex = kData + 0x1200, poolRecord = kData + 0x1300,
              taskBlock = kData + 0x1400, buffers = kData + 0x1500, row = kData + 0x1600;
    Zero(client, 0x100), Zero(taskBlock, 0x40), Zero(buffers, 0x100);
    // Stack sizes past a halfword: each allocation takes its word whole.
    Wr(taskBlock + 12, 0x00010800), Wr(taskBlock + 32, 0x00020900), Wr(taskBlock + 52, 0x00030A00);
    const u32 words[][2] = {
        {0x02017D74, kNoSong},    {0x02017D78, kReqState},    {0x02017D7C, kData + 0x1700},
        {0x020185CC, kMutex},     {0x020185D0, kRouterQueue}, {0x020185D4, kDispatchQueue},
        {0x020185D8, kSlots},     {0x020185DC, kPool},        {0x020185E0, taskBlock},
        {0x020185E4, 3},          {0x020185EC, 0x02330000},   {0x020185E8, 0x02340000},
        {0x020185F0, 0x02330100}, {0x020185F4, 0x02340100},   {0x020185F8, 0x02330200},
        {0x020185FC, 0x02340200}, {0x02018E44, clientMutex},  {0x02018E48, 0x2626},
        {0x02018E4C, poolRecord}, {0x02018E54, client},       {0x02018E74, kNoSong},
        {0x02018E50, 0x02350000}, {0x02018E5C, 0x02350100},   {0x02018E64, 0x02350200},
        {0x02018E6C, 0x02350300}, {0x02018E9C, row},          {0x02018EA0, 0x02350400},
    };
    for (const auto& w : words) Wr(w[0], w[1]);
    for (u32 i = 0; i < 9; i++) Wr(0x02018E78 + 4 * i, buffers + 8 * i);
    for (u32 i = 0; i < 16; i++) Wr(Slot(i), 0xDD);
    for (u32 i = 0; i < 20; i += 4) Wr(kReqState + i, 0xDDDDDDDD);
    u32 allocs = 0, banks = 0;
    Fake(MemAlloc_routine.address, [&](u32* r) { r[0] = 0x02360000 + 0x10000 * allocs++; });
    Fake(SubHeapCreate_routine.address, [](u32* r) { r[0] = kPoolHandle; });
    Fake(SndClientFileLoad_routine.address, [this](u32* r) { Wr(r[0], r[1] + 0x10); });
    Fake(SndInstBankRegister_routine.address, [&](u32* r) { r[0] = 0x21 + banks++; });
    Fake(SndBankRegister_routine.address, [&](u32* r) { r[0] = 0x30 + banks++; });
    Fake(SndSampleFileOpen_routine.address, [](u32* r) { r[0] = 3; });
    Fake(PrioMutexInit_routine.address, [this](u32* r) {
        if (r[0] == kMutex) held++;
    });
    Fake(PrioMutexLock_routine.address, [this](u32* r) {
        if (r[0] == kMutex) held++;
    });
    Fake(PrioMutexUnlock_routine.address, [this](u32* r) {
        if (r[0] == kMutex) held--;
    });
    Quiet({SysArm7CmdInit_routine.address, SysArm7Cmd26_routine.address, SndParamDefaults_routine.address,
           SndMgrParamsSetHeap_routine.address, SndMgrParamsSetTick_routine.address,
           SndMgrParamsSetChannels_routine.address, SndMgrInit_routine.address, FileBufferClear_routine.address,
           MsgQueueCreate_routine.address, SemaphoreInit_routine.address, TaskCreate_routine.address,
           TaskStart_routine.address, PrioMutexSetCeiling_routine.address});
    MemoryWatch watch = WatchMemory();
    Run(SndClientInit_routine.address, {});
    // Only the records the start-up owns change (their fields below): the request state, the client's
    // state, its mutex, the pool record, the task block and the started flag; and every slot of the
    // message pool free, the last one too.
    std::vector<ChangedBytes> slots;
    for (u32 i = 0; i < 16; i++) slots.push_back(At32(Slot(i), 0));
    watch.ExpectChanges(watch.AsLeftWithin({{kReqState, kReqState + 20},
                                            {client, client + 0x100},
                                            {clientMutex, clientMutex + 0x40},
                                            {poolRecord, poolRecord + 8},
                                            {taskBlock, taskBlock + 0x40},
                                            {kData + 0x1700, kData + 0x1701}}) +
                        slots);
    // The manager: a 64 KiB heap, the timer tick at priority 4, channels 0 to 15.
    ASSERT_FALSE(CallsTo(MemAlloc_routine.address).empty());
    EXPECT_EQ((std::vector<u32>{CallsTo(MemAlloc_routine.address)[0].r0, CallsTo(MemAlloc_routine.address)[0].r1}),
              (std::vector<u32>{0x10000, 2}));
    EXPECT_EQ(Rd(poolRecord), 0x02360000u);
    EXPECT_EQ(Rd(poolRecord + 4), kPoolHandle);
    ASSERT_FALSE(CallsTo(SndMgrParamsSetHeap_routine.address).empty());
    const auto heap = CallsTo(SndMgrParamsSetHeap_routine.address)[0];
    EXPECT_EQ((std::vector<u32>{heap.r1, heap.r2}), (std::vector<u32>{0x02360000, 0x10000}));
    ASSERT_FALSE(CallsTo(SndMgrParamsSetTick_routine.address).empty());
    // All on the same parameter block.
    ExpectCallsTo(SndMgrParamsSetTick_routine.address, {{heap.r0, 0, 4}});
    ExpectCallsTo(SndMgrParamsSetChannels_routine.address, {{heap.r0, 0, 15}});
    ExpectCallsTo(SndMgrInit_routine.address, {{heap.r0}});
    EXPECT_EQ(Rd(clientMutex + 32), 4u) << "the client mutex's ceiling";
    // The resident banks and the client's state.
    EXPECT_EQ(Rd(client + client::kInstBank3F), 0x21u);
    EXPECT_EQ(Rd(client + client::kSlot3F), 0x31u);
    EXPECT_EQ(Rd(client + client::kInstBank01), 0x23u);
    EXPECT_EQ(Rd(client + client::kSlot01), 0x33u);
    // Each from its loaded file's data, with no destination.
    const auto registered = CallsTo(SndInstBankRegister_routine.address);
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ((std::vector<u32>{registered[0].r0, registered[0].r1, registered[0].r2}),
              (std::vector<u32>{0x02350010, 0, 0}));
    EXPECT_EQ((std::vector<u32>{registered[1].r1, registered[1].r2}), (std::vector<u32>{0, 0}));
    EXPECT_EQ(Rd(client + client::kBankA), 3u) << "the sample file's id";
    EXPECT_EQ(Rd16(client + client::kIdA), kNoSong);
    EXPECT_EQ(Rd16(client + client::kIdB), kNoSong);
    EXPECT_EQ(Rd16(client + client::kIdC), kNoSong - 1);
    EXPECT_EQ(Rd16(client + client::kSeqRequested), kNone);
    EXPECT_EQ(Rd16(client + client::kSeqLoaded), kNone);
    auto clears = CallsTo(FileBufferClear_routine.address);
    ASSERT_EQ(clears.size(), 13u);
    EXPECT_EQ(clears[8].r0, buffers + 64);
    EXPECT_EQ(clears[12].r0, row + 24);
    // The request layer: free slots, queues of 17, 16 tokens, the tasks.
    for (u32 i = 0; i < 16; i++) EXPECT_EQ(Rd(Slot(i)), 0u) << i;
    ExpectCallsTo(MsgQueueCreate_routine.address, {{kRouterQueue, 17}, {kDispatchQueue, 17}});
    ASSERT_FALSE(CallsTo(SemaphoreInit_routine.address).empty());
    const auto sem = CallsTo(SemaphoreInit_routine.address)[0];
    EXPECT_EQ((std::vector<u32>{sem.r0, sem.r1, sem.r2}), (std::vector<u32>{kSlots, 16, 16}));
    EXPECT_EQ(Rd(taskBlock + 48), 0x02370000u) << "the third task's stack first";
    EXPECT_EQ(Rd(taskBlock + 8), 0x02380000u);
    EXPECT_EQ(Rd(taskBlock + 28), 0x02390000u);
    // Each task's stack of the size its descriptor gives, of the pool's kind.
    const auto stacks = CallsTo(MemAlloc_routine.address);
    ASSERT_EQ(stacks.size(), 4u);
    const u32 stackSizes[] = {0x00030A00, 0x00010800, 0x00020900};
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(stacks[1 + i].r0, stackSizes[i]) << i;
        EXPECT_EQ(stacks[1 + i].r1, 3u) << i;
    }
    // Each task from its record and parameters, with an entry argument of 0.
    ExpectCallsTo(TaskCreate_routine.address,
                  {{0x02330000, 0x02340000, 0}, {0x02330100, 0x02340100, 0}, {0x02330200, 0x02340200, 0}});
    ExpectCallsTo(TaskStart_routine.address, {{0x02330000}}); // the update task
    ExpectCallsTo(PrioMutexSetCeiling_routine.address, {{kMutex, 8}});
    EXPECT_EQ(Rd8(taskBlock + 1), 1u);
    // The record of the players.
    for (u32 field : {request::kRequestedA, request::kPlayingA, request::kRequestedB, request::kPlayingB})
        EXPECT_EQ(Rd16(kReqState + field), kNoSong) << field;
    EXPECT_EQ(Rd16(kReqState + request::kVolumeA), 0u);
    EXPECT_EQ(Rd16(kReqState + request::kVolumeB), 0u);
    EXPECT_EQ(Rd16(kReqState + request::kIdC), kNoSong - 1);
    EXPECT_EQ(Rd16(kReqState + request::kWord16), kNone);
    EXPECT_EQ(Rd8(kData + 0x1700), 1u) << "the client is ready";
    EXPECT_EQ(tokens, 16) << "what SndRequestEnter took is given back";
}

} // namespace
} // namespace requests_test
