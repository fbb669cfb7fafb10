#include "core/settings.h"

#include "core/autostart.h"
#include "core/ini_file.h"
#include "core/language.h"
#include "core/paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <climits>
#include <iterator>

namespace {

const QString kSection = QStringLiteral("SETTINGS");

enum class KeyKind { Text, Int, Bool, Colour };

// One key of settings.ini. Number and flag keys point at their field; text keys go through the
// locked accessors. The defaults are those of a freshly made CSettings.
struct SettingsKey {
    const char* name;
    KeyKind kind;
    std::atomic<int> CSettings::*number = nullptr;
    std::atomic<std::uint32_t> CSettings::*colour = nullptr;
    QString (CSettings::*getText)() const = nullptr;
    void (CSettings::*setText)(const QString&) = nullptr;
    bool zeroMeansOne = false; // a period or width of 0 would stall the logger or hide the chart
};

constexpr SettingsKey text(const char* name, QString (CSettings::*get)() const,
                           void (CSettings::*set)(const QString&)) {
    return {name, KeyKind::Text, nullptr, nullptr, get, set};
}
constexpr SettingsKey integer(const char* name, std::atomic<int> CSettings::*field,
                              bool zeroMeansOne = false) {
    return {name, KeyKind::Int, field, nullptr, nullptr, nullptr, zeroMeansOne};
}
constexpr SettingsKey flag(const char* name, std::atomic<int> CSettings::*field) {
    return {name, KeyKind::Bool, field};
}
constexpr SettingsKey colour(const char* name, std::atomic<std::uint32_t> CSettings::*field) {
    return {name, KeyKind::Colour, nullptr, field};
}

// File order.
const SettingsKey kKeys[] = {
    text("tcp_adr", &CSettings::tcp_adr, &CSettings::set_tcp_adr),
    integer("tcp_port", &CSettings::tcp_port),
    text("com_name", &CSettings::com_name, &CSettings::set_com_name),
    integer("com_speed", &CSettings::com_speed),
    integer("com_parity", &CSettings::com_parity),
    integer("com_stop", &CSettings::com_stop),
    integer("com_bits", &CSettings::com_bits),
    integer("modbus_adr", &CSettings::modbus_adr),
    integer("modbus_mode", &CSettings::modbus_mode),
    integer("modbus_timeout", &CSettings::modbus_timeout),
    integer("modbus_responce", &CSettings::modbus_responce),
    integer("modbus_lost_connect", &CSettings::modbus_lost_connect),
    integer("win_fullscreen", &CSettings::win_fullscreen),
    integer("win_multicopy", &CSettings::win_multicopy),
    integer("win_autorun", &CSettings::win_autorun),
    integer("win_autoconn", &CSettings::win_autoconn),
    integer("win_language", &CSettings::win_language),
    integer("win_sel1list", &CSettings::win_sel1list),
    integer("win_sel2list", &CSettings::win_sel2list),
    integer("win_sel3list", &CSettings::win_sel3list),
    colour("gdi_color_text_value", &CSettings::gdi_color_text_value),
    colour("gdi_color_bk_value", &CSettings::gdi_color_bk_value),
    colour("gdi_color_text", &CSettings::gdi_color_text),
    colour("gdi_color_bk", &CSettings::gdi_color_bk),
    flag("db_bEnable", &CSettings::db_bEnable),
    integer("db_dwTime", &CSettings::db_dwTime, true),
    text("db_new_path", &CSettings::db_new_path, &CSettings::set_db_new_path),
    flag("bEnableLegendGr1", &CSettings::bEnableLegendGr1),
    flag("bEnableLegendGr2", &CSettings::bEnableLegendGr2),
    colour("db_grp_color_bk", &CSettings::db_grp_color_bk),
    colour("db_grp_color_text", &CSettings::db_grp_color_text),
    colour("db_grp_color_line", &CSettings::db_grp_color_line),
    colour("db_grp_color_cursor", &CSettings::db_grp_color_cursor),
    colour("db_grp_color_1", &CSettings::db_grp_color_1),
    colour("db_grp_color_2", &CSettings::db_grp_color_2),
    colour("db_grp_color_3", &CSettings::db_grp_color_3),
    colour("db_grp_color_4", &CSettings::db_grp_color_4),
    colour("db_grp_color_5", &CSettings::db_grp_color_5),
    integer("db_grp_height", &CSettings::db_grp_height, true),
    flag("db_grp_enablex", &CSettings::db_grp_enablex),
    flag("db_grp_enabley", &CSettings::db_grp_enabley),
    flag("db_grp_enablep", &CSettings::db_grp_enablep),
};

bool isAutorunKey(const SettingsKey& key) {
    return key.number == &CSettings::win_autorun;
}

// Reads an optionally signed decimal number at text[*pos], stopping at the first other character;
// values beyond int saturate. False when no digit is there.
bool scanInt(const QString& text, qsizetype* pos, int* value) {
    qsizetype i = *pos;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    const qsizetype digitsStart = i;
    long long magnitude = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        if (magnitude <= INT_MAX)
            magnitude = magnitude * 10 + (text[i].unicode() - '0');
    }
    if (i == digitsStart)
        return false;
    const long long signedValue = negative ? -magnitude : magnitude;
    *value = int(signedValue < INT_MIN ? INT_MIN : signedValue > INT_MAX ? INT_MAX : signedValue);
    *pos = i;
    return true;
}

// Text without leading digits gives 0.
int toInt(const QString& text) {
    qsizetype pos = 0;
    int value = 0;
    return scanInt(text, &pos, &value) ? value : 0;
}

// "R,G,B"; components that cannot be read stay 0 and are not limited to a byte.
std::uint32_t toColour(const QString& text) {
    int components[3] = {0, 0, 0};
    qsizetype pos = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != QLatin1Char(','))
                break;
            ++pos;
        }
        if (!scanInt(text, &pos, &components[i]))
            break;
    }
    return std::uint32_t(components[0]) | (std::uint32_t(components[1]) << 8) |
           (std::uint32_t(components[2]) << 16);
}

// At most the longest text kept, never half a character: a lone surrogate could not be written.
QString limitedText(const QString& text) {
    QString cut = text.left(CSettings::kTextMaxChars);
    if (cut.size() < text.size() && !cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1);
    return cut;
}

QString autostartMessage(Str::Id id) {
    return id == Str::Empty ? QString() : S(id);
}

QString fromColour(std::uint32_t value) {
    return QStringLiteral("%1,%2,%3").arg(value & 0xFF).arg((value >> 8) & 0xFF).arg((value >> 16) & 0xFF);
}

} // namespace

CSettings& CSettings::instance() {
    static CSettings settings;
    return settings;
}

CSettings::CSettings(QString iniPath) : m_path(std::move(iniPath)) {}

QString CSettings::filePath() const {
    {
        std::lock_guard lock(m_textLock);
        if (!m_path.isEmpty())
            return m_path;
    }
    // The program's own object follows the home folder, which the command line may set after it exists.
    return AppPaths::settingsFile();
}

void CSettings::setFilePath(const QString& path) {
    std::lock_guard lock(m_textLock);
    m_path = path;
}

QString CSettings::tcp_adr() const {
    std::lock_guard lock(m_textLock);
    return m_tcp_adr;
}
void CSettings::set_tcp_adr(const QString& v) {
    std::lock_guard lock(m_textLock);
    m_tcp_adr = limitedText(v);
}
QString CSettings::com_name() const {
    std::lock_guard lock(m_textLock);
    return m_com_name;
}
void CSettings::set_com_name(const QString& v) {
    std::lock_guard lock(m_textLock);
    m_com_name = limitedText(v);
}
QString CSettings::db_new_path() const {
    std::lock_guard lock(m_textLock);
    return m_db_new_path;
}
void CSettings::set_db_new_path(const QString& v) {
    std::lock_guard lock(m_textLock);
    m_db_new_path = limitedText(v);
}

void CSettings::resetDefaults() {
    const CSettings defaults;
    for (const SettingsKey& key : kKeys) {
        if (key.kind == KeyKind::Text)
            (this->*key.setText)((defaults.*key.getText)());
        else if (key.kind == KeyKind::Colour)
            (this->*key.colour).store((defaults.*key.colour).load());
        else
            (this->*key.number).store((defaults.*key.number).load());
    }
}

// Messages are shown once the file work is done and its lock released: a message box runs an event
// loop, and whatever runs in it must be free to use the store.
int CSettings::load() {
    message(loadFromFile());
    return 0;
}

int CSettings::save() {
    message(writeToFile());
    return 0;
}

QStringList CSettings::loadFromFile() {
    std::lock_guard fileLock(m_fileLock);
    QStringList messages;
    const QString path = filePath();
    if (!QFileInfo::exists(path))
        setChanged(true);
    // A file that cannot be read contributes no keys; the user hears why, since the defaults take over.
    // What is then in the fields was never the file's, so no save of this run may replace it.
    CIniFile ini;
    const CIniFile::LoadResult loaded = ini.load(path);
    m_refusal = {CIniFile::isRefused(loaded) ? path : QString(), loaded, ini.problemLine()};
    messages << CIniFile::problemText(loaded, path, ini.problemLine());

    const CSettings defaults;
    for (const SettingsKey& key : kKeys) {
        const QString name = QLatin1String(key.name);
        if (key.kind == KeyKind::Text) {
            const QString value = ini.value(kSection, name, QString(), kTextMaxChars + 1);
            (this->*key.setText)(value.isEmpty() ? (defaults.*key.getText)() : value);
            continue;
        }

        const QString value = ini.value(kSection, name, QString(), kNumberMaxChars + 1);
        const bool missing = value.isEmpty();
        if (missing)
            setChanged(true);
        if (key.kind == KeyKind::Colour) {
            (this->*key.colour).store(missing ? (defaults.*key.colour).load() : toColour(value));
            continue;
        }

        int number = (defaults.*key.number).load();
        if (!missing && key.kind == KeyKind::Int) {
            number = toInt(value);
        } else if (!missing) { // a flag: anything but TRUE or FALSE keeps the default
            const QString upper = value.toUpper();
            if (upper == QLatin1String("TRUE"))
                number = 1;
            else if (upper == QLatin1String("FALSE"))
                number = 0;
        }
        if (key.zeroMeansOne && number == 0) {
            number = 1;
            setChanged(true);
        }
        (this->*key.number).store(number);
        if (isAutorunKey(key) && m_managesAutostart.load())
            messages << autostartMessage(applyAutostart(number != 0));
    }
    messages.removeAll(QString());
    return messages;
}

QStringList CSettings::writeToFile() {
    std::lock_guard fileLock(m_fileLock);
    QStringList messages;
    // Cleared before the fields are read, so that a change made meanwhile by another thread sets the
    // flag again and reaches the file at the next save.
    if (!m_changed.exchange(false))
        return messages;

    const QString path = filePath();
    CIniFile ini;
    // Other sections and keys of the file are kept. A file that exists but was not read, now or when
    // the settings were loaded from it, is the user's and is left alone rather than replaced: one put
    // right meanwhile would otherwise get the defaults that stood in for it.
    const CIniFile::LoadResult loaded = ini.load(path);
    const bool refusedAtLoad = !m_refusal.path.isEmpty() && path == m_refusal.path;
    const bool keepFile = refusedAtLoad || CIniFile::isRefused(loaded);
    messages << (refusedAtLoad ? CIniFile::problemText(m_refusal.result, path, m_refusal.line)
                               : CIniFile::problemText(loaded, path, ini.problemLine()));

    for (const SettingsKey& key : kKeys) {
        QString value;
        switch (key.kind) {
        case KeyKind::Text:
            value = (this->*key.getText)();
            break;
        case KeyKind::Int:
            value = QString::number((this->*key.number).load());
            break;
        case KeyKind::Bool:
            value = (this->*key.number).load() == 1 ? QStringLiteral("True") : QStringLiteral("False");
            break;
        case KeyKind::Colour:
            value = fromColour((this->*key.colour).load());
            break;
        }
        ini.setValue(kSection, QLatin1String(key.name), value);
        if (isAutorunKey(key) && m_managesAutostart.load())
            messages << autostartMessage(applyAutostart((this->*key.number).load() != 0));
    }
    // A failed write is not reported: the settings stay in effect for this run.
    if (!keepFile)
        ini.save(path);
    messages.removeAll(QString());
    return messages;
}

Str::Id CSettings::applyAutostart(bool enabled) const {
    QStringList command{AppPaths::executableFile()};
    // Started with another home folder, the program must find the same settings when it autostarts.
    const QString home = QDir::cleanPath(QFileInfo(filePath()).absolutePath());
    const bool defaultHome = home == AppPaths::executableFolder() || AppPaths::installedCopy();
    if (!defaultHome)
        command << QStringLiteral("--home") << home;
    switch (Autostart::apply(enabled, Autostart::entryFileName(home, defaultHome),
                             CLanguage::text(Str::AppName), command)) {
    case Autostart::Result::NoAccess:
        return Str::AutostartNoAccess;
    case Autostart::Result::WriteFailed:
        return Str::AutostartSaveFailed;
    case Autostart::Result::Done:
        break;
    }
    return Str::Empty;
}

void CSettings::message(const QStringList& texts) const {
    for (const QString& text : texts)
        if (onMessage)
            onMessage(text);
}
