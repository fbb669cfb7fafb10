// The ini reader and writer on arbitrary bytes: parsing never fails, a refused text leaves nothing
// behind, an accepted one reads back as its own text, and a value written into the document reads back
// exactly as written (line breaks and NULs as blanks) from a text that is never refused.
#include "core/ini_file.h"
#include "fuzz_support.h"

#include <QByteArray>

namespace {

QString percent(const QString& text) {
    return QString::fromLatin1(text.toUtf8().toPercentEncoding());
}

// What the writer promises to keep of a value: everything but what would end the line.
QString asWritten(QString value) {
    for (QChar& c : value) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            c = QLatin1Char(' ');
    }
    return value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    CIniFile ini;
    const bool accepted = ini.parse(bytes) == CIniFile::LoadResult::Loaded;
    for (const char* key : {"tcp_adr", "com_name", "modbus_adr", "150", "db_new_path"}) {
        (void)ini.value("SETTINGS", key, "-", 256);
        (void)ini.value("VX742config", key, "-", 20);
        vxfuzz::require(accepted || !ini.hasKey("settings", key), "a refused text holds no keys");
    }
    if (accepted) {
        CIniFile same;
        vxfuzz::require(same.parse(ini.serialize()) == CIniFile::LoadResult::Loaded &&
                            same.serialize() == ini.serialize(),
                        "an accepted text reads back as itself");
    }

    // A key and value taken from the input itself, so that odd names and values are tried too.
    const qsizetype cut = bytes.indexOf('\n');
    const QString key = QString::fromUtf8(bytes.left(cut < 0 ? 8 : std::min<qsizetype>(cut, 40)));
    const QString value = QString::fromUtf8(bytes.right(std::min<qsizetype>(bytes.size(), 60)));
    if (ini.setValue("SETTINGS", key, value)) {
        CIniFile again;
        const bool reread = again.parse(ini.serialize()) == CIniFile::LoadResult::Loaded;
        const QString back = again.value("SETTINGS", key, "-");
        if (!reread || back != asWritten(value))
            std::fprintf(stderr, "key %s\nvalue %s\nread back %s\ntext %s\n", qPrintable(percent(key)),
                         qPrintable(percent(value)), qPrintable(percent(back)),
                         ini.serialize().toPercentEncoding().constData());
        vxfuzz::require(reread, "the writer's text is never refused");
        vxfuzz::require(back == asWritten(value), "a written value survives the file's text");
    }
    return 0;
}
