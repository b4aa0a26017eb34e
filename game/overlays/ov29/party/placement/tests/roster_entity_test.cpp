// Party entities from member records: the placement check (free slot, tile,
// slot pair), the member's values over the fresh ones, the target pair of a
// leader and of a follower, the item roll's conditions; the floor-start
// order (leaders first) and offset passes, the kind replacements, the held
// records renumbered by slot, and the leader made the focus. The creation
// path with the party actor's creation, the form family, the tile lookups and
// tile move over the planted grid, the facing choice, the member record lookup, the mode's
// halfword table, the grid kind veneer, the item roll's draw, pick and fill
// veneer, the record sync, the records' renumbering, the upkeep pass, the
// view focus, the overview's redraw (without drawing) and the random tile
// search over the side stream are the real ones; the routines
// without a translation answer by their contracts.
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "game/overlays/ov29/party/placement/member_record.h"
#include "game/main/state/layout.h"
#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/grid_services.h"
#include "game/overlays/ov29/tests/status_services.h"
#include "game/overlays/ov29/tests/placement_fixture.h"
#include "game/overlays/ov29/tests/record_capacity.h"

namespace roster_entity_test {
namespace {
using namespace placement_fixture;
using namespace ov29;
using fentest::At32;

constexpr u32 kTile = GetTilePtr_routine.address, kBlocked = KindBlockedOnTile_routine.address,
              kFindBlocks = FindPartyBlocks_routine.address, kCreate = CreatePartyActor_routine.address,
              kSync = PartyRecordSync_routine.address, kView = UpdateViewDisplay_routine.address,
              kOrdering = 0x0238F000, kSlotValue = 0x0238F100;
constexpr u32 kRosterCell = 0x0224CF00, kRosterBlock = 0x02290000, kTable16Offset = 0x20000,
              kKindRoutine = 0x020F0500, kIdTest = 0x020F0600;
constexpr u32 kMembers = 0x0224D000, kOffsets = 0x0224E800, kLeaderPair = 0x0224E900, kDirectionByte = 0x0224E910,
              kClearedWord = 0x0224E920, kPercentCell = 0x0224E930;
// The item roll: the weighted block table (one block, category 0 and entry
// 44 take every draw), the class routine behind GameStateVeneerA's word and
// the record fill behind GameStateVeneerB's.
constexpr u32 kBlockTableVar = 0x0224EA00, kBlockTable = 0x02232000, kBlockTotal = 100, kCategories = 0x20,
              kEntries = 0x100, kItem = 44;
constexpr u32 kClassOf = 0x0238F200, kRecordFill = 0x0238F300;
// The player's game records behind the game-state word.
constexpr u32 kGameStateCell = 0x0224EB00, kGameState = 0x0224EB10, kGameRecs = 0x0224EC00;
// Kinds 300 to 302 are of the form family that starts at 299.
constexpr u32 kForm = 299;

class RosterEntityTest : public PlacementTest,
                         public ov29conditions::WithConditions<RosterEntityTest>,
                         public grid_services::WithRealCreation<RosterEntityTest>,
                         public ov29status::WithStatusServices<RosterEntityTest>,
                         public ov29capacity::WithRecordCapacity<RosterEntityTest> {
protected:
    void SetUp() override {
        PlacementTest::SetUp();
        // The tile class a placed kind takes: the remap table and the class
        // table by mobility code, every entry 0.
        Plant32(0x02304C30, 0x023FA100);
        Fill(0x023FA100, 0x100, 0);
        Plant32(0x022FF670, 0x023FA200);
        Fill(0x023FA200, 0x100, 0);
        // Fresh actors in a plain view: no status, lift or condition but a
        // test's, no display flag set, the turns running.
        PlantZero(Ms(kMsEntityData), 20 * kDataBytes);
        PlantZero(Ms(kMsViewFields), 0x3C);
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsRestoredNoTurns, 0);
        SetMs8(kMsAreaProperty012, 0); // the party's conditions show
        RealConditionB(conditions);
        UseStatusServices();
        UseCreationCallees();
        UseRealCreation(0x300);
        // The roster block's current member records, as the real record lookup reads them.
        Plant32(0x020563B8, kRosterCell);
        Plant32(kRosterCell, kRosterBlock);
        Plant32(kRosterBlock + roster::kBlockCurRecords, kMembers);
        // The real tile lookups over the fixture's open grid, every tile in
        // area 1 unless a test says otherwise; the real tile test.
        for (s32 y = 0; y < static_cast<s32>(kGridRows); y++)
            for (s32 x = 0; x < static_cast<s32>(kGridColumns); x++) Put8(TileAt(x, y) + 7, 1);
        Ov29Through(kTile, &GetTilePtr);
        Ov29Through(kBlocked, &KindBlockedOnTile);
        Plant32(0x022F94E0, kForm);
        Plant32(0x022F94E8, 0x0600);
        // The mode's halfword table: graphics 0x55 for each form of these tests.
        Plant32(0x022F73A0, kModeStatePointerWord);
        Plant32(0x022F73A4, kTable16Offset);
        for (u32 form : {kForm, 400u, 401u, 402u, 500u, 983u, 1500u}) SetMs16(kTable16Offset + 2 * form, 0x55);
        Fake(kSlotValue, [](u32* r) {
            EXPECT_EQ(r[0], 1u);
            return 0x66u;
        });
        Plant32(0x022DEA18, kSlotValue);
        // FindPartyBlocks (first out, count out, form, graphics; allocation
        // index): a run of six from block 0 while blocks are free.
        Ov29Fake(kFindBlocks, [this](u32* r) {
            EXPECT_EQ(r[3], 0x55u) << "the form's graphics";
            EXPECT_EQ((r[0] | r[1]) & 3, 0u) << "two aligned word outputs";
            EXPECT_NE(r[0], r[1]);
            slotIds.push_back(r[2]);
            EXPECT_EQ(fen::StackArg(0), 0x66u);
            if (blocksFree) {
                RecompWrite32(r[0], 0);
                RecompWrite32(r[1], 6);
            }
            return blocksFree;
        });
        // The party's block marks and the allocation flag: not translated.
        for (u32 a : {MarkPartyBlocks_routine.address, SetFlag32_routine.address}) Ov29Double(a);
        // UpdateViewDisplay (flag): not translated. The overview's redraw
        // runs without drawing, the record sync for real.
        Ov29Double(kView);
        UseOverviewWithoutGlyphs();
        RemoveRow(DrawGridTiles_routine.address);
        Ov29Through(kSync, &PartyRecordSync);
        // Its progress mark: id groups of K = 0, the ROM's id test behind
        // GameStateVeneerC's word accepting none.
        Plant32(0x0200E39C, 0);
        Plant32(0x0200EB60, kIdTest);
        Returns(kIdTest, 0);
        // One usable game record (the real capacity and full test over the
        // free records below).
        UseRecordCapacity(1);
        // The ROM routine behind the grid kind veneer: nothing to do.
        Plant32(0x022E089C, kKindRoutine);
        Returns(kKindRoutine, 0);
        Plant32(0x022E7BA8, kBlockTotal);
        Plant32(0x022E7BAC, kBlockTableVar);
        Plant32(kBlockTableVar, kBlockTable);
        Plant32(0x022E7BB0, kCategories);
        Plant32(0x022E7BB4, kEntries);
        Fill(kBlockTable, 0x400, 0);
        Put16(kBlockTable + kCategories, kBlockTotal);
        Put16(kBlockTable + kEntries + 2 * kItem, kBlockTotal);
        Plant32(0x0200CAF8, kClassOf);
        Fake(kClassOf, [](u32*) { return 0u; });
        Plant32(0x0200CF68, kRecordFill);
        Spy(kRecordFill);
        // No kind learns an action.
        PlantBytes(kScratch + 0x500, {0, 0});
        Plant32(0x020138F0, 0);
        Plant32(0x020138C4, kScratch + 0x500);
        // The player's game records.
        Plant32(gamestate::kGameStatePool, kGameStateCell);
        Plant32(kGameStateCell, kGameState);
        Plant32(kGameState + gamestate::kCurrentArray, kGameRecs);
        Fill(kGameRecs, 50 * 6, 0);
        Plant32(0x022FD784, kDirectionByte);
        Put8(kDirectionByte, 2);
        Plant32(0x022FD788, kScratch);
        Plant32(0x022FD78C, kScratch + 2);
        for (u32 d = 0; d < 8; d++) {
            Put16(kScratch + 4 * d, d == 2 ? 1 : 0);
            Put16(kScratch + 4 * d + 2, d == 2 ? 0xFFFF : 0);
        }
        Plant32(0x022FD790, kLeaderPair);
        Plant32(kLeaderPair, 0x7F07FF06); // high bytes of their own under the pair
        Plant32(0x022FD794, kClearedWord);
        Plant32(0x022FD798, kPercentCell);
        Put16(kPercentCell, 100); // every roll passes
        Plant32(0x022FD77C, 0x7777);
        Fill(kMembers, 4 * 104, 0);
        FreeParty();
        // The party slots' data blocks as a creation leaves them: no direction
        // pending, so that the facing choice keeps the target pair it is given.
        for (u32 slot = 0; slot < kPartySlots; slot++) Put8(ActorData(slot) + kDataPendingDir, 0xFF);
    }
    u32 Member(u32 i) { return kMembers + 104 * i; }
    // Every party slot's record free, as the mode's table set-up leaves it.
    void FreeParty() {
        for (u32 slot = 0; slot < kPartySlots; slot++) {
            Plant32(Ms(kMsEntityPtrTable) + 4 * slot, Actor(slot));
            Free(Actor(slot));
        }
    }
    void MemberValues(u32 i, u32 kind, u32 flags, u32 leads) {
        const u32 m = Member(i);
        Put8(m + kMrFlags, flags);
        Put8(m + kMrLeads, leads);
        Put8(m + kMrLevel, 7);
        Put16(m + kMrKind, kind);
        Put16(m + kMrPoints, 0x133); // both beyond a byte
        Put16(m + kMrMaxPoints, 0x144);
        PlantBytes(m + kMrStatPairA, {1, 2, 3, 4});
        Put16(m + kMrIndex, 0x1C0 + i); // past a byte
        for (u32 h = 0; h < 17; h++) Put16(m + kMrActions + 2 * h, 0x3131);
        Put8(m + kMrActions, 0x31);     // record 0 in use: bits 4, 5 go
        Put8(m + kMrActions + 8, 0x30); // record 1 not in use: kept
    }
    u32 Place(u32 kind, s32 x, s32 y, u32 member, u32 out, u32 a = 0, u32 b = 0, u32 c = 0, u32 skipTile = 0) {
        return Call(PlaceRosterEntity_routine, {kind, static_cast<u32>(x), static_cast<u32>(y), member},
                    {out, a, b, c, skipTile})
            .r0;
    }

    // A tile taken by an entity of no list.
    void Block(s32 x, s32 y) { Plant32(TileAt(x, y) + kTrOccupant, kScratch + 0x400); }
    u32 blocksFree = 1;
    std::vector<u32> slotIds; // the id each slot-pair search was asked for
};

TEST_F(RosterEntityTest, RefusalsCreateNothing) {
    MemberValues(0, 300, 3, 0);
    Plant32(kScratch + 0x100, 0xAAAA);
    Block(5, 5);
    // A refusal clears the out word and changes nothing else; the skip flag
    // is the stack argument's low byte.
    for (u32 skipTile : {0u, 0x100u}) {
        Plant32(kScratch + 0x100, 0xAAAA);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Place(300, 5, 5, Member(0), kScratch + 0x100, 0, 0, 0, skipTile), 0u) << skipTile;
        watch.ExpectChanges({At32(kScratch + 0x100, 0)});
        // The tile test (kind, the tile of (x, y)) refuses, before any slot pair is looked for.
        ExpectCallsTo(kBlocked, {{300, TileAt(5, 5)}});
        ExpectCallsTo(kFindBlocks, {});
    }
    EXPECT_EQ(Peek32(Actor(0) + kEntKind), kKindFree) << "no party record made";
    ForgetCalls();
    EXPECT_EQ(Place(300, 5, 5, Member(0), kScratch + 0x100, 0, 0, 0, 1), 1u) << "the tile test skipped";
    ExpectCallsTo(kBlocked, {});
    EXPECT_EQ(Peek32(kScratch + 0x100), Actor(0));
    blocksFree = 0;
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Place(300, 6, 5, Member(0), 0), 0u) << "no slot pair";
        watch.ExpectUnchanged();
    }
    blocksFree = 1;
    for (u32 i = 1; i < 4; i++) PutActor(i), Plant32(Ms(kMsEntityPtrTable) + 4 * i, Actor(i));
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Place(300, 6, 5, Member(0), 0), 0u) << "no free party slot";
    watch.ExpectUnchanged();
}

TEST_F(RosterEntityTest, MemberValuesOverTheFreshOnes) {
    MemberValues(1, 300, 3, 1);
    // It holds a record of id 0x2A: the upkeep pass takes the id as the area handled.
    Put16(Member(1) + kMrGameRec, 0x0001);
    Put16(Member(1) + kMrGameRec + 4, 0x2A);
    for (u32 h = 0; h < 4; h++) Put16(Member(1) + kMrValues44 + 2 * h, 0x1101 * (h + 1));
    // Every other field the creation copies holds a value of its own.
    const u32 m = Member(1);
    Put8(m + 0x03, 0x13);
    Put8(m + 0x04, 0x14);
    Put16(m + 0x06, 0x8106);
    Plant32(m + 0x18, 0x81828384);
    for (u32 w = 0; w < 3; w++) Plant32(m + 0x4C + 4 * w, 0x10203040u * (w + 1) + 0x0F);
    Put8(m + 0x58, 0x58);
    Put16(m + 0x5A, 0x825A);
    Put16(m + 0x5C, 0x835C);
    Put8(m + kMrStatPairB + 2, 0x16);
    Put16(m + kMrActions + 0x20, 0x3131); // the fifth record's flags: bits 4 and 5 go in any case
    // The fields the creation clears hold other values after the spawn path's set-up.
    std::vector<std::vector<u32>> spawns;
    Ov29Double(InitEntityFromSpawnRecord_routine.address, [this, &spawns](u32* r) {
        const u32 entity = r[1];
        // (1, entity, the spawn record: kind, level, x, y; the target pair).
        spawns.push_back({r[0], r[1], Peek16(r[2]), Peek16(r[2] + 8), Peek16(r[2] + 0x0A), Peek16(r[2] + 0x0C),
                          Peek16(r[3]), Peek16(r[3] + 2), r[3] == kLeaderPair});
        InitEntityFromSpawnRecord();
        const u32 data = Peek32(entity + kEntData);
        for (u32 field : {0x06u, 0x08u, 0x09u, 0xFCu, 0x103u, 0x23Cu, 0x23Du}) Put8(data + field, 0xA5);
        Put16(data + 0x16, 0xA5A5);
        // Beside the fields it sets, and under the halfword it clears.
        for (u32 field : {0x0Bu, 0xA9u, 0xFDu}) Put8(data + field, 0x5A);
        Put16(data + 0x14, 0x5A14);
        Put16(data + kDataAreaHandled, 0xA5A5);
        // Just past the stat pairs, the condition words and the four values.
        Put8(data + kDataStatsB + 2, 0x5A);
        Plant32(data + kDataCondEffective, 0x5A5A5A5A);
        PlantBytes(data + kDataByte14E, {0x5A, 0x5A});
    });
    Plant32(kClearedWord, 0x5A5A5A5A);
    Plant32(kScratch + 0x110, 0x5A5A5A5A);
    // A level past a byte's sign; direction 2 steps left and up, by halfwords of -1.
    Put8(m + kMrLevel, 0x87);
    Put16(kScratch + 4 * 2, 0xFFFF);
    // The stack bytes: b's low byte is stored, c's low byte 0 keeps the member's points.
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Place(300, 10, 4, Member(1), kScratch + 0x110, 0x100, 0x109, 0x100), 1u);
    const u32 e = Actor(0), d = Data(e);
    // The fifth record's flags: copied with the actions' halfwords, then its
    // bits cleared once (the four records' pass ends before it).
    std::vector<std::vector<u32>> fifth;
    for (const auto& st : watch.Stores())
        if (st.address == d + 0x144) fifth.push_back({st.width, st.value});
    EXPECT_EQ(fifth, (std::vector<std::vector<u32>>{{2, 0x3131}, {1, 0x01}}));
    EXPECT_EQ(Peek32(kScratch + 0x110), e) << "the out word";
    EXPECT_EQ(Peek32(kClearedWord), 0u);
    for (u32 field : {0x06u, 0x08u, 0x09u, 0xFCu, 0x103u, 0x23Cu, 0x23Du})
        EXPECT_EQ(Peek8(d + field), 0u) << std::hex << field;
    EXPECT_EQ(Peek16(d + 0x16), 0u);
    for (u32 field : {0x0Bu, 0xA9u, 0xFDu}) EXPECT_EQ(Peek8(d + field), 0x5Au) << std::hex << field;
    EXPECT_EQ(Peek16(d + 0x14), 0x5A14u);
    EXPECT_EQ(Peek8(d + kDataStatsB + 2), 0x5Au) << "two stat pairs of two bytes";
    EXPECT_EQ(Peek32(d + kDataCondEffective), 0x5A5A5A5Au) << "three enabled words";
    EXPECT_EQ(Bytes(d + kDataByte14E, 2), (std::vector<u8>{0x5A, 0x5A})) << "four values";
    EXPECT_EQ(
        (std::vector<u32>{Peek8(d + 0x48), Peek8(d + 0x49), Peek16(d + 0x0E), Peek32(d + 0x20), Peek32(d + 0x90),
                          Peek32(d + 0x94), Peek32(d + 0x98), Peek8(d + 0xA8), Peek16(d + 0x44), Peek16(d + 0x46)}),
        (std::vector<u32>{0x13, 0x14, 0x8106, 0x81828384, 0x1020304F, 0x2040608F, 0x306090CF, 0x58, 0x825A, 0x835C}))
        << "the member's own values";
    EXPECT_EQ(Bytes(d + kDataHeldItem, 6), Bytes(m + kMrGameRec, 6));
    EXPECT_EQ(Peek8(d + 0x144), 0x01u) << "the fifth record's bits 4 and 5 cleared";
    EXPECT_EQ(Peek16(d + kDataId), 300u);
    EXPECT_EQ(Peek16(d + kDataKindId), kForm) << "its family's form";
    EXPECT_EQ(Peek16(e + kEntGfxResource), 0x55u);
    EXPECT_EQ(Peek8(d + kDataLeader), 1u);
    EXPECT_EQ(Peek8(d + kDataSide), 0u);
    EXPECT_EQ(Peek8(d + 0x102), 9u) << "b's low byte";
    EXPECT_EQ(Peek16(d + kDataPoints), 0x133u) << "restore flag 0 keeps the member's points";
    EXPECT_EQ(Peek16(d + kDataBonusMax), 0x144u);
    EXPECT_EQ(Bytes(d + kDataStatsA, 4), (std::vector<u8>{1, 2, 3, 4}));
    EXPECT_EQ(Peek8(d + kDataLevel), 0x87u);
    EXPECT_EQ(Peek8(Action(d, 0)), 0x01u);
    EXPECT_EQ(Peek8(Action(d, 1)), 0x30u);
    EXPECT_EQ(Peek16(d + kDataMember), 0x1C1u);
    for (u32 h = 0; h < 4; h++) EXPECT_EQ(Peek16(d + 0x146 + 2 * h), 0x1101 * (h + 1)) << "the member's four values";
    EXPECT_EQ(Peek32(TileAt(10, 4) + kTrOccupant), e) << "on its tile";
    // The leader's target is the tile ahead (direction 2 here: -1, -1) and the
    // global pair now holds its tile.
    EXPECT_EQ(S16(d + kDataFrontX), 9);
    EXPECT_EQ(S16(d + kDataFrontY), 3);
    EXPECT_EQ(Peek32(kLeaderPair), 10u | 4u << 16);
    EXPECT_EQ(Peek16(d + kDataAreaHandled), 0x2Au) << "the upkeep pass ran";
    ASSERT_EQ(spawns.size(), 1u);
    EXPECT_EQ(spawns[0], (std::vector<u32>{1, e, 300, 0x87, 10, 4, 9, 3, 0})) << "a leader's pair ahead";

    MemberValues(2, 301, 3, 0);
    Plant32(0, 0x5A5A5A5A); // no out pointer: nothing is stored at address 0
    EXPECT_EQ(Place(301, 12, 4, Member(2), 0, 0, 0, 1), 1u);
    EXPECT_EQ(Peek32(0), 0x5A5A5A5Au);
    const u32 d2 = Data(Actor(1));
    EXPECT_EQ(Peek8(d2 + kDataLeader), 0u);
    EXPECT_EQ(S16(d2 + kDataFrontX), 10) << "a follower targets the leader's pair";
    EXPECT_EQ(S16(d2 + kDataFrontY), 4);
    EXPECT_EQ(S16(d2 + kDataPoints), 0x144) << "restored";
    EXPECT_EQ(Peek16(d2 + kDataAreaHandled), 0u) << "nothing held";
    ASSERT_EQ(spawns.size(), 2u);
    EXPECT_EQ(spawns[1], (std::vector<u32>{1, Actor(1), 301, 7, 12, 4, 10, 4, 1})) << "a follower's global pair";
}

// An id that folds to the literal id is created as that id, or with a set as
// the mode's replacement id; an id folding elsewhere stays.
TEST_F(RosterEntityTest, AnIdFoldingToTheLiteralIsReplaced) {
    // The fold's words: id 180 (100 + 80) folds to 460, the literal.
    Plant32(0x02054244, 1);
    Plant32(0x02054248, 100);
    Plant32(0x0205424C, 2000);
    Plant32(0x022FD77C, 460);
    SetMs16(0x3E3A, 401);
    for (u32 form : {180u, 181u, 460u}) SetMs16(kTable16Offset + 2 * form, 0x55);
    const struct {
        u32 id, a, created;
    } cases[] = {{180, 0, 460}, {180, 0x101, 401}, {180, 0x100, 460}, {181, 1, 181}};
    s32 x = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.a);
        FreeParty();
        MemberValues(0, 300, 3, 0);
        ForgetCalls();
        slotIds.clear();
        EXPECT_EQ(Place(c.id, x, 4, Member(0), 0, c.a), 1u);
        x += 2; // the last one's tile stays taken
        EXPECT_EQ(Peek16(Data(Actor(0)) + kDataId), c.created);
        // The slot pair searched for the id that is created: by the placement
        // check, then by the party actor's creation.
        EXPECT_EQ(slotIds, (std::vector<u32>{c.created, c.created}));
    }
}

TEST_F(RosterEntityTest, ItemRollConditions) {
    const u32 trait = 71;
    const struct {
        u32 capacity, traitA, heldFlags;
        bool rolled;
    } cases[] = {{2, trait, 0, true}, {1, trait, 0, false}, {2, 70, 0, false}, {2, trait, 1, false}};
    u32 slot = 0;
    // The byte after +0xFC holds a value of its own when the sync hands the record on.
    Ov29Through(kSync, &PartyRecordSync, [this](u32* r) { Put8(r[0] + 0xFD, 0x5A); });
    for (const auto& c : cases) {
        FreeParty();
        ForgetCalls();
        Capacity(c.capacity);
        PlantBytes(KindEntry(300) + roster::kKindBytes24, {u8(c.traitA), 0});
        MemberValues(0, 300, 3, 0);
        Put16(Member(0) + kMrGameRec, c.heldFlags);
        EXPECT_EQ(Place(300, 3, 3 + slot++, Member(0), 0), 1u);
        EXPECT_EQ(CallsTo(kRecordFill).size(), c.rolled ? 1u : 0u)
            << c.capacity << " " << c.traitA << " " << c.heldFlags;
        if (c.rolled) {
            const u32 d = Data(Actor(0));
            // GameStateVeneerB (record, id, flag) hands (record, id, 0, flag) on.
            const auto fill = CallsTo(kRecordFill).at(0);
            EXPECT_EQ((std::vector<u32>{fill.r0, fill.r1, fill.r2, fill.r3}),
                      (std::vector<u32>{d + kDataHeldItem, kItem, 0, 0}))
                << "the drawn item";
            EXPECT_EQ(ArgsOf(kSync, 1).at(0), (std::vector<u32>{d}));
            EXPECT_EQ(Peek8(d + 0xFC), 1u);
            EXPECT_EQ(Peek8(d + 0xFD), 0x5Au) << "the byte after it";
        }
    }
}

// The item roll's percentage: the signed halfword behind its word, scaled by
// the divisor word (8.8, rounded) for a party member with stat bit 97, the
// last division by 256 toward zero.
TEST_F(RosterEntityTest, ItemRollPercentScaledForStatBit97) {
    constexpr u32 kDivisorCell = 0x0224E940;
    Plant32(0x022FD79C, kDivisorCell);
    std::vector<u32> percents;
    Ov29Through(StreamRandPercent_routine.address, &StreamRandPercent, [&](u32* r) { percents.push_back(r[0]); });
    PlantBytes(KindEntry(300) + roster::kKindBytes24, {0, 71}); // the second type byte
    const struct {
        u32 percent, divisor;
        bool bit97;
        s32 want;
    } cases[] = {{100, 0x80, false, 100},
                 {0xFFF6, 0x80, false, -10},
                 {100, 0x80, true, 50},
                 {3, 0x80, true, 1},
                 {0xFFFD, 0x80, true, -1},
                 {0xFFFB, 0x180, true, -7},
                 {7, 0x100, true, 7},
                 // Past a byte, and a divisor word past a halfword.
                 {200, 0x80, false, 200},
                 {100, 0x10080, true, 25650},
                 // An odd divisor: its low bit moves the product across a whole step.
                 {200, 0x83, true, 102}};
    u32 row = 0;
    for (const auto& c : cases) {
        FreeParty();
        percents.clear();
        Capacity(2);
        Put16(kPercentCell, c.percent);
        Plant32(kDivisorCell, c.divisor);
        MemberValues(0, 300, 3, 1); // the leader: its side byte alone decides the scaling
        // The derived stat block's bit array as the creation's refresh leaves it, bit 97 as the row says.
        Ov29Double(RefreshEntityAndRestore_routine.address, [this, c](u32* r) {
            const u32 data = Peek32(r[0] + kEntData);
            RefreshEntityAndRestore();
            Plant32(data + 0x228 + 12, c.bit97 ? 1u << 1 : 0);
        });
        EXPECT_EQ(Place(300, 3, 3 + row++, Member(0), 0), 1u);
        EXPECT_EQ(percents, (std::vector<u32>{static_cast<u32>(c.want)}))
            << std::hex << c.percent << " " << c.divisor << " " << c.bit97;
    }
}

TEST_F(RosterEntityTest, FloorStartOrderPassesAndRenumbering) {
    Plant32(0x022FC998, kOffsets);
    Plant32(0x022FC990, 1500);
    Plant32(0x022FC994, 1900);
    Plant32(0x022F73B0, kOrdering);
    Spy(kOrdering);
    Plant32(0x022FCD74, kScratch + 0x200);
    // Offsets (0, 0), (1, 0), (2, 0), end; the start's area is 0xF3 (an
    // area byte past a byte's sign).
    const s16 table[] = {0, 0, 1, 0, 2, 0, 99, 0};
    for (u32 i = 0; i < 8; i++) Put16(kOffsets + 2 * i, static_cast<u16>(table[i]));
    SetMs16(kMsTilePosX, 20);
    SetMs16(kMsTilePosY, 10);
    Put8(TileAt(20, 10) + 7, 0xF3);
    Put8(TileAt(22, 10) + 7, 0xF3);
    MemberValues(0, 382, 3, 0); // the first range's last id: replaced by the first id
    MemberValues(1, 500, 3, 1); // the leader: placed first
    MemberValues(2, 983, 3, 0); // not replaced
    MemberValues(3, 600, 1, 0); // bit 1 clear: never placed
    SetMs8(kMsRunParam05, 1);   // no ordering routine
    // Member 1 holds record index 4 and member 0 record index 2; so do two
    // of the player's records.
    Put16(Member(1) + kMrGameRec, 0x0401);
    Put16(Member(0) + kMrGameRec, 0x0201);
    PlantBytes(kGameRecs, {0x01, 4});
    PlantBytes(kGameRecs + 6, {0x01, 2});
    PlantBytes(kGameRecs + 12, {0x00, 4}); // not in use: left alone
    PlantBytes(kGameRecs + 18, {0x01, 3}); // an index no slot holds: the cleared map's 0
    for (u32 i = 0; i < 4; i++) Put16(Member(i) + kMrIndex, 0x0505 + i); // numbered anew below
    PlantDistinct(Member(4), 104, 5);                                    // beyond the party: never numbered
    // The entity after the four slots holds record index 3: not the party's,
    // neither renumbered nor mapped.
    PutActor(4);
    Plant32(Ms(kMsEntityPtrTable) + 4 * kPartySlots, Actor(4));
    PlantBytes(ActorData(4) + kDataHeldItem, {0x01, 3});
    fentest::MemoryWatch watch = WatchMemory();
    Call(PlacePartyAtStart_routine, {0});
    // In the member records, the player's records and the start tile's word:
    // every member numbered (the last one, never placed, too) at full width,
    // the one kind replaced, the records' owners, the leader's tile as two
    // halves; the entities are the placements'.
    std::vector<fentest::ChangedBytes> rows;
    for (u32 i = 0; i < 4; i++) rows.push_back(fentest::At16(Member(i) + kMrIndex, i));
    watch.ExpectChangesWithin({{kMembers, kMembers + 5 * 104},
                               {kGameRecs, kGameRecs + 24},
                               {kScratch + 0x200, kScratch + 0x204},
                               {ActorData(4) + kDataHeldItem, ActorData(4) + kDataHeldItem + 6}},
                              rows + std::vector<fentest::ChangedBytes>{
                                         fentest::At16(Member(0) + kMrKind, 1500), fentest::At8(kGameRecs + 1, 1),
                                         fentest::At8(kGameRecs + 7, 2), fentest::At8(kGameRecs + 19, 0),
                                         fentest::At16(kScratch + 0x200, 20), fentest::At16(kScratch + 0x202, 10)});
    EXPECT_EQ(Peek16(Member(0) + kMrKind), 1500u);
    EXPECT_EQ(Peek16(Member(2) + kMrKind), 983u);
    EXPECT_TRUE(CallsTo(kOrdering).empty());
    // The leader first, then the others in order, each with its kind.
    EXPECT_EQ((std::vector<u32>{Peek16(Data(Actor(0)) + kDataId), Peek16(Data(Actor(1)) + kDataId),
                                Peek16(Data(Actor(2)) + kDataId)}),
              (std::vector<u32>{500, 1500, 983}));
    EXPECT_EQ(Peek32(Actor(3) + kEntKind), kKindFree);
    // The leader takes (20, 10), the next member (22, 10), both in area 0xF3;
    // the third, with no area-3 tile left, the first free tile of the second pass.
    EXPECT_EQ(S16(Actor(0) + kEntTileX), 20);
    EXPECT_EQ(S16(Actor(1) + kEntTileX), 22);
    EXPECT_EQ(S16(Actor(2) + kEntTileX), 21);
    for (u32 i = 0; i < 4; i++) EXPECT_EQ(Peek16(Member(i) + kMrIndex), i);
    // The leader is the focus; its tile is remembered.
    EXPECT_EQ(Ms32(kMsFollowed), Actor(0));
    EXPECT_EQ(Peek32(kScratch + 0x200), 20u | 10u << 16);
    // Record indices renumbered by slot: 4 -> 1 (slot 0), 2 -> 2 (slot 1).
    EXPECT_EQ(Peek8(Data(Actor(0)) + kDataHeldItem + 1), 1u);
    EXPECT_EQ(Peek8(Data(Actor(1)) + kDataHeldItem + 1), 2u);
    EXPECT_EQ(
        (std::vector<u32>{Peek8(kGameRecs + 1), Peek8(kGameRecs + 7), Peek8(kGameRecs + 13), Peek8(kGameRecs + 19)}),
        (std::vector<u32>{1, 2, 4, 0}))
        << "the player's records follow";
}

// With ordering on, the members the ordering routine picks (asked with each
// remaining member's byte +3, in slot order) come before the rest; ids 980
// to 982 take the second replacement id.
TEST_F(RosterEntityTest, FloorStartOrderingPicksAndTheSecondIdRange) {
    Plant32(0x022FC998, kOffsets);
    Plant32(0x022FC990, 1500);
    Plant32(0x022FC994, 1900);
    Plant32(0x022F73B0, kOrdering);
    Fake(kOrdering, [](u32* r) { return r[0] == 0x99 ? 1u : 0u; });
    // Offsets (0, 0), (-1, 0), (0, -1): a negative offset is a whole halfword.
    const s16 table[] = {0, 0, -1, 0, 0, -1, 99, 0};
    for (u32 i = 0; i < 8; i++) Put16(kOffsets + 2 * i, static_cast<u16>(table[i]));
    SetMs16(kMsTilePosX, 20);
    SetMs16(kMsTilePosY, 10);
    MemberValues(0, 982, 3, 0);
    MemberValues(1, 980, 3, 0);
    MemberValues(2, 600, 3, 0);
    MemberValues(3, 700, 1, 0); // not taking part: never asked
    // Bytes past a byte's sign: the routine is asked with the byte as it is.
    for (auto [i, byte3] : {std::pair{0u, 0x87u}, {1u, 0x99u}, {2u, 0x99u}, {3u, 0x99u}})
        Put8(Member(i) + kMrByte03, byte3);
    SetMs8(kMsRunParam05, 0);
    for (u32 form : {600u, 1900u}) SetMs16(kTable16Offset + 2 * form, 0x55);
    for (u32 i = 0; i < 4; i++) Put16(Member(i) + kMrIndex, 0x0505 + i);
    fentest::MemoryWatch watch = WatchMemory();
    Call(PlacePartyAtStart_routine, {0});
    std::vector<fentest::ChangedBytes> rows = {fentest::At16(Member(0) + kMrKind, 1900),
                                               fentest::At16(Member(1) + kMrKind, 1900)};
    for (u32 i = 0; i < 4; i++) rows.push_back(fentest::At16(Member(i) + kMrIndex, i));
    watch.ExpectChangesWithin({{kMembers, kMembers + 4 * 104}}, rows);
    ExpectCallsTo(kOrdering, {{0x87}, {0x99}, {0x99}});
    EXPECT_EQ((std::vector<u32>{Peek16(Data(Actor(0)) + kDataId), Peek16(Data(Actor(1)) + kDataId),
                                Peek16(Data(Actor(2)) + kDataId)}),
              (std::vector<u32>{1900, 600, 1900}))
        << "the picks in slot order, then the rest";
    EXPECT_EQ(Peek32(Actor(3) + kEntKind), kKindFree);
    std::vector<std::pair<s32, s32>> tiles;
    for (u32 i = 0; i < 3; i++) tiles.push_back({S16(Actor(i) + kEntTileX), S16(Actor(i) + kEntTileY)});
    EXPECT_EQ(tiles, (std::vector<std::pair<s32, s32>>{{20, 10}, {19, 10}, {20, 9}}));
}

TEST_F(RosterEntityTest, LeaderTileWithoutLeaderChangesNothing) {
    Plant32(0x022FCD74, kScratch + 0x200);
    Plant32(kScratch + 0x200, 0x12345678);
    const u32 a = PutActor(0);
    SetParty({a});
    // A leader in the slot after the party's four is not the party's.
    const u32 past = PutActor(4);
    Put8(Data(past) + kDataLeader, 1);
    Plant32(Ms(kMsEntityPtrTable) + 4 * kPartySlots, past);
    SetMs32(kMsFollowed, 0);
    CallChanging(RecordLeaderStartTile_routine, {}, {}); // no focus, the tile word kept
}

TEST_F(RosterEntityTest, SpecialMemberFallsBackToRandomTiles) {
    Plant32(0x022E95EC, kScratch + 0x300); // no cached leader, no party: the start position
    Plant32(kScratch + 0x300, 0);
    // K negative: compared with the s16 field as a signed value.
    Plant32(0x022FCCF0, static_cast<u32>(-3));
    Plant32(0x022FCCFC, 18);
    Plant32(0x022FCCF4, kClearedWord);
    Plant32(kClearedWord, 0x99AB0099);
    Plant32(0x022FCD00, kOffsets);
    const s16 table[] = {0, 0, 1, 0, 99, 0};
    for (u32 i = 0; i < 6; i++) Put16(kOffsets + 2 * i, static_cast<u16>(table[i]));
    SetMs16(kMsTilePosX, 20);
    SetMs16(kMsTilePosY, 10);
    // No tile near the start opens; the random search finds two: (31, 21),
    // closed to entities, and (30, 20).
    for (s32 y = 0; y < static_cast<s32>(kGridRows); y++)
        for (s32 x = 0; x < static_cast<s32>(kGridColumns); x++) Put16(TileAt(x, y) + kTrFlags, 0);
    Put16(TileAt(31, 21) + kTrFlags, kTerrainOpen | kTerrainClosed);
    Put16(TileAt(30, 20) + kTrFlags, kTerrainOpen);
    MemberValues(1, 400, 3, 0);
    MemberValues(2, 401, 1, 0); // bit 1 clear: not this member even with K
    MemberValues(3, 402, 3, 0);
    Put16(Member(2) + kMrRosterIndex, 0xFFFD);
    Put16(Member(3) + kMrRosterIndex, 0xFFFD);
    // Side stream 0's draws: each search starts in a column before 30 (so
    // (30, 20) comes first of the two) and picks the closed tile, then the open one.
    using ov29generator::Draw;
    Plant32(kRandState + 0x40, ov29generator::SideStreamSeedFor({Draw{56, 0, 30}, Draw{32, 0, 31}, Draw{2, 1},
                                                                 Draw{56, 0, 30}, Draw{32, 0, 31}, Draw{2, 0}},
                                                                0x41C64E6D, 12345));
    Ov29Through(PlaceRosterEntity_routine.address, &PlaceRosterEntity);
    fentest::MemoryWatch watch = WatchMemory();
    Call(PlaceSpecialRosterMember_routine, {});
    // (kind, the open tile found at random, the member; stacked no entity
    // word, the replacement id, then 0, 0, 0).
    ExpectCallsTo(PlaceRosterEntity_routine, {{402, 30, 20, Member(3), 0, 1, 0, 0, 0}});
    // The word cleared and the placed member's new roster index, nothing else
    // of the member records (the entity is the placement's).
    watch.ExpectChangesWithin({{kMembers, kMembers + 4 * 104}, {kClearedWord, kClearedWord + 4}},
                              {fentest::At32(kClearedWord, 0), fentest::At16(Member(3) + kMrRosterIndex, 18)});
    EXPECT_EQ(Peek16(Data(Actor(0)) + kDataId), 402u) << "the member placed";
    EXPECT_EQ(Peek32(Actor(1) + kEntKind), kKindFree) << "only that one";
    // Near the start and at random, each ask is the member's kind on a whole tile record.
    std::vector<u32> tried;
    const u32 tileBytes = TileAt(1, 0) - TileAt(0, 0);
    for (const auto& c : CallsTo(kBlocked)) {
        EXPECT_EQ(c.r0, 402u);
        EXPECT_EQ((c.r1 - TileAt(0, 0)) % tileBytes, 0u) << std::hex << c.r1;
        tried.push_back(c.r1);
    }
    ASSERT_FALSE(tried.empty());
    EXPECT_EQ(tried.front(), TileAt(20, 10)) << "the start tried first";
    EXPECT_NE(std::find(tried.begin(), tried.end(), TileAt(31, 21)), tried.end()) << "the closed tile tried";
    EXPECT_EQ(S16(Actor(0) + kEntTileX), 30) << "and left for the open one";
    EXPECT_EQ(S16(Actor(0) + kEntTileY), 20);
    EXPECT_EQ(Peek32(TileAt(31, 21) + kTrOccupant), 0u);
}

// With a leader on the floor, the special member is placed around the
// leader's tile, not the start position.
TEST_F(RosterEntityTest, SpecialMemberIsPlacedBesideTheLeader) {
    MemberValues(0, 300, 3, 1);
    ASSERT_EQ(Place(300, 40, 20, Member(0), 0), 1u);
    Plant32(0x022E95EC, kScratch + 0x300);
    Plant32(kScratch + 0x300, Actor(0));
    Plant32(0x022FCCF0, 17);
    Plant32(0x022FCCFC, 18);
    Plant32(0x022FCCF4, kClearedWord);
    Plant32(0x022FCD00, kOffsets);
    // dx -157 (0xFF63) ends in the end mark's byte: off the grid, not the end.
    const s16 table[] = {0, 0, -157, 0, 1, 0, 99, 0};
    for (u32 i = 0; i < 8; i++) Put16(kOffsets + 2 * i, static_cast<u16>(table[i]));
    SetMs16(kMsTilePosX, 20);
    SetMs16(kMsTilePosY, 10);
    // A member before it whose roster index only ends in the same byte.
    MemberValues(2, 403, 3, 0);
    Put16(Member(2) + kMrRosterIndex, 0x0111);
    MemberValues(3, 402, 3, 0);
    Put16(Member(3) + kMrRosterIndex, 17);
    Ov29Through(PlaceRosterEntity_routine.address, &PlaceRosterEntity);
    Call(PlaceSpecialRosterMember_routine, {});
    // (kind, the tile, the member; stacked no entity word, the replacement id, then 0, 0, 0).
    ExpectCallsTo(PlaceRosterEntity_routine, {{402, 41, 20, Member(3), 0, 1, 0, 0, 0}});
    const u32 e = Actor(1);
    EXPECT_EQ(Peek16(Data(e) + kDataId), 402u);
    EXPECT_EQ(Peek16(Member(2) + kMrRosterIndex), 0x0111u);
    EXPECT_EQ(S16(e + kEntTileX), 41) << "the leader's own tile taken, the next offset";
    EXPECT_EQ(S16(e + kEntTileY), 20);
    EXPECT_EQ(Peek16(Member(3) + kMrRosterIndex), 18u);

    // K only in the record after the four: no member is placed, the word is
    // cleared all the same.
    PlantDistinct(Member(4), 104, 9);
    Put8(Member(4) + kMrFlags, 3);
    Put16(Member(4) + kMrKind, 402);
    Put16(Member(4) + kMrRosterIndex, 17);
    Plant32(kClearedWord, 0x99AB0099);
    fentest::MemoryWatch watch = WatchMemory();
    Call(PlaceSpecialRosterMember_routine, {});
    watch.ExpectChangesWithin({{kMembers, kMembers + 5 * 104}, {kClearedWord, kClearedWord + 4}},
                              {fentest::At32(kClearedWord, 0)});
    EXPECT_EQ(Peek32(Actor(2) + kEntKind), kKindFree) << "nobody placed";
}

// A roster entity may be placed with a free party slot, an open tile (unless
// the tile is not asked about) and free blocks for its form's graphics.
TEST_F(RosterEntityTest, PlacementNeedsAFreeSlotAnOpenTileAndFreeBlocks) {
    struct Case {
        bool partyFull, tileBlocked;
        u32 skipTile, blocks, want;
    } cases[] = {{false, false, 0, 1, 1},
                 {true, false, 0, 1, 0},
                 {false, true, 0, 1, 0},
                 {false, true, 1, 1, 1},
                 {false, false, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.partyFull << c.tileBlocked << c.skipTile << c.blocks);
        if (c.partyFull) {
            for (u32 slot = 0; slot < 4; slot++) PutActor(slot);
            SetParty({Actor(0), Actor(1), Actor(2), Actor(3)});
        } else {
            FreeParty();
        }
        Plant32(TileAt(7, 9) + kTrOccupant, 0);
        if (c.tileBlocked) Block(7, 9);
        blocksFree = c.blocks;
        ForgetCalls();
        EXPECT_EQ(Call(CanPlaceRosterEntity_routine, {300, 7, 9, c.skipTile}).r0, c.want);
        using Rows = std::vector<fentest::ArgList>;
        const bool asksTile = !c.partyFull && c.skipTile == 0;
        // (column, row); (kind, the tile record).
        ExpectCallsTo(kTile, asksTile ? Rows{{7, 9}} : Rows{});
        ExpectCallsTo(kBlocked, asksTile ? Rows{{300, TileAt(7, 9)}} : Rows{});
        // (two scratch words of the frame, kind, its form's graphics; the slot value).
        const auto find = CallsTo(kFindBlocks);
        ASSERT_EQ(find.size(), !c.partyFull && !(c.tileBlocked && c.skipTile == 0) ? 1u : 0u);
        if (!find.empty()) {
            EXPECT_NE(find[0].r0, find[0].r1);
            for (u32 out : {find[0].r0, find[0].r1}) {
                EXPECT_GE(out, find[0].sp + 4) << "above the stacked word";
                EXPECT_LT(out, kStackTop);
            }
            EXPECT_EQ((std::vector<u32>{find[0].r2, find[0].r3, find[0].stack[0]}),
                      (std::vector<u32>{300, 0x55, 0x66}));
        }
    }
}

} // namespace
} // namespace roster_entity_test
