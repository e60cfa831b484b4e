/*
 * Runs servers and clients against each other over loopback sockets within one thread, and checks
 * delivery, peer ids, limits, queues and host announcements. A side hears from the other only when
 * it is polled, so the tests send something and then call Poll, mostly through PumpUntil, until
 * the Recorder receivers show the result. Host and Player each join a router, a connection and a
 * Recorder, while RawPeer gives a bare socket for bytes that a proper client would not send.
 * Objects added to a router are removed again before they go out of scope.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/net/net_client.h"
#include "engine/net/net_router.h"
#include "engine/net/net_server.h"
#include "tests/engine/net/net_test_util.h"
#include "tests/engine/net/test_resolver.h"

using namespace nettest;

namespace {

const uint32_t kLoopback = inet_addr("127.0.0.1");

struct Host {
    vzNetServerRouter router;
    vzNetServer server;
    Recorder receiver;
    explicit Host(bool announce = false) {
        // Unlisted messages are dropped on arrival, so both test messages are registered before
        // anything is sent. A ping needs at least 4 bytes; a blob may be empty.
        RegisterNetMessage(vzNetTestPing, 4);
        RegisterNetMessage(vzNetTestBlob, 0);
        router.SetServer(&server);
        router.defaultReceiver = &receiver;
        // Port 0 lets the system choose a free port, which keeps tests from getting in each
        // other's way. Players read the chosen one from server.port.
        EXPECT_TRUE(server.Start(u"127.0.0.1", 0, announce));
        EXPECT_NE(server.port, 0);
    }
};

struct Player {
    vzNetClientRouter router;
    vzNetClient client;
    Recorder receiver;
    // Only wires the parts together; the connection is made by Join, so a test can add objects to
    // the router first.
    Player() {
        router.SetClient(&client);
        router.defaultReceiver = &receiver;
    }
    bool Join(const Host& host) { return client.Connect(u"127.0.0.1", host.server.port); }
};

std::vector<uint8_t> Frame(int32_t target, int32_t id, const std::vector<uint8_t>& payload, int32_t length = -1) {
    vzNetFrame f;
    f.target = target;
    f.messageId = id;
    // Here -1 stands for the true length, so the wrong lengths used below (0, 11, 70000 and -12)
    // can all be passed.
    f.length = length == -1 ? vzNetFrame::kHeaderSize + static_cast<int32_t>(payload.size()) : length;
    std::vector<uint8_t> out(vzNetFrame::kHeaderSize);
    f.WriteHeader(out.data());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

void SendAll(SOCKET s, const uint8_t* data, size_t n) {
    size_t sent = 0;
    // A full socket takes nothing for a while, so the rest is tried again after a millisecond, for
    // 2000 rounds at most.
    for (int i = 0; i < 2000 && sent < n; ++i) {
        const int r = send(s, reinterpret_cast<const char*>(data + sent), static_cast<int>(n - sent), 0);
        if (r > 0)
            sent += static_cast<size_t>(r);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A fatal assertion needs a function that returns void, and it ends this helper alone, not the
    // test that called it.
    ASSERT_EQ(sent, n);
}

// A connection of our own to the host, accepted by its next polls.
SOCKET RawPeer(Host& host) {
    const SOCKET s = ConnectTcp(kLoopback, host.server.port);
    EXPECT_NE(s, INVALID_SOCKET);
    // Counted before the first poll, since the connect message arrives in a poll. The new peer's
    // entry is the last one in connects.
    const size_t before = host.receiver.connects.size();
    EXPECT_TRUE(PumpUntil([&] { host.server.Poll(0.0f); }, [&] { return host.receiver.connects.size() > before; }));
    return s;
}

// True once the peer has closed the socket (recv gives 0 or fails hard).
bool PeerClosed(SOCKET s) {
    char buffer[256];
    const int n = recv(s, buffer, sizeof(buffer), 0);
    // WSAEWOULDBLOCK only means that nothing is waiting. Bytes that are waiting count as still
    // open, and the call consumes up to 256 of them.
    return n == 0 || (n < 0 && WSAGetLastError() != WSAEWOULDBLOCK);
}

// Four little-endian bytes, just the minimum of a ping, so each ping can carry a number that tells
// it apart.
std::vector<uint8_t> Bytes(int32_t v) {
    std::vector<uint8_t> out(4);
    WriteInt32LE(out.data(), v);
    return out;
}

}  // namespace

TEST(Net, FramesSplitOverManyReadsAndCoalescedInOneArriveWholeInOrder) {
    Host host;
    Recorder target;
    host.router.Add(&target);
    const SOCKET peer = RawPeer(host);
    const int32_t peerId = host.receiver.connects.at(0).peerId;

    std::vector<uint8_t> stream;
    for (int32_t i = 0; i < 4; ++i) {
        const std::vector<uint8_t> f = Frame(
            target.id, vzNetTestBlob, std::vector<uint8_t>(static_cast<size_t>(3 + i * 50), static_cast<uint8_t>(i)));
        stream.insert(stream.end(), f.begin(), f.end());
    }
    // Split: one byte at a time, a poll after each.
    for (size_t i = 0; i < stream.size(); ++i) {
        SendAll(peer, &stream[i], 1);
        // Gives the byte time to arrive, so that the polls really meet incomplete headers and
        // payloads.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        host.server.Poll(0.0f);
    }
    ASSERT_TRUE(PumpUntil([&] { host.server.Poll(0.0f); }, [&] { return target.messages.size() >= 4; }));
    // Coalesced: everything in one write.
    SendAll(peer, stream.data(), stream.size());
    ASSERT_TRUE(PumpUntil([&] { host.server.Poll(0.0f); }, [&] { return target.messages.size() >= 8; }));
    ASSERT_EQ(target.messages.size(), 8u);
    // The same stream was sent twice, so sizes and first bytes repeat after four messages. The
    // flags carry the sender's peer id.
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(target.messages[i].payload.size(), 3 + (i % 4) * 50) << i;
        EXPECT_EQ(target.messages[i].payload.at(0), i % 4) << i;
        EXPECT_EQ(target.messages[i].flags, static_cast<uint32_t>(peerId));
    }
    // Frames addressed to a registered object must not reach the default receiver as well.
    EXPECT_TRUE(host.receiver.messages.empty());
    // target is destroyed before host, so the router has to let go of it first.
    host.router.Remove(&target);
    closesocket(peer);
}

TEST(Net, PeerZeroReachesEveryConnectedPeerButNoRefusedOneAndIdsNeverRepeat) {
    Host host;
    Recorder occupant;
    host.router.Add(&occupant);  // takes the router's first id
    int seen = 0;
    // seen becomes 1, 2 and 3 as the players arrive one after another, so only the second one is
    // refused.
    host.receiver.refuse = [&](const vzConnectInfo&) { return ++seen == 2; };
    Player players[3];
    for (Player& p : players) {
        ASSERT_TRUE(p.Join(host));
        // Each player is accepted before the next one joins, which keeps connects in the same
        // order as players.
        const size_t before = host.receiver.connects.size();
        ASSERT_TRUE(
            PumpUntil([&] { host.server.Poll(0.01f); }, [&] { return host.receiver.connects.size() > before; }));
    }
    ASSERT_EQ(host.receiver.connects.size(), 3u);
    std::vector<int32_t> ids;
    for (const vzConnectInfo& c : host.receiver.connects) {
        EXPECT_EQ(c.address, u"127.0.0.1");
        // Peers and router objects must not share an id, which is why occupant holds one before
        // anybody connects.
        EXPECT_NE(c.peerId, occupant.id);
        for (int32_t other : ids) EXPECT_NE(c.peerId, other);
        ids.push_back(c.peerId);
    }
    EXPECT_EQ(host.server.PeerCount(), 2);  // the refused peer is gone
    // The refused peer was given an id and a connect message, but the server no longer knows it.
    EXPECT_EQ(host.server.FindPeer(ids[1]), nullptr);

    // The last argument picks the peer, and 0 means all of them. Target 1 is the default receiver
    // on the client's side.
    host.router.Send(1, vzNetTestPing, Bytes(77).data(), 4, 0);
    auto step = [&] {
        host.server.Poll(0.01f);
        for (Player& p : players) p.client.Poll(0.01f, true);
    };
    // The refused player learns of the closed connection only by polling, so the wait covers that
    // as well as the two deliveries.
    ASSERT_TRUE(PumpUntil(step, [&] {
        return players[0].receiver.messages.size() == 1 && players[2].receiver.messages.size() == 1 &&
               !players[1].client.IsOpen();
    }));
    EXPECT_TRUE(players[1].receiver.messages.empty());
    EXPECT_EQ(ReadInt32LE(players[0].receiver.messages[0].payload.data()), 77);
    EXPECT_EQ(players[0].receiver.messages[0].flags, 0u);

    // One peer alone.
    host.router.Send(1, vzNetTestPing, Bytes(5).data(), 4, ids[2]);
    ASSERT_TRUE(PumpUntil(step, [&] { return players[2].receiver.messages.size() == 2; }));
    // The first player was polled in the same steps and still has only the ping sent to everybody.
    EXPECT_EQ(players[0].receiver.messages.size(), 1u);
    host.router.Remove(&occupant);
}

TEST(Net, ClientRouterDeliversTargetOneToItsDefaultReceiverAndDropsTargetZero) {
    Host host;
    Player player;
    Recorder object;
    player.router.Add(&object);
    // The first object added to a client router gets id 3, clear of the targets 0 and 1 that are
    // used directly below.
    EXPECT_EQ(object.id, 3);
    ASSERT_TRUE(player.Join(host));
    ASSERT_TRUE(PumpUntil([&] { host.server.Poll(0.01f); }, [&] { return host.server.PeerCount() == 1; }));
    // Every send carries another number, so the checks below can tell which ones arrived. This one
    // goes out first: if it were delivered, it would stand ahead of the 2.
    host.router.Send(0, vzNetTestPing, Bytes(1).data(), 4, 0);
    host.router.Send(1, vzNetTestPing, Bytes(2).data(), 4, 0);
    host.router.Send(object.id, vzNetTestPing, Bytes(3).data(), 4, 0);
    host.router.Send(999, vzNetTestPing, Bytes(4).data(), 4, 0);  // nobody there
    // The best-effort path must reach the same receiver as the reliable one.
    host.router.SendSecondary(1, vzNetTestPing, Bytes(5).data(), 4, 0);
    ASSERT_TRUE(PumpUntil(
        [&] {
            host.server.Poll(0.01f);
            player.client.Poll(0.01f, true);
        },
        [&] { return player.receiver.messages.size() == 2 && object.messages.size() == 1; }));
    // 2 and 5 went to target 1 and 3 to the object. The 1 for target 0 and the 4 for an unknown
    // target appear nowhere.
    EXPECT_EQ(ReadInt32LE(player.receiver.messages[0].payload.data()), 2);
    EXPECT_EQ(ReadInt32LE(player.receiver.messages[1].payload.data()), 5);
    EXPECT_EQ(ReadInt32LE(object.messages[0].payload.data()), 3);

    // Client to host: target 0 is the host's default receiver, with the peer id as flags.
    player.router.Send(0, vzNetTestPing, Bytes(9).data(), 4);
    ASSERT_TRUE(PumpUntil([&] { host.server.Poll(0.01f); }, [&] { return host.receiver.messages.size() == 1; }));
    EXPECT_EQ(host.receiver.messages[0].flags, static_cast<uint32_t>(host.receiver.connects.at(0).peerId));
    player.router.Remove(&object);
}

TEST(Net, HostileFramesCloseTheConnectionOrAreDropped) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool closes;
    };
    // A length that cannot be right leaves no way to find the next frame, so the connection ends.
    // The last three have honest lengths and can be skipped one by one: two are not on the list
    // and one is shorter than a ping's 4 bytes.
    const Case cases[] = {
        {"total 0", Frame(0, vzNetTestBlob, {}, 0), true},
        {"total 11", Frame(0, vzNetTestBlob, {}, 11), true},
        {"total 70000", Frame(0, vzNetTestBlob, {}, 70000), true},
        {"negative total", Frame(0, vzNetTestBlob, {}, -12), true},
        {"unknown id", Frame(0, 0x1234567, {1, 2, 3, 4}), false},
        {"local message id", Frame(0, msg::vzCollision, std::vector<uint8_t>(64, 0xFF)), false},
        {"short payload", Frame(0, vzNetTestPing, {1, 2}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new host for each case, so the counts of messages and disconnects start at zero.
        Host host;
        const SOCKET peer = RawPeer(host);
        const int32_t peerId = host.receiver.connects.at(0).peerId;
        SendAll(peer, c.bytes.data(), c.bytes.size());
        if (c.closes) {
            ASSERT_TRUE(PumpUntil([&] { host.server.Poll(0.01f); }, [&] { return PeerClosed(peer); }));
            // The close is reported once, with the id the peer was given when it connected.
            EXPECT_EQ(host.receiver.disconnects, std::vector<int32_t>{peerId});
            EXPECT_EQ(host.server.PeerCount(), 0);
        } else {
            // Dropped; the connection carries on.
            const std::vector<uint8_t> good = Frame(0, vzNetTestPing, Bytes(42));
            // Sent right behind the refused frame: it can only be read properly if exactly that
            // frame's bytes were skipped.
            SendAll(peer, good.data(), good.size());
            ASSERT_TRUE(PumpUntil([&] { host.server.Poll(0.01f); }, [&] { return !host.receiver.messages.empty(); }));
            ASSERT_EQ(host.receiver.messages.size(), 1u);
            EXPECT_EQ(ReadInt32LE(host.receiver.messages[0].payload.data()), 42);
            EXPECT_EQ(host.server.PeerCount(), 1);
        }
        EXPECT_TRUE(host.receiver.messages.size() <= 1);
        closesocket(peer);
    }
}

TEST(Net, PeerThatClosesIsDroppedWithADisconnectMessage) {
    Host host;
    const SOCKET peer = RawPeer(host);
    const int32_t peerId = host.receiver.connects.at(0).peerId;
    closesocket(peer);
    ASSERT_TRUE(PumpUntil([&] { host.server.Poll(0.01f); }, [&] { return !host.receiver.disconnects.empty(); }));
    EXPECT_EQ(host.receiver.disconnects, std::vector<int32_t>{peerId});
    EXPECT_EQ(host.server.PeerCount(), 0);
    // The peer is already gone, so there is nothing left to drop and the answer is false.
    EXPECT_FALSE(host.server.DropPeer(peerId));
}

TEST(Net, PeerThatTakesNoDataIsDroppedAndDropPeerRaisesNothing) {
    Host host;
    const SOCKET slow = RawPeer(host);  // never reads
    const SOCKET other = RawPeer(host);
    const int32_t slowId = host.receiver.connects.at(0).peerId;
    const int32_t otherId = host.receiver.connects.at(1).peerId;
    const std::vector<uint8_t> blob(60000, 0x5A);
    ASSERT_TRUE(PumpUntil(
        [&] {
            // Another 60000 bytes in every round for a peer that takes none: first the sockets
            // fill up, then the server's own queue, until the server gives the peer up.
            host.router.Send(1, vzNetTestBlob, blob.data(), static_cast<int32_t>(blob.size()), slowId);
            host.server.Poll(0.01f);
        },
        [&] { return !host.receiver.disconnects.empty(); }));
    EXPECT_EQ(host.receiver.disconnects, std::vector<int32_t>{slowId});
    // Dropping a peer on request succeeds but adds no disconnect message: the count stays at the
    // one for the slow peer.
    EXPECT_TRUE(host.server.DropPeer(otherId));
    EXPECT_EQ(host.receiver.disconnects.size(), 1u);
    EXPECT_EQ(host.server.PeerCount(), 0);
    closesocket(slow);
    closesocket(other);
}

TEST(Net, ConnectionsBeyondTheCapAreClosedAtOnce) {
    Host host;
    std::vector<SOCKET> peers;
    // RawPeer waits for each connection to be accepted, so the server is exactly full after this
    // loop.
    for (int i = 0; i < vzNetServer::kMaxConnections; ++i) peers.push_back(RawPeer(host));
    // The system completes the connection before the server accepts it, so connecting succeeds
    // even with the server full. The close shows up only after a poll.
    const SOCKET extra = ConnectTcp(kLoopback, host.server.port);
    ASSERT_NE(extra, INVALID_SOCKET);
    ASSERT_TRUE(PumpUntil([&] { host.server.Poll(0.01f); }, [&] { return PeerClosed(extra); }));
    EXPECT_EQ(host.server.PeerCount(), vzNetServer::kMaxConnections);
    // The surplus connection was closed without a connect message.
    EXPECT_EQ(host.receiver.connects.size(), static_cast<size_t>(vzNetServer::kMaxConnections));
    for (SOCKET s : peers) closesocket(s);
    closesocket(extra);
}

TEST(Net, ClientQueuesWhatTheSocketDoesNotTakeAndKeepsTheStreamInOrder) {
    // Frames sent behind waiting bytes: with the host not reading, all of them wait; with the
    // host reading before each send, the waiting bytes and all or part of the new frame leave
    // in one call.
    for (const bool hostReads : {false, true}) {
        SCOPED_TRACE(hostReads ? "the host reads between the sends" : "the host does not read");
        Host host;
        Player player;
        ASSERT_TRUE(player.Join(host));
        ASSERT_TRUE(PumpUntil([&] { host.server.Poll(0.01f); }, [&] { return host.server.PeerCount() == 1; }));
        // The host does not read for now: sends pile up until the socket takes no more.
        std::vector<uint8_t> blob(32768, 0);
        int32_t sent = 0;
        // Stops at the first frame the socket does not take completely. The bound of 4000 frames
        // of 32 KiB, about 125 MiB, keeps the loop finite if that never happens.
        for (; sent < 4000 && player.client.PendingBytes() == 0; ++sent) {
            // The running number in the first four bytes is what the order check at the end reads.
            WriteInt32LE(blob.data(), sent);
            ASSERT_TRUE(
                player.router.client->SendFrame(0, vzNetTestBlob, blob.data(), static_cast<int32_t>(blob.size())));
        }
        ASSERT_GT(player.client.PendingBytes(), 0u) << "the socket never filled up";
        for (int i = 0; i < 8; ++i, ++sent) {
            // Makes some room in the connection, so the next send can move waiting bytes as well
            // as its own frame.
            if (hostReads) host.server.Poll(0.0f);
            WriteInt32LE(blob.data(), sent);
            player.router.Send(0, vzNetTestBlob, blob.data(), static_cast<int32_t>(blob.size()));
        }
        ASSERT_TRUE(player.client.IsOpen());
        ASSERT_TRUE(PumpUntil(
            [&] {
                // Both sides have to be polled: the host to read, and the player to push out what
                // still waits.
                for (int i = 0; i < 8; ++i) host.server.Poll(0.0f);
                player.client.Poll(0.0f, true);
            },
            [&] { return host.receiver.messages.size() == static_cast<size_t>(sent); }));
        // A lost, doubled or misplaced frame would break the match between position and number.
        for (int32_t i = 0; i < sent; ++i)
            ASSERT_EQ(ReadInt32LE(host.receiver.messages[static_cast<size_t>(i)].payload.data()), i);
        EXPECT_EQ(player.client.PendingBytes(), 0u);
    }
}

TEST(Net, BestEffortFramesLeaveWholeOrNotAtAll) {
    Host host;
    Player player;
    ASSERT_TRUE(player.Join(host));
    ASSERT_TRUE(PumpUntil([&] { host.server.Poll(0.01f); }, [&] { return host.server.PeerCount() == 1; }));
    // A reliable frame, then more best-effort bytes than the socket takes at once while the
    // player does not read (a send buffer grows to 4 MiB at most): the reliable frame goes first,
    // and the best-effort frame that leaves in part is finished before anything else goes out.
    constexpr int32_t kFrames = 1400;
    std::vector<uint8_t> blob(4000);
    // The pings -2 and -1 mark the beginning and the end of the stream around the best-effort
    // frames.
    host.router.Send(1, vzNetTestPing, Bytes(-2).data(), 4, 0);
    for (int32_t i = 0; i < kFrames; ++i) {
        // Each frame is filled with the low byte of its index, so a frame put together from two
        // others would show.
        std::fill(blob.begin(), blob.end(), static_cast<uint8_t>(i));
        host.router.SendSecondary(1, vzNetTestBlob, blob.data(), static_cast<int32_t>(blob.size()), 0);
    }
    host.server.Poll(0.0f);
    host.router.Send(1, vzNetTestPing, Bytes(-1).data(), 4, 0);
    ASSERT_TRUE(PumpUntil(
        [&] {
            player.client.Poll(0.0f, true);
            host.server.Poll(0.0f);
        },
        [&] { return !player.receiver.messages.empty() && player.receiver.messages.back().id == vzNetTestPing; }))
        << "the stream broke after " << player.receiver.messages.size() << " frames";
    EXPECT_TRUE(player.client.IsOpen());
    EXPECT_TRUE(host.receiver.disconnects.empty());
    const std::vector<Received>& got = player.receiver.messages;
    // Two pings and all the blobs would make kFrames + 2. Fewer means that some were left out, the
    // case this test is about.
    ASSERT_LT(got.size(), static_cast<size_t>(kFrames) + 2) << "the socket took every frame: nothing was cut";
    ASSERT_EQ(got.front().id, vzNetTestPing);
    EXPECT_EQ(ReadInt32LE(got.front().payload.data()), -2);
    EXPECT_EQ(ReadInt32LE(got.back().payload.data()), -1);
    // Between the reliable frames: the first best-effort ones, whole.
    for (size_t i = 1; i + 1 < got.size(); ++i) {
        ASSERT_EQ(got[i].id, vzNetTestBlob);
        // Message 0 is the first ping, so message i must be blob i - 1. Equality also proves that
        // there is no gap among the frames that arrived.
        ASSERT_EQ(got[i].payload, std::vector<uint8_t>(blob.size(), static_cast<uint8_t>(i - 1))) << "frame " << i;
    }
}

TEST(Net, FirstPollAnnouncesAndTheBrowserFillsAHostEntry) {
    Host host(true);
    vzNetClientRouter browserRouter;
    vzNetClient browser;
    Recorder browsed;
    browserRouter.SetClient(&browser);
    browserRouter.defaultReceiver = &browsed;
    // Port 0 again means a free port; LocalPort then tells where the announcements have to go.
    ASSERT_EQ(browser.OpenDiscovery(0, u"127.0.0.1"), 0);
    // Has to be set before the first poll, because that poll already sends an announcement.
    host.server.SetAnnounceTarget(kLoopback, LocalPort(browser.socket));
    host.receiver.fillHostEntry = [](vzServerMessage& e) {
        e.gameKey = 0x600D;
        e.name = u"Test Host";
        for (int i = 0; i < 64; ++i) e.data[i] = static_cast<uint8_t>(i * 3);
    };
    host.server.Poll(0.016f);
    // The host's own receiver was asked once to fill in the entry.
    EXPECT_EQ(host.receiver.hosts.size(), 1u);
    ASSERT_TRUE(PumpUntil([&] { browser.Poll(0.016f, true); }, [&] { return !browsed.hosts.empty(); }));
    const vzServerMessage& e = browsed.hosts[0];
    EXPECT_EQ(e.gameKey, 0x600D);
    // The callback set only gameKey, name and data. The id, port and address checked here were
    // added on the way to the browser.
    EXPECT_EQ(static_cast<uint32_t>(e.serverId), host.server.serverId);
    EXPECT_EQ(e.port, host.server.port);
    EXPECT_EQ(e.address, u"127.0.0.1");
    EXPECT_EQ(e.name, u"Test Host");
    // The last of the 64 bytes: 63 * 3 = 189, so the data arrived in full.
    EXPECT_EQ(e.data[63], 189);
    // Then once a second.
    host.server.Poll(0.5f);
    EXPECT_EQ(host.receiver.hosts.size(), 1u);
    // 0.5 and 0.6 seconds together pass the one-second interval, while 0.5 alone did not.
    host.server.Poll(0.6f);
    EXPECT_EQ(host.receiver.hosts.size(), 2u);
    // Announcements off: none.
    host.server.SetAnnounce(false);
    host.server.Poll(5.0f);
    EXPECT_EQ(host.receiver.hosts.size(), 2u);
}

TEST(Net, BrowserTakesAnnouncementsOfTheRecordsSizeOrLongerAndBoundsTheName) {
    vzNetClientRouter router;
    vzNetClient browser;
    Recorder browsed;
    router.SetClient(&browser);
    router.defaultReceiver = &browsed;
    ASSERT_EQ(browser.OpenDiscovery(0, u"127.0.0.1"), 0);
    const SOCKET sender = OpenServerSocket(u"", 0, SOCK_DGRAM);
    const sockaddr_in to = MakeAddress(kLoopback, LocalPort(browser.socket));
    // A lambda without a return value, as the fatal assertion inside it requires.
    auto sendDatagram = [&](const std::vector<uint8_t>& d) {
        ASSERT_EQ(sendto(sender, reinterpret_cast<const char*>(d.data()), static_cast<int>(d.size()), 0,
                         reinterpret_cast<const sockaddr*>(&to), sizeof(to)),
                  static_cast<int>(d.size()));
    };
    // Too short for the record: ignored. The record's size, and longer (the rest is not read).
    sendDatagram(std::vector<uint8_t>(139, 'A'));
    std::vector<uint8_t> longer(400, 'B');
    sendDatagram(longer);
    sendDatagram(std::vector<uint8_t>(140, 'A'));  // a name without its terminator
    ASSERT_TRUE(PumpUntil([&] { browser.Poll(0.0f, true); }, [&] { return browsed.hosts.size() >= 2; }));
    // A few more polls, so that a wrongly accepted datagram would have the chance to show up.
    for (int i = 0; i < 5; ++i) browser.Poll(0.0f, true);
    ASSERT_EQ(browsed.hosts.size(), 2u);
    // All bytes are the same letter and no zero ends the name, so it has to stop at its 64
    // characters and not run on into the data.
    EXPECT_EQ(browsed.hosts[0].name, vzString(64, u'B'));
    // Four bytes of 'B' (0x42). This entry being first also shows that the 139-byte datagram sent
    // earlier was ignored.
    EXPECT_EQ(browsed.hosts[0].gameKey, 0x42424242);
    EXPECT_EQ(browsed.hosts[1].name, vzString(64, u'A'));
    EXPECT_EQ(browsed.hosts[1].gameKey, 0x41414141);
    closesocket(sender);
}

TEST(Net, StartFailsOnAnAddressThatIsNotDottedDecimal) {
    vzNetServer server;
    EXPECT_FALSE(server.Start(u"localhost", 0, false));
    // The failed start leaves no socket open.
    EXPECT_EQ(server.listenSocket, INVALID_SOCKET);
    nettest::TestResolver resolver;
    // INADDR_NONE is the answer for a name that cannot be resolved, and Connect has to report it
    // as a failure.
    resolver.Answer("no-such-host.invalid", INADDR_NONE);
    vzNetClient client;
    EXPECT_FALSE(client.Connect(u"no-such-host.invalid", 1));
    // A dotted address gives its own number, though the resolver was told nothing about it.
    EXPECT_EQ(ResolveHost(u"127.0.0.1"), kLoopback);
}

TEST(Net, APeerThatSendsBeforeItIsAcceptedIsHeardInThePollThatAcceptsIt) {
    Host host;
    // Not made with RawPeer, which would poll until the peer is accepted. Here the frame must be
    // waiting before the host's first poll.
    const SOCKET peer = ConnectTcp(kLoopback, host.server.port);
    ASSERT_NE(peer, INVALID_SOCKET);
    const std::vector<uint8_t> f = Frame(0, vzNetTestPing, Bytes(42));
    SendAll(peer, f.data(), f.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // in the host's socket by now
    // One single poll has to accept the peer, report it and read its frame, as both counts below
    // demand.
    host.server.Poll(0.0f);
    ASSERT_EQ(host.receiver.connects.size(), 1u);
    ASSERT_EQ(host.receiver.messages.size(), 1u);
    EXPECT_EQ(host.receiver.messages[0].payload, Bytes(42));
    // Polls with nothing waiting change nothing; the next frame is heard in its first poll.
    for (int i = 0; i < 3; ++i) host.server.Poll(0.0f);
    EXPECT_EQ(host.receiver.messages.size(), 1u);
    SendAll(peer, f.data(), f.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Again one poll only: the idle polls before it must not delay the reading of the next frame.
    host.server.Poll(0.0f);
    EXPECT_EQ(host.receiver.messages.size(), 2u);
    closesocket(peer);
}
