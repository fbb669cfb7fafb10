#pragma once
// A Modbus TCP relay between vxctl and the simulator that counts the requests passing through it: what
// a gateway or another master on the network sees of vxctl's traffic.
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace vxtest {

class CountingProxy {
  public:
    // Listens on a free loopback port and relays every connection to 127.0.0.1:upstreamPort.
    explicit CountingProxy(int upstreamPort);
    ~CountingProxy();
    CountingProxy(const CountingProxy&) = delete;
    CountingProxy& operator=(const CountingProxy&) = delete;

    int port() const { return m_port; }
    // Whole request frames seen, and the registers that their function-03 requests asked for.
    std::uint64_t requests() const { return m_requests.load(); }
    std::uint64_t registersAsked() const { return m_registers.load(); }

  private:
    void serve(int client);
    void countRequests(const unsigned char* data, std::size_t size);

    int m_upstreamPort;
    int m_listener = -1;
    int m_port = 0;
    int m_wake[2] = {-1, -1}; // closing the write end ends the relay thread
    std::atomic<std::uint64_t> m_requests{0};
    std::atomic<std::uint64_t> m_registers{0};
    std::basic_string<unsigned char> m_partial; // client bytes of a request frame not yet complete
    std::thread m_thread;
};

} // namespace vxtest
