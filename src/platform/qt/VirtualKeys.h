#pragma once

#include "platform/WinTypes.h"

// The virtual-key code of a Qt key (Qt::Key), or 0 for a key that has none.
// Letters map to their capital's code and digits to theirs, as on the
// platform the codes come from; F1 to F24 map to 0x70 to 0x87.
UINT VirtualKeyFromQtKey(int qtKey);
