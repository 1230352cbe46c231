; The user manual (HTML, English and Spanish) beside the uninstaller, with an entry in the Start
; menu of every user that opens it; the uninstaller removes both. Included by orvan.nsi before its
; own sections: the manual is in place when the install section measures the program folder for
; the size Windows shows, and its folder is gone when the uninstall section removes that folder.
; MANUAL_FILES is a generated include: the macros ORVAN_INSTALL_MANUAL_FILES and
; ORVAN_REMOVE_MANUAL_FILES, one line per file and folder.

!define ORVAN_MANUAL "${PROGRAM_DIR}\Manual"
!define ORVAN_MANUAL_LINK "$SMPROGRAMS\${PRODUCT} Manual.lnk"

!include "${MANUAL_FILES}"

Section "-Manual"
    SetOverwrite on
    !insertmacro ORVAN_INSTALL_MANUAL_FILES
    SetShellVarContext all
    CreateShortCut "${ORVAN_MANUAL_LINK}" "${ORVAN_MANUAL}\index.html"
    SetShellVarContext current
SectionEnd

Section "-un.Manual"
    !insertmacro ORVAN_REMOVE_MANUAL_FILES
    SetShellVarContext all
    Delete "${ORVAN_MANUAL_LINK}"
    SetShellVarContext current
SectionEnd
