#pragma once
// The program's pictures: SVG files compiled into the program, drawn at the size and pixel density
// asked for, so that they stay crisp on dense screens.
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>

namespace VxPic {
inline const QString WindowIcon = QStringLiteral(":/vx/app-icon.svg");
inline const QString LinkNotConnected = QStringLiteral(":/vx/link-not-connected.svg");
inline const QString LinkFailing = QStringLiteral(":/vx/link-failing.svg");
inline const QString LinkGood = QStringLiteral(":/vx/link-good.svg");
inline const QString RelayOn = QStringLiteral(":/vx/relay-on.svg");   // designed at 84x20
inline const QString RelayOff = QStringLiteral(":/vx/relay-off.svg"); // designed at 84x20
inline const QString RemoteSwitch = QStringLiteral(":/vx/remote-switch.svg");
inline const QString AlarmActive = QStringLiteral(":/vx/alarm-active.svg");                  // 16x16
inline const QString AlarmListBackground = QStringLiteral(":/vx/alarm-list-background.svg"); // a tile
inline const QString SplashRussian = QStringLiteral(":/vx/splash-ru.svg");                   // 503x315
inline const QString SplashEnglish = QStringLiteral(":/vx/splash-en.svg");
inline const QString AboutRussian = QStringLiteral(":/vx/about-ru.svg"); // 200x128
inline const QString AboutEnglish = QStringLiteral(":/vx/about-en.svg");
inline const QString TrayDatabase = QStringLiteral(":/vx/tray-database.svg");
inline const QString TrayDatabaseError = QStringLiteral(":/vx/tray-database-error.svg");
inline const QString Progress = QStringLiteral(":/vx/progress.svg");
inline const QString ZoomCursor = QStringLiteral(":/vx/cursor-zoom.svg");

// The database viewer's tool buttons.
inline const QString ToolSettings = QStringLiteral(":/vx/toolbar/settings.svg");
inline const QString ToolCursor = QStringLiteral(":/vx/toolbar/cursor.svg");
inline const QString ToolGoTo = QStringLiteral(":/vx/toolbar/go-to.svg");
inline const QString ToolScrollLeft = QStringLiteral(":/vx/toolbar/scroll-left.svg");
inline const QString ToolScrollRight = QStringLiteral(":/vx/toolbar/scroll-right.svg");
inline const QString ToolZoomIn = QStringLiteral(":/vx/toolbar/zoom-in.svg");
inline const QString ToolZoomOut = QStringLiteral(":/vx/toolbar/zoom-out.svg");
inline const QString ToolZoomReset = QStringLiteral(":/vx/toolbar/zoom-reset.svg");
inline const QString ToolZoomRectangle = QStringLiteral(":/vx/toolbar/zoom-rectangle.svg");
inline const QString ToolManualLimit = QStringLiteral(":/vx/toolbar/manual-limit.svg");
inline const QString ToolOpenFolder = QStringLiteral(":/vx/toolbar/open-folder.svg");
inline const QString ToolRefresh = QStringLiteral(":/vx/toolbar/refresh.svg");
inline const QString ToolBackup = QStringLiteral(":/vx/toolbar/backup.svg");
inline const QString ToolClear = QStringLiteral(":/vx/toolbar/clear.svg");
inline const QString ToolDelete = QStringLiteral(":/vx/toolbar/delete.svg");
inline const QString ToolExportCsv = QStringLiteral(":/vx/toolbar/export-csv.svg");
inline const QString ToolExportPng = QStringLiteral(":/vx/toolbar/export-png.svg");

// Every picture above, for checks that each one loads.
QStringList all();
} // namespace VxPic

// Registers the compiled-in pictures; the functions below call it, and a program that opens
// ":/vx/..." paths on its own calls it once at start.
void vxInitResources();

// An icon that draws the SVG at whatever size and density it is asked for; the disabled mode is
// a greyed copy. Null when the picture cannot be read.
QIcon vxIcon(const QString& picture);
// The picture drawn at logicalSize (its own size when empty) for the given device pixel ratio.
QPixmap vxPixmap(const QString& picture, QSize logicalSize = QSize(), qreal devicePixelRatio = 1.0);
QImage vxImage(const QString& picture, QSize pixelSize = QSize());
// The greyed look of a disabled icon.
QImage vxGreyed(const QImage& image);
// The size the picture was designed at; empty when it cannot be read.
QSize vxPictureSize(const QString& picture);

// Link-state icon: 0 not connected, 1 the last read failed, 2 the last read succeeded.
QString vxLinkStatePicture(int linkState);
// Pictures chosen by language (0 Russian, 1 English).
QString vxSplashPicture(unsigned language);
QString vxAboutPicture(unsigned language);
// The magnifier cursor of the chart's zoom rectangle.
QCursor vxZoomCursor();
