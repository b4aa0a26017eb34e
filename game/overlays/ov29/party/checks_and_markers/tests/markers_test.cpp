// The id exception set against a host list of its 161 ids; marking and
// clearing one entity, the third list and a pair; and the marking of kind-2
// objects over an area's grown rectangle or the view-radius square (the
// +0xF1 test the real one), with the message and redraw that follow.
#include <algorithm>
#include <set>

#include "game/overlays/ov29/tests/party_area_fixture.h"

namespace markers_test {
namespace {
using namespace party_area_fixture;

constexpr s32 kA = 510, kB = 270, kC = 900;
constexpr u32 kRelease = 0x02001300;
constexpr u32 kRedraw = RedrawGridArea_routine.address, kDraw = DrawGridView_routine.address,
              kByteF1 = EntityByteF1Is4_routine.address;
constexpr u32 kMarkedMessage = 0x811, kNothingMessage = 0x812;

// The exception set as the game lists it.
std::set<s32> ExceptedIds() {
    std::set<s32> s;
    auto range = [&s](s32 a, s32 b) {
        for (s32 i = a; i <= b; i++) s.insert(i);
    };
    for (s32 i : {12,  15,  22,  49,  65,  133, 137, 142, 193, 232, 234, 238, 250, 253, 257, 260, 295, 297,
                  312, 335, 353, 358, 361, 377, 385, 387, 394, 410, 471, 484, 504, 511, 514, 516, 521, 665})
        s.insert(i);
    range(41, 42), range(72, 74), range(81, 82), range(91, 93), range(109, 110), range(116, 119), range(129, 130);
    range(144, 146), range(150, 151), range(165, 166), range(169, 171), range(187, 191), range(200, 228);
    range(277, 279), range(306, 307), range(319, 320), range(346, 349), range(365, 368), range(371, 372);
    range(379, 382), range(399, 402), range(406, 407), range(412, 414), range(416, 421), range(453, 455);
    range(466, 468), range(478, 479), range(498, 500), range(531, 533);
    s.insert(kA);
    s.insert(kB);
    for (s32 d : {-166, -165, -130, -129, 0, 90, 106, 159, 171, 203, 204}) s.insert(kC + d);
    return s;
}

class EntityMarkersTest : public PartyAreaTest {
protected:
    void SetUp() override {
        PartyAreaTest::SetUp();
        UseMessageLog();
        Plant32(0x022F04E4, kA);
        Plant32(0x022F04E8, kB);
        Plant32(0x022F04EC, kC);
        Plant32(0x022F0530, kRelease);
        Spy(kRelease);
        Plant32(0x022EF6F8, kMarkedMessage);
        Plant32(0x022EF6FC, kNothingMessage);
        Ov29Double(kDraw);
        UseOverviewWithoutGlyphs();
        Ov29Through(kRedraw, &RedrawGridArea);
        Ov29Through(kByteF1, &EntityByteF1Is4);
        Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
        Fill(Ms(kMsTiles), kGridRows * kTileRowBytes, 0);
    }
    u32 Allowed(s32 id) { return CallChanging(MarkIdAllowed_routine, {static_cast<u32>(id)}, {}); }
    // The calls to the +0xF1 test and the two redraws, in order.
    static std::vector<u32> Order() {
        std::vector<u32> out;
        for (u32 a : CallOrder())
            if (a == kByteF1 || a == kRedraw || a == kDraw) out.push_back(a);
        return out;
    }
    // A kind-2 object in pool B record k on tile (x, y).
    u32 Object(u32 k, s32 x, s32 y, u32 marked = 0) {
        const u32 e = Kind2(k);
        Fill(e, kGridEntityBytes, 0);
        Plant32(e + kEntKind, kKindObject2);
        Put8(e + kEntActive, marked);
        Plant32(TileAt(x, y) + 0x10, e);
        return e;
    }
};

TEST_F(EntityMarkersTest, ExceptionSetOverEveryIdNearIt) {
    const std::set<s32> excepted = ExceptedIds();
    EXPECT_EQ(excepted.size(), 161u);
    for (s32 id = -5; id <= kC + 210; id++) EXPECT_EQ(Allowed(id), excepted.count(id) ? 0u : 1u) << id;
    for (s32 id : {-12, -1, 32767, -32768, 0x7FFFFFFF}) EXPECT_EQ(Allowed(id), 1u) << id;
    // B moves with its word, and the ids around C with C.
    Plant32(0x022F04E8, 265);
    Plant32(0x022F04EC, 1000);
    EXPECT_EQ(Allowed(265), 0u);
    EXPECT_EQ(Allowed(kB), 1u);
    EXPECT_EQ(Allowed(1000 + 204), 0u);
    EXPECT_EQ(Allowed(kC + 204), 1u);
}

TEST_F(EntityMarkersTest, OneEntityMarkedOrCleared) {
    const u32 e = PartyEntity(1), d = ActorData(1);
    const struct {
        u32 id;
        u32 marked;
    } cases[] = {{12, 0}, {13, 1}, {0xFFF4, 1}, {0xFFFF, 1}, {kA, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Put8(e + kEntAnimFlag, 0);
        Put8(d + kDataByte171, 0);
        Put16(d + 4, c.id);
        Put16(d + kDataId, 12); // the id at +2 is not the one tested
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(MarkEntityIfAllowed_routine, {e}).r0, c.marked);
        watch.ExpectStores(c.marked
                               ? std::vector<fentest::BusStore>{{e + kEntAnimFlag, 1, 1}, {d + kDataByte171, 1, 1}}
                               : std::vector<fentest::BusStore>{});
    }

    // The clear: the data byte only (the entity-side byte stays), then the
    // release (object, 0, data block) whose result it hands back; a clear
    // entity is cleared again.
    Plant32(kRelease, kRelease);
    Fake(kRelease, [](u32*) { return 0x77u; });
    for (u32 before : {1u, 0u}) {
        SCOPED_TRACE(before);
        ForgetCalls();
        Put8(d + kDataByte171, before);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(ResetDataByte171_routine, {e}).r0, 0x77u);
        watch.ExpectStores({{d + kDataByte171, 1, 0}});
        ExpectCallsTo(kRelease, {{e + kEntObject, 0, d}});
    }
}

TEST_F(EntityMarkersTest, ThirdListAndPair) {
    const u32 a = PartyEntity(1), b = SecondActor(5), gone = SecondActor(6);
    const u32 da = ActorData(1), db = ActorData(5), dg = ActorData(6);
    Put16(da + 4, 13);
    Put16(db + 4, 12); // excepted
    Put16(dg + 4, 13);
    Free(gone);
    auto unmarked = [&] {
        for (u32 x : {a, b, gone}) Put8(x + kEntAnimFlag, 0);
        for (u32 x : {da, db, dg}) Put8(x + kDataByte171, 0);
    };
    auto marked = [&] {
        for (u32 x : {da, db, dg}) Put8(x + kDataByte171, 1);
    };
    for (u32 k = 0; k < kThirdListSlots; k++) ThirdList(k, 0);
    unmarked();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(MarkThirdListEntities_routine, {1});
        watch.ExpectUnchanged(); // nothing listed
    }

    // Listed at the first and the last slot, and one gone between.
    ThirdList(0, b);
    ThirdList(7, gone);
    ThirdList(19, a);
    // A live entity in the word just past the list is not of it.
    const u32 past = PartyEntity(3);
    Put16(ActorData(3) + 4, 13);
    Put8(ActorData(3) + kDataByte171, 1);
    ThirdList(kThirdListSlots, past);
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(MarkThirdListEntities_routine, {1});
        watch.ExpectStores({{a + kEntAnimFlag, 1, 1}, {da + kDataByte171, 1, 1}});
    }
    marked();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(MarkThirdListEntities_routine, {0});
        watch.ExpectStores({{db + kDataByte171, 1, 0}, {da + kDataByte171, 1, 0}});
        ExpectCallsTo(kRelease, {{b + kEntObject, 0, db}, {a + kEntObject, 0, da}});
    }

    // The pair is not tested for existence.
    ForgetCalls();
    unmarked();
    {
        fentest::MemoryWatch watch = WatchMemory();
        Call(MarkEntityPair_routine, {a, gone, 5});
        watch.ExpectStores({{a + kEntAnimFlag, 1, 1},
                            {da + kDataByte171, 1, 1},
                            {gone + kEntAnimFlag, 1, 1},
                            {dg + kDataByte171, 1, 1}});
    }
    marked();
    fentest::MemoryWatch watch = WatchMemory();
    Call(MarkEntityPair_routine, {gone, a, 0});
    watch.ExpectStores({{dg + kDataByte171, 1, 0}, {da + kDataByte171, 1, 0}});
    ExpectCallsTo(kRelease, {{gone + kEntObject, 0, dg}, {a + kEntObject, 0, da}});
}

TEST_F(EntityMarkersTest, Kind2AroundTheAreaOrTheRadius) {
    const u32 e = PartyEntity(0);
    Place(e, 20, 10);
    // Area 2: x 5..7, y 3..4; grown by one tile it is 4..8 x 2..5.
    const u32 rect = Ms(0xEEE8) + 2 * 28;
    Put16(rect + 2, 5), Put16(rect + 4, 3), Put16(rect + 6, 7), Put16(rect + 8, 4);
    // Area 0x82, an index past 0x7F, has the same bounds.
    const u32 rect82 = Ms(0xEEE8) + 0x82 * 28;
    Put16(rect82 + 2, 5), Put16(rect82 + 4, 3), Put16(rect82 + 6, 7), Put16(rect82 + 8, 4);
    const u32 inCorner = Object(0, 4, 2), inEdge = Object(1, 8, 5), outside = Object(2, 9, 5);
    const u32 marked = Object(3, 6, 3, 1), nearEntity = Object(4, 22, 12), farEntity = Object(5, 23, 10);
    // The displayed byte beside the mark is no mark.
    for (u32 o : {inCorner, nearEntity}) Put8(o + kEntDisplayed, 1);
    shown = {e};

    struct Case {
        u32 area, byteF1, radius;
        std::vector<u32> newlyMarked;
    };
    const Case cases[] = {
        {2, 0, 0, {inCorner, inEdge}}, // the area pass
        {0x82, 0, 0, {inCorner, inEdge}},
        {2, 1, 0, {nearEntity}},    // byte +0xF1 test: the radius square, 5 x 5
        {0xFF, 0, 0, {nearEntity}}, // in no area
        {0xFF, 0, 3, {nearEntity, farEntity}},
    };
    for (const Case& c : cases) {
        for (u32 o : {inCorner, inEdge, outside, nearEntity, farEntity}) Put8(o + kEntActive, 0);
        ForgetCalls();
        Put8(e + 0x25, c.area);
        Put8(Peek32(e + kEntData) + kDataByteF1, c.byteF1 ? 4 : 0); // the +0xF1 test holds at 4
        SetMs8(kMsDisplay1A23D, c.radius);
        fentest::MemoryWatch watch = WatchMemory();
        Call(MarkKind2AroundEntity_routine, {e});
        // In the objects' records only the newly marked ones' active byte (the
        // message and the redraw keep their own bytes).
        std::vector<std::pair<u32, u32>> records;
        std::vector<fentest::ChangedBytes> rows;
        for (u32 o : {inCorner, inEdge, outside, marked, nearEntity, farEntity})
            records.push_back({o, o + kGridEntityBytes});
        for (u32 o : c.newlyMarked) rows.push_back(fentest::At8(o + kEntActive, 1));
        watch.ExpectChangesWithin(records, rows);
        for (u32 o : {inCorner, inEdge, outside, nearEntity, farEntity}) {
            const bool want = std::find(c.newlyMarked.begin(), c.newlyMarked.end(), o) != c.newlyMarked.end();
            EXPECT_EQ(Peek8(o + kEntActive), want ? 1u : 0u) << c.area << " " << c.radius << " " << std::hex << o;
        }
        EXPECT_EQ(Peek8(marked + kEntActive), 1u);
        // The byte +0xF1 test is asked only of an entity in an area.
        std::vector<u32> order = {kRedraw, kDraw};
        if (c.area != 0xFF) order.insert(order.begin(), kByteF1);
        EXPECT_EQ(Order(), order) << c.area;
        EXPECT_EQ(TakeLogged(), (std::vector<ov29real::Logged>{{e, "T" + std::to_string(kMarkedMessage)}}));
        ExpectCallsTo(LogMessageIfSeen_routine, {{e, kMarkedMessage}}); // and not the other message after it
    }
    // A row from the top edge, in no area: the square starts above the grid
    // and still takes the rows below it.
    // So too from the left edge, its columns.
    Put8(e + 0x25, 0xFF);
    SetMs8(kMsDisplay1A23D, 0);
    const struct {
        s32 x, y;
        u32 slot;
        s32 objectX, objectY;
    } edges[] = {{20, 1, 6, 21, 2}, {1, 20, 7, 2, 21}};
    for (const auto& edge : edges) {
        Place(e, edge.x, edge.y);
        const u32 near = Object(edge.slot, edge.objectX, edge.objectY);
        ForgetCalls();
        Call(MarkKind2AroundEntity_routine, {e});
        EXPECT_EQ(Peek8(near + kEntActive), 1u) << edge.x << "," << edge.y;
        EXPECT_EQ(TakeLogged(), (std::vector<ov29real::Logged>{{e, "T" + std::to_string(kMarkedMessage)}}));
    }
    // Nothing new: the other message, no redraw.
    ForgetCalls();
    fentest::MemoryWatch watch = WatchMemory();
    Call(MarkKind2AroundEntity_routine, {e});
    watch.ExpectChangesWithin({{inCorner, inCorner + 6 * kGridEntityBytes}}, {});
    EXPECT_TRUE(Order().empty());
    EXPECT_EQ(TakeLogged(), (std::vector<ov29real::Logged>{{e, "T" + std::to_string(kNothingMessage)}}));
    ExpectCallsTo(LogMessageIfSeen_routine, {{e, kNothingMessage}});
    // Out of sight the message goes untold.
    shown.clear();
    Call(MarkKind2AroundEntity_routine, {e});
    EXPECT_TRUE(TakeLogged().empty());
}

TEST_F(EntityMarkersTest, AreaAtTheGridEdgeReachesTheDefaultTile) {
    const u32 e = PartyEntity(0);
    Put8(e + 0x25, 1);
    const u32 rect = Ms(0xEEE8) + 28;
    Put16(rect + 2, 0), Put16(rect + 4, 0), Put16(rect + 6, 55), Put16(rect + 8, 31);
    std::set<std::pair<s32, s32>> asked;
    Ov29Through(GetTilePtr_routine.address, &GetTilePtr, [&asked](u32* r) {
        asked.insert({static_cast<s32>(r[0]), static_cast<s32>(r[1])});
    });
    // A kind-2 object reachable only through the default tile is never there.
    const u32 corner = Object(0, 55, 31);
    Call(MarkKind2AroundEntity_routine, {e});
    EXPECT_EQ(asked.size(), 58u * 34u);
    EXPECT_TRUE(asked.count({-1, -1}) && asked.count({56, 32}));
    EXPECT_EQ(Peek8(corner + kEntActive), 1u);
    EXPECT_EQ(Call(MarkKind2AtTile_routine, {55, 31}).r0, 0u) << "already marked";
    EXPECT_EQ(Call(MarkKind2AtTile_routine, {0xFFFFFFFF, 3}).r0, 0u);
    // The kind is a whole word: 0x10002 is no kind-2 object.
    const u32 other = Object(1, 54, 31);
    Plant32(other + kEntKind, 0x10002);
    EXPECT_EQ(CallChanging(MarkKind2AtTile_routine, {54, 31}, {}), 0u);
}

} // namespace
} // namespace markers_test
