// The firmware image record.
#pragma once

#include <vector>
#include "core/savestate.h"
#include "core/types.h"

namespace Tessarin {

class NDS;

struct FirmwareImage {
    std::vector<u8> data;
};

} // namespace Tessarin
