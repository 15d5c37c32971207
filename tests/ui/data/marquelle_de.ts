<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- A few of the wizard's texts in German, for the test of loading a translation; "< Back" is
     left out on purpose and stays English. -->
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>BatchMessage</name>
    <message>
        <source>No Images selected</source>
        <translation>Keine Bilder ausgewählt</translation>
    </message>
</context>
<context>
    <name>marquelle::ui::PhotoNotes</name>
    <message>
        <source>no %1 in this photo</source>
        <translation>kein %1 in diesem Foto</translation>
    </message>
    <message>
        <source>stamped %1</source>
        <translation>%1 gestempelt</translation>
    </message>
    <message>
        <source>the EXIF thumbnail</source>
        <translation>das EXIF-Vorschaubild</translation>
    </message>
    <message>
        <source>kept its blocks by transcoding: %1; the picture is now one baseline scan with optimised Huffman tables</source>
        <translation>behielt seine Blöcke durch Umkodieren: %1; das Bild ist nun ein Baseline-Scan mit optimierten Huffman-Tabellen</translation>
    </message>
</context>
<context>
    <name>SpliceRefusal</name>
    <message>
        <source>the photo is progressive</source>
        <translation>das Foto ist progressiv</translation>
    </message>
</context>
<context>
    <name>WizardPages</name>
    <message>
        <source>Next &gt;</source>
        <translation>Weiter &gt;</translation>
    </message>
</context>
<context>
    <name>marquelle::ui::TfrmMain</name>
    <message>
        <source>Stamp:</source>
        <translation>Stempel:</translation>
    </message>
</context>
</TS>
