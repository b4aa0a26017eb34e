// Notes and voices: voice start over a small bank (field by field against the
// description), the note pool, note-off, legato, the pedal and the bend.
#include <map>

#include "game/main/sound/tests/engine_fixture.h"

namespace notes_test {
namespace {
using namespace soundtest;

constexpr u32 kBankAt = kEngineData + 0x1000, kEvent = kEngineData, kWaveBase = 0x02100000;
constexpr u16 kBankId = 5;

class NotesTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Fine tunes past a byte, both signs; wave 0's data past a halfword.
        Region a{0, 63, 0, 127, 3, 0, 300, -1, 90, 20, 1, {0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 100, 0, 0, 20, 0}};
        Region b{60, 127, 0, 127, 0xC0, 1, -300, 2, 180, 100, 0x87, std::vector<u8>(16, 0)};
        Region c{0, 127, 0, 127, 2, 9, 0, 0, 127, 64, 0, std::vector<u8>(16, 0)}; // no such wave
        Instrument inst{200, {a, b, c}, {{0, 2, 1, 3, 0x40, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0}}};
        MakeBank(kBankAt, kBankId, {{1, 1, 0, 0x10100, 4, 0x40}, {3, 0, 6, 0x200, 0, 0}}, {inst},
                 {{0, 0, 0, 5, 0, 3, 0, 0}, {0, 0, 0, 8, 8, 11, 0, 0}}, kWaveBase);
        player = MakePlayer(2);
        track = Track(player, 1);
        Call(SndTrackSetBank_routine, {track, kBankId});
        ASSERT_NE(Peek32(track + kTrInstrument), 0u);
    }
    void Event(u32 key, u32 velocity, u32 length = 10) {
        Plant32(kEvent, 0);
        Put8(kEvent + kEvKey, key), Put8(kEvent + kEvVelocity, velocity);
        Plant32(kEvent + kEvLength, length);
    }
    u32 NoteOn(u32 key, u32 velocity, u32 length = 10) {
        Event(key, velocity, length);
        const u32 note = Call(SndNoteAdd_routine, {track, kEvent}).r0;
        if (note) Call(SndNoteStartVoices_routine, {track, note});
        return note;
    }
    // Releases every track's notes under a watch: each held note out of use with no length, each list onto the
    // front of the free list, each track's list empty; the guard put back.
    void ReleaseAll() {
        std::vector<ChangedBytes> rows = {};
        u32 free = Peek32(kBlock + kBlkFreeNotes);
        for (u32 i = 0; i < Peek8(player + kPlTrackCount); i++) {
            const u32 t = Track(player, i), head = Peek32(t + kTrNotes);
            if (head == 0) continue;
            u32 note = head;
            for (;; note = Peek32(note + kNoteNext)) {
                rows =
                    rows + std::vector<ChangedBytes>{At8(note + kNoteInUse, 0), At32(note + kNoteLength, 0xFFFFFFFF)};
                if (Peek32(note + kNoteNext) == 0) break;
            }
            rows = rows + std::vector<ChangedBytes>{At32(note + kNoteNext, free), At32(t + kTrNotes, 0)};
            free = head;
        }
        MemoryWatch watch = WatchMemory();
        Call(SndPlayerReleaseNotes_routine, {player});
        watch.ExpectChanges(std::vector<ChangedBytes>{watch.Kept(kGuard, 2), At32(kBlock + kBlkFreeNotes, free)} +
                            rows);
    }
    u32 player = 0, track = 0;
};

TEST_F(NotesTest, OneVoicePerRegionFilledFromRegionWaveBankAndTrack) {
    Put16(track + kTrDetune, 0xFED4); // a signed range: -300
    randoms = {8192};                 // detune (-600 x 8192) / 32768 + 300 = 150
    Put16(track + kTrBend, 0x1234);   // a bend whose offset shows every bit of the range
    Put8(track + kTrModDepth, 0xC0);  // a signed depth: -64
    Call(SndEnvOverrideReset_routine, {track + kTrEnvOverride});
    Put8(track + kTrEnvOverride + kEnvAttack, 6);
    Call(SndEnvOverrideUpdateFlag_routine, {track + kTrEnvOverride});
    Event(62, 100);
    const u32 note = Call(SndNoteAdd_routine, {track, kEvent}).r0;
    ASSERT_NE(note, 0u);
    // Bytes beside the byte fields read and beside the group key stored.
    Put8(track + kTrIndex + 1, 0x5A), Put8(kBankAt + kBankAllocCount + 1, 0x5A);
    for (u32 g = 0; g < 3; g++)
        Put8(kBankAt + 0x140 + 96 + 48 * g + kRgnGroup + 1, 0x5A),
            Put8(kBankAt + 0x140 + 96 + 48 * g + kRgnBendRange + 1, 0x5A);
    for (u32 ch : {0u, 8u}) Put16(Channel(ch) + kChGroupKey + 2, 0x5A5A);
    // Region c's wave index is a signed halfword: a negative one goes to the bank's wave lookup
    // sign-extended, which reads the offset table below its base (an empty entry there: still no wave).
    const u32 instrument = Peek32(track + kTrInstrument), regions = instrument + 96;
    Put16(regions + 2 * 48 + kRgnWave, 0x8001);
    PlantZero(Peek32(kBankAt + 16) + 2 * 0xFFFF8001u, 2);
    Plant32(track + kTrOwner, 0x13572468); // an owner word past a halfword
    Put8(instrument + kInstVolume + 1, 0x5A);
    // Region b's group 0x87 taken as a signed byte would index the entry 121 below the table: one of
    // channels 12-15 there.
    PlantBytes(Peek32(kBankAt + kBankAllocTable) - 8 * 121, {0, 0, 0, 7, 12, 15, 0, 0});
    const size_t from = callLog.calls.size();
    // Region a: allocation entry 1 (channels 8-11); region b: its group 0x87 (unsigned) is
    // past the entry count, so entry 0 (channels 0-3); region c has no wave.
    // The two voices' channels, the track's channel list and the header's start and stop masks change,
    // nothing else (the fields below).
    MemoryWatch watch = WatchMemory();
    Call(SndNoteStartVoices_routine, {track, note});
    watch.ExpectChanges(watch.AsLeftWithin({{kHeader + kHdrStartMask, kHeader + kHdrStopMaskB + 2},
                                            {Channel(0), Channel(0) + kChannelBytes},
                                            {Channel(8), Channel(8) + kChannelBytes},
                                            {track, track + kTrackBytes}}));
    EXPECT_EQ(TrackChannels(track), (std::vector<u32>{0, 8}));
    // Every region searched after the last with the event's key and velocity (signed), till none is left;
    // each one's wave looked up in the track's bank by its index.
    ExpectCallsTo(SndRegionFind_routine,
                  {{instrument, 0, 62, 100},
                   {instrument, regions, 62, 100},
                   {instrument, regions + 48, 62, 100},
                   {instrument, regions + 96, 62, 100}},
                  from);
    ExpectCallsTo(SndInstBankInstrument_routine, {{kBankAt, 0}, {kBankAt, 1}, {kBankAt, 0xFFFF8001}}, from);
    // Each field the voice start fills is stored at its width: most land on a cleared channel,
    // where a narrower store of a small value leaves the same bytes.
    for (u32 ch : {Channel(0), Channel(8)}) {
        std::map<u32, u32> widths = {{ch + kChNoteState, 2},  {ch + kChOwner, 4},     {ch + kChGroupKey, 2},
                                     {ch + kChWaveByte, 1},   {ch + kChKey, 1},       {ch + kChTune, 2},
                                     {ch + kChBasePitch, 2},  {ch + kChPan, 1},       {ch + kChVolume, 1},
                                     {ch + kChBendOffset, 2}, {ch + kChBendRange, 1}, {ch + kChRequests, 2}};
        for (u32 o = 0; o < kWaveBytes; o += 4) widths[ch + kChWave + o] = 4;
        watch.ExpectFieldWidths([&widths](u32 address) {
            const auto it = widths.find(address);
            return it == widths.end() ? 0u : it->second;
        });
        // The envelope's mode byte goes in alone after the envelope's words are copied over it.
        const std::vector<BusStore> stores = watch.Stores();
        EXPECT_NE(std::find(stores.begin(), stores.end(), BusStore{ch + kChEnvelope + kEnvMode, 1, 1}), stores.end())
            << "the mode byte of the envelope at " << std::hex << ch + kChEnvelope;
    }
    struct Expected {
        u32 channel, groupKey, waveByte, kind, data, loopFlag, priority, pan, volume, bendRange;
        s32 tune;
    } expected[] = {
        {8, 0x101, 0, 1, kWaveBase + 0x10100, 1, 8, 20, 100 * 200 * 90 / kNoteVolumeDivisor, 3, -256 + 300 + 150},
        {0, 0x187, 1, 3, kWaveBase + 0x200, 0, 5, 100, 100 * 200 * 180 / kNoteVolumeDivisor, 0xC0,
         2 * 256 - 300 + 150},
    };
    for (const Expected& e : expected) {
        const u32 ch = Channel(e.channel);
        EXPECT_EQ(Peek32(ch + kChOwner), Peek32(track + kTrOwner));
        EXPECT_EQ(Peek16(ch + kChGroupKey), e.groupKey);
        EXPECT_EQ(Peek8(ch + kChWaveByte), e.waveByte);
        EXPECT_EQ(Peek8(ch + kChWaveKind), e.kind);
        EXPECT_EQ(Peek8(ch + kChLoopFlag), e.loopFlag);
        EXPECT_EQ(Peek32(ch + kChData), e.data) << "the descriptor's offset plus the bank's wave base";
        EXPECT_EQ(Peek8(ch + kChKey), 62u);
        EXPECT_EQ(static_cast<s16>(Peek16(ch + kChTune)), e.tune);
        EXPECT_EQ(static_cast<s16>(Peek16(ch + kChBasePitch)), 62 * 256 + e.tune);
        EXPECT_EQ(Peek8(ch + kChPan), e.pan);
        EXPECT_EQ(Peek8(ch + kChVolume), e.volume);
        EXPECT_EQ(Peek8(ch + kChBendRange), e.bendRange);
        EXPECT_EQ(static_cast<s16>(Peek16(ch + kChBendOffset)), static_cast<s32>(e.bendRange) * 0x1234 * 256 / 8192);
        EXPECT_EQ(Peek16(ch + kChRequests), kReqNoteOn | kReqStart);
        EXPECT_EQ(Peek32(ch + kChAlloc), e.priority << 16 | kAllocStarted);
        EXPECT_EQ(Peek8(ch + kChEnvelope + kEnvMode), 1u);
        EXPECT_EQ(Peek8(ch + kChEnvelope + kEnvAttack), 6u) << "the track's override";
        EXPECT_EQ(Peek8(ch + kChEnvelope + kEnvRunning), 1u);
        EXPECT_EQ(Peek16(ch + kChNoteState), 0u);
        EXPECT_EQ(Peek16(ch + kChGroupKey + 2), 0x5A5Au) << "beside the group key";
    }
    // Region a's envelope: attack overridden to 6, sustain 100, release 20.
    EXPECT_EQ(Peek8(Channel(8) + kChEnvelope + kEnvSustain), 100u);
    EXPECT_EQ(Peek8(Channel(8) + kChEnvelope + kEnvPhase), kPhaseAttack);
    // The instrument's modulator reached the channels.
    EXPECT_EQ(Peek32(Channel(8) + kChMod + kModHead), Channel(8) + kChMod + kModLfos);
    EXPECT_EQ(Peek16(Channel(8) + kChMod + kModLfos + kLfoBits), 0x10u);
    EXPECT_EQ(static_cast<s32>(Peek32(Channel(8) + kChMod + kModLfos + kLfoDepth)), -64 * 256 / 127 * 65536)
        << "the track's depth, signed";

    // The auxiliary-volume output mode takes the track's auxiliary volume in; the track's own bend range
    // (unsigned like the region's) wins over region a's.
    Put8(kBlock + kBlkOutputMode, 7);
    Put8(track + kTrAuxVolume, 200);
    Put8(track + kTrBendRange, 0xA0);
    NoteOn(20, 120);
    EXPECT_EQ(Peek8(Channel(9) + kChVolume), 120u * 200 * 200 * 90 / kAuxVolumeDivisor);
    EXPECT_EQ(Peek8(Channel(9) + kChBendRange), 0xA0u);
    EXPECT_EQ(static_cast<s16>(Peek16(Channel(9) + kChBendOffset)), 0xA0 * 0x1234 * 256 / 8192);
}

TEST_F(NotesTest, AnEntryCountPastAByteSignStillReachesEveryGroup) {
    // 200 entries: group 1 and group 0x87 both have their own; entry 0x87 is a copy of entry 0.
    Put8(kBankAt + kBankAllocCount, 200);
    PlantBytes(Peek32(kBankAt + kBankAllocTable) + 8 * 0x87, {0, 0, 0, 5, 0, 3, 0, 0});
    NoteOn(62, 100);
    EXPECT_EQ(TrackChannels(track), (std::vector<u32>{0, 8}));
    EXPECT_EQ(Peek32(Channel(8) + kChAlloc), 8u << 16 | kAllocStarted) << "entry 1's priority";
}

TEST_F(NotesTest, RegionsWithoutWaveOrChannelAreSkipped) {
    const u32 instrument = Peek32(track + kTrInstrument);
    // Fill channels 8-11 with louder voices of a higher priority: region a finds
    // no channel, region b still sounds.
    for (u32 i = 8; i < 12; i++) Plant32(Channel(i) + kChAlloc, 0x00200100);
    NoteOn(62, 100);
    EXPECT_EQ(TrackChannels(track), (std::vector<u32>{0}));
    // No instrument: nothing, and no random number drawn for a zero detune.
    Plant32(track + kTrInstrument, 0);
    randoms = {1};
    Event(40, 100);
    const u32 note = Call(SndNoteAdd_routine, {track, kEvent}).r0;
    ASSERT_NE(note, 0u);
    CallChanging(SndNoteStartVoices_routine, {track, note}, {});
    EXPECT_EQ(TrackChannels(track), (std::vector<u32>{0}));
    EXPECT_EQ(randoms.size(), 1u);

    // A velocity byte past 0x7F is -112 to the region search: below region b's range even when that takes
    // velocities up to 0xFF.
    Plant32(track + kTrInstrument, instrument);
    Put8(instrument + 96 + 48 + 9, 0xFF);
    Event(62, 0x90);
    const u32 loud = Call(SndNoteAdd_routine, {track, kEvent}).r0;
    ASSERT_NE(loud, 0u);
    CallChanging(SndNoteStartVoices_routine, {track, loud}, {});
    EXPECT_EQ(TrackChannels(track), (std::vector<u32>{0}));
    // A key byte past 0x7F goes to the region search unsigned: no region reaches it.
    Event(0x90, 100);
    const u32 high = Call(SndNoteAdd_routine, {track, kEvent}).r0;
    ASSERT_NE(high, 0u);
    const size_t from = callLog.calls.size();
    CallChanging(SndNoteStartVoices_routine, {track, high}, {});
    ExpectCallsTo(SndRegionFind_routine, {{instrument, 0, 0x90, 100}}, from);

    // An allocation entry's priority byte past 0x7F goes to the allocation and the attach unsigned: 0x90
    // takes no channel from voices of priority 0xA0, steals the first of those of 0x80, and the channel
    // it takes holds priority 0x90 alone above its level and sounding bits.
    Put8(Peek32(kBankAt + kBankAllocTable) + 8 + kAiPriority, 0x90); // entry 1, region a's: channels 8-11
    for (const auto& [held, taken] : {std::pair{0x00A00100u, false}, std::pair{0x00800100u, true}}) {
        SCOPED_TRACE(held);
        for (u32 i = 8; i < 12; i++) Plant32(Channel(i) + kChAlloc, held);
        Event(30, 100); // region a's key range alone
        const u32 n = Call(SndNoteAdd_routine, {track, kEvent}).r0;
        ASSERT_NE(n, 0u);
        Call(SndNoteStartVoices_routine, {track, n});
        const std::vector<u32> channels = TrackChannels(track);
        EXPECT_EQ(std::find(channels.begin(), channels.end(), 8u) != channels.end(), taken);
        EXPECT_EQ(Peek32(Channel(8) + kChAlloc), taken ? 0x90u << 16 | kAllocStarted : held);
        for (u32 i = 9; i < 12; i++) EXPECT_EQ(Peek32(Channel(i) + kChAlloc), held) << i;
    }
}

TEST_F(NotesTest, HeldNotesThePoolAndNoteOff) {
    // Random keys: low + rand x n / 32768; the range bytes are unsigned, also past 0x7F.
    const struct {
        u32 low, high, rand, key;
    } keys[] = {{60, 62, 0, 60},       {60, 62, 32767, 62},       {60, 62, 10922, 60},      {60, 62, 10923, 61},
                {0x90, 0x92, 0, 0x90}, {0x90, 0x92, 32767, 0x92}, {0x90, 0x92, 10923, 0x91}};
    for (const auto& k : keys) {
        SCOPED_TRACE(k.rand);
        Put8(track + kTrKeyLow, k.low), Put8(track + kTrKeyHigh, k.high);
        randoms = {k.rand};
        Event(0, 100);
        Call(SndNoteAdd_routine, {track, kEvent});
        EXPECT_EQ(Peek8(kEvent + kEvKey), k.key);
        EXPECT_EQ(Peek8(kEvent + kEvVelocity), 100u) << "the key is a byte: the velocity beside it stays";
    }
    EXPECT_EQ(HeldKeys(track), (std::vector<u32>{0x91, 0x92, 0x90, 61, 60, 62, 60}));
    Put8(track + kTrKeyHigh, 0);
    ReleaseAll();
    EXPECT_EQ(FreeNotes(), kNotePool);

    // Two held notes of key 64: note-off releases the newer and every channel of the key.
    const u32 older = NoteOn(64, 100), newer = NoteOn(64, 90);
    NoteOn(70, 100);
    const u32 note = Peek32(track + kTrNotes);
    EXPECT_EQ(Peek32(note + kNoteLength), 10u);
    EXPECT_EQ(Peek8(note + kNoteInUse), 1u);
    Event(64, 0);
    Call(SndNoteOff_routine, {track, kEvent});
    EXPECT_EQ(HeldKeys(track), (std::vector<u32>{70, 64}));
    EXPECT_EQ(Peek32(newer + kNoteLength), 0xFFFFFFFFu);
    EXPECT_EQ(Peek8(newer + kNoteInUse), 0u);
    EXPECT_EQ(Peek32(kBlock + kBlkFreeNotes), newer);
    for (u32 ch : TrackChannels(track))
        EXPECT_EQ(Peek16(Channel(ch) + kChNoteState), Peek8(Channel(ch) + kChKey) == 64 ? kNoteReleased : 0u) << ch;
    EXPECT_EQ(Peek32(older + kNoteLength), 10u);
    // A key nobody holds: nothing, though a note at the lookup's 0 would be of a held key.
    Event(50, 0);
    Put8(kNoteKey, 70);
    {
        MemoryWatch watch = WatchMemory();
        Call(SndNoteOff_routine, {track, kEvent});
        watch.ExpectUnchanged();
    }

    // The pool runs dry after 128 notes; the track's list is left as it was.
    ReleaseAll();
    for (u32 i = 0; i < kNotePool; i++) ASSERT_NE(Call(SndNoteAdd_routine, {track, kEvent}).r0, 0u) << i;
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(SndNoteAdd_routine, {track, kEvent}).r0, 0u);
    watch.ExpectUnchanged(); // the guard given back
    EXPECT_EQ(HeldKeys(track).size(), kNotePool);
    // A note-off into the empty pool: the note heads it alone.
    const u32 newest = Peek32(track + kTrNotes), second = Peek32(newest + kNoteNext);
    MemoryWatch off = WatchMemory();
    Call(SndNoteOff_routine, {track, kEvent});
    off.ExpectChanges({At32(track + kTrNotes, second), At32(newest + kNoteNext, 0),
                       At32(kBlock + kBlkFreeNotes, newest), At32(newest + kNoteLength, 0xFFFFFFFF),
                       At8(newest + kNoteInUse, 0)});
}

TEST_F(NotesTest, ReleaseFreesTheFirstHeldNoteOfTheKeyNotTheOneGiven) {
    const u32 older = NoteOn(64, 100), newer = NoteOn(64, 90), other = NoteOn(70, 100);
    ASSERT_EQ(HeldKeys(track), (std::vector<u32>{70, 64, 64}));
    const u32 freeHead = Peek32(kBlock + kBlkFreeNotes);
    std::vector<u32> keyed;
    for (u32 ch : TrackChannels(track))
        if (Peek8(Channel(ch) + kChKey) == 64) keyed.push_back(ch);
    ASSERT_FALSE(keyed.empty());
    // r1 is the older note: its key names the newer one, first in the list, and only that one is freed.
    Through(SndChanRelease_routine.address, &SndChanRelease);
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    Call(SndNoteRelease_routine, {track, older});
    // Each channel of the key released for the track, in list order.
    std::vector<std::vector<u32>> released;
    for (u32 ch : keyed) released.push_back({track, Channel(ch)});
    ExpectCallsTo(SndChanRelease_routine.address, released);
    watch.ExpectChanges(watch.AsLeftWithin({{kChannels, kChannels + kChannelCount * kChannelBytes}}) +
                        std::vector<ChangedBytes>{At32(other + kNoteNext, older), At32(newer + kNoteNext, freeHead),
                                                  At32(kBlock + kBlkFreeNotes, newer),
                                                  At32(newer + kNoteLength, 0xFFFFFFFF), At8(newer + kNoteInUse, 0)});
    EXPECT_EQ(HeldKeys(track), (std::vector<u32>{70, 64}));
    for (u32 ch : TrackChannels(track))
        EXPECT_EQ(Peek16(Channel(ch) + kChNoteState), Peek8(Channel(ch) + kChKey) == 64 ? kNoteReleased : 0u) << ch;
    // A key past 0x7F, note and channels alike: released as any other.
    Put8(other + kNoteKey, 0xC6);
    std::vector<u32> high;
    for (u32 ch : TrackChannels(track))
        if (Peek8(Channel(ch) + kChKey) == 70) Put8(Channel(ch) + kChKey, 0xC6), high.push_back(ch);
    ASSERT_FALSE(high.empty());
    Call(SndNoteRelease_routine, {track, other});
    EXPECT_EQ(HeldKeys(track), (std::vector<u32>{64}));
    for (u32 ch : high) EXPECT_EQ(Peek16(Channel(ch) + kChNoteState), kNoteReleased) << ch;
    for (u32 ch : high) Put8(Channel(ch) + kChKey, 70);
    // A note of a key the track does not hold: nothing, not even its channels (one of them
    // playing that key without a note).
    for (u32 ch : TrackChannels(track))
        if (Peek8(Channel(ch) + kChKey) == 70) Put8(Channel(ch) + kChKey, 65);
    Event(65, 0);
    MemoryWatch none = WatchMemory();
    Call(SndNoteRelease_routine, {track, kEvent});
    none.ExpectUnchanged();
}

TEST_F(NotesTest, LegatoPedalAndBend) {
    const u32 note = NoteOn(40, 100);
    // The old key past 0x7F, an unsigned byte in the note and its channel.
    Put8(note + kNoteKey, 0xA8);
    for (u32 ch : TrackChannels(track)) Put8(Channel(ch) + kChKey, 0xA8);
    NoteOn(70, 100); // a channel of another key in the list, which the change walks past and leaves
    std::vector<u32> moved;
    for (u32 ch : TrackChannels(track))
        if (Peek8(Channel(ch) + kChKey) == 0xA8) moved.push_back(ch);
    ASSERT_EQ(moved.size(), 1u);
    ASSERT_EQ(TrackChannels(track).size(), 2u);
    // Pending note-on bits above the low byte stay beside the timer request.
    for (u32 ch : moved) Put16(Channel(ch) + kChRequests, 0x0200);
    // A signed tune below -0x80: its whole halfword goes into the base pitch.
    for (u32 ch : moved) Put16(Channel(ch) + kChTune, 0xFE9C);
    Event(45, 80, 0x12345); // a length past a halfword
    {
        MemoryWatch watch = WatchMemory();
        Call(SndNoteChange_routine, {track, kEvent, 0xA8});
        // The event's two words into the note (key, velocity, length) and in
        // use; every channel's key, base pitch and timer request.
        std::vector<ChangedBytes> rows = {{note, Bytes(kEvent, 8)}, At8(note + kNoteInUse, 1)};
        for (u32 ch : moved)
            for (const auto& row : {At8(Channel(ch) + kChKey, 45), At16(Channel(ch) + kChBasePitch, 45 * 256 - 356),
                                    At16(Channel(ch) + kChRequests, 0x0200 | kReqTimer)})
                rows.push_back(row);
        watch.ExpectChanges(rows);
    }

    // Bend: range x value x 256 / 8192, toward zero.
    {
        // An unsigned bend range past 0x7F.
        for (u32 ch : TrackChannels(track))
            Put16(Channel(ch) + kChRequests, 0x0800 | kReqPan), Put8(Channel(ch) + kChBendRange, 0xC0);
        MemoryWatch watch = WatchMemory();
        Call(SndTrackSetBend_routine, {track, static_cast<u32>(-1000)});
        std::vector<ChangedBytes> rows = {At16(track + kTrBend, static_cast<u32>(-1000))};
        for (u32 ch : TrackChannels(track)) {
            const s32 offset = static_cast<s32>(Peek8(Channel(ch) + kChBendRange)) * -1000 * 256 / 8192;
            rows.push_back(At16(Channel(ch) + kChBendOffset, static_cast<u32>(offset)));
            rows.push_back(At16(Channel(ch) + kChRequests, 0x0800 | kReqPan | kReqTimer));
        }
        watch.ExpectChanges(rows);
    }

    // Pedal up releases the notes whose length ran out; with the pedal or a tie held, nothing.
    ReleaseAll();
    const u32 lengths[] = {0, 5, 0xFFFFFFFF, 2};
    for (u32 i = 0; i < 4; i++) NoteOn(50 + i, 100, lengths[i]);
    EXPECT_EQ(HeldKeys(track), (std::vector<u32>{53, 52, 51, 50}));
    for (u32 flags : {kTrPedal, kTrTie}) {
        Put8(track + kTrFlags, flags);
        MemoryWatch watch = WatchMemory();
        Call(SndTrackPedalRelease_routine, {track});
        watch.ExpectUnchanged();
    }
    Put8(track + kTrFlags, 0);
    std::vector<u32> links = {track + kTrNotes};
    for (u32 n = Peek32(track + kTrNotes); n != 0; n = Peek32(n + kNoteNext)) links.push_back(n + kNoteNext);
    MemoryWatch pedal = WatchMemory();
    Call(SndTrackPedalRelease_routine, {track});
    EXPECT_EQ(HeldKeys(track), (std::vector<u32>{53, 51}));
    // Every link the walk or the releases write is a whole word, also where only its low half changes.
    pedal.ExpectFieldWidths(
        [&links](u32 address) { return std::find(links.begin(), links.end(), address) != links.end() ? 4u : 0u; });
    EXPECT_EQ(FreeNotes(), kNotePool - 2);
}

} // namespace
} // namespace notes_test
