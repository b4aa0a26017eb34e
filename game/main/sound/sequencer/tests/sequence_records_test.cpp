// The manager's sequence records: instance limits by id and group (which
// records are stopped, oldest first, and that the loop ends when a stop
// leaves a record active), stops by key and id, the choice of a record for a
// new sound, definition sets and entries, the note pool's set-up, the loop
// count and the reset of the track readers.
#include "game/main/sound/tests/engine_fixture.h"

namespace sequence_records_test {
namespace {
using namespace soundtest;

constexpr u32 kRecords = kEngineData + 0x8000, kRecordBytes = 0x100;

struct Rec {
    u32 inUse, id, group, key, priority, stamp;
};

class SequenceRecordsTest : public EngineTest {
protected:
    // Records 0..n-1 in list order, the list head at the block's +1640.
    void MakeList(const std::vector<Rec>& recs) {
        Fill(kRecords, kRecordBytes * 16, 0);
        for (u32 i = 0; i < recs.size(); i++) {
            const u32 at = Record(i);
            Put8(at + kSqInUse, recs[i].inUse), Plant32(at + kSqSoundId, recs[i].id);
            Put8(at + kSqGroup, recs[i].group), Put16(at + kSqKey, recs[i].key);
            Put8(at + kSqPriority, recs[i].priority), Plant32(at + kSqStamp, recs[i].stamp);
            Plant32(at + kSqNext, i + 1 < recs.size() ? Record(i + 1) : 0);
        }
        Plant32(kBlock + kBlkSeqListB, recs.empty() ? 0 : Record(0));
    }
    static u32 Record(u32 i) { return kRecords + i * kRecordBytes; }
    // What the stop double wrote (the records it stopped), and nothing else.
    static std::vector<ChangedBytes> StopChanges(MemoryWatch& watch) {
        std::vector<ChangedBytes> out;
        for (const BusStore& st : watch.AllStores())
            if (st.by != 0) out.push_back({st.address, Bytes(st)});
        return out;
    }
    static std::vector<u8> Bytes(const BusStore& st) {
        std::vector<u8> b;
        for (u32 i = 0; i < st.width; i++) b.push_back(static_cast<u8>(st.value >> (8 * i)));
        return b;
    }
    // The records the sequence stop saw, by index, in call order.
    std::vector<u32> Stopped() {
        std::vector<u32> out;
        for (const fentest::Call& c : CallsTo(SndPlayerStop_routine.address)) {
            out.push_back((c.r0 - kRecords) / kRecordBytes);
            EXPECT_EQ(c.r1, 0u);
            EXPECT_EQ(c.r2, 1u);
        }
        return out;
    }
};

TEST_F(SequenceRecordsTest, MakingRoomStopsTheOldestUntilBelowTheLimit) {
    constexpr u32 kId = 0x44;
    struct Case {
        const char* what;
        std::vector<Rec> recs;
        u32 limit;
        std::vector<u32> stopped;
    } cases[] = {
        {"five active, limit 3: the three oldest",
         {{1, kId, 0, 0, 0, 50},
          {1, kId, 0, 0, 0, 10},
          {1, kId, 0, 0, 0, 40},
          {1, kId, 0, 0, 0, 20},
          {1, kId, 0, 0, 0, 30}},
         3,
         {1, 3, 4}},
        {"exactly the limit: the oldest", {{1, kId, 0, 0, 0, 5}, {1, kId, 0, 0, 0, 3}, {1, kId, 0, 0, 0, 4}}, 3, {1}},
        {"below the limit: none", {{1, kId, 0, 0, 0, 5}, {1, kId, 0, 0, 0, 3}}, 3, {}},
        {"limit 0: none", {{1, kId, 0, 0, 0, 5}}, 0, {}},
        {"other ids and free records do not count",
         {{1, kId + 1, 0, 0, 0, 1}, {0, kId, 0, 0, 0, 2}, {1, kId, 0, 0, 0, 9}, {1, kId, 0, 0, 0, 8}},
         2,
         {3}},
        {"equal stamps: the earlier in the list", {{1, kId, 0, 0, 0, 7}, {1, kId, 0, 0, 0, 7}}, 2, {0}},
        {"stamps from 0x7FFFFFFF up are never picked",
         {{1, kId, 0, 0, 0, 0x7FFFFFFF}, {1, kId, 0, 0, 0, 0x90000000}, {1, kId, 0, 0, 0, 6}},
         1,
         {2}},
        {"stamps past a halfword compared whole", {{1, kId, 0, 0, 0, 0x00010005}, {1, kId, 0, 0, 0, 0x100}}, 2, {1}},
        {"an id that shares the low halfword does not count",
         {{1, kId + 0x10000, 0, 0, 0, 1}, {1, kId, 0, 0, 0, 2}},
         1,
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        callLog.calls.clear();
        MakeList(c.recs);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SndSeqLimitById_routine, {kId, c.limit, 1}).r0, 0u);
        EXPECT_EQ(Stopped(), c.stopped);
        // The stops are the double's; the walk itself gives the guard back and writes nothing.
        watch.ExpectChanges(StopChanges(watch) + std::vector<ChangedBytes>{watch.Kept(kGuard, 2)});
        if (!c.stopped.empty()) {
            EXPECT_EQ(guardSeenBySequenceStop, 0u) << "the walk holds the guard";
        }
    }
}

TEST_F(SequenceRecordsTest, MakingRoomEndsWhenAStopLeavesTheRecordActive) {
    sequenceStopClears = false;
    MakeList({{1, 7, 0, 0, 0, 3}, {1, 7, 0, 0, 0, 2}, {1, 7, 0, 0, 0, 1}});
    EXPECT_EQ(Call(SndSeqLimitById_routine, {7, 1, 1}).r0, 0u);
    EXPECT_EQ(Stopped(), (std::vector<u32>{2}));
    EXPECT_EQ(Peek16(kGuard), kGuardIdle);
}

TEST_F(SequenceRecordsTest, TestModeCountsByIdOrGroup) {
    // Group 0x83: the group byte is unsigned.
    MakeList({{1, 7, 0x83, 0, 0, 1}, {1, 7, 4, 0, 0, 2}, {1, 8, 0x83, 0, 0, 3}, {0, 7, 0x83, 0, 0, 4}});
    struct Case {
        const fen::Routine& routine;
        u32 key, limit, result;
    } cases[] = {
        {SndSeqLimitById_routine, 7, 2, 2},       {SndSeqLimitById_routine, 7, 3, 0},
        {SndSeqLimitById_routine, 8, 2, 0},       {SndSeqLimitById_routine, 7, 0, 0},
        {SndSeqLimitByGroup_routine, 0x83, 2, 2}, {SndSeqLimitByGroup_routine, 4, 1, 1},
        {SndSeqLimitByGroup_routine, 4, 2, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CallGuarded(c.routine, {c.key, c.limit, 0}), c.result) << c.key << " " << c.limit;
    EXPECT_TRUE(Stopped().empty());

    // Making room by group stops the group's oldest.
    EXPECT_EQ(Call(SndSeqLimitByGroup_routine, {0x83, 2, 1}).r0, 0u);
    EXPECT_EQ(Stopped(), (std::vector<u32>{0}));
}

TEST_F(SequenceRecordsTest, StopsByKeyAndByTheIdsLowHalfword) {
    // Key 0x8109: the key halfword is unsigned and whole (record 3's 0x0109 shares its low byte).
    MakeList({{1, 0x10005, 0, 0x8109, 0, 1},
              {1, 0x5, 0, 0x8109, 0, 2},
              {0, 0x5, 0, 0x8109, 0, 3},
              {1, 0x6, 0, 0x0109, 0, 4}});
    for (u32 i = 0; i < 4; i++) Put16(Record(i) + kSqKey + 2, 0x5A5A + i); // beside each key: not part of it
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SndSeqStopByKey_routine, {0x8109, 0}).r0, 1u);
        EXPECT_EQ(Call(SndSeqStopByKey_routine, {3, 0}).r0, 0u);
        EXPECT_TRUE(Stopped().empty());
        EXPECT_EQ(Call(SndSeqStopByKey_routine, {0x8109, 1}).r0, 0u);
        watch.ExpectChanges(std::vector<ChangedBytes>{watch.Kept(kGuard, 2)} + StopChanges(watch));
    }
    EXPECT_EQ(Stopped(), (std::vector<u32>{0, 1}));

    callLog.calls.clear();
    MakeList({{1, 0x10005, 0, 9, 0, 1}, {1, 0x5, 0, 9, 0, 2}, {0, 0x5, 0, 9, 0, 3}, {1, 0x6, 0, 2, 0, 4}});
    {
        // The stops are the double's; the walk itself stores nothing but the guard it gives back.
        MemoryWatch watch = WatchMemory();
        Call(SndSeqStopById16_routine, {5});
        watch.ExpectChanges(std::vector<ChangedBytes>{watch.Kept(kGuard, 2)} + StopChanges(watch));
    }
    EXPECT_EQ(Stopped(), (std::vector<u32>{0, 1}));
    callLog.calls.clear();
    MakeList({{1, 0x10005, 0, 9, 0, 1}});
    {
        MemoryWatch watch = WatchMemory();
        Call(SndSeqStopById16_routine, {0x10005});
        watch.ExpectChanges(std::vector<ChangedBytes>{watch.Kept(kGuard, 2)} + StopChanges(watch));
    }
    EXPECT_TRUE(Stopped().empty()) << "the id is not masked";
    EXPECT_EQ(Peek16(kGuard), kGuardIdle);
}

TEST_F(SequenceRecordsTest, PickFreeTakesAFreeRecordOrTheOldestOfEnoughPriority) {
    struct Case {
        const char* what;
        std::vector<Rec> recs;
        u32 priority;
        s32 picked; // -1: none
    } cases[] = {
        {"a free record before older active ones", {{1, 0, 0, 0, 9, 1}, {0, 0, 0, 0, 0, 99}}, 5, 1},
        {"the oldest of priority at least 5",
         {{1, 0, 0, 0, 4, 1}, {1, 0, 0, 0, 5, 30}, {1, 0, 0, 0, 8, 20}, {1, 0, 0, 0, 5, 20}},
         5,
         2},
        {"none of enough priority", {{1, 0, 0, 0, 4, 1}, {1, 0, 0, 0, 2, 2}}, 5, -1},
        {"stamp 0xFFFFFFFF is never picked", {{1, 0, 0, 0, 9, 0xFFFFFFFF}}, 5, -1},
        {"stamps past a halfword compared whole", {{1, 0, 0, 0, 9, 0x00010005}, {1, 0, 0, 0, 9, 0x100}}, 5, 1},
        {"priorities past 0x7F compared unsigned", {{1, 0, 0, 0, 0x80, 3}, {1, 0, 0, 0, 0x90, 4}}, 0x7F, 0},
        {"a priority byte below the one asked for", {{1, 0, 0, 0, 0x84, 3}}, 0x85, -1},
        {"an empty list", {}, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeList(c.recs);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SndSeqPickFree_routine, {c.priority}).r0, c.picked < 0 ? 0u : Record(c.picked));
        watch.ExpectChanges(std::vector<ChangedBytes>{watch.Kept(kGuard, 2)} +
                            StopChanges(watch)); // the guard given back
    }
}

TEST_F(SequenceRecordsTest, DefinitionSetsAndTheirEntries) {
    const u32 setA = kEngineData + 0x100, setB = kEngineData + 0x120, header = kEngineData + 0x200,
              outside = kEngineData + 0x400;
    Fill(kEngineData, 0x600, 0);
    Put16(setA + kDsId, 3), Plant32(setA + kDsNext, setB);
    Put16(setB + kDsId, 0xFFFF), Plant32(setB + kDsHeader, header), Plant32(setB + kDsTable, outside);
    Plant32(kBlock + kBlkDefSets, setA);
    EXPECT_EQ(CallGuarded(SndDefSetFind_routine, {3}), setA);
    EXPECT_EQ(CallGuarded(SndDefSetFind_routine, {0xFFFF}), setB);
    EXPECT_EQ(CallGuarded(SndDefSetFind_routine, {0x10003}), 0u) << "compared as a full word";
    EXPECT_EQ(CallGuarded(SndDefSetFind_routine, {4}), 0u);
    EXPECT_EQ(Peek16(kGuard), kGuardIdle);
    // The walk runs with the guard held at 0: a set whose id halfword is the guard itself is seen with id 0.
    Plant32(0x0206F384, setB + kDsId);
    for (auto [id, found] : {std::pair{0u, setB}, {0xFFFFu, 0u}}) {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(SndDefSetFind_routine, {id}).r0, found) << id;
        watch.ExpectChanges({watch.Kept(setB + kDsId, 2)}); // and put back
    }
    Plant32(0x0206F384, kGuard);

    Put16(header + kDhCount, 3);
    Put16(header + kDhTable + 0, 0x80), Put16(header + kDhTable + 2, 0), Put16(header + kDhTable + 4, 0x0190);
    // Offsets past a byte and past a halfword's sign: read as whole unsigned halfwords.
    Put16(outside + 0, 0x10), Put16(outside + 2, 0x20), Put16(outside + 4, 0x8130), Put16(outside + 6, 0x40);
    struct Case {
        u32 outsideFlag, index, result;
    } cases[] = {
        {0, 0, header + 0x80},    {0, 1, 0},
        {0, 2, header + 0x190},   {0, 3, 0},
        {0, 0xFFFFFFFF, 0},       {1, 0, outside + 0x10},
        {1, 2, outside + 0x8130}, {1, 3, 0}, // the count is still the header's
    };
    for (const Case& c : cases) {
        Put8(header + kDhOutsideTable, c.outsideFlag);
        EXPECT_EQ(CallGuarded(SndDefSetEntry_routine, {header, c.index, outside}), c.result)
            << c.outsideFlag << " " << c.index;
    }
    Put16(header + kDhCount, 0x8002); // a negative count has no entries
    EXPECT_EQ(CallGuarded(SndDefSetEntry_routine, {header, 0, outside}), 0u);
}

TEST_F(SequenceRecordsTest, NotePoolInitLinksAll128NotesFree) {
    PlantDistinct(kBlock + kBlkNotePool, kNotePool * kNoteBytes + 4, 6);
    Plant32(kBlock + kBlkFreeNotes, 0);
    MemoryWatch watch = WatchMemory();
    Call(SndEngNotePoolInit_routine, {});
    // Every note, the last too: no length and linked to the next; not a byte past the pool.
    std::vector<ChangedBytes> rows = {At32(kBlock + kBlkFreeNotes, kBlock + kBlkNotePool)};
    for (u32 i = 0; i < kNotePool; i++) {
        const u32 note = kBlock + kBlkNotePool + i * kNoteBytes;
        rows.push_back(At32(note + kNoteLength, 0xFFFFFFFF));
        rows.push_back(At32(note + kNoteNext, i + 1 < kNotePool ? note + kNoteBytes : 0u));
    }
    rows.push_back(watch.Kept(kGuard, 2));
    watch.ExpectChanges(rows);
    EXPECT_EQ(FreeNotes(), kNotePool);
    // The linking loop stops before the last note: its link is stored once, the 0 that ends the list.
    const u32 lastLink = kBlock + kBlkNotePool + (kNotePool - 1) * kNoteBytes + kNoteNext;
    std::vector<BusStore> lastStores;
    for (const BusStore& st : watch.Stores())
        if (st.address == lastLink) lastStores.push_back(st);
    EXPECT_EQ(lastStores, (std::vector<BusStore>{{lastLink, 4, 0}}));
}

TEST_F(SequenceRecordsTest, LoopCountIsTheFewestAmongRunningReadersAndResetClearsThem) {
    const u32 seq = Record(0);
    Fill(seq, kSqTracks + 4 * kSeqTrackBytes, 0x66);
    Put8(seq + kSqTrackCount, 4);
    // Whole halfwords, compared unsigned: the fewest of the running three, first or last, with an
    // idle reader of fewer passes between; past 0x7FFF the fewest is still the smallest halfword.
    const u32 running[] = {1, 0, 1, 1};
    const struct {
        u32 loops[4], fewest;
    } orders[] = {{{0x8105, 1, 0x8003, 0x0209}, 0x0209},
                  {{0x0209, 1, 0x8105, 0x8003}, 0x0209},
                  {{0x8105, 1, 0x8003, 0x9000}, 0x8003}};
    for (const auto& c : orders) {
        for (u32 i = 0; i < 4; i++) {
            const u32 st = seq + kSqTracks + i * kSeqTrackBytes;
            Put8(st + kStRunning, running[i]), Put16(st + kStLoops, c.loops[i]);
        }
        EXPECT_EQ(CallGuarded(SndSeqLoopCount_routine, {seq}), c.fewest) << std::hex << c.loops[0];
    }

    {
        MemoryWatch watch = WatchMemory();
        Call(SndSeqTracksReset_routine, {seq});
        // Every reader, the last too; the rest is the start routine's.
        std::vector<ChangedBytes> rows;
        for (u32 i = 0; i < 4; i++) {
            const u32 st = seq + kSqTracks + i * kSeqTrackBytes;
            for (const auto& row : {At16(st + kStIndex, i), At8(st + kStRunning, 0), At8(st + kStIndexByte, i),
                                    At16(st + kStLoops, 0), At32(st + kStWord24, 0), At32(st + kStPosition, 0),
                                    At32(st + kStLoopPoint, 0), At32(st + kStTrack, 0)})
                rows.push_back(row);
        }
        rows.push_back(watch.Kept(kGuard, 2));
        watch.ExpectChanges(rows);
    }
    EXPECT_EQ(CallGuarded(SndSeqLoopCount_routine, {seq}), 0u) << "no reader runs";
}

} // namespace
} // namespace sequence_records_test
