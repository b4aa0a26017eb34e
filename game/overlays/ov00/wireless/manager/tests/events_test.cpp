// The manager's event handler on a started manager: peers connecting and
// leaving with everything the manager keeps for them, the announce refresh
// of changed slots, the send turn through the real driver interface, failed
// commands classified for the application, and the end's wipe. The peers'
// messages and the announce packet senders run in the interpreter in the
// program; here they are doubles that keep to their contracts.
#include <gtest/gtest.h>

#include <vector>

#include "game/overlays/ov00/wireless/driver/driver_layout.h"
#include "game/overlays/ov00/wireless/manager/tests/wl_fixture.h"
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"

namespace wl_events_test {
namespace {
using namespace wltest;
using fentest::At16;
using fentest::At32;
using fentest::At8;

constexpr u32 kPeerCallback = 0x02310000, kDriverRoutine = 0x02310100;
constexpr u32 kRecord = 0x02192000, kReasmRecord = 0x02192100, kAnnounceState = 0x02192200;

struct Note {
    u32 peer, code, data;
    bool operator==(const Note&) const = default;
};

class WlEventsTest : public WlTest {
protected:
    std::vector<Note> notes;

    void SetUp() override {
        WlTest::SetUp();
        Started();
        Wr(kWork + kWwPeerCallback, kPeerCallback);
        // Notice 13's data is read while the call lasts: the class it points at.
        Fake(kPeerCallback, [this](u32* r) {
            notes.push_back({r[0], r[1], r[1] == kWlNoteFailure ? 0x10000u | Rd16(r[2]) : r[2]});
        });
        Wr(kWlReasmRecordPool, kReasmRecord);
        Wr(kReasmRecord + kWrArea, kWork + kWwReasm);
        Wr(kWlAnnounceStatePool, kAnnounceState);
        Fill(kRecord, 64, 0);
    }
    void Event(u32 code, u32 record = kRecord) { Run(WlOnEvent_routine.address, {code, record}); }
    u32 Slot(u32 i) { return kWork + kWwSlots + kWlSlotBytes * i; }
};

TEST_F(WlEventsTest, APeerThatConnectsIsNotedWithItsRecord) {
    // The peer number is a halfword: 0x10001 is peer 1.
    for (u32 n : {1u, 15u, 0u, 16u, 0x10001u}) {
        const u32 peer = n & 0xFFFF;
        if (peer >= 1 && peer <= kWlPeerCount) SetPeerState(peer, 6);
        Wr(kRecord + kWvPeer, n);
        notes.clear();
        fentest::MemoryWatch watch = WatchMemory();
        Event(kWlEventPeerConnected);
        if (peer < 1 || peer > kWlPeerCount) {
            watch.ExpectUnchanged();
            EXPECT_TRUE(notes.empty()) << n;
            continue;
        }
        watch.ExpectChanges({At32(kWork + kWwPeerStates + 4 * (peer - 1), kWlNoteConnected)});
        EXPECT_EQ(notes, (std::vector<Note>{{peer, kWlNoteConnected, kRecord}})) << n;
    }
}

TEST_F(WlEventsTest, APeerThatLeavesLosesEverythingAndItsSlotIsAnnouncedAgain) {
    Fill(kWork + kWwPeerRecords, kWwPeerStaging - kWwPeerRecords, 0x5A);
    Wr(kWork + kWwPeerCallback, kPeerCallback);
    for (u32 n = 1; n <= kWlPeerCount; n++) nds->ARM9Write8(kWork + kWwPeerSlots + n - 1, kWlNoSlot);
    // Peers 11 and 6 in slot 3: the leaving peer's bit lies in the masks' high
    // bytes, beside peer 15's, which stays.
    constexpr u32 kLeaving = 11, kBit = 1u << kLeaving, n = kLeaving - 1;
    nds->ARM9Write8(kWork + kWwPeerSlots + n, 3);
    nds->ARM9Write8(kWork + kWwPeerSlots + 5, 3);
    SetPeerState(kLeaving, kWlNoteStartRequested);
    SetPeerState(6, 6);
    nds->ARM9Write8(Slot(3) + kWsInUse, 1);
    Wr16(Slot(3) + kWsJoinedMask, 0x8041 | kBit);
    Wr16(Slot(3) + kWsReceivingMask, 0x8040 | kBit);
    Wr16(Slot(3) + kWsChangedMask, 0x1000);
    Wr16(kWork + kWwSlotPeerMask, 0x8040 | kBit);
    nds->ARM9Write8(kWork + kWwMaskCount, 2);
    Wr(kRecord + kWvPeer, 0x00030000 | kLeaving); // the peer number is the low halfword
    const u32 slot = kWwSlots + 3 * kWlSlotBytes;
    const u32 w = kWork;
    {
        fentest::MemoryWatch watch = WatchMemory();
        Event(kWlEventPeerLeft);
        EXPECT_EQ(notes, (std::vector<Note>{{kLeaving, kWlNoteLeftStarting, 0}, {kLeaving, kWlNoteLeft, kRecord}}));
        watch.ExpectChanges({At16(w + kWwPeerJoinParams + 2 * n, 0), At32(w + kWwPeerSessions + 4 * n, 0),
                             fentest::ZerosAt(w + kWwPeerRecords + n * kWlPeerRecordBytes, kWlPeerRecordBytes),
                             fentest::ZerosAt(w + kWwReasm + n * kWlReasmMessageBytes, kWlReasmClearedBytes),
                             At32(w + kWwReasm + kWlReasmBitmaps + 4 * n, 0), At16(w + kWwPeerRequests + 2 * n, 0),
                             At8(w + kWwPeerSlots + n, kWlNoSlot), At16(w + slot + kWsJoinedMask, 0x8041),
                             At16(w + slot + kWsReceivingMask, 0x8040),
                             At16(w + slot + kWsChangedMask, 0x1000 | kBit), At16(w + kWwSlotPeerMask, 0x8040),
                             At8(w + kWwMaskCount, 1), At32(w + kWwPeerStates + 4 * n, 0)});
    }

    // The next announce opportunity rebuilds slot 3's members once, then sends
    // a packet with the control block's parameters: the host and peer 6 left.
    // Peer 15 among the changed: the mask goes on as a halfword, not sign-extended.
    Wr16(Slot(3) + kWsJoinedMask, 0x0041), Wr16(Slot(3) + kWsChangedMask, 0x8008);
    Through(WlAnnounceUpdateMembers_routine.address, &WlAnnounceUpdateMembers);
    const size_t from = fentest::callLog.calls.size();
    Wr(kCtl + kWcUserWord, 0xCAFE0001);
    Wr16(kCtl + kWcTag, 0x4321);
    nds->ARM9Write8(kAnnounceState + kWasState, kWasData);
    u32 packets = 0;
    Fake(WlAnnounceSendData_routine.address, [&](u32* r) {
        packets++;
        EXPECT_EQ(r[0], 0xCAFE0001u);
        EXPECT_EQ(r[1], 0x4321u);
        EXPECT_EQ(r[2], 8u) << "WlStart's flag halfwords";
    });
    const u32 area = Slot(3) + kWsAnnounce;
    nds->ARM9Write8(area + kWaChangeCounter, 7);
    notes.clear();
    for (int i = 0; i < 2; i++) Event(kWlEventAnnounce);
    EXPECT_EQ(packets, 2u);
    EXPECT_EQ(nds->ARM9Read8(area + kWaByte856), 2) << "the host and peer 6";
    EXPECT_EQ(Rd16(area + kWaHalf858), 0x0041);
    EXPECT_EQ(Rd16(area + kWaChangedMask), 0x8008);
    // Slot 3's update (area, peer records, joined mask, changed mask), the others' apart.
    std::vector<fentest::ArgList> updates;
    for (const fentest::Call& c : CallsTo(WlAnnounceUpdateMembers_routine.address, from))
        if (c.r0 == area) updates.push_back({c.r0, c.r1, c.r2, c.r3});
    EXPECT_EQ(updates, (std::vector<fentest::ArgList>{{area, kWork + kWwPeerRecords, 0x0041, 0x8008}}));
    EXPECT_EQ(nds->ARM9Read8(area + kWaChangeCounter), 8) << "once";
    EXPECT_EQ(Bytes(area + kWaPeerRecords, kWlAnnouncePeerRecordBytes),
              Bytes(kWork + kWwPeerRecords, kWlAnnouncePeerRecordBytes));
    EXPECT_EQ(Rd16(Slot(3) + kWsChangedMask), 0);
    EXPECT_TRUE(notes.empty());
}

TEST_F(WlEventsTest, APeerLeavingWithoutASlotOrOutOfRangeKeepsTheSlotTables) {
    nds->ARM9Write8(kWork + kWwPeerSlots + 4, kWlNoSlot);
    SetPeerState(5, 6);
    Wr16(Slot(0) + kWsJoinedMask, 0x0021);
    Wr16(kWork + kWwSlotPeerMask, 0x0002);
    nds->ARM9Write8(kWork + kWwMaskCount, 1);
    Wr(kRecord + kWvPeer, 0x00020005); // peer 5, a halfword
    // Slot 255, where the no-slot byte read unsigned would lead: its masks stay.
    Wr16(Slot(kWlNoSlot) + kWsJoinedMask, 0xFFFF), Wr16(Slot(kWlNoSlot) + kWsChangedMask, 0);
    Event(kWlEventPeerLeft);
    EXPECT_EQ(Rd16(Slot(kWlNoSlot) + kWsJoinedMask), 0xFFFF);
    EXPECT_EQ(Rd16(Slot(kWlNoSlot) + kWsChangedMask), 0);
    EXPECT_EQ(notes, (std::vector<Note>{{5, kWlNoteLeft, kRecord}}));
    EXPECT_EQ(PeerState(5), 0u);
    EXPECT_EQ(Rd16(Slot(0) + kWsJoinedMask), 0x0021);
    EXPECT_EQ(Rd16(kWork + kWwSlotPeerMask), 0x0002);
    EXPECT_EQ(nds->ARM9Read8(kWork + kWwMaskCount), 1);

    notes.clear();
    for (u32 n : {0u, 16u}) {
        Wr(kRecord + kWvPeer, n);
        fentest::MemoryWatch watch = WatchMemory();
        Event(kWlEventPeerLeft);
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(notes.empty());
}

TEST_F(WlEventsTest, PeerDataGoesToTheMessageLoopAndTheFirstStepIsNotedForPeerZero) {
    std::vector<u32> records;
    Fake(WlOnPeerData_routine.address, [&](u32* r) { records.push_back(r[0]); });
    Event(kWlEventPeerData, 0x02193000);
    EXPECT_EQ(records, (std::vector<u32>{0x02193000}));

    {
        fentest::MemoryWatch watch = WatchMemory();
        Event(kWlEventFirstStep);
        watch.ExpectUnchanged(); // peer 0 keeps no state
    }
    EXPECT_EQ(notes, (std::vector<Note>{{0, kWlNoteFirstStep, kRecord}}));

    // Codes the handler does not know do nothing.
    notes.clear();
    for (u32 code : {2u, 4u, 24u, 26u, 100u, 257u, 0xFFFFFFFFu}) {
        fentest::MemoryWatch watch = WatchMemory();
        Event(code);
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(notes.empty());
    EXPECT_EQ(records.size(), 1u);
}

TEST_F(WlEventsTest, ASendOpportunityRunsTheSendTurn) {
    // Nobody waits and no slot is used: the idle message to the idle mask.
    PlantZero(kWork + kWwPeerStates, 4 * kWlPeerCount);
    PlantZero(kWork + kWwSlotCount, 1);
    Wr(kWlIdleMaskPool, 0x0006);
    Start();
    SetState(9);
    Wr16(kStatus + kDstPeerBitmap, 0x0006);
    Wr16(kCtl + kWcLinkUp, 1);
    Wr16(kCtl + kWcSendMode, 1);
    Wr(kCtl + kWcDriverRoutine, kDriverRoutine);
    Fill(kWork, 8, 0xEE);
    Event(kWlEventSendTurn);
    const std::vector<u32> words = Arm7Received();
    ASSERT_EQ(words.size(), 1u);
    const u32 b = words[0] >> 6;
    EXPECT_EQ(Rd16(b + kDrCommand) & 0x7FFF, kWlCmdData);
    EXPECT_EQ(Rd(b + kDrParams + 4), kWlControlBytes);
    EXPECT_EQ(Rd(b + kDrParams + 8), 0x0006u);
    EXPECT_EQ(nds->ARM9Read8(kWork), kWlCtrlIdle);
    EXPECT_EQ(nds->ARM9Read8(kCtl + kWcSendBusy), 1);
}

TEST_F(WlEventsTest, FailedCommandsReachTheApplicationAsAFailureClass) {
    // Refused at submission: {command, refusal code}; failed on completion: the reply record.
    struct Case {
        u32 code, half0, half2, klass;
    };
    const std::vector<Case> cases = {
        {kWlEventCmdFailed, 7, 1, 9},  {kWlEventCmdFailed, 7, 4, 9},     {kWlEventCmdFailed, 7, 6, 9},
        {kWlEventCmdFailed, 7, 9, 9},  {kWlEventCmdFailed, 7, 7, 8},     {kWlEventCmdFailed, 7, 3, 8},
        {kWlEventCmdFailed, 7, 16, 8}, {kWlEventCmdFailed, 7, 0x105, 8}, {kWlEventCmdDone, 29, 0, 9},
        {kWlEventCmdDone, 0, 1, 9},    {kWlEventCmdDone, 21, 5, 9},      {kWlEventCmdDone, 30, 0, 8},
        {kWlEventCmdDone, 1, 6, 8},    {kWlEventCmdDone, 12, 0, 8},      {kWlEventCmdDone, 0x10D, 0, 8},
    };
    for (const Case& c : cases) {
        notes.clear();
        Wr16(kRecord, c.half0);
        Wr16(kRecord + 2, c.half2);
        fentest::MemoryWatch watch = WatchMemory();
        Event(c.code);
        watch.ExpectUnchanged(); // the class lives on the handler's stack
        EXPECT_EQ(notes, (std::vector<Note>{{0, kWlNoteFailure, 0x10000u | c.klass}}))
            << c.code << " " << c.half0 << " " << c.half2;
    }
    // Called directly: the peer passed on, the class kept as a halfword on the stack.
    notes.clear();
    fentest::MemoryWatch watch = WatchMemory();
    Run(WlNotifyFailure_routine.address, {7, 0x18009});
    watch.ExpectUnchanged();
    EXPECT_EQ(notes, (std::vector<Note>{{7, kWlNoteFailure, 0x10000u | 0x8009}}));
}

TEST_F(WlEventsTest, TheEndWipesTheWorkBlockAndThenTellsTheApplication) {
    Fill(kWork, kWlWorkBytes, 0x77);
    Wr(kWork + kWwPeerCallback, kPeerCallback);
    std::vector<u8> atCall;
    Fake(kPeerCallback, [&](u32* r) {
        notes.push_back({r[0], r[1], r[2]});
        atCall = Bytes(kWork, kWlWorkBytes);
        EXPECT_EQ(Rd(kGlobals + kWgWork), 0u);
    });
    {
        fentest::MemoryWatch watch = WatchMemory();
        Event(kWlEventEnded, 0);
        // The driver area after the work block stays.
        watch.ExpectChanges({fentest::ZerosAt(kWork, kWlWorkBytes), At32(kGlobals + kWgWork, 0)});
    }
    EXPECT_EQ(notes, (std::vector<Note>{{0, kWlNoteEnded, 0}}));
    EXPECT_EQ(atCall, std::vector<u8>(kWlWorkBytes, 0));

    // Without a callback nothing is called.
    notes.clear();
    Wr(kGlobals + kWgWork, kWork);
    Fill(kWork, 64, 0x77);
    Wr(kWork + kWwPeerCallback, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Event(kWlEventEnded, 0);
    watch.ExpectChanges({fentest::ZerosAt(kWork, kWlWorkBytes), At32(kGlobals + kWgWork, 0)});
    EXPECT_TRUE(notes.empty());
}

} // namespace
} // namespace wl_events_test
