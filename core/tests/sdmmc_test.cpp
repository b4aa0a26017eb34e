#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "core/dsi/mmc_storage.h"
#include "core/dsi/sd_host.h"
#include "core/nds.h"
#include "core/tests/console_fixture.h"
#include "core/tests/nand_fixture.h"

namespace Tessarin {
namespace sdmmc_test {
namespace {

using testing::NandImageFile;
using testing::StderrCapture;

constexpr u32 kBase = 0x04004800;
constexpr u32 kSdBytes = 4 << 20;

// clang-format off
enum : u32 {
    kCmd = 0x000, kPort = 0x002, kArgLo = 0x004, kArgHi = 0x006, kStop = 0x008, kBlockCount = 0x00A,
    kStatusLo = 0x01C, kStatusHi = 0x01E, kMaskLo = 0x020, kMaskHi = 0x022, kBlockLen = 0x026, kOption = 0x028,
    kFifo = 0x030, kDataCtl = 0x0D8, kSoftReset = 0x0E0, kData32Ctl = 0x100, kBlockLen32 = 0x104,
};
// clang-format on

std::vector<u8> Pattern(u32 length, u8 seed) {
    std::vector<u8> v(length);
    for (u32 i = 0; i < length; i++) v[i] = u8(i * 7 + seed);
    return v;
}

// Controller 0 with an SD card image and a NAND image built in the test.
class SdMmcTest : public ::testing::Test {
public:
    SdMmcTest() : nds(testing::MakeConsole()), nandFile(Name()) {
        dir = nandFile.dir;
        sdPath = (dir / "sd.img").string();
    }

    static std::string Name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

    void Build(bool withSd = true, bool sdReadOnly = false, bool withNand = true) {
        std::optional<FATStorage> sd;
        if (withSd) {
            { FATStorage make(sdPath, kSdBytes, false); }
            sd.emplace(sdPath, kSdBytes, sdReadOnly);
        }
        std::optional<DSi_NAND::NANDImage> nand;
        if (withNand) nand.emplace(nandFile.Open());
        host.emplace(*nds, std::move(nand), std::move(sd));
        host->CheckNdmas = [this](u32 cpu, u32 mode) { ndmaStarts.push_back(mode + 100 * cpu); };
        host->Reset();
    }

    void W(u32 reg, u16 v) { host->Write(kBase + reg, v); }
    u16 R(u32 reg) { return host->Read(kBase + reg); }
    u32 Status() { return u32(R(kStatusLo)) | u32(R(kStatusHi)) << 16; }
    void Ack() {
        W(kStatusLo, 0);
        W(kStatusHi, 0);
        nds->IF2 = 0;
    }
    void Select(u32 port) { W(kPort, u16(port)); }
    // Issues a command; with `app` a command 55 goes first.
    void Cmd(u8 cmd, u32 arg = 0, bool app = false) {
        if (app) Cmd(55, 0);
        W(kArgLo, u16(arg));
        W(kArgHi, u16(arg >> 16));
        W(kCmd, cmd);
    }
    u32 Response(u32 word) { return R(0x00C + word * 4) | u32(R(0x00E + word * 4)) << 16; }
    bool Fire() {
        if (!(nds->armedEvents & (1u << kSdMmcEvent))) return false;
        nds->RunSystem(nds->events[kSdMmcEvent].due);
        return true;
    }
    DSi_MMCStorage& Card(u32 port) { return *static_cast<DSi_MMCStorage*>(host->Device(port)); }
    std::vector<u8> ReadHalfwords(u32 bytes) {
        std::vector<u8> out;
        for (u32 i = 0; i < bytes; i += 2) {
            u16 h = R(kFifo);
            out.push_back(u8(h));
            out.push_back(u8(h >> 8));
        }
        return out;
    }
    void WriteHalfwords(const std::vector<u8>& data) {
        for (size_t i = 0; i < data.size(); i += 2) W(kFifo, u16(data[i] | data[i + 1] << 8));
    }
    std::vector<u8> SdSector(u32 sector) {
        std::vector<u8> out(512);
        host->SdCardImage()->ReadSectors(sector, 1, out.data());
        return out;
    }

    std::unique_ptr<NDS> nds;
    NandImageFile nandFile;
    std::filesystem::path dir;
    std::string sdPath;
    std::optional<DSi_SDController> host;
    std::vector<u32> ndmaStarts;
};

struct Step {
    u8 cmd;
    u32 arg;
    bool app;
    std::optional<u32> response; // none: the card stays silent
    u32 statusAfter;
};

void RunSteps(SdMmcTest* t, DSi_MMCStorage& card, const std::vector<Step>& steps, const char* what) {
    for (const Step& s : steps) {
        if (s.app) t->Cmd(55);
        t->Ack();
        t->Cmd(s.cmd, s.arg);
        bool responded = t->Status() & 1;
        EXPECT_EQ(responded, s.response.has_value()) << what << " CMD" << int(s.cmd);
        if (s.response) {
            EXPECT_EQ(t->Response(0), *s.response) << what << " CMD" << int(s.cmd);
        }
        EXPECT_EQ(card.cardStatus, s.statusAfter) << what << " CMD" << int(s.cmd);
    }
}

TEST_F(SdMmcTest, SdCardIdentificationSequence) {
    Build();
    Select(0);
    DSi_MMCStorage& sd = Card(0);
    StderrCapture err;
    RunSteps(this, sd,
             {
                 {0, 0, false, 0x100, 0x100},
                 {8, 0x1AA, false, 0x1AA, 0x100},
                 {55, 0, false, 0x120, 0x120},
                 {41, 0x40FF8000, false, 0xC0FF8000, 0x300}, // after 55: takes bit 30: block addressing
                 {2, 0, false, LoadLE<u32>(sd.cid), 0x500},
                 {3, 0, false, 0x10500, 0x500},
                 {9, 0, false, LoadLE<u32>(sd.csd), 0x500},
                 {7, 0x10000, false, 0x500, 0x500},
                 {16, 0x200, false, 0x900, 0x900},
                 {13, 0x10000, false, 0x900, 0x900},
                 {6, 2, true, 0x900, 0x900},
                 {1, 0, false, std::nullopt, 0x900},
                 {5, 0, false, std::nullopt, 0x900},
                 {60, 0, true, std::nullopt, 0x900},
             },
             "SD");
    EXPECT_EQ(sd.ocr, 0xC0FF8000u);
    EXPECT_NE(err.Text().find("MMC: unknown CMD 5 00000000\n"), std::string::npos);
    EXPECT_NE(err.Text().find("MMC: unknown ACMD 60 00000000\n"), std::string::npos);
}

TEST_F(SdMmcTest, NandIdentificationKeepsByteAddressing) {
    Build();
    Select(1);
    DSi_MMCStorage& nand = Card(1);
    RunSteps(this, nand,
             {
                 {0, 0, false, 0x100, 0x100},
                 {1, 0x40FF8000, false, 0x80FF8000, 0x300},
                 {41, 0x40FF8000, true, 0x80FF8000, 0x300},
                 {2, 0, false, LoadLE<u32>(testing::kNandCid), 0x500},
                 {3, 0x00010000, false, 0x10500, 0x500},
                 {16, 0x400, false, 0x900, 0x900},
             },
             "NAND");
    EXPECT_EQ(nand.rca, 1u);
    EXPECT_EQ(nand.blockSize, 0x200u) << "clamped";
    EXPECT_EQ(nand.ocr & (1u << 30), 0u);
}

TEST_F(SdMmcTest, WideResponsesFillTheBufferWithOneEndFlag) {
    Build();
    Select(0);
    W(kMaskLo, 0x031C); // response end unmasked
    Ack();
    Cmd(2);
    EXPECT_EQ(nds->IF2, 1u << 8) << "one controller interrupt";
    for (u32 h = 0; h < 8; h++) EXPECT_EQ(R(0x00C + h * 2), LoadLE<u16>(Card(0).cid + h * 2)) << h;
}

TEST_F(SdMmcTest, SingleBlockReadAndWriteOnTheSdCard) {
    Build();
    Select(0);
    const std::vector<u8> data = Pattern(512, 3);
    host->SdCardImage()->WriteSectors(40, 1, data.data());
    W(kBlockLen, 0x200);
    W(kBlockCount, 1);
    Ack();
    Cmd(17, 40 * 512);
    EXPECT_EQ(Status() & (1u << 24), 0u) << "the block arrives 512 cycles later";
    ASSERT_TRUE(Fire());
    EXPECT_NE(Status() & (1u << 24), 0u);
    EXPECT_EQ(ReadHalfwords(512), data);
    EXPECT_NE(Status() & (1u << 2), 0u) << "data transfer end";
    EXPECT_EQ(Card(0).cardStatus >> 9 & 0xF, 5u);

    const std::vector<u8> written = Pattern(512, 99);
    Ack();
    Cmd(24, 41 * 512);
    EXPECT_NE(Status() & (1u << 25), 0u) << "transmit request";
    WriteHalfwords(written);
    ASSERT_TRUE(Fire());
    EXPECT_NE(Status() & (1u << 2), 0u);
    EXPECT_FALSE(host->transferRequest);
    EXPECT_EQ(SdSector(41), written);
}

TEST_F(SdMmcTest, MultiBlockReadWithAutomaticStop) {
    Build();
    Select(0);
    Cmd(41, 0x40FF8000, true); // block addresses from here on
    for (u32 s = 0; s < 3; s++) host->SdCardImage()->WriteSectors(100 + s, 1, Pattern(512, u8(s)).data());
    W(kBlockLen, 0x200);
    W(kBlockCount, 3);
    W(kStop, 0x100);
    W(kMaskHi, 0x8B7F & ~(1u << 8)); // unmask receive-ready
    Ack();
    Cmd(18, 100);
    u32 readyInterrupts = 0;
    for (u32 s = 0; s < 3; s++) {
        ASSERT_TRUE(Fire()) << s;
        if (nds->IF2 & (1u << 8)) readyInterrupts++;
        W(kStatusHi, u16(~(1u << 8))); // acknowledge receive-ready
        nds->IF2 = 0;
        EXPECT_EQ(Status() & (1u << 2), 0u) << s;
        EXPECT_EQ(ReadHalfwords(512), Pattern(512, u8(s))) << s;
    }
    EXPECT_EQ(readyInterrupts, 3u);
    EXPECT_NE(Status() & (1u << 2), 0u);
    EXPECT_EQ(Card(0).transferCommand, 0u) << "command 12 ended the transfer";
    EXPECT_EQ(Card(0).cardStatus >> 9 & 0xF, 4u);
    EXPECT_FALSE(Fire());
}

TEST_F(SdMmcTest, MultiBlockWriteAsksForEachBlock) {
    Build();
    Select(0);
    W(kBlockLen, 0x200);
    W(kBlockCount, 2);
    Ack();
    Cmd(25, 7 * 512);
    WriteHalfwords(Pattern(512, 1));
    ASSERT_TRUE(Fire());
    EXPECT_EQ(Status() & (1u << 2), 0u) << "one block still to come";
    WriteHalfwords(Pattern(512, 2));
    ASSERT_TRUE(Fire());
    EXPECT_NE(Status() & (1u << 2), 0u);
    EXPECT_EQ(SdSector(7), Pattern(512, 1));
    EXPECT_EQ(SdSector(8), Pattern(512, 2));
}

TEST_F(SdMmcTest, ReadOnlyCardTakesTheBlockAndKeepsTheImage) {
    Build(true, true);
    Select(0);
    EXPECT_EQ(R(kStatusLo) & 0xA0, 0x20) << "inserted, write-protected";
    const std::vector<u8> before = SdSector(9);
    W(kBlockLen, 0x200);
    W(kBlockCount, 1);
    Cmd(24, 9 * 512);
    WriteHalfwords(Pattern(512, 5));
    EXPECT_EQ(host->fifo16[0].Level() + host->fifo16[1].Level(), 0u) << "the block left the FIFO";
    EXPECT_EQ(SdSector(9), before);
}

TEST_F(SdMmcTest, NandBlocksTravelAsStoredAndCommand12Flushes) {
    Build();
    Select(1);
    W(kBlockLen, 0x200);
    W(kBlockCount, 1);
    Cmd(17, 0);
    ASSERT_TRUE(Fire());
    std::vector<u8> raw(512);
    host->NandImage()->ReadRaw(0, 512, raw.data());
    EXPECT_EQ(ReadHalfwords(512), raw) << "the enciphered partition table";

    const std::vector<u8> data = Pattern(512, 77);
    Cmd(24, 0x4000);
    WriteHalfwords(data);
    Cmd(12);
    std::vector<u8> stored(512);
    PlatformFile* f = PlatformOpenFile(nandFile.path, kFileRead);
    PlatformFileSeek(f, 0x4000, 0);
    PlatformFileRead(stored.data(), 1, 512, f);
    PlatformCloseFile(f);
    EXPECT_EQ(stored, data);
}

TEST_F(SdMmcTest, BlocksPastTheImageEndReadZerosAndWriteNothing) {
    Build();
    const u64 sdLength = std::filesystem::file_size(sdPath);
    const u64 nandLength = std::filesystem::file_size(nandFile.path);
    W(kBlockLen, 0x200);
    struct Case {
        u32 port;
        u32 address;
    };
    // clang-format off
    const Case cases[] = {
        {0, kSdBytes},                                     // first sector past the card
        {0, 0xFFFFFE00},                                   // far past
        {1, u32(nandFile.imageLength)},                    // the footer
        {1, u32(nandFile.imageLength) - 0x100},            // straddles the end
        {1, 0x1F0},                                        // crosses a sector boundary
    };
    // clang-format on
    StderrCapture err;
    for (const Case& c : cases) {
        Select(c.port);
        W(kBlockCount, 1);
        Cmd(17, c.address);
        ASSERT_TRUE(Fire());
        std::vector<u8> got = ReadHalfwords(512);
        if (c.port == 0) {
            EXPECT_EQ(got, std::vector<u8>(512, 0)) << c.address;
        }
        W(kBlockCount, 1);
        Cmd(24, c.address);
        WriteHalfwords(Pattern(512, 1));
        Fire();
        host->fifo16[0].Clear();
        host->fifo16[1].Clear();
    }
    EXPECT_EQ(std::filesystem::file_size(sdPath), sdLength);
    EXPECT_EQ(std::filesystem::file_size(nandFile.path), nandLength);
    DSi_NAND::NANDImage again = nandFile.Open();
    EXPECT_TRUE(again.IsOpen()) << "the footer is intact";
    EXPECT_EQ(again.ConsoleId(), testing::kNandConsoleId);
}

TEST_F(SdMmcTest, ThirtyTwoBitModeUsesTheWordFifoAndTheNewDma) {
    Build();
    Select(0);
    W(kBlockLen, 0x200);
    W(kBlockLen32, 0x200);
    W(kBlockCount, 1);
    W(kDataCtl, 2);
    W(kData32Ctl, 2);
    ASSERT_EQ(host->data32Mode, 1u);

    Cmd(24, 3 * 512);
    EXPECT_EQ(ndmaStarts, std::vector<u32>{140}) << "ARM7 start mode 40";
    const std::vector<u8> data = Pattern(512, 11);
    for (u32 i = 0; i < 512; i += 4) host->WriteFifo32(LoadLE<u32>(data.data() + i));
    ASSERT_TRUE(Fire());
    EXPECT_EQ(SdSector(3), data);

    ndmaStarts.clear();
    W(kBlockCount, 1);
    Cmd(17, 3 * 512);
    ASSERT_TRUE(Fire());
    EXPECT_EQ(ndmaStarts, std::vector<u32>{140});
    EXPECT_NE(R(kData32Ctl) & 0x300, 0u) << "a block waits in the word FIFO";
    std::vector<u8> got(512);
    for (u32 i = 0; i < 512; i += 4) StoreLE<u32>(got.data() + i, host->ReadFifo32());
    EXPECT_EQ(got, data);
    EXPECT_NE(Status() & (1u << 2), 0u);
}

TEST_F(SdMmcTest, StatusReadShowsTheCardSlot) {
    struct Case {
        bool sd;
        bool readOnly;
        u16 bits;
    };
    for (const Case& c : {Case{true, false, 0xA0}, Case{true, true, 0x20}, Case{false, false, 0x00}}) {
        host.reset();
        std::filesystem::remove(sdPath);
        Build(c.sd, c.readOnly);
        host->irqStatus = 0xFFFFFFFF;
        EXPECT_EQ(R(kStatusLo), u16(0x031D | c.bits)) << c.sd << c.readOnly;
    }
}

TEST_F(SdMmcTest, RegisterWritesAndSoftReset) {
    Build();
    W(kBlockLen, 0x3FF);
    EXPECT_EQ(R(kBlockLen), 0x200);
    W(kBlockLen, 0x1FF);
    EXPECT_EQ(R(kBlockLen), 0x1FF);
    W(kPort, 0xFFFF);
    EXPECT_EQ(R(kPort), 0x020F) << "bits 8-9 keep their reset value";

    W(kSoftReset, 1);
    EXPECT_EQ(R(kSoftReset), 7);
    host->sdOption = 0;
    Card(0).cardStatus = 0x1234;
    W(kSoftReset, 0);
    EXPECT_EQ(R(kSoftReset), 6);
    EXPECT_EQ(R(kOption), 0x40EE);
    EXPECT_EQ(Card(0).cardStatus, 0x100u) << "the cards were reset";
    host->sdOption = 0;
    W(kSoftReset, 0);
    EXPECT_EQ(R(kOption), 0) << "no falling edge, no reset";

    StderrCapture err;
    EXPECT_EQ(host->Read(kBase + 0x003), 0);
    host->Write(kBase + 0x0F6, 5);
    EXPECT_NE(err.Text().find("unknown SD/MMC read 04004803 @ "), std::string::npos);
    EXPECT_NE(err.Text().find("unknown SD/MMC write 040048F6 0005\n"), std::string::npos);
    W(kCmd, 0x80 | 13);
    EXPECT_NE(err.Text().find("SD/MMC: unknown command type 2, 0D 00000000\n"), std::string::npos);
}

TEST_F(SdMmcTest, InterruptsRiseOnlyOnEdges) {
    Build();
    Select(0);
    W(kMaskLo, 0x031C);
    Ack();
    Cmd(13);
    EXPECT_EQ(nds->IF2, 1u << 8);
    nds->IF2 = 0;
    Cmd(13);
    EXPECT_EQ(nds->IF2, 0u) << "flag already set and unmasked";

    Ack();
    W(kMaskLo, 0x031D);
    host->SetIrqFlag(3); // masked: no interrupt
    EXPECT_EQ(nds->IF2, 0u);
    W(kMaskLo, 0x031D & ~(1u << 3));
    EXPECT_EQ(nds->IF2, 1u << 8) << "unmasking a pending flag";
}

TEST_F(SdMmcTest, TransmitWithNoBlocksLeftWrapsTheCount) {
    Build();
    W(kBlockLen, 4);
    W(kFifo, 0x1111);
    W(kFifo, 0x2222);
    u8 out[4];
    EXPECT_EQ(host->TransmitData(out, 4), 4u);
    EXPECT_EQ(host->remainingBlocks, 0xFFFF);
    EXPECT_EQ(LoadLE<u32>(out), 0x22221111u);
}

TEST_F(SdMmcTest, SavestateKeepsHalfTheResponse) {
    Build();
    Select(0);
    Cmd(9); // the CSD fills all eight halfwords
    Savestate save;
    ASSERT_TRUE(SavestateCreate(&save, 8192));
    host->DoSavestate(&save);
    SavestateFinish(&save);

    Cmd(2);
    u16 before[8];
    std::memcpy(before, host->response, sizeof before);
    Card(0).blockSize = 16;
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, save.buffer, save.position, false));
    host->DoSavestate(&load);
    EXPECT_FALSE(load.error);
    SavestateDestroy(&save);
    for (u32 h = 0; h < 4; h++) EXPECT_EQ(host->response[h], LoadLE<u16>(Card(0).csd + h * 2)) << h;
    for (u32 h = 4; h < 8; h++) EXPECT_EQ(host->response[h], before[h]) << h;
    EXPECT_EQ(Card(0).blockSize, 512u) << "the card's own section came back too";
}


// A card that records what the controller asks of it.
class RecordingCard : public DSi_SDDevice {
public:
    using DSi_SDDevice::DSi_SDDevice;
    void Reset() override { resets++; }
    void DoSavestate(Savestate*) override {}
    void SendCommand(u8 cmd, u32 arg) override { commands.push_back(cmd); }
    u32 ContinueTransfer() override { return 0; }
    u32 resets = 0;
    std::vector<u8> commands;
};

TEST(SdioController, CardInterruptAndCommandRouting) {
    auto nds = testing::MakeConsole();
    DSi_SDController sdio(*nds);
    auto owned = std::make_unique<RecordingCard>(&sdio);
    RecordingCard* card = owned.get();
    sdio.AttachDevice(0, std::move(owned));
    sdio.Reset();
    EXPECT_EQ(card->resets, 1u);
    const u32 base = 0x04004A00;
    EXPECT_EQ(sdio.Read(base + 0x01C) & 0xA0, 0xA0) << "the wireless slot always reads present";

    sdio.Write(base + 0x000, 0x40 | 52); // type 1 still goes to the card
    sdio.Write(base + 0x002, 1);
    sdio.Write(base + 0x000, 5); // port 1 is empty
    EXPECT_EQ(card->commands, std::vector<u8>{52});

    sdio.Write(base + 0x002, 0);
    card->IrqPending = 1;
    sdio.Write(base + 0x038, 0xC006); // card interrupt unmasked
    sdio.Write(base + 0x034, 1);
    EXPECT_EQ(sdio.Read(base + 0x036) & 1, 1);
    EXPECT_EQ(nds->IF2, 1u << 10 | 1u << 11) << "controller and card bits of the second register";
    nds->IF2 = 0;
    sdio.SetCardIrq();
    EXPECT_EQ(nds->IF2, 0u) << "no new edge";
    card->IrqPending = 0;
    sdio.SetCardIrq();
    EXPECT_EQ(sdio.Read(base + 0x036) & 1, 0);
}

} // namespace
} // namespace sdmmc_test
} // namespace Tessarin
