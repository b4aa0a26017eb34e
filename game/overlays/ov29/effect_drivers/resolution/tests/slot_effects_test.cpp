// The slot table's uses on the real effect resolution: the holding states,
// the linked chain, an entry without uses, the consumed flags, the message of
// a use that changed nothing, the grid kind's refusal, the follow-up ids and
// the D0 follow-up; an effect supplied by the entity in front; with the real
// handler helper settling the uses. The dispatch and the animations answer
// by their contracts (effect_use.h), as does the +0xD0 setter A (not
// translated); the step test toward the front tile is the real one, every
// exit of the grid open.
#include "game/overlays/ov29/effect_drivers/tests/effect_drivers_fixture.h"

namespace slot_effects_test {
namespace {
using namespace effect_drivers_fixture;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;

constexpr u32 kMid = ResolveEffectMid_routine.address, kSwap = ResolveEffectFrontSwap_routine.address,
              kD0A = SetStatusD0_A_routine.address, kHelper = EffectHandlerHelperA_routine.address,
              kPending = ApplyPendingPoints_routine.address;
constexpr u32 kRunState = kEffectRunState, kSwapId = kSlotSwapId;
constexpr u32 kId = 30, kSupplied = 41;

class SlotEffectsTest : public EffectDriversFixture {
protected:
    void SetUp() override {
        EffectDriversFixture::SetUp();
        user = Stand(1, 10, 10, 2); // facing east
        u = Data(user);
        CacheLeader(user);
        for (u32 id : {kId, kId + 1, kId + 2, kSwapId, kSupplied}) SelfDef(id);
        UseSlotEffects(user);
        // The floor lets the user act (no blocked turn, no floor end), and
        // the user holds no status that keeps it from acting.
        SetMs8(kMsTurnsBlocked, 0);
        SetMs8(kMsFloorFlag00F, 0);
        PlantZero(u + kDataStatusBD, 1);
        PlantZero(u + kDataByte104, 1);
        // The log wrapper returns nothing its callers use: r0 comes back spoilt.
        Ov29Double(LogMessageIfSeen_routine.address, [](u32* r) {
            fentest::RunReal(&LogMessageIfSeen);
            r[0] = 0xD0DE0000;
        });
        Forget();
    }
    u32 Entry(u32 k) { return u + kDataObjects + 8 * k; }
    u32 Run(u32 slot, u32 markUsed = 1, u32 msgValue = 0) {
        Forget();
        dispatched.clear();
        return CallWith(ResolveSlotEffect_routine.address, {user, slot, markUsed, msgValue}, {0}).r0;
    }
    // The ids dispatched, one pass each (the instances may be the driver's
    // stack copies, gone after the call).
    std::vector<u32> MidIds() { return DispatchedIds(); }
    u32 user = 0, u = 0;
};

TEST_F(SlotEffectsTest, ASlotOutOfRangeOrAHoldingStatusRefusesTheUse) {
    PutInst(Entry(0), kId, 1, 1);
    // The requests, the stop byte, the follow-ups and the run state distinct:
    // a slot out of range touches nothing, a holding status only the
    // requests and the stop byte.
    PlantDistinct(u + 0x160, 8, 3);
    PlantDistinct(u + 0x188, 0x18, 4);
    PlantDistinct(kRunState, 0x20, 5);
    Forget();
    MemoryWatch range = WatchMemory();
    EXPECT_EQ(CallWith(ResolveSlotEffect_routine.address, {user, 4, 1, 0}, {0}).r0, 0u);
    range.ExpectUnchanged(); // silent too
    EXPECT_TRUE(LoggedIds().empty());
    const struct {
        u32 field, value, text;
    } holds[] = {{kDataStatusD0, 1, 0x02321A48}, {kDataStatusD0, 7, 0x02321A4C}, {kDataStatusBF, 4, 0x02321A50}};
    Ov29Through(FormatEntityName_routine.address, &FormatEntityName); // recorded: which slot names whom
    for (const auto& h : holds) {
        // The hold's text id past a halfword: the log call takes the pool's
        // whole word (the log's own lookup reads its halfword).
        Plant32(h.text, 0x30000 | Id(h.text));
        Put8(u + h.field, h.value);
        Forget();
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallWith(ResolveSlotEffect_routine.address, {user, 0, 1, 0}, {0}).r0, 0u) << h.value;
        watch.ExpectChangesWithin({{u, u + kDataBytes}},
                                  {At32(u + kDataFlags18C, 0), At16(u + kDataFlags192, 0), At8(u + kDataStopA, 0)});
        watch.ExpectChangesWithin({{kRunState, kRunState + 0x20}}, {});
        EXPECT_EQ(LoggedIds(), std::vector<u32>{Id(h.text)});
        ExpectCallsTo(LogMessageIfSeen_routine.address, {{user, 0x30000 | Id(h.text)}});
        ExpectCallsTo(FormatEntityName_routine.address, {{0, user, 0}}); // (slot, entity, style)
        EXPECT_TRUE(CallsTo(kMid).empty());
        Put8(u + h.field, 0);
        PlantDistinct(u + 0x188, 0x18, 4);
    }
}

TEST_F(SlotEffectsTest, Ids25And227TakeTheRelaxedStatusTest) {
    // +0xBD of 1 holds the user for any other id; 25 and 227 pass it by
    // (+0xBD among 1, 3, 5), and with +0xBD 6 the held test leaves +0xBD out.
    // A +0xC4 hold stops them all the same.
    const struct {
        u32 id, bd, c4;
        bool used;
    } cases[] = {{25, 1, 0, true},   {227, 1, 0, true},  {kId, 1, 0, false}, {9, 1, 0, false},
                 {26, 1, 0, false},  {228, 1, 0, false}, {227, 6, 0, true},  {25, 6, 0, true},
                 {kId, 6, 0, false}, {227, 0, 1, false}, {25, 0, 3, false},  {227, 1, 1, true}};
    for (const auto& c : cases) {
        SelfDef(c.id);
        PutInst(Entry(0), c.id, 0x01, 1);
        Put8(u + kDataStatusBD, c.bd);
        Put8(u + kDataStatusC4, c.c4);
        EXPECT_EQ(Run(0), 1u) << c.id << " " << c.bd;
        EXPECT_EQ(MidIds(), c.used ? std::vector<u32>{c.id} : std::vector<u32>{}) << c.id << " " << c.bd;
        EXPECT_EQ(CallsTo(kMid).size(), c.used ? 1u : 0u) << c.id << " " << c.bd;
    }
}

TEST_F(SlotEffectsTest, LinkedSlotsAreUsedInOneChain) {
    PutInst(Entry(0), kId, 0x01, 1);
    PutInst(Entry(1), kId + 1, 0x02, 1); // linked, not present: passed over
    PutInst(Entry(2), kId + 2, 0x03, 1); // linked and present
    PutInst(Entry(3), kId, 0x01, 1);     // not linked: the chain ends
    EXPECT_EQ(Run(0), 1u);
    EXPECT_EQ(MidIds(), (std::vector<u32>{kId, kId + 2}));
    for (const auto& c : CallsTo(kMid)) {
        EXPECT_EQ(c.stack[0], 1u) << "the chain flag: entry 1 is linked, present or not";
        EXPECT_EQ(c.r1, 1u) << "markUsed passed on";
    }
    // Each entry resolved in place: (A, markUsed, msgValue, relaxedCheck;
    // stacked chain flag, the entry), the flags of the two rows apart from
    // each other and from the chain flag.
    for (auto [markUsed, msgValue, relaxed] : {std::tuple{1u, 5u, 0u}, {0u, 7u, 1u}, {1u, 0x10007u, 0x10000u}}) {
        SCOPED_TRACE(msgValue);
        Forget();
        dispatched.clear();
        EXPECT_EQ(CallWith(ResolveSlotEffect_routine.address, {user, 0, markUsed, msgValue}, {relaxed}).r0, 1u);
        ExpectCallsTo(kMid, {{user, markUsed, msgValue, relaxed, 1, Entry(0)},
                             {user, markUsed, msgValue, relaxed, 1, Entry(2)}});
    }
    // Slot 3 never chains, not even into a linked fifth action after it;
    // slot 1 starts with its own entry.
    PutInst(u + kDataFifthAction, kId + 1, 0x03, 1);
    EXPECT_EQ(Run(3), 1u);
    EXPECT_EQ(MidIds(), std::vector<u32>{kId});
    ASSERT_FALSE(CallsTo(kMid).empty());
    EXPECT_EQ(CallsTo(kMid)[0].stack[0], 0u) << "no chain flag for the last slot";
    Put8(u + kDataFifthAction, 0);
    PutInst(Entry(1), kId + 1, 0x03, 1);
    EXPECT_EQ(Run(0), 1u);
    EXPECT_EQ(MidIds(), (std::vector<u32>{kId, kId + 1, kId + 2}));
    PutInst(Entry(1), kId + 1, 0x01, 1);
    EXPECT_EQ(Run(0), 1u);
    EXPECT_EQ(MidIds(), std::vector<u32>{kId});
    ASSERT_FALSE(CallsTo(kMid).empty());
    EXPECT_EQ(CallsTo(kMid)[0].stack[0], 0u) << "slot 1 not linked: no chain";
    // The bounds are signed: slot -1 is used, its absent entry passed over,
    // and the chain goes on into a linked slot 0.
    PutInst(Entry(0) - 8, kId + 1, 0x00, 1);
    PutInst(Entry(0), kId + 2, 0x03, 1);
    PutInst(Entry(1), kId, 0x01, 1);
    EXPECT_EQ(Run(0xFFFFFFFF), 1u);
    EXPECT_EQ(MidIds(), std::vector<u32>{kId + 2});
    ASSERT_FALSE(CallsTo(kMid).empty());
    EXPECT_EQ(CallsTo(kMid)[0].stack[0], 1u) << "entry 0 is linked";
}

TEST_F(SlotEffectsTest, TheC4RequestBesideTheStopByteEndsNoChain) {
    // Byte +5 of the run state sits next to the stop byte +4: a use that
    // leaves it set still lets the linked slot go on.
    PutInst(Entry(0), kId, 0x01, 1);
    PutInst(Entry(1), kId + 1, 0x03, 1);
    PutInst(Entry(2), kId, 0x01, 1); // not linked: the chain ends
    onDispatch = [](u32*) { RecompWrite8(kRunState + 5, 1); };
    EXPECT_EQ(Run(0), 1u);
    EXPECT_EQ(MidIds(), (std::vector<u32>{kId, kId + 1}));
}

TEST_F(SlotEffectsTest, AnEntryWithoutUsesIsSkippedWithItsMessage) {
    SelfDef(0x11E);
    PutInst(Entry(0), 0x11E, 0x01, 0); // an id past a byte, named whole
    // The use's run state is reset all the same, its neighbours kept: the
    // request and stop bytes, the repeat word whole.
    PlantDistinct(kRunState, 0x20, 7);
    Forget();
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(CallWith(ResolveSlotEffect_routine.address, {user, 0, 1, 0}, {0}).r0, 1u);
    watch.ExpectChangesWithin({{kRunState, kRunState + 0x20}},
                              {At8(kRunState + 0, 0), At8(kRunState + 4, 0), At32(kRunState + 0x18, 0)});
    EXPECT_TRUE(CallsTo(kMid).empty());
    EXPECT_EQ(Peek32(kSecond + kSsWordsCAC), 0x11Eu) << "the message's value";
    const auto logged = LoggedIds();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.front(), Id(0x02321A5C));
    // An id past a signed halfword is the value as its halfword.
    SelfDef(0x811E);
    PutInst(Entry(0), 0x811E, 0x01, 0);
    EXPECT_EQ(Run(0), 1u);
    EXPECT_TRUE(CallsTo(kMid).empty());
    EXPECT_EQ(Peek32(kSecond + kSsWordsCAC), 0x811Eu);
}

TEST_F(SlotEffectsTest, AConsumedUseSetsBit3OrClearsBit2) {
    // The state's high byte set: the flag is changed in the halfword whole,
    // stored as a halfword.
    const auto stateStores = [&](MemoryWatch& watch) {
        std::vector<fentest::BusStore> out;
        for (const auto& st : watch.Stores())
            if (st.address == Entry(0) + kEeState) out.push_back(st);
        return out;
    };
    for (auto [before, after] : {std::pair{0x5100u, 0x5108u}, {0x5104u, 0x5100u}}) { // bit 3 set, or bit 2 cleared
        PutInst(Entry(0), kId, 0x01, 2, before);
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(0), 1u);
        EXPECT_EQ(Peek16(Entry(0) + kEeState), after);
        EXPECT_EQ(stateStores(watch), (std::vector<fentest::BusStore>{{Entry(0) + kEeState, 2, after}}))
            << std::hex << before;
    }
    PutInst(Entry(0), kId, 0x01, 2, 0x0000);
    Unusable(Entry(0)); // the use fails: nothing consumed
    EXPECT_EQ(Run(0), 1u);
    EXPECT_EQ(Peek16(Entry(0) + kEeState), 0u);
}

TEST_F(SlotEffectsTest, AUseThatChangedNothingSaysSoByTheMessageValue) {
    PutInst(Entry(0), kId, 0x01, 2);
    // Text ids past a halfword: the log call takes the pool's whole word
    // (the log's own lookup reads its halfword).
    Plant32(0x02321A6C, 0x10000 | Id(0x02321A6C));
    Plant32(0x02321A70, 0x20000 | Id(0x02321A70));
    Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
    const auto lastLogCall = [&] {
        const auto calls = CallsTo(LogMessageIfSeen_routine.address);
        return calls.empty() ? std::vector<u32>{} : std::vector<u32>{calls.back().r0, calls.back().r1};
    };
    Run(0, 1, 0);
    auto logged = LoggedIds();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), Id(0x02321A6C));
    EXPECT_EQ(lastLogCall(), (std::vector<u32>{user, 0x10000 | Id(0x02321A6C)}));
    Run(0, 1, 5);
    logged = LoggedIds();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), Id(0x02321A70));
    EXPECT_EQ(lastLogCall(), (std::vector<u32>{user, 0x20000 | Id(0x02321A70)}));
    Run(0, 1, 0x10000); // a message value of 0 in its low half only
    logged = LoggedIds();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.back(), Id(0x02321A70));
    // A repeat lowered word +0x18 during the use: no message.
    onDispatch = [](u32*) { RecompWrite32(kRunState + 0x18, 0xFFFFFFFF); };
    Run(0, 1, 0);
    logged = LoggedIds();
    EXPECT_TRUE(std::find(logged.begin(), logged.end(), Id(0x02321A6C)) == logged.end());
    // A repeat raised to a word whose low half is 0: changed, no message.
    onDispatch = [](u32*) { RecompWrite32(kRunState + 0x18, 0x00010000); };
    Run(0, 1, 0);
    logged = LoggedIds();
    EXPECT_TRUE(std::find(logged.begin(), logged.end(), Id(0x02321A6C)) == logged.end());
    // In a chain each use keeps the word as it found it: the first raises it
    // to 0x10000, the linked second leaves it there and says so.
    PutInst(Entry(1), kId, 0x03, 2);
    PutInst(Entry(2), kId, 0x01, 2);
    u32 uses = 0;
    onDispatch = [&uses](u32*) {
        if (uses++ == 0) RecompWrite32(kRunState + 0x18, 0x00010000);
    };
    Run(0, 1, 0);
    EXPECT_EQ(uses, 2u);
    logged = LoggedIds();
    EXPECT_EQ(std::count(logged.begin(), logged.end(), Id(0x02321A6C)), 1) << "only the second use's";
    onDispatch = nullptr;
}

TEST_F(SlotEffectsTest, TheGridKindRefusesAnIdOfSetD) {
    PutInst(Entry(0), 480, 0x01, 1);
    gridKindAnswer = 0;
    EXPECT_EQ(Run(0), 0u);
    EXPECT_EQ(LoggedIds(), std::vector<u32>{Id(0x02321A58)});
    // Set D's literal id past a signed halfword: the entry's id matched unsigned.
    Plant32(0x02014DFC, 0x8100);
    PutInst(Entry(0), 0x8100, 0x01, 1);
    EXPECT_EQ(Run(0), 0u);
    EXPECT_EQ(LoggedIds(), std::vector<u32>{Id(0x02321A58)});
    PutInst(Entry(0), 480, 0x01, 1);
    gridKindAnswer = 1;
    Def(480, {{13, 1}});
    DefCodes(480, 0x72, 0);
    EXPECT_EQ(Run(0), 1u);
    EXPECT_EQ(MidIds(), std::vector<u32>{480});
}

TEST_F(SlotEffectsTest, TheQueuedFollowUpsAreResolvedWithoutTheUsedMark) {
    PutInst(Entry(0), kId, 0x01, 1);
    Put16(u + 0x194, 0x7777);                   // cleared before the use
    constexpr u32 kPastAByte = 0x100 + kSwapId; // its low byte the swap's id
    SelfDef(kPastAByte);
    onDispatch = [this](u32*) {
        RecompWrite16(u + 0x194, kId + 1);
        RecompWrite16(u + 0x198, kPastAByte);
    };
    EXPECT_EQ(Run(0), 1u);
    EXPECT_EQ(MidIds(), (std::vector<u32>{kId, kId + 1, kPastAByte}));
    EXPECT_TRUE(CallsTo(kSwap).empty());
    const auto calls = CallsTo(kMid);
    ASSERT_EQ(calls.size(), 3u);
    // The follow-ups on instances of the driver's own, without the used
    // mark, with no chain after the last slot.
    for (u32 i : {1u, 2u}) {
        EXPECT_LT(calls[i].stack[1], callSp) << i;
        EXPECT_GE(calls[i].stack[1], callSp - 0x100) << i << ": in the driver's frame";
    }
    ExpectCallsTo(
        kMid,
        {{user, 1, 0, 0, 0, Entry(0)}, {user, 0, 0, 0, 0, calls[1].stack[1]}, {user, 0, 0, 0, 0, calls[2].stack[1]}});
    ExpectCallsTo(kPending, {{user}}); // the user's pending points after the uses
    EXPECT_EQ(WaitedGroups(), std::vector<u32>(6, 1)) << "every wait of the use and its follow-ups with flag 1";
    // A queued front swap goes to its own resolution with the caller's
    // used mark, the whole word of it.
    onDispatch = [this](u32*) { RecompWrite16(u + 0x194, kSwapId); };
    EXPECT_EQ(Run(0, 0x10000), 1u);
    const auto swaps = CallsTo(kSwap);
    ASSERT_EQ(swaps.size(), 1u);
    EXPECT_EQ((fentest::ArgList{swaps[0].r0, swaps[0].r1, swaps[0].r2, swaps[0].r3, swaps[0].stack[0]}),
              (fentest::ArgList{user, 0x10000, 0, 0, 0}));
    // A swap id past a signed halfword is matched by the queued id unsigned.
    constexpr u32 kHighSwap = 0x8000 + kSwapId;
    SelfDef(kHighSwap);
    Plant32(0x02321A68, kHighSwap);
    onDispatch = [this](u32*) { RecompWrite16(u + 0x194, kHighSwap); };
    PutInst(Entry(0), kId, 0x01, 1);
    EXPECT_EQ(Run(0, 1), 1u);
    ASSERT_EQ(CallsTo(kSwap).size(), 1u);
    EXPECT_EQ(CallsTo(kSwap)[0].r1, 1u);
    EXPECT_EQ(MidIds(), (std::vector<u32>{kId})) << "the swap not resolved as a plain follow-up";
}

TEST_F(SlotEffectsTest, TheD0RequestSetsTheStatusWithItsRolledValue) {
    PutInst(Entry(0), kId, 0x01, 1);
    // The request's neighbour, the first stop byte, set as well: the request is cleared alone.
    onDispatch = [](u32*) {
        RecompWrite8(kRunState + 0, 1);
        RecompWrite8(kRunState + 1, 1);
    };
    PlantZero(u + 0x108, 1); // set only when it was 0
    EXPECT_EQ(Run(0), 1u);
    EXPECT_EQ(Peek8(kRunState + 1), 1u);
    ASSERT_EQ(CallsTo(kD0A).size(), 1u);
    const auto c = CallsTo(kD0A)[0];
    EXPECT_EQ(c.r0, user);
    EXPECT_EQ(c.r1, user);
    EXPECT_EQ(c.r2, 1u);
    EXPECT_EQ(c.r3, 4u) << "the rate's value";
    EXPECT_EQ(c.stack[0], 0u);
    EXPECT_EQ(c.stack[1], 0u);
    EXPECT_EQ(Peek8(kRunState + 0), 0u) << "consumed";
    EXPECT_EQ(Peek8(u + 0x108), 1u);
}

// Id 229 resolves a copy of its entry under the id of a usable entry of the
// third list, named and announced, and marks its own entry last used; an
// unusable one says so in its two lines. Queued as a follow-up it resolves
// its copy without the used mark.
TEST_F(SlotEffectsTest, Id229ResolvesACopyUnderAThirdListId) {
    constexpr u32 kRandom = 229, kPicked = kId + 1;
    const u32 third = Stand(5, 30, 20);
    Third(0, third);
    Plant32(0x02324744, 77); // the pick's default, for an empty list
    PlantZero(Data(third) + kDataObjects, 5 * 8);
    PutInst(Data(third) + kDataObjects + 8, kPicked, 0x01, 3); // its only usable entry
    SelfDef(kRandom);
    PutInst(Entry(0), kRandom, 0x01, 2);
    Ov29Through(MarkActionRecord_routine.address, &MarkActionRecord);
    // Recorded, as neither shows an argument one off: the usable test and
    // the copy's naming into slot 0.
    Ov29Through(EntryUsable_routine.address, &EntryUsable);
    Through(DefInstNameToSlot_routine.address, &DefInstNameToSlot);
    EXPECT_EQ(Run(0, 1, 5), 1u);
    EXPECT_EQ(MidIds(), std::vector<u32>{kPicked});
    auto calls = CallsTo(kMid);
    ASSERT_EQ(calls.size(), 1u);
    // The entry, then the copy the pass resolves, each with the count and
    // status tests; the copy named into slot 0 of the message block (once
    // here, once more as its pass names it).
    // The copy at +0x18 of the driver's frame (one stack word kept to 8
    // bytes, nine saved registers, then 0x38 bytes).
    const u32 copy = kStackTop - 8 - 9 * 4 - 0x38 + 0x18;
    ExpectCallsTo(EntryUsable_routine, {{user, Entry(0), 1}, {user, copy, 1}});
    ExpectCallsTo(DefInstNameToSlot_routine, std::vector<fentest::ArgList>(2, {kSecond + kSsParams, 0, copy, 0}));
    // The copy marked as it resolves, then the entry itself.
    ExpectCallsTo(MarkActionRecord_routine.address, {{user, copy}, {user, Entry(0)}});
    // (A, markUsed, msgValue, relaxedCheck; stacked chain flag, the copy)
    EXPECT_EQ(
        (fentest::ArgList{calls[0].r0, calls[0].r1, calls[0].r2, calls[0].r3, calls[0].stack[0], calls[0].stack[1]}),
        (fentest::ArgList{user, 1, 5, 0, 0, copy}));
    EXPECT_EQ(Peek16(Entry(0) + kEeEffectId), kRandom) << "the entry keeps its id";
    EXPECT_EQ(Peek8(Entry(0)) & 0x10, 0x10u) << "marked last used";
    auto logged = LoggedIds();
    EXPECT_TRUE(std::find(logged.begin(), logged.end(), 3712u) != logged.end());

    PutInst(Entry(0), kRandom, 0x01, 2);
    Unusable(Entry(0));
    // Text ids past a halfword: the log calls take the whole words (the
    // log's own lookup reads their halfwords).
    Plant32(0x02321A60, 0x10000 | Id(0x02321A60));
    Plant32(0x02321A64, 0x20000 | Id(0x02321A64));
    Ov29Through(LogMessageIfSeen_routine.address, &LogMessageIfSeen);
    EXPECT_EQ(Run(0), 1u);
    EXPECT_TRUE(CallsTo(kMid).empty());
    logged = LoggedIds();
    ASSERT_GE(logged.size(), 2u);
    EXPECT_EQ(std::vector<u32>(logged.begin(), logged.begin() + 2),
              (std::vector<u32>{Id(0x02321A60), Id(0x02321A64)}));
    const auto told = CallsTo(LogMessageIfSeen_routine.address);
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ((std::vector<u32>{told[0].r0, told[0].r1, told[1].r0, told[1].r1}),
              (std::vector<u32>{user, 0x10000 | Id(0x02321A60), user, 0x20000 | Id(0x02321A64)}));
    EXPECT_EQ(Peek8(Entry(0)) & 0x10, 0x10u) << "marked last used all the same";

    PutInst(Entry(0), kId, 0x01, 1);
    onDispatch = [this](u32*) { RecompWrite16(u + 0x194, kRandom); };
    EXPECT_EQ(Run(0, 1, 5), 1u);
    EXPECT_EQ(MidIds(), (std::vector<u32>{kId, kPicked}));
    calls = CallsTo(kMid);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ((fentest::ArgList{calls[1].r0, calls[1].r1, calls[1].r2}), (fentest::ArgList{user, 0, 5}));
    // A picked id past a byte and a signed halfword goes whole into the copy.
    constexpr u32 kHighPick = 0x8131;
    SelfDef(kHighPick);
    PutInst(Data(third) + kDataObjects + 8, kHighPick, 0x01, 3);
    PutInst(Entry(0), kRandom, 0x01, 2);
    onDispatch = nullptr;
    EXPECT_EQ(Run(0, 1, 5), 1u);
    EXPECT_EQ(MidIds(), std::vector<u32>{kHighPick});
}

TEST_F(SlotEffectsTest, NobodyInFrontMarksTheEntryAndSuppliesNothing) {
    PutInst(Entry(0), kSwapId, 0x01, 1, 0x5100); // the state's high byte its own
    Ov29Through(MarkActionRecord_routine.address, &MarkActionRecord);
    EXPECT_EQ(Run(0), 1u);
    // (A, markUsed, msgValue, relaxedCheck; stacked chain flag, entry)
    ExpectCallsTo(kSwap, {{user, 1, 0, 0, 0, Entry(0)}});
    ExpectCallsTo(MarkActionRecord_routine.address, {{user, Entry(0)}});
    EXPECT_TRUE(CallsTo(kMid).empty());
    EXPECT_EQ(Peek16(Entry(0) + kEeState), 0x5100u) << "marked used, then settled by the helper; the halfword whole";
    EXPECT_EQ(Peek8(Entry(0) + kEeUses), 0u) << "its use taken";
    EXPECT_EQ(Peek8(Entry(0)) & 0x10, 0x10u) << "marked last used";
    ExpectCallsTo(kHelper, {{user, 1}});
}

TEST_F(SlotEffectsTest, TheEntityInFrontSuppliesAnEntryOfByte14Is99) {
    const u32 f = Stand(5, 11, 10);
    PlantZero(u + kDataId, 2); // the user of id 0, as these cases mean it
    PutInst(Data(f) + kDataObjects, kSupplied, 0x01, 1);
    PutInst(Data(f) + kDataObjects + 8, kId, 0x01, 1);
    Def(kSupplied, {{13, 1}, {14, 99}});
    PutInst(Entry(0), kSwapId, 0x01, 1);
    u32 duringUse = 0;
    onDispatch = [&](u32*) { duringUse = RecompRead8(u + 0x221); };
    PlantDraws({Draw{1, 0}});
    // The message's name slots' text words: the user is named in slot 0 alone.
    const u32 names = kSecond + ov29::kSsParams + 0x38;
    PlantZero(names, 8);
    Ov29Through(MarkActionRecord_routine.address, &MarkActionRecord);
    // The two cues recorded: whose each is.
    Ov29Through(EntityEffect4C84_routine.address, &EntityEffect4C84);
    Ov29Through(EntityEffect4CD4_routine.address, &EntityEffect4CD4);
    Ov29Through(EntryUsable_routine.address, &EntryUsable); // recorded: which entry is asked about
    EXPECT_EQ(Run(0), 1u);
    ExpectCallsTo(EntityEffect4C84_routine.address, {{f}}); // the supplier's
    ExpectCallsTo(EntityEffect4CD4_routine.address, {{user}});
    EXPECT_NE(Peek32(names), 0u) << "the user named in slot 0";
    {
        const auto mids = CallsTo(kMid);
        ASSERT_EQ(mids.size(), 1u);
        // The swap's copy marked as it resolves, then the user's own entry.
        ExpectCallsTo(MarkActionRecord_routine.address, {{user, mids[0].stack[1]}, {user, Entry(0)}});
        // The user's entry asked about by the swap, then the copy by the use.
        ExpectCallsTo(EntryUsable_routine, {{user, Entry(0), 1}, {user, mids[0].stack[1], 1}});
    }
    EXPECT_EQ(Peek32(names + 4), 0u) << "slot 1 left unnamed";
    EXPECT_EQ(MidIds(), std::vector<u32>{kSupplied});
    EXPECT_EQ(duringUse, 1u) << "+0x221 while the supplied effect resolves";
    EXPECT_EQ(Peek8(u + 0x221), 0u);
    EXPECT_EQ(effects.size(), 2u) << "the two cues";
    const auto logged = LoggedIds();
    EXPECT_TRUE(std::find(logged.begin(), logged.end(), Id(0x02321434)) != logged.end());
    // The supplied effect resolves on the swap's own copy with the caller's
    // flags, message value and count flag, each apart from the others.
    PlantZero(Entry(1), 8); // no linked slot: a chain flag of 0
    PlantDraws({Draw{1, 0}});
    Forget();
    dispatched.clear();
    EXPECT_EQ(CallWith(ResolveSlotEffect_routine.address, {user, 0, 0x10000, 5}, {1}).r0, 1u);
    ExpectCallsTo(kSwap, {{user, 0x10000, 5, 1, 0, Entry(0)}});
    const auto mids = CallsTo(kMid);
    ASSERT_EQ(mids.size(), 1u);
    EXPECT_LT(mids[0].stack[1], callSp) << "a copy in the swap's frame";
    EXPECT_NE(mids[0].stack[1], Entry(0));
    ExpectCallsTo(kMid, {{user, 0x10000, 5, 1, 0, mids[0].stack[1]}});
    EXPECT_EQ(MidIds(), std::vector<u32>{kSupplied}) << "under the supplied id";
    // A front entity with nothing to supply.
    Def(kSupplied, {{14, 0}});
    Ov29Through(MarkActionRecord_routine.address, &MarkActionRecord);
    EXPECT_EQ(Run(0), 1u);
    EXPECT_TRUE(CallsTo(kMid).empty());
    ExpectCallsTo(MarkActionRecord_routine.address, {{user, Entry(0)}});
    const auto none = LoggedIds();
    EXPECT_TRUE(std::find(none.begin(), none.end(), Id(0x02321430)) != none.end());
    ExpectCallsTo(kHelper, {{user, 1}});
    // A supplied id whose low byte is 0 is an id all the same: its halfword
    // is what is tested.
    constexpr u32 kPastByte = 0x100;
    SelfDef(kPastByte);
    Def(kPastByte, {{13, 1}, {14, 99}});
    PutInst(Data(f) + kDataObjects, kPastByte, 0x01, 1);
    PutInst(Entry(0), kSwapId, 0x01, 1);
    PlantDraws({Draw{1, 0}});
    EXPECT_EQ(Run(0), 1u);
    EXPECT_EQ(MidIds(), std::vector<u32>{kPastByte});
}

} // namespace
} // namespace slot_effects_test
