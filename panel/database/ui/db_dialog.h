#pragma once
// CDBDialog: the database viewer. Lists the database files of a folder, opens one, shows its first
// and last record and record count, draws up to five chosen quantities over a date range and lists
// the alarms raised in that range. Reading runs on a worker thread under the wait window.
#include "core/strings/string_id.h"
#include "database/store/measure_db.h"
#include "database/viewer_model/viewer_model.h"

#include <QDialog>
#include <QImage>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <mutex>

class CColorButton;
class CDlgToolBar;
class CErrorListModel;
class CSettings;
class CUltraGraph;
class CXLabel;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QTreeView;
class QTreeWidget;

class CDBDialog : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kSeriesCount = 5;

    // Chart toolbar commands, in button order.
    enum ChartCommand {
        CmdSettings = 168,
        CmdCursor = 165,
        CmdGoTo = 164,
        CmdScrollLeft = 166,
        CmdScrollRight = 167,
        CmdZoomIn = 170,
        CmdZoomOut = 172,
        CmdZoomReset = 169,
        CmdZoomRect = 171,
        CmdManualLimit = 195,
    };
    // Database toolbar commands, in button order; the two exports follow the file operations.
    enum DbCommand {
        CmdOtherFolder = 188,
        CmdRefresh = 189,
        CmdBackup = 186,
        CmdClear = 187,
        CmdDelete = 191,
        CmdExportCsv = 196,
        CmdExportPng = 197
    };

    explicit CDBDialog(CSettings& settings, QWidget* parent = nullptr);
    ~CDBDialog() override;

    // Asked before clearing or deleting: true only when the user typed the confirmation word.
    std::function<bool(QWidget*)> confirm;
    // The file chosen in "other folder"; empty when cancelled.
    std::function<QString(QWidget*)> chooseDatabaseFile;
    // The file to export to, offered `suggested` (a full path) with a file-type filter; empty when
    // cancelled.
    std::function<QString(QWidget*, const QString& caption, const QString& suggested, const QString& filter)>
        chooseExportFile;
    // Makes the reader of each series and alarm read; the plain SeriesRead when empty (tests hold the
    // read to stop it from the wait window).
    std::function<std::unique_ptr<SeriesRead>(const QStringList& columns, bool withErrors,
                                              ReadProgress* progress)>
        seriesReader;

    // Listing: the folder of `path` (a file's folder, or the default folder when empty) becomes the
    // current folder. False when it holds no database file; the list is then empty and says so.
    bool listFiles(const QString& path);
    QString currentFolder() const { return m_folder; }
    // Opens the file of a row of the list, as a double-click does.
    void openFileRow(int row);
    bool fileOpen() const { return m_db.isOpen(); }
    const CMeasureDb& database() const { return m_db; }

    // The commands of the two toolbars.
    void onCommand(int command);
    void onOtherFolder();
    void onRefresh();
    void onBackup();
    void onClear();
    void onDelete();
    // The chosen, switched-on series over the pickers' dates as CSV, read afresh from the file.
    void onExportCsv();
    // The chart as it is shown, as a PNG picture.
    void onExportPng();
    void onGoTo();
    void onChartSettings();
    // Moves the chart to a time from the go-to dialog (nothing: a date that does not exist).
    void goToTime(std::optional<double> time);
    // Double-click on a row of the error list.
    void errorRowActivated(int row);

    CUltraGraph* chart() const { return m_chart; }
    // What the chart shows, at its device pixel ratio: the picture the PNG export saves.
    QImage chartPicture() const;
    CDlgToolBar* chartToolBar() const { return m_chartBar; }
    CDlgToolBar* dbToolBar() const { return m_dbBar; }
    QTreeWidget* fileList() const { return m_files; }
    QComboBox* seriesList(int i) const { return m_rows[std::size_t(i)].list; }
    QCheckBox* seriesCheck(int i) const { return m_rows[std::size_t(i)].check; }
    CColorButton* seriesColour(int i) const { return m_rows[std::size_t(i)].colour; }
    QDateEdit* fromDate() const { return m_from; }
    QDateEdit* toDate() const { return m_to; }
    CXLabel* firstLabel() const { return m_firstValue; }
    CXLabel* lastLabel() const { return m_lastValue; }
    CXLabel* countLabel() const { return m_countValue; }
    const std::vector<CListDataItem>& errorItems() const;
    QGroupBox* errorGroup() const { return m_errorGroup; }
    bool infoEnabled() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Installed on the application: wheel routing, list column widths, clicks on the file list.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct SeriesRow {
        QCheckBox* check = nullptr;
        QComboBox* list = nullptr;
        CColorButton* colour = nullptr;
        int shownItem = 0; // the quantity whose points the chart shows (0: none)
    };
    // What a read on the worker brings back for the GUI thread.
    struct FileFacts {
        int count = 0;
        std::optional<QDateTime> first, last;
    };
    struct SeriesLoad {
        int series;
        QString column;
        std::vector<CUltraGraphData> points;
    };

    QWidget* buildContent();
    QWidget* buildDatabaseGroup();
    QWidget* buildSeriesGroup();
    QWidget* buildErrorGroup();
    void buildToolBars();
    void applyColours();
    void applyColumnWidths();

    void setToolbarsNoFile();
    void setToolbarsFileOpen();
    void setInfoEnabled(bool on);
    void showFacts(const FileFacts& facts);
    void resetSeriesSelections();
    void forgetOpenFile();
    void setExportsEnabled(bool on);
    QString exportSuggestion(const QString& extension) const;
    void showSaveFailed(const QString& path);

    // Runs `job` on the worker under the wait window, then shows the messages the database raised
    // meanwhile; returns how many it showed. A job that reads with `progress` can be watched and
    // stopped from the wait window.
    int runDbJob(Str::Id waitText, const std::function<void()>& job);
    int runDbJob(Str::Id waitText, ReadProgress* progress, const std::function<void()>& job);
    FileFacts readFacts();
    // Reads the series' columns (and device_errors when asked) of the open file in one pass. A stopped
    // read keeps what it read; the callers drop it. `facts`, when just read, spare a count of the rows.
    std::vector<CListDataItem> readSeriesAndErrors(std::vector<SeriesLoad>& loads, const QDate& from,
                                                   const QDate& to, bool withErrors, ReadProgress* progress,
                                                   const FileFacts* facts = nullptr);
    void showSeries(std::vector<SeriesLoad>& loads);
    void showErrors(std::vector<CListDataItem> rows);

    void seriesSelected(int series, int item);
    void seriesChecked(int series, bool on);
    void seriesColourChosen(int series, std::uint32_t colour);
    void dateChanged(bool from);
    void setTimeRangeFromPickers();

    CSettings& m_settings;
    CMeasureDb m_db;
    QString m_folder;
    std::mutex m_messageLock;
    QStringList m_pendingMessages; // raised on the worker, shown on the GUI thread
    bool m_quiet = false;          // controls are being set by the program, not the user

    CUltraGraph* m_chart = nullptr;
    CDlgToolBar* m_chartBar = nullptr;
    CDlgToolBar* m_dbBar = nullptr;
    QTreeWidget* m_files = nullptr;
    QList<QWidget*> m_info;
    CXLabel* m_firstValue = nullptr;
    CXLabel* m_lastValue = nullptr;
    CXLabel* m_countValue = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    std::array<SeriesRow, kSeriesCount> m_rows{};
    QGroupBox* m_errorGroup = nullptr;
    QTreeView* m_errors = nullptr;
    CErrorListModel* m_errorModel = nullptr;
};
