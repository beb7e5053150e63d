// Everything the import library shares, for the browser, the tools and the tests in one include. The
// readers include only the parts they use.
//
// Plain C++: no Qt and no OpenGL here.
#pragma once

#include "ByteCursor.h"
#include "Detection.h"
#include "FaceNormals.h"
#include "FileReading.h"
#include "LineReader.h"
#include "ListSink.h"
#include "LoadProgress.h"
#include "ModelState.h"
#include "ModelTypes.h"
#include "Numbers.h"
#include "PathListSettings.h"
#include "Text.h"
