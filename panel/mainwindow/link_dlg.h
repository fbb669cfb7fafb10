#pragma once
// The link statistics window: why the link lamp is orange. The session's counts since the connect and
// over the last minute, the response times of the good exchanges and the last failures, read from the
// counter twice a second while the window is open. Non-modal: the dashboard goes on beside it.
//
// It belongs to the window that opened it and goes with it; the counter must outlive that window's
// event processing (the session of the main window does: it is destroyed with the main window, and no
// event is handled between the two).
#include "core/strings/string_id.h"
#include "session/link_stats.h"

#include <QWidget>

class CSettings;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;

class CLinkDlg : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRefreshMs = 500;

    // Opens the window of `owner`, or brings its open one to the front.
    static CLinkDlg* showFor(QWidget* owner, const CLinkStats& stats, const CSettings& settings);

    CLinkDlg(const CLinkStats& stats, const CSettings& settings, QWidget* owner);

    // Shows the counter's report now.
    void refresh();

    // The text shown for a row (named by its caption) in a column (0: since connecting, 1: last minute).
    QString cellText(Str::Id rowCaptionId, int column) const;
    QTreeWidget* failureList() const { return m_failures; }

  private:
    struct Row {
        Str::Id captionId;
        QLabel* cells[2];
    };
    void fillColumn(int column, const LinkCounts& counts);

    const CLinkStats& m_stats;
    std::vector<Row> m_rows;
    QTreeWidget* m_failures = nullptr;
    QPushButton* m_close = nullptr;
    QTimer* m_timer = nullptr;
};

// The failure kind as the window and its list name it.
QString linkFailureText(const LinkFailure& failure);
