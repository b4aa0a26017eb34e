// Coded network names on tables, keys and markers of the test's own behind
// the routines' words: names are made by a host scrambler (the inverse of
// the unscrambling) and a host base64 encoder, read back by the real base64
// decoder; the keys
// are checked against MD5 digests worked out with Python's hashlib through
// the system library's real MD5.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/overlays/ov00/connection_manager/polled_layer/layer2_layout.h"
#include "game/tests/fixture/game_test.h"

namespace ov0_layer2_coded_test {
namespace {
using namespace ov00;
using ByteVec = std::vector<u8>;

constexpr u32 kP24 = 0x02108000, kT24 = 0x02108020, kKeyA = 0x02108040, kKeyB = 0x02108060;
constexpr u32 kMarker7 = 0x02108080, kMarkerId = 0x02108090, kMarker6 = 0x021080A0;
constexpr u32 kT13 = 0x021080C0, kKeyC = 0x021080E0, kKeyD = 0x02108100, kP13 = 0x02108120, kNibbles = 0x02108140;
constexpr u32 kMd5Constants = 0x02109000, kMd5Order = 0x02109200, kMd5Pad = 0x02109400;
constexpr u32 kText = 0x0210A000, kOut = 0x0210A100, kKind6Key = 0x02300000;

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(const ByteVec& d) {
    std::string s;
    for (size_t i = 0; i + 2 < d.size(); i += 3) {
        const u32 v = d[i] << 16 | d[i + 1] << 8 | d[i + 2];
        for (int k = 18; k >= 0; k -= 6) s += kAlphabet[(v >> k) & 63];
    }
    return s;
}
ByteVec Unbase64(const std::string& s) {
    ByteVec d;
    for (size_t i = 0; i + 3 < s.size(); i += 4) {
        u32 v = 0;
        for (size_t k = 0; k < 4; k++) {
            const size_t at = std::string(kAlphabet).find(s[i + k]);
            v = v << 6 | (at == std::string::npos ? 0 : static_cast<u32>(at)); // padding counts as zero
        }
        d.push_back(static_cast<u8>(v >> 16)), d.push_back(static_cast<u8>(v >> 8)), d.push_back(static_cast<u8>(v));
    }
    return d;
}
ByteVec Text(const std::string& s) { return {s.begin(), s.end()}; }

ByteVec P24() {
    // One fixed point (3); the other 23 entries form one cycle, stepping 5 along it.
    ByteVec others, q(24);
    for (u32 j = 0; j < 24; j++)
        if (j != 3) others.push_back(static_cast<u8>(j));
    q[3] = 3;
    for (u32 k = 0; k < 23; k++) q[others[k]] = others[(k + 5) % 23];
    return q;
}
ByteVec KeyA() {
    ByteVec k(24);
    for (u32 i = 0; i < 24; i++) k[i] = static_cast<u8>(0x30 + 7 * i);
    return k;
}
ByteVec KeyB() {
    ByteVec k(24);
    for (u32 i = 0; i < 24; i++) k[i] = static_cast<u8>(0xA5 ^ i);
    return k;
}
// The coded name of a record: the unscrambling run backwards.
std::string Scramble(const ByteVec& record) {
    const ByteVec q = P24(), a = KeyA(), b = KeyB();
    ByteVec y(24), d(24);
    for (u32 i = 0; i < 24; i++) y[i] = record[i] ^ b[i];
    for (u32 j = 0; j < 24; j++) d[j] = y[q[j]] ^ a[j];
    return Base64(d);
}

class Layer2CodedTest : public fentest::GameTest {
protected:
    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        PlantBytes(kP24, P24());
        PlantBytes(kKeyA, KeyA());
        PlantBytes(kKeyB, KeyB());
        Plant32(kT24 + kCmT24KeyB, kKeyB);
        Plant32(kT24 + kCmT24KeyA, kKeyA);
        Plant32(kCmP24Pool, kP24);
        Plant32(kCmT24Pool, kT24);
        PlantBytes(kMarker7, Text("K7MARKER"));
        PlantBytes(kMarkerId, Text("IDMARKER"));
        PlantBytes(kMarker6, Text("SIXMARK6"));
        Plant32(kCmKind7MarkerPool, kMarker7);
        Plant32(kCmIdentMarkerPool, kMarkerId);
        Plant32(kCmKind6MarkerPool, kMarker6);
        // The system library's MD5 constants, as the standard gives them.
        const u32 md5Init[4] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
        for (u32 k = 0; k < 4; k++) Plant32(0x0208012C + 4 * k, md5Init[k]);
        for (u32 k = 0; k < 64; k++)
            Plant32(kMd5Constants + 4 * k, static_cast<u32>(std::floor(std::fabs(std::sin(k + 1.0)) * 4294967296.0)));
        for (u32 k = 0; k < 16; k++) {
            Plant32(kMd5Order + 4 * k, (1 + 5 * k) % 16);
            Plant32(kMd5Order + 64 + 4 * k, (5 + 3 * k) % 16);
            Plant32(kMd5Order + 128 + 4 * k, (7 * k) % 16);
        }
        Plant32(0x02080668, kMd5Constants);
        Plant32(0x0208066C, kMd5Order);
        Put8(kMd5Pad, 0x80);
        Plant32(0x020802B8, kMd5Pad);
    }
    void PlantText(const std::string& s) { PlantString(kText, s); }
};

const ByteVec kRecordKind7 = [] {
    ByteVec v = Text("K7MARKERAP-0123456");
    for (u8 b : {1, 2, 3, 4, 5, 6}) v.push_back(b);
    return v;
}();
const ByteVec kRecordIdent = [] {
    ByteVec v = Text("IDMARKERQF7E-HOME9");
    for (u8 b : {0xF0, 0x0F, 0x55, 0xAA, 0x00, 0x80}) v.push_back(b);
    return v;
}();

TEST_F(Layer2CodedTest, UnscramblingRecoversTheRecord) {
    for (const ByteVec& record : {kRecordKind7, kRecordIdent}) {
        PlantText(Scramble(record));
        Fill(kOut, 32, 0xEE);
        // The record's 24 bytes alone: the permutation is walked on a copy.
        CallChanging(ConnMgrUnscramble24_routine, {kText, kOut}, {{kOut, record}});
    }

    // The identity permutation and zero keys leave the plain decoding.
    ByteVec identity(24);
    for (u32 j = 0; j < 24; j++) identity[j] = static_cast<u8>(j);
    PlantBytes(kP24, identity);
    Fill(kKeyA, 24, 0), Fill(kKeyB, 24, 0);
    const std::string text = "Z2xvYW1yZWFjaCBjb2RlZCBuYW1lIQ==";
    PlantText(text);
    Call(ConnMgrUnscramble24_routine, {kText, kOut});
    const ByteVec plain = Unbase64(text);
    EXPECT_EQ(Bytes(kOut, 24), ByteVec(plain.begin(), plain.begin() + 24));
}

TEST_F(Layer2CodedTest, MarkersTellTheKindAndWhetherAnIdentifierIsCarried) {
    ByteVec otherMarker = kRecordIdent;
    otherMarker[7] = 'X';
    struct Case {
        ByteVec record;
        u32 kind7;
        bool ident;
    } cases[] = {{kRecordKind7, 1, false}, {kRecordIdent, 0, true}, {otherMarker, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.record.begin(), c.record.begin() + 8));
        PlantText(Scramble(c.record));
        EXPECT_EQ(CallChanging(ConnMgrCodedMarkerMatches_routine, {kText}, {}), c.kind7);
        Fill(kOut, 12, 0x5A);
        // The ten identifier bytes when carried, else nothing.
        CallChanging(
            ConnMgrCodedIdentifier_routine, {kText, kOut},
            c.ident ? std::vector<fentest::ChangedBytes>{{kOut, ByteVec(c.record.begin() + 8, c.record.begin() + 18)}}
                    : std::vector<fentest::ChangedBytes>{});
    }
    const std::pair<std::string, u32> names[] = {
        {"SIXMARK6", 1}, {"SIXMARK6 and more", 1}, {"SIXMARK7", 0}, {"sixmark6", 0}, {"K7MARKER", 0}};
    for (const auto& [name, match] : names) {
        PlantText(name);
        EXPECT_EQ(CallChanging(ConnMgrMarkerMatches_routine, {kText}, {}), match) << name;
    }
}

TEST_F(Layer2CodedTest, KeyIsTheMiddleOfTheRecordsDigest) {
    const std::pair<ByteVec, std::string> cases[] = {
        {kRecordKind7, "8161a992f8e027ca047cb17be3"}, // hashlib.md5(record).hexdigest()[6:]
        {kRecordIdent, "e2fb285ee1700683036e5ff893"},
    };
    for (const auto& [record, hex] : cases) {
        PlantText(Scramble(record));
        Fill(kOut, 16, 0xEE);
        ByteVec key;
        for (size_t i = 0; i < hex.size(); i += 2)
            key.push_back(static_cast<u8>(std::stoul(hex.substr(i, 2), 0, 16)));
        // The thirteen key bytes; the digest's scratch is the stack. The copy stores halfwords only: the
        // byte after the key is written back as it was.
        key.push_back(0xEE);
        CallChanging(ConnMgrCodedKey_routine, {kText, kOut}, {{kOut, key}});
        // The digest of a record given as it is, all 24 of its bytes.
        constexpr u32 kPlainRecord = 0x0210A400;
        PlantBytes(kPlainRecord, record);
        Fill(kOut, 16, 0xEE);
        CallChanging(ConnMgrDigest13_routine, {kPlainRecord, kOut}, {{kOut, key}});
    }
}

TEST_F(Layer2CodedTest, KindSevenSecurityKeyIsTheSelectedCandidatesCodedKey) {
    // The security block of a kind-7 network: mode 2 and the coded key of the
    // selected candidate's name (hashlib.md5(record).hexdigest()[6:]).
    constexpr u32 kWork = 0x02121000, kBlock = kWork + kCwSecurity;
    Fill(kWork, 3352, 0);
    Put8(kWork + kCwSelected, 2);
    for (u32 k : {0u, 2u}) {
        const std::string name = k == 2 ? Scramble(kRecordKind7) : Scramble(kRecordIdent);
        PlantString(kWork + kCwCandDesc + kCmCandDescBytes * k + kCcdName, name);
    }
    Fill(kBlock, kCmSecurityBytes, 0xEE);
    // The key, and the byte after it as the halfword copy writes it back.
    const ByteVec key = {0x81, 0x61, 0xa9, 0x92, 0xf8, 0xe0, 0x27, 0xca, 0x04, 0x7c, 0xb1, 0x7b, 0xe3, 0xEE};
    // The mode and the key; the rest of the block as it was.
    EXPECT_EQ(CallChanging(ConnMgrBuildSecurity_routine, {kWork, 7, kBlock},
                           {fentest::At8(kBlock + kCsbMode, 2), {kBlock + kCsbKey, key}}),
              1u);
}

TEST_F(Layer2CodedTest, KindSixKeyRoutineGetsTheNameFromItsThirteenthByte) {
    Plant32(kCmKind6KeyRoutinePool, kKind6Key);
    Fake(kKind6Key, [](u32* r) { r[0] = 0x6060; });
    EXPECT_EQ(CallChanging(ConnMgrForwardAt12_routine, {0x02121100, 0x02121200, 2, 13}, {}), 0x6060u);
    ExpectCallsTo(kKind6Key, {{0x02121100u + 12, 0x02121200u, 2, 13}});
}

TEST_F(Layer2CodedTest, ThirteenByteUnscramblerFollowsItsSteps) {
    ByteVec c(13), d(13), p(13), s(16), in(20);
    for (u32 i = 0; i < 13; i++) c[i] = static_cast<u8>(0x11 * i + 5), d[i] = static_cast<u8>(0xC3 ^ (i << 3));
    for (u32 i = 0; i < 13; i++) p[i] = static_cast<u8>((5 * i + 2) % 13);
    for (u32 i = 0; i < 16; i++) s[i] = static_cast<u8>((7 * i + 3) % 16);
    for (u32 i = 0; i < 20; i++) in[i] = static_cast<u8>(0x9E * (i + 1) + (i >> 2));
    PlantBytes(kKeyC, c), PlantBytes(kKeyD, d), PlantBytes(kP13, p), PlantBytes(kNibbles, s), PlantBytes(kText, in);
    Plant32(kT13 + kCmT13KeyC, kKeyC), Plant32(kT13 + kCmT13KeyD, kKeyD);
    Plant32(kCmT13Pool, kT13), Plant32(kCmP13Pool, kP13), Plant32(kCmNibblePool, kNibbles);

    ByteVec o(13);
    for (u32 i = 0; i < 13; i++) o[i] = in[i] ^ in[13 + i % 7];
    for (u32 j = 0; j < 7; j++) o[j + 3] ^= in[13 + j];
    for (u32 i = 0; i < 13; i++) o[i] ^= c[i];
    const ByteVec t = o;
    for (u32 i = 0; i < 13; i++) o[p[i]] = t[i];
    for (u32 i = 0; i < 13; i++) o[i] ^= d[i];
    for (u32 i = 0; i < 13; i++) o[i] = static_cast<u8>(s[o[i] >> 4] << 4 | s[o[i] & 15]);
    for (u32 j = 0; j < 3; j++) {
        o[j] ^= o[j + 6];
        o[j + 3] ^= o[j + 9];
        o[j + 6] ^= o[j + 3];
        o[j + 9] ^= o[j];
        o[12] ^= o[j];
    }
    Fill(kOut, 16, 0xEE);
    CallChanging(ConnMgrUnscramble13_routine, {kText, kOut}, {{kOut, o}}); // not a byte past the 13
}

} // namespace
} // namespace ov0_layer2_coded_test
