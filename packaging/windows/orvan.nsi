; The Windows installer of Vantorix Orvan: puts the "Vantorix Orvan.vst3" bundle folder into the
; 64-bit Common Files VST3 folder, where every Windows VST3 host looks for plug-ins, the factory
; presets into the VST3 presets folder for all users (%PROGRAMDATA%\VST3 Presets\Vantorix\
; Vantorix Orvan), where hosts list a plug-in's presets, and registers an uninstaller that removes
; exactly the files it put there. Quiet with /S; running it again over
; an installed copy updates that copy in place.
;
; The installer is a 64-bit program, like the module it carries: 32-bit Windows refuses to start it
; with its own message ("This app can't run on your PC"), before anything is written.
;
; scripts/package.sh compiles it with makensis and these definitions:
;   VERSION     the product version, e.g. 0.0.1
;   VI_VERSION  the same in four parts for the version resource, e.g. 0.0.1.0
;   FILES       a generated include: the macros ORVAN_INSTALL_FILES and ORVAN_REMOVE_FILES, one
;               line per file and folder of the bundle
;   MANUAL_FILES the same for the user manual (manual.nsh)
;   PRESET_FILES the same for the factory presets: ORVAN_INSTALL_PRESETS and ORVAN_REMOVE_PRESETS
;   ICON        the installer's and uninstaller's icon
;   WIZARD      the picture at the side of the first and last pages (164 x 314)
;   OUTFILE     the installer to write

Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh

!define PRODUCT "Vantorix Orvan"
!define MAKER "Vantorix"
!define WEBSITE "https://www.vantorix.com"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; The bundle's place, and the uninstaller's (outside the bundle, which hosts scan).
!define ORVAN_BUNDLE "$COMMONFILES64\VST3\${PRODUCT}.vst3"
!define PROGRAM_DIR "$PROGRAMFILES64\${MAKER}\Orvan"
!define UNINSTALLER "Uninstall ${PRODUCT}.exe"
; The presets for every user: $APPDATA is the ProgramData folder while the shell's context is "all".
!define PRESETS_ROOT "$APPDATA\VST3 Presets"
!define ORVAN_PRESETS "${PRESETS_ROOT}\${MAKER}\${PRODUCT}"

!include "${FILES}"
!include "${PRESET_FILES}"

Name "${PRODUCT}"
Caption "${PRODUCT} ${VERSION} Setup"
UninstallCaption "${PRODUCT} ${VERSION} Uninstall"
BrandingText "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "${ORVAN_BUNDLE}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WIZARD}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TITLE "$(WelcomeTitle)"
!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$(FinishText)"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The first language is the one used where the user's is neither.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Spanish"

LangString WelcomeTitle ${LANG_ENGLISH} "${PRODUCT} ${VERSION}"
LangString WelcomeTitle ${LANG_SPANISH} "${PRODUCT} ${VERSION}"
LangString WelcomeText ${LANG_ENGLISH} "This installs ${PRODUCT}, a vocal-repair VST3 plug-in for sibilance and plosives, into$\r$\n$\r$\n${ORVAN_BUNDLE}$\r$\n$\r$\nthe folder every VST3 host scans. A copy already there is updated.$\r$\n$\r$\nClose your DAW before you go on."
LangString WelcomeText ${LANG_SPANISH} "Se instalará ${PRODUCT}, un plug-in VST3 de reparación de voz para sibilantes y oclusivas, en$\r$\n$\r$\n${ORVAN_BUNDLE}$\r$\n$\r$\nla carpeta que examinan todos los anfitriones VST3. Si ya hay una copia, se actualizará.$\r$\n$\r$\nCierre su DAW antes de continuar."
LangString FinishText ${LANG_ENGLISH} "${PRODUCT} is installed. Start your DAW, or rescan its plug-ins, and add ${PRODUCT} to a track as an effect.$\r$\n$\r$\nTo remove it, uninstall ${PRODUCT} from Installed apps in Windows Settings."
LangString FinishText ${LANG_SPANISH} "${PRODUCT} está instalado. Abra su DAW, o vuelva a examinar sus plug-ins, y añada ${PRODUCT} a una pista como efecto.$\r$\n$\r$\nPara quitarlo, desinstale ${PRODUCT} desde Aplicaciones instaladas en la Configuración de Windows."

; The installer's own version resource.
VIProductVersion "${VI_VERSION}"
VIFileVersion "${VI_VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright ${MAKER}"

Function .onInit
    SetRegView 64
FunctionEnd

!include "manual.nsh"

Section "-${PRODUCT}"
    SetOverwrite on
    !insertmacro ORVAN_INSTALL_FILES
    SetShellVarContext all
    !insertmacro ORVAN_INSTALL_PRESETS
    SetShellVarContext current

    CreateDirectory "${PROGRAM_DIR}"
    WriteUninstaller "${PROGRAM_DIR}\${UNINSTALLER}"

    ; What Windows lists under Installed apps, in the 64-bit view of the registry.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    ${GetSize} "${PROGRAM_DIR}" "/S=0K" $3 $1 $2
    IntOp $0 $0 + $3
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${WEBSITE}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "${PROGRAM_DIR}\${UNINSTALLER},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"${PROGRAM_DIR}\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"${PROGRAM_DIR}\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
    SetRegView 64
FunctionEnd

; Each file the installer wrote, then each of its folders if nothing else is left in it: a file a
; user put beside them, the shared VST3 folder and other makers' presets stay.
Section "Uninstall"
    !insertmacro ORVAN_REMOVE_FILES
    SetShellVarContext all
    !insertmacro ORVAN_REMOVE_PRESETS
    RMDir "${PRESETS_ROOT}\${MAKER}"
    RMDir "${PRESETS_ROOT}"
    SetShellVarContext current
    Delete "${PROGRAM_DIR}\${UNINSTALLER}"
    RMDir "${PROGRAM_DIR}"
    RMDir "$PROGRAMFILES64\${MAKER}"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
