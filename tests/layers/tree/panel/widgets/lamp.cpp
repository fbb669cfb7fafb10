#include "settings.h" // allowed downwards, but not by its bare name
#include "widgets/lamp.h"

int lamp() { return 1; }
