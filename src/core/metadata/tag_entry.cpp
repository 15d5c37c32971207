/*
 * Holds the tag tables of the main and GPS directories and answers lookups by tag number or key
 * name. The constant rows are turned once, on first use, into two shared tables of ready entries
 * whose labels are already worked out. A lookup by number searches these and hands back a copy,
 * while a lookup by name searches the constant rows and gives an index that fits both forms, since
 * the order is kept. The main table's last row doubles as the answer for unknown tags, so it has
 * to stay last. Separately, entries can be appended to a list whose count and capacity the caller
 * keeps.
 */
#include "metadata/tag_entry.h"

#include <algorithm>
#include <mutex>

#include "metadata/value_text.h"
#include "platform/ascii.h"

namespace marquelle {

namespace {

// Tags of the first directory and of the Exif, Interoperability and SubIFDs directories, in
// table order. Columns: tag, key name, label, format pattern, value hook, code list.
// Key names keep their historic spellings (GrayReponseUnit, FocalLengthin35mmFilm); thirteen
// names occur twice, under a 9xxx and an Axxx tag (CFAPattern under 828E and A302), and so do
// Gamma and ImageTitle (0301 and A500, 0304 and A436); a lookup by name finds the earlier row.
// The tags EXIF 2.3 to 2.32 added keep the standard's names; their values read as exiftool
// prints them.
// clang-format off
constexpr TagRow kMainTagRows[] = {
    {0x0001, "InteroperabilityIndex",                "",                          "",         nullptr,                ""},
    {0x0002, "InteroperabilityVersion",              "",                          "",         nullptr,                ""},
    {0x000B, "ACDComment",                           "",                          "",         nullptr,                ""},
    {0x00FE, "NewSubfileType",                       "",                          "",         nullptr,                ""},
    {0x00FF, "SubfileType",                          "",                          "",         nullptr,                ""},
    {0x0100, "ImageWidth",                           "",                          "",         nullptr,                ""},
    {0x0101, "ImageLength",                          "",                          "",         nullptr,                ""},
    {0x0102, "BitsPerSample",                        "",                          "",         nullptr,                ""},
    {0x0103, "Compression",                          "",                          "",         nullptr,                "6:Jpeg,3:Uncompressed,1:TIFF"},
    {0x0106, "PhotometricInterpretation",            "",                          "",         nullptr,                "1:Monochrome,2:RGB,6:YCbCr"},
    {0x010A, "FillOrder",                            "",                          "",         nullptr,                ""},
    {0x010D, "DocumentName",                         "",                          "",         nullptr,                ""},
    {0x010E, "ImageDescription",                     "",                          "",         nullptr,                ""},
    {0x010F, "Make",                                 "",                          "",         nullptr,                ""},
    {0x0110, "Model",                                "",                          "",         nullptr,                ""},
    {0x0111, "StripOffsets",                         "",                          "",         nullptr,                ""},
    {0x0112, "Orientation",                          "",                          "",         nullptr,                "1:Normal,3:Rotated 180°,6:CounterClockwise 90°,8:Clockwise 90°"},
    {0x0115, "SamplesPerPixel",                      "",                          "",         nullptr,                ""},
    {0x0116, "RowsPerStrip",                         "",                          "",         nullptr,                ""},
    {0x0117, "StripByteCounts",                      "",                          "",         nullptr,                ""},
    {0x0118, "MinSampleValue",                       "",                          "",         nullptr,                ""},
    {0x0119, "MaxSampleValue",                       "",                          "",         nullptr,                ""},
    {0x011A, "XResolution",                          "",                          "%5.2f",    nullptr,                ""},
    {0x011B, "YResolution",                          "",                          "%5.2f",    nullptr,                ""},
    {0x011C, "PlanarConfiguration",                  "",                          "",         nullptr,                ""},
    {0x011D, "PageName",                             "",                          "",         nullptr,                ""},
    {0x011E, "XPosition",                            "",                          "",         nullptr,                ""},
    {0x011F, "YPosition",                            "",                          "",         nullptr,                ""},
    {0x0120, "FreeOffsets",                          "",                          "",         nullptr,                ""},
    {0x0121, "FreeByteCounts",                       "",                          "",         nullptr,                ""},
    {0x0122, "GrayReponseUnit",                      "",                          "",         nullptr,                ""},
    {0x0123, "GrayReponseCurve",                     "",                          "",         nullptr,                ""},
    {0x0124, "T4Options",                            "",                          "",         nullptr,                ""},
    {0x0125, "T6Options",                            "",                          "",         nullptr,                ""},
    {0x0128, "ResolutionUnit",                       "",                          "",         nullptr,                "1:None Specified,2:Inch,3:Centimeter"},
    {0x0129, "PageNumber",                           "",                          "",         nullptr,                ""},
    {0x012D, "TransferFunction",                     "",                          "",         nullptr,                ""},
    {0x0131, "Software",                             "",                          "",         nullptr,                ""},
    {0x0132, "DateTime",                             "",                          "",         nullptr,                ""},
    {0x013B, "Artist",                               "",                          "",         nullptr,                ""},
    {0x013C, "HostComputer",                         "",                          "",         nullptr,                ""},
    {0x013D, "Predictor",                            "",                          "",         nullptr,                ""},
    {0x013E, "WhitePoint",                           "",                          "",         nullptr,                ""},
    {0x013F, "PrimaryChromaticities",                "",                          "",         nullptr,                ""},
    {0x0140, "ColorMap",                             "",                          "",         nullptr,                ""},
    {0x0141, "HalfToneHints",                        "",                          "",         nullptr,                ""},
    {0x0142, "TileWidth",                            "",                          "",         nullptr,                ""},
    {0x0143, "TileLength",                           "",                          "",         nullptr,                ""},
    {0x0144, "TileOffsets",                          "",                          "",         nullptr,                ""},
    {0x0145, "TileByteCounts",                       "",                          "",         nullptr,                ""},
    {0x014A, "SubIFDs",                              "",                          "",         nullptr,                ""},
    {0x014C, "InkSet",                               "",                          "",         nullptr,                ""},
    {0x014D, "InkNames",                             "",                          "",         nullptr,                ""},
    {0x014E, "NumberOfInks",                         "",                          "",         nullptr,                ""},
    {0x0150, "DotRange",                             "",                          "",         nullptr,                ""},
    {0x0151, "TargetPrinter",                        "",                          "",         nullptr,                ""},
    {0x0152, "ExtraSample",                          "",                          "",         nullptr,                ""},
    {0x0153, "SampleFormat",                         "",                          "",         nullptr,                ""},
    {0x0154, "SMinSampleValue",                      "",                          "",         nullptr,                ""},
    {0x0155, "SMaxSampleValue",                      "",                          "",         nullptr,                ""},
    {0x0156, "TransferRange",                        "",                          "",         nullptr,                ""},
    {0x0157, "ClipPath",                             "",                          "",         nullptr,                ""},
    {0x0158, "XClipPathUnits",                       "",                          "",         nullptr,                ""},
    {0x0159, "YClipPathUnits",                       "",                          "",         nullptr,                ""},
    {0x015A, "Indexed",                              "",                          "",         nullptr,                ""},
    {0x015B, "JPEGTables",                           "",                          "",         nullptr,                ""},
    {0x015F, "OPIProxy",                             "",                          "",         nullptr,                ""},
    {0x0200, "JPEGProc",                             "",                          "",         nullptr,                ""},
    {0x0201, "JPEGInterchangeFormat",                "",                          "",         nullptr,                ""},
    {0x0202, "JPEGInterchangeFormatLength",          "",                          "",         nullptr,                ""},
    {0x0203, "JPEGRestartInterval",                  "",                          "",         nullptr,                ""},
    {0x0205, "JPEGLosslessPredictors",               "",                          "",         nullptr,                ""},
    {0x0206, "JPEGPointTransforms",                  "",                          "",         nullptr,                ""},
    {0x0207, "JPEGQTables",                          "",                          "",         nullptr,                ""},
    {0x0208, "JPEGDCTables",                         "",                          "",         nullptr,                ""},
    {0x0209, "JPEGACTables",                         "",                          "",         nullptr,                ""},
    {0x0211, "YCbCrCoefficients",                    "",                          "",         nullptr,                ""},
    {0x0212, "YCbCrSubSampling",                     "",                          "",         nullptr,                ""},
    {0x0213, "YCbCrPositioning",                     "",                          "",         nullptr,                "1:Centered,2:Co-sited"},
    {0x0214, "ReferenceBlackWhite",                  "",                          "",         nullptr,                ""},
    {0x02BC, "ExtensibleMetadataPlatform",           "",                          "",         nullptr,                ""},
    {0x0301, "Gamma",                                "",                          "",         nullptr,                ""},
    {0x0302, "ICCProfileDescriptor",                 "",                          "",         nullptr,                ""},
    {0x0303, "SRGBRenderingIntent",                  "",                          "",         nullptr,                ""},
    {0x0304, "ImageTitle",                           "",                          "",         nullptr,                ""},
    {0x1000, "RelatedImageFileFormat",               "",                          "",         nullptr,                ""},
    {0x1001, "RelatedImageWidth",                    "",                          "",         nullptr,                ""},
    {0x1002, "RelatedImageHeight",                   "",                          "",         nullptr,                ""},
    {0x5001, "ResolutionXUnit",                      "",                          "",         nullptr,                ""},
    {0x5002, "ResolutionYUnit",                      "",                          "",         nullptr,                ""},
    {0x5003, "ResolutionXLengthUnit",                "",                          "",         nullptr,                ""},
    {0x5004, "ResolutionYLengthUnit",                "",                          "",         nullptr,                ""},
    {0x5005, "PrintFlags",                           "",                          "",         nullptr,                ""},
    {0x5006, "PrintFlagsVersion",                    "",                          "",         nullptr,                ""},
    {0x5007, "PrintFlagsCrop",                       "",                          "",         nullptr,                ""},
    {0x5008, "PrintFlagsBleedWidth",                 "",                          "",         nullptr,                ""},
    {0x5009, "PrintFlagsBleedWidthScale",            "",                          "",         nullptr,                ""},
    {0x500A, "HalftoneLPI",                          "",                          "",         nullptr,                ""},
    {0x500B, "HalftoneLPIUnit",                      "",                          "",         nullptr,                ""},
    {0x500C, "HalftoneDegree",                       "",                          "",         nullptr,                ""},
    {0x500D, "HalftoneShape",                        "",                          "",         nullptr,                ""},
    {0x500E, "HalftoneMisc",                         "",                          "",         nullptr,                ""},
    {0x500F, "HalftoneScreen",                       "",                          "",         nullptr,                ""},
    {0x5010, "JPEGQuality",                          "",                          "",         nullptr,                ""},
    {0x5011, "GridSize",                             "",                          "",         nullptr,                ""},
    {0x5012, "ThumbnailFormat",                      "",                          "",         nullptr,                ""},
    {0x5013, "ThumbnailWidth",                       "",                          "",         nullptr,                ""},
    {0x5014, "ThumbnailHeight",                      "",                          "",         nullptr,                ""},
    {0x5015, "ThumbnailColorDepth",                  "",                          "",         nullptr,                ""},
    {0x5016, "ThumbnailPlanes",                      "",                          "",         nullptr,                ""},
    {0x5017, "ThumbnailRawBytes",                    "",                          "",         nullptr,                ""},
    {0x5018, "ThumbnailSize",                        "",                          "",         nullptr,                ""},
    {0x5019, "ThumbnailCompressedSize",              "",                          "",         nullptr,                ""},
    {0x501A, "ColorTransferFunction",                "",                          "",         nullptr,                ""},
    {0x501B, "ThumbnailData",                        "",                          "",         nullptr,                ""},
    {0x5020, "ThumbnailImageWidth",                  "",                          "",         nullptr,                ""},
    {0x5021, "ThumbnailImageHeight",                 "",                          "",         nullptr,                ""},
    {0x5022, "ThumbnailBitsPerSample",               "",                          "",         nullptr,                ""},
    {0x5023, "ThumbnailCompression",                 "",                          "",         nullptr,                ""},
    {0x5024, "ThumbnailPhotometricInterp",           "",                          "",         nullptr,                ""},
    {0x5025, "ThumbnailImageDescription",            "",                          "",         nullptr,                ""},
    {0x5026, "ThumbnailEquipMake",                   "",                          "",         nullptr,                ""},
    {0x5027, "ThumbnailEquipModel",                  "",                          "",         nullptr,                ""},
    {0x5028, "ThumbnailStripOffsets",                "",                          "",         nullptr,                ""},
    {0x5029, "ThumbnailOrientation",                 "",                          "",         nullptr,                ""},
    {0x502A, "ThumbnailSamplesPerPixel",             "",                          "",         nullptr,                ""},
    {0x502B, "ThumbnailRowsPerStrip",                "",                          "",         nullptr,                ""},
    {0x502C, "ThumbnailStripBytesCount",             "",                          "",         nullptr,                ""},
    {0x502D, "ThumbnailResolutionX",                 "",                          "",         nullptr,                ""},
    {0x502E, "ThumbnailResolutionY",                 "",                          "",         nullptr,                ""},
    {0x502F, "ThumbnailPlanarConfig",                "",                          "",         nullptr,                ""},
    {0x5030, "ThumbnailResolutionUnit",              "",                          "",         nullptr,                ""},
    {0x5031, "ThumbnailTransferFunction",            "",                          "",         nullptr,                ""},
    {0x5032, "ThumbnailSoftwareUsed",                "",                          "",         nullptr,                ""},
    {0x5033, "ThumbnailDateTime",                    "",                          "",         nullptr,                ""},
    {0x5034, "ThumbnailArtist",                      "",                          "",         nullptr,                ""},
    {0x5035, "ThumbnailWhitePoint",                  "",                          "",         nullptr,                ""},
    {0x5036, "ThumbnailPrimaryChromaticities",       "",                          "",         nullptr,                ""},
    {0x5037, "ThumbnailYCbCrCoefficients",           "",                          "",         nullptr,                ""},
    {0x5038, "ThumbnailYCbCrSubsampling",            "",                          "",         nullptr,                ""},
    {0x5039, "ThumbnailYCbCrPositioning",            "",                          "",         nullptr,                ""},
    {0x503A, "ThumbnailRefBlackWhite",               "",                          "",         nullptr,                ""},
    {0x503B, "ThumbnailCopyRight",                   "",                          "",         nullptr,                ""},
    {0x5090, "LuminanceTable",                       "",                          "",         nullptr,                ""},
    {0x5091, "ChrominanceTable",                     "",                          "",         nullptr,                ""},
    {0x5100, "FrameDelay",                           "",                          "",         nullptr,                ""},
    {0x5101, "LoopCount",                            "",                          "",         nullptr,                ""},
    {0x5110, "PixelUnit",                            "",                          "",         nullptr,                ""},
    {0x5111, "PixelPerUnitX",                        "",                          "",         nullptr,                ""},
    {0x5112, "PixelPerUnitY",                        "",                          "",         nullptr,                ""},
    {0x5113, "PaletteHistogram",                     "",                          "",         nullptr,                ""},
    {0x800D, "ImageID",                              "",                          "",         nullptr,                ""},
    {0x80E3, "Matteing",                             "",                          "",         nullptr,                ""},
    {0x80E4, "DataType",                             "",                          "",         nullptr,                ""},
    {0x80E5, "ImageDepth",                           "",                          "",         nullptr,                ""},
    {0x80E6, "TileDepth",                            "",                          "",         nullptr,                ""},
    {0x828D, "CFARepeatPatternDim",                  "",                          "",         nullptr,                ""},
    {0x828E, "CFAPattern",                           "",                          "",         nullptr,                ""},
    {0x828F, "BatteryLevel",                         "",                          "",         nullptr,                ""},
    {0x8298, "Copyright",                            "",                          "",         nullptr,                ""},
    {0x829A, "ExposureTime",                         "",                          "%s sec",   nullptr,                ""},
    {0x829D, "FNumber",                              "",                          "F%0.1f",   nullptr,                ""},
    {0x83BB, "IPTC/NAA",                             "IPTC/NAA",                  "",         nullptr,                ""},
    {0x84E3, "IT8RasterPadding",                     "",                          "",         nullptr,                ""},
    {0x84E5, "IT8ColorTable",                        "",                          "",         nullptr,                ""},
    {0x8649, "ImageResourceInformation",             "",                          "",         nullptr,                ""},
    {0x8769, "ExifOffset",                           "",                          "",         nullptr,                ""},
    {0x8773, "InterColorProfile",                    "",                          "",         nullptr,                ""},
    {0x8822, "ExposureProgram",                      "",                          "",         nullptr,                "0:Unidentified,1:Manual,2:Normal,3:Aperture priority,4:Shutter priority,5:Creative(slow),6:Action(high-speed),7:Portrait mode,8:Landscape mode"},
    {0x8824, "SpectralSensitivity",                  "",                          "",         nullptr,                ""},
    {0x8825, "GPSInfo",                              "",                          "",         nullptr,                ""},
    {0x8827, "ISOSpeedRatings",                      "",                          "",         nullptr,                ""},
    {0x8828, "OECF",                                 "",                          "",         nullptr,                ""},
    {0x8829, "Interlace",                            "",                          "",         nullptr,                ""},
    {0x882A, "TimeZoneOffset",                       "",                          "",         nullptr,                ""},
    {0x882B, "SelfTimerMode",                        "",                          "",         nullptr,                ""},
    {0x8830, "SensitivityType",                      "",                          "",         nullptr,                "0:Unknown,1:Standard Output Sensitivity,2:Recommended Exposure Index,3:ISO Speed,4:Standard Output Sensitivity and Recommended Exposure Index,5:Standard Output Sensitivity and ISO Speed,6:Recommended Exposure Index and ISO Speed,7:Standard Output Sensitivity Recommended Exposure Index and ISO Speed"},
    {0x8831, "StandardOutputSensitivity",            "",                          "",         nullptr,                ""},
    {0x8832, "RecommendedExposureIndex",             "",                          "",         nullptr,                ""},
    {0x8833, "ISOSpeed",                             "",                          "",         nullptr,                ""},
    {0x8834, "ISOSpeedLatitudeyyy",                  "",                          "",         nullptr,                ""},
    {0x8835, "ISOSpeedLatitudezzz",                  "",                          "",         nullptr,                ""},
    {0x9000, "ExifVersion",                          "",                          "",         nullptr,                ""},
    {0x9003, "DateTimeOriginal",                     "",                          "",         nullptr,                ""},
    {0x9004, "DateTimeDigitized",                    "",                          "",         nullptr,                ""},
    {0x9010, "OffsetTime",                           "",                          "",         nullptr,                ""},
    {0x9011, "OffsetTimeOriginal",                   "",                          "",         nullptr,                ""},
    {0x9012, "OffsetTimeDigitized",                  "",                          "",         nullptr,                ""},
    {0x9101, "ComponentsConfiguration",              "",                          "",         ComponentsText,         ""},
    {0x9102, "CompressedBitsPerPixel",               "",                          "",         nullptr,                ""},
    {0x9201, "ShutterSpeedValue",                    "",                          "",         ExposureTimeText,       ""},
    {0x9202, "ApertureValue",                        "",                          "",         ApertureText,           ""},
    {0x9203, "BrightnessValue",                      "",                          "",         nullptr,                ""},
    {0x9204, "ExposureBiasValue",                    "",                          "",         nullptr,                ""},
    {0x9205, "MaxApertureValue",                     "",                          "",         ApertureText,           ""},
    {0x9206, "SubjectDistance",                      "",                          "",         nullptr,                ""},
    {0x9207, "MeteringMode",                         "",                          "",         nullptr,                "0:Unknown,1:Average,2:Center,3:Spot,4:MultiSpot,5:MultiSegment,6:Partial"},
    {0x9208, "LightSource",                          "",                          "",         nullptr,                "0:Unidentified,1:Daylight,2:Fluorescent,3:Tungsten,10:Flash,17:Std A,18:Std B,19:Std C"},
    {0x9209, "Flash",                                "",                          "",         FlashText,              ""},
    {0x920A, "FocalLength",                          "",                          "%5.2f mm", nullptr,                ""},
    {0x920B, "FlashEnergy",                          "",                          "",         nullptr,                ""},
    {0x920C, "SpatialFrequencyResponse",             "",                          "",         nullptr,                ""},
    {0x920D, "Noise",                                "",                          "",         nullptr,                ""},
    {0x920E, "FocalPlaneXResolution",                "",                          "",         nullptr,                ""},
    {0x920F, "FocalPlaneYResolution",                "",                          "",         nullptr,                ""},
    {0x9210, "FocalPlaneResolutionUnit",             "",                          "",         nullptr,                "1:None Specified,2:Inch,3:Centimeter"},
    {0x9211, "ImageNumber",                          "",                          "",         nullptr,                ""},
    {0x9212, "SecurityClassification",               "",                          "",         nullptr,                ""},
    {0x9213, "ImageHistory",                         "",                          "",         nullptr,                ""},
    {0x9214, "SubjectLocation",                      "",                          "",         nullptr,                ""},
    {0x9215, "ExposureIndex",                        "",                          "",         nullptr,                ""},
    {0x9216, "TIFF/EPStandardID",                    "",                          "",         nullptr,                ""},
    {0x9217, "SensingMethod",                        "",                          "",         nullptr,                ""},
    {0x923F, "StoNits",                              "",                          "",         nullptr,                ""},
    {0x927C, "MakerNote",                            "",                          "",         nullptr,                ""},
    {0x9286, "UserComment",                          "",                          "",         nullptr,                ""},
    {0x9290, "SubSecTime",                           "",                          "",         nullptr,                ""},
    {0x9291, "SubSecTimeOriginal",                   "",                          "",         nullptr,                ""},
    {0x9292, "SubSecTimeDigitized",                  "",                          "",         nullptr,                ""},
    {0x9400, "Temperature",                          "",                          "",         TemperatureText,        ""},
    {0x9401, "Humidity",                             "",                          "",         DecimalText,            ""},
    {0x9402, "Pressure",                             "",                          "",         DecimalText,            ""},
    {0x9403, "WaterDepth",                           "",                          "",         DecimalText,            ""},
    {0x9404, "Acceleration",                         "",                          "",         DecimalText,            ""},
    {0x9405, "CameraElevationAngle",                 "",                          "",         DecimalText,            ""},
    {0x953C, "ImageSourceData",                      "",                          "",         nullptr,                ""},
    {0x9C9B, "Title",                                "",                          "",         WideText,               ""},
    {0x9C9C, "Comments",                             "",                          "",         WideText,               ""},
    {0x9C9D, "Author",                               "",                          "",         WideText,               ""},
    {0x9C9E, "Keywords",                             "",                          "",         WideText,               ""},
    {0x9C9F, "Subject",                              "",                          "",         WideText,               ""},
    {0xA000, "FlashPixVersion",                      "",                          "",         nullptr,                ""},
    {0xA001, "ColorSpace",                           "",                          "",         nullptr,                "0:sBW,1:sRGB"},
    {0xA002, "ExifImageWidth",                       "",                          "",         nullptr,                ""},
    {0xA003, "ExifImageLength",                      "",                          "",         nullptr,                ""},
    {0xA004, "RelatedSoundFile",                     "",                          "",         nullptr,                ""},
    {0xA005, "InteroperabilityOffset",               "",                          "",         nullptr,                ""},
    {0xA20B, "FlashEnergy",                          "",                          "",         nullptr,                ""},
    {0xA20C, "SpatialFrequencyResponse",             "",                          "",         nullptr,                ""},
    {0xA20E, "FocalPlaneXResolution",                "",                          "",         nullptr,                ""},
    {0xA20F, "FocalPlaneYResolution",                "",                          "",         nullptr,                ""},
    {0xA210, "FocalPlaneResolutionUnit",             "",                          "",         nullptr,                "1:None Specified,2:Inch,3:Centimeter"},
    {0xA211, "ImageNumber",                          "",                          "",         nullptr,                ""},
    {0xA212, "SecurityClassification",               "",                          "",         nullptr,                ""},
    {0xA213, "ImageHistory",                         "",                          "",         nullptr,                ""},
    {0xA214, "SubjectLocation",                      "",                          "",         nullptr,                ""},
    {0xA215, "ExposureIndex",                        "",                          "",         nullptr,                ""},
    {0xA216, "TIFF/EPStandardID",                    "TIFF/EPStandardID",         "",         nullptr,                ""},
    {0xA217, "SensingMethod",                        "",                          "",         nullptr,                "0:Unknown,1:MonochromeArea,2:OneChipColorArea,3:TwoChipColorArea,4:ThreeChipColorArea,5:ColorSequentialArea,6:MonochromeLinear,7:TriLinear,8:ColorSequentialLinear"},
    {0xA300, "FileSource",                           "",                          "",         nullptr,                "1:Unknown,3:Digital Still Camera"},
    {0xA301, "SceneType",                            "",                          "",         nullptr,                "0:Unknown,1:Directly Photographed"},
    {0xA302, "CFAPattern",                           "",                          "",         nullptr,                ""},
    {0xA401, "CustomRendered",                       "",                          "",         nullptr,                "0:Normal process,1:Custom process"},
    {0xA402, "ExposureMode",                         "",                          "",         nullptr,                "0:Auto,1:Manual,2:Auto bracket"},
    {0xA403, "WhiteBalance",                         "",                          "",         nullptr,                "0:Auto,1:Manual"},
    {0xA404, "DigitalZoomRatio",                     "",                          "",         nullptr,                ""},
    {0xA405, "FocalLengthin35mmFilm",                "Focal Length in 35mm Film", "%5.2f mm", nullptr,                ""},
    {0xA406, "SceneCaptureType",                     "",                          "",         nullptr,                "0:Standard,1:Landscape,2:Portrait,3:Night scene"},
    {0xA407, "GainControl",                          "",                          "",         nullptr,                "0:None,1:Low gain up,2:High gain up,3:Low gain down,4:High gain down"},
    {0xA408, "Contrast",                             "",                          "",         nullptr,                "0:Normal,1:Soft,2:Hard"},
    {0xA409, "Saturation",                           "",                          "",         nullptr,                "0:Normal,1:Low,2:High"},
    {0xA40A, "Sharpness",                            "",                          "",         nullptr,                "0:Normal,1:Soft,2:Hard"},
    {0xA40B, "DeviceSettingDescription",             "",                          "",         nullptr,                ""},
    {0xA40C, "SubjectDistanceRange",                 "",                          "",         nullptr,                "0:Unknown,1:Macro,2:Close view,3:Distant view"},
    {0xA420, "ImageUniqueID",                        "",                          "",         nullptr,                ""},
    {0xA430, "CameraOwnerName",                      "",                          "",         nullptr,                ""},
    {0xA431, "BodySerialNumber",                     "",                          "",         nullptr,                ""},
    {0xA432, "LensSpecification",                    "",                          "",         LensSpecificationText,  ""},
    {0xA433, "LensMake",                             "",                          "",         nullptr,                ""},
    {0xA434, "LensModel",                            "",                          "",         nullptr,                ""},
    {0xA435, "LensSerialNumber",                     "",                          "",         nullptr,                ""},
    {0xA436, "ImageTitle",                           "",                          "",         nullptr,                ""},
    {0xA437, "Photographer",                         "",                          "",         nullptr,                ""},
    {0xA438, "ImageEditor",                          "",                          "",         nullptr,                ""},
    {0xA439, "CameraFirmware",                       "",                          "",         nullptr,                ""},
    {0xA43A, "RAWDevelopingSoftware",                "",                          "",         nullptr,                ""},
    {0xA43B, "ImageEditingSoftware",                 "",                          "",         nullptr,                ""},
    {0xA43C, "MetadataEditingSoftware",              "",                          "",         nullptr,                ""},
    {0xA460, "CompositeImage",                       "",                          "",         nullptr,                "0:Unknown,1:Not a Composite Image,2:General Composite Image,3:Composite Image Captured While Shooting"},
    {0xA461, "SourceImageNumberOfCompositeImage",    "",                          "",         nullptr,                ""},
    {0xA462, "SourceExposureTimesOfCompositeImage",  "",                          "",         nullptr,                ""},
    {0xA500, "Gamma",                                "",                          "",         DecimalText,            ""},
    {0x0000, "Unknown",                              "",                          "",         nullptr,                ""},
};
// clang-format on

// Tags of the GPS directory; the tag number is the row number.
// clang-format off
constexpr TagRow kGpsTagRows[] = {
    {0,  "GPSVersionID",         "", "", nullptr,           ""},
    {1,  "GPSLatitudeRef",       "", "", nullptr,           ""},
    {2,  "GPSLatitude",          "", "", GpsCoordinateText, ""},
    {3,  "GPSLongitudeRef",      "", "", nullptr,           ""},
    {4,  "GPSLongitude",         "", "", GpsCoordinateText, ""},
    {5,  "GPSAltitudeRef",       "", "", nullptr,           "0:Sealevel"},
    {6,  "GPSAltitude",          "", "", nullptr,           ""},
    {7,  "GPSTimeStamp",         "", "", GpsTimeText,       ""},
    {8,  "GPSSatellites",        "", "", nullptr,           ""},
    {9,  "GPSStatus",            "", "", nullptr,           ""},
    {10, "GPSMeasureMode",       "", "", nullptr,           ""},
    {11, "GPSDOP",               "", "", nullptr,           ""},
    {12, "GPSSpeedRef",          "", "", nullptr,           ""},
    {13, "GPSSpeed",             "", "", nullptr,           ""},
    {14, "GPSTrackRef",          "", "", nullptr,           ""},
    {15, "GPSTrack",             "", "", nullptr,           ""},
    {16, "GPSImageDirectionRef", "", "", nullptr,           ""},
    {17, "GPSImageDirection",    "", "", nullptr,           ""},
    {18, "GPSMapDatum",          "", "", nullptr,           ""},
    {19, "GPSDestLatitudeRef",   "", "", nullptr,           ""},
    {20, "GPSDestLatitude",      "", "", GpsCoordinateText, ""},
    {21, "GPSDestLongitudeRef",  "", "", nullptr,           ""},
    {22, "GPSDestLongitude",     "", "", GpsCoordinateText, ""},
    {23, "GPSDestBearingkRef",   "", "", nullptr,           ""},
    {24, "GPSDestBearing",       "", "", nullptr,           ""},
    {25, "GPSDestDistanceRef",   "", "", nullptr,           ""},
    {26, "GPSDestDistance",      "", "", nullptr,           ""},
    {27, "GPSProcessingMode",    "", "", nullptr,           ""},
    {28, "GPSAreaInformation",   "", "", nullptr,           ""},
    {29, "GPSDateStamp",         "", "", nullptr,           ""},
    {30, "GPSDifferential",      "", "", nullptr,           ""},
    {31, "GPSHPositioningError", "", "", DecimalText,       ""},
};
// clang-format on

static_assert(std::size(kMainTagRows) == 283);
// 32 rows for tags 0 to 31, so a row lost or doubled in an edit stops the build. The check covers
// the number of rows and not their order or contents: two swapped rows would still pass.
static_assert(std::size(kGpsTagRows) == 32);

// The two tables in their ready form. Each keeps the order of the constant rows it was built from,
// so a row index means the same in both forms.
struct PreparedTables {
  // Includes the closing "Unknown" row, which FallbackRow() takes from the back and LookupTag()
  // leaves out of its search.
  std::vector<TTagEntry> main;
  // Has no closing row of its own. A GPS tag that isn't found is answered with the last row of the
  // main table.
  std::vector<TTagEntry> gps;
};

// Builds both tables on the first call and returns the same object from then on. Threads that
// arrive during the build wait for it to finish. Should the build throw, for instance for lack of
// memory, nothing is kept and the next call starts again. The accessors below go through here, so
// no order of calls has to be observed.
const PreparedTables& Prepared() {
  // The lambda is called on the spot. That way the tables can be filled in loops and still be
  // constant afterwards, which is what allows threads to read them without a lock.
  static const PreparedTables tables = [] {
    PreparedTables prepared;
    // The labels are derived here, once for each row, so a later lookup doesn't have to build them
    // again. Rows are pushed in table order; sorting them here would break the match with the
    // indexes FindTableRow() returns and would move the fallback row away from the end.
    for (const TagRow& row : kMainTagRows) prepared.main.push_back(EntryOf(row));
    // The GPS rows all leave their label empty, so each gets one made from its key name. The
    // prefix stays joined to the first word: GPSDateStamp becomes "GPSDate Stamp" and
    // GPSLatitudeRef becomes "GPSLatitude Ref".
    for (const TagRow& row : kGpsTagRows) prepared.gps.push_back(EntryOf(row));
    return prepared;
  }();
  // A reference to the static object, not a copy. Spans and references taken from it stay good
  // until the program shuts down, because the vectors are not changed after the build.
  return tables;
}

}  // namespace

// Stores a copy of the entry in the next free slot and enlarges the list when needed. `count` is
// the number of slots in use and `capacity` the number available; both belong to the caller, who
// must pass them back unchanged and keep at least `capacity` elements in the vector. `entry` must
// not refer to an element of the same vector, since growing may move the elements before the copy
// is made.
void AppendTagEntry(std::vector<TTagEntry>& entries, int& count, int& capacity, const TTagEntry& entry) {
  // The list grows by a fixed 25 slots at a time, not by doubling: 100 appended entries starting
  // from an empty list cause five enlargements, to 25, 50, 75, 100 and 125 slots.
  constexpr int kCapacityStep = 25;
  // Number 0 marks an entry without a tag. It is dropped silently, with list, count and capacity
  // left alone. The answer LookupTag() gives for an unknown tag carries number 0 as well, so it
  // has to be given a real number before it can be stored here.
  if (entry.tagNumber == 0) return;
  // One slot is always kept spare. Starting from 0 and 0, the test is 0 >= -1, so the first entry
  // already makes room for 25. The next enlargement comes when 24 slots are in use, not 25,
  // because 24 >= 25 - 1.
  if (count >= capacity - 1) {
    // Grown before the capacity is raised: a failed allocation must not leave them apart.
    entries.resize(static_cast<std::size_t>(capacity + kCapacityStep));
    capacity += kCapacityStep;
  }
  // Overwrites a slot that already exists and then raises the count. The vector's own size also
  // covers the unused slots behind it, so a reader has to go by `count`; after one entry the size
  // is 25 and the count is 1.
  entries[static_cast<std::size_t>(count++)] = entry;
}

// Makes a full entry from one constant row. Apart from the label the columns are carried over
// unchanged, and whatever else an entry holds keeps its default. The maker-note tables use the
// same row type, so a row from one of them can be converted in the same way.
TTagEntry EntryOf(const TagRow& row) {
  TTagEntry entry;
  entry.tagNumber = row.tagNumber;
  // The key name stays in its unspaced form, the one FindTableRow() compares with. ExposureTime
  // remains the key even though the label made from it reads "Exposure Time".
  entry.keyName = row.keyName;
  // An empty label column asks for one made from the key name; the test looks at the first
  // character, so the column may be empty but not null. A row writes its own label where the
  // splitting would read badly: FocalLengthin35mmFilm would become "Focal Lengthin35mm Film", and
  // IPTC/NAA would become "IPTC/ NAA".
  entry.label = *row.label ? row.label : SpacedName(row.keyName);
  // A printf-style pattern such as "F%0.1f" for FNumber or "%s sec" for ExposureTime, or an empty
  // text. The conversion has to suit the kind of value it is applied to: ExposureTime takes text,
  // FNumber a floating-point number. In the two tables of this file a row uses at most one of
  // pattern, hook and code list, so they don't compete.
  entry.formatPattern = row.formatPattern;
  // Null for a row without a hook, and copied as null, so whoever uses the entry has to test it
  // before calling.
  entry.renderHook = row.renderHook;
  // One string of code:name pairs joined by commas, handed on without being split or checked. A
  // name therefore has to do without commas, as the long text for code 7 of SensitivityType does.
  // The pairs needn't be in numerical order: Compression lists 6, 3 and 1.
  entry.valueNames = row.valueNames;
  return entry;
}

// The constant rows as written, available without building the prepared tables. The closing
// "Unknown" row is part of the span, so a search for real tags has to leave out the last element,
// as FindTableRow() does.
std::span<const TagRow> MainTagRows() { return kMainTagRows; }
// Here tag number and row index agree, so row 29 is GPSDateStamp, tag 29. Using a tag from a photo
// as an index still needs a check that it is below 32. There is no fallback row at the end, so the
// whole span consists of real tags.
std::span<const TagRow> GpsTagRows() { return kGpsTagRows; }

// Calling this early moves the cost of the build away from the first lookup. It is optional,
// because the accessors below start the build themselves, and further calls do nothing more than
// fetch the finished object. The returned reference is dropped on purpose; the effect is the
// build.
void PrepareTagTables() { Prepared(); }  // a function-local static: built once, thread-safe

// Holds 283 entries, the last of them the fallback. An index from FindTableRow() can be used here
// directly: 5 is ImageWidth in the rows and in this table. The first use may build both tables and
// can therefore allocate memory.
std::span<const TTagEntry> MainTagTable() { return Prepared().main; }
// The 32 GPS entries in tag order. Tag 0 is a real row here, GPSVersionID, unlike in the main
// table, where number 0 belongs to the fallback.
std::span<const TTagEntry> GpsTagTable() { return Prepared().gps; }
// Depends on the "Unknown" row being the last one in the main table. A row added after it would
// become the answer for unknown tags and would at the same time vanish from the searches by number
// and by name, which both cut off the last element. New rows belong before it. The table is never
// empty, so back() is valid.
const TTagEntry& FallbackRow() { return Prepared().main.back(); }

// One shared entry with default contents, handed out by constant reference so that no caller can
// alter it for the others. It is not the same as FallbackRow(), which has the key name and label
// "Unknown".
const TTagEntry& BlankTagEntry() {
  // Built on the first call and kept until the program ends. As a constant without an initializer
  // it compiles as long as the entry type has its own default constructor or gives its members
  // default values; a new plain number added to that type without one can stop this line from
  // compiling.
  static const TTagEntry blank;
  return blank;
}

// Makes a readable label by putting a space before each capital that follows something other than
// a capital. ImageWidth becomes "Image Width" and SubSecTime becomes "Sub Sec Time". Runs of
// capitals are not taken apart, so ISOSpeedRatings becomes "ISOSpeed Ratings" and XResolution
// stays as it is. A change to this rule alters the label of each row that leaves its label column
// empty.
std::string SpacedName(std::string_view keyName) {
  // Has to come first: reading the first character of an empty view is undefined, and substr(1)
  // would throw.
  if (keyName.empty()) return {};
  // Round brackets matter here: they mean one copy of the character. With braces the 1 would be
  // taken as a character too, and the label would start with a control character.
  std::string label(1, keyName[0]);
  // Starts as true whatever the first character is, so there is never a space directly after it:
  // FNumber stays "FNumber", and a name such as "xPosition" would stay whole too.
  bool previousCapital = true;
  // The first character is already in the label, so the loop starts at the second. Cutting a view
  // copies no text, and for a name of one character the rest is empty and the loop doesn't run.
  for (const char c : keyName.substr(1)) {
    // Plain ASCII range test, independent of the locale and well defined for bytes above 127.
    // Digits and signs count as not capital, so a capital after one starts a new word: T4Options
    // becomes "T4 Options".
    const bool capital = c >= 'A' && c <= 'Z';
    // Both conditions are needed. Without the second, SubIFDs would come out as "Sub I F Ds"
    // instead of "Sub IFDs".
    if (capital && !previousCapital) label += ' ';
    label += c;
    // Updated after the test above. Set earlier, it would describe the current character, and no
    // space would ever be inserted.
    previousCapital = capital;
  }
  return label;
}

// Finds the entry for a tag number within one kind of directory. The kind is needed because the
// numbers overlap: 1 is InteroperabilityIndex in the main table and GPSLatitudeRef in the GPS
// table. A miss is not reported as an error; the caller gets the "Unknown" entry, whose number is
// 0 and not the one asked for, so a caller that needs the number has to keep it.
TTagEntry LookupTag(std::uint16_t tagNumber, int kind) {
  // Starts out empty. A kind that is neither of the two below leaves it so, the search finds
  // nothing, and the answer is the fallback.
  std::span<const TTagEntry> rows;
  // Leaves out the closing fallback row, so a match is always a real tag. Number 0 isn't found
  // then and reaches the same row by way of the miss below. The subtraction can't wrap, since the
  // table has 283 rows.
  if (kind == MainDirectory) rows = MainTagTable().first(MainTagTable().size() - 1);
  // Searched whole, because its last row is a real tag and its number 0 is one too.
  if (kind == GpsDirectory) rows = GpsTagTable();
  // A linear search that takes the first match. It doesn't rely on the rows being sorted, so a new
  // row may stand anywhere before the fallback; if two rows had the same number, the later one
  // would never be returned.
  const auto found =
      std::find_if(rows.begin(), rows.end(), [&](const TTagEntry& row) { return row.tagNumber == tagNumber; });
  // The result is a copy, so the caller can change it without touching the shared table. The
  // fallback comes from the main table for each kind: GPS tag 32 has no row and yields the same
  // "Unknown" entry as an unlisted main tag.
  return found != rows.end() ? *found : FallbackRow();
}

// Gives the position of a key name in the main table, ignoring ASCII case: "imagewidth" gives 5.
// It compares key names and not labels, so "Image Width" with its space isn't found. GPS rows are
// not searched either: GPSInfo has a position, GPSLatitude gives -1. The prepared tables aren't
// needed for this and are not built by it.
int FindTableRow(std::string_view keyName) {
  // Without the closing row, the name "Unknown" gives -1 instead of the position of the fallback.
  const std::span<const TagRow> rows = MainTagRows().first(MainTagRows().size() - 1);
  // Goes from front to back and stops at the first match, so row order decides between rows that
  // share a name. FlashEnergy gives the position of 0x920B; the row of 0xA20B can be reached by
  // number but not by name. Moving such rows changes the answer.
  for (std::size_t index = 0; index < rows.size(); ++index) {
    // The cast to int loses nothing, as the largest possible index is 281.
    if (EqualIgnoringAsciiCase(rows[index].keyName, keyName)) return static_cast<int>(index);
  }
  // 0 is a valid position, that of InteroperabilityIndex, so a caller has to test for a negative
  // result and not for zero. The value must also be tested before it is used as an index into the
  // rows.
  return -1;
}

}  // namespace marquelle
