# MIDI inputs: the system's MIDI input devices that the window opens.
target_link_libraries(audio_engine PRIVATE music_devices)
