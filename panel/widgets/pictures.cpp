/*
 * Turns SVG pictures from the compiled-in resources into icons, images, pixmaps and a cursor. The
 * loaders read through readPicture, which registers the resources first, and return a null result
 * when the picture is absent or not valid SVG. Drawing goes through render(); icons keep the SVG
 * bytes in an SvgIconEngine and are drawn again when Qt asks for a size. The remaining functions
 * choose a picture for a link state or language.
 */
#include "widgets/pictures.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>
#include <mutex>

// Outside any namespace: the macro declares the resource's init function.
static void initCompiledResources() {
    // Registering by hand matters when the resources sit in a static library, where the linker may
    // drop an initialiser that nothing refers to.
    Q_INIT_RESOURCE(resources);
}

void vxInitResources() {
    static std::once_flag once;
    // Pictures may be asked for from several threads: one registers, and the others wait here
    // until it has finished.
    std::call_once(once, initCompiledResources);
}

QStringList VxPic::all() {
    // Kept by hand: a new picture name shows up here only once it is added to the list.
    return {
        WindowIcon,    LinkNotConnected,  LinkFailing,         LinkGood,        RelayOn,       RelayOff,
        RemoteSwitch,  AlarmActive,       AlarmListBackground, SplashRussian,   SplashEnglish, AboutRussian,
        AboutEnglish,  TrayDatabase,      TrayDatabaseError,   Progress,        ZoomCursor,    ToolSettings,
        ToolCursor,    ToolGoTo,          ToolScrollLeft,      ToolScrollRight, ToolZoomIn,    ToolZoomOut,
        ToolZoomReset, ToolZoomRectangle, ToolManualLimit,     ToolOpenFolder,  ToolRefresh,   ToolBackup,
        ToolClear,     ToolDelete,        ToolExportCsv,       ToolExportPng};
}

namespace {
QImage render(QSvgRenderer& renderer, QSize pixelSize) {
    // An empty size, which is also what a default QSize is, means the SVG's own size.
    if (pixelSize.isEmpty())
        pixelSize = renderer.defaultSize();
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, which would show wherever the SVG draws nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// Draws the SVG afresh for every size, mode and density that Qt asks for.
class SvgIconEngine : public QIconEngine {
  public:
    explicit SvgIconEngine(QByteArray svg) : m_svg(std::move(svg)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // The rectangle is in logical pixels: 16x16 at ratio 2 is rendered as 32x32, and setting
        // the ratio afterwards makes it count as 16x16 again.
        QPixmap pm = pixmap(rect.size() * ratio, mode, state);
        pm.setDevicePixelRatio(ratio);
        painter->drawPixmap(rect, pm);
    }

    // Qt asks for the size in device pixels and sets the pixel ratio itself.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override {
        QSvgRenderer renderer(m_svg);
        QImage image = render(renderer, size);
        // Only the disabled mode looks different; active and selected icons are drawn like normal
        // ones, and the on/off state is ignored.
        if (mode == QIcon::Disabled)
            image = vxGreyed(image);
        return QPixmap::fromImage(image);
    }

    // An SVG has no fixed sizes to choose from, so any size asked for is available.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SvgIconEngine(m_svg); }
    QString key() const override { return QStringLiteral("vxsvg"); }

  private:
    QByteArray m_svg;
};

QByteArray readPicture(const QString& picture) {
    vxInitResources();
    QFile file(picture);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}
} // namespace

QIcon vxIcon(const QString& picture) {
    QByteArray svg = readPicture(picture);
    // Checked before the engine is made, so that callers get a null icon they can test for instead
    // of one that draws nothing.
    if (svg.isEmpty() || !QSvgRenderer(svg).isValid())
        return {};
    // The QIcon takes ownership of the engine.
    return QIcon(new SvgIconEngine(std::move(svg)));
}

QImage vxImage(const QString& picture, QSize pixelSize) {
    QSvgRenderer renderer(readPicture(picture));
    if (!renderer.isValid())
        return {};
    return render(renderer, pixelSize);
}

QPixmap vxPixmap(const QString& picture, QSize logicalSize, qreal devicePixelRatio) {
    QSvgRenderer renderer(readPicture(picture)); // read and parsed once, also for the default size
    if (!renderer.isValid())
        return {};
    if (logicalSize.isEmpty())
        logicalSize = renderer.defaultSize();
    // Rendered in device pixels: 32x32 at ratio 1.5 becomes 48x48, still shown as 32x32.
    QPixmap pm = QPixmap::fromImage(render(renderer, logicalSize * devicePixelRatio));
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

QSize vxPictureSize(const QString& picture) {
    QSvgRenderer renderer(readPicture(picture));
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

QImage vxGreyed(const QImage& source) {
    // Without premultiplied alpha, colour and alpha can be changed independently of each other.
    QImage image = source.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Lighter grey at half strength: reads as "not available" on light and dark backgrounds.
            const int grey = 128 + qGray(line[x]) / 2;
            // Black becomes grey 128 and white stays 255, so the result never leaves the channel's
            // range; an opaque pixel gets alpha 127, and a transparent one stays transparent.
            line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
        }
    }
    return image;
}

QString vxLinkStatePicture(int linkState) {
    switch (linkState) {
    case 1:
        return VxPic::LinkFailing;
    case 2:
        return VxPic::LinkGood;
    // State 0 and any unknown number count as not connected.
    default:
        return VxPic::LinkNotConnected;
    }
}

QString vxSplashPicture(unsigned language) {
    // Only 1 selects English; any other number gives the Russian picture.
    return language == 1 ? VxPic::SplashEnglish : VxPic::SplashRussian;
}

QString vxAboutPicture(unsigned language) {
    return language == 1 ? VxPic::AboutEnglish : VxPic::AboutRussian;
}

QCursor vxZoomCursor() {
    // The hot spot below is a position within this 32x32 size, so the two must change together; a
    // picture that fails to load leaves the system's cross cursor.
    const QPixmap pm = vxPixmap(VxPic::ZoomCursor, QSize(32, 32));
    // Hot spot in the middle of the lens.
    return pm.isNull() ? QCursor(Qt::CrossCursor) : QCursor(pm, 13, 13);
}
