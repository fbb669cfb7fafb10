/*
 * Writes text to the terminal as UTF-8, results on standard output and messages on standard error.
 * Both paths take one mutex and flush before releasing it, so a message from another thread cannot
 * land inside a block of output. The session's user interface sends its texts through the same
 * message function.
 */
#include "console.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex g_streams; // the logging thread reports while the main thread prints
} // namespace

namespace Console {

void out(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::lock_guard lock(g_streams);
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void message(const QString& text) {
    QString plain = text;
    plain.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QByteArray bytes = QStringLiteral("vxctl: %1\n").arg(plain).toUtf8();
    std::lock_guard lock(g_streams);
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

} // namespace Console

void ConsoleUi::setProgressText(const QString& text) {
    // With caption C and text T the line reads "C: T"; an empty text prints nothing even when
    // verbose.
    if (m_verbose && !text.isEmpty())
        Console::message(m_prefix + (m_caption.isEmpty() ? text : m_caption + QStringLiteral(": ") + text));
}

void ConsoleUi::showError(const QString& text, SessionError) {
    Console::message(m_prefix + text);
}

bool ConsoleUi::confirm(const QString& question) {
    Console::message(m_prefix + question);
    Console::message(m_prefix +
                     (m_yes ? QStringLiteral("yes (--yes)") : QStringLiteral("no (give --yes to confirm)")));
    return m_yes;
}
