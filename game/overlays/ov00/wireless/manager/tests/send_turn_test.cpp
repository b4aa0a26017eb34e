// The send turn over overlay 0's real driver interface: what each turn sends
// (read back from the data command's request block), the encodings, the
// send mode and link checks, slot information round the slots, and image
// blocks from the real image descriptor, with a refill posted to the loader
// job when a block is not in the buffer. The block window's advance runs in
// the interpreter in the program; here it is a double.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/manager/tests/wl_fixture.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

namespace wl_send_turn_test {
namespace {
using namespace wltest;

constexpr u32 kDriverRoutine = 0x02310000, kSecondRoutine = 0x02310100, kLoader = 0x02310200,
              kEventRoutine = 0x02310300;
constexpr u32 kCursor = 0x02191000, kWorkerWord = 0x02191010, kWorker = 0x02191100, kOtherJob = 0x02191400;
constexpr u32 kIdleMask = 0x7FFE;
constexpr u32 kImage = 0x02240000, kDesc = kImage + kWiDesc, kLoc = kImage + kWiLoc;
constexpr u32 kPayload = 250;

struct Sent {
    u32 length, mask, routine;
    std::vector<u8> bytes;
};

class WlSendTurnTest : public WlTest {
protected:
    std::vector<std::vector<u32>> failures;
    std::vector<u32> advanced;

    void SetUp() override {
        WlTest::SetUp();
        Started();
        Wr(kWlIdleMaskPool, kIdleMask);
        Wr(kWlInfoCursorPool, kCursor);
        nds->ARM9Write8(kCursor, 0);
        Wr(kWlSecondModeRoutinePool, kSecondRoutine);
        Wr(kWlLoaderRoutinePool, kLoader);
        Wr(kCtl + kWcEventCallback, kEventRoutine);
        Fake(kEventRoutine, [this](u32* r) {
            EXPECT_EQ(r[0], kWlEventCmdFailed);
            failures.push_back({Rd16(r[1]), Rd16(r[1] + 2)});
        });
        Fake(kDriverRoutine, [](u32*) {});
        Fake(WlSlotAdvanceBlock_routine.address, [this](u32* r) { advanced.push_back(r[0]); });
        // The driver up as a host with every peer present, the link up.
        Start();
        SetState(9);
        Wr16(kStatus + kDstPeerBitmap, 0xFFFE);
        Wr16(kCtl + kWcLinkUp, 1);
        Wr16(kCtl + kWcSendMode, 1);
        Wr(kCtl + kWcDriverRoutine, kDriverRoutine);
        Wr(kWork + kWwPayloadSize, kPayload);
        for (u32 n = 1; n <= kWlPeerCount; n++) nds->ARM9Write8(kWork + kWwPeerSlots + n - 1, kWlNoSlot);
        PlantZero(kWork + kWwPeerStates, 4 * kWlPeerCount); // no peer waiting until a case says so
        PlantZero(kWork + kWwSlotCount, 1);                 // and no slot in use
        PlantZero(kWork + kWwSlots, kWlSlotBytes * kWlSlotCount);
    }
    // The data commands sent since the last look; each is answered.
    std::vector<Sent> SentNow() {
        std::vector<Sent> out;
        for (u32 word : Arm7Received()) {
            const u32 b = word >> 6;
            EXPECT_EQ(Rd16(b + kDrCommand) & 0x7FFF, kWlCmdData);
            const u32 p = b + kDrParams;
            EXPECT_EQ(Rd(p), kWork) << "sent from the send buffer";
            EXPECT_EQ(Rd(p + 12), kWlDataPort);
            EXPECT_EQ(Rd(p + 16), kWlDataMode);
            out.push_back({Rd(p + 4), Rd(p + 8), Rd(p + 20), Bytes(kWork, Rd(p + 4))});
            Arm7Reply(b, 0);
        }
        return out;
    }
    void Turn() { Run(WlOnSendTurn_routine.address, {}); }
    u32 Slot(u32 i) { return kWork + kWwSlots + kWlSlotBytes * i; }
    void UseSlot(u32 i) {
        nds->ARM9Write8(Slot(i) + kWsInUse, 1);
        nds->ARM9Write8(kWork + kWwSlotCount, nds->ARM9Read8(kWork + kWwSlotCount) + 1);
    }
    void Peer(u32 n, u32 state, u32 slot) {
        SetPeerState(n, state);
        nds->ARM9Write8(kWork + kWwPeerSlots + n - 1, static_cast<u8>(slot));
    }
    // An image of three segments, 352, 600 and 250 bytes (blocks 0-1, 2-4, 5),
    // the header at archive offset 0, the programs at 0x11000 and 0x18000 (past 16 bits); the
    // descriptor holds all three, each byte the low byte of its archive offset
    // plus the segment number.
    void PlantImage(u32 i) {
        const u32 s = Slot(i);
        const u32 sizes[3] = {352, 600, 250}, bases[3] = {0, 352, 952}, first[3] = {0, 2, 5};
        const u32 receive[3] = {0x023FF000, 0x02004000, 0x02100000}, archive[3] = {0, 0x11000, 0x18000};
        for (u32 k = 0; k < 3; k++) {
            Wr(s + kWsSegments + kWgdBytes * k + kWgdReceive, receive[k]);
            Wr(s + kWsSegments + kWgdBytes * k + kWgdSize, sizes[k]);
            Wr(s + kWsSegmentBase + 4 * k, bases[k]);
            Wr16(s + kWsFirstBlock + 2 * k, first[k]);
            Wr(kLoc + 4 * k, archive[k]);
        }
        Wr16(s + kWsTotalBlocks, 6);
        Wr(s + kWsLoadDesc, kDesc);
        Wr(s + kWsLocation, kLoc);
        Fill(kDesc, kWiDescBytes, 0);
        u32 at = kImage + kWiData;
        for (u32 k = 0; k < 3; k++) {
            Entry(k, archive[k], sizes[k], at, kWePermanent);
            for (u32 b = 0; b < sizes[k]; b++) nds->ARM9Write8(at + b, static_cast<u8>(archive[k] + b + k));
            at += sizes[k];
        }
    }
    void Entry(u32 e, u32 offset, u32 length, u32 address, u32 kind) {
        const u32 a = kDesc + kWdEntries + kWdEntryBytes * e;
        Wr(a + kWeOffset, offset), Wr(a + kWeLength, length), Wr(a + kWeAddress, address), Wr(a + kWeKind, kind);
    }
    static std::vector<u8> Block(u32 slot, u32 block, u32 archive, u32 k, u32 length) {
        std::vector<u8> out = {kWlCtrlBlock, static_cast<u8>(slot), 0, static_cast<u8>(block), 0, 0};
        out.resize(5);
        for (u32 b = 0; b < length; b++) out.push_back(static_cast<u8>(archive + b + k));
        return out;
    }
};

TEST_F(WlSendTurnTest, EachTurnSendsOneControlMessageToTheFirstWaitingGroup) {
    struct Case {
        std::vector<u32> states; // peers 1 to 5
        u32 type, mask, last;    // last: peer 15's state
        u32 ninth = 0;           // peer 9's state
    };
    const std::vector<Case> cases = {
        {{8, 2, 11, 4, 0}, kWlCtrlStart, 0x0002, 0},
        {{0, 2, 11, 4, 2}, kWlCtrlConnected, 0x0024, 0},
        {{0, 0, 11, 4, 0}, kWlCtrlFull, 0x0008, 0},
        {{0, 0, 0, 4, 4}, kWlCtrlRefused, 0x0030, 0},
        {{0, 0, 0, 0, 0}, kWlCtrlIdle, kIdleMask, 0},
        {{6, 7, 10, 14, 3}, kWlCtrlIdle, kIdleMask, 0},
        {{9, 12, 13, 1, 255}, kWlCtrlIdle, kIdleMask, 0},
        {{0, 0, 0, 0, 0}, kWlCtrlStart, 0x8000, 8},
        {{0, 0, 0, 0, 0}, kWlCtrlFull, 0x8000, 11},
        {{5, 0, 0, 0, 0}, kWlCtrlIdle, kIdleMask, 0},
        // Only the high byte of the mask set: each group's whole halfword decides.
        {{0, 0, 0, 0, 0}, kWlCtrlConnected, 0x8000, 2},
        {{0, 0, 0, 0, 0}, kWlCtrlRefused, 0x8000, 4},
        // Two peers past 8 in one group: the halfword gathers both.
        {{0, 0, 0, 0, 0}, kWlCtrlStart, 0x8200, 8, 8},
        {{0, 0, 0, 0, 0}, kWlCtrlConnected, 0x8200, 2, 2},
    };
    Spy(SysDCacheFlushRange_routine.address); // the test console keeps no data cache
    for (const Case& c : cases) {
        Fill(kWork, 8, 0xEE);
        for (u32 n = 1; n <= 5; n++) SetPeerState(n, c.states[n - 1]);
        SetPeerState(kWlPeerCount, c.last);
        SetPeerState(9, c.ninth);
        fentest::callLog.calls.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Turn();
        // The message's whole cache lines are cleaned before the driver reads it.
        ExpectCallsTo(SysDCacheFlushRange_routine.address, {{kWork, 32}});
        // Only the type byte of the send buffer and the busy flag; the masks are the turn's stack.
        ExpectManagerChanges(watch, {fentest::At8(kWork, c.type), fentest::At8(kCtl + kWcSendBusy, 1)});
        const std::vector<Sent> sent = SentNow();
        ASSERT_EQ(sent.size(), 1u) << c.type;
        EXPECT_EQ(sent[0].length, kWlControlBytes);
        EXPECT_EQ(sent[0].mask, c.mask) << c.type;
        EXPECT_EQ(sent[0].routine, kDriverRoutine);
        EXPECT_EQ(sent[0].bytes[0], c.type);
        EXPECT_EQ(nds->ARM9Read8(kCtl + kWcSendBusy), 1);
        nds->ARM9Write8(kCtl + kWcSendBusy, 0);
    }
    EXPECT_TRUE(advanced.empty()) << "no slot has receiving peers";
    EXPECT_TRUE(failures.empty());
}

TEST_F(WlSendTurnTest, OnlyABlockMessageEncodesMoreThanItsType) {
    constexpr u32 kRecord = 0x02191800, kBuffer = 0x02191900;
    Wr16(kRecord + kWcmFirst, 0x1234);
    Wr16(kRecord + kWcmSecond, 0xABCD);
    for (u32 type = 0; type <= 9; type++) {
        nds->ARM9Write8(kRecord + kWcmType, static_cast<u8>(type));
        fentest::MemoryWatch watch = WatchMemory();
        const u32 end = Run(WlEncodeControl_routine.address, {kRecord, kBuffer});
        if (type == kWlCtrlBlock) {
            EXPECT_EQ(end, kBuffer + 5);
            watch.ExpectChanges({{kBuffer, {static_cast<u8>(type), 0x34, 0x12, 0xCD, 0xAB}}});
        } else {
            EXPECT_EQ(end, type == 0 || type >= 7 ? 0u : kBuffer + 1) << type;
            watch.ExpectChanges({fentest::At8(kBuffer, type)});
        }
    }
}

TEST_F(WlSendTurnTest, SendingNeedsTheLinkNoPendingEndAndAKnownMode) {
    struct Case {
        u32 linkUp, stop, mode, result, routine; // routine 0: nothing sent
    };
    const std::vector<Case> cases = {
        {1, 0, 1, 0, kDriverRoutine},
        {1, 0, 2, 0, kSecondRoutine},
        {2, 2, 1, 0, kDriverRoutine},
        {0, 0, 1, 1, 0},
        {1, 1, 1, 1, 0},
        {1, 0, 0, 1, 0},
        {1, 0, 3, 1, 0},
        // Each is a whole halfword: link up 0x100 is up, an end flag or a mode of 0x101 is not 1.
        {0x0100, 0, 1, 0, kDriverRoutine},
        {1, 0x0101, 1, 0, kDriverRoutine},
        {1, 0, 0x0101, 1, 0},
    };
    // The driver keeps only the mask's low half: the data command's own call shows what went in.
    Through(WlDataSend_routine.address, &WlDataSend);
    for (const Case& c : cases) {
        Wr16(kCtl + kWcLinkUp, c.linkUp);
        Wr16(kCtl + kWcStopPending, c.stop);
        Wr16(kCtl + kWcSendMode, c.mode);
        nds->ARM9Write8(kCtl + kWcSendBusy, 0);
        const size_t from = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        // Length and mask are taken as halfwords.
        EXPECT_EQ(Run(WlSendToPeers_routine.address, {kWork, 0x10040, 0xABCD0028}), c.result);
        const std::vector<fentest::Call> sends = CallsTo(WlDataSend_routine.address, from);
        ASSERT_EQ(sends.size(), c.routine ? 1u : 0u);
        // (routine, buffer, length; stack: mask)
        if (c.routine) {
            EXPECT_EQ((std::vector<u32>{sends[0].r0, sends[0].r1, sends[0].r2, sends[0].stack[0]}),
                      (std::vector<u32>{c.routine, kWork, 0x40, 0x0028}));
        }
        if (c.routine)
            ExpectManagerChanges(watch, {fentest::At8(kCtl + kWcSendBusy, 1)});
        else
            ExpectManagerChanges(watch, {});
        const std::vector<Sent> sent = SentNow();
        ASSERT_EQ(sent.size(), c.routine ? 1u : 0u) << c.linkUp << c.stop << c.mode;
        EXPECT_EQ(nds->ARM9Read8(kCtl + kWcSendBusy), c.routine ? 1 : 0);
        if (!c.routine) continue;
        EXPECT_EQ(sent[0].routine, c.routine);
        EXPECT_EQ(sent[0].length, 0x40u);
        EXPECT_EQ(sent[0].mask, 0x0028u);
    }
    // A refusal of the driver is passed up; the send is not busy.
    Wr16(kCtl + kWcLinkUp, 1);
    Wr16(kCtl + kWcStopPending, 0);
    Wr16(kCtl + kWcSendMode, 1);
    nds->ARM9Write8(kCtl + kWcSendBusy, 0);
    {
        const size_t from = fentest::callLog.calls.size();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlSendToPeers_routine.address, {kWork, 513, 0x0008}), 6u);
        ExpectManagerChanges(watch, {});
        const std::vector<fentest::Call> sends = CallsTo(WlDataSend_routine.address, from);
        ASSERT_EQ(sends.size(), 1u);
        EXPECT_EQ((std::vector<u32>{sends[0].r0, sends[0].r1, sends[0].r2, sends[0].stack[0]}),
                  (std::vector<u32>{kDriverRoutine, kWork, 513, 0x0008}));
    }
    EXPECT_TRUE(SentNow().empty());
    EXPECT_EQ(nds->ARM9Read8(kCtl + kWcSendBusy), 0);
    EXPECT_EQ(failures, (std::vector<std::vector<u32>>{{kWlCmdData, 6}}));
}

TEST_F(WlSendTurnTest, SlotInformationGoesRoundTheSlotsWithWaitingPeers) {
    for (u32 i : {2u, 5u, 9u}) {
        UseSlot(i);
        for (u32 b = 0; b < kWlSlotInfoBytes; b++) nds->ARM9Write8(Slot(i) + b, static_cast<u8>(i * 16 + b));
    }
    Peer(1, 5, 5), Peer(2, 5, 2), Peer(3, 5, 5), Peer(4, 6, 5), Peer(6, 5, 11); // slot 11 is not in use
    auto info = [&](u32 i) {
        std::vector<u8> out = {kWlCtrlSlotInfo};
        for (u32 b = 0; b < kWlSlotInfoBytes; b++) out.push_back(static_cast<u8>(i * 16 + b));
        return out;
    };
    nds->ARM9Write8(kCursor, 2);
    const std::vector<std::pair<u32, u32>> expected = {{5, 0x000A}, {2, 0x0004}, {5, 0x000A}};
    for (const auto& [slot, mask] : expected) {
        fentest::MemoryWatch watch = WatchMemory();
        Turn();
        // The byte copy's halfword tail puts the byte after the record back.
        ExpectManagerChanges(watch, {fentest::At8(kCursor, slot),
                                     {kWork, info(slot)},
                                     watch.Kept(kWork + 1 + kWlSlotInfoBytes, 1),
                                     fentest::At8(kCtl + kWcSendBusy, 1)});
        const std::vector<Sent> sent = SentNow();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].length, 234u);
        EXPECT_EQ(sent[0].mask, mask) << slot;
        EXPECT_EQ(std::vector<u8>(sent[0].bytes.begin(), sent[0].bytes.begin() + 229), info(slot)) << slot;
        EXPECT_EQ(nds->ARM9Read8(kCursor), slot);
    }
    // Peers waiting only for a slot not in use: nothing to send.
    Peer(1, 0, 5), Peer(2, 0, 2), Peer(3, 0, 5);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlSendSlotInfo_routine.address, {}), kWlNothingSent);
        ExpectManagerChanges(watch, {});
    }
    EXPECT_TRUE(SentNow().empty());
    EXPECT_EQ(nds->ARM9Read8(kCursor), 5);
    // A peer past 8 the only one waiting: the turn's halfword of waiting peers still sends its slot's.
    Peer(6, 0, kWlNoSlot), Peer(12, 5, 9);
    Turn();
    const std::vector<Sent> sent = SentNow();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].mask, 0x1000u);
    EXPECT_EQ(std::vector<u8>(sent[0].bytes.begin(), sent[0].bytes.begin() + 229), info(9));
    EXPECT_EQ(nds->ARM9Read8(kCursor), 9);
}

TEST_F(WlSendTurnTest, ABlocksPlaceFollowsItsSegment) {
    PlantImage(0);
    constexpr u32 kOut = 0x02191800;
    struct Case {
        u32 block, found, receive, length, offset, k;
    };
    const std::vector<Case> cases = {
        {0, 1, 0x023FF000, 250, 0, 0},   {1, 1, 0x023FF000 + 250, 102, 250, 0},
        {2, 1, 0x02004000, 250, 352, 1}, {4, 1, 0x02004000 + 500, 100, 852, 1},
        {5, 1, 0x02100000, 250, 952, 2}, {6, 0, 0, 0, 0, 0},
        {0x10002, 0, 0, 0, 0, 0},
    };
    // Each block's location, or nothing written for a block the slot does not hold.
    const auto locate = [this](const std::vector<Case>& rows) {
        for (const Case& c : rows) {
            PlantDistinct(kOut, kWlBlockLocationBytes, c.block);
            fentest::MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Run(WlSlotLocateBlock_routine.address, {kOut, Slot(0) + kWsSegmentBase, c.block, Slot(0)}),
                      c.found)
                << c.block;
            if (!c.found) {
                watch.ExpectUnchanged();
                continue;
            }
            // The segment number is a byte: the three after it are kept.
            watch.ExpectChanges(
                {fentest::At32(kOut + kWbReceive, c.receive), fentest::At32(kOut + kWbLength, c.length),
                 fentest::At32(kOut + kWbImageOffset, c.offset), fentest::At8(kOut + kWbSegment, c.k)});
        }
    };
    locate(cases);
    // A total past 255 blocks is read whole: block 5 is within 0x105.
    Wr16(Slot(0) + kWsTotalBlocks, 0x105);
    PlantDistinct(kOut, kWlBlockLocationBytes, 9);
    EXPECT_EQ(Run(WlSlotLocateBlock_routine.address, {kOut, Slot(0) + kWsSegmentBase, 5, Slot(0)}), 1u);
    EXPECT_EQ(Rd(kOut + kWbReceive), 0x02100000u);
    // A first segment that starts past block 0 holds no block 0.
    Wr16(Slot(0) + kWsFirstBlock, 1);
    EXPECT_EQ(Run(WlSlotLocateBlock_routine.address, {kOut, Slot(0) + kWsSegmentBase, 0, Slot(0)}), 0u);
    // An image past 64 KiB in blocks past 255: first blocks, segment sizes and bases read whole.
    const u32 sizes[3] = {0x20000, 0x12345, 500}, bases[3] = {0, 0x20000, 0x32345}, first[3] = {0, 0x20C, 0x337};
    const u32 receive[3] = {0x02200000, 0x02240000, 0x02260000};
    for (u32 k = 0; k < 3; k++) {
        Wr(Slot(0) + kWsSegments + kWgdBytes * k + kWgdReceive, receive[k]);
        Wr(Slot(0) + kWsSegments + kWgdBytes * k + kWgdSize, sizes[k]);
        Wr(Slot(0) + kWsSegmentBase + 4 * k, bases[k]);
        Wr16(Slot(0) + kWsFirstBlock + 2 * k, first[k]);
    }
    Wr16(Slot(0) + kWsTotalBlocks, 0x339);
    const std::vector<Case> large = {
        {0x300, 1, 0x02240000 + 244 * 250, 250, 0x20000 + 244 * 250, 1},
        {0x336, 1, 0x02240000 + 298 * 250, 0x12345 - 298 * 250, 0x20000 + 298 * 250, 1}, // the segment's rest
        {0x20B, 1, 0x02200000 + 523 * 250, 250, 523 * 250, 0},
        {0x338, 1, 0x02260000 + 250, 250, 0x32345 + 250, 2},
        {0x339, 0, 0, 0, 0, 0},
    };
    locate(large);
}

TEST_F(WlSendTurnTest, BlocksGoRoundTheSlotsWithReceivingPeersFromTheImageBuffer) {
    PlantImage(1);
    for (u32 i : {1u, 4u, 9u}) UseSlot(i);
    PlantZero(kWork + kWwBlockCursor, 1); // the last block went from slot 0
    // Slot 9 has the same image; slot 4 has no receiving peer.
    for (u32 field = kWsSegments; field < kWsInUse; field++)
        nds->ARM9Write8(Slot(9) + field, nds->ARM9Read8(Slot(1) + field));
    Wr(Slot(9) + kWsLoadDesc, kDesc);
    Wr(Slot(9) + kWsLocation, kLoc);
    Wr16(Slot(1) + kWsReceivingMask, 0x0006);
    Wr16(Slot(9) + kWsReceivingMask, 0x0100);
    Wr16(Slot(4) + kWsJoinedMask, 0x0020); // joined, not receiving: the mask after it is no receiver
    Wr16(Slot(1) + kWsCurrentBlock, 1);
    Wr16(Slot(9) + kWsCurrentBlock, 3);
    // The halfwords after them hold values of their own: a block asked for, peers joined.
    Wr16(Slot(1) + kWsRequestedBlock, 4), Wr16(Slot(9) + kWsRequestedBlock, 5);
    Wr16(Slot(1) + kWsJoinedMask, 0x000E), Wr16(Slot(9) + kWsJoinedMask, 0x0300);
    struct Step {
        u32 slot, mask;
        std::vector<u8> bytes;
    };
    const std::vector<Step> steps = {{1, 0x0006, Block(1, 1, 250, 0, 102)},
                                     {9, 0x0100, Block(9, 3, 0x11000 + 250, 1, 250)},
                                     {1, 0x0006, Block(1, 1, 250, 0, 102)}};
    for (const Step& s : steps) {
        fentest::MemoryWatch watch = WatchMemory();
        Turn();
        // The header and the block's bytes in the send buffer, the cursor at the slot sent.
        ExpectManagerChanges(watch, {{kWork, s.bytes},
                                     watch.Kept(kWork + static_cast<u32>(s.bytes.size()), 1),
                                     fentest::At8(kWork + kWwBlockCursor, s.slot),
                                     fentest::At8(kCtl + kWcSendBusy, 1)});
        const std::vector<Sent> sent = SentNow();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].length, s.bytes.size() + 1) << "the block's own length and the 6 header bytes";
        EXPECT_EQ(sent[0].mask, s.mask);
        EXPECT_EQ(std::vector<u8>(sent[0].bytes.begin(), sent[0].bytes.begin() + 5),
                  std::vector<u8>(s.bytes.begin(), s.bytes.begin() + 5));
        EXPECT_EQ(std::vector<u8>(sent[0].bytes.begin() + 5, sent[0].bytes.end() - 1),
                  std::vector<u8>(s.bytes.begin() + 5, s.bytes.end()))
            << s.slot;
        EXPECT_EQ(nds->ARM9Read8(kWork + kWwBlockCursor), s.slot);
    }
    EXPECT_EQ(advanced, (std::vector<u32>{1, 9, 1}));

    // A current block past the image: nothing is sent but the idle message.
    Wr16(Slot(9) + kWsCurrentBlock, 6);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Turn();
        ExpectManagerChanges(watch, {fentest::At8(kWork, kWlCtrlIdle), fentest::At8(kWork + kWwBlockCursor, 9),
                                     fentest::At8(kCtl + kWcSendBusy, 1)});
    }
    const std::vector<Sent> sent = SentNow();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].bytes[0], kWlCtrlIdle);
    EXPECT_EQ(sent[0].mask, kIdleMask);

    // Slots in use with no receiving peer: one round of the cursor, back where it was, nothing sent.
    Wr16(Slot(1) + kWsReceivingMask, 0), Wr16(Slot(9) + kWsReceivingMask, 0);
    const std::vector<u32> before = advanced;
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlSendNextBlock_routine.address, {}), kWlNothingSent);
        ExpectManagerChanges(watch, {watch.Kept(kWork + kWwBlockCursor, 1)});
    }
    EXPECT_TRUE(SentNow().empty());
    EXPECT_EQ(advanced, before) << "no block advanced";
}

TEST_F(WlSendTurnTest, ABlockNotInTheBufferIsRefilledByTheLoaderJob) {
    PlantImage(3);
    UseSlot(3);
    Wr16(Slot(3) + kWsReceivingMask, 0x0010);
    Wr16(Slot(3) + kWsCurrentBlock, 3); // the first program's bytes 250 to 499
    // The first program only partly cached: two replaceable 512-byte blocks elsewhere.
    // The lowest first: a later, higher one must not displace it.
    Entry(1, 0x11200, 512, 0x02250200, kWeCached);
    Entry(2, 0x20400, 512, 0x02250000, kWeCached); // higher, though its low half is lower
    Entry(3, 0x18000, 250, 0x02250400, kWePermanent);
    Wr(kDesc + kWdRefillWait, 2);
    // The worker exists and is busy with another job.
    for (u32 pool : {kWlWorkerExistsWordPool}) Wr(pool, kWorkerWord);
    Wr(kWorkerWord, kWorker);
    Wr(kWorker + kWkQueue, kOtherJob);
    Wr(kOtherJob + kWjNext, 0);
    Wr(kOtherJob + kWjPriority, 2 << 1 | kWjQueued);
    const u32 job = kWork + kWwLoaderJob;
    PlantDistinct(job, 24, 7);
    Wr(job + kWjPriority, 0);      // not queued
    Wr(job + kWjNext, 0x80011400); // a stale link, above every entry's offset

    auto idleOnly = [&](const char* what) {
        Turn();
        const std::vector<Sent> sent = SentNow();
        ASSERT_EQ(sent.size(), 1u) << what;
        EXPECT_EQ(sent[0].bytes[0], kWlCtrlIdle) << what;
    };
    // Two misses count the wait down; the second schedules the refill of the
    // lowest replaceable block from the block's offset, 32-aligned.
    // The descriptor's wait and its entries' words.
    const auto descWords = [](u32 a) -> u32 {
        return (a >= kDesc + kWdRefillWait && a < kDesc + kWdRefillWait + 4) ||
                       (a >= kDesc + kWdEntries && a < kDesc + kWdEntries + kWdEntryBytes * kWdEntryCount)
                   ? 4
                   : 0;
    };
    {
        fentest::MemoryWatch watch = WatchMemory();
        idleOnly("first miss");
        watch.ExpectFieldWidths(descWords); // 1 over 2 reads back the same at a halfword
    }
    EXPECT_EQ(Rd(kDesc + kWdRefillWait), 1u);
    EXPECT_EQ(Rd(job + kWjPriority), 0u);
    const u32 entry = kDesc + kWdEntries + kWdEntryBytes * 1;
    {
        for (u32 i = 1; i < 5; i++) nds->ARM9Write8(kWork + i, 0x5A); // the first miss's message fields apart
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(WlSendNextBlock_routine.address, {}), kWlNothingSent) << "second miss";
        // The block message (slot 3, block 3) is encoded before the copy finds the
        // block missing (the idle message of the first miss left a 0 there); the
        // cursor goes round all 16 slots back to slot 3; the entry keeps its length
        // and address; the job is queued behind the busier one.
        watch.ExpectChanges(
            {fentest::At8(kWork, kWlCtrlBlock), fentest::At16(kWork + 1, 3), fentest::At16(kWork + 3, 3),
             watch.Kept(kWork + kWwBlockCursor, 1), fentest::At32(kDesc + kWdRefillWait, kWlRefillWait),
             fentest::At32(entry + kWeKind, kWeLoading), fentest::At32(entry + kWeOffset, (0x11000u + 250) & ~31u),
             fentest::At32(job + kWjNext, 0), fentest::At32(job + kWjPriority, kWlLoaderPriority << 1 | kWjQueued),
             fentest::At32(job + kWjRoutine, kLoader), fentest::At32(job + kWjDone, 0),
             fentest::At32(job + kWjEntry, entry), fentest::At32(job + kWjDesc, kDesc),
             fentest::At32(kOtherJob + kWjNext, job)});
        // The descriptor's wait and the entry's kind and offset are words: 2 over 1, 1 over 2 and
        // 0x110E0 over 0x11200 read back the same at a halfword.
        watch.ExpectFieldWidths(descWords);
        ExpectManagerWidths(watch);
    }
    EXPECT_TRUE(SentNow().empty());
    // While the job is queued nothing more is scheduled.
    idleOnly("queued");
    EXPECT_EQ(Rd(kDesc + kWdRefillWait), kWlRefillWait);

    // The worker ran the job: the block is there now.
    Wr(job + kWjPriority, 0);
    Wr(entry + kWeKind, kWeCached);
    for (u32 b = 0; b < 512; b++) nds->ARM9Write8(0x02250200 + b, static_cast<u8>(0x110E0 + b + 1));
    Turn();
    const std::vector<Sent> sent = SentNow();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].length, 256u);
    const std::vector<u8> expected = Block(3, 3, 0x11000 + 250, 1, 250);
    EXPECT_EQ(std::vector<u8>(sent[0].bytes.begin() + 5, sent[0].bytes.end() - 1),
              std::vector<u8>(expected.begin() + 5, expected.end()));
    EXPECT_EQ(Rd(kDesc + kWdRefillWait), 0u);
    EXPECT_EQ(irqDepth, 0);

    // A miss with no replaceable block left is a fatal stop.
    Wr(job + kWjPriority, 0);
    Wr16(Slot(3) + kWsCurrentBlock, 4);
    Entry(2, 0x11200, 512, 0x02250200, kWePermanent);
    Entry(1, 0x11400, 512, 0x02250000, kWeLoading);
    expectHang = true;
    maxSlices = 2000;
    Turn();
    EXPECT_FALSE(finished) << "halted";
}

} // namespace
} // namespace wl_send_turn_test
