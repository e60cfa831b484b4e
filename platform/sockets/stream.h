// Calls on stream sockets beyond the Windows set: gathered sends, where several buffers leave
// in one call, in order (a frame's header and its payload from where the caller keeps them),
// and receives that also tell how many bytes are still queued behind the ones taken.
#pragma once

#include <cstdint>

#include "platform/sockets/sockets.h"

// A buffer of a gathered send (the order of the Windows sockets 2 record: length, then bytes).
struct WSABUF {
    uint32_t len;
    char* buf;
};

// Sends the buffers in order in one call, as far as the socket takes them (at most 16 buffers);
// the number of bytes taken, or SOCKET_ERROR.
int SendGathered(SOCKET s, const WSABUF* buffers, uint32_t count);

// Asks the system to report, with every ReceiveCounting on this stream socket, how many bytes
// are still queued. 0 when it will; SOCKET_ERROR when the system cannot (the receives then
// report -1).
int ReportQueuedBytes(SOCKET s);
// recv with no flags, which also sets *queued to the bytes still queued after the ones taken,
// or to -1 when the socket does not report them (nothing asked, or an older system).
int ReceiveCounting(SOCKET s, char* buffer, int length, int* queued);
