#pragma once
// A bitmap whose information header is the 52- or 56-byte one (the 40-byte
// header followed inside it by the red, green and blue masks, and in the
// 56-byte one the alpha mask) restated with the 40-byte header. Qt's BMP
// reader refuses both, while a file with the 40-byte header carries the same
// picture: its colour masks, when the pixels are bit fields, follow the
// header just where the longer header holds them. The alpha mask is dropped;
// no texture takes a bitmap's alpha.

#include <string>

#include "render/bmp_header.h"

namespace ts {

// Whether a file whose headers say `layout` is restated before decoding.
bool HasMaskedInfoHeader(const BmpLayout& layout);

// Restates `file`, whose headers BitmapHeaderProblem accepted and read into
// `layout`, a header of 52 or 56 bytes: the header becomes 40 bytes, the
// masks of bit-field pixels stay after it, and what follows the header (the
// colour table, any bytes before the pixels, the pixels and any after them)
// moves up unchanged, the pixel offset and file size with it.
void RestateWithInfoHeader40(std::string& file, const BmpLayout& layout);

}  // namespace ts
