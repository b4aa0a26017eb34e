// The connection form's set-up and steps: the load step's records, objects and
// tasks (on the real heap and task queues), the return keeping the place, the
// fade steps on the real fade records, and the close step's hand-over by exit
// code with its releases (real task ends, map staging, scroll bar and object
// releases, file release, notice hide, free).
#include <gtest/gtest.h>

#include <algorithm>

#include "game/overlays/ov02/settings_screens/connection_form/tests/conn_form_fixture.h"

namespace conn_form_test {
namespace {

class ConnFormStepsTest : public ConnFormTest {
protected:
    static constexpr u32 kNoticeFlag = 0x02136100, kArchiveVar = 0x02136110, kArchive = 0x02136120,
                         kFileRing = 0x02136200, kPanelRelease = 0x0234A10C, kObjectPool = 0x02137000;

    void SetUp() override {
        ConnFormTest::SetUp();
        UseFades();
        PlantSuccessors({0x02340768, 0x0234079C, 0x02340F50, 0x02340F9C, 0x02341278, 0x0234127C, 0x02341280,
                         0x02341284, 0x02341288, 0x0234128C, 0x02342774, 0x023404C4});
        Plant32(0x023404BC, 0x0234A110), Plant32(0x023404C0, 0x0234A114); // the two tasks' routines
        // Releases on the way out.
        Plant32(kNoticeFlagHidePool, kNoticeFlag), Put8(kNoticeFlag, 1);
        Plant32(kStateBgEndPool, kDisplayVar), Plant32(kBgReleasePool, kPanelRelease);
        Ov2Double(kPanelRelease);
        // The close's named load (6) over the file system's doubles; the releases go to a ring of
        // their own.
        UseNamedLoads();
        PlantNamedLoad(0x0234126C, 0x02341270, 6);
        Plant32(0x0234CFA8, kArchiveVar), Plant32(kArchiveVar, kArchive);
        Plant32(kArchive + 132, kFileRing), PlantRing(kFileRing, 8, {});
        Plant32(kForwardATargetPoolValue, Ov2TaskRemove_routine.address);
        // The form's objects are single entries of the main screen's stock (0x02139000 + 8 i, handed
        // out in order through Ov2ForwardE); a release hides the entry and hands it to the ring push
        // of its screen's ring, recorded.
        Plant32(0x0234F300, 0xFFFFFCFF), Plant32(0x0234F304, kEntryBlockVar), Plant32(kEntryBlockVar, kEntryBlock);
        Plant32(kEntryBlock + 0x800, kEntryRing), Plant32(0x0234F308, kEntryRingPush);
        Plant32(0x0234F2B8, kEntryBlockVar), Plant32(0x0234F2BC, Ov2RingPop_routine.address);
        RefillObjects();
        Ov2Fake(kEntryRingPush, [this](u32* r) {
            EXPECT_EQ(r[0], kEntryRing) << "the main screen's ring";
            releasedObjects.push_back(r[1]);
        });
        // The scroll bar's thumbs (mode 2: cell 30) and per-frame routine.
        Plant32(kScrollThumbTablePool, kThumbTable), PlantBytes(kThumbTable, {28, 29, 30});
        Plant32(kScrollRoutinePool, kScrollRoutine);
        // The V-blank job's record, routine and posting veneer.
        Plant32(kVblankJobPool, kVblankJob), Plant32(kVblankJobRoutinePool, kVblankRoutine);
        Plant32(kVblankJobPostPool, Ov2TaskPost_routine.address);
        Fake(SvcAuxPrefixFromMask_routine.address,
             [this](u32* r) { return static_cast<u32>(__builtin_popcount(Peek32(r[0]))); });
        // The close's background registers: the control halfword at R - 4, the offsets at R and R + 8.
        Plant32(0x02341274, kBgRegs);
    }
    static constexpr u32 kBgRegs = 0x0213A464;
    static constexpr u32 kForwardATargetPoolValue = 0x0234FB68, kTitleFlag = 0x0213A440;
    static constexpr u32 kEntryBlockVar = 0x0213A400, kEntryBlock = 0x0213B000, kEntryRing = 0x0213A500,
                         kThumbTable = 0x0213A420, kVblankJob = 0x0213A430, kEntryRingPush = 0x0234A124,
                         kScrollRoutine = 0x0234A128, kVblankRoutine = 0x0234A12C;
    std::vector<u32> releasedObjects;
    void RefillObjects() {
        std::vector<u32> stock;
        for (u32 i = 0; i < 16; i++) stock.push_back(0x02139000 + 8 * (15 - i));
        PlantRing(kEntryRing, 17, stock);
    }
    // Whether a routine has a node in task queue q; whether that node's removal was asked (it sits in
    // the queue's release ring).
    u32 NodeOf(u32 q, u32 routine) {
        for (u32 n : Queued(q))
            if (Peek32(n + kTaskRoutine) == routine) return n;
        return 0;
    }
    bool Posted(u32 q, u32 routine) { return NodeOf(q, routine) != 0; }
    bool Ended(u32 q, u32 routine) {
        const u32 node = NodeOf(q, routine), ring = Peek32(QueueAt(q) + kQueueReleaseRing);
        for (u32 i = Peek8(ring + kRingBottom); i != Peek8(ring + kRingTop);
             i = (i + 1) % Peek16(ring + kRingCapacity))
            if (node != 0 && Peek32(ring + kRingSlots + 4 * i) == node) return true;
        return false;
    }

    // The work record as the load leaves it: two tasks, three files on the heap.
    void PlantLoadedForm(u32 exit) {
        Plant32(work + kCfFlashTask, GuestCall(Ov2TaskPost_routine.address, {0, 0x0234A114, 0, 120}));
        Plant32(work + kCfBgTask, GuestCall(Ov2TaskPost_routine.address, {1, 0x0234A110, 0, 110}));
        for (u32 file : {kCfMap, kCfFileB, kCfFileC})
            Plant32(work + file, GuestCall(Ov2AllocZero_routine.address, {64, 4}));
        GuestCall(Ov2MapStageCreate_routine.address, {kMapFile});
        Call(Ov2ScrollBarCreate_routine, {2, 85, 241, 65}, {0});
        Put8(work + kCfExit, exit);
    }
};

struct Exit {
    const char* name;
    u32 exit, variant;
    std::vector<u32> pairA, pairB;
    u32 next;
    bool noticeHidden;
};

TEST_F(ConnFormStepsTest, CloseHandsTheExitCodeOn) {
    const Exit cases[] = {
        {"name", 0, 0, {2, 0}, {0, 0}, 0x02341278, true},
        {"key", 1, 0, {2, 0}, {1, 0}, 0x02341278, true},
        {"address row", 4, 0, {2, 0}, {0, 0}, 0x0234127C, true},
        {"last server row", 10, 0, {2, 0}, {4, 0}, 0x0234127C, true},
        {"gateway row", 6, 0, {2, 0}, {2, 0}, 0x0234127C, true},
        {"first server row", 9, 0, {2, 0}, {3, 0}, 0x0234127C, true},
        {"OK", 11, 0, {2, 0}, {0, 0}, 0x02341280, true},
        {"test keeps the notice", 12, 0, {0, 0}, {9, 9}, 0x02341284, false},
        {"cancel", 13, 0, {2, 1}, {9, 9}, 0x02341288, true},
        {"cancel of the variant reloads the slot", 13, 1, {0, 1}, {9, 9}, 0x0234128C, true},
    };
    for (const Exit& c : cases) {
        SCOPED_TRACE(c.name);
        PlantQueues(24);
        work = GuestCall(Ov2AllocZero_routine.address, {kCfWorkBytes, 4});
        Plant32(kState + kFormWork, work);
        for (u32 i = 0; i < 8; i++) Plant32(work + kCfFrames + 4 * i, kObjects + 8 * i);
        PlantLoadedForm(c.exit);
        Put8(kState + kFormVariant, c.variant), Put8(kProfile + kWorkSlot, 2);
        PlantString(kProfile + kWorkName, "edited"), PlantString(kSettings + 2 * kSlotBytes + kWorkName, "slot 2");
        Put8(kNoticeFlag, 1);
        // 9 in a case: left as planted, a word with every byte set, so a narrower pair store shows.
        constexpr u32 kLeft = 0xC3B2A191;
        const auto as = [](std::vector<u32> pair) {
            for (u32& v : pair) v = v == 9 ? kLeft : v;
            return pair;
        };
        Plant32(kStepControl + kStepPairB, kLeft), Plant32(kStepControl + kStepPairB + 4, kLeft);
        ForgetCalls(), releasedObjects.clear();
        const u32 groups = FreeGroups();
        // Every bit of the control set: priority and mosaic kept, the bases replaced.
        Put16(kBgRegs - 4, 0xFFFF), Plant32(kBgRegs, 0x01230456), Plant32(kBgRegs + 4, 0x0789ABCD),
            Plant32(kBgRegs + 8, 0x0FED0CBA);
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepConnFormClose_routine, {});
        EXPECT_EQ(StoresIn(watch, kBgRegs - 4, kBgRegs + 12),
                  (std::vector<std::vector<u32>>{{kBgRegs, 4, 0}, {kBgRegs + 8, 4, 0}, {kBgRegs - 4, 2, 0x0E53}}));
        EXPECT_EQ(PairA(), c.pairA);
        EXPECT_EQ(PairB(), as(c.pairB));
        EXPECT_EQ(NextStep(), Successor(c.next));
        EXPECT_EQ(Peek8(kNoticeFlag), c.noticeHidden ? 0u : 1u);
        EXPECT_EQ(Peek32(kState + kFormWork), 0u) << "the work record freed";
        // Seven row-frame and choice objects W+24 to W+48 in order, then the mark W+52.
        std::vector<u32> objects;
        for (u32 i = 0; i < 8; i++) objects.push_back(kObjects + 8 * i);
        EXPECT_EQ(releasedObjects, objects) << "seven objects and the mark";
        // The form's background panel (screen 0) ended, then the notice's (screen 1) as it is taken down.
        std::vector<ArgList> panels{{kDisplayBlock + kStateBgPanels}};
        if (c.noticeHidden) panels.push_back({kDisplayBlock + kStateBgPanels + kTextPanelBytes});
        ExpectCallsTo(kPanelRelease, panels);
        EXPECT_EQ(namedLoads, std::vector<u32>{6}) << "the close's named load";
        namedLoads.clear();
        EXPECT_EQ(releasedObjects.at(0), kObjects);
        EXPECT_TRUE(Peek32(kObjects) & kSprHidden);
        EXPECT_EQ(Peek32(kMapStageVar), 0u) << "the map staging freed";
        EXPECT_TRUE(Ended(1, kMapUploadRoutine)) << "its upload task ended";
        EXPECT_EQ(Peek32(kScrollVar), 0u) << "the scroll bar freed";
        EXPECT_TRUE(Ended(0, kScrollRoutine)) << "its routine ended";
        EXPECT_EQ(FreeGroups(), groups + 1) << "its thumb back in the stock";
        EXPECT_EQ(Peek8(kFileRing + kRingTop), 4u) << "three files and the close's named load's given back";
        EXPECT_EQ(String(kProfile + kWorkName), c.variant ? "slot 2" : "edited")
            << "the variant's cancel reloads slot 2";
        PlantRing(kFileRing, 8, {});
    }
}

TEST_F(ConnFormStepsTest, OkKeepsOnlyTheAddressesSetByHand) {
    struct Case {
        u32 autoAddress, autoServer, maskBits;
        bool addressesKept, serversKept;
    } cases[] = {{0, 0, 24, true, true}, {1, 0, 0, false, true}, {0, 1, 24, true, false}, {1, 1, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoAddress * 2 + c.autoServer);
        PlantQueues(24);
        work = GuestCall(Ov2AllocZero_routine.address, {kCfWorkBytes, 4});
        Plant32(kState + kFormWork, work);
        for (u32 i = 0; i < 7; i++) Plant32(work + kCfFrames + 4 * i, kObjects + 8 * i);
        PlantLoadedForm(11);
        Flags(c.autoAddress, c.autoServer);
        PlantBytes(kProfile + kWorkAddress, {10, 0, 0, 5, 10, 0, 0, 1, 8, 8, 8, 8, 1, 1, 1, 1});
        PlantBytes(kProfile + kWorkMask, {255, 255, 255, 0});
        Put8(kProfile + kWorkMaskBits, 99);
        const struct {
            u32 field;
            bool kept;
        } fields[] = {{kWorkAddress, c.addressesKept},
                      {kWorkGateway, c.addressesKept},
                      {kWorkMask, c.addressesKept},
                      {kWorkServerA, c.serversKept},
                      {kWorkServerB, c.serversKept}};
        std::vector<std::vector<u8>> before;
        for (const auto& f : fields) before.push_back(Bytes(kProfile + f.field, 4));
        Call(Ov2StepConnFormClose_routine, {});
        EXPECT_EQ(Peek8(kProfile + kWorkMaskBits), c.maskBits);
        // A field set automatically is cleared whole; one set by hand keeps every byte.
        for (size_t i = 0; i < std::size(fields); i++)
            EXPECT_EQ(Bytes(kProfile + fields[i].field, 4), fields[i].kept ? before[i] : std::vector<u8>(4, 0)) << i;
        std::vector<u32> objects;
        for (u32 i = 0; i < 7; i++) objects.push_back(kObjects + 8 * i);
        EXPECT_EQ(releasedObjects, objects) << "no mark object: seven releases";
        // The mask length counted from P+240 as it stood, before an automatic address clears it.
        ExpectCallsTo(SvcAuxPrefixFromMask_routine, {{kProfile + kWorkMask}});
        ForgetCalls(), releasedObjects.clear();
        PlantRing(kFileRing, 8, {});
    }
}

TEST_F(ConnFormStepsTest, CloseWaitsForEngineOneBeforeEngineZero) {
    PlantLoadedForm(0);
    SetBusy(1, 1), SetBusy(0, 1);
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2StepConnFormClose_routine, {}, {}); // nothing while a fade runs
    SetBusy(1, 0);
    CallChanging(Ov2StepConnFormClose_routine, {}, {});
    EXPECT_TRUE(releasedObjects.empty());
    EXPECT_NE(Peek32(kState + kFormWork), 0u);
    SetBusy(0, 0);
    Call(Ov2StepConnFormClose_routine, {});
    EXPECT_EQ(NextStep(), Successor(0x02341278));
}

TEST_F(ConnFormStepsTest, FadeStepsDelayAndTheMessageSlotStep) {
    MemoryWatch fadeIn = WatchMemory();
    Call(Ov2Step_02340718_routine, {});
    ExpectEffect(fadeIn, FadesAsLeft(fadeIn) + std::vector{At32(kStepControl + kStepCurrent, Successor(0x02340768))});
    EXPECT_EQ(Fade(1), (std::vector<u32>{2, 8, 1}));
    EXPECT_EQ(Fade(0), (std::vector<u32>{2, 8, 0x1D}));
    EXPECT_EQ(Planes(1), 1u);
    EXPECT_EQ(Planes(0), 0x1Du);
    EXPECT_EQ(NextStep(), Successor(0x02340768));

    SetBusy(1, 1);
    Plant32(kStepControl + kStepCurrent, 0);
    CallChanging(Ov2Step_0234076C_routine, {}, {});
    SetBusy(1, 0);
    CallChanging(Ov2Step_0234076C_routine, {}, {At32(kStepControl + kStepCurrent, Successor(0x0234079C))});

    UnlockBar();
    MemoryWatch delay = WatchMemory();
    Call(Ov2Step_02340F34_routine, {});
    // The scroll bar locked (in its record), the delay's record, the next step.
    ExpectEffect(delay, FadesAsLeft(delay) + std::vector{At32(kStepControl + kStepCurrent, Successor(0x02340F50))});
    EXPECT_TRUE(BarLocked());
    EXPECT_EQ(Peek16(FadeRecordOf(1) + kFadeFrames), 8u) << "an 8-frame delay on the sub engine's record";
    EXPECT_EQ(Peek8(FadeRecordOf(1) + kFadeRunning), 1u);
    SetBusy(1, 0);
    EXPECT_EQ(NextStep(), Successor(0x02340F50));

    SetBusy(1, 1);
    CallChanging(Ov2Step_02340F54_routine, {}, {}); // waits out the delay
    SetBusy(1, 0);
    Call(Ov2Step_02340F54_routine, {});
    EXPECT_EQ(Fade(1), (std::vector<u32>{3, 8, 1}));
    EXPECT_EQ(Fade(0), (std::vector<u32>{3, 8, 0x1D}));
    EXPECT_EQ(NextStep(), Successor(0x02340F9C));

    // After the refused-profile message: stays while the panel's answer is unread.
    Plant32(work + kCfFileB, 0x02138000);
    OpenPanel(-2);
    CallChanging(Ov2Step_02342738_routine, {}, {}); // the answer unread
    SetAnswer(0);
    Call(Ov2Step_02342738_routine, {});
    EXPECT_EQ(cues, std::vector<u32>{6});
    EXPECT_EQ(PanelRoutine(), kPanelCloseRoutine) << "switched to its closing routine";
    EXPECT_EQ(Peek32(kVblankJob + kVblankJobValue), 0x02138000u) << "the V-blank job takes file B";
    EXPECT_TRUE(Posted(1, kVblankRoutine));
    EXPECT_EQ(NextStep(), Successor(0x02342774));
}

TEST_F(ConnFormStepsTest, AReturnKeepsThePlaceAFreshVisitStartsAtTheTop) {
    for (u32 handOver : {0u, 3u, 0x10000u}) { // a return word set only in its upper half is a return
        SCOPED_TRACE(handOver);
        Select(9, 2), SetScroll(116);
        Put8(kState + kFormVariant, 1); // the byte after the item: the item's clear is a byte
        Plant32(kStepControl + kStepPairB + 4, handOver);
        // A fresh visit clears the item, the slot and the scroll; a return stores nothing.
        MemoryWatch watch = WatchMemory();
        Call(Ov2ConnFormResetCheck_routine, {});
        watch.ExpectChanges(handOver
                                ? std::vector<ChangedBytes>{}
                                : std::vector<ChangedBytes>{At8(kState + kFormItem, 0), At8(kState + kFormSlot, 0),
                                                            At16(kState + kFormScroll, 0)});
    }
}

TEST_F(ConnFormStepsTest, LoadBuildsTheFormForTheProfile) {
    // The display and file services the load hands its work to.
    Ov2Fake(Ov2BgCanvasOpen_routine.address, [](u32*) { return kCanvas; });
    Through(Ov2TaskPost_routine.address, &Ov2TaskPost);
    UseFiles();
    UseMapRows();
    UseNotices(kTitleFlag);
    // Names of 22, 20 and 21 characters: the copies take each with its terminator and no more.
    const std::string nameA = "cnf/conn_form_lst.nscr", nameB = "cnf/conn_form_b.nscr",
                      nameC = "cnf/conn_form_bg.ncgr";
    PlantString(0x02138400, nameA + '\0' + "Q"), PlantString(0x02138440, nameB + '\0' + "Q");
    PlantString(0x02138480, nameC + '\0' + "Q");
    // The three files under those names as the name buffer gives them: the list's map (entry i is
    // 0x5000 + i), B and C (64 bytes of 0xB0 + i and 0xC0 + i).
    std::vector<u8> map(2048), fileB(64), fileC(64);
    for (u32 i = 0; i < 1024; i++) map[2 * i] = static_cast<u8>(i), map[2 * i + 1] = static_cast<u8>(0x50 + (i >> 8));
    for (u32 i = 0; i < 64; i++) fileB[i] = static_cast<u8>(0xB0 + i), fileC[i] = static_cast<u8>(0xC0 + i);
    files[WithLetter(nameA)] = map, files[WithLetter(nameB)] = fileB, files[WithLetter(nameC)] = fileC;
    Plant32(0x0234069C, 0x02138400), Plant32(0x023406A0, 0x02138440), Plant32(0x023406A4, 0x02138480);
    constexpr u32 kBg = 0x02138500, kA = 0x02139800, kB = 0x02138600;
    Plant32(0x023406A8, kBg), Put16(kBg, 0xFFFF);
    Plant32(0x023406D4, kA), Plant32(0x023406D8, kB);
    for (u32 reg : {kA, kA + 2, kA - 0x1000, kB, kB + 2, kB + 4}) Put16(reg, 0x1231);
    // The five named loads' words: 1 to 3, the fourth's loader (its name is name B), 5; the notice's (0).
    for (u32 k = 0; k < 3; k++) PlantNamedLoad(0x023406AC + 8 * k, 0x023406B0 + 8 * k, k + 1);
    Plant32(0x023406C4, kLoaderStandIn), PlantNamedLoad(0x023406C8, 0x023406CC, 5);
    PlantNamedLoad(kNoticeLoadNamePool, kNoticeLoaderPool, 0);
    PlantBytes(kDigitTable, {6, 0xFD});
    Plant32(0x023404B4, kDigitTable);

    struct Case {
        u32 variant, setupKind, scroll, handOver;
        std::vector<u32> title;
        u32 markCell, thumb;
    } cases[] = {
        {0, 0, 58, 1, {48, 6, 3}, 0, 22},
        // The mode's digit position -1 (read signed): the title shows no digit, as the variant's does.
        {0, 1, 0, 0, {48, 0xFFFFFFFF, 3}, 80, 0},
        {1, 2, 145, 1, {69, 0xFFFFFFFF, 0}, 81, 55},
    };
    // The loads themselves run; what each asked for is kept.
    struct Load {
        std::string name;
        u32 sizeWord, alignment;
        bool operator==(const Load&) const = default;
    };
    std::vector<Load> loads;
    MarkPassThrough(Ov2FileLoad_routine.address);
    Ov2Fake(Ov2FileLoad_routine.address, [&](u32* r) {
        loads.push_back({fentest::GuestString(r[0]), r[1], r[2]});
        Ov2FileLoad();
    });
    // The title notice runs as it is; its arguments are kept.
    std::vector<std::vector<u32>> shows;
    OverlayThrough(2, Ov2NoticeShow_routine.address, &Ov2NoticeShow, [&](u32* r) {
        shows.push_back({r[0], r[1], r[2]});
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setupKind);
        notices.clear(), shows.clear(), ForgetCalls();
        Put8(kTitleFlag, 0);
        RefillObjects();
        Put8(kState + kFormVariant, c.variant), SetScroll(c.scroll);
        Put8(kDigitTable, c.title[1]); // the mode's (0) entry of the digit table
        Plant32(kStepControl + kStepPairB + 4, c.handOver);
        Put8(kProfile + kWorkStatus, c.setupKind), Put8(kProfile + kWorkSlot, 2);
        const u32 flagB = c.setupKind == 2 ? 0 : 1; // the server flag the form remembers
        Put8(kProfile + kWorkFlagB, flagB);
        Ov2Double(Ov2SideIconsCreate_routine.address);
        Plant32(kStepControl + kStepPairA, 1); // the side icon row is built
        PlantDistinct(kState + kFormWork, 4, 0x61);
        MemoryWatch watch = WatchMemory();
        Call(Ov2StepConnFormLoad_routine, {});
        ExpectCallsTo(Ov2SideIconsCreate_routine, {{1}});
        // (screen, font): the title notice's canvas, then the form's text canvas in font 1.
        ExpectCallsTo(Ov2BgCanvasOpen_routine, {{1, 0}, {0, 1}});
        const u32 w = Peek32(kState + kFormWork);
        EXPECT_EQ(Peek32(w - 16 + 4), kCfWorkBytes) << "the heap block is the work record's size";
        {
            // Within the form's state, the registers it sets and the step control: the work record's
            // word, the place reset on a fresh visit, the planes' priorities, the next step (the work
            // record, the files and the services' records are checked below and by their own tests).
            std::vector<ChangedBytes> rows = {At32(kState + kFormWork, w),
                                              At16(kBg, (0xFFFFu & 0x43) | 0xE18),
                                              At16(kA, 0x1233),
                                              At16(kA + 2, 0x1233),
                                              At16(kA - 0x1000, 0x1233),
                                              At16(kB, 0x1232),
                                              At16(kB + 2, 0x1233),
                                              At16(kB + 4, 0x1232),
                                              At32(kStepControl + kStepCurrent, Successor(0x023404C4))};
            if (c.handOver == 0)
                rows = rows + std::vector{At8(kState + kFormItem, 0), At8(kState + kFormSlot, 0),
                                          At16(kState + kFormScroll, 0)};
            // The work record zeroed, then its handles (the tests below check what they name), the
            // server flag remembered and the button the cursor goes down to.
            rows = rows + std::vector{ZerosAt(w, kCfWorkBytes), At8(w + kCfServerMemo, flagB),
                                      At8(w + kCfDownButton, 12), At8(w + kCfBgRequest, Peek8(w + kCfBgRequest))};
            for (u32 at : {kCfFlashTask, kCfMap, kCfFileB, kCfFileC, kCfCanvas, kCfMark, kCfBgTask})
                rows.push_back(At32(w + at, Peek32(w + at)));
            for (u32 i = 0; i < 7; i++) rows.push_back(At32(w + kCfFrames + 4 * i, Peek32(w + kCfFrames + 4 * i)));
            watch.ExpectChangesWithin({{w, w + kCfWorkBytes},
                                       {kState, kState + 16},
                                       {kBg, kBg + 2},
                                       {kA - 0x1000, kA - 0x1000 + 2},
                                       {kA, kA + 4},
                                       {kB, kB + 6},
                                       {kStepControl, kStepControl + 32}},
                                      rows);
        }
        EXPECT_EQ(MapRows(), 2u + 2) << "slot 2's map rows of the second set";
        ResetMapRows();
        EXPECT_EQ(Peek8(w + kCfDownButton), 12u);
        ASSERT_EQ(notices.size(), 1u);
        // The title's arguments exactly; with no position (-1) item 48 keeps the digit the first case wrote.
        ASSERT_EQ(shows.size(), 1u);
        EXPECT_EQ(shows[0], c.title);
        const std::vector<u32> shown =
            c.title[0] == 48 && c.title[1] == 0xFFFFFFFF ? std::vector<u32>{48, 6, 3} : c.title;
        EXPECT_EQ((std::vector<u32>{notices[0].message, notices[0].digitAt, notices[0].digit}), shown);
        // The scroll bar: mode 2, 85 long at (241, 65), its thumb (cell 30) at the scroll's offset.
        const u32 bar = Peek32(kScrollVar), scrolled = c.handOver ? c.scroll : 0, thumb = scrolled == 0 ? 0 : c.thumb;
        EXPECT_EQ((std::vector<u32>{Peek8(bar + kScrollMode), Peek8(bar + kScrollLength), Peek16(bar + kScrollX),
                                    Peek16(bar + kScrollY), Peek8(bar + kScrollOffset)}),
                  (std::vector<u32>{2, 85, 241, 65, thumb}));
        const u32 thumbEntry = Peek32(Peek32(bar + kScrollThumb) + kGroupEntries);
        EXPECT_EQ((std::vector<u32>{Peek32(thumbEntry) >> 16 & 0x1FF, Peek32(thumbEntry) & 0xFF,
                                    u32(Peek16(thumbEntry + 4) & 0x3FF)}),
                  (std::vector<u32>{241, 65 + thumb, 30}));
        for (u32 i = 0; i < 7; i++) EXPECT_EQ(Peek32(w + kCfFrames + 4 * i), 0x02139000u + 8 * i);
        const u32 mark = Peek32(w + kCfMark);
        if (c.markCell == 0) {
            EXPECT_EQ(mark, 0u);
        } else {
            EXPECT_EQ(Peek16(mark + 4), c.markCell | 0xC00);
        }
        EXPECT_EQ(Peek32(w + kCfCanvas), kCanvas);
        EXPECT_EQ(Peek32(Peek32(w + kCfBgTask) + kTaskRoutine), 0x0234A110u);
        EXPECT_EQ(Peek8(Peek32(w + kCfBgTask) + kTaskPriority), 110u);
        EXPECT_EQ(Peek32(Peek32(w + kCfFlashTask) + kTaskRoutine), 0x0234A114u);
        EXPECT_EQ(Peek8(Peek32(w + kCfFlashTask) + kTaskPriority), 120u);
        // The background task goes on queue 1, the flash task on queue 0, neither with an argument.
        std::vector<std::vector<u32>> posts;
        for (const auto& call : CallsTo(Ov2TaskPost_routine.address))
            if (call.r1 == 0x0234A110 || call.r1 == 0x0234A114) posts.push_back({call.r0, call.r1, call.r2, call.r3});
        EXPECT_EQ(posts, (std::vector<std::vector<u32>>{{1, 0x0234A110, 0, 110}, {0, 0x0234A114, 0, 120}}));
        EXPECT_EQ(NextStep(), Successor(0x023404C4));
        // The files: each name as long as its word says found its file (the other opens are the six
        // named loads' and the map rows'); map staged, B and C kept.
        EXPECT_EQ(Count(FsFileOpen_routine.address), 3u + 6 + 1);
        // The list's map staged from its file (columns 30 and 31 as the redraw leaves them), with its
        // upload task on the V-blank queue, asked for.
        for (u32 i : {30u, 31u, 32u * 5 + 30, 0x17Fu}) EXPECT_EQ(Staged(i), 0x5000 + i) << i;
        EXPECT_EQ(Peek32(Peek32(Peek32(kMapStageVar) + kMapStageTask) + kTaskRoutine), kMapUploadRoutine);
        EXPECT_TRUE(UploadAsked());
        EXPECT_EQ(Bytes(Peek32(w + kCfMap), 2048), map);
        EXPECT_EQ(Bytes(Peek32(w + kCfFileB), 64), fileB);
        EXPECT_EQ(Bytes(Peek32(w + kCfFileC), 64), fileC);
        // The three form files by their names, each without a size word and aligned to 4.
        const std::vector<Load> formLoads = {
            {WithLetter(nameA), 0, 4}, {WithLetter(nameB), 0, 4}, {WithLetter(nameC), 0, 4}};
        EXPECT_NE(std::search(loads.begin(), loads.end(), formLoads.begin(), formLoads.end()), loads.end());
        loads.clear();
        EXPECT_EQ(namedLoads, (std::vector<u32>{1, 2, 3, 0xB0, 5, 0}))
            << "five (the fourth of file B, by name B), then the notice's graphics";
        namedLoads.clear();
        EXPECT_EQ(Peek16(kBg), (0xFFFFu & 0x43) | 0xE18);
        EXPECT_EQ((std::vector<u32>{Peek16(kA), Peek16(kA + 2), Peek16(kA - 0x1000), Peek16(kB), Peek16(kB + 2),
                                    Peek16(kB + 4)}),
                  (std::vector<u32>{0x1233, 0x1233, 0x1233, 0x1232, 0x1233, 0x1232}));
        for (u32 reg : {kA, kA + 2, kA - 0x1000, kB, kB + 2, kB + 4}) Put16(reg, 0x1231);
        Put16(kBg, 0xFFFF);
    }
}

} // namespace
} // namespace conn_form_test
