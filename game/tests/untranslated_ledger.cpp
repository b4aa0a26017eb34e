// The ledger of declared routines that have no registry row in the program
// (game/declarations/untranslated.tsv): every declared routine is either
// registered in the linked program or listed with its reason, never both.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "game/tests/program_link.h"
#include "runtime/recomp.h"
#include "test_paths.h"

namespace untranslated_ledger_test {
namespace {

constexpr const char* kHeader = "address\toverlay\tname\treason\tmissing\tsearched";
const std::set<std::string> kReasons = {"callee-without-address", "callees-found",         "pool-cell-not-given",
                                        "data-not-given",         "interpreted-by-design", "contradiction"};
const std::set<std::string> kSearches = {"name", "address", "alias", "contract", "pool-word", "field", "caller"};

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

bool ParseAddress(const std::string& text, std::uint32_t& address) {
    if (text.size() != 10 || text.compare(0, 2, "0x") != 0) return false;
    for (char c : text.substr(2))
        if (!(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'F')) return false;
    address = static_cast<std::uint32_t>(std::stoul(text.substr(2), nullptr, 16));
    return true;
}

std::string Hex(std::uint32_t value) {
    char text[11];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// "main" first, then the overlays by number; -1 for anything else.
int OverlayOrder(const std::string& overlay) {
    if (overlay == "main") return 0;
    if (overlay.empty() || overlay.size() > 2 || overlay.find_first_not_of("0123456789") != std::string::npos ||
        (overlay.size() == 2 && overlay[0] == '0'))
        return -1;
    int n = std::stoi(overlay);
    return n <= 34 ? n + 1 : -1;
}

struct Entry {
    std::uint32_t address = 0;
    std::string overlay, name, reason, missing, searched;
};

// What is wrong with one ledger line, or "" when nothing is.
std::string RowProblem(const std::string& line, Entry& entry) {
    std::vector<std::string> f = Split(line, '\t');
    if (f.size() != 6) return "not 6 fields";
    if (!ParseAddress(f[0], entry.address)) return "address not written 0xXXXXXXXX";
    if (OverlayOrder(f[1]) < 0) return "overlay neither main nor 0-34";
    if (f[2].empty()) return "no name";
    if (!kReasons.count(f[3])) return "unknown reason '" + f[3] + "'";
    if (f[4].find_first_not_of(' ') == std::string::npos) return "no missing item";
    for (const std::string& part : Split(f[4], ';'))
        if (part.find_first_not_of(' ') == std::string::npos) return "an empty item in the missing list";
    if (f[5].empty()) return "no search named";
    for (const std::string& search : Split(f[5], ','))
        if (!kSearches.count(search)) return "unknown search '" + search + "'";
    entry.overlay = f[1];
    entry.name = f[2];
    entry.reason = f[3];
    entry.missing = f[4];
    entry.searched = f[5];
    return "";
}

TEST(UntranslatedLedger, MalformedRowsAreRefused) {
    const char* bad[] = {
        "0x0233CFD4\t3\tOv3GameStateOk\tcallee-without-address\tGameStageCheck",
        "0x233CFD4\t3\tOv3GameStateOk\tcallee-without-address\tGameStageCheck\tname",
        "0x0233cfd4\t3\tOv3GameStateOk\tcallee-without-address\tGameStageCheck\tname",
        "0x0233CFD4\t35\tOv3GameStateOk\tcallee-without-address\tGameStageCheck\tname",
        "0x0233CFD4\t03\tOv3GameStateOk\tcallee-without-address\tGameStageCheck\tname",
        "0x0233CFD4\t3\t\tcallee-without-address\tGameStageCheck\tname",
        "0x0233CFD4\t3\tOv3GameStateOk\tno-reason\tGameStageCheck\tname",
        "0x0233CFD4\t3\tOv3GameStateOk\tcallee-without-address\t\tname",
        "0x0233CFD4\t3\tOv3GameStateOk\tcallee-without-address\t \tname",
        "0x0233CFD4\t3\tOv3GameStateOk\tcallee-without-address\tGameStageCheck; \tname",
        "0x0233CFD4\t3\tOv3GameStateOk\tcallee-without-address\tGameStageCheck\t",
        "0x0233CFD4\t3\tOv3GameStateOk\tcallee-without-address\tGameStageCheck\tname,guess",
    };
    for (const char* line : bad) {
        Entry entry;
        EXPECT_NE(RowProblem(line, entry), "") << line;
    }
    Entry entry;
    EXPECT_EQ(
        RowProblem("0x0233CFD4\t3\tOv3GameStateOk\tcallee-without-address\tGameStageCheck\tname,contract", entry),
        "");
}

std::vector<Entry> ReadLedger() {
    std::ifstream in(FEN_DECLARATIONS_LEDGER);
    EXPECT_TRUE(in) << FEN_DECLARATIONS_LEDGER;
    std::vector<Entry> entries;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        if (++number == 1) {
            EXPECT_EQ(line, kHeader);
            continue;
        }
        Entry entry;
        std::string problem = RowProblem(line, entry);
        if (problem.empty())
            entries.push_back(entry);
        else
            ADD_FAILURE() << "untranslated.tsv line " << number << ": " << problem << ": " << line;
    }
    return entries;
}

struct Declared {
    std::string name;
    std::uint32_t address = 0;
    std::string overlay;
};

std::vector<Declared> ReadDeclarations() {
    std::ifstream in(FEN_DECLARATIONS_TABLE);
    EXPECT_TRUE(in) << FEN_DECLARATIONS_TABLE;
    std::vector<Declared> rows;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f = Split(line, '\t');
        Declared row;
        if (f.size() < 3 || !ParseAddress(f[1], row.address)) {
            ADD_FAILURE() << "routines.tsv: " << line;
            continue;
        }
        row.name = f[0];
        row.overlay = f[2];
        rows.push_back(row);
    }
    return rows;
}

// The registry rows of the program as linked (the translated game and the
// runtime's hooks), read from its fen_registry section: (address, overlay).
std::set<std::pair<std::uint32_t, std::string>> ProgramRegistry() {
    std::set<std::pair<std::uint32_t, std::string>> rows;
    std::ifstream in(FEN_GAME_PROGRAM, std::ios::binary | std::ios::ate);
    std::vector<char> image(in ? static_cast<std::size_t>(in.tellg()) : 0);
    in.seekg(0);
    in.read(image.data(), static_cast<std::streamsize>(image.size()));
    Elf64_Ehdr header;
    if (image.size() < sizeof header || std::memcmp(image.data(), ELFMAG, SELFMAG) != 0 ||
        image[EI_CLASS] != ELFCLASS64) {
        ADD_FAILURE() << "not a 64-bit ELF program: " << FEN_GAME_PROGRAM;
        return rows;
    }
    std::memcpy(&header, image.data(), sizeof header);
    auto section = [&](std::size_t i) {
        Elf64_Shdr s{};
        std::size_t at = header.e_shoff + i * header.e_shentsize;
        if (at + sizeof s <= image.size()) std::memcpy(&s, image.data() + at, sizeof s);
        return s;
    };
    const Elf64_Shdr names = section(header.e_shstrndx);
    for (std::size_t i = 0; i < header.e_shnum; i++) {
        const Elf64_Shdr s = section(i);
        if (names.sh_offset + s.sh_name >= image.size() ||
            std::strcmp(image.data() + names.sh_offset + s.sh_name, "fen_registry") != 0)
            continue;
        EXPECT_EQ(s.sh_size % sizeof(RegistryEntry), 0u);
        EXPECT_LE(s.sh_offset + s.sh_size, image.size());
        for (std::size_t at = 0; at + sizeof(RegistryEntry) <= s.sh_size; at += sizeof(RegistryEntry)) {
            RegistryEntry e;
            std::memcpy(&e, image.data() + s.sh_offset + at, sizeof e);
            rows.insert({e.address, e.overlay == kMainProgram ? "main" : std::to_string(e.overlay)});
        }
    }
    EXPECT_FALSE(rows.empty()) << "no fen_registry section in " << FEN_GAME_PROGRAM;
    return rows;
}

TEST(UntranslatedLedger, RowsAreSortedUniqueAndDeclared) {
    const std::vector<Entry> entries = ReadLedger();
    std::map<std::string, Declared> declared;
    for (const Declared& row : ReadDeclarations()) declared[row.name] = row;
    std::set<std::string> names;
    for (std::size_t i = 0; i < entries.size(); i++) {
        const Entry& e = entries[i];
        SCOPED_TRACE(e.name);
        EXPECT_TRUE(names.insert(e.name).second) << "listed twice";
        auto it = declared.find(e.name);
        if (it == declared.end()) {
            ADD_FAILURE() << "not a routine of routines.tsv";
        } else {
            EXPECT_EQ(Hex(e.address), Hex(it->second.address));
            EXPECT_EQ(e.overlay, it->second.overlay);
        }
        if (i > 0) {
            const Entry& p = entries[i - 1];
            EXPECT_LT(std::make_tuple(OverlayOrder(p.overlay), p.address),
                      std::make_tuple(OverlayOrder(e.overlay), e.address))
                << "out of order after " << p.name;
        }
    }
}

TEST(UntranslatedLedger, EveryDeclaredRoutineIsRegisteredOrListed) {
    if (!FEN_PROGRAM_LINKED_FIRST)
        GTEST_SKIP() << "this build links the tests without the program (FEN_GAME_TESTS_AFTER_PROGRAM is off): "
                        "there is no current registry to check the ledger against";
    const auto registered = ProgramRegistry();
    std::set<std::pair<std::uint32_t, std::string>> listed;
    for (const Entry& e : ReadLedger()) listed.insert({e.address, e.overlay});
    for (const Declared& row : ReadDeclarations()) {
        const auto key = std::make_pair(row.address, row.overlay);
        const bool isRegistered = registered.count(key) != 0, isListed = listed.count(key) != 0;
        if (isRegistered && isListed) {
            ADD_FAILURE() << row.name << " is registered and listed as untranslated";
        } else if (!isRegistered && !isListed) {
            ADD_FAILURE() << row.name << " (overlay " << row.overlay << ") has no registry row and is not listed";
        }
    }
}

// The README tells users how many routines run interpreted and why: its
// figures are this file's.
TEST(UntranslatedLedger, ReadmeCountsAreTheLedgers) {
    std::ifstream in(FEN_TOP_README);
    ASSERT_TRUE(in) << FEN_TOP_README;
    std::string text, word;
    while (in >> word) text += word + " ";
    std::map<std::string, int> counts;
    int total = 0;
    for (const Entry& e : ReadLedger()) {
        counts[e.reason]++;
        total++;
    }
    auto number = [](int n) {
        std::string digits = std::to_string(n);
        for (int at = int(digits.size()) - 3; at > 0; at -= 3) digits.insert(at, ",");
        return digits;
    };
    const std::pair<std::string, std::string> phrases[] = {
        {"", "The " + number(total) + " routines listed in"},
        {"pool-cell-not-given", "ROM, each with what was missing to write it: " +
                                    number(counts["pool-cell-not-given"]) + " read a literal-pool word"},
        {"callee-without-address", number(counts["callee-without-address"]) + " call a routine whose address"},
        {"callees-found", number(counts["callees-found"]) + (counts["callees-found"] == 1 ? " waits" : " wait") +
                              " only to be written (every routine"},
        {"data-not-given", number(counts["data-not-given"]) + " need data that is not known"},
        {"interpreted-by-design", number(counts["interpreted-by-design"]) + " are meant to run interpreted"},
        {"contradiction", number(counts["contradiction"]) + (counts["contradiction"] == 1 ? " is" : " are") +
                              " described in two ways"},
    };
    for (const auto& [reason, phrase] : phrases)
        EXPECT_NE(text.find(phrase), std::string::npos) << "README.md should say \"" << phrase << "\"";
}

} // namespace
} // namespace untranslated_ledger_test
