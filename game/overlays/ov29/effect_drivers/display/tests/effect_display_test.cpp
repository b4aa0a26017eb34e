// Effects on screen on the real log, names, frame waits and effect
// wrappers: the announcement when someone involved is seen (its message and
// the animations) or not (the user only turns); the display effect sent
// toward a tile with its record; the thrown object's measuring pass, flight,
// hit and landing; the object thrown back. Overlay 10's object routines
// without a translation (placing an object, starting the display effect, a
// kind's animation point, the animation flag and the effect word) and the
// effect dispatcher's (the animation plays, the landing, the dispatch)
// answer by their contracts; the animation ids are the real ones.
#include "game/overlays/ov29/effect_drivers/tests/effect_drivers_fixture.h"
#include "game/overlays/ov29/tests/byte_halves.h"
#include "game/overlays/ov29/tests/message_state.h"

namespace effect_display_test {
namespace {
using namespace effect_drivers_fixture;

constexpr u32 kLead = PlayEffectLeadAnimation_routine.address, kUse = PlayEffectUseAnimation_routine.address,
              kAnimFlag = Ov10EffectAnimFlag_routine.address, kSetAnim = SetEntityAnimation_routine.address,
              kAnimId = EffectAnimId_routine.address, kStart = Ov10DisplayEffectStart_routine.address,
              kPoint = Ov10KindAnimPoint_routine.address, kPlace = Ov10PlaceObject_routine.address,
              kRelease = Ov10FxRelease_routine.address, kLand = PlayEffectTargetAnimation_routine.address,
              kToward = EffectTowardTile_routine.address, kC8A = SetSecondByteC8A_routine.address,
              kFrame = ModeWaitFrame_routine.address;
constexpr u32 kRec24 = 0x0229E000, kSpeeds = 0x0229E800, kOffsetPair = 0x0229EF00, kFxCell = 0x0229EF10,
              kFxBlock = 0x022A6000, kThrowTables = 0x0229F000, kViewOffset = 0x200, kStateTable = 0x0229EF40;
constexpr u32 kHandleA = 0x41, kHandleB = 0x42;

// A two-tile flight's y on row 10 (pixel 256), frame by frame: lifted by
// 4096 sin(2 pi x 128 j / 4096) x 16 in 8.8, worked by hand.
constexpr s32 kTwoTileArcY[] = {256, 206, 158, 113, 75, 43, 19, 4};

class EffectDisplayTest : public EffectDriversFixture {
protected:
    void SetUp() override {
        EffectDriversFixture::SetUp();
        PlantOverlaySignature(10);
        UseDispatcherContracts(0);
        UseRealStepTests();
        OverlayDouble(10, kAnimFlag, fentest::ResultOf([this](u32*) { return animFlag; }));
        Ov29Through(kSetAnim, &SetEntityAnimation);
        Plant32(0x02322F74, 77); // the id logged through the second veneer
        // Overlay 10: its 24-byte records (halfword +6 non-zero), the speed
        // class word of each effect, the objects' fx system without objects.
        Plant32(0x022BFEC4, kRec24);
        for (u32 i = 0; i < 64; i++) Put16(kRec24 + 24 * i + 6, 1);
        Plant32(0x022BFF2C, kSpeeds);
        Fill(kSpeeds, 24 * 64, 0);
        Plant32(0x022BE9E4, kFxCell);
        Plant32(0x022BDEB0, kFxCell);
        Plant32(kFxCell, kFxBlock);
        Fill(kFxBlock, 32 * 316, 0);
        OverlayThrough(10, kRelease, &Ov10FxRelease);
        Ov29Through(kAnimId, &EffectAnimId);
        OverlayDouble(10, kPoint, fentest::ResultOf([this](u32*) { return point; }));
        OverlayDouble(10, kStart, fentest::ResultOf([this](u32* r) {
                          started.push_back({Bytes(r[0], 20), ov29test::HalfAt(r[1]), ov29test::HalfAt(r[1] + 2),
                                             r[2], r[3], r[0]});
                          return handle;
                      }));
        OverlayDouble(10, kPlace, [this](u32* r) {
            placed.push_back({r[0], static_cast<s16>(ov29test::HalfAt(r[1])),
                              static_cast<s16>(ov29test::HalfAt(r[1] + 2)), static_cast<s32>(r[2])});
        });
        OverlayDouble(10, Ov10EffectWord_routine.address, fentest::ReturnsValue(0x99));
        Ov29Double(kLand);
        Ov29Through(kToward, &EffectTowardTile);
        Ov29Through(kC8A, &SetSecondByteC8A);
        Ov29Through(kFrame, &ModeWaitFrame);
        Plant32(0x020527DC, kKindPointer); // KindDefByte19's kind table
        Plant32(kOffsetPair, 0x00070003);
        Plant32(0x023230F8, kOffsetPair);
        // The effect wait finds no effect level raised, the log's leader-flag
        // reset no button held; the target check's state table is empty.
        Put8(PlantPool(0x022E3A3C, 4), 0);
        Put16(PlantPool(0x022F3088, 4), 0);
        Plant32(0x02324618, kStateTable);
        Put16(kStateTable, 0);
        OpenGrid();
        SetMs8(kMsDisplay1A23E, 0); // effects shown
        user = Stand(1, 10, 10, 2); // facing east
        u = Data(user);
        Put16(u + kDataKindId, 5);
        Plant32(user + kEntPixelX, 10 * kTileUnits + kActorOffsetX);
        Plant32(user + kEntPixelY, 10 * kTileUnits + kActorOffsetY);
        D = kRecords;
        PutInst(D, 30);
        DefCodes(30, 0x02, 0); // any target accepted
        Forget();
    }
    struct Start {
        std::vector<u8> record;
        u32 x, y, r2, r3, at;
    };
    struct Placed {
        u32 handle;
        s32 x, y, depth;
    };
    // A call's whole effect: `own`, and what the real callees leave of
    // their own (their tests check it): the log and its names, the text
    // printer's ring, the second state's byte +0xC8A, the frame waits' word,
    // the fx block's released objects.
    void ExpectEffect(fentest::MemoryWatch& watch, std::vector<fentest::ChangedBytes> own = {}) {
        std::vector<std::pair<u32, u32>> theirs = ov29services::TextScratchRanges();
        for (const auto& range : ov29msg::LogOwnRanges(kHolder, kSecond, Ms(0))) theirs.push_back(range);
        theirs.insert(theirs.end(), {{kTextBuffers, kTextBuffers + 8 * 128},
                                     {ov29planted::kNameRecords, ov29planted::kNameRecords + 8 * 128},
                                     {Ms(kMsWord1A238), Ms(kMsWord1A238) + 4},
                                     {Ms(kMsRecords618), Ms(kMsRecords618) + 4 * 16},
                                     {kShownBlock, kShownBlock + 0x60},
                                     {kFxBlock, kFxBlock + 32 * 316}});
        watch.ExpectChanges(own + watch.AsLeftWithin(theirs));
    }
    std::vector<Start> started;
    std::vector<Placed> placed;
    u32 animFlag = 0, point = 0xFFFFFFFF, handle = kHandleA;
    u32 user = 0, u = 0, D = 0;
};

TEST_F(EffectDisplayTest, ASeenUserHasTheUseMessageAndTheAnimations) {
    const u32 text = kRecords + 0x100;
    PlantString(text, "used");
    const u32 list = kRecords + 0x200;
    Plant32(list, 0);
    Through(DefInstNameToSlot_routine.address, &DefInstNameToSlot);
    Put8(D + kEeBonus, 0); // the plain name, no bonus suffix
    // The log routine chosen by the effect id: the first veneer keeps the
    // line for the row window, the second (the literal's id) does not.
    const auto keptRow = [&] { return static_cast<s16>(Peek16(kSecond + ov29::kSsWrite)); };
    const s16 row = keptRow();
    fentest::MemoryWatch watch = WatchMemory();
    const auto r = Call(AnnounceEffect_routine, {user, D, text, list}, {0, 0x101});
    ExpectEffect(watch);
    EXPECT_EQ(keptRow(), (row + 1) % static_cast<s16>(ov29::kRows)) << "the line kept";
    EXPECT_EQ(r.r0, 0x55u) << "the lead animation's word";
    EXPECT_EQ(lines, std::vector<std::string>{"used"});
    ASSERT_EQ(names.size(), 1u) << "the user named into slot 0";
    EXPECT_EQ(names[0], (std::pair<u32, u32>{0, u}));
    // The effect's name into slot 0 of the message block, no style.
    ExpectCallsTo(DefInstNameToSlot_routine.address, {{kSecond + kSsParams, 0, D, 0}});
    // (user, entry, play flag: the low byte of the first-pass word)
    ExpectCallsTo(kLead, {{user, D, 1}});
    ExpectCallsTo(kUse, {{user, D}});
    ExpectCallsTo(kAnimFlag, {{30}}); // (effect id)
    EXPECT_TRUE(CallsTo(kSetAnim).empty());
    // The value form and the second log veneer.
    PutInst(D, 77);
    Put8(D + kEeBonus, 0);
    Forget();
    const s16 second = keptRow();
    Call(AnnounceEffect_routine, {user, D, text, list}, {0xFFFF, 0x100});
    EXPECT_EQ(keptRow(), second) << "the second veneer keeps no line";
    EXPECT_EQ(Peek32(kSecond + kSsWordsCAC), 0xFFFFFFFFu) << "the value as a signed halfword";
    ExpectCallsTo(kLead, {{user, D, 0}});
    EXPECT_EQ(lines, std::vector<std::string>{"used"});
    // An effect id past a signed halfword: the literal's id, compared and
    // handed on as the unsigned halfword it is.
    Plant32(0x02322F74, 0x8123);
    for (u32 id : {0x8123u, 0x8124u}) {
        SCOPED_TRACE(id);
        PutInst(D, id);
        Forget();
        const s16 before = keptRow();
        Call(AnnounceEffect_routine, {user, D, text, list}, {0xFFFF8001, 0x100});
        EXPECT_EQ(keptRow(), id == 0x8123 ? before : (before + 1) % static_cast<s16>(ov29::kRows))
            << "the second veneer for the literal's id only";
        EXPECT_EQ(Peek32(kSecond + kSsWordsCAC), 0xFFFF8001u);
        ExpectCallsTo(kAnimFlag, {{id}});
        ExpectCallsTo(kLead, {{user, D, 0}});
        ExpectCallsTo(kUse, {{user, D}});
    }
}

TEST_F(EffectDisplayTest, NobodySeenOnlyTurnsTheUserButTheMessageStillGoesToTheLog) {
    const u32 text = kRecords + 0x100;
    PlantString(text, "unseen");
    const u32 target = Stand(6, 11, 10);
    const u32 list = kRecords + 0x200;
    Plant32(list, target);
    Plant32(list + 4, 0);
    hidden[user] = true;
    hidden[target] = true;
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(AnnounceEffect_routine, {user, D, text, list}, {0, 1}).r0, 0u);
        ExpectEffect(watch, watch.AsLeftWithin({{user, user + kGridEntityBytes}})); // the turn's animation
    }
    EXPECT_TRUE(CallsTo(kLead).empty());
    ExpectCallsTo(kSetAnim, {{user, 2}}); // turned to its direction
    for (u32 animation : {kAnimFlag, kUse}) ExpectCallsTo(animation, {});
    EXPECT_TRUE(names.empty());
    // Unseen, a message value still goes into the text's value word, as a
    // signed halfword.
    Plant32(kSecond + kSsWordsCAC, 0x5A5A5A5A);
    Forget();
    EXPECT_EQ(Call(AnnounceEffect_routine, {user, D, text, list}, {0xFFFF, 1}).r0, 0u);
    EXPECT_EQ(Peek32(kSecond + kSsWordsCAC), 0xFFFFFFFFu);
    EXPECT_EQ(lines, std::vector<std::string>{"unseen"});
    EXPECT_TRUE(names.empty());
    for (u32 animation : {kLead, kAnimFlag, kUse}) ExpectCallsTo(animation, {});
    ExpectCallsTo(kSetAnim, {{user, 2}});
    // A seen target makes the effect shown.
    hidden[target] = false;
    Forget();
    EXPECT_EQ(Call(AnnounceEffect_routine, {user, D, text, list}, {0, 1}).r0, 0x55u);
    EXPECT_EQ(names.size(), 1u);
    // Without a text the list is not looked at.
    hidden[target] = true;
    Forget();
    EXPECT_EQ(Call(AnnounceEffect_routine, {user, D, 0, 0x01234568}, {0, 1}).r0, 0u);
    EXPECT_TRUE(lines.empty());

    // The list is looked at up to its 65th word: a seen entity there makes
    // the effect shown, one in the 66th (no end mark before it) is never asked.
    const u32 seen = Stand(7, 12, 10), beyond = Stand(8, 13, 10);
    const u32 longList = kRecords + 0x400;
    for (u32 k = 0; k < 64; k++) Plant32(longList + 4 * k, target);
    Plant32(longList + 4 * 65, beyond);
    Plant32(longList + 4 * 66, 0);
    for (bool last : {true, false}) {
        SCOPED_TRACE(last);
        Plant32(longList + 4 * 64, last ? seen : target);
        Forget();
        EXPECT_EQ(Call(AnnounceEffect_routine, {user, D, text, longList}, {0, 1}).r0, last ? 0x55u : 0u);
        std::vector<std::vector<u32>> asked{{user, 0}};
        for (u32 k = 0; k < 64; k++) asked.push_back({target, 0});
        asked.push_back({last ? seen : target, 0});
        ExpectCallsTo(kShownTest, asked);
        EXPECT_EQ(CallsTo(kLead).size(), last ? 1u : 0u);
    }
}

TEST_F(EffectDisplayTest, Id254HidesTheAnimationAndTheFlagWaitsForTheEffects) {
    PutInst(D, 254);
    Put8(user + kEntAnim, 3);
    animFlag = 1;
    fentest::MemoryWatch watch = WatchMemory();
    Call(AnnounceEffect_routine, {user, D, 0, 0}, {0, 1});
    // The animation byte, stored last by the turn's real animation start;
    // the start's other bytes are its own.
    ExpectEffect(watch,
                 watch.AsLeftWithin({{user, user + kEntAnim}, {user + kEntAnim + 1, user + kGridEntityBytes}}) +
                     std::vector<fentest::ChangedBytes>{fentest::At8(user + kEntAnim, 0xFF)});
    EXPECT_EQ(Peek8(user + kEntAnim), 0xFFu);
    ExpectCallsTo(kSetAnim, {{user, 2}}); // turned to its direction
    EXPECT_EQ(OrderOf({kLead, kSetAnim, kUse}), (std::vector<u32>{kLead, kSetAnim, kUse}));
    ExpectCallsTo(kLead, {{user, D, 1}}); // (user, entry, play flag of the first pass)
    ExpectCallsTo(kUse, {{user, D}});
}

TEST_F(EffectDisplayTest, TheDisplayEffectAimsAtTheTilesCentreWithItsRecord) {
    const u32 pos = kRecords + 0x300;
    Put16(pos, 0);
    Put16(pos + 2, 0);
    Put8(u + kDataDirection, 6);
    // A kind past a signed byte: its whole halfword is looked up and recorded.
    constexpr u32 kKind = 0x185;
    Put16(u + kDataKindId, kKind);
    Put8(kKinds + kKindEntryBytes * kKind + 19, 0);
    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(EffectTowardTile_routine, {user, pos, D, 1}).r0, kHandleA);
        ExpectEffect(watch); // the record is built on the stack
    }
    ExpectCallsTo(kPoint, {{kKind, 30}});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].x, 12u);
    EXPECT_EQ(started[0].y, 16u);
    const auto& rec = started[0].record;
    const auto h = [&](u32 at) { return ov29test::HalfAt(rec, at); };
    EXPECT_EQ(h(0), 30u) << "the animation at ambient index 0";
    EXPECT_EQ(h(2), kKind);
    EXPECT_EQ(h(4), 10u * 24 + 12);
    EXPECT_EQ(h(6), 10u * 24 + 16);
    EXPECT_EQ(h(8), 3u) << "the default offset pair";
    EXPECT_EQ(h(10), 7u);
    EXPECT_EQ(h(12), 6u) << "the direction";
    EXPECT_EQ(h(16), 0u);
    EXPECT_EQ(started[0].r2, 0u);
    EXPECT_EQ(started[0].r3, 6u) << "the direction left in r3";
    ExpectCallsTo(kFrame, {{94}});
    // A kind past a signed halfword reaches both kind queries sign-extended
    // (flag 0: its byte 19 refuses nothing).
    MainThrough(KindDefByte19_routine.address, &KindDefByte19);
    Put16(u + kDataKindId, 0x8185);
    Forget();
    started.clear();
    EXPECT_EQ(Call(EffectTowardTile_routine, {user, pos, D, 0}).r0, kHandleA);
    ExpectCallsTo(KindDefByte19_routine.address, {{0xFFFF8185}});
    ExpectCallsTo(kPoint, {{0xFFFF8185, 30}});
    Put16(u + kDataKindId, kKind);
    started.clear();
    // An off-grid tile past a signed byte each way, the default pair with
    // both bytes of its halfwords set: each halfword whole.
    Put16(pos, static_cast<u32>(-0x90));
    Put16(pos + 2, 0x85);
    Plant32(kOffsetPair, 0x87650321);
    started.clear();
    EXPECT_EQ(Call(EffectTowardTile_routine, {user, pos, D, 1}).r0, kHandleA);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].x, static_cast<u32>(-0x90 * 24 + 12) & 0xFFFF);
    EXPECT_EQ(started[0].y, 0x85u * 24 + 16);
    EXPECT_EQ(ov29test::HalfAt(started[0].record, 8), 0x0321u);
    EXPECT_EQ(ov29test::HalfAt(started[0].record, 10), 0x8765u);
    // A kind's animation point: its low byte picks the display object's
    // point, which fills the pair.
    point = 0x12345602;
    Fake(ObjRecFn1cf90_routine.address, [this](u32* r) {
        Put16(r[0], 0x1357);
        Put16(r[0] + 2, 0x8642);
    });
    Forget();
    started.clear();
    EXPECT_EQ(Call(EffectTowardTile_routine, {user, pos, D, 1}).r0, kHandleA);
    ASSERT_EQ(started.size(), 1u);
    ExpectCallsTo(ObjRecFn1cf90_routine.address, {{started[0].at + 8, user + kEntObject, 2}});
    EXPECT_EQ(ov29test::HalfAt(started[0].record, 8), 0x1357u);
    EXPECT_EQ(ov29test::HalfAt(started[0].record, 10), 0x8642u);
    point = 0xFFFFFFFF;
    Put16(pos, 0);
    Put16(pos + 2, 0);
    Plant32(kOffsetPair, 0x00070003);
    for (const auto& c : CallsTo(kAnimId)) EXPECT_EQ(std::vector<u32>({c.r0, c.r2}), std::vector<u32>({30, 1}));
    // Each animation id is asked with the user's own ambient index: the
    // grid's, or 0 while the user carries record 52.
    SetMs8(kMsEventByteCD38, 2);
    Put16(u + kDataHeldItem + kGameRecId, 52);
    for (bool holds52 : {false, true}) {
        Put8(u + kDataHeldItem + kGameRecFlags, holds52 ? 1 : 0);
        Forget();
        started.clear();
        Call(EffectTowardTile_routine, {user, pos, D, 1});
        const u32 index = holds52 ? 0 : 2;
        ExpectCallsTo(kAnimId, {{30, index, 1}, {30, index, 1}, {30, index, 1}});
    }
    SetMs8(kMsEventByteCD38, 0);
    // Effect 8 takes the animation of its word.
    Plant32(0x02325C54, 0x2B);
    PutInst(D, 8);
    started.clear();
    EXPECT_EQ(Call(EffectTowardTile_routine, {user, pos, D, 1}).r0, kHandleA);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(ov29test::HalfAt(started[0].record, 0), 0x2Bu);
    PutInst(D, 30);
    // The refusals.
    // The refusals store nothing; kind byte 19 at 3 still runs, above 3 not.
    Put16(kRec24 + 24 * 30 + 6, 0);
    Forget();
    EXPECT_EQ(CallChanging(EffectTowardTile_routine, {user, pos, D, 1}, {}), 0xFFFFFFFFu) << "an empty record";
    // Only the animation id asked before the record is seen empty: no
    // frame waited, no point asked, nothing started.
    ExpectCallsTo(kAnimId, {{30, 0, 1}});
    for (u32 after : {kFrame, kPoint, kStart}) ExpectCallsTo(after, {});
    Put16(kRec24 + 24 * 30 + 6, 1);
    Put8(kKinds + kKindEntryBytes * kKind + 19, 3);
    EXPECT_EQ(Call(EffectTowardTile_routine, {user, pos, D, 1}).r0, kHandleA) << "kind byte 19 at 3";
    Put8(kKinds + kKindEntryBytes * kKind + 19, 4);
    Forget();
    EXPECT_EQ(CallChanging(EffectTowardTile_routine, {user, pos, D, 1}, {}), 0xFFFFFFFFu) << "kind byte 19 above 3";
    EXPECT_EQ(CallOrder(), (std::vector<u32>{kToward, KindDefByte19_routine.address}))
        << "refused after the kind's byte, before any other call";
    for (u32 flag : {0u, 2u}) EXPECT_EQ(Call(EffectTowardTile_routine, {user, pos, D, flag}).r0, kHandleA) << flag;
    SetMs8(kMsDisplay1A23E, 1);
    Forget();
    EXPECT_EQ(CallChanging(EffectTowardTile_routine, {user, pos, D, 0}, {}), 0xFFFFFFFFu);
    EXPECT_EQ(CallOrder(), std::vector<u32>{kToward});
}

class ThrownObjectTest : public EffectDisplayTest {
protected:
    void SetUp() override {
        EffectDisplayTest::SetUp();
        // The thrown object's tables: steps, angles, their mask, depth bases.
        const u32 steps = kThrowTables, angles = kThrowTables + 0x40, depths = kThrowTables + 0x80;
        for (u32 d = 0; d < 8; d++) {
            Put16(steps + 4 * d, static_cast<u32>(kStepX[d]));
            Put16(steps + 4 * d + 2, static_cast<u32>(kStepY[d]));
            Plant32(angles + 4 * d, 0x200 * d);
            Plant32(depths + 4 * d, 0x10064 + d); // whole words, past a halfword
        }
        for (u32 pool : {0x023238F8u, 0x02323C30u}) Plant32(pool, steps);
        for (u32 pool : {0x023238FCu, 0x02323C34u}) Plant32(pool, steps + 2);
        Plant32(0x02323C38, depths);
        Plant32(0x02323C40, kViewOffset);
        Plant32(0x02323900, angles);
        Plant32(0x02323904, 0xFFF);
        Plant32(0x02323908, depths);
        Plant32(0x02323910, kViewOffset);
        Plant32(0x02323914, 0x7777);
        // Cos4096 over the same quarter wave as Sin4096.
        Plant32(0x02001A2C, kSine);
        Plant32(0x02001A28, 0x3FF);
        Plant32(0x023238F4, kThrowTables + 0xC0);
        Plant32(kThrowTables + 0xC4, 0xFFFFFFFF);
        Plant32(kThrowTables + 0xC8, 0xFFFFFFFF);
        SetMs16(kViewOffset, 0);
        // Every tile near the view centre.
        SetMs16(kMsViewCentre, 10);
        SetMs16(kMsViewCentre + 2, 10);
        SetMs8(kMsViewCentre + 0x23, 1);
        SetMs8(kMsViewCentre + 0x34, 0); // the followed entity's range rule off
        // The tile each step asks about, read as the halfword pair it is (a
        // read at an odd address fails).
        Ov29Through(EntityNearViewCentre_routine.address, &EntityNearViewCentre, [this](u32* r) {
            const u32 x = Peek16(r[0]);
            const u32 y = Peek16(r[0] + 2);
            viewAsked.push_back({x, y});
        });
        Forget();
    }
    std::vector<std::pair<u32, u32>> viewAsked;
    void Throw(u32 tiles, u32 arc, u32 back = 0) {
        Forget();
        viewAsked.clear();
        started.clear();
        placed.clear();
        dispatched.clear();
        // The flight's frame is on the stack: nothing of its own elsewhere.
        fentest::MemoryWatch watch = WatchMemory();
        CallWith(ThrownObjectEffect_routine.address, {user, D, tiles, arc}, {5, 6, back});
        ExpectEffect(watch);
    }
};

TEST_F(ThrownObjectTest, TheObjectFliesToTheFirstEntityAndTheEffectHitsIt) {
    const u32 target = Stand(6, 13, 10);
    Ov29Through(StatusD0Check24_routine.address, &StatusD0Check24); // recorded: whose force is asked
    Throw(10, 0);
    ASSERT_FALSE(CallsTo(StatusD0Check24_routine.address).empty());
    EXPECT_EQ(CallsTo(StatusD0Check24_routine.address)[0].r0, user) << "the force of the thrower";
    EXPECT_EQ(CallsTo(StatusD0Check24_routine.address)[0].r1, 1u);
    // The flight asks about each tile it reaches, east up to the target's,
    // through its position pair at +0x0C of its frame (three stack words
    // kept to 16 bytes, nine saved registers, then 0x78 bytes).
    const u32 frame = kStackTop - 16 - 9 * 4 - 0x78;
    EXPECT_EQ(viewAsked, (std::vector<std::pair<u32, u32>>{{11, 10}, {12, 10}, {13, 10}}));
    ExpectCallsTo(EntityNearViewCentre_routine, std::vector<fentest::ArgList>(3, {frame + 0x0C}));
    ASSERT_EQ(started.size(), 1u) << "one object";
    EXPECT_EQ(started[0].x, 13u * 24 + 12) << "aimed at the end of the measured line";
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].list, std::vector<u32>{target});
    EXPECT_EQ(dispatched[0].msgValue, 5u);
    EXPECT_EQ(dispatched[0].countUse, 6u);
    // (user, the end of the measured line, inst, the tile count as the
    // kind-byte flag); (list, user, inst, stack word 0; stack word 1). The
    // line's end at +0x0C and the hit list at +0x20 of the flight's frame.
    ExpectCallsTo(kToward, {{user, frame + 0x0C, D, 10}});
    ExpectCallsTo(DispatchEffectById_routine.address, {{frame + 0x20, user, D, 5, 6}});
    // Every shown frame of the flight waits with its own tag; the record's
    // wait before the start is the only other.
    std::vector<fentest::ArgList> waits(13, {48});
    waits[0] = {94};
    ExpectCallsTo(kFrame, waits);
    // Speed class 0: 6 pixels a frame, 4 frames a tile over three tiles.
    ASSERT_EQ(placed.size(), 12u);
    EXPECT_EQ(placed[0].x, 10 * 24 + 12);
    EXPECT_EQ(placed[1].x, 10 * 24 + 12 + 6);
    EXPECT_EQ(placed[0].depth, (10 * 24 + 16) / 2 + 0x10066) << "ground row halved plus the facing's base";
    for (const auto& p : placed) EXPECT_EQ(p.handle, kHandleA) << "the started object placed";
    ExpectCallsTo(kRelease, {{kHandleA}});
    // The pool word's special id, past a byte, waits for the effects after
    // the flight; an id of its low byte does not.
    Plant32(0x02323914, 0x11E);
    Plant32(kSpeeds + 24 * 0x11E, 0);
    Ov29Double(WaitEffectsDone_routine.address);
    for (u32 id : {0x11Eu, 0x1Eu}) {
        PutInst(D, id);
        Throw(10, 0);
        if (id == 0x11E) {
            ExpectCallsTo(WaitEffectsDone_routine.address, {{1}});
        } else {
            EXPECT_TRUE(CallsTo(WaitEffectsDone_routine.address).empty());
        }
    }
    // An id past a signed halfword, the pool's too: its unsigned halfword
    // is matched, and picks its own speed class (1: 2 pixels a frame) and
    // animation (the id itself, its record's halfword +6 set).
    Plant32(0x02323914, 0x811E);
    Plant32(kSpeeds + 24 * 0x811E, 1);
    Put16(kRec24 + 24 * 0x811E + 6, 1);
    PutInst(D, 0x811E);
    Throw(10, 0);
    ExpectCallsTo(WaitEffectsDone_routine.address, {{1}});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(ov29test::HalfAt(started[0].record, 0), 0x811Eu);
    ASSERT_GE(placed.size(), 2u);
    EXPECT_EQ(placed[1].x - placed[0].x, 2);
    const auto animIds = CallsTo(kAnimId);
    ASSERT_GE(animIds.size(), 3u);
    for (const auto& c : animIds) EXPECT_EQ(c.r0, 0x811Eu) << "the animation of the id's halfword";
    ExpectCallsTo(kPoint, {{5, 0x811E}}); // (kind, animation)
    Plant32(0x02323914, 0x7777);
    PutInst(D, 30);
    // A view below the ground row: a negative odd row halves toward zero.
    SetMs16(kViewOffset, 10 * 24 + 16 + 45);
    Throw(10, 0);
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed[0].depth, -22 + 0x10066);
    SetMs16(kViewOffset, 0);
    Throw(10, 0);
    ExpectCallsTo(kC8A, {{1}, {0}}); // the flight's flag set, then cleared
    // An occupant whose kind word holds kind 1 in its low half only is no
    // entity to stop at, in the measuring nor in the flight.
    const u32 object = Stand(7, 12, 10);
    Plant32(object + kEntKind, 0x10000 | kKindActor);
    Throw(10, 0);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].x, 13u * 24 + 12);
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].list, std::vector<u32>{target});
}

// Northward the steps are negative: the object rises a row at a time and
// its depth, from the signed row, falls with it.
TEST_F(ThrownObjectTest, NorthwardTheObjectRisesAndItsDepthFalls) {
    const u32 target = Stand(6, 10, 7);
    Put8(u + kDataDirection, 4);
    Throw(10, 0);
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].list, std::vector<u32>{target});
    ASSERT_EQ(placed.size(), 12u);
    EXPECT_EQ(placed[0].y, 10 * 24 + 16);
    EXPECT_EQ(placed[1].y, 10 * 24 + 16 - 6);
    EXPECT_EQ(placed[1].depth, placed[0].depth - 3);
    EXPECT_EQ(placed[11].depth, placed[0].depth - 33);
    // A view offset above the ground (a negative halfword) deepens every row.
    const s32 depth = placed[0].depth;
    SetMs16(kViewOffset, 0xFFF6);
    Throw(10, 0);
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed[0].depth, depth + 5);
    // A positive one past a byte takes half of it off every row's depth.
    SetMs16(kViewOffset, 0x110);
    Throw(10, 0);
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed[0].depth, depth - 0x88);
    SetMs16(kViewOffset, 0);
}

// Id 151 is of the id class unless the user's action-tile index is 1; in
// the class it launches only through the target check, here 0.
TEST_F(ThrownObjectTest, TheUsersActionTileDecidesWhetherId151Launches) {
    Stand(6, 13, 10);
    PutInst(D, 151);
    Plant32(0x02325C74, 40);                            // id 151's variant animation, of a record that shows
    SetMs8(kMsEventByteCD38, 1);                        // the action-tile index
    Put16(Data(user) + kDataHeldItem + kGameRecId, 52); // a held record 52 makes the index 0
    Put8(Data(user) + kDataStatusD2, 0x85);
    // In the class the state table decides: a row of id 151 with the user's
    // state, wherever it stands; a miss ends on the table's second row.
    const struct {
        bool holds52;
        std::vector<std::pair<u32, u32>> rows;
        bool launches;
    } cases[] = {
        {false, {}, true},
        {true, {}, false},
        {true, {{151, 0x85}}, true},
        {true, {{150, 0x85}, {0x8097, 0x85}, {151, 0x85}}, true},
        {true, {{151, 0x84}}, false},
        {true, {{0x8097, 0x85}}, false},
    };
    for (const auto& c : cases) {
        Put8(Data(user) + kDataHeldItem + kGameRecFlags, c.holds52 ? 1 : 0);
        for (u32 i = 0; i < c.rows.size(); i++) {
            Put16(kStateTable + 4 * i, c.rows[i].first);
            Put8(kStateTable + 4 * i + 2, c.rows[i].second);
        }
        Put16(kStateTable + 4 * c.rows.size(), 0);
        Throw(10, 0);
        EXPECT_EQ(started.size(), c.launches ? 1u : 0u) << c.holds52 << " " << c.rows.size();
    }
}

TEST_F(ThrownObjectTest, AnExcludedEntityIsFlownOverAndAMissOfOneTileLands) {
    const u32 first = Stand(6, 11, 10), second = Stand(7, 13, 10);
    Put8(Data(first) + kDataLiftMode, 1); // excluded from every effect but four
    const u32 item = Stand(8, 12, 10);
    Plant32(item + kEntKind, 3); // no actor: flown over like an empty tile
    // Recorded: the exclusion test reads the instance's definition as a
    // halfword, so an instance one byte off reads the same.
    Ov29Through(EffectExcludedFor_routine.address, &EffectExcludedFor);
    Throw(10, 0);
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].list, std::vector<u32>{second});
    // Each actor reached asked with the thrown instance.
    ExpectCallsTo(EffectExcludedFor_routine, {{first, D}, {second, D}, {second, D}});
    EXPECT_EQ(started[0].x, 11u * 24 + 12) << "the measuring pass stops at the first entity all the same";
    // One tile into a wall: no hit, the landing runs on the wall's tile.
    Put16(Tile(11, 10) + kTrFlags, kTerrainClosed);
    Throw(1, 0);
    EXPECT_TRUE(dispatched.empty());
    ASSERT_EQ(CallsTo(kLand).size(), 1u);
    const u32 pos = CallsTo(kLand)[0].r3;
    ExpectCallsTo(kLand, {{user, 0, D, pos}}); // (user, no target, inst, the tile)
    EXPECT_EQ(Peek16(pos), 11u);
    EXPECT_EQ(Peek16(pos + 2), 10u);
    // Two tiles into the wall: a miss ends without landing.
    Throw(2, 0);
    EXPECT_TRUE(CallsTo(kLand).empty());
}

TEST_F(ThrownObjectTest, AtTheEdgeNothingFliesAndTheArcLiftsTheObject) {
    Plant32(Tile(10, 10) + kTrOccupant, 0);
    Put16(user + kEntTileX, 55);
    Plant32(Tile(55, 10) + kTrOccupant, user);
    Put16(kDefaultTile + kTrFlags, 1); // off the grid is not a wall that would stop it
    Throw(2, 0);
    EXPECT_TRUE(placed.empty()) << "the first step leaves the grid";
    EXPECT_TRUE(dispatched.empty());
    ExpectCallsTo(kRelease, {{kHandleA}});
    EXPECT_EQ(CallsTo(EntityNearViewCentre_routine.address).size(), 1u) << "the step off the grid alone";
    // Leaving by the bottom row stops the flight as soon: no more steps asked about.
    Plant32(Tile(55, 10) + kTrOccupant, 0);
    Put16(user + kEntTileX, 10);
    Put16(user + kEntTileY, 31);
    Put8(u + kDataDirection, 0);
    Plant32(Tile(10, 31) + kTrOccupant, user);
    Throw(2, 0);
    EXPECT_TRUE(placed.empty()) << "the first step south leaves the grid";
    EXPECT_TRUE(dispatched.empty());
    EXPECT_EQ(CallsTo(EntityNearViewCentre_routine.address).size(), 1u);
    Plant32(Tile(10, 31) + kTrOccupant, 0);
    // Leaving by the left column or the top row: the tile off the grid looked
    // up at -1, the whole signed word, by the measure and by the flight.
    Ov29Through(GetTilePtr_routine.address, &GetTilePtr);
    const struct { u32 x, y, facing, offX, offY; } edges[] = {{0, 10, 6, 0xFFFFFFFF, 10}, {10, 0, 4, 10, 0xFFFFFFFF}};
    for (const auto& e : edges) {
        SCOPED_TRACE(e.facing);
        Put16(user + kEntTileX, e.x);
        Put16(user + kEntTileY, e.y);
        Put8(u + kDataDirection, e.facing);
        Plant32(Tile(e.x, e.y) + kTrOccupant, user);
        Throw(2, 0);
        ExpectCallsTo(GetTilePtr_routine.address, {{e.offX, e.offY}, {e.offX, e.offY}});
        EXPECT_TRUE(dispatched.empty());
        Plant32(Tile(e.x, e.y) + kTrOccupant, 0);
    }
    Put16(kDefaultTile + kTrFlags, 0);
    Put16(user + kEntTileY, 10);
    Put8(u + kDataDirection, 2);
    // Back in the middle, the vertical arc: height Sin(phase) x T.
    Put16(user + kEntTileX, 10);
    Plant32(Tile(10, 10) + kTrOccupant, user);
    Throw(1, 1);
    ASSERT_EQ(placed.size(), 4u);
    EXPECT_EQ(placed[0].y, 10 * 24 + 16) << "phase 0";
    EXPECT_LT(placed[1].y, 10 * 24 + 16) << "lifted";
    // Two tiles are no short flight: 8 frames and 8 more, the phase 0x8000 a frame.
    Throw(2, 1);
    ASSERT_EQ(placed.size(), 8u);
    for (u32 j = 0; j < placed.size(); j++) EXPECT_EQ(placed[j].y, kTwoTileArcY[j]) << j;
    // The circular swing: facing east the first object's angle is a quarter
    // turn back to 0, so it swings ahead of its step on the ground row.
    // 32 frames in all (one tile), the phase 0x4000 a frame, half 16.
    Throw(1, 2);
    ASSERT_EQ(placed.size(), 4u);
    const s32 cos0 = static_cast<s32>(Call(Cos4096_routine, {0}).r0);
    for (u32 j = 0; j < placed.size(); j++) {
        const s32 radius = (static_cast<s32>(Call(Sin4096_routine, {j * 0x4000 >> 8}).r0) * 16) >> 8;
        const s32 x = 10 * 6144 + 3072 + static_cast<s32>(j) * 6 * 256;
        EXPECT_EQ(placed[j].x, static_cast<s16>((x + cos0 * radius) >> 8)) << j;
        EXPECT_EQ(placed[j].y, 10 * 24 + 16) << j;
    }
    EXPECT_GT(placed[3].x, 10 * 24 + 12 + 18) << "ahead of its step";
}

TEST_F(ThrownObjectTest, ThrownWestTheObjectStepsBackAlongTheRow) {
    Put8(u + kDataDirection, 6); // facing west
    const u32 target = Stand(6, 7, 10);
    Throw(10, 0);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].x, 7u * 24 + 12) << "aimed at the entity found to the west";
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].list, std::vector<u32>{target});
}

TEST_F(ThrownObjectTest, ASecondObjectFliesBackFromTheFirstEntityFound) {
    const u32 target = Stand(6, 12, 10);
    Plant32(target + kEntPixelX, 12 * kTileUnits + kActorOffsetX);
    handle = kHandleA;
    Throw(10, 0, 1);
    ASSERT_EQ(started.size(), 2u);
    // The second launch leaves the entity found toward the user's tile.
    const auto toward = CallsTo(kToward);
    ASSERT_EQ(toward.size(), 2u);
    ExpectCallsTo(kToward, {{user, toward[0].r1, D, 10}, {target, toward[1].r1, D, 10}});
    EXPECT_EQ(std::vector<u32>({started[1].x, started[1].y}), std::vector<u32>({10u * 24 + 12, 10u * 24 + 16}));
    EXPECT_EQ(ov29test::HalfAt(started[1].record, 4), 12u * 24 + 12) << "from the target's own pixel x";
    ExpectCallsTo(kRelease, {{kHandleA}, {kHandleA}});
    // Both objects stay on the row between the two, the second one flying west.
    ASSERT_FALSE(placed.empty());
    for (const auto& p : placed) {
        EXPECT_TRUE(p.x >= 10 * 24 + 12 && p.x <= 12 * 24 + 12) << p.x;
        EXPECT_EQ(p.y, 10 * 24 + 16);
    }
    // The vertical arc, both objects placed each frame: the first lifted,
    // the second, flown back, below its row once the phase has moved on.
    Throw(10, 1, 1);
    ASSERT_EQ(placed.size(), 16u) << "two tiles, four frames a tile, two objects";
    EXPECT_EQ(placed[0].y, 10 * 24 + 16) << "phase 0";
    EXPECT_EQ(placed[1].y, 10 * 24 + 16) << "phase 0";
    for (size_t i = 2; i < placed.size(); i += 2) {
        EXPECT_LT(placed[i].y, 10 * 24 + 16) << i;
        EXPECT_GT(placed[i + 1].y, 10 * 24 + 16) << i + 1;
    }
    // Nobody within range: one object only.
    Plant32(Tile(12, 10) + kTrOccupant, 0);
    Throw(3, 0, 1);
    EXPECT_EQ(started.size(), 1u);
    ExpectCallsTo(kRelease, {{kHandleA}});
    // Facing south, the second object flies north on the table's negative
    // step: up its column 6 pixels a frame from the entity's row.
    Stand(7, 10, 12);
    Put8(u + kDataDirection, 0);
    Throw(10, 0, 1);
    ASSERT_EQ(started.size(), 2u);
    ASSERT_EQ(placed.size(), 16u) << "two tiles, four frames a tile, two objects";
    for (u32 k = 0; k < 8; k++) {
        EXPECT_EQ(placed[2 * k + 1].x, 10 * 24 + 12) << k;
        EXPECT_EQ(placed[2 * k + 1].y, 12 * 24 + 16 - 6 * static_cast<s32>(k)) << k;
        // The depth takes the whole row, not its halfword: the ground row
        // halved plus the south facing's base.
        EXPECT_EQ(placed[2 * k + 1].depth, (12 * 24 + 16 - 6 * static_cast<s32>(k)) / 2 + 0x10064) << k;
    }
}

TEST_F(ThrownObjectTest, ThrownBackTheObjectIgnoresWallsAndLandsWhereItStops) {
    const u32 launcher = Stand(6, 14, 10, 0);
    Put16(Tile(13, 10) + kTrFlags, kTerrainClosed); // a wall to the west, the way back from an east-facing user
    // Its frame is on the stack: nothing of its own elsewhere but the
    // hidden-draw byte.
    const auto back = [&](u32 tiles, std::vector<fentest::ChangedBytes> own = {}, u32 arc = 0) {
        fentest::MemoryWatch watch = WatchMemory();
        CallWith(ThrowBackObject_routine.address, {user, launcher, D, tiles}, {arc});
        ExpectEffect(watch, own);
    };
    Forget();
    placed.clear();
    back(3);
    // The position pair at +0 of the flight's frame (one stack word kept to
    // 8 bytes, eight saved registers, then 0x30 bytes).
    const u32 pos = kStackTop - 8 - 8 * 4 - 0x30;
    ExpectCallsTo(kLand, {{launcher, 0, D, pos}});
    EXPECT_EQ(Peek16(pos), 11u) << "three tiles west, through the wall";
    EXPECT_EQ(Peek16(pos + 2), 10u);
    EXPECT_EQ(placed.size(), 12u);
    const s32 depth = placed[0].depth;
    EXPECT_EQ(depth, (10 * 24 + 16) / 2 + 0x10064) << "the ground row halved plus the launcher's facing's base";
    for (const auto& p : placed) EXPECT_EQ(p.y, 10 * 24 + 16) << "flat";
    // (launcher, the start tile, inst, the tile count as the kind-byte
    // flag); the flight's flag set and cleared; the object released.
    ExpectCallsTo(kToward, {{launcher, pos, D, 3}});
    ExpectCallsTo(kC8A, {{1}, {0}});
    ExpectCallsTo(kRelease, {{kHandleA}});
    // EffectTowardTile's one wait before the object starts (94); one per
    // shown frame, 4 a tile over three tiles (48); then WaitEffectsDone's
    // level ramp (74): nothing running, so none before it, and from the
    // fixture's level of 0 up by 4 a frame, a wait before each step and one
    // at 256. ModeWaitFrames' own frame takes the frame step directly.
    constexpr u32 kRampWaits = 256 / 4 + 1;
    std::vector<std::vector<u32>> waits = {{94}};
    waits.insert(waits.end(), 12, {48});
    waits.insert(waits.end(), kRampWaits, {74});
    ExpectCallsTo(kFrame, waits);
    // A handle past a halfword goes to the placing and the release as its
    // signed halfword.
    handle = 0x00010041;
    Forget();
    placed.clear();
    back(3);
    ASSERT_EQ(placed.size(), 12u);
    for (const auto& p : placed) EXPECT_EQ(p.handle, kHandleA);
    ExpectCallsTo(kRelease, {{kHandleA}});
    // Two tiles back are no short flight: 8 frames and 8 more, the phase 0x8000 a frame.
    Forget();
    placed.clear();
    back(2, {}, 1);
    ASSERT_EQ(placed.size(), 8u);
    for (u32 j = 0; j < placed.size(); j++) EXPECT_EQ(placed[j].y, kTwoTileArcY[j]) << j;
    // The vertical arc: on the ground at phase 0, lifted once the phase moves on.
    Forget();
    placed.clear();
    back(3, {}, 1);
    ASSERT_EQ(placed.size(), 12u);
    EXPECT_EQ(placed[0].y, 10 * 24 + 16) << "phase 0";
    for (size_t i = 1; i < placed.size(); i++) EXPECT_LT(placed[i].y, 10 * 24 + 16) << i;
    // A view below the ground row: a negative odd row halves toward zero.
    const s32 row = 10 * 24 + 16;
    SetMs16(kViewOffset, static_cast<u32>(row + 45));
    Forget();
    placed.clear();
    back(3);
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed[0].depth, depth - row / 2 - 22);
    SetMs16(kViewOffset, 0xFFF6); // above the ground: a negative halfword
    Forget();
    placed.clear();
    back(3);
    ASSERT_FALSE(placed.empty());
    EXPECT_EQ(placed[0].depth, depth + 5);
    SetMs16(kViewOffset, 0);
    // No tiles: the landing on the launcher's own tile.
    Forget();
    back(0);
    ExpectCallsTo(kLand, {{launcher, 0, D, pos}}); // (launcher, no target, inst, the tile)
    EXPECT_EQ(Peek16(pos), 14u);
    EXPECT_EQ(Peek16(pos + 2), 10u);
    // The hidden-draw id clears the user's byte +0x170.
    Plant32(0x02323C44, 30);
    Put8(u + kDataByte170, 0x81);
    back(1, {fentest::At8(u + kDataByte170, 0)});
    // A user facing south sends it back north: its depth falls row by row.
    Put8(u + kDataDirection, 0);
    Plant32(0x02323C44, 0);
    Forget();
    placed.clear();
    back(2);
    ASSERT_EQ(placed.size(), 8u);
    EXPECT_EQ(placed[1].y, placed[0].y - 6);
    EXPECT_EQ(placed[1].depth, placed[0].depth - 3);
    // The speed class is the whole id's: id 0x11E is of class 1 (2 pixels a
    // frame, 12 frames a tile), its low byte 0x1E of class 0.
    PutInst(D, 0x11E);
    Plant32(kSpeeds + 24 * 0x11E, 1);
    Forget();
    placed.clear();
    back(2);
    ASSERT_EQ(placed.size(), 24u);
    EXPECT_EQ(placed[1].y, placed[0].y - 2);
    // An id past a signed halfword: its own speed class (1) and the hidden
    // draw id of the pool, both by the unsigned id.
    PutInst(D, 0x811E);
    Plant32(kSpeeds + 24 * 0x811E, 1);
    Put16(kRec24 + 24 * 0x811E + 6, 1);
    Plant32(0x02323C44, 0x811E);
    Put8(u + kDataByte170, 0x81);
    Forget();
    placed.clear();
    back(2, {fentest::At8(u + kDataByte170, 0)});
    ASSERT_EQ(placed.size(), 24u);
    EXPECT_EQ(placed[1].y, placed[0].y - 2);
}

} // namespace
} // namespace effect_display_test
