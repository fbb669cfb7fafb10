#pragma once
// The parameter editor: a top-level window (one at most) with the property grid of the relay's setting
// parameters, the device transfer, parameter files and the factory reset.
#include "core/strings/string_id.h"
#include "parameters/model/param_item.h"
#include "parameters/model/param_transfer.h"

#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QPushButton;
class CParamGrid;
class CWalkRunner;

class CSettDevDlg : public QWidget {
    Q_OBJECT
  public:
    // The open editor, or nullptr.
    static CSettDevDlg* instance();

    // The main window's parameters button: brings an open editor to the front; otherwise opens one for the
    // connected relay's firmware (online), or without a device for the version chosen in CFirmwareDlg.
    static void openFromMainWindow(bool online, int firmware);
    // Opens the editor, or brings the open one to the front. Online, all values are read first (with the
    // progress window and the completion message) and the window shows after that.
    static CSettDevDlg* open(int firmware, bool online);
    // Disconnect and program exit: ends a running transfer after its current request and closes the editor
    // without its questions. No device request of the editor runs once this returns.
    static void closeWithoutQuestions();

    ~CSettDevDlg() override;

    int firmware() const { return m_nFirmware; }
    bool isOnline() const { return m_bOnline != 0; }
    ParamSet& params() { return m_params; }
    CParamGrid* grid() const { return m_grid; }
    bool writeOnlyChanged() const { return m_bWriteChanged != 0; }
    void setWriteOnlyChanged(bool on);

    // The buttons' work; the file forms skip the file dialogs.
    void ReadAllFromDevice();
    void WriteAllToDevice();
    void resetToFactory();
    void saveToFile(const QString& path);
    void loadFromFile(const QString& path);

    // Where the transfers go; the relay through vxio unless replaced.
    void setDevice(std::shared_ptr<ParamDevice> device) { m_device = std::move(device); }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    CSettDevDlg(int firmware, bool online);

    void buildControls();
    void applyWindowColours();
    void runWalk(Str::Id progressTextId, const std::function<QString()>& doneText,
                 const std::function<WalkEnd(ParamSet&, const WalkCallbacks&)>& walk);
    ItemAnswer askItemQuestion(const QString& text);
    void takeItem(std::size_t group, std::size_t index, const ParamItemState& state);
    void chooseAndSave();
    void chooseAndLoad();

    int m_nFirmware;
    int m_bOnline;
    int m_bWriteChanged = 1;
    bool m_closingSilently = false;
    bool m_closeAfterWalk = false;
    ParamSet m_params; // the rows point into it: never resized while the window lives
    std::shared_ptr<ParamDevice> m_device;

    CParamGrid* m_grid = nullptr;
    CWalkRunner* m_runner = nullptr;
    QWidget* m_content = nullptr;
    QPushButton* m_reset = nullptr;
    QCheckBox* m_writeChanged = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_load = nullptr;
    QPushButton* m_write = nullptr;
    QPushButton* m_read = nullptr;
    QPushButton* m_close = nullptr;
};
