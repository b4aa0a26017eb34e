// An entity's change of kind where it stands: the slot pair kept for a party
// entity and for a kind that needs no more, re-taken otherwise (with the
// fall-back to the old form and the old indices kept when both fail), the
// linked status released, the re-creation mode, a new serial number and the
// new kind's points. The creation path, the stats cache, the entity's block
// count and the second list's block table (relay, search and marks), the
// form family, the mode's halfword table, the status icon's release, the
// release of the entities bound by the link, the status-mask rebuild, the
// tile move, the kind fold, the effect cue and the object record's resource
// set by the relay's animation restart are the real ones; the graphics
// blocks' release is not translated, and the object engine's start under the
// restart stays doubled (its animation records come from the game's files).
#include <vector>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"
#include "game/overlays/ov29/tests/status_services.h"

namespace kind_transform_test {
namespace {
using namespace placement_fixture;

constexpr u32 kFreeRun = ReleaseEntityBlocks_routine.address, kFind = FindSecondBlocks_routine.address,
              kMask = RefreshStatusMask_routine.address, kAtLeast16 = AtLeast16_routine.address;
// The new kind is of the form family that starts at kForm; the kinds pass a byte's sign.
constexpr u32 kNewKind = 0x188, kForm = 0x186, kOldKind = 0x201, kChangeEffect = 0x0166;
constexpr u32 kTable16Offset = 0x2A000;
constexpr u32 kIconVar = 0x0224F800, kIcons = 0x02234000;
constexpr u32 kEmptyList = 0x0224F820;
constexpr u32 kSerial = 0x3FF;
// The link a whole word: the bound entities are found by all of it.
constexpr u32 kLink = 0x80011234;
// The old record key, a whole word: the icon element is found by all of it.
constexpr u32 kOldKey = 0x800003FF;

class KindTransformTest : public PlacementTest,
                          public ov29conditions::WithConditions<KindTransformTest>,
                          public grid_services::WithRealCreation<KindTransformTest>,
                          public grid_services::WithMessageArgs<KindTransformTest>,
                          public ov29status::WithStatusServices<KindTransformTest> {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        // The tile class a placed kind takes: the remap table and the class
        // table by mobility code, every entry 0.
        Plant32(0x02304C30, 0x023FA100);
        Fill(0x023FA100, 0x100, 0);
        Plant32(0x022FF670, 0x023FA200);
        Fill(0x023FA200, 0x100, 0);
        RealConditionB(conditions);
        UseStatusServices();
        UseCreationCallees();
        UseRealCreation(0x300);
        UseEffectCues();
        Plant32(0x022E6690, kChangeEffect); // the change's effect, a literal of its wrapper
        Ov29Through(kAtLeast16, &AtLeast16);
        // The new kind's form family from kForm; a second family elsewhere.
        Plant32(0x022F94E0, kForm);
        Plant32(0x022F94E8, 0x0400);
        // The mode's halfword table: the form id's graphics resource is the next id.
        Plant32(0x022F73A0, kModeStatePointerWord);
        Plant32(0x022F73A4, kTable16Offset);
        SetMs16(kTable16Offset + 2 * kForm, kForm + 1);
        // ReleaseEntityBlocks (entity, 1) is not translated.
        Ov29Double(kFreeRun);
        // The relay restarts each actor's animation on its object record: the
        // object engine's start records it.
        Spy(ObjRecSetupAndStart_routine.address);
        Ov29Through(kFind, &FindSecondBlocks);
        Ov29Through(kMask, &RefreshStatusMask);
        // The status icons: the entity's element under its serial.
        Plant32(0x022DD838, kIconVar);
        Plant32(kIconVar, kIcons);
        Fill(kIcons, 4 + 22 * 80, 0);
        Put8(kIcons + 4 + 80 * 3, 1);
        Plant32(kIcons + 4 + 80 * 3 + 4, kOldKey);
        // No kind learns an action.
        PlantBytes(kEmptyList, {0, 0});
        Plant32(0x020138C8, kKindWordsCell);
        Plant32(kKindWordsCell, kKindWords);
        Plant32(0x020138F0, 600);
        Plant32(0x020138C4, kEmptyList);
        for (u32 k = 0; k < 600; k++) Plant32(kKindWords + 12 * k, kEmptyList);
        // Every level record of the kind zero.
        UseLoadedKindSteps();
        Plant32(0x0205449C, 600);
        Plant32(0x022FD9D0, 999);
        Fill(Ms(0x34F4), 64 * 18, 0);
        Put16(KindEntry(kNewKind) + roster::kKindHalf32, 0x1C2); // 450: a halfword with both bytes set
        Fill(kSecondBlockTable, kSecondBlockBytes, 0);
        Fill(kSecondBlockTable + 1, 2, 1);
        // Every second-list record free but the entity's; no kind needs
        // graphics blocks but where a test says.
        for (u32 slot = kPartySlots; slot < 20; slot++) Plant32(Actor(slot) + kEntKind, kKindFree);
        PlantZero(kKindByMod, 2 * 600);
        PlantZero(ActorData(6), kDataBytes); // nothing held but what follows
        e = PutActor(6, kOldKind);
        d = Data(e);
        Put16(d + kDataBaseMax, static_cast<u32>(-300)); // the kept base part of the points, signed
        Put16(e + kEntTileX, 9);
        Put16(e + kEntTileY, 4);
        Plant32(Ms(kMsTiles) + kTileBytes * (4 * kGridColumns + 9) + kTrOccupant, e);
        Put8(e + kEntAllocIndex, 0x82); // a byte above 0x7F: passed unsigned
        Put16(e + kEntFirstUnit, 0x70);
        Put8(d + kDataFirstBlock, 1);
        Put8(d + kDataBlockCount, 2);
        Plant32(d + kDataRecordKey, kOldKey);
        Put8(d + kDataLevel, 3);
        Put8(d + kDataPendingDir, 0xFF);
        Plant32(d + kDataStatusMask + 4, 0xFFFFFFFF);
        SetThirdList({e});
        Plant32(0x02313468, kModeStatePointerWord); // the link release's view of the lists
    }
    // The new kind's block need, shared by its family's form.
    void NewKindNeeds(u32 kindByte) {
        KindBlocks(kNewKind, kindByte);
        KindBlocks(kForm, kindByte);
    }
    // The bytes the re-creation, the stats load, the icon release and the
    // random stream keep for themselves (their tests check them), then the
    // change's own: the next serial taken, the new kind's ids, resource and
    // points, its animation reset, and `more`.
    std::vector<fentest::ChangedBytes> Transformed(fentest::MemoryWatch& watch,
                                                   const std::vector<fentest::ChangedBytes>& more) {
        using namespace fentest;
        return watch.AsLeftWithin({{e, e + kGridEntityBytes},
                                   {d, d + kDataBytes},
                                   {kIcons + 4 + 80 * 3, kIcons + 4 + 80 * 4},
                                   {Ms(0x34F4), Ms(0x34F4) + 64 * 18},
                                   {Ms(0x0E), Ms(0x0F)},
                                   {kGlobals, kGlobals + 2},
                                   {kRand16State, kRand16State + 2},
                                   {kSecondBlockTable, kSecondBlockTable + kSecondBlockBytes}}) +
               std::vector<ChangedBytes>{At32(Ms(kMsFloorListA), 0x401),
                                         At32(d + kDataRecordKey, kSerial + 1),
                                         At16(d + kDataId, kNewKind),
                                         At16(d + kDataKindId, kForm),
                                         At16(e + kEntGfxResource, kForm + 1),
                                         At16(d + kDataPoints, 0x1C2 - 300),
                                         At8(d + kDataKeep, 0),
                                         At8(e + kEntByte22, 0),
                                         {e + kEntAnimRequest, {7, 0xFF, 0, 1}},
                                         At8(e + kEntAnimFlag, 1),
                                         At8(e + kEntAnimStep, 0),
                                         At32(e + kEntHeight, 0),
                                         At32(Ms(kMsTiles) + kTileBytes * (4 * kGridColumns + 9) + kTrOccupant, e)} +
               more;
    }
    std::vector<u8> Table() { return Bytes(kSecondBlockTable, kSecondBlockBytes); }
    // The table with `used` blocks from `first`, the rest free.
    static std::vector<u8> TableWith(u32 first, u32 used) {
        std::vector<u8> t(kSecondBlockBytes, 0);
        for (u32 i = first; i < first + used && i < kSecondBlockBytes; i++) t[i] = 1;
        return t;
    }
    u32 e = 0, d = 0;
};

TEST_F(KindTransformTest, SlotsKeptWhenTheKindNeedsNoMore) {
    NewKindNeeds(0);
    const auto table = Table();
    // The animation fields and the two others of the entity it resets, and
    // +0xB2 between them, over values of their own.
    PlantBytes(e + 0xAF, {0x11, 0x12, 0x13, 0x14, 0x15});
    Put8(e + 0x28, 0x16);
    Plant32(e + 0x1C, 0x17171717);
    // The floor's list gives the new kind level 9.
    SetMs32(kMsIdListCount, 1);
    SetMs16(kMsIdList + 0, 9 << 9);
    SetMs16(kMsIdList + 6, kNewKind);
    Put8(d + kDataByte08, 1); // the entity's own, not the change's
    fentest::MemoryWatch watch = WatchMemory();
    Call(TransformEntityKind_routine, {e, kNewKind});
    using fentest::At16, fentest::At8;
    watch.ExpectChanges(Transformed(watch, {At16(e + kEntTileX, 9), At16(e + kEntTileY, 4), At8(d + kDataLevel, 9),
                                            At8(d + kDataByte08, 1), At16(e + kEntFirstUnit, 0x70),
                                            At8(d + kDataFirstBlock, 1), At8(d + kDataBlockCount, 2)}));
    EXPECT_EQ(Peek8(d + kDataLevel), 9u) << "the level looked up for the new kind, beside the cleared +0x09";
    EXPECT_EQ(Peek8(d + kDataByte08), 1u) << "the byte before +0x09 kept";
    EXPECT_EQ(Bytes(e + 0xAE, 6), (std::vector<u8>{7, 0xFF, 0, 1, 0x14, 1}));
    EXPECT_EQ(Peek8(e + 0x28), 0u);
    EXPECT_EQ(Peek32(e + 0x1C), 0u);
    EXPECT_TRUE(CallsTo(kFind).empty());
    EXPECT_TRUE(CallsTo(kFreeRun).empty());
    EXPECT_EQ(Table(), table) << "its blocks kept";
    EXPECT_EQ(Peek16(e + kEntFirstUnit), 0x70u);
    EXPECT_EQ(Peek8(d + kDataFirstBlock), 1u);
    EXPECT_EQ(Peek8(kIcons + 4 + 80 * 3), 0u) << "the old serial's icon element released";
    EXPECT_EQ(Peek32(d + kDataRecordKey), kSerial + 1) << "the next serial";
    EXPECT_EQ(Peek16(d + kDataId), kNewKind);
    EXPECT_EQ(Peek16(d + kDataKindId), kForm) << "its family's form";
    EXPECT_EQ(Peek16(e + kEntGfxResource), kForm + 1);
    EXPECT_EQ(S16(e + kEntTileX), 9) << "where it stands";
    EXPECT_EQ(S16(e + kEntTileY), 4);
    EXPECT_EQ(S16(d + kDataPoints), 0x1C2 - 300) << "the new kind's points";
    EXPECT_EQ(Peek8(d + kDataKeep), 0u);
    EXPECT_EQ(Peek8(e + kEntAnimRequest), 7u);
    EXPECT_EQ(Cues(), (std::vector<std::pair<u32, u32>>{{e, kChangeEffect}}));
    EXPECT_EQ(Peek32(d + kDataStatusMask + 4), 0u) << "rebuilt for the new kind";
    ExpectCallsTo(kMask, {{e}}); // the entity's mask, once, at the end
    EXPECT_EQ(Peek8(d + kDataSide), 1u) << "kept";
}

TEST_F(KindTransformTest, SlotsRetakenForABiggerKind) {
    NewKindNeeds(7);
    fentest::MemoryWatch watch = WatchMemory();
    Call(TransformEntityKind_routine, {e, kNewKind});
    // The first run of seven units, twice over for an allocation index of 16
    // or more: its first unit and indices.
    watch.ExpectChanges(Transformed(watch, {{kSecondBlockTable, TableWith(0, 14)},
                                            fentest::At16(e + kEntFirstUnit, 0x62),
                                            fentest::At8(d + kDataFirstBlock, 0),
                                            fentest::At8(d + kDataBlockCount, 14)}));
    EXPECT_EQ(ArgsOf(kFreeRun, 2), (std::vector<std::vector<u32>>{{e, 1}})) << "its blocks given back";
    // The relay lays the list out again (the entity's old kind needs none),
    // then the first run of fourteen is taken and marked.
    EXPECT_EQ(ArgsOf(kFind, 4).at(0),
              (std::vector<u32>{ArgsOf(kFind, 1)[0][0], ArgsOf(kFind, 2)[0][1], kForm, kForm + 1}));
    EXPECT_EQ(CallsTo(kFind).at(0).stack[0], 0x82u) << "its allocation index";
    EXPECT_EQ(Peek16(e + kEntFirstUnit), 0u + 0x62);
    EXPECT_EQ(Peek8(d + kDataFirstBlock), 0u);
    EXPECT_EQ(Peek8(d + kDataBlockCount), 14u);
    EXPECT_EQ(Table(), TableWith(0, 14));

    // Both acquisitions fail (a first actor's run fills the table, the old
    // form needs six): the old indices stay.
    ForgetCalls();
    const u32 big = PutActor(4, 500);
    KindBlocks(500, 174);
    KindBlocks(kOldKind, 3);
    Put16(d + kDataKindId, kOldKind);
    Put8(d + kDataFirstBlock, 0x90); // an index above 0x7F: kept unsigned
    Put8(d + kDataBlockCount, 2);
    SetThirdList({big, e});
    Put16(e + kEntGfxResource, 0x0456);
    Call(TransformEntityKind_routine, {e, kNewKind});
    ASSERT_EQ(CallsTo(kFind).size(), 2u);
    const fentest::Call first = CallsTo(kFind)[0], second = CallsTo(kFind)[1];
    EXPECT_EQ((std::vector<u32>{second.r0, second.r1, second.r2, second.r3, second.stack[0]}),
              (std::vector<u32>{first.r0, first.r1, kOldKind, 0x0456, 0x82}))
        << "the same two slots, the form id and resource the entity had, its allocation index";
    EXPECT_EQ(Peek8(d + kDataFirstBlock), 0x90u);
    EXPECT_EQ(Peek8(d + kDataBlockCount), 2u);
    EXPECT_EQ(Peek16(e + kEntFirstUnit), 0x90u + 0x62) << "from the kept first index";
    EXPECT_EQ(Table(), TableWith(0, 174)) << "the first actor's run";
}

TEST_F(KindTransformTest, PartyEntityKeepsItsSlotsAndIsRecreatedInMode1) {
    // The kind that folds to 151: its play-time id check marks the mode.
    NewKindNeeds(7);
    Put8(d + kDataSide, 0);
    Put8(d + kDataLeader, 1); // the byte after the side's: the side alone picks the mode
    SetMs8(kMsByte3E39, 0);
    Call(TransformEntityKind_routine, {e, kFoldsTo151});
    EXPECT_TRUE(CallsTo(kFind).empty());
    EXPECT_EQ(Ms8(kMsByte3E39), 0u) << "mode 1 runs no play-time id checks";
    Put8(d + kDataSide, 1);
    Call(TransformEntityKind_routine, {e, kFoldsTo151});
    EXPECT_EQ(Ms8(kMsByte3E39), 1u) << "mode 0 for the other side";
}

TEST_F(KindTransformTest, LinkedStatusReleasedFirst) {
    NewKindNeeds(0);
    // Another entity bound by the same link.
    const u32 bound = PutActor(7, 5);
    SetThirdList({e, bound});
    for (u32 status : {3u, 4u, 2u}) {
        Put8(d + kDataStatusC4, status);
        Plant32(d + kDataLinkWord, kLink);
        Put8(Data(bound) + kDataStatusC4, 4);
        Plant32(Data(bound) + kDataLinkWord, kLink);
        fentest::MemoryWatch watch = WatchMemory();
        Call(TransformEntityKind_routine, {e, kNewKind});
        // A released link clears the bound entity's status and word, and has
        // its mask rebuilt (the release's own).
        std::vector<fentest::ChangedBytes> bonds;
        if (status != 2)
            bonds = watch.AsLeftWithin({{Data(bound) + kDataStatusMask, Data(bound) + kDataStatusMask + 8}}) +
                    std::vector<fentest::ChangedBytes>{fentest::At8(Data(bound) + kDataStatusC4, 0),
                                                       fentest::At32(Data(bound) + kDataLinkWord, 0)};
        watch.ExpectChanges(Transformed(watch, bonds));
        SetMs32(kMsFloorListA, 0x400);
        EXPECT_EQ(Peek8(Data(bound) + kDataStatusC4), status == 2 ? 4u : 0u) << status;
        EXPECT_EQ(Peek32(Data(bound) + kDataLinkWord), status == 2 ? kLink : 0u) << status;
        EXPECT_EQ(Peek8(d + kDataStatusC4), 0u) << "a fresh block";
    }
}

} // namespace
} // namespace kind_transform_test
