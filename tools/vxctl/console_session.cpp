#include "console_session.h"

#include "language.h"
#include "stop_signals.h"
#include "vxio.h"

namespace {
constexpr int kIoVersionExpected = VXIO_VERSION;
constexpr unsigned kTextIoVersionWrong = 11;

// The panel pauses between the connection steps so that its progress window can be read; on a terminal
// a short settling time for a freshly opened port is all that is left of them.
SessionTimings consoleTimings() {
    SessionTimings t;
    t.stepPause = std::chrono::milliseconds(100);
    return t;
}
} // namespace

ConsoleSession::ConsoleSession(CSettings& settings, bool verbose, bool yes)
    : m_ui(verbose, yes), m_session(settings, m_snapshot, m_ui) {
    m_session.setTimings(consoleTimings());
    DeviceIo io = DeviceIo::library();
    const unsigned lastReg = kPollTable[kPollCount - 1].reg;
    io.read03 = [read = io.read03, done = m_firstPassDone,
                 lastReg](unsigned unit, unsigned reg, unsigned count, unsigned char* data, unsigned size) {
        const int result = read(unit, reg, count, data, size);
        if (reg == lastReg)
            done->store(true);
        return result;
    };
    m_session.setDeviceIo(std::move(io));
}

ConsoleSession::~ConsoleSession() {
    m_session.disconnect();
}

bool ConsoleSession::connect() {
    if (DLL_GetVersion() != kIoVersionExpected) {
        m_ui.showError(S(kTextIoVersionWrong));
        return false;
    }
    return m_session.connect();
}

bool ConsoleSession::waitForFirstPass() {
    using namespace std::chrono;
    while (!m_firstPassDone->load()) {
        if (StopSignals::waitUntil(steady_clock::now() + milliseconds(10)))
            return false;
    }
    return true;
}
