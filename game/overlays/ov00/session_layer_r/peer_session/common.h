// What layer R's session routines share: their context, read through the
// service globals' word.
#pragma once

#include "game/overlays/ov00/service_client_q/service_layer/svcq_layout.h"

namespace ov00::svcr {

inline u32 Context(u32* r) { return fen::Ld32(r, fen::Ld32(r, kSvcGlobalsPoolGet) + kSvcGlobalsContext); }

} // namespace ov00::svcr
