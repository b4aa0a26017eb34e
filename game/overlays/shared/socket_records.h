// The socket records that overlay 0's socket layer and upper library and
// overlay 2's peer library share: the socket address `SockAddr` and the poll
// record `ULibPollRecord`, both laid out by the socket API they call.
#pragma once

#include "runtime/kit.h"

namespace sockrec {
using fen::u32;

// SockAddr: 8 bytes.
// fields SockAddr (kSa, 8 bytes)
constexpr u32 kSaLength = 0;  // u8: 8
constexpr u32 kSaFamily = 1;  // u8: 2, IPv4
constexpr u32 kSaPort = 2;    // u16 (also u8): network order; some callers write it byte by byte
constexpr u32 kSaAddress = 4; // u32: the IPv4 address
// end fields
constexpr u32 kSockAddrBytes = 8;

// ULibPollRecord: 8 bytes, one a socket in a poll's array.
// fields ULibPollRecord (kPoll, 8 bytes)
constexpr u32 kPollSocket = 0;    // u32: the socket descriptor
constexpr u32 kPollRequested = 4; // u16: the events asked for
constexpr u32 kPollReturned = 6;  // u16: the events that came
// end fields
constexpr u32 kPollRecordBytes = 8;

} // namespace sockrec
