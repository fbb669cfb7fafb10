#pragma once
// TCP on 127.0.0.1 for the test helpers.
namespace vxtest {

// A connected socket, or -1.
int connectLoopback(int port);
// A port nothing listens on at the moment of asking, outside the range of outgoing connections.
int freeLoopbackPort();

} // namespace vxtest
