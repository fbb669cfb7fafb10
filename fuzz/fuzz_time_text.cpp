// The database viewer's typed times: the go-to dialog's text and an error row's time text. Whatever is
// accepted has every field in its range.
#include "database/viewer_model/viewer_model.h"
#include "fuzz_support.h"

namespace {
void check(const std::optional<DayCount::Fields>& f) {
    if (!f)
        return;
    vxfuzz::require(f->day >= 1 && f->day <= 31 && f->month >= 1 && f->month <= 12 && f->year >= 1970 &&
                        f->year <= 3000 && f->hour >= 0 && f->hour <= 23 && f->minute >= 0 &&
                        f->minute <= 59 && f->second >= 0 && f->second <= 59,
                    "accepted fields are in range");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    check(parseGoToText(text));
    check(parseErrorRowTime(text));
    return 0;
}
