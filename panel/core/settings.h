#pragma once
// The settings store: every key of settings.ini, section "SETTINGS".
// Number words are atomics because the session, logging and display threads read them
// while the GUI thread may write them; texts are guarded by a mutex.
#include "core/ini_file.h"
#include "core/strings/string_id.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class CSettings {
  public:
    // The process-wide object used by the program.
    static CSettings& instance();

    // An object bound to a file (tests and tools use their own).
    explicit CSettings(QString iniPath = QString());

    QString filePath() const;
    void setFilePath(const QString& path);

    int load(); // always 0; defaults where the file is unusable
    int save(); // writes only when the changed flag is set; always 0
    void resetDefaults();

    bool changed() const { return m_changed.load(); }
    void setChanged(bool on) { m_changed.store(on); }

    // Whether load and save apply win_autorun to the autostart entry (on by default). A companion tool
    // that only reads the program's settings turns it off, so that it never rewrites or removes the
    // program's own entry.
    void setManagesAutostart(bool on) { m_managesAutostart.store(on); }

    // Messages the store wants shown, ready in the current language: strings 29 and 30 of the autostart
    // switch, and why an existing settings file was not read: it is then not overwritten during this
    // run, even when it was put right meanwhile, and each save that leaves it says so again.
    // Unset: nothing is shown.
    std::function<void(const QString& text)> onMessage;

    // Texts (at most 255 characters each).
    QString tcp_adr() const;
    void set_tcp_adr(const QString& v);
    QString com_name() const;
    void set_com_name(const QString& v);
    QString db_new_path() const;
    void set_db_new_path(const QString& v);

    std::atomic<int> tcp_port{502};
    std::atomic<int> com_speed{0};
    std::atomic<int> com_parity{0};
    std::atomic<int> com_stop{2};
    std::atomic<int> com_bits{3};
    std::atomic<int> modbus_adr{1};
    std::atomic<int> modbus_mode{0};
    std::atomic<int> modbus_timeout{100};
    std::atomic<int> modbus_responce{3};
    std::atomic<int> modbus_lost_connect{5};
    std::atomic<int> win_fullscreen{1};
    std::atomic<int> win_multicopy{0};
    std::atomic<int> win_autorun{0};
    std::atomic<int> win_autoconn{0};
    std::atomic<int> win_language{0};
    std::atomic<int> win_sel1list{3};
    std::atomic<int> win_sel2list{4};
    std::atomic<int> win_sel3list{5};
    std::atomic<std::uint32_t> gdi_color_text_value{0x000080};
    std::atomic<std::uint32_t> gdi_color_bk_value{0xD2DBD5};
    std::atomic<std::uint32_t> gdi_color_text{0x000000};
    std::atomic<std::uint32_t> gdi_color_bk{0xD2DBD5};
    std::atomic<int> db_bEnable{0};
    std::atomic<int> db_dwTime{1};
    std::atomic<int> bEnableLegendGr1{1};
    std::atomic<int> bEnableLegendGr2{1};
    std::atomic<std::uint32_t> db_grp_color_bk{0x002000};
    std::atomic<std::uint32_t> db_grp_color_text{0xC0C000};
    std::atomic<std::uint32_t> db_grp_color_line{0xC0C0C0};
    std::atomic<std::uint32_t> db_grp_color_cursor{0x00FF00};
    std::atomic<std::uint32_t> db_grp_color_1{0xEE6C51};
    std::atomic<std::uint32_t> db_grp_color_2{0x44E6DD};
    std::atomic<std::uint32_t> db_grp_color_3{0x4D23F1};
    std::atomic<std::uint32_t> db_grp_color_4{0xCCCC00};
    std::atomic<std::uint32_t> db_grp_color_5{0xFB1CF5};
    std::atomic<int> db_grp_height{1};
    std::atomic<int> db_grp_enablex{1};
    std::atomic<int> db_grp_enabley{1};
    std::atomic<int> db_grp_enablep{0};

    // Longest text value kept, and the longest value text a number or colour is read from.
    static constexpr int kTextMaxChars = 255;
    static constexpr int kNumberMaxChars = 19;

  private:
    // Both return the messages to show once the file lock is released.
    QStringList loadFromFile();
    QStringList writeToFile();
    // The message to show when the autostart entry could not follow the switch, else Str::Empty.
    Str::Id applyAutostart(bool enabled) const;
    void message(const QStringList& texts) const;

    mutable std::mutex m_fileLock; // one load or save at a time
    mutable std::mutex m_textLock;
    QString m_path;
    QString m_tcp_adr{QStringLiteral("127.0.0.1")};
    QString m_com_name{QStringLiteral("COM1")};
    QString m_db_new_path;
    // The file that load found but did not read, and why (guarded by m_fileLock).
    struct Refusal {
        QString path; // empty when load read its file, or found none
        CIniFile::LoadResult result = CIniFile::LoadResult::Loaded;
        int line = 0;
    } m_refusal;
    std::atomic<bool> m_changed{false};
    std::atomic<bool> m_managesAutostart{true};
};
