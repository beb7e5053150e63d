// The OBJ reader: vertices, polygonal faces and groups of a Wavefront OBJ text file, compiled into one
// list per group of faces (or one list for the whole file), each face a polygon of its own. Texture
// coordinates, normals, materials, smoothing groups, object names, lines, points and free-form
// geometry are ignored; of a face's references only the vertex part is used.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "ListSink.h"
#include "ModelState.h"

namespace quorvi {

// True when some line of the file begins with a lower-case v followed by a space or a tab. Reads the
// file from its start only as far as it needs to. A file that cannot be opened or read sets LoadFailed
// and gives false.
bool IsValidOBJ(const std::string& path, ModelState& state);
// The same check on a file's text in memory; it reads only as far as the probe would.
bool IsOBJContent(std::string_view data);

// Loads the file into lists MeshCount + 1 onward, adding to the counters. An error opening or reading
// the file leaves as FileError before anything is touched, so the previous lists stay; a statement that
// cannot be read sets LoadFailed, and the meshes closed before it are still compiled.
void LoadModelOBJ(const std::string& path, ModelState& state, ListSink& sink);

// The same load on text already in memory: the file entry reads the file and comes here.
void LoadModelOBJFromMemory(std::string_view data, ModelState& state, ListSink& sink);

// The same load with the text read in two parts on two threads, the second from the first line that
// starts at or after byte `split`, and the faces gathered for the lists on a second thread; with a split
// of 0, all on one thread and in one part. Whatever the split, the load gives what reading in one part
// gives. The load above splits large texts at their middle.
void LoadModelOBJFromMemoryInTwoParts(std::string_view data, size_t split, ModelState& state, ListSink& sink);

// The first half of that load on its own: reads every statement and counts vertices, polygons and
// bounds into `state` as the load does (a statement that cannot be read sets LoadFailed), and compiles
// nothing. What the parse costs without normals, transform and lists.
void ParseOBJFromMemory(std::string_view data, ModelState& state);

}  // namespace quorvi
