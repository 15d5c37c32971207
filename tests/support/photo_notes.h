#pragma once

// The photos' notes as the command line words them, for tests that hold a stamp's notes to the
// words a user reads.

#include <string>
#include <utility>
#include <vector>

#include "stamp/photo_note.h"

namespace marquelle::testing {

inline std::vector<std::string> NoteTexts(const std::vector<PhotoNote>& notes) {
  std::vector<std::string> texts;
  for (const PhotoNote& note : notes) texts.push_back(NoteText(note));
  return texts;
}

inline std::vector<std::pair<std::string, int>> NoteTexts(const std::vector<std::pair<PhotoNote, int>>& counts) {
  std::vector<std::pair<std::string, int>> texts;
  for (const auto& [note, photos] : counts) texts.emplace_back(NoteText(note), photos);
  return texts;
}

}  // namespace marquelle::testing
