/*
 * Runs the parameter editor window, of which g_editor allows one at a time. The window owns the
 * ParamSet shown by the grid; buttons change it directly, through files, or by a walk over the
 * device. Walks go through runWalk(), which gives the worker a copy, takes its states back and
 * then reports the result. Questions from the worker and single item updates come back through the
 * callbacks set in the constructor. Closing is refused during a walk, so closeWithoutQuestions()
 * stops the walk and leaves the closing to runWalk().
 */
#include "parameters/ui/settdevdlg.h"

#include "core/colorref.h"
#include "core/language.h"
#include "core/settings.h"
#include "parameters/model/param_file.h"
#include "parameters/ui/firmwaredlg.h"
#include "parameters/ui/param_grid.h"
#include "parameters/ui/valueminmaxsubprop.h"
#include "parameters/ui/walk_runner.h"
#include "widgets/file_dialogs.h"
#include "widgets/pictures.h"
#include "widgets/vxmsg.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDate>
#include <QFileDialog>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Set by the constructor and cleared on closing. It is also how open() finds out whether its
// editor survived the first read.
CSettDevDlg* g_editor = nullptr;

// "description|pattern|...||" of the string table as a Qt name filter list.
QString nameFilters(const QString& table) {
    // Skipping empty parts removes the closing "||". For example, "Data|*.dat||" becomes "Data
    // (*.dat)", while a description that already contains a bracket is taken as it is. A last part
    // without a partner is dropped.
    const QStringList parts = table.split(u'|', Qt::SkipEmptyParts);
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        filters << (parts[i].contains(u'(') ? parts[i]
                                            : parts[i] + QStringLiteral(" (") + parts[i + 1] + u')');
    return filters.join(QStringLiteral(";;"));
}

ItemAnswer toItemAnswer(VxAnswer answer) {
    switch (answer) {
    case VxAnswer::TryAgain:
        return ItemAnswer::TryAgain;
    case VxAnswer::Continue:
        return ItemAnswer::Continue;
    // Every answer other than the two above ends the walk or the saving.
    default:
        return ItemAnswer::Cancel;
    }
}

QPushButton* makeButton(Str::Id textId, const char* name, QWidget* parent) {
    auto* button = new QPushButton(S(textId), parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}
} // namespace

CSettDevDlg* CSettDevDlg::instance() {
    return g_editor;
}

void CSettDevDlg::openFromMainWindow(bool online, int firmware) {
    if (g_editor) {
        // The passed arguments do not matter here: open() only brings the existing window to the
        // front, so its firmware version and online state stay.
        open(g_editor->m_nFirmware, g_editor->isOnline());
        return;
    }
    if (online) {
        open(firmware, true);
        return;
    }
    // The version is asked for only offline; without an accepted answer no editor is created.
    CFirmwareDlg dlg;
    if (dlg.exec() == QDialog::Accepted)
        open(dlg.chosenVersion(), false);
}

CSettDevDlg* CSettDevDlg::open(int firmware, bool online) {
    if (g_editor) {
        g_editor->showNormal();
        g_editor->raise();
        g_editor->activateWindow();
        return g_editor;
    }
    // No owner is needed, because WA_DeleteOnClose deletes the window after it has closed.
    auto* editor = new CSettDevDlg(firmware, online);
    if (online)
        editor->ReadAllFromDevice();
    // Only the pointers are compared: the editor may already be closing or deleted, so it must not
    // be used before this test.
    if (g_editor != editor) // closed for a disconnect while the first read ran
        return nullptr;
    editor->show();
    return editor;
}

void CSettDevDlg::closeWithoutQuestions() {
    CSettDevDlg* editor = g_editor;
    if (!editor)
        return;
    // Makes closeEvent() skip the question about unsaved changes, on both paths below.
    editor->m_closingSilently = true;
    if (editor->m_runner->isRunning()) {
        // Also from inside the walk's own question: the worker stops waiting for the answer and the
        // question closes as cancelled, so this waits only for the request in flight.
        editor->m_runner->requestStop();
        editor->m_runner->waitUntilEnded();
        editor->m_closeAfterWalk = true; // the walk's own frame closes the window when it unwinds
        editor->hide();
        g_editor = nullptr; // gone for everyone else, although its frame has yet to unwind
        return;
    }
    // With no walk running, closeEvent() does the cleaning up at once.
    editor->close();
}

CSettDevDlg::CSettDevDlg(int firmware, bool online)
    : QWidget(nullptr, Qt::Window), m_nFirmware(firmware), m_bOnline(online ? 1 : 0),
      m_params(buildParamSet(firmware)), m_device(std::make_shared<VxioParamDevice>()) {
    // Registered before anything else, so that instance() finds the editor during its first read,
    // before it is shown.
    g_editor = this;
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("settDevDlg"));
    setWindowTitle(S(Str::ParamEditorTitle));
    setWindowIcon(vxIcon(VxPic::WindowIcon));
    buildControls();
    applyWindowColours();
    // Needs the grid from buildControls(). The rows refer to the items in m_params, so from here
    // on the set is changed item by item and not replaced.
    m_grid->build(m_params);
    m_runner = new CWalkRunner(this);
    // Both callbacks use this window, so it has to exist until the walk has ended.
    m_runner->setAsk([this](const QString& text) { return askItemQuestion(text); });
    m_runner->setUpdated(
        [this](std::size_t g, std::size_t i, const ParamItemState& s) { takeItem(g, i, s); });
}

CSettDevDlg::~CSettDevDlg() {
    // Deletion follows the closing with a delay, and another editor may have been opened by then;
    // its pointer must stay.
    if (g_editor == this)
        g_editor = nullptr;
}

void CSettDevDlg::buildControls() {
    // One container for all controls, so runWalk() can disable them with a single call while the
    // window itself stays enabled.
    m_content = new QWidget(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_content);

    m_grid = new CParamGrid(m_content);
    m_reset = makeButton(Str::ResetParamsToFactory, "resetButton", m_content);
    m_writeChanged = new QCheckBox(S(Str::WriteOnlyChangedParams), m_content);
    m_writeChanged->setObjectName(QStringLiteral("writeChangedCheck"));
    // Set before the signal is connected below, so the initial state does not write back to the
    // flag.
    m_writeChanged->setChecked(m_bWriteChanged != 0);
    m_save = makeButton(Str::SaveParamsToFile, "saveButton", m_content);
    m_load = makeButton(Str::LoadParamsFromFile, "loadButton", m_content);
    m_write = makeButton(Str::WriteAllParams, "writeButton", m_content);
    m_read = makeButton(Str::ReadAllParams, "readButton", m_content);
    m_close = makeButton(Str::CloseButton, "closeButton", m_content);
    // Reading and writing need a device; the file buttons and the reset also work offline.
    m_read->setEnabled(isOnline());
    m_write->setEnabled(isOnline());

    auto* layout = new QGridLayout(m_content);
    layout->addWidget(m_grid, 0, 0, 1, 4);
    layout->addWidget(m_reset, 1, 0);
    layout->addWidget(m_writeChanged, 1, 1, 1, 3);
    layout->addWidget(m_save, 2, 0);
    layout->addWidget(m_load, 3, 0);
    // Write and Read span the two rows that hold Save and Load.
    layout->addWidget(m_write, 2, 1, 2, 1);
    layout->addWidget(m_read, 2, 2, 2, 1);
    layout->addWidget(m_close, 3, 3, Qt::AlignBottom);
    layout->setRowStretch(0, 1);
    // A push button keeps a fixed height by default; the expanding policy lets it fill both rows.
    m_write->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    m_read->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    resize(640, 620);

    connect(m_reset, &QPushButton::clicked, this, &CSettDevDlg::resetToFactory);
    connect(m_writeChanged, &QCheckBox::toggled, this, [this](bool on) { m_bWriteChanged = on ? 1 : 0; });
    connect(m_save, &QPushButton::clicked, this, &CSettDevDlg::chooseAndSave);
    connect(m_load, &QPushButton::clicked, this, &CSettDevDlg::chooseAndLoad);
    connect(m_write, &QPushButton::clicked, this, &CSettDevDlg::WriteAllToDevice);
    connect(m_read, &QPushButton::clicked, this, &CSettDevDlg::ReadAllFromDevice);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
}

void CSettDevDlg::applyWindowColours() {
    // Window, static texts and the check box take the program's colours; buttons and the grid keep theirs.
    const CSettings& s = CSettings::instance();
    QPalette pal = palette();
    pal.setColor(QPalette::Window, toQColor(s.gdi_color_bk.load()));
    pal.setColor(QPalette::WindowText, toQColor(s.gdi_color_text.load()));
    setPalette(pal);
    setAutoFillBackground(true);
}

void CSettDevDlg::setWriteOnlyChanged(bool on) {
    // Goes through the check box, whose toggled signal updates m_bWriteChanged, so the display and
    // the flag cannot differ.
    m_writeChanged->setChecked(on);
}

ItemAnswer CSettDevDlg::askItemQuestion(const QString& text) {
    return toItemAnswer(vxMessage(this, text, S(Str::CaptionWarning),
                                  {.icon = VxIcon::Warning,
                                   .buttons = VxButtons::CancelTryContinue,
                                   .defaultAnswer = VxAnswer::TryAgain,
                                   .topmost = true}));
}

// Takes one item's state during a walk. The indexes fit because the worker's copy, m_params and
// the grid have the same order.
void CSettDevDlg::takeItem(std::size_t group, std::size_t index, const ParamItemState& state) {
    m_params[group].items[index].setState(state);
    if (CValueMinMaxSubProp* row = m_grid->row(group, index))
        row->refresh();
}

// Carries out one device walk from start to final message. It returns only after the walk has
// ended, while the window goes on handling events, which is why a second start and a close must be
// expected in between.
void CSettDevDlg::runWalk(Str::Id progressTextId, const std::function<QString()>& doneText,
                          const std::function<WalkEnd(ParamSet&, const WalkCallbacks&)>& walk) {
    if (m_runner->isRunning())
        return;
    // The worker walks its own copy; the rows follow it through the posted item copies.
    ParamSet work = m_params;
    // Keeps the operator from editing values or starting other actions that the copied-back states
    // would overwrite.
    m_content->setEnabled(false);
    // Capturing by reference works because run() does not return before the walk is over.
    m_runner->run(S(progressTextId), [&](const WalkCallbacks& cb) { return walk(work, cb); });
    m_content->setEnabled(true);
    // Copies states only, so the items stay at the addresses the rows were built with. This also
    // brings in the final state of items changed late in the walk.
    for (std::size_t g = 0; g < work.size(); ++g)
        for (std::size_t i = 0; i < work[g].items.size(); ++i)
            m_params[g].items[i].setState(work[g].items[i].state());
    m_grid->refreshAll();
    // Set by closeWithoutQuestions() during the walk. The window is already hidden, so it closes
    // without the completion message.
    if (m_closeAfterWalk) {
        close();
        return;
    }
    // The text is built only now, from the states just copied back, and it also appears after a
    // cancelled walk.
    vxMessage(this, doneText(), S(Str::ParamEditorTitle), {.icon = VxIcon::Information});
}

void CSettDevDlg::ReadAllFromDevice() {
    // The walk gets its own share of the device, so the device exists as long as the walk's
    // function does.
    std::shared_ptr<ParamDevice> device = m_device;
    // A Cancel or a skipped item leaves values unread: the completion says which.
    const auto doneText = [this] {
        return withUnreadList(S(Str::ParamsRead), Str::ParamsNotRead, unreadItemList(m_params));
    };
    runWalk(Str::ReadingParamsWait, doneText,
            [device](ParamSet& set, const WalkCallbacks& cb) { return readAllFromDevice(set, *device, cb); });
}

void CSettDevDlg::WriteAllToDevice() {
    std::shared_ptr<ParamDevice> device = m_device;
    // Read once, so the walk and the completion text use the same choice.
    const bool onlyChanged = writeOnlyChanged();
    // Unread items are never marked, so only writing all leaves out any that were asked for.
    const auto doneText = [this, onlyChanged] {
        return withUnreadList(S(Str::ParamsWritten), Str::ParamsLeftOutUnread,
                              onlyChanged ? QString() : unreadEditableItemList(m_params));
    };
    runWalk(Str::WritingParamsWait, doneText, [device, onlyChanged](ParamSet& set, const WalkCallbacks& cb) {
        return writeAllToDevice(set, *device, onlyChanged, cb);
    });
}

void CSettDevDlg::resetToFactory() {
    // No is the default answer, so a careless Enter changes nothing.
    if (vxMessage(this, S(Str::FactoryResetQuestion), S(Str::CaptionWarning),
                  {.icon = VxIcon::Warning, .buttons = VxButtons::YesNo, .defaultAnswer = VxAnswer::No}) !=
        VxAnswer::Yes)
        return;
    // Only values: the marks stay as they were, and nothing goes to the relay. Unread items now hold the
    // operator's choice.
    for (ParamGroup& g : m_params)
        for (ParamItem& item : g.items)
            item.resetToFactory();
    m_grid->refreshAll();
}

void CSettDevDlg::saveToFile(const QString& path) {
    // Tested first, so an unsuitable path is reported before saving begins and the set is
    // untouched.
    if (const QString problem = paramFileProblem(path); !problem.isEmpty()) {
        vxMessage(this, problem, S(Str::CaptionError), {.icon = VxIcon::Error});
        return;
    }
    // Saving does not use the runner: questions are asked directly from this call, and the rows
    // are refreshed once at the end.
    WalkCallbacks cb;
    cb.ask = [this](const QString& text) { return askItemQuestion(text); };
    const WalkEnd end = saveParamFile(m_params, path, cb);
    m_grid->refreshAll();
    // The cleared marks are drawn now, not when the box below has been answered.
    m_grid->tree()->viewport()->repaint();
    // If the saving ended early, no message claims that the file was saved.
    if (end == WalkEnd::Completed)
        vxMessage(this,
                  withUnreadList(S(Str::ParamFileSaved), Str::ParamsLeftOutUnread, unreadItemList(m_params)),
                  S(Str::ParamEditorTitle), {.icon = VxIcon::Information});
}

void CSettDevDlg::loadFromFile(const QString& path) {
    // An empty text means success. Otherwise the text is shown and the grid is not refreshed.
    if (const QString problem = loadParamFile(m_params, path); !problem.isEmpty()) {
        vxMessage(this, problem, S(Str::CaptionError), {.icon = VxIcon::Error});
        return;
    }
    m_grid->refreshAll();
    vxMessage(this, S(Str::ParamFileLoaded), S(Str::ParamEditorTitle), {.icon = VxIcon::Information});
}

void CSettDevDlg::chooseAndSave() {
    CFileDialog dlg(this, QString(), proposedParamFileName(QDate::currentDate()),
                    nameFilters(S(Str::ParamFileFilter)));
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setDefaultSuffix(QLatin1String(kParamFileExtension));
    dlg.setFileMode(QFileDialog::AnyFile);
    // The list is tested too, because constFirst() must not be called on an empty one.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    // Adds the extension to the path actually chosen, independently of the dialog's default
    // suffix.
    saveToFile(withParamFileExtension(dlg.selectedFiles().constFirst()));
}

void CSettDevDlg::chooseAndLoad() {
    CFileDialog dlg(this, QString(), QString(), nameFilters(S(Str::ParamFileFilter)));
    dlg.setAcceptMode(QFileDialog::AcceptOpen);
    dlg.setDefaultSuffix(QLatin1String(kParamFileExtension));
    // Only a file that exists can be chosen; its content is checked by loadParamFile().
    dlg.setFileMode(QFileDialog::ExistingFile);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    loadFromFile(dlg.selectedFiles().constFirst());
}

void CSettDevDlg::closeEvent(QCloseEvent* event) {
    if (m_runner->isRunning()) {
        event->ignore(); // a transfer ends only by its Cancel answer (or a disconnect)
        return;
    }
    // The order matters: a silent close asks nothing, and unchanged parameters need no question.
    // Any answer but Yes keeps the window open.
    if (!m_closingSilently && anyChanged(m_params) &&
        vxMessage(this, S(Str::UnsavedChangesQuitQuestion), S(Str::CaptionWarning),
                  {.icon = VxIcon::Warning, .buttons = VxButtons::YesNo, .defaultAnswer = VxAnswer::No}) !=
            VxAnswer::Yes) {
        event->ignore();
        return;
    }
    // The rows refer to m_params, which is destroyed before QWidget deletes its child widgets, so
    // they are removed while the set still exists.
    m_grid->clear();
    // Cleared now and not only in the destructor, which runs later; until then open() would bring
    // back a closed window.
    g_editor = nullptr;
    event->accept();
}
