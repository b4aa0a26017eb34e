// The scan callback over the real driver interface (its next command read
// back from the request block) and the access-point list in the caller's
// buffer, checked against the links, ids and copies a small model expects.
#include <gtest/gtest.h>

#include "game/overlays/ov00/connection_manager/driver_layer/connmgr_layout.h"
#include "game/overlays/ov00/connection_manager/driver_layer/tests/connmgr_fixture.h"

namespace {
using namespace cmtest;

class ConnMgrApListTest : public ConnMgrTest {
protected:
    static constexpr u32 kBuffer = 0x02194000, kDescs = 0x02196000, kScanReply = 0x02191800;

    void SetUp() override {
        ConnMgrTest::SetUp();
        Planted(kCmsScanning, kCmOpScanResult);
        UseBuffer(12 + 3 * kConnMgrApEntryBytes, 0);
        Wr(kRecord + kCmScanParams, kRecord + kCmScanBuffer);
        Wr16(kRecord + kCmScanParams + 4, 1024);
        DriverUp(2);
    }
    void UseBuffer(u32 size, u32 replaceOldest) {
        Wr(kRecord + kCmUserBuffer, kBuffer);
        Wr(kRecord + kCmUserBufferSize, size);
        Wr(kRecord + kCmApListReplaceOldest, replaceOldest);
        Fill(kBuffer, size + 16, 0);
    }
    // Description n: BSSID 02:00:00:00:00:n, its bytes n + i.
    u32 Desc(u32 n, u32 fill = 0) {
        const u32 d = kDescs + kConnMgrCandidateDescBytes * n;
        for (u32 i = 0; i < kConnMgrCandidateDescBytes; i++) nds->ARM9Write8(d + i, static_cast<u8>(n + i + fill));
        nds->Load(d + kCdBssid, std::vector<u8>{2, 0, 0, 0, 0, static_cast<u8>(n)});
        Wr16(d + kCdMustBeZero, 0);
        return d;
    }
    void Update(u32 desc, u32 value) { Run(ConnMgrApListUpdate_routine.address, {desc, value}); }
    // Runs a routine whose whole effect is `changes`.
    u32 RunChanging(u32 address, std::initializer_list<u32> args, const std::vector<fentest::ChangedBytes>& changes) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Run(address, args);
        watch.ExpectChanges(changes);
        return result;
    }
    // The list from head to tail as (id, last byte of the BSSID), checked against its back links.
    std::vector<std::pair<u32, u32>> List() {
        std::vector<std::pair<u32, u32>> out;
        u32 prev = 0;
        for (u32 e = Rd(kBuffer + kAlHead); e != 0 && out.size() < 8; e = Rd(e + kAeNext)) {
            EXPECT_EQ(Rd(e + kAePrev), prev);
            EXPECT_EQ(nds->ARM9Read8(e + kAeInUse), 1u);
            out.push_back({Rd(e + kAeId), nds->ARM9Read8(e + kAeDesc + kCdBssid + 5)});
            prev = e;
        }
        EXPECT_EQ(Rd(kBuffer + kAlTail), prev);
        return out;
    }
    using Order = std::vector<std::pair<u32, u32>>;
    // A command-38 reply with the descriptions and values given.
    void ScanReply(u32 result, u32 status, u32 channelBit, const std::vector<u32>& descs,
                   const std::vector<u32>& values) {
        PlantScanReply(result, status, channelBit, descs, values);
        Run(ConnMgrOnScanReply_routine.address, {kScanReply});
    }
    void PlantScanReply(u32 result, u32 status, u32 channelBit, const std::vector<u32>& descs,
                        const std::vector<u32>& values) {
        Fill(kScanReply, 128, 0);
        Wr16(kScanReply + kCmrpCommand, 38);
        Wr16(kScanReply + kCmrpResult, result);
        Wr16(kScanReply + kCmrpStatus, status);
        Wr16(kScanReply + kCmrpChannel, channelBit);
        Wr16(kScanReply + kCmrpCount, static_cast<u32>(descs.size()));
        for (u32 i = 0; i < descs.size(); i++) {
            Wr(kScanReply + kCmrpDescs + 4 * i, descs[i]);
            Wr16(kScanReply + kCmrpValues + 2 * i, values[i]);
        }
    }
    // A list entry whole: in use, value, id, links and the description's bytes.
    std::vector<fentest::ChangedBytes> Entry(u32 e, u32 value, u32 id, u32 prev, u32 next, u32 desc) {
        return {fentest::At8(e + kAeInUse, 1),    fentest::At16(e + kAeValue, value),
                fentest::At32(e + kAeId, id),     fentest::At32(e + kAePrev, prev),
                fentest::At32(e + kAeNext, next), {e + kAeDesc, Bytes(desc, kConnMgrCandidateDescBytes)}};
    }
};

TEST_F(ConnMgrApListTest, NewAccessPointsTakeSlotsAndSightingsMoveThemToTheTail) {
    {
        // The first takes slot 0 with id 0: in use, its value and description, no links; the list's
        // head, tail and next id. The other slots stay free.
        const u32 e = kBuffer + kAlEntries, d = Desc(1);
        PlantDistinct(kBuffer + kAlEntries, 3 * kConnMgrApEntryBytes, 7); // free slots with stale fields
        for (u32 i = 0; i < 3; i++) nds->ARM9Write8(kBuffer + kAlEntries + kConnMgrApEntryBytes * i + kAeInUse, 0);
        fentest::MemoryWatch watch = WatchMemory();
        Update(d, 0xC028); // a value with both bytes set
        watch.ExpectChanges({fentest::At32(kBuffer + kAlNextId, 1),
                             fentest::At32(kBuffer + kAlHead, e),
                             fentest::At32(kBuffer + kAlTail, e),
                             fentest::At8(e + kAeInUse, 1),
                             fentest::At16(e + kAeValue, 0xC028),
                             fentest::At32(e + kAeId, 0),
                             fentest::At32(e + kAePrev, 0),
                             fentest::At32(e + kAeNext, 0),
                             {e + kAeDesc, Bytes(d, kConnMgrCandidateDescBytes)}});
    }
    Update(Desc(2), 41);
    Update(Desc(3), 42);
    EXPECT_EQ(List(), (Order{{0, 1}, {1, 2}, {2, 3}}));
    // Seen again: refreshed in place, moved to the tail, no new id.
    const u32 first = Rd(kBuffer + kAlHead);
    Update(Desc(1, 0x40), 77);
    EXPECT_EQ(List(), (Order{{1, 2}, {2, 3}, {0, 1}}));
    EXPECT_EQ(Rd(kBuffer + kAlTail), first);
    EXPECT_EQ(Rd16(first + kAeValue), 77u);
    EXPECT_EQ(Bytes(first + kAeDesc, kConnMgrCandidateDescBytes), Bytes(Desc(1, 0x40), kConnMgrCandidateDescBytes));
    EXPECT_EQ(Rd(kBuffer + kAlNextId), 3u);
    // A middle entry.
    Update(Desc(3), 43);
    EXPECT_EQ(List(), (Order{{1, 2}, {0, 1}, {2, 3}}));
    // Full: dropped, also with a replace word whose low halfword alone is 1.
    Update(Desc(4), 44);
    EXPECT_EQ(List(), (Order{{1, 2}, {0, 1}, {2, 3}}));
    Wr(kRecord + kCmApListReplaceOldest, 0x00010001);
    Update(Desc(4), 44);
    EXPECT_EQ(List(), (Order{{1, 2}, {0, 1}, {2, 3}}));
    // Not listed: a description with its halfword at 60 set, or a frozen list.
    Wr(kRecord + kCmApListReplaceOldest, 1);
    const u32 flagged = Desc(5);
    Wr16(flagged + kCdMustBeZero, 1);
    Update(flagged, 1);
    Wr16(flagged + kCdMustBeZero, 0x0100); // a halfword: its high byte alone counts
    Update(flagged, 1);
    nds->ARM9Write8(kRecord + kCmApListFrozen, 1);
    Update(Desc(6), 1);
    EXPECT_EQ(List(), (Order{{1, 2}, {0, 1}, {2, 3}}));
    nds->ARM9Write8(kRecord + kCmApListFrozen, 0);
    // Full and allowed to: the oldest keeps its id, takes the new one and becomes the tail.
    Update(Desc(4), 44);
    EXPECT_EQ(List(), (Order{{0, 1}, {2, 3}, {1, 4}}));
    EXPECT_EQ(Rd(kBuffer + kAlNextId), 3u);
}

TEST_F(ConnMgrApListTest, TheCapacityFollowsTheBufferSize) {
    struct Case {
        u32 size, entries;
    };
    for (const Case& c :
         {Case{0, 0}, Case{12, 0}, Case{219, 0}, Case{220, 1}, Case{12 + 2 * 208 - 1, 1}, Case{12 + 2 * 208, 2}}) {
        SCOPED_TRACE(c.size);
        UseBuffer(c.size, 0);
        for (u32 n = 1; n <= 3; n++) Update(Desc(n), n);
        EXPECT_EQ(List().size(), c.size > 12 ? c.entries : 0u);
        EXPECT_EQ(Run(ConnMgrApListCount_routine.address, {}), c.entries);
        EXPECT_EQ(Rd(kBuffer + 12 + 208 * c.entries), 0u) << "nothing past the slots";
    }
    // A buffer no larger than the header holds no list, whatever its head word (or the one a
    // null buffer would give) says.
    UseBuffer(12, 0);
    const u32 e0 = kBuffer + kAlEntries;
    Wr(kBuffer + kAlHead, e0);
    Wr(kAlHead, e0);
    Wr(e0 + kAeNext, 0);
    Wr(e0 + kAeId, 5);
    EXPECT_EQ(RunChanging(ConnMgrApListFindById_routine.address, {5}, {}), 0u);
    RunChanging(ConnMgrApListMoveToTail_routine.address, {e0}, {});
    Wr(kRecord + kCmUserBuffer, 0);
    Wr(kRecord + kCmUserBufferSize, 1000);
    Wr(kAlNextId, 0), nds->ARM9Write8(kAlEntries + kAeInUse, 0); // a free slot there too
    EXPECT_EQ(RunChanging(ConnMgrApListAlloc_routine.address, {}, {}), 0u);
    EXPECT_EQ(RunChanging(ConnMgrApListFindByAddr_routine.address, {Desc(1) + kCdBssid}, {}), 0u);
    RunChanging(ConnMgrApListMoveToTail_routine.address, {e0}, {});
    // Every slot in use while the next id is still below the capacity: no slot, no store.
    UseBuffer(12 + 2 * 208, 0);
    for (u32 i = 0; i < 2; i++) nds->ARM9Write8(kBuffer + kAlEntries + kConnMgrApEntryBytes * i + kAeInUse, 1);
    Wr(kBuffer + kAlNextId, 0);
    EXPECT_EQ(RunChanging(ConnMgrApListAlloc_routine.address, {}, {}), 0u);
    // Free slots once the next id has reached the capacity: still none.
    UseBuffer(12 + 2 * 208, 0);
    Wr(kBuffer + kAlNextId, 2);
    EXPECT_EQ(RunChanging(ConnMgrApListAlloc_routine.address, {}, {}), 0u);
    // On a usable list no entry moves nothing.
    UseBuffer(0x10000, 0); // a size past 16 bits whose low half would hold no list
    Update(Desc(1), 1);
    RunChanging(ConnMgrApListMoveToTail_routine.address, {0}, {});
    // An entry not on the list is appended behind the tail with the next id.
    const u32 head = Rd(kBuffer + kAlHead), other = kBuffer + kAlEntries + kConnMgrApEntryBytes;
    ASSERT_NE(head, other);
    // The ids such appends hand out are not bounded by the slots: a next id past a halfword,
    // about to carry into its upper half.
    const u32 nextId = 0x0001FFFF;
    Wr(kBuffer + kAlNextId, nextId);
    Wr(other + kAeId, 0x77), Wr(other + kAePrev, 0x02FFFF00), Wr(other + kAeNext, 0x02FFFF04);
    RunChanging(ConnMgrApListMoveToTail_routine.address, {other},
                {fentest::At32(other + kAeId, nextId), fentest::At32(kBuffer + kAlNextId, nextId + 1),
                 fentest::At32(other + kAePrev, head), fentest::At32(other + kAeNext, 0),
                 fentest::At32(head + kAeNext, other), fentest::At32(kBuffer + kAlTail, other)});
    // Found by its whole id, not by its low half.
    EXPECT_EQ(RunChanging(ConnMgrApListFindById_routine.address, {nextId}, {}), other);
    EXPECT_EQ(RunChanging(ConnMgrApListFindById_routine.address, {0xFFFF}, {}), 0u);
}

TEST_F(ConnMgrApListTest, TheQueriesReadTheListUnderMasking) {
    Update(Desc(1), 1);
    Update(Desc(2), 2);
    // The reset flag beside the freeze byte is set: it must neither read as frozen nor be cleared.
    nds->ARM9Write8(kRecord + kCmResetIssued, 1);
    EXPECT_EQ(RunChanging(ConnMgrApListFreeze_routine.address, {5}, {fentest::At8(kRecord + kCmApListFrozen, 1)}),
              0u);
    EXPECT_EQ(RunChanging(ConnMgrApListCount_routine.address, {}, {}), 2u);
    // The oldest is the head; a buffer of no more than its header holds no list.
    EXPECT_EQ(RunChanging(ConnMgrApListOldest_routine.address, {}, {}), kBuffer + kAlEntries);
    for (const auto& [size, oldest] :
         {std::pair<u32, u32>{12, 0}, {13, kBuffer + kAlEntries}, {0x80000010, kBuffer + kAlEntries}}) {
        Wr(kRecord + kCmUserBufferSize, size);
        EXPECT_EQ(RunChanging(ConnMgrApListOldest_routine.address, {}, {}), oldest) << size;
    }
    Wr(kRecord + kCmUserBufferSize, 12 + 3 * kConnMgrApEntryBytes);
    const u32 second = RunChanging(ConnMgrApListGet_routine.address, {1}, {});
    EXPECT_EQ(Bytes(second, kConnMgrCandidateDescBytes), Bytes(Desc(2), kConnMgrCandidateDescBytes));
    EXPECT_EQ(RunChanging(ConnMgrApListGet_routine.address, {2}, {}), 0u);
    const u32 e1 = kBuffer + kAlEntries + kConnMgrApEntryBytes;
    EXPECT_EQ(RunChanging(ConnMgrApListFindById_routine.address, {1}, {}), e1);
    EXPECT_EQ(RunChanging(ConnMgrApListFindById_routine.address, {2}, {}), 0u);
    EXPECT_EQ(RunChanging(ConnMgrApListFreeze_routine.address, {0}, {fentest::At8(kRecord + kCmApListFrozen, 0)}),
              1u);
    EXPECT_EQ(RunChanging(ConnMgrApListFreeze_routine.address, {0}, {fentest::At8(kRecord + kCmApListFrozen, 0)}),
              0u);
    Fill(kBuffer + 12 + 3 * kConnMgrApEntryBytes, 16, 0xAB);
    // The buffer to its last byte, and only the buffer.
    RunChanging(ConnMgrApListClear_routine.address, {}, {fentest::ZerosAt(kBuffer, 12 + 3 * kConnMgrApEntryBytes)});
    EXPECT_EQ(Run(ConnMgrApListCount_routine.address, {}), 0u);
    EXPECT_EQ(irqDepth, 0);
    // The size is a signed word: past a halfword the whole buffer is cleared, below 0 none of it.
    constexpr u32 kLarge = 0x02280000;
    for (const auto& [size, cleared] : {std::pair<u32, u32>{0x00010004, 0x00010004}, {0x80000010, 0}}) {
        SCOPED_TRACE(size);
        Wr(kRecord + kCmUserBuffer, kLarge), Wr(kRecord + kCmUserBufferSize, size);
        RunChanging(ConnMgrApListClear_routine.address, {},
                    cleared != 0 ? std::vector<fentest::ChangedBytes>{fentest::ZerosAt(kLarge, cleared)}
                                 : std::vector<fentest::ChangedBytes>{});
    }
    Wr(kRecord + kCmUserBuffer, kBuffer), Wr(kRecord + kCmUserBufferSize, 12 + 3 * kConnMgrApEntryBytes);
    // Without a record there is no list, not even the one a record at 0 would point to.
    Update(Desc(1), 1);
    Update(Desc(2), 2);
    Wr(kCmUserBuffer, kBuffer), Wr(kCmUserBufferSize, 12 + 3 * kConnMgrApEntryBytes);
    Wr(kRecordPtr, 0);
    for (u32 routine : {ConnMgrApListCount_routine.address, ConnMgrApListFreeze_routine.address,
                        ConnMgrApListGet_routine.address, ConnMgrApListClear_routine.address,
                        ConnMgrApListFindById_routine.address, ConnMgrApListOldest_routine.address})
        EXPECT_EQ(RunChanging(routine, {1}, {}), 0u);
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(ConnMgrApListTest, BssidsCompareAsSixUnsignedBytes) {
    constexpr u32 kA = 0x02197000, kB = 0x02197100;
    struct Case {
        std::vector<u8> a, b;
        u32 equal;
    };
    // A seventh byte does not count.
    for (const Case& c : {Case{{0x80, 0xFF, 0x90, 0, 1, 0xFE, 1}, {0x80, 0xFF, 0x90, 0, 1, 0xFE, 2}, 1},
                          Case{{0x80, 0xFF, 0x90, 0, 1, 0xFE}, {0x80, 0xFF, 0x90, 0, 1, 0x7E}, 0},
                          Case{{0x02, 0, 0, 0, 0, 1}, {0x82, 0, 0, 0, 0, 1}, 0}}) {
        nds->Load(kA, c.a), nds->Load(kB, c.b);
        EXPECT_EQ(RunChanging(ConnMgrEqual6_routine.address, {kA, kB}, {}), c.equal) << testing::PrintToString(c.b);
    }
}

TEST_F(ConnMgrApListTest, EachScanReplyReportsItsAccessPointsAndScansTheNextChannel) {
    Planted(kCmsScanStarting, kCmOpScanStart);
    Wr(kRecord + kCmOptionFlags, 1u << 3 | 1u << 9 | 1u << 13);
    Wr(kRecord + kCmScanCount, 0x0001FFFF); // the count carries into its upper half
    const u32 a = Desc(1), b = Desc(2);
    Wr16(kRecord + kCmScanParams + 6, 0x5555);
    Wr16(kRecord + kCmLinkId, 0x0203); // beside the pending operation, left alone
    // Free slots hold whatever they held before: every field a new entry takes is stored.
    for (u32 i = 0; i < 3; i++)
        PlantDistinct(kBuffer + kAlEntries + kConnMgrApEntryBytes * i + 1, kConnMgrApEntryBytes - 1, i);
    PlantScanReply(0, 5, 1u << 2, {a, b}, {0x1230, 0x8031}); // the values are halfwords
    {
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrOnScanReply_routine.address, {kScanReply});
        // Scanning with the results listed, the count taken and the next channel's bit; the two
        // entries and the list's header whole.
        const u32 e0 = kBuffer + kAlEntries, e1 = e0 + kConnMgrApEntryBytes;
        ExpectEffect(watch, std::vector<fentest::ChangedBytes>{fentest::At32(kRecord + kCmState, kCmsScanning),
                                                               fentest::At16(kRecord + kCmPendingOp, kCmOpScanResult),
                                                               fentest::At32(kRecord + kCmScanCount, 0x00020000),
                                                               fentest::At16(kRecord + kCmScanParams + 6, 1u << 8),
                                                               fentest::At32(kBuffer + kAlNextId, 2),
                                                               fentest::At32(kBuffer + kAlHead, e0),
                                                               fentest::At32(kBuffer + kAlTail, e1)} +
                                Entry(e0, 0x1230, 0, 0, e1, a) + Entry(e1, 0x8031, 1, e0, 0, b));
    }
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpScanStart, kCmnCompleted, 0, 0, Site(0x022D62BC)},
                                            {kCmOpScanResult, kCmnCompleted, a, kScanReply, Site(0x022D62C0)},
                                            {kCmOpScanResult, kCmnCompleted, b, kScanReply, Site(0x022D62C0)}}));
    EXPECT_EQ(Pending(), kCmOpScanResult);
    EXPECT_EQ(List(), (Order{{0, 1}, {1, 2}}));
    EXPECT_EQ(Rd16(Rd(kBuffer + kAlHead) + kAeValue), 0x1230u);
    const Sent next = OneSent(38);
    EXPECT_EQ(Rd16(next.block + 2), 1u << 8) << "channel 3 scanned: channel 9 next";
    EXPECT_EQ(Rd(next.block + 4), kRecord + kCmScanBuffer);
    EXPECT_EQ(Rd(kRecord + kCmScanCount), 0x00020000u);
    // No descriptions: the next channel only; from channel 13 back to 3; channel bit 0 starts at 3.
    struct Case {
        u32 channelBit, nextBit;
    };
    for (const Case& c : {Case{1u << 12, 1u << 2}, Case{0, 1u << 2}, Case{1u << 8, 1u << 12}}) {
        SCOPED_TRACE(c.channelBit);
        notices.clear();
        ScanReply(0, 4, c.channelBit, {a}, {1});
        EXPECT_TRUE(notices.empty());
        EXPECT_EQ(Rd16(OneSent(38).block + 2), c.nextBit);
    }
}

TEST_F(ConnMgrApListTest, TheSweepNoticeComesEveryFullSweep) {
    Wr(0x022D62C4, 0x3FFE);
    Wr(kRecord + kCmOptionFlags, 3u << 22 | 1u << 1 | 1u << 6 | 1u << 11);
    Wr(kRecord + kCmScanCount, 0x10000); // past 16 bits, one more than a multiple of 3
    std::vector<u32> sweeps;
    for (int i = 0; i < 7; i++) {
        notices.clear();
        ScanReply(0, 4, 0, {}, {});
        for (const Notice& n : notices) {
            EXPECT_EQ(n, (Notice{kCmOpSweep, kCmnCompleted, n.w1, 0, Site(0x022D62C8)}));
            sweeps.push_back(n.w1);
        }
        Arm7Received();
    }
    EXPECT_EQ(sweeps, (std::vector<u32>{0x10002, 0x10005}));
    EXPECT_EQ(Pending(), kCmOpScanResult) << "the sweep notice leaves the operation";
    // Without both bits, none.
    Wr(kRecord + kCmOptionFlags, 1u << 23 | 1u << 1);
    Wr(kRecord + kCmScanCount, 3);
    notices.clear();
    ScanReply(0, 4, 0, {}, {});
    EXPECT_TRUE(notices.empty());
}

TEST_F(ConnMgrApListTest, ScanRepliesInOtherStatesAndFailures) {
    // Stop requested: command 11, whose reply ends the step.
    // The reply's whole effect: `rows` and the driver's own bytes.
    auto Watched = [&](u32 result, u32 status, const std::vector<u32>& descs,
                       const std::vector<fentest::ChangedBytes>& rows) {
        PlantScanReply(result, status, 1, descs, std::vector<u32>(descs.size(), 1));
        fentest::MemoryWatch watch = WatchMemory();
        Run(ConnMgrOnScanReply_routine.address, {kScanReply});
        ExpectEffect(watch, rows);
    };
    Planted(kCmsScanStopping, kCmOpScanStop);
    SetState(5);
    Watched(0, 5, {Desc(1)}, {});
    EXPECT_EQ(OneSent(11).command, 11u);
    EXPECT_EQ(Callback(11), ConnMgrOnIdleReply_routine.address);
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(List().empty()) << "results of a stopped scan are not listed";
    // Close requested: the link is reset.
    Planted(kCmsClosing, kCmOpClose);
    Watched(0, 4, {}, {fentest::At8(kRecord + kCmResetIssued, 1)});
    EXPECT_EQ(OneSent(1).command, 1u);
    // Result 1: reset too, whatever the state.
    Planted(kCmsScanning, kCmOpScanResult);
    nds->ARM9Write8(kRecord + kCmResetIssued, 0);
    Watched(1, 4, {}, {fentest::At8(kRecord + kCmResetIssued, 1)});
    EXPECT_EQ(OneSent(1).command, 1u);
    EXPECT_TRUE(notices.empty());
    struct Case {
        u32 state, result;
        Notice notice;
    };
    // The result is a halfword: one in its high byte alone is a failure, not a reset.
    for (const Case& c : {Case{kCmsScanning, 2, {kCmOpScanResult, kCmnFailed, 0, 0, Site(0x022D62DC)}},
                          Case{kCmsScanning, 0x0100, {kCmOpScanResult, kCmnFailed, 0, 0, Site(0x022D62DC)}},
                          Case{kCmsScanning, 0x0101, {kCmOpScanResult, kCmnFailed, 0, 0, Site(0x022D62DC)}},
                          Case{kCmsIdle, 0, {kCmOpScanResult, kCmnFailed, 0, 0, Site(0x022D62D8)}},
                          Case{kCmsConnected, 0, {kCmOpScanResult, kCmnFailed, 0, 0, Site(0x022D62D8)}}}) {
        SCOPED_TRACE(c.state);
        Planted(c.state, kCmOpScanResult);
        notices.clear();
        Watched(c.result, 4, {},
                {fentest::At32(kRecord + kCmState, kCmsFailed), fentest::At16(kRecord + kCmPendingOp, 0)});
        EXPECT_EQ(notices, std::vector<Notice>{c.notice});
        EXPECT_TRUE(Commands().empty());
    }
    // The next command without a request block: wound down.
    Planted(kCmsScanning, kCmOpScanResult);
    Wr(kRecord + kCmOptionFlags, 0x3FFE);
    Wr(kRecord + kCmScanCount, 0xFFFF);
    Wr16(kRecord + kCmScanParams + 6, 0x5555);
    ExhaustRing(2);
    notices.clear();
    // The status is a halfword: found in its low byte alone lists nothing.
    Watched(0, 0x0100 | 5, {Desc(1)},
            {fentest::At32(kRecord + kCmState, kCmsWindDown), fentest::At16(kRecord + kCmPendingOp, 0),
             fentest::At32(kRecord + kCmScanCount, 0x10000), fentest::At16(kRecord + kCmScanParams + 6, 1u << 1)});
    EXPECT_EQ(notices, (std::vector<Notice>{{kCmOpScanResult, kCmnEnded, 0, 0, Site(0x022D62D4)}}));
}

} // namespace
