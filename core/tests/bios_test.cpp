// The built-in BIOS images: the layout the console and the runtime jump into
// by address; the pure SWI routines run under qemu-arm and compared with
// results computed here; and the ARM7 image's privileged paths (dispatcher,
// IRQ handler, interrupt wait, reset) run on a bare board under
// qemu-system-arm.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "core/arm/decode.h"
#include "core/nds.h"
#include "test_paths.h"

extern char** environ;

namespace bios_test {
namespace {

using Tessarin::u32;
using Tessarin::u8;
using Bytes = std::vector<u8>;

u32 Word(const Bytes& image, u32 offset) {
    u32 w;
    std::memcpy(&w, image.data() + offset, 4);
    return w;
}

struct ImageLayout {
    const char* name;
    void (*fill)(u8*);
    u32 size;
    u32 base;
    u32 codeEnd;
    u32 vectorTargets[8];
    u32 swiDispatcher;
    u32 irqHandler;
    u32 resetRoutine;
    std::vector<u32> returnAtOnce; // SWI numbers whose routine is a bare BX LR
};

const ImageLayout kImages[] = {
    {"ARM9",
     Tessarin::BuiltinArm9Bios,
     Tessarin::kArm9BiosSize,
     0xFFFF0000,
     1876,
     {0x100, 0x104, 0x108, 0x104, 0x104, 0x104, 0x6D8, 0x104},
     0x108,
     0x6D8,
     0x6FC,
     {1, 2, 7, 8, 10, 19, 23, 25, 26, 27, 28, 29}},
    {"ARM7",
     Tessarin::BuiltinArm7Bios,
     Tessarin::kArm7BiosSize,
     0x00000000,
     8240,
     {0x1078, 0x107C, 0x1080, 0x107C, 0x107C, 0x107C, 0x1FB0, 0x107C},
     0x1080,
     0x1FB0,
     0x1FD8,
     {1, 2, 10, 19, 22, 23, 24, 25}},
};

void PrintTo(const ImageLayout& l, std::ostream* os) { *os << l.name; }

constexpr u32 kBranchToSelf = 0xEAFFFFFE;
constexpr u32 kBxLr = 0xE12FFF1E;
constexpr u32 kPushIrqRegs = 0xE92D500F; // push {r0-r3, r12, lr}
constexpr u32 kSubsPcLr4 = 0xE25EF004;
constexpr int kSwiCount = 31;

Bytes Image(const ImageLayout& l) {
    Bytes b(l.size, 0xCC);
    l.fill(b.data());
    return b;
}

// Target of an unconditional ARM B instruction at `offset` of the image.
std::optional<u32> BranchTarget(u32 word, u32 offset) {
    if (!Tessarin::ArmDecode::IsBranch(word) || word >> 28 != 0xE) return std::nullopt;
    return Tessarin::ArmDecode::BranchTarget(offset, word);
}

class BiosImage : public testing::TestWithParam<ImageLayout> {};

TEST_P(BiosImage, HasItsCodeSizeThenZeros) {
    const ImageLayout& l = GetParam();
    Bytes image = Image(l);
    ASSERT_EQ(image.size(), l.size);
    EXPECT_NE(Word(image, l.codeEnd - 4), 0u) << "code ends before its size";
    for (u32 i = l.codeEnd; i < l.size; ++i) ASSERT_EQ(image[i], 0) << "offset " << i;
}

TEST_P(BiosImage, VectorsBranchToTheHandlers) {
    const ImageLayout& l = GetParam();
    Bytes image = Image(l);
    for (u32 v = 0; v < 8; ++v) {
        auto target = BranchTarget(Word(image, v * 4), v * 4);
        ASSERT_TRUE(target) << "vector " << v << " is not a branch";
        EXPECT_EQ(*target, l.vectorTargets[v]) << "vector " << v;
    }
    EXPECT_EQ(Word(image, l.vectorTargets[0]), kBranchToSelf) << "reset loop";
    EXPECT_EQ(Word(image, l.vectorTargets[1]), kBranchToSelf) << "exception loop";
    EXPECT_EQ(Word(image, l.irqHandler), kPushIrqRegs);
}

TEST_P(BiosImage, IrqHandlerReturnsWithSubsPcLr) {
    const ImageLayout& l = GetParam();
    Bytes image = Image(l);
    bool found = false;
    for (u32 o = l.irqHandler; o < l.resetRoutine - 4 && !found; o += 4) found = Word(image, o) == kSubsPcLr4;
    EXPECT_TRUE(found);
}

TEST_P(BiosImage, ResetRoutineFollowsItsStackBase) {
    const ImageLayout& l = GetParam();
    Bytes image = Image(l);
    EXPECT_EQ(Word(image, l.resetRoutine - 4), 0x0380FFDCu);
}

// The table is the first run of 31 words after the dispatcher that all point
// into the code; entry 0 is the reset routine and the numbers that return at
// once land on a bare BX LR.
TEST_P(BiosImage, SwiTableFollowsTheDispatcher) {
    const ImageLayout& l = GetParam();
    Bytes image = Image(l);
    auto inCode = [&](u32 a) { return a >= l.base + 0x20 && a < l.base + l.codeEnd && (a & 3) == 0; };
    std::optional<u32> table;
    for (u32 o = l.swiDispatcher; o + kSwiCount * 4 <= l.irqHandler && !table; o += 4) {
        bool all = true;
        for (int i = 0; i < kSwiCount && all; ++i) all = inCode(Word(image, o + i * 4));
        if (all) table = o;
    }
    ASSERT_TRUE(table) << "no table of 31 code addresses after the dispatcher";
    EXPECT_LT(*table - l.swiDispatcher, 0x80u) << "table is not right after the dispatcher";
    EXPECT_EQ(Word(image, *table), l.base + l.resetRoutine);
    for (int n : l.returnAtOnce) {
        EXPECT_EQ(Word(image, Word(image, *table + n * 4) - l.base), kBxLr) << "number " << n;
    }
    for (int n = 0; n < kSwiCount; ++n) {
        bool trivial = std::find(l.returnAtOnce.begin(), l.returnAtOnce.end(), n) != l.returnAtOnce.end();
        if (!trivial) {
            EXPECT_NE(Word(image, Word(image, *table + n * 4) - l.base), kBxLr) << "number " << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Builtin, BiosImage, testing::ValuesIn(kImages),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// The routines under qemu-arm.

struct Call {
    u32 number;
    u32 r[4];
    u32 pointerMask; // registers holding arena offsets
    Bytes input;     // loaded at arena offset 0
    u32 outLength;
};

struct Result {
    u32 r[4];
    u32 status; // bit 0 SP moved, bit 1 r5-r11 changed, bit 2 no routine
    Bytes memory;
};

std::string FindOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string p = path;
    for (std::size_t start = 0; start <= p.size();) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos) end = p.size();
        std::filesystem::path candidate = std::filesystem::path(p.substr(start, end - start)) / name;
        if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

// Runs a program with standard input and output redirected to files and
// standard error discarded; false unless it exits with 0 within the time.
bool RunProcess(std::vector<std::string> args, const std::string& in, const std::string& out,
                const std::vector<std::string>& extraEnv = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStore(extraEnv);
    for (char** e = environ; *e; ++e) envStore.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    int err = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return false;
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
        if (waited >= 30000) { // a routine that never returns hangs the guest
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        usleep(10000);
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs on the ARM9's model (arm946) and on an ARMv4T core like the ARM7.
class BiosRoutines : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        qemu_ = FindOnPath("qemu-arm");
        harness_ = std::string(FEN_TEST_DATA_DIR) + "/bios/bios_harness.elf";
        if (qemu_.empty()) GTEST_SKIP() << "qemu-arm not found";
        if (access(harness_.c_str(), R_OK) != 0) GTEST_SKIP() << "harness not built: " << harness_;
    }

    // Runs the calls in one qemu-arm process; returns one result per call.
    std::vector<Result> Run(const std::vector<Call>& calls) {
        Bytes request;
        auto put = [&](u32 v) {
            for (int i = 0; i < 4; ++i) request.push_back(static_cast<u8>(v >> (8 * i)));
        };
        u32 expected = 0;
        for (const Call& c : calls) {
            put(c.number);
            for (u32 v : c.r) put(v);
            put(c.pointerMask);
            put(static_cast<u32>(c.input.size()));
            put(c.outLength);
            request.insert(request.end(), c.input.begin(), c.input.end());
            expected += 20 + c.outLength;
        }
        auto dir = std::filesystem::temp_directory_path();
        std::string in = (dir / ("bios_req_" + std::to_string(getpid()))).string();
        std::string out = (dir / ("bios_res_" + std::to_string(getpid()))).string();
        std::ofstream(in, std::ios::binary)
            .write(reinterpret_cast<const char*>(request.data()), static_cast<std::streamsize>(request.size()));
        bool ok = RunProcess({qemu_, "-cpu", GetParam(), harness_}, in, out);
        std::ifstream f(out, std::ios::binary);
        Bytes reply((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        std::filesystem::remove(in);
        std::filesystem::remove(out);
        EXPECT_TRUE(ok) << "harness did not finish cleanly";
        std::vector<Result> results;
        if (reply.size() != expected) {
            ADD_FAILURE() << "harness replied " << reply.size() << " bytes, expected " << expected;
            return results;
        }
        std::size_t pos = 0;
        for (const Call& c : calls) {
            Result r;
            for (u32& v : r.r) v = Word(reply, static_cast<u32>(pos)), pos += 4;
            r.status = Word(reply, static_cast<u32>(pos));
            pos += 4;
            r.memory.assign(reply.begin() + static_cast<std::ptrdiff_t>(pos),
                            reply.begin() + static_cast<std::ptrdiff_t>(pos + c.outLength));
            pos += c.outLength;
            EXPECT_EQ(r.status, 0u) << "SWI " << c.number
                                    << ": SP or r5-r11 changed (bits 0, 1) or no routine (bit 2)";
            results.push_back(std::move(r));
        }
        return results;
    }

    std::string qemu_, harness_;
};

constexpr u8 kFill = 0xA5; // the harness's arena outside the input
constexpr u32 kDst = 0x8000;
constexpr u32 kGuard = 16;

Bytes Pad(Bytes b, u32 size) {
    b.resize(size, 0);
    return b;
}

// Untouched arena of `total` bytes with `dst` written at the destination.
Bytes Expected(const Bytes& dst, u32 total) {
    Bytes e(total, kFill);
    std::copy(dst.begin(), dst.end(), e.begin() + kDst);
    return e;
}

Bytes Pattern(std::size_t n, u32 seed) {
    Bytes b(n);
    for (auto& x : b) {
        seed = seed * 1103515245 + 12345;
        x = static_cast<u8>(seed >> 16);
    }
    return b;
}

void PutWord(Bytes& b, u32 off, u32 v) { std::memcpy(b.data() + off, &v, 4); }

TEST_P(BiosRoutines, DivisionTruncatesLikeTheHardware) {
    struct Case {
        int32_t n, d;
        u32 q, r, absQ;
    };
    const Case cases[] = {
        {100, 7, 14, 2, 14},
        {-100, 7, static_cast<u32>(-14), static_cast<u32>(-2), 14},
        {100, -7, static_cast<u32>(-14), 2, 14},
        {-100, -7, 14, static_cast<u32>(-2), 14},
        {6, 3, 2, 0, 2},
        {3, 6, 0, 3, 0},
        {0x7FFFFFFF, 1, 0x7FFFFFFF, 0, 0x7FFFFFFF},
        {INT32_MIN, 1, 0x80000000, 0, 0x80000000},
        {INT32_MIN, -1, 0x80000000, 0, 0x80000000},
        {INT32_MIN, 0x7FFFFFFF, static_cast<u32>(-1), static_cast<u32>(-1), 1},
        {5, 0, 0xFFFFFFFF, 5, 1},
        {-5, 0, 1, static_cast<u32>(-5), 1},
    };
    std::vector<Call> calls;
    for (const Case& c : cases) calls.push_back({9, {static_cast<u32>(c.n), static_cast<u32>(c.d), 0, 0}, 0, {}, 0});
    auto results = Run(calls);
    ASSERT_EQ(results.size(), std::size(cases));
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(results[i].r[0], c.q) << c.n << " / " << c.d;
        EXPECT_EQ(results[i].r[1], c.r) << c.n << " % " << c.d;
        EXPECT_EQ(results[i].r[3], c.absQ) << "|" << c.n << " / " << c.d << "|";
    }
}

TEST_P(BiosRoutines, SquareRootRoundsDown) {
    const u32 values[] = {0,  1,   2,          3,          4,          15,         16,       17,
                          99, 100, 0x3FFFFFFF, 0x40000000, 0xFFFE0001, 0xFFFFFFFF, 123456789};
    std::vector<Call> calls;
    for (u32 v : values) calls.push_back({13, {v, 0, 0, 0}, 0, {}, 0});
    auto results = Run(calls);
    ASSERT_EQ(results.size(), std::size(values));
    for (std::size_t i = 0; i < results.size(); ++i) {
        uint64_t s = results[i].r[0];
        EXPECT_LE(s * s, values[i]) << values[i];
        EXPECT_GT((s + 1) * (s + 1), values[i]) << values[i];
    }
}

uint16_t Crc16(uint16_t crc, const Bytes& data) {
    for (u8 b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

TEST_P(BiosRoutines, Crc16OverHalfwordsAndAnOddByte) {
    const Bytes check = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    ASSERT_EQ(Crc16(0xFFFF, check), 0x4B37); // the polynomial's published check value
    struct Case {
        u32 init;
        Bytes data;
    };
    // clang-format off
    const Case cases[] = {
        {0xFFFF, check}, {0xFFFF, Bytes(check.begin(), check.end() - 1)}, {0, Pattern(64, 3)},
        {0x1234, Pattern(1, 4)}, {0xFFFF, {}}, {0xABCD0000 | 0x5555, Pattern(31, 5)},
    };
    // clang-format on
    std::vector<Call> calls;
    for (const Case& c : cases)
        calls.push_back({14, {c.init, 0, static_cast<u32>(c.data.size()), 0}, 0b10, c.data, 0});
    auto results = Run(calls);
    ASSERT_EQ(results.size(), std::size(cases));
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(results[i].r[0], Crc16(static_cast<uint16_t>(cases[i].init), cases[i].data)) << "case " << i;
}

// Copy and fill, numbers 11 (halfwords or words) and 12 (words, in blocks).
TEST_P(BiosRoutines, CopyAndFillWriteExactlyTheirUnits) {
    struct Case {
        u32 number;
        bool words, fill;
        u32 count;
    };
    // clang-format off
    const Case cases[] = {
        {11, false, false, 5}, {11, false, true, 7}, {11, true, false, 9}, {11, true, true, 3},
        {11, false, false, 0}, {11, true, true, 0},
        {12, true, false, 3}, {12, true, false, 8}, {12, true, false, 21}, {12, true, true, 16},
        {12, true, true, 13}, {12, true, false, 0},
    };
    // clang-format on
    const Bytes src = Pattern(256, 7);
    std::vector<Call> calls;
    for (const Case& c : cases) {
        u32 control = c.count | (c.fill ? 1u << 24 : 0) | (c.words && c.number == 11 ? 1u << 26 : 0);
        calls.push_back({c.number, {0, kDst, control, 0}, 0b11, src, kDst + 256});
    }
    auto results = Run(calls);
    ASSERT_EQ(results.size(), std::size(cases));
    for (std::size_t i = 0; i < results.size(); ++i) {
        const Case& c = cases[i];
        u32 unit = c.words ? 4 : 2;
        Bytes dst(c.count * unit);
        for (u32 k = 0; k < dst.size(); ++k) dst[k] = c.fill ? src[k % unit] : src[k];
        Bytes expected = Expected(dst, kDst + 256);
        std::copy(src.begin(), src.end(), expected.begin());
        EXPECT_EQ(results[i].memory, expected) << "number " << c.number << " case " << i;
    }
}

struct UnpackInfo {
    uint16_t length;
    u8 srcWidth, dstWidth;
    u32 offset;
};

Bytes BitUnpack(const Bytes& src, const UnpackInfo& info) {
    Bytes out;
    u32 word = 0, bits = 0;
    for (std::size_t i = 0; i < info.length; ++i)
        for (u32 pos = 0; pos < 8; pos += info.srcWidth) {
            u32 v = (src[i] >> pos) & ((1u << info.srcWidth) - 1);
            if (v != 0 || (info.offset >> 31)) v += info.offset & 0x7FFFFFFF;
            word |= v << bits;
            bits += info.dstWidth;
            if (bits >= 32) {
                for (int k = 0; k < 4; ++k) out.push_back(static_cast<u8>(word >> (8 * k)));
                word = bits = 0;
            }
        }
    return out;
}

TEST_P(BiosRoutines, BitUnpackWidensUnitsAndAddsTheOffset) {
    // clang-format off
    const UnpackInfo cases[] = {
        {4, 1, 4, 0},          {4, 1, 8, 1},          {8, 2, 8, 0x10},  {8, 2, 8, 0x80000010},
        {16, 4, 8, 3},         {8, 4, 16, 0x100},     {4, 8, 32, 0},    {8, 4, 32, 0x80001000},
        {0, 4, 8, 0},
    };
    // clang-format on
    const Bytes src = Pattern(16, 11);
    std::vector<Call> calls;
    for (const UnpackInfo& u : cases) {
        Bytes in = Pad(src, 64);
        in[32] = static_cast<u8>(u.length), in[33] = static_cast<u8>(u.length >> 8);
        in[34] = u.srcWidth, in[35] = u.dstWidth;
        PutWord(in, 36, u.offset);
        calls.push_back({16, {0, kDst, 32, 0}, 0b111, in, kDst + 512});
    }
    auto results = Run(calls);
    ASSERT_EQ(results.size(), std::size(cases));
    for (std::size_t i = 0; i < results.size(); ++i) {
        Bytes expected(results[i].memory.begin(), results[i].memory.begin() + kDst);
        Bytes tail = Expected(BitUnpack(src, cases[i]), kDst + 512);
        std::copy(tail.begin() + kDst, tail.end(), std::back_inserter(expected));
        EXPECT_EQ(results[i].memory, expected) << "case " << i;
    }
}

TEST_P(BiosRoutines, BitUnpackWithAZeroWidthWritesNothing) {
    Bytes in(64, 0xFF);
    in[32] = 8, in[33] = 0, in[34] = 0, in[35] = 8;
    PutWord(in, 36, 0);
    auto results = Run({{16, {0, kDst, 32, 0}, 0b111, in, kDst + 64}});
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(Bytes(results[0].memory.begin() + kDst, results[0].memory.end()), Bytes(64, kFill));
}

// Greedy LZ77 in the console's format: flag bytes MSB first, a set flag is a
// big-endian pair (length - 3) << 12 | (distance - 1).
Bytes Lz77Compress(const Bytes& in) {
    Bytes out = {0x10, static_cast<u8>(in.size()), static_cast<u8>(in.size() >> 8), static_cast<u8>(in.size() >> 16)};
    std::size_t i = 0;
    while (i < in.size()) {
        std::size_t flagPos = out.size();
        out.push_back(0);
        for (int bit = 7; bit >= 0 && i < in.size(); --bit) {
            std::size_t bestLen = 0, bestDist = 0;
            for (std::size_t d = 1; d <= 4096 && d <= i; ++d) {
                std::size_t len = 0;
                while (len < 18 && i + len < in.size() && in[i + len] == in[i + len - d]) ++len;
                if (len > bestLen) bestLen = len, bestDist = d;
            }
            if (bestLen >= 3) {
                out[flagPos] |= static_cast<u8>(1 << bit);
                u32 v = static_cast<u32>((bestLen - 3) << 12 | (bestDist - 1));
                out.push_back(static_cast<u8>(v >> 8));
                out.push_back(static_cast<u8>(v));
                i += bestLen;
            } else {
                out.push_back(in[i++]);
            }
        }
    }
    return out;
}

Bytes RleCompress(const Bytes& in) {
    Bytes out = {0x30, static_cast<u8>(in.size()), static_cast<u8>(in.size() >> 8), static_cast<u8>(in.size() >> 16)};
    std::size_t i = 0;
    Bytes literal;
    auto flush = [&] {
        if (literal.empty()) return;
        out.push_back(static_cast<u8>(literal.size() - 1));
        out.insert(out.end(), literal.begin(), literal.end());
        literal.clear();
    };
    while (i < in.size()) {
        std::size_t run = 1;
        while (run < 130 && i + run < in.size() && in[i + run] == in[i]) ++run;
        if (run >= 3) {
            flush();
            out.push_back(static_cast<u8>(0x80 | (run - 3)));
            out.push_back(in[i]);
            i += run;
        } else {
            literal.push_back(in[i++]);
            if (literal.size() == 128) flush();
        }
    }
    flush();
    return out;
}

std::vector<Bytes> UnpackInputs() {
    Bytes text;
    for (const char* s = "the quick brown fox jumps over the lazy dog; the quick brown fox, the lazy dog. "; *s; ++s)
        text.push_back(static_cast<u8>(*s));
    Bytes twice = text;
    twice.insert(twice.end(), text.begin(), text.end());
    Bytes runs;
    for (int k = 0; k < 40; ++k) runs.insert(runs.end(), static_cast<std::size_t>(k * 7 % 150), static_cast<u8>(k));
    Bytes mixed = Pattern(300, 9);
    mixed.insert(mixed.begin() + 101, 200, 0x42); // long run at an odd position
    return {twice, runs, Pattern(517, 2), mixed, Bytes(1, 0x77), Bytes(5000, 0), {1, 2, 1, 2, 1, 2, 1}};
}

TEST_P(BiosRoutines, Lz77UnpacksToBytesAndHalfwords) {
    std::vector<Call> calls;
    std::vector<Bytes> plain;
    for (const Bytes& p : UnpackInputs())
        for (u32 number : {17u, 18u}) {
            calls.push_back(
                {number, {0, kDst, 0, 0}, 0b11, Lz77Compress(p), kDst + static_cast<u32>(p.size()) + kGuard});
            plain.push_back(p);
        }
    auto results = Run(calls);
    ASSERT_EQ(results.size(), calls.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        Bytes got(results[i].memory.begin() + kDst, results[i].memory.end());
        Bytes want = plain[i];
        want.resize(want.size() + kGuard, kFill);
        EXPECT_EQ(got, want) << "SWI " << calls[i].number << " input " << i / 2 << " (" << plain[i].size()
                             << " bytes)";
    }
}

TEST_P(BiosRoutines, RunLengthUnpacksToBytesAndHalfwords) {
    std::vector<Call> calls;
    std::vector<Bytes> plain;
    for (const Bytes& p : UnpackInputs())
        for (u32 number : {20u, 21u}) {
            calls.push_back(
                {number, {0, kDst, 0, 0}, 0b11, RleCompress(p), kDst + static_cast<u32>(p.size()) + kGuard});
            plain.push_back(p);
        }
    auto results = Run(calls);
    ASSERT_EQ(results.size(), calls.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        Bytes got(results[i].memory.begin() + kDst, results[i].memory.end());
        Bytes want = plain[i];
        want.resize(want.size() + kGuard, kFill);
        EXPECT_EQ(got, want) << "SWI " << calls[i].number << " input " << i / 2 << " (" << plain[i].size()
                             << " bytes)";
    }
}

TEST_P(BiosRoutines, EmptyStreamsWriteNothing) {
    const Bytes header = {0x10, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<Call> calls;
    for (u32 number : {17u, 18u, 20u, 21u, 22u, 24u})
        calls.push_back({number, {0, kDst, 0, 0}, 0b11, header, kDst + kGuard});
    auto results = Run(calls);
    ASSERT_EQ(results.size(), calls.size());
    for (std::size_t i = 0; i < results.size(); ++i)
        EXPECT_EQ(Bytes(results[i].memory.begin() + kDst, results[i].memory.end()), Bytes(kGuard, kFill))
            << "SWI " << calls[i].number;
}

TEST_P(BiosRoutines, DifferenceUnfilterSumsUnits) {
    struct Case {
        u32 number;
        u32 unit;
        Bytes plain;
    };
    // clang-format off
    const Case cases[] = {
        {22, 1, Pattern(33, 21)}, {22, 1, Bytes(10, 0xFF)}, {24, 2, Pattern(64, 22)}, {24, 2, Pattern(2, 23)},
    };
    // clang-format on
    std::vector<Call> calls;
    for (const Case& c : cases) {
        Bytes in(4);
        PutWord(in, 0, static_cast<u32>(c.plain.size()) << 8 | 0x80 | c.unit);
        for (std::size_t k = 0; k < c.plain.size(); k += c.unit) {
            u32 v = c.plain[k] | (c.unit == 2 ? c.plain[k + 1] << 8 : 0);
            u32 prev = k == 0 ? 0 : c.plain[k - c.unit] | (c.unit == 2 ? c.plain[k - 1] << 8 : 0);
            u32 d = v - prev;
            in.push_back(static_cast<u8>(d));
            if (c.unit == 2) in.push_back(static_cast<u8>(d >> 8));
        }
        calls.push_back({c.number, {0, kDst, 0, 0}, 0b11, in, kDst + static_cast<u32>(c.plain.size()) + kGuard});
    }
    auto results = Run(calls);
    ASSERT_EQ(results.size(), std::size(cases));
    for (std::size_t i = 0; i < results.size(); ++i) {
        Bytes want = cases[i].plain;
        want.resize(want.size() + kGuard, kFill);
        EXPECT_EQ(Bytes(results[i].memory.begin() + kDst, results[i].memory.end()), want) << "case " << i;
    }
}

TEST_P(BiosRoutines, Arm7LookupTablesFollowTheirDefinitions) {
    auto sine = [](u32 i) {
        return static_cast<u32>(std::lround(0x8000 * std::sin(2 * std::numbers::pi * i / 256)));
    };
    auto pitch = [](u32 i) { return static_cast<u32>(std::lround(0x10000 * (std::exp2(i / 768.0) - 1))); };
    // 127 at 0 dB in tenths of a dB, scaled up by the divider of its range.
    auto volume = [](u32 i) {
        int db = static_cast<int>(i) - 723;
        double m = db < -240 ? 16 : db < -120 ? 4 : db < -60 ? 2 : 1;
        return static_cast<u32>(std::lround(127 * std::pow(10.0, db / 200.0) * m));
    };
    struct Case {
        u32 number, index, value;
    };
    // clang-format off
    const Case cases[] = {
        {26, 0, 0},           {26, 16, sine(16)},        {26, 32, 0x5A82},     {26, 63, sine(63)},
        {26, 64, sine(63)},   {26, 0xFFFFFFFF, sine(63)},
        {27, 0, 0},           {27, 384, 27146},          {27, 64, pitch(64)},  {27, 767, pitch(767)},
        {27, 900, pitch(767)},
        {28, 723, 127},       {28, 0, 0},                {28, 663, 64},        {28, 662, 126},
        {28, 603, 64},        {28, 483, 32},             {28, 482, volume(482)}, {28, 300, volume(300)},
        {28, 5000, 127},
    };
    // clang-format on
    std::vector<Call> calls;
    for (const Case& c : cases) calls.push_back({c.number, {c.index, 0, 0, 0}, 0, {}, 0});
    calls.push_back({29, {0, 0, 0, 0}, 0, {}, 0});
    auto results = Run(calls);
    ASSERT_EQ(results.size(), std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(results[i].r[0], cases[i].value) << "SWI " << cases[i].number << " index " << cases[i].index;
    const Result& fixed = results.back();
    EXPECT_EQ(fixed.r[0], 0x0A2Eu);
    EXPECT_EQ(fixed.r[1], 0x2C3Cu);
    EXPECT_EQ(fixed.r[2], 0x05FFu);
}

TEST_P(BiosRoutines, DelayAndTrivialRoutines) {
    auto results = Run({{3, {10, 7, 7, 7}, 0, {}, 0},
                        {3, {0, 0, 0, 0}, 0, {}, 0},
                        {15, {99, 1, 2, 3}, 0, {}, 0},
                        {1, {5, 6, 7, 8}, 0, {}, 0}});
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(static_cast<int32_t>(results[0].r[0]), 0);
    EXPECT_EQ(static_cast<int32_t>(results[1].r[0]), -1);
    EXPECT_EQ(results[2].r[0], 0u);
    EXPECT_EQ(results[3].r[0], 5u);
    EXPECT_EQ(results[3].r[3], 8u);
}

INSTANTIATE_TEST_SUITE_P(Cpu, BiosRoutines, testing::Values("arm946", "ti925t"),
                         [](const auto& info) { return std::string(info.param); });

// ---------------------------------------------------------------------------
// The ARM7 image on a bare ARM board under qemu-system-arm: the dispatcher,
// its common exit, the IRQ handler, the interrupt wait and the reset routine
// need privileged modes. The guest program prints one line of eight words
// per probe, in the order listed in its source.

using Line = std::vector<u32>;

class BiosSystem : public testing::Test {
protected:
    static void SetUpTestSuite() {
        lines_.clear();
        skip_.clear();
        std::string qemu = FindOnPath("qemu-system-arm");
        std::string dir = std::string(FEN_TEST_DATA_DIR) + "/bios/";
        if (qemu.empty()) return void(skip_ = "qemu-system-arm not found");
        if (access((dir + "bios_system.elf").c_str(), R_OK) != 0) return void(skip_ = "system program not built");
        Bytes image(Tessarin::kArm7BiosSize);
        Tessarin::BuiltinArm7Bios(image.data());
        auto tmp = std::filesystem::temp_directory_path();
        std::string bin = (tmp / ("bios_arm7_" + std::to_string(getpid()) + ".bin")).string();
        std::string out = (tmp / ("bios_sys_" + std::to_string(getpid()) + ".txt")).string();
        std::ofstream(bin, std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        // -icount: guest time counts instructions, so the timer interrupt of the
        // wait probe arrives after the wait has begun however busy the host is.
        ok_ = RunProcess({qemu,
                          "-M",
                          "integratorcp",
                          "-cpu",
                          "ti925t",
                          "-m",
                          "128M",
                          "-icount",
                          "shift=0",
                          "-nographic",
                          "-monitor",
                          "none",
                          "-serial",
                          "none",
                          "-chardev",
                          "file,id=semi,path=" + out,
                          "-semihosting-config",
                          "enable=on,target=native,chardev=semi",
                          "-device",
                          "loader,file=" + bin + ",addr=0,force-raw=on",
                          "-device",
                          "loader,file=" + dir + "bios_system.elf,cpu-num=0"},
                         "/dev/null", "/dev/null", {"QEMU_AUDIO_DRV=none"});
        std::ifstream f(out);
        for (std::string text; std::getline(f, text);) {
            Line l;
            for (std::size_t p = 0; p + 8 <= text.size(); p += 9)
                l.push_back(static_cast<u32>(std::stoul(text.substr(p, 8), nullptr, 16)));
            lines_.push_back(l);
        }
        std::filesystem::remove(bin);
        std::filesystem::remove(out);
    }

    void SetUp() override {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        ASSERT_TRUE(ok_) << "the system program did not finish";
        ASSERT_EQ(lines_.size(), 21u);
        for (const Line& l : lines_) ASSERT_EQ(l.size(), 8u);
    }

    // A probe line of a SWI issued from system mode: r0-r4, r12, CPSR, status.
    static void ExpectSwiReturned(const Line& l, const char* what) {
        EXPECT_EQ(l[4], 0x44444444u) << what << ": r4";
        EXPECT_EQ(l[6] & 0xFF, 0x1Fu) << what << ": back in system mode, ARM, IRQs on";
        EXPECT_EQ(l[7], 0u) << what << ": SP, r5-r11 and r12 kept";
    }

    static inline std::vector<Line> lines_;
    static inline std::string skip_;
    static inline bool ok_ = false;
};

TEST_F(BiosSystem, ResetRoutineSetsUpStacksAndClearsState) {
    const Line& a = lines_[0];
    const Line& b = lines_[1];
    EXPECT_EQ(a[0], 0u) << "r0-r12";
    EXPECT_EQ(a[1] & 0xFF, 0xDFu) << "system mode, IRQ and FIQ off";
    EXPECT_EQ(a[2], 0x0380FF00u) << "system SP";
    EXPECT_EQ(a[3], b[3]) << "returns to the LR it was entered with";
    EXPECT_EQ(a[4], 0x0380FFDCu) << "SVC SP";
    EXPECT_EQ(a[5], 0u) << "SVC LR";
    EXPECT_EQ(a[6], 0u) << "SPSR_svc";
    EXPECT_EQ(a[7], 0x0380FFB0u) << "IRQ SP";
    EXPECT_EQ(b[0], 0u) << "IRQ LR";
    EXPECT_EQ(b[1], 0u) << "SPSR_irq";
    EXPECT_EQ(b[2], 0u) << "0x03FFFE00-0x03FFFFFF cleared";
}

TEST_F(BiosSystem, DispatcherRunsArmAndThumbSwis) {
    struct Case {
        std::size_t line;
        const char* what;
        u32 r0, r1, r3;
    };
    const Case cases[] = {
        {2, "ARM SWI 9", static_cast<u32>(-14), 2, 14},
        {3, "Thumb SWI 9", static_cast<u32>(-14), static_cast<u32>(-2), 14},
        {4, "ARM SWI 13", 1000, lines_[4][1], lines_[4][3]},
        {9, "ARM SWI 3", 0, 0, 0},
    };
    for (const Case& c : cases) {
        ExpectSwiReturned(lines_[c.line], c.what);
        EXPECT_EQ(lines_[c.line][0], c.r0) << c.what;
        EXPECT_EQ(lines_[c.line][1], c.r1) << c.what;
        EXPECT_EQ(lines_[c.line][3], c.r3) << c.what;
    }
    ExpectSwiReturned(lines_[8], "Thumb SWI 29");
    EXPECT_EQ(Line(lines_[8].begin(), lines_[8].begin() + 3), (Line{0x0A2E, 0x2C3C, 0x05FF}));
}

TEST_F(BiosSystem, NumbersOutOfRangeReturnAtOnce) {
    const std::pair<std::size_t, Line> cases[] = {{5, {1, 2, 3, 4}}, {6, {5, 6, 7, 8}}, {7, {9, 10, 11, 12}}};
    for (const auto& [line, regs] : cases) {
        ExpectSwiReturned(lines_[line], "out-of-range SWI");
        EXPECT_EQ(Line(lines_[line].begin(), lines_[line].begin() + 4), regs) << "line " << line;
    }
}

TEST_F(BiosSystem, HaltControlAndSoundBiasWrites) {
    for (std::size_t line : {10, 11, 12}) ExpectSwiReturned(lines_[line], "SWI 30 or 8");
    EXPECT_EQ(lines_[13][0], 0x34u) << "SWI 30 writes the low byte of r0 to HALTCNT";
    EXPECT_EQ(lines_[13][1], 0x200u) << "SWI 8 sets a raised bias to 0x200";
    EXPECT_EQ(lines_[13][2], 0u) << "SWI 8 leaves a zero bias";
}

TEST_F(BiosSystem, InterruptWaitTakesOrDropsFlags) {
    ExpectSwiReturned(lines_[14], "SWI 4 with a flag set");
    EXPECT_EQ(lines_[15][0], 4u) << "only the waited-for flag is cleared";
    EXPECT_EQ(lines_[15][1], 1u) << "IME restored";
    ExpectSwiReturned(lines_[18], "SWI 4 dropping old flags");
    EXPECT_EQ(lines_[19][0], 1u) << "waited for a new interrupt";
    EXPECT_EQ(lines_[19][1], 0u) << "and cleared its flag";
}

TEST_F(BiosSystem, IrqHandlerCallsTheStoredHandlerAndReturns) {
    const Line& l = lines_[16];
    EXPECT_EQ(Line(l.begin(), l.begin() + 4), (Line{0x10101010, 0x10101011, 0x10101012, 0x10101013}));
    EXPECT_EQ(l[5], 0x1010101Cu) << "r12";
    EXPECT_EQ(l[6] & 0xFF, 0x1Fu);
    EXPECT_EQ(l[7], 0u) << "SP";
    EXPECT_EQ(lines_[17][0], 1u) << "the Thumb handler at 0x03FFFFFC ran once";
    EXPECT_EQ(lines_[17][1], 1u) << "and set its flag";
}

TEST_F(BiosSystem, SwiZeroResetsAndReturnsToTheCallersLr) {
    const Line& l = lines_[20];
    EXPECT_EQ(Line(l.begin(), l.begin() + 6), Line(6, 0u)) << "r0-r4, r12 cleared";
    EXPECT_EQ(l[6] & 0xFF, 0xDFu);
    EXPECT_EQ(l[7], 7u) << "stack reset, r5-r11 and r12 cleared";
}

} // namespace
} // namespace bios_test
