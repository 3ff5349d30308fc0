# The part and payload channel elements: the payload classes of the channel slots, the brushes,
# the transitions made inside parts, the part transform record of the packaging library, the
# project lookup of the command dispatch library and the whole-file reading of the raw audio.
target_link_libraries(core_projectfiles PUBLIC ai_addons ai_assistant ai_modules audio_automation
  music_devices music_instruments music_midi video_imagefx video_media video_scene3d video_shaders
  video_vector video_text video_transitions online_updater app_dispatch app_shell core_files core_paths)
