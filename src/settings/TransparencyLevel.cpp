/*
 * Keeps the transparency level as one profile integer, passed through unchecked in both
 * directions.
 */
#include "settings/TransparencyLevel.h"

#include "platform/Profile.h"

int LoadTransparencyLevel()
{
    using namespace TransparencyEntries;
    return int(GetProfileInt(kSection, kLevel, kDefaultLevel));
}

void SaveTransparencyLevel(int level)
{
    using namespace TransparencyEntries;
    WriteProfileInt(kSection, kLevel, level);
}
