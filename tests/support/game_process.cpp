/*
 * Plays a real program for a test: runs it in a throwaway folder on an X display, feeds it keys
 * and mouse motion, and reads back its pictures and log. GameProcess::Start copies the data,
 * starts a private Xvfb unless a display was named, and spawns the binary; WaitForWindow then
 * finds and focuses the window that Shot and MovePointer work on. Input goes out through Tool, one
 * xdotool process a call, while pictures come from libX11 through GrabWindow. Log reads the file
 * afresh at each call. Reap collects the exit status once into exitCode_, which Running, Wait and
 * Stop share.
 */
#include "tests/support/game_process.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

namespace gameprocess {

using Clock = std::chrono::steady_clock;

// Measured on the steady clock, so setting the machine's time neither shortens nor stretches a
// timeout.
double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A file that is missing or cannot be opened gives an empty string, the same as an empty file, so
// Log and Output can be called before the program has written anything.
std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Our environment with the entries replaced or added, as "NAME=value" strings.
std::vector<std::string> MakeEnvironment(const std::vector<std::pair<std::string, std::string>>& changes) {
    // Keyed by name so that each variable comes out once; two entries of one name would leave it
    // to the child which of them it sees.
    std::map<std::string, std::string> entries;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t equals = entry.find('=');
        if (equals == std::string::npos) continue;
        // Split at the first equals sign: "A=b=c" is the name "A" with the value "b=c".
        entries[entry.substr(0, equals)] = entry.substr(equals + 1);
    }
    // Applied in order, so the later of two changes to one name wins. GameProcess::Start relies on
    // this for the caller's own variables.
    for (const auto& [name, value] : changes) entries[name] = value;
    std::vector<std::string> out;
    for (const auto& [name, value] : entries) out.push_back(name + "=" + value);
    return out;
}

// Makes the null-terminated array that the spawn calls expect. The pointers lead into the strings
// themselves, so the vector must outlive the array and must not be changed while it is in use.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Exit status as a shell gives it: the code, or 128 + the signal.
int ExitStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A program killed by SIGKILL (9) gives 137. Both kinds of ending are 0 or more, which leaves
    // -1 free to mean "no status".
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// Waits for a child; its status as ExitStatus, or -1 after the timeout (the child still runs).
int WaitChild(pid_t pid, double timeoutSeconds) {
    const auto start = Clock::now();
    for (;;) {
        int status = 0;
        // Polled, since waitpid itself takes no time limit. The child is looked at before the
        // clock is, so a timeout of 0 still collects one that has already ended.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return ExitStatus(status);
        // No such child, for instance one already collected: waiting longer would not bring a
        // status.
        if (done < 0) return -1;
        if (SecondsSince(start) >= timeoutSeconds) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool ProgramOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path != nullptr ? path : "/usr/bin:/bin");
    std::string folder;
    // Empty entries of the path are passed over, not taken as the current folder.
    while (std::getline(folders, folder, ':'))
        if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// The log file's RTF as text: each "\cfN " and the line's "\par" dropped, escapes undone.
std::string PlainFromRtf(const std::string& rtf) {
    std::string out;
    std::stringstream lines(rtf);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("\\cf", 0) != 0) continue;  // the header and the closing brace
        std::string text;
        // For example "\cf1 a\{b\par" becomes "a{b": the colour and its space go, the brace loses
        // its backslash, and "\par" ends the line.
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            if (c != '\\') {
                text += c;
                continue;
            }
            // Tested ahead of the control words, so an escaped backslash followed by "par" stays
            // text and does not end the line.
            if (i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '{' || line[i + 1] == '}')) {
                text += line[++i];
            } else if (line.compare(i, 4, "\\par") == 0) {
                break;
            } else if (line.compare(i, 3, "\\cf") == 0) {
                i += 3;
                while (i < line.size() && (std::isdigit(static_cast<unsigned char>(line[i])) || line[i] == '-')) ++i;
                // With no space after the number, steps back one so that the loop's own increment
                // lands on the character that follows, which belongs to the text.
                if (i >= line.size() || line[i] != ' ') --i;
            } else {
                // An unknown control word is kept as it stands, backslash included.
                text += c;
            }
        }
        // A last line the program has not finished writing comes out too, as far as it got and
        // with a newline added.
        out += text + "\n";
    }
    return out;
}

// -- PNG (stored deflate blocks: no compression library needed) ----------------------------------

uint32_t PngCrc(const unsigned char* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
    // Built at the first call and kept: entry n is what the eight shift steps make of the byte n,
    // so the loop below handles a whole byte at a time.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    // Returned without the final inversion, which PutPngChunk applies. A result can therefore be
    // passed back in as `crc` to go on over more bytes.
    return crc;
}

// PNG's numbers and zlib's closing checksum have the high byte first, whatever the machine's own
// order: 640 is written as 00 00 02 80.
void PutBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// `type` must have at least four characters, as exactly four are read. The length counts the data
// alone, while the checksum covers the type and the data.
void PutPngChunk(std::string& out, const char* type, const std::string& data) {
    PutBigEndian(out, static_cast<uint32_t>(data.size()));
    std::string body = std::string(type, 4) + data;
    out += body;
    PutBigEndian(out, PngCrc(reinterpret_cast<const unsigned char*>(body.data()), body.size()) ^ 0xFFFFFFFFu);
}

// -- X client library, opened at run time ---------------------------------------------------------

// The leading fields of the X client library's image record, read here (their layout is the
// library's ABI: fields in this order, C alignment).
struct XImageHead {
    // Used only through the pointer getImage returns. The library's record goes on after these
    // fields, so one must not be created or copied by this type.
    int width, height;
    int xoffset;
    int format;
    char* data;
    int byte_order;
    int bitmap_unit;
    int bitmap_bit_order;
    int bitmap_pad;
    int depth;
    // The distance from one row to the next, which may be more than the width times the pixel
    // size.
    int bytes_per_line;
    int bits_per_pixel;
    unsigned long red_mask;
    unsigned long green_mask;
    unsigned long blue_mask;
};

// The signatures are written out by hand, with the display as void* and window ids as unsigned
// long. Nothing checks them against the library, so a change here has to match its ABI exactly.
struct XClient {
    void* library = nullptr;
    void* (*openDisplay)(const char*) = nullptr;
    int (*closeDisplay)(void*) = nullptr;
    int (*getGeometry)(void*, unsigned long, unsigned long*, int*, int*, unsigned*, unsigned*, unsigned*,
                       unsigned*) = nullptr;
    XImageHead* (*getImage)(void*, unsigned long, int, int, unsigned, unsigned, unsigned long, int) = nullptr;
    int (*destroyImage)(XImageHead*) = nullptr;
    void* (*setErrorHandler)(int (*)(void*, void*)) = nullptr;
    int (*sync)(void*, int) = nullptr;
    unsigned long (*defaultRootWindow)(void*) = nullptr;
    int (*queryTree)(void*, unsigned long, unsigned long*, unsigned long*, unsigned long**, unsigned*) = nullptr;
    int (*freeData)(void*) = nullptr;

    bool Load() {
        if (library != nullptr) return true;
        // Opened by name at run time, so the tests build and link without X. Where the library is
        // missing, GrabWindow gives an empty picture and StackedWindows an empty list.
        library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return false;
        openDisplay = reinterpret_cast<decltype(openDisplay)>(dlsym(library, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<decltype(closeDisplay)>(dlsym(library, "XCloseDisplay"));
        getGeometry = reinterpret_cast<decltype(getGeometry)>(dlsym(library, "XGetGeometry"));
        getImage = reinterpret_cast<decltype(getImage)>(dlsym(library, "XGetImage"));
        destroyImage = reinterpret_cast<decltype(destroyImage)>(dlsym(library, "XDestroyImage"));
        setErrorHandler = reinterpret_cast<decltype(setErrorHandler)>(dlsym(library, "XSetErrorHandler"));
        sync = reinterpret_cast<decltype(sync)>(dlsym(library, "XSync"));
        defaultRootWindow = reinterpret_cast<decltype(defaultRootWindow)>(dlsym(library, "XDefaultRootWindow"));
        queryTree = reinterpret_cast<decltype(queryTree)>(dlsym(library, "XQueryTree"));
        freeData = reinterpret_cast<decltype(freeData)>(dlsym(library, "XFree"));
        return openDisplay && closeDisplay && getGeometry && getImage && destroyImage && setErrorHandler && sync &&
               defaultRootWindow && queryTree && freeData;
    }
};

// One client for the whole process: the library is opened at the first picture or window listing
// and stays open.
XClient& Client() {
    static XClient client;
    return client;
}

// A failed request (a window that is gone) is answered with an empty picture, not an exit.
int IgnoreXError(void*, void*) { return 0; }

// How far a colour mask's value must be shifted down: 0xFF0000 gives 16. An empty mask gives 0,
// which keeps the shift valid.
int LowestBit(unsigned long mask) {
    for (int bit = 0; bit < 64; ++bit)
        if (mask & (1ul << bit)) return bit;
    return 0;
}

// The picture of a window, or of the whole screen for window 0.
Screenshot GrabWindow(const std::string& display, unsigned long window) {
    // Stays empty on every path that fails, so a caller tests the picture itself and gets no
    // separate error.
    Screenshot shot;
    XClient& x = Client();
    if (!x.Load()) return shot;
    void* connection = x.openDisplay(display.c_str());
    if (connection == nullptr) return shot;
    // Set before the first request that names the window. Xlib's own handler ends the process on
    // an error, and the window may vanish at any moment; the handler holds for the whole process,
    // not just this connection.
    x.setErrorHandler(IgnoreXError);
    if (window == 0) window = x.defaultRootWindow(connection);
    unsigned long root = 0;
    int px = 0, py = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    constexpr unsigned long kAllPlanes = ~0ul;
    constexpr int kZPixmap = 2;
    if (x.getGeometry(connection, window, &root, &px, &py, &width, &height, &border, &depth) != 0 && width > 0 &&
        height > 0) {
        XImageHead* image = x.getImage(connection, window, 0, 0, width, height, kAllPlanes, kZPixmap);
        // Only pixels of four bytes are understood; with any other format the picture stays empty.
        if (image != nullptr && image->bits_per_pixel == 32 && image->data != nullptr) {
            shot.width = image->width;
            shot.height = image->height;
            shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
            const int rs = LowestBit(image->red_mask), gs = LowestBit(image->green_mask),
                      bs = LowestBit(image->blue_mask);
            for (int y = 0; y < shot.height; ++y) {
                const auto* row = reinterpret_cast<const unsigned char*>(image->data) +
                                  static_cast<size_t>(y) * image->bytes_per_line;
                for (int col = 0; col < shot.width; ++col) {
                    uint32_t v = 0;
                    // Copied out byte by byte, as the library's char buffer promises no alignment
                    // for a 32-bit read.
                    std::memcpy(&v, row + col * 4, 4);
                    if (image->byte_order != 0) v = __builtin_bswap32(v);  // MSBFirst
                    const uint32_t r = (v & image->red_mask) >> rs, g = (v & image->green_mask) >> gs,
                                   b = (v & image->blue_mask) >> bs;
                    // Packed as 0xRRGGBB whatever the server's masks, the form SavePng takes apart
                    // again. With the usual masks 0x00123456 splits into 0x12, 0x34 and 0x56.
                    shot.pixels[static_cast<size_t>(y) * shot.width + col] = (r << 16) | (g << 8) | b;
                }
            }
        }
        // Frees the pixels along with the record, so it comes after the copying; it is needed for
        // an image of an unsupported format as well.
        if (image != nullptr) x.destroyImage(image);
    }
    x.sync(connection, 0);
    x.closeDisplay(connection);
    return shot;
}

// Lists the direct children of the root window, the lowest first. Ids are in decimal, the form
// xdotool prints and window_ holds.
std::vector<std::string> StackedWindows(const std::string& display) {
    std::vector<std::string> stack;
    XClient& x = Client();
    if (!x.Load()) return stack;
    void* connection = x.openDisplay(display.c_str());
    if (connection == nullptr) return stack;
    x.setErrorHandler(IgnoreXError);
    unsigned long root = 0, parent = 0;
    unsigned long* children = nullptr;
    unsigned count = 0;
    // The server lists a window's children from the bottom of their stack to its top.
    if (x.queryTree(connection, x.defaultRootWindow(connection), &root, &parent, &children, &count) != 0) {
        for (unsigned i = 0; i < count; ++i) stack.push_back(std::to_string(children[i]));
        // The list belongs to the library's allocator, so it goes back through XFree.
        if (children != nullptr) x.freeData(children);
    }
    x.closeDisplay(connection);
    return stack;
}

// Runs a program to its end; its exit status (or -1), its standard output in `output`.
int RunProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
               std::string* output, double timeoutSeconds) {
    int fds[2];
    // Close-on-exec keeps both ends out of the child; the copy made on descriptor 1 lacks the flag
    // and is the one the child keeps.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = arguments;
    std::vector<std::string> env = environment;
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // Our own writing end must go before the reading starts: while it is open the pipe never
    // reports its end, and each call would last until its timeout.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }
    std::string text;
    const auto start = Clock::now();
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const double left = timeoutSeconds - SecondsSince(start);
        if (left <= 0) break;
        // The added millisecond rounds up, so that a remainder below 1 ms does not become a poll
        // that returns at once.
        if (poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) break;
        char buffer[4096];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        // 0 means that every holder of the writing end has closed it, which a process the program
        // left behind can delay.
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    // One deadline covers both the output and the exit: with 5 s allowed and the output over after
    // 2 s, 3 s are left for the program to end.
    int code = WaitChild(pid, std::max(0.0, timeoutSeconds - SecondsSince(start)));
    if (code < 0) {
        kill(pid, SIGKILL);
        // Collects the killed child so that no zombie is left. `code` stays -1, so a timeout does
        // not look like an exit.
        WaitChild(pid, 5.0);
    }
    // What was read before a timeout is handed over too; when the program could not be started,
    // `output` is left untouched.
    if (output != nullptr) *output = text;
    return code;
}

}  // namespace gameprocess

// -- Screenshot ------------------------------------------------------------------------------------

bool Screenshot::SavePng(const std::string& path) const {
    if (Empty()) return false;
    std::string raw;  // filter byte 0 + RGB per row
    raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
        // Filter type 0: the row's bytes follow as they are.
        raw += '\0';
        for (int x = 0; x < width; ++x) {
            const uint32_t p = At(x, y);
            raw += static_cast<char>((p >> 16) & 0xFF);
            raw += static_cast<char>((p >> 8) & 0xFF);
            raw += static_cast<char>(p & 0xFF);
        }
    }
    std::string zlib = "\x78\x01";
    // Adler-32, which closes the zlib stream: `a` starts at 1 and sums the bytes, `b` sums the
    // values of `a`, both modulo 65521.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block's length has 16 bits, hence the cut at 65535. A 640 x 480 picture has 480 *
    // 1921 = 922080 bytes: 14 full blocks and a last one of 4590.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        zlib += static_cast<char>(last ? 1 : 0);
        // The length goes low byte first, followed by its complement: 4590 (0x11EE) is written as
        // EE 11 11 EE.
        zlib += static_cast<char>(n & 0xFF);
        zlib += static_cast<char>(n >> 8);
        zlib += static_cast<char>(~n & 0xFF);
        zlib += static_cast<char>((~n >> 8) & 0xFF);
        zlib.append(raw, at, n);
        if (last) break;
    }
    gameprocess::PutBigEndian(zlib, (b << 16) | a);
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    gameprocess::PutBigEndian(header, static_cast<uint32_t>(width));
    gameprocess::PutBigEndian(header, static_cast<uint32_t>(height));
    // Eight bits a channel, RGB, no interlacing. The length is given because the zero bytes would
    // otherwise end the string early.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    gameprocess::PutPngChunk(png, "IHDR", header);
    gameprocess::PutPngChunk(png, "IDAT", zlib);
    gameprocess::PutPngChunk(png, "IEND", "");
    std::ofstream out(path, std::ios::binary);
    out << png;
    // False when the file could not be opened, for one; missing folders are not created.
    return static_cast<bool>(out);
}

// -- VirtualDisplay --------------------------------------------------------------------------------

VirtualDisplay::~VirtualDisplay() { Stop(); }

// A second call while the server runs keeps it, with its first size, and returns true.
bool VirtualDisplay::Start(int width, int height, double timeoutSeconds) {
    if (pid_ > 0) return true;
    // The server writes the display number it chose to the descriptor "-displayfd" names.
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error_ = "no pipe";
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A process group of its own, so that a signal to the test's group, such as Ctrl-C in a
    // terminal, does not hit the server directly.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // "-noreset" matters here: each xdotool call and each picture is a client that comes and goes,
    // and without it the server would reset itself whenever the last one left.
    std::vector<std::string> args = {
        "Xvfb",      "-displayfd", "3",
        "-screen",   "0",          std::to_string(width) + "x" + std::to_string(height) + "x24",
        "-nolisten", "tcp",        "-noreset"};
    std::vector<std::string> env = gameprocess::MakeEnvironment({});
    std::vector<char*> argv = gameprocess::Pointers(args);
    std::vector<char*> envp = gameprocess::Pointers(env);
    const int spawned = posix_spawnp(&pid_, "Xvfb", &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // With our writing end closed, a server that dies early ends the pipe, and the loop below
    // stops without waiting out the timeout.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        // A failed spawn may leave anything in pid_; -1 keeps Stop from signalling a stranger.
        pid_ = -1;
        error_ = "Xvfb cannot be started";
        return false;
    }
    std::string number;
    const auto start = gameprocess::Clock::now();
    // Read up to the newline, since the number may arrive in pieces: "9" then "9\n" is display 99,
    // and the first piece alone would name another display.
    while (number.find('\n') == std::string::npos) {
        pollfd p{fds[0], POLLIN, 0};
        const double left = timeoutSeconds - gameprocess::SecondsSince(start);
        if (left <= 0 || poll(&p, 1, static_cast<int>(left * 1000) + 1) <= 0) break;
        char buffer[32];
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        number.append(buffer, static_cast<size_t>(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        error_ = "Xvfb did not report its display";
        Stop();
        return false;
    }
    number.resize(number.find('\n'));
    name_ = ":" + number;
    return true;
}

// Does nothing when no server runs, so it may be called repeatedly. SIGTERM comes first to let the
// server remove its lock file and socket.
void VirtualDisplay::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (gameprocess::WaitChild(pid_, 5.0) < 0) {
        kill(pid_, SIGKILL);
        gameprocess::WaitChild(pid_, 5.0);
    }
    pid_ = -1;
}

// -- GameProcess -----------------------------------------------------------------------------------

GameProcess::GameProcess(Options options) : options_(std::move(options)) {}

GameProcess::~GameProcess() {
    // The program goes before its display, and the folder last, as the program may write its log
    // there until it ends.
    if (pid_ > 0 && exitCode_ < 0) Stop(5.0);
    ownDisplay_.Stop();
    if (!keep_ && !root_.empty()) {
        // With an error code remove_all reports a failure without throwing, which a destructor
        // must not do.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
}

bool GameProcess::Available() {
    if (gameprocess::ProgramOnPath("Xvfb") && gameprocess::ProgramOnPath("xdotool")) return true;
    // A missing tool counts as a failure of the running test, not as a reason to skip it.
    ADD_FAILURE() << "no Xvfb or xdotool on the path: scripts/deps installs them";
    return false;
}

bool GameProcess::Start() {
    namespace fs = std::filesystem;
    if (!fs::exists(options_.binary)) {
        error_ = "no game binary at " + options_.binary;
        return false;
    }
    std::string pattern = (fs::temp_directory_path() / "qz_game_XXXXXX").string();
    // Replaces the X's in place, so `pattern` holds the real folder name afterwards. root_ is set
    // only after that worked, and so the destructor deletes nothing but a folder made here.
    if (mkdtemp(pattern.data()) == nullptr) {
        error_ = "no temporary folder";
        return false;
    }
    root_ = pattern;
    work_ = root_ + "/data";
    settings_ = root_ + "/settings";
    std::error_code failure;
    // The program gets its own copy to run in, so what it writes beside its data, the log
    // included, stays out of the source folder and out of other tests.
    fs::copy(options_.data, work_, fs::copy_options::recursive, failure);
    if (failure) {
        error_ = "the data at " + options_.data + " cannot be copied: " + failure.message();
        return false;
    }
    fs::create_directories(settings_, failure);
    // Without bytes given, the program finds an empty settings folder. The folder made here must
    // match the one in SettingsFile.
    if (!options_.settingsBytes.empty()) {
        fs::create_directories(settings_ + "/qz9n", failure);
        std::ofstream(SettingsFile(), std::ios::binary) << options_.settingsBytes;
    }

    display_ = options_.display;
    // A display named in the options is used as it is and is not stopped at the end, since
    // ownDisplay_ was never started.
    if (display_.empty()) {
        if (!ownDisplay_.Start(options_.screenWidth, options_.screenHeight)) {
            error_ = ownDisplay_.Error();
            return false;
        }
        display_ = ownDisplay_.Name();
    }

    std::vector<std::pair<std::string, std::string>> changes = {
        {"DISPLAY", display_},
        {"XDG_DATA_HOME", settings_},
        {"SDL_VIDEODRIVER", "x11"},
        {"SDL_AUDIODRIVER", "dummy"},
    };
    // Added last, so the caller's value wins over those above. A DISPLAY given this way reaches
    // the program alone: Tool and the pictures go on using display_.
    for (const auto& change : options_.environment) changes.push_back(change);
    std::vector<std::string> env = gameprocess::MakeEnvironment(changes);
    std::vector<std::string> args = {options_.binary};
    for (const std::string& a : options_.arguments) args.push_back(a);
    std::vector<char*> argv = gameprocess::Pointers(args);
    std::vector<char*> envp = gameprocess::Pointers(env);

    const std::string outputFile = root_ + "/output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Takes effect before the binary is executed, so a relative options_.binary would be looked up
    // from work_: the path has to be absolute.
    posix_spawn_file_actions_addchdir_np(&actions, work_.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Both streams share one open file and so one position; opened separately, they would
    // overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Makes the program the leader of its own process group, which lets Stop kill it together with
    // its children by the negative pid.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int spawned = posix_spawn(&pid_, options_.binary.c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        pid_ = -1;
        error_ = "the game cannot be started: " + std::string(std::strerror(spawned));
        return false;
    }
    // Says that the program was spawned, not that it has come up; WaitForWindow finds that out.
    return true;
}

void GameProcess::Reap(bool block) {
    // A status can be collected once. After that the system may give the pid to another process,
    // so the code kept in exitCode_ bars any further wait.
    if (pid_ <= 0 || exitCode_ >= 0) return;
    int status = 0;
    const pid_t done = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (done == pid_) exitCode_ = gameprocess::ExitStatus(status);
}

bool GameProcess::Running() {
    // Collected first, because an ended child that nobody has waited for would still look alive.
    Reap(false);
    return pid_ > 0 && exitCode_ < 0;
}

// -1 means still running after the timeout; the program is left alone and can be waited for again.
int GameProcess::Wait(double timeoutSeconds) {
    const auto start = gameprocess::Clock::now();
    while (Running()) {
        if (gameprocess::SecondsSince(start) >= timeoutSeconds) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return exitCode_;
}

int GameProcess::Stop(double graceSeconds) {
    if (!Running()) return exitCode_;
    kill(pid_, SIGTERM);
    if (Wait(graceSeconds) < 0) {
        // The whole group this time, so that children of a hung program go too. SIGKILL cannot be
        // refused, which is why the Reap that follows may block.
        kill(-pid_, SIGKILL);
        Reap(true);
    }
    return exitCode_;
}

// False for a tool that failed, could not be started or ran out of time; the caller cannot tell
// these apart.
bool GameProcess::Tool(const std::vector<std::string>& arguments, std::string* output, double timeoutSeconds) {
    const std::vector<std::string> env = gameprocess::MakeEnvironment({{"DISPLAY", display_}});
    return gameprocess::RunProgram(arguments, env, output, timeoutSeconds) == 0;
}

bool GameProcess::WaitForWindow(double timeoutSeconds) {
    const auto start = gameprocess::Clock::now();
    while (gameprocess::SecondsSince(start) < timeoutSeconds && Running()) {
        std::string found;
        if (Tool({"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid_)}, &found, 5.0)) {
            std::stringstream ids(found);
            std::string id;
            if (ids >> id) {
                // Kept even when the focus is refused, so that the message below can tell "no
                // window" from "a window without focus".
                window_ = id;
                // The focus goes to the window, as a player's click would give it (a window that
                // is not shown yet cannot take it: tried again until it has it).
                Tool({"xdotool", "windowfocus", window_}, nullptr, 5.0);
                std::string focused;
                if (Tool({"xdotool", "getwindowfocus"}, &focused, 5.0) && focused.find(window_) != std::string::npos)
                    return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // An error set earlier, by Start for one, is nearer the cause and is not overwritten.
    if (error_.empty()) {
        // Said with what the program did meanwhile: whether it still runs and the end of its log.
        std::ostringstream said;
        if (Running())
            said << "no window within " << timeoutSeconds << " s; the program runs";
        else
            said << "the program ended without a window, exit code " << exitCode_
                 << (exitCode_ > 128 ? " (128 + its signal)" : "");
        if (window_ != "0") said << "; its window " << window_ << " never took the focus";
        const std::string log = Log();
        if (log.empty()) {
            said << "; its log is empty";
        } else {
            // Its last twelve lines: where the start-up was when it stopped.
            size_t from = log.size();
            // Thirteen steps for twelve lines, because the first one finds the newline that ends
            // the log. A shorter log runs out of newlines and is shown whole.
            for (int lines = 0; lines <= 12 && from != std::string::npos && from > 0; ++lines)
                from = log.rfind('\n', from - 1);
            said << "; its log ends with:\n" << log.substr(from == std::string::npos ? 0 : from + 1);
        }
        error_ = said.str();
    }
    return false;
}

bool GameProcess::Key(const std::string& name) { return Tool({"xdotool", "key", "--delay", "60", name}); }
// The key stays down after xdotool has ended, until KeyUp releases it.
bool GameProcess::KeyDown(const std::string& name) { return Tool({"xdotool", "keydown", name}); }
bool GameProcess::KeyUp(const std::string& name) { return Tool({"xdotool", "keyup", name}); }

// Counted from the window's top-left corner, so WaitForWindow must have found the window first.
bool GameProcess::MovePointer(int x, int y) {
    return Tool({"xdotool", "mousemove", "--window", window_, std::to_string(x), std::to_string(y)});
}

bool GameProcess::Click(int x, int y, int button) {
    return MovePointer(x, y) && Tool({"xdotool", "click", std::to_string(button)});
}

bool GameProcess::MovePointerBy(int dx, int dy) {
    // The "--" keeps a negative distance such as -120 from being read as an option.
    return Tool({"xdotool", "mousemove_relative", "--", std::to_string(dx), std::to_string(dy)});
}

bool GameProcess::ClickHere(int button) {
    // Held for a tenth of a second, as a person clicks: a program that reads the button once a
    // frame sees it down even when a busy machine stretches its frames.
    const std::string b = std::to_string(button);
    if (!Tool({"xdotool", "mousedown", b})) return false;
    Pause(0.1);
    return Tool({"xdotool", "mouseup", b});
}

// Small steps with a pause after each. No two steps in a row are alike: SDL drops a raw motion
// equal to the one before it in size and X server time, and a busy X server may give two steps the
// same millisecond.
bool GameProcess::PushPointerToCorner() {
    // The ten steps add up to 1205 left and 1205 up (five of 120, five of 121), more than the way
    // from the far corner of a 1024 x 768 screen.
    for (int i = 0; i < 10; ++i) {
        if (!MovePointerBy(-120 - i % 2, -120 - i % 2)) return false;
        Pause(0.03);
    }
    return true;
}

// Takes the pointer to be at 0,0, so PushPointerToCorner goes before it. For the point 120,30 the
// steps are 50,30, then 49,0, then 21,0: an axis that has arrived adds nothing more.
bool GameProcess::StepPointerFromCorner(int x, int y) {
    int atX = 0, atY = 0;
    for (int i = 0; atX < x || atY < y; ++i) {
        const int step = 50 - i % 2;
        const int dx = std::min(step, x - atX), dy = std::min(step, y - atY);
        if (!MovePointerBy(dx, dy)) return false;
        Pause(0.03);
        atX += dx;
        atY += dy;
    }
    return true;
}

// The whole sequence runs in one xdotool process, so starting further processes does not stretch
// the hold or the gap, which could make it two single clicks.
bool GameProcess::DoubleClickHere(int button, double holdSeconds, double gapSeconds) {
    const std::string b = std::to_string(button);
    const std::string hold = std::to_string(holdSeconds), gap = std::to_string(gapSeconds);
    return Tool({"xdotool", "mousedown", b, "sleep", hold, "mouseup", b, "sleep", gap, "mousedown", b, "sleep", hold,
                 "mouseup", b});
}

bool GameProcess::Type(const std::string& text) { return Tool({"xdotool", "type", "--delay", "60", text}); }

Screenshot GameProcess::Shot() {
    // "0" stands for no window yet; passed on, GrabWindow would take it as the whole screen.
    if (window_ == "0") return {};
    return gameprocess::GrabWindow(display_, std::stoul(window_));
}

Screenshot GameProcess::ScreenShot() const { return gameprocess::GrabWindow(display_, 0); }

std::vector<std::string> GameProcess::StackingOrder() const { return gameprocess::StackedWindows(display_); }

std::string GameProcess::Log() const {
    // Read and converted whole at each call, so the cost grows with the log.
    return gameprocess::PlainFromRtf(gameprocess::ReadWholeFile(work_ + "/Console.RTF"));
}

std::string GameProcess::Output() const { return gameprocess::ReadWholeFile(root_ + "/output.txt"); }

bool GameProcess::WaitForLog(const std::string& text, double timeoutSeconds) {
    const auto start = gameprocess::Clock::now();
    for (;;) {
        if (Log().find(text) != std::string::npos) return true;
        // Looked at once more after the end, since the program may have written the text between
        // the last look and its exit.
        if (gameprocess::SecondsSince(start) >= timeoutSeconds || !Running())
            return Log().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

int GameProcess::CountInLog(const std::string& text) const {
    const std::string log = Log();
    int count = 0;
    // Matches do not overlap: "aa" is counted twice in "aaaa". `text` must not be empty, or the
    // search would not move on.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
    return count;
}

std::string GameProcess::SettingsFile() const { return settings_ + "/qz9n/Kelvo.MCS"; }

std::string GameProcess::SettingsBytes() const { return gameprocess::ReadWholeFile(SettingsFile()); }

// Wall time, which says nothing about how many frames the game draws meanwhile; for game time
// there is WaitForGameTime.
void GameProcess::Pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace testsupport
