// The host scene: creation with the link set-up over the real heap, owner
// profile and driver open; the state machine's states and results; the
// parent start's calls into the wireless manager; the finishing step over
// the link shut-down (which runs in the interpreter, doubled here by its
// contract), the release of the work block, the exit and the far calls.
#include "game/overlays/ov00/wireless/manager/wlmanager_layout.h"
#include "game/overlays/ov08/tests/download_host_fixture.h"

namespace host_scene_test {
namespace {
using namespace ov08test;

constexpr u32 kProfile = 0x02305000;
constexpr u32 kTag = 0x4242;

class Ov8HostSceneTest : public DownloadHostTest {
protected:
    void SetUp() override {
        DownloadHostTest::SetUp();
        UseManager();
        Plant32(0x0207BA88, kProfile);
        Fill(kProfile, 0x70, 0);
        Owner(0x1B, u"HOST");
        Spy(kFarTargetA);
        Spy(kFarTargetB);
        // Ov8LinkShutdownStep () -> 1 when the link is down, else 0; recorded.
        Through(Ov8LinkShutdownStep_routine.address, &Ov8LinkShutdownStep);
    }
    // The console owner's colour byte and name in the profile.
    void Owner(u32 colour, const std::u16string& name, u32 length = ~0u) {
        Put8(kProfile + 2, colour);
        for (u32 i = 0; i < 10; i++) Put16(kProfile + 6 + 2 * i, i < name.size() ? name[i] : 0);
        Put8(kProfile + 26, length == ~0u ? static_cast<u32>(name.size()) : length);
    }
    // A scene block in state `state` with work for one child.
    u32 MakeScene(u32 state) {
        const u32 s = Call(MemAlloc_routine, {kSceneBytes, 0}).r0;
        Fill(s, kSceneBytes, 0);
        Plant32(s + kScState, state);
        Put16(s + kScChildren, 1);
        Put8(s + kScActive, 1);
        Plant32(kScenePtr, s);
        MakeWork();
        Put8(kLinkCtl + kLcLinkOpen, 1);
        return s;
    }
    u32 State() { return Peek32(Scene() + kScState); }
    // Every store to the scene record at its field's width: a state written as a halfword over a
    // small one leaves the same bytes.
    void ExpectSceneWidths(fentest::MemoryWatch& watch) {
        watch.ExpectFieldWidths([s = Scene()](u32 a) -> u32 {
            return a < s || a >= s + kSceneBytes ? 0u : a < s + kScChildren ? 4u : a < s + kScActive ? 2u : 1u;
        });
    }
};

TEST_F(Ov8HostSceneTest, HeadCreatesTheSceneAndSetsTheLinkUp) {
    // The heap may leave anything in r1-r3: the set-up writes only its blocks.
    constexpr u32 kStray = 0x02307000;
    Fill(kStray, 0x40, 0xEE);
    MarkPassThrough(MemAlloc_routine.address);
    Spy(MemAlloc_routine.address, [](u32* r) {
        MemAlloc();
        r[1] = r[2] = r[3] = kStray;
    });
    Call(Ov8Head_routine, {1, kTag});
    EXPECT_EQ(Bytes(kStray, 0x40), std::vector<u8>(0x40, 0xEE));
    // (size, kind): the scene's 16 bytes, then the link's work block.
    ExpectCallsTo(MemAlloc_routine, {{kSceneBytes, kHeapKind}, {kWorkBytes, kHeapKind}});

    const u32 s = Scene();
    ASSERT_NE(s, 0u);
    EXPECT_TRUE(HeapHolds(s, kSceneBytes));
    EXPECT_EQ(Peek32(s + kScState), 0u);
    EXPECT_EQ(Peek32(s + kScFinished), 0u);
    EXPECT_EQ(Peek16(s + kScChildren), 1u);
    EXPECT_EQ(Peek16(s + kScTag), kTag);
    EXPECT_EQ(Peek8(s + kScActive), 1u);
    const auto far = CallsTo(kFarTargetA);
    ASSERT_EQ(far.size(), 1u);
    EXPECT_EQ(far[0].r0, s);

    const u32 w = Work();
    ASSERT_NE(w, 0u);
    EXPECT_TRUE(HeapHolds(w, kWorkBytes));
    EXPECT_EQ(Peek16(w + kLwPlayers), 2u);
    EXPECT_EQ(Peek16(w + kLwExpected), 1u);
    EXPECT_EQ(Peek16(w + kLwTag), kTag);
    EXPECT_EQ(Peek8(w + kLwOwner), 0x0Bu) << "colour in bits 0-3, player number 0";
    EXPECT_EQ(Peek8(w + kLwOwnerNameLength), 4u);
    EXPECT_EQ(Halves(w + kLwOwnerName, 5), (std::vector<u32>{'H', 'O', 'S', 'T', 0}));
    EXPECT_EQ(Peek8(w + kLwAutoAccept), 1u);
    EXPECT_EQ(Peek8(w + kLwAutoSend), 0u);
    EXPECT_EQ(Peek8(w + kLwAutoBoot), 0u);
    EXPECT_EQ(Peek16(w + kLwChannel), kNoChannel);
    // Everything else of the block is clear: ids, flags, counts, records, slots.
    std::vector<u8> rest = Bytes(w, kWorkBytes);
    for (u32 keep : {kLwPlayers, kLwExpected, kLwTag, kLwChannel}) rest[keep] = rest[keep + 1] = 0;
    for (u32 keep = kLwOwner; keep < kLwOwnerName + 8; keep++) rest[keep] = 0;
    rest[kLwAutoAccept] = 0;
    EXPECT_EQ(rest, std::vector<u8>(kWorkBytes, 0));

    EXPECT_EQ(Peek8(kLinkCtl + kLcLinkOpen), 1u);
    EXPECT_EQ(Peek8(kLinkCtl + kLcManagerStarted), 0u);
    EXPECT_EQ(Peek8(kLinkCtl + kLcEndReported), 0u);
    EXPECT_EQ(Peek32(kDriverCtl + kDcGroupId), kGroupId);
    const u32 open = Arm7Block();
    EXPECT_EQ(Peek16(open), 0u) << "the driver opened: command 0";
    EXPECT_EQ(DriverCallback(0), Ov8DriverOpenDone_routine.address);
    EXPECT_EQ(DriverState(), kDrvBusy);
}

TEST_F(Ov8HostSceneTest, AProfileNameOverTenCharactersStaysInsideTheOwnerRecord) {
    // The length as the profile gives it goes to the peer; the copy stops at
    // the record's ten characters, so the option bytes and the first program
    // slot behind it keep their values.
    Owner(0x03, u"ABCDEFGHIJ", 0xFF);
    Call(Ov8Head_routine, {1, kTag});
    const u32 w = Work();
    EXPECT_EQ(Peek8(w + kLwOwnerNameLength), 0xFFu);
    EXPECT_EQ(Halves(w + kLwOwnerName, 10), (std::vector<u32>{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}));
    EXPECT_EQ(Peek16(w + kLwTag), kTag);
    EXPECT_EQ(Peek8(w + kLwAutoAccept), 1u);
    EXPECT_EQ(Peek16(w + kLwChannel), kNoChannel);
    EXPECT_EQ(Peek32(w + kLwSlots + kSlotImage), 0u);
    EXPECT_EQ(Bytes(w + kLwSlots, kInfoBytes), std::vector<u8>(kInfoBytes, 0));
}

TEST_F(Ov8HostSceneTest, LinkSetupClearsTheWorkTakesTheOwnerAndOpensTheDriver) {
    // The callees run for real and recorded; most of the set-up's own stores land on
    // the block its MemZero8 has cleared, so their widths are checked beside the bytes.
    MarkPassThrough(MemAlloc_routine.address);
    Through(MemAlloc_routine.address, &MemAlloc);
    Through(MemZero8_routine.address, &MemZero8);
    Through(SysOwnerInfoGet_routine.address, &SysOwnerInfoGet);
    Through(SysByteCopy_routine.address, &SysByteCopy);
    OverlayThrough(1, Ov1LinkIdLookup_routine.address, &Ov1LinkIdLookup);
    OverlayThrough(8, Ov8GroupIdStore_routine.address, &Ov8GroupIdStore);
    OverlayThrough(8, Ov8DriverOpen_routine.address, &Ov8DriverOpen);
    struct Case {
        const char* name;
        u32 players, tag, colour;
        std::u16string owner;
        u32 length, copied;
    };
    const Case cases[] = {
        {"short name", 3, 0x8243, 0x1B, u"HOST", 4, 4},
        {"profile length past the record", 2, 0x4101, 0x25, u"ABCDEFGHIJ", 0xFF, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Owner(c.colour, c.owner, c.length);
        PlantDistinct(kLinkCtl, 8, c.players);
        const u32 spare = Peek8(kLinkCtl + 3);
        ForgetCalls();
        fentest::MemoryWatch watch = WatchMemory();
        Call(Ov8LinkSetup_routine, {c.players, c.tag});
        const u32 w = Work();
        ASSERT_NE(w, 0u);
        EXPECT_TRUE(HeapHolds(w, kWorkBytes));
        const auto owner = CallsTo(SysOwnerInfoGet_routine.address);
        ASSERT_EQ(owner.size(), 1u);
        const u32 record = owner[0].r0;
        EXPECT_EQ(record, owner[0].sp) << "the profile record on the set-up's own stack";
        ExpectCallsTo(MemAlloc_routine, {{kWorkBytes, kHeapKind}});
        ExpectCallsTo(MemZero8_routine, {{w, kWorkBytes},
                                         {w + kLwSlots, kInfoBytes},
                                         {w + kLwSlots + kSlotBytes, kInfoBytes},
                                         {w + kLwSlots + 2 * kSlotBytes, kInfoBytes}});
        ExpectCallsTo(SysByteCopy_routine, {{record + 4, w + kLwOwnerName, 2 * c.copied}});
        ExpectCallsTo(Ov1LinkIdLookup_routine, {{kLookupMode}});
        ExpectCallsTo(Ov8GroupIdStore_routine, {{kGroupId}});
        ExpectCallsTo(Ov8DriverOpen_routine, {{}});

        // The block as the set-up leaves it: cleared, then its owner, tag, counts and flags; the
        // link control's flags and work word beside the spare byte.
        std::vector<fentest::ChangedBytes> rows{fentest::ZerosAt(w, kWorkBytes),
                                                fentest::At8(w + kLwAutoAccept, 1),
                                                fentest::At16(w + kLwChannel, kNoChannel),
                                                fentest::At8(w + kLwOwner, c.colour & 0x0F),
                                                fentest::At8(w + kLwOwnerNameLength, c.length),
                                                fentest::At16(w + kLwTag, c.tag),
                                                fentest::At16(w + kLwPlayers, c.players),
                                                fentest::At16(w + kLwExpected, c.players - 1),
                                                fentest::ZerosAt(kLinkCtl + kLcEndReported, 2),
                                                fentest::At8(kLinkCtl + kLcLinkOpen, 1),
                                                fentest::At32(kLinkCtl + kLcWork, w)};
        for (u32 i = 0; i < c.copied; i++) rows.push_back(fentest::At16(w + kLwOwnerName + 2 * i, c.owner[i]));
        watch.ExpectChangesWithin({{w, w + kWorkBytes}, {kLinkCtl, kLinkCtl + 8}}, rows);
        // Each of its own stores as wide as its field.
        watch.ExpectFieldWidths([w](u32 a) -> u32 {
            if (a >= kLinkCtl && a < kLinkCtl + 8) return a == kLinkCtl + kLcWork ? 4 : 1;
            if (a < w || a >= w + kWorkBytes) return 0;
            const u32 o = a - w;
            for (u32 f : {kLwPlayers, kLwExpected, kLwChildIds, kLwConnected, kLwTag, kLwLastCode, kLwChannel})
                if (o == f) return 2;
            if (o == kLwShutdownStep) return 4;
            for (u32 i = 0; i < kSlotCount; i++)
                if (o == kLwSlots + i * kSlotBytes + kSlotImage) return 4;
            return 1;
        });
        std::vector<u32> name(10, 0);
        for (u32 i = 0; i < c.copied; i++) name[i] = c.owner[i];
        EXPECT_EQ(Halves(w + kLwOwnerName, 10), name);
        EXPECT_EQ(Peek8(kLinkCtl + 3), spare) << "the byte between the flags and the work";
        Call(Ov8LinkWorkFree_routine, {});
    }
}

TEST_F(Ov8HostSceneTest, UpdateAnswersEachStateAndMovesOn) {
    struct Case {
        const char* name;
        u32 state, flags, childId, query, connected;
        u32 result, after;
    };
    const u32 e = kChildEntered, sent = kChildSending, rcv = kChildReceived, boot = kChildBooting;
    const Case cases[] = {
        {"created", 0, 0, 0, 0, 0, kResRunning, 1},
        {"parked", 2, e, 0, 0, 0, kResParked, 2},
        {"children connected", 3, 0, 5, 0, 1, kResConnected, 4},
        {"still connecting", 3, 0, 0, 0, 0, kResRunning, 3},
        {"entered", 4, e, 5, 0, 1, kResRunning, 5},
        {"no child entered", 4, 0, 5, 0, 1, kResFailed, 9},
        {"sending asked now", 5, e, 5, kCodeReadyToSend, 1, kResRunning, 6},
        {"not ready to send", 5, e, 5, kCodeConnected, 1, kResRunning, 5},
        {"received", 6, e | sent | rcv, 5, 0, 1, kResRunning, 7},
        {"still receiving", 6, e | sent, 5, 0, 1, kResRunning, 6},
        {"boot asked now", 7, e | sent | rcv, 5, kCodeReceived, 1, kResRunning, 10},
        {"boot asked before", 7, e | sent | rcv | boot, 5, 0, 1, kResRunning, 10},
        {"cancelled, child still in", 8, e, 5, 0, 1, kResRunning, 8},
        {"cancelled, child gone", 8, 0, 0, 0, 0, kResFailed, 9},
        {"failed", 9, e, 5, 0, 1, kResFailed, 9},
        {"booting", 10, e, 5, 0, 1, kResBooting, 10},
        {"beyond the table", 12, 0, 0, 0, 0, kResRunning, 12},
        {"negative", 0xFFFFFFFF, 0, 0, 0, 0, kResRunning, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetCalls();
        const u32 s = MakeScene(c.state);
        const u32 w = Work();
        Put8(w + kLwChildFlags, c.flags);
        Put16(w + kLwChildIds, c.childId);
        Put16(w + kLwConnected, c.connected);
        SetPeerState(5, c.query);
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov8SceneUpdate_routine, {}).r0, c.result);
        // In the scene block the state word alone moves.
        watch.ExpectChangesWithin({{s, s + kSceneBytes}}, {fentest::At32(s + kScState, c.after)});
        ExpectSceneWidths(watch);
    }
}

TEST_F(Ov8HostSceneTest, TheChildStepsAskTheManagerOnTheirStates) {
    MakeScene(kStSending);
    Put8(Work() + kLwChildFlags, kChildEntered);
    Put16(Work() + kLwChildIds, 5);
    SetPeerState(5, kCodeReadyToSend);
    Call(Ov8SceneUpdate_routine, {});
    EXPECT_EQ(PeerDecision(5), 2u);
    auto requests = CallsTo(WlPeerRequest_routine.address);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].r0, 5u);
    EXPECT_EQ(requests[0].r1, kRequestSend);

    ForgetCalls();
    Plant32(Scene() + kScState, kStBooting);
    Put8(Work() + kLwChildFlags, kChildEntered | kChildSending | kChildReceived);
    SetPeerState(5, kCodeReceived);
    Call(Ov8SceneUpdate_routine, {});
    EXPECT_EQ(PeerDecision(5), 5u);
    requests = CallsTo(WlPeerRequest_routine.address);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].r0, 5u);
    EXPECT_EQ(requests[0].r1, kRequestBoot);
    EXPECT_EQ(CallsTo(WlPeerGetState_routine.address).at(0).r0, 5u);
}

TEST_F(Ov8HostSceneTest, PollFollowsTheDriverStateAndHaltsOnAnUnexpectedOne) {
    // SysFixedBytes6Copy's source and copy routine for the scan's seed.
    Plant32(0x0207BA04, 0x02305800);
    Plant32(0x0207BA00, SysByteCopy_routine.address);
    MakeScene(kStDriverUp);
    const u32 w = Work();
    DriverInterfaceUp();

    // In the link's work block, each state's one field (the driver's records are its own tests').
    auto poll = [&](u32 result, std::vector<fentest::ChangedBytes> rows) {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov8DriverPoll_routine, {}).r0, result);
        watch.ExpectChangesWithin({{w, w + kWorkBytes}}, rows);
    };
    PlantDistinct(w, kWorkBytes);
    SetDriverState(kDrvReady);
    poll(0, {fentest::At8(w + kLwScanStarted, 1)});
    u32 block = Arm7Block();
    EXPECT_EQ(Peek16(block), 30u);
    EXPECT_EQ(Peek16(block + 6), 1u) << "the scan measures channel 1 first";
    EXPECT_EQ(DriverState(), kDrvBusy);

    {
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Call(Ov8DriverPoll_routine, {}).r0, 0u) << "a request under way";
        watch.ExpectUnchanged();
    }

    SetDriverState(kDrvMeasured);
    Put16(kChannelSel + kCsCandidates, 1u << 10);
    poll(1, {fentest::At16(w + kLwChannel, 11)});

    ForgetCalls();
    SetDriverState(kDrvError);
    poll(0, {fentest::At8(w + kLwError, 1)});
    block = Arm7Block();
    EXPECT_EQ(Peek16(block), 1u) << "the driver reset: command 1";

    for (u32 bad : {0u, 2u, 4u, 5u, 6u, 8u, 10u}) {
        SetDriverState(bad);
        EXPECT_FALSE(CameBack(Ov8DriverPoll_routine.address, {})) << bad;
    }
}

TEST_F(Ov8HostSceneTest, ChosenChannelStartsTheParentAndOffersThePrograms) {
    MakeScene(kStDriverUp);
    const u32 w = Work();
    Put16(w + kLwTag, kTag);
    Put8(w + kLwOwnerNameLength, 1);
    Put16(w + kLwOwnerName, 'H');
    SetDriverState(kDrvMeasured);
    Put16(kChannelSel + kCsCandidates, 1u << 5);
    struct Registration {
        u32 r0, r1, r2, r3, second;
    };
    std::vector<Registration> registrations;
    UsePrograms();
    fileOpens = false;
    Through(Ov8ProgramRegister_routine.address, &Ov8ProgramRegister, [&](u32* r) {
        registrations.push_back({r[0], r[1], r[2], r[3], fen::StackArg(0)});
    });
    for (u32 i = 0; i < 3; i++) PlantProgram(i, 0x100 + i, i);

    fentest::MemoryWatch chosen = WatchMemory();
    EXPECT_EQ(Call(Ov8SceneUpdate_routine, {}).r0, kResRunning);
    EXPECT_EQ(State(), kStWaitConnect) << "entered whether or not a program was registered";
    ExpectSceneWidths(chosen);

    const auto start = CallsTo(WlStart_routine.address);
    ASSERT_EQ(start.size(), 1u);
    EXPECT_EQ(start[0].r0, kManagerWork);
    EXPECT_EQ(start[0].r1, w + kLwOwner);
    EXPECT_EQ(start[0].r2, kGroupId);
    EXPECT_EQ(start[0].r3, kTag);
    EXPECT_EQ(start[0].stack[0], 2u);
    const auto params = CallsTo(WlSetSizes_routine.address);
    ASSERT_EQ(params.size(), 1u);
    EXPECT_EQ(params[0].r0, 0x100u);
    EXPECT_EQ(params[0].r1, 2u);
    EXPECT_EQ(CallsTo(WlSetPeerCallback_routine.address).at(0).r0, Ov8ParentStateHandler_routine.address);
    EXPECT_EQ(CallsTo(WlForward_routine.address).at(0).r0, 6u);
    // The manager took it all: the owner's name, group id and tag, the send
    // sizes, the handler, the shared driver and the channel its begin gets.
    EXPECT_EQ(Peek16(kWlWork + ov00::kWwStarted), 1u);
    EXPECT_EQ(Peek32(kWlCtl + ov00::kWcUserWord), kGroupId);
    EXPECT_EQ(Peek16(kWlCtl + ov00::kWcTag), kTag);
    EXPECT_EQ(Peek16(kWlCtl + ov00::kWcNameChars), 'H');
    EXPECT_EQ(Peek16(kWlCtl + ov00::kWcUnitSize), 0x100u);
    EXPECT_EQ(Peek16(kWlCtl + ov00::kWcUnitLimit), 2u);
    EXPECT_EQ(Peek16(kWlGlobals + ov00::kWgDmaChannel), 2u);
    EXPECT_EQ(Peek32(kWlWork + ov00::kWwPeerCallback), Ov8ParentStateHandler_routine.address);
    EXPECT_EQ(Peek32(kWlWork + ov00::kWwSharedDriver), 1u);
    const auto begin = CallsTo(kWlBegin);
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0].r0, 6u);
    EXPECT_EQ(begin[0].r1, kWlWork + 4096);
    EXPECT_EQ(begin[0].r2, 1u);
    EXPECT_EQ(Peek8(kLinkCtl + kLcManagerStarted), 1u);
    const std::vector<u32> order = CallOrder();
    auto at = [&](u32 a) { return std::find(order.begin(), order.end(), a) - order.begin(); };
    EXPECT_LT(at(WlStart_routine.address), at(WlSetSizes_routine.address));
    EXPECT_LT(at(WlSetSizes_routine.address), at(WlSetPeerCallback_routine.address));
    EXPECT_LT(at(WlSetPeerCallback_routine.address), at(WlForward_routine.address));
    EXPECT_LT(at(WlForward_routine.address), at(Ov8ProgramRegister_routine.address));

    ASSERT_EQ(registrations.size(), 3u);
    for (u32 i = 0; i < 3; i++) {
        const u32 e = kProgramTable + kEntryBytes * i;
        EXPECT_EQ(registrations[i].r0, e + kEntryInfo);
        EXPECT_EQ(registrations[i].r1, kProgramParams + 16 * i);
        EXPECT_EQ(registrations[i].r2, 0x100 + i);
        EXPECT_EQ(registrations[i].r3, kDescTextT - 1);
        EXPECT_EQ(registrations[i].second, kDescTextT);
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"prog0", "prog1", "prog2"})) << "each in the still free first slot";
    EXPECT_EQ(Peek32(w + kLwSlots + kSlotImage), 0u);
}

TEST_F(Ov8HostSceneTest, FinishingWaitsForTheLinkThenFreesTheWorkOnce) {
    MakeScene(kStFinishing);
    const u32 w = Work();
    const u32 image = Call(MemAlloc_routine, {kImageBytes, 0}).r0;
    Plant32(w + kLwSlots + kSlotBytes + kSlotImage, image);
    // The shut-down waits on a busy driver, then finds it closed.
    Plant32(w + kLwShutdownStep, 2);
    Put8(kLinkCtl + kLcLinkOpen, 1);
    SetDriverState(kDrvBusy);

    EXPECT_EQ(Call(Ov8SceneUpdate_routine, {}).r0, kResRunning);
    EXPECT_EQ(Call(Ov8SceneUpdate_routine, {}).r0, kResRunning);
    EXPECT_EQ(Work(), w);
    SetDriverState(kDrvClosed);
    fentest::MemoryWatch closed = WatchMemory();
    EXPECT_EQ(Call(Ov8SceneUpdate_routine, {}).r0, kResDown);
    ExpectSceneWidths(closed);
    EXPECT_EQ(Work(), 0u);
    EXPECT_FALSE(HeapHolds(w, kWorkBytes));
    EXPECT_FALSE(HeapHolds(image, kImageBytes));
    EXPECT_EQ(Peek8(Scene() + kScActive), 0u);
    EXPECT_EQ(Peek32(Scene() + kScFinished), 1u);
    EXPECT_EQ(Count(kFarTargetB), 1u);
    EXPECT_EQ(CallChanging(Ov8SceneActive_routine, {}, {}), 0u);

    // Finished: no more shut-down, no second far call.
    ForgetCalls();
    EXPECT_EQ(CallChanging(Ov8SceneFinishStep_routine, {}, {}), 0u);
    EXPECT_EQ(Count(Ov8LinkShutdownStep_routine.address), 0u);
    EXPECT_EQ(Count(kFarTargetB), 0u);
}

TEST_F(Ov8HostSceneTest, FinishCancelWaitAndActiveSetTheState) {
    EXPECT_EQ(CallChanging(Ov8SceneFinish_routine, {}, {}), 1u) << "no scene";
    EXPECT_EQ(CallChanging(Ov8SceneFinishStep_routine, {}, {}), 1u) << "no scene";
    EXPECT_EQ(CallChanging(Ov8SceneActive_routine, {}, {}), 0u);
    EXPECT_EQ(Count(Ov8LinkShutdownStep_routine.address), 0u);

    const u32 s = MakeScene(kStWaitEntry);
    EXPECT_EQ(CallChanging(Ov8SceneActive_routine, {}, {}), 1u);
    EXPECT_EQ(CallChanging(Ov8SceneActive_routine, {0x5A5A, 0}, {}), 1u) << "it takes no arguments";
    fentest::MemoryWatch finish = WatchMemory();
    EXPECT_EQ(Call(Ov8SceneFinish_routine, {}).r0, 0u);
    finish.ExpectChanges({fentest::At32(s + kScState, kStFinishing)});
    ExpectSceneWidths(finish);

    Put16(Work() + kLwChildIds, 9);
    Put16(Work() + kLwConnected, 1);
    fentest::MemoryWatch cancel = WatchMemory();
    Call(Ov8SceneCancel_routine, {});
    EXPECT_EQ(State(), kStCancelled);
    ExpectSceneWidths(cancel);
    EXPECT_EQ(CallsTo(WlPeerDrop_routine.address).at(0).r0, 9u);
    EXPECT_EQ(Peek16(Work() + kLwChildIds), 0u);
    EXPECT_EQ(Peek16(Work() + kLwConnected), 0u);

    Plant32(s + kScFinished, 0x01020304);
    Put8(s + kScActive, 0);
    fentest::MemoryWatch wait = WatchMemory();
    Call(Ov8SceneWaitEntries_routine, {});
    wait.ExpectChanges({fentest::At32(s + kScFinished, 0), fentest::At8(s + kScActive, 1),
                        fentest::At32(s + kScState, kStWaitConnect)});
    ExpectSceneWidths(wait);
}

TEST_F(Ov8HostSceneTest, ExitFreesTheSceneOnceAndIgnoresASecondCall) {
    const u32 s = MakeScene(kStChildrenBooting);
    Call(Ov8SceneExit_routine, {0x11, 0x22});
    EXPECT_EQ(Scene(), 0u);
    EXPECT_FALSE(HeapHolds(s, kSceneBytes));
    EXPECT_EQ(Count(kFarTargetB), 1u);
    Call(Ov8SceneExit_routine, {});
    EXPECT_EQ(Count(kFarTargetB), 1u);
    EXPECT_TRUE(ov29services::strayFrees.empty());
}

TEST_F(Ov8HostSceneTest, WorkFreeReleasesOnlyTheSlotsThatHoldImages) {
    const u32 w = MakeWork();
    const u32 a = Call(MemAlloc_routine, {kImageBytes, 0}).r0, c = Call(MemAlloc_routine, {kImageBytes, 0}).r0;
    Plant32(w + kLwSlots + kSlotImage, a);
    Plant32(w + kLwSlots + 2 * kSlotBytes + kSlotImage, c);
    Put8(kLinkCtl + kLcEndReported, 1);
    Call(Ov8LinkWorkFree_routine, {});
    EXPECT_EQ(Work(), 0u);
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_TRUE(ov29services::strayFrees.empty());
    EXPECT_EQ(Peek8(kLinkCtl + kLcEndReported), 0u);
    // Without a work block only the end flag is cleared.
    Put8(kLinkCtl + kLcEndReported, 1);
    ForgetCalls();
    CallChanging(Ov8LinkWorkFree_routine, {}, {fentest::At8(kLinkCtl + kLcEndReported, 0)});
    EXPECT_TRUE(fentest::callLog.calls.empty());
}

TEST_F(Ov8HostSceneTest, FarCallsJumpWithEveryRegisterAndComeBackToTheCaller) {
    for (auto [stub, target] : {std::pair{Ov8FarCallA_routine.address, kFarTargetA},
                                {Ov8FarCallB_routine.address, kFarTargetB},
                                {Ov8FarCallC_routine.address, kFarTargetC}}) {
        ForgetCalls();
        Fake(target, [](u32* r) { return r[0] + r[3]; });
        fentest::MemoryWatch watch = WatchMemory();
        EXPECT_EQ(CallAt(stub, {1, 2, 3, 40}).r0, 41u);
        watch.ExpectUnchanged();
        ExpectCallList({{target, {1, 2, 3, 40}}});
        EXPECT_EQ(CallsTo(target).at(0).lr, fentest::kTestReturn) << "the caller's return address";
    }
}

TEST_F(Ov8HostSceneTest, AWholeDownloadRunsFromCreationToTheChildsBoot) {
    UsePrograms();
    ov29services::texts[kDescTextT - 1] = "ABOUT";
    ov29services::texts[kDescTextT] = "MORE";
    for (u32 i = 0; i < 3; i++) PlantProgram(i, 0x100 + i, i);
    Plant32(0x0207BA04, 0x02305800);
    Plant32(0x0207BA00, SysByteCopy_routine.address);
    auto update = [this] { return Call(Ov8SceneUpdate_routine, {}).r0; };

    Call(Ov8Head_routine, {1, kTag});
    EXPECT_EQ(update(), kResRunning);
    EXPECT_EQ(State(), kStDriverUp);
    EXPECT_EQ(update(), kResRunning) << "the open is under way";
    // The ARM7 brings its driver up (state 2) and answers the open.
    SetDriverStatus(kDriverWork, 2);
    Arm7Reply(Arm7Block(), 0);
    EXPECT_EQ(DriverState(), kDrvReady);

    // The scan: channel 7 is the quietest of the thirteen allowed.
    EXPECT_EQ(update(), kResRunning);
    for (u32 k = 1; k <= 13; k++) {
        const u32 block = Arm7Block();
        ASSERT_EQ(Peek16(block), 30u);
        const u32 ch = Peek16(block + 6);
        EXPECT_EQ(ch, k);
        Arm7Reply(block, 0, {ch, ch == 7 ? 3 : 50 + ch});
    }
    EXPECT_TRUE(Arm7Blocks().empty());
    EXPECT_EQ(DriverState(), kDrvMeasured);
    EXPECT_EQ(update(), kResRunning);
    EXPECT_EQ(State(), kStWaitConnect);
    EXPECT_EQ(CallsTo(WlForward_routine.address).at(0).r0, 7u);
    const u32 w = Work();
    for (u32 i = 0; i < 3; i++) EXPECT_NE(Peek32(w + kLwSlots + kSlotBytes * i + kSlotImage), 0u) << i;
    EXPECT_EQ(opened, (std::vector<std::string>{"prog0", "prog1", "prog2"}));
    EXPECT_EQ(update(), kResRunning) << "no child yet";

    // A child connects and enters at once; the manager then moves it on.
    SetPeerState(3, kCodeConnected);
    Call(Ov8ParentStateHandler_routine, {3, kCodeConnected, Event(0)});
    EXPECT_EQ(update(), kResConnected);
    EXPECT_EQ(update(), kResRunning);
    EXPECT_EQ(State(), kStSending);
    SetPeerState(3, kCodeReadyToSend);
    EXPECT_EQ(update(), kResRunning);
    EXPECT_EQ(State(), kStWaitReceived);
    SetPeerState(3, kCodeReceived);
    Call(Ov8ParentStateHandler_routine, {3, kCodeReceived, Event(0)});
    EXPECT_EQ(update(), kResRunning);
    EXPECT_EQ(update(), kResRunning);
    EXPECT_EQ(update(), kResBooting);
    ExpectCallsTo(WlPeerRequest_routine, {{3, kRequestAccept}, {3, kRequestSend}, {3, kRequestBoot}});

    // Finished and left: nothing stays on the heap. The link is taken as
    // already down (the shut-down's steps have tests of their own).
    Put8(kLinkCtl + kLcLinkOpen, 0);
    EXPECT_EQ(Call(Ov8SceneFinish_routine, {}).r0, 0u);
    EXPECT_EQ(update(), kResDown);
    Call(Ov8SceneExit_routine, {});
    EXPECT_TRUE(LiveBlocks().empty());
    EXPECT_TRUE(ov29services::strayFrees.empty());
    EXPECT_EQ(Count(kFarTargetB), 2u) << "once at finish, once at exit";
}

} // namespace
} // namespace host_scene_test
