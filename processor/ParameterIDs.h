#pragma once

// Hosts store automation and saved states under these strings: never rename them.
namespace ParameterIDs
{
inline constexpr const char* pentatonicQuantize = "pentatonicQuantize";
inline constexpr const char* rootNote           = "rootNote";
inline constexpr const char* scale              = "scale";
inline constexpr const char* brightness         = "brightness";
inline constexpr const char* decay              = "decay";
inline constexpr const char* reverb             = "reverb";
inline constexpr const char* panWidth           = "panWidth";
} // namespace ParameterIDs
