/*
 * Builds and shows the modal About window. The constructor first fills in the actions the caller
 * left empty, then takes the colours from the settings, creates the widgets and lays them out. The
 * link and the buttons call through m_actions at the moment they are used, which is what lets a
 * caller substitute its own behaviour. The settings are held by reference and must outlive the
 * window.
 */
#include "app_windows/about_dlg.h"

#include "app_windows/help.h"
#include "app_windows/system_info.h"
#include "core/colorref.h"
#include "core/language.h"
#include "core/settings.h"
#include "widgets/pictures.h"
#include "widgets/xlabel.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QSize kPictureSize(200, 128);

// The window names the release by its major and minor number ("1.9"); --version prints it whole.
QString releaseText(const char* version) {
    // Keeps the fields before the second dot: "1.9.3" gives "1.9", and text without a dot is
    // unchanged.
    return QString::fromLatin1(version).section(u'.', 0, 1);
}

} // namespace

CAboutDlg::CAboutDlg(CSettings& settings, QWidget* parent, AboutActions actions)
    : QDialog(parent), m_settings(settings), m_actions(std::move(actions)) {
    // Calling an empty std::function throws, so each gap is filled here, before a widget can reach
    // it.
    if (!m_actions.openUrl)
        m_actions.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!m_actions.help)
        m_actions.help = [] { openHelp(); };
    // The lambda is stored in a member of this window, so the captured pointer stays valid as long
    // as the action exists there.
    if (!m_actions.systemInfo)
        m_actions.systemInfo = [this] { showSystemInfo(this, m_settings); };

    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(S(Str::AboutMenu));
    setAutoFillBackground(true);
    QPalette pal = palette();
    // The plain QLabels inherit this palette; the CXLabels are given the same two colours in
    // valueLabel().
    pal.setColor(QPalette::Window, toQColor(settings.gdi_color_bk));
    pal.setColor(QPalette::WindowText, toQColor(settings.gdi_color_text));
    setPalette(pal);

    m_picture = new QLabel(this);
    m_picture->setObjectName(QStringLiteral("aboutPicture"));
    m_picture->setFixedSize(kPictureSize);
    const QString picture = vxAboutPicture(CLanguage::get());
    // Without a picture the label stays blank, but its fixed size keeps the layout unchanged.
    if (!picture.isEmpty())
        m_picture->setPixmap(vxPixmap(picture, kPictureSize, devicePixelRatioF()));

    CXLabel* title = valueLabel("productName", S(Str::AboutTitle), 18, CXLabel::CentreH | CXLabel::CentreV);
    // Replaces only the minimum height that valueLabel() took from the size hint; the minimum
    // width stays.
    title->setMinimumHeight(56);
    CXLabel* firmwareCaption =
        valueLabel("firmwareCaption", S(Str::SupportedFirmwareLabel), 9, CXLabel::Right | CXLabel::CentreV);
    m_firmwareRange =
        valueLabel("firmwareRange",
                   QString::number(kFirstFirmware) + QStringLiteral(" - ") + QString::number(kLastFirmware),
                   9, CXLabel::CentreV);
    CXLabel* versionCaption =
        valueLabel("versionCaption", S(Str::VersionLabel), 9, CXLabel::Right | CXLabel::CentreV);
    m_version = valueLabel("version", releaseText(kVersion), 9, CXLabel::CentreV);

    auto* notice = new QLabel(S(Str::CopyrightLine), this);
    notice->setObjectName(QStringLiteral("authorship"));
    notice->setWordWrap(true);
    m_link = new QLabel(linkedS(Str::WebsiteLink, QLatin1String(kWebSite)), this);
    m_link->setObjectName(QStringLiteral("webSiteLink"));
    m_link->setTextFormat(Qt::RichText);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // QLabel emits linkActivated only while openExternalLinks is off, its default. Turning that on
    // would bypass m_actions.openUrl.
    connect(m_link, &QLabel::linkActivated, this,
            [this](const QString& url) { m_actions.openUrl(QUrl(url)); });

    auto* facts = new QGridLayout;
    facts->addWidget(firmwareCaption, 0, 0);
    facts->addWidget(m_firmwareRange, 0, 1);
    facts->addWidget(versionCaption, 1, 0);
    facts->addWidget(m_version, 1, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(title);
    right->addLayout(facts);
    right->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_picture, 0, Qt::AlignTop);
    top->addLayout(right, 1);

    auto* buttons = new QHBoxLayout;
    // One row per button, in layout order; a new button needs only a new row.
    const struct {
        QString text;
        const char* name;
        std::function<void()> action;
    } actionsRow[] = {{S(Str::SystemInfoButton), "systemInfoButton", [this] { m_actions.systemInfo(); }},
                      {S(Str::HelpButton), "helpButton", [this] { m_actions.help(); }},
                      {QStringLiteral("OK"), "okButton", [this] { accept(); }}};
    for (const auto& a : actionsRow) {
        auto* b = new QPushButton(a.text, this);
        b->setObjectName(QLatin1String(a.name));
        b->setAutoDefault(false); // Enter does nothing in this window
        // The connection keeps its own copy of the action, so the local table may go out of scope.
        connect(b, &QPushButton::clicked, this, a.action);
        buttons->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(notice);
    layout->addWidget(m_link);
    layout->addLayout(buttons);
}

// Creates a label owned by the window, in the settings' colours. The minimum size is set last
// because sizeHint() is read only once, after text and font are in place; a later change to either
// does not update it.
CXLabel* CAboutDlg::valueLabel(const char* name, const QString& text, int points, int align) {
    auto* label = new CXLabel(this, text);
    label->setObjectName(QLatin1String(name));
    label->setColors(m_settings.gdi_color_text, false, m_settings.gdi_color_bk);
    label->setFont(points, true);
    label->setAlign(align);
    label->clearUnit();
    label->setMinimumSize(label->sizeHint()); // the layout may not cut the text
    return label;
}

void CAboutDlg::keyPressEvent(QKeyEvent* event) {
    // Enter and Esc do nothing; OK and the close box leave the window.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Returning here keeps the key from QDialog, which would close the window on Esc, and
        // accepting it stops it from going on to the parent.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void showAboutDialog(QWidget* owner, CSettings& settings) {
    // exec() returns only after the window is closed, so the dialog can live on the stack. No
    // actions are passed, which selects the defaults.
    CAboutDlg dialog(settings, owner);
    dialog.exec();
}
