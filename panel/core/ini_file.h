#pragma once
// A small reader and writer of "ini" text files (sections in brackets, key=value lines) with the
// semantics the program's files were designed around:
// - section and key names match without regard to case; the first of duplicate sections or keys wins;
// - blanks around names and values are dropped, then one pair of double quotes around a value;
//   lines starting with ';' or '#' are comments;
// - writing replaces an existing key in place, appends a new key after the last line of its section
//   and a new section at the end of the file; every other line is kept byte for byte;
// - lines end with LF, CRLF or a lone CR; the file's own line end is kept, new files use LF;
// - a value is read into a buffer of N characters, so at most N - 1 characters are returned.
// The text is UTF-8, with or without a byte-order mark, or UTF-16 of either byte order with its mark;
// a file keeps its encoding and mark when written. Anything else is refused as a whole rather than
// read in part: bytes that are no text in these encodings, NUL characters (binary data, or UTF-16
// without a mark), and a byte-order mark that starts a line (two marks at the start of the file,
// files joined together), which would hide the section or key behind it. Oversized files are refused
// too. A refused file reads as empty and load() says why, so that the caller can refuse it rather
// than replace it.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <vector>

class CIniFile {
  public:
    // Files above this size are not parsed: no ini file the program deals with comes near it.
    static constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

    enum class LoadResult {
        Loaded,
        Missing,
        Unreadable,         // exists but cannot be opened, or is no regular file
        TooLarge,           // above kMaxFileBytes
        BadEncoding,        // not UTF-8, nor UTF-16 with a byte-order mark
        HoldsNul,           // a NUL character
        StrayByteOrderMark, // a line starting with U+FEFF
    };

    CIniFile() = default;

    // Replaces the content with the file's; on anything but Loaded the document is empty.
    LoadResult load(const QString& path);
    // The same for a file's bytes: Loaded, or why the text was refused.
    LoadResult parse(const QByteArray& bytes);
    // The line (from 1) where the text was refused; 0 when none is known.
    int problemLine() const { return m_problemLine; }
    // What to tell the user about a file that exists but was not read, in the current language, with
    // the line when one is given; empty for Loaded and Missing.
    static QString problemText(LoadResult result, const QString& path, int line = 0);
    // Whether the file is there but must be neither read nor replaced.
    static bool isRefused(LoadResult result) {
        return result != LoadResult::Loaded && result != LoadResult::Missing;
    }

    // Writes the whole document in the encoding it was read in; false when the file cannot be written.
    bool save(const QString& path) const;
    QByteArray serialize() const;

    bool hasKey(const QString& section, const QString& key) const;
    // The value as the platform reader gives it with a buffer of bufferChars characters:
    // defaultValue when the section or key is missing, at most bufferChars - 1 characters.
    QString value(const QString& section, const QString& key, const QString& defaultValue = QString(),
                  int bufferChars = 32768) const;
    // Line breaks and NULs in the value are replaced by blanks so that a value can never add lines;
    // a value with blanks at either end, or in quotes itself, is written in quotes, so that it reads
    // back exactly as given.
    // Names that could not be read back are refused (false, nothing changed). A key or section name
    // is not blank, is valid UTF-16 and holds no control character and no U+FEFF; a key holds no '='
    // and starts with none of '[', ';', '#'; a section name holds no ']'. A value that is not valid
    // UTF-16 is refused too.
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
    void clear();
    LoadResult refuse(LoadResult why, int line);

    enum class Encoding { Utf8, Utf8WithBom, Utf16LE, Utf16BE };

    std::vector<Section> m_sections;
    QByteArray m_eol = "\n";
    Encoding m_encoding = Encoding::Utf8;
    int m_problemLine = 0;
};
