#include "core/ini_file.h"

#include "core/language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>

namespace {

QString foldName(const QString& name) {
    return name.trimmed().toCaseFolded();
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

QByteArray trimmedBlanks(const QByteArray& bytes) {
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.mid(begin, end - begin);
}

// A U+FEFF at the start of a name or value is part of it: only the file's first one is a mark, and
// that one is gone before lines are decoded.
QString decode(const QByteArray& utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder(utf8);
}

bool isComment(const QByteArray& trimmed) {
    return trimmed.startsWith(';') || trimmed.startsWith('#');
}

// A "[name]" line; text after the closing bracket is ignored, a missing bracket ends the name at the
// line end.
bool parseHeader(const QByteArray& trimmed, QString* name) {
    if (!trimmed.startsWith('['))
        return false;
    qsizetype close = trimmed.indexOf(']');
    if (close < 0)
        close = trimmed.size();
    *name = foldName(decode(trimmed.mid(1, close - 1)));
    return true;
}

constexpr QChar kByteOrderMark(0xFEFF);

// What any name may hold. A control character could end the line or vanish in an editor; a U+FEFF
// starting a line makes the file refused, and one inside a name is invisible to whoever edits it.
bool isWritableName(const QString& name) {
    if (name.trimmed().isEmpty() || !QStringView(name).isValidUtf16())
        return false;
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control || c == kByteOrderMark; });
}

// Names that would read back differently, or change the file's structure, are not written.
bool isWritableKey(const QString& key) {
    const QString name = key.trimmed();
    return isWritableName(name) && !name.contains(QLatin1Char('=')) && !name.startsWith(QLatin1Char('[')) &&
           !name.startsWith(QLatin1Char(';')) && !name.startsWith(QLatin1Char('#'));
}

bool isWritableSection(const QString& section) {
    return isWritableName(section) && !section.contains(QLatin1Char(']'));
}

QString keyOfLine(const QByteArray& raw) {
    const QByteArray trimmed = trimmedBlanks(raw);
    if (trimmed.isEmpty() || isComment(trimmed))
        return QString();
    const qsizetype eq = trimmed.indexOf('=');
    if (eq <= 0)
        return QString();
    return foldName(decode(trimmed.left(eq)));
}

bool isQuoted(const QByteArray& value) {
    return value.size() >= 2 && value.startsWith('"') && value.endsWith('"');
}

// One pair of double quotes around a value is no part of it.
QByteArray valueOfLine(const QByteArray& raw) {
    const qsizetype eq = raw.indexOf('=');
    const QByteArray value = eq < 0 ? QByteArray() : trimmedBlanks(raw.mid(eq + 1));
    return isQuoted(value) ? value.mid(1, value.size() - 2) : value;
}

QString limited(const QString& text, int bufferChars) {
    if (bufferChars <= 0)
        return QString();
    if (text.size() < bufferChars)
        return text;
    QString cut = text.left(bufferChars - 1);
    if (!cut.isEmpty() && cut.back().isHighSurrogate())
        cut.chop(1); // never leave half a character behind
    return cut;
}

QByteArray singleLine(const QString& text) {
    QString clean = text;
    for (QChar& c : clean) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar(0))
            c = QLatin1Char(' ');
    }
    return clean.toUtf8();
}

// Quotes keep what reading would take away: blanks at either end, or a pair of quotes of the value's
// own, of which reading strips only the outer pair.
QByteArray valueText(const QString& value) {
    const QByteArray text = singleLine(value);
    const bool quote = !text.isEmpty() && (isBlank(text.front()) || isBlank(text.back()) || isQuoted(text));
    return quote ? '"' + text + '"' : text;
}

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// UTF-16 text of the given byte order, without its mark; false for an odd byte count.
bool fromUtf16(const QByteArray& bytes, bool bigEndian, QString* text) {
    if (bytes.size() % 2 != 0)
        return false;
    text->resize(bytes.size() / 2);
    for (qsizetype i = 0; i < text->size(); ++i) {
        const auto high = std::uint8_t(bytes[2 * i + (bigEndian ? 0 : 1)]);
        const auto low = std::uint8_t(bytes[2 * i + (bigEndian ? 1 : 0)]);
        (*text)[i] = QChar(char16_t(high << 8 | low));
    }
    return true;
}

QByteArray toUtf16(const QString& text, bool bigEndian) {
    QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE,
                           QStringConverter::Flag::WriteBom);
    return encoder(text);
}

// The line (from 1) of a position in text, counting line ends as the parser does.
int lineAt(QStringView text, qsizetype pos) {
    int line = 1;
    for (qsizetype i = 0; i < pos && i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n') ||
            (text[i] == QLatin1Char('\r') && (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n'))))
            ++line;
    }
    return line;
}

// Where UTF-16 text stops being valid: an unpaired surrogate; -1 when it is valid throughout.
qsizetype firstInvalidUtf16(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return i;
    }
    return -1;
}

// The file's own line end: that of its first LF, or a lone CR in a file without any LF.
QByteArray lineEndOf(const QByteArray& bytes) {
    const qsizetype lf = bytes.indexOf('\n');
    if (lf > 0 && bytes[lf - 1] == '\r')
        return QByteArrayLiteral("\r\n");
    if (lf < 0 && bytes.contains('\r'))
        return QByteArrayLiteral("\r");
    return QByteArrayLiteral("\n");
}

} // namespace

CIniFile::LoadResult CIniFile::load(const QString& path) {
    clear();
    QFile file(path);
    if (!QFileInfo(file).isFile())
        return QFileInfo::exists(path) ? LoadResult::Unreadable : LoadResult::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult::Unreadable;
    // A regular file says its size: one that is too large is refused without reading 64 MB of it.
    if (file.size() > kMaxFileBytes)
        return LoadResult::TooLarge;
    // Read in pieces up to one byte past the limit rather than trusting the reported size; one read of
    // the whole limit would set aside 64 MB for every file, however small.
    QByteArray bytes;
    constexpr qint64 kPiece = 64 * 1024;
    while (bytes.size() <= kMaxFileBytes) {
        const QByteArray piece = file.read(std::min(kPiece, kMaxFileBytes + 1 - bytes.size()));
        if (piece.isEmpty())
            break;
        bytes += piece;
    }
    if (bytes.size() > kMaxFileBytes)
        return LoadResult::TooLarge;
    return parse(bytes);
}

QString CIniFile::problemText(LoadResult result, const QString& path, int line) {
    const QString name = QDir::toNativeSeparators(path);
    const QString where = line > 0 ? inLanguage(" (строка %1)", " (line %1)").arg(line) : QString();
    switch (result) {
    case LoadResult::TooLarge:
        return inLanguage(
                   "Файл \"%1\" больше 64 МБ и не прочитан. Он не будет перезаписан.",
                   "The file \"%1\" is larger than 64 MB and was not read. It will not be overwritten.")
            .arg(name);
    case LoadResult::Unreadable:
        return inLanguage("Файл \"%1\" не удается прочитать. Он не будет перезаписан.",
                          "The file \"%1\" cannot be read. It will not be overwritten.")
            .arg(name);
    case LoadResult::BadEncoding:
        return inLanguage("Файл \"%1\" не является текстом в кодировке UTF-8 или UTF-16%2 и не прочитан. "
                          "Он не будет перезаписан.",
                          "The file \"%1\" is not text in UTF-8 or UTF-16%2 and was not read. "
                          "It will not be overwritten.")
            .arg(name, where);
    case LoadResult::HoldsNul:
        return inLanguage("Файл \"%1\" содержит нулевой символ%2 и не прочитан: это не текстовый файл или "
                          "UTF-16 без метки порядка байтов. Он не будет перезаписан.",
                          "The file \"%1\" holds a NUL character%2 and was not read: it is no text file, or "
                          "UTF-16 without a byte-order mark. It will not be overwritten.")
            .arg(name, where);
    case LoadResult::StrayByteOrderMark:
        return inLanguage("Файл \"%1\" содержит лишнюю метку порядка байтов (U+FEFF) в начале строки%2 и "
                          "не прочитан. Он не будет перезаписан.",
                          "The file \"%1\" holds a second byte-order mark (U+FEFF) at the start of a "
                          "line%2 and was not read. It will not be overwritten.")
            .arg(name, where);
    case LoadResult::Loaded:
    case LoadResult::Missing:
        break;
    }
    return QString();
}

void CIniFile::clear() {
    m_sections.clear();
    m_sections.push_back(Section{});
    m_eol = QByteArrayLiteral("\n");
    m_encoding = Encoding::Utf8;
    m_problemLine = 0;
}

CIniFile::LoadResult CIniFile::refuse(LoadResult why, int line) {
    clear();
    m_problemLine = line;
    return why;
}

CIniFile::LoadResult CIniFile::parse(const QByteArray& input) {
    clear();
    // The lines are held as UTF-8 whatever the file's encoding; UTF-16 is converted at the edges.
    if (input.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)) ||
        input.startsWith(QByteArrayView("\0\0\xFE\xFF", 4)))
        return refuse(LoadResult::BadEncoding, 0); // UTF-32
    QByteArray bytes;
    if (input.startsWith("\xFF\xFE") || input.startsWith("\xFE\xFF")) {
        const bool bigEndian = input.startsWith("\xFE\xFF");
        QString text;
        if (!fromUtf16(input.mid(2), bigEndian, &text))
            return refuse(LoadResult::BadEncoding, 0);
        if (const qsizetype bad = firstInvalidUtf16(text); bad >= 0)
            return refuse(LoadResult::BadEncoding, lineAt(text, bad));
        bytes = text.toUtf8();
        m_encoding = bigEndian ? Encoding::Utf16BE : Encoding::Utf16LE;
    } else if (input.startsWith(kUtf8Bom)) {
        // Editors on other systems put a byte-order mark before the first section; it is kept for the save.
        bytes = input.mid(3);
        m_encoding = Encoding::Utf8WithBom;
    } else {
        bytes = input;
    }
    m_eol = lineEndOf(bytes);

    qsizetype pos = 0;
    int lineNumber = 0;
    while (pos < bytes.size()) {
        ++lineNumber;
        qsizetype end = pos;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        qsizetype next = end + 1;
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n')
            ++next;
        QByteArray raw = bytes.mid(pos, end - pos);
        pos = next;

        if (!QByteArrayView(raw).isValidUtf8())
            return refuse(LoadResult::BadEncoding, lineNumber);
        if (raw.contains('\0'))
            return refuse(LoadResult::HoldsNul, lineNumber);
        const QByteArray trimmed = trimmedBlanks(raw);
        // A mark here is either a second one at the start of the file or the first of a file joined on:
        // the section or key behind it would go unseen.
        if (trimmed.startsWith(kUtf8Bom))
            return refuse(LoadResult::StrayByteOrderMark, lineNumber);

        QString header;
        if (parseHeader(trimmed, &header)) {
            Section section;
            section.header = std::move(raw);
            section.name = header;
            m_sections.push_back(std::move(section));
            continue;
        }
        Section& current = m_sections.back();
        current.lines.push_back(Line{std::move(raw), QString()});
        indexLine(current, int(current.lines.size()) - 1);
    }
    return LoadResult::Loaded;
}

void CIniFile::indexLine(Section& section, int index) {
    Line& line = section.lines[std::size_t(index)];
    line.key = keyOfLine(line.raw);
    if (!line.key.isEmpty() && !section.firstKeyLine.contains(line.key))
        section.firstKeyLine.insert(line.key, index);
}

QByteArray CIniFile::serialize() const {
    QByteArray out = m_encoding == Encoding::Utf8WithBom ? QByteArray(kUtf8Bom) : QByteArray();
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        if (s > 0)
            out += section.header + m_eol;
        for (const Line& line : section.lines)
            out += line.raw + m_eol;
    }
    if (m_encoding == Encoding::Utf16LE || m_encoding == Encoding::Utf16BE)
        return toUtf16(decode(out), m_encoding == Encoding::Utf16BE);
    return out;
}

bool CIniFile::save(const QString& path) const {
    QSaveFile file(path);
    // Where no temporary file can be made beside the target, write the target in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = serialize();
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

const CIniFile::Section* CIniFile::findSection(const QString& section) const {
    const QString name = foldName(section);
    for (std::size_t s = 1; s < m_sections.size(); ++s) {
        if (m_sections[s].name == name)
            return &m_sections[s];
    }
    return nullptr;
}

CIniFile::Section* CIniFile::findSection(const QString& section) {
    return const_cast<Section*>(std::as_const(*this).findSection(section));
}

bool CIniFile::hasKey(const QString& section, const QString& key) const {
    const Section* found = findSection(section);
    return found && found->firstKeyLine.contains(foldName(key));
}

QString CIniFile::value(const QString& section, const QString& key, const QString& defaultValue,
                        int bufferChars) const {
    const Section* found = findSection(section);
    if (found) {
        const auto line = found->firstKeyLine.constFind(foldName(key));
        if (line != found->firstKeyLine.cend())
            return limited(decode(valueOfLine(found->lines[std::size_t(*line)].raw)), bufferChars);
    }
    return limited(defaultValue, bufferChars);
}

bool CIniFile::setValue(const QString& section, const QString& key, const QString& value) {
    if (!isWritableKey(key) || !isWritableSection(section) || !QStringView(value).isValidUtf16())
        return false;
    const QString folded = foldName(key);
    Section* target = findSection(section);
    if (!target) {
        if (m_sections.empty())
            m_sections.push_back(Section{});
        Section added;
        added.header = '[' + singleLine(section.trimmed()) + ']';
        added.name = foldName(section);
        m_sections.push_back(std::move(added));
        target = &m_sections.back();
    }

    const auto existing = target->firstKeyLine.constFind(folded);
    if (existing != target->firstKeyLine.cend()) {
        Line& line = target->lines[std::size_t(*existing)];
        // Keep the file's own spelling of the key; the value is what changes.
        const QByteArray name = trimmedBlanks(line.raw.left(line.raw.indexOf('=')));
        line.raw = name + '=' + valueText(value);
        return true;
    }

    // A new key goes after the last non-blank line, so blank lines that separate sections stay last.
    std::size_t insertAt = target->lines.size();
    while (insertAt > 0 && trimmedBlanks(target->lines[insertAt - 1].raw).isEmpty())
        --insertAt;
    target->lines.insert(target->lines.begin() + std::ptrdiff_t(insertAt),
                         Line{singleLine(key.trimmed()) + '=' + valueText(value), folded});
    // Only blank lines followed the insertion point, so no indexed key moved.
    target->firstKeyLine.insert(folded, int(insertAt));
    return true;
}

QString CIniFile::readString(const QString& path, const QString& section, const QString& key,
                             const QString& defaultValue, int bufferChars) {
    CIniFile ini;
    ini.load(path);
    return ini.value(section, key, defaultValue, bufferChars);
}

bool CIniFile::writeString(const QString& path, const QString& section, const QString& key,
                           const QString& value) {
    CIniFile ini;
    const LoadResult loaded = ini.load(path);
    // Never replace a file whose content could not be read.
    if (isRefused(loaded))
        return false;
    return ini.setValue(section, key, value) && ini.save(path);
}
