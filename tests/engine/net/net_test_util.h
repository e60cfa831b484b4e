// Shared pieces of the network tests: a recording receiver and bounded pumping.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "engine/core/object.h"
#include "engine/net/net_messages.h"

namespace nettest {

// Records what a test's receiver gets from the network so that it can be checked afterwards. The
// constructor registers a handler for each message name, the handlers append copies to public
// lists, and optional callbacks let a test fill in a host entry, refuse a peer or react to a
// payload as it arrives. PumpUntil drives the exchange with the test's own step function until the
// test's condition holds.
VZ_REGNAME(vzNetTestRecorder);
VZ_REGNAME(vzNetTestPing);  // allowed from the network, payload of 4 bytes or more
VZ_REGNAME(vzNetTestBlob);  // allowed, any size

struct Received {
    int32_t id;
    std::vector<uint8_t> payload;
    uint32_t flags;
};

class Recorder : public vzObject {
    VZ_CLASS(Recorder, vzObject, vzNetTestRecorder)
public:
    Recorder() {
        VZ_ON(msg::vzServerMessage, OnServer);
        VZ_ON(msg::vzConnectMessage, OnConnect);
        VZ_ON(msg::vzDisconnectMessage, OnDisconnect);
        VZ_ON(vzNetTestPing, OnPing);
        VZ_ON(vzNetTestBlob, OnBlob);
        // It shares OnPing, so one that did arrive would appear in messages under the id of
        // vzNetTestPing.
        VZ_ON(msg::vzCollision, OnPing);  // a local message that must never come from the wire
    }
    void OnServer(vzServerMessage* entry, int32_t, uint32_t) {
        // The callback runs before the copy, so hosts keeps the entry as the test filled it in.
        if (fillHostEntry) fillHostEntry(*entry);
        hosts.push_back(*entry);
    }
    void OnConnect(vzConnectInfo* info, int32_t size, uint32_t flags) {
        EXPECT_EQ(size, static_cast<int32_t>(sizeof(vzConnectInfo)));
        EXPECT_EQ(flags, static_cast<uint32_t>(info->peerId));
        EXPECT_EQ(info->accept, 1);
        // Copied before refuse is asked, so the record of a refused peer still shows accept as 1.
        connects.push_back(*info);
        if (refuse && refuse(*info)) info->accept = 0;
    }
    void OnDisconnect(vzDisconnectInfo* info, int32_t, uint32_t flags) {
        EXPECT_EQ(flags, static_cast<uint32_t>(info->peerId));
        disconnects.push_back(info->peerId);
    }
    void OnPing(uint8_t* payload, int32_t size, uint32_t flags) { Note(vzNetTestPing, payload, size, flags); }
    void OnBlob(uint8_t* payload, int32_t size, uint32_t flags) { Note(vzNetTestBlob, payload, size, flags); }

    std::vector<Received> messages;
    std::vector<vzServerMessage> hosts;
    std::vector<vzConnectInfo> connects;
    std::vector<int32_t> disconnects;
    std::function<void(vzServerMessage&)> fillHostEntry;
    std::function<bool(const vzConnectInfo&)> refuse;
    std::function<void(const Received&)> onMessage;

private:
    void Note(int32_t id, uint8_t* payload, int32_t size, uint32_t flags) {
        messages.push_back({id, std::vector<uint8_t>(payload, payload + size), flags});
        // The callback gets a reference into messages; it must not use it after anything that
        // records another message, since the vector may move its elements.
        if (onMessage) onMessage(messages.back());
    }
};

// Runs step until done() holds, at most about two seconds.
inline bool PumpUntil(const std::function<void()>& step, const std::function<bool()>& done) {
    // The step comes before the check, so it runs at least once even if the condition already
    // holds.
    for (int i = 0; i < 2000; ++i) {
        step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace nettest
