; Added to the uninstaller: the associations install.nsh made go again, and
; with them the extensions' keys when nothing else uses them; then the
; vendor's key, which the uninstaller's own steps would leave empty.
DeleteRegKey SHCTX "Software\Classes\Pelloran.Rom"
DeleteRegKey SHCTX "Software\Classes\Applications\pelloran.exe"
DeleteRegValue SHCTX "Software\Classes\.gba\OpenWithProgids" "Pelloran.Rom"
DeleteRegKey /ifempty SHCTX "Software\Classes\.gba\OpenWithProgids"
DeleteRegKey /ifempty SHCTX "Software\Classes\.gba"
DeleteRegValue SHCTX "Software\Classes\.agb\OpenWithProgids" "Pelloran.Rom"
DeleteRegKey /ifempty SHCTX "Software\Classes\.agb\OpenWithProgids"
DeleteRegKey /ifempty SHCTX "Software\Classes\.agb"
DeleteRegKey SHCTX "Software\${PELLORAN_VENDOR}\Pelloran"
DeleteRegKey /ifempty SHCTX "Software\${PELLORAN_VENDOR}"
System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
