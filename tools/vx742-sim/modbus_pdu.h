// Answers one Modbus request PDU (function code + data) from the device.
#pragma once

#include "device.h"
#include "framing.h"

namespace vxsim {

// Functions 03 (read holding registers), 06 (write single register) and 16 (write multiple
// registers); any other function gets exception 1.
Bytes answerPdu(Device& device, const Bytes& request);

Bytes exceptionPdu(std::uint8_t function, std::uint8_t code);

} // namespace vxsim
