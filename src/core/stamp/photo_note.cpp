/*
 * Puts a photo's notes into words. NoteText builds the sentence for a note from its kind and the
 * fields that kind uses, with helpers naming the embedded copy concerned, while NoteKindName gives
 * a fixed short name for the kind alone. Both switch on the kind, so a new kind needs a case in
 * each; without one it comes out as an empty sentence and as "note".
 */
#include "stamp/photo_note.h"

namespace marquelle {

namespace {

// The phrase has to read well after "stamped", "kept", "removed" and "left", so it carries its own
// article or owner. A note that names no copy gets the general wording at the end.
std::string CopyName(const PhotoNote& note) {
  switch (note.copy) {
    case PictureCopy::ExifThumbnail: return "the EXIF thumbnail";
    case PictureCopy::PhotoshopThumbnail: return "Photoshop's thumbnail (APP13)";
    case PictureCopy::MpfPreview:
      return "the preview among the extra images (image " + std::to_string(note.image) + ")";
    case PictureCopy::None: break;
  }
  return "a copy of the picture";
}

// "left the EXIF thumbnail as it is: ", as each copy is treated when it cannot be stamped.
std::string CopyLeft(const PhotoNote& note) {
  switch (note.copy) {
    case PictureCopy::MpfPreview: return "kept " + CopyName(note) + " unstamped: ";
    case PictureCopy::PhotoshopThumbnail:
      // Only a Photoshop thumbnail that does not fit is reported as removed; one that cannot be
      // decoded falls through to "left ... as it is".
      if (note.kind == NoteKind::CopyDoesNotFit) return "removed " + CopyName(note) + ": ";
      [[fallthrough]];
    default: return "left " + CopyName(note) + " as it is: ";
  }
}

// Empty text adds nothing, so the sentence does not end in a bare colon.
std::string WhatItIs(const std::string& text) { return text.empty() ? std::string() : ": " + text; }

}  // namespace

std::string NoteText(const PhotoNote& note) {
  switch (note.kind) {
    case NoteKind::MissingCharacters: return "no installed font has " + note.text;
    // The text lands mid-sentence, so it must be a noun phrase: "date" gives "no date in this
    // photo".
    case NoteKind::MissingField: return "no " + note.text + " in this photo";
    case NoteKind::DroppedJfxxThumbnail:
      return "dropped a small copy of the picture (JFXX thumbnail): it would show the photo without the stamp";
    case NoteKind::DroppedAdobeHint:
      return "dropped the colour-conversion hint (Adobe): it described the picture data before the stamp";
    case NoteKind::DroppedContentCredentials:
      return "dropped the content credentials (signed history): the stamp would make them false";
    case NoteKind::KeptExtras: return "kept what follows the picture" + WhatItIs(note.text);
    case NoteKind::DroppedExtras: return "dropped what follows the picture, as asked" + WhatItIs(note.text);
    case NoteKind::StampedCopy: return "stamped " + CopyName(note);
    case NoteKind::CopyDoesNotFit:
      // CopyLeft ends in a colon and a space, and the reason follows: "left the EXIF thumbnail as
      // it is: no stamped one fits in its 9000 bytes".
      return CopyLeft(note) + "no stamped one fits in its " + std::to_string(note.bytes) + " bytes";
    case NoteKind::CopyUndecodable: return CopyLeft(note) + "it cannot be decoded (" + note.text + ")";
    case NoteKind::Transcoded:
      return "kept its blocks by transcoding: " + (note.text.empty() ? std::string() : note.text + "; ") +
             "the picture is now one baseline scan with optimised Huffman tables";
    case NoteKind::FittedToTables:
      // A count of 0 reads "some". NoteTally sets it to 0 so that photos with different counts
      // fall under one note; a single photo's note with 12 reads "12 of the stamp's".
      return "kept its blocks, " + (note.count > 0 ? std::to_string(note.count) : std::string("some")) +
             " of the stamp's brought to the nearest its Huffman tables hold codes for";
    case NoteKind::NothingToStamp: return "nothing to stamp";
    case NoteKind::NamedAsCopy:
      // DoStamping adds this note with its kind alone, so its text is empty and the general
      // wording is used.
      return "named as the copy of " + (note.text.empty() ? std::string("another photo of the run") : note.text);
    case NoteKind::CopyWouldReplace: return "a photo of this run bears its copy's name";
  }
  return {};
}

// The views point at string literals, so they stay valid however long a caller keeps them.
std::string_view NoteKindName(NoteKind kind) {
  switch (kind) {
    case NoteKind::MissingCharacters: return "missing-characters";
    case NoteKind::MissingField: return "missing-field";
    case NoteKind::DroppedJfxxThumbnail: return "dropped-jfxx-thumbnail";
    case NoteKind::DroppedAdobeHint: return "dropped-adobe-hint";
    case NoteKind::DroppedContentCredentials: return "dropped-content-credentials";
    case NoteKind::KeptExtras: return "kept-extras";
    case NoteKind::DroppedExtras: return "dropped-extras";
    case NoteKind::StampedCopy: return "stamped-copy";
    case NoteKind::CopyDoesNotFit: return "copy-does-not-fit";
    case NoteKind::CopyUndecodable: return "copy-undecodable";
    case NoteKind::Transcoded: return "transcoded";
    case NoteKind::FittedToTables: return "fitted-to-tables";
    case NoteKind::NothingToStamp: return "nothing-to-stamp";
    case NoteKind::NamedAsCopy: return "named-as-copy";
    case NoteKind::CopyWouldReplace: return "copy-would-replace";
  }
  return "note";
}

}  // namespace marquelle
