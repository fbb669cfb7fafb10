// Modbus TCP response scanning, with the bytes arriving one at a time; extra bytes 0-1 are the
// transaction identifier of the request.
#include "fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto c = vxfuzz::takeCase(data, size, 2);
    if (!c)
        return 0;
    const auto transaction = static_cast<std::uint16_t>((c->extra[0] << 8) | c->extra[1]);
    for (std::size_t held = 0; held <= c->response.size(); ++held) {
        const vxio::Verdict verdict =
            vxio::examineTcpResponse(c->request, transaction, c->response.first(held));
        vxfuzz::checkVerdict(c->request, verdict, true);
        if (verdict.complete)
            break;
    }
    return 0;
}
