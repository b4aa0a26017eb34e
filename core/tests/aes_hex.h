// Hex text to bytes for the crypto and storage tests' typed-in vectors.
#pragma once

#include <string>
#include <vector>

#include "core/types.h"

namespace Tessarin::testing {

inline std::vector<u8> Hex(const std::string& text) {
    std::vector<u8> out;
    int high = -1;
    for (char c : text) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(u8(high << 4 | v));
            high = -1;
        }
    }
    return out;
}

} // namespace Tessarin::testing
