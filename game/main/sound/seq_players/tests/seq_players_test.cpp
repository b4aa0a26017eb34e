// Sequence players over the real heap, engine block controls and manager
// routines, with doubles for the engine's block allocation, track slots and
// gates: creation, the pool, song binding on synthetic song data, rewind,
// lookups, the dedicated-player entries, parameters and fades (tick counts
// by host arithmetic), stops, the pooled-player selectors, queries, the
// global pause walks and a bank start.
#include <map>

#include "game/main/sound/tests/sound_fixture.h"

namespace seq_players_test {
namespace {

// The master enable stand-in the locks store and put back.
inline std::vector<fentest::ChangedBytes> Ime(const fentest::MemoryWatch& watch) {
    return {watch.Kept(soundtest::kIme, 2)};
}
// The heap's head record as an allocation leaves it (the heap's tests check it); rows after it decide.
inline std::vector<fentest::ChangedBytes> HeapHead(fentest::MemoryWatch& watch) {
    return watch.AsLeftWithin({{soundtest::kHeapBuffer, soundtest::kHeapBuffer + 16}});
}

using namespace soundtest;

constexpr u32 kTrackTag = 0x5452414B, kSkipTag = 0x534B4950, kEndTag = 0x454E4420, kSongTag = 0x534F4E47,
              kOtherTag = 0x4F544852, kMagic = 0x53534551;
constexpr u32 kCreateThreshold = 0x00F00000, kRewindThreshold = 0x00E00000, kDefaultHandler = 0x02310000,
              kOwnerValue = 0x00AB0000, kPoolTag = 0x504F4F4C, kTempoNumerator = 0x00123456,
              kDedicatedTag = 0x44454449, kDedicatedHandler = 0x02310100;
constexpr u32 kEngineBlocks = kData + 0x8000, kSong = kData + 0x4000, kParams = kData + 0x3F00, kOut = kData + 0x3E00;

// Song data: the common header, then a sought chunk whose data is the song
// header (id 1) with its own chunks, then the end chunk.
struct Song {
    u32 tracks = 2, resolution = 48, engineValue = 0x77;
    std::vector<std::pair<u32, std::vector<u8>>> chunks;
    std::vector<u8> File(u32 id = 7) const {
        SoundData h;
        h.Half(0, 1);
        h.Half(2, resolution);
        h.Byte(4, 0x44), h.Byte(6, tracks), h.Byte(7, engineValue);
        h.Byte(24, 0x80), h.Byte(25, 0x25), h.Byte(26, 0x26), h.Byte(27, 0x27);
        u32 at = 48;
        for (const auto& c : chunks) {
            h.Chunk(at, c.first, c.second);
            at = h.After(at);
        }
        h.Chunk(at, kEndTag, {});
        SoundData f;
        f.Header(kMagic, 0, id);
        f.Chunk(64, kSongTag, h.bytes);
        f.Chunk(f.After(64), kEndTag, {});
        return f.bytes;
    }
};
std::pair<u32, std::vector<u8>> TrackChunk(u32 id, u32 index) {
    return {kTrackTag, {static_cast<u8>(id), static_cast<u8>(index), 0, 0, 0x90, 0x40}};
}
constexpr u32 kHeader = kSong + 64 + 16; // the song header inside the file

class SndSeqPlayersTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        RecordErrors();
        Fake(SndMgrWarn_routine.address, [](u32*) {});
        Started(2, 100);
        const u32 words[][2] = {
            {0x0206E648, kTrackTag},
            {0x0206E64C, kSkipTag},
            {0x0206E650, kEndTag},
            {0x0206E54C, kSongTag},
            {0x0206E550, kEndTag},
            {0x0206E7D0, kCreateThreshold},
            {0x0206E3C0, kRewindThreshold},
            {0x0206E7D4, kDefaultHandler},
            {0x0206E7C8, kOwnerValue},
            {0x0206EA14, kPoolTag},
            {0x0206E060, kTempoNumerator},
            {0x0206D8F8, kMagic},
            {0x0206D8FC, 0},
            {0x0206D900, kDedicatedTag},
            {0x0206D9A0, kDedicatedHandler},
        };
        for (const auto& w : words) Wr(w[0], w[1]);
        Zero(kEngineBlocks, 0x2000);
        // Engine blocks without track states, so that the real controls store only the block's own fields.
        Fake(SndPlayerCreate_routine.address,
             [this](u32* r) { r[0] = failEngine ? 0 : kEngineBlocks + 0x40 * engineBlocks++; });
        Fake(SndSeqTracksReset_routine.address, [this](u32* r) {
            for (u32 i = 0; i < Rd8(r[0] + player::kTrackCount); i++) {
                const u32 t = r[0] + player::kTracks + player::kTrackSize * i;
                Wr8(t + player::kTrackActive, 0), Wr16(t + player::kTrackId, i),
                    Wr8(t + player::kTrackEngineIndex, i);
                Wr16(t + player::kTrackCounter, 0);
                for (u32 o : {player::kTrackData, player::kTrackRead, player::kTrackWord32, player::kTrackState})
                    Wr(t + o, 0);
            }
        });
        Quiet({SndPlayerDestroy_at_02073350_routine.address, SndPlayerStart_routine.address,
               SndPlayerSetVolume_routine.address, SndPlayerReleaseNotes_routine.address,
               SndNoteStartVoices_routine.address, SndTrackPause_routine.address,
               SndTrackReleaseChannels_routine.address});
    }
    u32 Create(u32 n, u32 value = 5, u32 tag = 0x1234ABCD) {
        return Run(SndPlayerCreate_at_0206E6A0_routine.address, {n, value, tag});
    }
    u32 Slot(u32 p, u32 i) { return p + player::kTracks + player::kTrackSize * i; }
    // A bound, rewound player as a start leaves it.
    u32 Playing(u32 n = 2) {
        const u32 p = Create(n);
        Wr8(p + player::kPlaying, 1);
        Wr(p + player::kVolumeFade + player::kFadeCurrent, 0x7F0000);
        return p;
    }
    void Params(u32 flags, std::initializer_list<std::pair<u32, u32>> halves) {
        Zero(kParams, 20);
        Wr8(kParams + params_block::kFlags, flags);
        for (const auto& h : halves) Wr16(kParams + h.first, h.second);
    }
    // The lists of the state block, linked through +164.
    void Link(u32 head, std::initializer_list<u32> players) {
        u32 link = kState + head;
        for (u32 p : players) Wr(link, p), link = p + player::kNext;
        Wr(link, 0);
    }
    // Host ticks: the low half of ms x 1000 / period (period a signed half), at least 1.
    static u32 Ticks(u32 ms, u32 period) {
        if (ms == 0) return 0;
        const u32 d = static_cast<u32>(static_cast<fen::s16>(period));
        const u32 t = (ms * 1000 / d) & 0xFFFF;
        return t == 0 ? 1 : t;
    }
    // The header the heap gives the block of `size` bytes at p (the first
    // block after the heap's head).
    static std::vector<ChangedBytes> HeapBlock(u32 p, u32 size, u32 tag, u32 next = 0) {
        const u32 h = p - heap::kHeader;
        return {At32(h + heap::kTag, tag), At8(h + heap::kKind, heap::kBottomKind), At8(h + heap::kByte5, 0),
                At8(h + heap::kByte6, 0),  At32(h + heap::kDataEnd, p + size),      At32(h + heap::kNext, next)};
    }
    // Where the heap puts the block after the one at p of `size` bytes.
    static u32 After(u32 p, u32 size) { return (p + size + heap::kHeader + 15) & ~15u; }
    // A player as creation leaves it at p, with its heap header, over a
    // test's slot reset (id and engine index = the slot number).
    static std::vector<ChangedBytes> NewPlayer(u32 p, u32 n, u32 a, u32 tag, u32 block, u32 next) {
        const u32 size = 168 + 92 * n;
        std::vector<ChangedBytes> want = HeapBlock(p, size, tag, next == 0 ? 0 : next - heap::kHeader);
        want.push_back(ZerosAt(p, size));
        for (const auto& f :
             {At8(p + player::kResolution, 6), At8(p + player::kCapacity, n), At8(p + player::kTrackCount, n),
              At8(p + player::kEngineValue, a), At32(p + player::kEngineBlock, block), At8(p + player::kTempo, 120),
              At32(p + player::kTickIncrement, 6 * 8 * 2), At32(p + player::kTickThreshold, kCreateThreshold),
              At32(p + player::kHandler, kDefaultHandler), At32(p + player::kNext, next)})
            want.push_back(f);
        for (u32 i = 0; i < n; i++) {
            want.push_back(At16(p + player::kTracks + player::kTrackSize * i + player::kTrackId, i));
            want.push_back(At8(p + player::kTracks + player::kTrackSize * i + player::kTrackEngineIndex, i));
        }
        return want;
    }
    // The stores after the heap's zero fill of the block: the routine's own
    // (a dropped store of 0 shows here, not in the bytes), the masking of
    // interrupts apart.
    static std::string OwnStores(MemoryWatch& watch, u32 p, u32 size) {
        std::vector<BusStore> s = watch.Stores();
        const auto fill = std::find(s.begin(), s.end(), BusStore{p + size - 4, 4, 0});
        return Text(fill == s.end() ? s : std::vector<BusStore>(fill + 1, s.end()));
    }
    static std::string Text(const std::vector<BusStore>& stores) {
        std::string out;
        for (const BusStore& s : stores)
            if (s.address != kIme)
                out += HexWord(s.address) + "/" + std::to_string(s.width) + "=" + HexWord(s.value) + "\n";
        return out;
    }
    bool failEngine = false;
    u32 engineBlocks = 0;
};

TEST_F(SndSeqPlayersTest, CreationLaysOutThePlayerAndItsEngineBlock) {
    struct Case {
        const char* what;
        bool engineBlock;
    } cases[] = {{"created", true}, {"no engine block: the record goes back to the heap", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A negative tick period whose halves both matter: the increment takes it signed.
        Started(0xFE0C, 100);
        callLog.calls.clear();
        failEngine = !c.engineBlock;
        // The first block of a fresh heap, over bytes the zero fill must clear.
        constexpr u32 p = kHeapBuffer + 32, size = 168 + 92 * 3;
        PlantDistinct(p - 16, 16 + size + 16, 11);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Create(3, 9, 0x1234ABCD), c.engineBlock ? p : 0u);
        // (engine value, owner value | tag byte, tag byte)
        const std::vector<CallRow> engine = {{SndPlayerCreate_routine.address, {9, kOwnerValue | 0xCD, 0xCD}}};
        std::vector<BusStore> own = {{p + 0, 4, 0},  {p + 4, 4, 0},  {p + 8, 4, 0},  {p + 22, 1, 0}, {p + 13, 1, 0},
                                     {p + 48, 4, 0}, {p + 40, 4, 0}, {p + 44, 2, 0}, {p + 21, 1, 6}, {p + 13, 1, 0},
                                     {p + 14, 1, 3}, {p + 15, 1, 3}, {p + 16, 1, 9}, {p + 17, 1, 0}, {p + 18, 1, 0},
                                     {p + 19, 1, 0}, {p + 28, 4, 0}, {p + 32, 4, 0}};
        std::vector<ChangedBytes> want = HeapBlock(p, size, 0x1234ABCD);
        want.push_back(ZerosAt(p, size));
        for (const auto& f : {At8(p + player::kResolution, 6), At8(p + player::kCapacity, 3),
                              At8(p + player::kTrackCount, 3), At8(p + player::kEngineValue, 9)})
            want.push_back(f);
        if (c.engineBlock) {
            own.insert(own.end(), {{p + 36, 4, kEngineBlocks},
                                   {p + 23, 1, 120},
                                   {p + 60, 4, 0},
                                   {p + 64, 4, static_cast<u32>(6 * 8 * -500)},
                                   {p + 68, 4, kCreateThreshold},
                                   {p + 156, 4, kDefaultHandler},
                                   {p + 160, 4, 0},
                                   {p + 164, 4, 0}});
            for (const auto& f :
                 {At32(p + player::kEngineBlock, kEngineBlocks), At8(p + player::kTempo, 120),
                  At32(p + player::kTickIncrement, static_cast<u32>(6 * 8 * -500)),
                  At32(p + player::kTickThreshold, kCreateThreshold), At32(p + player::kHandler, kDefaultHandler),
                  At32(kHeapBuffer + heap::kNext, p - 16)})
                want.push_back(f);
            // The double's slot reset: id and engine index = the slot number.
            for (u32 i = 0; i < 3; i++) {
                want.push_back(At16(Slot(p, i) + player::kTrackId, i));
                want.push_back(At8(Slot(p, i) + player::kTrackEngineIndex, i));
            }
            ExpectCallList({engine[0], {SndSeqTracksReset_routine.address, {p}}});
        } else {
            // The engine block word stays 0 and the heap's link is undone.
            own.push_back({p + 36, 4, 0});
            own.push_back({kHeapBuffer + heap::kNext, 4, 0});
            want.push_back(watch.Kept(kHeapBuffer + heap::kNext, 4)), want.push_back(watch.Kept(kHeapBuffer + 6, 1));
            ExpectCallList({engine[0], {SndMgrEntryA_routine.address, {err::kNoEngineBlock, 0, 0}}});
        }
        EXPECT_EQ(OwnStores(watch, p, size), Text(own));
        watch.ExpectChanges(HeapHead(watch) + Ime(watch) + want);
    }
    // No memory: nothing but the report.
    failEngine = false;
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Create(1000), 0u);
    ExpectCallList({{SndMgrEntryA_routine.address, {err::kNoPlayerMemory, 0, 0}}});
    watch.ExpectChanges({watch.Kept(kIme, 2)});
}

TEST_F(SndSeqPlayersTest, ThePoolIsReplacedWhole) {
    {
        // Not started, though paused beside it: only the started byte counts.
        Wr8(kState + mgr::kStarted, 0), Wr8(kState + mgr::kPaused, 1);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndPlayerPoolCreate_routine.address, {2, 2}), err::kNotStarted);
        ExpectCallList({{SndMgrEntryA_routine.address, {err::kNotStarted, 0, 0}}});
        watch.ExpectChanges({watch.Kept(kIme, 2)});
        Wr8(kState + mgr::kStarted, 1), Wr8(kState + mgr::kPaused, 0);
    }
    // Three players of four slots, each block after the last; linked in order.
    constexpr u32 size = 168 + 92 * 4;
    const u32 p[3] = {kHeapBuffer + 32, After(kHeapBuffer + 32, size), After(After(kHeapBuffer + 32, size), size)};
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndPlayerPoolCreate_routine.address, {3, 4}), 0u);
        std::vector<ChangedBytes> want = {At32(kState + mgr::kPooled, p[0]), At8(kState + mgr::kPoolPlayers, 3),
                                          At8(kState + mgr::kPoolTracks, 4),
                                          At32(kHeapBuffer + heap::kNext, p[0] - 16)};
        for (u32 i = 0; i < 3; i++) {
            const auto rows = NewPlayer(p[i], 4, 4, kPoolTag, kEngineBlocks + 0x40 * i, i < 2 ? p[i + 1] : 0);
            want.insert(want.end(), rows.begin(), rows.end());
        }
        watch.ExpectChanges(HeapHead(watch) + Ime(watch) + want);
        std::vector<CallRow> calls;
        for (u32 i = 0; i < 3; i++) {
            calls.push_back({SndPlayerCreate_routine.address, {4, kOwnerValue | (kPoolTag & 0xFF), kPoolTag & 0xFF}});
            calls.push_back({SndSeqTracksReset_routine.address, {p[i]}});
        }
        ExpectCallList(calls);
    }
    // Count 0 destroys the old pool, in list order, and makes none; a
    // playing player is stopped first.
    // Its engine running beside it: the playing byte alone decides the stop.
    Wr8(p[1] + player::kPlaying, 1), Wr8(p[1] + player::kEngineRunning, 1);
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndPlayerPoolCreate_routine.address, {0, 5}), 0u);
        // The freed blocks' headers are the heap's own (its tests check them); the rows after them decide.
        watch.ExpectChanges(
            watch.AsLeftWithin({{kHeapBuffer, kHeapBuffer + kHeapBytes}}) +
            std::vector<ChangedBytes>{watch.Kept(kIme, 2), At32(kState + mgr::kPooled, 0),
                                      At8(kState + mgr::kPoolPlayers, 0), At8(kState + mgr::kPoolTracks, 5),
                                      At32(kHeapBuffer + heap::kNext, 0), At32(p[1] + player::kPlaying, 0)});
        ExpectCallsTo(SndPlayerDestroy_at_02073350_routine.address,
                      {{kEngineBlocks}, {kEngineBlocks + 0x40}, {kEngineBlocks + 0x80}});
    }
    // Out of memory part-way: the sixteen players that fit stay, linked.
    callLog.calls.clear();
    EXPECT_EQ(Run(SndPlayerPoolCreate_routine.address, {1000, 40}), err::kNoPlayerMemory);
    u32 made = 0;
    for (u32 q = Rd(kState + mgr::kPooled); q != 0; q = Rd(q + player::kNext)) made++;
    EXPECT_EQ(made, 16u);
    EXPECT_EQ(CallsTo(SndPlayerCreate_routine.address).size(), 16u);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors(), (std::vector<std::vector<u32>>{{err::kNoPlayerMemory, 0, 0}}));
    EXPECT_EQ(Rd16(kIme), 1u);
    // The creator's 0 alone ends the pool (its r1 is no result): one call, nothing linked, the count kept.
    Fake(SndPlayerCreate_at_0206E6A0_routine.address, [](u32* r) { r[0] = 0; });
    callLog.calls.clear();
    EXPECT_EQ(Run(SndPlayerPoolCreate_routine.address, {2, 3}), err::kNoPlayerMemory);
    ExpectCallsTo(SndPlayerCreate_at_0206E6A0_routine, {{3, 3, kPoolTag}}); // (tracks, engine value, owner tag)
    EXPECT_EQ(Rd(kState + mgr::kPooled), 0u);
    EXPECT_EQ(Rd8(kState + mgr::kPoolPlayers), 2u);
    EXPECT_EQ(Rd8(kState + mgr::kPoolTracks), 3u);
    EXPECT_EQ(Rd16(kIme), 1u);
}

TEST_F(SndSeqPlayersTest, BindingCopiesTheHeaderAndBindsTrackChunksUpToTheCapacity) {
    struct Case {
        const char* what;
        u32 capacity, tracks, chunks, result, bound;
    } cases[] = {
        {"as many tracks as slots", 2, 2, 2, 0, 2},
        {"one track more", 2, 3, 3, static_cast<u32>(-1), 0},
        {"more track chunks than slots", 2, 2, 3, 0, 2},
        {"fewer tracks than slots", 3, 1, 1, 0, 1},
        // Both counts past 0x7F: compared as unsigned bytes.
        {"capacity 0xA0, 0x90 tracks", 0xA0, 0x90, 2, 0, 2},
        {"capacity 0x90, 0xA0 tracks", 0x90, 0xA0, 2, static_cast<u32>(-1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started(2, 100);
        Song s;
        s.tracks = c.tracks;
        s.resolution = 0x1F7; // bits 0-2 dropped
        s.chunks.push_back({kSkipTag, {0xEE, 0xEE, 0, 0}});
        for (u32 i = 0; i < c.chunks; i++) {
            s.chunks.push_back(TrackChunk(0x90 + i, 2 - i)); // ids above 0x7F: bytes, unsigned
            s.chunks.push_back({kOtherTag, {1, 2, 3, 4, 5, 6, 7, 8}});
        }
        Bytes(kSong, s.File());
        // A capacity past the record's slots only bounds the binding; the chunks bind to the first ones.
        const u32 made = std::min(c.capacity, 3u);
        const u32 p = Create(made);
        // Distinct bytes through the record and the block after it: a field
        // stored with the wrong width, at its neighbour or past the record shows.
        PlantDistinct(p, 168 + 92 * made + 64, 5);
        Wr8(p + player::kCapacity, c.capacity);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndPlayerBindSong_routine.address, {p, kHeader}), c.result);
        if (c.result != 0) {
            watch.ExpectChanges({watch.Kept(kIme, 2)});
            continue;
        }
        std::vector<ChangedBytes> want = {
            At32(p + player::kSong, kHeader),    At8(p + player::kResolution, 0x1F7 >> 3),
            At8(p + player::kSongByte4, 0x44),   At8(p + player::kTrackCount, c.tracks),
            At8(p + player::kEngineValue, 0x77), At8(p + player::kPriority, 0x27),
            At8(p + player::kSongByte25, 0x25),  At8(p + player::kGroup, 0x26),
            At8(p + player::kSongFlag, 1),
        };
        for (u32 i = 0; i < c.bound; i++) {
            // Events after the 4 data bytes of the i-th track chunk (24 bytes, each followed by one of 24).
            const u32 events = kHeader + 48 + 20 + 48 * i + 20;
            want.push_back(At16(Slot(p, i) + player::kTrackId, 0x90 + i));
            want.push_back(At8(Slot(p, i) + player::kTrackEngineIndex, 2 - i));
            want.push_back(At32(Slot(p, i) + player::kTrackData, events));
            EXPECT_EQ(Rd8(events), 0x90u);
        }
        watch.ExpectChanges(HeapHead(watch) + Ime(watch) + want);
    }
    // Bit 7 of byte +24 clear: the song flag is 0.
    Song s;
    s.chunks = {TrackChunk(1, 0), TrackChunk(2, 1)};
    Bytes(kSong, s.File());
    Wr8(kHeader + song::kFlags, 0x7F);
    const u32 p = Create(2);
    Wr8(p + player::kSongFlag, 0x55);
    ASSERT_EQ(Run(SndPlayerBindSong_routine.address, {p, kHeader}), 0u);
    EXPECT_EQ(Rd8(p + player::kSongFlag), 0u);
}

TEST_F(SndSeqPlayersTest, RewindResetsThePlayerAndCountsEverySlot) {
    const u32 p = Create(3);
    PlantDistinct(p, 168 + 92 * 3, 21);
    Wr(p + player::kEngineBlock, kEngineBlocks);
    Wr(p + player::kHandle, 0x10007);
    Wr8(p + player::kResolution, 0x85); // a byte past its sign bit (a song resolution of 0x428)
    Wr8(p + player::kTrackCount, 3);
    Wr8(p + player::kSongByte25, 0x90); // the top bit set: a volume index, unsigned
    // Slots 0 and 1 have data (on engine tracks 0 and 2), slot 2 none.
    Wr(Slot(p, 0) + player::kTrackData, kSong + 0x100), Wr8(Slot(p, 0) + player::kTrackEngineIndex, 0);
    Wr(Slot(p, 1) + player::kTrackData, kSong + 0x200), Wr8(Slot(p, 1) + player::kTrackEngineIndex, 2);
    Wr(Slot(p, 2) + player::kTrackData, 0);
    Wr(kState + mgr::kTickCounter, 0x12345678);
    Wr16(kState + mgr::kTickPeriod, 0xFE0C); // signed: -500
    callLog.calls.clear();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(SndPlayerRewind_routine.address, {p}), 0u);
    // Every store with its width: a byte field stored as a halfword whose
    // neighbour a later store writes over shows only here.
    std::vector<BusStore> stores = {{p + 4, 4, 0},
                                    {p + 3, 1, 0},
                                    {p + 13, 1, 0},
                                    {p + 9, 1, 1},
                                    {p + 48, 4, 0x12345678},
                                    {p + 23, 1, 120},
                                    {p + 52, 4, 0},
                                    {p + 56, 4, 0},
                                    {p + 60, 4, 0},
                                    {p + 64, 4, static_cast<u32>(0x85 * 8 * -500)},
                                    {p + 68, 4, kRewindThreshold},
                                    {p + 12, 1, 0},
                                    {p + 72, 4, 0x1000000},
                                    {p + 84, 2, 0},
                                    {p + 88, 4, 0},
                                    {p + 100, 2, 0},
                                    {p + 104, 4, 0x7F0000},
                                    {p + 116, 2, 0},
                                    {p + 120, 4, 0x400000},
                                    {p + 132, 2, 0},
                                    {p + 152, 1, 127}};
    for (u32 i = 0; i < 3; i++) {
        const u32 t = Slot(p, i);
        if (i < 2)
            stores.insert(stores.end(), {{t + 2, 1, 1},
                                         {t + 10, 2, 0},
                                         {t + 28, 4, kSong + 0x100 * (i + 1)},
                                         {t + 12, 4, 0},
                                         {t + 20, 4, 0},
                                         {t + 5, 1, 127},
                                         {t + 4, 1, 4},
                                         {t + 6, 1, 0},
                                         {t + 32, 4, 0},
                                         {t + 84, 4, kEngineBlocks + 16 + 200 * (i == 0 ? 0 : 2)}});
        stores.push_back({p + 13, 1, i + 1});
    }
    stores.push_back({p + 0, 1, 1});
    watch.ExpectStores(stores);
    std::vector<ChangedBytes> want = {
        At8(p + player::kBound, 1),
        At32(p + player::kPlaying, 0), // bytes +4 to +7
        At8(p + player::kByte3, 0),
        At8(p + player::kPausable, 1),
        At32(p + player::kStartStamp, 0x12345678),
        At8(p + player::kTempo, 120),
        At32(p + player::kElapsed, 0),
        At32(p + player::kWord56, 0),
        At32(p + player::kTempoAccumulator, 0),
        At32(p + player::kTickIncrement, static_cast<u32>(0x85 * 8 * -500)),
        At32(p + player::kTickThreshold, kRewindThreshold),
        At8(p + player::kFadeBits, 0),
        At32(p + player::kTempoFade, 0x1000000),
        At32(p + player::kPitchFade, 0),
        At32(p + player::kVolumeFade, 0x7F0000),
        At32(p + player::kPanFade, 0x400000),
        At8(p + player::kVolumeSetting, 127),
        At8(p + player::kRunningTracks, 3), // every slot, with data or not
    };
    for (u32 fade : {player::kTempoFade, player::kPitchFade, player::kVolumeFade, player::kPanFade})
        want.push_back(At16(p + fade + player::kFadeRemaining, 0));
    const u32 engineTrack[2] = {0, 2};
    for (u32 i = 0; i < 2; i++) {
        const u32 t = Slot(p, i);
        for (const auto& f :
             {At8(t + player::kTrackActive, 1), At16(t + player::kTrackCounter, 0),
              At32(t + player::kTrackRead, kSong + 0x100 * (i + 1)), At32(t + player::kTrackWord12, 0),
              At32(t + player::kTrackWord20, 0), At8(t + player::kTrackByte5, 127), At8(t + player::kTrackByte4, 4),
              At8(t + player::kTrackByte6, 0), At32(t + player::kTrackWord32, 0),
              At32(t + player::kTrackState, kEngineBlocks + 16 + 200 * engineTrack[i])})
            want.push_back(f);
    }
    watch.ExpectChanges(HeapHead(watch) + Ime(watch) + want);
    // (engine block, 0, handle), then (engine block, byte +19, 0)
    ExpectCallList({{SndPlayerStart_routine.address, {kEngineBlocks, 0, 0x10007}},
                    {SndPlayerSetVolume_routine.address, {kEngineBlocks, 0x90, 0}}});
}

TEST_F(SndSeqPlayersTest, ChunkSearchComparesTheSignExtendedId) {
    SoundData f;
    u32 at = f.Chunk(64, kOtherTag, {5, 0}) - 16;
    at = f.After(at);
    f.Chunk(at, kSongTag, {5, 0, 0xAA});
    const u32 second = f.After(at);
    f.Chunk(second, kSongTag, {0xFF, 0xFF, 0xBB});
    const u32 third = f.After(second);
    f.Chunk(third, kSongTag, {0x80, 0x00, 0xCC}); // the low byte past its sign bit, the halfword not
    f.Chunk(f.After(third), kEndTag, {});
    Bytes(kSong, f.bytes);
    struct Case {
        u32 id, found;
    } cases[] = {
        {5, kSong + at + 16}, {0xFFFFFFFF, kSong + second + 16}, {0xFFFF, 0}, {6, 0}, {0x80, kSong + third + 16},
        {0xFFFFFF80, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(RunChanging(SndChunkFindById_routine.address, {kSong, c.id}, {}), c.found) << c.id;
}

TEST_F(SndSeqPlayersTest, DedicatedPlayersOpenByHandleAndRefuseDuplicates) {
    Song s;
    s.chunks = {TrackChunk(0, 0), TrackChunk(1, 1)};
    Bytes(kSong, s.File(7));
    Song unsignedValue = s;
    unsignedValue.engineValue = 0x97; // a byte past 0x7F: handed on unsigned
    Bytes(kSong + 0x400, unsignedValue.File(8));
    // Each open: a new player from the heap (the creation's and the binding's bytes are theirs), its
    // handle and bank file, bank start 0, linked at the list's end.
    auto opened = [&](u32 song, u32 handle, u32 link, u32 engineValue) {
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndDedicatedOpen_routine.address, {song}), handle);
        // The engine's player takes the song's engine value (byte 7) and the dedicated players' owner tag.
        ExpectCallsTo(SndPlayerCreate_routine.address,
                      {{engineValue, kOwnerValue | (kDedicatedTag & 0xFF), kDedicatedTag & 0xFF}});
        const u32 p = Run(SndPlayerByHandle_routine.address, {handle});
        watch.ExpectChanges(watch.AsLeftWithin({{kHeapBuffer, kHeapBuffer + kHeapBytes}}) +
                            std::vector<ChangedBytes>{watch.Kept(kIme, 2), At32(p + player::kHandle, handle),
                                                      At32(p + player::kBankFile, song),
                                                      At8(p + player::kBankStart, 0), At32(link, p)});
        return p;
    };
    const u32 one = opened(kSong, 0x10007, kState + mgr::kDedicated, 0x77);
    opened(kSong + 0x400, 0x10008, one + player::kNext, 0x97);
    MemoryWatch duplicate = WatchMemory();
    EXPECT_EQ(Run(SndDedicatedOpen_routine.address, {kSong}), err::kPlayerIdInUse);
    duplicate.ExpectChanges({duplicate.Kept(kIme, 2)});
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), (std::vector<u32>{err::kPlayerIdInUse, 0x10007, 0}));
    const u32 first = Rd(kState + mgr::kDedicated), second = Rd(first + player::kNext);
    EXPECT_EQ(Rd(first + player::kHandle), 0x10007u);
    EXPECT_EQ(Rd(second + player::kHandle), 0x10008u) << "appended at the end";
    EXPECT_EQ(Rd(second + player::kNext), 0u);
    EXPECT_EQ(Rd(first + player::kBankFile), kSong);
    EXPECT_EQ(Rd(first + player::kSong), kHeader);
    // The song bound to the new player: its header's bytes copied in.
    EXPECT_EQ(Rd8(first + player::kResolution), 48u >> 3);
    EXPECT_EQ(Rd8(first + player::kPriority), 0x27u);
    EXPECT_EQ(Rd8(first + player::kGroup), 0x26u);
    EXPECT_EQ(Rd(first - 16 + heap::kTag), kDedicatedTag);
    // Created for the song's track count (byte 6) and engine value (byte 7).
    EXPECT_EQ(Rd8(first + player::kCapacity), 2u);
    EXPECT_EQ(Rd8(first + player::kEngineValue), 0x77u);
    EXPECT_EQ(Run(SndPlayerByHandle_routine.address, {0x10008}), second);
    EXPECT_EQ(Run(SndPlayerByHandle_routine.address, {0x10009}), 0u);
    EXPECT_EQ(Run(SndPlayerByHandle_routine.address, {0x20007}), 0u) << "the whole handle, not its low half";
    // Song id 0 passes the header check as any other: handle 0x10000, appended.
    Bytes(kSong + 0x600, s.File(0));
    opened(kSong + 0x600, 0x10000, second + player::kNext, 0x77);
    EXPECT_EQ(Run(SndDedicatedClose_routine.address, {0x10000}), 0x10000u);
    EXPECT_EQ(Rd(second + player::kNext), 0u);

    // Refusals: a wrong magic (the header check's code), no song chunk, no memory.
    Wr(kSong + 0x800, 0);
    EXPECT_EQ(Run(SndDedicatedOpen_routine.address, {kSong + 0x800}), err::kBadMagic);
    SoundData bare;
    bare.Header(kMagic, 0, 9);
    bare.Chunk(64, kEndTag, {});
    Bytes(kSong + 0x800, bare.bytes);
    EXPECT_EQ(Run(SndDedicatedOpen_routine.address, {kSong + 0x800}), err::kNoSongChunk);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), (std::vector<u32>{err::kNoSongChunk, kSong + 0x800, 0}));
    failEngine = true;
    Bytes(kSong + 0x800, s.File(9));
    EXPECT_EQ(Run(SndDedicatedOpen_routine.address, {kSong + 0x800}), err::kNoMemory);

    // Handler (0 restores the default with no argument), state, close.
    struct Handler {
        u32 routine, argument, stored, storedArgument;
    } handlers[] = {{0x02320000, 0x55, 0x02320000, 0x55}, {0, 0x55, kDedicatedHandler, 0}};
    for (const Handler& h : handlers) {
        SCOPED_TRACE(h.routine);
        Wr(first + player::kHandler, 0x5A5A5A5A), Wr(first + player::kHandlerArgument, 0x5A5A5A5A);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndDedicatedSetHandler_routine.address, {0x10007, h.routine, h.argument}), 0u);
        watch.ExpectChanges({watch.Kept(kIme, 2), At32(first + player::kHandler, h.stored),
                             At32(first + player::kHandlerArgument, h.storedArgument)});
    }
    // Parameters go to the handle's player under the interrupt lock.
    Quiet({SndPlayerApplyParams_routine.address});
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndDedicatedSetParams_routine.address, {0x10007, kParams}), 0u);
        watch.ExpectChanges({watch.Kept(kIme, 2)});
        ExpectCallList({{SndPlayerApplyParams_routine.address, {first, kParams}}}); // (player, block)
    }
    // A stop hands its fade time on, mode 0.
    Quiet({SndPlayerStop_routine.address});
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndDedicatedStop_routine.address, {0x10007, 300}), 0u);
        watch.ExpectChanges({watch.Kept(kIme, 2)});
        ExpectCallList({{SndPlayerStop_routine.address, {first, 300, 0}}}); // (player, fade, mode)
    }
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndDedicatedState_routine.address, {0x10009}), err::kNoPlayer);
        watch.ExpectChanges({watch.Kept(kIme, 2)});
        ExpectCallList({}); // the state query reports nothing
    }
    for (u32 entry :
         {SndDedicatedClose_routine.address, SndDedicatedStop_routine.address, SndDedicatedSetParams_routine.address,
          SndDedicatedPlay_routine.address, SndDedicatedSetHandler_routine.address}) {
        SCOPED_TRACE(entry);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(entry, {0x10009, 0, 0}), err::kNoPlayer);
        watch.ExpectChanges({watch.Kept(kIme, 2)});
        ExpectCallList({{SndMgrEntryA_routine.address, {err::kNoPlayer, 0x10009, 0}}});
    }
    // The state is the playing byte, signed.
    const u32 playingBefore = Rd8(first + player::kPlaying);
    for (u32 playing : {0u, 1u, 0x81u}) {
        Wr8(first + player::kPlaying, playing);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndDedicatedState_routine.address, {0x10007}), static_cast<u32>(static_cast<fen::s8>(playing)));
        watch.ExpectChanges(Ime(watch));
    }
    Wr8(first + player::kPlaying, playingBefore);
    EXPECT_EQ(Run(SndDedicatedClose_routine.address, {0x10007}), 0x10007u);
    EXPECT_EQ(Rd(kState + mgr::kDedicated), second);
    EXPECT_EQ(Run(SndDedicatedState_routine.address, {0x10007}), err::kNoPlayer);
    // Reopened it comes after the other; closed there, the link before it takes its next.
    failEngine = false;
    EXPECT_EQ(Run(SndDedicatedOpen_routine.address, {kSong}), 0x10007u);
    ASSERT_NE(Rd(second + player::kNext), 0u);
    EXPECT_EQ(Run(SndDedicatedClose_routine.address, {0x10007}), 0x10007u);
    EXPECT_EQ(Rd(kState + mgr::kDedicated), second);
    EXPECT_EQ(Rd(second + player::kNext), 0u);
}

// Destroying a player: stopped at once only while it plays, unlinked from the dedicated list (the link
// before it takes its next; one not in the list leaves the list alone), its engine block released and
// its record freed, interrupts masked for the walk.
TEST_F(SndSeqPlayersTest, DestroyStopsUnlinksReleasesAndFrees) {
    const u32 first = Create(2), middle = Playing(2), last = Create(2), loose = Playing(2);
    Link(mgr::kDedicated, {first, middle, last});
    Wr8(first + player::kPlaying, 0x02); // not 1: not stopped
    Quiet({SndPlayerStop_routine.address, SndHeapFree_routine.address});
    struct Case {
        const char* what;
        u32 p;
        bool stops;
        std::vector<ChangedBytes> links;
    } cases[] = {
        {"a playing one in the middle", middle, true, {At32(first + player::kNext, last)}},
        {"the last one", last, false, {At32(first + player::kNext, 0)}},
        {"one not in the list", loose, true, {}},
        {"the first one, the head taking its next", first, false, {At32(kState + mgr::kDedicated, 0)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndPlayerDestroy_routine.address, {c.p}), 0u);
        watch.ExpectChanges(Ime(watch) + c.links);
        std::vector<CallRow> want;
        if (c.stops) want.push_back({SndPlayerStop_routine.address, {c.p, 0, 0}}); // (player, fade, mode)
        want.insert(want.end(), {{SndPlayerDestroy_at_02073350_routine.address, {Rd(c.p + player::kEngineBlock)}},
                                 {SndHeapFree_routine.address, {c.p}}});
        ExpectCallList(want);
    }
}

TEST_F(SndSeqPlayersTest, DedicatedPlayRewindsStopsAndHoldsAsTheFlagsSay) {
    Song s;
    s.chunks = {TrackChunk(0, 0), TrackChunk(1, 1)};
    Bytes(kSong, s.File(7));
    const u32 h = Run(SndDedicatedOpen_routine.address, {kSong});
    const u32 p = Rd(kState + mgr::kDedicated);
    Params(0, {});
    // The start-pending byte says whether the play rewound; the player start then clears it, so its
    // byte stores show both, in order.
    const u32 block = Rd(p + player::kEngineBlock);
    ASSERT_NE(block, 0u);
    auto play = [&](u32 restart, u32 pending) {
        const size_t from = callLog.calls.size();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndDedicatedPlay_routine.address, {h, kParams, restart}), 0u);
        // A rewind resets the engine block (block, no bank, the handle) and sets its tracks up with the song's
        // byte +25 (block, byte, no update); a play without one touches neither.
        using Rows = std::vector<std::vector<u32>>;
        ExpectCallsTo(SndPlayerStart_routine, pending ? Rows{{block, 0, h}} : Rows{}, from);
        ExpectCallsTo(SndPlayerSetVolume_routine, pending ? Rows{{block, 0x25, 0}} : Rows{}, from);
        std::vector<BusStore> marks;
        for (const BusStore& st : watch.Stores())
            if (st.address <= p + player::kStartPending && p + player::kStartPending < st.address + st.width)
                marks.push_back({st.address, st.width, st.value});
        const std::vector<BusStore> want = {{p + player::kStartPending, 1, pending},
                                            {p + player::kStartPending, 1, 0}};
        EXPECT_EQ(marks, want);
    };
    // Never rewound: rewound even with restart 0.
    play(0, 1);
    EXPECT_EQ(CallsTo(SndPlayerStart_routine.address).size(), 1u);
    EXPECT_EQ(Rd8(p + player::kPlaying), 1u);
    EXPECT_EQ(Rd8(p + player::kEngineRunning), 1u);
    EXPECT_EQ(Rd(p + player::kVolumeFade), 0u) << "starts from silence";
    EXPECT_EQ(Run(SndDedicatedState_routine.address, {h}), 1u);
    // Bound and playing, restart 0: no rewind, no stop.
    play(0, 0);
    EXPECT_EQ(CallsTo(SndPlayerStart_routine.address).size(), 1u);
    // Restart 1 on a playing player: stopped at once, then rewound.
    play(1, 1);
    EXPECT_EQ(CallsTo(SndPlayerStart_routine.address).size(), 2u);
    // The manager paused and the player pausable: held, the engine not started.
    Wr8(kState + mgr::kPaused, 1);
    Wr8(p + player::kPlaying, 0);
    play(1, 1);
    EXPECT_EQ(Rd8(p + player::kHeld), 1u);
    EXPECT_EQ(Rd8(p + player::kEngineRunning), 0u);
    EXPECT_EQ(Rd8(p + player::kPlaying), 1u);
    // Still paused, the player not pausable (no rewind, which would make it pausable): not held, the
    // engine started.
    Wr8(p + player::kPausable, 0);
    Wr8(p + player::kPlaying, 0);
    play(0, 0);
    EXPECT_EQ(Rd8(p + player::kHeld), 0u);
    EXPECT_EQ(Rd8(p + player::kEngineRunning), 1u);
    // A stop lock refuses the start.
    Wr8(p + player::kStopLock, 1);
    EXPECT_EQ(Run(SndDedicatedPlay_routine.address, {h, kParams, 1}), err::kPlayerBusy);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), (std::vector<u32>{err::kPlayerBusy, h, 0}));
    // A negative code of the rewind ends the play before the start; one of the start is the result.
    Wr8(p + player::kStopLock, 0);
    Wr8(p + player::kPlaying, 0);
    Fake(SndPlayerRewind_routine.address, [](u32* r) { r[0] = 0xFFFFFFF3; });
    Through(SndPlayerStart_at_0206DB7C_routine.address, &SndPlayerStart_at_0206DB7C); // recorded, so a start shows
    callLog.calls.clear();
    EXPECT_EQ(Run(SndDedicatedPlay_routine.address, {h, kParams, 1}), 0xFFFFFFF3u);
    ExpectCallsTo(SndPlayerStart_at_0206DB7C_routine, {});
    Fake(SndPlayerRewind_routine.address, [](u32* r) { r[0] = 0; });
    Fake(SndPlayerStart_at_0206DB7C_routine.address, [](u32* r) { r[0] = 0xFFFFFFF5; });
    callLog.calls.clear();
    EXPECT_EQ(Run(SndDedicatedPlay_routine.address, {h, kParams, 1}), 0xFFFFFFF5u);
    ExpectCallsTo(SndPlayerStart_at_0206DB7C_routine, {{p, 0, 0, kParams}});
}

TEST_F(SndSeqPlayersTest, FadeTimesBecomeTicks) {
    // A stop with a fade: the count and step of the volume fade, from the
    // current volume (a negative one too) down to 0.
    struct Case {
        u32 period, ms, volume;
    } cases[] = {{2, 1, 0x7F0000},      {2, 500, 0x7F0000},     {3, 1000, 0x7F1234},
                 {2, 131, 0x7F0000},    {2, 0xFFFF, 0x7F0000},  {5, 65536 * 5 / 1000, 0x10000},
                 {0x7FFF, 1, 0x7F0000}, {0x7FFF, 33, 0x7F0000}, {0x8000, 50, 0x7F0000},
                 {1, 65536, 0x7F0000},  {2, 3, 0xFFFF0001}};
    const u32 p = Playing();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period * 100000 + c.ms);
        Wr16(kState + mgr::kTickPeriod, c.period);
        PlantDistinct(p + player::kVolumeFade, 16, c.ms);
        Wr(p + player::kVolumeFade + player::kFadeCurrent, c.volume);
        Wr8(p + player::kFadeBits, 0x11); // tempo and pan fades running
        // Neighbours of the volume setting and the fade bits that a wider store would clear.
        PlantDistinct(p + player::kVolumeSetting, 4, c.ms);
        Wr8(p + player::kRunningTracks, 0x5D);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndPlayerStop_routine.address, {p, c.ms, 0}), 0u);
        const u32 k = Ticks(c.ms, c.period);
        // Playing stays: the engine's tick ends it.
        watch.ExpectChanges({watch.Kept(kIme, 2), At8(p + player::kFadeOutKind, 1),
                             At8(p + player::kVolumeSetting, 0),
                             At32(p + player::kVolumeFade + player::kFadeTarget, 0),
                             At32(p + player::kVolumeFade + player::kFadeStep,
                                  static_cast<u32>(-static_cast<s32>(c.volume) / static_cast<s32>(k))),
                             At16(p + player::kVolumeFade + player::kFadeRemaining, k),
                             At8(p + player::kFadeBits, 0x11 | player::kFadeVolume)});
        ExpectCallsTo(SndTrackReleaseChannels_routine.address, {});
        ExpectCallsTo(SndPlayerReleaseNotes_routine.address, {});
    }
}

TEST_F(SndSeqPlayersTest, StopsAtOnceOrNotAtAll) {
    struct Case {
        const char* what;
        u32 lock, playing, volume, ms, mode;
        bool stopped, notesReleased;
    } cases[] = {
        {"time 0", 0, 1, 0x7F0000, 0, 0, true, false},
        {"mode 1 drops the notes", 0, 1, 0x7F0000, 0, 1, true, true},
        {"mode 2 keeps them", 0, 1, 0x7F0000, 0, 2, true, false},
        {"already silent", 0, 1, 0x0000FFFF, 500, 1, true, true},
        {"locked", 1, 1, 0x7F0000, 0, 0, false, false},
        {"lock byte 2 is no lock", 2, 1, 0x7F0000, 0, 0, true, false},
        {"not playing", 0, 0, 0x7F0000, 0, 0, false, false},
    };
    const u32 p = Create(2), block = Rd(p + player::kEngineBlock);
    Wr8(block + eng::kTrackCount, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        callLog.calls.clear();
        PlantDistinct(p, 168, 3);
        Wr(p + player::kEngineBlock, block);
        Wr(p + player::kPlaying, c.playing ? 0x01010101 : 0);
        Wr8(p + player::kHeld, 1);
        Wr8(p + player::kStopLock, c.lock);
        Wr(p + player::kVolumeFade, c.volume);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndPlayerStop_routine.address, {p, c.ms, c.mode}), 0u);
        if (!c.stopped) {
            watch.ExpectChanges({watch.Kept(kIme, 2)});
            ExpectCallList({});
            continue;
        }
        watch.ExpectChanges({watch.Kept(kIme, 2), At32(p + player::kPlaying, 0), At8(p + player::kHeld, 0)});
        // The block's track states released, then the notes (engine block).
        std::vector<CallRow> calls = {{SndTrackReleaseChannels_routine.address, {block + eng::kTracks}}};
        if (c.notesReleased) calls.push_back({SndPlayerReleaseNotes_routine.address, {block}});
        ExpectCallList(calls);
    }
}

TEST_F(SndSeqPlayersTest, AStartTakesTheTagGroupAndDelayThenRunsTheBlock) {
    // (player, tag, group, params): the delay's ticks by a signed division
    // of a signed halfword by the signed tick period; a held player's block
    // is left stopped.
    struct Case {
        const char* what;
        u32 period, delay, held;
        bool divides;
        u32 ticks;
    } cases[] = {
        {"a delay past a byte", 0x0102, 0x0107, 0, true, 263000 / 258},
        {"a negative tick period", 0xFE00, 0x0107, 0, true, 0}, // -513 ticks, negative: the parameters clear it
        {"a negative delay", 0x0102, 0x8000, 0, false, 0},
        {"held", 0x0102, 0x0050, 1, true, 80000 / 258},
        {"no delay: divided all the same", 0x0102, 0, 0, true, 0},
    };
    const u32 p = Create(1), block = Rd(p + player::kEngineBlock), note = kData + 0x3D00;
    // One pending note on the block's one track state: the block's start runs the note start step on it.
    Zero(block, 16);
    Wr8(block + eng::kTrackCount, 1);
    Wr(block + eng::kTracks + eng::kNotes, note);
    Wr(note + eng::kNoteNext, 0);
    Through(SndPlayerApplyParams_routine.address, &SndPlayerApplyParams);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlantDistinct(p, player::kEngineBlock, c.delay);
        Wr8(p + player::kHeld, c.held);
        PlantDistinct(p + player::kHandle, 8, c.period);
        Wr16(kState + mgr::kTickPeriod, c.period);
        Params(0, {{params_block::kDelay, c.delay}});
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndPlayerStart_at_0206DB7C_routine.address, {p, 0x8A09, 0x86, kParams}), 0u);
        std::vector<ChangedBytes> want = {watch.Kept(kIme, 2),
                                          At16(p + player::kTag, 0x8A09),
                                          At8(p + player::kGroup, 0x86),
                                          At16(p + player::kStartDelay, c.ticks),
                                          At8(p + player::kStartPending, 0),
                                          At8(p + player::kFadeOutKind, 0),
                                          At8(p + player::kPlaying, 1)};
        if (!c.held) want.push_back(At8(p + player::kEngineRunning, 1));
        watch.ExpectChanges(want);
        std::vector<CallRow> calls;
        if (c.divides)
            calls.push_back({HookDivS32_routine.address,
                             {c.delay * 1000, static_cast<u32>(static_cast<s32>(static_cast<fen::s16>(c.period)))}});
        calls.push_back({SndPlayerApplyParams_routine.address, {p, kParams}}); // (player, block)
        if (!c.held) calls.push_back({SndNoteStartVoices_routine.address, {block + eng::kTracks, note}});
        ExpectCallList(calls);
    }
}

TEST_F(SndSeqPlayersTest, ParametersAreSetAtOnceOrFaded) {
    using namespace params_block;
    const u32 p = Create(1), block = Rd(p + player::kEngineBlock);
    constexpr u32 tempo = player::kTempoFade, pitch = player::kPitchFade, volume = player::kVolumeFade,
                  pan = player::kPanFade;
    // Distinct fades, so that a field written in the wrong fade or width shows.
    auto plant = [&](u32 seed) {
        PlantDistinct(p + player::kTempoFade, 64, seed);
        Wr8(p + player::kFadeBits, 0x08);
        Wr8(p + player::kHeld, 0);
        // Neighbours a wider read or store would take in: after the fade bits,
        // the held byte, the tempo and the start delay.
        Wr8(p + player::kRunningTracks, 0x5D);
        Wr8(p + player::kPausable, 0x5B);
        Wr16(p + player::kTempo + 1, 0xA55A);
        PlantDistinct(p + player::kBankFile, 8, seed);
        Wr16(p + player::kStartDelay, 5);
        callLog.calls.clear();
    };
    auto fade = [&](u32 at, u32 value) { return At32(p + at, value); };
    // Tempo at once: 0 means 256; the threshold is the numerator over
    // max(1, (ratio x tempo) >> 8), the ratio signed.
    struct TempoCase {
        u32 ratio, threshold, bpm = 120;
    } tempos[] = {{0, kTempoNumerator / 120},
                  {128, kTempoNumerator / 60},
                  {1, kTempoNumerator / 1},
                  {0xFFFF, kTempoNumerator / 1},
                  {128, kTempoNumerator / 100, 200}}; // a tempo byte past 0x7F is unsigned
    for (const TempoCase& c : tempos) {
        SCOPED_TRACE(c.ratio);
        plant(c.ratio);
        Wr8(p + player::kTempo, c.bpm);
        Params(kTempoFlag, {{kTempo, c.ratio}});
        MemoryWatch watch = WatchMemory();
        Run(SndPlayerApplyParams_routine.address, {p, kParams});
        const u32 v = (c.ratio == 0 ? 256u : c.ratio) << 16;
        watch.ExpectChanges({watch.Kept(kIme, 2), fade(tempo + player::kFadeTarget, v),
                             fade(tempo + player::kFadeCurrent, v), At16(p + tempo + player::kFadeRemaining, 0),
                             At32(p + player::kTickThreshold, c.threshold)});
    }
    // Pitch, volume and pan at once reach the engine block; the volume's
    // and pan's low bytes are signed.
    struct AtOnce {
        u32 pitch, volume, pan, engineVolume, volumeArg;
    } atOnce[] = {{static_cast<u32>(-300), 0x150, 0xF0, 0x50, 0x50}, {0x7FFF, 0xC0, 0x140, 0xC0, 0xFFFFFFC0}};
    Through(SndEngBlockSetVolume_routine.address, &SndEngBlockSetVolume);
    for (const AtOnce& c : atOnce) {
        SCOPED_TRACE(c.volume);
        plant(c.volume);
        Zero(block, 16);
        Params(kPitchFlag | kVolumeFlag | kPanFlag, {{kPitch, c.pitch}, {kVolume, c.volume}, {kPan, c.pan}});
        MemoryWatch watch = WatchMemory();
        Run(SndPlayerApplyParams_routine.address, {p, kParams});
        const u32 v = static_cast<u32>(static_cast<s32>(static_cast<fen::s8>(c.volume))) << 16,
                  n = static_cast<u32>(static_cast<s32>(static_cast<fen::s8>(c.pan))) << 16;
        watch.ExpectChanges({watch.Kept(kIme, 2), fade(pitch + player::kFadeTarget, c.pitch << 16),
                             fade(pitch + player::kFadeCurrent, c.pitch << 16),
                             At16(p + pitch + player::kFadeRemaining, 0), At16(block + eng::kPitch, c.pitch),
                             At8(p + player::kVolumeSetting, c.volume), fade(volume + player::kFadeTarget, v),
                             fade(volume + player::kFadeCurrent, v), At16(p + volume + player::kFadeRemaining, 0),
                             At8(block + eng::kVolume, c.engineVolume),
                             At8(block + eng::kScaledVolume, 0), // a scale of 0 (the block's tests see the scaling)
                             fade(pan + player::kFadeTarget, n), fade(pan + player::kFadeCurrent, n),
                             At16(p + pan + player::kFadeRemaining, 0), At8(block + eng::kPan, n >> 16)});
        // (block, volume): the volume's low byte sign-extended to a word
        ExpectCallsTo(SndEngBlockSetVolume_routine.address, {{block, c.volumeArg}});
    }

    // Fades over 33026 and 33028 ms at 2 ms a tick (the low halves of 16513000
    // and 16514000 ticks), unsigned times past a halfword's sign bit; the engine
    // block is left to the engine's tick.
    const u32 pitchTicks = Ticks(0x8102, 2), volumeTicks = Ticks(0x8104, 2);
    plant(7);
    Wr(p + volume, 0x7F0000);
    Wr(p + pitch, 0);
    Wr(p + tempo, 256 << 16);
    Wr(p + pan, 0xFFF00000);
    Params(kPitchFlag | kVolumeFlag | kPanFlag | kTempoFlag, {{kTempo, 256},
                                                              {kTempoFade, 0x0100},
                                                              {kPitch, 64},
                                                              {kPitchFade, 0x8102},
                                                              {kVolume, 0x20},
                                                              {kVolumeFade, 0x8104},
                                                              {kPan, 0xF0},
                                                              {kPanFade, 0x0200}});
    {
        MemoryWatch watch = WatchMemory();
        Run(SndPlayerApplyParams_routine.address, {p, kParams});
        watch.ExpectChanges({
            watch.Kept(kIme, 2),
            At8(p + player::kFadeBits,
                0x08 | player::kFadeTempo | player::kFadePitch | player::kFadeVolume | player::kFadePan),
            fade(pitch + player::kFadeTarget, 64u << 16),
            fade(pitch + player::kFadeStep, (64u << 16) / pitchTicks),
            At16(p + pitch + player::kFadeRemaining, pitchTicks),
            At8(p + player::kVolumeSetting, 0x20),
            fade(volume + player::kFadeTarget, 0x20 << 16),
            fade(volume + player::kFadeStep,
                 static_cast<u32>(((0x20 << 16) - 0x7F0000) / static_cast<s32>(volumeTicks))),
            At16(p + volume + player::kFadeRemaining, volumeTicks),
            // A target equal to the current value: the bit and the target, but
            // nothing to count and the step left.
            fade(tempo + player::kFadeTarget, 256u << 16),
            At16(p + tempo + player::kFadeRemaining, 0),
            fade(pan + player::kFadeTarget, 0xFFF00000),
            At16(p + pan + player::kFadeRemaining, 0),
        });
    }

    // Tempo and pan alone, each over a time past a halfword's sign bit (an
    // unsigned time) towards a new target; the pan is the low byte of its
    // halfword, the tempo ratio a signed halfword.
    struct Fading {
        const char* what;
        u32 flag, valueAt, value, fadeAt, ms, fade, current, target, bit;
    } fadings[] = {
        {"tempo", kTempoFlag, kTempo, 0x0180, kTempoFade, 0x8106, tempo, 256u << 16, 0x180u << 16,
         player::kFadeTempo},
        {"pan", kPanFlag, kPan, 0x1230, kPanFade, 0x8108, pan, 0xFFF00000, 0x30u << 16, player::kFadePan},
    };
    for (const Fading& c : fadings) {
        SCOPED_TRACE(c.what);
        plant(c.ms);
        Wr(p + c.fade, c.current);
        Params(c.flag, {{c.valueAt, c.value}, {c.fadeAt, c.ms}});
        const u32 k = Ticks(c.ms, 2);
        MemoryWatch watch = WatchMemory();
        Run(SndPlayerApplyParams_routine.address, {p, kParams});
        watch.ExpectChanges({watch.Kept(kIme, 2), At8(p + player::kFadeBits, 0x08 | c.bit),
                             fade(c.fade + player::kFadeTarget, c.target),
                             fade(c.fade + player::kFadeStep,
                                  static_cast<u32>(static_cast<s32>(c.target - c.current) / static_cast<s32>(k))),
                             At16(p + c.fade + player::kFadeRemaining, k)});
        ExpectCallList({{HookDivU32_routine.address, {c.ms * 1000, 2}},
                        {HookDivS32_routine.address, {c.target - c.current, k}}});
    }

    // A held player keeps the volume for the resume and goes silent at once.
    plant(8);
    Wr8(p + player::kHeld, 1);
    Wr(p + volume, 0x7F0000);
    Zero(block, 16);
    Wr8(block + eng::kVolume, 0x33);
    Params(kVolumeFlag, {{kVolume, 100}, {kVolumeFade, 100}});
    {
        MemoryWatch watch = WatchMemory();
        Run(SndPlayerApplyParams_routine.address, {p, kParams});
        watch.ExpectChanges({watch.Kept(kIme, 2), At8(p + player::kVolumeSetting, 100),
                             fade(volume + player::kFadeTarget, 0), fade(volume + player::kFadeCurrent, 0),
                             At16(p + volume + player::kFadeRemaining, 0), At8(block + eng::kVolume, 0),
                             At8(block + eng::kScaledVolume, 0)});
    }
    // No flag: only a negative start delay changes, to 0.
    for (u32 delay : {0x8000u, 0xFFFFu, 0x7FFFu, 0u}) {
        plant(9);
        Wr16(p + player::kStartDelay, delay);
        Params(0, {});
        MemoryWatch watch = WatchMemory();
        Run(SndPlayerApplyParams_routine.address, {p, kParams});
        if (delay & 0x8000)
            watch.ExpectChanges({watch.Kept(kIme, 2), At16(p + player::kStartDelay, 0)});
        else
            watch.ExpectChanges({watch.Kept(kIme, 2)});
    }
}

TEST_F(SndSeqPlayersTest, PooledPlayerSelectors) {
    // Four pooled players: (handle, tag, playing, holds itself). Tags with the
    // top bit set: the halfword is compared zero-extended.
    struct P {
        u32 handle, tag, playing, ownHold;
    } setup[] = {{0x30001, 0x8005, 1, 0}, {0x30001, 0x8006, 0, 0}, {0x30002, 0x8005, 1, 1}, {0x30001, 0x8006, 1, 0}};
    struct Case {
        u32 handle, tag;
        bool stop[4], params[4];
        u32 state;
    } cases[] = {
        {0xFFFFFFFF, 0x8005, {true, false, true, false}, {true, false, true, false}, 1},
        {0x30001, 0x8006, {false, false, false, true}, {false, true, false, true}, 1},
        {0x30001, 0, {true, false, false, true}, {true, false, false, true}, 1},
        {0x30002, 0, {false, false, true, false}, {false, false, true, false}, 2},
        {0x30003, 0, {false, false, false, false}, {false, false, false, false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle * 10 + c.tag);
        Started(2, 100);
        u32 p[4];
        for (u32 i = 0; i < 4; i++) {
            p[i] = Create(1);
            Wr(p[i] + player::kHandle, setup[i].handle);
            Wr16(p[i] + player::kTag, setup[i].tag);
            Wr8(p[i] + player::kPlaying, setup[i].playing);
            Wr8(p[i] + player::kOwnHold, setup[i].ownHold);
            Wr(p[i] + player::kVolumeFade, 0x7F0000);
            // Neighbours that a wider read of the playing byte or the tag would take in.
            Wr8(p[i] + player::kEngineRunning, setup[i].playing);
            Wr16(p[i] + player::kTag + 2, 0x0101);
            Wr8(p[i] + player::kFadeOutKind, 0x40); // after the own-hold byte
        }
        Link(mgr::kPooled, {p[0], p[1], p[2], p[3]});
        {
            MemoryWatch watch = WatchMemory();
            EXPECT_EQ(Run(SndPlayStateByHandle_routine.address, {c.handle, c.tag}), c.state);
            watch.ExpectChanges({watch.Kept(kIme, 2)});
        }
        Params(params_block::kVolumeFlag, {{params_block::kVolume, 33}});
        EXPECT_EQ(Run(SndSongSetParams_routine.address, {c.handle, c.tag, kParams}), 0u);
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(Rd8(p[i] + player::kVolumeSetting) == 33, c.params[i]) << i;
        callLog.calls.clear();
        EXPECT_EQ(Run(SndSongStop_routine.address, {c.handle, c.tag, 0}), 0u);
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(Rd8(p[i] + player::kPlaying) == 0 && setup[i].playing, c.stop[i]) << i;
        // Mode 1 drops each stopped player's notes: (engine block).
        std::vector<ArgList> released;
        for (u32 i = 0; i < 4; i++)
            if (c.stop[i]) released.push_back({Rd(p[i] + player::kEngineBlock)});
        ExpectCallsTo(SndPlayerReleaseNotes_routine, released);
        EXPECT_EQ(Rd16(kIme), 1u);
        Fresh();
    }
    // Stop all: every playing pooled player, with the fade time.
    Started(2, 100);
    const u32 a = Playing(), b = Create(1), d = Playing();
    for (u32 q : {a, b, d}) Wr8(q + player::kEngineRunning, 1); // after the playing byte
    Link(mgr::kPooled, {a, b, d});
    Run(SndSongStopAll_routine.address, {100});
    EXPECT_EQ(Rd8(a + player::kFadeOutKind), 1u);
    EXPECT_EQ(Rd8(b + player::kFadeOutKind), 0u);
    EXPECT_EQ(Rd8(d + player::kFadeOutKind), 1u);
    // Stop all of the dedicated players, the last of the list too (the stop's own bytes are its test's).
    const u32 e = Playing(), g = Playing();
    Link(mgr::kDedicated, {e, g});
    MemoryWatch watch = WatchMemory();
    Run(SndDedicatedStopAll_routine.address, {0});
    watch.ExpectChanges(
        watch.AsLeftWithin({{kHeapBuffer, kHeapBuffer + kHeapBytes}}) +
        std::vector<ChangedBytes>{watch.Kept(kIme, 2), At8(e + player::kPlaying, 0), At8(g + player::kPlaying, 0)});
}

TEST_F(SndSeqPlayersTest, QueriesByKind) {
    const u32 p = Playing();
    Link(mgr::kDedicated, {p});
    Wr(p + player::kHandle, 0x10005);
    Wr8(p + player::kPlaying, 0xFF); // signed for kind 2
    Wr8(p + player::kOwnHold, 0x7E);
    Wr8(p + player::kStopLock, 0x81); // signed for kind 4
    Wr(p + player::kElapsed, 0x12345);
    Wr(p + player::kWord56, 0x5A565758);
    Wr8(p + player::kByte22, 0xA2);
    Wr8(p + player::kTempo, 0x90);
    Wr(p + player::kVolumeFade, 0xFFF00000);
    Wr(kState + mgr::kTicksPerSecond, 0x1003C);
    Fake(SndSeqLoopCount_routine.address, [](u32* r) { r[0] = 0xABCD1234; });
    struct Case {
        u32 kind, word;
        bool counter = false;
    } cases[] = {{2, 0xFFFFFFFF},        {3, 0x90},       {12, 0x90},
                 {4, 0xFFFFFF81},        {8, 0x5A565758}, {9, 0x12345 * 1000 / 0x1003C},
                 {10, 0xABCD1234, true}, {11, 0xA2},      {18, static_cast<u32>(-16)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PlantDistinct(kOut, 16, c.kind);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndPlayerQuery_routine.address, {0x10005, c.kind, kOut}), 0u);
        watch.ExpectChanges({watch.Kept(kIme, 2), At32(kOut, c.word)});
        ExpectCallsTo(SndSeqLoopCount_routine.address,
                      c.counter ? std::vector<ArgList>{{p}} : std::vector<ArgList>{});
        // (dividend, divisor): the elapsed ticks in thousandths over the ticks per second
        ExpectCallsTo(HookDivU32_routine.address,
                      c.kind == 9 ? std::vector<ArgList>{{0x12345 * 1000, 0x1003C}} : std::vector<ArgList>{});
    }
    // Kind 1: the whole info record.
    PlantDistinct(kOut, 20, 1);
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndPlayerQuery_routine.address, {0x10005, 1, kOut}), 0u);
        watch.ExpectChanges({watch.Kept(kIme, 2), At8(kOut, 0xFF), At8(kOut + 1, 0x7E), At8(kOut + 2, 0x81),
                             At8(kOut + 3, 0), At32(kOut + 4, 0x12345 * 1000 / 0x1003C), At32(kOut + 8, 0x5A565758),
                             At16(kOut + 12, 0x1234), At8(kOut + 14, 0xA2), At8(kOut + 15, 0x90)});
        ExpectCallsTo(HookDivU32_routine.address, {{0x12345 * 1000, 0x1003C}}); // (dividend, divisor)
        // Each field stored at its own width: a wider store of +3 or +14 is
        // written over by the next field's, so only the store list shows it.
        std::vector<BusStore> out;
        for (const BusStore& s : watch.Stores())
            if (s.address >= kOut && s.address < kOut + 16) out.push_back(s);
        EXPECT_EQ(Text(out), Text({{kOut, 1, 0xFF},
                                   {kOut + 1, 1, 0x7E},
                                   {kOut + 2, 1, 0x81},
                                   {kOut + 3, 1, 0},
                                   {kOut + 4, 4, 0x12345 * 1000 / 0x1003C},
                                   {kOut + 8, 4, 0x5A565758},
                                   {kOut + 12, 2, 0x1234},
                                   {kOut + 14, 1, 0xA2},
                                   {kOut + 15, 1, 0x90}}));
        ExpectCallsTo(SndSeqLoopCount_routine.address, {{p}});
    }
    // Refusals, each reported with the handle: an unknown kind whatever the
    // out address, no out for any kind, no player.
    struct Refusal {
        u32 handle, kind, out, code;
    } refusals[] = {{0x10005, 0, kOut, err::kBadArgument},  {0x10005, 5, kOut, err::kBadArgument},
                    {0x10005, 7, kOut, err::kBadArgument},  {0x10005, 13, kOut, err::kBadArgument},
                    {0x10005, 17, kOut, err::kBadArgument}, {0x10005, 19, kOut, err::kBadArgument},
                    {0x10005, 0, 4, err::kBadArgument},     {0x10005, 2, 0, err::kBadArgument},
                    {0x10005, 1, 0, err::kBadArgument},     {0x10006, 2, kOut, err::kNoPlayer}};
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.kind * 100 + c.out);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndPlayerQuery_routine.address, {c.handle, c.kind, c.out}), c.code);
        watch.ExpectChanges({watch.Kept(kIme, 2)});
        ExpectCallList({{SndMgrEntryA_routine.address, {c.code, c.handle, 0}}});
    }
}

TEST_F(SndSeqPlayersTest, GlobalPauseHoldsAndResumeFadesBack) {
    // Players: pausable and playing; holding itself; not pausable; stopped;
    // each engine block with one track state.
    u32 p[4], block[4];
    for (u32 i = 0; i < 4; i++) {
        p[i] = Playing();
        block[i] = Rd(p[i] + player::kEngineBlock);
        Wr8(block[i] + eng::kTrackCount, 1);
        Wr8(p[i] + player::kPausable, 1);
        Wr8(p[i] + player::kEngineRunning, 1);
        Wr8(p[i] + player::kVolumeSetting, 100);
        // The bytes beside the flags read, set: a flag read as a halfword shows.
        Wr8(p[i] + player::kFadeOutKind, 2), Wr8(p[i] + player::kBankStart, 1);
        PlantDistinct(p[i] + player::kVolumeFade + player::kFadeStep, 12, i);
    }
    Wr8(p[1] + player::kOwnHold, 1);
    Wr8(p[2] + player::kPausable, 0);
    Wr8(p[3] + player::kPlaying, 0);
    Link(mgr::kPooled, {p[0], p[1], p[2], p[3]});
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndPlayerListPause_routine.address, {p[0]}), 0u);
        watch.ExpectChanges(
            {watch.Kept(kIme, 2), At8(p[0] + player::kEngineRunning, 0), At8(p[0] + player::kHeld, 1)});
        ExpectCallList({{SndTrackReleaseChannels_routine.address, {block[0] + eng::kTracks}}});
    }
    // Resume with a fade: back to the volume setting (a signed byte, here -10) over the ticks.
    Wr8(p[0] + player::kFadeBits, 0x01);
    Wr8(p[0] + player::kVolumeSetting, 0xF6);
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndPlayerListResume_routine.address, {p[0], 100, 0}), 0u);
        const u32 fade = p[0] + player::kVolumeFade;
        watch.ExpectChanges({watch.Kept(kIme, 2), At32(fade + player::kFadeTarget, static_cast<u32>(-10 << 16)),
                             At32(fade + player::kFadeStep, static_cast<u32>(((-10 << 16) - 0x7F0000) / 50000)),
                             At16(fade + player::kFadeRemaining, 50000),
                             At8(p[0] + player::kFadeBits, 0x01 | player::kFadeVolume),
                             At8(p[0] + player::kEngineRunning, 1), At8(p[0] + player::kHeld, 0)});
        ExpectCallsTo(SndTrackPause_routine.address, {});
    }
    // Mode 1 releases a player that holds itself, from silence, at once for
    // time 0: the engine block unpaused and given the volume.
    Wr8(p[1] + player::kHeld, 1);
    Wr8(p[1] + player::kEngineRunning, 0);
    Wr8(block[1] + eng::kPaused, 1);
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndPlayerListResume_routine.address, {p[0], 0, 1}), 0u);
        const u32 fade = p[1] + player::kVolumeFade;
        watch.ExpectChanges(
            {watch.Kept(kIme, 2), At32(fade + player::kFadeCurrent, 100u << 16),
             At32(fade + player::kFadeTarget, 100u << 16), At16(fade + player::kFadeRemaining, 0),
             At8(p[1] + player::kOwnHold, 0), At8(block[1] + eng::kPaused, 0), At8(block[1] + eng::kVolume, 100),
             At8(p[1] + player::kEngineRunning, 1), At8(p[1] + player::kHeld, 0),
             // a scale of 0: the scaled and track volumes 0 (the block's tests see the scaling)
             At8(block[1] + eng::kScaledVolume, 0), At16(block[1] + eng::kTracks + eng::kVolumeOut, 0)});
        ExpectCallList({{SndTrackPause_routine.address, {block[1] + eng::kTracks, 0}}}); // (track, pause)
    }
    // The same release with a negative volume setting: the block's volume is given it sign-extended.
    Through(SndEngBlockSetVolume_routine.address, &SndEngBlockSetVolume);
    Wr8(p[1] + player::kHeld, 1), Wr8(p[1] + player::kOwnHold, 1), Wr8(p[1] + player::kEngineRunning, 0);
    Wr8(p[1] + player::kVolumeSetting, 0xF6);
    Link(mgr::kPooled, {p[1]});
    callLog.calls.clear();
    EXPECT_EQ(Run(SndPlayerListResume_routine.address, {p[1], 0, 1}), 0u);
    ExpectCallsTo(SndEngBlockSetVolume_routine.address, {{block[1], 0xFFFFFFF6}}); // (block, volume)
}

TEST_F(SndSeqPlayersTest, ABankStartGoesThroughTheGateAndTheChoice) {
    // A bank of slot 3 and one entry: the song header of the test file.
    Song s;
    s.tracks = 1;
    s.chunks = {TrackChunk(0, 0)};
    Bytes(kSong, s.File());
    Wr8(kHeader + song::kFlags, 0x81); // bit 0: no room is made
    Wr8(kHeader + song::kLimit, 0xC3);
    Wr8(kHeader + song::kLimit + 1, 0x5D); // the byte after the limit shows it read wider
    Wr8(kHeader + song::kPriority, 0xA7);  // a priority past 0x7F reaches the choice unsigned
    const u32 bank = kData + 0x3000;
    Zero(bank, bank::kSize);
    Wr(bank + bank::kFile, 0x02330000);
    Wr(bank + bank::kEntries, 0x02330100);
    Wr8(bank + bank::kFlag, 1);
    u32 gate = 0, chosen = 0;
    Fake(SndDefSetFind_routine.address, [&](u32* r) { r[0] = r[0] == 3 ? bank : 0; });
    Fake(SndDefSetEntry_routine.address, [&](u32* r) { r[0] = r[1] == 0xFFFFFFFE ? kHeader : 0; });
    for (u32 g :
         {SndSeqStopByKey_routine.address, SndSeqLimitById_routine.address, SndSeqLimitByGroup_routine.address})
        Fake(g, [&](u32* r) { r[0] = gate; });
    Fake(SndSeqPickFree_routine.address, [&](u32* r) { r[0] = chosen; });
    Params(0, {});
    const u32 id = 0xFFFE0003;                                 // entry -2 of bank 3
    const CallRow find = {SndDefSetFind_routine.address, {3}}; // (set id)
    // (header, entry index, outside table)
    const CallRow entry = {SndDefSetEntry_routine.address, {0x02330000, 0xFFFFFFFE, 0x02330100}};
    struct Refusal {
        const char* what;
        u32 id, result;
        std::vector<CallRow> calls;
    } refusals[] = {
        {"no bank",
         0x00020004,
         err::kNoBank,
         {{SndDefSetFind_routine.address, {4}}, {SndMgrEntryA_routine.address, {err::kNoBank, 4, 0}}}},
        {"no entry",
         0x00050003,
         err::kNoEntry,
         {find,
          {SndDefSetEntry_routine.address, {0x02330000, 5, 0x02330100}},
          {SndMgrWarn_routine.address, {err::kNoEntry, 0x00050003, 0}}}},
    };
    for (const Refusal& c : refusals) {
        SCOPED_TRACE(c.what);
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndSongPlay_routine.address, {c.id, 9, kParams}), c.result);
        watch.ExpectChanges({watch.Kept(kIme, 2)});
        ExpectCallList(c.calls);
    }
    // Refused by a gate (a non-zero low byte), or no player free: 0 and
    // nothing changed. The group is a byte: 0x86 reaches the gate as it is;
    // group 0 asks by id. Bit 0 of byte +24 set: no room made.
    struct Gate {
        const char* what;
        u32 flags, group, byte24, answer;
        CallRow gate;
        bool chooses;
    } gates[] = {
        {"group gate refuses", 0, 0x26, 0x81, 0x101, {SndSeqLimitByGroup_routine.address, {0x26, 0xC3, 0}}, false},
        {"a group byte above 0x7F",
         0,
         0x86,
         0x80,
         0x01,
         {SndSeqLimitByGroup_routine.address, {0x86, 0xC3, 1}},
         false},
        {"group 0: by id", 0, 0, 0x80, 0xFF, {SndSeqLimitById_routine.address, {id, 0xC3, 1}}, false},
        {"the tag gate when asked for",
         params_block::kTagGate,
         0x26,
         0x81,
         0x1,
         {SndSeqStopByKey_routine.address, {9, 0}},
         false},
        {"no player free", 0, 0x26, 0x81, 0x100, {SndSeqLimitByGroup_routine.address, {0x26, 0xC3, 0}}, true},
    };
    for (const Gate& c : gates) {
        SCOPED_TRACE(c.what);
        Params(c.flags, {});
        Wr8(kHeader + song::kGroup, c.group);
        Wr8(kHeader + song::kFlags, c.byte24);
        gate = c.answer;
        callLog.calls.clear();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndSongPlay_routine.address, {id, 9, kParams}), 0u);
        watch.ExpectChanges({watch.Kept(kIme, 2)});
        std::vector<CallRow> calls = {find, entry, c.gate};
        if (c.chooses) calls.push_back({SndSeqPickFree_routine.address, {0xA7}}); // (priority)
        ExpectCallList(calls);
    }
    Wr8(kHeader + song::kGroup, 0x26);
    Wr8(kHeader + song::kFlags, 0x81);
    gate = 0x100;

    // A playing player is taken over: stopped at once, bound, rewound and
    // started after its delay (ms x 1000 / tick period, signed).
    Params(0, {{params_block::kDelay, 7}});
    chosen = Playing(1);
    Wr8(chosen + player::kEngineRunning, 1); // the byte after the playing flag, which is read alone
    const u32 block = Rd(chosen + player::kEngineBlock);
    Wr8(block + eng::kTrackCount, 0);
    Wr8(kState + mgr::kPaused, 1);
    callLog.calls.clear();
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(SndSongPlay_routine.address, {id, 9, kParams}), 0u);
        // The start's own fields at their widths: most are stored over the rewind's zeros, where a wider or
        // narrower store of a small value leaves the same bytes.
        const std::map<u32, u32> widths = {{chosen + player::kHandle, 4},
                                           {chosen + player::kBankFile, 4},
                                           {chosen + player::kVolumeFade + player::kFadeCurrent, 4},
                                           {chosen + player::kVolumeFade + player::kFadeRemaining, 2},
                                           {chosen + player::kStartPending, 1},
                                           {chosen + player::kPausable, 1},
                                           {chosen + player::kHeld, 1},
                                           {chosen + player::kBankStart, 1}};
        watch.ExpectFieldWidths([&widths](u32 address) {
            const auto it = widths.find(address);
            return it == widths.end() ? 0u : it->second;
        });
    }
    ExpectCallList({find,
                    entry,
                    {SndSeqLimitByGroup_routine.address, {0x26, 0xC3, 0}},
                    {SndSeqPickFree_routine.address, {0xA7}},
                    {SndPlayerReleaseNotes_routine.address, {block}}, // the stop drops the old notes
                    {SndSeqTracksReset_routine.address, {chosen}},
                    {SndPlayerStart_routine.address, {block, 0, id}},
                    {SndPlayerSetVolume_routine.address, {block, 0x25, 0}},
                    {HookDivS32_routine.address, {7000, 2}}});
    EXPECT_EQ(Rd16(chosen + player::kStartDelay), 3500u);
    EXPECT_EQ(Rd(chosen + player::kHandle), id);
    EXPECT_EQ(Rd(chosen + player::kBankFile), 0x02330000u);
    EXPECT_EQ(Rd(chosen + player::kSong), kHeader);
    EXPECT_EQ(Rd16(chosen + player::kTag), 9u);
    EXPECT_EQ(Rd8(chosen + player::kGroup), 0x26u);
    EXPECT_EQ(Rd8(chosen + player::kStartPending), 0u) << "set by the bank start, cleared by the start";
    EXPECT_EQ(Rd8(chosen + player::kBankStart), 1u);
    EXPECT_EQ(Rd8(chosen + player::kHeld), 1u) << "paused manager, pausable bank";
    EXPECT_EQ(Rd8(chosen + player::kEngineRunning), 0u);
    EXPECT_EQ(Rd8(chosen + player::kPlaying), 1u);
    EXPECT_EQ(Rd(chosen + player::kVolumeFade), 0u);
    // A negative delay starts it at once, with no division.
    Params(0, {{params_block::kDelay, 0xFFFF}});
    Wr16(chosen + player::kStartDelay, 0x5A5A);
    callLog.calls.clear();
    EXPECT_EQ(Run(SndSongPlay_routine.address, {id, 9, kParams}), 0u);
    ExpectCallsTo(SndPlayerStart_routine.address, {{block, 0, id}});
    ExpectCallsTo(HookDivS32_routine.address, {});
    EXPECT_EQ(Rd16(chosen + player::kStartDelay), 0u);
    // A song with more tracks than the player holds.
    Wr8(kHeader + song::kTrackCount, 2);
    callLog.calls.clear();
    EXPECT_EQ(Run(SndSongPlay_routine.address, {id, 9, kParams}), err::kBindFailed);
    EXPECT_EQ(Errors(), (std::vector<std::vector<u32>>{{err::kBindFailed, static_cast<u32>(-1), id}}));
}

} // namespace
} // namespace seq_players_test
