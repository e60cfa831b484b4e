// The POSIX side of the sockets layer, in plain types, so that the Windows-named declarations of
// sockets.h and the POSIX headers never meet in one file. Addresses are 16-byte IPv4 socket
// addresses, whose layout is the same on both sides. Failures return -1 and record the error.
#pragma once

#include <cstdint>

namespace sockshim {

// Options and commands, in the shim's own numbering.
enum Option { kReuseAddress, kBroadcast, kNoDelay };
enum Shutdown { kShutReceive, kShutSend, kShutBoth };

int Socket(int type);  // SOCK_STREAM 1 or SOCK_DGRAM 2 of the Windows numbering
int Bind(int fd, const void* address, int length);
int Listen(int fd, bool systemMaximum, int backlog);
int Accept(int fd, void* address, int* length);
int Connect(int fd, const void* address, int length);
int Send(int fd, const void* data, int length);
// The pieces in order, in one call (scatter-gather); the bytes taken in all.
int SendGather(int fd, const void* const* data, const int* lengths, int count);
int Recv(int fd, void* data, int length);
// Recv that also gives the bytes still queued behind the ones taken (-1: not reported; the
// socket reports them once ReportQueued was called on it).
int RecvCounting(int fd, void* data, int length, int* queued);
int ReportQueued(int fd);
int SendTo(int fd, const void* data, int length, const void* address, int addressLength);
int RecvFrom(int fd, void* data, int length, void* address, int* addressLength);
int ShutdownSocket(int fd, Shutdown how);
int Close(int fd);
int SetNonBlocking(int fd, bool on);
int SetOption(int fd, Option option, int value);
int GetSockName(int fd, void* address, int* length);
// The socket's pending error as a Windows sockets code (0 when none), cleared by the call; -1
// when it cannot be read.
int TakePendingError(int fd);

// One socket of a readiness query; events and revents are PollEvent bits. A negative fd is
// skipped.
enum PollEvent : short { kPollRead = 1, kPollWrite = 2, kPollError = 4, kPollHangUp = 8, kPollInvalid = 16 };
struct PollEntry {
    int fd;
    short events;
    short revents;
};
// poll() over the entries (EINTR retried only when nothing is waited for): the number with
// events, 0 on timeout, -1 on failure.
int Poll(PollEntry* entries, int count, int timeoutMs);
// Network-order IPv4 address of dotted text; false when it is not one.
bool ParseAddress(const char* text, uint32_t* address);
// Up to `capacity` network-order IPv4 addresses of a host name; the count, or -1.
int Resolve(const char* name, uint32_t* addresses, int capacity);

// The last error of the calling thread, as a Windows sockets code.
int LastError();
void SetLastError(int error);

}  // namespace sockshim
