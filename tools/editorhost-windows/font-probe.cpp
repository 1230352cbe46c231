// Replays, outside the framework, the calls with which the framework finds its default sans-serif
// face on Windows, and prints what each gives: where Wine leaves a text in that face undrawn.
//
//   font-probe.exe [FACE...]      (default: the names the framework tries, and two Linux faces)
//
// For each name: whether DirectWrite's system collection has the family (FindFamilyName); then the
// framework's last resort: the font GDI chooses for that name (CreateFontIndirect, GetTextFace),
// its DirectWrite face (IDWriteGdiInterop::CreateFontFaceFromHdc), and the font of the system
// collection for that face (GetFontFromFontFace), which Wine's DirectWrite does not find; last,
// whether the family GDI chose is found by its name.

#include <windows.h>

#include <dwrite.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace
{
IDWriteFactory* factory = nullptr;
IDWriteFontCollection* systemFonts = nullptr;

std::wstring familyName (IDWriteFontFamily* family)
{
    IDWriteLocalizedStrings* names = nullptr;
    wchar_t name[256] {};
    if (SUCCEEDED (family->GetFamilyNames (&names)) && names != nullptr)
    {
        names->GetString (0, name, 256);
        names->Release();
    }
    return name;
}

bool hasFamily (const wchar_t* name)
{
    UINT32 index = 0;
    BOOL found = FALSE;
    return SUCCEEDED (systemFonts->FindFamilyName (name, &index, &found)) && found;
}

void lookUp (const wchar_t* name)
{
    std::printf ("%ls\n  DirectWrite FindFamilyName: %s\n", name, hasFamily (name) ? "found" : "not found");

    HDC dc = CreateCompatibleDC (nullptr);
    LOGFONTW lf {};
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfOutPrecision = OUT_OUTLINE_PRECIS;
    lf.lfQuality = PROOF_QUALITY;
    lf.lfWeight = FW_NORMAL;
    lf.lfHeight = -256;
    std::wcsncpy (lf.lfFaceName, name, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW (&lf);
    HGDIOBJ previous = SelectObject (dc, font);
    wchar_t chosen[LF_FACESIZE] {};
    GetTextFaceW (dc, LF_FACESIZE, chosen);
    std::printf ("  GDI chooses: %ls\n", chosen);

    IDWriteGdiInterop* interop = nullptr;
    IDWriteFontFace* face = nullptr;
    factory->GetGdiInterop (&interop);
    const HRESULT made = interop->CreateFontFaceFromHdc (dc, &face);
    std::printf ("  CreateFontFaceFromHdc: 0x%08lx\n", static_cast<unsigned long> (made));
    if (face != nullptr)
    {
        IDWriteFont* match = nullptr;
        const HRESULT found = systemFonts->GetFontFromFontFace (face, &match);
        std::printf ("  GetFontFromFontFace: 0x%08lx%s\n", static_cast<unsigned long> (found),
                     match != nullptr ? " (found)" : " (none: the framework's last resort ends here)");
        if (match != nullptr)
            match->Release();
        face->Release();
    }
    std::printf ("  the family GDI chose, by its name: %s\n", chosen[0] != 0 && hasFamily (chosen) ? "found" : "not found");
    interop->Release();
    SelectObject (dc, previous);
    DeleteObject (font);
    DeleteDC (dc);
}
} // namespace

int wmain (int argc, wchar_t** argv)
{
    if (FAILED (DWriteCreateFactory (DWRITE_FACTORY_TYPE_SHARED, __uuidof (IDWriteFactory), reinterpret_cast<IUnknown**> (&factory)))
        || FAILED (factory->GetSystemFontCollection (&systemFonts, FALSE)))
    {
        std::printf ("no DirectWrite\n");
        return 1;
    }

    std::printf ("DirectWrite's system collection: %u families:", systemFonts->GetFontFamilyCount());
    for (UINT32 i = 0; i < systemFonts->GetFontFamilyCount(); ++i)
    {
        IDWriteFontFamily* family = nullptr;
        if (SUCCEEDED (systemFonts->GetFontFamily (i, &family)) && family != nullptr)
        {
            std::printf ("%s%ls", i == 0 ? " " : ", ", familyName (family).c_str());
            family->Release();
        }
    }
    std::printf ("\n");

    // The framework's default sans-serif face under Wine, and on Windows; then two that Linux has.
    std::vector<const wchar_t*> names { L"Bitstream Vera Sans", L"Verdana", L"Tahoma", L"DejaVu Sans", L"Liberation Sans" };
    if (argc > 1)
        names.assign (argv + 1, argv + argc);
    for (const auto* name : names)
        lookUp (name);
    return 0;
}
