#pragma once

// The photos' notes in the user's language: the wizard's wording of each kind the core reports.

#include <QCoreApplication>
#include <QString>

#include "stamp/photo_note.h"

namespace marquelle::ui {

class PhotoNotes {
  Q_DECLARE_TR_FUNCTIONS(marquelle::ui::PhotoNotes)

 public:
  // The note as the run's summary says it. What the core read from the photo (a field's name, the
  // characters, a decoder's reason, what follows the picture) goes in as it is.
  static QString Words(const PhotoNote& note);
};

}  // namespace marquelle::ui
