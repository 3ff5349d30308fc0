# The build number: the version resource API, the settings (shell state, save), the change-log
# download (files), its task dialog (ui, common controls), its texts (localization) and the
# browser opened from its link (shell32).
target_link_libraries(audio_engine PRIVATE app_shell core_files core_paths core_text app_ui
  core_localization version comctl32 shell32)
