// The ini reader and writer on arbitrary bytes: parsing never fails, and a value written into the parsed
// document reads back and survives a round trip through the file's text.
#include "fuzz_support.h"
#include "ini_file.h"

#include <QByteArray>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    CIniFile ini;
    ini.parse(bytes);
    for (const char* key : {"tcp_adr", "com_name", "modbus_adr", "150", "db_new_path"}) {
        (void)ini.value("SETTINGS", key, "-", 256);
        (void)ini.value("VX742config", key, "-", 20);
        (void)ini.hasKey("settings", key);
    }

    // A key and value taken from the input itself, so that odd names and values are tried too.
    const qsizetype cut = bytes.indexOf('\n');
    const QString key = QString::fromUtf8(bytes.left(cut < 0 ? 8 : std::min<qsizetype>(cut, 40)));
    const QString value = QString::fromUtf8(bytes.right(std::min<qsizetype>(bytes.size(), 60)));
    if (ini.setValue("SETTINGS", key, value)) {
        const QString back = ini.value("SETTINGS", key);
        CIniFile again;
        again.parse(ini.serialize());
        if (again.value("SETTINGS", key) != back)
            std::fprintf(stderr, "key %s\nvalue %s\nread back %s\nafter the text %s\ntext %s\n",
                         qPrintable(key.toUtf8().toPercentEncoding()),
                         qPrintable(value.toUtf8().toPercentEncoding()),
                         qPrintable(back.toUtf8().toPercentEncoding()),
                         qPrintable(again.value("SETTINGS", key).toUtf8().toPercentEncoding()),
                         ini.serialize().toPercentEncoding().constData());
        vxfuzz::require(again.value("SETTINGS", key) == back, "a written value survives the file's text");
    }
    return 0;
}
