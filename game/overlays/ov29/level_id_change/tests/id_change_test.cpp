// An entity's id changed in place: the name taken before the change, the id
// fields, the total of its level in the new id's records, the table value,
// the reset, the kind bytes refreshed from the new id, the animation, the
// message and the cue; and for the two paired ids a kind-320 entity placed on
// the first free neighbour (none when every neighbour is blocked). The level
// records, the kind table, the table value, the message log, the cue's
// anchor and the fixed kind list are real; the tile lookup, the tile test,
// the data reset, the animation start, the effect player and the spawn are
// doubled to their contracts.
#include <algorithm>
#include <array>

#include "game/overlays/ov29/tests/level_fixture.h"

namespace id_change_test {
namespace {
using namespace level_fixture;

constexpr u32 kTile = GetTilePtr_routine.address, kBlocked = KindBlockedOnTile_routine.address,
              kInit = InitEntityData_routine.address, kAnim = StartEntityAnimation_routine.address,
              kPlay = PlayEntityEffect_routine.address, kSpawn = SpawnEntityAt_routine.address,
              kCond = EntityHasCondition_routine.address;
constexpr u32 kOldId = 7, kNewId = 9, kPairId = 300, kChangedText = 0x0F01;
constexpr u32 kTiles = 0x02240000, kDefaultTile = 0x0223F000, kOffsets = 0x0223F100, kValueTable = 0x0223F200,
              kValueTablePtr = 0x0223F1F0, kFx = 0x02160000, kAfterCue = 0x02302100;
constexpr s32 kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kDy[8] = {1, 1, 0, -1, -1, -1, 0, 1};

class IdChangeTest : public LevelFixture {
protected:
    void SetUp() override {
        LevelFixture::SetUp();
        user = PutActor(0);
        e = PutActor(1);
        d = Data(e);
        Put16(d + kDataId, kOldId);
        Put16(d + kDataKindId, kOldId);
        Put8(d + kDataLevel, 5);
        Put16(e + kEntTileX, 10);
        Put16(e + kEntTileY, 20);
        shown.insert(user);
        Plant32(0x02303DFC, kChangedText);
        Plant32(0x02303E00, kPairId);
        Plant32(0x02303E04, kOffsets);
        Plant32(0x02303E08, kOffsets + 2);
        for (u32 i = 0; i < 8; i++) {
            Put16(kOffsets + 4 * i, static_cast<u32>(kDx[i]));
            Put16(kOffsets + 4 * i + 2, static_cast<u32>(kDy[i]));
        }
        // The table value behind ModeTable16B's words: 1000 + id.
        Plant32(0x022F73A0, kValueTablePtr);
        Plant32(kValueTablePtr, kValueTable);
        Plant32(0x022F73A4, 0);
        for (u32 id : {kNewId, kPairId, kPairId + 600}) Put16(kValueTable + 2 * id, 1000 + id);
        std::vector<LevelRecord> records;
        for (u32 n = 1; n <= 6; n++) records.push_back({1000 * n + 7, n, {0, 0, 0, 0}});
        LevelRecords(kNewId, records);
        PlantBytes(KindEntry(kNewId) + 20, {0x11, 0x12, 0, 0, 0x13, 0x14});
        // The cue's anchor from overlay 10's table, the cue itself recorded.
        PlantOverlaySignature(10);
        Plant32(0x022BFEB0, kFx);
        Put8(kFx + 28 * 436 + 25, 3);
        Fake(kPlay, [](u32*) { return 0x0777u; });
        Plant32(0x022EACA8, kAfterCue);
        Fake(kAfterCue, [](u32* r) { EXPECT_EQ(r[0], 0u); });
        Fake(kCond, [](u32*) { return 0u; });
        Fake(kInit, [this](u32* r) {
            EXPECT_EQ(r[0], d);
            EXPECT_EQ(r[1], 0u);
        });
        Fake(kAnim, [this](u32* r) { EXPECT_EQ(r[0], e); });
        Fake(FormatCreatureName_routine.address, [this](u32* r) { namedId = RecompRead16(r[2] + kDataId); });
        // The grid: 56 x 32 tiles of 20 bytes, the default tile outside.
        Fill(kTiles, 56 * 32 * 20, 0);
        Fake(kTile, [](u32* r) {
            const s32 x = static_cast<s32>(r[0]), y = static_cast<s32>(r[1]);
            return x < 0 || y < 0 || x > 55 || y > 31 ? kDefaultTile : Tile(x, y);
        });
        // Blocked: an occupant, or flag bit 4 (open terrain everywhere here).
        Fake(kBlocked, [](u32* r) {
            EXPECT_EQ(r[0], 320u);
            return RecompRead32(r[1] + 0x0C) != 0 || (RecompRead16(r[1]) & 0x10) != 0 ? 1u : 0u;
        });
        Fake(kSpawn, [this](u32* r) {
            EXPECT_EQ(r[1], 1u);
            spawned.push_back(Bytes(r[0], 16));
        });
        // The fixed kind list: kind 320 listed when `listed`.
        Plant32(0x022E7D9C, kModeStatePointerWord);
        Plant32(0x0205449C, 600);
        Listed(true);
    }
    static constexpr u32 Tile(s32 x, s32 y) { return kTiles + 20 * static_cast<u32>(y * 56 + x); }
    void Listed(bool on) {
        SetMs16(0x2C964 + 6, on ? 320 : 321);
        SetMs16(0x2C964 + 8 + 6, 0);
    }
    void Change(u32 id) {
        ForgetCalls();
        spawned.clear();
        lines.clear();
        Call(ChangeEntityId_at_02303C7C_routine, {user, e, id});
    }

    std::vector<std::vector<u8>> spawned;
    u32 namedId = 0;
    u32 user = 0, e = 0, d = 0;
};

TEST_F(IdChangeTest, TheEntityBecomesTheNewId) {
    Plant32(d + kDataTotal, 123);
    SetMs8(kMsRebuildRequest, 0);
    Change(kNewId);
    EXPECT_EQ(namedId, kOldId) << "the name before the change";
    EXPECT_EQ(CallsTo(kCreatureName)[0].r1, 0u);
    EXPECT_EQ(ArgWord(kSsWordsC9C, 1), kNewId);
    EXPECT_EQ(Peek16(d + kDataId), kNewId);
    EXPECT_EQ(Peek16(d + kDataKindId), kNewId);
    EXPECT_EQ(Peek32(d + kDataTotal), 5007u) << "level 5's threshold of the new id";
    EXPECT_EQ(Peek16(e + kEntGfxResource), 1000 + kNewId);
    EXPECT_EQ(Peek8(d + kDataKindBytes), 0x11u) << "kind bytes of the new id";
    EXPECT_EQ(Peek8(d + kDataKindBytes + 1), 0x12u);
    EXPECT_EQ(Peek8(d + kDataTraits + 1), 0x14u);
    EXPECT_EQ(Ms8(kMsRebuildRequest), 1u);
    ASSERT_EQ(CallsTo(kAnim).size(), 1u);
    EXPECT_EQ(CallsTo(kAnim)[0].r1, 7u);
    EXPECT_EQ(LoggedPairs(), (std::vector<Logged>{{user, e, kChangedText}}));
    EXPECT_EQ(lines, (std::vector<std::string>{"T" + std::to_string(kChangedText)}));
    ASSERT_EQ(CallsTo(kPlay).size(), 1u);
    EXPECT_EQ(CallsTo(kPlay)[0].r0, e);
    EXPECT_EQ(CallsTo(kPlay)[0].r1, 436u);
    EXPECT_EQ(CallsTo(kAfterCue).size(), 1u);
    const std::vector<u32> order = CallOrder();
    const auto at = [&](u32 a) { return std::find(order.begin(), order.end(), a) - order.begin(); };
    EXPECT_LT(at(kInit), at(kAnim));
    EXPECT_LT(at(kAnim), at(kLog2));
    EXPECT_LT(at(kPlay), at(kAfterCue));
    EXPECT_TRUE(CallsTo(kTile).empty()) << "no neighbour for an unpaired id";
    EXPECT_TRUE(spawned.empty());
}

TEST_F(IdChangeTest, PairedIdsPlaceAKind320OnTheFirstFreeNeighbour) {
    LevelRecords(kPairId, {{0, 1, {}}, {10, 1, {}}, {20, 1, {}}, {30, 1, {}}, {40, 1, {}}});
    for (u32 id : {kPairId, kPairId + 600}) {
        Plant32(Tile(10, 21) + 0x0C, 0x02200000); // below: occupied
        Put16(Tile(11, 21), 0x10);                // below right: closed
        Change(id);
        ASSERT_EQ(CallsTo(kTile).size(), 3u) << id;
        EXPECT_EQ(CallsTo(kTile)[2].r0, 11u);
        EXPECT_EQ(CallsTo(kTile)[2].r1, 20u);
        ASSERT_EQ(spawned.size(), 1u);
        const auto& rec = spawned[0];
        const auto h = [&](u32 at) { return static_cast<u32>(rec[at] | rec[at + 1] << 8); };
        EXPECT_EQ(h(0), 320u);
        EXPECT_EQ(rec[2], 0u);
        EXPECT_EQ(h(4) | h(6) << 16, 0u);
        EXPECT_EQ(h(8), 5u) << "the entity's level";
        EXPECT_EQ(h(10), 11u);
        EXPECT_EQ(h(12), 20u);
        EXPECT_EQ(rec[14], 0u);
    }
    // Kind 320 not in the fixed list: the search runs, nothing is placed.
    Listed(false);
    Change(kPairId);
    EXPECT_EQ(CallsTo(kTile).size(), 3u);
    EXPECT_TRUE(spawned.empty());
}

TEST_F(IdChangeTest, NothingPlacedWhenEveryNeighbourIsBlocked) {
    LevelRecords(kPairId, {{0, 1, {}}, {10, 1, {}}, {20, 1, {}}, {30, 1, {}}, {40, 1, {}}});
    Put16(e + kEntTileX, 0);
    Put16(e + kEntTileY, 0);
    for (u32 i = 0; i < 8; i++)
        if (kDx[i] >= 0 && kDy[i] >= 0) Put16(Tile(kDx[i], kDy[i]), 0x10);
    Put16(kDefaultTile, 0x10); // off the grid
    Change(kPairId);
    EXPECT_EQ(CallsTo(kTile).size(), 8u);
    EXPECT_TRUE(spawned.empty());
}

} // namespace
} // namespace id_change_test
