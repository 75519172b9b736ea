// Who the tool is: the banner that heads every listing and usage message, and
// the project's version.
#pragma once

namespace disklens {

inline constexpr const char* bannerText = "Quorvane Disklens V0.4";

const char* toolVersion();

}  // namespace disklens
