// The small tree of the file-table tests, its name table in the console's
// layout, and one table of paths that checks every rule of the path grammar,
// shared by the memory-archive and ROM-archive tests.
#pragma once

#include <string>
#include <vector>

#include "runtime/kit.h"

namespace fstest {

using fen::u16;
using fen::u32;
using fen::u8;

inline constexpr u32 kDirIdBits = 0xF000;

struct Node {
    std::string name;
    bool dir;
    u32 index; // directory index for a sub-directory
};
struct Dir {
    u16 parent, firstId;
    std::vector<Node> entries;
};

// The tree:  /readme.txt(10) /Data.bin(11) /\xC9t(12) /a/ /levels/
//            /a/b(13) /a/deep/ /levels/map01.dat(14) /levels/<127 x 'n'>(15) /a/deep/x(16)
inline std::vector<Dir> Tree() {
    // clang-format off
    return {
        {4, 10, {{"readme.txt", false, 0}, {"Data.bin", false, 0}, {"\xC9t", false, 0}, {"a", true, 1}, {"levels", true, 2}}},
        {0, 13, {{"b", false, 0}, {"deep", true, 3}}},
        {0, 14, {{"map01.dat", false, 0}, {std::string(127, 'n'), false, 0}}},
        {1, 16, {{"x", false, 0}}},
    };
    // clang-format on
}

// Writes a name table in the console's layout: directory records, then entry lists.
inline std::vector<u8> BuildNameTable(const std::vector<Dir>& dirs) {
    std::vector<u8> t(8 * dirs.size());
    for (size_t d = 0; d < dirs.size(); d++) {
        const u32 list = static_cast<u32>(t.size());
        for (int k = 0; k < 4; k++) t[8 * d + k] = static_cast<u8>(list >> (8 * k));
        t[8 * d + 4] = static_cast<u8>(dirs[d].firstId), t[8 * d + 5] = static_cast<u8>(dirs[d].firstId >> 8);
        t[8 * d + 6] = static_cast<u8>(dirs[d].parent), t[8 * d + 7] = static_cast<u8>(dirs[d].parent >> 8);
        for (const Node& n : dirs[d].entries) {
            t.push_back(static_cast<u8>(n.name.size() | (n.dir ? 0x80 : 0)));
            t.insert(t.end(), n.name.begin(), n.name.end());
            if (n.dir)
                t.push_back(static_cast<u8>(n.index)), t.push_back(static_cast<u8>((kDirIdBits | n.index) >> 8));
        }
        t.push_back(0);
    }
    return t;
}

// The tree's file ids end below this (its files are 10 to 16).
inline constexpr u32 kFileIdEnd = 17;

struct PathCase {
    std::string path;
    bool wantDir;
    u32 result, value; // 0 found, 1 not; the file id, or the directory index when a directory is wanted
};

// Paths relative to the root: separators, '.', '..', case, lengths, trailing
// separators and file/directory kinds.
inline std::vector<PathCase> PathCases() {
    const std::string long127(127, 'n'), long128(128, 'n');
    return {
        {"readme.txt", false, 0, 10},
        {"README.TXT", false, 0, 10},
        {"data.bin", false, 0, 11},
        {"\xC9t", false, 0, 12},
        {"\xE9t", false, 1, 0},
        {"a/b", false, 0, 13},
        {"a\\b", false, 0, 13},
        {"a/deep/x", false, 0, 16},
        {"a/deep/", true, 0, 3},
        {"a/deep", true, 0, 3},
        {"a/deep/", false, 1, 0},
        {"a/b/", true, 1, 0},
        {"a/b", true, 1, 0},
        {"a", false, 1, 0},
        {"a//b", false, 1, 0},
        {"a/../data.bin", false, 0, 11},
        {"../readme.txt", false, 0, 10},
        {"a/deep/../../levels/map01.dat", false, 0, 14},
        {"./a/./b", false, 0, 13},
        {"", true, 0, 0},
        {"", false, 1, 0},
        {"levels/" + long127, false, 0, 15},
        {"levels/" + long128, false, 1, 0},
        {"missing", false, 1, 0},
        {".hidden", false, 1, 0},
        {"q./readme.txt", false, 1, 0}, // a two-letter name ending in a dot is no parent step: only ".." is
    };
}

} // namespace fstest
