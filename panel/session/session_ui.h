#pragma once
// What the connection session needs from a user interface. The main window implements it with its
// progress window and message boxes; tests record the calls.
#include <QString>
#include <chrono>

// Failures that a user interface may explain beyond the message text.
enum class SessionError {
    Other,
    SerialPortNotOpened, // the main window adds why the port did not open
};

class ISessionUi {
  public:
    virtual ~ISessionUi() = default;

    // Progress window: a small modeless window with a caption and one text line. showProgress creates
    // and shows it (empty text) and paints it at once; closeProgress destroys it.
    virtual void showProgress(const QString& caption) = 0;
    virtual void setProgressText(const QString& text) = 0;
    virtual void closeProgress() = 0;

    // A failure: caption string 4 ("Error"), error icon, OK.
    virtual void showError(const QString& text, SessionError kind = SessionError::Other) = 0;

    // A risky step: caption string 5 ("Warning"), warning icon, Yes and No, No as the default.
    // True only for Yes.
    virtual bool confirm(const QString& question) = 0;

    // The session's fixed pauses while it blocks the GUI thread. A GUI may override this to keep its
    // progress window painted; the default just sleeps.
    virtual void pause(std::chrono::milliseconds duration);
};
