// The records of the ARM9 end of the ARM7 wireless driver: request blocks sent
// over FIFO tag 10, replies and indications back on the same tag. Every record
// here is shared with the ARM7 program, so the offsets are a wire format.
#pragma once

#include "game/overlays/ov00/layout.h"

namespace ov00 {

// The FIFO tag of the requests, replies and indications.
constexpr u32 kDrvFifoTag = 10;

// DrvInterface: a static record of overlay 0's data, reached through each
// routine's own literal word.
constexpr u32 kDiStarted = 0;     // u16: 1 while started
constexpr u32 kDiStaging = 4;     // u32: the DrvStaging block, 0 when finished
constexpr u32 kDiIndication = 80; // DrvIndication built for peer events

// DrvStaging: 3840 bytes, 32-byte aligned, supplied by the caller of DrvInit.
constexpr u32 kDrvStagingBytes = 3840;
constexpr u32 kDsRegionA = 0;         // u32: staging + 512, 768 bytes
constexpr u32 kDsStatus = 4;          // u32: the DrvStatus block, staging + 1280
constexpr u32 kDsWord8 = 8;           // u32: not set at start-up
constexpr u32 kDsRegionC = 12;        // u32: staging + 3328, 256 bytes
constexpr u32 kDsIndicationBuf = 16;  // u32: staging + 3584, 256 bytes the ARM7 writes indications into
constexpr u32 kDsDmaChannel = 20;     // u16
constexpr u32 kDsStatusRefresh = 22;  // u16: 0 = invalidate the whole status block on every message
constexpr u32 kDsCallbacks = 24;      // u32 x 44: completion callback per command number
constexpr u32 kDsIndicationCb = 200;  // u32: callback of indication code 128
constexpr u32 kDsPortCallbacks = 204; // u32 x 16
constexpr u32 kDsPortArgs = 268;      // u32 x 16
constexpr u32 kDsPeerMask = 332;      // u32: bit n while peer n is present
constexpr u32 kDsLinkWord = 336;      // u16
constexpr u32 kDrvRegionABytes = 768, kDrvStatusBytes = 2048, kDrvRegionCBytes = 256, kDrvIndicationBufBytes = 256;
constexpr u32 kDrvStagingHeaderBytes = 512;
constexpr u32 kDrvCommandCount = 44, kDrvPortCount = 16;

// DrvStatus: 2048 bytes written only by the ARM7; readers invalidate first.
constexpr u32 kDstState = 0;        // u16: driver state
constexpr u32 kDstWord12 = 12;      // u32: 1 = no minimum buffer sizes; command 16 refused while 0
constexpr u32 kDstWord16 = 16;      // u32: commands 18, 19 refused while 0, command 17 while 1
constexpr u32 kDstSizeA = 60;       // u16
constexpr u32 kDstSizeB = 62;       // u16
constexpr u32 kDstDataLength = 114; // u16: bytes behind a command-14 reply or a code-130 indication
constexpr u32 kDstLinkLevel = 188;  // u16
constexpr u32 kDstCountB = 248;     // u16
constexpr u32 kDstPeerBitmap = 386; // u16
constexpr u32 kDstSizeBMode = 392;  // u16
constexpr u32 kDrvSharedCopyBytes = 2000;

// DrvCmdRequest: 256 bytes; ten of them form the request ring.
constexpr u32 kDrvRequestBytes = 256, kDrvRequestCount = 10;
constexpr u32 kDrCommand = 0; // u16: command number, bit 15 set = block free
constexpr u32 kDrResult = 2;  // u16: written by the ARM7
constexpr u32 kDrParams = 4;  // u32 x n
constexpr u32 kDrvRequestFree = 0x8000;
constexpr u32 kDrvFirstIndicationCode = 44;
constexpr u32 kDrvIndHalt = 128, kDrvIndCallback = 129, kDrvIndPort = 130;

// DrvIndication: the 68-byte port indication record.
constexpr u32 kDrvIndicationBytes = 68;
constexpr u32 kDiCode = 0, kDiResult = 2, kDiEvent = 4, kDiPort = 6, kDiData = 8, kDiWord12 = 12, kDiHalf16 = 16,
              kDiPeer = 18, kDiAddress = 20, kDiConstant = 26, kDiPortArg = 28, kDiLinkWord = 32, kDiPeerMask = 34,
              kDiBlock = 36, kDiValue = 60, kDiValueA = 64, kDiValueB = 66;
constexpr u32 kDrvBlockBytes = 24;
constexpr u32 kDrvEventPeerJoined = 7, kDrvEventPeerLeft = 9, kDrvEventLinkLost = 26, kDrvEventPortRegistered = 25;

// Literal words naming the interface's statics.
constexpr u32 kDrvInitInterfacePool = 0x022BE98C, kDrvStartupInterfacePool = 0x022BEB60,
              kDrvStartupQueuePool = 0x022BEB64, kDrvStartupQueueBufferPool = 0x022BEB68,
              kDrvStartupRequestsPool = 0x022BEB6C, kDrvStartupHandlerPool = 0x022BEB70,
              kDrvFinishInterfacePool = 0x022BEBE0, kDrvSetCallbackInterfacePool = 0x022BEBF8,
              kDrvFetchQueuePool = 0x022BEC50, kDrvSubmitQueuePool = 0x022BECFC, kDrvSubmitCopyQueuePool = 0x022BED6C,
              kDrvStagingInterfacePool = 0x022BED7C, kDrvQueryInterfacePool = 0x022BED98,
              kDrvCheckActiveInterfacePool = 0x022BEDE0, kDrvBeginInterfacePool = 0x022BEE74,
              kDrvReplyInterfacePool = 0x022BF210, kDrvReplyIndicationPool = 0x022BF214,
              kDrvReplyConstantPool = 0x022BF218, kDrvReplyIndAddressPool = 0x022BF21C,
              kDrvReplyIndBlockPool = 0x022BF220, kDrvReplyFlagPool = 0x022BF23C,
              kDrvStatusBlockInterfacePool = 0x022BF260, kDrvLinkWordInterfacePool = 0x022BF290,
              kDrvPeerMaskInterfacePool = 0x022BF2C0, kDrvPortConstantPool = 0x022BF3DC,
              kDrvStatusWordPool = 0x022BF65C;

// A driver call's result: done, accepted (the completion callback follows),
// not ready yet, no free request block.
constexpr u32 kDrvResultDone = 0, kDrvResultAccepted = 2, kDrvResultNotReady = 4, kDrvResultNoBlock = 8;

} // namespace ov00
