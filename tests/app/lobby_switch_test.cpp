// The lobby web server's start-up switch: the host name as written, the last one winning.
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace {

TEST(LobbySwitch, NamesTheWebServerAsWritten) {
    EXPECT_TRUE(ParseCommandLine(u"-F -M").lobbyHost.empty());
    EXPECT_EQ(ParseCommandLine(u"-lobby=Lobby.Example.net -F").lobbyHost, u"Lobby.Example.net");
    const vzStartFlags f = ParseCommandLine(u"-LOBBY=a.net -W2 -LOBBY=b.net");
    EXPECT_EQ(f.lobbyHost, u"b.net");
    EXPECT_EQ(f.logLevel, 2);
    EXPECT_TRUE(ParseCommandLine(u"-LOBBY -LOBBYX").lobbyHost.empty());
}

}  // namespace
