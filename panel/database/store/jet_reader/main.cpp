// vxpanel-jet-reader: reads a Jet file through mdbtools' library for the panel, in a process of its
// own: the library trusts the file's page links, so a damaged file may crash it or send it round in
// circles, and the panel must be able to kill it at its deadline. The panel starts it as
//   vxpanel-jet-reader catalogue FILE
//   vxpanel-jet-reader rows FILE TABLE COLUMN-COUNT POSITION...
// and reads the answer (jet_wire.h) from its standard output. Exit status 0: the whole answer was
// written; 1: it could not be; 2: the arguments were not understood.
#include "database/store/jet_reader/jet_library.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

bool writeAll(int fd, const QByteArray& bytes) {
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, std::size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

bool toNumber(const char* text, unsigned& number) {
    bool ok = false;
    number = QByteArray(text).toUInt(&ok);
    return ok;
}

int usage() {
    std::fputs("usage: vxpanel-jet-reader catalogue FILE\n"
               "       vxpanel-jet-reader rows FILE TABLE COLUMN-COUNT POSITION...\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::string_view command = argv[1];
    const QByteArray path = argv[2];
    QByteArray answer;
    {
        QDataStream out(&answer, QIODevice::WriteOnly);
        if (command == "catalogue" && argc == 3) {
            JetLibrary::writeCatalogue(out, path);
        } else if (command == "rows" && argc >= 5) {
            unsigned columnCount = 0;
            if (!toNumber(argv[4], columnCount))
                return usage();
            std::vector<unsigned> positions;
            for (int i = 5; i < argc; ++i) {
                unsigned position = 0;
                if (!toNumber(argv[i], position) || position >= columnCount)
                    return usage();
                positions.push_back(position);
            }
            JetLibrary::writeRows(out, path, QString::fromUtf8(argv[3]), columnCount, positions);
        } else {
            return usage();
        }
    }
    return writeAll(STDOUT_FILENO, answer) ? 0 : 1;
}
