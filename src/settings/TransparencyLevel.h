#pragma once

// The main window's level in the profile: "Transparency"/"Level", the alpha
// from 0 (fully transparent) to 255 (opaque). The stored number is handed
// over as it stands; what the frame makes of it is the frame's business.

namespace TransparencyEntries {
inline constexpr char kSection[] = "Transparency";
inline constexpr char kLevel[] = "Level";
inline constexpr int kDefaultLevel = 255; // opaque
} // namespace TransparencyEntries

// The stored level, or 255 when there is none.
int LoadTransparencyLevel();

void SaveTransparencyLevel(int level);
