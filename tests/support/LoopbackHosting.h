// A network game hosted on the loopback, with a peer of the test's own joined as player 2 ("Ann").
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "core/GameStateMachine.h"
#include "server/NetGlue.h"
#include "server/RealServer.h"
#include "tests/support/NetTestSupport.h"
#include "tests/support/ServerTestContext.h"

namespace testsupport
{
// Hosts through the lobby, lets the peer join and leaves the machine in multiplayer play.
inline ::testing::AssertionResult HostWithOneJoiner(GameStateMachine& machine, RealServer& server,
                                                    nettest::GamePeer& peer)
{
    machine.RegisterStates({});
    TestServerContext().mStateMachine = &machine;
    machine.SetState(Lobby, false);
    if (!server.JoinLocalPlayer(1, "Host"))
        return ::testing::AssertionFailure() << "the host's own player did not join";
    gnet::use_loopback(true);
    if (!gnet::startup("Host", "Lakeside") || !gnet::host(0, 0))
        return ::testing::AssertionFailure() << "the loopback network did not host";
    if (!peer.Connect(gnet::host_port()))
        return ::testing::AssertionFailure() << "the peer did not connect";
    peer.Send(3002, {23});
    peer.Send(3002, {18, 'A', 'n', 'n', 0});
    if (!nettest::PumpUntil([&] { return server.GetRecord(2)->connection != 0; }, [] { gnet::update(); }))
        return ::testing::AssertionFailure() << "the peer never joined as player 2";
    machine.SetState(PlayMultiplayer, false);
    return ::testing::AssertionSuccess();
}

// Runs the host's network until the peer has heard what `done` waits for.
inline bool PeerHears(nettest::GamePeer& peer, const std::function<bool()>& done)
{
    return nettest::PumpUntil(done,
                              [&]
                              {
                                  gnet::update();
                                  peer.Take();
                              });
}

// Undoes HostWithOneJoiner.
inline void EndHosting(nettest::GamePeer& peer)
{
    peer.Close();
    gnet::shutdown();
    gnet::use_loopback(false);
    TestServerContext().mStateMachine = nullptr;
}
}  // namespace testsupport
