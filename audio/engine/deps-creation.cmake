# Part creation and editing operations that the engine's window operations call: the import of a
# recorded file as parts and the curve part of the pitch-bend track.
target_link_libraries(audio_engine PUBLIC editor_creation editor_operations)
