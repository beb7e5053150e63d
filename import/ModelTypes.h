// The format codes a catalogue row and a load carry. Which code is which format, and everything else a
// format brings, is in the format table (Formats.h).
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstdint>
#include <string_view>

namespace quorvi {

using ModelType = uint16_t;
inline constexpr ModelType MT_NONE = 0;
inline constexpr ModelType MT_3DS = 1;
inline constexpr ModelType MT_DXF = 2;
inline constexpr ModelType MT_ASC = 3;
inline constexpr ModelType MT_LWO = 4;
inline constexpr ModelType MT_T3D = 5;
inline constexpr ModelType MT_OBJ = 6;
inline constexpr ModelType MT_STL = 7;
inline constexpr ModelType MT_PLY = 8;
inline constexpr ModelType MT_GLTF = 9;
inline constexpr ModelType MT_LWO2 = 10;

// The format's name in the format table ("3DS", "OBJ", ...), "" for MT_NONE and unknown codes.
std::string_view ModelTypeName(ModelType type);
// The code of the format named `name` (upper case, as ModelTypeName gives it); MT_NONE when none is.
ModelType ModelTypeNamed(std::string_view name);

}  // namespace quorvi
