// Shared by the fuzz targets: how an input becomes a request and a response stream, and what any
// verdict must satisfy whatever the bytes were.
//
// Input: byte 0 = unit << 1 | write, byte 1 = capacity of the caller's buffer, then (per target) a few
// bytes of its own, then the bytes the device sent. Reads ask for 2 registers from 0, writes put 1
// into register 220, as the seeds in corpus/ do.
#ifndef VXIO_FUZZ_INPUT_H
#define VXIO_FUZZ_INPUT_H

#include "frames.h"
#include "vxio.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

namespace vxfuzz {

struct FuzzCase {
    vxio::Request request;
    std::vector<unsigned char> buffer; // exactly the stated capacity, so that ASan sees any overrun
    std::span<const std::uint8_t> extra;
    std::span<const std::uint8_t> response;
};

inline std::optional<FuzzCase> takeCase(const std::uint8_t* data, std::size_t size, std::size_t extraBytes) {
    if (size < 2 + extraBytes)
        return std::nullopt;
    FuzzCase c;
    const bool write = data[0] & 1;
    c.request.function = write ? vxio::Function::WriteSingle : vxio::Function::ReadHolding;
    c.request.unit = data[0] >> 1;
    c.request.reg = write ? 220 : 0;
    c.request.count = 2;
    c.request.value = 1;
    c.buffer.resize(data[1]);
    c.request.data = c.buffer.data();
    c.request.size = data[1];
    c.extra = {data + 2, extraBytes};
    c.response = {data + 2 + extraBytes, size - 2 - extraBytes};
    return c;
}

// Holds for every verdict: known result codes only, byte counts that fit the buffer, writes that
// succeed with 1, exception codes only with an exception.
inline void checkVerdict(const vxio::Request& request, const vxio::Verdict& verdict, bool exactFitAllowed) {
    if (!verdict.complete)
        return;
    const int r = verdict.result;
    bool sound = false;
    if (r > 0)
        sound = request.function == vxio::Function::ReadHolding
                    ? (exactFitAllowed ? static_cast<unsigned>(r) <= request.size
                                       : static_cast<unsigned>(r) < request.size)
                    : r == 1;
    else
        sound = (r == 0 && request.function == vxio::Function::ReadHolding) || r == IO_ERR_SIZE ||
                r == IO_ERR_EXCEPTION || r == IO_ERR_CHECKSUM || r == IO_ERR_FRAME || r == IO_ERR_ECHO;
    if (verdict.exceptionCode != 0 && r != IO_ERR_EXCEPTION)
        sound = false;
    if (!sound)
        std::abort();
}

} // namespace vxfuzz

#endif
