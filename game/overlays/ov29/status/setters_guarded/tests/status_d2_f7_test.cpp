// Statuses +0xD2 and +0xF7: the value and its display state, the slot index
// of the causing DefInst, the counters of values 1 and 12 and the +0xAC
// choice, the ready string logged, the clear that keeps 1 and 12; the F7
// setter and test under the mode's switch; the display-state byte of kind-1
// entities and the two waits on the progress word. The naming, log, sound,
// frame waits, draws and mask rebuild are real; the mode byte's accessor (not
// built here) answers from the ModeState block as its contract says.
#include "game/overlays/ov29/tests/record_watch.h"
#include "game/overlays/ov29/tests/status_gate_fixture.h"

namespace status_d2_f7_test {
namespace {
using namespace status_gate_fixture;
using fentest::At16;
using fentest::At32;
using fentest::At8;
using fentest::ChangedBytes;
using fentest::MemoryWatch;
using ov29watch::MemoryRecordWatch;

constexpr u32 kF7Off = 0x7401, kF7Already = 0x7402, kF7Set = 0x7403, kD2Twelve = 0x7404;
// P2 an id past 0x7FFF: the DefInst's id matches it only read unsigned.
constexpr u32 kRate = 0x0224E000, kP1 = 0x0221, kP2 = 0x8300;
constexpr u32 kReady = 0x0224E100, kDef = 0x0224E200;
constexpr u32 kSoundOfFlag = 0x0222;

class StatusD2F7Test : public StatusGateFixture {
protected:
    // Fresh actors: in no status group, holding no condition.
    u32 Put(u32 slot) {
        const u32 e = FreshPut(slot), fresh = Data(e);
        Put8(fresh + kDataLiftMode, 0);
        return e;
    }
    void SetUp() override {
        StatusGateFixture::SetUp();
        SetMs8(kMsDisplay1A23E, 0);
        SetMs8(kMsByte12AFC, 0);
        UseRealFrameSteps();
        const std::pair<u32, u32> words[] = {
            {0x02318A3C, kF7Off}, {0x02318A48, kF7Already}, {0x02318A44, kF7Set},      {0x02318D20, kD2Twelve},
            {0x02318D28, kP1},    {0x02318D2C, kP2},        {0x022E41C8, kSoundOfFlag}};
        for (auto [pool, value] : words) Plant32(pool, value);
        for (u32 pool : {0x02318A40u, 0x02318D24u, 0x02318D30u}) Plant32(pool, kRate);
        Put16(kRate, 5);
        Put16(kRate + 2, 5);
        PlantString(kReady, "It glows.");
        user = Put(1);
        target = Put(5);
        d = Data(target);
        shown.insert(target);
    }
    void Reset() {
        ForgetCalls();
        Drain();
        sounds.clear();
        Plant32(d + kDataStatusMask, 0xFFFFFFFF);
    }
    bool Rebuilt() { return Mask(target) != 0xFFFFFFFF; }
    // The mask words as the rebuild left them: a change the watches allow.
    std::vector<ChangedBytes> MaskWords() {
        return {At32(d + kDataStatusMask, Mask(target)),
                At32(d + kDataStatusMask + 4, Peek32(d + kDataStatusMask + 4))};
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        for (const auto& l : Drain()) out.push_back(l.text);
        return out;
    }
    u32 user = 0, target = 0, d = 0;
};

TEST_F(StatusD2F7Test, F7IsSetOnceAndSwitchedOffByTheMode) {
    PlantBytes(d + kDataStatusF7 - 1, {0x31, 0, 0, 0x34});
    Reset();
    {
        MemoryRecordWatch watch(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}});
        Call(SetStatusF7_routine, {user, target});
        std::vector<ChangedBytes> want = MaskWords();
        want.push_back(At8(d + kDataStatusF7, 1));
        want.push_back(At8(d + kDataStatusF7 + 1, 6));
        watch.ExpectChanges(want);
    }
    EXPECT_EQ(Peek8(d + kDataStatusF7), 1u);
    EXPECT_EQ(Peek8(d + kDataStatusF7 + 1), 6u);
    EXPECT_EQ(Texts(), std::vector<u32>{kF7Set});
    EXPECT_TRUE(Rebuilt());
    EXPECT_EQ(CallChanging(EntityStatusF7Is1_routine, {target}, {}), 1u);

    Put8(d + kDataStatusF7 + 1, 9);
    Reset();
    Call(SetStatusF7_routine, {user, target});
    EXPECT_EQ(Peek8(d + kDataStatusF7 + 1), 9u);
    EXPECT_EQ(Texts(), std::vector<u32>{kF7Already});
    EXPECT_TRUE(Rebuilt());

    SetMs8(0x12AFC, 1);
    Put8(d + kDataStatusF7, 0);
    Reset();
    Call(SetStatusF7_routine, {user, target});
    EXPECT_EQ(Peek8(d + kDataStatusF7), 0u);
    EXPECT_EQ(Texts(), std::vector<u32>{kF7Off});
    EXPECT_FALSE(Rebuilt());
    Put8(d + kDataStatusF7, 1);
    EXPECT_EQ(CallChanging(EntityStatusF7Is1_routine, {target}, {}), 0u) << "switched off";

    SetMs8(0x12AFC, 0);
    for (u32 v : {0u, 2u}) {
        Put8(d + kDataStatusF7, v);
        EXPECT_EQ(CallChanging(EntityStatusF7Is1_routine, {target}, {}), 0u) << v;
    }
    Put8(d + kDataStatusF7, 0);
    Free(user);
    Reset();
    Call(SetStatusF7_routine, {user, target});
    EXPECT_EQ(Peek8(d + kDataStatusF7), 0u) << "a user that is not live";
    EXPECT_TRUE(Texts().empty());
    Put8(d + kDataStatusF7, 1);
    Free(target);
    EXPECT_EQ(CallChanging(EntityStatusF7Is1_routine, {target}, {}), 0u);
}

TEST_F(StatusD2F7Test, DisplayStateOfKind1EntitiesAndItsWaits) {
    const u32 actor = PutActor(7), ad = ActorData(7);
    PlantBytes(ad + kDataLiftMode - 1, {0x41, 0x42, 0x43});
    {
        MemoryRecordWatch watch(*nds, {{ad, kDataBytes}});
        Call(SetKind1DataByte10B_routine, {actor, 0x102});
        watch.ExpectChanges({At8(ad + kDataLiftMode, 2)});
    }
    EXPECT_EQ(Peek8(ad + kDataLiftMode), 2u);
    Call(SetKind1DataByte10B_routine, {target, 1});
    EXPECT_EQ(Peek8(d + kDataLiftMode), 0u) << "not of kind 1";

    const struct {
        const char* what;
        fen::Routine wait;
        u32 state;
        s32 progress;
        u32 frames;
    } cases[] = {
        {"rise: another state", WaitState10BRise_routine, 0, 0, 0},
        {"rise: at the top", WaitState10BRise_routine, 1, 0xC800, 0},
        {"rise: stuck below", WaitState10BRise_routine, 1, 0xC7FF, 400},
        {"rise: a negative progress is below", WaitState10BRise_routine, 1, -1, 400},
        {"fall: back at 0", WaitState10BFall_routine, 0, 0, 0},
        {"fall: below 0", WaitState10BFall_routine, 0, -5, 0},
        {"fall: stuck above", WaitState10BFall_routine, 0, 1, 400},
        {"fall: another state", WaitState10BFall_routine, 2, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put8(ad + kDataLiftMode, c.state);
        Plant32(ad + 0x188, static_cast<u32>(c.progress));
        Reset();
        CallChanging(c.wait, {actor}, {}); // a wait stores nothing
        EXPECT_EQ(FrameTags().size(), c.frames);
        for (u32 tag : FrameTags()) EXPECT_EQ(tag, 83u);
    }
    // The wait ends in the frame in which the progress arrives.
    Put8(ad + kDataLiftMode, 1);
    Plant32(ad + 0x188, 0);
    Reset();
    u32 frames = 0;
    // The frame's task switch: in the third, the lift arrives.
    Ov29Fake(CoTaskYield_routine.address, [&frames, ad](u32*) {
        if (++frames == 3) RecompWrite32(ad + 0x188, 0xC800);
    });
    Call(WaitState10BRise_routine, {actor});
    EXPECT_EQ(frames, 3u);
    Reset();
    Call(WaitState10BRise_routine, {target});
    EXPECT_EQ(frames, 3u) << "no wait for an entity not of kind 1";
}

TEST_F(StatusD2F7Test, D2ValueStateSlotAndCounters) {
    const struct {
        const char* what;
        u32 old, value, defAt, defId;
        u32 state10B, slot, counter, ac;
        bool sound;
    } cases[] = {
        {"value 3 again", 3, 3, 1, 10, 0, 1, 0, 0, false},
        {"value 7 rises with its sound", 0, 7, 3, 10, 1, 3, 0, 0, true},
        {"value 8 rises with its sound", 0, 8, 3, 10, 1, 3, 0, 0, true},
        {"value 9 is shown", 0, 9, 0, 10, 2, 0, 0, 0, false},
        {"value 10 is shown", 0, 10, 0, 10, 2, 0, 0, 0, false},
        {"value 13 is shown", 0, 13, 0, 10, 2, 0, 0, 0, false},
        {"value 11 is neither", 0, 11, 0, 10, 0, 0, 0, 0, false},
        {"value 6 is neither", 0, 6, 0, 10, 0, 0, 0, 0, false},
        {"value 1 by id 340", 0, 1, 2, 340, 0, 2, 6, kP1, false},
        {"value 1 by id P2", 0, 1, 2, kP2, 0, 2, 6, kP2 - 176, false},
        {"value 1 by another id", 0, 1, 2, 11, 0, 2, 6, kP2 - 178, false},
        {"value 12 outside the slots", 0, 12, 9, 10, 0, 0xEE, 6, 0, false},
        {"value 12 from the record after the four", 0, 12, 4, 10, 0, 0xEE, 6, 0, false},
    };
    // The target's existence is asked of the target itself.
    Ov29Through(EntityExists_at_02318D34_routine.address, &EntityExists);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The stored fields and the bytes beside them hold values of their own.
        PlantBytes(d + kDataStatusD2 - 1, {0x61, static_cast<u8>(c.old), 0, 0xEE, 0});
        PlantBytes(d + kDataLiftMode - 1, {0x62, 0, 0x63});
        PlantBytes(d + kDataNoD2Clear - 1, {0x64, 0, 0x65});
        PlantBytes(d + 0xAC, {0, 0, 0x66, 0x67});
        PlantBytes(d + 0xB8, {0x78, 0x56, 0x34, 0x12, 0x68});
        const u32 def = c.defAt <= 4 ? d + kDataObjects + 8 * c.defAt : kDef;
        Put16(def + 4, c.defId);
        Reset();
        Unname();
        MemoryRecordWatch watch(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}});
        Call(SetStatusD2_routine, {user, target, c.value, def}, {kReady});
        std::vector<ChangedBytes> want = MaskWords();
        for (const ChangedBytes& b :
             {At8(d + kDataStatusD2, c.value), At8(d + kDataLiftMode, c.state10B), At8(d + kDataChosenRecord, c.slot),
              At8(d + 0xD3, c.counter), At16(d + 0xAC, c.ac), At32(d + 0xB8, c.value == 1 ? 0u : 0x12345678u),
              At8(d + 0x154, 1)})
            want.push_back(b);
        watch.ExpectChanges(want);
        EXPECT_EQ(Peek8(d + kDataStatusD2), c.value);
        EXPECT_EQ(Peek8(d + kDataLiftMode), c.state10B);
        EXPECT_EQ(Peek8(d + kDataChosenRecord), c.slot);
        EXPECT_EQ(Peek8(d + 0xD3), c.counter);
        EXPECT_EQ(Peek16(d + 0xAC), c.ac);
        EXPECT_EQ(Peek32(d + 0xB8), c.value == 1 ? 0u : 0x12345678u);
        EXPECT_EQ(Peek8(d + 0x154), 1u);
        EXPECT_EQ(Drain(), (std::vector<ov29real::Logged>{{user, "It glows."}})) << "the user's line";
        EXPECT_EQ(sounds, c.sound ? std::vector<u32>{kSoundOfFlag} : std::vector<u32>{});
        EXPECT_TRUE(Rebuilt());
        EXPECT_TRUE(Named());
        ExpectCallsTo(EntityExists_at_02318D34_routine, {{target}});
    }
    // Value 12 again: its own text, nothing else.
    Put8(d + 0xD3, 9);
    Reset();
    Call(SetStatusD2_routine, {user, target, 12, kDef}, {kReady});
    EXPECT_EQ(Peek8(d + 0xD3), 9u);
    EXPECT_EQ(Texts(), std::vector<u32>{kD2Twelve});
    EXPECT_FALSE(Rebuilt());
    // A target gone from the floor: not named, nothing set, nothing said.
    Put8(d + kDataStatusD2, 0);
    Free(target);
    Reset();
    Unname();
    {
        MemoryWatch watch = WatchMemory();
        Call(SetStatusD2_routine, {user, target, 7, d + kDataObjects}, {kReady});
        watch.ExpectUnchanged();
    }
    EXPECT_TRUE(Drain().empty());
    EXPECT_TRUE(sounds.empty());
    EXPECT_FALSE(Named());
}

TEST_F(StatusD2F7Test, ClearKeepsTheTimedValues) {
    for (u32 v : {1u, 3u, 7u, 12u, 0u, 2u, 11u, 13u}) {
        PlantBytes(d + kDataStatusD2 - 1, {0x71, static_cast<u8>(v), 0x72});
        PlantBytes(d + 0x153, {0x73, 1, 0x74});
        PlantBytes(d + kDataLiftMode - 1, {0x75, 2, 0x76});
        Reset();
        const bool kept = v == 1 || v == 12;
        MemoryRecordWatch watch(*nds, {{target, kGridEntityBytes}, {d, kDataBytes}});
        Call(ClearStatusD2_routine, {target});
        std::vector<ChangedBytes> want = MaskWords();
        if (!kept)
            for (const ChangedBytes& b : {At8(d + kDataStatusD2, 0), At8(d + 0x154, 0), At8(d + kDataLiftMode, 0)})
                want.push_back(b);
        watch.ExpectChanges(want);
        EXPECT_EQ(Peek8(d + kDataStatusD2), kept ? v : 0u) << v;
        EXPECT_EQ(Peek8(d + 0x154), kept ? 1u : 0u);
        EXPECT_EQ(Peek8(d + kDataLiftMode), kept ? 2u : 0u);
        EXPECT_TRUE(Rebuilt());
    }
    Free(target);
    Put8(d + kDataStatusD2, 3);
    Call(ClearStatusD2_routine, {target});
    EXPECT_EQ(Peek8(d + kDataStatusD2), 3u);
}

} // namespace
} // namespace status_d2_f7_test
