/*
 * Turns a note about one photo into a translated sentence. Words picks the sentence by the note's
 * kind and fills in its text, number or byte count; for notes about an embedded copy of the
 * picture it calls on CopyName for the copy's name and on CopyLeft for what became of it. No state
 * is kept, so the result depends only on the note and the translation in use.
 */
#include "ui/photo_notes.h"

#include <QCoreApplication>

namespace marquelle::ui {

namespace {

// Reads the text as UTF-8 and leaves it untranslated.
QString Detail(const std::string& text) { return QString::fromStdString(text); }

// Gives a noun phrase in mid-sentence form, for the callers to set into "stamped %1" and the like.
// None falls through to a general name, so there is no empty gap in the sentence.
QString CopyName(const PhotoNote& note) {
  switch (note.copy) {
    case PictureCopy::ExifThumbnail: return PhotoNotes::tr("the EXIF thumbnail");
    case PictureCopy::PhotoshopThumbnail: return PhotoNotes::tr("Photoshop's thumbnail (APP13)");
    case PictureCopy::MpfPreview:
      return PhotoNotes::tr("the preview among the extra images (image %1)").arg(note.image);
    case PictureCopy::None: break;
  }
  return PhotoNotes::tr("a copy of the picture");
}

// Why a copy of the picture was not stamped, after what became of it.
QString CopyLeft(const PhotoNote& note, const QString& why) {
  // The two-argument arg() fills both places in one pass, so a "%1" inside a decoder's reason is
  // not taken for a place to fill.
  if (note.copy == PictureCopy::MpfPreview) return PhotoNotes::tr("kept %1 unstamped: %2").arg(CopyName(note), why);
  // The same thumbnail is "removed" only when a stamped one does not fit; if it cannot be decoded,
  // it is "left" like the EXIF one.
  if (note.copy == PictureCopy::PhotoshopThumbnail && note.kind == NoteKind::CopyDoesNotFit) {
    return PhotoNotes::tr("removed %1: %2").arg(CopyName(note), why);
  }
  return PhotoNotes::tr("left %1 as it is: %2").arg(CopyName(note), why);
}

}  // namespace

QString PhotoNotes::Words(const PhotoNote& note) {
  switch (note.kind) {
    case NoteKind::MissingCharacters: return tr("no installed font has %1").arg(Detail(note.text));
    case NoteKind::MissingField: return tr("no %1 in this photo").arg(Detail(note.text));
    case NoteKind::DroppedJfxxThumbnail:
      return tr("dropped a small copy of the picture (JFXX thumbnail): it would show the photo without the stamp");
    case NoteKind::DroppedAdobeHint:
      return tr("dropped the colour-conversion hint (Adobe): it described the picture data before the stamp");
    case NoteKind::DroppedContentCredentials:
      return tr("dropped the content credentials (signed history): the stamp would make them false");
    case NoteKind::KeptExtras:
      return note.text.empty() ? tr("kept what follows the picture")
                               : tr("kept what follows the picture: %1").arg(Detail(note.text));
    case NoteKind::DroppedExtras:
      return note.text.empty() ? tr("dropped what follows the picture, as asked")
                               : tr("dropped what follows the picture, as asked: %1").arg(Detail(note.text));
    case NoteKind::StampedCopy: return tr("stamped %1").arg(CopyName(note));
    case NoteKind::CopyDoesNotFit:
      // The cast settles which overload of arg() takes the byte count, whatever the width of its
      // type.
      return CopyLeft(note, tr("no stamped one fits in its %1 bytes").arg(static_cast<qulonglong>(note.bytes)));
    case NoteKind::CopyUndecodable: return CopyLeft(note, tr("it cannot be decoded (%1)").arg(Detail(note.text)));
    // The reason in the note's text is itself a key for translation, looked up in the
    // "SpliceRefusal" context; without a translation it appears as it stands.
    case NoteKind::Transcoded:
      return note.text.empty()
                 ? tr("kept its blocks by transcoding: the picture is now one baseline scan with optimised Huffman "
                      "tables")
                 : tr("kept its blocks by transcoding: %1; the picture is now one baseline scan with optimised "
                      "Huffman tables")
                       .arg(QCoreApplication::translate("SpliceRefusal", note.text.c_str()));
    case NoteKind::FittedToTables:
      // A count of 0 selects the wording without a number, "some of the stamp's".
      return note.count > 0
                 ? tr("kept its blocks, %1 of the stamp's brought to the nearest its Huffman tables hold codes for")
                       .arg(note.count)
                 : tr("kept its blocks, some of the stamp's brought to the nearest its Huffman tables hold codes for");
    case NoteKind::NothingToStamp: return tr("skipped (nothing to stamp)");
    case NoteKind::NamedAsCopy: return tr("skipped (named as the copy of another ticked photo of the list)");
    case NoteKind::CopyWouldReplace: return tr("not stamped: its copy would replace another ticked photo of the list");
  }
  // Reached only by a value that is none of the kinds above, and gives an empty string.
  return {};
}

}  // namespace marquelle::ui
