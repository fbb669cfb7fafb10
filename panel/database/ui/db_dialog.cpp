/*
 * Shows a folder's database files, opens one of them, and draws up to five of its columns as a
 * chart with a list of alarms. File and series lists, date pickers, toolbar buttons and chart
 * marks lead to handlers that read rows in a job behind a wait window; the job fills local
 * variables, and the widgets are changed after it has ended, so a stopped read can be dropped. The
 * handlers share one connection, m_db, and most do nothing while it is closed. Code that sets
 * pickers or series lists itself raises m_quiet, so that their change signals do not start another
 * read.
 */
#include "database/ui/db_dialog.h"

#include "chart/ui/color_button.h"
#include "chart/ui/settings_graph_dlg.h"
#include "chart/ui/ultra_graph.h"
#include "core/colorref.h"
#include "core/language.h"
#include "core/paths.h"
#include "core/settings.h"
#include "database/store/db_file_format.h"
#include "database/ui/db_wait_window.h"
#include "database/ui/dlg_toolbar.h"
#include "database/ui/error_list_model.h"
#include "database/ui/goto_dlg.h"
#include "database/viewer_model/copy_database.h"
#include "database/viewer_model/series_csv.h"
#include "database/viewer_model/viewer_texts.h"
#include "widgets/column_shares.h"
#include "widgets/confdialog.h"
#include "widgets/eliding_combo.h"
#include "widgets/file_dialog_language.h"
#include "widgets/file_dialogs.h"
#include "widgets/interface_colours.h"
#include "widgets/pictures.h"
#include "widgets/tenth_step_scroll.h"
#include "widgets/vxmsg.h"
#include "widgets/xlabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>

namespace {

// The window's design size: 594 × 431 dialog units of the original layout.
constexpr QSize kDesignSize(891, 700);

const char* const kTimeFormat = "dd.MM.yyyy / HH:mm:ss";

// The list of the folder's files; an empty list after a failed listing says why.
class CFileListCtrl : public QTreeWidget {
  public:
    using QTreeWidget::QTreeWidget;
    // The text is painted on the viewport and is no item of the list, so changing it needs a
    // repaint of its own.
    void setPlaceholder(const QString& text) {
        m_placeholder = text;
        viewport()->update();
    }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QTreeWidget::paintEvent(event);
        // Drawn after the base class has painted, and just while the list has no rows, so the text
        // never lies over file names.
        if (topLevelItemCount() > 0 || m_placeholder.isEmpty())
            return;
        QPainter p(viewport());
        p.setPen(palette().color(QPalette::Disabled, QPalette::Text));
        p.drawText(viewport()->rect().adjusted(6, 6, -6, -6), Qt::AlignCenter | Qt::TextWordWrap,
                   m_placeholder);
    }

  private:
    QString m_placeholder;
};

// The chart's column of the n-th quantity of the series lists (item 0 is "No").
QString seriesColumn(int item) {
    // Item 0 is "No" and the table begins with two columns that are not offered, so item 1 is
    // columns[2]. An item outside the table gives an empty name. The lists are filled by skipping
    // columns without a caption, so a captionless column further down would shift the items after
    // it against this formula.
    const auto& columns = CMeasureDb::columns();
    return item > 0 && item + 1 < int(columns.size()) ? columns[std::size_t(item + 1)].name : QString();
}

double dayStart(const QDate& d) {
    return DayCount::fromDate(d);
}
// The last whole second of the day: midnight plus 86399 seconds, that is 23:59:59, so the range of
// one day does not touch the next.
double dayEnd(const QDate& d) {
    return DayCount::fromDate(d) + DayCount::fromSeconds(DayCount::kSecondsPerDay - 1);
}

// An export never replaces a database file: a logger may be writing it, and the new file would take
// the name away from the rows still to come.
bool isDatabaseFile(const QString& path) {
    const DbFileFormat format = dbFileFormatOf(path);
    return format == DbFileFormat::Sqlite || format == DbFileFormat::Jet;
}

// The index is not checked and must lie below kSeriesCount. seriesColourChosen keeps a table of
// the same settings in the same order; the two must change together, or a colour would be stored
// under one series and read for another.
std::uint32_t seriesSetting(const CSettings& s, int i) {
    const std::atomic<std::uint32_t>* colours[CDBDialog::kSeriesCount] = {
        &s.db_grp_color_1, &s.db_grp_color_2, &s.db_grp_color_3, &s.db_grp_color_4, &s.db_grp_color_5};
    return colours[i]->load();
}

} // namespace

// The order of the steps matters: buildContent makes the chart, the bars and the lists which the
// later steps use, and the chart's series are added before anything can select a quantity.
CDBDialog::CDBDialog(CSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Window), m_settings(settings) {
    setObjectName(QStringLiteral("databaseViewer"));
    setWindowTitle(S(Str::DatabaseTitle));
    setWindowIcon(vxIcon(VxPic::TrayDatabase));
    // The confirmation and the two file choosers are replaceable functions, so a test can answer
    // them without a modal window; these are the ones used otherwise.
    confirm = [](QWidget* owner) { return CConfDialog::confirm(owner); };
    chooseDatabaseFile = [](QWidget* owner) {
        // "File database (*.mdb)|*.mdb|All files (*.*)|*.*||" becomes Qt's "a (*.mdb);;b (*.*)".
        const QStringList parts = S(Str::DatabaseFileFilter).split(u'|', Qt::SkipEmptyParts);
        QStringList filters;
        // The parts alternate between caption and pattern, and the caption already holds the
        // pattern in brackets, so every second part is enough: "File database (*.mdb)" is taken
        // and "*.mdb" is skipped. The empty parts of the closing "||" have been dropped by the
        // split.
        for (int i = 0; i + 1 < parts.size(); i += 2)
            filters << parts[i];
        CFileDialog dialog(owner, QString(), QString(), filters.join(QStringLiteral(";;")));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix(QStringLiteral("mdb"));
        dialog.selectFile(QStringLiteral("VX742_db"));
        dialog.setSizeGripEnabled(true);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().front()
                   : QString();
    };
    chooseExportFile = [](QWidget* owner, const QString& caption, const QString& suggested,
                          const QString& filter) {
        CFileDialog dialog(owner, caption, QString(), filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // A name typed without an extension gets that of the suggested name, for example csv for a
        // suggestion that ends in .csv.
        dialog.setDefaultSuffix(QFileInfo(suggested).suffix());
        dialog.selectFile(suggested);
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().front()
                   : QString();
    };
    // The engine can report in the middle of a job, when no message box may open. The texts are
    // queued under the lock, and runDbJob shows them once the job has ended.
    m_db.onMessage = [this](const QString& text) {
        std::lock_guard lock(m_messageLock);
        m_pendingMessages << text;
    };

    auto* scroll = new CTenthStepScroll(this);
    scroll->setObjectName(QStringLiteral("viewerScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(buildContent());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    resize(kDesignSize);
    applyColours();

    // One chart series per row of the series group, in the same order, so that one index serves
    // both m_rows and the chart's calls.
    for (int i = 0; i < kSeriesCount; ++i)
        m_chart->AddSeries(seriesSetting(m_settings, i), 1);
    setToolbarsNoFile();
    // The result can be ignored: a failed listing leaves an empty list which shows the folder's
    // name.
    listFiles(m_settings.db_new_path());
    setInfoEnabled(false);
    m_chart->Redraw(true);
    // New rows may be wider than the columns as they were sized.
    connect(m_errorModel, &QAbstractItemModel::modelReset, this, &CDBDialog::applyColumnWidths,
            Qt::QueuedConnection);
    // Queued, so that the widths are worked out after the current handler has returned and the
    // rows are in place, not in the middle of an insertion.
    connect(m_files->model(), &QAbstractItemModel::rowsInserted, this, &CDBDialog::applyColumnWidths,
            Qt::QueuedConnection);
    // The filter is set on the whole application because wheel turns arrive at the child widgets,
    // not at the window. It uses the chart and both lists, so it is installed after they exist.
    qApp->installEventFilter(this);
}

CDBDialog::~CDBDialog() {
    // Removed first, so that events raised by the rest of the teardown no longer come through
    // eventFilter, which uses the window's widgets.
    qApp->removeEventFilter(this);
    m_db.close();
    m_chart->DeleteAll();
}

// ---------------------------------------------------------------------------------------------------
// Building

QWidget* CDBDialog::buildContent() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("viewerContent"));
    // The content never gets smaller than the design size; in a smaller window the scroll area
    // around it scrolls instead of squeezing the chart.
    content->setMinimumSize(kDesignSize);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(6, 6, 6, 6);
    m_chart = new CUltraGraph(m_settings, content);
    m_chart->setMinimumHeight(280);
    column->addWidget(m_chart, 1);
    // Has to come after the chart, whose markClicked signal it connects, and before
    // buildDatabaseGroup, which puts m_dbBar into its layout.
    buildToolBars();
    column->addWidget(m_chartBar);
    auto* line = new QFrame(content);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(buildDatabaseGroup(), 10);
    bottom->addWidget(buildSeriesGroup(), 9);
    bottom->addWidget(buildErrorGroup(), 12);
    column->addLayout(bottom);
    return content;
}

void CDBDialog::buildToolBars() {
    m_chartBar = new CDlgToolBar(32, this);
    m_chartBar->setObjectName(QStringLiteral("chartToolBar"));
    m_chartBar->setFixedHeight(35);
    const struct {
        int command;
        const QString& picture;
    } chartButtons[] = {{CmdSettings, VxPic::ToolSettings},
                        {CmdCursor, VxPic::ToolCursor},
                        {CmdGoTo, VxPic::ToolGoTo},
                        {CmdScrollLeft, VxPic::ToolScrollLeft},
                        {CmdScrollRight, VxPic::ToolScrollRight},
                        {CmdZoomIn, VxPic::ToolZoomIn},
                        {CmdZoomOut, VxPic::ToolZoomOut},
                        {CmdZoomReset, VxPic::ToolZoomReset},
                        {CmdZoomRect, VxPic::ToolZoomRectangle},
                        {CmdManualLimit, VxPic::ToolManualLimit}};
    int tip = 0; // the tips follow one another in the table, in the buttons' order
    // Button n takes the text ChartSettingsTip + n; CmdZoomRect, the ninth, takes offset 8. A
    // button added or moved here needs the same change in the text table, or the later buttons
    // show the wrong tips.
    for (const auto& b : chartButtons)
        m_chartBar->addCommand(b.command, b.picture, Str::ChartSettingsTip + tip++);

    m_dbBar = new CDlgToolBar(36, this);
    m_dbBar->setObjectName(QStringLiteral("databaseToolBar"));
    const struct {
        int command;
        const QString& picture;
    } dbButtons[] = {{CmdOtherFolder, VxPic::ToolOpenFolder},
                     {CmdRefresh, VxPic::ToolRefresh},
                     {CmdBackup, VxPic::ToolBackup},
                     {CmdClear, VxPic::ToolClear},
                     {CmdDelete, VxPic::ToolDelete}};
    tip = 0;
    for (const auto& b : dbButtons)
        m_dbBar->addCommand(b.command, b.picture, Str::OpenDatabaseTip + tip++);
    // The export buttons take their tips from viewerText by key, so they stand outside the running
    // count of the loop above.
    m_dbBar->addCommand(CmdExportCsv, VxPic::ToolExportCsv, viewerText(ViewerText::ExportCsvTip));
    m_dbBar->addCommand(CmdExportPng, VxPic::ToolExportPng, viewerText(ViewerText::ExportPngTip));
    connect(m_chartBar, &CDlgToolBar::commandTriggered, this, &CDBDialog::onCommand);
    // A click on an alarm mark of the chart does what a double-click on its row does.
    connect(m_chart, &CUltraGraph::markClicked, this, [this](int row) {
        // Selecting the row does not emit doubleClicked, so the jump to the alarm's time is called
        // separately on the next line.
        m_errors->setCurrentIndex(m_errorModel->index(row, 0));
        errorRowActivated(row);
    });
    connect(m_dbBar, &CDlgToolBar::commandTriggered, this, &CDBDialog::onCommand);
}

QWidget* CDBDialog::buildDatabaseGroup() {
    auto* group = new QGroupBox(S(Str::DatabaseGroupTitle));
    group->setObjectName(QStringLiteral("databaseGroup"));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(m_dbBar);

    auto* files = new CFileListCtrl(group);
    // Kept as a plain QTreeWidget pointer, yet listFiles casts it back to CFileListCtrl to set the
    // placeholder, so the object must stay of that class.
    m_files = files;
    m_files->setObjectName(QStringLiteral("fileList"));
    m_files->setColumnCount(3);
    m_files->setHeaderLabels({S(Str::DbFileNameLabel), S(Str::DbFileCreatedLabel), S(Str::DbFileSizeLabel)});
    m_files->setRootIsDecorated(false);
    m_files->setSelectionMode(QAbstractItemView::SingleSelection);
    m_files->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The rows keep the order of the listing, with the last file found on top.
    m_files->setSortingEnabled(false);
    m_files->setAllColumnsShowFocus(true);
    // A name too long for its column keeps its end, where the day of the file is.
    m_files->setTextElideMode(Qt::ElideLeft);
    connect(m_files, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { openFileRow(m_files->indexOfTopLevelItem(item)); });
    layout->addWidget(m_files, 1);

    auto* facts = new QGridLayout;
    const Str::Id titles[] = {Str::FirstRecordLabel, Str::LastRecordLabel, Str::RecordCountLabel};
    CXLabel** values[] = {&m_firstValue, &m_lastValue, &m_countValue};
    for (int i = 0; i < 3; ++i) {
        auto* title = new QLabel(S(titles[i]), group);
        auto* value = new CXLabel(group);
        value->setObjectName(QStringList{"firstRecord", "lastRecord", "recordCount"}[i]);
        value->setMinimumHeight(20);
        *values[i] = value;
        facts->addWidget(title, i, 0);
        facts->addWidget(value, i, 1);
        m_info << title << value;
    }
    layout->addLayout(facts);

    auto* filter = new QGroupBox(S(Str::DateFilterGroup), group);
    auto* filterLayout = new QGridLayout(filter);
    auto* fromLabel = new QLabel(S(Str::DateFromLabel), filter);
    auto* toLabel = new QLabel(S(Str::DateToLabel), filter);
    m_from = new QDateEdit(filter);
    m_to = new QDateEdit(filter);
    m_from->setObjectName(QStringLiteral("fromDate"));
    m_to->setObjectName(QStringLiteral("toDate"));
    for (QDateEdit* d : {m_from, m_to}) {
        d->setCalendarPopup(true);
        // The calendar names months and days in the program's language; the field stays numeric.
        d->setLocale(programLocale());
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    }
    filterLayout->addWidget(fromLabel, 0, 0);
    filterLayout->addWidget(m_from, 0, 1);
    filterLayout->addWidget(toLabel, 0, 2);
    filterLayout->addWidget(m_to, 0, 3);
    connect(m_from, &QDateEdit::dateChanged, this, [this] { dateChanged(true); });
    connect(m_to, &QDateEdit::dateChanged, this, [this] { dateChanged(false); });
    layout->addWidget(filter);
    // Adding the group box is enough: disabling it disables the pickers inside it, which is also
    // how infoEnabled can read the state from m_from.
    m_info << filter;
    return group;
}

QWidget* CDBDialog::buildSeriesGroup() {
    auto* group = new QGroupBox(S(Str::SeriesChoiceLabel));
    group->setObjectName(QStringLiteral("seriesGroup"));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(S(Str::SeriesOnLabel), group), 0, 0);
    grid->addWidget(new QLabel(S(Str::SeriesColourLabel), group), 0, 2);
    // Item 0 stands for no quantity. The captions follow in the order of the column table, and
    // seriesColumn counts on that order to get from an item back to its column.
    QStringList quantities{S(Str::ParityNone)};
    for (const CDbField& field : CMeasureDb::columns())
        if (field.captionId != Str::Empty)
            quantities << S(field.captionId);
    for (int i = 0; i < kSeriesCount; ++i) {
        SeriesRow& row = m_rows[std::size_t(i)];
        row.check = new QCheckBox(QStringLiteral("%1:").arg(i + 1), group);
        row.check->setObjectName(QStringLiteral("seriesOn%1").arg(i + 1));
        row.check->setChecked(true);
        row.list = new CElidingComboBox(group);
        row.list->setObjectName(QStringLiteral("seriesList%1").arg(i + 1));
        row.list->addItems(quantities);
        // The width follows from 12 characters and not from the longest caption, so a long
        // quantity name cannot widen the whole group.
        row.list->setMinimumContentsLength(12);
        row.list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        row.colour = new CColorButton(group);
        row.colour->setObjectName(QStringLiteral("seriesColour%1").arg(i + 1));
        row.colour->setColor(seriesSetting(m_settings, i));
        grid->addWidget(row.check, i + 1, 0);
        grid->addWidget(row.list, i + 1, 1);
        grid->addWidget(row.colour, i + 1, 2);
        // Connected after the initial values are set: setChecked(true) above would otherwise call
        // seriesChecked, which addresses a chart series the constructor adds only later.
        connect(row.check, &QCheckBox::toggled, this, [this, i](bool on) { seriesChecked(i, on); });
        connect(row.list, &QComboBox::currentIndexChanged, this,
                [this, i](int item) { seriesSelected(i, item); });
        connect(row.colour, &CColorButton::colorChosen, this,
                [this, i](std::uint32_t c) { seriesColourChosen(i, c); });
    }
    grid->setColumnStretch(1, 1);
    // The empty row below the last series takes the spare height, which keeps the series rows
    // together at the top.
    grid->setRowStretch(kSeriesCount + 1, 1);
    return group;
}

QWidget* CDBDialog::buildErrorGroup() {
    m_errorGroup = new QGroupBox(S(Str::AlarmListTitle));
    m_errorGroup->setObjectName(QStringLiteral("errorGroup"));
    auto* layout = new QVBoxLayout(m_errorGroup);
    m_errorModel = new CErrorListModel(this);
    m_errors = new QTreeView(m_errorGroup);
    m_errors->setObjectName(QStringLiteral("errorList"));
    m_errors->setModel(m_errorModel);
    m_errors->setRootIsDecorated(false);
    // With equal heights the view need not measure each row, which matters for a long list of
    // alarms.
    m_errors->setUniformRowHeights(true);
    m_errors->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_errors->setSelectionMode(QAbstractItemView::SingleSelection);
    m_errors->setAllColumnsShowFocus(true);
    m_errors->header()->setStretchLastSection(false);
    connect(m_errors, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& index) { errorRowActivated(index.row()); });
    layout->addWidget(m_errors);
    return m_errorGroup;
}

void CDBDialog::applyColours() {
    QPalette pal = palette();
    const QColor bk = toQColor(m_settings.gdi_color_bk), text = toQColor(m_settings.gdi_color_text);
    pal.setColor(QPalette::Window, bk);
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, bk);
    pal.setColor(QPalette::Text, text);
    applySelectionColours(pal, bk);
    setPalette(pal);
    for (CXLabel* label : {m_firstValue, m_lastValue, m_countValue})
        label->setColors(m_settings.gdi_color_text_value, false, m_settings.gdi_color_bk_value);
}

void CDBDialog::applyColumnWidths() {
    // Every column shows whole: each takes its share of the list's width, or its widest text where that
    // is more, and the name column the rest, so a wider window gives its room to the names.
    m_errors->setColumnHidden(3, true);
    // The last argument is the column that takes the remaining width: 0 is the file name, 1 the
    // alarm's name. The hidden column 3 still has an entry, with share 0, so that the other shares
    // stay matched to their columns.
    applySharedColumnWidths(*m_files, {45, 24, 24}, 0);
    applySharedColumnWidths(*m_errors, {7, 55, 10, 0, 24}, 1);
}

// ---------------------------------------------------------------------------------------------------
// States

void CDBDialog::setToolbarsNoFile() {
    for (int c : {CmdGoTo, CmdScrollLeft, CmdScrollRight, CmdZoomIn, CmdZoomOut, CmdZoomReset, CmdZoomRect})
        m_chartBar->setCommandEnabled(c, false);
    for (int c : {CmdSettings, CmdCursor, CmdManualLimit})
        m_chartBar->setCommandEnabled(c, true);
    m_dbBar->setCommandEnabled(CmdOtherFolder, true);
    // Delete works on the marked file rather than the open one, so it comes back separately, when
    // a mouse press hits a row of the file list.
    for (int c : {CmdRefresh, CmdBackup, CmdClear, CmdDelete})
        m_dbBar->setCommandEnabled(c, false);
    setExportsEnabled(false);
}

void CDBDialog::setToolbarsFileOpen() {
    // Everything is switched on first and the exception follows; in the other order this loop
    // would undo it.
    for (QAction* a : m_chartBar->actions())
        a->setEnabled(true);
    for (QAction* a : m_dbBar->actions())
        a->setEnabled(true);
    // Nothing can be deleted from a file opened read-only (a Jet file, or one in a read-only place).
    m_dbBar->setCommandEnabled(CmdClear, !m_db.isReadOnly());
}

void CDBDialog::setExportsEnabled(bool on) {
    m_dbBar->setCommandEnabled(CmdExportCsv, on);
    m_dbBar->setCommandEnabled(CmdExportPng, on);
}

bool CDBDialog::infoEnabled() const {
    return m_from->isEnabled();
}

// Switching off also empties the three values, so no count or time of a closed file stays on show.
// Switching on fills in nothing: showFacts has to supply the texts.
void CDBDialog::setInfoEnabled(bool on) {
    for (QWidget* w : m_info)
        w->setEnabled(on);
    if (!on)
        for (CXLabel* label : {m_firstValue, m_lastValue, m_countValue})
            label->setText(QString());
}

void CDBDialog::resetSeriesSelections() {
    // Without m_quiet each setCurrentIndex would run seriesSelected. shownItem is reset along with
    // the list because a stopped read goes back to it; a stale number would bring back a quantity
    // of the previous file.
    m_quiet = true;
    for (SeriesRow& row : m_rows) {
        row.list->setCurrentIndex(0);
        row.shownItem = 0;
    }
    m_quiet = false;
}

// Clears the values, the series lists and the chart. The connection, the alarm list and the
// toolbars are left to the callers, which need different combinations: after clearing a table, for
// instance, the toolbars stay mostly as they were.
void CDBDialog::forgetOpenFile() {
    setInfoEnabled(false);
    resetSeriesSelections();
    m_chart->ClearAll();
    m_chart->Redraw(true);
}

const std::vector<CListDataItem>& CDBDialog::errorItems() const {
    return m_errorModel->rows();
}

// ---------------------------------------------------------------------------------------------------
// Reading

int CDBDialog::runDbJob(Str::Id waitText, const std::function<void()>& job) {
    return runDbJob(waitText, nullptr, job);
}

int CDBDialog::runDbJob(Str::Id waitText, ReadProgress* progress, const std::function<void()>& job) {
    // Comes back after the job has ended; the callers depend on that, since their jobs write to
    // local variables by reference which are read straight afterwards.
    runWithWaitWindow(this, S(waitText), job, progress);
    QStringList messages;
    {
        // The lock is held just for the swap. The boxes below wait for the user, and a report
        // arriving meanwhile would block if the lock were still held.
        std::lock_guard lock(m_messageLock);
        messages.swap(m_pendingMessages);
    }
    for (const QString& text : messages)
        vxMessage(this, text, CMeasureDb::messageCaption(), {.icon = VxIcon::Warning, .topmost = true});
    // The number of messages shown lets a caller add an explanation of its own when the engine
    // gave none.
    return int(messages.size());
}

CDBDialog::FileFacts CDBDialog::readFacts() {
    FileFacts facts;
    QDateTime first, last;
    m_db.countAndTimes(facts.count, first, last);
    // An empty table gives invalid times. They become empty optionals, so later code tests for a
    // value instead of meeting an invalid date.
    if (first.isValid())
        facts.first = first;
    if (last.isValid())
        facts.last = last;
    return facts;
}

// Reads all requested columns, and the alarms if asked for, in one pass within a job. The n-th
// column name comes from the n-th load, and the points go back by the same index. With an empty
// list of loads it reads alarms alone, as opening a file does.
std::vector<CListDataItem> CDBDialog::readSeriesAndErrors(std::vector<SeriesLoad>& loads, const QDate& from,
                                                          const QDate& to, bool withErrors,
                                                          ReadProgress* progress, const FileFacts* facts) {
    QStringList columns;
    for (const SeriesLoad& load : loads)
        columns << load.column;
    const std::unique_ptr<SeriesRead> read =
        seriesReader ? seriesReader(columns, withErrors, progress)
                     : std::make_unique<SeriesRead>(columns, withErrors, progress);
    // Dates that take in the whole file need no count of their own: the facts have it.
    const bool wholeFile =
        facts && facts->first && facts->last && from <= facts->first->date() && to >= facts->last->date();
    // Example: a file from 7 to 9 March with 500 rows, read from 7 to 9 March, passes 500 as the
    // known count. Starting on 8 March, or without facts, it passes -1 and the number of rows is
    // still to be found.
    read->run(m_db, from, to, wholeFile ? facts->count : -1); // rows read before a failure or a stop stay
    for (std::size_t i = 0; i < loads.size() && i < read->points.size(); ++i)
        loads[i].points = std::move(read->points[i]);
    // A member reached through a pointer is not moved by a plain return, so the move is written
    // out to save a copy of the whole list.
    return std::move(read->errors);
}

void CDBDialog::showFacts(const FileFacts& facts) {
    m_countValue->setText(QString::asprintf("%d", facts.count));
    m_firstValue->setText(facts.first ? facts.first->toString(QLatin1String(kTimeFormat)) : QString());
    m_lastValue->setText(facts.last ? facts.last->toString(QLatin1String(kTimeFormat)) : QString());
    // An empty table has no dates: the pickers offer today.
    const QDate first = facts.first ? facts.first->date() : QDate::currentDate();
    const QDate last = facts.last ? facts.last->date() : first;
    // A new range can push a picker's date and make it emit dateChanged, which would change the
    // chart in the middle of an update. The larger of the two dates is the upper end, so the range
    // is never reversed.
    m_quiet = true;
    m_from->setDateRange(first, std::max(first, last));
    m_to->setDateRange(first, std::max(first, last));
    m_quiet = false;
}

void CDBDialog::showSeries(std::vector<SeriesLoad>& loads) {
    // The points are moved into the chart, so the loads are used up afterwards. The range is
    // worked out once, after the last series is in place.
    for (SeriesLoad& load : loads)
        m_chart->SetSeriesPoints(load.series, std::move(load.points));
    m_chart->RecalcRange(true);
}

void CDBDialog::showErrors(std::vector<CListDataItem> rows) {
    // One mark on the chart's time axis per row, in the list's order, so a mark's index is its row.
    std::vector<double> times;
    QStringList tips;
    // Runs before setRows takes the rows over; from then on the count for the title has to come
    // from the model.
    for (const CListDataItem& item : rows) {
        times.push_back(item.when);
        tips << QStringLiteral("%1 \u2014 %2 (%3)").arg(item.code, item.name, item.time);
    }
    m_errorModel->setRows(std::move(rows));
    m_errorGroup->setTitle(
        QString::asprintf("%s [%d]", qUtf8Printable(S(Str::AlarmListTitle)), int(errorItems().size())));
    m_chart->SetMarks(std::move(times), std::move(tips));
}

bool CDBDialog::listFiles(const QString& path) {
    // The path may name a file, a folder or nothing. The folder is stored before the listing is
    // tried and ends in a slash, since other methods build a file's path as m_folder plus the text
    // of its row.
    m_folder = listingFolder(path, AppPaths::defaultDatabaseFolder());
    const auto files = listDatabaseFiles(m_folder);
    m_files->clear();
    if (!files) {
        // The list and the current folder stay consistent: an empty list of the folder now current.
        static_cast<CFileListCtrl*>(m_files)->setPlaceholder(QDir::toNativeSeparators(m_folder) +
                                                             QStringLiteral("\n*.mdb: 0"));
        return false;
    }
    static_cast<CFileListCtrl*>(m_files)->setPlaceholder(QString());
    for (const DbFileEntry& f : *files) {
        auto* row = new QTreeWidgetItem({f.name, fileDateText(f.created), fileSizeText(f.size)});
        // The tip gives the full name when the column is too narrow and cuts off its beginning.
        row->setToolTip(0, f.name);
        m_files->addTopLevelItem(row);
    }
    return true;
}

void CDBDialog::openFileRow(int row) {
    QTreeWidgetItem* item = m_files->topLevelItem(row);
    // An index that is not in the list, such as -1 for a name that was not found, gives no item.
    if (!item)
        return;
    const QString path = m_folder + item->text(0);
    int rc = CMeasureDb::kOk;
    FileFacts facts;
    std::vector<CListDataItem> errors;
    ReadProgress progress;
    const int shown = runDbJob(Str::ReadingDatabaseWait, &progress, [&] {
        // The file open so far is closed first, and each further step runs only if the one before
        // it succeeded. A failure therefore never leaves the previous file open behind the new
        // name.
        m_db.close();
        if (!m_db.setPath(path))
            rc = CMeasureDb::kFolderNotReady;
        if (rc == CMeasureDb::kOk)
            rc = m_db.open(false);
        if (rc == CMeasureDb::kOk)
            rc = m_db.checkTable(false);
        if (rc != CMeasureDb::kOk)
            return;
        facts = readFacts();
        // Opening shows the last recorded day, or today for an empty table. No quantity is chosen
        // yet, so just the alarms of that day are read.
        const QDate day = facts.last ? facts.last->date() : QDate::currentDate();
        std::vector<SeriesLoad> none;
        errors = readSeriesAndErrors(none, day, day, true, &progress, &facts);
    });
    // A file whose read was stopped is not shown half read: it stays closed, as one that failed.
    if (rc != CMeasureDb::kOk || progress.stop) {
        // A table that is missing or incomplete raises no message of its own; say what happened.
        if (rc == CMeasureDb::kTableInvalid && shown == 0)
            vxMessage(this,
                      formatS(Str::DbTableUnopenable, qUtf8Printable(CMeasureDb::kTableName),
                              qUtf8Printable(QDir::toNativeSeparators(path)), ""),
                      CMeasureDb::messageCaption(), {.icon = VxIcon::Warning, .topmost = true});
        // Whatever stage was reached, the window returns to the state without a file: connection
        // closed, values and chart emptied, alarms cleared, buttons switched off.
        m_db.close();
        forgetOpenFile();
        showErrors({});
        setToolbarsNoFile();
        return;
    }
    showFacts(facts);
    const QDate day = facts.last ? facts.last->date() : QDate::currentDate();
    // showFacts has to set the pickers' range before this, because a date outside the range of the
    // previous file would not be taken as it is. The handlers are silenced, so the chart's time
    // range is set explicitly below.
    m_quiet = true;
    m_from->setDate(day);
    m_to->setDate(day);
    m_quiet = false;
    m_chart->ClearAll();
    // Zoom and scroll belong to the file that was open: a new file shows its whole last day.
    m_chart->ResetView();
    m_chart->SetTimeRange(dayStart(day), dayEnd(day));
    m_chart->Redraw(true);
    resetSeriesSelections();
    showErrors(std::move(errors));
    setInfoEnabled(true);
    setToolbarsFileOpen();
}

void CDBDialog::seriesSelected(int series, int item) {
    // Leaves at once when the code itself changes the list, and when there is no file to read
    // from.
    if (m_quiet || !m_db.isOpen())
        return;
    SeriesRow& row = m_rows[std::size_t(series)];
    // "No" needs no read: the series is emptied and the range is worked out again from those that
    // remain.
    if (item <= 0) {
        row.shownItem = 0;
        m_chart->ClearSeries(series);
        m_chart->RecalcRange(true);
        return;
    }
    // Reads this one quantity for the days in the pickers. The alarms on show stay as they are, so
    // they are not read again.
    std::vector<SeriesLoad> loads{{series, seriesColumn(item), {}}};
    const QDate from = m_from->date(), to = m_to->date();
    ReadProgress progress;
    runDbJob(Str::ReadingDatabaseWait, &progress,
             [&] { readSeriesAndErrors(loads, from, to, false, &progress); });
    if (progress.stop) {
        // A stopped read is dropped: the chart and the list go on showing what they showed before, so
        // no list names a quantity of which only a part is drawn.
        m_quiet = true;
        row.list->setCurrentIndex(row.shownItem);
        m_quiet = false;
        return;
    }
    // Recorded only once the read was not stopped, because it is the item that the next stopped
    // read puts back.
    row.shownItem = item;
    showSeries(loads);
}

// Unchecking hides the series without any read and without touching its selection. It also keeps
// the series out of the CSV export.
void CDBDialog::seriesChecked(int series, bool on) {
    SeriesRow& row = m_rows[std::size_t(series)];
    row.list->setEnabled(on);
    row.colour->setEnabled(on);
    m_chart->SetSeriesVisible(series, on ? 1 : 0);
    m_chart->Redraw(true);
}

void CDBDialog::seriesColourChosen(int series, std::uint32_t colour) {
    std::atomic<std::uint32_t>* settings[kSeriesCount] = {
        &m_settings.db_grp_color_1, &m_settings.db_grp_color_2, &m_settings.db_grp_color_3,
        &m_settings.db_grp_color_4, &m_settings.db_grp_color_5};
    // The settings keep the colour for the next window, and the changed flag marks them as
    // modified; the chart has its own copy and is told separately.
    settings[series]->store(colour);
    m_settings.setChanged(true);
    m_chart->SetSeriesColor(series, colour);
    m_chart->Redraw(true);
}

void CDBDialog::setTimeRangeFromPickers() {
    // Covers whole days: with 7 March in both pickers the range runs from 00:00:00 to 23:59:59 of
    // that day.
    m_chart->SetTimeRange(dayStart(m_from->date()), dayEnd(m_to->date()));
}

void CDBDialog::dateChanged(bool) {
    if (m_quiet || !m_db.isOpen())
        return;
    // Moves the time range over the points already loaded and reads nothing. Rows of days that
    // were not loaded come with a refresh or with the next quantity chosen.
    setTimeRangeFromPickers();
    m_chart->RecalcRange(true);
}

// ---------------------------------------------------------------------------------------------------
// Commands

void CDBDialog::onCommand(int command) {
    // Both toolbars send their commands here, so the command numbers must differ across the two
    // bars.
    switch (command) {
    case CmdSettings:
        onChartSettings();
        break;
    case CmdCursor:
        m_chart->ToggleCursor();
        break;
    case CmdGoTo:
        onGoTo();
        break;
    case CmdScrollLeft:
        m_chart->ScrollLeft();
        break;
    case CmdScrollRight:
        m_chart->ScrollRight();
        break;
    case CmdZoomIn:
        m_chart->ZoomIn();
        break;
    case CmdZoomOut:
        m_chart->ZoomOut();
        break;
    case CmdZoomReset:
        m_chart->ZoomReset();
        break;
    case CmdZoomRect:
        m_chart->ToggleZoomRect();
        break;
    case CmdManualLimit:
        m_chart->ToggleManualLimit();
        break;
    case CmdOtherFolder:
        onOtherFolder();
        break;
    case CmdRefresh:
        onRefresh();
        break;
    case CmdBackup:
        onBackup();
        break;
    case CmdClear:
        onClear();
        break;
    case CmdDelete:
        onDelete();
        break;
    case CmdExportCsv:
        onExportCsv();
        break;
    case CmdExportPng:
        onExportPng();
        break;
    default:
        break;
    }
}

void CDBDialog::onChartSettings() {
    CSettingsGraphDlg dlg(m_settings, this);
    dlg.exec();
    // Whatever the window's result: an earlier Save in it has already changed the settings.
    m_chart->applySettings();
    for (int i = 0; i < kSeriesCount; ++i) {
        const std::uint32_t colour = seriesSetting(m_settings, i);
        m_chart->SetSeriesColor(i, colour);
        m_rows[std::size_t(i)].colour->setColor(colour);
    }
    m_chart->Redraw(true);
}

void CDBDialog::onGoTo() {
    // The dialog starts from the left edge of the visible range.
    CGotoDlg dlg(this, m_chart->view().timeMinimum(), m_settings);
    if (dlg.exec() == QDialog::Accepted)
        goToTime(dlg.dateTime());
}

void CDBDialog::goToTime(std::optional<double> time) {
    // An empty time is tested first, so it is never dereferenced; a time the chart cannot go to
    // gives the same message.
    if (!time || !m_chart->GoTo(*time))
        vxMessage(this, S(Str::PositionNotFound), S(Str::CaptionError), {.icon = VxIcon::Warning});
}

void CDBDialog::errorRowActivated(int row) {
    if (row < 0 || row >= int(errorItems().size()))
        return;
    // The time is taken back from the row's text, such as "07.03.2024 / 10:00:05", so it is exact
    // to the second. Text that does not parse, or that names no real day, leaves the chart where
    // it is.
    const auto fields = parseErrorRowTime(errorItems()[std::size_t(row)].time);
    double time = 0.0;
    if (fields && DayCount::fromFields(*fields, &time))
        m_chart->GoTo(time);
}

void CDBDialog::onOtherFolder() {
    // The chosen file serves to name a folder: its folder is listed, but the file itself is not
    // opened.
    const QString file = chooseDatabaseFile(this);
    if (file.isEmpty())
        return;
    if (!listFiles(file))
        return;
    forgetOpenFile();
}

void CDBDialog::onRefresh() {
    if (!m_db.isOpen())
        return;
    FileFacts facts;
    std::vector<SeriesLoad> loads;
    // Collects each series that has a quantity chosen, unchecked ones too, so that showing one
    // again later needs no read.
    for (int i = 0; i < kSeriesCount; ++i) {
        const int item = m_rows[std::size_t(i)].list->currentIndex();
        if (item > 0)
            loads.push_back({i, seriesColumn(item), {}});
    }
    std::vector<CListDataItem> errors;
    QDate from = m_from->date(), to = m_to->date();
    ReadProgress progress;
    runDbJob(Str::ReadingDatabaseWait, &progress, [&] {
        facts = readFacts();
        // The pickers keep their dates where the file's new range allows.
        if (facts.first && facts.last) {
            // Example: the file now runs from 5 to 9 March; pickers at 3 and 12 March become 5 and
            // 9 March. std::clamp is undefined when its upper bound lies below the lower one,
            // which the std::max rules out.
            from = std::clamp(from, facts.first->date(), std::max(facts.first->date(), facts.last->date()));
            to = std::clamp(to, facts.first->date(), std::max(facts.first->date(), facts.last->date()));
        }
        errors = readSeriesAndErrors(loads, from, to, true, &progress, &facts);
    });
    if (progress.stop)
        return; // dropped: the window goes on showing what it showed before the refresh
    // The new range goes into the pickers before the dates that were fitted to it. The chart is
    // then emptied and given its time range before the points arrive, as the quiet pickers do not
    // pass their dates on.
    showFacts(facts);
    m_quiet = true;
    m_from->setDate(from);
    m_to->setDate(to);
    m_quiet = false;
    m_chart->ClearAll();
    setTimeRangeFromPickers();
    showSeries(loads);
    showErrors(std::move(errors));
    setInfoEnabled(true);
}

void CDBDialog::onBackup() {
    if (!m_db.isOpen())
        return;
    QDateTime first, last;
    const QString source = m_db.fullPath();
    if (m_db.firstTime(first) != CMeasureDb::kOk || m_db.lastTime(last) != CMeasureDb::kOk) {
        // An empty table has no dates to name the copy after.
        vxMessage(this, formatS(Str::BackupFailed, qUtf8Printable(QDir::toNativeSeparators(source))),
                  S(Str::DatabaseTitle), {.icon = VxIcon::Error, .topmost = true});
        return;
    }
    // The copy is put beside the original and named after its first and last day: a file holding
    // rows of 7 March 2024 alone gives 732024-732024.mdb.
    const QString target = m_db.folder() + backupFileName(first.date(), last.date(), m_db.extension());
    // Kept in a variable because the messages below take a pointer to its characters, which would
    // not outlive a temporary.
    const QByteArray shown = QDir::toNativeSeparators(target).toUtf8();
    // The question comes only if the name is taken, and its default is No, so a careless Enter
    // does not replace an earlier backup.
    if (QFileInfo::exists(target) &&
        vxMessage(this, formatS(Str::FileExistsOverwriteQuestion, shown.constData()), S(Str::DatabaseTitle),
                  {.icon = VxIcon::Warning,
                   .buttons = VxButtons::YesNo,
                   .defaultAnswer = VxAnswer::No,
                   .topmost = true}) != VxAnswer::Yes)
        return;
    if (!copyDatabaseFile(source, target)) {
        vxMessage(this, formatS(Str::BackupFailed, shown.constData()), S(Str::DatabaseTitle),
                  {.icon = VxIcon::Error, .topmost = true});
        return;
    }
    vxMessage(this, formatS(Str::BackupSaved, shown.constData()), S(Str::DatabaseTitle),
              {.icon = VxIcon::Information, .topmost = true});
    // The folder is listed again so that the new copy appears among the files.
    listFiles(m_db.folder());
}

void CDBDialog::onClear() {
    // The question is asked only if a file is open. The job below also closes the connection, so
    // afterwards the isOpen tests in the other handlers stop them until a file is opened again.
    if (!m_db.isOpen() || !confirm(this))
        return;
    runDbJob(Str::ClearingDatabaseWait, [&] {
        m_db.clear();
        m_db.close();
    });
    forgetOpenFile();
    showErrors({});
    setExportsEnabled(false); // the other buttons stay as they were, but there is nothing to export
}

QString CDBDialog::exportSuggestion(const QString& extension) const {
    return m_db.folder() + m_db.fileName() + extension;
}

void CDBDialog::onExportCsv() {
    if (!m_db.isOpen())
        return;
    std::vector<CsvColumn> series;
    QStringList columns;
    // Takes the series that have a quantity and are checked, in row order. columns and series grow
    // together, so the n-th list of rows read later belongs to the n-th heading.
    for (const SeriesRow& row : m_rows) {
        const int item = row.list->currentIndex();
        if (item <= 0 || !row.check->isChecked())
            continue;
        const QString column = seriesColumn(item);
        columns << column;
        series.push_back({row.list->itemText(item),
                          CMeasureDb::columns()[std::size_t(CMeasureDb::columnIndex(column))].type});
    }
    // Settled before the file dialog, so nobody is asked for a name when there is nothing to
    // write.
    if (series.empty()) {
        vxMessage(this, viewerText(ViewerText::NoSeriesToExport), S(Str::DatabaseTitle),
                  {.icon = VxIcon::Warning});
        return;
    }
    const QString path =
        chooseExportFile(this, viewerText(ViewerText::ExportCsvCaption),
                         exportSuggestion(QStringLiteral(".csv")), viewerText(ViewerText::CsvFilter));
    if (path.isEmpty())
        return;
    if (isDatabaseFile(path))
        return showSaveFailed(path);
    const QDate from = m_from->date(), to = m_to->date();
    std::vector<std::vector<CDbSample>> rows;
    int rc = CMeasureDb::kOk;
    runDbJob(Str::ReadingDatabaseWait, [&] { rc = m_db.readRange(columns, from, to, rows); });
    if (rc != CMeasureDb::kOk)
        return; // the read has said why; half a table is no export
    if (!writeCsvFile(path, rowsCsv(S(Str::AlarmTimeColumn), series, rows)))
        showSaveFailed(path);
}

void CDBDialog::showSaveFailed(const QString& path) {
    vxMessage(this,
              QString::asprintf(qUtf8Printable(viewerText(ViewerText::SaveFailed)),
                                qUtf8Printable(QDir::toNativeSeparators(path))),
              S(Str::DatabaseTitle), {.icon = VxIcon::Error, .topmost = true});
}

QImage CDBDialog::chartPicture() const {
    // Draws the chart widget as it stands, so the picture has its present size, zoom and range.
    return m_chart->grab().toImage();
}

void CDBDialog::onExportPng() {
    if (!m_db.isOpen())
        return;
    const QString path =
        chooseExportFile(this, viewerText(ViewerText::ExportPngCaption),
                         exportSuggestion(QStringLiteral(".png")), viewerText(ViewerText::PngFilter));
    if (path.isEmpty())
        return;
    // The test for a database file stands first; when it holds, save is not called and the file is
    // not touched.
    if (isDatabaseFile(path) || !chartPicture().save(path, "PNG"))
        showSaveFailed(path);
}

void CDBDialog::onDelete() {
    // Switched off at once, whatever follows, until the next mouse press on a row switches it on
    // again.
    m_dbBar->setCommandEnabled(CmdDelete, false);
    const QList<QTreeWidgetItem*> marked = m_files->selectedItems();
    if (marked.isEmpty())
        return;
    QTreeWidgetItem* item = marked.front();
    const QString path = m_folder + item->text(0);
    if (!confirm(this))
        return;
    // Compares absolute paths, so the open file is recognised when it was reached by a relative
    // one. It must be let go of here, since the viewer's own connection would make fileInUse below
    // report the file as busy.
    if (m_db.isOpen() &&
        QFileInfo(m_db.fullPath()).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) {
        m_db.close();
        forgetOpenFile();
        showErrors({});
        setToolbarsNoFile();
    }
    const QByteArray shown = QDir::toNativeSeparators(path).toUtf8();
    // The file has already gone by other means: the row is taken out without a message.
    if (!QFileInfo::exists(path)) {
        delete item;
        return;
    }
    // Linux would unlink a file that a logger is writing: its rows would go on into a file nobody can
    // reach any more. Such a file is busy, as another platform would say.
    if (CMeasureDb::fileInUse(path) || !QFile::remove(path)) {
        vxMessage(this, formatS(Str::FileDeleteFailed, shown.constData()), S(Str::DatabaseTitle),
                  {.icon = VxIcon::Error, .topmost = true});
        return;
    }
    // The engine's side files belong to the deleted file; left behind they would be taken for the
    // log of a new file of the same name.
    for (const char* side : {"-wal", "-shm", "-journal"})
        QFile::remove(path + QLatin1String(side));
    // The row goes only after the file has; each refusal above returns earlier and leaves it in
    // the list.
    delete item;
    m_files->clearSelection();
    vxMessage(this, formatS(Str::DatabaseFileDeleted, shown.constData()), S(Str::DatabaseTitle),
              {.icon = VxIcon::Information, .topmost = true});
}

// ---------------------------------------------------------------------------------------------------
// Window housekeeping

bool CDBDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sees the whole application's events; wheel turns in other windows pass on
        // unchanged.
        if (!widget || widget->window() != this)
            return false;
        // Wheel turns anywhere in the window go to the chart when the pointer is over it. The two
        // lists keep their own scrolling; everywhere else a turn would change a value by accident.
        auto* wheel = static_cast<QWheelEvent*>(event);
        // Turns already meant for the chart go straight on. This also lets through the copy sent
        // below, which passes this filter again and would otherwise be sent round without end.
        if (widget == m_chart)
            return false;
        const QPoint overChart = m_chart->mapFromGlobal(wheel->globalPosition().toPoint());
        if (m_chart->rect().contains(overChart)) {
            // The position inside an event is relative to its receiver, so the copy carries the
            // point in the chart's coordinates, with the rest unchanged. Returning true then keeps
            // the original from the widget it was meant for.
            QWheelEvent copy(QPointF(overChart), wheel->globalPosition(), wheel->pixelDelta(),
                             wheel->angleDelta(), wheel->buttons(), wheel->modifiers(), wheel->phase(),
                             wheel->inverted());
            QApplication::sendEvent(m_chart, &copy);
            return true;
        }
        const bool inList = m_files->viewport()->isAncestorOf(widget) || widget == m_files->viewport() ||
                            widget == m_errors->viewport();
        return !inList;
    }
    // The columns share the width of the viewport, which also changes when a scroll bar appears.
    // The event itself still goes on to the list.
    if (event->type() == QEvent::Resize &&
        (watched == m_files->viewport() || watched == m_errors->viewport()))
        applyColumnWidths();
    if (watched == m_files->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The filter runs before the list handles the press, so the button follows what lies under
        // the pointer: on over a row, off over the empty area.
        m_dbBar->setCommandEnabled(CmdDelete, m_files->itemAt(mouse->position().toPoint()) != nullptr);
    }
    return false;
}

void CDBDialog::keyPressEvent(QKeyEvent* event) {
    // Left to QDialog, Esc would close the window and Enter could press a default button.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept(); // Enter and Esc do nothing in the viewer
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDBDialog::closeEvent(QCloseEvent* event) {
    // The window may be shown again: it comes back with no file open, as when it was made.
    m_db.close();
    // The alarm list and the buttons need calls of their own, because forgetOpenFile does not
    // touch them.
    forgetOpenFile();
    showErrors({});
    setToolbarsNoFile();
    QDialog::closeEvent(event);
}
