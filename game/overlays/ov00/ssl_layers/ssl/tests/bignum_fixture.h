// The big-number tests' fixture: overlay 0 loaded, the squaring's doubling
// threshold behind its word, numbers planted and read back as digit vectors.
#pragma once

#include <gtest/gtest.h>

#include "game/declarations/hooks.h"
#include "game/overlays/ov00/ssl_layers/ssl/ssl_layout.h"
#include "game/overlays/ov00/ssl_layers/ssl/tests/bignum_model.h"
#include "game/tests/fixture/call_log.h"
#include "game/tests/fixture/game_test.h"

namespace bntest {
using namespace ov00;
using namespace bnmodel;

// A number's digits as the bytes they take in memory, low digit first.
inline fentest::ChangedBytes DigitsAt(u32 at, const Num& n) {
    std::vector<u8> bytes;
    for (u32 d : n) bytes.push_back(static_cast<u8>(d)), bytes.push_back(static_cast<u8>(d >> 8));
    return {at, bytes};
}

class SslBigNumberTest : public fentest::GameTest {
protected:
    static constexpr u32 kA = 0x02100000, kB = 0x02100400, kR = 0x02100800, kBytes = 0x02100C00;

    void SetUp() override {
        fentest::GameTest::SetUp();
        PlantOverlaySignature(0);
        // Doubling 2p and adding one more digit must stay within 32 bits.
        Plant32(kBnSquareThresholdPool, 0x7FFF7FFF);
        Plant32(kBnDigitMaxPool, 0xFFFF);
        // The test registry holds the game's rows only: the 64-bit division
        // hook as the runtime's works it out.
        Double(HookDivU64_routine.address, [] {
            fentest::UnsignedDivide64(recomp.regs);
            fen::ReturnToLr();
        });
    }
    void Put(u32 at, const Num& n) {
        for (size_t i = 0; i < n.size(); i++) Put16(at + 2 * static_cast<u32>(i), n[i]);
    }
    Num Get(u32 at, size_t n) {
        Num v(n);
        for (size_t i = 0; i < n; i++) v[i] = Peek16(at + 2 * static_cast<u32>(i));
        return v;
    }
    s32 CallS(const fen::Routine& routine, std::initializer_list<u32> args) {
        return static_cast<s32>(Call(routine, args).r0);
    }
};

} // namespace bntest
