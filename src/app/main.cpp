// marquelle: the wizard that stamps a line of text into a batch of JPEG photos.

#include <cstdio>
#include <cstring>

#include "ui/application.h"
#include "ui/dialogs.h"
#include "version.h"

int main(int argc, char** argv) {
  // Answered before the application starts, so that it needs no display (a script, a package
  // check over ssh).
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("marquelle %s\n", marquelle::kVersion);
    return 0;
  }
  marquelle::ui::MarquelleApplication application(argc, argv);
  marquelle::ui::SystemDialogs dialogs;
  return marquelle::ui::RunMarquelle(application, dialogs);
}
