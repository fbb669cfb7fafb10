#include "console_session.h"

#include "core/language.h"
#include "stop_signals.h"
#include "vxio.h"

namespace {
constexpr int kIoVersionExpected = VXIO_VERSION;

// The panel pauses between the connection steps so that its progress window can be read; a terminal
// has nothing to read, and the device needs no pause between them.
SessionTimings consoleTimings(std::chrono::milliseconds passInterval) {
    SessionTimings t;
    t.stepPause = std::chrono::milliseconds(0);
    t.stopSettle = std::chrono::milliseconds(0);
    t.passInterval = passInterval;
    return t;
}
} // namespace

ConsoleSession::ConsoleSession(CSettings& settings, bool verbose, bool yes,
                               std::chrono::milliseconds passInterval)
    : m_ui(verbose, yes), m_session(settings, m_snapshot, m_ui) {
    m_session.setTimings(consoleTimings(passInterval));
    DeviceIo io = DeviceIo::library();
    const unsigned lastReg = kPollTable[kPollCount - 1].reg;
    io.read03 = [read = io.read03, done = m_passesDone, lastReg](unsigned unit, unsigned reg, unsigned count,
                                                                 unsigned char* data, unsigned size) {
        const int result = read(unit, reg, count, data, size);
        if (reg == lastReg)
            done->fetch_add(1);
        return result;
    };
    m_session.setDeviceIo(std::move(io));
}

ConsoleSession::~ConsoleSession() {
    m_session.disconnect();
}

bool ConsoleSession::connect() {
    if (DLL_GetVersion() != kIoVersionExpected) {
        m_ui.showError(S(Str::IoLibraryVersionWrong), SessionError::Other);
        return false;
    }
    return m_session.connect();
}

bool ConsoleSession::waitForPasses(std::uint64_t passes) {
    using namespace std::chrono;
    // Short polls only while a pass is under way: callers wait for the cadence first.
    while (m_passesDone->load() < passes) {
        if (StopSignals::waitUntil(steady_clock::now() + milliseconds(5)))
            return false;
    }
    return true;
}
