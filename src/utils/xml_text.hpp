#pragma once

#include <string>

namespace uav {

// Text and attribute values of XML documents (SVG, GPX, KML): the five
// reserved characters as entities, and the control characters that XML 1.0
// does not allow (all but tab and newline) as U+FFFD.
std::string xml_escaped(const std::string& text);

}  // namespace uav
