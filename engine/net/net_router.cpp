/*
 * Connects the routers' objects with the network client and server. Outgoing messages pass
 * straight to the attached client or server and are dropped when there is none. Incoming ones are
 * matched by target id to an object, whose HandleMessage gets the payload.
 */
#include "engine/net/net_router.h"

#include "engine/core/registry.h"
#include "engine/net/net_client.h"
#include "engine/net/net_frame.h"
#include "engine/net/net_server.h"

namespace {
// The router's own objects come first and hide an object with the same id in entities.
vzObject* FindTarget(const vzScene& router, const vzScene* entities, int32_t target) {
    vzObject* object = router.Find(target);
    if (object == nullptr && entities != nullptr) object = entities->Find(target);
    return object;
}
}  // namespace

void vzNetClientRouter::SetClient(vzNetClient* c) {
    client = c;
    // Links both ways, so that the client can reach this router too.
    if (c) c->router = this;
}

void vzNetClientRouter::Send(int32_t target, int32_t messageId, const void* payload, int32_t size) {
    if (client) client->SendFrame(target, messageId, payload, size);
}

void vzNetClientRouter::Deliver(int32_t target, int32_t messageId, void* payload, int32_t size) {
    vzObject* receiver = nullptr;
    // Target 0 leaves receiver null, and the message is dropped below.
    if (target == 1)
        receiver = defaultReceiver;
    else if (target != 0)
        receiver = FindTarget(*this, entities, target);
    if (receiver) receiver->HandleMessage(messageId, payload, size, 0);
}

void vzNetServerRouter::SetServer(vzNetServer* s) {
    server = s;
    if (s) s->router = this;
}

void vzNetServerRouter::Send(int32_t target, int32_t messageId, const void* payload, int32_t size, int32_t peerId) {
    // The first argument picks the outgoing buffer: false the first, true the second, as in
    // SendSecondary.
    if (server) server->QueueFrame(false, target, messageId, payload, size, peerId);
}

void vzNetServerRouter::SendSecondary(int32_t target, int32_t messageId, const void* payload, int32_t size,
                                      int32_t peerId) {
    if (server) server->QueueFrame(true, target, messageId, payload, size, peerId);
}

void vzNetServerRouter::Deliver(int32_t target, int32_t messageId, void* payload, int32_t size, int32_t peerId) {
    // The server's own events carry in-process records: a peer never raises them. A peer may
    // announce its own leaving, never another's.
    if (messageId == msg::vzConnectMessage.id || messageId == msg::vzServerMessage.id) return;
    // Size and null are tested before the id is read. Peer 5 gets through with a payload of 5;
    // with 7 the message is dropped.
    if (messageId == msg::vzDisconnectMessage.id &&
        (size < 4 || payload == nullptr || ReadInt32LE(static_cast<const uint8_t*>(payload)) != peerId))
        return;
    // Unlike on the client, 0 names the default receiver here and 1 is looked up like any other
    // id.
    vzObject* receiver = target == 0 ? defaultReceiver : FindTarget(*this, entities, target);
    if (receiver) receiver->HandleMessage(messageId, payload, size, static_cast<uint32_t>(peerId));
}
