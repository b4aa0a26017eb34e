// Touch-panel client: calibration on the divider, conversion, and the request
// state against FIFO doubles and a scripted reply from the ARM7's side.
#include "game/main/system/tests/startup_fixture.h"

namespace startup_test {
namespace {

constexpr u32 kDivCnt = 0x04000280, kDivResult = 0x040002A0;
constexpr u32 kState = 0x02100000, kSettings = 0x02100100, kCal = 0x02100200, kSampleIn = 0x02100300,
              kSampleOut = 0x02100310, kCallback = 0x02050000;

// The test console with the divider's 32/32 signed mode.
class DividerConsole : public TestConsole {
public:
    u32 ARM9Read32(u32 a) override {
        if ((a & ~3u) == kDivResult) {
            const auto n = static_cast<fen::s32>(TestConsole::ARM9Read32(kDivCnt + 0x10));
            const auto d = static_cast<fen::s32>(TestConsole::ARM9Read32(kDivCnt + 0x18));
            divisions++;
            return d == 0 ? (n < 0 ? 1u : 0xFFFFFFFFu) : static_cast<u32>(n / d);
        }
        return TestConsole::ARM9Read32(a);
    }
    int divisions = 0;
};

class TouchTest : public StartupTest {
protected:
    void SetUp() override {
        StartupTest::SetUp();
        nds = std::make_unique<DividerConsole>();
        AttachWithoutBinding(*nds);
        nds->arm9.R[fen::SP] = kStackTop;
        Pool(0x020811E4, kState);    // the state, through the reply handler's word
        Pool(0x0207BA88, kSettings); // the user settings, through the owner-profile reader's word
        for (u32 i = 0; i < 64; i += 4) nds->Poke32(kState + i, 0);
        Double(SysIrqDisable_routine, [this](u32* r) {
            r[0] = 0xC0;
            disables++;
        });
        Double(SysIrqRestore_routine, [this](u32* r) { restored.push_back(r[0]); });
        Double(kCallback);
    }
    // Every restore of every routine hands back the state its own disable gave, once for each disable.
    void TearDown() override {
        EXPECT_EQ(restored, std::vector<u32>(disables, 0xC0));
        ExpectCallsTo(SysIrqRestore_routine,
                      std::vector<ArgList>(CallsTo(SysIrqRestore_routine.address).size(), {0xC0}));
        StartupTest::TearDown();
    }
    int disables = 0;
    std::vector<u32> restored;
    // TpState's words and halfwords, the calibration's and the samples' halfwords.
    static u32 FieldWidth(u32 a) {
        if (a >= kState && a < kState + 60) {
            const u32 o = a - kState;
            const bool word = (o >= 4 && o < 8) || (o >= 20 && o < 24) || (o >= 28 && o < 52);
            return word ? 4 : 2;
        }
        if ((a >= kCal && a < kCal + 8) || (a >= kSampleIn && a < kSampleIn + 8) ||
            (a >= kSampleOut && a < kSampleOut + 8))
            return 2;
        return 0;
    }
    void Settings(u32 rx1, u32 ry1, u32 sx1, u32 sy1, u32 rx2, u32 ry2, u32 sx2, u32 sy2) {
        nds->Poke16(kSettings + 88, rx1), nds->Poke16(kSettings + 90, ry1);
        nds->ARM9Write8(kSettings + 92, sx1), nds->ARM9Write8(kSettings + 93, sy1);
        nds->Poke16(kSettings + 94, rx2), nds->Poke16(kSettings + 96, ry2);
        nds->ARM9Write8(kSettings + 98, sx2), nds->ARM9Write8(kSettings + 99, sy2);
    }
    void Sample(u32 at, u32 x, u32 y, u32 touch, u32 valid) {
        nds->Poke16(at, x), nds->Poke16(at + 2, y), nds->Poke16(at + 4, touch), nds->Poke16(at + 6, valid);
    }
    std::array<u32, 4> Read4(u32 at) { return {Peek16(at), Peek16(at + 2), Peek16(at + 4), Peek16(at + 6)}; }
    s32 Cal(u32 offset) { return static_cast<s16>(Peek16(kCal + offset)); }
    u32 StateWord(u32 offset) { return nds->Peek32(kState + offset); }
    // The worked example: x 400 -> 20, 3600 -> 236; y 300 -> 10, 3700 -> 180.
    void CalibrateExample() {
        Settings(400, 300, 20, 10, 3600, 3700, 236, 180);
        ASSERT_EQ(Run(TpCalibrationLoad_routine, {kCal}).r0, 1u);
        ASSERT_TRUE(Run(TpCalibrationSet_routine, {kCal}).returned);
    }
};

TEST_F(TouchTest, TwoPointCalibrationGivesTheWorkedExample) {
    Settings(400, 300, 20, 10, 3600, 3700, 236, 180);
    const GuestCallResult res = Run(TpCalibrationLoad_routine, {kCal});
    ASSERT_TRUE(res.returned);
    EXPECT_EQ(res.r0, 1u);
    EXPECT_EQ((std::array<s32, 4>{Cal(4), Cal(0), Cal(6), Cal(2)}), (std::array<s32, 4>{3792, 416, 5120, 400}));
    const struct {
        const char* what;
        u32 sx1, sy1, sx2, sy2;
        std::array<s32, 4> cal; // the x dot, x offset, y dot, y offset
    } cases[] = {
        {"screen points swapped: negative dot sizes, sign-extended into the offsets",
         236,
         180,
         20,
         10,
         {-3792, 15584, -5120, 15600}},
        {"screen sums no multiple of 128, so the dot's sign shows in the offsets too",
         200,
         150,
         20,
         10,
         {-4551, 15822, -6217, 15771}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings(400, 300, c.sx1, c.sy1, 3600, 3700, c.sx2, c.sy2);
        ASSERT_EQ(Run(TpCalibrationLoad_routine, {kCal}).r0, 1u);
        EXPECT_EQ((std::array<s32, 4>{Cal(4), Cal(0), Cal(6), Cal(2)}), c.cal);
    }
    Settings(400, 300, 20, 10, 3600, 3700, 236, 180);
    ASSERT_EQ(Run(TpCalibrationLoad_routine, {kCal}).r0, 1u);
    // The divider left as another division had it, so every register store shows.
    auto plantDivider = [this] {
        nds->Poke16(kDivCnt, 0x0001), nds->Poke32(kDivCnt + 0x10, 0x01234567);
        nds->Poke32(kDivCnt + 0x18, 0x00000777), nds->Poke32(kDivCnt + 0x1C, 0x00000089);
    };
    plantDivider();
    PlantDistinct(kState + 28, 28, 1);
    MemoryWatch watch = WatchMemory();
    ASSERT_TRUE(Run(TpCalibrationSet_routine, {kCal}).returned);
    // The six words and the set flag at its width, the halfword beside it left; the divider last held the y
    // inverse's operands (32/32 mode, high words 0).
    watch.ExpectChanges({At32(kState + 28, 416), At32(kState + 32, 3792), At32(kState + 36, 70789),
                         At32(kState + 40, 400), At32(kState + 44, 5120), At32(kState + 48, 0x10000000u / 5120),
                         At16(kState + 52, 1), At16(kDivCnt, 0), At32(kDivCnt + 0x10, 0x10000000),
                         At32(kDivCnt + 0x14, 0), At32(kDivCnt + 0x18, 5120), At32(kDivCnt + 0x1C, 0)});
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(nds->arm9.R[fen::SP], kStackTop);

    // Negative offsets and dot sizes are sign-extended; the inverse of an odd negative dot truncates to 0.
    nds->Poke16(kCal + 0, 0xFFF0), nds->Poke16(kCal + 4, 0xEC00); // x0 -16, x dot -5120
    nds->Poke16(kCal + 2, 0x8000), nds->Poke16(kCal + 6, 0xFFFD); // y0 -32768, y dot -3
    PlantDistinct(kState + 28, 28, 2);
    plantDivider();
    MemoryWatch negative = WatchMemory();
    ASSERT_TRUE(Run(TpCalibrationSet_routine, {kCal}).returned);
    negative.ExpectChanges({At32(kState + 28, 0xFFFFFFF0), At32(kState + 32, 0xFFFFEC00),
                            At32(kState + 36, static_cast<u32>(0x10000000 / -5120)), At32(kState + 40, 0xFFFF8000),
                            At32(kState + 44, 0xFFFFFFFD), At32(kState + 48, static_cast<u32>(0x10000000 / -3)),
                            At16(kState + 52, 1), At16(kDivCnt, 0), At32(kDivCnt + 0x10, 0x10000000),
                            At32(kDivCnt + 0x18, 0xFFFFFFFD), At32(kDivCnt + 0x1C, 0)});
    negative.ExpectFieldWidths(FieldWidth);
}

TEST_F(TouchTest, RawSamplesConvertToClampedScreenPixels) {
    CalibrateExample();
    // clang-format off
    struct Case {
        u32 x, y, touch;
        u32 sx, sy;
    } cases[] = {
        {400, 300, 1, 19, 9},   {3600, 3700, 0x100, 236, 179}, {100, 50, 1, 0, 0},
        {4000, 4000, 1, 255, 191}, {104, 100, 1, 0, 0},  {3000, 2000, 0, 0, 0},
        {7689, 10341, 1, 255, 191}, // the product's bit 31 set: a logical shift gives 512, clamped high
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        Sample(kSampleIn, c.x, c.y, c.touch, 0x0203);
        PlantDistinct(kSampleOut, 12, c.x);
        MemoryWatch watch = WatchMemory();
        ASSERT_TRUE(Run(SysTpRawToScreen_routine, {kSampleOut, kSampleIn}).returned);
        watch.ExpectChanges({At16(kSampleOut, c.sx), At16(kSampleOut + 2, c.sy), At16(kSampleOut + 4, c.touch),
                             At16(kSampleOut + 6, 0x0203)});
        watch.ExpectFieldWidths(FieldWidth);
        // In place gives the same.
        ASSERT_TRUE(Run(SysTpRawToScreen_routine, {kSampleIn, kSampleIn}).returned);
        EXPECT_EQ(Read4(kSampleIn), Read4(kSampleOut)) << c.x << "," << c.y;
    }
    // Exactly on the far edges (255, 191) nothing is clamped: each field is stored once.
    Sample(kSampleIn, 3882, 3921, 1, 0x0203);
    MemoryWatch edge = WatchMemory();
    ASSERT_TRUE(Run(SysTpRawToScreen_routine, {kSampleOut, kSampleIn}).returned);
    edge.ExpectStores(
        {{kSampleOut + 4, 2, 1}, {kSampleOut + 6, 2, 0x0203}, {kSampleOut, 2, 255}, {kSampleOut + 2, 2, 191}});
    // Negative offsets are whole words: raw 0 lies right of them.
    nds->Poke32(kState + 28, static_cast<u32>(-400)), nds->Poke32(kState + 40, static_cast<u32>(-300));
    Sample(kSampleIn, 0, 0, 1, 3);
    ASSERT_TRUE(Run(SysTpRawToScreen_routine, {kSampleOut, kSampleIn}).returned);
    EXPECT_EQ(Read4(kSampleOut), (std::array<u32, 4>{400 * 70789 >> 22, 300 * (0x10000000 / 5120) >> 22, 1, 3}));
    // Any non-zero calibrated halfword, its low byte clear too, converts.
    nds->Poke16(kState + 52, 0x0100);
    PlantDistinct(kSampleOut, 8, 6);
    ASSERT_TRUE(Run(SysTpRawToScreen_routine, {kSampleOut, kSampleIn}).returned);
    EXPECT_EQ(Read4(kSampleOut), (std::array<u32, 4>{400 * 70789 >> 22, 300 * (0x10000000 / 5120) >> 22, 1, 3}));
    // Without a calibration the raw values pass unchanged.
    PlantDistinct(kState + 48, 12, 3); // the flag's neighbours too, which a wider store would clear
    MemoryWatch none = WatchMemory();
    ASSERT_TRUE(Run(TpCalibrationSet_routine, {0}).returned);
    none.ExpectChanges({At16(kState + 52, 0)});
    none.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(StateWord(36), 70789u);
    Sample(kSampleIn, 1234, 2345, 0x0100, 0x8001);
    PlantDistinct(kSampleOut, 12, 7);
    MemoryWatch raw = WatchMemory();
    ASSERT_TRUE(Run(SysTpRawToScreen_routine, {kSampleOut, kSampleIn}).returned);
    // Each field copied at its width, the bytes past the sample left.
    raw.ExpectChanges({At16(kSampleOut, 1234), At16(kSampleOut + 2, 2345), At16(kSampleOut + 4, 0x0100),
                       At16(kSampleOut + 6, 0x8001)});
    raw.ExpectFieldWidths(FieldWidth);
    EXPECT_EQ(Read4(kSampleOut), (std::array<u32, 4>{1234, 2345, 0x0100, 0x8001}));
}

TEST_F(TouchTest, UnusablePointsAreRefusedAndLeaveNoCalibration) {
    struct Case {
        const char* what;
        u32 p[8]; // rx1 ry1 sx1 sy1 rx2 ry2 sx2 sy2
        bool xWritten;
    } cases[] = {
        {"equal screen x", {400, 300, 20, 10, 3600, 3700, 20, 180}, false},
        {"equal raw x", {400, 300, 20, 10, 400, 3700, 236, 180}, false},
        {"equal screen y", {400, 300, 20, 10, 3600, 3700, 236, 10}, false},
        {"raw value of 4096", {4096, 300, 20, 10, 3600, 3700, 236, 180}, false},
        {"raw y1 of 4096", {400, 4096, 20, 10, 3600, 3700, 236, 180}, false},
        {"raw x2 of 4096", {400, 300, 20, 10, 4096, 3700, 236, 180}, false},
        {"raw y2 of 4096", {400, 300, 20, 10, 3600, 4096, 236, 180}, false},
        {"screen x1 of 256", {3600, 300, 256, 10, 400, 3700, 20, 180}, false},
        {"screen x2 of 256", {400, 300, 20, 10, 3600, 3700, 256, 180}, false},
        {"screen y of 192", {400, 300, 20, 192, 3600, 3700, 236, 180}, false},
        {"screen y2 of 192", {400, 300, 20, 10, 3600, 3700, 236, 192}, false},
        {"x dot too large", {0, 300, 0, 10, 4095, 3700, 1, 180}, false},
        {"y dot too large", {400, 0, 20, 0, 3600, 4095, 236, 1}, true},
        {"x dot of 0x8000", {400, 300, 20, 10, 272, 3700, 19, 180}, false},
        {"x dot of -0x8000 taken, y dot too large", {400, 0, 20, 0, 528, 4095, 19, 1}, true},
        {"y dot of 0x8000", {400, 428, 20, 11, 3600, 300, 236, 10}, true},
        // Dots whose low halfword is clear: the quotient is taken whole.
        {"y dot of 0x10000", {400, 0, 20, 0, 3600, 256, 236, 1}, true},
        {"y dot of -0x10000", {400, 256, 20, 0, 3600, 0, 236, 1}, true},
    };
    for (const Case& c : cases) {
        for (u32 i = 0; i < 8; i += 2) nds->Poke16(kCal + i, 0x7777);
        MemoryWatch watch = WatchMemory();
        const GuestCallResult res =
            Run(SysTpCalibrate_routine, {kCal, c.p[0], c.p[1], c.p[2]}, {c.p[3], c.p[4], c.p[5], c.p[6], c.p[7]});
        // At most the x pair (offset and dot, checked below) and the divider's registers.
        watch.ExpectChanges(watch.AsLeftWithin({{kCal, kCal + 2}, {kCal + 4, kCal + 6}, {kDivCnt, kDivCnt + 0x20}}));
        watch.ExpectFieldWidths(FieldWidth);
        ASSERT_TRUE(res.returned) << c.what;
        EXPECT_EQ(res.r0, 1u) << c.what;
        EXPECT_EQ(Peek16(kCal + 2), 0x7777u) << c.what;
        EXPECT_EQ(Peek16(kCal + 6), 0x7777u) << c.what;
        EXPECT_EQ(Peek16(kCal + 4) != 0x7777, c.xWritten) << c.what;
        EXPECT_EQ(nds->arm9.R[fen::SP], kStackTop - 24) << c.what;
        // Loading the same points from the user settings zeroes the calibration; a screen x is a byte there.
        nds->arm9.R[fen::SP] = kStackTop;
        if (c.p[2] > 0xFF || c.p[6] > 0xFF) continue;
        Settings(c.p[0], c.p[1], c.p[2], c.p[3], c.p[4], c.p[5], c.p[6], c.p[7]);
        MemoryWatch load = WatchMemory();
        EXPECT_EQ(Run(TpCalibrationLoad_routine, {kCal}).r0, 1u) << c.what;
        load.ExpectChanges(std::vector<ChangedBytes>{ZerosAt(kCal, 8)} +
                           load.AsLeftWithin({{kDivCnt, kDivCnt + 0x20}}));
        load.ExpectFieldWidths(FieldWidth);
    }
}

TEST_F(TouchTest, AllZeroSettingsGiveAZeroCalibrationThatMapsEveryTouchToTheCorner) {
    Settings(0, 0, 10, 10, 0, 0, 200, 150);
    nds->Poke32(kCal, 0x55555555), nds->Poke32(kCal + 4, 0x55555555);
    const int divisionsBefore = static_cast<DividerConsole&>(*nds).divisions;
    {
        MemoryWatch watch = WatchMemory();
        EXPECT_EQ(Run(TpCalibrationLoad_routine, {kCal}).r0, 1u);
        watch.ExpectChanges({ZerosAt(kCal, 8)});
        watch.ExpectFieldWidths(FieldWidth); // no calibration attempted: the divider untouched
    }
    EXPECT_EQ(static_cast<DividerConsole&>(*nds).divisions, divisionsBefore) << "no calibration attempted";
    for (u32 i = 28; i < 52; i += 4) nds->Poke32(kState + i, 0x99990099);
    nds->Poke16(kState + 52, 0x5A5A);
    {
        MemoryWatch watch = WatchMemory();
        ASSERT_TRUE(Run(TpCalibrationSet_routine, {kCal}).returned);
        watch.ExpectChanges({ZerosAt(kState + 28, 24), At16(kState + 52, 1)});
        watch.ExpectFieldWidths(FieldWidth); // the six words, the flag at its width
    }
    Sample(kSampleIn, 2000, 1500, 1, 1);
    PlantDistinct(kSampleOut, 8, 5);
    MemoryWatch watch = WatchMemory();
    ASSERT_TRUE(Run(SysTpRawToScreen_routine, {kSampleOut, kSampleIn}).returned);
    watch.ExpectChanges({ZerosAt(kSampleOut, 4), At16(kSampleOut + 4, 1), At16(kSampleOut + 6, 1)});
    watch.ExpectFieldWidths(FieldWidth);
}

TEST_F(TouchTest, InitClearsTheStateAndRegistersTheReplyHandlerOnce) {
    for (u32 i = 0; i < 64; i += 4) nds->Poke32(kState + i, 0xFFFFFFFF);
    nds->Poke16(kState, 0);
    int tries = 0;
    Double(SysFifoInitForward_routine);
    Double(SysFifoIsRemoteTagReady_routine, [&](u32* r) { r[0] = ++tries > 2; });
    Double(SysFifoSetCallback_routine);
    {
        MemoryWatch watch = WatchMemory();
        ASSERT_TRUE(Run(TpInit_routine, {}).returned);
        // Each at its width: the halfwords beside +16 and the calibration are not touched.
        watch.ExpectChanges({At16(kState, 1), At32(kState + 4, 0), At16(kState + 16, 0), At32(kState + 20, 0),
                             At16(kState + 52, 0), At16(kState + 54, 0), At16(kState + 56, 0), At16(kState + 58, 0)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    // Tag 6 asked of the ARM7 (processor 1) each time, then the reply handler set on tag 6.
    const u32 ready = SysFifoIsRemoteTagReady_routine.address;
    ExpectCallList({{SysFifoInitForward_routine.address, {}},
                    {ready, {6, 1}},
                    {ready, {6, 1}},
                    {ready, {6, 1}},
                    {SysFifoSetCallback_routine.address, {6, 0x02080F6C}}});
    Calls().clear();
    ASSERT_TRUE(Run(TpInit_routine, {}).returned);
    EXPECT_TRUE(Calls().empty());
    // Any non-zero guard halfword, its low byte clear too.
    nds->Poke16(kState, 0x0100);
    MemoryWatch guarded = WatchMemory();
    ASSERT_TRUE(Run(TpInit_routine, {}).returned);
    guarded.ExpectUnchanged();
    guarded.ExpectFieldWidths(FieldWidth);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TouchTest, SampleRequestWaitsForTheReplyAndConvertsIt) {
    CalibrateExample();
    Double(SysFifoSend_routine, [](u32* r) { r[0] = 0; });
    nds->Poke16(kState + 56, 1); // an old error
    {
        MemoryWatch watch = WatchMemory();
        ASSERT_TRUE(Run(TpSampleRequestAsync_routine, {}).returned);
        watch.ExpectChanges({At16(kState + 58, 1), At16(kState + 56, 0)});
        watch.ExpectFieldWidths(FieldWidth); // busy, the old error cleared
    }
    EXPECT_EQ(Run(TpStatusGet_routine, {0xFFFFFFFF}).r0, 0u) << "the busy bits beside the errors are no errors";
    const Call* send = nullptr;
    for (const Call& c : Calls())
        if (c.address == SysFifoSend_routine.address) send = &c;
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(send->r0, 6u);
    EXPECT_EQ(send->r1, 0x03000000u);
    EXPECT_EQ(send->r2, 0u);
    ExpectCallsTo(SysFifoSend_routine, {{6, 0x03000000, 0}}); // (the touch tag, one sample, no error flag)
    // The other requests' bits beside the single one stay, in both bytes of each halfword.
    nds->Poke16(kState + 56, 0x8103), nds->Poke16(kState + 58, 0x4102);
    {
        MemoryWatch watch = WatchMemory();
        ASSERT_TRUE(Run(TpSampleRequestAsync_routine, {}).returned);
        watch.ExpectChanges({At16(kState + 58, 0x4103), At16(kState + 56, 0x8102)});
        watch.ExpectFieldWidths(FieldWidth);
    }
    nds->Poke16(kState + 56, 0), nds->Poke16(kState + 58, 1);
    // The reply arrives a few slices into the wait.
    bool replied = false;
    const GuestCallResult res = Run(TpSampleWaitResult_routine, {kSampleOut}, {}, [&](int slice) {
        if (slice == 8) {
            Sample(kState + 8, 3600, 300, 1, 0x0102);
            nds->Poke16(kState + 58, 0);
            replied = true;
        }
    });
    ASSERT_TRUE(res.returned);
    EXPECT_TRUE(replied);
    EXPECT_EQ(res.r0, 0u);
    EXPECT_EQ(Read4(kSampleOut), (std::array<u32, 4>{236, 9, 1, 0x0102}));
    EXPECT_EQ(Read4(kState + 8), (std::array<u32, 4>{3600, 300, 1, 0x0102})) << "the kept sample stays raw";
}

TEST_F(TouchTest, RefusedRequestsSetTheirErrorBitAndTellTheCallback) {
    nds->Poke32(kState + 4, kCallback);
    Double(SysFifoSend_routine, [](u32* r) { r[0] = 0xFFFFFFFC; });
    {
        MemoryWatch watch = WatchMemory();
        ASSERT_TRUE(Run(TpSampleRequestAsync_routine, {}).returned);
        watch.ExpectChanges({At16(kState + 56, 1)});
        watch.ExpectFieldWidths(FieldWidth); // the error bit alone; not busy
    }
    ASSERT_FALSE(Calls().empty());
    ASSERT_EQ(Calls().back().address, kCallback);
    ExpectCallsTo(kCallback, {{0, 4, 0}}); // (the single request, not sent, 0)
    MemoryWatch watch = WatchMemory();
    const GuestCallResult res = Run(TpSampleWaitResult_routine, {kSampleOut}, {}, {}, 200);
    ASSERT_TRUE(res.returned) << "no wait: the busy bit was never set";
    EXPECT_EQ(res.r0, 1u);
    EXPECT_EQ(Run(TpStatusGet_routine, {0xFFFF}).r0, 1u);
    EXPECT_EQ(Run(TpStatusGet_routine, {6}).r0, 0u);
    watch.ExpectUnchanged();
    watch.ExpectFieldWidths(FieldWidth); // a refused request's wait converts nothing

    nds->Poke32(kState + 4, 0); // no callback: nothing is called
    Calls().clear();
    ASSERT_TRUE(Run(TpSampleRequestAsync_routine, {}).returned);
    EXPECT_EQ(CountCalls(kCallback), 0);
}

TEST_F(TouchTest, AutoSamplingStartSendsTwoWordsAndPreparesTheBuffer) {
    constexpr u32 kBuffer = 0x02100400;
    nds->Poke32(kState + 4, kCallback);
    struct Case {
        const char* what;
        std::vector<u32> answers;
        bool ok;
    } cases[] = {
        {"both sent", {0, 0}, true},
        {"first refused", {0xFFFFFFFC}, false},
        {"second refused", {0, 0xFFFFFFFC}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Calls().clear();
        // Other requests' bits beside the automatic one, in both bytes.
        nds->Poke16(kState + 56, c.ok ? 0x8103 : 0x8101), nds->Poke16(kState + 58, 0x4101),
            nds->Poke16(kState + 16, 0x3333);
        for (u32 i = 0; i < 4 * 8; i += 2) nds->Poke16(kBuffer + i, 0x4444);
        size_t n = 0;
        std::vector<std::vector<u32>> sent;
        Double(SysFifoSend_routine, [&](u32* r) {
            sent.push_back({r[0], r[1], r[2]});
            r[0] = c.answers[n++];
        });
        nds->Poke32(kState + 20, 0x5555), nds->Poke16(kState + 18, 0x5555), nds->Poke32(kState + 24, 0x55555555);
        // The count is a halfword: the one beside it stays.
        MemoryWatch watch = WatchMemory();
        ASSERT_TRUE(Run(TpAutoSamplingStart_routine, {0x1234, 0x1A5, kBuffer, 3}).returned) << c.what;
        // The count entries' touch fields alone, the fourth entry not; busy and error bits by the outcome.
        watch.ExpectChanges({At32(kState + 20, kBuffer), At16(kState + 16, 0), At16(kState + 18, 0x1A5),
                             At16(kState + 24, 3), At16(kBuffer + 4, 0), At16(kBuffer + 12, 0), At16(kBuffer + 20, 0),
                             At16(kState + 58, c.ok ? 0x4103 : 0x4101), At16(kState + 56, c.ok ? 0x8101 : 0x8103)});
        watch.ExpectFieldWidths(FieldWidth);
        std::vector<std::vector<u32>> expected = {{6, 0x020001A5, 0}, {6, 0x01011234, 0}}; // the touch tag
        expected.resize(c.answers.size());
        EXPECT_EQ(sent, expected) << c.what;
        ExpectCallsTo(SysFifoSend_routine, std::vector<ArgList>(expected.begin(), expected.end()));
        EXPECT_EQ(Peek16(kState + 58), c.ok ? 0x4103u : 0x4101u) << c.what;
        EXPECT_EQ(Peek16(kState + 56), c.ok ? 0x8101u : 0x8103u) << c.what;
        EXPECT_EQ(CountCalls(kCallback), c.ok ? 0 : 1) << c.what;
        if (!c.ok) {
            // (the automatic request, not sent, 0), after the interrupts are back.
            ExpectCallsTo(kCallback, {{1, 4, 0}});
            ASSERT_FALSE(Calls().empty());
            EXPECT_EQ(Calls().back().address, kCallback);
        }
        // The interrupt state kept on the stack across the sends is the one restored.
        ExpectCallsTo(SysIrqRestore_routine, {{0xC0}});
        EXPECT_EQ(nds->arm9.R[fen::SP], kStackTop) << c.what;
    }
    nds->Poke16(kState + 16, 0xBEEF);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(TpStateHalfword16_routine, {}).r0, 0xBEEFu);
    watch.ExpectChanges({});
    watch.ExpectFieldWidths(FieldWidth);
}

TEST_F(TouchTest, WaitBusyWatchesOnlyTheMaskedBits) {
    nds->Poke16(kState + 58, 4);
    MemoryWatch watch = WatchMemory();
    EXPECT_TRUE(Run(TpWaitBusy_routine, {1}, {}, {}, 200).returned);
    watch.ExpectChanges({});
    watch.ExpectFieldWidths(FieldWidth);
    EXPECT_FALSE(Run(TpWaitBusy_routine, {4}, {}, {}, 200).returned);
    // The busy halfword is read unsigned: its top bit reaches no mask bit above it.
    nds->Poke16(kState + 58, 0x8000);
    EXPECT_TRUE(Run(TpWaitBusy_routine, {0xFFFF0000}, {}, {}, 200).returned);
    EXPECT_FALSE(Run(TpWaitBusy_routine, {0x8000}, {}, {}, 200).returned);
}

TEST_F(TouchTest, StatusGetReadsTheErrorHalfwordUnsigned) {
    nds->Poke16(kState + 56, 0x8005);
    EXPECT_EQ(Run(TpStatusGet_routine, {0xFFFFFFFF}).r0, 0x8005u);
    EXPECT_EQ(Run(TpStatusGet_routine, {0xFFFF8004}).r0, 0x8004u);
}

TEST_F(TouchTest, CalibrationLoadHandsTheSettingsPointsOnUnsigned) {
    // Raw halfwords past the sign bit and screen bytes past 0x7F, each its own value.
    Settings(0x8123, 0x9234, 0x81, 0x90, 0xA345, 0xB456, 0xC7, 0xAB);
    Through(SysTpCalibrate_routine.address, &SysTpCalibrate); // recorded; raw values past 12 bits it refuses
    nds->Poke32(kCal, 0x55555555), nds->Poke32(kCal + 4, 0x55555555);
    MemoryWatch watch = WatchMemory();
    EXPECT_EQ(Run(TpCalibrationLoad_routine, {kCal}).r0, 1u);
    watch.ExpectChanges({ZerosAt(kCal, 8)});
    watch.ExpectFieldWidths(FieldWidth); // refused: zeroed
    ExpectCallsTo(SysTpCalibrate_routine, {{kCal, 0x8123, 0x9234, 0x81, 0x90, 0xA345, 0xB456, 0xC7, 0xAB}});
}

} // namespace
} // namespace startup_test
