<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" sourcelanguage="en">
<context>
    <name>BatchMessage</name>
    <message>
        <source>No Images selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Images Stamped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stamped</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Dialogs</name>
    <message>
        <source>Skip</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stamp in Place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make Copies Instead</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do not ask again</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SpliceRefusal</name>
    <message>
        <source>its segments before the picture data cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it has a segment before the picture data that the splice does not know</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the photo is progressive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the photo is arithmetic-coded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the photo is coded losslessly or hierarchically</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the photo has more than one scan</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its samples are not 8-bit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its colour components or their sampling are not ones the splice takes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its scan names a Huffman table the photo does not define</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a quantisation table is missing or has a step of zero</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its frame reads otherwise to the splice than to the decoder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the stamp&apos;s rows of blocks need more memory than a photo may use</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its restart markers are out of turn before the stamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its picture data is damaged before the stamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the splice cannot take it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a Huffman table has more than 256 symbols</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a Huffman table has more codes of a length than fit in it</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a Huffman table has a code of all ones</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a Huffman table codes a symbol twice</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a Huffman table cannot be read</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>its Huffman tables lack codes the stamp needs, too many to code it closely without them</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>WizardPages</name>
    <message>
        <source>Text Size</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Smooth edges</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fill in fields</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Outline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Shadow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logo Opacity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logo Height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>as tall as the text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Top Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Top Centre</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Top Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Middle Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Middle Centre</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Middle Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom Centre</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Margin</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Drop what follows the picture (motion-photo video, extra images)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the photo&apos;s thumbnails unstamped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stamp the picture as stored, ignoring its EXIF orientation</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Keep the rest of the photo untouched</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More Text Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Position</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More Position Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Border</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Next &gt;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Do Stamping</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ask before stamping photos in place</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>marquelle::ui::FileList</name>
    <message>
        <source>Image</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a file to Stamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Jpg Files *.jpg</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Select folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>These folders could not be searched, so their photos are not in the list:

%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Warning</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Are you sure you want to clear the list?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>marquelle::ui::FontDialog</name>
    <message>
        <source>Black</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Maroon</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Green</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Olive</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Navy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Purple</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Teal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Gray</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Silver</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Red</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Lime</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Yellow</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blue</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Fuchsia</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Aqua</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>White</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Regular</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Italic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bold</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bold Italic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Font:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font st&amp;yle:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Size:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stri&amp;keout</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Underline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&amp;Color:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Effects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sample</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>marquelle::ui::HelpWindow</name>
    <message>
        <source>Marquelle Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The help document is not installed (looked for %1)</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>marquelle::ui::MoreOptionsDialog</name>
    <message>
        <source>pixels</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>% of the photo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The font&apos;s size in points</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Colour…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Opacity</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Width</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Down</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blur</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Logo…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose a Logo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PNG or JPEG pictures</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>auto: 1/16 of the character height</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>auto: 1/12 of the character height, no blur</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>marquelle::ui::PhotoNotes</name>
    <message>
        <source>the EXIF thumbnail</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Photoshop&apos;s thumbnail (APP13)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the preview among the extra images (image %1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a copy of the picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>kept %1 unstamped: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>removed %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>left %1 as it is: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no installed font has %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no %1 in this photo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dropped a small copy of the picture (JFXX thumbnail): it would show the photo without the stamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dropped the colour-conversion hint (Adobe): it described the picture data before the stamp</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dropped the content credentials (signed history): the stamp would make them false</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>kept what follows the picture</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>kept what follows the picture: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dropped what follows the picture, as asked</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>dropped what follows the picture, as asked: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>stamped %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no stamped one fits in its %1 bytes</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it cannot be decoded (%1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>kept its blocks by transcoding: the picture is now one baseline scan with optimised Huffman tables</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>skipped (nothing to stamp)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>skipped (named as the copy of another ticked photo of the list)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>not stamped: its copy would replace another ticked photo of the list</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>kept its blocks by transcoding: %1; the picture is now one baseline scan with optimised Huffman tables</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>kept its blocks, %1 of the stamp&apos;s brought to the nearest its Huffman tables hold codes for</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>kept its blocks, some of the stamp&apos;s brought to the nearest its Huffman tables hold codes for</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>marquelle::ui::TfrmAbout</name>
    <message>
        <source>Marquelle stamps a line of text, such as a copyright notice or your name, into a whole batch of JPEG photos at once, and keeps their EXIF, IPTC and comment sections.


Credits:
Qt, for the windows.
libjpeg-turbo (the Independent JPEG Group&apos;s software), for reading and writing JPEG.
FreeType and Fontconfig, for the text.
The EXIF, maker-note and IPTC reader is Marquelle&apos;s own, written from the published EXIF 2.2, TIFF 6.0 and IPTC IIM 4 standards and the makers&apos; notes as documented by the photography community.
CLI11 and JSON for Modern C++, for marquelle-cli.
About picture: DSCOVR launch, SpaceX (public domain).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application:   Marquelle</source>
        <extracomment>The About window&apos;s three labels line their values up with spaces.</extracomment>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Version:        %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Developer:    Quorvale</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Ok</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Update Check</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No web browser could be started to open %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>marquelle::ui::TfrmMain</name>
    <message>
        <source>&lt; Back</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stamp:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Font</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Insert ©</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text Position:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom Right</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom Left</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Bottom Centre</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Custom</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background Color</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>None</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Choose</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Text Border</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Files:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add File\s</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Add Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Clear List</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remove Selected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Check All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Uncheck All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Make new copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Append to Name:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>More…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>File</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Exit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Marquelle Help</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>About...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1

Skip %2 and go on with the other photos, or stop the run here?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 photo stamped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 photos stamped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>, %1 skipped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The run stopped at %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped after %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Besides the stamp:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 photo:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 photos:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stamp 1 photo in place?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stamp %1 photos in place?</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The originals are replaced.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Stamp in Place</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No font named %1; using %2.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>marquelle::ui::TfrmOp</name>
    <message>
        <source>Options</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Explorer file menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Save settings</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to add shell menu</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>marquelle::ui::TfrmPrg</name>
    <message>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
