// ASCII frame recognition and examination; extra byte 0 sets how many characters each read brings.
#include "fuzz_input.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto c = vxfuzz::takeCase(data, size, 1);
    if (!c)
        return 0;
    // Ranges from 1 to 32 (byte 31 gives 32, byte 32 gives 1 again), never 0, so the loop below
    // always advances.
    const std::size_t chunk = 1 + c->extra[0] % 32;
    vxio::AsciiRecogniser recogniser;
    for (std::size_t at = 0; at < c->response.size(); at += chunk) {
        const auto read = c->response.subspan(at, std::min(chunk, c->response.size() - at));
        if (!recogniser.feed(read))
            continue;
        // An incomplete verdict does not end the case: the next chunk goes to the same recogniser.
        const vxio::Verdict verdict = vxio::examineAsciiResponse(c->request, recogniser.frame());
        vxfuzz::checkVerdict(c->request, verdict, false);
        if (verdict.complete)
            break;
    }
    return 0;
}
