# Recording the master output: the own WAV and FLAC sink writers (media, with libFLAC), the
# completion dialog (dispatch), the progress dialog (ui), the temporary files and path helpers
# (paths) and Media Foundation's types, samples and buffers.
target_link_libraries(audio_engine PUBLIC video_media app_dispatch app_ui core_paths mfplat mfuuid)
