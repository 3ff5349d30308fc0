# Opening projects, program folders and the main window's creation: the WinHTTP download lives in
# core_files; the known-folder and registry calls need shell32, uuid and advapi32.
target_link_libraries(core_projectfiles PRIVATE advapi32 uuid)
