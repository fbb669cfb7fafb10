#include "core/settings.h"
#include "widgets/lamp.h" // upwards: core builds on nothing of the panel

int setting() {
    return lamp();
}
