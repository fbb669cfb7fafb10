// RTU response examination, with the response arriving one byte at a time.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto c = vxfuzz::takeCase(data, size, 0);
    if (!c)
        return 0;
    for (std::size_t held = 0; held <= c->response.size(); ++held) {
        const vxio::Verdict verdict = vxio::examineRtuResponse(c->request, c->response.first(held));
        vxfuzz::checkVerdict(c->request, verdict, false);
        if (verdict.complete)
            break;
    }
    return 0;
}
