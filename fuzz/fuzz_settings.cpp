// settings.ini with arbitrary content: loading always gives usable settings (texts within their length,
// the program's own defaults for what cannot be read) and never touches the autostart entry; a file that
// was not read is said so and never overwritten; texts read back from a save exactly as they were
// loaded, and once saved, all settings read back the same (a number or colour is tidied by the first
// save: "0x10" is written as 0, a colour component as its byte).
#include "core/settings.h"
#include "fuzz_support.h"

#include <QStringList>

namespace {

// Loads the settings of a file without touching the autostart entry; returns the messages.
QStringList loadFrom(CSettings& settings, const QString& path) {
    QStringList messages;
    settings.setManagesAutostart(false);
    settings.onMessage = [&messages](const QString& text) { messages << text; };
    settings.setFilePath(path);
    settings.load();
    settings.onMessage = nullptr;
    return messages;
}

void saveTo(CSettings& settings, const QString& path) {
    QFile::remove(path);
    settings.setFilePath(path);
    settings.setChanged(true);
    settings.save();
}

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool sameTexts(const CSettings& a, const CSettings& b) {
    return a.tcp_adr() == b.tcp_adr() && a.com_name() == b.com_name() && a.db_new_path() == b.db_new_path();
}

bool same(const CSettings& a, const CSettings& b) {
    return sameTexts(a, b) && a.tcp_port.load() == b.tcp_port.load() &&
           a.modbus_adr.load() == b.modbus_adr.load() && a.modbus_timeout.load() == b.modbus_timeout.load() &&
           a.gdi_color_bk.load() == b.gdi_color_bk.load() &&
           a.db_grp_color_1.load() == b.db_grp_color_1.load() &&
           a.win_language.load() == b.win_language.load();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString input = vxfuzz::inputFile("settings.ini", data, size);
    CSettings loaded;
    const bool refused = !loadFrom(loaded, input).isEmpty();
    vxfuzz::require(loaded.tcp_adr().size() <= 255 && loaded.com_name().size() <= 255 &&
                        loaded.db_new_path().size() <= 255,
                    "texts stay within 255 characters");
    if (refused) {
        vxfuzz::require(same(loaded, CSettings()), "a file that was not read gives the defaults");
        loaded.setChanged(true);
        loaded.save();
        const QByteArray kept = contentOf(input);
        vxfuzz::require(kept.size() == qsizetype(size) &&
                            std::equal(kept.cbegin(), kept.cend(), reinterpret_cast<const char*>(data)),
                        "a file that was not read is never overwritten");
    }

    const QString first = vxfuzz::scratch().filePath("first.ini"),
                  second = vxfuzz::scratch().filePath("second.ini");
    saveTo(loaded, first);
    CSettings once;
    vxfuzz::require(loadFrom(once, first).isEmpty(), "a saved file is never refused");
    vxfuzz::require(sameTexts(loaded, once), "texts read back as they were loaded");
    saveTo(once, second);
    CSettings twice;
    loadFrom(twice, second);
    vxfuzz::require(same(once, twice), "saved settings read back the same");
    return 0;
}
