#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/cart/nds_cart.h"
#include "core/platform.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace cart_test {
namespace {

using namespace NDSCart;
using testing::StderrCapture;

void Put32(std::vector<u8>& rom, u32 offset, u32 value) { std::memcpy(&rom[offset], &value, 4); }

// A minimal image whose header passes verification: ARM9 at 0x4000, ARM7 after it.
std::vector<u8> MakeRom(u32 length, const char* gameCode = "QF7E", u32 arm9Offset = 0x4000) {
    std::vector<u8> rom(length);
    std::memcpy(&rom[0], "GLOAMREACH", 10);
    std::memcpy(&rom[0x0C], gameCode, 4);
    Put32(rom, 0x20, arm9Offset);
    Put32(rom, 0x24, 0x02000800);
    Put32(rom, 0x2C, 0x100);
    Put32(rom, 0x30, arm9Offset + 0x100);
    Put32(rom, 0x3C, 0x100);
    for (u32 i = 0x200; i < length; i++) rom[i] = static_cast<u8>(i * 7 + (i >> 12));
    return rom;
}

std::unique_ptr<CartCommon> Parse(const std::vector<u8>& rom, u32 length, NDSCartArgs* args = nullptr) {
    return ParseRomCopy(rom.data(), length, nullptr, args);
}

TEST(RomParser, RefusesBadImages) {
    std::vector<u8> rom = MakeRom(0x4000 + 0x1000);
    struct Case {
        const char* what;
        const u8* data;
        u32 length;
        const char* message;
    };
    std::vector<u8> shortArm7 = MakeRom(0x8000);
    Put32(shortArm7, 0x3C, 0x8000 - 0x4100 + 1); // ends one byte past the image
    std::vector<u8> lowArm9 = MakeRom(0x8000);
    Put32(lowArm9, 0x20, 0x1FF);
    std::vector<u8> hugeSize = MakeRom(0x8000);
    Put32(hugeSize, 0x2C, 0xFFFFFFF0); // offset + size wraps in 32 bits
    const Case cases[] = {
        {"null", nullptr, 0x1000, "NDSCart: romdata is null\n"},
        {"small", rom.data(), 0xFFF, "NDSCart: ROM is too small\n"},
        {"large", rom.data(), 0x20000001, "NDSCart: ROM is too large\n"},
        {"arm7 past end", shortArm7.data(), 0x8000, "NDSCart: ROM header verification failed\n"},
        {"arm9 in header", lowArm9.data(), 0x8000, "NDSCart: ROM header verification failed\n"},
        {"size wraps", hugeSize.data(), 0x8000, "NDSCart: ROM header verification failed\n"},
    };
    for (const Case& c : cases) {
        StderrCapture capture;
        std::unique_ptr<u8[]> buf;
        if (c.data && c.length <= 0x8000)
            buf = CopyBytes(c.data, c.length);
        else if (c.data)
            buf = CopyBytes(c.data, 0x1000); // never read: refused on length
        EXPECT_EQ(ParseRom(std::move(buf), c.length), nullptr) << c.what;
        EXPECT_NE(capture.Text().find(c.message), std::string::npos) << c.what;
    }
}

TEST(RomParser, ChipIdAndPadding) {
    struct Case {
        u32 length;
        u32 padded;
        u32 chipId;
    };
    const Case cases[] = {
        {0x1000 * 5, 0x8000, 0x000100C2},
        {0x100000, 0x100000, 0x000000C2},
        {0x300000, 0x400000, 0x000003C2},
    };
    for (const Case& c : cases) {
        auto cart = Parse(MakeRom(c.length, "ZZZZ"), c.length);
        ASSERT_NE(cart, nullptr) << c.length;
        EXPECT_EQ(cart->RomLength(), c.padded);
        EXPECT_EQ(cart->ChipId(), c.chipId) << std::hex << c.length;
        EXPECT_EQ(cart->Rom()[c.padded - 1], c.padded == c.length ? cart->Rom()[c.padded - 1] : 0);
    }
}

TEST(RomParser, SupportedGameBecomesRetailCartWith128KEeprom) {
    const u32 length = 0x7F00000;
    StderrCapture capture;
    auto cart = Parse(MakeRom(length), length);
    ASSERT_NE(cart, nullptr);
    EXPECT_EQ(cart->TypeCode(), u32(CartType_Retail));
    EXPECT_EQ(cart->ChipId(), 0x00007FC2u);
    EXPECT_EQ(cart->RomLength(), 0x8000000u);
    EXPECT_EQ(cart->ListEntry().saveMemType, 4u);
    EXPECT_EQ(cart->GetSaveMemoryLength(), 0x20000u);
    EXPECT_EQ(static_cast<CartRetail*>(cart.get())->ChipKind(), u32(SaveChip_Eeprom));
    EXPECT_NE(capture.Text().find("!! bad ROM size 133169152 (expected 134217728) rounded to 134217728"),
              std::string::npos);
}

TEST(RomParser, UnlistedGamesAndDsiHeaders) {
    auto retail = Parse(MakeRom(0x8000, "ABCD", 0x4000), 0x8000);
    EXPECT_EQ(retail->ListEntry().saveMemType, 2u) << "unlisted retail game: 8 KiB EEPROM";
    auto homebrew = Parse(MakeRom(0x8000, "ABCD", 0x200), 0x8000);
    EXPECT_EQ(homebrew->ListEntry().saveMemType, 0u);
    auto hashes = Parse(MakeRom(0x8000, "####", 0x4000), 0x8000);
    EXPECT_EQ(hashes->ListEntry().saveMemType, 0u);

    std::vector<u8> dsi = MakeRom(0x8000, "ABCD");
    dsi[0x12] = 0x02;
    auto badDump = Parse(dsi, 0x8000);
    EXPECT_EQ(badDump->ChipId() & 0x40000000, 0u) << "region zero: treated as a DS cart";
    Put32(dsi, 0x1B0, 1);
    auto real = Parse(dsi, 0x8000);
    EXPECT_EQ(real->ChipId() & 0x40000000, 0x40000000u);
}

TEST(RetailCart, SaveImageIsTakenOverCutOrPadded) {
    std::vector<u8> rom = MakeRom(0x8000);
    struct Case {
        u32 imageLength;
        u8 at0;
        u8 atEnd;
    };
    for (Case c :
         {Case{0x20000, 0x11, 0x11}, Case{0x100, 0x11, 0xFF}, Case{0x30000, 0x11, 0x11}, Case{0, 0xFF, 0xFF}}) {
        NDSCartArgs args;
        if (c.imageLength) {
            args.saveData.reset(new u8[c.imageLength]);
            std::memset(args.saveData.get(), 0x11, c.imageLength);
            args.saveLength = c.imageLength;
        }
        u8* given = args.saveData.get();
        auto cart = Parse(rom, 0x8000, &args);
        ASSERT_EQ(cart->GetSaveMemoryLength(), 0x20000u);
        EXPECT_EQ(cart->GetSaveMemory()[0], c.at0) << c.imageLength;
        EXPECT_EQ(cart->GetSaveMemory()[0x1FFFF], c.atEnd) << c.imageLength;
        EXPECT_EQ(cart->GetSaveMemory() == given, c.imageLength == 0x20000) << "exact length: no copy";
        EXPECT_EQ(args.saveData, nullptr);
    }
}

// A state whose save memory length is not the cart's is refused: the save
// memory keeps its size and bytes (a damaged length sized an allocation and
// then wrote the state's bytes over the player's save).
TEST(RetailCart, SavestateOfAnotherSaveLengthIsRefused) {
    std::vector<u8> rom = MakeRom(0x8000);
    auto source = Parse(rom, 0x8000);
    std::memset(source->GetSaveMemory(), 0xA7, source->GetSaveMemoryLength());
    Savestate save;
    ASSERT_TRUE(SavestateCreate(&save, 0x30000));
    source->DoSavestate(&save);
    SavestateFinish(&save);
    std::vector<u8> state(save.buffer, save.buffer + save.position);
    SavestateDestroy(&save);
    // The length word stands just before the save bytes.
    const u8 mark[] = {0x00, 0x00, 0x02, 0x00, 0xA7, 0xA7, 0xA7, 0xA7};
    auto at = std::search(state.begin(), state.end(), std::begin(mark), std::end(mark));
    ASSERT_NE(at, state.end());
    for (u32 length : {0x10000u, 0xFFFF0000u}) {
        std::vector<u8> spoiled = state;
        const size_t i = size_t(at - state.begin());
        for (int b = 0; b < 4; b++) spoiled[i + b] = u8(length >> (8 * b));
        auto target = Parse(rom, 0x8000);
        std::memset(target->GetSaveMemory(), 0x5C, target->GetSaveMemoryLength());
        StderrCapture capture;
        Savestate load;
        ASSERT_TRUE(SavestateOpen(&load, spoiled.data(), u32(spoiled.size()), false));
        target->DoSavestate(&load);
        EXPECT_TRUE(load.error) << std::hex << length;
        EXPECT_NE(capture.Text().find("savestate: save memory length out of range. cannot load."), std::string::npos);
        ASSERT_EQ(target->GetSaveMemoryLength(), 0x20000u);
        EXPECT_EQ(target->GetSaveMemory()[0], 0x5C);
        EXPECT_EQ(target->GetSaveMemory()[0x1FFFF], 0x5C);
    }
}

TEST(CartCommonRom, ReadsWrapInsideTheirPageAndByTheMask) {
    auto cart = Parse(MakeRom(0x8000), 0x8000);
    cart->Reset();
    cart->SetResetLine(false);
    std::vector<u8> image = MakeRom(0x8000);
    auto word = [&](u32 a) {
        return u32(image[a]) | image[a + 1] << 8 | image[a + 2] << 16 | u32(image[a + 3]) << 24;
    };

    // Reset mode: dummy, chip ID and header reads.
    u8 dummy[8] = {0x9F};
    cart->RomCommandStart(dummy);
    EXPECT_EQ(cart->RomCommandReadWord(), 0xFFFFFFFFu);
    u8 id[8] = {0x90};
    cart->RomCommandStart(id);
    EXPECT_EQ(cart->RomCommandReadWord(), cart->ChipId());
    u8 head[8] = {0x00, 0, 0, 0xF1, 0x20};
    cart->RomCommandStart(head);
    EXPECT_EQ(cart->RomCommandReadWord(), word(0x120));

    // Data mode.
    NdsArgs args;
    auto nds = MakeDefaultNdsArgs(&args);
    cart->SetupDirectBoot("x", *nds);
    u8 read[8] = {0xB7, 0x00, 0x00, 0x4F, 0xFE};
    cart->RomCommandStart(read);
    u32 w = cart->RomCommandReadWord();
    EXPECT_EQ(w, u32(image[0x4FFE]) | image[0x4FFF] << 8 | image[0x4000] << 16 | u32(image[0x4001]) << 24);
    EXPECT_EQ(cart->RomCommandReadWord(), word(0x4002));
    u8 beyond[8] = {0xB7, 0x00, 0x01, 0x60, 0x00}; // 0x16000 wraps to 0x6000
    cart->RomCommandStart(beyond);
    EXPECT_EQ(cart->RomCommandReadWord(), word(0x6000));
    u8 chip[8] = {0xB8};
    cart->RomCommandStart(chip);
    EXPECT_EQ(cart->RomCommandReadWord(), cart->ChipId());

    cart->SetResetLine(true);
    cart->RomCommandStart(read);
    EXPECT_EQ(cart->RomCommandReadWord(), 0u) << "held in reset";
}

class SaveChipTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fencartXXXXXX";
        dir = mkdtemp(tmpl);
        SavePath = dir + "/game.sav";
        SaveWriteCount = 0;
    }
    void TearDown() override {
        SavePath.clear();
        std::filesystem::remove_all(dir);
    }
    std::unique_ptr<CartRetail> MakeRetail(u32 saveType) {
        std::vector<u8> rom = MakeRom(0x8000);
        RomListEntry entry{0, 0x8000, saveType};
        auto cart = std::make_unique<CartRetail>(rom.data(), 0x8000, 0xC2, false, entry, nullptr, nullptr, 0);
        cart->Reset();
        return cart;
    }
    // One chip selection: every byte sent, the answers returned.
    std::vector<u8> Select(CartCommon& cart, std::initializer_list<u8> bytes) {
        std::vector<u8> out;
        cart.SpiSelect();
        for (u8 b : bytes) out.push_back(cart.SpiTransfer(b));
        cart.SpiRelease();
        return out;
    }
    std::string SaveFile() {
        std::ifstream in(SavePath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string dir;
};

TEST_F(SaveChipTest, Eeprom128KUsesThreeAddressBytes) {
    auto cart = MakeRetail(4);
    cart->GetSaveMemory()[0x012345] = 0xAB;
    cart->GetSaveMemory()[0x012346] = 0xCD;
    auto out = Select(*cart, {0x03, 0x01, 0x23, 0x45, 0, 0});
    EXPECT_EQ(out[4], 0xAB);
    EXPECT_EQ(out[5], 0xCD);

    auto small = MakeRetail(3);
    small->GetSaveMemory()[0x0123] = 0x77;
    EXPECT_EQ(Select(*small, {0x03, 0x01, 0x23, 0})[3], 0x77) << "64 KiB: two address bytes";
}

TEST_F(SaveChipTest, WriteNeedsEnableAndReachesTheSaveFileAtRelease) {
    auto cart = MakeRetail(4);
    Select(*cart, {0x02, 0x00, 0x01, 0x00, 1, 2, 3, 4, 5});
    EXPECT_EQ(cart->GetSaveMemory()[0x100], 0xFF) << "no write enable";
    EXPECT_EQ(SaveWriteCount, 0u);

    Select(*cart, {0x06, 0x02, 0x00, 0x01, 0x00, 1, 2, 3, 4, 5});
    EXPECT_EQ(cart->GetSaveMemory()[0x100], 1);
    EXPECT_EQ(cart->GetSaveMemory()[0x104], 5);
    EXPECT_EQ(SaveWriteCount, 1u);
    EXPECT_EQ(cart->Status() & 2, 0) << "write-back clears the latch";
    std::string file = SaveFile();
    ASSERT_EQ(file.size(), 0x20000u);
    EXPECT_EQ(static_cast<u8>(file[0x102]), 3);

    Select(*cart, {0x06});
    Select(*cart, {0x05});
    EXPECT_EQ(Select(*cart, {0x05, 0})[1], 0x02) << "enable without a write keeps the latch";
    Select(*cart, {0x01, 0xFF});
    EXPECT_EQ(Select(*cart, {0x05, 0})[1], 0x0C) << "status write keeps bits 2-3, clears the latch";
}

TEST_F(SaveChipTest, TinyEepromHalves) {
    auto cart = MakeRetail(1);
    Select(*cart, {0x06, 0x0A, 0x10, 0x5A});
    EXPECT_EQ(cart->GetSaveMemory()[0x110], 0x5A);
    EXPECT_EQ(Select(*cart, {0x0B, 0x10, 0})[2], 0x5A);
    EXPECT_EQ(Select(*cart, {0x03, 0x10, 0})[2], 0xFF);
    EXPECT_EQ(Select(*cart, {0x05, 0})[1], 0xF0);
}

TEST_F(SaveChipTest, FlashProgramWriteAndErase) {
    auto cart = MakeRetail(5);
    Select(*cart, {0x06, 0x02, 0x00, 0x00, 0x10, 0x99});
    EXPECT_EQ(cart->GetSaveMemory()[0x10], 0x00) << "page program stores 0 whatever is sent";
    Select(*cart, {0x06, 0x0A, 0x00, 0x00, 0x11, 0x99});
    EXPECT_EQ(cart->GetSaveMemory()[0x11], 0x99);
    EXPECT_EQ(Select(*cart, {0x0B, 0x00, 0x00, 0x11, 0xEE, 0})[5], 0x99) << "fast read skips a dummy byte";

    std::memset(cart->GetSaveMemory(), 0x33, 0x40000);
    cart->SpiSelect();
    for (u8 b : {0x06, 0xD8, 0x01, 0x00}) cart->SpiTransfer(b);
    EXPECT_EQ(cart->GetSaveMemory()[0x10000], 0x33);
    cart->SpiTransfer(0x00);
    EXPECT_EQ(cart->GetSaveMemory()[0x10000], 0x00) << "erased at the third address byte";
    EXPECT_EQ(cart->GetSaveMemory()[0x1FFFF], 0x00);
    EXPECT_EQ(cart->GetSaveMemory()[0x20000], 0x33);
    cart->SpiRelease();
    EXPECT_EQ(SaveWriteCount, 3u);
}

TEST_F(SaveChipTest, UnknownCommandsAreLoggedOnce) {
    auto cart = MakeRetail(4);
    StderrCapture capture;
    auto out = Select(*cart, {0x42, 0, 0});
    EXPECT_EQ(out[1], 0xFF);
    Select(*cart, {0x9F, 0, 0});
    std::string text = capture.Text();
    EXPECT_NE(text.find("unknown EEPROM save command 42"), std::string::npos);
    EXPECT_EQ(text.find("unknown EEPROM save command 42"), text.rfind("unknown EEPROM"));
}

// Counts what the slot asks of a cartridge.
class ProbeCart : public CartRetail {
public:
    using CartRetail::CartRetail;
    void SpiSelect() override {
        selects++;
        CartRetail::SpiSelect();
    }
    void SpiRelease() override {
        releases++;
        CartRetail::SpiRelease();
    }
    u8 SpiTransfer(u8 b) override {
        transfers++;
        return CartRetail::SpiTransfer(b);
    }
    void RomCommandEnd() override { ends++; }
    int selects = 0, releases = 0, transfers = 0, ends = 0;
};

class SlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        nds = testing::MakeConsole();
        std::vector<u8> rom = MakeRom(0x8000);
        RomListEntry entry{0, 0x8000, 4};
        auto cart = std::make_unique<ProbeCart>(rom.data(), 0x8000, 0x7FC2, false, entry, nullptr, nullptr, 0);
        probe = cart.get();
        nds->SetNdsCart(std::move(cart));
        nds->ndsCartSlot.SetupDirectBoot("game");
        slot().WriteSpiCnt(0, 0x8000, 0xFFFF);
        slot().WriteSpiCnt(1, 0x8000, 0xFFFF);
        nds->currentCpu = 1;
        image = MakeRom(0x8000);
    }
    CartSlot& slot() { return nds->ndsCartSlot; }
    void Advance(u64 cycles) {
        nds->arm7Timestamp += cycles;
        nds->RunSystem(nds->arm7Timestamp);
    }
    void Command(u32 cpu, std::initializer_list<u8> bytes) {
        u32 i = 0;
        for (u8 b : bytes) slot().WriteRomCommand(cpu, i++, b);
    }
    u32 Word(u32 a) { return u32(image[a]) | image[a + 1] << 8 | image[a + 2] << 16 | u32(image[a + 3]) << 24; }
    std::unique_ptr<NDS> nds;
    ProbeCart* probe = nullptr;
    std::vector<u8> image;
};

TEST_F(SlotTest, DirectBootLeavesTheInterfaceReady) {
    EXPECT_EQ(slot().ReadRomCnt(0), 0x20000000u);
    EXPECT_EQ(slot().ReadRomCnt(1), 0x20000000u);
    EXPECT_EQ(slot().ReadSpiCnt(0), 0x8000);
    EXPECT_TRUE(slot().cartActive);
    EXPECT_EQ(probe->CommandMode(), 2u);
    EXPECT_FALSE(probe->HeldInReset());
}

TEST_F(SlotTest, BlockReadTimingAndCompletionIrq) {
    slot().WriteSpiCnt(0, 0xC000, 0xFFFF); // interface on, IRQ on completion
    Command(0, {0xB7, 0x00, 0x00, 0x40, 0x00});
    const u32 g1 = 0x657, g2 = 0x18;
    slot().WriteRomCnt(0, 0x80000000 | (1u << 24) | (g2 << 16) | g1 | (1u << 29), 0xFFFFFFFF);
    EXPECT_TRUE(slot().ReadRomCnt(0) & 0x80000000);

    const u64 first = 5 * (g1 + g2 + 12);
    Advance(first - 1);
    EXPECT_FALSE(slot().ReadRomCnt(0) & (1u << 23));
    Advance(1);
    ASSERT_TRUE(slot().ReadRomCnt(0) & (1u << 23));
    for (u32 i = 0; i < 128; i++) {
        while (!(slot().ReadRomCnt(0) & (1u << 23))) Advance(1);
        EXPECT_EQ(slot().ReadRomData(0), Word(0x4000 + i * 4)) << i;
        if (i < 127) {
            EXPECT_EQ(nds->IF[0] & (1u << 19), 0u) << i;
        }
    }
    EXPECT_TRUE(nds->IF[0] & (1u << 19));
    EXPECT_EQ(slot().ReadRomCnt(0) & 0x80000000, 0u);
    EXPECT_EQ(probe->ends, 1);
}

TEST_F(SlotTest, ZeroLengthAndSingleWordTransfers) {
    slot().WriteSpiCnt(0, 0xC000, 0xFFFF);
    Command(0, {0xB8});
    slot().WriteRomCnt(0, 0x87000000, 0xFFFFFFFF); // block size 7: one word
    Advance(5 * 12);
    EXPECT_EQ(slot().ReadRomData(0), 0x7FC2u);
    EXPECT_TRUE(nds->IF[0] & (1u << 19));

    nds->IF[0] = 0;
    slot().WriteRomCnt(0, 0x80000000 | 0x10, 0xFFFFFFFF); // no data, g1 = 16
    Advance(5 * (16 + 8) - 1);
    EXPECT_EQ(nds->IF[0] & (1u << 19), 0u);
    Advance(1);
    EXPECT_TRUE(nds->IF[0] & (1u << 19));
    EXPECT_EQ(slot().ReadRomCnt(0) & 0x80000000, 0u);
}

TEST_F(SlotTest, StartInSaveModeStartsNothingAndReleaseBitSticks) {
    slot().WriteSpiCnt(0, 0xA000, 0xFFFF);
    slot().WriteRomCnt(0, 0x87000000, 0xFFFFFFFF);
    Advance(1000);
    EXPECT_EQ(slot().ReadRomCnt(0) & (1u << 23), 0u);
    EXPECT_TRUE(slot().ReadRomCnt(0) & 0x80000000) << "bit 31 stays as written";
    slot().WriteRomCnt(0, 0, 0xFFFFFFFF);
    EXPECT_TRUE(slot().ReadRomCnt(0) & (1u << 29));
}

TEST_F(SlotTest, CpuWithoutTheBusReadsOnes) {
    nds->ndsCartSlot.SetAccessCpu(0);
    Command(1, {0xB7, 0, 0, 0x40, 0});
    slot().WriteRomCnt(1, 0x87000000, 0xFFFFFFFF);
    Advance(100);
    EXPECT_EQ(slot().ReadRomData(1), 0xFFFFFFFFu);
    slot().WriteSpiCnt(1, 0xA000, 0xFFFF);
    slot().WriteSpiData(1, 0x05);
    Advance(64);
    EXPECT_EQ(slot().ReadSpiData(1), 0xFF);
}

TEST_F(SlotTest, HeldBytesFormOneSelection) {
    slot().WriteSpiCnt(0, 0xA040, 0xFFFF); // save mode, hold
    slot().WriteSpiData(0, 0x03);
    EXPECT_TRUE(slot().ReadSpiCnt(0) & 0x80) << "busy while the byte is in flight";
    Advance(64);
    EXPECT_FALSE(slot().ReadSpiCnt(0) & 0x80);
    slot().WriteSpiData(0, 0x00);
    Advance(64);
    slot().WriteSpiCnt(0, 0xA000, 0xFFFF); // last byte without hold
    slot().WriteSpiData(0, 0x00);
    Advance(64);
    EXPECT_EQ(probe->selects, 1);
    EXPECT_EQ(probe->transfers, 3);
    EXPECT_EQ(probe->releases, 1);

    slot().WriteSpiCnt(0, 0xA040, 0xFFFF);
    slot().WriteSpiData(0, 0x05);
    Advance(64);
    slot().WriteSpiCnt(0, 0x40, 0x00FF); // the low byte alone does not end the selection
    EXPECT_EQ(probe->releases, 1);
    slot().WriteSpiCnt(0, 0x8000, 0xFFFF); // leaving save mode does
    EXPECT_EQ(probe->releases, 2);
}

TEST_F(SlotTest, EjectAndSwapRaiseTheCardIrqOnBothCpus) {
    auto cart = slot().EjectCart();
    EXPECT_NE(cart, nullptr);
    EXPECT_TRUE(nds->IF[0] & (1u << 20));
    EXPECT_TRUE(nds->IF[1] & (1u << 20));
    EXPECT_FALSE(slot().cartActive);
    nds->IF[0] = nds->IF[1] = 0;
    slot().InsertCart(std::move(cart));
    EXPECT_EQ(nds->IF[0], 0u) << "an empty slot raises nothing on insertion";
    slot().InsertCart(Parse(MakeRom(0x8000), 0x8000));
    EXPECT_TRUE(nds->IF[0] & (1u << 20));
}

TEST_F(SlotTest, SavestateStopsBeforeAnotherGamesCartState) {
    Savestate save;
    SavestateCreate(&save, 4096);
    slot().DoSavestate(&save);
    SavestateFinish(&save);
    std::vector<u8> state(save.buffer, save.buffer + save.position);
    SavestateDestroy(&save);

    auto other = testing::MakeConsole();
    other->SetNdsCart(Parse(MakeRom(0x8000, "WXYZ"), 0x8000));
    Savestate load;
    ASSERT_TRUE(SavestateOpen(&load, state.data(), state.size(), false));
    other->ndsCartSlot.DoSavestate(&load);
    EXPECT_EQ(other->ndsCartSlot.ReadSpiCnt(0), 0x8000) << "registers load";
    EXPECT_TRUE(other->ndsCartSlot.cart->HeldInReset()) << "the other cart's state is not touched";
}

} // namespace
} // namespace cart_test
} // namespace Tessarin

namespace Tessarin {
namespace cart_test {
namespace {

using namespace NDSCart;

class NandCartTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<u8> rom = MakeRom(0x8000);
        rom[0x96] = 0x10; // save area at 16 x 128 KiB = 0x200000
        RomListEntry entry{0, 0x8000, 8};
        std::unique_ptr<u8[]> save(new u8[0x800000]);
        std::memset(save.get(), 0x5A, 0x800000);
        cart = std::make_unique<CartRetailNAND>(CopyBytes(rom.data(), 0x8000), 0x8000, 0x08007FC2, entry, nullptr,
                                                std::move(save), 0x800000);
        cart->Reset();
        cart->SetResetLine(false);
        NdsArgs args;
        auto nds = MakeDefaultNdsArgs(&args);
        cart->SetupDirectBoot("", *nds);
    }
    void Cmd(u8 code, u32 addr = 0) {
        u8 c[8] = {code, u8(addr >> 24), u8(addr >> 16), u8(addr >> 8), u8(addr)};
        cart->RomCommandStart(c);
    }
    std::unique_ptr<CartRetailNAND> cart;
};

TEST_F(NandCartTest, TailIsRebuiltOverGameData) {
    const u8* mem = cart->GetSaveMemory();
    EXPECT_EQ(mem[0], 0x5A);
    EXPECT_EQ(mem[0x800000 - 0x20000], 0xFF);
    EXPECT_EQ(mem[0x800000 - 0x800], 0xEC);
    EXPECT_EQ(mem[0x800000 - 0x800 + 15], 0x0A);
    std::vector<u8> image(0x800000, 0x11);
    cart->SetSaveMemory(image.data(), image.size());
    EXPECT_EQ(cart->GetSaveMemory()[0x800000 - 1], 0xFF);
    EXPECT_EQ(cart->GetSaveMemory()[0x800000 - 0x800 + 2], 0x9E);
}

TEST_F(NandCartTest, WriteNeedsEnableAndCommitsWholePages) {
    const u32 base = cart->NandBase();
    ASSERT_EQ(base, 0x200000u);
    Cmd(0xB2, base);
    Cmd(0x81, base + 0x1000);
    cart->RomCommandWriteWord(0x01020304);
    Cmd(0x82);
    EXPECT_EQ(cart->GetSaveMemory()[0x1000], 0x5A) << "no write enable: words dropped";

    Cmd(0x85);
    Cmd(0x81, base + 0x1000);
    Cmd(0x81, base + 0x2000); // the first address stands
    for (u32 i = 0; i < 512; i++) cart->RomCommandWriteWord(0xA0B0C0D0 + i);
    Cmd(0x82);
    EXPECT_EQ(cart->GetSaveMemory()[0x1000], 0xD0);
    EXPECT_EQ(cart->GetSaveMemory()[0x2000], 0x5A);
    EXPECT_EQ(cart->RomCommandReadWord(), 0u) << "status read needs its own command";
    Cmd(0xD6);
    EXPECT_EQ(cart->RomCommandReadWord(), 0x20202020u) << "commit clears the write enable";

    Cmd(0xB7, base + 0x1000);
    EXPECT_EQ(cart->RomCommandReadWord(), 0xA0B0C0D0u);
    EXPECT_EQ(cart->RomCommandReadWord(), 0xA0B0C0D1u);
}

TEST_F(NandCartTest, BadWindowsAndTheIdBlock) {
    testing::StderrCapture capture;
    Cmd(0xB2, 0x00020000);
    EXPECT_NE(capture.Text().find("NAND: !! BAD ADDR 00020000 < 00200000"), std::string::npos);
    Cmd(0xB7, 0x00020000);
    EXPECT_EQ(cart->RomCommandReadWord(), 0xFFFFFFFFu);

    Cmd(0x94);
    std::vector<u32> words;
    for (int i = 0; i < 13; i++) words.push_back(cart->RomCommandReadWord());
    EXPECT_EQ(words[0], 0x9500F1ECu);
    EXPECT_EQ(words[1], 0x40u);
    EXPECT_EQ(words[6], 0xA19E00ECu);
    EXPECT_EQ(words[12], 0u) << "past the 48-byte block";
}

TEST(SpecialCarts, InfraredPassesCommandZeroToTheSaveChip) {
    std::vector<u8> rom = MakeRom(0x8000, "IABC");
    auto cart = Parse(rom, 0x8000);
    ASSERT_EQ(cart->TypeCode(), u32(CartType_RetailIR));
    cart->Reset();
    cart->GetSaveMemory()[0x0123] = 0x42; // unlisted: 8 KiB EEPROM, two address bytes
    cart->SpiSelect();
    std::vector<u8> out;
    for (u8 b : {0x00, 0x03, 0x01, 0x23, 0x00}) out.push_back(cart->SpiTransfer(b));
    cart->SpiRelease();
    EXPECT_EQ(out[4], 0x42);
    cart->SpiSelect();
    EXPECT_EQ(cart->SpiTransfer(0x08), 0);
    EXPECT_EQ(cart->SpiTransfer(0x00), 0xAA);
    EXPECT_EQ(cart->SpiTransfer(0x00), 0xAA);
}

TEST(SpecialCarts, BluetoothBusAnswersNothing) {
    std::vector<u8> rom = MakeRom(0x8000);
    RomListEntry entry{0, 0x8000, 2};
    testing::StderrCapture capture;
    setenv("REF_VERBOSE", "1", 1);
    CartRetailBT cart(CopyBytes(rom.data(), 0x8000), 0x8000, 0xC2, entry, nullptr, nullptr, 0);
    unsetenv("REF_VERBOSE");
    EXPECT_NE(capture.Text().find("QUIKTYPE CART\n"), std::string::npos);
    EXPECT_EQ(cart.SpiTransfer(0x03), 0);
    EXPECT_EQ(cart.SpiTransfer(0x00), 0);
}

} // namespace
} // namespace cart_test
} // namespace Tessarin

namespace Tessarin {
namespace cart_test {
namespace {

// Random headers and lengths: the parser either refuses or builds a cart
// whose every ROM word stays inside the image (run under the sanitizers too).
TEST(RomParser, SurvivesRandomHeaders) {
    u32 seed = 12345;
    auto next = [&] {
        seed = seed * 1103515245 + 12345;
        return seed >> 8;
    };
    testing::StderrCapture quiet;
    for (int i = 0; i < 300; i++) {
        u32 length = 0x1000 + next() % 0x4000;
        std::vector<u8> rom(length);
        for (auto& b : rom) b = static_cast<u8>(next());
        const u32 fields[] = {0x20, 0x2C, 0x30, 0x3C, 0x68, 0x1B0, 0x1C0, 0x1CC, 0x1D0, 0x1DC};
        for (u32 f : fields) {
            u32 v = next() % 4 == 0 ? next() << 8 : next() % (length + 0x100);
            std::memcpy(&rom[f], &v, 4);
        }
        auto cart = NDSCart::ParseRomCopy(rom.data(), length);
        if (!cart) continue;
        cart->Checksum();
        cart->GetBanner();
        cart->Reset();
        cart->SetResetLine(false);
        u8 cmd[8] = {0xB7, u8(next()), u8(next()), u8(next()), u8(next())};
        NdsArgs args;
        auto nds = MakeDefaultNdsArgs(&args);
        cart->SetupDirectBoot("", *nds);
        cart->RomCommandStart(cmd);
        for (int w = 0; w < 8; w++) cart->RomCommandReadWord();
    }
}

} // namespace
} // namespace cart_test
} // namespace Tessarin
