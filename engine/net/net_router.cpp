#include "engine/net/net_router.h"

#include "engine/net/net_client.h"
#include "engine/net/net_server.h"

void vzNetClientRouter::SetClient(vzNetClient* c) {
    client = c;
    if (c) c->router = this;
}

void vzNetClientRouter::Send(int32_t target, int32_t messageId, const void* payload, int32_t size) {
    if (client) client->SendFrame(target, messageId, payload, size);
}

void vzNetClientRouter::Deliver(int32_t target, int32_t messageId, void* payload, int32_t size) {
    vzObject* receiver = nullptr;
    if (target == 1)
        receiver = defaultReceiver;
    else if (target != 0)
        receiver = Find(target);
    if (receiver) receiver->HandleMessage(messageId, payload, size, 0);
}

void vzNetServerRouter::SetServer(vzNetServer* s) {
    server = s;
    if (s) s->router = this;
}

void vzNetServerRouter::Send(int32_t target, int32_t messageId, const void* payload, int32_t size, int32_t peerId) {
    if (server) server->QueueFrame(false, target, messageId, payload, size, peerId);
}

void vzNetServerRouter::SendSecondary(int32_t target, int32_t messageId, const void* payload, int32_t size,
                                      int32_t peerId) {
    if (server) server->QueueFrame(true, target, messageId, payload, size, peerId);
}

void vzNetServerRouter::Deliver(int32_t target, int32_t messageId, void* payload, int32_t size, int32_t peerId) {
    vzObject* receiver = target == 0 ? defaultReceiver : Find(target);
    if (receiver) receiver->HandleMessage(messageId, payload, size, static_cast<uint32_t>(peerId));
}
