// The routers: object containers whose objects receive the messages that arrive over the
// network. Ids come from a counter that starts at 3 (0 and 1 name the default receivers); the
// server's peer ids come from the same counter.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/scene.h"

class vzNetClient;
class vzNetServer;

// Returns the counter and advances it, wrapping in 32 bits.
inline int32_t NextRouterId(int32_t& counter) {
    const int32_t id = counter;
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u);
    return id;
}

class vzNetClientRouter : public vzScene {
public:
    vzNetClientRouter() { idCounter = 3; }

    int32_t NewId() override { return NextRouterId(idCounter); }

    void SetClient(vzNetClient* client);
    // Frames the message and sends it to the server at once.
    void Send(int32_t target, int32_t messageId, const void* payload, int32_t size);
    // Target 1: the default receiver; 0: dropped; else the object with that id, here or in
    // entities (dropped when there is none). The handler gets flags 0.
    void Deliver(int32_t target, int32_t messageId, void* payload, int32_t size);

    vzNetClient* client = nullptr;
    // Where targets that are not the router's own objects live (a network game's container on a
    // machine that only joined); null: such frames are dropped.
    vzScene* entities = nullptr;
};

class vzNetServerRouter : public vzScene {
public:
    vzNetServerRouter() { idCounter = 3; }

    int32_t NewId() override { return NextRouterId(idCounter); }

    void SetServer(vzNetServer* server);
    // Appends the frame to the first outgoing buffer of the connected peer with that id, or of
    // every connected peer for peer id 0.
    void Send(int32_t target, int32_t messageId, const void* payload, int32_t size, int32_t peerId);
    // The same on the second (best-effort) outgoing buffers.
    void SendSecondary(int32_t target, int32_t messageId, const void* payload, int32_t size, int32_t peerId);
    // Target 0: the default receiver; else the object with that id, here or in entities
    // (dropped when there is none). The handler gets the sending peer's id as flags. The server's connect and
    // announcement events are dropped, and a disconnect unless it names the sender.
    void Deliver(int32_t target, int32_t messageId, void* payload, int32_t size, int32_t peerId);

    vzNetServer* server = nullptr;
    // Where targets that are not the router's own objects live (the host's game container);
    // null: such frames are dropped.
    vzScene* entities = nullptr;
    // Objects its users keep track of; the router owns the list, not the objects.
    std::vector<vzObject*> userObjects;
};
