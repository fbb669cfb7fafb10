// vx_gallery: photographs every window of the panel, offscreen, against the bundled simulator, in one
// language at one screen size, into a folder of PNG files (scripts/gallery.sh runs it for every
// language and size and writes the index page). Each picture is of the real window as the program
// builds it; modal windows are photographed while they wait for an answer and then closed.
//
//   vx_gallery --out DIR --language 0|1 --screen WxH --tag NAME
//
// Beside the pictures it writes NAME-LANG-cut.txt: the texts that do not fit their controls.
#include "app_windows/about_dlg.h"
#include "app_windows/settings_dlg.h"
#include "chart/ui/settings_graph_dlg.h"
#include "core/language.h"
#include "core/paths.h"
#include "core/settings.h"
#include "database/store/measure_db.h"
#include "database/ui/db_dialog.h"
#include "database/ui/goto_dlg.h"
#include "mainwindow/link_dlg.h"
#include "mainwindow/vxpanel_dlg.h"
#include "parameters/ui/firmwaredlg.h"
#include "parameters/ui/param_description.h"
#include "parameters/ui/param_grid.h"
#include "parameters/ui/settdevdlg.h"
#include "session/poll_table.h"
#include "shell/app_services.h"
#include "shell/qt_translations.h"
#include "shell/welcome_dlg.h"
#include "sim_process.h"
#include "text_fit.h"
#include "wait_until.h"
#include "widget_test_util.h"
#include "widgets/confdialog.h"
#include "widgets/progresswnd.h"
#include "widgets/vxmsg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

// The defaults stand for any option not given, so a run with only --out makes English pictures for
// a 1366x768 screen, named shot-en-NAME.png.
struct Options {
    QString out;
    unsigned language = 1;
    QSize screen{1366, 768};
    QString tag = QStringLiteral("shot");
};

// Takes the pictures and gathers the texts that do not fit. Windows shown without blocking go
// straight to save(); windows that block in their own event loop go through modal(), which calls
// save() from a timer. Both paths add to m_cut, so writeCutList() belongs after the last picture.
class Gallery {
  public:
    explicit Gallery(Options o) : m_o(std::move(o)) {}

    // The file of one picture: TAG-LANG-NAME.png.
    QString file(const QString& name) const {
        return QDir(m_o.out).filePath(
            QStringLiteral("%1-%2-%3.png").arg(m_o.tag, m_o.language == 0 ? "ru" : "en", name));
    }

    void save(QWidget& w, const QString& name) {
        // Layout, painting and queued updates need the event loop to run before the grab; without
        // this the picture could show a half-built window.
        settle(300);
        if (!w.grab().save(file(name), "PNG"))
            std::fprintf(stderr, "vx_gallery: cannot write %s\n", qPrintable(file(name)));
        // Each line starts with the picture's name, since the list of a whole run goes into one
        // file. A picture that could not be written still has its texts checked.
        for (const QString& line : cutTexts(w))
            m_cut << name + QStringLiteral(": ") + line;
    }

    // Runs open(), which shows modal windows one after another; each is photographed under the next
    // of names and closed.
    void modal(const QStringList& names, const std::function<void()>& open) {
        QStringList left = names;
        // The window already dealt with. It stays the active modal window for several ticks until
        // its picture is taken, and without this check each tick would schedule another picture
        // and use up another name.
        QWidget* seen = nullptr;
        QTimer watch;
        watch.setInterval(50);
        // open() blocks inside the dialog's own event loop, so the work has to come from a timer
        // that this loop serves. The lambda holds locals by reference, which is sound because
        // watch is local too and its connection ends with it.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            if (!w || w == seen || !w->isVisible())
                return;
            seen = w;
            // Names are used in the order the windows appear. Windows beyond the list all share
            // the name "extra", so a later one overwrites the picture of an earlier one.
            const QString name = left.isEmpty() ? QStringLiteral("extra") : left.takeFirst();
            // The delay lets the dialog finish opening. With w as the context object the call is
            // dropped if the window is destroyed first; w and name are copied because both are
            // locals of a tick that has long returned.
            QTimer::singleShot(400, w, [this, w, name] {
                save(*w, name);
                // Closing the window ends its event loop, which lets open() go on to its next
                // window or return. A dialog is answered as if cancelled, so nothing it offers is
                // accepted.
                if (auto* d = qobject_cast<QDialog*>(w))
                    d->done(QDialog::Rejected);
                else
                    w->close();
            });
        });
        watch.start();
        open();
        watch.stop();
    }

    // Waits while still serving events, in slices of at most 20 ms. A plain sleep would stop the
    // timers, socket traffic and repaints that the pictures depend on.
    static void settle(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // A window as large as it is made, but never larger than the screen.
    QSize bounded(const QSize& size) const { return size.boundedTo(m_o.screen - QSize(0, 60)); }

    void writeCutList() const {
        QFile f(QDir(m_o.out).filePath(
            QStringLiteral("%1-%2-cut.txt").arg(m_o.tag, m_o.language == 0 ? "ru" : "en")));
        // The file is written even when nothing was cut, so an empty file means that the run
        // reached its end with every checked text fitting.
        if (f.open(QIODevice::WriteOnly))
            f.write(m_cut.join(u'\n').toUtf8() + (m_cut.isEmpty() ? "" : "\n"));
    }

    const Options& options() const { return m_o; }

  private:
    Options m_o;
    QStringList m_cut;
};

// A day of one-minute rows with every quantity moving, and a few alarms.
void writeDayOfRows(const QString& folder, const QDate& day) {
    QDir().mkpath(folder);
    CMeasureDb db;
    db.setPath(QDir(folder).filePath(CMeasureDb::dayFileName(day)));
    if (db.open(true) != CMeasureDb::kOk || db.checkTable(true) != CMeasureDb::kOk)
        return;
    // Names and values are matched by position, so both loops walk the same column list and every
    // column must add exactly one value.
    QStringList names;
    for (const CDbField& f : CMeasureDb::columns())
        names << f.name;
    // A row every second minute, from 00:00 to 23:58: 720 rows.
    for (int minute = 0; minute < 24 * 60; minute += 2) {
        std::vector<CDbValue> values;
        const double t = minute / 60.0;
        int k = 0;
        for (const CDbField& f : CMeasureDb::columns()) {
            if (f.name == QLatin1String("Time")) {
                values.emplace_back(QDateTime(day, QTime(minute / 60, minute % 60)));
            } else if (f.type == CDbType::Text) {
                // Marks a row every four hours, at 00:00, 04:00 and so on to 20:00; the other rows
                // get an empty text.
                values.emplace_back(minute % 240 == 0 ? QStringLiteral("start") : QString());
            } else if (f.name == QLatin1String("device_errors")) {
                // One alarm bit every three hours, starting at 01:00: minute 60 sets bit 0, minute
                // 240 bit 1, and so on to minute 1320 with bit 7. All other rows hold 0.
                values.emplace_back(std::int64_t(minute % 180 == 60 ? (1 << (minute / 180 % 8)) : 0));
            } else {
                // The column number k sets both the level and the phase, so the curves lie apart
                // and do not move together. Column 2 swings 30% around 130, between 91 and 169;
                // column 5, if it is numeric, is lifted by 1200 to swing around 1450.
                const double base = 50.0 + 40.0 * (k % 7);
                values.emplace_back(base + base * 0.3 * std::sin(t / 3.0 + k) + 1200.0 * (k == 5));
            }
            ++k;
        }
        db.appendRow(names, values);
    }
    db.close();
}

void messages(Gallery& g) {
    // The text is fetched when the table is built, the caption only when the box is shown; the
    // language must therefore be set before messages() is called.
    struct Box {
        const char* name;
        QString text;
        Str::Id caption;
        VxIcon icon;
        VxButtons buttons;
    };
    const Box boxes[] = {
        {"message-exit-question", S(Str::ExitEndsSessionQuestion), Str::CaptionWarning, VxIcon::Warning,
         VxButtons::YesNo},
        {"message-read-failed",
         formatS(Str::ParamReadFailed, 175, qUtf8Printable(S(Str::ParamMainThreshold))), Str::CaptionWarning,
         VxIcon::Warning, VxButtons::CancelTryContinue},
        {"message-identification", S(Str::IdentifyFailed), Str::CaptionError, VxIcon::Error, VxButtons::Ok},
        {"message-library-version", S(Str::IoLibraryVersionWrong), Str::CaptionError, VxIcon::Error,
         VxButtons::Ok},
        {"message-second-copy", S(Str::SecondCopyRefused), Str::CaptionError, VxIcon::Error, VxButtons::Ok},
        {"message-factory-reset", S(Str::FactoryResetQuestion), Str::CaptionWarning, VxIcon::Warning,
         VxButtons::YesNo},
        {"message-unsaved", S(Str::UnsavedChangesQuitQuestion), Str::CaptionWarning, VxIcon::Warning,
         VxButtons::YesNo},
    };
    // vxMessage blocks until its box is answered, so each box gets its own modal() call with a
    // single name.
    for (const Box& b : boxes)
        g.modal({QString::fromLatin1(b.name)},
                [&] { vxMessage(nullptr, b.text, S(b.caption), {.icon = b.icon, .buttons = b.buttons}); });
}

int run(Gallery& g) {
    const Options& o = g.options();
    // Declared before the dashboard so that it is destroyed after it: the simulator and the
    // temporary folder outlast the windows that use them.
    vxtest::SimProcess sim;
    QTemporaryDir home;
    const QString database = QDir(home.path()).filePath(QStringLiteral("Database"));
    writeDayOfRows(database, QDate::currentDate().addDays(-1));
    // Must come before settingsFile() is asked for below, so that the settings are read from the
    // temporary folder and not from the user's own.
    AppPaths::setHomeOverride(home.path());

    CSettings& settings = CSettings::instance();
    settings.setManagesAutostart(false);
    settings.setFilePath(AppPaths::settingsFile());
    settings.load();
    settings.set_com_name(QStringLiteral("Modbus TCP"));
    settings.set_tcp_adr(QStringLiteral("127.0.0.1"));
    // The port is taken from the running simulator, so the settings cannot be completed before it
    // has been started.
    settings.tcp_port = sim.tcpPort();
    settings.win_language = int(o.language);
    settings.db_bEnable = 0;
    settings.set_db_new_path(database);
    // Set before any window is built, because windows fetch their texts as they are made.
    CLanguage::set(o.language);
    installQtTranslations(*qApp, o.language);

    {
        CWelcomeDlg splash(o.language);
        g.modal({QStringLiteral("splash")}, [&] { splash.exec(); });
    }
    messages(g);
    {
        CProgressWnd progress(nullptr, QString(), S(Str::CreatingReportWait));
        // Shown without blocking, so it is saved directly; modal() would wait for a window that
        // runs its own loop.
        progress.show();
        g.save(progress, QStringLiteral("progress-report"));
    }
    {
        CFirmwareDlg firmware;
        g.modal({QStringLiteral("firmware-choice")}, [&] { firmware.exec(); });
        CConfDialog confirm;
        g.modal({QStringLiteral("confirmation-word")}, [&] { confirm.exec(); });
    }

    CVxPanelDlg dashboard(settings, CSnapshot::instance());
    AppServices services(dashboard, settings, CSnapshot::instance());
    dashboard.setServices(services.dashboardServices());
    // Without a dashboard the remaining pictures cannot be taken; the run ends with exit code 1
    // and writes no cut list.
    if (!dashboard.initialise())
        return 1;
    // The dashboard maximised on the screen: the screen less a title bar and a panel.
    dashboard.resize(o.screen - QSize(0, 68));
    dashboard.show();
    g.save(dashboard, QStringLiteral("main-idle"));
    g.modal({QStringLiteral("settings")}, [&] { showSettingsDialog(&dashboard, settings); });
    g.modal({QStringLiteral("about")}, [&] { showAboutDialog(&dashboard, settings); });

    dashboard.session().toggle();
    vxtest::waitUntil([&] { return CSnapshot::instance().linkState.load() == 2; });
    Gallery::settle(4000);
    g.save(dashboard, QStringLiteral("main-connected"));
    for (int bit : {0, 3, 9, 14})
        sim.command("alarm " + std::to_string(bit) + " on");
    // Time for the session to poll the new alarm bits and for the dashboard to show them.
    Gallery::settle(3000);
    g.save(dashboard, QStringLiteral("main-alarms"));
    // The report's save dialog, photographed and cancelled before anything is read.
    g.modal({QStringLiteral("save-report")},
            [&] { dashboard.findChild<QPushButton*>(QStringLiteral("reportButton"))->click(); });

    // The parameter editor reads every value first and says so when done.
    g.modal({QStringLiteral("message-parameters-read")},
            [&] { dashboard.findChild<QPushButton*>(QStringLiteral("parametersButton"))->click(); });
    // There is no instance if the editor did not open; its picture is then left out and the run
    // goes on.
    if (CSettDevDlg* editor = CSettDevDlg::instance()) {
        editor->resize(g.bounded(editor->size()));
        // The row with the longest description shows how the description area copes.
        QTreeWidget* tree = editor->grid()->tree();
        QTreeWidgetItem* longest = nullptr;
        // Starts below any real length, so the first row is chosen even if its description is
        // empty. On a tie the earlier row stays.
        int longestSize = -1;
        for (int t = 0; t < tree->topLevelItemCount(); ++t)
            for (int c = 0; c < tree->topLevelItem(t)->childCount(); ++c) {
                // The description area shows only the current row, so each row has to be selected
                // before its text can be measured.
                tree->setCurrentItem(tree->topLevelItem(t)->child(c));
                const int size = int(editor->grid()->description()->description().size());
                if (size > longestSize) {
                    longestSize = size;
                    longest = tree->topLevelItem(t)->child(c);
                }
            }
        // The search leaves the last row selected, so the longest one is selected again for the
        // picture.
        tree->setCurrentItem(longest);
        tree->scrollToItem(longest);
        g.save(*editor, QStringLiteral("parameters"));
        CSettDevDlg::closeWithoutQuestions();
    }
    // The link window with a few failures in its list: the device refuses for a moment.
    {
        const CLinkStats& stats = dashboard.session().linkStats();
        sim.command("fault exception 2");
        // A picture taken without the failures would pass unnoticed; say so.
        if (!vxtest::waitUntil([&] { return stats.report().sinceConnect.exceptionTotal() >= 30; }))
            std::fputs("vx_gallery: the device's refusals did not reach the link window\n", stderr);
        sim.command("fault clear");
        // A copy of the count at this moment; the wait below asks for more than 100 further
        // answers, so the picture shows refusals followed by normal traffic.
        const auto answered = stats.report().sinceConnect.answered;
        if (!vxtest::waitUntil([&] { return stats.report().sinceConnect.answered > answered + 100; }))
            std::fputs("vx_gallery: the device did not answer again after its refusals\n", stderr);
        CLinkDlg* link = CLinkDlg::showFor(&dashboard, stats, settings);
        g.save(*link, QStringLiteral("link"));
        link->close();
    }
    dashboard.session().disconnect();

    dashboard.findChild<QPushButton*>(QStringLiteral("databaseButton"))->click();
    // The click gives no pointer to the viewer, so it is looked up among the visible top-level
    // windows. If none is found, its pictures are skipped.
    if (auto* viewer = QApplication::topLevelWidgets().isEmpty() ? nullptr : [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* v = qobject_cast<CDBDialog*>(w); v && v->isVisible())
                    return v;
            // The cast gives this return the same type as the one in the loop, which a lambda
            // without a stated return type requires.
            return static_cast<CDBDialog*>(nullptr);
        }()) {
        viewer->resize(g.bounded(viewer->size()));
        g.save(*viewer, QStringLiteral("viewer-no-file"));
        viewer->openFileRow(0);
        for (int i = 0; i < CDBDialog::kSeriesCount; ++i) {
            viewer->seriesCheck(i)->setChecked(true);
            // Gives each series a different entry, three apart: 1, 4, 7 and so on.
            viewer->seriesList(i)->setCurrentIndex(1 + i * 3);
        }
        Gallery::settle(500);
        g.save(*viewer, QStringLiteral("viewer-day"));
        g.modal({QStringLiteral("chart-settings")}, [&] { viewer->onChartSettings(); });
        g.modal({QStringLiteral("go-to")}, [&] { viewer->onGoTo(); });
        g.modal({QStringLiteral("open-database")}, [&] { viewer->onOtherFolder(); });
        viewer->close();
    }
    g.writeCutList();
    dashboard.requestClose(false);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // The platform is read when QApplication is constructed, so it must be set before that. A
    // value already in the environment wins, which allows a run on a visible screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Keeps the user's own configuration out of the pictures. Declared before app, the folder is
    // removed only after app is gone.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vxpanel"));
    Options o;
    const QStringList args = QApplication::arguments();
    // Options are read in pairs of name and value. An unknown name is skipped with its value, and
    // a last name without a value is ignored.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--out"))
            o.out = args[i + 1];
        else if (args[i] == QLatin1String("--language"))
            o.language = args[i + 1].toUInt();
        else if (args[i] == QLatin1String("--tag"))
            o.tag = args[i + 1];
        else if (args[i] == QLatin1String("--screen")) {
            const QStringList wh = args[i + 1].split(u'x');
            // "1920x1080" splits into two parts and becomes 1920 by 1080; a value with any other
            // number of parts leaves the default size.
            if (wh.size() == 2)
                o.screen = QSize(wh[0].toInt(), wh[1].toInt());
        }
    }
    if (o.out.isEmpty()) {
        std::fputs("usage: vx_gallery --out DIR --language 0|1 --screen WxH --tag NAME\n", stderr);
        return 2;
    }
    QDir().mkpath(o.out);
    Gallery g(o);
    return run(g);
}
