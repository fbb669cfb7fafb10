#pragma once
// The program's message boxes. Every window asks its questions through vxMessage, so a test can
// answer them through the hook instead of a person.
#include <QString>
#include <functional>
#include <optional>

class QWidget;

enum class VxIcon { None, Information, Warning, Error, Question };
// Ok; Yes/No (No by default); Cancel/Try Again/Continue (Try Again by default); OK/Cancel (Cancel by
// default).
enum class VxButtons { Ok, YesNo, CancelTryContinue, OkCancel };
enum class VxAnswer { Ok, Yes, No, Cancel, TryAgain, Continue };

// Shows a modal message box and returns the button pressed. Closing the box without a button
// answers No, Cancel or Ok (the safe choice of each set). "\r\n" in texts is a line break.
// Details, when given, sit behind the box's "Show Details" button.
VxAnswer vxMessage(QWidget* parent, const QString& text, const QString& caption, VxIcon icon = VxIcon::Error,
                   VxButtons buttons = VxButtons::Ok, std::optional<VxAnswer> defaultAnswer = std::nullopt,
                   bool topmost = false, const QString& details = QString());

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
