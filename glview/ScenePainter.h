// The preview's drawing, shared by the main window and the off-screen thumbnail renderer: the fixed
// OpenGL state, and one frame of a loaded model's lists in a given draw mode and view.
#pragma once

#include <array>
#include <cstdint>

class GLListSink;

namespace scene {

using Colour = std::array<float, 4>;
inline constexpr Colour kMeshColour = {0.5f, 0.5f, 0.5f, 0.3f};
inline constexpr Colour kSelectedMeshColour = {0.9f, 0.0f, 0.0f, 0.7f};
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
};

// Smooth shading, depth test, perspective hint and light 0; nothing else is set.
void SetupState();
// Draw mode and model-view transform of `view`, on the current context. Returns the polygon mode applied.
int32_t ApplyView(const View& view);
// ApplyView, then the lists `lists` holds.
int32_t Draw(const View& view, GLListSink& lists);

}  // namespace scene
