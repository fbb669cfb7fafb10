#pragma once
// Why a serial port cannot be opened, in the operator's terms: shown as the details of the
// "Error open COM port." message.
#include <QString>

// An empty text when the port opens (or the reason is not one the operator can act on).
QString serialOpenProblem(const QString& portName);
