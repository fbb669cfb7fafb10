#include "widgets/lamp.h"
#include "settings.h" // allowed downwards, but not by its bare name

int lamp() {
    return 1;
}
