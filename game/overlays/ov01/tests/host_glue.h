// Overlay 0's game-side glue as overlay 1's panels reach it: the real
// forwarders HostForwardA and HostForwardB (overlay 0 loaded) over their
// literal words, whose targets, the glue routines behind them, are recording
// doubles at test addresses: the readiness query answers `hostBusy`, the host
// request records the value the forwarder hands on.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "game/declarations/routines.h"
#include "game/tests/fixture/call_log.h"
#include "runtime/registry.h"

namespace ov01test {

template <class Base>
class WithHostGlue : public Base {
protected:
    static constexpr fen::u32 kHostQuery = 0x02371700, kHostRequest = 0x02371710;
    static constexpr fen::u32 kHostQueryWord = 0x4B0B0B0B, kHostRequestWord = 0x4A0A0A0A;

    void UseHostGlue() {
        this->PlantOverlaySignature(0);
        this->Plant32(0x022BE6B8, kHostQuery);
        this->Plant32(0x022BE6BC, kHostQueryWord);
        this->Plant32(0x022BE644, kHostRequest);
        this->Plant32(0x022BE648, kHostRequestWord);
        this->Fake(kHostQuery, [this](fen::u32* r) {
            EXPECT_EQ(r[0], kHostQueryWord) << "the query's own word";
            return hostBusy;
        });
        this->Fake(kHostRequest, [](fen::u32* r) {
            EXPECT_EQ(r[0], kHostRequestWord) << "the request's own word";
            EXPECT_EQ(r[1], 1u);
        });
        RecompForgetLoadedOverlays();
    }
    // The value of each host request made (HostForwardA's r0), in order.
    static std::vector<fen::u32> HostRequests() {
        std::vector<fen::u32> out;
        for (const fentest::Call& c : fentest::callLog.To(kHostRequest)) out.push_back(c.r2);
        return out;
    }

    fen::u32 hostBusy = 0;
};

} // namespace ov01test
