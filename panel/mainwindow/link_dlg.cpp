/*
 * Presents a link counter's report as a two-column table of counts and response times above a list
 * of recent failures, reread by a timer while the window exists. showFor reuses the window already
 * open under an owner or builds a new one. Each tick calls refresh, which takes one report, passes
 * its two halves to fillColumn and then matches the list to the failures. The table's labels are
 * kept in m_rows under their caption ids, the key by which fillColumn chooses a text and cellText
 * finds a cell, so the constructor fills m_rows before its first refresh.
 */
#include "mainwindow/link_dlg.h"

#include "core/colorref.h"
#include "core/language.h"
#include "core/settings.h"
#include "widgets/interface_colours.h"

#include <QDateTime>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

constexpr int kFailureColumns = 3;

QString number(std::uint64_t n) {
    return QString::number(n);
}

// A count with its share of the requests; a share that rounds to 0 or 100 % is not shown as such
// while it is not.
QString share(std::uint64_t n, std::uint64_t requests) {
    // Without requests there is nothing to divide by, and a zero count needs no percentage, so
    // both give the bare number.
    if (n == 0 || requests == 0)
        return number(n);
    const double percent = 100.0 * double(n) / double(requests);
    QString text = QString::number(percent, 'f', 1);
    // Compared after rounding, on the text itself: 9999 of 10000 is 99.99, which prints as "100.0"
    // and becomes "> 99.9", while 1 of 10000 prints as "0.0" and becomes "< 0.1". Only n equal to
    // requests keeps "100.0".
    if (n < requests && text == QLatin1String("100.0"))
        text = QStringLiteral("> 99.9");
    else if (text == QLatin1String("0.0"))
        text = QStringLiteral("< 0.1");
    return QStringLiteral("%1 (%2 %)").arg(n).arg(text);
}

// "(CODE: N, ...)" behind a count kept by code.
template <typename Map> QString byCode(const Map& counts) {
    // The codes appear in the map's own order. Counts of 5 for code 2 and 1 for code 3 give "  [2:
    // 5, 3: 1]"; an empty map gives no text, so the caller can append the result unconditionally.
    QStringList parts;
    for (const auto& [code, n] : counts)
        parts << QStringLiteral("%1: %2").arg(code).arg(n);
    return parts.isEmpty() ? QString() : QStringLiteral("  [%1]").arg(parts.join(QStringLiteral(", ")));
}

// The member pointer picks which of the response times to print, so the median, P99 and maximum
// rows share one format and one text for the case where no times exist.
QString milliseconds(const std::optional<ResponseTimes>& times, double ResponseTimes::*field) {
    if (!times)
        return S(Str::LinkStatsNoValue);
    return QString::number((*times).*field, 'f', 1) + S(Str::LinkStatsMs);
}

QString requestText(const LinkFailure& f) {
    return f.write ? formatS(Str::LinkStatsWrite, int(f.reg))
                   : formatS(Str::LinkStatsRead, int(f.reg), int(f.count));
}

} // namespace

QString linkFailureText(const LinkFailure& failure) {
    switch (failure.outcome) {
    case LinkOutcome::Timeout:
        return S(Str::LinkStatsKindTimeout);
    case LinkOutcome::Checksum:
        return S(Str::LinkStatsKindChecksum);
    case LinkOutcome::Exception:
        return formatS(Str::LinkStatsKindException, failure.code);
    case LinkOutcome::WrongUnit:
        return S(Str::LinkStatsKindWrongUnit);
    case LinkOutcome::WrongSize:
        return S(Str::LinkStatsKindWrongSize);
    // These two share the generic text with the code after the switch, as would any outcome value
    // without a case of its own.
    case LinkOutcome::Answered:
    case LinkOutcome::Other:
        break;
    }
    return formatS(Str::LinkStatsKindOther, failure.code);
}

CLinkDlg* CLinkDlg::showFor(QWidget* owner, const CLinkStats& stats, const CSettings& settings) {
    // The empty name matches any object name, and only direct children count, so each owner has
    // its own window. Without an owner there is nowhere to search and every call builds a new one.
    // A window that is found keeps the counter it was built with; stats and settings are then
    // unused.
    CLinkDlg* dlg = owner ? owner->findChild<CLinkDlg*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!dlg)
        dlg = new CLinkDlg(stats, settings, owner);
    dlg->show();
    // Clears only the minimized flag, so a maximized window comes back maximized.
    dlg->setWindowState(dlg->windowState() & ~Qt::WindowMinimized);
    dlg->raise();
    dlg->activateWindow();
    // Not the list, which would show a row as chosen.
    dlg->m_close->setFocus();
    // A reused window may be showing figures up to one timer period old.
    dlg->refresh();
    return dlg;
}

CLinkDlg::CLinkDlg(const CLinkStats& stats, const CSettings& settings, QWidget* owner)
    : QWidget(owner, Qt::Window), m_stats(stats) {
    setObjectName(QStringLiteral("CLinkDlg"));
    // Closing destroys the window, its timer included, so a pointer returned by showFor must not
    // be kept past that. The next showFor builds a fresh one.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(S(Str::LinkStatsCaption));

    auto* counts = new QGridLayout;
    counts->setHorizontalSpacing(16);
    const auto head = [](Str::Id id) {
        auto* label = new QLabel(S(id));
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return label;
    };
    counts->addWidget(head(Str::LinkStatsSinceConnect), 0, 1);
    counts->addWidget(head(Str::LinkStatsLastMinute), 0, 2);
    // The order here is the order on screen. An id added here also needs a case in fillColumn, or
    // its cells stay empty.
    const Str::Id rowIds[] = {Str::LinkStatsRequests,  Str::LinkStatsRate,     Str::LinkStatsAnswered,
                              Str::LinkStatsTimeouts,  Str::LinkStatsChecksum, Str::LinkStatsExceptions,
                              Str::LinkStatsWrongUnit, Str::LinkStatsOther,    Str::LinkStatsReopened,
                              Str::LinkStatsMedian,    Str::LinkStatsP99,      Str::LinkStatsMax};
    int line = 1;
    for (const Str::Id id : rowIds) {
        // The labels start without a parent; they become children of the window when the grid is
        // added to its layout below.
        Row row{id, {new QLabel, new QLabel}};
        counts->addWidget(new QLabel(S(id)), line, 0);
        for (int c = 0; c < 2; ++c) {
            row.cells[c]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row.cells[c]->setTextInteractionFlags(Qt::TextSelectableByMouse);
            // Cell index 0 goes to grid column 1 and index 1 to column 2, since the captions
            // occupy column 0; line starts at 1 to leave row 0 to the headings.
            counts->addWidget(row.cells[c], line, 1 + c);
        }
        m_rows.push_back(row);
        ++line;
    }
    counts->setColumnStretch(0, 1);

    auto* failuresCaption = new QLabel(S(Str::LinkStatsFailures));
    m_failures = new QTreeWidget;
    m_failures->setObjectName(QStringLiteral("linkFailures"));
    m_failures->setRootIsDecorated(false);
    m_failures->setColumnCount(kFailureColumns);
    m_failures->setHeaderLabels({S(Str::LinkStatsTime), S(Str::LinkStatsRequest), S(Str::LinkStatsKind)});
    m_failures->header()->setStretchLastSection(true);
    m_failures->setSelectionMode(QAbstractItemView::NoSelection);
    m_failures->setMinimumHeight(8 * m_failures->fontMetrics().height());

    m_close = new QPushButton(S(Str::CloseButton));
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setAutoDefault(false);
    connect(m_close, &QPushButton::clicked, this, &QWidget::close);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(counts);
    layout->addWidget(failuresCaption);
    layout->addWidget(m_failures, 1);
    layout->addLayout(buttons);
    applyInterfaceColours(*this, toQColor(settings.gdi_color_bk), toQColor(settings.gdi_color_text));

    // Wide enough for a value column of large counts and the list's three columns.
    const QFontMetrics fm = fontMetrics();
    m_failures->setColumnWidth(0, fm.horizontalAdvance(QStringLiteral("00:00:00.000")) + 16);
    // Measured on a read of register 65535, the highest 16-bit address, so that ordinary requests
    // fit in whichever language is set.
    m_failures->setColumnWidth(1, fm.horizontalAdvance(formatS(Str::LinkStatsRead, 65535, 4)) + 16);
    resize(std::max(sizeHint().width(), 3 * fm.horizontalAdvance(formatS(Str::LinkStatsRead, 65535, 4))),
           sizeHint().height() + 6 * fm.height());

    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CLinkDlg::refresh);
    m_timer->start(kRefreshMs);
    // Fills the cells at once; the timer's first tick comes only after a full period.
    refresh();
}

void CLinkDlg::fillColumn(int column, const LinkCounts& c) {
    // An empty window has no rate to compute, so it shows 0.0 instead of dividing by zero.
    const auto rate = c.windowSeconds > 0 ? double(c.requests) / c.windowSeconds : 0.0;
    for (Row& row : m_rows) {
        QString text;
        switch (row.captionId) {
        case Str::LinkStatsRequests:
            text = number(c.requests);
            break;
        case Str::LinkStatsRate:
            text = QString::number(rate, 'f', 1);
            break;
        case Str::LinkStatsAnswered:
            text = share(c.answered, c.requests);
            break;
        case Str::LinkStatsTimeouts:
            text = share(c.timeouts, c.requests);
            break;
        case Str::LinkStatsChecksum:
            text = share(c.checksumErrors, c.requests);
            break;
        case Str::LinkStatsExceptions:
            text = share(c.exceptionTotal(), c.requests) + byCode(c.exceptions);
            break;
        case Str::LinkStatsWrongUnit:
            text = share(c.wrongUnit, c.requests);
            break;
        case Str::LinkStatsOther: {
            // Codes are turned into text so that the wrong-size answers, which have no number, can
            // stand in the same list. The keys therefore sort as text: 10 comes before 9.
            std::map<QString, std::uint64_t> codes;
            for (const auto& [code, n] : c.otherByCode)
                codes[QString::number(code)] = n;
            // Added only when there are some, so the bracket never lists a zero count for it.
            if (c.wrongSize)
                codes[S(Str::LinkStatsKindWrongSize)] = c.wrongSize;
            text = share(c.otherErrors(), c.requests) + byCode(codes);
            break;
        }
        case Str::LinkStatsReopened:
            text = number(c.reopened);
            break;
        case Str::LinkStatsMedian:
            text = milliseconds(c.response, &ResponseTimes::medianMs);
            break;
        case Str::LinkStatsP99:
            text = milliseconds(c.response, &ResponseTimes::p99Ms);
            break;
        case Str::LinkStatsMax:
            text = milliseconds(c.response, &ResponseTimes::maxMs);
            break;
        default:
            break;
        }
        // Set only when it changed: a selection the operator made survives the refresh.
        if (row.cells[column]->text() != text)
            row.cells[column]->setText(text);
    }
}

void CLinkDlg::refresh() {
    // Both columns and the list come from this one report, so they describe the same moment.
    const LinkReport report = m_stats.report();
    fillColumn(0, report.sinceConnect);
    fillColumn(1, report.lastMinute);

    // Newest first.
    const auto& failures = report.recentFailures;
    // Rows are reused, not rebuilt: the surplus is removed from the end or empty items are
    // appended until the counts agree, and the loop below rewrites the texts. takeTopLevelItem
    // hands over ownership, hence the delete.
    while (m_failures->topLevelItemCount() > int(failures.size()))
        delete m_failures->takeTopLevelItem(m_failures->topLevelItemCount() - 1);
    while (m_failures->topLevelItemCount() < int(failures.size()))
        m_failures->addTopLevelItem(new QTreeWidgetItem);
    for (std::size_t i = 0; i < failures.size(); ++i) {
        // The report keeps the newest failure last, so the index runs backwards: with three
        // failures, row 0 shows element 2 and row 2 shows element 0. As i stays below the size,
        // the unsigned subtraction cannot wrap.
        const LinkFailure& f = failures[failures.size() - 1 - i];
        QTreeWidgetItem* item = m_failures->topLevelItem(int(i));
        const QString texts[kFailureColumns] = {
            QDateTime::fromMSecsSinceEpoch(
                std::chrono::duration_cast<std::chrono::milliseconds>(f.time.time_since_epoch()).count())
                .toString(QStringLiteral("HH:mm:ss.zzz")),
            requestText(f), linkFailureText(f)};
        for (int c = 0; c < kFailureColumns; ++c)
            if (item->text(c) != texts[c])
                item->setText(c, texts[c]);
    }
    // The list takes its first row for current by itself; only a keyboard user's row is kept.
    if (!m_failures->hasFocus() && m_failures->currentIndex().isValid())
        m_failures->setCurrentIndex(QModelIndex());
}

QString CLinkDlg::cellText(Str::Id rowCaptionId, int column) const {
    // A caption that is not in the table gives an empty text; column must be 0 or 1, as it indexes
    // the cells directly.
    for (const Row& row : m_rows)
        if (row.captionId == rowCaptionId)
            return row.cells[column]->text();
    return QString();
}
