// The report page's own style sheet and script (src/writers/html/page/), which
// the build embeds into the tool (cmake/embed_page.cmake).
#pragma once

#include <string_view>

namespace disklens {

std::string_view pageStyle();
std::string_view pageScript();

}  // namespace disklens
