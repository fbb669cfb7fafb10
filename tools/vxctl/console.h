#pragma once
// Text to the terminal, and the connection session's user interface on it.
#include "session/session_ui.h"

#include <QString>

namespace Console {
// Standard output, UTF-8, flushed at once so that a reader of a pipe sees every line as it comes.
void out(const QString& text);
// One message on standard error, prefixed with the program's name; the string table's "\r\n" line
// breaks become plain ones. Safe from any thread.
void message(const QString& text);
} // namespace Console

// Progress on standard error only when verbose; failures always. Nothing here is interactive: a
// question is answered yes only when the command line said --yes.
class ConsoleUi final : public ISessionUi {
  public:
    ConsoleUi(bool verbose, bool yes) : m_verbose(verbose), m_yes(yes) {}

    void showProgress(const QString& caption) override { m_caption = caption; }
    void setProgressText(const QString& text) override;
    void closeProgress() override {}
    void showError(const QString& text, SessionError kind) override;
    bool confirm(const QString& question) override;

    bool verbose() const { return m_verbose; }
    // Put before every line, so that the lines of several devices can be told apart ("[LABEL] ").
    void setPrefix(const QString& prefix) { m_prefix = prefix; }

  private:
    bool m_verbose;
    bool m_yes;
    QString m_caption;
    QString m_prefix;
};
