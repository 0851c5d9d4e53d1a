#pragma once

#include <cstddef>
#include <cstdint>

#include "decode/PictureMeta.h"

namespace skewpave {

// The few EXIF facts a tile needs, read from the first directory (IFD0) of
// an EXIF block: Orientation (0x0112) and XResolution, YResolution and
// ResolutionUnit (0x011A, 0x011B, 0x0128). Data is the TIFF structure
// ("II*\0" or "MM\0*"), with or without the "Exif\0\0" JPEG's APP1 puts in
// front. Every offset is checked against Size; a damaged block gives what
// could be read of it and nothing else. Only what the block holds is set:
// Meta's other fields are kept.
void ReadExif(const unsigned char* Data, std::size_t Size, TPictureMeta& Meta);

// Pixels per inch from a resolution and its TIFF/EXIF unit (2 inch, 3
// centimetre; 1, no unit, gives none): 0 where there is none.
double PixelsPerInch(double Resolution, int Unit);

}  // namespace skewpave
