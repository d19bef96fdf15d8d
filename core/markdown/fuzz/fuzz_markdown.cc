// libFuzzer target over the message markdown renderer: any text renders without a crash, and the HTML
// holds only the renderer's own tags with http(s) links.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/markdown/markdown.h"
#include "core/markdown/markdown_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto html = brelk::markdown::markdown_to_html(text)) {
    const std::string problem = brelk::markdown::check::problem(*html);
    if (!problem.empty()) {
      std::fprintf(stderr, "markdown made unsafe HTML: %s\n", problem.c_str());
      std::abort();
    }
  }
  (void)brelk::markdown::parse_markdown_blocks(text);
  return 0;
}
