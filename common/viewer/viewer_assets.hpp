#pragma once
// The page of a viewer directory, built into the programs: index.html, its
// style and script, and the browser library it runs on (igv.js, from npm at
// build time, with its licence), each under the name it takes in the directory.

#include <span>
#include <string_view>

namespace dnaspec {

struct ViewerAsset {
    std::string_view name;
    std::string_view bytes;
};

std::span<const ViewerAsset> viewer_assets();

}  // namespace dnaspec
