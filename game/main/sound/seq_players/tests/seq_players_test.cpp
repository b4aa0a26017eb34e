// Sequence players over the real heap, engine block controls and manager
// routines, with doubles for the engine's block allocation, track slots and
// gates: creation, the pool, song binding on synthetic song data, rewind,
// lookups, the dedicated-player entries, parameters and fades (tick counts
// by host arithmetic), stops, the pooled-player selectors, queries, the
// global pause walks and a bank start.
#include "game/main/sound/tests/sound_fixture.h"

namespace seq_players_test {
namespace {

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
    u32 tracks = 2, resolution = 48;
    std::vector<std::pair<u32, std::vector<u8>>> chunks;
    std::vector<u8> File(u32 id = 7) const {
        SoundData h;
        h.Half(0, 1);
        h.Half(2, resolution);
        h.Byte(4, 0x44), h.Byte(6, tracks), h.Byte(7, 0x77);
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
    bool failEngine = false;
    u32 engineBlocks = 0;
};

TEST_F(SndSeqPlayersTest, CreationLaysOutThePlayerAndItsEngineBlock) {
    const u32 p = Create(3, 9, 0x1234ABCD);
    ASSERT_NE(p, 0u);
    EXPECT_EQ(Rd(p - 16 + heap::kTag), 0x1234ABCDu) << "the owner tag on the heap block";
    EXPECT_EQ(Rd(p - 16 + heap::kDataEnd), p + 168 + 92 * 3);
    struct Field {
        u32 offset, width, value;
    } fields[] = {
        {player::kBound, 4, 0},
        {player::kHeld, 4, 0},
        {player::kCapacity, 1, 3},
        {player::kTrackCount, 1, 3},
        {player::kEngineValue, 1, 9},
        {player::kResolution, 1, 6},
        {player::kTempo, 1, 120},
        {player::kRunningTracks, 1, 0},
        {player::kEngineBlock, 4, kEngineBlocks},
        {player::kHandle, 4, 0},
        {player::kTickIncrement, 4, 6 * 8 * 2},
        {player::kTickThreshold, 4, kCreateThreshold},
        {player::kHandler, 4, kDefaultHandler},
        {player::kHandlerArgument, 4, 0},
        {player::kNext, 4, 0},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.width == 4 ? Rd(p + f.offset) : Rd8(p + f.offset), f.value) << "+" << f.offset;
    const auto engine = CallsTo(SndPlayerCreate_routine.address);
    ASSERT_EQ(engine.size(), 1u);
    EXPECT_EQ(engine[0].r0, 9u);
    EXPECT_EQ(engine[0].r1, kOwnerValue | 0xCD);
    EXPECT_EQ(engine[0].r2, 0xCDu);
    EXPECT_EQ(Rd16(Slot(p, 2) + player::kTrackId), 2u) << "the slots reset";

    // No engine block: the record goes back to the heap.
    failEngine = true;
    const u32 next = Rd(kHeapBuffer + heap::kNext);
    EXPECT_EQ(Create(2), 0u);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), (std::vector<u32>{err::kNoEngineBlock, 0, 0}));
    EXPECT_EQ(Rd(kHeapBuffer + heap::kNext), next);
    EXPECT_EQ(Rd(p - 16 + heap::kNext), 0u);
    // No memory.
    failEngine = false;
    EXPECT_EQ(Create(1000), 0u);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), (std::vector<u32>{err::kNoPlayerMemory, 0, 0}));
}

TEST_F(SndSeqPlayersTest, ThePoolIsReplacedWhole) {
    Wr8(kState + mgr::kStarted, 0);
    EXPECT_EQ(Run(SndPlayerPoolCreate_routine.address, {2, 2}), err::kNotStarted);
    Wr8(kState + mgr::kStarted, 1);
    EXPECT_EQ(Run(SndPlayerPoolCreate_routine.address, {3, 4}), 0u);
    std::vector<u32> pool;
    for (u32 p = Rd(kState + mgr::kPooled); p != 0; p = Rd(p + player::kNext)) pool.push_back(p);
    ASSERT_EQ(pool.size(), 3u);
    for (u32 p : pool) {
        EXPECT_EQ(Rd8(p + player::kCapacity), 4u);
        EXPECT_EQ(Rd8(p + player::kEngineValue), 4u);
        EXPECT_EQ(Rd(p - 16 + heap::kTag), kPoolTag);
    }
    EXPECT_EQ(Rd8(kState + mgr::kPoolPlayers), 3u);
    EXPECT_EQ(Rd8(kState + mgr::kPoolTracks), 4u);
    // Count 0 destroys the old pool and leaves none.
    EXPECT_EQ(Run(SndPlayerPoolCreate_routine.address, {0, 4}), 0u);
    EXPECT_EQ(Rd(kState + mgr::kPooled), 0u);
    EXPECT_EQ(CallsTo(SndPlayerDestroy_at_02073350_routine.address).size(), 3u);
    EXPECT_EQ(Rd(kHeapBuffer + heap::kNext), 0u) << "every record freed";
    // Out of memory part-way: the players made so far stay.
    EXPECT_EQ(Run(SndPlayerPoolCreate_routine.address, {1000, 40}), err::kNoPlayerMemory);
    u32 made = 0;
    for (u32 p = Rd(kState + mgr::kPooled); p != 0; p = Rd(p + player::kNext)) made++;
    EXPECT_GT(made, 0u);
    EXPECT_LT(made, 1000u);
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Started(2, 100);
        Song s;
        s.tracks = c.tracks;
        s.chunks.push_back({kSkipTag, {0xEE, 0xEE, 0, 0}});
        for (u32 i = 0; i < c.chunks; i++) {
            s.chunks.push_back(TrackChunk(0x90 + i, 2 - i)); // ids above 0x7F: bytes, unsigned
            s.chunks.push_back({kOtherTag, {1, 2, 3, 4, 5, 6, 7, 8}});
        }
        Bytes(kSong, s.File());
        const u32 p = Create(c.capacity);
        const u32 guard = Run(SndHeapAlloc_routine.address, {16, 0, 0x47554152}); // the next heap block
        EXPECT_EQ(guard, p + 168 + 92 * c.capacity + 16);
        EXPECT_EQ(Run(SndPlayerBindSong_routine.address, {p, kHeader}), c.result);
        EXPECT_EQ(Rd(guard - 16), 0x47554152u) << "nothing written past the player";
        if (c.result != 0) {
            EXPECT_EQ(Rd8(p + player::kTrackCount), c.capacity) << "unchanged";
            EXPECT_EQ(Rd(p + player::kSong), 0u);
            Fresh();
            continue;
        }
        EXPECT_EQ(Rd(p + player::kSong), kHeader);
        EXPECT_EQ(Rd8(p + player::kResolution), 6u);
        EXPECT_EQ(Rd8(p + player::kSongByte4), 0x44u);
        EXPECT_EQ(Rd8(p + player::kTrackCount), c.tracks);
        EXPECT_EQ(Rd8(p + player::kEngineValue), 0x77u);
        EXPECT_EQ(Rd8(p + player::kPriority), 0x27u);
        EXPECT_EQ(Rd8(p + player::kSongByte25), 0x25u);
        EXPECT_EQ(Rd8(p + player::kGroup), 0x26u);
        EXPECT_EQ(Rd8(p + player::kSongFlag), 1u);
        for (u32 i = 0; i < c.bound; i++) {
            EXPECT_EQ(Rd16(Slot(p, i) + player::kTrackId), 0x90 + i);
            EXPECT_EQ(Rd8(Slot(p, i) + player::kTrackEngineIndex), 2 - i);
            EXPECT_EQ(Rd8(Rd(Slot(p, i) + player::kTrackData)), 0x90u) << "events after the 4 data bytes";
        }
        Fresh();
    }
}

TEST_F(SndSeqPlayersTest, RewindResetsThePlayerAndCountsEverySlot) {
    Song s;
    s.tracks = 3;
    s.chunks = {TrackChunk(1, 0), TrackChunk(2, 2)};
    Bytes(kSong, s.File());
    const u32 p = Create(3);
    ASSERT_EQ(Run(SndPlayerBindSong_routine.address, {p, kHeader}), 0u);
    for (u32 o = 4; o < 168; o += 4) Wr(p + o, 0xA5A5A5A5);
    Wr(p + player::kEngineBlock, kEngineBlocks);
    Wr(p + player::kHandle, 0x10007);
    Wr8(p + player::kResolution, 6);
    Wr8(p + player::kTrackCount, 3);
    Wr8(p + player::kSongByte25, 0x25);
    Wr(p + player::kNext, 0);
    Wr(kState + mgr::kTickCounter, 4321);
    EXPECT_EQ(Run(SndPlayerRewind_routine.address, {p}), 0u);
    struct Field {
        u32 offset, width, value;
    } fields[] = {
        {player::kBound, 1, 1},
        {player::kPlaying, 4, 0},
        {player::kByte3, 1, 0},
        {player::kPausable, 1, 1},
        {player::kStartStamp, 4, 4321},
        {player::kTempo, 1, 120},
        {player::kElapsed, 4, 0},
        {player::kWord56, 4, 0},
        {player::kTempoAccumulator, 4, 0},
        {player::kTickIncrement, 4, 6 * 8 * 2},
        {player::kTickThreshold, 4, kRewindThreshold},
        {player::kFadeBits, 1, 0},
        {player::kTempoFade, 4, 0x1000000},
        {player::kPitchFade, 4, 0},
        {player::kVolumeFade, 4, 0x7F0000},
        {player::kPanFade, 4, 0x400000},
        {player::kVolumeSetting, 1, 127},
        {player::kRunningTracks, 1, 3},
    };
    for (const Field& f : fields)
        EXPECT_EQ(f.width == 4 ? Rd(p + f.offset) : Rd8(p + f.offset), f.value) << "+" << f.offset;
    for (u32 fade : {player::kTempoFade, player::kPitchFade, player::kVolumeFade, player::kPanFade})
        EXPECT_EQ(Rd16(p + fade + player::kFadeRemaining), 0u);
    // Slots 0 and 1 have data, slot 2 none.
    EXPECT_EQ(Rd8(Slot(p, 0) + player::kTrackActive), 1u);
    EXPECT_EQ(Rd(Slot(p, 0) + player::kTrackRead), Rd(Slot(p, 0) + player::kTrackData));
    EXPECT_EQ(Rd8(Slot(p, 0) + player::kTrackByte4), 4u);
    EXPECT_EQ(Rd8(Slot(p, 0) + player::kTrackByte5), 127u);
    EXPECT_EQ(Rd(Slot(p, 0) + player::kTrackState), kEngineBlocks + 16);
    EXPECT_EQ(Rd(Slot(p, 1) + player::kTrackState), kEngineBlocks + 16 + 400);
    EXPECT_EQ(Rd8(Slot(p, 2) + player::kTrackActive), 0u);
    EXPECT_EQ(Rd(Slot(p, 2) + player::kTrackState), 0u);
    const auto reset = CallsTo(SndPlayerStart_routine.address);
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].r0, kEngineBlocks);
    EXPECT_EQ(reset[0].r2, 0x10007u);
    const auto tracks = CallsTo(SndPlayerSetVolume_routine.address);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0].r1, 0x25u);
}

TEST_F(SndSeqPlayersTest, ChunkSearchComparesTheSignExtendedId) {
    SoundData f;
    u32 at = f.Chunk(64, kOtherTag, {5, 0}) - 16;
    at = f.After(at);
    f.Chunk(at, kSongTag, {5, 0, 0xAA});
    const u32 second = f.After(at);
    f.Chunk(second, kSongTag, {0xFF, 0xFF, 0xBB});
    f.Chunk(f.After(second), kEndTag, {});
    Bytes(kSong, f.bytes);
    struct Case {
        u32 id, found;
    } cases[] = {{5, kSong + at + 16}, {0xFFFFFFFF, kSong + second + 16}, {0xFFFF, 0}, {6, 0}};
    for (const Case& c : cases) EXPECT_EQ(Run(SndChunkFindById_routine.address, {kSong, c.id}), c.found) << c.id;
}

TEST_F(SndSeqPlayersTest, DedicatedPlayersOpenByHandleAndRefuseDuplicates) {
    Song s;
    s.chunks = {TrackChunk(0, 0), TrackChunk(1, 1)};
    Bytes(kSong, s.File(7));
    Bytes(kSong + 0x400, s.File(8));
    EXPECT_EQ(Run(SndDedicatedOpen_routine.address, {kSong}), 0x10007u);
    EXPECT_EQ(Run(SndDedicatedOpen_routine.address, {kSong + 0x400}), 0x10008u);
    EXPECT_EQ(Run(SndDedicatedOpen_routine.address, {kSong}), err::kPlayerIdInUse);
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
    EXPECT_EQ(Run(SndPlayerByHandle_routine.address, {0x10008}), second);
    EXPECT_EQ(Run(SndPlayerByHandle_routine.address, {0x10009}), 0u);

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

    // Handler, state, close.
    EXPECT_EQ(Run(SndDedicatedSetHandler_routine.address, {0x10007, 0x02320000, 0x55}), 0u);
    EXPECT_EQ(Rd(first + player::kHandler), 0x02320000u);
    EXPECT_EQ(Rd(first + player::kHandlerArgument), 0x55u);
    EXPECT_EQ(Run(SndDedicatedSetHandler_routine.address, {0x10007, 0, 0x55}), 0u);
    EXPECT_EQ(Rd(first + player::kHandler), kDedicatedHandler);
    EXPECT_EQ(Rd(first + player::kHandlerArgument), 0u);
    Wr(kState + mgr::kErrorCode, 0);
    EXPECT_EQ(Run(SndDedicatedState_routine.address, {0x10009}), err::kNoPlayer);
    EXPECT_EQ(Rd(kState + mgr::kErrorCode), 0u) << "the state query reports nothing";
    for (u32 entry :
         {SndDedicatedClose_routine.address, SndDedicatedStop_routine.address, SndDedicatedSetParams_routine.address,
          SndDedicatedPlay_routine.address, SndDedicatedSetHandler_routine.address}) {
        EXPECT_EQ(Run(entry, {0x10009, 0, 0}), err::kNoPlayer);
        ASSERT_FALSE(Errors().empty());
        EXPECT_EQ(Errors().back(), (std::vector<u32>{err::kNoPlayer, 0x10009, 0}));
    }
    EXPECT_EQ(Run(SndDedicatedClose_routine.address, {0x10007}), 0x10007u);
    EXPECT_EQ(Rd(kState + mgr::kDedicated), second);
    EXPECT_EQ(Run(SndDedicatedState_routine.address, {0x10007}), err::kNoPlayer);
}

TEST_F(SndSeqPlayersTest, DedicatedPlayRewindsStopsAndHoldsAsTheFlagsSay) {
    Song s;
    s.chunks = {TrackChunk(0, 0), TrackChunk(1, 1)};
    Bytes(kSong, s.File(7));
    const u32 h = Run(SndDedicatedOpen_routine.address, {kSong});
    const u32 p = Rd(kState + mgr::kDedicated);
    Params(0, {});
    // Never rewound: rewound even with restart 0.
    EXPECT_EQ(Run(SndDedicatedPlay_routine.address, {h, kParams, 0}), 0u);
    EXPECT_EQ(CallsTo(SndPlayerStart_routine.address).size(), 1u);
    EXPECT_EQ(Rd8(p + player::kPlaying), 1u);
    EXPECT_EQ(Rd8(p + player::kEngineRunning), 1u);
    EXPECT_EQ(Rd(p + player::kVolumeFade), 0u) << "starts from silence";
    EXPECT_EQ(Run(SndDedicatedState_routine.address, {h}), 1u);
    // Bound and playing, restart 0: no rewind, no stop.
    EXPECT_EQ(Run(SndDedicatedPlay_routine.address, {h, kParams, 0}), 0u);
    EXPECT_EQ(CallsTo(SndPlayerStart_routine.address).size(), 1u);
    // Restart 1 on a playing player: stopped at once, then rewound.
    EXPECT_EQ(Run(SndDedicatedPlay_routine.address, {h, kParams, 1}), 0u);
    EXPECT_EQ(CallsTo(SndPlayerStart_routine.address).size(), 2u);
    // The manager paused and the player pausable: held, the engine not started.
    Wr8(kState + mgr::kPaused, 1);
    Wr8(p + player::kPlaying, 0);
    EXPECT_EQ(Run(SndDedicatedPlay_routine.address, {h, kParams, 1}), 0u);
    EXPECT_EQ(Rd8(p + player::kHeld), 1u);
    EXPECT_EQ(Rd8(p + player::kEngineRunning), 0u);
    EXPECT_EQ(Rd8(p + player::kPlaying), 1u);
    // A stop lock refuses the start.
    Wr8(p + player::kStopLock, 1);
    EXPECT_EQ(Run(SndDedicatedPlay_routine.address, {h, kParams, 1}), err::kPlayerBusy);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), (std::vector<u32>{err::kPlayerBusy, h, 0}));
}

TEST_F(SndSeqPlayersTest, FadeTimesBecomeTicks) {
    // A stop with a fade: the count and step of the volume fade.
    struct Case {
        u32 period, ms;
    } cases[] = {{2, 1},      {2, 500},     {3, 1000},    {2, 131},  {2, 0xFFFF}, {5, 65536 * 5 / 1000},
                 {0x7FFF, 1}, {0x7FFF, 33}, {0x8000, 50}, {1, 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.period * 100000 + c.ms);
        Wr16(kState + mgr::kTickPeriod, c.period);
        const u32 p = Playing();
        EXPECT_EQ(Run(SndPlayerStop_routine.address, {p, c.ms, 0}), 0u);
        const u32 k = Ticks(c.ms, c.period);
        EXPECT_EQ(Rd16(p + player::kVolumeFade + player::kFadeRemaining), k);
        EXPECT_EQ(static_cast<s32>(Rd(p + player::kVolumeFade + player::kFadeStep)), -0x7F0000 / static_cast<s32>(k));
        EXPECT_EQ(Rd(p + player::kVolumeFade + player::kFadeTarget), 0u);
        EXPECT_EQ(Rd8(p + player::kFadeOutKind), 1u);
        EXPECT_EQ(Rd8(p + player::kVolumeSetting), 0u);
        EXPECT_EQ(Rd8(p + player::kFadeBits), player::kFadeVolume);
        EXPECT_EQ(Rd8(p + player::kPlaying), 1u) << "the engine's tick ends it";
        Run(SndHeapFree_routine.address, {p});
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
        {"already silent", 0, 1, 0x0000FFFF, 500, 0, true, false},
        {"locked", 1, 1, 0x7F0000, 0, 0, false, false},
        {"not playing", 0, 0, 0x7F0000, 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        callLog.calls.clear();
        const u32 p = Create(2);
        Wr(p + player::kPlaying, c.playing ? 0x01010101 : 0);
        Wr8(p + player::kHeld, 1);
        Wr8(p + player::kStopLock, c.lock);
        Wr(p + player::kVolumeFade, c.volume);
        const u32 block = Rd(p + player::kEngineBlock);
        Wr8(block + eng::kTrackCount, 1);
        EXPECT_EQ(Run(SndPlayerStop_routine.address, {p, c.ms, c.mode}), 0u);
        EXPECT_EQ(Rd(p + player::kPlaying), c.stopped || !c.playing ? 0u : 0x01010101u);
        EXPECT_EQ(Rd8(p + player::kHeld), c.stopped ? 0u : 1u);
        EXPECT_EQ(CallsTo(SndTrackReleaseChannels_routine.address).size(), c.stopped ? 1u : 0u);
        EXPECT_EQ(CallsTo(SndPlayerReleaseNotes_routine.address).size(), c.notesReleased ? 1u : 0u);
        EXPECT_EQ(Rd8(p + player::kFadeBits), 0u);
        EXPECT_EQ(Rd16(kIme), 1u);
        Wr8(block + eng::kTrackCount, 0);
        Run(SndHeapFree_routine.address, {p});
    }
}

TEST_F(SndSeqPlayersTest, ParametersAreSetAtOnceOrFaded) {
    using namespace params_block;
    // Tempo: 0 means 256; at once the threshold is the numerator over
    // max(1, ratio x tempo / 256).
    struct TempoCase {
        u32 ratio, threshold;
    } tempos[] = {{0, kTempoNumerator / 120},
                  {128, kTempoNumerator / 60},
                  {1, kTempoNumerator / 1},
                  {0xFFFF, kTempoNumerator / 1}};
    for (const TempoCase& c : tempos) {
        const u32 p = Create(1);
        Params(kTempoFlag, {{kTempo, c.ratio}});
        Run(SndPlayerApplyParams_routine.address, {p, kParams});
        EXPECT_EQ(Rd(p + player::kTickThreshold), c.threshold) << c.ratio;
        EXPECT_EQ(Rd(p + player::kTempoFade), (c.ratio == 0 ? 256u : c.ratio) << 16);
        EXPECT_EQ(Rd8(p + player::kFadeBits), 0u);
        Run(SndHeapFree_routine.address, {p});
    }
    // Each parameter at once reaches the engine block; faded it sets its bit.
    const u32 p = Create(1), block = Rd(p + player::kEngineBlock);
    Params(kPitchFlag | kVolumeFlag | kPanFlag, {{kPitch, static_cast<u32>(-300)}, {kVolume, 0x150}, {kPan, 0xF0}});
    Wr(p + player::kPanFade, 0x400000);
    Run(SndPlayerApplyParams_routine.address, {p, kParams});
    EXPECT_EQ(RdS16(block + eng::kPitch), -300);
    EXPECT_EQ(Rd8(block + eng::kVolume), 0x50u) << "the volume's low byte";
    EXPECT_EQ(Rd8(p + player::kVolumeSetting), 0x50u);
    EXPECT_EQ(Rd8(block + eng::kPan), 0xF0u) << "bits 16-23 of -16.0";
    EXPECT_EQ(static_cast<s32>(Rd(p + player::kPanFade)), -16 << 16);
    EXPECT_EQ(Rd8(p + player::kFadeBits), 0u);

    // Fades over 100 ms at 2 ms a tick: 50000 ticks.
    Wr(p + player::kVolumeFade, 0x7F0000);
    Wr(p + player::kPitchFade, 0);
    Wr(p + player::kTempoFade, 256 << 16);
    Params(kPitchFlag | kVolumeFlag | kPanFlag | kTempoFlag, {{kTempo, 256},
                                                              {kTempoFade, 100},
                                                              {kPitch, 64},
                                                              {kPitchFade, 100},
                                                              {kVolume, 0x20},
                                                              {kVolumeFade, 100},
                                                              {kPan, 0xF0},
                                                              {kPanFade, 100}});
    Wr8(block + eng::kPitch, 0x11);
    Run(SndPlayerApplyParams_routine.address, {p, kParams});
    EXPECT_EQ(Rd8(p + player::kFadeBits),
              player::kFadeTempo | player::kFadePitch | player::kFadeVolume | player::kFadePan);
    EXPECT_EQ(Rd(p + player::kPitchFade + player::kFadeTarget), 64u << 16);
    EXPECT_EQ(static_cast<s32>(Rd(p + player::kPitchFade + player::kFadeStep)), (64 << 16) / 50000);
    EXPECT_EQ(Rd16(p + player::kPitchFade + player::kFadeRemaining), 50000u);
    EXPECT_EQ(static_cast<s32>(Rd(p + player::kVolumeFade + player::kFadeStep)), ((0x20 << 16) - 0x7F0000) / 50000);
    // A target equal to the current value: the bit, but nothing to count.
    EXPECT_EQ(Rd16(p + player::kTempoFade + player::kFadeRemaining), 0u);
    EXPECT_EQ(Rd16(p + player::kPanFade + player::kFadeRemaining), 0u);
    EXPECT_EQ(Rd8(block + eng::kPitch), 0x11u) << "a fade leaves the engine to its tick";

    // A held player keeps the volume for the resume and goes silent at once.
    Wr8(p + player::kHeld, 1);
    Wr8(p + player::kFadeBits, 0);
    Params(kVolumeFlag, {{kVolume, 100}, {kVolumeFade, 100}});
    Run(SndPlayerApplyParams_routine.address, {p, kParams});
    EXPECT_EQ(Rd8(p + player::kVolumeSetting), 100u);
    EXPECT_EQ(Rd(p + player::kVolumeFade), 0u);
    EXPECT_EQ(Rd8(block + eng::kVolume), 0u);
    EXPECT_EQ(Rd8(p + player::kFadeBits), 0u);
    // A negative start delay becomes 0.
    Wr16(p + player::kStartDelay, 0x8000);
    Params(0, {});
    Run(SndPlayerApplyParams_routine.address, {p, kParams});
    EXPECT_EQ(Rd16(p + player::kStartDelay), 0u);
}

TEST_F(SndSeqPlayersTest, PooledPlayerSelectors) {
    // Four pooled players: (handle, tag, playing, holds itself).
    struct P {
        u32 handle, tag, playing, ownHold;
    } setup[] = {{0x30001, 5, 1, 0}, {0x30001, 6, 0, 0}, {0x30002, 5, 1, 1}, {0x30001, 6, 1, 0}};
    struct Case {
        u32 handle, tag;
        bool stop[4], params[4];
        u32 state;
    } cases[] = {
        {0xFFFFFFFF, 5, {true, false, true, false}, {true, false, true, false}, 1},
        {0x30001, 6, {false, false, false, true}, {false, true, false, true}, 1},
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
        }
        Link(mgr::kPooled, {p[0], p[1], p[2], p[3]});
        EXPECT_EQ(Run(SndPlayStateByHandle_routine.address, {c.handle, c.tag}), c.state);
        Params(params_block::kVolumeFlag, {{params_block::kVolume, 33}});
        EXPECT_EQ(Run(SndSongSetParams_routine.address, {c.handle, c.tag, kParams}), 0u);
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(Rd8(p[i] + player::kVolumeSetting) == 33, c.params[i]) << i;
        EXPECT_EQ(Run(SndSongStop_routine.address, {c.handle, c.tag, 0}), 0u);
        for (u32 i = 0; i < 4; i++) EXPECT_EQ(Rd8(p[i] + player::kPlaying) == 0 && setup[i].playing, c.stop[i]) << i;
        EXPECT_EQ(Rd16(kIme), 1u);
        Fresh();
    }
    // Stop all: every playing pooled player, with the fade time.
    Started(2, 100);
    const u32 a = Playing(), b = Create(1), d = Playing();
    Link(mgr::kPooled, {a, b, d});
    Run(SndSongStopAll_routine.address, {100});
    EXPECT_EQ(Rd8(a + player::kFadeOutKind), 1u);
    EXPECT_EQ(Rd8(b + player::kFadeOutKind), 0u);
    EXPECT_EQ(Rd8(d + player::kFadeOutKind), 1u);
    // Stop all of the dedicated players.
    const u32 e = Playing();
    Link(mgr::kDedicated, {e});
    Run(SndDedicatedStopAll_routine.address, {0});
    EXPECT_EQ(Rd8(e + player::kPlaying), 0u);
}

TEST_F(SndSeqPlayersTest, QueriesByKind) {
    const u32 p = Playing();
    Link(mgr::kDedicated, {p});
    Wr(p + player::kHandle, 0x10005);
    Wr8(p + player::kOwnHold, 0xFF);
    Wr8(p + player::kStopLock, 1);
    Wr(p + player::kElapsed, 250);
    Wr(p + player::kWord56, 0x5656);
    Wr8(p + player::kByte22, 0x22);
    Wr8(p + player::kTempo, 0x90);
    Wr(p + player::kVolumeFade, 0xFFF00000);
    Fake(SndSeqLoopCount_routine.address, [](u32* r) { r[0] = 0x1234; });
    struct Case {
        u32 kind, word;
    } cases[] = {{2, 1},       {3, 0x90},   {12, 0x90},
                 {4, 1},       {8, 0x5656}, {9, 2500},
                 {10, 0x1234}, {11, 0x22},  {18, static_cast<u32>(-16)}};
    for (const Case& c : cases) {
        Wr(kOut, 0xDEAD);
        EXPECT_EQ(Run(SndPlayerQuery_routine.address, {0x10005, c.kind, kOut}), 0u) << c.kind;
        EXPECT_EQ(Rd(kOut), c.word) << c.kind;
    }
    Wr(kState + mgr::kTicksPerSecond, 60);
    EXPECT_EQ(Run(SndPlayerQuery_routine.address, {0x10005, 1, kOut}), 0u);
    EXPECT_EQ(Rd(kOut), 0x0001FF01u) << "playing, own hold, stop lock, 0";
    EXPECT_EQ(Rd(kOut + 4), 250u * 1000 / 60);
    EXPECT_EQ(Rd(kOut + 8), 0x5656u);
    EXPECT_EQ(Rd16(kOut + 12), 0x1234u);
    EXPECT_EQ(Rd8(kOut + 14), 0x22u);
    EXPECT_EQ(Rd8(kOut + 15), 0x90u);
    for (u32 kind : {0u, 5u, 7u, 13u, 17u, 19u}) {
        EXPECT_EQ(Run(SndPlayerQuery_routine.address, {0x10005, kind, kOut}), err::kBadArgument) << kind;
        ASSERT_FALSE(Errors().empty());
        EXPECT_EQ(Errors().back(), (std::vector<u32>{err::kBadArgument, 0x10005, 0}));
    }
    // An unknown kind is refused whatever the out address; no out refuses any kind.
    EXPECT_EQ(Run(SndPlayerQuery_routine.address, {0x10005, 0, 4}), err::kBadArgument);
    EXPECT_EQ(Run(SndPlayerQuery_routine.address, {0x10005, 2, 0}), err::kBadArgument);
    EXPECT_EQ(Run(SndPlayerQuery_routine.address, {0x10006, 2, kOut}), err::kNoPlayer);
}

TEST_F(SndSeqPlayersTest, GlobalPauseHoldsAndResumeFadesBack) {
    // Players: pausable and playing; holding itself; not pausable; stopped.
    u32 p[4];
    for (u32 i = 0; i < 4; i++) {
        p[i] = Playing();
        Wr8(p[i] + player::kPausable, 1);
        Wr8(p[i] + player::kEngineRunning, 1);
        Wr8(p[i] + player::kVolumeSetting, 100);
    }
    Wr8(p[1] + player::kOwnHold, 1);
    Wr8(p[2] + player::kPausable, 0);
    Wr8(p[3] + player::kPlaying, 0);
    Link(mgr::kPooled, {p[0], p[1], p[2], p[3]});
    EXPECT_EQ(Run(SndPlayerListPause_routine.address, {p[0]}), 0u);
    const bool held[4] = {true, false, false, false};
    for (u32 i = 0; i < 4; i++) {
        EXPECT_EQ(Rd8(p[i] + player::kHeld), held[i] ? 1u : 0u) << i;
        EXPECT_EQ(Rd8(p[i] + player::kEngineRunning), held[i] ? 0u : 1u) << i;
    }
    // Resume with a fade: back to the volume setting over the ticks.
    EXPECT_EQ(Run(SndPlayerListResume_routine.address, {p[0], 100, 0}), 0u);
    EXPECT_EQ(Rd8(p[0] + player::kHeld), 0u);
    EXPECT_EQ(Rd8(p[0] + player::kEngineRunning), 1u);
    EXPECT_EQ(Rd(p[0] + player::kVolumeFade + player::kFadeTarget), 100u << 16);
    EXPECT_EQ(Rd16(p[0] + player::kVolumeFade + player::kFadeRemaining), 50000u);
    EXPECT_EQ(Rd8(p[0] + player::kFadeBits), player::kFadeVolume);
    // Mode 1 releases a player that holds itself, from silence, at once for time 0.
    Wr8(p[1] + player::kHeld, 1);
    EXPECT_EQ(Run(SndPlayerListResume_routine.address, {p[0], 0, 1}), 0u);
    EXPECT_EQ(Rd8(p[1] + player::kOwnHold), 0u);
    EXPECT_EQ(Rd(p[1] + player::kVolumeFade), 100u << 16);
    const u32 block = Rd(p[1] + player::kEngineBlock);
    EXPECT_EQ(Rd8(block + eng::kVolume), 100u) << "the engine gets the volume at once";
    EXPECT_EQ(Rd8(block + eng::kPaused), 0u);
}

TEST_F(SndSeqPlayersTest, ABankStartGoesThroughTheGateAndTheChoice) {
    // A bank of slot 3 and one entry: the song header of the test file.
    Song s;
    s.tracks = 1;
    s.chunks = {TrackChunk(0, 0)};
    Bytes(kSong, s.File());
    Wr8(kHeader + song::kFlags, 0x81); // bit 0: no room is made
    const u32 bank = kData + 0x3000;
    Zero(bank, bank::kSize);
    Wr(bank + bank::kFile, 0x02330000);
    Wr(bank + bank::kEntries, 0x02330100);
    Wr8(bank + bank::kFlag, 1);
    u32 gate = 0, chosen = 0;
    Fake(SndDefSetFind_routine.address, [&](u32* r) { r[0] = r[0] == 3 ? bank : 0; });
    Fake(SndDefSetEntry_routine.address, [&](u32* r) { r[0] = r[1] == 2 ? kHeader : 0; });
    for (u32 g :
         {SndSeqStopByKey_routine.address, SndSeqLimitById_routine.address, SndSeqLimitByGroup_routine.address})
        Fake(g, [&](u32* r) { r[0] = gate; });
    Fake(SndSeqPickFree_routine.address, [&](u32* r) { r[0] = chosen; });
    Params(0, {});
    const u32 id = 0x00020003;
    EXPECT_EQ(Run(SndSongPlay_routine.address, {0x00020004, 9, kParams}), err::kNoBank);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), (std::vector<u32>{err::kNoBank, 4, 0}));
    EXPECT_EQ(Run(SndSongPlay_routine.address, {0x00050003, 9, kParams}), err::kNoEntry);
    ASSERT_FALSE(CallsTo(SndMgrWarn_routine.address).empty());
    EXPECT_EQ(CallsTo(SndMgrWarn_routine.address).back().r0, err::kNoEntry);
    gate = 0x101;
    EXPECT_EQ(Run(SndSongPlay_routine.address, {id, 9, kParams}), 0u);
    auto gates = CallsTo(SndSeqLimitByGroup_routine.address);
    ASSERT_EQ(gates.size(), 1u);
    EXPECT_EQ(gates[0].r0, 0x26u);
    EXPECT_EQ(gates[0].r2, 0u) << "bit 0 of byte +24 set: no room made";
    EXPECT_TRUE(CallsTo(SndSeqPickFree_routine.address).empty()) << "refused by the gate";
    // The group is a byte: 0x86 reaches the gate as it is.
    Wr8(kHeader + song::kGroup, 0x86);
    Run(SndSongPlay_routine.address, {id, 9, kParams});
    gates = CallsTo(SndSeqLimitByGroup_routine.address);
    ASSERT_EQ(gates.size(), 2u);
    EXPECT_EQ(gates[1].r0, 0x86u);
    Wr8(kHeader + song::kGroup, 0x26);
    gate = 0x100;
    EXPECT_EQ(Run(SndSongPlay_routine.address, {id, 9, kParams}), 0u) << "no player free";
    // The tag gate when asked for.
    Params(params_block::kTagGate, {});
    Run(SndSongPlay_routine.address, {id, 9, kParams});
    ASSERT_FALSE(CallsTo(SndSeqStopByKey_routine.address).empty());
    EXPECT_EQ(CallsTo(SndSeqStopByKey_routine.address).back().r0, 9u);

    // A playing player is taken over: stopped at once, bound, rewound and started.
    Params(0, {});
    chosen = Playing(1);
    Wr8(kState + mgr::kPaused, 1);
    EXPECT_EQ(Run(SndSongPlay_routine.address, {id, 9, kParams}), 0u);
    EXPECT_EQ(CallsTo(SndPlayerReleaseNotes_routine.address).size(), 1u) << "the stop drops the old notes";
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
    // A song with more tracks than the player holds.
    Wr8(kHeader + song::kTrackCount, 2);
    EXPECT_EQ(Run(SndSongPlay_routine.address, {id, 9, kParams}), err::kBindFailed);
    ASSERT_FALSE(Errors().empty());
    EXPECT_EQ(Errors().back(), (std::vector<u32>{err::kBindFailed, static_cast<u32>(-1), id}));
}

} // namespace
} // namespace seq_players_test
