#pragma once
// The program's message boxes. Every window asks its questions through vxMessage, so a test can
// answer them through the hook instead of a person.
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>

class QWidget;

enum class VxIcon { None, Information, Warning, Error, Question };
// Ok; Yes/No (No by default); Cancel/Try Again/Continue (Try Again by default); OK/Cancel (Cancel by
// default).
enum class VxButtons { Ok, YesNo, CancelTryContinue, OkCancel };
enum class VxAnswer { Ok, Yes, No, Cancel, TryAgain, Continue };

// How a message box looks and behaves beyond its text; callers name only what differs, e.g.
// {.icon = VxIcon::Warning, .buttons = VxButtons::YesNo}.
struct VxMessageOptions {
    VxIcon icon = VxIcon::Error;
    VxButtons buttons = VxButtons::Ok;
    std::optional<VxAnswer> defaultAnswer = std::nullopt; // the default of the button set when empty
    bool topmost = false;                                 // above every other window
    QString details = QString(); // behind the box's "Show Details" button when not empty
};

// Shows a modal message box and returns the button pressed. Closing the box without a button
// answers No, Cancel or Ok (the safe choice of each set). "\r\n" in texts is a line break.
VxAnswer vxMessage(QWidget* parent, const QString& text, const QString& caption,
                   const VxMessageOptions& options = {});

// Boxes of vxMessage open now (on the GUI thread), counted from the outermost. A stop that must not
// wait for a person notes the count before it asks and cancels what opened since.
std::size_t vxOpenMessageCount();
// Closes the open boxes from `fromDepth` on, innermost first, as if closed without a button: each
// returns the safe answer of its set. On the GUI thread.
void vxCancelOpenMessages(std::size_t fromDepth = 0);

// While set (the program is ending with nobody to answer), vxMessage shows no box: it writes the caption
// and text to standard error, so that no failure goes unseen, and returns the safe answer of the set.
void setVxMessagesUnattended(bool unattended);

// While set, vxMessage shows nothing and returns what the hook returns.
using VxMessageHook = std::function<VxAnswer(const QString& text, const QString& caption, VxButtons buttons)>;
void setVxMessageHook(VxMessageHook hook);
// Clears the hook when it goes out of scope (tests).
class VxMessageHookScope {
  public:
    explicit VxMessageHookScope(VxMessageHook hook) { setVxMessageHook(std::move(hook)); }
    ~VxMessageHookScope() { setVxMessageHook(nullptr); }
    VxMessageHookScope(const VxMessageHookScope&) = delete;
    VxMessageHookScope& operator=(const VxMessageHookScope&) = delete;
};
