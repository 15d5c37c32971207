// marquelle: the wizard that stamps a line of text into a batch of JPEG photos.

#include "ui/application.h"
#include "ui/dialogs.h"

int main(int argc, char** argv) {
  marquelle::ui::MarquelleApplication application(argc, argv);
  marquelle::ui::SystemDialogs dialogs;
  return marquelle::ui::RunMarquelle(application, dialogs);
}
