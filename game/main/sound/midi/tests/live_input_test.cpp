// Live MIDI input: message assembly from the ring (status, running status,
// two-byte messages, messages split over calls, the ring's wrap), the pump's
// notes, programs, bends and controllers on a 16-track player, and the
// controller routines.
#include "game/main/sound/tests/engine_fixture.h"

namespace live_input_test {
namespace {
using namespace soundtest;

constexpr u32 kLive = kEngineData + 0x3000, kMsg = kEngineData + 0x3100, kBankAt = kEngineData + 0x1000;

class LiveInputTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Fill(kLive, 160, 0);
        Plant32(kLiveCell, kLive);
        for (u32 i = 0; i < 128; i++) Plant32(kControllerTable + 4 * i, 0);
        Plant32(kControllerTable + 4 * 7, SndLiveCtlVolume_routine.address);
        Plant32(kControllerTable + 4 * 64, SndLiveCtlPedal_routine.address);
        Plant32(kControllerTable + 4 * 120, SndLiveCtlTrackOff_routine.address);
        Plant32(kControllerTable + 4 * 123, SndLiveCtlPlayerOff_routine.address);
        Plant32(kControllerTable + 4 * 1, 0x02072F6C); // one of the routines that do nothing
    }
    // The producer's side: bytes into the ring after the unread ones.
    void Send(const std::vector<u8>& bytes) {
        u32 at = (Peek8(kLive + kLiRead) + Peek8(kLive + kLiUnread)) % 128;
        for (u8 b : bytes) Put8(kLive + kLiRing + at, b), at = (at + 1) % 128;
        Put8(kLive + kLiUnread, Peek8(kLive + kLiUnread) + bytes.size());
    }
    // One read: 0 or the message as {status, channel, data 1, data 2}.
    std::vector<u8> Read() {
        Plant32(kMsg, 0xAAAAAAAA);
        if (Call(SndLiveInputRead_routine, {kMsg}).r0 != 1) return {};
        return Bytes(kMsg, 4);
    }
    void Pump() { Call(SndLiveInputPump_routine, {}); }
};

TEST_F(LiveInputTest, ReadAssemblesMessagesWithRunningStatus) {
    using Msg = std::vector<u8>;
    {
        Plant32(kMsg, 0xAAAAAAAA);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SndLiveInputRead_routine, {kMsg}).r0, 0u);
        watch.ExpectUnchanged(); // nothing unread: neither the message nor the ring
    }

    Send({0x90, 0x3C, 0x64, 0x3E, 0x64, 0xC5, 0x10, 0x11, 0xF3, 0x01, 0x02, 0xE2, 0x00, 0x40});
    EXPECT_EQ(Read(), (Msg{0x90, 0, 0x3C, 0x64}));
    EXPECT_EQ(Read(), (Msg{0x90, 0, 0x3E, 0x64})) << "running status";
    EXPECT_EQ(Read(), (Msg{0xC0, 5, 0x10, 0x64})) << "two bytes; data 2 is the last one kept";
    EXPECT_EQ(Read(), (Msg{0xC0, 5, 0x11, 0x64})) << "running status of a two-byte message";
    EXPECT_EQ(Read(), (Msg{0xF0, 3, 0x01, 0x02}));
    EXPECT_EQ(Read(), (Msg{0xE0, 2, 0x00, 0x40}));
    EXPECT_EQ(Read(), Msg{});
    EXPECT_EQ(Peek8(kLive + kLiRead), 14u);
    EXPECT_EQ(Peek8(kLive + kLiUnread), 0u);
}

TEST_F(LiveInputTest, AMessageSplitOverCallsAndTheRingsWrap) {
    Put8(kLive + kLiRead, 126);
    Send({0x91, 0x40});
    EXPECT_EQ(Read(), std::vector<u8>{});
    EXPECT_EQ(Peek8(kLive + kLiCollected), 2u) << "the part read stays";
    EXPECT_EQ(Peek8(kLive + kLiRead), 0u) << "the index wraps at 128";
    Send({0x7F, 0x80, 0x41});
    EXPECT_EQ(Read(), (std::vector<u8>{0x90, 1, 0x40, 0x7F}));
    EXPECT_EQ(Peek8(kLive + kLiUnread), 2u) << "the next message is left in the ring";
    EXPECT_EQ(Read(), std::vector<u8>{});
    Send({0x00});
    EXPECT_EQ(Read(), (std::vector<u8>{0x80, 0, 0x41, 0x00}));
}

TEST_F(LiveInputTest, PumpPlaysNotesOnTheTrackOfEachChannel) {
    const u32 player = MakePlayer(16);
    Plant32(kLive + kLiPlayer, player);
    const u32 t0 = Track(player, 0), t3 = Track(player, 3);
    Plant32(t0 + kTrPitchSweep, 0x00050000);
    Put8(t0 + kTrFlags, kTrTie);
    // The track has no instrument to sound: the voices are only seen asked for, each on its track
    // with the note just added.
    Spy(SndNoteStartVoices_routine.address, [](u32*) {});
    Send({0x90, 60, 100, 62, 90, 0x93, 60, 80, 0xA0, 60, 1, 0xD0, 5});
    Pump();
    EXPECT_EQ(HeldKeys(t0), (std::vector<u32>{62, 60}));
    EXPECT_EQ(HeldKeys(t3), (std::vector<u32>{60}));
    const u32 newest = Peek32(t0 + kTrNotes);
    ExpectCallsTo(SndNoteStartVoices_routine,
                  {{t0, Peek32(newest + kNoteNext)}, {t0, newest}, {t3, Peek32(t3 + kTrNotes)}});
    EXPECT_EQ(Peek8(newest + kNoteVelocity), 90u);
    EXPECT_EQ(Peek32(newest), 90u << 24 | 62u << 16 | kNoteInUse << 8 | 1u) << "a note-on event is of kind 1";
    EXPECT_EQ(Peek32(newest + kNoteLength), 0u) << "live notes have no length";
    EXPECT_EQ(Peek32(t0 + kTrPitchSweep), 0x00050000u) << "no pitch sweep reset";
    EXPECT_EQ(Peek8(kLive + kLiUnread), 0u);

    // The same key again replaces the held note.
    Send({0x90, 60, 70});
    Pump();
    EXPECT_EQ(HeldKeys(t0), (std::vector<u32>{60, 62}));

    // Note-offs, both forms; the pedal holds them.
    Put8(t3 + kTrFlags, kTrPedal);
    Send({0x80, 60, 64, 0x90, 62, 0, 0x83, 60, 64});
    Pump();
    EXPECT_TRUE(HeldKeys(t0).empty());
    EXPECT_EQ(HeldKeys(t3), (std::vector<u32>{60}));
    EXPECT_EQ(FreeNotes(), kNotePool - 1);

    // A note-off for a key the track holds no note of leaves its channel of that key playing.
    Plant32(t0 + kTrChannels, Channel(2)), Plant32(Channel(2) + kChNext, 0);
    Put8(Channel(2) + kChKey, 61);
    Send({0x80, 61, 64});
    {
        MemoryWatch watch = WatchMemory();
        Pump();
        watch.ExpectChanges(watch.AsLeftWithin({{kLive, kLive + 160}}));
    }
    Plant32(t0 + kTrChannels, 0);

    // No player: the ring is left alone.
    Plant32(kLive + kLiPlayer, 0);
    Send({0x90, 64, 100});
    MemoryWatch watch = WatchMemory();
    Pump();
    watch.ExpectUnchanged();
}

TEST_F(LiveInputTest, PumpChangesProgramsBendsAndControllers) {
    MakeBank(kBankAt, 4, {Wave{}}, {Instrument{127, {Region{}}, {}}}, {{0, 0, 0, 5, 0, 3, 0, 0}});
    const u32 player = MakePlayer(16);
    Plant32(kLive + kLiPlayer, player);
    const u32 t5 = Track(player, 5), t0 = Track(player, 0);
    Call(SndTrackSetBank_routine, {t5, 4});
    Send({0xC5, 0x10});
    Pump();
    EXPECT_EQ(Peek16(t5 + kTrProgram), 16u);

    // The reader takes a byte with bit 7 set as data too: it widens unsigned.
    struct Bend {
        u8 lsb, msb;
        s16 bend;
    } bends[] = {{0x00, 0x40, 0},     {0x7F, 0x7F, 8191}, {0x00, 0x00, -8192},
                 {0x01, 0x00, -8191}, {0x80, 0x40, 0x80}, {0x00, 0x80, 0x2000}};
    for (const Bend& b : bends) {
        Send({0xE0, b.lsb, b.msb});
        Pump();
        EXPECT_EQ(static_cast<s16>(Peek16(t0 + kTrBend)), b.bend);
    }

    Put8(t0 + kTrVolume, 127), Put8(player + kPlEffVolume, 127);
    Plant32(t0 + kTrChannels, Channel(2)), Plant32(Channel(2) + kChNext, 0);
    Send({0xB0, 7, 80, 0xB0, 2, 33, 0xB0, 1, 5, 0xB0, 64, 100});
    Pump();
    EXPECT_EQ(Peek32(t0 + kTrVolumeSweep), 80u << 16);
    EXPECT_EQ(Peek32(t0 + kTrVolumeSweep + kSwTarget), 80u << 16);
    EXPECT_EQ(Peek16(t0 + kTrVolumeOut), 127u * 80 * 127 / kTrackVolumeDivisor);
    EXPECT_EQ(Peek16(Channel(2) + kChRequests), kReqVolume);
    EXPECT_EQ(Peek8(t0 + kTrFlags) & kTrPedal, kTrPedal);
    EXPECT_EQ(Peek16(kGuard), kGuardIdle);
}

TEST_F(LiveInputTest, ControllersForPedalTrackOffAndPlayerOff) {
    const u32 player = MakePlayer(16);
    Plant32(kLive + kLiPlayer, player);
    const u32 t0 = Track(player, 0), t1 = Track(player, 1);
    Send({0x90, 60, 100, 0x91, 61, 100, 0x91, 62, 100});
    Pump();
    ASSERT_EQ(FreeNotes(), kNotePool - 3);

    // Pedal down from 64 sets the flag and nothing else (the top flag bit beside it stays).
    Put8(t0 + kTrFlags, 0x80);
    CallChanging(SndLiveCtlPedal_routine, {t0, 64}, {At8(t0 + kTrFlags, 0x80 | kTrPedal)});
    // Pedal up below it releases the notes whose length is spent: all live notes (the release's
    // own bytes: the note pool, the free list and the track's list).
    MemoryWatch watch = WatchMemory();
    Call(SndLiveCtlPedal_routine, {t0, 63});
    watch.ExpectChanges(watch.AsLeftWithin({{kBlock + kBlkFreeNotes, kBlock + kBlkFreeNotes + 4},
                                            {kBlock + kBlkNotePool, kBlock + kBlkNotePool + kNotePool * kNoteBytes},
                                            {t0 + kTrNotes, t0 + kTrNotes + 4}}) +
                        std::vector<ChangedBytes>{At8(t0 + kTrFlags, 0x80)});
    EXPECT_TRUE(HeldKeys(t0).empty());

    // Track off: its channels and notes.
    Plant32(t1 + kTrChannels, Channel(4)), Plant32(Channel(4) + kChNext, 0);
    Plant32(Channel(4) + kChTrack, t1);
    Send({0xB1, 120, 0});
    Pump();
    EXPECT_TRUE(HeldKeys(t1).empty());
    EXPECT_EQ(Peek32(t1 + kTrChannels), 0u);
    EXPECT_EQ(FreeNotes(), kNotePool);
    EXPECT_EQ(Peek16(kGuard), kGuardIdle);

    // Player off: the player stopped, every note back.
    Send({0x90, 60, 100, 0x9F, 61, 100});
    Pump();
    ASSERT_EQ(FreeNotes(), kNotePool - 2);
    Send({0xB2, 123, 0});
    Pump();
    EXPECT_EQ(FreeNotes(), kNotePool);
    ExpectCallsTo(SndEngBlockStopTracks_routine, {{player}}); // (engine block)
}

} // namespace
} // namespace live_input_test
