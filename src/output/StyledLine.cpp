#include "output/StyledLine.h"
