// Differential tests of both interpreters against qemu-arm. Each guest program
// (core/tests/guest/arm) runs its cases on qemu, which prints the result
// block, and on our CPU in the flat test console, which stops where the
// program would print it; registers, flags and memory must agree.
//
// The ARM9 is compared with qemu's ARM946; the ARM7 with qemu's TI925T, an
// ARMv4T core, on the programs restricted to the ARMv4T subset. Behaviour
// where the console differs from those cores (unaligned loads, STR PC, empty
// and base-in-list block transfers, ...) is kept out of the programs and
// covered by the unit tests in arm_interp_test.cpp.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>

#include <gtest/gtest.h>

#include "core/tests/arm_test_console.h"
#include "test_paths.h"

extern char** environ;

namespace ArmTest {
namespace arm_differential_test {
namespace {

constexpr u32 kSlotWords = 16;
constexpr u32 kSlotBytes = kSlotWords * 4;
constexpr u32 kSlotArea = kSlotBytes * 128;
constexpr u32 kNop = 0xE1A00000;
constexpr u16 kThumbNop = 0x46C0;
constexpr int kRandomSegments = 32;
constexpr int kRandomSlots = 48;

std::string GuestPath(const std::string& name, const char* ext) {
    return std::string(FEN_ARM_GUEST_DIR) + "/" + name + ext;
}

std::vector<u8> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(f), {});
}

bool QemuAvailable() { return std::string(FEN_QEMU_ARM).size() && access(FEN_QEMU_ARM, X_OK) == 0; }

// Runs qemu-arm with the given CPU model on an ELF; returns its standard output.
std::optional<std::vector<u8>> RunQemu(const char* model, const std::string& elf) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string qemu = FEN_QEMU_ARM;
    const char* argv[] = {qemu.c_str(), "-cpu", model, elf.c_str(), nullptr};
    pid_t pid;
    int rc = posix_spawn(&pid, qemu.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return std::nullopt;
    }
    std::vector<u8> out;
    u8 buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof(buf))) > 0) out.insert(out.end(), buf, buf + n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

struct Header {
    u32 blockStart, blockEnd, stop;
};

Header ReadHeader(const std::vector<u8>& bin) {
    Header h;
    std::memcpy(&h.blockStart, &bin[4], 4);
    std::memcpy(&h.blockEnd, &bin[8], 4);
    std::memcpy(&h.stop, &bin[12], 4);
    return h;
}

// Runs the flat image on our CPU `num` in user mode; returns the result block.
std::optional<std::vector<u8>> RunOurs(const std::vector<u8>& bin, int num) {
    auto con = MakeConsole();
    std::memcpy(con->ram.data(), bin.data(), bin.size());
    ARM& cpu = Cpu(*con, num);
    u32 old = cpu.CPSR;
    cpu.CPSR = Mode_USR;
    cpu.UpdateMode(old, cpu.CPSR, false);
    if (num == 0)
        con->arm9.JumpTo(kRamBase);
    else
        con->arm7.JumpTo(kRamBase);
    Header h = ReadHeader(bin);
    if (!RunTo(*con, num, h.stop, 2000000)) return std::nullopt;
    return std::vector<u8>(con->ram.begin() + (h.blockStart - kRamBase), con->ram.begin() + (h.blockEnd - kRamBase));
}

u32 Word(const std::vector<u8>& v, u32 offset) {
    u32 w;
    std::memcpy(&w, &v[offset], 4);
    return w;
}

const char* SlotRegisterName(u32 i) {
    static const char* names[kSlotWords] = {"r1", "r2",  "r3",  "r4",  "r5",  "r6",  "r7", "r8",
                                            "r9", "r10", "r11", "r12", "r13", "r14", "r0", "cpsr"};
    return names[i];
}

void CompareBlocks(const std::string& what, const std::vector<u8>& ours, const std::vector<u8>& qemu) {
    ASSERT_EQ(ours.size(), qemu.size()) << what;
    int failures = 0;
    for (u32 slot = 0; slot * kSlotBytes < kSlotArea && failures < 20; slot++) {
        for (u32 i = 0; i < kSlotWords; i++) {
            u32 a = Word(ours, slot * kSlotBytes + i * 4), b = Word(qemu, slot * kSlotBytes + i * 4);
            if (i == kSlotWords - 1) {
                a &= 0xF80000FF;
                b &= 0xF80000FF;
            }
            if (a != b) {
                ADD_FAILURE() << what << " case " << slot << " " << SlotRegisterName(i) << ": ours " << std::hex << a
                              << ", qemu " << b;
                failures++;
            }
        }
    }
    for (u32 off = kSlotArea; off + 4 <= ours.size() && failures < 20; off += 4) {
        if (Word(ours, off) != Word(qemu, off)) {
            ADD_FAILURE() << what << " memory at block offset " << std::hex << off << ": ours " << Word(ours, off)
                          << ", qemu " << Word(qemu, off);
            failures++;
        }
    }
}

struct Program {
    const char* name;
    bool arm7; // in the ARMv4T subset
};

const Program kPrograms[] = {
    {"data_processing", true}, {"multiply", true}, {"transfer", true}, {"block", true},
    {"branch", true},          {"psr", true},      {"thumb", true},    {"armv5", false},
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

class ArmDifferential : public ::testing::TestWithParam<Program> {};

TEST_P(ArmDifferential, MatchesQemu) {
    if (!QemuAvailable()) GTEST_SKIP() << "qemu-arm not found";
    const Program& p = GetParam();
    std::vector<u8> bin = ReadFile(GuestPath(p.name, ".bin"));
    ASSERT_GT(bin.size(), 16u) << "guest program missing: " << p.name;
    std::string elf = GuestPath(p.name, ".elf");

    auto qemu9 = RunQemu("arm946", elf);
    ASSERT_TRUE(qemu9) << "qemu failed on " << p.name;
    auto ours9 = RunOurs(bin, 0);
    ASSERT_TRUE(ours9) << "ARM9 did not reach the end of " << p.name;
    CompareBlocks(std::string("ARM9 ") + p.name, *ours9, *qemu9);

    if (!p.arm7) return;
    auto qemu7 = RunQemu("ti925t", elf);
    ASSERT_TRUE(qemu7) << "qemu failed on " << p.name;
    auto ours7 = RunOurs(bin, 1);
    ASSERT_TRUE(ours7) << "ARM7 did not reach the end of " << p.name;
    CompareBlocks(std::string("ARM7 ") + p.name, *ours7, *qemu7);
}

INSTANTIATE_TEST_SUITE_P(Families, ArmDifferential, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Randomized streams ----------------------------------------------------

// Registers a generated instruction may write: r10 is the memory base and
// r13-r15 stay out of the streams.
constexpr u32 kDestRegs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};

class StreamGenerator {
public:
    StreamGenerator(u32 seed, bool armv5) : rng(seed), armv5(armv5) {}

    u32 Next() {
        u32 cond = Pick(4) == 0 ? Pick(15) : 14;
        u32 kind = Pick(100);
        u32 body;
        if (kind < 50)
            body = DataProcessing();
        else if (kind < 65)
            body = Multiply();
        else if (kind < 90)
            body = Transfer();
        else
            body = armv5 ? Armv5Extra() : DataProcessing();
        return (cond << 28) | body;
    }

private:
    u32 Pick(u32 n) { return std::uniform_int_distribution<u32>(0, n - 1)(rng); }
    u32 Dest() { return kDestRegs[Pick(std::size(kDestRegs))]; }
    u32 Src() { return Pick(13); }

    u32 DataProcessing() {
        u32 op = Pick(16);
        u32 s = (op >= 8 && op <= 11) ? 1 : Pick(2);
        u32 operand;
        u32 immediate = 0;
        switch (Pick(3)) {
        case 0:
            immediate = 1;
            operand = (Pick(16) << 8) | Pick(256);
            break;
        case 1: operand = (Pick(32) << 7) | (Pick(4) << 5) | Src(); break;
        default: operand = (Src() << 8) | (Pick(4) << 5) | 0x10 | Src(); break;
        }
        // qemu holds the should-be-zero fields to zero: Rn of MOV and MVN, Rd of the tests.
        u32 rn = (op == 13 || op == 15) ? 0 : Src();
        u32 rd = (op >= 8 && op <= 11) ? 0 : Dest();
        return (immediate << 25) | (op << 21) | (s << 20) | (rn << 16) | (rd << 12) | operand;
    }

    // Distinct registers throughout, as the ARMv4T requires.
    u32 Multiply() {
        u32 regs[4];
        u32 pool[std::size(kDestRegs)];
        std::copy(std::begin(kDestRegs), std::end(kDestRegs), pool);
        std::shuffle(std::begin(pool), std::end(pool), rng);
        std::copy(pool, pool + 4, regs);
        u32 kind = Pick(6);
        // MULS leaves C to the core: the ARM7 clears it where qemu's keeps it.
        u32 s = armv5 ? Pick(2) : 0;
        if (kind < 2) {
            u32 accumulator = kind == 1 ? regs[1] : 0; // should be zero for MUL
            return (kind << 21) | (s << 20) | (regs[0] << 16) | (accumulator << 12) | (regs[2] << 8) | 0x90 | regs[3];
        }
        u32 op = 4 + (kind - 2); // UMULL, UMLAL, SMULL, SMLAL
        return (op << 21) | (s << 20) | (regs[0] << 16) | (regs[1] << 12) | (regs[2] << 8) | 0x90 | regs[3];
    }

    // Aligned accesses around r10, pre-indexed without write-back.
    u32 Transfer() {
        u32 up = Pick(2), load = Pick(2), rd = Dest();
        switch (Pick(2)) {
        case 0: { // word or byte, immediate offset
            u32 byte = Pick(2);
            u32 offset = byte ? Pick(256) : Pick(64) * 4;
            return (1u << 26) | (1u << 24) | (up << 23) | (byte << 22) | (load << 20) | (10u << 16) | (rd << 12) |
                   offset;
        }
        default: { // halfword, signed byte or signed halfword, immediate offset
            u32 sh = load ? 1 + Pick(3) : 1;
            u32 offset = sh == 2 ? Pick(256) : Pick(128) * 2;
            return (1u << 24) | (up << 23) | (1u << 22) | (load << 20) | (10u << 16) | (rd << 12) |
                   ((offset & 0xF0) << 4) | 0x90 | (sh << 5) | (offset & 0xF);
        }
        }
    }

    u32 Armv5Extra() {
        u32 rd = Dest(), rm = Src(), rn = Src(), rs = Src();
        switch (Pick(4)) {
        case 0: return 0x016F0F10 | (rd << 12) | rm;                                            // CLZ
        case 1: return 0x01000050 | (Pick(4) << 21) | (rn << 16) | (rd << 12) | rm;             // QADD..QDSUB
        case 2: return 0x01600080 | (rd << 16) | (rs << 8) | (Pick(4) << 5) | rm;               // SMULxy
        default: return 0x01000080 | (rd << 16) | (rn << 12) | (rs << 8) | (Pick(4) << 5) | rm; // SMLAxy
        }
    }

    std::mt19937 rng;
    bool armv5;
};

// Thumb streams: r0-r6 are written, r7 holds the memory base; high
// registers r8, r9, r11 and r12 take part in the high-register forms.
class ThumbStreamGenerator {
public:
    ThumbStreamGenerator(u32 seed, bool armv5) : rng(seed), armv5(armv5) {}

    u16 Next() {
        switch (Pick(6)) {
        case 0: return u16((Pick(3) << 11) | (Pick(32) << 6) | (Src() << 3) | Dest());        // shift by immediate
        case 1: return u16(0x1800 | (Pick(4) << 9) | (Pick(8) << 6) | (Src() << 3) | Dest()); // add/sub
        case 2: { // MOV, CMP, ADD, SUB with 8-bit immediate
            u32 op = Pick(4);
            return u16(0x2000 | (op << 11) | ((op == 1 ? Src() : Dest()) << 8) | Pick(256));
        }
        case 3: { // register ALU; MUL leaves C to the core on the ARMv4T
            u32 op = Pick(16);
            if (op == 13 && !armv5) op = 12;
            return u16(0x4000 | (op << 6) | (Src() << 3) | Dest());
        }
        case 4: { // high registers: ADD, CMP, MOV with at least one of r8, r9, r11, r12
            static constexpr u32 kHigh[] = {8, 9, 11, 12};
            u32 op = Pick(3);
            u32 high = kHigh[Pick(4)];
            u32 low = op == 1 ? Src() : Dest();
            bool highIsDest = Pick(2);
            u32 d = highIsDest ? high : low, m = highIsDest ? Src() : high;
            return u16(0x4400 | (op << 8) | ((d & 8) << 4) | (m << 3) | (d & 7));
        }
        default: { // loads and stores with an immediate offset from r7
            u32 kind = Pick(3);
            u32 load = Pick(2) << 11;
            if (kind == 0) return u16(0x6000 | load | (Pick(32) << 6) | (7 << 3) | Dest()); // word
            if (kind == 1) return u16(0x7000 | load | (Pick(32) << 6) | (7 << 3) | Dest()); // byte
            return u16(0x8000 | load | (Pick(32) << 6) | (7 << 3) | Dest());                // halfword
        }
        }
    }

private:
    u32 Pick(u32 n) { return std::uniform_int_distribution<u32>(0, n - 1)(rng); }
    u32 Dest() { return Pick(7); }
    u32 Src() { return Pick(8); }

    std::mt19937 rng;
    bool armv5;
};

// Offsets of the runs of `Unit`-sized NOP slots in an image.
template <typename Unit>
std::vector<size_t> FindSlotRuns(const std::vector<u8>& image, Unit nop) {
    std::vector<size_t> runs;
    for (size_t off = 0; off + sizeof(Unit) * kRandomSlots <= image.size(); off += sizeof(Unit)) {
        bool run = true;
        for (int i = 0; i < kRandomSlots && run; i++) {
            Unit u;
            std::memcpy(&u, &image[off + sizeof(Unit) * i], sizeof(Unit));
            run = u == nop;
        }
        if (run) {
            runs.push_back(off);
            off += sizeof(Unit) * (kRandomSlots - 1);
        }
    }
    return runs;
}

template <typename Unit>
void Patch(std::vector<u8>& image, const std::vector<size_t>& runs, const std::vector<Unit>& code) {
    for (size_t r = 0; r < runs.size(); r++)
        std::memcpy(&image[runs[r]], &code[r * kRandomSlots], sizeof(Unit) * kRandomSlots);
}

struct Stream {
    const char* model;
    int cpu;
    u32 seed;
    bool thumb;
};

void PrintTo(const Stream& s, std::ostream* os) { *os << s.model << (s.thumb ? " thumb" : "") << " seed " << s.seed; }

class ArmRandomStreams : public ::testing::TestWithParam<Stream> {};

TEST_P(ArmRandomStreams, MatchQemu) {
    if (!QemuAvailable()) GTEST_SKIP() << "qemu-arm not found";
    const Stream& s = GetParam();
    const char* program = s.thumb ? "random_thumb" : "random";
    std::vector<u8> bin = ReadFile(GuestPath(program, ".bin"));
    std::vector<u8> elf = ReadFile(GuestPath(program, ".elf"));
    if (s.thumb) {
        auto binRuns = FindSlotRuns<u16>(bin, kThumbNop), elfRuns = FindSlotRuns<u16>(elf, kThumbNop);
        ASSERT_EQ(binRuns.size(), size_t(kRandomSegments));
        ASSERT_EQ(elfRuns.size(), size_t(kRandomSegments));
        ThumbStreamGenerator gen(s.seed, s.cpu == 0);
        std::vector<u16> code(kRandomSegments * kRandomSlots);
        for (u16& h : code) h = gen.Next();
        Patch(bin, binRuns, code);
        Patch(elf, elfRuns, code);
    } else {
        auto binRuns = FindSlotRuns<u32>(bin, kNop), elfRuns = FindSlotRuns<u32>(elf, kNop);
        ASSERT_EQ(binRuns.size(), size_t(kRandomSegments));
        ASSERT_EQ(elfRuns.size(), size_t(kRandomSegments));
        StreamGenerator gen(s.seed, s.cpu == 0);
        std::vector<u32> code(kRandomSegments * kRandomSlots);
        for (u32& w : code) w = gen.Next();
        Patch(bin, binRuns, code);
        Patch(elf, elfRuns, code);
    }

    // The process id keeps test runs of other checkouts from writing the same file at once.
    std::string path = ::testing::TempDir() + program + "_" + std::to_string(getpid()) + "_" + std::to_string(s.cpu) +
                       "_" + std::to_string(s.seed) + ".elf";
    {
        std::ofstream f(path, std::ios::binary);
        f.write(reinterpret_cast<const char*>(elf.data()), std::streamsize(elf.size()));
    }
    std::filesystem::permissions(path, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    auto qemu = RunQemu(s.model, path);
    if (qemu) std::remove(path.c_str());
    ASSERT_TRUE(qemu) << "qemu failed on the stream";
    auto ours = RunOurs(bin, s.cpu);
    ASSERT_TRUE(ours);
    CompareBlocks(std::string(s.cpu ? "ARM7" : "ARM9") + " stream seed " + std::to_string(s.seed), *ours, *qemu);
}

// clang-format off
const Stream kStreams[] = {
    {"arm946", 0, 1, false}, {"arm946", 0, 2, false}, {"arm946", 0, 3, false}, {"arm946", 0, 4, false},
    {"ti925t", 1, 11, false}, {"ti925t", 1, 12, false}, {"ti925t", 1, 13, false}, {"ti925t", 1, 14, false},
    {"arm946", 0, 21, true}, {"arm946", 0, 22, true}, {"ti925t", 1, 31, true}, {"ti925t", 1, 32, true},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Seeds, ArmRandomStreams, ::testing::ValuesIn(kStreams), [](const auto& info) {
    return std::string(info.param.cpu ? "Arm7" : "Arm9") + (info.param.thumb ? "ThumbSeed" : "Seed") +
           std::to_string(info.param.seed);
});

} // namespace
} // namespace arm_differential_test
} // namespace ArmTest
