// The preview's drawing, shared by the main window and the off-screen thumbnail renderer: the fixed
// OpenGL state, one frame of a loaded model's lists in a given draw mode and view, and the view that
// frames a box.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

class GLListSink;
namespace quorvi {
struct FaceBox;
}

namespace scene {

using Colour = std::array<float, 4>;
inline constexpr Colour kMeshColour = {0.5f, 0.5f, 0.5f, 0.3f};
inline constexpr Colour kSelectedMeshColour = {0.9f, 0.0f, 0.0f, 0.7f};
// The polygons' outlines drawn over their fill: dark against the grey and red of the meshes.
inline constexpr Colour kEdgeColour = {0.08f, 0.08f, 0.08f, 1.0f};
inline constexpr float kViewDistance = 20.0f;
// The zoom a model is first shown at, in the browser and in thumbnails.
inline constexpr float kDefaultZoomDivisor = 300.0f;

enum class DrawMode { Unlit, Points, Lines, Transparent, Filled };

struct View {
  DrawMode mode = DrawMode::Unlit;
  float zoomDivisor = kDefaultZoomDivisor;  // drawn at scale 1 / zoomDivisor
  float rotationX = 0.0f;                   // degrees about the X axis, then ...
  float rotationY = 0.0f;                   // ... about the Y axis
  int32_t meshCount = 0;                    // lists 1 to meshCount are drawn
  int32_t selectedMesh = -1;                // list selectedMesh + 1 is drawn red
  bool selectedOnly = false;                // draw only the selected list
  std::array<float, 3> centre = {};         // the model's point drawn in the middle, which it turns about
  bool edges = false;                       // outline the polygons over their fill (filled modes only)
  bool lightBackground = false;             // transparent polygons filter it rather than add light to it
};

// Where a view looks and how far it zooms to show a box whole at any turn.
struct Framing {
  std::array<float, 3> centre;
  float zoomDivisor;
};

// Smooth shading, depth test, perspective hint and light 0; nothing else is set.
void SetupState();
// Draw mode and model-view transform of `view`, on the current context. Returns the polygon mode applied.
int32_t ApplyView(const View& view);
// ApplyView, then the lists `lists` holds, outlined over the fill where the view asks, shaded at every
// zoom as at the default one.
int32_t Draw(const View& view, GLListSink& lists);
// The framing that makes `box` fill most of a view `aspect` times as wide as high, at any turn; none for
// a box that is empty, not finite or of no size.
std::optional<Framing> FrameBox(const quorvi::FaceBox& box, double aspect);
// True when the faces in `box` are so small beside their distance from the lists' origin that float
// coordinates keep too little of their shape (vertices no face uses, far away, set the centring): such a
// model is worth compiling again centred on its faces before it is framed.
bool FacesTooSmallForTheLists(const quorvi::FaceBox& box);

}  // namespace scene
