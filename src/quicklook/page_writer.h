// A page as one self-contained HTML file: the title block, then each
// section's panels, each an inline SVG with its pictures as PNG data URLs,
// axes, ticks, labels, barbs and colour bar drawn as vectors. No script, no
// external resource.
#pragma once

#include <string>

#include "quicklook/page_model.h"

namespace kelvane {

std::string page_html(const page_model& page);

// Text with &, <, > and " written as entities.
std::string html_escaped(const std::string& text);

}  // namespace kelvane
