/*
 * Sets up what a session test needs: a simulator process, settings that point at it, and a session
 * whose requests are counted before they go on to the I/O library. The constructor starts the
 * simulator first, because the settings take their port or path from it, and leaves the session
 * unconnected so that a test can still change settings and hooks. Calls to the UI are recorded
 * instead of shown, and questions get a preset answer at once.
 */
#include "session_rig.h"

#include "core/language.h"
#include "core/port_name.h"
#include "vxio.h"

namespace sessiontest {

void RecordingUi::showProgress(const QString&) {
    ++progressShown;
}
void RecordingUi::setProgressText(const QString& text) {
    progressTexts.push_back(text);
}
void RecordingUi::closeProgress() {
    ++progressClosed;
}
// Both lists grow together, so the same index in each belongs to the same message.
void RecordingUi::showError(const QString& text, SessionError kind) {
    errors.push_back(text);
    errorKinds.push_back(kind);
}
bool RecordingUi::confirm(const QString& question) {
    questions.push_back(question);
    return answerYes;
}

// The returned calls hold a pointer to this counter, which must therefore outlive every DeviceIo
// made from it.
DeviceIo CountingIo::io() {
    return DeviceIo{
        [this](unsigned unit, unsigned reg, unsigned count, unsigned char* data, unsigned size) {
            ++m_reads;
            // Only the first register of a request is counted: reading 2 registers from 150 raises
            // the count of 150 alone. Registers from 512 up still count in the total.
            if (reg < m_readsOf.size())
                ++m_readsOf[reg];
            return MODBUS_Read03(unit, reg, count, data, size);
        },
        [this](unsigned unit, unsigned reg, int* value) {
            ++m_writes;
            return MODBUS_Write06(unit, reg, value);
        },
    };
}

void CountingIo::reset() {
    m_reads = 0;
    m_writes = 0;
    for (auto& r : m_readsOf)
        r = 0;
}

SessionRig::SessionRig(vxtest::SimOptions options) : m_sim(std::make_unique<vxtest::SimProcess>(options)) {
    if (options.link == vxtest::SimOptions::Link::Tcp) {
        settings.set_com_name(QString::fromLatin1(kTcpLinkName));
        settings.set_tcp_adr(QStringLiteral("127.0.0.1"));
        settings.tcp_port = m_sim->tcpPort();
    } else {
        settings.set_com_name(QString::fromStdString(m_sim->serialPath()));
        settings.modbus_mode = options.link == vxtest::SimOptions::Link::SerialAscii ? 1 : 0;
        settings.com_speed = 1;
        settings.com_bits = 3;
        settings.com_parity = 0;
        settings.com_stop = 0;
    }
    settings.modbus_adr = options.unit;
    settings.modbus_timeout = 100;
    settings.modbus_responce = 3;
    settings.db_bEnable = 0;

    session = std::make_unique<CSession>(settings, snapshot, ui);
    session->setDeviceIo(counter.io());
    SessionTimings fast;
    fast.stepPause = 0ms;
    fast.stopSettle = 0ms;
    fast.workerStartWait = 10s; // ends as soon as the thread runs
    session->setTimings(fast);
}

SessionRig::~SessionRig() {
    // The session has to stop its thread and close the link while the simulator still runs. Left
    // to themselves, the members would go in reverse order of declaration, the simulator first.
    session.reset();
    m_sim.reset();
}

std::string linkName(vxtest::SimOptions::Link link) {
    switch (link) {
    case vxtest::SimOptions::Link::Tcp:
        return "Tcp";
    case vxtest::SimOptions::Link::SerialRtu:
        return "Rtu";
    case vxtest::SimOptions::Link::SerialAscii:
        return "Ascii";
    }
    return "?";
}

} // namespace sessiontest
