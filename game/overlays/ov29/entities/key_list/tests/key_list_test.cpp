// The key list's bound and count, the watched-entity byte over the third
// list, the display restart of the third list's entities with the arguments
// of their icon records (the display object's reset and sequence the real
// routines), the data words cleared in one step, and the
// definition tables loaded only for mode words 1 and 2, and the ally
// number with its side's sound through the real number slot and sound entry.
#include <set>
#include <vector>

#include "game/overlays/ov29/tests/placement_fixture.h"

namespace key_list_test {
namespace {
using namespace placement_fixture;

constexpr u32 kSees = EntityCanSeeEntity_routine.address, kLoadAlt = DefTablesLoadAlt_routine.address,
              kUnloadAlt = DefTableUnloadAlt_routine.address, kIcon = IconElementCreate_routine.address,
              kActivate = AnimObjActivate_at_0201C0CC_routine.address, kSequence = AnimObjSetSequence_routine.address,
              kPick = PickEntityAnimation_routine.address, kStart = StartEntityAnimation_routine.address;
constexpr u32 kKeyList = 0x3DCC, kKeyCount = 0x3E1C;

class KeyListTest : public PlacementTest {};

TEST_F(KeyListTest, KeysUpToTwentyAndOnlyBelowTheCount) {
    const u32 e = PutActor(5), other = PutActor(6);
    // Whole words: keys that differ above their low halfwords.
    constexpr u32 kKeyE = 0xC0011111, kKeyOther = 0x80022222;
    Plant32(Data(e) + kDataRecordKey, kKeyE);
    Plant32(Data(other) + kDataRecordKey, kKeyOther);
    SetMs32(kKeyCount, 0);
    // The look-up stores nothing, whatever it finds.
    const auto listed = [&](u32 x) {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 found = Call(EntityKeyListed_routine, {x}).r0;
        watch.ExpectUnchanged();
        return found;
    };
    for (u32 i = 0; i < 20; i++) {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AddEntityKeyToList_routine, {e}).r0, 1u) << i;
        watch.ExpectStores({{Ms(kKeyList + 4 * i), 4, kKeyE}, {Ms(kKeyCount), 4, i + 1}});
    }
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AddEntityKeyToList_routine, {other}).r0, 0u) << "full";
        watch.ExpectUnchanged();
    }
    EXPECT_EQ(listed(other), 0u);
    SetMs32(kKeyList + 4 * 19, kKeyOther & 0xFFFF);
    EXPECT_EQ(listed(other), 0u) << "the whole key is compared";
    SetMs32(kKeyList + 4 * 19, kKeyOther);
    EXPECT_EQ(listed(other), 1u) << "the twentieth key is looked at";
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(ClearKeyList3DCC_routine, {});
        watch.ExpectStores({{Ms(kKeyCount), 4, 0}}); // the keys themselves stay
    }
    EXPECT_EQ(listed(e), 0u) << "keys at and above the count are ignored";
    EXPECT_EQ(Call(AddEntityKeyToList_routine, {other}).r0, 1u);
    EXPECT_EQ(Ms32(kKeyList), kKeyOther);
    EXPECT_EQ(listed(other), 1u);
    SetMs32(kKeyCount, 0xFFFFFFFF);
    EXPECT_EQ(listed(other), 0u) << "a negative count finds nothing";
    {
        // The bound is a signed compare: a negative count is below it, and
        // the key goes in one word before the list.
        Plant32(Ms(kKeyList - 4), 0x5A5B5C5D);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AddEntityKeyToList_routine, {other}).r0, 1u);
        watch.ExpectStores({{Ms(kKeyList - 4), 4, kKeyOther}, {Ms(kKeyCount), 4, 0}});
    }
    Plant32(other + kEntKind, kKindObject2);
    SetMs32(kKeyCount, 1);
    EXPECT_EQ(listed(other), 0u) << "kind 1 only";
    EXPECT_EQ(Call(AddEntityKeyToList_routine, {other}).r0, 0u);
}

TEST_F(KeyListTest, WatchedByteFromTheFirstSeeingWatcher) {
    const u32 e = PutActor(5), a = PutActor(6), b = PutActor(7), c = PutActor(8);
    // The real sight test from corridor tiles of the real tile grid: within
    // the radius of 5 seen.
    constexpr u32 kDefaultTile = 0x02247000, kConditionTest = 0x023D5000;
    Fill(kDefaultTile, 20, 0);
    PlantTileLookups(Ms(kMsTiles), kDefaultTile, kDefaultTile + 0x20, kDefaultTile + 0x40);
    for (u32 y = 0; y < kGridRows; y++)
        for (u32 x = 0; x < kGridColumns; x++)
            Put8(Ms(kMsTiles) + y * kTileRowBytes + x * kTileBytes + kTrRoom, 0xFF);
    SetMs8(kMsDisplay1A23D, 5);
    Plant32(0x02301D80, kConditionTest);
    Ov29Returns(kConditionTest, 0);
    Ov29Through(kSees, &EntityCanSeeEntity);
    std::set<u32> seeing;
    const auto place = [&] {
        u32 far = 30;
        for (u32 x : {e, a, b, c}) {
            const bool near = x == e || seeing.count(x) != 0;
            Put16(x + kEntTileX, near ? 10 : far);
            Put16(x + kEntTileY, 10);
            far += 8;
        }
    };
    // c in the list's last slot.
    SetThirdList({e, a, b, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, c});
    Put8(Data(e) + kDataByteD8, 2);
    Put8(Data(a) + kDataByteD8, 1);
    Put8(Data(b) + kDataByteD8, 2);
    Put8(Data(c) + kDataByteD8, 2);
    for (u32 x : {e, a, b}) Put8(Data(x) + kDataD8Side, 0);
    Put8(Data(c) + 0xD9, 1);
    // Past the list's last slot (the next table's first pointer) a watcher
    // beside e, seeing it: no entry of the list.
    const u32 past = PutActor(9);
    Plant32(Ms(kMsThirdListPtrs) + 4 * kThirdListSlots, past);
    Put8(Data(past) + kDataByteD8, 2);
    Put8(Data(past) + kDataD8Side, 1);
    Put16(past + kEntTileX, 11);
    Put16(past + kEntTileY, 10);
    const struct {
        u32 modeByte;
        std::set<u32> seeing;
        u32 want;
    } cases[] = {{1, {e, a, c}, 2}, {1, {b, c}, 1}, {1, {e, a}, 0}, {0, {b, c}, 0}, {1, {c}, 2}};
    for (const auto& k : cases) {
        SetMs8(kMsByte3E38, k.modeByte);
        seeing = k.seeing;
        place();
        Put8(Data(e) + kDataWatched, 0x77);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(UpdateEntityByte10C_routine, {e});
        // Cleared first, then the answer; the search asks only b and c (a's
        // status is not 2, e is the entity itself) and stops at the first yes.
        std::vector<fentest::BusStore> stores{{Data(e) + kDataWatched, 1, 0}};
        if (k.want != 0) stores.push_back({Data(e) + kDataWatched, 1, k.want});
        watch.ExpectStores(stores);
        watch.ExpectChanges({fentest::At8(Data(e) + kDataWatched, k.want)});
        std::vector<fentest::ArgList> asked;
        if (k.modeByte != 0) asked.push_back({e, b});
        if (k.modeByte != 0 && seeing.count(b) == 0) asked.push_back({e, c});
        ExpectCallsTo(kSees, asked);
    }
    // An entity that is gone is left alone, its byte and all.
    Free(e);
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(UpdateEntityByte10C_routine, {e});
    watch.ExpectUnchanged();
    ExpectCallsTo(kSees, {});
}

TEST_F(KeyListTest, ThirdListDisplayRestart) {
    constexpr u32 kSeqOffsetPool = 0x022FBBE8, kSeqOffset = 0x2000, kDefaultTile = 0x02247000;
    const u32 tile = Ms(kMsTiles) + 14 * kTileRowBytes + 9 * kTileBytes;
    Plant32(kSeqOffsetPool, kSeqOffset);
    const u32 a = PutActor(6), b = PutActor(7);
    SetThirdList({0, 0, b, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, a}); // a in the last slot
    Free(b);
    // An actor behind the word after the list's last slot (the next table's
    // first pointer): no entry of the list, left alone.
    Plant32(Ms(kMsThirdListPtrs) + 4 * kThirdListSlots, PutActor(8));
    Put16(Data(a) + kDataKindId, 0x103); // a kind id that needs its whole halfword
    SetMs16(kSeqOffset + 2 * 0x103, 0x0123);
    Plant32(Data(a) + kDataRecordKey, 0xDCBAABCD);
    // Facing down in its plain sequence, the display restoring nothing.
    Put8(Data(a) + kDataDirection, 0);
    Put8(Data(a) + kDataByteD8, 0);
    SetMs8(kMsRestoreByte1A245, 0);
    Put16(a + kEntTileX, 9);
    Put16(a + kEntTileY, 14);
    Fill(kDefaultTile, 20, 0);
    PlantTileLookups(Ms(kMsTiles), kDefaultTile, kDefaultTile + 0x20, kDefaultTile + 0x40);
    Put8(tile + kTrRoom, 42);
    // The object's reset and sequence request, the animation's choice and
    // start, recorded and run for real; the object's start (the object
    // engine over the sprite resources) recorded.
    Fill(a + kEntObject, 124, 0xEE);
    OverlayThrough(kMainProgram, kActivate, &AnimObjActivate);
    OverlayThrough(kMainProgram, kSequence, &AnimObjSetSequence);
    Ov29Through(kPick, &PickEntityAnimation);
    Ov29Through(kStart, &StartEntityAnimation);
    Plant32(0x02002270, kDefaultTile + 0x60); // the game's 16-bit generator
    Fake(ObjRecSetupAndStart_routine.address, [](u32* r) {
        EXPECT_LT(r[1], 0x100u) << "an animation";
        EXPECT_LT(r[2], 8u) << "a facing";
    });
    u32 pair = 0;
    Ov29Fake(kIcon, [&](u32* r) { pair = RecompRead32(r[2]); });
    Put8(a + kEntArea, 0x99);
    fentest::MemoryWatch watch = WatchMemory();
    Call(RestartThirdListDisplay_routine, {});
    // Its own two stores; the rest is the object's, the animation's fields
    // and the generator's word, whose own tests check them.
    watch.ExpectChanges(std::vector<fentest::ChangedBytes>{fentest::At16(a + kEntGfxResource, 0x0123),
                                                           fentest::At8(a + kEntArea, 42)} +
                        watch.AsLeftWithin({{a + kEntObject, a + kEntObject + 124},
                                            {a + kEntAnimStep, a + kEntAnimStep + 1},
                                            {a + kEntAnimRequest, a + kEntData},
                                            {kDefaultTile + 0x60, kDefaultTile + 0x64}}));
    ASSERT_EQ(CallsTo(kIcon).size(), 1u);
    ExpectCallsTo(kIcon, {{0xDCBAABCD, 0x103, CallsTo(kIcon)[0].sp, 3}}); // the pair on its stack
    ExpectCallsTo(kPick, {{a}});
    EXPECT_EQ(Peek16(a + kEntGfxResource), 0x0123u);
    EXPECT_EQ(ArgsOf(kActivate, 1), (std::vector<std::vector<u32>>{{a + kEntObject}}));
    EXPECT_EQ(ArgsOf(kSequence, 2),
              (std::vector<std::vector<u32>>{{a + kEntObject, 0x0123}, {a + kEntObject, 0x0123}}))
        << "the restart's request, then the animation start's of the same resource";
    constexpr u32 kObjFlags = 2, kObjRequested = 112, kObjCurrent = 114;
    EXPECT_EQ(Peek16(a + kEntObject + kObjFlags) & 1, 1u) << "the object reset and active";
    EXPECT_EQ(Peek16(a + kEntObject + kObjRequested), 0x0123u);
    EXPECT_EQ(Peek16(a + kEntObject + kObjCurrent), 0x0123u) << "a new sequence starts";
    EXPECT_EQ(ArgsOf(kStart, 2), (std::vector<std::vector<u32>>{{a, 7}})) << "the animation of no status";
    EXPECT_EQ(Peek8(a + kEntAnimRequest), 7u);
    EXPECT_EQ(ArgsOf(kIcon, 4).at(0)[0], 0xDCBAABCDu);
    EXPECT_EQ(ArgsOf(kIcon, 4).at(0)[1], 0x103u);
    EXPECT_EQ(ArgsOf(kIcon, 4).at(0)[3], 3u);
    EXPECT_EQ(pair, 9u | 14u << 16);
    EXPECT_EQ(Peek8(a + 0x25), 42u) << "the area of its tile (9, 14)";

    // A kind id below 0 picks its sequence before the table's start, and
    // the serial's registration gets it sign-extended; a sequence past
    // 0x7FFF is a signed halfword: stored as it is, handed to the object
    // sign-extended.
    Put16(Data(a) + kDataKindId, 0xFF03);
    SetMs16(kSeqOffset + 2 * 0x103, 0x0456);
    SetMs16(kSeqOffset - 2 * 0xFD, 0x8123);
    Fill(a + kEntObject, 124, 0xEE);
    ForgetCalls();
    Call(RestartThirdListDisplay_routine, {});
    EXPECT_EQ(Peek16(a + kEntGfxResource), 0x8123u);
    ASSERT_FALSE(ArgsOf(kSequence, 2).empty());
    EXPECT_EQ(ArgsOf(kSequence, 2).front(), (std::vector<u32>{a + kEntObject, 0xFFFF8123}));
    ExpectCallsTo(kIcon, {{0xDCBAABCD, 0xFFFFFF03, CallsTo(kIcon).at(0).sp, 3}});
}

TEST_F(KeyListTest, WordsClearedOnlyWithADataBlock) {
    const u32 e = PutActor(5);
    PlantBytes(Data(e) + 0x188, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(ClearEntityWords18C_routine, {e});
        // The halfword +0x192 and the word +0x18C, nothing around them.
        watch.ExpectStores({{Data(e) + 0x192, 2, 0}, {Data(e) + 0x18C, 4, 0}});
    }
    Plant32(kScratch + kEntData, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Call(ClearEntityWords18C_routine, {kScratch}); // nothing to write, nothing read past the pointer
    watch.ExpectUnchanged();
}

TEST_F(KeyListTest, AlternativeTablesForModeWords1And2) {
    // The real load of the alternative tables: the descriptor's index 1,
    // file 1 loaded and selected (DefTableLoad (file) and DefTableSelect
    // (index) have no translation); its unload is not translated.
    OverlayThrough(kMainProgram, kLoadAlt, &DefTablesLoadAlt);
    Spy(DefTableLoad_routine.address);
    Spy(DefTableSelect_routine.address);
    Spy(kUnloadAlt);
    const u32 index = kDefDesc + gamestate::kDefDescIndex;
    for (u32 mode : {0u, 1u, 2u, 3u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(mode);
        ForgetCalls();
        SetMs32(kMsRunParamAC, mode);
        Plant32(index, 0xA5A5A5A5);
        const bool loads = mode == 1 || mode == 2;
        {
            fentest::MemoryWatch watch = WatchMemory();
            Call(LoadDefSetIfMode_routine, {});
            // The descriptor's index is the load's own store.
            watch.ExpectChanges(loads ? std::vector<fentest::ChangedBytes>{fentest::At32(index, 1)}
                                      : std::vector<fentest::ChangedBytes>{});
        }
        ExpectCallList(loads ? std::vector<fentest::CallRow>{{kLoadAlt, {}},
                                                             {DefTableLoad_routine.address, {1}},
                                                             {DefTableSelect_routine.address, {1}}}
                             : std::vector<fentest::CallRow>{});
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(UnloadDefSetIfMode_routine, {});
        watch.ExpectUnchanged();
        ExpectCallList(loads ? std::vector<fentest::CallRow>{{kUnloadAlt, {}}} : std::vector<fentest::CallRow>{});
    }
}

TEST_F(KeyListTest, AllyNumberAndTheSoundOfTheEntitysSide) {
    // The number slot, its style threshold and the frame flags of the real
    // ShowEntityNumber; the two side sounds of the real PlaySideSound, heard
    // where the sound veneer's target word leads.
    constexpr u32 kSlot = 0x02247100, kFlags = 0x02247200, kPlayTarget = 0x020F0000;
    constexpr u32 kValue = 0x0123, kSoundAlly = 0x51, kSoundFoe = 0x52;
    Plant32(0x022FB9B8, kValue);
    Plant32(0x022EA800, kSlot);
    Plant32(0x022EA808, 20);
    Plant32(0x022EA004, kFlags);
    Fill(kFlags, 8, 0);
    Plant32(0x022E5798, kSoundFoe);
    Plant32(0x022E579C, kSoundAlly);
    Plant32(0x02017C74 + 8, kPlayTarget);
    std::vector<u32> heard;
    Fake(kPlayTarget, [&](u32* r) {
        EXPECT_EQ(r[1], 256u) << "full volume";
        heard.push_back(r[0]);
    });
    const u32 user = PutActor(1), e = PutActor(6);
    Put16(e + kEntSerial, 0x0777);
    const struct { u32 side, muted, sound; } cases[] = {{0, 0, kSoundAlly}, {1, 0, kSoundFoe}, {0, 1, kSoundAlly}};
    for (const auto& c : cases) {
        Fill(kSlot, 64, 0);
        heard.clear();
        Put8(Data(e) + kDataSide, c.side);
        SetMs8(kMsDisplay1A23E, c.muted);
        fentest::MemoryWatch watch = WatchMemory();
        Call(LogAllyMessageAndSound_routine, {user, e});
        EXPECT_EQ(heard, std::vector<u32>{c.sound}) << c.side << c.muted;
        if (c.muted) {
            watch.ExpectUnchanged(); // no number while the display byte is set
            continue;
        }
        // Nothing but the number slot and its frame flags (ShowEntityNumber's own).
        watch.ExpectChanges(watch.AsLeftWithin({{kSlot, kSlot + 64}, {kFlags, kFlags + 8}}));
        EXPECT_EQ(Peek32(kSlot + 32), kValue);
        EXPECT_EQ(Peek8(kSlot + 36), 1u);
        EXPECT_EQ(Peek16(kSlot + 28), 60u);
        EXPECT_EQ(Peek32(kSlot + 40), e);
        EXPECT_EQ(Peek32(kSlot + 44), 0x0777u);
        EXPECT_EQ(Peek16(kSlot + 30), 10u) << "a style chosen from the value: a gain";
    }
}

} // namespace
} // namespace key_list_test
