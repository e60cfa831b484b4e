// A name lookup the test controls in place of the system's, so that no question leaves this
// machine: "localhost" and the names given to Answer get their address (INADDR_NONE: no such
// name, at once), and every other name meets a name server that never answers: its lookup blocks
// until the resolver's own time limit (kSilentSeconds, as the system's resolver gives up after its
// tries) or until the resolver goes. The destructor lets the blocked lookups return and waits for
// them, then puts the system's lookup back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "engine/net/net_helpers.h"
#include "platform/sockets/sockets.h"

namespace nettest {

class TestResolver {
public:
    static constexpr int kSilentSeconds = 20;

    TestResolver() {
        State& s = Shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.answers = {{"localhost", inet_addr("127.0.0.1")}};
        s.asked.clear();
        s.released = false;
        HostResolver() = &Resolve;
    }
    ~TestResolver() {
        State& s = Shared();
        std::unique_lock<std::mutex> lock(s.mutex);
        s.released = true;
        s.changed.notify_all();
        s.changed.wait_for(lock, std::chrono::seconds(10), [&] { return s.blocked == 0; });
        HostResolver() = &SystemResolveHost;
    }
    TestResolver(const TestResolver&) = delete;
    TestResolver& operator=(const TestResolver&) = delete;

    void Answer(const std::string& name, uint32_t address) {
        State& s = Shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        s.answers[name] = address;
    }
    // How often the name was asked so far.
    int Asked(const std::string& name) const {
        State& s = Shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto it = s.asked.find(name);
        return it == s.asked.end() ? 0 : it->second;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::map<std::string, uint32_t> answers;
        std::map<std::string, int> asked;
        int blocked = 0;
        bool released = false;
    };
    static State& Shared() {
        static State state;
        return state;
    }
    static uint32_t Resolve(const std::string& name) {
        State& s = Shared();
        std::unique_lock<std::mutex> lock(s.mutex);
        ++s.asked[name];
        const auto it = s.answers.find(name);
        if (it != s.answers.end()) return it->second;
        ++s.blocked;
        s.changed.wait_for(lock, std::chrono::seconds(kSilentSeconds), [&] { return s.released; });
        --s.blocked;
        s.changed.notify_all();
        return INADDR_NONE;
    }
};

}  // namespace nettest
