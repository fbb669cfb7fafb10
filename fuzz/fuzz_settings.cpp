// settings.ini with arbitrary content: loading always gives usable settings (texts within their length,
// the program's own defaults for what cannot be read) and never touches the autostart entry; once saved,
// settings read back the same. (The first save may still change a text: a line break or NUL inside a
// value is written as a blank.)
#include "fuzz_support.h"
#include "settings.h"

namespace {

// Loads the settings of a file without touching the autostart entry.
void loadFrom(CSettings& settings, const QString& path) {
    settings.setManagesAutostart(false);
    settings.setFilePath(path);
    settings.load();
}

void saveTo(CSettings& settings, const QString& path) {
    QFile::remove(path);
    settings.setFilePath(path);
    settings.setChanged(true);
    settings.save();
}

bool same(const CSettings& a, const CSettings& b) {
    return a.tcp_adr() == b.tcp_adr() && a.com_name() == b.com_name() && a.db_new_path() == b.db_new_path() &&
           a.tcp_port.load() == b.tcp_port.load() && a.modbus_adr.load() == b.modbus_adr.load() &&
           a.modbus_timeout.load() == b.modbus_timeout.load() &&
           a.gdi_color_bk.load() == b.gdi_color_bk.load() &&
           a.db_grp_color_1.load() == b.db_grp_color_1.load() &&
           a.win_language.load() == b.win_language.load();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CSettings loaded;
    loadFrom(loaded, vxfuzz::inputFile("settings.ini", data, size));
    vxfuzz::require(loaded.tcp_adr().size() <= 255 && loaded.com_name().size() <= 255 &&
                        loaded.db_new_path().size() <= 255,
                    "texts stay within 255 characters");

    const QString first = vxfuzz::scratch().filePath("first.ini"),
                  second = vxfuzz::scratch().filePath("second.ini");
    saveTo(loaded, first);
    CSettings once;
    loadFrom(once, first);
    saveTo(once, second);
    CSettings twice;
    loadFrom(twice, second);
    vxfuzz::require(same(once, twice), "saved settings read back the same");
    return 0;
}
