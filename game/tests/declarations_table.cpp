// The declarations table: its generated headers, the table file itself and the
// generator's refusal of a bad table.
#include "game/declarations/routines.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "test_paths.h"

namespace declarations_table_test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t kMain = 0xFF;

// Rows of different kinds: main program, Thumb, ITCM, several overlays at one
// load address, a second address of a routine registered twice, a B twin.
TEST(DeclarationsHeaders, KnownRowsCarryAddressOverlayAndThumbBit) {
    struct Case {
        const char* name;
        fen::Routine declared;
        std::uint32_t address;
        std::uint8_t overlay;
    };
    const Case cases[] = {
        {"TaskSystemInit", TaskSystemInit_routine, 0x020024E4, kMain},
        {"StartEntry", StartEntry_routine, 0x02000800, kMain},
        {"BiosWaitByLoop", BiosWaitByLoop_routine, 0x02000088 | 1, kMain},
        {"SysResetItcmEntry", SysResetItcmEntry_routine, 0x01FF97CC, kMain},
        {"TlibMessageStep", TlibMessageStep_routine, 0x0232DD8C | 1, 2},
        {"Ov4GetMode", Ov4GetMode_routine, 0x0233CAA8, 4},
        {"Ov6GetMode", Ov6GetMode_routine, 0x0233CAA8, 6},
        {"Ov19Head", Ov19Head_routine, 0x0238A140, 19},
        {"Ov22PickOpenB", Ov22PickOpenB_routine, 0x0238A78C, 22},
        {"EntityExists_at_02315118", EntityExists_at_02315118_routine, 0x02315118, 29},
        {"EntityExists_at_02318D34", EntityExists_at_02318D34_routine, 0x02318D34, 29},
        {"GenerateStandardLayout", GenerateStandardLayout_routine, 0x0233B028, 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.declared.address, c.address);
        EXPECT_EQ(c.declared.overlay, c.overlay);
    }
}

struct Row {
    std::string name;
    std::uint32_t address = 0;
    std::uint8_t overlay = 0;
    bool thumb = false;
    int line = 0;
};

std::vector<Row> ReadTable(const std::string& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::vector<Row> rows;
    std::string text;
    int line = 0;
    while (std::getline(in, text)) {
        if (++line == 1 || text.empty()) continue;
        std::istringstream fields(text);
        std::string name, address, overlay, thumb;
        if (!std::getline(fields, name, '\t') || !std::getline(fields, address, '\t') ||
            !std::getline(fields, overlay, '\t') || !std::getline(fields, thumb, '\t')) {
            ADD_FAILURE() << "line " << line << ": " << text;
            continue;
        }
        Row row;
        row.name = name;
        row.address = static_cast<std::uint32_t>(std::stoul(address, nullptr, 16));
        row.overlay = overlay == "main" ? kMain : static_cast<std::uint8_t>(std::stoi(overlay));
        row.thumb = thumb == "1";
        row.line = line;
        rows.push_back(row);
    }
    return rows;
}

// Where each overlay is loaded; an overlay's code never lies below it.
std::uint32_t LoadAddress(std::uint8_t overlay) {
    switch (overlay) {
    case 0:
    case 10: return 0x022BCA80;
    case 1:
    case 2: return 0x02329520;
    case 11:
    case 29:
    case 34: return 0x022DC240;
    case 30:
    case 31: return 0x02382820;
    default: return overlay >= 3 && overlay <= 9 ? 0x0233CA80 : 0x0238A140;
    }
}

TEST(DeclarationsTable, OneNamePerAddressAndOverlayAndOneAddressPerName) {
    const std::vector<Row> rows = ReadTable(FEN_DECLARATIONS_TABLE);
    ASSERT_GT(rows.size(), 11000u);
    std::map<std::pair<std::uint32_t, std::uint8_t>, std::string> byKey;
    std::map<std::string, int> byName;
    for (const Row& r : rows) {
        const auto [it, fresh] = byKey.emplace(std::make_pair(r.address, r.overlay), r.name);
        EXPECT_TRUE(fresh) << "line " << r.line << ": " << r.name << " and " << it->second << " share 0x" << std::hex
                           << r.address << std::dec << " in overlay " << int(r.overlay);
        const auto [nameIt, freshName] = byName.emplace(r.name, r.line);
        EXPECT_TRUE(freshName) << "line " << r.line << ": " << r.name << " already on line " << nameIt->second;
    }
}

TEST(DeclarationsTable, EveryRoutineLiesWhereItsOverlayOrTheMainProgramIsLoaded) {
    for (const Row& r : ReadTable(FEN_DECLARATIONS_TABLE)) {
        SCOPED_TRACE(r.name);
        if (r.overlay == kMain) {
            const bool itcm = r.address >= 0x01FF8000 && r.address < 0x01FFC000;
            const bool ram = r.address >= 0x02000000 && r.address < 0x022BCA80;
            EXPECT_TRUE(itcm || ram) << std::hex << r.address;
        } else {
            EXPECT_LE(r.overlay, 34);
            EXPECT_GE(r.address, LoadAddress(r.overlay)) << std::hex << r.address;
            EXPECT_LT(r.address, 0x023A0000u) << std::hex << r.address;
        }
        // Thumb code exists only in the main program and overlay 2.
        if (r.thumb) {
            EXPECT_TRUE(r.overlay == kMain || r.overlay == 2);
        }
        EXPECT_EQ(r.address & (r.thumb ? 1u : 3u), 0u) << std::hex << r.address;
    }
}

// aliases.tsv lists the other names a routine goes by; each must point at a row
// of the table under the name the table keeps.
TEST(DeclarationsTable, EveryAliasRowNamesADeclaredRoutine) {
    std::map<std::string, std::pair<std::uint32_t, std::uint8_t>> declared;
    for (const Row& r : ReadTable(FEN_DECLARATIONS_TABLE)) declared[r.name] = {r.address, r.overlay};
    const std::vector<Row> aliases = ReadTable(FEN_DECLARATIONS_ALIASES);
    EXPECT_FALSE(aliases.empty());
    for (const Row& a : aliases) {
        const auto it = declared.find(a.name);
        ASSERT_NE(it, declared.end()) << "line " << a.line << ": " << a.name;
        EXPECT_EQ(it->second, std::make_pair(a.address, a.overlay)) << "line " << a.line << ": " << a.name;
    }
}

int RunGenerator(const fs::path& table, const fs::path& out, std::string& log) {
    const fs::path logFile = out / "generator.log";
    const std::string command = std::string("\"") + FEN_CMAKE_COMMAND + "\" -DTABLE=\"" + table.string() +
                                "\" -DOUT_DIR=\"" + out.string() + "\" -P \"" + FEN_DECLARATIONS_SCRIPT + "\" >\"" +
                                logFile.string() + "\" 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(logFile);
    log.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return status;
}

fs::path ScratchDir(const std::string& name) {
    const fs::path dir = fs::temp_directory_path() / ("fen_declarations_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr const char* kHeader = "name\taddress\toverlay\tthumb\n";

TEST(DeclarationsGenerator, RefusesABadTableAndSaysWhy) {
    struct Case {
        const char* what;
        const char* rows;
        const char* message;
    };
    const Case cases[] = {
        {"two names at one address", "A\t0x02000000\tmain\t0\nB\t0x02000000\tmain\t0\n", "already belongs to A"},
        {"one name twice", "A\t0x02000000\tmain\t0\nA\t0x02000004\tmain\t0\n", "name A is already used"},
        {"a word-aligned ARM routine", "A\t0x02000002\tmain\t0\n", "starts on a word"},
        {"a halfword-aligned Thumb routine", "A\t0x02000001\tmain\t1\n", "starts on a halfword"},
        {"an overlay that does not exist", "A\t0x02300000\t35\t0\n", "overlay 35 does not exist"},
        {"a short address", "A\t0x2000000\tmain\t0\n", "8 hex digits"},
        {"a missing column", "A\t0x02000000\tmain\n", "expected name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = ScratchDir("bad");
        std::ofstream(dir / "table.tsv") << kHeader << c.rows;
        std::string log;
        EXPECT_NE(RunGenerator(dir / "table.tsv", dir, log), 0);
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_FALSE(fs::exists(dir / "game/declarations/routines.h"));
    }
}

TEST(DeclarationsGenerator, WritesOneHeaderPerOverlayAndTheUmbrella) {
    const fs::path dir = ScratchDir("good");
    // One address in two overlays is two routines.
    std::ofstream(dir / "table.tsv") << kHeader
                                     << "Main1\t0x02000800\tmain\t0\n"
                                        "Thumb1\t0x02000088\tmain\t1\n"
                                        "Ov3A\t0x0233CAA8\t3\t0\n"
                                        "Ov4A\t0x0233CAA8\t4\t0\n";
    std::string log;
    ASSERT_EQ(RunGenerator(dir / "table.tsv", dir, log), 0) << log;
    const fs::path out = dir / "game/declarations";
    EXPECT_NE(ReadFile(out / "main.h").find("FEN_ROUTINE(Main1, 0x02000800, 0xFF, 0);"), std::string::npos);
    EXPECT_NE(ReadFile(out / "main.h").find("FEN_ROUTINE(Thumb1, 0x02000088, 0xFF, 1);"), std::string::npos);
    EXPECT_NE(ReadFile(out / "ov03.h").find("FEN_ROUTINE(Ov3A, 0x0233CAA8, 3, 0);"), std::string::npos);
    EXPECT_EQ(ReadFile(out / "ov03.h").find("Ov4A"), std::string::npos);
    const std::string umbrella = ReadFile(out / "routines.h");
    for (const char* header : {"main.h", "ov03.h", "ov04.h"})
        EXPECT_NE(umbrella.find(std::string("game/declarations/") + header), std::string::npos) << header;
    EXPECT_FALSE(fs::exists(out / "ov05.h"));
}

} // namespace
} // namespace declarations_table_test
