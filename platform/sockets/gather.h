// Gathered sends: several buffers leave in one call, in order (a frame's header and its
// payload from where the caller keeps them).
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
