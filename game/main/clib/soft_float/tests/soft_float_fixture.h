// Fixture of the soft-float tests: the linked routines called by address on a
// test console, the ROM words they read planted in guest memory, random operand
// sets and the qemu-arm oracle made of the toolchain's soft-float runtime.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/declarations/main.h"
#include "game/tests/fixture/registry_test.h"
#include "test_paths.h"

namespace softfloat_test {

using namespace fentest;
using Tessarin::u32;
using Tessarin::u64;

constexpr u32 kReturnWord = kTestReturn;
constexpr u32 kErrorWord = 0x02300000; // where the tests place the library's error word
constexpr u32 kSqrtNaNBits = 0x7FC00000;

struct Regs {
    u32 r[16];
    u32 n, z, c, v, nextPc;
    u64 d() const { return u64{r[1]} << 32 | r[0]; }
};

inline u32 Lo(u64 d) { return static_cast<u32>(d); }
inline u32 Hi(u64 d) { return static_cast<u32>(d >> 32); }
inline u32 Bits(float f) { return std::bit_cast<u32>(f); }
inline u64 Bits(double d) { return std::bit_cast<u64>(d); }
inline float F(u32 v) { return std::bit_cast<float>(v); }
inline double D(u64 v) { return std::bit_cast<double>(v); }
inline bool IsNaN32(u32 v) { return (v << 1) > 0xFF000000; }
inline bool IsNaN64(u64 v) { return (v << 1) > 0xFFE0000000000000ull; }

class SoftFloatTest : public RegistryTest {
protected:
    void SetUp() override {
        RegistryTest::SetUp();
        AttachWithoutBinding(*nds);
        // Stand-ins for the ROM's reciprocal estimates (single: 2^31 / d, double:
        // 2^28 / h): the value at the middle of each run of divisors that share
        // their top eight fraction bits, rounded, at most 255.
        for (u32 i = 256; i < 512; i++) {
            const u32 estimate = std::min<u32>(255, ((1u << 18) / (2 * i + 1) + 1) / 2);
            nds->ARM9Write8(0x0208F1E8 + i, static_cast<Tessarin::u8>(estimate));
            nds->ARM9Write8(0x020902E4 + i, static_cast<Tessarin::u8>(estimate));
        }
        nds->Poke32(0x020907EC, 0x00000FFE);
        nds->Poke32(0x0208F66C, 0x7FF00000);
        nds->Poke32(0x0208F9F0, kSqrtNaNBits);
        nds->Poke32(0x0208F9F4, kErrorWord);
    }

    // Calls the routine at `address` once per argument set, all on one game
    // fiber; r4-r11 start as markers so that the tests can see them kept.
    // Each call's only stores off its stack are the error word and the ranges
    // a test names with MayChange (the routines' out slots), with their widths.
    std::vector<Regs> CallEach(u32 address, const std::vector<std::vector<u32>>& argSets, u32 flagsIn = 0) {
        std::vector<Regs> out;
        out.reserve(argSets.size());
        std::vector<BusStore> stores;
        nds->LogStores(&stores);
        GameFiberRunner game([&] {
            u32* r = recomp.regs;
            for (const auto& args : argSets) {
                for (u32 i = 0; i < 13; i++) r[i] = 0xA0A00000 + i;
                for (size_t i = 0; i < args.size(); i++) r[i] = args[i];
                r[13] = kStackTop;
                r[14] = kReturnWord;
                recomp.N = flagsIn >> 3 & 1, recomp.Z = flagsIn >> 2 & 1, recomp.C = flagsIn >> 1 & 1,
                recomp.V = flagsIn & 1;
                RecompCallAddress(address);
                Regs s{};
                for (int i = 0; i < 16; i++) s.r[i] = r[i];
                s.n = recomp.N, s.z = recomp.Z, s.c = recomp.C, s.v = recomp.V, s.nextPc = recomp.nextPc;
                out.push_back(s);
            }
        });
        game.Run([&](int) { nds->arm9Target += 1 << 20; });
        nds->LogStores(nullptr);
        lastStores_.clear();
        for (const BusStore& b : stores) {
            const auto inside = [&](u32 start, u32 size) {
                return b.address >= start && b.address - start + b.width <= size;
            };
            bool allowed = inside(kStackTop - 0x8000, 0x8000); // the routines' scratch
            if (!allowed) lastStores_.push_back(b);
            for (const MayChangeRange& m : mayChange_) {
                if (!inside(m.start, m.size)) continue;
                allowed = true;
                if (m.width != 0 && b.width != m.width)
                    ADD_FAILURE() << "a store of " << b.width << " bytes at " << fentest::HexWord(b.address)
                                  << " to a field of " << m.width << " by the routine at "
                                  << fentest::HexWord(address);
            }
            if (!allowed)
                ADD_FAILURE() << "stray store of " << b.width << " bytes at " << fentest::HexWord(b.address)
                              << " by the routine at " << fentest::HexWord(address);
        }
        return out;
    }
    // The last call's stores off its stack, in order.
    const std::vector<BusStore>& LastStores() const { return lastStores_; }
    // `width`, when not 0: every store there is that wide (a flag set over its own 0 shows no other way).
    void MayChange(u32 start, u32 size, u32 width = 0) { mayChange_.push_back({start, size, width}); }
    Regs Call(u32 address, std::vector<u32> args) { return CallEach(address, {std::move(args)})[0]; }

    static constexpr u32 kStackTop = 0x02380000;

private:
    struct MayChangeRange {
        u32 start, size, width;
    };
    std::vector<MayChangeRange> mayChange_ = {{kErrorWord, 4, 0}};
    std::vector<BusStore> lastStores_;
};

// Every result word of the oracle, one vector per request line; empty when
// qemu-arm or the oracle is missing.
inline std::vector<std::vector<u32>> RunOracle(const std::string& requests) {
#if defined(FEN_SOFTFLOAT_ORACLE) && defined(FEN_QEMU_ARM)
    // Tests run in parallel processes: every request gets files of its own.
    static int serial = 0;
    const std::string stem =
        testing::TempDir() + "softfloat_oracle_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    const std::string in = stem + "_in.txt", outPath = stem + "_out.txt";
    if (FILE* f = std::fopen(in.c_str(), "w")) {
        std::fwrite(requests.data(), 1, requests.size(), f);
        std::fclose(f);
    }
    const std::string cmd = std::string(FEN_QEMU_ARM) + " " + FEN_SOFTFLOAT_ORACLE + " < " + in + " > " + outPath;
    if (std::system(cmd.c_str()) != 0) return {};
    std::vector<std::vector<u32>> lines;
    if (FILE* f = std::fopen(outPath.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, f)) {
            std::vector<u32> words;
            std::istringstream ss(buf);
            std::string w;
            while (ss >> w) words.push_back(static_cast<u32>(std::stoul(w, nullptr, 16)));
            lines.push_back(words);
        }
        std::fclose(f);
    }
    std::remove(in.c_str());
    std::remove(outPath.c_str());
    return lines;
#else
    (void)requests;
    return {};
#endif
}

#define SOFTFLOAT_ORACLE_OR_SKIP(lines, count) \
    if ((lines).size() != (count)) GTEST_SKIP() << "qemu-arm or the soft-float oracle is missing"

// Operands for the differential tests: the special values, then random words of
// every exponent and words bunched near the denormal, overflow and equal-magnitude
// boundaries where the rounding paths differ.
inline std::vector<u32> SpecialFloats() {
    return {0x00000000, 0x80000000, 0x00000001, 0x80000001, 0x00000003, 0x007FFFFF, 0x807FFFFF, 0x00800000,
            0x80800000, 0x3F800000, 0xBF800000, 0x3F800001, 0x40000000, 0x3F000000, 0x7F7FFFFF, 0xFF7FFFFF,
            0x7F800000, 0xFF800000, 0x7FC00000, 0xFFC00000, 0x7F800001, 0x7FFFFFFF, 0x4B800000, 0x33800000,
            0x34000000, 0x4F000000, 0xCF000000, 0x00400000, 0x3FFFFFFF, 0x5F800000, 0x1F800000, 0x40490FDB};
}

inline u32 RandomFloat(std::mt19937& rng) {
    const u32 w = rng();
    switch (rng() % 4) {
    case 0: return w;                                      // any word
    case 1: return (w & 0x807FFFFF) | ((rng() % 4) << 23); // denormals and the smallest normals
    case 2: return (w & 0x807FFFFF) | ((100 + rng() % 56) << 23);
    default: return (w & 0x807FFFFF) | ((rng() % 2 ? 240 + rng() % 15 : 1 + rng() % 30) << 23);
    }
}

// Pairs of singles: all pairs of the special values and `count` random ones,
// a third of them close in magnitude (cancellation).
inline std::vector<std::vector<u32>> FloatPairs(u32 seed, int count) {
    std::vector<std::vector<u32>> pairs;
    for (u32 a : SpecialFloats())
        for (u32 b : SpecialFloats()) pairs.push_back({a, b});
    std::mt19937 rng(seed);
    for (int i = 0; i < count; i++) {
        const u32 a = RandomFloat(rng);
        const u32 b = i % 3 == 0 ? (a ^ (rng() % 2 ? 0x80000000 : 0)) + (rng() % 64) - 32 : RandomFloat(rng);
        pairs.push_back({a, b});
    }
    return pairs;
}

inline std::string Hex(u32 v) {
    char buf[12];
    std::snprintf(buf, sizeof buf, "%08x", v);
    return buf;
}

} // namespace softfloat_test

namespace softfloat_test {

inline std::vector<u64> SpecialDoubles() {
    return {0x0000000000000000ull, 0x8000000000000000ull, 0x0000000000000001ull, 0x8000000000000001ull,
            0x0000000000000003ull, 0x000FFFFFFFFFFFFFull, 0x0010000000000000ull, 0x8010000000000000ull,
            0x3FF0000000000000ull, 0xBFF0000000000000ull, 0x3FF0000000000001ull, 0x4000000000000000ull,
            0x3FE0000000000000ull, 0x7FEFFFFFFFFFFFFFull, 0xFFEFFFFFFFFFFFFFull, 0x7FF0000000000000ull,
            0xFFF0000000000000ull, 0x7FF8000000000000ull, 0xFFF8000000000000ull, 0x7FF0000000000001ull,
            0x7FF0000080000000ull, 0x7FFFFFFFFFFFFFFFull, 0x3CA0000000000000ull, 0x400921FB54442D18ull,
            0x43E0000000000000ull, 0x43F0000000000000ull, 0xC1E0000000000000ull, 0x0008000000000000ull,
            0x36A0000000000000ull, 0x47EFFFFFE0000000ull, 0x3FB999999999999Aull, 0x4340000000000000ull};
}

inline u64 RandomDouble(std::mt19937& rng) {
    const u64 w = u64{rng()} << 32 | rng();
    const u64 keep = 0x800FFFFFFFFFFFFFull;
    switch (rng() % 4) {
    case 0: return w;
    case 1: return (w & keep) | (u64{rng() % 4} << 52);
    case 2: return (w & keep) | (u64{900 + rng() % 250} << 52);
    default: return (w & keep) | (u64{rng() % 2 ? 2000 + rng() % 46 : 1 + rng() % 60} << 52);
    }
}

inline std::vector<std::vector<u32>> DoublePairs(u32 seed, int count) {
    std::vector<std::vector<u32>> pairs;
    for (u64 a : SpecialDoubles())
        for (u64 b : SpecialDoubles()) pairs.push_back({Lo(a), Hi(a), Lo(b), Hi(b)});
    std::mt19937 rng(seed);
    for (int i = 0; i < count; i++) {
        const u64 a = RandomDouble(rng);
        const u64 b =
            i % 3 == 0 ? (a ^ (rng() % 2 ? 0x8000000000000000ull : 0)) + (rng() % 64) - 32 : RandomDouble(rng);
        pairs.push_back({Lo(a), Hi(a), Lo(b), Hi(b)});
    }
    return pairs;
}

inline u64 PairA(const std::vector<u32>& p) { return u64{p[1]} << 32 | p[0]; }
inline u64 PairB(const std::vector<u32>& p) { return u64{p[3]} << 32 | p[2]; }

} // namespace softfloat_test
