// The walk through a GLTF file's nodes.
#include "GltfScene.h"

#include <string>

namespace quorvi::gltf {

namespace {

// A node on the walk's path: its place in the world and the next of its children to enter.
struct Frame {
  uint64_t node = 0;
  Matrix world = kIdentity;
  size_t nextChild = 0;
};

// Goes depth first with a path of its own instead of recursion, so deep files do not use up the
// call stack. A node's onPath_ flag is set exactly while it has a frame in path_.
class Walk {
 public:
  Walk(const Document& document, std::vector<Instance>& instances)
      : document_(document), instances_(instances), onPath_(document.nodes.size(), false) {}

  void FromTop(uint64_t node) {
    Enter(node, kIdentity, "the scene");
    while (!path_.empty()) {
      Frame& frame = path_.back();
      const Node& current = document_.nodes[frame.node];
      if (frame.nextChild == current.children.size()) {
        // Clearing the flag lets another parent enter the same node later; only meeting it again
        // below itself is a loop.
        onPath_[frame.node] = false;
        path_.pop_back();
        continue;
      }
      // The counter moves on before the child is entered, so the walk resumes at the next child
      // when this one is done.
      const uint64_t child = current.children[frame.nextChild++];
      const Matrix parent = frame.world;  // Enter adds to the path, which may move the frame
      Enter(child, parent, "node " + std::to_string(frame.node));
    }
  }

 private:
  void Enter(uint64_t index, const Matrix& parent, const std::string& namer) {
    const std::vector<Node>& nodes = document_.nodes;
    // Must come first, as the index is used on onPath_ and nodes below.
    if (index >= nodes.size())
      throw Error(namer + " names node " + std::to_string(index) + ", which does not exist (the file has " +
                  std::to_string(nodes.size()) + " nodes)");
    if (onPath_[index])
      throw Error("node " + std::to_string(index) +
                  " is its own ancestor: the nodes' children go round in a loop");
    if (path_.size() == kMaxNodeDepth)
      throw Error("node " + std::to_string(index) + " lies deeper than " + std::to_string(kMaxNodeDepth) +
                  " nodes below the scene");
    // Counts entries over the whole scene. Shared children are no loop but can multiply: in a
    // chain of 30 nodes, each naming the next twice, the last would be reached by 2^29 paths.
    if (++visits_ > kMaxNodeVisits)
      throw Error("the scene's nodes are reached by more than " + std::to_string(kMaxNodeVisits) + " paths");
    const Node& node = nodes[index];
    const Matrix world = Multiply(parent, node.local);
    if (node.mesh) {
      if (*node.mesh >= document_.meshes.size())
        throw Error("node " + std::to_string(index) + " names mesh " + std::to_string(*node.mesh) +
                    ", which does not exist (the file has " + std::to_string(document_.meshes.size()) +
                    " meshes)");
      if (instances_.size() == kMaxInstances)
        throw Error("the scene holds more than " + std::to_string(kMaxInstances) + " meshes");
      instances_.push_back({*node.mesh, index, world});
    }
    onPath_[index] = true;
    path_.push_back({index, world, 0});
  }

  const Document& document_;
  std::vector<Instance>& instances_;
  std::vector<bool> onPath_;
  std::vector<Frame> path_;
  size_t visits_ = 0;
};

}  // namespace

void CollectInstances(const Document& document, std::vector<Instance>& instances) {
  Walk walk(document, instances);
  // One walk serves all top nodes, so the limits on visits and instances hold for the scene as a
  // whole.
  for (const uint64_t top : document.sceneNodes) walk.FromTop(top);
}

Matrix Multiply(const Matrix& a, const Matrix& b) {
  Matrix product{};
  for (size_t column = 0; column < 4; ++column) {
    for (size_t row = 0; row < 4; ++row) {
      double sum = 0;
      // With columns stored one after another, a[k * 4 + row] runs along a row of a, and b's index
      // runs down a column. For column 3, this turns and scales b's translation by a, then adds
      // a's own.
      for (size_t k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[column * 4 + k];
      product[column * 4 + row] = sum;
    }
  }
  return product;
}

}  // namespace quorvi::gltf
