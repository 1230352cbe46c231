// The Windows SDK gives DWRITE_GLYPH_IMAGE_FORMATS its flag operators, which the framework's text
// code combines in a constant expression; mingw-w64 12's header does not, so they are added here.
#pragma once
#include_next <dwrite_3.h>

#ifdef __cplusplus
extern "C++"
{
constexpr inline DWRITE_GLYPH_IMAGE_FORMATS operator| (DWRITE_GLYPH_IMAGE_FORMATS a, DWRITE_GLYPH_IMAGE_FORMATS b)
{
    return DWRITE_GLYPH_IMAGE_FORMATS (int (a) | int (b));
}
constexpr inline DWRITE_GLYPH_IMAGE_FORMATS operator& (DWRITE_GLYPH_IMAGE_FORMATS a, DWRITE_GLYPH_IMAGE_FORMATS b)
{
    return DWRITE_GLYPH_IMAGE_FORMATS (int (a) & int (b));
}
inline DWRITE_GLYPH_IMAGE_FORMATS& operator|= (DWRITE_GLYPH_IMAGE_FORMATS& a, DWRITE_GLYPH_IMAGE_FORMATS b)
{
    return a = a | b;
}
}
#endif
