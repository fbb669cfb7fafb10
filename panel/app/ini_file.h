#pragma once
// A small reader and writer of "ini" text files (sections in brackets, key=value lines) with the
// semantics the program's files were designed around:
// - section and key names match without regard to case; the first of duplicate sections or keys wins;
// - blanks around names and values are dropped, then one pair of double quotes around a value;
//   lines starting with ';' or '#' are comments; a UTF-8 byte-order mark at the start is skipped (and kept);
// - writing replaces an existing key in place, appends a new key after the last line of its section
//   and a new section at the end of the file; every other line is kept byte for byte;
// - the file's line ends (CRLF or LF) are kept; new files use LF;
// - a value is read into a buffer of N characters, so at most N - 1 characters are returned.
// Binary or truncated input never fails a read: it yields what can be parsed. An unreadable or oversized
// file reads as empty, and load() says why, so that the caller can refuse it rather than replace it.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

class CIniFile {
  public:
    // Files above this size are not parsed: no ini file the program deals with comes near it.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    enum class LoadResult { Loaded, Missing, Unreadable, TooLarge };

    CIniFile() = default;

    // Replaces the content with the file's; on anything but Loaded the document is empty.
    LoadResult load(const QString& path);
    // What to tell the user about a file that exists but was not read (Unreadable, TooLarge), in the
    // current language; empty for Loaded and Missing.
    static QString problemText(LoadResult result, const QString& path);
    void parse(const QByteArray& bytes);

    // Writes the whole document; false when the file cannot be written.
    bool save(const QString& path) const;
    QByteArray serialize() const;

    bool hasKey(const QString& section, const QString& key) const;
    // The value as the platform reader gives it with a buffer of bufferChars characters:
    // defaultValue when the section or key is missing, at most bufferChars - 1 characters.
    QString value(const QString& section, const QString& key, const QString& defaultValue = QString(),
                  int bufferChars = 32768) const;
    // Line breaks and NULs in the value are replaced by blanks so that a value can never add lines.
    // False (nothing changed) for a key that could not be read back: empty, or holding '=' or
    // starting like a section or comment line; or a section name holding ']'.
    bool setValue(const QString& section, const QString& key, const QString& value);

    // Single-call helpers for files written key by key (parameter files).
    static QString readString(const QString& path, const QString& section, const QString& key,
                              const QString& defaultValue, int bufferChars);
    // False when the file cannot be written, or exists but could not be read (it is left alone).
    static bool writeString(const QString& path, const QString& section, const QString& key,
                            const QString& value);

  private:
    struct Line {
        QByteArray raw; // without its line end
        QString key;    // case-folded key name; empty when the line is no key line
    };
    struct Section {
        QByteArray header; // the "[name]" line; empty for the lines before the first section
        QString name;      // case-folded
        std::vector<Line> lines;
        QHash<QString, int> firstKeyLine; // folded key -> index into lines
    };

    const Section* findSection(const QString& section) const;
    Section* findSection(const QString& section);
    static void indexLine(Section& section, int index);

    std::vector<Section> m_sections;
    bool m_crlf = false;
    bool m_bom = false;
};
