#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/platform.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace savestate_test {
namespace {

using testing::StderrCapture;

u32 U32At(const u8* p) {
    u32 v;
    std::memcpy(&v, p, 4);
    return v;
}

TEST(Savestate, HeaderAndSectionLayout) {
    Savestate s;
    ASSERT_TRUE(SavestateCreate(&s, 256));
    SavestateSection(&s, "AAAA");
    u32 a = 0x11223344;
    s.Var(a);
    SavestateSection(&s, "BBBB");
    u16 b = 0x5566;
    s.Var(b);
    bool flag = true;
    SavestateBool8(&s, flag);
    SavestateBool32(&s, flag);
    SavestateFinish(&s);

    const u8* buf = s.buffer;
    EXPECT_EQ(std::memcmp(buf, "TESS", 4), 0);
    EXPECT_EQ(buf[4] | buf[5] << 8, 14);
    EXPECT_EQ(buf[6] | buf[7] << 8, 0);
    EXPECT_EQ(U32At(buf + 8), 16u + 20 + 23);
    EXPECT_EQ(U32At(buf + 12), 0u);
    EXPECT_EQ(std::memcmp(buf + 16, "AAAA", 4), 0);
    EXPECT_EQ(U32At(buf + 20), 20u);
    EXPECT_EQ(U32At(buf + 32), 0x11223344u);
    EXPECT_EQ(std::memcmp(buf + 36, "BBBB", 4), 0);
    EXPECT_EQ(U32At(buf + 40), 23u);
    EXPECT_EQ(buf[54], 1);
    EXPECT_EQ(U32At(buf + 55), 1u);

    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, s.buffer, s.position, false));
    SavestateSection(&load, "BBBB");
    u16 b2 = 0;
    load.Var(b2);
    EXPECT_EQ(b2, 0x5566);
    SavestateSection(&load, "AAAA");
    u32 a2 = 0;
    load.Var(a2);
    EXPECT_EQ(a2, 0x11223344u);
    EXPECT_EQ(SavestateFindSection(&load, "ZZZZ"), kNoSection);
    EXPECT_FALSE(load.error);
    SavestateDestroy(&s);
}

TEST(Savestate, CallerBufferCannotGrowButOwnedBufferDoes) {
    std::vector<u8> small(64);
    u8 payload[100] = {};
    {
        StderrCapture capture;
        Savestate s;
        SavestateOpen(&s, small.data(), 64, true);
        SavestateSection(&s, "DATA");
        SavestateBytes(&s, payload, sizeof payload);
        EXPECT_TRUE(s.error);
        std::string text = capture.Text();
        EXPECT_NE(text.find("savestate: 100-byte write would exceed 64-byte savestate buffer"), std::string::npos);
        EXPECT_NE(text.find("savestate: Failed to write 100 bytes to savestate"), std::string::npos);
        SavestateDestroy(&s);
    }
    Savestate owned;
    SavestateCreate(&owned, 64);
    SavestateSection(&owned, "DATA");
    SavestateBytes(&owned, payload, sizeof payload);
    EXPECT_FALSE(owned.error);
    EXPECT_GE(owned.length, 132u);
    SavestateDestroy(&owned);
}

TEST(Savestate, HeaderChecksOnLoad) {
    struct Case {
        const char* what;
        void (*corrupt)(std::vector<u8>&);
        const char* message;
    };
    const Case cases[] = {
        {"magic", [](std::vector<u8>& b) { b[0] = 'X'; }, "savestate: expected magic number"},
        {"major", [](std::vector<u8>& b) { b[4] = 13; }, "savestate: bad version major 13, expecting 14"},
        {"minor", [](std::vector<u8>& b) { b[6] = 1; }, "savestate: state from the future, 1 > 0"},
        {"length", [](std::vector<u8>& b) { b[8] ^= 1; }, "savestate: expected a length of"},
    };
    Savestate s;
    SavestateCreate(&s, 64);
    SavestateSection(&s, "DATA");
    SavestateFinish(&s);
    std::vector<u8> good(s.buffer, s.buffer + s.position);
    SavestateDestroy(&s);

    for (const Case& c : cases) {
        std::vector<u8> buf = good;
        c.corrupt(buf);
        StderrCapture capture;
        Savestate load;
        EXPECT_FALSE(SavestateOpen(&load, buf.data(), buf.size(), false)) << c.what;
        EXPECT_TRUE(load.error);
        EXPECT_NE(capture.Text().find(c.message), std::string::npos) << c.what << ": " << capture.Text();
    }
}

TEST(Savestate, CorruptSectionLengthEndsTheSearch) {
    Savestate s;
    SavestateCreate(&s, 64);
    SavestateSection(&s, "AAAA");
    SavestateSection(&s, "BBBB");
    SavestateFinish(&s);
    std::vector<u8> buf(s.buffer, s.buffer + s.position);
    SavestateDestroy(&s);
    std::memset(&buf[20], 0, 4); // first section claims zero length

    StderrCapture capture;
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, buf.data(), buf.size(), false));
    EXPECT_EQ(SavestateFindSection(&load, "BBBB"), kNoSection);
    SavestateSection(&load, "BBBB");
    EXPECT_TRUE(load.error);
    EXPECT_NE(capture.Text().find("savestate: section BBBB not found. blarg"), std::string::npos);
}

TEST(Savestate, ReadPastTheEndFailsAndStopsFurtherReads) {
    Savestate s;
    SavestateCreate(&s, 64);
    SavestateSection(&s, "DATA");
    SavestateFinish(&s);
    std::vector<u8> buf(s.buffer, s.buffer + s.position);
    SavestateDestroy(&s);

    StderrCapture capture;
    Savestate load;
    SavestateOpen(&load, buf.data(), buf.size(), false);
    SavestateSection(&load, "DATA");
    u32 v = 0xAAAAAAAA;
    load.Var(v);
    EXPECT_TRUE(load.error);
    EXPECT_EQ(v, 0xAAAAAAAAu);
    EXPECT_NE(capture.Text().find("savestate: 4-byte read would exceed"), std::string::npos);
}

TEST(Savestate, ConsoleRoundTrip) {
    auto nds = testing::MakeConsole();
    nds->mainRam[0x100] = 0xAB;
    nds->arm7Wram[0x200] = 0xCD;
    nds->sharedWram[0x300] = 0xEF;
    nds->IE[1] = 0x12345;
    nds->ipcFifo9.entries[3] = 0xDEADBEEF;
    nds->ipcFifo9.count = 4;
    nds->frameCount = 77;
    nds->lagFlag = true;
    nds->events[Event_Div].due = 999;
    nds->armedEvents = 1u << Event_Div;
    nds->timers[5].reload = 0x4321;

    Savestate save;
    SavestateCreate(&save, 1024);
    ASSERT_TRUE(nds->DoSavestate(&save));
    ASSERT_FALSE(save.error);
    EXPECT_EQ(U32At(save.buffer + 8), save.position);
    EXPECT_EQ(std::memcmp(save.buffer + 16, "NDSG", 4), 0);
    std::vector<u8> image(save.buffer, save.buffer + save.position);
    SavestateDestroy(&save);

    auto other = testing::MakeConsole();
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, image.data(), image.size(), false));
    ASSERT_TRUE(other->DoSavestate(&load));
    EXPECT_FALSE(load.error);
    EXPECT_EQ(other->mainRam[0x100], 0xAB);
    EXPECT_EQ(other->arm7Wram[0x200], 0xCD);
    EXPECT_EQ(other->sharedWram[0x300], 0xEF);
    EXPECT_EQ(other->IE[1], 0x12345u);
    EXPECT_EQ(other->ipcFifo9.entries[3], 0xDEADBEEFu);
    EXPECT_EQ(other->ipcFifo9.count, 4u);
    EXPECT_EQ(other->frameCount, 77u);
    EXPECT_TRUE(other->lagFlag);
    EXPECT_EQ(other->events[Event_Div].due, 999u);
    EXPECT_EQ(other->armedEvents, 1u << Event_Div);
    EXPECT_EQ(other->timers[5].reload, 0x4321);
}

TEST(Savestate, ConfigWordMismatchRefusesTheLoad) {
    auto nds = testing::MakeConsole();
    Savestate save;
    SavestateCreate(&save, 1024);
    nds->DoSavestate(&save);
    std::vector<u8> image(save.buffer, save.buffer + save.position);
    SavestateDestroy(&save);
    image[32] = 1; // the configuration word of a DSi state

    auto other = testing::MakeConsole();
    other->mainRam[5] = 9;
    StderrCapture capture;
    Savestate load;
    SavestateOpen(&load, image.data(), image.size(), false);
    EXPECT_FALSE(other->DoSavestate(&load));
    EXPECT_EQ(other->mainRam[5], 9) << "nothing of the console changes";
    EXPECT_NE(capture.Text().find("savestate: Expected config word 00000000, got 00000001. cannot load."),
              std::string::npos);
}

std::vector<u8> SaveConsole(NDS& nds) {
    Savestate save;
    SavestateCreate(&save, 1024);
    nds.DoSavestate(&save);
    std::vector<u8> image(save.buffer, save.buffer + save.position);
    SavestateDestroy(&save);
    return image;
}

TEST(Savestate, LoadedConsoleTimesEveryPageAsTheSavedOne) {
    auto source = testing::MakeConsole();
    source->SetExMemCnt(0, 0x0017, 0xFFFF); // slot wait states
    source->arm9.Cp15Write(0x600, 0x02000000 | 21 << 1 | 1);
    source->arm9.Cp15Write(0x200, 0x01);
    source->arm9.Cp15Write(0x100, source->arm9.cp15Control | 1 | 1 << 2);
    std::vector<u8> image = SaveConsole(*source);

    auto target = testing::MakeConsole();
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, image.data(), u32(image.size()), false));
    ASSERT_TRUE(target->DoSavestate(&load));
    EXPECT_EQ(std::memcmp(target->arm9.timings.get(), source->arm9.timings.get(), kPageCount * 4), 0);
    EXPECT_EQ(std::memcmp(target->arm9MemTimings, source->arm9MemTimings, sizeof source->arm9MemTimings), 0);
}

TEST(Savestate, OutOfRangeFieldsRefuseTheLoadAndKeepTheConsole) {
    struct Case {
        const char* what;
        void (*spoil)(NDS&);
        const char* message;
    };
    const Case cases[] = {
        {"armed bit past the last event", [](NDS& n) { n.armedEvents = 1u << kEventCount; }, "armed-event mask"},
        {"function index past the three slots", [](NDS& n) { n.events[Event_Div].funcIndex = 3; },
         "event function index"},
        {"armed event with an empty slot",
         [](NDS& n) {
             n.events[Event_Div].funcIndex = 1;
             n.armedEvents = 1u << Event_Div;
         },
         "armed event"},
        {"armed event nothing registered", [](NDS& n) { n.armedEvents = 1u << 12; }, "armed event"},
        {"FIFO read position", [](NDS& n) { n.ipcFifo7.readPos = 16; }, "IPC FIFO position"},
        {"FIFO count", [](NDS& n) { n.ipcFifo9.count = 17; }, "IPC FIFO position"},
        {"timer shift", [](NDS& n) { n.timers[2].cycleShift = 64; }, "timer prescaler"},
        {"timer mask past the CPU's four", [](NDS& n) { n.timerCheckMask[1] = 0x10; }, "timer mask"},
        {"display event a frame and more ahead",
         [](NDS& n) { n.events[Event_LCD].due = n.sysTimestamp + kFrameCycles + 1; }, "display event time"},
        {"display event long past", [](NDS& n) { n.sysTimestamp = 1ull << 40; }, "display event time"},
        {"ARM9 held for a channel that is not running", [](NDS& n) { n.cpuStopMask = 1u << 2; }, "DMA stop mask"},
        {"ARM7 held for a channel that is not running",
         [](NDS& n) {
             n.dmas[4].running = 1;
             n.cpuStopMask = 3u << 16;
         },
         "DMA stop mask"},
        {"sound volume past the register's", [](NDS& n) { n.spu.channels[3].volume = 200; }, "sound channel volume"},
        {"sound shift past the register's", [](NDS& n) { n.spu.channels[3].volumeShift = 15; },
         "sound channel volume"},
        {"sound pan past the register's", [](NDS& n) { n.spu.channels[15].pan = 129; }, "sound channel volume"},
        {"sound timer far past its overflow", [](NDS& n) { n.spu.channels[0].timer = 0xFFFFFF00; },
         "sound channel timer"},
        {"capture timer far past its overflow", [](NDS& n) { n.spu.captures[1].timer = 0x20000; },
         "sound capture timer"},
        {"mix step past half a period", [](NDS& n) { n.events[Event_SPU].param = 0x10000; }, "sound mix step"},
        {"ARM7 in a halt state the run loop does not know", [](NDS& n) { n.arm7.halted = 3; }, "CPU halt state"},
        {"DS console's ARM7 in the DSi's power cycle", [](NDS& n) { n.arm7.halted = 4; }, "CPU halt state"},
        {"ARM9 in the ARM7's power cycle", [](NDS& n) { n.arm9.halted = 4; }, "CPU halt state"},
        {"DS console held for a DSi channel", [](NDS& n) { n.cpuStopMask = 1u << 4; }, "DMA stop mask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto source = testing::MakeConsole();
        source->mainRam[5] = 1;
        c.spoil(*source);
        std::vector<u8> image = SaveConsole(*source);

        auto target = testing::MakeConsole();
        target->mainRam[5] = 9;
        target->frameCount = 3;
        const std::vector<u8> before = SaveConsole(*target);
        StderrCapture capture;
        Savestate load;
        ASSERT_TRUE(SavestateOpen(&load, image.data(), image.size(), false));
        EXPECT_FALSE(target->DoSavestate(&load));
        EXPECT_TRUE(load.error);
        EXPECT_NE(capture.Text().find(std::string("savestate: ") + c.message + " out of range. cannot load.\n"),
                  std::string::npos)
            << capture.Text();
        EXPECT_EQ(target->mainRam[5], 9);
        EXPECT_EQ(target->frameCount, 3u);
        EXPECT_TRUE(SaveConsole(*target) == before) << "the console is as it was before the load";
    }
}

TEST(Savestate, StateCutPastTheRamLeavesTheConsole) {
    auto source = testing::MakeConsole();
    source->mainRam[5] = 1;
    source->arm7Wram[7] = 2;
    std::vector<u8> image = SaveConsole(*source);
    // The RAM blocks are whole; the state ends a little past them.
    const u32 cut = 16 + 16 + 4 + kMainRamCapacity + kSharedWramSize + kArm7WramSize + 0x1000;
    ASSERT_LT(cut, image.size());
    image.resize(cut);
    std::memcpy(&image[8], &cut, 4);

    auto target = testing::MakeConsole();
    target->mainRam[5] = 9;
    target->arm7Wram[7] = 8;
    const std::vector<u8> before = SaveConsole(*target);
    StderrCapture capture;
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, image.data(), image.size(), false));
    EXPECT_FALSE(target->DoSavestate(&load));
    EXPECT_EQ(target->mainRam[5], 9);
    EXPECT_EQ(target->arm7Wram[7], 8);
    EXPECT_TRUE(SaveConsole(*target) == before) << "the console is as it was before the load";
}

TEST(Savestate, EachRefusedLoadPutsBackTheConsoleItFound) {
    // The copy kept to undo a load is reused from load to load: a stale one
    // would put back the console of an earlier load.
    auto source = testing::MakeConsole();
    source->frameCount = 50;
    const std::vector<u8> good = SaveConsole(*source);
    source->timers[2].cycleShift = 64;
    std::vector<u8> bad = SaveConsole(*source);

    auto target = testing::MakeConsole();
    const auto load = [&](std::vector<u8> image) {
        Savestate s;
        SavestateOpen(&s, image.data(), u32(image.size()), false);
        return target->DoSavestate(&s);
    };
    StderrCapture capture;
    for (u32 frames : {3u, 4u}) {
        SCOPED_TRACE(frames);
        target->frameCount = frames;
        const std::vector<u8> before = SaveConsole(*target);
        EXPECT_FALSE(load(bad));
        EXPECT_TRUE(SaveConsole(*target) == before);
    }
    ASSERT_TRUE(load(good));
    EXPECT_FALSE(load(bad));
    EXPECT_EQ(target->frameCount, 50u) << "the console of the load that went through";
}

TEST(Savestate, BlocksOfALoadWaitForTheCopy) {
    u8 image[16 + 12] = {'T', 'E', 'S', 'S', 14, 0, 0, 0, sizeof image};
    for (u32 i = 16; i < sizeof image; i++) image[i] = u8(i);
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, image, sizeof image, false));
    load.deferBlocks = true;
    u8 blocks[5][2] = {};
    for (int i = 0; i < 4; i++) SavestateBlock(&load, blocks[i], 2);
    EXPECT_EQ(blocks[0][0], 0) << "nothing copied before SavestateCopyBlocks";
    StderrCapture capture;
    SavestateBlock(&load, blocks[4], 2);
    EXPECT_TRUE(load.error) << "a block past the ones held back is refused, not copied";
    EXPECT_NE(capture.Text().find("savestate: more memory blocks than a load can hold back"), std::string::npos);
    SavestateCopyBlocks(&load);
    EXPECT_EQ(blocks[0][0], 16);
    EXPECT_EQ(blocks[3][1], 23);
    EXPECT_EQ(blocks[4][0], 0);
}

} // namespace
} // namespace savestate_test
} // namespace Tessarin
