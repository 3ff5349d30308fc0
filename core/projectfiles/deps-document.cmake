# The project document's root element: the records of the neighbouring subsystems that it stores.
target_link_libraries(core_projectfiles PUBLIC music_devices plugins_hosting audio_automation
  audio_mixer audio_engine online_remote app_dispatch)
