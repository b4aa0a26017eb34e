#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/firmware.h"

namespace Tessarin {
namespace firmware_image_test {
namespace {

// CRC-16 in its most-significant-bit-first form (polynomial 0x8005) with
// reflected input and output: an independent formulation of the reflected
// 0xA001 algorithm.
u16 Reflect(u32 value, int bits) {
    u32 r = 0;
    for (int i = 0; i < bits; i++) r |= ((value >> i) & 1) << (bits - 1 - i);
    return u16(r);
}

u16 ReferenceCrc16(const u8* data, size_t length, u16 initial) {
    u16 crc = Reflect(initial, 16);
    for (size_t i = 0; i < length; i++) {
        crc ^= u16(Reflect(data[i], 8) << 8);
        for (int bit = 0; bit < 8; bit++) crc = (crc & 0x8000) ? u16((crc << 1) ^ 0x8005) : u16(crc << 1);
    }
    return Reflect(crc, 16);
}

u16 Le16(const std::vector<u8>& d, u32 offset) { return u16(d[offset] | d[offset + 1] << 8); }

TEST(FirmwareCrc16, MatchesPublishedCheckValues) {
    const u8* digits = reinterpret_cast<const u8*>("123456789");
    EXPECT_EQ(FirmwareCrc16(digits, 9, 0), 0xBB3D) << "CRC-16/ARC";
    EXPECT_EQ(FirmwareCrc16(digits, 9, 0xFFFF), 0x4B37) << "CRC-16/MODBUS";
    EXPECT_EQ(FirmwareCrc16(digits, 0, 0x1234), 0x1234) << "no data, no final XOR";
}

TEST(FirmwareCrc16, AgreesWithTheMsbFirstFormulation) {
    std::mt19937 rng(7);
    std::vector<u8> data(777);
    for (u8& b : data) b = u8(rng());
    for (u16 initial : {u16(0), u16(0xFFFF)})
        EXPECT_EQ(FirmwareCrc16(data.data(), u32(data.size()), initial),
                  ReferenceCrc16(data.data(), data.size(), initial));
}

// Every checksum region of an image, verified with the reference CRC.
void ExpectAllChecksumsValid(const FirmwareImage& image) {
    const std::vector<u8>& d = image.data;
    u32 wifiLength = Le16(d, 0x2C);
    EXPECT_EQ(Le16(d, 0x2A), ReferenceCrc16(&d[0x2C], wifiLength, 0)) << "header";

    u32 user = u32(Le16(d, 0x20)) * 8;
    for (u32 ap = user - 0x400; ap < user - 0x100; ap += 0x100)
        EXPECT_EQ(Le16(d, ap + 0xFE), ReferenceCrc16(&d[ap], 0xFE, 0)) << std::hex << "access point at " << ap;

    if (d[0x1D] == 0x57) {
        u32 ext = (user - 0xA00) & ~7u;
        for (u32 half = ext; half < ext + 0x600; half += 0x100)
            EXPECT_EQ(Le16(d, half + 0xFE), ReferenceCrc16(&d[half], 0xFE, 0)) << std::hex << "extended " << half;
    }

    for (u32 copy = user; copy < user + 0x200; copy += 0x100) {
        EXPECT_EQ(Le16(d, copy + 0x72), ReferenceCrc16(&d[copy], 0x70, 0xFFFF)) << std::hex << "user " << copy;
        if (d[copy + 0x74] == 1) {
            EXPECT_EQ(Le16(d, copy + 0xFE), ReferenceCrc16(&d[copy + 0x74], 0x8A, 0xFFFF)) << "user extension";
        }
    }
}

TEST(FirmwareDefault, EveryChecksumVerifies) {
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        FirmwareImage image;
        FirmwareGenerateDefault(&image, type);
        ASSERT_EQ(image.size, 0x20000u);
        ASSERT_EQ(image.data.size(), 0x20000u);
        EXPECT_EQ(image.mask, 0x1FFFFu);
        ExpectAllChecksumsValid(image);
    }
}

TEST(FirmwareDefault, LayoutOfTheDsImage) {
    FirmwareImage image;
    FirmwareGenerateDefault(&image, 0);
    const std::vector<u8>& d = image.data;

    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[0x08]), 4), "TESS");
    EXPECT_EQ(d[0x1D], 0x20);
    EXPECT_EQ(Le16(d, 0x2C), 0x0138);
    EXPECT_EQ(d[0x2F], 6);
    const u8 mac[6] = {0x00, 0x09, 0xBF, 0x11, 0x22, 0x33};
    EXPECT_EQ(std::memcmp(&d[0x36], mac, 6), 0);
    EXPECT_EQ(Le16(d, 0x3C), 0x3FFE);
    EXPECT_EQ(Le16(d, 0x20), 0x3FC0);
    EXPECT_EQ(d[0x2FF], 0x80);
    for (u32 i = 0x200; i < 0x2FF; i++) ASSERT_EQ(d[i], 0xFF) << std::hex << i;
    EXPECT_EQ(d[0x1FD], 0) << "DSi-only bytes";

    // A few rows of the radio block.
    const u8 row40[16] = {0x03, 0x94, 0x29, 0x02, 0x02, 0x00, 0x17, 0x00,
                          0x26, 0x00, 0x18, 0x18, 0x48, 0x00, 0x40, 0x48};
    const u8 row110[16] = {0x1E, 0x1E, 0x1F, 0x1E, 0x1F, 0x18, 0x01, 0x4B,
                           0x4B, 0x4B, 0x4B, 0x4C, 0x4C, 0x4C, 0x4C, 0x4C};
    const u8 row160[4] = {0xFF, 0xFF, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(&d[0x40], row40, 16), 0);
    EXPECT_EQ(std::memcmp(&d[0x110], row110, 16), 0);
    EXPECT_EQ(std::memcmp(&d[0x160], row160, 4), 0);

    const u32 user = 0x1FE00;
    EXPECT_EQ(std::memcmp(&d[user], &d[user + 0x100], 0x100), 0) << "two identical copies";
    EXPECT_EQ(Le16(d, user), 5) << "version";
    EXPECT_EQ(d[user + 3], 1);
    EXPECT_EQ(d[user + 4], 1);
    const char16_t nick[] = u"Tessarin";
    for (int i = 0; i < 8; i++) EXPECT_EQ(Le16(d, user + 6 + 2 * i), nick[i]);
    EXPECT_EQ(Le16(d, user + 0x1A), 8);
    EXPECT_EQ(Le16(d, user + 0x64), 0x0031);
    EXPECT_EQ(Le16(d, user + 0x70), 0) << "update counter";
    EXPECT_EQ(d[user + 0x74], 0) << "no DSi extension";

    const u32 ap = 0x1FA00;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&d[ap + 0x40])), "TessaAP");
    EXPECT_EQ(d[ap + 0xE7], 0);
    EXPECT_EQ(d[ap + 0xEF], 1);
    for (u32 other : {ap + 0x100, ap + 0x200}) {
        EXPECT_EQ(d[other + 0x40], 0) << "no SSID";
        EXPECT_EQ(d[other + 0xE7], 0xFF) << "not configured";
        EXPECT_EQ(d[other + 0xEF], 1);
    }

    EXPECT_FALSE(FirmwareIsBootable(image));
}

TEST(FirmwareDefault, DsiVariantDifferences) {
    FirmwareImage image;
    FirmwareGenerateDefault(&image, 1);
    const std::vector<u8>& d = image.data;
    EXPECT_EQ(d[0x1D], 0x57);
    EXPECT_EQ(d[0x2F], 15);
    EXPECT_EQ(d[0x1FD], 0x01);
    EXPECT_EQ(d[0x1FE], 0x20);
    EXPECT_EQ(Le16(d, 0x1FA00 + 0xEA), 1400) << "MTU";
    EXPECT_EQ(d[0x1FE00 + 0x74], 1);
    EXPECT_EQ(d[0x1FE00 + 0x75], 1);
    EXPECT_EQ(d[0x1FE00 + 0x76], 0x7F);
    for (u32 entry = 0x1F400; entry < 0x1FA00; entry += 0x200) EXPECT_EQ(d[entry + 0xE7], 0xFF);
}

TEST(FirmwareSize, InvalidSizesBecomeTheNextPowerOfTwoInRange) {
    struct Case {
        u32 length, size;
    };
    const Case cases[] = {{0x20000, 0x20000}, {0x40000, 0x40000}, {0x80000, 0x80000}, {1, 0x20000},
                          {0x1FFFF, 0x20000}, {0x20001, 0x40000}, {0x30000, 0x40000}, {0x100000, 0x80000}};
    for (const Case& c : cases) EXPECT_EQ(FirmwareCheckSize(c.length), c.size) << std::hex << c.length;
}

TEST(FirmwareSize, BuffersArePaddedOrCut) {
    std::vector<u8> big(0x100000);
    for (size_t i = 0; i < big.size(); i++) big[i] = u8(i * 7 + (i >> 12));

    FirmwareImage padded = FirmwareFromBuffer(big.data(), 0x30000);
    ASSERT_EQ(padded.size, 0x40000u);
    ASSERT_EQ(padded.data.size(), 0x40000u);
    EXPECT_EQ(std::memcmp(padded.data.data(), big.data(), 0x30000), 0);
    for (u32 i = 0x30000; i < 0x40000; i++) ASSERT_EQ(padded.data[i], 0) << std::hex << i;
    EXPECT_TRUE(FirmwareIsBootable(padded)) << "not a generated image and not 0x20000 bytes";

    FirmwareImage cut = FirmwareFromBuffer(big.data(), 0x100000);
    ASSERT_EQ(cut.size, 0x80000u);
    EXPECT_EQ(std::memcmp(cut.data.data(), big.data(), 0x80000), 0);

    FirmwareImage small = FirmwareFromBuffer(big.data(), 0x20000);
    EXPECT_FALSE(FirmwareIsBootable(small)) << "any 0x20000-byte image";

    FirmwareImage sizeOnly = FirmwareFromBuffer(nullptr, 0x40000);
    EXPECT_EQ(sizeOnly.size, 0x40000u);
    EXPECT_FALSE(sizeOnly.HasData());
}

TEST(FirmwareImage, LoadsFromAnOpenFile) {
    std::vector<u8> bytes(0x30000);
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = u8(i ^ (i >> 8));
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());

    FirmwareImage image = FirmwareLoadFile(file);
    ASSERT_EQ(image.size, 0x40000u);
    ASSERT_TRUE(image.HasData());
    EXPECT_EQ(std::memcmp(image.data.data(), bytes.data(), bytes.size()), 0);
    EXPECT_EQ(image.data[0x3FFFF], 0);
    EXPECT_EQ(std::ftell(file), 0) << "rewound after reading";
    std::fclose(file);

    std::FILE* empty = std::tmpfile();
    EXPECT_FALSE(FirmwareLoadFile(empty).HasData());
    EXPECT_EQ(FirmwareLoadFile(empty).size, 0u);
    std::fclose(empty);
    EXPECT_EQ(FirmwareLoadFile(nullptr).size, 0u);
}

TEST(FirmwareImage, CopyDuplicatesAndMoveEmptiesTheSource) {
    FirmwareImage original;
    FirmwareGenerateDefault(&original, 0);
    FirmwareImage copy = original;
    copy.data[0x100] ^= 0xFF;
    EXPECT_NE(copy.data[0x100], original.data[0x100]) << "separate buffers";

    FirmwareImage moved = std::move(original);
    EXPECT_EQ(moved.size, 0x20000u);
    EXPECT_TRUE(original.data.empty());
    EXPECT_EQ(original.size, 0u);

    FirmwareFree(moved);
    EXPECT_FALSE(moved.HasData());
    EXPECT_EQ(moved.size, 0u);
}

TEST(FirmwareUserData, ActiveCopyFollowsValidityAndUpdateCounter) {
    struct Case {
        u16 counter0, counter1;
        bool valid0, valid1;
        int expected; // copy index
    };
    // clang-format off
    const Case cases[] = {
        {5, 6, true, true, 1},   {6, 5, true, true, 0},   {7, 7, true, true, 0},
        {0xFFFF, 0, true, true, 0},  // unsigned comparison, no wrap-around
        {9, 1, false, true, 1},  {1, 9, true, false, 0},  {1, 9, false, false, 0},
    };
    // clang-format on
    for (const Case& c : cases) {
        FirmwareImage image;
        FirmwareGenerateDefault(&image, 0);
        const u32 user = 0x1FE00;
        image.Write16(user + 0x70, c.counter0);
        image.Write16(user + 0x170, c.counter1);
        FirmwareUpdateChecksums(image);
        if (!c.valid0) image.data[user + 0x10] ^= 1;
        if (!c.valid1) image.data[user + 0x110] ^= 1;
        EXPECT_EQ(FirmwareGetUserData(image), image.data.data() + user + 0x100 * c.expected)
            << c.counter0 << "/" << c.counter1 << " valid " << c.valid0 << c.valid1;
    }
}

TEST(FirmwareUserData, DsiExtensionChecksumCountsForValidity) {
    FirmwareImage image;
    FirmwareGenerateDefault(&image, 1);
    image.Write16(0x1FE00 + 0x70, 1); // first copy newer
    FirmwareUpdateChecksums(image);
    image.data[0x1FE00 + 0x80] ^= 1; // breaks only the extension of the first copy
    EXPECT_EQ(FirmwareGetUserData(image), image.data.data() + 0x1FF00);
}

TEST(FirmwareChecksums, UpdateRepairsEveryRegion) {
    FirmwareImage image;
    FirmwareGenerateDefault(&image, 1);
    image.data[0x50] ^= 0x55;    // radio block
    image.data[0x1FA10] ^= 0x55; // access point 1
    image.data[0x1F410] ^= 0x55; // extended access point
    image.data[0x1FE10] ^= 0x55; // user copy 0
    image.data[0x1FF80] ^= 0x55; // user copy 1 extension
    FirmwareUpdateChecksums(image);
    ExpectAllChecksumsValid(image);
}

TEST(FirmwareChecksums, StoredOffsetsOutsideTheImageAreNotFollowed) {
    FirmwareImage image;
    FirmwareGenerateDefault(&image, 0);
    std::vector<u8> before = image.data;
    image.Write16(0x20, 0xFFFF); // user settings at 0x7FFF8, beyond 0x20000 bytes
    image.Write16(0x2C, 0xFFFF); // header length beyond the header
    FirmwareUpdateChecksums(image);
    EXPECT_EQ(FirmwareGetUserData(image), nullptr);
    EXPECT_EQ(std::memcmp(image.data.data() + 0x200, before.data() + 0x200, 0x20000 - 0x200), 0);

    FirmwareImage empty;
    FirmwareUpdateChecksums(empty);
    EXPECT_EQ(FirmwareGetUserData(empty), nullptr);
}

} // namespace
} // namespace firmware_image_test
} // namespace Tessarin
