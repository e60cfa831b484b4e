// Replies of a hostile web server, fed in pieces; and values to unescape.
#include <cstddef>
#include <cstdint>

#include "engine/net/http_client.h"

namespace {
// Checks that unescaping never grows the bytes and escaping at most triples them, then feeds them
// to one client whose state carries over between inputs.
class Sink : public vzHttpClient {
public:
    void OnReply(const vzString& code, vzByteBlock value) override { total += code.size() + value.size(); }
    size_t total = 0;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Sink* client = new Sink;
    const vzByteBlock value = UnescapeBinary(reinterpret_cast<const char*>(data), static_cast<int32_t>(size));
    if (value.size() > size) __builtin_trap();
    const vzByteBlock escaped = EscapeBinary(data, static_cast<int32_t>(size));
    if (escaped.size() > 3 * size) __builtin_trap();
    size_t at = 0;
    while (at < size) {
        // The input picks its own cuts: a byte of 40 gives a piece of 1 + 40 % 37 = 4, while a
        // rest shorter than 37 goes in whole.
        size_t n = size - at < 37 ? size - at : 1 + data[at] % 37;
        if (n > size - at) n = size - at;
        client->Receive(data + at, static_cast<int32_t>(n));
        if (client->fill < 0 || client->fill >= vzHttpClient::kBufferSize) __builtin_trap();
        at += n;
    }
    return 0;
}
