#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/dsi/nand_titles.h"
#include "core/tests/console_fixture.h"
#include "core/tests/nand_fixture.h"

namespace Tessarin {
namespace nand_titles_test {
namespace {

using namespace DSi_NAND;
using testing::NandImageFile;
using testing::StderrCapture;

constexpr u32 kCategory = 0x00030004;
constexpr u32 kTitle = 0x4b463745;
constexpr u32 kContent = 0x00000002;

void PutBE32(u8* p, u32 v) {
    p[0] = u8(v >> 24);
    p[1] = u8(v >> 16);
    p[2] = u8(v >> 8);
    p[3] = u8(v);
}

std::vector<u8> Tmd(u32 category, u32 title, u32 content) {
    std::vector<u8> tmd(0x300);
    for (size_t i = 0; i < tmd.size(); i++) tmd[i] = u8(i * 3);
    PutBE32(tmd.data() + 0x18C, category);
    PutBE32(tmd.data() + 0x190, title);
    PutBE32(tmd.data() + 0x1E4, content);
    return tmd;
}

// An executable whose header asks for the given saves, with a banner after
// the first 0x4000 bytes.
std::vector<u8> App(u32 publicSave, u32 privateSave, bool bannerSave, u32 length = 0x4000 + kTitleBannerSize) {
    std::vector<u8> app(length);
    for (size_t i = 0; i < app.size(); i++) app[i] = u8(i * 5 + (i >> 9));
    app[0x1E] = 0x07;
    StoreLE<u32>(app.data() + 0x68, length > 0x4000 ? 0x4000 : 0);
    app[0x1BF] = bannerSave ? 0x04 : 0x00;
    StoreLE<u32>(app.data() + 0x238, publicSave);
    StoreLE<u32>(app.data() + 0x23C, privateSave);
    return app;
}

std::vector<u8> ReadNand(const std::string& path) {
    FatVolFile f;
    if (FatVolOpen(&f, path.c_str(), kFatRead) != FatOk) return {};
    std::vector<u8> out(f.size);
    u32 got = 0;
    FatVolRead(&f, out.data(), f.size, &got);
    FatVolClose(&f);
    return out;
}

u8 Attributes(const std::string& path) {
    FatVolEntryInfo info;
    return FatVolStat(path.c_str(), &info) == FatOk ? info.attributes : 0xFF;
}

class TitleTest : public ::testing::Test {
protected:
    TitleTest()
        : file(::testing::UnitTest::GetInstance()->current_test_info()->name()), image(file.Open()), mount(image) {
        // The directories a console's NAND always has.
        FatVolMkdir("0:/title");
        FatVolMkdir("0:/ticket");
    }
    std::string TitlePath(const char* rest, u32 title = kTitle) {
        char base[64];
        std::snprintf(base, sizeof base, "0:/title/%08x/%08x/", kCategory, title);
        return base + std::string(rest);
    }

    NandImageFile file;
    NANDImage image;
    NANDMount mount;
};

TEST_F(TitleTest, InstallQueryAndRemoveATitle) {
    const std::vector<u8> app = App(16384, 524288, true);
    const std::vector<u8> tmd = Tmd(kCategory, kTitle, kContent);
    ASSERT_TRUE(mount.IsUsable());
    ASSERT_TRUE(ImportTitleFromMemory(mount, app.data(), u32(app.size()), tmd.data(), true));

    EXPECT_TRUE(TitleExists(mount, kCategory, kTitle));
    EXPECT_EQ(GetTitleContentId(mount, kCategory, kTitle), kContent);
    std::vector<u32> titles;
    ListTitles(mount, kCategory, titles);
    EXPECT_EQ(titles, std::vector<u32>{kTitle});
    EXPECT_EQ(GetTitleSaveMask(mount, kCategory, kTitle), 7u);

    u32 content = 0;
    std::vector<u8> header(kTitleHeaderSize), banner(kTitleBannerSize);
    EXPECT_EQ(GetTitleInfo(mount, kCategory, kTitle, content, header.data(), banner.data()), u32(FatOk));
    EXPECT_EQ(content, kContent);
    EXPECT_EQ(header, std::vector<u8>(app.begin(), app.begin() + kTitleHeaderSize));
    EXPECT_EQ(banner, std::vector<u8>(app.begin() + 0x4000, app.end()));

    EXPECT_EQ(ReadNand(TitlePath("content/00000002.app")), app);
    EXPECT_EQ(ReadNand(TitlePath("content/title.tmd")), std::vector<u8>(tmd.begin(), tmd.begin() + 0x208));
    EXPECT_EQ(ReadNand(TitlePath("data/banner.sav")), std::vector<u8>(0x4000, 0));
    EXPECT_EQ(ReadNand(TitlePath("data/public.sav")).size(), 16384u);
    EXPECT_EQ(ReadNand(TitlePath("data/private.sav")).size(), 524288u);

    const std::string ticketPath = "0:/ticket/00030004/4b463745.tik";
    std::vector<u8> ticket = ReadNand(ticketPath);
    ASSERT_EQ(ticket.size(), kTicketSize);
    std::vector<u8> expect(kTicketSize, 0);
    expect[1] = expect[3] = 1;
    std::memcpy(expect.data() + 0x140, "Root-CA00000001-XS00000006", 26);
    std::memcpy(expect.data() + 0x1DC, tmd.data() + 0x18C, 8);
    expect[0x1E6] = 0x07;
    std::fill(expect.begin() + 0x222, expect.begin() + 0x242, 0xFF);
    EXPECT_EQ(ticket, expect);
    for (const std::string& p : {ticketPath, TitlePath("content/title.tmd"), TitlePath("content/00000002.app")})
        EXPECT_EQ(Attributes(p) & kFatAttrReadOnly, kFatAttrReadOnly) << p;

    DeleteTitle(mount, kCategory, kTitle);
    EXPECT_FALSE(TitleExists(mount, kCategory, kTitle));
    EXPECT_EQ(FatVolStat(ticketPath.c_str(), nullptr), u32(FatNoFile));
    EXPECT_EQ(FatVolStat(TitlePath("").substr(0, 26).c_str(), nullptr), u32(FatNoFile));
    EXPECT_EQ(GetTitleSaveMask(mount, kCategory, kTitle), 0u);
}

TEST_F(TitleTest, InstallFromAHostFileAndMoveSaveData) {
    const std::vector<u8> app = App(2048, 0, false);
    std::ofstream(file.HostPath("title.app"), std::ios::binary)
        .write(reinterpret_cast<const char*>(app.data()), std::streamsize(app.size()));
    const std::vector<u8> tmd = Tmd(kCategory, kTitle, kContent);
    ASSERT_TRUE(ImportTitle(mount, file.HostPath("title.app"), tmd.data(), false));
    EXPECT_EQ(ReadNand(TitlePath("content/00000002.app")), app);
    EXPECT_EQ(GetTitleSaveMask(mount, kCategory, kTitle), 1u);
    EXPECT_EQ(FatVolStat(TitlePath("data/banner.sav").c_str(), nullptr), u32(FatNoFile));
    EXPECT_EQ(FatVolStat(TitlePath("data/private.sav").c_str(), nullptr), u32(FatNoFile)) << "size 0 creates nothing";

    std::vector<u8> save(2048, 0x5A);
    std::ofstream(file.HostPath("save.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(save.data()), std::streamsize(save.size()));
    FatVolChmod(TitlePath("data/public.sav").c_str(), kFatAttrReadOnly, kFatAttrReadOnly);
    EXPECT_TRUE(ImportTitleData(mount, kCategory, kTitle, TitleData_PublicSav, file.HostPath("save.bin")));
    EXPECT_EQ(ReadNand(TitlePath("data/public.sav")), save);
    EXPECT_TRUE(ExportTitleData(mount, kCategory, kTitle, TitleData_PublicSav, file.HostPath("out.bin")));
    std::ifstream in(file.HostPath("out.bin"), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), std::string(save.begin(), save.end()));

    EXPECT_FALSE(ImportTitleData(mount, kCategory, kTitle, 3, file.HostPath("save.bin")));
    EXPECT_FALSE(ExportTitleData(mount, kCategory, kTitle, 3, file.HostPath("out3.bin")));
    EXPECT_EQ(ReadNand(TitlePath("data/public.sav")), save) << "index 3 touched nothing";
}

TEST_F(TitleTest, SaveFileGeometry) {
    struct Case {
        u32 length;
        u16 total;
        u8 clusterSectors;
        u16 fatSectors;
        u16 rootEntries;
        u16 sectorsPerTrack;
        u16 heads;
    };
    // clang-format off
    const Case cases[] = {
        {16384, 27, 1, 1, 32, 3, 3},
        {524288, 1000, 1, 3, 32, 10, 10},
        {2048, 4, 1, 1, 32, 2, 2},
        {512, 1, 1, 1, 32, 1, 1},
        {1536, 2, 1, 1, 32, 2, 1},
        {4 << 20, 8000, 4, 6, 512, 20, 20},
    };
    // clang-format on
    for (const Case& c : cases) {
        ASSERT_TRUE(CreateSaveFile("0:/save.sav", c.length)) << c.length;
        std::vector<u8> f = ReadNand("0:/save.sav");
        ASSERT_EQ(f.size(), c.length);
        EXPECT_EQ(f[0], 0xE9);
        EXPECT_EQ(std::string(f.begin() + 3, f.begin() + 11), "MSWIN4.1");
        EXPECT_EQ(LoadLE<u16>(&f[0x0B]), 512);
        EXPECT_EQ(f[0x0D], c.clusterSectors) << c.length;
        EXPECT_EQ(LoadLE<u16>(&f[0x0E]), 1);
        EXPECT_EQ(f[0x10], 2);
        EXPECT_EQ(LoadLE<u16>(&f[0x11]), c.rootEntries) << c.length;
        EXPECT_EQ(LoadLE<u16>(&f[0x13]), c.total) << c.length;
        EXPECT_EQ(f[0x15], 0xF8);
        EXPECT_EQ(LoadLE<u16>(&f[0x16]), c.fatSectors) << c.length;
        EXPECT_EQ(LoadLE<u16>(&f[0x18]), c.sectorsPerTrack) << c.length;
        EXPECT_EQ(LoadLE<u16>(&f[0x1A]), c.heads) << c.length;
        EXPECT_EQ(f[0x24], 0x05);
        EXPECT_EQ(f[0x26], 0x29);
        EXPECT_EQ(LoadLE<u32>(&f[0x27]), 0x12345678u);
        EXPECT_EQ(std::string(f.begin() + 0x2B, f.begin() + 0x36), "VOLUMELABEL");
        EXPECT_EQ(std::string(f.begin() + 0x36, f.begin() + 0x3E), "FAT12   ");
        EXPECT_EQ(LoadLE<u16>(&f[0x1FE]), 0xAA55);
        EXPECT_EQ(std::count(f.begin() + 512, f.end(), 0), std::ptrdiff_t(c.length - 512));
    }
    EXPECT_TRUE(CreateSaveFile("0:/none.sav", 0));
    EXPECT_EQ(FatVolStat("0:/none.sav", nullptr), u32(FatNoFile));
    EXPECT_FALSE(CreateSaveFile("0:/small.sav", 100));
    EXPECT_FALSE(CreateSaveFile("0:/huge.sav", 0x8000001));
}

TEST_F(TitleTest, ABadSaveSizeStopsTheInstallation) {
    const std::vector<u8> app = App(100, 0, false);
    const std::vector<u8> tmd = Tmd(kCategory, kTitle, kContent);
    StderrCapture err;
    EXPECT_FALSE(ImportTitleFromMemory(mount, app.data(), u32(app.size()), tmd.data(), false));
    EXPECT_NE(err.Text().find("ImportTitle: failed to initialize file structure for imported title\n"),
              std::string::npos);
    EXPECT_FALSE(TitleExists(mount, kCategory, kTitle));
    EXPECT_FALSE(ImportTitleFromMemory(mount, app.data(), kTitleHeaderSize - 1, tmd.data(), false));
}

TEST_F(TitleTest, ListingSkipsWhatIsNotAnInstalledTitle) {
    struct Entry {
        u32 title;
        u32 appLength;
        bool listed;
    };
    const Entry entries[] = {{0x00000001, 0x4000, true}, {0x00000002, 0x3FFF, false}, {0x0000000A, 0x5000, true}};
    for (const Entry& e : entries) {
        std::vector<u8> app = App(0, 0, false, e.appLength);
        std::vector<u8> tmd = Tmd(kCategory, e.title, kContent);
        ASSERT_TRUE(ImportTitleFromMemory(mount, app.data(), u32(app.size()), tmd.data(), false));
    }
    const std::string dir = "0:/title/00030004/";
    for (const char* odd : {"0000000", "0000000003", "zzzzzzzz", "0x000004"}) FatVolMkdir((dir + odd).c_str());
    FatVolMkdir((dir + "00000005").c_str()); // a title directory without metadata

    std::vector<u32> titles;
    ListTitles(mount, kCategory, titles);
    std::vector<u32> expect;
    for (const Entry& e : entries)
        if (e.listed) expect.push_back(e.title);
    EXPECT_EQ(titles, expect);

    StderrCapture err;
    titles.clear();
    ListTitles(mount, 0x00030015, titles);
    EXPECT_TRUE(titles.empty());
    EXPECT_NE(err.Text().find("NAND: !! no title dir (0:/title/00030015)\n"), std::string::npos);
}

} // namespace
} // namespace nand_titles_test
} // namespace Tessarin
