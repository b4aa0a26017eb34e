// Warping the user's side and knocking the target's held record away: the
// lists each side looks at, the members skipped (the user, bound ones,
// staying ones, the status-250 ones, absent ones), the warp toward the
// target's tile with the mark and the message when none went; the guard of
// condition 44, the empty hand, the record out of the game's list for a
// party-side target only, the throw's step by the user's facing and the
// carrier built for it. The shared entity tests, the relation, status-250
// test, warp (stopped at its own protection refusal), record clear and
// removal, naming, the carrier's record name, log, tile lookups and the warp
// check of the target run for real; the placement on the grid (its flight
// and sprite need display state not planted here) answers by its contract.
#include "game/main/state/layout.h"
#include "game/overlays/ov29/effects/tests/direct_handler_fixture.h"
#include "game/overlays/ov29/tests/byte_halves.h"

namespace handlers_warp_knock_test {
namespace {
using namespace direct_handler_fixture;

constexpr u32 kGuard = TargetConditionUnlessBypassed_routine.address, kWarp = WarpEntityToRandomTile_routine.address,
              kPlace = PlaceObjectNearTile_routine.address, kRecordName = SetMessageArgRecord_routine.address,
              kRemove = GameRecRemoveMatch_routine.address, kClear = GameRecClear_routine.address,
              kTryWarp = TryWarpOther_routine.address, kDrop = DropRecordNearTarget_routine.address;
constexpr u32 kRelation = 0x0228D000, kGameState = 0x0228D100, kRecords = 0x0228DC00, kSteps = 0x0228D800;

struct Placed {
    u32 user, carrier, record, flag, fifth, sixth;
    std::vector<u8> carrierBytes; // kind word, tile pair, pixel words
    u32 active, byte22, slot, data, serial;
};

class WarpKnockTest : public DirectHandlerFixture {
protected:
    void SetUp() override {
        DirectHandlerFixture::SetUp();
        for (u32 pool : {0x0232A820u, 0x0232A824u, 0x0232A828u, 0x0232B114u, 0x023210E8u})
            Plant32(pool, pool & 0xFFFF);
        Ov29Through(kGuard, &TargetConditionUnlessBypassed);
        // The relation table: 1 across sides, 0 within one.
        Plant32(0x023018A8, kRelation);
        for (u32 i = 0; i < 32; i++) Put8(kRelation + i, ((i >> 2) & 1) != ((i >> 1) & 1) ? 1 : 0);
        // The warp runs for real up to its protection refusal (condition 14).
        Ov29Through(kWarp, &WarpEntityToRandomTile);
        // The game's record list: 50 free records.
        Plant32(gamestate::kGameStatePool, kVias + 0xF00);
        Plant32(kVias + 0xF00, kGameState);
        Plant32(kGameState + gamestate::kCurrentArray, kRecords);
        Fill(kRecords, 6 * 50, 0);
        MarkPassThrough(kRemove);
        Spy(kRemove, [](u32*) { GameRecRemoveMatch(); });
        MarkPassThrough(kClear);
        Spy(kClear, [](u32*) { GameRecClear(); });
        Ov29Fake(kPlace, [this](u32* r) {
            const u32 e = r[1];
            placed.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0), fen::StackArg(1), Bytes(e, 0x14),
                              Peek8(e + kEntActive), Peek8(e + kEntByte22), Peek8(e + kEntSlot), Peek32(e + kEntData),
                              Peek16(e + kEntSerial)});
            return 0x5Eu;
        });
        // Every actor is a plain one of its side (bytes +0x08 and +0x09
        // clear). Every tile open and empty: the target may stay.
        for (u32 slot = 0; slot < kActorSlots; slot++) Fill(ActorData(slot) + kDataByte08, 2, 0);
        Fill(GridTile(0, 0), kGridRows * kTileRowBytes, 0);
        for (s32 y = 0; y < static_cast<s32>(kGridRows); y++)
            for (s32 x = 0; x < static_cast<s32>(kGridColumns); x++) Put16(GridTile(x, y) + kTrFlags, kTerrainOpen);
        Ov29Through(kTryWarp, &TryWarpOther);
        Ov29Through(kDrop, &DropRecordNearTarget);
        Plant32(0x0232B110, kModeStatePointerWord);
    }
    // The warp's calls as (actor, entity, mode, position).
    std::vector<std::vector<u32>> Warps() {
        std::vector<std::vector<u32>> out;
        for (const auto& c : CallsTo(kWarp)) out.push_back({c.r0, c.r1, c.r2, c.r3});
        return out;
    }
    // The target's held record.
    void Hold(u32 flags, u32 holder, u32 value, u32 id) {
        Put8(d + kDataHeldItem + kGameRecFlags, flags);
        Put8(d + kDataHeldItem + kGameRecOwner, holder);
        Put16(d + kDataHeldItem + kGameRecValue, value);
        Put16(d + kDataHeldItem + kGameRecId, id);
    }
    std::vector<Placed> placed;
};

TEST_F(WarpKnockTest, PartySideWarpsItsOtherMembersTowardTheTarget) {
    // The user is party slot 1; every member protected, so that the warp
    // stops at its own refusal.
    const u32 a = Put(0), b = Put(2), c = Put(3), far = Put(6);
    for (u32 e : {a, b, c, far, user}) held[e] = {14};
    Put8(Data(a) + kDataByteBC, 7);   // staying
    Put8(Data(b) + kDataByteBC, 8);   // the state after it: not staying
    Put8(Data(c) + kDataStatus, 250); // status 250
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler269_routine), 1u);
    // The user's use mark only: the warp stopped at its refusal moves no one.
    watch.ExpectChangesWithin(BlocksButMasks({u, d, Data(a), Data(b), Data(c), Data(far)}),
                              {fentest::At8(u + kDataUseMark, 1)});
    EXPECT_EQ(Warps(), (std::vector<std::vector<u32>>{{user, b, 2, target + kEntTileX}}))
        << "slots 0..3 only, neither the user nor the staying or status-250 member";
    EXPECT_EQ(Peek8(u + kDataUseMark), 1u);
    EXPECT_EQ(Texts(), std::vector<u32>{0x10E8}) << "the warp's own refusal";
}

TEST_F(WarpKnockTest, OtherSideLooksAtTheSecondListOnly) {
    // A user of side 1 in slot 5, the target in the party.
    user = Put(5);
    u = Data(user);
    target = Put(1);
    shown = {user, target};
    const u32 m4 = Put(4), m19 = Put(19), party = Put(0), foe = Put(12);
    for (u32 e : {m4, m19, party, foe}) held[e] = {14};
    Put8(Data(foe) + kDataSide, 0); // on the list, but a foe of the user: not warped
    EXPECT_EQ(Handle(EffectHandler269_routine), 1u);
    EXPECT_EQ(Warps(),
              (std::vector<std::vector<u32>>{{user, m4, 2, target + kEntTileX}, {user, m19, 2, target + kEntTileX}}));
}

TEST_F(WarpKnockTest, NobodyToWarp) {
    Free(Actor(0));
    const u32 foe = Put(2);
    Put8(Data(foe) + kDataSide, 1); // related to the user: skipped
    Put8(u + kDataUseMark, 0);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler269_routine), 0u);
    watch.ExpectChangesWithin(BlocksButMasks({u, d, Data(foe)}), {});
    EXPECT_TRUE(Warps().empty());
    EXPECT_EQ(Texts(), std::vector<u32>{0xB114});
    ExpectLoggedForTarget(std::vector<u32>{0xB114});
    EXPECT_EQ(Peek8(u + kDataUseMark), 0u);
}

TEST_F(WarpKnockTest, HeldRecordKnockedBeyondTheTarget) {
    // Steps by facing: entry d of two tables of (s16, pad).
    Plant32(0x0232A82C, kSteps);
    Plant32(0x0232A830, kSteps + 0x40);
    for (u32 dir = 0; dir < 8; dir++) {
        Put16(kSteps + 4 * dir, static_cast<u32>(static_cast<s32>(dir) - 4));
        Put16(kSteps + 0x40 + 4 * dir, 3 * dir);
    }
    Put8(u + kDataDirection, 3);
    Put16(target + kEntTileX, 10);
    Put16(target + kEntTileY, 5);
    Put8(d + kDataSide, 1);
    Hold(0x01, 2, 0x1234, 0x0456);
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName); // recorded
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler249_routine), 1u);
    // Of the two data blocks only the target's hand, emptied.
    ExpectBlocks(watch, {fentest::ZerosAt(d + kDataHeldItem, 6)});
    EXPECT_EQ(Bytes(d + kDataHeldItem, 6), std::vector<u8>(6, 0)) << "the hand is empty";
    EXPECT_TRUE(CallsTo(kRemove).empty()) << "a side-1 target's record is not in the game's list";
    EXPECT_EQ(Texts(), std::vector<u32>{0xA828});
    ExpectLoggedForTarget(std::vector<u32>{0xA828});
    ASSERT_EQ(placed.size(), 1u);
    const Placed& p = placed[0];
    EXPECT_EQ(p.user, user);
    EXPECT_EQ(p.flag, 1u);
    EXPECT_EQ(p.fifth, 0u);
    EXPECT_EQ(p.sixth & 0xFF, 0u);
    EXPECT_EQ(Bytes(p.record, 6), (std::vector<u8>{0x01, 2, 0x34, 0x12, 0x56, 0x04})) << "the copy it carries";
    EXPECT_EQ(p.data, p.record);
    // The handler's frame: four pushed registers, the record's copy at +0
    // and the step pair at +8 of its 16 bytes; the carrier at +8 of the
    // drop's own, under its six pushed registers.
    const u32 copy = kStackTop - 4 * 4 - 16, carrier = copy - 6 * 4 - (8 + kGridEntityBytes) + 8;
    ExpectCallsTo(kDrop, {{user, target, copy, copy + 8}});
    EXPECT_EQ(p.carrier, carrier) << "the carrier in the throw's frame";
    ExpectCallsTo(FormatEntityName_routine, {{0, user, 0}, {1, target, 0}, {0, carrier, 0}});
    EXPECT_EQ(Peek32(p.carrier + kEntKind), 3u);
    EXPECT_EQ(fen::Sext16(ov29test::HalfAt(p.carrierBytes, 4)), 9u) << "x + the step of facing 3";
    EXPECT_EQ(ov29test::HalfAt(p.carrierBytes, 6), 14u) << "y + 9";
    const u32 px = ov29test::WordAt(p.carrierBytes, 12);
    const u32 py = ov29test::WordAt(p.carrierBytes, 16);
    EXPECT_EQ(px, 244u * 256) << "4 pixels inside the target's own tile";
    EXPECT_EQ(py, 124u * 256);
    EXPECT_EQ(p.active, 1u);
    EXPECT_EQ(p.byte22, 0u);
    EXPECT_EQ(p.slot, 0u);
    EXPECT_EQ(p.serial, 0u);
    // The carried record named into slot 0 before it is placed.
    const auto names = CallsTo(kRecordName);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0].r1, 0u);
    EXPECT_EQ(names[0].r2, p.record);
    EXPECT_EQ(OrderOf({kRecordName, kPlace}).at(1), kPlace);
    const auto warps = CallsTo(kTryWarp);
    ASSERT_EQ(warps.size(), 1u);
    EXPECT_EQ(warps[0].r0, user);
    EXPECT_EQ(warps[0].r1, target);
    EXPECT_EQ(OrderOf({kDrop, kTryWarp}), (std::vector<u32>{kDrop, kTryWarp}));
}

TEST_F(WarpKnockTest, PartySideRecordLeavesTheGameList) {
    Plant32(0x0232A82C, kSteps);
    Plant32(0x0232A830, kSteps);
    Fill(kSteps, 0x40, 0);
    target = Put(2);
    d = Data(target);
    shown = {user, target};
    Hold(0x01, 0, 3, 0x0456);
    const u32 rec = kRecords + 6 * 7;
    PlantBytes(rec, {0x01, 0, 3, 0, 0x56, 0x04});
    EXPECT_EQ(Handle(EffectHandler249_routine), 1u);
    ASSERT_EQ(CallsTo(kRemove).size(), 1u);
    EXPECT_EQ(CallsTo(kRemove)[0].r0, d + kDataHeldItem) << "the target's own record, before the clear";
    EXPECT_EQ(OrderOf({kRemove, kClear}).front(), kRemove);
    EXPECT_EQ(Peek8(rec), 0u) << "the matching record of the game's list is gone";
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(Peek8(placed[0].record), 0x01u) << "the copy still holds the record";
}

TEST_F(WarpKnockTest, GuardedOrEmptyHandRefuses) {
    Hold(0x01, 0, 3, 9);
    held[target] = {44};
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Handle(EffectHandler249_routine), 0u);
    ExpectBlocks(watch, {});
    EXPECT_EQ(Texts(), std::vector<u32>{0xA820});
    ExpectLoggedForTarget(std::vector<u32>{0xA820});
    EXPECT_EQ(Peek8(d + kDataHeldItem + kGameRecFlags), 1u);
    EXPECT_TRUE(Named(0) && Named(1)) << "both names are already in their slots";
    const auto guards = CallsTo(kGuard);
    ASSERT_EQ(guards.size(), 1u);
    EXPECT_EQ(guards[0].r0, user);
    EXPECT_EQ(guards[0].r1, target);
    EXPECT_EQ(guards[0].r2, 44u);
    EXPECT_EQ(guards[0].r3, 1u) << "the bypass flag";
    // Nothing held (bit 0 clear): the second message.
    held.clear();
    Hold(0x08, 0, 3, 9);
    EXPECT_EQ(Handle(EffectHandler249_routine), 0u);
    EXPECT_EQ(Texts(), std::vector<u32>{0xA824});
    ExpectLoggedForTarget(std::vector<u32>{0xA824});
    EXPECT_EQ(Peek8(d + kDataHeldItem + kGameRecFlags), 0x08u);
    EXPECT_TRUE(CallsTo(kClear).empty());
}

TEST_F(WarpKnockTest, DropAtTheGivenStepReturnsThePlacement) {
    const u32 record = kVias + 0xA00, step = kVias + 0xA10;
    PlantBytes(record, {0x01, 0, 0, 0, 7, 0});
    Put16(step, 0xFFFF); // (-1, 0)
    Put16(step + 2, 0);
    Put16(target + kEntTileX, 10);
    Put16(target + kEntTileY, 5);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Call(DropRecordNearTarget_routine, {user, target, record, step}).r0, 0x5Eu);
    // Every store lands in the carrier of its own frame: the record, the
    // step, both entities and their blocks as they were.
    watch.ExpectChangesWithin({{record, record + 6},
                               {step, step + 4},
                               {user, user + kGridEntityBytes},
                               {target, target + kGridEntityBytes},
                               {u, u + kDataBytes},
                               {d, d + kDataBytes}},
                              {});
    ASSERT_EQ(placed.size(), 1u);
    const Placed& p = placed[0];
    EXPECT_EQ((std::vector<u32>{p.user, p.record, p.flag, p.fifth, p.sixth}),
              (std::vector<u32>{user, record, 1, 0, 0}))
        << "(user, carrier, record, flag 1, two stacked zeros)";
    EXPECT_LT(p.carrier, kStackTop) << "the carrier in its own frame";
    EXPECT_GT(p.carrier, kStackTop - 0x200);
    EXPECT_EQ(Peek32(p.carrier + kEntKind), 3u);
    EXPECT_EQ(fen::Sext16(ov29test::HalfAt(p.carrierBytes, 4)), 9u) << "x - 1";
    EXPECT_EQ(ov29test::HalfAt(p.carrierBytes, 6), 5u);
    const u32 px = ov29test::WordAt(p.carrierBytes, 12);
    const u32 py = ov29test::WordAt(p.carrierBytes, 16);
    EXPECT_EQ(px, 244u * 256) << "the target's tile, not the step's";
    EXPECT_EQ(py, 124u * 256);
    EXPECT_EQ((std::vector<u32>{p.active, p.byte22, p.slot, p.data, p.serial}),
              (std::vector<u32>{1, 0, 0, record, 0}));
    // A target past the grid's top left: its tile is a pair of signed halfwords.
    Put16(target + kEntTileX, 0xFFFD);
    Put16(target + kEntTileY, 0xFFFF);
    placed.clear();
    Call(DropRecordNearTarget_routine, {user, target, record, step});
    ASSERT_EQ(placed.size(), 1u);
    const auto& b = placed[0].carrierBytes;
    EXPECT_EQ(ov29test::HalfAt(b, 4), 0xFFFCu) << "x - 1";
    EXPECT_EQ(ov29test::HalfAt(b, 6), 0xFFFFu);
    EXPECT_EQ(ov29test::WordAt(b, 12), static_cast<u32>(-68 * 256));
    EXPECT_EQ(ov29test::WordAt(b, 16), static_cast<u32>(-20 * 256));
}

} // namespace
} // namespace handlers_warp_knock_test
