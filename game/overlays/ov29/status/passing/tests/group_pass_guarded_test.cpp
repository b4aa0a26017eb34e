// The pass routines of groups +0xD0, +0xD8, +0xE0, +0xF1 and +0xF5, whose
// setters are the guarded ones: each value asks its setter with the
// arguments of the setter's own contract, the group's bytes go to the target
// when it accepts, the user loses its status once asked, the answer is 0x00,
// 0x01 or 0x11; +0xD8's second phase, +0xE0's link, +0xD0's slot levels and
// +0xF1's redraw for the leader. The setters run for real on the real guard
// gates (a target with +0xD5 at 2 is one they refuse), with the real clears,
// names, log, draws, frame waits and mask rebuild; the +0xD0 value 3 setter
// and the routine behind the slot-level veneer have no translation and are
// doubled by their contracts.
#include "game/overlays/ov29/tests/class15_records.h"
#include "game/overlays/ov29/tests/status_gate_fixture.h"

namespace group_pass_guarded_test {
namespace {
using namespace status_gate_fixture;

constexpr u32 kD0A = SetStatusD0_A_routine.address, kClearD8 = ClearStatusD8_routine.address,
              kCleanup = StatusD8ThreeCleanup_routine.address, kReturnZero = Ov29ReturnZero_routine.address,
              kRefresh = RefreshStatusMask_routine.address, kName = FormatEntityName_routine.address,
              kSlotLevel = EntityShownCheck1_routine.address, kWait = ModeWaitFrame_routine.address,
              kDraw = DrawGridView_routine.address, kRedraw = RedrawGridArea_routine.address;
// The routine behind the slot-level veneer's pool word: a test address.
constexpr u32 kLevelRoutine = 0x02301400;
constexpr u32 kRateRecords = 0x0224D000, kDuration = 3, kD8Block = 0x0224D800;
constexpr u32 kPassD8BlockPool = 0x023076BC, kPassE0ModeStatePool = 0x023077F8;

// Every setter a member may ask, with how many of (r2, r3, stacked 0,
// stacked 1) its contract reads.
struct Setter {
    fen::Routine routine;
    void (*real)();
    u32 args;
};
const Setter kSetters[] = {
    {SetStatusD0_C_routine, &SetStatusD0_C, 2},   {SetStatusD0_D_routine, &SetStatusD0_D, 2},
    {SetStatusD0_A_routine, nullptr, 4},          {SetStatusD0To4_routine, &SetStatusD0To4, 2},
    {SetStatusD0To5_routine, &SetStatusD0To5, 1}, {SetStatusD0To6_routine, &SetStatusD0To6, 1},
    {SetStatusD0_B_routine, &SetStatusD0_B, 2},   {SetStatusD8To2_routine, &SetStatusD8To2, 3},
    {SetStatusD8To4_routine, &SetStatusD8To4, 2}, {SetStatusD8To5_routine, &SetStatusD8To5, 2},
    {SetStatusD8To6_routine, &SetStatusD8To6, 2}, {SetStatusE0To1_routine, &SetStatusE0To1, 2},
    {SetStatusF1To1_routine, &SetStatusF1To1, 2}, {SetStatusF1To2_routine, &SetStatusF1To2, 1},
    {SetStatusF1To4_routine, &SetStatusF1To4, 0}, {SetStatusF5To1_routine, &SetStatusF5To1, 1},
};

// One call as a test expects it: the callee and every argument its contract
// reads, r0 first (stacked words after r3).
struct Asked {
    u32 address;
    std::vector<u32> args;
    bool operator==(const Asked&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Asked& a) {
    o << std::hex << a.address << "(";
    for (size_t i = 0; i < a.args.size(); i++) o << (i ? ", " : "") << a.args[i];
    return o << ")";
}
// How many arguments the contract of a callee other than a setter reads.
u32 ArgsOf(u32 address) {
    for (const Setter& s : kSetters)
        if (s.routine.address == address) return 2 + s.args;
    if (address == kName || address == kClearD8 || address == kReturnZero) return 3 + (address == kClearD8);
    if (address == kCleanup) return 2;
    if (address == kDraw || address == kRedraw) return 0;
    return 1; // the mask rebuild, the slot level, the frame wait
}

class GroupPassGuardedTest : public StatusGateFixture, public class15_records::WithClass15<GroupPassGuardedTest> {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 Put(u32 slot) { return FreshPut(slot); }
    void SetUp() override {
        StatusGateFixture::SetUp();
        UseClass15();
        UseFormatter();
        UseRealFrameSteps();
        // Every pool word of a text holds its own low halfword; every rate
        // record draws 3.
        for (u32 pool = 0x02306700; pool < 0x02306900; pool += 4) Plant32(pool, pool & 0xFFFF);
        for (u32 pool = 0x02312300; pool < 0x02312340; pool += 4) Plant32(pool, pool & 0xFFFF);
        for (u32 pool = 0x02314530; pool < 0x02314544; pool += 4) Plant32(pool, pool & 0xFFFF);
        for (u32 pool = 0x02315100; pool < 0x02318990; pool += 4) Plant32(pool, pool & 0xFFFF);
        Put16(kRateRecords, kDuration);
        Put16(kRateRecords + 2, kDuration);
        for (u32 pool :
             {0x0231232Cu, 0x02314538u, 0x0231510Cu, 0x02315260u, 0x023159C8u, 0x023160D4u, 0x023164CCu, 0x023168CCu,
              0x023177D8u, 0x02317954u, 0x02317C10u, 0x023183B0u, 0x023186C0u, 0x02318844u, 0x02318978u})
            Plant32(pool, kRateRecords);
        for (u32 pool : {0x023159D0u, 0x023160D0u, 0x023068B0u, 0x02306724u, kPassE0ModeStatePool})
            Plant32(pool, kModeStatePointerWord);
        Plant32(PlantPool(0x023183B4), kD8Block);
        Plant32(PlantPool(kPassD8BlockPool), kD8Block);
        Fill(kD8Block, 0x20, 0);
        Plant32(0x02317C14, 0x0123); // the sound of +0xF1 value 4
        // The setters behind recorders; the one without a translation answers
        // `acceptD0A` by its contract.
        for (const Setter& s : kSetters)
            if (s.real) Ov29Through(s.routine.address, s.real);
        Ov29Fake(kD0A, [this](u32*) { return acceptD0A; });
        for (auto [address, real] : {std::pair{kClearD8, &ClearStatusD8},
                                     {kCleanup, &StatusD8ThreeCleanup},
                                     {kReturnZero, &Ov29ReturnZero},
                                     {kRefresh, &RefreshStatusMask},
                                     {kName, &FormatEntityName},
                                     {kSlotLevel, &EntityShownCheck1}})
            Ov29Through(address, real);
        Plant32(0x022FFF58, kLevelRoutine);
        Ov29Fake(kLevelRoutine, [](u32* r) {
            EXPECT_EQ(r[1], 1u) << "the veneer's weight";
            return 2u;
        });
        // The view's redraw (a widescreen hook's routine) recorded; the
        // grid's repaint for real.
        Ov29Double(kDraw);
        UseOverviewWithoutGlyphs();
        Ov29Through(kRedraw, &RedrawGridArea);
        user = PutActor(6);
        PlantNoStatuses(user);
        Put8(Data(user) + kDataLeader, 0);
        target = Put(5);
        u = Data(user);
        t = Data(target);
        shown = {user, target};
        Put8(t + kDataKindBytes, 14); // +0xF5 wants kind byte 16
        Put8(t + kDataKindBytes + 1, 16);
        Put8(t + kDataObjects, 0x11); // +0xD0 value 6 wants a used, marked record
    }

    // Calls `member` on (user, target) with r4-r11 planted, and checks that
    // they and SP come back.
    // In the two data blocks only the member's group (checked by the tests)
    // and the rebuilt masks change.
    u32 Pass(const fen::Routine& member) {
        const u32 a = member.address;
        const u32 field = a == PassStatusD0_routine.address   ? kDataStatusD0
                          : a == PassStatusD8_routine.address ? kDataByteD8
                          : a == PassStatusE0_routine.address ? kDataStatusE0
                          : a == PassStatusF1_routine.address ? 0xF1
                                                              : kDataStatusF5;
        const u32 bytes = field == kDataByteD8 ? 5 : field == kDataStatusE0 ? 12 : 2;
        Drain();
        ForgetCalls();
        ++calls;
        for (u32 i = 4; i <= 11; i++) nds->arm9.R[i] = 0xC8000000u | i << 16 | calls;
        fentest::MemoryWatch watch = WatchMemory();
        const u32 result = Call(member, {user, target}).r0;
        std::vector<std::pair<u32, u32>> own;
        for (u32 data : {u, t})
            own.insert(own.end(),
                       {{data + field, data + field + bytes}, {data + kDataStatusMask, data + kDataStatusMask + 8}});
        // +0xF1 value 4's setter has no check-only mode: it resets the
        // target's travel record itself.
        if (field == 0xF1) own.push_back({t + kDataTravel, t + kDataTravelY + 2});
        watch.ExpectChangesWithin({{u, u + kDataBytes}, {t, t + kDataBytes}}, watch.AsLeftWithin(own));
        for (u32 i = 4; i <= 11; i++) EXPECT_EQ(nds->arm9.R[i], 0xC8000000u | i << 16 | calls) << "r" << i;
        EXPECT_EQ(nds->arm9.R[13], kStackTop) << "SP";
        return result;
    }
    // The member's own calls to `addresses`, whole: a call the member makes
    // is entered with the member's SP (nine words pushed) or with two words
    // stacked below it; its callees' calls lie deeper.
    std::vector<Asked> Direct(std::initializer_list<u32> addresses) {
        constexpr u32 kMemberSp = kStackTop - 36;
        std::vector<Asked> out;
        for (const auto& c : fentest::callLog.calls) {
            if (c.sp != kMemberSp && c.sp != kMemberSp - 8) continue;
            if (std::find(addresses.begin(), addresses.end(), c.address) == addresses.end()) continue;
            const u32 all[] = {c.r0, c.r1, c.r2, c.r3, c.stack[0], c.stack[1]};
            out.push_back({c.address, std::vector<u32>(all, all + ArgsOf(c.address))});
        }
        return out;
    }
    std::vector<Asked> SettersAsked() {
        std::vector<Asked> out;
        for (const Asked& a : Direct(
                 {kD0A, SetStatusD0_C_routine.address, SetStatusD0_D_routine.address, SetStatusD0To4_routine.address,
                  SetStatusD0To5_routine.address, SetStatusD0To6_routine.address, SetStatusD0_B_routine.address,
                  SetStatusD8To2_routine.address, SetStatusD8To4_routine.address, SetStatusD8To5_routine.address,
                  SetStatusD8To6_routine.address, SetStatusE0To1_routine.address, SetStatusF1To1_routine.address,
                  SetStatusF1To2_routine.address, SetStatusF1To4_routine.address, SetStatusF5To1_routine.address}))
            out.push_back(a);
        return out;
    }
    // The user's group: value first, then 0x31, 0x32 ...; the target's: no
    // status, then 0x51, 0x52 ... (never what a copy would give, and values
    // the mask tables know).
    void PlantGroups(u32 field, u32 value, u32 bytes) {
        for (u32 i = 0; i < bytes; i++) {
            Put8(u + field + i, i == 0 ? value : 0x30 + i);
            Put8(t + field + i, i == 0 ? 0 : 0x50 + i);
        }
    }
    u32 acceptD0A = 1, calls = 0;
    u32 user = 0, target = 0, u = 0, t = 0;
};

TEST_F(GroupPassGuardedTest, EachValueAsksItsSetterThenMovesTheGroup) {
    const struct {
        const fen::Routine* member;
        u32 field, value, setter;
        std::vector<u32> args; // after (user, target), as the setter's contract reads them
        u32 copied;
    } cases[] = {
        {&PassStatusD0_routine, 0xD0, 1, SetStatusD0_C_routine.address, {0, 1}, 2},
        {&PassStatusD0_routine, 0xD0, 2, SetStatusD0_D_routine.address, {0, 1}, 2},
        {&PassStatusD0_routine, 0xD0, 3, kD0A, {1, 0, 0, 1}, 2},
        {&PassStatusD0_routine, 0xD0, 4, SetStatusD0To4_routine.address, {0, 1}, 2},
        {&PassStatusD0_routine, 0xD0, 5, SetStatusD0To5_routine.address, {1}, 2},
        {&PassStatusD0_routine, 0xD0, 6, SetStatusD0To6_routine.address, {1}, 2},
        {&PassStatusD0_routine, 0xD0, 7, SetStatusD0_B_routine.address, {0, 1}, 2},
        {&PassStatusF1_routine, 0xF1, 1, SetStatusF1To1_routine.address, {1, 0}, 2},
        {&PassStatusF1_routine, 0xF1, 2, SetStatusF1To2_routine.address, {1}, 2},
        {&PassStatusF1_routine, 0xF1, 4, SetStatusF1To4_routine.address, {}, 2},
        {&PassStatusF5_routine, 0xF5, 1, SetStatusF5To1_routine.address, {1}, 2},
    };
    for (const auto& c : cases) {
        for (bool refused : {false, true}) {
            SCOPED_TRACE(::testing::Message()
                         << std::hex << c.member->address << " value " << c.value << (refused ? " refused" : ""));
            PlantGroups(c.field, c.value, c.copied + 1);
            Put8(t + kDataStatusD5, refused ? 2 : 0);
            acceptD0A = refused ? 0 : 1;
            Plant32(u + kDataStatusMask, 0xFFFFFFFF);
            Plant32(t + kDataStatusMask, 0xFFFFFFFF);
            EXPECT_EQ(Pass(*c.member), refused ? 0x01u : 0x11u);
            std::vector<u32> args{user, target};
            args.insert(args.end(), c.args.begin(), c.args.end());
            EXPECT_EQ(SettersAsked(), (std::vector<Asked>{{c.setter, args}}));
            EXPECT_EQ(Peek8(u + c.field), 0u) << "the user loses the status";
            for (u32 i = 1; i <= c.copied; i++) EXPECT_EQ(Peek8(u + c.field + i), 0x30 + i) << "the user keeps " << i;
            for (u32 i = 0; i < c.copied; i++) {
                const u32 given = i == 0 ? c.value : 0x30 + i, kept = i == 0 ? 0 : 0x50 + i;
                EXPECT_EQ(Peek8(t + c.field + i), refused ? kept : given) << "target byte " << i;
            }
            EXPECT_EQ(Peek8(t + c.field + c.copied), 0x50 + c.copied) << "no byte past the group";
            EXPECT_EQ(Direct({kName, kRefresh}),
                      (std::vector<Asked>{
                          {kName, {0, user, 0}}, {kName, {1, target, 0}}, {kRefresh, {user}}, {kRefresh, {target}}}));
            EXPECT_EQ(Mask(user) & MaskBit(c.field), 0u);
            EXPECT_EQ(Mask(target) & MaskBit(c.field), refused ? 0u : MaskBit(c.field));
            // +0xD0 alone asks the slot levels, the user's then the target's.
            EXPECT_EQ(Direct({kSlotLevel}), c.member == &PassStatusD0_routine
                                                ? (std::vector<Asked>{{kSlotLevel, {user}}, {kSlotLevel, {target}}})
                                                : std::vector<Asked>{});
        }
    }
}

TEST_F(GroupPassGuardedTest, D8AsksThenGivesAndEndsInASecondPhase) {
    const u32 d8to2 = SetStatusD8To2_routine.address, d8to4 = SetStatusD8To4_routine.address,
              d8to5 = SetStatusD8To5_routine.address, d8to6 = SetStatusD8To6_routine.address;
    const struct {
        u32 value;
        bool refused;
        u32 result;
        std::vector<Asked> calls; // the member's own, after the two names
        bool given, userKept;
    } cases[] = {
        // Value 1 asks nobody and always moves.
        {1,
         false,
         0x11,
         {{kCleanup, {user, target}}, {kClearD8, {target, user, 1, 0}}, {kRefresh, {user}}, {kRefresh, {target}}},
         true,
         false},
        {1,
         true,
         0x11,
         {{kCleanup, {user, target}}, {kClearD8, {target, user, 1, 0}}, {kRefresh, {user}}, {kRefresh, {target}}},
         true,
         false},
        // Value 2's setter is asked, then gives it itself; the user keeps it.
        {2,
         false,
         0x11,
         {{d8to2, {user, target, 0, 0, 1}},
          {d8to2, {user, target, 1, 0, 0}},
          {kRefresh, {user}},
          {kRefresh, {target}}},
         false,
         true},
        {2, true, 0x00, {{d8to2, {user, target, 0, 0, 1}}, {kRefresh, {user}}, {kRefresh, {target}}}, false, true},
        {4,
         false,
         0x11,
         {{d8to4, {user, target, 0, 1}},
          {kCleanup, {user, target}},
          {kReturnZero, {target, kD8Block, 1}},
          {kRefresh, {target}},
          {kClearD8, {target, user, 4, 0}},
          {kRefresh, {user}},
          {kRefresh, {target}}},
         true,
         false},
        {4,
         true,
         0x01,
         {{d8to4, {user, target, 0, 1}}, {kClearD8, {target, user, 4, 0}}, {kRefresh, {user}}, {kRefresh, {target}}},
         false,
         false},
        {5,
         false,
         0x11,
         {{d8to5, {user, target, 0, 1}},
          {kCleanup, {user, target}},
          {kRefresh, {target}},
          {kClearD8, {target, user, 5, 0}},
          {kRefresh, {user}},
          {kRefresh, {target}}},
         true,
         false},
        {6,
         false,
         0x11,
         {{d8to6, {user, target, 0, 1}},
          {kCleanup, {user, target}},
          {kRefresh, {target}},
          {kClearD8, {target, user, 6, 0}},
          {kRefresh, {user}},
          {kRefresh, {target}}},
         true,
         false},
        {6,
         true,
         0x01,
         {{d8to6, {user, target, 0, 1}}, {kClearD8, {target, user, 6, 0}}, {kRefresh, {user}}, {kRefresh, {target}}},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "value " << c.value << (c.refused ? " refused" : ""));
        PlantGroups(kDataByteD8, c.value, 6);
        Put8(t + kDataStatusD5, c.refused ? 2 : 0);
        Put8(kD8Block + 0x0E, 0);
        Put8(kD8Block + 0x0F, 0x6B); // the block's next byte is not the flag's
        EXPECT_EQ(Pass(PassStatusD8_routine), c.result);
        std::vector<Asked> want = {{kName, {0, user, 0}}, {kName, {1, target, 0}}};
        want.insert(want.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(Direct({kName, kRefresh, kCleanup, kClearD8, kReturnZero, d8to2, d8to4, d8to5, d8to6}), want);
        EXPECT_EQ(Peek8(u + kDataByteD8), c.userKept ? c.value : 0u);
        for (u32 i = 1; i < 5; i++) EXPECT_EQ(Peek8(u + kDataByteD8 + i), 0x30 + i) << "the user keeps " << i;
        if (c.given) {
            for (u32 i = 0; i < 5; i++)
                EXPECT_EQ(Peek8(t + kDataByteD8 + i), i == 0 ? c.value : 0x30 + i) << "target byte " << i;
        } else if (c.value == 2 && !c.refused) {
            // The setter's own record: the user's side, the byte it was given,
            // the drawn counter.
            EXPECT_EQ(Bytes(t + kDataByteD8, 5), (std::vector<u8>{2, Peek8(u + kDataSide), 1, kDuration + 1, 0}));
        } else {
            EXPECT_EQ(Bytes(t + kDataByteD8, 5), (std::vector<u8>{0, 0x51, 0x52, 0x53, 0x54}));
        }
        EXPECT_EQ(Peek8(t + kDataByteD8 + 5), 0x55u) << "no byte past the group";
        EXPECT_EQ(Peek8(kD8Block + 0x0E), c.value == 4 && !c.refused ? 1u : 0u) << "the block byte of value 4";
        EXPECT_EQ(Peek8(kD8Block + 0x0F), 0x6Bu) << "a byte, not a halfword";
    }
    // 0, 3 and 7 ask nobody and change nothing; both masks are rebuilt.
    for (u32 value : {0u, 3u, 7u}) {
        PlantGroups(kDataByteD8, value, 6);
        EXPECT_EQ(Pass(PassStatusD8_routine), 0u) << value;
        EXPECT_EQ(Direct({kName, kRefresh, kCleanup, kClearD8, kReturnZero, d8to2, d8to4, d8to5, d8to6}),
                  (std::vector<Asked>{
                      {kName, {0, user, 0}}, {kName, {1, target, 0}}, {kRefresh, {user}}, {kRefresh, {target}}}))
            << value;
        EXPECT_EQ(Peek8(u + kDataByteD8), value);
        EXPECT_EQ(Peek8(t + kDataByteD8), 0u);
    }
}

TEST_F(GroupPassGuardedTest, E0TakesTheLinkToTheUsersSlot) {
    Plant32(u + kDataRecordKey, 0x7A015151); // a key past a halfword
    const struct {
        const char* what;
        std::vector<u32> slots; // the user's third-list slots
        bool refused;
        u32 result, slot, link;
    } cases[] = {
        {"in two slots: the higher one", {3, 11}, false, 0x11, 11, 0x7A015151},
        {"in slot 0", {0}, false, 0x11, 0, 0x7A015151},
        {"not in the list: no slot, the copied link", {}, false, 0x11, 0xFF, 0x34333231},
        {"refused", {3}, true, 0x01, 0, 0},
        {"in the last slot", {kThirdListSlots - 1}, false, 0x11, kThirdListSlots - 1, 0x7A015151},
        // The word after the list holding the user is no slot.
        {"just past the list", {kThirdListSlots}, false, 0x11, 0xFF, 0x34333231},
    };
    const u32 after = Ms(kMsThirdListPtrs) + 4 * kThirdListSlots, afterWord = Peek32(after);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (u32 k = 0; k < kThirdListSlots; k++) Plant32(Ms(kMsThirdListPtrs) + 4 * k, 0);
        Plant32(after, afterWord);
        for (u32 k : c.slots) Plant32(Ms(kMsThirdListPtrs) + 4 * k, user);
        // The user's twelve bytes: status 1, 0x21 .. 0x23, the link word
        // 0x34333231, the slot 0x41 and 0x42 .. 0x44; the target's: no status
        // and bytes of its own.
        const std::vector<u8> mine = {1, 0x21, 0x22, 0x23, 0x31, 0x32, 0x33, 0x34, 0x41, 0x42, 0x43, 0x44};
        const std::vector<u8> theirs = {0, 0x51, 0x52, 0x53, 0xE1, 0xE2, 0xE3, 0xE4, 0xE8, 0x62, 0x63, 0x64};
        PlantBytes(u + kDataStatusE0, mine);
        PlantBytes(t + kDataStatusE0, theirs);
        Put8(t + kDataStatusE0 + 12, 0x5E);
        Put8(t + kDataStatusD5, c.refused ? 2 : 0);
        EXPECT_EQ(Pass(PassStatusE0_routine), c.result);
        EXPECT_EQ(SettersAsked(), (std::vector<Asked>{{SetStatusE0To1_routine.address, {user, target, 0, 1}}}));
        std::vector<u8> userAfter = mine, targetAfter = theirs;
        userAfter[0] = 0; // only the status byte leaves the user
        if (!c.refused) {
            targetAfter = mine;
            for (u32 i = 0; i < 4; i++) targetAfter[4 + i] = static_cast<u8>(c.link >> (8 * i));
            targetAfter[8] = static_cast<u8>(c.slot);
        }
        EXPECT_EQ(Bytes(u + kDataStatusE0, 12), userAfter);
        EXPECT_EQ(Bytes(t + kDataStatusE0, 12), targetAfter);
        EXPECT_EQ(Peek8(t + kDataStatusE0 + 12), 0x5Eu) << "no byte past the three words";
        EXPECT_EQ(Direct({kName, kRefresh}),
                  (std::vector<Asked>{
                      {kName, {0, user, 0}}, {kName, {1, target, 0}}, {kRefresh, {user}}, {kRefresh, {target}}}));
    }
}

TEST_F(GroupPassGuardedTest, ValuesWithoutASetterPassNothing) {
    const struct {
        const fen::Routine* member;
        u32 field, value;
        bool early; // the routine ends before the names, with no refresh
    } cases[] = {
        {&PassStatusD0_routine, 0xD0, 0, true},  {&PassStatusD0_routine, 0xD0, 8, false},
        {&PassStatusD0_routine, 0xD0, 9, false}, {&PassStatusE0_routine, 0xE0, 0, true},
        {&PassStatusE0_routine, 0xE0, 2, false}, {&PassStatusF1_routine, 0xF1, 0, false},
        {&PassStatusF1_routine, 0xF1, 3, false}, {&PassStatusF1_routine, 0xF1, 5, false},
        {&PassStatusF5_routine, 0xF5, 0, false}, {&PassStatusF5_routine, 0xF5, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.member->address << " value " << c.value);
        PlantGroups(c.field, c.value, 3);
        EXPECT_EQ(Pass(*c.member), 0u);
        EXPECT_EQ(SettersAsked(), std::vector<Asked>{});
        EXPECT_EQ(Bytes(u + c.field, 3), (std::vector<u8>{static_cast<u8>(c.value), 0x31, 0x32}));
        EXPECT_EQ(Bytes(t + c.field, 3), (std::vector<u8>{0, 0x51, 0x52}));
        std::vector<Asked> want;
        if (!c.early) {
            want = {{kName, {0, user, 0}}, {kName, {1, target, 0}}, {kRefresh, {user}}, {kRefresh, {target}}};
            if (c.member == &PassStatusD0_routine) {
                want.push_back({kSlotLevel, {user}});
                want.push_back({kSlotLevel, {target}});
            }
        }
        EXPECT_EQ(Direct({kName, kRefresh, kSlotLevel, kWait, kDraw, kRedraw}), want);
    }
}

TEST_F(GroupPassGuardedTest, F1RedrawsTheLeadersViewAfterAFrame) {
    Put8(u + kDataLeader, 1);
    for (u32 value : {0u, 2u}) {
        PlantGroups(0xF1, value, 3);
        EXPECT_EQ(Pass(PassStatusF1_routine), value ? 0x11u : 0u);
        EXPECT_EQ(Direct({kRefresh, kWait, kDraw, kRedraw}),
                  (std::vector<Asked>{
                      {kRefresh, {user}}, {kRefresh, {target}}, {kWait, {0x31}}, {kDraw, {}}, {kRedraw, {}}}))
            << value;
    }
}

TEST_F(GroupPassGuardedTest, AMissingUserOrTargetPassesNothing) {
    for (const fen::Routine* member : {&PassStatusD0_routine, &PassStatusD8_routine, &PassStatusE0_routine,
                                       &PassStatusF1_routine, &PassStatusF5_routine}) {
        for (bool userGone : {true, false}) {
            SCOPED_TRACE(::testing::Message() << std::hex << member->address << (userGone ? " user" : " target"));
            Plant32(user + kEntKind, kKindActor);
            Plant32(target + kEntKind, kKindSpecial);
            Free(userGone ? user : target);
            for (u32 field : {0xD0u, 0xD8u, 0xE0u, 0xF1u, 0xF5u}) PlantGroups(field, 1, 2);
            EXPECT_EQ(Pass(*member), 0u);
            EXPECT_EQ(SettersAsked(), std::vector<Asked>{});
            EXPECT_EQ(Direct({kName, kRefresh, kSlotLevel, kCleanup, kClearD8}), std::vector<Asked>{});
            for (u32 field : {0xD0u, 0xD8u, 0xE0u, 0xF1u, 0xF5u}) {
                EXPECT_EQ(Peek8(u + field), 1u);
                EXPECT_EQ(Peek8(t + field), 0u);
            }
        }
    }
}

} // namespace
} // namespace group_pass_guarded_test
