#include "report/cp1251.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace {

// One conversion between two encodings; iconv descriptors are cheap enough to open per call.
class Converter {
  public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (valid())
            iconv_close(m_cd);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in; an unconvertible input character is either replaced by `substitute`
    // (skipping `skip(in)` input bytes) or ends the conversion with nothing.
    template <class Skip>
    std::optional<std::string> run(std::string_view in, std::optional<std::string_view> substitute,
                                   Skip skip) {
        if (!valid())
            return std::nullopt;
        std::string out;
        char buffer[512];
        char* src = const_cast<char*>(in.data());
        std::size_t left = in.size();
        while (left > 0) {
            char* dst = buffer;
            std::size_t room = sizeof buffer;
            const std::size_t r = iconv(m_cd, &src, &left, &dst, &room);
            out.append(buffer, std::size_t(dst - buffer));
            if (r != std::size_t(-1))
                continue;
            if (errno == E2BIG)
                continue;
            if (!substitute)
                return std::nullopt;
            out += *substitute;
            const std::size_t n = std::min(left, skip(std::string_view(src, left)));
            src += n;
            left -= n;
        }
        return out;
    }

  private:
    iconv_t m_cd;
};

// Length of the UTF-8 sequence that starts the text (1 for a stray byte).
std::size_t utf8SequenceLength(std::string_view s) {
    const auto lead = static_cast<unsigned char>(s.front());
    const std::size_t n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return std::min(n, s.size());
}

} // namespace

std::string toCp1251(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    Converter c("WINDOWS-1251", "UTF-8");
    return c.run(std::string_view(utf8.constData(), std::size_t(utf8.size())), "?", utf8SequenceLength)
        .value_or(std::string());
}

std::optional<std::string> utf8ToCp1251Strict(std::string_view utf8) {
    Converter c("WINDOWS-1251", "UTF-8");
    return c.run(utf8, std::nullopt, utf8SequenceLength);
}

QString fromCp1251(std::string_view bytes) {
    Converter c("UTF-8", "WINDOWS-1251");
    // Every byte but 0x98 has a character; the unassigned one shows as the replacement character.
    const auto utf8 = c.run(bytes, "\xEF\xBF\xBD", [](std::string_view) { return std::size_t(1); });
    return QString::fromUtf8(utf8.value_or(std::string()));
}
