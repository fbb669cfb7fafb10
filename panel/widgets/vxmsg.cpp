/*
 * Asks a question in a modal box and turns the clicked button into an answer. A call goes first to
 * the installed hook, then to the unattended path that only writes to standard error, and builds a
 * real box only when neither applies. buttonSet decides which answers are offered and which one
 * stands for closing without a click. A box is listed in g_openBoxes while its exec() runs, so
 * code running inside that nested event loop can end it through vxCancelOpenMessages.
 */
#include "widgets/vxmsg.h"

#include "core/language.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {
std::mutex g_hookMutex;
VxMessageHook g_hook;
std::atomic<bool> g_unattended{false};
std::vector<QPointer<QMessageBox>> g_openBoxes; // GUI thread only, outermost first

// The system's own box shows its buttons in the user's language; ours follow the program's language.
QString buttonText(VxAnswer answer) {
    const bool russian = CLanguage::get() == CLanguage::kRussian;
    switch (answer) {
    case VxAnswer::Ok:
        return QStringLiteral("OK");
    case VxAnswer::Yes:
        return russian ? QStringLiteral("Да") : QStringLiteral("Yes");
    case VxAnswer::No:
        return russian ? QStringLiteral("Нет") : QStringLiteral("No");
    case VxAnswer::Cancel:
        return russian ? QStringLiteral("Отмена") : QStringLiteral("Cancel");
    case VxAnswer::TryAgain:
        return russian ? QStringLiteral("Повторить") : QStringLiteral("Try Again");
    case VxAnswer::Continue:
        return russian ? QStringLiteral("Продолжить") : QStringLiteral("Continue");
    }
    return {};
}

struct ButtonSet {
    std::vector<VxAnswer> answers;
    VxAnswer defaultAnswer;
    VxAnswer escapeAnswer;
};

// The default answer is what Enter gives, the escape answer what closing gives. They differ only
// for CancelTryContinue, where Enter retries and Escape cancels. Ok leaves the switch, so the last
// return also covers a value outside the enum.
ButtonSet buttonSet(VxButtons buttons) {
    switch (buttons) {
    case VxButtons::YesNo:
        return {{VxAnswer::Yes, VxAnswer::No}, VxAnswer::No, VxAnswer::No};
    case VxButtons::CancelTryContinue:
        return {
            {VxAnswer::Cancel, VxAnswer::TryAgain, VxAnswer::Continue}, VxAnswer::TryAgain, VxAnswer::Cancel};
    case VxButtons::OkCancel:
        return {{VxAnswer::Ok, VxAnswer::Cancel}, VxAnswer::Cancel, VxAnswer::Cancel};
    case VxButtons::Ok:
        break;
    }
    return {{VxAnswer::Ok}, VxAnswer::Ok, VxAnswer::Ok};
}

QMessageBox::ButtonRole roleOf(VxAnswer answer) {
    switch (answer) {
    case VxAnswer::Ok:
    case VxAnswer::Yes:
        return QMessageBox::AcceptRole;
    case VxAnswer::No:
        return QMessageBox::NoRole;
    case VxAnswer::Cancel:
        return QMessageBox::RejectRole;
    case VxAnswer::TryAgain:
    case VxAnswer::Continue:
        return QMessageBox::ActionRole;
    }
    return QMessageBox::ActionRole;
}

QMessageBox::Icon boxIcon(VxIcon icon) {
    switch (icon) {
    case VxIcon::Information:
        return QMessageBox::Information;
    case VxIcon::Warning:
        return QMessageBox::Warning;
    case VxIcon::Error:
        return QMessageBox::Critical;
    case VxIcon::Question:
        return QMessageBox::Question;
    case VxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

void setVxMessageHook(VxMessageHook hook) {
    const std::lock_guard lock(g_hookMutex);
    g_hook = std::move(hook);
}

std::size_t vxOpenMessageCount() {
    return g_openBoxes.size();
}

// An outer exec() cannot return before the ones nested in it, hence the walk from the end. With
// three boxes open and fromDepth 1, indexes 2 and 1 are closed and 0 stays. done() only ends a
// box's event loop; the entry is removed later by vxMessage, so the list keeps its size during
// this loop.
void vxCancelOpenMessages(std::size_t fromDepth) {
    for (std::size_t i = g_openBoxes.size(); i > fromDepth; --i)
        if (QMessageBox* box = g_openBoxes[i - 1])
            box->done(QDialog::Rejected); // no button clicked: the safe answer
}

void setVxMessagesUnattended(bool unattended) {
    g_unattended = unattended;
}

VxAnswer vxMessage(QWidget* parent, const QString& text, const QString& caption,
                   const VxMessageOptions& options) {
    // The names bind by position, so they must follow the member order of VxMessageOptions.
    const auto& [icon, buttons, defaultAnswer, topmost, details] = options;
    VxMessageHook hook;
    {
        const std::lock_guard lock(g_hookMutex);
        // Copied so that the hook runs with the mutex released; a hook that calls setVxMessageHook
        // would otherwise lock it twice.
        hook = g_hook;
    }
    if (hook)
        return hook(text, caption, buttons);

    const ButtonSet set = buttonSet(buttons);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (g_unattended) {
        std::fprintf(stderr, "vxpanel: %s: %s%s%s\n", qPrintable(caption), qPrintable(shown),
                     details.isEmpty() ? "" : "\n", qPrintable(details));
        return set.escapeAnswer;
    }

    QMessageBox box(boxIcon(icon), caption, shown, QMessageBox::NoButton, parent);
    if (topmost)
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    if (!details.isEmpty())
        box.setDetailedText(details);
    std::vector<std::pair<QAbstractButton*, VxAnswer>> made;
    // A preferred answer that is not in the set, such as Yes with OkCancel, matches no button
    // below, and the choice of default is then left to Qt.
    const VxAnswer preferred = defaultAnswer.value_or(set.defaultAnswer);
    for (VxAnswer answer : set.answers) {
        // Three answers to one failed item stand in the order they are named; roles of their own would
        // let the style move Cancel to the far end.
        const QMessageBox::ButtonRole role =
            buttons == VxButtons::CancelTryContinue ? QMessageBox::ActionRole : roleOf(answer);
        QPushButton* button = box.addButton(buttonText(answer), role);
        made.emplace_back(button, answer);
        if (answer == preferred)
            box.setDefaultButton(button);
        if (answer == set.escapeAnswer)
            box.setEscapeButton(button);
    }
    g_openBoxes.emplace_back(&box);
    box.exec();
    // Boxes opened during exec() have already returned and removed themselves, so the last entry
    // is this box.
    g_openBoxes.pop_back();
    // After done() without a click, clickedButton() is null and matches nothing, which leads to
    // the escape answer.
    for (const auto& [button, answer] : made)
        if (box.clickedButton() == button)
            return answer;
    return set.escapeAnswer;
}
