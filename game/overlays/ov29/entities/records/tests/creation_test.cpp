// Entity creation over ModeState's tables: the fields of a new actor of
// either list, the order of its claims, the failures that claim nothing,
// the objects and the special marker, and the third list. The second list's
// block search and marking, the kind table, the kind fold, the graphics
// table read, the cell lookup and the special position test are the real
// routines; the allocation routine behind its
// veneer, the flag setter and the party-block routines are doubled by their
// contracts; the index test is the real one.
#include <vector>

#include "game/tests/fixture/grid_entities.h"

namespace creation_test {
namespace {
using namespace entity_fixture;

// The allocation routine behind ForwardToLiteralA's word: a test address.
constexpr u32 kAllocWord = ForwardToLiteralA_routine.address + 8, kAlloc = 0x020F0000;
constexpr u32 kSetFlag = SetFlag32_routine.address, kAtLeast16 = AtLeast16_routine.address,
              kFindParty = FindPartyBlocks_routine.address, kMarkParty = MarkPartyBlocks_routine.address,
              kCell = GridCellLookup_routine.address;
// The id folds into its form family's first kind; the kind's graphics
// resource is -100.
constexpr u32 kId = 0x0123, kKindId = 0x0120, kGfx = 0xFF9C;
// The graphics table behind ModeTable16B's words: a base, read at an offset.
constexpr u32 kGfxTableWord = 0x0223C000, kGfxTable = 0x0223C100, kGfxOffset = 6;
constexpr u32 kCounter = 0x4321;
constexpr u32 kClassTable = 0x0223A000, kDefaultTile = 0x0223B000;

class CreationTest : public EntityFixture {
protected:
    void SetUp() override {
        EntityFixture::SetUp();
        Ov29Through(kAtLeast16, &AtLeast16);
        Plant32(kAllocWord, kAlloc);
        Returns(kAlloc, 7);
        // The first form family starts at the kind; the second is elsewhere.
        Plant32(0x022F94E0, kKindId);
        Plant32(0x022F94E8, 0x0300);
        Plant32(0x022F73A0, kGfxTableWord);
        Plant32(kGfxTableWord, kGfxTable);
        Plant32(0x022F73A4, kGfxOffset);
        Fill(kGfxTable, 0x400, 0);
        Put16(kGfxTable + kGfxOffset + 2 * kKindId, kGfx);
        Ov29Double(kSetFlag);
        Put16(Ms(kMsHalf788), kCounter);
        Fill(kSecondBlockTable, kSecondBlockBytes, 0);
        KindBlocks(kId, 3); // 6 blocks
        Plant32(0x022E03AC, kClassTable);
    }
    // Every field a creation may write holds a marker first.
    void Dirty(u32 entity, u32 data) {
        Fill(entity, kGridEntityBytes, 0xA5);
        Plant32(entity + kEntKind, kKindFree);
        if (data) Fill(data, kDataBytes, 0xA5);
    }
    // The kind is a word: a small kind over a free record's 0 shows its width
    // no other way; the animation bytes side by side each a byte (the next
    // is stored right after).
    static void ExpectKindWord(fentest::MemoryWatch& watch, u32 entity) {
        watch.ExpectFieldWidths([entity](u32 a) -> u32 {
            if (a == entity + kEntKind) return 4;
            for (u32 f : {kEntAnimStep, kEntAnimRequest, kEntAnim, kEntFacingRequest, kEntFacing, kEntAnimFlag})
                if (a == entity + f) return 1;
            return 0;
        });
    }
};

TEST_F(CreationTest, SecondActorTakesTheFirstFreeSlotAndItsBlocks) {
    PutActor(4);
    PutActor(5);
    PutActor(1);
    Fill(kSecondBlockTable, 4, 1);
    const u32 e = Actor(6), d = Ms(kMsSecondListData) + 2 * kDataBytes;
    Dirty(e, d);
    PlantDistinct(Ms(kMsThirdListPtrs), 4 * kThirdListSlots); // the list as an earlier floor left it
    fentest::MemoryWatch watch = WatchMemory();
    const u32 got = Call(CreateSecondActor_routine, {kId, 0x55}).r0;
    ASSERT_EQ(got, e);
    // Every field at its width; placing (pixel position, active byte) is the
    // caller's, so the marker stays there.
    watch.ExpectChanges({
        fentest::At32(e + kEntKind, kKindActor),
        fentest::At8(e + kEntSlot, 2),
        fentest::At32(e + kEntData, d),
        fentest::At16(d + kDataId, kId),
        fentest::At16(d + kDataKindId, kKindId),
        fentest::At8(d + kDataSide, 1),
        fentest::At8(d + kDataByte08, 0),
        fentest::At8(e + kEntByte22, 0),
        fentest::At16(e + kEntGfxResource, kGfx),
        fentest::At8(e + kEntAllocIndex, 7),
        fentest::At16(e + kEntFirstUnit, 98 + 4),
        fentest::At8(e + kEntAnimStep, 0),
        {e + kEntAnimRequest, {7, 0xFF, 0, 1}}, // request, animation, facing request, facing
        fentest::At8(e + kEntAnimFlag, 1),
        fentest::At32(e + kEntHeight, 0),
        fentest::At8(d + kDataFirstBlock, 4),
        fentest::At8(d + kDataBlockCount, 6),
        fentest::At16(e + kEntSerial, kCounter),
        fentest::At16(Ms(kMsHalf788), kCounter + 1),
        {kSecondBlockTable + 4, std::vector<u8>(6, 1)},
        // The third list: the party's actor, then the second list's, the
        // rest of it up to its last slot null.
        fentest::At32(Ms(kMsThirdListPtrs), Actor(1)),
        fentest::At32(Ms(kMsThirdListPtrs) + 4, Actor(4)),
        fentest::At32(Ms(kMsThirdListPtrs) + 8, Actor(5)),
        fentest::At32(Ms(kMsThirdListPtrs) + 12, e),
        fentest::ZerosAt(Ms(kMsThirdListPtrs) + 16, 4 * (kThirdListSlots - 4)),
    });
    ExpectKindWord(watch, e);
    // The allocation request (list 2, the caller's r1), the flag of the index
    // it gave, and the claims in that order.
    ExpectCallsTo(kAlloc, {{2, 0x55}});
    ExpectCallsTo(kSetFlag, {{7}});
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kAlloc, kAtLeast16, kSetFlag}));
}

TEST_F(CreationTest, PartyActorClaimsItsBlocksThroughThePartyTable) {
    PutActor(0);
    const u32 e = Actor(1), d = ActorData(1);
    Dirty(e, d);
    // The callee's contract: outputs written and 1 when a run is found.
    Ov29Double(kFindParty, [this](u32* r) {
        Plant32(r[0], 12);
        Plant32(r[1], 8);
        r[0] = 1;
    });
    u32 thirdAtMark = 0, firstAtMark = 0;
    Ov29Double(kMarkParty, [&](u32*) {
        thirdAtMark = Peek32(Ms(kMsThirdListPtrs) + 4);
        firstAtMark = Peek8(d + kDataFirstBlock);
    });
    ASSERT_EQ(Call(CreatePartyActor_routine, {kId, 0x55}).r0, e);
    const auto alloc = CallsTo(kAlloc);
    EXPECT_EQ(alloc.at(0).r0, 1u);
    EXPECT_EQ(alloc.at(0).r1, 0xFFFFFFFFu);
    const auto find = CallsTo(kFindParty);
    ASSERT_EQ(find.size(), 1u);
    EXPECT_EQ(find[0].r2, kId);
    EXPECT_EQ(find[0].stack[0], 7u) << "the allocation index, stacked";
    // Two word outputs of the caller's own, each aligned.
    EXPECT_EQ(find[0].r0 & 3, 0u);
    EXPECT_EQ(find[0].r1 & 3, 0u);
    EXPECT_NE(find[0].r0, find[0].r1);
    const auto mark = CallsTo(kMarkParty);
    ASSERT_EQ(mark.size(), 1u);
    EXPECT_EQ(mark[0].r0, 12u);
    EXPECT_EQ(mark[0].r1, 8u);
    EXPECT_EQ(thirdAtMark, e) << "the party's third list is rebuilt before its blocks are marked";
    EXPECT_EQ(firstAtMark, 12u);
    EXPECT_EQ(Peek16(e + kEntFirstUnit), 26u + 12);
    EXPECT_EQ(Peek8(d + kDataBlockCount), 8u);
    EXPECT_EQ(Peek8(d + kDataSide), 0u);
    EXPECT_EQ(Peek8(e + kEntByte22), 0xA5u) << "the party's creation leaves +0x22";
    EXPECT_EQ(Peek32(e + kEntData), ActorData(1));
}

TEST_F(CreationTest, FailuresClaimNothing) {
    struct Case {
        const char* what;
        u32 index;
        u32 kindByte;
        bool fullList;
    };
    const Case cases[] = {
        {"no allocation index", 0xFFFFFFFF, 3, false},
        {"no block run", 7, 200, false},
        {"every slot in use", 7, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Returns(kAlloc, c.index);
        KindBlocks(kId, c.kindByte);
        for (u32 s = 4; s < 20; s++) c.fullList ? (void)PutActor(s) : Free(Actor(s));
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(CreateSecondActor_routine, {kId, 0}).r0, 0u);
        watch.ExpectUnchanged(); // no record, block, list or counter claimed
        EXPECT_TRUE(CallsTo(kSetFlag).empty());
    }
    // The same for a full party, though its blocks are free.
    SetUp();
    Ov29Double(kFindParty, [this](u32* r) {
        Plant32(r[0], 0);
        Plant32(r[1], 6);
        r[0] = 1;
    });
    Ov29Double(kMarkParty);
    for (u32 s = 0; s < 4; s++) PutActor(s);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(CreatePartyActor_routine, {kId}).r0, 0u);
    watch.ExpectUnchanged();
    EXPECT_TRUE(CallsTo(kSetFlag).empty());
    EXPECT_TRUE(CallsTo(kMarkParty).empty());
}

TEST_F(CreationTest, SerialNumbersFollowTheCounterAndWrap) {
    Put16(Ms(kMsHalf788), 0xFFFF);
    const u32 a = Call(CreateSecondActor_routine, {kId, 0}).r0;
    const u32 b = Call(CreateSecondActor_routine, {kId, 0}).r0;
    EXPECT_EQ(a, Actor(4));
    EXPECT_EQ(b, Actor(5));
    EXPECT_EQ(Peek16(a + kEntSerial), 0xFFFFu);
    EXPECT_EQ(Peek16(b + kEntSerial), 0u);
    EXPECT_EQ(Peek16(Ms(kMsHalf788)), 1u);
    EXPECT_EQ(Peek8(ActorData(5) + kDataFirstBlock), 6u);
}

TEST_F(CreationTest, Kind2ObjectTakesTheFirstFreeRecord) {
    Plant32(Kind2(0) + kEntKind, kKindObject2);
    Plant32(Kind2(1) + kEntKind, kKindSpecial);
    Dirty(Kind2(2), 0);
    Plant32(kScratch, 0xFFFE0007); // x 7, y -2
    const u32 d = Ms(kMsKind2Data) + 2 * kKind2DataBytes;
    {
        fentest::MemoryWatch watch = WatchMemory();
        const u32 e = Call(CreateKind2Entity_routine, {0x1F3, kScratch, 0x122, 0x1EE}).r0;
        ASSERT_EQ(e, Kind2(2));
        // The record's kind, data, height, byte +0x22, tile and serial; the
        // data's first three bytes (the fourth is not the creation's); the
        // pixels and the active byte untouched.
        watch.ExpectChanges({fentest::At32(e + kEntKind, kKindObject2), fentest::At32(e + kEntData, d),
                             fentest::At8(d, 0xF3), fentest::At8(d + 1, 0x22), fentest::At8(d + 2, 0xEE),
                             fentest::At32(e + kEntHeight, 0), fentest::At8(e + kEntByte22, 0),
                             fentest::At16(e + kEntTileX, 7), fentest::At16(e + kEntTileY, 0xFFFE),
                             fentest::At16(e + kEntSerial, 0)});
        ExpectKindWord(watch, e);
    }
    for (u32 k = 0; k < kPoolRecords; k++) Plant32(Kind2(k) + kEntKind, kKindObject2);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(CreateKind2Entity_routine, {1, kScratch, 2, 3}).r0, 0u);
    watch.ExpectUnchanged(); // every record taken: nothing claimed
}

TEST_F(CreationTest, Kind3ObjectStandsFourPixelsIntoItsTile) {
    struct Case {
        u32 classByte, tileFlags;
        bool made, looked;
    };
    // clang-format off
    const Case cases[] = {
        {0, 2, true, false},    // the class table does not ask for the tile
        {1, 1, true, true},
        {1, 3, true, true},
        {1, 0x8006, false, true}, // low bits 2: refused
        {2, 2, true, false},
    };
    // clang-format on
    Put16(Ms(kMsLayoutId), 0xFFFF); // the class table is indexed signed
    // The real cell lookup over the grid; the tile at (3, 2) decides.
    UseRealTileLookups(kDefaultTile, kDefaultTile + 0x40, kDefaultTile + 0x60);
    Ov29Through(kCell, &GridCellLookup);
    const u32 tile = Ms(kMsTiles) + 2 * kTileRowBytes + 3 * kTileBytes;
    // The record's fields written: kind, data, tile, pixels, serial, byte
    // +0x22 and height, each at its width; the rest of the record untouched.
    auto made = [](u32 e, u32 data, u32 x, u32 y, u32 px, u32 py) {
        return std::vector<fentest::ChangedBytes>{
            fentest::At32(e + kEntKind, kKindObject3), fentest::At32(e + kEntData, data),
            fentest::At16(e + kEntTileX, x),           fentest::At16(e + kEntTileY, y),
            fentest::At32(e + kEntPixelX, px),         fentest::At32(e + kEntPixelY, py),
            fentest::At16(e + kEntSerial, 0),          fentest::At8(e + kEntByte22, 0),
            fentest::At32(e + kEntHeight, 0)};
    };
    Plant32(kScratch, 0x00020003);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.classByte << "/" << c.tileFlags);
        PlantDistinct(Kind3(0), kGridEntityBytes, 0x31);
        Free(Kind3(0));
        Put8(kClassTable - 1, c.classByte);
        Put16(tile, c.tileFlags);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        const u32 e = Call(CreateKind3Entity_routine, {kScratch}).r0;
        EXPECT_EQ(e, c.made ? Kind3(0) : 0u);
        watch.ExpectChanges(c.made ? made(Kind3(0), Ms(kMsKind3Data), 3, 2, 19456, 13312)
                                   : std::vector<fentest::ChangedBytes>{});
        ExpectKindWord(watch, Kind3(0));
        ExpectCallsTo(kCell, c.looked ? std::vector<fentest::ArgList>{{3, 2}} : std::vector<fentest::ArgList>{});
    }
    // (257, -257): halves past a byte, negative pixels, no clamping; the
    // second record and its data.
    Plant32(kScratch, 0xFEFF0101);
    Put8(kClassTable - 1, 0);
    PlantDistinct(Kind3(1), kGridEntityBytes, 0x32);
    Free(Kind3(1));
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(CreateKind3Entity_routine, {kScratch}).r0, Kind3(1));
        watch.ExpectChanges(made(Kind3(1), Ms(kMsKind3Data) + 6, 0x101, 0xFEFF, 257 * 6144 + 1024,
                                 static_cast<u32>(-257 * 6144 + 1024)));
        ExpectKindWord(watch, Kind3(1));
    }
    // Only the last record free; then none.
    for (u32 k = 0; k < kPoolRecords; k++) Plant32(Kind3(k) + kEntKind, kKindObject3);
    const u32 last = Kind3(kPoolRecords - 1);
    PlantDistinct(last, kGridEntityBytes, 0x33);
    Free(last);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(CreateKind3Entity_routine, {kScratch}).r0, last);
        watch.ExpectChanges(made(last, Ms(kMsKind3Data) + 6 * (kPoolRecords - 1), 0x101, 0xFEFF, 257 * 6144 + 1024,
                                 static_cast<u32>(-257 * 6144 + 1024)));
        ExpectKindWord(watch, last);
    }
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(CreateKind3Entity_routine, {kScratch}).r0, 0u);
    watch.ExpectUnchanged();
}

TEST_F(CreationTest, SpecialMarkerOnlyWithASpecialPosition) {
    const u32 e = Special();
    Dirty(e, 0);
    Plant32(e + kEntKind, kKindActor);
    Plant32(kScratch, 0x00090004);
    // The special position unset, (-1, -1), then set.
    SetMs16(kMsKeyPos2, 0xFFFF);
    SetMs16(kMsKeyPos2 + 2, 0xFFFF);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(CreateSpecialEntity_routine, {kScratch}).r0, 0u);
        watch.ExpectUnchanged();
    }
    SetMs16(kMsKeyPos2, 4);
    SetMs16(kMsKeyPos2 + 2, 9);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(CreateSpecialEntity_routine, {kScratch}).r0, e) << "taken whatever it held";
    // The kind, the height, the byte +0x22, the tile and the serial; nothing else of the record.
    watch.ExpectChanges({fentest::At32(e + kEntKind, kKindSpecial), fentest::At32(e + kEntHeight, 0),
                         fentest::At8(e + kEntByte22, 0), fentest::At16(e + kEntTileX, 4),
                         fentest::At16(e + kEntTileY, 9), fentest::At16(e + kEntSerial, 0)});
    ExpectKindWord(watch, e);
}

TEST_F(CreationTest, ThirdListHoldsTheExistingActorsInSlotOrder) {
    for (u32 k = 0; k < kThirdListSlots; k++) Plant32(Ms(kMsThirdListPtrs) + 4 * k, 0xDEAF0000 + k);
    PutActor(0);
    PutActor(2);
    PutActor(5);
    PutActor(kActorSlots - 1);                 // the last actor slot
    Plant32(Ms(kMsEntityPtrTable) + 4 * 7, 0); // a null slot is passed over
    fentest::MemoryWatch watch = WatchMemory();
    Call(RebuildThirdList_routine, {});
    // Every slot of the third list written, the rest cleared.
    const u32 held[] = {Actor(0), Actor(2), Actor(5), Actor(kActorSlots - 1)};
    std::vector<fentest::ChangedBytes> rows;
    for (u32 s = 0; s < kThirdListSlots; s++)
        rows.push_back(fentest::At32(Ms(kMsThirdListPtrs) + 4 * s, s < 4 ? held[s] : 0));
    watch.ExpectChanges(rows);
}

} // namespace
} // namespace creation_test
