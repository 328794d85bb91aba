// curvex, the graph viewer: shows the graph table lodex1.tab of the current
// directory as a chart and waits for Enter. Its argument is not used.
#include <cstdlib>

#include "common/file_io.h"
#include "viewer/curvex.h"

int main() {
  lodex::IgnoreFileSizeSignal();
  lodex::CurvexOptions options;
  const char* png = std::getenv("CURVEX_PNG");
  if (png != nullptr && *png != '\0') options.png = png;
  return lodex::RunCurvex(options);
}
