/*
 * Runs the connection session without a window and counts the passes of its acquisition thread.
 * The read function given to the session is wrapped: each request goes either straight through or
 * by way of a block reader, and a request for the poll table's last entry advances a shared
 * counter. The printing side waits on that counter before it looks at the snapshot. Choices such
 * as block reads must be made before connecting, because the wrapper takes them up when it is
 * built.
 */
#include "console_session.h"

#include "core/language.h"
#include "core/port_name.h"
#include "core/settings.h"
#include "stop_signals.h"
#include "vxio.h"

#include <algorithm>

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
    : m_settings(settings), m_ui(verbose, yes), m_session(settings, m_snapshot, m_ui) {
    m_session.setTimings(consoleTimings(passInterval));
    m_session.setAcquisitionRead([this](CSession::ReadFn read) -> CSession::ReadFn {
        const PollEntry& last = kPollTable[kPollCount - 1];
        std::shared_ptr<BlockReader> blocks;
        if (m_blockReads) {
            blocks = m_blocks;
            blocks->setMaxRegisters(blockLimit());
            blocks->newConnection();
        }
        // Holds shared pointers to the counter and the block reader, and its own copy of the last
        // entry. The firmware is held by address and loaded at each read, so a value identified
        // later is still seen.
        return [read = std::move(read), done = m_passesDone, blocks, last, firmware = &m_snapshot.firmware](
                   unsigned unit, unsigned reg, unsigned count, unsigned char* data, unsigned size) {
            const int result = blocks ? blocks->read(read, firmware->load(), unit, reg, count, data, size)
                                      : read(unit, reg, count, data, size);
            // Compares the request as the acquisition loop made it, so the pass is counted even
            // when a block supplied the data. The result is not looked at: a failed last read also
            // ends the pass, and waiting callers go on.
            if (reg == last.reg && count == last.count)
                done->fetch_add(1);
            return result;
        };
    });
}

unsigned ConsoleSession::blockLimit() const {
    if (m_settings.com_name() == QLatin1String(kTcpLinkName))
        return kMaxBlockRegisters;
    SerialLine line;
    line.bitsPerSecond = m_settings.com_speed.load() == 1 ? 19200 : 9600;
    const int stop = m_settings.com_stop.load(); // 0: 1 bit, 1: 1.5 bits, 2: 2 bits
    // Start bit, data bits (the setting counts up from 5), parity bit and stop bits, with 1.5 stop
    // bits taken as 2. A data bits setting of 3 without parity and with one stop bit gives 1 + 5 +
    // 3 + 0 + 1 = 10.
    line.bitsPerCharacter = unsigned(1 + 5 + m_settings.com_bits.load() +
                                     (m_settings.com_parity.load() ? 1 : 0) + (stop == 0 ? 1 : 2));
    line.ascii = m_settings.modbus_mode.load() == 1;
    line.timeoutMs = unsigned(std::max(1, m_settings.modbus_timeout.load()));
    return lineBlockLimit(line);
}

ConsoleSession::~ConsoleSession() {
    // Ends the session while the snapshot, the user interface and the counter it works with still
    // exist.
    m_session.disconnect();
}

bool ConsoleSession::connect() {
    // Compares the library actually loaded with the header this program was built against, before
    // the link is touched.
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
