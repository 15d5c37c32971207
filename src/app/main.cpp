// marquelle: the wizard that stamps a line of text into a batch of JPEG photos.

#include <cstdio>
#include <cstring>

#include "ui/application.h"
#include "ui/system_dialogs.h"
#include "version.h"

namespace {

constexpr char kUsage[] =
    "Usage: marquelle [PHOTO...]\n"
    "   or: marquelle /r | /u | --version | --help\n"
    "The wizard that stamps a line of text into a batch of JPEG photos.\n"
    "\n"
    "  PHOTO...   start with these JPEG photos in the list, ticked\n"
    "  /r         add \"Marquelle...\" to the file manager's Open With menu for JPEG photos, and end\n"
    "  /u         remove it again, and end\n"
    "  --version  print the version and end\n"
    "  --help     print this text and end\n"
    "\n"
    "marquelle-cli stamps photos without a window (marquelle-cli --help).\n";

}  // namespace

int main(int argc, char** argv) {
  // Answered before the application starts, so that it needs no display (a script, a package
  // check over ssh).
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("marquelle %s\n", marquelle::kVersion);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  marquelle::ui::MarquelleApplication application(argc, argv);
  marquelle::ui::SystemDialogs dialogs;
  return marquelle::ui::RunMarquelle(application, dialogs);
}
