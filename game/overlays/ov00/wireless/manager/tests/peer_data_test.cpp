// Dropping a peer (command 13 to the real driver interface, then every table
// entry and slot bit of the peer), the data command with the manager's port
// and mode, and the reassembly of parted peer messages.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/manager/tests/wl_fixture.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

namespace wl_peer_data_test {
namespace {
using namespace wltest;

constexpr u32 kDropRoutine = 0x02310000, kEventRoutine = 0x02310100, kDataRoutine = 0x02310200;
constexpr u32 kReasmRecord = 0x02192000, kData = 0x02192100, kPart = 0x02192400;
constexpr u32 kSlotStride = 1492;

class WlPeerDataTest : public WlTest {
protected:
    std::vector<std::vector<u32>> failures;

    void SetUp() override {
        WlTest::SetUp();
        Started();
        Wr(kWlDropRoutinePool, kDropRoutine);
        Wr(kWlSlotStridePool, kSlotStride);
        for (u32 pool : {kWlReasmRecordPool, kWlReasmAllRecordPool}) Wr(pool, kReasmRecord);
        // The area as a session's begin leaves it: cleared by the real reset.
        Wr(kWlReasmFillPool, SysByteFill_routine.address);
        Run(WlReasmReset_routine.address, {kWork + kWwReasm});
        Wr(kReasmRecord + kWrPartSize, 6);
        Wr(kReasmRecord + kWrPartCount, 5);
        Wr(kCtl + kWcEventCallback, kEventRoutine);
        Fake(kEventRoutine, [this](u32* r) {
            EXPECT_EQ(r[0], kWlEventCmdFailed);
            failures.push_back({Rd16(r[1]), Rd16(r[1] + 2)});
        });
        // The driver up as a host with peers 3 and 5 present.
        Start();
        SetState(9);
        Wr16(kStatus + kDstPeerBitmap, 1u << 3 | 1u << 5);
    }
    std::vector<u32> SentBlocks() {
        std::vector<u32> blocks;
        for (u32 word : Arm7Received()) blocks.push_back(word >> 6);
        return blocks;
    }
    u32 Slot(u32 s) { return kWork + kWwSlots + kSlotStride * s; }
    // Every table entry of peer n filled, in slot s.
    void FillPeer(u32 n, u32 s) {
        const u32 k = n - 1;
        Wr16(kWork + kWwPeerJoinParams + 2 * k, 0x1111);
        Wr(kWork + kWwPeerSessions + 4 * k, 0x22222222);
        Fill(kWork + kWwPeerRecords + kWlPeerRecordBytes * k, kWlPeerRecordBytes, 0x33);
        Fill(kWork + kWwReasm + kWlReasmMessageBytes * k, kWlReasmMessageBytes, 0x44);
        Wr(kWork + kWwReasm + kWlReasmBitmaps + 4 * k, 0x8000001F); // a bitmap word cleared whole
        Wr16(kWork + kWwPeerRequests + 2 * k, 0x0303);              // both bytes set: a narrow clear shows
        nds->ARM9Write8(kWork + kWwPeerSlots + k, static_cast<u8>(s));
        SetPeerState(n, 0x5A5A0008); // state 8 in a word whose every byte shows a narrow clear
    }
};

TEST_F(WlPeerDataTest, ADroppedPeerLosesItsEntriesAndSlotBits) {
    Fill(kWork + kWwPeerJoinParams, kWwPeerSlots + kWlPeerCount - kWwPeerJoinParams, 0x5A);
    // Peers 11 and 5 in slot 2: the dropped peer's bit, like peer 15's beside
    // it, lies in the masks' high bytes, which a byte-wide mask loses.
    constexpr u32 kDropped = 11, k = kDropped - 1;
    FillPeer(kDropped, 2);
    FillPeer(5, 2);
    Wr16(Slot(2) + kWsReceivingMask, 0x8820);
    Wr16(Slot(2) + kWsJoinedMask, 0x8820);
    Wr16(Slot(2) + kWsChangedMask, 0x0100);
    Wr16(kWork + kWwSlotPeerMask, 0x8820);
    nds->ARM9Write8(kWork + kWwMaskCount, 2);
    Wr16(kStatus + kDstPeerBitmap, 1u << kDropped | 1u << 5); // present for the driver's command
    fentest::MemoryWatch watch = WatchMemory();
    Run(WlPeerDrop_routine.address, {kDropped});
    const std::vector<u32> blocks = SentBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(Rd16(blocks[0] + kDrCommand) & 0x7FFF, 13);
    EXPECT_EQ(Rd(kStaging + kDsCallbacks + 4 * 13), kDropRoutine);

    // The dropped peer's entries and bits go; peer 5's stay.
    // Each field whole, as wide as it is stored.
    std::vector<fentest::ChangedBytes> rows;
    auto put = [&](u32 at, u32 n, u32 v) {
        fentest::ChangedBytes row{kWork + at, {}};
        for (u32 b = 0; b < n; b++) row.bytes.push_back(static_cast<u8>(v >> 8 * b));
        rows.push_back(row);
    };
    put(kWwPeerJoinParams + 2 * k, 2, 0);
    put(kWwPeerSessions + 4 * k, 4, 0);
    rows.push_back(fentest::ZerosAt(kWork + kWwPeerRecords + k * kWlPeerRecordBytes, kWlPeerRecordBytes));
    rows.push_back(fentest::ZerosAt(kWork + kWwReasm + k * kWlReasmMessageBytes, kWlReasmClearedBytes));
    put(kWwReasm + kWlReasmBitmaps + 4 * k, 4, 0);
    put(kWwPeerRequests + 2 * k, 2, 0);
    put(kWwPeerSlots + k, 1, kWlNoSlot);
    put(kWwSlots + 2 * kSlotStride + kWsReceivingMask, 2, 0x8020);
    put(kWwSlots + 2 * kSlotStride + kWsJoinedMask, 2, 0x8020);
    put(kWwSlots + 2 * kSlotStride + kWsChangedMask, 2, 0x0900);
    put(kWwSlotPeerMask, 2, 0x8020);
    put(kWwMaskCount, 1, 1);
    put(kWwPeerStates + 4 * k, 4, 0);
    // Of the manager's memory exactly these fields.
    ExpectManagerChanges(watch, rows);
    EXPECT_TRUE(failures.empty()) << "the driver's result is not reported";
}

TEST_F(WlPeerDataTest, APeerWithoutASlotOrOutOfRangeKeepsTheSlotMasks) {
    FillPeer(5, kWlNoSlot);
    Wr16(Slot(0) + kWsJoinedMask, 0x0020);
    Wr16(kWork + kWwSlotPeerMask, 0x0001);
    // Slot 255, where the no-slot byte read unsigned would lead: its masks stay.
    Wr16(Slot(kWlNoSlot) + kWsJoinedMask, 0xFFFF), Wr16(Slot(kWlNoSlot) + kWsChangedMask, 0);
    Run(WlPeerDrop_routine.address, {5});
    EXPECT_EQ(Rd16(Slot(kWlNoSlot) + kWsJoinedMask), 0xFFFF);
    EXPECT_EQ(Rd16(Slot(kWlNoSlot) + kWsChangedMask), 0);
    EXPECT_EQ(Rd16(Slot(0) + kWsJoinedMask), 0x0020);
    EXPECT_EQ(Rd16(kWork + kWwSlotPeerMask), 0x0001) << "bit 5 was not set";
    EXPECT_EQ(PeerState(5), 0u);
    EXPECT_EQ(nds->ARM9Read8(kWork + kWwPeerSlots + 4), kWlNoSlot);
    Arm7Received();

    // Peer numbers 0 and 16: only the driver is asked (and refuses 16).
    FillPeer(1, 1);
    FillPeer(15, 1);
    for (u32 n : {0u, 16u}) {
        SCOPED_TRACE(n);
        fentest::MemoryWatch watch = WatchMemory();
        Run(WlPeerDrop_routine.address, {n});
        ExpectManagerChanges(watch, {});
    }
    EXPECT_EQ(irqDepth, 0);
}

TEST_F(WlPeerDataTest, DataGoesOutAsCommand15OnTheManagersPortAndMode) {
    for (u32 i = 0; i < 64; i++) nds->ARM9Write8(kData + i, static_cast<u8>(i));
    OnGame([&] {
        u32& sp = recomp.regs[13];
        sp -= 8;
        Wr(sp, 0xABCD0028); // the destination bitmap in its low half
        // The manager's own blocks stay as they were: the command goes out
        // through the driver's.
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(WlDataSend_routine.address, {kDataRoutine, kData, 64}), 2u);
        ExpectManagerChanges(watch, {});
        sp += 8;
    });
    const std::vector<u32> blocks = SentBlocks();
    ASSERT_EQ(blocks.size(), 1u);
    const u32 b = blocks[0];
    EXPECT_EQ(Rd16(b + kDrCommand) & 0x7FFF, 15);
    const std::vector<u32> words = {kData, 64, 0x0028, kWlDataPort, kWlDataMode, kDataRoutine, 0};
    for (u32 i = 0; i < words.size(); i++) EXPECT_EQ(Rd(b + kDrParams + 4 * i), words[i]) << i;
    EXPECT_TRUE(failures.empty());

    // A refused submit (513 bytes) is reported with its result.
    OnGame([&] {
        u32& sp = recomp.regs[13];
        sp -= 8;
        Wr(sp, 0x0008);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(WlDataSend_routine.address, {kDataRoutine, kData, 513}), 6u);
        watch.ExpectUnchanged();
        sp += 8;
    });
    EXPECT_EQ(failures, (std::vector<std::vector<u32>>{{15, 6}}));
    EXPECT_TRUE(SentBlocks().empty());
}

TEST_F(WlPeerDataTest, PartsMakeAMessageOnceAllAreIn) {
    const u32 message = kWork + kWwReasm + kWlReasmMessageBytes * 6; // peer 7
    const u32 bitmap = kWork + kWwReasm + kWlReasmBitmaps + 24;
    u32 bits = 0;
    bool area = true;
    // Each part taken: its bytes at its place and its bit, nothing else.
    auto put = [&](u32 index) {
        nds->ARM9Write8(kPart + kWmPartIndex, static_cast<u8>(index));
        std::vector<u8> part;
        for (u32 i = 0; i < 6; i++) part.push_back(static_cast<u8>(0x10 * index + i));
        nds->Load(kPart + kWmPartData, part);
        fentest::MemoryWatch watch = WatchMemory();
        const u32 got = Run(WlReasmPut_routine.address, {kPart, 7});
        if (area && index < 5) {
            bits |= 1u << index;
            ExpectManagerChanges(watch, {{message + 6 * index, part}, fentest::At32(bitmap, bits)});
        } else {
            ExpectManagerChanges(watch, {});
        }
        return got;
    };
    for (u32 index : {4u, 0u, 2u, 1u}) {
        EXPECT_EQ(put(index), 0u) << index;
        EXPECT_EQ(RunChanging(WlReasmAll_routine.address, {7}, {}), 0u);
    }
    EXPECT_EQ(put(5), 0u) << "beyond the part count: refused";
    EXPECT_EQ(put(0x85), 0u) << "an index byte past 0x7F is large, not negative";
    EXPECT_EQ(Rd(kWork + kWwReasm + kWlReasmBitmaps + 24), 0x17u);
    EXPECT_EQ(put(3), message);
    EXPECT_EQ(RunChanging(WlReasmAll_routine.address, {7}, {}), 1u);
    std::vector<u8> expected;
    for (u32 index = 0; index < 5; index++)
        for (u32 i = 0; i < 6; i++) expected.push_back(static_cast<u8>(0x10 * index + i));
    EXPECT_EQ(Bytes(message, 30), expected);
    EXPECT_EQ(put(2), message) << "complete until cleared";

    // Cleared: the message's 30 bytes and the bitmap; nothing without an area.
    Fill(message + 30, 2, 0x77);
    fentest::MemoryWatch clear = WatchMemory();
    Run(WlReasmClearPeer_routine.address, {7});
    ExpectManagerChanges(clear, {fentest::ZerosAt(message, kWlReasmClearedBytes), fentest::At32(bitmap, 0)});
    EXPECT_EQ(Bytes(message, 32), (std::vector<u8>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,
                                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x77, 0x77}));
    EXPECT_EQ(Rd(kWork + kWwReasm + kWlReasmBitmaps + 24), 0u);
    // Every part but the last: not complete.
    bits = 0;
    for (u32 index : {0u, 1u, 2u, 3u}) EXPECT_EQ(put(index), 0u) << index;
    EXPECT_EQ(RunChanging(WlReasmAll_routine.address, {7}, {}), 0u);
    Wr(kReasmRecord + kWrArea, 0);
    area = false;
    EXPECT_EQ(put(0), 0u);
    fentest::MemoryWatch none = WatchMemory();
    Run(WlReasmClearPeer_routine.address, {7});
    none.ExpectUnchanged();
    // A part count of 0 or below counts as complete.
    Wr(kReasmRecord + kWrPartCount, 0);
    Wr(kReasmRecord + kWrArea, kWork + kWwReasm);
    EXPECT_EQ(RunChanging(WlReasmAll_routine.address, {7}, {}), 1u);
    Wr(kReasmRecord + kWrPartCount, 0xFFFFFFFF);
    EXPECT_EQ(RunChanging(WlReasmAll_routine.address, {7}, {}), 1u);
    // ... yet has no place for a part: the count compares as a signed word, its high half included.
    for (u32 count : {0u, 0xFFFFFFE2u}) {
        Wr(kReasmRecord + kWrPartCount, count);
        nds->ARM9Write8(kPart + kWmPartIndex, 0);
        EXPECT_EQ(RunChanging(WlReasmPut_routine.address, {kPart, 7}, {}), 0u) << count;
    }
}

} // namespace
} // namespace wl_peer_data_test
