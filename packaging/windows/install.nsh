; Added to the setup program's install section: "Open with Pelloran" for
; .gba and .agb files, which starts the window with --ask as the Linux menu
; entry does. SHCTX is the machine's part of the registry when installing
; for all users, else the user's own.
WriteRegStr SHCTX "Software\Classes\Pelloran.Rom" "" "GBA ROM"
WriteRegStr SHCTX "Software\Classes\Pelloran.Rom\DefaultIcon" "" "$INSTDIR\pelloran.exe,0"
WriteRegStr SHCTX "Software\Classes\Pelloran.Rom\shell\open" "" "Open with Pelloran"
WriteRegStr SHCTX "Software\Classes\Pelloran.Rom\shell\open\command" "" '"$INSTDIR\pelloran.exe" --ask "%1"'
WriteRegStr SHCTX "Software\Classes\Applications\pelloran.exe" "FriendlyAppName" "Pelloran"
WriteRegStr SHCTX "Software\Classes\Applications\pelloran.exe\SupportedTypes" ".gba" ""
WriteRegStr SHCTX "Software\Classes\Applications\pelloran.exe\SupportedTypes" ".agb" ""
WriteRegStr SHCTX "Software\Classes\Applications\pelloran.exe\shell\open\command" "" '"$INSTDIR\pelloran.exe" --ask "%1"'
WriteRegStr SHCTX "Software\Classes\.gba\OpenWithProgids" "Pelloran.Rom" ""
WriteRegStr SHCTX "Software\Classes\.agb\OpenWithProgids" "Pelloran.Rom" ""
; Explorer reads the associations again.
System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
