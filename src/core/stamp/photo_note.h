#pragma once

// What a stamp did to a photo beyond the stamp itself, said once per photo: a kind with its
// details. The core says what happened; each side words it: NoteText in English for the command
// line and its JSON, the wizard in the user's language. Nothing counts notes by their words.

#include <cstdint>
#include <string>
#include <string_view>

namespace marquelle {

// The copies of the picture a photo may carry, which a stamp stamps too.
enum class PictureCopy {
  None,
  ExifThumbnail,
  PhotoshopThumbnail,  // an image resource of the APP13 section
  MpfPreview,          // a preview among the extra images after the picture (`image` is its number)
};

enum class NoteKind {
  MissingCharacters,          // `text`: the characters no installed font has, "日 (U+65E5), 本 (U+672C)"
  MissingField,               // `text`: the {Field} the photo lacks
  DroppedJfxxThumbnail,       // sections that describe the old picture and would be false for
  DroppedAdobeHint,           // the stamped one
  DroppedContentCredentials,  //
  KeptExtras,                 // what follows the picture; `text`: what it is, as the photo says
  DroppedExtras,              // (may be empty)
  StampedCopy,                // `copy`
  CopyDoesNotFit,             // `copy`, left as it is (Photoshop's: removed); `bytes`: its room
  CopyUndecodable,            // `copy`, left as it is; `text`: the decoder's reason
  Transcoded,                 // the blocks were kept by transcoding; `text`: why the splice would not
  FittedToTables,             // spliced, `count` of the stamp's blocks coded to the photo's tables (0:
                              // of photos summed up, some)
  // What a run says of a photo it leaves as it is:
  NothingToStamp,    // the fields filled the text with nothing
  NamedAsCopy,       // named as the copy of another photo of the run; `text`: that photo, if known
  CopyWouldReplace,  // its copy would replace another photo of the run
};

struct PhotoNote {
  NoteKind kind = NoteKind::StampedCopy;
  std::string text = {};
  PictureCopy copy = PictureCopy::None;
  int image = 0;
  std::uint64_t bytes = 0;
  int count = 0;

  friend bool operator==(const PhotoNote&, const PhotoNote&) = default;
};

// The note in English, as the command line prints it.
std::string NoteText(const PhotoNote& note);

// The kind's stable name, which scripts match on: "stamped-copy", "missing-field"…
std::string_view NoteKindName(NoteKind kind);

}  // namespace marquelle
