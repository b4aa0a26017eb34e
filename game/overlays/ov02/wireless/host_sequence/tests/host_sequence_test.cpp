// The host sequence and its client events over overlay 0's real wireless
// manager entries (its blocks where its start lays them out in the
// sequence's work area) and real driver: the peers' states answer the
// sequence's decisions, and a dropped client reaches the ARM7's end as a
// station drop. The image load's routines (the image is one of the game's
// files, read through the file system doubles over a host table) and the
// routine behind the manager's forward word (a value of its image) are
// doubles; the kernel's interrupt, copy and owner-profile routines run for
// real.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"
#include "game/overlays/ov02/tests/wl_link_fixture.h"

namespace host_sequence_test {
namespace {
using namespace ov02test;
using namespace ov00;

class Ov2WlSeqTest : public Ov2WlDriverTest {
protected:
    static constexpr u32 kProfile = 0x02101B00, kInfo = 0x02101A00, kData = 0x02101A40;
    static constexpr u32 kManagerCallback = 0x022C5000;
    // The manager's globals, start table and list, and its forward's target.
    static constexpr u32 kWlGlobals = 0x02190000, kStartTable = 0x02190100, kStartList = 0x02190140,
                         kSpreadCounter = 0x02190200, kForwardTarget = 0x02390600;
    // Where the manager's start lays out its control and work blocks in the sequence's work area.
    static constexpr u32 kMgrCtl = (kWork + kSeqManagerWork + 31) & ~31u,
                         kMgrWork = (kMgrCtl + kWlCtlBytes + 31) & ~31u;

    void SetUp() override {
        Ov2WlDriverTest::SetUp();
        Plant32(0x0234A058, kManagerCallback);
        Plant32(kWlGlobalsPool, kWlGlobals);
        Plant32(kWlGlobals + kWgCtl, kMgrCtl), Plant32(kWlGlobals + kWgWork, kMgrWork);
        Fill(kMgrCtl, kWlCtlBytes, 0), Fill(kMgrWork, 0x1800, 0);
        for (u32 pool :
             {kWlSetPeerCallbackWorkPool, kWlPeerGetStateWorkPool, kWlPeerCopyRecordWorkPool, kWlPeerStateIs7WorkPool,
              kWlPeerRequestWorkPool, kWlPeerSetStateWorkPool, kWlPeerNotifyWorkPool})
            Plant32(pool, kWlGlobals + kWgWork);
        Plant32(kWlStartTablePool, kStartTable), Plant32(kWlStartTableWordPool, 0xBEEF);
        Plant32(kStartTable + kWtList, kStartList), Put16(kStartList, 0);
        Plant32(kWlSpreadCounterPool, kSpreadCounter), Plant32(kWlSpreadMulPool, 0xCCCCCCCD);
        Plant32(kWlSizeLimitPool, 512), Plant32(kWlSizeSumLimitPool, 5587);
        // A drop has no completion routine here and no reassembly area to clear.
        Plant32(kWlDropRoutinePool, 0);
        Plant32(kWlReasmRecordPool, kMgrWork + kWwReasm);
        for (u32 n = 0; n < kWlPeerCount; n++) Put8(kMgrWork + kWwPeerSlots + n, kWlNoSlot);
        Plant32(kWlForwardTargetPool, kForwardTarget);
        Plant32(kMgrWork + kWwSharedDriver, 1); // the driver shared with the link control
        // The driver hosting (state 7) with every peer in its station bitmap.
        SetDriverState(7);
        Put16(StatusBlock() + kDstPeerBitmap, 0xFFFE);
    }
    // Peer id in the state the decision `code` answers (0, 1: joining; 2: ready; 3: received).
    void Takes(u32 id, u32 code) {
        Plant32(kMgrWork + kWwPeerStates + 4 * (id - 1), code <= 1   ? kWlPeerJoining
                                                         : code == 2 ? kWlPeerReady
                                                                     : kWlPeerReceived);
    }
    // The clients dropped since the last look, from the station drops the ARM7 received.
    std::vector<u32> Dropped() {
        for (u32 block : Requests()) {
            EXPECT_EQ(Command(block), 13u);
            const u32 bitmap = Param(block, 0);
            dropped.push_back(static_cast<u32>(__builtin_ctz(bitmap)));
        }
        return dropped;
    }
    std::vector<u32> dropped;

    // The real manager's and driver's own memory (their blocks in the work area, the manager's
    // globals and tables, the driver's interface, staging block and FIFO): their tests check it.
    std::vector<ChangedBytes> TheirsAsLeft(fentest::MemoryWatch& watch) {
        return watch.AsLeftWithin({{kWork + kSeqManagerWork, kWork + kSeqManagerWorkPtr},
                                   {kWlGlobals, kWlGlobals + 0x300},
                                   {ov00test::kDrvTestInterface, ov00test::kDrvTestInterface + 0x2000},
                                   {Rig::kStaging, Rig::kStaging + 0x2000},
                                   {ov00test::kDrvTestFifoShared, ov00test::kDrvTestFifoShared + 0x1000},
                                   {0x04000000, 0x04001000}});
    }
    // The state and the six masks as rows (every one the routines may store).
    static std::vector<ChangedBytes> MaskRows(std::vector<u32> masks) {
        std::vector<ChangedBytes> rows;
        masks.resize(6);
        for (u32 i = 0; i < 6; i++) rows.push_back(At16(kWork + kStageMask[i], masks[i]));
        return rows;
    }
    static std::vector<ChangedBytes> SeqRows(u32 state, std::vector<u32> masks) {
        return std::vector{At16(kWork + kSeqState, state)} + MaskRows(masks);
    }
    static constexpr u32 kStageMask[] = {kSeqConnected, kSeqEntryRequested, kSeqEntryAccepted,
                                         kSeqSending,   kSeqSent,           kSeqFinished};
};

TEST_F(Ov2WlSeqTest, BindResetsTheLinkRecordAndClearsTheManagerPointers) {
    Plant32(kAnchor + kWlAnchorLink, 0);
    // Each word its own value with every byte set, so a narrower clear leaves a byte behind.
    u32 seed = 0x91A2B3C4;
    for (u32 field : {kWlState, kWlWord13A8, kWlDataSource, kWlWord13B0, kWlResult})
        Plant32(kLink + field, seed), seed += 0x01010101;
    Plant32(kWork + kSeqManagerWorkPtr, 0x8123F4E5), Plant32(kWork + kSeqImagePtr, 0x8E5D4C3B);
    Plant32(kWorkVar, 0);
    // The failure code (kWlResult) is the link's own business: it stays.
    CallChanging(Ov2WlWorkAreaBind_routine, {kWork},
                 {At32(kWorkVar, kWork), At32(kAnchor + kWlAnchorLink, kLink), At32(kLink + kWlState, 0),
                  At32(kLink + kWlWord13A8, 0), At32(kLink + kWlDataSource, 0), At32(kLink + kWlWord13B0, 0),
                  At32(kWork + kSeqManagerWorkPtr, 0), At32(kWork + kSeqImagePtr, 0)});
}

TEST_F(Ov2WlSeqTest, StartHandsTheOwnersColourAndNameToTheManager) {
    Plant32(0x0207BA88, kProfile);
    Fill(kProfile, 104, 0);
    Put8(kProfile + 2, 0x5A); // colour 10 (the profile keeps 4 bits)
    for (u32 i = 0; i < 3; i++) Put16(kProfile + 6 + 2 * i, 'A' + i);
    Put8(kProfile + 26, 3);
    Fill(kStackTop - 0x400, 0x400, 0xCD);
    SetSeqState(9);
    Masks({1, 2, 3, 4, 5, 6});
    Plant32(kWlGlobals + kWgCtl, 0), Plant32(kWlGlobals + kWgWork, 0);
    Plant32(kWork + kSeqManagerWorkPtr, 0x5A5A5A5A);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlSeqStart_routine, {0xA1, 0xB2}).r0, 1u);
        // Of its own: the state and the six masks, the manager's work pointer.
        watch.ExpectChanges(SeqRows(kSeqStarted, {}) +
                            std::vector{At32(kWork + kSeqManagerWorkPtr, kWork + kSeqManagerWork)} +
                            TheirsAsLeft(watch));
    }
    // The manager laid out its blocks in the sequence's work area, with the user word, tag and mode.
    EXPECT_EQ(Peek32(kWlGlobals + kWgCtl), kMgrCtl);
    EXPECT_EQ(Peek32(kWlGlobals + kWgWork), kMgrWork);
    EXPECT_EQ(Peek32(kMgrCtl + kWcUserWord), 0xA1u);
    EXPECT_EQ(Peek16(kMgrCtl + kWcTag), 0xB2u);
    EXPECT_EQ(Peek16(kWlGlobals + kWgDmaChannel), 2u) << "the mode";
    // The start name record it copied: colour, count, the name, then the
    // manager's terminator; the rest is the caller's stack as it was.
    const std::vector<u8> info = Bytes(kMgrWork + kWwStartName, kWlStartNameBytes);
    EXPECT_EQ(info[0] & 0xF0, 0u);
    EXPECT_EQ(info[0] & 0x0F, 0x0Au);
    EXPECT_EQ(info[1], 3u);
    EXPECT_EQ(std::vector<u8>(info.begin() + 2, info.begin() + 10), (std::vector<u8>{'A', 0, 'B', 0, 'C', 0, 0, 0}));
    EXPECT_EQ(std::vector<u8>(info.begin() + 10, info.end()), std::vector<u8>(12, 0xCD))
        << "only 2n name bytes are written";
    EXPECT_EQ(Bytes(kMgrCtl + kWcNameChars, 6), (std::vector<u8>{'A', 0, 'B', 0, 'C', 0}));
    // The sizes (0x100 per unit, one peer) and the peer callback.
    EXPECT_EQ(Peek16(kMgrCtl + kWcUnitSize), 0x100u);
    EXPECT_EQ(Peek16(kMgrCtl + kWcUnitLimit), 1u);
    EXPECT_EQ(Peek32(kMgrWork + kWwPeerCallback), kManagerCallback);
    EXPECT_EQ(Peek32(kWork + kSeqManagerWorkPtr), kWork + kSeqManagerWork);
    EXPECT_EQ(SeqState(), kSeqStarted);
    EXPECT_EQ(AllMasks(), std::vector<u32>(6, 0));
    // Started already: the manager answers 2 and the system stops.
    EXPECT_FALSE(Finishes(Ov2WlSeqStart_routine.address, {0, 0}));
}

TEST_F(Ov2WlSeqTest, BeginOpensAndLoadsTheImage) {
    UseFileSystem();
    files["/img.srl"] = std::vector<u8>(16, 1);
    const u32 path = 0x02101A20;
    for (u32 i = 0; i < 9; i++) Put8(path + i, "/img.srl"[i]);
    const struct {
        u32 path, bufferSize, loaded, setUp;
        bool opened, closed;
        u32 result;
    } cases[] = {
        {0, 0x10000, 1, 1, false, false, 1},
        {path, 0x18000, 1, 1, true, true, 1},
        {path, 0, 1, 1, true, true, 0},
        {path, 0x10000, 0, 1, true, true, 0},
        {0, 0x10000, 1, 0, false, false, 0},
        {0x02101A30, 0x10000, 1, 1, false, false, 0}, // no such file: nothing to close
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.path << " " << c.bufferSize << c.loaded << c.setUp);
        ForgetCalls();
        Plant32(kInfo, c.path);
        Put8(0x02101A30, 0);
        Plant32(kWork + kSeqImagePtr, 0x5A5A5A5A);
        u32 source = 0;
        Fake(WlImageBufferSize_routine.address, [&](u32* r) {
            EXPECT_EQ(r[0] != 0, c.opened) << "the open file, or 0 for the card's own image";
            source = r[0];
            return c.bufferSize;
        });
        Fake(WlFileImageLoad_routine.address, [&](u32* r) {
            EXPECT_EQ(r[1], kWork + kSeqImage);
            EXPECT_EQ(r[2], 0x10000u);
            return c.loaded;
        });
        Fake(WlSessionSetup_routine.address, [&](u32* r) {
            EXPECT_EQ(r[0], kInfo);
            EXPECT_EQ(r[1], kWork + kSeqImage);
            return c.setUp;
        });
        // The image pointer is set once the buffer has a size; the file record is on the frame.
        const bool sized = (c.path == 0 || c.opened) && c.bufferSize != 0;
        EXPECT_EQ(CallChanging(Ov2WlImageLoad_routine, {kInfo},
                               sized ? std::vector{At32(kWork + kSeqImagePtr, kWork + kSeqImage)}
                                     : std::vector<ChangedBytes>{}),
                  c.result);
        EXPECT_EQ(Count(FsFileClose_routine.address), c.closed ? 1u : 0u);
        if (c.opened) {
            // One file record, on the frame: initialised, opened, read and closed.
            ExpectCallsTo(FsFileInit_routine, {{source}});
            ExpectCallsTo(FsFileOpen_routine, {{source, c.path}});
            ExpectCallsTo(FsFileClose_routine, {{source}});
        }
    }
    // The sequence's begin: open, the manager forwarded the channel, the image in.
    Plant32(kInfo, 0);
    Returns(WlImageBufferSize_routine.address, 0x10000);
    Returns(WlFileImageLoad_routine.address, 1);
    Returns(WlSessionSetup_routine.address, 1);
    // The manager's forward (real) marks the driver shared and goes on at its word's target.
    Plant32(kMgrWork + kWwSharedDriver, 0);
    Returns(kForwardTarget, 0);
    ForgetCalls();
    Plant32(kWork + kSeqImagePtr, 0x5A5A5A5A);
    SetSeqState(0x5A5A);
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlSeqBegin_routine, {kInfo, 0x3000B}).r0, 1u);
        watch.ExpectChanges(std::vector{At16(kWork + kSeqState, kSeqOpen),
                                        At32(kWork + kSeqImagePtr, kWork + kSeqImage),
                                        At32(kMgrWork + kWwSharedDriver, 1)} +
                            TheirsAsLeft(watch));
    }
    ExpectCallsTo(kForwardTarget, {{0xB}});
    ExpectCallsTo(WlImageBufferSize_routine, {{0}});
    Returns(kForwardTarget, 4);
    Plant32(kWork + kSeqImagePtr, 0x5A5A5A5A);
    ForgetCalls();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlSeqBegin_routine, {kInfo, 11}).r0, kSeqFailed);
        // Failed, no image looked at.
        watch.ExpectChanges(std::vector{At16(kWork + kSeqState, kSeqFailed)} + TheirsAsLeft(watch));
        EXPECT_EQ(Count(WlImageBufferSize_routine.address), 0u);
    }
    Returns(kForwardTarget, 0);
    Returns(WlSessionSetup_routine.address, 0);
    EXPECT_FALSE(Finishes(Ov2WlSeqBegin_routine.address, {kInfo, 11})) << "an image that does not load";
}

TEST_F(Ov2WlSeqTest, StopStartsAcceptedClientsAndDisconnectsTheRest) {
    // 1: asked, still waiting; 2: accepted; 3: connected only; 4: accepted but not connected;
    // 5: accepted, refuses the start; 15 (the last id looked at): connected only.
    Masks({0x802E, 0b000010, 0b110100});
    Takes(2, 2);
    MemoryWatch watch = WatchMemory();
    Call(Ov2WlSeqStop_routine, {});
    watch.ExpectChanges(SeqRows(kSeqClosed, {0b000110, 0b000010, 0b010000, 0b000100}) + TheirsAsLeft(watch));
    EXPECT_EQ(Dropped(), (std::vector<u32>{3, 5, 15}));
}

TEST_F(Ov2WlSeqTest, PeerCheckAndUpdate) {
    // Peers in the manager's received state (7) have their image.
    const auto received = [this](std::set<u32> ids) {
        for (u32 id = 1; id <= kWlPeerCount; id++)
            Plant32(kMgrWork + kWwPeerStates + 4 * (id - 1), ids.count(id) ? kWlPeerReceived : 0);
    };
    received({1, 2, 3, 4, 5});
    EXPECT_EQ(CallChanging(Ov2WlSeqPeerCheck_routine, {}, {}), 0u) << "no client: none received";
    // Client 15, the last the loop looks at, must be ready too.
    const struct {
        u32 connected;
        std::set<u32> received;
        u32 ready;
    } checks[] = {{0b1010, {1, 3}, 1}, {0b1010, {1}, 0}, {0x8002, {1, 15}, 1}, {0x8002, {1}, 0}};
    for (const auto& c : checks) {
        Masks({c.connected});
        received(c.received);
        EXPECT_EQ(CallChanging(Ov2WlSeqPeerCheck_routine, {}, {}), c.ready) << std::hex << c.connected;
    }
    // Clients 2 and 5 were sent the image; 5 does not take the reply.
    Masks({0b100110, 0, 0, 0, 0b100100});
    received({});
    Takes(2, 3);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlSeqPeerUpdate_routine, {});
        watch.ExpectChanges(SeqRows(kSeqWaiting, {0b000110, 0, 0, 0, 0b000100}) + TheirsAsLeft(watch));
    }
    EXPECT_EQ(Dropped(), (std::vector<u32>{5}));
    EXPECT_EQ(Peek16(kMgrWork + kWwPeerRequests + 2 * (2 - 1)), 5u) << "client 2's reply posted";
    // Client 15, the loop's last, sent and taking the reply: the sequence waits on it alone.
    Masks({0x8000, 0, 0, 0, 0x8000});
    Takes(15, 3);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlSeqPeerUpdate_routine, {});
        watch.ExpectChanges(std::vector{At16(kWork + kSeqState, kSeqWaiting)} + TheirsAsLeft(watch));
    }
    Masks({0b10});
    CallChanging(Ov2WlSeqPeerUpdate_routine, {}, {At16(kWork + kSeqState, kSeqFailed)}); // no client went on
}

TEST_F(Ov2WlSeqTest, EndRequestOnceEveryConnectedClientFinished) {
    const struct {
        u32 state, connected, finished;
        bool ends;
    } cases[] = {{4, 0, 0, true},  {4, 0b110, 0b110, true}, {4, 0b110, 0b010, false}, {3, 0, 0, false},
                 {5, 0, 0, false}, {4, 0x8000, 0, false},   {4, 0x8001, 0x8001, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.state << " " << c.connected << " " << c.finished);
        // The manager's end: not running, so it ends at once (its work block no longer started).
        SetSeqState(c.state);
        Masks({c.connected, 0, 0, 0, 0, c.finished});
        Put16(kMgrWork + kWwStarted, 1);
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlSeqEndCheck_routine, {});
        const auto theirs = TheirsAsLeft(watch);
        watch.ExpectChanges(theirs);
        EXPECT_EQ(Peek16(kMgrWork + kWwStarted), c.ends ? 0u : 1u);
        EXPECT_EQ(theirs.empty(), !c.ends) << "the manager is asked only to end";
    }
    Put16(kMgrWork + kWwStarted, 1);
    MemoryWatch watch = WatchMemory();
    Call(Ov2WlSeqEnd_routine, {});
    watch.ExpectChanges(std::vector{At16(kWork + kSeqState, kSeqFinishing)} + TheirsAsLeft(watch));
    EXPECT_EQ(Peek16(kMgrWork + kWwStarted), 0u);
}

TEST_F(Ov2WlSeqTest, CounterGetReadsTheMaskThroughItsTable) {
    Masks({0x1111, 0x8222, 0x3333, 0x8444, 0x5555, 0x8666});
    // It fills the table of the six masks' addresses every time, then reads through it.
    PlantDistinct(kCounterTable, 24, 0x31);
    std::vector<ChangedBytes> table;
    for (u32 i = 0; i < 6; i++) table.push_back(At32(kCounterTable + 4 * i, kWork + kStageMask[i]));
    for (u32 i = 0; i < 6; i++)
        EXPECT_EQ(CallChanging(Ov2WlSeqCounterGet_routine, {i}, table), Mask(kStageMask[i])) << i;
    // The state is a halfword: the connected mask beside it stays; r0 comes back as it went.
    EXPECT_EQ(CallChanging(Ov2WlSeqStateSet_routine, {0x10003}, {At16(kWork + kSeqState, 3)}), 0x10003u);
    EXPECT_EQ(CallChanging(Ov2WlSeqStateGet_routine, {}, {}), 3u);
}

// The client events, one per row: state before, masks before and after.
TEST_F(Ov2WlSeqTest, ClientEventsMoveTheClientThroughTheStages) {
    struct Case {
        u32 event, id, state;
        std::vector<u32> before, after;
        u32 stateAfter;
        std::vector<u32> dropped;
    };
    const Case cases[] = {
        {2, 3, kSeqOpen, {0}, {0b1000}, kSeqOpen, {}},
        {2, 3, kSeqClosed, {0}, {0}, kSeqClosed, {}},
        {2, 16, kSeqOpen, {0}, {0}, kSeqOpen, {}}, // no bit for id 16
        {3, 3, kSeqWaiting, {0b1010, 0, 0, 0, 0b1000}, {0b0010}, kSeqWaiting, {}},
        {3, 3, kSeqWaiting, {0b1010, 0, 0, 0, 0, 0b1000}, {0b1010, 0, 0, 0, 0, 0b1000}, kSeqWaiting, {}},
        // Client 2's own stage decides, not client 3's.
        {3, 2, kSeqWaiting, {0b1100, 0, 0, 0, 0b0100, 0b1000}, {0b1000, 0, 0, 0, 0, 0b1000}, kSeqWaiting, {}},
        {7, 2, kSeqWaiting, {0b100, 0, 0, 0b100}, {0b100, 0, 0, 0, 0b100}, kSeqWaiting, {}},
        {9, 2, kSeqWaiting, {0b100, 0, 0, 0, 0b100}, {0b100, 0, 0, 0, 0, 0b100}, kSeqWaiting, {}},
        {10, 4, kSeqOpen, {0b10000}, {0b10000, 0b10000}, kSeqOpen, {}},
        {10, 5, kSeqOpen, {0b100000}, {0}, kSeqOpen, {5}},   // the acceptance is not taken
        {10, 4, kSeqClosed, {0b10000}, {0}, kSeqClosed, {}}, // refused: out of the connected mask
        // Refused: out of the entry and connected masks only; other clients keep theirs.
        {10, 4, kSeqClosed, {0b10100, 0b10100, 0b10000, 0b10000}, {0b100, 0b100, 0b10000, 0b10000}, kSeqClosed, {}},
        {12, 1, kSeqWaiting, {}, {}, kSeqEnded, {}},
        {12, 1, kSeqClosed, {}, {}, kSeqIdle, {}},
        {14, 2, kSeqOpen, {0b100, 0b100}, {0b100, 0, 0b100}, kSeqOpen, {}},
        {14, 2, kSeqClosed, {0b100, 0b100}, {0b100, 0, 0, 0b100}, kSeqClosed, {}},
        {1, 2, kSeqOpen, {0b100}, {0b100}, kSeqOpen, {}},
        // Ids past 7: their bits in the masks' high bytes.
        {2, 9, kSeqOpen, {0}, {1u << 9}, kSeqOpen, {}},
        {14, 12, kSeqOpen, {1u << 12 | 1, 1u << 12 | 1}, {1u << 12 | 1, 1, 1u << 12}, kSeqOpen, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "event " << c.event << " id " << c.id << " state " << c.state);
        ForgetCalls();
        dropped.clear();
        for (u32 id = 1; id <= kWlPeerCount; id++) Plant32(kMgrWork + kWwPeerStates + 4 * (id - 1), 0);
        Takes(4, 1), Takes(2, 2);
        SetSeqState(c.state);
        Masks(c.before);
        // Pointers whose low halves are 0: a word read of each sees them set.
        Plant32(kWork + kSeqImagePtr, 0x02170000), Plant32(kWork + kSeqManagerWorkPtr, 0x02180000);
        // The manager's records of the peers, each of its own bytes.
        for (u32 id = 1; id <= kWlPeerCount; id++)
            PlantDistinct(kMgrWork + kWwPeerRecords + kWlPeerRecordBytes * (id - 1), kWlPeerRecordBytes, id);
        const std::vector<u8> record = Bytes(kMgrWork + kWwPeerRecords + kWlPeerRecordBytes * (c.id - 1), 22);
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlSeqEvent_routine, {c.id, c.event, kData});
        std::vector<ChangedBytes> rows = SeqRows(c.stateAfter, c.after);
        const u32 slot = kWork + kSeqSlots + kClientSlotBytes * (c.id - 1);
        if (c.event == 12)
            rows = rows + std::vector{At32(kWork + kSeqImagePtr, 0), At32(kWork + kSeqManagerWorkPtr, 0)};
        // A connection on the open sequence fills the slot (even of an id the masks have no bit for).
        if (c.event == 2 && c.state == kSeqOpen)
            rows = rows + std::vector{ChangedBytes{slot + kClientAddress, Bytes(kData + 10, 6)},
                                      At16(slot + kClientId, c.id)};
        // An entry on the open sequence copies the manager's record of the client into its slot
        // (of a client dropped for not taking the acceptance, the record the manager cleared).
        if (c.event == 10 && c.state == kSeqOpen)
            rows.push_back(c.dropped.empty() ? ChangedBytes{slot + kClientInfo, record}
                                             : ZerosAt(slot + kClientInfo, 22));
        watch.ExpectChanges(rows + TheirsAsLeft(watch));
        EXPECT_EQ(Dropped(), c.dropped);
    }
}

TEST_F(Ov2WlSeqTest, ConnectionAndEntryFillTheClientsSlotRecord) {
    // The manager's record of each peer, which it hands out through its staging copy.
    for (u32 i = 0; i < 6; i++) Put8(kData + 10 + i, 0xA0 + i);
    for (u32 id : {1u, 2u})
        for (u32 i = 0; i < kWlPeerRecordBytes; i++) Put8(kMgrWork + kWwPeerRecords + 22 * (id - 1) + i, 0x30 + i);
    for (u32 id : {1u, 2u}) {
        SCOPED_TRACE(id);
        Takes(id, 1);
        SetSeqState(kSeqOpen);
        Call(Ov2WlSeqEvent_routine, {id, 2, kData});
        Call(Ov2WlSeqEvent_routine, {id, 10, kData});
        const u32 slot = CallChanging(Ov2WlPeerEntryAt_routine, {id}, {});
        EXPECT_EQ(slot, kWork + kSeqSlots + kClientSlotBytes * (id - 1))
            << "client 2's over the image, as the game has it";
        for (u32 i = 0; i < 22; i++) EXPECT_EQ(Peek8(slot + i), 0x30 + i);
        for (u32 i = 0; i < 6; i++) EXPECT_EQ(Peek8(slot + kClientAddress + i), 0xA0 + i);
        EXPECT_EQ(Peek16(slot + kClientId), id);
    }
    EXPECT_EQ(CallChanging(Ov2WlPeerEntryAt_routine, {3}, {}), 0u) << "not connected";
    // Only client 1 is looked up by address, all six bytes of it: the first and the last differing.
    Put16(kWork + kSeqSlots + kClientId, 0x8001); // the id as a halfword
    EXPECT_EQ(CallChanging(Ov2WlPeerFindByAddress_routine, {kData + 10}, {}), 0x8001u);
    Put8(kData + 16, 0x01); // the byte past the address is the id's low byte: still six compared
    EXPECT_EQ(CallChanging(Ov2WlPeerFindByAddress_routine, {kData + 10}, {}), 0x8001u);
    for (u32 i : {0u, 5u}) {
        Put8(kData + 10 + i, 0);
        EXPECT_EQ(CallChanging(Ov2WlPeerFindByAddress_routine, {kData + 10}, {}), 0u) << i;
        Put8(kData + 10 + i, 0xA0 + i);
    }
    Masks({0b100});
    EXPECT_EQ(CallChanging(Ov2WlPeerFindByAddress_routine, {kData + 10}, {}), 0u)
        << "client 2 matches but is not looked at";
}

TEST_F(Ov2WlSeqTest, StageIsTheFirstMaskHoldingTheClient) {
    const struct {
        std::vector<u32> masks;
        u32 stage;
    } cases[] = {
        {{0, 0b10, 0b10}, 0},          {{0b10}, 1},
        {{0b10, 0b10, 0b10}, 2},       {{0b10, 0, 0b10, 0b10}, 3},
        {{0b10, 0, 0, 0b10}, 4},       {{0b10, 0, 0, 0, 0b10}, 5},
        {{0b10, 0, 0, 0, 0, 0b10}, 6},
    };
    for (const auto& c : cases) {
        Masks(c.masks);
        // The copy of the masks is on its frame: nothing else stored.
        EXPECT_EQ(CallChanging(Ov2WlClientStage_routine, {1}, {}), c.stage);
    }
}

TEST_F(Ov2WlSeqTest, ErrorEventsFailTheSequenceAndUnknownEventsStop) {
    // The error code is the record's first halfword.
    for (u32 v : {0u, 1u, 2u, 3u, 8u, 9u, 10u, 0x10001u, 0xFFFFu}) {
        SetSeqState(kSeqOpen);
        Plant32(kData, v);
        const bool fails = v == 1 || v == 2 || v == 9 || v == 0x10001;
        CallChanging(Ov2WlSeqEvent_routine, {1, 13, kData},
                     fails ? std::vector{At16(kWork + kSeqState, kSeqFailed)} : std::vector<ChangedBytes>{});
    }
    // The events it takes no part in.
    for (u32 event : {1u, 4u, 5u, 6u, 8u, 11u}) {
        SetSeqState(kSeqOpen);
        Masks({0b10, 0b10, 0b10, 0b10, 0b10, 0b10});
        CallChanging(Ov2WlSeqEvent_routine, {1, event, kData}, {});
    }
    EXPECT_FALSE(Finishes(Ov2WlSeqEvent_routine.address, {1, 0, kData}));
    EXPECT_FALSE(Finishes(Ov2WlSeqEvent_routine.address, {1, 15, kData}));
}

TEST_F(Ov2WlSeqTest, RepliesThatAreNotTakenDisconnectTheClient) {
    // Peer 3 is not joining: the admission is not taken and the client is dropped.
    Masks({0b1000, 0b1000, 0b1000});
    Plant32(kMgrWork + kWwPeerRecords + 22 * 2, 0x5A5A5A5A);
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlClientAccept_routine, {3});
        watch.ExpectChanges(MaskRows({}) + TheirsAsLeft(watch));
    }
    EXPECT_EQ(Dropped(), (std::vector<u32>{3}));
    EXPECT_EQ(Peek32(kMgrWork + kWwPeerRecords + 22 * 2), 0u) << "the manager forgot the peer";
    Takes(3, 1);
    Masks({0b1000, 0b1000, 0b1000});
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov2WlClientAccept_routine, {3}).r0, 1u) << "the manager's answer";
        watch.ExpectChanges(TheirsAsLeft(watch)); // the masks are the events' business
    }
    EXPECT_EQ(Peek16(kMgrWork + kWwPeerRequests + 2 * (3 - 1)), 3u) << "the admission posted";
    EXPECT_TRUE(Requests().empty());
    // Refused and taken: out of the connected and entry masks, the rest kept.
    Takes(3, 0);
    Masks({0b1010, 0b1010, 0b1010});
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlClientRefuse_routine, {3});
        watch.ExpectChanges(MaskRows({0b0010, 0b0010, 0b1010}) + TheirsAsLeft(watch));
    }
    EXPECT_EQ(Peek16(kMgrWork + kWwPeerRequests + 2 * (3 - 1)), 4u) << "the refusal posted";
    EXPECT_TRUE(Requests().empty());
    dropped.clear();
    Plant32(kMgrWork + kWwPeerStates + 4 * 2, 0);
    Masks({0b1000, 0b1000});
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlClientRefuse_routine, {3});
        watch.ExpectChanges(MaskRows({}) + TheirsAsLeft(watch));
    }
    EXPECT_EQ(Dropped(), (std::vector<u32>{3}));
    // Started and taken: from accepted to sending.
    Takes(3, 2);
    Masks({0b1010, 0, 0b1010, 0b0010});
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlClientSendStart_routine, {3});
        watch.ExpectChanges(MaskRows({0b1010, 0, 0b0010, 0b1010}) + TheirsAsLeft(watch));
    }
    EXPECT_EQ(Dropped(), (std::vector<u32>{3}));
    Plant32(kMgrWork + kWwPeerStates + 4 * 2, 0);
    Masks({0b1000, 0, 0b1000});
    {
        MemoryWatch watch = WatchMemory();
        Call(Ov2WlClientSendStart_routine, {3});
        watch.ExpectChanges(MaskRows({}) + TheirsAsLeft(watch));
    }
    EXPECT_EQ(Dropped(), (std::vector<u32>{3, 3}));
}

} // namespace
} // namespace host_sequence_test
