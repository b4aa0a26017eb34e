// The Internet checksum routines against RFC 1071 worked by hand in the test,
// at both buffer alignments, and the TCP/UDP pseudo-header check against
// datagrams whose checksums the test computes by RFC 768 and RFC 793.
#include <gtest/gtest.h>

#include "game/overlays/ov00/ip_stack/ip/tests/ip_fixture.h"

namespace {
using namespace iptest;
using Bytes_ = std::vector<u8>;

class IpChecksumTest : public IpTest {
protected:
    static constexpr u32 kBuf = 0x02110000, kIp = 0x02111000, kSeg = 0x02111100;
    // The checksum routines only read: each call also shows it stored nothing.
    fentest::GuestCallResult Sum(const fen::Routine& routine, std::initializer_list<u32> args) {
        fentest::MemoryWatch watch = WatchMemory();
        const fentest::GuestCallResult out = Call(routine, args);
        watch.ExpectUnchanged();
        return out;
    }
};

// RFC 1071's own example (section 3) and an IPv4 header whose checksum field
// is zero (0xB861 is its well-known checksum).
const Bytes_ kRfcExample = {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
const Bytes_ kIpv4Header = {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11,
                            0x00, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0xC7};

TEST_F(IpChecksumTest, SumMatchesTheBookAtEitherAlignment) {
    struct Case {
        Bytes_ bytes;
        u32 initial, sum;
    };
    Bytes_ ones(1001, 0xFF), ramp(301);
    for (size_t i = 0; i < ramp.size(); i++) ramp[i] = static_cast<u8>(i * 37 + 11);
    const Case cases[] = {
        {{}, 0, 0},
        {{}, 0x1234, 0x1234},
        {{0x5A}, 0, 0x5A00}, // a lone byte is the high byte of a padded word
        {{0x12, 0x34}, 0, 0x1234},
        {{0x12, 0x34, 0x56}, 0, 0x6834},
        {kRfcExample, 0, 0xDDF2},
        {kIpv4Header, 0, 0x479E},
        {{0xFF, 0xFF}, 0x0001, 0x0001}, // end-around carry
        {ones, 0, OnesSum(ones)},
        {ramp, 0xBEEF, OnesSum(ramp, 0xBEEF)},
    };
    for (const Case& c : cases) {
        for (u32 at : {kBuf, kBuf + 1}) {
            SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes at " << std::hex << at);
            Fill(at, static_cast<u32>(c.bytes.size()) + 2, 0xA5); // what follows is not summed
            PlantBytes(at, c.bytes);
            EXPECT_EQ(Sum(IpChecksumAdd_routine, {at, static_cast<u32>(c.bytes.size()), c.initial}).r0, c.sum);
        }
    }
    // A negative length sums nothing, not even a lone byte.
    Fill(kBuf, 4, 0xA5);
    for (u32 at : {kBuf, kBuf + 1}) EXPECT_EQ(Sum(IpChecksumAdd_routine, {at, 0xFFFFFFFF, 0x1234}).r0, 0x1234u);
}

TEST_F(IpChecksumTest, SumsChainAcrossBuffers) {
    Bytes_ a(14), b(33);
    for (size_t i = 0; i < a.size(); i++) a[i] = static_cast<u8>(0xF0 - i);
    for (size_t i = 0; i < b.size(); i++) b[i] = static_cast<u8>(0x81 + 3 * i);
    Bytes_ ab = a;
    ab.insert(ab.end(), b.begin(), b.end());
    PlantBytes(kBuf, a), PlantBytes(kBuf + 0x101, b);
    const u32 first = Sum(IpChecksumAdd_routine, {kBuf, 14, 0}).r0;
    EXPECT_EQ(Sum(IpChecksumAdd_routine, {kBuf + 0x101, 33, first}).r0, OnesSum(ab));
}

TEST_F(IpChecksumTest, FinishComplementsAndNeverGivesZero) {
    struct Case {
        u32 sum, out;
    };
    for (const Case& c : {Case{0x0000, 0xFFFF}, Case{0xFFFF, 0xFFFF}, Case{0x1234, 0xEDCB}, Case{0xFFFE, 0x0001}})
        EXPECT_EQ(Sum(IpChecksumFinish_routine, {c.sum}).r0, c.out) << std::hex << c.sum;
}

TEST_F(IpChecksumTest, ChecksumOfAHeaderAndOfItsCheckedForm) {
    PlantBytes(kBuf, kIpv4Header);
    EXPECT_EQ(Sum(IpChecksum_routine, {kBuf, 20}).r0, 0xB861u);
    // With the checksum in place the sum is 0xFFFF, whose complement 0 goes
    // out as 0xFFFF.
    Put8(kBuf + 10, 0xB8), Put8(kBuf + 11, 0x61);
    EXPECT_EQ(Sum(IpChecksum_routine, {kBuf + 0, 20}).r0, 0xFFFFu);
    PlantBytes(kBuf + 0x41, kIpv4Header);
    EXPECT_EQ(Sum(IpChecksum_routine, {kBuf + 0x41, 20}).r0, 0xB861u);
}

// A segment of `protocol` from 10.0.0.2 to 10.0.0.1 with its checksum (at
// `field`) worked out over the RFC 768/793 pseudo header.
Bytes_ Segment(u32 protocol, u32 field, u32 dataBytes) {
    Bytes_ seg(field == 6 ? 8 : 20, 0);
    seg[0] = 0x04, seg[1] = 0x00, seg[2] = 0x00, seg[3] = 0x35;
    if (protocol == 17) seg[4] = 0, seg[5] = static_cast<u8>(8 + dataBytes);
    if (protocol == 6) seg[12] = 0x50, seg[13] = 0x18, seg[14] = 0x10;
    for (u32 i = 0; i < dataBytes; i++) seg.push_back(static_cast<u8>(0xC3 ^ (i * 29)));
    const u32 len = static_cast<u32>(seg.size());
    const Bytes_ pseudo = {
        10, 0, 0, 2, 10, 0, 0, 1, 0, static_cast<u8>(protocol), static_cast<u8>(len >> 8), static_cast<u8>(len)};
    const u32 check = ~(OnesSum(seg, OnesSum(pseudo))) & 0xFFFF;
    seg[field] = static_cast<u8>(check >> 8), seg[field + 1] = static_cast<u8>(check);
    return seg;
}

TEST_F(IpChecksumTest, PseudoHeaderCheckAcceptsRightSegmentsOnly) {
    Bytes_ ip = kIpv4Header;
    ip[12] = 10, ip[13] = 0, ip[14] = 0, ip[15] = 2, ip[16] = 10, ip[17] = 0, ip[18] = 0, ip[19] = 1;
    PlantBytes(kIp, ip);
    struct Case {
        u32 protocol, field, dataBytes;
    };
    for (const Case& c :
         {Case{17, 6, 0}, Case{17, 6, 13}, Case{17, 6, 200}, Case{6, 16, 0}, Case{6, 16, 37}, Case{6, 16, 300}}) {
        SCOPED_TRACE(testing::Message() << c.protocol << " with " << c.dataBytes << " data bytes");
        Bytes_ seg = Segment(c.protocol, c.field, c.dataBytes);
        const u32 len = static_cast<u32>(seg.size());
        PlantBytes(kSeg, seg);
        EXPECT_EQ(Sum(IpPseudoChecksumCheck_routine, {kSeg, len, kIp, c.protocol}).r0, 0u);
        // The other protocol, a changed address or a changed byte fails.
        EXPECT_EQ(Sum(IpPseudoChecksumCheck_routine, {kSeg, len, kIp, 23 - c.protocol}).r0, 1u);
        Put8(kIp + 19, 3);
        EXPECT_EQ(Sum(IpPseudoChecksumCheck_routine, {kSeg, len, kIp, c.protocol}).r0, 1u);
        Put8(kIp + 19, 1);
        Put8(kSeg + len - 1, seg[len - 1] ^ 0x40);
        EXPECT_EQ(Sum(IpPseudoChecksumCheck_routine, {kSeg, len, kIp, c.protocol}).r0, 1u);
    }
}

TEST_F(IpChecksumTest, MacAddressesCompareByHalfwords) {
    const Bytes_ mac = {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56};
    PlantBytes(kBuf, mac);
    struct Case {
        u32 at;
        u8 value;
        u32 differs;
    };
    for (const Case& c : {Case{0, 0x00, 0}, Case{0, 0x80, 1}, Case{1, 0x89, 1}, Case{3, 0x13, 1}, Case{4, 0xB4, 1},
                          Case{5, 0x57, 1}}) {
        Bytes_ other = mac;
        other[c.at] = c.value;
        PlantBytes(kBuf + 0x10, other);
        EXPECT_EQ(Sum(MacAddrDiffers_routine, {kBuf, kBuf + 0x10}).r0, c.differs) << c.at;
    }
    // The broadcast address equals itself: halfwords past 0x7FFF compare whole.
    PlantBytes(kBuf, Bytes_(6, 0xFF));
    PlantBytes(kBuf + 0x10, Bytes_(6, 0xFF));
    EXPECT_EQ(Sum(MacAddrDiffers_routine, {kBuf, kBuf + 0x10}).r0, 0u);
}

} // namespace
