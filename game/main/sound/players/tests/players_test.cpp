// Player blocks: creation into the player list (and a full heap), destruction
// and the list's relinking, the track start values field by field, program
// selection with the instrument's modulator descriptions, and the player
// volume against a host model of the truncating divisions.
#include <map>

#include "game/main/sound/tests/engine_fixture.h"

namespace players_test {
namespace {
using namespace soundtest;

constexpr u32 kBankAt = kEngineData + 0x1000, kEvent = kEngineData;
constexpr u16 kBankId = 3;

class PlayersTest : public EngineTest {
protected:
    std::vector<u32> PlayerList() {
        std::vector<u32> out;
        for (u32 p = Peek32(kPlayerList); p != 0 && out.size() < 16; p = Peek32(p + kPlNext)) out.push_back(p);
        return out;
    }
    void HoldNote(u32 track, u32 key) {
        Plant32(kEvent, 0);
        Put8(kEvent + kEvKey, key), Put8(kEvent + kEvVelocity, 100);
        Plant32(kEvent + kEvLength, 5);
        ASSERT_NE(Call(SndNoteAdd_routine, {track, kEvent}).r0, 0u);
    }
    // A signed division truncating toward zero, as the engine's reciprocals do.
    static s32 Trunc(s64 x, s64 d) { return static_cast<s32>(x / d); }
};

TEST_F(PlayersTest, CreateAppendsToTheListWithHeaderStartValuesAndAFullHeapChangesNothing) {
    const u32 a = Call(SndPlayerCreate_routine, {2, 0x77}).r0;
    u32 b = 0;
    {
        MemoryWatch watch = WatchMemory();
        b = Call(SndPlayerCreate_routine, {3, 0x77}).r0;
        // The record's links and each track's words are stored whole and its bytes alone: the heap hands the
        // block back cleared, where a narrower store of 0 or a wider one of a small value leaves the same bytes.
        std::map<u32, u32> widths = {{b + kPlFirst, 1}, {b + kPlTrackCount, 1}, {b + kPlNext, 4}};
        for (u32 i = 0; i < 3; i++) {
            for (u32 o : {kTrOwner, kTrChannels, kTrNotes, kTrBank, kTrInstrument, kTrPlayer})
                widths[Track(b, i) + o] = 4;
            widths[Track(b, i) + kTrIndex] = 1;
        }
        watch.ExpectFieldWidths([&widths](u32 address) {
            const auto it = widths.find(address);
            return it == widths.end() ? 0u : it->second;
        });
    }
    ASSERT_NE(a, 0u);
    ASSERT_NE(b, 0u);
    // (size: N tracks of 200 bytes after the 16-byte header, alignment, tag)
    ExpectCallsTo(SndHeapAlloc_routine, {{2 * 200 + 16, 16, 0x77}, {3 * 200 + 16, 16, 0x77}});
    EXPECT_EQ(PlayerList(), (std::vector<u32>{a, b}));
    EXPECT_EQ(b % 16, 0u);
    EXPECT_EQ(Peek8(b + kPlTrackCount), 3u);
    EXPECT_EQ(Peek8(b + kPlVolume), 100u) << "the manager's default volume";
    EXPECT_EQ(Peek8(b + kPlVolumeIndex), 1u);
    EXPECT_EQ(Peek16(b + kPlPitch), 0u);
    EXPECT_EQ(Peek8(b + kPlVolumeFactor), 127u);
    EXPECT_EQ(Peek8(b + kPlPan), 64u);
    EXPECT_EQ(Peek8(b + kPlEffVolume), 100u);
    EXPECT_EQ(Peek8(b + kPlChannelCount), kChannelCount);
    for (u32 i = 0; i < 3; i++) {
        EXPECT_EQ(Peek8(Track(b, i) + kTrIndex), i);
        EXPECT_EQ(Peek32(Track(b, i) + kTrPlayer), b);
        EXPECT_EQ(Peek32(Track(b, i) + kTrChannels), 0u);
    }
    EXPECT_EQ(Peek16(kGuard), kGuardIdle) << "the guard comes back";
    // The start values overwrite whatever the header held, bytes +9 and +10 included.
    Fill(b + kPlVolume, 10, 0xEE);
    {
        MemoryWatch watch = WatchMemory();
        Call(SndPlayerInitHeader_routine, {b, 0});
        watch.ExpectChanges({{b + kPlVolume, {100, 1, 0, 0, 127, 64, 100, 0, 0, static_cast<u8>(kChannelCount)}}});
    }

    failAllocAt = allocs + 1;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SndPlayerCreate_routine, {4, 0x77}).r0, 0u);
    watch.ExpectUnchanged();
}

TEST_F(PlayersTest, DestroyUnlinksReturnsNotesAndFreesAndAStrangerLeavesTheListAlone) {
    const u32 a = MakePlayer(1), b = MakePlayer(2), c = MakePlayer(1);
    HoldNote(Track(b, 1), 60);
    HoldNote(Track(b, 1), 62);
    ASSERT_EQ(FreeNotes(), kNotePool - 2);
    {
        // Out of the middle of the list; its notes back in the pool (as the pool's own routines leave it).
        MemoryWatch watch = WatchMemory();
        Call(SndPlayerDestroy_at_02073350_routine, {b});
        watch.ExpectChanges(
            std::vector<ChangedBytes>{At32(a + kPlNext, c), watch.Kept(kGuard, 2)} +
            watch.AsLeftWithin({{kBlock + kBlkFreeNotes, kBlock + kBlkFreeNotes + 4},
                                {kBlock + kBlkNotePool, kBlock + kBlkNotePool + kNotePool * kNoteBytes},
                                {b, b + kPlTracks + 16 * kTrackBytes}}));
    }
    EXPECT_EQ(PlayerList(), (std::vector<u32>{a, c}));
    EXPECT_EQ(FreeNotes(), kNotePool);
    EXPECT_EQ(frees, (std::vector<u32>{b}));
    ExpectCallsTo(SndEngBlockStopTracks_routine, {{b}}); // the player's own tracks stopped
    EXPECT_EQ(Peek16(kGuard), kGuardIdle);

    const u32 stranger = kEngineData + 0x800;
    Fill(stranger, kPlTracks, 0);
    {
        MemoryWatch watch = WatchMemory();
        Call(SndPlayerDestroy_at_02073350_routine, {stranger});
        watch.ExpectChanges({watch.Kept(kGuard, 2)}); // the engine guard taken and given back
    }
    EXPECT_EQ(PlayerList(), (std::vector<u32>{a, c}));

    {
        MemoryWatch watch = WatchMemory();
        Call(SndPlayerDestroy_at_02073350_routine, {a});
        watch.ExpectChanges({At32(kPlayerList, c), watch.Kept(kGuard, 2)});
    }
    EXPECT_EQ(PlayerList(), (std::vector<u32>{c})) << "the list head moves on";
}

TEST_F(PlayersTest, TrackResetGivesEveryStartValueAndReturnsTheNotes) {
    // The defaults are signed bytes: the second row's volume, pan and track volume are negative.
    struct Defaults {
        u8 bank, bankLow;
        s8 volume, pan, trackVolume;
        u8 modDepth;
        u32 bankId;
    } defaults[] = {{0x02, 0xFF, 90, 30, 100, 7, 0x01FF}, // 2 x 256 - 1
                    {0x01, 0x05, -90, -30, -112, 0x85, 0x0105}};
    for (const Defaults& d : defaults) {
        SCOPED_TRACE(d.volume);
        const u32 player = MakePlayer(2);
        const u32 track = Track(player, 1);
        Put8(kBlock + kBlkDefBank, d.bank), Put8(kBlock + kBlkDefBankLow, d.bankLow);
        Put8(kBlock + kBlkDefVolume, static_cast<u8>(d.volume)), Put8(kBlock + kBlkDefPan, static_cast<u8>(d.pan));
        Put8(kBlock + kBlkDefTrackVolume, static_cast<u8>(d.trackVolume)), Put8(kBlock + kBlkDefModDepth, d.modDepth);
        HoldNote(track, 40);
        // Every field the reset writes starts dirty, the rest keeps its bytes.
        Fill(track, kTrNotes, 0xAA);
        Plant32(track + kTrBank, 0xAAAAAAAA), Plant32(track + kTrInstrument, 0xAAAAAAAA);
        MemoryWatch watch = WatchMemory();
        Call(SndTrackReset_routine, {track, 0x12345678});
        // clang-format off
    struct Field { u32 offset, width, value; } fields[] = {
        {kTrOwner, 4, 0x12345678}, {kTrFlags, 1, 0}, {kTrByte6, 1, 0}, {kTrVoiceMode, 1, 1}, {kTrByte8, 1, 0},
        {kTrChannelCount, 1, kChannelCount}, {kTrDetune, 2, 0}, {kTrKeyLow, 1, 0}, {kTrKeyHigh, 1, 0},
        {kTrBankId, 2, d.bankId}, {kTrProgram, 2, 0}, {kTrHalf20, 2, 0}, {kTrPitchOut, 2, 0},
        {kTrVolumeOut, 2, static_cast<u16>(Trunc(d.trackVolume * d.volume * 127, kTrackVolumeDivisor))}, {kTrPanOut, 2, 64},
        {kTrPitchSweep, 4, 0}, {kTrPitchSweep + kSwTicks, 2, 0}, {kTrVolumeSweep, 4, static_cast<u32>(d.volume) << 16},
        {kTrVolumeSweep + kSwTicks, 2, 0}, {kTrPanSweep, 4, static_cast<u32>(d.pan) << 16}, {kTrPanSweep + kSwTicks, 2, 0},
        {kTrVolume, 1, static_cast<u8>(d.trackVolume)}, {kTrModDepth, 1, d.modDepth}, {kTrBend, 2, 0}, {kTrTranspose, 2, 0}, {kTrHalf86, 2, 0},
        {kTrAuxVolume, 1, 127},
        {kTrEnvOverride + kOvFlag, 1, 0}, {kTrEnvOverride + 8, 4, 0xFFFFFFFF}, {kTrEnvOverride + 12, 2, 0xFFFF},
        {kTrEnvOverride + 14, 1, 0xFF},
        {kTrChannels, 4, 0}, {kTrNotes, 4, 0}, {kTrBank, 4, 0}, {kTrInstrument, 4, 0},
        // Not the reset's: the step sizes of the sweeps, a description's waveform.
        {kTrVolumeSweep + kSwStep, 4, 0xAAAAAAAA}, {kTrLfoDescs + kDescWave, 1, 0xAA},
    };
        // clang-format on
        for (const Field& f : fields) {
            const u32 got = f.width == 4   ? Peek32(track + f.offset)
                            : f.width == 2 ? Peek16(track + f.offset)
                                           : Peek8(track + f.offset);
            EXPECT_EQ(got, f.value) << "track +" << f.offset;
        }
        {
            // The whole effect: those fields (the last two are not the reset's), the bend bytes, each description's
            // kind, the notes back in the pool as its own routines leave it, the guard given back.
            std::vector<ChangedBytes> rows;
            for (const Field& f : fields) {
                if (f.value == 0xAAAAAAAA || f.value == 0xAA) continue;
                rows.push_back(f.width == 4   ? At32(track + f.offset, f.value)
                               : f.width == 2 ? At16(track + f.offset, f.value)
                                              : At8(track + f.offset, f.value));
            }
            rows.push_back(ZerosAt(track + kTrBendRange, 8));
            rows.push_back({track + kTrEnvOverride + 1, std::vector<u8>(15, 0xFF)}); // the override afresh
            for (u32 i = 0; i < kLfos; i++)
                rows.push_back(ZerosAt(track + kTrLfoDescs + i * kDescBytes + kDescKind, 2));
            rows.push_back(watch.Kept(kGuard, 2));
            watch.ExpectChanges(
                rows + watch.AsLeftWithin({{kBlock + kBlkFreeNotes, kBlock + kBlkFreeNotes + 4},
                                           {kBlock + kBlkNotePool, kBlock + kBlkNotePool + kNotePool * kNoteBytes}}));
        }
        {
            // Each of the reset's own fields at its width (the override's bytes are its reset's, stored one by
            // one): most start values are 0 or small, where a neighbour width leaves the same bytes.
            std::map<u32, u32> widths;
            for (const Field& f : fields)
                if (f.value != 0xAAAAAAAA && f.value != 0xAA &&
                    (f.offset < kTrEnvOverride || f.offset >= kTrEnvOverride + kOvBytes))
                    widths[track + f.offset] = f.width;
            watch.ExpectFieldWidths([&widths](u32 address) {
                const auto it = widths.find(address);
                return it == widths.end() ? 0u : it->second;
            });
        }
        EXPECT_EQ(Bytes(track + kTrBendRange, 8), std::vector<u8>(8, 0));
        for (u32 i = 0; i < kLfos; i++)
            EXPECT_EQ(Bytes(track + kTrLfoDescs + i * kDescBytes + kDescKind, 2), (std::vector<u8>{0, 0})) << i;
        EXPECT_EQ(FreeNotes(), kNotePool);
        EXPECT_EQ(Peek16(kGuard), kGuardIdle);
    }
}

TEST_F(PlayersTest, ProgramTakesTheInstrumentsDescriptionsAndABanklessTrackGetsNone) {
    const std::vector<u8> pitchLfo{0, 1, 1, 3, 0x40, 0, 0, 0, 100, 0, 5, 0, 6, 0, 9, 0};
    std::vector<u8> emptyLfo(16, 0x5A); // empty by its kind byte alone: the bytes beside it are set
    emptyLfo[kDescKind] = 0;
    Instrument plain{127, {Region{}}, {}};
    Instrument withLfo{127, {Region{}}, {emptyLfo, pitchLfo}};
    MakeBank(kBankAt, kBankId, {Wave{}}, {plain, withLfo}, {{0, 0, 0, 5, 0, 3, 0, 0}});
    const u32 player = MakePlayer(1);
    const u32 track = Track(player, 0);
    // What the program set-up leaves (its own rows are checked below): program, instrument, bend range,
    // descriptions and override.
    const auto programmed = [&](MemoryWatch& watch) {
        return std::vector<ChangedBytes>{At16(track + kTrProgram, Peek16(track + kTrProgram)),
                                         At32(track + kTrInstrument, Peek32(track + kTrInstrument)),
                                         At8(track + kTrBendRange, Peek8(track + kTrBendRange))} +
               watch.AsLeftWithin({{track + kTrLfoDescs, track + kTrLfoDescs + kLfos * kDescBytes},
                                   {track + kTrEnvOverride, track + kTrEnvOverride + 16}});
    };
    Put16(track + kTrBankId, 0x5555), Plant32(track + kTrBank, 0x55555555);
    {
        // The bank, then the track's program again on it.
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        Call(SndTrackSetBank_routine, {track, kBankId});
        ExpectCallsTo(SndInstBankById_routine.address, {{kBankId}});
        watch.ExpectChanges(
            std::vector<ChangedBytes>{At16(track + kTrBankId, kBankId), At32(track + kTrBank, kBankAt)} +
            programmed(watch));
    }
    ASSERT_EQ(Peek32(track + kTrBank), kBankAt);
    Fill(track + kTrLfoDescs, 4 * kDescBytes, 0x55);
    Put8(track + kTrBendRange, 9);
    Put8(track + kTrEnvOverride + kEnvAttack, 3);
    Plant32(track + kTrInstrument, 0x55555555), Put16(track + kTrProgram, 0x5555);
    {
        // The program, its instrument and the bend range; the descriptions and the override read back below.
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SndTrackSetProgram_routine, {track, 1}).r0, 1u);
        ExpectCallsTo(SndInstBankEntryB_routine.address, {{kBankAt, 1}}); // (the track's bank, the program)
        watch.ExpectChanges(std::vector<ChangedBytes>{At16(track + kTrProgram, 1),
                                                      At32(track + kTrInstrument, Peek32(track + kTrInstrument)),
                                                      At8(track + kTrBendRange, 0)} +
                            watch.AsLeftWithin({{track + kTrLfoDescs, track + kTrLfoDescs + kLfos * kDescBytes},
                                                {track + kTrEnvOverride, track + kTrEnvOverride + 16}}));
    }
    EXPECT_EQ(Peek16(track + kTrProgram), 1u);
    EXPECT_NE(Peek32(track + kTrInstrument), 0u);
    EXPECT_EQ(Peek8(track + kTrBendRange), 0u) << "the regions' bend range again";
    // Description 0 has no source: only its kind byte goes to 0.
    std::vector<u8> kept(16, 0x55);
    kept[kDescKind] = 0;
    EXPECT_EQ(Bytes(track + kTrLfoDescs, 16), kept);
    EXPECT_EQ(Bytes(track + kTrLfoDescs + 16, 16), pitchLfo);
    EXPECT_EQ(Bytes(track + kTrLfoDescs + 32, 16), kept) << "the instrument's third description is empty too";
    EXPECT_EQ(Peek8(track + kTrEnvOverride + kEnvAttack), 0xFFu) << "the override starts afresh";

    // A program the bank lacks: no instrument, the number is kept.
    EXPECT_EQ(Call(SndTrackSetProgram_routine, {track, 7}).r0, 7u);
    EXPECT_EQ(Peek32(track + kTrInstrument), 0u);
    EXPECT_EQ(Peek16(track + kTrProgram), 7u);

    // A bank id that finds nothing, then a program: program 0, no instrument,
    // and the override is still reset.
    {
        MemoryWatch watch = WatchMemory();
        Call(SndTrackSetBank_routine, {track, 99});
        watch.ExpectChanges(std::vector<ChangedBytes>{At16(track + kTrBankId, 99), At32(track + kTrBank, 0)} +
                            programmed(watch));
    }
    EXPECT_EQ(Peek32(track + kTrBank), 0u);
    Put8(track + kTrEnvOverride + kEnvAttack, 3);
    Call(SndTrackSetProgram_routine, {track, 1});
    EXPECT_EQ(Peek16(track + kTrProgram), 0u);
    EXPECT_EQ(Peek32(track + kTrInstrument), 0u);
    EXPECT_EQ(Peek8(track + kTrEnvOverride + kEnvAttack), 0xFFu);
}

TEST_F(PlayersTest, StartSelectsBankAndProgramByOneNumberOrNoneWhenNegative) {
    Instrument one{127, {Region{}}, {}};
    MakeBank(kBankAt, kBankId, {Wave{}}, {one, one, one, one}, {{0, 0, 0, 5, 0, 3, 0, 0}});
    const u32 player = Call(SndPlayerCreate_routine, {2, 0x77}).r0;
    Put8(kMisc + 61, 0x5A);
    // The header's and both tracks' set-up are their own routines' (checked by their tests); the
    // manager's byte comes back after the reset, the channel guard after each release; nothing else.
    const auto start = [&](u32 bank) {
        MemoryWatch watch = WatchMemory();
        Call(SndPlayerStart_routine, {player, bank, 0xC0DE});
        watch.ExpectChanges(watch.AsLeftWithin({{player, player + kPlTracks + 2 * kTrackBytes}}) +
                            std::vector{watch.Kept(kMisc + 61, 1), watch.Kept(kGuard, 2)});
    };
    start(kBankId);
    for (u32 i = 0; i < 2; i++) {
        const u32 track = Track(player, i);
        EXPECT_EQ(Peek32(track + kTrOwner), 0xC0DEu);
        EXPECT_EQ(Peek16(track + kTrBankId), kBankId);
        EXPECT_EQ(Peek32(track + kTrBank), kBankAt);
        EXPECT_EQ(Peek16(track + kTrProgram), kBankId) << "the same number is the program";
        EXPECT_NE(Peek32(track + kTrInstrument), 0u);
    }
    start(0xFFFFFFFF);
    for (u32 i = 0; i < 2; i++) {
        EXPECT_EQ(Peek32(Track(player, i) + kTrBank), 0u);
        EXPECT_EQ(Peek32(Track(player, i) + kTrInstrument), 0u);
    }
    // A number past a halfword serves as its low halfword; one with only the sign bit set above
    // the bank id is negative: none.
    // The two selections run as they are, recorded: each track's bank and program from the number's
    // low halfword.
    Through(SndTrackSetBank_routine.address, &SndTrackSetBank);
    Through(SndTrackSetProgram_routine.address, &SndTrackSetProgram);
    Through(SndTrackReleaseChannels_routine.address, &SndTrackReleaseChannels);
    Through(SndTrackReset_routine.address, &SndTrackReset);
    for (u32 number : {0x00010000u | kBankId, 0x80000000u | kBankId}) {
        SCOPED_TRACE(number);
        callLog.calls.clear();
        start(number);
        // Every track released, then reset for the owner, selected or not.
        ExpectCallsTo(SndTrackReleaseChannels_routine.address, {{Track(player, 0)}, {Track(player, 1)}});
        ExpectCallsTo(SndTrackReset_routine.address, {{Track(player, 0), 0xC0DE}, {Track(player, 1), 0xC0DE}});
        std::vector<std::vector<u32>> banks, programs;
        for (u32 i = 0; i < 2 && static_cast<s32>(number) >= 0; i++) {
            banks.push_back({Track(player, i), kBankId});
            // The bank found, the bank routine programs the track's reset program (0) first.
            programs.push_back({Track(player, i), 0}), programs.push_back({Track(player, i), kBankId});
        }
        ExpectCallsTo(SndTrackSetBank_routine.address, banks);
        ExpectCallsTo(SndTrackSetProgram_routine.address, programs);
        const bool selects = static_cast<s32>(number) >= 0;
        // Track by track: released, reset, then (selected) the bank, whose own program 0 comes before the number's.
        std::vector<fentest::CallRow> order;
        for (u32 i = 0; i < 2; i++) {
            const u32 track = Track(player, i);
            order.push_back({SndTrackReleaseChannels_routine.address, {track}});
            order.push_back({SndTrackReset_routine.address, {track, 0xC0DE}});
            if (selects) {
                order.push_back({SndTrackSetBank_routine.address, {track, kBankId}});
                order.push_back({SndTrackSetProgram_routine.address, {track, 0}});
                order.push_back({SndTrackSetProgram_routine.address, {track, kBankId}});
            }
        }
        fentest::ExpectCallsAmong({SndTrackReleaseChannels_routine.address, SndTrackReset_routine.address,
                                   SndTrackSetBank_routine.address, SndTrackSetProgram_routine.address},
                                  order);
        for (u32 i = 0; i < 2; i++) {
            const u32 track = Track(player, i);
            EXPECT_EQ(Peek32(track + kTrBank), selects ? kBankAt : 0u);
            if (selects) {
                EXPECT_EQ(Peek16(track + kTrBankId), kBankId);
                EXPECT_EQ(Peek16(track + kTrProgram), kBankId);
                EXPECT_NE(Peek32(track + kTrInstrument), 0u);
            } else {
                EXPECT_EQ(Peek32(track + kTrInstrument), 0u);
            }
        }
    }
}

TEST_F(PlayersTest, SetVolumeFollowsTheTableAndTellsTheChannelsOnlyWhenAsked) {
    const u32 player = MakePlayer(2);
    for (u32 i = 0; i < 128; i++) Put8(kVolumeTable + i, 127 - i);
    Put8(kVolumeTable + 100, 0x90); // a volume byte past 0x7F: read back unsigned for the effective volume
    Put8(player + kPlVolumeFactor, static_cast<u8>(-50)); // a negative factor divides toward zero
    const u32 t0 = Track(player, 0), t1 = Track(player, 1);
    Put8(t0 + kTrVolume, 120), Plant32(t0 + kTrVolumeSweep, 100u << 16);
    Put8(t1 + kTrVolume, 0xC8), Plant32(t1 + kTrVolumeSweep, 0xFFF60000); // an unsigned 200, and -10
    Put8(t0 + kTrModDepth, 0x40), Put8(t1 + kTrModDepth, 0x7F);           // beside the volume bytes, not theirs
    Plant32(t0 + kTrChannels, Channel(2)), Plant32(Channel(2) + kChNext, Channel(5));
    Plant32(Channel(5) + kChNext, 0);

    struct Case {
        u32 index, update;
    } cases[] = {{17, 0}, {40, 1}, {100, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        // A pending note-on bit above the low byte on one channel: kept.
        Put16(Channel(2) + kChRequests, kReqPan), Put16(Channel(5) + kChRequests, 0x0100);
        Put16(t0 + kTrVolumeOut, 0x5A5A), Put16(t1 + kTrVolumeOut, 0x5A5A);
        MemoryWatch watch = WatchMemory();
        Call(SndPlayerSetVolume_routine, {player, c.index, c.update});
        const s32 volume = c.index == 100 ? 0x90 : 127 - static_cast<s32>(c.index);
        const s32 eff = Trunc(volume * -50, kEffVolumeDivisor);
        std::vector<ChangedBytes> rows = {
            At8(player + kPlVolume, static_cast<u32>(volume)), At8(player + kPlVolumeIndex, c.index),
            At8(player + kPlEffVolume, static_cast<u32>(eff)),
            At16(t0 + kTrVolumeOut, static_cast<u32>(Trunc(120 * 100 * eff, kTrackVolumeDivisor))),
            At16(t1 + kTrVolumeOut, static_cast<u32>(Trunc(200 * -10 * eff, kTrackVolumeDivisor)))};
        // Told only when asked: both channels of track 0, the bit added.
        if (c.update == 1)
            rows.push_back(At16(Channel(2) + kChRequests, kReqPan | kReqVolume)),
                rows.push_back(At16(Channel(5) + kChRequests, 0x0100 | kReqVolume));
        rows.push_back(watch.Kept(kGuard, 2)); // the guard halfword the lock puts back
        watch.ExpectChanges(rows);
    }
    EXPECT_EQ(Peek16(kGuard), kGuardIdle);
}

} // namespace
} // namespace players_test
