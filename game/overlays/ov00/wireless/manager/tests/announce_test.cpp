// The announce broadcast's state machine and its steps: the member refresh
// of an announce area, the command's parameters from the control block, the
// begin steps of the data and member sequences and the packet checksum. The
// packet senders and the area chooser run in the interpreter in the program;
// here they are doubles that keep to their contracts.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/manager/tests/wl_fixture.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

namespace wl_announce_test {
namespace {
using namespace wltest;
using fentest::At16;
using fentest::At32;
using fentest::At8;

constexpr u32 kState = 0x02192000, kArea = 0x02194000, kRecords = 0x02195000;

class WlAnnounceTest : public WlTest {
protected:
    void SetUp() override {
        WlTest::SetUp();
        Started();
        Wr(kWlAnnounceStatePool, kState);
        Fill(kState, 176, 0xCC);
        Fill(kArea, kWlAnnounceBytes, 0xAA);
    }
    u8 State() { return nds->ARM9Read8(kState + kWasState); }
};

TEST_F(WlAnnounceTest, AMemberRefreshTakesTheRecordsAndCountsTheJoinedPeers) {
    for (u32 i = 0; i < kWlAnnouncePeerRecordBytes; i++) nds->ARM9Write8(kRecords + i, static_cast<u8>(i));
    nds->ARM9Write8(kArea + kWaChangeCounter, 0xFF);
    struct Case {
        u32 joined, changed, count, mask;
    };
    // Bit 0 is the host whether the caller gives it or not.
    const std::vector<Case> cases = {
        {0x002A, 0x0008, 4, 0x002B}, {0x8003, 0x8000, 3, 0x8003}, {0, 0, 1, 1}, {0xFFFF, 0x1234, 16, 0xFFFF}};
    u8 counter = 0;
    for (const Case& c : cases) {
        fentest::MemoryWatch watch = WatchMemory();
        Run(WlAnnounceUpdateMembers_routine.address, {kArea, kRecords, c.joined, c.changed});
        watch.ExpectChanges({{kArea + kWaPeerRecords, Bytes(kRecords, kWlAnnouncePeerRecordBytes)},
                             At8(kArea + kWaByte856, c.count),
                             At16(kArea + kWaHalf858, c.mask),
                             At16(kArea + kWaChangedMask, c.changed),
                             At8(kArea + kWaChangeCounter, counter)});
        EXPECT_EQ(nds->ARM9Read8(kArea + kWaByte856), c.count) << c.joined;
        EXPECT_EQ(Rd16(kArea + kWaHalf858), c.mask) << c.joined;
        EXPECT_EQ(Rd16(kArea + kWaChangedMask), c.changed) << c.joined;
        EXPECT_EQ(nds->ARM9Read8(kArea + kWaChangeCounter), counter++) << "counted, wrapping from 255";
    }
    EXPECT_EQ(Bytes(kArea + kWaPeerRecords, kWlAnnouncePeerRecordBytes), Bytes(kRecords, kWlAnnouncePeerRecordBytes));
    EXPECT_EQ(Bytes(kArea + kWaPeerRecords + kWlAnnouncePeerRecordBytes, 8), std::vector<u8>(8, 0xAA));
    EXPECT_EQ(Bytes(kArea, kWaByte856), std::vector<u8>(kWaByte856, 0xAA));
}

TEST_F(WlAnnounceTest, TheCommandsParametersComeFromTheControlBlock) {
    Wr(kCtl + kWcUserWord, 0x12345678);
    Wr16(kCtl + kWcTag, 0xBEEF);
    EXPECT_EQ(RunChanging(WlCtlUserWord_routine.address, {}, {}), 0x12345678u);
    Wr16(kCtl + kWcHalf14, 0x0101); // the halfword after the tag, in its word
    EXPECT_EQ(RunChanging(WlCtlTag_routine.address, {}, {}), 0xBEEFu);
    Wr16(kCtl + kWcHalf14, 0);
    // WlStart leaves only +22 set.
    EXPECT_EQ(RunChanging(WlCtlSendFlags_routine.address, {}, {}), 8u);
    const std::vector<std::vector<u32>> cases = {{0, 0, 0, 0, 0},
                                                 {0x8000, 0, 0, 0, 1},
                                                 {0, 1, 0, 0, 2},
                                                 {0, 0, 2, 0, 4},
                                                 {0, 0, 0, 0x100, 8},
                                                 // +18 and +20 set in their high bytes alone
                                                 {0, 0x0200, 0, 0, 2},
                                                 {0, 0, 0x8000, 0, 4},
                                                 {1, 1, 1, 1, 15}};
    for (const auto& c : cases) {
        Wr16(kCtl + kWcHalf14, c[0]);
        Wr16(kCtl + kWcHalf18, c[1]);
        Wr16(kCtl + kWcHalf20, c[2]);
        Wr16(kCtl + kWcHalf22, c[3]);
        EXPECT_EQ(RunChanging(WlCtlSendFlags_routine.address, {}, {}), c[4]) << c[4];
    }
    Wr16(kCtl + kWcUnitLimit, 0xFFFF); // +16 is no flag
    EXPECT_EQ(RunChanging(WlCtlSendFlags_routine.address, {}, {}), 15u);
}

TEST_F(WlAnnounceTest, EachStepSendsOnePacketAfterTheBeginStepsItPasses) {
    std::vector<u32> log; // 1 chooser, 3 data packet, 5 member packet
    u32 areaTaken = 1;
    // The chooser: takes the next area and moves to state 2, or sends the empty announce.
    Fake(WlAnnounceNextItem_routine.address, [&](u32* r) {
        log.push_back(1);
        if (areaTaken) {
            Wr(kState + kWasCurrent, kArea);
            nds->ARM9Write8(kState + kWasState, kWasBeginData);
        }
        r[0] = areaTaken;
    });
    for (u32 kind : {3u, 5u})
        Fake(kind == 3 ? WlAnnounceSendData_routine.address : WlAnnounceSendMembers_routine.address,
             [&log, kind](u32* r) {
                 log.push_back(kind);
                 EXPECT_EQ(r[0], 0x11223344u);
                 EXPECT_EQ(r[1], 0x5566u);
                 EXPECT_EQ(r[2], 0x0Bu);
             });
    nds->ARM9Write8(kArea + kWaFileMissing, 0);
    nds->ARM9Write8(kArea + kWaChangeCounter, 0x42);
    struct Case {
        u8 state;
        u32 taken;
        std::vector<u32> log;
        u8 after;
    };
    const std::vector<Case> cases = {
        {0, 0, {1}, 0},
        {1, 0, {1}, 1},
        {1, 1, {1, 3}, kWasData},
        {kWasBeginData, 1, {3}, kWasData},
        {kWasData, 1, {3}, kWasData},
        {kWasBeginMembers, 1, {5}, kWasMembers},
        {kWasMembers, 1, {5}, kWasMembers},
        {6, 1, {}, 6},
        {0xFF, 1, {}, 0xFF},
    };
    for (const Case& c : cases) {
        log.clear();
        areaTaken = c.taken;
        Wr(kState + kWasCurrent, kArea);
        nds->ARM9Write8(kState + kWasState, c.state);
        // The state machine's record as the begin steps (their own test
        // checks them) and the chooser leave it, the state exact; nothing else.
        fentest::MemoryWatch watch = WatchMemory();
        Run(WlAnnounceStep_routine.address, {0x11223344, 0x5566, 0x0B});
        std::vector<fentest::ChangedBytes> rows{At8(kState + kWasState, c.after)};
        if (c.state == kWasBeginMembers) rows.push_back(At16(kArea + kWaHalf1200, 1)); // the members' start mark
        watch.ExpectChanges(watch.AsLeftWithin({{kState, kState + 176}}) + rows);
        EXPECT_EQ(log, c.log) << int(c.state);
        EXPECT_EQ(State(), c.after) << int(c.state);
    }
}

TEST_F(WlAnnounceTest, TheBeginStepsSetUpTheDataAndTheMemberSequences) {
    Wr(kState + kWasCurrent, kArea);
    struct Case {
        u8 missing, state;
        u32 count, cursor;
        u8 after;
    };
    const u32 untouched = 0xCCCCCCCC;
    const std::vector<Case> cases = {{0, kWasBeginData, 9, kArea, kWasData},
                                     {1, kWasBeginData, 4, kArea + kWaShortData, kWasData},
                                     {0x80, kWasBeginData, 4, kArea + kWaShortData, kWasData},
                                     {0, kWasData, 0xCC, untouched, kWasData},
                                     {0, 1, 0xCC, untouched, 1}};
    for (const Case& c : cases) {
        Fill(kState + kWasCursor, 12, 0xCC);
        nds->ARM9Write8(kArea + kWaFileMissing, c.missing);
        nds->ARM9Write8(kState + kWasState, c.state);
        fentest::MemoryWatch watch = WatchMemory();
        Run(WlAnnounceBeginData_routine.address, {});
        if (c.state == kWasBeginData)
            watch.ExpectChanges({At8(kState + kWasPacketCount, c.count), At32(kState + kWasCursor, c.cursor),
                                 At8(kState + kWasState, c.after)});
        else
            watch.ExpectUnchanged();
        EXPECT_EQ(nds->ARM9Read8(kState + kWasPacketCount), c.count) << int(c.missing) << " " << int(c.state);
        EXPECT_EQ(Rd(kState + kWasCursor), c.cursor) << int(c.missing) << " " << int(c.state);
        EXPECT_EQ(State(), c.after);
    }

    nds->ARM9Write8(kArea + kWaChangeCounter, 0x37);
    nds->ARM9Write8(kState + kWasState, kWasBeginMembers);
    fentest::MemoryWatch members = WatchMemory();
    Run(WlAnnounceBeginMembers_routine.address, {});
    members.ExpectChanges(
        {At16(kArea + kWaHalf1200, 1), At8(kState + kWasChange, 0x37), At8(kState + kWasState, kWasMembers)});
    EXPECT_EQ(Rd16(kArea + kWaHalf1200), 1);
    EXPECT_EQ(nds->ARM9Read8(kState + kWasChange), 0x37);
    EXPECT_EQ(State(), kWasMembers);

    fentest::MemoryWatch reset = WatchMemory();
    Run(WlAnnounceResetCounters_routine.address, {});
    reset.ExpectChanges({fentest::ZerosAt(kState + kWasCleared, kWasSerial - kWasCleared + 1)});
    EXPECT_EQ(Bytes(kState + kWasState, 7), (std::vector<u8>{kWasMembers, 0, 0, 0, 0, 0, 0xCC}));
}

TEST_F(WlAnnounceTest, TheChecksumFoldsTheCarriesTwiceAndAppliesTheKey) {
    struct Case {
        std::vector<u8> data;
        u32 bytes, key, sum;
    };
    const std::vector<Case> cases = {
        {{0x01, 0x02, 0x03, 0x04}, 4, 0, 0x0604},
        // 0xFFFF + 0xFFFF + 1 = 0x1FFFF: 0xFFFF + 1, then the second carry.
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}, 6, 0, 0x0001},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00}, 6, 0xFFFF0000, 0x0001},
        {{0x34, 0x12, 0x77}, 3, 0x0000FFFF, 0xEDCB}, // the odd byte is left out
        {{}, 0, 0x00001234, 0x1234},
        {{0x34, 0x12}, 0xFFFFFFFE, 0x00001234, 0x1234}, // a negative count sums nothing
    };
    for (const Case& c : cases) {
        Wr(kWlChecksumKeyPool, c.key);
        nds->Load(kRecords, c.data);
        EXPECT_EQ(RunChanging(WlChecksum16_routine.address, {kRecords, c.bytes}, {}), c.sum) << c.bytes;
    }
    // A packet's 104 bytes of 0x0101: 52 x 0x0101 = 0x3434.
    Fill(kRecords, 104, 0x01);
    Wr(kWlChecksumKeyPool, 0);
    EXPECT_EQ(RunChanging(WlChecksum16_routine.address, {kRecords, 104}, {}), 0x3434u);
}

} // namespace
} // namespace wl_announce_test
