#include "shell/vxpanel_app.h"

#include "core/language.h"
#include "core/paths.h"
#include "core/settings.h"
#include "mainwindow/vxpanel_dlg.h"
#include "parameters/ui/settdevdlg.h"
#include "session/poll_table.h"
#include "shell/app_services.h"
#include "shell/instance_lock.h"
#include "shell/panel_application.h"
#include "shell/qt_translations.h"
#include "shell/termination_signals.h"
#include "shell/welcome_dlg.h"
#include "shell/window_trace.h"
#include "vx_version.h"
#include "widgets/pictures.h"
#include "widgets/vxmsg.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

constexpr char kVersionText[] = VX_VERSION;

bool displayAvailable() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// A home folder named on the command line is made if missing, one level only as the database folder is:
// a mistyped parent is reported rather than created.
bool ensureHomeFolder(const QString& home) {
    const QFileInfo info(home);
    if (info.isDir())
        return true;
    return !info.exists() && QDir().mkdir(home);
}

// --open: the button, as the operator would press it; a disabled one is said, not forced.
void pressDashboardButton(CVxPanelDlg& dashboard, const QString& window) {
    auto* button = dashboard.findChild<QPushButton*>(window + QStringLiteral("Button"));
    if (!button || !button->isEnabled()) {
        std::fprintf(stderr, "vxpanel: --open %s: the button is disabled\n", qPrintable(window));
        return;
    }
    button->click();
}

// The Exit path without its question, once every modal window has been closed as cancelled.
void endOnSignal(CVxPanelDlg& dashboard) {
    CSettDevDlg::closeWithoutQuestions(); // an offline editor's unsaved values are dropped
    if (!dashboard.requestClose(false))
        std::fprintf(stderr, "vxpanel: a window stayed open; ending without it\n");
    // Nothing is left on the stack: whatever window remains, the program ends here.
    QApplication::quit();
}

} // namespace

int CVxPanelApp::run(int argc, char** argv) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const CommandLine cl = parseCommandLine(args);
    if (!cl.home.isEmpty())
        AppPaths::setHomeOverride(cl.home);
    if (!cl.error.isEmpty()) {
        std::fprintf(stderr, "vxpanel: %s\nTry vxpanel --help.\n", qPrintable(cl.error));
        return 2;
    }
    if (!cl.home.isEmpty() && !cl.help && !cl.version && !ensureHomeFolder(AppPaths::homeFolder())) {
        // Running on would only lose every setting at exit.
        std::fprintf(stderr, "vxpanel: cannot create the home folder %s\n",
                     qPrintable(AppPaths::homeFolder()));
        return 2;
    }
    if (cl.help) {
        std::fputs(qPrintable(commandLineHelp(QStringLiteral("vxpanel"))), stdout);
        return 0;
    }
    if (cl.version) {
        std::printf("vxpanel %s\n", kVersionText);
        return 0;
    }
    if (!displayAvailable()) {
        std::fputs("vxpanel: no display found (DISPLAY and WAYLAND_DISPLAY are not set).\n"
                   "Start it from a desktop session, or set QT_QPA_PLATFORM=offscreen for a headless run.\n",
                   stderr);
        return 1;
    }

    CPanelApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vxpanel"));
    QApplication::setApplicationVersion(QString::fromLatin1(kVersionText));
    QApplication::setDesktopFileName(QStringLiteral("vxpanel"));
    // From here to the end a stop signal ends the program in order, also from the start-up picture.
    TerminationSignals termination;
    std::unique_ptr<CWindowTrace> windowTrace;
    if (cl.traceWindows)
        windowTrace = std::make_unique<CWindowTrace>();
    vxInitResources();
    QApplication::setWindowIcon(vxIcon(VxPic::WindowIcon));

    CSettings& settings = CSettings::instance();
    settings.setFilePath(AppPaths::settingsFile());
    settings.onMessage = [&termination](const QString& text) {
        // Also said on the terminal: an autostarted or scripted run may have nobody at the box. Once a
        // stop signal is taken in, vxMessage writes it there itself.
        if (!termination.requested())
            std::fprintf(stderr, "vxpanel: %s\n", qPrintable(text));
        vxMessage(nullptr, text, S(Str::CaptionError), {.icon = VxIcon::Warning});
    };
    if (settings.load() != 0) {
        QMessageBox::critical(nullptr, QString(),
                              QStringLiteral("Error initialize settings. Program is terminated."));
        return 1;
    }
    CLanguage::set(unsigned(settings.win_language.load()));
    installQtTranslations(app, CLanguage::get());

    // Every copy joins the guard, also one allowed to run beside others; only the check is skipped.
    const CInstanceGuard instanceGuard(AppPaths::homeFolder());
    if (instanceGuard.otherCopyRunning() && settings.win_multicopy.load() == 0) {
        // Also said on the terminal: a scripted start has nobody to read the box.
        std::fprintf(stderr, "vxpanel: another copy runs with the settings folder %s\n",
                     qPrintable(AppPaths::homeFolder()));
        vxMessage(nullptr, S(Str::SecondCopyRefused), S(Str::CaptionError), {.icon = VxIcon::Error});
        return 1;
    }

    if (!cl.noSplash) {
        CWelcomeDlg welcome(CLanguage::get());
        welcome.exec();
    }

    // Ended before the main window: nothing the operator could change, and a settings file completed
    // with defaults at loading stays as it was, as after an Exit.
    if (termination.requested())
        return 0;

    int exitCode = 0;
    {
        CVxPanelDlg dashboard(settings, CSnapshot::instance());
        AppServices services(dashboard, settings, CSnapshot::instance());
        dashboard.setServices(services.dashboardServices());
        dashboard.session().setStopFlag(&TerminationSignals::stopFlag());
        if (dashboard.initialise()) {
            if (!cl.screenshot.isEmpty()) {
                // A picture of the whole dashboard at its design size, whatever the (virtual) screen's size.
                dashboard.resize(CVxPanelDlg::kDesignSize);
                dashboard.show();
            } else {
                dashboard.showAtDesignSize(settings.win_fullscreen.load() != 0);
            }
            dashboard.raise();
            dashboard.activateWindow();
            const bool connectAtStart = settings.win_autoconn.load() || cl.connect;
            if (connectAtStart || !cl.open.isEmpty())
                QTimer::singleShot(0, &dashboard, [&dashboard, &cl, connectAtStart] {
                    // One after the other: a window opened while the connect still runs would find
                    // the session half made.
                    if (connectAtStart)
                        dashboard.session().toggle();
                    if (!cl.open.isEmpty())
                        pressDashboardButton(dashboard, cl.open);
                });
            if (!cl.screenshot.isEmpty()) {
                QTimer::singleShot(int(cl.settleSeconds * 1000), &dashboard, [&] {
                    if (!dashboard.grab().save(cl.screenshot, "PNG")) {
                        std::fprintf(stderr, "vxpanel: cannot write %s\n", qPrintable(cl.screenshot));
                        exitCode = 1;
                    }
                    dashboard.requestClose(false);
                });
            }
            if (cl.quitAfter)
                QTimer::singleShot(int(*cl.quitAfter * 1000), &dashboard,
                                   [&dashboard] { dashboard.requestClose(false); });
            QObject::connect(&termination, &TerminationSignals::stopRequested, &dashboard,
                             [] { CSettDevDlg::closeWithoutQuestions(); });
            QObject::connect(&termination, &TerminationSignals::terminationRequested, &dashboard,
                             [&dashboard] { endOnSignal(dashboard); });
            app.exec();
        }
    }
    // As the Exit path saves them: only what the store itself holds as changed, never a window's edits.
    settings.save();
    return exitCode;
}
