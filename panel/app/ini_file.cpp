#include "ini_file.h"

#include "language.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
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

// Text up to the first NUL: the platform reader works on zero-terminated strings.
QString decode(const QByteArray& bytes) {
    const qsizetype nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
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

// Names that would read back differently, or change the file's structure, are not written.
bool isWritableKey(const QString& key) {
    const QString name = key.trimmed();
    // A line break or NUL would be written as a blank, and the key could not be found again by its name.
    return !name.isEmpty() && !name.contains(QLatin1Char('=')) && !name.startsWith(QLatin1Char('[')) &&
           !name.startsWith(QLatin1Char(';')) && !name.startsWith(QLatin1Char('#')) &&
           !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r')) && !name.contains(QChar(0));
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

// A value that is itself quoted gets a second pair, so that reading it back strips only that pair.
QByteArray valueText(const QString& value) {
    const QByteArray text = singleLine(value);
    return isQuoted(trimmedBlanks(text)) ? '"' + text + '"' : text;
}

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

} // namespace

CIniFile::LoadResult CIniFile::load(const QString& path) {
    parse(QByteArray());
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
    parse(bytes);
    return LoadResult::Loaded;
}

QString CIniFile::problemText(LoadResult result, const QString& path) {
    const QString name = QDir::toNativeSeparators(path);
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
    case LoadResult::Loaded:
    case LoadResult::Missing:
        break;
    }
    return QString();
}

void CIniFile::parse(const QByteArray& input) {
    m_sections.clear();
    m_sections.push_back(Section{});
    // Editors on other systems put a byte-order mark before the first section; it is kept for the save.
    m_bom = input.startsWith(kUtf8Bom);
    const QByteArray bytes = m_bom ? input.mid(3) : input;
    const qsizetype firstEnd = bytes.indexOf('\n');
    m_crlf = firstEnd > 0 && bytes[firstEnd - 1] == '\r';

    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', pos);
        const qsizetype next = end < 0 ? bytes.size() : end + 1;
        if (end < 0)
            end = bytes.size();
        if (end > pos && bytes[end - 1] == '\r')
            --end;
        QByteArray raw = bytes.mid(pos, end - pos);
        pos = next;

        QString header;
        if (parseHeader(trimmedBlanks(raw), &header)) {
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
}

void CIniFile::indexLine(Section& section, int index) {
    Line& line = section.lines[std::size_t(index)];
    line.key = keyOfLine(line.raw);
    if (!line.key.isEmpty() && !section.firstKeyLine.contains(line.key))
        section.firstKeyLine.insert(line.key, index);
}

QByteArray CIniFile::serialize() const {
    const QByteArray eol = m_crlf ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray out = m_bom ? QByteArray(kUtf8Bom) : QByteArray();
    for (std::size_t s = 0; s < m_sections.size(); ++s) {
        const Section& section = m_sections[s];
        if (s > 0)
            out += section.header + eol;
        for (const Line& line : section.lines)
            out += line.raw + eol;
    }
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
    if (!isWritableKey(key) || section.contains(QLatin1Char(']')))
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
    if (loaded == LoadResult::Unreadable || loaded == LoadResult::TooLarge)
        return false;
    return ini.setValue(section, key, value) && ini.save(path);
}
