// Using the item of the first action entry: the refusals, taking one unit or
// the whole item from the bag, the floor or a held record, the turning
// animation, the messages and the outcome record handed to the throws. The
// status tests, the animation setters, the goal note, the trigger wave's
// tile test, the naming down to the creature names and the message log run
// for real over the user's data block; the shown check and the sound cues
// run for real down to the visibility test behind the shown check's word and
// the sound request behind the sound entry's word. The two condition tests
// are the real ones, condition 66 an effective bit of the user, condition
// 111 the answer of the ROM's test behind EntityHasCondition's word; the
// carried record's id tests, the party slot of a carried record, the record
// arguments, the floor object's removal and return and the party's redraw
// run for real too, and so do the throws (recorded), over a small flight
// set-up: the record comes down beside the aim tile or where the flight in
// the facing direction meets a closed tile, or is lost when no tile is free.
// The game records' match routines are doubled by their contracts.
#include <cmath>
#include <functional>

#include "game/tests/fixture/grid_conditions.h"
#include "game/overlays/ov29/tests/creature_names.h"
#include "game/overlays/ov29/tests/generator.h"
#include "game/overlays/ov29/tests/party_area_fixture.h"
#include "game/overlays/ov29/tests/record_args.h"

namespace item_use_test {
namespace {
using namespace party_area_fixture;
using ov29real::Logged;

constexpr u32 kWaits = ModeWaitFrames_routine.address, kSoundIf = PlaySoundIfSet_routine.address,
              kPairOp = TileEntityPairOp_routine.address, kPairOpB = TileEntityPairOpB_routine.address,
              kRedraw = RedrawAfterPartyChange_routine.address, kThrowDir = ThrowObjectInDirection_routine.address,
              kThrowTile = ThrowObjectToTile_routine.address, kShown = EntityShownCheck_routine.address,
              kDecrement = GameRecDecrementMatch_routine.address,
              kRemoveMatch = GameRecRemoveMatchNoPack_routine.address, kCondB = EntityHasConditionB_routine.address,
              kCond = EntityHasCondition_routine.address, kFlags62 = EntityFlags62_routine.address,
              kSoundThree = PlaySoundOfThree_routine.address;
constexpr u32 kClassOf = 0x02001600;       // the routine behind GameStateVeneerA's pool word
constexpr u32 kSoundRequest = 0x02001140;  // behind the sound entry's word
constexpr u32 kItemUseTarget = 0x02001720; // behind ItemUseVeneer's word
constexpr u32 kRecsRoutine = 0x02001740;   // behind GameRecsCall's word
constexpr u32 kThreeSounds = 0x9B0;        // the three cue sounds: 0x9B0 to 0x9B2
constexpr u32 kFrameFlags = 0x02233000, kClassTable = 0x02233100;
constexpr u32 kFixedMessage = 0x9A0, kTileMessage = 0x9A1, kSound = 0x9A2, kThrowMessage = 0x9A3, kD8Message = 0x9A4;
// The refusals' message pool words hold their id with a high halfword the
// text lookup leaves out: only the log's argument shows a halfword read.
constexpr u32 kIdHigh = 0x00010000, kLog = LogMessageIfSeen_routine.address;
constexpr u32 kUseMessage = 3008;
// Record ids are s16: the thrown one with its sign bit set.
constexpr s32 kUnitId = 30, kThrownId = -32737; // class 0 (used a unit at a time), class 4
constexpr u32 kAnimPlain = 7;                   // the animation a user without statuses is put in
// The throws' tables, texts and queues.
constexpr u32 kFlightSteps = 0x02235000, kSteering = 0x02235040, kHitChance = 0x02235060, kNearExtra = 0x02235070,
              kNearList = 0x02235080, kTemplate = 0x022350C0, kFlips = 0x022350D0, kLooks = 0x022350E0,
              kQueueCell = 0x022350F0, kQueue = 0x02235100, kQueueHeads = 0x02235200, kQueueEntries = 0x02235600,
              kShadowFields = 0x02236000, kShadowOffsets = 0x02236100, kShadowRects = 0x02236200,
              kKindRows = 0x02236300, kOverviewRecord = 0x02236400, kLostEffect = 0x02236500, kSine = 0x02237000;
constexpr u32 kFlightTexts = 0xA00; // hit, lost, the target throw's hit, turned, miss; landing texts from 0xA05
constexpr u32 kLandedText = kFlightTexts + 6;  // a record come down on open terrain
constexpr u32 kNoRoomText = kFlightTexts + 10; // no free tile for it: the record lost

class ActionItemUseTest : public PartyAreaTest,
                          public ov29generator::WithGenerator<ActionItemUseTest>,
                          public ov29names::WithCreatureNames<ActionItemUseTest>,
                          public ov29recargs::WithRecordArgs<ActionItemUseTest> {
protected:
    using ov29names::WithCreatureNames<ActionItemUseTest>::SlotText,
        ov29names::WithCreatureNames<ActionItemUseTest>::UseCreatureNames;
    void SetUp() override {
        PartyAreaTest::SetUp();
        UseGenerator();
        UseMessageLog();
        UseCreatureNames();
        // Nobody followed, effects shown, no wave set off yet.
        SetMs32(kMsFollowed, 0);
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsByte793, 0);
        Plant32(0x02318728, kD8Message); // the +0xD8 notice's text
        Plant32(0x022F5980, kIdHigh | kFixedMessage);
        Plant32(0x022F5984, kIdHigh | kTileMessage);
        Ov29Through(kLog, &LogMessageIfSeen);
        Plant32(0x022F5988, kSound);
        Plant32(0x022F598C, kThrowMessage);
        Plant32(0x0200CAF8, kClassOf);
        Fake(kClassOf, [](u32* r) { return static_cast<s32>(r[0]) == kThrownId ? 4u : 0u; });
        Fill(Ms(kMsTiles), kGridRows * kTileRowBytes, 0);
        PlantGameRecs({{1, kUnitId}, {1, kThrownId}});
        e = Leader(0);
        Place(e, 10, 10);
        d = ActorData(0);
        Put8(d + kDataDirection, 3);
        Put8(d + kDataDirection + 1, 0x8D); // beside the direction, past a byte's sign: no part of it
        Put16(d + 0x5A, 12);                // the stored target the aim tile takes
        Put16(d + 0x5C, 14);
        Ov29Through(kFlags62, &EntityFlags62); // the carried record's id tests, recorded
        Ov29Through(kCondB, &EntityHasConditionB,
                    [this](u32* r) { ov29conditions::SetConditionBit(r[0], r[1], condition66 != 0 && r[1] == 66); });
        Ov29Through(kShown, &EntityShownCheck);
        shown = {e};
        NameActor(0);
        // ItemUseVeneer's routine (the acting entity).
        Plant32(0x022F3B94, kItemUseTarget);
        Spy(kItemUseTarget);
        Put8(e + kEntActive, 1);
        Ov29Through(kSoundIf, &PlaySoundIfSet);
        Ov29Through(kSoundThree, &PlaySoundOfThree);
        for (u32 i = 0; i < 3; i++) Plant32(0x022E5760 + 4 * i, kThreeSounds + i);
        Ov29Through(PlaySoundId_routine.address, &PlaySoundId);
        Plant32(0x02017C7C, kSoundRequest);
        Spy(kSoundRequest);
        // The frame waits take the plain step; its co-task yield counts the frames.
        Fill(kFrameFlags, 8, 0);
        for (u32 pool : {0x022EA004u, 0x022EA368u, 0x022EA36Cu}) Plant32(pool, kFrameFlags);
        Ov29Through(kWaits, &ModeWaitFrames);
        Ov29Fake(CoTaskYield_routine.address, [this](u32*) {
            if (flying) {
                flightFrames++;
                return;
            }
            frames++;
            facings.push_back(Peek8(e + kEntFacingRequest));
        });
        Plant32(ov29conditions::kConditionTestPool, ov29conditions::kConditionTest);
        Fake(ov29conditions::kConditionTest, [this](u32* r) { return condition111 != 0 && r[1] == 111 ? 1u : 0u; });
        Ov29Through(kCond, &EntityHasCondition);
        const auto copyOf = [this](u32 at) {
            return Item{Peek8(at), Peek8(at + 1), Peek16(at + 2), static_cast<s16>(Peek16(at + 4))};
        };
        // The throws for real, their arguments recorded: the thrower, the
        // record, its start tile, the direction or the target tile; stacked
        // the throw's parameters (pierce, no steering, s16 range).
        MarkPassThrough(kThrowDir);
        Ov29Fake(kThrowDir, [this, copyOf](u32* r) {
            throws.push_back({kThrowDir, copyOf(r[1]), r[2], r[3], Peek8(fen::StackArg(0)),
                              Peek8(fen::StackArg(0) + 1), Peek16(fen::StackArg(0) + 2)});
            Fly(&ThrowObjectInDirection);
        });
        MarkPassThrough(kThrowTile);
        Ov29Fake(kThrowTile, [this, copyOf](u32* r) {
            throws.push_back({kThrowTile, copyOf(r[1]), r[2], Peek32(r[3]), Peek8(fen::StackArg(0)),
                              Peek8(fen::StackArg(0) + 1), Peek16(fen::StackArg(0) + 2)});
            Fly(&ThrowObjectToTile);
        });
        UseFlights();
        // Where the throws come down: beside the aim tile (12, 14), whose own
        // tile a target throw does not try, and two tiles up-right of the
        // user, before the closed (13, 7).
        Open(12, 14, 13, 14);
        Open(11, 9, 11, 9);
        Open(12, 8, 12, 8);
        // The copy put back on the tile for real (recorded): no grid kind of
        // the class table checks the tile first.
        Ov29Through(kPairOpB, &TileEntityPairOpB);
        Plant32(0x022E03AC, kClassTable);
        Fill(kClassTable, 0x400, 0);
        for (u32 a : {kDecrement, kRemoveMatch}) Ov29Double(a);
        // The record arguments, the floor object's removal and the party's
        // redraw run for real, the last two recorded: the records go on to
        // the roster routine of GameRecsCall's word, and MemberBonusRefresh
        // (entity; not translated) is recorded.
        UseRecordArgs();
        Ov29Through(kPairOp, &TileEntityPairOp);
        Ov29Through(kRedraw, &RedrawAfterPartyChange);
        Plant32(0x0200F38C, kRecsRoutine);
        Spy(kRecsRoutine);
        Ov29Fake(MemberBonusRefresh_routine.address,
                 [](u32* r) { EXPECT_EQ(RecompRead32(r[0] + kEntKind), kKindActor) << "an existing entity"; });
        // Translated since the fixture doubled them: the real ones answer.
        UseRealTileLookups(kDefaultTile, kDefaultTile + 0x40, kDefaultTile + 0x60);
    }
    // What the real throws need: the steps by direction (0 down, 2 right, 4
    // up, 6 left) with no steering round closed tiles, the texts, the
    // landing's offset list (its own tile first), the hit chance, Sin4096's
    // quarter wave for the landing hop, the sprite and shadow queues, the
    // grid kind's rows, the overview map unloaded (the tile repaint draws
    // nothing) and the lost-record effect recorded. The view at (100, 100)
    // pixels, its centre on tile (10, 10).
    void UseFlights() {
        constexpr s32 kStepX[8] = {0, 1, 1, 1, 0, -1, -1, -1}, kStepY[8] = {1, 1, 0, -1, -1, -1, 0, 1};
        Plant32(0x02347B40, kFlightSteps);
        for (u32 dir = 0; dir < 8; dir++) {
            Put16(kFlightSteps + 4 * dir, static_cast<u32>(kStepX[dir]));
            Put16(kFlightSteps + 4 * dir + 2, static_cast<u32>(kStepY[dir]));
        }
        Plant32(0x02347B44, kSteering);
        Fill(kSteering, 32, 8);
        u32 text = kFlightTexts;
        for (u32 pool : {0x02347B48u, 0x02347B4Cu, 0x02348014u, 0x02348018u, 0x0234801Cu, 0x02345D64u, 0x02345D70u,
                         0x02345D74u, 0x02345D78u, 0x02345D7Cu, 0x02345D80u})
            Plant32(pool, text++);
        Plant32(0x02348010, 405); // the exclusion test's id
        Plant32(0x023480F8, kHitChance);
        Put16(kHitChance, 100);
        Plant32(0x02345D6C, kNearExtra);
        Fill(kNearExtra, 12, 0xCC);
        Plant32(0x02345D68, kNearList);
        const s32 near[][2] = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}, {99, 0}};
        for (u32 i = 0; i < 6; i++) {
            Put16(kNearList + 4 * i, static_cast<u32>(near[i][0]));
            Put16(kNearList + 4 * i + 2, static_cast<u32>(near[i][1]));
        }
        Plant32(0x02001978, kSine);
        Plant32(0x0200197C, 0x3FF);
        for (u32 k = 0; k < 1024; k++)
            Put16(kSine + 2 * k,
                  static_cast<u32>(static_cast<s32>(std::lround(4096 * std::sin(2 * M_PI * k / 4096)))));
        // TileGraphicsQueue's words: the view, the template, the look tables,
        // the mask and an empty queue.
        Plant32(0x02345A24, Ms(kMsViewX));
        Plant32(0x02345A28, kTemplate);
        Plant32(0x02345A2C, kFlips);
        Plant32(0x02345A30, kLooks);
        Plant32(0x02345A34, 0xFFFF000F);
        Plant32(0x02345A38, kQueueCell);
        Plant32(kQueueCell, kQueue);
        Fill(kTemplate, 8, 0);
        Fill(kFlips, 16, 0);
        Fill(kLooks, 16, 0);
        Fill(kQueue, 112, 0);
        Plant32(kQueue + 32, 128);
        Plant32(kQueue + 36, 320);
        Plant32(kQueue + 44, kQueueHeads);
        Plant32(kQueue + 48, kQueueEntries);
        Fill(kQueueHeads, 2 * 320, 0xFF);
        Plant32(0x0201BA98, 0xFF);
        // The shadow's screen entry, into the same queue.
        Plant32(0x022E955C, kModeStatePointerWord);
        Plant32(0x022E9560, kMsViewX);
        Plant32(0x022E9564, kShadowFields);
        Plant32(0x022E956C, kShadowFields + 2);
        Plant32(0x022E9568, kShadowOffsets);
        Plant32(0x022E9570, kShadowOffsets + 2);
        Fill(kShadowOffsets, 64, 0);
        Plant32(0x022E9574, 0xF);
        Plant32(0x022E9578, kQueueCell);
        Plant32(0x022E957C, kShadowRects);
        Plant32(0x02337EBC, kKindRows);
        Fill(kKindRows, 12 * 4, 0);
        Plant32(0x023398C4, kOverviewRecord);
        Plant32(0x023398CC, kOverviewRecord);
        Plant32(0x023398D0, kOverviewRecord + 0x20);
        Fill(kOverviewRecord, 0x40, 0);
        Plant32(0x022E564C, kLostEffect);
        Spy(kLostEffect);
        Fake(PlantPool(0x0200D204, 4), [](u32*) { return 0u; }); // the palette veneer's routine: palette 0
        SetMs16(kMsViewX, 100);
        SetMs16(kMsViewY, 100);
        SetMs16(kMsViewCentre, 10);
        SetMs16(kMsViewCentre + 2, 10);
    }
    // Runs a throw with its frames counted apart from the user's.
    void Fly(void (*real)()) {
        if (beforeFlight) beforeFlight();
        flying = true;
        fentest::RunReal(real);
        flying = false;
    }
    // The tiles of the rectangle open.
    void Open(s32 x0, s32 y0, s32 x1, s32 y1) {
        for (s32 y = y0; y <= y1; y++)
            for (s32 x = x0; x <= x1; x++) Put16(TileAt(x, y) + kTrFlags, 1);
    }
    // The record lying on tile (x, y), as (flags, holder, amount, id).
    struct Item;
    Item LyingOn(s32 x, s32 y);

    struct Item {
        u32 flags, holder, amount;
        s32 id;
        bool operator==(const Item&) const = default;
    };
    struct Throw {
        u32 routine;
        Item item;
        u32 third, fourth, flag0, flag1, value;
        bool operator==(const Throw&) const = default;
    };
    void Entry(u32 code, s32 x = 0, s32 y = 0) {
        Put8(d + kDataRef0, code);
        Put8(d + kDataRef0 + 1, 0x6F); // the byte after the code is not the code's
        Put16(d + 0x50, static_cast<u32>(x));
        Put16(d + 0x52, static_cast<u32>(y));
    }
    void Use() { Call(UseActionItemSequence_routine, {e}); }
    // The working copy 40 under the top and the outcome record 32 under it,
    // stacked for the throws, field by field: the copy's flags and holder
    // bytes, its value and id halfwords; the outcome cleared as a word, its
    // two flag bytes and its value a halfword. The next field is stored
    // right after or already holds 0, so only the widths tell.
    void ExpectOutcomeWidths(fentest::MemoryWatch& watch) {
        constexpr u32 kCopy = kStackTop - 40, kOutcome = kStackTop - 32;
        for (const fentest::BusStore& st : watch.StackStores()) {
            if (st.address < kCopy || st.address >= kOutcome + 4) continue;
            if (st.address < kOutcome) {
                const u32 at = st.address - kCopy;
                EXPECT_EQ(st.width, at < 2 ? 1u : at == 2 || at == 4 ? 2u : 0u) << "+" << at << " of the copy";
                continue;
            }
            const u32 at = st.address - kOutcome;
            const bool fits = (at == 0 && (st.width == 4 || st.width == 1)) || (at == 1 && st.width == 1) ||
                              (at == 2 && st.width == 2);
            EXPECT_TRUE(fits) << "a store of " << st.width << " bytes at +" << at << " of the outcome record";
        }
    }
    // A refusal's whole effect on the items: nothing of the user, its data,
    // the game records or the tiles stored (its message and wait are the
    // log's and the frames').
    void ExpectNothingTaken(fentest::MemoryWatch& watch) {
        watch.ExpectChangesWithin({{e, e + kGridEntityBytes},
                                   {d, d + kDataBytes},
                                   {kGameRecs, kGameRecs + 0x100},
                                   {Ms(kMsTiles), Ms(kMsTiles) + kGridRows * kTileRowBytes}},
                                  {});
    }
    // The user takes one unit of kUnitId from the bag (game record 0) while
    // it carries a record of `carriedId`, the id its flag tests look for.
    void FromBagCarrying(u32 carriedId) {
        PlantGameRecs({{1, kUnitId}});
        Put16(kGameRecs + 2, 1);
        Entry(1);
        Put8(d + kDataHeldItem, 1);
        Put8(d + kDataHeldItem + 1, 0);
        Put16(d + kDataHeldItem + 2, 1);
        Put16(d + kDataHeldItem + 4, carriedId);
    }
    void Forget() {
        ForgetCalls();
        flightFrames = 0;
        logged.clear();
        RowsTaken();
        facings.clear();
        frames = 0;
        throws.clear();
        ForgetRecordArgs();
    }
    // The lines about the user with these texts, in order.
    std::vector<Logged> Lines(std::initializer_list<u32> ids) {
        std::vector<Logged> out;
        for (u32 id : ids) out.push_back({e, "T" + std::to_string(id)});
        return out;
    }
    u32 frames = 0;
    std::vector<u32> facings; // the user's facing request at each frame
    u32 e = 0, d = 0, condition66 = 0, condition111 = 0;
    std::vector<Throw> throws;
    bool flying = false;
    u32 flightFrames = 0;
    std::function<void()> beforeFlight;
};

ActionItemUseTest::Item ActionItemUseTest::LyingOn(s32 x, s32 y) {
    const u32 obj = Peek32(TileAt(x, y) + kTrObject);
    if (obj == 0) return {};
    const u32 at = Peek32(obj + kEntData);
    return Item{Peek8(at), Peek8(at + 1), Peek16(at + 2), static_cast<s16>(Peek16(at + 4))};
}

TEST_F(ActionItemUseTest, RefusalsTakeNothing) {
    struct Case {
        const char* what;
        u32 code, heldFlags;
        s32 heldId;
        u32 lowPoints, message; // the low-points state (+0x104 and +0x105) refuses the tile
        bool shows;
    };
    const Case cases[] = {
        {"own fixed item", 129, 0x09, kThrownId, 0, kFixedMessage, true},
        {"fixed unit item", 129, 0x09, kUnitId, 0, kFixedMessage, true},
        {"tile refuses", 129, 0x01, kThrownId, 1, kTileMessage, false},
    };
    for (const Case& c : cases) {
        Forget();
        Entry(c.code);
        Put8(d + kDataHeldItem, c.heldFlags);
        Put16(d + kDataHeldItem + 2, 1);
        Put16(d + kDataHeldItem + 4, static_cast<u32>(c.heldId));
        Put8(d + kDataByte104, c.lowPoints);
        Put8(d + kDataByte105, c.lowPoints);
        fentest::MemoryWatch watch = WatchMemory();
        Use();
        ExpectNothingTaken(watch);
        EXPECT_EQ(Arg(kItemUseTarget, 0), std::vector<u32>{e}) << c.what;
        EXPECT_EQ(logged, Lines({c.message})) << c.what;
        ExpectCallsTo(kLog, {{e, kIdHigh | c.message}});
        ExpectCallsTo(kWaits, {{20, 76}}); // (frames, tag)
        EXPECT_EQ(frames, 20u) << c.what;
        // The held item named as argument 0, with the first extra block.
        if (c.shows) {
            EXPECT_EQ(RecordArgWord(0), 0x40000u) << c.what;
            EXPECT_EQ(RecordArgHalves(0), RecordHalves(d + kDataHeldItem)) << c.what;
            EXPECT_EQ(RecordArgFlag(0), 1u) << c.what;
            EXPECT_EQ(RecordArgExtra(0), ExtraWords(kExtraA)) << c.what;
        } else {
            EXPECT_EQ(RecordArgWord(0), 0u) << c.what;
            EXPECT_TRUE(RecordArgUnset(0)) << c.what;
        }
        EXPECT_TRUE(throws.empty()) << c.what;
        EXPECT_EQ(Peek8(d + kDataHeldItem), c.heldFlags) << c.what;
    }
    // A fixed unit item from the bag is refused the same way, the bag's record named.
    Forget();
    PlantGameRecs({{0x09, kUnitId}});
    Put16(kGameRecs + 2, 1);
    Entry(1);
    Put8(d + kDataHeldItem, 0x01);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Use();
        ExpectNothingTaken(watch);
    }
    EXPECT_EQ(logged, Lines({kFixedMessage}));
    ExpectCallsTo(kLog, {{e, kIdHigh | kFixedMessage}});
    EXPECT_EQ(RecordArgHalves(0), RecordHalves(kGameRecs));
    EXPECT_TRUE(throws.empty());
    // Status +0xD8 of 6: its own message about the named user, a shorter wait.
    Forget();
    Put8(d + kDataByte104, 0);
    Put8(d + kDataByte105, 0);
    Put8(d + kDataByteD8, 6);
    fentest::MemoryWatch watch = WatchMemory();
    Use();
    ExpectNothingTaken(watch);
    EXPECT_EQ(logged, Lines({kD8Message}));
    EXPECT_EQ(SlotText(kLogSecond, 0), "M0");
    ExpectCallsTo(kWaits, {{20, 9}});
    EXPECT_EQ(frames, 20u) << "the frames it asked for";
    EXPECT_TRUE(throws.empty());
}

TEST_F(ActionItemUseTest, OneUnitOrTheWholeItemFromWhereItLies) {
    // A floor item of 256 units (a count past a byte): it leaves the tile and
    // comes back with 255, the borrow reaching the high byte; one is thrown.
    Put16(TileAt(11, 10), 0);
    FloorItem(0, 11, 10, 0x11, kUnitId);
    Put16(Ms(kMsKind3Data) + 2, 0x0100);
    Entry(128, 11, 10);
    Use();
    // (the reference's tile pair, 1).
    ExpectCallsTo(kPairOp, {{d + 0x50, 1}});
    // Back on its tile as a new kind-3 object in the first free slot (the
    // one just freed), its flags without bits 4 and 5.
    ASSERT_EQ(CallsTo(kPairOpB).size(), 2u) << "the rest put back, the unit come down";
    // (the reference's tile pair, the working copy in the frame, 1).
    const auto back = CallsTo(kPairOpB)[0];
    // The copy 8 bytes up a 24-byte frame under six saved registers.
    EXPECT_EQ((std::vector<u32>{back.r0, back.r1, back.r2}), (std::vector<u32>{d + 0x50, kStackTop - 40, 1}));
    EXPECT_EQ(Peek32(TileAt(11, 10) + kTrObject), Kind3(0));
    EXPECT_EQ(Peek32(Kind3(0) + kEntKind), kKindObject3);
    EXPECT_EQ(Peek32(Kind3(0) + kEntData), Ms(kMsKind3Data));
    EXPECT_EQ(Bytes(Ms(kMsKind3Data), 6), (std::vector<u8>{0x01, 0, 0xFF, 0x00, kUnitId, 0}));
    EXPECT_EQ(S16(Kind3(0) + kEntTileX), 11);
    EXPECT_EQ(S16(Kind3(0) + kEntTileY), 10);
    ASSERT_EQ(throws.size(), 1u);
    EXPECT_EQ(throws[0].item, (Item{0x01, 0, 1, kUnitId}));
    EXPECT_EQ(throws[0].routine, kThrowTile);
    EXPECT_EQ(throws[0].fourth, 12u | 14u << 16) << "the aim tile";
    // (thrower, the copy, the thrower, the aim tile 28 bytes under the top;
    // stacked the outcome record 32 under it).
    ExpectCallsTo(kThrowTile, {{e, kStackTop - 40, e, kStackTop - 28, kStackTop - 32}});
    // The unit comes down beside the aim tile, in the next free slot.
    EXPECT_EQ(Ms16(kMsKind3Count), 2u);
    EXPECT_EQ(LyingOn(13, 14), (Item{0x01, 0, 1, kUnitId}));
    EXPECT_EQ(Peek32(TileAt(13, 14) + kTrObject), Kind3(1));
    EXPECT_EQ(LyingOn(12, 14), Item{}) << "not on the aim tile itself";

    // A floor item of one unit is taken whole: off its tile, no party
    // record to clear, the party not redrawn.
    Forget();
    Put16(TileAt(11, 10), 0);
    FloorItem(0, 11, 10, 0x11, kUnitId);
    Put16(Ms(kMsKind3Data) + 2, 1);
    Entry(128, 11, 10);
    Use();
    ExpectCallsTo(kPairOp, {{d + 0x50, 1}});
    EXPECT_TRUE(CallsTo(kRedraw).empty());
    EXPECT_TRUE(CallsTo(kRemoveMatch).empty());

    // A bag record of 1: cleared and the party redrawn.
    Forget();
    Entry(1);
    fentest::MemoryWatch bag = WatchMemory();
    Use();
    // Among the game records only this one's six bytes, cleared.
    bag.ExpectChangesWithin({{kGameRecs, kGameRecs + 0x100}}, {fentest::ZerosAt(kGameRecs, 6)});
    EXPECT_EQ(CallsTo(kRedraw).size(), 1u);
    ASSERT_EQ(CallsTo(kRecsRoutine).size(), 1u) << "the records handed on";
    EXPECT_EQ(CallsTo(kRecsRoutine)[0].r0, kGameRecs);
    EXPECT_EQ(CallsTo(kRecsRoutine)[0].r1, 50u);
    EXPECT_TRUE(CallsTo(kRemoveMatch).empty()) << "not carried by a member";

    // Member 2's carried record of 0x8100 units (entry code 146), a count
    // past a halfword's sign: one unit less, the borrow out of the high
    // byte, its copy among the game records told.
    Forget();
    const u32 carried = ActorData(2) + kDataHeldItem;
    PutActor(2);
    Put8(carried, 1);
    Put8(carried + 1, 3);
    Put16(carried + 2, 0x8100);
    Put16(carried + 4, kUnitId);
    Entry(146);
    fentest::MemoryWatch unit = WatchMemory();
    Use();
    unit.ExpectChangesWithin({{carried, carried + 6}}, {fentest::At16(carried + 2, 0x80FF)});
    ExpectCallsTo(kDecrement, {{carried}});
    ExpectCallsTo(kRemoveMatch, {});
    EXPECT_TRUE(CallsTo(kRedraw).empty());

    // The user's own carried record (party slot 0, entry code 144): its copy
    // among the game records told as well.
    Forget();
    const u32 own = d + kDataHeldItem;
    Put8(own, 1);
    Put8(own + 1, 1);
    Put16(own + 2, 3);
    Put16(own + 4, kUnitId);
    Entry(144);
    Use();
    EXPECT_EQ(Peek16(own + 2), 2u);
    ExpectCallsTo(kDecrement, {{own}});
    ExpectCallsTo(kRemoveMatch, {});
    Put8(own, 0);

    // A thrown item (class 4) of 5 is taken whole, flies in the facing direction.
    Forget();
    Put8(carried, 0x11);
    Put16(carried + 2, 5);
    Put16(carried + 4, kThrownId);
    Entry(146);
    Use();
    ExpectCallsTo(kRemoveMatch, {{carried}});
    ExpectCallsTo(kDecrement, {});
    ASSERT_EQ(throws.size(), 1u);
    EXPECT_EQ(throws[0].routine, kThrowDir);
    EXPECT_EQ(throws[0].item, (Item{0x01, 0, 5, kThrownId}));
    EXPECT_EQ(throws[0].third, e + 4);
    EXPECT_EQ(throws[0].fourth, 3u);
    // (thrower, the copy, its tile, its direction; stacked the outcome record).
    ExpectCallsTo(kThrowDir, {{e, kStackTop - 40, e + 4, 3, kStackTop - 32}});
    // Up-right from (10, 10) until the closed (13, 7): down on (12, 8).
    EXPECT_EQ(LyingOn(12, 8), (Item{0x01, 0, 5, kThrownId}));
    EXPECT_EQ(LyingOn(11, 9), Item{});
    EXPECT_GT(flightFrames, 0u);
    EXPECT_EQ(logged, Lines({kThrowMessage, kLandedText}));
    ExpectCallsTo(kSoundThree, {{e, 4}}); // the cue of the item's class

    // Thrown whole from slot 0: its copy taken out too.
    Put8(carried, 0);
    Forget();
    Put8(own, 0x11);
    Put16(own + 2, 5);
    Put16(own + 4, kThrownId);
    Entry(144);
    Use();
    ExpectCallsTo(kRemoveMatch, {{own}});
    ExpectCallsTo(kDecrement, {});
}

TEST_F(ActionItemUseTest, AFloorItemOfTwoUnitsLeavesOneAndOfOneGoesWhole) {
    for (auto [units, rest] : {std::pair{2u, 1u}, {1u, 0u}}) {
        SCOPED_TRACE(units);
        Forget();
        Put16(TileAt(11, 10), 0);
        FloorItem(0, 11, 10, 0x11, kUnitId);
        Put16(Ms(kMsKind3Data) + 2, units);
        Entry(128, 11, 10);
        Use();
        // The rest put back on its tile first, or nothing put back.
        ExpectCallsTo(kPairOp, {{d + 0x50, 1}});
        if (rest) {
            ASSERT_EQ(CallsTo(kPairOpB).size(), 2u);
            EXPECT_EQ(CallsTo(kPairOpB)[0].r0, d + 0x50);
        }
        EXPECT_EQ(LyingOn(11, 10), rest ? (Item{0x01, 0, rest, kUnitId}) : Item{});
        ASSERT_EQ(throws.size(), 1u);
        EXPECT_EQ(throws[0].item, (Item{0x01, 0, 1, kUnitId}));
    }
}

TEST_F(ActionItemUseTest, TurningAndMessages) {
    FromBagCarrying(0x30); // the random turn's id
    PlantDraws({{8, 6}});
    Use();
    EXPECT_EQ(Peek8(d + kDataDirection), 6u) << "a new random direction";
    EXPECT_EQ(DrawsTaken(), 1u) << "one draw below 8";
    // A full turn to the left from the new direction, two frames a step.
    EXPECT_EQ(facings, (std::vector<u32>{5, 5, 4, 4, 3, 3, 2, 2, 1, 1, 0, 0, 7, 7, 6, 6}));
    ExpectCallsTo(kWaits, std::vector<fentest::ArgList>(8, {2, 21})); // (frames, tag) a step
    EXPECT_EQ(Peek8(d + 0x179), 4u);
    ExpectCallsTo(kSoundIf, {{e, kSound}});
    EXPECT_EQ(logged, Lines({kUseMessage, kLandedText}));
    ExpectCallsTo(kLog, {{e, kUseMessage}}); // (entity, text id)
    EXPECT_EQ(SlotText(kLogSecond, 0), "M0") << "the user named for the message";
    ExpectCallsTo(kSoundThree, {{e, 0}});
    EXPECT_EQ(Arg(kSoundRequest, 0), (std::vector<u32>{kSound, kThreeSounds})) << "the item's sound, then cue 0";
    EXPECT_EQ(Peek8(e + kEntAnimRequest), kAnimPlain) << "back in its plain animation";
    EXPECT_EQ(Peek8(e + kEntFacingRequest), 6u) << "facing its direction";
    EXPECT_EQ(Ms8(kMsByte793), 0u) << "no trigger tile under the user";

    // Not shown: no sound, no turning, no message, +0x179 as it was.
    Forget();
    Put8(d + 0x179, 9);
    shown.clear();
    FromBagCarrying(0x30);
    Use();
    EXPECT_TRUE(CallsTo(kSoundIf).empty());
    EXPECT_EQ(Arg(kSoundRequest, 0), std::vector<u32>{kThreeSounds}) << "only the cue";
    EXPECT_TRUE(facings.empty());
    // The tile beside the aim holds the first unit: no free tile is left
    // for this one, and that is told (the place is near the view).
    EXPECT_EQ(logged, Lines({kNoRoomText})) << "only the landing's message";
    EXPECT_EQ(LyingOn(13, 14), (Item{0x01, 0, 1, kUnitId}));
    EXPECT_EQ(CallsTo(kLostEffect).size(), 1u);
    EXPECT_EQ(Peek8(d + 0x179), 9u);
}

TEST_F(ActionItemUseTest, UserOnATriggerTileSetsOffTheWave) {
    Entry(129);
    Put8(d + kDataHeldItem, 1);
    Put16(d + kDataHeldItem + 2, 1);
    Put16(d + kDataHeldItem + 4, kUnitId);
    Put16(TileAt(10, 10) + kTrFlags, 0x40);
    SetMs8(kMsAreaIndex, 0xFF); // no area: the wave is spent without spawning
    SetMs8(kMsByte40C4, 0x9C);  // the layout's byte, the wave's area mode: past 0x7F
    Ov29Through(SpawnWaveAtTriggerTile_routine.address, &SpawnWaveAtTriggerTile);
    Use();
    EXPECT_EQ(Ms8(kMsByte793), 1u) << "the grid's one wave taken";
    ExpectCallsTo(SpawnWaveAtTriggerTile_routine, {{e, 0x9C}});

    // A user that is gone by then sets nothing off.
    Forget();
    SetMs8(kMsByte793, 0);
    Put8(d + kDataHeldItem, 1);
    beforeFlight = [this] { Free(e); };
    Use();
    EXPECT_EQ(throws.size(), 1u);
    EXPECT_EQ(Ms8(kMsByte793), 0u);
}

TEST_F(ActionItemUseTest, OutcomeRecord) {
    struct Case {
        u32 kind, side, statBit;
        std::set<u32> flags;
        u32 cond66, flag0, flag1, value;
    };
    const Case cases[] = {
        {2, 0, 1, {0x2E}, 0, 0, 1, 99}, // the far bit clears flag 0 only, flag 1 beside it kept
        {0, 1, 0, {}, 0, 0, 0, 10},     {1, 1, 0, {}, 0, 0, 0, 99},     {2, 1, 0, {0x2E}, 0, 1, 1, 99},
        {3, 1, 0, {}, 0, 0, 0, 0},      {0, 0, 1, {}, 0, 0, 0, 99},     {0, 1, 1, {}, 0, 0, 0, 10},
        {0, 1, 0, {0x16}, 0, 1, 0, 99}, {2, 1, 0, {0x2E}, 1, 1, 1, 99}, {0, 1, 0, {}, 1, 1, 0, 99},
    };
    for (const Case& c : cases) {
        Forget();
        if (c.flags.empty()) {
            Entry(129);
            Put8(d + kDataHeldItem, 1);
            Put16(d + kDataHeldItem + 2, 1);
            Put16(d + kDataHeldItem + 4, kUnitId);
        } else {
            FromBagCarrying(*c.flags.begin());
        }
        Put8(d + 0xEE, c.kind);
        // Beside the kind, the hidden byte set: the kind is a byte on its own.
        Put8(d + kDataHidden, 1);
        Put8(d + kDataSide, c.side);
        Plant32(d + 0x228 + 4, c.statBit ? 1u << 4 : 0); // bit 36
        condition66 = c.cond66;
        fentest::MemoryWatch watch = WatchMemory();
        Use();
        ExpectOutcomeWidths(watch);
        ASSERT_EQ(throws.size(), 1u);
        EXPECT_EQ((std::vector<u32>{throws[0].flag0, throws[0].flag1, throws[0].value}),
                  (std::vector<u32>{c.flag0, c.flag1, c.value}))
            << c.kind << " " << c.side << " " << c.statBit << " " << c.cond66;
    }
    // Condition 111 hides the flag tests.
    Forget();
    condition111 = 1;
    condition66 = 0;
    Put8(d + 0xEE, 0);
    FromBagCarrying(0x16); // would give 99 unhidden
    Use();
    EXPECT_TRUE(CallsTo(kFlags62).empty());
    EXPECT_EQ(throws[0].value, 10u);
}

} // namespace
} // namespace item_use_test
