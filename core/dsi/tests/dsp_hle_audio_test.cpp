// The high-level G.711 and AAC programs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dsi/tests/dsp_hle_fixture.h"
#include "core/tests/console_fixture.h"

namespace Tessarin {
namespace dsp_hle_audio_test {
namespace {

using dsi_test::HleConsole;
using namespace DSP_HLE;

// ---------------------------------------------------------------------------
// G.711 against the segment definitions of ITU-T G.711

// One code's quantisation interval of input magnitudes and its decoded
// magnitude, in the law's own units (13-bit for A-law, 14-bit for µ-law).
struct Interval {
    bool negative;
    s32 low, high;
    s32 decoded;
};

// A-law: segment 0 spans 0-31 in steps of 2; segment s >= 1 spans
// 2^(s+4) to 2^(s+5) - 1 in steps of 2^s. Even bits are inverted on the
// line (XOR 0x55); the sign bit is 1 for positive values.
Interval ALawInterval(u8 code) {
    const u32 c = code ^ 0x55u;
    const u32 segment = (c >> 4) & 7, step = c & 0xF;
    const s32 start = segment == 0 ? 0 : 16 << segment;
    const s32 size = segment == 0 ? 2 : 1 << segment;
    const s32 low = start + s32(step) * size;
    return {!(c & 0x80), low, low + size - 1, low + size / 2};
}

// µ-law: with a bias of 33, segment s spans 2^(s+5) to 2^(s+6) - 1 in steps
// of 2^(s+1). All bits are inverted on the line; the sign bit is 1 for
// positive values.
Interval MuLawInterval(u8 code) {
    const u32 c = u8(~code);
    const u32 segment = (c >> 4) & 7, step = c & 0xF;
    const s32 biasedLow = s32(16 + step) << (segment + 1);
    const s32 size = 1 << (segment + 1);
    return {bool(c & 0x80), std::max(biasedLow - 33, 0), biasedLow + size - 34,
            ((s32(2 * step + 33)) << segment) - 33};
}

TEST(G711, DecodeEveryCode) {
    for (u32 code = 0; code < 256; code++) {
        const Interval a = ALawInterval(u8(code));
        EXPECT_EQ(G711ALawDecode(u8(code)), (a.negative ? -8 : 8) * a.decoded) << "A-law " << code;
        const Interval m = MuLawInterval(u8(code));
        EXPECT_EQ(G711MuLawDecode(u8(code)), (m.negative ? -4 : 4) * m.decoded) << "mu-law " << code;
    }
}

TEST(G711, EncodeEverySample) {
    // Input magnitudes as the laws take them: A-law's 13-bit value with
    // negative inputs one's-complemented, µ-law's 14-bit value negated.
    std::vector<Interval> alaw, mulaw;
    for (u32 code = 0; code < 256; code++) {
        alaw.push_back(ALawInterval(u8(code)));
        mulaw.push_back(MuLawInterval(u8(code)));
    }
    auto find = [](const std::vector<Interval>& table, bool negative, s32 magnitude) {
        // Past the last interval the largest code of the sign applies.
        s32 best = -1;
        for (u32 code = 0; code < 256; code++) {
            const Interval& i = table[code];
            if (i.negative != negative) continue;
            if (magnitude >= i.low && magnitude <= i.high) return s32(code);
            if (best < 0 || i.high > table[best].high) best = s32(code);
        }
        return best;
    };
    for (s32 x = -32768; x <= 32767; x++) {
        const s32 a13 = x >> 3;
        const s32 aCode = find(alaw, a13 < 0, a13 < 0 ? -a13 - 1 : a13);
        ASSERT_EQ(G711ALawEncode(s16(x)), aCode) << "A-law " << x;
        const s32 m14 = x >> 2;
        const s32 mCode = find(mulaw, m14 < 0, m14 < 0 ? -m14 : m14);
        ASSERT_EQ(G711MuLawEncode(s16(x)), mCode) << "mu-law " << x;
    }
    // A code's decoded value encodes back to the code, except µ-law's
    // negative zero, which is positive zero.
    for (u32 code = 0; code < 256; code++) {
        EXPECT_EQ(G711ALawEncode(G711ALawDecode(u8(code))), code);
        EXPECT_EQ(G711MuLawEncode(G711MuLawDecode(u8(code))), code == 0x7F ? 0xFF : code);
    }
}

TEST(G711, KnownValues) {
    EXPECT_EQ(G711ALawEncode(0), 0xD5);
    EXPECT_EQ(G711ALawDecode(0xD5), 8);
    EXPECT_EQ(G711ALawDecode(0x55), -8);
    EXPECT_EQ(G711ALawEncode(-32768), 0x2A);
    EXPECT_EQ(G711MuLawEncode(0), 0xFF);
    EXPECT_EQ(G711MuLawDecode(0xFF), 0);
    EXPECT_EQ(G711MuLawDecode(0x7F), 0);
    EXPECT_EQ(G711MuLawDecode(0x80), 32124);
    EXPECT_EQ(G711MuLawDecode(0x00), -32124);
    EXPECT_EQ(G711MuLawEncode(32767), 0x80);
}

// A G.711 job block: mode, then source, destination and count, high words first.
std::vector<u16> G711Job(u16 mode, u32 source, u32 dest, u32 count) {
    return {0, mode, u16(source >> 16), u16(source), u16(dest >> 16), u16(dest), u16(count >> 16), u16(count)};
}

TEST(G711Program, Jobs) {
    struct Case {
        u16 mode;
        u32 count;
        u64 delay;
    };
    const Case cases[] = {
        {0x0001, 1000, 14200}, // A-law decode
        {0x0002, 300, 4400},   // µ-law decode
        {0x0101, 300, 9500},   // A-law encode
        {0x0102, 300, 9500},   // µ-law encode
        {0x0203, 300, 1200},   // no law: nothing converted
    };
    constexpr u32 kSource = 0x02200000, kDest = 0x02300000;
    for (const Case& k : cases) {
        HleConsole c(kDspProgramG711, 0x20);
        c.Handshake();
        const u32 law = k.mode & 0xFF;
        const bool encode = (k.mode >> 8) == 1;
        for (u32 i = 0; i < k.count * 2; i += 2) c.d->ARM9Write16(kSource + i, u16(i * 97 - 20000));
        c.d->ARM9Write32(kDest, 0xDEADBEEF);
        c.PipeSend(kPipeProgramIn, G711Job(k.mode, kSource, kDest, k.count));
        c.Command(2, 7);
        EXPECT_EQ(c.Reply(2), 7) << "the block was taken";
        ASSERT_TRUE(c.JobArmed());
        EXPECT_EQ(c.JobDelay(), k.delay) << std::hex << k.mode;
        c.RunJob();
        EXPECT_EQ(c.Reply(2), 6);
        EXPECT_EQ(c.PipeReceive(kPipeProgramOut), (std::vector<u16>{u16(k.count >> 16), u16(k.count)}));
        if (law != 1 && law != 2) {
            EXPECT_EQ(c.d->ARM9Read32(kDest), 0xDEADBEEFu);
            continue;
        }
        for (u32 i = 0; i < k.count; i++) {
            if (encode) {
                const s16 x = s16(c.d->ARM9Read16(kSource + 2 * i));
                ASSERT_EQ(c.d->ARM9Read8(kDest + i), law == 1 ? G711ALawEncode(x) : G711MuLawEncode(x)) << i;
            } else {
                const u8 code = c.d->ARM9Read8(kSource + i);
                ASSERT_EQ(s16(c.d->ARM9Read16(kDest + 2 * i)),
                          law == 1 ? G711ALawDecode(code) : G711MuLawDecode(code))
                    << i;
            }
        }
    }
}

TEST(G711Program, QueuedJobStartsWhenTheFirstEnds) {
    HleConsole c(kDspProgramG711, 0x20);
    c.Handshake();
    c.PipeSend(kPipeProgramIn, G711Job(0x0001, 0x02200000, 0x02300000, 10));
    c.PipeSend(kPipeProgramIn, G711Job(0x0002, 0x02200000, 0x02310000, 20));
    c.Command(2, 7);
    c.Reply(2);
    c.Command(2, 7);
    EXPECT_EQ(c.Program().PipeWordCount(kPipeProgramIn), 8) << "one job at a time";
    ::testing::internal::CaptureStdout();
    c.RunJob();
    // Taking the second block wants reply 2 while the first job's still waits.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "??? trying to write reply but there's already one");
    EXPECT_EQ(c.Reply(2), 6);
    ASSERT_TRUE(c.JobArmed()) << "the second job started at once";
    EXPECT_EQ(c.JobDelay(), 20u * 14 + 200);
    EXPECT_EQ(c.Program<G711Ucode>().G711Params[7], 20);
}

// ---------------------------------------------------------------------------
// AAC, with a decoder that records what it is given

struct FakeDecoder {
    bool present = true;
    bool configures = true;
    bool decodes = true;
    std::vector<std::pair<int, int>> formats;
    std::vector<std::vector<u8>> frames;
};
FakeDecoder gDecoder;

PlatformAacDecoder* FakeInit() {
    return gDecoder.present ? reinterpret_cast<PlatformAacDecoder*>(&gDecoder) : nullptr;
}
void FakeFree(PlatformAacDecoder*) {}
bool FakeConfigure(PlatformAacDecoder* handle, int rate, int channels) {
    if (!handle) return false;
    gDecoder.formats.emplace_back(rate, channels);
    return gDecoder.configures;
}
bool FakeDecode(PlatformAacDecoder* handle, const u8* frame, int length, s16* output, int size) {
    if (!handle || !gDecoder.decodes || size != 4096) return false;
    gDecoder.frames.emplace_back(frame, frame + length);
    for (int i = 0; i < 2048; i++) output[i] = s16(i % 2 ? -i : i);
    return true;
}
constexpr AacDecoderOps kFakeDecoder = {FakeInit, FakeFree, FakeConfigure, FakeDecode};

constexpr u32 kFrame = 0x02200000, kLeft = 0x02300000, kRight = 0x02310000;

struct AacConsole : HleConsole {
    AacConsole() : HleConsole(kDspProgramAac, 0x10) {
        Replace(std::make_unique<AACUcode>(*d, 0x10, kFakeDecoder));
        Handshake();
    }
    AACUcode& Aac() { return Program<AACUcode>(); }
    void Params(u32 length, u32 rate, u32 channels, u32 frame, u32 left, u32 right) {
        for (u16 w : {u16(1), u16(length), u16(rate >> 16), u16(rate), u16(channels), u16(frame >> 16), u16(frame),
                      u16(left >> 16), u16(left), u16(right >> 16), u16(right)})
            Command(1, w);
    }
    void Frame(const std::vector<u8>& bytes) {
        for (u32 i = 0; i < bytes.size(); i++) d->ARM9Write8(kFrame + i, bytes[i]);
    }
};

TEST(AacProgram, FramesAndResultCodes) {
    struct Case {
        const char* name;
        u32 length, rate, channels, frame, left, right;
        bool present, configures, decodes;
        u16 result;
        u64 delay;
        const char* log; // part of the log, or empty
    };
    const Case cases[] = {
        {"stereo", 7, 32000, 2, kFrame, kLeft, kRight, true, true, true, 0, 115000, ""},
        {"mono", 7, 48000, 1, kFrame, kLeft, 0, true, true, true, 0, 60000, ""},
        {"length 0", 0, 32000, 2, kFrame, kLeft, kRight, true, true, true, 1, 256, ""},
        {"length 1701", 1701, 32000, 2, kFrame, kLeft, kRight, true, true, true, 1, 256, ""},
        {"rate 0", 7, 0, 2, kFrame, kLeft, kRight, true, true, true, 1, 256, ""},
        {"rate 48001", 7, 48001, 2, kFrame, kLeft, kRight, true, true, true, 1, 256, ""},
        {"3 channels", 7, 32000, 3, kFrame, kLeft, kRight, true, true, true, 1, 256, ""},
        {"no frame", 7, 32000, 2, 0, kLeft, kRight, true, true, true, 1, 256, ""},
        {"no left", 7, 32000, 1, kFrame, 0, kRight, true, true, true, 1, 256, ""},
        {"stereo without right", 7, 32000, 2, kFrame, kLeft, 0, true, true, true, 1, 256, ""},
        {"no decoder", 7, 32000, 2, kFrame, kLeft, kRight, false, true, true, 2, 512,
         "DSP_HLE: AAC decoder configuration failed, freq=32000 chan=2\n"},
        {"format refused", 7, 22050, 1, kFrame, kLeft, 0, true, false, true, 2, 512,
         "DSP_HLE: AAC decoder configuration failed, freq=22050 chan=1\n"},
        {"decoding fails", 7, 32000, 2, kFrame, kLeft, kRight, true, true, false, 2, 512,
         "DSP_HLE: AAC decoding failed, frame addr=02200000 len=7\n"},
    };
    const std::vector<u8> frame = {0xFF, 0xF1, 0x50, 0x80, 0x01, 0x1F, 0xFC}; // an ADTS header's start
    for (const Case& k : cases) {
        gDecoder = FakeDecoder{k.present, k.configures, k.decodes, {}, {}};
        AacConsole c;
        c.Frame(frame);
        c.d->ARM9Write16(kLeft, 0x5555);
        c.d->ARM9Write16(kRight, 0x5555);
        std::string log = testing::Logged([&] { c.Params(k.length, k.rate, k.channels, k.frame, k.left, k.right); });
        if (*k.log) {
            EXPECT_NE(log.find(k.log), std::string::npos) << k.name << ": " << log;
        }
        ASSERT_TRUE(c.JobArmed()) << k.name;
        EXPECT_EQ(c.JobDelay(), k.delay) << k.name;
        EXPECT_EQ(c.Aac().AacState, 2) << k.name;
        c.RunJob();
        EXPECT_EQ(c.Reply(0), k.result) << k.name;
        EXPECT_EQ(c.Aac().AacState, 0) << k.name;
        const bool written = k.result == 0;
        EXPECT_EQ(c.d->ARM9Read16(kLeft + 2), written ? 2 : 0) << k.name;
        EXPECT_EQ(c.d->ARM9Read16(kRight + 2), written && k.channels == 2 ? 0xFFFD : 0) << k.name;
        if (written) {
            EXPECT_EQ(gDecoder.frames, std::vector<std::vector<u8>>{frame}) << k.name;
            EXPECT_EQ(gDecoder.formats, (std::vector<std::pair<int, int>>{{int(k.rate), int(k.channels)}}));
            EXPECT_EQ(c.d->ARM9Read16(kLeft + 2 * 1023), u16(2046));
            EXPECT_EQ(c.d->ARM9Read16(kLeft + 2 * 1024), 0) << "1024 samples per channel";
        }
    }
}

TEST(AacProgram, DecoderIsConfiguredOncePerFormat) {
    gDecoder = FakeDecoder{};
    AacConsole c;
    c.Frame({1, 2, 3, 4});
    auto frame = [&](u32 rate, u32 channels) {
        c.Params(4, rate, channels, kFrame, kLeft, kRight);
        c.RunJob();
        return c.Reply(0);
    };
    EXPECT_EQ(frame(32000, 2), 0);
    EXPECT_EQ(frame(32000, 2), 0);
    EXPECT_EQ(frame(16000, 2), 0);
    gDecoder.decodes = false;
    EXPECT_EQ(frame(16000, 2), 2);
    gDecoder.decodes = true;
    EXPECT_EQ(frame(16000, 2), 0) << "a failure forces the format to be set again";
    EXPECT_EQ(gDecoder.formats, (std::vector<std::pair<int, int>>{{32000, 2}, {16000, 2}, {16000, 2}}));
}

TEST(AacProgram, ZeroFramesAreSkipped) {
    gDecoder = FakeDecoder{};
    AacConsole c;
    c.Frame({0, 0, 0, 0, 0x12, 0x34});
    std::string log = testing::Logged([&] { c.Params(6, 32000, 2, kFrame, kLeft, kRight); });
    EXPECT_NE(log.find("DSP_HLE: skipping zero AAC frame, addr=02200000 len=6\n"), std::string::npos) << log;
    EXPECT_EQ(c.JobDelay(), 512u);
    c.RunJob();
    EXPECT_EQ(c.Reply(0), 2);
    EXPECT_TRUE(gDecoder.frames.empty());

    // A frame shorter than four bytes is judged with the bytes the buffer
    // still holds after it.
    c.Frame({9, 9, 9, 9});
    c.Params(4, 32000, 2, kFrame, kLeft, kRight);
    c.RunJob();
    c.Reply(0);
    c.Frame({0, 0});
    c.Params(2, 32000, 2, kFrame, kLeft, kRight);
    c.RunJob();
    EXPECT_EQ(c.Reply(0), 0) << "bytes 2 and 3 are left from the frame before";
    c.d->Dsp.Backend->Reset();
    c.Params(2, 32000, 2, kFrame, kLeft, kRight);
    c.RunJob();
    EXPECT_EQ(c.Reply(0), 2) << "after a reset the buffer is zero";
}

TEST(AacProgram, WordsDuringDecodingWait) {
    gDecoder = FakeDecoder{};
    AacConsole c;
    c.Frame({1, 2, 3, 4});
    c.Params(4, 32000, 2, kFrame, kLeft, kRight);
    c.Command(1, 1);
    EXPECT_FALSE(c.d->Dsp.Backend->SendDataIsEmpty(1)) << "held in the register";
    EXPECT_EQ(c.R16(0x0C) & 0x4000, 0x4000);
    c.RunJob();
    EXPECT_EQ(c.Reply(0), 0);
    EXPECT_TRUE(c.d->Dsp.Backend->SendDataIsEmpty(1));
    EXPECT_EQ(c.Aac().AacState, 1) << "the held word started the next frame";
    EXPECT_EQ(c.Aac().AacParamCount, 0);
    EXPECT_FALSE(c.JobArmed());

    // Words other than 1 while idle are ignored.
    AacConsole idle;
    idle.Command(1, 7);
    EXPECT_EQ(idle.Aac().AacState, 0);
    EXPECT_TRUE(idle.d->Dsp.Backend->SendDataIsEmpty(1));
}

TEST(AacProgram, SavestateRefusesABadParameterCount) {
    gDecoder = FakeDecoder{};
    AacConsole c;
    c.Command(1, 1);
    c.Command(1, 4);
    EXPECT_EQ(c.Aac().AacParamCount, 1);
    std::vector<u8> good = dsi_test::Save(*c.d);
    c.Aac().AacParamCount = 200;
    std::vector<u8> bad = dsi_test::Save(*c.d);

    HleConsole other(kDspProgramAac, 0x10);
    EXPECT_FALSE(dsi_test::Load(*other.d, bad));
    ASSERT_TRUE(dsi_test::Load(*other.d, good));
    auto& aac = other.Program<AACUcode>();
    EXPECT_EQ(aac.AacState, 1);
    EXPECT_EQ(aac.AacParams[0], 4);
    EXPECT_EQ(aac.AacConfiguredRate, -1);
}

} // namespace
} // namespace dsp_hle_audio_test
} // namespace Tessarin
