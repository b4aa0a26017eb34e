// The effect animation steps over a running grid mode: the animation id by
// effect, sub-value and variant, the variant and suppression tests, the
// requests handed to overlay 10 (id, kind, pixel position, point offset,
// direction), the frame waits by their kinds, the tracked slots, the waits
// while an animation runs, the lead's fade and ramp, the pose with its
// 120-pass limit and single follow-up, the two spins, the hit on a tile,
// and the pair. Overlay 10's lookups, slot test and record tables are the
// real routines over a planted effect system whose animations run for a
// test's number of frames; the action-tile code, the preparation test and
// the terrain test run for real; overlay 10's untranslated routines (the
// start routines, the per-kind lookups and the id tests), the screen mode
// and the tile routine behind CallWithEntityXY's word answer by their
// contracts.
#include <algorithm>
#include <functional>
#include <map>
#include <ostream>

#include "game/main/objects/layout.h"
#include "game/overlays/ov10/layout.h"
#include "game/overlays/ov29/effects/tests/direct_handler_fixture.h"

namespace anim_sequences_test {
namespace {
using namespace direct_handler_fixture;

// Overlay 10's tables and the effect system behind their pool words.
constexpr u32 kRec24 = 0x02290000, kFxVar = 0x022A8000, kFxSystem = 0x022A8100;
constexpr u32 kRec24Pool = 0x022BFEC4, kSpecialIdPool = 0x022BFE08;
// Records of the test: default point records, display table and variable,
// the kind table, the resource table, the object-record point table.
constexpr u32 kDefaults = 0x02298000, kDisplayTable = 0x02298100, kDisplayVar = 0x02298200, kKindPointer = 0x02298300,
              kKinds = 0x022B0000, kResBlock = 0x022A0000, kResTable = 0x022A0100, kPointTable = 0x0229E000,
              kObjectKey = 0x0229E100, kTileRoutine = 0x0228F200, kGroupCheck = 0x0228F300;

constexpr u32 kKindPoint = Ov10KindAnimPoint_routine.address, kPoseCode = Ov10AnimPoseCode_routine.address,
              kSoundId = Ov10AnimSoundId_routine.address, kLeadValue = Ov10LeadAnimValue_routine.address,
              kFadeTest = Ov10LeadFadeIdTest_routine.address, kSetupTest = Ov10SetupAfterPoseTest_routine.address,
              kAtHeld = Ov10UseAnimAtHeldEntity_routine.address, kNeedsScreen = Ov10AnimNeedsScreen_routine.address,
              kStartLead = Ov10StartLeadAnim_routine.address, kStartHit = Ov10StartHitAnim_routine.address,
              kStartFollowUp = Ov10StartFollowUpAnim_routine.address;
constexpr u32 kTargetCheck = EffectTargetCheckB_routine.address, kScreenMode = SetScreenMode_routine.address,
              kSetup = WaitEffectsDone_routine.address;
constexpr u32 kNoPoint = 0xFFFFFFFF, kNoSound = 0x3F00;
constexpr u32 kUserKind = 0x187, kTargetKind = 0x209;

// A request as overlay 10's start routine received it.
struct Request {
    u32 anim, kind, x, y, pointX, pointY, direction, zero;
    bool operator==(const Request&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Request& q) {
    return os << "{" << q.anim << " k" << q.kind << " (" << q.x << "," << q.y << ") p(" << q.pointX << "," << q.pointY
              << ") d" << q.direction << " " << q.zero << "}";
}
struct Started {
    u32 routine, handle;
    Request request;
};

class EffectAnimTest : public DirectHandlerFixture {
protected:
    void SetUp() override {
        DirectHandlerFixture::SetUp();
        // Overlay 10's records: 24 bytes by animation id (lead figure,
        // follow-up, hit animation), 28 by hit animation (point index +0x19).
        Plant32(kRec24Pool, kRec24);
        Fill(kRec24, 24 * 0x240, 0);
        Plant32(kSpecialIdPool, 0x1FF);
        // The effect system: 32 records, every handle free.
        Plant32(kFxVar, kFxSystem);
        for (u32 pool : {0x022BF960u, 0x022BE9E4u, 0x022BF008u}) Plant32(pool, kFxVar);
        Fill(kFxSystem, ov10::kFxRecords * ov10::kFxRecordBytes, 0);
        for (u32 i = 0; i < ov10::kFxRecords; i++) Plant32(FxRecord(i) + ov10::kFxHandle, 0xFFFFFFFF);
        // The tracked slots, all free.
        Plant32(0x022E6DCC, kModeStatePointerWord);
        for (u32 s = 0; s < 3; s++) SetMs32(kMsRecords618 + 16 * s, 0xFFFFFFFF);
        // The shown level table, the display level record and the mode flag byte.
        for (u32 pool : {0x022DE604u, 0x022DE5ECu}) PlantVariable(pool, kVias + 0x600);
        Fill(kVias + 0x600, 8, 0);
        for (u32 pool : {0x022ED0D0u, 0x022ED0F0u}) Plant32(pool, kVias + 0x680);
        Fill(kVias + 0x680, 8, 0);
        Plant32(0x022E356C, kVias + 0x6C0);
        Put8(kVias + 0x6C0, 0);
        // Default point records of the four routines.
        Fill(kDefaults, 0x40, 0);
        for (u32 pool : {0x023250D0u, 0x02325608u, 0x023258E8u, 0x02325B0Cu}) Plant32(pool, kDefaults);
        for (u32 i = 0; i < 8; i++) Put16(kDefaults + 2 * i, 0x170 + i); // past a byte: copied whole
        Plant32(0x0232560C, kModeStatePointerWord);
        // The pose's resource: the kind table, the cached key of the mode's
        // display object, the resource table and its group check.
        Plant32(0x02052720, kKindPointer);
        Plant32(kKindPointer, kKinds);
        Fill(kKinds, 68 * 0x210, 0); // past both entities' kinds
        Plant32(0x022F6FFC, kObjectKey);
        Plant32(0x0201DA9C, kResBlock);
        Plant32(kResBlock + objects::kResGlobalTable, kResTable);
        Fill(kResTable, 56 * 8, 0);
        Plant32(0x0201DAA0, kGroupCheck);
        Fake(kGroupCheck, [this](u32* r) {
            groupChecks.push_back({r[0], r[1]});
            return groupAnswer;
        });
        // The tile under an entity through CallWithEntityXY's word.
        Plant32(0x022E163C, kTileRoutine);
        Fake(kTileRoutine, [this](u32* r) {
            tileAsked.push_back({r[0], r[1]});
            return kVias + 0x700;
        });
        Put16(kVias + 0x700, 0);
        // Overlay 10's untranslated routines by their contracts.
        Ov10Fake(kKindPoint, [this](u32*) { return point; });
        Ov10Fake(kPoseCode, [this](u32*) { return poseCode; });
        // Only r0 is its result: r1 comes back holding the no-sound value.
        Ov10Fake(kSoundId, [this](u32* r) {
            r[1] = kNoSound;
            return sound;
        });
        Ov10Fake(kLeadValue, [](u32* r) { return 0x1000 + r[0]; });
        Ov10Fake(kFadeTest, [this](u32*) { return fade; });
        Ov10Fake(kSetupTest, [](u32*) { return 0u; });
        Ov10Fake(kAtHeld, [this](u32* r) {
            EXPECT_EQ(r[1], 1u);
            return atHeld;
        });
        Ov10Fake(kNeedsScreen, [this](u32*) { return needsScreen; });
        for (u32 start : {kStartLead, kStartHit, kStartFollowUp})
            Ov10Fake(start, [this, start](u32* r) { return Start(start, r[0]); });
        Ov29Double(kScreenMode);
        // Each frame the running animations count down; the pose's object
        // reports by the script.
        for (u32 step : {grid_services::kStepPlain, grid_services::kStepRedraw})
            Ov29Fake(step, [this](u32* r) { Frame(r[0]); });
        Plant32(user + kEntKind, kKindActor);
        Put8(user + kEntActive, 1);
        Put8(target + kEntActive, 1);
        // Kinds past a byte (the user's low byte past 0x7F): the whole halfword counts.
        Put16(u + kDataKindId, kUserKind);
        Put16(d + kDataKindId, kTargetKind);
        Plant32(user + kEntPixelX, 0x12345);
        Plant32(user + kEntPixelY, 0x6789A);
        Plant32(target + kEntPixelX, static_cast<u32>(-0x1000));
        Plant32(target + kEntPixelY, 0x20000);
        Put8(u + kDataDirection, 3);
        // The mode shows effects and has no display object of its own; the
        // view centres on (0, 0) and follows nobody; the user neither moves
        // nor holds a +0xD2 state.
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsRestoreByte1A245, 0);
        SetMs16(kMsModeObject, 0);
        PlantZero(Ms(kMsViewCentre), 4);
        SetMs32(kMsFollowed, 0);
        Plant32(user + kEntMotion, 0);
        Put8(u + kDataStatusD2, 0);
        EffectId(40);
        ForgetCalls();
    }

    void OverlayFake10(u32 address, std::function<u32(u32*)> body) {
        OverlayDouble(10, address, fentest::ResultOf(std::move(body)));
    }
    template <class Body>
    void Ov10Fake(u32 address, Body body) {
        OverlayFake10(address, std::function<u32(u32*)>(std::move(body)));
    }
    static constexpr u32 FxRecord(u32 i) { return kFxSystem + i * ov10::kFxRecordBytes; }
    u32 Start(u32 routine, u32 request) {
        const u32 handle = 0x100 + static_cast<u32>(started.size());
        Request q{Peek16(request),     Peek16(request + 2),  Peek16(request + 4),  Peek16(request + 6),
                  Peek16(request + 8), Peek16(request + 10), Peek32(request + 12), Peek32(request + 16)};
        started.push_back({routine, handle, q});
        // The animation's record, running until its frames are over.
        const u32 i = static_cast<u32>(started.size()) % ov10::kFxRecords;
        Plant32(FxRecord(i) + ov10::kFxHandle, handle);
        Put8(FxRecord(i) + ov10::kFxNoWait, 0);
        runningFor[i] = runFrames;
        if (runFrames == 0) Plant32(FxRecord(i) + ov10::kFxHandle, 0xFFFFFFFF);
        return handle;
    }
    void Frame(u32 tag) {
        frames.push_back(tag);
        for (auto& [i, left] : runningFor)
            if (left > 0 && --left == 0) Plant32(FxRecord(i) + ov10::kFxHandle, 0xFFFFFFFF);
        if (onFrame) onFrame(static_cast<u32>(frames.size()));
    }
    // Animation id `id`'s record in overlay 10's 24-byte table.
    void Record24(u32 id, s32 lead, s32 followUp, s32 hitAnim) {
        Put16(kRec24 + 24 * id, static_cast<u32>(lead));
        Put16(kRec24 + 24 * id + 2, static_cast<u32>(followUp));
        Put16(kRec24 + 24 * id + 4, static_cast<u32>(hitAnim));
    }
    // Hit animation n's point index (its 28-byte record's signed byte +0x19).
    void HitPoint(u32 n, u32 index) { Put8(grid_services::kEffectDefs + 28 * n + 0x19, index); }
    // `entity`'s object record showing image 1 with point i at (10 i + 1, 10 i + 2),
    // offset by (100, 200).
    void ObjectPoints(u32 entity) {
        const u32 obj = entity + kEntObject;
        Put16(obj + objects::kObjState, objects::kStateLive);
        Put16(obj + objects::kObjImage, 1);
        Plant32(obj + objects::kObjPoints, kPointTable);
        Put16(obj + objects::kObjOffsetX, 100);
        Put16(obj + objects::kObjOffsetY, 200);
        for (u32 i = 0; i < 4; i++) {
            Put16(kPointTable + 16 + 4 * i, 10 * i + 1);
            Put16(kPointTable + 16 + 4 * i + 2, 10 * i + 2);
        }
    }
    // A tracked slot's (handle, entity, kind).
    std::vector<u32> Tracked(u32 s) {
        const u32 at = kModeStateBlock + kMsRecords618 + 16 * s;
        return {Peek32(at), Peek32(at + 12), Peek32(at + 4)};
    }
    // Slot s as the tracking leaves it: the handle, the kind, the entity and
    // overlay 10's byte for the handle (its record's no-wait byte, 0 here,
    // while it runs; -1 once it is over).
    std::vector<fentest::ChangedBytes> SlotRows(u32 s, u32 handle, u32 entity, u32 kind, bool running) {
        const u32 at = Ms(kMsRecords618) + 16 * s;
        return {fentest::At32(at, handle), fentest::At32(at + 4, kind), fentest::At8(at + 8, running ? 0 : 0xFF),
                fentest::At32(at + 12, entity)};
    }
    // The whole change of the tracking slots and both entities with their data.
    void ExpectSlotsAndEntities(fentest::MemoryWatch& watch, const std::vector<fentest::ChangedBytes>& rows) {
        watch.ExpectChangesWithin({{Ms(kMsRecords618), Ms(kMsRecords618) + 3 * 16},
                                   {user, user + 184},
                                   {target, target + 184},
                                   {u, u + kDataBytes},
                                   {d, d + kDataBytes}},
                                  rows);
    }
    u32 Run(const fen::Routine& routine, std::initializer_list<u32> args) {
        ForgetCalls();
        frames.clear();
        started.clear();
        runningFor.clear();
        return Call(routine, args).r0;
    }
    u32 Level() { return Peek8(kVias + 0x684); }
    static constexpr u32 KindOffset(u32 kind) { return kKinds + 68 * kind + 0x10; }
    // The request each animation player builds: the bottom of its frame, under
    // the nine saved registers and its 24 bytes.
    static constexpr u32 kFrameRequest = kStackTop - 9 * 4 - 24;
    // The pose passes so far (frames of wait kind 0x59).
    u32 PoseFrames() const { return static_cast<u32>(std::count(frames.begin(), frames.end(), 0x59u)); }
    s32 ShownLevel(u32 index) { return static_cast<s16>(Peek16(kVias + 0x600 + 2 + 2 * index)); }

    u32 point = kNoPoint, poseCode = 3, sound = kNoSound, fade = 0, atHeld = 0, needsScreen = 0;
    u32 groupAnswer = 0, runFrames = 0;
    std::vector<u32> frames;
    std::vector<Started> started;
    std::map<u32, u32> runningFor;
    std::function<void(u32)> onFrame;
    std::vector<std::pair<u32, u32>> groupChecks, tileAsked;
};

TEST_F(EffectAnimTest, AnimationIdByEffectSubValueAndVariant) {
    const u32 pools[] = {0x02325C44, 0x02325C48, 0x02325C4C, 0x02325C50, 0x02325C54, 0x02325C58,
                         0x02325C5C, 0x02325C60, 0x02325C64, 0x02325C68, 0x02325C6C, 0x02325C74};
    for (u32 pool : pools) Plant32(pool, 0x2000 + (pool & 0xFF));
    Plant32(0x02325C70, 400);
    const struct {
        u32 id, sub, variant, anim;
    } cases[] = {
        {31, 1, 0, 0x2044},  {31, 2, 1, 0x2048},  {31, 4, 0, 0x204C},  {31, 5, 0, 0x220},   {31, 7, 1, 0x220},
        {31, 0, 1, 31},      {31, 3, 0, 31},      {31, 6, 1, 31},      {31, 8, 1, 31}, // the sub-value only
        {8, 0, 1, 0x2054},   {25, 9, 1, 0x2058},  {60, 0, 1, 0x224},   {75, 0, 1, 0x205C},  {100, 0, 1, 0x2060},
        {151, 0, 1, 0x2074}, {153, 0, 1, 0x228},  {156, 0, 1, 0x2050}, {205, 0, 1, 0x2064}, {227, 0, 1, 0x2068},
        {237, 0, 1, 0x22C},  {348, 0, 1, 0x206C}, {400, 0, 1, 0x230},  {8, 0, 0, 8},        {400, 0, 0, 400},
        {41, 1, 1, 41},      {0, 0, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallChanging(EffectAnimId_routine, {c.id, c.sub, c.variant}, {}), c.anim)
            << c.id << " " << c.sub << " " << c.variant;
}

TEST_F(EffectAnimTest, VariantTests) {
    const auto variant = [&](u32 id) {
        EffectId(id);
        ForgetCalls();
        return CallChanging(EffectVariantApplies_routine, {user, kEntry}, {});
    };
    // 237 on a kind-1 entity: its kind bytes alone.
    for (u32 at : {0u, 1u}) {
        Put16(u + kDataKindBytes, 14u << (8 * at));
        EXPECT_EQ(variant(237), 1u);
    }
    Put16(u + kDataKindBytes, 0x0D0F);
    EXPECT_EQ(variant(237), 0u);
    EXPECT_TRUE(CallsTo(kTargetCheck).empty());
    // On any other kind the preparation test decides: the state table pairs
    // the effect with the user's +0xD2 value (0) or not.
    Plant32(user + kEntKind, kKindSpecial);
    Put16(u + kDataKindBytes, 14);
    EXPECT_EQ(variant(237), 0u);
    ExpectCallsTo(kTargetCheck, {{user, kEntry}});
    Plant32(user + kEntKind, 0x10000 | kKindActor); // kind 1 in the low half only is another kind
    EXPECT_EQ(variant(237), 0u);
    Plant32(user + kEntKind, kKindSpecial);
    PairState(237, 0);
    EXPECT_EQ(variant(237), 1u);
    Plant32(user + kEntKind, kKindActor);
    // 25 and 227: not under status +0xBD values 1, 3, 5.
    for (u32 id : {25u, 227u}) {
        Put8(u + kDataStatusBD, 3);
        EXPECT_EQ(variant(id), 0u);
        Put8(u + kDataStatusBD, 2);
        EXPECT_EQ(variant(id), 1u);
        EXPECT_TRUE(CallsTo(kTargetCheck).empty());
    }
    // 151: tile code 1, else the preparation test.
    SetMs8(kMsEventByteCD38, 1);
    EXPECT_EQ(variant(151), 1u);
    SetMs8(kMsEventByteCD38, 2);
    EXPECT_EQ(variant(151), 0u);
    ExpectCallsTo(kTargetCheck, {{user, kEntry}});
    PairState(40, 0);
    EXPECT_EQ(variant(40), 1u);
}

TEST_F(EffectAnimTest, TilesThatSuppressTwoEffects) {
    Put16(user + kEntTileX, 12);
    Put16(user + kEntTileY, 7);
    // 156 by the terrain test: classes 0, 1 and 3 suppress it, class 2 (which
    // the grid kind keeps entities off) does not.
    const struct {
        u32 id, flags, suppressed;
    } cases[] = {
        {156, 0, 1}, {156, 3, 1}, {156, 2, 0}, {8, 1, 0}, {8, 0x0101, 0}, {8, 2, 1}, {8, 0, 1}, {40, 0, 0},
    };
    for (const auto& c : cases) {
        EffectId(c.id);
        Put16(kVias + 0x700, c.flags);
        tileAsked.clear();
        EXPECT_EQ(CallChanging(EffectAnimSuppressed_routine, {user, kEntry}, {}), c.suppressed)
            << c.id << " " << c.flags;
        if (c.id == 156 || c.id == 8) {
            ASSERT_EQ(tileAsked.size(), 1u);
            EXPECT_EQ(tileAsked[0], std::make_pair(12u, 7u)) << "the user's tile";
        } else {
            EXPECT_TRUE(tileAsked.empty());
        }
    }
}

TEST_F(EffectAnimTest, ScreenPreparedOnlyWhenOverlay10AsksForIt) {
    const u32 request = kVias + 0x800;
    fentest::MemoryWatch own = WatchMemory();
    Run(PrepareEffectAnimScreen_routine, {request, 1});
    own.ExpectStores({});
    EXPECT_TRUE(frames.empty());
    ExpectCallsTo(kScreenMode, {});
    ExpectCallsTo(kNeedsScreen, {{request}});
    needsScreen = 1;
    fentest::MemoryWatch own2 = WatchMemory();
    Run(PrepareEffectAnimScreen_routine, {request, 0});
    own2.ExpectStores({});
    EXPECT_EQ(frames, std::vector<u32>{0x5D});
    EXPECT_TRUE(CallsTo(kScreenMode).empty());
    fentest::MemoryWatch own3 = WatchMemory();
    Run(PrepareEffectAnimScreen_routine, {request, 1});
    own3.ExpectStores({});
    EXPECT_EQ(frames, (std::vector<u32>{0x5D, 0x5C}));
    // The run asks of the request; the mode set only when the flag asks for it.
    ExpectCallsTo(kNeedsScreen, {{request}});
    ExpectCallsTo(kScreenMode, {{5}});
}

TEST_F(EffectAnimTest, FollowUpNeedsAnAnimationAndItsRecord) {
    const u32 request = kVias + 0x800;
    Ov29Through(PrepareEffectAnimScreen_routine.address, &PrepareEffectAnimScreen);
    Fill(request, 20, 0);
    Record24(40, 0, 1, 0);
    fentest::MemoryWatch none = WatchMemory();
    Run(StartEffectFollowUpAnimation_routine, {request, user, kEntry, 0});
    ExpectSlotsAndEntities(none, {});
    EXPECT_TRUE(started.empty()) << "the request names no animation";
    Put16(request, 40);
    Record24(40, 0, 0, 0);
    fentest::MemoryWatch noFollowUp = WatchMemory();
    Run(StartEffectFollowUpAnimation_routine, {request, user, kEntry, 0});
    ExpectSlotsAndEntities(noFollowUp, {});
    EXPECT_TRUE(started.empty()) << "the record has no follow-up";
    Record24(40, 0, 1, 0);
    fentest::MemoryWatch watch = WatchMemory();
    Run(StartEffectFollowUpAnimation_routine, {request, user, kEntry, 1});
    // The first free slot tracks the user's follow-up.
    ExpectSlotsAndEntities(watch, SlotRows(0, 0x100, user, 1, false));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].routine, kStartFollowUp);
    EXPECT_EQ(started[0].request.anim, 40u);
    EXPECT_EQ(frames, std::vector<u32>{0x5A});
    EXPECT_EQ(Tracked(0), (std::vector<u32>{0x100, user, 1}));
    ExpectCallsTo(PrepareEffectAnimScreen_routine.address, {{request, 1}}); // (request, switch flag)
    // An animation and a follow-up past a byte, their low bytes 0: each
    // halfword is tested whole.
    Put16(request, 0x300);
    Record24(40, 0, 0x100, 0);
    started.clear();
    Run(StartEffectFollowUpAnimation_routine, {request, user, kEntry, 1});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].request.anim, 0x300u);
}

TEST_F(EffectAnimTest, LeadAnimationRequestAndTracking) {
    Record24(40, 5, 0, 0);
    Ov29Through(PrepareEffectAnimScreen_routine.address, &PrepareEffectAnimScreen);
    fentest::MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(PlayEffectLeadAnimation_routine, {user, kEntry, 1}), 0x1000u + 40);
    // The first free slot takes the lead; the others, both entities and their data stay.
    ExpectSlotsAndEntities(watch, SlotRows(0, 0x100, user, 5, false));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].routine, kStartLead);
    // No point: the default record's halfwords +8 and +0x0A.
    EXPECT_EQ(started[0].request, (Request{40, kUserKind, 0x123, 0x678, 0x174, 0x175, 3, 0}));
    EXPECT_EQ(frames, std::vector<u32>{0x58});
    EXPECT_EQ(Tracked(0), (std::vector<u32>{0x100, user, 5}));
    // The screen readied for the request at the bottom of the routine's
    // frame, with the switch flag set.
    ExpectCallsTo(PrepareEffectAnimScreen_routine.address, {{kFrameRequest, 1}});
    // The lead's value by the animation, the fade test by the effect id.
    ExpectCallsTo(kLeadValue, {{40}});
    ExpectCallsTo(kFadeTest, {{40}});
    // The animation id worked out for the user at each of its four uses: (entity).
    ExpectCallsTo(AmbientIndexFor_routine.address, {{user}, {user}, {user}, {user}});
    // The point index comes with the variant forced on.
    point = 2;
    ObjectPoints(user);
    Run(PlayEffectLeadAnimation_routine, {user, kEntry, 1});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].request.pointX, 121u);
    EXPECT_EQ(started[0].request.pointY, 222u);
    const auto points = CallsTo(kKindPoint);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].r0, kUserKind) << "the user's kind";
    EXPECT_EQ(points[0].r1, 40u);
    // An effect id past a signed halfword (its own animation id): the
    // unsigned halfword to every lookup and into the request. The kind a
    // signed halfword with bit 15 set: sign-extended to overlay 10.
    constexpr u32 kHighId = 0x8123, kHighKind = 0x8000 | kUserKind;
    Put16(u + kDataKindId, kHighKind);
    EffectId(kHighId);
    Record24(kHighId, 5, 0, 0);
    point = kNoPoint;
    Plant32(kSpecialIdPool, kHighId); // ramped: the mode flag byte shows the id matched
    Put8(kVias + 0x6C0, 0);
    Put8(kVias + 0x684, 255);
    EXPECT_EQ(Run(PlayEffectLeadAnimation_routine, {user, kEntry, 1}), 0x1000u + kHighId);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].request, (Request{kHighId, kHighKind, 0x123, 0x678, 0x174, 0x175, 3, 0}));
    ExpectCallsTo(kLeadValue, {{kHighId}});
    ExpectCallsTo(kFadeTest, {{kHighId}});
    ExpectCallsTo(kKindPoint, {{0xFFFF0000 | kHighKind, kHighId}}); // (kind id, animation id)
    EXPECT_EQ(Peek8(kVias + 0x6C0), 1u);
}

TEST_F(EffectAnimTest, LeadValueWithoutPlaying) {
    Record24(40, 5, 0, 0);
    const struct { u32 play, figure, active; } cases[] = {{0, 5, 1}, {1, 0, 1}, {1, 5, 0}};
    for (const auto& c : cases) {
        Record24(40, static_cast<s32>(c.figure), 0, 0);
        Put8(user + kEntActive, c.active);
        EXPECT_EQ(Run(PlayEffectLeadAnimation_routine, {user, kEntry, c.play}), 0x1000u + 40);
        EXPECT_TRUE(started.empty());
        EXPECT_TRUE(frames.empty());
    }
    // A suppressed animation: effect id 8 off a type-1 tile.
    Put8(user + kEntActive, 1);
    Record24(8, 5, 0, 0);
    EffectId(8);
    Put16(kVias + 0x700, 2);
    EXPECT_EQ(Run(PlayEffectLeadAnimation_routine, {user, kEntry, 1}), 0x1008u);
    EXPECT_TRUE(started.empty());
}

TEST_F(EffectAnimTest, LeadFadesEntryOneWhileItRuns) {
    Record24(40, 5, 0, 0);
    fade = 1;
    runFrames = 10;
    Put16(kVias + 0x604, 100); // level of entry 1
    Run(PlayEffectLeadAnimation_routine, {user, kEntry, 1});
    // 100 -> 68 -> 36 -> 4 -> 0, then the fade ends: no more waiting.
    EXPECT_EQ(frames, (std::vector<u32>{0x58, 0x26, 0x26, 0x26, 0x26}));
    EXPECT_EQ(ShownLevel(1), 0);
    // A level of whole steps: 64 -> 32 -> 0, the step that reaches 0 ends the fade.
    Put16(kVias + 0x604, 64);
    Run(PlayEffectLeadAnimation_routine, {user, kEntry, 1});
    EXPECT_EQ(frames, (std::vector<u32>{0x58, 0x26, 0x26}));
    EXPECT_EQ(ShownLevel(1), 0);
    // An animation that ends first (two frames after its start) stops the
    // fade where it is.
    runFrames = 2;
    Put16(kVias + 0x604, 200);
    Run(PlayEffectLeadAnimation_routine, {user, kEntry, 1});
    EXPECT_EQ(frames, (std::vector<u32>{0x58, 0x26, 0x26}));
    EXPECT_EQ(ShownLevel(1), 136);
    // Without the fade nothing waits for the animation.
    fade = 0;
    runFrames = 10;
    Run(PlayEffectLeadAnimation_routine, {user, kEntry, 1});
    EXPECT_EQ(frames, std::vector<u32>{0x58});
}

TEST_F(EffectAnimTest, RampedEffectsBringTheDisplayLevelUp) {
    const struct {
        u32 from;
        std::vector<u32> levels;
    } cases[] = {{200, {232, 255}}, {223, {255, 255}}, {255, {255}}, {0, {32, 64, 96, 128, 160, 192, 224, 255}}};
    for (u32 id : {101u, 444u, 0x1FFu}) {
        EffectId(id);
        Record24(id, 5, 0, 0);
        for (const auto& c : cases) {
            Put8(kVias + 0x684, c.from);
            Put8(kVias + 0x6C0, 0);
            std::vector<u32> levels;
            onFrame = [&](u32) {
                if (frames.back() == 0x26) levels.push_back(Level());
            };
            Run(PlayEffectLeadAnimation_routine, {user, kEntry, 1});
            onFrame = nullptr;
            EXPECT_EQ(levels, c.levels) << id << " from " << c.from;
            EXPECT_EQ(Peek8(kVias + 0x6C0), 1u) << "the mode flag byte";
        }
    }
    // Not for a faded effect.
    EffectId(101);
    fade = 1;
    Put8(kVias + 0x684, 0);
    Run(PlayEffectLeadAnimation_routine, {user, kEntry, 1});
    EXPECT_EQ(Level(), 0u);
}

TEST_F(EffectAnimTest, HitOnTheTargetWaitsWhileItRuns) {
    Record24(40, 0, 0, 6);
    HitPoint(6, 0xFF);
    runFrames = 3;
    fentest::MemoryWatch watch = WatchMemory();
    Run(PlayEffectTargetAnimation_routine, {user, target, kEntry, 0});
    ExpectSlotsAndEntities(watch, SlotRows(0, 0x100, target, 6, true));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].routine, kStartHit);
    // The target's kind and position (pixel words shifted right, signed),
    // the default record's first pair, no direction.
    EXPECT_EQ(started[0].request, (Request{40, kTargetKind, 0xFFF0, 0x200, 0x170, 0x171, 0, 0}));
    EXPECT_EQ(frames, (std::vector<u32>{0x5B, 0x28, 0x28})) << "waits while the slot test says it runs";
    EXPECT_EQ(Tracked(0), (std::vector<u32>{0x100, target, 6}));
    // The hit record's point on the target's object.
    HitPoint(6, 3);
    ObjectPoints(target);
    runFrames = 0;
    Run(PlayEffectTargetAnimation_routine, {user, target, kEntry, 0});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].request.pointX, 131u);
    EXPECT_EQ(started[0].request.pointY, 232u);
    EXPECT_EQ(frames, std::vector<u32>{0x5B});
}

TEST_F(EffectAnimTest, HitOnABareTileOrAlongTheUser) {
    const u32 position = kVias + 0x900;
    HitPoint(6, 0xFF);
    Put16(position, 4);
    Put16(position + 2, 3);
    Record24(40, 0, 0, 6);
    Free(target);
    Ov29Through(EntityNearViewCentre_routine.address, &EntityNearViewCentre);
    Run(PlayEffectTargetAnimation_routine, {user, target, kEntry, position});
    ExpectCallsTo(EntityNearViewCentre_routine, {{position}}); // the bare tile's position
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].request, (Request{40, 1, 24 * 4 + 12, 24 * 3 + 16, 0x170, 0x171, 0, 0}));
    // Not near the view centre: nothing.
    Put16(position, 30);
    Run(PlayEffectTargetAnimation_routine, {user, target, kEntry, position});
    EXPECT_TRUE(started.empty());
    // Animation 500 has no tile form; on a target it and 80 take the user's direction.
    Put16(position, 4);
    Record24(500, 0, 0, 6);
    Record24(80, 0, 0, 6);
    for (u32 anim : {500u, 80u}) {
        EffectId(anim);
        Free(target);
        Run(PlayEffectTargetAnimation_routine, {user, target, kEntry, position});
        EXPECT_EQ(started.size(), anim == 500 ? 0u : 1u) << anim;
        Plant32(target + kEntKind, kKindSpecial);
        Put8(u + kDataDirection, 0x0B);
        Run(PlayEffectTargetAnimation_routine, {user, target, kEntry, position});
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].request.direction, 3u) << anim;
    }
    // No hit animation in the record: nothing.
    Record24(80, 0, 0, 0);
    Run(PlayEffectTargetAnimation_routine, {user, target, kEntry, position});
    EXPECT_TRUE(started.empty());
}

TEST_F(EffectAnimTest, HitScreenAndBoxWhenOverlay10AsksForIt) {
    Record24(40, 0, 0, 6);
    needsScreen = 1;
    Ov29Through(WaitMessageBoxFree_routine.address, &WaitMessageBoxFree);
    Run(PlayEffectTargetAnimation_routine, {user, target, kEntry, 0});
    // Overlay 10 asked about the request at the bottom of the routine's frame.
    ExpectCallsTo(kNeedsScreen, {{kFrameRequest}});
    ExpectCallsTo(WaitMessageBoxFree_routine.address, {{0x5D}}); // the box's wait, with the frame's
    EXPECT_EQ(frames, (std::vector<u32>{0x5D, 0x5B}));
    EXPECT_TRUE(CallsTo(kScreenMode).empty()) << "the hit keeps the screen's mode";
}

TEST_F(EffectAnimTest, PairOnTargetAndUserWaitsForTheTarget) {
    Record24(40, 0, 0, 6);
    HitPoint(6, 0xFF);
    runFrames = 2;
    fentest::MemoryWatch watch = WatchMemory();
    Run(PlayEffectPairAnimation_routine, {user, target, kEntry});
    ExpectSlotsAndEntities(watch, SlotRows(0, 0x100, target, 6, true) + SlotRows(1, 0x101, user, 6, true));
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].request, (Request{40, kTargetKind, 0xFFF0, 0x200, 0x176, 0x177, 0, 0})) << "the target's";
    EXPECT_EQ(started[1].request, (Request{40, kUserKind, 0x123, 0x678, 0x176, 0x177, 0, 0})) << "the user's";
    EXPECT_EQ(frames, (std::vector<u32>{0x5B, 0x28}));
    EXPECT_EQ(Tracked(0), (std::vector<u32>{0x100, target, 6}));
    EXPECT_EQ(Tracked(1), (std::vector<u32>{0x101, user, 6}));
    // One point index for both, each on its own object.
    HitPoint(6, 1);
    ObjectPoints(target);
    ObjectPoints(user);
    Put16(user + kEntObject + objects::kObjOffsetX, 50);
    runFrames = 0;
    for (u32 s = 0; s < 3; s++) SetMs32(kMsRecords618 + 16 * s, 0xFFFFFFFF);
    Run(PlayEffectPairAnimation_routine, {user, target, kEntry});
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].request.pointX, 111u);
    EXPECT_EQ(started[1].request.pointX, 61u);
    EXPECT_EQ(started[1].request.pointY, 212u);
    // The variant test's answer picks both animations: 237's own or its variant's.
    EffectId(237);
    const struct { u32 kindBytes, variant, anim; } variants[] = {{0x0D0F, 0, 237}, {14, 1, 0x22C}};
    for (const auto& v : variants) {
        Put16(u + kDataKindBytes, v.kindBytes);
        Put16(Data(target) + kDataKindBytes, variants[1 - v.variant].kindBytes); // the user's answer counts
        Record24(v.anim, 0, 0, 6);
        Run(PlayEffectPairAnimation_routine, {user, target, kEntry});
        ASSERT_EQ(started.size(), 2u) << v.variant;
        EXPECT_EQ(started[0].request.anim, v.anim) << v.variant;
        EXPECT_EQ(started[1].request.anim, v.anim) << v.variant;
    }
    EffectId(40);
    // The user's tile suppresses effect 8: nothing, whatever the target stands on.
    Record24(8, 0, 0, 6);
    EffectId(8);
    Put16(kVias + 0x700, 2);
    Put16(user + kEntTileX, 12);
    Put16(user + kEntTileY, 7);
    Put16(target + kEntTileX, 3);
    Put16(target + kEntTileY, 4);
    tileAsked.clear();
    Run(PlayEffectPairAnimation_routine, {user, target, kEntry});
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(tileAsked, (std::vector<std::pair<u32, u32>>{{12, 7}})) << "the user's tile";
    // Either one unseen: nothing.
    Put8(target + kEntActive, 0);
    Run(PlayEffectPairAnimation_routine, {user, target, kEntry});
    EXPECT_TRUE(started.empty());
}

TEST_F(EffectAnimTest, PoseWaitsUpTo120PassesAndFollowsUpOnce) {
    Record24(40, 0, 1, 0);
    Put16(u + kDataKindId, 0x107); // a kind above 255: its whole halfword goes into the request
    poseCode = 3;
    // The object reports the follow-up point from the 3rd frame on, finished never.
    onFrame = [&](u32 n) {
        if (n >= 3) Plant32(user + kEntObject + objects::kObjFlagsSeen, 2);
    };
    Put8(user + kEntAnimStep, 1);
    Put16(user + kEntGfxResource, 2);
    Run(PlayEffectUseAnimation_routine, {user, kEntry});
    onFrame = nullptr;
    EXPECT_EQ(PoseFrames(), 121u) << "one wait, then 120 passes";
    ASSERT_EQ(started.size(), 1u) << "the follow-up starts once";
    EXPECT_EQ(started[0].routine, kStartFollowUp);
    EXPECT_EQ(started[0].request, (Request{40, 0x107, 0x123, 0x678, 0x172, 0x173, 3, 0}));
    EXPECT_EQ(Peek8(user + 0xAE), 3u) << "the pose";
    EXPECT_EQ(Peek8(user + kEntDisplayed), 0u);
    ASSERT_EQ(groupChecks.size(), 1u) << "the held resource's group";
    // Overlay 10's pose code and sound by (kind, animation), its set-up test
    // by the effect id.
    ExpectCallsTo(kPoseCode, {{0x107, 40}});
    ExpectCallsTo(kSoundId, {{0x107, 40}});
    ExpectCallsTo(kSetupTest, {{40}});
    const auto held = CallsTo(kAtHeld);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(held[0].r0, kFrameRequest) << "the request at the bottom of the routine's frame";
    // The animation id is worked out for the user at each use.
    const auto ambient = CallsTo(AmbientIndexFor_routine.address);
    ASSERT_GE(ambient.size(), 4u);
    for (const auto& c : ambient) EXPECT_EQ(c.r0, user);
    // A point index of the user's kind places the follow-up at the object's point;
    // a follow-up past a byte (low byte 0) is one. The kind, a signed
    // halfword, goes to overlay 10 sign-extended.
    Put16(u + kDataKindId, 0x8107);
    point = 2;
    ObjectPoints(user);
    Record24(40, 0, 0x100, 0);
    onFrame = [&](u32 n) {
        if (n >= 3) Plant32(user + kEntObject + objects::kObjFlagsSeen, 2);
    };
    Run(PlayEffectUseAnimation_routine, {user, kEntry});
    onFrame = nullptr;
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].request.pointX, 121u);
    EXPECT_EQ(started[0].request.pointY, 222u);
    const auto points = CallsTo(kKindPoint);
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back().r0, 0xFFFF8107u) << "the user's kind";
    EXPECT_EQ(points.back().r1, 40u);
}

TEST_F(EffectAnimTest, PoseEndsWhenTheObjectFinishesOrTheEntityIsDrawn) {
    Record24(40, 0, 1, 0);
    Put8(user + kEntAnimStep, 1);
    for (u32 code : {0u, 7u, 9u}) {
        // These poses follow up at once.
        poseCode = code;
        onFrame = [&](u32) {
            if (PoseFrames() == 4) Plant32(user + kEntObject + objects::kObjFlagsSeen, 1);
        };
        Plant32(user + kEntObject + objects::kObjFlagsSeen, 0);
        Run(PlayEffectUseAnimation_routine, {user, kEntry});
        EXPECT_EQ(PoseFrames(), 4u) << code;
        EXPECT_EQ(started.size(), 1u);
    }
    poseCode = 3;
    onFrame = [&](u32) {
        if (PoseFrames() == 5) Put8(user + kEntDisplayed, 1);
    };
    Plant32(user + kEntObject + objects::kObjFlagsSeen, 0);
    Run(PlayEffectUseAnimation_routine, {user, kEntry});
    onFrame = nullptr;
    EXPECT_EQ(PoseFrames(), 5u);
    EXPECT_TRUE(started.empty()) << "no follow-up point";
    EXPECT_EQ(Peek8(user + kEntDisplayed), 0u) << "cleared after the wait";
    // An effect id past a signed halfword (its own animation id) reaches
    // overlay 10's lookups and the follow-up's request as its halfword.
    constexpr u32 kHighId = 0x8123;
    EffectId(kHighId);
    Record24(kHighId, 0, 1, 0);
    poseCode = 0;
    onFrame = [&](u32) {
        if (PoseFrames() == 4) Plant32(user + kEntObject + objects::kObjFlagsSeen, 1);
    };
    Plant32(user + kEntObject + objects::kObjFlagsSeen, 0);
    Run(PlayEffectUseAnimation_routine, {user, kEntry});
    onFrame = nullptr;
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].request.anim, kHighId);
    ExpectCallsTo(kPoseCode, {{kUserKind, kHighId}});
    ExpectCallsTo(kSoundId, {{kUserKind, kHighId}});
    ExpectCallsTo(kSetupTest, {{kHighId}});
}

TEST_F(EffectAnimTest, PoseLoadsTheKindsResourceAndRestartsOthers) {
    Record24(40, 0, 0, 0);
    poseCode = 3;
    Put8(user + kEntAnimStep, 0);
    Put16(KindOffset(kUserKind), 0x55);
    Put16(kObjectKey + 0, 0x55); // the key (1, 0x55) is loaded: its handle
    Put16(kObjectKey + 2, 1);
    SetMs16(kMsModeObject, 4);
    Plant32(kResTable + 56 * 4 + objects::kResContent, 0xABC);
    Put8(user + 0xAE, 0x21);
    Put8(user + kEntAnim, 0);
    groupAnswer = 1;
    onFrame = [&](u32) { Plant32(user + kEntObject + objects::kObjFlagsSeen, 1); };
    Run(PlayEffectUseAnimation_routine, {user, kEntry});
    onFrame = nullptr;
    ASSERT_EQ(groupChecks.size(), 1u);
    EXPECT_EQ(groupChecks[0].first, 0xABCu) << "the resource's content";
    EXPECT_EQ(groupChecks[0].second, 3u) << "the pose the animation byte now holds";
    EXPECT_EQ(Peek8(user + kEntAnimStep), 1u) << "the group check's answer";
    EXPECT_EQ(Peek8(user + kEntAnim), 0xFFu);
    // Again, the group check answering 0: the step byte 0.
    groupAnswer = 0;
    groupChecks.clear();
    Put8(user + kEntAnimStep, 1);
    onFrame = [&](u32) { Plant32(user + kEntObject + objects::kObjFlagsSeen, 1); };
    Run(PlayEffectUseAnimation_routine, {user, kEntry});
    onFrame = nullptr;
    ASSERT_EQ(groupChecks.size(), 1u);
    EXPECT_EQ(Peek8(user + kEntAnimStep), 0u);
}

TEST_F(EffectAnimTest, SpinsTurnEightStepsEachWay) {
    Record24(40, 0, 1, 0);
    const struct {
        u32 code;
        std::vector<u32> directions;
    } cases[] = {{99, {2, 1, 0, 7, 6, 5, 4, 3}}, {98, {3, 4, 5, 6, 7, 0, 1, 2}}};
    for (const auto& c : cases) {
        poseCode = c.code;
        std::vector<u32> seen;
        onFrame = [&](u32) {
            if (frames.back() == 0x15) seen.push_back(Peek8(user + 0xB0));
        };
        Run(PlayEffectUseAnimation_routine, {user, kEntry});
        onFrame = nullptr;
        std::vector<u32> steps;
        for (size_t i = 0; i < seen.size(); i += 2) steps.push_back(seen[i]);
        EXPECT_EQ(steps, c.directions) << c.code;
        EXPECT_EQ(frames.size(), 16u + 1) << "two frames a step, after the follow-up's";
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0].routine, kStartFollowUp);
        // The spin starts the same follow-up the pose does, from the frame's request.
        EXPECT_EQ(started[0].request, (Request{40, kUserKind, 0x123, 0x678, 0x172, 0x173, 3, 0})) << c.code;
        EXPECT_EQ(Peek8(user + 0xAE), 0u) << "animation 0";
    }
}

TEST_F(EffectAnimTest, PoseFocusSoundAndDisplayWords) {
    Record24(296, 0, 0, 0);
    Record24(118, 0, 0, 0);
    poseCode = 3;
    sound = 0x155;
    Put8(user + kEntAnimStep, 1);
    onFrame = [&](u32) { Plant32(user + kEntObject + objects::kObjFlagsSeen, 3); };
    // Table words past a halfword; the fixed word then replaces them whole.
    for (u32 k = 0; k < 7; k++) Plant32(kDisplayTable + 4 * k, 0x00120040 + k);
    Plant32(0x02325610, kDisplayTable);
    Plant32(0x02325614, kDisplayVar);
    Plant32(0x02325618, 0x5618);
    EffectId(296);
    PlantDraws({{7, 5}});
    Plant32(kDisplayVar, 0x5A5B5C5D);
    // The draw into the game's variable and the drawn word into both display
    // words, whole words; nothing else around them.
    const std::vector<std::pair<u32, u32>> displayWords{{kDisplayVar - 4, kDisplayVar + 8},
                                                        {Ms(0x1A230), Ms(0x1A240)}};
    fentest::MemoryWatch drawn = WatchMemory();
    Run(PlayEffectUseAnimation_routine, {user, kEntry});
    drawn.ExpectChangesWithin(displayWords, {fentest::At32(kDisplayVar, 5), fentest::At32(Ms(0x1A234), 0x00120045),
                                             fentest::At32(Ms(0x1A238), 0x00120045)});
    EXPECT_EQ(Peek32(kLogSecond + ov29::kSsWordsCC0), 9u) << "argument 0: the draw plus 4";
    EXPECT_EQ(Texts(), std::vector<u32>{0x5618});
    EXPECT_EQ(sounds, (std::vector<u32>{0x214, 0x155}));
    sounds.clear();
    EffectId(118);
    fentest::MemoryWatch fixed = WatchMemory();
    Run(PlayEffectUseAnimation_routine, {user, kEntry});
    fixed.ExpectChangesWithin(displayWords, {fentest::At32(Ms(0x1A234), 12), fentest::At32(Ms(0x1A238), 12)});
    EXPECT_EQ(sounds, (std::vector<u32>{0x214, 0x155}));
    // The followed entity is the focus when overlay 10 places the use at it:
    // its position and whether it is shown.
    sounds.clear();
    sound = kNoSound;
    SetMs32(kMsFollowed, target);
    atHeld = 1;
    Record24(118, 0, 1, 0);
    Run(PlayEffectUseAnimation_routine, {user, kEntry});
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].request.x, 0xFFF0u);
    EXPECT_EQ(started[0].request.y, 0x200u);
    EXPECT_EQ(sounds, std::vector<u32>{0x214});
    shown.erase(target);
    Run(PlayEffectUseAnimation_routine, {user, kEntry});
    EXPECT_TRUE(started.empty());
    EXPECT_TRUE(frames.empty());
}

TEST_F(EffectAnimTest, AlternativePoseResourceAndRestartedNeighbours) {
    Record24(40, 0, 0, 0);
    poseCode = 3;
    Put8(user + kEntAnimStep, 0);
    // Status +0xD8 value 2: the resource of the kind in the pool word, and
    // the animation byte +0xAF is left alone.
    Put8(u + kDataByteD8, 2);
    Plant32(0x0232561C, 12);
    Put16(KindOffset(12), 0x66);
    Put16(kObjectKey + 0, 0x66);
    Put16(kObjectKey + 2, 1);
    SetMs16(kMsModeObject, 5);
    Put8(user + kEntAnim, 0x42);
    // Third-list entities holding a pose give it up first, the user not.
    const u32 other = Put(6), idle = Put(7), past = Put(8);
    Put8(Data(other) + kDataDirection, 5);
    for (u32 e : {other, idle, user, past}) Put8(e + kEntAnimStep, e == idle ? 0 : 1);
    Put8(user + kEntAnimStep, 0);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 2, other);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 3, idle);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 4, user);
    Plant32(Ms(kMsThirdListPtrs) + 4 * 20, past); // the word after the list's twenty
    Ov29Through(SetEntityAnimation_routine.address, &SetEntityAnimation);
    Ov29Through(kSetup, &WaitEffectsDone);
    Ov10Fake(kSetupTest, [](u32* r) { return r[0] == 40 ? 1u : 0u; });
    onFrame = [&](u32) { Plant32(user + kEntObject + objects::kObjFlagsSeen, 1); };
    Run(PlayEffectUseAnimation_routine, {user, kEntry});
    onFrame = nullptr;
    ExpectCallsTo(SetEntityAnimation_routine.address, {{other, 5}}); // its own direction
    EXPECT_EQ(Peek8(other + kEntAnimStep), 0u);
    EXPECT_EQ(Peek8(past + kEntAnimStep), 1u) << "past the list";
    ASSERT_EQ(groupChecks.size(), 1u);
    EXPECT_EQ(Peek8(user + kEntAnim), 0x42u);
    ExpectCallsTo(kSetup, {{1}}); // the set-up after the pose
    // Without the status: another entity followed with the restore byte set
    // takes the pool word's kind too; else the user's own kind, and +0xAF
    // is reset. Only the expected kind's resource is loaded.
    Put8(u + kDataByteD8, 0x82); // not value 2, its top bit set
    Put16(KindOffset(kUserKind), 0x55);
    Plant32(kResTable + 5 * 56 + objects::kResContent, 0xABC);
    const struct {
        bool followsTarget;
        u32 restore, kindHalf, anim;
    } cases[] = {{true, 1, 0x66, 0x42}, {false, 1, 0x55, 0xFF}, {true, 0, 0x55, 0xFF}, {true, 0x80, 0x66, 0x42}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.followsTarget << " " << c.restore);
        SetMs32(kMsFollowed, c.followsTarget ? target : user);
        SetMs8(kMsRestoreByte1A245, c.restore);
        Put16(kObjectKey + 0, c.kindHalf);
        Put8(user + kEntAnim, 0x42);
        Put8(user + kEntAnimStep, 0);
        groupChecks.clear();
        onFrame = [&](u32) { Plant32(user + kEntObject + objects::kObjFlagsSeen, 1); };
        Run(PlayEffectUseAnimation_routine, {user, kEntry});
        onFrame = nullptr;
        ASSERT_EQ(groupChecks.size(), 1u);
        EXPECT_EQ(groupChecks[0].first, 0xABCu) << "the loaded resource's content";
        EXPECT_EQ(Peek8(user + kEntAnim), c.anim);
    }
}

} // namespace
} // namespace anim_sequences_test
