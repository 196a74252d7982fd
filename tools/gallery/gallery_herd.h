#pragma once
// A scripted herd for gallery pages that show the herd screens inside other screens.
#include <nlohmann/json.hpp>

#include "http_stub.h"

namespace koravel::gallery {

// Serves a herd of `total` animals, its stats and the detail of animal a3 (a female with histories).
void serveHerd(test::HttpStub* stub, int total);
void serveHerd(test::HttpStub* stub, int total, nlohmann::json detail);

}  // namespace koravel::gallery
