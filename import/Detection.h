// Detection: which format a file on disk holds, as the catalogue lists it.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ModelState.h"
#include "ModelTypes.h"

namespace quorvi {

// The extension of `path` in upper case (letters a-z only), or "" when there is none.
std::string ExtensionOf(std::string_view path);
// The format of the file at `path`: the extension picks the probes, the first that accepts the file
// decides. 0 otherwise.
// `size`, when given, receives the file's size in bytes once the file is open.
ModelType DetectModelType(const std::string& path, ModelState& state,
                          std::optional<uint64_t>* size = nullptr);
// The same for the file `name` in the open folder `folder` (a descriptor), which it is opened relative to;
// `path` names it in errors and for the probes that read further than the first page.
ModelType DetectModelTypeIn(int folder, const std::string& name, const std::string& path, ModelState& state,
                            std::optional<uint64_t>* size = nullptr);

}  // namespace quorvi
