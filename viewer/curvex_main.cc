// curvex, the graph viewer: shows the graph table lodex1.tab of the current
// directory as a chart and waits for Enter. Its argument is not used.
#include <cstdlib>
#include <utility>

#include "common/file_io.h"
#include "viewer/curvex.h"

int main() {
  lodex::IgnoreFileSizeSignal();
  lodex::CurvexOptions options;
  for (auto [name, file] : {std::pair{"CURVEX_PNG", &options.png},
                            std::pair{"CURVEX_SVG", &options.svg},
                            std::pair{"CURVEX_CSV", &options.csv}}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') *file = value;
  }
  return lodex::RunCurvex(options);
}
